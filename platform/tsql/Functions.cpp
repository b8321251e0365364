#include "Functions.h"
#include "FunctionsSqlite.h"
#include "TsqlEngine.h"

#include <QSysInfo>
#include <QRegularExpression>
#include <QUuid>

#include <sqlite3.h>

#include "Decimal.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <limits>

namespace kvtsql {

namespace sqlfn {

QString textArg(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    int n = sqlite3_value_bytes(v);
    return t ? QString::fromUtf8(reinterpret_cast<const char*>(t), n) : QString();
}

void resultText(sqlite3_context* ctx, const QString& s)
{
    QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

const char kAttempt = 0;

void resultError(sqlite3_context* ctx, int number, const QString& message)
{
    // a value try_cast or try_convert cannot convert is NULL
    if (sqlite3_user_data(ctx) == &kAttempt) {
        sqlite3_result_null(ctx);
        return;
    }
    QByteArray b = QStringLiteral("kv:%1:%2").arg(number).arg(message).toUtf8();
    sqlite3_result_error(ctx, b.constData(), b.size());
}

// A text result of that many UTF-8 bytes may be made; otherwise the function's
// error is set (7119) and nothing is built.
bool mayGrowTo(sqlite3_context* ctx, double bytes)
{
    if (bytes <= double(kMaxValueBytes)) return true;
    resultError(ctx, 7119, valueTooLongMessage());
    return false;
}

// An integer result checked against its type's range.
void resultInteger(sqlite3_context* ctx, qint64 v, int precision)
{
    int number = 0;
    QString message;
    if (integerOutOfRange(v, precision, number, message)) resultError(ctx, number, message);
    else sqlite3_result_int64(ctx, v);
}

// A float result: an infinite one overflowed (8115), one that is not a number came
// of an invalid operation (3623), as SQL Server answers them.
void resultFloat(sqlite3_context* ctx, double v)
{
    if (std::isnan(v)) resultError(ctx, 3623, QStringLiteral("An invalid floating point operation occurred."));
    else if (std::isinf(v)) resultError(ctx, 8115, QStringLiteral("Arithmetic overflow error converting expression to data type float."));
    else sqlite3_result_double(ctx, v);
}

} // namespace sqlfn

using namespace sqlfn;

namespace {

// ---------------------------------------------------------------- collation
// Trailing blanks do not count.
int trimmedLength(const char* p, int n)
{
    while (n > 0 && p[n - 1] == ' ') --n;
    return n;
}

// Texts are compared eight bytes a step, each byte of a word in its place
// (the first in the lowest byte).
static_assert(std::endian::native == std::endian::little);
constexpr quint64 kEveryByte = 0x0101010101010101ULL;
constexpr quint64 kHighBits = kEveryByte * 0x80;

// Eight ASCII bytes with their capitals made small, each byte on its own (no
// byte carries into the next: none is above 0x7f).
inline quint64 foldedAscii(quint64 w)
{
    const quint64 fromA = w + kEveryByte * (0x80 - 'A');   // high bit: the byte is 'A' or above
    const quint64 pastZ = w + kEveryByte * (0x7f - 'Z');   // high bit: the byte is above 'Z'
    return w | ((fromA & ~pastZ & kHighBits) >> 2);
}

// The r bytes at p (1 to 8) as a word, the bytes beyond them zero; nothing
// past them is read.
inline quint64 wordAt(const char* p, int r)
{
    quint64 w = 0;
    if (r == 8) {
        std::memcpy(&w, p, 8);
    } else if (r >= 4) {
        quint32 lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + r - 4, 4);   // overlaps lo by 8 - r bytes, which are the same bytes
        w = lo | (quint64(hi) << (8 * (r - 4)));
    } else {
        for (int k = 0; k < r; ++k) w |= quint64(static_cast<unsigned char>(p[k])) << (8 * k);
    }
    return w;
}

// Plain ASCII texts by their bytes; from the first byte beyond ASCII on (the
// bytes before it alike) through compareTextUnicode.
[[gnu::always_inline]] inline int textOrder(const char* a, int n1, const char* b, int n2)
{
    n1 = trimmedLength(a, n1);
    n2 = trimmedLength(b, n2);
    const int n = std::min(n1, n2);
    for (int i = 0; i < n; i += 8) {
        const int r = std::min(8, n - i);
        const quint64 x = wordAt(a + i, r), y = wordAt(b + i, r);
        if (x == y && !(x & kHighBits)) continue;
        const quint64 high = (x | y) & kHighBits;
        // the bytes before the first one beyond ASCII, if any
        const quint64 ascii = high ? ((high & (0 - high)) >> 7) - 1 : ~quint64(0);
        const quint64 fx = foldedAscii(x & ~kHighBits), fy = foldedAscii(y & ~kHighBits);
        if (const quint64 differ = (fx ^ fy) & ascii) {
            const int at = std::countr_zero(differ) & ~7;
            return ((fx >> at) & 0xff) < ((fy >> at) & 0xff) ? -1 : 1;
        }
        if (high) return compareTextUnicode(a, n1, b, n2);
    }
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

// SQL Server's default collation: case-insensitive, trailing blanks ignored.
int kvCollate(void*, int n1, const void* p1, int n2, const void* p2) noexcept
{
    try {
        return textOrder(static_cast<const char*>(p1), n1, static_cast<const char*>(p2), n2);
    } catch (...) {
        // out of memory for the general order: the bytes' order, never an exception through SQLite
        const int c = std::memcmp(p1, p2, size_t(std::min(n1, n2)));
        return c != 0 ? (c < 0 ? -1 : 1) : (n1 == n2 ? 0 : (n1 < n2 ? -1 : 1));
    }
}

// ---------------------------------------------------------------- numbers
bool numberFromText(const QString& text, double& out, bool& integral, qint64& iv)
{
    QString s = text.trimmed();
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!re.match(s).hasMatch()) return false;
    bool ok = false;
    iv = s.toLongLong(&ok);
    integral = ok;
    out = s.toDouble();
    return true;
}

// A varchar converted to an integer type as the server converts it: a text of
// digits beyond the type overflows its column (244 for tinyint and smallint, 248
// for int; beyond bigint it is no bigint, 8114), any other text that is no whole
// number is 245.
void resultIntegerOfText(sqlite3_context* ctx, const QString& text, int precision, const char* source)
{
    const QString s = text.trimmed();
    if (blankOrSign(s)) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    int number = 0;
    QString message;
    if (ok && !integerOutOfRange(v, precision, number, message)) {
        sqlite3_result_int64(ctx, v);
        return;
    }
    if (integerTextOverflow(text, precision, QLatin1String(source), number, message))
        resultError(ctx, number, message);
    else
        resultError(ctx, 245, QStringLiteral("Conversion failed when converting the %1 value '%2' to data type %3.")
                                  .arg(QLatin1String(source), text, integerTypeName(precision)));
}

// kv_subquery_rows(): the error of a subquery used as a value that gave more than one row.
void fnSubqueryRows(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultError(ctx, 512, QStringLiteral("Subquery returned more than 1 value. This is not permitted when the subquery follows "
                                         "=, !=, <, <= , >, >= or when the subquery is used as an expression."));
}

// kv_money(x, type): a decimal as 'money' or 'smallmoney', within that type's range.
void fnMoney(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    const char money = textArg(argv[1]) == QLatin1String("smallmoney") ? 's' : 'm';
    if (beyondMoney(kvdec::fromSqliteValue(argv[0]), money)) {
        resultError(ctx, 8115, moneyOverflowMessage(money));
        return;
    }
    sqlite3_result_value(ctx, argv[0]);
}

// kv_moneytext(x, type): a text as money or smallmoney reads it (moneyText), one it
// does not read refused as that type refuses it (235, 293); any other value as it is.
// (kv_try_moneytext, for try_cast and try_convert: NULL instead.) Without the type, as
// the views of earlier versions call it, the text as money reads it, unchecked.
void fnMoneyText(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) { sqlite3_result_value(ctx, argv[0]); return; }
    const QString text = moneyText(textArg(argv[0]));
    if (argc > 1 && !moneyReads(text)) {
        const char money = textArg(argv[1]) == QLatin1String("smallmoney") ? 's' : 'm';
        resultError(ctx, moneySyntaxNumber(money), moneySyntaxMessage(money));
        return;
    }
    resultText(ctx, text);
}

// kv_binint(x, precision): a binary value as the integer type of that precision.
void fnBinInt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    const int precision = sqlite3_value_int(argv[1]);
    const char* bytes = static_cast<const char*>(sqlite3_value_blob(argv[0]));
    sqlite3_result_int64(ctx, integerOfBytes(bytes, sqlite3_value_bytes(argv[0]), precision));
}

// kv_binof(x, width, size, fixed [, kind]): x as binary(size) (fixed 1) or varbinary(size),
// size 0 a varbinary(max) (see binaryOf). A whole number has width 1, 2, 4 or 8 (its
// type's bytes); a text or binary value width 0. An nvarchar (kind 2) is its text's
// UTF-16LE bytes, two a character, as the server keeps it.
void fnBinOf(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    const int width = sqlite3_value_int(argv[1]);
    const bool fixed = sqlite3_value_int(argv[3]) != 0;
    QByteArray bytes;
    if (width > 0) {
        bytes = integerBytes(sqlite3_value_int64(argv[0]), width);
    } else if (argc > 4 && sqlite3_value_int(argv[4]) == 2) {
        const void* data = sqlite3_value_text16le(argv[0]);
        bytes = QByteArray(data ? static_cast<const char*>(data) : "", sqlite3_value_bytes16(argv[0]));
    } else {
        const char* data = static_cast<const char*>(sqlite3_value_blob(argv[0]));
        bytes = QByteArray(data ? data : "", sqlite3_value_bytes(argv[0]));
    }
    bytes = binaryOf(bytes, sqlite3_value_int64(argv[2]), fixed, width > 0);
    sqlite3_result_blob64(ctx, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
}

// kv_binfit(x, width, size, fixed): x given a binary(size) (fixed 1) or varbinary(size)
// column: a whole number of that width (1, 2, 4 or 8) its bytes, a binary value (width
// 0) its own, padded as binaryOf pads them; longer than the column it is refused (8152),
// as the server refuses a value it would have to cut to store.
void fnBinFit(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    const int width = sqlite3_value_int(argv[1]);
    const long long size = sqlite3_value_int64(argv[2]);
    QByteArray bytes;
    if (width > 0) {
        bytes = integerBytes(sqlite3_value_int64(argv[0]), width);
    } else {
        const char* data = static_cast<const char*>(sqlite3_value_blob(argv[0]));
        bytes = QByteArray(data ? data : "", sqlite3_value_bytes(argv[0]));
    }
    if (bytes.size() > size) {
        resultError(ctx, 8152, QStringLiteral("String or binary data would be truncated."));
        return;
    }
    bytes = binaryOf(bytes, size, sqlite3_value_int(argv[3]) != 0, width > 0);
    sqlite3_result_blob64(ctx, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
}

// kv_toint(x [, precision [, kind]]): x as a whole number of the integer type of that
// precision (10, int, when not given), within its range. A float converted beyond the
// type (kind 1) is 232, as the server names it; a float that came of whole numbers
// overflowing 64 bits is their type's overflow.
void fnToInt(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const int precision = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: resultInteger(ctx, sqlite3_value_int64(argv[0]), precision); return;
    case SQLITE_FLOAT: {
        const double value = sqlite3_value_double(argv[0]);
        const double d = std::trunc(value);
        int number = 0;
        QString message;
        const bool beyond = !(std::fabs(d) < 9.2e18) || integerOutOfRange(qint64(d), precision, number, message);
        if (beyond && argc > 2 && sqlite3_value_int(argv[2]) == 1) {
            resultError(ctx, 232, QStringLiteral("Arithmetic overflow error for type %1, value = %2.")
                                      .arg(integerTypeName(precision), QString::number(value, 'f', 6)));
            return;
        }
        if (!(std::fabs(d) < 9.2e18)) {
            resultError(ctx, 8115, integerOverflowMessage(precision));
            return;
        }
        resultInteger(ctx, qint64(d), precision);
        return;
    }
    default: resultIntegerOfText(ctx, textArg(argv[0]), precision, textSource(argc, argv, 2));
    }
}

// kv_intchain(precision, ops, x0, x1, ...): whole numbers of the integer type of that
// precision (10 int, 19 bigint) reckoned left to right, x0 ops[0] x1 ops[1] x2..., each
// step checked against the type (8115 beyond it, as the server checks every operation),
// NULL from the first NULL on (an overflow before it is still one). An operand that is no whole number (a text, a float)
// makes the chain SQLite's own arithmetic in floats, checked at its end as kv_toint
// checks a float.
void fnIntChain(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc < 3) { sqlite3_result_null(ctx); return; }
    const int precision = sqlite3_value_int(argv[0]);
    const QByteArray ops(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])), sqlite3_value_bytes(argv[1]));
    const int n = std::min<int>(argc - 2, int(ops.size()) + 1);
    bool whole = true, null = false;
    for (int i = 0; i < n; ++i) {
        const int kind = sqlite3_value_type(argv[2 + i]);
        null = null || kind == SQLITE_NULL;
        whole = whole && (kind == SQLITE_INTEGER || kind == SQLITE_NULL);
    }
    if (!whole) {
        if (null) { sqlite3_result_null(ctx); return; }
        double v = sqlite3_value_double(argv[2]);
        for (int i = 1; i < n; ++i) {
            const double x = sqlite3_value_double(argv[2 + i]);
            const char op = ops[i - 1];
            v = op == '+' ? v + x : op == '-' ? v - x : v * x;
        }
        const double d = std::trunc(v);
        if (!(std::fabs(d) < 9.2e18)) { resultError(ctx, 8115, integerOverflowMessage(precision)); return; }
        resultInteger(ctx, qint64(d), precision);
        return;
    }
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    long long v = sqlite3_value_int64(argv[2]);
    int number = 0;
    QString message;
    for (int i = 1; i < n; ++i) {
        // a step with NULL is NULL, and so is every step after it
        if (sqlite3_value_type(argv[2 + i]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
        const long long x = sqlite3_value_int64(argv[2 + i]);
        const char op = ops[i - 1];
        long long r = 0;
        const bool over = op == '+' ? __builtin_add_overflow(v, x, &r) : op == '-' ? __builtin_sub_overflow(v, x, &r)
                                                                         : __builtin_mul_overflow(v, x, &r);
        if (over || integerOutOfRange(r, precision, number, message)) {
            resultError(ctx, 8115, integerOverflowMessage(precision));
            return;
        }
        v = r;
    }
    sqlite3_result_int64(ctx, v);
}

// 10^n for the scales ROUND and numeric sums use, each taken from std::pow
// once, so results stay bit for bit those of a pow call per value.
double powerOfTen(int n)
{
    constexpr int kLow = -38, kHigh = 38;
    static const auto table = [] {
        std::array<double, kHigh - kLow + 1> t{};
        for (int i = kLow; i <= kHigh; ++i)
            t[size_t(i - kLow)] = std::pow(10.0, i);
        return t;
    }();
    return n >= kLow && n <= kHigh ? table[size_t(n - kLow)] : std::pow(10.0, n);
}

double roundTo(double v, int scale, bool truncate = false)
{
    if (scale > 15) scale = 15;
    double f = powerOfTen(scale);
    double x = v * f;
    // a value a hair off its decimal (0.30000000000000004) is meant as that decimal
    double nearest = std::round(x);
    if (std::fabs(x - nearest) < 1e-7 * std::max(1.0, std::fabs(x)) / 1e6 + 1e-9) x = nearest;
    double r = truncate ? std::trunc(x) : std::round(x);
    return r / f;
}

void resultNumber(sqlite3_context* ctx, double v, int scale)
{
    if (scale == 0 && std::fabs(v) < 9.2e18) sqlite3_result_int64(ctx, qint64(v));
    else sqlite3_result_double(ctx, v);
}

// Decimal seam: every arithmetic on decimal-typed operands goes through these
// functions with the result's scale, so the exact decimal type can replace them.
void fnToDec(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    double v;
    if (!numberArg(ctx, argv[0], v)) return;
    int scale = sqlite3_value_int(argv[1]);
    resultNumber(ctx, roundTo(v, scale), scale);
}

void decimalOp(sqlite3_context* ctx, sqlite3_value** argv, char op)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    double a, b;
    if (!numberArg(ctx, argv[0], a) || !numberArg(ctx, argv[1], b)) return;
    int scale = sqlite3_value_int(argv[2]);
    double r = 0;
    switch (op) {
    case '+': r = a + b; break;
    case '-': r = a - b; break;
    case '*': r = a * b; break;
    case '/':
        if (b == 0) { resultError(ctx, 8134, QStringLiteral("Divide by zero error encountered.")); return; }
        r = a / b;
        break;
    }
    resultNumber(ctx, roundTo(r, scale), scale);
}

void fnDAdd(sqlite3_context* ctx, int, sqlite3_value** argv) { decimalOp(ctx, argv, '+'); }
void fnDSub(sqlite3_context* ctx, int, sqlite3_value** argv) { decimalOp(ctx, argv, '-'); }
void fnDMul(sqlite3_context* ctx, int, sqlite3_value** argv) { decimalOp(ctx, argv, '*'); }
void fnDDiv(sqlite3_context* ctx, int, sqlite3_value** argv) { decimalOp(ctx, argv, '/'); }

// Division of integers (truncating) or floats, with SQL Server's divide-by-zero error.
void fnDiv(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    // the third argument: 0 for floats, else the integer result's precision (1: int)
    const int integral = sqlite3_value_int(argv[2]);
    if (integral) {
        const int precision = integral == 19 ? 19 : 10;
        qint64 b = sqlite3_value_int64(argv[1]);
        if (b == 0) { resultError(ctx, 8134, QStringLiteral("Divide by zero error encountered.")); return; }
        qint64 a = sqlite3_value_int64(argv[0]);
        if (b == -1 && a == std::numeric_limits<qint64>::min()) {
            resultError(ctx, 8115, integerOverflowMessage(19));
            return;
        }
        resultInteger(ctx, b == -1 ? -a : a / b, precision);
        return;
    }
    double a, b;
    if (!numberArg(ctx, argv[0], a) || !numberArg(ctx, argv[1], b)) return;
    if (b == 0) { resultError(ctx, 8134, QStringLiteral("Divide by zero error encountered.")); return; }
    resultFloat(ctx, a / b);
}

// Unary minus of an integer: -(-2147483648) does not fit an int.
void fnIntNeg(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    const int precision = sqlite3_value_int(argv[1]) == 19 ? 19 : 10;
    const qint64 a = sqlite3_value_int64(argv[0]);
    if (a == std::numeric_limits<qint64>::min()) { resultError(ctx, 8115, integerOverflowMessage(19)); return; }
    resultInteger(ctx, -a, precision);
}

// kv_mod(a, b, precision): the remainder, of integers when precision is given
// (10 or 19), else of the operands' numbers; a zero divisor is 8134.
void fnMod(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    const int precision = sqlite3_value_int(argv[2]);
    if (precision && sqlite3_value_type(argv[0]) == SQLITE_INTEGER && sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
        const qint64 a = sqlite3_value_int64(argv[0]), b = sqlite3_value_int64(argv[1]);
        if (b == 0) { resultError(ctx, 8134, QStringLiteral("Divide by zero error encountered.")); return; }
        sqlite3_result_int64(ctx, b == -1 ? 0 : a % b);
        return;
    }
    double a, b;
    if (!numberArg(ctx, argv[0], a) || !numberArg(ctx, argv[1], b)) return;
    if (b == 0) { resultError(ctx, 8134, QStringLiteral("Divide by zero error encountered.")); return; }
    const double r = std::fmod(a, b);
    if (precision && std::fabs(r) < 9.2e18) sqlite3_result_int64(ctx, qint64(r));
    else resultFloat(ctx, r);
}

// A float operation's result as SQL Server gives it: overflow and invalid
// operations are errors, not infinities.
void fnFloat(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_FLOAT) { sqlite3_result_value(ctx, argv[0]); return; }
    resultFloat(ctx, sqlite3_value_double(argv[0]));
}

// kv_tofloat(x [, kind]): a text read as a float, as SQL Server converts a varchar that
// meets a float: blanks around the number are ignored, an empty text is 0, any
// other text that is not a number is the conversion error (naming an nvarchar, kind 2).
void fnToFloat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: case SQLITE_FLOAT: sqlite3_result_double(ctx, sqlite3_value_double(argv[0])); return;
    default: {
        double v = 0;
        if (!floatOfText(textArg(argv[0]), v)) {
            resultError(ctx, 8114, QStringLiteral("Error converting data type %1 to float.").arg(QLatin1String(textSource(argc, argv, 1))));
            return;
        }
        resultFloat(ctx, v);
    }
    }
}

// kv_topcount(x): the rows a top n takes, which must not be negative.
void fnTopCount(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL && sqlite3_value_double(argv[0]) < 0) {
        resultError(ctx, 1014, QStringLiteral("A TOP or FETCH clause contains an invalid value."));
        return;
    }
    sqlite3_result_value(ctx, argv[0]);
}

// kv_percent(x): the share a top n percent takes, which must lie between 0 and 100.
void fnPercent(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    const double v = sqlite3_value_double(argv[0]);
    if (!(v >= 0 && v <= 100)) {
        resultError(ctx, 1031, QStringLiteral("Percent values must be between 0 and 100."));
        return;
    }
    resultFloat(ctx, v);
}

void fnDecStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    QVariant v;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER: v = qlonglong(sqlite3_value_int64(argv[0])); break;
    case SQLITE_FLOAT: v = sqlite3_value_double(argv[0]); break;
    default: v = textArg(argv[0]);
    }
    try {
        resultText(ctx, formatDecimal(v, sqlite3_value_int(argv[1])));
    } catch (const kvdec::DecimalError& e) {
        resultError(ctx, e.number(), QString::fromUtf8(e.what()));
    }
}

void fnRound(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    double v;
    if (!numberArg(ctx, argv[0], v)) return;
    // a length beyond every digit a double holds rounds as that many digits do
    const int n = int(std::clamp<sqlite3_int64>(sqlite3_value_int64(argv[1]), -400, 400));
    bool trunc = argc > 2 && !isNull(argv[2]) && sqlite3_value_int(argv[2]) != 0;
    double r;
    if (n < -308) r = 0;
    else if (n >= 0) r = roundTo(v, n, trunc);
    else {
        double f = powerOfTen(-n);
        r = (trunc ? std::trunc(v / f) : std::round(v / f)) * f;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && std::fabs(r) < 9.2e18) sqlite3_result_int64(ctx, qint64(r));
    else sqlite3_result_double(ctx, r);
}

void unaryMath(sqlite3_context* ctx, sqlite3_value** argv, double (*f)(double), bool keepInt)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    if (keepInt && sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]));
        return;
    }
    double v;
    if (!numberArg(ctx, argv[0], v)) return;
    // decimals carried as doubles: 2.9999999999999996 is 3 for ceiling/floor
    double nearest = std::round(v);
    if (keepInt && std::fabs(v - nearest) < 1e-9 * std::max(1.0, std::fabs(v))) v = nearest;
    double r = f(v);
    if (keepInt && std::fabs(r) < 9.2e18) sqlite3_result_int64(ctx, qint64(r));
    else sqlite3_result_double(ctx, r);
}

void fnCeiling(sqlite3_context* ctx, int, sqlite3_value** argv) { unaryMath(ctx, argv, [](double x) { return std::ceil(x); }, true); }
void fnFloor(sqlite3_context* ctx, int, sqlite3_value** argv) { unaryMath(ctx, argv, [](double x) { return std::floor(x); }, true); }
void fnSqrt(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    double v;
    if (!numberArg(ctx, argv[0], v)) return;
    resultFloat(ctx, std::sqrt(v));
}

void fnSign(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    double v;
    if (!numberArg(ctx, argv[0], v)) return;
    sqlite3_result_int64(ctx, v > 0 ? 1 : (v < 0 ? -1 : 0));
}

// power(a, b) [, kind]: the result has the first argument's type: kind 10 or 19 an
// integer of that precision, 38 a decimal, 0 (or none) a float.
void fnPower(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    double a, b;
    if (!numberArg(ctx, argv[0], a) || !numberArg(ctx, argv[1], b)) return;
    const int kind = argc > 2 ? sqlite3_value_int(argv[2]) : 0;
    const double r = std::pow(a, b);
    if (std::isnan(r)) { resultError(ctx, 3623, QStringLiteral("An invalid floating point operation occurred.")); return; }
    if (kind == 10 || kind == 19 || (kind == 0 && sqlite3_value_type(argv[0]) == SQLITE_INTEGER)) {
        const int precision = kind ? kind : 19;
        if (!(std::fabs(r) < 9.2e18)) { resultError(ctx, 8115, integerOverflowMessage(precision)); return; }
        resultInteger(ctx, qint64(r), precision);
        return;
    }
    if (std::isinf(r) && kind == 38) {
        resultError(ctx, 8115, QStringLiteral("Arithmetic overflow error converting float to data type numeric."));
        return;
    }
    resultFloat(ctx, r);
}

// kv_bit(x [, kind]): x as a bit; kind 2, an nvarchar's text, is named so in its error.
void fnBit(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: sqlite3_result_int(ctx, sqlite3_value_int64(argv[0]) != 0); return;
    case SQLITE_FLOAT: sqlite3_result_int(ctx, sqlite3_value_double(argv[0]) != 0); return;
    default: {
        const QString s = textArg(argv[0]);
        int bit = 0;
        if (!bitOfText(s, bit)) {
            resultError(ctx, 245, QStringLiteral("Conversion failed when converting the %1 value '%2' to data type bit.")
                                      .arg(QLatin1String(textSource(argc, argv, 1)), s));
            return;
        }
        sqlite3_result_int(ctx, bit);
    }
    }
}

// '+' whose operand types were not known when the statement was translated.
void fnAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    int ta = sqlite3_value_type(argv[0]), tb = sqlite3_value_type(argv[1]);
    bool textA = ta == SQLITE_TEXT, textB = tb == SQLITE_TEXT;
    if (textA && textB) {
        if (!mayGrowTo(ctx, double(sqlite3_value_bytes(argv[0])) + double(sqlite3_value_bytes(argv[1])))) return;
        resultText(ctx, textArg(argv[0]) + textArg(argv[1]));
        return;
    }
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        qint64 sum = 0;
        if (__builtin_add_overflow(sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1]), &sum)) {
            resultError(ctx, 8115, QStringLiteral("Arithmetic overflow error converting expression to data type bigint."));
            return;
        }
        sqlite3_result_int64(ctx, sum);
        return;
    }
    double a, b;
    if (!numberArg(ctx, argv[0], a) || !numberArg(ctx, argv[1], b)) return;
    if ((ta == SQLITE_INTEGER || textA) && (tb == SQLITE_INTEGER || textB) && a == std::trunc(a) && b == std::trunc(b))
        if (std::fabs(a + b) < 9.2e18) sqlite3_result_int64(ctx, qint64(a + b));
        else resultError(ctx, 8115, integerOverflowMessage(19));
    else
        resultFloat(ctx, a + b);
}

// The object's own name in a name as T-SQL writes it: tempdb..#t, dbo.T, [T].
QString objectName(QString name)
{
    name = name.trimmed();
    const int dot = name.lastIndexOf(u'.');
    if (dot >= 0) name = name.mid(dot + 1);
    if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
    return name;
}

void objectId(sqlite3_context* ctx, sqlite3_value* arg, bool workTablesOnly)
{
    if (isNull(arg)) { sqlite3_result_null(ctx); return; }
    const QString name = objectName(textArg(arg));
    // SQLite's own tables are no objects of the account set
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) { sqlite3_result_null(ctx); return; }
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const bool temp = name.startsWith(u'#');
    if (workTablesOnly && !temp) { sqlite3_result_null(ctx); return; }
    const char* sql = temp
        ? "select -rowid from sqlite_temp_master where type in ('table','view') and name=?1 collate nocase"
        : "select rowid from main.sqlite_master where type in ('table','view') and name=?1 collate nocase";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) { sqlite3_result_null(ctx); return; }
    QByteArray b = name.toUtf8();
    sqlite3_bind_text(st, 1, b.constData(), b.size(), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) sqlite3_result_int64(ctx, sqlite3_column_int64(st, 0));
    else sqlite3_result_null(ctx);
    sqlite3_finalize(st);
}

void fnObjectId(sqlite3_context* ctx, int, sqlite3_value** argv) { objectId(ctx, argv[0], false); }

// object_id of a work table's name: looks into the work tables alone, so that a
// transaction asking it takes no lock on the file
void fnTempObjectId(sqlite3_context* ctx, int, sqlite3_value** argv) { objectId(ctx, argv[0], true); }

void fnXor(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) ^ sqlite3_value_int64(argv[1]));
}

void fnNewId(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

void fnHostName(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, QSysInfo::machineHostName());
}

void fnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_INTEGER: case SQLITE_FLOAT: sqlite3_result_int(ctx, 1); return;
    case SQLITE_NULL: sqlite3_result_int(ctx, 0); return;
    default: {
        // a text some number type takes: a float's or a decimal's (the exponent written
        // 'd' as well as 'e': '1d3'), or money's own forms ('$12', '1,234.5', and a sign,
        // a currency sign, a point or a comma alone, which money reads as 0); an empty
        // text or one of spaces alone is none, though a whole number reads it as 0, but
        // one of other blanks (a tab, a line feed...) is, as the server counts it; and so
        // is a number beyond a float's range, which no type holds (a decimal's 38 digits
        // and money's range lie well within it)
        const QString s = textArg(argv[0]);
        double v;
        bool integral;
        qint64 iv;
        const QString money = moneyText(s);
        const bool blanks = !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); })
                            && !std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' '; });
        QString exponentD = s;
        if (s.count(u'd', Qt::CaseInsensitive) == 1) exponentD.replace(QChar(u'd'), QChar(u'e'), Qt::CaseInsensitive);
        const bool number = blanks || (numberFromText(exponentD, v, integral, iv) && std::isfinite(v))
                            || (!s.trimmed().isEmpty() && !money.contains(u'e', Qt::CaseInsensitive)
                                && numberFromText(money, v, integral, iv) && std::isfinite(v));
        sqlite3_result_int(ctx, number ? 1 : 0);
    }
    }
}

// Exact sum of decimals: each value is taken at the column's scale as a scaled integer.
struct DSumCtx {
    __int128 total = 0;
    int scale = 0;
    bool any = false;
};

void dsumStep2(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* s = static_cast<DSumCtx*>(sqlite3_aggregate_context(ctx, sizeof(DSumCtx)));
    if (!s) return;
    int scale = std::clamp(sqlite3_value_int(argv[1]), 0, 18);
    s->scale = scale;
    if (isNull(argv[0])) return;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        __int128 v = sqlite3_value_int64(argv[0]);
        for (int i = 0; i < scale; ++i) v *= 10;
        s->total += v;
    } else {
        double v;
        if (!numberArg(ctx, argv[0], v)) return;
        const double scaled = std::round(v * powerOfTen(scale));
        if (!(std::fabs(scaled) < 9.2e18)) {
            resultError(ctx, 8115, QStringLiteral("Arithmetic overflow error converting expression to data type numeric."));
            return;
        }
        s->total += __int128(qint64(scaled));
    }
    s->any = true;
}

void dsumFinalScaled(sqlite3_context* ctx)
{
    auto* s = static_cast<DSumCtx*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any) { sqlite3_result_null(ctx); return; }
    if (s->scale == 0) { sqlite3_result_int64(ctx, qint64(s->total)); return; }
    __int128 t = s->total;
    bool neg = t < 0;
    if (neg) t = -t;
    __int128 f = 1;
    for (int i = 0; i < s->scale; ++i) f *= 10;
    qint64 whole = qint64(t / f);
    qint64 frac = qint64(t % f);
    // give the sum back as text so no digit is lost; numeric affinity and kv functions read it
    QString txt = QStringLiteral("%1%2.%3").arg(neg ? "-" : "").arg(whole).arg(frac, s->scale, 10, QLatin1Char('0'));
    sqlite3_result_double(ctx, txt.toDouble());
}

} // namespace

namespace sqlfn {

bool numberArg(sqlite3_context* ctx, sqlite3_value* v, double& out)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: out = double(sqlite3_value_int64(v)); return true;
    case SQLITE_FLOAT: out = sqlite3_value_double(v); return true;
    default: {
        QString s = textArg(v);
        bool integral = false;
        qint64 iv = 0;
        if (s.trimmed().isEmpty() || !numberFromText(s, out, integral, iv)) {
            resultError(ctx, 8114, QStringLiteral("Error converting data type varchar to numeric."));
            return false;
        }
        return true;
    }
    }
}

} // namespace sqlfn

QString integerTypeName(int precision)
{
    return precision == 19 ? QStringLiteral("bigint") : precision == 5 ? QStringLiteral("smallint")
                                                    : precision == 3 ? QStringLiteral("tinyint") : QStringLiteral("int");
}

bool beyondMoney(const kvdec::Decimal& value, char money)
{
    static const kvdec::Decimal moneyLow = kvdec::Decimal::parse("-922337203685477.5808"),
                                moneyHigh = kvdec::Decimal::parse("922337203685477.5807"),
                                smallLow = kvdec::Decimal::parse("-214748.3648"), smallHigh = kvdec::Decimal::parse("214748.3647");
    return money == 's' ? value < smallLow || value > smallHigh : value < moneyLow || value > moneyHigh;
}

QString moneyOverflowMessage(char money)
{
    return QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(money == 's' ? "smallmoney" : "money");
}

bool moneyReads(const QString& moneyText)
{
    try {
        kvdec::Decimal::fromText(moneyText.toStdString(), 38, 4);
    } catch (const kvdec::DecimalError& e) {
        return e.number() != kvdec::ErrConvert;
    }
    return true;
}

int moneySyntaxNumber(char money)
{
    return money == 's' ? 293 : 235;
}

QString moneySyntaxMessage(char money)
{
    return QStringLiteral("Cannot convert a char value to %1. The char value has incorrect syntax.").arg(money == 's' ? "smallmoney" : "money");
}

long long integerOfBytes(const char* bytes, long long size, int precision)
{
    const int width = precision == 19 ? 8 : precision == 5 ? 2 : precision == 3 ? 1 : 4;
    unsigned long long v = 0;
    for (long long i = std::max(0LL, size - width); i < size; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    if (width == 1 || width == 8) return static_cast<long long>(v);
    // the type's top bit is its sign
    const unsigned long long sign = 1ULL << (width * 8 - 1);
    return static_cast<long long>(v ^ sign) - static_cast<long long>(sign);
}

QByteArray integerBytes(long long value, int width)
{
    const auto v = static_cast<unsigned long long>(value);
    QByteArray bytes;
    for (int i = width - 1; i >= 0; --i) bytes.append(char((v >> (8 * i)) & 0xff));
    return bytes;
}

QByteArray binaryOf(QByteArray bytes, long long size, bool fixed, bool number)
{
    if (size <= 0) return bytes;
    if (bytes.size() > size) return number ? bytes.right(size) : bytes.left(size);
    if (fixed && bytes.size() < size) {
        const QByteArray zeros(size - bytes.size(), '\0');
        if (number) bytes.prepend(zeros);
        else bytes.append(zeros);
    }
    return bytes;
}

QString floatText(double value)
{
    if (value == 0) return QStringLiteral("0");
    QString s = QString::asprintf("%.6g", value);
    // the exponent in three digits: e+06 is e+006
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        const QString digits = s.mid(e + 2);
        s = s.left(e + 2) + digits.rightJustified(3, u'0');
    }
    return s;
}

QString floatOverflowMessage(const QString& type, double value)
{
    return QStringLiteral("Arithmetic overflow error for type %1, value = %2.").arg(type, QString::asprintf("%f", value));
}

bool blankOrSign(const QString& trimmed)
{
    return trimmed.isEmpty() || trimmed == u'-' || trimmed == u'+';
}

QString moneyText(const QString& text)
{
    QString s = text.trimmed();
    // a blank text or a sign alone is 0, as a whole number reads it
    if (blankOrSign(s)) return QStringLiteral("0");
    int at = s.startsWith(u'-') || s.startsWith(u'+') ? 1 : 0;
    // after the sign or before it ('-$12', '$-12')
    if (at < s.size() && s[at].category() == QChar::Symbol_Currency) s.remove(at, 1);
    // a currency sign, a point or a comma alone, after a sign or none, is 0 too ('$',
    // '-$', '.', ',')
    const QString rest = s.mid(at);
    if (rest.isEmpty() || rest == u'.' || rest == u',') return QStringLiteral("0");
    // commas between digits only: a text of commas alone stays no number
    for (int i = s.size() - 2; i > 0; --i)
        if (s[i] == u',' && s[i - 1].isDigit() && (s[i + 1].isDigit() || s[i + 1] == u',')) s.remove(i, 1);
    return s;
}

bool bitOfText(const QString& text, int& bit)
{
    const QString s = text.trimmed();
    if (s.isEmpty() || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        bit = 0;
        return true;
    }
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        bit = 1;
        return true;
    }
    double v;
    bool integral;
    qint64 iv;
    if (!numberFromText(s, v, integral, iv)) return false;
    bit = v != 0;
    return true;
}

bool floatOfText(const QString& text, double& value)
{
    value = 0;
    bool integral;
    qint64 iv;
    return text.trimmed().isEmpty() || numberFromText(text, value, integral, iv);
}

bool workTableName(const QString& name) { return objectName(name).startsWith(u'#'); }

int compareText(const char* a, int n1, const char* b, int n2) { return textOrder(a, n1, b, n2); }

int compareTextUnicode(const char* a, int n1, const char* b, int n2)
{
    const QString s1 = QString::fromUtf8(a, trimmedLength(a, n1));
    const QString s2 = QString::fromUtf8(b, trimmedLength(b, n2));
    const int c = s1.compare(s2, Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString formatDecimal(const QVariant& value, int scale)
{
    if (value.isNull()) return QString();
    // exact or not at all: a text that is no number, or a value whose whole digits leave
    // no room for the scale within 38 digits, is the conversion's error, never a
    // number read through a double
    const int s = std::clamp(scale, 0, 38);
    kvdec::Decimal d;
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        d = kvdec::Decimal::fromInt(value.toLongLong()).withScale(s);
    else if (value.typeId() == QMetaType::Double)
        d = kvdec::Decimal::fromDouble(value.toDouble(), 38, s);
    else
        d = kvdec::Decimal::parse(value.toString().toStdString(), 38, s);
    return QString::fromStdString(d.cast(38, s).toString());
}

bool formatPlainDecimal(const char* text, int size, int scale, QString& out)
{
    if (scale < 0 || scale > 38 || size <= 0) return false;
    int i = 0;
    const bool negative = text[0] == '-';
    if (negative) ++i;
    const int intFrom = i;
    while (i < size && text[i] >= '0' && text[i] <= '9') ++i;
    const int intDigits = i - intFrom;
    if (intDigits == 0 || (intDigits > 1 && text[intFrom] == '0') || intDigits > 38 - scale) return false;
    int fracDigits = 0;
    if (i < size) {
        if (text[i] != '.') return false;
        const int fracFrom = ++i;
        while (i < size && text[i] >= '0' && text[i] <= '9') ++i;
        fracDigits = i - fracFrom;
        if (i < size || fracDigits == 0 || fracDigits > scale) return false;
    }
    if (negative) {
        bool nonZero = false;
        for (int k = intFrom; k < size && !nonZero; ++k) nonZero = text[k] >= '1' && text[k] <= '9';
        if (!nonZero) return false;   // "-0.0" prints without its sign
    }
    // the text, its point when it has none, and the zeros of the scale, made at its size
    const bool point = scale > 0 && fracDigits == 0;
    const int length = size + (point ? 1 : 0) + scale - fracDigits;
    QString s(length, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(s.data());
    for (int k = 0; k < size; ++k) d[k] = char16_t(static_cast<unsigned char>(text[k]));
    int at = size;
    if (point) d[at++] = u'.';
    for (; at < length; ++at) d[at] = u'0';
    out = std::move(s);
    return true;
}

QString valueTooLongMessage()
{
    return QStringLiteral("Attempting to grow LOB beyond maximum allowed size of %1 bytes.").arg(kMaxValueBytes);
}

QString integerOverflowMessage(int precision)
{
    return QStringLiteral("Arithmetic overflow error converting expression to data type %1.").arg(precision == 19 ? "bigint" : "int");
}

bool integerTextOverflow(const QString& text, int precision, const QString& source, int& number, QString& message)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString s = text.trimmed();
    if (!digits.match(s).hasMatch()) return false;
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    int inRange = 0;
    QString unused;
    if (ok && !integerOutOfRange(v, precision, inRange, unused)) return false;
    if (precision == 19) {
        number = 8114;
        message = QStringLiteral("Error converting data type %1 to bigint.").arg(source);
    } else if (precision == 10 || precision == 0) {
        number = 248;
        message = QStringLiteral("The conversion of the %1 value '%2' overflowed an int column.").arg(source, text);
    } else {
        number = 244;
        message = QStringLiteral("The conversion of the %1 value '%2' overflowed an %3 column. Use a larger integer column.")
                      .arg(source, text, precision == 3 ? "INT1" : "INT2");
    }
    return true;
}

bool integerOutOfRange(long long v, int precision, int& number, QString& message)
{
    if (precision == 3 && (v < 0 || v > 255)) {
        number = 220;
        message = QStringLiteral("Arithmetic overflow error for data type tinyint, value = %1.").arg(v);
        return true;
    }
    if (precision == 5 && (v < -32768 || v > 32767)) {
        number = 220;
        message = QStringLiteral("Arithmetic overflow error for data type smallint, value = %1.").arg(v);
        return true;
    }
    if ((precision == 10 || precision == 0) && (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())) {
        number = 8115;
        message = integerOverflowMessage(10);
        return true;
    }
    return false;
}

bool parseFunctionError(const QString& msg, int& number, QString& message)
{
    std::string text;
    if (kvdec::splitErrorMessage(msg.toStdString(), number, text) && number != 0) {
        message = QString::fromStdString(text);
        return true;
    }
    int k = msg.indexOf(QLatin1String("kv:"));
    if (k < 0) return false;
    int colon = msg.indexOf(u':', k + 3);
    if (colon < 0) return false;
    bool ok = false;
    number = msg.mid(k + 3, colon - k - 3).toInt(&ok);
    if (!ok) return false;
    message = msg.mid(colon + 1);
    return true;
}

void registerFunctions(sqlite3* db)
{
    sqlite3_create_collation_v2(db, "KV", SQLITE_UTF8, nullptr, kvCollate, nullptr);
    // exact decimals; results come back as SQLite numbers so comparisons and ORDER BY stay native
    kvdec::registerSqliteFunctions(db, kvdec::SqliteForm::Text);
    registerDateFunctions(db);
    registerChecksumFunctions(db);
    registerTextFunctions(db);
    fn<fnToInt>(db, "kv_toint", 1);
    fn<fnBinInt>(db, "kv_binint", 2);
    fn<fnBinOf>(db, "kv_binof", -1);
    fn<fnBinFit>(db, "kv_binfit", 4);
    fn<fnMoney>(db, "kv_money", 2);
    fn<fnSubqueryRows>(db, "kv_subquery_rows", 0, false);   // called only where a subquery gave rows too many
    attemptFn<fnMoney>(db, "kv_try_money", 2);
    fn<fnMoneyText>(db, "kv_moneytext", 1);
    fn<fnMoneyText>(db, "kv_moneytext", 2);
    attemptFn<fnMoneyText>(db, "kv_try_moneytext", 2);
    fn<fnToDec>(db, "kv_todec", 2);
    fn<fnDAdd>(db, "kv_dadd", 3);
    fn<fnDSub>(db, "kv_dsub", 3);
    fn<fnDMul>(db, "kv_dmul", 3);
    fn<fnDDiv>(db, "kv_ddiv", 3);
    fn<fnDiv>(db, "kv_div", 3);
    fn<fnDecStr>(db, "kv_decstr", 2);
    fn<fnRound>(db, "kv_round", 2);
    fn<fnRound>(db, "kv_round", 3);
    fn<fnCeiling>(db, "kv_ceiling", 1);
    fn<fnFloor>(db, "kv_floor", 1);
    fn<fnSqrt>(db, "kv_sqrt", 1);
    fn<fnSign>(db, "kv_sign", 1);
    fn<fnPower>(db, "kv_power", 2);
    fn<fnBit>(db, "kv_bit", 1);
    fn<fnBit>(db, "kv_bit", 2);
    fn<fnAdd>(db, "kv_add", 2);
    fn<fnObjectId>(db, "kv_object_id", 1, false);
    fn<fnTempObjectId>(db, "kv_temp_object_id", 1, false);
    fn<fnNewId>(db, "kv_newid", 0, false);
    fn<fnXor>(db, "kv_xor", 2);
    fn<fnHostName>(db, "kv_host_name", 0);
    fn<fnIsNumeric>(db, "kv_isnumeric", 1);
    sqlite3_create_function_v2(db, "kv_dsum", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, guarded<dsumStep2>,
                               guardedFinal<dsumFinalScaled>, nullptr);
    fn<fnToInt>(db, "kv_toint", 2);
    fn<fnIntChain>(db, "kv_intchain", -1);
    fn<fnToInt>(db, "kv_toint", 3);
    fn<fnIntNeg>(db, "kv_ineg", 2);
    fn<fnMod>(db, "kv_mod", 3);
    fn<fnFloat>(db, "kv_float", 1);
    fn<fnToFloat>(db, "kv_tofloat", 1);
    fn<fnToFloat>(db, "kv_tofloat", 2);
    // the conversions of try_cast and try_convert (kv_try_...: NULL for a value that does not convert)
    attemptFn<fnToInt>(db, "kv_try_toint", 1);
    attemptFn<fnToInt>(db, "kv_try_toint", 2);
    attemptFn<fnToInt>(db, "kv_try_toint", 3);
    attemptFn<fnFloat>(db, "kv_try_float", 1);
    attemptFn<fnToFloat>(db, "kv_try_tofloat", 1);
    attemptFn<fnToFloat>(db, "kv_try_tofloat", 2);
    attemptFn<fnBit>(db, "kv_try_bit", 1);
    attemptFn<fnBit>(db, "kv_try_bit", 2);
    fn<fnPercent>(db, "kv_percent", 1);
    fn<fnTopCount>(db, "kv_topcount", 1);
    fn<fnPower>(db, "kv_power", 3);
    // SQLite makes no text or blob longer than the engine's functions do
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, int(kMaxValueBytes));
}

} // namespace kvtsql
