// The permissions dialog: setting cells, adding and removing rows, saving, reverting and copying grants.
#include "dlgPermissions.h"

#include "MessageBox.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "clsPickEdit.h"
#include "dlgSelectInfoObject.h"
#include "dlgSelectUser.h"
#include "untApplication.h"
#include "untCommonUI.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QVBoxLayout>

#include <memory>

namespace {

// Written whenever the batch passes this length, and once more at the end.
constexpr int MaxBatchLength = 65000;
// Carriage return that separates the statements of one batch, so each insert or delete starts on
// its own line of the text sent to ExecSQLText.
const QChar CR = u'\r';

} // namespace

// ---------------------------------------------------------------- grants

void TPermissionsDlg::SetFocusedCellState(int AState)
{
    // GrantColumnIndex turns the focused column into an item index, negative for a column that
    // holds no grant. The call returns with nothing changed when there is no focused row, no grant
    // column, or a cell that IsCellGrantable refuses.
    kvui::TreeNode* n = trlPermissions->focusedNode();
    const int k = GrantColumnIndex(trlPermissions->focusedColumn());
    if (!n || k < 0 || !IsCellGrantable(n, k))
        return;
    // Only a real change marks the dialog modified; choosing the state a cell already holds still
    // resyncs the buttons below.
    if (CellState(n, k) != AState) {
        n->setValue(GrantColumn(k), AState);
        // Index 0 is the open grant, the one that can carry a filter. Moving it to any other state
        // drops the stored filter text. For example, a filtered open cell set to granted loses its
        // filter, and a save then writes null for it.
        if (k == 0 && AState != gsFiltered)
            n->setValue(colGrantFilter, QVariant());
        FModified = true;
    }
    SyncGrantButtons();
    UpdateActions();
}

// Every grant action returns at once while FGrantButtonSetting is set. Otherwise checking a radio
// button from SyncGrantButtons would run the action and write back into the cell it was read from.
void TPermissionsDlg::actGrantNoneExecute()
{
    if (FGrantButtonSetting)
        return;
    // The open grant goes only with its row.
    if (GrantColumnIndex(trlPermissions->focusedColumn()) == 0) {
        // None is refused for the open column, so the radio buttons are set back to the cell's
        // real state instead.
        SyncGrantButtons();
        return;
    }
    SetFocusedCellState(gsNone);
}

void TPermissionsDlg::actGrantAllExecute()
{
    if (FGrantButtonSetting)
        return;
    SetFocusedCellState(gsGranted);
}

// Opens the filter dialog for the focused row's object. In the object view that is the current
// target; in a subject view it is the top-level row, so a group child row uses its parent's
// object.
void TPermissionsDlg::actGrantFilterExecute()
{
    if (FGrantButtonSetting)
        return;
    kvui::TreeNode* n = trlPermissions->focusedNode();
    if (!n)
        return;
    kvui::TreeNode* top = n->parent() ? n->parent() : n;
    const QString objectID = FCurObjectType == gotInfo ? FCurObjectID : top->text(colGrantObjID);
    // The filter is stored as code, '|', text (see below). The extracted '|'-separated item is
    // handed to the dialog as the starting code.
    QString code = ExtractDelimitedItems(n->value(colGrantFilter).toString(), QStringLiteral("|"), 1, 1);
    QString text;
    TInfoObjectDef* def = nullptr;
    // GetInfoObjectDef may throw; the error is shown and the buttons go back to the cell's state.
    try {
        def = InfoApplication->GetInfoObjectDef(objectID);
    } catch (const Exception& e) {
        ShowADOError(e, GlobalADOQuery);
        SyncGrantButtons();
        return;
    }
    if (!InfoApplication->ShowFilterDlg(def, text, code, GlobalADOQuery, QString(), InheritedView())) {
        SyncGrantButtons();
        return;
    }
    // In the inherited view, or on a group child row, the dialog only shows the filter and nothing
    // is stored.
    if (InheritedView() || n->parent()) {
        SyncGrantButtons();
        return;
    }
    // A non-empty text makes the open cell filtered. For example, code C1 and text Area=North are
    // stored as "C1|Area=North".
    if (!text.isEmpty()) {
        n->setValue(colGrantFilter, code + u'|' + text);
        n->setValue(colGrantOpen, gsFiltered);
        FModified = true;
        trlPermissions->setFocusedColumn(colGrantOpen);
        SyncGrantButtons();
        UpdateActions();
    } else {
        // An empty filter text removes the filter and falls back to a full grant. The row counts
        // as modified only when its state actually changes.
        n->setValue(colGrantFilter, QVariant());
        trlPermissions->setFocusedColumn(colGrantOpen);
        if (CellState(n, 0) != gsGranted) {
            n->setValue(colGrantOpen, gsGranted);
            FModified = true;
        }
        SyncGrantButtons();
        UpdateActions();
    }
}

void TPermissionsDlg::GridDoubleClick(kvui::TreeNode* ANode, kvui::Column* AColumn)
{
    // Double clicks do nothing while several rows are selected, because the state change works on
    // the focused cell alone.
    if (!ANode || !AColumn || trlPermissions->selectedCount() > 1)
        return;
    // On the name column a double click only folds or unfolds a row that has children.
    if (AColumn == colGrantObjName) {
        if (ANode->childCount() > 0)
            ANode->setExpanded(!ANode->isExpanded());
        return;
    }
    const int k = GrantColumnIndex(AColumn);
    if (k < 0)
        return;
    trlPermissions->setFocusedNode(ANode);
    trlPermissions->setFocusedColumn(AColumn);
    const int state = CellState(ANode, k);
    // The inherited view is read-only, so only a filtered open cell reacts, and it only opens its
    // filter for viewing.
    if (InheritedView()) {
        if (state == gsFiltered && k == 0)
            actGrantFilterExecute();
    } else if (IsCellGrantable(ANode, k)) {
        // Cycle on double click: a granted cell goes to the filter dialog if it can be filtered,
        // otherwise to none; a filtered cell opens its filter with Ctrl held; every other state
        // (none, denied, filtered without Ctrl) becomes granted. For example, a filtered open cell
        // double-clicked without Ctrl becomes granted and loses its filter.
        const bool ctrl = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
        if (state == gsGranted) {
            if (IsCellFilterable(ANode, k))
                actGrantFilterExecute();
            else
                actGrantNoneExecute();
        } else if (state == gsFiltered && ctrl) {
            actGrantFilterExecute();
        } else {
            actGrantAllExecute();
        }
    }
    SyncGrantButtons();
}

void TPermissionsDlg::SyncGrantButtons()
{
    // The flag is held while the radio buttons are set, so the grant actions they trigger return
    // early.
    FGrantButtonSetting = true;
    kvui::TreeNode* n = trlPermissions->focusedNode();
    const int k = GrantColumnIndex(trlPermissions->focusedColumn());
    // With no focused cell the state counts as none.
    const int state = n && k >= 0 ? CellState(n, k) : gsNone;
    rbGrantAll->setChecked(state == gsGranted);
    rbGrantFilter->setChecked(state == gsFiltered);
    // None is checked for gsNone and for every other state that is neither granted nor filtered,
    // denied included.
    rbGrantNone->setChecked(state != gsGranted && state != gsFiltered);
    FGrantButtonSetting = false;
    UpdateActions();
}

void TPermissionsDlg::UpdateActions()
{
    kvui::TreeNode* leaf = trlObjects->focusedNode();
    // stateIndex of a leaf in the object tree holds its target type; a negative value marks a node
    // that cannot be opened.
    actOpen->setEnabled(leaf && leaf->stateIndex() >= 0);
    actCopy->setEnabled(actOpen->isEnabled() && !actViewInfos->isChecked());
    // The inherited view exists only for a single user target, never for a group or an info
    // object.
    actShowInherited->setVisible(!FCurObjectID.isEmpty() && FCurObjectType == gotUser);
    actSave->setEnabled(FModified);
    actRevert->setEnabled(FModified);
    // The label's enabled state doubles as the editable flag for the grid: it is off in the
    // inherited view, and the add, remove and grant actions below all depend on it.
    lblGrantRange->setEnabled(!InheritedView());
    actItemAdd->setEnabled(lblGrantRange->isEnabled() && !FCurObjectID.isEmpty());
    actItemRemove->setEnabled(actItemAdd->isEnabled() && trlPermissions->selectedCount() > 0);
    kvui::TreeNode* n = trlPermissions->focusedNode();
    const int k = GrantColumnIndex(trlPermissions->focusedColumn());
    // Setting a cell needs a single selected row and a grantable focused cell; None is also barred
    // on the open column (k 0), and Filter only applies to top-level rows.
    actGrantAll->setEnabled(actItemAdd->isEnabled() && trlPermissions->selectedCount() <= 1 && IsCellGrantable(n, k));
    actGrantNone->setEnabled(actGrantAll->isEnabled() && k != 0);
    actGrantFilter->setEnabled(actItemAdd->isEnabled() && n && !n->parent() && IsCellFilterable(n, k));
}

// ---------------------------------------------------------------- add, remove

void TPermissionsDlg::actItemAddExecute()
{
    // Nothing can be added before a target is open.
    if (FCurObjectID.isEmpty())
        return;
    // For a user or group target, the rows are info objects. The dialog starts with the objects
    // already shown and returns lines whose part before '=' is the object ID.
    if (FCurObjectType != gotInfo) {
        QStringList objects;
        for (kvui::TreeNode* n : trlPermissions->topNodes())
            objects.append(n->text(colGrantObjID));
        if (!ShowSelectInfoObjectDlg(objects, true, QStringLiteral("选择授权信息对象")))
            return;
        QStringList ids;
        for (const QString& line : objects) {
            const QString id = line.section(u'=', 0, 0);
            if (!id.isEmpty())
                ids.append(id);
        }
        if (ids.isEmpty())
            return;
        // LoadSubjectGrants in adding mode appends rows with every item granted and sorts by the
        // order column itself, so any other sorting is cleared first.
        trlPermissions->clearSorting();
        LoadSubjectGrants(ids);
        FModified = true;
    } else {
        // For an info object target, the rows are users and groups. The selection dialog starts
        // with the rows already shown, and a row is added for each entry it returns.
        TUserRecs users;
        for (kvui::TreeNode* n : trlPermissions->topNodes()) {
            TUserRec rec;
            rec.UserID = n->text(colGrantObjID);
            rec.IsGroup = n->stateIndex() == gotGroup;
            users.append(rec);
        }
        if (!InfoApplication->ShowSelectUser(users, true, QStringLiteral("选择授权用户"), TShowUserOptions()))
            return;
        kvui::TreeNode* first = nullptr;
        for (const TUserRec& u : users) {
            kvui::TreeNode* row = AddGrantRow(nullptr, u.UserID, u.UserName, UserImageIndex(u.IsGroup, u.IsDisabled, false),
                                              u.IsGroup ? gotGroup : gotUser);
            // Each item the current object uses starts out granted on the new row.
            for (int k = 0; k < FGrantInfoDef->Items.size(); ++k)
                if (FGrantInfoDef->Items[k].Used)
                    row->setValue(GrantColumn(k), gsGranted);
            if (!first)
                first = row;
        }
        // The first new row becomes the single selection and is scrolled into view.
        if (first) {
            trlPermissions->clearSelection();
            trlPermissions->setFocusedNode(first);
            trlPermissions->selectNode(first, true);
            trlPermissions->makeRowVisible(trlPermissions->rowOfNode(first));
        }
        trlPermissions->bestFitColumn(colGrantObjName);
        FModified = true;
    }
    SyncGrantButtons();
    UpdateActions();
}

void TPermissionsDlg::actItemRemoveExecute()
{
    // Only top-level rows are removed. Group child rows of the inherited view are skipped, and
    // they go with their parent row.
    const QList<kvui::TreeNode*> selected = trlPermissions->selectedNodes();
    if (selected.isEmpty())
        return;
    for (kvui::TreeNode* n : selected) {
        if (n->parent())
            continue;
        // In a subject view each row owns its own TGrantInfoDef, which is freed before the node
        // goes. Object-view rows share FGrantInfoDef and own nothing.
        if (FCurObjectType != gotInfo)
            delete static_cast<TGrantInfoDef*>(n->object());
        n->setObject(nullptr);
        trlPermissions->deleteNode(n);
    }
    // Dynamic columns that no remaining object uses are hidden again.
    if (FCurObjectType != gotInfo)
        RecountDynColumns();
    FModified = true;
    SyncGrantButtons();
    UpdateActions();
}

void TPermissionsDlg::RecountDynColumns()
{
    // Finds the highest dynamic item index still used by any row's def. For example, a row using
    // dynamic items 0 and 2 gives highest 3, so columns from the fourth on are hidden. Lower
    // columns stay visible even if no row uses them now.
    int highest = 0;
    for (kvui::TreeNode* n : trlPermissions->topNodes())
        if (auto* def = static_cast<TGrantInfoDef*>(n->object()))
            for (int k = GrantFixedColumns; k < def->Items.size(); ++k)
                if (def->Items[k].Used)
                    highest = qMax(highest, k - GrantFixedColumns + 1);
    for (int i = highest; i < colGrantItems.size(); ++i)
        colGrantItems[i]->setVisible(false);
    FGrantDynColCount = highest;
}

// ---------------------------------------------------------------- save, revert, copy

QString TPermissionsDlg::GrantTargetCondition() const
{
    // Picks the target's rows in QZ_SYS_Permissions. An info object is matched by PmsObjID; a user
    // or group by the group flag, 1 or 0, together with its quoted PmsUsrID.
    return FCurObjectType == gotInfo ? QStringLiteral("PmsObjID=") + QuotedStr(FCurObjectID)
                                     : QStringLiteral("PmsIsGroup=") + (FCurObjectType == gotGroup ? u'1' : u'0')
                                           + QStringLiteral(" and PmsUsrID=") + QuotedStr(FCurObjectID);
}

bool TPermissionsDlg::SaveGrants()
{
    // With no target open there is nothing to save, which counts as success.
    if (FCurObjectID.isEmpty())
        return true;
    const bool objectView = FCurObjectType == gotInfo;
    // The batch first deletes every stored row of the target, then inserts one row per cell that
    // is not none, so cells set to none simply vanish.
    QString batch = QStringLiteral("delete QZ_SYS_Permissions where ") + GrantTargetCondition();
    TADOQuery* q = GlobalADOQuery;
    // One transaction over every piece: a failing piece takes back the delete
    // and the pieces before it, so no grant is lost.
    try {
        kvado::ScopedTransaction transaction(q->Connection());
        // The rows stored now are checked against the snapshot read when the target was opened,
        // before anything is deleted. A conflict it reports lands in the catch below.
        FLoadedGrants.Check(q->Connection());
        for (kvui::TreeNode* n : trlPermissions->topNodes()) {
            // The object view uses the shared def for every row. A subject view uses each row's
            // own def, and a row without one is skipped.
            TGrantInfoDef* def = objectView ? FGrantInfoDef : static_cast<TGrantInfoDef*>(n->object());
            if (!def)
                continue;
            // Subject and object swap roles between the views. In the object view the row is the
            // user or group; otherwise the row is the object and the target is the subject.
            const bool isGroup = objectView ? n->stateIndex() == gotGroup : FCurObjectType == gotGroup;
            const QString usrID = objectView ? n->text(colGrantObjID) : FCurObjectID;
            const QString objID = objectView ? FCurObjectID : n->text(colGrantObjID);
            // Only fixed items and the dynamic columns in use are saved, bounded by the def's own
            // item count.
            for (int k = 0; k < FGrantDynColCount + GrantFixedColumns && k < def->Items.size(); ++k) {
                const int state = CellState(n, k);
                if (state == gsNone)
                    continue;
                const TGrantInfoAction& item = def->Items[k];
                const QString filter = n->value(colGrantFilter).toString();
                // The filter is written only for the open item and only when it is filtered or
                // denied. PmsKind is 2 for a denial and 1 for any other stored state.
                const bool writeFilter = k == 0 && !filter.isEmpty() && (state == gsFiltered || state == gsDenied);
                batch += CR
                         + FormatMessage(QStringLiteral("insert QZ_SYS_Permissions (PmsIsGroup, PmsUsrID, PmsObjID, PmsType, PmsRelID, PmsKind, PmsFilter) values (%d, %s, %s, %d, %s, %d, %s)"),
                                         {isGroup ? 1 : 0, QuotedStr(usrID), QuotedStr(objID), item.ActType, QuotedStr(item.ActID),
                                          state == gsDenied ? 2 : 1, writeFilter ? QuotedStr(filter) : QStringLiteral("null")});
                // Long batches are sent in pieces, all still inside the one transaction. A failing
                // piece returns false without Commit.
                if (batch.size() > MaxBatchLength) {
                    if (!ExecSQLText(q, batch, false, false, true))
                        return false;
                    batch.clear();
                }
            }
        }
        if (!batch.isEmpty() && !ExecSQLText(q, batch, false, false, true))
            return false;
        // what is stored once committed is what the grid shows: the next save compares with it
        kvado::RowsSnapshot saved = FLoadedGrants;
        // The new snapshot is read on a copy inside the transaction and is assigned only once
        // Commit has returned, so a failure keeps the old one.
        saved.Take(q->Connection());
        transaction.Commit();
        FLoadedGrants = saved;
    } catch (const Exception& e) {
        // a conflict names the target and keeps the grid's changes
        ShowADOError(e, q);
        return false;
    }
    // Reached only after a successful commit; the grid now matches the database.
    FModified = false;
    trlPermissions->setFocus();
    UpdateActions();
    return true;
}

void TPermissionsDlg::actSaveExecute()
{
    // The result is not needed here: a failure was already shown, and FModified stays set.
    SaveGrants();
}

bool TPermissionsDlg::ConfirmSaveChanges()
{
    // Returns true when the caller may go on: nothing was modified, the save succeeded, or the
    // user chose not to save. Cancel or a failed save returns false.
    if (!FModified)
        return true;
    switch (ShowQuestion(FormatMessage(QStringLiteral("对象\"%s\"的权限信息已修改, 保存?"), {lblCurObject->text()}),
                         int(kvos::MB_YESNOCANCEL))) {
    case kvos::IDYES:
        return SaveGrants();
    case kvos::IDNO:
        return true;
    default:
        return false;
    }
}

void TPermissionsDlg::actRevertExecute()
{
    // Cancel is the default button; on OK the target is reloaded with force, dropping the grid's
    // changes.
    if (ShowQuestion(FormatMessage(QStringLiteral("放弃对象\"%s\"的权限信息修改, 确定?"), {lblCurObject->text()}),
                     int(kvos::MB_OKCANCEL | kvos::MB_DEFBUTTON2))
        != kvos::IDOK)
        return;
    FModified = false;
    OpenGrantTarget(FCurObjectType, FCurObjectID, lblCurObject->text(), true);
}

void TPermissionsDlg::actShowInheritedExecute()
{
    // The action is a toggle that OpenGrantTarget reads to pick the inherited view.
    if (FCurObjectType != gotUser || FCurObjectID.isEmpty())
        return;
    if (!ConfirmSaveChanges()) {
        // The user kept the unsaved changes, so the toggle is put back to match the grid still
        // shown.
        actShowInherited->setChecked(!actShowInherited->isChecked());
        return;
    }
    // Cleared so that OpenGrantTarget does not ask about saving a second time.
    FModified = false;
    OpenGrantTarget(FCurObjectType, FCurObjectID, lblCurObject->text(), true);
}

void TPermissionsDlg::actCopyExecute()
{
    kvui::TreeNode* leaf = trlObjects->focusedNode();
    // Only a user or group can be a copy source, never an info object.
    if (!leaf || leaf->stateIndex() < 0 || leaf->stateIndex() == gotInfo)
        return;
    const bool sourceIsGroup = leaf->stateIndex() == gotGroup;
    const QString sourceID = leaf->text(colObjID);
    const QString sourceName = leaf->text(colObjName);
    // Unsaved changes of the source are settled first: saved, or thrown away.
    if (FModified && !FCurObjectID.isEmpty() && (FCurObjectType == gotGroup) == sourceIsGroup
        && sourceID.compare(FCurObjectID, Qt::CaseInsensitive) == 0) {
        const int answer = ShowQuestion(FormatMessage(QStringLiteral("对象\"%s\"的权限信息已修改, 保存?"), {lblCurObject->text()}),
                                        int(kvos::MB_YESNOCANCEL));
        if (answer == kvos::IDCANCEL)
            return;
        if (answer == kvos::IDYES) {
            if (!SaveGrants())
                return;
        } else {
            FModified = false;
            // Answering No reloads the target, so the database and the grid agree before the copy
            // reads the source.
            OpenGrantTarget(FCurObjectType, FCurObjectID, lblCurObject->text(), true);
        }
    }
    if (ShowWarning(FormatMessage(QStringLiteral("复制\"%s\"的权限至其他用户, 其他用户原有的权限将被覆盖, 继续?"), {sourceName}),
                    int(kvos::MB_OKCANCEL | kvos::MB_DEFBUTTON2))
        != kvos::IDOK)
        return;
    TUserRecs targets;
    TUserRec source;
    source.UserID = sourceID;
    source.UserName = sourceName;
    source.IsGroup = sourceIsGroup;
    // The source is passed into the selection dialog as its starting entry.
    targets.append(source);
    if (!InfoApplication->ShowSelectUser(targets, true, QStringLiteral("复制权限到以下选择的用户"), TShowUserOptions()))
        return;
    if (targets.isEmpty())
        return;
    TADOQuery* q = GlobalADOQuery;
    QStringList names;
    QString batch;
    try {
        kvado::ScopedTransaction transaction(q->Connection());
        for (const TUserRec& t : targets) {
            if (t.IsGroup == sourceIsGroup && t.UserID.compare(sourceID, Qt::CaseInsensitive) == 0)
                continue; // copying onto itself would only empty it
            // For each target, its stored rows are deleted and then replaced by a copy of the
            // source's rows. %0 and %1 are the target's group flag and quoted ID; %2 and %3 are
            // the source's.
            batch += FormatPositional(QStringLiteral("delete QZ_SYS_Permissions where PmsIsGroup=%0:d and PmsUsrID=%1:s") + CR
                                   + QStringLiteral("insert QZ_SYS_Permissions (PmsIsGroup, PmsUsrID, PmsObjID, PmsType, PmsRelID, PmsKind, PmsFilter)") + CR
                                   + QStringLiteral("select %0:d, %1:s, PmsObjID, PmsType, PmsRelID, PmsKind, PmsFilter from QZ_SYS_Permissions with(nolock) where PmsIsGroup=%2:d and PmsUsrID=%3:s")
                                   + CR,
                               {t.IsGroup ? QStringLiteral("1") : QStringLiteral("0"), QuotedStr(t.UserID),
                                sourceIsGroup ? QStringLiteral("1") : QStringLiteral("0"), QuotedStr(sourceID)});
            names.append(t.UserName);
            // As in SaveGrants, long batches are flushed in pieces inside the one transaction. A
            // failing piece returns without Commit.
            if (batch.size() > MaxBatchLength) {
                if (!ExecSQLText(q, batch, false, false, true))
                    return;
                batch.clear();
            }
        }
        if (!batch.isEmpty() && !ExecSQLText(q, batch, false, false, true))
            return;
        transaction.Commit();
    } catch (const Exception& e) {
        ShowADOError(e, q);
        return;
    }
    // When the only target chosen was the source itself, nothing was copied and no message is
    // shown.
    if (names.isEmpty())
        return;
    ShowInfo(FormatMessage(QStringLiteral("完成复制\"%s\"的权限至用户: %s。"), {sourceName, names.join(QStringLiteral(", "))}));
    // A target on show shows what it holds now.
    if (!FCurObjectID.isEmpty() && FCurObjectType != gotInfo && !FModified)
        for (const TUserRec& t : targets)
            if ((FCurObjectType == gotGroup) == t.IsGroup && t.UserID.compare(FCurObjectID, Qt::CaseInsensitive) == 0) {
                OpenGrantTarget(FCurObjectType, FCurObjectID, lblCurObject->text(), true);
                break;
            }
}
