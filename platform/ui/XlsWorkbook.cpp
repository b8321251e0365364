#include "XlsWorkbook.h"
#include "DayNumbers.h"
#include "SpreadsheetDays.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "XlsCompoundFile.h"

#include <cmath>

namespace kvui {

namespace {

// The built-in number formats that the workbook need not list.
QString builtinFormat(int index)
{
    switch (index) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 14: return QStringLiteral("yyyy/mm/dd");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy/mm/dd h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("General");
    }
}

// The format's first section without quoted texts, escapes and bracketed parts.
QString formatTokens(const QString& format)
{
    QString out;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (quoted) {
            if (c == u'"') quoted = false;
            continue;
        }
        if (c == u'"') { quoted = true; continue; }
        if (c == u'\\' || c == u'_' || c == u'*') { ++i; continue; }
        if (c == u'[') { ++bracket; continue; }
        if (c == u']') { bracket = std::max(0, bracket - 1); continue; }
        if (bracket) continue;
        if (c == u';') break;
        out += c;
    }
    return out;
}

bool hasDatePart(const QString& tokens)
{
    const QString t = tokens.toLower();
    return t.contains(u'y') || t.contains(u'd') || (t.contains(u'm') && !t.contains(u'h') && !t.contains(u's'));
}
bool hasTimePart(const QString& tokens)
{
    const QString t = tokens.toLower();
    return t.contains(u'h') || t.contains(u's');
}

QString generalNumber(double value)
{
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 10).toUpper();
}

// The sections of a format (positive;negative;zero;text), split outside quotes.
QStringList formatSections(const QString& format)
{
    QStringList sections;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\\' && !quoted && i + 1 < format.size()) {
            cur += c;
            cur += format[++i];
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            sections << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    sections << cur;
    return sections;
}

// One piece of a date or time format.
struct DateToken {
    enum Kind { Literal, Year, Month, Day, Hour, Minute, Second, Fraction, AmPm, Elapsed } kind = Literal;
    QString text;   // a literal's text, an AM/PM marker's form, an elapsed unit's letter
    int width = 0;
};

QList<DateToken> dateTokens(const QString& section)
{
    QList<DateToken> tokens;
    auto literal = [&tokens](const QString& text) {
        if (!tokens.isEmpty() && tokens.last().kind == DateToken::Literal)
            tokens.last().text += text;
        else
            tokens.append(DateToken{DateToken::Literal, text, 0});
    };
    auto run = [&section](qsizetype i, QChar c) {
        qsizetype n = 0;
        while (i + n < section.size() && section[i + n].toLower() == c)
            ++n;
        return int(n);
    };
    for (qsizetype i = 0; i < section.size();) {
        const QChar c = section[i];
        const QChar lower = c.toLower();
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            literal(section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1));
            i = end < 0 ? section.size() : end + 1;
        } else if (c == u'\\') {
            if (i + 1 < section.size())
                literal(section.mid(i + 1, 1));
            i += 2;
        } else if (c == u'_') {
            literal(QStringLiteral(" "));
            i += 2;
        } else if (c == u'*') {
            i += 2;
        } else if (c == u'[') {
            const qsizetype end = section.indexOf(u']', i);
            const QString inside = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1).toLower();
            if (!inside.isEmpty() && (inside.count(inside[0]) == inside.size())
                && (inside[0] == u'h' || inside[0] == u'm' || inside[0] == u's'))
                tokens.append(DateToken{DateToken::Elapsed, QString(inside[0]), int(inside.size())});
            i = end < 0 ? section.size() : end + 1;   // colours, locales and conditions show nothing
        } else if (section.mid(i, 5).compare(QStringLiteral("AM/PM"), Qt::CaseInsensitive) == 0) {
            tokens.append(DateToken{DateToken::AmPm, section.mid(i, 5), 0});
            i += 5;
        } else if (section.mid(i, 3).compare(QStringLiteral("A/P"), Qt::CaseInsensitive) == 0) {
            tokens.append(DateToken{DateToken::AmPm, section.mid(i, 3), 0});
            i += 3;
        } else if (section.mid(i, 5) == QStringLiteral("上午/下午")) {
            tokens.append(DateToken{DateToken::AmPm, section.mid(i, 5), 0});
            i += 5;
        } else if (lower == u'y' || lower == u'e') {
            const int n = run(i, lower);
            tokens.append(DateToken{DateToken::Year, QString(), lower == u'e' ? 4 : n});
            i += n;
        } else if (lower == u'm') {
            const int n = run(i, u'm');
            tokens.append(DateToken{DateToken::Month, QString(), n});
            i += n;
        } else if (lower == u'd') {
            const int n = run(i, u'd');
            tokens.append(DateToken{DateToken::Day, QString(), n});
            i += n;
        } else if (lower == u'h') {
            const int n = run(i, u'h');
            tokens.append(DateToken{DateToken::Hour, QString(), n});
            i += n;
        } else if (lower == u's') {
            const int n = run(i, u's');
            tokens.append(DateToken{DateToken::Second, QString(), n});
            i += n;
        } else if (c == u'.' && i + 1 < section.size() && section[i + 1] == u'0' && !tokens.isEmpty()
                   && (tokens.last().kind == DateToken::Second || tokens.last().kind == DateToken::Elapsed)) {
            const int n = std::min(3, run(i + 1, u'0'));
            tokens.append(DateToken{DateToken::Fraction, QString(), n});
            i += 1 + run(i + 1, u'0');
        } else if (c == u'@' || lower == u'g' || lower == u'b') {
            ++i;   // text place-holders and calendar marks show nothing of a date
        } else {
            literal(QString(c));
            ++i;
        }
    }
    // An m right after an hour or right before a second is a minute.
    int previous = -1;
    for (int k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind == DateToken::Literal)
            continue;
        if (tokens[k].kind == DateToken::Month && tokens[k].width <= 2) {
            const bool afterHour = previous >= 0
                                   && (tokens[previous].kind == DateToken::Hour
                                       || (tokens[previous].kind == DateToken::Elapsed && tokens[previous].text == u"h"));
            int next = k + 1;
            while (next < tokens.size() && tokens[next].kind == DateToken::Literal)
                ++next;
            const bool beforeSecond = next < tokens.size()
                                      && (tokens[next].kind == DateToken::Second
                                          || (tokens[next].kind == DateToken::Elapsed && tokens[next].text == u"s"));
            if (afterHour || beforeSecond)
                tokens[k].kind = DateToken::Minute;
        }
        previous = k;
    }
    return tokens;
}

QString padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

} // namespace

QString XlsWorkbook::columnName(int col)
{
    QString name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString XlsWorkbook::rowName(int row)
{
    return QString::number(row + 1);
}

QString XlsWorkbook::formatNumber(double value, const QString& format)
{
    if (format.isEmpty() || format.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0 || format == u"@")
        return generalNumber(value);
    // Negative numbers take the second section when there is one (without a
    // sign), zero the third; a section may be a text alone or name General.
    const QStringList sections = formatSections(format);
    QString section = sections.first();
    if (value < 0 && sections.size() > 1) {
        section = sections[1];
        value = -value;
    } else if (value == 0 && sections.size() > 2) {
        section = sections[2];
    }
    const QChar general(0xE000);
    section.replace(QStringLiteral("General"), QString(general), Qt::CaseInsensitive);
    // Literal text before and after the digits; the digit pattern in between.
    QString prefix, suffix, pattern;
    bool quoted = false, inDigits = false, afterDigits = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (quoted) {
            if (c == u'"') { quoted = false; continue; }
            (inDigits || afterDigits ? suffix : prefix) += c;
            continue;
        }
        if (c == u'"') { quoted = true; continue; }
        if (c == u'[') { const qsizetype e = section.indexOf(u']', i); i = e < 0 ? section.size() : e;
            continue; }
        if (c == u'\\') { if (i + 1 < section.size()) (inDigits || afterDigits ? suffix : prefix) += section[++i]; continue; }
        if (c == u'_' || c == u'*') { ++i; if (c == u'_') (inDigits || afterDigits ? suffix : prefix) += u' '; continue; }
        const bool digitChar = c == u'0' || c == u'#' || c == u'?' || c == u'.' || c == u',' || c == u'E' || c == u'e'
                               || ((c == u'+' || c == u'-') && inDigits && pattern.endsWith(u'E', Qt::CaseInsensitive));
        if (digitChar && !afterDigits) {
            inDigits = true;
            pattern += c;
        } else {
            if (inDigits) { afterDigits = true; inDigits = false; }
            (afterDigits ? suffix : prefix) += c;
        }
    }
    if (pattern.isEmpty()) {
        QString literal = prefix + suffix;
        return literal.replace(general, generalNumber(value));
    }
    if (prefix.contains(u'%') || suffix.contains(u'%'))
        value *= 100;
    const qsizetype ePos = pattern.indexOf(u'E', 0, Qt::CaseInsensitive);
    const QString mantissa = ePos >= 0 ? pattern.left(ePos) : pattern;
    const qsizetype dot = mantissa.indexOf(u'.');
    const QString fraction = dot >= 0 ? mantissa.mid(dot + 1) : QString();
    int decimals = 0;
    for (QChar c : fraction)
        if (c == u'0' || c == u'#' || c == u'?') ++decimals;
    QString body;
    if (ePos >= 0) {
        body = QString::number(value, 'E', decimals);
    } else {
        const bool thousands = (dot >= 0 ? mantissa.left(dot) : mantissa).contains(u',');
        QLocale c = QLocale::c();
        if (thousands)
            c.setNumberOptions(QLocale::DefaultNumberOptions);
        else
            c.setNumberOptions(QLocale::OmitGroupSeparator);
        body = c.toString(value, 'f', decimals);
    }
    return prefix + body + suffix;
}

QString XlsWorkbook::formatDateTime(const QDateTime& value, const QString& format)
{
    if (!value.isValid())
        return QString();
    QList<DateToken> tokens = dateTokens(formatSections(format).first());
    bool ampm = false, hasDate = false, hasTime = false;
    int decimals = -1;   // the finest part shown: -1 minutes or coarser, 0 seconds, 1-3 their fractions
    for (const DateToken& t : tokens) {
        switch (t.kind) {
        case DateToken::AmPm: ampm = true; break;
        case DateToken::Year: case DateToken::Month: case DateToken::Day: hasDate = true; break;
        case DateToken::Hour: case DateToken::Minute: hasTime = true; break;
        case DateToken::Second: hasTime = true; decimals = std::max(decimals, 0); break;
        case DateToken::Elapsed: hasTime = true; if (t.text == u"s") decimals = std::max(decimals, 0); break;
        case DateToken::Fraction: decimals = std::max(decimals, t.width); break;
        default: break;
        }
    }
    // A format that shows nothing of a date (General, a number format) shows
    // the date, and the time when there is one.
    if (!hasDate && !hasTime) {
        const QString fallback = value.time() == QTime(0, 0) ? QStringLiteral("yyyy/m/d")
                                                             : QStringLiteral("yyyy/m/d h:mm:ss");
        return formatDateTime(value, fallback);
    }
    // Seconds are rounded to what is shown; minutes and hours are cut.
    QDateTime v = value;
    if (decimals >= 0) {
        const qint64 unit = decimals == 0 ? 1000 : decimals == 1 ? 100 : decimals == 2 ? 10 : 1;
        const qint64 ms = v.time().msecsSinceStartOfDay();
        v = v.addMSecs((ms + unit / 2) / unit * unit - ms);
    }
    const QDate d = v.date();
    const QTime t = v.time();
    // Elapsed hours, minutes and seconds count from the day number 0.
    qint64 days = 0;
    if (!spreadsheetdays::dayOfDate(d, &days))
        days = kvos::DayZero().daysTo(d);
    static const char* const monthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                             "August", "September", "October", "November", "December"};
    static const char* const dayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    QString out;
    for (const DateToken& k : tokens) {
        switch (k.kind) {
        case DateToken::Literal: out += k.text; break;
        case DateToken::Year: out += k.width <= 2 ? padded(d.year() % 100, 2) : padded(d.year(), 4); break;
        case DateToken::Month: {
            const QString name = QString::fromLatin1(monthNames[d.month() - 1]);
            out += k.width == 1 ? QString::number(d.month()) : k.width == 2 ? padded(d.month(), 2)
                 : k.width == 3 ? name.left(3) : k.width == 5 ? name.left(1) : name;
            break;
        }
        case DateToken::Day: {
            const QString name = QString::fromLatin1(dayNames[d.dayOfWeek() - 1]);
            out += k.width == 1 ? QString::number(d.day()) : k.width == 2 ? padded(d.day(), 2)
                 : k.width == 3 ? name.left(3) : name;
            break;
        }
        case DateToken::Hour: {
            int h = t.hour();
            if (ampm)
                h = h % 12 == 0 ? 12 : h % 12;
            out += padded(h, std::min(k.width, 2));
            break;
        }
        case DateToken::Minute: out += padded(t.minute(), std::min(k.width, 2)); break;
        case DateToken::Second: out += padded(t.second(), std::min(k.width, 2)); break;
        case DateToken::Fraction: out += u'.' + padded(t.msec(), 3).left(k.width); break;
        case DateToken::AmPm: {
            const bool pm = t.hour() >= 12;
            if (k.text == QStringLiteral("上午/下午"))
                out += pm ? QStringLiteral("下午") : QStringLiteral("上午");
            else if (k.text.size() == 3)   // A/P in the case written
                out += pm ? k.text.mid(2, 1) : k.text.left(1);
            else
                out += k.text.at(0).isUpper() ? (pm ? QStringLiteral("PM") : QStringLiteral("AM"))
                                              : (pm ? QStringLiteral("pm") : QStringLiteral("am"));
            break;
        }
        case DateToken::Elapsed: {
            const qint64 seconds = days * 86400 + t.msecsSinceStartOfDay() / 1000;
            const qint64 n = k.text == u"h" ? seconds / 3600 : k.text == u"m" ? seconds / 60 : seconds;
            out += padded(n, k.width);
            break;
        }
        }
    }
    return out;
}

void XlsWorkbook::clear()
{
    m_fileName.clear();
    m_sheets.clear();
    m_formats.clear();
    m_1904 = false;
}

const XlsWorkbook::SheetData* XlsWorkbook::sheetData(int sheet) const
{
    return sheet >= 0 && sheet < m_sheets.size() ? m_sheets[sheet].data.get() : nullptr;
}
QString XlsWorkbook::sheetName(int sheet) const
{
    return sheet >= 0 && sheet < m_sheets.size() ? m_sheets[sheet].name : QString();
}
int XlsWorkbook::columnCount(int sheet) const
{
    const SheetData* d = sheetData(sheet);
    return d ? d->columns : 0;
}
int XlsWorkbook::rowCount(int sheet) const
{
    const SheetData* d = sheetData(sheet);
    return d ? d->rows : 0;
}
XlsCell XlsWorkbook::cell(int sheet, int col, int row) const
{
    const SheetData* d = sheetData(sheet);
    return d ? d->cells.value(key(col, row)) : XlsCell();
}
QList<XlsRange> XlsWorkbook::mergedAreas(int sheet) const
{
    const SheetData* d = sheetData(sheet);
    return d ? d->merged.areas() : QList<XlsRange>();
}
XlsRange XlsWorkbook::mergedAreaAt(int sheet, int col, int row) const
{
    const SheetData* d = sheetData(sheet);
    return d ? d->merged.at(col, row) : XlsRange();
}

QString XlsWorkbook::formatString(int index) const
{
    return m_formats.contains(index) ? m_formats.value(index) : builtinFormat(index);
}

bool XlsWorkbook::isDateTimeFormat(int index) const
{
    if (index < 0 || index > 255)
        return false;
    if ((index >= 14 && index <= 22) || (index >= 45 && index <= 47))
        return true;
    if (!m_formats.contains(index))
        return false;
    const QString tokens = formatTokens(m_formats.value(index));
    if (tokens.contains(u'0') || tokens.contains(u'#'))
        return tokens.contains(u'h', Qt::CaseInsensitive) || tokens.contains(u's', Qt::CaseInsensitive)
                   ? !tokens.contains(u'#') : false;
    return hasDatePart(tokens) || hasTimePart(tokens);
}

QString XlsWorkbook::displayText(int sheet, int col, int row) const
{
    const XlsCell c = cell(sheet, col, row);
    switch (c.type) {
    case XlsCellType::Empty: return QString();
    case XlsCellType::Text: return c.value.toString();
    case XlsCellType::Error: return c.value.toString();
    case XlsCellType::Boolean: return c.value.toDouble() != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case XlsCellType::DateTime: return formatDateTime(c.value.toDateTime(), formatString(c.format));
    case XlsCellType::Number: break;
    }
    // A number in a date or time format that is no date (past 9999-12-31, not
    // finite) shows as the number it is, not as the format's letters.
    if (isDateTimeFormat(c.format))
        return formatNumber(c.value.toDouble(), QString());
    return formatNumber(c.value.toDouble(), formatString(c.format));
}

bool XlsWorkbook::load(const QString& path, QString* error, const std::function<bool()>& AStop)
{
    clear();
    m_stop = AStop;
    m_stopped = false;
    auto fail = [this, error](const QString& text) {
        const bool stopped = m_stopped;
        clear();
        m_stop = nullptr;
        m_stopped = stopped;
        if (error) *error = stopped ? QString() : text;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("文件\"%1\"不存在或无法打开。").arg(path));
    const QByteArray data = file.readAll();
    file.close();
    if (data.isEmpty())
        return fail(QStringLiteral("文件\"%1\"是空文件, 无法读取。").arg(path));
    if (!data.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return fail(QStringLiteral("文件\"%1\"不是Excel 97-2003工作簿(*.xls), 无法读取。").arg(path));
    QByteArray stream;
    if (!readCompoundStream(data, {QStringLiteral("Workbook"), QStringLiteral("Book")}, stream))
        return fail(QStringLiteral("文件\"%1\"已损坏或不是Excel工作簿, 无法读取。").arg(path));
    QString reason;
    if (!readStream(stream, &reason))
        return fail(QStringLiteral("文件\"%1\": %2").arg(path, reason));
    m_fileName = path;
    m_stop = nullptr;
    return true;
}

QDateTime XlsWorkbook::serialToDateTime(double serial) const
{
    // Day numbers below 0 (dates before 1900, as a program counting on
    // backwards stores them) are read down to the year 1.
    static const qint64 firstDay = QDate(1, 1, 1).daysTo(kvos::DayZero());
    if (!std::isfinite(serial) || serial < -double(firstDay) || serial >= 2958466)
        return {};
    // Rounded to the millisecond first, so that a time a hair before midnight
    // is the next day's midnight, not this day's.
    const qint64 ms = std::llround(serial * 86400000.0);
    qint64 days = ms / 86400000, msOfDay = ms % 86400000;
    if (msOfDay < 0) {
        --days;
        msOfDay += 86400000;
    }
    if (days >= 2958466)
        return {};
    // The 1904 date system counts plain days from 1904-01-01; the 1900 system
    // has its 1900-02-29.
    const QDate date = m_1904 ? QDate(1904, 1, 1).addDays(days) : spreadsheetdays::dateOfDay(days);
    if (!date.isValid() || date.year() < 1)
        return {};
    return QDateTime(date, QTime(0, 0).addMSecs(int(msOfDay)));
}

QDateTime XlsWorkbook::serialDateTime(double serial, int format) const
{
    const QDateTime dt = serialToDateTime(serial);
    if (!dt.isValid())
        return {};
    const QString tokens = formatTokens(formatString(format));
    const bool date = hasDatePart(tokens) || !hasTimePart(tokens), time = hasTimePart(tokens);
    if (!time)
        return QDateTime(dt.date(), QTime(0, 0));
    // A time alone lies on 1899-12-30, unless the format counts elapsed hours,
    // minutes or seconds, which go on past a day.
    static const QRegularExpression elapsed(QStringLiteral("\\[(h+|m+|s+)\\]"), QRegularExpression::CaseInsensitiveOption);
    if (!date && !elapsed.match(formatString(format)).hasMatch())
        return QDateTime(kvos::DayZero(), dt.time());
    return dt;
}

} // namespace kvui
