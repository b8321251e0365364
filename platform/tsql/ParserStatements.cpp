// Parsing the statements other than select: declare, set, exec, insert, update,
// delete, create (table, view, index), drop, alter; table hints and column
// definitions.
#include "ParserImpl.h"

namespace kvtsql::parsing {

// ---------------------------------------------------------------- statements
StmtP Parser::declareStatement()
{
    auto s = make(SK::Declare, next());
    do {
        const Token& v = peek();
        if (v.kind != Tok::Variable) fail();
        ++p;
        Stmt::Decl d;
        d.name = v.text.toLower();
        acceptKw("as");
        if (peek().is("table") || peek().is("cursor")) fail();
        d.type = typeRef();
        if (acceptOp("=")) d.init = expr();
        s->decls.append(d);
    } while (acceptOp(","));
    return s;
}

StmtP Parser::setStatement()
{
    const Token& t = next();
    if (peek().kind == Tok::Variable) {
        auto s = make(SK::Set, t);
        Assignment a;
        a.variable = next().text.toLower();
        const Token& op = peek();
        if (!(op.op("=") || op.op("+=") || op.op("-=") || op.op("*=") || op.op("/="))) fail();
        ++p;
        a.op = op.text;
        a.value = expr();
        s->sets.append(a);
        return s;
    }
    // set nocount on, set xact_abort off, set ansi_warnings on, set identity_insert t on ...
    if (peek().kind != Tok::Ident) fail();
    QString option = next().text.toLower();
    auto s = make(SK::Noop, t);
    if (option == "lock_timeout") {
        s->kind = SK::LockTimeout;
        s->args << expr();
        return s;
    }
    if (option == "identity_insert") {
        s->kind = SK::IdentityInsert;
        s->table = multiPartName();
        s->unique = peek().is("on");
    } else if (option == "xact_abort") {
        s->kind = SK::XactAbort;
        s->unique = peek().is("on");
    } else {
        while (acceptOp(",")) name();
    }
    if (!(acceptKw("on") || acceptKw("off"))) {
        if (peek().kind == Tok::Integer) ++p;
        else fail();
    }
    return s;
}

StmtP Parser::execStatement()
{
    auto s = make(SK::Exec, next());
    if (peek().kind == Tok::Variable && peek(1).op("=")) {
        s->returnVar = next().text.toLower();
        ++p;
    }
    if (peek().op("(")) fail();   // exec ('dynamic sql') is not supported
    QStringList n = multiPartName();
    s->procName = n.last();
    if (startsStatementAfterExec()) return s;
    do {
        ExecArg a;
        if (peek().kind == Tok::Variable && peek(1).op("=")) {
            a.name = next().text.mid(1).toLower();
            ++p;
        }
        if (peek().kind == Tok::Ident && !peek().quoted && !isReserved(peek()) && !peek(1).op("(")
            && !peek(1).op(".")) {
            // a bare word argument is a text ("exec P abc")
            auto e = std::make_shared<Expr>();
            e->kind = EK::String;
            e->text = next().text;
            a.value = e;
        } else if (peek().is("default")) {
            ++p;
            continue;
        } else {
            a.value = expr();
        }
        if (acceptKw("output") || acceptKw("out")) a.output = true;
        s->execArgs.append(a);
    } while (acceptOp(","));
    return s;
}

bool Parser::startsStatementAfterExec() const
{
    const Token& t = peek();
    return t.kind == Tok::End || t.op(";") || startsStatement(t) || t.is("else");
}

StmtP Parser::insertStatement()
{
    auto s = make(SK::Insert, next());
    acceptKw("into");
    s->table = multiPartName();
    tableHints();
    if (peek().op("(") && !peek(1).is("select")) {
        ++p;
        do { s->columns << name(); } while (acceptOp(","));
        expectOp(")");
    }
    if (acceptKw("values")) {
        do {
            expectOp("(");
            QList<ExprP> row;
            do { row << expr(); } while (acceptOp(","));
            expectOp(")");
            s->values.append(row);
        } while (acceptOp(","));
    } else if (acceptKw("default")) {
        expectKw("values");
        s->defaultValues = true;
    } else if (peek().is("select") || peek().op("(")) {
        s->select = selectStatement();
    } else if (peek().is("exec") || peek().is("execute")) {
        s->execSource = execStatement();
    } else {
        fail();
    }
    return s;
}

void Parser::tableHints()
{
    // with(nolock), with (nolock, index(ix)), (nolock)
    if (peek().is("with") && peek(1).op("(")) {
        ++p;
        skipParens();
    } else if (peek().op("(") && peek(1).kind == Tok::Ident && !peek(1).quoted
               && (peek(1).is("nolock") || peek(1).is("readpast") || peek(1).is("updlock")
                   || peek(1).is("rowlock") || peek(1).is("holdlock") || peek(1).is("tablock")
                   || peek(1).is("readuncommitted") || peek(1).is("xlock") || peek(1).is("paglock"))) {
        skipParens();
    }
}

void Parser::skipParens()
{
    expectOp("(");
    int depth = 1;
    while (depth > 0) {
        const Token& t = next();
        if (t.kind == Tok::End) fail(t);
        if (t.op("(")) ++depth;
        else if (t.op(")")) --depth;
    }
}

// "top (n)" of update and delete (only select takes it without parentheses)
ExprP Parser::parenthesizedTop()
{
    if (!acceptKw("top")) return nullptr;
    expectOp("(");
    ExprP top = expr();
    expectOp(")");
    return top;
}

StmtP Parser::updateStatement()
{
    auto s = make(SK::Update, next());
    s->top = parenthesizedTop();
    s->table = multiPartName();
    tableHints();
    if (!peek().is("set") && isNameToken(peek())) {
        // "update T alias set" is not T-SQL, but an alias after a name is easy to misread: refuse it
        fail();
    }
    expectKw("set");
    do {
        Assignment a;
        if (peek().kind == Tok::Variable) {
            a.variable = next().text.toLower();
        } else {
            a.column = multiPartName();
        }
        const Token& op = peek();
        if (!(op.op("=") || op.op("+=") || op.op("-=") || op.op("*=") || op.op("/="))) fail();
        ++p;
        a.op = op.text;
        if (!a.variable.isEmpty() && a.op == "=" && isNameToken(peek())) {
            // @v = column = value: the column takes the value and the variable with it
            int k = 1;
            while (peek(k).op(".") && isNameToken(peek(k + 1))) k += 2;
            if (peek(k).op("=")) {
                a.column = multiPartName();
                expectOp("=");
            }
        }
        a.value = expr();
        s->sets.append(a);
    } while (acceptOp(","));
    if (acceptKw("from")) s->from = fromList();
    if (acceptKw("where")) s->where = expr();
    return s;
}

StmtP Parser::deleteStatement()
{
    auto s = make(SK::Delete, next());
    s->top = parenthesizedTop();
    acceptKw("from");
    s->table = multiPartName();
    tableHints();
    if (acceptKw("from")) s->from = fromList();
    if (acceptKw("where")) s->where = expr();
    return s;
}

ColumnDef Parser::columnDef()
{
    ColumnDef c;
    c.name = name();
    c.type = typeRef();
    for (;;) {
        if (acceptKw("identity")) {
            c.identity = true;
            if (acceptOp("(")) {
                c.identitySeed = intLiteral();
                expectOp(",");
                c.identityStep = intLiteral();
                expectOp(")");
            }
        } else if (acceptKw("not")) {
            expectKw("null");
            c.notNull = true;
        } else if (acceptKw("null")) {
            c.explicitNull = true;
        } else if (acceptKw("primary")) {
            expectKw("key");
            if (!acceptKw("clustered")) acceptKw("nonclustered");
            c.primaryKey = true;
        } else if (acceptKw("unique")) {
            if (!acceptKw("clustered")) acceptKw("nonclustered");
            c.unique = true;
        } else if (acceptKw("default")) {
            c.defaultValue = primary();
        } else if (acceptKw("constraint")) {
            name();
        } else if (acceptKw("collate")) {
            name();
        } else if (peek().is("references")) {
            ++p;
            multiPartName();
            if (peek().op("(")) skipParens();
        } else if (peek().is("check")) {
            ++p;
            skipParens();
        } else {
            break;
        }
    }
    return c;
}

QStringList Parser::columnList(QList<bool>* desc)
{
    QStringList cols;
    expectOp("(");
    do {
        cols << name();
        bool d = false;
        if (acceptKw("desc")) d = true;
        else acceptKw("asc");
        if (desc) desc->append(d);
    } while (acceptOp(","));
    expectOp(")");
    return cols;
}

StmtP Parser::createStatement()
{
    const Token& t = next();
    if (acceptKw("table")) {
        auto s = make(SK::CreateTable, t);
        s->table = multiPartName();
        expectOp("(");
        do {
            if (peek().op(")")) break;   // a comma may end the list
            if (peek().is("constraint") || peek().is("primary") || peek().is("unique")
                || peek().is("foreign") || peek().is("check")) {
                if (acceptKw("constraint")) name();
                if (acceptKw("primary")) {
                    expectKw("key");
                    if (!acceptKw("clustered")) acceptKw("nonclustered");
                    s->primaryKey = columnList();
                } else if (acceptKw("unique")) {
                    if (!acceptKw("clustered")) acceptKw("nonclustered");
                    s->uniques << columnList();
                } else if (acceptKw("foreign")) {
                    expectKw("key");
                    columnList();
                    expectKw("references");
                    multiPartName();
                    if (peek().op("(")) skipParens();
                } else if (acceptKw("check")) {
                    skipParens();
                } else {
                    fail();
                }
            } else {
                s->columnDefs.append(columnDef());
            }
        } while (acceptOp(","));
        expectOp(")");
        if (acceptKw("on")) name();
        return s;
    }
    if (acceptKw("view")) {
        auto s = make(SK::CreateView, t);
        s->table = multiPartName();
        if (peek().op("(")) s->columns = columnList();
        expectKw("as");
        s->select = selectStatement();
        return s;
    }
    auto s = make(SK::CreateIndex, t);
    if (acceptKw("unique")) s->unique = true;
    if (!acceptKw("clustered")) acceptKw("nonclustered");
    expectKw("index");
    s->indexName = name();
    expectKw("on");
    s->table = multiPartName();
    s->columns = columnList(&s->columnsDesc);
    if (acceptKw("with")) skipParens();
    if (acceptKw("on")) name();
    return s;
}

StmtP Parser::dropStatement()
{
    const Token& t = next();
    if (acceptKw("table")) {
        auto s = make(SK::DropTable, t);
        do { s->tables << multiPartName(); } while (acceptOp(","));
        return s;
    }
    if (acceptKw("view")) {
        auto s = make(SK::DropView, t);
        do { s->tables << multiPartName(); } while (acceptOp(","));
        return s;
    }
    if (acceptKw("index")) {
        auto s = make(SK::DropIndex, t);
        QStringList n = multiPartName();
        if (acceptKw("on")) {
            s->indexName = n.last();
            s->table = multiPartName();
        } else {
            if (n.size() < 2) fail();
            s->indexName = n.last();
            s->table = n.mid(0, n.size() - 1);
        }
        return s;
    }
    fail();
}

StmtP Parser::alterStatement()
{
    auto s = make(SK::AlterAdd, next());
    expectKw("table");
    s->table = multiPartName();
    expectKw("add");
    do { s->columnDefs.append(columnDef()); } while (acceptOp(","));
    return s;
}

} // namespace kvtsql::parsing
