// The end of an MRP run: the warnings of planned supplies without a bill of
// materials, and the save (old result out, new result in, state and run log in
// one transaction, only while the scheme is as the run found it).
#include "untMRPRunStages.h"

#include "untMRPDemandPlan.h"
#include "untMRPKit.h"
#include "untMRPLevelSelects.h"

#include <QStringList>

using namespace untMRPUtils;
using namespace untMRPRunStages;
using untMRPLevelSelects::VariantToDateTime;

namespace {

// Columns of the stored results, in the order of the result tables.
const QString kDemandColumns = QStringLiteral(
    "DmdIID, DmdPeriod, DmdBillType, DmdBillID, DmdBillNo, DmdBillEntry, DmdBillDate, DmdBillQty, DmdSuppID, DmdDeptID, "
    "DmdOrigType, DmdOrigID, DmdOrigNo, DmdOrigEntry, DmdOrigItmID, DmdOrigCustID, DmdOrigCustPO, DmdOrigTag, "
    "DmdOrigSubTag, DmdGroupType, DmdGroupNo, DmdItmID, DmdItmProps, ") + PropList(QStringLiteral("DmdItmProp")) +
    QStringLiteral(", DmdDate, DmdDayOffset, DmdPriority, DmdPSupIID, DmdUnitQty, DmdNeedQty, DmdInvQty, DmdMOQty, "
                   "DmdOOQty, DmdPOQty, DmdMRQty, DmdORQty, DmdPRQty, DmdGrpxQty, DmdReplQty, DmdChkQty, DmdASetQty, "
                   "DmdASetRate, DmdPPPQty1, DmdPPPQty2, DmdPDmdIID1, DmdPDmdIID2, DmdQty, DmdBomHook, DmdBomType, "
                   "DmdBomID, DmdNote, DmdHints, DmdPHints");
const QString kSupplyColumns = QStringLiteral(
    "SupIID, SupPeriod, SupBillType, SupBillID, SupBillNo, SupBillEntry, SupBillDate, SupBillQty, SupSuppID, SupDeptID, "
    "SupOrigType, SupOrigID, SupOrigNo, SupOrigEntry, SupOrigItmID, SupOrigCustID, SupOrigCustPO, SupOrigTag, "
    "SupOrigSubTag, SupGroupType, SupGroupNo, SupItmID, SupItmProps, ") + PropList(QStringLiteral("SupItmProp")) +
    QStringLiteral(", SupDate, SupLeadDays, SupPriority, SupPDmdIID, SupAdjQty, SupQty, SupChkQty, SupAllotQty, "
                   "SupAGrpxQty, SupAReplQty, SupHasAdjDays, SupRestQty, SupBomLocked, SupBomType, SupBomID, SupDrawDate, "
                   "SupDSetQty, SupDSetRate, SupDestQty, SupDester, SupDestTime, SupNote, SupHints, SupPHints, "
                   "SupPDmdIIDs, SupTrackKey");

// The select of the result's columns from a wide work table over its narrow
// tables (untMRPNarrowTables): each column the narrow tables' figure where they
// hold the row, a bill number made for a row without one ("D-" or "S-" and the
// row's ID).
QString SelectOverNarrowTables(const QString& columns, const QString& table, const QString& prefix,
                               untMRPNarrowTables::TNarrowTables narrow)
{
    QStringList select = columns.split(QStringLiteral(", "));
    for (QString& c : select)
        c = c == prefix + QStringLiteral("BillNo")
                ? QStringLiteral("(case when %1BillNo<>'' then %1BillNo else '%2-'+cast(%1IID as nvarchar(11)) end)")
                      .arg(prefix, prefix.left(1))
                : untMRPNarrowTables::ColumnSQL(narrow, c);
    return select.join(QStringLiteral(", ")) + QStringLiteral(" from ") + table + untMRPNarrowTables::JoinsSQL(narrow);
}

} // namespace

void TMRPRun::WarnMissingBoms()
{
    using namespace untMRPDataTypes;
    QString props;
    for (int i = 1; i <= 10; ++i)
        props += QStringLiteral("+(case when i.ItmHasProp%1=1 then ' / '+isnull(s.SupItmProp%1,'') else '' end)").arg(i);
    RunSQL(SupQ.get(),
                QStringLiteral("select distinct i.ItmNo, i.ItmName, ItmSpec=(case when i.ItmSpec<>'' then ' / '+i.ItmSpec "
                               "else '' end), ItmProps=''") +
                    props +
                    QStringLiteral(" from #QZ_MRP_Supplies as s with(nolock) join QZ_Base_ItemMaster as i with(nolock) on "
                                   "s.SupItmID=i.ItmID where SupBillType in (34, 42, 44, 36, 52, 54, 62, 64, 66) and "
                                   "(SupBomID is null or SupBomID='')"),
                true, true, false);
    QStringList warnings;
    for (; !SupQ->Eof(); SupQ->Next())
        warnings << untMRPUtils::FormatMessage(SMissingBOM(), {SupQ->FieldByName(QStringLiteral("ItmNo"))->AsString(),
                                                               SupQ->FieldByName(QStringLiteral("ItmName"))->AsString(),
                                                               SupQ->FieldByName(QStringLiteral("ItmSpec"))->AsString(),
                                                               SupQ->FieldByName(QStringLiteral("ItmProps"))->AsString()});
    SupQ->Close();
    for (const QString& w : warnings)
        AddRunLog(Log, mkWarning, w, true);
}

bool TMRPRun::SaveResult(TDateTime runTime, const QString& startMpsRunTime, int startState)
{
    using namespace untMRPDataTypes;
    // The save: the old result out, the new one in and the new state, all or
    // nothing, and only while nobody rebuilt the main demand meanwhile.
    const int iid = S.SchemeIID;
    // Any failing statement of the save rolls all of it back (the previous result
    // kept), so no insert needs a way to undo itself alone: SQLite then keeps no copy
    // of the pages the new rows take over from the old result. The setting is the
    // connection's and goes back off however the save ends, as does the page cache
    // the save's writes to the set have meanwhile.
    TADOConnection* connection = S.Connection();
    Exec(Q, QStringLiteral("set xact_abort on"));
    connection->SetLongRunSaving(true);
    struct SaveSettingsOff {
        TADOQuery* q;
        TADOConnection* connection;
        ~SaveSettingsOff()
        {
            connection->SetLongRunSaving(false);
            try {
                Exec(q, QStringLiteral("set xact_abort off"));
            } catch (...) {
                // the connection is gone: so is its setting
            }
        }
    } settingsOff{Q, connection};
    kvado::ScopedTransaction tran(connection);
    RunSQL(Q,
                QStringLiteral("select SchState, SchMpsRunTime from QZ_MRP_Schemes where SchIID=%1 and SchType=%2")
                    .arg(iid)
                    .arg(S.PlanType),
                true, true, false);
    const bool present = !Q->Eof();
    const int stateNow = present ? Q->FieldByName(QStringLiteral("SchState"))->AsInteger() : -1;
    TField* mps = present ? Q->FieldByName(QStringLiteral("SchMpsRunTime")) : nullptr;
    const QString mpsNow = (mps && !mps->IsNull()) ? DateTimeToSQLStr(VariantToDateTime(mps->Value())) : QString();
    Q->Close();
    if (!present || stateNow != startState || mpsNow != startMpsRunTime) {
        const QString text = untMRPUtils::FormatMessage(SSchemeStateChanged(), {S.SchemeName});
        throw Exception(text);
    }
    // The old result goes in the order of each table's key (scheme, row ID), the
    // order its rows were stored in: its pages are let go one after the other.
    // Found through another of the tables' indexes, the rows come in a scattered
    // order, and a large result's pages are written to the log many times over.
    Exec(Q, QStringLiteral("delete QZ_MRP_Demands where DmdSchIID=%1 and DmdIID is not null\rif @@error<>0\rreturn\r"
                           "delete QZ_MRP_Supplies where SupSchIID=%1 and SupIID is not null\rif @@error<>0\rreturn\r"
                           "delete QZ_MRP_SupAdjusts where AdjSchIID=%1\rif @@error<>0\rreturn\r"
                           "delete QZ_MRP_Allots where AltSchIID=%1 and AltIID is not null\rif @@error<>0\rreturn\r"
                           "delete QZ_MRP_DestAlters where DstSchIID=%1\rif @@error<>0\rreturn\r"
                           "delete QZ_MRP_Balance where BalSchIID=%1 and BalIID is not null\rif @@error<>0\rreturn\r"
                           "delete QZ_MRP_RunLog where LogSchIID=%1 and LogIID is not null")
                .arg(iid));
    // The new rows take their kit quantities and rates from the kit's narrow
    // tables where it changed them, and the level's figures from theirs.
    Exec(Q, QStringLiteral("insert QZ_MRP_Demands (DmdSchIID, ") + kDemandColumns + QStringLiteral(")\rselect %1, ").arg(iid) +
                SelectOverNarrowTables(kDemandColumns, QStringLiteral("#QZ_MRP_Demands"), QStringLiteral("Dmd"),
                                       {&untMRPKit::DemandKitTable(), &untMRPDemandPlan::DemandPlanTable()}));
    Exec(Q, QStringLiteral("insert QZ_MRP_Supplies (SupSchIID, ") + kSupplyColumns + QStringLiteral(")\rselect %1, ").arg(iid) +
                SelectOverNarrowTables(kSupplyColumns, QStringLiteral("#QZ_MRP_Supplies"), QStringLiteral("Sup"),
                                       {&untMRPKit::SupplyKitTable()}));
    Exec(Q, QStringLiteral("insert QZ_MRP_SupAdjusts (AdjSchIID, AdjSupIID, AdjOldType, AdjOldBomID, AdjOldQty)\rselect %1, "
                           "AdjSupIID, AdjOldType, AdjOldBomID, AdjOldQty from #QZ_MRP_SupAdjusts")
                .arg(iid));
    Exec(Q, QStringLiteral("insert QZ_MRP_Allots (AltSchIID, AltIID, AltPeriod, AltSupIID, AltDmdIID, AltDate, AltAdjDays, "
                           "AltTrack, AltQty, AltIsGrpx, AltIsRepl, AltReplQty)\rselect %1, AltIID, AltPeriod, AltSupIID, "
                           "AltDmdIID, AltDate, AltAdjDays, AltTrack, AltQty, AltIsGrpx, AltIsRepl, AltReplQty from "
                           "#QZ_MRP_Allots")
                .arg(iid));
    const QString balCols = QStringLiteral("BalIID, BalGroupType, BalGroupNo, BalItmID, BalItmProps, ") +
                            PropList(QStringLiteral("BalItmProp")) + QStringLiteral(", ") + kBalanceQtyColumns;
    Exec(Q, QStringLiteral("insert QZ_MRP_Balance (BalSchIID, ") + balCols + QStringLiteral(")\rselect %1, ").arg(iid) +
                balCols + QStringLiteral(" from #QZ_MRP_Balance"));
    Exec(Q, QStringLiteral("update QZ_MRP_Schemes set SchState=%1, SchMrpCalIID=%2, SchMrpPeriods=%3, SchMrpRunTime='%4',"
                           "SchMrpUpdTime=%5, SchMaxTime=getdate() where SchIID=%6")
                .arg(int(psMRPDone))
                .arg(S.MpsCalIID)
                .arg(QuoteSQL(PlanPeriodsToText(S.MpsPeriods)), DateTimeToSQLStr(runTime),
                     KeepAny ? QStringLiteral("SchMrpUpdTime") : QStringLiteral("null"))
                .arg(iid));
    // The completion line is saved with the log, and shown only once the result is committed.
    const QString done = QStringLiteral("执行完成。");
    const QDateTime doneAt = Log.AddMsgProc ? WriteRunLog(Log, done, mkInformation, false) : QDateTime();
    Exec(Q, QStringLiteral("insert QZ_MRP_RunLog (LogSchIID, LogIID, LogIndent, LogKind, LogText, LogTime)\rselect %1, LogIID, "
                           "LogIndent, LogKind, LogText, LogTime from #QZ_MRP_RunLog")
                .arg(iid));
    tran.Commit();
    ShowRunLog(Log, done, mkInformation, false, doneAt);
    return true;
}
