/*
 * Loads, saves and runs an MRP plan scheme, and builds or copies its main demand. TPlanScheme
 * keeps one shared query, FPublicQuery, for single-row reads and batches, and opens extra
 * caller-owned queries on the same connection for reads alongside it. The update times of the
 * scheme row guard a save against other users' writes. Main demand is built step by step in the
 * #QZ_MRP_Main work table and then stored in one transaction that deletes the old rows, sets the
 * scheme's state and copies the work table in; the work table is dropped whether or not that
 * succeeds. TMRPSelectCache keeps texts per key for one login tick.
 */
#include "untMRP.h"

#include "EscapeKey.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "untInfoObjectDef.h"
#include "untMRPLevelSelects.h"
#include "untMRPUtils.h"

#include <QStringList>
#include <algorithm>
#include <memory>

using namespace untMRPUtils;
using untMRPLevelSelects::VariantToDateTime;

namespace {

QString Q(const QString& text) { return QuoteSQL(text); }

TDateTime FieldDate(TADOQuery* q, const char* name)
{
    return VariantToDateTime(q->FieldByName(QLatin1String(name))->Value());
}

int FieldInt(TADOQuery* q, const char* name)
{
    return q->FieldByName(QLatin1String(name))->AsInteger();
}

QString FieldStr(TADOQuery* q, const char* name)
{
    return q->FieldByName(QLatin1String(name))->AsString();
}

// The columns of the main demand from ManPeriod to ManHints, as the work
// table and QZ_MRP_Main hold them.
const QString kMainColumns = QStringLiteral(
    "ManPeriod, ManBillType, ManBillID, ManBillNo, ManBillEntry, ManBillDate, ManBillQty, ManSuppID, ManDeptID, "
    "ManOrigType, ManOrigID, ManOrigNo, ManOrigEntry, ManOrigItmID, ManOrigCustID, ManOrigCustPO, ManOrigTag, "
    "ManOrigSubTag, ManGroupType, ManGroupNo, ManDate, ManPriority, ManItmID, ManItmProps, ManItmProp1, ManItmProp2, "
    "ManItmProp3, ManItmProp4, ManItmProp5, ManItmProp6, ManItmProp7, ManItmProp8, ManItmProp9, ManItmProp10, "
    "ManBomType, ManBomID, ManExeQty, ManDedQty, ManNeedQty, ManAdjQty, ManQty, ManNote");

// Relies on the exact ", " separator: "ManPeriod, ManBillType" with alias "m" gives "m.ManPeriod,
// m.ManBillType".
QString Prefixed(const QString& columns, const QString& alias)
{
    QStringList parts = columns.split(QStringLiteral(", "));
    for (QString& p : parts)
        p = alias + u'.' + p;
    return parts.join(QStringLiteral(", "));
}

// "select ..." of a stored main demand into #QZ_MRP_Main with the hints
// cleared; `columns` are what the select gives for kMainColumns.
QString CopyMainWithoutHintsSQL(int schemeIID, const QString& extraWhere, const QString& columns = kMainColumns)
{
    // The source rows are taken in ManIID order, so the identities of the work table follow that
    // order; the identity maps in RunMPS and CopyMPS depend on it. extraWhere, when given, must
    // start with " and".
    return QStringLiteral("insert #QZ_MRP_Main (") + kMainColumns + QStringLiteral(", ManHints)\rselect ") + columns +
           QStringLiteral(", null from QZ_MRP_Main with(nolock) where ManSchIID=%1").arg(schemeIID) + extraWhere +
           QStringLiteral(" order by ManIID");
}

// The main demand of the scheme from the rows of `source` (with their identities and hints).
QString InsertMainSQL(int schemeIID, const QString& source)
{
    // ManIID is copied from `source`, so stored rows keep the identities of the work table.
    // `source` may carry its own where clause, as CopyMPS passes.
    return QStringLiteral("insert QZ_MRP_Main (ManSchIID, ManIID, ") + kMainColumns +
           QStringLiteral(", ManHints)\rselect %1, ManIID, ").arg(schemeIID) + kMainColumns +
           QStringLiteral(", ManHints from ") + source;
}

QString InsertMainFromWorkTableSQL(int schemeIID)
{
    return InsertMainSQL(schemeIID, QStringLiteral("#QZ_MRP_Main"));
}

// A step of building the main demand in its work table: a failure (already
// shown) ends the build.
void RunMainStep(TADOQuery* q, const QString& sql)
{
    // The EAbort unwinds to the catch in RunMPS or CopyMPS, and both still drop the work table
    // after it.
    if (!ExecSQLText(q, sql, false, false, true))
        throw EAbort();
}

void DropMainWorkTable(TADOQuery* q)
{
    // Runs whether or not the table was created, since the drop happens only when the table
    // exists.
    ExecSQLText(q, QStringLiteral("if object_id('tempdb..#QZ_MRP_Main') is not null\rdrop table #QZ_MRP_Main"), false,
                false, false);
}

QString ServerTimeText(TDateTime t)
{
    return DateTimeToSQLStr(t);
}

} // namespace

// ---- TMRPSelectCache -----------------------------------------------------

bool TMRPSelectCache::SameLogin(int loginTick)
{
    // A new tick empties the cache and is adopted, so texts stored under an earlier login are
    // never returned.
    if (loginTick == FLoginTick)
        return true;
    FItems.clear();
    FLoginTick = loginTick;
    return false;
}

QString TMRPSelectCache::Find(int loginTick, const QString& key)
{
    // A miss and a changed login both give an empty string, just like an empty stored text.
    return SameLogin(loginTick) ? FItems.value(key) : QString();
}

void TMRPSelectCache::Store(int loginTick, const QString& key, const QString& text)
{
    // The result is ignored: the call serves only to empty the cache on a new tick.
    SameLogin(loginTick);
    FItems.insert(key, text);
}

// ---- TPlanScheme ---------------------------------------------------------

TPlanScheme::TPlanScheme(TADOConnection* AADOConn) : FPublicQuery(new TADOQuery(nullptr))
{
    FPublicQuery->SetConnection(AADOConn);
    SetupADOQuery(FPublicQuery);
}

TPlanScheme::~TPlanScheme()
{
    delete FPublicQuery;
}

TADOConnection* TPlanScheme::Connection() const
{
    return FPublicQuery->Connection();
}

// The caller owns the query; the callers here hold it in a unique_ptr.
TADOQuery* TPlanScheme::NewSchemeQuery() const
{
    auto* q = new TADOQuery(nullptr);
    q->SetConnection(FPublicQuery->Connection());
    SetupADOQuery(q);
    return q;
}

bool TPlanScheme::OpenSchemeRow(const QString& ASelectFrom, int ASchemeIID)
{
    // The scheme must also be of this PlanType, or it is not found. On success FPublicQuery stays
    // open on the row, and callers close it.
    const QString sql = ASelectFrom + QStringLiteral(" where SchIID=%1 and SchType=%2").arg(ASchemeIID).arg(PlanType);
    return ExecSQLText(FPublicQuery, sql, true, false, true) && !FPublicQuery->Eof();
}

// The members change only after the row is found, so a failed Load leaves the scheme as it was.
bool TPlanScheme::Load(int ASchemeIID)
{
    if (!OpenSchemeRow(QStringLiteral("select *, UsrName from QZ_MRP_Schemes with(nolock) left join QZ_SYS_Users "
                                      "with(nolock) on SchUsrID=UsrID"),
                       ASchemeIID))
        return false;
    TADOQuery* q = FPublicQuery;
    SchemeIID = ASchemeIID;
    SchemeName = FieldStr(q, "SchName");
    PlanCalIID = FieldInt(q, "SchCalIID");
    TextToPlanPeriods(FieldStr(q, "SchPeriods"), PlanPeriods);
    PlanSource = FieldInt(q, "SchMpsSource");
    PlanNeedScope = FieldInt(q, "SchNeedScope");
    CareItemSafety = FieldInt(q, "SchCareSafety");
    CareItemReplace = FieldInt(q, "SchCareReplace");
    CareItemSuites = FieldInt(q, "SchCareSuites");
    CareMRPTrackMode = FieldInt(q, "SchTrackMode");
    CareItemMRPTrack = q->FieldByName(QStringLiteral("SchItemTrack"))->AsBoolean();
    CareItemLossRate = q->FieldByName(QStringLiteral("SchCareLoss"))->AsBoolean();
    CareItemLotRule = q->FieldByName(QStringLiteral("SchCareLot"))->AsBoolean();
    DataFilters = FieldStr(q, "SchFilters");
    Creater = FieldStr(q, "UsrName");
    FOwnerID = FieldStr(q, "SchUsrID");
    MpsCalIID = FieldInt(q, "SchMpsCalIID");
    TextToPlanPeriods(FieldStr(q, "SchMpsPeriods"), MpsPeriods);
    MrpCalIID = FieldInt(q, "SchMrpCalIID");
    TextToPlanPeriods(FieldStr(q, "SchMrpPeriods"), MrpPeriods);
    ReadState(q);
    FPublicQuery->Close();
    return true;
}

void TPlanScheme::ReadState(TADOQuery* q)
{
    PlanState = FieldInt(q, "SchState");
    // FStoredState is the state as read, which lets Save tell whether PlanState was changed here.
    FStoredState = PlanState;
    CreateTime = FieldDate(q, "SchNewTime");
    UpdateTime = FieldDate(q, "SchUpdTime");
    // The list of accepted update times restarts with the read value, which may be null.
    FKnownUpdTimes = {q->FieldByName(QStringLiteral("SchUpdTime"))->Value()};
    MpsRunTime = FieldDate(q, "SchMpsRunTime");
    MpsUpdTime = FieldDate(q, "SchMpsUpdTime");
    MrpRunTime = FieldDate(q, "SchMrpRunTime");
    MrpUpdTime = FieldDate(q, "SchMrpUpdTime");
    ReleaseTime = FieldDate(q, "SchRelTime");
}

// Refreshes only the state and times, and resets the accepted update times too; the settings are
// left as they are.
bool TPlanScheme::LoadState()
{
    if (!OpenSchemeRow(QStringLiteral("select SchState, SchNewTime, SchUpdTime, SchMpsRunTime, SchMpsUpdTime, SchMrpRunTime, "
                                      "SchMrpUpdTime, SchRelTime from QZ_MRP_Schemes with(nolock)"),
                       SchemeIID))
        return false;
    ReadState(FPublicQuery);
    FPublicQuery->Close();
    return true;
}

bool TPlanScheme::CheckState()
{
    const int remembered = PlanState;
    // Once the row is read, PlanState holds the database value even when it differs from the
    // remembered one and false is returned.
    if (LoadState() && PlanState == remembered)
        return true;
    ShowError(untMRPUtils::FormatMessage(untMRPDataTypes::SSchemeStateChanged(), {SchemeName}));
    return false;
}

namespace {
QString N(qlonglong value)
{
    return QString::number(value);
}

// SchUpdTime holds one of the times (null for a row never saved).
QString KnownUpdTimesCondition(const QVariantList& ATimes)
{
    if (ATimes.isEmpty())
        return QStringLiteral("1=1");   // never read here: nothing to compare with
    QStringList known;
    bool null = false;
    for (const QVariant& t : ATimes) {
        if (!t.isValid() || t.isNull())
            null = true;
        else
            known << kvado::SqlLiteral(t);
    }
    QStringList parts;
    if (!known.isEmpty())
        parts << QStringLiteral("SchUpdTime in (") + known.join(QStringLiteral(", ")) + u')';
    if (null)
        parts << QStringLiteral("SchUpdTime is null");
    return u'(' + parts.join(QStringLiteral(" or ")) + u')';
}
} // namespace

bool TPlanScheme::Save()
{
    // @time is taken once from the server, so the written SchUpdTime and the returned Time are the
    // same value.
    QString sql = QStringLiteral("declare @iid int, @time datetime, @err int, @cnt int\rselect @time=getdate()\r");
    const QString periods = Q(PlanPeriodsToText(PlanPeriods));
    // A non-zero SchemeIID means an existing row to update; zero means a new row to insert.
    if (SchemeIID != 0) {
        sql += QStringLiteral("select @iid=%1\rupdate QZ_MRP_Schemes set SchType=%2, SchName=%3, SchCalIID=%4, SchPeriods=%5, "
                              "SchMpsSource=%6, SchNeedScope=%7, SchCareSafety=%8, SchCareReplace=%9,SchCareSuites=%10, "
                              "SchTrackMode=%11, SchItemTrack=%12, SchCareLoss=%13, SchCareLot=%14, SchFilters=%15, "
                              "%16SchUpdTime=@time, SchMaxTime=getdate() where SchIID=@iid and %17")
                   // one pass: "%" in the name or the filters is never taken for a placeholder
                   .arg(N(SchemeIID), N(PlanType), Q(SchemeName), N(PlanCalIID), periods, N(PlanSource), N(PlanNeedScope),
                        N(CareItemSafety), N(CareItemReplace), N(CareItemSuites), N(CareMRPTrackMode), N(int(CareItemMRPTrack)),
                        N(int(CareItemLossRate)), N(int(CareItemLotRule)), Q(DataFilters),
                        // the state only when it changed here: a state another user's
                        // run stored since (its results ready) is not set back
                        PlanState != FStoredState ? QStringLiteral("SchState=") + N(PlanState) + QStringLiteral(", ") : QString(),
                        // as a batch update: the row as it was read (or written here), or none
                        KnownUpdTimesCondition(FKnownUpdTimes));
    } else {
        // A new row belongs to the user who saves it: after Load, Creater
        // holds the former owner's name, which is no user ID.
        const QString owner = InfoApplication && !InfoApplication->LoginInfo.UserID.isEmpty()
                                  ? InfoApplication->LoginInfo.UserID
                                  : Creater;
        sql += QStringLiteral("insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, "
                              "SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack,SchCareLoss, SchCareLot, "
                              "SchFilters, SchUsrID, SchState, SchNewTime, SchUpdTime, SchMaxTime) values (%1, %2, %3, %4, %5, %6, %7, "
                              "%8, %9, %10, %11, %12, %13, %14, %15, %16, @time, @time, @time)\rselect @iid=@@identity")
                   .arg(N(PlanType), Q(SchemeName), N(PlanCalIID), periods, N(PlanSource), N(PlanNeedScope),
                        N(CareItemSafety), N(CareItemReplace), N(CareItemSuites), N(CareMRPTrackMode), N(int(CareItemMRPTrack)),
                        N(int(CareItemLossRate)), N(int(CareItemLotRule)), Q(DataFilters), Q(owner), N(PlanState));
    }
    // The count of rows written tells a saved row from one deleted meanwhile.
    sql += QStringLiteral("\rselect @err=@@error, @cnt=@@rowcount\rif @err<>0\rreturn\r");
    sql += QStringLiteral("select [IID]=@iid, [Time]=@time, [Cnt]=@cnt, [Found]=(select count(*) from QZ_MRP_Schemes where SchIID=@iid), "
                          "[State]=(select SchState from QZ_MRP_Schemes where SchIID=@iid)");
    if (!ExecSQLText(FPublicQuery, sql, true, false, true) || FPublicQuery->Eof())
        return false;
    const int count = FieldInt(FPublicQuery, "Cnt");
    const int iid = FieldInt(FPublicQuery, "IID");
    const int found = FieldInt(FPublicQuery, "Found");
    const TDateTime time = FieldDate(FPublicQuery, "Time");
    const QVariant written = FPublicQuery->FieldByName(QStringLiteral("Time"))->Value();
    const int state = FieldInt(FPublicQuery, "State");
    FPublicQuery->Close();
    // Nothing was written although the row still exists: its SchUpdTime was none of the accepted
    // times.
    if ((count < 1 || iid == 0) && found > 0 && SchemeIID != 0) {
        // saved by another user since it was read: theirs stays
        ShowUpdateConflict(QStringLiteral("计划方案[%1]").arg(SchemeName));
        return false;
    }
    // The row is gone (Found is 0), or the insert gave no identity.
    if (count < 1 || iid == 0) {
        ShowError(QStringLiteral("计划方案[%1]已被删除, 不能保存!").arg(SchemeName));
        return false;
    }
    // The accepted times grow with each save. If the caller's transaction rolls back, the row
    // keeps an earlier time that is still in the list.
    FKnownUpdTimes.append(written);
    // A state not written here is shown as stored now (another user's newer
    // one). One written here is not taken for read: the caller's transaction
    // may still roll it back, and the next save then writes it again.
    if (PlanState == FStoredState) {
        PlanState = state;
        FStoredState = state;
    }
    // An existing row gets its new update time; a new row takes its identity and creation time.
    if (SchemeIID != 0)
        UpdateTime = time;
    else {
        SchemeIID = iid;
        CreateTime = time;
    }
    return true;
}

QString TPlanScheme::GetPlanStateText() const
{
    if (SchemeIID == 0)
        return QString();
    return untMRPDataTypes::PlanStateText(PlanState);
}

bool TPlanScheme::ReadServerTime(TDateTime& ATime)
{
    // The run time comes from the server's clock, the same clock as getdate() in the batches.
    if (!ExecSQLText(FPublicQuery, QStringLiteral("select RunTime=getdate()"), true, false, true) || FPublicQuery->Eof())
        return false;
    ATime = FieldDate(FPublicQuery, "RunTime");
    FPublicQuery->Close();
    return true;
}

// The batches end each step with "if @@error<>0 return", so a failing statement stops the rest,
// and the scope rolls back what ran.
bool TPlanScheme::StoreMainDemand(const QString& ABatch)
{
    TADOConnection* conn = Connection();
    // a failure shows the database's own reason (a read-only account set, a full disk)
    try {
        kvado::ScopedTransaction tran(conn);
        if (!ExecSQLText(FPublicQuery, ABatch, false, false, true))
            return false; // rolled back by the scope
        tran.Commit();
        return true;
    } catch (const Exception& e) {
        ShowADOError(e, conn);
        return false;
    }
}

bool TPlanScheme::RunMPS(bool AKeepFreeNeeds, bool AKeepAdjusts)
{
    kvos::startEscapeKeyWatch(); // only an Esc pressed during the build counts
    TDateTime runTime = 0;
    // This fails before the work table exists, so there is nothing to drop.
    if (!ReadServerTime(runTime))
        return false;
    bool ok = false;
    try {
        CreateMainTempTable(FPublicQuery);
        auto run = [this](const QString& sql) { RunMainStep(FPublicQuery, sql); };
        // Kept free needs enter the empty work table first, in the order of
        // their stored identities: the n-th stored one becomes row n.
        std::map<int, int> freeIIDMap;
        if (AKeepFreeNeeds) {
            // A kept row takes the period of its date in the scheme's periods
            // as they are now (they may have changed since it was stored).
            const QString keptColumns = QString(kMainColumns).replace(
                QStringLiteral("ManPeriod, "),
                QStringLiteral("(case when ManDate is null then ManPeriod else %1 end), ")
                    .arg(BuildPeriodCaseSQL(PlanPeriods, QStringLiteral("ManDate"))));
            run(CopyMainWithoutHintsSQL(SchemeIID, QStringLiteral(" and ManBillType=12"), keptColumns));
            std::unique_ptr<TADOQuery> read(NewSchemeQuery());
            ExecSQLText(read.get(),
                        QStringLiteral("select ManIID from QZ_MRP_Main with(nolock) where ManSchIID=%1 and ManBillType=12 "
                                       "order by ManIID")
                            .arg(SchemeIID),
                        true, true, false);
            for (int row = 1; !read->Eof(); read->Next(), ++row)
                freeIIDMap[read->Fields()->Field(0)->AsInteger()] = row;
        }
        // The day after the last period ends: sources take rows dated before it, up to and
        // including the plan's end date.
        const QString horizonEnd = DayToDateStr(DateToDay(GetPlanEndDate(PlanPeriods)) + 1);
        // The column prefix, the info object whose filter applies, the bill type written to
        // ManBillType and ManOrigType, and the priority.
        struct TSource {
            const char* prefix;
            const char* objectID;
            int billType;
            int priority;
        };
        QList<TSource> sources;
        // PlanSource 0 takes all three sources, 1 the first two and 2 only the "For" one.
        if (PlanSource == 0 || PlanSource == 1) {
            sources.append({"SO", "QZ_MRP.SO", 2, 2});
            sources.append({"SI", "QZ_MRP.SI", 4, 2});
        }
        if (PlanSource == 0 || PlanSource == 2)
            sources.append({"For", "QZ_MRP.Forcast", 8, 1});
        for (const TSource& src : sources) {
            const QString X = QLatin1String(src.prefix);
            const QString objectID = QLatin1String(src.objectID);
            const QString filterCode = ReadSchemeFilter(DataFilters, u'[' + objectID + u']');
            // The two deducted quantities, with null counted as 0.
            const QString ded = QStringLiteral("isnull(x.%1DedAQty,0)+isnull(x.%1DedMQty,0)").arg(X);
            const QString idPart = QStringLiteral("s.%1ID, s.%1No, s.%1Entry").arg(X);
            // The select's columns follow the insert list of the run step below, not kMainColumns:
            // ManDeptID comes before ManSuppID (given null), and ManDate comes after the
            // properties. ManAdjQty is not given.
            QString select = BuildPeriodCaseSQL(PlanPeriods, QStringLiteral("s.%1DelivDate").arg(X));
            select += QStringLiteral(", %1, %2, s.%3Date, s.%3BillQty, s.%3DeptID, null, %1, %2, s.%3ItmID, s.%3CustID, "
                                     "s.%3CustPO, $$OrigTag$$, $$OrigSubTag$$, isnull($$MRPGroupType$$, 0), "
                                     "isnull($$MRPGroupNo$$, ''),")
                          .arg(src.billType)
                          .arg(idPart, X);
            select += QStringLiteral("s.%1ItmID, isnull($$ItmProps$$, ''), $$ItmProp1$$, $$ItmProp2$$, $$ItmProp3$$, "
                                     "$$ItmProp4$$, $$ItmProp5$$, $$ItmProp6$$, $$ItmProp7$$, $$ItmProp8$$, $$ItmProp9$$, "
                                     "$$ItmProp10$$,")
                          .arg(X);
            QString filter;
            if (src.billType == 8) {
                // Splitting ded at '+' gives the need
                // "s.ForQty-isnull(x.ForDedAQty,0)-isnull(x.ForDedMQty,0)". The filter's
                // ForQty>ded keeps only rows whose need is positive.
                const QString rest = QStringLiteral("s.ForQty-") + ded.left(ded.indexOf(u'+')) + u'-' +
                                     ded.mid(ded.indexOf(u'+') + 1);
                select += QStringLiteral("s.ForDelivDate, 1, s.ForBomType, s.ForBomID, s.ForOkQty, %1, %2,%2, "
                                         "left(isnull(s.ForNote,'')+'  '+isnull(s.ForRemark,''), 500)")
                              .arg(ded, rest);
                filter = QStringLiteral("s.CanMRP<>0 and s.ForDate<'%1' and s.ForQty>%2 and (mt.ItmMrpSkip=0 or "
                                        "mt.ItmMrpSkip is null)")
                             .arg(horizonEnd, ded);
            } else {
                // %1 is the prefix, %2 the priority and %3 the deducted sum; need and quantity are
                // both the source's Qty.
                select += QStringLiteral("s.%1DelivDate, %2, s.%1BomType, s.%1BomID, s.%1OkQty, %3, s.%1Qty, s.%1Qty, "
                                         "left(isnull(s.%1Note,'')+'  '+isnull(s.%1Remark,''), 500)")
                              .arg(X)
                              .arg(src.priority)
                              .arg(ded);
                filter = QStringLiteral("s.CanMRP<>0 and s.%1Date<'%2' and s.%1Qty>0 and (mt.ItmMrpSkip=0 or "
                                        "mt.ItmMrpSkip is null)")
                             .arg(X, horizonEnd);
            }
            // The main demand is the plan's: every line of the sources, as the
            // MRP run's own gathering reads them.
            const QString selectSQL = BuildInfoObjectFilterSQL(objectID, select, filter, filterCode, QString(), QString(),
                                                               QString(), TInfoObjectRows::AllRows);
            // An empty select means the filter could not be built: the run ends and nothing is
            // stored.
            if (selectSQL.isEmpty())
                throw EAbort();
            run(QStringLiteral("insert #QZ_MRP_Main (ManPeriod, ManBillType, ManBillID, ManBillNo, ManBillEntry, ManBillDate, "
                               "ManBillQty, ManDeptID, ManSuppID,ManOrigType, ManOrigID, ManOrigNo, ManOrigEntry, "
                               "ManOrigItmID, ManOrigCustID, ManOrigCustPO, ManOrigTag, ManOrigSubTag, ManGroupType, "
                               "ManGroupNo,ManItmID, ManItmProps, ManItmProp1, ManItmProp2, ManItmProp3, ManItmProp4, "
                               "ManItmProp5, ManItmProp6, ManItmProp7, ManItmProp8, ManItmProp9, ManItmProp10,ManDate, "
                               "ManPriority, ManBomType, ManBomID, ManExeQty, ManDedQty, ManNeedQty, ManQty, ManNote)\r") +
                selectSQL);
        }
        // Stored rows are merged only when the scheme has a stored main demand to read them from.
        if ((AKeepFreeNeeds || AKeepAdjusts) && PlanState != psWaitMainDemand) {
            // Bill rows meet their stored rows by bill; a row without a bill
            // ID (a free need) is never matched on it.
            const QString join = QStringLiteral(" join QZ_MRP_Main as r with(nolock) on r.ManSchIID=%1 and "
                                                "m.ManBillType=r.ManBillType and m.ManBillID=r.ManBillID and "
                                                "m.ManBillEntry=r.ManBillEntry and m.ManBillType<>12 and "
                                                "isnull(m.ManBillID,'')<>''")
                                     .arg(SchemeIID);
            const QString hintsUpdate = QStringLiteral("update #QZ_MRP_Main set ManHints=%s where ManIID=%d");
            std::unique_ptr<TADOQuery> read(NewSchemeQuery());
            if (AKeepAdjusts) {
                // ManQty 100 with a stored adjustment of -20 becomes ManAdjQty -20 and ManQty 80.
                // The hints are then merged against that new quantity.
                run(QStringLiteral("update m set ManAdjQty=r.ManAdjQty, ManQty=m.ManQty+r.ManAdjQty from #QZ_MRP_Main as m") +
                    join + QStringLiteral(" where r.ManAdjQty<>0"));
                MergeQtyHints(*this,
                              QStringLiteral("select IID=m.ManIID, QtySum=m.ManQty, QtyHints=r.ManHints from #QZ_MRP_Main as m") +
                                  join + QStringLiteral(" where r.ManHints<>''"),
                              hintsUpdate, FPublicQuery, read.get(), MpsPeriods, PlanPeriods);
            }
            // Each kept free need takes the spread of the row it was made from.
            if (AKeepFreeNeeds)
                MergeQtyHints(*this,
                              QStringLiteral("select IID=ManIID, QtySum=ManQty, QtyHints=ManHints from QZ_MRP_Main with(nolock) "
                                             "where ManSchIID=%1 and ManBillType=12 and ManHints<>''")
                                  .arg(SchemeIID),
                              hintsUpdate, FPublicQuery, read.get(), MpsPeriods, PlanPeriods, &freeIIDMap);
        }
        // When anything is kept, SchMpsUpdTime is set to itself; otherwise it is cleared.
        const bool keep = AKeepFreeNeeds || AKeepAdjusts;
        // The state becomes ready when MRP never ran, and changed when it did.
        const QString batch =
            QStringLiteral("delete QZ_MRP_Main where ManSchIID=%1\rif @@error<>0\rreturn\rupdate QZ_MRP_Schemes set "
                           "SchState=(case when SchMrpRunTime is null then %2 else %3 end), SchMpsCalIID=%4, "
                           "SchMpsPeriods=%5,SchMpsRunTime='%6', SchMpsUpdTime=%7, SchMaxTime=getdate() where SchIID=%1\r"
                           "if @@error<>0\rreturn\r")
                .arg(SchemeIID)
                .arg(int(psMainDemandReady))
                .arg(int(psMainDemandChanged))
                .arg(PlanCalIID)
                .arg(Q(PlanPeriodsToText(PlanPeriods)), ServerTimeText(runTime),
                     keep ? QStringLiteral("SchMpsUpdTime") : QStringLiteral("null")) +
            InsertMainFromWorkTableSQL(SchemeIID);
        ok = StoreMainDemand(batch);
    } catch (const Exception& e) {
        ShowADOError(e, FPublicQuery); // an abort, or a failure shown where it happened, is not shown again
        ok = false;
    }
    // The work table is dropped after success and after any failure.
    DropMainWorkTable(FPublicQuery);
    return ok;
}

// Reads the source's MPS calendar, periods and times, then either copies every row in one batch or
// rebuilds the rows in the work table.
bool TPlanScheme::CopyMPS(int ASrcSchemeIID, TMPSOverwriteType AOverwriteType, bool ACopyPeriods)
{
    const QString readSource = QStringLiteral("select SchMpsCalIID, SchMpsPeriods, SchMpsRunTime, SchMpsUpdTime from "
                                              "QZ_MRP_Schemes where SchIID=%1")
                                   .arg(ASrcSchemeIID);
    if (!ExecSQLText(FPublicQuery, readSource, true, false, true) || FPublicQuery->Eof())
        return false;
    const int srcCalIID = FieldInt(FPublicQuery, "SchMpsCalIID");
    const QString srcPeriodsText = FieldStr(FPublicQuery, "SchMpsPeriods");
    // A time never set stays null instead of becoming 1899-12-30.
    auto timeText = [this](const char* name) {
        TField* f = FPublicQuery->FieldByName(QLatin1String(name));
        return f->IsNull() ? QStringLiteral("null") : u'\'' + DateTimeToSQLStr(VariantToDateTime(f->Value())) + u'\'';
    };
    const QString srcRunTime = timeText("SchMpsRunTime");
    const QString srcUpdTime = timeText("SchMpsUpdTime");
    FPublicQuery->Close();

    const QString deleteAndState = QStringLiteral("delete QZ_MRP_Main where ManSchIID=%1\rif @@error<>0\rreturn\r").arg(SchemeIID);
    // A full copy with periods copies the rows verbatim, with the source's identities and hints.
    // It also takes the source's MPS calendar and periods as this scheme's plan calendar and
    // periods, and needs no work table.
    if (AOverwriteType == wtOverwriteAll && ACopyPeriods) {
        const QString batch =
            deleteAndState +
            QStringLiteral("update QZ_MRP_Schemes set SchState=(case when SchMrpRunTime is null then %2 else %3 end), "
                           "SchCalIID=%4, SchPeriods=%5, SchMpsCalIID=%4, SchMpsPeriods=%5,SchMpsRunTime=%6, "
                           "SchMpsUpdTime=%7, SchMaxTime=getdate() where SchIID=%1\rif @@error<>0\rreturn\r")
                .arg(SchemeIID)
                .arg(int(psMainDemandReady))
                .arg(int(psMainDemandChanged))
                .arg(srcCalIID)
                .arg(Q(srcPeriodsText), srcRunTime, srcUpdTime) +
            InsertMainSQL(SchemeIID, QStringLiteral("QZ_MRP_Main with(nolock) where ManSchIID=%1").arg(ASrcSchemeIID));
        return StoreMainDemand(batch);
    }

    bool ok = false;
    try {
        CreateMainTempTable(FPublicQuery);
        auto run = [this](const QString& sql) { RunMainStep(FPublicQuery, sql); };
        // Otherwise the rows enter the work table without hints, and their hints are spread again
        // below.
        run(CopyMainWithoutHintsSQL(ASrcSchemeIID, QString()));
        // The copied rows get new identities in the order of the source's:
        // the hints of a source row go to the row made from it.
        std::map<int, int> iidMap;
        {
            std::unique_ptr<TADOQuery> read(NewSchemeQuery());
            QList<int> source, copied;
            ExecSQLText(read.get(),
                        QStringLiteral("select ManIID from QZ_MRP_Main with(nolock) where ManSchIID=%1 order by ManIID")
                            .arg(ASrcSchemeIID),
                        true, true, true);
            for (; !read->Eof(); read->Next())
                source.append(read->Fields()->Field(0)->AsInteger());
            ExecSQLText(read.get(), QStringLiteral("select ManIID from #QZ_MRP_Main order by ManIID"), true, true, true);
            for (; !read->Eof(); read->Next())
                copied.append(read->Fields()->Field(0)->AsInteger());
            // The n-th source identity pairs with the n-th copied one: {5, 9, 14} and {1, 2, 3}
            // give 5→1, 9→2, 14→3. When the counts differ, only the shorter length is paired.
            for (int i = 0; i < std::min(source.size(), copied.size()); ++i)
                iidMap[source[i]] = copied[i];
        }
        TPlanPeriods srcPeriods;
        TextToPlanPeriods(srcPeriodsText, srcPeriods);
        std::unique_ptr<TADOQuery> read(NewSchemeQuery());
        MergeQtyHints(*this,
                      QStringLiteral("select IID=ManIID, QtySum=ManQty, QtyHints=ManHints from QZ_MRP_Main with(nolock) "
                                     "where ManSchIID=%1 and ManHints<>''")
                          .arg(ASrcSchemeIID),
                      QStringLiteral("update #QZ_MRP_Main set ManHints=%s where ManIID=%d"), FPublicQuery, read.get(),
                      srcPeriods, PlanPeriods, &iidMap);
        // The copied rows move to this scheme's periods as their hints did:
        // each into the period that holds its date, so no row keeps a period
        // number of the source's (one this scheme lacks, or another week).
        run(QStringLiteral("update #QZ_MRP_Main set ManPeriod=") + BuildPeriodCaseSQL(PlanPeriods, QStringLiteral("ManDate")));
        // This scheme's stored rows that no copied row matches are kept beside the copied ones.
        // With any other overwrite type, only the copied rows are stored.
        if (AOverwriteType == wtInsertOrUpdate)
            run(QStringLiteral("insert #QZ_MRP_Main (") + kMainColumns + QStringLiteral(", ManHints)\rselect ") +
                Prefixed(kMainColumns, QStringLiteral("m")) +
                // A free need has no bill ID: it is matched by number, line,
                // item and properties, never on the empty ID.
                QStringLiteral(", m.ManHints from QZ_MRP_Main as m with(nolock) left join #QZ_MRP_Main as s with(nolock) on "
                               "m.ManBillType=s.ManBillType and m.ManBillEntry=s.ManBillEntry and ((m.ManBillType<>12 and "
                               "isnull(m.ManBillID,'')<>'' and m.ManBillID=s.ManBillID) or (m.ManBillType=12 and "
                               "isnull(m.ManBillNo,'')=isnull(s.ManBillNo,'') and m.ManItmID=s.ManItmID and "
                               "m.ManItmProps=s.ManItmProps)) where m.ManSchIID=%1 and s.ManIID is null")
                    .arg(SchemeIID));
        // This scheme keeps its own calendar and periods and takes only the source's run and
        // update times.
        const QString batch =
            deleteAndState +
            QStringLiteral("update QZ_MRP_Schemes set SchState=(case when SchMrpRunTime is null then %2 else %3 end), "
                           "SchMpsRunTime=%4, SchMpsUpdTime=%5, SchMaxTime=getdate() where SchIID=%1\rif @@error<>0\r"
                           "return\r")
                .arg(SchemeIID)
                .arg(int(psMainDemandReady))
                .arg(int(psMainDemandChanged))
                .arg(srcRunTime, srcUpdTime) +
            InsertMainFromWorkTableSQL(SchemeIID);
        ok = StoreMainDemand(batch);
    } catch (const Exception& e) {
        // An EAbort has already been shown where it happened, so only other failures are shown
        // here.
        if (!dynamic_cast<const EAbort*>(&e))
            ShowADOError(e, FPublicQuery);
        ok = false;
    }
    DropMainWorkTable(FPublicQuery);
    return ok;
}

// ---- Calendar ------------------------------------------------------------

bool LoadCalendarHolidays(int ACalIID, TInt64DynArray& AHolidays, TADOQuery* AQuery, TDateTime AFirstDate)
{
    // Cleared first, so a failed read leaves the list empty.
    AHolidays.clear();
    if (!ExecSQLText(AQuery, BuildCalendarHolidaysSQL(ACalIID, AFirstDate), true, false, false))
        return false;
    // RecordCount can be negative when the count is unknown, so the reserve never goes below 0.
    AHolidays.reserve(std::max(0, AQuery->RecordCount()));
    for (; !AQuery->Eof(); AQuery->Next())
        AHolidays.push_back(DateToDay(VariantToDateTime(AQuery->Fields()->Field(0)->Value())));
    AQuery->Close();
    return true;
}
