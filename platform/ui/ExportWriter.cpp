#include "ExportWriter.h"
#include "DayNumbers.h"
#include "ExportFormats.h"
#include "SpreadsheetDays.h"
#include "WholeFile.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace kvui {

bool ExportCellStyle::operator==(const ExportCellStyle& o) const
{
    if (brushColor != o.brushColor || fontColor != o.fontColor || fontName != o.fontName || fontSize != o.fontSize
        || bold != o.bold || italic != o.italic || underline != o.underline || strikeOut != o.strikeOut
        || alignment != o.alignment)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!(borders[i] == o.borders[i]))
            return false;
    return true;
}

ExportCellStyle DefaultCellStyle()
{
    ExportCellStyle s;
    s.fontName = QStringLiteral("宋体");
    return s;
}

ExportCellStyle CellStyleOf(const QColor& ABrush, const QColor& AFontColor, const QFont& AFont, Qt::Alignment AAlign,
                            int ABorders, const QColor& ABorderColor, int AFontSize)
{
    ExportCellStyle s = DefaultCellStyle();
    s.brushColor = ABrush.isValid() ? ABrush : QColor(Qt::white);
    s.fontColor = AFontColor.isValid() ? AFontColor : QColor(Qt::black);
    s.fontName = AFont.family();
    s.fontSize = AFontSize > 0 ? AFontSize : AFont.pointSize() > 0 ? AFont.pointSize() : 9;
    s.bold = AFont.bold();
    s.italic = AFont.italic();
    s.underline = AFont.underline();
    s.strikeOut = AFont.strikeOut();
    s.alignment = AAlign & Qt::AlignRight ? Qt::AlignRight : AAlign & Qt::AlignHCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    for (int side = 0; side < 4; ++side)
        if (ABorderColor.isValid() && (ABorders & (1 << side)))
            s.borders[side] = ExportBorder{1, ABorderColor};
    return s;
}

// ---- scale

void ExportScale::arrange()
{
    if (m_arranged)
        return;
    std::sort(m_values.begin(), m_values.end());
    m_values.erase(std::unique(m_values.begin(), m_values.end()), m_values.end());
    m_arranged = true;
}

int ExportScale::indexOf(int position) const
{
    auto it = std::lower_bound(m_values.begin(), m_values.end(), position);
    return it != m_values.end() && *it == position ? int(it - m_values.begin()) : -1;
}

bool ExportScale::span(int from, int to, int& first, int& last) const
{
    if (to <= from || m_values.size() < 2)
        return false;
    // The first interval starting at or after from, the last one ending at or before to.
    auto lo = std::lower_bound(m_values.begin(), m_values.end(), from);
    auto hi = std::upper_bound(m_values.begin(), m_values.end(), to);
    first = int(lo - m_values.begin());
    last = int(hi - m_values.begin()) - 2;
    if (first < 0 || last < first || last >= visibleCount())
        return false;
    return true;
}

// ---- common cell cache

ExportProvider::ExportProvider(int kind, const QString& fileName) : m_kind(kind), m_fileName(fileName)
{
    m_defaultStyle = registerStyle(DefaultCellStyle());
}

ExportProvider::~ExportProvider() = default;

void ExportProvider::setRange(int columns, int rows)
{
    m_columns = std::max(0, columns);
    m_rows = std::max(0, rows);
    m_cells = QList<Cell>(qsizetype(m_columns) * m_rows);
    m_columnWidths = QList<int>(m_columns, 64);
    m_rowHeights = QList<int>(m_rows, 19);
}

void ExportProvider::setDefaultStyle(const ExportCellStyle& style)
{
    m_defaultStyle = registerStyle(style);
}

int ExportProvider::registerStyle(const ExportCellStyle& style)
{
    for (int i = 0; i < m_styles.size(); ++i)
        if (m_styles[i] == style)
            return i;
    m_styles.append(style);
    return int(m_styles.size()) - 1;
}

void ExportProvider::setColumnWidth(int col, int pixels)
{
    if (col >= 0 && col < m_columns)
        m_columnWidths[col] = pixels;
}

void ExportProvider::setRowHeight(int row, int pixels)
{
    if (row >= 0 && row < m_rows)
        m_rowHeights[row] = pixels;
}

ExportProvider::Cell* ExportProvider::at(int col, int row)
{
    if (col < 0 || row < 0 || col >= m_columns || row >= m_rows)
        return nullptr;
    return &m_cells[row * m_columns + col];
}

void ExportProvider::setCellStyle(int col, int row, int lastCol, int lastRow, int styleIndex)
{
    lastCol = std::min(lastCol, m_columns - 1);
    lastRow = std::min(lastRow, m_rows - 1);
    Cell* c = at(col, row);
    if (!c || lastCol < col || lastRow < row || styleIndex < 0 || styleIndex >= m_styles.size())
        return;
    for (int r = row; r <= lastRow; ++r)
        for (int k = col; k <= lastCol; ++k) {
            Cell* o = at(k, r);
            o->style = styleIndex;
            if (lastCol > col || lastRow > row) {
                // A new merge takes over whatever merges it overlaps.
                o->mergeAcross = o->mergeDown = 0;
                o->covered = (k != col || r != row);
            }
        }
    if (lastCol > col || lastRow > row) {
        c->mergeAcross = lastCol - col;
        c->mergeDown = lastRow - row;
    }
}

void ExportProvider::setCellFrame(int col, int row, int lastCol, int lastRow, int styleIndex)
{
    lastCol = std::min(lastCol, m_columns - 1);
    lastRow = std::min(lastRow, m_rows - 1);
    if (!at(col, row) || lastCol < col || lastRow < row || styleIndex < 0 || styleIndex >= m_styles.size())
        return;
    const ExportCellStyle frame = m_styles.at(styleIndex);
    for (int r = row; r <= lastRow; ++r)
        for (int k = col; k <= lastCol; ++k) {
            ExportCellStyle s = frame;
            const bool outer[4] = {k == col, r == row, k == lastCol, r == lastRow};
            for (int b = 0; b < 4; ++b)
                if (!outer[b])
                    s.borders[b] = ExportBorder();
            at(k, r)->style = registerStyle(s);
        }
}

void ExportProvider::setCellPicture(int col, int row, const QImage& image)
{
    if (Cell* c = at(col, row))
        c->picture = image;
}

void ExportProvider::setCellValue(int col, int row, const QVariant& value)
{
    if (Cell* c = at(col, row))
        c->value = value;
}

namespace {
// The collector that hears the cut cells of this thread's exports.
thread_local ExportCutCells* currentCutCells = nullptr;
}

void ExportProvider::commit()
{
    struct FileOutput : Output {
        explicit FileOutput(const QString& name) : file(name) {}
        void write(const QByteArray& data) override { file.write(data); }
        kvos::WholeFileWriter file;
    } out(m_fileName);
    m_cutCells.clear();
    render(out);
    QString reason;
    if (!out.file.commit(&reason))
        throw ExportError(QStringLiteral("不能写入文件\"%1\": %2").arg(m_fileName, reason).toStdString());
    if (ExportCutCells* listener = currentCutCells)
        listener->cells += m_cutCells;
}

QString CellAddress(int col, int row)
{
    QString letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

ExportCutCells::ExportCutCells() : m_outer(currentCutCells)
{
    currentCutCells = this;
}

ExportCutCells::~ExportCutCells()
{
    currentCutCells = m_outer;
}

// ---- values as the files hold them

namespace exportformats {

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float:
        // not a number or infinite: no file format holds it as a number
        return std::isfinite(v.toDouble());
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char: case QMetaType::UChar: case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isDate(const QVariant& v) { return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime; }

QDateTime toDateTime(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

bool hasTime(const QVariant& v) { return v.typeId() == QMetaType::QDateTime && v.toDateTime().time() != QTime(0, 0); }

double daySerial(const QVariant& v)
{
    const QDateTime dt = toDateTime(v);
    return kvos::DayNumberOfDateTime(dt);
}

bool workbookDaySerial(const QVariant& v, double* serial)
{
    const QDateTime dt = toDateTime(v);
    qint64 day = 0;
    if (!spreadsheetdays::dayOfDate(dt.date(), &day))
        return false;
    *serial = double(day) + dt.time().msecsSinceStartOfDay() / 86400000.0;
    return true;
}

QString numberText(const QVariant& v)
{
    if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float)
        return v.toString();
    const double d = v.toDouble();
    const QString shortest = QString::number(d, 'g', 15);
    if (!std::isfinite(d) || !shortest.contains(u'e'))
        return shortest;
    // Plain digits as the views show a number, never an exponent: the
    // decimals that keep its 15 significant digits, trailing zeros dropped.
    const int magnitude = int(std::floor(std::log10(std::fabs(d))));
    QString text = QString::number(d, 'f', std::max(0, 14 - magnitude));
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString plainText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (isNumber(v))
        return numberText(v);
    if (isDate(v))
        return toDateTime(v).toString(hasTime(v) ? QStringLiteral("yyyy/MM/dd HH:mm:ss") : QStringLiteral("yyyy/MM/dd"));
    return v.toString();
}

} // namespace exportformats

std::unique_ptr<ExportProvider> ExportProvider::create(int kind, const QString& fileName)
{
    switch (kind) {
    case ExportHtml:
        return exportformats::createHtmlProvider(fileName);
    case ExportXml:
        return exportformats::createXmlProvider(fileName);
    case ExportText:
        return exportformats::createTextProvider(fileName);
    case ExportXls:
        return exportformats::createXlsProvider(fileName);
    default:
        throw ExportError(QStringLiteral("不支持的导出类型(%1)").arg(kind).toStdString());
    }
}

} // namespace kvui
