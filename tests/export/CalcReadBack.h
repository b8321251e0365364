#pragma once
// Files opened by a spreadsheet program no one here wrote: LibreOffice Calc,
// headless, converts them into flat OpenDocument spreadsheets (.fods), whose
// first sheet is read back value by value with the kind Calc gave each cell.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <QXmlStreamReader>

#include "CalcConvert.h"

#include <cmath>

namespace calcreadback {

// The text of a text:p, with its spaces, tabs and line breaks.
inline void readParagraph(QXmlStreamReader& xml, QString& text)
{
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            text += xml.text();
        } else if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("s"))
                text += QString(std::max(1, xml.attributes().value(QStringLiteral("text:c")).toInt()), u' ');
            else if (xml.name() == QLatin1String("tab"))
                text += u'\t';
            else if (xml.name() == QLatin1String("line-break"))
                text += u'\n';
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
}

// One cell: a number, a date or date-time, a text, a truth value, or nothing.
inline QVariant readCell(QXmlStreamReader& xml)
{
    const QXmlStreamAttributes a = xml.attributes();
    const QString type = a.value(QStringLiteral("office:value-type")).toString();
    QString text;
    bool paragraphs = false;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("p")) {
                if (paragraphs)
                    text += u'\n';
                paragraphs = true;
                readParagraph(xml, text);
            } else {
                ++depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    if (type == QLatin1String("float") || type == QLatin1String("percentage") || type == QLatin1String("currency"))
        return a.value(QStringLiteral("office:value")).toDouble();
    if (type == QLatin1String("date")) {
        const QString v = a.value(QStringLiteral("office:date-value")).toString();
        if (v.contains(u'T'))
            return QDateTime::fromString(v, Qt::ISODateWithMs);
        return QDate::fromString(v, Qt::ISODate);
    }
    if (type == QLatin1String("boolean"))
        return a.value(QStringLiteral("office:boolean-value")) == QLatin1String("true");
    if (type == QLatin1String("string"))
        return a.hasAttribute(QStringLiteral("office:string-value")) ? a.value(QStringLiteral("office:string-value")).toString()
                                                                      : text;
    return QVariant();
}

} // namespace calcreadback

// The first sheet's cells, row by row, without the empty cells and rows at its
// end; AError gets a parse error.
inline QList<QVariantList> ReadFlatSpreadsheet(const QString& AFileName, QString* AError = nullptr)
{
    QList<QVariantList> rows;
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (AError)
            *AError = QStringLiteral("cannot read ") + AFileName;
        return rows;
    }
    QXmlStreamReader xml(&f);
    bool inTable = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("table") && xml.prefix() == QLatin1String("table")) {
            inTable = true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("table") && xml.prefix() == QLatin1String("table")) {
            break;
        } else if (inTable && xml.isStartElement() && xml.name() == QLatin1String("table-row")) {
            const int repeated = std::max(1, xml.attributes().value(QStringLiteral("table:number-rows-repeated")).toInt());
            QVariantList row;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("table-row"))
                    break;
                if (xml.isStartElement()
                    && (xml.name() == QLatin1String("table-cell") || xml.name() == QLatin1String("covered-table-cell"))) {
                    const int columns =
                        std::max(1, xml.attributes().value(QStringLiteral("table:number-columns-repeated")).toInt());
                    const QVariant value = calcreadback::readCell(xml);
                    for (int i = 0; i < std::min(columns, 1024); ++i)
                        row.append(value);
                }
            }
            while (!row.isEmpty() && !row.last().isValid())
                row.removeLast();
            for (int i = 0; i < std::min(repeated, row.isEmpty() ? 1 : 1024); ++i)
                rows.append(row);
        }
    }
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    if (AError)
        *AError = xml.hasError() ? xml.errorString() : QString();
    return rows;
}

// A value as the messages of a test show it: its kind and its value.
inline QString DescribeCalcValue(const QVariant& AValue)
{
    switch (AValue.typeId()) {
    case QMetaType::UnknownType: return QStringLiteral("empty");
    case QMetaType::Double: return QStringLiteral("number %1").arg(AValue.toDouble(), 0, 'g', 17);
    case QMetaType::QDate: return QStringLiteral("date ") + AValue.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime: return QStringLiteral("date-time ") + AValue.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::Bool: return QStringLiteral("truth value ") + AValue.toString();
    default: return QStringLiteral("text \"%1\"").arg(AValue.toString());
    }
}

// Whether Calc read the value written: the same kind and value (a number to
// its last bit but one, a time to the millisecond).
inline bool SameCalcValue(const QVariant& AExpected, const QVariant& AActual)
{
    if (AExpected.typeId() != AActual.typeId())
        return false;
    switch (AExpected.typeId()) {
    case QMetaType::UnknownType: return true;
    case QMetaType::Double: {
        const double e = AExpected.toDouble(), v = AActual.toDouble();
        return e == v || std::fabs(e - v) <= std::fabs(e) * 4e-16;
    }
    case QMetaType::QDateTime: return std::llabs(AExpected.toDateTime().msecsTo(AActual.toDateTime())) <= 1;
    default: return AExpected == AActual;
    }
}
