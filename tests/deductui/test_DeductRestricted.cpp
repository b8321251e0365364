// The forecast deduction as a restricted user (the buyer, whose group sees
// the forecasts, the export orders and, by the case, no sales order, one
// order's line or every line): the view lists only the deducting lines his
// grids show while the forecast's totals stay as stored, deleting and saving
// leaves the others' deductions as they were, his automatic run deducts and
// takes back only with his lines, and clearing records in the deduction log
// clears only his; seen from an order line, forecasts he may not see are
// neither listed nor undone.
#include "DeductFixture.h"
#include "RestrictedUser.h"
#include "clsInfoView.h"
#include "famDeduction.h"
#include "untDeductActions.h"
#include "untMRPDeduct.h"

#include <QMap>

using namespace deductui;

namespace {

// A list view whose selected rows are what the test says.
class TSelectedRecords : public TCustomInfoView {
public:
    TSelectedRecords() : TCustomInfoView(nullptr, nullptr) {}
    QList<QVariant> IDs;
    int GetSelectedRecordCount() override { return int(IDs.size()); }
    QVariant GetSelectedRecordValue(int AIndex, const QString&) override { return IDs.value(AIndex); }
};

class DeductRestrictedTest : public DeductDbTest {
protected:
    QString userNo() const override { return kvtest::RestrictedUserNo; }

    void SetUp() override
    {
        DeductDbTest::SetUp();
        if (HasFatalFailure())
            return;
        exec(kvtest::grantRestrictedSQL(QStringLiteral("QZ_MRP.Deduct"), QStringLiteral("")) + u'\r' +
             kvtest::grantRestrictedSQL(QStringLiteral("QZ_MRP.DeductLog"), QStringLiteral("")) + u'\r' +
             kvtest::grantRestrictedSQL(QStringLiteral("QZ_MRP.Forcast"), QStringLiteral("")) + u'\r' +
             kvtest::grantRestrictedSQL(QStringLiteral("QZ_MRP.SI"), QStringLiteral("")));
    }
    void TearDown() override
    {
        view.reset();
        DeductDbTest::TearDown();
    }

    // Sales orders as the case grants them; every line of the account set anew.
    void begin(const QString& ACondition)
    {
        view.reset();
        exec(kvtest::grantRestrictedSQL(QStringLiteral("QZ_MRP.SO"), ACondition));
        ClearInfoObjectDefCache();
        exec("delete QZ_MRP_Forcast\rdelete QZ_MRP_SO\rdelete QZ_MRP_SI\rdelete QZ_MRP_Deduction\r"
             "delete QZ_MRP_ForcastExt\rdelete QZ_MRP_SOExt\rdelete QZ_MRP_SIExt");
        forecast("F9", 1, "IFG-1001", "20270110", 100);
        order("SO", "S1", 1, "IFG-1001", "20270112", 60);
        order("SO", "S2", 1, "IFG-1001", "20270114", 40);
        order("SI", "E1", 1, "IFG-1001", "20270115", 30);
    }
    void deducted()
    {
        deduction("F9", "S1", 2, 30, 30, false);
        deduction("F9", "S2", 2, 20, 20, true);
        deduction("F9", "E1", 4, 10, 10, false);
    }

    TMRPDeductFrame* openForecast()
    {
        TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Deduct"));
        EXPECT_NE(def, nullptr);
        view = CreateInfoView<TMRPDeductFrame>(nullptr, def);
        view->InitializeView(QStringLiteral("Deduct"), IInfoViewPtr());
        view->SetMasterValues(QStringLiteral("BillID='F9'\r\nBillEntry=1\r\nBillType=8"), true);
        return view.get();
    }
    QStringList listed()
    {
        QStringList ids;
        if (view->tlMain->topCount() == 1)
            for (kvui::TreeNode* n : view->tlMain->topNode(0)->children())
                ids << n->value(view->colBillID).toString();
        ids.sort();
        return ids;
    }

    std::shared_ptr<TMRPDeductFrame> view;
};

const QString NotGranted;

QString orderIs(const QString& ANo)
{
    return kvtest::rowCondition(QStringLiteral("SONo"), ANo);
}

} // namespace

TEST_F(DeductRestrictedTest, TheDeductionsOfOrdersTheUserMayNotSeeAreNeitherShownNorChanged)
{
    struct Case {
        const char* what;
        QString condition;
        QStringList listed;   // the deducting lines the view lists
        QStringList kept;     // the records left when he deletes every line listed and saves
        const char* forcast;  // the forecast's totals then
        const char* s1;
        const char* s2;
    } cases[] = {
        {"sales orders not granted", NotGranted, {"E1"}, {"F9|2|S1|30|30|0", "F9|2|S2|20|20|1"}, "30|20", "30|0", "0|20"},
        {"one order's line", orderIs(QStringLiteral("S1")), {"E1", "S1"}, {"F9|2|S2|20|20|1"}, "0|20", "0|0", "0|20"},
        {"every line", QStringLiteral(""), {"E1", "S1", "S2"}, {}, "0|0", "0|0", "0|0"},
    };
    for (const Case& c : cases) {
        begin(c.condition);
        deducted();
        openForecast();
        EXPECT_EQ(listed(), c.listed) << c.what;
        // The forecast's own totals stay as stored, whoever deducted it.
        ASSERT_EQ(view->tlMain->topCount(), 1) << c.what;
        kvui::TreeNode* root = view->tlMain->topNode(0);
        EXPECT_EQ(root->value(view->colDedAQty).toDouble(), 40) << c.what;
        EXPECT_EQ(root->value(view->colDedMQty).toDouble(), 20) << c.what;

        view->SetDeductEditMode(true);
        view->tlMain->clearSelection();
        for (kvui::TreeNode* n : root->children())
            view->tlMain->selectNode(n, true);
        ScriptedMessageBoxes boxes;
        boxes.answer({kvos::IDOK});
        view->DeleteSelectedLines();
        ASSERT_TRUE(view->SaveData()) << c.what;
        EXPECT_EQ(deductions(), c.kept) << c.what;
        EXPECT_EQ(totals("Forcast", "F9"), QLatin1String(c.forcast)) << c.what;
        EXPECT_EQ(totals("SO", "S1"), QLatin1String(c.s1)) << c.what;
        EXPECT_EQ(totals("SO", "S2"), QLatin1String(c.s2)) << c.what;
        EXPECT_EQ(totals("SI", "E1"), "0|0") << c.what;
    }
}

TEST_F(DeductRestrictedTest, HisAutomaticRunDeductsAndTakesBackOnlyWithTheOrdersHeMaySee)
{
    TAuotDeductOptions options;
    options.DaysAfter = 10;
    struct Case {
        const char* what;
        QString condition;
        QStringList made;  // the records after a run from none
        QStringList again; // after a second run over an automatic deduction by S2
        const char* forcast;
    } cases[] = {
        {"sales orders not granted", NotGranted, {"F9|4|E1|30|30|0"}, {"F9|2|S2|20|20|0", "F9|4|E1|30|30|0"}, "50|0"},
        {"one order's line", orderIs(QStringLiteral("S1")), {"F9|2|S1|60|60|0", "F9|4|E1|30|30|0"},
         {"F9|2|S2|20|20|0", "F9|2|S1|60|60|0", "F9|4|E1|20|20|0"}, "100|0"},
        {"every line", QStringLiteral(""), {"F9|2|S1|60|60|0", "F9|2|S2|40|40|0"}, {"F9|2|S1|60|60|0", "F9|2|S2|40|40|0"},
         "100|0"},
    };
    for (const Case& c : cases) {
        begin(c.condition);
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(RunAutoDeduction(options)) << c.what << " " << boxes.shown.value(0).text.toStdString();
        EXPECT_EQ(deductions(), c.made) << c.what;

        // Another user's automatic deduction by S2 stands before his next run.
        exec("delete QZ_MRP_Deduction\rdelete QZ_MRP_ForcastExt\rdelete QZ_MRP_SOExt\rdelete QZ_MRP_SIExt");
        deduction("F9", "S2", 2, 20, 20, false);
        ASSERT_TRUE(RunAutoDeduction(options)) << c.what;
        EXPECT_EQ(deductions(), c.again) << c.what;
        EXPECT_EQ(totals("Forcast", "F9"), QLatin1String(c.forcast)) << c.what;
        EXPECT_TRUE(boxes.shown.isEmpty()) << c.what;
    }
}

TEST_F(DeductRestrictedTest, ClearingTheLogClearsOnlyHisRecords)
{
    struct Case {
        const char* what;
        QString condition;
        QStringList kept;
        const char* forcast;
    } cases[] = {
        {"sales orders not granted", NotGranted, {"F9|2|S1|30|30|0", "F9|2|S2|20|20|1"}, "30|20"},
        {"one order's line", orderIs(QStringLiteral("S1")), {"F9|2|S2|20|20|1"}, "0|20"},
        {"every line", QStringLiteral(""), {}, "0|0"},
    };
    for (const Case& c : cases) {
        begin(c.condition);
        deducted();
        auto records = CreateInfoView<TSelectedRecords>();
        for (const QString& id : rows("select DedIID from QZ_MRP_Deduction order by DedIID"))
            records->IDs << id.toInt();
        ScriptedMessageBoxes boxes;
        boxes.answer({kvos::IDOK});
        bool refresh = false;
        ExecDeductLogAction(records, QStringLiteral("ClearDed"), refresh);
        EXPECT_EQ(deductions(), c.kept) << c.what;
        EXPECT_EQ(totals("Forcast", "F9"), QLatin1String(c.forcast)) << c.what;
    }
}

// Seen from an order line, the forecasts are the deducting lines: those the
// user may not see are neither listed nor undone by his save.
TEST_F(DeductRestrictedTest, AnOrderLineKeepsTheDeductionsOfForecastsTheUserMayNotSee)
{
    begin(QStringLiteral(""));
    exec(kvtest::grantRestrictedSQL(QStringLiteral("QZ_MRP.Forcast"), QString()));
    ClearInfoObjectDefCache();
    deduction("F9", "S1", 2, 30, 30, false);
    TInfoObjectDef* def = InfoApplication->GetInfoObjectDef(QStringLiteral("QZ_MRP.Deduct"));
    ASSERT_NE(def, nullptr);
    view = CreateInfoView<TMRPDeductFrame>(nullptr, def);
    view->InitializeView(QStringLiteral("Deduct"), IInfoViewPtr());
    view->SetMasterValues(QStringLiteral("BillID='S1'\r\nBillEntry=1\r\nBillType=2"), true);
    ASSERT_EQ(view->tlMain->topCount(), 1);
    EXPECT_EQ(listed(), QStringList());
    EXPECT_EQ(view->tlMain->topNode(0)->value(view->colDedAQty).toDouble(), 30);
    view->SetDeductEditMode(true);
    view->Modified = true;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(view->SaveData());
    EXPECT_EQ(deductions(), QStringList({"F9|2|S1|30|30|0"}));
    EXPECT_EQ(totals("SO", "S1"), "30|0");
    EXPECT_EQ(totals("Forcast", "F9"), "30|0");
}

// Whether he may see a line is read when the view loads: a line that another
// user changes out of his sight before he saves is neither listed twice nor
// deducted twice by the save, which leaves the records as they were.
TEST_F(DeductRestrictedTest, ASaveAfterAnOrderLeftHisSightRebuildsWhatHeWasShown)
{
    begin(orderIs(QStringLiteral("S1")));
    deducted();
    openForecast();
    ASSERT_EQ(listed(), QStringList({"E1", "S1"}));
    exec("update QZ_MRP_SO set SONo='S1X' where SOID='S1'");
    view->SetDeductEditMode(true);
    view->Modified = true;
    ScriptedMessageBoxes boxes;
    ASSERT_TRUE(view->SaveData());
    EXPECT_EQ(deductions(), QStringList({"F9|2|S2|20|20|1", "F9|2|S1|30|30|0", "F9|4|E1|10|10|0"}));
    EXPECT_EQ(totals("Forcast", "F9"), "40|20");
    EXPECT_EQ(totals("SO", "S1"), "30|0");
    EXPECT_EQ(totals("SO", "S2"), "0|20");
    EXPECT_EQ(totals("SI", "E1"), "10|0");
}
