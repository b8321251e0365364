#include "untMainItemCheck.h"

#include "famItemSetting.h"

#include "Ado.h"
#include "UDBComm.h"
#include "UCommon.h"
#include "untMRPUtils.h"

#include <cmath>

QString MainItemFitSQL(const QString& AItem, const QString& ASetting)
{
    return QStringLiteral("isnull(%1.ItmDisabled,0)=0 and isnull(%2.ItmMrpSkip,0)=0").arg(AItem, ASetting);
}

TMainItem LookUpMainItem(TADOQuery* AQuery, const QString& AKey, bool AByID)
{
    TMainItem r;
    QString sql = QStringLiteral("select i.ItmID, i.ItmNo, PropMask=");
    for (int n = 1; n <= 10; ++n)
        sql += QStringLiteral("%1cast(i.ItmHasProp%2 as char(1))").arg(n > 1 ? QStringLiteral("+") : QString()).arg(n);
    sql += QStringLiteral(", i.ItmDecimal, Disabled=isnull(i.ItmDisabled,0), MrpSkip=isnull(t.ItmMrpSkip,0) from "
                          "QZ_Base_ItemMaster as i with(nolock) left join QZ_MRP_ItemSetting as t with(nolock) on "
                          "i.ItmID=t.ItmID where ")
        + (AByID ? QStringLiteral("i.ItmID=") : QStringLiteral("i.ItmNo=")) + untMRPUtils::QuoteSQL(AKey);
    // A number the user typed or imported finds only the items his own item
    // grid shows; an item a bill line names is taken as the bill gives it.
    if (!AByID)
        sql += QStringLiteral(" and ") + PermittedItemsCondition(QStringLiteral("i.ItmID"));
    if (ExecSQLText(AQuery, sql, true, false, true) && !AQuery->Eof()) {
        r.Found = true;
        r.ItmID = AQuery->FieldByName(QStringLiteral("ItmID"))->AsString();
        r.ItmNo = AQuery->FieldByName(QStringLiteral("ItmNo"))->AsString();
        r.PropMask = AQuery->FieldByName(QStringLiteral("PropMask"))->AsString();
        TField* d = AQuery->FieldByName(QStringLiteral("ItmDecimal"));
        r.Decimals = d->IsNull() ? 8 : untMRPUtils::EffectiveDecimals(d->AsInteger());
        r.Disabled = AQuery->FieldByName(QStringLiteral("Disabled"))->AsInteger() != 0;
        r.MrpSkip = AQuery->FieldByName(QStringLiteral("MrpSkip"))->AsInteger() != 0;
    }
    AQuery->Close();
    return r;
}

QString MainItemRefusal(const TMainItem& AItem, const QString& AField, const QString& AItemNo)
{
    if (!AItem.Found)
        return ::FormatMessage(QStringLiteral("[%s]的值(%s)不存在!"), QVariantList{AField, AItemNo});
    if (AItem.Disabled)
        return ::FormatMessage(QStringLiteral("物料(%s)已禁用, 不能作为主需求, 忽略导入!"), QVariantList{AItem.ItmNo});
    if (AItem.MrpSkip)
        return ::FormatMessage(QStringLiteral("物料(%s)不参与计划, 不能作为主需求, 忽略导入!"), QVariantList{AItem.ItmNo});
    return QString();
}

bool MainQtyCounts(const TMainItem& AItem, double AQty)
{
    return std::isfinite(AQty) && untMRPUtils::RoundTo(AQty, AItem.Decimals) > 0;
}
