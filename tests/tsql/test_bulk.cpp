// Bulk runs: a statement run once per row of typed values. A single insert,
// update or delete runs prepared once; the same statement inside a block runs
// row by row as any batch does. Both must leave the same rows, counts and errors.
#include "TsqlTestUtil.h"

#include <sqlite3.h>

using namespace kvtsql;
using namespace kvtsqltest;

namespace {

// Table B has a column for each type a bulk value can be converted to, and an identity column seq.
// The three fixture rows take seq 1 to 3, so the first bulk insert gets seq 4. Keys 1, 2 and 3 are
// what the update, delete and duplicate-key cases hit.
const char* kFixture =
    "create table B (id int not null primary key, tiny tinyint null, name nvarchar(6) null, code char(4) null,\n"
    "  qty decimal(28,8) null, big decimal(38,10) null, rate float null, d datetime null, sd smalldatetime null,\n"
    "  flag bit null, seq int identity(1,1) not null)\n"
    "insert B (id, name, qty) values (1, 'one', 1.5)\n"
    "insert B (id, name, qty) values (2, 'two', 2.5)\n"
    "insert B (id, name, qty) values (3, 'three', null)\n";

// Every column is selected, seq included, and rows are ordered by id, so two runs compare equal
// only if each stored value and each identity they handed out match.
const char* kAll = "select id, tiny, name, code, qty, big, rate, d, sd, flag, seq from B order by id";

// A case is the parameter list as declaration text, one statement using those parameters, and rows
// of values given in declaration order; a row may hold fewer values than there are parameters.
struct BulkCase {
    const char* what;
    const char* declarations;
    const char* statement;
    QList<QList<QVariant>> rows;
};

// Holds what one run leaves: the table's rows, the run's affected-row count, its errors as text,
// and what is read back afterwards on the same connection.
struct Outcome {
    QStringList stored;
    qint64 rowsAffected = 0;
    QString errors;
    QStringList after;   // @@error, @@rowcount and @@identity once the run is over
};

// Each call starts from a new scratch database loaded with the fixture, so the two runs of a case
// never see each other's writes. With prepared false, the statement is wrapped in begin … end,
// which makes it a block that runs row by row like any batch.
Outcome runBoth(const BulkCase& c, bool prepared)
{
    ScratchDb db;
    db.ok(kFixture);
    const QString statement = QString::fromUtf8(c.statement);
    const BatchResult r = db.conn->executeBulk(QString::fromUtf8(c.declarations),
                                               prepared ? statement : "begin " + statement + " end", c.rows);
    Outcome o;
    o.rowsAffected = r.rowsAffected;
    o.errors = errorsOf(r);
    o.stored = db.rows(kAll);
    // Read on the connection that made the run, so it reports the last identity that run gave out,
    // or the fixture's if the run inserted nothing.
    o.after = db.rows("select @@identity");
    return o;
}

} // namespace

TEST(TsqlBulk, PreparedRunLeavesWhatTheRowByRowRunLeaves)
{
    // A time with milliseconds goes into both a datetime and a smalldatetime column, so the two
    // paths must round or keep the sub-second part alike.
    const QDateTime when(QDate(2026, 3, 1), QTime(8, 30, 29, 998));
    // The cases check only that both paths agree, not what either stores. Cases that stop at a row
    // must stop at the same row on both, with the same rows kept before it and the same error
    // text.
    const BulkCase cases[] = {
        {"inserts of every type, NULLs and conversions from text and numbers",
         "@id int, @tiny tinyint, @name nvarchar(6), @code char(4), @qty decimal(28,8), @big decimal(38,10), "
         "@rate float, @d datetime, @sd smalldatetime, @flag bit",
         "insert B (id, tiny, name, code, qty, big, rate, d, sd, flag) values (@id, @tiny, @name, @code, @qty, @big, @rate, @d, @sd, @flag)",
         {{10, 7, QStringLiteral("it's 垫圈"), QStringLiteral("ab"), QStringLiteral("0.1"),
           QStringLiteral("1234567890123456789012345678.0123456789"), 0.25, when, when, 1},
          {11, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
          {QStringLiteral("12"), QStringLiteral("255"), QStringLiteral("toolongtext"), QStringLiteral("abcdef"), 3,
           2.5, QStringLiteral("1e3"), QStringLiteral("2026-02-28 23:59:59.999"), QStringLiteral("2026-02-28 10:10:31"),
           QStringLiteral("false")},
          {13, 0, QStringLiteral(""), QStringLiteral(" "), QStringLiteral("-0.000000005"), QStringLiteral("12.34567890125"),
           -1.5, 45000, 45000.75, 2}}},
        {"decimals given as text in their many forms, rounded to the parameter's scale", "@id int, @qty decimal(28,8), @big decimal(38,10)",
         "insert B (id, qty, big) values (@id, @qty, @big)",
         {{200, QStringLiteral(" 2.5 "), QStringLiteral("1e2")}, {201, QStringLiteral("-0.000000005"), QStringLiteral("0.00000000005")},
          {202, QStringLiteral("+7"), QStringLiteral("-0")}, {203, QStringLiteral("12.345678905"), QStringLiteral(".5")},
          {204, 2.5, qlonglong(-3)}, {205, QStringLiteral(""), QStringLiteral("1")}}},
        {"a decimal text that is no number stops at that row", "@id int, @qty decimal(28,8)",
         "insert B (id, qty) values (@id, @qty)", {{210, QStringLiteral("1.5")}, {211, QStringLiteral("１.5")}, {212, QStringLiteral("2")}}},
        {"values already in their stored form: 64-bit whole numbers, decimal texts of the parameter's scale, "
         "'yyyymmdd' dates",
         "@id int, @tiny tinyint, @name nvarchar(6), @qty decimal(28,8), @d datetime, @sd smalldatetime, @flag bit",
         "insert B (id, tiny, name, qty, d, sd, flag) values (@id, @tiny, @name, @qty, @d, @sd, @flag)",
         {{qlonglong(300), qlonglong(255), QStringLiteral("垫圈"), QStringLiteral("12.50000000"), QStringLiteral("20260228"),
           QStringLiteral("20260301"), qlonglong(2)},
          {qlonglong(301), qlonglong(0), QStringLiteral("abcdef"), QStringLiteral("-0.00000000"), QStringLiteral("17530101"),
           QStringLiteral("19000101"), qlonglong(0)},
          {qlonglong(302), QVariant(), QStringLiteral("abcdefgh"), QStringLiteral("007.50000000"), QStringLiteral("20240229"),
           QVariant(), qlonglong(-1)},
          {qlonglong(303), qlonglong(1), QStringLiteral(""), QStringLiteral("99999999999999999999.99999999"),
           QStringLiteral(" 20260101"), QStringLiteral("2026-01-01"), QVariant()},
          {qlonglong(304), qlonglong(1), QStringLiteral("x"), QStringLiteral("-1.00000000"), QStringLiteral("2026.1.5"),
           QStringLiteral("20260102"), qlonglong(1)},
          {qlonglong(305), qlonglong(1), QString(QChar(u'a')) + QChar(0xD800) + QChar(u'b'), QStringLiteral("0.00000000"), QStringLiteral("20260102"),
           QStringLiteral("20260102"), qlonglong(1)},
          {qlonglong(306), qlonglong(1), QString(), QStringLiteral("1.00000000"), QStringLiteral("20260102"),
           QStringLiteral("20260102"), qlonglong(1)}}},
        {"each parameter NULL in one row and a value in the next, a null of the value's own type among them",
         "@id int, @tiny tinyint, @name nvarchar(6), @code char(4), @qty decimal(28,8), @d datetime, @flag bit",
         "insert B (id, tiny, name, code, qty, d, flag) values (@id, @tiny, @name, @code, @qty, @d, @flag)",
         {{qlonglong(500), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
          {qlonglong(501), qlonglong(1), QStringLiteral("abc"), QStringLiteral("ab"), QStringLiteral("1.50000000"),
           QStringLiteral("20260101"), qlonglong(1)},
          {qlonglong(502), QVariant(QMetaType::fromType<qlonglong>()), QVariant(QMetaType::fromType<QString>()),
           QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<QString>()),
           QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<qlonglong>())},
          {qlonglong(503), qlonglong(2), QString(), QString(), QStringLiteral("2"), QStringLiteral("20260102"), qlonglong(0)},
          {qlonglong(504), QVariant(), QStringLiteral("é"), QVariant(), QVariant(), QVariant(), QVariant()},
          {qlonglong(505), qlonglong(3), QVariant(), QStringLiteral("x"), QStringLiteral("-0.5"), QVariant(), qlonglong(1)}}},
        {"whole-number parameters given texts with a point take their whole part", "@id int, @tiny tinyint",
         "insert B (id, tiny) values (@id, @tiny)", {{QStringLiteral("30.0"), QStringLiteral("7.9")}, {31, QStringLiteral(" 2.5 ")}}},
        {"a 64-bit whole number beyond an int stops at that row", "@id int", "insert B (id) values (@id)",
         {{qlonglong(120)}, {qlonglong(2147483648LL)}, {qlonglong(121)}}},
        {"a 64-bit whole number beyond a tinyint stops at that row", "@id int, @tiny tinyint",
         "insert B (id, tiny) values (@id, @tiny)", {{qlonglong(130), qlonglong(-1)}, {qlonglong(131), qlonglong(1)}}},
        {"a decimal text of the scale but beyond the precision stops at that row", "@id int, @qty decimal(28,8)",
         "insert B (id, qty) values (@id, @qty)",
         {{140, QStringLiteral("1.00000000")}, {141, QStringLiteral("123456789012345678901.00000000")}}},
        {"a 'yyyymmdd' text that is no day stops at that row", "@id int, @d datetime", "insert B (id, d) values (@id, @d)",
         {{150, QStringLiteral("20260131")}, {151, QStringLiteral("20260230")}, {152, QStringLiteral("20260101")}}},
        {"a 'yyyymmdd' text before 1753 stops at that row", "@id int, @d datetime", "insert B (id, d) values (@id, @d)",
         {{160, QStringLiteral("17521231")}}},
        {"a parameter named twice and literals beside it", "@id int, @qty decimal(28,8)",
         "insert B (id, qty, big, name) values (@id, @qty, @qty * 2, N'fixed')",
         {{20, QStringLiteral("1.25")}, {21, QStringLiteral("99999999999999999999.99999999")}}},
        {"updates by key count only the rows they change", "@id int, @qty decimal(28,8), @name nvarchar(6)",
         "update B set qty = @qty, name = isnull(@name, name) where id = @id",
         {{1, QStringLiteral("7.125"), QVariant()}, {99, 1, QStringLiteral("none")}, {3, QVariant(), QStringLiteral("drei")},
          {2, QStringLiteral("0.00000001"), QStringLiteral("二")}}},
        {"an update that computes from the row and the parameter", "@id int, @add decimal(28,8)",
         "update B set qty = isnull(qty, 0) + @add, rate = @add where id >= @id",
         {{2, QStringLiteral("0.5")}, {3, 1}}},
        {"deletes", "@id int", "delete from B where id = @id", {{2}, {2}, {3}}},
        {"no rows at all", "@id int", "delete from B where id = @id", {}},
        {"a value too large for its parameter stops at that row", "@id int, @tiny tinyint",
         "insert B (id, tiny) values (@id, @tiny)", {{30, 1}, {31, 256}, {32, 2}}},
        {"a text that is no number stops at that row", "@id int", "insert B (id) values (@id)",
         {{40}, {QStringLiteral("x41")}, {42}}},
        {"a decimal beyond its precision stops at that row", "@id int, @qty decimal(5,2)",
         "insert B (id, qty) values (@id, @qty)", {{50, QStringLiteral("999.99")}, {51, QStringLiteral("1000")}}},
        {"a date that is no date stops at that row", "@id int, @d datetime", "insert B (id, d) values (@id, @d)",
         {{60, QStringLiteral("2026-01-01")}, {61, QStringLiteral("someday")}}},
        {"a duplicate key stops at that row", "@id int", "insert B (id) values (@id)", {{70}, {1}, {71}}},
        {"a NULL in a column that takes none stops at that row", "@id int", "update B set id = @id where id = 3",
         {{80}, {QVariant()}}},
        {"a row with too few values stops there", "@id int, @qty decimal(28,8)", "insert B (id, qty) values (@id, @qty)",
         {{90, 1}, {91}, {92, 2}}},
        {"an unknown column writes nothing", "@id int", "insert B (id, nosuch) values (@id, 1)", {{100}, {101}}},
        {"an unknown variable writes nothing", "@id int", "insert B (id, qty) values (@id, @other)", {{110}}},
    };
    // The row-by-row run goes first and is the reference; a failing case is named by SCOPED_TRACE.
    for (const BulkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome rowByRow = runBoth(c, false), prepared = runBoth(c, true);
        EXPECT_EQ(prepared.stored, rowByRow.stored);
        EXPECT_EQ(prepared.rowsAffected, rowByRow.rowsAffected);
        EXPECT_EQ(prepared.errors, rowByRow.errors);
        EXPECT_EQ(prepared.after, rowByRow.after);
    }
}

// Unlike the comparison test, this one checks exact stored values, counts and identity on the
// prepared path alone.
TEST(TsqlBulk, PreparedRunWritesExactValuesAndCountsRows)
{
    ScratchDb db;
    db.ok(kFixture);
    // With decimal(38,10), -0.00000000005 has one digit beyond the scale and is stored as
    // -0.0000000001. The 28-digit whole part with 10 decimals is kept whole. 'abcdefgh' goes into
    // nvarchar(6) as 'abcdef'.
    const BatchResult r = db.conn->executeBulk(
        "@id int, @qty decimal(38,10), @name nvarchar(6)", "insert B (id, big, name) values (@id, @qty, @name)",
        {{5, QStringLiteral("1234567890123456789012345678.0123456789"), QStringLiteral("abcdefgh")},
         {6, QStringLiteral("-0.00000000005"), QVariant()}});
    EXPECT_EQ(errorsOf(r), QString());
    EXPECT_EQ(r.rowsAffected, 2);
    EXPECT_EQ(db.rows("select id, big, name, seq from B where id >= 5 order by id"),
              (QStringList{"5|1234567890123456789012345678.0123456789|abcdef|4", "6|-0.0000000001|NULL|5"}));
    // The identity is that of the last inserted row, seq 5.
    EXPECT_EQ(db.rows("select @@identity"), QStringList{"5"});

    // the first failing row ends the run; the rows before it stay
    const BatchResult bad = db.conn->executeBulk("@id int", "insert B (id) values (@id)", {{7}, {5}, {8}});
    ASSERT_EQ(bad.errors.size(), 1);
    // Either duplicate-key error number is accepted.
    EXPECT_TRUE(bad.errors[0].number == 2627 || bad.errors[0].number == 2601) << bad.errors[0].number;   // a duplicate key
    EXPECT_EQ(bad.rowsAffected, 1);
    EXPECT_EQ(db.rows("select count(*) from B where id in (7, 8)"), QStringList{"1"});
}

// Decimals and dates are stored in one form only (what the engine compares,
// sorts and copies): whatever form a bulk value comes in, the file holds that form.
TEST(TsqlBulk, PreparedRunStoresDecimalsAndDatesInTheirOneForm)
{
    ScratchDb db;
    db.ok(kFixture);
    const BatchResult r = db.conn->executeBulk(
        "@id int, @qty decimal(28,8), @d datetime", "insert B (id, qty, d) values (@id, @qty, @d)",
        {{qlonglong(400), QStringLiteral("12.50000000"), QStringLiteral("20260228")},
         {qlonglong(401), QStringLiteral("-0.00000000"), QStringLiteral("2026-02-28")},
         {qlonglong(402), QStringLiteral("007.50000000"), QStringLiteral("20240229")},
         {qlonglong(403), QStringLiteral("-1.5"), QStringLiteral("2026-03-01 08:30:00")},
         {qlonglong(404), qlonglong(3), QVariant()},
         {qlonglong(405), 2.5, QStringLiteral("19000101")},
         {qlonglong(406), QStringLiteral("-0.00000001"), QStringLiteral("99991231")}});
    ASSERT_EQ(errorsOf(r), QString());
    // The connection is dropped before the file is opened directly with sqlite3, read-only. This
    // looks past the engine at the column text as it is actually stored.
    db.conn.reset();

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.path().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "select id, qty, d from B where id >= 400 order by id", -1, &st, nullptr), SQLITE_OK);
    QStringList stored;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList f;
        // NULL is written as the text NULL, the form db.rows uses elsewhere.
        for (int i = 0; i < 3; ++i)
            f << (sqlite3_column_type(st, i) == SQLITE_NULL
                      ? QStringLiteral("NULL")
                      : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        stored << f.join(u'|');
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    // Every decimal is held at scale 8 with no leading zeros and no negative zero: '007.50000000'
    // becomes 7.50000000, '-0.00000000' becomes 0.00000000, the whole number 3 becomes 3.00000000,
    // and '-1.5' is padded to -1.50000000. Every date, whether given as 'yyyymmdd' or with dashes,
    // is held as 'yyyy-mm-dd hh:mm:ss.fff'.
    EXPECT_EQ(stored, (QStringList{"400|12.50000000|2026-02-28 00:00:00.000", "401|0.00000000|2026-02-28 00:00:00.000",
                                   "402|7.50000000|2024-02-29 00:00:00.000", "403|-1.50000000|2026-03-01 08:30:00.000",
                                   "404|3.00000000|NULL", "405|2.50000000|1900-01-01 00:00:00.000",
                                   "406|-0.00000001|9999-12-31 00:00:00.000"}));
}

// Texts of any length, prepared or row by row, are stored as they came: plain
// ones many characters a step, and one with a character beyond ASCII anywhere
// (a NUL is plain; a surrogate pair or a lone half is not) as UTF-8.
TEST(TsqlBulk, TextsOfEveryLengthAreStoredAsTheyCame)
{
    QList<QList<QVariant>> rows;
    QStringList expected;
    // Each text gets id = its position + 1, and its expected stored row is written as the text
    // form rows() produces.
    auto add = [&](const QString& text) {
        const int id = int(rows.size()) + 1;
        rows.append({id, text});
        expected << QString::number(id) + QLatin1Char('|') + text;
    };
    // Plain texts of every length from 0 to 40. Their characters ('!' + (i*7) % 94) stay within
    // printable ASCII, 33 to 126: i=0 gives '!', i=1 gives '('.
    for (int n = 0; n <= 40; ++n) {
        QString plain;
        for (int i = 0; i < n; ++i)
            plain += QChar(u'!' + (i * 7) % 94);
        add(plain);
        // At each position, each of four characters replaces the plain one in turn: é, U+0080 (the
        // first beyond ASCII), a CJK character that takes three bytes in UTF-8, and NUL. A length
        // n gives 1 + 4n texts, plus one with a pair once n ≥ 2: 3360 rows in all.
        for (int at = 0; at < n; ++at) {
            for (const QString& odd : {QString(QChar(u'é')), QString(QChar(u'\u0080')), QString(QChar(u'垫')),
                                       QString(QChar(0))}) {
                QString t = plain;
                t[at] = odd[0];
                add(t);
            }
        }
        // The last two places hold a high and a low surrogate, which together make one character
        // beyond the Basic Multilingual Plane.
        if (n >= 2) {
            QString pair = plain;
            pair[n - 2] = QChar(0xD83D);
            pair[n - 1] = QChar(0xDE00);
            add(pair);
        }
    }
    // Both paths run the same rows, each in a new database.
    for (bool prepared : {true, false}) {
        SCOPED_TRACE(prepared ? "prepared" : "row by row");
        ScratchDb db;
        db.ok("create table L (id int not null primary key, t nvarchar(50) null)");
        const QString statement = QStringLiteral("insert L (id, t) values (@id, @t)");
        const BatchResult r = db.conn->executeBulk(QStringLiteral("@id int, @t nvarchar(50)"),
                                                   prepared ? statement : "begin " + statement + " end", rows);
        EXPECT_EQ(errorsOf(r), QString());
        const QStringList stored = db.rows("select id, t from L order by id");
        // Sizes are checked first so the row loop cannot index past either list. ASSERT then stops
        // at the first row that differs and reports its id.
        ASSERT_EQ(stored.size(), expected.size());
        for (int i = 0; i < stored.size(); ++i)
            ASSERT_EQ(stored[i], expected[i]) << "row " << i + 1;
    }
}

// A run stopped by a row's error leaves its statement free: the same
// statement run again, in bulk or on its own, binds only its own values.
TEST(TsqlBulk, StatementRunAgainAfterARunStoppedByAnError)
{
    for (bool prepared : {true, false}) {
        SCOPED_TRACE(prepared ? "prepared" : "row by row");
        ScratchDb db;
        db.ok(kFixture);
        const QString declarations = QStringLiteral("@id int, @name nvarchar(6), @qty decimal(28,8)");
        const QString statement = QStringLiteral("insert B (id, name, qty) values (@id, @name, @qty)");
        const QString batch = prepared ? statement : "begin " + statement + " end";
        // Row 600 is written, row 1 duplicates a fixture key and ends the run, and row 601 is
        // never written.
        const BatchResult stopped = db.conn->executeBulk(
            declarations, batch,
            {{600, QStringLiteral("abcdef"), QStringLiteral("1.5")}, {1, QStringLiteral("dup"), QStringLiteral("2.5")},
             {601, QStringLiteral("never"), 1}});
        EXPECT_NE(errorsOf(stopped), QString());
        // Both rows leave name and qty NULL. If values from the stopped run were still bound, 602
        // and 603 would pick up 'dup' or 2.5 instead of NULL.
        const BatchResult again = db.conn->executeBulk(
            declarations, batch, {{602, QVariant(), QVariant()}, {603, QStringLiteral("垫圈"), QVariant()}});
        EXPECT_EQ(errorsOf(again), QString());
        // @name and @qty are declared with no value, so they are NULL. The statement then runs
        // once as a plain batch on the same connection.
        db.ok("declare @id int = 604, @name nvarchar(6), @qty decimal(28,8)\n" + statement);
        // 601 is absent because the earlier run stopped before it. Every row after 600 shows only
        // its own values.
        EXPECT_EQ(db.rows("select id, name, qty from B where id >= 600 order by id"),
                  (QStringList{"600|abcdef|1.50000000", "602|NULL|NULL", "603|垫圈|NULL", "604|NULL|NULL"}));
    }
}
