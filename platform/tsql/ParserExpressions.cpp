// Parsing expressions: or, and, not, predicates, arithmetic, unary operators,
// primaries (literals, variables, names, calls, casts, subqueries) and case.
#include "ParserImpl.h"

namespace kvtsql::parsing {

// ---------------------------------------------------------------- expressions
ExprP Parser::bin(const QString& op, ExprP a, ExprP b)
{
    auto e = mk(EK::Binary, op);
    // A two-operand node whose text is the operator.
    e->args << a << b;
    return e;
}

ExprP Parser::expr()
{
    Nest nest(*this);
    return orExpr();
}

// "a or b or c ..." is one node with every operand, so a chain of any length
// stays one level deep
ExprP Parser::orExpr() { return chain("or", &Parser::andExpr); }

// AND binds tighter than OR because OR's operands are read by andExpr, which in turn reads NOT
// expressions.
ExprP Parser::andExpr() { return chain("and", &Parser::notExpr); }

ExprP Parser::chain(const char* keyword, ExprP (Parser::*operand)())
{
    // A single operand is returned unchanged. "a and b and c" becomes one "and" node with three
    // args.
    ExprP l = (this->*operand)();
    if (!acceptKw(keyword)) return l;
    auto e = mk(EK::Binary, keyword);
    e->args << l;
    do { e->args << (this->*operand)(); } while (acceptKw(keyword));
    return e;
}

// "not not ... x": two nots cancel out, so a run of them keeps one, or two
// (the second keeps a non-condition operand read as a truth value)
ExprP Parser::notExpr()
{
    int nots = 0;
    while (acceptKw("not")) ++nots;
    ExprP e = predicate();
    // The loop wraps the operand zero times with no NOT, once for an odd count and twice for an
    // even one: three NOTs give one, and four give two.
    for (int i = nots == 0 ? 0 : (nots % 2 ? 1 : 2); i > 0; --i) {
        auto n = mk(EK::Unary, "not");
        n->args << e;
        e = n;
    }
    return e;
}

ExprP Parser::predicate()
{
    if (peek().is("exists")) {
        ++p;
        // EXISTS requires a parenthesized select.
        expectOp("(");
        auto e = mk(EK::Exists);
        e->sel = selectStatement();
        expectOp(")");
        return e;
    }
    ExprP l = additive();
    for (;;) {
        const Token& t = peek();
        if (t.op("=") || t.op("<>") || t.op("!=") || t.op("<") || t.op(">") || t.op("<=") || t.op(">=")
            || t.op("!<") || t.op("!>")) {
            ++p;
            QString op = t.text;
            if (op == "!=") op = "<>";
            if (op == "!<") op = ">=";
            if (op == "!>") op = "<=";
            // ALL, ANY or SOME after a comparison operator is refused.
            if (peek().is("all") || peek().is("any") || peek().is("some")) fail();
            l = bin(op, l, additive());
            continue;
        }
        bool neg = false;
        // A NOT read here is tentative. If no IN, LIKE or BETWEEN follows, the position is
        // restored and the loop ends, leaving NOT to the caller.
        int save = p;
        if (peek().is("not")) { neg = true; ++p; }
        if (acceptKw("in")) {
            expectOp("(");
            // IN followed by a select becomes a subquery test; otherwise each list element is a
            // full expression.
            if (peek().is("select")) {
                auto e = mk(EK::InSelect);
                e->args << l;
                e->sel = selectStatement();
                e->negated = neg;
                expectOp(")");
                l = e;
            } else {
                auto e = mk(EK::InList);
                e->args << l;
                do { e->args << expr(); } while (acceptOp(","));
                expectOp(")");
                e->negated = neg;
                l = e;
            }
            continue;
        }
        if (acceptKw("like")) {
            auto e = mk(EK::Like);
            // LIKE has two args, or three with ESCAPE.
            e->args << l << additive();
            if (acceptKw("escape")) e->args << additive();
            e->negated = neg;
            l = e;
            continue;
        }
        if (acceptKw("between")) {
            auto e = mk(EK::Between);
            // BETWEEN's bounds are read as additive expressions, so the AND separating them is
            // never taken as a logical AND.
            e->args << l << additive();
            expectKw("and");
            e->args << additive();
            e->negated = neg;
            l = e;
            continue;
        }
        if (neg) { p = save; break; }
        if (acceptKw("is")) {
            auto e = mk(EK::IsNull);
            // Only IS NULL and IS NOT NULL are accepted after IS.
            e->negated = acceptKw("not");
            expectKw("null");
            e->args << l;
            l = e;
            continue;
        }
        break;
    }
    return l;
}

ExprP Parser::additive()
{
    ExprP l = multiplicative();
    for (;;) {
        const Token& t = peek();
        // These five operators share one precedence and associate to the left: a - b + c becomes
        // (a - b) + c.
        if (t.op("+") || t.op("-") || t.op("&") || t.op("|") || t.op("^")) {
            ++p;
            l = bin(t.text, l, multiplicative());
        } else {
            break;
        }
    }
    return l;
}

ExprP Parser::multiplicative()
{
    ExprP l = unary();
    for (;;) {
        const Token& t = peek();
        if (t.op("*") || t.op("/") || t.op("%")) {
            ++p;
            l = bin(t.text, l, unary());
        } else {
            break;
        }
    }
    return l;
}

ExprP Parser::unary()
{
    Nest nest(*this);
    const Token& t = peek();
    // A unary + is dropped. A minus in front of a numeric literal is folded into the literal's own
    // text, a node already in the statement's literal list, so "- 5" becomes the literal "-5". In
    // "- - 5" the outer minus meets text that already starts with '-' and becomes a Unary node.
    if (t.op("-") || t.op("+") || t.op("~")) {
        ++p;
        ExprP inner = unary();
        if (t.op("+")) return inner;
        if (t.op("-") && (inner->kind == EK::Integer || inner->kind == EK::Number)
            && !inner->text.startsWith('-')) {
            inner->text = "-" + inner->text;
            return inner;
        }
        auto e = mk(EK::Unary, t.text);
        e->args << inner;
        return e;
    }
    return primary();
}

ExprP Parser::primary()
{
    const Token& t = peek();
    switch (t.kind) {
    // Numeric and string literals go through literal(), which marks them for the shape key. Binary
    // literals do not, so their text stays in the key.
    case Tok::Integer: ++p; return literal(EK::Integer, t, p - 1);
    case Tok::Number: ++p; return literal(EK::Number, t, p - 1);
    case Tok::String: ++p; return literal(EK::String, t, p - 1);
    case Tok::Binary: ++p; return mk(EK::BinaryLit, t.text);
    case Tok::Variable:
        ++p;
        // Variables are lowercased and recorded for each occurrence, duplicates included.
        if (variables) variables->append(t.text.toLower());
        return mk(EK::Variable, t.text.toLower());
    case Tok::System: ++p; return mk(EK::System, t.text.toLower());
    case Tok::Op:
        if (t.op("(")) {
            ++p;
            // A parenthesis followed by SELECT is a scalar subquery. Otherwise the inner
            // expression is kept inside a Paren node.
            if (peek().is("select")) {
                auto e = mk(EK::Subquery);
                e->sel = selectStatement();
                expectOp(")");
                return e;
            }
            auto e = mk(EK::Paren);
            e->args << expr();
            expectOp(")");
            return e;
        }
        if (t.op("*")) {
            // A bare *, as in a select list.
            ++p;
            return mk(EK::Star);
        }
        fail();
    case Tok::Ident: break;
    case Tok::End: fail();
    }
    // Keyword forms are recognized only on unquoted words, so [null] is read as a name.
    if (!t.quoted) {
        if (t.is("null")) { ++p; return mk(EK::Null); }
        if (t.is("case")) return caseExpr();
        // CAST and TRY_CAST are recognized only when '(' follows.
        if ((t.is("cast") || t.is("try_cast")) && peek(1).op("(")) {
            p += 2;
            auto e = mk(EK::Cast, t.is("try_cast") ? "try_cast" : "cast");
            e->args << expr();
            expectKw("as");
            e->type = typeRef();
            expectOp(")");
            return e;
        }
        if ((t.is("convert") || t.is("try_convert")) && peek(1).op("(")) {
            p += 2;
            auto e = mk(EK::Cast, t.is("try_convert") ? "try_convert" : "convert");
            // CONVERT names the type first, so args[0] is the value and args[1], when present, is
            // the style.
            e->type = typeRef();
            expectOp(",");
            e->args << expr();
            if (acceptOp(",")) {
                // a style written as a number is part of the statement's shape, not a
                // parameter: the conversion it picks is chosen as the batch compiles
                if (peek().kind == Tok::Integer && peek(1).op(")")) e->args << mk(EK::Integer, toks[p++].text);
                else e->args << expr();
            }
            expectOp(")");
            return e;
        }
        // LEFT and RIGHT pass on to be read as function names.
        if (isReserved(t) && !(t.is("left") || t.is("right")) ) fail();
    }
    // name, multi-part name, function call
    QStringList parts;
    parts << name();
    while (peek().op(".")) {
        ++p;
        // A qualifier ending in .* becomes a Star carrying the qualifier parts, as in t.*.
        if (peek().op("*")) {
            ++p;
            auto e = mk(EK::Star);
            e->parts = parts;
            return e;
        }
        while (peek().op(".")) { parts << QString(); ++p; }
        parts << name();
    }
    if (peek().op("(")) {
        ++p;
        // The function name is the last part, lowercased. The parts are kept only when the name is
        // qualified by dbo.
        auto e = mk(EK::Func, parts.last().toLower());
        if (parts.size() > 1 && parts.first().compare("dbo", Qt::CaseInsensitive) == 0) e->parts = parts;
        // The first argument of these date functions is a bare word or a string, stored lowercased
        // as a String node. It is built without literal(), so it stays in the shape key and is not
        // collected as a literal. For example, datediff(Day, a, b) gives args "day", a, b.
        if (e->text == "datediff" || e->text == "dateadd" || e->text == "datepart" || e->text == "datename") {
            // first argument is a date part keyword
            const Token& dp = peek();
            if (dp.kind != Tok::Ident && dp.kind != Tok::String) fail();
            ++p;
            e->args << mk(EK::String, dp.text.toLower());
            while (acceptOp(",")) e->args << expr();
            expectOp(")");
            return e;
        }
        // f() has no args, and count(*) sets star. DISTINCT sets distinct, while ALL is accepted
        // and ignored. OVER after the call is refused.
        if (acceptOp(")")) return e;
        if (peek().op("*")) {
            ++p;
            e->star = true;
            expectOp(")");
            return e;
        }
        if (acceptKw("distinct")) e->distinct = true;
        else acceptKw("all");
        do { e->args << expr(); } while (acceptOp(","));
        expectOp(")");
        if (peek().is("over")) fail();
        return e;
    }
    auto e = mk(EK::Column);
    e->parts = parts;
    // A column's text is its last name part.
    e->text = parts.last();
    return e;
}

ExprP Parser::caseExpr()
{
    // Args are laid out as the optional operand, then WHEN and THEN pairs, then the optional ELSE,
    // with hasOperand and hasElse telling where. For example, "case x when 1 then 'a' else 'b'
    // end" gives args x, 1, 'a', 'b' with both flags set.
    ++p;
    auto e = mk(EK::Case);
    if (!peek().is("when")) {
        e->hasOperand = true;
        e->args << expr();
    }
    if (!peek().is("when")) fail();
    while (acceptKw("when")) {
        e->args << expr();
        expectKw("then");
        e->args << expr();
    }
    if (acceptKw("else")) {
        e->hasElse = true;
        e->args << expr();
    }
    expectKw("end");
    return e;
}

} // namespace kvtsql::parsing
