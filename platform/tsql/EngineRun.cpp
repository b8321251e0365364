// Running a batch: its statements in order, control flow, errors recorded as the
// batch goes on, select, select into, insert, update with variables, procedures.
#include "EngineImpl.h"
#include "TranslatorTypes.h"

namespace kvtsql {

// Runs the statements in order and stops at the first one whose flow is not Next, handing that
// Break, Continue or Return to the caller. This is how a BREAK inside a BEGIN…END block reaches
// its enclosing WHILE. An empty list gives Next.
Flow Connection::Impl::runList(const QList<StmtP>& list)
{
    for (const StmtP& s : list) {
        Flow f = run(s);
        if (f != Flow::Next) return f;
    }
    return Flow::Next;
}

// Adds the error to the output of the batch now running. It stamps the error with the number of
// result sets already produced, so errors and result sets can be put back in their order. The
// number is kept in lastError for the statements that follow.
void Connection::Impl::record(const SqlError& e)
{
    out->errors.append(e);
    // The stamp is set on the stored copy because e is const.
    out->errors.last().resultSetsBefore = int(out->resultSets.size());
    lastError = e.number;
}

// Handles control flow (blocks, IF, WHILE, RETURN, BREAK, CONTINUE) itself and passes every other
// statement to simple(). Errors thrown by a statement are turned into recorded errors here. The
// returned Flow decides whether the enclosing list goes on.
Flow Connection::Impl::run(const StmtP& s)
{
    // Once `ending` is set, every later statement returns Return without running, so loops and
    // nested lists unwind.
    if (ending) return Flow::Return;
    try {
        switch (s->kind) {
        case SK::Block: return runList(s->body);
        case SK::If: {
            bool c = condition(s->cond);
            // A condition that evaluates without error clears the previous error number, as a
            // completed statement does.
            lastError = 0;
            if (c) return run(s->thenStmt);
            if (s->elseStmt) return run(s->elseStmt);
            return Flow::Next;
        }
        case SK::While: {
            // The condition is evaluated again on every pass. A Continue from the body starts the
            // next pass. Break leaves the loop with Next, so statements after the loop still run.
            // Return goes up to the caller.
            for (;;) {
                bool c = condition(s->cond);
                lastError = 0;
                if (!c) break;
                Flow f = run(s->thenStmt);
                if (f == Flow::Break) break;
                if (f == Flow::Return) return f;
            }
            return Flow::Next;
        }
        case SK::Return:
            // Only the first argument is used, converted with toInt. A bare RETURN leaves
            // returnValue as it was.
            if (!s->args.isEmpty()) returnValue = evaluate(s->args[0]).toInt();
            return Flow::Return;
        // Outside a loop these flows pass up through runList. At batch level runBatch ignores the
        // flow, so the rest of the batch is simply skipped.
        case SK::Break: return Flow::Break;
        case SK::Continue: return Flow::Continue;
        default: break;
        }
        simple(*s);
        // A statement that completes resets the error number to 0.
        lastError = 0;
    } catch (const StatementError& e) {
        record(e.error);
        // errors SQL Server finds while compiling (unknown column, variable or
        // function, wrong argument count, a text given a binary, a conversion or an
        // operator its types never take) end the batch, as
        // they do there; so do a transaction chosen to end on a lock conflict, the
        // failures of the disk, the file or memory, and any failure after which SQLite
        // ended the transaction
        static const QSet<int> compileErrors = {207, 209, 4104, 137, 195, 174, 205, 116, 141, 1038, 2749, 2750, 192, 257, 529, 8117, 206, 402};
        // The error is recorded before deciding. A compile-time error, or an `ending` already set
        // while the statement ran (by syncTransaction), stops the batch.
        if (compileErrors.contains(e.error.number) || ending) return Flow::Return;
        // a value that does not convert ends the batch too, and the procedures' batches
        // it runs, rolling back the open transaction (raised by the engine itself or
        // by SQLite: the same ending either way)
        if (endsBatch(e.error.number)) {
            // Rolls back the open transaction and sets `ending`, so callers' batches stop too.
            syncTransaction(e.error);
            return Flow::Return;
        }
        // with xact_abort on, an error (not one raised on purpose) rolls back the open
        // transaction and ends the batch
        if (xactAbort && s->kind != SK::Raiserror) {
            // SQLite's own ROLLBACK is issued only while it still holds a transaction. trancount
            // and the transaction lock are reset either way, and the schema is marked changed
            // because the rollback may have undone DDL.
            if (trancount > 0) {
                if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                trancount = 0;
                txLock.end();
                schemaChanged();
            }
            // Setting `ending` stops this batch and, through runBatch and execProcedure, every
            // batch that called it. Any other error falls through to Next: it is recorded and the
            // batch continues.
            ending = e.error;
            return Flow::Return;
        }
    } catch (const std::bad_alloc&) {
        // memory ran out in the engine itself: the batch's error, as SQLite's lack of memory is
        SqlError err;
        // outOfMemory fills in the error. The transaction is brought in line before the error is
        // recorded, and the batch stops.
        outOfMemory(err);
        syncTransaction(err);
        record(err);
        return Flow::Return;
    } catch (const std::exception& e) {
        SqlError err;
        // Any other exception becomes error 50000 carrying its what() text. The batch carries on
        // with the next statement.
        err.number = 50000;
        err.message = QString::fromLocal8Bit(e.what());
        record(err);
    }
    return Flow::Next;
}

// Runs one non-control statement. Each case checks existence and names first and raises the
// server's error before any SQLite work is done.
void Connection::Impl::simple(const Stmt& s)
{
    switch (s.kind) {
    case SK::Select: select(s); return;
    case SK::Insert: insert(s); return;
    case SK::Update: {
        // Any SET @v = … in the UPDATE sends the whole statement through updateWithVariables.
        for (const Assignment& a : s.sets)
            if (!a.variable.isEmpty()) return updateWithVariables(s);
        // translate is given the Translator call to make. The SQL runs with context "UPDATE",
        // which names the statement in a NOT NULL error message, and changed() receives the rows
        // SQLite reports as changed.
        Translated q = translate(s, [&](Translator& tr) { return tr.update(s); });
        changed(exec(q.sql, q.params, "UPDATE"));
        return;
    }
    case SK::Delete: {
        Translated q = translate(s, [&](Translator& tr) { return tr.remove(s); });
        changed(exec(q.sql, q.params, "DELETE"));
        return;
    }
    case SK::CreateTable: {
        Translator tr(ctx);
        // The table is translated before the existence check, so a translation error is reported
        // ahead of error 2714. createTable can yield several statements, and they run in order.
        QStringList sql = tr.createTable(s);
        QString name = Translator::tableName(s.table);
        if (tableInfo(name).exists)
            raise(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(name));
        // The schema is marked changed both before and after the DDL runs.
        schemaChanged();
        for (const QString& q : sql) exec(q);
        schemaChanged();
        return;
    }
    case SK::CreateIndex: {
        Translator tr(ctx);
        QString name = Translator::tableName(s.table);
        TableInfo info = tableInfo(name);
        if (!info.exists) raise(1088, QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have permissions.").arg(name));
        for (const QString& c : s.columns)
            if (info.indexOf(c) < 0)
                raise(1911, QStringLiteral("Column name '%1' does not exist in the target table or view.").arg(c));
        try {
            exec(tr.createIndex(s));
        } catch (StatementError& e) {
            // A duplicate found while building a unique index comes back from sqliteError as 2601.
            // It is renamed to 1505 with the server's message. Because the error is caught by
            // non-const reference, the bare throw rethrows the changed object.
            if (e.error.number == 2601) {
                e.error.number = 1505;
                e.error.message = QStringLiteral("The CREATE UNIQUE INDEX statement terminated because a duplicate key was found for the object name 'dbo.%1'.").arg(name);
            }
            throw;
        }
        schemaChanged();
        return;
    }
    case SK::CreateView: {
        QString name = Translator::tableName(s.table);
        // Names starting with '#' are temporary ones.
        if (name.startsWith(u'#'))
            raise(4103, QStringLiteral("\"%1\": Temporary views are not allowed.").arg(name));
        if (tableInfo(name).exists)
            raise(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(name));
        Translator tr(ctx);
        QString sql = tr.createView(s);
        schemaChanged();
        exec(sql);
        schemaChanged();
        return;
    }
    case SK::DropView:
        // Names are dropped one at a time. A missing or non-view name raises at that point, and
        // drops already done stay done. The drop uses the catalog's own spelling, info.name.
        for (const QStringList& t : s.tables) {
            QString name = Translator::tableName(t);
            TableInfo info = tableInfo(name);
            if (!info.exists || !info.view)
                raise(3701, QStringLiteral("Cannot drop the view '%1', because it does not exist or you do not have permission.").arg(name));
            schemaChanged();
            exec("DROP VIEW main." + Translator::quote(info.name));
            schemaChanged();
        }
        return;
    case SK::DropTable:
        for (const QStringList& t : s.tables) {
            QString name = Translator::tableName(t);
            TableInfo info = tableInfo(name);
            // DROP TABLE refuses views. A temporary table is dropped from SQLite's temp schema,
            // any other from main.
            if (!info.exists || info.view)
                raise(3701, QStringLiteral("Cannot drop the table '%1', because it does not exist or you do not have permission.").arg(name));
            schemaChanged();
            exec("DROP TABLE " + QString(info.temp ? "temp." : "main.") + Translator::quote(info.name));
            schemaChanged();
        }
        return;
    case SK::DropIndex: {
        QString table = Translator::tableName(s.table);
        // Indexes are stored under "table.index". For example, table T with index ix is looked up
        // as "T.ix", case-insensitively, in both the temp and main catalogs. ?1 appears twice but
        // binds the one value.
        QString idx = table + "." + s.indexName;
        sqlite3_stmt* st = prepare("select 1 from sqlite_temp_master where type='index' and name=?1 collate nocase "
                                   "union all select 1 from main.sqlite_master where type='index' and name=?1 collate nocase",
                                   {idx});
        // The statement is reset by release before the result is acted on, so it can be reused
        // from the cache.
        bool exists = sqlite3_step(st) == SQLITE_ROW;
        release(st);
        if (!exists)
            raise(3701, QStringLiteral("Cannot drop the index '%1.%2', because it does not exist or you do not have permission.").arg(table, s.indexName));
        exec("DROP INDEX " + Translator::quote(idx));
        schemaChanged();
        return;
    }
    case SK::Truncate: {
        QString name = Translator::tableName(s.table);
        TableInfo info = tableInfo(name);
        if (!info.exists || info.view)
            raise(4701, QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have permissions.").arg(name));
        // TRUNCATE deletes every row. For an identity table it also removes that table's
        // sqlite_sequence entry, so numbering restarts.
        exec("DELETE FROM " + Translator::quote(info.name));
        if (info.identityColumn >= 0)
            exec(QStringLiteral("DELETE FROM %1sqlite_sequence WHERE name=?1").arg(info.temp ? "temp." : "main."), {info.name});
        return;
    }
    case SK::AlterAdd: {
        QString name = Translator::tableName(s.table);
        TableInfo info = tableInfo(name);
        if (!info.exists) raise(4902, QStringLiteral("Cannot find the object \"%1\" because it does not exist or you do not have permissions.").arg(name));
        // Builds a throwaway CREATE TABLE for a table "x" holding only the new columns. This lets
        // the translator's column definitions be reused.
        Stmt tmp;
        tmp.kind = SK::CreateTable;
        tmp.table = QStringList{"x"};
        tmp.columnDefs = s.columnDefs;
        Translator tr(ctx);
        QString ddl = tr.createTable(tmp).first();
        // reuse the column definitions of a CREATE TABLE
        QString defs = ddl.mid(ddl.indexOf(u'(') + 1);
        defs.chop(1);
        for (const ColumnDef& c : s.columnDefs) {
            // All the new columns are checked before any is added. A duplicate name (2705) or an
            // identity column (4901) therefore adds nothing.
            if (info.indexOf(c.name) >= 0)
                raise(2705, QStringLiteral("Column names in each table must be unique. Column name '%1' in table '%2' is specified more than once.").arg(c.name, name));
            if (c.identity) raise(4901, QStringLiteral("ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified."));
        }
        // One ALTER per column, since SQLite's ADD COLUMN takes a single column. Splitting `"a"
        // int, "b" text` on `, "` gives `"a" int` and `b" text`, and the second gets its quote
        // back on the next line.
        const QStringList parts = defs.split(QLatin1String(", \""));
        for (int i = 0; i < parts.size(); ++i) {
            QString d = i == 0 ? parts[i] : "\"" + parts[i];
            exec("ALTER TABLE " + Translator::quote(info.name) + " ADD COLUMN " + d);
        }
        schemaChanged();
        return;
    }
    case SK::IdentityInsert: {
        const QString name = Translator::tableName(s.table);
        const TableInfo info = tableInfo(name);
        if (!info.exists) raise(208, QStringLiteral("Invalid object name '%1'.").arg(s.table.join(u'.')));
        if (info.identityColumn < 0)
            raise(8106, QStringLiteral("Table '%1' does not have the identity property. Cannot perform SET operation.").arg(info.name));
        // s.unique means ON. Only one table may have it at a time: turning it ON for the same
        // table again is accepted, and turning it OFF for a table that does not have it changes
        // nothing.
        if (s.unique) {
            if (!identityInsertTable.isEmpty() && identityInsertTable.compare(info.name, Qt::CaseInsensitive) != 0)
                raise(8107, QStringLiteral("IDENTITY_INSERT is already ON for table '%1'. Cannot perform SET operation for table '%2'.")
                                .arg(identityInsertTable, info.name));
            identityInsertTable = info.name;
        } else if (identityInsertTable.compare(info.name, Qt::CaseInsensitive) == 0) {
            identityInsertTable.clear();
        }
        translations.clear();   // inserts into that table translate differently now
        return;
    }
    case SK::XactAbort:
        // The translation cache is cleared only when the setting actually flips.
        if (xactAbort != s.unique) translations.clear();   // inserts translate differently now
        xactAbort = s.unique;
        return;
    case SK::Declare:
        // Declarations are handled in order, and checkDecimalType is given the 1-based position. A
        // name repeated in the same DECLARE or anywhere earlier in the frame raises 134.
        for (int i = 0; i < s.decls.size(); ++i) {
            const Stmt::Decl& d = s.decls[i];
            checkDecimalType(d.type, i + 1);
            if (frame->vars.contains(d.name))
                raise(134, QStringLiteral("The variable name '%1' has already been declared. Variable names must be unique within a query batch or stored procedure.").arg(d.name));
            Variable v;
            v.type = typeFromRef(d.type);
            if (!v.type.known()) raise(2715, QStringLiteral("Column, parameter, or variable %1: Cannot find data type %2.").arg(d.name, d.type.name));
            // The variable exists before its initializer is evaluated. The initializer's type is
            // checked against the variable's type before the value is stored.
            frame->vars.insert(d.name, v);
            if (d.init) {
                TypeInfo from;
                const QVariant value = evaluate(d.init, &from);
                Translator::refuseImplicitBinary(from, v.type);
                setVariable(d.name, value, from);
            }
        }
        return;
    case SK::Set: {
        const Assignment& a = s.sets.first();
        if (!frame->vars.contains(a.variable)) raise(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(a.variable));
        ExprP value = a.value;
        // A compound operator is rewritten as a binary expression on the variable, using the
        // operator's first character. For example, @n += 2 becomes @n + 2 and is then evaluated
        // like a plain SET.
        if (a.op != "=") {
            auto v = std::make_shared<Expr>();
            v->kind = EK::Variable;
            v->text = a.variable;
            auto b = std::make_shared<Expr>();
            b->kind = EK::Binary;
            b->text = a.op.left(1);
            b->args << v << a.value;
            value = b;
        }
        TypeInfo from;
        const QVariant assigned = evaluate(value, &from);
        Translator::refuseImplicitBinary(from, frame->vars.value(a.variable).type);
        setVariable(a.variable, assigned, from);
        // A SET counts as one row.
        rowcount = 1;
        return;
    }
    case SK::Exec: execProcedure(s, nullptr); return;
    case SK::BeginTran: beginTransaction(); return;
    case SK::Commit:
        // COMMIT or ROLLBACK with no open transaction raises 3902 or 3903 instead of reaching
        // SQLite.
        if (trancount == 0)
            raise(3902, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        commitTransaction();
        return;
    case SK::Rollback:
        if (trancount == 0)
            raise(3903, QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."));
        rollbackTransaction();
        return;
    case SK::LockTimeout: setLockTimeout(evaluate(s.args[0]).toInt()); return;
    case SK::Raiserror: {
        QVariant msg = evaluate(s.args[0]);
        // Severity defaults to 16 and state to 1. Substitution arguments start at index 3.
        int severity = s.args.size() > 1 ? evaluate(s.args[1]).toInt() : 16;
        int state = s.args.size() > 2 ? evaluate(s.args[2]).toInt() : 1;
        // Each conversion of the message takes the next argument, in order, as
        // the server does; one without an argument prints "(null)". What an
        // argument brings is never read as a conversion.
        static const QRegularExpression formatSpec(QStringLiteral("%[-+ 0#]*\\d*(?:\\.\\d+)?[dDiIsSuUxX]"));
        const QString format = msg.toString();
        QString text;
        qsizetype from = 0;
        int arg = 3;
        // Only the format's own conversions are matched, in order. For example, RAISERROR('%s has
        // %d', 16, 1, 'T') gives "T has (null)".
        for (QRegularExpressionMatchIterator it = formatSpec.globalMatch(format); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            text += format.mid(from, m.capturedStart() - from);
            text += arg < s.args.size() ? evaluate(s.args[arg++]).toString() : QStringLiteral("(null)");
            from = m.capturedEnd();
        }
        text += format.mid(from);
        // A severity of 10 or less raises nothing and returns.
        if (severity > 10) {
            SqlError e;
            e.number = 50000;
            e.severity = severity;
            e.state = state;
            e.message = text;
            throw StatementError{e};
        }
        return;
    }
    case SK::Print:
        // The argument is evaluated so its errors still surface. The value itself is discarded.
        evaluate(s.args[0]);
        return;
    case SK::Noop: return;
    default: return;
    }
}

// Searches a FROM item, through both sides of each join, for the update target. Derived sources
// match by alias only. Named tables match by alias or table name, case-insensitively.
bool Connection::Impl::namesTable(const TableRefP& t, const QString& target)
{
    if (!t) return false;
    if (t->kind == TableRef::Join) return namesTable(t->left, target) || namesTable(t->right, target);
    if (t->kind != TableRef::Named) return t->alias.compare(target, Qt::CaseInsensitive) == 0;
    return t->alias.compare(target, Qt::CaseInsensitive) == 0 || Translator::tableName(t->name).compare(target, Qt::CaseInsensitive) == 0;
}

// Splits an UPDATE that sets variables into two statements. The first is a SELECT that assigns the
// variables over the same FROM, WHERE and TOP. The second is an UPDATE of the columns alone, run
// afterwards, so variables receive values read before the columns change.
void Connection::Impl::updateWithVariables(const Stmt& s)
{
    auto sel = std::make_shared<Select>();
    sel->top = s.top;
    sel->where = s.where;
    sel->from = s.from;
    const QString target = Translator::tableName(s.table);
    bool inFrom = false;
    for (const TableRefP& t : s.from) inFrom = inFrom || namesTable(t, target);
    // When the target is not named in FROM, it is put first, so the SELECT reads its rows.
    if (!inFrom) {
        auto ref = std::make_shared<TableRef>();
        ref->name = s.table;
        sel->from.prepend(ref);
    }
    Stmt columns = s;
    columns.sets.clear();
    for (const Assignment& a : s.sets) {
        if (a.variable.isEmpty()) {
            columns.sets << a;
            continue;
        }
        if (!frame->vars.contains(a.variable)) raise(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(a.variable));
        SelectItem it;
        it.assignVar = a.variable;
        it.expr = a.value;
        if (a.op != "=") {
            auto v = std::make_shared<Expr>();
            v->kind = EK::Variable;
            v->text = a.variable;
            auto b = std::make_shared<Expr>();
            b->kind = EK::Binary;
            b->text = a.op.left(1);
            b->args << v << a.value;
            it.expr = b;
        }
        sel->items << it;
        // For `@v = col = expr`, the variable and the column both get expr. The column half keeps
        // the assignment without its variable.
        if (!a.column.isEmpty()) {
            Assignment c = a;
            c.variable.clear();
            columns.sets << c;
        }
    }
    Stmt vars;
    vars.kind = SK::Select;
    vars.select = sel;
    vars.literals = s.literals;
    vars.variables = s.variables;
    // A prefixed key keeps the cached translation of each derived statement apart from the
    // UPDATE's own. An empty key stays empty.
    vars.shapeKey = s.shapeKey.isEmpty() ? QString() : QStringLiteral("update-variables:") + s.shapeKey;
    select(vars);
    // When only variables were set, @@rowcount stays as the SELECT left it.
    if (columns.sets.isEmpty()) return;   // @@rowcount: the rows the variables were read from
    columns.shapeKey = s.shapeKey.isEmpty() ? QString() : QStringLiteral("update-columns:") + s.shapeKey;
    Translated q = translate(columns, [&](Translator& tr) { return tr.update(columns); });
    changed(exec(q.sql, q.params, "UPDATE"));
}

void Connection::Impl::select(const Stmt& s)
{
    const Select& sel = *s.select;
    bool assigns = false, retrieves = false;
    // Each item marks either assigns or retrieves. Having both raises 141.
    for (const SelectItem& it : sel.items) (it.assignVar.isEmpty() ? retrieves : assigns) = true;
    if (assigns && retrieves)
        raise(141, QStringLiteral("A SELECT statement that assigns a value to a variable must not be combined with data-retrieval operations."));
    // INTO is handled before variable assignment is looked at.
    if (!sel.into.isEmpty()) {
        selectInto(sel);
        return;
    }
    if (assigns) {
        Translated q = translate(s, [&](Translator& tr) { return tr.query(sel); });
        // The binary-conversion check runs only when the translator knows the column types.
        if (q.columnsKnown)
            for (int i = 0; i < sel.items.size() && i < q.columns.size(); ++i)
                Translator::refuseImplicitBinary(q.columns[i].type, frame->vars.value(sel.items[i].assignVar).type);
        Rows r = fetch(q.sql, q.params);
        // Rows are assigned in order, so the last row's values remain. With no rows the variables
        // keep their values and rowcount is 0.
        for (const auto& row : r.rows)
            for (int i = 0; i < sel.items.size(); ++i)
                setVariable(sel.items[i].assignVar, row[i], q.columnsKnown && i < q.columns.size() ? q.columns[i].type : TypeInfo());
        rowcount = r.rows.size();
        return;
    }
    Translated q = translate(s, [&](Translator& tr) { return tr.query(sel); });
    // Otherwise the rows become a result set for the client, and @@rowcount is its row count.
    out->resultSets.append(queryResult(q));
    rowcount = out->resultSets.last().rows.size();
}

namespace {

// The rows a select into writes: an older set's decimal column (doubles at
// rest) cast to its type, as an insert casts it, so the new table holds the
// double's figure at the column's scale rather than SQLite's fifteen-digit
// text of it.
QString intoSource(const QString& select, const QList<OutputColumn>& cols)
{
    // For example, with columns a (a decimal stored as a number) and b, the result is `SELECT
    // dec_cast(kv_into."a", …), kv_into."b" FROM (select) AS kv_into`. With no such column the
    // select is returned as it is.
    bool cast = false;
    QStringList picks;
    for (const OutputColumn& c : cols) {
        const QString column = "kv_into." + Translator::quote(c.name);
        cast = cast || c.type.atRestNumber;
        picks << (c.type.atRestNumber ? "dec_cast(" + column + ", " + decArgs(c.type) + ")" : column);
    }
    return cast ? "SELECT " + picks.join(", ") + " FROM (" + select + ") AS kv_into" : select;
}

} // namespace

void Connection::Impl::selectInto(const Select& sel)
{
    // The query is translated without INTO, so translation errors come before the existence check
    // for 2714.
    Select copy = sel;
    QString name = Translator::tableName(sel.into);
    copy.into.clear();
    Translator tr(ctx);
    Translated q = tr.query(copy);
    if (tableInfo(name).exists)
        raise(2714, QStringLiteral("There is already an object named '%1' in the database.").arg(name));
    QList<OutputColumn> cols = q.columns;
    if (!q.columnsKnown) {
        // a source whose columns the catalog does not know: take SQLite's own names and declared types
        sqlite3_stmt* st = prepare(q.sql, q.params);
        cols.clear();
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const char* d = sqlite3_column_decltype(st, i);
            cols.append({QString::fromUtf8(sqlite3_column_name(st, i)), d ? typeFromDecl(QString::fromUtf8(d)) : TypeInfo()});
        }
        release(st);
    }
    QString ddl = tr.createTableFor(name, cols);
    // the new table and its rows come together or not at all
    schemaChanged();
    // The savepoint makes the CREATE and the INSERT one unit. A failure in either rolls back to
    // it, releases it, marks the schema changed and rethrows.
    exec("SAVEPOINT kv_into");
    qint64 n = 0;
    try {
        exec(ddl);
        schemaChanged();
        n = exec("INSERT INTO " + Translator::quote(name) + " " + intoSource(q.sql, cols), q.params);
    } catch (const StatementError&) {
        sqlite3_exec(db, "ROLLBACK TO kv_into; RELEASE kv_into", nullptr, nullptr, nullptr);
        schemaChanged();
        throw;
    }
    exec("RELEASE kv_into");
    // Reports the rows inserted as the statement's row count.
    changed(n);
}

// For INSERT … EXEC, the procedure runs with a sink, so its result sets are collected instead of
// returned to the client. Each row is then inserted through one parameterised statement.
void Connection::Impl::insert(const Stmt& s)
{
    Translator tr(ctx);
    if (s.execSource) {
        Translated q = tr.insert(s);   // validates the target; its SQL is not used
        QList<ResultSet> sets;
        execProcedure(*s.execSource, &sets);
        TableInfo info = tableInfo(Translator::tableName(s.table));
        QStringList names, marks;
        for (int i = 0; i < q.columns.size(); ++i) {
            names << Translator::quote(q.columns[i].name);
            marks << QStringLiteral("?%1").arg(i + 1);
        }
        QString sql = "INSERT INTO " + Translator::quote(info.name) + " (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")";
        qint64 n = 0;
        for (const ResultSet& rs : sets) {
            // Column counts are checked set by set as each is inserted, so rows of earlier sets
            // are already in place when a later set raises 213.
            if (rs.columns.size() != q.columns.size())
                raise(213, QStringLiteral("Column name or number of supplied values does not match table definition."));
            // a text column's values are varchars, read into a decimal as the server reads one
            QList<TypeInfo> from;
            for (const ColumnInfo& c : rs.columns) {
                TypeInfo t;
                t.type = c.type;
                from << t;
            }
            for (const auto& row : rs.rows) {
                QList<QVariant> vals;
                // Each value is converted from its result column's type to the target column's
                // type. from.value(i) gives a default TypeInfo past the end.
                for (int i = 0; i < row.size(); ++i) vals << coerce(row[i], q.columns[i].type, from.value(i));
                n += exec(sql, vals);
            }
        }
        changed(n);
        return;
    }
    Translated q = translate(s, [&](Translator& t) { return t.insert(s); });
    qint64 n = exec(q.sql, q.params, "INSERT");
    TableInfo info = tableInfo(Translator::tableName(s.table));
    // The identity value is updated only for a table with an identity column when rows were
    // inserted. Otherwise it keeps its previous value.
    if (info.identityColumn >= 0 && n > 0) identity = qlonglong(sqlite3_last_insert_rowid(db));
    changed(n);
}

void Connection::Impl::execProcedure(const Stmt& s, QList<ResultSet>* sink)
{
    // Arguments are evaluated in the caller's frame, either positional or named, before the
    // procedure runs.
    NativeProcedure proc = findProcedure(s.procName);
    if (!proc) raise(2812, QStringLiteral("Could not find stored procedure '%1'.").arg(s.procName));
    ProcedureCall call;
    call.connection = owner;
    for (const ExecArg& a : s.execArgs) {
        QVariant v = evaluate(a.value);
        if (a.value->kind == EK::Variable) {
            // a date variable reaches the procedure as a date
            const Variable* var = frame->vars.contains(a.value->text) ? &frame->vars[a.value->text] : nullptr;
            if (var && var->type.type == SqlType::DateTime && !v.isNull()) {
                QDateTime d;
                // The text is parsed into a QDateTime of the same date and time. If it does not
                // parse, the text is passed unchanged.
                if (parseDateText(v.toString(), d)) v = QDateTime(d.date(), d.time());
            }
        }
        if (a.name.isEmpty()) call.positional << v;
        else call.named.insert(a.name, v);
    }
    try {
        // A failure of a nested batch reaches here as SqlException. Every error but the last is
        // recorded, and the last becomes this statement's error.
        proc(call);
        // a procedure that went on after its batch was ended still ends the caller's
        if (ending) throw StatementError{*ending};
    } catch (const SqlException& e) {
        for (const SqlError& err : e.errors) {
            if (&err == &e.errors.last()) throw StatementError{err};
            record(err);
        }
        // Reached only when the exception carried no errors, since the loop otherwise throws at
        // the last one.
        raise(50000, QStringLiteral("Procedure %1 failed.").arg(s.procName));
    } catch (const StatementError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;   // memory ran out: 701, as anywhere in the batch
    } catch (const std::exception& e) {
        // a procedure's own failure is the caller's SQL error, never a crash of the batch
        raise(50000, QStringLiteral("Procedure %1 failed: %2").arg(s.procName, QString::fromLocal8Bit(e.what())));
    }
    // Result sets are delivered only after the procedure succeeds. With a sink (INSERT … EXEC)
    // they are handed over; otherwise they are appended to the output.
    if (sink) *sink = call.resultSets;
    else out->resultSets.append(call.resultSets);
    // Stores the procedure's return value, for example for EXEC @r = p.
    if (!s.returnVar.isEmpty()) setVariable(s.returnVar, qlonglong(call.returnValue));
}

// Parses a batch and runs it in a fresh variable frame with its own output. The caller's frame,
// output, return value and shape memo are swapped out and put back on every exit, including
// exceptions.
BatchResult Connection::Impl::runBatch(const QString& batch, bool nested)
{
    BatchResult result;
    QList<StmtP> stmts;
    try {
        stmts = parseBatch(batch);
    } catch (const SyntaxError& e) {
        SqlError err;
        err.number = e.number;
        err.severity = 15;
        if (e.number == 191)
            err.message = QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries.");
        else if (e.number == 103)
            err.message = QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.").arg(e.near);
        else err.message = e.near.isEmpty() ? QStringLiteral("Incorrect syntax near the end of the batch (line %1).").arg(e.line)
                                       : QStringLiteral("Incorrect syntax near '%1'.").arg(e.near);
        // A syntax error becomes the batch's only error, with severity 15, and nothing in the
        // batch runs.
        result.errors << err;
        lastError = e.number;
        return result;
    }
    if (ending) {
        // the batch that runs this procedure's batch has been ended: nothing more runs
        result.errors << *ending;
        return result;
    }
    // The top batch runs at depth 1. A batch is refused once 16 levels are already active.
    if (depth > 16) {
        SqlError err;
        err.number = 217;
        err.message = QStringLiteral("Maximum stored procedure, function, trigger, or view nesting level exceeded (limit 32).");
        result.errors << err;
        return result;
    }
    Frame f;
    Frame* savedFrame = frame;
    BatchResult* savedOut = out;
    int savedReturn = returnValue;
    QHash<const Stmt*, QString>* savedMemo = shapeMemo;
    shapeMemo = nullptr; // a nested batch has variables of its own
    frame = &f;
    out = &result;
    ++depth;
    try {
        // Statements run only if the whole batch passes compiles(). The flow result is dropped.
        if (compiles(stmts)) runList(stmts);
    } catch (...) {
        --depth;
        frame = savedFrame;
        out = savedOut;
        returnValue = savedReturn;
        shapeMemo = savedMemo;
        throw;
    }
    --depth;
    shapeMemo = savedMemo;
    frame = savedFrame;
    out = savedOut;
    returnValue = savedReturn;
    Q_UNUSED(nested);
    return result;
}

bool Connection::Impl::refusedBeforeBatch(BatchResult& result)
{
    SqlError cut;
    // (nothing of SQLite runs then: ending a transaction would read the index too)
    if (!indexCut && !snapshot && logIndexCut(db, cut)) indexCut = cut;
    if (!indexCut) return false;
    result.errors << *indexCut;
    lastError = indexCut->number;
    return true;
}

BatchResult Connection::Impl::outOfMemoryResult()
{
    // Builds a result holding only the out-of-memory error, after bringing the transaction in line
    // with it.
    BatchResult r;
    SqlError e;
    outOfMemory(e);
    syncTransaction(e);
    lastError = e.number;
    r.errors << e;
    return r;
}

BatchResult ProcedureCall::run(const QString& batch)
{
    // A nested batch's errors are thrown as SqlException, which execProcedure turns into the
    // calling statement's errors.
    BatchResult r = connection->impl()->runBatch(batch, true);
    if (!r.errors.isEmpty()) throw SqlException(r.errors);
    return r;
}

BatchResult Connection::Impl::runCallersBatch(const std::function<BatchResult()>& run)
{
    BatchResult refused;
    // BatchScope covers the whole batch. A pending snapshot refusal is taken and cleared here, so
    // it applies to this batch only.
    if (refusedBeforeBatch(refused)) return refused;
    BatchScope scope(*this);
    std::optional<SqlError> unsound = std::exchange(snapshotRefused, std::nullopt);
    BatchResult result;
    if (!unsound) {
        try {
            result = run();
        } catch (const std::bad_alloc&) {
            // memory ran out outside any statement (reading the batch): the batch's error
            return outOfMemoryResult();
        }
        // Even a batch that ran can be judged unsound afterwards. Its results are then discarded
        // and only that error is returned.
        unsound = unsoundBatch(result);
    }
    if (!unsound) return result;
    // nothing the batch read is given, and a transaction it left open ends (its
    // rollback reads nothing of a cut index: SQLite ends it as the connection closes)
    if (trancount > 0) {
        // With a cut index no ROLLBACK is issued, but trancount, the lock and the schema state are
        // still reset.
        if (!indexCut) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        trancount = 0;
        txLock.end();
        schemaChanged();
    }
    refused.errors << *unsound;
    lastError = unsound->number;
    return refused;
}

BatchResult Connection::execute(const QString& batch)
{
    // A closed connection throws 4060 rather than returning an error result.
    if (!d->db) throw SqlException(4060, QStringLiteral("The connection is closed."));
    d->rowcount = 0;
    // a procedure's own call of execute runs inside its caller's batch
    if (d->depth > 0) {
        try {
            return d->runBatch(batch, false);
        } catch (const std::bad_alloc&) {
            return d->outOfMemoryResult();
        }
    }
    // A new top-level batch starts with no `ending` left from the previous one.
    d->ending.reset();
    return d->runCallersBatch([&] { return d->runBatch(batch, false); });
}

} // namespace kvtsql
