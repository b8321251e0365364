/*
 * Builds a read-only banded grid whose columns come from the object definition, loads it from one
 * query, and colours rows by business-sign columns. InitializeView creates the query, the limited
 * data source and three bands (fixed left, scrolling, fixed right), then runs the base setup
 * inside one grid update. ApplyViewScheme rebuilds every column and records which column holds
 * each sign. FetchCustomDrawFormat reads those columns through signOf and GetVariantSign while
 * painting. RefreshData reloads the query while FFocusEventLock holds back focus events, then
 * reports the focused row once.
 */
#include "clsAutoGridView.h"

#include "DataSetSource.h"
#include "DisplayFormat.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "untCommonUI.h"
#include "untLoadFailure.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>

// Reduces a cell value to -1, 0 or 1 for the row colouring. Invalid, null, blank or unparsable
// text gives 0, and a true boolean gives -1, the same as a negative number. Text is parsed with
// the C locale, so "-2.5" gives -1 and "abc" gives 0.
int GetVariantSign(const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.isNull())
        return 0;
    if (AValue.typeId() == QMetaType::Bool)
        return AValue.toBool() ? -1 : 0;
    double number = 0;
    if (kvui::isNumeric(AValue)) {
        number = AValue.toDouble();
    } else {
        const QString text = AValue.toString().trimmed();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        number = QLocale::c().toDouble(text, &ok);
        if (!ok)
            return 0;
    }
    return number < 0 ? -1 : (number > 0 ? 1 : 0);
}

TAutoGridView::TAutoGridView(QWidget* AOwner, TInfoObjectDef* AObjectDef)
    : TInfoGridView(AOwner, AObjectDef)
{
}

TAutoGridView::~TAutoGridView()
{
    // No event reaches the owner while the rows go.
    ++FFocusEventLock;
    if (kvui::BandedGrid* grid = GridView()) {
        // The grid is detached from this view and from the data source before FDataSource is
        // deleted, so it keeps no pointer to the freed source.
        grid->disconnect(this);
        grid->setDataSource(nullptr);
    }
    delete FDataSource;
}

void TAutoGridView::InitializeView(const QString& AViewAsDetailID, const IInfoViewPtr& AMasterView)
{
    // 1. The query and no list of dynamic columns: every column is made by the scheme.
    FDefaultQuery = new TADOQuery(this);
    // The query is parented to this view. The reset of FDynamicColumns below leaves the base
    // ApplyViewScheme without a list, so it neither removes nor adds columns and keeps those built
    // here.
    FDefaultQuery->SetConnection(GlobalADOConnection);
    SetupADOQuery(FDefaultQuery);
    // -1 marks each sign column as absent; signOf returns 0 for it, so no row is coloured until
    // ApplyViewScheme finds the column.
    FBizClosedCol = FBizToDoCol = FBizWarningCol = FBizErrorCol = -1;
    FDynamicColumns.reset();

    // 2. The grid fills the view.
    auto* grid = new kvui::BandedGrid(this);
    grid->setObjectName(QStringLiteral("cxGrid"));
    if (!layout()) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    layout()->addWidget(grid);
    ViewComponent = grid;
    grid->show();

    // 3.-5. Inside one update of the grid.
    grid->beginUpdate();
    try {
        grid->setShowBandHeaders(false);
        grid->setEditingEnabled(false);
        grid->setReadOnly(true);
        auto* source = new TLimitedDataSetSource(FDefaultQuery);
        source->setReadOnly(true);
        FDataSource = source;
        grid->setDataSource(FDataSource);
        // Band order matters: ApplyViewScheme puts fixed-left fields in band 0, fixed-right fields
        // in band 2 and the rest in band 1.
        grid->addBand(QString(), kvui::BandFixed::Left);
        grid->addBand(QString(), kvui::BandFixed::None);
        grid->addBand(QString(), kvui::BandFixed::Right);
        TInfoGridView::InitializeView(AViewAsDetailID, AMasterView);
        grid->setShowGroupByBox(!AsDetail);
    } catch (...) {
        // endUpdate runs on every exit, so a failure in the base setup does not leave the grid
        // frozen mid-update.
        grid->endUpdate();
        throw;
    }
    grid->endUpdate();
}

void TAutoGridView::ApplyViewScheme()
{
    kvui::BandedGrid* grid = GridView();
    if (!grid)
        return;
    grid->beginUpdate();
    try {
        grid->clearColumns();
        // Every column is rebuilt from ObjectDef, so the old sign indices are cleared and found
        // again among the new columns.
        FBizClosedCol = FBizToDoCol = FBizWarningCol = FBizErrorCol = -1;
        const QString fieldList = GetSchemeFieldList();
        if (ObjectDef) {
            for (const TInfoFieldDef& field : ObjectDef->Fields) {
                // A field is skipped only when all four conditions hold, so primary keys,
                // list-hidden fields and business-sign fields always get a column, whether or not
                // the scheme's field list names them.
                if (!field.IsPrimary && !field.HideList && field.ViewSign == vsNormal
                    && !DelimitedListContains(fieldList, field.ID, QStringLiteral("|")))
                    continue;
                const int band = field.Layout == flFixedLeft ? 0 : (field.Layout == flFixedRight ? 2 : 1);
                kvui::Column* column = grid->addColumn(field.Name, field.ID, band);
                column->setEditable(false);
                column->setSortable(!field.HideSort);
                // A list-hidden field still gets a column but can't be filtered on.
                column->setFilterable(!field.HideList && !field.HideFilter);
                column->setWidth(70);
                SetupGridColumnEditor(field, column);
                switch (field.ViewSign) {
                case vsBizClosed:
                    // The index is taken as the column is added, so it is the index signOf later
                    // passes to grid->column.
                    FBizClosedCol = column->index();
                    break;
                case vsBizToDo:
                    FBizToDoCol = column->index();
                    break;
                case vsBizWarning:
                    FBizWarningCol = column->index();
                    break;
                case vsBizError:
                    FBizErrorCol = column->index();
                    break;
                default:
                    break;
                }
            }
            // One hidden column per action with a row filter: 1 where the action applies.
            for (auto i = ObjectDef->Actions.size(); i-- > 0;) {
                const TInfoActionDef& action = ObjectDef->Actions[i];
                if (action.Filter.isEmpty())
                    continue;
                // The '#' prefix keeps these field names apart from field IDs; the columns sit in
                // the scrolling band and stay out of view.
                kvui::Column* column = grid->addColumn(QString(), u'#' + action.ID, 1);
                column->setEditable(false);
                column->setVisible(false);
            }
        }
        // The base apply then lays positions, sorting, grouping and summaries over the rebuilt
        // columns.
        TInfoGridView::ApplyViewScheme();
    } catch (...) {
        grid->endUpdate();
        throw;
    }
    grid->endUpdate();
}

void TAutoGridView::RefreshData(bool ARebuild)
{
    TInfoGridView::RefreshData(ARebuild);
    // The base refresh runs first; this reload goes ahead only once the scheme's SQL is parsed and
    // the query exists.
    if (!ViewScheme.SQLParsed || !FDefaultQuery)
        return;
    bool loaded = false;
    QString failure;
    {
        // The focused-row event fires once below, not while the rows are replaced.
        ++FFocusEventLock;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            // The SQL is rebuilt on request, on every detail refresh and on the first load;
            // otherwise the last BuiltSQL runs again.
            if (ARebuild || AsDetail || BuiltSQL.isEmpty()) {
                // cap lives only while BuildSelectSQL runs.
                TRowCapForQuery cap;
                BuiltSQL = BuildSelectSQL(QString(), QString(), QString(), QString(), true);
            }
            FDefaultQuery->Close();
            ExecSQLText(FDefaultQuery, BuiltSQL, true, true, false);
            loaded = true;
        } catch (const std::exception& e) {
            failure = ExceptionText(e);
        }
        // On failure the query is closed so no stale rows remain; either way the source is reset
        // to the query's new state.
        if (!loaded)
            FDefaultQuery->Close();
        FDataSource->reset();
        QApplication::restoreOverrideCursor();
        // Only the grid's focus signal handler checks this lock, so the direct call below is not
        // held back by it.
        --FFocusEventLock;
    }
    if (loaded)
        CheckResultRowLimit(FDefaultQuery->RecordCount());
    else
        ShowDataLoadFailed(failure);
    // The focused row now holds a record of the new result, even at the same place.
    DoFocusedRecordChanged();
}

int TAutoGridView::signOf(int ARecord, int AColumnIndex) const
{
    // An unset (-1) or out-of-range column index gives 0, so a missing sign column never colours a
    // row.
    kvui::BandedGrid* grid = GridView();
    if (!grid || AColumnIndex < 0 || AColumnIndex >= grid->columnCount())
        return 0;
    return GetVariantSign(grid->value(ARecord, grid->column(AColumnIndex)));
}

void TAutoGridView::FetchCustomDrawFormat(const kvui::RowRef& ARecord, kvui::Column*, bool ASelected, bool, QColor& AOutBrush,
                                          QFont&, QColor& AOutTextColor)
{
    // Selected rows keep the grid's selection colours, and group or other non-data rows are never
    // coloured.
    if (ASelected || ARecord.kind != kvui::RowRef::Data || ARecord.record < 0)
        return;
    const int record = ARecord.record;
    // The checks run in priority order. An error sign sets only the background and a warning sets
    // only the text, each ending the check. Otherwise a closed row takes the closed colour, a
    // negative to-do sign overrides it, and a positive to-do on a closed row takes its own colour.
    // For example, closed -1 with to-do 0 keeps the closed colour.
    if (signOf(record, FBizErrorCol) == -1) {
        AOutBrush = TColorToQColor(BizErrorBackColor);
        return;
    }
    if (signOf(record, FBizWarningCol) == -1) {
        AOutTextColor = TColorToQColor(BizWarningTextColors[0]);
        return;
    }
    const bool closed = signOf(record, FBizClosedCol) == -1;
    if (closed)
        AOutTextColor = TColorToQColor(BizClosedTextColor);
    const int toDo = signOf(record, FBizToDoCol);
    if (toDo == -1)
        AOutTextColor = TColorToQColor(BizToDoTextColor);
    else if (toDo == 1 && closed)
        AOutTextColor = TColorToQColor(BizToDoClosedTextColor);
}
