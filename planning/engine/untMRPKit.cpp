#include "untMRPKit.h"
#include <algorithm>
#include <cmath>

using namespace untMRPUtils;

namespace untMRPKit {

TKitAvailable BuildKitAvailableSQL(int careItemSuites)
{
    TKitAvailable k;
    k.A = QStringLiteral("isnull(DmdASetQty,0)+isnull(DmdInvQty,0)");
    k.C = QStringLiteral("DmdASetQty>0 or DmdInvQty>0");
    if (careItemSuites == 1) {
        k.A += QStringLiteral("+isnull(DmdPChkQty,0)");
        k.C += QStringLiteral(" or DmdPChkQty>0");
    } else if (careItemSuites == 2) {
        k.A += QStringLiteral("+isnull(DmdPOQty,0)");
        k.C += QStringLiteral(" or DmdPOQty>0");
    } else if (careItemSuites >= 3) {
        k.A += QStringLiteral("+isnull(DmdPOQty,0)+isnull(DmdPRQty,0)");
        k.C += QStringLiteral(" or DmdPOQty>0 or DmdPRQty>0");
    }
    return k;
}

QString BuildSupplyKitFromComponentsSQL(int level)
{
    // The component lines are found through the supplies of the level (the top level also takes
    // every supply without a parent demand), so only those lines are read, not all of them.
    return QStringLiteral("update s set SupDSetQty=isnull(DmdASetQty, SupQty), SupDSetRate=isnull(DmdASetRate, 100) "
                          "from #QZ_MRP_Supplies as s join (select DmdPSupIID, DmdASetQty=min(case ItmSuitSkip when 1 "
                          "then null else isnull(DmdASetQty,0) end),DmdASetRate=min(case ItmSuitSkip when 1 then null "
                          "else isnull(DmdASetRate,0) end) from #QZ_MRP_Demands with(nolock) left join "
                          "QZ_MRP_ItemSetting as t with(nolock) on DmdItmID=t.ItmID where DmdPSupIID in (select SupIID "
                          "from #QZ_MRP_Supplies with(nolock) join #QZ_MRP_ItemLowestCode as l with(nolock) on "
                          "SupItmID=l.ItmID where LowestCode=")
           + QString::number(level)
           + (level == 0 ? QStringLiteral(" union all select SupIID from #QZ_MRP_Supplies with(nolock) where SupPDmdIID<0")
                         : QString())
           + QStringLiteral(") and DmdBillQty>0 group by DmdPSupIID) as d on SupIID=DmdPSupIID");
}

QString BuildOrdersWithoutComponentsKitSQL(int level)
{
    // The bill type is read from the rows of the level's items (isnull keeps
    // it off the index of bill types, through which every level would visit
    // the open orders of all levels: after a large release most of the table).
    return QStringLiteral("update s set SupDSetQty=SupQty, SupDSetRate=100 from #QZ_MRP_Supplies as s join "
                          "#QZ_MRP_ItemLowestCode as l with(nolock) on s.SupItmID=l.ItmID where LowestCode=%1 and "
                          "isnull(s.SupBillType,0) in (22, 24) and s.SupQty>0 and not exists (select 1 from "
                          "#QZ_MRP_Demands as d with(nolock) where d.DmdPSupIID=s.SupIID)")
        .arg(level);
}

QString BuildPlannedKitSelectSQL(int level)
{
    return QStringLiteral("select SupIID, SupDSetQty, SupPDmdIIDs from #QZ_MRP_Supplies with(nolock) join "
                          "#QZ_MRP_ItemLowestCode as l with(nolock) on SupItmID=l.ItmID where LowestCode=%1 and "
                          "SupBillType>=42 and SupDSetQty>0 order by SupIID")
        .arg(level);
}

QString BuildAllotKitSelectSQL(int level)
{
    return QStringLiteral("select SupIID, SupDSetQty, AltDmdIID, AltQty, AltIsRepl, AltReplQty from #QZ_MRP_Supplies "
                          "with(nolock) join #QZ_MRP_ItemLowestCode as l with(nolock) on SupItmID=l.ItmID join "
                          "#QZ_MRP_Allots with(nolock) on SupIID=AltSupIID where LowestCode=%1 and SupDSetQty>0 "
                          "order by SupIID, AltIID")
        .arg(level);
}

QString BuildDemandKitSQL(int level, int careItemSuites)
{
    const TKitAvailable k = BuildKitAvailableSQL(careItemSuites);
    // Never below zero, cut toward zero to whole units or the parent's places;
    // the parent item's figures are looked up only for the lines that are cut.
    const QString places = QStringLiteral(
        "(case when (select ItmPutInteger from QZ_MRP_ItemSetting with(nolock) where ItmID=s.SupItmID)=1 then 0 else "
        "isnull((select ItmDecimal from QZ_Base_ItemMaster with(nolock) where ItmID=s.SupItmID),8) end)");
    auto cut = [&places](const QString& x) {
        return QStringLiteral("round((case when %1<0 then 0 else %1 end), %2, 1)").arg(x, places);
    };
    // A component line's new kit quantity as the column stores it (its rate is
    // worked out from that stored figure): an open order's line from what the
    // order still needs of it, a planned supply's line in proportion to what is
    // available; a line neither applies to keeps its quantity.
    const QString orderLine = QStringLiteral("DmdBillType in (82, 84) and DmdBillQty>0");
    const QString plannedLine = QStringLiteral("DmdBillType>84 and DmdNeedQty>0 and (%1)").arg(k.C);
    const QString lineQty =
        QStringLiteral("(case when %1 then cast(%2 as decimal(28,8)) when %3 then cast(%4 as decimal(28,8)) "
                       "else DmdASetQty end)")
            .arg(orderLine,
                 cut(QStringLiteral("isnull(SupQty,0)-(isnull(DmdNeedQty,0)-(%1))*isnull(SupBillQty,0)/DmdBillQty")
                         .arg(k.A)),
                 plannedLine, cut(QStringLiteral("(%1)*isnull(SupQty,0)/DmdNeedQty").arg(k.A)));
    // A demand of the level's own (bill types below the component lines) has
    // what is available of it; a component line's rate is of its parent's
    // quantity (0 without a kit quantity).
    return QStringLiteral("update d set DmdASetQty=(case when DmdBillType<82 then %1 else %2 end), "
                          "DmdASetRate=(case when DmdBillType<82 then round((%1)*100/DmdNeedQty, 2) when SupQty>0 then "
                          "isnull(round(nullif(%2,0)*100/SupQty, 2),0) else DmdASetRate end)")
               .arg(k.A, lineQty)
           // The rows of the level's items, read once; the bill type is
           // tested on them, not looked up by its index (through which every
           // level would visit the lines of all open orders: after a large
           // release most of the table).
           + QStringLiteral(" from #QZ_MRP_Demands as d join #QZ_MRP_ItemLowestCode as l with(nolock) on "
                            "d.DmdItmID=l.ItmID left join #QZ_MRP_Supplies as s with(nolock) on "
                            "d.DmdPSupIID=s.SupIID where LowestCode=")
           + QString::number(level)
           + QStringLiteral(" and (isnull(DmdBillType,82)<82 and DmdNeedQty>0 or isnull(DmdBillType,0)>=82 and "
                            "(SupQty>0 or %1 or %2))")
                 .arg(orderLine, plannedLine);
}

std::vector<TKitCredit> DistributePlannedKit(double supDSetQty, const QString& supPDmdIIDs)
{
    std::vector<TKitCredit> credits;
    double k = supDSetQty;
    if (!(k > 0))
        return credits;
    for (const QString& line : supPDmdIIDs.split(QLatin1String("\r\n"), Qt::SkipEmptyParts)) {
        if (!(k > 0))
            break;
        // "|IID:KK=qty": only entries with a period count.
        const int colon = line.indexOf(QLatin1Char(':'));
        const int eq = line.indexOf(QLatin1Char('='));
        if (!line.startsWith(QLatin1Char('|')) || colon < 0 || eq < colon)
            continue;
        bool ok = false;
        const int iid = line.mid(1, colon - 1).toInt(&ok);
        const double qty = TextToFloat(line.mid(eq + 1));
        if (!ok || !(qty > 0))
            continue;
        const double credited = std::min(qty, k);
        credits.push_back({iid, credited});
        k -= credited;
    }
    return credits;
}

std::vector<TKitCredit> DistributeAllotKit(const std::vector<TKitAllotRow>& rows)
{
    std::vector<TKitCredit> credits;
    int current = 0;
    bool first = true;
    double k = 0;
    for (const TKitAllotRow& r : rows) {
        if (first || r.SupIID != current) {
            current = r.SupIID;
            k = r.SupDSetQty;
            first = false;
        }
        if (!(k > 0) || !(r.AltQty > 0))
            continue;
        const double q = std::min(r.AltQty, k);
        const double credited = r.AltIsRepl ? RoundTo(r.AltReplQty * q / r.AltQty, 8) : q;
        credits.push_back({r.AltDmdIID, credited});
        k -= q;
    }
    return credits;
}

TMRPBulkStatement KitCreditsBulk(const std::vector<TKitCredit>& credits)
{
    TMRPBulkStatement st;
    st.ParamNames = {QStringLiteral("@DmdIID"), QStringLiteral("@Qty")};
    st.ParamTypes = {QStringLiteral("int"), QStringLiteral("decimal(28,8)")};
    st.Statement = QStringLiteral("update #QZ_MRP_Demands set DmdASetQty=isnull(DmdASetQty,0)+@Qty where DmdIID=@DmdIID");
    st.Rows.reserve(qsizetype(credits.size()));
    for (const TKitCredit& c : credits)
        st.Rows.append({QVariant(qlonglong(c.DmdIID)), QVariant(SQLQty(c.Qty))});
    return st;
}

} // namespace untMRPKit
