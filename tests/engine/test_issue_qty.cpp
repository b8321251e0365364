// The issue quantity of a BOM line, one rule for the plan and the released
// material list: hand-worked lines with yield, the item's default steps, the
// line's steps or plain rate, fixed lines and rounding; hostile step texts;
// lines of one parent that share their pieces' quantities only when alike.
#include "untMRPIssueQty.h"
#include "untMRPSupplyPieces.h"
#include "untMRPUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>

using namespace untMRPIssueQty;

namespace {

struct IssueCase {
    const char* name;
    double parentQty;
    double bomQty, bomBaseQty, percent, yield;
    bool fixed;
    const char* lossText;
    int decimals;
    bool putInteger;
    bool divide;
    double qty;      // what is issued and planned
    double loss;     // of which loss (yield included)
};

TEST(IssueQty, HandWorkedLines)
{
    const IssueCase cases[] = {
        // PT-601: 4 screws for each of 650 motors, default steps 1000 / 2 % and above / 1 %
        {"item default steps", 650, 4, 1, 100, 100, false, "1000:2%|1%", 0, true, false, 2636, 36},
        // 120 and 2.4 of loss: 122.4 screws are consumed, so 123 are issued,
        // 120 net and 3 loss (the whole unit the rounding adds counts as loss)
        {"item default steps on 30", 30, 4, 1, 100, 100, false, "1000:2%|1%", 0, true, false, 123, 3},
        {"item default steps on 75", 75, 4, 1, 100, 100, false, "1000:2%|1%", 0, true, false, 306, 6},
        {"item default steps on 450", 450, 4, 1, 100, 100, false, "1000:2%|1%", 0, true, false, 1828, 28},
        // 75 of a line with a plain 5 % and with the steps 2|100:3%
        {"plain rate", 650, 3, 26, 100, 100, false, "5.00000000%", 2, false, false, 78.75, 3.75},
        {"line steps", 650, 3, 26, 100, 100, false, "2|100:3%", 2, false, false, 79.25, 4.25},
        // yield 80 and 10 % on top: 100 gives 125 and 12.5
        {"yield and rate", 100, 1, 1, 100, 80, false, "10%", 2, false, false, 137.5, 37.5},
        // the divide formula: 125 ÷ 0.9
        {"yield and rate, divide", 100, 1, 1, 100, 80, false, "10%", 2, false, true, 138.89, 38.89},
        // a fixed line ignores the parent quantity and its yield
        {"fixed", 650, 3, 1, 100, 50, true, "", 0, false, false, 3, 0},
        {"half the percent", 100, 2, 1, 50, 100, false, "", 0, false, false, 100, 0},
        {"no loss control", 650, 1, 1, 100, 100, false, "", 0, true, false, 650, 0},
        {"whole units round up", 7, 0.3, 1, 100, 100, false, "", 1, true, false, 3, 0},
        // the rounding to the item's decimals comes after yield and loss, and up
        {"0.4 of a whole unit", 1, 0.4, 1, 100, 100, false, "", 0, true, false, 1, 0},
        // a whole-unit line's net is shown rounded up, the rest of its quantity is loss
        {"0.333 at 80 % yield", 100, 0.333, 1, 100, 80, false, "", 0, true, false, 42, 8},
        {"one at 80 % yield", 1, 1, 1, 100, 80, false, "", 0, true, false, 2, 1},
        {"two decimals up", 1, 3.454, 1, 100, 100, false, "", 2, false, false, 3.46, 0},
        // a decimal line's net is shown rounded up too, the loss the rest:
        // 1.01 and 1 beside 2.01, not 1.00 and 1.00
        {"decimal net and loss", 1, 1.004, 1, 100, 100, false, "100%", 2, false, false, 2.01, 1},
        {"decimal net, yield and loss", 3, 1.001, 1, 100, 90, false, "10%", 2, false, false, 3.68, 0.67},
        // millions of a whole part stay as they are: no last-digit residue adds a unit
        {"millions stay whole", 4191460, 1, 1, 100, 100, false, "", 0, true, false, 4191460, 0},
        {"millions times two", 4191459, 2, 1, 100, 100, false, "", 0, true, false, 8382918, 0},
    };
    for (const IssueCase& c : cases) {
        TIssueLine line;
        line.BomQty = line.BomUQty = c.bomQty;
        line.BomBaseQty = c.bomBaseQty;
        line.BomPercent = c.percent;
        line.BomPrdOkRate = c.yield;
        line.BomFixed = c.fixed;
        line.PutLossRate = QString::fromUtf8(c.lossText);
        line.ItmDecimal = c.decimals;
        line.PutInteger = c.putInteger;
        ASSERT_EQ(CheckIssueLine(line), ibNone) << c.name;
        const TIssueQty q = CalcIssueQty(line, c.parentQty, true, c.divide);
        EXPECT_DOUBLE_EQ(q.Qty, c.qty) << c.name;
        EXPECT_DOUBLE_EQ(q.Loss, c.loss) << c.name;
        // the figures a material list shows add up to what it issues
        EXPECT_DOUBLE_EQ(untMRPUtils::RoundTo(q.Net + q.Loss, 8), q.Qty) << c.name;
        EXPECT_DOUBLE_EQ(untMRPUtils::RoundTo(q.NetX + q.LossX, 8), q.Qty) << c.name;
        // the plan's explosion asks for the quantity alone
        EXPECT_DOUBLE_EQ(IssueQty(line, ParseLossSteps(line.PutLossRate), c.parentQty, true, c.divide), c.qty) << c.name;
    }
}

TEST(IssueQty, ALossExactlyHalfwayOnTheEighthDecimalGoesToTheEvenNeighbour)
{
    // Half of each quantity lies exactly halfway between two eighth decimals.
    const struct {
        double qty, loss;
    } cases[] = {
        {5e-8, 2e-8},                 // 2.5 → 2
        {2.7e-7, 1.4e-7},             // 13.5 → 14
        {1.3e-7, 6e-8},               // 6.5 → 6
        {24.69135781, 12.3456789},    // ...890.5 → ...890
        {24.69135783, 12.34567892},   // ...891.5 → ...892
        {-5e-8, -2e-8},               // -2.5 → -2
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StepLossQty(false, c.qty, 50), c.loss) << "half of " << c.qty;
}

TEST(IssueQty, LinesThatCannotBeWorkedOutAreNamed)
{
    TIssueLine line;
    for (double base : {0.0, -1.0, std::nan("")}) {
        line.BomBaseQty = base;
        EXPECT_EQ(CheckIssueLine(line), ibBaseQty) << base;
    }
    line.BomBaseQty = 1;
    for (double yield : {0.0, -50.0, std::nan("")}) {
        line.BomPrdOkRate = yield;
        EXPECT_EQ(CheckIssueLine(line), ibYield) << yield;
    }
    line.BomFixed = true;   // a fixed line takes no yield
    EXPECT_EQ(CheckIssueLine(line), ibNone);
}

// Texts from the database are not always the editor's: whatever they hold,
// the evaluation ends, adds no negative or endless loss and reads what it
// cannot read as nothing.
TEST(IssueQty, HostileStepTextsAreReadSafely)
{
    const struct {
        const char* text;
        double qty;
        double loss;
    } cases[] = {
        {"garbage", 100, 0},
        {"%%%|||:::", 100, 0},
        {"-5", 100, 0},                 // a fixed step that would take away
        {"100:-3%|2%", 250, 3},         // a negative rate charges nothing
        {"-100:3%|2%", 250, 5},         // a bound below the last counts no width
        {"1e999%", 100, 0},             // beyond a double: unreadable
        {"nan%", 100, 0},
        {"inf|5%", 100, 5},
        {"1e308|1e308", 100, 0},        // a sum beyond a double adds nothing
        {"1e300%", 1e300, 0},           // a loss beyond a double adds nothing
        {"5%", -10, 0},                 // a negative quantity has no loss
        {":|:%|:%-|5", 100, 5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StepsLossQty(false, QString::fromUtf8(c.text), c.qty, 0), c.loss) << c.text;

    // Many steps: every one of 2,000 steps of 1 % on 1 unit each.
    QString many;
    for (int i = 1; i <= 2000; ++i)
        many += QStringLiteral("%1:1%|").arg(i);
    EXPECT_NEAR(StepsLossQty(false, many, 2000, 0), 20, 1e-9);
    EXPECT_DOUBLE_EQ(StepsLossQty(true, QStringLiteral("100%|200%"), 50, 0), 0);
}

TEST(IssueQty, TheLossTextOfALineFollowsTheItemsLossControl)
{
    const QString sql = BuildIssueLossTextSQL(QStringLiteral("b"), QStringLiteral("t"));
    EXPECT_EQ(sql, QStringLiteral("(case t.ItmPutLossType when 1 then null when 2 then t.ItmPutLossRate else (case when "
                                  "b.BomPutLossRate<>'' then b.BomPutLossRate else cast(b.BomLossRate as varchar(20))+'%' "
                                  "end) end)"));
    EXPECT_TRUE(BuildIssueLossTextSQL(QStringLiteral("b"), QStringLiteral("t"), true).contains(QStringLiteral("+'%%'")));
}

} // namespace

namespace {

using untMRPSupplyPieces::LinePieces;
using untMRPSupplyPieces::TLinePieces;
using untMRPSupplyPieces::TParentLines;
using untMRPSupplyPieces::TPieceLine;
using untMRPSupplyPieces::TPieceParent;
using untMRPSupplyPieces::TSupplyPiece;

void ExpectSamePieces(const TLinePieces& got, const TLinePieces& want)
{
    EXPECT_EQ(got.Total, want.Total);
    EXPECT_EQ(got.Qtys, want.Qtys);
    EXPECT_EQ(got.InEffect, want.InEffect);
}

} // namespace

TEST(LinePieces, LinesOfAParentShareTheirQuantitiesOnlyWhenEveryFigureIsAlike)
{
    // A parent of three pieces starting on days 100, 130 and 160.
    TPieceParent parent;
    parent.Qty = 25.5;
    parent.Start = 100;
    const std::vector<TSupplyPiece> pieces{{1, 2, 10.3, 102, 100}, {2, 2, 7.7, 132, 130}, {3, 2, 7.5, 162, 160}};
    TPieceLine base;
    base.Issue.BomQty = base.Issue.BomUQty = 3;
    base.Issue.BomBaseQty = 2;
    base.Issue.BomPrdOkRate = 90;
    base.Issue.ItmDecimal = 2;
    base.Steps = ParseLossSteps(QStringLiteral("5%"));
    const struct {
        const char* figure;
        void (*change)(TPieceLine&);
    } changes[] = {
        {"quantity", [](TPieceLine& l) { l.Issue.BomQty = l.Issue.BomUQty = 4; }},
        {"line's own unit", [](TPieceLine& l) { l.UseStdQty = false; l.Issue.BomUQty = 1.5; l.Factor = 2; }},
        {"unit factor", [](TPieceLine& l) { l.UseStdQty = false; l.Factor = 1.25; }},
        {"percent", [](TPieceLine& l) { l.Issue.BomPercent = 50; }},
        {"base quantity", [](TPieceLine& l) { l.Issue.BomBaseQty = 3; }},
        {"yield", [](TPieceLine& l) { l.Issue.BomPrdOkRate = 80; }},
        {"fixed", [](TPieceLine& l) { l.Issue.BomFixed = true; }},
        {"decimals", [](TPieceLine& l) { l.Issue.ItmDecimal = 0; }},
        {"whole units", [](TPieceLine& l) { l.Issue.PutInteger = true; }},
        {"loss steps", [](TPieceLine& l) { l.Steps = ParseLossSteps(QStringLiteral("20:1|10%")); }},
        {"no loss", [](TPieceLine& l) { l.Steps = ParseLossSteps(QString()); }},
        {"ends before the last piece", [](TPieceLine& l) { l.EndDay = 150; }},
        {"begins after the first piece", [](TPieceLine& l) { l.BeginDay = 120; }},
    };
    const TLinePieces own = LinePieces(base, parent, pieces, false);
    for (const auto& c : changes) {
        SCOPED_TRACE(c.figure);
        TPieceLine other = base;
        c.change(other);
        const TLinePieces want = LinePieces(other, parent, pieces, false);
        // each change alone makes the line issue otherwise
        ASSERT_TRUE(want.Total != own.Total || want.Qtys != own.Qtys);
        TParentLines worked;
        ExpectSamePieces(worked.Pieces(base, parent, pieces, false), own);
        ExpectSamePieces(worked.Pieces(other, parent, pieces, false), want);
        ExpectSamePieces(worked.Pieces(base, parent, pieces, false), own);
        const TPieceLine copy = other;
        ExpectSamePieces(worked.Pieces(copy, parent, pieces, false), want);
    }

    // Another parent, or the other loss mode, works the same line out anew.
    TParentLines worked;
    ExpectSamePieces(worked.Pieces(base, parent, pieces, false), own);
    TPieceParent bigger = parent;
    bigger.Qty = 40;
    const std::vector<TSupplyPiece> morePieces{{1, 2, 20, 102, 100}, {2, 2, 20, 132, 130}};
    ExpectSamePieces(worked.Pieces(base, bigger, morePieces, false), LinePieces(base, bigger, morePieces, false));
    ExpectSamePieces(worked.Pieces(base, bigger, morePieces, true), LinePieces(base, bigger, morePieces, true));
    ExpectSamePieces(worked.Pieces(base, parent, pieces, false), own);

    // As the explosion asks: a page's parents each in its own place, their
    // pieces made in turn into one vector, a parent of one order between.
    {
        TPieceParent single = parent;
        single.Qty = 7;
        const std::vector<TPieceParent> page{parent, single, bigger, parent};
        const std::vector<std::vector<TSupplyPiece>> made{pieces, {}, morePieces, pieces};
        TParentLines inTurn;
        std::vector<TSupplyPiece> current;
        for (size_t at = 0; at < page.size(); ++at) {
            SCOPED_TRACE(at);
            current = made[at];
            for (int line = 0; line < 2; ++line)
                ExpectSamePieces(inTurn.Pieces(base, page[at], current, false), LinePieces(base, page[at], made[at], false));
        }
    }

    // A parent of many different lines: those beyond the kept ones are right too.
    std::vector<TPieceLine> lines(40, base);
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].Issue.BomQty = lines[i].Issue.BomUQty = 1 + double(i) / 4;
    for (int round = 0; round < 2; ++round)
        for (const TPieceLine& line : lines) {
            SCOPED_TRACE(line.Issue.BomQty);
            ExpectSamePieces(worked.Pieces(line, parent, pieces, false), LinePieces(line, parent, pieces, false));
        }
}

// Any line at ordinary sizes (a fixed seed over yields above and below 100,
// hostile and stepped loss texts, every count of decimals, whole units):
// the net shown is never below the net usage, net and loss lie on the item's
// unit and add up to the quantity, with and without the yield, no loss shows
// no loss rate, and the quantity is the one the plan's explosion counts.
TEST(IssueQty, ShownFiguresAddUpOnAnyLine)
{
    std::mt19937_64 rng(7);
    const auto pick = [&rng](std::initializer_list<double> v) { return *(v.begin() + rng() % v.size()); };
    const char* const lossTexts[] = {"", "10%", "100%", "1000:2%|1%", "2|100:3%", "-10%", "0.5", "33.33%"};
    int bad = 0;
    for (int i = 0; i < 100000 && bad < 10; ++i) {
        TIssueLine line;
        line.BomQty = line.BomUQty = pick({0.3, 1.004, 1.001, 0.333, 4, 0.7, 1.33, 2.5, 0.123456789, 3.14159, 1e-5, 7});
        line.BomBaseQty = pick({1, 3, 7, 26, 0.3});
        line.BomPercent = pick({100, 50, 33.3});
        line.BomPrdOkRate = pick({100, 90, 80, 99.9, 120, 33});
        line.BomFixed = rng() % 10 == 0;
        line.PutLossRate = QString::fromUtf8(lossTexts[rng() % std::size(lossTexts)]);
        line.ItmDecimal = int(rng() % 10) - 1;
        line.PutInteger = rng() % 3 == 0;
        const double parent = pick({1, 3, 7, 100, 650, 0.5, 12345.678, 98765.4321, 4191459});
        const bool divide = rng() % 2;
        const TIssueQty q = CalcIssueQty(line, parent, true, divide);
        const double unit = line.PutInteger ? 1 : std::pow(10.0, -q.Decimals);
        const auto onUnit = [unit](double v) { return std::fabs(v / unit - std::round(v / unit)) < 1e-6 + std::fabs(v / unit) * 1e-15; };
        const auto same = [unit](double a, double b) { return std::fabs(a - b) <= unit * 1e-6 + std::fabs(b) * 1e-15; };
        const double net = (line.BomFixed ? 1 : parent) * line.BomQty * line.BomPercent / 100 / line.BomBaseQty;
        std::string why;
        if (!same(q.Net + q.Loss, q.Qty) || !same(q.NetX + q.LossX, q.Qty))
            why += " net and loss beside the quantity";
        if (q.Loss < 0 || q.LossX < 0)
            why += " negative loss";
        if ((q.Loss <= 0 && q.LossRate != 0) || (q.LossX <= 0 && q.LossRateX != 0))
            why += " a loss rate beside no loss";
        if (!onUnit(q.Net) || !onUnit(q.Loss) || !onUnit(q.NetX) || !onUnit(q.LossX))
            why += " off the item's unit";
        if (q.Net < q.Qty && q.Net < net * (1 - 1e-12) - 1e-8)
            why += " net below the usage";
        if (q.Qty != IssueQty(line, ParseLossSteps(line.PutLossRate), parent, true, divide))
            why += " not the plan's quantity";
        if (!why.empty()) {
            ++bad;
            ADD_FAILURE() << why << ": " << parent << " of a line of " << line.BomQty << " per " << line.BomBaseQty << ", "
                          << line.BomPercent << " %, yield " << line.BomPrdOkRate << (line.BomFixed ? ", fixed" : "") << ", loss '"
                          << line.PutLossRate.toStdString() << "', " << line.ItmDecimal << " decimals" << (line.PutInteger ? ", whole" : "")
                          << (divide ? ", divide" : "") << std::setprecision(17) << ": " << q.Qty << " = " << q.Net << " + " << q.Loss
                          << " = " << q.NetX << " + " << q.LossX;
        }
    }
}

TEST(SplitSupply, PeriodsTakeTheSupplyAndItsRestGoesToItsOwnPeriodOrTheLastHint)
{
    using untMRPSupplyPieces::SplitSupply;
    // Four weekly periods; the supply is due in the fourth (period 3).
    TPlanPeriods periods;
    for (int w = 0; w < 4; ++w)
        periods.push_back({ppkNormal, 46000.0 + 7 * w, 46006.0 + 7 * w});
    TPieceParent parent;
    parent.Due = 46023;
    parent.Start = 46020;
    parent.LeadDays = 3;
    const struct {
        const char* name;
        const char* hints;
        const char* qty;
        const char* released;
        std::vector<std::pair<int, std::string>> pieces;   // period, exact quantity
    } cases[] = {
        {"hints add up to the supply", "00=4\r\n01=6", "10", "0", {{0, "4.00000000"}, {1, "6.00000000"}}},
        {"hints beyond it cut from the last", "00=4\r\n01=6", "7", "0", {{0, "4.00000000"}, {1, "3.00000000"}}},
        {"the rest in its own period", "00=4\r\n01=6", "12.5", "0",
         {{0, "4.00000000"}, {1, "6.00000000"}, {3, "2.50000000"}}},
        {"a period's lines added up, unknown periods passed over", "01=1\r\n09=5\r\n01=2", "3", "0", {{1, "3.00000000"}}},
        // fifteen digits of each hint leave a trace (1e-3 and 1e-4 here) that
        // goes to the last hint's piece, not a piece of its own
        {"a trace the texts dropped in the last hint", "00=100000000000\r\n01=23456789012.345", "123456789012.3457", "0",
         {{0, "100000000000.00000000"}, {1, "23456789012.34570000"}}},
        {"more than the trace in its own period", "00=100000000000\r\n01=23456789012.345", "123456789012.3467", "0",
         {{0, "100000000000.00000000"}, {1, "23456789012.34500000"}, {3, "0.00170000"}}},
        {"a hint of nothing takes no piece and leaves no trace", "00=100000000000\r\n01=0\r\n02=23456789012.345", "123456789012.3462", "0",
         {{0, "100000000000.00000000"}, {2, "23456789012.34500000"}, {3, "0.00120000"}}},
        // the trace is bounded by the units of every hint given, the last
        // one's included, and reaches them exactly; a negative hint gives none
        {"a trace of exactly the text's unit", "01=100000000000", "100000000000.001", "0",
         {{1, "100000000000.00100000"}}},
        {"the last hint's unit counts to the trace", "00=100000000000\r\n01=100000000000", "200000000000.0015", "0",
         {{0, "100000000000.00000000"}, {1, "100000000000.00150000"}}},
        {"a negative hint's unit does not", "00=100000000000\r\n01=-100000000000\r\n02=1", "100000000001.0015", "0",
         {{0, "100000000000.00000000"}, {2, "1.00000000"}, {3, "0.00150000"}}},
        {"what was released taken off the earliest", "00=4\r\n01=6", "5", "5", {{1, "5.00000000"}}},
        {"released within a period", "00=4\r\n01=6", "8", "2", {{0, "2.00000000"}, {1, "6.00000000"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        parent.Hints = QString::fromLatin1(c.hints);
        const auto pieces = SplitSupply(parent, kvdec::Decimal::parse(c.qty), kvdec::Decimal::parse(c.released),
                                        periods, {});
        std::vector<std::pair<int, std::string>> got;
        for (const auto& p : pieces) {
            got.emplace_back(p.Piece.Period, p.Exact.toString());
            EXPECT_EQ(p.Piece.Qty, p.Exact.toDouble());
        }
        EXPECT_EQ(got, c.pieces);
    }
}
