#include "StandInInvAgeSql.h"

namespace kvdemo::invage {

void fillStockAtDate(kvtsql::ProcedureCall& call, const QVariant& cutOff, bool AAlsoIssued)
{
    QString later = onOrBefore(cutOff, QStringLiteral("StbDate"));
    // Negating the cut-off condition picks the bills dated after it, and -StbDir*StbQty undoes
    // them: a StbDir=1 bill of 5 dated after the day adds -5.
    if (!later.isEmpty())
        later = QStringLiteral("union all select StbItmID, StbItmProps, isnull(StbBatch,''), StbStkID, isnull(StbStpID,''), "
                               "StbGroupType, StbGroupNo, -StbDir*StbQty from QZ_MRP_StockBills with(nolock) where not (") +
                later + QStringLiteral(")\r");
    // A quantity of 0 gives every row with issues a group without changing any sum.
    if (AAlsoIssued)
        later += QStringLiteral("union all select StbItmID, StbItmProps, isnull(StbBatch,''), StbStkID, isnull(StbStpID,''), "
                                "StbGroupType, StbGroupNo, 0 from QZ_MRP_StockBills with(nolock) where StbDir=-1\r");
    // The table lives on the connection, so an earlier one is dropped first or select into would
    // fail; null batch and place become '' so they group and join by equality.
    call.run(QStringLiteral(
                 "if object_id('tempdb..#QZ_StockAtDate') is not null drop table #QZ_StockAtDate\r"
                 "select InvIID=0, InvItmID, InvItmProps, InvBatch, InvStkID, InvStpID, InvGroupType, InvGroupNo, InvQty=sum(InvQty) "
                 "into #QZ_StockAtDate from (select InvItmID, InvItmProps, InvBatch=isnull(InvBatch,''), InvStkID, "
                 "InvStpID=isnull(InvStpID,''), InvGroupType, InvGroupNo, InvQty from QZ_MRP_Inventory with(nolock)\r") +
             later +
             QStringLiteral(") as m group by InvItmID, InvItmProps, InvBatch, InvStkID, InvStpID, InvGroupType, InvGroupNo"));
}

QString stockRowJoins()
{
    // Only the stock is an inner join, so a row whose stock is missing drops out while missing
    // item data leaves nulls.
    return QStringLiteral(" join QZ_Base_Stock as k with(nolock) on s.InvStkID=k.StkID "
                          "left join QZ_Base_ItemMaster as i with(nolock) on s.InvItmID=i.ItmID "
                          "left join QZ_MRP_ItemSetting as mt with(nolock) on s.InvItmID=mt.ItmID "
                          "left join QZ_Base_Unit as ub with(nolock) on i.ItmUnitID=ub.UntID "
                          "left join QZ_Base_Employee as ep with(nolock) on mt.ItmPlannerID=ep.EmpID "
                          "left join QZ_Base_Employee as eb with(nolock) on mt.ItmBuyerID=eb.EmpID "
                          "left join QZ_Base_ItemProps as ip with(nolock) on s.InvItmProps=ip.ItpID and s.InvItmProps<>'' ");
}

QString stockRowCondition(const QVariant& filter)
{
    QString text = isNull(filter) ? QString() : filter.toString().trimmed();
    text.replace(QStringLiteral("$$StockID$$"), QStringLiteral("s.InvStkID"), Qt::CaseInsensitive);
    // Parentheses keep an "or" inside the filter: "a=1 or b=2" becomes "k.StkVirtual=0 and (a=1 or
    // b=2)".
    return QStringLiteral("k.StkVirtual=0") + (text.isEmpty() ? QString() : QStringLiteral(" and (") + text + u')');
}

bool prepareRunTables(kvtsql::ProcedureCall& call)
{
    // Each create is guarded, so a later call in the same run keeps what the tables hold.
    call.run(QStringLiteral(
        "if object_id('tempdb..#QZ_StockInBrought') is null create table #QZ_StockInBrought (TypID nvarchar(50), "
        "ID nvarchar(50), Entry int, Qty decimal(28,8), Pieces int)\r"
        "if object_id('tempdb..#QZ_TransferSource') is null create table #QZ_TransferSource (TypID nvarchar(50), "
        "ID nvarchar(50), Entry int, Qty decimal(28,8))\r"
        "if object_id('tempdb..#QZ_TransferOrigin') is null begin create table #QZ_TransferOrigin (TypID nvarchar(50), "
        "ID nvarchar(50), Entry int, Part int, FromTypID nvarchar(50), FromID nvarchar(50), FromEntry int, Qty decimal(28,8))\r"
        "create index #QZ_TmpIdx_TransferOrigin on #QZ_TransferOrigin (TypID, ID, Entry)\r"
        "end\r"
        "if object_id('tempdb..#QZ_TransferPiece') is null create table #QZ_TransferPiece (TypID nvarchar(50), "
        "ID nvarchar(50), Entry int, FromTypID nvarchar(50), FromID nvarchar(50), FromEntry int)"));
    // A line in #QZ_MRP_LastStockInBillsB means a run is under way: false, nothing emptied.
    if (!rowsOf(call.run(QStringLiteral("select top 1 BillTypID from #QZ_MRP_LastStockInBillsB"))).isEmpty())
        return false;
    call.run(QStringLiteral("delete #QZ_StockInBrought\r"
                            "delete #QZ_TransferSource\r"
                            "delete #QZ_TransferOrigin\r"
                            "delete #QZ_TransferPiece"));
    return true;
}

} // namespace kvdemo::invage
