// What the main-demand fetch asks of the database, built as SQL text: the pick
// sources and their select, the bill look-ups, the carry-over and the replace.
#include "untMRPFetch.h"
#include "DayNumbers.h"

#include "Ado.h"
#include "EscapeKey.h"
#include "Exceptions.h"
#include "MessageBox.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "famItemSetting.h"
#include "dlgCheckOptions.h"
#include "untInfoObjectDef.h"
#include "untMRPDataTypes.h"
#include "untMRPUtils.h"
#include "untMRPViewUtils.h"
#include "untMainItemCheck.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <cmath>

using namespace untMRPUtils;

namespace {

// The columns of a stored row from ManPeriod to ManHints, as the carry-over
// and the replace batch list them.
const QString kStoredColumns = QStringLiteral(
    "ManPeriod, ManBillType, ManBillID, ManBillNo, ManBillEntry, ManBillDate, ManBillQty, ManDeptID, ManSuppID,ManOrigType, "
    "ManOrigID, ManOrigNo, ManOrigEntry, ManOrigItmID, ManOrigCustID, ManOrigCustPO, ManOrigTag, ManOrigSubTag, "
    "ManGroupType, ManGroupNo, ManDate, ManPriority,ManItmID, ManItmProps, ManItmProp1, ManItmProp2, ManItmProp3, "
    "ManItmProp4, ManItmProp5, ManItmProp6, ManItmProp7, ManItmProp8, ManItmProp9, ManItmProp10,ManBomType, ManBomID, "
    "ManExeQty, ManDedQty, ManNeedQty, ManAdjQty, ManQty, ManNote, ManHints");

QString Prefixed(const QString& AColumns, const QString& AAlias)
{
    QStringList parts = AColumns.split(u',');
    for (QString& p : parts) {
        const bool blank = p.startsWith(u' ');
        p = (blank ? QStringLiteral(" ") : QString()) + AAlias + u'.' + p.trimmed();
    }
    return parts.join(u',');
}

QString SourcePrefix(const QString& AObjectID)
{
    static const QHash<QString, QString> prefixes = {
        {QStringLiteral("qz_mrp.so"), QStringLiteral("SO")},     {QStringLiteral("qz_mrp.si"), QStringLiteral("SI")},
        {QStringLiteral("qz_mrp.forcast"), QStringLiteral("For")}, {QStringLiteral("qz_mrp.mo"), QStringLiteral("MO")},
        {QStringLiteral("qz_mrp.mr"), QStringLiteral("MR")},     {QStringLiteral("qz_mrp.oo"), QStringLiteral("OO")},
        {QStringLiteral("qz_mrp.or"), QStringLiteral("OR")}};
    return prefixes.value(AObjectID.toLower());
}

QString FieldCases(const QString& AObjectID, const QStringList& AFieldIDs)
{
    QString result;
    for (const QString& id : AFieldIDs) {
        QString part;
        if (BuildFieldValueCaseSQL(AObjectID, id, part))
            result += part;
    }
    return result;
}

QStringList PropFieldIDs(const QString& APrefix)
{
    QStringList ids;
    for (int i = 1; i <= 10; ++i)
        ids << APrefix + QStringLiteral("ItmProp%1").arg(i);
    return ids;
}

const QString kMacroColumns = QStringLiteral(
    "[#ItmProps]=$$ItmProps$$, [#ItmProp1]=$$ItmProp1$$, [#ItmProp2]=$$ItmProp2$$, [#ItmProp3]=$$ItmProp3$$, "
    "[#ItmProp4]=$$ItmProp4$$,[#ItmProp5]=$$ItmProp5$$, [#ItmProp6]=$$ItmProp6$$, [#ItmProp7]=$$ItmProp7$$, "
    "[#ItmProp8]=$$ItmProp8$$, [#ItmProp9]=$$ItmProp9$$,[#ItmProp10]=$$ItmProp10$$, [#OrigTag]=$$OrigTag$$, "
    "[#OrigSubTag]=$$OrigSubTag$$, [#MRPGroupType]=$$MRPGroupType$$, [#MRPGroupNo]=$$MRPGroupNo$$,");

} // namespace


TMRPSelectCache& MainImportLookupCache()
{
    static TMRPSelectCache cache;
    return cache;
}

int MainDemandPeriodIndex(const TPlanPeriods& APeriods, TDateTime ADate)
{
    const int found = FindPlanPeriodIndex(APeriods, ADate);
    if (found >= 0 || APeriods.empty())
        return std::max(found, 0);
    const std::int64_t day = DateToDay(ADate);
    if (day < DateToDay(APeriods.front().DateBegin))
        return 0;
    for (int i = 0; i < int(APeriods.size()); ++i)
        if (DateToDay(APeriods[size_t(i)].DateBegin) > day)
            return i;
    return int(APeriods.size()) - 1;
}

bool GetMainPickSource(TMRPMainImportType AType, TMRPMainPickSource& ASource)
{
    // Every source offers only lines whose item may stand in the main demand
    // (enabled, taking part in planning), as the editor takes a typed one.
    const QString fit = MainItemFitSQL(QStringLiteral("i"), QStringLiteral("mt"));
    const QString skip = QStringLiteral("s.CanMRP<>0 and ") + fit;
    auto bomJoin = [](const QString& X) {
        return QStringLiteral(" join (select distinct %1ID, %1Entry from QZ_MRP_%1BOM as s with(nolock) left join "
                              "QZ_MRP_ItemSetting as mt with(nolock) on s.BomItmID=mt.ItmID where s.CanMRP<>0 and "
                              "s.BomQty>0 and s.BomRole=0 and (mt.ItmMrpSkip=0 or mt.ItmMrpSkip is null)) as tmpo on "
                              "s.%1ID=tmpo.%1ID and s.%1Entry=tmpo.%1Entry")
            .arg(X);
    };
    auto order = [](const QString& X) { return QStringLiteral("s.%1DelivDate, s.%1No, s.%1Entry").arg(X); };
    switch (AType) {
    case itSelectSO: ASource = {QStringLiteral("QZ_MRP.SO"), 2, skip, QString(), order(QStringLiteral("SO"))}; return true;
    case itSelectSI: ASource = {QStringLiteral("QZ_MRP.SI"), 4, skip, QString(), order(QStringLiteral("SI"))}; return true;
    case itSelectForcast:
        ASource = {QStringLiteral("QZ_MRP.Forcast"), 8, skip, QString(), order(QStringLiteral("For"))};
        return true;
    case itSelectMO:
        ASource = {QStringLiteral("QZ_MRP.MO"), 22, skip, bomJoin(QStringLiteral("MO")), order(QStringLiteral("MO"))};
        return true;
    case itSelectMR: ASource = {QStringLiteral("QZ_MRP.MR"), 34, skip, QString(), order(QStringLiteral("MR"))}; return true;
    case itSelectOO:
        ASource = {QStringLiteral("QZ_MRP.OO"), 24, skip, bomJoin(QStringLiteral("OO")), order(QStringLiteral("OO"))};
        return true;
    case itSelectOR: ASource = {QStringLiteral("QZ_MRP.OR"), 36, skip, QString(), order(QStringLiteral("OR"))}; return true;
    case itMRPSupplies:
        ASource = {QStringLiteral("QZ_MRP.MRP.Supplies"), 0,
                   QStringLiteral("s.SupSchIID=%d and s.SupBillType in (22, 34, 42, 44, 24, 36, 52, 54, 62, 64, 66) and s.SupQty>0 and ") + fit,
                   QStringLiteral("join QZ_MRP_Schemes as sch with(nolock) on s.SupSchIID=sch.SchIID"),
                   QStringLiteral("s.SupDate, s.SupBillType, s.SupBillNo, s.SupBillEntry")};
        return true;
    default: return false;
    }
}

QString BuildMainPickSelect(TMRPMainImportType AType)
{
    TMRPMainPickSource src;
    if (!GetMainPickSource(AType, src))
        return QString();
    const QString id = src.ObjectID;
    if (AType == itMRPSupplies)
        return QStringLiteral(
                   "[#BillType]=s.SupBillType, [#BillID]=(case when s.SupBillID<>'' then s.SupBillID else s.SupSchIID end), "
                   "[#ItmID]=s.SupItmID, [#DeptID]=s.SupDeptID,[#OrigType]=s.SupOrigType, [#OrigID]=s.SupOrigID, "
                   "[#OrigNo]=s.SupOrigNo, [#OrigEntry]=s.SupOrigEntry, [#OrigItmID]=s.SupOrigItmID,"
                   "[#OrigCustID]=s.SupOrigCustID, [#OrigCustPO]=s.SupOrigCustPO, [#SuppID]=s.SupSuppID, "
                   "[#BomType]=s.SupBomType, [#BomID]=s.SupBomID,[需求日期]=s.SupDate, [单据编号]=(case when "
                   "s.SupBillID<>'' then s.SupBillNo else cast(s.SupBillNo+'@'+sch.SchName as nvarchar(80)) end),"
                   "[单据行]=(case when s.SupBillID<>'' then s.SupBillEntry else s.SupIID end), [产品代码]=i.ItmNo, "
                   "[产品名称]=i.ItmName, [规格型号]=i.ItmSpec,") +
               FieldCases(id, PropFieldIDs(QStringLiteral("Sup"))) +
               QStringLiteral("[生产单位]=isnull(p.SuppName, d.DeptName), [备注]=s.SupNote, [单据数量]=s.SupBillQty, "
                              "[已交数量]=isnull(s.SupBillQty,0)-isnull(s.SupQty,0), [需求数量]=s.SupQty,"
                              "[单位]=u.UntName, [BOM]=$$BomNo$$, [单据日期]=s.SupBillDate, [客户]=c.CustName, "
                              "[客户单号]=s.SupOrigCustPO, [源需求单号]=s.SupOrigNo,") +
               FieldCases(id, {QStringLiteral("SupOrigTag"), QStringLiteral("SupOrigSubTag"), QStringLiteral("SupGroupType"),
                               QStringLiteral("SupGroupNo")}) +
               QStringLiteral("[#ItmProps]=s.SupItmProps, [#ItmProp1]=s.SupItmProp1, [#ItmProp2]=s.SupItmProp2, "
                              "[#ItmProp3]=s.SupItmProp3, [#ItmProp4]=s.SupItmProp4,[#ItmProp5]=s.SupItmProp5, "
                              "[#ItmProp6]=s.SupItmProp6, [#ItmProp7]=s.SupItmProp7, [#ItmProp8]=s.SupItmProp8, "
                              "[#ItmProp9]=s.SupItmProp9,[#ItmProp10]=s.SupItmProp10, [#OrigTag]=s.SupOrigTag, "
                              "[#OrigSubTag]=s.SupOrigSubTag, [#MRPGroupType]=s.SupGroupType, [#MRPGroupNo]=s.SupGroupNo,"
                              "[#ExeQty]=isnull(s.SupBillQty,0)-isnull(s.SupQty,0), [#Hints]=s.SupHints");

    const QString X = SourcePrefix(id);
    const QString bt = QString::number(src.BillType);
    const bool sales = AType <= itSelectForcast;
    QString sql = QStringLiteral("[#BillType]=%1, [#BillID]=s.%2ID, [#ItmID]=s.%2ItmID, [#DeptID]=s.%2DeptID,").arg(bt, X);
    const QString note = QStringLiteral("[备注]=left(isnull(s.%1Note,'')+'  '+isnull(s.%1Remark,''), 500)").arg(X);
    if (sales) {
        sql += QStringLiteral("[#OrigType]=%1, [#OrigID]=s.%2ID, [#OrigNo]=s.%2No, [#OrigEntry]=s.%2Entry, [#OrigItmID]=s.%2ItmID,")
                   .arg(bt, X);
        sql += QStringLiteral("[#OrigCustID]=s.%1CustID, [#OrigCustPO]=s.%1CustPO, [#SuppID]=cast(null as char(1)), "
                              "[#BomType]=s.%1BomType, [#BomID]=s.%1BomID,")
                   .arg(X);
        sql += QStringLiteral("[需求日期]=s.%1DelivDate, [单据编号]=s.%1No, [单据行]=s.%1Entry, [物料代码]=i.ItmNo, "
                              "[物料名称]=i.ItmName, [规格型号]=i.ItmSpec,")
                   .arg(X);
        sql += FieldCases(id, PropFieldIDs(QString()));
        sql += QStringLiteral("[客户]=c.CustName, [客户单号]=s.%1CustPO, ").arg(X) + note +
               QStringLiteral(", [单据数量]=s.%1BillQty,").arg(X);
        if (AType == itSelectForcast)
            sql += QStringLiteral("[已执行数]=s.ForOkQty, [需求数量]=s.ForQty, [单位]=ub.UntName, [BOM]=$$BomNo$$, "
                                  "[部门]=d.DeptName, [单据日期]=s.ForDate,");
        else
            sql += QStringLiteral("[已交数量]=s.%1OkQty, [需求数量]=s.%1Qty, [单位]=ub.UntName, [BOM]=$$BomNo$$, "
                                  "[部门]=d.DeptName, [业务员]=e.EmpName, [单据日期]=s.%1Date,")
                       .arg(X);
    } else {
        const bool outsourced = AType == itSelectOO || AType == itSelectOR;
        sql += QStringLiteral("[#OrigType]=$$OrigType$$, [#OrigID]=$$OrigID$$, [#OrigNo]=$$OrigNo$$, "
                              "[#OrigEntry]=$$OrigEntry$$, [#OrigItmID]=$$OrigItmID$$,");
        sql += QStringLiteral("[#OrigCustID]=$$OrigCustID$$, [#OrigCustPO]=$$OrigCustPO$$, [#SuppID]=%1, "
                              "[#BomType]=s.%2BomType, [#BomID]=s.%2BomID,")
                   .arg(outsourced ? QStringLiteral("s.%1SuppID").arg(X) : QStringLiteral("cast(null as char(1))"), X);
        sql += QStringLiteral("[需求日期]=s.%1DelivDate, [单据编号]=s.%1No, [单据行]=s.%1Entry, [产品代码]=i.ItmNo, "
                              "[产品名称]=i.ItmName, [规格型号]=i.ItmSpec,")
                   .arg(X);
        sql += FieldCases(id, PropFieldIDs(QString()));
        sql += QStringLiteral("[生产单位]=%1, ").arg(outsourced ? QStringLiteral("p.SuppName") : QStringLiteral("d.DeptName")) +
               note + QStringLiteral(", ") + (AType == itSelectMO ? QStringLiteral("[状态]=s.MOStatus, ") : QString()) +
               QStringLiteral("[单据数量]=s.%1BillQty, [已交数量]=s.%1OkQty,").arg(X);
        sql += QStringLiteral("[需求数量]=s.%1Qty, [单位]=ub.UntName, [BOM]=$$BomNo$$, [单据日期]=s.%1Date, "
                              "[客户]=$$OrigCust$$, [客户单号]=$$OrigCustPO$$, [源需求单号]=$$OrigNo$$,")
                   .arg(X);
    }
    sql += FieldCases(id, {QStringLiteral("OrigTag"), QStringLiteral("OrigSubTag"), QStringLiteral("MRPGroupType"),
                           QStringLiteral("MRPGroupNo")});
    sql += kMacroColumns;
    if (AType == itSelectMR)
        sql += QStringLiteral("[#ExeQty]=cast(null as float), [#Hints]=cast(null as char(1))");
    else
        sql += QStringLiteral("[#ExeQty]=s.%1OkQty, [#Hints]=cast(null as char(1))").arg(X);
    return sql;
}

QString BuildBillLookupSelect(const QString& AObjectID)
{
    const QString X = SourcePrefix(AObjectID);
    const bool sales = X == QLatin1String("SO") || X == QLatin1String("SI") || X == QLatin1String("For");
    const bool outsourced = X == QLatin1String("OO") || X == QLatin1String("OR");
    QString sql = QStringLiteral("BillType=%0:d, BillID=s.") + X + QStringLiteral("ID, BillEntry=s.") + X +
                  QStringLiteral("Entry, BilllDate=s.") + X + QStringLiteral("Date, BillQty=s.") + X +
                  QStringLiteral("BillQty,ItmID=s.") + X + QStringLiteral("ItmID, SuppID=") +
                  (outsourced ? QStringLiteral("s.") + X + QStringLiteral("SuppID") : QStringLiteral("cast(null as char(1))")) +
                  QStringLiteral(", DeptID=s.") + X + QStringLiteral("DeptID, BomType=s.") + X + QStringLiteral("BomType, BomID=s.") +
                  X + QStringLiteral("BomID, NeedDate=s.") + X + QStringLiteral("DelivDate, NeedQty=s.") + X + QStringLiteral("Qty,");
    if (sales)
        sql += QStringLiteral("OrigType=%0:d, OrigID=s.") + X + QStringLiteral("ID, OrigNo=s.") + X +
               QStringLiteral("No, OrigEntry=s.") + X + QStringLiteral("Entry, OrigItmID=s.") + X +
               QStringLiteral("ItmID, OrigCustID=s.") + X + QStringLiteral("CustID, OrigCustPO=s.") + X + QStringLiteral("CustPO,");
    else
        sql += QStringLiteral("OrigType=$$OrigType$$, OrigID=$$OrigID$$, OrigNo=$$OrigNo$$, OrigEntry=$$OrigEntry$$, "
                              "OrigItmID=$$OrigItmID$$, OrigCustID=$$OrigCustID$$, OrigCustPO=$$OrigCustPO$$,");
    sql += QStringLiteral("ItmProps=$$ItmProps$$, ItmProp1=$$ItmProp1$$, ItmProp2=$$ItmProp2$$, ItmProp3=$$ItmProp3$$, "
                          "ItmProp4=$$ItmProp4$$,ItmProp5=$$ItmProp5$$, ItmProp6=$$ItmProp6$$, ItmProp7=$$ItmProp7$$, "
                          "ItmProp8=$$ItmProp8$$, ItmProp9=$$ItmProp9$$,ItmProp10=$$ItmProp10$$, OrigTag=$$OrigTag$$, "
                          "OrigSubTag=$$OrigSubTag$$, MRPGroupType=$$MRPGroupType$$, MRPGroupNo=$$MRPGroupNo$$");
    return sql;
}

QString BuildBillLookupCondition(const QString& AObjectID)
{
    const QString X = SourcePrefix(AObjectID);
    return QStringLiteral("s.%1No=%1:s and (s.%1Entry=%2:d or %2:d=0) and i.ItmNo=%3:s and s.CanMRP=1")
        .replace(QStringLiteral("%1No"), X + QStringLiteral("No"))
        .replace(QStringLiteral("%1Entry"), X + QStringLiteral("Entry"));
}

QString FormatBillLookup(const QString& AStatement, int ABillType, const QString& ABillNo, int ALine, const QString& AItemNo)
{
    QString sql = AStatement;
    sql.replace(QStringLiteral("%0:d"), QString::number(ABillType));
    sql.replace(QStringLiteral("%2:d"), QString::number(ALine));
    // The quoted texts last, so that their own characters are never read as placeholders.
    const QString bill = QStringLiteral("\x01" "1\x01"), item = QStringLiteral("\x01" "3\x01");
    sql.replace(QStringLiteral("%1:s"), bill);
    sql.replace(QStringLiteral("%3:s"), item);
    sql.replace(bill, QuoteSQL(ABillNo));
    sql.replace(item, QuoteSQL(AItemNo));
    return sql;
}

QString BuildMainCarryOverSQL(int ASchemeIID)
{
    return BuildMainCarryOverSQL(ASchemeIID, -1, -1, -1);
}

QString BuildMainCarryOverSQL(int ASchemeIID, int AGathered, int AFrom, int ATo)
{
    return QStringLiteral("insert #QZ_MRP_Main (") + kStoredColumns + QStringLiteral(")\rselect ") +
           Prefixed(kStoredColumns, QStringLiteral("m")) +
           QStringLiteral(" from QZ_MRP_Main as m with(nolock) left join #QZ_MRP_Main as s with(nolock) on ") +
           (AGathered >= 0 ? QStringLiteral("s.ManIID<=%1 and ").arg(AGathered) : QString()) +
           QStringLiteral("m.ManBillType=s.ManBillType and m.ManBillEntry=s.ManBillEntry and ((m.ManBillType<>12 and "
                          "isnull(m.ManBillID,'')<>'' and m.ManBillID=s.ManBillID) or (m.ManBillType=12 and "
                          "isnull(m.ManBillNo,'')=isnull(s.ManBillNo,'') and m.ManItmID=s.ManItmID and "
                          "m.ManItmProps=s.ManItmProps)) where m.ManSchIID=%1")
               .arg(ASchemeIID) +
           (AFrom >= 0 ? QStringLiteral(" and m.ManIID between %1 and %2").arg(AFrom).arg(ATo) : QString()) +
           QStringLiteral(" and s.ManIID is null");
}

QString BuildMainReplaceSQL(int ASchemeIID)
{
    return QStringLiteral("delete QZ_MRP_Main where ManSchIID=%1\rif @@error<>0\rreturn\rdeclare @date datetime\r"
                          "select @date=getdate()\rupdate QZ_MRP_Schemes set SchState=(case when SchMrpRunTime is null "
                          "then %2 else %3 end), SchMpsRunTime=@date, SchMpsUpdTime=@date, SchMaxTime=@date where "
                          "SchIID=%1\rif @@error<>0\rreturn\rinsert QZ_MRP_Main (ManSchIID, ManIID, ")
               .arg(ASchemeIID)
               .arg(int(psMainDemandReady))
               .arg(int(psMainDemandChanged)) +
           kStoredColumns + QStringLiteral(")\rselect %1, ManIID, ").arg(ASchemeIID) + kStoredColumns +
           QStringLiteral(" from #QZ_MRP_Main");
}
