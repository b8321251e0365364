// Dates as SQL Server keeps them: 1/300-second ticks, smalldatetime minutes, the
// date texts of the default language, day numbers and date parts.
#include "TsqlTestUtil.h"

using namespace kvtsql;
using namespace kvtsqltest;

TEST(TsqlDates, TicksMinutesAndDayNumbers)
{
    // Ticks are 1/300 second, so .001 is 0.3 tick and rounds to .000, .002 is 0.6 tick and becomes
    // one tick (.003), .005 is 1.5 ticks and becomes two (.007), and .009 is 2.7 ticks and becomes
    // three (.010). smalldatetime rounds the ticked value, so 10:11:29.999 is already 10:11:30.000
    // and goes up a minute, while 29.998 (ticked to 29.997) stays at 10:11. Expected rows join a
    // row's columns with '|'.
    const RowsCase cases[] = {
        {"milliseconds round to ticks",
         "select cast('2024-01-05 10:11:12.001' as datetime), cast('2024-01-05 10:11:12.002' as datetime), "
         "cast('2024-01-05 10:11:12.005' as datetime), cast('2024-01-05 10:11:12.009' as datetime)",
         {"2024-01-05 10:11:12.000|2024-01-05 10:11:12.003|2024-01-05 10:11:12.007|2024-01-05 10:11:12.010"}},
        {".999 rolls over to the next second, and day", "select cast('2024-12-31 23:59:59.999' as datetime)", {"2025-01-01 00:00:00.000"}},
        {"a stored datetime is rounded", "create table D1 (d datetime) insert D1 values ('2024-01-05 10:11:12.009') select d from D1",
         {"2024-01-05 10:11:12.010"}},
        {"a datetime variable is rounded", "declare @d datetime = '2024-01-05 10:11:12.998' select @d", {"2024-01-05 10:11:12.997"}},
        {"smalldatetime rounds to the minute",
         "select cast('2024-01-05 10:11:29.998' as smalldatetime), cast('2024-01-05 10:11:29.999' as smalldatetime), "
         "cast('2024-01-05 23:59:30' as smalldatetime)",
         {"2024-01-05 10:11:00.000|2024-01-05 10:12:00.000|2024-01-06 00:00:00.000"}},
        {"a smalldatetime column and variable hold minutes",
         "create table D2 (s smalldatetime) insert D2 values ('2024-01-05 10:11:40') declare @s smalldatetime = '2024-01-05 08:00:31' "
         "select s, @s from D2",
         {"2024-01-05 10:12:00.000|2024-01-05 08:01:00.000"}},
        {"datetime as float is a day number with the time as its fraction",
         "select cast(cast('2024-01-05 18:00' as datetime) as float), cast(cast('1899-12-31' as datetime) as float)", {"45294.75|-1"}},
        {"datetime as int rounds to the nearest day",
         "select cast(cast('2024-01-05 11:59:59' as datetime) as int), cast(cast('2024-01-05 12:00' as datetime) as int)", {"45294|45295"}},
        {"the floor-a-date idiom", "select cast(floor(cast(cast('2024-01-05 18:30' as datetime) as float)) as datetime)",
         {"2024-01-05 00:00:00.000"}},
        {"a datetime plus or minus a fraction moves by that part of a day",
         "declare @d datetime = '2024-01-05 06:00' select @d + 0.5, @d - 0.25, @d + 1.25, 0.5e0 + @d, @d + 1, @d + cast(1.5 as decimal(5,2))",
         {"2024-01-05 18:00:00.000|2024-01-05 00:00:00.000|2024-01-06 12:00:00.000|2024-01-05 18:00:00.000|2024-01-06 06:00:00.000|"
          "2024-01-06 18:00:00.000"}},
        // a text met with a datetime is a datetime: its day number and time move the other
        {"a datetime plus or minus a text", "declare @d datetime = '2024-01-05 06:00', @s smalldatetime = '2024-01-05 06:00' "
         "select @d + '00:10', @d - '12:00', '1900-01-02 06:00' + @d, @s + '00:30'",
         {"2024-01-05 06:10:00.000|2024-01-04 18:00:00.000|2024-01-06 12:00:00.000|2024-01-05 06:30:00.000"}},
        // of two datetimes the second moves the first by its days since 1900-01-01; a text
        // before the datetime it is taken from is a datetime too
        {"a datetime less or plus a datetime or a text before it",
         "declare @d datetime = '2024-01-05 06:00', @e datetime = '2024-01-04', @s smalldatetime = '2024-01-05 06:00' "
         "select @d - @e, @d + @e, '2024-01-06' - @d, @s - @e, @s + '00:00:20', @d + cast(null as varchar(3))",
         {"1900-01-02 06:00:00.000|2148-01-08 06:00:00.000|1900-01-01 18:00:00.000|1900-01-02 06:00:00.000|2024-01-05 06:00:00.000|NULL"}},
        {"day numbers back to dates", "select cast(45294 as datetime), cast(45294.75 as datetime), cast(-1 as datetime)",
         {"2024-01-05 00:00:00.000|2024-01-05 18:00:00.000|1899-12-31 00:00:00.000"}},
    };
    // One database serves every case in turn, so each table a case makes has a name of its own
    // (D1, D2).
    ScratchDb db;
    // Day numbers count from 1900-01-01 as 0: 2024-01-05 is 45294, so 18:00 adds 0.75, and @d +
    // @e, with @e at day 45293, lands in 2148. A cast to int rounds, so 11:59:59 (45294.49…) stays
    // 45294 while 12:00 (45294.5) goes to 45295.
    runRowsCases(db, cases);
}

TEST(TsqlDates, TextsOfTheDefaultLanguage)
{
    // Texts are read month first. A two-digit year of 49 becomes 2049 and one of 50 becomes 1950,
    // and 12:00 AM is midnight.
    const RowsCase cases[] = {
        {"month/day/year with slashes", "select cast('01/05/2024' as datetime), cast('1/5/2024 10:30' as datetime)",
         {"2024-01-05 00:00:00.000|2024-01-05 10:30:00.000"}},
        {"month-day-year with dashes or dots, two-digit years", "select cast('12-31-49' as datetime), cast('1.2.50' as datetime)",
         {"2049-12-31 00:00:00.000|1950-01-02 00:00:00.000"}},
        {"a 12-hour time", "select cast('1/5/2024 1:05PM' as datetime), cast('1/5/2024 12:00 AM' as datetime)",
         {"2024-01-05 13:05:00.000|2024-01-05 00:00:00.000"}},
        {"month names", "select cast('Jan 5 2024' as datetime), cast('January 5, 2024' as datetime), cast('5 jan 2024' as datetime), "
                        "cast('2024 Sep 30 10:00' as datetime)",
         {"2024-01-05 00:00:00.000|2024-01-05 00:00:00.000|2024-01-05 00:00:00.000|2024-09-30 10:00:00.000"}},
        {"a text compared with a datetime column", "create table D3 (d datetime) insert D3 values ('20240105') "
                                                   "select count(*) from D3 where d = 'Jan 5 2024' and d < '01/06/2024'", {"1"}},
    };
    // The column case inserts '20240105', so the comparison with 'Jan 5 2024' matches only if both
    // texts become the same datetime.
    ScratchDb db;
    runRowsCases(db, cases);
}

TEST(TsqlDates, TextsThatAreNoDate)
{
    // a text that is no date is 241; one written month first whose month or day is
    // beyond its range is out of range (242)
    const struct {
        const char* text;
        int number;
    } cases[] = {{"Foo 5 2024", 241}, {"1/5/2024 25:00", 241}, {"1/5/2024 13:00PM", 241}, {"5 2024", 241},
                 {"13/01/2024", 242}, {"02/30/2024", 242}, {"Feb 30 2024", 242}};
    ScratchDb db;
    // Each text must bring exactly one error. The ASSERT stops the test before errors[0] is read
    // when there is none.
    for (const auto& c : cases) {
        // The text goes between quotes unescaped, which holds only while no case contains a quote.
        BatchResult r = db.conn->execute(QStringLiteral("select cast('%1' as datetime)").arg(QString::fromUtf8(c.text)));
        ASSERT_EQ(r.errors.size(), 1) << c.text;
        EXPECT_EQ(r.errors[0].number, c.number) << c.text;
    }
}

TEST(TsqlDates, DateParts)
{
    // With weeks starting on Sunday, Saturday 2024-01-06 is in week 1 and Sunday 2024-01-07 opens
    // week 2, so dw is 1 for that Sunday and 7 for the Saturday; 2024-02-01 is day 32 of the year.
    // ISO weeks start on Monday, so Sunday 2021-01-03 still falls in week 53 of the year before,
    // and Monday 2021-01-04 is week 1.
    const RowsCase cases[] = {
        {"weeks start on Sunday", "select datepart(wk, '20240106'), datepart(wk, '20240107'), datepart(week, '20241231')", {"1|2|53"}},
        {"weekday, day of year, quarter", "select datepart(dw, '20240107'), datepart(dw, '20240106'), datepart(dy, '20240201'), "
                                          "datepart(qq, '20240501')", {"1|7|32|2"}},
        {"time parts", "select datepart(hh, '2024-01-01 13:14:15.123'), datepart(mi, '2024-01-01 13:14:15.123'), "
                       "datepart(ss, '2024-01-01 13:14:15.123'), datepart(ms, '2024-01-01 13:14:15.123')", {"13|14|15|123"}},
        {"date parts", "select datepart(yy, '20240229'), datepart(mm, '20240229'), datepart(dd, '20240229')", {"2024|2|29"}},
        {"ISO week", "select datepart(isowk, '20210103'), datepart(iso_week, '20210104')", {"53|1"}},
    };
    ScratchDb db;
    runRowsCases(db, cases);
}
