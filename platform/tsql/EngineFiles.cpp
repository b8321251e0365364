// New database files (a made account set, a copy) are built under a name of
// their own beside their target and take the target's name only when complete;
// a log kept aside is brought back into its set.
#include "EngineImpl.h"
#include "LogMarks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace kvtsql {

namespace {

[[noreturn]] void cannotMake(const QString& file, const QString& reason)
{
    throw SqlException(4060, QStringLiteral("Cannot open database \"%1\": %2.").arg(file, reason));
}

QString existsAlready() { return QStringLiteral("the file exists already"); }

} // namespace

QString buildingFileName(const QString& target)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("%1.%2.%3.tmp").arg(target, QString::number(qint64(getpid())), QString::number(++counter));
}

void removeDatabaseFiles(const QString& file)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(file + suffix);
}

void removeAbandonedBuilds(const QString& target)
{
    // a build whose process still runs (or cannot be asked) is left alone
    const QFileInfo info(target);
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.(\\d+)\\.\\d+\\.tmp$").arg(QRegularExpression::escape(info.fileName())));
    const QDir dir = info.absoluteDir();
    for (const QString& name : dir.entryList({info.fileName() + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        removeDatabaseFiles(dir.filePath(name));
    }
}

namespace {

// The built file's content on the disk before it takes the target's name, so
// that a power cut never leaves the name on a file short of it.
void syncToDisk(const QString& built, const QString& target)
{
    const int fd = open(QFile::encodeName(built).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        const int code = errno;
        if (fd >= 0)
            close(fd);
        removeDatabaseFiles(built);
        cannotMake(target, QString::fromLocal8Bit(strerror(code)));
    }
    close(fd);
}

} // namespace

void moveIntoPlace(const QString& built, const QString& target)
{
    syncToDisk(built, target);
    const QByteArray from = QFile::encodeName(built), to = QFile::encodeName(target);
    int rc = renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // a file system without the rename that keeps an existing name: a hard link keeps it too
        rc = link(from.constData(), to.constData());
        if (rc == 0)
            unlink(from.constData());
    }
    if (rc != 0) {
        const int code = errno;
        removeDatabaseFiles(built);
        cannotMake(target, code == EEXIST ? existsAlready() : QString::fromLocal8Bit(strerror(code)));
    }
    // the new name survives a power cut as the file's content does
    const int dir = open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

bool buildDatabaseFile(const QString& target, const std::function<bool(Connection&)>& fill)
{
    if (QFileInfo::exists(target))
        cannotMake(target, existsAlready());
    removeAbandonedBuilds(target);
    const QString built = buildingFileName(target);
    try {
        // closed (its log written back into the file and removed) before it is named
        std::unique_ptr<Connection> connection = Connection::create(built);
        // Nobody opens the file before it is named, so its many small commits
        // are not each waited onto the disk: the whole file is, once, before it is named.
        sqlite3_exec(connection->impl()->db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        const bool filled = fill(*connection);
        // The last write-back of the log, as the connection closes, is synced as
        // any other set's is: only then does the file's mark record it ended,
        // with the file as it left it (LogMarks.h).
        sqlite3_exec(connection->impl()->db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        connection.reset();
        if (!filled) {
            removeDatabaseFiles(built);
            return false;
        }
    } catch (...) {
        removeDatabaseFiles(built);
        throw;
    }
    moveIntoPlace(built, target);
    return true;
}

namespace {

// The whole copies of kept logs beside the set that a call of takeLog, ended
// before it named one as the set's log, left there.
QStringList wholeCopiesBeside(const QString& set)
{
    const QFileInfo info(set);
    const QDir folder(info.absolutePath());
    QStringList found;
    for (const QString& name : folder.entryList({info.fileName() + QStringLiteral("-wal.moved-*-in")}, QDir::Files))
        found << folder.filePath(name);
    return found;
}

bool sameContent(const QString& a, const QString& b)
{
    QFile one(a), other(b);
    return one.size() == other.size() && one.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly)
        && one.readAll() == other.readAll();
}

QString copyBeingBroughtIn(const QString& copy, const QString& file)
{
    return QStringLiteral("\"%1\" beside it is a whole copy of a log that \"korvane-sql --take-log\" was bringing into "
                          "it from another disk when it was ended, and it holds saves that are not in the set yet. "
                          "Nothing was changed. Run the same \"korvane-sql --take-log\" again, or give this copy as "
                          "its log: korvane-sql --take-log \"%1\" \"%2\"")
        .arg(copy, file);
}

} // namespace

QString besideTheSetRefusal(const QString& file, const QString& path)
{
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QFileInfo beside(path + suffix);
        if (!beside.isSymLink()) continue;
        const QString target = beside.symLinkTarget();
        if (suffix == QLatin1String("-shm"))
            return QStringLiteral("the log's index \"%1\" beside it is a symbolic link (to \"%2\"); a program uses "
                                  "only an index that lies beside the set as a file of its own. Nothing was changed. "
                                  "Remove the link: the index is made anew from the log")
                .arg(beside.filePath(), target);
        return QStringLiteral("the log \"%1\" beside it is a symbolic link (to \"%2\"); a program writes and replays "
                              "only a log that lies beside the set as a file of its own. Nothing was changed. Remove "
                              "the link; if the log it leads to holds this set's saves, bring it in with korvane-sql "
                              "--take-log \"%2\" \"%3\"")
            .arg(beside.filePath(), target, file);
    }
    const QStringList copies = wholeCopiesBeside(path);
    return copies.isEmpty() ? QString() : copyBeingBroughtIn(copies.first(), file);
}

namespace {

// A whole copy of the kept log beside the set, on disk before it is named: a
// log on another disk (the set was moved to it) cannot be given a name here. It
// is written under a name of its own and named "<set>-wal.moved-<process>-in" only
// when whole; a copy left whole by a call killed before is used again, so no
// second copy of the same log is left to be brought in later over newer saves.
QByteArray copyBeside(const QByteArray& from, const QString& set)
{
    QFile source(QFile::decodeName(from));
    if (!source.open(QIODevice::ReadOnly)) return {};
    const QByteArray content = source.readAll();
    const QFileInfo info(set);
    for (const QString& name : wholeCopiesBeside(set))
        if (sameContent(name, source.fileName())) return QFile::encodeName(name);
    const QByteArray wal = QFile::encodeName(set + QStringLiteral("-wal"));
    const QByteArray building = wal + ".taking-" + QByteArray::number(::getpid());
    const QByteArray whole = wal + ".moved-" + QByteArray::number(::getpid()) + "-in";
    const int out = ::open(building.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return {};
    bool written = true;
    for (qsizetype done = 0; written && done < content.size();) {
        const ssize_t n = ::write(out, content.constData() + done, size_t(content.size() - done));
        written = n > 0;
        done += written ? n : 0;
    }
    written = written && ::fsync(out) == 0;
    ::close(out);
    if (!written || ::renameat2(AT_FDCWD, building.constData(), AT_FDCWD, whole.constData(), RENAME_NOREPLACE) != 0) {
        const int code = errno;
        ::unlink(building.constData());
        errno = code;
        return {};
    }
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return whole;
}

} // namespace

void Connection::takeLog(const QString& log, const QString& databaseFile)
{
    if (!QFileInfo(databaseFile).isFile()) cannotMake(databaseFile, QStringLiteral("the file does not exist"));
    const QString path = realFilePath(databaseFile);
    const QByteArray wal = QFile::encodeName(path + QStringLiteral("-wal"));
    if (QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-shm")))
        cannotMake(databaseFile, QStringLiteral("a log lies beside it already: close every program that has it open (a log "
                                                "left by a program that ended without closing is replayed by opening the set "
                                                "once), then bring the kept log in"));
    if (!QFileInfo(log).isFile()) {
        const QFileInfo set(path);
        const QStringList beside = QDir(set.absolutePath()).entryList({set.fileName() + QStringLiteral("-wal.moved-*")}, QDir::Files);
        if (!beside.isEmpty())
            cannotMake(databaseFile, QStringLiteral("there is no log \"%1\"; one kept beside the set, \"%2\", may be brought in")
                                         .arg(log, set.absolutePath() + u'/' + beside.first()));
        cannotMake(databaseFile, QStringLiteral("there is no log \"%1\": a log brought in once is no longer where it was "
                                                "kept, and opening the set replays what it holds")
                                     .arg(log));
    }
    QFile kept(log);
    unsigned char magic[4] = {};
    if (!kept.open(QIODevice::ReadOnly) || kept.read(reinterpret_cast<char*>(magic), 4) != 4 || magic[0] != 0x37
        || magic[1] != 0x7f || magic[2] != 0x06 || (magic[3] & 0xfe) != 0x82)
        cannotMake(databaseFile, QStringLiteral("\"%1\" is no log of an account set").arg(log));
    kept.close();
    // a copy a call ended before left beside the set is brought in first, unless it
    // is this log or a copy of it (used again below)
    const QString keptPath = QFileInfo(log).canonicalFilePath();
    for (const QString& copy : wholeCopiesBeside(path))
        if (QFileInfo(copy).canonicalFilePath() != keptPath && !sameContent(copy, keptPath))
            cannotMake(databaseFile, copyBeingBroughtIn(copy, databaseFile));
    // only into the set it belongs to: its file's mark names the log's generation,
    // and a file without a mark takes it (the user named both)
    adoptKeptLog(log, databaseFile, path);
    // The kept log is moved beside the set, never copied there and kept too: once
    // it lies beside the set it is gone from where it was kept, so no later call
    // (after a kill, or a second time) brings the same saves back over newer ones.
    // Never over a log that came meanwhile.
    // the kept log itself, not a symbolic link to it that would be moved instead
    QByteArray from = QFile::encodeName(QFileInfo(log).canonicalFilePath());
    auto cannotPlace = [&](int code) {
        cannotMake(databaseFile, QStringLiteral("the log \"%1\" cannot be put beside it: %2")
                                     .arg(QFile::decodeName(from), QString::fromLocal8Bit(std::strerror(code))));
    };
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, wal.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EXDEV) cannotPlace(errno);
        // on another disk: a whole copy beside the set first, under a kept log's
        // name (a kill leaves one of the two, each whole, for the next call), and
        // the log kept there removed before the copy is named as the set's log
        const QByteArray local = copyBeside(from, path);
        if (local.isEmpty()) cannotPlace(errno);
        if (::unlink(from.constData()) != 0) {
            const int code = errno;
            ::unlink(local.constData());
            cannotPlace(code);
        }
        // the tests' kill between the removal of the kept log and the naming of its copy
        if (qEnvironmentVariableIsSet("KORVANE_TEST_END_TAKING_LOG_AFTER_REMOVING")) ::raise(SIGKILL);
        from = local;
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, wal.constData(), RENAME_NOREPLACE) != 0) cannotPlace(errno);
    }
    // a replay refused: the log goes back where it was kept
    auto putBack = [&] { ::renameat2(AT_FDCWD, wal.constData(), AT_FDCWD, from.constData(), RENAME_NOREPLACE); };
    std::unique_ptr<Connection> replay;
    try {
        replay = open(databaseFile);
    } catch (const SqlException&) {
        putBack();
        throw;
    }
    if (replay->readOnly()) {
        replay.reset();
        putBack();
        cannotMake(databaseFile, QStringLiteral("this user may not write it, nor the folder it lies in, or it has a second name"));
    }
    // opening replayed the log; the last program to close folds it into the file
}

} // namespace kvtsql
