/*
 * Builds the shared base for the MRP mini-setting dialogs: a tab area whose main page holds an
 * editable, multi-select lines grid and whose options page holds the filter tree and option box,
 * plus helpers that subclasses call to add columns, buttons, pickers and line checks. BuildPages
 * must run before BuildLinesGrid and BuildOptionsPage, since those place their widgets on Pages,
 * tabMain and tabOptions. Lines live in FMainSource and are addressed by zero-based record index.
 * Settings are bracketed sections in ViewScheme.Params, read by LoadSharedSettings and written by
 * SharedSettings. ShowMiniSetDlg makes, prepares and runs a dialog, and done() saves and closes it
 * on acceptance.
 */
#include "dlgMRPminiSetBase.h"

#include "BandedGrid.h"
#include "ColumnFit.h"
#include "DataSetSource.h"
#include "MessageBox.h"
#include "TreeList.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "clsPickEdit.h"
#include "untCommonUI.h"
#include "untMRPFilters.h"
#include "untMRPViewUtils.h"
#include "untMRPminiSet.h"
#include "untPermittedRows.h"
#include "untLoadFailure.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TMRPminiSetDlgBase::TMRPminiSetDlgBase(QWidget* parent)
    : TViewSettingDlg(parent)
{
    // Captures the parent of lblScheme so BuildOptionsPage can show that group only while the
    // options page is current.
    FSchemeGroup = lblScheme->parentWidget();
}

TMRPminiSetDlgBase::~TMRPminiSetDlgBase()
{
    // The widgets and actions go after this part of the dialog: what they
    // signal while they go reaches none of its handlers.
    for (QObject* child : findChildren<QObject*>())
        QObject::disconnect(child, nullptr, this, nullptr);
    // The grid is detached before FMainSource is deleted, so it keeps no pointer to the freed
    // source; the dialog owns FMainSource.
    if (grdMain)
        grdMain->setDataSource(nullptr);
    delete FMainSource;
}

void TMRPminiSetDlgBase::BuildPages(const QString& AMainCaption)
{
    Pages = new QTabWidget(OptionsArea);
    Pages->setObjectName(QStringLiteral("Pages"));
    tabMain = new QWidget(Pages);
    tabMain->setObjectName(QStringLiteral("tabMain"));
    tabOptions = new QWidget(Pages);
    tabOptions->setObjectName(QStringLiteral("tabOptions"));
    Pages->addTab(tabMain, AMainCaption);
    Pages->addTab(tabOptions, QStringLiteral(" 参数(&2) "));
    // With zero margins the tab widget fills the whole options area.
    auto* area = new QVBoxLayout(OptionsArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(Pages);
}

void TMRPminiSetDlgBase::BuildLinesGrid()
{
    // The query is owned by the dialog and gets a long command timeout of 600.
    qryMain = new TADOQuery(this);
    qryMain->setObjectName(QStringLiteral("qryMain"));
    SetupADOQuery(qryMain);
    qryMain->SetConnection(GlobalADOConnection);
    qryMain->CommandTimeout = 600;
    grdMain = new kvui::BandedGrid(tabMain);
    grdMain->setObjectName(QStringLiteral("grdMain"));
    // The lines keep no layout of their own: columns fit what they show.
    kvui::ColumnFit::of(grdMain);
}

void TMRPminiSetDlgBase::DenyCopyingLinesUnlessExportable(const QStringList& AObjectIDs)
{
    FollowExportRight(grdMain, AObjectIDs);
}

// Starts a batch update and returns the grid; the caller adds its columns to the fixed left band
// or the scrolling band and must end the update itself, since this method never calls endUpdate.
kvui::BandedGrid* TMRPminiSetDlgBase::BeginLinesGridColumns()
{
    kvui::BandedGrid* g = grdMain;
    g->beginUpdate();
    g->addBand(QString(), kvui::BandFixed::Left);
    g->addBand(QString(), kvui::BandFixed::None);
    g->setShowIndicator(true);
    g->setEditingEnabled(true);
    g->setMultiSelect(true);
    return g;
}

// Takes the filter tree, filter action and option box from BuildMiniOptionsPage and wires them:
// checking a node recomputes which options are enabled, moving focus refreshes the actions, and a
// double-click on the tree viewport reaches eventFilter.
void TMRPminiSetDlgBase::BuildOptionsPage(bool AWithMainGross)
{
    const TMiniOptionsPage optionsPage = BuildMiniOptionsPage(tabOptions, this, AWithMainGross);
    trlMRPFilters = optionsPage.Filters;
    actSetMRPFilter = optionsPage.SetFilter;
    gbxOptions = optionsPage.Options;
    connect(trlMRPFilters, &kvui::TreeList::nodeCheckChanged, this, [this] { UpdateCareAlloted(); });
    connect(trlMRPFilters, &kvui::TreeList::focusedNodeChanged, this, [this] { ActionListUpdate(); });
    trlMRPFilters->viewport()->installEventFilter(this);
    connect(actSetMRPFilter, &QAction::triggered, this, [this] { actSetMRPFilterExecute(); });

    FSchemeGroup->setVisible(false);
    // The scheme group starts hidden because tabMain is the first page, and it shows only while
    // tabOptions is current.
    connect(Pages, &QTabWidget::currentChanged, this, [this] { FSchemeGroup->setVisible(Pages->currentWidget() == tabOptions); });
}

kvui::Column* TMRPminiSetDlgBase::Column(const QString& AFieldName) const
{
    return MiniGridColumn(grdMain, AFieldName);
}

QVariant TMRPminiSetDlgBase::LineValue(int ALine, const QString& AField) const
{
    return FMainSource ? FMainSource->fieldValue(ALine, AField) : QVariant();
}

void TMRPminiSetDlgBase::SetLineValue(int ALine, const QString& AField, const QVariant& AValue)
{
    if (FMainSource)
        FMainSource->setFieldValue(ALine, AField, AValue);
}

// Filters load before UpdateCareAlloted so the enabled boxes match the loaded checks; only the
// value "1" under [NeedFilter] checks chkShowFilter, and a missing section leaves it unchecked.
void TMRPminiSetDlgBase::LoadSharedSettings()
{
    const QString& p = ViewScheme.Params;
    LoadMiniMRPFilters(trlMRPFilters, p);
    gbxOptions->LoadOptions(p);
    UpdateCareAlloted();
    chkShowFilter->setChecked(ReadViewSchemeParam(p, QStringLiteral("[NeedFilter]")) == QLatin1String("1"));
}

// Works on a copy of Params, so ViewScheme itself stays unchanged; the caller stores the returned
// string.
QString TMRPminiSetDlgBase::SharedSettings() const
{
    QString p = ViewScheme.Params;
    TMRPFilterTree::MRPFiltersSaveSettings(trlMRPFilters, p);
    p = gbxOptions->SaveOptions(p);
    return WriteViewSchemeParam(p, QStringLiteral("[NeedFilter]"), chkShowFilter->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

// When no source filter is checked, the main gross box is forced checked and disabled; when no
// order filter is checked, the care-alloted box is forced unchecked and disabled.
void TMRPminiSetDlgBase::UpdateCareAlloted()
{
    bool anySource = false, orders = false;
    MiniMRPFiltersChecked(trlMRPFilters, anySource, orders);
    // Only the kit analysis has the box of the main demand's gross need.
    if (QCheckBox* mainGross = gbxOptions->chkMainGross) {
        mainGross->setEnabled(anySource);
        if (!anySource)
            mainGross->setChecked(true);
    }
    gbxOptions->chkCareAlloted->setEnabled(orders);
    if (!orders)
        gbxOptions->chkCareAlloted->setChecked(false);
}

int TMRPminiSetDlgBase::LineCount() const
{
    return FMainSource ? FMainSource->recordCount() : 0;
}

// Returns 0 to LineCount()-1, so three lines give [0, 1, 2]; with no source it is empty.
QList<int> TMRPminiSetDlgBase::Lines() const
{
    QList<int> out;
    for (int i = 0; i < LineCount(); ++i)
        out << i;
    return out;
}

// Removes the selected records, or the focused one when nothing is selected; with neither, an
// empty list is passed.
void TMRPminiSetDlgBase::NeedDelete()
{
    if (!FMainSource)
        return;
    QList<int> lines = grdMain->selectedRecordIndexes();
    if (lines.isEmpty() && grdMain->focusedRecordIndex() >= 0)
        lines << grdMain->focusedRecordIndex();
    FMainSource->deleteRecords(lines);
    grdMain->refresh();
    ActionListUpdate();
}

void TMRPminiSetDlgBase::NeedClear()
{
    if (!FMainSource)
        return;
    TMRPWaitCursor wait;
    FMainSource->deleteRecords(Lines());
    grdMain->refresh();
    ActionListUpdate();
}

// ASelRecords are zero-based while SetRecNo is one-based, so record 0 becomes RecNo 1; ALine is
// called after each move and reads the current record of ADataSet. The update bracket lets the
// grid redraw once for all appended lines.
void TMRPminiSetDlgBase::AppendPickedLines(TCustomADODataSet* ADataSet, const QList<int>& ASelRecords,
                                           const std::function<QVariantMap()>& ALine)
{
    if (!ADataSet || !FMainSource)
        return;
    TMRPWaitCursor wait;
    grdMain->beginUpdate();
    for (int record : ASelRecords) {
        ADataSet->SetRecNo(record + 1);
        FMainSource->appendRecord(ALine());
    }
    grdMain->endUpdate();
    grdMain->refresh();
    ActionListUpdate();
}

QAction* TMRPminiSetDlgBase::MakeAction(const char* AName, const QString& AText, const std::function<void()>& ASlot)
{
    auto* a = new QAction(AText, this);
    a->setObjectName(QString::fromLatin1(AName));
    // The slot runs in this dialog's context, so the connection ends when the dialog is destroyed.
    connect(a, &QAction::triggered, this, ASlot);
    return a;
}

void TMRPminiSetDlgBase::MakeRemoveActions()
{
    actNeedDelete = MakeAction("actNeedDelete", QStringLiteral("移除(&R)"), [this] { NeedDelete(); });
    actNeedClear = MakeAction("actNeedClear", QStringLiteral(" 全部移除(&C)"), [this] { NeedClear(); });
}

// Each button is named from its action by replacing the first three characters with "btn", so
// "actNeedDelete" gives "btnNeedDelete". A click triggers the action, and the button copies the
// action's enabled state and text only when the action emits changed.
void TMRPminiSetDlgBase::AddActionButtons(QBoxLayout* ALayout, std::initializer_list<QAction*> AActions)
{
    for (QAction* a : AActions) {
        auto* b = new QPushButton(a->text(), tabMain);
        b->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::changed, b, [a, b] {
            b->setEnabled(a->isEnabled());
            b->setText(a->text());
        });
        ALayout->addWidget(b);
    }
}

void TMRPminiSetDlgBase::UpdateFilterAction()
{
    const kvui::TreeNode* node = trlMRPFilters->focusedNode();
    // The filter action is enabled only when a node is focused and its image index is above zero.
    actSetMRPFilter->setEnabled(node && node->imageIndex() > 0);
}

// Returns true without touching ACode when chkShowFilter is unchecked. Otherwise the saved code
// under "[Src.<id>]" (for id X, "[Src.X]") seeds the filter dialog; cancelling returns false and
// leaves Params unchanged, while accepting writes the edited code back.
bool TMRPminiSetDlgBase::AskSourceFilter(TInfoObjectDef* ADef, const QString& AObjectID, QString& ACode)
{
    if (!chkShowFilter->isChecked())
        return true;
    const QString section = QStringLiteral("[Src.") + AObjectID + u']';
    ACode = ReadViewSchemeParam(ViewScheme.Params, section);
    QString text;
    if (!InfoApplication->ShowFilterDlg(ADef, text, ACode, GlobalADOQuery, QString(), false))
        return false;
    ViewScheme.Params = WriteViewSchemeParam(ViewScheme.Params, section, ACode);
    return true;
}

void TMRPminiSetDlgBase::ShowLinesPicker(const QString& AObjectID, const QString& ACaption, const QString& ASQL,
                                         const std::function<void(TCustomADODataSet*, const QList<int>&)>& APicked)
{
    // The pick properties are shared across calls, so every field is set again and WhereOrder is
    // cleared so an earlier picker leaves no condition behind.
    FPickEditProperties->RefQuery = GlobalADOQuery;
    FPickEditProperties->ObjectID = AObjectID;
    FPickEditProperties->Caption = ACaption;
    FPickEditProperties->SQL = ASQL;
    FPickEditProperties->WhereOrder.clear();
    FPickEditProperties->TextField = QStringLiteral("单据编号");
    FPickEditProperties->MultiSelect = true;
    FPickEditProperties->AfterDataPicked = APicked;
    try {
        // An Exception from the picker is shown as an ADO error and is not passed on to the
        // caller.
        FPickEditProperties->ShowPicker(false);
    } catch (const Exception& e) {
        ShowADOError(e, GlobalADOQuery);
    }
}

void TMRPminiSetDlgBase::Warn(QWidget* AFocus, const QString& AText)
{
    // Switches to the main page first so the widget that takes focus is visible.
    Pages->setCurrentWidget(tabMain);
    if (AFocus)
        AFocus->setFocus();
    ShowWarning(AText, -1);
}

void TMRPminiSetDlgBase::LineWarning(int ALine, const QString& AField, const QString& AText)
{
    grdMain->setFocusedRecordIndex(ALine);
    // The column is focused only when a field of that name exists in the grid.
    if (kvui::Column* c = Column(AField))
        grdMain->setFocusedColumn(c);
    Warn(grdMain, AText);
}

// AKeys collects keys across calls: the first occurrence is added and passes, while a repeat warns
// on that line's ManBillNo cell and returns false. The message gets %1 bill type name, %2 bill
// number, %3 entry, %4 item number.
bool TMRPminiSetDlgBase::CheckLineKey(int ALine, const QString& AKey, QSet<QString>& AKeys, const QString& AMessage)
{
    if (AKeys.contains(AKey)) {
        const auto val = [this, ALine](const char* f) { return LineValue(ALine, QLatin1String(f)); };
        LineWarning(ALine, QStringLiteral("ManBillNo"),
                    AMessage.arg(InfoApplication->GetSystemEnumName(QStringLiteral("MrpBillType"), val("ManBillType").toInt()),
                                 val("ManBillNo").toString(), QString::number(val("ManBillEntry").toInt()),
                                 val("ItmNo").toString()));
        return false;
    }
    AKeys.insert(AKey);
    return true;
}

// AAsked is shared across lines, with 0 meaning not yet asked, so the question is shown once. Yes
// moves every invalid or past date to AToday, No keeps it, and any other answer focuses the date
// cell and fails. A date after ALimit always fails. Valid dates raise FMaxDate to the latest one
// seen.
bool TMRPminiSetDlgBase::CheckLineDate(int ALine, const QDate& AToday, const QDate& ALimit, const QString& AQuestion, int& AAsked)
{
    QDate date = MiniValueToDate(LineValue(ALine, QStringLiteral("ManDate")));
    if (!date.isValid() || date < AToday) {
        if (AAsked == 0) {
            grdMain->setFocusedRecordIndex(ALine);
            AAsked = ShowWarning(AQuestion, int(kvos::MB_YESNOCANCEL | kvos::MB_DEFBUTTON3));
            if (AAsked != kvos::IDYES && AAsked != kvos::IDNO) {
                grdMain->setFocusedColumn(Column(QStringLiteral("ManDate")));
                Pages->setCurrentWidget(tabMain);
                grdMain->setFocus();
                return false;
            }
        }
        if (AAsked == kvos::IDYES) {
            date = AToday;
            SetLineValue(ALine, QStringLiteral("ManDate"), QDateTime(AToday, QTime()));
        }
    } else if (date > ALimit) {
        LineWarning(ALine, QStringLiteral("ManDate"),
                    QStringLiteral("[%1]的值没有小于或等于%2 !")
                        .arg(Column(QStringLiteral("ManDate"))->caption(), DateToStr(ALimit)));
        return false;
    }
    if (date.isValid() && date > FMaxDate)
        FMaxDate = date;
    return true;
}

void TMRPminiSetDlgBase::actSetMRPFilterExecute()
{
    // Refreshes the actions first so the enabled check reflects the node focused right now.
    ActionListUpdate();
    if (actSetMRPFilter->isEnabled())
        TMRPFilterTree::MRPFiltersShowFilter(trlMRPFilters, ViewScheme.Params, false);
}

bool TMRPminiSetDlgBase::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::MouseButtonDblClick && AObject == trlMRPFilters->viewport() && trlMRPFilters->focusedNode())
        QMetaObject::invokeMethod(this, [this] { actSetMRPFilterExecute(); }, Qt::QueuedConnection);
    return TViewSettingDlg::eventFilter(AObject, AEvent);
}

// Copies only ID, Mask and Supports into the new dialog and copies Params back only on acceptance.
// An exception from creating, preparing or running the dialog is shown, and false is returned; the
// unique_ptr destroys the dialog on every return.
bool ShowMiniSetDlg(const std::function<std::unique_ptr<TMRPminiSetDlgBase>()>& AMake, TViewScheme& AScheme,
                    TPlanScheme* APlanScheme)
{
    try {
        std::unique_ptr<TMRPminiSetDlgBase> dlg = AMake();
        dlg->OrigScheme = &AScheme;
        dlg->ViewScheme.ID = AScheme.ID;
        dlg->ViewScheme.Mask = AScheme.Mask;
        dlg->ViewScheme.Supports = AScheme.Supports;
        dlg->FPlanScheme = APlanScheme;
        {
            TMRPWaitCursor wait;
            dlg->Prepare();
        }
        if (dlg->exec() != QDialog::Accepted)
            return false;
        AScheme.Params = dlg->ViewScheme.Params;
        return true;
    } catch (const std::exception& e) {
        ShowDataLoadFailed(ExceptionText(e));
        return false;
    }
}

// Rejection closes at once. Acceptance closes only if SaveScheme and then CloseWithOk succeed; the
// grid is disabled during CloseWithOk and restored to its prior state even when it throws, and a
// thrown exception is shown while the dialog stays open.
void TMRPminiSetDlgBase::done(int r)
{
    if (r == QDialog::Accepted) {
        if (!SaveScheme())
            return;
        const bool enabled = grdMain->isEnabled();
        grdMain->setEnabled(false);
        bool ok = false;
        try {
            ok = CloseWithOk();
        } catch (const std::exception& e) {
            ShowExceptionMessage(e);
        }
        grdMain->setEnabled(enabled);
        if (!ok)
            return;
    }
    TViewSettingDlg::done(r);
}
