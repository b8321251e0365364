// One file, whatever its names. SQLite names the log after the name a file was
// opened by, so programs writing on two names of one file would each keep a log
// of their own and fold one over the other's commits: a second name of any kind
// (a bind mount, as containers and backup tools make) opens read-only while a
// program writes under the first; a symbolic link is no name of its own, its
// target's folder decides. The programs are real processes; mounts are made in
// the test's own mount namespace (root only, skipped where mounts are refused).
#include "ProgramSessions.h"
#include "TsqlTestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kvtsqltest::runTool;
using kvtsqltest::Session;

QByteArray local(const QString& path) { return QFile::encodeName(path); }

// Whether this process may mount, in a mount namespace of its own (made once).
QString mountsRefused()
{
    static const QString reason = [] {
        if (geteuid() != 0) return QStringLiteral("needs root to mount");
        if (::unshare(CLONE_NEWNS) != 0) return QStringLiteral("no mount namespace of its own: %1").arg(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("mounts may not be made private: %1").arg(errno);
        return QString();
    }();
    return reason;
}

class FileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::chmod(local(dir.path()).constData(), 0755), 0);
        file = dir.filePath(QStringLiteral("set.kvdb"));
        kvtsql::Connection::create(file)->execute(QStringLiteral("create table T (a int)"));
    }

    // A second name for the file by a bind mount (an empty file mounted over).
    void bindMount(const QString& target)
    {
        QFile(target).open(QIODevice::WriteOnly);
        ASSERT_EQ(::mount(local(file).constData(), local(target).constData(), nullptr, MS_BIND, nullptr), 0) << errno;
        mounts << target;
    }

    void TearDown() override
    {
        for (const QString& m : mounts) ::umount2(local(m).constData(), MNT_DETACH);
    }

    QTemporaryDir dir;
    QString file;
    QStringList mounts;
};

} // namespace

// A bind mount of the single file is a second name with one link, whose log
// would not be the file's own: a program on it never writes, whether it came first
// or not; its reader is refused in words while a program writes on the file's own
// name (it could not follow that program's log), and reads once nobody writes.
TEST_F(FileNames, ABindMountedSecondNameIsSeen)
{
    const QString refused = mountsRefused();
    if (!refused.isEmpty()) GTEST_SKIP() << refused.toStdString();
    const QString bound = dir.filePath(QStringLiteral("bound.kvdb"));
    bindMount(bound);
    Session early(bound);
    ASSERT_EQ(early.send("open"), "opened 0");
    EXPECT_EQ(early.send("exec 0 insert T values (2)"), "error 3906") << "the mounted name is read-only, even alone";
    Session a(file);
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("exec 0 insert T values (1)"), "ok") << "the file's own name writes";
    EXPECT_EQ(early.send("value 0 select count(*) from T"), "error 9001") << "its reader is refused while the other writes";
    const QString late = runTool(bound, "select count(*) from T");
    EXPECT_TRUE(late.contains("under another name of the file")) << late.toStdString();
    EXPECT_TRUE(runTool(bound, "insert T values (3)").contains("under another name of the file"));
    EXPECT_FALSE(QFileInfo::exists(bound + "-wal")) << "no second log";
    EXPECT_EQ(runTool(file, "insert T values (4)"), "") << "the file's own name is written by any program";
    ASSERT_EQ(a.send("exec 0 insert T values (5)"), "ok");
    EXPECT_EQ(a.end(), 0);
    EXPECT_EQ(early.send("value 0 select count(*) from T"), "value 3") << "once nobody writes, it reads every save";
    EXPECT_TRUE(runTool(bound, "insert T values (6)").startsWith("Msg 3906"));
    EXPECT_EQ(early.end(), 0);
    EXPECT_TRUE(runTool(file, "select count(*) from T").contains("\n3\n"));
}

// A symbolic link leads to its target's name: programs on the link and on the
// target share one log, and the folder that may or may not be written is the
// target's, whatever the link's folder allows.
TEST_F(FileNames, ASymbolicLinkIsTheNameItLeadsTo)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const QString open = dir.filePath(QStringLiteral("open")), closed = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkdir(open) && QDir().mkdir(closed));
    ASSERT_EQ(::chmod(local(open).constData(), 0777), 0);
    ASSERT_EQ(::chmod(local(closed).constData(), 0755), 0);
    ASSERT_EQ(::chmod(local(file).constData(), 0666), 0);
    struct Case {
        const char* setIn;    // the folder of the set
        const char* linkIn;   // the folder of the link
        const char* write;    // what the user nobody's write through the link answers
    };
    for (const Case& c : {Case{"open", "closed", "ok"}, Case{"closed", "open", "error 3906"}}) {
        SCOPED_TRACE(std::string("set in ") + c.setIn + ", link in " + c.linkIn);
        const QString set = dir.filePath(QLatin1String(c.setIn) + "/set.kvdb");
        const QString link = dir.filePath(QLatin1String(c.linkIn) + "/link.kvdb");
        ASSERT_TRUE(QFile::copy(file, set));
        ASSERT_EQ(::chmod(local(set).constData(), 0666), 0);
        ASSERT_TRUE(QFile::link(set, link));
        Session user(link, QStringLiteral("kv-sql-session"), true);
        ASSERT_EQ(user.send("open"), "opened 0");
        EXPECT_EQ(user.send("exec 0 insert T values (1)"), c.write);
        EXPECT_EQ(user.send("value 0 select count(*) from T"), QLatin1String(c.write) == "ok" ? "value 1" : "value 0");
        EXPECT_EQ(QDir(dir.filePath(QLatin1String(c.linkIn))).entryList({"link.kvdb*"}, QDir::Files | QDir::System),
                  QStringList{"link.kvdb"})
            << "no log beside the link";
        EXPECT_EQ(user.end(), 0);
    }
    // a writer on the link and one on the target: one name, one log
    const QString set = dir.filePath(QStringLiteral("open/set.kvdb"));
    Session a(dir.filePath(QStringLiteral("closed/link.kvdb")));
    ASSERT_EQ(a.send("open"), "opened 0");
    ASSERT_EQ(a.send("exec 0 insert T values (2)"), "ok");
    EXPECT_EQ(runTool(set, "insert T values (3)"), "");
    EXPECT_EQ(a.send("value 0 select count(*) from T"), "value 3");
}

// A reader through a read-only mount (a bind mount remounted read-only) of a set
// that others write: the file changes, so it is no file that cannot change. The
// reader reads through the writers' log where the mount shows it (a mount of the
// folder); through a mount of the file alone, which cannot show the log, it is
// refused in words while they write, and reads what they saved once they ended.
// A writer writing its log back never makes a reader take the sound set for damaged.
TEST_F(FileNames, AReaderThroughAReadOnlyMountSeesWhatIsCommitted)
{
    const QString refused = mountsRefused();
    if (!refused.isEmpty()) GTEST_SKIP() << refused.toStdString();
    const QString view = dir.filePath(QStringLiteral("view"));
    ASSERT_TRUE(QDir().mkdir(view));
    ASSERT_EQ(::mount(local(dir.path()).constData(), local(view).constData(), nullptr, MS_BIND, nullptr), 0) << errno;
    mounts << view;
    const QString single = dir.filePath(QStringLiteral("single.kvdb"));
    bindMount(single);
    for (const QString& m : {view, single})
        ASSERT_EQ(::mount(nullptr, local(m).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0) << errno;

    Session folderReader(view + QStringLiteral("/set.kvdb")), fileReader(single);
    ASSERT_EQ(folderReader.send("open"), "opened 0");
    ASSERT_EQ(fileReader.send("open"), "opened 0");
    Session writer(file);
    ASSERT_EQ(writer.send("open"), "opened 0");
    for (int i = 1; i <= 20; ++i) {
        ASSERT_EQ(writer.send("exec 0 insert T values (1)"), "ok");
        ASSERT_EQ(folderReader.send("value 0 select count(*) from T"), "value " + QString::number(i)) << "every commit is seen";
        ASSERT_EQ(fileReader.send("value 0 select count(*) from T"), "error 9001");
    }
    // rows enough for the writer to write its log back while the readers read
    ASSERT_EQ(writer.send("exec 0 create table W (t nvarchar(4000))"), "ok");
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(writer.send("exec 0 declare @i int set @i = 0 while @i < 600 begin "
                              "insert W values (replicate('x', 4000)) set @i = @i + 1 end"),
                  "ok");
        EXPECT_EQ(folderReader.send("value 0 select count(*) from W"), "value " + QString::number(600 * (round + 1)));
        EXPECT_EQ(fileReader.send("value 0 select count(*) from T"), "error 9001");
    }
    EXPECT_EQ(folderReader.end(), 0);
    EXPECT_EQ(writer.end(), 0) << "the last connection with the log writes it back";
    EXPECT_EQ(fileReader.send("value 0 select count(*) from W"), "value 1800") << "what was saved is seen";
    EXPECT_EQ(fileReader.send("value 0 select count(*) from T"), "value 20");
}

// A user-space mirror of the set's folder (bindfs, a FUSE file system) keeps the
// locks taken through it to itself: programs on the mirror and on the folder would
// not see each other. A program on the mirror never writes; its reader is refused
// in words while a program on the set's own name writes (its log shows through the
// mirror), never shown a mixture nor told the sound set is damaged, and reads every
// save once the writers ended.
TEST_F(FileNames, AUserSpaceMirrorNeverWritesAndItsReaderNeverMixesSaves)
{
    const QString refused = mountsRefused();
    if (!refused.isEmpty()) GTEST_SKIP() << refused.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
        GTEST_SKIP() << "bindfs is not installed (scripts/deps.sh installs it)";
    QTemporaryDir mountPoint;
    const QString mirror = mountPoint.path();
    if (QProcess::execute(QStringLiteral("bindfs"), {dir.path(), mirror}) != 0)
        GTEST_SKIP() << "a FUSE file system cannot be mounted here";
    mounts << mirror;
    const QString viaMirror = mirror + QStringLiteral("/set.kvdb");
    Session reader(viaMirror);
    ASSERT_EQ(reader.send("open"), "opened 0");
    EXPECT_EQ(reader.send("exec 0 insert T values (1)"), "error 3906") << "the mirror never writes, even alone";
    EXPECT_TRUE(runTool(viaMirror, "insert T values (1)").startsWith("Msg 3906"));
    Session writer(file);
    ASSERT_EQ(writer.send("open"), "opened 0");
    ASSERT_EQ(writer.send("exec 0 insert T values (1) create table W (t nvarchar(4000))"), "ok");
    EXPECT_EQ(reader.send("value 0 select count(*) from T"), "error 9001") << "refused while a program writes";
    EXPECT_TRUE(runTool(viaMirror, "select count(*) from T").contains("may keep that program's locks"));
    EXPECT_EQ(writer.end(), 0);
    // (the mirror may show the log removed a moment late)
    QString seen = reader.send("value 0 select count(*) from T");
    for (int waited = 0; seen == "error 9001" && waited < 5000; waited += 100) {
        QThread::msleep(100);
        seen = reader.send("value 0 select count(*) from T");
    }
    EXPECT_EQ(seen, "value 1") << "once nobody writes, every save";
    // writers that come, write their log back and go between and during its batches
    for (int round = 1; round <= 3; ++round) {
        kvtsqltest::Tool tool(file, "declare @i int set @i = 0 while @i < 600 begin "
                                    "insert W values (replicate('x', 4000)) set @i = @i + 1 end");
        QString seen;
        do {
            seen = reader.send("value 0 select count(*) from W");
            EXPECT_TRUE(seen.startsWith("value ") || seen == "error 9001") << seen.toStdString();
            EXPECT_NE(seen, "error 824");
        } while (!tool.endsWithin(20));
        EXPECT_EQ(tool.output(), "");
        // (the mirror may show the log removed, and the file's new size and
        // time, up to its attribute cache's time late: until then the reader
        // is refused or reads the last whole save it can see)
        const QString expected = "value " + QString::number(600 * round);
        for (int waited = 0; (seen = reader.send("value 0 select count(*) from W")) != expected && waited < 5000; waited += 100)
            QThread::msleep(100);
        EXPECT_EQ(seen, expected);
    }
    EXPECT_EQ(reader.end(), 0);
}
