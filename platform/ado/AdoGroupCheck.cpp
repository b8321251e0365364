#include "AdoGroupCheck.h"

#include "Ado.h"
#include "AdoConflict.h"

#include <QSet>

namespace kvado {

namespace {

// The rows as one table: a union of parts of at most 200 rows each (a
// compound select takes no more than a few hundred terms).
QString unionOf(const QStringList& ARows)
{
    constexpr int part = 200;
    if (ARows.size() <= part)
        return ARows.join(QStringLiteral(" union all "));
    QStringList parts;
    for (int i = 0; i < ARows.size(); i += part)
        parts << QStringLiteral("select * from (%1) as kvPart%2")
                     .arg(ARows.mid(i, part).join(QStringLiteral(" union all ")), QString::number(parts.size()));
    return unionOf(parts);
}

} // namespace

QString GroupsSnapshot::fold(const QString& key)
{
    QString k = key.toCaseFolded();
    while (k.endsWith(u' '))
        k.chop(1);
    return k;
}

QString GroupsSnapshot::keysCondition(const QStringList& keys) const
{
    QStringList literals;
    QSet<QString> seen;
    for (const QString& key : keys)
        if (!seen.contains(fold(key))) {
            seen.insert(fold(key));
            literals << SqlQuoted(key);
        }
    return FKey + QStringLiteral(" in (") + literals.join(QStringLiteral(", ")) + u')';
}

QString GroupsSnapshot::GroupsSelect(const QStringList& keys) const
{
    QString where = FWhere;
    if (!keys.isEmpty())
        where = (where.isEmpty() ? QString() : u'(' + where + QStringLiteral(") and ")) + keysCondition(keys);
    return QStringLiteral("select kvKey=") + FKey + QStringLiteral(", kvCount=count(*), kvChecksum=isnull(sum(cast(binary_checksum(")
        + FValues + QStringLiteral(") as bigint)), 0) from ") + FFrom + (where.isEmpty() ? QString() : QStringLiteral(" where ") + where)
        + QStringLiteral(" group by ") + FKey;
}

QList<GroupsSnapshot::Group> GroupsSnapshot::read(TADOConnection* connection, const QString& select) const
{
    TADOQuery query;
    query.SetConnection(connection);
    query.CommandTimeout = connection->CommandTimeout;
    query.SQL.SetText(select);
    query.Open();
    QList<Group> groups;
    for (query.First(); !query.Eof(); query.Next())
        groups.append({query.Fields()->Field(0)->AsString(), query.Fields()->Field(1)->Value().toLongLong(),
                       query.Fields()->Field(2)->Value().toLongLong()});
    query.Close();
    return groups;
}

void GroupsSnapshot::Take(TADOConnection* connection)
{
    FGroups.clear();
    FTaken = false;
    if (FFrom.isEmpty() || !connection)
        return;
    for (const Group& g : read(connection, GroupsSelect({})))
        FGroups.insert(fold(g.Key), g);
    FTaken = true;
}

void GroupsSnapshot::Retake(TADOConnection* connection, const QStringList& keys)
{
    if (!FTaken || keys.isEmpty() || !connection)
        return;
    const QList<Group> now = read(connection, GroupsSelect(keys));
    for (const QString& key : keys)
        FGroups.remove(fold(key));
    for (const Group& g : now)
        FGroups.insert(fold(g.Key), g);
}

QString GroupsSnapshot::CheckSQL(const QStringList& keys, const QString& message) const
{
    if (!FTaken || keys.isEmpty())
        return QString();
    // the groups as read: those of the named ones that had rows
    QStringList then, named;
    QSet<QString> seen;
    for (const QString& key : keys) {
        const QString k = fold(key);
        if (seen.contains(k))
            continue;
        seen.insert(k);
        const auto g = FGroups.constFind(k);
        if (g == FGroups.constEnd()) {
            named << key;
            continue;
        }
        // the key as it was read, so the rows are found as they were
        named << g->Key;
        then << QStringLiteral("select kvKey=%1, kvCount=%2, kvChecksum=%3")
                    .arg(SqlQuoted(g->Key), QString::number(g->Count), QString::number(g->Checksum));
    }
    const QString now = u'(' + GroupsSelect(named) + QStringLiteral(") as kvNow");
    QString changed;
    if (then.isEmpty()) {
        changed = QStringLiteral("exists (select * from ") + now + u')';
    } else {
        // every group now matches one read, and there are as many
        changed = QStringLiteral("(select count(*) from ") + now + QStringLiteral(")<>") + QString::number(then.size())
            + QStringLiteral(" or (select count(*) from ") + now + QStringLiteral(" join (") + unionOf(then)
            + QStringLiteral(") as kvThen on kvNow.kvKey=kvThen.kvKey and kvNow.kvCount=kvThen.kvCount and "
                             "kvNow.kvChecksum=kvThen.kvChecksum)<>")
            + QString::number(then.size());
    }
    // The message goes in as the argument of a plain %s, so that a % in it is
    // printed as it stands.
    return QStringLiteral("if ") + changed + QStringLiteral("\rraiserror ('%s', 16, 1, ") + SqlQuoted(message) + QStringLiteral(")\r");
}

} // namespace kvado
