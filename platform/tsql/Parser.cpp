// Recursive-descent parser of T-SQL batches. Statements need no separators:
// each statement ends where its grammar ends, and the next token starts the next.
// This unit: the entry points, the batch loop, statements dispatched by their first
// word, literals and a statement's shape key, names and types (the other units:
// ParserImpl.h).
#include "ParserImpl.h"

#include <limits>

namespace kvtsql {

namespace parsing {

// Stray semicolons between statements are skipped here, and each statement() also consumes the
// ones after itself. The loop stops only at the End token, so an empty batch or one of semicolons
// alone yields an empty list.
QList<StmtP> Parser::batch()
{
    QList<StmtP> out;
    while (peek().kind != Tok::End) {
        if (peek().op(";")) { ++p; continue; }
        out.append(statement());
    }
    return out;
}

ExprP Parser::literal(EK kind, const Token& t, int index)
{
    // Marks the token at index as a literal, so that shapeOf writes a type marker in place of its
    // text. The node joins the current statement's literal list when one is being collected.
    // Callers pass p - 1 because they have already stepped past the token.
    auto e = mk(kind, t.text);
    e->unicode = t.unicode;
    literalToken[index] = true;
    if (literals) literals->append(e);
    return e;
}

// An integer literal's type goes by its value: int, bigint, or a whole decimal beyond.
QLatin1String Parser::integerShape(const QString& digits)
{
    // Nine digits always fit an int (999999999 is below 2147483647). Ten digits such as 2147483648
    // parse as a long long above the int maximum and give "#b".
    if (digits.size() <= 9) return QLatin1String("#i");
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok);
    // A value that does not fit a qlonglong at all is keyed as the wider whole decimal "#I".
    if (!ok) return QLatin1String("#I");
    return v <= std::numeric_limits<qint32>::max() ? QLatin1String("#i") : QLatin1String("#b");
}

// Builds a key from the tokens in [from, to): literals become type markers and every other token
// keeps its text, each followed by 0x1f so that neighbours cannot run together. "select 5" and
// "select 7" both give "select", 0x1f, "#i", 0x1f, so statements differing only in same-typed
// literal values share one key.
QString Parser::shapeOf(int from, int to) const
{
    QString key;
    for (int i = from; i < to && i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (literalToken[i]) {
            // A string literal is keyed by whether it is N-prefixed and by the length of its text:
            // a three-character plain string gives "'3", and the same text with N gives "N'3".
            if (t.kind == Tok::String) key += (t.unicode ? QLatin1String("N'") : QLatin1String("'")) + QString::number(t.text.size());
            else if (t.kind == Tok::Integer) key += integerShape(t.text);
            else {
                // a decimal literal's precision and scale give its type
                int dot = t.text.indexOf(u'.');
                bool exp = t.text.contains(u'e') || t.text.contains(u'E');
                // Precision counts the digits without the dot and without leading zeros, keeping
                // at least one digit. Scale counts the characters after the dot.
                QString digits = t.text;
                digits.remove(u'.');
                while (digits.startsWith(u'0') && digits.size() > 1) digits.remove(0, 1);
                // For example, 012.50 has its dot at index 3, digits 1250, and scale 6 - 3 - 1 =
                // 2, giving "#n4.2". Any literal with an exponent is keyed "#f" whatever its
                // digits.
                key += exp ? QStringLiteral("#f")
                           : QStringLiteral("#n%1.%2").arg(digits.size()).arg(dot < 0 ? 0 : t.text.size() - dot - 1);
            }
        } else {
            // A quoted name is prefixed with '[' so that [select] keys differently from the
            // keyword select. A string not taken as a literal gets a trailing quote so it keys
            // differently from a name of the same text.
            if (t.quoted) key += u'[';
            key += t.text;
            if (t.kind == Tok::String) key += u'\'';
        }
        key += QChar(0x1f);
    }
    return key;
}

// a.b.c, a..c (empty parts kept)
QStringList Parser::multiPartName()
{
    // Each dot with no name before the next dot adds an empty part: a..c gives ["a", "", "c"].
    QStringList parts;
    parts << name();
    while (peek().op(".")) {
        ++p;
        while (peek().op(".")) { parts << QString(); ++p; }
        parts << name();
    }
    return parts;
}

StmtP Parser::statement()
{
    Nest nest(*this);
    const Token& t = peek();
    // The index of the statement's first token, where shapeOf starts.
    const int first = p;
    QList<ExprP> lits;
    QStringList vars;
    QList<ExprP>* savedLits = literals;
    QStringList* savedVars = variables;
    // The parser's literal and variable collectors are pointed at this statement's own lists. A
    // nested statement, such as the body of an IF, collects into its own lists and leaves the
    // outer ones untouched.
    literals = &lits;
    variables = &vars;
    StmtP s;
    try {
        s = statementInner();
    } catch (...) {
        // The outer collectors are restored before rethrowing, so an enclosing statement never
        // goes on appending to these local lists after they are gone.
        literals = savedLits;
        variables = savedVars;
        throw;
    }
    literals = savedLits;
    variables = savedVars;
    s->startPos = t.pos;
    // The end is the position of the token after the statement, taken before its trailing
    // semicolons are consumed.
    s->endPos = peek().pos;
    // Only SELECT, INSERT, UPDATE and DELETE keep a shape key and their literals and variables.
    // For every other kind, what was collected is dropped.
    if (s->kind == SK::Select || s->kind == SK::Insert || s->kind == SK::Update || s->kind == SK::Delete) {
        s->shapeKey = shapeOf(first, p);
        s->literals = lits;
        s->variables = vars;
    }
    while (peek().op(";")) ++p;
    return s;
}

StmtP Parser::statementInner()
{
    const Token& t = peek();
    // A statement opening with '(' is read as a select.
    if (t.op("(") || t.is("select") || t.is("with")) {
        if (t.is("with")) fail();
        auto s = make(SK::Select, t);
        s->select = selectStatement();
        return s;
    }
    // Keywords are matched only on unquoted identifiers, so [insert] cannot begin a statement.
    if (t.kind != Tok::Ident || t.quoted) fail();
    QString kw = t.text.toLower();
    if (kw == "insert") return insertStatement();
    if (kw == "update") return updateStatement();
    if (kw == "delete") return deleteStatement();
    if (kw == "create") return createStatement();
    if (kw == "drop") return dropStatement();
    if (kw == "alter") return alterStatement();
    if (kw == "truncate") {
        auto s = make(SK::Truncate, next());
        expectKw("table");
        s->table = multiPartName();
        return s;
    }
    if (kw == "declare") return declareStatement();
    if (kw == "set") return setStatement();
    if (kw == "if") {
        auto s = make(SK::If, next());
        s->cond = expr();
        s->thenStmt = statement();
        if (acceptKw("else")) s->elseStmt = statement();
        return s;
    }
    if (kw == "while") {
        auto s = make(SK::While, next());
        s->cond = expr();
        s->thenStmt = statement();
        return s;
    }
    if (kw == "begin") {
        const Token& b = next();
        if (peek().is("tran") || peek().is("transaction")) {
            ++p;
            auto s = make(SK::BeginTran, b);
            // An optional transaction name is consumed and not kept. An identifier is taken as
            // that name only when it is neither reserved nor a statement opener, so in "begin tran
            // select 1" the word select starts the next statement.
            if (peek().kind == Tok::Ident && !isReserved(peek()) && !startsStatement(peek())) ++p;
            return s;
        }
        // Any other BEGIN opens a block that runs to END. Reaching the batch's end first fails,
        // and the ++p below consumes the END.
        auto s = make(SK::Block, b);
        while (!peek().is("end")) {
            if (peek().kind == Tok::End) fail();
            if (peek().op(";")) { ++p; continue; }
            s->body.append(statement());
        }
        ++p;
        return s;
    }
    if (kw == "commit" || kw == "rollback") {
        auto s = make(kw == "commit" ? SK::Commit : SK::Rollback, next());
        if (acceptKw("tran") || acceptKw("transaction") || acceptKw("work")) {
            // After TRAN, TRANSACTION or WORK, an optional name is skipped by the same rule as for
            // BEGIN TRAN.
            if (peek().kind == Tok::Ident && !isReserved(peek()) && !startsStatement(peek())) ++p;
        }
        return s;
    }
    if (kw == "return") {
        auto s = make(SK::Return, next());
        // RETURN takes a value only when the next token can start an expression, so in "return
        // end" or "return select 1" it takes none.
        if (startsExpression(peek())) s->args << expr();
        return s;
    }
    if (kw == "exec" || kw == "execute") return execStatement();
    if (kw == "raiserror") {
        auto s = make(SK::Raiserror, next());
        // RAISERROR's arguments may stand with or without parentheses. Its WITH options are read
        // as names and discarded.
        bool paren = acceptOp("(");
        s->args << expr();
        while (acceptOp(",")) s->args << expr();
        if (paren) expectOp(")");
        if (acceptKw("with")) { name(); while (acceptOp(",")) name(); }
        return s;
    }
    if (kw == "print") {
        auto s = make(SK::Print, next());
        s->args << expr();
        return s;
    }
    if (kw == "break") return make(SK::Break, next());
    if (kw == "continue") return make(SK::Continue, next());
    fail();
}

bool Parser::startsStatement(const Token& t) const
{
    // END and ELSE are included so that optional names and RETURN values stop at a block's END or
    // an IF's ELSE.
    static const char* kws[] = {"select", "insert", "update", "delete", "create", "drop", "alter", "truncate",
                                "declare", "set", "if", "while", "begin", "commit", "rollback", "return",
                                "exec", "execute", "raiserror", "print", "break", "continue", "end", "else",
                                nullptr};
    for (int i = 0; kws[i]; ++i)
        if (t.is(kws[i])) return true;
    return false;
}

bool Parser::startsExpression(const Token& t) const
{
    switch (t.kind) {
    case Tok::End: return false;
    case Tok::Ident:
        if (t.quoted) return true;
        if (startsStatement(t)) return false;
        // Quoted names always start an expression. Reserved words do not, except null, case, not
        // and exists.
        return !isReserved(t) || t.is("null") || t.is("case") || t.is("not") || t.is("exists");
    // Of the operators, only an opening parenthesis and the unary -, + and ~ can start an
    // expression. Literals, variables and system names fall to the default and do.
    case Tok::Op: return t.op("(") || t.op("-") || t.op("+") || t.op("~");
    default: return true;
    }
}

// ---------------------------------------------------------------- types
TypeRef Parser::typeRef()
{
    TypeRef ty;
    QStringList parts = multiPartName();
    // Only the last part of the type name is kept, lowercased: dbo.INT gives "int".
    ty.name = parts.last().toLower();
    if (ty.name == "double" && peek().is("precision")) { ++p; ty.name = "float"; }
    if (acceptOp("(")) {
        if (acceptKw("max")) ty.max = true;
        else {
            // decimal(10,2) gives p1 10 and p2 2, and varchar(max) sets max in place of them.
            ty.p1 = intLiteral();
            if (acceptOp(",")) ty.p2 = intLiteral();
        }
        expectOp(")");
    }
    return ty;
}

int Parser::intLiteral()
{
    // Accepts an optional minus. Digits beyond int's range fail at that token.
    bool neg = acceptOp("-");
    const Token& t = peek();
    if (t.kind != Tok::Integer) fail();
    ++p;
    bool ok = false;
    int v = t.text.toInt(&ok);
    if (!ok) fail(t);
    return neg ? -v : v;
}

} // namespace parsing

using parsing::Parser;

QList<StmtP> parseTokens(const QList<Token>& tokens)
{
    Parser parser(tokens);
    return parser.batch();
}

QList<StmtP> parseBatch(const QString& batch)
{
    QList<Token> tokens;
    try {
        tokens = tokenize(batch);
    } catch (const LexError& e) {
        // The lexer's position details carry over into the syntax error, with its third field left
        // empty.
        throw SyntaxError{e.near, e.line, QString(), e.number};
    }
    return parseTokens(tokens);
}

} // namespace kvtsql
