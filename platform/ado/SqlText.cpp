/*
 * Turns values into SQL text and back: texts quoted, with N'...' when not ASCII, and unquoted
 * again; the end of a quoted run found; a QVariant written as its literal by meta type through
 * IsWholeNumberType, doubleText and SqlQuoted; and positional placeholders filled. The functions
 * keep no state, and IsSqlTextLiteral builds on SqlQuotedEnd.
 */
#include "SqlText.h"

#include "Ado.h"

#include <QDate>
#include <QDateTime>

#include <charconv>
#include <cmath>

namespace kvado {

namespace {

// An empty text counts as ASCII, so SqlQuoted gives it a plain '' with no N.
bool isAscii(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 127)
            return false;
    return true;
}


// A double as decimals an SQL text reads back as the same double.
QString doubleText(double v)
{
    if (!std::isfinite(v))
        throw EDatabaseError(QStringLiteral("The number %1 cannot be written into an SQL statement: only finite numbers are "
                                            "stored (a calculation divided by zero or overflowed).")
                                 .arg(std::isnan(v) ? QStringLiteral("NaN") : v > 0 ? QStringLiteral("+∞") : QStringLiteral("-∞")));
    if (v == 0)
        return QStringLiteral("0");
    QString text;
    // Eight decimals are tried first: 0.1 prints as 0.10000000, reads back as 0.1 and is trimmed
    // to "0.1". Otherwise to_chars in fixed form gives the shortest digits that read back exactly,
    // with no exponent; 400 chars hold the fixed form of the largest and the smallest doubles.
    const QString eight = QString::asprintf("%.8f", v);
    if (eight.toDouble() == v) {
        text = eight;
    } else {
        char buf[400];
        const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        text = QString::fromLatin1(buf, res.ptr - buf);
    }
    // Zeros are trimmed only after a decimal point, so 100 keeps its own zeros.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

bool IsWholeNumberType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

QString SqlQuoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    // ASCII is judged on the text before doubling, since doubling adds only quotes: O'Brien
    // becomes 'O''Brien'.
    return (isAscii(text) ? QStringLiteral("'") : QStringLiteral("N'")) + inner + u'\'';
}

QString SqlUnquoted(const QString& literal)
{
    QString t = literal.trimmed();
    // The N goes first and the quotes after, so N'it''s' gives it's; the size of at least 3 keeps
    // a lone "N'" from being cut.
    if (t.size() >= 3 && (t.startsWith(QLatin1String("N'")) || t.startsWith(QLatin1String("n'"))) && t.endsWith(u'\''))
        t.remove(0, 1);
    if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\''))
        return t.mid(1, t.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return t;
}

qsizetype SqlQuotedEnd(const QString& text, qsizetype from)
{
    // The scan starts past the opening quote and steps over a doubled quote as one pair: for
    // 'a''b' from 0 it skips 1..4 and returns 6.
    qsizetype i = from + 1;
    while (i < text.size()) {
        if (text[i] != u'\'')
            ++i;
        else if (i + 1 < text.size() && text[i + 1] == u'\'')
            i += 2;
        else
            return i + 1;
    }
    return -1;
}

bool IsSqlTextLiteral(const QString& text)
{
    const qsizetype open = text.startsWith(u'N') || text.startsWith(u'n') ? 1 : 0;
    // The literal's end must be the text's end: in 'a'b' the quoted run ends at 3, not 5, so it
    // fails.
    return text.size() >= open + 2 && text[open] == u'\'' && SqlQuotedEnd(text, open) == text.size();
}

QString SqlLiteral(const QVariant& value, EmptyText empty)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (IsWholeNumberType(type))
        return type == QMetaType::ULongLong || type == QMetaType::ULong ? QString::number(value.toULongLong())
                                                                         : QString::number(value.toLongLong());
    if (type == QMetaType::Double || type == QMetaType::Float)
        return doubleText(value.toDouble());
    // Dates have no separators, so the server reads them the same whatever its date order.
    if (type == QMetaType::QDate)
        return u'\'' + value.toDate().toString(QStringLiteral("yyyyMMdd")) + u'\'';
    if (type == QMetaType::QDateTime)
        return u'\'' + value.toDateTime().toString(QStringLiteral("yyyyMMdd HH:mm:ss.zzz")) + u'\'';
    const QString text = value.toString();
    if (text.isEmpty() && empty == EmptyText::Null)
        return QStringLiteral("null");
    return SqlQuoted(text);
}

// Example: "%1:s and %s" with args a, b, c gives "b and c", since a plain %s takes the arg after
// the last one used.
QString FormatPositional(const QString& pattern, const QStringList& args)
{
    QString out;
    out.reserve(pattern.size() + 64);
    int next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != u'%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        if (pattern[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        int index = -1;
        qsizetype k = j;
        while (k < pattern.size() && pattern[k].isDigit())
            ++k;
        // Digits count as an index only before a colon: in "%1s" the % is copied and "1s" follows
        // as plain text.
        if (k > j && k < pattern.size() && pattern[k] == u':') {
            index = pattern.mid(j, k - j).toInt();
            j = k + 1;
        }
        if (j < pattern.size() && (pattern[j] == u's' || pattern[j] == u'd')) {
            if (index < 0)
                index = next;
            out += args.value(index);
            next = index + 1;
            i = j;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace kvado
