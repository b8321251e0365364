// Every list that shows a user rows of an info object shows him exactly the
// rows his own grid of that object shows: the pick lists of the kit analysis,
// of the shortage analysis and of the main demand's pick from business data,
// the item pick list, the receipts' origins of the inventory-age analysis and
// the output's reference quantities, seen by a user who may not open the
// object (no row), by one whose row condition leaves him part of it (only
// those rows) and by the planner with full rights (every row). Likewise every
// item pick list and look-up, the copy-substitutes search, the analyses'
// choice of all orders, the sources offered, the fields of access groups and
// the look-ups of a field's value source over an object's table. A list of an
// object's rows copies them out only for a user who may export the object.
#include "DemoLogin.h"
#include "DemoPlanning.h"
#include "SchemeCommandsHarness.h"

#include "FilterCode.h"
#include "QueryRows.h"
#include "RestrictedUser.h"
#include "ScriptedMessageBoxes.h"
#include "TreeList.h"
#include "TypeIntoCell.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "clsPickEdit.h"
#include "dlgAddItemSubs.h"
#include "dlgMRPLackSet.h"
#include "dlgMRPMainSrc.h"
#include "dlgMRPminiSet.h"
#include "famFilter.h"
#include "famItemSetting.h"
#include "famItemSubs.h"
#include "famMRPAllot.h"
#include "famMRPMain.h"
#include "untInfoObjectDefLoader.h"
#include "untInvAgeRun.h"
#include "untItemSubsRows.h"
#include "untMRPOutputSQL.h"
#include "untPermittedSource.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

using kvtest::DemoLogin;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using kvtest::rowCondition;

// The restricted user of every case (tests/common/RestrictedUser.h), logged in again.
void loginAs(const TLoginInfo& AInfo)
{
    kvtest::loginAgainAs(AInfo);
}

TLoginInfo buyer(const TLoginInfo& APlanner)
{
    return kvtest::restrictedLogin(APlanner);
}

// 采购组 gets the object with the row condition, or loses it (a null condition).
void grantBuyers(const QString& AObjectID, const QString& ACondition)
{
    DemoLogin::instance().exec(kvtest::grantRestrictedSQL(AObjectID, ACondition));
}

QString fieldNamed(TInfoObjectDef* ADef, const QString& AName)
{
    for (const TInfoFieldDef& f : ADef->Fields)
        if (f.Name == AName)
            return f.ID;
    return QString();
}

// A query of its own on the account set.
std::unique_ptr<TADOQuery> newQuery()
{
    auto q = std::make_unique<TADOQuery>();
    q->SetConnection(GlobalADOConnection);
    SetupADOQuery(q.get());
    return q;
}

// Rows of a statement as "key/key" texts of two columns.
QStringList keysOf(const QString& ASQL, const QString& AFirst, const QString& ASecond)
{
    auto q = newQuery();
    QStringList keys;
    if (!ExecSQLText(q.get(), ASQL, true, false, false)) {
        ADD_FAILURE() << ASQL.toStdString();
        return keys;
    }
    for (; !q->Eof(); q->Next())
        keys << q->FieldByName(AFirst)->AsString() + u'/' + (ASecond.isEmpty() ? QString() : q->FieldByName(ASecond)->AsString());
    keys.sort();
    return keys;
}

// The rows the logged-in user's own grid of the object shows, as "key/key"
// texts of two of its fields (of AFirst alone when ASecond is empty).
QStringList gridKeys(const QString& AObjectID, const QString& AFirst, const QString& ASecond)
{
    TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(AObjectID);
    if (!def)
        return {};
    TViewScheme s;
    s.ID = AObjectID;
    s.Supports = voSupportFields | voSupportFilter;
    s.Params = WriteViewSchemeParam(QString(), FieldsSection, u'|' + AFirst + u'|' + (ASecond.isEmpty() ? QString() : ASecond + u'|'));
    InfoApplication->ParseViewSchemeSQL(def, &s, GlobalADOQuery);
    return keysOf(InfoApplication->GetInfoObjectSelectSQL(def, s.FieldsSQL, s.FilterSQL, QString(), QString(), QString(), QString()),
                  AFirst, ASecond);
}

// The bill numbers and lines the logged-in user's own grid of the object shows.
QStringList gridRows(const QString& AObjectID)
{
    TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(AObjectID);
    if (!def)
        return {};
    return gridKeys(AObjectID, fieldNamed(def, QStringLiteral("单据编号")), fieldNamed(def, QStringLiteral("单据行")));
}

// The item codes ("code/", as the pick lists give them) the logged-in user's
// own grid of 物料计划参数 shows.
QStringList gridItems()
{
    return gridKeys(QStringLiteral("QZ_MRP.Items"), QStringLiteral("ItmNo"), QString());
}

// The bill numbers and lines a pick list lists, the list cancelled.
QStringList listed(const std::function<void()>& AOpen, bool* AShown = nullptr)
{
    QStringList keys;
    bool shown = false;
    TPickPopupDlg::ExecHook = [&](TPickPopupDlg& dlg) {
        shown = true;
        for (int i = 0; i < dlg.grvPickData->recordCount(); ++i) {
            dlg.qryPickData->SetRecNo(i + 1);
            keys << dlg.qryPickData->FieldByName(QStringLiteral("单据编号"))->AsString() + u'/' +
                        dlg.qryPickData->FieldByName(QStringLiteral("单据行"))->AsString();
        }
        return int(QDialog::Rejected);
    };
    ScriptedMessageBoxes boxes;
    AOpen();
    TPickPopupDlg::ExecHook = nullptr;
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
    if (AShown)
        *AShown = shown;
    keys.sort();
    return keys;
}

QStringList onlyIn(const QStringList& AKeys, const QStringList& AAllowed)
{
    QStringList out;
    for (const QString& k : AKeys)
        if (AAllowed.contains(k))
            out << k;
    return out;
}

// A plan scheme of the type, saved, for the settings dialogs to write: a kit
// analysis's (1) with its main demand ready, or a shortage analysis's (2).
std::unique_ptr<TPlanScheme> savedScheme(int AType, const QString& AName)
{
    auto scheme = std::make_unique<TPlanScheme>(GlobalADOConnection);
    scheme->PlanType = AType;
    if (AType == 1)
        scheme->PlanState = psMainDemandReady;
    scheme->SchemeName = AName;
    if (!scheme->Save())
        scheme.reset();
    return scheme;
}

void setUp()
{
    kvtest::demoPlanningLogin();
    static bool done = false;
    if (!done) {
        done = true;
        InitFilterFrameUnit();
    }
}

} // namespace

TEST(ListPermissions, EveryPickListShowsOnlyTheRowsTheUsersGridShows)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const auto owned = savedScheme(1, QStringLiteral("列表权限"));
    ASSERT_TRUE(owned);
    TPlanScheme& scheme = *owned;

    const auto kit = [&scheme](const char* AObjectID) {
        return [&scheme, AObjectID] {
            TMRPminiSetDlg dlg;
            dlg.ViewScheme.ID = QStringLiteral("QZ_MRP.MRPmini");
            dlg.FPlanScheme = &scheme;
            dlg.Prepare();
            dlg.chkShowFilter->setChecked(false);
            dlg.PickBills(QLatin1String(AObjectID));
        };
    };
    const auto shortage = [&scheme](int ABillType) {
        return [&scheme, ABillType] {
            TMRPLackSetDlg dlg;
            dlg.FPlanScheme = &scheme;
            dlg.Prepare();
            dlg.cboBillType->setCurrentIndex(0);
            dlg.chkShowFilter->setChecked(false);
            dlg.NeedAdd(ABillType);
        };
    };
    const auto fetch = [&scheme](TMRPMainImportType AType) {
        return [&scheme, AType] {
            mrpcommandstest::SchemeCommandsHarness h(&scheme);
            h.fetch->FImportType = AType;
            h.fetch->ImportFromBusinessData(scheme.SchemeIID, false);
        };
    };
    struct Picker {
        const char* where;
        const char* objectID;
        std::function<void()> open;
    };
    const QList<Picker> pickers{
        {"快速齐套分析", "QZ_MRP.SO", kit("QZ_MRP.SO")},
        {"快速齐套分析", "QZ_MRP.SI", kit("QZ_MRP.SI")},
        {"快速齐套分析", "QZ_MRP.Forcast", kit("QZ_MRP.Forcast")},
        {"快速齐套分析", "QZ_MRP.MOScrap", kit("QZ_MRP.MOScrap")},
        {"快速齐套分析", "QZ_MRP.OOScrap", kit("QZ_MRP.OOScrap")},
        {"生产缺料分析", "QZ_MRP.MO", shortage(22)},
        {"生产缺料分析", "QZ_MRP.OO", shortage(24)},
        {"获取主需求", "QZ_MRP.SO", fetch(itSelectSO)},
        {"获取主需求", "QZ_MRP.SI", fetch(itSelectSI)},
        {"获取主需求", "QZ_MRP.Forcast", fetch(itSelectForcast)},
        {"获取主需求", "QZ_MRP.MO", fetch(itSelectMO)},
        {"获取主需求", "QZ_MRP.MR", fetch(itSelectMR)},
        {"获取主需求", "QZ_MRP.OO", fetch(itSelectOO)},
        {"获取主需求", "QZ_MRP.OR", fetch(itSelectOR)},
    };
    int narrowed = 0;
    for (const Picker& p : pickers) {
        const QString objectID = QLatin1String(p.objectID);
        const std::string what = std::string(p.where) + " " + p.objectID;

        // Full rights: every row the list's own conditions let through.
        loginAs(planner);
        bool shown = false;
        const QStringList all = listed(p.open, &shown);
        EXPECT_TRUE(shown) << what;
        EXPECT_EQ(onlyIn(all, gridRows(objectID)), all) << what;

        // The object not granted: not one row.
        grantBuyers(objectID, QString());
        loginAs(buyer(planner));
        EXPECT_EQ(listed(p.open), QStringList()) << what;

        // A row condition: the rows the user's grid shows, no other.
        if (!all.isEmpty()) {
            loginAs(planner);
            TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(objectID);
            ASSERT_TRUE(def) << what;
            grantBuyers(objectID, rowCondition(fieldNamed(def, QStringLiteral("单据编号")), all.first().section(u'/', 0, 0)));
            loginAs(buyer(planner));
            const QStringList grid = gridRows(objectID);
            const QStringList rows = listed(p.open);
            EXPECT_EQ(rows, onlyIn(all, grid)) << what;
            EXPECT_FALSE(rows.isEmpty()) << what;
            if (rows.size() < all.size())
                ++narrowed;
            grantBuyers(objectID, QString());
        }
    }
    // The demo's documents make most of the conditions cut the lists.
    EXPECT_GE(narrowed, 6);
    loginAs(planner);
}

TEST(ListPermissions, TheItemPickListShowsTheItemsTheUsersGridShows)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const QString items = QStringLiteral("QZ_MRP.Items");
    // The pick list searched for an empty text: every item its own condition lets through.
    const auto picked = [] {
        return keysOf(FormatPositional(BuildItemPickSQL(QString(), QStringLiteral("i.ItmNo like '%%'+%0:s+'%%'"), QString()),
                                       {QStringLiteral("''")}),
                      QStringLiteral("物料代码"), QString());
    };
    struct Case {
        const char* what;
        QString condition; // null: the object not granted
        int atMost;        // items listed
    } cases[] = {
        {"not granted", QString(), 0},
        {"one item", rowCondition(QStringLiteral("ItmNo"), QStringLiteral("PT-131")), 1},
        // a condition with a percent sign of its own, in a list searched by a pattern
        {"items like PT-13", rowCondition(QStringLiteral("ItmNo"), QStringLiteral("PT-13"), kvui::FilterOperator::Like), 9},
        {"every item", QStringLiteral(""), 1000},
    };
    loginAs(planner);
    const QStringList all = picked();
    ASSERT_GT(all.size(), 10);
    for (const Case& c : cases) {
        grantBuyers(items, c.condition);
        loginAs(buyer(planner));
        const QStringList rows = picked();
        EXPECT_EQ(rows, onlyIn(all, gridItems())) << c.what;
        EXPECT_LE(rows.size(), c.atMost) << c.what;
        if (c.atMost > 0) {
            EXPECT_FALSE(rows.isEmpty()) << c.what;
        }
    }
    grantBuyers(items, QStringLiteral(""));
    loginAs(planner);
}

// The inventory-age analysis names the origin of a receipt from the order it
// was made for (here a production order made for a sales order): only when
// the user's own grid of production orders shows that order.
TEST(ListPermissions, AReceiptsOriginComesOnlyFromAnOrderTheUserMaySee)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const auto originOfReceipt = [] {
        auto query = newQuery();
        TInvAgeRun run(query.get(), InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.AgeAnalyze")));
        int iid = 0;
        ScriptedMessageBoxes boxes;
        EXPECT_TRUE(run.Execute(WriteDelimitedValue(QString(), QStringLiteral("[InvType]"), QStringLiteral("1"),
                                                    ViewSchemeParamSeparator),
                                iid));
        EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
        return DemoLogin::value(QStringLiteral("select AgeOrigNo from QZ_MRP_InvAgeDetail where AgeSchIID=%1 and "
                                               "AgeBillNo='RK-261105-01'")
                                    .arg(iid))
            .toString();
    };
    loginAs(planner);
    EXPECT_EQ(originOfReceipt(), QStringLiteral("SO-202612-001"));

    grantBuyers(QStringLiteral("QZ_MRP.AgeAnalyze"), QStringLiteral(""));
    // the stock of warehouses he may see
    grantBuyers(QStringLiteral("QZ_MRP.Stocks"), QStringLiteral(""));
    struct Case {
        const char* what;
        QString condition; // on 采购组's production orders; null: not granted
        const char* origin;
    } cases[] = {
        {"production orders not granted", QString(), ""},
        {"another production order", rowCondition(QStringLiteral("MONo"), QStringLiteral("MO-202612-002")), ""},
        {"that production order", rowCondition(QStringLiteral("MONo"), QStringLiteral("MO-202612-001")), "SO-202612-001"},
    };
    for (const Case& c : cases) {
        grantBuyers(QStringLiteral("QZ_MRP.MO"), c.condition);
        loginAs(buyer(planner));
        EXPECT_EQ(originOfReceipt(), QString::fromUtf8(c.origin)) << c.what;
    }
    grantBuyers(QStringLiteral("QZ_MRP.MO"), QString());
    grantBuyers(QStringLiteral("QZ_MRP.AgeAnalyze"), QString());
    grantBuyers(QStringLiteral("QZ_MRP.Stocks"), QString());
    loginAs(planner);
}

// The output's reference quantities (issued to production and subcontracting
// since a date) are summed over the material lines the user may see.
TEST(ListPermissions, TheOutputsIssuedQuantitiesCountOnlyLinesTheUserMaySee)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const auto issued = [] {
        auto q = newQuery();
        const QString sql = OutputDropTempSQL(QStringLiteral("#QZ_MRP_RefItemProps")) +
                            QStringLiteral("create table #QZ_MRP_RefItemProps (ItmID nvarchar(50) not null, ItmProps nvarchar(100) "
                                           "not null)\rinsert #QZ_MRP_RefItemProps (ItmID, ItmProps) select ItmID, '' from "
                                           "QZ_Base_ItemMaster\r") +
                            OutputRefUseQtySQL(QDate(2000, 1, 1)) +
                            QStringLiteral("select Issued=isnull(sum(RefUseQty), 0) from #QZ_MRP_RefItemUseQty");
        EXPECT_TRUE(ExecSQLText(q.get(), sql, true, false, false)) << sql.toStdString();
        return q->Active() && !q->Eof() ? q->FieldByName(QStringLiteral("Issued"))->AsFloat() : -1.0;
    };
    loginAs(planner);
    const double all = issued();
    EXPECT_GT(all, 0);
    grantBuyers(QStringLiteral("QZ_MRP.MOBOM"), QString());
    grantBuyers(QStringLiteral("QZ_MRP.OOBOM"), QString());
    loginAs(buyer(planner));
    EXPECT_EQ(issued(), 0.0) << "material lines not granted";
    grantBuyers(QStringLiteral("QZ_MRP.MOBOM"), QStringLiteral(""));
    grantBuyers(QStringLiteral("QZ_MRP.OOBOM"), QStringLiteral(""));
    loginAs(buyer(planner));
    EXPECT_EQ(issued(), all) << "every material line";
    grantBuyers(QStringLiteral("QZ_MRP.MOBOM"), QString());
    grantBuyers(QStringLiteral("QZ_MRP.OOBOM"), QString());
    loginAs(planner);
}

namespace {

// The host's import wizard, standing in: hands its one record to the callback
// and keeps what the callback said about it.
QVariantList gRecord;
QString gRefusal;

bool importOneRecord(const TExchangeFieldRecs&, TImportDataCallBackProc AProc, TOnBeginImportEvent, TNotifyEvent)
{
    TMessageKind kind = mkNone;
    int field = -1;
    gRefusal.clear();
    AProc(gRecord, kind, gRefusal, field);
    return true;
}

} // namespace

// A main demand imported from a file ties each row to its bill line, looked up
// among the lines the user's own grid shows: one he may not see is refused as
// one that does not exist.
TEST(ListPermissions, AnImportedRowFindsOnlyABillLineTheUserMaySee)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    DemoLogin::instance().exec(QStringLiteral(
        "insert QZ_MRP_Schemes (SchType, SchName, SchCalIID, SchPeriods, SchMpsSource, SchNeedScope, SchCareSafety, "
        "SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, SchUsrID, SchState, "
        "SchNewTime, SchUpdTime, SchMpsCalIID, SchMpsPeriods) select 0, '导入-权限', SchCalIID, SchPeriods, 3, SchNeedScope, "
        "SchCareSafety, SchCareReplace, SchCareSuites, SchTrackMode, SchItemTrack, SchCareLoss, SchCareLot, SchFilters, "
        "SchUsrID, 0, SchNewTime, SchUpdTime, SchCalIID, SchPeriods from QZ_MRP_Schemes where SchIID=1"));
    TPlanScheme scheme(GlobalADOConnection);
    ASSERT_TRUE(scheme.Load(DemoLogin::count(QStringLiteral("select max(SchIID) from QZ_MRP_Schemes"))));
    ASSERT_GT(scheme.MpsPeriods.size(), size_t(2));
    const QString item = DemoLogin::value(QStringLiteral("select ItmNo from QZ_MRP_SO join QZ_Base_ItemMaster on SOItmID=ItmID "
                                                         "where SONo='SO-202612-001' and SOEntry=1"))
                             .toString();
    gRecord = {QStringLiteral("SO-202612-001"), 1, item,
               QDate(1899, 12, 30).addDays(qint64(scheme.MpsPeriods[1].DateBegin)).toString(Qt::ISODate), 5, QVariant()};
    for (size_t p = 0; p < scheme.MpsPeriods.size(); ++p)
        gRecord << QVariant();
    auto* previous = InfoApplication->ShowImportDataProc;
    InfoApplication->ShowImportDataProc = importOneRecord;

    struct Case {
        const char* what;
        bool buyer;
        QString condition; // on 采购组's sales orders; null: not granted
        bool found;
    } cases[] = {
        {"the planner", false, QString(), true},
        {"sales orders not granted", true, QString(), false},
        {"another order", true, rowCondition(QStringLiteral("SONo"), QStringLiteral("SO-202612-002")), false},
        {"that order", true, rowCondition(QStringLiteral("SONo"), QStringLiteral("SO-202612-001")), true},
    };
    for (const Case& c : cases) {
        grantBuyers(QStringLiteral("QZ_MRP.SO"), c.condition);
        loginAs(c.buyer ? buyer(planner) : planner);
        mrpcommandstest::SchemeCommandsHarness h(&scheme);
        h.fetch->FImportType = itImportSOorForcast;
        h.fetch->FImportWriteType = wtOverwriteAll;
        ScriptedMessageBoxes boxes;
        // a file whose only row is refused keeps the main demand
        EXPECT_EQ(h.fetch->ImportFromExternalData(), c.found) << c.what;
        EXPECT_EQ(gRefusal.isEmpty(), c.found) << c.what << ": " << gRefusal.toStdString();
        if (!c.found) {
            EXPECT_TRUE(gRefusal.startsWith(QStringLiteral("导入的需求单据不存在, 或不符合计划运算条件!"))) << c.what;
        }
    }
    InfoApplication->ShowImportDataProc = previous;
    grantBuyers(QStringLiteral("QZ_MRP.SO"), QString());
    loginAs(planner);
}

namespace {

// The item codes a pick list shows for an empty search, the list cancelled.
QStringList pickedItems(const std::function<void()>& AOpen)
{
    const QString code = ItemPickColumn(QStringLiteral("ItmNo"), QStringLiteral("物料代码"));
    QStringList codes;
    TPickPopupDlg::ExecHook = [&](TPickPopupDlg& dlg) {
        for (int i = 0; i < dlg.grvPickData->recordCount(); ++i) {
            dlg.qryPickData->SetRecNo(i + 1);
            codes << dlg.qryPickData->FieldByName(code)->AsString() + u'/';
        }
        return int(QDialog::Rejected);
    };
    ScriptedMessageBoxes boxes;
    AOpen();
    TPickPopupDlg::ExecHook = nullptr;
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
    codes.sort();
    return codes;
}

QStringList pickedItems(TPickEditProperties* AProps)
{
    if (!AProps) {
        ADD_FAILURE() << "no item pick";
        return {};
    }
    AProps->Text.clear();
    return pickedItems([AProps] { AProps->ShowPicker(true); });
}

} // namespace

// Every item pick list and every typed item look-up knows exactly the items
// the user's own grid of 物料计划参数 shows: with the object not granted, with
// a row condition on it and with full rights; a typed code he may not see is
// refused as an unknown one.
TEST(ListPermissions, EveryItemPickAndLookUpKnowsOnlyTheItemsTheUsersGridShows)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const auto owned = savedScheme(1, QStringLiteral("物料权限"));
    ASSERT_TRUE(owned);
    TPlanScheme& scheme = *owned;
    // The screens themselves are granted; only the item object varies.
    for (const char* screen : {"QZ_MRP.MRP.Main", "QZ_MRP.MRP.Allot", "QZ_MRP.ItemSubs"})
        grantBuyers(QLatin1String(screen), QStringLiteral(""));

    const auto kitDialog = [&scheme] {
        auto dlg = std::make_unique<TMRPminiSetDlg>();
        dlg->ViewScheme.ID = QStringLiteral("QZ_MRP.MRPmini");
        dlg->FPlanScheme = &scheme;
        dlg->Prepare();
        return dlg;
    };
    struct MainView {
        QWidget window;
        std::shared_ptr<TMRPMainFrame> view;
    };
    const auto mainView = [&scheme] {
        auto h = std::make_unique<MainView>();
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.MRP.Main"));
        EXPECT_NE(def, nullptr);
        if (!def)
            return h;
        h->view = CreateInfoView<TMRPMainFrame>(nullptr, def);
        h->view->SetParentControl(&h->window);
        h->view->InitializeView(QString(), nullptr);
        h->view->SetPlanScheme(&scheme, GlobalADOConnection, TPlanSchemeUIEvents());
        InfoApplication->ParseViewSchemeSQL(def, h->view->GetViewScheme(), GlobalADOQuery);
        h->view->RefreshData(true);
        return h;
    };

    const auto itemSubsView = [] {
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.ItemSubs"));
        EXPECT_NE(def, nullptr);
        std::shared_ptr<TItemSubsFrame> view;
        if (def) {
            view = CreateInfoView<TItemSubsFrame>(nullptr, def);
            view->InitializeView(QString(), nullptr);
        }
        return view;
    };

    struct Picker {
        const char* where;
        std::function<QStringList()> list;
    };
    const QList<Picker> pickers{
        {"快速齐套分析 物料代码",
         [&] {
             auto dlg = kitDialog();
             return pickedItems(std::dynamic_pointer_cast<TPickEditProperties>(dlg->Column(QStringLiteral("ItmNo"))->editor()).get());
         }},
        {"主需求 物料代码",
         [&] {
             auto h = mainView();
             return h->view ? pickedItems(h->view->PickEditProperties()) : QStringList();
         }},
        {"供需分配 过滤物料",
         [] {
             TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.MRP.Allot"));
             EXPECT_NE(def, nullptr);
             if (!def)
                 return QStringList();
             auto view = CreateInfoView<TMRPAllotFrame>(nullptr, def);
             view->cboFilterKind->setCurrentIndex(0);
             return pickedItems([&view] { view->btnFilterPick->click(); });
         }},
        {"替代料 物料代码",
         [&] {
             auto view = itemSubsView();
             return view ? pickedItems(view->ItemNoPick()) : QStringList();
         }},
        {"新增替代料 物料代码",
         [] {
             TAddItemSubsDlg dlg;
             return pickedItems(dlg.ItemPick());
         }},
    };

    // A typed code: whether the line, row or record took the item.
    struct LookUp {
        const char* where;
        std::function<bool(const QString&)> finds;
    };
    const QList<LookUp> lookUps{
        {"快速齐套分析",
         [&](const QString& ACode) {
             auto dlg = kitDialog();
             dlg->NeedInsert();
             const int line = dlg->FMainSource->recordCount() - 1;
             dlg->SetLineValue(line, QStringLiteral("ItmNo"), ACode);
             dlg->ItemCodeChanged(line);
             return !dlg->LineValue(line, QStringLiteral("ManItmID")).toString().isEmpty();
         }},
        {"主需求",
         [&](const QString& ACode) {
             auto h = mainView();
             if (!h->view)
                 return false;
             h->view->SetEditing(true);
             h->view->AddNeed();
             const int r = h->view->RowCount() - 1;
             EXPECT_TRUE(kvtest::typeIntoCell(h->view->grdMain, h->view->FieldColumn(QStringLiteral("ItmNo")), ACode));
             const bool found = !h->view->RowValue(r, QStringLiteral("ManItmID")).toString().isEmpty();
             h->view->Modified = false;
             h->view->SetEditing(false);
             return found;
         }},
        {"替代料",
         [&](const QString& ACode) {
             auto view = itemSubsView();
             if (!view)
                 return false;
             kvui::TreeNode* node = view->grdExpand->addNode();
             view->ItemNoChanged(node, ACode);
             return !node->value(view->colBomItmID).toString().isEmpty();
         }},
        {"新增替代料",
         [](const QString& ACode) {
             TAddItemSubsDlg dlg;
             dlg.edtItmNo->setText(ACode);
             dlg.edtItmNoExit();
             return !dlg.ItemID().isEmpty();
         }},
    };

    struct Case {
        const char* what;
        QString condition; // on 采购组's 物料计划参数; null: not granted
    } cases[] = {
        {"not granted", QString()},
        {"a row condition", rowCondition(QStringLiteral("ItmNo"), QStringLiteral("PT-13"), kvui::FilterOperator::Like)},
        {"full rights", QStringLiteral("")},
    };

    loginAs(planner);
    QList<QStringList> all;
    for (const Picker& p : pickers) {
        all << p.list();
        EXPECT_GT(all.last().size(), 10) << p.where;
    }
    // Codes the planner's look-ups find: one the condition lets through, one it does not.
    const QString allowed = QStringLiteral("PT-131"), other = QStringLiteral("FG-1001");
    for (const LookUp& l : lookUps)
        for (const QString& code : {allowed, other})
            EXPECT_TRUE(l.finds(code)) << l.where << " " << code.toStdString();

    for (const Case& c : cases) {
        grantBuyers(QStringLiteral("QZ_MRP.Items"), c.condition);
        loginAs(buyer(planner));
        const QStringList grid = gridItems();   // "code/", as the pick lists give them
        for (int i = 0; i < pickers.size(); ++i) {
            const QStringList rows = pickers[i].list();
            EXPECT_EQ(rows, onlyIn(all[i], grid)) << pickers[i].where << ", " << c.what;
            EXPECT_EQ(rows.isEmpty(), c.condition.isNull()) << pickers[i].where << ", " << c.what;
        }
        for (const LookUp& l : lookUps)
            for (const QString& code : {allowed, other})
                EXPECT_EQ(l.finds(code), grid.contains(code + u'/')) << l.where << " " << code.toStdString() << ", " << c.what;
    }
    grantBuyers(QStringLiteral("QZ_MRP.Items"), QStringLiteral(""));
    for (const char* screen : {"QZ_MRP.MRP.Main", "QZ_MRP.MRP.Allot", "QZ_MRP.ItemSubs"})
        grantBuyers(QLatin1String(screen), QString());
    loginAs(planner);
}

// The copy-substitutes search fills its list by a pattern on the source
// products, which the procedure cannot combine with a view filter: the local
// substitutes the user's own grid of 替代料 does not show are dropped after.
TEST(ListPermissions, TheCopySubstitutesSearchListsOnlySubstitutesTheUserMaySee)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const auto localSubs = [] {
        const QString sql = ItemSubsRows::ItemSubsListCreateSQL() +
                            QStringLiteral("exec QZ_MRP_GetItemSubsList @Filter='$$ItemNo$$ like ''%''', @LimitType=0, "
                                           "@LimitItmID=''\r") +
                            ItemSubsRows::ItemSubsListPermittedSQL() +
                            ItemSubsRows::ItemSubsListSelectSQL(QString(), QStringLiteral("QZ_Base_ItemMaster as ri with(nolock)"),
                                                                QString());
        auto q = newQuery();
        QStringList keys;
        EXPECT_TRUE(ExecSQLText(q.get(), sql, true, false, false)) << sql.toStdString();
        for (; q->Active() && !q->Eof(); q->Next())
            if (q->FieldByName(QStringLiteral("BomLevel"))->AsInteger() == 2)
                keys << q->FieldByName(QStringLiteral("BomNo"))->AsString() + u'/' + q->FieldByName(QStringLiteral("ItmNo"))->AsString();
        keys.sort();
        return keys;
    };
    // Two local substitutes of one bill row.
    DemoLogin::instance().exec(QStringLiteral(
        "insert QZ_MRP_ItemSubstitutes (SubBomType, SubBomID, BomRowHook, SubItmID, SubProps, SubRItmID, SubRProps, SubQty, SubRQty, "
        "SubPriority, SubGlobal) values (0, 'B-SA-301', 'B-SA-301-02', 'IPT-302', '', 'IPT-132', '', 1, 2, 1, 0)\r"
        "insert QZ_MRP_ItemSubstitutes (SubBomType, SubBomID, BomRowHook, SubItmID, SubProps, SubRItmID, SubRProps, SubQty, SubRQty, "
        "SubPriority, SubGlobal) values (0, 'B-SA-301', 'B-SA-301-02', 'IPT-302', '', 'IPT-131', '', 1, 3, 2, 0)"));
    const auto cleanUp = qScopeGuard([] {
        DemoLogin::instance().exec(QStringLiteral("delete QZ_MRP_ItemSubstitutes where SubBomID='B-SA-301' and SubGlobal=0"));
    });
    loginAs(planner);
    const QStringList all = localSubs();
    ASSERT_EQ(all.size(), 2);
    const QString one = all.first().section(u'/', 1);
    QStringList ofOne;
    for (const QString& k : all)
        if (k.section(u'/', 1) == one)
            ofOne << k;
    ASSERT_LT(ofOne.size(), all.size());

    struct Case {
        const char* what;
        QString condition; // on 采购组's 替代料; null: not granted
        QStringList listed;
    } cases[] = {
        {"not granted", QString(), {}},
        {"one substitute item", rowCondition(QStringLiteral("SubRItmNo"), one), ofOne},
        {"full rights", QStringLiteral(""), all},
    };
    for (const Case& c : cases) {
        grantBuyers(QStringLiteral("QZ_MRP.ItemSubs"), c.condition);
        loginAs(buyer(planner));
        EXPECT_EQ(localSubs(), c.listed) << c.what;
    }
    grantBuyers(QStringLiteral("QZ_MRP.ItemSubs"), QString());
    loginAs(planner);
}

// A field of an access group the user is outside is hidden from him whether or
// not a row condition applies: his definition keeps it apart, and no view
// scheme brings it back.
TEST(ListPermissions, AFieldOfAnAccessGroupIsHiddenWithOrWithoutARowCondition)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const QString age = QStringLiteral("QZ_MRP.AgeAnalyze");
    struct Case {
        const char* what;
        QString condition;
    } cases[] = {
        {"full rights", QStringLiteral("")},
        {"a row condition", rowCondition(QStringLiteral("AgeBillNo"), QStringLiteral("RK-261105-01"))},
    };
    for (const Case& c : cases) {
        grantBuyers(age, c.condition);
        loginAs(buyer(planner));
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(age);
        ASSERT_NE(def, nullptr) << c.what;
        QStringList hidden;
        for (const TInfoFieldDef& f : def->HiddenFields)
            hidden << f.ID;
        hidden.sort();
        EXPECT_EQ(hidden, (QStringList{"AgeInAmt", "AgePrice"})) << c.what;
        EXPECT_LT(def->IndexOfField(QStringLiteral("AgePrice")), 0) << c.what;
    }
    grantBuyers(age, QString());
    loginAs(planner);
    TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(age);
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->HiddenFields.empty());
    EXPECT_GE(def->IndexOfField(QStringLiteral("AgePrice")), 0);
}

// "All production tasks" of the shortage analysis analyses the orders the
// user's own pick list of them offers; the others stay in the run as the
// supplies it nets against.
TEST(ListPermissions, AllOrdersOfAShortageAnalysisAreTheOrdersTheUserMaySee)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const auto owned = savedScheme(2, QStringLiteral("缺料-权限"));
    ASSERT_TRUE(owned);
    TPlanScheme& scheme = *owned;
    struct Run {
        QStringList analysed, netted;
    };
    const auto run = [&scheme] {
        Run r;
        {
            TMRPLackSetDlg dlg;
            dlg.ViewScheme.ID = QStringLiteral("QZ_MRP.LackAnalyze");
            dlg.FPlanScheme = &scheme;
            dlg.Prepare();
            dlg.cboBillType->setCurrentIndex(2);
            dlg.rdbAll->setChecked(true);
            ScriptedMessageBoxes boxes;
            EXPECT_TRUE(dlg.CloseWithOk()) << boxes.shown.value(0).text.toStdString();
        }
        EXPECT_TRUE(scheme.Load(scheme.SchemeIID));
        ScriptedMessageBoxes boxes;
        EXPECT_TRUE(scheme.RunMRP(false, false, false)) << boxes.shown.value(0).text.toStdString();
        const QString orders = QStringLiteral("select distinct SupBillNo from QZ_MRP_Supplies where SupSchIID=%1 and SupBillType=22%2 "
                                              "order by SupBillNo");
        r.analysed = kvtest::rows(orders.arg(scheme.SchemeIID).arg(QStringLiteral(" and SupPDmdIID=-1")));
        r.netted = kvtest::rows(orders.arg(scheme.SchemeIID).arg(QString()));
        return r;
    };
    loginAs(planner);
    const Run all = run();
    ASSERT_GE(all.analysed.size(), 2);
    EXPECT_EQ(all.netted, all.analysed);

    const QString one = all.analysed.first();
    grantBuyers(QStringLiteral("QZ_MRP.MO"), rowCondition(QStringLiteral("MONo"), one));
    grantBuyers(QStringLiteral("QZ_MRP.LackAnalyze"), QStringLiteral(""));
    loginAs(buyer(planner));
    const Run mine = run();
    EXPECT_EQ(mine.analysed, QStringList{one});
    EXPECT_EQ(mine.netted, all.netted);
    grantBuyers(QStringLiteral("QZ_MRP.MO"), QString());
    grantBuyers(QStringLiteral("QZ_MRP.LackAnalyze"), QString());
    loginAs(planner);
}

// A source whose object the user may not open is not offered: not in the kit
// analysis's menu, not as the shortage analysis's button, not among the main
// demand's bill kinds; one he may open is. Choosing all orders of such a
// source is refused with the reason.
TEST(ListPermissions, ASourceTheUserMayNotOpenIsNotOffered)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const auto owned = savedScheme(2, QStringLiteral("来源-权限"));
    ASSERT_TRUE(owned);
    TPlanScheme& scheme = *owned;
    const auto objectName = [](const char* AObjectID) {
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QLatin1String(AObjectID));
        return def ? def->Name : QString();
    };
    struct Offer {
        const char* where;
        const char* objectID;
        std::function<bool()> offered;
    };
    const QList<Offer> offers{
        {"快速齐套分析", "QZ_MRP.SO",
         [&] {
             TMRPminiSetDlg dlg;
             dlg.ViewScheme.ID = QStringLiteral("QZ_MRP.MRPmini");
             dlg.FPlanScheme = &scheme;
             dlg.Prepare();
             for (QAction* a : dlg.popAddBills->actions())
                 if (a->text() == objectName("QZ_MRP.SO") + QStringLiteral("..."))
                     return true;
             return false;
         }},
        {"生产缺料分析", "QZ_MRP.OO",
         [&] {
             TMRPLackSetDlg dlg;
             dlg.ViewScheme.ID = QStringLiteral("QZ_MRP.LackAnalyze");
             dlg.FPlanScheme = &scheme;
             dlg.Prepare();
             dlg.cboBillType->setCurrentIndex(0);
             return dlg.actNeedAddOO->isEnabled();
         }},
        {"获取主需求", "QZ_MRP.MO",
         [] {
             TMRPMainSourceDlg dlg;
             dlg.FillSourceLists();
             return dlg.cboBills->findData(int(itSelectMO)) >= 0;
         }},
    };
    // The shortage analysis's whole source he may not open is refused with the reason.
    {
        grantBuyers(QStringLiteral("QZ_MRP.OO"), QString());
        loginAs(buyer(planner));
        TMRPLackSetDlg dlg;
        dlg.ViewScheme.ID = QStringLiteral("QZ_MRP.LackAnalyze");
        dlg.FPlanScheme = &scheme;
        dlg.Prepare();
        dlg.cboBillType->setCurrentIndex(3);
        dlg.rdbAll->setChecked(true);
        ScriptedMessageBoxes boxes;
        EXPECT_FALSE(dlg.CloseWithOk());
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, QStringLiteral("访问信息对象\"%1\"受到限制!").arg(objectName("QZ_MRP.OO")));
    }
    for (const Offer& o : offers) {
        loginAs(planner);
        EXPECT_TRUE(o.offered()) << o.where << " planner";
        grantBuyers(QLatin1String(o.objectID), QString());
        loginAs(buyer(planner));
        EXPECT_FALSE(o.offered()) << o.where << " not granted";
        grantBuyers(QLatin1String(o.objectID), QStringLiteral(""));
        loginAs(buyer(planner));
        EXPECT_TRUE(o.offered()) << o.where << " granted";
        grantBuyers(QLatin1String(o.objectID), QString());
    }
    loginAs(planner);
}

namespace {

// 采购组 may export the object, or may not.
void grantBuyersExport(const QString& AObjectID, bool AGranted)
{
    DemoLogin::instance().exec(kvtest::grantRestrictedExportSQL(AObjectID, AGranted));
}

// The rows a pick list has selected with every row selected (one in a list
// of single choice) and the lines the user's Ctrl+Shift+Insert puts on the
// clipboard, and whether they are whole rows (more than one cell), the list
// cancelled.
struct Copied {
    int rows = 0;
    int lines = 0;
    bool wholeRows = false;
};

Copied copiedOut(const std::function<void()>& AOpen)
{
    Copied c;
    TPickPopupDlg::ExecHook = [&c](TPickPopupDlg& dlg) {
        dlg.grvPickData->setFocusedRow(0);
        dlg.grvPickData->selectAllRows();
        c.rows = int(dlg.grvPickData->selectedRows().size());
        QApplication::clipboard()->clear();
        QTest::keyClick(dlg.grvPickData, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
        const QString text = QApplication::clipboard()->text();
        c.lines = int(text.split(u'\n', Qt::SkipEmptyParts).size());
        c.wholeRows = text.contains(u'\t');
        return int(QDialog::Rejected);
    };
    ScriptedMessageBoxes boxes;
    AOpen();
    TPickPopupDlg::ExecHook = nullptr;
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
    return c;
}

// The 预测物料代码 look-up of 物料计划参数, as the filter dialog or the column's editor has it.
std::shared_ptr<TPickEditProperties> planItemPick(bool AInFilter)
{
    auto props = std::make_shared<TPickEditProperties>();
    TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Items"));
    PInfoFieldDef field = def ? def->GetFieldDef(QStringLiteral("ItmPlanNo")) : nullptr;
    if (!field) {
        ADD_FAILURE() << "no 预测物料代码";
        return props;
    }
    SetupPickEditProperties(*field, props.get(), AInFilter);
    return props;
}

// The codes a look-up's statement lists for an empty search text.
QStringList lookedUp(const TPickEditProperties& AProps)
{
    return keysOf(AProps.SQL + QStringLiteral(" where ") + FormatPositional(AProps.WhereOrder, {QStringLiteral("''")}),
                  QStringLiteral("代码"), QString());
}

} // namespace

// Copying the selected rows out of a list of an object's rows is exporting
// them: a user who may not export the object copies the focused cell alone,
// as from his own grid of it; one who may copies every selected row.
TEST(ListPermissions, AListCopiesItsRowsOnlyForAUserWhoMayExportTheObject)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const auto owned = savedScheme(1, QStringLiteral("复制权限"));
    ASSERT_TRUE(owned);
    TPlanScheme& scheme = *owned;
    struct Picker {
        const char* where;
        const char* objectID;
        std::function<void()> open;
    };
    const QList<Picker> pickers{
        {"快速齐套分析", "QZ_MRP.SO",
         [&scheme] {
             TMRPminiSetDlg dlg;
             dlg.ViewScheme.ID = QStringLiteral("QZ_MRP.MRPmini");
             dlg.FPlanScheme = &scheme;
             dlg.Prepare();
             dlg.chkShowFilter->setChecked(false);
             dlg.PickBills(QStringLiteral("QZ_MRP.SO"));
         }},
        {"生产缺料分析", "QZ_MRP.MO",
         [&scheme] {
             TMRPLackSetDlg dlg;
             dlg.FPlanScheme = &scheme;
             dlg.Prepare();
             dlg.cboBillType->setCurrentIndex(0);
             dlg.chkShowFilter->setChecked(false);
             dlg.NeedAdd(22);
         }},
        {"获取主需求", "QZ_MRP.SO",
         [&scheme] {
             mrpcommandstest::SchemeCommandsHarness h(&scheme);
             h.fetch->FImportType = itSelectSO;
             h.fetch->ImportFromBusinessData(scheme.SchemeIID, false);
         }},
        {"新增替代料 物料代码", "QZ_MRP.Items",
         [] {
             TAddItemSubsDlg dlg;
             dlg.ItemPick()->Text.clear();
             dlg.ItemPick()->ShowPicker(true);
         }},
        {"物料计划参数 预测物料代码", "QZ_MRP.Items", [] { planItemPick(false)->ShowPicker(true); }},
    };
    for (const Picker& p : pickers) {
        const QString objectID = QLatin1String(p.objectID);
        grantBuyers(objectID, QStringLiteral(""));
        for (bool mayExport : {false, true}) {
            const std::string what = std::string(p.where) + (mayExport ? " with export" : " without export");
            grantBuyersExport(objectID, mayExport);
            loginAs(buyer(planner));
            TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(objectID);
            ASSERT_TRUE(def) << what;
            ASSERT_EQ(def->CanExport, mayExport) << what;
            const Copied c = copiedOut(p.open);
            ASSERT_GE(c.rows, 1) << what;
            EXPECT_EQ(c.lines, mayExport ? c.rows : 1) << what;
            EXPECT_EQ(c.wholeRows, mayExport) << what;
        }
        grantBuyersExport(objectID, false);
        grantBuyers(objectID, QString());
    }
    loginAs(planner);
}

// A field's value source over an info object's table lists the rows the
// user's own grid of that object shows: 预测物料代码 of 物料计划参数 lists
// the items his grid of it shows, in the filter dialog, as the column's
// editor and for the code typed into the column.
TEST(ListPermissions, AValueSourceListsOnlyTheItemsTheUsersGridShows)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const QString items = QStringLiteral("QZ_MRP.Items");
    loginAs(planner);
    const QStringList all = lookedUp(*planItemPick(false));
    ASSERT_GT(all.size(), 10);
    struct Case {
        const char* what;
        QString condition;  // null: the object not granted
        int count;          // items listed; -1: every one
    } cases[] = {
        {"not granted", QString(), 0},
        {"one item", rowCondition(QStringLiteral("ItmNo"), QStringLiteral("PT-131")), 1},
        {"items like PT-13", rowCondition(QStringLiteral("ItmNo"), QStringLiteral("PT-13"), kvui::FilterOperator::Like), -2},
        {"every item", QStringLiteral(""), -1},
    };
    for (const Case& c : cases) {
        grantBuyers(items, c.condition);
        loginAs(buyer(planner));
        const QStringList grid = gridItems();
        for (bool inFilter : {true, false}) {
            const std::string what = std::string(c.what) + (inFilter ? " in the filter" : " as the editor");
            const QStringList rows = lookedUp(*planItemPick(inFilter));
            EXPECT_EQ(rows, onlyIn(all, grid)) << what;
            if (c.count >= 0)
                EXPECT_EQ(rows.size(), c.count) << what;
            else if (c.count == -1)
                EXPECT_EQ(rows, all) << what;
            else
                EXPECT_TRUE(rows.size() > 1 && rows.size() < all.size()) << what;
        }
    }
    grantBuyers(items, QStringLiteral(""));
    loginAs(planner);
}

// The statement of a value source narrowed whatever its shape: the table
// aliased or not, with its hint before or after the alias, joined to a table
// of no object, or read twice; a table of no object is read as it stands.
TEST(ListPermissions, AValueSourceOfAnyShapeIsNarrowedOnTheObjectsTable)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const QString items = QStringLiteral("QZ_MRP.Items");
    grantBuyers(items, rowCondition(QStringLiteral("ItmNo"), QStringLiteral("PT-131")));
    loginAs(buyer(planner));
    struct Case {
        const char* sql;
        QStringList rows;
        const char* objectID;
    } cases[] = {
        {"select [代码]=ItmNo from QZ_Base_ItemMaster", {"PT-131/"}, "QZ_MRP.Items"},
        {"select [代码]=ItmNo from QZ_Base_ItemMaster with(nolock) where ItmNo like 'PT-13%'", {"PT-131/"}, "QZ_MRP.Items"},
        {"select [代码]=x.ItmNo from dbo.QZ_Base_ItemMaster as x with(nolock) where x.ItmNo like 'PT-13%'", {"PT-131/"},
         "QZ_MRP.Items"},
        {"select [代码]=x.ItmNo from QZ_Base_ItemMaster x with(nolock) left join QZ_Base_Employee e with(nolock) on 1=0",
         {"PT-131/"}, "QZ_MRP.Items"},
        {"select [代码]=a.ItmNo from QZ_Base_ItemMaster a join QZ_Base_ItemMaster b on b.ItmID=a.ItmID order by a.ItmNo",
         {"PT-131/"}, "QZ_MRP.Items"},
        {"select [代码]=EmpNo from QZ_Base_Employee where EmpNo='E01' and exists (select 1 from QZ_Base_ItemMaster where "
         "ItmNo='FG-1001')",
         {},
         "QZ_MRP.Items"},
        {"select top 1 [代码]='-' from QZ_SYS_Users", {"-/"}, ""},
    };
    for (const Case& c : cases) {
        const TPermittedSource s = RestrictSourceToPermittedRows(QString::fromUtf8(c.sql), GlobalADOQuery);
        EXPECT_EQ(keysOf(s.SQL, QStringLiteral("代码"), QString()), c.rows) << c.sql << "\n" << s.SQL.toStdString();
        EXPECT_EQ(s.ObjectID, QLatin1String(c.objectID)) << c.sql;
    }
    grantBuyers(items, QStringLiteral(""));
    loginAs(planner);
}

// The lines of the kit analysis are taken from the sales orders: they copy
// out of its grid only for a user who may export them.
TEST(ListPermissions, TheKitAnalysisLinesCopyOnlyForAUserWhoMayExportTheirOrders)
{
    setUp();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const auto owned = savedScheme(1, QStringLiteral("复制明细"));
    ASSERT_TRUE(owned);
    const QString so = QStringLiteral("QZ_MRP.SO");
    grantBuyers(so, QStringLiteral(""));
    for (bool mayExport : {false, true}) {
        grantBuyersExport(so, mayExport);
        loginAs(buyer(planner));
        TMRPminiSetDlg dlg;
        dlg.ViewScheme.ID = QStringLiteral("QZ_MRP.MRPmini");
        dlg.FPlanScheme = owned.get();
        dlg.Prepare();
        dlg.chkShowFilter->setChecked(false);
        TPickPopupDlg::ExecHook = [](TPickPopupDlg& pick) {
            pick.grvPickData->setFocusedRow(0);
            pick.grvPickData->selectAllRows();
            return int(QDialog::Accepted);
        };
        dlg.PickBills(so);
        TPickPopupDlg::ExecHook = nullptr;
        ASSERT_GT(dlg.grdMain->recordCount(), 1) << mayExport;
        dlg.grdMain->setFocusedRow(0);
        dlg.grdMain->selectAllRows();
        QApplication::clipboard()->clear();
        QTest::keyClick(dlg.grdMain, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
        const QString text = QApplication::clipboard()->text();
        // Without the right the focused cell alone, which may be empty.
        const qsizetype lines = text.split(u'\n', Qt::SkipEmptyParts).size();
        if (mayExport)
            EXPECT_EQ(lines, dlg.grdMain->recordCount());
        else
            EXPECT_LE(lines, 1);
        EXPECT_EQ(text.contains(u'\t'), mayExport) << mayExport;
    }
    grantBuyersExport(so, false);
    grantBuyers(so, QString());
    loginAs(planner);
}
