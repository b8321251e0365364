// The supply plan view and the planner's adjustments: after a real MRP run on
// the demo account set the view filters the supplies by plan type and shows
// their period spread; in edit mode the planner changes the type, the BOM and
// the quantity of planned supplies, the save writes the adjustment records,
// the balance and the supplies in one transaction and marks the scheme, and
// the next run with the keep options keeps the changes. A small hand-made
// scheme shows which cells may be edited.
#include "SuppliesHarness.h"
#include "DemoLogin.h"
#include "DemoPlanning.h"
#include "QueryRows.h"
#include "ScriptedMessageBoxes.h"
#include "StandInProcedures.h"
#include "dlgViewScheme.h"
#include "PrintLink.h"
#include "untMRPCalendar.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScrollBar>
#include <set>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace suppliestest;
using kvtest::DemoLogin;
using kvtest::rows;

namespace {

QString one(const QString& sql)
{
    const QStringList r = rows(sql);
    return r.isEmpty() ? QStringLiteral("<none>") : r.first();
}

// The demo scheme after one main-demand build and one MRP run (once per
// program); then the purchased tube IPT-403 gets a default BOM (its planned
// purchase has none yet) and the motor assembly ISA-101 a second BOM, of
// another BOM type.
TPlanScheme* demoScheme()
{
    static bool bomsAdded = false;
    TPlanScheme* scheme = kvtest::demoSchemeAfterRun();
    if (!bomsAdded) {
        bomsAdded = true;
        const QString head = QStringLiteral("insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, "
                                            "BomIsDefault, BomStandalone, BomDate, BomNote, Checked) values ");
        const QString line = QStringLiteral("insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, "
                                            "BomBaseQty, BomLossRate, BomUntID, BomPercent, BomRole) values ");
        DemoLogin::instance().exec(head + "(0, 'B-PT-403', 'BOM-PT-403', 'IPT-403', '', 100, 1, 1, '20261101', null, 1)\r" +
                                   line + "(0, 'B-PT-403', 1, 'IRM-201', '', 0.5, 1, 0, 'KG', 100, 0)\r" +
                                   head + "(1, 'B-SA-101X', 'BOM-SA-101-X', 'ISA-101', '', 100, 0, 1, '20261101', null, 1)\r" +
                                   line + "(1, 'B-SA-101X', 1, 'IPT-102', '', 1, 1, 0, 'PCS', 100, 0)");
    }
    return scheme;
}

// The supply of an item in scheme 1 with a bill type, 0 when none.
int supplyOf(const QString& AItmID, int AType)
{
    return DemoLogin::count(QStringLiteral("select min(SupIID) from QZ_MRP_Supplies where SupSchIID=1 and SupItmID='%1' and "
                                           "SupBillType=%2")
                                .arg(AItmID)
                                .arg(AType));
}

// The bill types of the rows the view shows.
std::set<int> shownTypes(TMRPSuppliesFrame* view)
{
    std::set<int> types;
    for (int r = 0; r < view->SupplyRowCount(); ++r)
        types.insert(view->SupplyValue(r, QStringLiteral("SupBillType")).toInt());
    return types;
}

} // namespace

TEST(SupplyHints, AdjustmentMovesTheRunsSpread)
{
    const QString h = QStringLiteral("03=30\r\n07=150\r\n09=500");
    const struct {
        const char* name;
        QString hints;
        double delta;
        QString expected;
    } cases[] = {
        {"no change", h, 0, h},
        {"more goes to the first period", h, 20, QStringLiteral("03=50\r\n07=150\r\n09=500")},
        {"less comes off the last periods", h, -520, QStringLiteral("03=30\r\n07=130\r\n")},
        {"the whole quantity taken leaves a zero, not an empty text", h, -680, QStringLiteral("03=0")},
        {"more than the whole quantity as well", h, -1000, QStringLiteral("03=0")},
        {"no spread stays without one", QString(), -10, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdjustSupplyHints(c.hints, c.delta), c.expected) << c.name;

    // A zero line shows nothing in any period, where an empty text would show
    // the whole plan quantity in the period of the delivery date.
    const TPlanPeriods periods{{ppkDelay, 0, 100}, {ppkNormal, 101, 107}, {ppkNormal, 108, 114}, {ppkExceed, 115, 2958465}};
    EXPECT_TRUE(GetPeriodQtyValue(periods, 1, QString(), 5.0, 103).isValid());
    EXPECT_EQ(GetPeriodQtyValue(periods, 1, AdjustSupplyHints(QStringLiteral("01=5"), -5), 5.0, 103).toDouble(), 0.0);
}

TEST(SupplyView, FiltersByPlanTypeAndSpreadsOverPeriods)
{
    TPlanScheme* scheme = demoScheme();
    SuppliesHarness h(scheme);
    ScriptedMessageBoxes boxes;
    h.view->RefreshData(true);
    EXPECT_EQ(h.view->lblPlanState->text(), QStringLiteral("(MRP运算完成)"));
    EXPECT_EQ(h.view->cboPlanType->itemText(7), QStringLiteral("计划虚拟件+跳层"));
    EXPECT_EQ(h.view->cboPlanType->itemText(8), QStringLiteral("即时库存"));

    // Each choice shows the types of its group; existing supplies without a
    // quantity never show.
    const struct {
        int choice;
        std::set<int> allowed;
    } cases[] = {
        {0, {22, 34, 42}},
        {1, {24, 36, 52}},
        {3, {26, 28, 38, 58}},
        {6, {42, 52, 58}},
        {7, {44, 54, 62, 64, 66}},
        {8, {16}},
    };
    for (const auto& c : cases) {
        h.view->cboPlanType->setCurrentIndex(c.choice);
        const std::set<int> types = shownTypes(h.view.get());
        EXPECT_FALSE(types.empty()) << c.choice;
        for (int t : types)
            EXPECT_TRUE(c.allowed.count(t)) << "choice " << c.choice << " shows type " << t;
        QStringList list;
        for (int t : c.allowed)
            list << QString::number(t);
        EXPECT_EQ(h.view->SupplyRowCount(),
                  DemoLogin::count(QStringLiteral("select count(*) from QZ_MRP_Supplies where SupSchIID=1 and SupBillType in "
                                                  "(%1) and (SupQty>0 or SupBillType>=42)")
                                       .arg(list.join(u','))))
            << c.choice;
    }
    h.view->cboPlanType->setCurrentIndex(9);
    EXPECT_EQ(h.view->SupplyRowCount(), DemoLogin::count("select count(*) from QZ_MRP_Supplies where SupSchIID=1 and "
                                                         "(SupQty>0 or SupBillType>=42)"));
    EXPECT_TRUE(boxes.shown.isEmpty());
    // The choice goes with the view scheme.
    h.view->StoreViewScheme();
    EXPECT_EQ(ReadViewSchemeParam(h.view->GetViewScheme()->Params, QStringLiteral("[PlanType]")), QStringLiteral("9"));

    // One column per MRP period, captioned as the scheme's periods; a planned
    // row spreads its plan quantity over them by its hint text.
    ASSERT_EQ(h.view->PeriodCols().size(), scheme->MrpPeriods.size());
    for (size_t i = 0; i < scheme->MrpPeriods.size(); ++i)
        EXPECT_EQ(qobject_cast<kvui::Column*>(h.view->PeriodCols()[i].Column)->caption(),
                  BuildPlanPeriodCaptions(scheme->MrpPeriods, int(i)));
    const int record = h.recordOf(supplyOf(QStringLiteral("IRM-201"), 58));
    ASSERT_GE(record, 0);
    double sum = 0;
    for (size_t i = 0; i < scheme->MrpPeriods.size(); ++i)
        sum += h.view->PeriodQty(record, int(i));
    EXPECT_DOUBLE_EQ(sum, h.view->SupplyValue(record, QStringLiteral("SupQty")).toDouble());
    EXPECT_DOUBLE_EQ(h.view->PeriodQty(record, 7), 52.8);

    // A planned supply has a number of its own; 需求单据 says what it serves:
    // the motor assemblies planned for the table-fan order's material line
    // name that order line, the floor fans their sales-order line.
    const int assembly = h.recordOf(DemoLogin::count(
        "select min(s.SupIID) from QZ_MRP_Supplies as s join QZ_MRP_Demands as d on d.DmdSchIID=1 and d.DmdIID=s.SupPDmdIID "
        "where s.SupSchIID=1 and s.SupBillType=42 and d.DmdBillType=84"));
    ASSERT_GE(assembly, 0);
    EXPECT_TRUE(h.view->SupplyValue(assembly, QStringLiteral("SupBillNo")).toString().startsWith(QStringLiteral("S-")));
    EXPECT_EQ(h.view->SupplyValue(assembly, QStringLiteral("PDmdBillNo")).toString(), QStringLiteral("MO-202612-001/1"));
    EXPECT_TRUE(h.view->colSupPDmdBillNo->isVisible());
    const int floorFans = h.recordOf(supplyOf(QStringLiteral("IFG-2001"), 42));
    EXPECT_EQ(h.view->SupplyValue(floorFans, QStringLiteral("PDmdBillNo")).toString().left(14), QStringLiteral("SO-202612-001/"));

    // "Update" stays off for the choices that hold no planned supplies.
    h.view->cboPlanType->setCurrentIndex(8);
    EXPECT_FALSE(h.state(h.action("Update")) & csEnabled);
    h.view->cboPlanType->setCurrentIndex(9);
    EXPECT_TRUE(h.state(h.action("Update")) & csEnabled);
    EXPECT_FALSE(h.state(h.action("MRP")) & csEnabled);  // nothing to re-run after a finished run
    // Another view of the scheme in edit mode keeps this one out of it.
    h.scheme->Editing = true;
    EXPECT_FALSE(h.state(h.action("Update")) & csEnabled);
    h.scheme->Editing = false;
}

TEST(SupplyView, BomChoicesOfARow)
{
    SuppliesHarness h(demoScheme());
    ScriptedMessageBoxes boxes;
    h.view->cboPlanType->setCurrentIndex(9);
    h.view->ExecCommand(h.action("Update"));
    ASSERT_TRUE(h.view->GetEditMode());
    const auto items = [&](int supIID) {
        const int record = h.recordOf(supIID);
        EXPECT_GE(record, 0);
        h.view->colSupBOMGetPropertiesForEdit(record);
        QStringList out;
        for (const auto& item : h.view->BomNoEditProperties()->items)
            out << item.value.toString() + u'=' + item.description;
        return out;
    };
    // The default comes first and marked; with a default there is no empty choice.
    EXPECT_EQ(items(supplyOf(QStringLiteral("ISA-101"), 42)),
              QStringList({QStringLiteral("BOM-SA-101=BOM-SA-101 (默认)"), QStringLiteral("BOM-SA-101-X=BOM-SA-101-X")}));
    // Without a BOM only the empty choice.
    EXPECT_EQ(items(supplyOf(QStringLiteral("IRM-201"), 58)), QStringList({QStringLiteral("=")}));
    h.view->ExecCommand(h.action("Update"));
    EXPECT_FALSE(h.view->GetEditMode());
    EXPECT_FALSE(h.scheme->Editing);
}

TEST(SupplyAdjustments, NegativeQuantityStopsTheSaveBeforeAnything)
{
    SuppliesHarness h(demoScheme());
    ScriptedMessageBoxes boxes;
    h.view->cboPlanType->setCurrentIndex(9);
    h.view->ExecCommand(h.action("Update"));
    const int sup = supplyOf(QStringLiteral("IPT-404"), 58);
    ASSERT_TRUE(h.edit(sup, h.view->colSupQty, -5));
    EXPECT_TRUE(h.view->NeedSave());
    EXPECT_FALSE(h.view->SaveData());
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("[计划数量]的值(-5)没有大于或等于0 !"));
    // The offending cell is open for correction, the edit kept, nothing written.
    EXPECT_EQ(h.view->grdSupplies->focusedColumn(), h.view->colSupQty);
    EXPECT_EQ(h.view->grdSupplies->focusedRecordIndex(), h.recordOf(sup));
    EXPECT_TRUE(h.view->grdSupplies->isEditing());
    EXPECT_TRUE(h.view->NeedSave());
    EXPECT_EQ(DemoLogin::count("select count(*) from QZ_MRP_SupAdjusts where AdjSchIID=1"), 0);
    EXPECT_EQ(one(QStringLiteral("select SupQty from QZ_MRP_Supplies where SupSchIID=1 and SupIID=%1").arg(sup)), "940");
    // Leaving without saving drops the edits.
    h.view->grdSupplies->cancelEdit();
    boxes.answer({kvos::IDNO});
    h.view->ExecCommand(h.action("Update"));
    EXPECT_FALSE(h.view->GetEditMode());
    EXPECT_EQ(DemoLogin::count("select count(*) from QZ_MRP_SupAdjusts where AdjSchIID=1"), 0);
}

TEST(SupplyAdjustments, AFailingRowWritesNothingAtAll)
{
    TPlanScheme* scheme = demoScheme();
    SuppliesHarness h(scheme);
    ScriptedMessageBoxes boxes;
    h.view->cboPlanType->setCurrentIndex(9);
    h.view->ExecCommand(h.action("Update"));
    // The balance row of one item is gone: its row can't be saved.
    const int good = supplyOf(QStringLiteral("IPT-402"), 58);
    const int bad = supplyOf(QStringLiteral("IPT-404"), 58);
    DemoLogin::instance().exec("delete QZ_MRP_Balance where BalSchIID=1 and BalItmID='IPT-404'");
    ASSERT_TRUE(h.edit(good, h.view->colSupQty, 5000));
    ASSERT_TRUE(h.edit(bad, h.view->colSupAdjQty, 10));
    const QString stateBefore = one("select SchState, SchMrpUpdTime from QZ_MRP_Schemes where SchIID=1");
    EXPECT_FALSE(h.view->SaveData());
    // One failure, one box: the batch's own error has no text of its own.
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.last().text, QStringLiteral("保存过程中出现意外错误, 操作被中止!"));
    // The row saved before the failing one is rolled back with it, and so are
    // the adjustment records and the scheme's stamp.
    EXPECT_EQ(one(QStringLiteral("select SupQty from QZ_MRP_Supplies where SupSchIID=1 and SupIID=%1").arg(good)), "4920");
    EXPECT_EQ(DemoLogin::count("select count(*) from QZ_MRP_SupAdjusts where AdjSchIID=1"), 0);
    EXPECT_EQ(one("select SchState, SchMrpUpdTime from QZ_MRP_Schemes where SchIID=1"), stateBefore);
    // The edits stay for another try.
    EXPECT_TRUE(h.view->NeedSave());
    EXPECT_DOUBLE_EQ(h.view->SupplyValue(h.recordOf(good), QStringLiteral("SupQty")).toDouble(), 5000);
    boxes.answer({kvos::IDNO});
    h.view->grdSupplies->cancelEdit();
    h.view->ExecCommand(h.action("Update"));
    EXPECT_FALSE(scheme->Editing);
}

TEST(SupplyAdjustments, SavingNothingOnlyStampsTheScheme)
{
    TPlanScheme* scheme = demoScheme();
    SuppliesHarness h(scheme);
    ScriptedMessageBoxes boxes;
    h.view->cboPlanType->setCurrentIndex(9);
    DemoLogin::instance().exec("update QZ_MRP_Schemes set SchMrpUpdTime=null where SchIID=1");
    h.view->ExecCommand(h.action("Update"));
    const int state = scheme->PlanState;
    EXPECT_TRUE(h.view->SaveData());
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(DemoLogin::count("select count(*) from QZ_MRP_Schemes where SchIID=1 and SchMrpUpdTime is not null"), 1);
    EXPECT_EQ(DemoLogin::count("select SchState from QZ_MRP_Schemes where SchIID=1"), state);
    h.view->ExecCommand(h.action("Update"));
}

TEST(SupplyAdjustments, StateChangedElsewhereEndsEditingWithoutWriting)
{
    TPlanScheme* scheme = demoScheme();
    SuppliesHarness h(scheme);
    ScriptedMessageBoxes boxes;
    h.view->cboPlanType->setCurrentIndex(9);
    h.view->ExecCommand(h.action("Update"));
    const int sup = supplyOf(QStringLiteral("IPT-403"), 58);
    ASSERT_TRUE(h.edit(sup, h.view->colSupQty, 1000));
    const int state = scheme->PlanState;
    DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Schemes set SchState=3 where SchIID=1"));
    EXPECT_FALSE(h.view->SaveData());
    EXPECT_FALSE(h.view->GetEditMode());
    EXPECT_FALSE(scheme->Editing);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("最新状态已被改变"))) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(one(QStringLiteral("select SupQty from QZ_MRP_Supplies where SupSchIID=1 and SupIID=%1").arg(sup)), "940");
    DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Schemes set SchState=%1 where SchIID=1").arg(state));
    scheme->LoadState();
}

TEST(SupplyAdjustments, TypeBomAndQuantityAreSavedAndKeptByTheNextRun)
{
    TPlanScheme* scheme = demoScheme();
    SuppliesHarness h(scheme);
    ScriptedMessageBoxes boxes;
    h.view->cboPlanType->setCurrentIndex(9);
    h.view->ExecCommand(h.action("Update"));
    ASSERT_TRUE(h.view->GetEditMode());
    EXPECT_TRUE(scheme->Editing);
    EXPECT_EQ(h.checks, 1);
    EXPECT_TRUE(h.state(h.action("Update")) & csChecked);
    EXPECT_FALSE(h.state(h.action("MRP")) & csEnabled);
    // Edit mode shows the planned types only.
    EXPECT_EQ(shownTypes(h.view.get()), std::set<int>({42, 52, 58}));

    const int tube = supplyOf(QStringLiteral("IPT-403"), 58);     // purchase -> production
    const int motor = supplyOf(QStringLiteral("ISA-101"), 42);    // another BOM
    const int steel = supplyOf(QStringLiteral("IRM-201"), 58);    // more of a purchase
    const int housing = supplyOf(QStringLiteral("ISA-102"), 42);  // less of a production
    const QString balanceSQL = QStringLiteral("select BalPPOQty, BalPMOQty, BalQty, BalEndQty from QZ_MRP_Balance where "
                                              "BalSchIID=1 and BalItmID='%1'");
    const auto balance = [&](const char* item) {
        const QStringList v = one(balanceSQL.arg(QLatin1String(item))).split(u'|');
        QList<double> out;
        for (const QString& s : v)
            out << s.toDouble();
        return out;
    };
    const QList<double> tubeBefore = balance("IPT-403");
    const QList<double> steelBefore = balance("IRM-201");
    const auto value = [&](int sup, const char* field) { return h.view->SupplyValue(h.recordOf(sup), QLatin1String(field)); };

    // A purchase made a production takes its item's default BOM and changes
    // what its children need.
    ASSERT_TRUE(h.edit(tube, h.view->colSupBillType, 42));
    EXPECT_EQ(value(tube, "SupBillType").toInt(), 42);
    EXPECT_EQ(value(tube, "SupBomID").toString(), QStringLiteral("B-PT-403"));
    EXPECT_EQ(value(tube, "BomNo").toString(), QStringLiteral("BOM-PT-403"));
    EXPECT_TRUE(value(tube, "AdjPending").toBool());
    EXPECT_EQ(value(tube, "AdjOldType").toInt(), 58);
    // Another BOM for a production.
    ASSERT_TRUE(h.edit(motor, h.view->colSupBOM, QStringLiteral("BOM-SA-101-X")));
    EXPECT_EQ(value(motor, "SupBomID").toString(), QStringLiteral("B-SA-101X"));
    EXPECT_EQ(value(motor, "SupBomType").toInt(), 1);
    EXPECT_EQ(value(motor, "AdjOldBomID").toString(), QStringLiteral("B-SA-101"));
    EXPECT_TRUE(value(motor, "AdjPending").toBool());
    // More of a purchase: never pending; the spread grows in its first period.
    ASSERT_TRUE(h.edit(steel, h.view->colSupQty, 300));
    EXPECT_DOUBLE_EQ(value(steel, "SupAdjQty").toDouble(), 67.2);
    EXPECT_DOUBLE_EQ(value(steel, "SupRestQty").toDouble(), 67.2);
    EXPECT_EQ(value(steel, "SupHints").toString(), QStringLiteral("07=120\r\n08=180"));
    EXPECT_FALSE(value(steel, "AdjPending").toBool());
    // Less of a production with a BOM: pending, and now short of its allotment.
    ASSERT_TRUE(h.edit(housing, h.view->colSupAdjQty, -30));
    EXPECT_DOUBLE_EQ(value(housing, "SupQty").toDouble(), 1400);
    EXPECT_DOUBLE_EQ(value(housing, "SupRestQty").toDouble(), -30);
    EXPECT_TRUE(value(housing, "AdjPending").toBool());
    EXPECT_TRUE(value(housing, "SupHints").toString().contains(QStringLiteral("0C=290")));
    // A type the editor does not offer can't be chosen; rows of other types take no edit.
    EXPECT_FALSE(h.edit(steel, h.view->colSupBillType, 16));
    EXPECT_FALSE(h.view->IsCellEditable(h.recordOf(steel), h.view->colSupBOM));
    EXPECT_FALSE(h.view->IsCellEditable(h.recordOf(steel), h.view->colSupItmName));

    ASSERT_TRUE(boxes.shown.isEmpty()) << boxes.shown.first().text.toStdString();
    EXPECT_TRUE(h.view->ExecCommand(Commands::Save));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("数据保存完成。\r\r保存的内容存在以下情况需注意:\r"
                             "- 涉及到父级物料的BOM或数量变化, 请重新运算MRP以使相关子级物料需求计划同步!\r"
                             "- 发现有剩余数量为负数(即: 计划数量小于被分配数)的供应计划存在!"));

    // The adjustment records, with what each supply was before.
    EXPECT_EQ(rows("select AdjSupIID, AdjOldType, AdjOldBomID, AdjOldQty, AdjPending from QZ_MRP_SupAdjusts where "
                   "AdjSchIID=1 order by AdjSupIID"),
              QStringList({QStringLiteral("%1|58||0|True").arg(tube), QStringLiteral("%1|58||0|False").arg(steel),
                           QStringLiteral("%1|42|B-SA-101|0|True").arg(motor),
                           QStringLiteral("%1|42|B-SA-102|0|True").arg(housing)}));
    // The supplies, with the BOM type beside the BOM.
    EXPECT_EQ(one(QStringLiteral("select SupBillType, SupBomType, SupBomID, SupQty, SupAdjQty from QZ_MRP_Supplies where "
                                 "SupSchIID=1 and SupIID=%1")
                      .arg(tube)),
              "42|0|B-PT-403|940|0");
    EXPECT_EQ(one(QStringLiteral("select SupBomType, SupBomID from QZ_MRP_Supplies where SupSchIID=1 and SupIID=%1").arg(motor)),
              "1|B-SA-101X");
    EXPECT_EQ(one(QStringLiteral("select SupQty, SupAdjQty, SupRestQty from QZ_MRP_Supplies where SupSchIID=1 and SupIID=%1")
                      .arg(steel)),
              "300|67.2|67.2");
    EXPECT_EQ(one(QStringLiteral("select SupQty, SupAdjQty, SupRestQty from QZ_MRP_Supplies where SupSchIID=1 and SupIID=%1")
                      .arg(housing)),
              "1400|-30|-30");
    // The balance: the tube moved from planned purchase to planned production,
    // the steel gained its adjustment.
    const QList<double> tubeAfter = balance("IPT-403");
    EXPECT_DOUBLE_EQ(tubeAfter[0], tubeBefore[0] - 940);
    EXPECT_DOUBLE_EQ(tubeAfter[1], tubeBefore[1] + 940);
    EXPECT_DOUBLE_EQ(tubeAfter[2], tubeBefore[2]);
    EXPECT_DOUBLE_EQ(tubeAfter[3], tubeBefore[3]);
    const QList<double> steelAfter = balance("IRM-201");
    EXPECT_DOUBLE_EQ(steelAfter[0], steelBefore[0] + 67.2);
    EXPECT_DOUBLE_EQ(steelAfter[3], steelBefore[3] + 67.2);
    // The scheme waits for a new run, and the owner was told.
    EXPECT_EQ(DemoLogin::count("select SchState from QZ_MRP_Schemes where SchIID=1"), 5);
    EXPECT_EQ(scheme->PlanState, 5);
    EXPECT_EQ(h.refreshes, 1);
    EXPECT_EQ(h.view->lblPlanState->text(), QStringLiteral("(MRP结果有变, 需重新运算MRP)"));
    // Still editing, on the saved rows.
    EXPECT_TRUE(h.view->GetEditMode());
    EXPECT_FALSE(h.view->NeedSave());
    EXPECT_EQ(value(tube, "AdjSupIID").toInt(), tube);

    // A second save of the same supply keeps its first before-values.
    ASSERT_TRUE(h.edit(steel, h.view->colSupQty, 232.8));
    EXPECT_FALSE(value(steel, "AdjPending").toBool());
    EXPECT_TRUE(h.view->SaveData());
    EXPECT_EQ(one(QStringLiteral("select AdjOldType, AdjOldQty, AdjPending from QZ_MRP_SupAdjusts where AdjSchIID=1 and "
                                 "AdjSupIID=%1")
                      .arg(steel)),
              "58|0|False");
    ASSERT_TRUE(h.edit(steel, h.view->colSupQty, 300));
    EXPECT_TRUE(h.view->SaveData());

    h.view->ExecCommand(h.action("Update"));
    EXPECT_FALSE(h.view->GetEditMode());
    EXPECT_FALSE(scheme->Editing);
    EXPECT_TRUE(h.state(h.action("MRP")) & csEnabled);
    h.view->ExecCommand(h.action("MRP"));
    EXPECT_EQ(h.mrpRuns, 1);

    // The next run with the keep options keeps type, BOM and quantity.
    ASSERT_TRUE(scheme->RunMRP(true, true, true));
    ASSERT_TRUE(scheme->Load(1));
    EXPECT_EQ(DemoLogin::count("select count(*) from QZ_MRP_Supplies where SupSchIID=1 and SupItmID='IPT-403' and "
                               "SupBillType=58"),
              0);
    EXPECT_EQ(one("select SupBillType, SupBomID from QZ_MRP_Supplies where SupSchIID=1 and SupItmID='IPT-403' and "
                  "SupBillType>=42"),
              "42|B-PT-403");
    EXPECT_EQ(one("select SupBomType, SupBomID from QZ_MRP_Supplies where SupSchIID=1 and SupItmID='ISA-101' and "
                  "SupBillType=42"),
              "1|B-SA-101X");
    // ... and explodes the kept BOM: the motor now needs the stator of the other BOM.
    EXPECT_GT(DemoLogin::count("select count(*) from QZ_MRP_Demands as d join QZ_MRP_Supplies as s on d.DmdSchIID=s.SupSchIID "
                               "and d.DmdPSupIID=s.SupIID where d.DmdSchIID=1 and s.SupItmID='ISA-101' and "
                               "s.SupBillType=42 and d.DmdItmID='IPT-102'"),
              0);
    EXPECT_EQ(one("select SupAdjQty, (case when SupQty=SupBillQty+67.2 then 1 else 0 end) from QZ_MRP_Supplies where "
                  "SupSchIID=1 and SupItmID='IRM-201' and SupBillType=58"),
              "67.2|1");
    EXPECT_EQ(one("select SupAdjQty from QZ_MRP_Supplies where SupSchIID=1 and SupItmID='ISA-102' and SupBillType=42"), "-30");
    // The tube made by its BOM now needs steel.
    EXPECT_GT(DemoLogin::count("select count(*) from QZ_MRP_Demands where DmdSchIID=1 and DmdItmID='IRM-201' and "
                               "DmdBillType=94"),
              0);
}

TEST(SupplyAdjustments, ManyRowsInSeveralBatchesAndARowChangedBack)
{
    TPlanScheme* scheme = demoScheme();
    SuppliesHarness h(scheme);
    ScriptedMessageBoxes boxes;
    h.view->cboPlanType->setCurrentIndex(9);
    h.view->ExecCommand(h.action("Update"));
    ASSERT_TRUE(h.view->GetEditMode());
    // Every planned supply one more: some 2,000 characters of statements each,
    // more than one batch takes.
    QList<int> planned;
    int purchase = 0;
    for (int r = 0; r < h.view->SupplyRowCount(); ++r) {
        planned << h.view->SupplyValue(r, QStringLiteral("SupIID")).toInt();
        if (!purchase && h.view->SupplyValue(r, QStringLiteral("SupBillType")).toInt() == 58)
            purchase = planned.last();
    }
    ASSERT_GE(planned.size(), 40);
    ASSERT_NE(purchase, 0);
    for (int sup : planned)
        ASSERT_TRUE(h.edit(sup, h.view->colSupAdjQty, 1)) << sup;
    // A row changed and changed back is still recorded, as not pending.
    ASSERT_TRUE(h.edit(purchase, h.view->colSupAdjQty, 0));
    EXPECT_TRUE(h.view->SaveData());
    EXPECT_EQ(DemoLogin::count(QStringLiteral("select count(*) from QZ_MRP_SupAdjusts as j join QZ_MRP_Supplies as s on "
                                              "j.AdjSchIID=s.SupSchIID and j.AdjSupIID=s.SupIID where j.AdjSchIID=1 and "
                                              "s.SupAdjQty=1 and s.SupQty=s.SupBillQty+1")),
              planned.size() - 1);
    EXPECT_EQ(one(QStringLiteral("select AdjPending, SupAdjQty from QZ_MRP_SupAdjusts join QZ_MRP_Supplies on AdjSchIID=SupSchIID "
                                 "and AdjSupIID=SupIID where AdjSchIID=1 and AdjSupIID=%1")
                      .arg(purchase)),
              "False|0");
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("数据保存完成。")));
    h.view->ExecCommand(h.action("Update"));
    EXPECT_FALSE(scheme->Editing);
}

// Not a test of behaviour: with KORVANE_SUPPLIES_SHOT set to a file name
// prefix, the view on the demo run is shown and grabbed in browse mode
// ("-view.png") and in edit mode with one changed row ("-edit.png").
TEST(SupplyDemo, Screenshot)
{
    const QString prefix = QProcessEnvironment::systemEnvironment().value("KORVANE_SUPPLIES_SHOT");
    if (prefix.isEmpty())
        GTEST_SKIP() << "no screenshot asked for";
    TPlanScheme* scheme = demoScheme();
    SuppliesHarness h(scheme);
    ScriptedMessageBoxes boxes;
    h.window.setWindowTitle("MRP供应计划 - " + scheme->SchemeName);
    h.window.show();
    h.view->cboPlanType->setCurrentIndex(6);
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
    };
    settle();
    EXPECT_TRUE(h.window.grab().save(prefix + "-view.png"));
    h.view->ExecCommand(h.action("Update"));
    const int sup = DemoLogin::count("select min(SupIID) from QZ_MRP_Supplies where SupSchIID=1 and SupBillType=42");
    h.edit(sup, h.view->colSupAdjQty, 60);
    // Scrolled to the period columns.
    QScrollBar* bar = h.view->grdSupplies->horizontalScrollBar();
    bar->setValue(bar->maximum());
    settle();
    EXPECT_TRUE(h.window.grab().save(prefix + "-edit.png"));
    boxes.answer({kvos::IDNO});
    h.view->ExecCommand(h.action("Update"));
}

// The supply plan printed as the planner prints it: its many columns go on
// pages side by side, and every page to the right repeats the left fixed band,
// so that each page's rows can be told by their item code.
TEST(SupplyView, AWidePrintoutRepeatsTheLeftBandOnEveryPage)
{
    SuppliesHarness h(demoScheme());
    ScriptedMessageBoxes boxes;
    h.view->RefreshData(true);
    kvui::BandedGrid* g = h.view->grdSupplies;
    ASSERT_GT(g->visibleColumns().size(), 25);
    QStringList fixedCaptions;
    for (kvui::Column* c : g->visibleColumns())
        if (g->band(c->bandIndex()).fixed == kvui::BandFixed::Left)
            fixedCaptions << c->caption();
    ASSERT_TRUE(fixedCaptions.contains(QStringLiteral("物料代码")));
    kvui::PrintLink link;
    link.setView(g);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("supplies.pdf"));
    ASSERT_TRUE(link.printToPdf(file));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QProcess extract;
    extract.start(pdftotext, {file, QStringLiteral("-")});
    extract.waitForFinished(60000);
    QStringList pages = QString::fromUtf8(extract.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_GT(pages.size(), 1);   // wider than one page
    const QStringList items = rows(QStringLiteral("select distinct i.ItmNo from QZ_MRP_Supplies s join QZ_Base_ItemMaster i on "
                                                  "i.ItmID=s.SupItmID where s.SupSchIID=1 and s.SupBillType in (22, 42)"));
    for (int i = 0; i < pages.size(); ++i) {
        for (const QString& caption : fixedCaptions)
            EXPECT_TRUE(pages[i].contains(caption)) << "page " << i + 1 << ": " << caption.toStdString();
        bool anItem = false;
        for (const QString& item : items)
            anItem = anItem || pages[i].contains(item);
        EXPECT_TRUE(anItem) << "page " << i + 1 << " names no item";
    }
}
