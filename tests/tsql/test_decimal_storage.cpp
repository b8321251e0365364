// Decimals at rest: every value of a declared precision comes back digit for
// digit, and comparison, ordering, grouping, indexes and sums work on the exact
// values. Random values are checked against GMP's exact integers.
#include "TsqlTestUtil.h"

#include <gmpxx.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>

using namespace kvtsql;
using namespace kvtsqltest;

namespace {

// Neighbours that differ only in their 36th digit, a value a double cannot
// hold, and values equal by value but written with different scales.
const char* kFixture =
    "create table Q (id int not null, v decimal(38,8) null, w decimal(28,8) null)\n"
    "insert Q values (1, 123456789012345678901234567890.12345678, 1)\n"
    "insert Q values (2, 123456789012345678901234567890.12345677, -2.5)\n"
    "insert Q values (3, 5, 0.1)\n"
    "insert Q values (4, 5.00000000, null)\n"
    "insert Q values (5, -0.00000001, 60618509.00000015)\n";


} // namespace

TEST(TsqlDecimalStorage, ExactValuesCompareSortGroupAndSum)
{
    // The cases run in order on one fixture, and some change it. 'a value updated in place' moves
    // id 5 from .00000015 to .00000016, which the later minus and abs cases expect. In 'two
    // computed values', w * 2 > w + 1 holds only for w > 1, so id 1 (w = 1, 2 > 2) drops out.
    // 'order by a computed value' puts 10.00000000 after 9.10000000 by value, though as text it
    // would sort first.
    const RowsCase cases[] = {
        {"a 36-digit value reads back whole", "select v from Q where id = 1", {"123456789012345678901234567890.12345678"}},
        {"a value beyond a double reads back whole", "select w from Q where id = 5", {"60618509.00000015"}},
        {"a 37-digit whole literal", "select cast(1111111111111111111111111111111111111 as decimal(38,0))",
         {"1111111111111111111111111111111111111"}},
        {"numeric(15,0) + numeric(16,15) keeps the last digit",
         "select cast(123456789012345 as numeric(15,0)) + cast(0.123456789012345 as numeric(16,15))",
         {"123456789012345.123456789012345"}},
        {"equality tells neighbours apart", "select id from Q where v = 123456789012345678901234567890.12345677", {"2"}},
        {"range tells neighbours apart", "select id from Q where v > 123456789012345678901234567890.12345677", {"1"}},
        {"equal values of different scales are equal", "select id from Q where v = 5 order by id", {"3", "4"}},
        {"order by the exact value", "select id from Q order by v desc, id", {"1", "2", "3", "4", "5"}},
        {"a negative value sorts below zero", "select top 1 id from Q order by v", {"5"}},
        {"group by the value", "select v, count(*) from Q group by v order by v",
         {"-0.00000001|1", "5.00000000|2", "123456789012345678901234567890.12345677|1", "123456789012345678901234567890.12345678|1"}},
        {"distinct by the value", "select count(*) from (select distinct v from Q) x", {"4"}},
        {"count distinct by the value", "select count(distinct v) from Q", {"4"}},
        {"sum beyond 15 digits", "select sum(v) from Q where id <= 2", {"246913578024691357802469135780.24691355"}},
        {"min and max of stored values", "select min(v), max(v) from Q",
         {"-0.00000001|123456789012345678901234567890.12345678"}},
        {"a computed value against a number", "select id from Q where isnull(w, 0) > 0 order by id", {"1", "3", "5"}},
        {"a computed value below zero", "select id from Q where w - 1 < 0 order by id", {"2", "3"}},
        {"two computed values", "select id from Q where w * 2 > w + 1 order by id", {"5"}},
        {"in list on a computed value", "select id from Q where isnull(w, 0) in (0, 1) order by id", {"1", "4"}},
        {"between on a computed value", "select id from Q where w + 0 between -3 and 0.5 order by id", {"2", "3"}},
        {"order by a computed value (10 above 9)",
         "select w + 9 x from Q where w is not null order by x", {"6.50000000", "9.10000000", "10.00000000", "60618518.00000015"}},
        {"order by an alias over a computed value", "select id, isnull(w, -9) k from Q order by k",
         {"4|-9.00000000", "2|-2.50000000", "3|0.10000000", "1|1.00000000", "5|60618509.00000015"}},
        {"min and max of computed values", "select min(isnull(w, 0)), max(w * 10) from Q", {"-2.50000000|606185090.0000015"}},
        {"group by a computed value", "select count(*) from Q group by isnull(w, 0) * 0", {"5"}},
        {"case on a computed value", "select case w + 0 when 1 then 'one' else 'other' end from Q where id = 1", {"one"}},
        {"a variable keeps every digit",
         "declare @x decimal(38,8) = 123456789012345678901234567890.12345677\n"
         "select id from Q where v = @x select @x",
         {"123456789012345678901234567890.12345677"}},
        {"a variable compared with a number", "declare @x decimal(28,8) = -0.5 select case when @x < 0 then 1 else 0 end", {"1"}},
        {"numeric without precision is numeric(18,0)", "declare @n numeric = 2.5 select @n, cast(7.5 as numeric)", {"3|8"}},
        {"a stored value cast to int truncates as a number", "select cast(w as int), cast(-w as int) from Q where id = 2", {"-2|2"}},
        {"cast to int of a value with trailing zeros", "select cast(v as int), convert(int, v) from Q where id = 4", {"5|5"}},
        {"a stored value cast to float and to bit", "select cast(w as float), cast(w as bit) from Q where id = 3", {"0.1|1"}},
        {"cast to int through a table made by select into",
         "select w into #w from Q where id = 2 select cast(cast(w as int) as varchar(9)) + '|' from #w", {"-2|"}},
        {"a value updated in place", "update Q set w = w + 0.00000001 where id = 5 select w from Q where id = 5", {"60618509.00000016"}},
        {"minus and abs of a stored value keep every digit", "select -v, abs(-v), -(-v) from Q where id = 1",
         {"-123456789012345678901234567890.12345678|123456789012345678901234567890.12345678|"
          "123456789012345678901234567890.12345678"}},
        {"minus and abs stored into a table keep every digit",
         "select -w a, abs(-w) b into #n from Q where id = 5 insert #n select abs(w), -abs(w) from Q where id = 2 "
         "select a, b from #n",
         {"-60618509.00000016|60618509.00000016", "2.50000000|-2.50000000"}},
    };
    ScratchDb db;
    db.ok(kFixture);
    runRowsCases(db, cases);
}

TEST(TsqlDecimalStorage, IndexesCompareByValue)
{
    ScratchDb db;
    // The unique index is on the value, so two keys that differ only in the tenth decimal of a
    // 38-digit number are both accepted.
    db.ok("create table K (v decimal(38,10) not null)\n"
          "create unique index IX_K on K (v)\n"
          "insert K values (1234567890123456789012345678.0000000001)\n"
          "insert K values (1234567890123456789012345678.0000000002)\n"
          "insert K values (2)");
    // the same value written another way is a duplicate key
    BatchResult r = db.conn->execute("insert K values (2.00)");
    // Only the insert of 2.00 may fail, with 2601: it equals the stored 2 even though it is
    // written with another scale.
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].number, 2601);
    // The refused insert leaves the neighbouring keys as they were: exactly one row still matches
    // the key ending in 2.
    EXPECT_EQ(db.rows("select count(*) from K where v = 1234567890123456789012345678.0000000002"), QStringList{"1"});
    // Only the two 28-digit keys are at least 3; the key 2 is not.
    EXPECT_EQ(db.rows("select count(*) from K where v >= 3"), QStringList{"2"});
}

TEST(TsqlDecimalStorage, PrecisionAbove38IsRefused)
{
    struct ErrorCase {
        const char* what;
        const char* sql;
        int number;
    };
    const ErrorCase cases[] = {
        {"column", "create table P (a int, b decimal(39,2))", 2750},
        {"variable", "declare @a numeric(40,2)", 2750},
        {"cast", "select cast(1 as decimal(50,0))", 2750},
        {"scale above precision", "declare @a decimal(5,6)", 192},
        {"a value beyond numeric(18,0)", "create table P2 (a numeric) insert P2 values (1234567890123456789)", 8115},
    };
    ScratchDb db;
    for (const ErrorCase& c : cases) {
        // The appended select shows whether the batch went on after the error: a result set
        // appears only if it did.
        BatchResult r = db.conn->execute(QString::fromUtf8(c.sql) + "\nselect 'ran on'");
        ASSERT_FALSE(r.errors.isEmpty()) << c.what;
        EXPECT_EQ(r.errors[0].number, c.number) << c.what << ": " << errorsOf(r).toStdString();
        // The too-large value for numeric(18,0) is not required to end its batch; every
        // declaration error is.
        if (c.number != 8115) {
            EXPECT_TRUE(r.resultSets.isEmpty()) << c.what << ": the batch must end";
        }
    }
    // The refused column declaration must leave no table P behind. P2 is made by its own case and
    // is not checked here.
    EXPECT_EQ(db.rows("select count(*) from sysobjects where name = 'P'"), QStringList{"0"});
}

namespace {

// SQL Server's display text of unscaled / 10^scale.
std::string decimalText(const mpz_class& unscaled, int scale)
{
    // Works on the digits of the absolute value and puts the sign back at the end. Example:
    // unscaled 5 at scale 3 gives "5", is padded to "0005" and becomes "0.005"; -1234 at scale 2
    // becomes "12.34" and then "-12.34".
    std::string digits = mpz_class(abs(unscaled)).get_str();
    // Pads to scale + 1 digits, so at least one digit stands before the point.
    if (int(digits.size()) <= scale) digits.insert(0, std::size_t(scale + 1 - int(digits.size())), '0');
    // Scale 0 gets no point, as the decimal(38,0) case above reads back.
    if (scale > 0) digits.insert(digits.size() - std::size_t(scale), 1, '.');
    return (unscaled < 0 ? "-" : "") + digits;
}

} // namespace

TEST(TsqlDecimalStorage, RandomValuesOfEveryPrecisionRoundTrip)
{
    // A fixed seed draws the same scales and values on every run, so a failure can be repeated.
    std::mt19937_64 rng(20261211);
    ScratchDb db;
    for (int p = 1; p <= 38; ++p) {
        // The scale is drawn from 0 to p, both ends included.
        const int s = int(rng() % std::uint64_t(p + 1));
        const QString table = QStringLiteral("R%1").arg(p);
        db.ok(QStringLiteral("create table %1 (id int not null, v decimal(%2,%3) null) create index IX_%1 on %1 (v)")
                  .arg(table).arg(p).arg(s));
        // random digits of random length, the largest value of the type, and zero
        std::vector<mpz_class> values;
        mpz_class largest;
        // 10^p - 1 is p nines, the largest unscaled value with p digits. Read at scale s, it is
        // the type's maximum, for example 999.99 for decimal(5,2).
        mpz_ui_pow_ui(largest.get_mpz_t(), 10, unsigned(p));
        largest -= 1;
        // Ids 0, 1 and 2 are the maximum, its negative and zero. Ids 3 onward are the 24 random
        // values.
        values.push_back(largest);
        values.push_back(-largest);
        values.push_back(0);
        for (int i = 0; i < 24; ++i) {
            // A length of 1 to p digits keeps the unscaled value within the precision. A drawn
            // leading zero only shortens the number.
            const int len = 1 + int(rng() % std::uint64_t(p));
            std::string digits;
            for (int k = 0; k < len; ++k) digits += char('0' + rng() % 10);
            mpz_class v(digits, 10);
            // About one value in three is negated.
            if (rng() % 3 == 0) v = -v;
            values.push_back(v);
        }
        QString batch;
        for (std::size_t i = 0; i < values.size(); ++i)
            batch += QStringLiteral("insert %1 values (%2, %3)\n").arg(table).arg(i).arg(QString::fromStdString(decimalText(values[i], s)));
        db.ok(batch);

        // every value back as written, and in exact order
        std::vector<std::size_t> order(values.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // stable_sort keeps equal values in id order, which matches what "order by v, id" returns
        // for ties.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
        QStringList expected;
        for (std::size_t i : order) expected << QStringLiteral("%1|%2").arg(i).arg(QString::fromStdString(decimalText(values[i], s)));
        EXPECT_EQ(db.rows(QStringLiteral("select id, v from %1 order by v, id").arg(table)), expected) << "decimal(" << p << "," << s << ")";

        // a range through the index and an equality on one value
        const mpz_class& pivot = values[5];
        const auto above = std::count_if(values.begin(), values.end(), [&](const mpz_class& v) { return v > pivot; });
        const auto equal = std::count_if(values.begin(), values.end(), [&](const mpz_class& v) { return v == pivot; });
        const QString lit = QString::fromStdString(decimalText(pivot, s));
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from %1 where v > %2").arg(table, lit)), QStringList{QString::number(above)})
            << "decimal(" << p << "," << s << ") > " << lit.toStdString();
        EXPECT_EQ(db.rows(QStringLiteral("select count(*) from %1 where v = %2").arg(table, lit)), QStringList{QString::number(equal)})
            << "decimal(" << p << "," << s << ") = " << lit.toStdString();

        // the exact sum (decimal(38,s)) while it fits 38 digits
        if (p <= 36) {
            mpz_class sum = 0;
            for (std::size_t i = 3; i < values.size(); ++i) sum += values[i];
            EXPECT_EQ(db.rows(QStringLiteral("select sum(v) from %1 where id >= 3").arg(table)),
                      QStringList{QString::fromStdString(decimalText(sum, s))})
                << "decimal(" << p << "," << s << ")";
        }
    }
}


TEST(TsqlDecimalStorage, OlderSetsFiguresCopiedIntoATableMadeNow)
{
    // An account set made before decimals were kept as texts holds its figures
    // as doubles (the column declared decimal(28,8), NUMERIC affinity). Copied
    // into a decimal column of a table made now they keep every digit the
    // figure has, and one with more decimals than the column rounds to its
    // scale, as a cast or an insert of any other value does.
    ScratchDb db;
    {
        // The table is made through a raw SQLite handle on the engine's own file, so the column's
        // type reaches SQLite as written. The block closes that handle before the engine reads the
        // file.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.path().toUtf8().constData(), &raw), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(raw,
                               "create table OldQ (id int not null, q decimal(28,8) null);"
                               "insert into OldQ values (1, 99999999.99999999), (2, 12345678.12345678), (3, 0.123456785), "
                               "(4, 0.00000001), (5, 5), (6, 0.333333333333333), (7, null), (8, 0.123456785);",
                               nullptr, nullptr, &error),
                  SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }
    // 0.123456785 has nine decimals and comes back as 0.12345679, 0.333333333333333 as 0.33333333,
    // and 5 gains its eight zeros; the null of id 7 stays NULL.
    const QStringList expected = {"1|99999999.99999999", "2|12345678.12345678", "3|0.12345679", "4|0.00000001",
                                  "5|5.00000000",        "6|0.33333333",        "7|NULL",
                                  "8|0.12345679"};
    // Both ways of copying, an insert into a declared table and a select into, must give the same
    // expected rows.
    db.ok("create table #W (id int not null, q decimal(28,8) null)\n"
          "insert #W select id, q from OldQ");
    EXPECT_EQ(db.rows("select id, q from #W order by id"), expected);
    db.ok("select id, q into #S from OldQ");
    // The sum of ids 3 and 8 checked below is 0.12345679 + 0.12345679 = 0.24691358, not the
    // 0.24691357 of the unrounded figures.
    EXPECT_EQ(db.rows("select id, q from #S order by id"), expected);
    // what is held is that figure: its sum, and the figure written anew, are the same
    EXPECT_EQ(db.rows("select sum(q) from #W where id in (3, 8)"), QStringList{"0.24691358"});
    // Row 7 is null on both sides, and null = null never matches, so seven of the eight rows are
    // expected.
    EXPECT_EQ(db.rows("select count(*) from #W w join OldQ o on o.id = w.id where w.q = cast(o.q as decimal(28,8))"),
              QStringList{"7"});
}

namespace {

// The decimal column of an older set holds doubles: made through SQLite itself,
// as the set's old program made it. Among the figures, some have every digit a
// double keeps and some more decimals than the column's scale.
void makeOlderFigures(const QString& path)
{
    sqlite3* raw = nullptr;
    // An ASSERT in this void helper returns only from the helper, which is why its caller wraps it
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    char* error = nullptr;
    // These figures have no null. They include a negative and 1234567.123456789, whose nine
    // decimals round to .12345679.
    EXPECT_EQ(sqlite3_exec(raw,
                           "create table OldQ (id int not null, q decimal(28,8) null);"
                           "insert into OldQ values (1, 99999999.99999999), (2, 12345678.12345678), (3, 0.123456785), "
                           "(4, 0.00000001), (5, 5), (6, 0.333333333333333), (7, -12345678.12345678), "
                           "(8, 1234567.123456789);",
                           nullptr, nullptr, &error),
              SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(raw);
}

// What a table holds as it lies in the file: id, the value's storage class and its text.
QStringList storedFigures(const QString& path, const char* table)
{
    sqlite3* raw = nullptr;
    QStringList out;
    // The read-only handle reads the file as the engine left it. A file that cannot be opened
    // yields the single entry "<no file>".
    if (sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return {"<no file>"};
    sqlite3_stmt* st = nullptr;
    // typeof shows the storage class, so two tables agree only if each value has both the same
    // class and the same text.
    const QByteArray sql = QByteArray("select id, typeof(q), q from ") + table + " order by id";
    // A failed prepare records SQLite's message as the only entry and leaves st null, so the loop
    // below reads nothing.
    if (sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr) != SQLITE_OK) out << QString::fromUtf8(sqlite3_errmsg(raw));
    while (st && sqlite3_step(st) == SQLITE_ROW)
        out << QStringLiteral("%1|%2|%3").arg(sqlite3_column_int(st, 0))
                   .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))));
    // sqlite3_finalize accepts the null statement left by a failed prepare.
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return out;
}

} // namespace

TEST(TsqlDecimalStorage, OlderSetsFiguresKeepTheirDigitsThroughExpressions)
{
    // However an older set's figure reaches a decimal column of a table made now,
    // through a function that passes it on, a branch, another query or a
    // variable, the column holds what an explicit cast to its type holds: every
    // digit of the double, rounded to the column's scale.
    ScratchDb db;
    // Stops the test if the helper's own ASSERT failed, instead of running on without OldQ.
    ASSERT_NO_FATAL_FAILURE(makeOlderFigures(db.path()));
// NEWQ is a string literal, so writing it before another literal joins the create statement onto
// that batch.
#define NEWQ "create table NewQ (id int not null, q decimal(28,8) null)\n"
    // The explicit cast sets the standard every other form must meet.
    db.ok(NEWQ "insert NewQ select id, cast(q as decimal(28,8)) from OldQ");
    EXPECT_EQ(db.rows("select id, q from NewQ order by id"),
              QStringList({"1|99999999.99999999", "2|12345678.12345678", "3|0.12345679", "4|0.00000001", "5|5.00000000",
                           "6|0.33333333", "7|-12345678.12345678", "8|1234567.12345679"}));
    // The expected result is read from the file, not from a query, so each form must store the
    // same storage class and text as the cast, not just display the same value.
    const QStringList expected = storedFigures(db.path(), "NewQ");
    // Dropped so that the first form can create NewQ again.
    db.ok("drop table NewQ");
    struct Form {
        const char* what;
        const char* batch;
    };
    // Forms that start with select into make NewQ themselves and so go without NEWQ.
    const Form forms[] = {
        {"a plain column", NEWQ "insert NewQ select id, q from OldQ"},
        {"a parenthesised column", NEWQ "insert NewQ select id, (q) from OldQ"},
        {"negated twice", NEWQ "insert NewQ select id, -(-q) from OldQ"},
        {"isnull of the column", NEWQ "insert NewQ select id, isnull(q, 0) from OldQ"},
        {"isnull falling back to the column",
         NEWQ "insert NewQ select id, isnull(cast(null as decimal(28,8)), q) from OldQ"},
        {"coalesce", NEWQ "insert NewQ select id, coalesce(null, q, 0) from OldQ"},
        {"coalesce after a decimal", NEWQ "insert NewQ select id, coalesce(cast(null as decimal(28,8)), q) from OldQ"},
        {"nullif", NEWQ "insert NewQ select id, nullif(q, -1) from OldQ"},
        {"case, then the column", NEWQ "insert NewQ select id, case when id > 0 then q end from OldQ"},
        {"case, else the column after a decimal",
         NEWQ "insert NewQ select id, case when id < 0 then cast(0 as decimal(28,8)) else q end from OldQ"},
        {"case on a value", NEWQ "insert NewQ select id, case id when 0 then 0 else q end from OldQ"},
        {"union, the first branch", NEWQ "insert NewQ select id, q from OldQ union all select id, q from OldQ where 1 = 0"},
        {"union, a later branch",
         NEWQ "insert NewQ select id, cast(0 as decimal(28,8)) from OldQ where 1 = 0 union all select id, q from OldQ"},
        {"a derived table", NEWQ "insert NewQ select id, q from (select id, q from OldQ) d"},
        {"a derived table of a union",
         NEWQ "insert NewQ select id, q from (select id, cast(0 as decimal(28,8)) q from OldQ where 1 = 0 "
              "union all select id, q from OldQ) d"},
        {"a scalar subquery", NEWQ "insert NewQ select id, (select o2.q from OldQ o2 where o2.id = o.id) from OldQ o"},
        {"max", NEWQ "insert NewQ select id, max(q) from OldQ group by id"},
        {"min of a derived table", NEWQ "insert NewQ select id, min(q) from (select id, q from OldQ) d group by id"},
        {"sum", NEWQ "insert NewQ select id, sum(q) from OldQ group by id"},
        {"avg", NEWQ "insert NewQ select id, avg(q) from OldQ group by id"},
        {"plus zero", NEWQ "insert NewQ select id, q + 0 from OldQ"},
        {"times one", NEWQ "insert NewQ select id, q * 1.0 from OldQ"},
        {"divided by one", NEWQ "insert NewQ select id, q / 1 from OldQ"},
        {"a variable",
         NEWQ "declare @x decimal(28,8), @i int\nset @i = 1\nwhile @i <= 8 begin\n"
              "select @x = q from OldQ where id = @i\ninsert NewQ values (@i, @x)\nset @i = @i + 1\nend"},
        {"update from a join", NEWQ "insert NewQ select id, 0 from OldQ\nupdate NewQ set q = o.q from OldQ o where o.id = NewQ.id"},
        {"update from a join, through isnull",
         NEWQ "insert NewQ select id, 0 from OldQ\nupdate NewQ set q = isnull(o.q, 0) from OldQ o where o.id = NewQ.id"},
        {"update from a subquery",
         NEWQ "insert NewQ select id, 0 from OldQ\nupdate NewQ set q = (select o.q from OldQ o where o.id = NewQ.id)"},
        {"select into, through isnull", "select id, isnull(q, 0) as q into NewQ from OldQ"},
        {"select into, from a derived table", "select id, q into NewQ from (select id, q from OldQ) d"},
        {"select into, a later branch of a union",
         "select id, cast(0 as decimal(28,8)) as q into NewQ from OldQ where 1 = 0 union all select id, q from OldQ"},
    };
#undef NEWQ
    // Each form builds NewQ, is compared with the stored result of the cast, and drops NewQ for
    // the next form.
    for (const Form& f : forms) {
        db.ok(QString::fromUtf8(f.batch));
        EXPECT_EQ(storedFigures(db.path(), "NewQ"), expected) << f.what << ": " << f.batch;
        db.ok("drop table NewQ");
    }
    // reckoned with, a figure is the value its column holds: 0.123456785 is 0.12345679
    const RowsCase reckoned[] = {
        {"added to itself", "select q + q from OldQ where id = 3", {"0.24691358"}},
        {"summed", "select sum(q) from (select q from OldQ where id = 3 union all select q from OldQ where id = 3) d",
         {"0.24691358"}},
        {"averaged", "select avg(q) from OldQ where id in (3, 4)", {"0.06172840"}},
        {"the remainder", "select q % 0.1 from OldQ where id = 3", {"0.02345679"}},
    };
    // 0.123456785 counts as 0.12345679: doubled it is 0.24691358, its average with 0.00000001 is
    // 0.12345680 / 2 = 0.06172840, and its remainder by 0.1 is 0.02345679.
    runRowsCases(db, reckoned);
}

TEST(TsqlDecimalStorage, AViewsComputedFiguresAreNoOlderSets)
{
    // A view keeps the types of its computed columns in the declaration's own
    // words ("decimal(5,2)"), as an older set declares its columns; their values
    // are computed now and are read as they are, not cast to that type. The
    // view's column takes its first branch's type, narrower than its later
    // figure.
    ScratchDb db;
    // The first branch types x as decimal(5,2), which has three digits before the point, yet the
    // second row is 123456.78, with six.
    db.ok("create table T (id int not null, v decimal(10,2) null)\n"
          "insert T values (1, 123456.78)\n"
          "create view V as select cast(1 as decimal(5,2)) as x union all select v + 0 from T");
    // The result shows 123456.78 whole only if the row is read as computed rather than cast to
    // decimal(5,2). Ordering by x puts 1.00 first.
    EXPECT_EQ(db.rows("select x + 0 from V order by x"), QStringList({"1.00", "123456.78"}));
}
