// A union's column has one type, and every branch's values are held as that type:
// whatever reads the union (a comparison, an order, a grouping, min/max, the
// union's own merging, an insert) meets values of one kind.
#include "TsqlTestUtil.h"

#include <gtest/gtest.h>

using namespace kvtsqltest;

namespace {

const char* const kFixture =
    "create table TI (i int null)\n"
    "create table TD (d decimal(9,2) null)\n"
    "create table TT (s varchar(20) null)\n"
    "create table TG (g decimal(12,2) null)\n"
    "insert TI values (5) insert TI values (30) insert TI values (null)\n"
    "insert TD values (1.5) insert TD values (12.25) insert TD values (5)\n"
    "insert TT values ('7') insert TT values (' 12 ')\n"
    "create table TC (c char(5) null)\n"
    "insert TC values ('ab')\n";

// An int branch met with a decimal one, either first.
const char* const kIntsThenDecimals = "(select i as x from TI union all select d from TD)";
const char* const kDecimalsThenInts = "(select d as x from TD union all select i from TI)";

} // namespace

TEST(TsqlUnionValues, BranchesHoldTheirColumnsType)
{
    ScratchDb db;
    db.ok(QString::fromUtf8(kFixture));
    db.ok(QStringLiteral("create view VU as select i as x from TI union all select d from TD"));
    db.ok(QStringLiteral("create table TN (n decimal(9,2) null) insert TN values (-2.5) insert TN values (0)"));
    const QString ints = QString::fromUtf8(kIntsThenDecimals), decimals = QString::fromUtf8(kDecimalsThenInts);
    struct Case {
        const char* what;
        QString sql;
        QStringList rows;
    };
    const QList<Case> cases = {
        {"ordered", "select x from " + ints + " u order by x", {"NULL", "1.50", "5.00", "5.00", "12.25", "30.00"}},
        {"ordered, decimals first", "select x from " + decimals + " u order by x desc", {"30.00", "12.25", "5.00", "5.00", "1.50", "NULL"}},
        {"compared", "select x from " + ints + " u where x > 4 order by x", {"5.00", "5.00", "12.25", "30.00"}},
        {"compared, decimals first", "select x from " + decimals + " u where x > 4 order by x", {"5.00", "5.00", "12.25", "30.00"}},
        {"equal to a literal", "select count(*) from " + decimals + " u where x = 5", {"2"}},
        {"joined on", "select count(*) from " + decimals + " u join TI on TI.i = u.x", {"3"}},
        {"grouped", "select x, count(*) from " + ints + " u group by x order by x", {"NULL|1", "1.50|1", "5.00|2", "12.25|1", "30.00|1"}},
        {"max and min", "select max(x), min(x) from " + decimals + " u", {"30.00|1.50"}},
        {"union merges 5 and 5.00", "select i from TI union select d from TD order by 1", {"NULL", "1.50", "5.00", "12.25", "30.00"}},
        {"union merges literals of two scales", "select d from TD union select 12.250 union select 1.5 order by 1",
         {"1.500", "5.000", "12.250"}},
        {"a decimal literal of the column's scale", "select d from TD union select 12.25 union select -1.50 order by 1",
         {"-1.50", "1.50", "5.00", "12.25"}},
        {"a decimal literal first", "select 12.25 as x union select d from TD order by x", {"1.50", "5.00", "12.25"}},
        {"a wider decimal of the same scale", "select d from TD union select cast(5 as decimal(20,2)) order by 1", {"1.50", "5.00", "12.25"}},
        {"in a view", "select x from VU where x between 4 and 13 order by x", {"5.00", "5.00", "12.25"}},
        {"in (select ...)", "select d from TD where d in (select i from TI union select 99.5)", {"5.00"}},
        {"in (select ...), ints first", "select d from TD where d in (select d from TD where d > 100 union select i from TI)", {"5.00"}},
        {"intersect", "select x from (select i as x from TI intersect select d from TD) u", {"5.00"}},
        {"except", "select x from (select d as x from TD except select i from TI) u order by x", {"1.50", "12.25"}},
        {"the widest type in the middle",
         "select x from (select 1 as x union all select 12345.6789 union all select 2.5) u order by x",
         {"1.0000", "2.5000", "12345.6789"}},
        {"NULL branches take the column's type", "select x from (select null as x union all select 1.5 union all select 2) u order by x",
         {"NULL", "1.5", "2.0"}},
        {"texts read as the numbers they meet", "select s from TT union all select 1 order by 1", {"1", "7", "12"}},
        {"a text read as a decimal", "select x from (select '5 ' as x union all select 3.25) u order by x", {"3.25", "5.00"}},
        {"a bit met with a text", "select x from (select cast(1 as bit) as x union all select 'false') u order by x", {"0", "1"}},
        {"texts met with a date", "select x from (select cast('20210101' as datetime) as x union all select '20200101') u where x < '20201231'",
         {"2020-01-01 00:00:00.000"}},
        {"variables in branches",
         "declare @v int = 12, @w decimal(5,1) = 12.3\n"
         "select x from (select @v as x union all select @w union all select @v) u where x >= @v order by x",
         {"12.0", "12.0", "12.3"}},
        {"a branch's own top", "select x from (select top 1 i as x from TI where i is not null order by i desc) u", {"30"}},
        {"a union as a branch", "select * from (select i from TI union all (select d from TD union select 7)) u order by 1",
         {"NULL", "1.50", "5.00", "5.00", "7.00", "12.25", "30.00"}},
        // the union's own order and merging compare computed decimals by value (as
        // texts, 10.00 came before 2.50), and a branch's isnull(d, 0), which SQLite
        // holds as a number, as the column's decimal
        {"a union's own order of computed decimals", "select d * 2 as x from TD union all select d + 1 from TD order by x",
         {"2.50", "3.00", "6.00", "10.00", "13.25", "24.50"}},
        {"by position, descending", "select d * 2 as x from TD union all select d + 1 from TD order by 1 desc",
         {"24.50", "13.25", "10.00", "6.00", "3.00", "2.50"}},
        {"of sums", "select sum(d) as x from TD group by d union all select max(d) * 2 from TD order by x",
         {"1.50", "5.00", "12.25", "24.50"}},
        {"with a stored branch", "select d * 2 as x from TD union all select d from TD order by x",
         {"1.50", "3.00", "5.00", "10.00", "12.25", "24.50"}},
        {"after a text column", "select 'b' as t, d * 2 as x from TD union all select 'B ', d + 1 from TD order by t, x desc",
         {"b|24.50", "B |13.25", "b|10.00", "B |6.00", "b|3.00", "B |2.50"}},
        {"union merges isnull's 0 with 0.00",
         "select isnull(nullif(d, 5), 0) as x from TD union select d * 0 from TD union select -d from TD order by x",
         {"-12.25", "-5.00", "-1.50", "0.00", "1.50", "12.25"}},
        {"except of computed decimals", "select isnull(nullif(d, 5), 0) as x from TD except select d * 0 from TD order by x",
         {"1.50", "12.25"}},
        {"intersect of computed decimals", "select d * 0 as x from TD intersect select isnull(nullif(d, 5), 0) from TD", {"0.00"}},
        {"read from outside, after a stored branch",
         "select x from (select n as x from TN union all select isnull(nullif(d, 5), 0) from TD) u order by x",
         {"-2.50", "0.00", "0.00", "1.50", "12.25"}},
        {"grouped from outside", "select x, count(*) from (select n as x from TN union all select isnull(nullif(d, 5), 0) from TD) u group by x order by x",
         {"-2.50|1", "0.00|2", "1.50|1", "12.25|1"}},
        {"texts keep their collation", "select count(*) from (select upper('ab') as x union select 'Ab ' union select 'b') u", {"2"}},
        {"a parenthesized branch's own order", "(select top 1 i from TI order by i desc) union all select 5", {"30", "5"}},
        {"and the union's after it", "(select top 2 i from TI order by i) union all (select top 1 i from TI order by i desc) order by 1",
         {"NULL", "5", "30"}},
        {"ordered by a converted branch's own column", "select i as x from TI union select d from TD order by i",
         {"NULL", "1.50", "5.00", "12.25", "30.00"}},
        {"ordered by it with its table's name", "select TI.i as x from TI union select d from TD order by TI.i desc",
         {"30.00", "12.25", "5.00", "1.50", "NULL"}},
        {"correlated", "select i, (select max(x) from (select TI.i as x union all select d from TD) z) from TI order by 1",
         {"NULL|12.25", "5|12.25", "30|30.00"}},
        // a char met with a varchar is a varchar: a table made of it pads nothing
        {"a char met with a varchar", "select c as x into #U from TC union all select s from TT\n"
         "insert #U values ('zz') select '[' + x + ']' from #U order by x", {"[ 12 ]", "[7]", "[ab   ]", "[zz]"}},
        {"a varchar met with a char", "select s as x into #V from TT union all select c from TC\n"
         "insert #V values ('zz') select '[' + x + ']' from #V where x = 'zz'", {"[zz]"}},
        {"in coalesce", "select coalesce(c, s) as x into #W from TC, TT\n"
         "insert #W values ('zz') select '[' + x + ']' from #W where x = 'zz'", {"[zz]"}},
        {"in case", "select case when s = '7' then c else s end as x into #X from TC, TT\n"
         "insert #X values ('zz') select '[' + x + ']' from #X where x = 'zz'", {"[zz]"}},
        {"two chars stay a char", "select c as x into #Y from TC union all select c from TC\n"
         "insert #Y values ('zz') select '[' + x + ']' from #Y where x = 'zz'", {"[zz   ]"}},
    };
    for (const Case& c : cases) runRowsCase(db, {c.what, c.sql.toUtf8().constData(), c.rows});

    // an insert of such a union stores every branch's value at the column's type
    db.ok("insert TG select i from TI union all select d from TD");
    EXPECT_EQ(db.rows("select g from TG where g >= 5 order by g"), (QStringList{"5.00", "5.00", "12.25", "30.00"}));
}

TEST(TsqlUnionValues, AValueTheColumnsTypeCannotHoldIsRefused)
{
    struct Case {
        const char* what;
        const char* sql;
        int number;
    };
    const Case cases[] = {
        {"a text met with an int", "select s from TT union all select 1 union all select 'abc'", 245},
        {"a text met with a decimal", "select 'abc' union all select 1.5", 8114},
        {"a text in exponent form met with a decimal", "select d from TD union all select '1e3'", 8114},
        {"the same, the text first", "select x from (select '1.5E2' as x union all select d from TD) u", 8114},
        {"a text beyond the decimal", "select s from TT union all select 1.5", 8115},
        {"a text met with a date", "select dt from (select getdate() as dt union all select 'abc') d", 241},
        {"a text inserted through a union", "insert TG select 'abc' union all select 1", 245},
    };
    ScratchDb db;
    db.ok(QString::fromUtf8(kFixture));
    for (const Case& c : cases) {
        const kvtsql::BatchResult r = db.conn->execute(QString::fromUtf8(c.sql));
        EXPECT_EQ(r.errors.size(), 1) << c.what << ": " << errorsOf(r).toStdString();
        if (!r.errors.isEmpty()) {
            EXPECT_EQ(r.errors[0].number, c.number) << c.what << ": " << errorsOf(r).toStdString();
        }
        EXPECT_TRUE(r.resultSets.isEmpty()) << c.what;
    }
    EXPECT_EQ(db.rows("select count(*) from TG"), QStringList{"0"});
}

TEST(TsqlUnionValues, AStatementOfTheSameShapeTakesItsOwnLiteralsTypes)
{
    // the same statement with literals of other types, and with variables of other
    // types, in turn on one connection
    ScratchDb db;
    db.ok(QString::fromUtf8(kFixture));
    const RowsCase cases[] = {
        {"a literal of one decimal", "select x from (select 1.5 as x union all select d from TD) u order by x", {"1.50", "1.50", "5.00", "12.25"}},
        {"of three decimals", "select x from (select 1.555 as x union all select d from TD) u order by x", {"1.500", "1.555", "5.000", "12.250"}},
        {"of none", "select x from (select 1 as x union all select d from TD) u order by x", {"1.00", "1.50", "5.00", "12.25"}},
        {"a variable of int", "declare @v int = 3 select x from (select @v as x union all select d from TD) u order by x",
         {"1.50", "3.00", "5.00", "12.25"}},
        {"of text", "declare @v varchar(10) = '4.5' select x from (select @v as x union all select d from TD) u order by x",
         {"1.50", "4.50", "5.00", "12.25"}},
        {"of a wider decimal", "declare @v decimal(20,5) = 4.5 select x from (select @v as x union all select d from TD) u order by x",
         {"1.50000", "4.50000", "5.00000", "12.25000"}},
    };
    for (const RowsCase& c : cases) runRowsCase(db, c);
}

TEST(TsqlUnionValues, AConvertedFirstBranchKeepsTheUnionsColumnNames)
{
    // the first branch's names are the union's, the same name twice or none at all
    // included, whether or not that branch's values are converted
    struct Case {
        const char* what;
        const char* sql;
        QStringList names;
        QStringList rows;
    };
    const Case cases[] = {
        {"the same name twice", "select i, i from TI where i = 5 union all select d, d from TD where d > 12", {"i", "i"},
         {"5.00|5.00", "12.25|12.25"}},
        {"no names", "select i + 1, i + 2 from TI where i = 5 union all select d, d from TD where d > 12", {"", ""},
         {"6.00|7.00", "12.25|12.25"}},
        {"a decimal literal's branch", "select d as x, 1.5 as x from TD where d > 12 union all select 2, 3", {"x", "x"},
         {"12.25|1.5", "2.00|3.0"}},
    };
    ScratchDb db;
    db.ok(QString::fromUtf8(kFixture));
    for (const Case& c : cases) {
        const kvtsql::BatchResult r = db.conn->execute(QString::fromUtf8(c.sql));
        ASSERT_EQ(r.resultSets.size(), 1) << c.what << ": " << errorsOf(r).toStdString();
        QStringList names;
        for (const kvtsql::ColumnInfo& col : r.resultSets[0].columns) names << col.name;
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(rowsOf(r.resultSets[0]), c.rows) << c.what;
    }
}
