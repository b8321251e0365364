// The arithmetic of the output supply tree on a plain tree made in the test:
// open rows, entering quantities in either unit, parents following their
// children, switching sub-rows, the spread over plan periods, the demands of
// a supply and the quantities and groups of substitutes. Rates and ratios of
// 0 leave a message on the row instead of dividing by zero.
#include "untMRPOutputSQL.h"
#include "untMRPOutputTree.h"

#include <gtest/gtest.h>
#include <cmath>
#include <QRegularExpression>
#include <deque>

// Checks the output tree functions against a Tree that implements TMRPOutputTreeAccess over plain
// Row structs. Each function under test reads rows through Parent, Child, Level, Get and GetText,
// and writes results back through Set and SetMessage. A test builds rows with Tree::add, parents
// before children, then calls the function and reads the Row fields directly. The PrintTo overload
// sits in the Qt namespace so that gtest finds it by argument-dependent lookup and prints QString
// values readably in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// One node of the test tree; the opaque pointers the access interface passes around are Row
// addresses.
struct Row {
    Row* parent = nullptr;
    std::vector<Row*> children;
    // Indexed by TMRPOutputQtyField; Tree::add fills six entries, and a null QVariant stands for
    // an empty quantity.
    QVariant q[6];
    QVariant qtyText, destText; // stored decimal texts, where the row keeps them
    QString message;
    // Counted by walking parents, so a root is level 0 and its child level 1.
    int level() const { return parent ? parent->level() + 1 : 0; }
    // Shorthand for the tests' checks; a null or invalid field reads as 0.
    double operator[](TMRPOutputQtyField f) const { return q[f].toDouble(); }
};

// Hands the functions under test a tree whose rows the test can set and inspect directly.
class Tree : public TMRPOutputTreeAccess {
public:
    // A deque keeps every Row at a fixed address while later rows are appended, so the parent and
    // child pointers stay valid.
    std::deque<Row> rows;
    // A row with planned and released quantity, open quantity as loaded.
    Row* add(Row* parent, double qty, double dest = 0, double rate = 1, double toRelease = 0)
    {
        rows.emplace_back();
        Row* r = &rows.back();
        r->parent = parent;
        if (parent)
            parent->children.push_back(r);
        // Example: add(nullptr, 30, 5, 2.5) gives a row with 30 planned, 5 released, nothing to
        // release yet and an open rest of 25.
        r->q[oqQty] = qty;
        r->q[oqDestQty] = dest;
        r->q[oqUnitRate] = rate;
        r->q[oqDoDestQty] = toRelease;
        // A rate of 0 leaves the converted quantity at 0 rather than dividing by zero.
        r->q[oqDoDestQtyU] = rate ? toRelease / rate : 0;
        // The open rest is what is neither released nor about to be, and it goes negative if more
        // is entered than planned.
        r->q[oqUnDestQty] = qty - dest - toRelease;
        return r;
    }
    // Read-only view of a node, for the const accessors.
    static const Row* row(const void* n) { return static_cast<const Row*>(n); }
    // The unused int only selects this writable overload for Set and SetMessage.
    static Row* row(const void* n, int) { return const_cast<Row*>(static_cast<const Row*>(n)); }
    const void* Parent(const void* n) const override { return row(n)->parent; }
    int ChildCount(const void* n) const override { return int(row(n)->children.size()); }
    const void* Child(const void* n, int i) const override { return row(n)->children[size_t(i)]; }
    int Level(const void* n) const override { return row(n)->level(); }
    QVariant Get(const void* n, TMRPOutputQtyField f) const override { return row(n)->q[f]; }
    QVariant GetText(const void* n, TMRPOutputQtyField f) const override
    {
        // Only the planned and released quantities carry texts; every other field answers with a
        // null QVariant.
        return f == oqQty ? row(n)->qtyText : f == oqDestQty ? row(n)->destText : QVariant();
    }
    // Writes the value unchanged, so a test sees exactly what the function stored, null included.
    void Set(const void* n, TMRPOutputQtyField f, const QVariant& v) override { row(n, 0)->q[f] = v; }
    void SetMessage(const void* n, const QString& t) override { row(n, 0)->message = t; }
};

} // namespace

TEST(OutputTree, OpenRowsNeedOpenQuantityAllTheWayUp)
{
    Tree t;
    // Fully released, so neither this row nor the child below it is open.
    Row* full = t.add(nullptr, 30, 30);
    Row* below = t.add(full, 10, 0);
    // A rest of 0.00000001 at the eighth decimal still makes the row open.
    Row* open = t.add(nullptr, 30, 29.99999999);
    // 0.1 + 0.2 is slightly above 0.3 as a double, so the rest is a binary trace and no quantity.
    Row* noise = t.add(nullptr, 0.3, 0.1 + 0.2);
    Row* nothingReleased = t.add(nullptr, 5, QVariant().toDouble());
    // Replaces the 0 with a null value, so the row has no released quantity at all.
    nothingReleased->q[oqDestQty] = QVariant();
    EXPECT_FALSE(IsOutputRowOpen(t, full));
    EXPECT_FALSE(IsOutputRowOpen(t, below)) << "a row under a fully released row";
    EXPECT_TRUE(IsOutputRowOpen(t, open));
    EXPECT_FALSE(IsOutputRowOpen(t, noise)) << "binary residue is no open quantity";
    EXPECT_TRUE(IsOutputRowOpen(t, nothingReleased)) << "an empty released quantity counts 0";
}

// Open or not is decided exactly, at any size: on the stored texts where a row
// keeps them, else on its numbers to the eighth decimal. A tolerance relative
// to the size took a rest under 0.98 of 987654321098.77 for none.
TEST(OutputTree, ARestBelowOneUnitOfAHugeSupplyIsOpen)
{
    // The first two text cases show that the texts outrank the numbers. In the second the numbers
    // are equal yet the row is open; in the third the numbers differ by 0.76 yet the row is
    // closed.
    const struct {
        const char* name;
        QVariant qtyText, destText;
        double qty, dest;
        bool open;
    } cases[] = {
        {"texts: a rest of 0.7654321", "987654321098.76543210", "987654321098.00000000", 987654321098.7654321, 987654321098.0, true},
        {"texts: a rest of 0.00000001", "987654321098.76543210", "987654321098.76543209", 987654321098.7654321, 987654321098.7654321, true},
        {"texts: all released", "987654321098.76543210", "987654321098.76543210", 987654321098.7654321, 987654321098.0, false},
        {"texts: released beyond the plan", "5", "5.00000001", 5, 5, false},
        {"texts: no released text counts 0", "987654321098.76543210", QVariant(), 987654321098.7654321, 987654321098.7654321, true},
        {"numbers: a rest of 0.64", QVariant(), QVariant(), 864197532086.64, 864197532086.0, true},
        {"numbers: all released", QVariant(), QVariant(), 864197532086.64, 864197532086.64, false},
    };
    for (const auto& c : cases) {
        Tree t;
        Row* supply = t.add(nullptr, c.qty, c.dest);
        supply->qtyText = c.qtyText;
        supply->destText = c.destText;
        // A child of 10 with nothing released, open only as long as its parent is.
        Row* below = t.add(supply, 10, 0);
        EXPECT_EQ(IsOutputRowOpen(t, supply), c.open) << c.name;
        EXPECT_EQ(IsOutputRowOpen(t, below), c.open) << c.name << ": a row below follows";
    }
}

TEST(OutputTree, EnteringAQuantityInEitherUnit)
{
    // Each row is planned 30 with 5 released. At a rate of 2.5, 10 in the stock unit is 4 in the
    // target unit, and 4 in the target unit is 10. Either way the rest is 30 - 5 - 10 = 15.
    const struct {
        const char* name;
        double rate;
        QVariant value;
        bool inStockUnit;
        double doDest;
        QVariant doDestU;
        double unDest;
        bool message;
    } cases[] = {
        {"stock unit", 2.5, 10.0, true, 10, 4.0, 15, false},
        {"target unit", 2.5, 4.0, false, 10, 4.0, 15, false},
        {"empty counts 0", 2.5, QVariant(), true, 0, 0.0, 25, false},
        {"more than open leaves a negative rest", 1, 40.0, true, 40, 40.0, -15, false},
        {"no rate: no converted quantity", 0, 10.0, true, 10, QVariant(), 15, true},
        {"no rate: target unit gives nothing", 0, 4.0, false, 0, 4.0, 25, true},
    };
    for (const auto& c : cases) {
        Tree t;
        Row* r = t.add(nullptr, 30, 5, c.rate);
        EditOutputQty(t, r, c.value, c.inStockUnit);
        EXPECT_DOUBLE_EQ((*r)[oqDoDestQty], c.doDest) << c.name;
        // Requires the converted quantity to be empty exactly when no conversion was possible,
        // here when the rate is 0.
        EXPECT_EQ(r->q[oqDoDestQtyU].isNull() || !r->q[oqDoDestQtyU].isValid(), !c.doDestU.isValid()) << c.name;
        if (c.doDestU.isValid()) {
            EXPECT_DOUBLE_EQ((*r)[oqDoDestQtyU], c.doDestU.toDouble()) << c.name;
        }
        // Even an empty converted quantity must read as a finite number, never an infinity or NaN
        // from dividing by a zero rate.
        EXPECT_TRUE(std::isfinite((*r)[oqDoDestQtyU])) << c.name;
        EXPECT_DOUBLE_EQ((*r)[oqUnDestQty], c.unDest) << c.name;
        // Only a rate of 0 leaves a message on the row.
        EXPECT_EQ(!r->message.isEmpty(), c.message) << c.name;
    }
}

// A supply of 30 with nothing to release yet, its copy row and a demand row
// of 10 carrying a substitute at 1:2 (20 planned for the demand's 10).
struct SubstituteTree {
    Tree t;
    // Nothing is released or to release yet, so each row's open rest equals its planned quantity.
    Row* supply = t.add(nullptr, 30, 0, 1, 0);
    Row* copy = t.add(supply, 30, 0, 1, 0);
    Row* demand = t.add(supply, 10, 0, 1, 0);
    // Unit rate 2: 20 of the substitute are the demand's 10.
    Row* sub = t.add(demand, 20, 0, 2, 0);
};

TEST(OutputTree, SwitchingASubstituteMovesItsOpenQuantityAndTheParentsFollow)
{
    SubstituteTree s;
    // The substitute's 20 to release become 10 in the demand's unit. They pass up as 10 for the
    // demand and 10 for the supply, leaving the supply 30 - 10 = 20 open.
    ToggleOutputRow(s.t, s.sub);
    EXPECT_DOUBLE_EQ((*s.sub)[oqDoDestQty], 20);
    EXPECT_DOUBLE_EQ((*s.sub)[oqDoDestQtyU], 10);
    EXPECT_DOUBLE_EQ((*s.sub)[oqUnDestQty], 0);
    EXPECT_DOUBLE_EQ((*s.demand)[oqDoDestQty], 10) << "20 of the substitute is 10 of the demand's item";
    EXPECT_DOUBLE_EQ((*s.demand)[oqUnDestQty], 0);
    EXPECT_DOUBLE_EQ((*s.supply)[oqDoDestQty], 10);
    EXPECT_DOUBLE_EQ((*s.supply)[oqUnDestQty], 20);

    // Adds the copy row's 30 to the substitute's 10; the supply's total of 40 is above its planned
    // 30.
    ToggleOutputRow(s.t, s.copy);
    EXPECT_DOUBLE_EQ((*s.supply)[oqDoDestQty], 40) << "the copy row adds its whole open quantity";

    // Switching both rows again restores every row's open rest to its planned quantity.
    ToggleOutputRow(s.t, s.sub);
    ToggleOutputRow(s.t, s.copy);
    for (Row* r : {s.sub, s.demand, s.copy, s.supply})
        EXPECT_DOUBLE_EQ((*r)[oqDoDestQty], 0);
    EXPECT_DOUBLE_EQ((*s.sub)[oqUnDestQty], 20);
    EXPECT_DOUBLE_EQ((*s.demand)[oqUnDestQty], 10);
    EXPECT_DOUBLE_EQ((*s.supply)[oqUnDestQty], 30);
}

TEST(OutputTree, EditingASubstituteRecountsDemandAndSupply)
{
    SubstituteTree s;
    // 8 of the substitute leaves it 12 open and is 8 / 2 = 4 for the demand, so the supply has 4
    // to release and 26 open.
    EditOutputQty(s.t, s.sub, 8.0, true);
    EXPECT_DOUBLE_EQ((*s.sub)[oqUnDestQty], 12);
    EXPECT_DOUBLE_EQ((*s.demand)[oqDoDestQty], 4);
    EXPECT_DOUBLE_EQ((*s.supply)[oqDoDestQty], 4);
    EXPECT_DOUBLE_EQ((*s.supply)[oqUnDestQty], 26);
}

TEST(OutputTree, ASubRowWithoutPlannedQuantityIsNotCountedUp)
{
    SubstituteTree s;
    // A sub-row with 0 planned but 5 to release must not reach the demand; a message is left on
    // that row instead.
    s.sub->q[oqQty] = 0.0;
    s.sub->q[oqDoDestQty] = 5.0;
    RecalcOutputFromChildren(s.t, s.demand);
    EXPECT_DOUBLE_EQ((*s.demand)[oqDoDestQty], 0);
    // Nothing above the demand may pick up an infinity or NaN from the zero-planned row.
    EXPECT_TRUE(std::isfinite((*s.supply)[oqDoDestQty]));
    EXPECT_EQ(s.sub->message, OutputMsgZeroPlanQty);
}

TEST(OutputTree, SpreadOverPeriodsAndTheEndPeriod)
{
    // The three periods add up to the planned 14 used below.
    const QString hints = QStringLiteral("00=5\r\n01=7\r\n03=2");
    const struct {
        const char* name;
        QString hints;
        int ownPeriod, endPeriod;
        bool limited;
        double dest, toRelease;
        // The arguments are hint text, planned quantity 14, own period, 4 and end period; the last
        // two columns are what was released and the expected quantity to release. Example: limited
        // to period 1 gives 5 + 7 = 12; less 3 released gives 9; less 13 released stops at 0.
        QMap<int, double> periods;
    } cases[] = {
        {"up to period 1", hints, 3, 1, true, 0, 12, {{0, 5}, {1, 7}, {3, 2}}},
        {"up to period 1, less what was released", hints, 3, 1, true, 3, 9, {{0, 5}, {1, 7}, {3, 2}}},
        {"never below 0", hints, 3, 1, true, 13, 0, {{0, 5}, {1, 7}, {3, 2}}},
        {"not limited: the whole open quantity", hints, 3, 3, false, 4, 10, {{0, 5}, {1, 7}, {3, 2}}},
        {"no hints: the own period", QString(), 2, 3, true, 0, 14, {{2, 14}}},
        {"no hints, own period after the end", QString(), 2, 1, true, 0, 0, {{2, 14}}},
        {"unreadable lines and periods without a column are skipped", QStringLiteral("00=5\r\nxx\r\n01=abc\r\nZZ=3\r\n02=1"), 0,
         9, true, 0, 6, {{0, 5}, {2, 1}}},
    };
    for (const auto& c : cases) {
        const TMRPPeriodSpread spread = SpreadOutputPeriods(c.hints, 14, c.ownPeriod, 4, c.endPeriod);
        EXPECT_EQ(spread.Periods, c.periods) << c.name;
        EXPECT_DOUBLE_EQ(OutputQtyToRelease(spread, 14, c.dest, c.limited), c.toRelease) << c.name;
    }
}

TEST(OutputTree, DemandsOfASupply)
{
    // Lines are grouped by demand identity in the order first seen, and the line without a colon
    // is dropped. Demand 12 adds 4 + 0 + 1.5 = 5.5 and keeps all three of its hint lines, the
    // unreadable one too.
    const auto demands = ParseOutputDemands(QStringLiteral("|12:01=4\r\n|7:00=3\r\n|12:02=x\r\n|bad\r\n|12:03=1.5\r\n"));
    ASSERT_EQ(demands.size(), 2u);
    EXPECT_EQ(demands[0].IID, QStringLiteral("12"));
    EXPECT_EQ(demands[0].Qty.ToText(), QStringLiteral("5.50000000")) << "an unreadable quantity counts 0";
    EXPECT_EQ(demands[0].Period, 1);
    EXPECT_EQ(demands[0].Hints, QStringLiteral("01=4\r\n02=x\r\n03=1.5\r\n"));
    EXPECT_EQ(demands[1].IID, QStringLiteral("7"));
    EXPECT_EQ(demands[1].Period, 0);
    // One insert per demand, each ended by a carriage return, with quantities written to eight
    // decimals.
    EXPECT_EQ(OutputDemandInsertSQL(demands),
              QStringLiteral("insert #QZ_MRP_OutputDmds (DmdIID, DmdQty, Period, Hints) values (12, 5.50000000, 1, "
                             "'01=4\r\n02=x\r\n03=1.5\r\n')\rinsert #QZ_MRP_OutputDmds (DmdIID, DmdQty, Period, Hints) values "
                             "(7, 3.00000000, 0, '00=3\r\n')\r"));
    // Quantities of more digits than a number holds are added exactly.
    EXPECT_EQ(OutputDemandInsertSQL(ParseOutputDemands(QStringLiteral("|3:01=864197532086.64197532\r\n|3:02=0.00000001\r\n"))),
              QStringLiteral("insert #QZ_MRP_OutputDmds (DmdIID, DmdQty, Period, Hints) values (3, 864197532086.64197533, 1, "
                             "'01=864197532086.64197532\r\n02=0.00000001\r\n')\r"));
    // A demand identity that is no number never reaches the statement.
    EXPECT_EQ(OutputDemandInsertSQL(ParseOutputDemands(QStringLiteral("|1);drop table x--:00=1"))), QString());
}

TEST(OutputTree, SubstituteQuantityByRatio)
{
    // Starts at -1 so the checks show the call writes a value. Example: 10 x 2 / 1 = 20, and 10 x
    // 1 / 3 rounds to 3.33333333.
    double q = -1;
    EXPECT_TRUE(OutputSubstituteQty(10, 1, 2, q));
    EXPECT_DOUBLE_EQ(q, 20);
    EXPECT_TRUE(OutputSubstituteQty(10, 3, 1, q));
    EXPECT_DOUBLE_EQ(q, 3.33333333);
    // A ratio of 0 reports failure and leaves 0 rather than dividing by zero.
    EXPECT_FALSE(OutputSubstituteQty(10, 0, 2, q));
    EXPECT_EQ(q, 0);
    EXPECT_FALSE(OutputSubstituteQty(10, 1, 0, q));
    // a ratio below 0 (changed since the plan) releases nothing, never a negative figure
    EXPECT_FALSE(OutputSubstituteQty(10, -1, 2, q));
    EXPECT_EQ(q, 0);
    EXPECT_FALSE(OutputSubstituteQty(10, 1, -2, q));
    EXPECT_EQ(q, 0);

    // The same from the stored texts, exactly at any size.
    const struct {
        // Expected = qty x subRQty / subQty, rounded to eight decimals. Example:
        // 864197532086.64197532 x 0.75 / 2.5 = 259259259625.992592596, which rounds to
        // ...99259260.
        QVariant qty, subQty, subRQty, expected;
    } texts[] = {
        {"10", "1", "2", "20.00000000"},
        {"10", "3", "1", "3.33333333"},
        {"2", "3", "1", "0.66666667"},
        // a demand of more digits than a number holds, taken in part
        {"864197532086.64197532", "3", "1", "288065844028.88065844"},
        {"864197532086.64197532", "2.5", "0.75", "259259259625.99259260"},
        {"123456789012.12345678", "3", "7", "288065841028.28806582"},
        // nothing to convert
        {QVariant(), "1", "2", QVariant()},
        {"10", "0", "2", QVariant()},
        {"10", "1", "0.00000000", QVariant()},
        {"10", "-1", "2", QVariant()},
        {"10", "1", "-2", QVariant()},
        {"ten", "1", "2", QVariant()},
    };
    // An empty, zero, negative or unreadable input gives an empty QVariant rather than a figure.
    for (const auto& c : texts)
        EXPECT_EQ(OutputSubstituteQtyText(c.qty, c.subQty, c.subRQty), c.expected)
            << c.qty.toString().toStdString() << " x " << c.subRQty.toString().toStdString() << " / "
            << c.subQty.toString().toStdString();
}

TEST(OutputTree, SubstituteGroupFollowsTheSupplysOrigin)
{
    // Reduces the generated statement to the values of its "when ... then" branches. Each value is
    // a number or a quoted text, which has an N prefix and doubled inner quotes where needed, as
    // in N'顾客''s'.
    const auto group = [](const TMRPOutputOrigin& o) {
        const QString sql = OutputSubstituteGroupSQL(o);
        // The types of rules 1..6 and 9, then the numbers.
        const QRegularExpression re(QStringLiteral("when (\\d) then (N?'(?:[^']|'')*'|\\d+)"));
        QStringList parts;
        for (auto it = re.globalMatch(sql); it.hasNext();)
            parts << it.next().captured(2);
        return parts.join(u' ');
    };
    // Empty fields of an origin come out as '' in the group statement.
    TMRPOutputOrigin salesLine{2, "SO1", "SO-001", 3, "", "", "", 0, ""};
    EXPECT_EQ(group(salesLine), QStringLiteral("1 2 0 9 9 0 0 'SO-001/3' 'SO-001' '' 'SO-001/3' 'SO-001' '' ''"));
    TMRPOutputOrigin exportDoc{4, "EX1", "EX-9", 0, "T1", "", "顾客's", 9, "G-1"};
    EXPECT_EQ(group(exportDoc), QStringLiteral("4 4 9 9 9 9 9 'EX-9' 'EX-9' 'T1' 'EX-9' 'EX-9' N'顾客''s' 'G-1'"));
    TMRPOutputOrigin forecast{8, "", "", 0, "", "SUB", "", 0, ""};
    EXPECT_EQ(group(forecast), QStringLiteral("0 0 9 0 0 0 0 '' '' 'SUB' '' '' '' ''"));
}

TEST(OutputTree, ReferenceTemplatesAreKeptPerLogin)
{
    // Templates are cached per login and per purchase flag; the builder runs only on a miss.
    TMRPOutputRefTemplates templates;
    int built = 0;
    // Counts the builds and numbers each result, so a cached answer is told apart from a rebuilt
    // one.
    const auto build = [&built](bool purchase) {
        ++built;
        return QStringLiteral("%1 of login %2").arg(purchase ? "purchases" : "use").arg(built);
    };
    EXPECT_EQ(templates.Get(1, true, build), QStringLiteral("purchases of login 1"));
    EXPECT_EQ(templates.Get(1, true, build), QStringLiteral("purchases of login 1")) << "composed once";
    EXPECT_EQ(templates.Get(1, false, build), QStringLiteral("use of login 2"));
    // Another login may see other definitions and permissions.
    EXPECT_EQ(templates.Get(2, true, build), QStringLiteral("purchases of login 3"));
    EXPECT_EQ(templates.Get(2, false, build), QStringLiteral("use of login 4"));
    // Four login and flag pairs were asked for, and each was built exactly once.
    EXPECT_EQ(built, 4);
}

TEST(OutputTree, TheQuantityToReleaseIsExactAndNeverAbovePlanned)
{
    // Nine digits over three periods: the hints' texts add up exactly, and
    // what is to release never exceeds the planned quantity.
    const QString hints = QStringLiteral("01=110566182.333333\r\n02=110566182.333333\r\n03=110566182.333334");
    // 110566182.333333 x 2 + 110566182.333334 is exactly 331698547, and all three periods lie
    // within end period 3.
    const TMRPPeriodSpread all = SpreadOutputPeriods(hints, 331698547, 1, 4, 3);
    EXPECT_FALSE(all.BeyondEnd);
    // EXPECT_EQ rather than EXPECT_DOUBLE_EQ: the result must be the planned quantity to the last
    // bit, whether limited or not.
    EXPECT_EQ(OutputQtyToRelease(all, 331698547, 0, true, 0), 331698547.0);
    EXPECT_EQ(OutputQtyToRelease(all, 331698547, 0, false, 0), 331698547.0);
    // With end period 2 the third period falls beyond the end, leaving 110566182.333333 x 2 =
    // 221132364.666666.
    const TMRPPeriodSpread two = SpreadOutputPeriods(hints, 331698547, 1, 4, 2);
    EXPECT_TRUE(two.BeyondEnd);
    EXPECT_EQ(two.LimitedSum, 221132364.666666);
    EXPECT_EQ(OutputQtyToRelease(two, 331698547, 0, true, 6), 221132364.666666);
    // A trace of binary arithmetic in what was released is no quantity for
    // an item kept in whole pieces.
    EXPECT_EQ(OutputQtyToRelease(all, 2119444, 2119443.99999999, false, 0), 0.0);
    EXPECT_EQ(OutputQtyToRelease(all, 2119444, 1200000.00000001, false, 0), 919444.0);
}
