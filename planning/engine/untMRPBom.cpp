#include "untMRPBom.h"
#include "untMRPIssueQty.h"
#include "untMRPUtils.h"
#include <algorithm>
#include <cmath>

using namespace untMRPUtils;

namespace untMRPBom {

TBadBomKind CheckBomLine(bool careItemLossRate, int losType, bool bomFixed, double bomBaseQty, double bomPrdOkRate,
                         double bomLossRate)
{
    // The line as the issue rule works it out: without the scheme's loss no
    // yield is charged, so none is asked for.
    untMRPIssueQty::TIssueLine line;
    line.BomFixed = bomFixed;
    line.BomBaseQty = bomBaseQty;
    line.BomPrdOkRate = careItemLossRate ? bomPrdOkRate : 100;
    switch (untMRPIssueQty::CheckIssueLine(line)) {
    case untMRPIssueQty::ibBaseQty: return bkBaseQty;
    case untMRPIssueQty::ibYield: return bkYield;
    default: break;
    }
    if (careItemLossRate && losType == 1 && bomLossRate >= 100)
        return bkLossRate;
    return bkNone;
}

QString BadBomMessage(TBadBomKind kind, const QString& itemNo, const QString& bomNo)
{
    QString text;
    switch (kind) {
    case bkBaseQty: text = untMRPDataTypes::SBadBomBaseQty(); break;
    case bkYield: text = untMRPDataTypes::SBadBomYield(); break;
    case bkLossRate: text = untMRPDataTypes::SBadBomLossRate(); break;
    default: return QString();
    }
    return FormatMessage(text, {itemNo, bomNo});
}

int BomDemandBillType(int parentBillType)
{
    switch (parentBillType) {
    case btMR: case btPMO: case btPMOX: case btPMOS: return btPMOD;
    case btOR: case btPOO: case btPOOX: case btPOOS: return btPOOD;
    case btPX: return btVirD;
    default: return 0;
    }
}

std::pair<int, QString> BomDemandGroup(int itmMrpGroup, int supOrigType, const QString& supOrigID,
                                       const QString& supOrigNo, int supOrigEntry, const QString& supOrigTag,
                                       const QString& supOrigSubTag, const QString& custName, int supGroupType,
                                       const QString& supGroupNo)
{
    const bool customerDoc = supOrigType == 2 || supOrigType == 4;
    const QString noWithEntry = supOrigNo + (supOrigEntry != 0 ? QLatin1Char('/') + QString::number(supOrigEntry)
                                                               : QString());
    switch (itmMrpGroup) {
    case 1:
        if (customerDoc && !supOrigID.isEmpty())
            return {supOrigEntry != 0 ? (supOrigType == 2 ? 1 : 3) : (supOrigType == 2 ? 2 : 4), noWithEntry};
        break;
    case 2:
        if (customerDoc && !supOrigID.isEmpty())
            return {supOrigType == 2 ? 2 : 4, supOrigNo};
        break;
    case 3:
        if (!supOrigTag.isEmpty() || !supOrigSubTag.isEmpty())
            return {9, !supOrigSubTag.isEmpty() ? supOrigSubTag : supOrigTag};
        break;
    case 4:
        if (customerDoc && !supOrigNo.isEmpty())
            return {9, noWithEntry};
        break;
    case 5:
        if (customerDoc && !supOrigNo.isEmpty())
            return {9, supOrigNo};
        break;
    case 6:
        if (!custName.isEmpty())
            return {9, custName};
        break;
    case 9:
        return {supGroupType, supGroupNo};
    default:
        break;
    }
    return {0, QString()};
}

namespace {
const char* const kCustDocWithID = "SupOrigType in (2, 4) and isnull(SupOrigID,'')<>''";
const char* const kCustDocWithNo = "SupOrigType in (2, 4) and isnull(SupOrigNo,'')<>''";
const char* const kTagged = "(isnull(SupOrigTag,'')<>'' or isnull(SupOrigSubTag,'')<>'')";
const char* const kNoWithEntry =
    "isnull(SupOrigNo,'')+(case when isnull(SupOrigEntry,0)<>0 then '/'+cast(SupOrigEntry as nvarchar(10)) else '' end)";
} // namespace

QString BuildBomGroupTypeSQL(const QString& mrpGroup)
{
    return QStringLiteral("(case %4"
                          " when 1 then (case when %1 then (case when isnull(SupOrigEntry,0)<>0 then (case SupOrigType "
                          "when 2 then 1 else 3 end) else (case SupOrigType when 2 then 2 else 4 end) end) else 0 end)"
                          " when 2 then (case when %1 then (case SupOrigType when 2 then 2 else 4 end) else 0 end)"
                          " when 3 then (case when %3 then 9 else 0 end)"
                          " when 4 then (case when %2 then 9 else 0 end)"
                          " when 5 then (case when %2 then 9 else 0 end)"
                          " when 6 then (case when isnull(c.CustName,'')<>'' then 9 else 0 end)"
                          " when 9 then SupGroupType else 0 end)")
        .arg(QLatin1String(kCustDocWithID), QLatin1String(kCustDocWithNo), QLatin1String(kTagged), mrpGroup);
}

QString BuildBomGroupNoSQL(const QString& mrpGroup)
{
    return QStringLiteral("(case %4"
                          " when 1 then (case when %1 then %3 else '' end)"
                          " when 2 then (case when %1 then isnull(SupOrigNo,'') else '' end)"
                          " when 3 then (case when isnull(SupOrigSubTag,'')<>'' then SupOrigSubTag else "
                          "isnull(SupOrigTag,'') end)"
                          " when 4 then (case when %2 then %3 else '' end)"
                          " when 5 then (case when %2 then isnull(SupOrigNo,'') else '' end)"
                          " when 6 then isnull(c.CustName,'')"
                          " when 9 then SupGroupNo else '' end)")
        .arg(QLatin1String(kCustDocWithID), QLatin1String(kCustDocWithNo), QLatin1String(kNoWithEntry), mrpGroup);
}

QString BuildBomFetchSQL(int level)
{
    return QStringLiteral("truncate table #QZ_MRP_RefGetBOM\rtruncate table #QZ_MRP_BOM\rtruncate table "
                          "#QZ_MRP_LineQty\rinsert #QZ_MRP_RefGetBOM "
                          "(PrdID, BomType, BomID)\rselect distinct SupItmID, SupBomType, SupBomID from "
                          "#QZ_MRP_Supplies with(nolock) join #QZ_MRP_ItemLowestCode as l with(nolock) on "
                          "SupItmID=l.ItmID where LowestCode=%1 and SupBillType in (%2, %3, %4, %5, %6, %7, %8, %9, "
                          "%10)\rexec QZ_MRP_GetBOM")
        .arg(level)
        .arg(btMR).arg(btPMO).arg(btPMOX).arg(btPMOS).arg(btOR).arg(btPOO).arg(btPOOX).arg(btPOOS)
        .arg(btPX);
}

namespace {

// The condition on the supplies whose bills a level explodes (tmpman: the
// main items, joined from need scope 5 on); lineCondition, that on their
// lines, goes where the explosion has always put it.
QString ExplodedWhere(int level, int planNeedScope, const QString& lineCondition)
{
    QString sql = QStringLiteral(" where LowestCode=%1 and (SupBillType in (%2, %3, %4, %5)")
                      .arg(level)
                      .arg(btMR)
                      .arg(btPMO)
                      .arg(btOR)
                      .arg(btPOO);
    if (planNeedScope >= 5)
        sql += QStringLiteral(" and tmpman.ManItmID is not null");
    sql += QStringLiteral(" or SupBillType in (%1, %2, %3, %4, %5)) and ")
               .arg(btPMOX)
               .arg(btPMOS)
               .arg(btPOOX)
               .arg(btPOOS)
               .arg(btPX);
    sql += lineCondition;
    sql += planNeedScope != 0 ? QStringLiteral("(SupAllotQty>0 or SupPDmdIID=-1)") : QStringLiteral("SupQty>0");
    return sql;
}

QString MainItemsJoin(int planNeedScope)
{
    return planNeedScope >= 5 ? QStringLiteral(" left join #QZ_MRP_MainItems as tmpman with(nolock) on "
                                               "SupItmID=tmpman.ManItmID and SupItmProps=tmpman.ManItmProps and "
                                               "SupGroupType=tmpman.ManGroupType and SupGroupNo=tmpman.ManGroupNo")
                              : QString();
}

// From and where of the level's exploded supplies joined to their bill's
// lines, with the supply's customer when withCustomer; lineJoins are joined
// after the bill and lineCondition is the lines' condition.
QString ExplodedFromWhere(int level, int planNeedScope, bool withCustomer, const QString& lineJoins,
                          const QString& lineCondition)
{
    // The supply's customer is joined before its bill's lines, so that it is
    // read once per supply, not once per line.
    return QStringLiteral(" from #QZ_MRP_Supplies with(nolock) join #QZ_MRP_ItemLowestCode as l with(nolock) on "
                          "SupItmID=l.ItmID")
           + (withCustomer ? QStringLiteral(" left join QZ_Base_Customer as c with(nolock) on SupOrigCustID=c.CustID")
                           : QString())
           + QStringLiteral(" join #QZ_MRP_BOM as b with(nolock) on SupBomType=BomType and SupBomID=BomID and BomRole=0")
           + lineJoins + MainItemsJoin(planNeedScope) + ExplodedWhere(level, planNeedScope, lineCondition);
}

} // namespace

QString BuildExplodedParentsSelectSQL(int level, int planNeedScope, int afterSupIID, int pageRows)
{
    return QStringLiteral("select ") + (pageRows > 0 ? QStringLiteral("top %1 ").arg(pageRows) : QString())
           + QStringLiteral("SupIID, SupQty, SupHints, SupDate, SupDrawDate, SupLeadDays, SupBillType, "
                            "SupPDmdIID, pt.ItmFixLeadTime, pt.ItmVarLeadTime, pt.ItmVarLeadLot, pt.ItmPutInteger, "
                            "pi.ItmDecimal, BomLines=(select count(*) from #QZ_MRP_BOM as b with(nolock) where "
                            "b.BomType=SupBomType and b.BomID=SupBomID and b.BomRole=0) from #QZ_MRP_Supplies "
                            "with(nolock) join #QZ_MRP_ItemLowestCode as l with(nolock) on SupItmID=l.ItmID left join "
                            "QZ_MRP_ItemSetting as pt with(nolock) on SupItmID=pt.ItmID left join QZ_Base_ItemMaster as "
                            "pi with(nolock) on SupItmID=pi.ItmID")
           + MainItemsJoin(planNeedScope) + ExplodedWhere(level, planNeedScope, QString())
           + QStringLiteral(" and SupIID>%1 order by SupIID").arg(afterSupIID);
}

QString BuildExplodedLinesSelectSQL(int level, int planNeedScope, int afterSupIID, int upToSupIID)
{
    // A component the item master lacks, or that the MRP skips, is no line
    // to explode.
    return QStringLiteral("select SupIID, BomIID, BomBeginDate, BomEndDate, BomFixed, BomQty, BomUQty, u.UntFactor, "
                          "BomBaseQty, BomPercent=isnull(BomPercent,100), BomPrdOkRate, BomLossRate, LossText=")
           + untMRPIssueQty::BuildIssueLossTextSQL(QStringLiteral("b"), QStringLiteral("t"))
           + QStringLiteral(", i.ItmDecimal, t.ItmPutInteger, t.ItmMrpGroup")
           + ExplodedFromWhere(level, planNeedScope, false,
                               QStringLiteral(" join QZ_Base_ItemMaster as i with(nolock) on BomItmID=i.ItmID left join "
                                              "QZ_MRP_ItemSetting as t with(nolock) on BomItmID=t.ItmID left join "
                                              "QZ_Base_Unit as u with(nolock) on BomUntID=u.UntID"),
                               QStringLiteral("(t.ItmMrpSkip=0 or t.ItmMrpSkip is null) and "))
           + QStringLiteral(" and SupIID>%1 and SupIID<=%2 order by SupIID, BomIID").arg(afterSupIID).arg(upToSupIID);
}

QString BuildLineQtyInsertSQL()
{
    return QStringLiteral("insert #QZ_MRP_LineQty (LqSupIID, LqBomIID, LqQty, LqMrpGroup) values (@SupIID, @BomIID, @Qty, "
                          "@MrpGroup)");
}

QString BuildBadBomNamesSQL(int supIID)
{
    return QStringLiteral("select top 1 ItmNo=isnull(p.ItmNo, SupItmID), BomNo=(case when isnull(BomNo,'')<>'' then "
                          "BomNo else BomID end) from #QZ_MRP_Supplies with(nolock) join #QZ_MRP_BOM with(nolock) on "
                          "SupBomType=BomType and SupBomID=BomID and BomRole=0 left join QZ_Base_ItemMaster as p "
                          "with(nolock) on SupItmID=p.ItmID where SupIID=%1")
        .arg(supIID);
}

QString BuildBomDemandInsertSQL(int level, int planNeedScope, const QString& periodOfDrawDateSQL)
{
    // The need of the line, as the pieces of its parent issue it.
    const QString qty = QStringLiteral("q.LqQty");
    QString sql = QStringLiteral(
        "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdBillID, DmdBillNo, DmdBillEntry, DmdBillDate, "
        "DmdBillQty, DmdSuppID, DmdDeptID, DmdOrigType, DmdOrigID, DmdOrigNo, DmdOrigEntry, DmdOrigItmID, "
        "DmdOrigCustID, DmdOrigCustPO, DmdOrigTag, DmdOrigSubTag, DmdGroupType, DmdGroupNo, DmdItmID, DmdItmProps, "
        "DmdItmProp1, DmdItmProp2, DmdItmProp3, DmdItmProp4, DmdItmProp5, DmdItmProp6, DmdItmProp7, DmdItmProp8, "
        "DmdItmProp9, DmdItmProp10, DmdDate, DmdDayOffset, DmdPriority, DmdPSupIID, DmdBomHook, DmdBomType, "
        "DmdBomID, DmdBomSkip, DmdUnitQty, DmdNeedQty, DmdQty, DmdNote)\rselect ");
    sql += periodOfDrawDateSQL;
    sql += QStringLiteral(", (case when SupBillType in (%1, %2, %3, %4) then %5 when SupBillType in (%6, %7, %8, %9) "
                          "then %10 else %11 end)")
               .arg(btMR).arg(btPMO).arg(btPMOX).arg(btPMOS).arg(btPMOD)
               .arg(btOR).arg(btPOO).arg(btPOOX).arg(btPOOS).arg(btPOOD)
               .arg(btVirD);
    sql += QStringLiteral(", BomID, (case when isnull(SupBillNo,'')<>'' then SupBillNo+(case when "
                          "isnull(SupBillEntry,0)<>0 then '/'+cast(SupBillEntry as nvarchar(10)) else '' end) else "
                          "BomNo end), BomEntry, SupDrawDate, ");
    sql += qty;
    sql += QStringLiteral(", SupSuppID, SupDeptID, SupOrigType, SupOrigID, SupOrigNo, SupOrigEntry, SupOrigItmID, "
                          "SupOrigCustID, SupOrigCustPO, (case when isnull(SupOrigSubTag,'')<>'' then SupOrigSubTag "
                          "else SupOrigTag end), null, ");
    const QString group = QStringLiteral("q.LqMrpGroup");
    sql += BuildBomGroupTypeSQL(group) + QStringLiteral(", ") + BuildBomGroupNoSQL(group);
    sql += QStringLiteral(", BomItmID, BomProps, BomProp1, BomProp2, BomProp3, BomProp4, BomProp5, BomProp6, "
                          "BomProp7, BomProp8, BomProp9, BomProp10, SupDrawDate, BomOffsetDay, SupPriority, SupIID, "
                          "BomRowHook, isnull(BomItmBomType,0), BomItmBomID, isnull(BomItmBomSkip,0), "
                          "round(BomQty/BomBaseQty*BomPercent/100, 10), ");
    sql += qty + QStringLiteral(", ") + qty + QStringLiteral(", BomNote");
    // The lines the lines select found are those #QZ_MRP_LineQty holds, each
    // with its need and its component's group. The database goes through the
    // level's items by their code's index, their supplies and each bill's
    // lines by its index, and finds each line's row here: a supply's demands
    // come in the order of its lines (as they would going through this
    // table's key), those of the supplies as it meets them.
    sql += ExplodedFromWhere(level, planNeedScope, true,
                             QStringLiteral(" join #QZ_MRP_LineQty as q with(nolock) on q.LqSupIID=SupIID and "
                                            "q.LqBomIID=BomIID"),
                             QString());
    return sql;
}

QString BuildComponentKeysSelectSQL(int afterDmdIID, int upToDmdIID)
{
    return QStringLiteral("select DmdIID, DmdPSupIID, DmdQty from #QZ_MRP_Demands with(nolock) where DmdIID>%1 and "
                          "DmdIID<=%2 order by DmdIID")
        .arg(afterDmdIID)
        .arg(upToDmdIID);
}

QString BuildComponentDeleteSQL()
{
    return QStringLiteral("delete from #QZ_MRP_Demands where DmdIID=@DmdIID");
}

} // namespace untMRPBom
