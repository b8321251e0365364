// New database files (a made account set, a copy) are built under a name of
// their own beside their target and take the target's name only when complete;
// a log kept aside is brought back into its set.
#include "EngineImpl.h"
#include "FileNames.h"
#include "HeldFiles.h"
#include "KillPoints.h"
#include "LogMarks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <climits>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtsql {

namespace {

[[noreturn]] void cannotMake(const QString& file, const QString& reason)
{
    throw SqlException(4060, QStringLiteral("Cannot open database \"%1\": %2.").arg(file, reason));
}

QString existsAlready() { return QStringLiteral("the file exists already"); }

// The names of the files in folder that begin with prefix, taken as it is: a name
// filter would read "[", "*" and "?" in a set's own name as patterns, and leave
// out the files of a set whose name begins with a dot.
QStringList namesBeginningWith(const QDir& folder, const QString& prefix)
{
    QStringList names;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(prefix)) names << name;
    return names;
}

} // namespace

void removeDatabaseFiles(const QString& file)
{
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(file + suffix);
}

void removeAbandonedBuilds(const QString& target)
{
    const QFileInfo info(target);
    const QDir dir = info.absoluteDir();
    const QString escaped = QRegularExpression::escape(info.fileName());
    // a build whose maker no longer holds it (whatever ended it)
    static const QString heldPattern = QStringLiteral("^%1\\.[0-9a-f]{16}\\.tmp\\.lock$");
    const QRegularExpression held(heldPattern.arg(escaped));
    for (const QString& name : namesBeginningWith(dir, info.fileName() + u'.')) {
        if (!held.match(name).hasMatch()) continue;
        const QString lock = dir.filePath(name);
        removeWhenAbandoned(QFile::encodeName(lock), [&] { removeDatabaseFiles(lock.chopped(5)); });
    }
    // "<target>.<process>.<n>.tmp", left by a build of an older program, which
    // named them by its process: removed once no process has that id (a process id
    // has at most 7 digits and their count few, never the 16 random digits of a
    // build of "<target>.<digits>")
    const QRegularExpression older(QStringLiteral("^%1\\.(\\d{1,7})\\.\\d{1,10}\\.tmp$").arg(escaped));
    for (const QString& name : namesBeginningWith(dir, info.fileName() + u'.')) {
        const QRegularExpressionMatch m = older.match(name);
        if (!m.hasMatch()) continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
        removeDatabaseFiles(dir.filePath(name));
    }
}

BuildingFile::BuildingFile(const QString& target) : target(target)
{
    removeAbandonedBuilds(target);
    hold = HeldFile::create(QFile::encodeName(target) + '.', ".tmp.lock");
    if (!hold.valid()) cannotMake(target, QString::fromLocal8Bit(strerror(errno)));
    built = QFile::decodeName(hold.path().chopped(5));
}

BuildingFile::~BuildingFile()
{
    // what it left goes before its hold does
    if (!placed) removeDatabaseFiles(built);
    hold.remove();
}

void BuildingFile::moveIntoPlace()
{
    kvtsql::moveIntoPlace(built, target);
    placed = true;
}

namespace {

// Puts the folder's entries (a name just given) on the disk. False, errno set, when
// the disk did not take them: the name may then be gone after a power cut. A folder
// this user may not read, or a file system that syncs no folders, gives no answer
// and counts as done.
bool systemFolderSync(const QString& folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return true;
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int code = errno;
    ::close(dir);
    errno = code;
    return synced;
}

FolderSync syncFolder = systemFolderSync;

} // namespace

FolderSync replaceFolderSync(FolderSync sync)
{
    return std::exchange(syncFolder, sync ? sync : systemFolderSync);
}

void moveIntoPlace(const QString& built, const QString& target)
{
    const QByteArray from = QFile::encodeName(built), to = QFile::encodeName(target);
    // The built file's content on the disk before it takes the target's name, so
    // that a power cut never leaves the name on a file short of it.
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int code = errno;
        if (fd >= 0) ::close(fd);
        removeDatabaseFiles(built);
        cannotMake(target, QString::fromLocal8Bit(strerror(code)));
    }
    int rc = renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // a file system without the rename that keeps an existing name: a hard link keeps it too
        rc = link(from.constData(), to.constData());
        if (rc == 0)
            unlink(from.constData());
    }
    if (rc != 0) {
        const int code = errno;
        ::close(fd);
        removeDatabaseFiles(built);
        cannotMake(target, code == EEXIST ? existsAlready() : QString::fromLocal8Bit(strerror(code)));
    }
    // The file is made only once its name is on the disk too. When the disk does not
    // take it, the name is taken back and the make fails: a caller told the file was
    // made (a copy kept as a backup) never loses it to a power cut, and the next make
    // of the same name starts afresh.
    if (!syncFolder(QFileInfo(target).absolutePath())) {
        const int code = errno;
        if (nameLeadsTo(to, fd)) ::unlink(to.constData());
        ::close(fd);
        cannotMake(target, QStringLiteral("its name could not be written to the disk (%1); nothing was made")
                               .arg(QString::fromLocal8Bit(strerror(code))));
    }
    ::close(fd);
}

bool buildDatabaseFile(const QString& target, const std::function<bool(Connection&)>& fill)
{
    if (QFileInfo::exists(target)) {
        // a maker killed once its build had the name leaves its lock file: the next
        // make of the name clears it even so
        removeAbandonedBuilds(target);
        cannotMake(target, existsAlready());
    }
    BuildingFile building(target);
    const QString& built = building.name();
    {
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
        // not filled: what was built goes with the building
        if (!filled) return false;
    }
    building.moveIntoPlace();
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
    for (const QString& name : namesBeginningWith(folder, info.fileName() + QStringLiteral("-wal.moved-")))
        if (name.endsWith(QLatin1String("-in"))) found << folder.filePath(name);
    return found;
}

// The whole content of the file at path (a name as the file system holds it); null when it cannot be read.
QByteArray contentOf(const QByteArray& path)
{
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QByteArray();
    const bool opened = file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!opened) ::close(fd);
    QByteArray content = opened ? file.readAll() : QByteArray();
    if (opened && content.isNull()) content = QByteArray("");
    return content;
}

bool sameContent(const QString& a, const QByteArray& b)
{
    // files of different sizes are told apart without reading a log twice
    struct stat one, other;
    if (::stat(QFile::encodeName(a).constData(), &one) != 0 || ::stat(b.constData(), &other) != 0 || one.st_size != other.st_size)
        return false;
    const QByteArray content = contentOf(QFile::encodeName(a));
    return !content.isNull() && content == contentOf(b);
}

QString copyBeingBroughtIn(const QString& copy, const QString& file)
{
    return QStringLiteral("\"%1\" beside it is a whole copy of a log that \"korvane-sql --take-log\" was bringing into "
                          "it from another disk when it was ended, and it holds saves that are not in the set yet. "
                          "Nothing was changed. Run the same \"korvane-sql --take-log\" again, or give this copy as "
                          "its log: korvane-sql --take-log %3 %4")
        .arg(copy, file, shellWord(copy), shellWord(file));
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
                              "--take-log %3 %4")
            .arg(beside.filePath(), target, shellWord(target), shellWord(file));
    }
    const QStringList copies = wholeCopiesBeside(path);
    return copies.isEmpty() ? QString() : copyBeingBroughtIn(copies.first(), file);
}

namespace {

// A whole copy of the kept log beside the set, on disk before it is named: a
// log on another disk (the set was moved to it) cannot be given a name here. It
// is written under a name of its own, "<set>-wal.taking-<random>", held while it
// is written, and named "<set>-wal.moved-<random>-in" only when whole and on the
// disk, name included; a copy left whole by a call killed before is used again,
// so no second copy of the same log is left to be brought in later over newer
// saves. Unfinished copies nobody holds (their call was ended) are removed first.
QByteArray copyBeside(const QByteArray& from, const QString& set)
{
    const QByteArray content = contentOf(from);
    if (content.isNull()) return {};
    const QFileInfo info(set);
    for (const QString& name : wholeCopiesBeside(set))
        if (sameContent(name, from)) return QFile::encodeName(name);
    const QDir folder(info.absolutePath());
    for (const QString& name : namesBeginningWith(folder, info.fileName() + QStringLiteral("-wal.taking-")))
        removeWhenAbandoned(QFile::encodeName(folder.filePath(name)));
    const QByteArray wal = QFile::encodeName(set + QStringLiteral("-wal"));
    HeldFile building = HeldFile::create(wal + ".taking-", QByteArray());
    if (!building.valid()) return {};
    const int out = building.descriptor();
    bool written = true;
    for (qsizetype done = 0; written && done < content.size();) {
        const ssize_t n = ::write(out, content.constData() + done, size_t(content.size() - done));
        written = n > 0;
        done += written ? n : 0;
    }
    written = written && ::fsync(out) == 0;
    const QByteArray whole = wal + ".moved-" + building.randomPart() + "-in";
    if (!written || ::renameat2(AT_FDCWD, building.path().constData(), AT_FDCWD, whole.constData(), RENAME_NOREPLACE) != 0) {
        const int code = errno;
        building.remove();
        errno = code;
        return {};
    }
    // the kept log is removed next: only once its copy's name is sure to stay
    if (!syncFolder(info.absolutePath())) {
        const int code = errno;
        ::unlink(whole.constData());
        errno = code;
        return {};
    }
    return whole;
}

} // namespace

void Connection::takeLog(const QString& log, const QString& databaseFile)
{
    takeLog(QFile::encodeName(log), databaseFile);
}

void Connection::takeLog(const QByteArray& log, const QString& databaseFile)
{
    if (!QFileInfo(databaseFile).isFile()) cannotMake(databaseFile, QStringLiteral("the file does not exist"));
    const QString path = realFilePath(databaseFile);
    const QByteArray wal = QFile::encodeName(path + QStringLiteral("-wal"));
    if (QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-shm")))
        cannotMake(databaseFile, QStringLiteral("a log lies beside it already: close every program that has it open (a log "
                                                "left by a program that ended without closing is replayed by opening the set "
                                                "once), then bring the kept log in"));
    // The log is named by its bytes throughout: a name another program gave need not
    // be UTF-8, and it is still the log to bring in.
    const QString shownLog = shownName(log);
    struct stat st;
    if (::stat(log.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const QFileInfo set(path);
        const QStringList beside = namesBeginningWith(QDir(set.absolutePath()), set.fileName() + QStringLiteral("-wal.moved-"));
        if (!beside.isEmpty())
            cannotMake(databaseFile, QStringLiteral("there is no log \"%1\"; one kept beside the set, \"%2\", may be brought in")
                                         .arg(shownLog, set.absolutePath() + u'/' + beside.first()));
        cannotMake(databaseFile, QStringLiteral("there is no log \"%1\": a log brought in once is no longer where it was "
                                                "kept, and opening the set replays what it holds")
                                     .arg(shownLog));
    }
    // An empty file is a log a program was ended in as it began it (before its
    // header): it holds nothing, and brought in it ends a set's record of a log
    // kept elsewhere (LogMarks.h, logAwayRefusal).
    {
        const int fd = ::open(log.constData(), O_RDONLY | O_CLOEXEC);
        unsigned char magic[4] = {};
        const bool isLog = fd >= 0
            && (st.st_size == 0
                || (::pread(fd, magic, 4, 0) == 4 && magic[0] == 0x37 && magic[1] == 0x7f && magic[2] == 0x06
                    && (magic[3] & 0xfe) == 0x82));
        if (fd >= 0) ::close(fd);
        if (!isLog) cannotMake(databaseFile, QStringLiteral("\"%1\" is no log of an account set").arg(shownLog));
    }
    // the kept log itself, not a symbolic link to it that would be moved instead
    char resolved[PATH_MAX];
    if (!::realpath(log.constData(), resolved))
        cannotMake(databaseFile, QStringLiteral("\"%1\" is no log of an account set").arg(shownLog));
    QByteArray from(resolved);
    // a copy a call ended before left beside the set is brought in first, unless it
    // is this log or a copy of it (used again below)
    for (const QString& copy : wholeCopiesBeside(path))
        if (QFile::encodeName(QFileInfo(copy).canonicalFilePath()) != from && !sameContent(copy, from))
            cannotMake(databaseFile, copyBeingBroughtIn(copy, databaseFile));
    // only into the set it belongs to: its file's mark names the log's generation,
    // and a file without a mark takes it (the user named both)
    adoptKeptLog(log, databaseFile, path);
    // The kept log is moved beside the set, never copied there and kept too: once
    // it lies beside the set it is gone from where it was kept, so no later call
    // (after a kill, or a second time) brings the same saves back over newer ones.
    // Never over a log that came meanwhile.
    auto cannotPlace = [&](int code) {
        cannotMake(databaseFile, QStringLiteral("the log \"%1\" cannot be put beside it: %2")
                                     .arg(shownName(from), QString::fromLocal8Bit(std::strerror(code))));
    };
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, wal.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EXDEV) cannotPlace(errno);
        // On another disk: one call at a time brings the log across, holding it until
        // its copy is the set's log; a second call would take up the same copy and,
        // finding the kept log gone, remove it under the first.
        const HeldFile bringing = HeldFile::holdExisting(from);
        if (!bringing.valid() && errno == EWOULDBLOCK)
            cannotMake(databaseFile, QStringLiteral("another program is bringing the log \"%1\" into it now: run the "
                                                    "command again once that program has ended")
                                         .arg(shownName(from)));
        if (!bringing.valid()) cannotPlace(errno);
        // a whole copy beside the set first, under a kept log's name (a kill leaves
        // one of the two, each whole, for the next call), and the log kept there
        // removed before the copy is named as the set's log
        const QByteArray local = copyBeside(from, path);
        if (local.isEmpty()) cannotPlace(errno);
        if (::unlink(from.constData()) != 0) {
            const int code = errno;
            ::unlink(local.constData());
            cannotPlace(code);
        }
        reached(KillPoint::TakingLogAfterRemoving);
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
