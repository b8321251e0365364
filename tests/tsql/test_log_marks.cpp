// A log left beside a name (its program killed) is replayed only into the file it
// belongs to: never into a new set, a backup renamed, copied or copied over in
// place under that name, nor brought by korvane-sql into a set it is not of;
// and a set moved with its log (mv, to another folder or disk) still takes it.
// The programs are real processes, killed as a crash would end them.
#include "ProgramSessions.h"
#include "TsqlTestUtil.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using kvtsqltest::runTool;
using kvtsqltest::Session;
using kvtsqltest::takeLog;

QString valuesIn(const QString& file) { return runTool(file, QStringLiteral("select a from T order by a")); }

QString values(std::initializer_list<int> list)
{
    QString out = QStringLiteral("a\n");
    for (int v : list) out += QString::number(v) + u'\n';
    return out + QStringLiteral("(%1 rows affected)\n").arg(list.size());
}

// What a file holds (empty when it is not there).
QByteArray digest(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex() : QByteArray();
}

// A shell command on files, as a user types it (cp, cp -a, mv).
void shell(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ' ' << args.join(u' ').toStdString() << ": "
                               << p.readAllStandardError().toStdString();
}

bool rename(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A program that saves the values on the set and is killed: its log is left beside the name.
void killedAfterSaving(const QString& set, std::initializer_list<int> saved, const QString& renameTo = QString())
{
    Session a(set);
    ASSERT_EQ(a.send("open"), "opened 0");
    for (int v : saved) ASSERT_EQ(a.send(QStringLiteral("exec 0 insert T values (%1)").arg(v)), "ok");
    if (!renameTo.isEmpty()) {
        ASSERT_TRUE(rename(set, renameTo));
    }
    a.kill();
    ASSERT_TRUE(QFileInfo::exists(set + "-wal"));
}

class LogMarks : public ::testing::Test {
protected:
    void SetUp() override
    {
        set = dir.filePath(QStringLiteral("set.kvdb"));
        kvtsql::Connection::create(set)->execute(QStringLiteral("create table T (a int)"));
        ASSERT_EQ(runTool(set, "insert T values (1)"), "") << "the set was written through a log once";
    }

    // Opening the set is refused in words, and neither the file nor its log is touched.
    void expectRefused(const QString& file)
    {
        const QByteArray before = digest(file), log = digest(file + "-wal");
        const QString refused = runTool(file, QStringLiteral("select count(*) from T"));
        EXPECT_TRUE(refused.contains("Nothing was changed") && refused.contains("--take-log")) << refused.toStdString();
        Session b(file);
        EXPECT_EQ(b.send("open"), "error 9001");
        EXPECT_EQ(digest(file), before) << "the file as it was put there";
        EXPECT_EQ(digest(file + "-wal"), log) << "the log as it was left";
    }

    QTemporaryDir dir;
    QString set;
};

} // namespace

// A set renamed away while its program saves, the program killed: what is put
// under the old name next never takes the log left there, and the log brought
// into the renamed set gives back every save.
TEST_F(LogMarks, AFileUnderTheNameOfAKilledProgramsSetNeverTakesItsLog)
{
    enum class Put { MadeAnew, BackupRenamed, BackupCopied, BackupCopiedWithMarks };
    const struct {
        const char* name;
        Put put;
    } cases[] = {{"a new set", Put::MadeAnew},
                 {"a backup renamed there", Put::BackupRenamed},
                 {"a backup copied there", Put::BackupCopied},
                 {"a backup copied there with its marks", Put::BackupCopiedWithMarks}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sub = dir.filePath(QString::number(int(c.put)));
        ASSERT_TRUE(QDir().mkdir(sub));
        const QString file = sub + "/set.kvdb", moved = sub + "/moved.kvdb", backup = sub + "/backup.kvdb";
        shell("cp", {"-a", set, file});
        // a backup of the set's earlier state, with the marks it had then
        shell("cp", {"-a", file, backup});
        killedAfterSaving(file, {2, 3}, moved);
        if (c.put == Put::MadeAnew) {
            try {
                kvtsql::Connection::create(file);
                ADD_FAILURE() << "a new set was made over another file's log";
            } catch (const kvtsql::SqlException& e) {
                EXPECT_EQ(e.errors.first().number, 9001) << e.what();
            }
            EXPECT_FALSE(QFileInfo::exists(file));
        } else {
            if (c.put == Put::BackupRenamed) {
                ASSERT_TRUE(rename(backup, file));
            } else {
                shell("cp", c.put == Put::BackupCopied ? QStringList{backup, file} : QStringList{"-a", backup, file});
            }
            expectRefused(file);
            if (c.put == Put::BackupCopiedWithMarks) {
                // the marked backup is not the set the log is of
                const auto [output, status] = takeLog(file + "-wal", backup);
                EXPECT_EQ(status, 1) << output.toStdString();
                EXPECT_TRUE(QFileInfo::exists(file + "-wal")) << "the log is left where it was";
            }
        }
        // the user moves the log away and brings it into the set it is of
        const QString kept = sub + "/kept-wal";
        ASSERT_TRUE(rename(file + "-wal", kept));
        QFile::remove(file + "-shm");
        const auto [output, status] = takeLog(kept, moved);
        EXPECT_EQ(status, 0) << output.toStdString();
        EXPECT_EQ(valuesIn(moved), values({1, 2, 3}));
        if (c.put != Put::MadeAnew) {
            EXPECT_EQ(valuesIn(file), values({1})) << "the backup as it was made";
        }
    }
}

// A program killed, then the set restored from a backup (copied over it in place
// or anew, with or without its marks): the log left by the killed program is never
// replayed over the backup; moved away, the backup opens as it was made.
TEST_F(LogMarks, ABackupRestoredAfterACrashNeverTakesTheCrashedLog)
{
    const QString plain = dir.filePath(QStringLiteral("plain.kvdb")), marked = dir.filePath(QStringLiteral("marked.kvdb"));
    shell("cp", {set, plain});
    shell("cp", {"-a", set, marked});
    const struct {
        const char* name;
        bool removeFirst;
        QStringList copy;
    } cases[] = {{"cp over the set", false, {plain, set}},
                 {"cp -a over the set", false, {"-a", marked, set}},
                 {"cp after rm", true, {plain, set}},
                 {"cp -a after rm", true, {"-a", marked, set}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(runTool(set, "delete T insert T values (1)"), "");
        killedAfterSaving(set, {4, 5});
        if (c.removeFirst) {
            ASSERT_TRUE(QFile::remove(set));
        }
        shell("cp", c.copy);
        expectRefused(set);
        QFile::remove(set + "-wal");
        QFile::remove(set + "-shm");
        EXPECT_EQ(valuesIn(set), values({1})) << "the backup as it was made";
    }
}

// A set whose program was killed, moved with its log by mv to another folder or
// another disk (mv keeps the marks): its saves are replayed where it lies now.
TEST_F(LogMarks, ASetMovedWithItsLogTakesItWhereItLiesNow)
{
    QTemporaryDir otherDisk(QStringLiteral("/dev/shm/kv-marks-XXXXXX"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    struct stat here, there;
    const bool secondDisk = otherDisk.isValid() && ::stat(QFile::encodeName(dir.path()).constData(), &here) == 0
                            && ::stat(QFile::encodeName(otherDisk.path()).constData(), &there) == 0
                            && here.st_dev != there.st_dev;
    int saved = 10;
    for (const QString& to : {folder, otherDisk.path()}) {
        SCOPED_TRACE(to.toStdString());
        if (to == otherDisk.path() && !secondDisk) {
            std::cout << "no second file system to move the set to\n";
            continue;
        }
        ASSERT_EQ(runTool(set, "delete T"), "");
        killedAfterSaving(set, {saved, saved + 1});
        shell("mv", {set, set + "-wal", set + "-shm", to});
        set = to + "/set.kvdb";
        EXPECT_EQ(valuesIn(set), values({saved, saved + 1}));
        saved += 10;
    }
}

// korvane-sql brings a kept log only into the set it is of: into the right one,
// into a copy made without marks (the user named it), never into another set.
TEST_F(LogMarks, AKeptLogIsBroughtOnlyIntoItsOwnSet)
{
    const QString moved = dir.filePath(QStringLiteral("moved.kvdb")), other = dir.filePath(QStringLiteral("other.kvdb"));
    const QString unmarked = dir.filePath(QStringLiteral("unmarked.kvdb")), kept = dir.filePath(QStringLiteral("kept-wal"));
    shell("cp", {"-a", set, other});
    ASSERT_EQ(runTool(other, "insert T values (7)"), "") << "another set, written on its own";
    const struct {
        const char* name;
        QString into;
        int status;
        QString after;
    } cases[] = {{"another set", other, 1, values({1, 7})},
                 {"a copy without marks", unmarked, 0, values({1, 2})},
                 {"its own set", moved, 0, values({1, 2})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : {moved, unmarked, kept}) QFile::remove(f);
        ASSERT_EQ(runTool(set, "delete T insert T values (1)"), "");
        killedAfterSaving(set, {2}, moved);
        shell("cp", {moved, unmarked});
        ASSERT_TRUE(rename(set + "-wal", kept));
        QFile::remove(set + "-shm");
        const QByteArray before = digest(c.into);
        const auto [output, status] = takeLog(kept, c.into);
        EXPECT_EQ(status, c.status) << output.toStdString();
        if (c.status != 0) {
            EXPECT_TRUE(QFileInfo::exists(kept)) << "the log is left where it was kept";
            EXPECT_EQ(digest(c.into), before) << "and the set as it was";
        }
        EXPECT_EQ(valuesIn(c.into), c.after);
        ASSERT_TRUE(rename(moved, set));
    }
}

// A program killed after its file was marked with a new generation of the log and
// before the log's header went out (the kill is the file layer's, at the n-th mark):
// the log still holds the generation before (wholly in the file already), or is
// new and empty; the set opens with every save and is written on.
TEST_F(LogMarks, AKillBetweenTheMarkAndTheLogsHeaderLosesNothing)
{
    auto killedAtMark = [&](int mark, const QString& script) {
        const kvtsqltest::Ended ended = kvtsqltest::endedAt(set, {QStringLiteral("--end-after-log-mark"), QString::number(mark)},
                                                            {QStringLiteral("open"), QStringLiteral("exec 0 ") + script});
        ASSERT_TRUE(ended.killed) << ended.output.toStdString();
        ASSERT_TRUE(QFileInfo::exists(set + "-wal"));
    };
    // the first commit marks a log made anew, and the program ends before its header
    killedAtMark(1, QStringLiteral("insert T values (2)"));
    EXPECT_EQ(valuesIn(set), values({1})) << "the empty log replays nothing";
    // saves enough to be written back and the log started again at the next commit:
    // the program ends between that mark and the header
    killedAtMark(2, QStringLiteral("create table B (t nvarchar(4000)) declare @i int set @i = 0 "
                                   "while @i < 3000 begin insert B values (replicate('x', 4000)) set @i = @i + 1 end"));
    // a second program saves and writes that log back (the one still beside the file)
    // before starting it again, and is killed: the log is the set's all the same
    {
        Session second(set);
        ASSERT_EQ(second.send("open"), "opened 0");
        const QFileInfo file(set);
        const QDateTime before = file.lastModified();
        int more = 0;
        while (QFileInfo(set).lastModified() == before && more < 3000)
            ASSERT_EQ(second.send(QStringLiteral("exec 0 insert T values (%1)").arg(100 + more++)), "ok");
        second.kill();
        const QString all = runTool(set, QStringLiteral("select count(*) from T where a >= 100"));
        EXPECT_EQ(all, QStringLiteral("\n%1\n(1 rows affected)\n").arg(more));
        ASSERT_EQ(runTool(set, QStringLiteral("delete T where a >= 100")), "");
    }
    const QString saved = runTool(set, QStringLiteral("select count(*) from B"));
    EXPECT_FALSE(saved.startsWith("Msg")) << saved.toStdString();
    EXPECT_FALSE(saved.startsWith("\n0\n")) << "every save before the kill: " << saved.toStdString();
    EXPECT_FALSE(saved.startsWith("\n3000\n")) << "the program ended before its last save: " << saved.toStdString();
    EXPECT_EQ(runTool(set, "insert T values (3)"), "") << "and the set is written on";
    EXPECT_EQ(valuesIn(set), values({1, 3}));
}

// A copy of the set's log taken earlier (of the generation the log holds now, or
// of the one before the log started again) and brought back after later saves were
// written back into the file: replayed, it would put older pages over them. It is
// refused beside the set and by korvane-sql, and the set keeps every save.
TEST_F(LogMarks, AnEarlierCopyOfTheSetsLogIsNeverReplayedOverLaterSaves)
{
    auto generation = [](const QString& log) {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.seek(16) ? f.read(8) : QByteArray();
    };
    const struct {
        const char* name;
        bool startsAgain;
    } cases[] = {{"the generation the log holds now", false}, {"the generation before", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sub = dir.filePath(QString::number(int(c.startsAgain)));
        ASSERT_TRUE(QDir().mkdir(sub));
        const QString file = sub + "/set.kvdb", earlier = sub + "/earlier-wal";
        shell("cp", {"-a", set, file});
        ASSERT_EQ(runTool(file, "create table B (a int, t varchar(max))"), "");
        int saved = 0;
        {
            Session a(file);
            ASSERT_EQ(a.send("open"), "opened 0");
            auto save = [&](int times) {
                for (int i = 0; i < times; ++i)
                    ASSERT_EQ(a.send(QStringLiteral("exec 0 insert B values (%1, replicate('x', 20000))").arg(++saved)), "ok");
            };
            // until the log was written back whole and started again in place
            save(1);
            for (const QByteArray first = generation(file + "-wal"); generation(file + "-wal") == first && saved < 3000;) save(1);
            save(5);
            ASSERT_TRUE(QFile::copy(file + "-wal", earlier));
            if (c.startsAgain)
                for (const QByteArray now = generation(file + "-wal"); generation(file + "-wal") == now && saved < 6000;) save(1);
            save(20);
            ASSERT_EQ(a.end(), 0) << "its closing writes the log back whole";
        }
        const QString all = QStringLiteral("\n%1\n(1 rows affected)\n").arg(saved);
        ASSERT_EQ(runTool(file, "select count(*) from B"), all);
        const QByteArray before = digest(file);
        const auto [output, status] = takeLog(earlier, file);
        EXPECT_EQ(status, 1) << output.toStdString();
        EXPECT_TRUE(QFileInfo::exists(earlier)) << "the copy is left where it was";
        EXPECT_EQ(digest(file), before);
        ASSERT_TRUE(QFile::copy(earlier, file + "-wal"));
        expectRefused(file);
        QFile::remove(file + "-wal");
        QFile::remove(file + "-shm");
        EXPECT_EQ(runTool(file, "select count(*) from B"), all);
    }
}

// A write-back that stops at a reader's snapshot is never synced; another program's
// write-back then ends the mark's, and the log starts again. The first program's
// next write-back, stopped at a reader again, is killed: the file has changed since
// the mark, under a write-back of the set's own log, and the set opens with every save.
TEST_F(LogMarks, AWriteBackStoppedAtAReaderAndKilledLeavesTheLogTheSets)
{
    ASSERT_EQ(runTool(set, "create table B (a int, t varchar(max))"), "");
    Session a(set), reader(set, QStringLiteral("kv-stock-session")), other(set);
    for (Session* s : {&a, &reader, &other}) ASSERT_EQ(s->send("open"), "opened 0");
    int saved = 0;
    auto save = [&](Session& s, int times) {
        for (int i = 0; i < times; ++i)
            ASSERT_EQ(s.send(QStringLiteral("exec 0 insert B values (%1, replicate('x', 20000))").arg(++saved)), "ok");
    };
    auto generation = [&] {
        QFile f(set + "-wal");
        return f.open(QIODevice::ReadOnly) && f.seek(16) ? f.read(8) : QByteArray();
    };
    // saves enough for a write-back, which stops where the reader reads
    auto writtenBackUpToTheReader = [&] {
        save(a, 10);
        ASSERT_EQ(reader.send("exec 0 begin; select count(*) from B;"), "ok");
        save(a, 220);
    };
    writtenBackUpToTheReader();
    ASSERT_EQ(reader.send("exec 0 commit"), "ok");
    for (const QByteArray first = generation(); generation() == first && saved < 3000;) save(other, 1);
    writtenBackUpToTheReader();
    a.kill();
    reader.kill();
    other.kill();
    EXPECT_EQ(runTool(set, "select count(*) from B"), QStringLiteral("\n%1\n(1 rows affected)\n").arg(saved));
}

// A program other than ours (SQLite as it comes) writes the log back, or starts it
// again, while ours saves; both are killed. The set no longer fits its mark, and
// opening it is refused; the words of the refusals lead to every acknowledged save:
// the log moved away, korvane-sql refuses it for the set and names a plain copy
// of the set to bring it into.
TEST_F(LogMarks, ALogLeftAfterAStockProgramsWriteBackIsBroughtInByTheWordsGiven)
{
    for (const char* writeBack : {"passive", "truncate"}) {
        SCOPED_TRACE(writeBack);
        const QString sub = dir.filePath(QString::fromLatin1(writeBack));
        ASSERT_TRUE(QDir().mkdir(sub));
        const QString file = sub + "/set.kvdb", kept = sub + "/kept-wal";
        shell("cp", {"-a", set, file});
        {
            Session ours(file), stock(file, QStringLiteral("kv-stock-session"));
            ASSERT_EQ(ours.send("open"), "opened 0");
            ASSERT_EQ(stock.send("open"), "opened 0");
            ASSERT_EQ(ours.send("exec 0 insert T values (2)"), "ok");
            ASSERT_EQ(stock.send(QStringLiteral("exec 0 insert into T values (3); pragma wal_checkpoint(%1);").arg(writeBack)), "ok");
            ASSERT_EQ(stock.send("exec 0 insert into T values (4)"), "ok");
            ASSERT_EQ(ours.send("exec 0 insert T values (5)"), "ok");
            ours.kill();
            stock.kill();
        }
        const QString refused = runTool(file, "select count(*) from T");
        if (!refused.contains("Nothing was changed")) {
            // the set still fits its mark: the log is simply replayed
            EXPECT_EQ(valuesIn(file), values({1, 2, 3, 4, 5}));
            continue;
        }
        ASSERT_TRUE(rename(file + "-wal", kept));
        QFile::remove(file + "-shm");
        const auto [words, status] = takeLog(kept, file);
        ASSERT_EQ(status, 1) << words.toStdString();
        const QString copy = file + ".copy";
        ASSERT_TRUE(words.contains(QStringLiteral("cp '%1' '%2' && korvane-sql --take-log '%3' '%2'").arg(file, copy, kept)))
            << words.toStdString();
        shell("cp", {file, copy});
        const auto [output, taken] = takeLog(kept, copy);
        EXPECT_EQ(taken, 0) << output.toStdString();
        EXPECT_EQ(valuesIn(copy), values({1, 2, 3, 4, 5}));
    }
}

// An attribute under the mark's name that is no mark (too short, too long, random
// bytes of a mark's size) never lets another set's log in.
TEST_F(LogMarks, AnAttributeThatIsNoMarkNeverLetsAnotherSetsLogIn)
{
    const QString other = dir.filePath(QStringLiteral("other.kvdb"));
    shell("cp", {set, other});
    QByteArray random(4000, '\0');
    for (int i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251);
    const struct {
        const char* name;
        int size;
    } cases[] = {{"too short", 5}, {"a mark's size, random bytes", 33}, {"the size of a mark with its reach", 41}, {"too long", 200},
                 {"far too long", 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        killedAfterSaving(other, {2});
        QFile::remove(set + "-shm");
        ASSERT_TRUE(rename(other + "-wal", set + "-wal"));
        ASSERT_EQ(::setxattr(QFile::encodeName(set).constData(), "user.korvane.log", random.constData(), size_t(c.size), 0), 0);
        expectRefused(set);
        QFile::remove(set + "-wal");
        QFile::remove(set + "-shm");
        EXPECT_EQ(valuesIn(set), values({1}));
    }
}

// A set built anew, written without waiting on the disk at each commit, is
// marked as a set its program closed is: the last write-back of its log ended,
// with the file's size and time of change as it left them.
TEST_F(LogMarks, ASetBuiltAnewIsMarkedAsItsLastWriteBackLeftIt)
{
    const QString built = dir.filePath(QStringLiteral("built.kvdb"));
    ASSERT_TRUE(kvtsql::buildDatabaseFile(built, [](kvtsql::Connection& c) {
        return c.execute(QStringLiteral("create table T (a int)\ninsert T values (1)")).errors.isEmpty();
    }));
    const QByteArray name = QFile::encodeName(built);
    unsigned char mark[41] = {};
    const ssize_t n = ::getxattr(name.constData(), "user.korvane.log", mark, sizeof mark);
    if (n < 0 && errno == ENOTSUP) GTEST_SKIP() << "this file system keeps no marks";
    ASSERT_EQ(n, ssize_t(sizeof mark));
    EXPECT_EQ(mark[16] & 2, 0) << "a write-back left under way";
    struct stat st;
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    qint64 size = 0, modified = 0;
    std::memcpy(&size, mark + 17, 8);
    std::memcpy(&modified, mark + 25, 8);
    EXPECT_EQ(size, qint64(st.st_size));
    EXPECT_EQ(modified, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    EXPECT_EQ(valuesIn(built), values({1}));
}

// A log or index beside the set that is a symbolic link (the set's own, moved away
// and linked back): refused in words, nothing touched; once the link is gone (the
// log brought in) the set opens with every save.
TEST_F(LogMarks, ALogOrIndexThatIsASymbolicLinkIsRefusedInWords)
{
    for (const char* end : {"-wal", "-shm"}) {
        const QString suffix = QLatin1String(end);
        SCOPED_TRACE(suffix.toStdString());
        ASSERT_EQ(runTool(set, "delete T insert T values (1)"), "");
        killedAfterSaving(set, {2, 3});
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere") + suffix);
        ASSERT_TRUE(rename(set + suffix, elsewhere));
        ASSERT_TRUE(QFile::link(elsewhere, set + suffix));
        const QByteArray before = digest(set), linked = digest(elsewhere);
        const QString refused = runTool(set, QStringLiteral("select count(*) from T"));
        EXPECT_TRUE(refused.contains("is a symbolic link") && refused.contains(elsewhere) && refused.contains("Remove the link"))
            << refused.toStdString();
        {
            Session b(set);
            EXPECT_EQ(b.send("open"), "error 9001");
        }
        EXPECT_EQ(digest(set), before);
        EXPECT_EQ(digest(elsewhere), linked);
        EXPECT_TRUE(QFileInfo(set + suffix).isSymLink());
        ASSERT_TRUE(QFile::remove(set + suffix));
        if (suffix == QLatin1String("-wal")) {
            ASSERT_TRUE(QFile::remove(set + "-shm"));
            const auto [output, status] = takeLog(elsewhere, set);
            EXPECT_EQ(status, 0) << output.toStdString();
        } else {
            ASSERT_TRUE(QFile::remove(elsewhere));
        }
        EXPECT_EQ(valuesIn(set), values({1, 2, 3}));
    }
}

// A program killed inside a write-back of its log into the set (at its n-th page
// written back): reopened, the set holds every save; a backup of another size
// copied over the set in place meanwhile never takes that log.
TEST_F(LogMarks, AKillInsideAWriteBackIsRecoveredButNeverReplayedOverABackup)
{
    const QString backup = dir.filePath(QStringLiteral("backup.kvdb")), grown = dir.filePath(QStringLiteral("grown.kvdb"));
    shell("cp", {"-a", set, backup});
    ASSERT_EQ(runTool(set, "create table B (t varchar(3000)) declare @i int set @i = 0 "
                           "while @i < 1000 begin insert B values (replicate('z', 3000)) set @i = @i + 1 end"),
              "");
    shell("cp", {"-a", set, grown});
    for (const int page : {1, 400, 1200}) {
        for (const bool copiedOver : {false, true}) {
            SCOPED_TRACE(QStringLiteral("page %1%2").arg(page).arg(copiedOver ? ", backup copied over" : "").toStdString());
            for (const char* beside : {"-wal", "-shm"}) QFile::remove(set + QLatin1String(beside));
            QFile::remove(set);
            shell("cp", {"-a", grown, set});
            const kvtsqltest::Ended ended = kvtsqltest::endedAt(
                set, {QStringLiteral("--end-writing-back"), QString::number(page)},
                {QStringLiteral("open"), QStringLiteral("exec 0 begin tran declare @i int set @i = 0 while @i < 1500 begin "
                                                        "insert B values (replicate('y', 3000)) set @i = @i + 1 end commit")});
            ASSERT_TRUE(ended.killed) << ended.output.toStdString();
            ASSERT_TRUE(QFileInfo::exists(set + "-wal"));
            if (copiedOver) {
                shell("cp", {backup, set});
                expectRefused(set);
            } else {
                EXPECT_EQ(runTool(set, "select count(*) from B"), "\n2500\n(1 rows affected)\n");
            }
        }
    }
}
