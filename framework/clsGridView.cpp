/*
 * Provides the grid-backed info view. It binds a banded grid's focus, double-click, summary and
 * cell-painting events to the view, turns view-scheme parameters into column placement, sorting,
 * grouping and footer totals, and writes the grid's state back into them. Column positions are
 * kept as fixed-offset base-36 codes; StoreColumnPositions and ApplyViewScheme share the same
 * name:code list in PositionsSection. Export and fill-values go through replaceable function-local
 * procedures. The record accessors and view position reach the grid through GridView and give an
 * empty or neutral result when it is absent.
 */
#include "clsGridView.h"

#include "dlgFillValues.h"

#include "DataSetSource.h"
#include "DisplayFormat.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "untCommonUI.h"
#include "ColumnFilter.h"
#include "untComponentPrint.h"
#include "untGridExportLink.h"
#include "untBandedViewSupport.h"

#include <QHash>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shown when no export procedure is installed for the chosen kind; FormatMessage puts the kind
// into the placeholder.
const QString ExportKindMissing = QStringLiteral("很抱歉, 暂时不能导出此类文档(*.%s)!");

const QString Bar = QStringLiteral("|");

// Stored widths are clamped to this range so they fit the two base-36 characters of a position
// code.
constexpr int MinStoredWidth = 20;
constexpr int MaxStoredWidth = 1295; // the largest two-digit base-36 number

// A base-36 digit's value, -1 for anything else.
int base36Digit(QChar c)
{
    // Upper-casing first makes letters case-insensitive, so 'z' and 'Z' both give 35.
    const char16_t u = c.toUpper().unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    return -1;
}

bool readBase36(const QString& code, int from, int count, int& value)
{
    // A part running past the end or containing a bad character returns false and leaves value
    // untouched; "1Z" reads as 1*36+35 = 71.
    if (from + count > code.size())
        return false;
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const int d = base36Digit(code[i]);
        if (d < 0)
            return false;
        v = v * 36 + d;
    }
    value = v;
    return true;
}

} // namespace

// ---- position codes and summary codes ------------------------------------------

QString EncodeColumnPosition(int ABandID, int AColIndex, int ARowIndex, int ALineCount, int AWidth)
{
    // Each part is clamped to what its characters can hold: 35 for one and 1295 for two. An
    // out-of-range value is stored as its nearest limit and does not spill into the next part.
    const auto part = [](int value, int max, int width) {
        return IntToBaseText(quint32(std::clamp(value, 0, max)), 36, width);
    };
    // The order is band (1 character), column index (2), row (1), line count (1), width (2);
    // DecodeColumnPosition reads the same offsets.
    return part(ABandID, 35, 1) + part(AColIndex, 1295, 2) + part(ARowIndex, 35, 1) + part(ALineCount, 35, 1)
        + part(std::clamp(AWidth, MinStoredWidth, MaxStoredWidth), MaxStoredWidth, 2);
}

int DecodeColumnPosition(const QString& ACode, int& ABandID, int& AColIndex, int& ARowIndex, int& ALineCount, int& AWidth)
{
    // The return value counts the parts read and stops at the first short or bad one. Earlier
    // targets are written; later ones keep their old values. For example, "103011Y" gives band 1,
    // column 3, row 0, one line and width 70 (1*36+34), and returns 5.
    const QString code = ACode.trimmed();
    struct Part {
        int from, count;
        int* target;
    };
    const Part parts[] = {{0, 1, &ABandID}, {1, 2, &AColIndex}, {3, 1, &ARowIndex}, {4, 1, &ALineCount}, {5, 2, &AWidth}};
    int read = 0;
    for (const Part& p : parts) {
        int value = 0;
        if (!readBase36(code, p.from, p.count, value))
            break;
        *p.target = value;
        ++read;
    }
    return read;
}

kvui::SummaryKind SummaryKindOfCode(const QString& ACode)
{
    bool ok = false;
    const int code = ACode.trimmed().toInt(&ok);
    // Non-numeric text and any number outside 1-4 both give None, which callers treat as no
    // summary.
    if (!ok)
        return kvui::SummaryKind::None;
    switch (code) {
    case 1:
        return kvui::SummaryKind::Sum;
    case 2:
        return kvui::SummaryKind::Count;
    case 3:
        return kvui::SummaryKind::Max;
    case 4:
        return kvui::SummaryKind::Min;
    default:
        return kvui::SummaryKind::None;
    }
}

QString SummaryFormatOfKind(kvui::SummaryKind AKind)
{
    switch (AKind) {
    case kvui::SummaryKind::Min:
        return SummaryMinFormat;
    case kvui::SummaryKind::Max:
        return SummaryMaxFormat;
    // Count, like Sum and any other kind, uses the sum format.
    default:
        return SummarySumFormat;
    }
}

TGridExportProcs& GridExportProcs()
{
    // Built once on first use. The returned reference lets callers replace the procedures, and
    // ExportData uses whatever is installed when it runs.
    static TGridExportProcs procs = [] {
        TGridExportProcs p;
        InstallGridExportProcs(p);
        return p;
    }();
    return procs;
}

TShowFillValuesDlgProc& ShowFillValuesDlgProc()
{
    // Starts as ShowFillValuesDlg and can be replaced or cleared through the returned reference;
    // ExecCommand skips the call when it is empty.
    static TShowFillValuesDlgProc proc = ShowFillValuesDlg;
    return proc;
}

QString StoreColumnPositions(kvui::BandedView* AView, QString& AParams,
                             const std::function<QString(kvui::Column*)>& AFieldName)
{
    // The stored positions as an ordered name=code list.
    auto positions = ViewSchemeNamedItems(ReadViewSchemeParam(AParams, PositionsSection).replace(u':', u'='));
    // The result lists the visible field names as "|a|b|" in column order. Columns are walked last
    // to first and prepended, so the first column ends up first. With nothing visible the result
    // is "|".
    QString fieldList = Bar;
    // Every governed column, from the last to the first.
    const QList<kvui::Column*> columns = AView->columns();
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        kvui::Column* column = *it;
        const QString name = AFieldName(column);
        // Columns with tag 1 or more, with no field name, or whose band is outside the view are
        // skipped, and their stored positions stay as they were.
        if (column->tag() >= 1 || name.isEmpty() || column->bandIndex() < 0 || column->bandIndex() >= AView->bandCount())
            continue;
        int itemIndex = -1;
        // Names match case-insensitively. A known name is updated in place, keeping the list
        // order, and a new one is appended.
        for (int i = 0; i < positions.size(); ++i)
            if (positions[i].first.compare(name, Qt::CaseInsensitive) == 0) {
                itemIndex = i;
                break;
            }
        int width = column->width();
        if (column->isVisible()) {
            fieldList = Bar + name + fieldList;
        } else if (itemIndex >= 0) {
            // A hidden column keeps the width it was given while it showed.
            int bandID = 0, colIndex = 0, rowIndex = 0, lineCount = 0, storedWidth = 0;
            // Only a code with all five parts supplies the width; a broken code leaves the hidden
            // column's current width.
            if (DecodeColumnPosition(positions[itemIndex].second, bandID, colIndex, rowIndex, lineCount, storedWidth) == 5)
                width = storedWidth;
        }
        const QString code = EncodeColumnPosition(AView->band(column->bandIndex()).id, column->colIndex(),
                                                   column->rowIndex(), column->lineCount(), width);
        if (itemIndex >= 0)
            positions[itemIndex].second = code;
        else
            positions.append({name, code});
    }
    // Written back with every item followed by "|".
    QString positionText;
    for (const auto& item : std::as_const(positions))
        positionText += item.first + u':' + item.second + Bar;
    AParams = WriteViewSchemeParam(AParams, PositionsSection, positionText);
    return fieldList;
}

// ---- TInfoGridView --------------------------------------------------------------

TInfoGridView::TInfoGridView(QWidget* AOwner, TInfoObjectDef* AObjectDef)
    : TCustomInfoView(AOwner, AObjectDef)
    , FDynamicColumns(std::make_unique<QList<kvui::Column*>>())
{
    // FDynamicColumns starts as an empty list, so ApplyViewScheme manages dynamic columns unless a
    // subclass resets the pointer.
    ViewScheme.Supports = voSupportAll;
}

TInfoGridView::~TInfoGridView() = default;

kvui::BandedGrid* TInfoGridView::GridView() const
{
    // Null when ViewComponent is not a BandedGrid; the methods below check for that.
    return qobject_cast<kvui::BandedGrid*>(ViewComponent);
}

void TInfoGridView::SetFocus()
{
    if (kvui::BandedGrid* grid = GridView())
        grid->setFocus();
    else
        TCustomInfoView::SetFocus();
}

void TInfoGridView::CalcSummary(kvui::SummaryState& AState, const QVariant& AValue, bool& ADone)
{
    // ADone is set first, so the grid treats the value as handled even when it is skipped. Nulls,
    // zeros and blank text are neither counted nor added, so Count counts only meaningful values:
    // for 0, 2 and 3, a Sum gets count 2 and value 5.
    ADone = true;
    if (!AValue.isValid() || AValue.isNull())
        return;
    if (IsFloatValue(AValue) && AValue.toDouble() == 0)
        return;
    if (IsOrdinalValue(AValue) && AValue.toLongLong() == 0)
        return;
    if (IsTextValue(AValue) && AValue.toString().trimmed().isEmpty())
        return;
    ++AState.count;
    if (AState.kind == kvui::SummaryKind::Count)
        return;
    if (!AState.value.isValid()) {
        // The first counted value seeds the state. Numbers are stored as double so the running sum
        // adds doubles, while Min and Max compare later values against it with compareValues.
        AState.value = kvui::isNumeric(AValue) ? QVariant(AValue.toDouble()) : AValue;
        return;
    }
    switch (AState.kind) {
    case kvui::SummaryKind::Min:
        if (kvui::compareValues(AValue, AState.value) < 0)
            AState.value = AValue;
        break;
    case kvui::SummaryKind::Max:
        if (kvui::compareValues(AValue, AState.value) > 0)
            AState.value = AValue;
        break;
    default:
        AState.value = AState.value.toDouble() + AValue.toDouble();
        break;
    }
}

void TInfoGridView::FetchCustomDrawFormat(const kvui::RowRef&, kvui::Column*, bool, bool, QColor&, QFont&, QColor&) {}

void TInfoGridView::InitializeView(const QString& AViewAsDetailID, const IInfoViewPtr& AMasterView)
{
    kvui::BandedGrid* grid = GridView();
    if (grid) {
        grid->beginUpdate();
        // Summaries over the selection when more than one record is selected.
        grid->setSummariesOverSelection(true);
        // Every footer and group summary goes through CalcSummary, so its skipping of zeros and
        // blanks applies to all of them.
        grid->setSummaryHook([this](kvui::SummaryState& state, const QVariant& value, bool& done) {
            CalcSummary(state, value, done);
        });
        grid->setShowIndicator(true);
        // Column filtering by the user, without regard to case, with the shared
        // look of the custom filter dialog.
        grid->setColumnFilteringEnabled(true);
        grid->columnFilter()->setCaseInsensitive(true);
        grid->customFilterDialogHook = &TCommonUI::GridFilterControlDialogShow;
        PrepareViewControl(grid);
        // Connected once per view, so calling InitializeView again does not duplicate each
        // handler.
        if (!FEventsConnected) {
            FEventsConnected = true;
            connect(grid, &kvui::BandedGrid::focusedRecordChanged, this, [this](int previous, int current) {
                // FFocusEventLock holds this off while rows are reloaded; a move to the same
                // record is ignored.
                if (previous != current && FFocusEventLock == 0)
                    DoFocusedRecordChanged();
            });
            // Cell painting asks FetchCustomDrawFormat, which does nothing here and is overridden
            // by TAutoGridView.
            SetDataCellDrawHook(grid, [this](kvui::CellDraw& cell) {
                FetchCustomDrawFormat(cell.row, cell.column, cell.selected, cell.focused, cell.background, cell.font,
                                      cell.textColor);
            });
            connect(grid, &kvui::BandedView::cellDoubleClicked, this, [this](int, kvui::Column*) {
                if (ObjectDef && ObjectDef->HasEditor)
                    ShowEditor(QString());
            });
        }
        // Columns already bound to a field get that field's caption and editor; fields without a
        // column are left to ApplyViewScheme.
        if (ObjectDef)
            for (const TInfoFieldDef& field : ObjectDef->Fields)
                if (kvui::Column* column = grid->columnByField(field.ID)) {
                    column->setCaption(FieldColumnCaption(field.Name));
                    SetupGridColumnEditor(field, column);
                }
        grid->endUpdate();
    }
    TCustomInfoView::InitializeView(AViewAsDetailID, AMasterView);
}

void TInfoGridView::ApplyViewScheme()
{
    kvui::BandedGrid* grid = GridView();
    // At least one band is needed, because new columns go into the default band.
    if (!grid || grid->bandCount() == 0)
        return;
    grid->beginUpdate();

    // 1. A clean grid: grouped columns shown, no grouping, sorting or summaries.
    for (kvui::Column* column : grid->groupedColumns())
        column->setVisible(true);
    // Grouping hides its columns (see step 7), so they are shown before grouping is cleared;
    // otherwise a column grouped by the old scheme would stay hidden.
    grid->clearGrouping();
    grid->clearSorting();
    for (kvui::Column* column : grid->columns()) {
        column->setFooterSummary(kvui::SummaryKind::None);
        column->setGroupSummary(kvui::SummaryKind::None);
    }

    // 2, 3. The fields shown, the default band and the stored positions.
    const QString fieldList = GetSchemeFieldList();
    const int defaultBand = grid->defaultBandIndex();
    // An empty positionText means no stored layout, which switches on PlaceColumnInOrder below.
    const QString positionText = ReadViewSchemeParam(ViewScheme.Params, PositionsSection).replace(u':', u'=');
    const auto positions = ViewSchemeNamedItems(positionText);

    // 4. Columns of their own for shown fields without a design-time column.
    if (FDynamicColumns) {
        // Columns added by the previous apply are removed and rebuilt, so a field dropped from the
        // list loses its column; design-time columns are never removed.
        for (kvui::Column* column : std::as_const(*FDynamicColumns))
            grid->removeColumn(column);
        FDynamicColumns->clear();
        QHash<int, int> nextColIndex;
        if (ObjectDef)
            for (const TInfoFieldDef& field : ObjectDef->Fields) {
                // List-hidden fields and fields the scheme doesn't name get no column of their
                // own; the visibility predicate below hides a design-time column for them.
                if (field.HideList || !DelimitedListContains(fieldList, field.ID, Bar))
                    continue;
                kvui::Column* column = grid->columnByField(field.ID);
                if (!column) {
                    column = grid->addColumn(field.Name, field.ID, defaultBand);
                    column->setEditable(false);
                    column->setSortable(!field.HideSort);
                    column->setFilterable(!field.HideFilter);
                    column->setWidth(70);
                    SetupGridColumnEditor(field, column);
                    FDynamicColumns->append(column);
                }
                if (positionText.isEmpty())
                    PlaceColumnInOrder(column, nextColIndex);
            }
    }

    // 5, 6. The working position of every column, applied in band, row, column and line order.
    ApplyColumnPositions(
        grid, positions, [](kvui::Column* AColumn) { return AColumn->fieldName(); },
        [&fieldList](const QString& AName) { return fieldList.contains(Bar + AName + Bar); });

    // 7. Sorting, grouping, footer and summaries.
    if (!InGridMode()) {
        // A sort code's first character '1' means descending, and a second character '1' also
        // groups by the column at level i and hides it. For example, "11" groups descending, "01"
        // groups ascending, and "1" only sorts descending.
        const QList<TViewSchemeSort> sorts = ReadViewSchemeSorts(ViewScheme.Params);
        for (int i = 0; i < sorts.size(); ++i) {
            const QString& name = sorts[i].FieldName;
            const QString& value = sorts[i].Code;
            if (name.isEmpty())
                continue;
            kvui::Column* column = grid->columnByField(name);
            // Columns outside any band are neither sorted nor grouped.
            if (!column || column->bandIndex() < 0)
                continue;
            const Qt::SortOrder order = value.startsWith(u'1') ? Qt::DescendingOrder : Qt::AscendingOrder;
            grid->sortBy(column, order, true);
            if (value.size() >= 2 && value[1] == u'1') {
                grid->groupBy(column, i);
                column->setVisible(false);
            }
        }

        const QString total = ReadViewSchemeParam(ViewScheme.Params, TotalSection);
        // A '0' as the first character of TotalSection turns the footer off. With the footer on, a
        // '0' as the second character turns group footers off, and an empty value leaves both on.
        const bool footer = !total.startsWith(u'0');
        grid->setShowFooter(footer);
        if (!footer) {
            grid->setGroupFooterMode(kvui::BandedGrid::NoGroupFooters);
        } else {
            const bool groupFooters = !(total.size() >= 2 && total[1] == u'0');
            grid->setGroupFooterMode(groupFooters ? kvui::BandedGrid::GroupFootersWhenExpanded
                                                  : kvui::BandedGrid::NoGroupFooters);
            const QString summaryText = ReadViewSchemeParam(ViewScheme.Params, SummariesSection);
            const auto summaries = ViewSchemeNamedItems(QString(summaryText).replace(u':', u'='));
            // A scheme that says nothing of its totals (a default layout of
            // positions alone) adds up the quantity columns, as the scheme
            // editor offers them when it opens on such a scheme.
            const bool defaultSums = summaryText.isEmpty() && total.isEmpty();
            for (kvui::Column* column : grid->columns()) {
                QString code;
                if (column->fieldName().isEmpty())
                    continue;
                if (defaultSums) {
                    // Default totals only cover fields that FieldAllowsSum accepts, each with code
                    // "1", a Sum.
                    const int field = ObjectDef ? ObjectDef->IndexOfField(column->fieldName()) : -1;
                    if (field < 0 || !FieldAllowsSum(ObjectDef->Fields[size_t(field)]))
                        continue;
                    code = QStringLiteral("1");
                } else if (!FindViewSchemeItem(summaries, column->fieldName(), code)) {
                    continue;
                }
                const kvui::SummaryKind kind = SummaryKindOfCode(code);
                if (kind == kvui::SummaryKind::None)
                    continue;
                column->setFooterSummary(kind, SummaryFormatOfKind(kind));
                // Group summaries take the same kind, but only while group footers are shown.
                if (groupFooters)
                    column->setGroupSummary(kind, SummaryFormatOfKind(kind));
            }
        }
    }
    grid->endUpdate();
}

void TInfoGridView::StoreViewScheme()
{
    // Writes the grid's layout back into ViewScheme.Params: positions first, then sorts outside
    // grid mode, then the field list, in the sections ApplyViewScheme reads.
    kvui::BandedGrid* grid = GridView();
    if (!grid || grid->bandCount() == 0)
        return;

    // 1-3. The governed columns' positions.
    QString fieldList =
        StoreColumnPositions(grid, ViewScheme.Params, [](kvui::Column* AColumn) { return AColumn->fieldName(); });

    // 4. Groups first, then the other sorted columns.
    if (!InGridMode()) {
        QString sortText;
        const QList<kvui::Column*> grouped = grid->groupedColumns();
        // Grouped columns are walked in reverse and prepended, which keeps grouping order. Each
        // becomes "|name:d1", where d is 1 for descending. A grouped column is hidden, so
        // StoreColumnPositions left it out of fieldList, and it is added here so it is still shown
        // after the next apply.
        for (auto it = grouped.crbegin(); it != grouped.crend(); ++it) {
            const QString name = (*it)->fieldName();
            if (name.isEmpty())
                continue;
            const bool descending = (*it)->sortOrder() == Qt::DescendingOrder;
            sortText = Bar + name + (descending ? QStringLiteral(":11") : QStringLiteral(":01")) + sortText;
            if (!fieldList.contains(Bar + name + Bar))
                fieldList = Bar + name + fieldList;
        }
        AppendSortedColumns(
            sortText, grid->sortedColumns(), [](kvui::Column* AColumn) { return AColumn->fieldName(); },
            QStringLiteral("0"));
        // Outside grid mode, a list holding only the bar is written as an empty Fields section.
        if (fieldList == Bar)
            fieldList.clear();
        // mid(1) drops the leading bar, leaving the sorts stored as "name:code|name:code".
        ViewScheme.Params = WriteViewSchemeParam(ViewScheme.Params, SortsSection, sortText.mid(1));
    }

    // 5. The fields shown.
    ViewScheme.Params = WriteViewSchemeParam(ViewScheme.Params, FieldsSection, fieldList);
}

void TInfoGridView::SetSelectedRecordValue(int AIndex, const QString& AFieldID, const QVariant& AValue)
{
    kvui::BandedGrid* grid = GridView();
    if (!grid)
        return;
    kvui::Column* column = grid->columnByField(AFieldID);
    const QList<int> rows = grid->selectedRows();
    // AIndex counts within the current selection, not the grid's rows. Unknown fields,
    // out-of-range indexes and group rows are ignored.
    if (!column || AIndex < 0 || AIndex >= rows.size() || grid->row(rows[AIndex]).kind != kvui::RowRef::Data)
        return;
    grid->setCellValue(rows[AIndex], column, AValue);
}

QVariant TInfoGridView::GetSelectedRecordValue(int AIndex, const QString& AFieldID)
{
    kvui::BandedGrid* grid = GridView();
    if (!grid)
        return QVariant();
    kvui::Column* column = grid->columnByField(AFieldID);
    const QList<int> rows = grid->selectedRows();
    // The same checks as SetSelectedRecordValue apply here; any failure gives an invalid QVariant.
    if (!column || AIndex < 0 || AIndex >= rows.size() || grid->row(rows[AIndex]).kind != kvui::RowRef::Data)
        return QVariant();
    return grid->cellValue(rows[AIndex], column);
}

int TInfoGridView::GetSelectedRecordCount()
{
    kvui::BandedGrid* grid = GridView();
    return grid ? grid->selectedRowCount() : 0;
}

QString TInfoGridView::GetViewPosition()
{
    kvui::BandedGrid* grid = GridView();
    // The position is the focused record's index as decimal text, which SetViewPosition reads
    // back.
    return grid ? QString::number(grid->focusedRecordIndex()) : QString();
}

void TInfoGridView::SetViewPosition(const QString& AValue)
{
    kvui::BandedGrid* grid = GridView();
    if (!grid)
        return;
    bool ok = false;
    int record = AValue.trimmed().toInt(&ok);
    // Text that isn't a number becomes -1.
    if (!ok)
        record = -1;
    grid->setFocusedRecordIndex(record); // a record that is not there is ignored
}

QString TInfoGridView::GetFocusedRecordString(const QString& AFieldID)
{
    // The result is the focused cell as an SQL literal, or the text null when there is no grid,
    // column, focused record or value. Date values and date-typed fields held as text go through
    // DateSqlLiteral. Text that doesn't parse as a date falls through to ValueSqlLiteral like any
    // other value.
    const QString none = QStringLiteral("null");
    kvui::BandedGrid* grid = GridView();
    if (!grid)
        return none;
    kvui::Column* column = grid->columnByField(AFieldID);
    const int record = grid->focusedRecordIndex();
    if (!column || record < 0)
        return none;
    const QVariant value = grid->value(record, column);
    if (!value.isValid() || value.isNull())
        return none;
    const PInfoFieldDef field = ObjectDef ? ObjectDef->GetFieldDef(AFieldID) : nullptr;
    const bool dateField = field && FieldTypes::IsDateType(field->DataType);
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        // A date becomes the start of that day, so dates and date-times share one literal form.
        const QDateTime dt = value.typeId() == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
        return dt.isValid() ? DateSqlLiteral(dt, true) : none;
    }
    if (dateField && IsTextValue(value)) {
        const QDateTime dt = StrToDateTime(value.toString());
        if (dt.isValid())
            return DateSqlLiteral(dt, true);
    }
    return ValueSqlLiteral(value);
}

void TInfoGridView::RefreshData(bool ARebuild)
{
    // Nothing is refreshed unless the view scheme could be parsed.
    if (EnsureViewSchemeParsed())
        TCustomInfoView::RefreshData(ARebuild);
}

void TInfoGridView::CloseData()
{
    TCustomInfoView::CloseData();
    kvui::BandedGrid* grid = GridView();
    if (!grid)
        return;
    // Only a DataSetSource with a dataset is closed; resetting the source then makes the grid drop
    // its rows.
    if (auto* source = dynamic_cast<kvui::DataSetSource*>(grid->dataSource()); source && source->dataSet()) {
        source->dataSet()->Close();
        source->reset();
    }
}

bool TInfoGridView::QueryCommandState(int ACommandIndex, TCommandState& AState)
{
    kvui::BandedGrid* grid = GridView();
    // View-level command states take precedence over everything below.
    if (QueryViewCommandState(ACommandIndex, AState))
        return true;
    switch (ACommandIndex) {
    case Commands::Fill:
        // The fill state depends on the number of selected rows, taken as 0 without a grid.
        AState = FillCommandState(grid, grid ? grid->selectedRowCount() : 0);
        return true;
    case Commands::RecordCount: {
        QString text;
        // Records are counted, not the group rows a grouped grid shows between them;
        // on a group row the position is that of the group's first record.
        if (grid && grid->rowCount() > 0) {
            const QList<int> records = grid->shownRecordOrder();
            // indexOf gives -1 when the focused record isn't in the shown order, so the position
            // reads 0. With focus on the third of 10 shown records, RecordCountText gets 3 and 10.
            text = RecordCountText(int(records.indexOf(grid->focusedRecordIndex())) + 1, int(records.size()));
        }
        ShowRecordCount(text);
        return true;
    }
    default:
        break;
    }
    if (ACommandIndex >= Commands::FirstAction && ObjectDef) {
        const int index = ACommandIndex - Commands::FirstAction;
        // An action that is not global gets a default TCommandState while no record is shown or
        // there is no grid. Global actions fall through to the base.
        if (index < int(ObjectDef->Actions.size()) && ObjectDef->Actions[size_t(index)].Kind != akGlobal
            && (!grid || grid->shownRecordOrder().isEmpty())) {
            AState = TCommandState();
            return true;
        }
    }
    return TCustomInfoView::QueryCommandState(ACommandIndex, AState);
}

bool TInfoGridView::ExecCommand(int ACommandIndex)
{
    switch (ACommandIndex) {
    case Commands::Export:
        ExportData();
        return true;
    case Commands::PageSetup:
    case Commands::ReportDesign:
    case Commands::Print:
    case Commands::PrintPreview:
        PrintData(ACommandIndex);
        return true;
    case Commands::Fill:
        if (kvui::BandedGrid* grid = GridView(); grid && ShowFillValuesDlgProc())
            ShowFillValuesDlgProc()(grid);
        return true;
    default:
        // Other commands go to the scheme commands first and then to the base view.
        return ExecViewSchemeCommand(ACommandIndex) || TCustomInfoView::ExecCommand(ACommandIndex);
    }
}

void TInfoGridView::ExportData()
{
    kvui::BandedGrid* grid = GridView();
    if (!grid)
        return;
    QString fileName;
    if (!AskExportFileName(ObjectDef ? ObjectDef->Name : QString(), fileName))
        return;
    const TGridExportProcs& procs = GridExportProcs();
    // The kind by the chosen extension; anything unknown is a workbook.
    const QString kind = ExportKindOfFile(fileName);
    // The procedure is checked before the export starts, so a missing one shows an error instead
    // of calling an empty function.
    bool available = false;
    if (kind == QLatin1String("html"))
        available = bool(procs.ExportGridAsHtml);
    else if (kind == QLatin1String("xml"))
        available = bool(procs.ExportGridAsXml);
    else if (kind == QLatin1String("txt"))
        available = bool(procs.ExportGridAsText);
    else
        available = bool(procs.ExportGridAsExcel);
    if (!available) {
        ShowError(FormatMessage(ExportKindMissing, {kind}));
        return;
    }

    RunExport(fileName, [&] {
        // The export asks this view for each cell's colours.
        const TOwnerViewScope owner(grid, GridOwnerViewProperty, this);
        if (kind == QLatin1String("html"))
            procs.ExportGridAsHtml(fileName, grid, true, true, QStringLiteral("html"));
        else if (kind == QLatin1String("xml"))
            procs.ExportGridAsXml(fileName, grid, true, true, QStringLiteral("xml"));
        else if (kind == QLatin1String("txt"))
            procs.ExportGridAsText(fileName, grid, true, true, QString(), QString(), QString(), QStringLiteral("txt"));
        else
            procs.ExportGridAsExcel(fileName, grid, true, true, true, QStringLiteral("xls"));
    });
}

void TInfoGridView::PrintData(int ACommandIndex)
{
    kvui::BandedGrid* grid = GridView();
    if (!grid)
        return;
    // PrintTitle is taken when PrintData runs and fills the settings' title only when it is empty.
    // The header and footer flags copy the grid's current display, so the printout matches the
    // screen.
    PrintViewWithLink(kvui::GridPrintLink::staticMetaObject, grid, this, ViewScheme.PrintSetting, ACommandIndex,
                      [grid, title = PrintTitle()](kvui::PrintSettings& s) {
                          if (s.title.isEmpty())
                              s.title = title;
                          s.expandButtons = true;
                          s.bandHeaders = grid->showBandHeaders();
                          s.headers = grid->showHeaders();
                          s.footer = grid->showFooter();
                          s.groupFooters = grid->groupFooterMode() != kvui::BandedGrid::NoGroupFooters;
                          s.headersOnEveryPage = grid->showBandHeaders() || grid->showHeaders();
                      });
}
