// The export writer's text, HTML and XML formats (see ExportWriter.h).
#include "ExportFormats.h"

#include <QBuffer>
#include <QRegularExpression>
#include <array>

namespace kvui::exportformats {

namespace {

QString colorText(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

// The text with every character that XML 1.0 (and so a strict reader of the
// file) refuses replaced: control characters other than tab and line breaks
// by a space, the non-characters U+FFFE and U+FFFF and halves of surrogate
// pairs that stand alone by U+FFFD. A database text may hold any of them.
QString markupText(const QString& s)
{
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        const char16_t u = ch.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') {
            r += u' ';
        } else if (u == 0xFFFE || u == 0xFFFF) {
            r += QChar::ReplacementCharacter;
        } else if (ch.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            r += ch;
            r += s[++i];
        } else if (ch.isSurrogate()) {
            r += QChar::ReplacementCharacter;
        } else {
            r += ch;
        }
    }
    return r;
}

QString xmlEscaped(const QString& s)
{
    const QString clean = markupText(s);
    QString r;
    r.reserve(clean.size());
    for (QChar ch : clean) {
        switch (ch.unicode()) {
        case '&': r += QLatin1String("&amp;"); break;
        case '<': r += QLatin1String("&lt;"); break;
        case '>': r += QLatin1String("&gt;"); break;
        case '"': r += QLatin1String("&quot;"); break;
        case '\n': r += QLatin1String("&#10;"); break;
        case '\r': break;
        default: r += ch;
        }
    }
    return r;
}

QString horizontalName(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral("Right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("Center");
    return QStringLiteral("Left");
}

// ---- text file: one line per row, cells joined by the separator (a tab when none is given)
class TextProvider : public ExportProvider {
public:
    TextProvider(const QString& f) : ExportProvider(ExportText, f) {}
    bool supportsSeparators() const override { return true; }
protected:
    void render(Output& stream) const override
    {
        // UTF-8 with a byte-order mark, so that spreadsheet programs read the Chinese texts right.
        stream.write(QByteArray("\xEF\xBB\xBF"));
        const QString sep = m_separators.value(0).isEmpty() ? QStringLiteral("\t") : m_separators.value(0);
        const QString begin = m_separators.value(1), end = m_separators.value(2);
        QString out;
        for (int r = 0; r < m_rows; ++r) {
            for (int c = 0; c < m_columns; ++c) {
                if (c > 0)
                    out += sep;
                QString t = plainText(cell(c, r).value);
                // A line break or tab inside a cell would break the rows and columns apart.
                t.replace(QLatin1String("\r\n"), QLatin1String(" "));
                t.replace(u'\r', u' ').replace(u'\n', u' ');
                if (sep == QLatin1String("\t"))
                    t.replace(u'\t', u' ');
                out += begin + t + end;
            }
            out += QLatin1String("\r\n");
            stream.flushText(out);
        }
        stream.flushText(out, 0);
    }
};

// ---- HTML page: one table, merged cells as column and row spans.
// A spreadsheet program that opens the page takes each cell's text and guesses
// its kind, so every cell says what it holds in the two ways such programs
// read: an attribute with the value and its number format (sdval, sdnum: the
// value in the C locale, the format in the United States' words), and the
// number format in the cell's class (mso-number-format). Texts are marked as
// texts, so a code keeps its leading zeros and "1E5" stays a text; dates come
// as dates; an empty cell is empty.
class HtmlProvider : public ExportProvider {
public:
    HtmlProvider(const QString& f) : ExportProvider(ExportHtml, f) {}
protected:
    enum Kind { Plain, Text, Date, DateTime, KindCount };
    static Kind kindOf(const Cell& c)
    {
        const QVariant& v = c.value;
        if (!c.picture.isNull() || plainText(v).isEmpty() || isNumber(v))
            return Plain;
        if (isDate(v))
            return hasTime(v) ? DateTime : Date;
        return Text;
    }
    static QString className(int style, Kind kind)
    {
        static const char* suffixes[KindCount] = {"", "-text", "-date", "-time"};
        return QStringLiteral("s%1%2").arg(style).arg(QLatin1String(suffixes[kind]));
    }
    // The value and format attributes of a cell of a kind.
    static QString valueAttributes(const QVariant& v, Kind kind)
    {
        switch (kind) {
        case Text:
            return QStringLiteral(" sdnum=\"1033;0;@\"");
        case Date:
        case DateTime:
            return QStringLiteral(" sdval=\"%1\" sdnum=\"1033;0;%2\"")
                .arg(QString::number(daySerial(v), 'g', 17),
                     kind == Date ? QStringLiteral("YYYY-MM-DD") : QStringLiteral("YYYY-MM-DD HH:MM:SS"));
        default:
            return isNumber(v) && !plainText(v).isEmpty()
                       ? QStringLiteral(" sdval=\"%1\" sdnum=\"1033;0;General\"").arg(numberText(v))
                       : QString();
        }
    }

    void render(Output& stream) const override
    {
        // The classes the cells need: one per style and kind of value.
        QList<std::array<bool, KindCount>> used(m_styles.size(), {false, false, false, false});
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < m_columns; ++c) {
                const Cell& cl = cell(c, r);
                if (!cl.covered)
                    used[cellStyleIndex(cl)][kindOf(cl)] = true;
            }

        QString o;
        o += QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>")
             + markupText(m_fileName.section(u'/', -1)).toHtmlEscaped() + QLatin1String("</title>\n<style>\n");
        // The grid's widths are where columns start; a page cannot be widened by
        // its reader, so a cell grows to show its whole value instead of cutting it.
        o += QLatin1String("table { border-collapse: collapse; }\n"
                           "td { white-space: nowrap; padding: 0 2px; }\n");
        static const char* sides[4] = {"left", "top", "right", "bottom"};
        static const char* formats[KindCount] = {"General", "\\@", "yyyy\\/mm\\/dd", "yyyy\\/mm\\/dd\\ hh\\:mm\\:ss"};
        for (int i = 0; i < m_styles.size(); ++i) {
            const ExportCellStyle& s = m_styles[i];
            QString fontName = markupText(s.fontName);
            fontName.remove(QRegularExpression(QStringLiteral("[\"<>\\\\]")));
            QString rule = QStringLiteral("background-color: %1; color: %2; font-family: \"%3\"; font-size: %4pt; "
                                          "text-align: %5;")
                               .arg(colorText(s.brushColor), colorText(s.fontColor), fontName, QString::number(s.fontSize),
                                    horizontalName(s.alignment).toLower());
            if (s.bold) rule += QLatin1String(" font-weight: bold;");
            if (s.italic) rule += QLatin1String(" font-style: italic;");
            if (s.underline || s.strikeOut)
                rule += QStringLiteral(" text-decoration:%1%2;")
                            .arg(s.underline ? QStringLiteral(" underline") : QString(),
                                 s.strikeOut ? QStringLiteral(" line-through") : QString());
            for (int b = 0; b < 4; ++b)
                if (s.borders[b].width > 0)
                    rule += QStringLiteral(" border-%1: %2px solid %3;")
                                .arg(QLatin1String(sides[b]))
                                .arg(s.borders[b].width)
                                .arg(colorText(s.borders[b].color));
            for (int k = 0; k < KindCount; ++k)
                if (used[i][k])
                    o += QStringLiteral(".%1 { %2 mso-number-format: \"%3\"; }\n")
                             .arg(className(i, Kind(k)), rule, QLatin1String(formats[k]));
        }
        o += QLatin1String("</style>\n</head>\n<body>\n<table cellspacing=\"0\" cellpadding=\"0\">\n");
        for (int c = 0; c < m_columns; ++c)
            o += QStringLiteral("<col width=\"%1\">\n").arg(columnWidth(c));
        for (int r = 0; r < m_rows; ++r) {
            o += QStringLiteral("<tr style=\"height: %1px\">").arg(rowHeight(r));
            for (int c = 0; c < m_columns; ++c) {
                const Cell& cl = cell(c, r);
                if (cl.covered)
                    continue;
                const Kind kind = kindOf(cl);
                o += QStringLiteral("<td class=\"%1\"").arg(className(cellStyleIndex(cl), kind));
                if (cl.mergeAcross > 0)
                    o += QStringLiteral(" colspan=\"%1\"").arg(cl.mergeAcross + 1);
                if (cl.mergeDown > 0)
                    o += QStringLiteral(" rowspan=\"%1\"").arg(cl.mergeDown + 1);
                if (cl.picture.isNull())
                    o += valueAttributes(cl.value, kind);
                o += u'>';
                if (!cl.picture.isNull()) {
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    cl.picture.save(&buffer, "PNG");
                    o += QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" height=\"%3\">")
                             .arg(QString::fromLatin1(png.toBase64()))
                             .arg(cl.picture.width())
                             .arg(cl.picture.height());
                } else {
                    QString t = markupText(plainText(cl.value)).toHtmlEscaped();
                    t.remove(u'\r');
                    o += t.replace(u'\n', QLatin1String("<br>"));
                }
                o += QLatin1String("</td>");
            }
            o += QLatin1String("</tr>\n");
            stream.flushText(o);
        }
        o += QLatin1String("</table>\n</body>\n</html>\n");
        stream.flushText(o, 0);
    }
};

// ---- spreadsheet XML workbook (the XML Spreadsheet 2003 format that
// spreadsheet programs open directly)
class XmlProvider : public ExportProvider {
public:
    XmlProvider(int kind, const QString& f) : ExportProvider(kind, f) {}
protected:
    void render(Output& stream) const override
    {
        QString o;
        o += QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
                           " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
                           " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
                           " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
                           " xmlns:html=\"http://www.w3.org/TR/REC-html40\">\n<Styles>\n");
        static const char* sides[4] = {"Left", "Top", "Right", "Bottom"};
        // Each style three times: for numbers and texts, for dates and for date
        // times. Every one states its number format: a spreadsheet program
        // gives a style without one the format of the style written before it,
        // and a number would show as a date.
        for (int i = 0; i < m_styles.size(); ++i)
            for (int variant = 0; variant < 3; ++variant) {
                const ExportCellStyle& s = m_styles[i];
                o += QStringLiteral("<Style ss:ID=\"s%1%2\">\n").arg(i).arg(
                    variant == 0 ? QString() : variant == 1 ? QStringLiteral("d") : QStringLiteral("t"));
                o += QStringLiteral("<Alignment ss:Horizontal=\"%1\" ss:Vertical=\"Center\"/>\n")
                         .arg(horizontalName(s.alignment));
                o += QLatin1String("<Borders>\n");
                for (int b = 0; b < 4; ++b)
                    if (s.borders[b].width > 0)
                        o += QStringLiteral("<Border ss:Position=\"%1\" ss:LineStyle=\"Continuous\" ss:Weight=\"%2\" "
                                            "ss:Color=\"%3\"/>\n")
                                 .arg(QLatin1String(sides[b]))
                                 .arg(std::min(3, s.borders[b].width))
                                 .arg(colorText(s.borders[b].color));
                o += QLatin1String("</Borders>\n");
                o += QStringLiteral("<Font ss:FontName=\"%1\" ss:Size=\"%2\" ss:Color=\"%3\"")
                         .arg(xmlEscaped(s.fontName), QString::number(s.fontSize), colorText(s.fontColor));
                if (s.bold) o += QLatin1String(" ss:Bold=\"1\"");
                if (s.italic) o += QLatin1String(" ss:Italic=\"1\"");
                if (s.underline) o += QLatin1String(" ss:Underline=\"Single\"");
                if (s.strikeOut) o += QLatin1String(" ss:StrikeThrough=\"1\"");
                o += QLatin1String("/>\n");
                o += QStringLiteral("<Interior ss:Color=\"%1\" ss:Pattern=\"Solid\"/>\n").arg(colorText(s.brushColor));
                if (variant == 1)
                    o += QLatin1String("<NumberFormat ss:Format=\"yyyy/mm/dd\"/>\n");
                else if (variant == 2)
                    o += QLatin1String("<NumberFormat ss:Format=\"yyyy/mm/dd hh:mm:ss\"/>\n");
                else
                    o += QLatin1String("<NumberFormat ss:Format=\"General\"/>\n");
                o += QLatin1String("</Style>\n");
            }
        o += QLatin1String("</Styles>\n<Worksheet ss:Name=\"Sheet1\">\n");
        o += QStringLiteral("<Table ss:ExpandedColumnCount=\"%1\" ss:ExpandedRowCount=\"%2\" x:FullColumns=\"1\" "
                            "x:FullRows=\"1\">\n")
                 .arg(m_columns)
                 .arg(m_rows);
        // Widths and heights in points (96 pixels to the inch).
        for (int c = 0; c < m_columns; ++c)
            o += QStringLiteral("<Column ss:Width=\"%1\"/>\n").arg(columnWidth(c) * 0.75, 0, 'f', 2);
        for (int r = 0; r < m_rows; ++r) {
            o += QStringLiteral("<Row ss:AutoFitHeight=\"0\" ss:Height=\"%1\">\n").arg(rowHeight(r) * 0.75, 0, 'f', 2);
            bool skipped = false;
            for (int c = 0; c < m_columns; ++c) {
                const Cell& cl = cell(c, r);
                if (cl.covered) {
                    skipped = true;
                    continue;
                }
                const QVariant& v = cl.value;
                const bool empty = !v.isValid() || v.isNull() || plainText(v).isEmpty();
                QString sid = QStringLiteral("s%1").arg(cellStyleIndex(cl));
                if (!empty && isDate(v))
                    sid += hasTime(v) ? u't' : u'd';
                o += QStringLiteral("<Cell");
                if (skipped)
                    o += QStringLiteral(" ss:Index=\"%1\"").arg(c + 1);
                skipped = false;
                o += QStringLiteral(" ss:StyleID=\"%1\"").arg(sid);
                if (cl.mergeAcross > 0)
                    o += QStringLiteral(" ss:MergeAcross=\"%1\"").arg(cl.mergeAcross);
                if (cl.mergeDown > 0)
                    o += QStringLiteral(" ss:MergeDown=\"%1\"").arg(cl.mergeDown);
                if (empty) {
                    o += QLatin1String("/>\n");
                    continue;
                }
                if (isNumber(v))
                    o += QStringLiteral("><Data ss:Type=\"Number\">%1</Data></Cell>\n").arg(numberText(v));
                else if (isDate(v))
                    o += QStringLiteral("><Data ss:Type=\"DateTime\">%1</Data></Cell>\n")
                             .arg(toDateTime(v).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
                else
                    o += QStringLiteral("><Data ss:Type=\"String\">%1</Data></Cell>\n").arg(xmlEscaped(plainText(v)));
            }
            o += QLatin1String("</Row>\n");
            stream.flushText(o);
        }
        o += QLatin1String("</Table>\n</Worksheet>\n</Workbook>\n");
        stream.flushText(o, 0);
    }
};

} // namespace

std::unique_ptr<ExportProvider> createTextProvider(const QString& fileName)
{
    return std::make_unique<TextProvider>(fileName);
}

std::unique_ptr<ExportProvider> createHtmlProvider(const QString& fileName)
{
    return std::make_unique<HtmlProvider>(fileName);
}

std::unique_ptr<ExportProvider> createXmlProvider(const QString& fileName)
{
    return std::make_unique<XmlProvider>(ExportXml, fileName);
}

} // namespace kvui::exportformats
