// Arithmetic and range checks as SQL Server answers them: integers beyond their
// type, zero divisors, floats beyond their range, invalid operations, dates too far
// apart, codes without a character, the bytes of a value, names too long. The same
// checks hold in expressions, stored columns, conversions and functions.
#include "TsqlTestUtil.h"

using namespace kvtsql;
using namespace kvtsqltest;

namespace {

const char* kFixture =
    "create table R (i int null, s smallint null, t tinyint null, b bigint null, f float null, "
    "n nvarchar(10) null, v varchar(10) null, d decimal(9,2) null, m money null, sm smallmoney null)\n"
    "insert R (i, s, t, b, f, n, v, d) values (2147483647, 32767, 255, 9223372036854775807, 1e308, N'abc', 'abc', 1.5)\n";

void runRangeCases(const QList<AnswerCase>& cases)
{
    ScratchDb db;
    db.ok(QString::fromUtf8(kFixture));
    for (const AnswerCase& c : cases)
        runAnswerCase(db, c);
    // nothing that failed was stored
    EXPECT_EQ(db.rows("select count(*), sum(cast(i as bigint)), max(s), max(t) from R"),
              QStringList{"1|2147483647|32767|255"});
}

} // namespace

TEST(TsqlRanges, ExpressionsCheckTheirTypesRange)
{
    runRangeCases({
        {"int + int beyond int", "select 2147483647 + 1", 8115, {}},
        {"int - int below int", "select -2147483647 - 2", 8115, {}},
        {"int * int", "select 65536 * 65536", 8115, {}},
        // each step of a chain is checked, not the chain's end alone
        {"a chain beyond int that comes back", "select 2147483647 + 1 - 1", 8115, {}},
        {"an int column's chain beyond int that comes back", "select i * 2 / 2, i - 1 + 1 from R", 8115, {}},
        {"a bigint chain beyond bigint that comes back", "select b + 1 - 1 from R", 8115, {}},
        {"chains within their type, left to right", "select i - 1 + 1, 10 - 2 - 3, 2 - 3 * 4 * 5 + 6, b - 1 + 1, t * 100 + s from R",
         0, {"2147483647|5|-52|9223372036854775807|58267"}},
        {"a chain with NULL", "select null + 2147483647 + 1, i + null - 1 from R", 0, {"NULL|NULL"}},
        {"a chain of a hundred and more operands", "select 1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1"
         "+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1"
         "+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1",
         0, {"160"}},
        {"int column + 1", "select i + 1 from R", 8115, {}},
        {"smallint + smallint is an int", "select s + s from R", 0, {"65534"}},
        {"tinyint + tinyint is an int", "select t + t from R", 0, {"510"}},
        {"a literal beyond int is wider", "select 2147483648 + 1", 0, {"2147483649"}},
        {"bigint beyond bigint", "select b + 1 from R", 8115, {}},
        {"bigint * 2", "select cast(9223372036854775807 as bigint) * 2", 8115, {}},
        {"negated int minimum", "declare @m int = -2147483648 select -@m", 8115, {}},
        {"int minimum / -1", "declare @m int = -2147483648 select @m / -1", 8115, {}},
        {"abs of int minimum", "declare @m int = -2147483648 select abs(@m)", 8115, {}},
        {"a sum of ints is an int", "select sum(x) from (select 2147483647 as x union all select 1) u", 8115, {}},
        {"a sum of bigints beyond bigint", "select sum(b) from (select b from R union all select b from R) u", 8115, {}},
        {"integers divide whole", "select 7 / 2, -7 / 2", 0, {"3|-3"}},
        {"remainder", "select 7 % 3, -7 % 3, 5.5 % 2", 0, {"1|-1|1.5"}},
        {"remainder by zero", "select 5 % 0", 8134, {}},
        {"remainder of a column by zero", "select i % 0 from R", 8134, {}},
        {"division by zero", "select 5 / 0", 8134, {}},
        {"float beyond its range", "select 1e308 * 10", 8115, {}},
        {"float column beyond its range", "select f * 10 from R", 8115, {}},
        {"power of a decimal beyond numeric", "select power(10.0, 400)", 8115, {}},
        {"power of an int beyond int", "select power(2, 31)", 8115, {}},
        {"power within int", "select power(2, 30)", 0, {"1073741824"}},
        {"square root of a negative", "select sqrt(-1)", 3623, {}},
        {"power of a negative to a fraction", "select power(-8.0e0, 0.5)", 3623, {}},
        {"datediff beyond int", "select datediff(millisecond, '17530101', '99991231')", 535, {}},
        {"substring from before the first character",
         "select substring('abc', -1, 3), substring('abc', 0, 2), substring('abc', -5, 3), substring('abc', 2, 100), substring(N'中文字', 2, 1)",
         0, {"a|a||bc|文"}},
        {"substring of a binary value from before its first byte", "select datalength(substring(0x616263, -1, 3))", 0, {"1"}},
        {"substring of a negative length", "select substring('abc', 1, -1)", 537, {}},
        {"round to more places than a value has", "select round(1.5, 2147483647), round(cast(1.5 as float), 2147483647)", 0,
         {"1.5|1.5"}},
        {"round to more tens than a value has", "select round(1.5, -2147483647), round(cast(1.5 as float), -2147483647)", 0,
         {"0.0|0"}},
        {"datediff within int", "select datediff(day, '17530101', '99991231')", 0, {"3012153"}},
        {"char outside its codes", "select char(300), char(-1), char(65)", 0, {"NULL|NULL|A"}},
        {"nchar reaches further", "select unicode(nchar(300))", 0, {"300"}},
        {"datalength of texts", "select datalength(N'abc'), datalength('abc'), datalength(n), datalength(v) from R", 0, {"6|3|6|3"}},
        {"datalength of texts made of texts", "select datalength(n + 'x'), datalength(left(v, 2)), datalength(upper(n)), datalength('中文') from R", 0,
         {"8|2|6|4"}},
        {"datalength of numbers and dates",
         "select datalength(i), datalength(s), datalength(t), datalength(b), datalength(f), datalength(d), datalength(getdate()) from R", 0,
         {"4|2|1|8|8|5|8"}},
    });
}

TEST(TsqlRanges, StoredColumnsAndConversionsCheckTheirTypesRange)
{
    runRangeCases({
        {"int column", "insert R (i) values (2147483648)", 8115, {}},
        {"smallint column", "insert R (s) values (40000)", 220, {}},
        {"tinyint column", "insert R (t) values (256)", 220, {}},
        {"tinyint below zero", "insert R (t) values (-1)", 220, {}},
        {"bigint column from an overflowing sum", "insert R (b) values (cast(9223372036854775807 as bigint) + 1)", 8115, {}},
        {"bigint column from a float", "insert R (b) values (1e19)", 232, {}},
        {"int column from a decimal", "insert R (i) values (3000000000.5)", 8115, {}},
        {"int column from a text", "insert R (i) values ('3000000000')", 248, {}},
        {"update beyond tinyint", "update R set t = t + 1", 220, {}},
        {"update from a wider column", "update R set s = i", 220, {}},
        {"insert ... select beyond smallint", "insert R (s) select i from R", 220, {}},
        {"cast to tinyint", "select cast(300 as tinyint)", 220, {}},
        {"cast to int", "select cast(3000000000 as int)", 8115, {}},
        {"convert to smallint", "select convert(smallint, 70000)", 220, {}},
        {"variables check as before", "declare @t tinyint set @t = 256", 220, {}},
        {"a text beyond a float's range", "select cast('1e400' as float)", 8115, {}},
        {"a text within a float's range", "select cast('1e300' as float), cast('-2.5' as float)", 0, {"1e+300|-2.5"}},
        {"within range", "select cast(255 as tinyint), cast(-32768 as smallint), cast(-2147483648 as bigint)", 0,
         {"255|-32768|-2147483648"}},
    });
}

// money and smallmoney hold their own ranges (money within
// ±922,337,203,685,477.5807, smallmoney within ±214,748.3647), narrower than the
// decimals of their digits: beyond them a cast, an insert, an update or a variable
// is the overflow naming the type.
TEST(TsqlRanges, MoneyHoldsItsOwnRange)
{
    runRangeCases({
        {"a cast beyond money", "select cast(922337203685477.5808 as money)", 8115, {},
         "Arithmetic overflow error converting expression to data type money."},
        {"a cast below money", "select cast(-922337203685477.5809 as money)", 8115, {}},
        {"a float beyond money", "select convert(money, 1e16)", 8115, {}, "to data type money."},
        {"a text beyond money", "select cast('999999999999999.9999' as money)", 8115, {}},
        {"a cast beyond smallmoney", "select cast(214748.3648 as smallmoney)", 8115, {},
         "Arithmetic overflow error converting expression to data type smallmoney."},
        {"a convert below smallmoney", "select convert(smallmoney, -214748.3649)", 8115, {}},
        {"an int beyond smallmoney", "select cast(i as smallmoney) from R", 8115, {}},
        {"an insert beyond money", "insert R (m) values (999999999999999.9999)", 8115, {}},
        {"an insert ... select beyond smallmoney", "insert R (sm) select d * 1000000 from R", 8115, {}},
        {"an update beyond money", "update R set m = 922337203685477.5808", 8115, {}},
        {"an update beyond smallmoney", "update R set sm = s * 10", 8115, {}},
        {"a money variable", "declare @m money = 922337203685477.5808", 8115, {}},
        {"a smallmoney variable", "declare @s smallmoney set @s = 214748.3648", 8115, {}},
        {"a smallmoney variable from a column", "declare @s smallmoney select @s = i from R", 8115, {}},
        {"try_cast gives NULL", "select try_cast(922337203685477.5808 as money), try_convert(smallmoney, 214748.3648)", 0,
         {"NULL|NULL"}},
        {"the bounds themselves", "select cast(922337203685477.5807 as money), cast(-922337203685477.5808 as money), "
         "cast(214748.3647 as smallmoney), cast(-214748.3648 as smallmoney)", 0,
         {"922337203685477.5807|-922337203685477.5808|214748.3647|-214748.3648"}},
        {"stored within", "update R set m = 922337203685477.5807, sm = -214748.3648 select m, sm from R", 0,
         {"922337203685477.5807|-214748.3648"}},
        // money met with money or a whole number is money, and so is a sum of money: beyond its range, the overflow
        {"a sum beyond money", "select sum(m) from R cross join (select 1 as k union all select 2) x", 8115, {},
         "Arithmetic overflow error converting expression to data type money."},
        {"money times an int beyond money", "select m * 2 from R", 8115, {}, "to data type money."},
        {"money plus money beyond money", "declare @m money = 922337203685477.5807 select @m + cast(0.0001 as money)", 8115, {},
         "to data type money."},
        {"money arithmetic within its range", "declare @m money = 10 select @m * 3, @m / 4, sum(sm) from R "
         "cross join (select 1 as k union all select 2) x", 0, {"30.0000|2.5000|-429496.7296"}},
    });
}

// An insert's select of literals, NULLs and cases of them into narrow columns: a value
// the column holds is stored as it is, one it cannot hold is refused with the column
// type's range error, also after a statement of the same shape whose literal fitted.
TEST(TsqlRanges, InsertedLiteralsCheckTheColumnsRange)
{
    struct Case {
        const char* what;
        const char* sql;
        int number;          // 0: no error, the stored rows
        const char* rows;
    };
    const Case cases[] = {
        {"values within range", "insert N (t, s, i, x, c, d) select 255, case when k = 1 then 32767 else null end, "
                                "case k when 2 then 0 else 2147483647 end, 1, null, null from K",
         0, "255|32767|2147483647|1|NULL|NULL"},
        {"a bit from a whole number", "insert N (x) select 2 from K", 0, "NULL|NULL|NULL|1|NULL|NULL"},
        {"a case beyond tinyint, the branch not taken", "insert N (t) select case when k = 2 then 256 else 7 end from K",
         0, "7|NULL|NULL|NULL|NULL|NULL"},
        {"a literal beyond tinyint", "insert N (t) select 256 from K", 220, ""},
        {"a case beyond smallint, the branch taken", "insert N (s) select case when k = 1 then 40000 else 1 end from K",
         220, ""},
        {"a literal beyond int", "insert N (i) select 2147483648 from K", 8115, ""},
        {"a case's else beyond smallint", "insert N (s) select case k when 2 then 1 else 32768 end from K", 220, ""},
        {"the same shape, then a literal beyond tinyint",
         "insert N (t) select 255 from K where k > 1 insert N (t) select 256 from K where k > 0", 220, ""},
        {"a repeated case beyond tinyint",
         "insert N (t, s) select case when k = 1 then 300 else 1 end, case when k = 1 then 300 else 1 end from K", 220, ""},
    };
    for (const Case& c : cases) {
        ScratchDb db;
        db.ok(QStringLiteral("create table K (k int not null) insert K values (1) "
                             "create table N (t tinyint null, s smallint null, i int null, x bit null, "
                             "c nvarchar(3) null, d datetime null)"));
        const BatchResult r = db.conn->execute(QString::fromUtf8(c.sql));
        if (c.number) {
            ASSERT_EQ(r.errors.size(), 1) << c.what << ": " << errorsOf(r).toStdString();
            EXPECT_EQ(r.errors[0].number, c.number) << c.what;
            EXPECT_EQ(db.rows("select count(*) from N"), QStringList{"0"}) << c.what;
        } else {
            ASSERT_TRUE(r.errors.isEmpty()) << c.what << ": " << errorsOf(r).toStdString();
            EXPECT_EQ(db.rows("select t, s, i, x, c, d from N"), QStringList{QString::fromUtf8(c.rows)}) << c.what;
        }
    }
}

// A value that is one of several (a case's results, coalesce's arguments, a union's
// branches) has the type that holds every one of them, whichever comes first: a later
// wider number is neither cut to the first one's type nor stored unchecked.
TEST(TsqlRanges, AValueOfSeveralHoldsTheWidestOfThem)
{
    runRangeCases({
        {"case of an int and a wider literal into int", "declare @k int = 2 insert R (i) select case @k when 1 then 1 else 2147483648 end", 8115, {}},
        {"case of a tinyint and an int into smallint", "insert R (s) select case when 1=0 then t else 70000 end from R", 220, {}},
        {"case of a decimal and an int into decimal(9,2)", "insert R (d) select case when 1=0 then 1.5 else 123456789 end", 8115, {}},
        {"union of an int and a wider literal into int", "insert R (i) select 1 union all select 2147483648", 8115, {}},
        {"union of a short text and a long one", "insert R (v) select 'a' union all select replicate('x', 20)", 8152, {}},
        {"case of a bit and an int is an int", "select case when 1=0 then cast(1 as bit) else 300 end", 0, {"300"}},
        {"coalesce of a bit and an int is an int", "select coalesce(cast(null as bit), 300)", 0, {"300"}},
        {"case of a decimal and a float is a float", "select case when 1=0 then 1.25 else cast(1 as float) / 4 end", 0, {"0.25"}},
        {"union of an int and a decimal is a decimal", "select 1 union all select 2.5", 0, {"1.0", "2.5"}},
        {"case of an int and a bigint", "select case when 1=0 then 1 else cast(5000000000 as bigint) end", 0, {"5000000000"}},
        // beyond 38 digits the scale gives way to the whole digits
        {"coalesce of a decimal(38,0) and a decimal(28,8)",
         "select coalesce(cast(12345678901234567890123456789012345 as decimal(38,0)), cast(1.5 as decimal(28,8)))", 0,
         {"12345678901234567890123456789012345"}},
        {"union of a decimal(38,0) and a decimal(28,8)",
         "select cast(12345678901234567890123456789012345 as decimal(38,0)) union all select cast(1.5 as decimal(28,8))", 0,
         {"12345678901234567890123456789012345", "2"}},
    });
}

TEST(TsqlRanges, NamesLongerThan128CharactersAreRefused)
{
    ScratchDb db;
    const QString longName = QString(129, u'a');
    const QString longest = QString(128, u'b');
    for (const QString& sql : {QStringLiteral("create table %1 (x int)").arg(longName),
                               QStringLiteral("create table T (%1 int)").arg(longName),
                               QStringLiteral("select 1 as [%1]").arg(longName),
                               QStringLiteral("declare @%1 int").arg(longName)}) {
        BatchResult r = db.conn->execute(sql);
        ASSERT_EQ(r.errors.size(), 1) << sql.left(40).toStdString();
        EXPECT_EQ(r.errors[0].number, 103);
        EXPECT_EQ(r.errors[0].message,
                  QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.").arg(sql.contains(u'@') ? "@" + longName.left(127) : longName.left(128)));
    }
    db.ok(QStringLiteral("create table %1 (%1 int) insert %1 values (1)").arg(longest));
    EXPECT_EQ(db.rows(QStringLiteral("select %1 from %1").arg(longest)), QStringList{"1"});
}

// An identity past its column's type answers the overflow error and stores nothing,
// whether SQLite numbers the rows (an increment of 1) or the engine does.
TEST(TsqlRanges, AnIdentityPastItsTypeIsAnOverflow)
{
    struct Case {
        const char* type;
        const char* seedAndStep;
        const char* firstTwo;
    };
    ScratchDb db;
    for (const Case& c : {Case{"tinyint", "254, 1", "254|255"}, Case{"smallint", "32766, 1", "32766|32767"},
                          Case{"int", "2147483646, 1", "2147483646|2147483647"}, Case{"int", "2147483645, 2", "2147483645|2147483647"}}) {
        SCOPED_TRACE(std::string(c.type) + " identity(" + c.seedAndStep + ")");
        db.ok(QStringLiteral("create table I (id %1 identity(%2), v int)").arg(QLatin1String(c.type), QLatin1String(c.seedAndStep)));
        db.ok(QStringLiteral("insert I (v) values (1) insert I (v) values (2)"));
        const BatchResult r = db.conn->execute(QStringLiteral("insert I (v) values (3)"));
        ASSERT_EQ(r.errors.size(), 1);
        EXPECT_EQ(r.errors[0].number, 8115);
        EXPECT_EQ(r.errors[0].message, QStringLiteral("Arithmetic overflow error converting IDENTITY to data type %1.").arg(QLatin1String(c.type)));
        EXPECT_EQ(db.rows(QStringLiteral("select min(id), max(id) from I")), QStringList{QLatin1String(c.firstTwo)});
        db.ok(QStringLiteral("drop table I"));
    }
    // a bigint goes on past int
    db.ok(QStringLiteral("create table B (id bigint identity(2147483647, 1), v int) insert B (v) values (1) insert B (v) values (2)"));
    EXPECT_EQ(db.rows(QStringLiteral("select max(id) from B")), QStringList{"2147483648"});
}

// More literals in one statement than SQLite binds (a quarter of a million): the
// statement runs with its values written into it.
TEST(TsqlRanges, AStatementOfAQuarterOfAMillionLiteralsRuns)
{
    ScratchDb db;
    db.ok(QStringLiteral("create table L (a int, t varchar(10)) insert L values (7, 'it''s') insert L values (260000, 'x?')"));
    QStringList items;
    for (int i = 0; i < 260001; ++i) items << QString::number(i);
    EXPECT_EQ(db.rows("select count(*) from L where a in (" + items.join(u',') + ") and t in ('it''s', 'x?', 'y')"),
              QStringList{"2"});
}
