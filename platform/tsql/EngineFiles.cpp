// New database files (a made account set, a copy) are built under a name of
// their own beside their target and take the target's name only when complete;
// a log kept aside is brought back into its set.
#include "EngineImpl.h"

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

void moveIntoPlace(const QString& built, const QString& target)
{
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
        const bool filled = fill(*connection);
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

void Connection::takeLog(const QString& log, const QString& databaseFile)
{
    if (!QFileInfo(databaseFile).isFile()) cannotMake(databaseFile, QStringLiteral("the file does not exist"));
    const QString path = realFilePath(databaseFile);
    const QByteArray wal = QFile::encodeName(path + QStringLiteral("-wal"));
    if (QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-shm")))
        cannotMake(databaseFile, QStringLiteral("a log lies beside it already: close every program that has it open (a log "
                                                "left by a program that ended without closing is replayed by opening the set "
                                                "once), then bring the kept log in"));
    QFile kept(log);
    unsigned char magic[4] = {};
    if (!kept.open(QIODevice::ReadOnly) || kept.read(reinterpret_cast<char*>(magic), 4) != 4 || magic[0] != 0x37
        || magic[1] != 0x7f || magic[2] != 0x06 || (magic[3] & 0xfe) != 0x82)
        cannotMake(databaseFile, QStringLiteral("\"%1\" is no log of an account set").arg(log));
    kept.close();
    // a second name of the kept log beside the set, never over a log that came meanwhile
    if (::link(QFile::encodeName(log).constData(), wal.constData()) != 0)
        cannotMake(databaseFile, QStringLiteral("the log \"%1\" cannot be put beside it: %2")
                                     .arg(log, QString::fromLocal8Bit(std::strerror(errno))));
    {
        std::unique_ptr<Connection> replay;
        try {
            replay = open(databaseFile);
        } catch (const SqlException&) {
            ::unlink(wal.constData());
            throw;
        }
        if (replay->readOnly()) {
            replay.reset();
            ::unlink(wal.constData());
            cannotMake(databaseFile, QStringLiteral("this user may not write it, nor the folder it lies in, or it has a second name"));
        }
        // opening replayed the log; the last program to close folds it into the file
    }
    QFile::remove(log);
}

} // namespace kvtsql
