// Conversions as the server makes them: try_cast and try_convert give NULL where a
// conversion fails, conversions the server does not make at all are refused, a text
// in exponent form is no decimal on any road into a decimal, and a stored value a
// decimal column cannot show is an error, never another number.
#include "TsqlTestUtil.h"

#include <sqlite3.h>

#include <mutex>

using namespace kvtsql;
using namespace kvtsqltest;

namespace {

const char* kFixture =
    "create table C (id int not null, q decimal(10,2) null, f float null, t varchar(20) null, b varbinary(8) null,"
    " d datetime null, k bit null, m money null)\n"
    "insert C (id, q, f, t, b, d, m) values (1, 1.5, 2.5, 'abc', 0x3ff0000000000000, '20260301', 5)\n";

// kv_test_text 'x': a result set of one varchar column holding the text given, as
// a procedure's result set brings a text to insert ... exec.
void registerTextProcedure()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerProcedure(QStringLiteral("kv_test_text"), [](ProcedureCall& call) {
            ResultSet rs;
            rs.columns << ColumnInfo{QStringLiteral("v"), SqlType::Text, 0, 0, 20};
            rs.rows << QList<QVariant>{call.arg(QStringLiteral("v"), 0)};
            call.resultSets << rs;
        });
    });
}

void runConversionCases(const QList<AnswerCase>& cases)
{
    registerTextProcedure();
    ScratchDb db;
    db.ok(QString::fromUtf8(kFixture));
    for (const AnswerCase& c : cases)
        runAnswerCase(db, c);
    // nothing that failed was stored
    EXPECT_EQ(db.rows("select id, q from C order by id"), QStringList{"1|1.50"});
}

} // namespace

TEST(TsqlConversions, TryConversionsGiveNullWhereTheConversionFails)
{
    runConversionCases({
        {"a text that is no int", "select try_cast('abc' as int), try_convert(int, 'abc')", 0, {"NULL|NULL"}},
        {"a date that does not exist", "select try_cast('2026-13-40' as datetime), try_convert(smalldatetime, '2026-02-30')", 0,
         {"NULL|NULL"}},
        {"a time rounded past the last datetime", "select try_cast('99991231 23:59:59.999' as datetime)", 0, {"NULL"}},
        {"a float beyond int", "select try_cast(1e40 as int), try_cast(1e40 as bigint), try_cast(300e0 as tinyint)", 0,
         {"NULL|NULL|NULL"}},
        {"a decimal beyond its type", "select try_cast('12.5' as decimal(3,2)), try_cast(123.45 as decimal(3,1))", 0,
         {"NULL|NULL"}},
        {"a decimal beyond int", "select try_cast(3000000000.5 as int), try_cast(q * 1000 as tinyint) from C", 0,
         {"NULL|NULL"}},
        {"texts that are no numbers", "select try_cast(t as decimal(10,2)), try_cast(t as float), try_cast(t as bit) from C", 0,
         {"NULL|NULL|NULL"}},
        {"a text in exponent form is no decimal", "select try_cast('1e3' as decimal(10,2)), try_cast('1e3' as float)", 0,
         {"NULL|1000"}},
        {"values that convert convert", "select try_cast(' 12 ' as int), try_convert(decimal(5,1), '-1.25'), "
         "try_cast('20260301' as datetime), try_convert(varchar(10), d, 112) from C", 0,
         {"12|-1.3|2026-03-01 00:00:00.000|20260301"}},
        {"NULL converts to NULL", "select try_cast(null as int), try_cast(cast(null as varchar(5)) as decimal(5,1))", 0,
         {"NULL|NULL"}},
        {"a failed conversion in a filter drops the row",
         "select count(*) from C where try_cast(t as int) is null and try_cast(q as int) = 1", 0, {"1"}},
        // only the conversion is tried: the value's own errors and conversions never allowed still raise
        {"a zero divisor inside", "select try_cast(1 / 0 as varchar(5))", 8134, {}},
        {"a date to int is never allowed", "select try_cast(cast('20260301' as date) as int)", 529, {}},
        {"a binary to float is never allowed", "select try_convert(float, b) from C", 529, {}},
    });
}

TEST(TsqlConversions, ConversionsTheServerDoesNotMakeAreRefused)
{
    runConversionCases({
        {"a binary literal to float", "select cast(0x3ff0000000000000 as float)", 529, {}},
        {"a binary column to real", "select cast(b as real) from C", 529, {}},
        {"a binary variable to float", "declare @b binary(8) = 0x3ff0000000000000 select convert(float, @b)", 529, {}},
        {"a date to int", "declare @d date = '20260301' select cast(@d as int)", 529, {}},
        {"a date to a decimal", "select cast(cast('20260301' as date) as decimal(10,2))", 529, {}},
        {"a time to float", "select cast(cast('10:30' as time) as float)", 529, {}},
        {"an int to a date", "select cast(1 as date)", 529, {}},
        {"a date to a time", "declare @d date = '20260301' select cast(@d as time)", 529, {}},
        {"a time to a date", "select convert(date, cast('10:30' as time))", 529, {}},
        {"a datetime2 to int", "declare @d datetime2 = '20260301' select cast(@d as int)", 529, {}},
        // what the server does convert
        {"a datetime to int and float", "select cast(d as int), cast(d as float) from C", 0, {"46080|46080"}},
        {"a datetime2 to the other dates and to a text, and moved by dateadd",
         "declare @d datetime2 = '20260301' create table #T2 (d datetime2) insert #T2 values (@d) "
         "select cast(cast(@d as datetime) as int), convert(varchar(10), @d, 112), convert(varchar(10), dateadd(day, 1, @d), 112), "
         "convert(varchar(10), cast(d as date), 112) from #T2", 0, {"46080|20260301|20260302|20260301"}},
        {"a datetime2 column plus days", "create table #T3 (d datetime2) select d + 1 from #T3", 206, {}},
        // a date met with a datetime is a datetime
        {"a date or a datetime", "select cast(coalesce(cast(null as date), d) as int), "
         "cast(case when id = 1 then d else cast(d as date) end as float) from C", 0, {"46080|46080"}},
        {"a union of a date and a datetime", "select cast(v as int) from (select cast(d as date) as v from C "
         "union all select d from C) as x", 0, {"46080", "46080"}},
    });
}

// A binary value converted to a whole number is read as the server reads it: its
// bytes big-endian, a shorter value padded with zero bytes on the left, a longer one
// cut to the type's rightmost bytes.
TEST(TsqlConversions, ABinaryIsReadAsABigEndianWholeNumber)
{
    runConversionCases({
        {"each integer type", "select cast(0x0000010A as int), cast(0x010A as smallint), cast(0x0A as tinyint), "
         "convert(bigint, 0x00000000000001FF)", 0, {"266|266|10|511"}},
        {"shorter values padded on the left", "select cast(0x010A as int), cast(0x01 as bigint), cast(0x as int)", 0, {"266|1|0"}},
        {"longer values cut to the rightmost bytes", "select cast(0x0102030405 as int), cast(0x01FF as tinyint), "
         "cast(0x0001000000000000000A as bigint)", 0, {"33752069|255|10"}},
        {"the top bit is the sign", "select cast(0xFFFFFFFF as int), cast(0x8000 as smallint), cast(0xFFFFFFFFFFFFFFFF as bigint)",
         0, {"-1|-32768|-1"}},
        {"a column, a variable, an int column and variable given a binary",
         "declare @b varbinary(4) = 0x0000010A, @i int = 0x0000010B select cast(b as int), cast(b as bigint), convert(int, @b), @i, "
         "try_cast(@b as smallint) from C", 0, {"0|4607182418800017408|266|267|266"}},
        {"NULL", "select cast(cast(null as varbinary(4)) as int)", 0, {"NULL"}},
        // and the other way: a whole number made binary is its type's bytes, big-endian
        {"an int as binary and varbinary", "select case when cast(266 as binary(4)) = 0x0000010A then 1 else 0 end, "
         "case when cast(266 as binary(2)) = 0x010A then 1 else 0 end, case when cast(266 as varbinary(8)) = 0x0000010A then 1 else 0 end, "
         "case when cast(266 as varbinary) = 0x0000010A then 1 else 0 end, case when cast(266 as binary(8)) = 0x000000000000010A then 1 else 0 end, "
         "case when cast(-1 as binary(4)) = 0xFFFFFFFF then 1 else 0 end", 0, {"1|1|1|1|1|1"}},
        {"each integer type's own bytes", "select datalength(cast(cast(1 as tinyint) as varbinary(8))), "
         "datalength(cast(cast(1 as smallint) as varbinary(8))), datalength(cast(cast(1 as bigint) as varbinary(8))), "
         "cast(cast(id as bigint) as binary(8)) = 0x0000000000000001, cast(cast(266 as smallint) as varbinary(4)) = 0x010A from C",
         0, {"1|2|8|1|1"}},
        {"back again", "select cast(cast(266 as binary(4)) as int), cast(cast(-2 as varbinary(2)) as smallint)", 0, {"266|-2"}},
        {"a text's bytes padded and cut on the right", "select cast('ab' as binary(4)) = 0x61620000, cast('abc' as varbinary(2)) = 0x6162, "
         "datalength(cast('abc' as binary))", 0, {"1|1|30"}},
        // an nvarchar's bytes are its UTF-16LE ones, two a character; a varchar's one each
        {"an nvarchar's bytes", "declare @n nvarchar(10) = N'ab' select cast(N'ab' as binary(4)) = 0x61006200, "
         "convert(varbinary(2), N'ab') = 0x6100, datalength(cast(N'abc' as varbinary)), cast(@n as varbinary(8)) = 0x61006200, "
         "cast(N'\u00e9' as varbinary(4)) = 0xE900, cast('ab' as varbinary(4)) = 0x6162", 0, {"1|1|6|1|1|1"}},
        // a variable or column given a whole number holds what the cast makes of it
        {"a whole number given a binary variable",
         "declare @b binary(4) = 266, @c binary(2) = 266, @w binary(8) = 266, @v varbinary(8) = cast(266 as smallint), @k binary(2) "
         "set @k = cast(1 as bit) select case when @b = 0x0000010A then 1 else 0 end, case when @c = 0x010A then 1 else 0 end, "
         "case when @w = 0x000000000000010A then 1 else 0 end, case when @v = 0x010A then 1 else 0 end, "
         "case when @k = 0x0001 then 1 else 0 end", 0, {"1|1|1|1|1"}},
        {"a whole number inserted into and set in a binary column",
         "create table B4 (x binary(4) null, y varbinary(8) null, z binary(8) null) "
         "insert B4 (x, y) values (266, cast(266 as smallint)) update B4 set z = 266 "
         "select case when x = 0x0000010A then 1 else 0 end, case when y = 0x010A then 1 else 0 end, "
         "case when z = 0x000000000000010A then 1 else 0 end, datalength(x) from B4 drop table B4", 0, {"1|1|1|4"}},
        // binary values joined by + are their bytes one after the other, a zero byte kept
        {"binary values joined", "declare @a varbinary(4) = 0x0102, @z binary(2) = 0x0000 "
         "select case when @a + 0x03 = 0x010203 then 1 else 0 end, datalength(@a + @z + 0x03), "
         "case when @z + @a = 0x00000102 then 1 else 0 end, isnull(datalength(@a + null), -1)", 0, {"1|5|1|-1"}},
    });
}

// A text becomes binary only by a cast or convert: given a binary variable or column
// it is refused as the batch compiles (257), naming the target's type.
TEST(TsqlConversions, ATextIsMadeBinaryOnlyByACast)
{
    runConversionCases({
        {"a declared variable", "declare @b binary(4) = 'ab' select @b", 257, {},
         "Implicit conversion from data type varchar to binary is not allowed. Use the CONVERT function to run this query."},
        {"a variable set", "declare @b varbinary(4) set @b = 'ab' select @b", 257, {}, "from data type varchar to varbinary "},
        {"an nvarchar into varbinary(max)", "declare @b varbinary(max) set @b = N'ab' select @b", 257, {},
         "from data type nvarchar to varbinary(max) "},
        {"a text column into a variable", "declare @b varbinary(8) select @b = t from C", 257, {}},
        {"an insert", "insert C (id, b) values (2, 'ab') select 1", 257, {}, "varchar to varbinary "},
        {"an insert of a select", "insert C (id, b) select 2, t from C select 1", 257, {}},
        {"an update", "update C set b = 'ab' select 1", 257, {}},
        // found before anything of the batch runs
        {"nothing of the batch runs", "insert C (id) values (3) declare @b binary(2) = 'ab' select 1", 257, {}},
        {"a statement compiled when it runs", "create table #b (x binary(2) null) insert #b values ('ab') select 1", 257, {}},
        // a cast or convert makes it, and so does NULL
        {"a cast or a convert", "declare @b binary(4) = cast('ab' as binary(4)), @v varbinary(8), @n varbinary(4) = null "
         "set @v = convert(varbinary(8), N'ab') update C set b = cast('ab' as varbinary(8)) "
         "select case when @b = 0x61620000 then 1 else 0 end, case when @v = 0x61006200 then 1 else 0 end, "
         "case when b = 0x6162 then 1 else 0 end, case when @n is null then 1 else 0 end from C", 0, {"1|1|1|1"}},
    });
}

// A binary column refuses a value longer than it (8152) where a cast and a variable cut it
// silently, as a text column refuses a text longer than it: a whole number counts its
// type's bytes, whatever its value.
TEST(TsqlConversions, ABinaryColumnRefusesWhatACastCuts)
{
    const char* fixture = "create table B (id int not null, b2 binary(2) null, v2 varbinary(2) null, b4 binary(4) null, "
                          "t2 varchar(2) null, n2 nvarchar(2) null)\n"
                          "insert B (id, b4) values (1, 0x01020304)\n";
    const AnswerCase cases[] = {
        {"an int into binary(2)", "insert B (id, b2) values (2, 266)", 8152, {}, "String or binary data would be truncated."},
        {"an int of small value into varbinary(2)", "update B set v2 = 1", 8152, {}},
        {"a binary literal", "insert B (id, b2) values (2, 0x010203)", 8152, {}},
        {"a binary value cast longer", "update B set v2 = cast('abc' as varbinary(3))", 8152, {}},
        {"a binary column", "insert B (id, b2) select 2, b4 from B", 8152, {}},
        {"a bigint", "update B set b4 = cast(1 as bigint)", 8152, {}},
        {"a text into varchar(2)", "insert B (id, t2) values (2, 'abc')", 8152, {}},
        {"a text into nvarchar(2)", "update B set n2 = N'abc'", 8152, {}},
        // what fits is padded as a cast pads it
        {"values that fit", "insert B (id, b2, v2, b4) values (2, cast(266 as smallint), 0x01, 0x01) "
         "update B set t2 = 'ab ', n2 = N'ab' where id = 2 "
         "select case when b2 = 0x010A then 1 else 0 end, datalength(v2), case when b4 = 0x01000000 then 1 else 0 end, "
         "datalength(b4), t2, n2 from B where id = 2", 0, {"1|1|1|4|ab|ab"}},
        {"a small integer padded on the left", "update B set b4 = cast(266 as smallint) "
         "select case when b4 = 0x0000010A then 1 else 0 end from B", 0, {"1"}},
        {"NULL", "insert B (id, b2) select 2, b2 from B update B set v2 = cast(null as int) select count(*) from B", 0, {"2"}},
        // a cast and a variable cut silently
        {"a cast and a variable", "declare @b binary(2) = 266, @c binary(2) = 0x010203, @p binary(4) = 0x01, @t varchar(2) = 'abc' "
         "select case when @b = 0x010A then 1 else 0 end, case when @c = 0x0102 then 1 else 0 end, "
         "case when @p = 0x01000000 then 1 else 0 end, datalength(@p), "
         "case when cast(0x010203 as binary(2)) = 0x0102 then 1 else 0 end, @t, cast('abc' as varchar(2))", 0,
         {"1|1|1|4|1|ab|ab"}},
        // without a length a binary or varbinary variable is one byte, as a varchar one is one character
        {"a variable without a length", "declare @n varbinary = 0x0102, @f binary = 0x0203, @t varchar = 'ab' "
         "select datalength(@n), datalength(@f), case when @n = 0x01 and @f = 0x02 then 1 else 0 end, @t, "
         "datalength(cast(0x0102 as varbinary))", 0, {"1|1|1|a|2"}},
    };
    for (const AnswerCase& c : cases) {
        ScratchDb db;
        db.ok(QString::fromUtf8(fixture));
        runAnswerCase(db, c);
        if (c.number) {
            EXPECT_EQ(db.rows("select id, datalength(b4), isnull(datalength(b2), -1), isnull(datalength(v2), -1), "
                              "isnull(t2, '-'), isnull(n2, '-') from B"),
                      QStringList{"1|4|-1|-1|-|-"})
                << c.what << ": nothing refused is stored";
        }
    }
    // the statement alone ends: the batch goes on
    ScratchDb db;
    db.ok(QString::fromUtf8(fixture));
    const BatchResult r = db.conn->execute("update B set b2 = 266 select @@error");
    ASSERT_EQ(r.errors.size(), 1) << errorsOf(r).toStdString();
    EXPECT_EQ(r.errors[0].number, 8152);
    ASSERT_EQ(r.resultSets.size(), 1);
    EXPECT_EQ(rowsOf(r.resultSets[0]), QStringList{"8152"});
}

// A date has no time of day: whatever a date is made of (a datetime, a text with a
// time, a variable, a stored column), it holds midnight of its day, so comparisons,
// grouping and datediff over it see that day alone.
TEST(TsqlConversions, ADateHoldsNoTimeOfDay)
{
    runConversionCases({
        {"a datetime cast and converted", "declare @d datetime = '2026-03-01 10:30' select cast(@d as date), convert(date, @d), "
         "try_cast(@d as date)", 0, {"2026-03-01 00:00:00.000|2026-03-01 00:00:00.000|2026-03-01 00:00:00.000"}},
        {"a text with a time", "select cast('2026-03-01 10:30' as date), convert(date, '20260301 23:59:59.997')", 0,
         {"2026-03-01 00:00:00.000|2026-03-01 00:00:00.000"}},
        {"compared with its day", "declare @d datetime = '2026-03-01 10:30' "
         "select case when cast(@d as date) = '20260301' then 1 else 0 end, case when convert(date, @d) < @d then 1 else 0 end", 0,
         {"1|1"}},
        // a statement written alike for a date variable and then a datetime one is translated for each
        {"a date variable made a date", "declare @v date = '2026-03-02 10:30' select cast(@v as date)", 0, {"2026-03-02 00:00:00.000"}},
        {"then a datetime variable", "declare @v datetime = '2026-03-01 10:30' select cast(@v as date)", 0, {"2026-03-01 00:00:00.000"}},
        {"datediff from its midnight", "declare @d datetime = '2026-03-01 10:30' select datediff(minute, cast(@d as date), @d)", 0,
         {"630"}},
        {"grouped by its day", "select count(*) from (select cast(dateadd(hour, 10, d) as date) as k from C "
         "union all select cast('2026-03-01 18:00' as date)) x group by k", 0, {"2"}},
        {"a date variable", "declare @x date = '2026-03-01 10:30', @y date select @y = dateadd(minute, 1, d) from C select @x, @y", 0,
         {"2026-03-01 00:00:00.000|2026-03-01 00:00:00.000"}},
        {"a date column given datetimes", "create table #D (k date null)\ninsert #D values ('2026-03-01 10:30')\n"
         "insert #D select dateadd(hour, 30, d) from C\n"
         "update #D set k = dateadd(minute, 90, cast(k as datetime)) where k = '20260302'\n"
         "select k, count(*) from #D group by k order by k", 0,
         {"2026-03-01 00:00:00.000|1", "2026-03-02 00:00:00.000|1"}},
        // isnull takes its first argument's type; dateadd keeps a date a date, which has no hours to add
        {"isnull of a date", "declare @n date select isnull(@n, cast('2026-03-01 10:30' as datetime)), isnull(@n, '2026-03-01 10:30'), "
         "coalesce(@n, cast('2026-03-01 10:30' as datetime))", 0,
         {"2026-03-01 00:00:00.000|2026-03-01 00:00:00.000|2026-03-01 10:30:00.000"}},
        {"a date moved by days", "declare @d date = '2026-03-01' select dateadd(day, 1, @d) as k into #G\n"
         "insert #G values ('2026-03-09 11:00')\nselect k from #G order by k", 0,
         {"2026-03-02 00:00:00.000", "2026-03-09 00:00:00.000"}},
        {"a date moved by hours", "declare @d date = '2026-03-01' select dateadd(hour, 5, @d)", 9810, {},
         "The datepart hour is not supported by date function dateadd for data type date."},
        {"a date column moved by minutes", "select dateadd(mi, 5, cast(d as date)) from C", 9810, {}, "for data type date."},
        {"select into keeps a date a date", "select cast(dateadd(hour, 5, d) as date) as k into #E from C\n"
         "insert #E values ('2026-03-02 08:00')\nselect k from #E order by k", 0,
         {"2026-03-01 00:00:00.000", "2026-03-02 00:00:00.000"}},
        // and a time holds no day: the day a time made a datetime takes, 1900-01-01
        {"a datetime cast and converted to a time", "declare @d datetime = '2026-03-01 10:30:15' select cast(@d as time), "
         "convert(time, @d), try_convert(time, @d), cast('2026-03-01 10:30' as time)", 0,
         {"1900-01-01 10:30:15.000|1900-01-01 10:30:15.000|1900-01-01 10:30:15.000|1900-01-01 10:30:00.000"}},
        {"a time column and variable given datetimes", "declare @t time = cast('2026-03-01 11:45' as datetime) "
         "create table #T (t time null) insert #T select dateadd(minute, 90, d) from C insert #T values (@t) "
         "select t from #T order by t", 0, {"1900-01-01 01:30:00.000", "1900-01-01 11:45:00.000"}},
    });
}

// A date or time made a text without a style is written in its type's own form (a
// datetime 'Dec 15 2026 12:00AM', a date yyyy-mm-dd, a time hh:mm:ss.nnnnnnn), and a
// text made a date in a style that writes the day first is read day first.
TEST(TsqlConversions, ADateIsWrittenAndReadInItsStyle)
{
    runConversionCases({
        {"without a style", "declare @d date = '2026-12-15', @t datetime = '2026-12-15' select cast(@d as varchar(20)), "
         "cast(@t as varchar(30)), convert(varchar, @d), cast(cast(d as date) as varchar(10)), "
         "cast(cast('10:30:15.5' as time) as varchar(20)) from C", 0,
         {"2026-12-15|Dec 15 2026 12:00AM|2026-12-15|2026-03-01|10:30:15.5000000"}},
        // a datetime2 and a time write their seconds' decimals to their scale (rounded
        // where the scale holds fewer than the milliseconds)
        {"a datetime2 without a style", "declare @a datetime2 = '2026-03-01 10:30:15.123', @b datetime2(0) = '2026-03-01 10:30:15.6', "
         "@c datetime2(2) = '2026-03-01 23:59:59.997' select cast(@a as varchar(30)), convert(nvarchar(40), @a), cast(@b as varchar(30)), "
         "cast(@c as varchar(30))", 0, {"2026-03-01 10:30:15.1230000|2026-03-01 10:30:15.1230000|2026-03-01 10:30:16|2026-03-02 00:00:00.00"}},
        {"a datetime2 in styles", "declare @a datetime2(3) = '2026-03-01 10:30:15.5' select convert(varchar(30), @a, 121), "
         "convert(varchar(30), @a, 126), convert(varchar(30), @a, 120), convert(varchar(30), @a, 0), convert(varchar(10), @a, 112)", 0,
         {"2026-03-01 10:30:15.500|2026-03-01T10:30:15.500|2026-03-01 10:30:15|Mar  1 2026 10:30AM|20260301"}},
        {"a datetime2 column, a select into and a text column given one", "create table #W (d datetime2(1), t varchar(30)) "
         "insert #W (d) values ('2026-03-01 10:30:15.25') update #W set t = d select d2 = d into #W2 from #W "
         "select t, cast(d as varchar(30)), (select cast(d2 as varchar(30)) from #W2) from #W", 0,
         {"2026-03-01 10:30:15.3|2026-03-01 10:30:15.3|2026-03-01 10:30:15.3"}},
        {"a time of a smaller scale", "select cast(cast('10:30:15.5' as time(0)) as varchar(20)), "
         "cast(cast('10:30:15.25' as time(1)) as varchar(20))", 0, {"10:30:16|10:30:15.3"}},
        {"into a text column", "create table #V (v varchar(20) null) insert #V select cast(d as date) from C select v from #V", 0,
         {"2026-03-01"}},
        {"in a style", "declare @d datetime = '2026-12-05 13:04:05.123' select convert(varchar, @d, 23), convert(varchar, @d, 112), "
         "convert(varchar, @d, 120), convert(varchar, @d, 121), convert(varchar, @d, 102), convert(varchar, @d, 111)", 0,
         {"2026-12-05|20261205|2026-12-05 13:04:05|2026-12-05 13:04:05.123|2026.12.05|2026/12/05"}},
        {"a text read day first", "select convert(date, '02/03/2026', 103), convert(date, '02.03.2026', 104), "
         "convert(datetime, '2-3-2026 10:30', 105), try_convert(date, '2/3/2026', 103)", 0,
         {"2026-03-02 00:00:00.000|2026-03-02 00:00:00.000|2026-03-02 10:30:00.000|2026-03-02 00:00:00.000"}},
        {"a text read month first or as ISO", "select convert(date, '02/03/2026', 101), convert(date, '20260302', 112), "
         "convert(date, '2026-03-02', 103), convert(datetime, '2026-03-02 10:30:00', 120)", 0,
         {"2026-02-03 00:00:00.000|2026-03-02 00:00:00.000|2026-03-02 00:00:00.000|2026-03-02 10:30:00.000"}},
        {"a day beyond its month read day first", "select convert(date, '31/02/2026', 103)", 241, {}},
    });
}

// A date or time column of an older set may hold a whole datetime, which an earlier
// version stored there: a date is read as its day alone and a time as its time of day,
// wherever it is read, beside the values this version writes; a datetime column keeps
// its time.
TEST(TsqlConversions, AnOlderDateColumnIsReadAsItsDay)
{
    ScratchDb db;
    db.ok("create table O (id int not null, k date null, t datetime null, h time null)\n"
          "insert O values (1, '2026-03-01', '2026-03-01 10:30', null)\ninsert O values (2, '2026-03-01', '2026-03-01 18:00', null)");
    db.conn.reset();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.path().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "update O set k = t, h = t", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    db.conn = Connection::open(db.path());
    const QList<AnswerCase> cases = {
        {"selected", "select k, t from O order by id", 0, {"2026-03-01 00:00:00.000|2026-03-01 10:30:00.000",
                                                           "2026-03-01 00:00:00.000|2026-03-01 18:00:00.000"}},
        {"compared", "select count(*) from O where k = '20260301' and o.k < t", 0, {"2"}},
        {"grouped", "select k, count(*) from O group by k", 0, {"2026-03-01 00:00:00.000|2"}},
        {"datediff", "select datediff(minute, k, t), datediff(day, O.k, '20260302') from O where id = 2", 0, {"1080|1"}},
        {"every column", "select * from O where id = 1", 0,
         {"1|2026-03-01 00:00:00.000|2026-03-01 10:30:00.000|1900-01-01 10:30:00.000"}},
        {"every column of one source", "select b.* from O a join O b on a.id = b.id where a.id = 2", 0,
         {"2|2026-03-01 00:00:00.000|2026-03-01 18:00:00.000|1900-01-01 18:00:00.000"}},
        {"into a variable and a work table", "declare @d date select @d = k from O where id = 2 select k into #K from O "
         "select distinct k, @d from #K", 0, {"2026-03-01 00:00:00.000|2026-03-01 00:00:00.000"}},
        {"a time beside one this version writes", "insert O values (3, null, null, cast('2026-03-05 12:00' as datetime))\n"
         "select id, h from O where h < cast('17:00' as time) order by h", 0,
         {"1|1900-01-01 10:30:00.000", "3|1900-01-01 12:00:00.000"}},
        {"times apart", "select datediff(minute, min(h), max(h)) from O", 0, {"450"}},
    };
    for (const AnswerCase& c : cases)
        runAnswerCase(db, c);
}

// A value beyond an integer type is numbered by where it comes from: a whole number
// or a decimal 220 (tinyint, smallint) or 8115 (int, bigint), a float 232, a text of
// digits 244 (tinyint, smallint), 248 (int) or 8114 (bigint); a decimal or money 8115.
TEST(TsqlConversions, OverflowsAreNumberedByWhereTheValueComesFrom)
{
    runConversionCases({
        {"a float to int", "select cast(3e9 as int)", 232, {}},
        {"a float to bigint", "select cast(1e20 as bigint)", 232, {}},
        {"a float to tinyint", "select cast(300e0 as tinyint)", 232, {}},
        {"a float column to smallint", "select cast(f * 20000 as smallint) from C", 232, {}},
        {"a float into an int column", "insert C (id) values (3e9)", 232, {}},
        {"a text to tinyint", "select cast('300' as tinyint)", 244, {}},
        {"a negative text to tinyint", "select cast('-1' as tinyint)", 244, {}},
        {"a text to smallint", "select convert(smallint, '40000')", 244, {}},
        {"a text to int", "select cast('3000000000' as int)", 248, {}},
        {"a text beyond bigint to int", "select cast('99999999999999999999' as int)", 248, {}},
        {"a text into an int column", "insert C (id) values ('3000000000')", 248, {}},
        {"a text met with an int column", "select id from C where id = '3000000000'", 248, {}},
        {"a text to bigint", "select cast('99999999999999999999' as bigint)", 8114, {}},
        {"a text that is no whole number names its type", "select cast('1.5' as smallint)", 245, {}},
        // an integer variable takes a text with a point as a cast does, a decimal's whole part
        {"a text with a point given an int variable", "declare @i int = '1.5'", 245, {},
         "Conversion failed when converting the varchar value '1.5' to data type int."},
        {"an nvarchar with a point selected into a smallint variable", "declare @i smallint select @i = N'2.0'", 245, {},
         "the nvarchar value '2.0' to data type smallint"},
        {"a decimal given an int variable", "declare @i int = cast(2.7 as decimal(3,1)), @j bigint select @j = q from C select @i, @j", 0,
         {"2|1"}},
        // a variable given a text takes it as a cast does
        {"a text given a tinyint variable", "declare @t tinyint = '300'", 244, {},
         "The conversion of the varchar value '300' overflowed an INT1 column. Use a larger integer column."},
        {"a negative nvarchar set to a tinyint variable", "declare @t tinyint set @t = N'-1'", 244, {}, "the nvarchar value '-1' overflowed"},
        {"a text given a smallint variable", "declare @t smallint select @t = '40000'", 244, {}, "overflowed an INT2 column"},
        {"a text given an int variable", "declare @t int = '3000000000'", 248, {}, "overflowed an int column."},
        {"a text column given an int variable", "declare @t int select @t = '9' + t from C", 245, {}},
        {"a text given a bigint variable", "declare @t bigint = '99999999999999999999'", 8114, {}},
        {"a whole number beyond bigint given a variable", "declare @t bigint = 99999999999999999999", 8115, {},
         "Arithmetic overflow error converting expression to data type bigint."},
        {"texts that fit each variable", "declare @a tinyint = ' 255 ', @b smallint = '-32768', @c int = '2147483647', "
         "@d bigint = '-9223372036854775808' select @a, @b, @c, @d", 0, {"255|-32768|2147483647|-9223372036854775808"}},
        {"whole numbers as before", "select cast(300 as tinyint)", 220, {}},
        {"an int sum beyond int as before", "select 2147483647 + 1", 8115, {}},
        {"a decimal to int", "select cast(3000000000.5 as int)", 8115, {}},
        {"a decimal beyond its type", "select cast(123.45 as decimal(3,1))", 8115, {}},
        {"a float beyond money", "select cast(1e20 as money)", 8115, {}},
        // a number is never cut to a short text: a whole number is '*' in a varchar
        {"a decimal into a short text", "select cast(123.45 as varchar(3))", 8115, {},
         "Arithmetic overflow error converting numeric to data type varchar."},
        {"a decimal column converted into a short char", "select convert(char(3), q) from C", 8115, {}, "to data type char."},
        {"money into a short text", "select convert(varchar(3), m) from C", 234, {},
         "There is insufficient result space to convert a money value to varchar."},
        {"a whole number into a short nvarchar", "select cast(123 as nvarchar(2))", 8115, {},
         "Arithmetic overflow error converting expression to data type nvarchar."},
        {"a whole number into a short varchar is a star", "select cast(123 as varchar(2)), cast(id * 100 as varchar(2)), "
         "cast(-12 as varchar(3)), cast(q as varchar(4)) from C", 0, {"*|*|-12|1.50"}},
        {"numbers into short text variables", "declare @a varchar(2) = 123, @m varchar(10) = cast(5 as money) select @a, @m", 0,
         {"*|5.00"}},
        {"a decimal into a short text variable", "declare @s varchar(3) set @s = 123.45", 8115, {}, "converting numeric to data type varchar."},
        {"a decimal column into a short text variable", "declare @s varchar(3) select @s = q * 100 from C", 8115, {}},
        {"try_cast and try_convert of a number into a short text give NULL, a whole number's star kept",
         "select try_cast(123.45 as varchar(3)), try_convert(varchar(3), m), try_cast(id * 1000 as nvarchar(2)), "
         "try_cast(id * 1000 as varchar(2)), try_convert(char(2), q) from C", 0, {"NULL|NULL|NULL|*|NULL"}},
        {"values within their types", "select cast(' 12 ' as smallint), cast('' as int), cast('+5' as tinyint), "
         "cast(2.9e0 as int), cast(-2.9e0 as int), cast(255e0 as tinyint)", 0, {"12|0|5|2|-2|255"}},
    });
}

// A text into a bit is 1 or 0 when it is 'true' or 'false' (any case) or a number
// (0 is 0, any other 1), 0 when blank; any other text is refused, into a variable as
// into a column.
TEST(TsqlConversions, ATextIntoABitIsReadOrRefused)
{
    runConversionCases({
        {"a variable set", "declare @b bit set @b = 'abc'", 245, {}, "the varchar value 'abc' to data type bit."},
        {"a variable declared", "declare @b bit = 'yes'", 245, {}},
        {"a variable selected from a text column", "declare @b bit select @b = t from C", 245, {}},
        {"a variable from a text variable", "declare @s varchar(10) = 'abc', @b bit set @b = @s", 245, {}},
        {"an insert", "insert C (id, k) values (2, 'abc')", 245, {}},
        {"an update", "update C set k = 'abc'", 245, {}},
        {"words and numbers", "declare @a bit = 'TRUE', @b bit = ' false ', @c bit = '2', @d bit = '0', @e bit = '-1' "
         "select @a, @b, @c, @d, @e", 0, {"1|0|1|0|1"}},
        {"a column takes the same", "update C set k = 'True' select k from C", 0, {"1"}},
        {"a blank text is 0", "declare @a bit = '', @b bit = ' ' select @a, @b, cast('' as bit)", 0, {"0|0|0"}},
    });
}

// A text written as a date whose month, day or year lies outside a datetime's range
// is out of range (242); a text that is no date at all is 241, and so is any
// such text converted to a date or a time, as the server answers them.
TEST(TsqlConversions, ADateOutOfRangeIsToldFromNoDate)
{
    runConversionCases({
        {"a month beyond 12", "select cast('2026-13-40' as datetime)", 242, {},
         "The conversion of a varchar data type to a datetime data type resulted in an out-of-range value."},
        {"a day beyond its month", "select cast('2026-02-30' as datetime)", 242, {}},
        {"yyyymmdd", "select convert(datetime, '20260230')", 242, {}},
        {"with a time", "select cast('2026/02/30 10:00' as datetime)", 242, {}},
        {"month first", "select cast('2/30/2026' as datetime)", 242, {}},
        {"a year before datetime's", "select cast('1700-01-01' as datetime)", 242, {}},
        {"a variable", "declare @d datetime set @d = '2026-02-30'", 242, {}},
        {"an insert", "insert C (id, d) values (2, '2026-02-30')", 242, {}},
        {"a comparison", "select id from C where d > '20261340'", 242, {}},
        {"a smalldatetime", "select cast('2026-02-30' as smalldatetime)", 242, {}, "to a smalldatetime data type"},
        {"no date at all", "select cast('abc' as datetime)", 241, {}},
        {"a month in words", "select cast('2026-02-xx' as datetime)", 241, {}},
        {"a date", "select cast('2026-02-30' as date)", 241, {}},
        {"a date variable", "declare @d date set @d = '2026-02-30'", 241, {}},
        {"a date that exists", "select cast('2024-02-29 23:59' as datetime)", 0, {"2024-02-29 23:59:00.000"}},
        {"the last tick of datetime", "select cast('99991231 23:59:59.997' as datetime), cast('17530101' as datetime)", 0,
         {"9999-12-31 23:59:59.997|1753-01-01 00:00:00.000"}},
        {"rounded past 9999-12-31", "select cast('99991231 23:59:59.999' as datetime)", 242, {}},
        {"rounded past it into a variable", "declare @d datetime set @d = '9999-12-31 23:59:59.999'", 242, {}},
        {"rounded past it into a column", "insert C (id, d) values (2, '99991231 23:59:59.999')", 242, {}},
        {"a smalldatetime variable beyond 2079-06-06", "declare @d smalldatetime set @d = '2080-01-01'", 242, {},
         "to a smalldatetime data type"},
        {"a smalldatetime variable rounded past it", "declare @d smalldatetime set @d = '2079-06-06 23:59:30'", 242, {}},
        {"a smalldatetime variable before 1900", "declare @d smalldatetime set @d = '1899-12-31'", 242, {}},
        {"a smalldatetime variable within", "declare @d smalldatetime set @d = '2079-06-06 23:59:29' select @d", 0,
         {"2079-06-06 23:59:00.000"}},
    });
}

// A text that is no number is refused naming the text's own type (varchar or
// nvarchar) and the target's (int, smallint, bit...), on every road it takes.
TEST(TsqlConversions, ATextThatIsNoNumberIsNamedByItsTypes)
{
    runConversionCases({
        {"a varchar to int", "select cast('abc' as int)", 245, {}, "the varchar value 'abc' to data type int."},
        {"an nvarchar to int", "select cast(N'abc' as int)", 245, {}, "the nvarchar value 'abc' to data type int."},
        {"an nvarchar met with an int column", "select id from C where id = N'abc'", 245, {}, "the nvarchar value 'abc'"},
        {"an nvarchar into an int column", "insert C (id) values (N'abc')", 245, {}, "the nvarchar value 'abc'"},
        {"an nvarchar beyond int", "select cast(N'3000000000' as int)", 248, {}, "the nvarchar value '3000000000' overflowed"},
        {"an nvarchar beyond bigint", "select cast(N'99999999999999999999' as bigint)", 8114, {}, "data type nvarchar to bigint"},
        {"an nvarchar to bit", "select cast(N'abc' as bit)", 245, {}, "the nvarchar value 'abc' to data type bit."},
        {"an nvarchar variable into an int variable", "declare @n nvarchar(10) = N'abc', @i int set @i = @n", 245, {},
         "the nvarchar value 'abc' to data type int."},
        {"a varchar into a smallint variable", "declare @s smallint set @s = 'abc'", 245, {},
         "the varchar value 'abc' to data type smallint."},
        {"an nvarchar branch met with an int", "select 1 union all select N'abc'", 245, {}, "the nvarchar value 'abc'"},
        {"an nvarchar to decimal", "select cast(N'abc' as decimal(10,2))", 8114, {}, "Error converting data type nvarchar to numeric."},
        {"a varchar variable in exponent form to decimal", "declare @n varchar(10) = '1e3' select cast(@n as decimal(10,2))",
         8114, {}, "data type varchar to numeric."},
        {"an nvarchar variable in exponent form to decimal", "declare @n nvarchar(10) = N'1e3' select cast(@n as decimal(10,2))",
         8114, {}, "data type nvarchar to numeric."},
        {"an nvarchar into a decimal variable", "declare @q decimal(10,2) set @q = N'abc'", 8114, {}, "data type nvarchar to numeric."},
        {"an nvarchar met with a decimal column", "select id from C where q = N'abc'", 8114, {}, "data type nvarchar to numeric."},
        {"an nvarchar to float", "select cast(N'abc' as float)", 8114, {}, "Error converting data type nvarchar to float."},
        {"a varchar into a float variable", "declare @f float = 'abc'", 8114, {}, "Error converting data type varchar to float."},
        {"an nvarchar set into a float variable", "declare @f float set @f = N'1,5'", 8114, {},
         "Error converting data type nvarchar to float."},
        {"a varchar column's text into a float variable", "declare @f float select @f = t from C", 8114, {}, "varchar to float."},
        {"a varchar into a float column", "insert C (id, f) values (2, 'abc')", 8114, {}, "Error converting data type varchar to float."},
        {"a float column updated with an nvarchar", "update C set f = N'x'", 8114, {}, "nvarchar to float."},
        {"texts that are floats", "declare @f float = ' 1.5 ', @g float = '', @h float set @h = N'-1e3' "
         "create table #F (f float null) insert #F values (' 2.5 ') insert #F values ('') insert #F select '1e2' "
         "select @f, @g, @h, (select sum(f) from #F)", 0, {"1.5|0|-1000|102.5"}},
        {"a varchar to decimal names the varchar", "select cast('abc' as decimal(10,2))", 8114, {},
         "Error converting data type varchar to numeric."},
        {"an nvarchar date out of range", "select cast(N'2026-02-30' as datetime)", 242, {},
         "The conversion of a nvarchar data type to a datetime data type resulted in an out-of-range value."},
        {"an nvarchar into a smalldatetime variable", "declare @d smalldatetime set @d = N'2080-01-01'", 242, {},
         "a nvarchar data type to a smalldatetime data type"},
        {"an nvarchar met with a datetime column", "select id from C where d > N'20261340'", 242, {}, "a nvarchar data type"},
        // a text met with a whole number or a float in arithmetic takes the number's type
        {"a varchar added to an int", "select 'a' + 1", 245, {}, "the varchar value 'a' to data type int."},
        {"a decimal's text added to an int", "select '12.5' + 1", 245, {}, "the varchar value '12.5' to data type int."},
        {"an nvarchar variable times an int column", "declare @n nvarchar(5) = N'x' select @n * id from C", 245, {},
         "the nvarchar value 'x' to data type int."},
        {"a text column less an int", "select t - 1 from C", 245, {}, "the varchar value 'abc' to data type int."},
        {"a text beyond the tinyint it meets", "select '300' + cast(1 as tinyint)", 244, {}, "the varchar value '300' overflowed"},
        {"a varchar added to a float", "select 'a' + 1e0", 8114, {}, "Error converting data type varchar to float."},
        {"texts of numbers take the number's type", "select '12' + 1, 1 + ' 12 ', '12' * 2, 7 / '2', '1.5' + 1e0, t + 'x' from C", 0,
         {"13|13|24|3|2.5|abcx"}},
        // met with a decimal it is that decimal (its digits must fit), met with money money
        {"a varchar added to a decimal", "select 'a' + 1.5", 8114, {}, "Error converting data type varchar to numeric."},
        {"an nvarchar times a decimal column", "declare @n nvarchar(5) = N'x' select @n * q from C", 8114, {},
         "Error converting data type nvarchar to numeric."},
        {"a text beyond the decimal it meets", "select '12' + 1.5", 8115, {},
         "Arithmetic overflow error converting varchar to data type numeric."},
        {"texts of decimals take the decimal's type", "select '1.5' + 1.5, '12' + 10.5, q - ' 1 ', '1.25' * q from C", 0,
         {"3.0|22.5|0.50|1.8750"}},
        {"a varchar added to money", "select 'a' + m from C", 235, {}, "Cannot convert a char value to money. The char value has incorrect syntax."},
        {"a text met with money is read as money", "select '$12.5' + m, m - '1,234.5', '12' * m, m / '-$2' from C", 0,
         {"17.5000|-1229.5000|60.0000|-2.5000"}},
        // compared with money too; a decimal still refuses money's forms
        {"money's forms compared with money", "select count(*) from C where m = '$5' and m between '-$1' and '1,000'", 0, {"1"}},
        {"a currency sign compared with a decimal", "select id from C where q = '$1.5'", 8114, {}},
    });
}

// A text that is no money is refused as money refuses it (235, 293 for smallmoney),
// on every road into money, and ends the batch as a text that is no number does.
TEST(TsqlConversions, ATextThatIsNoMoneyIsRefusedAsMoney)
{
    runConversionCases({
        {"a cast", "select cast('abc' as money)", 235, {}, "Cannot convert a char value to money. The char value has incorrect syntax."},
        {"a convert to smallmoney", "select convert(smallmoney, 'abc')", 293, {},
         "Cannot convert a char value to smallmoney. The char value has incorrect syntax."},
        {"an nvarchar", "select cast(N'abc' as money)", 235, {}},
        {"an insert", "insert C (id, m) values (2, 'abc')", 235, {}},
        {"an update", "update C set m = 'x'", 235, {}},
        {"a variable set", "declare @m money set @m = 'x'", 235, {}},
        {"a smallmoney variable declared", "declare @s smallmoney = N'x'", 293, {}},
        {"a variable selected from a text column", "declare @m money select @m = t from C", 235, {}},
        {"a comparison", "select id from C where m = 'x'", 235, {}},
        {"a union's branch", "select m from C union all select 'x'", 235, {}},
        {"money less a text", "select m - t from C", 235, {}},
        {"the batch ends", "select cast('abc' as money) select 1", 235, {}},
        {"try_cast and try_convert give NULL", "select try_cast('abc' as money), try_convert(smallmoney, t) from C", 0, {"NULL|NULL"}},
        // what money reads is read; beyond its range it is the overflow as before
        {"money's own forms", "select cast(' $1,234.5 ' as money), cast('-$12' as money)", 0, {"1234.5000|-12.0000"}},
        {"a text beyond money", "select cast('1,000,000,000,000,000' as money)", 8115, {}},
    });
}

// A view keeps the SQL it was made with: one an earlier version made, reading a text
// as money through the one-argument kv_moneytext, still reads it.
TEST(TsqlConversions, AnOlderViewReadsATextAsMoney)
{
    ScratchDb db;
    db.ok("create table W (id int not null, t varchar(20) null)\ninsert W values (1, '$1,234.5')");
    db.conn.reset();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.path().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE VIEW \"WM\" AS SELECT \"id\", kv_money(dec_parse(kv_moneytext(\"t\"), 38, 4), 'money') AS \"m\" "
                           "FROM \"W\" /*kv:types m=decimal(19,4)*/",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    db.conn = Connection::open(db.path());
    EXPECT_EQ(db.rows("select m from WM"), QStringList{"1234.5000"});
}

// A text in exponent form is a float's text, never a decimal's: on every road into
// a decimal it is the conversion error, as 'abc' is, while a float takes it.
TEST(TsqlConversions, ATextInExponentFormIsNoDecimal)
{
    runConversionCases({
        {"cast", "select cast('1e3' as decimal(10,2))", 8114, {}},
        {"convert to numeric", "select convert(numeric(10,2), '1.5E2')", 8114, {}},
        {"a negative exponent", "select cast('15e-1' as decimal(10,2))", 8114, {}},
        {"money", "select cast('1e3' as money)", 235, {}},
        {"insert", "insert C (id, q) values (2, '1e3')", 8114, {}},
        {"insert of a text column", "insert C (id, q) select 2, '1e3'", 8114, {}},
        {"update", "update C set q = '1e3'", 8114, {}},
        {"a comparison", "select id from C where q = '1e3'", 8114, {}},
        {"a variable", "declare @q decimal(10,2) set @q = '1e3'", 8114, {}},
        {"a variable selected", "declare @q decimal(10,2) select @q = x from (select '1e3' as x) s", 8114, {}},
        {"a variable selected from a text column", "declare @q decimal(10,2) select @q = t from C", 8114, {}},
        {"insert ... exec", "create table #E (q decimal(10,2))\ninsert #E exec kv_test_text '1e3'", 8114, {}},
        {"insert ... exec of a text that is no number", "insert #E exec kv_test_text 'abc'", 8114, {}},
        {"insert ... exec of a decimal's text", "insert #E exec kv_test_text ' 12.5 ' select q from #E", 0, {"12.50"}},
        {"a float takes it", "select cast('1e3' as float), cast(cast('1e3' as float) as decimal(10,2))", 0, {"1000|1000.00"}},
        {"a float literal", "select cast(1e3 as decimal(10,2))", 0, {"1000.00"}},
        // the forms of a decimal's text the server reads, and those it does not
        {"blanks, signs and points", "select cast(' 12 ' as decimal(5,1)), cast('+1' as decimal(5,1)), "
         "cast('.5' as decimal(5,1)), cast('1.' as decimal(5,1)), cast('-0' as decimal(5,1)), cast('-0.00' as decimal(5,2))", 0,
         {"12.0|1.0|0.5|1.0|0.0|0.00"}},
        {"38 digits", "select cast('99999999999999999999999999999999999999' as decimal(38,0))", 0,
         {"99999999999999999999999999999999999999"}},
        {"39 digits", "select cast('999999999999999999999999999999999999999' as decimal(38,0))", 8115, {}},
        {"an empty text", "select cast('' as decimal(5,1))", 8114, {}},
        {"a currency sign", "select cast('$1' as decimal(5,1))", 8114, {}},
        {"commas", "select cast('1,234.5' as decimal(10,2))", 8114, {}},
        // money takes a currency sign and commas between digits, a decimal neither
        {"money's own forms", "select cast('$12.5' as money), cast('1,234.5' as money), cast('-$1,234.5' as smallmoney), "
         "convert(money, ' $-3 '), try_cast('$1,000,000' as money)", 0, {"12.5000|1234.5000|-1234.5000|-3.0000|1000000.0000"}},
        {"money's forms into a column and a variable", "declare @m money = '$1,234.56' create table #M (m money null) "
         "insert #M values ('$7.25') select @m, m from #M", 0, {"1234.5600|7.2500"}},
        // isnumeric(',') is 1 on the server: the text converts to money
        {"a currency sign, a point or a comma alone is 0", "select cast('$' as money), cast('-$' as smallmoney), convert(money, ' . '), "
         "cast(',' as money)", 0, {"0.0000|0.0000|0.0000|0.0000"}},
        // a blank text or a sign alone is 0 to a whole number or money, never to a decimal or a float
        {"a blank text or a sign alone", "select cast('' as int), cast('+' as int), cast(' - ' as bigint), convert(tinyint, '+'), "
         "cast('' as money), cast('-' as smallmoney), '-' + 1, m + '' from C", 0, {"0|0|0|0|0.0000|0.0000|1|5.0000"}},
        {"a sign alone into variables and columns", "declare @i int = '-', @m money = '+' create table #Z (i smallint, m money) "
         "insert #Z values ('+', '-') select @i, @m, i, m from #Z", 0, {"0|0.0000|0|0.0000"}},
        {"a sign alone to a decimal", "select cast('-' as decimal(5,1))", 8114, {}},
        {"a sign alone to a float", "select cast('-' as float)", 8114, {}},
        {"digits of another script", "select cast(N'１２' as decimal(5,1))", 8114, {}},
    });
}

// Values given to a bulk statement reach a decimal column as assignments would: a
// text that is no decimal, or one too large for its parameter, stops the run with
// the server's error, prepared or row by row, and nothing of that row is stored.
TEST(TsqlConversions, BulkValuesIntoADecimalAreConvertedOrRefused)
{
    struct Case {
        const char* what;
        QVariant value;
        int number;           // 0: stored
        const char* stored;   // when stored
    };
    const Case cases[] = {
        {"a plain text", QStringLiteral("12.5"), 0, "12.50"},
        {"a text of another scale", QStringLiteral(" +007.125 "), 0, "7.13"},
        {"a double", 1e3, 0, "1000.00"},
        {"a text that is no number", QStringLiteral("abc"), 8114, nullptr},
        {"an empty text", QStringLiteral(""), 8114, nullptr},
        {"a text in exponent form", QStringLiteral("1e3"), 8114, nullptr},
        {"a text too large", QStringLiteral("123456789"), 8115, nullptr},
        {"a double too large", 1e40, 8115, nullptr},
    };
    for (const Case& c : cases)
        for (const bool prepared : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (prepared ? ", prepared" : ", row by row"));
            ScratchDb db;
            db.ok("create table Z (id int not null, q decimal(10,2) null)");
            const QString statement = QStringLiteral("insert Z (id, q) values (@id, @q)");
            const BatchResult r = db.conn->executeBulk(QStringLiteral("@id int, @q decimal(8,2)"),
                                                       prepared ? statement : "begin " + statement + " end",
                                                       {{qlonglong(1), c.value}, {qlonglong(2), QStringLiteral("1")}});
            if (c.number) {
                ASSERT_EQ(r.errors.size(), 1) << errorsOf(r).toStdString();
                EXPECT_EQ(r.errors[0].number, c.number);
                EXPECT_EQ(db.rows("select count(*) from Z"), QStringList{"0"});
            } else {
                EXPECT_EQ(errorsOf(r), QString());
                EXPECT_EQ(db.rows("select id, q from Z order by id"), (QStringList{QStringLiteral("1|") + c.stored, "2|1.00"}));
            }
        }
}

// A decimal column holding a text that is no number, or a value too large for the
// scale it is read at, as another program may have written it, reads as the
// conversion's error, never as 0 or as a number gone through a double; the other
// rows read as before, and the connection goes on.
TEST(TsqlConversions, AStoredValueADecimalCannotShowIsAnError)
{
    ScratchDb db;
    db.ok("create table Q (id int not null, q decimal(10,2) null)\n"
          "insert Q values (1, 1.5)\ninsert Q values (2, 2.5)\ninsert Q values (3, 3.5)");
    db.conn.reset();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.path().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "update Q set q = 'abc' where id = 2;"
                           "update Q set q = '1234567890123456789012345678901234567.5' where id = 3;"
                           "insert into Q values (4, '1E+3'), (5, '-1.5E-1');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    db.conn = Connection::open(db.path());

    const struct {
        const char* sql;
        int number;
        QStringList rows;
    } cases[] = {
        {"select q from Q where id = 2", 8114, {}},
        {"select q from Q where id = 3", 8115, {}},
        {"select id, q from Q order by id", 8114, {}},
        {"select q from Q where id = 1", 0, {"1.50"}},
        {"select cast(q as decimal(38,1)) from Q where id = 3", 0, {"1234567890123456789012345678901234567.5"}},
        // an earlier version's figures in exponent form show as the column's decimals wherever they become texts
        {"select q, ltrim(q), len(q), left(q, 4), 'x' + rtrim(q), upper(q) from Q where id >= 4 order by id", 0,
         {"1000.00|1000.00|7|1000|x1000.00|1000.00", "-0.15|-0.15|5|-0.1|x-0.15|-0.15"}},
        {"select id from Q where id >= 4 and q like '%.%0'", 0, {"4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const BatchResult r = db.conn->execute(QString::fromUtf8(c.sql));
        if (c.number) {
            ASSERT_EQ(r.errors.size(), 1) << errorsOf(r).toStdString();
            EXPECT_EQ(r.errors[0].number, c.number);
        } else {
            ASSERT_EQ(errorsOf(r), QString());
            EXPECT_EQ(rowsOf(r.resultSets.last()), c.rows);
        }
    }
    // the failed reads left nothing open: another connection writes at once
    auto other = Connection::open(db.path());
    EXPECT_EQ(errorsOf(other->execute("update Q set q = 4.5 where id = 3")), QString());
}

// A decimal put into a varchar variable is written in its digits, as the server
// converts one, whether it comes as a short literal (bound as a double) or from a
// column where SQLite keeps such a literal as a double's text ('1.234e-05'); the
// text then reads back as the same decimal.
TEST(TsqlConversions, ADecimalIntoATextVariableIsWrittenInItsDigits)
{
    ScratchDb db;
    db.ok("create table D (id int not null, q decimal(18,8) null)\ninsert D values (1, 0.00001234)");
    const struct {
        const char* what;
        const char* assign;
    } cases[] = {
        {"a literal set", "set @v = 0.00001234"},
        {"a literal declared", "declare @w varchar(30) = 0.00001234 set @v = @w"},
        {"a column selected", "select @v = q from D where id = 1"},
        {"a column's subquery", "set @v = (select q from D where id = 1)"},
        {"a column through a decimal variable", "declare @d decimal(18,8) select @d = q from D set @v = @d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchResult r = db.conn->execute(QStringLiteral("declare @v varchar(30)\n%1\n"
                                                              "select @v, cast(@v as decimal(18,8))")
                                                   .arg(QString::fromUtf8(c.assign)));
        ASSERT_EQ(errorsOf(r), QString());
        EXPECT_EQ(rowsOf(r.resultSets.last()), QStringList{"0.00001234|0.00001234"});
    }
}

TEST(TsqlConversions, ADecimalLiteralIsStoredInItsDigits)
{
    // A short literal reaches the database as a double, whose own text of a small
    // figure is in exponent form; the column must hold the decimal's digits, which
    // a text function shows and a text converts back from.
    const struct {
        const char* what;
        const char* store;
    } cases[] = {
        {"inserted", "insert D values (1, 0.00001234)"},
        {"inserted negative", "insert D values (1, -(0.00001234)) update D set q = -q"},
        {"selected into the table", "insert D select 1, 0.00001234"},
        {"updated", "insert D values (1, 1) update D set q = 0.00001234"},
        {"through isnull", "insert D values (1, isnull(null, 0.00001234))"},
        {"made by select into", "drop table D select 1 as id, 0.00001234 as q into D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDb db;
        db.ok("create table D (id int not null, q decimal(18,8) null)");
        db.ok(QString::fromUtf8(c.store));
        EXPECT_EQ(db.rows("select ltrim(q), len(q), cast(ltrim(q) as decimal(18,8)) from D"),
                  QStringList{"0.00001234|10|0.00001234"});
    }
}

// A float made a text without a style is written as the server writes it: six
// significant digits at most, in exponent form from a million on up and below a
// ten-thousandth, on every road a float takes into a text.
TEST(TsqlConversions, AFloatIsWrittenInSixSignificantDigits)
{
    runConversionCases({
        {"cast, convert, text functions and a variable", "declare @f float = 1234.5678, @s varchar(30) set @s = @f "
         "select ltrim(1.0e0), cast(1.0e0 as varchar(30)), convert(varchar, @f), 'x' + cast(0.5e0 as varchar), "
         "cast(1234567e0 as varchar(20)), cast(0.00001e0 as varchar(20)), @s, len(f), rtrim(-0.0001e0) from C", 0,
         {"1|1|1234.57|x0.5|1.23457e+006|1e-005|1234.57|3|-0.0001"}},
        {"into a text column", "create table #T (t varchar(20)) insert #T values (123456789e0) insert #T select f from C "
         "select t from #T order by t", 0, {"1.23457e+008", "2.5"}},
        {"a decimal keeps its digits", "declare @s varchar(30) = 1234.5678 select @s, ltrim(1234.5678), cast(1234567.5 as varchar(20))",
         0, {"1234.5678|1234.5678|1234567.5"}},
        // a text too short for them is an overflow, never a cut number ('1.234' of 1234567)
        {"a cast too short for the float", "select cast(1234567e0 as varchar(6))", 232, {},
         "Arithmetic overflow error for type varchar, value = 1234567.000000."},
        {"a variable too short for the float", "declare @s nvarchar(5) set @s = 1234.5678e0", 232, {},
         "Arithmetic overflow error for type nvarchar, value = 1234.567800."},
        {"a float that fits its text", "declare @s varchar(7) = 1234.5678e0 select @s, cast(-0.5e0 as char(4))", 0, {"1234.57|-0.5"}},
        {"try_cast and try_convert of a float too long for its text give NULL",
         "select try_cast(1234567e0 as varchar(6)), try_convert(nvarchar(5), f * 1000000), try_cast(f as varchar(3)) from C", 0,
         {"NULL|NULL|2.5"}},
    });
}

// isnull's value has the type of its first argument: a text in a number's place is read
// as that number (the conversion's error where it is none).
TEST(TsqlConversions, IsnullTakesItsFirstArgumentsType)
{
    runConversionCases({
        // + '1' adds where the value is a number and joins where it is a text
        {"isnull of an int and texts", "select isnull(cast(null as int), ''), isnull(cast(null as int), '7') + '1', "
         "isnull(cast(null as varchar(5)), 12) + '1'", 0, {"0|8|121"}},
        {"isnull of an int and a text that is no number", "select isnull(cast(null as int), t) from C", 245, {}},
        {"isnull of money and a text", "select isnull(cast(null as money), '$1,234.5'), isnull(cast(null as decimal(5,1)), '2.25')", 0,
         {"1234.5000|2.3"}},
        // a text is cut to a shorter text's length, a number too long for it is as a cast makes it
        {"isnull of a short text", "declare @v5 varchar(5), @n nvarchar(3) select isnull(@v5, 'longer text'), isnull(@n, t + t), "
         "isnull(@v5, 'abc'), isnull(@v5, 123456), isnull(@v5, 12.5), isnull(cast(null as varchar(4)), d) from C", 0,
         {"longe|abc|abc|*|12.5|Mar "}},
        {"isnull of a short text column, joined after", "create table #S (s varchar(3) null) insert #S values (null), ('ab') "
         "select isnull(s, 'wxyz') + '!' from #S order by 1", 0, {"ab!", "wxy!"}},
        {"isnull of a short nvarchar and a longer number", "declare @n nvarchar(3) select isnull(@n, 123456)", 8115, {},
         "Arithmetic overflow error converting expression to data type nvarchar."},
        // a number and a date, a time or a datetime2 never convert to each other
        {"isnull of a datetime2 and a number", "declare @d datetime2 = '20260301' select isnull(@d, 1)", 206, {},
         "Operand type clash: int is incompatible with datetime2"},
        {"isnull of a number and a date", "declare @d date = '20260301' select isnull(id, @d) from C", 206, {},
         "Operand type clash: date is incompatible with int"},
        // a datetime among them takes numbers, and a date becomes a datetime
        {"a case of a datetime, a date and a number", "declare @d date = '20260302' select cast(case id when 1 then d when 2 then @d "
         "else 1 end as int), cast(coalesce(null, @d, d, 2) as int) from C", 0, {"46080|46081"}},
        // a number among datetimes is that many days after 1900-01-01, never the number
        {"a number in a datetime's place", "declare @d datetime, @s smalldatetime select isnull(@d, 1), coalesce(@d, id + 1), "
         "case when id = 1 then 2 else d end, case id when 2 then @s else q end, coalesce(null, m, @d), isnull(@s, k) from C", 0,
         {"1900-01-02 00:00:00.000|1900-01-03 00:00:00.000|1900-01-03 00:00:00.000|1900-01-02 12:00:00.000|"
          "1900-01-06 00:00:00.000|NULL"}},
        {"a datetime given a number keeps its own value", "select isnull(d, 1), case when id = 1 then d else 1 end, "
         "cast(q as datetime) from C", 0, {"2026-03-01 00:00:00.000|2026-03-01 00:00:00.000|1900-01-02 12:00:00.000"}},
    });
}

// A style written as a number picks the conversion as the statement compiles, the same
// in a batch and in a view (which holds its numbers as it was written): a float in style
// 0 is written in six digits and refused where its text is too long, never cut, and
// statements that differ only in their style each get their own conversion.
TEST(TsqlConversions, AStyleConvertsAlikeInABatchAndInAView)
{
    const AnswerCase cases[] = {
        {"a float in style 0 too long for its text", "convert(varchar(3), f * 1000, 0)", 232, {}},
        {"a float in style 0 that fits", "convert(varchar(10), f * 1000, 0)", 0, {"2500"}},
        {"a float in style 0 in six digits", "convert(varchar(20), f * 1000000, 0)", 0, {"2.5e+006"}},
        {"a float in style 1 in its digits", "convert(varchar(20), f * 1000000, 1)", 0, {"2500000"}},
        // a style known only as the statement runs, or one other than 0, cuts no float either
        {"a float in a style given as an expression too long for its text", "convert(varchar(3), f * 1000, (0))", 232, {}},
        {"a float in style 1 too long for its text", "convert(nvarchar(3), f * 1000, 1)", 232, {}},
        {"a float in style 2 tried in too short a text", "try_convert(varchar(3), f * 1000, 2)", 0, {"NULL"}},
        {"a date in a style", "convert(varchar(10), d, 112)", 0, {"20260301"}},
        {"money in a style", "convert(varchar(12), m * 1000, 1)", 0, {"5,000.00"}},
    };
    ScratchDb db;
    db.ok(QString::fromUtf8(kFixture));
    int n = 0;
    for (const AnswerCase& c : cases) {
        const QString expression = QString::fromUtf8(c.sql);
        const std::string direct = "select " + expression.toStdString() + " from C";
        runAnswerCase(db, {c.what, direct.c_str(), c.number, c.rows});
        const QString view = QStringLiteral("V%1").arg(++n);
        db.ok(QStringLiteral("create view %1 as select %2 as x from C").arg(view, expression));
        const std::string viewed = "select x from " + view.toStdString();
        runAnswerCase(db, {c.what, viewed.c_str(), c.number, c.rows});
    }
}

// A value that is one of several (a union's branches, coalesce's arguments, a case's
// results) made of money and a whole number is money, and a smalldatetime moved by a
// number of days a smalldatetime: a table made of them keeps that type.
TEST(TsqlConversions, MoneyAndSmallDateTimeKeepTheirTypeAmongOthers)
{
    runConversionCases({
        {"a union of an int and money", "select 1 as a into #U union all select m from C insert #U values ('$2,000') "
         "select a from #U order by a", 0, {"1.0000", "5.0000", "2000.0000"}},
        {"coalesce and case", "select coalesce(m, 1) as c, case when id = 1 then 2 else m end as e into #V from C "
         "insert #V values ('$3', '$4') select c, e from #V order by c", 0, {"3.0000|4.0000", "5.0000|2.0000"}},
        {"a bigint beyond money met with money", "select cast(9000000000000000 as bigint) union all select m from C", 8115, {},
         "Arithmetic overflow error converting expression to data type money."},
        {"smallmoney with an int stays smallmoney", "select 1 as s into #W union all select cast(2 as smallmoney) "
         "insert #W values (300000)", 8115, {}, "to data type smallmoney."},
        {"a smalldatetime plus days", "declare @s smalldatetime = '2026-01-01 10:00' select @s + 1 as d, 2 + @s as e into #D "
         "insert #D values ('2026-01-01 10:00:40', '2026-01-01 10:00:20') select d, e from #D order by d", 0,
         {"2026-01-01 10:01:00.000|2026-01-01 10:00:00.000", "2026-01-02 10:00:00.000|2026-01-03 10:00:00.000"}},
        {"money made a text has two decimals", "select cast(m as varchar), convert(nvarchar(10), m), 'x' + cast(m as varchar(10)), "
         "convert(varchar, cast(-1234567.125 as money), 1), convert(varchar, m, 2), convert(varchar, cast(0.005 as smallmoney), 0), "
         "len(m), left(m, 3) from C", 0, {"5.00|5.00|x5.00|-1,234,567.13|5.0000|0.01|4|5.0"}},
        {"money in style 126 has four decimals, in a NULL style it is NULL",
         "select convert(varchar, m, 126), convert(varchar(20), cast(-2.5 as smallmoney), 126), convert(varchar, m, null) from C", 0,
         {"5.0000|-2.5000|NULL"}},
        {"a smalldatetime plus a fraction of a day", "declare @s smalldatetime = '2026-01-01 10:00' select @s + 0.5, @s - 0.001", 0,
         {"2026-01-01 22:00:00.000|2026-01-01 09:59:00.000"}},
        {"a smalldatetime moved beyond its range", "declare @s smalldatetime = '2079-06-01' select @s + 10", 8115, {},
         "Arithmetic overflow error converting expression to data type smalldatetime."},
    });
}
