/*
 * Writes one planning level's results to the #QZ_MRP_ temporary tables, either as SQL text batches
 * (Run) or as typed parameter rows handed to a bulk executor (RunBulk). Both entry points run the
 * same load, allotment and uncovered-collection steps, then write allotments, update the existing
 * supplies, plan new supplies for what stays uncovered, and write the demand rows last, because
 * planning changes the demands' figures. While FBulk points at a TBulkWrites, every writer appends
 * rows to its statements, which PassBulkRows sends in chunks of BulkRowsPerCall; otherwise each
 * writer adds SQL text to the batch it is given. PlanSupplies groups an item's uncovered details
 * into buckets, applies lot rules and carries each lot's surplus to the next detail, and
 * InsertBuckets turns each bucket with a positive lot total into one planned supply, also kept in
 * PlannedSupplies.
 */
#include "untMRPLevel.h"
#include "untMRPLevelBillTypes.h"
#include "untMRPCalendar.h"
#include "untMRPDemandPlan.h"
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <numeric>

using namespace untMRPUtils;

namespace {

// Planned types whose every demand gets a planned supply of its own.
bool IsSingleDemandType(int supType)
{
    // Used both by BucketKey and to skip the item lot rule, so a type listed here gets one bucket
    // per demand and is planned at the quantity its detail asks for.
    return supType == 44 || supType == 54 || supType == 62 || supType == 64 || supType == 66;
}

// Planned types made by a department (the others are bought or sent out).
bool IsDepartmentType(int supType)
{
    // Decides which column of a planned supply gets the party: SupDeptID for these types,
    // SupSuppID for all others, with the other column left null.
    return supType == 42 || supType == 44 || supType == 62 || supType == 64;
}

// Quotes even an empty text, so an empty value is written as a quoted empty text and not as null.
QString SQLText(const QString& s) { return QuoteSQL(s); }

// Empty and null texts both become the SQL literal null; anything else is quoted like SQLText.
QString SQLTextOrNull(const QString& s) { return s.isEmpty() ? QStringLiteral("null") : QuoteSQL(s); }


// Values of the bulk statements, typed as their parameters take them.
QVariant IntValue(qint64 v) { return QVariant(qlonglong(v)); }
// Quantities go through SQLQty, as in the text statements.
QVariant QtyValue(double v) { return QVariant(SQLQty(v)); }
// A null QString becomes an empty one, so the parameter is an empty text rather than a database
// null.
QVariant TextValue(const QString& s) { return QVariant(s.isNull() ? QString(QLatin1String("")) : s); }
// An invalid QVariant is passed for an empty text, which the bulk parameters take as null,
// matching SQLTextOrNull in the text form.
QVariant TextOrNullValue(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// A row of values moved into place (a braced list would copy each one).
template <class... TValues>
QList<QVariant> RowOf(TValues&&... values)
{
    // The values are positional: their order must match the ParamNames of the statement the row is
    // appended to.
    QList<QVariant> row;
    // One slot per argument, so the emplacements below do not reallocate.
    row.reserve(sizeof...(values));
    (row.emplaceBack(std::forward<TValues>(values)), ...);
    return row;
}

// "insert TABLE (A, B) values (@A, @B)" over typed columns "A type".
TMRPBulkStatement BulkInsert(const QString& table, const QStringList& typedColumns)
{
    // Each entry must hold a blank: the part before the first blank is the column and, with '@' in
    // front, the parameter name; the rest is the parameter type. For example "SupBomID
    // nvarchar(50)" gives column SupBomID, parameter @SupBomID and type nvarchar(50).
    TMRPBulkStatement st;
    QStringList cols;
    for (const QString& c : typedColumns) {
        const qsizetype blank = c.indexOf(QLatin1Char(' '));
        cols << c.left(blank);
        st.ParamNames << QLatin1Char('@') + c.left(blank);
        st.ParamTypes << c.mid(blank + 1);
    }
    // Columns and parameters are joined in the same order, so the n-th typed column lines up with
    // the n-th value of every row.
    st.Statement = QStringLiteral("insert %1 (%2) values (%3)").arg(table, cols.join(QLatin1String(", ")),
                                                                       st.ParamNames.join(QLatin1String(", ")));
    return st;
}

} // namespace

// ---- Write-backs ---------------------------------------------------------

QString TMRPLevelPlanner::SupplyPeriodHints(int supIndex) const
{
    // The supply's quantities by period, as collected in FSupPeriodQty, written out by BuildHints.
    return BuildHints(FSupPeriodQty[supIndex]);
}

// Builds the SupHints text of an existing supply from its per-period allotted quantities, adding
// what stays free. Without MPS hints the free rest goes to SupRestPeriod, and only when the supply
// is partly allotted. With MPS hints the allotted total is taken out of the hint entries in the
// order ParseHints returns them, and what each entry keeps is added to its period. Example:
// allotted {1:30}, hints 1:20 and 2:20 give allotted 30; entry 1 uses 20 and keeps 0, entry 2 uses
// the remaining 10 and keeps 10, so the result is {1:30, 2:10}.
QString TMRPLevelPlanner::SupplyWriteHints(int supIndex) const
{
    const TMRPSupplyRec& s = Supplies[supIndex];
    // A copy: FSupPeriodQty stays as it is for SupplyPeriodHints.
    std::map<int, double> q = FSupPeriodQty[supIndex];
    if (s.SupMpsHints.isEmpty()) {
        if (s.SupAllotQty > 0 && s.SupRestQty > 0)
            q[s.SupRestPeriod] += s.SupRestQty;
        return BuildHints(q);
    }
    // A supply spread over periods by the main demand keeps that spread for
    // what is still free; the allotted part shows in the periods it serves.
    // The allotments use up the spread from its first period on.
    double allotted = 0;
    // Sum of every period's allotted quantity, which the loop below uses up entry by entry.
    for (const auto& [p, v] : q)
        allotted += v;
    std::map<int, double> rest;
    for (const THintEntry& e : ParseHints(s.SupMpsHints)) {
        double v = e.Qty;
        // Negative entries are clamped to 0 here, so they use up nothing and, staying at or below
        // 0, add nothing to the rest.
        const double used = std::min(std::max(v, 0.0), allotted);
        v -= used;
        allotted -= used;
        if (v > 0)
            rest[e.Period] += v;
    }
    for (const auto& [p, v] : rest)
        q[p] += v;
    return BuildHints(q);
}

// Writes every positive allotment of every item, the first ItmAltCnt entries of its ItmAllots, as
// one #QZ_MRP_Allots row keyed by the supply's and the demand's identities. Flags are written as
// -1 for true and 0 for false. In bulk mode each row is appended and PassBulkRows sends the
// statement once it holds BulkRowsPerCall rows; RunBulk forces out what remains.
void TMRPLevelPlanner::WriteAllots(TMRPSQLBatch& batch) const
{
    if (OnLog)
        OnLog(untMRPDataTypes::SWritingAllots(), 1);
    for (const TMRPItemSumRec& it : Items) {
        for (int k = 0; k < it.ItmAltCnt; ++k) {
            const TMRPAllotRec& a = it.ItmAllots[k];
            // Written as a negated comparison so that zero, negative and NaN quantities are all
            // skipped.
            if (!(a.AltQty > 0))
                continue;
            if (FBulk) {
                // The ten values follow the column list of writes.Allots built in RunBulk.
                FBulk->Allots.Rows.append(RowOf(IntValue(a.AltPeriod), IntValue(Supplies[a.AltSupIndex].SupIID),
                                           IntValue(Details[a.AltDtlIndex].DtlDmdRec->DmdIID), TextValue(DateText(a.AltDay)),
                                           IntValue(a.AltAdjDays), IntValue(int(a.AltTrackLevel)), QtyValue(a.AltQty),
                                           IntValue(a.AltGroupX ? -1 : 0), IntValue(a.AltReplace ? -1 : 0),
                                           QtyValue(a.AltReplQty)));
                PassBulkRows(FBulk->Allots);
                continue;
            }
            batch.Add(QStringLiteral("insert #QZ_MRP_Allots (AltPeriod, AltSupIID, AltDmdIID, AltDate, AltAdjDays, "
                                     "AltTrack, AltQty, AltIsGrpx, AltIsRepl, AltReplQty) values (%1, %2, %3, '%4', "
                                     "%5, %6, %7, %8, %9, %10)\r\n")
                          .arg(a.AltPeriod)
                          .arg(Supplies[a.AltSupIndex].SupIID)
                          .arg(Details[a.AltDtlIndex].DtlDmdRec->DmdIID)
                          .arg(DateText(a.AltDay))
                          .arg(a.AltAdjDays)
                          .arg(int(a.AltTrackLevel))
                          .arg(SQLQty(a.AltQty))
                          .arg(a.AltGroupX ? -1 : 0)
                          .arg(a.AltReplace ? -1 : 0)
                          .arg(SQLQty(a.AltReplQty)));
        }
    }
}

// Updates the quantities and hints of the existing supplies this level touched: those allotted,
// those with MPS hints, and stock records of an item that has any allotment. SupQty is rewritten
// as allotted plus rest. Both the write hints and the period hints are computed per supply, so
// FSupPeriodQty must already hold the allotments' periods.
void TMRPLevelPlanner::WriteSupplies(TMRPSQLBatch& batch) const
{
    if (OnCheckEscape)
        OnCheckEscape();
    for (size_t i = 0; i < Supplies.size(); ++i) {
        const TMRPSupplyRec& s = Supplies[i];
        // Stock of an item with allotments is written even when this record took none, so its
        // quantities and hints are refreshed alongside the others.
        const bool stockOfAllottedItem = s.SupBillType == btStock && Items[s.SupItmIndex].ItmAltCnt > 0;
        if (!s.SupAlloted && s.SupMpsHints.isEmpty() && !stockOfAllottedItem)
            continue;
        const int si = static_cast<int>(i);
        QString hints = SupplyWriteHints(si);
        QString phints = SupplyPeriodHints(si);
        if (FBulk) {
            // The values follow writes.Supplies.ParamNames in RunBulk, with SupIID last as the key
            // of the update.
            FBulk->Supplies.Rows.append(RowOf(QtyValue(s.SupAllotQty + s.SupRestQty), QtyValue(s.SupAllotQty),
                                         QtyValue(s.SupAReplQty), QtyValue(s.SupRestQty), TextValue(hints),
                                         TextValue(phints), IntValue(s.SupIID)));
            PassBulkRows(FBulk->Supplies);
            continue;
        }
        // The multi-argument arg fills %1 to %6 at once; the following arg then fills %7, the
        // SupIID of the where clause.
        batch.Add(QStringLiteral("update #QZ_MRP_Supplies set SupQty=%1, SupAllotQty=%2, SupAReplQty=%3, "
                                 "SupRestQty=%4, SupHints=%5, SupPHints=%6 where SupIID=%7\r\n")
                      .arg(SQLQty(s.SupAllotQty + s.SupRestQty), SQLQty(s.SupAllotQty), SQLQty(s.SupAReplQty),
                           SQLQty(s.SupRestQty), SQLText(hints), SQLText(phints))
                      .arg(s.SupIID));
    }
}

// Writes one row per demand with the figures planning left on it, including the served quantities
// and head identities that PlanSupplies sets, so it must run after PlanSupplies. Ties on the key
// keep index order, since the pairs compare the index second.
void TMRPLevelPlanner::WriteDemands(TMRPSQLBatch& batch) const
{
    // Into the narrow table of the level's figures (untMRPDemandPlan), in the
    // order of their keys: each row goes at the end of the table's pages.
    std::vector<std::pair<int, int>> byKey(Demands.size()); // key, demand
    // Pairs of identity and index: sorting them orders the rows by DmdIID without moving the
    // demands.
    for (size_t i = 0; i < Demands.size(); ++i)
        byKey[i] = {Demands[i].DmdIID, int(i)};
    std::sort(byKey.begin(), byKey.end());
    for (const auto& [key, i] : byKey) {
        const TMRPDemandRec& d = Demands[i];
        const QString day = DateText(DateToDay(d.DmdDate));
        if (FBulk) {
            FBulk->Demands.Rows.append(RowOf(IntValue(d.DmdPeriod), TextValue(day), QtyValue(d.DmdInvQty),
                                        QtyValue(d.DmdMOQty), QtyValue(d.DmdOOQty), QtyValue(d.DmdPOQty),
                                        QtyValue(d.DmdMRQty), QtyValue(d.DmdORQty), QtyValue(d.DmdPRQty),
                                        QtyValue(d.DmdChkQty), QtyValue(d.DmdPChkQty), QtyValue(d.DmdReplQty),
                                        QtyValue(d.DmdPPPQty1), QtyValue(d.DmdPPPQty2), IntValue(d.DmdPDmdIID1),
                                        TextValue(d.DmdPDmdIID2), QtyValue(d.DmdQty), TextValue(d.DmdHints),
                                        IntValue(d.DmdIID)));
            PassBulkRows(FBulk->Demands);
            continue;
        }
        // Built once, on the first text-mode call, and reused for every row; the values appended
        // below follow its column order.
        static const QString insert = untMRPDemandPlan::InsertHeaderSQL();
        // The first literal's arg fills %1 with the period, then the multi-argument arg fills %2
        // to %9; the second literal's arguments fill %1 to %9 and the last arg %10, the demand's
        // identity.
        batch.Add(insert
                  + QStringLiteral("%1, '%2', %3, %4, %5, %6, %7, %8, %9, ")
                        .arg(d.DmdPeriod)
                        .arg(day, SQLQty(d.DmdInvQty), SQLQty(d.DmdMOQty), SQLQty(d.DmdOOQty), SQLQty(d.DmdPOQty),
                             SQLQty(d.DmdMRQty), SQLQty(d.DmdORQty), SQLQty(d.DmdPRQty))
                  + QStringLiteral("%1, %2, %3, %4, %5, %6, %7, %8, %9, %10)\r\n")
                        .arg(SQLQty(d.DmdChkQty), SQLQty(d.DmdPChkQty), SQLQty(d.DmdReplQty), SQLQty(d.DmdPPPQty1),
                             SQLQty(d.DmdPPPQty2), QString::number(d.DmdPDmdIID1), SQLText(d.DmdPDmdIID2),
                             SQLQty(d.DmdQty), SQLText(d.DmdHints))
                        .arg(d.DmdIID));
    }
}

// ---- Planned supplies ----------------------------------------------------

QString TMRPLevelPlanner::PlannedSupplyHeader()
{
    // Declares the variables each planned-supply statement of the text batch sets and reads; Run
    // passes it as the header of the batch that PlanSupplies fills.
    return QStringLiteral("declare @iid int, @bomlock bit, @bomtype tinyint, @bomid nvarchar(50)\r");
}
namespace {

// Narrows a bucket's origin to what it shares with a further demand, compared by SameDBText. With
// the same type and ID the bucket keeps its ID, number and customer PO, and only a differing entry
// is zeroed; otherwise the ID, number, customer PO and entry are cleared, and the type too when it
// differs. Example: origin type 1, ID "A", entry 3 merged with type 1, ID "A", entry 4 keeps ID
// "A" with entry 0. Customer, item, tag and sub-tag are cleared one by one where they differ.
void MergeOrigin(int& type, QString& id, QString& no, int& entry, QString& itmID, QString& custID, QString& custPO,
                 QString& tag, QString& subTag, const TMRPDemandRec& d)
{
    if (type == d.DmdOrigType && SameDBText(id, d.DmdOrigID)) {
        if (entry != d.DmdOrigEntry)
            entry = 0;
    } else {
        if (type != d.DmdOrigType)
            type = 0;
        id.clear();
        no.clear();
        custPO.clear();
        entry = 0;
    }
    if (!SameDBText(custID, d.DmdOrigCustID))
        custID.clear();
    if (!SameDBText(itmID, d.DmdOrigItmID))
        itmID.clear();
    if (!SameDBText(tag, d.DmdOrigTag))
        tag.clear();
    if (!SameDBText(subTag, d.DmdOrigSubTag))
        subTag.clear();
}

// The key text of a demand's planned supply; planned supplies of an item go
// in the order of these keys, compared case-insensitively.
QString BucketKey(const TMRPDemandRec& d)
{
    // The type comes first, so InsertBuckets orders an item's planned supplies by type before
    // anything else.
    QString key = IntToBase36(d.DmdSupType);
    key += QLatin1Char('|');
    // Types planned per demand are keyed by the demand's identity alone, so no two demands share
    // such a bucket.
    if (IsSingleDemandType(d.DmdSupType)) {
        key += IntToBase36(d.DmdIID);
        return key;
    }
    // Room for the BOM type's digits and the two separators on top of the joined texts.
    key.reserve(key.size() + 6 + d.DmdBomID.size() + d.DmdTrackKey.size());
    key += QString::number(d.DmdBomType);
    key += QLatin1Char(':');
    key += d.DmdBomID;
    key += QLatin1Char('|');
    key += d.DmdTrackKey;
    return key;
}

// True when two demands of types planned together have equal key texts,
// without making them: the type and BOM type are numbers in front, and the
// BOM identity and tracking key compare as their joined text does.
bool SameSharedBucket(const TMRPDemandRec& a, const TMRPDemandRec& b)
{
    // Only used for types planned together; the type and BOM type must match exactly.
    if (a.DmdSupType != b.DmdSupType || a.DmdBomType != b.DmdBomType)
        return false;
    // Mostly copies of one text: equal ones need no case folding.
    if (a.DmdBomID.size() == b.DmdBomID.size())
        return (a.DmdBomID == b.DmdBomID || QString::compare(a.DmdBomID, b.DmdBomID, Qt::CaseInsensitive) == 0)
               && (a.DmdTrackKey == b.DmdTrackKey
                   || QString::compare(a.DmdTrackKey, b.DmdTrackKey, Qt::CaseInsensitive) == 0);
    // With different lengths the parts can still join to the same text: BOM "A|" with tracking key
    // "B" and BOM "A" with tracking key "|B" both give "A||B", so the built keys are compared to
    // keep the same grouping as BucketKey.
    return QString::compare(BucketKey(a), BucketKey(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// Plans supplies for the uncovered details in UncoveredList, which must hold an item's details
// together: buckets are written out whenever the item changes, so a later run of the same item
// would start new buckets. Each positive detail is first served from the surplus of the item's
// last lot, then gets a new lot for the rest in its own bucket. The lot is raised by the item's
// minimum and lot size, rounded up to the item's units, and its surplus carries to the next detail
// of the item in any of its buckets. Demand quantities and served figures are changed in place for
// WriteDemands.
void TMRPLevelPlanner::PlanSupplies(TMRPSQLBatch& batch)
{
    if (OnCheckEscape)
        OnCheckEscape();
    if (OnLog)
        OnLog(untMRPDataTypes::SPlannedSupplies(), 1);
    std::vector<TBucket> buckets;
    // Keyed by the type in the high 32 bits and the demand identity in the low 32.
    QHash<qint64, int> singleBuckets; // (type, demand) -> bucket of a type planned per demand
    // Searched linearly, comparing against each bucket's head demand.
    std::vector<int> sharedBuckets;   // the item's other buckets
    int curItem = -1;
    int open = -1;             // bucket that holds the last planned quantity
    int openPeriod = 0;
    double surplus = 0;        // what the last lot left over
    std::int64_t lastDate = 0; // date of the last planned quantity
    int lastDemand = -1;
    int lastBucket = -1;
    // Demands whose origin their own bucket has taken in: merging one again
    // changes nothing, and a demand comes once for each of its details.
    std::vector<bool> mergedIntoOwn(Demands.size(), false);

    for (int k = 0; k < UncoveredList.Count(); ++k) {
        PrefetchDetailAhead(Details, UncoveredList.Items(), k);
        TMRPDemandDetailRec& dtl = Details[UncoveredList[k]];
        TMRPDemandRec& dmd = *dtl.DtlDmdRec;
        // DtlDmdRec must point into Demands for this index to be valid.
        const int dmdIndex = static_cast<int>(&dmd - Demands.data());
        const TMRPItemSumRec& it = Items[dmd.DmdItmIndex];
        // The smallest step of the item's quantities; amounts IsResidue finds below it are set to
        // 0.
        const double unit = QtyUnit(it.ItmPutInteger, it.ItmDecimal);
        // Checked before the item switch, so a skipped detail neither flushes buckets nor resets
        // the carried surplus.
        if (!(dtl.DtlQty > 0))
            continue;
        // A new item: the previous item's buckets are inserted, and surplus, open lot and last
        // date start over, so surplus never passes to another item.
        if (dmd.DmdItmIndex != curItem) {
            if (curItem >= 0)
                InsertBuckets(curItem, buckets, batch);
            buckets.clear();
            singleBuckets.clear();
            sharedBuckets.clear();
            curItem = dmd.DmdItmIndex;
            open = -1;
            surplus = 0;
            lastDate = 0;
            lastDemand = lastBucket = -1;
        }

        int b = -1;
        // Consecutive details of one demand reuse the bucket found for the first without searching
        // again.
        if (dmdIndex == lastDemand) {
            b = lastBucket;
        } else {
            // The bucket of the demand's key: its own for the types planned
            // per demand, otherwise the one of its type, BOM and tracking key.
            const bool single = IsSingleDemandType(dmd.DmdSupType);
            if (single) {
                // The identity is cast to quint32 so a negative one does not spill into the type's
                // bits.
                const auto found = singleBuckets.constFind((qint64(dmd.DmdSupType) << 32) | quint32(dmd.DmdIID));
                if (found != singleBuckets.constEnd())
                    b = found.value();
            } else {
                for (int i : sharedBuckets)
                    if (SameSharedBucket(Demands[buckets[size_t(i)].Head], dmd)) {
                        b = i;
                        break;
                    }
            }
            // No matching bucket: a new one headed by this demand, starting with its party, BOM
            // and full origin, which later demands can only narrow.
            if (b < 0) {
                TBucket nb;
                nb.Key = BucketKey(dmd);
                nb.Head = dmdIndex;
                nb.Adj.AdjSupType = dmd.DmdSupType;
                nb.Adj.AdjSupDept = dmd.DmdSupDept;
                nb.Adj.AdjBomType = dmd.DmdBomType;
                nb.Adj.AdjBomID = dmd.DmdBomID;
                nb.OrigType = dmd.DmdOrigType;
                nb.OrigID = dmd.DmdOrigID;
                nb.OrigNo = dmd.DmdOrigNo;
                nb.OrigEntry = dmd.DmdOrigEntry;
                nb.OrigItmID = dmd.DmdOrigItmID;
                nb.OrigCustID = dmd.DmdOrigCustID;
                nb.OrigCustPO = dmd.DmdOrigCustPO;
                nb.OrigTag = dmd.DmdOrigTag;
                nb.OrigSubTag = dmd.DmdOrigSubTag;
                if (FOptions.HasAdjustQuery) {
                    if (const TMRPLevelAdjustRow* adj = FindAdjust(it, dmd.DmdTrackKey)) {
                        // A kept type is taken only where it differs from the demanded type; the
                        // bucket is then marked adjusted.
                        if (FOptions.AKeepTypeAdjusts && adj->SupBillType != nb.Adj.AdjSupType) {
                            // The kept type's own party from the item's settings: the
                            // department or supplier of the demanded type does not fit it.
                            nb.Adj.AdjSupDept = FDemandExtra[dmdIndex].Parties.Of(adj->SupBillType);
                            nb.Adj.AdjSupType = static_cast<std::uint8_t>(adj->SupBillType);
                            nb.Adj.Adjust = true;
                        }
                        // Checked against the type as possibly just adjusted, so a BOM adjustment
                        // depends on the kept type.
                        if (FOptions.AKeepBomAdjusts && nb.Adj.AdjSupType != 58 && !adj->SupBomID.isEmpty()) {
                            // A BOM is named by its type and identity together.
                            nb.Adj.AdjBomType = static_cast<std::uint8_t>(adj->SupBomType);
                            nb.Adj.AdjBomID = adj->SupBomID;
                            nb.Adj.Adjust = true;
                        }
                        // Replaces the bucket's adjust quantity; InsertBuckets adds it to the
                        // supply only while AKeepQtyAdjusts is set.
                        if (FOptions.AKeepQtyAdjusts) {
                            nb.Adj.AdjQty = adj->SupAdjQty;
                            nb.Adj.Adjust = true;
                        }
                    }
                }
                // Moving a bucket keeps its maps' nodes in place, so the cached period entries of
                // AddPeriodQty stay valid when the vector grows.
                buckets.push_back(std::move(nb));
                b = static_cast<int>(buckets.size()) - 1;
                if (single)
                    singleBuckets.insert((qint64(dmd.DmdSupType) << 32) | quint32(dmd.DmdIID), b);
                else
                    sharedBuckets.push_back(b);
            }
            lastDemand = dmdIndex;
            lastBucket = b;
        }
        // No bucket is added below this point in the iteration, so this reference stays valid.
        TBucket& bucket = buckets[b];
        // Records quantity q of this demand as served by bucket bk's head: it adds to DmdPPPQty1
        // and sets DmdPDmdIID1. A demand other than the head narrows the bucket's origin the first
        // time it is served this way.
        auto serveByOwn = [&](TBucket& bk, double q) {
            dmd.DmdPPPQty1 += q;
            dmd.DmdPDmdIID1 = Demands[bk.Head].DmdIID;
            if (dmdIndex != bk.Head && !mergedIntoOwn[size_t(dmdIndex)]) {
                mergedIntoOwn[size_t(dmdIndex)] = true;
                MergeOrigin(bk.OrigType, bk.OrigID, bk.OrigNo, bk.OrigEntry, bk.OrigItmID, bk.OrigCustID,
                            bk.OrigCustPO, bk.OrigTag, bk.OrigSubTag, dmd);
            }
        };

        // The surplus of the last lot comes first.
        if (surplus > 0 && open >= 0) {
            // Example: surplus 4 and a detail of 10 take 4, leaving 6 for a new lot; surplus 10
            // and a detail of 6 take 6, and 4 stays for the next detail.
            const double q = std::min(surplus, dtl.DtlQty);
            surplus -= q;
            TBucket& ob = buckets[open];
            ob.DemandTotal += q;
            ob.AddServed(dmd.DmdIID, openPeriod, q);
            // Surplus of this demand's own bucket counts as served by its own head; surplus of
            // another bucket of the item is listed in DmdPDmdIID2 with its quantity in DmdPPPQty2.
            if (open == b) {
                serveByOwn(ob, q);
            } else {
                dmd.DmdPDmdIID2 = AddServedDemand(dmd.DmdPDmdIID2, Demands[ob.Head].DmdIID, -1, q);
                dmd.DmdPPPQty2 += q;
            }
            dmd.DmdQty -= q;
            dtl.DtlQty -= q;
            // Rounding residues are cleared so they neither start a new lot nor serve a later
            // detail.
            if (IsResidue(surplus, unit))
                surplus = 0;
            if (IsResidue(dmd.DmdQty, unit))
                dmd.DmdQty = 0;
            if (IsResidue(dtl.DtlQty, unit))
                dtl.DtlQty = 0;
            // Fully covered from the surplus: the open lot, its period and the last date stay as
            // they were.
            if (!(dtl.DtlQty > 0))
                continue;
        }

        // A new planned quantity for the rest.
        const double n = dtl.DtlQty;
        // By default the lot falls on the detail's own date and period.
        std::int64_t day = dtl.DtlDate;
        int period = dtl.DtlPeriod;
        // The day moves by the pre-lead work days, skipping FOptions.Holidays, and the period is
        // taken again from the moved day.
        if (dmd.DmdPreLeadTime > 0) {
            day = DateToDay(ShiftWorkDays(FOptions.Holidays, dmd.DmdPreLeadTime, dtl.DtlDate));
            period = PeriodOf(day);
        }
        // Types planned per demand, and every type when the lot rule is off, get exactly the
        // detail's quantity before rounding.
        double p = n;
        if (FOptions.CareItemLotRule && !IsSingleDemandType(dmd.DmdSupType)) {
            // The minimum applies only to the first lot of a day: with no open lot yet, or a day
            // other than the last lot's. Example: minimum 50, lot 20: a need of 30 gives 50 with
            // 20 surplus; a need of 90 gives 50 + 2 lots = 90. A later need on the same day uses
            // the lot size alone.
            const double m = (it.ItmMinQty > 0 && (open < 0 || day != lastDate)) ? it.ItmMinQty : 0;
            if (n <= m)
                p = m;
            else if (it.ItmLotQty > 0)
                p = m + CeilQty((n - m) / it.ItmLotQty) * it.ItmLotQty;
            else
                p = n;
        }
        // A planned quantity is one the item can be made or bought in: up to
        // whole units or the item's last decimal, whatever the lot rule, a
        // substitute's ratio or the yield left behind.
        p = CeilItemQty(p, it.ItmPutInteger, it.ItmDecimal);
        // The quantity is needed on the detail's day: a component's when the
        // piece of its parent that issues it starts, less the parent's
        // pre-lead time (of a planned parent as of an open order, whose line
        // is dated when the order starts), so a plan released as planned keeps
        // its components' dates. A main demand's quantity of a later period
        // has no day of its own: it is needed when that period's piece is due.
        std::int64_t need = day;
        // Period 0 and the demand's own period keep the detail's (possibly shifted) day.
        if (period > 0 && period != dmd.DmdPeriod && IsMainDemand(FDemandExtra[size_t(dmdIndex)].DmdBillType))
            need = untMRPSupplyPieces::PeriodPieceDueDay(FOptions.MpsPeriods, FOptions.Holidays, period);
        // The lot is recorded in its period, whose need day becomes the earliest of the lots put
        // there.
        bucket.AddPeriodQty(period, p, need);
        // LotTotal counts what is planned, DemandTotal what demands take of it; the difference is
        // the rest InsertBuckets writes.
        bucket.LotTotal += p;
        bucket.DemandTotal += n;
        bucket.AddServed(dmd.DmdIID, period, n);
        // A new lot always lands in this demand's own bucket, so it is served by its own head.
        serveByOwn(bucket, n);
        dmd.DmdQty -= n;
        if (IsResidue(dmd.DmdQty, unit))
            dmd.DmdQty = 0;
        // What the lot planned beyond the detail is left for the item's next details.
        surplus = p - n;
        if (IsResidue(surplus, unit))
            surplus = 0;
        lastDate = day;
        open = b;
        openPeriod = period;
        // The detail is now covered in full.
        dtl.DtlQty = 0;
    }
    // The last item's buckets, as no item change follows to insert them.
    if (curItem >= 0)
        InsertBuckets(curItem, buckets, batch);
}

// Adds a lot's quantity to its period and keeps that period's earliest need day. The period's
// entries are found once and then reused by pointer while lots keep coming in the same period.
void TMRPLevelPlanner::TBucket::AddPeriodQty(int period, double qty, std::int64_t need)
{
    // The details of an item come in date order, mostly of the period of the
    // one before: its entries are kept at hand (the maps' nodes never move,
    // nor does a bucket's map when the bucket is moved).
    static_assert(std::is_nothrow_move_constructible_v<TBucket>);
    if (period != FLastPeriod) {
        FLastPeriod = period;
        // try_emplace leaves an existing entry as it is, so a period met again keeps its total and
        // need day.
        FLastQty = &QtyByPeriod.try_emplace(period, 0.0).first->second;
        FLastNeed = &NeedDay.try_emplace(period, need).first->second;
    }
    *FLastQty += qty;
    // A period's need day is the earliest of its lots' days; the first lot sets it through the
    // insertion above.
    if (need < *FLastNeed)
        *FLastNeed = need;
}

// Inserts one planned supply per bucket of an item with a positive lot total, in the
// case-insensitive order of the bucket keys; the stable sort keeps equal keys in the order they
// were opened. The supply takes its period, due day and lead time from its first period with a
// positive quantity. Each insert also goes to PlannedSupplies.
void TMRPLevelPlanner::InsertBuckets(int itmIndex, std::vector<TBucket>& buckets, TMRPSQLBatch& batch)
{
    const TMRPItemSumRec& it = Items[itmIndex];
    std::vector<int> order(buckets.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return QString::compare(buckets[a].Key, buckets[b].Key, Qt::CaseInsensitive) < 0;
    });
    for (int bi : order) {
        TBucket& bk = buckets[bi];
        // Buckets whose lots add up to nothing (or NaN) get no supply.
        if (!(bk.LotTotal > 0))
            continue;
        const TMRPDemandRec& head = Demands[bk.Head];
        int firstPeriod = 0;
        double firstQty = bk.LotTotal;
        // QtyByPeriod is ordered by period, so the first positive entry is the earliest period;
        // with none, period 0 and the whole lot total are used.
        for (const auto& [p, q] : bk.QtyByPeriod)
            if (q > 0) {
                firstPeriod = p;
                firstQty = q;
                break;
            }
        // Each period's piece takes the lead time of its own quantity; the
        // supply's start and lead days are those of its first piece.
        const int lead = CalcVarLeadTime(it.ItmFixLeadTime, it.ItmVarLeadTime, it.ItmVarLeadLot, firstQty);
        // The supply is due when its first period first needs it; the release
        // dates the order of that period by it (later periods' orders on their
        // period's piece day).
        const std::int64_t needDay = bk.NeedDay.at(firstPeriod);
        // Moved back from the due day by the lead work days, skipping FOptions.Holidays; this is
        // written as the bill and draw date.
        const std::int64_t startDay = DateToDay(ShiftWorkDays(FOptions.Holidays, lead, needDay));

        const QString phints = BuildHints(bk.QtyByPeriod);
        // A negative adjustment is capped at the lot total, so the supply never goes below 0: lot
        // 40 with an adjustment of -60 takes -40 and gives 0.
        double adjQty = FOptions.AKeepQtyAdjusts ? bk.Adj.AdjQty : 0;
        if (bk.LotTotal + adjQty < 0)
            adjQty = -bk.LotTotal;
        // The hints show the adjustment only for adjusted buckets with a nonzero adjustment; the
        // period hints always show the lots as planned.
        const QString hints = (bk.Adj.Adjust && adjQty != 0) ? AdjustHintQty(phints, adjQty) : phints;
        const double supQty = bk.LotTotal + adjQty;
        const double allot = bk.DemandTotal;
        // What the supply has beyond its demands: a lot of 50 serving 45 with no adjustment leaves
        // 5.
        const double rest = supQty - allot;
        const int type = bk.Adj.AdjSupType;
        const bool dept = IsDepartmentType(type);
        const QString startText = DateText(startDay);
        // The bucket's served demands as text, built with the planner's FServedSlots and
        // FServedText.
        const QString served = bk.TakeServed(FServedSlots, FServedText);
        // A planned supply takes no document number here, not even that of the
        // order whose line it serves: the save numbers it 'S-' and its identity,
        // so it is never taken for an existing ERP document.

        if (FBulk) {
            // The 48 values follow the column list of AddPlannedRow's BulkInsert, which has no
            // SupBillID column; AddPlannedRow appends the 49th for adjusted rows.
            QList<QVariant> row;
            row.reserve(49); // the insert's parameters and the adjustment's mark
            row << IntValue(firstPeriod) << IntValue(type) << TextValue(QString()) << IntValue(0)
                << TextValue(startText) << QtyValue(bk.LotTotal)
                << (dept ? QVariant() : TextOrNullValue(bk.Adj.AdjSupDept))
                << (dept ? TextOrNullValue(bk.Adj.AdjSupDept) : QVariant()) << IntValue(bk.OrigType)
                << TextValue(bk.OrigID) << TextValue(bk.OrigNo) << IntValue(bk.OrigEntry) << TextValue(bk.OrigItmID)
                << TextValue(bk.OrigCustID) << TextValue(bk.OrigCustPO) << TextValue(bk.OrigTag)
                << TextValue(bk.OrigSubTag) << IntValue(int(it.ItmGroupType)) << TextValue(it.ItmGroupNo)
                << TextValue(it.ItmID) << TextValue(it.ItmProps);
            for (const QString* prop : {&it.ItmProp1, &it.ItmProp2, &it.ItmProp3, &it.ItmProp4, &it.ItmProp5,
                                        &it.ItmProp6, &it.ItmProp7, &it.ItmProp8, &it.ItmProp9, &it.ItmProp10})
                row << TextOrNullValue(*prop);
            row << TextValue(DateText(needDay)) << IntValue(lead) << IntValue(head.DmdPriority) << IntValue(head.DmdIID)
                << QtyValue(adjQty) << QtyValue(supQty) << QtyValue(allot) << QtyValue(rest)
                << IntValue(head.DmdBomLocked ? 1 : 0) << IntValue(int(bk.Adj.AdjBomType)) << TextValue(bk.Adj.AdjBomID)
                << TextValue(startText) << TextValue(hints) << TextValue(phints) << TextValue(served)
                << TextValue(head.DmdTrackKey) << TextValue(head.DmdNote);
            AddPlannedRow(bk.Adj.Adjust, std::move(row));
        } else {
            // Sets the variables of PlannedSupplyHeader so the insert and the adjustment record
            // below both read the BOM from @bomid.
            QString sql = QStringLiteral("select @bomlock=%1, @bomtype=%2, @bomid=%3\r")
                              .arg(head.DmdBomLocked ? QStringLiteral("1") : QStringLiteral("0"))
                              .arg(int(bk.Adj.AdjBomType))
                              .arg(SQLText(bk.Adj.AdjBomID));
            sql += QStringLiteral(
                "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupBillID, SupBillNo, SupBillEntry, SupBillDate, "
                "SupBillQty, SupSuppID, SupDeptID, SupOrigType, SupOrigID, SupOrigNo, SupOrigEntry, SupOrigItmID, "
                "SupOrigCustID, SupOrigCustPO, SupOrigTag, SupOrigSubTag, SupGroupType, SupGroupNo, SupItmID, "
                "SupItmProps, SupItmProp1, SupItmProp2, SupItmProp3, SupItmProp4, SupItmProp5, SupItmProp6, "
                "SupItmProp7, SupItmProp8, SupItmProp9, SupItmProp10, SupDate, SupLeadDays, SupPriority, SupPDmdIID, "
                "SupAdjQty, SupQty, SupAllotQty, SupRestQty, SupBomLocked, SupBomType, SupBomID, SupDrawDate, "
                "SupHints, SupPHints, SupPDmdIIDs, SupTrackKey, SupNote) values (");
            // In the order of the insert's columns; SupBillID is written as null and SupBillNo as
            // an empty text.
            QStringList v;
            v << QString::number(firstPeriod) << QString::number(type) << QStringLiteral("null")
              << SQLText(QString()) << QStringLiteral("0") << QuoteSQL(startText)
              << SQLQty(bk.LotTotal) << (dept ? QStringLiteral("null") : SQLTextOrNull(bk.Adj.AdjSupDept))
              << (dept ? SQLTextOrNull(bk.Adj.AdjSupDept) : QStringLiteral("null")) << QString::number(bk.OrigType)
              << SQLText(bk.OrigID) << SQLText(bk.OrigNo) << QString::number(bk.OrigEntry) << SQLText(bk.OrigItmID)
              << SQLText(bk.OrigCustID) << SQLText(bk.OrigCustPO) << SQLText(bk.OrigTag) << SQLText(bk.OrigSubTag)
              << QString::number(int(it.ItmGroupType)) << SQLText(it.ItmGroupNo) << SQLText(it.ItmID)
              << SQLText(it.ItmProps);
            for (const QString* prop : {&it.ItmProp1, &it.ItmProp2, &it.ItmProp3, &it.ItmProp4, &it.ItmProp5,
                                        &it.ItmProp6, &it.ItmProp7, &it.ItmProp8, &it.ItmProp9, &it.ItmProp10})
                v << SQLTextOrNull(*prop);
            v << QuoteSQL(DateText(needDay)) << QString::number(lead) << QString::number(head.DmdPriority)
              << QString::number(head.DmdIID) << SQLQty(adjQty) << SQLQty(supQty) << SQLQty(allot) << SQLQty(rest)
              << QStringLiteral("@bomlock") << QStringLiteral("@bomtype") << QStringLiteral("@bomid")
              << QuoteSQL(startText) << SQLText(hints) << SQLText(phints) << SQLText(served)
              << SQLText(head.DmdTrackKey) << SQLText(head.DmdNote);
            sql += v.join(QLatin1String(", ")) + QStringLiteral(")\r");
            // The adjustment record takes the new row's identity and stores the type, BOM and
            // quantity the supply was written with.
            if (bk.Adj.Adjust)
                sql += QStringLiteral("select @iid=@@identity\rinsert #QZ_MRP_SupAdjusts (AdjSupIID, AdjOldType, "
                                      "AdjOldBomID, AdjOldQty) values (@iid, %1, @bomid, %2)\r")
                           .arg(type)
                           .arg(SQLQty(supQty));
            batch.Add(sql);
        }

        // The same figures as written, kept for later use of this level's planned supplies;
        // SupDate is the due day and SupDrawDate the start day.
        TMRPPlannedSupply ps;
        ps.ItmIndex = itmIndex;
        ps.SupPeriod = firstPeriod;
        ps.SupBillType = type;
        ps.SupDept = bk.Adj.AdjSupDept;
        ps.HeadDmdIID = head.DmdIID;
        ps.SupDate = needDay;
        ps.SupDrawDate = startDay;
        ps.SupLeadDays = lead;
        ps.SupBillQty = bk.LotTotal;
        ps.SupAdjQty = adjQty;
        ps.SupQty = supQty;
        ps.SupAllotQty = allot;
        ps.SupRestQty = rest;
        ps.SupHints = hints;
        ps.SupPHints = phints;
        ps.SupPDmdIIDs = served;
        ps.SupTrackKey = head.DmdTrackKey;
        ps.SupOrigType = bk.OrigType;
        ps.SupOrigID = bk.OrigID;
        ps.SupOrigEntry = bk.OrigEntry;
        ps.SupOrigCustID = bk.OrigCustID;
        ps.SupOrigItmID = bk.OrigItmID;
        ps.SupOrigTag = bk.OrigTag;
        ps.Adjusted = bk.Adj.Adjust;
        PlannedSupplies.push_back(std::move(ps));
    }
}

// Appends a planned supply's row in bulk mode. Consecutive rows with the same adjusted flag share
// one statement; when the flag changes, the current statement's rows are forced out before a new
// statement starts, so rows reach the table in bucket order. Planned therefore holds at most one
// statement after each call.
void TMRPLevelPlanner::AddPlannedRow(bool adjusted, QList<QVariant> row)
{
    // the planned supplies keep their order (their identities follow it), so
    // the rows go in runs of one statement: plain inserts, or inserts that
    // also record the adjustment they were planned with
    if (FBulk->Planned.empty() || FBulk->Planned.back().ParamNames.contains(QStringLiteral("@adjusted")) != adjusted) {
        if (!FBulk->Planned.empty()) {
            // Forced even when short of BulkRowsPerCall, so no row of the old run is left behind.
            PassBulkRows(FBulk->Planned.back(), true);
            FBulk->Planned.clear();
        }
        TMRPBulkStatement st = BulkInsert(
            QStringLiteral("#QZ_MRP_Supplies"),
            {QStringLiteral("SupPeriod int"), QStringLiteral("SupBillType int"), QStringLiteral("SupBillNo nvarchar(max)"),
             QStringLiteral("SupBillEntry int"), QStringLiteral("SupBillDate datetime"),
             QStringLiteral("SupBillQty decimal(28,8)"), QStringLiteral("SupSuppID nvarchar(max)"),
             QStringLiteral("SupDeptID nvarchar(max)"), QStringLiteral("SupOrigType int"),
             QStringLiteral("SupOrigID nvarchar(max)"), QStringLiteral("SupOrigNo nvarchar(max)"),
             QStringLiteral("SupOrigEntry int"), QStringLiteral("SupOrigItmID nvarchar(max)"),
             QStringLiteral("SupOrigCustID nvarchar(max)"), QStringLiteral("SupOrigCustPO nvarchar(max)"),
             QStringLiteral("SupOrigTag nvarchar(max)"), QStringLiteral("SupOrigSubTag nvarchar(max)"),
             QStringLiteral("SupGroupType int"), QStringLiteral("SupGroupNo nvarchar(max)"),
             QStringLiteral("SupItmID nvarchar(max)"), QStringLiteral("SupItmProps nvarchar(max)"),
             QStringLiteral("SupItmProp1 nvarchar(max)"), QStringLiteral("SupItmProp2 nvarchar(max)"),
             QStringLiteral("SupItmProp3 nvarchar(max)"), QStringLiteral("SupItmProp4 nvarchar(max)"),
             QStringLiteral("SupItmProp5 nvarchar(max)"), QStringLiteral("SupItmProp6 nvarchar(max)"),
             QStringLiteral("SupItmProp7 nvarchar(max)"), QStringLiteral("SupItmProp8 nvarchar(max)"),
             QStringLiteral("SupItmProp9 nvarchar(max)"), QStringLiteral("SupItmProp10 nvarchar(max)"),
             QStringLiteral("SupDate datetime"), QStringLiteral("SupLeadDays int"), QStringLiteral("SupPriority int"),
             QStringLiteral("SupPDmdIID int"), QStringLiteral("SupAdjQty decimal(28,8)"),
             QStringLiteral("SupQty decimal(28,8)"), QStringLiteral("SupAllotQty decimal(28,8)"),
             QStringLiteral("SupRestQty decimal(28,8)"), QStringLiteral("SupBomLocked bit"),
             QStringLiteral("SupBomType tinyint"), QStringLiteral("SupBomID nvarchar(50)"),
             QStringLiteral("SupDrawDate datetime"), QStringLiteral("SupHints nvarchar(max)"),
             QStringLiteral("SupPHints nvarchar(max)"), QStringLiteral("SupPDmdIIDs nvarchar(max)"),
             QStringLiteral("SupTrackKey nvarchar(max)"), QStringLiteral("SupNote nvarchar(max)")});
        // The adjusted statement gets one more parameter, set to 1 for each of its rows, and a
        // second insert that reads the identity of the supply just inserted and the row's own
        // parameters.
        if (adjusted) {
            st.ParamNames << QStringLiteral("@adjusted");
            st.ParamTypes << QStringLiteral("int");
            st.Statement += QStringLiteral("\rinsert #QZ_MRP_SupAdjusts (AdjSupIID, AdjOldType, AdjOldBomID, AdjOldQty) "
                                           "values (@@identity, @SupBillType, @SupBomID, @SupQty)");
        }
        FBulk->Planned.push_back(std::move(st));
    }
    if (adjusted)
        row << IntValue(1);
    FBulk->Planned.back().Rows.append(std::move(row));
    // Sent as soon as the run reaches BulkRowsPerCall rows.
    PassBulkRows(FBulk->Planned.back());
}

// Sends a statement's rows to the bulk executor once they reach BulkRowsPerCall, or whenever
// forced, and does nothing with no rows. The rows are swapped out, so the statement is empty
// afterwards but keeps its text and parameters for further rows.
void TMRPLevelPlanner::PassBulkRows(TMRPBulkStatement& statement, bool force) const
{
    if (statement.Rows.isEmpty() || (!force && statement.Rows.size() < BulkRowsPerCall))
        return;
    // A call of one statement copied from this one, which the executor runs before this method
    // returns.
    std::vector<TMRPBulkStatement> call(1);
    call[0].ParamNames = statement.ParamNames;
    call[0].ParamTypes = statement.ParamTypes;
    call[0].Statement = statement.Statement;
    call[0].Rows.swap(statement.Rows);
    (*FBulkExecutor)(call);
}

// Runs the level's planning and writes every result through the bulk executor. FBulk and
// FBulkExecutor point at this call's locals only while the writers run and are reset on return and
// when a writer throws. After each writer, its remaining rows are forced out, so allotments reach
// the database before supply updates, planned supplies and demand rows.
void TMRPLevelPlanner::RunBulk(std::vector<TMRPLevelDemandRow> demands, std::vector<TMRPLevelSupplyRow> supplies,
                               const std::vector<TMRPLevelSubstituteRow>& substitutes,
                               const std::vector<TMRPLevelAdjustRow>& adjusts, const TMRPBulkExecutor& executor)
{
    if (OnCheckEscape)
        OnCheckEscape();
    if (OnLog)
        OnLog(untMRPDataTypes::SLoadingLevel(), 1);
    // The planning steps must run in this order: allotment works on the loaded details, and
    // CollectUncovered fills the UncoveredList that PlanSupplies walks.
    Load(std::move(demands), std::move(supplies), substitutes, adjusts);
    BuildDetails();
    AllotPasses();
    Rebalance();
    CollectUncovered();
    TBulkWrites writes;
    // The column order here is the value order WriteAllots builds for each row.
    writes.Allots = BulkInsert(QStringLiteral("#QZ_MRP_Allots"),
                               {QStringLiteral("AltPeriod int"), QStringLiteral("AltSupIID int"),
                                QStringLiteral("AltDmdIID int"), QStringLiteral("AltDate datetime"),
                                QStringLiteral("AltAdjDays int"), QStringLiteral("AltTrack int"),
                                QStringLiteral("AltQty decimal(28,8)"), QStringLiteral("AltIsGrpx int"),
                                QStringLiteral("AltIsRepl int"), QStringLiteral("AltReplQty decimal(28,8)")});
    // Parameter order matches the values WriteSupplies appends, with the key @SupIID last.
    writes.Supplies.ParamNames = QStringList{QStringLiteral("@SupQty"), QStringLiteral("@SupAllotQty"),
                                             QStringLiteral("@SupAReplQty"), QStringLiteral("@SupRestQty"),
                                             QStringLiteral("@SupHints"), QStringLiteral("@SupPHints"),
                                             QStringLiteral("@SupIID")};
    writes.Supplies.ParamTypes = QStringList{QStringLiteral("decimal(28,8)"), QStringLiteral("decimal(28,8)"),
                                             QStringLiteral("decimal(28,8)"), QStringLiteral("decimal(28,8)"),
                                             QStringLiteral("nvarchar(max)"), QStringLiteral("nvarchar(max)"),
                                             QStringLiteral("int")};
    writes.Supplies.Statement = QStringLiteral("update #QZ_MRP_Supplies set SupQty=@SupQty, SupAllotQty=@SupAllotQty, "
                                               "SupAReplQty=@SupAReplQty, SupRestQty=@SupRestQty, SupHints=@SupHints, "
                                               "SupPHints=@SupPHints where SupIID=@SupIID");
    // Names, types and statement all come from untMRPDemandPlan, matching the row WriteDemands
    // builds.
    writes.Demands.ParamNames = untMRPDemandPlan::ParamNames();
    writes.Demands.ParamTypes = untMRPDemandPlan::ParamTypes();
    writes.Demands.Statement = untMRPDemandPlan::InsertStatementSQL();
    FBulk = &writes;
    FBulkExecutor = &executor;
    try {
        // With FBulk set, no writer adds to this batch, so it stays empty.
        TMRPSQLBatch unused;
        WriteAllots(unused);
        PassBulkRows(writes.Allots, true);
        WriteSupplies(unused);
        PassBulkRows(writes.Supplies, true);
        PlanSupplies(unused);
        // Planned holds at most one statement here, the last run of AddPlannedRow.
        for (TMRPBulkStatement& st : writes.Planned)
            PassBulkRows(st, true);
        // After PlanSupplies, which changes the demand figures written here.
        WriteDemands(unused);
        PassBulkRows(writes.Demands, true);
    } catch (...) {
        FBulk = nullptr;
        FBulkExecutor = nullptr;
        throw;
    }
    FBulk = nullptr;
    FBulkExecutor = nullptr;
}

// The text form of RunBulk: the same planning steps, then the writers add SQL text to batches run
// by executor. Allotments and supply updates are flushed before the planned supplies go in, those
// run in their own batch under PlannedSupplyHeader's declarations, and demands are flushed last
// because PlanSupplies changes their figures.
void TMRPLevelPlanner::Run(std::vector<TMRPLevelDemandRow> demands, std::vector<TMRPLevelSupplyRow> supplies,
                           const std::vector<TMRPLevelSubstituteRow>& substitutes,
                           const std::vector<TMRPLevelAdjustRow>& adjusts, TMRPSQLBatch::TExecutor executor)
{
    if (OnCheckEscape)
        OnCheckEscape();
    if (OnLog)
        OnLog(untMRPDataTypes::SLoadingLevel(), 1);
    Load(std::move(demands), std::move(supplies), substitutes, adjusts);
    BuildDetails();
    AllotPasses();
    Rebalance();
    CollectUncovered();
    TMRPSQLBatch writes(executor);
    WriteAllots(writes);
    WriteSupplies(writes);
    writes.Flush();
    TMRPSQLBatch planned(executor, PlannedSupplyHeader());
    PlanSupplies(planned);
    planned.Flush();
    WriteDemands(writes);
    writes.Flush();
    // Keeps what the two batches report as executed, in WriteTexts and PlannedTexts.
    WriteTexts = writes.Executed();
    PlannedTexts = planned.Executed();
}
