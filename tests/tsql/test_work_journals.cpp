// The work tables' journals: held in memory up to their budget, then in a
// temporary file of their own. The program runs twice (tests/tsql/CMakeLists.txt):
// with the budget as the engine sets it, where these journals never leave memory,
// and (built with KV_SMALL_JOURNAL_BUDGET) with a budget of 1 MiB, where every one
// of them goes on in its file. Both must undo and keep exactly the same.
#include "TsqlTestUtil.h"
#include "WorkJournals.h"

#include <dirent.h>
#include <unistd.h>

using namespace kvtsql;
using namespace kvtsqltest;

namespace {

#ifdef KV_SMALL_JOURNAL_BUDGET
constexpr bool smallBudget = true;
// set before the first connection, which makes the file system with its budget
[[maybe_unused]] const bool budgetSet = (setWorkJournalMemory(1024 * 1024), true);
#else
constexpr bool smallBudget = false;
#endif

// Files this process holds open that no name leads to any more (SQLite's
// temporary files are unlinked as soon as they are made).
int unlinkedFilesOpen()
{
    int n = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return -1;
    while (const dirent* entry = ::readdir(fds)) {
        char target[4096];
        const ssize_t size =
            ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target - 1);
        if (size <= 0) continue;
        const QByteArray path(target, int(size));
        if (path.startsWith('/') && path.endsWith(" (deleted)")) ++n;
    }
    ::closedir(fds);
    return n;
}

// 3,000 rows of 1,000 characters: about 3 MB of pages, far beyond 1 MiB of
// journal and far within the engine's own budget.
const char* kFixture =
    "create table #w (k int not null, v nvarchar(2000) not null)\n"
    "create unique index ix_w on #w (k)\n"
    "declare @i int set @i = 0\n"
    "begin tran while @i < 3000 begin insert #w values (@i, replicate(char(65 + @i % 26), 1000)) set @i = @i + 1 end commit\n";

// rows, sum of keys, characters, first and last letters
const char* kState = "select count(*), sum(k), sum(len(v)), min(left(v, 1)), max(left(v, 1)) from #w";

} // namespace

TEST(TsqlWorkJournals, ALargeTransactionOnWorkTablesIsUndoneOrKeptWhole)
{
    ScratchDb db;
    db.ok(QString::fromUtf8(kFixture));
    const QString original = QStringLiteral("3000|4498500|3000000|A|Z");
    ASSERT_EQ(db.rows(kState), QStringList{original});

    // A transaction changing every page of the table: its journal outgrows 1 MiB.
    const int before = unlinkedFilesOpen();
    db.ok("begin tran update #w set v = replicate('z', 1200)");
    const int during = unlinkedFilesOpen();
    EXPECT_EQ(db.rows(kState), QStringList{QStringLiteral("3000|4498500|3600000|z|z")});
    db.ok("rollback");
    EXPECT_EQ(db.rows(kState), QStringList{original}) << "the rollback restores every row";
    if (smallBudget)
        EXPECT_EQ(during, before + 1) << "beyond its budget the journal goes on in a file";
    else
        EXPECT_EQ(during, before) << "within its budget the journal stays in memory";
    EXPECT_EQ(unlinkedFilesOpen(), before) << "the transaction's journal is let go at its end";

    // A statement that fails at its last row, after changing all the others, is
    // undone alone; the transaction's earlier work stays.
    db.ok("begin tran update #w set v = replicate('y', 1100)");
    const BatchResult failed = db.conn->execute(
        "update #w set k = case when k = 2999 then 10000 else k + 10000 end, v = replicate('q', 1500)");
    ASSERT_EQ(failed.errors.size(), 1) << errorsOf(failed).toStdString();
    EXPECT_EQ(failed.errors[0].number, 2601) << errorsOf(failed).toStdString();
    EXPECT_EQ(db.conn->transactionCount(), 1);
    const RowsCase cases[] = {
        {"the failed statement left nothing", kState, {"3000|4498500|3300000|y|y"}},
        {"the transaction's work is kept",
         "commit select count(*), sum(k), sum(len(v)), min(left(v, 1)), max(left(v, 1)) from #w",
         {"3000|4498500|3300000|y|y"}},
        {"the next large transaction starts its journal anew and is kept",
         "begin tran update #w set k = k + 3000, v = replicate(char(97 + k % 26), 1000) commit\n"
         "select count(*), sum(k), sum(len(v)), min(left(v, 1)), max(left(v, 1)) from #w",
         {"3000|13498500|3000000|a|z"}},
    };
    runRowsCases(db, cases);
}

// A long run (the MRP run, which drops its work tables whenever it fails) keeps
// no journal of them, a larger cache of the set's pages and zeroes freed pages
// of the set only where it writes them anyway; its end gives back the settings
// it found. Within a transaction SQLite changes no journal's mode: the setting
// waits for the next batch outside one.
TEST(TsqlWorkJournals, ALongRunKeepsNoJournalOfItsWorkTablesUntilItEnds)
{
    ScratchDb db;
    db.ok(QString::fromUtf8(kFixture));
    auto settings = [&] {
        return QStringList{db.conn->pragma(QStringLiteral("temp.journal_mode")), db.conn->pragma(QStringLiteral("cache_size")),
                           db.conn->pragma(QStringLiteral("secure_delete")), db.conn->pragma(QStringLiteral("temp.secure_delete")),
                           db.conn->pragma(QStringLiteral("temp.cache_size"))};
    };
    const QStringList before = settings();
    EXPECT_EQ(before[0], "delete");
    EXPECT_EQ(before[3], "0") << "freed pages of work tables are never zeroed";

    EXPECT_EQ(before[4], "-262144");
    db.conn->setLongRunSaving(true);
    EXPECT_EQ(settings(), before) << "only a long run saves with caches of its own";

    db.conn->setLongRun(true);
    const QStringList planning{"off", "-32768", "2", "0", "-262144"};
    EXPECT_EQ(settings(), planning);
    // its save shares the cache between the set and the work tables, and gives it back
    db.conn->setLongRunSaving(true);
    EXPECT_EQ(settings(), (QStringList{"off", "-98304", "2", "0", "-65536"}));
    db.conn->setLongRunSaving(false);
    EXPECT_EQ(settings(), planning);
    // a run that ends while it saves (a failed save) leaves the settings as they were before it
    db.conn->setLongRunSaving(true);
    db.conn->setLongRun(false);
    EXPECT_EQ(settings(), before);
    db.conn->setLongRun(true);
    EXPECT_EQ(settings(), planning);
    // without a journal a failed statement leaves what it changed: the run drops the table
    const BatchResult failed = db.conn->execute("update #w set k = case when k = 2999 then 10000 else k + 10000 end");
    ASSERT_EQ(failed.errors.size(), 1) << errorsOf(failed).toStdString();
    EXPECT_EQ(failed.errors[0].number, 2601);
    db.ok("drop table #w create table #w (k int not null) insert #w values (1)");
    EXPECT_EQ(db.rows("select count(*) from #w"), QStringList{"1"});
    db.conn->setLongRun(false);
    EXPECT_EQ(settings(), before);

    // asked for within a transaction: in effect from the next batch outside it
    db.ok("begin tran insert #w values (2)");
    db.conn->setLongRun(true);
    EXPECT_EQ(settings()[0], "delete");
    db.ok("commit");
    db.ok("insert #w values (3)");
    EXPECT_EQ(settings()[0], "off");
    db.ok("begin tran insert #w values (4)");
    db.conn->setLongRun(false);
    db.ok("commit");
    db.ok("select 1");
    EXPECT_EQ(settings(), before);
    // with its journal back, a failed statement is undone alone again
    db.ok("create unique index ix_k on #w (k)");
    const BatchResult again = db.conn->execute("update #w set k = case when k = 4 then 101 else k + 100 end");
    ASSERT_EQ(again.errors.size(), 1) << errorsOf(again).toStdString();
    EXPECT_EQ(db.rows("select sum(k) from #w"), QStringList{"10"});
}
