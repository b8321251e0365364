/*
 * Shared helpers for banded grid views: RAII guards for the wait cursor and an owner mark, setup
 * of the control and its data-cell draw hook, restoring saved column positions and sorts from
 * view-scheme text, command state and record-count text, export and print, and values written as
 * SQL literals. ApplyColumnPositions gathers every column's position, overlays what the saved
 * scheme holds, sorts the records, applies them, and only then tells ColumnFit that the layout is
 * set. RunExport runs a caller's writer under a wait cursor and reports the result.
 * PrintViewWithLink loads the saved print settings into a report link, runs one print command, and
 * hands the settings text back.
 */
#include "untBandedViewSupport.h"
#include "SqlText.h"

#include "ColumnFit.h"
#include "ExportWriter.h"
#include "PrintLink.h"
#include "UCommon.h"
#include "clsGridView.h"
#include "untApplication.h"
#include "untCommonUI.h"
#include "untComponentPrint.h"
#include "untInfoObjectDef.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString ExportTitle = QStringLiteral("导出数据");
// Description and pattern pairs joined by bars, with .xls first to match the default name that
// AskExportFileName offers.
const QString ExportFilter = QStringLiteral("Excel 工作簿 (*.xls)|*.xls") + u'|' + QStringLiteral("网页 (*.html)|*.html")
    + u'|' + QStringLiteral("XML 数据 (*.xml)|*.xml") + u'|' + QStringLiteral("文本文档 (*.txt)|*.txt");
// FormatMessage fills %s with the file name.
const QString ExportFailed = QStringLiteral("导出数据至文档\"%s\"出现错误!");
// An .xls cell holds so many characters; the file was written with these cut.
const QString ExportCellsCut = QStringLiteral(
    "导出完成, 但以下%d个单元格的文本超过%d个字符 (Excel 工作簿单元格的上限), 文档中只保留了前%d个字符:\r\r%s\r\r"
    "如需完整的文本, 请导出为 XML 数据 (*.xml) 或文本文档 (*.txt)。");
const QString PrintToFileFailed = QStringLiteral("打印到文件\"%s\"出现错误!");
// Filled as position then count, e.g. 3 and 120 give "3 / 120".
const QString CountText = QStringLiteral("%1 / %2");
// Separates sort entries and marks where each entry begins.
const QString Bar = QStringLiteral("|");

} // namespace

// ---- cursor and owner mark -------------------------------------------------------

TWaitCursor::TWaitCursor()
{
    // Qt keeps override cursors on a stack, so each instance pairs with the single restore in its
    // destructor, and nested guards unwind in order.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TWaitCursor::~TWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

TOwnerViewScope::TOwnerViewScope(QObject* AControl, const char* AProperty, QObject* AView)
    : FControl(AControl)
    , FProperty(AProperty)
    , FPrevious(AControl->property(AProperty))
{
    FControl->setProperty(FProperty, QVariant::fromValue<QObject*>(AView));
}

TOwnerViewScope::~TOwnerViewScope()
{
    FControl->setProperty(FProperty, FPrevious);
}

// ---- the control -----------------------------------------------------------------

void PrepareViewControl(kvui::BandedView* AView)
{
    AView->setEnterMovesToNextCell(true);
    AView->setEqualWidthTagGroups(true);
    for (int i = 0; i < AView->bandCount(); ++i) {
        AView->band(i).movable = false;
        AView->band(i).width = 0;
    }
}

void SetDataCellDrawHook(kvui::BandedView* AView, std::function<void(kvui::CellDraw&)> ADraw)
{
    // A hook that is already installed is kept, so later calls change nothing.
    if (AView->customDrawHook())
        return;
    AView->setCustomDrawHook([draw = std::move(ADraw)](kvui::CellDraw& cell) {
        // Only data rows reach ADraw; rows of any other kind keep the default drawing.
        if (cell.row.kind == kvui::RowRef::Data)
            draw(cell);
    });
}

QString FieldColumnCaption(const QString& AFieldName)
{
    // Only the first backslash splits the name: "A\B\C" gives "B\C", and a name without one is
    // returned whole.
    const qsizetype slash = AFieldName.indexOf(u'\\');
    return slash >= 0 ? AFieldName.mid(slash + 1) : AFieldName;
}

// ---- positions and sorts ---------------------------------------------------------

void PlaceColumnInOrder(kvui::Column* AColumn, QHash<int, int>& ANextColIndex)
{
    AColumn->setLineCount(1);
    AColumn->setRowIndex(0);
    // QHash::operator[] starts an unseen band at 0, so three columns in band 2 get column indexes
    // 0, 1 and 2.
    AColumn->setColIndex(ANextColIndex[AColumn->bandIndex()]++);
}

void ApplyColumnPositions(kvui::BandedView* AView, const QList<QPair<QString, QString>>& APositions,
                          const std::function<QString(kvui::Column*)>& AFieldName,
                          const std::function<bool(const QString& AFieldName)>& AShown)
{
    const int defaultBand = AView->defaultBandIndex();
    const auto inBand = [AView](int band) { return band >= 0 && band < AView->bandCount(); };

    // The working position of every column.
    QList<TGridColumnPosition> records;
    for (kvui::Column* column : AView->columns()) {
        TGridColumnPosition p;
        p.Column = column;
        p.BandIndex = column->bandIndex();
        p.ColIndex = column->colIndex();
        p.RowIndex = column->rowIndex();
        p.LineCount = column->lineCount();
        p.Width = column->width();
        p.Visible = column->isVisible();
        const QString name = AFieldName(column);
        // Columns with a positive tag or no field name keep their current position, width and
        // visibility, yet they still take part in the sort below.
        if (column->tag() <= 0 && !name.isEmpty()) {
            if (!inBand(p.BandIndex))
                p.BandIndex = defaultBand;
            QString code;
            if (FindViewSchemeItem(APositions, name, code)) {
                int bandID = -1, colIndex = p.ColIndex, rowIndex = p.RowIndex, lineCount = p.LineCount, width = p.Width;
                // The result is how many fields were decoded, in a fixed order; a result of 3
                // updates the band, column and row and keeps the current line count and width.
                const int read = DecodeColumnPosition(code, bandID, colIndex, rowIndex, lineCount, width);
                if (read >= 1) {
                    const int band = AView->bandIndexById(bandID);
                    // An ID that names no band leaves the band as it was.
                    if (band >= 0)
                        p.BandIndex = band;
                }
                if (read >= 2)
                    p.ColIndex = colIndex;
                if (read >= 3)
                    p.RowIndex = rowIndex;
                if (read >= 4)
                    p.LineCount = std::max(1, lineCount);
                if (read >= 5)
                    p.Width = width;
            }
            p.Visible = AShown(name);
            column->setVisible(false);
        }
        records.append(p);
    }

    // Applied in band, row, column and line order.
    std::stable_sort(records.begin(), records.end(), [](const TGridColumnPosition& a, const TGridColumnPosition& b) {
        // The sort is stable, so columns with equal positions keep their original order.
        return CompareColumnPositions(a, b) < 0;
    });
    for (const TGridColumnPosition& p : std::as_const(records)) {
        kvui::Column* column = p.Column;
        // Only movable columns in a valid band are moved, but width and visibility apply to every
        // column.
        if (column->isMovable() && inBand(p.BandIndex)) {
            column->setPosition(p.BandIndex, p.RowIndex, p.ColIndex);
            column->setLineCount(p.LineCount);
        }
        column->setWidth(p.Width);
        column->setVisible(p.Visible);
        // Bands are only ever made visible here, never hidden.
        if (p.Visible && inBand(p.BandIndex))
            AView->band(p.BandIndex).visible = true;
    }

    // The widths set here are where fitting starts: each column widens to its
    // caption and values once rows show.
    kvui::ColumnFit::of(AView)->layoutApplied();
}

QList<TViewSchemeSort> ReadViewSchemeSorts(const QString& AParams)
{
    // Text such as "A:1|B:0" becomes the lines "A=1" and "B=0", which give the pairs (A,"1") and
    // (B,"0"). A line without '=' gives an empty second part, and an empty section gives a single
    // entry whose name is empty.
    const QStringList lines =
        ReadViewSchemeParam(AParams, SortsSection).replace(u':', u'=').replace(u'|', u'\n').split(u'\n');
    QList<TViewSchemeSort> sorts;
    sorts.reserve(lines.size());
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        sorts.append({eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1)});
    }
    return sorts;
}

void AppendSortedColumns(QString& ASortText, const QList<kvui::Column*>& AColumns,
                         const std::function<QString(kvui::Column*)>& AFieldName, const QString& ASuffix)
{
    for (kvui::Column* column : AColumns) {
        const QString name = AFieldName(column);
        // Matching on "|name:" finds whole entries only, so a name that is already listed keeps
        // its first direction.
        if (name.isEmpty() || ASortText.contains(Bar + name + u':'))
            continue;
        // Starting from "|A:0" with columns A, and B sorted descending, and an empty suffix, the
        // result is "|A:0|B:1".
        ASortText += Bar + name + u':' + (column->sortOrder() == Qt::DescendingOrder ? u'1' : u'0') + ASuffix;
    }
}

// ---- command states --------------------------------------------------------------

TCommandState FillCommandState(const kvui::BandedView* AView, int ASelectedCount)
{
    // Anything else gives an empty state: disabled, not checked, not hidden.
    return AView && AView->editingEnabled() && !AView->isReadOnly() && ASelectedCount > 0 ? TCommandState(csEnabled)
                                                                                           : TCommandState();
}

QString RecordCountText(int APosition, int ACount)
{
    return CountText.arg(APosition).arg(ACount);
}

void ShowRecordCount(const QString& AText)
{
    // Does nothing when there is no application object.
    if (InfoApplication)
        InfoApplication->ShowStatusMessage(AText, mkCount);
}

// ---- export and print ------------------------------------------------------------

bool AskExportFileName(const QString& ABaseName, QString& AFileName)
{
    return ExecuteSaveFileDialog(ExportTitle, ABaseName + QStringLiteral(".xls"), QStringLiteral("xls"), ExportFilter,
                                 AFileName);
}

QString ExportKindOfFile(const QString& AFileName)
{
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    // The suffix is compared in lower case, so "x.HTML" gives "html". Any other suffix, or none,
    // falls back to "xls".
    if (ext == QLatin1String("html") || ext == QLatin1String("xml") || ext == QLatin1String("txt"))
        return ext;
    return QStringLiteral("xls");
}

void RunExport(const QString& AFileName, const std::function<void()>& AWrite)
{
    bool done = false;
    kvui::ExportCutCells cut;
    {
        TWaitCursor wait;
        // Only std::exception is caught here; any other exception passes to the caller.
        try {
            AWrite();
            done = true;
        } catch (const std::exception&) {
            done = false;
        }
    }
    // By this point the block has closed, so the wait cursor is restored before any message box
    // opens.
    if (done && !cut.cells.isEmpty()) {
        // the first twenty cells by name, the rest counted
        QString cells = cut.cells.mid(0, 20).join(QStringLiteral(", "));
        if (cut.cells.size() > 20)
            cells += QStringLiteral(" 等");
        // The placeholders take, in order, the number of cut cells, the limit twice, and the list
        // of cells.
        ShowWarning(FormatMessage(ExportCellsCut, {int(cut.cells.size()), kvui::XlsCellTextLimit, kvui::XlsCellTextLimit, cells}));
    } else if (done)
        ShowInfo(UCommonText::Finished);
    else
        ShowError(FormatMessage(ExportFailed, {AFileName}));
}

void PrintViewWithLink(const QMetaObject& ALinkClass, kvui::BandedView* AView, QWidget* AParent, QString& APrintSetting,
                       int ACommandIndex, const std::function<void(kvui::PrintSettings&)>& ASetup)
{
    kvui::PrintLink* link = nullptr;
    QString failedFile;
    try {
        link = GetComponentReportLink(ALinkClass);
        // No link for this class means nothing is printed and no message is shown.
        if (!link)
            return;
        // The saved settings are loaded first, so anything ASetup changes overrides them.
        if (!APrintSetting.isEmpty())
            link->setSettingsText(APrintSetting);
        ASetup(link->settings());
        // The printed cells take their colours from the same hook as the screen
        // (printing asks it with selected and focused off).
        link->setView(AView);
        switch (ACommandIndex) {
        case Commands::PageSetup:
            link->pageSetup(AParent);
            break;
        case Commands::ReportDesign:
            link->designReport(AParent);
            break;
        case Commands::Print:
            link->print(AParent, true);
            failedFile = link->failedFile();
            break;
        // PrintPreview, and any other command index, opens the preview.
        default:
            link->preview(AParent);
            failedFile = link->failedFile();
            break;
        }
        link->setView(nullptr);
        // The settings text is written back only after the command succeeds; on an exception
        // APrintSetting keeps the value it came in with.
        APrintSetting = link->settingsText();
    } catch (...) {
        // printing problems never reach the user as errors
        if (link)
            link->setView(nullptr);
    }
    // but a file printed to that could not be written is no printout: the
    // user is told, as for an export
    if (!failedFile.isEmpty())
        ShowError(FormatMessage(PrintToFileFailed, {failedFile}));
}

// ---- values as SQL ---------------------------------------------------------------

QString DateSqlLiteral(const QDateTime& ADateTime, bool AWithMilliseconds)
{
    QString text;
    // A midnight time gives only the eight-digit date. Milliseconds are written only when they are
    // asked for and are not zero; otherwise the value is cut to whole seconds.
    if (ADateTime.time() == QTime(0, 0))
        text = ADateTime.toString(QStringLiteral("yyyyMMdd"));
    else if (AWithMilliseconds && ADateTime.time().msec() != 0)
        text = ADateTime.toString(QStringLiteral("yyyyMMdd hh:mm:ss.zzz"));
    else
        text = ADateTime.toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
    return u'\'' + text + u'\'';
}

bool IsFloatValue(const QVariant& AValue)
{
    const int t = AValue.typeId();
    return t == QMetaType::Double || t == QMetaType::Float;
}

bool IsOrdinalValue(const QVariant& AValue)
{
    // Booleans count as ordinal along with the whole-number types.
    return AValue.typeId() == QMetaType::Bool || kvado::IsWholeNumberType(AValue.typeId());
}

bool IsTextValue(const QVariant& AValue)
{
    const int t = AValue.typeId();
    // Byte arrays count as text here.
    return t == QMetaType::QString || t == QMetaType::QChar || t == QMetaType::QByteArray;
}

QString ValueSqlLiteral(const QVariant& AValue)
{
    return kvado::SqlLiteral(AValue, kvado::EmptyText::Null);
}
