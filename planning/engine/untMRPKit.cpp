/*
 * Works out kit-complete quantities in memory. The header's Add templates load demands, supplies
 * and allotments after the item levels, places and skip items are known. Run then indexes the rows
 * by ID, groups each supply's component lines and allotments, and walks the levels from the
 * highest code down to 0. On each level the supplies take kit figures from their component lines,
 * pass their complete units to the demands they serve (planned supplies through their
 * served-demand text, existing ones along their allotments), and then the level's demands are
 * worked out. Each assignment marks a row changed only when its value differs, so DemandWrites and
 * SupplyWrites afterwards emit just those rows.
 */
#include "untMRPKit.h"
#include "untMRPDemandPlan.h"

#include "untMRPBalance.h"
#include "untMRPDBText.h"

#include <algorithm>
#include <charconv>

using namespace untMRPUtils;
using kvdec::Decimal;
using kvdec::Int128;

namespace untMRPKit {

namespace {

// The figure columns' type, decimal(28,8), used by Stored, Value and the parse of credits.
constexpr int kPrecision = 28;
constexpr int kScale = 8;
// Beyond this a figure is kept aside (its eight bytes hold the index there).
constexpr std::int64_t kSmall = std::int64_t(1) << 62;

// cast(x as decimal(28,8)), as a figure's column stores it.
Int128 Stored(const Decimal& x) { return x.cast(kPrecision, kScale).unscaled(); }

// round((case when x<0 then 0 else x end), places, 1): never below zero, cut
// toward zero to the places.
Decimal Cut(const Decimal& x, int places)
{
    // A negative result becomes 0 before the cut, so a component line short of what its order
    // needs gets no kit rather than a negative one.
    if (x.isNegative())
        return Decimal::fromInt(0);
    // Truncates rather than rounds: at 0 places 7.9 becomes 7, so a kit never promises a part
    // unit.
    return x.round(places, true);
}

// round(q*100/by, 2): a rate in percent on two places.
Decimal Rate(const Decimal& q, const Decimal& by) { return (q * Decimal::fromInt(100) / by).round(2); }

// A figure's stored text as a float, as the driver reads it.
double AsFloat(const Decimal& d)
{
    // Goes through the decimal's text so the double equals what the driver would read from the
    // stored figure; a text from_chars cannot read leaves 0.
    char text[Decimal::MaxTextLength];
    const std::size_t n = d.toChars(text);
    double v = 0;
    std::from_chars(text, text + n, v);
    return v;
}

} // namespace

// A line "|17:KK=2.5" gives {17, 2.5}. A line is skipped when it does not start with '|', has no
// ':', has '=' before the ':', has an ID between '|' and ':' that is not an integer, or has a
// quantity not above 0 (NaN included).
std::vector<TKitCredit> ServedDemands(QStringView supPDmdIIDs)
{
    std::vector<TKitCredit> served;
    for (QStringView line : supPDmdIIDs.tokenize(u"\r\n", Qt::SkipEmptyParts)) {
        // "|IID:KK=qty": only entries with a period count.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!line.startsWith(QLatin1Char('|')) || colon < 0 || eq < colon)
            continue;
        bool ok = false;
        const int iid = line.mid(1, colon - 1).toInt(&ok);
        const double qty = TextToFloat(line.mid(eq + 1));
        if (!ok || !(qty > 0))
            continue;
        served.push_back({iid, qty});
    }
    return served;
}

// Greedy in the given order: a kit of 5 over served quantities 3, 4, 1 credits 3 and 2 and stops,
// so the third gets nothing. A kit not above 0 credits nobody.
std::vector<TKitCredit> DistributePlannedKit(double supDSetQty, const TKitCredit* served, const TKitCredit* servedEnd)
{
    std::vector<TKitCredit> credits;
    double k = supDSetQty;
    for (const TKitCredit* e = served; e != servedEnd && k > 0; ++e) {
        const double credited = std::min(e->Qty, k);
        credits.push_back({e->DmdIID, credited});
        k -= credited;
    }
    return credits;
}

// Rows of one supply must be adjacent, because the remaining kit k restarts at SupDSetQty whenever
// SupIID changes; Run builds the rows supply by supply.
std::vector<TKitCredit> DistributeAllotKit(const std::vector<TKitAllotRow>& rows)
{
    std::vector<TKitCredit> credits;
    int current = 0;
    bool first = true;
    double k = 0;
    for (const TKitAllotRow& r : rows) {
        if (first || r.SupIID != current) {
            current = r.SupIID;
            k = r.SupDSetQty;
            first = false;
        }
        // A spent supply or an allotment without quantity is passed over; AltQty above 0 also
        // keeps the scaling below from dividing by zero.
        if (!(k > 0) || !(r.AltQty > 0))
            continue;
        const double q = std::min(r.AltQty, k);
        // A substitute allotment credits AltReplQty/AltQty per supplied unit, rounded to 8 places,
        // while k still falls by the supply's own units. For example, a kit of 6 on an allotment
        // of 4 with ReplQty 8 credits 8 and leaves 2.
        const double credited = r.AltIsRepl ? RoundTo(r.AltReplQty * q / r.AltQty, 8) : q;
        credits.push_back({r.AltDmdIID, credited});
        k -= q;
    }
    return credits;
}

QString BuildKitSizesSelectSQL()
{
    // One row of the three largest IDs; max gives null for an empty table.
    return QStringLiteral("select (select max(DmdIID) from #QZ_MRP_Demands with(nolock)), (select max(SupIID) from "
                          "#QZ_MRP_Supplies with(nolock)), (select max(AltIID) from #QZ_MRP_Allots with(nolock))");
}

QString BuildKitLevelsSelectSQL()
{
    return QStringLiteral("select ItmID, LowestCode from #QZ_MRP_ItemLowestCode with(nolock)");
}

QString BuildKitSuitSkipSelectSQL()
{
    return QStringLiteral("select ItmID from QZ_MRP_ItemSetting with(nolock) where ItmSuitSkip=1");
}

QString BuildKitPlacesSelectSQL()
{
    // the items of the supplies, each once, from the supplies' item index
    return QStringLiteral("select s.SupItmID, (case when t.ItmPutInteger=1 then 0 else isnull(m.ItmDecimal,8) end) from "
                          "(select distinct SupItmID from #QZ_MRP_Supplies with(nolock)) as s left join "
                          "QZ_MRP_ItemSetting as t with(nolock) on s.SupItmID=t.ItmID left join QZ_Base_ItemMaster as m "
                          "with(nolock) on s.SupItmID=m.ItmID");
}

TKitColumns KitDemandColumns(int careItemSuites)
{
    using namespace untMRPBalance;
    // after the balance's: parent supply, then figures; of what is available
    // besides the kit, stock and only what the scheme counts
    TKitColumns c;
    c.More.Columns = QStringLiteral("DmdPSupIID, DmdBillQty, DmdASetQty, DmdASetRate");
    const int more = SourceColumns(false);
    // kdNeed is the balance's own quantity column, while parent supply, bill, kit and rate sit at
    // more .. more + 3 in the order of More.Columns; the availability slots stay -1 until counted.
    c.At = {scIID, scItmID, scBillType, more, scQty, more + 1, more + 2, more + 3, -1, -1, -1, -1};
    Q_ASSERT(c.At.size() == std::size_t(kKitDemandColumns));
    int next = more + 4;
    for (const auto& [column, figure] : {std::pair{kdInv, "DmdInvQty"}, std::pair{kdPChk, "DmdPChkQty"},
                                         std::pair{kdPO, "DmdPOQty"}, std::pair{kdPR, "DmdPRQty"}}) {
        // Only the figures the scheme counts join the select, each at the next free column, so At
        // tells AddDemand where each one stands.
        if (!CountsAvailable(careItemSuites, column))
            continue;
        // the level's, read over the balance's join to them
        c.More.Columns += QStringLiteral(", ") + untMRPNarrowTables::ColumnSQL({&untMRPDemandPlan::DemandPlanTable()},
                                                                               QLatin1String(figure));
        c.At[std::size_t(column)] = next++;
    }
    // Marks as decimals the balance's figures from scQty up to its last column, then each kit
    // figure present in the select.
    for (int i = scQty; i < more; ++i)
        c.Decimals |= std::uint64_t(1) << i;
    for (int i = kdNeed; i < kKitDemandColumns; ++i)
        if (c.At[std::size_t(i)] >= 0)
            c.Decimals |= std::uint64_t(1) << c.At[std::size_t(i)];
    return c;
}

// Built once on first use; unlike the demand columns, they do not depend on the scheme.
const TKitColumns& KitSupplyColumns()
{
    using namespace untMRPBalance;
    // after the balance's: parent demand, then figures
    static const TKitColumns columns = [] {
        TKitColumns c;
        c.More.Columns = QStringLiteral("SupPDmdIID, SupBillQty, SupDSetQty, SupDSetRate");
        const int more = SourceColumns(true);
        c.At = {scIID, scItmID, scBillType, more, scQty, more + 1, more + 2, more + 3};
        Q_ASSERT(c.At.size() == std::size_t(kKitSupplyColumns));
        for (int i = scQty; i < more; ++i)
            c.Decimals |= std::uint64_t(1) << i;
        for (int i = ksQty; i < kKitSupplyColumns; ++i)
            c.Decimals |= std::uint64_t(1) << c.At[std::size_t(i)];
        return c;
    }();
    return columns;
}

QString BuildKitServedSelectSQL(const std::vector<int>& supIIDs)
{
    // Run asks for texts only when it has planned IDs, so the in list is not empty there; the
    // order by SupIID matches the ascending IDs Run passes.
    QString sql = QStringLiteral("select SupIID, SupPDmdIIDs from #QZ_MRP_Supplies with(nolock) where SupIID in (");
    for (std::size_t i = 0; i < supIIDs.size(); ++i)
        sql += (i ? QStringLiteral(", ") : QString()) + QString::number(supIIDs[i]);
    return sql + QStringLiteral(") order by SupIID");
}

QString BuildKitAllotPartSelectSQL(int afterIID, int rows)
{
    // Paged by key: each part starts after the last AltIID of the previous one, so successive
    // parts read every allotment once in ID order.
    return QStringLiteral("select top %1 AltIID, AltSupIID, AltDmdIID, AltIsRepl, AltQty, AltReplQty from "
                          "#QZ_MRP_Allots with(nolock) where AltIID>%2 order by AltIID")
        .arg(rows)
        .arg(afterIID);
}

QString BuildKitTablesSQL()
{
    // keyed by an integer, the rows are stored by their key: the save finds
    // a row's figures in one lookup
    return QStringLiteral("create table #QZ_MRP_DemandKit (DkIID integer not null primary key, DkQty decimal(28,8) null, "
                          "DkRate decimal(28,8) null)\rcreate table #QZ_MRP_SupplyKit (SkIID integer not null primary "
                          "key, SkQty decimal(28,8) null, SkRate decimal(28,8) null)\r");
}

const untMRPNarrowTables::TNarrowTable& DemandKitTable()
{
    // Work-table columns DmdASetQty and DmdASetRate are mapped to DkQty and DkRate, with DkIID
    // matched against DmdIID.
    static const untMRPNarrowTables::TNarrowTable table{
        QStringLiteral("#QZ_MRP_DemandKit"), QStringLiteral("DkIID"), QStringLiteral("DmdIID"),
        {{QStringLiteral("DmdASetQty"), QStringLiteral("DkQty")}, {QStringLiteral("DmdASetRate"), QStringLiteral("DkRate")}}};
    return table;
}

const untMRPNarrowTables::TNarrowTable& SupplyKitTable()
{
    static const untMRPNarrowTables::TNarrowTable table{
        QStringLiteral("#QZ_MRP_SupplyKit"), QStringLiteral("SkIID"), QStringLiteral("SupIID"),
        {{QStringLiteral("SupDSetQty"), QStringLiteral("SkQty")}, {QStringLiteral("SupDSetRate"), QStringLiteral("SkRate")}}};
    return table;
}

void TKit::Reserve(int demands, int supplies, int allots)
{
    // A negative count reserves nothing.
    FDemands.reserve(std::size_t(std::max(demands, 0)));
    FSupplies.reserve(std::size_t(std::max(supplies, 0)));
    FAllots.reserve(std::size_t(std::max(allots, 0)));
}

namespace {

std::size_t ItemHash(const QString& itmID)
{
    const std::size_t h = FoldedDBTextHash(itmID, 0xcbf29ce484222325ULL);
    // Folds the high bits of the text hash into the low ones before the hash is used as an index
    // key.
    return h ^ (h >> 29);
}

} // namespace

TKit::TItem& TKit::ItemToSet(const QString& itmID)
{
    // Codes match as the database compares them, so codes that fold alike share one item. A new
    // item's index is the vector size before emplace_back, which keeps index and slot in step.
    const std::size_t hash = ItemHash(itmID);
    const int i = FItemIndex.Find(hash, [this, &itmID](int k) { return FoldsToDBText(itmID, FItems[std::size_t(k)].Key); });
    if (i >= 0)
        return FItems[std::size_t(i)];
    FItemIndex.Add(hash, int(FItems.size()));
    return FItems.emplace_back(TItem{FoldedDBText(itmID)});
}

// Clamped into the int16 field; -1 means no level, and GroupRows puts such rows in no level group.
void TKit::AddItemLevel(const QString& itmID, int level) { ItemToSet(itmID).Level = std::int16_t(std::clamp(level, -1, 32767)); }

void TKit::AddSuitSkip(const QString& itmID) { ItemToSet(itmID).SuitSkip = true; }

void TKit::AddItemPlaces(const QString& itmID, int places)
{
    // Clamped into the int8 field that the cut of a component line reads.
    ItemToSet(itmID).Places = std::int8_t(std::clamp(places, -100, 100));
}

const TKit::TItem* TKit::Item(const QString& itmID) const
{
    const int i =
        FItemIndex.Find(ItemHash(itmID), [this, &itmID](int k) { return FoldsToDBText(itmID, FItems[std::size_t(k)].Key); });
    // Null for a code never added; the row then keeps its default level -1 and places 8.
    return i < 0 ? nullptr : &FItems[std::size_t(i)];
}

TKit::TFigure TKit::Put(Int128 unscaled)
{
    // Values strictly between -2^62 and 2^62 are kept inline. Wider ones are pushed to FWide and
    // encoded as -kSmall - (index + 1), so the first is -kSmall - 1. The range a code falls in
    // tells which kind it is.
    if (unscaled > -kSmall && unscaled < kSmall)
        return TFigure(unscaled);
    FWide.push_back(unscaled);
    return -kSmall - TFigure(FWide.size()); // below every small value, above kNull
}

Int128 TKit::Get(TFigure f) const
{
    // A null reads as 0, as isnull(figure, 0) does.
    if (f == kNull)
        return 0;
    if (f > -kSmall)
        return f;
    // Inverts Put's encoding: a code of -kSmall - 3 reads FWide[2].
    return FWide[std::size_t(-kSmall - f - 1)];
}

Decimal TKit::Value(TFigure f) const { return Decimal::fromUnscaled(Get(f), kPrecision, kScale); }

TKit::TFigure TKit::Read(QString& text, bool given)
{
    // A null column stays kNull; otherwise the stored text is parsed and rescaled to eight places.
    if (!given)
        return kNull;
    // as the database reads a stored text
    return Put(untMRPBalance::ReadFigure(text).withScale(kScale).unscaled());
}

void TKit::Assign(TFigure& to, TFigure value, std::uint8_t& flags)
{
    // Decoded values are compared, not codes, because every wide Put takes a new FWide slot and
    // equal wide values get different codes. A null equals only a null, and fChanged, once set,
    // stays set.
    const bool same = to == kNull || value == kNull ? to == value : Get(to) == Get(value);
    if (!same)
        flags |= fChanged;
    to = value;
}

int TKit::IndexOf(const std::vector<int>& byIID, int iid)
{
    // IDs not above 0 or beyond the index give -1, so a demand read without a parent supply (Sup
    // 0) ends up with none.
    return iid > 0 && std::size_t(iid) < byIID.size() ? byIID[std::size_t(iid)] : -1;
}

void TKit::SupplyFromComponents(TSupply& s, int index)
{
    // The scarcest of its component lines that have a bill quantity, leaving
    // out the items that never limit a kit; untouched without such lines.
    bool any = false, limited = false;
    Int128 qty = 0, rate = 0;
    for (int k = FLines.From[std::size_t(index)]; k < FLines.From[std::size_t(index) + 1]; ++k) {
        const TDemand& d = FDemands[std::size_t(FLines.At[std::size_t(k)])];
        if (d.Bill == kNull || Get(d.Bill) <= 0)
            continue;
        any = true;
        if (d.Flags & fSuitSkip)
            continue;
        // Quantity and rate are minimised separately, so they may come from different lines: kits
        // of 4 at 40% and 6 at 60% give 4 and 40. A null kit counts as 0.
        const Int128 q = Get(d.Set), r = Get(d.Rate);
        qty = limited ? std::min(qty, q) : q;
        rate = limited ? std::min(rate, r) : r;
        limited = true;
    }
    if (!any)
        return;
    // If every billed line is an item that never limits, the supply counts as complete: its kit is
    // its own quantity and its rate is 100 (100 × 10^8 unscaled).
    Assign(s.Set, limited ? Put(qty) : s.Qty, s.Flags);
    Assign(s.Rate, Put(limited ? rate : Int128(100) * 100000000), s.Flags);
}

void TKit::Credit(const TKitCredit& c)
{
    const int i = IndexOf(FDemandByIID, c.DmdIID);
    // A credit to an ID no demand has is dropped.
    if (i < 0)
        return;
    TDemand& d = FDemands[std::size_t(i)];
    // isnull(DmdASetQty,0)+@Qty, the credit a decimal(28,8) of its eight places
    const QByteArray text = SQLQty(c.Qty).toLatin1();
    const Decimal credit = Decimal::parse(std::string_view(text.constData(), std::size_t(text.size())), kPrecision, kScale);
    // The double goes through SQLQty's text into a decimal(28,8); a null kit counts as 0 before
    // the sum is cast back to its column.
    Assign(d.Set, Put(Stored(Value(d.Set) + credit)), d.Flags);
}

void TKit::DemandKit(TDemand& d)
{
    const bool any = (d.Set != kNull && Get(d.Set) > 0) || (d.Flags & fAnyAvailable);
    const TSupply* s = d.Sup >= 0 ? &FSupplies[std::size_t(d.Sup)] : nullptr;
    // Bill types 0 to 81 are demands of their own and 82 upward are component lines. Among the
    // lines, 82 and 84 with a bill quantity are open-order lines and those above 84 are planned
    // lines. A null bill type (-1) is neither, and it returns below.
    const bool ownDemand = d.BillType >= 0 && d.BillType < 82;
    const bool line = d.BillType >= 82;
    const bool supplied = s && Get(s->Qty) > 0;
    const bool orderLine = (d.BillType == 82 || d.BillType == 84) && d.Bill != kNull && Get(d.Bill) > 0;
    const bool plannedLine = d.BillType > 84 && Get(d.Need) > 0 && any;
    if (ownDemand ? !(Get(d.Need) > 0) : !(line && (supplied || orderLine || plannedLine)))
        return;
    // What is available: the kit so far, stock and what the scheme counts, a
    // sum of as many decimal(28,8) columns.
    const int terms = FCareItemSuites <= 0 ? 2 : FCareItemSuites <= 2 ? 3 : 4;
    const Decimal available = Decimal::fromUnscaled(Get(d.Set) + Get(d.Available), kPrecision + terms - 1, kScale);
    const Decimal need = Value(d.Need);
    // A demand of its own takes all that is available, with the rate as its share of the need: 30
    // available on a need of 40 gives 30 and 75.00. Need is above 0 here.
    if (ownDemand) {
        Assign(d.Set, Put(Stored(available)), d.Flags);
        Assign(d.Rate, Put(Stored(Rate(available, need))), d.Flags);
        return;
    }
    // A component line: an open order's from what the order still needs of
    // it, a planned supply's in proportion to what is available; cut to the
    // parent's places. A line neither applies to keeps its quantity.
    const Decimal supQty = s ? Value(s->Qty) : Value(0);
    const int places = s ? s->Places : 8;
    TFigure qty = d.Set;
    if (orderLine) {
        const Decimal supBill = s ? Value(s->Bill) : Value(0);
        // What the order still needs of the line is turned into parent units by supBill/bill. With
        // supQty 10, need 20, available 12, supBill 10 and bill 20 the result is 10 − 8 × 10/20 =
        // 6. Without a parent supply both are 0, and the cut gives 0.
        qty = Put(Stored(Cut(supQty - (need - available) * supBill / Value(d.Bill), places)));
    } else if (plannedLine) {
        // Takes the parent's quantity in proportion to availability: 15 of a need of 20 on a
        // supply of 10 gives 7.5, which is 7 at 0 places. Need is above 0 for a planned line.
        qty = Put(Stored(Cut(available * supQty / need, places)));
    }
    // its rate is of the parent's quantity, 0 without a kit quantity
    if (supplied)
        Assign(d.Rate, Put(qty == kNull || Get(qty) == 0 ? Int128(0) : Stored(Rate(Value(qty), supQty))), d.Flags);
    Assign(d.Set, qty, d.Flags);
}

namespace {

// The rows 0 .. rows - 1 grouped by key(row), a key outside 0 .. groups - 1
// leaving the row out; each group's rows in their order.
template <class TKey>
TRowGroups GroupRows(std::size_t groups, std::size_t rows, TKey&& key)
{
    // A counting sort. Counts go into From[k+1], a running sum turns them into starts, and one
    // cursor per group places rows in index order. Keys 1, 0, 1 over two groups give From 0, 1, 3
    // and At 1, 0, 2.
    TRowGroups g;
    g.From.assign(groups + 1, 0);
    auto groupOf = [&](std::size_t i) {
        const int k = key(i);
        return k >= 0 && std::size_t(k) < groups ? k : -1;
    };
    for (std::size_t i = 0; i < rows; ++i)
        if (const int k = groupOf(i); k >= 0)
            ++g.From[std::size_t(k) + 1];
    for (std::size_t k = 0; k < groups; ++k)
        g.From[k + 1] += g.From[k];
    g.At.assign(std::size_t(g.From.back()), 0);
    std::vector<int> next(g.From.begin(), g.From.end() - 1);
    for (std::size_t i = 0; i < rows; ++i)
        if (const int k = groupOf(i); k >= 0)
            g.At[std::size_t(next[std::size_t(k)]++)] = int(i);
    return g;
}

} // namespace

void TKit::Run(int highest, const TServedTexts& served)
{
    // Indexes by ID, the rows' levels, a supply's lines and its allotments.
    auto byIID = [](const auto& rows, std::vector<int>& index) {
        int last = 0;
        for (const auto& r : rows)
            last = std::max(last, r.IID);
        // The index spans 0 .. largest ID; rows with an ID not above 0 are left out, and of two
        // rows sharing an ID the later wins.
        index.assign(std::size_t(last) + 1, -1);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].IID > 0)
                index[std::size_t(rows[i].IID)] = int(i);
    };
    byIID(FDemands, FDemandByIID);
    byIID(FSupplies, FSupplyByIID);
    // Parent IDs are replaced by indexes here, so Run is meant to run once, after every row has
    // been added.
    for (TDemand& d : FDemands)
        d.Sup = IndexOf(FSupplyByIID, d.Sup);
    for (TAllot& a : FAllots)
        a.Sup = IndexOf(FSupplyByIID, a.Sup);
    // each supply's lines and allotments, and the rows of each level, each
    // in the order of their IDs
    FLines = GroupRows(FSupplies.size(), FDemands.size(), [this](std::size_t i) { return FDemands[i].Sup; });
    const TRowGroups allots =
        GroupRows(FSupplies.size(), FAllots.size(), [this](std::size_t i) { return FAllots[i].Sup; });
    const std::size_t levels = std::size_t(highest) + 1;
    // A row with level -1 or above `highest` falls in no level group. Of such rows, only supplies
    // without a parent demand are reached, on level 0.
    const TRowGroups demands = GroupRows(levels, FDemands.size(), [this](std::size_t i) { return int(FDemands[i].Level); });
    const TRowGroups supplies =
        GroupRows(levels, FSupplies.size(), [this](std::size_t i) { return int(FSupplies[i].Level); });

    std::vector<TKitCredit> credits;
    std::vector<TKitAllotRow> allotRows;
    // The highest code goes first, and each pass reads the figures the earlier passes left.
    for (int level = highest; level >= 0; --level) {
        const int* first = supplies.At.data() + supplies.From[std::size_t(level)];
        const int* last = supplies.At.data() + supplies.From[std::size_t(level) + 1];
        // On the highest level no component pass runs; its supplies keep their read figures.
        if (level < highest) {
            if (level > 0) {
                for (const int* i = first; i != last; ++i)
                    SupplyFromComponents(FSupplies[std::size_t(*i)], *i);
            } else {
                // Level 0 scans every supply, so one without a parent demand is worked out here
                // whatever its level, even if an earlier pass already did it.
                for (std::size_t i = 0; i < FSupplies.size(); ++i)
                    if (FSupplies[i].Level == 0 || (FSupplies[i].Flags & fNoParent))
                        SupplyFromComponents(FSupplies[i], int(i));
            }
            // open production and outsourcing orders without component demands are complete
            for (const int* i = first; i != last; ++i) {
                TSupply& s = FSupplies[std::size_t(*i)];
                // Bill types 22 and 24 with a quantity and no component lines are taken as fully
                // complete: the kit equals the quantity and the rate is 100.
                if ((s.BillType == 22 || s.BillType == 24) && Get(s.Qty) > 0 && FLines.Empty(*i)) {
                    Assign(s.Set, s.Qty, s.Flags);
                    Assign(s.Rate, Put(Int128(100) * 100000000), s.Flags);
                }
            }
        }
        // the complete units of the level's supplies go to the demands they
        // serve: planned supplies by their served-demand text, then existing
        // supplies along their allotments
        credits.clear();
        std::vector<int> planned;
        for (const int* i = first; i != last; ++i) {
            const TSupply& s = FSupplies[std::size_t(*i)];
            // The planned supplies asked for texts are those of bill type 42 and up with a kit
            // above 0. Level rows keep ID order, so the IDs ascend.
            if (s.BillType >= 42 && s.Set != kNull && Get(s.Set) > 0)
                planned.push_back(s.IID);
        }
        if (!planned.empty()) {
            const std::vector<QString> texts = served(planned);
            for (std::size_t k = 0; k < planned.size(); ++k) {
                // texts[k] is taken as the text of planned[k].
                const std::vector<TKitCredit> entries = ServedDemands(texts[k]);
                const TSupply& s = FSupplies[std::size_t(IndexOf(FSupplyByIID, planned[k]))];
                const auto c = DistributePlannedKit(AsFloat(Value(s.Set)), entries.data(), entries.data() + entries.size());
                credits.insert(credits.end(), c.begin(), c.end());
            }
        }
        allotRows.clear();
        for (const int* i = first; i != last; ++i) {
            const TSupply& s = FSupplies[std::size_t(*i)];
            // Only supplies with a kit above 0 pass units along their allotments; the rows come
            // supply by supply, each supply's allotments in ID order.
            if (s.Set == kNull || !(Get(s.Set) > 0))
                continue;
            const double set = AsFloat(Value(s.Set));
            for (int a = allots.From[std::size_t(*i)]; a < allots.From[std::size_t(*i) + 1]; ++a) {
                const TAllot& r = FAllots[std::size_t(allots.At[std::size_t(a)])];
                allotRows.push_back({s.IID, set, r.DmdIID, r.Qty, r.IsRepl, r.ReplQty});
            }
        }
        const auto allotCredits = DistributeAllotKit(allotRows);
        credits.insert(credits.end(), allotCredits.begin(), allotCredits.end());
        // Every credit of the level lands before its demands are worked out, so DemandKit sees
        // them in d.Set.
        for (const TKitCredit& c : credits)
            Credit(c);
        for (int i = demands.From[std::size_t(level)]; i < demands.From[std::size_t(level) + 1]; ++i)
            DemandKit(FDemands[std::size_t(demands.At[std::size_t(i)])]);
    }
}

namespace {

QVariant FigureParam(bool null, const Decimal& d)
{
    // A null stays a null parameter; otherwise the decimal goes as its own text, never through a
    // double.
    if (null)
        return QVariant();
    char text[Decimal::MaxTextLength];
    return QVariant(QString::fromLatin1(text, qsizetype(d.toChars(text))));
}

} // namespace

template <class TRow>
TMRPBulkStatement TKit::FigureWrites(const std::vector<TRow>& rows, int from, int to, const QString& statement) const
{
    TMRPBulkStatement st;
    st.ParamNames = {QStringLiteral("@IID"), QStringLiteral("@Qty"), QStringLiteral("@Rate")};
    st.ParamTypes = {QStringLiteral("int"), QStringLiteral("decimal(28,8)"), QStringLiteral("decimal(28,8)")};
    st.Statement = statement;
    // A `to` past the end is cut to the row count; only rows marked fChanged become insert rows.
    for (int i = from; i < std::min(to, int(rows.size())); ++i)
        if (const TRow& r = rows[std::size_t(i)]; r.Flags & fChanged)
            st.Rows.append({QVariant(qlonglong(r.IID)), FigureParam(r.Set == kNull, Value(r.Set)),
                            FigureParam(r.Rate == kNull, Value(r.Rate))});
    return st;
}

TMRPBulkStatement TKit::DemandWrites(int from, int to) const
{
    // The range runs over FDemands by index, which is ID order when rows were added in that order.
    return FigureWrites(FDemands, from, to,
                        QStringLiteral("insert #QZ_MRP_DemandKit (DkIID, DkQty, DkRate) values (@IID, @Qty, @Rate)"));
}

TMRPBulkStatement TKit::SupplyWrites(int from, int to) const
{
    return FigureWrites(FSupplies, from, to,
                        QStringLiteral("insert #QZ_MRP_SupplyKit (SkIID, SkQty, SkRate) values (@IID, @Qty, @Rate)"));
}

} // namespace untMRPKit
