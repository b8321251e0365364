/*
 * Shows an MRP balance as a two-level tree: one line per item of the plan scheme, and one line per
 * plan period under an item once it is expanded. TMRPBalanceFrame builds the item lines from its
 * own view query. It builds the period lines from the rows of the attached TMRPBillsFrame detail,
 * which must already hold the expanded item's bills. Each bill row's quantity goes to a period and
 * a balance field through AddBalanceByBillType. A running carry then links the periods into
 * available, net and remaining figures. The plan scheme and connection are kept here and handed on
 * to the bills frame, whichever of the two is set first.
 */
#include "famMRPBalance.h"

#include "DisplayFormat.h"
#include "MessageBox.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "untCommonUI.h"
#include "untDllCommon.h"
#include "untMRP.h"
#include "untMRPViewUtils.h"
#include "untMRPCalendar.h"
#include "untMRPUtils.h"
#include "untLoadFailure.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Display mask for every quantity column; it shows up to eight decimals, the precision round8
// keeps.
const QString QtyFormat = QStringLiteral("###,###,###,##0.########");

// Half to the even neighbour at eight decimals, as derived quantities are kept.
double round8(double AValue)
{
    return std::nearbyint(AValue * 1e8) / 1e8;
}

// A missing or null value counts as 0, so sums over bill rows never take a null.
double toDouble(const QVariant& v)
{
    return !v.isValid() || v.isNull() ? 0.0 : v.toDouble();
}

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// Numbers on item lines as the float columns show them (nothing for zero);
// on period lines every figure shows, zeros included.
void quantityText(const kvui::RowRef& ARow, const QVariant& AValue, QString& AText)
{
    // A null cell shows empty on both kinds of line.
    if (isNullValue(AValue)) {
        AText.clear();
        return;
    }
    const double value = AValue.toDouble();
    // Item lines are top-level nodes (level 0); period lines are their children.
    const bool periodLine = ARow.node && ARow.node->level() > 0;
    AText = value == 0 && !periodLine ? QString() : kvui::formatFloat(QtyFormat, value);
}

} // namespace

// Adds AQty to the single balance field that ABillType belongs to. Several types share one field;
// for example, types 2 and 4 both land in BalSOQty. A type with no case adds nothing, and the
// record is left as it was.
void AddBalanceByBillType(TMRPBalanceRec& ARec, int ABillType, double AQty)
{
    switch (ABillType) {
    case 2:
    case 4:
        ARec.BalSOQty += AQty;
        break;
    case 8:
        ARec.BalForQty += AQty;
        break;
    case 12:
        ARec.BalFreeQty += AQty;
        break;
    case 16:
        ARec.BalInvQty += AQty;
        break;
    case 72:
        // Type 72 lowers the opening stock, so a type-72 row of 5 takes BalInvQty from 100 to 95.
        ARec.BalInvQty -= AQty;
        break;
    case 74:
        ARec.BalSafeQty += AQty;
        break;
    case 79:
    case 82:
        ARec.BalOODQty += AQty;
        break;
    case 80:
    case 84:
        ARec.BalMODQty += AQty;
        break;
    case 92:
    case 94:
    case 96:
        ARec.BalRelQty += AQty;
        break;
    case 22:
        ARec.BalMOQty += AQty;
        break;
    case 24:
        ARec.BalOOQty += AQty;
        break;
    case 26:
    case 28:
        ARec.BalPOQty += AQty;
        break;
    case 34:
        ARec.BalMRQty += AQty;
        break;
    case 36:
        ARec.BalORQty += AQty;
        break;
    case 38:
        ARec.BalPRQty += AQty;
        break;
    case 42:
    case 52:
    case 58:
        ARec.BalQty += AQty;
        break;
    case 44:
    case 54:
    case 62:
    case 64:
    case 66:
        ARec.BalXQty += AQty;
        break;
    default:
        break;
    }
}

// Lays out the options bar with the plan-state label above the tree. It builds seven bands: 0
// fixed left, 1 free, 2 to 5 the four captioned groups, and 6 fixed right. The columns are bound
// to their view fields, and the tree's expand, collapse and focus signals are wired to this frame.
TMRPBalanceFrame::TMRPBalanceFrame(QWidget* AOwner, TInfoObjectDef* AObjectDef)
    : TInfoTreeView(AOwner, AObjectDef)
{
    setObjectName(QStringLiteral("MRPBalanceFrame"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);

    QHBoxLayout* optionsBox = nullptr;
    gbxOptions = NewResultOptionsBar(this, optionsBox);
    lblPlanState = new QLabel(gbxOptions);
    lblPlanState->setObjectName(QStringLiteral("lblPlanState"));
    optionsBox->addWidget(lblPlanState);
    optionsBox->addStretch();
    box->addWidget(gbxOptions);

    grdBalance = new kvui::TreeList(this);
    grdBalance->setObjectName(QStringLiteral("grdBalance"));
    box->addWidget(grdBalance);

    kvui::TreeList* t = grdBalance;
    t->beginUpdate();
    SetUpResultTree(t);
    t->addBand(QString(), kvui::BandFixed::Left);
    t->addBand(QString(), kvui::BandFixed::None);
    for (const QString& caption : {QStringLiteral("可用库存"), QStringLiteral("毛需求"), QStringLiteral("预计出库"),
                                   QStringLiteral("预计入库")}) {
        const int band = t->addBand(caption, kvui::BandFixed::None);
        // A captioned group band only takes the columns placed in it.
        t->band(band).ownColumnsOnly = true;
    }
    t->addBand(QString(), kvui::BandFixed::Right);
    // Each band's id is its position, and no band can be moved, so the band numbers used below
    // stay valid.
    for (int i = 0; i < t->bandCount(); ++i) {
        t->band(i).id = i;
        t->band(i).movable = false;
    }

    // Creates a read-only column in the given band and binds it to a field. Columns in bands 2 and
    // up are quantities: they are Float, fixed in place, right-aligned, and drawn through
    // quantityText.
    const auto add = [this, t](kvui::Column*& column, const QString& name, const QString& caption, const QString& field,
                               int band, bool itemColumn) {
        column = t->addColumn(caption, QString(), band);
        column->setObjectName(name);
        column->setEditable(false);
        // Tag -1 marks an item column; FetchCustomDrawFormat paints such cells with the secondary
        // colour on period lines.
        if (itemColumn)
            column->setTag(-1);
        if (band >= 2) {
            column->setValueType(QStringLiteral("Float"));
            column->setMovable(false);
            column->setEditor(RightAlignedTextItem());
            column->displayTextHook = quantityText;
        }
        BindStaticColumn(column, field);
    };
    add(colBalItmID, QStringLiteral("colBalItmID"), QString(), QStringLiteral("BalItmID"), 0, false);
    colBalItmID->setVisible(false);
    add(colBalItmNo, QStringLiteral("colBalItmNo"), QStringLiteral("物料代码"), QStringLiteral("ItmNo"), 0, true);
    add(colBalGroupType, QStringLiteral("colBalGroupType"), QStringLiteral("MRP分组"), QStringLiteral("BalGroupType"), 0, true);
    // This column carries the group number on item lines and the period caption on period lines;
    // LoadPeriodNodes fills it.
    add(colBalGroupNo, QStringLiteral("colBalGroupNo"), QStringLiteral("MRP分组号/期间"), QStringLiteral("BalGroupNo"), 0, false);
    add(colBalItmName, QStringLiteral("colBalItmName"), QStringLiteral("物料名称"), QStringLiteral("ItmName"), 1, true);
    add(colBalItmSpec, QStringLiteral("colBalItmSpec"), QStringLiteral("规格型号"), QStringLiteral("ItmSpec"), 1, true);
    add(colBalUnit, QStringLiteral("colBalUnit"), QStringLiteral("单位"), QStringLiteral("UntName"), 1, true);
    add(colItmPlanner, QStringLiteral("colItmPlanner"), QStringLiteral("计划员"), QStringLiteral("ItmPlanner"), 1, true);
    add(colItmBuyer, QStringLiteral("colItmBuyer"), QStringLiteral("采购员"), QStringLiteral("ItmBuyer"), 1, true);
    add(colItmMinQty, QStringLiteral("colItmMinQty"), QStringLiteral("最小供应量"), QStringLiteral("ItmMinQty"), 1, true);
    add(colItmLotQty, QStringLiteral("colItmLotQty"), QStringLiteral("批量增量"), QStringLiteral("ItmLotQty"), 1, true);
    add(colBalItmProps, QStringLiteral("colBalItmProps"), QString(), QStringLiteral("BalItmProps"), 1, true);
    colBalItmProps->setVisible(false);
    // Ten property columns, colBalItmProp[0..9], bound to fields BalItmProp1 to BalItmProp10.
    for (int i = 0; i < 10; ++i)
        add(colBalItmProp[i], QStringLiteral("colBalItmProp%1").arg(i + 1), QStringLiteral("辅助项%1").arg(i + 1),
            QStringLiteral("BalItmProp%1").arg(i + 1), 1, true);
    add(colBalInvQty, QStringLiteral("colBalInvQty"), QStringLiteral("初始库存"), QStringLiteral("BalInvQty"), 2, false);
    add(colBalSafeQty, QStringLiteral("colBalSafeQty"), QStringLiteral("安全库存"), QStringLiteral("BalSafeQty"), 2, false);
    add(colBalForQty, QStringLiteral("colBalForQty"), QStringLiteral("产品预测"), QStringLiteral("BalForQty"), 3, false);
    add(colBalSOQty, QStringLiteral("colBalSOQty"), QStringLiteral("销售订单"), QStringLiteral("BalSOQty"), 3, false);
    add(colBalFreeQty, QStringLiteral("colBalFreeQty"), QStringLiteral("其他需求"), QStringLiteral("BalFreeQty"), 3, false);
    add(colBalRelQty, QStringLiteral("colBalRelQty"), QStringLiteral("相关需求"), QStringLiteral("BalRelQty"), 3, false);
    add(colBalOODQty, QStringLiteral("colBalOODQty"), QStringLiteral("委外待出"), QStringLiteral("BalOODQty"), 4, false);
    add(colBalMODQty, QStringLiteral("colBalMODQty"), QStringLiteral("生产待出"), QStringLiteral("BalMODQty"), 4, false);
    add(colBalROutQty, QStringLiteral("colBalROutQty"), QStringLiteral("替代他料"), QStringLiteral("BalROutQty"), 4, false);
    add(colBalPOQty, QStringLiteral("colBalPOQty"), QStringLiteral("采购订单"), QStringLiteral("BalPOQty"), 5, false);
    add(colBalOOQty, QStringLiteral("colBalOOQty"), QStringLiteral("委外订单"), QStringLiteral("BalOOQty"), 5, false);
    add(colBalMOQty, QStringLiteral("colBalMOQty"), QStringLiteral("生产任务"), QStringLiteral("BalMOQty"), 5, false);
    add(colBalChkQty, QStringLiteral("colBalChkQty"), QStringLiteral("(在检数)"), QStringLiteral("BalChkQty"), 5, false);
    add(colBalPRQty, QStringLiteral("colBalPRQty"), QStringLiteral("采购申请"), QStringLiteral("BalPRQty"), 5, false);
    add(colBalORQty, QStringLiteral("colBalORQty"), QStringLiteral("委外申请"), QStringLiteral("BalORQty"), 5, false);
    add(colBalMRQty, QStringLiteral("colBalMRQty"), QStringLiteral("生产计划"), QStringLiteral("BalMRQty"), 5, false);
    add(colBalRInQty, QStringLiteral("colBalRInQty"), QStringLiteral("他料替入"), QStringLiteral("BalRInQty"), 5, false);
    add(colBalNetQty, QStringLiteral("colBalNetQty"), QStringLiteral("净需求"), QStringLiteral("BalNetQty"), 6, false);
    add(colBalQty, QStringLiteral("colBalQty"), QStringLiteral("计划数量"), QStringLiteral("BalQty"), 6, false);
    add(colBalXQty, QStringLiteral("colBalXQty"), QStringLiteral("跳层数量"), QStringLiteral("BalXQty"), 6, false);
    add(colBalEndQty, QStringLiteral("colBalEndQty"), QStringLiteral("剩余数量"), QStringLiteral("BalEndQty"), 6, false);
    // The key columns at the left keep their place whatever the view scheme moves.
    for (kvui::Column* c : {colBalItmID, colBalItmNo, colBalGroupType, colBalGroupNo})
        c->setMovable(false);
    colBalItmNo->setWidth(90);
    colBalGroupNo->setWidth(100);
    colBalItmName->setWidth(90);
    colBalItmSpec->setWidth(90);
    colBalUnit->setWidth(40);
    t->endUpdate();

    // The look in use: the state label's text and the panel's colour.
    lblPlanState->clear();
    QPalette labelPalette = lblPlanState->palette();
    labelPalette.setColor(QPalette::WindowText, TColorToQColor(ContentTextColor()));
    lblPlanState->setPalette(labelPalette);
    QPalette panelPalette = gbxOptions->palette();
    panelPalette.setColor(QPalette::Window, TColorToQColor(ContentColor()));
    gbxOptions->setPalette(panelPalette);
    // Saved once here; FetchCustomDrawFormat uses it as the background for item columns on period
    // lines.
    FSecondaryColor = grdBalance->viewPalette().group;

    // Period lines are built on first expansion only. Returning false keeps the node closed, both
    // when the load throws and when it yields no period.
    grdBalance->setExpandingHook([this](kvui::TreeNode* node) {
        // Focusing the node first makes the detail follow this item, so LoadPeriodNodes reads this
        // item's bills rather than those of the line focused before.
        grdBalance->setFocusedNode(node);
        try {
            LoadBalanceNodes(node);
        } catch (const std::exception& e) {
            // What the bills query raised ends the expansion and reaches the user.
            ShowExceptionMessage(e);
            return false;
        }
        // An item without period lines stays closed and keeps its button.
        return node->childCount() > 0;
    });
    // A period line that closes hands the focus to its item line first, so
    // the focus never passes through another item on the way.
    grdBalance->setCollapsingHook([this](kvui::TreeNode* node) {
        // Only a focus that sits on one of this node's own period lines is moved up; a focus
        // elsewhere is left alone.
        kvui::TreeNode* focused = grdBalance->focusedNode();
        if (focused && focused != node && GetTopLevelNode(focused) == node)
            grdBalance->setFocusedNode(node);
        return true;
    });
    connect(grdBalance, &kvui::TreeList::focusedNodeChanged, this,
            [this](kvui::TreeNode* previous, kvui::TreeNode* current) { grdBalanceFocusedNodeChanged(previous, current); });

    // The tree is the component the base view works on.
    ViewComponent = grdBalance;
}

TMRPBalanceFrame::~TMRPBalanceFrame()
{
    // Cuts the tree's signals to this frame so the focus lambda cannot run on a frame being torn
    // down.
    if (grdBalance)
        grdBalance->disconnect(this);
}

void TMRPBalanceFrame::SetPlanScheme(TPlanScheme* APlanScheme, TADOConnection* AConnection)
{
    FPlanScheme = APlanScheme;
    FConnection = AConnection;
    // A new scheme makes the loaded lines stale until the next refresh.
    DataIsFresh = false;
    // If the bills frame already exists it gets the scheme now; otherwise NotifyDetailCreated
    // passes it on later.
    if (FMRPBillsFrame)
        FMRPBillsFrame->SetPlanScheme(FPlanScheme, FConnection);
}

void TMRPBalanceFrame::NotifyDetailCreated(const IInfoViewPtr& ADetailFrame)
{
    // Only a TMRPBillsFrame detail is kept; any other detail is ignored.
    auto* bills = dynamic_cast<TMRPBillsFrame*>(ADetailFrame.get());
    if (!bills)
        return;
    FMRPBillsFrame = bills;
    if (FPlanScheme)
        bills->SetPlanScheme(FPlanScheme, FConnection);
}

void TMRPBalanceFrame::InitializeView(const QString& AViewAsDetailID, const IInfoViewPtr& AMasterView)
{
    // The detail follows item lines only (grdBalanceFocusedNodeChanged), so
    // the base must not fire on every focused line.
    const TNotifyEvent handler = FOnFocusedRecordChanged;
    // The handler is restored on both paths, so an exception from the base cannot leave the frame
    // without it.
    FOnFocusedRecordChanged = nullptr;
    try {
        TInfoTreeView::InitializeView(AViewAsDetailID, AMasterView);
    } catch (...) {
        FOnFocusedRecordChanged = handler;
        throw;
    }
    FOnFocusedRecordChanged = handler;
}

void TMRPBalanceFrame::RefreshPlanState()
{
    ShowPlanStateLabel(lblPlanState, FPlanScheme);
}

void TMRPBalanceFrame::RefreshData(bool ARebuild)
{
    // The view SQL is parsed again only for a scheme whose PlanType is non-zero.
    if (FPlanScheme && FPlanScheme->PlanType != 0)
        InfoApplication->ParseViewSchemeSQL(ObjectDef, &ViewScheme, GlobalADOQuery);
    TInfoTreeView::RefreshData(ARebuild);
    // When the base could not parse the view SQL, the plan-state label and the lines are left as
    // they were.
    if (!ViewScheme.SQLParsed)
        return;
    RefreshPlanState();
    // A null node means a full reload of the item lines.
    LoadBalanceNodes(nullptr);
}

void TMRPBalanceFrame::ApplyViewScheme()
{
    kvui::TreeList* t = grdBalance;
    // The tree update is held for the whole method. Band 1 is hidden before the base applies the
    // scheme and shown again only if a visible column ends up in it.
    TMRPTreeUpdate update(t);
    t->band(1).visible = false;
    TInfoTreeView::ApplyViewScheme();
    colBalItmNo->setVisible(true);
    colBalGroupNo->setVisible(true);
    // Columns added by the view scheme, from FStaticColumnCount on, go to band 1 and are marked as
    // item columns like the static ones.
    for (int i = FStaticColumnCount; i < FColumns.size(); ++i) {
        FColumns[i]->setBandIndex(1);
        FColumns[i]->setTag(-1);
    }
    for (kvui::Column* c : t->columns())
        if (c->bandIndex() == 1 && c->isVisible())
            t->band(1).visible = true;
}

void TMRPBalanceFrame::LoadBalanceNodes(kvui::TreeNode* ANode)
{
    // A node loads its own period lines; no node reloads the whole tree.
    if (ANode)
        LoadPeriodNodes(ANode);
    else
        LoadItemNodes();
}

void TMRPBalanceFrame::LoadItemNodes()
{
    kvui::TreeList* t = grdBalance;
    int rows = 0;
    QString failure;
    bool failed = false;
    {
        // The tree update and wait cursor end with this block, before any failure message is
        // shown.
        TMRPTreeUpdate update(t);
        TMRPWaitCursor hourglass;
        // Forgetting the notified item makes focusing the first new line count as a change, so the
        // detail follows it.
        FNotifiedItemLine = nullptr;
        t->clear();
        try {
            QString sql;
            {
                // One row more than the limit tells a cut result from a whole one.
                TRowCapForQuery cap;
                // Lines are filtered to the scheme's BalSchIID (0 without a scheme) and ordered by
                // item number.
                sql = BuildSelectSQL(QStringLiteral("ItmNo|BalGroupType|BalGroupNo"), QString(),
                                     QStringLiteral("s.BalSchIID=") + QString::number(FPlanScheme ? FPlanScheme->SchemeIID : 0),
                                     QStringLiteral("i.ItmNo"), true);
            }
            ExecSQLText(GlobalADOQuery, sql, true, true, false);
            // A MaxResultRowCount of 0 or less means no limit.
            const int limit = InfoApplication->MaxResultRowCount > 0 ? InfoApplication->MaxResultRowCount : INT_MAX;
            for (; !GlobalADOQuery->Eof(); GlobalADOQuery->Next()) {
                ++rows;
                // With a limit of 500, a 501st row breaks the loop with rows = 501, which
                // CheckResultRowLimit then receives.
                if (rows > limit)
                    break;
                kvui::TreeNode* node = t->addNode();
                for (int i = 0; i < FColumns.size(); ++i)
                    node->setValue(FColumns[i], GetFieldValue(GlobalADOQuery, FColumnFieldNames[i]));
                // Every item line gets an expand button before its period lines exist; the
                // expanding hook loads them on demand.
                node->setHasChildren(true);
            }
            GlobalADOQuery->Close();
            // Focus goes to the first visible column and the first item line; this focus change is
            // what notifies the detail.
            if (t->topCount() > 0) {
                for (kvui::Column* c : t->visibleColumns()) {
                    t->setFocusedColumn(c);
                    break;
                }
                t->clearSelection();
                t->setFocusedNode(t->topNode(0));
            }
        } catch (const std::exception& e) {
            failed = true;
            failure = ExceptionText(e);
        }
    }
    // Without item lines the detail shows no bills either.
    if (t->topCount() == 0)
        NotifyItemLineChanged();
    // The query is closed again here because the exception may have left it open.
    if (failed) {
        GlobalADOQuery->Close();
        ShowDataLoadFailed(failure);
        return;
    }
    // Reached only on success, with the row count that may exceed the limit by one.
    CheckResultRowLimit(rows);
}

void TMRPBalanceFrame::LoadPeriodNodes(kvui::TreeNode* ANode)
{
    // Nothing happens for a node that already has period lines, or without a bills frame or
    // scheme, so repeated expansion keeps the lines already built.
    if (!ANode || ANode->childCount() > 0 || !FMRPBillsFrame || !FPlanScheme)
        return;
    TMRPBillsFrame* bills = FMRPBillsFrame;
    TMRPWaitCursor hourglass;
    TMRPTreeUpdate update(grdBalance);

    // The bills are refreshed only when not yet loaded; if they still are not, no period line is
    // built.
    if (!bills->DataRefreshed())
        bills->RefreshData(true);
    if (!bills->DataRefreshed())
        return;

    const TPlanPeriods& periods = FPlanScheme->MrpPeriods;
    const int periodCount = int(periods.size());
    // One balance record per scheme period, indexed like MrpPeriods.
    std::vector<TMRPBalanceRec> recs(static_cast<size_t>(periodCount));
    // Only periods of the scheme take a quantity: a period code or index
    // beyond them (or not a period code at all) goes nowhere.
    const auto inRange = [periodCount](int p) { return p >= 0 && p < periodCount; };
    // Routes a quantity by bill class first: the two replacement classes have their own fields,
    // and all other classes go by bill type. Each routed quantity also marks the period as having
    // movement.
    const auto addQty = [&recs](int p, int billClass, int billType, double q) {
        TMRPBalanceRec& r = recs[size_t(p)];
        if (billClass == TMRPBillsFrame::bcReplaceOut)
            r.BalROutQty += q;
        else if (billClass == TMRPBillsFrame::bcReplaceIn)
            r.BalRInQty += q;
        else
            AddBalanceByBillType(r, billType, q);
        r.BalHasIO = true;
    };

    const int rows = bills->BillRowCount();
    // Rows are read in the order the bills query returned them.
    for (int row = 0; row < rows; ++row) {
        const QVariant hintsValue = bills->BillValue(row, QStringLiteral("SupHints"));
        const QString hints = isNullValue(hintsValue) ? QString() : hintsValue.toString();
        const int billClass = bills->BillValue(row, QStringLiteral("BillClass")).toInt();
        const int billType = bills->BillValue(row, QStringLiteral("SupBillType")).toInt();
        // A row without period hints puts its whole SupQty into the single period SupPeriod.
        if (hints.isEmpty()) {
            const double q = toDouble(bills->BillValue(row, QStringLiteral("SupQty")));
            // Zero and negative quantities are skipped.
            if (q <= 0)
                continue;
            const int p = bills->BillValue(row, QStringLiteral("SupPeriod")).toInt();
            // A null SupPeriod would read as period 0, so it is checked apart from the range test.
            if (isNullValue(bills->BillValue(row, QStringLiteral("SupPeriod"))) || !inRange(p))
                continue;
            addQty(p, billClass, billType, q);
            // Only rows of class bcOrder add their SupChkQty, and they add all of it to that one
            // period.
            if (billClass == TMRPBillsFrame::bcOrder)
                recs[size_t(p)].BalChkQty += toDouble(bills->BillValue(row, QStringLiteral("SupChkQty")));
            continue;
        }
        // Hints hold one "key=quantity" line per period. The lines are split on any run of CR/LF
        // and sorted, so the checked quantity below is handed out in sorted line order.
        QStringList lines = hints.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
        lines.sort();
        // The checked quantity is spread over the hint lines until used up. With chk 15 and two
        // lines of 10, the first gets 10 and the second 5.
        double chk = billClass == TMRPBillsFrame::bcOrder ? toDouble(bills->BillValue(row, QStringLiteral("SupChkQty"))) : 0.0;
        for (const QString& line : std::as_const(lines)) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            bool ok = false;
            // The quantity is parsed with the C locale, so a decimal point is read the same on
            // every system locale.
            const double q = QLocale::c().toDouble(line.mid(eq + 1).trimmed(), &ok);
            if (!ok || q <= 0)
                continue;
            const QString key = line.left(eq).trimmed();
            // An empty key maps to -1 and is dropped by the range test.
            const int p = key.isEmpty() ? -1 : untMRPUtils::PeriodKeyToIndex(key);
            if (!inRange(p))
                continue;
            addQty(p, billClass, billType, q);
            if (chk > 0) {
                const double take = std::min(q, chk);
                recs[size_t(p)].BalChkQty += take;
                chk -= take;
            }
        }
    }

    // carry takes the remaining quantity of one period into the available stock of the next period
    // that has movement.
    double carry = 0;
    for (int p = 0; p < periodCount; ++p) {
        const TMRPBalanceRec& r = recs[size_t(p)];
        // A period without movement gets no line, and the carry passes over it unchanged.
        if (!r.BalHasIO)
            continue;
        // Available stock is the opening stock of this period plus what is left from earlier
        // periods.
        const double avail = carry + r.BalInvQty;
        // Net need is all outgoing quantities minus available stock and every incoming quantity,
        // rounded to eight decimals. For example, outgoing 50, available 100 and nothing incoming
        // give net -50.
        const double net = round8((r.BalForQty + r.BalSOQty + r.BalFreeQty + r.BalRelQty + r.BalSafeQty + r.BalOODQty
                                   + r.BalMODQty + r.BalROutQty)
                                  - avail - r.BalPOQty - r.BalOOQty - r.BalMOQty - r.BalPRQty - r.BalORQty - r.BalMRQty
                                  - r.BalRInQty);
        // The remaining quantity is planned plus jumped quantity minus net need. With net -50 and
        // nothing planned, rest is 50, which becomes the next period's carry.
        const double rest = round8(r.BalQty + r.BalXQty - net);
        carry = rest;
        kvui::TreeNode* line = grdBalance->addNode(ANode);
        // Every period line also shows its figures (see quantityText), zeros included.
        line->setValue(colBalGroupNo, BuildPlanPeriodCaptions(periods, p));
        const std::pair<kvui::Column*, double> figures[] = {
            {colBalInvQty, avail},       {colBalSafeQty, r.BalSafeQty}, {colBalForQty, r.BalForQty},
            {colBalSOQty, r.BalSOQty},   {colBalFreeQty, r.BalFreeQty}, {colBalRelQty, r.BalRelQty},
            {colBalOODQty, r.BalOODQty}, {colBalMODQty, r.BalMODQty},   {colBalROutQty, r.BalROutQty},
            {colBalPOQty, r.BalPOQty},   {colBalOOQty, r.BalOOQty},     {colBalMOQty, r.BalMOQty},
            {colBalChkQty, r.BalChkQty}, {colBalPRQty, r.BalPRQty},     {colBalORQty, r.BalORQty},
            {colBalMRQty, r.BalMRQty},   {colBalRInQty, r.BalRInQty},   {colBalNetQty, net},
            {colBalQty, r.BalQty},       {colBalXQty, r.BalXQty},       {colBalEndQty, rest},
        };
        for (const auto& [column, value] : figures)
            line->setValue(column, value);
    }
}

void TMRPBalanceFrame::grdBalanceFocusedNodeChanged(kvui::TreeNode* APrevFocusedNode, kvui::TreeNode* AFocusedNode)
{
    // Both nodes are reduced to their item lines, so moving between period lines of one item is no
    // change.
    kvui::TreeNode* before = APrevFocusedNode ? GetTopLevelNode(APrevFocusedNode) : nullptr;
    kvui::TreeNode* now = AFocusedNode ? GetTopLevelNode(AFocusedNode) : nullptr;
    if (before == now && now)
        return;
    // Losing the focus for a moment while the tree rebuilds its rows (a
    // collapse over the focused line) is no change of item.
    if (!now && grdBalance->topCount() > 0)
        return;
    // The detail is notified once per item line, not again for a repeated focus on the same item.
    if (now == FNotifiedItemLine)
        return;
    FNotifiedItemLine = now;
    NotifyItemLineChanged();
}

void TMRPBalanceFrame::NotifyItemLineChanged()
{
    // Also called directly when the tree is left without item lines.
    try {
        DoFocusedRecordChanged();
    } catch (const std::exception& e) {
        // What the detail's refresh raised reaches the user, not the event loop.
        ShowExceptionMessage(e);
    }
}

QString TMRPBalanceFrame::GetFocusedRecordString(const QString& AFieldID)
{
    // The scheme key comes from the frame itself, not from any line.
    if (AFieldID.compare(QStringLiteral("BalSchIID"), Qt::CaseInsensitive) == 0)
        return QString::number(FPlanScheme ? FPlanScheme->SchemeIID : 0);
    kvui::Column* column = FindFieldColumn(AFieldID);
    // These four keys always come from the item line, even when a period line has the focus.
    if (column == colBalItmID || column == colBalItmProps || column == colBalGroupType || column == colBalGroupNo) {
        kvui::TreeNode* node = grdBalance->focusedNode();
        // With no focused line or no column, the key reads as SQL null.
        if (!node || !column)
            return QStringLiteral("null");
        const QVariant value = GetTopLevelNode(node)->value(column);
        // The group type goes out as a bare number, with null read as 0.
        if (column == colBalGroupType)
            return QString::number(isNullValue(value) ? 0 : value.toInt());
        // A missing item id stays SQL null; the other keys become quoted text, empty when null.
        if (column == colBalItmID && isNullValue(value))
            return QStringLiteral("null");
        return QuotedStr(isNullValue(value) ? QString() : value.toString());
    }
    // Any other field is answered by the base view.
    return TInfoTreeView::GetFocusedRecordString(AFieldID);
}

void TMRPBalanceFrame::FetchCustomDrawFormat(kvui::TreeNode* ANode, kvui::Column* AColumn, bool, bool, QColor& AOutBrush,
                                             QFont&, QColor& AOutTextColor)
{
    if (!ANode || !AColumn)
        return;
    // Item columns (tag below 0) get the secondary background on period lines, so those cells
    // stand apart from the quantities.
    if (ANode->level() > 0 && AColumn->tag() < 0)
        AOutBrush = FSecondaryColor;
    // A negative value in the available-stock column is drawn in red on either kind of line.
    if (AColumn == colBalInvQty && toDouble(ANode->value(AColumn)) < 0)
        AOutTextColor = QColor(0xFF, 0x00, 0x00);
}
