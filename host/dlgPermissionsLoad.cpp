// The permissions dialog: opening a subject's or an object's grants into the grid.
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

// Carriage return that separates the statements of one SQL text.
const QChar CR = u'\r';

QString numberAndName(const QString& ANo, const QString& AName)
{
    // Shows the number alone when it equals the name ignoring case; otherwise adds the name in
    // brackets. For example, G7 and Sales give "G7 (Sales)".
    return ANo.compare(AName, Qt::CaseInsensitive) == 0 ? ANo : ANo + QStringLiteral(" (") + AName + u')';
}

} // namespace

// ---------------------------------------------------------------- opening

void TPermissionsDlg::actOpenExecute()
{
    // Not forced, so reopening the target already shown only moves the focus.
    OpenGrantTarget(false);
}

bool TPermissionsDlg::OpenGrantTarget(bool AForce)
{
    kvui::TreeNode* leaf = trlObjects->focusedNode();
    // The leaf's stateIndex holds its target type; a negative value is a node that cannot be
    // opened.
    if (!leaf || leaf->stateIndex() < 0)
        return false;
    return OpenGrantTarget(TGrantObjectType(leaf->stateIndex()), leaf->text(colObjID), leaf->text(colObjName), AForce);
}

bool TPermissionsDlg::OpenGrantTarget(TGrantObjectType AType, const QString& AID, const QString& ACaption, bool AForce)
{
    // The same target, compared ignoring the case of its ID, is not reloaded unless forced.
    if (!AForce && !FCurObjectID.isEmpty() && AType == FCurObjectType && AID.compare(FCurObjectID, Qt::CaseInsensitive) == 0) {
        trlPermissions->setFocus();
        return true;
    }
    // Unsaved changes are settled first; Cancel keeps the current target and its grid.
    if (!ConfirmSaveChanges())
        return false;
    // ClearGrid runs before FCurObjectType changes, because it decides by the old type whether
    // rows own defs that must be freed.
    ClearGrid();
    if (AType != gotUser)
        actShowInherited->setChecked(false);
    // Only the inherited view nests group rows under object rows, so only then does the grid draw
    // a root and tree lines.
    const bool inherited = AType == gotUser && actShowInherited->isChecked();
    trlPermissions->setShowRoot(inherited);
    trlPermissions->setShowTreeLines(inherited);
    FModified = false;
    FCurObjectType = AType;
    FCurObjectID = AID;
    // Dynamic column count and row order start over for the new target.
    FGrantDynColCount = 0;
    FGrantDynRowIndex = 0;
    trlPermissions->clearSorting();
    lblCurObject->setText(ACaption);
    // read before the grid shows them, so that a change in between counts as one when saving
    FLoadedGrants = kvado::RowsSnapshot(
        QStringLiteral("select PmsIsGroup, PmsUsrID, PmsObjID, PmsType, PmsRelID, PmsKind, PmsFilter from QZ_SYS_Permissions "
                       "with(updlock, holdlock) where ")
            + GrantTargetCondition() + QStringLiteral(" order by PmsIsGroup, PmsUsrID, PmsObjID, PmsType, PmsRelID, PmsKind"),
        QStringLiteral("对象\"") + ACaption + QStringLiteral("\"的权限信息"));
    try {
        // Take reads the current rows; when the read fails the snapshot is left empty.
        FLoadedGrants.Take(GlobalADOQuery->Connection());
    } catch (const Exception&) {
        FLoadedGrants.Clear();   // the load below reports the failure
    }
    if (AType == gotInfo)
        LoadObjectGrants();
    else
        LoadSubjectGrants();
    trlPermissions->setFocus();
    // The grid was emptied: its first row takes the focus.
    if (trlPermissions->rowCount() > 0)
        trlPermissions->setFocusedRow(0);
    SyncGrantButtons();
    UpdateActions();
    return true;
}

// In a subject view each top-level row owns a TGrantInfoDef, which is freed here. In the object
// view the rows share FGrantInfoDef and own nothing.
void TPermissionsDlg::ClearGrid()
{
    if (FCurObjectType != gotInfo)
        for (kvui::TreeNode* n : trlPermissions->topNodes()) {
            delete static_cast<TGrantInfoDef*>(n->object());
            n->setObject(nullptr);
        }
    trlPermissions->clear();
    // Every dynamic column is hidden; the loaders show again only those they use.
    for (kvui::Column* c : colGrantItems)
        c->setVisible(false);
    // Columns added for an object with more dynamic items than designed go again.
    while (colGrantItems.size() > GrantDesignedDynColumns)
        trlPermissions->removeColumn(colGrantItems.takeLast());
    // The shared def goes back to the designed size with empty items, and only the open item,
    // index 0, stays marked as used.
    for (int k = 0; k < FGrantInfoDef->Items.size(); ++k)
        FGrantInfoDef->Items[k] = TGrantInfoAction();
    FGrantInfoDef->Items.resize(GrantFixedColumns + GrantDesignedDynColumns);
    FGrantInfoDef->Items[0].Used = true;
}

void TPermissionsDlg::UseDynColumn(int k)
{
    // An object with more dynamic items than the designed columns gets more columns.
    while (GrantColumn(k) == nullptr) {
        // The new column sits in the open column's band, uses the same editor, and is placed at
        // the filter column's index.
        kvui::Column* c = trlPermissions->addColumn(QString(), QString(), colGrantOpen->bandIndex());
        c->setObjectName(QStringLiteral("colGrantItem%1").arg(colGrantItems.size() + 1));
        c->setValueType(QStringLiteral("Integer"));
        c->setEditor(colGrantOpen->editor());
        c->setMovable(false);
        c->setVisible(false);
        c->setPosition(colGrantOpen->bandIndex(), 0, colGrantFilter->colIndex());
        colGrantItems.append(c);
        InstallCellText(c);
    }
    kvui::Column* c = GrantColumn(k);
    // Only a column's first use sets its width to 50; a column already showing keeps the width it
    // has.
    if (!c->isVisible()) {
        c->setVisible(true);
        c->setWidth(50);
    }
    // Counts the dynamic columns in use. For example, k equal to GrantFixedColumns + 2 makes the
    // count at least 3.
    FGrantDynColCount = qMax(FGrantDynColCount, k - GrantFixedColumns + 1);
}

kvui::TreeNode* TPermissionsDlg::AddGrantRow(kvui::TreeNode* AParent, const QString& AID, const QString& AText, int AImage,
                                             int AKind)
{
    // A row goes to the top level when no parent is given.
    kvui::TreeNode* n = AParent ? AParent->addChild() : trlPermissions->addNode();
    n->setValue(colGrantObjID, AID);
    n->setValue(colGrantObjName, AText);
    n->setImageIndex(AImage);
    // stateIndex records the row kind (gotInfo, gotUser or gotGroup), which the rest of the dialog
    // reads to tell rows apart.
    n->setStateIndex(AKind);
    return n;
}

int TPermissionsDlg::ObjectMenuPosition(const QString& AObjectID)
{
    // The order is read once, on first use, from the object tree loaded into a hidden tree list.
    // IDs are kept upper-cased so that lookups ignore case.
    if (!FObjectOrderLoaded) {
        FObjectOrderLoaded = true;
        kvui::TreeList hidden;
        kvui::Column* id = hidden.addColumn();
        kvui::Column* name = hidden.addColumn();
        LoadInfoObjectTree(&hidden, id, name, gotInfo, QStringList());
        for (kvui::TreeNode* n : hidden.allNodes())
            if (n->stateIndex() == gotInfo)
                FObjectOrder.append(n->text(id).toUpper());
    }
    const qsizetype i = FObjectOrder.indexOf(AObjectID.toUpper());
    // Gives a 1-based menu position, or FGrantDynRowIndex for an object not in the menu. For
    // example, the third object in the menu gives 3.
    return i < 0 ? FGrantDynRowIndex : int(i) + 1;
}

void TPermissionsDlg::LoadSubjectGrants(const QStringList& AAddObjectIDs)
{
    // A non-empty list means adding those objects with every item granted; the inherited view
    // applies only when loading, never when adding.
    const bool adding = !AAddObjectIDs.isEmpty();
    const bool inherited = !adding && InheritedView();
    // %0 is the group flag and %1 the quoted target ID in every statement below.
    const QStringList args = {FCurObjectType == gotGroup ? QStringLiteral("1") : QStringLiteral("0"), QuotedStr(FCurObjectID)};

    // Any #QZ_SYS_PmsObjID left over from an earlier load is dropped before it is filled again.
    QString sql = QStringLiteral("if exists (select * from tempdb.dbo.sysobjects where id=object_id('tempdb..#QZ_SYS_PmsObjID'))") + CR
                  + QStringLiteral("drop table #QZ_SYS_PmsObjID") + CR;
    if (adding) {
        QStringList quoted;
        for (const QString& id : AAddObjectIDs)
            quoted.append(QuotedStr(id));
        sql += QStringLiteral("select PmsObjID=ObjID into #QZ_SYS_PmsObjID from QZ_SYS_Objects with(nolock) where ObjID in (")
               + quoted.join(u',') + u')' + CR;
    } else if (inherited) {
        // For the inherited view, the objects are those the user holds directly plus those of
        // every group the user belongs to.
        sql += FormatPositional(QStringLiteral("select PmsObjID into #QZ_SYS_PmsObjID from QZ_SYS_Permissions with(nolock) where PmsIsGroup=0 and PmsUsrID=%1:s")
                             + CR + QStringLiteral("union") + CR
                             + QStringLiteral("select PmsObjID from QZ_SYS_Permissions with(nolock) join QZ_SYS_UserBelongs with(nolock) on PmsIsGroup=1 and PmsUsrID=GrpID where UsrID=%1:s")
                             + CR,
                         args);
    } else {
        sql += FormatPositional(QStringLiteral("select distinct PmsObjID into #QZ_SYS_PmsObjID from QZ_SYS_Permissions with(nolock) where PmsIsGroup=%0:d and PmsUsrID=%1:s")
                             + CR,
                         args);
    }
    sql += QStringLiteral("if exists (select * from tempdb.dbo.sysobjects where id=object_id('tempdb..#QZ_SYS_PmsActions'))") + CR
           + QStringLiteral("drop table #QZ_SYS_PmsActions") + CR;
    // Lists the grant items of each object: Type 0 is the object's open grant, Type 1 its actions
    // that are outside any access group, and Type 2 its access groups. ActType is 0 on the
    // open-grant and access-group rows.
    sql += QStringLiteral("select ObjID, ObjName, ObjType, ObjCanFilter, Type=0, ActID=cast('' as varchar(50)), ActName=cast('' as nvarchar(80)), ActSeqNo=cast(0 as smallint), ActType=0")
           + QStringLiteral(" into #QZ_SYS_PmsActions from QZ_SYS_Objects with(nolock) join #QZ_SYS_PmsObjID on ObjID=PmsObjID") + CR
           + QStringLiteral("union") + CR
           + QStringLiteral("select ActObjID, '', 0, cast(0 as bit), Type=1, ActID, ActName, ActSeqNo, ActType from QZ_SYS_ObjActions with(nolock) join #QZ_SYS_PmsObjID on ActObjID=PmsObjID and isnull(ActAgrID,'')=''")
           + CR + QStringLiteral("union") + CR
           + QStringLiteral("select AgrObjID, '', 0, cast(0 as bit), Type=2, AgrID, AgrName, AgrSeqNo, 0 from QZ_SYS_ObjAccessGroups with(nolock) join #QZ_SYS_PmsObjID on AgrObjID=PmsObjID")
           + CR;
    QString result = QStringLiteral("select t.*, GrpNo, GrpName, PmsKind, PmsFilter from #QZ_SYS_PmsActions as t");
    // In the inherited view each item gets the user's own row and one row per granting group,
    // named by GrpNo and GrpName. The union all part adds a row with PmsKind 0 and no group for
    // each item the user holds no own row for.
    if (inherited)
        result += QStringLiteral(" left join (select PmsObjID, PmsType, PmsRelID, PmsKind, PmsFilter, GrpNo, GrpName")
                  + QStringLiteral(" from QZ_SYS_Permissions with(nolock) left join QZ_SYS_UserBelongs as b with(nolock) on PmsIsGroup=1 and PmsUsrID=b.GrpID and UsrID=%1:s")
                  + QStringLiteral(" left join QZ_SYS_UserGroups as g with(nolock) on b.GrpID=g.GrpID where PmsIsGroup=0 and PmsUsrID=%1:s or b.GrpID is not null")
                  + CR + QStringLiteral("union all") + CR
                  + QStringLiteral("select ObjID, Type, ActID, 0, null, null, null from #QZ_SYS_PmsActions")
                  + QStringLiteral(" left join QZ_SYS_Permissions with(nolock) on PmsIsGroup=0 and PmsUsrID=%1:s and ObjID=PmsObjID and Type=PmsType and ActID=PmsRelID")
                  + QStringLiteral(" where PmsObjID is null) as p");
    else
        result += QStringLiteral(" left join (select PmsObjID, PmsType, PmsRelID, PmsKind, PmsFilter, GrpNo=cast(null as varchar(50)), GrpName=cast(null as nvarchar(80))")
                  + QStringLiteral(" from QZ_SYS_Permissions with(nolock) where PmsIsGroup=%0:d and PmsUsrID=%1:s) as p");
    // Within one object, rows without a group number (the user's own) come before the groups'
    // rows, so the object row and its items exist before any group child row.
    result += QStringLiteral(" on ObjID=PmsObjID and Type=PmsType and ActID=PmsRelID") + CR + QStringLiteral(" order by ObjID, GrpNo, Type, ActSeqNo");
    sql += FormatPositional(result, args);

    // The menu order is read before the grants: both use the shared query.
    if (!adding)
        ObjectMenuPosition(QString());
    TADOQuery* q = GlobalADOQuery;
    // A failed query leaves the grid empty.
    if (!ExecSQLText(q, sql, true, false, true))
        return;

    trlPermissions->beginUpdate();
    kvui::TreeNode* objectRow = nullptr;
    kvui::TreeNode* row = nullptr;
    TGrantInfoDef* def = nullptr;
    QString curObject;
    QVariant curGroup;
    int dynCount = 0;
    kvui::TreeNode* firstAdded = nullptr;
    for (q->First(); !q->Eof(); q->Next()) {
        const QString objID = q->FieldByName("ObjID")->AsString();
        const int type = q->FieldByName("Type")->AsInteger();
        const QString actID = q->FieldByName("ActID")->AsString();
        const int actType = q->FieldByName("ActType")->AsInteger();
        const QVariant grpNo = q->FieldByName("GrpNo")->Value();
        // A new object ID starts a top-level row owning a new def, which ClearGrid or a row
        // removal frees.
        if (!objectRow || objID.compare(curObject, Qt::CaseInsensitive) != 0) {
            curObject = objID;
            def = new TGrantInfoDef;
            def->CanFilter = q->FieldByName("ObjCanFilter")->AsBoolean();
            objectRow = AddGrantRow(nullptr, objID, q->FieldByName("ObjName")->AsString(),
                                    InfoObjectImageIndex(q->FieldByName("ObjType")->AsInteger(), false), gotInfo);
            objectRow->setObject(def);
            // Added objects go after FGrantDynRowIndex in the order they were chosen; for example,
            // with FGrantDynRowIndex 12 the second chosen ID gets 14. Loaded objects take their
            // menu position.
            const int order = adding ? FGrantDynRowIndex + int(AAddObjectIDs.indexOf(objID)) + 1 : ObjectMenuPosition(objID);
            objectRow->setValue(colGrantIndex, order);
            if (adding && !firstAdded)
                firstAdded = objectRow;
            row = objectRow;
            curGroup = QVariant();
            dynCount = 0;
        } else if (!grpNo.isNull() && (curGroup.isNull() || grpNo.toString() != curGroup.toString())) {
            curGroup = grpNo;
            row = AddGrantRow(objectRow, QString(), numberAndName(grpNo.toString(), q->FieldByName("GrpName")->AsString()),
                              UserImageIndex(true, false, false), gotGroup);
        }

        // Column choice: the open grant is 0, ActType 4 and 5 take the two fixed columns 1 and 2,
        // and other items on the object row take the next dynamic column. A group row reuses the
        // column the object row recorded for the same type and ID, and skips an item that has
        // none.
        int k;
        if (type == 0)
            k = 0;
        else if (actType == 4)
            k = 1;
        else if (actType == 5)
            k = 2;
        else if (row != objectRow) {
            k = -1;
            for (int i = GrantFixedColumns; i < def->Items.size(); ++i)
                if (def->Items[i].Used && def->Items[i].ActType == type && def->Items[i].ActID.compare(actID, Qt::CaseInsensitive) == 0) {
                    k = i;
                    break;
                }
            if (k < 0)
                continue;
        } else {
            k = GrantFixedColumns + dynCount++;
            UseDynColumn(k);
        }
        // Only the object row records the item's type, ID and name in the def; group rows just set
        // their cells.
        if (row == objectRow) {
            TGrantInfoAction& item = def->Item(k);
            item.Used = true;
            item.ActType = type;
            item.ActID = actID;
            item.ActName = q->FieldByName("ActName")->AsString();
        }

        int state;
        const QVariant kind = q->FieldByName("PmsKind")->Value();
        const QString filter = q->FieldByName("PmsFilter")->AsString();
        // State from the stored kind: adding gives granted; null or 0 gives none; 2 gives denied;
        // any other kind gives granted, except for the open grant, which is filtered when it has a
        // filter text.
        if (adding)
            state = gsGranted;
        else if (kind.isNull() || kind.toInt() == 0)
            state = gsNone;
        else if (kind.toInt() == 2)
            state = gsDenied; // a denial stays one: shown as such and written back unchanged
        else if (type != 0)
            state = gsGranted;
        else
            state = filter.isEmpty() ? gsGranted : gsFiltered;
        // The filter is kept only for an open grant that is not none, which is what SaveGrants
        // writes back.
        if (type == 0 && !adding && !filter.isEmpty() && state != gsNone)
            row->setValue(colGrantFilter, filter);
        row->setValue(GrantColumn(k), state);
    }
    q->Close();
    trlPermissions->endUpdate();

    // Group child rows are shown expanded.
    trlPermissions->expandAll();
    trlPermissions->bestFitColumn(colGrantObjName);
    for (int k = GrantFixedColumns; k < GrantFixedColumns + FGrantDynColCount; ++k)
        if (GrantColumn(k)->isVisible()) {
            // room for the state picture before the action's name
            trlPermissions->bestFitColumn(GrantColumn(k));
            GrantColumn(k)->setWidth(GrantColumn(k)->width() + 22);
        }
    // Rows are shown by the order number set above, menu order for loaded objects.
    trlPermissions->sortBy(colGrantIndex, Qt::AscendingOrder);
    if (trlPermissions->rowCount() > 0) {
        kvui::TreeNode* last = nullptr;
        for (kvui::TreeNode* n : trlPermissions->allNodes())
            if (!n->parent())
                last = n;
        // the top-level row shown last holds the highest order number
        int highest = FGrantDynRowIndex;
        for (kvui::TreeNode* n : trlPermissions->topNodes())
            highest = qMax(highest, n->value(colGrantIndex).toInt());
        Q_UNUSED(last);
        FGrantDynRowIndex = highest;
    }
    // After adding, the first new object row becomes the single selection and is scrolled into
    // view.
    if (firstAdded) {
        trlPermissions->clearSelection();
        trlPermissions->setFocusedNode(firstAdded);
        trlPermissions->selectNode(firstAdded, true);
        trlPermissions->makeRowVisible(trlPermissions->rowOfNode(firstAdded));
    }
}

void TPermissionsDlg::LoadObjectGrants()
{
    // The object view keeps one def shared by every row; only the open item stays used until the
    // items are read below.
    for (TGrantInfoAction& item : FGrantInfoDef->Items)
        item.Used = false;
    FGrantInfoDef->Items[0].Used = true;
    TADOQuery* q = GlobalADOQuery;
    const QString id = QuotedStr(FCurObjectID);
    if (!ExecSQLText(q, QStringLiteral("select ObjCanFilter from QZ_SYS_Objects with(nolock) where ObjID=") + id, true, false, true))
        return;
    // An object that is not found cannot be filtered.
    FGrantInfoDef->CanFilter = !q->Eof() && q->Fields()->Field(0)->AsBoolean();
    q->Close();

    // The object's items: Type 1 actions outside any access group and Type 2 access groups with
    // ActType 0, in type and sequence order.
    if (!ExecSQLText(q,
                     FormatPositional(QStringLiteral("select Type=1, ActID, ActName, ActSeqNo, ActType from QZ_SYS_ObjActions with(nolock) where ActObjID=%0:s and isnull(ActAgrID,'')=''")
                                   + CR + QStringLiteral("union") + CR
                                   + QStringLiteral("select Type=2, AgrID, AgrName, AgrSeqNo, AgrType=0 from QZ_SYS_ObjAccessGroups with(nolock) where AgrObjID=%0:s")
                                   + CR + QStringLiteral(" order by Type, ActSeqNo"),
                               {id}),
                     true, false, true))
        return;
    int dynCount = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        const int actType = q->FieldByName("ActType")->AsInteger();
        int k;
        if (actType == 4)
            k = 1;
        else if (actType == 5)
            k = 2;
        else {
            // Each dynamic item gets its own column, captioned with its name and sized to the text
            // plus 10, at least 40. For example, a caption 60 wide gives 70.
            k = GrantFixedColumns + dynCount++;
            UseDynColumn(k);
            kvui::Column* c = GrantColumn(k);
            const QString caption = q->FieldByName("ActName")->AsString();
            c->setCaption(caption);
            c->setWidth(qMax(40, fontMetrics().horizontalAdvance(caption) + 10));
        }
        TGrantInfoAction& item = FGrantInfoDef->Item(k);
        item.Used = true;
        item.ActType = q->FieldByName("Type")->AsInteger();
        item.ActID = q->FieldByName("ActID")->AsString();
        item.ActName = q->FieldByName("ActName")->AsString();
    }
    q->Close();

    // One row per stored permission of the object. Users come with Type 1 and groups with Type 0;
    // the order by Type puts the groups first, each subject's rows together.
    const QString rows = FormatPositional(
        QStringLiteral("select Type=%1:d, UsrID, UsrNo, UsrName, UsrDisabled, PmsType, PmsRelID, PmsKind, PmsFilter from QZ_SYS_Permissions with(nolock) join QZ_SYS_Users with(nolock) on PmsIsGroup=0 and PmsUsrID=UsrID where PmsObjID=%0:s")
            + CR + QStringLiteral("union all") + CR
            + QStringLiteral("select Type=%2:d, GrpID, GrpNo, GrpName, cast(0 as bit), PmsType, PmsRelID, PmsKind, PmsFilter from QZ_SYS_Permissions with(nolock) join QZ_SYS_UserGroups with(nolock) on PmsIsGroup=1 and PmsUsrID=GrpID where PmsObjID=%0:s order by Type, UsrNo"),
        {id, QStringLiteral("1"), QStringLiteral("0")});
    if (!ExecSQLText(q, rows, true, false, true))
        return;
    trlPermissions->beginUpdate();
    kvui::TreeNode* row = nullptr;
    QString curID;
    int curKind = -1;
    for (q->First(); !q->Eof(); q->Next()) {
        const int rowKind = q->FieldByName("Type")->AsInteger(); // 0 group, 1 user
        const QString uid = q->FieldByName("UsrID")->AsString();
        // A change of kind or ID starts a new grid row for the next subject.
        if (!row || rowKind != curKind || uid.compare(curID, Qt::CaseInsensitive) != 0) {
            curID = uid;
            curKind = rowKind;
            row = AddGrantRow(nullptr, uid,
                              numberAndName(q->FieldByName("UsrNo")->AsString(), q->FieldByName("UsrName")->AsString()),
                              UserImageIndex(rowKind == 0, q->FieldByName("UsrDisabled")->AsBoolean(), false),
                              rowKind == 0 ? gotGroup : gotUser);
        }
        const int pmsType = q->FieldByName("PmsType")->AsInteger();
        const QString relID = q->FieldByName("PmsRelID")->AsString();
        const QString filter = q->FieldByName("PmsFilter")->AsString();
        const bool denied = q->FieldByName("PmsKind")->AsInteger() == 2;
        // A permission sets every used item whose type and ID match it. A permission that matches
        // no item sets nothing.
        for (int k = 0; k < FGrantInfoDef->Items.size(); ++k) {
            const TGrantInfoAction& item = FGrantInfoDef->Items[k];
            if (!item.Used || item.ActType != pmsType || item.ActID.compare(relID, Qt::CaseInsensitive) != 0)
                continue;
            if (k == 0 && !filter.isEmpty())
                row->setValue(colGrantFilter, filter);
            // A denial shows as denied. Otherwise the open item is filtered when it has a filter
            // text, and any other match is granted.
            row->setValue(GrantColumn(k), denied ? gsDenied : (k == 0 && !filter.isEmpty() ? gsFiltered : gsGranted));
        }
    }
    q->Close();
    trlPermissions->endUpdate();
    trlPermissions->bestFitColumn(colGrantObjName);
}
