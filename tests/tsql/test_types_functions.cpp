// Types and functions as SQL Server gives them: blank-padded char(n), str(),
// identity seeds and increments, explicit identity values, and a few forms of
// the grammar (having without group by, order by after union, a trailing comma).
#include "TsqlTestUtil.h"

using namespace kvtsql;
using namespace kvtsqltest;

TEST(TsqlTypesFunctions, CharIsBlankPadded)
{
    const RowsCase cases[] = {
        {"char and nchar columns hold their length, varchar does not",
         "create table C (x char(5), y varchar(5), z nchar(3)) insert C values ('ab', 'ab', 'q') "
         "select x + '>', y + '>', z + '>', len(x), datalength(x) from C",
         {"ab   >|ab>|q  >|2|5"}},
        {"an update pads too", "update C set x = 'a' select x + '>' from C", {"a    >"}},
        {"a padded value still equals the text without blanks", "select count(*) from C where x = 'a'", {"1"}},
        {"a char variable", "declare @c char(4) = 'x' select @c + '>'", {"x   >"}},
        {"cast to char", "select cast('ab' as char(4)) + '>'", {"ab  >"}},
        {"select into keeps char", "select x into #c from C select x + '>' from #c", {"a    >"}},
    };
    ScratchDb db;
    runRowsCases(db, cases);
}

TEST(TsqlTypesFunctions, Str)
{
    const RowsCase cases[] = {
        {"default length 10 without decimals, rounded", "select str(12.5) + '>', str(0.5) + '>', str(-2.4) + '>'",
         {"        13>|         1>|        -2>"}},
        {"length and decimals", "select str(123.456, 8, 2) + '>', str(-2.5, 6, 1) + '>', str(5, 4, 2) + '>'", {"  123.46>|  -2.5>|5.00>"}},
        {"decimals give way to fit", "select str(123.456, 5, 2) + '>', str(123.456, 3, 2) + '>'", {"123.5>|123>"}},
        {"a whole part that does not fit is stars", "select str(1234567, 5) + '>', str(-123, 3) + '>'", {"*****>|***>"}},
        {"a decimal column", "create table N (q decimal(28,8)) insert N values (2.675) select str(q, 6, 2) from N", {"  2.68"}},
        {"NULL gives NULL", "select str(null)", {"NULL"}},
    };
    ScratchDb db;
    runRowsCases(db, cases);
}

TEST(TsqlTypesFunctions, IdentitySeedIncrementAndExplicitValues)
{
    const RowsCase cases[] = {
        {"seed and increment", "create table A (id int identity(10, 3) primary key, v int) insert A (v) values (1), (2) "
                               "insert A (v) select v + 10 from A insert A default values select id, v from A",
         {"10|1", "13|2", "16|11", "19|12", "22|NULL"}},
        {"@@identity and scope_identity() give the last value", "insert A (v) values (5) select @@identity, scope_identity()", {"25|25"}},
        {"a negative increment", "create table B (id int identity(100, -5), v int) insert B (v) values (1) insert B (v) values (2) "
                                 "insert B (v) select v from B select id, v from B order by id desc",
         {"100|1", "95|2", "90|2", "85|1"}},
        {"explicit values under identity_insert, @@identity after them",
         "create table E (id int identity(1, 1), v int) insert E (v) values (1) set identity_insert E on "
         "insert E (id, v) values (50, 2) select @@identity, scope_identity()",
         {"50|50"}},
        {"after identity_insert off the numbering goes on above the explicit value",
         "set identity_insert E off insert E (v) values (3) select id, v from E order by id", {"1|1", "50|2", "51|3"}},
        {"identity values are not reused after a delete", "delete from A where id = 25 insert A (v) values (6) select max(id) from A", {"28"}},
    };
    ScratchDb db;
    runRowsCases(db, cases);
}

TEST(TsqlTypesFunctions, IdentityInsertErrors)
{
    struct ErrorCase {
        const char* what;
        const char* sql;
        int number;
    };
    const ErrorCase cases[] = {
        {"explicit value while off", "insert T (id, v) values (5, 1)", 544},
        {"no identity value while on", "set identity_insert T on insert T (v) values (1)", 545},
        {"no column list while on", "set identity_insert T on insert T values (5, 1)", 8101},
        {"a second table while one is on", "set identity_insert T on set identity_insert T2 on", 8107},
        {"a table without identity", "set identity_insert P on", 8106},
    };
    for (const ErrorCase& c : cases) {
        ScratchDb db;
        db.ok("create table T (id int identity(1,1), v int) create table T2 (id int identity(1,1)) create table P (v int)");
        BatchResult r = db.conn->execute(QString::fromUtf8(c.sql));
        ASSERT_FALSE(r.errors.isEmpty()) << c.what;
        EXPECT_EQ(r.errors.last().number, c.number) << c.what << ": " << errorsOf(r).toStdString();
        EXPECT_EQ(db.rows("select count(*) from T"), QStringList{"0"}) << c.what;
    }
}

TEST(TsqlTypesFunctions, GrammarForms)
{
    const RowsCase cases[] = {
        {"a trailing comma in create table", "create table G (a int, b varchar(10),) insert G values (1, 'x') insert G values (2, 'y') "
                                             "select count(*) from G", {"2"}},
        {"having without group by", "select sum(a) from G having sum(a) > 2", {"3"}},
        {"having without group by filters the one group out", "select count(*) from G having count(*) > 5", {}},
        {"order by a qualified column after union", "select g.a, g.b from G g union select 3, 'z' order by g.a desc", {"3|z", "2|y", "1|x"}},
        {"order by a table-qualified column after union all", "select G.b from G union all select 'a' order by G.b", {"a", "x", "y"}},
    };
    ScratchDb db;
    runRowsCases(db, cases);
}

TEST(TsqlTypesFunctions, ChecksumsTellRowsApart)
{
    // 1 where the two checksums agree, 0 where they differ
    const RowsCase cases[] = {
        {"the same values, the same checksum",
         "create table K (g varchar(5), t nvarchar(20), q decimal(28,8), d datetime) "
         "insert K values ('a', N'规格%12', 1.5, '20270105'), ('a', 'x', 2, null), ('b', 'y', 3, null) "
         "select case when binary_checksum(t, q, d) = binary_checksum(t, q, d) then 1 else 0 end from K where g = 'b'",
         {"1"}},
        {"null, an empty text and a zero differ",
         "select case when binary_checksum(null) = binary_checksum('') then 1 else 0 end, "
         "case when binary_checksum('') = binary_checksum(0) then 1 else 0 end",
         {"0|0"}},
        {"the same values in other columns differ",
         "select case when binary_checksum('a', 'b') = binary_checksum('b', 'a') then 1 else 0 end", {"0"}},
        {"a group's checksum and count by group",
         "select g, count(*), case when checksum_agg(binary_checksum(t, q, d)) is null then 0 else 1 end from K group by g order by g",
         {"a|2|1", "b|1|1"}},
        {"no rows, no checksum", "select checksum_agg(binary_checksum(t)) from K where g = 'z'", {"NULL"}},
        {"a changed value changes its group's checksum, not another's",
         "select checksum_agg(binary_checksum(t, q, d)) as c, g into #before from K group by g "
         "update K set q = 1.50000001 where t = N'规格%12' "
         "select b.g, case when b.c = (select checksum_agg(binary_checksum(t, q, d)) from K where K.g = b.g) then 1 else 0 end "
         "from #before as b order by b.g",
         {"a|0", "b|1"}},
        {"the order of the rows does not count",
         "create table L (g int, v int) insert L values (1, 1), (1, 2), (2, 2), (2, 1) "
         "select case when (select checksum_agg(binary_checksum(v)) from L where g = 1) = "
         "(select checksum_agg(binary_checksum(v)) from L where g = 2) then 1 else 0 end",
         {"1"}},
    };
    ScratchDb db;
    runRowsCases(db, cases);
}
