// A user who may only read an account set (a file of another user, 644) reads it
// as an ordinary reader: what writers commit, before or after the reader came,
// is seen, never a frozen or half-written state, and nothing is left beside the
// file by the reader. A process that opened a set read-only and may later write
// it waits for the lock as any writer. The readers are real processes of the
// user nobody (the tests run as root).
#include "ProgramSessions.h"
#include "TsqlTestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kvtsqltest::runTool;
using kvtsqltest::Session;

class ReadOnlyUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        file = dir.filePath(QStringLiteral("set.kvdb"));
        kvtsql::Connection::create(file)->execute(QStringLiteral(
            "create table T (a int)\ncreate table W (t nvarchar(4000))\n"
            "declare @i int set @i = 0 while @i < 10 begin insert T values (@i) set @i = @i + 1 end"));
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    }

    // Files beside the set that the user nobody made.
    QStringList madeByNobody() const
    {
        QStringList made;
        for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Files))
            if (f.ownerId() == 65534) made << f.fileName();
        return made;
    }

    QTemporaryDir dir;
    QString file;
};

} // namespace

TEST_F(ReadOnlyUsers, AReaderSeesWhatAWriterStartingLaterCommits)
{
    Session reader(file, QStringLiteral("kv-sql-session"), true);
    ASSERT_EQ(reader.send("open"), "opened 0");
    EXPECT_EQ(reader.send("value 0 select count(*) from T"), "value 10");
    EXPECT_EQ(reader.send("exec 0 insert T values (1)"), "error 3906");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"set.kvdb"}) << "nothing beside the file";

    // a writer starts afterwards and commits 20,000 rows, and wide rows enough for
    // their pages to be written back into the file
    Session writer(file);
    ASSERT_EQ(writer.send("open"), "opened 0");
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(writer.send("exec 0 begin tran declare @i int set @i = 0 "
                                              "while @i < 5000 begin insert T values (@i) set @i = @i + 1 end commit"),
                  "ok");
    ASSERT_EQ(writer.send("exec 0 begin tran declare @i int set @i = 0 while @i < 1500 begin "
                          "insert W values (replicate('x', 4000)) set @i = @i + 1 end commit"),
              "ok");
    EXPECT_EQ(reader.send("value 0 select count(*) from T"), "value 20010") << "the writer's commits are seen";
    EXPECT_EQ(reader.send("value 0 select count(*) from W"), "value 1500");
    ASSERT_EQ(writer.send("exec 0 delete T where a >= 2500"), "ok");
    EXPECT_EQ(reader.send("value 0 select count(*) from T"), "value 10010");
    EXPECT_EQ(writer.end(), 0);
    EXPECT_EQ(reader.send("value 0 select count(*) from T"), "value 10010") << "and after the writer ended";
    EXPECT_EQ(reader.send("exec 0 select count(*) from W"), "ok");
    EXPECT_EQ(reader.end(), 0);
    EXPECT_TRUE(madeByNobody().isEmpty()) << madeByNobody().join(u' ').toStdString();
    EXPECT_TRUE(runTool(file, "select count(*) from T").contains("10010"));
}

// The reader's work tables go along when it starts reading through a writer's log.
TEST_F(ReadOnlyUsers, AReadersWorkTablesOutliveAWriterStarting)
{
    Session reader(file, QStringLiteral("kv-sql-session"), true);
    ASSERT_EQ(reader.send("open"), "opened 0");
    ASSERT_EQ(reader.send("exec 0 select a into #mine from T where a < 3"), "ok");
    Session writer(file);
    ASSERT_EQ(writer.send("open"), "opened 0");
    ASSERT_EQ(writer.send("exec 0 insert T values (100)"), "ok");
    EXPECT_EQ(reader.send("value 0 select count(*) from #mine"), "value 3");
    EXPECT_EQ(reader.send("value 0 select max(a) from T"), "value 100");
}

// A process that opened the set while it could not write it, and opens it again
// once it may: its writer waits for another program's transaction as any writer
// does, and writes when that one commits.
TEST_F(ReadOnlyUsers, AProcessThatReadFirstWaitsForTheLockWhenItWrites)
{
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
    Session other(file, QStringLiteral("kv-sql-session"), true);
    ASSERT_EQ(other.send("open"), "opened 0");
    ASSERT_EQ(other.send("exec 0 insert T values (100)"), "ok");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    Session program(file, QStringLiteral("kv-sql-session"), true);
    ASSERT_EQ(program.send("open"), "opened 0");
    EXPECT_EQ(program.send("exec 0 insert T values (1)"), "error 3906");
    EXPECT_EQ(program.send("value 0 select count(*) from T"), "value 11");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_EQ(program.send("open"), "opened 1");
    ASSERT_EQ(other.send("exec 0 begin tran insert T values (101)"), "ok");
    program.post("exec 1 insert T values (102)");
    EXPECT_EQ(program.answer(700), "no answer") << "it waits";
    ASSERT_EQ(other.send("exec 0 commit"), "ok");
    EXPECT_EQ(program.answer(), "ok");
    EXPECT_EQ(program.send("value 1 select count(*) from T"), "value 13");
}

// A reader in a folder it may write (the file is another user's) opening while the
// set's last writer ends: it never makes the log or its index itself, so the set's
// owner keeps writing. Writers of the owner (the user daemon) come, save and end
// while the reader opens connection after connection.
TEST_F(ReadOnlyUsers, AReaderNeverLocksOutTheOwner)
{
    constexpr uid_t owner = 1;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), owner, owner), 0);
    Session reader(file, QStringLiteral("kv-sql-session"), true);
    int opened = 0;
    for (int round = 0; round < 30 && madeByNobody().isEmpty(); ++round) {
        Session writer(file, QStringLiteral("kv-sql-session"), true, owner);
        ASSERT_EQ(writer.send("open"), "opened 0");
        ASSERT_EQ(writer.send("exec 0 insert T values (1)"), "ok") << "round " << round;
        // the reader opens while the writer ends, folding its log away
        writer.post("close 0");
        for (int i = 0; i < 5; ++i) {
            const QString answer = reader.send("open");
            ASSERT_TRUE(answer.startsWith("opened")) << answer.toStdString();
            const QString n = QString::number(opened++);
            EXPECT_TRUE(reader.send("value " + n + " select count(*) from T").startsWith("value ")) << "round " << round;
            ASSERT_EQ(reader.send("close " + n), "closed " + n);
        }
        EXPECT_EQ(writer.answer(), "closed 0");
    }
    EXPECT_TRUE(madeByNobody().isEmpty()) << madeByNobody().join(u' ').toStdString();
    Session writer(file, QStringLiteral("kv-sql-session"), true, owner);
    ASSERT_EQ(writer.send("open"), "opened 0");
    EXPECT_EQ(writer.send("exec 0 insert T values (2)"), "ok") << "the owner writes on";
}
