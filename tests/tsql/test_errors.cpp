// Errors where SQL Server raises them: a batch that does not compile runs
// nothing, overflows and truncation carry the server's numbers and set @@error.
#include "TsqlTestUtil.h"

using namespace kvtsql;
using namespace kvtsqltest;

namespace {

const char* kFixture =
    "create table E (id int not null, name varchar(5) null)\n"
    "insert E values (1, 'a')\n";

} // namespace

TEST(TsqlErrors, ABatchThatDoesNotCompileRunsNothing)
{
    struct Case {
        const char* what;
        const char* sql;   // an insert runs first if the batch is run at all
        int number;
        const char* message = nullptr;   // when given, the error's text
    };
    const Case cases[] = {
        {"an unknown column of a table that exists", "insert E values (2, 'b') select nosuch from E", 207},
        {"an unknown column in a later branch", "insert E values (2, 'b') if 1 = 0 begin update E set nosuch = 1 end", 207},
        {"an undeclared variable", "insert E values (2, 'b') select @nosuch", 137},
        {"a variable used before its declaration", "insert E values (2, 'b') set @v = 1 declare @v int", 137},
        {"an unknown function", "insert E values (2, 'b') select nosuchfunction(1)", 195},
        {"a precision above 38", "insert E values (2, 'b') declare @d decimal(40, 2)", 2750},
        {"an unknown qualifier", "insert E values (2, 'b') delete from E where X.id = 1", 4104},
        {"a conversion the server never makes", "insert E values (2, 'b') select cast(1 as date)", 529},
        // a bit outranks a text, which becomes a bit, and bits take no arithmetic
        {"a text added to a bit", "insert E values (2, 'b') select '12' + cast(1 as bit)", 8117},
        {"a bit less a bit", "insert E values (2, 'b') declare @k bit = 1 select @k - @k", 8117},
        {"a bit negated", "insert E values (2, 'b') declare @k bit = 1 select -@k", 8117,
         "Operand data type bit is invalid for minus operator."},
        // ~ of a bit is a bit, which takes no arithmetic either
        {"the other bit added to a bit", "insert E values (2, 'b') declare @k bit = 1 select ~@k + @k", 8117},
        // only a datetime and a smalldatetime move by a number of days
        {"a date plus a part of a day", "insert E values (2, 'b') declare @d date = '20260301' select @d + 0.5", 206,
         "Operand type clash: date is incompatible with numeric"},
        {"a date less whole days", "insert E values (2, 'b') declare @d date = '20260301' select @d - 1", 206,
         "Operand type clash: date is incompatible with int"},
        {"days plus a time", "insert E values (2, 'b') declare @t time = '10:00' select 0.5e0 + @t", 206},
        {"a datetime2 plus whole days", "insert E values (2, 'b') declare @d datetime2 = '20260301' select @d + 1", 206,
         "Operand type clash: datetime2 is incompatible with int"},
        // a text met with a date, a time or a datetime2 becomes one, and those take no days
        {"a datetime2 plus a text", "insert E values (2, 'b') declare @d datetime2 = '20260301' select @d + '1'", 8117,
         "Operand data type datetime2 is invalid for add operator."},
        {"a text less a date", "insert E values (2, 'b') declare @d date = '20260301' select '1' - @d", 8117,
         "Operand data type date is invalid for subtract operator."},
        {"a time plus a time", "insert E values (2, 'b') declare @t time = '10:00' select @t + @t", 8117},
        // a date, a time or a datetime2 is never reckoned with a datetime or a smalldatetime
        {"a date plus a datetime", "insert E values (2, 'b') declare @d date = '20260301', @t datetime = '20260301' select @d + @t",
         402, "The data types date and datetime are incompatible in the add operator."},
        {"a datetime less a time", "insert E values (2, 'b') declare @t time = '10:00' select getdate() - @t", 402,
         "The data types datetime and time are incompatible in the subtract operator."},
        {"a smalldatetime plus a datetime2", "insert E values (2, 'b') declare @d datetime2 = '20260301' "
         "select cast('20260301' as smalldatetime) + @d", 402,
         "The data types smalldatetime and datetime2 are incompatible in the add operator."},
        // nor taken as a number, nor a number as one, where no conversion is written
        {"a case of a datetime2 or a number", "insert E values (2, 'b') declare @d datetime2 = '20260301' "
         "select case when id = 1 then @d else 1 end from E", 206, "Operand type clash: int is incompatible with datetime2"},
        {"a case of a number or a time", "insert E values (2, 'b') declare @t time = '10:00' "
         "select case id when 1 then 1.5 when 2 then null else @t end from E", 206, "Operand type clash: numeric is incompatible with time"},
        {"coalesce of a date and a number", "insert E values (2, 'b') declare @d date = '20260301' select coalesce(@d, 0e0)", 206,
         "Operand type clash: float is incompatible with date"},
        {"a case of a number, a date and a datetime2", "insert E values (2, 'b') declare @d date = '20260301', @e datetime2 = @d "
         "select case id when 1 then @d when 2 then 1 else @e end from E", 206, "Operand type clash: int is incompatible with datetime2"},
    };
    for (const Case& c : cases) {
        ScratchDb db;
        db.ok(kFixture);
        BatchResult r = db.conn->execute(QString::fromUtf8(c.sql));
        ASSERT_EQ(r.errors.size(), 1) << c.what << ": " << errorsOf(r).toStdString();
        EXPECT_EQ(r.errors[0].number, c.number) << c.what << ": " << errorsOf(r).toStdString();
        if (c.message) {
            EXPECT_EQ(r.errors[0].message, QString::fromUtf8(c.message)) << c.what;
        }
        EXPECT_EQ(db.rows("select count(*) from E"), QStringList{"1"}) << c.what << ": nothing of the batch may run";
        EXPECT_EQ(db.rows("select @@error"), QStringList{"0"});
    }
}

TEST(TsqlErrors, StatementsOnTablesTheBatchMakesCompileWhenTheyRun)
{
    ScratchDb db;
    db.ok(kFixture);
    // the table does not exist before the batch: the statements run, the bad one fails when it comes
    BatchResult r = db.conn->execute("insert E values (2, 'b') create table #n (a int) insert #n values (1) select nosuch from #n select 'after'");
    ASSERT_EQ(r.errors.size(), 1) << errorsOf(r).toStdString();
    EXPECT_EQ(r.errors[0].number, 207);
    EXPECT_EQ(db.rows("select count(*) from E"), QStringList{"2"});
    EXPECT_EQ(db.rows("select count(*) from #n"), QStringList{"1"});
    // a missing table is a run-time error: the batch goes on
    r = db.conn->execute("select * from NoSuchTable select 'after'");
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].number, 208);
    ASSERT_EQ(r.resultSets.size(), 1);
}

TEST(TsqlErrors, OverflowAndTruncationSetError)
{
    struct Case {
        const char* what;
        const char* sql;
        int number;
        const char* after;   // select run after the failing statement
    };
    const Case cases[] = {
        {"tinyint overflow in a declaration", "declare @a tinyint = 1000 select @@error, @a", 220, "220|NULL"},
        {"smallint overflow", "declare @a smallint set @a = -40000 select @@error, @a", 220, "220|NULL"},
        {"int overflow", "declare @a int = 3000000000 select @@error, @a", 8115, "8115|NULL"},
        {"tinyint takes 255", "declare @a tinyint = 255 select @@error, @a", 0, "0|255"},
        {"decimal overflow", "declare @a decimal(3,1) = 100 select @@error, @a", 8115, "8115|NULL"},
        // a text whose number overflows its whole type is an overflow too, not a text that
        // does not convert: the statement ends, the batch goes on
        {"a text beyond an int", "declare @a int select @a = cast('99999999999' as int) select @@error, @a", 248, "248|NULL"},
        {"a text beyond a tinyint", "declare @a int select @a = convert(tinyint, '300') select @@error, @a", 244, "244|NULL"},
        {"a text beyond a smallint met with one", "select count(*) from E where cast(id as smallint) = '40000' select @@error, 1",
         244, "244|1"},
        {"truncation of a column value", "insert E values (3, 'abcdef') select @@error, count(*) from E", 8152, "8152|1"},
        {"a text column declared without a length holds one character",
         "create table #L (v varchar, n nchar, b varbinary) insert #L values ('a', N'b', 0x01) insert #L values ('ab', 'c', 0x02) "
         "select @@error, count(*) from #L", 8152, "8152|1"},
        {"trailing blanks are not truncation", "insert E values (3, 'abc     ') select @@error, count(*) from E", 0, "0|2"},
    };
    for (const Case& c : cases) {
        ScratchDb db;
        db.ok(kFixture);
        BatchResult r = db.conn->execute(QString::fromUtf8(c.sql));
        if (c.number) {
            ASSERT_EQ(r.errors.size(), 1) << c.what;
            EXPECT_EQ(r.errors[0].number, c.number) << c.what << ": " << errorsOf(r).toStdString();
        } else {
            EXPECT_TRUE(r.errors.isEmpty()) << c.what << ": " << errorsOf(r).toStdString();
        }
        ASSERT_EQ(r.resultSets.size(), 1) << c.what;
        EXPECT_EQ(rowsOf(r.resultSets[0]), QStringList{c.after}) << c.what;
    }
}

// A subquery used as a value that gives more than one row is 512: the statement ends
// and changes nothing, the batch goes on; one that gives one row or none is its value.
TEST(TsqlErrors, ASubqueryUsedAsAValueGivesOneRowAtMost)
{
    struct Case {
        const char* what;
        const char* sql;
        int number;          // 0: no error
        const char* after;   // select run after the statement
    };
    const Case cases[] = {
        {"in a select list", "select (select name from E) select @@error, 1", 512, "512|1"},
        {"compared in a filter", "select id from E where id = (select id from E where id > 0) select @@error, 1", 512, "512|1"},
        {"correlated, several rows for one outer row",
         "select (select e2.name from E e2 where e2.id >= e1.id) from E e1 select @@error, 1", 512, "512|1"},
        {"set to a variable, which keeps its value", "declare @v int = 7 set @v = (select id from E) select @@error, @v", 512,
         "512|7"},
        {"in an update, which changes nothing", "update E set name = (select name from E e2 where e2.id <> 0) select @@error, "
         "count(*) from E where name = 'a'", 512, "512|1"},
        {"in an insert, which adds nothing", "insert E select 9, (select name from E) select @@error, count(*) from E", 512, "512|2"},
        {"a union, its first branch of one row", "select (select top 1 name from E union all select 'z') select @@error, 1", 512,
         "512|1"},
        // one row or none is the value
        {"one row of several correlated", "select @@error, (select e2.name from E e2 where e2.id = e1.id) from E e1 where id = 2", 0,
         "0|b"},
        {"no row is NULL", "select @@error, isnull((select name from E where id = 9), 'none')", 0, "0|none"},
        {"an expression of one row", "select @@error, (select id * 10 from E where name = 'b')", 0, "0|20"},
        // in and exists take every row the subquery gives
        {"in and exists of several rows", "select @@error, (select count(*) from E where id in (select id from E) "
         "and exists (select name from E))", 0, "0|2"},
        {"a union of one row", "select @@error, (select name from E where id = 1 union select name from E where id = 1)", 0, "0|a"},
        // a query that gives one row whatever the table holds
        {"top 1 and an aggregate", "select (select top 1 id from E order by id desc), (select count(*) from E), (select max(name) from E)",
         0, "2|2|b"},
    };
    for (const Case& c : cases) {
        ScratchDb db;
        db.ok(kFixture);
        db.ok("insert E values (2, 'b')");
        BatchResult r = db.conn->execute(QString::fromUtf8(c.sql));
        if (c.number) {
            ASSERT_EQ(r.errors.size(), 1) << c.what << ": " << errorsOf(r).toStdString();
            EXPECT_EQ(r.errors[0].number, c.number) << c.what << ": " << errorsOf(r).toStdString();
        } else {
            EXPECT_TRUE(r.errors.isEmpty()) << c.what << ": " << errorsOf(r).toStdString();
        }
        ASSERT_FALSE(r.resultSets.isEmpty()) << c.what;
        EXPECT_EQ(rowsOf(r.resultSets.last()), QStringList{c.after}) << c.what;
        EXPECT_EQ(db.rows("select id, name from E order by id"), (QStringList{"1|a", "2|b"})) << c.what;
    }
}

TEST(TsqlErrors, TruncationMessage)
{
    ScratchDb db;
    db.ok(kFixture);
    BatchResult r = db.conn->execute("update E set name = 'too long a name'");
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].number, 8152);
    EXPECT_EQ(r.errors[0].message, QStringLiteral("String or binary data would be truncated."));
    EXPECT_EQ(db.rows("select name from E"), QStringList{"a"});
}

TEST(TsqlErrors, ADuplicateTableInsideATransaction)
{
    ScratchDb db;
    BatchResult r = db.conn->execute("begin tran create table Z (a int) insert Z values (1) create table Z (b int) "
                                     "select @@error, @@trancount, count(*) from Z");
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].number, 2714);
    ASSERT_EQ(r.resultSets.size(), 1);
    EXPECT_EQ(rowsOf(r.resultSets[0]), QStringList{"2714|1|1"});
    // the transaction stays open and can be rolled back whole
    db.ok("rollback");
    r = db.conn->execute("select * from Z");
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].number, 208);
}

TEST(TsqlErrors, SqliteMachineryIsAnUnknownObject)
{
    ScratchDb db;
    db.ok("create table Idn (id int identity(1,1) primary key, v int) insert Idn (v) values (1) insert Idn (v) values (2)"
          " create index ix on Idn (v)");
    const char* cases[] = {
        "select * from sqlite_master",
        "select * from main.sqlite_master",
        "select name from sqlite_schema",
        "select * from sqlite_temp_master",
        "select * from sqlite_sequence",
        "delete from sqlite_sequence",
        "update sqlite_sequence set seq = 0",
        "insert sqlite_sequence (name, seq) values ('Idn', 0)",
        "truncate table sqlite_sequence",
        "drop table sqlite_sequence",
        "select * from sqlite_stat1",
        "select * from dbstat",
        "select * from pragma_database_list",
        "select * from pragma_compile_options",
        "select * from [pragma_table_info]",
        "select t.name from Idn join sqlite_master t on 1 = 1",
        "select * from Idn where exists (select 1 from sqlite_master)",
    };
    for (const char* sql : cases) {
        BatchResult r = db.conn->execute(QString::fromUtf8(sql));
        ASSERT_EQ(r.errors.size(), 1) << sql << ": " << errorsOf(r).toStdString();
        EXPECT_EQ(r.errors[0].number, 208) << sql << ": " << errorsOf(r).toStdString();
        EXPECT_TRUE(r.resultSets.isEmpty()) << sql;
    }
    // identity values are still never reused; the engine's own use of its tables goes on
    db.ok("delete from Idn where id = 2 insert Idn (v) values (3)");
    EXPECT_EQ(db.rows("select id from Idn order by id"), (QStringList{"1", "3"}));
    EXPECT_EQ(db.rows("select object_id('sqlite_sequence'), object_id('sqlite_master'), count(*) from sysobjects where name like 'sqlite%'"),
              QStringList{"NULL|NULL|0"});
    db.ok("truncate table Idn drop index Idn.ix create table Idn2 (id int identity(5,2), v int) insert Idn2 (v) values (1)");
    EXPECT_EQ(db.rows("select id from Idn2"), QStringList{"5"});
}

// With xact_abort on, a failing statement inside a transaction rolls all of it
// back and ends the batch, whatever row of a many-row insert failed; raiserror
// does not. The setting is the connection's until it is set off again.
TEST(TsqlErrors, XactAbortRollsBackTheWholeTransaction)
{
    const char* fixture =
        "create table R (id int not null, name varchar(5) null)\n"
        "create unique index RKey on R (id)\n"
        "insert R values (1, 'old'), (2, 'old')\n"
        "create table N (id int null, name varchar(10) null)\n";
    struct XactCase {
        const char* what;
        const char* source;   // the rows that take the place of R's
        int number;           // the error; 0: the replacement succeeds
    };
    const XactCase cases[] = {
        {"a duplicate key after many rows", "insert N select 10, 'new' union all select 11, 'new' union all select 10, 'dup'", 2601},
        {"a null in a column that takes none", "insert N select 10, 'new' union all select null, 'new'", 515},
        {"a text too long for its column", "insert N select 10, 'new' union all select 11, 'toolong'", 8152},
        {"a replacement that succeeds", "insert N select 10, 'new' union all select 11, 'new'", 0},
    };
    for (const XactCase& c : cases) {
        ScratchDb db;
        db.ok(fixture);
        db.ok(c.source);
        BatchResult r = db.conn->execute("set xact_abort on\nbegin tran\ndelete R\ninsert R select id, name from N\n"
                                         "select 'went on', @@trancount");
        if (c.number == 0) {
            EXPECT_TRUE(r.errors.isEmpty()) << c.what << ": " << errorsOf(r).toStdString();
            ASSERT_EQ(r.resultSets.size(), 1) << c.what;
            EXPECT_EQ(rowsOf(r.resultSets[0]), QStringList{"went on|1"}) << c.what;
            db.ok("commit");
            EXPECT_EQ(db.rows("select id, name from R order by id"), (QStringList{"10|new", "11|new"})) << c.what;
            continue;
        }
        ASSERT_EQ(r.errors.size(), 1) << c.what << ": " << errorsOf(r).toStdString();
        EXPECT_EQ(r.errors[0].number, c.number) << c.what << ": " << r.errors[0].message.toStdString();
        EXPECT_TRUE(r.resultSets.isEmpty()) << c.what << ": the batch ends at the failure";
        EXPECT_EQ(db.rows("select @@trancount"), QStringList{"0"}) << c.what;
        EXPECT_EQ(db.rows("select id, name from R order by id"), (QStringList{"1|old", "2|old"})) << c.what;
        // the next transaction on the connection works as usual
        db.ok("begin tran\ninsert R values (3, 'x')\ncommit");
        EXPECT_EQ(db.rows("select count(*) from R"), QStringList{"3"}) << c.what;
    }

    ScratchDb db;
    db.ok(fixture);
    db.ok("insert N values (1, 'dup')");
    // raiserror leaves the transaction open and the batch going on
    BatchResult r = db.conn->execute("set xact_abort on\nbegin tran\ndelete R where id=2\nraiserror('told', 16, 1)\n"
                                     "select @@trancount");
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].number, 50000);
    ASSERT_EQ(r.resultSets.size(), 1);
    EXPECT_EQ(rowsOf(r.resultSets[0]), QStringList{"1"});
    db.ok("rollback");
    // the setting holds for the connection's next batches ...
    const QString replace = QStringLiteral("begin tran\ndelete R where id=2\ninsert R select id, name from N\nselect @@trancount");
    r = db.conn->execute(replace);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].number, 2601);
    EXPECT_TRUE(r.resultSets.isEmpty());
    EXPECT_EQ(db.rows("select count(*) from R"), QStringList{"2"});
    // ... until it is set off: the same statement then fails alone
    db.ok("set xact_abort off");
    r = db.conn->execute(replace);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors[0].number, 2601);
    ASSERT_EQ(r.resultSets.size(), 1);
    EXPECT_EQ(rowsOf(r.resultSets[0]), QStringList{"1"});
    db.ok("rollback");
    EXPECT_EQ(db.rows("select count(*) from R"), QStringList{"2"});
}

// A value that does not convert (a text that is no number or no date) ends the batch
// where it is met, as the server does: nothing after it runs, and the open transaction
// is rolled back, whether the engine or SQLite raised it. A statement's own errors
// (truncation, overflow) still let the batch go on.
TEST(TsqlErrors, AValueThatDoesNotConvertEndsTheBatchAndItsTransaction)
{
    struct Case {
        const char* what;
        const char* failing;   // run between two inserts, inside a transaction and outside one
        int number;
    };
    const Case cases[] = {
        {"a text cast to int", "select cast('x' as int)", 245},
        {"a text met with an int", "select count(*) from E where name = 1", 245},
        {"a text into an int column", "insert E values ('x', 'x')", 245},
        {"a text set to an int variable", "declare @i int set @i = 'x'", 245},
        {"a text into a bit", "declare @k bit = 'maybe'", 245},
        {"a text cast to decimal", "select cast('x' as decimal(5,2))", 8114},
        {"a text cast to float", "select convert(float, 'x')", 8114},
        {"a text cast to a date", "select cast('x' as datetime)", 241},
        {"a text added to a datetime", "declare @d datetime = getdate() select @d + 'x'", 241},
        {"a date beyond a datetime's range", "declare @d datetime = '99991231 23:59:59.999'", 242},
        {"in a condition", "if cast('x' as int) = 1 print 'one'", 245},
        {"in a loop's condition", "while cast('x' as int) = 1 break", 245},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool inTransaction : {false, true}) {
            ScratchDb db;
            db.ok(kFixture);
            const QString batch = QStringLiteral("%1insert E values (2, 'b')\n%2\ninsert E values (3, 'c')\nselect 'went on'")
                                      .arg(inTransaction ? "begin tran\n" : "", QString::fromUtf8(c.failing));
            BatchResult r = db.conn->execute(batch);
            ASSERT_EQ(r.errors.size(), 1) << errorsOf(r).toStdString();
            EXPECT_EQ(r.errors[0].number, c.number) << errorsOf(r).toStdString();
            EXPECT_TRUE(r.resultSets.isEmpty()) << "nothing after the failure runs";
            EXPECT_EQ(db.rows("select @@trancount"), QStringList{"0"});
            // without a transaction the statement before stays; within one it is rolled back
            EXPECT_EQ(db.rows("select id from E order by id"), inTransaction ? QStringList{"1"} : (QStringList{"1", "2"}));
            // the connection goes on as usual
            db.ok("begin tran\ninsert E values (4, 'd')\ncommit");
            EXPECT_EQ(db.rows("select max(id) from E"), QStringList{"4"});
        }
    }

    // a transaction a batch before began is rolled back too
    ScratchDb db;
    db.ok(kFixture);
    db.ok("begin tran");
    db.ok("insert E values (2, 'b')");
    BatchResult r = db.conn->execute("select cast('x' as int)");
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(db.conn->transactionCount(), 0);
    EXPECT_EQ(db.rows("select count(*) from E"), QStringList{"1"});

    // truncation and overflow end their statement alone
    r = db.conn->execute("begin tran insert E values (2, 'toolong') declare @t tinyint = 1000 select @@trancount");
    ASSERT_EQ(r.errors.size(), 2) << errorsOf(r).toStdString();
    ASSERT_EQ(r.resultSets.size(), 1);
    EXPECT_EQ(rowsOf(r.resultSets[0]), QStringList{"1"});
    db.ok("rollback");
}

// A procedure whose batch meets a value that does not convert ends its caller's batch,
// even where the procedure goes on after the error.
TEST(TsqlErrors, AConversionErrorInAProcedureEndsItsCallersBatch)
{
    registerProcedure(QStringLiteral("kv_test_converts"), [](ProcedureCall& call) {
        try {
            call.run(QStringLiteral("insert E values (5, 'e') select cast('x' as int) insert E values (6, 'f')"));
        } catch (const SqlException&) {
            // a procedure that goes on after its batch was ended
        }
        call.run(QStringLiteral("insert E values (7, 'g')"));
    });
    ScratchDb db;
    db.ok(kFixture);
    BatchResult r = db.conn->execute("begin tran insert E values (2, 'b') exec kv_test_converts insert E values (3, 'c') select 'went on'");
    unregisterProcedure(QStringLiteral("kv_test_converts"));
    ASSERT_FALSE(r.errors.isEmpty());
    EXPECT_EQ(r.errors[0].number, 245) << errorsOf(r).toStdString();
    EXPECT_TRUE(r.resultSets.isEmpty());
    EXPECT_EQ(db.rows("select @@trancount"), QStringList{"0"});
    EXPECT_EQ(db.rows("select id from E order by id"), QStringList{"1"});
}
