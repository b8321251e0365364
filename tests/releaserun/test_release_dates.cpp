// Released as planned, on a demo account set of its own: the planned
// production of 16" table fans keeps the plan's dates in its first order and
// the output view shows a supply's dates as its order gets them; the next MRP
// run plans the components no earlier than the run before.
#include "DemoPlanning.h"
#include "ReleasedSchemeOutput.h"
#include "ScriptedMessageBoxes.h"
#include "famMRPOutput.h"
#include "untMRPCalendar.h"
#include "untMRPDeduct.h"
#include "untMRPOutputOptions.h"

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using kvtest::DemoLogin;

namespace {

QStringList rows(const QString& ASQL)
{
    QStringList r;
    TADOQuery q;
    q.SetConnection(GlobalADOConnection);
    EXPECT_TRUE(ExecSQLText(&q, ASQL, true, false, false)) << ASQL.toStdString();
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList l;
        for (int i = 0; i < q.Fields()->Count(); ++i)
            l << q.Fields()->Field(i)->AsString();
        r << l.join(u'|');
    }
    q.Close();
    return r;
}

QString day(const QVariant& ACell)
{
    const QDate d = ACell.typeId() == QMetaType::QDate ? ACell.toDate() : ACell.toDateTime().date();
    return d.toString("yyyyMMdd");
}

} // namespace

// With the forecasts deducted by month (as the demo's guide suggests) MRP plans
// S-43: 1,050 16" table fans due Friday 2027-02-19, started Wednesday 02-17
// (two working days), 240 / 330 / 480 in the weeks of 02-15, 02-22 and 03-29,
// and the motor assemblies SA-101 they need due 02-16, the fan's pre-lead
// time (a working day) before it starts. The output view shows
// S-43 with the plan's dates and a supply dated on a Sunday with the Friday
// before; released with the periods kept apart S-43 becomes three production
// orders: 240 due 02-19 started 02-17, 330 due 02-22 started 02-18 and 480 due
// 03-29 started 03-25. The next run plans SA-101 due 02-16 again, not earlier:
// the released order's line is dated when the order starts and moved back alike.
TEST(ReleaseDates, ReleasedAsPlannedAndTheNextRunKeepsTheComponentsDates)
{
    kvtest::demoPlanningLogin();
    ScriptedMessageBoxes boxes;
    TAuotDeductOptions months;
    months.SpanDeduct = true;
    ASSERT_TRUE(RunAutoDeduction(months));
    TMRPOutputOptions o;
    LoadMRPOutputOptions(22, o);
    o.MergePeriods = false;
    o.MaxRows = 10;
    o.OutPBoms = true;
    ASSERT_TRUE(SaveMRPOutputOptions(22, o));

    TPlanScheme scheme(GlobalADOConnection);
    const int iid = kvtest::releasedScheme(QStringLiteral("按计划投放"), scheme);
    const QString fans = QStringLiteral("select SupIID, SupQty, convert(varchar(8), SupDate, 112), convert(varchar(8), SupDrawDate, 112), "
                                        "replace(SupHints, char(13)+char(10), ' ') from QZ_MRP_Supplies where SupSchIID=%1 and "
                                        "SupItmID='IFG-1001' and SupBillType=42")
                             .arg(iid);
    const QStringList planned = rows(fans);
    ASSERT_EQ(planned.size(), 1);
    const QStringList s43 = planned[0].split(u'|');
    ASSERT_EQ(s43.mid(1), QStringList({"1050", "20270219", "20270217", "07=240 08=330 0D=480"}));
    const QString earliest = QStringLiteral("select min(convert(varchar(8), SupDate, 112)) from QZ_MRP_Supplies where SupSchIID=%1 and "
                                            "SupItmID='%2' and SupBillType=42");
    const QString motorsBefore = DemoLogin::value(earliest.arg(iid).arg("ISA-101")).toString();
    const QString basesBefore = DemoLogin::value(earliest.arg(iid).arg("ISA-201")).toString();
    EXPECT_EQ(motorsBefore, "20270216");

    // A planner moved the floor fans' planned production to Sunday 02-21,
    // started Wednesday 02-17 (three working days): the view shows Friday 02-19,
    // started three working days before, on Tuesday 02-16.
    const int floorFans = DemoLogin::count(
        QStringLiteral("select min(SupIID) from QZ_MRP_Supplies where SupSchIID=%1 and SupItmID='IFG-2001' and SupBillType=42").arg(iid));
    ASSERT_GT(floorFans, 0);
    DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Supplies set SupDate='20270221', SupDrawDate='20270217' where SupSchIID=%1 and "
                                              "SupIID=%2")
                                   .arg(iid)
                                   .arg(floorFans));

    kvtest::OutputView ov;
    TMRPOutputFrame* v = ov.v;
    ASSERT_EQ(v->PlanScheme() ? v->PlanScheme()->SchemeIID : 0, iid);
    kvui::TreeNode* row = nullptr;
    for (kvui::TreeNode* n : v->grdSupplies->topNodes()) {
        if (n->value(v->colSupIID).toString() == s43[0])
            row = n;
        if (n->value(v->colSupIID).toInt() == floorFans) {
            EXPECT_EQ(day(n->value(v->colSupDate)), "20270219");
            EXPECT_EQ(day(n->value(v->colSupDrawDate)), "20270216");
        }
    }
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(day(row->value(v->colSupDate)), "20270219");
    EXPECT_EQ(day(row->value(v->colSupDrawDate)), "20270217");
    // A date typed on a rest day shows the working day before, as it is released.
    kvui::TreeNode* floorRow = nullptr;
    for (kvui::TreeNode* n : v->grdSupplies->topNodes())
        if (n->value(v->colSupIID).toInt() == floorFans)
            floorRow = n;
    ASSERT_NE(floorRow, nullptr);
    const QVariant old = floorRow->value(v->colSupDate);
    floorRow->setValue(v->colSupDate, QDate(2027, 2, 27));
    v->NodeEdited(floorRow, v->colSupDate, old);
    EXPECT_EQ(day(floorRow->value(v->colSupDate)), "20270226");

    row->setCheckState(Qt::Checked);
    boxes.answer({kvos::IDYES});
    v->ExecCommand(v->ActionCommand(QStringLiteral("Output")));
    ASSERT_FALSE(boxes.shown.isEmpty());
    EXPECT_TRUE(boxes.shown.last().text.startsWith(QStringLiteral("执行完成。"))) << boxes.shown.last().text.toStdString();

    // Three orders, the first as planned.
    EXPECT_EQ(rows("select cast(MOQty as int), convert(varchar(8), MODelivDate, 112), convert(varchar(8), MODrawDate, 112) from QZ_MRP_MO "
                   "where MOItmID='IFG-1001' and MOStatus='计划' order by MODelivDate"),
              QStringList({"240|20270219|20270217", "330|20270222|20270218", "480|20270329|20270325"}));

    // The next run plans the motor assemblies and bases no earlier than before.
    ASSERT_TRUE(scheme.Load(iid));
    ASSERT_TRUE(scheme.RunMRP(false, false, false));
    EXPECT_EQ(rows(fans), QStringList()) << "S-43 is released whole";
    EXPECT_EQ(DemoLogin::value(earliest.arg(iid).arg("ISA-101")).toString(), motorsBefore);
    EXPECT_GE(DemoLogin::value(earliest.arg(iid).arg("ISA-201")).toString(), basesBefore);
}
