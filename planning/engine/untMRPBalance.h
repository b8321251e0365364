#pragma once
// The run's balance: every demand and supply row summed by group type, group,
// item and properties into one row, each figure exact to its last decimal.
//
// Figures are the work tables' decimal(28,8) values, read, summed and written
// through the decimal library as the balance's one statement over the same
// rows would: each figure read as the database casts its text to the sum's
// type, decimal(38,8); sums exact at eight decimals (kvdec::ScaledSum, 8115
// beyond 38 digits); stock, net and end figures reckoned with as that
// statement's expressions; each written as the insert into a decimal(28,8)
// column casts it (8115 beyond twenty integral digits).
//
// A group shows the texts the database shows for it. Its keys compare as the
// database compares texts (case and trailing blanks ignored), and a group whose
// rows differ in case or trailing blanks shows the keys of one of them: of
// each row in turn while no supply with a tenth property has come, then of
// each supply whose tenth property is larger (as texts compare) than any before
// it; so a group without such supplies shows its last row's keys. A property
// is the largest of the demands' (as texts compare, the first of equal ones),
// or when no demand has one, the largest of the supplies' (the same way).
#include "untMRPDBText.h"
#include "untMRPLevel.h"

#include "Decimal.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace untMRPBalance {

// The figures' columns: decimal(28,8); their sums: decimal(38,8).
constexpr int kFigurePrecision = 28;
constexpr int kFigureScale = 8;

// A figure's text as the database reads it when it casts a stored text to
// decimal(38,8) (kvdec::Decimal::parse: blanks around it, a sign, an exponent,
// decimals beyond eight rounded half away from zero). Raises the statement's
// kvdec::DecimalError: 8114 for a text that is no number, 8115 for one of
// more than thirty integral digits.
kvdec::Decimal ReadFigure(QStringView text);

constexpr int kProps = 10;
constexpr int kQtyColumns = 28;
// The balance's quantity columns, in the order of the result table
// (BalForQty ... BalEndQty); Qty[i] of a balance row is column i.
const QStringList& QtyColumns();

// A demand or supply row as the balance reads it.
struct TSourceRow {
    int GroupType = 0;
    QString GroupNo, ItmID, ItmProps;
    std::array<QString, kProps> Props;
    std::uint16_t PropNulls = 0; // bit i: Props[i] is null
    int BillType = -1;           // -1: null
    kvdec::Decimal Qty;          // DmdNeedQty, SupQty
    kvdec::Decimal Chk;          // SupChkQty
    kvdec::Decimal Grpx;         // DmdGrpxQty, SupAGrpxQty
    kvdec::Decimal Repl;         // DmdReplQty, SupAReplQty
    bool ChkNull = true, GrpxNull = true, ReplNull = true;
};

// One row of the balance.
struct TBalanceRow {
    int GroupType = 0;
    QString GroupNo, ItmID, ItmProps;
    std::array<QString, kProps> Props;
    std::uint16_t PropNulls = 0; // bit i: Props[i] is null
    std::array<kvdec::Decimal, kQtyColumns> Qty{}; // decimal(28,8)
    std::uint32_t QtyNulls = 0;                     // bit i: Qty[i] is null
};

// What another reader of the same rows adds to the part selects: its
// columns, after the balance's, and the joins they need.
struct TMoreColumns {
    QString Columns, Joins;
};
// The selects the balance reads its rows with, a part at a time: at most
// `rows` demands (supplies) after the ID `afterIID`, in the order of their
// IDs, the columns as TSourceColumn, then `more`'s. The ten properties,
// seldom given, come apart (a part's column scHasProps tells whether a row has
// any): the rows of IDs in (afterIID, lastIID] that have any (supplies: of a
// quantity other than zero), in the order of their IDs, each row's ID and its
// ten.
QString BuildDemandPartSelectSQL(int afterIID, int rows, const TMoreColumns& more = {});
QString BuildSupplyPartSelectSQL(int afterIID, int rows, const TMoreColumns& more = {});
QString BuildDemandPropsSelectSQL(int afterIID, int lastIID);
QString BuildSupplyPropsSelectSQL(int afterIID, int lastIID);
// The part selects' columns: the row's ID, group type, group, item,
// properties, whether any of the ten properties is given (1, else 0), bill
// type, quantity, group and replacement quantities, and a supply's check
// quantity (a demand has none: its select's columns end before it).
enum TSourceColumn { scIID = 0, scGroupType, scGroupNo, scItmID, scItmProps, scHasProps, scBillType, scQty, scGrpx, scRepl,
                     scChk, kSourceColumns };
constexpr int SourceColumns(bool supplies) { return supplies ? kSourceColumns : scChk; }

// A row of a part select read through the reader's value getters:
// text(column, QString&) gives false for a null, else the value's text (a
// decimal's text as stored); number(column, int&) the same for integers.
// Gives the row's ID; its properties are left null. Raises ReadFigure's
// kvdec::DecimalError for a figure the database cannot read.
template <class TText, class TNumber>
int ReadSourceRow(TText&& text, TNumber&& number, bool supply, TSourceRow& row);
// The properties of a row of a properties select (columns 1 to 10).
template <class TText>
void ReadSourceProps(TText&& text, TSourceRow& row);

class TBalance {
public:
    // Every demand, in the order of their IDs, then every supply of a
    // quantity other than zero, in the order of theirs.
    void AddDemand(const TSourceRow& row);
    void AddSupply(const TSourceRow& row);
    // Every demand (supply) read a part of at most partRows rows at a time,
    // and added but for the supplies of a quantity of zero and the rows of an
    // ID above lastIID. open(sql, props) runs a select (props: a properties
    // select, which may be open beside the part's) and gives a cursor over
    // its rows: Count(), Eof(), Next(), First(), Last(), and the getters
    // Text(column, QString&) and Number(column, int&) of ReadSourceRow. The
    // part selects carry `more`, and each(cursor) sees every row they read,
    // added or not, after the balance. betweenParts runs after each part but
    // the last.
    template <class TOpen, class TBetween, class TEach>
    void AddTable(bool supplies, int partRows, const TMoreColumns& more, int lastIID, TOpen&& open,
                  TBetween&& betweenParts, TEach&& each);
    int GroupCount() const { return int(FGroups.size()); }
    // Puts the groups in the database's order of group type, group, item and
    // properties, once every row is added.
    void Sort();
    // The row of the i-th group in that order; raises kvdec::DecimalError
    // 8115 where the statement's insert overflows a figure's column.
    TBalanceRow Row(int i) const;

private:
    // The running sums of a group.
    enum TSum {
        sFor, sSO, sFree, sNGInv, sGIn, sRIn, sSafe, sOOD, sMOD, sPOOD, sPMOD, sVirD, sOut, // demands
        sInv, sPO, sOO, sMO, sChk, sPR, sOR, sMR, sGOut, sROut, sBal, sPPO, sPOO, sPMO, sX, sIn, // supplies
        kSums
    };
    // The largest properties met, made for the few groups that have any.
    struct TProps {
        std::array<QString, kProps> Demand, Supply;
    };
    struct TGroup {
        int GroupType = 0;
        QString GroupNo, ItmID, ItmProps; // the texts the group shows
        std::unique_ptr<TProps> Props;
        std::uint16_t DemandPropSet = 0, SupplyPropSet = 0; // bit i: a value was met
        std::array<kvdec::ScaledSum, kSums> Sum{}; // at kFigureScale
        std::uint32_t SumSet = 0;                  // bit i: Sum[i] has a value
        void Add(TSum s, const kvdec::Decimal& v)
        {
            Sum[s].add(v, kFigureScale);
            SumSet |= 1u << s;
        }
    };
    TGroup& GroupOf(const TSourceRow& row);
    std::deque<TGroup> FGroups; // never moved as they grow
    std::vector<int> FOrder; // the groups sorted
    // the group of the row before and that row's keys
    int FLast = -1;
    QString FLastItmID, FLastItmProps, FLastGroupNo;
    TDBTextIndex FIndex; // the groups by their keys
};

template <class TText, class TNumber>
int ReadSourceRow(TText&& text, TNumber&& number, bool supply, TSourceRow& row)
{
    int iid = 0;
    number(scIID, iid);
    row.GroupType = 0;
    number(scGroupType, row.GroupType);
    if (!text(scGroupNo, row.GroupNo))
        row.GroupNo = QString();
    if (!text(scItmID, row.ItmID))
        row.ItmID = QString();
    if (!text(scItmProps, row.ItmProps))
        row.ItmProps = QString();
    row.PropNulls = (1u << kProps) - 1;
    if (!number(scBillType, row.BillType))
        row.BillType = -1;
    QString figure;
    auto read = [&](int column, kvdec::Decimal& value) {
        if (!text(column, figure))
            return false;
        value = ReadFigure(figure);
        return true;
    };
    if (!read(scQty, row.Qty))
        row.Qty = kvdec::Decimal(); // never null in the work tables
    row.GrpxNull = !read(scGrpx, row.Grpx);
    row.ReplNull = !read(scRepl, row.Repl);
    row.ChkNull = !supply || !read(scChk, row.Chk);
    return iid;
}

template <class TText>
void ReadSourceProps(TText&& text, TSourceRow& row)
{
    row.PropNulls = 0;
    for (int p = 0; p < kProps; ++p)
        if (!text(1 + p, row.Props[std::size_t(p)]))
            row.PropNulls |= std::uint16_t(1u << p);
}

template <class TOpen, class TBetween, class TEach>
void TBalance::AddTable(bool supplies, int partRows, const TMoreColumns& more, int lastIID, TOpen&& open,
                        TBetween&& betweenParts, TEach&& each)
{
    TSourceRow row;
    int after = 0;
    for (;;) {
        auto part = open(supplies ? BuildSupplyPartSelectSQL(after, partRows, more)
                                  : BuildDemandPartSelectSQL(after, partRows, more),
                         false);
        const int count = part.Count();
        if (count == 0)
            return;
        int last = 0;
        part.Last();
        part.Number(scIID, last);
        part.First();
        auto text = [&part](int c, QString& out) { return part.Text(c, out); };
        auto number = [&part](int c, int& out) { return part.Number(c, out); };
        // the properties' select runs only for a part with a row that has any
        std::optional<decltype(open(QString(), true))> props;
        int propsIID = 0;
        bool propsAhead = false;
        for (; !part.Eof(); part.Next()) {
            const int iid = ReadSourceRow(text, number, supplies, row);
            int hasProps = 0;
            if (part.Number(scHasProps, hasProps) && hasProps != 0) {
                if (!props) {
                    props.emplace(open(supplies ? BuildSupplyPropsSelectSQL(after, last)
                                                : BuildDemandPropsSelectSQL(after, last),
                                       true));
                    propsAhead = !props->Eof() && props->Number(0, propsIID);
                }
                // the properties' rows come in the same order, of the part's rows only
                while (propsAhead && propsIID < iid) {
                    props->Next();
                    propsAhead = !props->Eof() && props->Number(0, propsIID);
                }
                if (propsAhead && propsIID == iid)
                    ReadSourceProps([&props](int c, QString& out) { return props->Text(c, out); }, row);
            }
            if (iid <= lastIID && !(supplies && row.Qty.isZero()))
                supplies ? AddSupply(row) : AddDemand(row);
            each(part);
        }
        after = last;
        if (count < partRows)
            return;
        betweenParts();
    }
}

// The balance rows [from, to) in the balance's order as the rows of one
// prepared insert into #QZ_MRP_Balance (so they are numbered in that order).
TMRPBulkStatement BalanceInsertBulk(const TBalance& balance, int from, int to);

} // namespace untMRPBalance
