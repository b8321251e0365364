/*
 * Deducts open forecast lines automatically against open sales-order and export-order lines.
 * RunAutoDeduction opens one transaction and first writes a lock row. Unless KeepLast is set, it
 * then takes back the earlier automatic deductions. It walks the forecast lines in delivery-date
 * order and, for each one, the order lines inside that line's date window, writing one deduction
 * record per match. Every statement comes from the builders in the anonymous namespace. Each write
 * batch checks itself through kCheckSaved, so any failing statement rolls back the whole run and
 * reaches RunAutoDeduction as an exception. GetAutoDeductWindow gives a line's window, and
 * HiddenDeductionCondition marks deductions that refer to rows the user may not see.
 */
#include "untMRPDeduct.h"
#include "DayNumbers.h"

#include "UDBComm.h"
#include "untApplication.h"
#include "untMRP.h"
#include "untMRPLevelSelects.h"
#include "untMRPUtils.h"
#include "untPermittedRows.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

using namespace untMRPUtils;
using untMRPLevelSelects::VariantToDateTime;

namespace {

// Short helpers for the SQL texts below: N turns a number into text, and Q makes a quoted literal
// through QuoteSQL.
QString N(qlonglong value) { return QString::number(value); }
QString Q(const QString& text) { return QuoteSQL(text); }

// Quantities below this are what is left of a subtraction in floating point.
constexpr double kQtyResidue = 5e-9;

// Ends a write batch at its first failing or empty statement: the whole run's
// transaction is rolled back and an error is raised, so that the caller never
// goes on outside the transaction.
const QString kCheckSaved = QStringLiteral("if @saveerror<>0 or @saverowcount=0\r"
                                           "begin\r"
                                           "rollback\r"
                                           "raiserror ('', 16, 1)\r"
                                           "return\r"
                                           "end\r");
// @@error and @@rowcount describe only the statement just before this one, so this check must
// follow that statement directly. The batch must declare @saveerror and @saverowcount itself, as
// BuildMatchSQL and BuildTakeBackSQL both do. Because a zero row count counts as a failure, an
// update that matches no row also aborts the run.
const QString kCheckStatement = QStringLiteral("select @saveerror=@@error, @saverowcount=@@rowcount\r") + kCheckSaved;

// Runs a write batch; a failure is passed on to the run's one handler.
void Exec(TADOQuery* AQuery, const QString& ASQL)
{
    ExecSQLText(AQuery, ASQL, false, true, false);
}

// The reading counterpart of Exec: the query stays open on its result set, which is then walked
// with Eof and Next.
void Open(TADOQuery* AQuery, const QString& ASQL)
{
    ExecSQLText(AQuery, ASQL, true, true, false);
}

QString FieldStr(TADOQuery* q, const char* name) { return q->FieldByName(QLatin1String(name))->AsString(); }
double FieldQty(TADOQuery* q, const char* name) { return q->FieldByName(QLatin1String(name))->AsFloat(); }

// One order line that may consume a forecast line.
struct TOrderLine {
    int OrdType = 0; // 2 sales order, 4 export order
    QString OrdID;
    int OrdEntry = 0;
    QString OrdItmID;
    double OpenQty = 0; // in the order's own unit
    double Factor = 1;  // base units per unit of the order
};

// The open order lines of one forecast line, in the order they consume it.
QString BuildOrderLinesSQL(const QString& AForItmID, const QString& AForID, int AForEntry, const QString& AItmProps,
                           const QString& ACustID, const QString& ATag, std::int64_t ABegin, std::int64_t AEnd,
                           const QString& ASOSelect, const QString& ASISelect)
{
    // The customer and tag conditions are added only when the forecast line has a value for them.
    // Each ends in "and" so that it slots in before the item condition. With an empty customer,
    // orders of any customer qualify.
    const QString soCust = ACustID.isEmpty() ? QString() : QStringLiteral("SOCustID=") + Q(ACustID) + QStringLiteral(" and");
    const QString siCust = ACustID.isEmpty() ? QString() : QStringLiteral("SICustID=") + Q(ACustID) + QStringLiteral(" and");
    const QString tag = ATag.isEmpty() ? QString() : QStringLiteral("OrigTag=") + Q(ATag) + QStringLiteral(" and");
    // An order line qualifies when all of these hold: its delivery date lies in the window, its
    // item is the forecast's item with the same properties or an item whose setting plans it as
    // that item, it has no deduction yet against this forecast line (r is null), it is not
    // excluded from automatic deduction, and its bill quantity still exceeds what is already
    // deducted. Its open quantity is the bill quantity less both the manual and the automatic
    // deductions.
    const QString pattern = QStringLiteral(
        "select %1DelivDate=s.%1DelivDate, OrdType=%2, %1ID=s.%1ID, %1Entry=s.%1Entry, %1ItmID=s.%1ItmID, "
        "ItmProps=s.ItmProps, "
        "%1Qty=%1BillQty-isnull(%1DedMQty,0)-isnull(%1DedAQty,0), %1UntFactor=s.OrdUntFactor, "
        "%1ItmUntFactor=s.OrdItmUntFactor "
        "from (%3) as s left join QZ_MRP_%1Ext as x on s.%1ID=x.%1ID and s.%1Entry=x.%1Entry "
        "left join QZ_MRP_ItemSetting as t with(nolock) on s.%1ItmID=t.ItmID and ItmPlanItmID=%4 "
        "left join (select DedOrdID, DedOrdEntry from QZ_MRP_Deduction where DedForID=%5 and DedForEntry=%6 and "
        "DedOrdType=%2) as r on s.%1ID=DedOrdID and s.%1Entry=DedOrdEntry "
        "where (%1DelivDate between '%7' and '%8') and %9 %10 (s.%1ItmID=%4 and s.ItmProps=%11 or t.ItmID is not null) "
        "and DedOrdID is null and isnull(%1DedADis,0)=0 and %1BillQty>isnull(%1DedMQty,0)+isnull(%1DedAQty,0)");
    // Fills every placeholder in a single QString::arg call. That replaces %1 to %11 in one pass,
    // so a quoted ID or select that contains a % sign is never scanned again.
    auto part = [&](const QString& X, int type, const QString& select, const QString& cust) {
        return pattern.arg(X, N(type), select, Q(AForItmID), Q(AForID), N(AForEntry), DayToDateStr(ABegin),
                           DayToDateStr(AEnd), cust, tag, Q(AItmProps));
    };
    // A union takes its column names from its first part. Export-order rows therefore also come
    // back as SODelivDate, SOID, SOEntry, SOItmID, SOQty and so on, which is why the run reads
    // only the SO names. Rows are ordered by delivery date, with sales orders (2) before export
    // orders (4) on the same day.
    return part(QStringLiteral("SO"), 2, ASOSelect, soCust) + QStringLiteral("\runion\r") +
           part(QStringLiteral("SI"), 4, ASISelect, siCust) +
           QStringLiteral("\rorder by SODelivDate, OrdType, SOID, SOEntry");
}

// Adds an automatic quantity to a line's extension row, made when missing,
// followed by the check of the statement that ran.
QString BuildExtAddSQL(const QString& ATable, const QString& X, const QString& AID, const QString& AEntry,
                       const QString& AItmID, const QString& AQty, const QString& AUser)
{
    // The update adds the quantity to an existing extension row; otherwise a new row is inserted
    // with a manual quantity of 0. Both branches capture @@error and @@rowcount inside themselves,
    // so the single kCheckSaved after them checks whichever branch ran.
    return QStringLiteral(
               "if exists (select * from %1 where %2ID=%3 and %2Entry=%4)\rbegin\r"
               "update %1 set %2DedAQty=isnull(%2DedAQty,0)+%5, %2DedUsrID=%6, %2DedTime=getdate() "
               "where %2ID=%3 and %2Entry=%4\r"
               "select @saveerror=@@error, @saverowcount=@@rowcount\rend\relse\rbegin\r"
               "insert %1 (%2ID, %2Entry, %2ItmID, %2DedAQty, %2DedMQty, %2DedUsrID, %2DedTime) "
               "values (%3, %4, %7, %5, 0, %6, getdate())\r"
               "select @saveerror=@@error, @saverowcount=@@rowcount\rend\r")
               .arg(ATable, X, AID, AEntry, AQty, AUser, AItmID) +
           kCheckSaved;
}

// The batch of one match: the deduction record and the automatic quantities
// of the forecast's and the order's extension rows.
QString BuildMatchSQL(const QString& AForID, int AForEntry, const QString& AForItmID, const TOrderLine& AOrder,
                      double AForQty, double AOrdQty, const QString& AUserID)
{
    // Any type other than 2 is written against the export-order tables.
    const QString X = AOrder.OrdType == 2 ? QStringLiteral("SO") : QStringLiteral("SI");
    const QString forID = Q(AForID), forEntry = N(AForEntry), ordID = Q(AOrder.OrdID), ordEntry = N(AOrder.OrdEntry);
    const QString forQty = SQLQty(AForQty), ordQty = SQLQty(AOrdQty), user = Q(AUserID);
    // The forecast side is written in base units and the order side in the order's own unit. The
    // deduction record and both extension rows are each checked before the commit.
    QString sql = QStringLiteral("begin tran\rdeclare @saveerror int, @saverowcount int\r");
    sql += QStringLiteral("insert QZ_MRP_Deduction (DedForID, DedForEntry, DedOrdType, DedOrdID, DedOrdEntry, DedForQty, "
                          "DedOrdQty, DedManual, DedUsrID, DedTime) values (%1, %2, %3, %4, %5, %6, %7, 0, %8, getdate())\r")
               .arg(forID, forEntry, N(AOrder.OrdType), ordID, ordEntry, forQty, ordQty, user);
    sql += kCheckStatement;
    sql += BuildExtAddSQL(QStringLiteral("QZ_MRP_ForcastExt"), QStringLiteral("For"), forID, forEntry, Q(AForItmID),
                          forQty, user);
    sql += BuildExtAddSQL(QStringLiteral("QZ_MRP_") + X + QStringLiteral("Ext"), X, ordID, ordEntry,
                          Q(AOrder.OrdItmID), ordQty, user);
    sql += QStringLiteral("commit\r");
    return sql;
}

// Takes back the automatic deductions of the forecast lines in scope; returns
// at once when none of them carries one.
QString BuildTakeBackSQL(const QString& AForcastSelect, const QString& AHidden)
{
    // With deductions by lines the user may not see, his own alone are taken
    // back: the forecast keeps the others' quantity.
    const QString mine = AHidden.isEmpty() ? QString() : QStringLiteral(" and not (") + AHidden + u')';
    // The forecast lines in scope that carry an automatic quantity are gathered into a session
    // temporary table. A copy left over from an earlier batch on the same session is dropped
    // first.
    QString sql = QStringLiteral(
        "if exists (select * from tempdb.dbo.sysobjects where id=object_id('tempdb..#QZ_MRP_Forcast'))\r"
        "drop table #QZ_MRP_Forcast\r"
        "select x.ForID, x.ForEntry into #QZ_MRP_Forcast from QZ_MRP_ForcastExt as x join (");
    sql += AForcastSelect;
    sql += QStringLiteral(") as s on x.ForID=s.ForID and x.ForEntry=s.ForEntry where ForDedAQty>0");
    // Some automatic deductions may refer to hidden rows. In that case only lines holding at least
    // one visible automatic deduction are gathered, so a line whose automatic quantity comes
    // wholly from hidden rows is left alone.
    if (!mine.isEmpty())
        sql += QStringLiteral(" and exists (select 1 from QZ_MRP_Deduction where DedForID=x.ForID and DedForEntry=x.ForEntry "
                              "and DedManual=0") +
               mine + u')';
    // @@rowcount here is that of the select into. With no line gathered, the batch ends before its
    // transaction begins and nothing is changed.
    sql += QStringLiteral("\r"
                          "if @@error<>0 or @@rowcount=0\rreturn\r"
                          "begin tran\rdeclare @saveerror int, @saverowcount int\r");
    // The order-side updates check only @@error. An order type may have no deduction to take back,
    // and an update of zero rows is then correct rather than a failure.
    const QString onError = QStringLiteral("if @@error<>0\rbegin\rrollback\rraiserror ('', 16, 1)\rreturn\rend\r");
    // For each order type, the automatic quantities of the deductions being taken back are summed
    // per order line and subtracted from that line's extension row.
    for (const auto& [X, type] : {std::pair{QStringLiteral("SO"), 2}, std::pair{QStringLiteral("SI"), 4}}) {
        sql += QStringLiteral("update x set %1DedAQty=isnull(%1DedAQty,0)-DedOrdQty from (select DedOrdID, DedOrdEntry, "
                              "DedOrdQty=sum(DedOrdQty) from #QZ_MRP_Forcast join QZ_MRP_Deduction on ForID=DedForID and "
                              "ForEntry=DedForEntry where DedManual=0 and DedOrdType=%2%3 group by DedOrdID, DedOrdEntry) as r "
                              "join QZ_MRP_%1Ext as x on DedOrdID=%1ID and DedOrdEntry=%1Entry\r")
                   .arg(X, N(type), mine);
        sql += onError;
    }
    // With nothing hidden, the forecast's automatic quantity goes back to 0 outright. Otherwise
    // only the sum of the visible automatic deductions is subtracted, so the part others made
    // stays.
    if (mine.isEmpty())
        sql += QStringLiteral("update x set ForDedAQty=0 from #QZ_MRP_Forcast as s join QZ_MRP_ForcastExt as x on "
                              "s.ForID=x.ForID and s.ForEntry=x.ForEntry\r");
    else
        sql += QStringLiteral("update x set ForDedAQty=isnull(ForDedAQty,0)-isnull((select sum(DedForQty) from "
                              "QZ_MRP_Deduction where DedForID=x.ForID and DedForEntry=x.ForEntry and DedManual=0%1),0) "
                              "from #QZ_MRP_Forcast as s join QZ_MRP_ForcastExt as x on s.ForID=x.ForID and "
                              "s.ForEntry=x.ForEntry\r")
                   .arg(mine);
    sql += kCheckStatement;
    // The deduction records are deleted last. The updates above sum DedOrdQty and DedForQty from
    // these very rows, so deleting them earlier would leave nothing to subtract.
    sql += QStringLiteral("delete d from #QZ_MRP_Forcast join QZ_MRP_Deduction as d on ForID=DedForID and "
                          "ForEntry=DedForEntry where DedManual=0%1\r")
               .arg(mine);
    sql += kCheckStatement;
    sql += QStringLiteral("commit\r");
    return sql;
}

// The first statement of the run's transaction writes the run's lock row, so
// that a second run waits at this point until the first has committed and
// only then reads the quantities still open.
QString BuildLockSQL(const QString& AUserID)
{
    // The lock row is updated if it exists and inserted otherwise. The update holds its row lock
    // until the run commits, and the row's value becomes the running user's ID.
    return QStringLiteral("update QZ_SYS_SysSettings set SetValue=%1 where SetClass='QZ_MRP' and SetKey='AutoDeductLock'\r"
                          "if @@error<>0\rreturn\r"
                          "if @@rowcount=0\r"
                          "insert QZ_SYS_SysSettings (SetClass, SetKey, SetValue) values ('QZ_MRP', 'AutoDeductLock', %1)\r")
        .arg(Q(AUserID));
}

// The order select of one object: its lines with the unit factors that turn
// the order's quantity into base units.
QString BuildOrderSelect(const QString& AObjectID, const QString& X, const QString& AFilterCode)
{
    // An object the user may not open has no line of his: the same columns, no row.
    if (!MayOpenObject(InfoApplication->GetInfoObjectDef(AObjectID)))
        return QStringLiteral("select %1ID=cast(null as nvarchar(50)), %1Entry=0, %1CustID=cast(null as nvarchar(50)), "
                              "%1DelivDate=cast(null as datetime), %1ItmID=cast(null as nvarchar(50)), "
                              "%1BillQty=cast(0 as decimal(28,8)), OrigTag=cast(null as nvarchar(50)), "
                              "ItmProps=cast('' as nvarchar(100)), OrdUntFactor=cast(1 as decimal(28,8)), "
                              "OrdItmUntFactor=cast(1 as decimal(28,8)) where 1=0")
            .arg(X);
    // nullif(...,0) followed by isnull(...,1) makes a zero or missing unit factor count as 1. This
    // keeps the division in RunAutoDeduction away from zero.
    const QString fields = QStringLiteral("s.%1ID, s.%1Entry, s.%1CustID, s.%1DelivDate, s.%1ItmID, s.%1BillQty, "
                                          "OrigTag=$$OrigTag$$, ItmProps=isnull($$ItmProps$$, ''), "
                                          "OrdUntFactor=isnull(nullif(dedu.UntFactor,0),1), "
                                          "OrdItmUntFactor=isnull(nullif(dedb.UntFactor,0),1)")
                               .arg(X);
    // Only checked orders that are not themselves linked to a forecast can consume one.
    const QString filter = QStringLiteral("s.Checked=1 and s.%1ForcastID is null").arg(X);
    // These joins fetch the unit of the order line and the base unit of its item, whose factors
    // together convert the order quantity into base units.
    const QString units = QStringLiteral(
                              "left join QZ_Base_Unit as dedu with(nolock) on s.%1UntID=dedu.UntID "
                              "left join QZ_Base_ItemMaster as dedi with(nolock) on s.%1ItmID=dedi.ItmID "
                              "left join QZ_Base_Unit as dedb with(nolock) on dedi.ItmUnitID=dedb.UntID")
                              .arg(X);
    return BuildInfoObjectFilterSQL(AObjectID, fields, filter, AFilterCode, QString(), QString(), units);
}

} // namespace

// Builds a SQL condition over QZ_MRP_Deduction's columns, joined with or. It is empty when there
// is no application or no referred row is hidden. Each object's part comes from HiddenReferredRow,
// with the object's key columns paired to the deduction columns that refer to them. The order
// parts are qualified by DedOrdType because sales-order and export-order IDs share DedOrdID.
QString HiddenDeductionCondition(bool AOrders, bool AForcast)
{
    if (!InfoApplication)
        return QString();
    const auto def = [](const char* AObjectID) { return InfoApplication->GetInfoObjectDef(QLatin1String(AObjectID)); };
    QStringList hidden;
    if (AOrders)
        for (const auto& [id, X, type] : {std::tuple{"QZ_MRP.SO", "SO", "2"}, std::tuple{"QZ_MRP.SI", "SI", "4"}}) {
            const QString x = QLatin1String(X);
            const QString h = HiddenReferredRow(def(id), {{x + QStringLiteral("ID"), QStringLiteral("DedOrdID")},
                                                          {x + QStringLiteral("Entry"), QStringLiteral("DedOrdEntry")}},
                                                GlobalADOQuery);
            if (!h.isEmpty())
                hidden << QStringLiteral("(DedOrdType=%1 and %2)").arg(QLatin1String(type), h);
        }
    if (AForcast) {
        const QString h = HiddenReferredRow(def("QZ_MRP.Forcast"), {{QStringLiteral("ForID"), QStringLiteral("DedForID")},
                                                                    {QStringLiteral("ForEntry"), QStringLiteral("DedForEntry")}},
                                            GlobalADOQuery);
        if (!h.isEmpty())
            hidden << h;
    }
    return hidden.join(QStringLiteral(" or "));
}

// Day mode: with DaysBefore 3 and DaysAfter 2, day D gives D-3 to D+2. Week mode: QDate counts
// Monday as 1, so a Wednesday D gives D-2 to D+4. When weeks switch to months, a week reaching the
// switch day ends the day before it, and days from the switch day on use months whose begin is
// raised to the switch day. For example, with the switch on a month's 10th, the Monday 8th gives
// the 8th to the 9th, and the 11th gives the 10th to the month's last day. Without Span1Week,
// months are always used.
void GetAutoDeductWindow(const TAuotDeductOptions& AOptions, std::int64_t ADay, std::int64_t& ABegin,
                         std::int64_t& AEnd)
{
    if (!AOptions.SpanDeduct) {
        ABegin = ADay - AOptions.DaysBefore;
        AEnd = ADay + AOptions.DaysAfter;
        return;
    }
    const std::int64_t switchDay = DateToDay(AOptions.Span2Date);
    const bool weekSwitch = AOptions.Span1Week && AOptions.Span2Month;
    if (AOptions.Span1Week && !(weekSwitch && ADay >= switchDay)) {
        ABegin = ADay - kvos::DateOfDayNumber(ADay).dayOfWeek() + 1;
        AEnd = ABegin + 6;
        if (weekSwitch && AEnd >= switchDay)
            AEnd = switchDay - 1;
        return;
    }
    const QDate d = kvos::DateOfDayNumber(ADay);
    const QDate first(d.year(), d.month(), 1);
    ABegin = kvos::DayNumberOf(first);
    AEnd = kvos::DayNumberOf(first.addMonths(1)) - 1;
    if (weekSwitch && ABegin < switchDay)
        ABegin = switchDay;
}

// Returns false when there is no application, a select cannot be built, there is no connection, or
// the run fails. It returns true with no deduction when the user may not open forecasts.
// *ADeductions is set to the count only after a commit.
bool RunAutoDeduction(const TAuotDeductOptions& AOptions, int* ADeductions)
{
    if (ADeductions)
        *ADeductions = 0;
    int deductions = 0;
    if (!InfoApplication)
        return false;
    const QString userID = InfoApplication->LoginInfo.UserID;
    // A run deducts the lines the user's own grids show: none without forecasts.
    if (!MayOpenObject(InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Forcast"))))
        return true;
    const QString forcastSelect = BuildInfoObjectFilterSQL(
        QStringLiteral("QZ_MRP.Forcast"),
        QStringLiteral("s.ForID, s.ForEntry, s.ForCustID, s.ForDelivDate, s.ForItmID, s.ForQty, OrigTag=$$OrigTag$$, "
                       "ItmProps=isnull($$ItmProps$$, ''), ItmDecimal=i.ItmDecimal"),
        QStringLiteral("s.CanMRP<>0"), AOptions.ForcastFilterCode);
    const QString soSelect = BuildOrderSelect(QStringLiteral("QZ_MRP.SO"), QStringLiteral("SO"), AOptions.SOFilterCode);
    const QString siSelect = BuildOrderSelect(QStringLiteral("QZ_MRP.SI"), QStringLiteral("SI"), AOptions.SIFilterCode);
    if (forcastSelect.isEmpty() || soSelect.isEmpty() || siSelect.isEmpty())
        return false;

    // forQuery stays open across the whole walk, while ordQuery and exeQuery run for each forecast
    // line, so each needs a query of its own.
    std::unique_ptr<TADOQuery> exeQuery(NewPluginQuery());
    std::unique_ptr<TADOQuery> forQuery(NewPluginQuery());
    std::unique_ptr<TADOQuery> ordQuery(NewPluginQuery());
    TADOConnection* conn = exeQuery->Connection();
    if (!conn)
        return false;
    bool ok = false;
    try {
        // The lock is written before anything is read, so two runs never compute from the same
        // open quantities. The take-back runs before the forecast read so that the quantities it
        // frees are deducted again. Only the hidden-order condition is passed, because
        // forcastSelect already limits the forecast lines to those the user sees.
        kvado::ScopedTransaction tran(conn);
        Exec(exeQuery.get(), BuildLockSQL(userID));
        if (!AOptions.KeepLast)
            Exec(exeQuery.get(), BuildTakeBackSQL(forcastSelect, HiddenDeductionCondition(true, false)));

        // The open quantity is ForQty less the manual and automatic deductions. Within a delivery
        // date, customer and tag are sorted descending. Under SQL Server's collation, a line with
        // a customer or tag therefore takes orders before a line of the same date that has none.
        Open(forQuery.get(),
             QStringLiteral("select ForDelivDate, ForCustID, s.OrigTag, s.ForID, s.ForEntry, s.ForItmID, s.ItmProps, "
                            "s.ItmDecimal, "
                            "ForQty=ForQty-isnull(ForDedMQty,0)-isnull(ForDedAQty,0) from (") +
                 forcastSelect +
                 QStringLiteral(") as s left join QZ_MRP_ForcastExt as x on s.ForID=x.ForID and s.ForEntry=x.ForEntry "
                                "where isnull(ForDedADis,0)=0 and ForQty>isnull(ForDedMQty,0)+isnull(ForDedAQty,0) "
                                "order by ForDelivDate, ForCustID desc, OrigTag desc, s.ForID, s.ForEntry"));
        for (; !forQuery->Eof(); forQuery->Next()) {
            TField* date = forQuery->FieldByName(QStringLiteral("ForDelivDate"));
            if (date->IsNull())
                continue; // no delivery date, no window
            const QString forID = FieldStr(forQuery.get(), "ForID");
            const int forEntry = forQuery->FieldByName(QStringLiteral("ForEntry"))->AsInteger();
            const QString forItmID = FieldStr(forQuery.get(), "ForItmID");
            double rest = FieldQty(forQuery.get(), "ForQty");
            TField* itmDecimal = forQuery->FieldByName(QStringLiteral("ItmDecimal"));
            // Without an item decimal setting, the item's quantities are rounded to 8 places.
            const int decimals = itmDecimal->IsNull() ? 8 : EffectiveDecimals(itmDecimal->AsInteger());
            std::int64_t begin = 0, end = 0;
            GetAutoDeductWindow(AOptions, DateToDay(VariantToDateTime(date->Value())), begin, end);
            // The order lines are read again for every forecast line inside the same transaction.
            // Their open quantity therefore already has the earlier matches of this run
            // subtracted, and an order line partly taken shows only its rest.
            Open(ordQuery.get(), BuildOrderLinesSQL(forItmID, forID, forEntry, FieldStr(forQuery.get(), "ItmProps"),
                                                    FieldStr(forQuery.get(), "ForCustID"),
                                                    FieldStr(forQuery.get(), "OrigTag"), begin, end, soSelect, siSelect));
            std::vector<TOrderLine> orders;
            for (; !ordQuery->Eof(); ordQuery->Next()) {
                TOrderLine o;
                o.OrdType = ordQuery->FieldByName(QStringLiteral("OrdType"))->AsInteger();
                o.OrdID = FieldStr(ordQuery.get(), "SOID");
                o.OrdEntry = ordQuery->FieldByName(QStringLiteral("SOEntry"))->AsInteger();
                o.OrdItmID = FieldStr(ordQuery.get(), "SOItmID");
                o.OpenQty = FieldQty(ordQuery.get(), "SOQty");
                // The factor is the order unit's factor over the item's base unit factor. For
                // example, boxes at 12 and pieces at 1 give 12 base units per box.
                o.Factor = FieldQty(ordQuery.get(), "SOUntFactor") / FieldQty(ordQuery.get(), "SOItmUntFactor");
                if (!std::isfinite(o.Factor) || !(o.Factor > 0))
                    o.Factor = 1;
                orders.push_back(o);
            }
            // All order lines are collected and the query is closed before any match is written.
            ordQuery->Close();
            for (const TOrderLine& o : orders) {
                if (rest <= kQtyResidue)
                    break;
                // Both sides in base units; the order's part goes back to its own unit.
                // A converted quantity keeps the item's decimals, so that the rest of a
                // line cut before (kept in the order's unit) is again a whole number of
                // base units.
                const double openBase = o.Factor == 1 ? o.OpenQty : RoundTo(o.OpenQty * o.Factor, decimals);
                double forQty = openBase;
                double ordQty = o.OpenQty;
                if (openBase > rest) {
                    forQty = rest;
                    ordQty = RoundTo(rest / o.Factor, 8);
                }
                if (forQty <= kQtyResidue || ordQty <= kQtyResidue)
                    continue;
                Exec(exeQuery.get(), BuildMatchSQL(forID, forEntry, forItmID, o, forQty, ordQty, userID));
                ++deductions;
                // The rest is rounded to 8 decimals after each match so that repeated subtractions
                // leave no drift below kQtyResidue.
                rest = RoundTo(rest - forQty, 8);
            }
        }
        forQuery->Close();
        tran.Commit();
        ok = true;
    } catch (const Exception& e) {
        // Rolled back by now: the box keeps no lock while it is up.
        ok = false;
        ShowADOError(e, exeQuery.get());
    }
    if (ok && ADeductions)
        *ADeductions = deductions;
    // Runs after either outcome. It drops the temporary table that the take-back batch may have
    // left on the session.
    ExecSQLText(exeQuery.get(),
                QStringLiteral("if object_id('tempdb..#QZ_MRP_Forcast') is not null\rdrop table #QZ_MRP_Forcast"), false,
                false, false);
    return ok;
}
