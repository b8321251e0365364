#pragma once
// Kit-complete quantities: how much of each demand can be served once the
// supplies that feed it are complete, and how many units of each supply its
// components allow, from the lowest level up. A component line's kit quantity
// is cut to its parent's places, never rounded up, and never falls below zero.
//
// The work tables' rows are read once (demands and supplies with the
// balance's rows, allotments, each a part at a time in the order of their
// IDs), every level is worked out in
// memory from the highest code down, and only the figures that changed are
// written, into narrow tables of their own that the save reads them from. The figures are decimal(28,8) values reckoned with through
// the decimal library as the database reckons with them: each step of a
// formula takes the result type the server gives it (a product or quotient
// of wide decimals keeps six places: a product is rounded there, a quotient
// cut), cuts truncate to the parent's places, and each figure is cast to its
// column. The complete units a supply passes on to the demands it serves are
// shared out in doubles (the supply's figure, its served-demand text and its
// allotments read as floats), each credit added as a decimal of eight places.
#include "untMRPBalance.h"
#include "untMRPDBText.h"
#include "untMRPLevel.h"
#include "untMRPNarrowTables.h"

#include "Decimal.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace untMRPKit {

// A demand credited with kit-complete units.
struct TKitCredit {
    int DmdIID = 0;
    double Qty = 0;
};
// The entries of a planned supply's served-demand text that take its
// complete units: "|IID:KK=qty" lines with a period and a quantity above zero,
// in their order.
std::vector<TKitCredit> ServedDemands(QStringView supPDmdIIDs);
// A planned supply's complete units go to the demands it serves in their
// order, each at most its quantity.
std::vector<TKitCredit> DistributePlannedKit(double supDSetQty, const TKitCredit* served, const TKitCredit* servedEnd);

struct TKitAllotRow {
    int SupIID = 0;
    double SupDSetQty = 0;
    int AltDmdIID = 0;
    double AltQty = 0;
    bool AltIsRepl = false;
    double AltReplQty = 0;
};
// An existing supply's complete units go along its allotments (in supply and
// allotment order); a substitute allotment credits the demanded item's share.
std::vector<TKitCredit> DistributeAllotKit(const std::vector<TKitAllotRow>& rows);

// The allotments' select: at most `rows` rows after the ID `afterIID`, in
// the order of their IDs, the columns as TKitAllotColumn.
QString BuildKitAllotPartSelectSQL(int afterIID, int rows);
// The largest IDs of demands, supplies and allotments (room for their rows).
QString BuildKitSizesSelectSQL();
// The items' levels (ItmID, LowestCode) and the items that never limit a
// kit (ItmID), read before the rows.
QString BuildKitLevelsSelectSQL();
QString BuildKitSuitSkipSelectSQL();
// The places of the supplies' items as the cut of a component line looks
// them up (ItmID, places: 0 for whole units, else the item's decimals, 8
// without them), read before the rows.
QString BuildKitPlacesSelectSQL();
// The demands and supplies are read by the balance's part selects
// (untMRPBalance), with the kit's own columns added: those columns, where
// each column of the enums below stands in the select, and which of the
// select's columns are decimals (bit i: column i).
struct TKitColumns {
    untMRPBalance::TMoreColumns More;
    std::vector<int> At;
    std::uint64_t Decimals = 0;
};
// A demand: its ID, item, bill type, parent supply, then its figures: the
// last four what is available besides the kit (stock, inspected, purchase
// orders, requests), of which the select holds only what the scheme counts
// (CountsAvailable; a column it leaves out stands at -1).
enum TKitDemandColumn { kdIID = 0, kdItmID, kdBillType, kdPSupIID, kdNeed, kdBill, kdSet, kdRate, kdInv, kdPChk, kdPO,
                        kdPR, kKitDemandColumns };
// careItemSuites as TKit takes it: stock always, 1 inspected, 2 purchase
// orders, 3 and more purchase orders and requests.
constexpr bool CountsAvailable(int careItemSuites, int column)
{
    return column == kdInv || (column == kdPChk && careItemSuites == 1) || (column == kdPO && careItemSuites >= 2) ||
           (column == kdPR && careItemSuites >= 3);
}
TKitColumns KitDemandColumns(int careItemSuites);
const TKitColumns& KitSupplyColumns();
// A supply: its ID, item, bill type, parent demand, then its figures.
enum TKitSupplyColumn { ksIID = 0, ksItmID, ksBillType, ksPDmdIID, ksQty, ksBill, ksSet, ksRate, kKitSupplyColumns };
// The served-demand texts (SupIID, SupPDmdIIDs) of the supplies of the IDs
// given, in the order of their IDs.
QString BuildKitServedSelectSQL(const std::vector<int>& supIIDs);
// An allotment: its ID, supply, demand, whether it is a substitute's, then
// its quantities (read as floats).
enum TKitAllotColumn { kaIID = 0, kaSupIID, kaDmdIID, kaIsRepl, kaQty, kaReplQty, kKitAllotColumns };

// The changed figures stay out of the wide work-table rows: they go into two
// narrow tables keyed by the row's ID (#QZ_MRP_DemandKit: DkIID, DkQty,
// DkRate; #QZ_MRP_SupplyKit: SkIID, SkQty, SkRate), made with the work tables,
// and the save takes a row's kit quantity and rate from there where they hold
// its ID (untMRPNarrowTables).
QString BuildKitTablesSQL();
const untMRPNarrowTables::TNarrowTable& DemandKitTable();
const untMRPNarrowTables::TNarrowTable& SupplyKitTable();

// Rows grouped by a key: group g's rows, by their index in order, are
// At[From[g]] .. At[From[g + 1] - 1].
struct TRowGroups {
    std::vector<int> From, At;
    bool Empty(int g) const { return From[std::size_t(g)] == From[std::size_t(g) + 1]; }
};

class TKit {
public:
    // careItemSuites: what counts as available besides stock and what the
    // kit already gives (1: inspected, 2: purchase orders, 3 and more:
    // purchase orders and requests).
    explicit TKit(int careItemSuites) : FCareItemSuites(careItemSuites) {}

    // Room for as many rows, made before they are added.
    void Reserve(int demands, int supplies, int allots);
    // An item's level; an item that never limits a kit. Items match as the
    // database compares their codes.
    void AddItemLevel(const QString& itmID, int level);
    void AddSuitSkip(const QString& itmID);
    void AddItemPlaces(const QString& itmID, int places);

    // The rows, each table in the order of its IDs, through the getters
    // text(column, QString&) (false for a null; a decimal as its stored
    // text), number(column, int&) (false for a null) and, of allotments,
    // real(column) (a float, 0 for a null). A figure the database cannot
    // read raises its kvdec::DecimalError.
    template <class TText, class TNumber>
    void AddDemand(TText&& text, TNumber&& number);
    template <class TText, class TNumber>
    void AddSupply(TText&& text, TNumber&& number);
    template <class TNumber, class TReal>
    void AddAllot(TNumber&& number, TReal&& real);

    // Every level from `highest` down to 0, as the level's statements ran:
    // below the highest level the supplies complete from their components
    // (on level 0 also every supply without a parent demand) and the open
    // orders without components; then the credits of the level's complete
    // supplies to the demands they serve; then the level's demands.
    // served(IDs) gives the served-demand texts of the planned supplies of
    // the IDs given (in the order of their IDs, each once), asked only of
    // those that have complete units to pass on: the texts are long.
    // Raises kvdec::DecimalError where a figure overflows its column.
    using TServedTexts = std::function<std::vector<QString>(const std::vector<int>&)>;
    void Run(int highest, const TServedTexts& served);

    // The changed rows among the demands (supplies) [from, to), in the order
    // of their IDs, as rows of a prepared insert into the kit's own table of
    // them (ID, kit quantity and rate).
    int DemandCount() const { return int(FDemands.size()); }
    int SupplyCount() const { return int(FSupplies.size()); }
    TMRPBulkStatement DemandWrites(int from, int to) const;
    TMRPBulkStatement SupplyWrites(int from, int to) const;

private:
    // A decimal(28,8) figure as its unscaled value at eight places; null
    // apart. Values of more than 2^62 units (46 billion) are kept aside.
    using TFigure = std::int64_t;
    static constexpr TFigure kNull = INT64_MIN;
    TFigure Put(kvdec::Int128 unscaled);
    TFigure Put(const kvdec::Decimal& d) { return Put(d.unscaled()); }
    kvdec::Int128 Get(TFigure f) const;
    // The changed figures of rows from..to (demands or supplies) as rows of
    // the insert into their narrow table.
    template <class TRow>
    TMRPBulkStatement FigureWrites(const std::vector<TRow>& rows, int from, int to, const QString& statement) const;
    kvdec::Decimal Value(TFigure f) const; // isnull(figure, 0) as decimal(28,8)
    TFigure Read(QString& text, bool given);

    enum : std::uint8_t { fSuitSkip = 1, fAnyAvailable = 2, fChanged = 4, fNoParent = 8 };
    struct TDemand {
        int IID = 0;
        int Sup = -1; // index of its parent supply
        std::int16_t Level = -1;
        std::int16_t BillType = -1; // -1: null
        std::uint8_t Flags = 0;
        TFigure Need = 0, Bill = kNull, Available = 0, Set = kNull, Rate = kNull;
    };
    struct TSupply {
        int IID = 0;
        std::int16_t Level = -1;
        std::int16_t BillType = -1;
        std::int8_t Places = 8;
        std::uint8_t Flags = 0;
        TFigure Qty = 0, Bill = kNull, Set = kNull, Rate = kNull;
    };
    struct TAllot {
        int Sup = 0; // its supply's ID until Run, then its index
        int DmdIID = 0;
        double Qty = 0, ReplQty = 0;
        bool IsRepl = false;
    };
    void Assign(TFigure& to, TFigure value, std::uint8_t& flags);
    void SupplyFromComponents(TSupply& s, int index);
    void DemandKit(TDemand& d);
    void Credit(const TKitCredit& c);
    static int IndexOf(const std::vector<int>& byIID, int iid);

    int FCareItemSuites;
    std::vector<TDemand> FDemands;
    std::vector<TSupply> FSupplies;
    std::vector<TAllot> FAllots;
    std::vector<kvdec::Int128> FWide;
    // built by Run: index by ID, and the demands of each supply (in ID order)
    std::vector<int> FDemandByIID, FSupplyByIID;
    TRowGroups FLines;
    struct TItem {
        QString Key; // the folded code
        std::int16_t Level = -1;
        std::int8_t Places = 8;
        bool SuitSkip = false;
    };
    std::vector<TItem> FItems;
    TDBTextIndex FItemIndex; // FItems by their codes
    const TItem* Item(const QString& itmID) const;
    TItem& ItemToSet(const QString& itmID);
};

template <class TText, class TNumber>
void TKit::AddDemand(TText&& text, TNumber&& number)
{
    TDemand d;
    number(kdIID, d.IID);
    int v = 0;
    QString figure;
    if (text(kdItmID, figure))
        if (const TItem* item = Item(figure)) {
            d.Level = item->Level;
            if (item->SuitSkip)
                d.Flags |= fSuitSkip;
        }
    if (number(kdBillType, v))
        d.BillType = std::int16_t(v);
    if (number(kdPSupIID, v))
        d.Sup = v;
    else
        d.Sup = 0; // no supply has the ID 0
    d.Need = Read(figure, text(kdNeed, figure));
    if (d.Need == kNull)
        d.Need = 0; // never null in the work table
    d.Bill = Read(figure, text(kdBill, figure));
    d.Set = Read(figure, text(kdSet, figure));
    d.Rate = Read(figure, text(kdRate, figure));
    // what is available besides the kit: stock and what the scheme counts
    kvdec::Int128 available = 0;
    auto add = [&](int column) {
        const TFigure f = Read(figure, text(column, figure));
        if (f == kNull)
            return;
        const kvdec::Int128 x = Get(f);
        available += x;
        if (x > 0)
            d.Flags |= fAnyAvailable;
    };
    for (const int column : {kdInv, kdPChk, kdPO, kdPR})
        if (CountsAvailable(FCareItemSuites, column))
            add(column);
    d.Available = Put(available);
    FDemands.push_back(d);
}

template <class TText, class TNumber>
void TKit::AddSupply(TText&& text, TNumber&& number)
{
    TSupply s;
    number(ksIID, s.IID);
    int v = 0;
    QString figure;
    if (text(ksItmID, figure))
        if (const TItem* item = Item(figure)) {
            s.Level = item->Level;
            s.Places = item->Places;
        }
    if (number(ksBillType, v))
        s.BillType = std::int16_t(v);
    if (number(ksPDmdIID, v) && v < 0)
        s.Flags |= fNoParent;
    s.Qty = Read(figure, text(ksQty, figure));
    if (s.Qty == kNull)
        s.Qty = 0; // never null in the work table
    s.Bill = Read(figure, text(ksBill, figure));
    s.Set = Read(figure, text(ksSet, figure));
    s.Rate = Read(figure, text(ksRate, figure));
    FSupplies.push_back(s);
}

template <class TNumber, class TReal>
void TKit::AddAllot(TNumber&& number, TReal&& real)
{
    TAllot a;
    int v = 0;
    if (!number(kaSupIID, a.Sup))
        return; // takes from no supply
    number(kaDmdIID, a.DmdIID);
    a.IsRepl = number(kaIsRepl, v) && v != 0;
    a.Qty = real(kaQty);
    a.ReplQty = real(kaReplQty);
    FAllots.push_back(a);
}

} // namespace untMRPKit
