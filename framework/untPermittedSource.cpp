#include "untPermittedSource.h"

#include "UCommon.h"
#include "UDBComm.h"
#include "untApplication.h"
#include "untInfoObjectDef.h"
#include "untPermittedRows.h"

#include <QRegularExpression>
#include <QHash>
#include <QScopeGuard>

namespace {

const QString RowAlias = QStringLiteral("kvPermittedRow");

// The info objects whose main data source is the table.
QStringList objectsReading(const QString& ATable)
{
    TADOQuery q;
    q.SetConnection(GlobalADOConnection);
    QStringList ids;
    if (!ExecSQLText(&q,
                     QStringLiteral("select DtsObjID from QZ_SYS_ObjDataSources with(nolock) where DtsMain=1 and DtsType=%1 "
                                    "and DtsSource=%2 order by DtsObjID")
                         .arg(int(dsTable))
                         .arg(QuotedStr(ATable)),
                     true, false, false))
        return ids;
    for (; !q.Eof(); q.Next())
        ids << q.Fields()->Field(0)->AsString().trimmed();
    ids.removeDuplicates();
    return ids;
}

// The condition on the table's rows (as RowAlias) that keeps those the user's
// grid of the object shows; empty when it shows every row.
QString permittedCondition(const QString& AObjectID, TADOQuery* AByQuery)
{
    TInfoObjectDef* def = InfoApplication ? InfoApplication->GetInfoObjectDef(AObjectID) : nullptr;
    if (!MayOpenObject(def))
        return QStringLiteral("1=0");
    const QString permit = RestrictToPermittedRows(def, QString(), AByQuery);
    if (permit == QLatin1String("1=0"))
        return permit;
    QString alias;
    for (const TInfoDataSourceDef& ds : def->DataSources)
        if (ds.IsMain)
            alias = ds.ID;
    // The main table's key columns, by which a row of the statement is the
    // object's row (its primary fields that are plain columns of that table).
    QStringList keys;
    const QRegularExpression column(QStringLiteral("^\\s*") + QRegularExpression::escape(alias) + QStringLiteral("\\.\\[?(\\w+)\\]?\\s*$"),
                                    QRegularExpression::CaseInsensitiveOption);
    for (const TInfoFieldDefs* fields : {&def->Fields, &def->HiddenFields})
        for (const TInfoFieldDef& f : *fields)
            if (f.IsPrimary)
                if (const auto m = column.match(f.SQLExpress); m.hasMatch() && !keys.contains(m.captured(1), Qt::CaseInsensitive))
                    keys << m.captured(1);
    QString mainFilter;
    QString referred = permit;
    for (const QString& k : keys)
        referred += u' ' + alias + u'.' + k;
    const QString from = InfoApplication->GetInfoObjectDataSourceSQL(def, referred, mainFilter);
    const QString where = CombineConditions(mainFilter, permit, QStringLiteral("and"));
    if (where.isEmpty())
        return QString();
    if (alias.isEmpty() || keys.isEmpty() || from.isEmpty())
        return QStringLiteral("1=0");  // no way to tell its rows: none shown
    if (keys.size() == 1)
        return RowAlias + u'.' + keys.first() + QStringLiteral(" in (select ") + alias + u'.' + keys.first() +
               QStringLiteral(" from ") + from + QStringLiteral(" where ") + where + u')';
    QString match;
    for (const QString& k : keys)
        match += QStringLiteral(" and ") + alias + u'.' + k + u'=' + RowAlias + u'.' + k;
    return QStringLiteral("exists (select 1 from ") + from + QStringLiteral(" where (") + where + u')' + match + u')';
}

} // namespace

TPermittedSource RestrictSourceToPermittedRows(const QString& ASQL, TADOQuery* AByQuery)
{
    TPermittedSource r;
    // Translating the user's row conditions builds the object's filter items,
    // whose look-ups come back here: those are never shown, and are read as
    // they stand rather than translating the conditions again without end.
    static thread_local bool busy = false;
    if (busy) {
        r.SQL = ASQL;
        return r;
    }
    busy = true;
    const auto done = qScopeGuard([] { busy = false; });
    // "from T", "join T", with an optional schema, table hint and alias.
    static const QRegularExpression table(
        QStringLiteral("\\b(from|join)\\s+((?:\\[?\\w+\\]?\\.){0,2}\\[?([\\w]+)\\]?)(\\s+with\\s*\\(\\s*nolock\\s*\\))?"
                       "(?:\\s+(?:as\\s+)?(?!(?:where|join|left|right|inner|outer|full|cross|on|order|group|union|having|"
                       "with|except|intersect|option)\\b)(\\w+))?(\\s+with\\s*\\(\\s*nolock\\s*\\))?"),
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QPair<QString, QString>> byTable;  // condition and first object of each table seen
    QString out;
    qsizetype last = 0;
    for (auto it = table.globalMatch(ASQL); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(3);
        const QString alias = m.captured(5);
        const QString key = name.toLower();
        if (!byTable.contains(key)) {
            QStringList conditions;
            const QStringList objects = objectsReading(name);
            for (const QString& id : objects) {
                const QString c = permittedCondition(id, AByQuery);
                if (!c.isEmpty())
                    conditions << u'(' + c + u')';
            }
            byTable.insert(key, {conditions.join(QStringLiteral(" and ")), objects.value(0)});
        }
        const auto& [condition, objectID] = byTable.value(key);
        if (r.ObjectID.isEmpty())
            r.ObjectID = objectID;
        if (condition.isEmpty())
            continue;
        out += ASQL.mid(last, m.capturedStart(2) - last) + QStringLiteral("(select * from ") + m.captured(2) + QStringLiteral(" as ") +
               RowAlias + QStringLiteral(" with(nolock) where ") + condition + QStringLiteral(") as ") +
               (alias.isEmpty() ? name : alias);
        last = m.capturedEnd(0);
    }
    r.SQL = out + ASQL.mid(last);
    return r;
}
