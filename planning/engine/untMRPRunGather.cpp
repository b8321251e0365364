// What the MRP run gathers: the main demand (with its quantities refreshed),
// orders tied to it, free supplies of the run or of a level, open orders'
// component lines, scrap, stock and safety stock, and the orders of material
// demands that become supplies after the balance.
#include "untMRPRunStages.h"
#include "DayNumbers.h"
#include "untPermittedRows.h"

#include "untMRPOrderLines.h"

#include <QDate>
#include <QStringList>
#include <map>

using namespace untMRPUtils;
using namespace untMRPRunStages;

namespace {

// Column list for inserts into #QZ_MRP_Supplies, ending in a line break so a select can follow
// directly. Every select appended to it must yield its values in this order: period, bill fields,
// supplier, department, the origin and group values from kOrigMacros, date, priority, parent
// demand IID, item, the property values from kPropMacros, then quantities, BOM fields, hints and
// note.
const QString kSupplyInsert = QStringLiteral(
    "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupBillID, SupBillNo, SupBillEntry, SupBillDate, SupBillQty, "
    "SupSuppID, SupDeptID, SupOrigType, SupOrigID, SupOrigNo, SupOrigEntry, SupOrigItmID, SupOrigCustID, SupOrigCustPO, "
    "SupOrigTag, SupOrigSubTag, SupGroupType, SupGroupNo, SupDate, SupPriority, SupPDmdIID, SupItmID, SupItmProps, ") +
    PropList(QStringLiteral("SupItmProp")) +
    QStringLiteral(", SupQty, SupChkQty, SupRestQty, SupBomLocked, SupBomType, SupBomID, SupDrawDate, SupHints, SupNote)\r");

// Column list for inserts into #QZ_MRP_Demands, in the same pattern as kSupplyInsert. After the
// item properties it takes exactly five values: unit quantity, need quantity, quantity, BOM hook
// and note. The scrap, stock and component selects below each end with these five.
const QString kDemandInsert = QStringLiteral(
    "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdBillID, DmdBillNo, DmdBillEntry, DmdBillDate, DmdBillQty, "
    "DmdSuppID, DmdDeptID, DmdOrigType, DmdOrigID, DmdOrigNo, DmdOrigEntry, DmdOrigItmID, DmdOrigCustID, DmdOrigCustPO, "
    "DmdOrigTag, DmdOrigSubTag, DmdGroupType, DmdGroupNo, DmdDate, DmdPriority, DmdPSupIID, DmdItmID, DmdItmProps, ") +
    PropList(QStringLiteral("DmdItmProp")) +
    QStringLiteral(", DmdUnitQty, DmdNeedQty, DmdQty, DmdBomHook, DmdNote)\r");

// Eleven values, in the order of the Orig* and Group* columns of both insert lists. The $$...$$
// tokens are passed unchanged into the select text handed to Select or BuildInfoObjectSelectSQL. A
// null group type becomes 0 and a null group number becomes ''.
const QString kOrigMacros = QStringLiteral(
    "$$OrigType$$, $$OrigID$$, $$OrigNo$$, $$OrigEntry$$, $$OrigItmID$$, $$OrigCustID$$, $$OrigCustPO$$, $$OrigTag$$, "
    "$$OrigSubTag$$, isnull($$MRPGroupType$$, 0), isnull($$MRPGroupNo$$, '')");
// The item property set, with null turned into '', followed by ten single property values. These
// must line up with the ItmProps column plus the columns PropList names in the insert lists.
const QString kPropMacros = QStringLiteral(
    "isnull($$ItmProps$$, ''), $$ItmProp1$$, $$ItmProp2$$, $$ItmProp3$$, $$ItmProp4$$, $$ItmProp5$$, $$ItmProp6$$, "
    "$$ItmProp7$$, $$ItmProp8$$, $$ItmProp9$$, $$ItmProp10$$");

} // namespace

// Builds #QZ_MRP_MainX from the forecast, SO and SI source lines, keeping the old ManQty as
// OldQty. It re-merges hints only for rows whose quantity changed, then copies every refreshed
// field back onto this scheme's QZ_MRP_Main rows. Main rows whose source line no longer matches
// get no #QZ_MRP_MainX row, so the final inner-join update leaves them unchanged.
void TMRPRun::RefreshMainQuantities()
{
    // Dropping first lets the create succeed even when an earlier run left the table behind.
    // OldQty holds the main row's ManQty before the refresh, which is what the hint merge below
    // compares against.
    Exec(Q, DropIfExists(QStringLiteral("#QZ_MRP_MainX")) +
                QStringLiteral("create table #QZ_MRP_MainX (ManIID int not null primary key clustered, ManBillQty "
                               "decimal(28,8) null, ManExeQty decimal(28,8) null, ManDedQty decimal(28,8) null, ManNeedQty "
                               "decimal(28,8) null, ManAdjQty decimal(28,8) null, ManQty decimal(28,8), OldQty decimal(28,8), "
                               "ManHints varchar(max) null)"));
    // One entry per kind of source line: type is the ManBillType it matches, X is the column
    // prefix, table is the line table (its deductions live in table+"Ext"), and forecast decides
    // whether deductions reduce the need.
    struct TDoc {
        int type;
        const char* X;
        const char* table;
        bool forecast;
    } docs[] = {{8, "For", "QZ_MRP_Forcast", true}, {2, "SO", "QZ_MRP_SO", false}, {4, "SI", "QZ_MRP_SI", false}};
    QStringList parts;
    for (const TDoc& d : docs) {
        const QString X = QLatin1String(d.X);
        // The Ext row is reached by a left join and may be missing, so each deduction counts as 0
        // when null.
        const QString ded = QStringLiteral("isnull(x.%1DedAQty,0)+isnull(x.%1DedMQty,0)").arg(X);
        // Only forecasts subtract deductions. For example, forecast Qty 100 with DedAQty 20 and
        // DedMQty null gives need 80. An SO or SI line with Qty 100 keeps need 100.
        const QString need = d.forecast ? QStringLiteral("s.%1Qty-(%2)").arg(X, ded) : QStringLiteral("s.%1Qty").arg(X);
        // Columns in insert order: BillQty; OkQty as ExeQty; the deduction sum; need; the main
        // row's own ManAdjQty; new ManQty = need + adjustment (null adjustment as 0); the current
        // ManQty as OldQty; and ManHints. With need 80 and ManAdjQty 5, ManQty becomes 85. The
        // four-argument arg fills %1-%4 in one pass, then %5 gets the type and %6 the scheme.
        parts << QStringLiteral("select m.ManIID, s.%1BillQty, s.%1OkQty, %2, %3, m.ManAdjQty, %3+isnull(m.ManAdjQty,0), "
                                "m.ManQty, m.ManHints from QZ_MRP_Main as m join %4 as s with(nolock) on m.ManBillType=%5 and "
                                "m.ManBillID=s.%1ID and m.ManBillEntry=s.%1Entry left join %4Ext as x with(nolock) on "
                                "s.%1ID=x.%1ID and s.%1Entry=x.%1Entry where ManSchIID=%6")
                     .arg(X, ded, need, QLatin1String(d.table))
                     .arg(d.type)
                     .arg(S.SchemeIID);
    }
    Exec(Q, QStringLiteral("insert #QZ_MRP_MainX (ManIID, ManBillQty, ManExeQty, ManDedQty, ManNeedQty, ManAdjQty, ManQty, "
                           "OldQty, ManHints)\r") +
                parts.join(QStringLiteral("\runion\r")));
    // Only rows whose quantity changed and which carry hints are handed to MergeQtyHints. The
    // update text uses %s and %d, not %1 style, so it is not filled by QString::arg here. The
    // separate scheme query is used for reading, while Q runs the writes.
    std::unique_ptr<TADOQuery> read(S.NewSchemeQuery());
    MergeQtyHints(S, QStringLiteral("select IID=ManIID, QtySum=ManQty, QtyHints=ManHints from #QZ_MRP_MainX where "
                                    "ManQty<>OldQty and ManHints<>''"),
                  QStringLiteral("update #QZ_MRP_MainX set ManHints=%s where ManIID=%d"), Q, read.get(), S.MpsPeriods,
                  S.MpsPeriods);
    // Only this scheme's main rows are touched. The temporary table is dropped in the same batch
    // once it has been copied back.
    Exec(Q, QStringLiteral("update m set ManBillQty=s.ManBillQty, ManExeQty=s.ManExeQty, ManDedQty=s.ManDedQty, "
                           "ManNeedQty=s.ManNeedQty, ManAdjQty=s.ManAdjQty, ManQty=s.ManQty, ManHints=s.ManHints from "
                           "QZ_MRP_Main as m join #QZ_MRP_MainX as s on m.ManSchIID=%1 and m.ManIID=s.ManIID\r"
                           "drop table #QZ_MRP_MainX")
                .arg(S.SchemeIID));
}

// Rewrites the hints of tied order supplies (bill types 22, 24, 34, 36) into one total per plan
// period index. Hints come in two forms. A line with an empty key and a value starting with
// yyyymmdd puts the whole SupQty into the period holding that date. Every other line gives a
// period key and a quantity, and amounts that land in the same period are summed.
void TMRPRun::NormaliseTiedSupplyHints()
{
    RunSQL(SupQ.get(),
                QStringLiteral("select SupIID, SupQty, SupHints from #QZ_MRP_Supplies with(nolock) where SupBillType in (22, "
                               "24, 34, 36)"),
                true, true, false);
    // Updates are collected in the batch, and Flush after the loop sends whatever is still
    // pending.
    TMRPSQLBatch batch([this](const QString& text) { Exec(Q, text); });
    for (; !SupQ->Eof(); SupQ->Next()) {
        // A fresh map per supply. Because std::map keeps keys sorted, BuildHints receives the
        // periods in ascending order.
        std::map<int, double> byKey;
        ForEachHintLine(SupQ->FieldByName(QStringLiteral("SupHints"))->AsString(), [&](QStringView k, QStringView v) {
            if (k.isEmpty()) {
                // "=yyyymmdd": the period of that date.
                const QDate date = QDate::fromString(v.left(8).toString(), QStringLiteral("yyyyMMdd"));
                // Only a valid date is looked up. An invalid date, or a date that gives no period
                // index (below 0), drops the line.
                const int key = date.isValid()
                                    ? FindPlanPeriodIndex(S.MpsPeriods, double(kvos::DayNumberOf(date)))
                                    : -1;
                // The date-only line carries no amount of its own, so the supply's full SupQty is
                // added to that period.
                if (key >= 0)
                    byKey[key] += SupQ->FieldByName(QStringLiteral("SupQty"))->AsFloat();
                return;
            }
            // A key that maps below 0 or a value that does not parse as a number drops the line.
            // Two lines for the same period with 10 and 5 give one entry of 15.
            const int key = PeriodKeyToIndex(k);
            bool ok = false;
            const double qty = TextToFloat(v, &ok);
            if (key >= 0 && ok)
                byKey[key] += qty;
        });
        // Each supply read gets one update, built from whatever survived in the map.
        batch.Add(QStringLiteral("update #QZ_MRP_Supplies set SupHints=%1 where SupIID=%2\r")
                      .arg(QuoteSQL(BuildHints(byKey)), QString::number(SupQ->FieldByName(QStringLiteral("SupIID"))->AsInteger())));
    }
    SupQ->Close();
    batch.Flush();
}

// Gathers the run's starting rows in order. Plan types 0 and 1 copy main rows with bill type up to
// 12 as demands, and type 0 refreshes their quantities first. Orders tied to the main demand, or
// free ones, become supplies, and their hints are normalised. Type 0 also copies main rows with
// bill type 42 and up as supplies. Safety stock demands, the main item list and the snapshot of
// earlier supply adjustments follow.
void TMRPRun::GatherMainDemands()
{
    const int iid = S.SchemeIID;
    if (S.PlanType == 0 || S.PlanType == 1) {
        if (S.PlanType == 0)
            RefreshMainQuantities();
        // The enum name for value 12 replaces a blank ManBillNo. It is empty when there is no
        // InfoApplication.
        const QString freeName = InfoApplication ? InfoApplication->GetSystemEnumName(QStringLiteral("MrpBillType"), 12)
                                                 : QString();
        // Main rows with ManQty of zero or less are skipped. DmdPSupIID and DmdUnitQty are null,
        // ManQty fills both need and quantity, and ManHints fills both DmdHints and DmdPHints.
        // Rows go in ManIID order.
        Exec(Q, QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdBillID, DmdBillNo, DmdBillEntry, "
                               "DmdBillDate, DmdBillQty, DmdSuppID, DmdDeptID, DmdOrigType, DmdOrigID, DmdOrigNo, DmdOrigEntry, "
                               "DmdOrigItmID, DmdOrigCustID, DmdOrigCustPO, DmdOrigTag, DmdOrigSubTag, DmdGroupType, "
                               "DmdGroupNo, DmdItmID, DmdItmProps, ") +
                    PropList(QStringLiteral("DmdItmProp")) +
                    QStringLiteral(", DmdDate, DmdPriority, DmdPSupIID, DmdBomType, DmdBomID, DmdUnitQty, DmdNeedQty, DmdQty, "
                                   "DmdNote, DmdHints, DmdPHints)\rselect ManPeriod, ManBillType, ManBillID, (case when "
                                   "rtrim(isnull(ManBillNo,''))='' then %1 else ManBillNo end), ManBillEntry, ManBillDate, "
                                   "ManBillQty, ManSuppID, ManDeptID, ManOrigType, ManOrigID, ManOrigNo, ManOrigEntry, "
                                   "ManOrigItmID, ManOrigCustID, ManOrigCustPO, ManOrigTag, ManOrigSubTag, ManGroupType, "
                                   "ManGroupNo, ManItmID, ManItmProps, ")
                        .arg(QuoteSQL(freeName)) +
                    PropList(QStringLiteral("ManItmProp")) +
                    QStringLiteral(", ManDate, ManPriority, null, ManBomType, ManBomID, null, ManQty, ManQty, ManNote, "
                                   "ManHints, ManHints from QZ_MRP_Main with(nolock) where ManSchIID=%1 and ManBillType<=12 "
                                   "and ManQty>0 order by ManIID")
                        .arg(iid));
    }
    // GatherFreeSupplies reads this flag to skip order lines already inserted here, so no order
    // line is counted twice.
    TiedGathered = (S.PlanType == 0 && S.PlanSource == 3) || S.PlanType == 2;
    if (TiedGathered) {
        // order marks MO and OO. These always carry a checked quantity and are always BOM locked.
        // MR and OR are read only for plan type 0, and only when their bill type exists.
        struct TTied {
            const char* X;
            const char* objectID;
            int code;
            bool order;
        } tied[] = {{"MO", "QZ_MRP.MO", 22, true}, {"OO", "QZ_MRP.OO", 24, true}, {"MR", "QZ_MRP.MR", 34, false},
                    {"OR", "QZ_MRP.OR", 36, false}};
        for (const TTied& t : tied) {
            // With plan type 2, only MO and OO get past this check.
            if (!t.order && (S.PlanType != 0 || !BillTypeExists(t.code)))
                continue;
            const QString X = QLatin1String(t.X);
            // The analyses read orders tied to their main demand, free within
            // the horizon, or not at all, by their source choice.
            bool free = false;
            // For plan type 0, rows stay tied to main rows. Otherwise the source choice decides.
            // MO is skipped when the source is 5 or more. OO is skipped when the source is 3, 4 or
            // 7 and up. Source 0 ties the rows, and any other source reads them free. Example:
            // with source 5, MO is skipped and OO is read free.
            if (S.PlanType != 0) {
                const int src = S.PlanSource;
                const bool none = t.code == 22 ? src >= 5 : (src == 3 || src == 4 || src >= 7);
                if (none)
                    continue;
                free = src != 0;
            }
            // MO quantities below zero become 0. OO takes the larger of quantity and checked
            // quantity, so Qty 80 with ChkQty 100 gives 100. MR and OR use their quantity as it
            // stands.
            const QString qty = X == QLatin1String("MO") ? QStringLiteral("(case when s.MOQty>0 then s.MOQty else 0 end)")
                                : X == QLatin1String("OO")
                                    ? QStringLiteral("(case when s.OOQty>s.OOChkQty then s.OOQty else s.OOChkQty end)")
                                    : QStringLiteral("s.%1Qty").arg(X);
            const QString chk = t.order ? QStringLiteral("s.%1ChkQty").arg(X) : QStringLiteral("null");
            const QString supp = (X == QLatin1String("OO") || X == QLatin1String("OR")) ? QStringLiteral("s.%1SuppID").arg(X)
                                                                                        : QStringLiteral("null");
            // Orders are always BOM locked. Requests are locked only when they name a BOM.
            const QString locked = t.order ? QStringLiteral("1")
                                           : QStringLiteral("(case when s.%1BomID is null then 0 else 1 end)").arg(X);
            // Priority is 50 for free rows, and 50 plus the main row's priority (null as 0) for
            // tied rows. SupPDmdIID is -1. The quantity fills SupQty and SupRestQty, with the
            // checked quantity between them. Tied rows take the main row's hints, or when those
            // are empty, '=' plus the main date in style 112 (yyyymmdd), which
            // NormaliseTiedSupplyHints later maps to a period.
            const QString fields =
                BuildPeriodCaseSQL(S.MpsPeriods, QStringLiteral("s.%1DelivDate").arg(X)) +
                QStringLiteral(", %1, s.%2ID, s.%2No, s.%2Entry, s.%2Date, s.%2BillQty, %3, s.%2DeptID, ")
                    .arg(t.code)
                    .arg(X, supp) +
                kOrigMacros +
                (free ? QStringLiteral(", s.%1DelivDate, 50, -1, s.%1ItmID, ").arg(X)
                      : QStringLiteral(", s.%1DelivDate, 50+isnull(tmpm.ManPriority,0), -1, s.%1ItmID, ").arg(X)) +
                kPropMacros +
                QStringLiteral(", %1, %2, %1, %3, s.%4BomType, s.%4BomID, s.%4DrawDate, %5, left(isnull(s.%4Note,'')+'  "
                               "'+isnull(s.%4Remark,''), 500)")
                    .arg(qty, chk, locked, X,
                         free ? QStringLiteral("null")
                              : QStringLiteral("(case when tmpm.ManHints<>'' then tmpm.ManHints else "
                                               "'='+convert(char(8),tmpm.ManDate,112) end)"));
            // A tied row is kept only when a main row of this scheme has the same bill type, bill
            // ID and entry. Free rows get no join.
            const QString tail = free ? QString()
                                      : QStringLiteral(" join QZ_MRP_Main as tmpm with(nolock) on tmpm.ManSchIID=%1 and "
                                                       "tmpm.ManBillType=%2 and s.%3ID=tmpm.ManBillID and "
                                                       "s.%3Entry=tmpm.ManBillEntry")
                                            .arg(iid)
                                            .arg(t.code)
                                            .arg(X);
            QString filter = QStringLiteral("s.CanMRP<>0 and (mt.ItmMrpSkip=0 or mt.ItmMrpSkip is null)");
            if (free) {
                // Day numbers are compared against the day after the plan end, so lines delivered
                // on the end date itself are still included.
                filter += QStringLiteral(" and s.%1DelivDate<'%2'")
                              .arg(X, DayToDateStr(DateToDay(GetPlanEndDate(S.MpsPeriods)) + 1));
                // "All orders" analyses the orders the user's own pick list of
                // them offers; the others are still netted as free supplies.
                if (InfoApplication)
                    filter = RestrictToPermittedRows(InfoApplication->GetInfoObjectDef(QLatin1String(t.objectID)), filter,
                                                     GlobalADOQuery);
            }
            Exec(Q, kSupplyInsert + Select(QLatin1String(t.objectID), fields, filter, tail));
        }
    }
    // Hints are rewritten only where rows are tied. With plan type 2 and a nonzero source, rows
    // are free and their hints are null.
    if (S.PlanType == 0 || S.PlanSource == 0)
        NormaliseTiedSupplyHints();
    // Main rows with bill type 42 and up and a positive quantity become supplies. SupPDmdIID is
    // -1, the checked quantity is null, BOM lock is 1, and the bill date serves as the draw date.
    if (S.PlanType == 0)
        Exec(Q, kSupplyInsert +
                    QStringLiteral("select ManPeriod, ManBillType, ManBillID, ManBillNo, ManBillEntry, ManBillDate, ManBillQty, "
                                   "ManSuppID, ManDeptID, ManOrigType, ManOrigID, ManOrigNo, ManOrigEntry, ManOrigItmID, "
                                   "ManOrigCustID, ManOrigCustPO, ManOrigTag, ManOrigSubTag, ManGroupType, ManGroupNo, ManDate, "
                                   "ManPriority, -1, ManItmID, ManItmProps, ") +
                    PropList(QStringLiteral("ManItmProp")) +
                    QStringLiteral(", ManQty, null, ManQty, 1, ManBomType, ManBomID, ManBillDate, ManHints, ManNote from "
                                   "QZ_MRP_Main with(nolock) where ManSchIID=%1 and ManBillType>=42 and ManQty>0")
                        .arg(iid));
    // Each enabled, non-skipped item with a positive ItmSafeQty gets one demand of bill type 74 in
    // period 0. It is dated at FirstPlanDayBefore with priority 98, and the safe quantity is both
    // need and quantity.
    if (S.PlanNeedScope == 0 && S.CareItemSafety == 2)
        Exec(Q, QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdOrigType, DmdOrigItmID, DmdPriority, "
                               "DmdItmID, DmdDate, DmdNeedQty, DmdQty)\rselect 0, 74, 74, t.ItmID, 98, t.ItmID, '%1', "
                               "ItmSafeQty, ItmSafeQty from QZ_MRP_ItemSetting as t with(nolock) join QZ_Base_ItemMaster as i "
                               "with(nolock) on t.ItmID=i.ItmID where (ItmDisabled=0 or ItmDisabled is null) and (ItmMrpSkip=0 "
                               "or ItmMrpSkip is null) and ItmSafeQty>0")
                        .arg(FirstPlanDayBefore()));
    // Union removes duplicates, so each combination of item, property set and group appears once,
    // whether it came from demands or supplies.
    if (GathersItemsBeyondDemands(S.PlanNeedScope, S.CareItemReplace))
        Exec(Q, QStringLiteral("insert #QZ_MRP_MainItems (ManItmID, ManItmProps, ManGroupType, ManGroupNo)\rselect DmdItmID, "
                               "DmdItmProps, DmdGroupType, DmdGroupNo from #QZ_MRP_Demands with(nolock)\runion\rselect "
                               "SupItmID, SupItmProps, SupGroupType, SupGroupNo from #QZ_MRP_Supplies with(nolock)"));
    // When KeepAny is set, this copies the scheme's stored supply adjustments together with their
    // supplies' keys. Otherwise the 1=0 select creates the same table with no rows, so the table
    // exists either way. The index on item and property set is created in the same batch.
    Exec(Q, DropIfExists(QStringLiteral("#QZ_MRP_LastSupAdjusts")) +
                QStringLiteral("select SupItmID, SupItmProps, SupGroupType, SupGroupNo, SupTrackKey, SupBillType, SupBomType, "
                               "SupBomID, SupAdjQty into #QZ_MRP_LastSupAdjusts from ") +
                (KeepAny ? QStringLiteral("QZ_MRP_SupAdjusts with(nolock) join QZ_MRP_Supplies with(nolock) on "
                                          "AdjSchIID=SupSchIID and AdjSupIID=SupIID where AdjSchIID=%1")
                               .arg(iid)
                         : QStringLiteral("QZ_MRP_Supplies with(nolock) where 1=0")) +
                QStringLiteral("\rcreate index #QZ_MRP_AdjItmID on #QZ_MRP_LastSupAdjusts (SupItmID, SupItmProps)"));
}

// join and where are passed in and out. BuildLevelGatherJoin uses the scheme's need scope and
// replacement setting to add to them for the given level.
void TMRPRun::LevelItemScope(int level, const QString& itemExpr, QString& join, QString& where) const
{
    BuildLevelGatherJoin(S.PlanNeedScope, S.CareItemReplace, level, itemExpr, join, where);
}

void TMRPRun::GatherFreeSupplies(int level)
{
    const QString excludes = ReadSchemeFilter(S.DataFilters, QStringLiteral("[Excludes]"));
    auto excluded = [&](const QString& id) { return IsObjectExcluded(S.DataFilters, id); };
    Q_UNUSED(excludes);
    // One entry per kind of open document. hasChk makes the quantity the larger of quantity and
    // $$XChkQty$$. hasSupp reads a supplier column. hasBom reads the BOM fields, which are locked
    // always for orders and otherwise only when a BOM ID is set.
    struct TFree {
        const char* X;
        const char* objectID;
        int code;
        bool order;   // production or outsourcing order: checked quantity and bill
        bool hasChk;
        bool hasSupp;
        bool hasBom;
    } sources[] = {
        {"MO", "QZ_MRP.MO", 22, true, true, false, true},   {"OO", "QZ_MRP.OO", 24, true, true, true, true},
        {"PO", "QZ_MRP.PO", 26, false, true, true, false},  {"PI", "QZ_MRP.PI", 28, false, true, true, false},
        {"MR", "QZ_MRP.MR", 34, false, false, false, true}, {"OR", "QZ_MRP.OR", 36, false, false, true, true},
        {"PR", "QZ_MRP.PR", 38, false, false, true, false}};
    for (const TFree& f : sources) {
        const QString objectID = QLatin1String(f.objectID);
        if (excluded(objectID))
            continue;
        // Bill types 28, 34 and 36 are read only where that bill type exists. The others are
        // always read unless excluded.
        if ((f.code == 28 || f.code == 34 || f.code == 36) && !BillTypeExists(f.code))
            continue;
        const QString X = QLatin1String(f.X);
        // Example: Qty 100 and checked 120 give 120, while Qty 100 and checked 60 give 100.
        const QString qty = f.hasChk ? QStringLiteral("(case when s.%1Qty>($$%1ChkQty$$) then s.%1Qty else ($$%1ChkQty$$) "
                                                      "end)")
                                           .arg(X)
                                     : QStringLiteral("s.%1Qty").arg(X);
        const QString chk = f.hasChk ? QStringLiteral("$$%1ChkQty$$").arg(X) : QStringLiteral("null");
        const QString supp = f.hasSupp ? QStringLiteral("s.%1SuppID").arg(X) : QStringLiteral("null");
        const QString bom = f.hasBom ? QStringLiteral("%1, s.%2BomType, s.%2BomID, s.%2DrawDate")
                                           .arg(f.order ? QStringLiteral("1")
                                                        : QStringLiteral("(case when s.%1BomID is null then 0 else 1 end)")
                                                              .arg(X))
                                           .arg(X)
                                     : QStringLiteral("0, 0, null, null");
        // Free supplies carry priority 50, a null parent demand and null hints, so their period
        // comes only from the case on delivery date.
        const QString fields = BuildPeriodCaseSQL(S.MpsPeriods, QStringLiteral("s.%1DelivDate").arg(X)) +
                               QStringLiteral(", %1, s.%2ID, s.%2No, s.%2Entry, s.%2Date, s.%2BillQty, %3, s.%2DeptID, ")
                                   .arg(f.code)
                                   .arg(X, supp) +
                               kOrigMacros + QStringLiteral(", s.%1DelivDate, 50, null, s.%1ItmID, ").arg(X) + kPropMacros +
                               QStringLiteral(", %1, %2, %1, %3, null, left(isnull(s.%4Note,'')+'  '+isnull(s.%4Remark,''), "
                                              "500)")
                                   .arg(qty, chk, bom, X);
        // The > 0 test uses the same expression as the quantity, so a line counts only if its
        // larger of quantity and checked quantity is positive.
        QString where = QStringLiteral("s.CanMRP<>0 and (mt.ItmMrpSkip=0 or mt.ItmMrpSkip is null) and %1>0").arg(qty);
        QString join;
        LevelItemScope(level, QStringLiteral("s.%1ItmID").arg(X), join, where);
        QString tail = join;
        // The left join with the null test drops MO, OO, MR and OR lines that GatherMainDemands
        // already inserted as tied supplies.
        if (TiedGathered && (f.code == 22 || f.code == 24 || f.code == 34 || f.code == 36)) {
            tail += QStringLiteral(" left join #QZ_MRP_Supplies as tmpsup with(nolock) on tmpsup.SupBillType=%1 and "
                                   "s.%2ID=tmpsup.SupBillID and s.%2Entry=tmpsup.SupBillEntry")
                        .arg(f.code)
                        .arg(X);
            where += QStringLiteral(" and tmpsup.SupBillID is null");
        }
        // Item by item, as the open orders' lines below.
        Exec(Q, kSupplyInsert + Select(objectID, fields, where, tail, QStringLiteral("s.%1ItmID, s.%1ID, s.%1Entry").arg(X)));
    }
    // This runs once every kind of free supply has been inserted.
    Exec(Q, QStringLiteral("exec QZ_MRP_SetBOMForSupply"));

    // Component lines of open orders are read here, after the supplies of this level and before
    // scrap and stock.
    GatherOrderComponents(level);
    // Production scrap to be replaced within the horizon.
    if (BillTypeExists(80) && !excluded(QStringLiteral("QZ_MRP.MOScrap"))) {
        // Scrap becomes a demand of bill type 80 at its draw date. Unit quantity and BOM hook are
        // null. The note joins MO number, MO entry and BOM entry with '/', then the scrap, BOM and
        // MO notes, cut to 500 characters.
        const QString fields = BuildPeriodCaseSQL(S.MpsPeriods, QStringLiteral("s.MspDrawDate")) +
                               QStringLiteral(", 80, s.MspID, s.MspNo, s.MspEntry, s.MspDate, s.MspBillQty, null, s.MspDeptID, ") +
                               kOrigMacros + QStringLiteral(", s.MspDrawDate, 50, null, s.MspItmID, ") + kPropMacros +
                               QStringLiteral(", null, s.MspQty, s.MspQty, null, left(isnull(s.MONo,'')+'/'+cast(s.MOEntry as "
                                              "varchar(10))+'/'+cast(s.BomEntry as varchar(10))+'  '+isnull(s.MspNote,'')+'  '+"
                                              "isnull(s.BomNote,'')+'  '+isnull(s.MONote,''), 500)");
        // Only scrap with a positive quantity, drawn no later than the plan end date, is read.
        QString where = QStringLiteral("s.CanMRP<>0 and s.MspDrawDate<'%1' and s.MspQty>0 and (mt.ItmMrpSkip=0 or "
                                       "mt.ItmMrpSkip is null)")
                            .arg(DayToDateStr(DateToDay(GetPlanEndDate(S.MpsPeriods)) + 1));
        QString join;
        LevelItemScope(level, QStringLiteral("s.MspItmID"), join, where);
        Exec(Q, kDemandInsert + Select(QStringLiteral("QZ_MRP.MOScrap"), fields, where, join));
    }
    // Inventory of the scheme's stocks: negative stock is a demand, the rest
    // goes through the inventory procedures.
    if (!excluded(QStringLiteral("QZ_MRP.Inventory"))) {
        QStringList stocks;
        // The stock filter is a '|' separated list. Blank entries are dropped and the rest are
        // trimmed and quoted.
        for (const QString& id : ReadSchemeFilter(S.DataFilters, QStringLiteral("[QZ_MRP.Stocks]")).split(u'|', Qt::SkipEmptyParts))
            if (!id.trimmed().isEmpty())
                stocks << QuoteSQL(id.trimmed());
        // An empty list restricts nothing.
        const QString stockCond = stocks.isEmpty() ? QString()
                                                   : QStringLiteral("s.InvStkID in (") + stocks.join(QStringLiteral(", ")) +
                                                         QStringLiteral(") and ");
        // Negative stock becomes a demand of bill type 72 in period 0, dated at
        // FirstPlanDayBefore, for the missing amount. InvQty -7 gives need and quantity 7. The
        // batch goes into the note column.
        QString whereNeg = stockCond + QStringLiteral("s.InvQty<0 and (mt.ItmMrpSkip=0 or mt.ItmMrpSkip is null)");
        QString join;
        LevelItemScope(level, QStringLiteral("s.InvItmID"), join, whereNeg);
        const QString negFields = QStringLiteral("0, 72, null, null, null, null, null, null, null, ") + kOrigMacros +
                                  QStringLiteral(", '%1', 50, null, s.InvItmID, ").arg(FirstPlanDayBefore()) + kPropMacros +
                                  QStringLiteral(", null, -s.InvQty, -s.InvQty, null, s.InvBatch");
        Exec(Q, kDemandInsert + Select(QStringLiteral("QZ_MRP.Inventory"), negFields, whereNeg, join));
        QString wherePos = stockCond + QStringLiteral("s.InvQty>0 and (mt.ItmMrpSkip=0 or mt.ItmMrpSkip is null)");
        LevelItemScope(level, QStringLiteral("s.InvItmID"), join, wherePos);
        const QString posFields = QStringLiteral("s.InvItmID, ") + kPropMacros +
                                  QStringLiteral(", s.InvBatch, $$OrigType$$, $$OrigID$$, $$OrigNo$$, $$OrigEntry$$, "
                                                 "$$OrigItmID$$, $$OrigCustID$$, $$OrigCustPO$$, $$OrigTag$$, "
                                                 "isnull($$MRPGroupType$$, 0), isnull($$MRPGroupNo$$, ''), s.InvQty");
        // The table is emptied first, so each call holds only the current positive stock. The two
        // inventory procedures run in the same batch, right after the insert.
        Exec(Q, QStringLiteral("truncate table #QZ_MRP_ItemInventory\rinsert #QZ_MRP_ItemInventory (InvItmID, InvItmProps, ") +
                    PropList(QStringLiteral("InvItmProp")) +
                    QStringLiteral(", InvBatch, InvOrigType, InvOrigID, InvOrigNo, InvOrigEntry, InvOrigItmID, InvOrigCustID, "
                                   "InvOrigCustPO, InvOrigTag, InvGroupType, InvGroupNo, InvQty)\r") +
                    Select(QStringLiteral("QZ_MRP.Inventory"), posFields, wherePos, join) +
                    QStringLiteral("\rexec QZ_MRP_GetInventoryForDemand '%1'\rexec QZ_MRP_GetInventoryForSupply")
                        .arg(FirstPlanDayBefore()));
    }
    // For each origin of the gathered demands, this stores the earliest head date. Origin type 2
    // reads SO heads, 4 reads SI heads and 8 reads forecast heads. Other origin types get no row.
    if (S.DemandByOrigDate) {
        Exec(Q, QStringLiteral("truncate table #QZ_MRP_MainOrigDates\rinsert #QZ_MRP_MainOrigDates (ManBillType, ManBillID, "
                               "ManBillDate)\rselect DmdOrigType, DmdOrigID, min(SODate) from #QZ_MRP_Demands as d "
                               "with(nolock) join QZ_MRP_SOHead with(nolock) on DmdOrigType=2 and DmdOrigID=SOID group by "
                               "DmdOrigType, DmdOrigID\runion\rselect DmdOrigType, DmdOrigID, min(SIDate) from "
                               "#QZ_MRP_Demands as d with(nolock) join QZ_MRP_SIHead with(nolock) on DmdOrigType=4 and "
                               "DmdOrigID=SIID group by DmdOrigType, DmdOrigID\runion\rselect DmdOrigType, DmdOrigID, "
                               "min(ForDate) from #QZ_MRP_Demands as d with(nolock) join QZ_MRP_ForcastHead with(nolock) on "
                               "DmdOrigType=8 and DmdOrigID=ForID group by DmdOrigType, DmdOrigID"));
    }
}

// Reads the component lines of open MO and OO orders as demands, using the select set
// OrderLineSelects gives for these flags. Each line's priority comes from tmpsup.SupPriority, or
// 50 when there is none, and tmpsup.SupIID becomes its parent supply.
void TMRPRun::GatherOrderComponents(int level, bool ordersOfLevel)
{
    // mainItems needs both ordersOfLevel and a need scope of 5 or more.
    const bool mainItems = ordersOfLevel && S.PlanNeedScope >= 5;
    // Pending issues are gathered level by level, for the level's items.
    const bool pendingIssues = level >= 0 && S.PlanNeedScope != 0 && S.PlanNeedScope % 2 == 0;
    for (const untMRPOrderLines::TOrderLineSelect& c :
         untMRPOrderLines::OrderLineSelects(ordersOfLevel, level, mainItems, pendingIssues)) {
        if (IsObjectExcluded(S.DataFilters, c.ObjectID))
            continue;
        // Outsourced lines carry a supplier and no department. The other lines carry a department
        // and no supplier.
        const bool outsourced = c.OrderCode == 24;
        const QString fields = BuildPeriodCaseSQL(S.MpsPeriods, QStringLiteral("s.BomDrawDate")) +
                               QStringLiteral(", %1, s.BomID, s.BomNo, s.BomEntry, s.BomDate, s.BomBillQty, %2, ")
                                   .arg(c.DemandCode)
                                   .arg(outsourced ? QStringLiteral("s.BomSuppID, null") : QStringLiteral("null, s.BomDeptID")) +
                               kOrigMacros +
                               QStringLiteral(", s.BomDrawDate, isnull(tmpsup.SupPriority, 50), tmpsup.SupIID, s.BomItmID, ") +
                               kPropMacros +
                               QStringLiteral(", s.BomUnitQty, s.BomQty, s.BomQty, s.BomRowHook, ") +
                               // Lines brought in level by level also carry their order's note.
                               (ordersOfLevel ? QStringLiteral("left(isnull(s.BomNote,'')+'  '+isnull(s.%1Note,''), 500)")
                                                    .arg(outsourced ? QStringLiteral("OO") : QStringLiteral("MO"))
                                              : QStringLiteral("left(s.BomNote, 500)"));
        // When lines are read by order (ordersOfLevel), the level item scope is not applied.
        QString where = c.Where;
        QString join;
        if (!ordersOfLevel)
            LevelItemScope(level, QStringLiteral("s.BomItmID"), join, where);
        // Each item's lines go in together, so that a level (and each part of
        // it) plans and rewrites rows on few pages of the work table.
        const QString sql = BuildInfoObjectSelectSQL(S, Cache, c.ObjectID, fields, where, QString(),
                                                     QStringLiteral("s.BomItmID, s.BomID, s.BomEntry"), QString(),
                                                     join + c.Tail);
        // An empty select means the object could not be read, and the run stops with the access
        // error.
        if (sql.isEmpty()) {
            // Named as the planner knows the lines: by their bill type.
            const QString name = ordersOfLevel && InfoApplication
                                     ? InfoApplication->GetSystemEnumName(QStringLiteral("MrpBillType"), c.DemandCode)
                                     : c.ObjectID;
            throw Exception(untMRPUtils::FormatMessage(untMRPDataTypes::SObjectAccessRestricted(), {name}));
        }
        Exec(Q, kDemandInsert + sql);
    }
}

// Open production and outsourcing orders that own material demands of the
// run but are no supplies of it: they become supplies (after the balance) so
// that those demands have a parent for the kit quantities.
void TMRPRun::AddOrdersOfMaterialDemands()
{
    // code is the supply bill type of the order. demandCode is the bill type of the component
    // demands whose BomID and BomEntry lead through bomTable to that order.
    struct TOrder {
        const char* X;
        const char* objectID;
        int code;
        int demandCode;
        const char* bomTable;
    } orders[] = {{"MO", "QZ_MRP.MO", 22, 84, "QZ_MRP_MOBOM"}, {"OO", "QZ_MRP.OO", 24, 82, "QZ_MRP_OOBOM"}};
    for (const TOrder& o : orders) {
        const QString X = QLatin1String(o.X);
        const bool outsourced = o.code == 24;
        // These supplies get priority 0, SupPDmdIID -2, BOM lock 1 and null hints. OO takes the
        // larger of quantity and checked quantity, and MO quantities below zero become 0.
        const QString fields =
            BuildPeriodCaseSQL(S.MpsPeriods, QStringLiteral("s.%1DelivDate").arg(X)) +
            QStringLiteral(", %1, s.%2ID, s.%2No, s.%2Entry, s.%2Date, s.%2BillQty, %3, s.%2DeptID, ")
                .arg(o.code)
                .arg(X, outsourced ? QStringLiteral("s.OOSuppID") : QStringLiteral("null")) +
            kOrigMacros + QStringLiteral(", s.%1DelivDate, 0, -2, s.%1ItmID, ").arg(X) + kPropMacros +
            (outsourced ? QStringLiteral(", (case when s.OOQty>s.OOChkQty then s.OOQty else s.OOChkQty end), s.OOChkQty, "
                                         "(case when s.OOQty>s.OOChkQty then s.OOQty else s.OOChkQty end)")
                        : QStringLiteral(", (case when s.MOQty>0 then s.MOQty else 0 end), null, (case when s.MOQty>0 then "
                                         "s.MOQty else 0 end)")) +
            QStringLiteral(", 1, s.%1BomType, s.%1BomID, s.%1DrawDate, null, left(isnull(s.%1Note,'')+'  '+"
                           "isnull(s.%1Remark,''), 500)")
                .arg(X);
        // The text is written with MO names, and after the args are filled every MOID and MOEntry
        // is renamed to the order's prefix. For MO nothing changes, and for OO it becomes OOID and
        // OOEntry. The subquery lists each order that owns a component demand without a parent
        // once.
        const QString tail =
            QStringLiteral(" join (select distinct MOID, MOEntry from #QZ_MRP_Demands with(nolock) join %1 with(nolock) on "
                           "DmdBillType=%2 and DmdBillID=BomID and DmdBillEntry=BomEntry where DmdPSupIID is null) as tmpmo on "
                           "s.MOID=tmpmo.MOID and s.MOEntry=tmpmo.MOEntry left join #QZ_MRP_Supplies as tmpsup with(nolock) "
                           "on tmpsup.SupBillType=%3 and s.MOID=tmpsup.SupBillID and s.MOEntry=tmpsup.SupBillEntry")
                .arg(QLatin1String(o.bomTable))
                .arg(o.demandCode)
                .arg(o.code)
                .replace(QStringLiteral("MOID"), X + QStringLiteral("ID"))
                .replace(QStringLiteral("MOEntry"), X + QStringLiteral("Entry"));
        // The null test on tmpsup stops an order that is already a supply from being inserted
        // again.
        const QString sql = BuildInfoObjectSelectSQL(S, Cache, QLatin1String(o.objectID), fields,
                                                     QStringLiteral("tmpsup.SupBillID is null"), QString(), QString(),
                                                     QString(), tail);
        // If the order object cannot be read, the run stops with the access error, naming the
        // order's bill type.
        if (sql.isEmpty()) {
            const QString name = InfoApplication ? InfoApplication->GetSystemEnumName(QStringLiteral("MrpBillType"), o.code)
                                                 : QString::number(o.code);
            throw Exception(untMRPUtils::FormatMessage(untMRPDataTypes::SObjectAccessRestricted(), {name}));
        }
        Exec(Q, kSupplyInsert + sql);
        // This runs after the insert. Parentless component demands get linked to their order's
        // supply, whether that supply was just added or already existed.
        Exec(Q, QStringLiteral("update t set DmdPSupIID=SupIID from #QZ_MRP_Demands as t join %1 with(nolock) on "
                               "DmdBillType=%2 and DmdBillID=BomID and DmdBillEntry=BomEntry join #QZ_MRP_Supplies with(nolock) "
                               "on SupBillType=%3 and %4ID=SupBillID and %4Entry=SupBillEntry where DmdPSupIID is null")
                    .arg(QLatin1String(o.bomTable))
                    .arg(o.demandCode)
                    .arg(o.code)
                    .arg(X));
    }
}
