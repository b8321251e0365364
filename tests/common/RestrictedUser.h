#pragma once
// The restricted user of the permission tests: the demo's buyer buy01 (李采购,
// group 采购组 G_BUY), to whom a test grants an info object with a row
// condition, takes it away, or grants or denies its export right, as an
// administrator does in the permissions dialog. The texts are statements for
// the test's own account set; a user logged in again reads them.
#include "FilterCode.h"
#include "untApplication.h"
#include "untInfoObjectDefLoader.h"

#include <QString>

namespace kvtest {

inline const QString RestrictedUserNo = QStringLiteral("buy01");
inline const QString RestrictedUserGroups = QStringLiteral("null,'G_BUY'");

// A row condition of one criterion, as the permissions dialog stores it ("code|text").
inline QString rowCondition(const QString& AFieldID, const QString& AValue,
                            kvui::FilterOperator AOperator = kvui::FilterOperator::Equal)
{
    return filterCode({{AFieldID, AOperator, AValue}}) + u'|' + AFieldID + QStringLiteral(" ? ") + AValue;
}

// 采购组 gets the object with the row condition (empty: every row), or
// loses it (a null condition).
inline QString grantRestrictedSQL(const QString& AObjectID, const QString& ACondition)
{
    QString sql = QStringLiteral("delete QZ_SYS_Permissions where PmsIsGroup=1 and PmsUsrID='G_BUY' and PmsObjID='%1' and "
                                 "PmsType=0")
                      .arg(AObjectID);
    if (!ACondition.isNull())
        sql += QStringLiteral("\rinsert QZ_SYS_Permissions (PmsIsGroup, PmsUsrID, PmsObjID, PmsType, PmsRelID, PmsKind, "
                              "PmsFilter) values (1, 'G_BUY', '%1', 0, '', 1, '%2')")
                   .arg(AObjectID, QString(ACondition).replace(u'\'', QStringLiteral("''")));
    return sql;
}

// 采购组 may export the object, or may not.
inline QString grantRestrictedExportSQL(const QString& AObjectID, bool AGranted)
{
    QString sql = QStringLiteral("delete QZ_SYS_Permissions where PmsIsGroup=1 and PmsUsrID='G_BUY' and PmsObjID='%1' and "
                                 "PmsType=1 and PmsRelID='Export'")
                      .arg(AObjectID);
    if (AGranted)
        sql += QStringLiteral("\rinsert QZ_SYS_Permissions (PmsIsGroup, PmsUsrID, PmsObjID, PmsType, PmsRelID, PmsKind) "
                              "values (1, 'G_BUY', '%1', 1, 'Export', 1)")
                   .arg(AObjectID);
    return sql;
}

// The login of the buyer made from the planner's (same account set and program).
inline TLoginInfo restrictedLogin(const TLoginInfo& APlanner)
{
    TLoginInfo info = APlanner;
    info.UserID = info.UserNo = RestrictedUserNo;
    info.UserName = QStringLiteral("李采购");
    info.UserGroups = RestrictedUserGroups;
    info.UserIsAdmin = false;
    return info;
}

// Logs the user in again: the definitions are read anew with his permissions.
inline void loginAgainAs(const TLoginInfo& AInfo)
{
    InfoApplication->LoginInfo = AInfo;
    ++InfoApplication->LoginTick;
    ClearInfoObjectDefCache();
}

} // namespace kvtest
