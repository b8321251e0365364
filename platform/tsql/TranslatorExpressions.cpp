// Translating expressions: operators, comparisons, arithmetic with SQL Server's
// result types, conversions and casts, functions.
#include "TranslatorTypes.h"

#include "Decimal.h"
#include "Functions.h"

#include <QRegularExpression>

#include <limits>

namespace kvtsql {

// An operand taken as decimal: its precision and scale (integers are decimal(10,0)).
static void decimalShape(const TypeInfo& t, int& p, int& s)
{
    switch (t.type) {
    case SqlType::Decimal: p = t.precision; s = t.scale; return;
    case SqlType::Bit: p = 1; s = 0; return;
    case SqlType::Integer: p = t.precision > 0 ? t.precision : 10; s = 0; return;
    default: p = 18; s = 0;
    }
}

// Result type of decimal arithmetic, by SQL Server's rules (capped at 38 digits).
static TypeInfo decimalResult(const QString& op, const TypeInfo& a, const TypeInfo& b)
{
    int p1, s1, p2, s2;
    decimalShape(a, p1, s1);
    decimalShape(b, p2, s2);
    if (op == "%") return decType(std::max(p1, p2), std::max(s1, s2));
    kvdec::Op o = op == "+" ? kvdec::Op::Add : op == "-" ? kvdec::Op::Sub : op == "*" ? kvdec::Op::Mul : kvdec::Op::Div;
    kvdec::DecType r = kvdec::resultType(o, {std::clamp(p1, 1, 38), std::clamp(s1, 0, p1)}, {std::clamp(p2, 1, 38), std::clamp(s2, 0, p2)});
    return decType(r.precision, r.scale);
}

static bool decimalPair(const TypeInfo& a, const TypeInfo& b)
{
    auto numericOrNull = [](const TypeInfo& t) { return t.numeric() || !t.known(); };
    return (a.type == SqlType::Decimal && numericOrNull(b)) || (b.type == SqlType::Decimal && numericOrNull(a));
}

// Whether a stored column is read through kv_dt: a date or time column of an older set
// may hold a whole datetime (an earlier version kept what it was given, and a second
// user's older version still may), and a date is its day alone, a time its time of day.
static bool readAsItsPart(const TypeInfo& t, bool stored)
{
    return stored && (t.dateForm == 'd' || t.dateForm == 't');
}

static QString storedDate(const QString& sql, const TypeInfo& t, bool stored)
{
    if (!readAsItsPart(t, stored)) return sql;
    return "kv_dt(" + sql + (t.dateForm == 'd' ? ", 'date')" : ", 'time')");
}

// ---------------------------------------------------------------- expressions
QString Translator::collated(const QString& sql, const TypeInfo& t, const ExprP& e) const
{
    const Expr* x = e.get();
    while (x->kind == EK::Paren) x = x->args[0].get();
    if ((t.type != SqlType::Text && t.known()) || x->kind == EK::Column) return sql;
    return "(" + sql + ") COLLATE KV";
}

// The highest of the numbers among types by SQL Server's precedence (float, decimal,
// money, smallmoney, integer, bit), wide enough for every one of them; unknown when none
// is a number. Money met with a whole number or a bit stays money (smallmoney when every
// money among them is smallmoney); met with a decimal it is a decimal holding its digits.
// The type the date values among a case's results or coalesce's arguments meet in
// (a date met with a datetime is a datetime, with a datetime2 a datetime2; unknown
// where none is a date value): any date type outranks every number, which the server
// converts to it.
static TypeInfo datesMet(const QList<TypeInfo>& types)
{
    TypeInfo met;
    for (const TypeInfo& t : types) {
        if (t.type != SqlType::DateTime) continue;
        if (!met.known() || t.dateForm == '2' || (!t.dateForm && met.dateForm != '2')) met = t;
    }
    return met;
}

// The datetime or smalldatetime the numbers among a case's results or coalesce's
// arguments become (a datetime where there is one): a datetime outranks every number,
// so the server makes a number that many days after 1900-01-01. Unknown where no
// number meets a datetime (a date, a time or a datetime2 refuses a number: 206).
static TypeInfo numbersAsDatetime(const QList<TypeInfo>& types)
{
    TypeInfo met;
    bool number = false;
    for (const TypeInfo& t : types) {
        number = number || t.numeric();
        if (t.type == SqlType::DateTime && !t.dateForm && (!met.known() || met.precision == 1)) met = t;
    }
    return number && datesMet(types).known() && !datesMet(types).dateForm ? met : TypeInfo();
}

static TypeInfo highestNumber(const QList<TypeInfo>& types)
{
    auto rank = [](const TypeInfo& t) {
        switch (t.type) {
        case SqlType::Float: return 6;
        case SqlType::Decimal: return t.money == 's' ? 3 : t.money ? 4 : 5;
        case SqlType::Integer: return 2;
        case SqlType::Bit: return 1;
        default: return 0;
        }
    };
    TypeInfo number;
    for (const TypeInfo& t : types)
        if (rank(t) > rank(number)) number = t;
    if (!number.known()) return TypeInfo();
    if (number.type == SqlType::Float) return floatType();
    if (number.type == SqlType::Bit) return bitType();
    if (number.money) return moneyType(number.money);
    if (number.type == SqlType::Integer) {
        TypeInfo r = intType();
        r.precision = 0;
        for (const TypeInfo& t : types)
            if (t.type == SqlType::Integer) r.precision = std::max(r.precision, t.precision > 0 ? t.precision : 10);
        return r;
    }
    // decimals (and integers among them) take room for every one's whole digits and scale
    int whole = 0, scale = 0;
    for (const TypeInfo& t : types) {
        if (!t.numeric() || t.type == SqlType::Float) continue;
        int p, sc;
        decimalShape(t, p, sc);
        whole = std::max(whole, p - sc);
        scale = std::max(scale, sc);
    }
    // past 38 digits the scale gives way, so every one's whole digits still fit
    if (whole + scale > 38) scale = std::max(0, 38 - whole);
    return decType(std::max(1, whole + scale), scale);
}

TypeInfo Translator::numberMet(const QList<TypeInfo>& types)
{
    const bool text = std::any_of(types.begin(), types.end(), [](const TypeInfo& t) { return t.type == SqlType::Text; });
    return text ? highestNumber(types) : TypeInfo();
}

TypeInfo Translator::resultMet(const TypeInfo& a, const TypeInfo& b)
{
    TypeInfo r = !a.known() ? b : a;
    if (a.known() && b.known() && a.numeric() && b.numeric()) r = highestNumber({a, b});
    else if (a.type == SqlType::Text && b.type == SqlType::Text) {
        r.size = a.size && b.size ? std::max(a.size, b.size) : 0;
        // the kind first in nvarchar, nchar, varchar, char: a char met with a varchar
        // is a varchar, whose values are not padded to the length
        const auto rank = [](const TypeInfo& t) { return (t.unicode ? 2 : 0) + (t.fixed ? 0 : 1); };
        const TypeInfo& first = rank(a) >= rank(b) ? a : b;
        r.unicode = first.unicode;
        r.fixed = first.fixed;
    }
    // a date or a time met with a datetime is a datetime, which converts to a number;
    // met with a datetime2 it is a datetime2
    else if (a.type == SqlType::DateTime && b.type == SqlType::DateTime && a.dateForm != b.dateForm) {
        r = a.dateForm == '2' ? a : b.dateForm == '2' ? b : !a.dateForm ? a : !b.dateForm ? b : a;
        if (a.dateForm && b.dateForm && r.dateForm != '2') r.dateForm = 0;
    }
    passOn(r, a);
    passOn(r, b);
    return r;
}

QString Translator::asNumber(const QString& sql, TypeInfo& t, const TypeInfo& number)
{
    if (t.type != SqlType::Text || !number.known()) return sql;
    const TypeInfo from = t;
    const QString kind = textKind(t);
    t = number;
    switch (number.type) {
    case SqlType::Float: return "kv_tofloat(" + sql + kind + ")";
    case SqlType::Bit: return "kv_bit(" + sql + kind + ")";
    case SqlType::Integer: return "kv_toint(" + sql + ", " + QString::number(number.precision) + kind + ")";
    default:
        // a text met with money is read as money reads it ('$12.5', '1,234.5')
        if (number.money) return moneyOf(sql, from, number);
        return "dec_parse(" + sql + ", " + decArgs(number) + kind + ")";
    }
}

QString Translator::cond(const ExprP& e, const Scope& scope)
{
    TypeInfo t;
    return expr(e, scope, t);
}

QString Translator::comparison(const QString& op, const ExprP& a, const ExprP& b, const Scope& scope)
{
    TypeInfo ta, tb;
    const QString sa = expr(a, scope, ta);
    const QString sb = expr(b, scope, tb);
    return compared(op, sa, ta, a, sb, tb, b, scope);
}

QString Translator::compared(const QString& op, QString sa, TypeInfo ta, const ExprP& a, QString sb, TypeInfo tb,
                             const ExprP& b, const Scope& scope)
{
    const bool storedA = ta.type == SqlType::Decimal && storedColumn(a, scope);
    const bool storedB = tb.type == SqlType::Decimal && storedColumn(b, scope);
    const TypeInfo number = numberMet({ta, tb});
    sa = asNumber(sa, ta, number);
    sb = asNumber(sb, tb, number);
    if (decimalPair(ta, tb)) return decimalComparison(op, sa, sb, storedA, storedB);
    // dates compare as dates: a text on the other side is read as a date
    if (ta.type == SqlType::DateTime && tb.type != SqlType::DateTime && tb.known()) sb = dateOfText(sb, ta, tb);
    else if (tb.type == SqlType::DateTime && ta.type != SqlType::DateTime && ta.known()) sa = dateOfText(sa, tb, ta);
    else if ((ta.type == SqlType::Text || !ta.known()) && (tb.type == SqlType::Text || !tb.known())) {
        sa = collated(sa, ta, a);
        sb = collated(sb, tb, b);
    }
    return "(" + sa + " " + op + " " + sb + ")";
}

// A date and time value moved by a number of days: a datetime, or a smalldatetime for a
// smalldatetime (its minute rounded, within its range: an arithmetic overflow beyond).
static QString dayArithmetic(const QString& sql, const TypeInfo& date, TypeInfo& type)
{
    type = dateType();
    if (date.precision != 1 || date.dateForm) return sql;
    type = date;
    return "kv_sdt(" + sql + ", 3)";
}

// A date and time value plus or minus a number of days: whole days for a whole number,
// that part of a day for a decimal or a float (0.5 is twelve hours), as the server adds
// the number made a datetime.
static QString movedByDays(const QString& date, const QString& days, const TypeInfo& daysType, bool minus)
{
    const bool whole = daysType.type == SqlType::Integer || daysType.type == SqlType::Bit;
    const QString n = minus ? "-(" + days + ")" : days;
    if (whole) return "kv_dateadd('day', " + n + ", " + date + ")";
    return "kv_dtplus(" + date + ", " + (daysType.type == SqlType::Decimal ? "dec_float(" + days + ")" : days) + ", " + (minus ? "-1" : "1") + ")";
}

QString Translator::arithmetic(const QString& op, const ExprP& a, const ExprP& b, const Scope& scope, TypeInfo& type)
{
    TypeInfo ta, tb;
    QString sa = expr(a, scope, ta);
    QString sb = expr(b, scope, tb);
    const bool nullA = a->kind == EK::Null, nullB = b->kind == EK::Null;
    // no arithmetic is made on bits: a bit met with a bit, or with a text (which a bit
    // outranks, so the text would become a bit too), is refused as the server refuses it
    static const QHash<QString, QString> operatorNames = {{"+", "add"}, {"-", "subtract"}, {"*", "multiply"}, {"/", "divide"}};
    const bool bitA = ta.type == SqlType::Bit, bitB = tb.type == SqlType::Bit;
    if (operatorNames.contains(op) && ((bitA && (bitB || tb.type == SqlType::Text)) || (bitB && ta.type == SqlType::Text)))
        raise(8117, QStringLiteral("Operand data type bit is invalid for %1 operator.").arg(operatorNames.value(op)));
    // only a datetime and a smalldatetime move by a number of days: a date or a time
    // met with a number is refused as the server refuses it
    if ((op == "+" || op == "-") && ((ta.dateForm && tb.numeric()) || (tb.dateForm && ta.numeric())))
        raise(206, QStringLiteral("Operand type clash: %1 is incompatible with %2").arg(typeName(ta), typeName(tb)));
    // a text met with a date value in + or - is that date value (the type of higher
    // precedence): d + '00:10' is ten minutes later, d + 'abc' the conversion's error.
    // Of two date values a date, a time or a datetime2 takes no days, and of datetimes the
    // second moves the first by its days since 1900-01-01 (a smalldatetime where both are)
    if (op == "+" || op == "-") {
        const bool dateA = ta.type == SqlType::DateTime, dateB = tb.type == SqlType::DateTime;
        if (dateA && tb.type == SqlType::Text) sb = dateOfText(sb, ta, tb), tb = ta;
        else if (dateB && ta.type == SqlType::Text) sa = dateOfText(sa, tb, ta), ta = tb;
        if (ta.type == SqlType::DateTime && tb.type == SqlType::DateTime) {
            // a date, a time or a datetime2 is never reckoned with a datetime or a
            // smalldatetime: the two types are named in the order written
            if (!ta.dateForm != !tb.dateForm)
                raise(402, QStringLiteral("The data types %1 and %2 are incompatible in the %3 operator.")
                               .arg(typeName(ta), typeName(tb), operatorNames.value(op)));
            if (ta.dateForm || tb.dateForm)
                raise(8117, QStringLiteral("Operand data type %1 is invalid for %2 operator.")
                                .arg(typeName(ta.dateForm ? ta : tb), operatorNames.value(op)));
            if (tb.precision != 1) ta = tb;
            sb = "kv_dtnum(" + sb + ")";
            tb = floatType();
        }
    }
    // a text met with a number takes the number's type, as the server converts it:
    // '12' + 1 is 13, 'a' + 1 the conversion's error (245); met with a decimal it is read
    // as that decimal (8114 for 'a', 8115 where its digits do not fit), met with money as
    // money reads it ('$12.5')
    const auto isNumber = [](const TypeInfo& t) {
        return t.type == SqlType::Integer || t.type == SqlType::Float || t.type == SqlType::Decimal;
    };
    if ((ta.type == SqlType::Text && isNumber(tb)) || (tb.type == SqlType::Text && isNumber(ta))) {
        const TypeInfo number = numberMet({ta, tb});
        sa = asNumber(sa, ta, number);
        sb = asNumber(sb, tb, number);
    }
    if (op == "+") {
        bool textA = ta.type == SqlType::Text, textB = tb.type == SqlType::Text;
        if ((textA && (textB || nullB)) || (textB && nullA)) {
            type = textType(ta.size && tb.size ? ta.size + tb.size : 0);
            type.unicode = ta.unicode || tb.unicode;
            return "(" + sa + " || " + sb + ")";
        }
        // binary values joined by + are their bytes one after the other, a varbinary as
        // long as both together
        const bool binA = ta.type == SqlType::Binary, binB = tb.type == SqlType::Binary;
        if ((binA && (binB || nullB)) || (binB && nullA)) {
            type = TypeInfo();
            type.type = SqlType::Binary;
            type.size = ta.size && tb.size ? std::min(ta.size + tb.size, 8000) : 0;
            return "CAST((" + sa + " || " + sb + ") AS BLOB)";
        }
        if (ta.type == SqlType::DateTime && tb.numeric()) return dayArithmetic(movedByDays(sa, sb, tb, false), ta, type);
        if (tb.type == SqlType::DateTime && ta.numeric()) return dayArithmetic(movedByDays(sb, sa, ta, false), tb, type);
        if ((!ta.known() && !nullA) || (!tb.known() && !nullB)) {
            type = ta.known() ? ta : tb;
            return "kv_add(" + sa + ", " + sb + ")";
        }
    }
    if (op == "-" && ta.type == SqlType::DateTime && tb.numeric()) return dayArithmetic(movedByDays(sa, sb, tb, true), ta, type);
    if (op == "&" || op == "|" || op == "^") {
        type = ta.type == SqlType::Bit && tb.type == SqlType::Bit ? bitType() : intType();
        if (op == "^") return "kv_xor(" + sa + ", " + sb + ")";
        return "(" + sa + " " + op + " " + sb + ")";
    }
    const bool intA = ta.type == SqlType::Integer || ta.type == SqlType::Bit;
    const bool intB = tb.type == SqlType::Integer || tb.type == SqlType::Bit;
    // every operation checks its result as SQL Server does: an integer beyond its
    // type, a float beyond its range or a zero divisor is an error, never a wrapped,
    // widened or missing value
    if (op == "%") {
        type = ta.known() && ta.type != SqlType::Text ? ta : (tb.type != SqlType::Text ? tb : TypeInfo());
        int precision = 0;
        if ((intA || nullA) && (intB || nullB)) {
            type = intType();
            precision = ta.precision == 19 || tb.precision == 19 ? 19 : 10;
            type.precision = precision;
        } else if (decimalPair(ta, tb)) {
            type = decimalResult(op, ta, tb);
            sa = heldValue(sa, ta);
            sb = heldValue(sb, tb);
        }
        return "kv_mod(" + sa + ", " + sb + ", " + QString::number(precision) + ")";
    }
    if (ta.type == SqlType::Float || tb.type == SqlType::Float) {
        type = floatType();
        if (op == "/") return "kv_div(" + sa + ", " + sb + ", 0)";
        return checkedChain(QStringLiteral("kv_float("), QStringLiteral(")"), sa, op, sb);
    }
    if ((intA || nullA) && (intB || nullB)) {
        type = intType();
        if (ta.precision == 19 || tb.precision == 19) type.precision = 19;
        const QString precision = QString::number(type.precision);
        if (op == "/") return "kv_div(" + sa + ", " + sb + ", " + precision + ")";
        // SQLite's whole numbers are 64 bits, and one that overflows becomes a float,
        // which kv_toint refuses as bigint's overflow
        return checkedChain(QStringLiteral("kv_toint("), ", " + precision + ")", sa, op, sb);
    }
    // money met with money or a whole number is money (smallmoney with smallmoney alone),
    // at its four decimals and within its range
    if ((ta.money || tb.money) && (ta.money || intA || nullA) && (tb.money || intB || nullB)) {
        type = decType(19, 4);
        type.money = ta.money == 'm' || tb.money == 'm' ? 'm' : 's';
        if (type.money == 's') type.precision = 10;
        static const QHash<QString, QString> fns = {{"+", "dec_add"}, {"-", "dec_sub"}, {"*", "dec_mul"}, {"/", "dec_div"}};
        return "kv_money(" + fns[op] + "(" + heldValue(sa, ta) + ", " + heldValue(sb, tb) + ", 38, 4), " + quoteText(typeName(type)) + ")";
    }
    if ((ta.type == SqlType::Decimal || intA || nullA) && (tb.type == SqlType::Decimal || intB || nullB)) {
        type = decimalResult(op, ta, tb);
        // exact decimal arithmetic with the result type SQL Server gives
        static const QHash<QString, QString> fns = {{"+", "dec_add"}, {"-", "dec_sub"}, {"*", "dec_mul"}, {"/", "dec_div"}};
        return fns[op] + "(" + heldValue(sa, ta) + ", " + heldValue(sb, tb) + ", " + decArgs(type) + ")";
    }
    // text operands of arithmetic, or types not known: let the value decide
    type = ta.known() && ta.type != SqlType::Text ? ta : (tb.type != SqlType::Text ? tb : TypeInfo());
    if (op == "/") return "kv_div(" + sa + ", " + sb + ", 0)";
    return checkedChain(QStringLiteral("kv_float("), QStringLiteral(")"), sa, op, sb);
}

QString Translator::checkedChain(const QString& head, const QString& tail, const QString& a, const QString& op, const QString& b)
{
    if (head == QLatin1String("kv_toint(")) {
        // whole numbers: a chain (a + b - c) is one call that reckons left to right and
        // checks every step against the type, as the server does (2147483647 + 1 - 1 is
        // an overflow); a left operand that is a chain of the same type joins it (flat,
        // so that SQLite's parser never meets calls nested one per operation), up to a
        // hundred operands a call
        const QString precision = tail.mid(2, tail.size() - 3);
        const QString kind = precision + u':';
        QString ops;
        QStringList operands;
        const auto it = m_intChains.constFind(a);
        if (it != m_intChains.constEnd() && it->first.startsWith(kind) && it->second.size() < 100) {
            ops = it->first.mid(kind.size());
            operands = it->second;
        } else {
            operands << a;
        }
        ops += op;
        operands << b;
        const QString sql = "kv_intchain(" + precision + ", '" + ops + "', " + operands.join(QLatin1String(", ")) + ")";
        m_intChains.insert(sql, {kind + ops, operands});
        return sql;
    }
    // a chain of the same checked operation (1 + 2 + 3...) is checked once, around the
    // whole chain: SQLite's parser reads only a few dozen calls nested in each other
    auto inner = [&](const QString& sql) {
        const auto it = m_checked.constFind(sql);
        return it != m_checked.constEnd() && it->first == head + tail ? it->second : sql;
    };
    const QString chain = "(" + inner(a) + " " + op + " " + inner(b) + ")";
    const QString sql = head + chain + tail;
    m_checked.insert(sql, {head + tail, chain});
    return sql;
}

QString Translator::expr(const ExprP& ep, const Scope& scope, TypeInfo& type)
{
    // an expression nested deeper than SQLite reads is refused before it exhausts the stack
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d)
        {
            if (++depth > 256) {
                --depth;
                raise(191, QStringLiteral("Some part of your SQL statement is nested too deeply. Rewrite the query or break it up into smaller queries."));
            }
        }
        ~Depth() { --depth; }
    } depth(m_depth);
    const Expr& e = *ep;
    type = TypeInfo();
    switch (e.kind) {
    case EK::Null: case EK::Integer: case EK::Number: case EK::String: case EK::BinaryLit:
        return literal(e, type);
    case EK::Column: {
        if (e.parts.size() == 1 && !scope.sources.size() && !scope.parent) {
            if (e.parts[0].compare("current_timestamp", Qt::CaseInsensitive) == 0) {
                type = dateType();
                return "kv_now()";
            }
        }
        bool found = false, stored = false;
        type = columnType(e.parts, scope, &found, &stored);
        if (e.parts.size() >= 2)
            return storedDate(quote(tableName(e.parts.mid(0, e.parts.size() - 1))) + "." + quote(e.parts.last()), type, stored);
        if (!found && e.parts[0].compare("current_timestamp", Qt::CaseInsensitive) == 0) {
            type = dateType();
            return "kv_now()";
        }
        return storedDate(quote(e.parts[0]), type, stored);
    }
    case EK::Star: {
        const QString all = e.parts.isEmpty() ? QStringLiteral("*") : quote(tableName(e.parts)) + ".*";
        // a table with a date or time column gives its columns one by one, that column
        // read as its day or its time of day
        QStringList columns;
        bool dated = false;
        for (const Source& src : scope.sources) {
            if (!e.parts.isEmpty() && src.alias.compare(e.parts.last(), Qt::CaseInsensitive) != 0
                && !(src.alias.isEmpty() && src.table.compare(e.parts.last(), Qt::CaseInsensitive) == 0))
                continue;
            if (!src.known || (src.alias.isEmpty() && src.table.isEmpty())) return all;
            const QString qualifier = quote(src.alias.isEmpty() ? src.table : src.alias) + ".";
            for (const OutputColumn& c : src.cols) {
                const QString column = storedDate(qualifier + quote(c.name), c.type, c.stored);
                const bool part = readAsItsPart(c.type, c.stored);
                dated = dated || part;
                columns << (part ? column + " AS " + quote(c.name) : column);
            }
        }
        return dated ? columns.join(", ") : all;
    }
    case EK::Variable: {
        const Variable* v = m_ctx.variable(e.text);
        if (!v) raise(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(e.text));
        type = v->type;
        if (m_inlineOnly) return param(v->value, ParamSource{ParamSource::Variable, 0, e.text});
        auto it = m_varIndex.find(e.text);
        if (it != m_varIndex.end()) return u'?' + QString::number(*it);
        QString p = param(v->value, ParamSource{ParamSource::Variable, 0, e.text});
        m_varIndex.insert(e.text, m_params.size());
        return p;
    }
    case EK::System: {
        static const QSet<QString> known = {"@@error", "@@rowcount", "@@identity", "@@trancount", "@@spid",
                                            "@@version", "@@servername", "@@fetch_status", "@@datefirst",
                                            "@@language"};
        if (!known.contains(e.text)) raise(137, QStringLiteral("Must declare the scalar variable \"%1\".").arg(e.text));
        QVariant v = m_ctx.system(e.text);
        if (e.text == "@@identity") type = decType(38, 0);
        else if (v.typeId() == QMetaType::QString) type = textType();
        else type = intType();
        return param(v, ParamSource{ParamSource::System, 0, e.text});
    }
    case EK::Paren: {
        QString s = expr(e.args[0], scope, type);
        return "(" + s + ")";
    }
    case EK::Unary: {
        if (e.text == "not") return "(NOT " + cond(e.args[0], scope) + ")";
        QString s = expr(e.args[0], scope, type);
        // a bit takes no minus, as it takes no arithmetic
        if (e.text == "-" && type.type == SqlType::Bit)
            raise(8117, QStringLiteral("Operand data type bit is invalid for minus operator."));
        if (e.text == "-" && type.type == SqlType::Integer && e.args[0]->kind != EK::Integer)
            return "kv_ineg(" + s + ", " + QString::number(type.precision == 19 ? 19 : 10) + ")";
        // a decimal stays a decimal: SQLite's own minus would read its text as a double
        if (e.text == "-" && type.type == SqlType::Decimal) return "dec_neg(" + s + ")";
        if (e.text == "-") return "(-" + s + ")";
        // ~ keeps its operand's type: a bit's other bit, a tinyint's bits within a byte
        if (type.type == SqlType::Bit) return "((" + s + ") = 0)";
        if (type.type == SqlType::Integer && type.precision == 3) return "((~" + s + ") & 255)";
        return "(~" + s + ")";
    }
    case EK::Binary: {
        const QString& op = e.text;
        if (op == "and" || op == "or") {
            // the operands are nested in halves, so SQLite reads a chain of any length
            // a few levels deep
            QStringList parts;
            parts.reserve(e.args.size());
            for (const ExprP& a : e.args) parts << cond(a, scope);
            const QString join = op == "and" ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
            std::function<QString(qsizetype, qsizetype)> half = [&](qsizetype from, qsizetype to) -> QString {
                if (to - from == 1) return parts[from];
                const qsizetype mid = from + (to - from) / 2;
                return "(" + half(from, mid) + join + half(mid, to) + ")";
            };
            return half(0, parts.size());
        }
        if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
            type = bitType();
            return comparison(op, e.args[0], e.args[1], scope);
        }
        return arithmetic(op, e.args[0], e.args[1], scope, type);
    }
    case EK::Func: return func(e, scope, type);
    case EK::Case: {
        QString s = "CASE";
        const int first = e.hasOperand ? 1 : 0;
        const int pairsEnd = e.args.size() - (e.hasElse ? 1 : 0);
        // the operand and its values: a text among numbers is read as a number
        QStringList whens;
        QList<TypeInfo> whenTypes;
        TypeInfo opType;
        QString operand;
        if (e.hasOperand) operand = expr(e.args[0], scope, opType);
        for (int i = first; i < pairsEnd; i += 2) {
            TypeInfo wt;
            whens << (e.hasOperand ? expr(e.args[i], scope, wt) : cond(e.args[i], scope));
            whenTypes << wt;
        }
        if (e.hasOperand) {
            const TypeInfo number = numberMet(QList<TypeInfo>{opType} + whenTypes);
            operand = asNumber(operand, opType, number);
            for (qsizetype k = 0; k < whens.size(); ++k) whens[k] = asNumber(whens[k], whenTypes[k], number);
            if (opType.type == SqlType::Decimal) operand = "(" + decimalKey(operand) + ")";
            else operand = collated(operand, opType, e.args[0]);
            s += " " + operand;
        }
        TypeInfo result;
        QList<TypeInfo> results;
        QStringList values;
        for (int i = first, k = 0; i < pairsEnd; i += 2, ++k) {
            TypeInfo tt;
            const TypeInfo& wt = whenTypes[k];
            QString w = whens[k];
            if (e.hasOperand && opType.type == SqlType::DateTime && wt.type == SqlType::Text) w = dateOfText(w, opType, wt);
            else if (e.hasOperand && opType.type == SqlType::Decimal && wt.numeric()) w = "dec_text(" + w + ")";
            values << expr(e.args[i + 1], scope, tt);
            result = resultMet(result, tt);
            results << tt;
            whens[k] = w;
        }
        if (e.hasElse) {
            TypeInfo et;
            values << expr(e.args.last(), scope, et);
            result = resultMet(result, et);
            results << et;
        }
        for (const TypeInfo& rt : results) refuseImplicitDate(rt, datesMet(results));
        // numbers among datetimes are datetimes
        const TypeInfo datetime = numbersAsDatetime(results);
        if (datetime.known()) {
            for (qsizetype k = 0; k < values.size(); ++k)
                if (results[k].numeric()) values[k] = cast(values[k], results[k], datetime, QString());
            result = datetime;
        }
        for (qsizetype k = 0; k < whens.size(); ++k) s += " WHEN " + whens[k] + " THEN " + values[k];
        if (e.hasElse) s += " ELSE " + values.last();
        type = result;
        return s + " END";
    }
    case EK::Cast: {
        TypeInfo from;
        QString inner = expr(e.args[0], scope, from);
        checkDecimalType(e.type, 0);
        TypeInfo to = typeFromRef(e.type);
        if (!to.known()) raise(243, QStringLiteral("Type %1 is not a defined system type.").arg(e.type.name));
        refuseConversion(from, to, e.type.name);
        // cast(x as varchar) without a length is 30 characters long
        if (to.type == SqlType::Text && e.type.p1 < 0 && !e.type.max
            && (e.type.name == "char" || e.type.name == "nchar" || e.type.name == "varchar" || e.type.name == "nvarchar"))
            to.size = 30;
        // and so is a binary or varbinary without one
        if (to.type == SqlType::Binary && e.type.p1 < 0 && !e.type.max) to.size = 30;
        QString style;
        if (e.args.size() > 1) {
            TypeInfo st;
            // a style written as a number is the statement's own (its digits alone)
            style = e.args[1]->kind == EK::Integer && !m_literalIndex.contains(e.args[1].get()) ? e.args[1]->text
                                                                                              : expr(e.args[1], scope, st);
        }
        type = to;
        const bool attempt = e.text.startsWith(QLatin1String("try_"));
        if (e.type.name == "char" || e.type.name == "nchar") {
            // made a text of that length (a number that does not fit is no cut text), then padded
            QString s = cast(inner, from, to, style, attempt);
            return "kv_char(" + s + ", " + QString::number(to.size) + ")";
        }
        return cast(inner, from, to, style, attempt);
    }
    case EK::Subquery: return scalarSubquery(*e.sel, scope, type);
    case EK::Exists: {
        type = bitType();
        QList<OutputColumn> cols;
        bool known = false;
        return "EXISTS (" + selectSql(*e.sel, &scope, &cols, &known) + ")";
    }
    case EK::InList: {
        type = bitType();
        TypeInfo t0;
        QString s = expr(e.args[0], scope, t0);
        const bool stored = t0.type == SqlType::Decimal && storedColumn(e.args[0], scope);
        QStringList items;
        QList<TypeInfo> types{t0};
        for (int i = 1; i < e.args.size(); ++i) {
            TypeInfo ti;
            items << expr(e.args[i], scope, ti);
            types << ti;
        }
        const TypeInfo number = numberMet(types);
        s = asNumber(s, t0, number);
        const bool decimalKeys = t0.type == SqlType::Decimal && !stored;
        if (decimalKeys) s = "(" + decimalKey(s) + ")";
        else s = collated(s, t0, e.args[0]);
        for (qsizetype k = 0; k < items.size(); ++k) {
            TypeInfo& ti = types[k + 1];
            QString& x = items[k];
            x = asNumber(x, ti, number);
            if (t0.type == SqlType::DateTime && ti.type == SqlType::Text) x = dateOfText(x, t0, ti);
            else if (decimalKeys && ti.numeric()) x = "dec_text(" + x + ")";
        }
        return "(" + s + (e.negated ? " NOT IN (" : " IN (") + items.join(", ") + "))";
    }
    case EK::InSelect: {
        type = bitType();
        TypeInfo t0;
        QString s = expr(e.args[0], scope, t0);
        const bool stored = t0.type == SqlType::Decimal && storedColumn(e.args[0], scope);
        QList<OutputColumn> cols;
        bool known = false;
        QString sub = selectSql(*e.sel, &scope, &cols, &known);
        if (known && !cols.isEmpty()) s = asNumber(s, t0, numberMet({t0, cols[0].type}));
        if (t0.type == SqlType::Decimal && !stored) s = "(" + decimalKey(s) + ")";
        else s = collated(s, t0, e.args[0]);
        return "(" + s + (e.negated ? " NOT IN (" : " IN (") + sub + "))";
    }
    case EK::Between: {
        type = bitType();
        TypeInfo t0, t1, t2;
        QString s = expr(e.args[0], scope, t0);
        QString lo = expr(e.args[1], scope, t1);
        QString hi = expr(e.args[2], scope, t2);
        const bool stored = t0.type == SqlType::Decimal && storedColumn(e.args[0], scope);
        const TypeInfo number = numberMet({t0, t1, t2});
        s = asNumber(s, t0, number);
        lo = asNumber(lo, t1, number);
        hi = asNumber(hi, t2, number);
        if (t0.type == SqlType::DateTime) {
            if (t1.type == SqlType::Text) lo = dateOfText(lo, t0, t1);
            if (t2.type == SqlType::Text) hi = dateOfText(hi, t0, t2);
        } else if (t0.type == SqlType::Text || !t0.known()) {
            s = collated(s, t0, e.args[0]);
        } else if (decimalPair(t0, t1) || decimalPair(t0, t2)) {
            if (!stored) {
                s = "(" + decimalKey(s) + ")";
                if (t1.numeric() || !t1.known()) lo = "dec_text(" + lo + ")";
                if (t2.numeric() || !t2.known()) hi = "dec_text(" + hi + ")";
            }
        }
        return "(" + s + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + lo + " AND " + hi + ")";
    }
    case EK::Like: {
        type = bitType();
        TypeInfo t0, t1;
        QString s = numberAsText(expr(e.args[0], scope, t0), t0);
        QString pat = numberAsText(expr(e.args[1], scope, t1), t1);
        QString out = "(" + s + (e.negated ? " NOT LIKE " : " LIKE ") + pat;
        if (e.args.size() > 2) {
            TypeInfo t2;
            out += " ESCAPE " + expr(e.args[2], scope, t2);
        }
        return out + ")";
    }
    case EK::IsNull: {
        type = bitType();
        TypeInfo t0;
        QString s = expr(e.args[0], scope, t0);
        return "(" + s + (e.negated ? " IS NOT NULL)" : " IS NULL)");
    }
    }
    raise(102, QStringLiteral("Incorrect syntax near the expression."));
}

// The name of a conversion function in try_cast's form ("kv_toint": "kv_try_toint"),
// which gives NULL where the other raises its error.
static QString conversion(const char* name, bool attempt)
{
    QString n = QString::fromLatin1(name);
    if (attempt) n.insert(n.indexOf(u'_') + 1, QLatin1String("try_"));
    return n;
}

// A value as an integer of the target's type, its range checked (220 for tinyint and
// smallint, 8115 for int and bigint) unless the value's own type fits.
static QString integerFor(const QString& sql, const TypeInfo& from, const TypeInfo& target, bool attempt = false)
{
    const int to = target.precision > 0 ? target.precision : 10;
    const int own = from.precision > 0 ? from.precision : 10;
    if (from.type == SqlType::Bit || (from.type == SqlType::Integer && own <= to)) return sql;
    // a binary value is its bytes read big-endian, which always fit
    if (from.type == SqlType::Binary) return "kv_binint(" + sql + ", " + QString::number(to) + ")";
    // a decimal is held as its text: it truncates to a whole number as a decimal, not as a varchar
    const QString whole = from.type == SqlType::Decimal ? conversion("dec_int", attempt) + "(" + sql + ")" : sql;
    // a float beyond the type is named as the server names it (232), and so is an nvarchar
    const QString kind = from.type == SqlType::Float ? QStringLiteral(", 1") : textKind(from);
    return conversion("kv_toint", attempt) + "(" + whole + ", " + QString::number(to) + kind + ")";
}

QString typeName(const TypeInfo& t)
{
    switch (t.type) {
    case SqlType::Integer: return integerTypeName(t.precision);
    case SqlType::Bit: return "bit";
    case SqlType::Decimal: return t.money == 's' ? "smallmoney" : t.money ? "money" : "numeric";
    case SqlType::Float: return "float";
    case SqlType::DateTime:
        return t.dateForm == 'd' ? "date" : t.dateForm == 't' ? "time" : t.dateForm == '2' ? "datetime2" : t.precision == 1 ? "smalldatetime" : "datetime";
    case SqlType::Binary: return t.fixed ? "binary" : "varbinary";
    case SqlType::Text: return t.unicode ? "nvarchar" : "varchar";
    case SqlType::Null: break;
    }
    return QString();
}

void Translator::refuseConversion(const TypeInfo& from, const TypeInfo& to, const QString& toName)
{
    // no binary value converts to a float, no date or time to or from a number, and no
    // date to a time or time to a date (neither holds the other's part)
    const bool refused = (from.type == SqlType::Binary && to.type == SqlType::Float)
                         || (from.dateForm && to.numeric()) || (to.dateForm && from.numeric())
                         || (from.dateForm == 'd' && to.dateForm == 't') || (from.dateForm == 't' && to.dateForm == 'd');
    if (refused)
        raise(529, QStringLiteral("Explicit conversion from data type %1 to %2 is not allowed.").arg(typeName(from), toName));
}

void Translator::refuseImplicitDate(const TypeInfo& from, const TypeInfo& to)
{
    if ((from.dateForm && to.numeric()) || (to.dateForm && from.numeric()))
        raise(206, QStringLiteral("Operand type clash: %1 is incompatible with %2").arg(typeName(from), typeName(to)));
}

void Translator::refuseImplicitBinary(const TypeInfo& from, const TypeInfo& to)
{
    if (from.type != SqlType::Text || to.type != SqlType::Binary) return;
    const QString source = QString(from.unicode ? "n" : "") + (from.fixed ? "char" : "varchar");
    const QString target = to.fixed ? QStringLiteral("binary") : to.size > 0 ? QStringLiteral("varbinary") : QStringLiteral("varbinary(max)");
    raise(257, QStringLiteral("Implicit conversion from data type %1 to %2 is not allowed. Use the CONVERT function to run this query.")
                   .arg(source, target));
}

// A value as money or smallmoney: a decimal of four decimals, whose type holds less
// than its digits do (kv_money raises the overflow naming the type beyond it).
QString moneyOf(const QString& sql, const TypeInfo& from, const TypeInfo& to, bool attempt)
{
    const TypeInfo wide = decType(38, 4);
    QString value;
    // a currency sign and commas are money's, not a decimal's
    if (from.type == SqlType::Text)
        value = decimalOfText(conversion("kv_moneytext", attempt) + "(" + sql + ", " + quoteText(typeName(to)) + ")", wide, from,
                              conversion("dec_parse", attempt));
    else if (from.type == SqlType::DateTime) value = conversion("dec_cast", attempt) + "(" + conversion("kv_dtnum", attempt) + "(" + sql + "), 38, 4)";
    else value = conversion("dec_cast", attempt) + "(" + sql + ", 38, 4)";
    return conversion("kv_money", attempt) + "(" + value + ", " + quoteText(typeName(to)) + ")";
}

// A date and time value of type from as a text, in the style given (none: its type's
// own form: style 0 for a datetime, yyyy-mm-dd for a date, hh:mm:ss.nnnnnnn for a time,
// yyyy-mm-dd hh:mm:ss.nnnnnnn for a datetime2, the seconds' decimals to the type's scale).
static QString dateText(const QString& sql, const TypeInfo& from, const QString& style = QString())
{
    const QString form = from.dateForm ? ", '" + QString(QChar::fromLatin1(from.dateForm)) + "'" : QString();
    const QString decimals = from.dateForm == '2' || from.dateForm == 't' ? ", " + QString::number(from.scale) : QString();
    if (!style.isEmpty()) return "kv_datestr(" + sql + ", " + style + form + decimals + ")";
    if (from.dateForm) return "kv_datestr(" + sql + ", NULL" + form + decimals + ")";
    return "kv_datestr(" + sql + ")";
}

// Whether a date or time value of type from loses a part made the type to: a date has
// no time of day, a time no day.
static bool dropsPart(const TypeInfo& from, const TypeInfo& to)
{
    return (to.dateForm == 'd' || to.dateForm == 't') && from.dateForm != to.dateForm;
}

QString Translator::convertFor(const QString& sql, const TypeInfo& from, const TypeInfo& target, const QString& column)
{
    switch (target.type) {
    case SqlType::DateTime:
        if (target.precision == 1) return from.type == SqlType::DateTime && from.precision == 1 ? sql : "kv_sdt(" + sql + textKind(from) + ")";
        // a date column keeps the day of a datetime given it, not its time; a time column its time alone
        if (from.type == SqlType::DateTime && !dropsPart(from, target)) return sql;
        return dateOfText(sql, target, from);
    case SqlType::Bit:
        if (from.type == SqlType::Bit) return sql;
        return from.type == SqlType::Decimal ? "kv_bit(dec_float(" + sql + "))" : "kv_bit(" + sql + textKind(from) + ")";
    case SqlType::Integer: return integerFor(sql, from, target);
    // a text that is no number is the conversion error, not a text kept in the column
    case SqlType::Float: return from.type == SqlType::Text ? "kv_tofloat(" + sql + textKind(from) + ")" : sql;
    case SqlType::Decimal: {
        if (target.money) return moneyOf(sql, from, target);
        // a value that fits the column's digits needs no conversion; any other is cast,
        // which rounds to the scale and raises 8115 when the integral part does not fit
        // (and so is a double of an older set, which may hold more decimals and would be
        // kept as a text of fifteen digits)
        int p, s;
        decimalShape(from, p, s);
        const bool fits = (from.type == SqlType::Integer || from.type == SqlType::Bit || from.type == SqlType::Decimal)
                          && !from.atRestNumber && s <= target.scale && p - s <= target.precision - target.scale;
        // a text is a varchar's: in exponent form it is no decimal
        return fits ? sql : from.type == SqlType::Text ? decimalOfText(sql, target, from) : "dec_cast(" + sql + ", " + decArgs(target) + ")";
    }
    case SqlType::Text: {
        QString s = sql;
        if (from.type == SqlType::Decimal) s = numberAsText(sql, from);
        else if (from.type == SqlType::DateTime) s = dateText(sql, from);
        else if (from.type == SqlType::Float) s = "kv_floattext(" + sql + ")";
        // a text longer than the column is refused (8152), as SQL Server does
        if (target.size > 0 && !(from.type == SqlType::Text && from.size > 0 && from.size <= target.size))
            s = "kv_fit(" + s + ", " + QString::number(target.size) + (column.isEmpty() ? QString() : ", " + quoteText(column)) + ")";
        // char(n) holds its text padded with blanks
        if (target.fixed && !(from.fixed && from.size == target.size)) s = "kv_char(" + s + ", " + QString::number(target.size) + ")";
        return s;
    }
    case SqlType::Binary: {
        // a text needs a cast or convert; a whole number is made the column's bytes
        // as a cast makes them, a binary value kept: either padded to a binary's
        // length, and refused (8152) where longer than the column, never cut as a
        // cast cuts it
        refuseImplicitBinary(from, target);
        const int width = binaryWidth(from);
        if (!width && from.type != SqlType::Binary) return sql;
        if (target.size <= 0) return width ? cast(sql, from, target, QString()) : sql;
        const bool fits = width ? width <= target.size
                                : from.size > 0 && from.size <= target.size && (!target.fixed || (from.fixed && from.size == target.size));
        if (fits) return width ? cast(sql, from, target, QString()) : sql;
        return "kv_binfit(" + sql + ", " + QString::number(width) + ", " + QString::number(target.size) + ", "
               + (target.fixed ? "1" : "0") + ")";
    }
    default: return sql;
    }
}

QString Translator::cast(const QString& sql, const TypeInfo& from, const TypeInfo& to, const QString& style, bool attempt)
{
    const auto fn = [attempt](const char* name) { return conversion(name, attempt) + "("; };
    switch (to.type) {
    case SqlType::Text: {
        QString s;
        if (from.type == SqlType::DateTime) s = dateText(sql, from, style);
        // money in two decimals (in style 1 with commas too, in style 2 or 126 four)
        else if (from.type == SqlType::Decimal && from.money) s = "kv_moneystr(" + sql + ", " + (style.isEmpty() ? "0" : style) + ")";
        else if (from.type == SqlType::Decimal) s = "dec_text(" + sql + ", " + QString::number(from.scale) + ")";
        // a float without a style is written in six significant digits at most, in a
        // text of a length too short for them an overflow
        else if (from.type == SqlType::Float && (style.isEmpty() || style == "0")) {
            if (to.size > 0) return fn("kv_floattext") + sql + ", " + QString::number(to.size) + ", " + quoteText(QString(to.unicode ? "n" : "") + (to.fixed ? "char" : "varchar")) + ")";
            s = "kv_floattext(" + sql + ")";
        }
        else if (from.type == SqlType::Float) s = "kv_str(" + sql + ")";
        else if (from.type == SqlType::Text) s = sql;
        else if (from.known()) s = "CAST(" + sql + " AS TEXT)";
        else s = "kv_str(" + sql + ")";
        // a number is never cut: a whole number too long is '*' (an error in an
        // nvarchar), a decimal or money the server's error; a number whose longest
        // text fits needs no check (SQLite then calls no function)
        const bool whole = from.type == SqlType::Integer && from.precision > 0;
        const bool decimal = from.type == SqlType::Decimal;
        // a float in a style (one known only as the statement runs too) is never cut either
        if (to.size > 0 && from.type == SqlType::Float)
            return fn("kv_numfit") + s + ", " + QString::number(to.size) + ", 'f', "
                   + quoteText(QString(to.unicode ? "n" : "") + (to.fixed ? "char" : "varchar")) + ")";
        if (to.size > 0 && (whole || decimal)) {
            const int longest = whole ? from.precision + 1
                                : from.money ? (from.money == 's' ? 12 : 23)
                                : from.precision + 1 + (from.scale > 0 ? 1 : 0) + (from.scale >= from.precision ? 1 : 0);
            if (to.size >= longest) return s;
            return fn("kv_numfit") + s + ", " + QString::number(to.size) + ", '" + (whole ? "i" : from.money ? "m" : "d") + "', "
                   + quoteText(QString(to.unicode ? "n" : "") + (to.fixed ? "char" : "varchar")) + ")";
        }
        if (to.size > 0) s = "substr(" + s + ", 1, " + QString::number(to.size) + ")";
        return s;
    }
    case SqlType::Integer:
        if (from.type == SqlType::DateTime) return integerFor(fn("kv_dtint") + sql + ")", intType(), to, attempt);
        if (from.type == SqlType::Integer && from.precision == 10 && to.precision == 10) return fn("kv_toint") + sql + ")";
        return integerFor(sql, from, to, attempt);
    case SqlType::Decimal:
        if (to.money) return moneyOf(sql, from, to, attempt);
        if (from.type == SqlType::Text) return decimalOfText(sql, to, from, conversion("dec_parse", attempt));
        return fn("dec_cast") + (from.type == SqlType::DateTime ? fn("kv_dtnum") + sql + ")" : sql) + ", " + decArgs(to) + ")";
    case SqlType::Float:
        if (from.type == SqlType::DateTime) return fn("kv_dtnum") + sql + ")";
        // a text beyond a float's range ('1e400') is the overflow error, not an infinity
        if (from.type == SqlType::Decimal) return fn("dec_float") + sql + ")";
        // a text is read as a text met with a float is: 'abc' is the conversion error, not 0
        if (from.type == SqlType::Text || !from.known()) return fn("kv_tofloat") + sql + textKind(from) + ")";
        return fn("kv_float") + "CAST(" + sql + " AS REAL))";
    case SqlType::DateTime: {
        // a text in a style that writes the day first is read day first
        // a decimal or money (held as its text) is its number of days
        const QString value = from.type == SqlType::Text && !style.isEmpty() ? "kv_styledate(" + sql + ", " + style + ")"
                              : from.type == SqlType::Decimal                ? fn("dec_float") + sql + ")"
                                                                             : sql;
        if (to.precision == 1) return from.type == SqlType::DateTime && from.precision == 1 ? sql : fn("kv_sdt") + value + textKind(from) + ")";
        // a datetime made a date drops its time of day, made a time its day
        if (from.type == SqlType::DateTime && !dropsPart(from, to)) return sql;
        if (!to.dateForm && textKind(from).isEmpty()) return fn("kv_dt") + value + ")";
        return fn("kv_dt") + value + ", " + quoteText(typeName(to)) + textKind(from) + ")";
    }
    case SqlType::Bit:
        return from.type == SqlType::Decimal ? fn("kv_bit") + fn("dec_float") + sql + "))" : fn("kv_bit") + sql + textKind(from) + ")";
    case SqlType::Binary: {
        // a whole number is its type's bytes, a text or binary value its own, each padded
        // or cut to the length as the server does; other values as their bytes stand
        // (an nvarchar's its text's two bytes a character)
        const int width = binaryWidth(from);
        const bool unicode = from.type == SqlType::Text && from.unicode;
        if (width || from.type == SqlType::Text || from.type == SqlType::Binary)
            return "kv_binof(" + (width || unicode ? sql : "CAST(" + sql + " AS BLOB)") + ", " + QString::number(width) + ", "
                   + QString::number(to.size) + ", " + (to.fixed ? "1" : "0") + textKind(from) + ")";
        return "CAST(" + sql + " AS BLOB)";
    }
    case SqlType::Null: break;
    }
    return sql;
}

// What kv_datalength needs to know of a value's type: its bytes as SQL Server keeps them.
static QString dataLengthKind(const TypeInfo& t)
{
    switch (t.type) {
    case SqlType::Text: return t.unicode ? QStringLiteral("'n'") : QStringLiteral("'v'");
    case SqlType::Binary: return QStringLiteral("'b'");
    case SqlType::Integer: return QString::number(t.precision == 19 ? 8 : t.precision == 5 ? 2 : t.precision == 3 ? 1 : 4);
    case SqlType::Bit: return QStringLiteral("1");
    case SqlType::Float: return QStringLiteral("8");
    case SqlType::DateTime: return QString::number(t.precision == 1 ? 4 : 8);
    case SqlType::Decimal: return QString::number(t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17);
    case SqlType::Null: break;
    }
    return QStringLiteral("'v'");
}

QString Translator::func(const Expr& e, const Scope& scope, TypeInfo& type)
{
    const QString& n = e.text;
    if (!e.parts.isEmpty())
        raise(4121, QStringLiteral("Cannot find either column \"%1\" or the user-defined function or aggregate \"%2\", or the name is ambiguous.")
                        .arg(e.parts.first(), e.parts.join(u'.')));
    QList<QString> a;
    QList<TypeInfo> t;
    auto args = [&](int minCount, int maxCount) {
        if (e.args.size() < minCount || e.args.size() > maxCount)
            raise(174, QStringLiteral("The %1 function requires %2 argument(s).").arg(n, QString::number(minCount)));
        for (const ExprP& x : e.args) {
            TypeInfo ti;
            a << expr(x, scope, ti);
            t << ti;
        }
    };
    auto call = [&](const QString& fn) { return fn + "(" + QStringList(a).join(", ") + ")"; };
    // a decimal given where a text is taken is the text the server converts it to
    auto texts = [&](std::initializer_list<int> at) {
        for (int i : at)
            if (i < t.size()) a[i] = numberAsText(a[i], t[i]);
    };

    if (n == "count" || n == "count_big") {
        type = intType();
        if (n == "count_big") type.precision = 19;
        if (e.star) return "count(*)";
        args(1, 1);
        if (!e.distinct) return "count(" + a[0] + ")";
        if (t[0].type == SqlType::Decimal && !storedColumn(e.args[0], scope)) return "count(DISTINCT " + decimalKey(a[0]) + ")";
        return "count(DISTINCT " + collated(a[0], t[0], e.args[0]) + ")";
    }
    if (n == "sum" || n == "avg" || n == "min" || n == "max") {
        args(1, 1);
        QString d = e.distinct ? "DISTINCT " : "";
        TypeInfo in = t[0];
        if (n == "min" || n == "max") {
            type = in;
            if (in.type == SqlType::Decimal && !storedColumn(e.args[0], scope)) return n + "(" + d + decimalKey(a[0]) + ")";
            return n + "(" + d + collated(a[0], in, e.args[0]) + ")";
        }
        if (in.type == SqlType::Decimal) a[0] = heldValue(a[0], in);
        if (in.type == SqlType::Decimal && !d.isEmpty() && !storedColumn(e.args[0], scope)) a[0] = decimalKey(a[0]);
        if (in.type == SqlType::Decimal) {
            // the result is taken at the type's scale, so values stored as doubles sum exactly
            if (n == "sum" && in.money) {
                // a sum of money or smallmoney is money, within its range
                type = decType(19, 4);
                type.money = 'm';
                const QString sum = d.isEmpty() ? "dec_sum(" + a[0] + ", 4)" : "dec_cast(dec_sum(DISTINCT " + a[0] + "), 38, 4)";
                return "kv_money(" + sum + ", 'money')";
            }
            if (n == "sum") {
                type = decType(38, in.scale);
                if (!d.isEmpty()) return "dec_cast(dec_sum(DISTINCT " + a[0] + "), " + decArgs(type) + ")";
                return "dec_sum(" + a[0] + ", " + QString::number(type.scale) + ")";
            }
            type = decType(38, std::max(6, in.scale));
            if (!d.isEmpty()) return "dec_cast(dec_avg(DISTINCT " + a[0] + "), " + decArgs(type) + ")";
            return "dec_avg(" + a[0] + ", " + QString::number(type.scale) + ")";
        }
        if (in.type == SqlType::Integer || in.type == SqlType::Bit) {
            type = intType();
            if (in.precision == 19) type.precision = 19;
            if (n == "avg") return "kv_toint(avg(" + d + a[0] + "), " + QString::number(type.precision) + ")";
            // a sum of ints is an int, as SQL Server's: beyond its range it overflows
            if (type.precision == 19) return "sum(" + d + a[0] + ")";
            return "kv_toint(sum(" + d + a[0] + "), 10)";
        }
        type = in.type == SqlType::Float ? floatType() : TypeInfo();
        return n + "(" + d + a[0] + ")";
    }
    if (n == "isnull") {
        args(2, 2);
        type = t[0].known() ? t[0] : t[1];
        refuseImplicitDate(t[1], t[0]);
        passOn(type, t[0]);
        passOn(type, t[1]);
        QString second = a[1];
        if (t[0].type == SqlType::DateTime && t[1].type == SqlType::Text) second = dateOfText(second, t[0], t[1]);
        // a text in a number's place is read as that number ('' is 0 for an int, 'x' the conversion's error)
        else if (t[0].numeric() && t[1].type == SqlType::Text) second = valueMet(second, t[1], t[0]);
        // a number in a datetime's place is that many days after 1900-01-01
        else if (t[0].type == SqlType::DateTime && !t[0].dateForm && t[1].numeric()) second = cast(second, t[1], t[0], QString());
        // a date's isnull is a date: a datetime in its place keeps its day alone
        else if (t[0].dateForm == 'd' && t[1].type == SqlType::DateTime && t[1].dateForm != 'd') second = "kv_dt(" + second + ", 'date')";
        // a text in a shorter text's place is cut to its length, as a cast cuts it (a
        // number too long for it is '*' or the cast's error)
        else if (t[0].type == SqlType::Text && t[0].size > 0 && t[1].known()
                 && !(t[1].type == SqlType::Text && t[1].size > 0 && t[1].size <= t[0].size))
            second = cast(second, t[1], t[0], QString());
        return "ifnull(" + a[0] + ", " + second + ")";
    }
    if (n == "coalesce") {
        args(1, 100);
        for (const TypeInfo& ti : t) refuseImplicitDate(ti, datesMet(t));
        for (const TypeInfo& ti : t) type = resultMet(type, ti);
        // numbers among datetimes are datetimes
        const TypeInfo datetime = numbersAsDatetime(t);
        if (datetime.known()) {
            for (qsizetype i = 0; i < a.size(); ++i)
                if (t[i].numeric()) a[i] = cast(a[i], t[i], datetime, QString());
            type = datetime;
        }
        if (a.size() == 1) return a[0];
        return call("coalesce");
    }
    if (n == "nullif") {
        args(2, 2);
        type = t[0];
        // the two are compared as = compares them (a stored decimal is a text, which
        // SQLite's nullif would never find equal to a number); the result keeps the
        // first argument
        return "(CASE WHEN " + compared("=", a[0], t[0], e.args[0], a[1], t[1], e.args[1], scope) + " THEN NULL ELSE "
               + a[0] + " END)";
    }
    if (n == "getdate" || n == "getutcdate" || n == "sysdatetime" || n == "current_timestamp") {
        args(0, 0);
        type = dateType();
        return "kv_now()";
    }
    if (n == "datediff") {
        args(3, 3);
        type = intType();
        return call("kv_datediff");
    }
    if (n == "dateadd") {
        args(3, 3);
        type = dateType();
        if (t[2].dateForm == 'd') {
            // a date moved stays a date, which has no time of day to move
            static const QStringList timeParts = {"hour", "hh", "minute", "mi", "n", "second", "ss", "s", "millisecond", "ms"};
            const QString part = e.args[0]->text;
            if (timeParts.contains(part))
                raise(9810, QStringLiteral("The datepart %1 is not supported by date function dateadd for data type date.").arg(part));
            type = t[2];
        }
        return call("kv_dateadd");
    }
    if (n == "datepart") {
        args(2, 2);
        type = intType();
        return call("kv_datepart");
    }
    if (n == "year" || n == "month" || n == "day") {
        args(1, 1);
        type = intType();
        return "kv_datepart('" + n + "', " + a[0] + ")";
    }
    if (n == "len") { args(1, 1); texts({0}); type = intType(); return call("kv_len"); }
    if (n == "binary_checksum") { args(1, 1024); type = intType(); return call("kv_binary_checksum"); }
    if (n == "checksum_agg") { args(1, 1); type = intType(); return call("kv_checksum_agg"); }
    if (n == "datalength") {
        args(1, 1);
        type = intType();
        return "kv_datalength(" + a[0] + ", " + dataLengthKind(t[0]) + ")";
    }
    // a text function's result is Unicode when its text is
    auto textOf = [&](int size) {
        TypeInfo r = textType(size);
        r.unicode = t.value(0).unicode;
        return r;
    };
    if (n == "left") { args(2, 2); texts({0}); type = textOf(t[0].size); return call("kv_left"); }
    if (n == "right") { args(2, 2); texts({0}); type = textOf(t[0].size); return call("kv_right"); }
    if (n == "substring") { args(3, 3); texts({0}); type = textOf(t[0].size); return call("kv_substring"); }
    if (n == "ltrim" || n == "rtrim") { args(1, 1); texts({0}); type = textOf(t[0].size); return call(n); }
    if (n == "trim") { args(1, 1); texts({0}); type = textOf(t[0].size); return call("trim"); }
    if (n == "upper" || n == "lower") { args(1, 1); texts({0}); type = textOf(t[0].size); return call(n); }
    if (n == "replace") { args(3, 3); texts({0, 1, 2}); type = textOf(0); return call("kv_replace"); }
    if (n == "charindex") { args(2, 3); texts({0, 1}); type = intType(); return call("kv_charindex"); }
    if (n == "char" || n == "nchar") {
        args(1, 1);
        type = textType(1);
        type.unicode = n == "nchar";
        return "kv_charcode(" + a[0] + (n == "char" ? ", 255)" : ", 65535)");
    }
    if (n == "ascii" || n == "unicode") { args(1, 1); type = intType(); return call("unicode"); }
    if (n == "space") { args(1, 1); type = textType(); return call("kv_space"); }
    if (n == "replicate") { args(2, 2); texts({0}); type = textOf(0); return call("kv_replicate"); }
    if (n == "reverse") { args(1, 1); type = textType(t[0].size); raise(195, QStringLiteral("'reverse' is not a recognized built-in function name.")); }
    if (n == "abs") {
        args(1, 1);
        type = t[0];
        if (t[0].type == SqlType::Integer && t[0].precision != 19) return "kv_toint(abs(" + a[0] + "), 10)";
        if (t[0].type == SqlType::Decimal) return call("dec_abs");
        return call("abs");
    }
    if (n == "xact_state") {
        // 1 while a transaction is open; a transaction that cannot commit is never left open here
        args(0, 0);
        type = intType();
        return "(CASE WHEN " + param(m_ctx.system("@@trancount"), ParamSource{ParamSource::System, 0, QStringLiteral("@@trancount")})
               + " > 0 THEN 1 ELSE 0 END)";
    }
    if (n == "sign") { args(1, 1); type = t[0].type == SqlType::Float ? floatType() : intType(); return call("kv_sign"); }
    if (n == "round") {
        args(2, 3);
        type = t[0];
        return call(t[0].type == SqlType::Decimal ? "dec_round" : "kv_round");
    }
    if (n == "ceiling" || n == "floor") {
        args(1, 1);
        if (t[0].type == SqlType::Decimal) {
            type = decType(t[0].precision, 0);
            return call(n == "ceiling" ? "dec_ceiling" : "dec_floor");
        }
        type = t[0];
        return call(n == "ceiling" ? "kv_ceiling" : "kv_floor");
    }
    if (n == "power") {
        args(2, 2);
        type = t[0];
        // the result takes the first argument's type, and its range
        int kind = 0;
        if (t[0].type == SqlType::Integer || t[0].type == SqlType::Bit) {
            type = intType();
            kind = t[0].precision == 19 ? 19 : 10;
            type.precision = kind;
        } else if (t[0].type == SqlType::Decimal) {
            kind = 38;
        }
        return "kv_power(" + a[0] + ", " + a[1] + ", " + QString::number(kind) + ")";
    }
    if (n == "sqrt") { args(1, 1); type = floatType(); return call("kv_sqrt"); }
    if (n == "object_id") {
        args(1, 2);
        type = intType();
        // a work table's name looks into the work tables alone, never into the file
        const ExprP& name = e.args[0];
        if (name->kind == EK::String) {
            m_cacheable = false;   // the function follows the literal's value
            if (workTableName(name->text)) return "kv_temp_object_id(" + a[0] + ")";
        }
        return "kv_object_id(" + a[0] + ")";
    }
    if (n == "newid") { args(0, 0); type = textType(36); return "kv_newid()"; }
    if (n == "host_name") { args(0, 0); type = textType(128); return "kv_host_name()"; }
    if (n == "isnumeric") { args(1, 1); type = intType(); return call("kv_isnumeric"); }
    if (n == "str") {
        args(1, 3);
        type = textType(10);
        return call("kv_strfmt");
    }
    if (n == "scope_identity") {
        args(0, 0);
        type = decType(38, 0);
        return param(m_ctx.system("@@identity"), ParamSource{ParamSource::System, 0, QStringLiteral("@@identity")});
    }
    raise(195, QStringLiteral("'%1' is not a recognized built-in function name.").arg(n));
}

QString Translator::topSql(const ExprP& top, const Scope& scope, bool percent)
{
    TypeInfo t;
    const QString sql = expr(top, scope, t);
    // a view's text keeps a count written out as it is (a program of the version
    // before, sharing the set, reads the view too); only a written count is
    // known not to be negative: elsewhere a literal is bound, and its statement
    // may be run again with another value
    const Expr* x = top.get();
    while (x->kind == EK::Paren) x = x->args[0].get();
    bool written = false;
    if (m_inlineOnly && x->kind == EK::Integer) x->text.toLongLong(&written);
    if (percent || (written && !x->text.startsWith(u'-'))) return sql;
    // a negative count is refused, as SQL Server does (SQLite's LIMIT would take every row)
    return "kv_topcount(" + sql + ")";
}

} // namespace kvtsql
