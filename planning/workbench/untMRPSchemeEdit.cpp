/*
 * Supplies rules and SQL text for editing MRP plan schemes. It copies parameters between a scheme
 * and a value record and chooses a scheme's state after creation or saving. It also lists the
 * schemes a user may see and builds the statements that copy or delete a scheme's rows. Plan
 * source 0 gathers both forecasts and orders, 1 only orders, 2 only forecasts and 3 neither; this
 * decides the starting state and which main-demand rows are copied. State comparisons rely on the
 * numeric order of the ps constants, and the functions only build text or values, never running
 * SQL.
 */
#include "untMRPSchemeEdit.h"

#include "UCommon.h"
#include "untApplication.h"
#include "untInfoObjectDef.h"
#include "untMRP.h"
#include "untMRPDataTypes.h"

#include <QStringList>

#include <utility>

namespace {

QString filterSection(const QString& AFilters, const char* ASection)
{
    return ReadDelimitedValue(AFilters, QString::fromLatin1(ASection), ViewSchemeParamSeparator);
}

bool gathersForecasts(int ASource)
{
    return ASource == 0 || ASource == 2;
}

bool gathersOrders(int ASource)
{
    return ASource == 0 || ASource == 1;
}

// The scheme's parameter fields and the fields of the values that hold them.
const std::pair<int TPlanScheme::*, int TSchemeParamValues::*> kIntParams[] = {
    {&TPlanScheme::PlanSource, &TSchemeParamValues::PlanSource},
    {&TPlanScheme::PlanNeedScope, &TSchemeParamValues::PlanNeedScope},
    {&TPlanScheme::CareItemSafety, &TSchemeParamValues::CareItemSafety},
    {&TPlanScheme::CareItemReplace, &TSchemeParamValues::CareItemReplace},
    {&TPlanScheme::CareItemSuites, &TSchemeParamValues::CareItemSuites},
    {&TPlanScheme::CareMRPTrackMode, &TSchemeParamValues::CareMRPTrackMode}};
const std::pair<bool TPlanScheme::*, bool TSchemeParamValues::*> kBoolParams[] = {
    {&TPlanScheme::CareItemMRPTrack, &TSchemeParamValues::CareItemMRPTrack},
    {&TPlanScheme::CareItemLossRate, &TSchemeParamValues::CareItemLossRate},
    {&TPlanScheme::CareItemLotRule, &TSchemeParamValues::CareItemLotRule}};

} // namespace

// Copies only the fields listed in kIntParams and kBoolParams, so PeriodsText and DataFilters stay
// at their defaults in the result.
TSchemeParamValues SchemeParamValues(const TPlanScheme& AScheme)
{
    TSchemeParamValues v;
    for (const auto& [scheme, value] : kIntParams)
        v.*value = AScheme.*scheme;
    for (const auto& [scheme, value] : kBoolParams)
        v.*value = AScheme.*scheme;
    return v;
}

// Writes the same listed fields back; all other scheme fields keep their values.
void SetSchemeParamValues(TPlanScheme& AScheme, const TSchemeParamValues& AValues)
{
    for (const auto& [scheme, value] : kIntParams)
        AScheme.*scheme = AValues.*value;
    for (const auto& [scheme, value] : kBoolParams)
        AScheme.*scheme = AValues.*value;
}

int NewSchemeState(int APlanSource)
{
    // Source 3 starts at psMainDemandReady; every other source starts at psWaitMainDemand.
    return APlanSource == 3 ? psMainDemandReady : psWaitMainDemand;
}

int SavedSchemeState(int AState, const TSchemeParamValues& AOld, const TSchemeParamValues& ANew)
{
    int state = AState;
    const int source = ANew.PlanSource;
    // Main demand counts as changed when the source or the periods change, or when a main-demand
    // filter differs for a bill type the new source gathers. Only the bracketed code sections are
    // compared, not the braced hex-coded text.
    bool mainChanged = source != AOld.PlanSource || ANew.PeriodsText != AOld.PeriodsText;
    if (!mainChanged && gathersForecasts(source))
        mainChanged = filterSection(ANew.DataFilters, "[QZ_MRP.Forcast]") != filterSection(AOld.DataFilters, "[QZ_MRP.Forcast]");
    if (!mainChanged && gathersOrders(source))
        mainChanged = filterSection(ANew.DataFilters, "[QZ_MRP.SO]") != filterSection(AOld.DataFilters, "[QZ_MRP.SO]")
                      || filterSection(ANew.DataFilters, "[QZ_MRP.SI]") != filterSection(AOld.DataFilters, "[QZ_MRP.SI]");
    // A main-demand change returns at once. A state past the base state becomes refetch, or rerun
    // for source 3; otherwise the state becomes the base state. For example, source 1 with a
    // changed [QZ_MRP.SO] code and a state above psWaitMainDemand gives psSchemeChangedRefetch.
    if (mainChanged) {
        if (source == 3)
            return state > psMainDemandReady ? int(psSchemeChangedRerun) : int(psMainDemandReady);
        return state > psWaitMainDemand ? int(psSchemeChangedRefetch) : int(psWaitMainDemand);
    }
    // Other parameter changes matter only once the state is past main demand ready; then any
    // DataFilters change, supply filters included, requires a rerun. Before that point the state
    // is kept.
    if (state > psMainDemandReady
        && (ANew.PlanNeedScope != AOld.PlanNeedScope || ANew.CareItemSafety != AOld.CareItemSafety
            || ANew.CareItemReplace != AOld.CareItemReplace || ANew.CareItemSuites != AOld.CareItemSuites
            || ANew.CareMRPTrackMode != AOld.CareMRPTrackMode || ANew.CareItemMRPTrack != AOld.CareItemMRPTrack
            || ANew.CareItemLossRate != AOld.CareItemLossRate || ANew.CareItemLotRule != AOld.CareItemLotRule
            || ANew.DataFilters != AOld.DataFilters))
        state = psSchemeChangedRerun;
    return state;
}

QString BuildSchemeListSQL(bool AMaintainMode, const QString& AUserID, const QString& AUserGroups)
{
    // The user ID is quoted, but AUserGroups is inserted as given, so it must already be a valid
    // SQL value list; an empty list becomes null, and "in (null)" matches no row.
    const QString user = QuotedStr(AUserID);
    QString condition;
    // Maintain mode lists only the user's own schemes in any state. Otherwise it lists
    // released-or-later schemes that the user owns or that are granted to the user or to one of
    // the user's groups.
    if (AMaintainMode)
        condition = QStringLiteral("SchUsrID=") + user;
    else
        condition = QStringLiteral("SchState>=%1 and (SchUsrID=%2 or SchIID in (select distinct DpmDataID from "
                                   "QZ_SYS_DataPermissions with(nolock) where DpmObjID='QZ_MRP.MRP' and (DpmUsrID=%2 and "
                                   "DpmIsGroup=0 or DpmUsrID in (%3) and DpmIsGroup=1)))")
                        .arg(QString::number(psReleased), user, AUserGroups.trimmed().isEmpty() ? QStringLiteral("null") : AUserGroups);
    // Schemes below psReleased sort first, then each group by SchMaxTime, newest first.
    return QStringLiteral("select SchIID, SchName, SchState, SchRelTime, SchUsrID, UsrName from QZ_MRP_Schemes"
                          " left join QZ_SYS_Users with(nolock) on SchUsrID=UsrID"
                          " where SchType=%1 and %2 order by (case when SchState>=%3 then 1 else 0 end), SchMaxTime desc")
        .arg(QStringLiteral("0"), condition, QString::number(psReleased));
}

QString SchemeListCaption(const QString& AName, int AState, const QString& AOwnerID, const QString& AOwnerName,
                          const QString& ALoginUserID)
{
    QString caption = AName.trimmed();
    switch (AState) {
    case psReleaseCancelled: caption += QStringLiteral(" (") + untMRPDataTypes::SReleaseWithdrawn() + u')'; break;
    case psReleased: caption += QStringLiteral(" (") + untMRPDataTypes::SReleased() + u')'; break;
    case psOutputStarted: caption += QStringLiteral(" (") + untMRPDataTypes::SOutputStarted() + u')'; break;
    case psOutputClosed: caption += QStringLiteral(" (") + untMRPDataTypes::SOutputClosed() + u')'; break;
    default: break;
    }
    // Only the owner ID is trimmed before the case-insensitive comparison; another owner's name is
    // appended in brackets.
    if (AOwnerID.trimmed().compare(ALoginUserID, Qt::CaseInsensitive) != 0)
        caption += u'[' + AOwnerName.trimmed() + u']';
    return caption;
}

QString CopiedMainBillTypes(int APlanSource)
{
    // Bill type 12 is always copied; source 0 gives "12,2,4,8" and source 3 gives "12".
    QString list = QStringLiteral("12");
    if (gathersOrders(APlanSource))
        list += QStringLiteral(",2,4");
    if (gathersForecasts(APlanSource))
        list += QStringLiteral(",8");
    return list;
}

QString BuildCopyMainSQL(int ASrcSchemeIID, int ADestSchemeIID, int APlanSource)
{
    static const QString kColumns = QStringLiteral(
        "ManIID, ManPeriod, ManBillType, ManBillID, ManBillNo, ManBillEntry, ManBillDate, ManBillQty, ManDeptID, ManSuppID,"
        "ManOrigType, ManOrigID, ManOrigNo, ManOrigEntry, ManOrigItmID, ManOrigCustID, ManOrigCustPO, ManOrigTag, "
        "ManOrigSubTag, ManGroupType, ManGroupNo, ManDate, ManPriority,ManItmID, ManItmProps, ManItmProp1, ManItmProp2, "
        "ManItmProp3, ManItmProp4, ManItmProp5, ManItmProp6, ManItmProp7, ManItmProp8, ManItmProp9, ManItmProp10,"
        "ManBomType, ManBomID, ManExeQty, ManDedQty, ManNeedQty, ManAdjQty, ManQty, ManNote, ManHints");
    // Copies every listed column, ManIID included, into rows tagged with the destination scheme;
    // carriage returns separate the statement lines.
    return QStringLiteral("insert QZ_MRP_Main (ManSchIID, ") + kColumns + QStringLiteral(")\rselect ")
           + QString::number(ADestSchemeIID) + QStringLiteral(", ") + kColumns
           + QStringLiteral(" from QZ_MRP_Main with(nolock) where ManSchIID=") + QString::number(ASrcSchemeIID)
           + QStringLiteral(" and ManBillType in (") + CopiedMainBillTypes(APlanSource) + u')';
}

QString BuildCopySchemeTimesSQL(int ASrcSchemeIID, int ADestSchemeIID, bool ACopyMpsPeriods, bool ACopyResults)
{
    // Run times are always copied; the MPS calendar and periods, and the MRP results, are copied
    // only when asked. The self-join reads source row r and updates destination row s.
    QString sql = QStringLiteral("update s set SchMpsRunTime=r.SchMpsRunTime, SchMpsUpdTime=r.SchMpsUpdTime");
    if (ACopyMpsPeriods)
        sql += QStringLiteral(", SchMpsCalIID=r.SchMpsCalIID, SchMpsPeriods=r.SchMpsPeriods");
    if (ACopyResults)
        sql += QStringLiteral(", SchMrpCalIID=r.SchMrpCalIID, SchMrpPeriods=r.SchMrpPeriods, SchMrpRunTime=r.SchMrpRunTime, "
                              "SchMrpUpdTime=r.SchMrpUpdTime");
    return sql + QStringLiteral(" from QZ_MRP_Schemes as s join QZ_MRP_Schemes as r with(nolock) on r.SchIID=")
           + QString::number(ASrcSchemeIID) + QStringLiteral(" where s.SchIID=") + QString::number(ADestSchemeIID);
}

QString BuildDeleteSchemeSQL(int ASchemeIID)
{
    static const char* const kTables[][2] = {
        {"QZ_MRP_Demands", "DmdSchIID"}, {"QZ_MRP_Supplies", "SupSchIID"}, {"QZ_MRP_SupAdjusts", "AdjSchIID"},
        {"QZ_MRP_Allots", "AltSchIID"},  {"QZ_MRP_DestAlters", "DstSchIID"}, {"QZ_MRP_Balance", "BalSchIID"},
        {"QZ_MRP_RunLog", "LogSchIID"},  {"QZ_MRP_Main", "ManSchIID"},      {"QZ_MRP_Schemes", "SchIID"},
    };
    const QString iid = QString::number(ASchemeIID);
    QString sql;
    // Dependent tables are deleted before QZ_MRP_Schemes; after each delete the batch returns on
    // error, leaving the later tables and the permission rows untouched.
    for (const auto& t : kTables)
        sql += QStringLiteral("delete %1 where %2=%3\rif @@error<>0\rreturn\r")
                   .arg(QString::fromLatin1(t[0]), QString::fromLatin1(t[1]), iid);
    // Permission rows are removed last, matched by the scheme IID quoted as text.
    return sql + QStringLiteral("delete QZ_SYS_DataPermissions where DpmObjID='QZ_MRP.MRP' and DpmDataID='%1'").arg(iid);
}
