#include "untPermittedSource.h"

#include "Ast.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "untApplication.h"
#include "untInfoObjectDef.h"
#include "untPermittedRows.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>

namespace {

const QString Unnarrowed = QStringLiteral(
    "值来源的语句无法按用户的权限限制, 不列出任何行。请系统管理员把它改写为一个普通的 select 语句: %s");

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

// A name as a bracketed identifier, whatever characters it holds.
QString bracketed(QString AName)
{
    return u'[' + AName.replace(u']', QStringLiteral("]]")) + u']';
}

// Every named table of a select, wherever it stands in it.
struct TableWalk {
    QList<const kvtsql::TableRef*> named;

    void select(const kvtsql::Select* s)
    {
        if (!s)
            return;
        if (s->top)
            expr(s->top.get());
        for (const kvtsql::SelectItem& it : s->items)
            expr(it.expr.get());
        for (const kvtsql::TableRefP& t : s->from)
            table(t.get());
        expr(s->where.get());
        for (const kvtsql::ExprP& e : s->groupBy)
            expr(e.get());
        expr(s->having.get());
        for (const auto& branch : s->compound)
            select(branch.second.get());
        for (const kvtsql::OrderItem& o : s->orderBy)
            expr(o.expr.get());
    }
    void table(const kvtsql::TableRef* t)
    {
        if (!t)
            return;
        switch (t->kind) {
        case kvtsql::TableRef::Named:
            named << t;
            break;
        case kvtsql::TableRef::Derived:
            select(t->derived.get());
            break;
        case kvtsql::TableRef::Join:
            table(t->left.get());
            table(t->right.get());
            expr(t->on.get());
            break;
        }
    }
    void expr(const kvtsql::Expr* e)
    {
        if (!e)
            return;
        for (const kvtsql::ExprP& a : e->args)
            expr(a.get());
        select(e->sel.get());
    }
};

} // namespace

TPermittedSource RestrictSourceToPermittedRows(const QString& ASQL, TADOQuery* AByQuery, TSourceText AText)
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

    const auto refuse = [&r, &ASQL]() {
        // An administrator's grids show every row: nothing to narrow, so a
        // statement beyond the parser (a window function, apply, a hint) reads
        // as he wrote it.
        if (InfoApplication && InfoApplication->LoginInfo.UserIsAdmin) {
            r.SQL = ASQL;
            return r;
        }
        r.Refusal = FormatMessage(Unnarrowed, {ASQL});
        // The same columns, never a row, so that a search appended to it still reads.
        r.SQL = QStringLiteral("select * from (select * from (") + ASQL +
                QStringLiteral(") as kvUnnarrowed where 1=0) as kvNoRow");
        return r;
    };
    // A search text stands in the statement as "%0:s" until the list is opened:
    // read as a value of the same length, so that the offsets stay.
    QString parsed = ASQL;
    parsed.replace(QStringLiteral("%0:s"), QStringLiteral("null"));
    QList<kvtsql::StmtP> statements;
    try {
        statements = kvtsql::parseBatch(parsed);
    } catch (const kvtsql::SyntaxError&) {
        return refuse();
    } catch (const kvtsql::LexError&) {
        return refuse();
    }
    if (statements.size() != 1 || statements.first()->kind != kvtsql::SK::Select || !statements.first()->select ||
        !statements.first()->select->into.isEmpty())
        return refuse();
    TableWalk walk;
    walk.select(statements.first()->select.get());
    std::sort(walk.named.begin(), walk.named.end(),
              [](const kvtsql::TableRef* a, const kvtsql::TableRef* b) { return a->startPos < b->startPos; });

    QHash<QString, QPair<QString, QString>> byTable;  // condition and first object of each table seen
    QString out;
    qsizetype last = 0;
    for (const kvtsql::TableRef* t : std::as_const(walk.named)) {
        if (t->startPos < last || t->nameEnd < t->startPos || t->endPos < t->nameEnd || t->name.isEmpty())
            return refuse();
        const QString name = t->name.last();
        const QString key = name.toLower();
        if (!byTable.contains(key)) {
            QStringList conditions;
            const QStringList objects = name.startsWith(u'#') ? QStringList() : objectsReading(name);
            for (const QString& id : objects) {
                const QString c = PermittedRowCondition(InfoApplication ? InfoApplication->GetInfoObjectDef(id) : nullptr, AByQuery);
                if (!c.isEmpty())
                    conditions << u'(' + c + u')';
            // In a format text the conditions' own percent signs ("like 'A%s'")
            // must come out of the formatting as they went in.
            if (AText == TSourceText::FormatText)
                for (QString& c : conditions)
                    c.replace(u'%', QStringLiteral("%%"));
            }
            byTable.insert(key, {conditions.join(QStringLiteral(" and ")), objects.value(0)});
        }
        const auto& [condition, objectID] = byTable.value(key);
        if (r.ObjectID.isEmpty())
            r.ObjectID = objectID;
        if (condition.isEmpty())
            continue;
        // The table as written gives way to its permitted rows under the name
        // the statement reads it by.
        out += ASQL.mid(last, t->startPos - last) + QStringLiteral("(select * from ") +
               ASQL.mid(t->startPos, t->nameEnd - t->startPos) + QStringLiteral(" as ") + PermittedRowAlias +
               QStringLiteral(" with(nolock) where ") + condition + QStringLiteral(") as ") +
               bracketed(t->alias.isEmpty() ? name : t->alias);
        last = t->endPos;
    }
    r.SQL = out + ASQL.mid(last);
    return r;
}
