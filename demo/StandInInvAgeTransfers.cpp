#include "StandInInvAgeTransfers.h"

#include "Decimal.h"
#include "StandInInvAgeSql.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>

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

// Where some of a line's goods came from: a receipt line (the line itself for
// goods no receipt was left for) and how much.
struct Part {
    QString origin;
    Decimal qty;
};

// A receipt line of the run: a receipt at a stock transfers left, or a
// transfer-in line (both, when goods moved on from where a transfer brought
// them).
struct Line {
    QString typ, id;
    int entry = 0;
    QDateTime date;
    Decimal qty;
    Decimal reserved;  // what explains the stock its own stock row holds at the cut-off
    Decimal given;     // what the transfers out of its stock took of it
    // a transfer-in line: the stock, place and batch it came from, and
    // where its goods came from, newest first
    bool transfer = false;
    QString source;
    enum { Untraced, Tracing, Traced } state = Untraced;
    QList<Part> parts;
    // the first of the parts not wholly handed on or kept yet, and where it begins
    qsizetype handed = 0;
    Decimal handedAt;
    Decimal left() const { return qty - reserved - given; }
};

// The receipt lines at one stock, place and batch: oldest first, and those
// dated on or before the transfers traced so far that may have something
// left, newest last.
struct Source {
    QStringList receipts;
    qsizetype next = 0;
    QStringList open;
};

QString lineKey(const QVariant& typ, const QVariant& id, const QVariant& entry)
{
    return typ.toString() + QChar(0xF8F5) + id.toString() + QChar(0xF8F5) + QString::number(entry.toInt());
}

void append(QList<Part>& parts, const Part& part)
{
    if (!parts.isEmpty() && parts.last().origin == part.origin)
        parts.last().qty = parts.last().qty + part.qty;
    else
        parts << part;
}

// The transfers of one run traced to their receipts.
class Tracer {
public:
    QHash<QString, Line> lines;
    QHash<QString, Source> sources;  // by stock, place and batch

    // The receipts a transfer-in line took its goods from: at its source, the
    // newest on or before its day first, each giving what neither its own
    // stock row nor an earlier transfer took. A transfer-in line there is
    // traced first (a transfer of the same day may come later in the order);
    // one whose tracing led here (a cycle of transfers on one day) gives
    // nothing. What no receipt is left for stays the line itself.
    // Transfers are traced in the order of their days, so the receipts of a
    // source become open in their order and a used-up one is dropped for
    // good: each receipt is looked at a few times, not once per transfer.
    void trace(const QString& key)
    {
        Line& t = lines[key];
        if (t.state != Line::Untraced)
            return;
        t.state = Line::Tracing;
        Decimal rest = t.qty;
        const auto s = sources.find(t.source);
        if (s != sources.end()) {
            while (s->next < s->receipts.size() && lines.constFind(s->receipts.at(s->next))->date <= t.date)
                s->open << s->receipts.at(s->next++);
            dropUsedUp(*s);
            // a same-day line traced below may drop used-up lines above i
            for (qsizetype i = s->open.size() - 1; i >= 0 && rest > Decimal(); i = std::min(i, s->open.size()) - 1) {
                const QString from = s->open.at(i);
                if (from == key)
                    continue;
                Line& r = lines[from];
                if (r.transfer) {
                    if (r.state == Line::Tracing)
                        continue;
                    trace(from);
                }
                if (r.left() <= Decimal())
                    continue;
                const Decimal taken = std::min(r.left(), rest);
                for (const Part& p : handOut(from, r, taken))
                    append(t.parts, p);
                r.given = r.given + taken;
                rest = rest - taken;
            }
            dropUsedUp(*s);
        }
        if (rest > Decimal())
            append(t.parts, Part{key, rest});
        t.state = Line::Traced;
    }

private:
    void dropUsedUp(Source& s) const
    {
        while (!s.open.isEmpty() && lines.constFind(s.open.last())->left() <= Decimal())
            s.open.removeLast();
    }

    // What a receipt hands a transfer out of its stock: a receipt its own
    // goods; a transfer-in line those of its goods that come after what its
    // own stock row keeps (the newest) and what it handed out before.
    static QList<Part> handOut(const QString& key, Line& r, const Decimal& qty)
    {
        if (!r.transfer)
            return {Part{key, qty}};
        const Decimal from = r.reserved + r.given;
        while (r.handed < r.parts.size() && r.handedAt + r.parts.at(r.handed).qty <= from) {
            r.handedAt = r.handedAt + r.parts.at(r.handed).qty;
            ++r.handed;
        }
        QList<Part> out;
        Decimal at = r.handedAt, want = qty;
        for (qsizetype i = r.handed; i < r.parts.size() && want > Decimal(); ++i) {
            const Part& p = r.parts.at(i);
            const Decimal end = at + p.qty;
            const Decimal piece = std::min(end - std::max(at, from), want);
            out << Part{p.origin, piece};
            want = want - piece;
            at = end;
        }
        return out;
    }
};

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

// Runs statements in batches of a few hundred (flush runs the last).
class Batches {
public:
    explicit Batches(kvtsql::ProcedureCall& call) : FCall(call) {}
    void add(const QString& statement)
    {
        FText += statement;
        if (++FCount == 200)
            flush();
    }
    void flush()
    {
        if (!FText.isEmpty())
            FCall.run(FText);
        FText.clear();
        FCount = 0;
    }

private:
    kvtsql::ProcedureCall& FCall;
    QString FText;
    int FCount = 0;
};

const QString FromJoin = QStringLiteral(
    "from QZ_MRP_StockBills as t with(nolock) join QZ_MRP_StockBills as f with(nolock) on f.StbTypID=t.StbFromTypID and "
    "f.StbID=t.StbFromID and f.StbEntry=t.StbFromEntry where t.StbDir=1 and t.StbQty>0 and t.StbFromID is not null");

} // namespace

void traceTransfers(kvtsql::ProcedureCall& call, const QVariant& cutOff)
{
    QString dated = onOrBefore(cutOff, QStringLiteral("t.StbDate"));
    if (!dated.isEmpty())
        dated = QStringLiteral(" and ") + dated;
    const QList<QList<QVariant>> transfers = rowsOf(call.run(
        QStringLiteral("select t.StbTypID, t.StbID, t.StbEntry, t.StbDate, t.StbQty, f.StbItmID, f.StbItmProps, isnull(f.StbBatch,''), "
                       "f.StbStkID, isnull(f.StbStpID,'') ") +
        FromJoin + dated + QStringLiteral(" order by t.StbDate, t.StbTypID, t.StbID, t.StbEntry")));
    if (transfers.isEmpty())
        return;

    // The receipts at the stocks goods were moved out of, newest first, with
    // the stock of their own stock row at the cut-off, whether or not the
    // analysis takes that row.
    fillStockAtDate(call, cutOff, false);
    QString receiptsDated = onOrBefore(cutOff, QStringLiteral("r.StbDate"));
    if (!receiptsDated.isEmpty())
        receiptsDated = QStringLiteral(" and ") + receiptsDated;
    const QList<QList<QVariant>> receipts = rowsOf(call.run(
        QStringLiteral("if object_id('tempdb..#QZ_TransferFrom') is not null drop table #QZ_TransferFrom\r"
                       "select distinct ItmID=f.StbItmID, ItmProps=f.StbItmProps, Batch=isnull(f.StbBatch,''), StkID=f.StbStkID, "
                       "StpID=isnull(f.StbStpID,'') into #QZ_TransferFrom ") +
        FromJoin + dated +
        QStringLiteral("\rselect r.StbTypID, r.StbID, r.StbEntry, r.StbDate, r.StbQty, k.ItmID, k.ItmProps, k.Batch, k.StkID, k.StpID, "
                       "r.StbGroupType, r.StbGroupNo, s.InvQty from QZ_MRP_StockBills as r with(nolock) join #QZ_TransferFrom as k "
                       "on r.StbItmID=k.ItmID and r.StbItmProps=k.ItmProps and isnull(r.StbBatch,'')=k.Batch and r.StbStkID=k.StkID "
                       "and isnull(r.StbStpID,'')=k.StpID left join #QZ_StockAtDate as s on s.InvItmID=r.StbItmID and "
                       "s.InvItmProps=r.StbItmProps and s.InvBatch=isnull(r.StbBatch,'') and s.InvStkID=r.StbStkID and "
                       "s.InvStpID=isnull(r.StbStpID,'') and s.InvGroupType=r.StbGroupType and s.InvGroupNo=r.StbGroupNo "
                       "where r.StbDir=1 and r.StbQty>0") +
        receiptsDated +
        QStringLiteral(" order by k.ItmID, k.ItmProps, k.Batch, k.StkID, k.StpID, r.StbDate desc, r.StbID desc, r.StbEntry desc\r"
                       "drop table #QZ_TransferFrom\r"
                       "drop table #QZ_StockAtDate")));

    Tracer tracer;
    // A stock row's stock is its newest receipts: they are kept for it first.
    QHash<QString, Decimal> unexplained;
    for (const QList<QVariant>& r : receipts) {
        Line line;
        line.typ = r.value(0).toString();
        line.id = r.value(1).toString();
        line.entry = r.value(2).toInt();
        line.date = r.value(3).toDateTime();
        line.qty = quantityOf(r.value(4));
        const QString row = keyOf(r, 5, 5) + QChar(0xF8F5) + keyOf(r, 10, 2);
        if (!unexplained.contains(row))
            unexplained.insert(row, std::max(Decimal(), quantityOf(r.value(12))));
        line.reserved = std::min(line.qty, unexplained.value(row));
        unexplained[row] = unexplained.value(row) - line.reserved;
        const QString key = lineKey(r.value(0), r.value(1), r.value(2));
        tracer.sources[keyOf(r, 5, 5)].receipts << key;
        tracer.lines.insert(key, line);
    }
    for (Source& s : tracer.sources)
        std::reverse(s.receipts.begin(), s.receipts.end());
    QStringList order;
    for (const QList<QVariant>& t : transfers) {
        const QString key = lineKey(t.value(0), t.value(1), t.value(2));
        Line& line = tracer.lines[key];
        line.typ = t.value(0).toString();
        line.id = t.value(1).toString();
        line.entry = t.value(2).toInt();
        line.date = t.value(3).toDateTime();
        line.qty = quantityOf(t.value(4));
        line.transfer = true;
        line.source = keyOf(t, 5, 5);
        order << key;
    }
    // In the order the transfers were made.
    for (const QString& key : std::as_const(order))
        tracer.trace(key);

    // What each receipt gave the transfers, and where the goods each transfer
    // line keeps (for its stock row, or issued from there) came from: its
    // parts but for those it handed on.
    Batches batches(call);
    for (auto l = tracer.lines.cbegin(); l != tracer.lines.cend(); ++l) {
        const Line& line = l.value();
        const QString identity = QStringLiteral("%1, %2, %3").arg(quoted(line.typ), quoted(line.id), QString::number(line.entry));
        if (line.given > Decimal())
            batches.add(QStringLiteral("insert #QZ_TransferSource (TypID, ID, Entry, Qty) values (%1, %2)\r")
                            .arg(identity, textOf(line.given)));
        if (!line.transfer)
            continue;
        Decimal at, handedFrom = line.reserved, handedTo = line.reserved + line.given;
        int n = 0;
        for (const Part& p : line.parts) {
            // the part of [at, at+qty) outside [handedFrom, handedTo)
            const Decimal end = at + p.qty;
            Decimal kept = p.qty - std::max(Decimal(), std::min(end, handedTo) - std::max(at, handedFrom));
            at = end;
            if (kept <= Decimal())
                continue;
            const Line& o = tracer.lines[p.origin];
            batches.add(QStringLiteral("insert #QZ_TransferOrigin (TypID, ID, Entry, Part, FromTypID, FromID, FromEntry, Qty) values "
                                       "(%1, %2, %3, %4, %5, %6)\r")
                            .arg(identity, QString::number(++n), quoted(o.typ), quoted(o.id), QString::number(o.entry),
                                 textOf(kept)));
        }
    }
    batches.flush();
}

// QZ_MRP_UndoInnerTransBills @Filter, @MergeBatch, @MergeStock, @MergePlace,
// @MergeTrack: every transfer-in line of the pass (in #QZ_MRP_LastStockInBillsA
// and its copy in #QZ_MRP_LastStockInBillsB) becomes the next piece of the
// goods it keeps, as the run traced them (traceTransfers): the piece of one
// receipt, no more than its stock row still lacks; the rest of the line comes
// again in the next pass (GetLastStockInBills). A traced piece keeps its
// place and takes the bill type name, number, entry, date, partner, note and
// order of the receipt; its identity becomes the transfer line's identity
// and entry joined by "#" (and by "#2", "#3" ... for the later pieces of the
// line; shortened to fit, see pieceIdentity) with the receipt's entry as its
// entry, so that it stays apart from the receipt's own line and from the
// other pieces; the piece and its receipt are noted in #QZ_TransferPiece, for
// its price. Goods no receipt was left for stay the line as it is.
// The filter and merge flags are not needed here: the tracing took every
// stock.
void undoInnerTransBills(kvtsql::ProcedureCall& call)
{
    prepareRunTables(call);
    // line identity, quantity, what its stock row still lacks, pieces traced
    // before, what the run brought of the line (this pass's quantity with it)
    const QList<QList<QVariant>> lines = rowsOf(call.run(QStringLiteral(
        "select a.BillTypID, a.BillID, a.BillEntry, a.BillQty, v.InvQty-v.InvInQty, isnull(x.Pieces,0), isnull(x.Qty,0) "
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
        const QString where = QStringLiteral("TypID=%1 and ID=%2 and Entry=%3").arg(quoted(typ), quoted(id), QString::number(entry));
        // The part the line's goods have reached: the run brought this much
        // of them before this pass.
        const Decimal before = quantityOf(line.value(6)) - quantityOf(quantity);
        const QList<QList<QVariant>> parts = rowsOf(call.run(
            QStringLiteral("select r.StbTypID, r.StbID, r.StbEntry, r.StbTypName, r.StbNo, r.StbDate, r.StbSupply, r.StbNote, "
                           "r.StbMemo, r.StbOrdType, r.StbOrdID, r.StbOrdNo, r.StbOrdEntry, o.Qty from #QZ_TransferOrigin as o "
                           "join QZ_MRP_StockBills as r with(nolock) on r.StbTypID=o.FromTypID and r.StbID=o.FromID and "
                           "r.StbEntry=o.FromEntry where o.TypID=%1 and o.ID=%2 and o.Entry=%3 order by o.Part")
                .arg(quoted(typ), quoted(id), QString::number(entry))));
        Decimal at;
        const QList<QVariant>* origin = nullptr;
        Decimal left;
        for (const QList<QVariant>& p : parts) {
            const Decimal end = at + quantityOf(p.value(13));
            if (before < end) {
                origin = &p;
                left = end - before;
                break;
            }
            at = end;
        }
        if (!origin || lineKey(origin->value(0), origin->value(1), origin->value(2)) == lineKey(typ, id, entry))
            continue;
        // exact: a piece computed in doubles would miss the receipt's last
        // digits and leave a speck of it for one more piece
        Decimal piece = std::min(quantityOf(quantity), left);
        if (!isNull(line.value(4)) && quantityOf(line.value(4)) > Decimal())
            piece = std::min(piece, quantityOf(line.value(4)));
        const QString pieceText = textOf(piece);
        // What the piece leaves of the line is given back, to come again.
        QString batch = QStringLiteral("update #QZ_StockInBrought set Qty=Qty-(%1)+%2, Pieces=Pieces+1 where %3\r")
                            .arg(decimalText(quantity), pieceText, where);
        const QString pieceID = pieceIdentity(id, entry, line.value(5).toInt() + 1);
        const QList<QVariant>& o = *origin;
        batch += QStringLiteral("insert #QZ_TransferPiece (TypID, ID, Entry, FromTypID, FromID, FromEntry) values (%1, %2, %3, "
                                "%4, %5, %3)\r")
                     .arg(quoted(typ), quoted(pieceID), QString::number(o.value(2).toInt()), quoted(o.value(0).toString()),
                          quoted(o.value(1).toString()));
        const QString set = QStringLiteral("set BillTypName=%1, BillNo=%2, BillDate=%3, BillSupply=%4, BillNote=%5, BillMemo=%6, "
                                           "BillOrdType=%7, BillOrdID=%8, BillOrdNo=%9, BillOrdEntry=%10, BillID=%11, "
                                           "BillEntry=%12, BillQty=%13")
                                .arg(text(o.value(3)), text(o.value(4)), dateText(o.value(5)), text(o.value(6)), text(o.value(7)),
                                     text(o.value(8)), number(o.value(9)), text(o.value(10)), text(o.value(11)), number(o.value(12)),
                                     quoted(pieceID), QString::number(o.value(2).toInt()), pieceText);
        const QString bill = QStringLiteral(" where BillTypID=%1 and BillID=%2 and BillEntry=%3\r")
                                 .arg(quoted(typ), quoted(id), QString::number(entry));
        batch += QStringLiteral("update #QZ_MRP_LastStockInBillsA ") + set + bill;
        batch += QStringLiteral("update #QZ_MRP_LastStockInBillsB ") + set + bill;
        call.run(batch);
    }
}

} // namespace kvdemo
