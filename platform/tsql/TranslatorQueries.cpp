// Translating queries: named sources, joins, the branches of a union, select
// lists with their output columns, top, scalar subqueries.
#include "TranslatorTypes.h"

namespace kvtsql {

// ---------------------------------------------------------------- queries
Translator::Source Translator::namedSource(const QStringList& name, const QString& alias)
{
    Source s;
    s.table = tableName(name);
    s.alias = alias;
    if (s.table == "sysobjects" || s.table == "tempdb.sysobjects") {
        s.known = true;
        s.cols = {{"id", intType()}, {"name", textType(128)}, {"xtype", textType(2)}, {"type", textType(2)}, {"uid", intType()}};
        return s;
    }
    TableInfo info = m_ctx.table(s.table);
    if (info.exists) {
        s.known = true;
        s.cols = tableSource(info).cols;
    }
    return s;
}

Translator::Source Translator::tableSource(const TableInfo& info)
{
    Source s;
    s.table = info.name;
    s.known = true;
    for (const TableColumn& c : info.columns) s.cols.append({c.name, c.type, !info.view});
    return s;
}

QString Translator::fromSql(const TableRefP& t, Scope& scope)
{
    switch (t->kind) {
    case TableRef::Named: {
        Source s = namedSource(t->name, t->alias);
        scope.sources.append(s);
        QString sql = quote(s.table);
        if (!t->alias.isEmpty()) sql += " AS " + quote(t->alias);
        return sql;
    }
    case TableRef::Derived: {
        Source s;
        s.alias = t->alias;
        bool known = false;
        QString sub = selectSql(*t->derived, nullptr, &s.cols, &known);
        s.known = known;
        scope.sources.append(s);
        return "(" + sub + ") AS " + quote(t->alias);
    }
    case TableRef::Join: {
        QString left = fromSql(t->left, scope);
        QString right = fromSql(t->right, scope);
        if (t->right->kind == TableRef::Join) right = "(" + right + ")";
        static const QHash<QString, QString> kinds = {{"inner", " JOIN "}, {"left", " LEFT JOIN "},
                                                      {"right", " RIGHT JOIN "}, {"full", " FULL JOIN "},
                                                      {"cross", " CROSS JOIN "}};
        QString sql = left + kinds.value(t->joinType) + right;
        if (t->on) sql += " ON " + cond(t->on, scope);
        return sql;
    }
    }
    return QString();
}

QString Translator::branchSql(const Select& s, const Scope* parent, QList<OutputColumn>* cols, bool* colsKnown, bool withOrder)
{
    const bool nameFirst = std::exchange(m_nameFirstColumn, false);
    Scope scope;
    scope.parent = parent;
    QStringList from;
    for (const TableRefP& t : s.from) from << fromSql(t, scope);

    QStringList items;
    cols->clear();
    *colsKnown = true;
    for (const SelectItem& it : s.items) {
        if (it.expr->kind == EK::Star) {
            TypeInfo unused;
            items << expr(it.expr, scope, unused);
            bool matched = false;
            for (const Source& src : scope.sources) {
                if (!it.expr->parts.isEmpty()) {
                    const QString& q = it.expr->parts.last();
                    if (src.alias.compare(q, Qt::CaseInsensitive) != 0
                        && !(src.alias.isEmpty() && src.table.compare(q, Qt::CaseInsensitive) == 0))
                        continue;
                }
                matched = true;
                if (!src.known) *colsKnown = false;
                for (const OutputColumn& c : src.cols) cols->append(c);
            }
            if (!matched) *colsKnown = false;
            continue;
        }
        TypeInfo t;
        // a computed text keeps comparing as texts do where it is read: an outer
        // query's comparisons, distinct, a union's merging and the order of its name
        QString sql = collated(expr(it.expr, scope, t), t, it.expr);
        QString name = it.alias;
        if (name.isEmpty() && it.expr->kind == EK::Column) name = it.expr->parts.last();
        if (name.isEmpty() && nameFirst && items.isEmpty()) name = QStringLiteral("kv one");
        // (a date or time column is read through a function: named too)
        if (!it.alias.isEmpty() || it.expr->kind != EK::Column || t.dateForm == 'd' || t.dateForm == 't') sql += " AS " + quote(name);
        items << sql;
        cols->append({name, t, storedColumn(it.expr, scope)});
    }
    QString sql = "SELECT ";
    if (s.distinct) sql += "DISTINCT ";
    sql += items.join(", ");
    if (!from.isEmpty()) sql += " FROM " + from.join(", ");
    if (s.where) sql += " WHERE " + cond(s.where, scope);
    if (!s.groupBy.isEmpty()) {
        QStringList g;
        for (const ExprP& x : s.groupBy) {
            TypeInfo t;
            QString k = expr(x, scope, t);
            if (t.type == SqlType::Decimal) {
                if (!storedColumn(x, scope)) k = decimalKey(k);
            } else {
                k = collated(k, t, x);
            }
            g << k;
        }
        sql += " GROUP BY " + g.join(", ");
    }
    if (s.having) sql += " HAVING " + cond(s.having, scope);
    const QString unordered = sql;
    if (withOrder && !s.orderBy.isEmpty()) {
        scope.outputs = cols;
        QStringList o;
        for (const OrderItem& oi : s.orderBy) {
            TypeInfo t;
            QString x;
            if (oi.expr->kind == EK::Integer) {
                x = oi.expr->text;
                m_cacheable = false;
            } else {
                x = expr(oi.expr, scope, t);
                if (t.type == SqlType::Decimal) {
                    // a name of the select list means that item, as SQLite reads it
                    bool stored = storedColumn(oi.expr, scope);
                    if (oi.expr->kind == EK::Column && oi.expr->parts.size() == 1)
                        for (const OutputColumn& c : *cols)
                            if (c.name.compare(oi.expr->parts[0], Qt::CaseInsensitive) == 0) { stored = c.stored; break; }
                    if (!stored) x = decimalKey(x);
                } else {
                    x = collated(x, t, oi.expr);
                }
            }
            o << x + (oi.desc ? " DESC" : "");
        }
        sql += " ORDER BY " + o.join(", ");
    }
    if (s.top && !s.topPercent) sql += " LIMIT " + topSql(s.top, scope);
    // top n percent: the ceiling of n% of the rows the select gives, as SQL Server takes them
    if (s.top && s.topPercent)
        sql += " LIMIT (SELECT CAST(kv_ceiling(count(*) * kv_percent(" + topSql(s.top, scope, true) + ") / 100.0) AS INTEGER) FROM (" + unordered + "))";
    return sql;
}

QString Translator::selectSql(const Select& s, const Scope* parent, QList<OutputColumn>* cols, bool* colsKnown)
{
    if (s.compound.isEmpty()) return branchSql(s, parent, cols, colsKnown, true);
    // first branch and every further one: a branch with its own TOP is wrapped so its limit stays its own
    auto wrapBranch = [&](const Select& b, QList<OutputColumn>* bc, bool* bk) {
        QString sql = b.compound.isEmpty() ? branchSql(b, parent, bc, bk, b.parenthesized)
                                           : selectSql(b, parent, bc, bk);
        if (b.top || !b.compound.isEmpty() || (b.parenthesized && !b.orderBy.isEmpty()))
            sql = "SELECT * FROM (" + sql + ")";
        return sql;
    };
    struct Branch {
        QString op;
        QString sql;
        QList<OutputColumn> cols;
        bool known = false;
        QList<bool> numbers;   // which of its decimal columns are converted whatever their type
    };
    QList<Branch> branches(1);
    if (s.ownOrderBy.isEmpty()) {
        branches[0].sql = branchSql(s, parent, &branches[0].cols, &branches[0].known, false);
    } else {
        Select head = s;
        head.orderBy = s.ownOrderBy;
        head.compound.clear();
        branches[0].sql = branchSql(head, parent, &branches[0].cols, &branches[0].known, true);
    }
    if (s.top || !s.ownOrderBy.isEmpty()) branches[0].sql = "SELECT * FROM (" + branches[0].sql + ")";
    *cols = branches[0].cols;
    *colsKnown = branches[0].known;
    for (const auto& [op, branch] : s.compound) {
        Branch b;
        b.op = op;
        b.sql = wrapBranch(*branch, &b.cols, &b.known);
        // a NULL or unknown column of the first branch takes the type of a later one,
        // numbers the wider of the two, and an older set's double that a later one may give
        for (int i = 0; i < cols->size() && i < b.cols.size(); ++i) (*cols)[i].type = branchesMet((*cols)[i].type, b.cols[i].type);
        branches.append(b);
    }
    // A computed decimal carries no collation and may be a number (isnull(d, 0)).
    // Where the union itself compares its rows (its own order, or the merging of
    // union, except and intersect), SQLite compares each column by the collation of
    // the first branch that gives one, so every computed decimal is then made the
    // column's text under DECIMAL, as a literal is, and its values compare by value.
    // Otherwise the column is no stored one's for whatever reads the union, which
    // then compares its values as decimals.
    bool compares = !s.orderBy.isEmpty();
    for (const Branch& b : branches) compares = compares || (!b.op.isEmpty() && b.op.compare("union all", Qt::CaseInsensitive) != 0);
    for (Branch& b : branches)
        for (int i = 0; i < b.cols.size() && i < cols->size(); ++i) {
            if (b.cols[i].type.type != SqlType::Decimal || b.cols[i].stored) continue;
            (*cols)[i].stored = false;
            if (!compares) continue;
            if (b.numbers.size() <= i) b.numbers.resize(i + 1);
            b.numbers[i] = true;
        }
    QString sql;
    for (const Branch& b : branches) {
        if (!b.op.isEmpty()) sql += " " + b.op.toUpper() + " ";
        sql += b.known && *colsKnown && b.cols.size() == cols->size() ? unionBranch(b.sql, b.cols, b.numbers, *cols) : b.sql;
    }
    if (!s.orderBy.isEmpty()) {
        QStringList o;
        for (const OrderItem& oi : s.orderBy) {
            QString x;
            if (oi.expr->kind == EK::Integer) {
                x = oi.expr->text;
                m_cacheable = false;
            } else if (oi.expr->kind == EK::Column) {
                // a name of the union's columns, or of a column the first branch gives
                // under another name: that one by its place, as the branch may be
                // wrapped where its own columns' names are not seen
                const QString& name = oi.expr->parts.last();
                x = quote(name);
                bool named = false;
                for (const OutputColumn& c : *cols) named = named || c.name.compare(name, Qt::CaseInsensitive) == 0;
                for (int i = 0; !named && i < s.items.size() && s.items[i].expr->kind != EK::Star; ++i)
                    if (s.items[i].expr->kind == EK::Column && s.items[i].expr->parts.last().compare(name, Qt::CaseInsensitive) == 0) {
                        x = QString::number(i + 1);
                        named = true;
                    }
            } else {
                Scope empty;
                empty.outputs = cols;
                TypeInfo t;
                x = expr(oi.expr, empty, t);
                x = collated(x, t, oi.expr);
            }
            o << x + (oi.desc ? " DESC" : "");
        }
        sql += " ORDER BY " + o.join(", ");
    }
    return sql;
}

int Translator::kindRank(const TypeInfo& t)
{
    return t.type == SqlType::DateTime ? 2 : t.numeric() ? 1 : 0;
}

QString Translator::valueMet(const QString& sql, const TypeInfo& from, const TypeInfo& to)
{
    if (!from.known() || !to.known() || kindRank(from) >= kindRank(to)) return sql;
    return branchValue(sql, from, to);
}

TypeInfo Translator::branchesMet(const TypeInfo& a, const TypeInfo& b)
{
    const auto rank = kindRank;
    if (!a.known() || !b.known() || rank(a) == rank(b)) {
        TypeInfo r = resultMet(a, b);
        // a datetime holds a smalldatetime's values, not the other way round
        if (a.type == SqlType::DateTime && b.type == SqlType::DateTime && (a.precision != 1 || b.precision != 1)) r.precision = 0;
        return r;
    }
    TypeInfo r = rank(a) > rank(b) ? a : b;
    passOn(r, a);
    passOn(r, b);
    return r;
}

QString Translator::branchValue(const QString& sql, const TypeInfo& from, const TypeInfo& to, bool number)
{
    if (!from.known() || !to.known()) return sql;
    switch (to.type) {
    case SqlType::Decimal:
        // decimals of one scale are held as the same texts (but for a literal or an
        // older set's figure, held as a double); any other value is made the column's
        // canonical text, which compares by value wherever the union is read
        if (from.type == SqlType::Decimal && from.scale == to.scale && !from.atRestNumber && !number) return sql;
        // money takes a text as money reads it, and holds every value to its range
        if (to.money && from.money != to.money) return moneyOf(from.type == SqlType::Decimal ? heldValue(sql, from) : sql, from, to) + " COLLATE DECIMAL";
        // a text is a varchar's: in exponent form it is no decimal, as on every other road
        if (from.type == SqlType::Text) return decimalOfText(sql, to, from) + " COLLATE DECIMAL";
        return "dec_cast(" + heldValue(sql, from) + ", " + decArgs(to) + ") COLLATE DECIMAL";
    case SqlType::Integer:
        return from.type == SqlType::Text
                   ? "kv_toint(" + sql + ", " + QString::number(to.precision > 0 ? to.precision : 10) + textKind(from) + ")"
                   : sql;
    case SqlType::Float:
        switch (from.type) {
        case SqlType::Float: return sql;
        case SqlType::Decimal: return "dec_float(" + sql + ")";
        case SqlType::Text: return "kv_tofloat(" + sql + textKind(from) + ")";
        default: return "CAST(" + sql + " AS REAL)";
        }
    case SqlType::Bit: return from.type == SqlType::Text ? "kv_bit(" + sql + textKind(from) + ")" : sql;
    case SqlType::DateTime:
        // a smalldatetime's text is a datetime's too
        if (from.type == SqlType::DateTime) return sql;
        return dateOfText(from.type == SqlType::Decimal ? "dec_float(" + sql + ")" : sql, to, from);
    default: return sql;   // texts of any length hold each other's values as they are
    }
}

QString Translator::unionBranch(const QString& sql, const QList<OutputColumn>& own, const QList<bool>& numbers,
                                QList<OutputColumn>& merged)
{
    // the branch's columns are named by position, whatever names (or none, or the
    // same twice) it gives them, and take the union's names (the first branch's)
    // only in the outermost select: a select from a subquery would rename the same
    // name met twice
    QStringList names, items, outer;
    bool converted = false;
    for (int i = 0; i < own.size(); ++i) {
        const QString name = QStringLiteral("\"kv_%1\"").arg(i + 1);
        const QString value = branchValue(name, own[i].type, merged[i].type, numbers.value(i));
        if (value != name) {
            converted = true;
            merged[i].stored = false;
        }
        names << name;
        items << value + " AS " + name;
        outer << name + " AS " + quote(merged[i].name);
    }
    if (!converted) return sql;
    return "SELECT " + outer.join(", ") + " FROM (WITH \"kv branch\"(" + names.join(", ") + ") AS (" + sql + ") SELECT "
           + items.join(", ") + " FROM \"kv branch\")";
}

// Whether an expression holds an aggregate of the query it is in (not one of a
// subquery's): a select of such items without group by gives one row.
static bool aggregates(const ExprP& e)
{
    if (!e) return false;
    if (e->kind == EK::Func) {
        static const QStringList names = {"count", "count_big", "sum", "avg", "min", "max", "checksum_agg"};
        if (names.contains(e->text)) return true;
    }
    if (e->kind == EK::Subquery || e->kind == EK::Exists || e->kind == EK::InSelect) {
        for (const ExprP& a : e->args)
            if (aggregates(a)) return true;
        return false;
    }
    return std::any_of(e->args.begin(), e->args.end(), aggregates);
}

QString Translator::scalarSubquery(const Select& s, const Scope& scope, TypeInfo& type)
{
    QList<OutputColumn> cols;
    bool known = false;
    // a query that cannot give more than one row is taken as it is: top 1, an aggregate
    // without group by (a union's first branch of one row says nothing of the union's
    // rows); so is a star, whose column has no name of its own here
    const bool oneRow = s.compound.isEmpty()
                        && ((s.top && s.top->kind == EK::Integer && s.top->text == QLatin1String("1") && !s.topPercent)
                            || (s.groupBy.isEmpty() && !s.items.isEmpty() && aggregates(s.items[0].expr)));
    const bool counted = !oneRow && s.items.size() == 1 && s.items[0].expr->kind != EK::Star;
    m_nameFirstColumn = counted;
    const QString sql = selectSql(s, &scope, &cols, &known);
    m_nameFirstColumn = false;
    if (known && !cols.isEmpty()) type = cols[0].type;
    if (!counted || cols.isEmpty() || cols[0].name.isEmpty()) return "(" + sql + ")";
    return "(SELECT CASE WHEN count(*) > 1 THEN kv_subquery_rows() ELSE min(" + quote(cols[0].name) + ") END FROM (" + sql + "))";
}

Translated Translator::query(const Select& select)
{
    Translated out;
    out.sql = selectSql(select, nullptr, &out.columns, &out.columnsKnown);
    return finish(out);
}

Translated Translator::scalar(const ExprP& e, bool condition, TypeInfo* type)
{
    Scope scope;
    TypeInfo t;
    QString s = expr(e, scope, t);
    Translated out;
    out.sql = condition ? "SELECT CASE WHEN " + s + " THEN 1 ELSE 0 END" : "SELECT " + s;
    out = finish(out);
    if (type) *type = t;
    return out;
}

} // namespace kvtsql
