#include "StandInInvAgeTransfers.h"

#include "Decimal.h"
#include "StandInInvAgeSql.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace kvdemo {

namespace {

using namespace invage;
using kvdec::Decimal;

// A quantity read back from the engine, exactly: its text when the engine
// gives one; null is none.
Decimal quantityOf(const QVariant& v)
{
    if (isNull(v))
        return Decimal();
    if (v.typeId() == QMetaType::QString)
        return Decimal::parse(v.toString().trimmed().toStdString());
    if (v.typeId() == QMetaType::Double)
        return Decimal::fromDouble(v.toDouble());
    return Decimal::fromInt(v.toLongLong());
}

QString textOf(const Decimal& d)
{
    return QString::fromStdString(d.toString());
}

// A receipt the goods of a transfer can have come from: what the line shows
// of it, and how much of it is left for the transfers.
struct Source {
    QList<QVariant> row;  // StbTypID, StbID, StbEntry, StbTypName, StbNo, StbDate, StbSupply, StbNote, StbMemo,
                          // StbOrdType, StbOrdID, StbOrdNo, StbOrdEntry, StbFromID
    Decimal left;
    QString identity() const
    {
        return QStringLiteral("TypID=%1 and ID=%2 and Entry=%3")
            .arg(quoted(row.value(0).toString()), quoted(row.value(1).toString()), QString::number(row.value(2).toInt()));
    }
};

// The newest receipt of some quantity into the stock, place and batch the
// transfer-in line took its goods from, dated on or before the transfer, of
// which something is left; none when the line is no transfer or no such
// receipt is left. What is left of a receipt is its quantity less what the
// transfers traced so far took of it and less what explains the stock of its
// own stock row: what the run handed out to that row, but for the part its
// line there does not use (the line of this pass will use what the row
// lacks, a line of an earlier pass what it counted). A line the chain passed
// through already is none.
std::optional<Source> newestSourceOf(kvtsql::ProcedureCall& call, const QString& typ, const QString& id, int entry,
                                     const QSet<QString>& passed)
{
    const QList<QList<QVariant>> from = rowsOf(call.run(
        QStringLiteral("select f.StbItmID, f.StbItmProps, isnull(f.StbBatch,''), f.StbStkID, isnull(f.StbStpID,''), t.StbDate "
                       "from QZ_MRP_StockBills as t with(nolock) join QZ_MRP_StockBills as f with(nolock) on "
                       "f.StbTypID=t.StbFromTypID and f.StbID=t.StbFromID and f.StbEntry=t.StbFromEntry "
                       "where t.StbTypID=%1 and t.StbID=%2 and t.StbEntry=%3")
            .arg(quoted(typ), quoted(id), QString::number(entry))));
    if (from.isEmpty())
        return std::nullopt;
    const QList<QVariant>& s = from.first();
    const QList<QList<QVariant>> receipts = rowsOf(call.run(
        QStringLiteral("select r.StbTypID, r.StbID, r.StbEntry, r.StbTypName, r.StbNo, r.StbDate, r.StbSupply, r.StbNote, "
                       "r.StbMemo, r.StbOrdType, r.StbOrdID, r.StbOrdNo, r.StbOrdEntry, r.StbFromID, "
                       "r.StbQty-isnull(u.Qty,0)-isnull(x.Qty,0), a.BillQty, v.InvQty-v.InvInQty, b.BillQty-b.BillOkQty "
                       "from QZ_MRP_StockBills as r with(nolock) "
                       "left join #QZ_TransferSource as u on u.TypID=r.StbTypID and u.ID=r.StbID and u.Entry=r.StbEntry "
                       "left join #QZ_StockInBrought as x on x.TypID=r.StbTypID and x.ID=r.StbID and x.Entry=r.StbEntry "
                       "left join #QZ_MRP_LastStockInBillsA as a on a.BillTypID=r.StbTypID and a.BillID=r.StbID and "
                       "a.BillEntry=r.StbEntry "
                       "left join #QZ_MRP_LastStockInBillsB as b on b.BillTypID=r.StbTypID and b.BillID=r.StbID and "
                       "b.BillEntry=r.StbEntry "
                       "left join #QZ_MRP_Inventory as v on v.InvItmID=r.StbItmID and v.InvItmProps=r.StbItmProps and "
                       "v.InvBatch=isnull(r.StbBatch,'') and v.InvStkID=r.StbStkID and v.InvStpID=isnull(r.StbStpID,'') and "
                       "v.InvGroupType=r.StbGroupType and v.InvGroupNo=r.StbGroupNo "
                       "where r.StbDir=1 and r.StbQty>0 and r.StbItmID=%1 and r.StbItmProps=%2 and isnull(r.StbBatch,'')=%3 "
                       "and r.StbStkID=%4 and isnull(r.StbStpID,'')=%5 and r.StbDate<=%6 "
                       "order by r.StbDate desc, r.StbID desc, r.StbEntry desc")
            .arg(quoted(s.value(0).toString()), quoted(s.value(1).toString()), quoted(s.value(2).toString()),
                 quoted(s.value(3).toString()), quoted(s.value(4).toString()), dateText(s.value(5)))));
    for (const QList<QVariant>& r : receipts) {
        if (passed.contains(keyOf(r, 0, 3)))
            continue;
        const Decimal zero;
        Decimal unused;
        if (!isNull(r.value(15)))
            unused = std::max(zero, quantityOf(r.value(15)) - std::max(zero, quantityOf(r.value(16))));
        else if (!isNull(r.value(17)))
            unused = quantityOf(r.value(17));
        const Decimal left = quantityOf(r.value(14)) + unused;
        if (left > zero)
            return Source{r.mid(0, 14), left};
    }
    return std::nullopt;
}

// The identity of the n-th piece of a transfer line: its identity and entry
// joined by "#", and "#n" from the second piece on. It must fit the line
// identity's column (50 characters): a longer one keeps the head of the
// line's identity and a digest of all of it, so that pieces of different
// lines stay apart.
QString pieceIdentity(const QString& id, int entry, int n)
{
    constexpr int Width = 50;
    QString suffix = u'#' + QString::number(entry);
    if (n > 1)
        suffix += u'#' + QString::number(n);
    if (id.size() + suffix.size() <= Width)
        return id + suffix;
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    return id.left(Width - suffix.size() - digest.size() - 1) + u'~' + digest + suffix;
}

} // namespace

// QZ_MRP_UndoInnerTransBills @Filter, @MergeBatch, @MergeStock, @MergePlace,
// @MergeTrack: every transfer-in line of the pass (in #QZ_MRP_LastStockInBillsA
// and its copy in #QZ_MRP_LastStockInBillsB) is traced to the receipt the
// moved goods came from: the newest receipt of some quantity into the stock,
// place and batch the transfer took them from, dated on or before the
// transfer (following a chain of transfers), of which earlier traced
// transfers have left something. A receipt gives the transfers out of its
// stock at most its own quantity: the line becomes the piece that receipt
// (and every receipt of the chain) can still give, no more than its stock row
// still lacks, and the rest of the line comes again in the next pass, to be
// traced to the receipt before (GetLastStockInBills). Transfers are traced in
// the order they were made. A traced piece keeps its place and takes the bill
// type name, number, entry, date, partner, note and order of the receipt; its
// identity becomes the transfer line's identity and entry joined by "#" (and
// by "#2", "#3" ... for the later pieces of the line; shortened to fit, see
// pieceIdentity) with the receipt's entry as its entry, so that it stays
// apart from the receipt's own line and from the other pieces; the piece and
// its receipt are noted in #QZ_TransferPiece, for its price. A line whose source has no receipt left stays as it is.
// The filter and merge flags are not needed here: the lines are those of the
// pass.
void undoInnerTransBills(kvtsql::ProcedureCall& call)
{
    prepareRunTables(call);
    // line identity, quantity, what its stock row still lacks, pieces traced before
    const QList<QList<QVariant>> lines = rowsOf(call.run(QStringLiteral(
        "select a.BillTypID, a.BillID, a.BillEntry, a.BillQty, v.InvQty-v.InvInQty, isnull(x.Pieces,0) "
        "from #QZ_MRP_LastStockInBillsA as a join QZ_MRP_StockBills as t with(nolock) "
        "on t.StbTypID=a.BillTypID and t.StbID=a.BillID and t.StbEntry=a.BillEntry "
        "left join #QZ_MRP_Inventory as v on a.BillItmID=v.InvItmID and a.BillItmProps=v.InvItmProps and "
        "isnull(a.BillBatch,'')=v.InvBatch and a.BillStkID=v.InvStkID and a.BillStpID=v.InvStpID and "
        "a.BillGroupType=v.InvGroupType and a.BillGroupNo=v.InvGroupNo "
        "left join #QZ_StockInBrought as x on x.TypID=a.BillTypID and x.ID=a.BillID and x.Entry=a.BillEntry "
        "where t.StbFromID is not null order by a.BillDate, a.BillTypID, a.BillID, a.BillEntry")));
    const auto text = [](const QVariant& v) { return isNull(v) ? QStringLiteral("null") : quoted(v.toString()); };
    const auto number = [](const QVariant& v) { return isNull(v) ? QStringLiteral("null") : QString::number(v.toInt()); };
    for (const QList<QVariant>& line : lines) {
        const QString typ = line.value(0).toString(), id = line.value(1).toString();
        const int entry = line.value(2).toInt();
        const QVariant quantity = line.value(3);
        // exact: a piece computed in doubles would miss the receipt's last
        // digits and leave a speck of it for one more piece
        Decimal piece = quantityOf(quantity);
        if (!isNull(line.value(4)) && quantityOf(line.value(4)) > Decimal())
            piece = std::min(piece, quantityOf(line.value(4)));
        QList<Source> chain;
        // The lines the chain went through: a cycle of transfers on one day
        // (there and back) must not lead through them again, or their
        // quantities would be taken once for every round.
        QSet<QString> passed{keyOf(line, 0, 3)};
        QString fromTyp = typ, fromID = id;
        int fromEntry = entry;
        for (int depth = 0; depth < 16; ++depth) {
            const std::optional<Source> source = newestSourceOf(call, fromTyp, fromID, fromEntry, passed);
            if (!source)
                break;
            chain << *source;
            passed << keyOf(source->row, 0, 3);
            piece = std::min(piece, source->left);
            if (isNull(source->row.value(13)))
                break;
            fromTyp = source->row.value(0).toString();
            fromID = source->row.value(1).toString();
            fromEntry = source->row.value(2).toInt();
        }
        if (chain.isEmpty())
            continue;
        const QList<QVariant>& origin = chain.last().row;
        const QString pieceText = textOf(piece);
        QString batch;
        for (const Source& s : chain)
            batch += QStringLiteral("if exists (select * from #QZ_TransferSource where %1) update #QZ_TransferSource set "
                                    "Qty=Qty+%2 where %1\r"
                                    "else insert #QZ_TransferSource (TypID, ID, Entry, Qty) values (%3, %4, %5, %2)\r")
                         .arg(s.identity(), pieceText, quoted(s.row.value(0).toString()), quoted(s.row.value(1).toString()),
                              QString::number(s.row.value(2).toInt()));
        // What the piece leaves of the line is given back, to come again.
        const QString brought = QStringLiteral("TypID=%1 and ID=%2 and Entry=%3").arg(quoted(typ), quoted(id), QString::number(entry));
        const int pieces = line.value(5).toInt();
        batch += QStringLiteral("update #QZ_StockInBrought set Qty=Qty-(%1)+%2, Pieces=Pieces+1 where %3\r")
                     .arg(decimalText(quantity), pieceText, brought);
        const QString pieceID = pieceIdentity(id, entry, pieces + 1);
        batch += QStringLiteral("insert #QZ_TransferPiece (TypID, ID, Entry, FromTypID, FromID, FromEntry) values (%1, %2, %3, "
                                "%4, %5, %3)\r")
                     .arg(quoted(typ), quoted(pieceID), QString::number(origin.value(2).toInt()), quoted(origin.value(0).toString()),
                          quoted(origin.value(1).toString()));
        const QString set = QStringLiteral("set BillTypName=%1, BillNo=%2, BillDate=%3, BillSupply=%4, BillNote=%5, BillMemo=%6, "
                                           "BillOrdType=%7, BillOrdID=%8, BillOrdNo=%9, BillOrdEntry=%10, BillID=%11, "
                                           "BillEntry=%12, BillQty=%13")
                                .arg(text(origin.value(3)), text(origin.value(4)), dateText(origin.value(5)),
                                     text(origin.value(6)), text(origin.value(7)), text(origin.value(8)),
                                     number(origin.value(9)), text(origin.value(10)), text(origin.value(11)), number(origin.value(12)),
                                     quoted(pieceID), QString::number(origin.value(2).toInt()), pieceText);
        const QString where = QStringLiteral(" where BillTypID=%1 and BillID=%2 and BillEntry=%3\r")
                                  .arg(quoted(typ), quoted(id), QString::number(entry));
        batch += QStringLiteral("update #QZ_MRP_LastStockInBillsA ") + set + where;
        batch += QStringLiteral("update #QZ_MRP_LastStockInBillsB ") + set + where;
        call.run(batch);
    }
}

} // namespace kvdemo
