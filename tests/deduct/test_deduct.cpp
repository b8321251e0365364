// Automatic forecast deduction on fresh demo account sets: the demo's own
// forecast, sales-order and export-order lines are replaced by a small
// fixture per test, so each test shows exactly the lines it is about.
#include "EngineDbFixture.h"
#include "ScriptedMessageBoxes.h"
#include "untMRPDeduct.h"
#include "untMRPUtils.h"

#include <QDate>
#include <atomic>
#include <chrono>
#include <thread>

using namespace enginetest;

namespace {

std::int64_t Day(int y, int m, int d) { return QDate(1899, 12, 30).daysTo(QDate(y, m, d)); }

// Days around the forecast date.
TAuotDeductOptions Days(int before, int after)
{
    TAuotDeductOptions o;
    o.DaysBefore = before;
    o.DaysAfter = after;
    return o;
}

TAuotDeductOptions Spans(bool week, bool switchToMonth = false, std::int64_t switchDay = 0)
{
    TAuotDeductOptions o;
    o.SpanDeduct = true;
    o.Span1Week = week;
    o.Span2Month = switchToMonth;
    o.Span2Date = double(switchDay);
    return o;
}

} // namespace

TEST(AutoDeductWindow, DaysWeeksMonthsAndTheSwitch)
{
    struct Case {
        const char* what;
        TAuotDeductOptions options;
        std::int64_t day, begin, end;
    };
    const Case cases[] = {
        {"three days either side", Days(3, 3), Day(2027, 1, 10), Day(2027, 1, 7), Day(2027, 1, 13)},
        {"only days after", Days(0, 5), Day(2027, 1, 10), Day(2027, 1, 10), Day(2027, 1, 15)},
        {"week of a Wednesday", Spans(true), Day(2027, 1, 13), Day(2027, 1, 11), Day(2027, 1, 17)},
        {"week of a Sunday", Spans(true), Day(2027, 1, 17), Day(2027, 1, 11), Day(2027, 1, 17)},
        {"week of a Monday", Spans(true), Day(2027, 1, 11), Day(2027, 1, 11), Day(2027, 1, 17)},
        {"week across a year end", Spans(true), Day(2026, 12, 31), Day(2026, 12, 28), Day(2027, 1, 3)},
        {"week reaching the switch ends the day before", Spans(true, true, Day(2027, 1, 15)), Day(2027, 1, 13),
         Day(2027, 1, 11), Day(2027, 1, 14)},
        {"week before the switch week is whole", Spans(true, true, Day(2027, 1, 15)), Day(2027, 1, 6), Day(2027, 1, 4),
         Day(2027, 1, 10)},
        {"on the switch day: the month from the switch", Spans(true, true, Day(2027, 1, 15)), Day(2027, 1, 15),
         Day(2027, 1, 15), Day(2027, 1, 31)},
        {"after the switch: whole months", Spans(true, true, Day(2027, 1, 15)), Day(2027, 2, 3), Day(2027, 2, 1),
         Day(2027, 2, 28)},
        {"months", Spans(false), Day(2027, 1, 13), Day(2027, 1, 1), Day(2027, 1, 31)},
        {"a leap February", Spans(false), Day(2028, 2, 10), Day(2028, 2, 1), Day(2028, 2, 29)},
        {"the switch is for week spans only", Spans(false, true, Day(2027, 1, 15)), Day(2027, 1, 20), Day(2027, 1, 1),
         Day(2027, 1, 31)},
    };
    for (const Case& c : cases) {
        std::int64_t begin = 0, end = 0;
        GetAutoDeductWindow(c.options, c.day, begin, end);
        EXPECT_EQ(untMRPUtils::DayToDateStr(begin) + u'-' + untMRPUtils::DayToDateStr(end),
                  untMRPUtils::DayToDateStr(c.begin) + u'-' + untMRPUtils::DayToDateStr(c.end))
            << c.what;
    }
}

namespace {

class DeductTest : public EngineDbTest {
protected:
    void SetUp() override
    {
        EngineDbTest::SetUp();
        if (HasFatalFailure())
            return;
        exec("delete QZ_MRP_Forcast\rdelete QZ_MRP_SO\rdelete QZ_MRP_SI");
    }

    // A checked, open forecast line.
    void forecast(const QString& id, int entry, const QString& item, const QString& date, double qty,
                  const QString& cust = QString(), const QString& tag = QString())
    {
        exec(QStringLiteral("insert QZ_MRP_Forcast (ForID, ForNo, ForEntry, ForDate, ForCustID, ForItmID, ForUntID, "
                            "ForBillQty, ForUBillQty, ForQty, ForDelivDate, ForTag, Checked, Closed, CanMRP) values "
                            "('%1', '%1', %2, '20261201', %3, '%4', 'PCS', %5, %5, %5, '%6', %7, 1, 0, 1)")
                 .arg(id)
                 .arg(entry)
                 .arg(cust.isEmpty() ? QStringLiteral("null") : u'\'' + cust + u'\'', item)
                 .arg(qty)
                 .arg(date, tag.isEmpty() ? QStringLiteral("null") : u'\'' + tag + u'\''));
    }

    // A checked order line ("SO" sales order, "SI" export order) of customer C001.
    void order(const char* kind, const QString& id, int entry, const QString& item, const QString& date, double qty,
               const QString& cust = QStringLiteral("C001"), const QString& unit = QStringLiteral("PCS"))
    {
        exec(QStringLiteral("insert QZ_MRP_%1 (%1ID, %1No, %1Entry, %1Date, %1CustID, %1ItmID, %1UntID, %1BillQty, "
                            "%1Qty, %1DelivDate, Checked, Closed, CanMRP) values ('%2', '%2', %3, '20261201', '%4', '%5', "
                            "'%6', %7, %7, '%8', 1, 0, 1)")
                 .arg(QLatin1String(kind), id)
                 .arg(entry)
                 .arg(cust, item, unit)
                 .arg(qty)
                 .arg(date));
    }

    QStringList deductions()
    {
        return rows("select DedForID, DedForEntry, DedOrdType, DedOrdID, DedOrdEntry, DedForQty, DedOrdQty, DedManual "
                    "from QZ_MRP_Deduction order by DedIID");
    }
    QString forcastDed(const QString& id, int entry = 1)
    {
        return value(QStringLiteral("select isnull(ForDedAQty,0) from QZ_MRP_ForcastExt where ForID='%1' and ForEntry=%2")
                         .arg(id)
                         .arg(entry));
    }
    QString orderDed(const char* kind, const QString& id, int entry = 1)
    {
        return value(QStringLiteral("select isnull(%1DedAQty,0) from QZ_MRP_%1Ext where %1ID='%2' and %1Entry=%3")
                         .arg(QLatin1String(kind), id)
                         .arg(entry));
    }
    // Everything the deduction writes, for before-and-after comparisons.
    QStringList deductionState()
    {
        QStringList all;
        all << rows("select DedIID, DedForID, DedForEntry, DedOrdType, DedOrdID, DedOrdEntry, DedForQty, DedOrdQty, "
                    "DedManual, DedUsrID from QZ_MRP_Deduction order by DedIID");
        all << rows("select ForID, ForEntry, ForItmID, ForDedAQty, ForDedMQty, ForDedUsrID, ForDedADis from "
                    "QZ_MRP_ForcastExt order by ForID, ForEntry");
        all << rows("select SOID, SOEntry, SOItmID, SODedAQty, SODedMQty, SODedUsrID, SODedADis from QZ_MRP_SOExt "
                    "order by SOID, SOEntry");
        all << rows("select SIID, SIEntry, SIItmID, SIDedAQty, SIDedMQty, SIDedUsrID, SIDedADis from QZ_MRP_SIExt "
                    "order by SIID, SIEntry");
        return all;
    }
};

} // namespace

TEST_F(DeductTest, ForecastIsConsumedByOrdersInDateOrderAndRerunsNeverDoubleIt)
{
    forecast("F1", 1, "IFG-1001", "20270110", 100);
    order("SO", "S2", 1, "IFG-1001", "20270112", 70);
    order("SO", "S1", 1, "IFG-1001", "20270109", 60);
    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|2|S1|1|60|60|0", "F1|1|2|S2|1|40|40|0"}));
    EXPECT_EQ(forcastDed("F1"), "100");
    EXPECT_EQ(orderDed("SO", "S1"), "60");
    EXPECT_EQ(orderDed("SO", "S2"), "40");
    EXPECT_EQ(rows("select distinct DedUsrID from QZ_MRP_Deduction"), QStringList{"plan01"});
    EXPECT_EQ(value("select ForDedUsrID from QZ_MRP_ForcastExt where ForID='F1'"), "plan01");

    // Taken back and matched again: the same result, nothing doubled.
    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|2|S1|1|60|60|0", "F1|1|2|S2|1|40|40|0"}));
    EXPECT_EQ(forcastDed("F1"), "100");
    EXPECT_EQ(orderDed("SO", "S2"), "40");

    // A later forecast, kept earlier matches: only what is still open is added.
    forecast("F2", 1, "IFG-1001", "20270111", 50);
    TAuotDeductOptions keep = Days(3, 3);
    keep.KeepLast = true;
    ASSERT_TRUE(RunAutoDeduction(keep));
    EXPECT_EQ(deductions(),
              (QStringList{"F1|1|2|S1|1|60|60|0", "F1|1|2|S2|1|40|40|0", "F2|1|2|S2|1|30|30|0"}));
    EXPECT_EQ(forcastDed("F2"), "30");
    EXPECT_EQ(orderDed("SO", "S2"), "70");
    ASSERT_TRUE(RunAutoDeduction(keep));
    EXPECT_EQ(deductions().size(), 3);
    EXPECT_EQ(orderDed("SO", "S2"), "70");
}

TEST_F(DeductTest, OnlyOpenLinesOfTheItemOrItsPlannedItemsInsideTheWindowQualify)
{
    // The planning item IFG-9001 stands for the desk fans IFG-1001 and IFG-1002.
    forecast("F1", 1, "IFG-9001", "20270110", 1000);
    order("SO", "S01", 1, "IFG-1001", "20270109", 10);  // planned under the forecast's item
    order("SI", "X01", 1, "IFG-1002", "20270108", 5);   // an export order counts too
    order("SO", "S02", 1, "IFG-9001", "20270110", 7);   // the item itself
    order("SO", "S03", 1, "IFG-9001", "20270110", 8);   // other properties
    exec("update QZ_MRP_SO set SOItmProps='红色' where SOID='S03'");
    order("SO", "S04", 1, "IFG-2001", "20270110", 9);   // another item
    order("SO", "S05", 1, "IFG-1002", "20270114", 11);  // a day after the window
    order("SO", "S06", 1, "IFG-1002", "20270106", 12);  // a day before it
    order("SO", "S07", 1, "IFG-1002", "20270110", 13);  // not checked
    exec("update QZ_MRP_SO set Checked=0 where SOID='S07'");
    order("SO", "S08", 1, "IFG-1002", "20270110", 14);  // tied to a forecast of its own
    exec("update QZ_MRP_SO set SOForcastID='FX', SOForcastEntry=1 where SOID='S08'");
    order("SO", "S09", 1, "IFG-1002", "20270110", 15);  // automatic deduction disabled
    exec("insert QZ_MRP_SOExt (SOID, SOEntry, SOItmID, SODedAQty, SODedMQty, SODedADis) values ('S09', 1, 'IFG-1002', 0, 0, 1)");
    order("SO", "S10", 1, "IFG-1002", "20270111", 30);  // partly deducted by hand: 10 open
    exec("insert QZ_MRP_SOExt (SOID, SOEntry, SOItmID, SODedAQty, SODedMQty) values ('S10', 1, 'IFG-1002', 0, 20)");
    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|4|X01|1|5|5|0", "F1|1|2|S01|1|10|10|0", "F1|1|2|S02|1|7|7|0",
                                         "F1|1|2|S10|1|10|10|0"}));
    EXPECT_EQ(forcastDed("F1"), "32");
    EXPECT_EQ(orderDed("SI", "X01"), "5");
    EXPECT_EQ(value("select SODedMQty from QZ_MRP_SOExt where SOID='S10'"), "20");
}

TEST_F(DeductTest, CustomerAndTagOfAForecastLimitItsOrders)
{
    // The customer's own forecast comes first on a date and takes that
    // customer's order; the general one gets what is left of any customer's.
    forecast("FA", 1, "IFG-2001", "20270110", 60);
    forecast("FZ", 1, "IFG-2001", "20270110", 60, "C001");
    order("SO", "SA", 1, "IFG-2001", "20270110", 10, "C002");
    order("SO", "SB", 1, "IFG-2001", "20270110", 60, "C001");
    // A tagged forecast takes only orders with its tag.
    forecast("FT", 1, "IFG-3001", "20270110", 50, QString(), "T-88");
    order("SO", "SC", 1, "IFG-3001", "20270110", 20);
    order("SO", "SD", 1, "IFG-3001", "20270111", 20);
    exec("update QZ_MRP_SO set SOTag='T-88' where SOID='SD'");
    ASSERT_TRUE(RunAutoDeduction(Days(0, 3)));
    EXPECT_EQ(deductions(), (QStringList{"FZ|1|2|SB|1|60|60|0", "FT|1|2|SD|1|20|20|0", "FA|1|2|SA|1|10|10|0"}));
    EXPECT_EQ(forcastDed("FZ"), "60");
    EXPECT_EQ(forcastDed("FA"), "10");
}

TEST_F(DeductTest, AWeekReachingTheSwitchToMonthsEndsTheDayBefore)
{
    // Wednesday 2027-01-13, months from Friday the 15th: Monday 11th to Thursday 14th.
    forecast("F1", 1, "IFG-1001", "20270113", 1000);
    order("SO", "S10", 1, "IFG-1001", "20270110", 1);
    order("SO", "S11", 1, "IFG-1001", "20270111", 2);
    order("SO", "S14", 1, "IFG-1001", "20270114", 3);
    order("SO", "S15", 1, "IFG-1001", "20270115", 4);
    ASSERT_TRUE(RunAutoDeduction(Spans(true, true, Day(2027, 1, 15))));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|2|S11|1|2|2|0", "F1|1|2|S14|1|3|3|0"}));
}

namespace {
// Filter codes stand for SQL conditions here.
QString CodeIsCondition(TInfoObjectDef*, const QString& code, TADOQuery*) { return code; }
} // namespace

TEST_F(DeductTest, EachFilterCodeLimitsItsOwnLinesAndTheTakeBack)
{
    forecast("F1", 1, "IFG-1001", "20270110", 100);
    forecast("F2", 1, "IFG-1002", "20270110", 100);
    order("SO", "S1", 1, "IFG-1001", "20270110", 30);
    order("SO", "S2", 1, "IFG-1001", "20270111", 30, "C002");
    order("SI", "X1", 1, "IFG-1001", "20270110", 30);
    order("SO", "S3", 1, "IFG-1002", "20270110", 30);
    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|2|S1|1|30|30|0", "F1|1|4|X1|1|30|30|0", "F1|1|2|S2|1|30|30|0",
                                         "F2|1|2|S3|1|30|30|0"}));

    // Only F1 is taken back and matched again, now with C002's sales orders only.
    const auto previous = InfoApplication->TranslateFilterCodeToSQLProc;
    InfoApplication->TranslateFilterCodeToSQLProc = CodeIsCondition;
    TAuotDeductOptions o = Days(3, 3);
    o.ForcastFilterCode = "s.ForItmID='IFG-1001'";
    o.SOFilterCode = "s.SOCustID='C002'";
    o.SIFilterCode = "1=0";
    const bool ok = RunAutoDeduction(o);
    InfoApplication->TranslateFilterCodeToSQLProc = previous;
    ASSERT_TRUE(ok);
    EXPECT_EQ(deductions(), (QStringList{"F2|1|2|S3|1|30|30|0", "F1|1|2|S2|1|30|30|0"}));
    EXPECT_EQ(rows("select ForID, ForDedAQty from QZ_MRP_ForcastExt order by ForID"), (QStringList{"F1|30", "F2|30"}));
    EXPECT_EQ(rows("select SOID, SODedAQty from QZ_MRP_SOExt order by SOID"), (QStringList{"S1|0", "S2|30", "S3|30"}));
    EXPECT_EQ(orderDed("SI", "X1"), "0");
}

TEST_F(DeductTest, ManualDeductionsAndLinesOutOfScopeKeepWhatTheyHave)
{
    // F1: 100, of which 30 were deducted by hand from S1.
    forecast("F1", 1, "IFG-1001", "20270110", 100);
    order("SO", "S1", 1, "IFG-1001", "20270110", 50);
    order("SO", "S2", 1, "IFG-1001", "20270111", 200);
    exec("insert QZ_MRP_Deduction (DedForID, DedForEntry, DedOrdType, DedOrdID, DedOrdEntry, DedForQty, DedOrdQty, "
         "DedManual, DedUsrID) values ('F1', 1, 2, 'S1', 1, 30, 30, 1, 'admin')\r"
         "insert QZ_MRP_ForcastExt (ForID, ForEntry, ForItmID, ForDedAQty, ForDedMQty) values ('F1', 1, 'IFG-1001', 0, 30)\r"
         "insert QZ_MRP_SOExt (SOID, SOEntry, SOItmID, SODedAQty, SODedMQty) values ('S1', 1, 'IFG-1001', 0, 30)");
    // F2 is matched too, then leaves the plan (no longer to be planned) and keeps its matches.
    forecast("F2", 1, "IFG-1001", "20270110", 40);
    // F1 already has a record with S1 (the manual one), so S1's rest goes to F2.
    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|2|S1|1|30|30|1", "F1|1|2|S2|1|70|70|0", "F2|1|2|S1|1|20|20|0",
                                         "F2|1|2|S2|1|20|20|0"}));
    exec("update QZ_MRP_Forcast set CanMRP=0 where ForID='F2'");
    // F3 has automatic deduction disabled.
    forecast("F3", 1, "IFG-1001", "20270110", 40);
    exec("insert QZ_MRP_ForcastExt (ForID, ForEntry, ForItmID, ForDedAQty, ForDedMQty, ForDedADis) values "
         "('F3', 1, 'IFG-1001', 0, 0, 1)");

    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|2|S1|1|30|30|1", "F2|1|2|S1|1|20|20|0", "F2|1|2|S2|1|20|20|0",
                                         "F1|1|2|S2|1|70|70|0"}));
    EXPECT_EQ(rows("select ForID, ForDedAQty, ForDedMQty from QZ_MRP_ForcastExt order by ForID"),
              (QStringList{"F1|70|30", "F2|40|0", "F3|0|0"}));
    EXPECT_EQ(rows("select SOID, SODedAQty, SODedMQty from QZ_MRP_SOExt order by SOID"),
              (QStringList{"S1|20|30", "S2|90|0"}));
}

TEST_F(DeductTest, AnOrderInAnotherUnitIsComparedInBaseUnits)
{
    // A dozen is twelve pieces: the forecast counts pieces, the orders dozens.
    exec("insert QZ_Base_Unit (UntID, UntNo, UntName, UntFactor) values ('DOZ', 'DOZ', '打', 12)");
    forecast("F1", 1, "IFG-1001", "20270110", 100);
    order("SO", "S1", 1, "IFG-1001", "20270109", 5, "C001", "DOZ");   // 60 pieces
    order("SO", "S2", 1, "IFG-1001", "20270111", 10, "C001", "DOZ");  // 120 pieces, 40 of them taken
    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|2|S1|1|60|5|0", "F1|1|2|S2|1|40|3.33333333|0"}));
    EXPECT_EQ(forcastDed("F1"), "100");
    EXPECT_EQ(orderDed("SO", "S2"), "3.33333333");

    // A second forecast takes the rest of the dozens; taking back restores the orders exactly.
    forecast("F2", 1, "IFG-1001", "20270112", 500);
    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|2|S1|1|60|5|0", "F1|1|2|S2|1|40|3.33333333|0",
                                         "F2|1|2|S2|1|80|6.66666667|0"}));
    EXPECT_EQ(forcastDed("F2"), "80");
    EXPECT_EQ(orderDed("SO", "S2"), "10");
}

TEST_F(DeductTest, AFailureMidwayLeavesEverythingAsItWas)
{
    forecast("F1", 1, "IFG-1001", "20270110", 50);
    order("SO", "S1", 1, "IFG-1001", "20270110", 100);
    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    // A second forecast would take the rest of S1, but a second record of the
    // same order line is refused here: the run fails after taking back and
    // matching F1 again.
    forecast("F2", 1, "IFG-1001", "20270111", 50);
    exec("create unique index QZ_TestOneDeductionPerOrder on QZ_MRP_Deduction (DedOrdID, DedOrdEntry)");
    const QStringList before = deductionState();
    {
        // The run tells its failure itself, once, with the database's reason.
        ScriptedMessageBoxes boxes;
        int made = -1;
        EXPECT_FALSE(RunAutoDeduction(Days(3, 3), &made));
        EXPECT_EQ(made, 0);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_TRUE(boxes.shown[0].text.startsWith(QStringLiteral("错误: "))) << boxes.shown[0].text.toStdString();
    }
    EXPECT_EQ(deductionState(), before);
    EXPECT_EQ(before.first().section(u'|', 1), "F1|1|2|S1|1|50|50|0|plan01");

    // The connection is left without a transaction: the next run works.
    exec("drop index QZ_MRP_Deduction.QZ_TestOneDeductionPerOrder");
    ASSERT_TRUE(RunAutoDeduction(Days(3, 3)));
    EXPECT_EQ(deductions(), (QStringList{"F1|1|2|S1|1|50|50|0", "F2|1|2|S1|1|50|50|0"}));
    EXPECT_EQ(orderDed("SO", "S1"), "100");
}

TEST_F(DeductTest, ARunWaitsForAnotherAndNeverDeductsTheSameQuantityTwice)
{
    forecast("F1", 1, "IFG-1001", "20270110", 100);
    order("SO", "S1", 1, "IFG-1001", "20270110", 100);
    // Another workstation's run holds the lock and has matched F1 with S1,
    // not yet committed, when this run starts.
    std::atomic<bool> locked{false};
    std::thread other([this, &locked] {
        auto c = kvtsql::Connection::open(dbFile);
        auto run = [&c](const char* sql) {
            const auto r = c->execute(QString::fromUtf8(sql));
            EXPECT_TRUE(r.errors.isEmpty()) << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
        };
        run("begin tran\r"
            "update QZ_SYS_SysSettings set SetValue='admin' where SetClass='QZ_MRP' and SetKey='AutoDeductLock'\r"
            "if @@rowcount=0\r"
            "insert QZ_SYS_SysSettings (SetClass, SetKey, SetValue) values ('QZ_MRP', 'AutoDeductLock', 'admin')\r"
            "insert QZ_MRP_Deduction (DedForID, DedForEntry, DedOrdType, DedOrdID, DedOrdEntry, DedForQty, DedOrdQty, "
            "DedManual, DedUsrID, DedTime) values ('F1', 1, 2, 'S1', 1, 100, 100, 0, 'admin', getdate())\r"
            "insert QZ_MRP_ForcastExt (ForID, ForEntry, ForItmID, ForDedAQty, ForDedMQty) values ('F1', 1, 'IFG-1001', 100, 0)\r"
            "insert QZ_MRP_SOExt (SOID, SOEntry, SOItmID, SODedAQty, SODedMQty) values ('S1', 1, 'IFG-1001', 100, 0)");
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        run("commit");
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TAuotDeductOptions keep = Days(3, 3);
    keep.KeepLast = true;
    const bool ok = RunAutoDeduction(keep);
    other.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(deductions(), QStringList{"F1|1|2|S1|1|100|100|0"});
    EXPECT_EQ(forcastDed("F1"), "100");
    EXPECT_EQ(orderDed("SO", "S1"), "100");
    EXPECT_EQ(value("select SetValue from QZ_SYS_SysSettings where SetClass='QZ_MRP' and SetKey='AutoDeductLock'"),
              "plan01");
}
