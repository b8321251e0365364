// The T-SQL parser's class, shared by its units: a recursive descent over a batch's
// tokens that builds its statements (Ast.h; the entry points parseTokens and
// parseBatch are declared there). Private to the engine. The parser's units:
//   Parser.cpp             the entry points, the batch loop, statements dispatched by
//                          their first word, literals and a statement's shape key,
//                          names and types
//   ParserStatements.cpp   declare, set, exec, insert, update, delete, create, drop,
//                          alter; table hints, column definitions
//   ParserQueries.cpp      select: unions, order lists, select items, from lists,
//                          joins, table factors
//   ParserExpressions.cpp  expressions down to primaries, case
// What the parser does at every token (peek, next, accept and expect, fail, the
// nesting guard, names) is inline here.
#pragma once

#include "Ast.h"

namespace kvtsql::parsing {

// Hidden: its members stay inside the library, and the calls among them bind directly.
class __attribute__((visibility("hidden"))) Parser {
public:
    explicit Parser(const QList<Token>& t) : toks(t), literalToken(t.size(), false) {}

    QList<StmtP> batch();

private:
    const QList<Token>& toks;
    int p = 0;
    int depth = 0;
    QList<bool> literalToken;          // token read as a literal value
    QList<ExprP>* literals = nullptr;  // literals of the statement being read
    QStringList* variables = nullptr;

    // Guards the recursion of expressions and queries against text nested without end.
    struct Nest {
        Parser& parser;
        explicit Nest(Parser& pr) : parser(pr)
        {
            if (++parser.depth > 128) {
                SyntaxError e{QString(), parser.peek().line, QString(), 191};
                throw e;
            }
        }
        ~Nest() { --parser.depth; }
    };

    const Token& peek(int k = 0) const
    {
        int i = p + k;
        return i < toks.size() ? toks[i] : toks.last();
    }
    const Token& next() { const Token& t = peek(); if (p < toks.size() - 1) ++p; return t; }
    // Where the token read last ends in the batch.
    int endOfPrevious() const { return p > 0 ? toks[p - 1].pos + int(toks[p - 1].raw.size()) : 0; }

    [[noreturn]] void fail(const Token& t, const QString& detail = QString()) const
    {
        QString near = t.kind == Tok::End ? QString() : (t.kind == Tok::String ? t.text : t.raw);
        throw SyntaxError{near, t.line, detail};
    }
    [[noreturn]] void fail() const { fail(peek()); }

    bool acceptKw(const char* kw) { if (peek().is(kw)) { ++p; return true; } return false; }
    bool acceptOp(const char* o) { if (peek().op(o)) { ++p; return true; } return false; }
    void expectKw(const char* kw) { if (!acceptKw(kw)) fail(); }
    void expectOp(const char* o) { if (!acceptOp(o)) fail(); }

    static bool isReserved(const Token& t) { return t.reserved(); }
    bool isNameToken(const Token& t) const { return t.kind == Tok::Ident && !isReserved(t); }

    QString name()
    {
        const Token& t = peek();
        if (t.kind != Tok::Ident) fail();
        ++p;
        return t.text;
    }

    StmtP make(SK k, const Token& at)
    {
        auto s = std::make_shared<Stmt>();
        s->kind = k;
        s->line = at.line;
        s->startPos = at.pos;
        return s;
    }

    ExprP mk(EK k, const QString& text = QString())
    {
        auto e = std::make_shared<Expr>();
        e->kind = k;
        e->text = text;
        return e;
    }

    // Parser.cpp: literals, shape keys, statement dispatch, names and types
    ExprP literal(EK kind, const Token& t, int index);
    static QLatin1String integerShape(const QString& digits);
    QString shapeOf(int from, int to) const;
    QStringList multiPartName();
    StmtP statement();
    StmtP statementInner();
    bool startsStatement(const Token& t) const;
    bool startsExpression(const Token& t) const;
    TypeRef typeRef();
    int intLiteral();

    // ParserStatements.cpp
    StmtP declareStatement();
    StmtP setStatement();
    StmtP execStatement();
    bool startsStatementAfterExec() const;
    StmtP insertStatement();
    void tableHints();
    void skipParens();
    StmtP updateStatement();
    StmtP deleteStatement();
    ExprP parenthesizedTop();
    ColumnDef columnDef();
    QStringList columnList(QList<bool>* desc = nullptr);
    StmtP createStatement();
    StmtP dropStatement();
    StmtP alterStatement();

    // ParserQueries.cpp
    SelectP selectStatement();
    QList<OrderItem> orderList();
    SelectP selectBranch();
    SelectItem selectItem();
    QList<TableRefP> fromList();
    TableRefP joinedTable();
    TableRefP tableFactor();

    // ParserExpressions.cpp
    ExprP bin(const QString& op, ExprP a, ExprP b);
    ExprP expr();
    ExprP orExpr();
    ExprP andExpr();
    // "a kw b kw c ...": one node with every operand, or the operand alone
    ExprP chain(const char* keyword, ExprP (Parser::*operand)());
    ExprP notExpr();
    ExprP predicate();
    ExprP additive();
    ExprP multiplicative();
    ExprP unary();
    ExprP primary();
    ExprP caseExpr();
};

} // namespace kvtsql::parsing
