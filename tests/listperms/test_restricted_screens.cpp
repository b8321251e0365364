// Restricted users against every screen and run that lists them rows read
// outside the grid views: the inventory-age run and its settings, the
// 参与仓库 list of the plan scheme and the quick analyses, a value source of
// any shape and the forecast editor's copy. Each user is the buyer of the
// shared restricted-user set-up with other rights: no 仓库; 原材料仓 and the
// items "PT-13*" only; every row. (The forecast deduction's cases live with
// the deduction view's tests, on account sets of their own.)
#include "DemoLogin.h"
#include "DemoPlanning.h"
#include "RestrictedUser.h"
#include "ScriptedMessageBoxes.h"

#include "TreeList.h"
#include "UCommon.h"
#include "UDBComm.h"
#include "clsInfoEdit.h"
#include "clsPickEdit.h"
#include "dlgInvAgeSet.h"
#include "edtForcast.h"
#include "famFilter.h"
#include "untCommonUI.h"
#include "untInvAgeRun.h"
#include "untMRPFilters.h"
#include "untPermittedSource.h"

#include <QApplication>
#include <QClipboard>
#include <QTreeWidget>
#include <QKeyEvent>

using kvtest::DemoLogin;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

void grant(const QString& AObjectID, const QString& ACondition)
{
    DemoLogin::instance().exec(kvtest::grantRestrictedSQL(AObjectID, ACondition));
}

QStringList column(const QString& ASQL)
{
    QStringList out;
    TADOQuery q;
    q.SetConnection(GlobalADOConnection);
    if (!ExecSQLText(&q, ASQL, true, false, false)) {
        ADD_FAILURE() << ASQL.toStdString();
        return out;
    }
    for (; !q.Eof(); q.Next())
        out << q.Fields()->Field(0)->AsString().trimmed();
    out.sort();
    out.removeDuplicates();
    return out;
}

// The users of the table: the rights their group has on 仓库, 即时库存 and
// 物料计划参数 (null: not granted; empty: every row).
struct User {
    const char* what;
    QString stocks, inventory, items;
};

QList<User> users()
{
    return {
        {"no 仓库", QString(), QStringLiteral(""), QStringLiteral("")},
        {"原材料仓 and items PT-13*", kvtest::rowCondition(QStringLiteral("StkName"), QStringLiteral("原材料仓")),
         kvtest::rowCondition(QStringLiteral("StkName"), QStringLiteral("原材料仓")),
         kvtest::rowCondition(QStringLiteral("ItmNo"), QStringLiteral("PT-13"), kvui::FilterOperator::Like)},
        {"every row", QStringLiteral(""), QStringLiteral(""), QStringLiteral("")},
    };
}

// Logs the buyer in with the user's rights (and the inventory-age analysis).
void become(const TLoginInfo& APlanner, const User& AUser)
{
    grant(QStringLiteral("QZ_MRP.AgeAnalyze"), QStringLiteral(""));
    grant(QStringLiteral("QZ_MRP.Stocks"), AUser.stocks);
    grant(QStringLiteral("QZ_MRP.Inventory"), AUser.inventory);
    grant(QStringLiteral("QZ_MRP.Items"), AUser.items);
    kvtest::loginAgainAs(kvtest::restrictedLogin(APlanner));
}

// The buyer's rights as the demo has them.
void restore(const TLoginInfo& APlanner)
{
    grant(QStringLiteral("QZ_MRP.AgeAnalyze"), QString());
    grant(QStringLiteral("QZ_MRP.Stocks"), QString());
    grant(QStringLiteral("QZ_MRP.Inventory"), QStringLiteral(""));
    grant(QStringLiteral("QZ_MRP.Items"), QStringLiteral(""));
    kvtest::loginAgainAs(APlanner);
}

// The items and warehouses of the stock an inventory-age run of today analyses.
QStringList invAgeStock()
{
    TADOQuery q;
    q.SetConnection(GlobalADOConnection);
    TInvAgeRun run(&q, InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.AgeAnalyze")));
    int iid = 0;
    ScriptedMessageBoxes boxes;
    // Today's stock, item by item and warehouse by warehouse.
    QString params = WriteDelimitedValue(QString(), QStringLiteral("[InvType]"), QStringLiteral("1"), ViewSchemeParamSeparator);
    params = WriteDelimitedValue(params, QStringLiteral("[MergeStock]"), QStringLiteral("0"), ViewSchemeParamSeparator);
    EXPECT_TRUE(run.Execute(params, iid));
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
    if (iid == 0)
        return {};
    return column(QStringLiteral("select i.ItmNo+'@'+k.StkName from QZ_MRP_InvAgeMain as d join QZ_Base_ItemMaster as i on "
                                 "d.AgeItmID=i.ItmID join QZ_Base_Stock as k on d.AgeStkID=k.StkID where d.AgeSchIID=%1")
                      .arg(iid));
}

// The warehouses the inventory-age settings offer.
QStringList invAgeSettingsStocks()
{
    TInvAgeSetDlg dlg;
    dlg.ViewScheme.ID = QStringLiteral("QZ_MRP.AgeAnalyze");
    dlg.Prepare();
    QStringList out;
    QTreeWidgetItem* all = dlg.trlInvStocks->topLevelItem(0);
    for (int i = 0; all && i < all->childCount(); ++i)
        out << all->child(i)->text(0);
    return out;
}

// The warehouses the 参与仓库 node of a plan scheme's (or quick analysis's) filter tree offers.
QStringList schemeStocks()
{
    kvui::TreeList tree;
    TMRPFilterTree::MRPFiltersSetupTree(&tree);
    TMRPFilterTree::LoadWorkbenchMRPFilters(&tree, 0, QString());
    kvui::TreeNode* stocks = TMRPFilterTree::StocksNode(&tree);
    if (!stocks)
        return {QStringLiteral("no 参与仓库")};
    tree.expandNode(stocks);
    QStringList out;
    for (kvui::TreeNode* s : stocks->children())
        out << TMRPFilterTree::NodeCaption(s);
    return out;
}

} // namespace

// What each user gets from each screen and run; on the old code every user
// got every warehouse and the whole stock.
TEST(RestrictedScreens, EachScreenAndRunListsTheRowsTheUsersGridsShow)
{
    kvtest::demoPlanningLogin();
    InitFilterFrameUnit();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    struct Expected {
        QStringList stock, settings, scheme;
    };
    const QList<Expected> expected{
        {{}, {}, {}},
        {{"PT-131@原材料仓", "PT-132@原材料仓"}, {"01 - 原材料仓"}, {"01 - 原材料仓"}},
        {{}, {"01 - 原材料仓", "02 - 半成品仓", "03 - 成品仓"}, {"01 - 原材料仓", "02 - 半成品仓", "03 - 成品仓", "04 - 不良品仓"}},
    };
    const QList<User> all = users();
    for (int u = 0; u < all.size(); ++u) {
        become(planner, all[u]);
        const QStringList stock = invAgeStock();
        if (u == 2) {
            // every row: the whole stock, of every warehouse
            EXPECT_TRUE(stock.contains(QStringLiteral("FG-2001@成品仓"))) << all[u].what;
            EXPECT_TRUE(stock.contains(QStringLiteral("SA-201@半成品仓"))) << all[u].what;
        } else {
            EXPECT_EQ(stock, expected[u].stock) << all[u].what;
        }
        EXPECT_EQ(invAgeSettingsStocks(), expected[u].settings) << all[u].what;
        EXPECT_EQ(schemeStocks(), expected[u].scheme) << all[u].what;
    }
    restore(planner);
}

// A value source's tables are found by the statement's structure: joined by
// a comma, aliased, quoted, in a derived table or a subquery, the item table
// lists the buyer's one item; a statement that cannot be narrowed lists
// nothing and says why, never every row.
TEST(RestrictedScreens, AValueSourceOfAnyShapeListsOnlyTheUsersRows)
{
    kvtest::demoPlanningLogin();
    InitFilterFrameUnit();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    grant(QStringLiteral("QZ_MRP.Items"), kvtest::rowCondition(QStringLiteral("ItmNo"), QStringLiteral("PT-131")));
    kvtest::loginAgainAs(kvtest::restrictedLogin(planner));
    struct Case {
        const char* sql;
        QStringList rows;
        bool refused;
    } cases[] = {
        {"select distinct b.ItmNo from QZ_Base_Unit a, QZ_Base_ItemMaster b where b.ItmUnitID=a.UntID", {"PT-131"}, false},
        {"select distinct b.ItmNo from QZ_Base_Unit as a, QZ_Base_ItemMaster as b with(nolock)", {"PT-131"}, false},
        {"select ItmNo from [QZ_Base_ItemMaster]", {"PT-131"}, false},
        {"select \"x\".ItmNo from \"QZ_Base_ItemMaster\" \"x\"", {"PT-131"}, false},
        {"select t.ItmNo from (select ItmNo from QZ_Base_ItemMaster) as t", {"PT-131"}, false},
        {"select UntName from QZ_Base_Unit where UntID in (select ItmUnitID from QZ_Base_ItemMaster where ItmNo='FG-1001')", {}, false},
        {"select ItmNo=(select max(ItmNo) from QZ_Base_ItemMaster) from QZ_Base_Unit where UntID='PCS'", {"PT-131"}, false},
        {"select ItmNo from QZ_Base_ItemMaster union select ItmNo from QZ_Base_ItemMaster", {"PT-131"}, false},
        {"select ItmNo from dbo.QZ_Base_ItemMaster", {"PT-131"}, false},
        {"select ItmNo from qz_base_itemmaster", {"PT-131"}, false},
        {"select ItmNo from [dbo].[QZ_BASE_ITEMMASTER] as [order] where [order].ItmNo<>'%s'", {"PT-131"}, false},
        {"select [x]]y].ItmNo from QZ_Base_ItemMaster as [x]]y]", {"PT-131"}, false},
        {"select ItmNo from (select * from (select * from QZ_Base_ItemMaster with(nolock)) as a) as b", {"PT-131"}, false},
        {"select i.ItmNo from QZ_Base_Unit u join QZ_Base_ItemMaster i on i.ItmUnitID=u.UntID where exists (select 1 from "
         "QZ_Base_ItemMaster x where x.ItmID=i.ItmID)",
         {"PT-131"}, false},
        {"select ItmNo, 'from QZ_Base_ItemMaster' as t from QZ_Base_ItemMaster where ItmName<>N'x''from QZ_Base_ItemMaster'",
         {"PT-131"}, false},
        {"select ItmNo from QZ_Base_ItemMaster where ItmNo like 'PT%' union all select UntID from QZ_Base_Unit where 1=0",
         {"PT-131"}, false},
        {"select ItmNo from QZ_Base_ItemMaster; select ItmNo from QZ_Base_ItemMaster", {}, true},
        {"exec QZ_MRP_GetItems", {}, true},
        {"select ItmNo from QZ_Base_ItemMaster where (", {}, true},
    };
    for (const Case& c : cases) {
        const TPermittedSource s = RestrictSourceToPermittedRows(QString::fromUtf8(c.sql), GlobalADOQuery);
        EXPECT_EQ(!s.Refusal.isEmpty(), c.refused) << c.sql;
        if (!c.refused)
            EXPECT_EQ(column(s.SQL), c.rows) << c.sql << "\n" << s.SQL.toStdString();
        else {
            // The list opens on no row: it says why, for the administrator.
            TPickEditProperties pick;
            pick.SQL = s.SQL;
            pick.Refusal = s.Refusal;
            ScriptedMessageBoxes boxes;
            EXPECT_FALSE(pick.ShowPicker(false)) << c.sql;
            ASSERT_EQ(boxes.shown.size(), 1) << c.sql;
            EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("管理员"))) << c.sql;
        }
    }
    grant(QStringLiteral("QZ_MRP.Items"), QStringLiteral(""));
    kvtest::loginAgainAs(planner);
}

// A pick list's search fills the search text into its statement: the
// buyer's row condition narrowing it keeps its own percent signs and quotes
// ("%d", "%s", "%1:s" in a pattern or a value), so that the list searched
// shows his rows, neither an error nor rows of the search text's making.
TEST(RestrictedScreens, APickListsSearchKeepsTheRowConditionAsWritten)
{
    kvtest::demoPlanningLogin();
    InitFilterFrameUnit();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    using Op = kvui::FilterOperator;
    const QStringList all{QStringLiteral("PT-131"), QStringLiteral("PT-132"), QStringLiteral("PT-133")};
    struct Case {
        Op op;
        const char* value;
        QStringList codes;
    } cases[] = {
        {Op::Like, "PT-13%", all},
        {Op::NotLike, "%d%", all},
        {Op::NotLike, "O'%s", all},
        {Op::NotEqual, "%1:s", all},
        {Op::Equal, "PT-131", {QStringLiteral("PT-131")}},
    };
    for (const Case& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        grant(QStringLiteral("QZ_MRP.Items"), kvtest::rowCondition(QStringLiteral("ItmNo"), value, c.op));
        kvtest::loginAgainAs(kvtest::restrictedLogin(planner));
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Items"));
        PInfoFieldDef field = def ? def->GetFieldDef(QStringLiteral("ItmPlanNo")) : nullptr;
        ASSERT_TRUE(field);
        TPickEditProperties pick;
        SetupPickEditProperties(*field, &pick);
        pick.Text = QStringLiteral("PT-13");
        ScriptedMessageBoxes boxes;
        TPickPopupDlg dlg(&pick, true);
        try {
            dlg.OpenData();
        } catch (const std::exception& e) {
            ADD_FAILURE() << value.toStdString() << ": " << e.what();
        }
        EXPECT_TRUE(boxes.shown.isEmpty()) << value.toStdString() << ": " << boxes.shown.value(0).text.toStdString();
        QStringList codes;
        if (dlg.qryPickData->Active())
            for (dlg.qryPickData->First(); !dlg.qryPickData->Eof(); dlg.qryPickData->Next())
                codes << dlg.qryPickData->FieldByName(QStringLiteral("代码"))->AsString().trimmed();
        codes.sort();
        EXPECT_EQ(codes, c.codes) << value.toStdString();
        kvtest::loginAgainAs(planner);
    }
    grant(QStringLiteral("QZ_MRP.Items"), QStringLiteral(""));
}

// A statement beyond the parser (a window function, apply, a query hint, a
// collation; this test's engine runs none of them) cannot be narrowed: a
// restricted user's list says so and lists nothing, while an administrator, whose grids show every row, still reads
// it as written.
TEST(RestrictedScreens, AStatementBeyondTheParserListsEveryRowOnlyForAnAdministrator)
{
    kvtest::demoPlanningLogin();
    InitFilterFrameUnit();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    grant(QStringLiteral("QZ_MRP.Items"), kvtest::rowCondition(QStringLiteral("ItmNo"), QStringLiteral("PT-131")));
    TLoginInfo admin = planner;
    admin.UserIsAdmin = true;
    for (const char* sql : {"select ItmNo, n=row_number() over (order by ItmNo) from QZ_Base_ItemMaster where ItmNo like 'PT-13%'",
                            "select ItmNo from QZ_Base_ItemMaster cross apply (select x=1) as a where ItmNo like 'PT-13%'",
                            "select ItmNo from QZ_Base_ItemMaster where ItmNo like 'PT-13%' option (recompile)"}) {
        kvtest::loginAgainAs(kvtest::restrictedLogin(planner));
        TPermittedSource s = RestrictSourceToPermittedRows(QString::fromUtf8(sql), GlobalADOQuery);
        EXPECT_FALSE(s.Refusal.isEmpty()) << sql;
        kvtest::loginAgainAs(admin);
        s = RestrictSourceToPermittedRows(QString::fromUtf8(sql), GlobalADOQuery);
        EXPECT_TRUE(s.Refusal.isEmpty()) << sql;
        EXPECT_EQ(s.SQL, QString::fromUtf8(sql));
    }
    grant(QStringLiteral("QZ_MRP.Items"), QStringLiteral(""));
    kvtest::loginAgainAs(planner);
}

// The forecast editor's lines copy out whole only for a user who may export
// forecasts; else the focused cell alone, as from his grid of them.
TEST(RestrictedScreens, TheForecastEditorCopiesLinesOnlyForAUserWhoMayExport)
{
    kvtest::demoPlanningLogin();
    const TLoginInfo planner = InfoApplication->LoginInfo;
    const QString forcast = QStringLiteral("QZ_MRP.Forcast");
    grant(forcast, QStringLiteral(""));
    for (bool mayExport : {false, true}) {
        DemoLogin::instance().exec(kvtest::grantRestrictedExportSQL(forcast, mayExport));
        kvtest::loginAgainAs(kvtest::restrictedLogin(planner));
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(forcast);
        ASSERT_NE(def, nullptr);
        ASSERT_EQ(def->CanExport, mayExport);
        IInfoEditPtr edit = CreateInfoEdit<TForcastEditor>(nullptr, def);
        auto* editor = dynamic_cast<TForcastEditor*>(edit.get());
        ASSERT_NE(editor, nullptr);
        editor->OpenData(QStringLiteral("ForID='FC2612001'\r\nForEntry=1\r\n"), QString());
        ASSERT_GT(editor->grdDetail->topCount(), 1);
        editor->grdDetail->setFocusedNode(editor->grdDetail->topNode(0));
        editor->grdDetail->selectAllRows();
        for (const QKeyCombination keys : {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C),
                                           QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Insert)}) {
            QApplication::clipboard()->clear();
            // as the program hands the grid the keys: its grid rules first
            QKeyEvent press(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
            if (!HandleGridShortcutMessage(editor->grdDetail, &press))
                QApplication::sendEvent(editor->grdDetail, &press);
            const QString text = QApplication::clipboard()->text();
            EXPECT_EQ(text.contains(u'\t'), mayExport) << mayExport;
            EXPECT_EQ(text.split(u'\n', Qt::SkipEmptyParts).size() > 1, mayExport) << mayExport;
        }
    }
    DemoLogin::instance().exec(kvtest::grantRestrictedExportSQL(forcast, false));
    grant(forcast, QString());
    kvtest::loginAgainAs(planner);
}
