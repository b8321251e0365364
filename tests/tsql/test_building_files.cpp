// New account sets built beside their target by separate programs: a build is
// abandoned when its maker no longer holds it, whatever the makers' process ids.
// The programs run as they do on one machine, and each as the first process of
// a container of its own sharing the folder (every one of them process 1), or
// as a later process of its container (an id no other program here sees: a
// maker on another machine sharing the folder).
#include "DiskSeams.h"
#include "ProgramSessions.h"
#include "TsqlEngine.h"
#include "TsqlTestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

enum class Container { None, FirstProcess, LaterProcess };

struct Case {
    const char* name;
    Container maker, next;
};

const Case kCases[] = {
    {"programs on one machine", Container::None, Container::None},
    {"each the first process of a container of its own", Container::FirstProcess, Container::FirstProcess},
    {"a maker whose id the next program does not see", Container::LaterProcess, Container::FirstProcess},
};

bool containersWork()
{
    static const bool work = QProcess::execute(QStringLiteral("unshare"), {"--pid", "--fork", "true"}) == 0;
    return work;
}

// kv-sql-session on the target, in a container of its own when asked, driven line by line.
class Builder {
public:
    Builder(const QString& target, Container container)
    {
        const QString session = kvtsqltest::binDir() + QStringLiteral("/kv-sql-session");
        if (container == Container::None) {
            p.start(session, {target});
        } else {
            QStringList args{QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--kill-child")};
            if (container == Container::FirstProcess)
                args << session << target;
            else   // a shell is the container's first process, the session its second
                args << QStringLiteral("sh") << QStringLiteral("-c") << QStringLiteral("\"$0\" \"$1\"; :") << session << target;
            p.start(QStringLiteral("unshare"), args);
        }
        p.waitForStarted(30000);
    }
    ~Builder()
    {
        p.kill();
        p.waitForFinished(30000);
    }
    void post(const QString& line)
    {
        p.write((line + u'\n').toUtf8());
        p.waitForBytesWritten(30000);
    }
    QString answer()
    {
        QElapsedTimer t;
        t.start();
        while (!p.canReadLine())
            if (t.elapsed() > 60000 || (!p.waitForReadyRead(1000) && p.state() == QProcess::NotRunning))
                return QStringLiteral("no answer");
        return QString::fromUtf8(p.readLine()).trimmed();
    }
    QString send(const QString& line)
    {
        post(line);
        return answer();
    }
    // Ends it at once (SIGKILL), as a crash or a power cut would.
    void kill()
    {
        p.kill();
        p.waitForFinished(30000);
    }

private:
    QProcess p;
};

class BuildingFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("new.kvdb"));

    // What lies beside the target but the target itself.
    QStringList beside() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("new.kvdb"));
        return names;
    }
    QStringList held() const { return QDir(dir.path()).entryList({QStringLiteral("new.kvdb.*.tmp.lock")}, QDir::Files); }

    // Waits until no process holds the build's lock (a killed container's last
    // process ends a moment after its first).
    static bool released(const QString& lock)
    {
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        bool free = false;
        for (int waited = 0; !free && waited < 30000; waited += 20) {
            free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (!free) QThread::msleep(20);
        }
        ::close(fd);
        return free;
    }

    QString valuesOfT() const { return kvtsqltest::runTool(target, QStringLiteral("select count(*) from T")); }
};

} // namespace

// A maker killed midway leaves its build beside the target: the next maker, in
// any container, builds the target and clears what the killed one left.
TEST_F(BuildingFiles, AKilledBuildIsClearedByTheNextOne)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.maker != Container::None && !containersWork()) {
            std::cout << "no containers here (unshare): " << c.name << " not run" << std::endl;
            continue;
        }
        {
            Builder killed(target, c.maker);
            ASSERT_EQ(killed.send("build"), "building");
            killed.kill();
        }
        ASSERT_FALSE(beside().isEmpty()) << "the killed build left its file";
        for (const QString& lock : held()) ASSERT_TRUE(released(dir.filePath(lock)));
        ASSERT_FALSE(QFile::exists(target));
        Builder next(target, c.next);
        ASSERT_EQ(next.send("build"), "building");
        EXPECT_EQ(next.send("finish"), "built");
        EXPECT_TRUE(valuesOfT().contains(QStringLiteral("\n1\n"))) << valuesOfT().toStdString();
        EXPECT_EQ(beside(), QStringList()) << "the killed build is cleared";
        ASSERT_TRUE(QFile::remove(target));
    }
}

// A build whose maker still works on it is left alone by another maker of the
// same target, in whatever container: the other one makes the target, and the
// first is then told the file exists, leaving nothing behind.
TEST_F(BuildingFiles, ABuildWhoseMakerLivesIsLeftAlone)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.maker != Container::None && !containersWork()) continue;
        Builder first(target, c.maker);
        ASSERT_EQ(first.send("build"), "building");
        const QStringList building = beside();
        {
            Builder second(target, c.next);
            ASSERT_EQ(second.send("build"), "building");
            for (const QString& name : building)
                EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString() << " was removed under its maker";
            EXPECT_EQ(second.send("finish"), "built");
        }
        const QString refused = first.send("finish");
        EXPECT_TRUE(refused.startsWith("error 4060") && refused.contains("exists already")) << refused.toStdString();
        EXPECT_TRUE(valuesOfT().contains(QStringLiteral("\n1\n"))) << valuesOfT().toStdString();
        EXPECT_EQ(beside(), QStringList());
        ASSERT_TRUE(QFile::remove(target));
    }
}

// Two makers of one target finishing at the same moment: one makes it, the other
// is told the file exists; nothing else is left beside it.
TEST_F(BuildingFiles, TwoMakersAtOnceOneWins)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.maker != Container::None && !containersWork()) continue;
        for (int round = 0; round < 5; ++round) {
            Builder one(target, c.maker), other(target, c.next);
            one.post("build");
            other.post("build");
            ASSERT_EQ(one.answer(), "building");
            ASSERT_EQ(other.answer(), "building");
            one.post("finish");
            other.post("finish");
            QStringList answers{one.answer(), other.answer()};
            answers.sort();
            EXPECT_EQ(answers.value(0), "built") << answers.join(" | ").toStdString();
            EXPECT_TRUE(answers.value(1).startsWith("error 4060") && answers.value(1).contains("exists already"))
                << answers.join(" | ").toStdString();
            EXPECT_TRUE(valuesOfT().contains(QStringLiteral("\n1\n"))) << valuesOfT().toStdString();
            EXPECT_EQ(beside(), QStringList());
            ASSERT_TRUE(QFile::remove(target));
        }
    }
}

// A new name the disk did not take (the folder's sync failed) may be gone after
// a power cut: the make fails, the name is taken back and nothing is left, so
// that nobody is told of a set, or a copy kept as a backup, that may vanish.
TEST_F(BuildingFiles, ANameTheDiskDidNotTakeIsTakenBack)
{
    const QString source = dir.filePath(QStringLiteral("source.kvdb"));
    kvtsql::Connection::create(source)->execute(QStringLiteral("create table T (a int)\ninsert T values (1)"));
    const struct {
        const char* name;
        std::function<void()> make;
    } makes[] = {
        {"a set built", [&] { kvtsql::buildDatabaseFile(target, [](kvtsql::Connection&) { return true; }); }},
        {"a copy", [&] { kvtsql::Connection::open(source)->copyTo(target); }},
    };
    for (const auto& m : makes) {
        SCOPED_TRACE(m.name);
        try {
            const kvtsqltest::FolderSyncFails failing;
            m.make();
            ADD_FAILURE() << "made though its name may not survive a power cut";
        } catch (const kvtsql::SqlException& e) {
            EXPECT_EQ(e.errors.first().number, 4060);
            EXPECT_TRUE(e.errors.first().message.contains("could not be written to the disk")) << e.errors.first().message.toStdString();
        }
        EXPECT_FALSE(QFile::exists(target));
        QStringList left = beside();
        left.removeAll(QStringLiteral("source.kvdb"));
        EXPECT_EQ(left, QStringList());
        m.make();
        EXPECT_TRUE(QFile::exists(target)) << "made again once the disk takes it";
        ASSERT_TRUE(QFile::remove(target));
    }
}

// What a killed maker left beside a target of any name (one holding what a name
// pattern reads as one, or beginning with a dot) is cleared by the next make of
// it: a build nobody holds, and one an older program named by its process.
TEST_F(BuildingFiles, WhatAKilledMakerLeftIsClearedWhateverTheTargetsName)
{
    for (const char* name : {"plant [a].kvdb", "what?.kvdb", "*.kvdb", ".hidden.kvdb"}) {
        SCOPED_TRACE(name);
        const QString named = dir.filePath(QString::fromUtf8(name));
        const QString build = named + QStringLiteral(".0123456789abcdef.tmp");
        const QString older = named + QStringLiteral(".4194305.1.tmp");   // no process has that id
        const QStringList left{build, build + QStringLiteral("-wal"), build + QStringLiteral(".lock"), older};
        for (const QString& f : left) {
            QFile part(f);
            ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(kvtsql::buildDatabaseFile(named, [](kvtsql::Connection&) { return true; }));
        for (const QString& f : left) EXPECT_FALSE(QFile::exists(f)) << f.toStdString();
        EXPECT_TRUE(QFile::exists(named));
    }
}

// A maker killed after its build took the target's name, before it removed its
// lock file, leaves the lock file beside a whole set: the next make of the name,
// refused as the file exists, clears it even so.
TEST_F(BuildingFiles, ALockFileLeftBesideAWholeSetIsClearedByTheNextMake)
{
    ASSERT_TRUE(kvtsql::buildDatabaseFile(target, [](kvtsql::Connection&) { return true; }));
    const QString lock = target + QStringLiteral(".0123456789abcdef.tmp.lock");
    {
        QFile left(lock);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    }
    try {
        kvtsql::buildDatabaseFile(target, [](kvtsql::Connection&) { return true; });
        ADD_FAILURE() << "made over an existing file";
    } catch (const kvtsql::SqlException& e) {
        EXPECT_TRUE(e.errors.first().message.contains("exists already")) << e.errors.first().message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_TRUE(QFile::exists(target));
}

// A live build of another target whose name is this one's and a number
// ("new.kvdb.4194305", its build named with 16 random digits) is not taken for
// what an older program left ("<target>.<process>.<n>.tmp") and removed.
TEST_F(BuildingFiles, ALiveBuildOfALongerNameIsLeftAlone)
{
    const QString other = target + QStringLiteral(".4194305.1234567890123456.tmp");
    for (const QString& f : {other, other + QStringLiteral(".lock")}) {
        QFile part(f);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    }
    const int held = ::open(QFile::encodeName(other + QStringLiteral(".lock")).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << "its maker holds it";
    ASSERT_TRUE(kvtsql::buildDatabaseFile(target, [](kvtsql::Connection&) { return true; }));
    EXPECT_TRUE(QFile::exists(other)) << "removed under its maker";
    ::close(held);
}
