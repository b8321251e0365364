// The plan-scheme workbench on the demo account set: the schemes each mode
// lists, a new scheme with periods and filters, the state a saved, changed or
// copied scheme gets, copies with and without results, deletion with its
// questions, both all-or-nothing, the command routing by the definition's
// actions, the result tabs made on first entry and the read-only query.
#include "DemoLogin.h"
#include "DemoPlanning.h"
#include "DialogDriver.h"
#include "ScriptedMessageBoxes.h"
#include "StandInProcedures.h"
#include "TreeList.h"
#include "WorkbenchResultViews.h"
#include "UCommon.h"
#include "dlgSetPlanPeriods.h"
#include "famCalendar.h"
#include "dlgViewScheme.h"
#include "famMRP.h"
#include "famMRPAllot.h"
#include "famMRPBalance.h"
#include "famMRPMain.h"
#include "famMRPReplaces.h"
#include "famMRPSupplies.h"
#include "untDllCommon.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include "DrawGrid.h"
#include <QTabWidget>
#include <QToolButton>
#include <sqlite3.h>
#include <tuple>

using kvtest::DemoLogin;

namespace {

// Returns the query's value as text through DemoLogin::value; a null value, such as an unset
// SchMrpRunTime, comes back as an empty string.
QString one(const QString& sql)
{
    return DemoLogin::value(sql).toString();
}

// Callers pass both count(*) queries and single-value selects such as "select SchState ...", and
// they expect that value back, so a state of 6 reads as 6.
int count(const QString& sql)
{
    return DemoLogin::count(sql);
}

// max(SchIID) picks the newest row when two schemes share a name, which happens once two owners
// save the same name. No match gives a null value, which becomes 0; the tests read 0 as "never
// saved".
int iidOf(const QString& name)
{
    // The name goes through QuotedStr because the test names include an apostrophe.
    const QVariant v = DemoLogin::value(QStringLiteral("select max(SchIID) from QZ_MRP_Schemes where SchName=%1").arg(QuotedStr(name)));
    return v.isNull() ? 0 : v.toInt();
}

// Inserts a scheme row owned by the given user, with the given state and SchMaxTime, and returns
// its IID. The calendar and periods are taken from scheme 1, so scheme 1 must exist. If it does
// not, nothing is inserted and the result is 0.
int addScheme(const QString& name, const QString& owner, int state, const QString& maxTime = QStringLiteral("20260101"))
{
    // Both statements use getdate() for the new and updated times. SchType is fixed at 0, so every
    // scheme made here is the same kind as scheme 1.
    DemoLogin::instance().exec(
        QStringLiteral("insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchUsrID, SchState, SchNewTime, "
                       "SchUpdTime, SchMaxTime) select 0, %1, SchCalIID, SchPeriods, '%2', %3, getdate(), getdate(), '%4' "
                       "from QZ_MRP_Schemes where SchIID=1")
            .arg(QuotedStr(name), owner)
            .arg(state)
            .arg(maxTime));
    return iidOf(name);
}

// Demo scheme 1 with a real main demand and MRP run, made once.
void runDemoScheme()
{
    // Static, so the demo run happens once per process and every later test reuses its results for
    // scheme 1.
    static bool done = false;
    if (done)
        return;
    // Set before the call, so a run that fails is not tried again by later tests.
    done = true;
    kvtest::demoSchemeAfterRun();
}

// The host's view of a result tab, made here in the process.
bool viewsMissing = false;
// Installed as the host's view factory in SetUp. While viewsMissing is true it returns nullptr, so
// a test can show that a tab whose view cannot be made is never entered.
IInfoViewPtr resultView(TInfoObjectDef* def)
{
    if (viewsMissing)
        return nullptr;
    return kvtest::workbenchResultView(def);
}

// The host's filter dialog: answers with the next code and text.
QString nextFilterText;
QString nextFilterCode;
// Read-only calls return true and leave text and code alone, which lets the query test check that
// DataFilters does not change. Other calls hand back the globals set just before the filter action
// is triggered.
bool scriptedFilter(TInfoObjectDef*, QString& text, QString& code, TADOQuery*, const QString&, bool readOnly)
{
    if (readOnly)
        return true;
    text = nextFilterText;
    code = nextFilterCode;
    return true;
}

// Starts as a non-null value, so the later check that barDef is nullptr passes only if recordBar
// really ran with a null definition.
TInfoObjectDef* barDef = reinterpret_cast<TInfoObjectDef*>(1);
void recordBar(TInfoObjectDef* def, bool)
{
    barDef = def;
}

// Owns one TMRPFrame shown inside a 1300×800 window. Members are destroyed in reverse order, so
// the frame held by ptr is released before the window it is parented to. f is a non-owning cast of
// ptr for the frame's members.
struct Bench {
    explicit Bench(TInfoObjectDef* def, bool maintain = true)
    {
        window.resize(1300, 800);
        // maintain is false only for the read-only query definition in these tests.
        ptr = CreateInfoFrame<TMRPFrame>(def, maintain);
        f = dynamic_cast<TMRPFrame*>(ptr.get());
        f->SetParentControl(&window);
    }
    // Delegates by looking the definition up by id, so a test can pass a modified definition copy
    // to the first constructor instead.
    explicit Bench(const char* id = "QZ_MRP.MRP", bool maintain = true)
        : Bench(InfoApplication->GetInfoObjectDef(QString::fromLatin1(id)), maintain)
    {
    }
    // Captions in combo order. They carry the state and owner suffixes that the listing test
    // matches exactly.
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < f->cboSchemeName->count(); ++i)
            out << f->cboSchemeName->itemText(i);
        return out;
    }
    // Selecting the combo item must load that scheme into the frame, and the second assertion
    // checks this. A failing ASSERT here returns only from select, not from the calling test.
    void select(int iid)
    {
        const int index = f->cboSchemeName->findData(iid);
        ASSERT_GE(index, 0) << iid;
        f->cboSchemeName->setCurrentIndex(index);
        ASSERT_EQ(f->PlanScheme()->SchemeIID, iid);
    }
    QWidget window;
    IInfoFramePtr ptr;
    TMRPFrame* f = nullptr;
};

// Each test gets a fresh ScriptedMessageBoxes that records every box in shown and replies with the
// answers queued by answer(). SetUp installs the view and filter hooks and clears viewsMissing.
// TearDown removes only the filter hook.
class Workbench : public ::testing::Test {
protected:
    void SetUp() override
    {
        runDemoScheme();
        InfoApplication->GetInfoObjectViewProc = resultView;
        InfoApplication->ShowFilterDlgProc = scriptedFilter;
        viewsMissing = false;
    }
    void TearDown() override { InfoApplication->ShowFilterDlgProc = nullptr; }
    ScriptedMessageBoxes boxes;
};

// A SQLite trigger that refuses a write, to break a batch half-way.
struct FailingWrite {
    // Opens a second SQLite connection to the demo database file and adds a trigger that aborts
    // every matching write. The trigger lives in the file, so the workbench's own connection meets
    // it too, until the destructor drops it. The fixed trigger name allows only one instance at a
    // time.
    FailingWrite(const QString& table, const char* when, const QString& condition)
    {
        sqlite3_open(DemoLogin::instance().file().toUtf8().constData(), &db);
        const QString sql = QStringLiteral("create trigger kv_test_fail before %1 on %2 when %3 begin select raise(abort, 'refused'); end")
                                .arg(QString::fromLatin1(when), table, condition);
        char* error = nullptr;
        // Prints SQLite's message if the trigger cannot be created. sqlite3_free on a null pointer
        // does nothing.
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    // Errors are ignored here, so the drop and the close run even if creation failed.
    ~FailingWrite()
    {
        sqlite3_exec(db, "drop trigger kv_test_fail", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    sqlite3* db = nullptr;
};

} // namespace

// SavedSchemeState takes the stored state, the parameters before the edit and the parameters after
// it. The filters use the same "[key]=code" form as the saved SchFilters.
TEST(SchemeStates, ASavedSchemeGetsTheStateOfWhatChanged)
{
    const QString periods = QStringLiteral("46391|46398|46405|");
    TSchemeParamValues base;
    base.PeriodsText = periods;
    base.CareItemSafety = 1;
    base.DataFilters = QStringLiteral("[QZ_MRP.SO]=a");
    struct Case {
        const char* what;
        int state;
        std::function<void(TSchemeParamValues&)> change;
        int expected;
    };
    // Read across a row: "safety stock" turns state 6 into 4 but leaves state 2 at 2. "periods"
    // turns 6 into 1 but leaves 0 at 0. A changed order filter on a scheme that gathers orders
    // gives 1.
    const Case cases[] = {
        {"nothing changed", 6, [](TSchemeParamValues&) {}, 6},
        {"safety stock", 6, [](TSchemeParamValues& v) { v.CareItemSafety = 2; }, 4},
        {"safety stock before MRP", 2, [](TSchemeParamValues& v) { v.CareItemSafety = 2; }, 2},
        {"track mode", 5, [](TSchemeParamValues& v) { v.CareMRPTrackMode = 9; }, 4},
        {"loss rate", 3, [](TSchemeParamValues& v) { v.CareItemLossRate = true; }, 4},
        {"supply filter", 6, [](TSchemeParamValues& v) { v.DataFilters += ViewSchemeParamSeparator + QStringLiteral("[QZ_MRP.MO]=b"); }, 4},
        {"periods", 6, [&](TSchemeParamValues& v) { v.PeriodsText = QStringLiteral("46391|46398|"); }, 1},
        {"periods before a fetch", 0, [&](TSchemeParamValues& v) { v.PeriodsText = QStringLiteral("46391|46398|"); }, 0},
        {"source", 6, [](TSchemeParamValues& v) { v.PlanSource = 1; }, 1},
        {"order filter, orders gathered", 6, [](TSchemeParamValues& v) { v.DataFilters = QStringLiteral("[QZ_MRP.SO]=c"); }, 1},
        {"forecast filter, orders only", 6,
         [](TSchemeParamValues& v) {
             v.PlanSource = 1;
             v.DataFilters += ViewSchemeParamSeparator + QStringLiteral("[QZ_MRP.Forcast]=f");
         },
         1},
    };
    // Each case starts from an unchanged copy of base, so only that one change is compared.
    for (const Case& c : cases) {
        TSchemeParamValues next = base;
        c.change(next);
        EXPECT_EQ(SavedSchemeState(c.state, base, next), c.expected) << c.what;
    }
    // An orders-only scheme does not refetch for a changed forecast filter, but reruns.
    TSchemeParamValues ordersOnly = base;
    // The same forecast filter change that gave 1 in the table (where the source also changed)
    // gives 4 when the source stays at orders only.
    ordersOnly.PlanSource = 1;
    TSchemeParamValues forecast = ordersOnly;
    forecast.DataFilters += ViewSchemeParamSeparator + QStringLiteral("[QZ_MRP.Forcast]=f");
    EXPECT_EQ(SavedSchemeState(6, ordersOnly, forecast), 4);
    // An imported schedule is ready again after new periods, or asks for a new run.
    TSchemeParamValues imported = base;
    // Source 3: the same shorter periods keep state 2 at 2 and turn 6 into 4. A scheme without
    // source 3 got 1 from new periods.
    imported.PlanSource = 3;
    TSchemeParamValues newPeriods = imported;
    newPeriods.PeriodsText = QStringLiteral("46391|");
    EXPECT_EQ(SavedSchemeState(2, imported, newPeriods), 2);
    EXPECT_EQ(SavedSchemeState(6, imported, newPeriods), 4);
    // The state a new scheme starts in depends on its source: 0 stays 0, and 3 starts at 2. The
    // test for a new imported schedule expects the same 2.
    EXPECT_EQ(NewSchemeState(0), 0);
    EXPECT_EQ(NewSchemeState(3), 2);
}

// Each parameter goes to its own field both ways: distinct numbers, and each
// flag set alone.
TEST(SchemeStates, ParametersGoBetweenSchemeAndValuesFieldByField)
{
    // The schemes are built on a connection that is never opened; only their fields are used.
    TADOConnection none;
    TPlanScheme s(&none);
    // Six different values, so if two fields were swapped in either direction, the tuples would
    // differ.
    std::tie(s.PlanSource, s.PlanNeedScope, s.CareItemSafety, s.CareItemReplace, s.CareItemSuites, s.CareMRPTrackMode) =
        std::tuple(1, 2, 3, 4, 5, 6);
    // One flag set at a time across three passes. If all were true at once, a flag written to
    // another flag's field would go unseen.
    for (int on = 0; on < 3; ++on) {
        std::tie(s.CareItemMRPTrack, s.CareItemLossRate, s.CareItemLotRule) = std::tuple(on == 0, on == 1, on == 2);
        const TSchemeParamValues v = SchemeParamValues(s);
        EXPECT_EQ(std::tuple(v.PlanSource, v.PlanNeedScope, v.CareItemSafety, v.CareItemReplace, v.CareItemSuites,
                             v.CareMRPTrackMode),
                  std::tuple(1, 2, 3, 4, 5, 6));
        EXPECT_EQ(std::tuple(v.CareItemMRPTrack, v.CareItemLossRate, v.CareItemLotRule),
                  std::tuple(on == 0, on == 1, on == 2));
        // Writes the values back into a new scheme, so the round trip covers both directions.
        TPlanScheme back(&none);
        SetSchemeParamValues(back, v);
        EXPECT_EQ(std::tuple(back.PlanSource, back.PlanNeedScope, back.CareItemSafety, back.CareItemReplace,
                             back.CareItemSuites, back.CareMRPTrackMode, back.CareItemMRPTrack, back.CareItemLossRate,
                             back.CareItemLotRule),
                  std::tuple(s.PlanSource, s.PlanNeedScope, s.CareItemSafety, s.CareItemReplace, s.CareItemSuites,
                             s.CareMRPTrackMode, s.CareItemMRPTrack, s.CareItemLossRate, s.CareItemLotRule))
            << on;
    }
}

TEST(SchemeStates, CopiedMainDemandFollowsTheSource)
{
    // Each source maps to a list of bill types. Source 0 takes all four types and source 3 only
    // 12. The copy test below counts rows by these same types.
    EXPECT_EQ(CopiedMainBillTypes(0), QStringLiteral("12,2,4,8"));
    EXPECT_EQ(CopiedMainBillTypes(1), QStringLiteral("12,2,4"));
    EXPECT_EQ(CopiedMainBillTypes(2), QStringLiteral("12,8"));
    EXPECT_EQ(CopiedMainBillTypes(3), QStringLiteral("12"));
}

TEST_F(Workbench, EachModeListsTheSchemesItMayShow)
{
    // Each scheme gets a different SchMaxTime, so the listing order among them is fixed.
    const int ownDraft = addScheme(QStringLiteral("列表-草稿"), QStringLiteral("plan01"), 0, QStringLiteral("20260301"));
    const int ownReleased = addScheme(QStringLiteral("列表-已发布"), QStringLiteral("plan01"), 8, QStringLiteral("20260302"));
    const int sharedToGroup = addScheme(QStringLiteral("列表-组共享"), QStringLiteral("buy01"), 9, QStringLiteral("20260303"));
    const int sharedToUser = addScheme(QStringLiteral("列表-用户共享"), QStringLiteral("buy01"), 10, QStringLiteral("20260304"));
    const int sharedButDraft = addScheme(QStringLiteral("列表-未发布共享"), QStringLiteral("buy01"), 6);
    const int notShared = addScheme(QStringLiteral("列表-他人"), QStringLiteral("buy01"), 8);
    // One statement of four inserts separated by \r. Draft 6 is shared but not released. The last
    // row gives the group's id with DpmIsGroup=0, so it names a user rather than the group.
    DemoLogin::instance().exec(QStringLiteral(
        "insert QZ_SYS_DataPermissions (DpmUsrID, DpmIsGroup, DpmObjID, DpmDataID) values ('G_PLAN', 1, 'QZ_MRP.MRP', '%1')\r"
        "insert QZ_SYS_DataPermissions (DpmUsrID, DpmIsGroup, DpmObjID, DpmDataID) values ('plan01', 0, 'QZ_MRP.MRP', '%2')\r"
        "insert QZ_SYS_DataPermissions (DpmUsrID, DpmIsGroup, DpmObjID, DpmDataID) values ('plan01', 0, 'QZ_MRP.MRP', '%3')\r"
        "insert QZ_SYS_DataPermissions (DpmUsrID, DpmIsGroup, DpmObjID, DpmDataID) values ('G_PLAN', 0, 'QZ_MRP.MRP', '%4')")
                                   .arg(sharedToGroup)
                                   .arg(sharedToUser)
                                   .arg(sharedButDraft)
                                   .arg(notShared));

    // Editable: the user's own schemes in every state, unreleased first, newest first.
    {
        // Edit mode lists only the current user's schemes. Every scheme of the other owner carries
        // that owner's name in its caption, so no caption may contain it.
        Bench b;
        const QStringList names = b.listed();
        EXPECT_TRUE(names.contains(QStringLiteral("列表-草稿")));
        EXPECT_TRUE(names.contains(QStringLiteral("列表-已发布 (已发布)")));
        EXPECT_LT(names.indexOf(QStringLiteral("列表-草稿")), names.indexOf(QStringLiteral("列表-已发布 (已发布)")));
        for (const QString& n : names)
            EXPECT_FALSE(n.contains(QStringLiteral("李采购"))) << n.toStdString();
        // The two scheme combos stay in step with the same number of items. The first item is
        // selected when the frame opens.
        EXPECT_EQ(b.f->cboScheme->count(), names.size());
        EXPECT_EQ(b.f->PlanScheme()->SchemeIID, b.f->cboSchemeName->itemData(0).toInt());
    }
    // Read-only: released schemes only, own or shared with the user or his group.
    {
        // Read-only query mode: the second argument false builds the frame without maintenance.
        Bench b("QZ_MRP.MRPQuery", false);
        QList<int> iids;
        for (int i = 0; i < b.f->cboSchemeName->count(); ++i)
            iids << b.f->cboSchemeName->itemData(i).toInt();
        EXPECT_TRUE(iids.contains(ownReleased));
        EXPECT_TRUE(iids.contains(sharedToGroup));
        EXPECT_TRUE(iids.contains(sharedToUser));
        EXPECT_FALSE(iids.contains(ownDraft));
        EXPECT_FALSE(iids.contains(sharedButDraft));
        EXPECT_FALSE(iids.contains(notShared)); // shared with a user named like the group, not the group
        // Shared schemes show their state and, in brackets, their owner's name.
        EXPECT_TRUE(b.listed().contains(QStringLiteral("列表-组共享 (已投放)[李采购]")));
        EXPECT_TRUE(b.listed().contains(QStringLiteral("列表-用户共享 (已关闭投放)[李采购]")));
    }
}

TEST_F(Workbench, ANewSchemeIsSavedWithItsPeriodsAndFilters)
{
    Bench b;
    TMRPFrame* f = b.f;
    // Start from scheme 1 so the new scheme takes its parameters.
    b.select(1);
    // A new scheme swaps the name combo for a name edit, shows the current user as creator, and
    // lets the main source be chosen.
    f->actSchemeNew->trigger();
    ASSERT_TRUE(f->SchemeEditing());
    EXPECT_TRUE(f->edtSchemeName->isVisibleTo(&b.window));
    EXPECT_FALSE(f->cboSchemeName->isVisibleTo(&b.window));
    EXPECT_EQ(f->edtCreater->text(), QStringLiteral("王计划"));
    EXPECT_TRUE(f->actSchemeSave->isVisible());
    EXPECT_FALSE(f->actSchemeNew->isVisible());
    EXPECT_TRUE(f->cboMainSource->isEnabled());

    // An empty name is refused and the edit stays open.
    f->actSchemeSave->trigger();
    // The empty name is the first check: exactly one box, and the edit stays open.
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("[方案名称]的内容不能为空!"));
    EXPECT_TRUE(f->SchemeEditing());

    // Without periods the periods dialog opens.
    const TPlanPeriods periods = f->PlanScheme()->PlanPeriods;
    ASSERT_GT(periods.size(), size_t(2));
    f->PlanScheme()->PlanPeriods.clear();
    FillPlanPeriodTree(f->trlPlanPeriods, {});
    f->edtSchemeName->setText(QStringLiteral("新方案'一"));
    // Two weeks set in the dialog; the save stops there and goes through the next time.
    kvtest::WhenShown<TSetPlanPeriodsDlg>([](TSetPlanPeriodsDlg* dlg) {
        for (const QDate& monday : {QDate(2027, 1, 4), QDate(2027, 1, 11)}) {
            QPoint cell;
            ASSERT_TRUE(dlg->famCalendar->DateToCell(TCalendarFrame::DayOf(monday), cell));
            dlg->famCalendar->grdCalendar->setSelection({cell.x(), cell.y(), cell.x(), cell.y()});
            dlg->btnAddWeek->click();
        }
        dlg->btnOk->click();
    });
    // The save that opened the dialog still reports empty periods and stays in edit mode. The
    // periods set in the dialog are kept for the next save.
    f->actSchemeSave->trigger();
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral("展望期间不能为空, 请设置!"));
    EXPECT_TRUE(f->SchemeEditing());
    // The tree shows the two weeks as two top nodes, while the scheme's list holds four entries.
    ASSERT_EQ(f->trlPlanPeriods->topCount(), 2);
    const TPlanPeriods twoWeeks = f->PlanScheme()->PlanPeriods;
    ASSERT_EQ(twoWeeks.size(), size_t(4));

    // A filter with quotes on the production orders, purchase requisitions left out.
    f->cboCareSafety->setCurrentIndex(2);
    f->cboNeedScope->setCurrentIndex(5); // the third safety choice goes with the global scope
    EXPECT_EQ(f->cboCareSafety->count(), 2);
    EXPECT_EQ(f->cboCareSafety->currentIndex(), 1);
    kvui::TreeNode* mo = nullptr;
    kvui::TreeNode* pr = nullptr;
    // Find the production-order and requisition nodes by key, not by position.
    for (kvui::TreeNode* n : f->trlMRPFilters->topNodes()) {
        if (TMRPFilterTree::NodeKey(n) == QLatin1String("QZ_MRP.MO"))
            mo = n;
        if (TMRPFilterTree::NodeKey(n) == QLatin1String("QZ_MRP.PR"))
            pr = n;
    }
    ASSERT_TRUE(mo && pr);
    EXPECT_TRUE(mo->isEnabled());
    // Unchecking the requisition node is what writes "[Excludes]=QZ_MRP.PR|" below.
    pr->setCheckState(Qt::Unchecked);
    f->trlMRPFilters->setFocusedNode(mo);
    // ProcessIdle refreshes the enabled state of the actions for the focused node; without it
    // actSetMRPFilter may still show its old state.
    f->ProcessIdle();
    ASSERT_TRUE(f->actSetMRPFilter->isEnabled());
    // The scripted dialog returns these strings. The code is saved under [QZ_MRP.MO], and the text
    // is saved hex-encoded under {QZ_MRP.MO}.
    nextFilterText = QStringLiteral("车间 = '一车间'");
    nextFilterCode = QStringLiteral("x.MODeptID='D01'");
    f->actSetMRPFilter->trigger();

    const int before = boxes.shown.size();
    f->actSchemeSave->trigger();
    // A save that succeeds shows no box at all.
    EXPECT_EQ(boxes.shown.size(), before);
    EXPECT_FALSE(f->SchemeEditing());
    const int iid = iidOf(QStringLiteral("新方案'一"));
    ASSERT_GT(iid, 1);
    EXPECT_EQ(f->PlanScheme()->SchemeIID, iid);
    EXPECT_EQ(f->cboSchemeName->currentText(), QStringLiteral("新方案'一"));
    // The new scheme is selected and sits first in the combo.
    EXPECT_EQ(f->cboSchemeName->currentIndex(), 0) << "the newest scheme comes first";
    EXPECT_EQ(one(QStringLiteral("select SchUsrID from QZ_MRP_Schemes where SchIID=%1").arg(iid)), QStringLiteral("plan01"));
    // The state follows NewSchemeState for the default source: 0, shown as waiting for main-demand
    // data.
    EXPECT_EQ(count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(iid)), 0);
    EXPECT_EQ(count(QStringLiteral("select SchNeedScope*10+SchCareSafety from QZ_MRP_Schemes where SchIID=%1").arg(iid)), 51);
    EXPECT_EQ(one(QStringLiteral("select SchPeriods from QZ_MRP_Schemes where SchIID=%1").arg(iid)), PlanPeriodsToText(twoWeeks));
    const QString filters = one(QStringLiteral("select SchFilters from QZ_MRP_Schemes where SchIID=%1").arg(iid));
    EXPECT_EQ(ReadDelimitedValue(filters, QStringLiteral("[QZ_MRP.MO]"), ViewSchemeParamSeparator), nextFilterCode);
    EXPECT_EQ(HexCodesToStr(ReadDelimitedValue(filters, QStringLiteral("{QZ_MRP.MO}"), ViewSchemeParamSeparator)), nextFilterText);
    EXPECT_EQ(ReadDelimitedValue(filters, QStringLiteral("[Excludes]"), ViewSchemeParamSeparator), QStringLiteral("QZ_MRP.PR|"));
    EXPECT_EQ(f->edtPlanState->text(), QStringLiteral("待获取主需求数据"));

    // The same name again is refused for the same owner, allowed beside another owner's.
    f->actSchemeNew->trigger();
    f->edtSchemeName->setText(QStringLiteral("新方案'一"));
    f->actSchemeSave->trigger();
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral("[方案名称]的值(新方案'一)已经存在!"));
    EXPECT_TRUE(f->SchemeEditing());
    // A scheme of the same name owned by another user does not block the save. Source index 3 then
    // saves as an imported schedule, in state 2.
    addScheme(QStringLiteral("别人的同名方案"), QStringLiteral("buy01"), 0);
    f->edtSchemeName->setText(QStringLiteral("别人的同名方案"));
    f->cboMainSource->setCurrentIndex(3);
    f->actSchemeSave->trigger();
    EXPECT_FALSE(f->SchemeEditing());
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Schemes where SchName='别人的同名方案'")), 2);
    // An imported schedule is ready at once.
    EXPECT_EQ(f->PlanScheme()->PlanState, 2);

    // Revert returns to the scheme shown before.
    f->actSchemeNew->trigger();
    f->actSchemeRevert->trigger();
    EXPECT_FALSE(f->SchemeEditing());
    EXPECT_EQ(f->cboSchemeName->currentText(), QStringLiteral("别人的同名方案"));
}

TEST_F(Workbench, ChangingAnMRPSchemeMakesItsResultStale)
{
    // A scheme in state 6, owned by the current user, so it can be updated.
    const int iid = addScheme(QStringLiteral("改参数"), QStringLiteral("plan01"), 6);
    Bench b;
    b.select(iid);
    TMRPFrame* f = b.f;
    EXPECT_TRUE(f->actSchemeUpdate->isEnabled());
    f->actSchemeUpdate->trigger();
    EXPECT_EQ(f->edtSchemeName->text(), QStringLiteral("改参数"));
    // Saving with nothing changed keeps state 6, as the "nothing changed" case above predicts.
    f->actSchemeSave->trigger();
    EXPECT_EQ(count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(iid)), 6);

    f->actSchemeUpdate->trigger();
    // Toggle the safety choice whichever way it stands: 6 becomes 4, and the state text turns red.
    f->cboCareSafety->setCurrentIndex(f->cboCareSafety->currentIndex() == 0 ? 1 : 0);
    f->actSchemeSave->trigger();
    EXPECT_EQ(count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(iid)), 4);
    EXPECT_EQ(f->edtPlanState->text(), QStringLiteral("方案参数有变, 需重新运算MRP"));
    EXPECT_EQ(f->edtPlanState->palette().color(QPalette::Text), QColor(0xFF, 0, 0));

    // Another window changed the state meanwhile: the save is refused.
    f->actSchemeUpdate->trigger();
    // A write made outside the frame while it edits. The save compares the stored state and
    // refuses, keeping the edit open.
    DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Schemes set SchState=8 where SchIID=%1").arg(iid));
    f->actSchemeSave->trigger();
    EXPECT_TRUE(boxes.shown.last().text.contains(QStringLiteral("最新状态已被改变")));
    EXPECT_TRUE(f->SchemeEditing());
    // Revert reloads the scheme in its new released state 8, which disables update and delete but
    // still allows copy.
    f->actSchemeRevert->trigger();
    // Released: neither updated nor deleted.
    EXPECT_FALSE(f->actSchemeUpdate->isEnabled());
    EXPECT_FALSE(f->actSchemeDelete->isEnabled());
    EXPECT_TRUE(f->actSchemeCopy->isEnabled());
}

TEST_F(Workbench, ACopyTakesTheResultsButNoReleaseMarks)
{
    Bench b;
    TMRPFrame* f = b.f;
    b.select(1);
    // Scheme 1 must be in state 6 and have supplies after the demo run, or the copy has no results
    // to take.
    ASSERT_EQ(f->PlanScheme()->PlanState, 6);
    const int supplies = count(QStringLiteral("select count(*) from QZ_MRP_Supplies where SupSchIID=1"));
    ASSERT_GT(supplies, 0);

    // Copy with its results.
    f->actSchemeCopy->trigger();
    EXPECT_TRUE(f->SchemeCopying());
    f->edtSchemeName->setText(QStringLiteral("带结果副本"));
    // Queued before the save, because the results question comes up during it.
    boxes.answer({kvos::IDYES});
    f->actSchemeSave->trigger();
    ASSERT_FALSE(f->SchemeEditing());
    EXPECT_TRUE(boxes.shown.last().text.contains(QStringLiteral("已运算过MRP, 复制其结果数据至新方案?")));
    const int copy = iidOf(QStringLiteral("带结果副本"));
    ASSERT_GT(copy, 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Supplies where SupSchIID=%1").arg(copy)), supplies);
    EXPECT_EQ(count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(copy)), 6);
    // A copy with results keeps state 6, every supply row and the source's MRP run time.
    EXPECT_EQ(one(QStringLiteral("select SchMrpRunTime from QZ_MRP_Schemes where SchIID=%1").arg(copy)),
              one(QStringLiteral("select SchMrpRunTime from QZ_MRP_Schemes where SchIID=1")));

    // The copy is released and partly output; a copy of it starts clean.
    DemoLogin::instance().exec(
        QStringLiteral("update QZ_MRP_Schemes set SchState=10, SchRelTime=getdate() where SchIID=%1\r"
                       "update QZ_MRP_Supplies set SupDestQty=1, SupDester='plan01', SupDestTime=getdate() where SupSchIID=%1\r"
                       "insert QZ_MRP_DestAlters (DstSchIID, DstSupIID, DstDmdIID, DstItmID, DstQty) select SupSchIID, SupIID, 0, SupItmID, 1 "
                       "from QZ_MRP_Supplies where SupSchIID=%1")
            .arg(copy));
    // Refresh so the combo and the scheme pick up the state written outside the frame.
    f->actRefreshExecute();
    b.select(copy);
    f->actSchemeCopy->trigger();
    f->edtSchemeName->setText(QStringLiteral("已投放的副本"));
    boxes.answer({kvos::IDYES});
    f->actSchemeSave->trigger();
    const int second = iidOf(QStringLiteral("已投放的副本"));
    ASSERT_GT(second, copy);
    // Copying a released copy keeps the results but clears what marks the release: no release
    // time, no output on any supply, and no DestAlters rows.
    EXPECT_EQ(count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(second)), 6);
    EXPECT_TRUE(DemoLogin::value(QStringLiteral("select SchRelTime from QZ_MRP_Schemes where SchIID=%1").arg(second)).isNull());
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Supplies where SupSchIID=%1").arg(second)), supplies);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Supplies where SupSchIID=%1 and (SupDestQty>0 or SupDester is not null)")
                        .arg(second)),
              0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_DestAlters where DstSchIID=%1").arg(second)), 0);

    // Deleting the closed scheme with released supplies asks the traceability question only.
    b.select(copy);
    EXPECT_TRUE(f->actSchemeDelete->isEnabled());
    const int shown = boxes.shown.size();
    // Cancel on the traceability question: one box, with Cancel as its default, and the scheme
    // stays.
    boxes.answer({kvos::IDCANCEL});
    f->actSchemeDelete->trigger();
    ASSERT_EQ(boxes.shown.size(), shown + 1);
    EXPECT_EQ(boxes.shown.last().text,
              QStringLiteral("计划方案[带结果副本]有%1条MRP供应计划已被投放, 删除后意味着不能进行追溯查询, 确定?").arg(supplies));
    EXPECT_EQ(boxes.shown.last().defaultButton(), kvos::IDCANCEL);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Schemes where SchIID=%1").arg(copy)), 1);
    // A permission row for the scheme, so the delete must remove that row too.
    DemoLogin::instance().exec(
        QStringLiteral("insert QZ_SYS_DataPermissions (DpmUsrID, DpmIsGroup, DpmObjID, DpmDataID) values ('buy01', 0, 'QZ_MRP.MRP', '%1')")
            .arg(copy));
    boxes.answer({kvos::IDOK});
    f->actSchemeDelete->trigger();
    // The earlier delete added one box. This one adds two, the question and "执行完成。", which gives
    // shown + 3.
    EXPECT_EQ(boxes.shown.size(), shown + 3);
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral("执行完成。"));
    // Every table that holds rows for the scheme, permissions included, is left empty for it.
    for (const char* sql : {"select count(*) from QZ_MRP_Schemes where SchIID=%1", "select count(*) from QZ_MRP_Supplies where SupSchIID=%1",
                            "select count(*) from QZ_MRP_Main where ManSchIID=%1", "select count(*) from QZ_MRP_Demands where DmdSchIID=%1",
                            "select count(*) from QZ_MRP_Allots where AltSchIID=%1", "select count(*) from QZ_MRP_Balance where BalSchIID=%1",
                            "select count(*) from QZ_MRP_DestAlters where DstSchIID=%1",
                            "select count(*) from QZ_SYS_DataPermissions where DpmObjID='QZ_MRP.MRP' and DpmDataID='%1'"})
        EXPECT_EQ(count(QString::fromLatin1(sql).arg(copy)), 0) << sql;
    // After the delete the frame shows another scheme.
    EXPECT_NE(f->PlanScheme()->SchemeIID, copy);
}

TEST_F(Workbench, ACopyWithoutResultsTakesTheMainDemandItsSourceGathers)
{
    // A row of a bill type no source gathers stays behind.
    DemoLogin::instance().exec(QStringLiteral(
        "insert QZ_MRP_Main (ManSchIID, ManIID, ManPeriod, ManBillType, ManBillNo, ManBillEntry, ManDate, ManItmID, ManNeedQty, ManAdjQty, ManQty) "
        "select 1, max(ManIID)+1, 1, 22, 'MO-X', 1, max(ManDate), max(ManItmID), 1, 0, 1 from QZ_MRP_Main where ManSchIID=1"));
    // Type 8 and types 12, 2 and 4 are the rows that source 0 copies.
    const int forecasts = count(QStringLiteral("select count(*) from QZ_MRP_Main where ManSchIID=1 and ManBillType=8"));
    const int orders = count(QStringLiteral("select count(*) from QZ_MRP_Main where ManSchIID=1 and ManBillType in (12,2,4)"));
    ASSERT_GT(forecasts, 0);
    ASSERT_GT(orders, 0);

    Bench b;
    TMRPFrame* f = b.f;
    b.select(1);
    f->actSchemeCopy->trigger();
    f->edtSchemeName->setText(QStringLiteral("无结果副本"));
    // No to the results question: state 2, every gathered row copied except the type-22 row, no
    // supplies and no run time.
    boxes.answer({kvos::IDNO});
    f->actSchemeSave->trigger();
    const int plain = iidOf(QStringLiteral("无结果副本"));
    ASSERT_GT(plain, 1);
    EXPECT_EQ(count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(plain)), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Main where ManSchIID=%1").arg(plain)), forecasts + orders);
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Supplies where SupSchIID=%1").arg(plain)), 0);
    EXPECT_TRUE(DemoLogin::value(QStringLiteral("select SchMrpRunTime from QZ_MRP_Schemes where SchIID=%1").arg(plain)).isNull());

    // Orders only: no question (the source changed), no forecast rows.
    b.select(1);
    f->actSchemeCopy->trigger();
    f->edtSchemeName->setText(QStringLiteral("仅订单副本"));
    // Source index 1 changes the source, so the copy cannot take results and asks nothing. It
    // copies only the orders and starts in state 1.
    f->cboMainSource->setCurrentIndex(1);
    const int shown = boxes.shown.size();
    f->actSchemeSave->trigger();
    EXPECT_EQ(boxes.shown.size(), shown);
    const int ordersCopy = iidOf(QStringLiteral("仅订单副本"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Main where ManSchIID=%1").arg(ordersCopy)), orders);
    EXPECT_EQ(count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(ordersCopy)), 1);
}

TEST_F(Workbench, AFailedCopyOrDeleteLeavesNothingHalfDone)
{
    Bench b;
    TMRPFrame* f = b.f;
    b.select(1);
    const int schemes = count(QStringLiteral("select count(*) from QZ_MRP_Schemes"));
    {
        // Every insert into supplies aborts while this trigger lives, so the copy with results
        // fails partway.
        FailingWrite refuse(QStringLiteral("QZ_MRP_Supplies"), "insert", QStringLiteral("1=1"));
        f->actSchemeCopy->trigger();
        f->edtSchemeName->setText(QStringLiteral("半截副本"));
        boxes.answer({kvos::IDYES});
        const qsizetype before = boxes.shown.size();
        f->actSchemeSave->trigger();
        // the question, then one box for the failure
        EXPECT_EQ(boxes.shown.size(), before + 2);
    }
    // The trigger is gone from here on. No scheme row and no scheme of that name remain, and the
    // edit stays open with the typed name.
    EXPECT_TRUE(boxes.shown.last().text.startsWith(QStringLiteral("保存过程中出现意外错误, 操作被中止!\r\r原因: ")))
        << boxes.shown.last().text.toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Schemes")), schemes);
    EXPECT_EQ(iidOf(QStringLiteral("半截副本")), 0);
    EXPECT_TRUE(f->SchemeEditing()) << "nothing typed is lost";
    // Saved again once the database takes it.
    boxes.answer({kvos::IDYES});
    // The same typed edit saves once nothing refuses it, results included.
    f->actSchemeSave->trigger();
    EXPECT_FALSE(f->SchemeEditing());
    const int copy = iidOf(QStringLiteral("半截副本"));
    ASSERT_GT(copy, 0);
    EXPECT_GT(count(QStringLiteral("select count(*) from QZ_MRP_Supplies where SupSchIID=%1").arg(copy)), 0);

    const int mainRows = count(QStringLiteral("select count(*) from QZ_MRP_Main where ManSchIID=%1").arg(copy));
    qsizetype shownBefore = 0;
    {
        // Only deleting this scheme's row aborts, so the failure comes inside the delete.
        FailingWrite refuse(QStringLiteral("QZ_MRP_Schemes"), "delete", QStringLiteral("old.SchIID=%1").arg(copy));
        b.select(copy);
        boxes.answer({kvos::IDOK});
        shownBefore = boxes.shown.size();
        f->actSchemeDelete->trigger();
    }
    // The question, then one box for the failure: the stopped delete with the database's reason.
    ASSERT_EQ(boxes.shown.size(), shownBefore + 2);
    EXPECT_TRUE(boxes.shown.last().text.startsWith(QStringLiteral("执行过程中发现错误, 操作被停止!\r\r原因: ")))
        << boxes.shown.last().text.toStdString();
    // The main-demand and supply rows of the copy are still there after the failed delete.
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Main where ManSchIID=%1").arg(copy)), mainRows);
    EXPECT_GT(count(QStringLiteral("select count(*) from QZ_MRP_Supplies where SupSchIID=%1").arg(copy)), 0);
}

TEST_F(Workbench, ActionCommandsRunOnlyWhatTheDefinitionGrants)
{
    // Every action listed: command 100 + index runs the action at that place.
    {
        Bench b;
        b.select(1);
        TCommandState state;
        // Command 100 is the first action the definition lists. In the full definition it starts
        // an edit that is not a copy, and Save becomes enabled.
        ASSERT_TRUE(b.f->QueryCommandState(100, state));
        EXPECT_TRUE(state & csEnabled);
        ASSERT_TRUE(b.f->ExecCommand(100));
        EXPECT_TRUE(b.f->SchemeEditing());
        EXPECT_FALSE(b.f->SchemeCopying());
        ASSERT_TRUE(b.f->QueryCommandState(Commands::Save, state));
        EXPECT_TRUE(state & csEnabled);
        ASSERT_TRUE(b.f->ExecCommand(Commands::CancelEdits));
        EXPECT_FALSE(b.f->SchemeEditing());
        // Undo is not a command the frame answers, so the query returns false.
        EXPECT_FALSE(b.f->QueryCommandState(Commands::Undo, state));
    }
    // Only Copy granted, at index 0: command 100 copies, and New, which the
    // definition does not list, answers no command at all.
    TInfoObjectDef limited = *InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.MRP"));
    // Keep only Copy, which moves it to index 0.
    std::erase_if(limited.Actions, [](const TInfoActionDef& a) { return a.ID != QLatin1String("Copy"); });
    ASSERT_EQ(limited.Actions.size(), size_t(1));
    Bench b(&limited);
    b.select(1);
    // ActionTag gives an action's index in the definition, and -1 for an action the definition
    // does not list.
    EXPECT_EQ(TMRPFrame::ActionTag(b.f->actSchemeCopy), 0);
    EXPECT_EQ(TMRPFrame::ActionTag(b.f->actSchemeNew), -1);
    for (int c = 101; c < 106; ++c) {
        // The state starts as enabled, so the loop proves the frame clears it for commands 101 to
        // 105, which have no action here.
        TCommandState state = csEnabled;
        ASSERT_TRUE(b.f->QueryCommandState(c, state));
        EXPECT_FALSE(state & csEnabled) << c;
    }
    ASSERT_TRUE(b.f->ExecCommand(100));
    EXPECT_TRUE(b.f->SchemeCopying());
    // The frame's own buttons stay as they are.
    b.f->actSchemeRevert->trigger();
    b.f->actSchemeNew->trigger();
    EXPECT_TRUE(b.f->SchemeEditing());
    b.f->actSchemeRevert->trigger();
}

TEST_F(Workbench, ResultTabsAreMadeOnFirstEntryAndBoundToTheScheme)
{
    Bench b;
    TMRPFrame* f = b.f;
    b.select(1);
    // No view exists before the tab is first entered; entering it makes one through resultView.
    EXPECT_EQ(f->ResultView(f->tabMain), nullptr);
    f->Pages->setCurrentWidget(f->tabMain);
    ASSERT_EQ(f->Pages->currentWidget(), f->tabMain);
    IInfoViewPtr view = f->ResultView(f->tabMain);
    ASSERT_NE(view, nullptr);
    auto* main = dynamic_cast<TMRPMainFrame*>(view.get());
    ASSERT_NE(main, nullptr);
    // The view shares the frame's scheme object, not a copy of it.
    EXPECT_EQ(main->PlanScheme(), f->PlanScheme());
    EXPECT_EQ(view->GetViewCaption(), QStringLiteral("主需求"));
    EXPECT_TRUE(f->gbxSchemeList->isVisibleTo(&b.window));
    // Parse the view's query, then let ProcessIdle run the refresh.
    InfoApplication->ParseViewSchemeSQL(view->GetObjectDef(), view->GetViewScheme(), GlobalADOQuery);
    f->ProcessIdle();
    EXPECT_TRUE(view->DataRefreshed());

    // Commands go to the active view; the scheme tab's own are not offered there.
    TCommandState state;
    // With a result tab active, both answers match because the frame passes the command on to that
    // view.
    EXPECT_EQ(f->QueryCommandState(Commands::Refresh, state), view->QueryCommandState(Commands::Refresh, state));

    // A tab whose view cannot be had is not entered.
    viewsMissing = true;
    // resultView returns nullptr, so the switch is undone and no view is stored for the tab.
    f->Pages->setCurrentWidget(f->tabAllot);
    EXPECT_EQ(f->Pages->currentWidget(), f->tabMain);
    EXPECT_EQ(f->ResultView(f->tabAllot), nullptr);
    viewsMissing = false;

    // Editing on the scheme tab disables the result tabs; a refresh is refused meanwhile.
    f->Pages->setCurrentWidget(f->tabScheme);
    // Editing disables the result tabs and refuses a refresh with a message.
    f->actSchemeUpdate->trigger();
    EXPECT_FALSE(f->Pages->isTabEnabled(f->Pages->indexOf(f->tabMain)));
    f->actRefreshExecute();
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral("视图[计划方案]处于编辑状态, 不能刷新计划方案!"));
    // Closing while editing, answering Yes with an empty name: the save warns, the close is refused.
    f->edtSchemeName->clear();
    // Yes to the close question saves first; the empty name fails that save and the close is
    // refused.
    boxes.answer({kvos::IDYES});
    EXPECT_FALSE(f->QueryClose());
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral("[方案名称]的内容不能为空!"));
    // No closes the window without saving.
    boxes.answer({kvos::IDNO});
    EXPECT_TRUE(f->QueryClose());
}

TEST_F(Workbench, TheQueryShowsReleasedSchemesWithoutEditCommands)
{
    addScheme(QStringLiteral("查询-已发布"), QStringLiteral("plan01"), 8, QStringLiteral("20260501"));
    // Reset by hand at the end of this test, since TearDown resets only the filter hook.
    InfoApplication->ResetMainActionsBarProc = recordBar;
    Bench b("QZ_MRP.MRPQuery", false);
    TMRPFrame* f = b.f;
    ASSERT_GT(f->cboSchemeName->count(), 0);
    EXPECT_EQ(f->cboSchemeName->width(), 395);
    // In query mode every action that edits, runs or sets up the scheme is hidden.
    for (QAction* a : {f->actSchemeNew, f->actSchemeCopy, f->actSchemeUpdate, f->actSchemeDelete, f->actSchemeSave,
                       f->actRunMPS, f->actRunMRP, f->actSetPlanPeriods, f->actSetMRPFilter})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    // Buttons of hidden actions are hidden with them.
    for (QToolButton* button : f->gbxScheme->findChildren<QToolButton*>()) {
        ASSERT_NE(button->defaultAction(), nullptr);
        EXPECT_EQ(button->isVisibleTo(&b.window), button->defaultAction()->isVisible())
            << button->defaultAction()->objectName().toStdString();
    }
    // These commands are still answered but come back disabled; the state starts as enabled to
    // prove it.
    for (int c : {100, 101, 102, 103, 104, 105, int(Commands::Save)}) {
        TCommandState state = csEnabled;
        EXPECT_TRUE(f->QueryCommandState(c, state));
        EXPECT_FALSE(state & csEnabled) << c;
    }
    f->ProcessIdle();
    // recordBar must have run with a null definition, since barDef started as a non-null value.
    EXPECT_EQ(barDef, nullptr);
    EXPECT_FALSE(f->cboMainSource->isEnabled());
    // The filters of a loaded scheme can still be looked at.
    f->trlMRPFilters->setFocusedNode(f->trlMRPFilters->topNode(0));
    const QString before = f->PlanScheme()->DataFilters;
    nextFilterText = QStringLiteral("x");
    nextFilterCode = QStringLiteral("1=0");
    // In read-only mode the filter dialog only shows the filter; the scheme's filters stay as they
    // were.
    f->actSetMRPFilterExecute();
    EXPECT_EQ(f->PlanScheme()->DataFilters, before);
    InfoApplication->ResetMainActionsBarProc = nullptr;
}

TEST_F(Workbench, AnImportedScheduleFollowsNewPeriods)
{
    Bench b;
    TMRPFrame* f = b.f;
    b.select(1);
    f->actSchemeNew->trigger();
    f->edtSchemeName->setText(QStringLiteral("导入排程方案"));
    // Source index 3 leaves the forecast, SO and SI filters out of the filter tree.
    f->cboMainSource->setCurrentIndex(3);
    for (kvui::TreeNode* n : f->trlMRPFilters->topNodes())
        EXPECT_FALSE(QStringList({"QZ_MRP.Forcast", "QZ_MRP.SO", "QZ_MRP.SI"}).contains(TMRPFilterTree::NodeKey(n)));
    f->actSchemeSave->trigger();
    const int iid = iidOf(QStringLiteral("导入排程方案"));
    ASSERT_GT(iid, 0);
    EXPECT_EQ(count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(iid)), 2);
    const QString periods = one(QStringLiteral("select SchPeriods from QZ_MRP_Schemes where SchIID=%1").arg(iid));
    // An imported schedule saves its MPS periods the same as its plan periods.
    EXPECT_EQ(one(QStringLiteral("select SchMpsPeriods from QZ_MRP_Schemes where SchIID=%1").arg(iid)), periods);

    // Its imported rows, then one period less: the rows stay, spread over the new periods.
    DemoLogin::instance().exec(QStringLiteral(
        "insert QZ_MRP_Main (ManSchIID, ManIID, ManPeriod, ManBillType, ManBillNo, ManBillEntry, ManDate, ManItmID, ManNeedQty, ManAdjQty, ManQty) "
        "select %1, ManIID, ManPeriod, ManBillType, ManBillNo, ManBillEntry, ManDate, ManItmID, ManNeedQty, ManAdjQty, ManQty "
        "from QZ_MRP_Main where ManSchIID=1 and ManBillType=2").arg(iid));
    const int rows = count(QStringLiteral("select count(*) from QZ_MRP_Main where ManSchIID=%1").arg(iid));
    ASSERT_GT(rows, 0);
    // Refresh before the update so the edit starts from what is stored.
    f->actRefreshExecute();
    f->actSchemeUpdate->trigger();
    TPlanPeriods shorter = f->PlanScheme()->PlanPeriods;
    ASSERT_GT(shorter.size(), size_t(3));
    // Merge the last two periods: the last one starts where the one before it began, and the one
    // before is removed. Periods [a, b, c, d] become [a, b, d′], where d′ starts at c's begin.
    shorter.back().DateBegin = shorter[shorter.size() - 2].DateBegin;
    shorter.erase(shorter.end() - 2);
    f->PlanScheme()->PlanPeriods = shorter;
    FillPlanPeriodTree(f->trlPlanPeriods, shorter);
    // Both period texts follow the shorter list, every row stays, and the state stays 2, as
    // SavedSchemeState(2, imported, newPeriods) predicted.
    f->actSchemeSave->trigger();
    EXPECT_FALSE(f->SchemeEditing());
    EXPECT_EQ(one(QStringLiteral("select SchPeriods from QZ_MRP_Schemes where SchIID=%1").arg(iid)), PlanPeriodsToText(shorter));
    EXPECT_EQ(one(QStringLiteral("select SchMpsPeriods from QZ_MRP_Schemes where SchIID=%1").arg(iid)), PlanPeriodsToText(shorter));
    EXPECT_EQ(count(QStringLiteral("select count(*) from QZ_MRP_Main where ManSchIID=%1").arg(iid)), rows);
    EXPECT_EQ(count(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(iid)), 2);
}

// A release made in another window while the workbench shows the scheme: when
// the workbench comes to the front again, what the release forbids is greyed
// (the main demand's 修改 and 运算MRP, the scheme tab's 修改 and 获取主需求)
// instead of being refused only when clicked. A scheme being edited is left to
// the refusal at its save.
TEST_F(Workbench, AStateSetElsewhereGreysWhatItForbidsOnReturn)
{
    const int iid = addScheme(QStringLiteral("另一窗口发布"), QStringLiteral("plan01"), 6);
    Bench b;
    TMRPFrame* f = b.f;
    b.select(iid);
    f->Pages->setCurrentWidget(f->tabMain);
    IInfoViewPtr view = f->ResultView(f->tabMain);
    ASSERT_NE(view, nullptr);
    InfoApplication->ParseViewSchemeSQL(view->GetObjectDef(), view->GetViewScheme(), GlobalADOQuery);
    f->ProcessIdle();
    TInfoObjectDef* def = view->GetObjectDef();
    // Asks the frame about a main-demand action by its command number: FirstAction plus the
    // action's index in the view's definition.
    const auto enabled = [&](const char* action) {
        TCommandState state;
        f->QueryCommandState(Commands::FirstAction + def->IndexOfAction(QString::fromLatin1(action)), state);
        return bool(state & csEnabled);
    };
    ASSERT_TRUE(enabled("Update"));
    ASSERT_TRUE(enabled("MRP"));

    DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Schemes set SchState=8 where SchIID=%1").arg(iid));
    // While Editing is true, RefreshMainUI keeps the loaded state 6, even though the database
    // already says 8.
    f->PlanScheme()->Editing = true; // a tab in edit mode keeps the state it began with
    f->RefreshMainUI();
    EXPECT_EQ(f->PlanScheme()->PlanState, 6);
    f->PlanScheme()->Editing = false;

    // Once editing ends, the refresh loads state 8. The actions it forbids turn grey without any
    // box being shown.
    f->RefreshMainUI(); // what the window's activation runs
    EXPECT_EQ(f->PlanScheme()->PlanState, 8);
    EXPECT_EQ(f->edtPlanState->text(), QStringLiteral("计划方案已发布"));
    for (const char* action : {"Update", "MRP", "MPS", "Adjust"})
        EXPECT_FALSE(enabled(action)) << action;
    EXPECT_FALSE(f->actSchemeUpdate->isEnabled());
    EXPECT_FALSE(f->actRunMPS->isEnabled());
    EXPECT_FALSE(f->actRunMRP->isEnabled());
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
}
