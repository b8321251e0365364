// Low-level codes from parent-component pairs, in memory.

#include "untMRPLowCodes.h"

#include <gtest/gtest.h>

using untMRPLowCodes::TItemGraph;

namespace {

struct Shape {
    const char* name;
    QStringList items;
    std::vector<std::pair<QString, QString>> pairs;
    bool settled;
    std::vector<int> codes; // one per item; empty for a loop
};

} // namespace

TEST(LowCodes, ShapesOfBills)
{
    const std::vector<Shape> shapes = {
        {"empty", {}, {}, true, {}},
        {"items without bills", {"A", "B"}, {}, true, {0, 0}},
        {"chain", {"P", "A", "B", "C"}, {{"P", "A"}, {"A", "B"}, {"B", "C"}}, true, {0, 1, 2, 3}},
        {"diamond", {"P", "L", "R", "X"}, {{"P", "L"}, {"P", "R"}, {"L", "X"}, {"R", "X"}}, true, {0, 1, 1, 2}},
        // X hangs directly under P and again at the end of the chain: it goes below the chain.
        {"shortcut to the bottom",
         {"X", "C", "B", "A", "P"},
         {{"P", "X"}, {"P", "A"}, {"A", "B"}, {"B", "C"}, {"C", "X"}},
         true,
         {4, 3, 2, 1, 0}},
        {"component shared by two tops of different depth",
         {"P1", "P2", "M", "S"},
         {{"P1", "S"}, {"P2", "M"}, {"M", "S"}},
         true,
         {0, 0, 1, 2}},
        // A pair naming an item outside the list (a skipped item) moves nothing.
        {"pair to an unlisted item", {"P", "A"}, {{"P", "A"}, {"P", "Z"}, {"Z", "A"}}, true, {0, 1}},
        {"repeated pairs", {"P", "A"}, {{"P", "A"}, {"P", "A"}}, true, {0, 1}},
        // Keys match as in the database: case and trailing blanks aside.
        {"keys written differently",
         {"P", "abc", "料甲"},
         {{"p ", "ABC"}, {"Abc", "料甲  "}},
         true,
         {0, 1, 2}},
        {"loop", {"A", "B"}, {{"A", "B"}, {"B", "A"}}, false, {}},
        {"loop reached from two tops",
         {"T1", "T2", "A", "B", "C", "D"},
         {{"T1", "A"}, {"T2", "B"}, {"A", "B"}, {"B", "C"}, {"C", "A"}, {"C", "D"}},
         false,
         {}},
        {"item its own component", {"P", "A"}, {{"P", "A"}, {"A", "A"}}, false, {}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        // the pairs as the bills' lines of one step
        TItemGraph g;
        for (const auto& [parent, child] : s.pairs)
            g.AddRead(parent);
        for (const auto& [parent, child] : s.pairs)
            g.AddCouple(parent, child, 0, QString());
        std::vector<int> codes{99};
        EXPECT_EQ(g.Codes(s.items, codes), s.settled);
        EXPECT_EQ(codes, s.codes);
    }
}

// Pairs only open orders name join the standard pairs unless they lead back
// to their own product; each is judged with the ones kept before it.
TEST(LowCodes, PlanningPairsThatLeadBackAreLeftOut)
{
    using untMRPLowCodes::KeepPlanningPairs;
    using Pairs = std::vector<std::pair<QString, QString>>;
    struct Case {
        const char* name;
        Pairs standard, planning;
        std::vector<bool> kept;
    } cases[] = {
        {"extra part of an order", {{"FAN", "MOTOR"}}, {{"MOTOR", "LABEL"}}, {true}},
        // A rework order makes a MOTOR out of a FAN, whose bill holds the MOTOR.
        {"rework of the parent", {{"FAN", "MOTOR"}}, {{"MOTOR", "FAN"}}, {false}},
        {"back over two levels", {{"FAN", "MOTOR"}, {"MOTOR", "COIL"}}, {{"COIL", "fan "}}, {false}},
        // The second pair would close a loop with the first, kept one.
        {"loop of two planning pairs", {}, {{"A", "B"}, {"B", "A"}, {"B", "C"}}, {true, false, true}},
        {"no standard pairs", {}, {{"P", "Q"}}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeepPlanningPairs(c.standard, c.planning), c.kept);
    }
}

namespace {

using untMRPLowCodes::TBillHead;

// A step's heads as "ITEM" (its default bill) or "ITEM:type/id".
QStringList Heads(const std::vector<TBillHead>& heads)
{
    QStringList out;
    for (const TBillHead& h : heads)
        out << (h.BomType.isNull() ? h.PrdID : QStringLiteral("%1:%2/%3").arg(h.PrdID, h.BomType.toString(), h.BomID.toString()));
    return out;
}

QStringList Pairs(const TItemGraph& g)
{
    QStringList out;
    for (const auto& [p, c] : g.Pairs())
        out << p + '>' + c;
    return out;
}

} // namespace

// The products each step reads next and the pairs it keeps, as the bills'
// lines of a step come in.
TEST(LowCodes, ItemGraphStepByStep)
{
    struct Line {
        const char* product;
        const char* component;
        int bomType;
        const char* bomID;
    };
    struct Case {
        const char* name;
        QStringList read;                       // products whose bills are read already
        QStringList skipped, made;              // what the components are
        std::vector<Line> lines;
        QStringList next, pairs;
    } cases[] = {
        {"made components are read next, bought ones not",
         {"P"}, {}, {"A"}, {{"P", "A", 0, "BA"}, {"P", "X", 0, ""}}, {"A:0/BA"}, {"P>A", "P>X"}},
        {"a product read before is not read again", {"P", "A"}, {}, {"A"}, {{"P", "A", 0, "BA"}}, {}, {"P>A"}},
        // A left-out component joins no pair, but its bills are still read.
        {"left-out component", {"P"}, {"K"}, {"K"}, {{"P", "K", 0, "BK"}}, {"K:0/BK"}, {}},
        // Two bills give the same component: read once; a line naming another
        // bill of it asks for that one too.
        {"component of two bills",
         {"P", "Q"},
         {},
         {"A"},
         {{"P", "A", 0, "BA"}, {"Q", "a ", 0, "ba"}, {"Q", "A", 1, "BA"}},
         {"A:0/BA", "A:1/BA"},
         {"P>A", "Q>a "}},
        {"a pair repeated in other letters", {"P"}, {}, {}, {{"P", "X", 0, ""}, {"p ", "x", 0, ""}}, {}, {"P>X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TItemGraph g;
        for (const QString& r : c.read)
            g.AddRead(r);
        for (const Line& l : c.lines)
            g.SetComponent(l.component, c.skipped.contains(l.component, Qt::CaseInsensitive),
                           c.made.contains(QString(l.component).trimmed(), Qt::CaseInsensitive));
        for (const Line& l : c.lines)
            g.AddCouple(l.product, l.component, l.bomType, l.bomID);
        EXPECT_EQ(Heads(g.TakeNext()), c.next);
        EXPECT_EQ(Pairs(g), c.pairs);
        // What was asked for once is not asked for again.
        for (const Line& l : c.lines)
            g.AddCouple(l.product, l.component, l.bomType, l.bomID);
        EXPECT_EQ(Heads(g.TakeNext()), QStringList());
    }
}

// Pairs of open orders' own bills: taken up when their product's bills are
// read, read further with the component's default bill, and joined at the end
// in the database's order unless they lead back to their product.
TEST(LowCodes, ItemGraphOrderPairs)
{
    TItemGraph g;
    g.AddRead("FAN");
    // An order of the fan also takes a label; an order of the motor is a
    // rework of a fan; an order of the coil names a wire its bill holds too.
    g.SetComponent("LABEL", false, false);
    g.SetComponent("FAN", false, true);
    g.SetComponent("WIRE", false, false);
    for (const auto& [p, c] : std::vector<std::pair<QString, QString>>{
             {"FAN", "motor"}, {"FAN", "LABEL"}, {"fan", "label "}, {"MOTOR", "FAN"}, {"COIL", "WIRE"}, {"PUMP", "SEAL"}})
        g.AddOrderLine(p, c);
    g.SetComponent("MOTOR", false, true);
    g.AddCouple("FAN", "MOTOR", 0, "BM");
    EXPECT_EQ(Heads(g.TakeNext()), QStringList{"MOTOR:0/BM"});
    g.SetComponent("COIL", false, true);
    g.AddCouple("MOTOR", "COIL", 0, "");
    EXPECT_EQ(Heads(g.TakeNext()), QStringList{"COIL:0/"});
    g.AddCouple("COIL", "WIRE", 0, "");
    EXPECT_EQ(Heads(g.TakeNext()), QStringList());
    g.MergeOrderPairs();
    // The pump's bills were never read: its order's pair takes no part.
    EXPECT_EQ(Pairs(g), (QStringList{"FAN>MOTOR", "MOTOR>COIL", "COIL>WIRE", "FAN>LABEL"}));
    EXPECT_EQ(g.ComponentsBesides({"fan", "Motor"}), (QStringList{"COIL", "LABEL", "WIRE"}));
}

// An order's made component that no bill names is read next with its default bill.
TEST(LowCodes, ItemGraphOrderComponentReadWithItsDefaultBill)
{
    TItemGraph g;
    g.AddRead("P");
    g.SetComponent("SUB", false, true);
    g.AddOrderLine("P", "SUB");
    EXPECT_EQ(Heads(g.TakeNext()), QStringList{"SUB"});
    EXPECT_EQ(Heads(g.TakeNext()), QStringList());
    g.MergeOrderPairs();
    EXPECT_EQ(Pairs(g), QStringList{"P>SUB"});
}
