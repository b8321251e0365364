// The workbench frame (TMRPFrame): its controls, the result tabs, idle and
// command routing, closing, the state display and the main-demand, MRP-run and
// run-log commands. The scheme tab (list, maintenance, parameters) is in
// famMRPScheme.cpp.
#include "famMRP.h"
#include "DayNumbers.h"
#include "famMRPPrivate.h"
#include "untMRPDataTypes.h"
#include "untMRPStateSync.h"

#include "Ado.h"
#include "MessageBox.h"
#include "TreeList.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "famDoResults.h"
#include "famMRPAllot.h"
#include "famMRPBalance.h"
#include "famMRPMain.h"
#include "famMRPReplaces.h"
#include "famMRPSupplies.h"
#include "untApplication.h"
#include "untInfoObjectDef.h"
#include "untMRPRunCmd.h"
#include "untMRPViewUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Each message takes one tab caption for its %s, passed to FormatMessage with plainCaption()
// applied. kInEditing is shown by CanRefreshScheme, kHeldByEdits becomes the hint of a held scheme
// command, and kQuitEditing is the three-way question in QueryClose.
const QString kInEditing = QStringLiteral("视图[%s]处于编辑状态, 不能刷新计划方案!");
const QString kHeldByEdits = QStringLiteral("视图[%s]中有未保存的修改, 请先保存或退出修改");
const QString kQuitEditing = QStringLiteral("您将退出[%s]的当前编辑状态, 对未保存过的内容进行保存?");

// Name of the dynamic property that holds a scheme action's index in the definition's action list.
// ActionTag reads it, and -1 or no property means the action answers no command.
const char* const kTagProperty = "Tag";

// A stored date-time (days since 1899-12-30) as shown: nothing before 2000.
QString timeText(TDateTime AValue)
{
    // The value counts days, so it is turned into milliseconds and added to the day zero. For
    // example, 1.5 adds 36 hours and lands at 12:00 on the following day. Any result before the
    // year 2000 is shown as an empty box rather than a date.
    const QDateTime t = QDateTime(kvos::DayZero(), QTime(0, 0)).addMSecs(qRound64(AValue * 86400000.0));
    if (t.date().year() < 2000)
        return QString();
    return t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// A tab caption without its hot-key marker: " 主需求(&1) " gives "主需求".
QString plainCaption(const QString& ACaption)
{
    // First every "(&x)" group is removed, then any remaining '&', then the outer spaces. So "
    // 需求分配(&2) " gives "需求分配" and " 设置(&E)..." gives "设置...".
    QString s = ACaption;
    s.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    s.remove(u'&');
    return s.trimmed();
}

// Gives the info-object ID that PagesPageChanging uses to create a result tab's view. The scheme
// tab and any other widget get an empty ID, so no definition is found for them.
QString objectIDOfTab(const TMRPFrame* AFrame, const QWidget* ATab)
{
    if (ATab == AFrame->tabMain)
        return QStringLiteral("QZ_MRP.MRP.Main");
    if (ATab == AFrame->tabAllot)
        return QStringLiteral("QZ_MRP.MRP.Allot");
    if (ATab == AFrame->tabBalance)
        return QStringLiteral("QZ_MRP.MRP.Balance");
    if (ATab == AFrame->tabSupplies)
        return QStringLiteral("QZ_MRP.MRP.Supplies");
    if (ATab == AFrame->tabReplace)
        return QStringLiteral("QZ_MRP.MRP.Replaces");
    return QString();
}

// The items keep the order of AItems, and AIndex picks the starting one. An index of -1 leaves the
// combo with no selection, as cboCareMRPTrackMode starts until the constructor fills it.
QComboBox* newCombo(QWidget* AParent, const char* AName, const QStringList& AItems, int AIndex)
{
    auto* combo = new QComboBox(AParent);
    combo->setObjectName(QString::fromLatin1(AName));
    combo->addItems(AItems);
    combo->setCurrentIndex(AIndex);
    return combo;
}

QLineEdit* newReadOnlyEdit(QWidget* AParent, const char* AName)
{
    auto* edit = new QLineEdit(AParent);
    edit->setObjectName(QString::fromLatin1(AName));
    edit->setReadOnly(true);
    return edit;
}

// The button takes its text, enabled state and click from AAction. UpdateSchemeControls toggles
// action visibility as the edit mode changes, so the button has to follow it as well.
QToolButton* newActionButton(QWidget* AParent, QAction* AAction, const char* AName = nullptr)
{
    auto* button = new QToolButton(AParent);
    if (AName)
        button->setObjectName(QString::fromLatin1(AName));
    button->setDefaultAction(AAction);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A button shows only while its action is visible.
    button->setVisible(AAction->isVisible());
    // The button re-reads visibility on every change of the action, so it hides and shows together
    // with it.
    QObject::connect(AAction, &QAction::changed, button, [button, AAction] { button->setVisible(AAction->isVisible()); });
    return button;
}

} // namespace

// The order matters here. The view scheme is loaded before the controls exist, and the connection
// exists before the plan scheme that uses it. CreateControls has to run before the track-mode
// combo is filled and the actions are tagged. The closing refresh runs only after all of that is
// in place.
TMRPFrame::TMRPFrame(TInfoObjectDef* AObjectDef, bool AMaintainMode, QWidget* AOwner)
    : TCustomInfoFrame(AOwner), FSchemeDef(AObjectDef), FMaintainMode(AMaintainMode)
{
    // The frame's own view scheme keeps the options of its main-demand source.
    if (FSchemeDef) {
        // The ID ties the stored view settings to this definition. QueryClose writes them back
        // only when this ID is non-empty, so a frame without a definition never saves them.
        FViewScheme.ID = FSchemeDef->ID;
        LoadViewScheme(FViewScheme);
        setWindowTitle(FSchemeDef->Name);
    }

    dbConnection = new TADOConnection(this);
    SetupADOConnection(dbConnection);
    // Without an application object the connection is left without a connection string.
    if (InfoApplication) {
        const TLoginInfo& info = InfoApplication->LoginInfo;
        ApplyConnectionString(dbConnection, info.DBType, info.DBLocation, info.DBName, info.DBLoginID, info.DBPassword,
                              info.DBOptions, false);
    }
    // The plan scheme works on the frame's own connection. BindResultView hands the same scheme
    // and connection to every result view, so all tabs see one scheme state.
    FPlanScheme = std::make_unique<TPlanScheme>(dbConnection);
    // These callbacks let a result view run the main-demand fetch or the MRP run, reload the
    // state, or check it, all through this frame. The balance view is the one view bound without
    // them.
    FPlanSchemeUIEvents.RunMPS = [this](QObject* sender) { actRunMPSExecute(sender); };
    FPlanSchemeUIEvents.RunMRP = [this](QObject* sender) { actRunMRPExecute(sender); };
    FPlanSchemeUIEvents.RefreshState = [this](QObject* sender) { DoRefreshPlanState(sender); };
    FPlanSchemeUIEvents.CheckState = [this](bool refresh) { return CheckPlanState(refresh); };

    CreateControls();
    // Each track mode from the "MrpTrackType" list becomes an item, with its object stored as the
    // item data.
    if (InfoApplication)
        if (TSystemEnumList* modes = InfoApplication->GetSystemEnumList(QStringLiteral("MrpTrackType")))
            for (int i = 0; i < modes->Count(); ++i)
                cboCareMRPTrackMode->addItem(modes->Strings(i), modes->Objects(i));
    // Selects the first mode when the list gave any; otherwise the combo stays empty.
    cboCareMRPTrackMode->setCurrentIndex(cboCareMRPTrackMode->count() > 0 ? 0 : -1);
    MRPFiltersSetupTree(trlMRPFilters);
    Pages->setCurrentWidget(tabScheme);

    // Each scheme action answers the command of its place in the definition's
    // action list; an action the list lacks (the user may not run it) none.
    for (QAction* a : {actSchemeNew, actSchemeCopy, actSchemeUpdate, actSchemeDelete, actRunMPS, actRunMRP})
        a->setProperty(kTagProperty, -1);
    // Outside maintain mode the actions keep tag -1, and UpdateSchemeControls hides them, because
    // browseVisible needs FMaintainMode.
    if (!FMaintainMode)
        cboSchemeName->setFixedWidth(395);
    else if (FSchemeDef) {
        // Maps the definition's action IDs to the frame's actions. The IDs are compared without
        // regard to case.
        const std::pair<const char*, QAction*> kActionIDs[] = {
            {"New", actSchemeNew}, {"Copy", actSchemeCopy}, {"Update", actSchemeUpdate},
            {"Delete", actSchemeDelete}, {"MPS", actRunMPS}, {"MRP", actRunMRP},
        };
        // The list is walked backwards so that, for an ID listed twice, the lower index is written
        // last and wins. For example, with "Update" at 5 and at 2, i=5 tags 5 and then i=2
        // overwrites it with 2.
        for (int i = int(FSchemeDef->Actions.size()) - 1; i >= 0; --i)
            for (const auto& [id, action] : kActionIDs)
                if (FSchemeDef->Actions[size_t(i)].ID.compare(QLatin1String(id), Qt::CaseInsensitive) == 0)
                    action->setProperty(kTagProperty, i);
    }
    actRefreshExecute();
}

// The result views are reset here, in the destructor body, so they are gone while FPlanScheme and
// dbConnection, which they were given, still exist.
TMRPFrame::~TMRPFrame()
{
    // The views go before the scheme they are bound to.
    for (IInfoViewPtr* view : {&FMainFrame, &FAllotFrame, &FBalanceFrame, &FSuppliesFrame, &FReplaceFrame})
        view->reset();
    // Members are destroyed after this body, but Qt deletes child widgets only later, in the base
    // destructor. Deleting Pages here removes the tabs and the views' parents before the plan
    // scheme goes.
    delete Pages;
    Pages = nullptr;
}

// Builds every widget, action and connection of the frame. It runs once, from the constructor,
// before anything reads these members.
void TMRPFrame::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);

    // Tab order sets the indexes: the scheme tab is 0, which QueryClose relies on with tabText(0).
    // Each tab gets a layout so its content can be added through tab->layout().
    auto newTab = [this](const char* name, const QString& caption) {
        auto* tab = new QWidget(Pages);
        tab->setObjectName(QString::fromLatin1(name));
        auto* tabLayout = new QVBoxLayout(tab);
        tabLayout->setContentsMargins(2, 2, 2, 2);
        Pages->addTab(tab, caption);
        return tab;
    };
    tabScheme = newTab("tabScheme", QStringLiteral(" 计划方案(&0) "));
    tabMain = newTab("tabMain", QStringLiteral(" 主需求(&1) "));
    tabAllot = newTab("tabAllot", QStringLiteral(" 需求分配(&2) "));
    tabBalance = newTab("tabBalance", QStringLiteral(" 供需平衡(&3) "));
    tabSupplies = newTab("tabSupplies", QStringLiteral(" 供应计划(&4) "));
    tabReplace = newTab("tabReplace", QStringLiteral(" 替代挪用(&5) "));

    // The tooltip defaults to the caption. UpdateSchemeControls later rewrites the tooltips of the
    // scheme commands and the log action with their reasons.
    auto newAction = [this](const char* name, const QString& caption, const QString& hint = QString()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint.isEmpty() ? caption : hint);
        return a;
    };
    actRefresh = newAction("actRefresh", QStringLiteral("刷新(&R)"), QStringLiteral("刷新计划方案"));
    actSchemeNew = newAction("actSchemeNew", QStringLiteral("新建计划方案"));
    actSchemeCopy = newAction("actSchemeCopy", QStringLiteral("复制计划方案"));
    actSchemeUpdate = newAction("actSchemeUpdate", QStringLiteral("修改计划方案"));
    actSchemeDelete = newAction("actSchemeDelete", QStringLiteral("删除计划方案"));
    actSchemeSave = newAction("actSchemeSave", QStringLiteral("保存"), QStringLiteral("保存计划方案"));
    actSchemeRevert = newAction("actSchemeRevert", QStringLiteral("取消"), QStringLiteral("取消编辑计划方案"));
    actRunMPS = newAction("actRunMPS", QStringLiteral("获取主需求"));
    actRunMRP = newAction("actRunMRP", QStringLiteral("运算MRP"));
    actRunLog = newAction("actRunLog", QStringLiteral("运算日志"), QStringLiteral("显示MRP运算日志"));
    // The checked state records whether the log is shown. UpdateSchemeControls reads it to disable
    // the controls the log covers and to keep the log action usable while it is shown.
    actRunLog->setCheckable(true);
    actSetPlanPeriods = newAction("actSetPlanPeriods", QStringLiteral(" 设置(&E)..."));
    actSetMRPFilter = newAction("actSetMRPFilter", QStringLiteral(" 条件(&L)..."));
    connect(actRefresh, &QAction::triggered, this, [this] { actRefreshExecute(actRefresh); });
    // A scheme command first ends the edit mode of a result view that holds
    // nothing unsaved (what its 修改 would do), so that it works on what is stored.
    const auto leavingEdits = [this](auto AExecute) {
        // Takes a member-function pointer and returns a slot that calls it only if
        // LeaveUnchangedEditModes succeeds. The MPS and MRP runs below are wired by hand because
        // their handlers take a sender argument.
        return [this, AExecute] {
            if (LeaveUnchangedEditModes())
                (this->*AExecute)();
        };
    };
    connect(actSchemeNew, &QAction::triggered, this, leavingEdits(&TMRPFrame::actSchemeNewExecute));
    connect(actSchemeCopy, &QAction::triggered, this, leavingEdits(&TMRPFrame::actSchemeCopyExecute));
    connect(actSchemeUpdate, &QAction::triggered, this, leavingEdits(&TMRPFrame::actSchemeUpdateExecute));
    connect(actSchemeDelete, &QAction::triggered, this, leavingEdits(&TMRPFrame::actSchemeDeleteExecute));
    connect(actSchemeSave, &QAction::triggered, this, [this] { actSchemeSaveExecute(); });
    connect(actSchemeRevert, &QAction::triggered, this, [this] { actSchemeRevertExecute(); });
    connect(actRunMPS, &QAction::triggered, this, [this] {
        if (LeaveUnchangedEditModes())
            actRunMPSExecute(actRunMPS);
    });
    connect(actRunMRP, &QAction::triggered, this, [this] {
        if (LeaveUnchangedEditModes())
            actRunMRPExecute(actRunMRP);
    });
    connect(actRunLog, &QAction::triggered, this, [this] { actRunLogExecute(actRunLog); });
    connect(actSetPlanPeriods, &QAction::triggered, this, [this] { actSetPlanPeriodsExecute(); });
    connect(actSetMRPFilter, &QAction::triggered, this, [this] { actSetMRPFilterExecute(); });

    // The compact selector on the result tabs.
    gbxSchemeList = new QGroupBox(Pages);
    // Sits in the tab bar's corner. UpdateSchemeControls shows it only while a result tab is
    // current.
    gbxSchemeList->setObjectName(QStringLiteral("gbxSchemeList"));
    gbxSchemeList->setFlat(true);
    auto* listLayout = new QHBoxLayout(gbxSchemeList);
    listLayout->setContentsMargins(2, 0, 2, 0);
    listLayout->addWidget(new QLabel(QStringLiteral("方案:"), gbxSchemeList));
    cboScheme = new QComboBox(gbxSchemeList);
    cboScheme->setObjectName(QStringLiteral("cboScheme"));
    cboScheme->setMinimumWidth(260);
    listLayout->addWidget(cboScheme);
    listLayout->addWidget(newActionButton(gbxSchemeList, actRefresh, "btnRefresh"));
    Pages->setCornerWidget(gbxSchemeList, Qt::TopRightCorner);

    // The scheme tab.
    gbxScheme = new QGroupBox(tabScheme);
    // The scheme tab has a row of scheme commands above a body made of the periods tree, the
    // filter tree and the parameter form.
    gbxScheme->setObjectName(QStringLiteral("gbxScheme"));
    tabScheme->layout()->addWidget(gbxScheme);
    auto* schemeLayout = new QVBoxLayout(gbxScheme);
    auto* top = new QHBoxLayout();
    schemeLayout->addLayout(top);
    lblSchemeName = new QLabel(QStringLiteral("计划方案(&S):"), gbxScheme);
    top->addWidget(lblSchemeName);
    cboSchemeName = new QComboBox(gbxScheme);
    cboSchemeName->setObjectName(QStringLiteral("cboSchemeName"));
    cboSchemeName->setMaxVisibleItems(20);
    cboSchemeName->setMinimumWidth(300);
    top->addWidget(cboSchemeName);
    edtSchemeName = new QLineEdit(gbxScheme);
    edtSchemeName->setObjectName(QStringLiteral("edtSchemeName"));
    edtSchemeName->setMaxLength(80);
    edtSchemeName->setMinimumWidth(300);
    // The name editor starts hidden and shares the first row with the scheme combo.
    edtSchemeName->hide();
    top->addWidget(edtSchemeName);
    lblSchemeName->setBuddy(cboSchemeName);
    for (QAction* a : {actSchemeNew, actSchemeCopy, actSchemeUpdate, actSchemeDelete, actSchemeSave, actSchemeRevert})
        top->addWidget(newActionButton(gbxScheme, a));
    top->addSpacing(12);
    btnGetMainData = newActionButton(gbxScheme, actRunMPS, "btnGetMainData");
    btnRunMRP = newActionButton(gbxScheme, actRunMRP, "btnRunMRP");
    btnRunLog = newActionButton(gbxScheme, actRunLog, "btnRunLog");
    top->addWidget(btnGetMainData);
    top->addWidget(btnRunMRP);
    top->addWidget(btnRunLog);
    top->addStretch(1);
    // The editing marker is bold and blue, and UpdateSchemeControls shows it only while the scheme
    // is being edited.
    lblSchemeEditing = new QLabel(gbxScheme);
    lblSchemeEditing->setObjectName(QStringLiteral("lblSchemeEditing"));
    lblSchemeEditing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = lblSchemeEditing->font();
    bold.setBold(true);
    lblSchemeEditing->setFont(bold);
    QPalette blue = lblSchemeEditing->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 0xFF));
    lblSchemeEditing->setPalette(blue);
    top->addWidget(lblSchemeEditing);

    auto* body = new QHBoxLayout();
    schemeLayout->addLayout(body, 1);
    // The tree is passed as a reference to a pointer so that the new widget lands in the member.
    // The stretch values 2 and 3 divide the body's width between the periods tree and the filter
    // tree.
    auto treeColumn = [this, body](const QString& caption, kvui::TreeList*& tree, const char* name, QAction* action, int stretch) {
        auto* column = new QVBoxLayout();
        auto* head = new QHBoxLayout();
        auto* label = new QLabel(caption, gbxScheme);
        head->addWidget(label);
        head->addStretch(1);
        head->addWidget(newActionButton(gbxScheme, action));
        column->addLayout(head);
        tree = new kvui::TreeList(gbxScheme);
        tree->setObjectName(QString::fromLatin1(name));
        label->setBuddy(tree);
        column->addWidget(tree, 1);
        body->addLayout(column, stretch);
    };
    treeColumn(QStringLiteral("展望期(&P):"), trlPlanPeriods, "trlPlanPeriods", actSetPlanPeriods, 2);
    // The periods tree shows a single headerless column and can't be edited in place; changes go
    // through actSetPlanPeriods.
    trlPlanPeriods->addBand();
    trlPlanPeriods->addColumn()->setWidth(230);
    trlPlanPeriods->setShowHeaders(false);
    trlPlanPeriods->setShowBandHeaders(false);
    trlPlanPeriods->setShowIndicator(false);
    trlPlanPeriods->setEditingEnabled(false);
    treeColumn(QStringLiteral("参与范围(&C):"), trlMRPFilters, "trlMRPFilters", actSetMRPFilter, 3);
    // Double-clicks on the two tree viewports reach eventFilter, which opens the matching settings
    // dialog.
    trlPlanPeriods->viewport()->installEventFilter(this);
    trlMRPFilters->viewport()->installEventFilter(this);

    auto* params = new QFormLayout();
    body->addLayout(params, 3);
    // The starting indexes differ between combos: safety starts at 1 and item replacement at 3,
    // while the others start at 0.
    cboMainSource = newCombo(gbxScheme, "cboMainSource",
                             {QStringLiteral("产品预测+销售订单"), QStringLiteral("仅销售订单"), QStringLiteral("仅产品预测"),
                              QStringLiteral("(导入排程)")},
                             0);
    cboNeedScope = newCombo(gbxScheme, "cboNeedScope",
                            {QStringLiteral("(全局物料需求)"), QStringLiteral("主需求+多级展开"), QStringLiteral("主需求+多级展开+同料待出"),
                             QStringLiteral("主毛需求+多级展开"), QStringLiteral("主毛需求+多级展开+同料待出"),
                             QStringLiteral("主需求+单级展开"), QStringLiteral("主需求+单级展开+同料待出"),
                             QStringLiteral("主毛需求+单级展开"), QStringLiteral("主毛需求+单级展开+同料待出")},
                            0);
    cboCareSafety = newCombo(gbxScheme, "cboCareSafety",
                             {QStringLiteral("(不考虑)"), QStringLiteral("有需求的考虑"), untMRPDataTypes::SAllItems()}, 1);
    cboCareItemReplace = newCombo(gbxScheme, "cboCareItemReplace",
                                  {QStringLiteral("(不考虑)"), QStringLiteral("即时库存"), QStringLiteral("即时库存+供应订单"),
                                   QStringLiteral("即时库存+供应订单+供应申请")},
                                  3);
    cboCareItemSuites = newCombo(gbxScheme, "cboCareItemSuites",
                                 {QStringLiteral("即时库存"), QStringLiteral("即时库存+采购在检"), QStringLiteral("即时库存+采购订单"),
                                  QStringLiteral("即时库存+采购订单+采购申请")},
                                 0);
    // Created empty on purpose; the constructor fills it from the system enum list.
    cboCareMRPTrackMode = newCombo(gbxScheme, "cboCareMRPTrackMode", {}, -1);
    params->addRow(QStringLiteral("主需求源(&X):"), cboMainSource);
    params->addRow(QStringLiteral("需求范围(&D):"), cboNeedScope);
    params->addRow(QStringLiteral("安全库存(&F):"), cboCareSafety);
    params->addRow(QStringLiteral("物料替代(&R):"), cboCareItemReplace);
    params->addRow(QStringLiteral("齐套计算(&T):"), cboCareItemSuites);
    params->addRow(QStringLiteral("跟踪合并(&H):"), cboCareMRPTrackMode);
    chkCareItemMRPTrack = new QCheckBox(QStringLiteral("考虑物料的计划跟踪合并参数(&I)"), gbxScheme);
    chkCareItemMRPTrack->setObjectName(QStringLiteral("chkCareItemMRPTrack"));
    chkCareLossRate = new QCheckBox(QStringLiteral("考虑BOM损耗率(&B)"), gbxScheme);
    chkCareLossRate->setObjectName(QStringLiteral("chkCareLossRate"));
    chkCareLossRate->setChecked(true);
    chkCareLotRule = new QCheckBox(QStringLiteral("考虑供应批量规则(&O)"), gbxScheme);
    chkCareLotRule->setObjectName(QStringLiteral("chkCareLotRule"));
    chkCareLotRule->setChecked(true);
    params->addRow(QString(), chkCareItemMRPTrack);
    params->addRow(QString(), chkCareLossRate);
    params->addRow(QString(), chkCareLotRule);
    edtCreater = newReadOnlyEdit(gbxScheme, "edtCreater");
    edtPlanState = newReadOnlyEdit(gbxScheme, "edtPlanState");
    edtUpdateTime = newReadOnlyEdit(gbxScheme, "edtUpdateTime");
    edtMpsRunTime = newReadOnlyEdit(gbxScheme, "edtMpsRunTime");
    edtMrpRunTime = newReadOnlyEdit(gbxScheme, "edtMrpRunTime");
    params->addRow(QStringLiteral("创建者:"), edtCreater);
    params->addRow(QStringLiteral("最新状态:"), edtPlanState);
    params->addRow(QStringLiteral("更新时间:"), edtUpdateTime);
    params->addRow(QStringLiteral("主需求时间:"), edtMpsRunTime);
    params->addRow(QStringLiteral("MRP时间:"), edtMrpRunTime);

    // The run log lies over the periods, the filter tree and the parameters,
    // below the row of scheme commands.
    FRunLog = std::make_unique<TMRPRunLogPanel>(tabScheme, gbxScheme, actRunLog);
    // The log covers the scheme group from 6 pixels below the command buttons down to its bottom.
    // For example, a button bottom of 30 and an area bottom of 400 give top 36 and height 364. The
    // max keeps the height at 0 once the group is too short.
    FRunLog->Geometry = [this] {
        const QRect area = gbxScheme->contentsRect();
        const int top = btnGetMainData->geometry().bottom() + 6;
        return QRect(area.left(), top, area.width(), std::max(0, area.bottom() - top));
    };
    FRunLog->UpdateSchemeControls = [this] { UpdateSchemeControls(); };
    // Resize events of the group reach eventFilter, which calls Relayout so the log follows the
    // new size.
    gbxScheme->installEventFilter(this);

    // Both scheme combos share one handler, which is told which combo changed.
    connect(cboSchemeName, &QComboBox::currentIndexChanged, this, [this] { cboSchemePropertiesChange(cboSchemeName); });
    connect(cboScheme, &QComboBox::currentIndexChanged, this, [this] { cboSchemePropertiesChange(cboScheme); });
    connect(cboMainSource, &QComboBox::currentIndexChanged, this, [this] { cboMainSourcePropertiesChange(); });
    connect(cboNeedScope, &QComboBox::currentIndexChanged, this, [this] { cboNeedScopePropertiesChange(); });
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) { PagesChange(index); });
}

int TMRPFrame::ActionTag(const QAction* AAction)
{
    // Gives -1 for a null action or one that never got the property.
    const QVariant tag = AAction ? AAction->property(kTagProperty) : QVariant();
    return tag.isValid() ? tag.toInt() : -1;
}

IInfoViewPtr& TMRPFrame::ResultViewRef(QWidget* ATab)
{
    // The static empty pointer is cleared on every call. An unknown tab therefore reads as "no
    // view" even if a caller had stored something through the reference.
    static IInfoViewPtr none;
    none.reset();
    if (ATab == tabMain)
        return FMainFrame;
    if (ATab == tabAllot)
        return FAllotFrame;
    if (ATab == tabBalance)
        return FBalanceFrame;
    if (ATab == tabSupplies)
        return FSuppliesFrame;
    if (ATab == tabReplace)
        return FReplaceFrame;
    return none;
}

IInfoViewPtr TMRPFrame::ResultView(QWidget* ATab) const
{
    // The const form returns a copy of the tab's view pointer rather than the reference.
    return const_cast<TMRPFrame*>(this)->ResultViewRef(ATab);
}

IInfoViewPtr TMRPFrame::GetActiveResultView() const
{
    // Returns empty while the scheme tab is current. The command routing uses this to tell the
    // scheme tab from a result tab.
    return ResultView(Pages->currentWidget());
}

// ---- Tabs --------------------------------------------------------------------

void TMRPFrame::PagesChange(int AIndex)
{
    // Stepping back with setCurrentIndex emits currentChanged again. FPageChanging makes that
    // nested call return at once, so FCurrentPage keeps the last page that was actually entered.
    // For example, if tab 2's view can't be made, the bar returns to FCurrentPage 0.
    if (FPageChanging)
        return;
    QWidget* page = Pages->widget(AIndex);
    if (page != tabScheme && !ResultView(page) && !PagesPageChanging(page)) {
        // The tab cannot be entered: the previous one stays active.
        FPageChanging = true;
        Pages->setCurrentIndex(FCurrentPage);
        FPageChanging = false;
        return;
    }
    FCurrentPage = AIndex;
    UpdateSchemeControls();
}

// Creates a result tab's view on first entry. It looks up the definition, creates the view,
// parents it into the tab, captions it, initialises it and binds it to the scheme. It returns
// false when any of this fails, so the tab can't be entered.
bool TMRPFrame::PagesPageChanging(QWidget* ANewPage)
{
    if (ANewPage == tabScheme || !ANewPage)
        return true;
    IInfoViewPtr& view = ResultViewRef(ANewPage);
    if (view)
        return true;
    // The wait cursor lasts only for the scope of this creation.
    TMRPWaitCursor hourglass;
    TInfoObjectDef* def = InfoApplication ? InfoApplication->GetInfoObjectDef(objectIDOfTab(this, ANewPage)) : nullptr;
    if (!def)
        return false;
    IInfoViewPtr created = InfoApplication->GetInfoObjectView(def);
    if (!created)
        return false;
    // Assigning through the reference stores the new view in its member, such as FMainFrame.
    view = created;
    view->SetParentControl(ANewPage);
    view->SetViewCaption(plainCaption(Pages->tabText(Pages->indexOf(ANewPage))));
    view->InitializeView(QString(), IInfoViewPtr());
    BindResultView(ANewPage);
    return true;
}

void TMRPFrame::BindResultView(QWidget* ATab)
{
    IInfoViewPtr view = ResultView(ATab);
    if (!view)
        return;
    // A view may wrap the actual frame. When GetRelationView gives an inner view, the scheme is
    // bound to that inner view instead.
    IInfoViewPtr inner = view->GetRelationView(QString());
    IInfoView* frame = inner ? inner.get() : view.get();
    TPlanScheme* scheme = FPlanScheme.get();
    if (auto* main = dynamic_cast<TMRPMainFrame*>(frame))
        main->SetPlanScheme(scheme, dbConnection, FPlanSchemeUIEvents);
    else if (auto* allot = dynamic_cast<TMRPAllotFrame*>(frame))
        allot->SetPlanScheme(scheme, dbConnection, FPlanSchemeUIEvents);
    else if (auto* balance = dynamic_cast<TMRPBalanceFrame*>(frame))
        balance->SetPlanScheme(scheme, dbConnection);
    else if (auto* supplies = dynamic_cast<TMRPSuppliesFrame*>(frame))
        supplies->SetPlanScheme(scheme, dbConnection, FPlanSchemeUIEvents);
    else if (auto* replaces = dynamic_cast<TMRPReplacesFrame*>(frame))
        replaces->SetPlanScheme(scheme, dbConnection, FPlanSchemeUIEvents);
}

// ---- Idle, commands, closing ---------------------------------------------------

void TMRPFrame::ProcessIdle()
{
    // Each tab switch is seen once. A view that has not yet loaded its data does a full refresh
    // when its tab becomes active.
    QWidget* page = Pages->currentWidget();
    if (page != FActivePage) {
        FActivePage = page;
        if (IInfoViewPtr view = ResultView(page); view && !view->DataRefreshed())
            view->RefreshData(true);
    }
    // The current definition is the scheme definition on the scheme tab, and otherwise the active
    // inner view's or the tab view's. The main actions bar is reset only when it changes.
    TInfoObjectDef* def = FSchemeDef;
    if (IInfoViewPtr view = GetActiveResultView()) {
        IInfoViewPtr active = view->GetActiveView();
        def = active ? active->GetObjectDef() : view->GetObjectDef();
    }
    if (def != FActiveObjectDef) {
        FActiveObjectDef = def;
        RefreshMainUI();
    }
    kvui::TreeNode* node = trlMRPFilters->focusedNode();
    // A filter can be set only while editing, and only on a focused node with an image index above
    // 0.
    actSetMRPFilter->setEnabled(FSchemeEditing && node && node->imageIndex() > 0);
}

// Runs when the active definition changes. Plan-state sync and redisplay happen only outside
// editing and loading, and only when SyncPlanState returns true.
void TMRPFrame::RefreshMainUI()
{
    // Back in the workbench or on another tab: a state set elsewhere greys what it forbids.
    if (!FSchemeEditing && !FSchemeLoading && SyncPlanState(*FPlanScheme)) {
        UpdateSchemeControls();
        ShowPlanState();
    }
    // The main actions bar gets the active definition only in maintain mode; otherwise it gets
    // none.
    if (InfoApplication)
        InfoApplication->ResetMainActionsBar(FMaintainMode ? FActiveObjectDef : nullptr, false);
}

// Maps a definition action index to its enabled, visible scheme action. For example, command
// FirstAction+3 finds the action tagged 3. The AIndex >= 0 check keeps the -1 tags from ever
// matching.
QAction* TMRPFrame::SchemeActionOfIndex(int AIndex) const
{
    for (QAction* a : {actSchemeNew, actSchemeCopy, actSchemeUpdate, actSchemeDelete, actRunMPS, actRunMRP})
        if (ActionTag(a) == AIndex && AIndex >= 0 && a->isEnabled() && a->isVisible())
            return a;
    return nullptr;
}

bool TMRPFrame::QueryCommandState(int ACommandIndex, TCommandState& AState)
{
    // Commands outside this set return false and are left to the host. A result tab answers the
    // whole set itself.
    const int c = ACommandIndex;
    const bool known = c == Commands::Save || c == Commands::CancelEdits || (c >= Commands::Export && c <= Commands::PrintPreview)
                       || c == Commands::Fill || (c >= Commands::SchemeFields && c <= Commands::Relations)
                       || c == Commands::Refresh || c == Commands::RecordCount || c >= Commands::FirstAction;
    if (!known)
        return false;
    if (IInfoViewPtr view = GetActiveResultView())
        return view->QueryCommandState(c, AState);
    // On the scheme tab the state starts empty, so Fill, SchemeFields to Relations and RecordCount
    // report true while staying disabled.
    AState = TCommandState();
    auto enabledIf = [&AState](bool on) {
        if (on)
            AState |= csEnabled;
    };
    if (c == Commands::Save)
        enabledIf(actSchemeSave->isEnabled() && actSchemeSave->isVisible());
    else if (c == Commands::CancelEdits)
        enabledIf(actSchemeRevert->isEnabled() && actSchemeRevert->isVisible());
    else if (c >= Commands::Export && c <= Commands::PrintPreview) {
        // Export to PrintPreview act on the run log only while the log is shown; otherwise they
        // stay disabled.
        if (FRunLog->Visible())
            return FRunLog->Frame()->QueryCommandState(c, AState);
    } else if (c == Commands::Refresh)
        enabledIf(actRefresh->isEnabled());
    else if (c >= Commands::FirstAction)
        enabledIf(SchemeActionOfIndex(c - Commands::FirstAction) != nullptr);
    return true;
}

bool TMRPFrame::ExecCommand(int ACommandIndex)
{
    // This uses the same command set as QueryCommandState, so an enabled command always has a
    // matching action here.
    const int c = ACommandIndex;
    const bool known = c == Commands::Save || c == Commands::CancelEdits || (c >= Commands::Export && c <= Commands::PrintPreview)
                       || c == Commands::Fill || (c >= Commands::SchemeFields && c <= Commands::Relations)
                       || c == Commands::Refresh || c == Commands::RecordCount || c >= Commands::FirstAction;
    if (!known)
        return false;
    if (IInfoViewPtr view = GetActiveResultView()) {
        // RecordCount is not run on a result view and returns false to the caller.
        if (c == Commands::RecordCount)
            return false;
        return view->ExecCommand(c);
    }
    if (c == Commands::Save) {
        if (actSchemeSave->isEnabled() && actSchemeSave->isVisible())
            actSchemeSaveExecute();
    } else if (c == Commands::CancelEdits) {
        if (actSchemeRevert->isEnabled() && actSchemeRevert->isVisible())
            actSchemeRevertExecute();
    } else if (c >= Commands::Export && c <= Commands::PrintPreview) {
        if (FRunLog->Visible())
            return FRunLog->Frame()->ExecCommand(c);
    } else if (c == Commands::Refresh) {
        if (actRefresh->isEnabled())
            actRefreshExecute(actRefresh);
    } else if (c >= Commands::FirstAction) {
        // Triggering the action, rather than calling its handler, goes through the same slot as a
        // click. That way the edit modes of the result views are left first.
        if (QAction* a = SchemeActionOfIndex(c - Commands::FirstAction))
            a->trigger();
    }
    return true;
}

bool TMRPFrame::QueryClose()
{
    // The scheme edit is handled first, then the result views, then the view settings are saved. A
    // Cancel, a failed save, or a view that refuses to close keeps the frame open.
    if (FSchemeEditing) {
        Pages->setCurrentWidget(tabScheme);
        // MB_DEFBUTTON3 makes the third button, Cancel, the default, so a plain Enter does not
        // close the frame.
        const int answer = ShowQuestion(FormatMessage(kQuitEditing, {plainCaption(Pages->tabText(0))}),
                                        int(kvos::MB_YESNOCANCEL | kvos::MB_DEFBUTTON3));
        if (answer == kvos::IDCANCEL)
            return false;
        if (answer == kvos::IDYES) {
            actSchemeSaveExecute();
            // A save that fails leaves FSchemeEditing set, and the frame then stays open.
            if (FSchemeEditing)
                return false;
        }
    }
    for (QWidget* tab : {tabMain, tabAllot, tabBalance, tabSupplies, tabReplace}) {
        IInfoViewPtr view = ResultView(tab);
        if (view && view->NeedSave()) {
            Pages->setCurrentWidget(tab);
            if (!view->QueryClose())
                return false;
        }
    }
    if (!FViewScheme.ID.isEmpty())
        SaveViewScheme(FViewScheme, true);
    return true;
}

bool TMRPFrame::eventFilter(QObject* AObject, QEvent* AEvent)
{
    // Tracks the group's resizes so the run log keeps covering the area that its Geometry
    // computes.
    if (AObject == gbxScheme && AEvent->type() == QEvent::Resize && FRunLog)
        FRunLog->Relayout();
    if (AEvent->type() == QEvent::MouseButtonDblClick) {
        const QPoint pos = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
        kvui::TreeNode* focused = trlMRPFilters->focusedNode();
        // A filter-tree double-click counts only on the row of the focused node. Any double-click
        // on the periods tree counts.
        if (AObject == trlMRPFilters->viewport() && focused && trlMRPFilters->rowAt(pos) == trlMRPFilters->rowOfNode(focused)) {
            // Queued so the dialog opens after the double-click event has been fully handled.
            QMetaObject::invokeMethod(this, [this] { actSetMRPFilterExecute(); }, Qt::QueuedConnection);
        } else if (AObject == trlPlanPeriods->viewport()) {
            QMetaObject::invokeMethod(this, [this] { actSetPlanPeriodsExecute(); }, Qt::QueuedConnection);
        }
    }
    return TCustomInfoFrame::eventFilter(AObject, AEvent);
}

// ---- State display and control state ------------------------------------------

bool TMRPFrame::CheckPlanState(bool ARefreshData)
{
    // When the stored state no longer matches, ARefreshData picks between a full refresh and a
    // redraw of the controls and the state display.
    const bool ok = FPlanScheme->CheckState();
    if (!ok) {
        if (ARefreshData)
            actRefreshExecute();
        else {
            UpdateSchemeControls();
            ShowPlanState();
        }
    }
    return ok;
}

void TMRPFrame::DoRefreshPlanState(QObject*)
{
    // Reloads the state from the store before showing it.
    FPlanScheme->LoadState();
    ShowPlanState();
}

void TMRPFrame::ShowPlanState()
{
    const TPlanScheme& s = *FPlanScheme;
    if (s.SchemeIID == 0) {
        edtUpdateTime->clear();
        edtMpsRunTime->clear();
        edtMrpRunTime->clear();
    } else {
        // The update time shows the latest of creation, update, main-demand update and MRP update.
        edtUpdateTime->setText(timeText(std::max({s.CreateTime, s.UpdateTime, s.MpsUpdTime, s.MrpUpdTime})));
        edtMpsRunTime->setText(timeText(s.MpsRunTime));
        edtMrpRunTime->setText(timeText(s.MrpRunTime));
    }
    edtPlanState->setText(s.GetPlanStateText());
    const int state = s.PlanState;
    // Only a selected scheme in one of these four states shows its state text in red; every other
    // case uses the normal text colour.
    const bool stale = s.SchemeIID != 0
                       && (state == psSchemeChangedRefetch || state == psMainDemandChanged || state == psSchemeChangedRerun
                           || state == psMRPResultChanged);
    QPalette p = edtPlanState->palette();
    p.setColor(QPalette::Text, stale ? QColor(0xFF, 0, 0) : palette().color(QPalette::WindowText));
    edtPlanState->setPalette(p);

    // Each result view that exists, or its inner frame, redraws the plan state too.
    for (QWidget* tab : {tabMain, tabAllot, tabBalance, tabSupplies, tabReplace}) {
        IInfoViewPtr view = ResultView(tab);
        if (!view)
            continue;
        IInfoViewPtr inner = view->GetRelationView(QString());
        IInfoView* frame = inner ? inner.get() : view.get();
        if (auto* main = dynamic_cast<TMRPMainFrame*>(frame))
            main->RefreshPlanState();
        else if (auto* allot = dynamic_cast<TMRPAllotFrame*>(frame))
            allot->RefreshPlanState();
        else if (auto* balance = dynamic_cast<TMRPBalanceFrame*>(frame))
            balance->RefreshPlanState();
        else if (auto* supplies = dynamic_cast<TMRPSuppliesFrame*>(frame))
            supplies->RefreshPlanState();
        else if (auto* replaces = dynamic_cast<TMRPReplacesFrame*>(frame))
            replaces->RefreshPlanState();
    }
}

QString TMRPFrame::UnsavedEditsTab() const
{
    // Returns the caption of the first tab, in tab order, whose view is in edit mode with unsaved
    // changes. It is empty when there is none.
    for (QWidget* tab : {tabMain, tabAllot, tabBalance, tabSupplies, tabReplace})
        if (IInfoViewPtr view = ResultView(tab); view && view->GetEditMode() && view->NeedSave())
            return plainCaption(Pages->tabText(Pages->indexOf(tab)));
    return QString();
}

// For each view in edit mode with nothing to save, this runs the view's own "Update" action to end
// the edit mode. It returns false if such a view stays in edit mode. Otherwise it returns true
// only when no tab holds unsaved edits. For example, with Allot editing but clean and Supplies
// holding unsaved edits, Allot leaves edit mode and the result is still false.
bool TMRPFrame::LeaveUnchangedEditModes()
{
    for (QWidget* tab : {tabMain, tabAllot, tabBalance, tabSupplies, tabReplace}) {
        IInfoViewPtr view = ResultView(tab);
        if (!view || !view->GetEditMode() || view->NeedSave())
            continue;
        // the view's own 修改 toggles its edit mode
        TInfoObjectDef* def = view->GetObjectDef();
        // Only the first action with the ID "Update" is run, as command FirstAction plus its
        // index.
        for (size_t i = 0; def && i < def->Actions.size(); ++i)
            if (def->Actions[i].ID.compare(QLatin1String("Update"), Qt::CaseInsensitive) == 0) {
                view->ExecCommand(Commands::FirstAction + int(i));
                break;
            }
        if (view->GetEditMode())
            return false;
    }
    UpdateSchemeControls();
    return UnsavedEditsTab().isEmpty();
}

void TMRPFrame::UpdateSchemeControls()
{
    const TPlanScheme& s = *FPlanScheme;
    const bool editing = FSchemeEditing;
    // A result view in edit mode holds the scheme only while it has unsaved
    // edits; one that saved them (or made none) gives way to the commands.
    const QString heldBy = s.Editing ? UnsavedEditsTab() : QString();
    // A held scheme blocks every scheme command, and selectable also needs a selected scheme.
    const bool held = !heldBy.isEmpty();
    const bool selectable = s.SchemeIID != 0 && !held;
    const bool logShown = actRunLog->isChecked();
    const int state = s.PlanState;

    // The corner selector shows on the result tabs only, since the scheme tab has its own combo.
    gbxSchemeList->setVisible(Pages->currentWidget() != tabScheme);
    lblSchemeEditing->setVisible(editing);

    // In maintain mode the browse commands and the Save/Cancel pair swap places: the browse
    // commands show outside editing, and Save and Cancel show while editing.
    const bool browseVisible = FMaintainMode && !editing;
    for (QAction* a : {actSchemeNew, actSchemeCopy, actSchemeUpdate, actSchemeDelete, actRunMPS, actRunMRP, actRunLog})
        a->setVisible(browseVisible);
    actSchemeSave->setVisible(FMaintainMode && editing);
    actSchemeRevert->setVisible(FMaintainMode && editing);
    actSetPlanPeriods->setVisible(FMaintainMode);
    actSetMRPFilter->setVisible(FMaintainMode);

    // Result tabs can be entered only with a scheme selected and no scheme edit in progress.
    for (QWidget* tab : {tabMain, tabAllot, tabBalance, tabSupplies, tabReplace})
        Pages->setTabEnabled(Pages->indexOf(tab), s.SchemeIID != 0 && !editing);

    // The run log only covers the parameters: the commands work with it shown
    // (an edit hides it first).
    actSchemeNew->setEnabled(browseVisible && !FSchemeLoadErr && !held);
    actSchemeCopy->setEnabled(selectable && browseVisible);
    actSchemeUpdate->setEnabled(selectable && browseVisible && state < psReleased);
    actSchemeDelete->setEnabled(selectable && browseVisible && state != psReleased && state != psOutputStarted);
    actSchemeSave->setEnabled(FMaintainMode && editing && (s.SchemeIID == 0 || state < psReleased));
    actSchemeRevert->setEnabled(FMaintainMode && editing);
    actRunMPS->setEnabled(selectable && browseVisible && state < psReleased);
    actRunMRP->setEnabled(selectable && browseVisible && state >= psMainDemandReady && state <= psReleaseCancelled);
    // The log action stays usable while the log is shown, so it can be hidden again. Otherwise it
    // needs an MRP run time in or after 2000.
    actRunLog->setEnabled(selectable && browseVisible && (logShown || yearOf(s.MrpRunTime) >= 2000));
    actSetPlanPeriods->setEnabled(editing);

    // A greyed command says in its hint what holds it.
    const QString noScheme = QStringLiteral("尚未选择计划方案");
    const QString heldText = FormatMessage(kHeldByEdits, {heldBy});
    const bool released = state >= psReleased;
    // Gives the first reason that applies, in order: held, list load error (for New only), no
    // scheme, no main demand (for MRP only), no log, released. An empty reason leaves the hint as
    // the base text.
    const auto why = [&](QAction* AAction) -> QString {
        if (held)
            return heldText;
        if (AAction == actSchemeNew)
            return FSchemeLoadErr ? QStringLiteral("计划方案列表没有读取成功, 请先刷新") : QString();
        if (s.SchemeIID == 0)
            return noScheme;
        if (AAction == actRunMRP && state < psMainDemandReady)
            return QStringLiteral("计划方案尚未获取主需求");
        if (AAction == actRunLog)
            return QStringLiteral("计划方案尚未运算MRP, 没有运算日志");
        if (released)
            return QStringLiteral("计划方案已投放 (") + s.GetPlanStateText() + u')';
        return QString();
    };
    // Only a visible, disabled action gets a reason. Its hint becomes "base: reason" and is used
    // both as tooltip and status tip.
    for (QAction* a : {actSchemeNew, actSchemeCopy, actSchemeUpdate, actSchemeDelete, actRunMPS, actRunMRP, actRunLog}) {
        const QString base = a == actRunLog ? QStringLiteral("显示MRP运算日志") : a->text();
        const QString reason = a->isEnabled() || !a->isVisible() ? QString() : why(a);
        const QString hint = reason.isEmpty() ? base : base + QStringLiteral(": ") + reason;
        a->setToolTip(hint);
        a->setStatusTip(hint);
    }

    // The parameters can be edited only during a scheme edit.
    for (QWidget* w : std::initializer_list<QWidget*>{cboMainSource, cboNeedScope, cboCareSafety, cboCareItemReplace,
                                                     cboCareItemSuites, cboCareMRPTrackMode, chkCareItemMRPTrack,
                                                     chkCareLossRate, chkCareLotRule})
        w->setEnabled(editing);
    MRPFiltersSetEditable(trlMRPFilters, editing);
    // The controls that the shown log covers are disabled while the log is shown.
    for (QWidget* w : std::initializer_list<QWidget*>{trlPlanPeriods, trlMRPFilters, edtCreater, edtPlanState, edtUpdateTime,
                                                     edtMpsRunTime, edtMrpRunTime})
        w->setEnabled(!logShown);
}

bool TMRPFrame::CanRefreshScheme()
{
    // A scheme edit blocks the refresh first. After that, any result view in edit mode blocks it,
    // with or without unsaved edits, and its tab is brought forward.
    if (FSchemeEditing) {
        ShowWarning(FormatMessage(kInEditing, {plainCaption(Pages->tabText(Pages->indexOf(tabScheme)))}));
        Pages->setCurrentWidget(tabScheme);
        return false;
    }
    for (QWidget* tab : {tabMain, tabAllot, tabBalance, tabSupplies, tabReplace}) {
        IInfoViewPtr view = ResultView(tab);
        if (view && view->GetEditMode()) {
            ShowWarning(FormatMessage(kInEditing, {plainCaption(Pages->tabText(Pages->indexOf(tab)))}));
            Pages->setCurrentWidget(tab);
            return false;
        }
    }
    return true;
}

void TMRPFrame::CloseResultViews(bool AIncludeMain)
{
    // The four dependent views always close their data, while the main-demand view closes only on
    // request.
    for (QWidget* tab : {tabAllot, tabBalance, tabSupplies, tabReplace})
        if (IInfoViewPtr view = ResultView(tab))
            view->CloseData();
    if (AIncludeMain && FMainFrame)
        FMainFrame->CloseData();
}

// ---- Main demand, MRP run and run log ----------------------------------------------

TMRPCommandHost TMRPFrame::CommandHost()
{
    // Built fresh on each call. The callbacks capture this, so a host must not outlive the frame.
    TMRPCommandHost host;
    host.Scheme = FPlanScheme.get();
    host.ViewSchemeParams = &FViewScheme.Params;
    host.CheckPlanState = [this](bool ARefreshData) { return CheckPlanState(ARefreshData); };
    host.Refresh = [this](QObject* ASender) { actRefreshExecute(ASender); };
    host.CloseResultViews = [this](bool AIncludeMain) { CloseResultViews(AIncludeMain); };
    host.ActivateSchemeTab = [this] { Pages->setCurrentWidget(tabScheme); };
    host.RunMRPSender = actRunMRP;
    return host;
}

void TMRPFrame::actRunMPSExecute(QObject*)
{
    // The fetcher is made once and keeps the host it was first given; the plan scheme and the view
    // settings it points to stay the frame's own.
    if (!FMainFetch)
        FMainFetch = std::make_unique<TMRPMainFetch>(CommandHost());
    FMainFetch->Execute();
}

void TMRPFrame::actRunMRPExecute(QObject*)
{
    // Each run gets a new host, and the run log panel is passed by reference.
    ExecuteRunMRP(CommandHost(), *FRunLog);
}

void TMRPFrame::actRunLogExecute(QObject* ASender)
{
    // The log is shown for the current scheme, using the plan scheme's public query.
    FRunLog->Execute(ASender, FPlanScheme->SchemeIID, FPlanScheme->PublicQuery());
}
