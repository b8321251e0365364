#pragma once
// Inside the export writer, not part of its interface: the rules by which a
// cell's value becomes what a file holds, shared by the file formats, and the
// provider of each format (ExportMarkup.cpp: text, HTML, XML; ExportXls.cpp:
// Excel workbooks).
#include "ExportWriter.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>

namespace kvui::exportformats {

bool isNumber(const QVariant& v);
bool isDate(const QVariant& v);
QDateTime toDateTime(const QVariant& v);
bool hasTime(const QVariant& v);
// A date as a spreadsheet program counts it in its own files (an HTML page's
// cell values): days since 1899-12-30, the time as the fraction of its day.
double daySerial(const QVariant& v);
// A date as an .xls workbook counts it (SpreadsheetDays.h), the time as the
// fraction of its day; false for a date before 1900, which the workbook keeps
// as its text.
bool workbookDaySerial(const QVariant& v, double* serial);
// Numbers in the C locale with up to 15 significant digits in plain digits
// (no exponent), no grouping.
QString numberText(const QVariant& v);
// The text of a value as a reader of the file should see it.
QString plainText(const QVariant& v);

std::unique_ptr<ExportProvider> createTextProvider(const QString& fileName);
std::unique_ptr<ExportProvider> createHtmlProvider(const QString& fileName);
std::unique_ptr<ExportProvider> createXmlProvider(const QString& fileName);
std::unique_ptr<ExportProvider> createXlsProvider(const QString& fileName);

} // namespace kvui::exportformats
