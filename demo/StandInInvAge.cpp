#include "StandInInvAge.h"

#include "StandInInvAgeSql.h"
#include "StandInInvAgeTransfers.h"

#include <QHash>

namespace kvdemo {

namespace {

using namespace invage;

// QZ_MRP_GetHistoryInventory @Date, @Filter: fills #QZ_MRP_Inventory with the
// stock on hand of the real (not virtual) stocks at the end of @Date (null:
// now): today's stock less the receipts after that day plus the issues after
// it, per item, properties, batch, stock, place and MRP group; @Filter is a
// condition over the filter object's aliases (s, i, mt, ub, k, ep, eb) in which
// "$$StockID$$" stands for the stock. One row back: RowCnt, the rows filled.
void getHistoryInventory(kvtsql::ProcedureCall& call)
{
    fillStockAtDate(call, call.arg(QStringLiteral("date"), 0), false);
    const kvtsql::BatchResult filled = call.run(
        QStringLiteral(
            "insert #QZ_MRP_Inventory (InvItmID, InvItmProps, InvItmProp1, InvItmProp2, InvItmProp3, InvItmProp4, InvItmProp5, "
            "InvItmProp6, InvItmProp7, InvItmProp8, InvItmProp9, InvItmProp10, InvBatch, InvStkID, InvStpID, InvGroupType, "
            "InvGroupNo, InvQty)\r"
            "select s.InvItmID, s.InvItmProps, ip.ItpProp1, ip.ItpProp2, ip.ItpProp3, ip.ItpProp4, ip.ItpProp5, ip.ItpProp6, "
            "ip.ItpProp7, ip.ItpProp8, ip.ItpProp9, ip.ItpProp10, s.InvBatch, s.InvStkID, s.InvStpID, s.InvGroupType, "
            "s.InvGroupNo, s.InvQty from #QZ_StockAtDate as s") +
        stockRowJoins() + QStringLiteral("where s.InvQty<>0 and ") + stockRowCondition(call.arg(QStringLiteral("filter"), 1)) +
        QStringLiteral("\rselect RowCnt=count(*) from #QZ_MRP_Inventory\rdrop table #QZ_StockAtDate"));
    call.resultSets = filled.resultSets;
}

const QString BillColumns = QStringLiteral(
    "BillTypID, BillTypName, BillID, BillNo, BillEntry, BillSupply, BillDate, BillItmID, BillItmProps, BillBatch, BillStkID, "
    "BillStpID, BillGroupType, BillGroupNo, BillQty, BillNote, BillMemo, BillOrdType, BillOrdID, BillOrdNo, BillOrdEntry");
const QString StockBillColumns = QStringLiteral(
    "StbTypID, StbTypName, StbID, StbNo, StbEntry, StbSupply, StbDate, StbItmID, StbItmProps, StbBatch, StbStkID, "
    "isnull(StbStpID,''), StbGroupType, StbGroupNo, StbQty, StbNote, StbMemo, StbOrdType, StbOrdID, StbOrdNo, StbOrdEntry");

// QZ_MRP_GetLastStockInBills @Date: fills #QZ_MRP_LastStockInBillsA with the
// next pass of receipt lines: for every stock row of #QZ_MRP_Inventory that is
// not fully explained yet, its newest receipt dated on or before @Date (null:
// any) with something left of it for its stock row: not handed out to it by
// an earlier pass of the run, nor taken by the transfers out of its stock
// that the run traced to it (the line comes with what is left). A transfer-in
// line traced in part comes again with the rest, until its stock row is
// explained or the rest cannot be traced.
// Only a receipt of some quantity explains stock: a receipt line of none, or
// a negative one (goods sent back), is never brought. A receipt without a
// batch is one of the stock row without a batch; it keeps its empty batch.
// One row back: RowCnt, the lines brought (0 when there are no more).
void getLastStockInBills(kvtsql::ProcedureCall& call)
{
    const QString dated = onOrBefore(call.arg(QStringLiteral("date"), 0), QStringLiteral("b.StbDate"));
    // What the run handed out of each line, by the line's own identity (a
    // traced transfer changes the identity its copy carries). A run begins
    // with its transfers traced, once for all its passes.
    if (prepareRunTables(call))
        traceTransfers(call, call.arg(QStringLiteral("date"), 0));
    const QList<QList<QVariant>> candidates = rowsOf(call.run(
        QStringLiteral("select v.InvItmID, v.InvItmProps, v.InvBatch, v.InvStkID, v.InvStpID, v.InvGroupType, v.InvGroupNo, "
                       "b.StbTypID, b.StbID, b.StbEntry, b.StbQty-isnull(x.Qty,0)-isnull(u.Qty,0), isnull(x.Qty,0)+isnull(u.Qty,0) "
                       "from #QZ_MRP_Inventory as v with(nolock) "
                       "join QZ_MRP_StockBills as b with(nolock) on b.StbItmID=v.InvItmID and b.StbItmProps=v.InvItmProps "
                       "and isnull(b.StbBatch,'')=v.InvBatch and b.StbStkID=v.InvStkID and isnull(b.StbStpID,'')=v.InvStpID "
                       "and b.StbGroupType=v.InvGroupType and b.StbGroupNo=v.InvGroupNo "
                       "left join #QZ_StockInBrought as x on x.TypID=b.StbTypID and x.ID=b.StbID and x.Entry=b.StbEntry "
                       "left join #QZ_TransferSource as u on u.TypID=b.StbTypID and u.ID=b.StbID and u.Entry=b.StbEntry "
                       "where v.InvQty>v.InvInQty and b.StbDir=1 and b.StbQty>0 and b.StbQty>isnull(x.Qty,0)+isnull(u.Qty,0)") +
        (dated.isEmpty() ? QString() : QStringLiteral(" and ") + dated) +
        QStringLiteral(" order by v.InvItmID, v.InvItmProps, v.InvBatch, v.InvStkID, v.InvStpID, v.InvGroupType, v.InvGroupNo, "
                       "b.StbDate desc, b.StbID desc, b.StbEntry desc")));
    QString previousKey;
    QStringList taken;
    QString batch;
    for (const QList<QVariant>& row : candidates) {
        const QString key = keyOf(row, 0, 7);
        if (key == previousKey)
            continue;
        previousKey = key;
        const QString line = keyOf(row, 7, 3);
        if (taken.contains(line))
            continue;
        taken << line;
        const QString typ = quoted(row.value(7).toString()), id = quoted(row.value(8).toString()),
                      entry = QString::number(row.value(9).toInt());
        batch += QStringLiteral("insert #QZ_MRP_LastStockInBillsA (") + BillColumns + QStringLiteral(")\rselect ") +
                 StockBillColumns +
                 QStringLiteral(" from QZ_MRP_StockBills with(nolock) where StbTypID=%1 and StbID=%2 and StbEntry=%3\r").arg(typ, id, entry);
        // What is left of the line comes: all of it, less what transfers out
        // of its stock took of it and, of a transfer line, the pieces traced
        // before; it is handed out to its stock row.
        const QString left = decimalText(row.value(10));
        if (row.value(11).toDouble() != 0)
            batch += QStringLiteral("update #QZ_MRP_LastStockInBillsA set BillQty=%1 where BillTypID=%2 and BillID=%3 and "
                                    "BillEntry=%4\r")
                         .arg(left, typ, id, entry);
        const QString brought = QStringLiteral("TypID=%1 and ID=%2 and Entry=%3").arg(typ, id, entry);
        batch += QStringLiteral("if exists (select * from #QZ_StockInBrought where %1) update #QZ_StockInBrought set Qty=Qty+%2 where %1\r"
                                "else insert #QZ_StockInBrought (TypID, ID, Entry, Qty, Pieces) values (%3, %4, %5, %2, 0)\r")
                     .arg(brought, left, typ, id, entry);
    }
    if (!batch.isEmpty())
        call.run(batch);
    call.resultSets = call.run(QStringLiteral("select RowCnt=%1").arg(taken.size())).resultSets;
}

// QZ_MRP_GetLastStockInPrice: the price and amount of every line of
// #QZ_MRP_LastStockInBillsB: its own price (a piece traced from a transfer:
// the price of the receipt it was traced to), else the newest price at which
// the item was received on or before the line's date (a receipt of some
// quantity: the price of goods sent back is not what the stock cost); the
// amount is the quantity at that price, to cents. Lines of an item never
// received at a price keep neither.
void getLastStockInPrice(kvtsql::ProcedureCall& call)
{
    prepareRunTables(call);
    call.run(QStringLiteral(
        "update b set BillPrice=s.StbPrice from #QZ_MRP_LastStockInBillsB as b join QZ_MRP_StockBills as s with(nolock) "
        "on s.StbTypID=b.BillTypID and s.StbID=b.BillID and s.StbEntry=b.BillEntry where s.StbPrice is not null\r"
        "update b set BillPrice=s.StbPrice from #QZ_MRP_LastStockInBillsB as b join #QZ_TransferPiece as p on "
        "p.TypID=b.BillTypID and p.ID=b.BillID and p.Entry=b.BillEntry join QZ_MRP_StockBills as s with(nolock) on "
        "s.StbTypID=p.FromTypID and s.StbID=p.FromID and s.StbEntry=p.FromEntry where s.StbPrice is not null"));
    const QList<QList<QVariant>> open = rowsOf(call.run(QStringLiteral(
        "select BillTypID, BillID, BillEntry, BillItmID, BillItmProps, BillDate from #QZ_MRP_LastStockInBillsB "
        "where BillPrice is null")));
    QString batch;
    for (const QList<QVariant>& line : open) {
        const QList<QList<QVariant>> price = rowsOf(call.run(
            QStringLiteral("select StbPrice from QZ_MRP_StockBills with(nolock) where StbDir=1 and StbQty>0 and StbPrice is not null and "
                           "StbItmID=%1 and StbItmProps=%2 and StbDate<=%3 order by StbDate desc, StbID desc, StbEntry desc")
                .arg(quoted(line.value(3).toString()), quoted(line.value(4).toString()), dateText(line.value(5)))));
        if (price.isEmpty())
            continue;
        batch += QStringLiteral("update #QZ_MRP_LastStockInBillsB set BillPrice=%1 where BillTypID=%2 and BillID=%3 and "
                                "BillEntry=%4\r")
                     .arg(price.first().value(0).toString(), quoted(line.value(0).toString()),
                          quoted(line.value(1).toString()), QString::number(line.value(2).toInt()));
    }
    batch += QStringLiteral("update #QZ_MRP_LastStockInBillsB set BillAmt=round(BillQty*BillPrice, 2) where BillPrice is not null");
    call.run(batch);
}

// QZ_MRP_GetLastStockOutDate @Date, @Filter, @MergeBatch, @MergeStock,
// @MergePlace, @MergeTrack: AgeOutDate of every row of #QZ_MRP_InvAgeMain is
// the date of the newest issue on or before @Date (null: any) of its item and
// properties, and of its batch, stock, place and MRP group where those are
// not merged; an issue counts only from a stock row that takes part in the
// analysis (a real stock, within @Filter, as GetHistoryInventory takes them).
void getLastStockOutDate(kvtsql::ProcedureCall& call)
{
    const QString dated = onOrBefore(call.arg(QStringLiteral("date"), 0), QStringLiteral("b.StbDate"));
    const bool parts[4] = {call.arg(QStringLiteral("mergebatch"), 2).toInt() != 1,
                           call.arg(QStringLiteral("mergestock"), 3).toInt() != 1,
                           call.arg(QStringLiteral("mergeplace"), 4).toInt() != 1,
                           call.arg(QStringLiteral("mergetrack"), 5).toInt() != 1};
    const auto keyText = [&parts](const QList<QVariant>& row, int from) {
        QStringList key{row.value(from).toString().trimmed().toLower(), row.value(from + 1).toString().trimmed().toLower()};
        for (int p = 0; p < 4; ++p)
            if (parts[p]) {
                key << row.value(from + 2 + p).toString().trimmed().toLower();
                if (p == 3)
                    key << row.value(from + 6).toString().trimmed().toLower();
            }
        return key.join(QChar(0xF8F5));
    };
    QHash<QString, QDateTime> newest;
    // Issues count as their stock rows take part: of a real stock, within the filter.
    fillStockAtDate(call, call.arg(QStringLiteral("date"), 0), true);
    const QList<QList<QVariant>> issues = rowsOf(call.run(
        QStringLiteral("select s.InvItmID, s.InvItmProps, s.InvBatch, s.InvStkID, s.InvStpID, s.InvGroupType, s.InvGroupNo, "
                       "StbDate=max(b.StbDate) from #QZ_StockAtDate as s join QZ_MRP_StockBills as b with(nolock) on "
                       "b.StbItmID=s.InvItmID and b.StbItmProps=s.InvItmProps and isnull(b.StbBatch,'')=s.InvBatch and "
                       "b.StbStkID=s.InvStkID and isnull(b.StbStpID,'')=s.InvStpID and b.StbGroupType=s.InvGroupType and "
                       "b.StbGroupNo=s.InvGroupNo") +
        stockRowJoins() + QStringLiteral("where b.StbDir=-1 and ") + stockRowCondition(call.arg(QStringLiteral("filter"), 1)) +
        (dated.isEmpty() ? QString() : QStringLiteral(" and ") + dated) +
        QStringLiteral(" group by s.InvItmID, s.InvItmProps, s.InvBatch, s.InvStkID, s.InvStpID, s.InvGroupType, s.InvGroupNo")));
    call.run(QStringLiteral("drop table #QZ_StockAtDate"));
    for (const QList<QVariant>& row : issues) {
        const QString key = keyText(row, 0);
        const QDateTime date = row.value(7).toDateTime();
        if (!newest.contains(key) || newest.value(key) < date)
            newest.insert(key, date);
    }
    const QList<QList<QVariant>> rows = rowsOf(call.run(QStringLiteral(
        "select AgeItmID, AgeItmProps, isnull(AgeBatch,''), AgeStkID, isnull(AgeStpID,''), AgeGroupType, AgeGroupNo, AgeIID "
        "from #QZ_MRP_InvAgeMain")));
    QString batch;
    for (const QList<QVariant>& row : rows) {
        const auto found = newest.constFind(keyText(row, 0));
        if (found == newest.constEnd())
            continue;
        batch += QStringLiteral("update #QZ_MRP_InvAgeMain set AgeOutDate='%1' where AgeIID=%2\r")
                     .arg(found.value().toString(QStringLiteral("yyyyMMdd hh:mm:ss")))
                     .arg(row.value(7).toInt());
    }
    if (!batch.isEmpty())
        call.run(batch);
}

} // namespace

void registerInvAgeProcedures()
{
    registerStandIn(QStringLiteral("QZ_MRP_GetHistoryInventory"), getHistoryInventory);
    registerStandIn(QStringLiteral("QZ_MRP_GetLastStockInBills"), getLastStockInBills);
    registerStandIn(QStringLiteral("QZ_MRP_UndoInnerTransBills"), undoInnerTransBills);
    registerStandIn(QStringLiteral("QZ_MRP_GetLastStockInPrice"), getLastStockInPrice);
    registerStandIn(QStringLiteral("QZ_MRP_GetLastStockOutDate"), getLastStockOutDate);
}

} // namespace kvdemo
