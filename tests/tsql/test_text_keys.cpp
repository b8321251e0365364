// Where texts and numbers meet: keys equal as the account set compares them
// (texts without regard to case or trailing blanks, decimals by value whatever
// their scale) stay equal in joins and wherever a computed text is compared,
// grouped or ordered; a text compared with a number is read as that number, as
// SQL Server converts it; top n percent takes its share of the rows.
#include "TsqlTestUtil.h"

#include <sqlite3.h>

using namespace kvtsql;
using namespace kvtsqltest;

namespace {

// Two work tables without indexes, so that a join builds its own index and a
// filter of the inner table's keys; 300 rows of filler around the keys that
// are equal only as the account set compares them.
const char* kJoinFixture =
    "create table #a (K varchar(20), Q decimal(10,1))\n"
    "create table #b (K varchar(20), Q decimal(10,2))\n"
    "declare @i int\n"
    "set @i = 0\n"
    "while @i < 300 begin\n"
    "  insert #a values ('a' + cast(@i as varchar(10)), @i + 2000.5)\n"
    "  insert #b values ('b' + cast(@i as varchar(10)), @i + 1000.25)\n"
    "  set @i = @i + 1\n"
    "end\n"
    "insert #a values ('ab', 1.5)\n"
    "insert #b values ('AB  ', 1.50)\n"
    "insert #a values ('Xy', 7)\n"
    "insert #b values ('xY ', 7.00)\n";

// Texts of other case and trailing blanks, numbers held as texts.
const char* kFixture =
    "create table T (ID int, Code varchar(20), NumText varchar(20), DecText varchar(20), Qty decimal(10,2), N int)\n"
    "insert T values (1, 'ab', ' 12', '1.5', 1.50, 12)\n"
    "insert T values (2, 'AB  ', '012', '2', 2, 7)\n"
    "insert T values (3, 'b', '5', null, null, null)\n"
    "insert T values (4, 'C', '99', '3.250', 3.25, 99)\n";

// Runs a batch that must fail with the given error first.
void expectError(ScratchDb& db, const char* sql, int number)
{
    const BatchResult r = db.conn->execute(QString::fromUtf8(sql));
    EXPECT_EQ(r.errors.isEmpty() ? 0 : r.errors[0].number, number) << sql << ": " << errorsOf(r).toStdString();
}

} // namespace

TEST(TextKeys, JoinsFindKeysEqualAsTheSetComparesThem)
{
    const RowsCase cases[] = {
        {"text keys of other case and trailing blanks", "select a.K, b.K from #a a join #b b on a.K = b.K order by a.K",
         {"ab|AB  ", "Xy|xY "}},
        {"decimal keys at other scales", "select a.Q, b.Q from #a a join #b b on a.Q = b.Q order by a.Q",
         {"1.5|1.50", "7.0|7.00"}},
        {"the same keys in an exists", "select count(*) from #a a where exists (select * from #b b where b.K = a.K)", {"2"}},
    };
    ScratchDb db;
    db.ok(kJoinFixture);
    for (const RowsCase& c : cases) runRowsCase(db, c);
}

TEST(TextKeys, ComputedTextsCompareAsTheSetComparesTexts)
{
    // x.c is a derived table's computed text: an outer query compares, groups and
    // orders it without regard to case or trailing blanks, as every other text
    const RowsCase cases[] = {
        {"=", "select count(*) from (select rtrim(Code) as c from T) x where x.c = 'AB '", {"2"}},
        {"<>", "select count(*) from (select rtrim(Code) as c from T) x where x.c <> 'ab'", {"2"}},
        {"<", "select count(*) from (select Code + '' as c from T) x where x.c < 'b'", {"2"}},
        {"in", "select count(*) from (select Code + '' as c from T) x where x.c in ('AB', 'zz')", {"2"}},
        {"between", "select count(*) from (select Code + '' as c from T) x where x.c between 'a' and 'B'", {"3"}},
        {"simple case", "select case x.c when 'AB' then 'y' else 'n' end from (select Code + '' as c from T) x order by x.c",
         {"y", "y", "n", "n"}},
        {"searched case on a variable's text",
         "declare @v varchar(10)\nset @v = 'ab'\nselect case when x.v = 'AB ' then 'y' else 'n' end from (select @v as v) x",
         {"y"}},
        {"nullif", "select count(nullif(x.c, 'ab')) from (select Code + '' as c from T) x", {"2"}},
        {"group by a computed text", "select count(*) from T group by Code + '' order by 1", {"1", "1", "2"}},
        {"group by a derived table's text", "select count(*) from (select Code + '' as c from T) x group by x.c order by 1",
         {"1", "1", "2"}},
        {"order by a computed text", "select Code + '' from T where ID > 2 order by Code + ''", {"b", "C"}},
        {"order by a derived table's text", "select x.c from (select Code + '' as c from T where ID > 2) x order by x.c",
         {"b", "C"}},
        {"order by the name of a computed text", "select Code + '' as c from T where ID > 2 order by c", {"b", "C"}},
        {"distinct", "select count(*) from (select distinct Code + '' as c from T) x", {"3"}},
        {"max", "select max(Code + '') from T", {"C"}},
        {"min of a derived table's text", "select min(x.c) from (select Code + '' as c from T where ID > 2) x", {"b"}},
        {"count distinct", "select count(distinct Code + '') from T", {"3"}},
        {"a union merges texts equal as the set compares them", "select count(*) from (select 'ab' as c union select 'AB ') u",
         {"1"}},
        {"a union's computed column compared outside", "select count(*) from (select 'ab' as c union all select 'x') u where u.c = 'AB'",
         {"1"}},
        {"a union's column of no type before its texts", "select max(u.c) from (select null as c union all select 'b' union all select 'C') u",
         {"C"}},
        {"count distinct of computed decimals at other scales",
         "select count(distinct case when ID = 1 then Qty else 1.5 end) from T where ID < 3", {"1"}},
    };
    ScratchDb db;
    db.ok(kFixture);
    for (const RowsCase& c : cases) runRowsCase(db, c);
}

TEST(TextKeys, TextsMetWithNumbersAreReadAsNumbers)
{
    const RowsCase cases[] = {
        {"a text column compared with an int", "select ID from T where NumText = 12 order by ID", {"1", "2"}},
        {"a text column compared with a decimal column", "select ID from T where DecText = Qty order by ID", {"1", "2", "4"}},
        {"a text column in a list of ints", "select ID from T where NumText in (12, 99) order by ID", {"1", "2", "4"}},
        {"a text column between ints", "select ID from T where NumText between 9 and 100 order by ID", {"1", "2", "4"}},
        {"a simple case of a text on ints", "select case NumText when 12 then 'y' else 'n' end from T where ID < 3 order by ID",
         {"y", "y"}},
        {"a text read as a float", "select count(*) from T where NumText > 1e0 and NumText < 15e0", {"3"}},
        {"a text cast to a float", "select cast(NumText as float), cast('' as float), cast(' 1e3 ' as float) from T where ID = 1",
         {"12|0|1000"}},
        {"nullif of a text and an int", "select ID, nullif(NumText, 12) from T where ID < 4 order by ID",
         {"1|NULL", "2|NULL", "3|5"}},
        {"nullif of a text and a decimal keeps the text", "select ID, nullif(DecText, 1.50) from T where ID < 3 order by ID",
         {"1|NULL", "2|2"}},
    };
    ScratchDb db;
    db.ok(kFixture);
    for (const RowsCase& c : cases) runRowsCase(db, c);
}

TEST(TextKeys, ATextThatIsNoNumberIsTheConversionError)
{
    const struct {
        const char* sql;
        int error;
    } cases[] = {
        {"select count(*) from T where Code = 5", 245},
        {"select count(*) from T where N = 'abc'", 245},
        {"select case when '1e3' = 1000 then 1 else 0 end", 245},
        {"select count(*) from T where N in (7, 'x')", 245},
        {"select count(*) from T where Code = 1.5", 8114},
        {"select count(*) from T where Code > 1e0", 8114},
        {"select count(*) from T where Code in (select N from T)", 245},
        {"select count(*) from T where N between 1 and 'x'", 245},
        {"select case Code when 1 then 'y' end from T", 245},
        {"select cast(Code as float) from T", 8114},
        {"select convert(float, 'abc')", 8114},
        {"select nullif(Code, 1) from T", 245},
    };
    ScratchDb db;
    db.ok(kFixture);
    for (const auto& c : cases) expectError(db, c.sql, c.error);
}

TEST(TextKeys, NullifFindsEqualWhatEqualsFindsEqual)
{
    // a stored decimal is a canonical text: nullif must still find it equal to
    // a number of any scale (the usual guard of a divisor, isnull(nullif(x, 0), 1))
    const RowsCase cases[] = {
        {"a stored decimal of another scale", "select nullif(Qty, 1.5), nullif(Qty, 1.500) from T where ID = 1", {"NULL|NULL"}},
        {"a stored decimal and an int", "select nullif(Qty, 2), nullif(2, Qty) from T where ID = 2", {"NULL|NULL"}},
        {"a zero guarded", "select isnull(nullif(Z, 0), 1), isnull(nullif(Z, 0.0), 1) from #z where Z = 0",
         {"1.00000000|1.00000000"}},
        {"unequal keeps the first as it is", "select nullif(Qty, 9), nullif(Qty, null) from T where ID = 1", {"1.50|1.50"}},
        {"null first", "select nullif(Qty, 1) from T where ID = 3", {"NULL"}},
        {"a date met with a text", "select nullif(D, '2020-01-02'), nullif('2020-01-02', D) from #z where Z = 0", {"NULL|NULL"}},
        {"a date unequal", "select nullif(D, '2020-01-03') from #z where Z = 0", {"2020-01-02 00:00:00.000"}},
        {"grouped and counted", "select count(nullif(Qty, 2.0)) from T", {"2"}},
    };
    ScratchDb db;
    db.ok(kFixture);
    db.ok("create table #z (Z decimal(28,8), D datetime)\ninsert #z values (0, '2020-01-02')\ninsert #z values (1, null)");
    for (const RowsCase& c : cases) runRowsCase(db, c);
}

TEST(TextKeys, TopPercentTakesTheCeilingOfItsShare)
{
    const RowsCase cases[] = {
        {"half of four rows", "select top 50 percent ID from T order by ID desc", {"4", "3"}},
        {"a share rounds up to a whole row", "select top 10 percent ID from T order by ID", {"1"}},
        {"none", "select top 0 percent ID from T", {}},
        {"of the rows the select gives", "select top 50 percent ID from T where ID > 1 order by ID", {"2", "3"}},
        {"in a derived table", "select count(*) from (select top 25 percent ID from T) x", {"1"}},
    };
    ScratchDb db;
    db.ok(kFixture);
    for (const RowsCase& c : cases) runRowsCase(db, c);
}

TEST(TextKeys, ANegativeTopIsAnError)
{
    const char* cases[] = {
        "declare @n int\nset @n = -1\nselect top (@n) ID from T",
        "select top (-2) ID from T order by ID",
        "declare @n int\nset @n = -1\nupdate top (@n) T set N = 0",
        "declare @n int\nset @n = -1\ndelete top (@n) from T",
    };
    ScratchDb db;
    db.ok(kFixture);
    for (const char* sql : cases) expectError(db, sql, 1014);
    // nothing was changed or deleted
    runRowsCase(db, {"the rows as they were", "select count(*), sum(N) from T", {"4|118"}});
    runRowsCase(db, {"a count of none", "select top (0) ID from T", {}});
    runRowsCase(db, {"a count of two", "declare @n int\nset @n = 2\nselect top (@n) ID from T order by ID", {"1", "2"}});
}

TEST(TextKeys, AViewKeepsItsWrittenTopCountAsItIs)
{
    // a program of the version before shares the account set: a view with a
    // written count must read there too, so its text names no function it lacks
    ScratchDb db;
    db.ok(kFixture);
    db.ok("create view VTop as select top 2 ID from T order by ID");
    runRowsCase(db, {"the view", "select ID from VTop", {"1", "2"}});
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.path().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, "select count(*) from VTop", -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    if (st) {
        EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 2);
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    // a negative count is still refused when the view is read
    db.ok("create view VNeg as select top (-1) ID from T");
    expectError(db, "select * from VNeg", 1014);
}

TEST(TextKeys, TopPercentOutsideNoughtToAHundredIsAnError)
{
    const char* cases[] = {
        "select top 101 percent ID from T",
        "select top (-5) percent ID from T",
        "declare @p float\nset @p = 100.5\nselect top (@p) percent ID from T",
        "select top 150 percent ID from T where ID > 100",
    };
    ScratchDb db;
    db.ok(kFixture);
    for (const char* sql : cases) expectError(db, sql, 1031);
}
