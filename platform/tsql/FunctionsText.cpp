// T-SQL's text functions as SQLite functions: conversion of a value to its text,
// str, char and nchar, datalength, len, left, right, substring, charindex,
// replicate, space, replace, and LIKE with SQL Server's patterns.
#include "Functions.h"
#include "FunctionsSqlite.h"

#include <sqlite3.h>

#include "Decimal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvtsql {

using namespace sqlfn;

namespace {

// Text of a value converted to varchar: integers plain, reals without needless digits.
void fnStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_FLOAT: resultText(ctx, QString::number(sqlite3_value_double(argv[0]), 'g', 15)); return;
    default: sqlite3_result_value(ctx, argv[0]);
    }
}

// kv_floattext(x [, length, type]): a float as a text without a style (floatText); any
// other value as it is. A text longer than the length is the overflow the server
// raises (232), never a cut number ('1.234' of 1234567). (kv_try_floattext, for
// try_cast and try_convert: NULL instead.)
void fnFloatText(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_FLOAT: case SQLITE_INTEGER: {
        const double v = sqlite3_value_double(argv[0]);
        const QString s = floatText(v);
        if (argc == 3 && s.size() > sqlite3_value_int(argv[1])) {
            resultError(ctx, 232, floatOverflowMessage(textArg(argv[2]), v));
            return;
        }
        resultText(ctx, s);
        return;
    }
    default: sqlite3_result_value(ctx, argv[0]);
    }
}

// kv_moneystr(x, style): money made a text as the server writes it: rounded to two
// decimals (no style, style 0 and any other), with commas between each three whole
// digits as well (style 1), or at its four decimals (style 2 and 126); NULL for a
// NULL style.
void fnMoneyStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    const int style = sqlite3_value_int(argv[1]);
    try {
        std::string t = kvdec::fromSqliteValue(argv[0]).cast(38, style == 2 || style == 126 ? 4 : 2).toString();
        if (style == 1) {
            const std::size_t begin = t[0] == '-' ? 1 : 0;
            for (std::size_t at = t.find('.'); at > begin + 3; at -= 3) t.insert(at - 3, 1, ',');
        }
        resultText(ctx, QString::fromStdString(t));
    } catch (const kvdec::DecimalError& e) {
        resultError(ctx, e.number(), QString::fromUtf8(e.what()));
    }
}

// kv_numfit(text, length, kind, type): a number's text made a text of that length and
// type. Longer, a whole number ('i') is '*' in a varchar or char and the overflow in an
// nvarchar or nchar; a decimal ('d') is the overflow, money ('m') too short a result, a
// float ('f', written in a style) the float's overflow.
// (kv_try_numfit, for try_cast and try_convert: NULL where the other raises its error.)
void fnNumFit(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    const int length = sqlite3_value_int(argv[1]);
    if (sqlite3_value_bytes(argv[0]) <= length) { sqlite3_result_value(ctx, argv[0]); return; }
    const QString type = textArg(argv[3]);
    const QString kind = textArg(argv[2]);
    if (kind == u'i' && !type.startsWith(u'n')) resultText(ctx, QStringLiteral("*"));
    else if (kind == u'f') resultError(ctx, 232, floatOverflowMessage(type, textArg(argv[0]).toDouble()));
    else if (kind == u'm') resultError(ctx, 234, QStringLiteral("There is insufficient result space to convert a money value to %1.").arg(type));
    else
        resultError(ctx, 8115, QStringLiteral("Arithmetic overflow error converting %1 to data type %2.")
                                   .arg(kind == u'd' ? QStringLiteral("numeric") : QStringLiteral("expression"), type));
}

// str(x [, length [, decimals]]): x as float, rounded, right-aligned in length
// characters (10, no decimals); decimals give way when the number does not fit,
// and a number whose whole part does not fit is all '*'.
void fnStrFmt(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    for (int i = 0; i < argc; ++i)
        if (isNull(argv[i])) { sqlite3_result_null(ctx); return; }
    const int length = argc > 1 ? sqlite3_value_int(argv[1]) : 10;
    const int decimals = argc > 2 ? std::min(sqlite3_value_int(argv[2]), 16) : 0;
    if (length <= 0 || length > 8000 || decimals < 0) { sqlite3_result_null(ctx); return; }
    double v;
    if (!numberArg(ctx, argv[0], v)) return;
    if (std::isfinite(v)) {
        for (int k = decimals; k >= 0; --k) {
            try {
                const std::string t = kvdec::Decimal::fromDouble(v).cast(38, k).toString();
                if (int(t.size()) <= length) {
                    resultText(ctx, QString::fromStdString(t).rightJustified(length, u' '));
                    return;
                }
            } catch (const std::exception&) {
                // too many digits at this scale: try fewer decimals
            }
        }
    }
    resultText(ctx, QString(length, u'*'));
}

// char(n) and nchar(n): the character of that code, NULL outside the codes the
// type has (0-255 for char, 0-65535 for nchar).
void fnCharCode(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    double v;
    if (!numberArg(ctx, argv[0], v)) return;
    const qint64 code = std::fabs(v) < 1e12 ? qint64(std::trunc(v)) : -1;
    if (code < 0 || code > sqlite3_value_int64(argv[1])) { sqlite3_result_null(ctx); return; }
    resultText(ctx, QString(QChar(char16_t(code))));
}

// datalength(x) with the bytes SQL Server keeps: kind 'n' a Unicode text (two
// bytes a character), 'v' a text of the code page (one byte for ASCII, two for
// other characters), 'b' bytes as they stand, or the fixed size of a number or
// date given as a number.
void fnDataLength(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    if (sqlite3_value_type(argv[1]) == SQLITE_INTEGER) { sqlite3_result_int64(ctx, sqlite3_value_int64(argv[1])); return; }
    const QString kindText = textArg(argv[1]);
    const char kind = kindText.isEmpty() ? 'v' : char(kindText[0].toLatin1());
    if (kind == 'b' || sqlite3_value_type(argv[0]) == SQLITE_BLOB) { sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0])); return; }
    const QString s = textArg(argv[0]);
    if (kind == 'n') { sqlite3_result_int64(ctx, 2 * qint64(s.size())); return; }
    qint64 n = 0;
    for (QChar c : s) n += c.unicode() < 0x80 ? 1 : (c.isLowSurrogate() ? 0 : 2);
    sqlite3_result_int64(ctx, n);
}

void fnChar(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    QString s = textArg(argv[0]);
    int n = sqlite3_value_int(argv[1]);
    if (s.size() > n) s.truncate(n);
    else s = s.leftJustified(n, QLatin1Char(' '));
    resultText(ctx, s);
}

// A text stored into a column of n characters: longer is an error (trailing blanks aside).
void fnFit(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) { sqlite3_result_value(ctx, argv[0]); return; }
    const int n = sqlite3_value_int(argv[1]);
    // at most 4 bytes per character: a short text needs no decoding
    if (sqlite3_value_bytes(argv[0]) <= n) { sqlite3_result_value(ctx, argv[0]); return; }
    QString s = textArg(argv[0]);
    int len = s.size();
    while (len > n && s[len - 1] == u' ') --len;
    if (len > n) {
        // the message of the server versions account sets run on, which name no column
        resultError(ctx, 8152, QStringLiteral("String or binary data would be truncated."));
        return;
    }
    resultText(ctx, s.left(std::max(len, std::min<int>(n, s.size()))));
}

void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    QString s = textArg(argv[0]);
    int n = s.size();
    while (n > 0 && s[n - 1] == u' ') --n;
    sqlite3_result_int(ctx, n);
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    int n = sqlite3_value_int(argv[1]);
    if (n < 0) { resultError(ctx, 536, QStringLiteral("Invalid length parameter passed to the right function.")); return; }
    resultText(ctx, textArg(argv[0]).right(n));
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    int n = sqlite3_value_int(argv[1]);
    if (n < 0) { resultError(ctx, 536, QStringLiteral("Invalid length parameter passed to the left function.")); return; }
    resultText(ctx, textArg(argv[0]).left(n));
}

// substring(x, start, length): the characters (bytes of a binary value) at
// positions start .. start + length - 1 that exist, counted from 1; positions
// before the first count, so substring('abc', -1, 3) is 'a'.
void fnSubstring(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) { sqlite3_result_null(ctx); return; }
    const qint64 start = sqlite3_value_int64(argv[1]), length = sqlite3_value_int64(argv[2]);
    if (length < 0) { resultError(ctx, 537, QStringLiteral("Invalid length parameter passed to the substring function.")); return; }
    const qint64 first = std::max<qint64>(start, 1);
    // the end, held within what a value can be (no overflow for huge lengths)
    const qint64 end = length > std::numeric_limits<qint64>::max() - std::max<qint64>(start, 0) ? std::numeric_limits<qint64>::max()
                                                                                            : start + length;
    const qint64 count = std::max<qint64>(0, end - first);
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) {
        const qint64 size = sqlite3_value_bytes(argv[0]);
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[0]));
        const qint64 from = std::min(first - 1, size), n = std::min(count, size - from);
        sqlite3_result_blob64(ctx, n > 0 ? bytes + from : "", sqlite3_uint64(std::max<qint64>(n, 0)), SQLITE_TRANSIENT);
        return;
    }
    const QString text = textArg(argv[0]);
    const qint64 from = std::min<qint64>(first - 1, text.size());
    resultText(ctx, text.mid(qsizetype(from), qsizetype(std::min<qint64>(count, text.size() - from))));
}

void fnCharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    QString needle = textArg(argv[0]);
    QString hay = textArg(argv[1]);
    int start = argc > 2 && !isNull(argv[2]) ? std::max(1, sqlite3_value_int(argv[2])) : 1;
    if (needle.isEmpty()) { sqlite3_result_int(ctx, 0); return; }
    int i = hay.indexOf(needle, start - 1, Qt::CaseInsensitive);
    sqlite3_result_int(ctx, i + 1);
}

void fnReplicate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    const qint64 n = sqlite3_value_int64(argv[1]);
    if (n < 0) { sqlite3_result_null(ctx); return; }
    if (!mayGrowTo(ctx, double(sqlite3_value_bytes(argv[0])) * double(n))) return;
    resultText(ctx, textArg(argv[0]).repeated(qsizetype(n)));
}

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0])) { sqlite3_result_null(ctx); return; }
    const qint64 n = sqlite3_value_int64(argv[0]);
    if (n < 0) { sqlite3_result_null(ctx); return; }
    if (!mayGrowTo(ctx, double(n))) return;
    resultText(ctx, QString(qsizetype(n), QLatin1Char(' ')));
}

void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1]) || isNull(argv[2])) { sqlite3_result_null(ctx); return; }
    QString s = textArg(argv[0]);
    QString from = textArg(argv[1]);
    if (from.isEmpty()) { resultText(ctx, s); return; }
    const QString to = textArg(argv[2]);
    // the result's size is known before it is made: the matches counted first
    qint64 matches = 0;
    for (qsizetype at = s.indexOf(from, 0, Qt::CaseInsensitive); at >= 0; at = s.indexOf(from, at + from.size(), Qt::CaseInsensitive))
        ++matches;
    const double bytes = double(sqlite3_value_bytes(argv[0]))
                         + double(matches) * (double(sqlite3_value_bytes(argv[2])) - double(sqlite3_value_bytes(argv[1])));
    if (!mayGrowTo(ctx, bytes)) return;
    resultText(ctx, s.replace(from, to, Qt::CaseInsensitive));
}

// SQL Server's LIKE: % _ [abc] [a-z] [^a], case-insensitive. Every element but %
// stands for one character, so a mismatch need only go back to the last %, which
// then takes one character more: no recursion, however many % the pattern holds.
bool likeMatch(const QString& p, const QString& s, QChar esc)
{
    // the element at pi against one character: its length in the pattern, or 0 when it does not match
    auto element = [&](int pi, QChar ch) -> int {
        const QChar c = p[pi];
        if (!esc.isNull() && c == esc && pi + 1 < p.size()) return ch.toLower() == p[pi + 1].toLower() ? 2 : 0;
        if (c == u'_') return 1;
        if (c == u'[') {
            const int close = p.indexOf(u']', pi + 1);
            if (close > pi + 1) {
                QString set = p.mid(pi + 1, close - pi - 1);
                const bool neg = set.startsWith(u'^');
                if (neg) set = set.mid(1);
                const QChar lower = ch.toLower();
                bool in = false;
                for (int k = 0; k < set.size(); ++k) {
                    if (k + 2 < set.size() && set[k + 1] == u'-') {
                        if (lower >= set[k].toLower() && lower <= set[k + 2].toLower()) in = true;
                        k += 2;
                    } else if (set[k].toLower() == lower) {
                        in = true;
                    }
                }
                return in != neg ? close - pi + 1 : 0;
            }
        }
        return c.toLower() == ch.toLower() ? 1 : 0;
    };
    auto isPercent = [&](int pi) { return p[pi] == u'%' && !(!esc.isNull() && esc == u'%'); };
    int pi = 0, si = 0, starAt = -1, starFrom = 0;
    while (si < s.size()) {
        if (pi < p.size() && isPercent(pi)) {
            while (pi < p.size() && isPercent(pi)) ++pi;
            starAt = pi;
            starFrom = si;
            continue;
        }
        const int len = pi < p.size() ? element(pi, s[si]) : 0;
        if (len > 0) {
            pi += len;
            ++si;
        } else if (starAt >= 0) {
            pi = starAt;
            si = ++starFrom;
        } else {
            return false;
        }
    }
    while (pi < p.size() && isPercent(pi)) ++pi;
    return pi == p.size();
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) { sqlite3_result_null(ctx); return; }
    QString pattern = textArg(argv[0]);
    QString value = textArg(argv[1]);
    QChar esc;
    if (argc > 2 && !isNull(argv[2])) {
        QString e = textArg(argv[2]);
        if (!e.isEmpty()) esc = e[0];
    }
    sqlite3_result_int(ctx, likeMatch(pattern, value, esc) ? 1 : 0);
}

} // namespace

void registerTextFunctions(sqlite3* db)
{
    fn<fnStr>(db, "kv_str", 1);
    fn<fnFloatText>(db, "kv_floattext", 1);
    fn<fnFloatText>(db, "kv_floattext", 3);
    attemptFn<fnFloatText>(db, "kv_try_floattext", 3);
    fn<fnMoneyStr>(db, "kv_moneystr", 2);
    fn<fnNumFit>(db, "kv_numfit", 4);
    attemptFn<fnNumFit>(db, "kv_try_numfit", 4);
    fn<fnStrFmt>(db, "kv_strfmt", 1);
    fn<fnStrFmt>(db, "kv_strfmt", 2);
    fn<fnStrFmt>(db, "kv_strfmt", 3);
    fn<fnChar>(db, "kv_char", 2);
    fn<fnLen>(db, "kv_len", 1);
    fn<fnFit>(db, "kv_fit", 2);
    fn<fnFit>(db, "kv_fit", 3);
    fn<fnLeft>(db, "kv_left", 2);
    fn<fnRight>(db, "kv_right", 2);
    fn<fnCharIndex>(db, "kv_charindex", 2);
    fn<fnCharIndex>(db, "kv_charindex", 3);
    fn<fnReplicate>(db, "kv_replicate", 2);
    fn<fnSpace>(db, "kv_space", 1);
    fn<fnReplace>(db, "kv_replace", 3);
    fn<fnSubstring>(db, "kv_substring", 3);
    fn<fnCharCode>(db, "kv_charcode", 2);
    fn<fnDataLength>(db, "kv_datalength", 2);
    fn<fnLike>(db, "like", 2);
    fn<fnLike>(db, "like", 3);
}

} // namespace kvtsql
