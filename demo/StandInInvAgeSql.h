// What the inventory-age stand-ins share: reading result rows, the cut-off
// condition, date and decimal literals, the key of a stock row, the stock
// rows at a date with the filter's aliases, and the run's own bookkeeping of
// what has been handed out.
#pragma once

#include "StandInSql.h"
#include "TsqlEngine.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

namespace kvdemo::invage {

inline bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

inline QList<QList<QVariant>> rowsOf(const kvtsql::BatchResult& r)
{
    return r.resultSets.isEmpty() ? QList<QList<QVariant>>() : r.resultSets.last().rows;
}

// The cut-off argument: a 'yyyymmdd' text, or null for the current stock.
// Gives the condition "dated on or before the cut-off" on the date column, or
// an empty text for the current stock.
inline QString onOrBefore(const QVariant& cutOff, const QString& column)
{
    if (isNull(cutOff) || cutOff.toString().trimmed().isEmpty())
        return QString();
    const QDate day = QDate::fromString(cutOff.toString().trimmed().left(8), QStringLiteral("yyyyMMdd"));
    if (!day.isValid())
        throw kvtsql::SqlException(50000, QStringLiteral("截止日期(%1)无效!").arg(cutOff.toString()));
    return column + QStringLiteral("<'") + day.addDays(1).toString(QStringLiteral("yyyyMMdd")) + u'\'';
}

inline QString dateText(const QVariant& v)
{
    if (isNull(v))
        return QStringLiteral("null");
    const QDateTime t = v.toDateTime();
    return t.isValid() ? u'\'' + t.toString(QStringLiteral("yyyyMMdd hh:mm:ss")) + u'\'' : quoted(v.toString());
}

// A decimal read back from the engine as an SQL number: its own text when the
// engine gives one (exact), else the number to 8 decimals.
inline QString decimalText(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        v.toString().trimmed().toDouble(&ok);
        if (ok)
            return v.toString().trimmed();
    }
    return QString::number(v.toDouble(), 'f', 8);
}

// The key of one stock row as the analysis keeps it: item, properties,
// batch, stock, place, MRP group.
inline QString keyOf(const QList<QVariant>& row, int from, int count)
{
    QStringList parts;
    for (int i = from; i < from + count; ++i)
        parts << row.value(i).toString().trimmed().toLower();
    return parts.join(QChar(0xF8F5));
}

// Fills #QZ_StockAtDate (alias s under the filter: InvIID, InvItmID,
// InvItmProps, InvBatch, InvStkID, InvStpID, InvGroupType, InvGroupNo,
// InvQty) with the stock of every stock row at the end of the cut-off (null:
// now): today's stock less the receipts after that day plus the issues after
// it. AAlsoIssued adds the rows that have issues, with what they hold (none
// when empty), so that an issue can be put to the filter as its stock row.
void fillStockAtDate(kvtsql::ProcedureCall& call, const QVariant& cutOff, bool AAlsoIssued);

// The joins that give a row of #QZ_StockAtDate s the aliases the filter is
// written over (i, mt, ub, k, ep, eb; ip for the property texts).
QString stockRowJoins();

// The condition a stock row of s takes part under: a real (not virtual) stock
// within the filter ("$$StockID$$" stands for the stock).
QString stockRowCondition(const QVariant& filter);

// The run's bookkeeping on the caller's connection, made when missing:
// #QZ_StockInBrought (TypID, ID, Entry, Qty, Pieces): how much of each
// receipt line has been handed out for its own stock row, and for a transfer
// line in how many traced pieces; #QZ_TransferSource (TypID, ID, Entry, Qty):
// how much of each receipt the traced transfers out of its stock have taken;
// #QZ_TransferOrigin (TypID, ID, Entry, Part, FromTypID, FromID, FromEntry,
// Qty): where the goods each transfer-in line keeps came from, part by part;
// #QZ_TransferPiece (TypID, ID, Entry, FromTypID, FromID, FromEntry): the
// receipt line each traced piece stands for. A run begins while
// #QZ_MRP_LastStockInBillsB holds no line yet: all four are emptied then, and
// true comes back.
bool prepareRunTables(kvtsql::ProcedureCall& call);

} // namespace kvdemo::invage
