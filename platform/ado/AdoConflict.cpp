#include "AdoConflict.h"

#include "Ado.h"

#include <QDateTime>
#include <cmath>

namespace kvado {

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isDate(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
}

QString withoutTrailingBlanks(QString text)
{
    int n = int(text.size());
    while (n > 0 && text.at(n - 1) == u' ')
        --n;
    text.truncate(n);
    return text;
}

// Runs a select on the connection and gives every row's values.
QList<QVariantList> readRows(TADOConnection* connection, const QString& select, QStringList* columns = nullptr)
{
    TADOQuery query;
    query.SetConnection(connection);
    query.CommandTimeout = connection->CommandTimeout;
    query.SQL.SetText(select);
    query.Open();
    if (columns) {
        columns->clear();
        for (int i = 0; i < query.FieldCount(); ++i)
            columns->append(query.Fields()->Field(i)->FieldName());
    }
    QList<QVariantList> rows;
    for (bool more = true, first = true; more; more = query.NextRecordset(), first = false) {
        if (!first)
            rows << QVariantList{QStringLiteral("kv-next-result")};   // result sets are told apart
        for (query.First(); !query.Eof(); query.Next()) {
            QVariantList values;
            for (int i = 0; i < query.FieldCount(); ++i)
                values << query.Fields()->Field(i)->Value();
            rows << values;
        }
    }
    query.Close();
    return rows;
}

QString keyCondition(const LoadedRow& row)
{
    QString where;
    for (const auto& [column, value] : row.Key) {
        if (!where.isEmpty())
            where += QStringLiteral(" and ");
        where += isNull(value) ? column + QStringLiteral(" is null") : column + u'=' + SqlLiteral(value);
    }
    return where;
}

} // namespace

bool SameStoredValue(const QVariant& loaded, const QVariant& stored)
{
    if (isNull(loaded) || isNull(stored))
        return isNull(loaded) && isNull(stored);
    if (isNumber(loaded) || isNumber(stored)) {
        bool ok1 = false, ok2 = false;
        const double a = loaded.toDouble(&ok1);
        const double b = stored.toDouble(&ok2);
        if (!ok1 || !ok2)
            return false;
        // the same stored decimal read twice gives the same double; a margin far
        // below the eighth decimal only covers a value that went through a
        // conversion on the way to the screen
        return a == b || std::fabs(a - b) <= 1e-12 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
    }
    if (isDate(loaded) || isDate(stored))
        return loaded.toDateTime() == stored.toDateTime();
    return withoutTrailingBlanks(loaded.toString()) == withoutTrailingBlanks(stored.toString());
}

bool RowUnchanged(TADOConnection* connection, const LoadedRow& row)
{
    if (row.Values.isEmpty() && row.Key.isEmpty())
        return true;
    QString select;
    for (const auto& value : row.Values)
        select += (select.isEmpty() ? QString() : QStringLiteral(", ")) + value.first;
    // a row checked by its key alone still selects something
    if (select.isEmpty())
        select = QStringLiteral("1");
    const QString lock = QStringLiteral(" with(updlock, holdlock)");
    QString sql;
    if (row.MayBeAbsent)
        sql = QStringLiteral("select ") + select + QStringLiteral(" from (select 1 as kvOne) as kvRow left join ") + row.Table
            + lock + QStringLiteral(" on ") + keyCondition(row);
    else
        sql = QStringLiteral("select ") + select + QStringLiteral(" from ") + row.Table + lock + QStringLiteral(" where ")
            + keyCondition(row);
    const QList<QVariantList> rows = readRows(connection, sql);
    if (rows.size() != 1)
        return false;
    const QVariantList& stored = rows.first();
    for (int i = 0; i < row.Values.size(); ++i)
        if (!SameStoredValue(row.Values.at(i).second, stored.value(i)))
            return false;
    return true;
}

void CheckRowsUnchanged(TADOConnection* connection, const QList<LoadedRow>& rows)
{
    for (const LoadedRow& row : rows)
        if (!RowUnchanged(connection, row))
            throw EUpdateConflict(row.Name, row.Record);
}

QString RowsSnapshot::CheckSQL(const QString& message) const
{
    if (!FTaken)
        return QString();
    const QString quoted = SqlQuoted(message);
    const QString now = QStringLiteral("(") + FSelect + QStringLiteral(") as kvNow");
    QString changed = QStringLiteral("(select count(*) from ") + now + QStringLiteral(")<>") + QString::number(FRows.size());
    for (const QVariantList& row : FRows) {
        QString where;
        for (int c = 0; c < row.size() && c < FColumns.size(); ++c) {
            const QString column = u'[' + FColumns.at(c) + u']';
            const QVariant& v = row.at(c);
            where += (where.isEmpty() ? QString() : QStringLiteral(" and "))
                + (!v.isValid() || v.isNull() ? column + QStringLiteral(" is null") : column + u'=' + SqlLiteral(v));
        }
        changed += QStringLiteral(" or not exists (select * from ") + now + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where)
            + u')';
    }
    // The message goes in as the argument of a plain %s, so that a % in a row's
    // name is printed as it stands.
    return QStringLiteral("if ") + changed + QStringLiteral("\rraiserror ('%s', 16, 1, ") + quoted + QStringLiteral(")\r");
}

RowsSnapshot RowsSnapshot::Part(QString select, QString rowName, const std::function<bool(const QVariantList&)>& keep) const
{
    RowsSnapshot part(std::move(select), std::move(rowName));
    part.FTaken = FTaken;
    part.FColumns = FColumns;
    for (const QVariantList& row : FRows)
        if (keep(row))
            part.FRows << row;
    return part;
}

RowsSnapshot RowsSnapshot::Edited(const std::function<void(QVariantList&)>& edit) const
{
    RowsSnapshot copy = *this;
    for (QVariantList& row : copy.FRows)
        edit(row);
    return copy;
}

void RowsSnapshot::Take(TADOConnection* connection)
{
    FRows.clear();
    FTaken = false;
    if (FSelect.isEmpty() || !connection)
        return;
    FRows = readRows(connection, FSelect, &FColumns);
    FTaken = true;
}

bool RowsSnapshot::Unchanged(TADOConnection* connection) const
{
    if (!FTaken)
        return true;
    const QList<QVariantList> now = readRows(connection, FSelect);
    if (now.size() != FRows.size())
        return false;
    for (int r = 0; r < now.size(); ++r) {
        if (now.at(r).size() != FRows.at(r).size())
            return false;
        for (int c = 0; c < now.at(r).size(); ++c)
            if (!SameStoredValue(FRows.at(r).at(c), now.at(r).at(c)))
                return false;
    }
    return true;
}

void RowsSnapshot::Check(TADOConnection* connection) const
{
    if (!Unchanged(connection))
        throw EUpdateConflict(FName);
}

} // namespace kvado
