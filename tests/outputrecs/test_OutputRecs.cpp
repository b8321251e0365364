// The release run's records: merging rows into bill rows, the split over plan
// periods, dates before today, ordering and cutting into bills, the lot rule,
// and the checks every row passes before output.
#include "untMRPCalendar.h"
#include "untMRPOutputRecs.h"
#include "untMRPSupplyPieces.h"

#include <gtest/gtest.h>
#include <deque>
#include <ostream>

// Exact quantities shown by their text when a check fails.
void PrintTo(const TOutputQty& AQty, std::ostream* AOut)
{
    *AOut << AQty.ToText().toStdString();
}

QT_BEGIN_NAMESPACE
// Messages shown as their text when a check fails.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

double day(const QDate& d)
{
    return QDate(1899, 12, 30).daysTo(d);
}

// Rows kept alive for the records that point at them.
struct Rows {
    std::deque<TMRPOutputRow> rows;
    TMRPOutputRow& add(QHash<QString, QVariant> values, TMRPOutputRow* parent = nullptr)
    {
        rows.emplace_back();
        TMRPOutputRow& r = rows.back();
        r.Values = std::move(values);
        r.Parent = parent;
        r.Level = parent ? parent->Level + 1 : 0;
        r.Checked = !parent;
        if (parent)
            parent->Children.push_back(&r);
        return r;
    }
};

// A planned production of item A, 10 to output, due 2027-01-05, drawn 01-04.
QHash<QString, QVariant> production(const QString& iid, double qty = 10)
{
    return {{"SupIID", iid},          {"SupDestType", 22},     {"SupItmID", "A"},        {"SupItmNo", "A-01"},
            {"SupDeptID", "D1"},      {"SupDept", "总装车间"}, {"SupBomType", 0},        {"SupBomID", "B1"},
            {"SupBOM", "BOM-A"},      {"SupDate", QDate(2027, 1, 5)}, {"SupDrawDate", QDate(2027, 1, 4)},
            {"SupQty", qty},          {"SupDoDestQty", qty},   {"SupUnDestQty", qty},    {"SupBillNo", "S-" + iid},
            {"SupOrigType", 2},       {"SupOrigID", "SO1"},    {"SupOrigNo", "SO-001"},  {"SupOrigEntry", 1},
            {"SupOrigItmID", "A"},    {"SupCustID", "C1"},     {"SupCust", "华南"},      {"SupTrackKey", "T"}};
}

struct RunFixture : ::testing::Test {
    Rows rows;
    TMRPOutputRun run;
    void SetUp() override
    {
        run.Today = QDate(2026, 12, 10);
        run.MrpPeriods = {{ppkDelay, day(QDate(2026, 12, 1)), day(QDate(2027, 1, 3))},
                          {ppkNormal, day(QDate(2027, 1, 4)), day(QDate(2027, 1, 10))},
                          {ppkNormal, day(QDate(2027, 1, 11)), day(QDate(2027, 1, 17))}};
        for (TMRPOutputOptions* o : {&run.OptionsMO, &run.OptionsOO, &run.OptionsPR}) {
            o->MergeTrack = 7; // merge whatever the origin
            o->MergePeriods = true;
            o->MaxRows = 2;
        }
    }
};

} // namespace

TEST_F(RunFixture, RowsWithEqualKeysMergeIntoOneBillRow)
{
    auto a = production("12", 10);
    a["SupNote"] = "急";
    a["SupDate"] = QDate(2027, 1, 6);
    a["SupDrawDate"] = QDate(2027, 1, 5);
    auto b = production("15", 4);
    b["SupOrigID"] = "SO2";
    b["SupOrigNo"] = "SO-002";
    b["SupCustID"] = "C2";
    b["SupNote"] = "分批";
    run.AddOutputNode(rows.add(a));
    run.AddOutputNode(rows.add(b));
    ASSERT_EQ(run.Records().size(), 1u);
    const TMRPOutputRec& r = run.Records()[0];
    EXPECT_DOUBLE_EQ(r.SupStdQty, 14);
    EXPECT_EQ(r.SupIIDs, ",12,15,");
    EXPECT_EQ(r.SupOrigType, 2);        // the same type stays
    EXPECT_EQ(r.SupOrigID, "");        // different bills are cleared
    EXPECT_EQ(r.SupOrigNo, "");
    EXPECT_EQ(r.SupOrigEntry, 0);
    EXPECT_EQ(r.SupOrigCustID, "");
    EXPECT_EQ(r.SupDate, QDate(2027, 1, 5));     // the earlier dates
    EXPECT_EQ(r.SupDrawDate, QDate(2027, 1, 4));
    EXPECT_EQ(r.SupNote, "急; 分批");
    EXPECT_EQ(r.SupNodes.size(), 2u);
}

TEST_F(RunFixture, DifferentBillsOfMaterialsNeverShareABillRow)
{
    for (int track : {0, 3, 7}) {
        TMRPOutputRun fresh = run;
        fresh.OptionsMO.MergeTrack = track;
        auto b = production("2");
        b["SupBomID"] = "B2";
        fresh.AddOutputNode(rows.add(production("1")));
        fresh.AddOutputNode(rows.add(b));
        ASSERT_EQ(fresh.Records().size(), 2u) << track;
        EXPECT_EQ(fresh.Records()[1].SupBomID, "B2");
    }
}

TEST_F(RunFixture, TrackingAndPeriodsKeepRowsApart)
{
    // Tracking by origin bill: two sales orders stay apart.
    run.OptionsMO.MergeTrack = 3;
    auto b = production("2");
    b["SupOrigID"] = "SO2";
    run.AddOutputNode(rows.add(production("1")));
    run.AddOutputNode(rows.add(b));
    EXPECT_EQ(run.Records().size(), 2u);

    // Periods kept apart: rows due in different MRP periods never merge.
    TMRPOutputRun periods;
    periods.Today = run.Today;
    periods.MrpPeriods = run.MrpPeriods;
    periods.OptionsMO.MergeTrack = 7;
    periods.OptionsMO.MergePeriods = false;
    auto late = production("3");
    late["SupDate"] = QDate(2027, 1, 12);
    late["SupDrawDate"] = QDate(2027, 1, 11);
    periods.AddOutputNode(rows.add(production("1")));
    periods.AddOutputNode(rows.add(production("2")));
    periods.AddOutputNode(rows.add(late));
    ASSERT_EQ(periods.Records().size(), 2u);
    EXPECT_DOUBLE_EQ(periods.Records()[0].SupStdQty, 20);
    EXPECT_DOUBLE_EQ(periods.Records()[1].SupStdQty, 10);
}

TEST_F(RunFixture, NothingIsDueBeforeToday)
{
    auto old = production("1");
    old["SupDate"] = QDate(2026, 12, 1);
    old["SupDrawDate"] = QDate(2026, 11, 28);
    run.AddOutputNode(rows.add(old));
    ASSERT_EQ(run.Records().size(), 1u);
    EXPECT_EQ(run.Records()[0].SupDate, run.Today);
    EXPECT_EQ(run.Records()[0].SupDrawDate, run.Today);
    EXPECT_EQ(run.Records()[0].SupBillDate, run.Today);
}

TEST_F(RunFixture, ARowSplitsOverItsPlanPeriodHints)
{
    // 5 for period 0 and 5 for period 1; 3 were output before and 7 go now.
    run.OptionsMO.MergePeriods = false;
    auto row = production("1", 10);
    row["SupHints"] = "0=5\r\n1=5";
    row["SupDestQty"] = 3;
    row["SupDoDestQty"] = 7;
    row["SupUnDestQty"] = 7;
    run.AddOutputNode(rows.add(row));
    ASSERT_EQ(run.Records().size(), 2u);
    // The first period's piece: what is left of it, at the end of period 0.
    EXPECT_DOUBLE_EQ(run.Records()[0].SupStdQty, 2);
    EXPECT_EQ(run.Records()[0].SupDate, QDate(2027, 1, 3));
    // The piece of the row's own period: due and started when the row is.
    EXPECT_DOUBLE_EQ(run.Records()[1].SupStdQty, 5);
    EXPECT_EQ(run.Records()[1].SupDate, QDate(2027, 1, 5));
    EXPECT_EQ(run.Records()[1].SupDrawDate, QDate(2027, 1, 4));

    // A hint naming a period the scheme does not have is passed over; the rest
    // of the quantity is made in the piece of the row's own period.
    TMRPOutputRun other = run;
    auto beyond = production("2", 6);
    beyond["SupHints"] = "Z=4\r\n1=2\r\nxx";
    const TMRPOutputRow& added = rows.add(beyond);
    other.AddOutputNode(added);
    QList<double> pieces;
    for (const TMRPOutputRec& r : other.Records())
        for (const TSourceNodeRec& n : r.SupNodes)
            if (n.Node == &added)
                pieces << n.Qty;
    EXPECT_EQ(pieces, QList<double>({6}));
}

namespace {

// The demo calendar's rest days from December 2026 to March 2027.
TInt64DynArray demoRestDays()
{
    TInt64DynArray holidays;
    for (QDate d(2026, 12, 1); d <= QDate(2027, 3, 31); d = d.addDays(1))
        if (d.dayOfWeek() >= 6 || d == QDate(2027, 1, 1) || (d >= QDate(2027, 2, 6) && d <= QDate(2027, 2, 14)))
            holidays.push_back(std::int64_t(day(d)));
    return holidays;
}

// The demo scheme's thirteen weeks from Monday 2027-01-04, after the overdue period.
TPlanPeriods demoWeeks()
{
    TPlanPeriods periods{{ppkDelay, day(QDate(2026, 12, 1)), day(QDate(2027, 1, 3))}};
    for (int k = 0; k < 13; ++k)
        periods.push_back({ppkNormal, day(QDate(2027, 1, 4).addDays(7 * k)), day(QDate(2027, 1, 10).addDays(7 * k))});
    return periods;
}

// A release run on the demo's calendar and weeks, today 2027-01-05:
// production rows merged whatever their origin, periods kept apart.
TMRPOutputRun demoRun()
{
    TMRPOutputRun run;
    run.Today = QDate(2027, 1, 5);
    run.Holidays = demoRestDays();
    run.MrpPeriods = demoWeeks();
    TMRPOutputOptions& o = run.GetOutputOptions(obtProduction);
    o.MergeTrack = 7;
    o.MergePeriods = false;
    return run;
}

QString orderText(double AQty, const QDate& ADue, const QDate& AStart)
{
    return QStringLiteral("%1@%2/%3").arg(AQty).arg(ADue.toString("MM-dd"), AStart.toString("MM-dd"));
}

// The orders of a run's records, "qty@due/start" in creation order.
std::string releasedOrders(const TMRPOutputRun& ARun)
{
    QStringList orders;
    for (const TMRPOutputRec& r : ARun.Records())
        orders << orderText(r.SupStdQty, r.SupDate, r.SupDrawDate);
    return orders.join(" ").toStdString();
}

// The output view's row of the supply the plan's explosion reads as AParent.
QHash<QString, QVariant> supplyRow(const untMRPSupplyPieces::TPieceParent& AParent)
{
    auto row = production("1", AParent.Qty);
    row["SupDate"] = DateOfDay(AParent.Due);
    row["SupDrawDate"] = DateOfDay(AParent.Start);
    row["SupHints"] = AParent.Hints;
    row["ItmPutInteger"] = AParent.PutInteger;
    row["ItmFixLeadTime"] = AParent.FixLeadTime;
    row["ItmVarLeadTime"] = AParent.VarLeadTime;
    row["ItmVarLeadLot"] = AParent.VarLeadLot;
    if (!AParent.Planned)
        row["SupPDmdIID"] = -1;
    return row;
}

// The plan's pieces of a parent the same way; a parent of one order as itself.
std::string plannedOrders(const untMRPSupplyPieces::TPieceParent& AParent)
{
    QStringList orders;
    for (const auto& p : untMRPSupplyPieces::SupplyPieces(AParent, demoWeeks(), demoRestDays()))
        orders << orderText(p.Qty, DateOfDay(p.Due), DateOfDay(p.Start));
    if (orders.isEmpty())
        orders << orderText(AParent.Qty, DateOfDay(AParent.Due), DateOfDay(AParent.Start));
    return orders.join(" ").toStdString();
}

} // namespace

// Released dates on the demo's calendar (weekends, New Year's Day and the
// Spring Festival 2027-02-06..02-14 rest) and its weekly plan periods from
// Monday 2027-01-04 (period 1) on; period 0 ends on Sunday 01-03. Worked out by
// hand: the piece of the period the row is dated in keeps the row's due and
// start dates (a due date on a rest day comes the working day before, started
// the row's lead time earlier); each later period's piece is due on its
// period's first working day (a period without one has it on the working day
// before, yet released as a line of its own when periods are kept apart); no
// piece is due before the piece before it nor before today's first working
// day; a later piece starts its due date less the row's lead time in working
// days. The same for production, purchase and subcontracting, with
// periods kept apart or merged.
TEST(OutputDates, ReleasedDatesOnTheDemoCalendar)
{
    struct Case {
        const char* what;
        QDate today, date, draw;
        const char* hints;
        double before, qty;
        bool merged;
        QStringList records;   // "quantity@due/draw", MM-dd, in creation order
    };
    const QDate jan5(2027, 1, 5);
    const QDate dec21(2026, 12, 21);
    const Case cases[] = {
        {"whole row on a working day keeps its dates", jan5, {2027, 2, 26}, {2027, 2, 22}, "", 0, 88, false, {"88@02-26/02-22"}},
        {"whole row due on a Saturday: Friday, lead time kept", jan5, {2027, 1, 23}, {2027, 1, 18}, "", 0, 10, false,
         {"10@01-22/01-15"}},
        {"whole row due inside the Spring Festival", jan5, {2027, 2, 10}, {2027, 2, 3}, "", 0, 10, false, {"10@02-05/02-02"}},
        {"due today, a Saturday: the next working day", {2027, 1, 9}, {2027, 1, 9}, {2027, 1, 7}, "", 0, 10, false,
         {"10@01-11/01-11"}},
        {"a rest day after today whose working day lies before it", {2027, 1, 9}, {2027, 1, 10}, {2027, 1, 7}, "", 0, 10, false,
         {"10@01-11/01-11"}},
        {"pieces on period starts that are Mondays (S-85)", dec21, {2027, 1, 11}, {2026, 12, 30}, "02=400\r\n03=370\r\n04=320", 0,
         1090, false, {"400@01-11/12-30", "370@01-18/01-07", "320@01-25/01-14"}},
        {"the same with the periods merged", dec21, {2027, 1, 11}, {2026, 12, 30}, "02=400\r\n03=370\r\n04=320", 0, 1090, true,
         {"1090@01-11/12-30"}},
        {"a row dated inside a period: its own piece keeps its dates, the next one on its period's first day", jan5,
         {2027, 1, 20}, {2027, 1, 15}, "3=40\r\n4=60", 0, 100, false, {"40@01-20/01-15", "60@01-25/01-20"}},
        {"mid-period supply with pieces in three periods (S-43)", jan5, {2027, 2, 19}, {2027, 2, 17}, "07=240\r\n08=330\r\n0D=480",
         0, 1050, false, {"240@02-19/02-17", "330@02-22/02-18", "480@03-29/03-25"}},
        {"the same with the periods merged", jan5, {2027, 2, 19}, {2027, 2, 17}, "07=240\r\n08=330\r\n0D=480", 0, 1050, true,
         {"1050@02-19/02-17"}},
        {"its start crosses a weekend", jan5, {2027, 1, 19}, {2027, 1, 14}, "3=5\r\n4=5", 0, 10, false,
         {"5@01-19/01-14", "5@01-25/01-20"}},
        {"its start crosses the Spring Festival", jan5, {2027, 2, 16}, {2027, 2, 4}, "07=10\r\n08=10", 0, 20, false,
         {"10@02-16/02-04", "10@02-22/02-17"}},
        {"dated on a Saturday inside its period: Friday, started the lead time before", jan5, {2027, 1, 23}, {2027, 1, 20},
         "3=4\r\n4=6", 0, 10, false, {"4@01-22/01-19", "6@01-25/01-20"}},
        {"its own period output before: the later pieces as ever", jan5, {2027, 2, 19}, {2027, 2, 17},
         "07=240\r\n08=330\r\n0D=480", 240, 810, false, {"330@02-22/02-18", "480@03-29/03-25"}},
        {"the overdue bucket on the last working day before the horizon", dec21, {2027, 1, 3}, {2026, 12, 30}, "0=5\r\n1=7", 0,
         12, false, {"5@12-31/12-29", "7@01-04/12-30"}},
        {"a piece due before today comes today, with the next one", jan5, {2027, 1, 5}, {2027, 1, 4}, "0=5\r\n1=5", 0, 10, false,
         {"10@01-05/01-05"}},
        {"output before: the released periods are passed over; a holiday week's piece is ready the working day before, "
         "a line of its own", jan5, {2027, 1, 6}, {2027, 1, 5}, "1=10\r\n5=10\r\n6=10", 10, 20, false,
         {"10@02-01/01-29", "10@02-05/02-04"}},
        {"a period beginning in the Spring Festival", jan5, {2027, 2, 15}, {2027, 2, 5}, "6=10\r\n7=10", 0, 20, false,
         {"10@02-05/02-04", "10@02-15/02-05"}},
    };
    const TInt64DynArray holidays = demoRestDays();
    const TPlanPeriods periods = demoWeeks();
    for (const int billType : {obtProduction, obtPurchase, obtSubcontract, obtSubcontractDirect})
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, bill type %2").arg(QString::fromUtf8(c.what)).arg(billType).toStdString());
            Rows rows;
            TMRPOutputRun run;
            run.Today = c.today;
            run.Holidays = holidays;
            run.MrpPeriods = periods;
            TMRPOutputOptions& o = run.GetOutputOptions(billType);
            o.MergeTrack = 7;
            o.MergePeriods = c.merged;
            auto row = production("1", c.before + c.qty);
            row["SupDestType"] = billType;
            row["SupDate"] = c.date;
            row["SupDrawDate"] = c.draw;
            row["SupHints"] = QString::fromUtf8(c.hints);
            row["SupDestQty"] = c.before;
            row["SupDoDestQty"] = c.qty;
            run.AddOutputNode(rows.add(row));
            QStringList got;
            for (const TMRPOutputRec& r : run.Records())
                got << QStringLiteral("%1@%2/%3").arg(r.SupStdQty).arg(r.SupDate.toString("MM-dd"), r.SupDrawDate.toString("MM-dd"));
            EXPECT_EQ(got.join(" ").toStdString(), c.records.join(" ").toStdString());
        }

    // A period beginning on a rest day (monthly periods from Friday 2027-01-01)
    // after the row's own period: its piece is due on its first working day,
    // inside the period.
    TMRPOutputRun monthly;
    monthly.Today = dec21;
    monthly.Holidays = holidays;
    monthly.MrpPeriods = {{ppkDelay, day(QDate(2026, 12, 1)), day(QDate(2026, 12, 31))},
                          {ppkNormal, day(QDate(2027, 1, 1)), day(QDate(2027, 1, 31))},
                          {ppkNormal, day(QDate(2027, 2, 1)), day(QDate(2027, 2, 28))}};
    const auto periodDue = [&](int APeriod) {
        return DateOfDay(untMRPSupplyPieces::PeriodPieceDueDay(monthly.MrpPeriods, holidays, APeriod));
    };
    const auto due = [&](const QDate& ADay, const QDate& APrevious) {
        return monthly.OutputPieceDate(ADay.isValid() ? DayOfDate(ADay) : 0, APrevious);
    };
    EXPECT_EQ(periodDue(1), QDate(2027, 1, 4));
    EXPECT_EQ(periodDue(2), QDate(2027, 2, 1));
    EXPECT_EQ(due(periodDue(2), QDate(2027, 1, 4)), QDate(2027, 2, 1));
    // Never before the piece before it.
    EXPECT_EQ(due(periodDue(1), QDate(2027, 1, 6)), QDate(2027, 1, 6));
    // The row's own period: the row's date, a Sunday giving way to Friday.
    EXPECT_EQ(due(QDate(2027, 1, 15), QDate()), QDate(2027, 1, 15));
    EXPECT_EQ(due(QDate(2027, 2, 28), QDate()), QDate(2027, 2, 26));

    // A piece without a date released on a rest day (Saturday 2027-01-09):
    // due on the next working day, not today.
    monthly.Today = QDate(2027, 1, 9);
    EXPECT_EQ(due(QDate(), QDate()), QDate(2027, 1, 11));
    EXPECT_EQ(due(QDate(), QDate(2027, 1, 12)), QDate(2027, 1, 12));
    monthly.Today = QDate(2027, 1, 8);   // a working day stays
    EXPECT_EQ(due(QDate(), QDate()), QDate(2027, 1, 8));
}

// An item with a variable lead time (3 days and one more per 200, rounded up)
// starts each released piece the lead time of the piece's own quantity before
// its due date, not the row's: the row's start is its first piece's.
TEST(OutputPieces, AVariableLeadTimeIsThatOfThePiecesOwnQuantity)
{
    struct Case {
        const char* what;
        bool merged;
        QStringList records;
    };
    const Case cases[] = {
        {"250 due Friday 03-05 (5 days), 1000 due Monday 03-08 (8 days)", false, {"250@03-05/02-26", "1000@03-08/02-24"}},
        {"merged: 1250 (10 days)", true, {"1250@03-05/02-19"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rows rows;
        TMRPOutputRun run = demoRun();
        run.GetOutputOptions(obtProduction).MergePeriods = c.merged;
        auto row = production("1", 1250);
        row["SupDate"] = QDate(2027, 3, 5);
        row["SupDrawDate"] = QDate(2027, 2, 26);
        row["SupHints"] = QStringLiteral("09=250\r\n0A=1000");
        row["ItmFixLeadTime"] = 3;
        row["ItmVarLeadTime"] = 1;
        row["ItmVarLeadLot"] = 200;
        run.AddOutputNode(rows.add(row));
        EXPECT_EQ(releasedOrders(run), c.records.join(" ").toStdString());
    }
}

// The plan dates each piece of a planned supply (untMRPSupplyPieces: its
// components are needed when it starts) as the release makes its order: for
// pieces in ordinary weeks, a week beginning in the Spring Festival, a week
// without working days and a variable lead time, every released order is due
// and starts on the plan's days.
TEST(OutputPieces, EachReleasedOrderIsDatedAsThePlanDatesItsPiece)
{
    const TInt64DynArray holidays = demoRestDays();
    const struct {
        const char* what;
        QDate date, draw;
        const char* hints;
        int fix, var;
        double lot;
    } cases[] = {
        {"weekly pieces, a fixed lead time", {2027, 1, 20}, {2027, 1, 15}, "03=40\r\n04=60\r\n05=10", 3, 0, 0},
        {"a week without working days and one after it", {2027, 2, 1}, {2027, 1, 27}, "05=10\r\n06=20\r\n07=30", 3, 0, 0},
        {"a variable lead time", {2027, 3, 5}, {2027, 2, 26}, "09=250\r\n0A=1000\r\n0B=400", 3, 1, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        untMRPSupplyPieces::TPieceParent parent;
        parent.Hints = QString::fromUtf8(c.hints);
        for (const THintEntry& e : ParseHints(parent.Hints))
            parent.Qty += e.Qty;
        parent.Due = DayOfDate(c.date);
        parent.Start = DayOfDate(c.draw);
        parent.LeadDays = WorkDaysBetween(holidays, parent.Due, parent.Start);
        parent.Planned = true;
        parent.FixLeadTime = c.fix;
        parent.VarLeadTime = c.var;
        parent.VarLeadLot = c.lot;
        Rows rows;
        TMRPOutputRun run = demoRun();
        run.AddOutputNode(rows.add(supplyRow(parent)));
        EXPECT_EQ(releasedOrders(run), plannedOrders(parent));
    }
}

// Hints need not add up to what the supply still makes (a request partly
// done since its periods were spread, one grown since): the release gives
// the periods in turn what the supply makes, so the plan's pieces are those
// orders, not shares of the hints scaled to the quantity; a rest the hints
// leave goes with the supply's own period.
TEST(OutputPieces, HintsBeyondTheQuantityAreCutFromTheLastPeriods)
{
    const TInt64DynArray holidays = demoRestDays();
    const TPlanPeriods periods = demoWeeks();
    const struct {
        const char* what;
        double qty;
        const char* hints;
        const char* pieces;   // period:qty of the plan's pieces ("" for one order)
        bool released;        // the release makes the same orders
    } cases[] = {
        {"hints beyond the quantity", 80, "03=60\r\n04=60", "3:60 4:20", true},
        {"a third period left out", 100, "03=60\r\n04=60\r\n05=10", "3:60 4:40", true},
        {"cut down to one period: one order", 50, "03=60\r\n04=60", "", false},
        {"hints adding up", 120, "03=60\r\n04=60", "3:60 4:60", true},
        {"a rest joins the own period's piece", 130, "03=60\r\n04=60", "3:70 4:60", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        untMRPSupplyPieces::TPieceParent parent;
        parent.Hints = QString::fromUtf8(c.hints);
        parent.Qty = c.qty;
        parent.Due = DayOfDate(QDate(2027, 1, 20));
        parent.Start = DayOfDate(QDate(2027, 1, 15));
        parent.LeadDays = WorkDaysBetween(holidays, parent.Due, parent.Start);
        parent.Planned = true;
        parent.FixLeadTime = 3;
        QStringList planned, quantities;
        for (const auto& p : untMRPSupplyPieces::SupplyPieces(parent, periods, holidays)) {
            planned << QStringLiteral("%1:%2").arg(p.Period).arg(p.Qty);
            quantities << QString::number(p.Qty);
        }
        EXPECT_EQ(planned.join(" ").toStdString(), std::string(c.pieces));
        if (!c.released)
            continue;
        Rows rows;
        TMRPOutputRun run = demoRun();
        auto row = production("1", c.qty);
        row["SupDate"] = QDate(2027, 1, 20);
        row["SupDrawDate"] = QDate(2027, 1, 15);
        row["SupHints"] = parent.Hints;
        row["ItmFixLeadTime"] = 3;
        run.AddOutputNode(rows.add(row));
        QStringList released;
        for (const TMRPOutputRec& r : run.Records())
            released << QString::number(r.SupStdQty);
        EXPECT_EQ(released.join(" ").toStdString(), quantities.join(" ").toStdString());
    }
}

// The release makes the orders the plan exploded the supply into: the same
// quantities, due days and starts, where they once parted: a main row of a
// planned type keeps the planner's lead time in its later pieces (a supply
// the run planned takes that of each piece's quantity); hints out of period
// order with part of the supply released before (taken off the earliest
// period, not the first line); hints of fractions of a whole unit that leave
// one period (one order at the supply's dates); a hint naming no period of
// the scheme (its quantity made with the supply's own period); what the hints
// leave, made in the order of the supply's own period at its dates, not as an
// order after the last period's.
TEST(OutputPieces, TheReleaseMakesTheOrdersThePlanExploded)
{
    const TInt64DynArray holidays = demoRestDays();
    const struct {
        const char* what;
        bool mainRow;
        QDate date, draw;
        const char* hints;
        double qty, before;
        int putInteger, var;
        const char* planned;    // the plan's pieces, qty@due/start (MM-dd)
        const char* released;   // the release's orders of what is left after `before`
    } cases[] = {
        {"a main row with a variable lead time", true, {2027, 3, 5}, {2027, 2, 26}, "09=250\r\n0A=1000", 1250, 0, 0, 1,
         "250@03-05/02-26 1000@03-08/03-01", "250@03-05/02-26 1000@03-08/03-01"},
        {"a supply the run planned, the same figures", false, {2027, 3, 5}, {2027, 2, 26}, "09=250\r\n0A=1000", 1250, 0, 0, 1,
         "250@03-05/02-26 1000@03-08/02-24", "250@03-05/02-26 1000@03-08/02-24"},
        {"hints out of order, the earliest period released before", false, {2027, 1, 20}, {2027, 1, 15}, "04=60\r\n03=40", 100,
         40, 0, 0, "40@01-20/01-15 60@01-25/01-20", "60@01-25/01-20"},
        {"whole units: fractions of a unit leave one period", false, {2027, 1, 20}, {2027, 1, 15},
         "03=0.4\r\n04=0.4\r\n05=10", 10, 0, 1, 0, "10@01-20/01-15", "10@01-20/01-15"},
        {"a hint naming no period of the scheme", false, {2027, 1, 20}, {2027, 1, 15}, "03=40\r\nZZ=60", 100, 0, 0, 0,
         "100@01-20/01-15", "100@01-20/01-15"},
        {"a rest the hints leave, made in the own period's order", false, {2027, 1, 20}, {2027, 1, 15},
         "03=60\r\n04=60", 130, 0, 0, 0, "70@01-20/01-15 60@01-25/01-20", "70@01-20/01-15 60@01-25/01-20"},
        {"the same with the own period released before but the rest", false, {2027, 1, 20}, {2027, 1, 15},
         "03=60\r\n04=60", 130, 60, 0, 0, "70@01-20/01-15 60@01-25/01-20", "10@01-20/01-15 60@01-25/01-20"},
        {"what the hints leave released before the later period", false, {2027, 1, 20}, {2027, 1, 15},
         "03=60\r\n04=60", 150, 130, 0, 0, "90@01-20/01-15 60@01-25/01-20", "20@01-25/01-20"},
        {"a rest in an own period without a hint, a variable lead time", false, {2027, 1, 20}, {2027, 1, 15},
         "04=600\r\n05=600", 1300, 0, 0, 1, "100@01-20/01-15 600@01-25/01-15 600@02-01/01-22",
         "100@01-20/01-15 600@01-25/01-15 600@02-01/01-22"},
        {"whole units: 10.4 twice of 21, the rest with the own period", false, {2027, 1, 20}, {2027, 1, 15},
         "03=10.4\r\n04=10.4", 21, 0, 1, 0, "11@01-20/01-15 10@01-25/01-20", "11@01-20/01-15 10@01-25/01-20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The supply as the explosion reads it.
        untMRPSupplyPieces::TPieceParent parent;
        parent.Hints = QString::fromUtf8(c.hints);
        parent.Qty = c.qty;
        parent.Due = DayOfDate(c.date);
        parent.Start = DayOfDate(c.draw);
        parent.LeadDays = WorkDaysBetween(holidays, parent.Due, parent.Start);
        parent.Planned = !c.mainRow;
        parent.PutInteger = c.putInteger;
        parent.FixLeadTime = 3;
        parent.VarLeadTime = c.var;
        parent.VarLeadLot = 200;
        EXPECT_EQ(plannedOrders(parent), std::string(c.planned));

        Rows rows;
        TMRPOutputRun run = demoRun();
        auto row = supplyRow(parent);
        row["SupDestQty"] = c.before;
        row["SupDoDestQty"] = c.qty - c.before;
        run.AddOutputNode(rows.add(row));
        EXPECT_EQ(releasedOrders(run), std::string(c.released));
    }
}

// Eight digits and eight decimals are beyond the hints' fifteen-digit texts:
// the trace they drop is made in the last period's order by the plan as by
// the release, not as an order of its own in the supply's period.
TEST(OutputPieces, ATraceTheHintsTextsDropIsMadeInTheLastPeriod)
{
    untMRPSupplyPieces::TPieceParent parent;
    parent.Hints = QStringLiteral("04=40000000.5\r\n05=47654321.3765432");
    parent.Qty = 87654321.87654321;
    parent.Due = DayOfDate(QDate(2027, 1, 20));
    parent.Start = DayOfDate(QDate(2027, 1, 15));
    parent.LeadDays = WorkDaysBetween(demoRestDays(), parent.Due, parent.Start);
    parent.Planned = true;
    parent.FixLeadTime = 3;
    QStringList planned;
    for (const auto& p : untMRPSupplyPieces::SupplyPieces(parent, demoWeeks(), demoRestDays()))
        planned << QStringLiteral("%1:%2").arg(p.Period).arg(TOutputQty::FromNumber(p.Qty, 8).ToText());
    EXPECT_EQ(planned.join(" ").toStdString(), "4:40000000.50000000 5:47654321.37654321");

    Rows rows;
    TMRPOutputRun run = demoRun();
    auto row = supplyRow(parent);
    row["SupQty"] = row["SupDoDestQty"] = QStringLiteral("87654321.87654321");
    run.AddOutputNode(rows.add(row));
    QStringList released;
    for (const TMRPOutputRec& r : run.Records())
        released << r.SupQty.ToText();
    EXPECT_EQ(released.join(" ").toStdString(), "40000000.50000000 47654321.37654321");
}

// The output view gives a supply's quantity to release at its item's places
// as it reads the row's values (OutputQtyScale); the release splits it at the
// same places, whichever way the row carries the item's rounding: each order
// holds no more places, and together they make exactly what goes out.
TEST(OutputPieces, TheOrdersCountTheItemsPlacesAsTheViewDoes)
{
    const struct {
        const char* what;
        QVariant putInteger, decimal;
    } cases[] = {
        {"no rounding values", QVariant(), QVariant()},
        {"whole units", 1, QVariant()},
        {"two decimals", 0, 2},
        {"decimals beyond eight", 0, 9},
        {"decimals below none", QVariant(), -1},
        {"a blank decimals text", 0, QStringLiteral("")},
        {"a decimals text of blanks", QVariant(), QStringLiteral("  ")},
        {"whole units as a text", QStringLiteral("1"), 3},
        {"whole units as a decimal text", QStringLiteral("1.0"), 3},
        {"decimals as a decimal text", 0, QStringLiteral("2.6")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int places = OutputQtyScale(c.putInteger, c.decimal);
        const TOutputQty toRelease = TOutputQty::FromValue(QStringLiteral("11.123456789"), places);
        Rows rows;
        TMRPOutputRun run = demoRun();
        auto row = production("1");
        row["SupDate"] = QDate(2027, 1, 20);
        row["SupDrawDate"] = QDate(2027, 1, 15);
        row["SupHints"] = QStringLiteral("03=5.5\r\n04=5.5");
        row["SupQty"] = row["SupDoDestQty"] = toRelease.ToText();
        row["ItmPutInteger"] = c.putInteger;
        row["ItmDecimal"] = c.decimal;
        run.AddOutputNode(rows.add(row));
        ASSERT_EQ(run.Records().size(), 2u);
        TOutputQty released;
        for (const TMRPOutputRec& r : run.Records()) {
            EXPECT_EQ(r.SupQty.Rounded(places), r.SupQty) << r.SupQty.ToText().toStdString();
            released += r.SupQty;
        }
        EXPECT_EQ(released, toRelease) << released.ToText().toStdString();
    }
}

// The dates the output view shows of a supply are those its own piece is
// released with: a due date on a rest day comes the working day before, the
// start the row's lead time before that.
TEST(OutputDates, TheViewShowsTheDatesTheBillGets)
{
    struct Case {
        QDate date, draw, due, start;
    };
    const Case cases[] = {
        {{2027, 2, 19}, {2027, 2, 17}, {2027, 2, 19}, {2027, 2, 17}},   // working days stay
        {{2027, 2, 16}, {2027, 2, 4}, {2027, 2, 16}, {2027, 2, 4}},     // over the Spring Festival
        {{2027, 1, 3}, {2026, 12, 30}, {2026, 12, 31}, {2026, 12, 29}}, // a safety-stock Sunday, two days' lead
        {{2027, 1, 31}, {2027, 1, 31}, {2027, 1, 29}, {2027, 1, 29}},   // a Sunday without lead time
        {{2027, 2, 10}, {2027, 2, 3}, {2027, 2, 5}, {2027, 2, 2}},      // inside the Spring Festival
        {{2027, 1, 23}, QDate(), {2027, 1, 22}, QDate()},               // no start
    };
    const TInt64DynArray holidays = demoRestDays();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString("yyyy-MM-dd").toStdString());
        const TOutputPlanDates shown = OutputPlanDates(holidays, c.date, c.draw);
        EXPECT_EQ(shown.Due, c.due);
        EXPECT_EQ(shown.Draw, c.start);
        // The release gives the row's own piece the same dates, periods kept
        // apart or merged, whatever the target.
        for (const bool merged : {false, true})
            for (const int billType : {obtProduction, obtPurchase, obtSubcontract}) {
                Rows rows;
                TMRPOutputRun run;
                run.Today = QDate(2026, 12, 12);
                run.Holidays = holidays;
                run.MrpPeriods = demoWeeks();
                run.GetOutputOptions(billType).MergePeriods = merged;
                auto row = production("1", 30);
                row["SupDestType"] = billType;
                row["SupDate"] = c.date;
                row["SupDrawDate"] = c.draw.isValid() ? QVariant(c.draw) : QVariant();
                const int period = FindPlanPeriodIndex(run.MrpPeriods, day(c.date));
                row["SupHints"] = QStringLiteral("%1=10\r\n%2=20").arg(period, 2, 36, QChar(u'0')).arg(period + 1, 2, 36, QChar(u'0')).toUpper();
                run.AddOutputNode(rows.add(row));
                ASSERT_FALSE(run.Records().empty());
                EXPECT_EQ(run.Records()[0].SupDate, c.due) << merged << " " << billType;
                EXPECT_EQ(run.Records()[0].SupDrawDate, c.start.isValid() ? c.start : c.due) << merged << " " << billType;
            }
    }
}

TEST_F(RunFixture, BillsHoldAtMostMaxRowsOfEqualSplitKeysInCreationOrder)
{
    struct Case {
        int maxRows;
        std::vector<size_t> sizes;
    };
    for (const Case& c : {Case{2, {2, 2, 1}}, Case{1, {1, 1, 1, 1, 1}}, Case{3, {3, 2}}}) {
        TMRPOutputRun r = run;
        r.OptionsMO.MaxRows = c.maxRows;
        for (int i = 0; i < 5; ++i) {
            auto v = production(QString::number(i + 1));
            v["SupItmID"] = QStringLiteral("I%1").arg(i);
            r.AddOutputNode(rows.add(v));
        }
        const auto bills = r.CutIntoBills();
        std::vector<size_t> sizes;
        std::vector<int> order;
        for (const auto& bill : bills) {
            sizes.push_back(bill.size());
            order.insert(order.end(), bill.begin(), bill.end());
        }
        EXPECT_EQ(sizes, c.sizes) << c.maxRows;
        EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4})); // equal in every key: the order of creation
    }
}

TEST_F(RunFixture, SplitKeysStartNewBillsAndSortKeysOrderInside)
{
    run.OptionsPR.MaxRows = 10;
    run.OptionsPR.SplitBy1 = okBuyer;
    run.OptionsPR.SortBy1 = okDate;
    run.OptionsPR.SortBy2 = okItemNo;
    const struct {
        const char* item;
        const char* buyer;
        QDateTime due;
    } lines[] = {{"P3", "B2", QDateTime(QDate(2027, 1, 8), QTime(9, 0))},
                 {"P2", "B1", QDateTime(QDate(2027, 1, 8), QTime(18, 0))},
                 {"P1", "B1", QDateTime(QDate(2027, 1, 8), QTime(8, 0))},
                 {"P0", "B1", QDateTime(QDate(2027, 1, 7), QTime(23, 0))}};
    for (const auto& l : lines) {
        auto v = production(l.item);
        v["SupDestType"] = 38;
        v["SupItmID"] = l.item;
        v["SupItmNo"] = l.item;
        v["ItmBuyerID"] = l.buyer;
        v["SupDate"] = l.due;
        v["SupDrawDate"] = l.due;
        run.AddOutputNode(rows.add(v));
    }
    const auto bills = run.CutIntoBills();
    ASSERT_EQ(bills.size(), 2u);
    QStringList first;
    for (int i : bills[0])
        first << run.Records()[size_t(i)].SupItmNo;
    // The date ignores the time of day: P1 and P2 are ordered by item number.
    EXPECT_EQ(first, QStringList({"P0", "P1", "P2"}));
    EXPECT_EQ(run.Records()[size_t(bills[1][0])].SupItmNo, "P3");
}

TEST_F(RunFixture, PurchaseRequisitionsCarryTheirSubstituteGroups)
{
    run.ItemSubsPR = true;
    auto supply = production("9", 10);
    supply["SupDestType"] = 38;
    TMRPOutputRow& top = rows.add(supply);
    // The demand rows under the supply: one without substitutes, one whose 4
    // still to output may be covered by A2 at two per piece, and the released leaf.
    rows.add({{"SupDestType", 38}, {"SupItmID", "A"}, {"SupQty", 6}, {"SupUnDestQty", 6}}, &top);
    TMRPOutputRow& group = rows.add({{"SupDestType", 38}, {"SupItmID", "A"}, {"SupQty", 4}, {"SupUnDestQty", 4}}, &top);
    rows.add({{"SupItmID", "A2"}, {"SupQty", 8}, {"SupDeptID", "V9"}, {"SupDestType", 38}}, &group);
    TMRPOutputRow& leaf = rows.add({{"SupDestType", 38}, {"SupItmID", "A"}, {"SupQty", 10}, {"SupDoDestQty", 10}}, &top);
    run.AddOutputRec(leaf, run.MergeKey(leaf), QDate(2027, 1, 5), TOutputQty::FromNumber(10, 8), TOutputQty(), 1);
    ASSERT_EQ(run.Records().size(), 1u);
    const TMRPOutputRec& r = run.Records()[0];
    ASSERT_EQ(r.SupSubItems.size(), 1u);
    EXPECT_EQ(r.SupSubItems[0].Qty.ToText(), "4.00000000");
    ASSERT_EQ(r.SupSubItems[0].Items.size(), 1u);
    EXPECT_EQ(r.SupSubItems[0].Items[0].ItemID, "A2");
    EXPECT_EQ(r.SupSubItems[0].Items[0].SubRate.ToText(), "2.00000000");
    EXPECT_EQ(r.SupSubItems[0].Items[0].SuppID, "V9");
}

TEST(OutputLotRule, MinimumThenWholeLots)
{
    const struct {
        double qty, min, lot, expected;
    } cases[] = {{11, 10, 4, 14}, {10, 10, 4, 10}, {3, 10, 4, 10}, {11, 10, 0, 11}, {0.3, 0, 0.1, 0.3}, {7, 0, 5, 10}};
    const auto lotRule = [](double AQty, double AMin, double ALot) {
        return ApplyOutputLotRule(TOutputQty::FromNumber(AQty, 8), TOutputQty::FromNumber(AMin, 8), TOutputQty::FromNumber(ALot, 8))
            .ToDouble();
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(lotRule(c.qty, c.min, c.lot), c.expected) << c.qty << " " << c.min << " " << c.lot;
}

// Figures of a plan's decimal(28,8) beyond what a number holds (more than
// fifteen digits), and ordinary ones that must stay as they were.
TEST(OutputExactFigures, ConversionsLotsAndWhatIsOpenCountExactly)
{
    const auto qty = [](const char* AText) {
        TOutputQty q;
        EXPECT_TRUE(TOutputQty::FromText(QString::fromLatin1(AText), 8, q)) << AText;
        return q;
    };
    // A substitute's quantity in its demand's item: qty x parent / own.
    const struct {
        const char *qty, *parent, *own, *expected;
    } conversions[] = {
        {"10", "4", "8", "5.00000000"},
        {"1", "1", "3", "0.33333333"},
        {"0.00000001", "1", "3", "0.00000000"},
        {"5", "2", "0", "0.00000000"},                                  // no own quantity converts nothing
        {"123456789012.12345678", "3", "7", "52910052433.76719576"},
        {"123456789012.12345678", "1", "3", "41152263004.04115226"},
        {"123456789012.12345678", "2.5", "0.75", "411522630040.41152260"},
        // the whole of a large row: its parent's figure, though their product
        // has more whole digits than a decimal holds
        {"864197532086.642", "864197532086.64197532", "864197532086.642", "864197532086.64197532"},
        // part of such a row: the product's 40 digits kept whole, not a number's 16
        {"400000000000.12345678", "864197532086.64197532", "864197532086.642", "400000000000.12344536"},
        {"123456789012.5", "246913578025.12345679", "246913578025.1", "123456789012.51172839"},
        {"100000000000", "333333333333.33333333", "300000000000", "111111111111.11111111"},
    };
    for (const auto& c : conversions)
        EXPECT_EQ(OutputQtyInParent(qty(c.qty), qty(c.parent), qty(c.own)).ToText(), QString::fromLatin1(c.expected))
            << c.qty << " x " << c.parent << " / " << c.own;

    // The lot rule: at least the minimum, above it whole lots, never less than asked.
    const struct {
        const char *qty, *min, *lot, *expected;
    } lots[] = {
        {"11", "10", "4", "14.00000000"},
        {"3", "10", "4", "10.00000000"},
        {"11", "10", "0", "11.00000000"},
        {"1000.00000001", "0", "100", "1100.00000000"},                 // a trace above whole lots takes one more
        {"900000000000.00000001", "0", "1", "900000000001.00000000"},
        {"123456789012.12345679", "100", "0.5", "123456789012.50000000"},
        {"987654321098.76543210", "987654321098.76543210", "7", "987654321098.76543210"},
    };
    for (const auto& c : lots)
        EXPECT_EQ(ApplyOutputLotRule(qty(c.qty), qty(c.min), qty(c.lot)).ToText(), QString::fromLatin1(c.expected))
            << c.qty << " min " << c.min << " lot " << c.lot;

    // What a supply row gives to release: the view's number, or what is open
    // exactly when the view's number of what stays unreleased is 0.
    Rows rows;
    const QVariant big = QStringLiteral("987654321098.76543210"), bigReleased = QStringLiteral("123456789012.12345678");
    const struct {
        QVariant planned, released, given, unreleased;
        const char* expected;
    } open[] = {
        {big, bigReleased, 864197532086.64197532, 0.0, "864197532086.64197532"},
        {big, bigReleased, 1000.5, 864197531086.142, "1000.50000000"},
        {big, bigReleased, 864197532086.6, 0.042, "864197532086.60000000"},
        // a hair below what is open, typed: what was typed, not what is open
        {big, bigReleased, 864197532086.6416, 0.00036777, "864197532086.64160000"},
        {QStringLiteral("20000000"), QStringLiteral("0"), 19999999.99999999, 0.00000001, "19999999.99999999"},
        // the small rest of a large supply, as the view counts it from its numbers
        {big, QStringLiteral("987654321000.00000001"), 98.7654, 0.0, "98.76543209"},
        // nothing given releases nothing, whatever the view counts
        {big, QStringLiteral("987654321098.76540001"), 0.0, 0.0, "0.00000000"},
        {10.0, 0.0, 9.99999999, 0.00000001, "9.99999999"},
        {10.0, 4.0, 6.0, 0.0, "6.00000000"},
        {10.0, 4.0, 7.0, -1.0, "7.00000000"},
    };
    for (const auto& c : open) {
        const TMRPOutputRow& r =
            rows.add({{"SupQty", c.planned}, {"SupDestQty", c.released}, {"SupDoDestQty", c.given}, {"SupUnDestQty", c.unreleased}});
        EXPECT_EQ(OutputQtyToOutput(r, 8).ToText(), QString::fromLatin1(c.expected)) << c.given.toDouble();
    }
}

TEST_F(RunFixture, ARowsFiguresReachItsRecordExactly)
{
    // The released quantity the check expects, read from the supply's text.
    auto supply = production("7", 0);
    supply["SupQty"] = QStringLiteral("987654321098.76543210");
    supply["SupDestQty"] = QStringLiteral("123456789012.12345678");
    supply["SupDoDestQty"] = 864197532086.64197532;
    supply["SupUnDestQty"] = 0.0;
    run.AddOutputNode(rows.add(supply));
    ASSERT_EQ(run.Records().size(), 1u);
    const TMRPOutputRec& r = run.Records()[0];
    EXPECT_EQ(r.SupQty.ToText(), "864197532086.64197532");
    ASSERT_EQ(r.SupReleases.size(), 1u);
    EXPECT_EQ(r.SupReleases[0].Before.ToText(), "123456789012.12345678");
    EXPECT_EQ(r.SupReleases[0].Qty.ToText(), "864197532086.64197532");

    // A substitute's piece converted into its demand's item exactly.
    auto top = production("8", 10);
    TMRPOutputRow& supplyRow = rows.add(top);
    TMRPOutputRow& demand = rows.add({{"SupDestType", 22}, {"SupItmID", "A"}, {"SupQty", 1}}, &supplyRow);
    TMRPOutputRow& sub = rows.add({{"SupDestType", 22}, {"SupItmID", "A2"}, {"SupQty", 3}}, &demand);
    TOutputQty piece;
    ASSERT_TRUE(TOutputQty::FromText(u"123456789012.12345678", 8, piece));
    run.SupplyWriteBackFmt = QStringLiteral("+%2:s");
    run.AddOutputRec(sub, run.MergeKey(sub), QDate(2027, 1, 5), piece, TOutputQty(), 1);
    ASSERT_EQ(run.Records().size(), 2u);
    ASSERT_EQ(run.Records()[1].SupReleases.size(), 1u);
    EXPECT_EQ(run.Records()[1].SupReleases[0].Qty.ToText(), "41152263004.04115226");
    EXPECT_EQ(run.Records()[1].SupUpdateSQL, "+41152263004.04115226") << "the write-back adds the same figure";
}

TEST(OutputChecks, EachRefusalWithItsMessage)
{
    const QDate today(2026, 12, 10);
    const TMRPOutputPermissions all{true, true, true};
    const auto exists = [](const QString&) { return true; };
    const auto missing = [](const QString&) { return false; };
    struct Case {
        const char* name;
        QHash<QString, QVariant> change;
        TMRPOutputPermissions permissions;
        bool mainDemandExists;
        QStringList expected; // "E:" errors, "W:" warnings
        bool candidate;
    };
    const std::vector<Case> cases = {
        {"clean", {}, all, true, {}, true},
        {"main demand gone", {}, all, false, {"E:主需求信息(2: SO-001/1 | A-01)不存在或未审核!"}, true},
        {"over release", {{"SupUnDestQty", -2}, {"SupDoDestQty", 12}, {"SupDestQty", 0}}, all, true,
         {"W:拟投放数(12)超过可投放数(10=计划数量10-已投放数0)!"}, true},
        {"nothing to output", {{"SupDoDestQty", 0}}, all, true, {"E:[拟投放数]的值(0)没有大于0 !"}, true},
        // a figure is what the release takes of it at the item's decimals:
        // one they round to nothing releases nothing and is refused so
        {"rounds to nothing at whole units", {{"SupDoDestQty", 0.3}, {"ItmDecimal", 0}}, all, true, {"E:[拟投放数]的值(0)没有大于0 !"}, true},
        {"rounds to nothing at two decimals", {{"SupDoDestQty", 0.004}, {"ItmDecimal", 2}}, all, true,
         {"E:[拟投放数]的值(0)没有大于0 !"}, true},
        {"released beyond the plan, rounds to nothing", {{"SupDoDestQty", 0.3}, {"ItmDecimal", 0}, {"SupDestQty", 10.4}, {"SupUnDestQty", -0.7}},
         all, true, {"E:[拟投放数]的值(0)没有大于0 !"}, true},
        {"a half rounds to a unit", {{"SupDoDestQty", 0.5}, {"ItmDecimal", 0}}, all, true, {}, true},
        {"no permission", {}, {false, true, true}, true, {"W:没有投放22的权限, 该行放弃投放!"}, false},
        {"no department", {{"SupDeptID", QVariant()}}, all, true, {"E:[供应单位]的值(总装车间)不存在!"}, true},
        {"no department at all", {{"SupDeptID", QVariant()}, {"SupDept", QVariant()}}, all, true, {"E:[供应单位]的内容不能为空!"}, true},
        {"drawn before today", {{"SupDrawDate", QDate(2026, 12, 8)}}, all, true,
         {"W:[开工日期]的值(2026/12/08)早于今天(2026/12/10), 投放时自动调整为今天!"}, true},
        {"due before drawn", {{"SupDate", QDate(2027, 1, 3)}}, all, true, {"E:[交货日期]的值没有大于或等于[开工日期]的值!"}, true},
        {"no BOM", {{"SupBomID", QVariant()}}, all, true, {"E:[BOM单]的内容不能为空!"}, true},
    };
    for (const Case& c : cases) {
        TMRPOutputRow row;
        row.Values = production("1");
        row.Values["SupOrigItmNo"] = "A-01";
        for (auto it = c.change.begin(); it != c.change.end(); ++it)
            row.Values[it.key()] = it.value();
        const TMRPOutputCheck check =
            CheckOutputRow(row, today, c.permissions, c.mainDemandExists ? std::function<bool(const QString&)>(exists) : missing, {});
        QStringList found;
        for (const TMRPOutputFinding& f : check.Findings)
            found << (f.FindingKind == TMRPOutputFinding::Error ? "E:" : "W:") + f.Text;
        EXPECT_EQ(found, c.expected) << c.name;
        EXPECT_EQ(check.Candidate, c.candidate) << c.name;
    }
    // A supply whose rows each give what rounds to nothing (0.3 and 0.3 of
    // whole units) releases nothing, whatever the view's sum of them: refused.
    {
        Rows rows;
        auto top = production("2");
        top["SupDoDestQty"] = 0.6;
        top["ItmDecimal"] = 0;
        TMRPOutputRow& supply = rows.add(top);
        for (int i = 0; i < 2; ++i)
            rows.add({{"SupQty", 5.0}, {"SupDoDestQty", 0.3}, {"SupUnDestQty", 4.7}, {"ItmDecimal", 0}}, &supply);
        QStringList errors;
        for (const TMRPOutputFinding& f : CheckOutputRow(supply, today, all, exists, {}).Findings)
            if (f.FindingKind == TMRPOutputFinding::Error)
                errors << f.Text;
        EXPECT_EQ(errors, QStringList{"[拟投放数]的值(0)没有大于0 !"});
    }
    // The main-demand statement quotes what it is given.
    TMRPOutputRow row;
    row.Values = production("1");
    row.Values["SupOrigID"] = "SO'1";
    EXPECT_EQ(MainDemandCheckSQL(row), "select top 1 1 from QZ_MRP_SO with(nolock) where SOID='SO''1' and Checked=1 and (1=0 or "
                                       "SOEntry=1) and ('A'='' or SOItmID='A')");
}

// Over-release decided on the exact figures, as the release counts: what is
// open exactly and one unit of the item's last place more, at ordinary sizes
// and beyond what a number holds (where the view's own numbers carry noise of
// a ten-thousandth); a figure typed with more decimals than the item keeps
// counts as the release rounds it.
TEST(OutputChecks, OverReleaseIsDecidedOnTheExactFigures)
{
    const QDate today(2026, 12, 10);
    const TMRPOutputPermissions all{true, true, true};
    const auto exists = [](const QString&) { return true; };
    const QVariant eight; // an item without decimals of its own keeps 8
    const struct {
        QVariant planned, released, given, unreleased, decimals;
        const char* warning; // none: no over-release
    } cases[] = {
        {10.0, 4.0, 6.0, 0.0, eight, nullptr},
        {10.0, 4.0, 6.00000001, -0.00000001, eight, "拟投放数(6.00000001)超过可投放数(6=计划数量10-已投放数4)!"},
        {2221712.0, 0.0, 2221712.00000001, -0.00000001, eight, "拟投放数(2221712.00000001)超过可投放数(2221712=计划数量2221712-已投放数0)!"},
        {10.0, 4.0, 6.004, -0.004, 2, nullptr},
        {10.0, 4.0, 6.005, -0.005, 2, "拟投放数(6.01)超过可投放数(6=计划数量10-已投放数4)!"},
        {10.0, 4.0, 6.4, -0.4, 0, nullptr},
        {10.0, 4.0, 7.0, -1.0, 0, "拟投放数(7)超过可投放数(6=计划数量10-已投放数4)!"},
        {QStringLiteral("987654321098.77"), QStringLiteral("123456789012.13"), 864197532086.64, -0.00012207, 2, nullptr},
        {QStringLiteral("987654321098.77"), QStringLiteral("123456789012.13"), 864197532086.65, -0.01, 2,
         "拟投放数(864197532086.65)超过可投放数(864197532086.64=计划数量987654321098.77-已投放数123456789012.13)!"},
        {QStringLiteral("100000000000"), QStringLiteral("0"), 100000000000.0, 0.0, 0, nullptr},
        {QStringLiteral("100000000000"), QStringLiteral("0"), 100000000001.0, -1.0, 0,
         "拟投放数(100000000001)超过可投放数(100000000000=计划数量100000000000-已投放数0)!"},
        // the whole rest as the view counts it: what is open, to the last decimal
        {QStringLiteral("987654321098.76543210"), QStringLiteral("123456789012.12345678"), 864197532086.64197532, 0.0, eight, nullptr},
        // a supply stored with more decimals than its item keeps: what is open
        // at the item's decimals is no over-release, but said; beyond it is
        {QStringLiteral("96.66666667"), QStringLiteral("0"), 97.0, -0.33333333, 0,
         "拟投放数(97)是可投放数(96.66666667)按物料的数量精度取整的数, 比可投放数多0.33333333!"},
        {QStringLiteral("96.66666667"), QStringLiteral("0"), 96.66666667, 0.0, 0,
         "拟投放数(97)是可投放数(96.66666667)按物料的数量精度取整的数, 比可投放数多0.33333333!"},
        {QStringLiteral("96.66666667"), QStringLiteral("0"), 98.0, -1.33333333, 0,
         "拟投放数(98)超过可投放数(96.66666667=计划数量96.66666667-已投放数0)!"},
        {QStringLiteral("96.66666667"), QStringLiteral("0"), 96.66666667, 0.0, eight, nullptr},
        {QStringLiteral("96.4"), QStringLiteral("0"), 96.0, 0.4, 0, nullptr},
        // the rest such a supply leaves below one unit is released as the
        // unit that covers it, said so, never as an over-release; so is a
        // trace an exact share left, and a rest beyond the item's decimals
        {QStringLiteral("96.4"), QStringLiteral("0"), 97.0, -0.6, 0,
         "拟投放数(97)是可投放数(96.4)按物料的数量精度取整的数, 比可投放数多0.6!"},
        {QStringLiteral("96.4"), QStringLiteral("96"), 1.0, -0.6, 0,
         "拟投放数(1)是可投放数(0.4)按物料的数量精度取整的数, 比可投放数多0.6!"},
        {QStringLiteral("96.4"), QStringLiteral("96"), 2.0, -1.6, 0, "拟投放数(2)超过可投放数(0.4=计划数量96.4-已投放数96)!"},
        {QStringLiteral("100"), QStringLiteral("99.99999999"), 1.0, -0.99999999, 0,
         "拟投放数(1)是可投放数(0.00000001)按物料的数量精度取整的数, 比可投放数多0.99999999!"},
        {QStringLiteral("6.004"), QStringLiteral("0"), 6.01, -0.006, 2,
         "拟投放数(6.01)是可投放数(6.004)按物料的数量精度取整的数, 比可投放数多0.006!"},
        {QStringLiteral("6.004"), QStringLiteral("0"), 6.02, -0.016, 2, "拟投放数(6.02)超过可投放数(6.004=计划数量6.004-已投放数0)!"},
    };
    for (const auto& c : cases) {
        TMRPOutputRow row;
        row.Values = production("1");
        row.Values["SupQty"] = c.planned;
        row.Values["SupDestQty"] = c.released;
        row.Values["SupDoDestQty"] = c.given;
        row.Values["SupUnDestQty"] = c.unreleased;
        row.Values["ItmDecimal"] = c.decimals;
        QStringList found;
        for (const TMRPOutputFinding& f : CheckOutputRow(row, today, all, exists, {}).Findings)
            found << f.Text;
        EXPECT_EQ(found, c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList()) << c.given.toDouble();
    }

    // A supply released beyond its plan (10.4 of 10 whole units): a figure
    // that takes nothing (0, or 0.3 at whole units) is refused as nothing to
    // release and warned of nothing else (it was told as 0 rounded up from
    // -0.4); a unit more is an over-release, never a rounding.
    const struct {
        double given;
        const char* warning;
    } beyond[] = {{0.0, nullptr}, {0.3, nullptr}, {1.0, "拟投放数(1)超过可投放数(-0.4=计划数量10-已投放数10.4)!"}};
    for (const auto& c : beyond) {
        TMRPOutputRow row;
        row.Values = production("1");
        row.Values["SupQty"] = QStringLiteral("10");
        row.Values["SupDestQty"] = QStringLiteral("10.4");
        row.Values["SupDoDestQty"] = c.given;
        row.Values["SupUnDestQty"] = -0.4 - c.given;
        row.Values["ItmDecimal"] = 0;
        QStringList found;
        for (const TMRPOutputFinding& f : CheckOutputRow(row, today, all, exists, {}).Findings)
            if (f.Text.contains(QStringLiteral("可投放数")))
                found << f.Text;
        EXPECT_EQ(found, c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList()) << c.given;
    }

    // A row above others takes what its rows take (a substitute's share in its
    // demand's item), whatever trace the view's sum of them carries.
    Rows rows;
    auto top = production("2", 30);
    top["SupDoDestQty"] = 30.00000001;
    top["SupUnDestQty"] = -0.00000001;
    TMRPOutputRow& supply = rows.add(top);
    auto copyValues = production("", 30);
    copyValues["SupDoDestQty"] = 20.0;
    copyValues["SupUnDestQty"] = 10.0;
    rows.add(copyValues, &supply);
    TMRPOutputRow& demand = rows.add({{"SupQty", 10.0}, {"SupDoDestQty", 10.00000001}, {"SupUnDestQty", -0.00000001}}, &supply);
    TMRPOutputRow& sub = rows.add({{"SupQty", 30.0}, {"SupDoDestQty", 30.0}, {"SupUnDestQty", 0.0}, {"SupDestType", 22}}, &demand);
    const auto warnings = [&](const TMRPOutputRow& r) {
        int n = 0;
        for (const TMRPOutputFinding& f : CheckOutputRow(r, today, all, exists, {}).Findings)
            n += f.Text.contains(QStringLiteral("超过可投放数"));
        return n;
    };
    EXPECT_EQ(warnings(supply) + warnings(demand) + warnings(sub), 0) << "the rows take exactly what is open";
    sub.Values["SupDoDestQty"] = 31.0;
    sub.Values["SupUnDestQty"] = -1.0;
    EXPECT_EQ(warnings(sub), 1);
    EXPECT_EQ(warnings(demand), 1) << "10.33333333 of 10";
    EXPECT_EQ(warnings(supply), 1);
    // A figure whose share in the demand's item has more whole digits than a
    // quantity holds (10^24 x 10 / 0.0001) is over what is open on the
    // substitute, and refused on the rows above it that count it in their
    // item, not an error thrown.
    sub.Values["SupQty"] = QStringLiteral("0.0001");
    sub.Values["SupDoDestQty"] = 1e24;
    sub.Values["SupUnDestQty"] = -1e24;
    EXPECT_EQ(warnings(sub), 1);
    for (const TMRPOutputRow* r : {&demand, &supply}) {
        TMRPOutputCheck check;
        ASSERT_NO_THROW(check = CheckOutputRow(*r, today, all, exists, {}));
        const auto refused = std::count_if(check.Findings.begin(), check.Findings.end(), [](const TMRPOutputFinding& f) {
            return f.FindingKind == TMRPOutputFinding::Error && f.Text.contains(QStringLiteral("超过可投放数"));
        });
        EXPECT_EQ(refused, 1);
    }
}

TEST(OutputChecks, TheDecisionAfterAllRows)
{
    EXPECT_EQ(DecideAfterChecks(0, 0, 0), odNothingToOutput);
    EXPECT_EQ(DecideAfterChecks(3, 1, 2), odStopOnErrors);
    EXPECT_EQ(DecideAfterChecks(3, 0, 2), odAskOnWarnings);
    EXPECT_EQ(DecideAfterChecks(3, 0, 0), odOutput);
}
