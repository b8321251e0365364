// Several programs on one account set: a program holding two connections (as
// the host and the plug-in do) while other programs open, read, write and end.
// Every committed write is seen by the others at once and survives them all;
// the write-ahead log and its shared memory stay while any connection is open.
// The programs are real processes: kv-sql-session keeps its connections open
// between commands, korvane-sql opens, runs a script and ends.
#include "DiskSeams.h"
#include "FileNames.h"
#include "LogMarks.h"
#include "ProgramSessions.h"
#include "TsqlTestUtil.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <iostream>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <cerrno>
#include <unistd.h>

namespace {

using kvtsqltest::runTool;
using kvtsqltest::Session;
using kvtsqltest::takeLog;

QString valuesIn(const QString& file)
{
    return runTool(file, QStringLiteral("select a from T order by a"));
}

QString values(std::initializer_list<int> list)
{
    QString out = QStringLiteral("a\n");
    for (int v : list) out += QString::number(v) + u'\n';
    return out + QStringLiteral("(%1 rows affected)\n").arg(list.size());
}

// The log and its shared memory beside the file, both there.
bool logBeside(const QString& file)
{
    return QFileInfo::exists(file + QStringLiteral("-wal")) && QFileInfo::exists(file + QStringLiteral("-shm"));
}

// Which files the log and its shared memory are (0 for one that is not there):
// a log deleted and made anew is another file.
QString logIds(const QString& file)
{
    QString ids;
    for (const char* suffix : {"-wal", "-shm"}) {
        struct stat st;
        const bool there = ::stat(QFile::encodeName(file + QLatin1String(suffix)).constData(), &st) == 0;
        ids += QString::number(there ? qulonglong(st.st_ino) : 0) + u' ';
    }
    return ids;
}

// The logs kept aside beside the old name of a set ("<name>-wal.moved-<random>").
QStringList keptLogs(const QString& file)
{
    const QFileInfo info(file);
    QStringList found;
    for (const QString& name : QDir(info.absolutePath()).entryList({info.fileName() + "-wal.moved-*"}, QDir::Files))
        found << info.absolutePath() + u'/' + name;
    return found;
}

class SharedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = dir.filePath(QStringLiteral("shared.kvdb"));
        kvtsql::Connection::create(file)->execute(QStringLiteral("create table T (a int)"));
    }

    // Whether folder lies on another file system than the set.
    bool onAnotherDisk(const QString& folder) const
    {
        struct stat here, there;
        return ::stat(QFile::encodeName(dir.path()).constData(), &here) == 0
            && ::stat(QFile::encodeName(folder).constData(), &there) == 0 && here.st_dev != there.st_dev;
    }

    // Whether the file systems of the set's folder and of `folder` keep a file's
    // own attributes, where a set records the log it was written through.
    bool keepAttributes(const QString& folder) const
    {
        for (const QString& in : {dir.path(), folder}) {
            const QByteArray probe = QFile::encodeName(QDir(in).filePath(QStringLiteral("probe")));
            const int fd = ::open(probe.constData(), O_CREAT | O_WRONLY, 0600);
            const bool kept = fd >= 0 && (::fsetxattr(fd, "user.korvane.probe", "1", 1, 0) == 0 || errno != ENOTSUP);
            if (fd >= 0) ::close(fd);
            ::unlink(probe.constData());
            if (!kept) return false;
        }
        return true;
    }

    // Makes `other`, a folder on /dev/shm for the set to be moved or copied to (another
    // disk than the set's where the machine has one), and skips the test where it
    // lacks what the test needs of it: to be another file system, to keep a file's
    // marks. The test returns when IsSkipped() or HasFatalFailure().
    enum Needs { AnotherFileSystem = 1, Marks = 2 };
    void makeOtherDisk(int needs)
    {
        otherDisk = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/kv-other-disk-XXXXXX"));
        ASSERT_TRUE(otherDisk->isValid());
        other = QDir(otherDisk->path());
        if ((needs & AnotherFileSystem) && !onAnotherDisk(other.path())) GTEST_SKIP() << "no second file system";
        if ((needs & Marks) && !keepAttributes(other.path())) GTEST_SKIP() << "this file system keeps no marks";
    }

    // A program saves 1 and 2 and the set is moved to `moved` in `other`, on another
    // disk, as a file manager does (a copy, then the old name removed); the program's
    // next save is refused and it ends, keeping its log beside the old name: `kept`.
    // Skips the test where there is no other disk.
    void movedToAnotherDiskWhileOpen(QString& moved, QString& kept)
    {
        makeOtherDisk(AnotherFileSystem);
        if (IsSkipped() || HasFatalFailure()) return;
        moved = other.filePath(QStringLiteral("moved.kvdb"));
        Session a(file);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (1)"), "ok");
        ASSERT_EQ(a.send("exec 0 insert T values (2)"), "ok");
        ASSERT_TRUE(QFile::copy(file, moved));
        ASSERT_TRUE(QFile::remove(file));
        EXPECT_EQ(a.send("exec 0 insert T values (3)"), "error 9001");
        EXPECT_EQ(a.end(), 0);
        const QStringList logs = keptLogs(file);
        ASSERT_EQ(logs.size(), 1);
        kept = logs.first();
    }

    // A program saves 1, which is in the set once it ended, then another saves 2 and
    // is killed: the 2 is a save left in the log beside the set's name.
    void saveLeftInTheLog(const QString& set)
    {
        ASSERT_EQ(runTool(set, QStringLiteral("insert T values (1)")), "");
        Session a(set);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (2)"), "ok");
        a.kill();
    }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<QTemporaryDir> otherDisk;
    QDir other;
};

} // namespace

TEST_F(SharedFile, AReaderEndingLeavesTheWritersLogInPlace)
{
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("exec 0 insert T values (1)"), "ok");
    ASSERT_EQ(a.send("open"), "opened 1");
    EXPECT_EQ(valuesIn(file), values({1})) << "another program reads and ends";
    EXPECT_TRUE(logBeside(file)) << "the log stays while the first program has its connections open";
    ASSERT_EQ(a.send("exec 1 insert T values (2)"), "ok");
    ASSERT_EQ(a.send("exec 0 insert T values (3)"), "ok");
    EXPECT_EQ(valuesIn(file), values({1, 2, 3})) << "a third program sees every write at once";
    EXPECT_TRUE(logBeside(file));
    EXPECT_EQ(a.end(), 0);
    EXPECT_EQ(valuesIn(file), values({1, 2, 3})) << "and after the first program has ended";
}

TEST_F(SharedFile, ProgramsWriteAndCloseInAnyOrder)
{
    Session a(file);
    Session b(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("open"), "opened 1");
    ASSERT_EQ(a.send("exec 1 insert T values (1)"), "ok");
    EXPECT_EQ(runTool(file, "insert T values (2)"), "") << "a program writes and ends";
    ASSERT_EQ(b.send("open"), "opened 0");
    ASSERT_EQ(b.send("exec 0 insert T values (3)"), "ok");
    ASSERT_EQ(b.send("open"), "opened 1");
    ASSERT_EQ(a.send("close 0"), "closed 0") << "the first program closes its first connection";
    EXPECT_TRUE(logBeside(file));
    ASSERT_EQ(a.send("exec 1 insert T values (4)"), "ok");
    ASSERT_EQ(b.send("close 1"), "closed 1");
    ASSERT_EQ(b.send("exec 0 insert T values (5)"), "ok");
    EXPECT_EQ(valuesIn(file), values({1, 2, 3, 4, 5}));
    EXPECT_EQ(a.end(), 0);
    EXPECT_TRUE(logBeside(file)) << "the second program is still open";
    ASSERT_EQ(b.send("exec 0 insert T values (6)"), "ok");
    EXPECT_EQ(valuesIn(file), values({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(b.end(), 0);
    EXPECT_EQ(valuesIn(file), values({1, 2, 3, 4, 5, 6})) << "everything survives all of them ending";
}

// A program whose write meets another's open transaction waits, then answers the
// lock error; nothing the other program commits afterwards is lost.
TEST_F(SharedFile, AWriteMeetingAnotherProgramsLockAnswersTheLockError)
{
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("open"), "opened 1");
    ASSERT_EQ(a.send("exec 0 begin tran insert T values (1)"), "ok");
    QElapsedTimer waited;
    waited.start();
    const QString out = runTool(file, "insert T values (2)");
    EXPECT_TRUE(out.startsWith("Msg 1222,")) << out.toStdString();
    EXPECT_GE(waited.elapsed(), 10000) << "after the 10 s lock time-out";
    ASSERT_EQ(a.send("exec 0 commit"), "ok");
    EXPECT_EQ(valuesIn(file), values({1}));
}

// A copy taken while another program has writes in the log holds them all, and
// taking it leaves that program's log and locks alone.
TEST_F(SharedFile, ACopyHoldsWhatIsCommittedInTheLog)
{
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("exec 0 insert T values (1) insert T values (2)"), "ok");
    const QString copy = dir.filePath(QStringLiteral("copy.kvdb"));
    {
        auto c = kvtsql::Connection::open(file);
        c->copyTo(copy);
        EXPECT_THROW(c->copyTo(copy), kvtsql::SqlException) << "an existing file is never overwritten";
    }
    EXPECT_EQ(valuesIn(copy), values({1, 2}));
    EXPECT_TRUE(logBeside(file));
    ASSERT_EQ(a.send("exec 0 insert T values (3)"), "ok");
    EXPECT_EQ(valuesIn(file), values({1, 2, 3}));
    EXPECT_EQ(valuesIn(copy), values({1, 2}));
}

// Other code of a program opening and closing the account set's files (a file
// dialog looking at its folder, a file check) takes nothing from the program's
// hold on it: another program ending leaves the log in place, and every write of
// every program survives them all. The program's file dialogs list the folder
// without opening the files in it.
TEST_F(SharedFile, OtherCodeOfTheProgramAndItsFileDialogsLeaveItsHoldAlone)
{
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("open"), "opened 1") << "the host's and the plug-in's connections";
    ASSERT_EQ(a.send("exec 1 insert T values (1)"), "ok");
    const QString ids = logIds(file);
    const QString dialogs = a.send("dialogs");
    EXPECT_TRUE(dialogs.startsWith("dialogs ")) << dialogs.toStdString();
    EXPECT_GE(dialogs.section(u' ', 1, 1).toInt(), 6) << "export, import, print to file (its name and its browse "
                                                         "button) and the print preview's: "
                                                      << dialogs.toStdString();
    EXPECT_EQ(dialogs.section(u' ', 2), "read 0") << "no dialog opens a file it lists";
    ASSERT_EQ(a.send("touch"), "touched");
    EXPECT_EQ(runTool(file, "insert T values (2)"), "") << "another program writes and ends";
    EXPECT_EQ(logIds(file), ids) << "the log and its shared memory are the same files";
    ASSERT_EQ(a.send("exec 0 insert T values (3)"), "ok");
    EXPECT_EQ(valuesIn(file), values({1, 2, 3})) << "a third program sees every write";
    ASSERT_EQ(a.send("touch"), "touched");
    ASSERT_EQ(a.send("exec 1 insert T values (4)"), "ok");
    EXPECT_EQ(runTool(file, "insert T values (5)"), "");
    EXPECT_EQ(logIds(file), ids);
    ASSERT_EQ(a.send("exec 0 insert T values (6)"), "ok");
    EXPECT_EQ(valuesIn(file), values({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(a.end(), 0);
    EXPECT_EQ(valuesIn(file), values({1, 2, 3, 4, 5, 6})) << "nothing is lost after all have ended";
    EXPECT_FALSE(QFileInfo::exists(file + "-wal")) << "the last program to end folds the log into the file";
}

// Our programs and those with SQLite's ordinary locks (an older build, a stock
// shell) exclude each other as two of either kind do.
TEST_F(SharedFile, ProgramsWithOrdinaryLocksAndOursExcludeEachOther)
{
    Session ours(file);
    Session stock(file, QStringLiteral("kv-stock-session"));
    ASSERT_EQ(ours.send("open"), "opened 0");
    ASSERT_EQ(ours.send("open"), "opened 1");
    ASSERT_EQ(stock.send("open"), "opened 0");
    ASSERT_EQ(stock.send("exec 0 begin immediate; insert into T values (1)"), "ok");
    EXPECT_EQ(ours.send("exec 0 insert T values (2)"), "error 1222") << "the other program's transaction holds";
    ASSERT_EQ(stock.send("exec 0 commit"), "ok");
    ASSERT_EQ(ours.send("exec 0 begin tran insert T values (3)"), "ok");
    EXPECT_EQ(stock.send("exec 0 insert into T values (4)"), "error 5") << "ours holds against theirs";
    ASSERT_EQ(ours.send("exec 1 select count(*) from T"), "ok") << "a read beside our own write transaction";
    ASSERT_EQ(ours.send("exec 0 commit"), "ok");
    ASSERT_EQ(stock.send("exec 0 insert into T values (5)"), "ok");
    EXPECT_EQ(stock.end(), 0) << "the program with ordinary locks ends";
    EXPECT_TRUE(logBeside(file)) << "and leaves our log in place";
    ASSERT_EQ(ours.send("exec 1 insert T values (6)"), "ok");
    Session stock2(file, QStringLiteral("kv-stock-session"));
    ASSERT_EQ(stock2.send("open"), "opened 0");
    ASSERT_EQ(stock2.send("exec 0 select count(*) from T"), "ok");
    EXPECT_EQ(ours.end(), 0) << "ours ends while the other still reads";
    EXPECT_TRUE(logBeside(file)) << "and leaves its log in place";
    ASSERT_EQ(stock2.send("exec 0 insert into T values (7)"), "ok");
    EXPECT_EQ(stock2.end(), 0);
    EXPECT_EQ(valuesIn(file), values({1, 3, 5, 6, 7}));
    EXPECT_FALSE(QFileInfo::exists(file + "-wal")) << "the last program to end folds the log into the file";
}

// A program whose log another program removed (by hand, or one that ignores the
// locks) stops writing and says so; no other program opens the file while it has
// it open, and its ending writes nothing back.
TEST_F(SharedFile, AProgramWhoseLogIsRemovedStopsWriting)
{
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("open"), "opened 1");
    ASSERT_EQ(a.send("exec 0 insert T values (1)"), "ok");
    ASSERT_TRUE(QFile::remove(file + "-wal") && QFile::remove(file + "-shm"));
    EXPECT_TRUE(runTool(file, "insert T values (2)").contains("another name"))
        << "another program is refused while the first one has the file open without a log beside it";
    EXPECT_EQ(a.send("exec 1 insert T values (3)"), "error 9001");
    EXPECT_EQ(a.send("exec 0 insert T values (3)"), "error 9001") << "every connection of the program";
    EXPECT_EQ(a.end(), 0);
    EXPECT_EQ(runTool(file, "insert T values (2)"), "") << "once it has ended, another program writes into a new log";
    EXPECT_EQ(valuesIn(file), values({2})) << "and the first one's ending wrote nothing back";
}

// Two names of one file (a hard link, as backup tools that keep snapshots by links
// make): SQLite names the log after the name, so programs on two names would each
// keep a log of their own over one file and fold one over the other's commits. A
// file with more than one name opens read-only and says so; the program that had
// it open before keeps writing into its one log, and nothing is lost. A reader on
// the second name, which cannot see that log, is refused in words while the other
// program writes, rather than shown what is written back of it.
TEST_F(SharedFile, AFileWithTwoNamesNeverGetsTwoLogs)
{
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("exec 0 insert T values (1)"), "ok");
    const QString second = dir.filePath(QStringLiteral("second.kvdb"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
    EXPECT_TRUE(runTool(file, "insert T values (3)").startsWith("Msg 3906")) << "the first name is read-only to a new program";
    const QString refused = runTool(second, "select count(*) from T");
    EXPECT_TRUE(refused.contains("under another name of the file")) << refused.toStdString();
    EXPECT_FALSE(QFileInfo::exists(second + "-wal")) << "no second log";
    ASSERT_EQ(a.send("exec 0 insert T values (5)"), "ok") << "the program that had it open before writes on";
    EXPECT_EQ(a.end(), 0);
    Session b(second);
    ASSERT_EQ(b.send("open"), "opened 0") << "once nobody writes, the second name reads";
    EXPECT_EQ(b.send("exec 0 insert T values (2)"), "error 3906") << "the second name is read-only";
    EXPECT_EQ(b.send("value 0 select count(*) from T"), "value 2") << "the reader on the other name sees both writes";
    Session c(file);
    ASSERT_EQ(c.send("open"), "opened 0");
    EXPECT_EQ(c.send("value 0 select count(*) from T"), "value 2") << "and so does the first, both read only";
    EXPECT_EQ(c.end(), 0);
    EXPECT_EQ(b.end(), 0);
    ASSERT_TRUE(QFile::remove(second));
    EXPECT_EQ(runTool(file, "insert T values (6)"), "") << "one name again: written as before";
    EXPECT_EQ(valuesIn(file), values({1, 5, 6}));
}

// A set restored or replaced (a backup renamed over it) while a program has it
// open: SQLite leaves the program's log beside the replacement, and the next
// program would replay it into the replacement. The program sets its log aside
// under another name, and the replacement reads as it was made.
TEST_F(SharedFile, ASetReplacedUnderARunningProgramNeverGetsItsLog)
{
    const QString backup = dir.filePath(QStringLiteral("backup.kvdb"));
    kvtsql::Connection::open(file)->copyTo(backup);
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("open"), "opened 1");
    ASSERT_EQ(a.send("exec 0 insert T values (1) insert T values (2)"), "ok");
    ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(a.send("exec 1 insert T values (3)"), "error 9001") << "the program knows the file is no longer its own";
    EXPECT_FALSE(QFileInfo::exists(file + "-wal")) << "its log is set aside at once";
    EXPECT_EQ(a.end(), 0);
    EXPECT_EQ(valuesIn(file), values({})) << "the replacement as it was made";
    EXPECT_EQ(runTool(file, "insert T values (4)"), "");
    EXPECT_EQ(valuesIn(file), values({4}));
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("shared.kvdb-wal.*")}, QDir::Files);
    EXPECT_EQ(aside.size(), 1) << "the old set's log is kept aside: " << aside.join(u' ').toStdString();
}

// Another program cutting the log's index (-shm) under a program would end that
// program the next time SQLite reads the index (SIGBUS): the program finds it cut
// before each batch and answers 9001 instead, and ends normally, touching nothing.
TEST_F(SharedFile, AProgramWhoseLogIndexIsCutSaysSoInsteadOfDying)
{
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("exec 0 insert T values (1)"), "ok");
    ASSERT_TRUE(QFile::resize(file + "-shm", 0));
    EXPECT_EQ(a.send("exec 0 select count(*) from T"), "error 9001");
    EXPECT_EQ(a.send("exec 0 insert T values (2)"), "error 9001") << "and every batch after it";
    EXPECT_EQ(a.end(), 0);
    EXPECT_EQ(valuesIn(file), values({1})) << "what it committed before is read from its log";
}

// The index cut while a batch reads it: the pages cut away read as zeros instead of
// ending the program (SIGBUS); the batch answers 9001 instead of what it read, every
// later one too, and nothing committed before is lost.
TEST_F(SharedFile, AnIndexCutDuringABatchNeverEndsTheProgram)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(runTool(file, "delete T insert T values (1)"), "");
        Session a(file);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (2)"), "ok");
        // reads the index for three seconds by the clock, however fast the machine
        // (a count of rounds took over a minute under the sanitizers on a busy one)
        a.post("value 0 declare @t datetime, @n int set @t = getdate() set @n = 0 "
               "while datediff(ms, @t, getdate()) < 3000 begin select @n = count(*) from T end select @n");
        QThread::msleep(500);
        ASSERT_TRUE(QFile::resize(file + "-shm", 0));
        EXPECT_EQ(a.answer(), "error 9001");
        EXPECT_EQ(a.send("exec 0 insert T values (3)"), "error 9001") << "and every batch after it";
        EXPECT_EQ(a.end(), 0) << "the program ends as it should";
        EXPECT_EQ(valuesIn(file), values({1, 2})) << "what it committed before is read from its log";
    }
}

// Programs killed at any moment while they save and the set is renamed under
// them: the file holds each transaction whole or not at all (nothing is written
// back into a renamed file), and the log left beside the old name holds every
// save acknowledged, each whole, brought in by korvane-sql.
TEST_F(SharedFile, KillsAroundARenameNeverTearOrLoseASave)
{
    const QString moved = dir.filePath(QStringLiteral("moved.kvdb"));
    ASSERT_EQ(runTool(file, "create table R (k int primary key, v int) declare @i int set @i = 0 "
                            "while @i < 3000 begin insert R values (@i, 0) set @i = @i + 1 end"),
              "");
    const QString pristine = dir.filePath(QStringLiteral("pristine.kvdb"));
    kvtsql::Connection::open(file)->copyTo(pristine);
    for (int kill = 0; kill < 12; ++kill) {
        SCOPED_TRACE(kill);
        for (const QString& f : {file, moved})
            for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(f + QLatin1String(suffix));
        for (const QString& kept : keptLogs(file)) QFile::remove(kept);
        ASSERT_TRUE(QFile::copy(pristine, file));
        Session a(file), b(file);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(b.send("open"), "opened 0");
        int acknowledged = 0;
        const int renameAt = 1 + kill % 4;
        for (int v = 1; v <= 6; ++v) {
            if (v == renameAt + 1) {
                ASSERT_EQ(::rename(QFile::encodeName(file).constData(), QFile::encodeName(moved).constData()), 0);
            }
            Session& s = v % 2 ? a : b;
            const QString answer = s.send(QStringLiteral("exec 0 update R set v = %1").arg(v));
            if (answer == "ok") acknowledged = v;
            else EXPECT_EQ(answer, "error 9001");
        }
        EXPECT_EQ(acknowledged, renameAt);
        // a killed while its save is under way, b at once or after closing
        a.post("exec 0 update R set v = 99");
        QThread::usleep(1000 * (kill % 5));
        a.kill();
        if (kill % 2) b.kill();
        else EXPECT_EQ(b.end(), 0);
        const QString whole = runTool(moved, "select count(distinct v), min(v) from R");
        EXPECT_TRUE(whole.startsWith("\t\n1\t")) << "no half transaction in the renamed file: " << whole.toStdString();
        QString log = file + "-wal";
        if (!QFileInfo::exists(log)) {
            ASSERT_EQ(keptLogs(file).size(), 1);
            log = keptLogs(file).first();
        }
        QFile::remove(file + "-shm");
        // bringing it in, killed at any moment, is done again by the next opening
        // or the next call, each transaction whole
        const QString keptCopy = dir.filePath(QStringLiteral("kept-copy"));
        QFile::remove(keptCopy);
        ASSERT_TRUE(QFile::copy(log, keptCopy));
        for (int attempt = 0; attempt < 3 && QFileInfo::exists(keptCopy); ++attempt) {
            QProcess bring;
            bring.start(kvtsqltest::binDir() + "/korvane-sql", {QStringLiteral("--take-log"), keptCopy, moved});
            bring.waitForStarted(30000);
            QThread::usleep(2000 * ((kill + attempt) % 7));
            bring.kill();
            bring.waitForFinished(30000);
            const QString seen = runTool(moved, "select count(distinct v) from R");
            EXPECT_TRUE(seen.startsWith("\n1\n")) << "a kill leaves each transaction whole: " << seen.toStdString();
        }
        if (QFileInfo::exists(keptCopy)) {
            const auto [output, status] = takeLog(keptCopy, moved);
            EXPECT_EQ(status, 0) << output.toStdString();
        }
        QFile::remove(log);
        EXPECT_EQ(runTool(moved, "select count(distinct v), min(v) from R"),
                  QStringLiteral("\t\n1\t%1\n(1 rows affected)\n").arg(acknowledged))
            << "every acknowledged save, each whole";
        EXPECT_TRUE(runTool(moved, "select count(*) from R where v <> 99").contains("3000"));
    }
}

// A set renamed or moved while programs have it open (a user tidying his folder):
// nothing more is saved into it (it answers 9001, in words), and nothing saved
// before is lost. Its name given back, saving goes on; closed while away, its log
// is kept beside the old name under a name of its own, and korvane-sql brings it
// into the set where it lies now, each transaction whole.
TEST_F(SharedFile, ASetRenamedWhileOpenRefusesSavesAndKeepsEveryOne)
{
    const QString moved = dir.filePath(QStringLiteral("moved.kvdb"));
    auto rename = [](const QString& from, const QString& to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    {   // renamed and renamed back around saves of two programs
        Session a(file), b(file);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(b.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (1)"), "ok");
        ASSERT_TRUE(rename(file, moved));
        EXPECT_EQ(a.send("exec 0 insert T values (2)"), "error 9001");
        EXPECT_EQ(b.send("exec 0 insert T values (3)"), "error 9001");
        EXPECT_EQ(a.send("value 0 select count(*) from T"), "value 1") << "reading goes on";
        ASSERT_TRUE(rename(moved, file));
        EXPECT_EQ(b.send("exec 0 insert T values (4)"), "ok") << "its name given back, it saves again";
        EXPECT_EQ(b.end(), 0);
        EXPECT_EQ(a.send("exec 0 insert T values (5)"), "ok");
        EXPECT_EQ(a.end(), 0);
        EXPECT_EQ(valuesIn(file), values({1, 4, 5}));
        EXPECT_TRUE(keptLogs(file).isEmpty());
    }
    {   // closed while renamed: the log is kept aside and brought in
        Session a(file), b(file);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(b.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (6)"), "ok");
        ASSERT_EQ(b.send("exec 0 insert T values (7)"), "ok");
        ASSERT_TRUE(rename(file, moved));
        EXPECT_EQ(a.send("exec 0 insert T values (8)"), "error 9001");
        EXPECT_EQ(a.end(), 0);
        EXPECT_FALSE(QFileInfo::exists(file + "-wal")) << "nothing is left to replay under the old name";
        const QStringList kept = keptLogs(file);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(b.send("exec 0 insert T values (9)"), "error 9001") << "the other program too";
        EXPECT_EQ(b.end(), 0);
        EXPECT_EQ(keptLogs(file), kept) << "one kept log for the set";
        const auto [refused, refusedStatus] = takeLog(kept.first(), file);
        EXPECT_EQ(refusedStatus, 1) << "no set under the old name";
        // named through a symbolic link: the log itself is brought in, and gone from where it was kept
        const QString link = dir.filePath(QStringLiteral("kept-link"));
        ASSERT_TRUE(QFile::link(kept.first(), link));
        const auto [output, status] = takeLog(link, moved);
        EXPECT_EQ(status, 0) << output.toStdString();
        EXPECT_EQ(valuesIn(moved), values({1, 4, 5, 6, 7}));
        EXPECT_TRUE(keptLogs(file).isEmpty()) << "the kept log is gone once brought in";
        QFile::remove(link);
        ASSERT_TRUE(rename(moved, file));
    }
    {   // moved with its log and index to another folder: kept all the same
        const QString other = dir.filePath(QStringLiteral("sub"));
        ASSERT_TRUE(QDir().mkdir(other));
        Session a(file);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (10)"), "ok");
        for (const char* suffix : {"", "-wal", "-shm"})
            ASSERT_TRUE(rename(file + QLatin1String(suffix), other + "/shared.kvdb" + QLatin1String(suffix)));
        EXPECT_EQ(a.send("exec 0 insert T values (11)"), "error 9001");
        EXPECT_EQ(a.end(), 0);
        EXPECT_EQ(valuesIn(other + "/shared.kvdb"), values({1, 4, 5, 6, 7, 10})) << "its log went with it";
    }
}

// A backup renamed over a set whose own file was first renamed away: the program's
// log is set aside from the backup at once, and brought into its own file after.
TEST_F(SharedFile, ASetReplacedUnderAProgramKeepsItsSavesForItsOwnFile)
{
    const QString backup = dir.filePath(QStringLiteral("backup.kvdb")), old = dir.filePath(QStringLiteral("old.kvdb"));
    kvtsql::Connection::open(file)->copyTo(backup);
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("exec 0 insert T values (1) insert T values (2)"), "ok");
    ASSERT_EQ(::rename(QFile::encodeName(file).constData(), QFile::encodeName(old).constData()), 0);
    ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(a.send("exec 0 insert T values (3)"), "error 9001");
    EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
    EXPECT_EQ(a.end(), 0);
    EXPECT_EQ(valuesIn(file), values({}));
    const QStringList kept = keptLogs(file);
    ASSERT_EQ(kept.size(), 1);
    const auto [output, status] = takeLog(kept.first(), old);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(valuesIn(old), values({1, 2})) << "the saves are in the file the program had open";
}

// A set renamed or moved away while a program has it open, and another file put
// under its old name (a backup renamed or copied there, a new set made there): the
// log and index beside the name are still the first program's. Another program
// opening the name is refused instead of reading that log into the new file and
// writing into it, and the first program's saves are kept for its own file.
TEST_F(SharedFile, AFileUnderTheOldNameOfAnOpenSetNeverTakesItsLog)
{
    enum class Put { RenamedOver, CopiedOver, MadeAnew };
    const struct {
        const char* name;
        Put put;
    } cases[] = {{"renamed", Put::RenamedOver}, {"copied", Put::CopiedOver}, {"new", Put::MadeAnew}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sub = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(QDir().mkdir(sub));
        const QString set = sub + "/set.kvdb", moved = sub + "/moved.kvdb", backup = sub + "/backup.kvdb";
        kvtsql::Connection::open(file)->copyTo(set);
        kvtsql::Connection::open(set)->copyTo(backup);
        Session a(set);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 create table P (k int) insert T values (1)"), "ok");
        ASSERT_EQ(::rename(QFile::encodeName(set).constData(), QFile::encodeName(moved).constData()), 0);
        const QString logs = logIds(set);
        if (c.put == Put::RenamedOver) {
            ASSERT_EQ(::rename(QFile::encodeName(backup).constData(), QFile::encodeName(set).constData()), 0);
        } else if (c.put == Put::CopiedOver) {
            ASSERT_TRUE(QFile::copy(backup, set));
        } else {
            try {
                kvtsql::Connection::create(set);
                ADD_FAILURE() << "a new set was made over another file's log";
            } catch (const kvtsql::SqlException& e) {
                EXPECT_EQ(e.errors.first().number, 9001) << e.what();
            }
            EXPECT_FALSE(QFileInfo::exists(set));
            EXPECT_EQ(logIds(set), logs) << "the program's log and index are left as they were";
            EXPECT_EQ(a.send("exec 0 insert T values (2)"), "error 9001") << "renamed away: nothing more is saved";
            EXPECT_EQ(a.end(), 0);
            ASSERT_EQ(keptLogs(set).size(), 1);
            EXPECT_EQ(takeLog(keptLogs(set).first(), moved).second, 0);
            EXPECT_EQ(valuesIn(moved), values({1}));
            continue;
        }
        Session b(set);
        EXPECT_EQ(b.send("open"), "error 9001") << "another program refuses the log beside the name";
        EXPECT_TRUE(runTool(set, "create table Q (k int) insert T values (3)").contains("belongs to another file"));
        EXPECT_EQ(logIds(set), logs) << "the program's log and index are left as they were";
        EXPECT_EQ(a.end(), 0);
        ASSERT_EQ(keptLogs(set).size(), 1) << "its log is kept aside as it closes";
        EXPECT_EQ(takeLog(keptLogs(set).first(), moved).second, 0);
        EXPECT_EQ(valuesIn(moved), values({1})) << "the program's saves are in its own file";
        EXPECT_EQ(runTool(moved, "select count(*) from Q").left(4), "Msg ") << "and nothing of another program's";
        EXPECT_EQ(valuesIn(set), values({})) << "the file under the name as it was put there";
        EXPECT_EQ(runTool(set, "select count(*) from P").left(4), "Msg ");
        EXPECT_EQ(runTool(set, "insert T values (4)"), "") << "once the program ended, the file opens as any";
        EXPECT_EQ(valuesIn(set), values({4}));
    }
}

// A set whose file has no name left while a program has it open (removed, or moved
// to another disk, which copies it there and removes it here): nothing written to
// it could be kept, and its saves are refused instead of answered as done. Reading
// goes on, and what it saved before is kept for the copy.
TEST_F(SharedFile, ASetWithNoNameLeftRefusesItsSaves)
{
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("exec 0 insert T values (1)"), "ok");
    const QString copy = dir.filePath(QStringLiteral("elsewhere.kvdb"));
    ASSERT_TRUE(QFile::copy(file, copy));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(a.send("value 0 select count(*) from T"), "value 1") << "reading goes on";
    EXPECT_EQ(a.send("exec 0 insert T values (2)"), "error 9001");
    EXPECT_EQ(a.send("exec 0 insert T values (3)"), "error 9001") << "and every save after it";
    EXPECT_EQ(a.end(), 0);
    // the copy was made while the save was in the log only: the log kept beside the
    // old name brings it in
    EXPECT_EQ(valuesIn(copy), values({}));
    ASSERT_EQ(keptLogs(file).size(), 1);
    EXPECT_EQ(takeLog(keptLogs(file).first(), copy).second, 0);
    EXPECT_EQ(valuesIn(copy), values({1}));
}

// A kept log brought in is gone from where it was kept at once: a kill at any
// moment of bringing it in, then saves, then the same command again never puts
// the old saves back over the newer ones.
TEST_F(SharedFile, AKeptLogBroughtInNeverComesBackOverLaterSaves)
{
    const QString moved = dir.filePath(QStringLiteral("moved.kvdb"));
    for (int kill = 0; kill < 12; ++kill) {
        const QString keptCopy = dir.filePath(QStringLiteral("kept"));
        {
            Session a(file);
            ASSERT_EQ(a.send("open"), "opened 0");
            ASSERT_EQ(a.send(QStringLiteral("exec 0 update T set a = %1").arg(kill * 10)), "ok");
            if (kill == 0) {
                ASSERT_EQ(a.send("exec 0 insert T values (0)"), "ok");
            }
            ASSERT_EQ(::rename(QFile::encodeName(file).constData(), QFile::encodeName(moved).constData()), 0);
            EXPECT_EQ(a.end(), 0);
        }
        const QStringList kept = keptLogs(file);
        ASSERT_EQ(kept.size(), 1);
        QProcess bring;
        bring.start(kvtsqltest::binDir() + "/korvane-sql", {QStringLiteral("--take-log"), kept.first(), moved});
        bring.waitForStarted(30000);
        QThread::usleep(1500 * (kill % 8));
        bring.kill();
        bring.waitForFinished(30000);
        // still kept means not yet brought in: nothing of it beside the set or in it
        if (QFileInfo::exists(kept.first())) {
            EXPECT_FALSE(QFileInfo::exists(moved + "-wal")) << "kill " << kill;
            EXPECT_NE(valuesIn(moved), values({kill * 10})) << "kill " << kill;
        }
        // the next opening replays what lies beside the set; the command again
        // brings in what is still kept; a newer save follows
        runTool(moved, QStringLiteral("select count(*) from T"));
        if (QFileInfo::exists(kept.first())) {
            const auto [output, status] = takeLog(kept.first(), moved);
            EXPECT_EQ(status, 0) << output.toStdString();
        }
        EXPECT_EQ(valuesIn(moved), values({kill * 10})) << "kill " << kill;
        EXPECT_EQ(runTool(moved, QStringLiteral("update T set a = a + 1")), QString());
        const auto [again, againStatus] = takeLog(kept.first(), moved);
        EXPECT_EQ(againStatus, 1) << "a second time finds nothing to bring";
        EXPECT_EQ(valuesIn(moved), values({kill * 10 + 1})) << "kill " << kill;
        ASSERT_EQ(::rename(QFile::encodeName(moved).constData(), QFile::encodeName(file).constData()), 0);
    }
}

// A set moved to another disk while open: its log is kept on the old disk, and
// korvane-sql brings it across into the set where it lies now.
TEST_F(SharedFile, AKeptLogIsBroughtInFromAnotherDisk)
{
    QString moved, kept;
    movedToAnotherDiskWhileOpen(moved, kept);
    if (IsSkipped() || HasFatalFailure()) return;
    // a whole copy a call killed before left beside the set is the one brought in
    ASSERT_TRUE(QFile::copy(kept, moved + QStringLiteral("-wal.moved-1-in")));
    const auto [output, status] = takeLog(kept, moved);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(valuesIn(moved), values({1, 2}));
    EXPECT_TRUE(keptLogs(file).isEmpty()) << "the kept log is gone once brought in";
    EXPECT_TRUE(keptLogs(moved).isEmpty()) << "and so is its copy: no second one to bring in later";
}

// A set moved with `mv` (its marks kept) or renamed while the log of its last
// saves lies beside the old name: its program still running there, ended (the log
// kept aside) or killed (the log left as it was). Under its new name, with no log
// beside it, the set is read as it lies, and every write is refused in words
// naming the log and the way to bring it in: a save there would move the set on
// beyond the log, which could then never come in. Once brought in, every
// acknowledged save is there and saving goes on. A set opened under its new name
// as its program is killed under the old one (the opening waits for that program
// first) is told the same once it is gone.
TEST_F(SharedFile, ASetMovedAwayFromItsLogIsReadOnlyUntilTheLogIsBroughtIn)
{
    makeOtherDisk(Marks);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(runTool(file, QStringLiteral("insert T values (1)")), "") << "a save written back, before the session";
    const struct {
        const char* name;
        bool anotherDisk;
        bool killed;
        bool killedAsOpened;
    } cases[] = {{"moved to another disk, program ended", true, false, false},
                 {"moved to another disk, program killed", true, true, false},
                 {"renamed, program killed", false, true, false},
                 {"renamed, program killed as the set is opened under its new name", false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString moved = (c.anotherDisk ? other : QDir(dir.path())).filePath(QStringLiteral("moved.kvdb"));
        ASSERT_EQ(runTool(file, QStringLiteral("delete T insert T values (1)")), "");
        Session a(file);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (2)"), "ok");
        ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {file, moved}), 0);
        auto refusedInWords = [&](const char* when) {
            const QString refused = runTool(moved, QStringLiteral("insert T values (9)"));
            EXPECT_TRUE(refused.contains("3906") && refused.contains("--take-log") && refused.contains(file))
                << when << ": " << refused.toStdString();
            EXPECT_EQ(valuesIn(moved), values({1})) << when << ": read as it lies";
        };
        if (c.anotherDisk) refusedInWords("while the program runs");
        EXPECT_EQ(a.send("exec 0 insert T values (3)"), "error 9001");
        if (c.killedAsOpened) {
            // killed while the opening waits for it, or before the opening looks: told alike
            kvtsqltest::Tool opening(moved, QStringLiteral("insert T values (9)"));
            QThread::msleep(300);
            a.kill();
            const QString refused = opening.output();
            EXPECT_TRUE(refused.contains("3906") && refused.contains("--take-log")) << refused.toStdString();
        }
        if (c.killed) a.kill();
        else EXPECT_EQ(a.end(), 0);
        refusedInWords("once the program is gone");
        const QString log = c.killed ? file + QStringLiteral("-wal") : keptLogs(file).value(0);
        ASSERT_TRUE(QFileInfo::exists(log));
        QFile::remove(file + QStringLiteral("-shm"));
        const auto [output, status] = takeLog(log, moved);
        EXPECT_EQ(status, 0) << output.toStdString();
        EXPECT_EQ(valuesIn(moved), values({1, 2})) << "every acknowledged save";
        EXPECT_EQ(runTool(moved, QStringLiteral("insert T values (4)")), "") << "saving goes on";
        EXPECT_EQ(valuesIn(moved), values({1, 2, 4}));
        for (const QString& kept : keptLogs(file)) QFile::remove(kept);
        ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {moved, file}), 0);
        EXPECT_EQ(runTool(file, QStringLiteral("insert T values (5)")), "") << "a set closed whole moves freely";
    }
}

// The refusal's commands name the set as the user pastes them into a shell: a name
// with spaces, quotes, the shell's own signs or a newline is still one word, the
// set's name as it stands, and runs nothing of its own.
TEST_F(SharedFile, TheCommandsARefusalNamesTakeTheSetsNameAsItStands)
{
    if (!keepAttributes(dir.path())) GTEST_SKIP() << "this file system keeps no marks";
    ASSERT_EQ(runTool(file, QStringLiteral("insert T values (1)")), "");
    const char* const names[] = {"moved it's \"a\" set.kvdb", "moved $HOME `touch ran` $(touch ran);x.kvdb",
                                 "moved\nset.kvdb", "moved '' \\'.kvdb"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString moved = dir.filePath(QString::fromUtf8(name));
        Session a(file);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (2)"), "ok");
        a.kill();
        ASSERT_TRUE(QFile::rename(file, moved));
        const QString refused = runTool(moved, QStringLiteral("insert T values (3)"));
        const qsizetype take = refused.indexOf(QLatin1String("korvane-sql --take-log")),
                        lost = refused.indexOf(QLatin1String(". If the log is lost")),
                        remove = refused.indexOf(QLatin1String("setfattr -x")), end = refused.lastIndexOf(u'.');
        ASSERT_TRUE(take >= 0 && lost > take && remove > lost && end > remove) << refused.toStdString();
        // each command's own program stood in for by one that prints the name it is given
        QProcess shell;
        shell.setWorkingDirectory(dir.path());
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QStringLiteral("korvane-sql() { printf '%s|' \"$3\"; }; setfattr() { printf '%s|' \"$3\"; }; ")
                                               + refused.mid(take, lost - take) + u'\n' + refused.mid(remove, end - remove)});
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), moved + u'|' + moved + u'|')
            << shell.readAllStandardError().toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("ran")))) << "nothing of the name is run";
        ASSERT_TRUE(QFile::rename(moved, file));
        QFile::remove(file + QStringLiteral("-shm"));
        ASSERT_EQ(runTool(file, QStringLiteral("delete T where a = 2")), "") << "its log, beside it again, replayed";
    }
}

namespace {

// A file system's identity as the engine records it: 'u' and a UUID of 16 bytes,
// 'f' and an fsid of 8 (a part left out where its byte is 0).
QByteArray identityOf(char uuid, char fsid)
{
    QByteArray identity;
    if (uuid) identity += 'u' + QByteArray(16, uuid);
    if (fsid) identity += 'f' + QByteArray(8, fsid);
    return identity;
}

} // namespace

// A set renamed away from the log of its last saves, its program killed, and then
// nothing of the old name left in the old folder: written only where that folder
// still lies on the file system the set's record names. Another disk, given the
// same device number and mounted at the old folder while the disk holding the log
// is not mounted, tells a file system of its own: the set is read-only. A record an
// earlier version made, without the file system's identity, is judged by the
// device number as before; a kernel that tells a part of the identity more (or
// less) than the one that recorded it tells the same disk.
TEST_F(SharedFile, ASetAwayFromItsLogIsWrittenOnlyWhereItsOldFolderIsOnTheSameDisk)
{
    if (!keepAttributes(dir.path())) GTEST_SKIP() << "this file system keeps no marks";
    const struct {
        const char* name;
        std::optional<QByteArray> recorded;   // in place of the identity the engine recorded (empty: none)
        kvtsql::FileSystemIdentity now;       // the identity the old folder tells now (null: its own)
        bool written;
    } cases[] = {
        {"the same disk at the old folder, its log removed", std::nullopt, nullptr, true},
        {"another disk of the same device number at the old folder", std::nullopt, [](int) { return identityOf('B', 'B'); }, false},
        {"another disk telling nothing beyond its device number", std::nullopt, [](int) { return QByteArray(); }, false},
        {"a record without the file system's identity, another disk", QByteArray(), [](int) { return identityOf('B', 'B'); }, true},
        {"recorded before the kernel told the UUID, the same disk", identityOf(0, 'A'), [](int) { return identityOf('A', 'A'); }, true},
        {"recorded before the kernel told the UUID, another disk", identityOf(0, 'A'), [](int) { return identityOf('A', 'B'); }, false},
        {"recorded by a kernel telling the UUID, read by one that does not", identityOf('A', 'A'),
         [](int) { return identityOf(0, 'A'); }, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QStringLiteral("set%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString set = folder + QStringLiteral("/set.kvdb"), moved = folder + QStringLiteral("/moved.kvdb");
        ASSERT_TRUE(QFile::copy(file, set));
        ASSERT_NO_FATAL_FAILURE(saveLeftInTheLog(set));
        ASSERT_TRUE(QFile::rename(set, moved));
        for (const char* suffix : {"-wal", "-shm"}) {
            ASSERT_TRUE(QFile::remove(set + QLatin1String(suffix)));
        }
        const QByteArray name = QFile::encodeName(moved);
        if (::getxattr(name.constData(), "user.korvane.logfs", nullptr, 0) <= 0)
            GTEST_SKIP() << "this file system tells nothing of itself beyond its device number";
        if (c.recorded && c.recorded->isEmpty()) {
            ASSERT_EQ(::removexattr(name.constData(), "user.korvane.logfs"), 0);
        }
        if (c.recorded && !c.recorded->isEmpty()) {
            char numbers[16 + 4096];
            ASSERT_GT(::getxattr(name.constData(), "user.korvane.logfile", numbers, sizeof numbers), 16);
            const QByteArray identity = QByteArray(numbers, 16) + *c.recorded;
            ASSERT_EQ(::setxattr(name.constData(), "user.korvane.logfs", identity.constData(), size_t(identity.size()), 0), 0);
        }
        std::optional<kvtsqltest::FileSystemIdentityAs> now;
        if (c.now) now.emplace(c.now);
        const auto opened = kvtsql::Connection::open(moved);
        const kvtsql::BatchResult saved = opened->execute(QStringLiteral("insert T values (3)"));
        const auto result = opened->execute(QStringLiteral("select count(*) from T"));
        ASSERT_EQ(result.resultSets.size(), 1);
        if (c.written) {
            EXPECT_EQ(opened->readOnlyCause(), kvtsql::Connection::ReadOnlyCause::None);
            EXPECT_TRUE(saved.errors.isEmpty()) << kvtsqltest::errorsOf(saved).toStdString();
            EXPECT_EQ(result.resultSets.first().rows.first().first().toInt(), 2) << "the set as it lay, written";
        } else {
            EXPECT_EQ(opened->readOnlyCause(), kvtsql::Connection::ReadOnlyCause::LogElsewhere);
            ASSERT_EQ(saved.errors.size(), 1);
            EXPECT_EQ(saved.errors.first().number, 3906);
            EXPECT_TRUE(saved.errors.first().message.contains(set)) << saved.errors.first().message.toStdString();
            EXPECT_EQ(result.resultSets.first().rows.first().first().toInt(), 1) << "read as it lies";
        }
    }
}

// A name as the shell gives it back from its word in the words: any bytes, UTF-8 or
// not (a name another program gave in Latin-1, a character cut short), with quotes
// and the shell's own signs, runs nothing of its own.
TEST(ShellWords, GiveTheNamesBytesBack)
{
    const QByteArray names[] = {QByteArray("/sets/caf\xe9.kvdb"), QByteArray("/sets/\xe5\xb7\xa5\xe5\x8e\x82 it's.kvdb"),
                                QByteArray("\xe5\xb7 $(touch ran) \xff'\xfe'\x80"), QByteArray("a\nb\t'\"\\$HOME`x`"),
                                QByteArray("\xc0\xaf overlong, \xed\xa0\x80 a surrogate")};
    for (const QByteArray& name : names) {
        const QString word = kvtsql::shellWord(name);
        SCOPED_TRACE(word.toStdString());
        QProcess shell;
        shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + word});
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.readAllStandardOutput(), name);
        EXPECT_EQ(kvtsql::shownName(name), QString::fromUtf8(name).toUtf8() == name ? QString::fromUtf8(name) : word);
    }
}

// A set whose log began while it lay under a name that is not UTF-8 (another
// program named it in Latin-1; its record holds the name as the disk does), moved
// away while that log held its last saves. The log beside that name is found byte
// for byte (read as text the name would miss it, and the set would be written past
// those saves); the words name the old name as the shell gives its bytes back, and
// korvane-sql given the log by those bytes brings it in.
TEST_F(SharedFile, ASetAwayFromALogUnderANameNotInUtf8FindsAndTakesThatLog)
{
    if (!keepAttributes(dir.path())) GTEST_SKIP() << "this file system keeps no marks";
    ASSERT_NO_FATAL_FAILURE(saveLeftInTheLog(file));
    const QByteArray set = QFile::encodeName(file), latin = QFile::encodeName(dir.path()) + "/caf\xe9.kvdb";
    ASSERT_EQ(::rename((set + "-wal").constData(), (latin + "-wal").constData()), 0);
    ASSERT_EQ(::unlink((set + "-shm").constData()), 0);
    char record[16 + 4096];
    const ssize_t length = ::getxattr(set.constData(), "user.korvane.logfile", record, sizeof record);
    ASSERT_GT(length, 16);
    const QByteArray latinRecord = QByteArray(record, 16) + latin;
    ASSERT_EQ(::setxattr(set.constData(), "user.korvane.logfile", latinRecord.constData(), size_t(latinRecord.size()), 0), 0);
    const QString moved = dir.filePath(QStringLiteral("moved.kvdb"));
    ASSERT_TRUE(QFile::rename(file, moved));

    const QString word = kvtsql::shellWord(latin);
    const QString refused = runTool(moved, QStringLiteral("insert T values (3)"));
    EXPECT_TRUE(refused.contains("3906") && refused.contains("--take-log") && refused.contains(word)) << refused.toStdString();
    EXPECT_EQ(valuesIn(moved), values({1})) << "read as it lies";
    EXPECT_EQ(kvtsql::logElsewhereName(moved), latin) << "the login's warning names it by its bytes too";

    QProcess take;
    take.setProcessChannelMode(QProcess::MergedChannels);
    take.start(QStringLiteral("bash"), {QStringLiteral("-c"), kvtsql::shellWord(kvtsqltest::binDir() + "/korvane-sql")
                                                                  + QStringLiteral(" --take-log ") + word + QStringLiteral("-wal ")
                                                                  + kvtsql::shellWord(moved)});
    ASSERT_TRUE(take.waitForFinished(120000));
    EXPECT_EQ(take.exitCode(), 0) << take.readAll().toStdString();
    EXPECT_EQ(valuesIn(moved), values({1, 2})) << "every acknowledged save";
    EXPECT_EQ(runTool(moved, QStringLiteral("insert T values (4)")), "") << "saving goes on";
    struct stat st;
    EXPECT_NE(::stat((latin + "-wal").constData(), &st), 0) << "the log is gone from where it lay";
}

// A set opened read as it lies away from its log names its old name to the user
// from its record, also when the log left there is gone by the time the name is
// asked (the login asks once the set is open): the way out it shows is the one
// the set was opened under, never a blank name.
TEST_F(SharedFile, ASetReadAwayFromItsLogNamesItsOldNameAfterThatLogIsGone)
{
    if (!keepAttributes(dir.path())) GTEST_SKIP() << "this file system keeps no marks";
    ASSERT_NO_FATAL_FAILURE(saveLeftInTheLog(file));
    const QString moved = dir.filePath(QStringLiteral("moved.kvdb"));
    ASSERT_TRUE(QFile::rename(file, moved));
    const auto opened = kvtsql::Connection::open(moved);
    ASSERT_EQ(opened->readOnlyCause(), kvtsql::Connection::ReadOnlyCause::LogElsewhere);
    for (const char* suffix : {"-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
    EXPECT_EQ(kvtsql::logElsewhereName(moved), QFile::encodeName(file));
}

// A program killed as it began a log, before the log's header: the set is marked as
// the base of a log that holds nothing (an empty file beside the old name). The
// set moved to another disk is read-only as any set moved away from its log, and
// bringing that empty log in, as the refusal says, ends it: nothing was saved
// through it, and the set is written again.
TEST_F(SharedFile, ASetMovedAwayFromALogBegunButEmptyIsWrittenOnceThatLogIsBroughtIn)
{
    makeOtherDisk(Marks);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(runTool(file, QStringLiteral("insert T values (1)")), "");
    const kvtsqltest::Ended ended = kvtsqltest::endedAt(file, {QStringLiteral("--end-after-log-mark"), QStringLiteral("1")},
                                                        {QStringLiteral("open"), QStringLiteral("exec 0 insert T values (2)")});
    ASSERT_TRUE(ended.killed) << ended.output.toStdString();
    ASSERT_EQ(QFileInfo(file + QStringLiteral("-wal")).size(), 0) << "killed before the log's header";
    const QString moved = other.filePath(QStringLiteral("moved.kvdb"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {file, moved}), 0);
    EXPECT_TRUE(runTool(moved, QStringLiteral("insert T values (3)")).contains("--take-log"));
    QFile::remove(file + QStringLiteral("-shm"));
    const auto [output, status] = takeLog(file + QStringLiteral("-wal"), moved);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(runTool(moved, QStringLiteral("insert T values (4)")), "") << "saving goes on";
    EXPECT_EQ(valuesIn(moved), values({1, 4}));
}

// A set copied with its marks (`cp -a`, `rsync -X`) to another disk while the log
// of its last saves lies beside it, its program running or killed: the set is
// still under its name and takes those saves in; the copy is one as any copy and
// is written as one. Refused, its words would send the set's own log into the
// copy, and the set would then open without those saves.
TEST_F(SharedFile, ACopyTakenWithItsMarksWhileItsLogHoldsSavesIsWrittenAsAnyCopy)
{
    makeOtherDisk(Marks);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(runTool(file, QStringLiteral("insert T values (1)")), "") << "a save written back, before the session";
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "program killed" : "program running");
        const QString copy = other.filePath(killed ? QStringLiteral("killed.kvdb") : QStringLiteral("running.kvdb"));
        ASSERT_EQ(runTool(file, QStringLiteral("delete T insert T values (1)")), "");
        Session a(file);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (2)"), "ok");
        if (killed) a.kill();
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), file, copy}), 0);
        EXPECT_EQ(runTool(copy, QStringLiteral("insert T values (3)")), "") << "the copy is written";
        EXPECT_EQ(valuesIn(copy), values({1, 3}));
        if (!killed) {
            EXPECT_EQ(a.end(), 0);
        }
        EXPECT_EQ(valuesIn(file), values({1, 2})) << "the set has every acknowledged save";
        EXPECT_EQ(runTool(file, QStringLiteral("insert T values (4)")), "") << "and saving goes on";
    }
}

// A copy taken with its marks is a copy of the file under its old name only while
// that file carries the same token: a file made there later may have the removed
// one's inode number (file systems give freed numbers again), and then the copy's
// missing saves are in the log left beside that name: it is read-only.
TEST_F(SharedFile, ACopyIsOneOfTheFileUnderItsOldNameOnlyWhenThatFileCarriesItsToken)
{
    makeOtherDisk(Marks);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(saveLeftInTheLog(file));
    const QString copy = other.filePath(QStringLiteral("copy.kvdb"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), file, copy}), 0);
    const QByteArray name = QFile::encodeName(file);
    char token[16];
    ASSERT_EQ(::getxattr(name.constData(), "user.korvane.file", token, sizeof token), 16) << "a file a log was started for";
    const QByteArray another(16, 'x');
    ASSERT_EQ(::setxattr(name.constData(), "user.korvane.file", another.constData(), 16, 0), 0);
    const QString refused = runTool(copy, QStringLiteral("insert T values (3)"));
    EXPECT_TRUE(refused.contains("3906") && refused.contains("--take-log") && refused.contains(file)) << refused.toStdString();
    EXPECT_EQ(valuesIn(copy), values({1})) << "read as it lies";
    ASSERT_EQ(::setxattr(name.constData(), "user.korvane.file", token, sizeof token, 0), 0);
    EXPECT_EQ(runTool(copy, QStringLiteral("insert T values (3)")), "") << "the same token: a copy as any copy";
}

// A set taken away from the log of its last saves, that log then gone or not:
// a backup taken with its marks (`cp -a`) while the log held saves, restored where
// the original vanished; the set moved to another disk; the set moved away and
// back. Where no log of the old name is left beside it, the set as it lies is all
// there is and is written; while one is kept there, or the old name's folder is
// gone (a disk not mounted now may hold the log), it is read-only, saying how to
// bring the log in.
TEST_F(SharedFile, ASetAwayFromItsLogIsWrittenOnlyOnceNoLogOfItIsLeft)
{
    makeOtherDisk(AnotherFileSystem | Marks);
    if (IsSkipped() || HasFatalFailure()) return;
    enum Way { Restored, Moved, MovedBack };
    enum Gone { LogRemoved, LogKeptAside, FolderRemoved };
    const struct {
        const char* name;
        Way way;
        Gone gone;
        bool written;
    } cases[] = {{"backup restored, the original and its log removed", Restored, LogRemoved, true},
                 {"backup restored, the original removed while its program ran", Restored, LogKeptAside, false},
                 {"moved away, its program killed and its log removed", Moved, LogRemoved, true},
                 {"moved away, the old folder removed with its log", Moved, FolderRemoved, false},
                 {"moved away and back, its program ended meanwhile", MovedBack, LogKeptAside, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QStringLiteral("set%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString set = folder + QStringLiteral("/set.kvdb"), away = other.filePath(QStringLiteral("set%1.kvdb").arg(n));
        ASSERT_TRUE(QFile::copy(file, set));
        ASSERT_EQ(runTool(set, QStringLiteral("insert T values (1)")), "") << "a save written back, before the session";
        Session a(set);
        ASSERT_EQ(a.send("open"), "opened 0");
        ASSERT_EQ(a.send("exec 0 insert T values (2)"), "ok");
        if (c.way == Restored) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), set, away}), 0);
            ASSERT_TRUE(QFile::remove(set));
        } else {
            ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {set, away}), 0);
        }
        if (c.gone == LogKeptAside) EXPECT_EQ(a.end(), 0);
        else a.kill();
        if (c.gone == LogRemoved)
            for (const char* suffix : {"-wal", "-shm"}) QFile::remove(set + QLatin1String(suffix));
        if (c.gone == FolderRemoved) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
        }
        if (c.way == Restored) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), away, set}), 0);
        }
        if (c.way == MovedBack) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {away, set}), 0);
        }
        const QString open = c.way == Moved ? away : set;
        const QString answer = runTool(open, QStringLiteral("insert T values (3)"));
        if (c.written) {
            EXPECT_EQ(answer, "");
            EXPECT_EQ(valuesIn(open), values({1, 3})) << "the set as it lay, written";
            continue;
        }
        EXPECT_TRUE(answer.contains("3906") && answer.contains("--take-log") && answer.contains(set)) << answer.toStdString();
        EXPECT_EQ(valuesIn(open), values({1})) << "read as it lies";
        if (c.gone == LogKeptAside) {
            ASSERT_EQ(keptLogs(set).size(), 1);
            const auto [output, status] = takeLog(keptLogs(set).first(), set);
            EXPECT_EQ(status, 0) << output.toStdString();
            EXPECT_EQ(valuesIn(set), values({1, 2})) << "the saves kept aside, brought in";
            EXPECT_EQ(runTool(set, QStringLiteral("insert T values (4)")), "") << "saving goes on";
        }
    }
}

// Bringing a log in from another disk: its copy beside the set must be named on
// the disk before the kept log goes. When the disk does not take the name (the
// folder's sync fails) the kept log stays where it was kept and nothing is left
// beside the set. An unfinished copy that an ended call left (nobody holds it) is
// removed by the next call.
TEST_F(SharedFile, AKeptLogStaysUntilItsCopysNameIsOnTheDisk)
{
    QString moved, kept;
    movedToAnotherDiskWhileOpen(moved, kept);
    if (IsSkipped() || HasFatalFailure()) return;
    const QString unfinished = moved + QStringLiteral("-wal.taking-0123456789abcdef");
    {
        QFile part(unfinished);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(QByteArray(100, 'x'));
    }
    {
        const kvtsqltest::FolderSyncFails failing;
        EXPECT_THROW(kvtsql::Connection::takeLog(kept, moved), kvtsql::SqlException);
    }
    EXPECT_TRUE(QFileInfo::exists(kept)) << "the kept log stays where it was kept";
    EXPECT_FALSE(QFileInfo::exists(moved + "-wal"));
    EXPECT_TRUE(keptLogs(moved).isEmpty()) << "no copy is left beside the set";
    EXPECT_FALSE(QFileInfo::exists(unfinished)) << "an unfinished copy nobody holds is removed";
    const auto [output, status] = takeLog(kept, moved);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(valuesIn(moved), values({1, 2}));
    EXPECT_TRUE(keptLogs(file).isEmpty());
    EXPECT_TRUE(keptLogs(moved).isEmpty());
}

// Two calls bringing one log in from another disk at once: one brings it in, the
// other is refused or finds it gone, and the saves are never lost. The second
// would take up the first one's copy beside the set and, finding the kept log gone
// (the first removed it), remove that copy before the first named it as the set's
// log. Another program holding the kept log (bringing it in) refuses the call in
// words, changing nothing; the two calls at once are slowed down at the removal of
// the kept log (strace) so that they meet there.
TEST_F(SharedFile, TwoCallsBringingOneLogInAtOnceLoseNothing)
{
    QString moved, kept;
    movedToAnotherDiskWhileOpen(moved, kept);
    if (IsSkipped() || HasFatalFailure()) return;
    {
        const int fd = ::open(QFile::encodeName(kept).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const auto [refused, refusedStatus] = takeLog(kept, moved);
        ::close(fd);
        EXPECT_EQ(refusedStatus, 1) << refused.toStdString();
        EXPECT_TRUE(refused.contains("another program is bringing the log")) << refused.toStdString();
        EXPECT_TRUE(QFileInfo::exists(kept));
        EXPECT_TRUE(keptLogs(moved).isEmpty()) << "no copy beside the set";
        EXPECT_EQ(valuesIn(moved), values({}));
    }
    if (QProcess::execute(QStringLiteral("strace"), {"-o", "/dev/null", "true"}) != 0) {
        std::cout << "no strace here: two calls at once not run" << std::endl;
        const auto [output, status] = takeLog(kept, moved);
        EXPECT_EQ(status, 0) << output.toStdString();
        EXPECT_EQ(valuesIn(moved), values({1, 2}));
        return;
    }
    // the first waits before and after removing the kept log, the second (started
    // meanwhile) longer before removing it
    auto slowed = [&](QProcess& call, const char* delays) {
        call.start(QStringLiteral("strace"), {"-qq", "-o", "/dev/null", "-f", "-P", kept, "-e", "trace=unlink,unlinkat", "-e",
                                              QStringLiteral("inject=unlink,unlinkat:%1").arg(QLatin1String(delays)),
                                              kvtsqltest::binDir() + "/korvane-sql", "--take-log", kept, moved});
        ASSERT_TRUE(call.waitForStarted(30000));
    };
    QProcess first, second;
    slowed(first, "delay_enter=1500000:delay_exit=1500000");
    QThread::msleep(500);
    slowed(second, "delay_enter=2500000");
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    const QString answers = QString::fromUtf8(first.readAll() + " | " + second.readAll());
    EXPECT_EQ(valuesIn(moved), values({1, 2})) << "the saves are in the set: " << answers.toStdString();
    EXPECT_EQ(first.exitCode() + second.exitCode(), 1) << answers.toStdString();
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_TRUE(keptLogs(moved).isEmpty()) << "no copy left to bring in again";
}

// A set whose name holds what a name pattern reads as one ("[", "?", "*"), or that
// begins with a dot: a whole copy of a log beside it that a call ended before
// left there still refuses its opening.
TEST_F(SharedFile, ACopyBesideASetOfAnyNameRefusesItsOpening)
{
    for (const char* name : {"plant [a].kvdb", "what?.kvdb", "*.kvdb", ".hidden.kvdb"}) {
        SCOPED_TRACE(name);
        const QString set = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QFile::copy(file, set));
        const QString copy = set + QStringLiteral("-wal.moved-0123456789abcdef-in");
        ASSERT_TRUE(QFile::copy(file, copy));
        const QString refused = valuesIn(set);
        EXPECT_TRUE(refused.contains("not in the set yet") && refused.contains(copy)) << refused.toStdString();
        ASSERT_TRUE(QFile::remove(copy));
        EXPECT_EQ(valuesIn(set), values({}));
    }
}

// A program bringing a log in from another disk, ended after it removed the kept
// log and before it named its copy beside the set as the set's log: the set is not
// shown without those saves (refused in words that name the copy), and bringing the
// copy in gives them back.
TEST_F(SharedFile, ATakeEndedAfterRemovingTheKeptLogLeavesTheSetRefusedUntilDone)
{
    QString moved, kept;
    movedToAnotherDiskWhileOpen(moved, kept);
    if (IsSkipped() || HasFatalFailure()) return;
    const kvtsqltest::Ended bring =
        kvtsqltest::endedAt(moved, {QStringLiteral("--end-taking-log-after-removing")}, {QStringLiteral("take-log ") + kept});
    ASSERT_TRUE(bring.killed) << bring.output.toStdString();
    ASSERT_FALSE(QFileInfo::exists(kept));
    const QStringList copies = keptLogs(moved);
    ASSERT_EQ(copies.size(), 1);
    const QString refused = valuesIn(moved);
    EXPECT_TRUE(refused.contains(copies.first()) && refused.contains("not in the set yet") && refused.contains("--take-log"))
        << refused.toStdString();
    {
        Session b(moved);
        EXPECT_EQ(b.send("open"), "error 9001") << "nor shown to a program that keeps it open";
    }
    const auto [pointed, pointedStatus] = takeLog(kept, moved);
    EXPECT_EQ(pointedStatus, 1);
    EXPECT_TRUE(pointed.contains(copies.first())) << "the same command again points to the copy: " << pointed.toStdString();
    const auto [output, status] = takeLog(copies.first(), moved);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(valuesIn(moved), values({1, 2}));
    EXPECT_TRUE(keptLogs(moved).isEmpty());
}

// A set renamed while a program has it open, then opened under its new name by
// a second program: the first one's saves are still in its log beside the old
// name, so the second is refused in words (it would read without them and start
// a second log of the file) until the first has closed; then they are brought in.
TEST_F(SharedFile, ARenamedSetIsNotOpenedUnderItsNewNameWhileItsOldOneWrites)
{
    const QString moved = dir.filePath(QStringLiteral("moved.kvdb"));
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("exec 0 insert T values (1)"), "ok");
    ASSERT_EQ(::rename(QFile::encodeName(file).constData(), QFile::encodeName(moved).constData()), 0);
    const QString refused = runTool(moved, QStringLiteral("insert T values (2)"));
    EXPECT_TRUE(refused.contains("another name")) << refused.toStdString();
    EXPECT_EQ(a.send("exec 0 insert T values (3)"), "error 9001");
    EXPECT_EQ(a.end(), 0);
    const QStringList kept = keptLogs(file);
    ASSERT_EQ(kept.size(), 1);
    const auto [output, status] = takeLog(kept.first(), moved);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_EQ(valuesIn(moved), values({1})) << "the acknowledged save, and nothing written without it";
    EXPECT_EQ(runTool(moved, QStringLiteral("insert T values (2)")), QString()) << "saving goes on";
    EXPECT_EQ(valuesIn(moved), values({1, 2}));
}
