// Conditions that tie a detail view to the master row's values.
#include "clsInfoView.h"

#include "TsqlEngine.h"

#include <gtest/gtest.h>

namespace {

TInfoObjectDef masterFields()
{
    namespace ft = FieldTypes;
    TInfoObjectDef def;
    def.Fields = {
        {.ID = "ItmNo", .DataType = ft::ftWideString, .SQLExpress = "i.ItmNo"},
        {.ID = "Qty", .DataType = ft::ftBCD, .SQLExpress = "d.Qty"},
        {.ID = "Line", .DataType = ft::ftInteger, .SQLExpress = "d.Line"},
        {.ID = "Closed", .DataType = ft::ftBoolean, .SQLExpress = "d.Closed"},
        {.ID = "BillDate", .DataType = ft::ftDate, .SQLExpress = "d.BillDate"},
        {.ID = "Stamp", .DataType = ft::ftDateTime, .SQLExpress = "d.Stamp"},
        {.ID = "Pic", .DataType = ft::ftBlob, .SQLExpress = "d.Pic"},
    };
    return def;
}

// Each case builds one field's condition from a master value. Field IDs match without regard to
// case ("itmno" gives i.ItmNo), and "null" in any case gives "is null". Blank, zero and false
// values also match null. A value that doesn't parse for its type, a blob value, or a field the
// object lacks gives "1=0", so no row matches.
TEST(MasterCondition, OneValuePerFieldType)
{
    TInfoObjectDef def = masterFields();
    struct Case {
        const char* field;
        const char* value;
        const char* expected;
    } cases[] = {
        {"ItmNo", "'A01'", "i.ItmNo='A01'"},
        {"ItmNo", "'O''Brien'", "i.ItmNo='O''Brien'"},
        {"ItmNo", "  ", "(i.ItmNo='' or i.ItmNo is null)"},
        {"ItmNo", "", "(i.ItmNo='' or i.ItmNo is null)"},
        {"ItmNo", "A01", "i.ItmNo='A01'"},                 // a bare constant is quoted, not pasted
        {"ItmNo", "x' or 1=1 --", "i.ItmNo='x'' or 1=1 --'"},
        {"ItmNo", "N'螺丝'", "i.ItmNo=N'螺丝'"},
        // quoted at both ends but not one literal: quoted as a whole, never pasted
        {"ItmNo", "'a' or 1=1 or 'b'", "i.ItmNo='''a'' or 1=1 or ''b'''"},
        {"ItmNo", "'a''", "i.ItmNo='''a'''''"},
        {"itmno", "NULL", "i.ItmNo is null"},
        {"Qty", "2.5", "d.Qty=2.5"},
        {"Qty", "0", "(d.Qty=0 or d.Qty is null)"},
        {"Qty", "''", "(d.Qty=0 or d.Qty is null)"},
        {"Qty", "", "(d.Qty=0 or d.Qty is null)"},
        {"Qty", "null", "d.Qty is null"},
        {"Line", "-3", "d.Line=-3"},
        {"Line", "1;drop table x", "1=0"},                 // no number, no match
        {"Closed", "True", "d.Closed=1"},
        {"Closed", "1", "d.Closed=1"},
        {"Closed", "0", "(d.Closed=0 or d.Closed is null)"},
        {"Closed", "False", "(d.Closed=0 or d.Closed is null)"},
        {"BillDate", "2026/03/05", "d.BillDate='20260305'"},
        {"BillDate", "2026/03/05 13:45:10", "d.BillDate='20260305'"},
        {"BillDate", "'20260305'", "d.BillDate='20260305'"},
        {"BillDate", "N'20260305'", "d.BillDate='20260305'"},
        {"BillDate", "", "d.BillDate is null"},
        {"BillDate", "''", "d.BillDate is null"},
        {"BillDate", "not a date", "1=0"},
        {"Stamp", "2026/03/05 13:45:10", "d.Stamp='20260305 13:45:10'"},
        {"Stamp", "2026/03/05", "d.Stamp='20260305 00:00:00'"},
        {"Pic", "x", "1=0"},
        {"Pic", "null", "d.Pic is null"},
        {"Missing", "'A'", "1=0"},
        {"Missing", "null", "1=0"},
    };
    // The field and raw value go in the failure message so the failing case can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(BuildMasterValueCondition(&def, c.field, QString::fromUtf8(c.value)), c.expected)
            << c.field << " = " << c.value;
}

TEST(MasterCondition, LinesJoinedInTheirOrder)
{
    TInfoObjectDef def = masterFields();
    // Each "name=value" line becomes one condition, and the conditions are joined by " and " in
    // the order the lines appear; the trailing line break in the next call adds nothing.
    EXPECT_EQ(BuildMasterValuesCondition(&def, "ItmNo='A01'\r\nQty=0", ""),
              "i.ItmNo='A01' and (d.Qty=0 or d.Qty is null)");
    EXPECT_EQ(BuildMasterValuesCondition(&def, "Qty=0\r\nItmNo='A01'\r\n", ""),
              "(d.Qty=0 or d.Qty is null) and i.ItmNo='A01'");
    // One field asked for; an absent line counts as an empty value.
    EXPECT_EQ(BuildMasterValuesCondition(&def, "ItmNo='A01'\r\nQty=3", "qty"), "d.Qty=3");
    // With "Line" asked for and no Line line present, the value is empty, so it gets the
    // zero-or-null form.
    EXPECT_EQ(BuildMasterValuesCondition(&def, "ItmNo='A01'", "Line"), "(d.Line=0 or d.Line is null)");
    // A value holding "=" keeps it.
    EXPECT_EQ(BuildMasterValuesCondition(&def, "ItmNo='a=b'", ""), "i.ItmNo='a=b'");
}

// A quoted master value can hold line breaks. The test checks that the reader keeps such a break
// inside the value instead of starting a new line there.
TEST(MasterCondition, ALineBreakInsideAQuotedValueBelongsToTheValue)
{
    // the master row's key as the grid quotes it: a line break, then what looks like another line
    const QString key = QStringLiteral("x\nItmNo=' or 1=1 --");
    // Builds the SQL literal the way the grid would, by doubling each embedded quote and wrapping
    // the result in quotes.
    const QString quoted = "'" + QString(key).replace("'", "''") + "'";
    TInfoObjectDef def = masterFields();
    // The expressions become the bare field IDs, so the condition runs directly against table T
    // below.
    for (auto& f : def.Fields)
        f.SQLExpress = f.ID;
    // Each line-break style is tried, both inside the value and as the separator before it.
    for (const QString& br : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        const QString k = QString(key).replace(QStringLiteral("\n"), br);
        const QString q = QString(quoted).replace(QStringLiteral("\n"), br);
        const QString text = "Line=2\r\nItmNo=" + q + "\r\nQty=3";
        const TMasterValues values = ReadMasterValues(text);
        // Three pairs means the break inside the quotes did not split the ItmNo value into a
        // fourth line.
        ASSERT_EQ(values.size(), 3);
        // The value is kept exactly as it was quoted, doubled quotes included.
        EXPECT_EQ(values[1], qMakePair(QStringLiteral("ItmNo"), q));
        EXPECT_EQ(values[2], qMakePair(QStringLiteral("Qty"), QStringLiteral("3")));

        // run with a row filter after it: the condition finds exactly that row
        auto db = kvtsql::Connection::create(QStringLiteral(":memory:"));
        // The rows 'x' and ' or 1=1 --' would match if the value were split at its break. The two
        // copies of the full key differ only in Allowed.
        kvtsql::BatchResult r = db->execute(QStringLiteral(
            "create table T (ItmNo nvarchar(40), Line int, Qty int, Allowed bit)\n"
            "insert T values ('x', 2, 3, 1)\ninsert T values (' or 1=1 --', 2, 3, 1)\n"
            "insert T values ('other', 2, 3, 1)\ninsert T values (%1, 2, 3, 0)\ninsert T values (%1, 2, 3, 1)").arg(q));
        ASSERT_TRUE(r.errors.isEmpty()) << r.errors.first().message.toStdString();
        const QString cond = BuildMasterValuesCondition(&def, text, "");
        // With "and Allowed=1" added, only the second copy of the key can match. Any leaked "or
        // 1=1" would let the other rows through as well.
        r = db->execute("select ItmNo, Allowed from T where " + cond + " and Allowed=1");
        ASSERT_TRUE(r.errors.isEmpty()) << cond.toStdString();
        ASSERT_EQ(r.resultSets.size(), 1);
        ASSERT_EQ(r.resultSets[0].rows.size(), 1) << cond.toStdString();
        // The matched row holds the key with the same break style that was put into the value.
        EXPECT_EQ(r.resultSets[0].rows[0][0].toString(), k);
    }
    // a quote never closed runs to the end and is quoted as a whole
    EXPECT_EQ(BuildMasterValuesCondition(&def, "ItmNo='abc\r\nQty=1", ""), "ItmNo='''abc\r\nQty=1'");
}

// Empty text, text with only a line break, and a null definition all give "1=0", so a detail view
// with no master selects nothing.
TEST(MasterCondition, NoMasterValuesSelectNoRows)
{
    TInfoObjectDef def = masterFields();
    EXPECT_EQ(BuildMasterValuesCondition(&def, "", ""), "1=0");
    EXPECT_EQ(BuildMasterValuesCondition(&def, "\r\n", ""), "1=0");
    EXPECT_EQ(BuildMasterValuesCondition(nullptr, "ItmNo='A'", ""), "1=0");
}

} // namespace
