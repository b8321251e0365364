// SQLite's record locks held through one open file description per file.
//
// SQLite's unix layer takes POSIX record locks, which belong to the process and
// are all dropped when the process closes ANY descriptor of the file: a file
// dialog listing the account set's folder (it reads each file to guess its type),
// a QFile check, a backup... would silently release every lock of every
// connection. Another program ending next then takes itself for the last one,
// copies the log into the file and deletes the log and shared memory under us.
//
// Here SQLite's system calls "open", "close" and "fcntl" are replaced: every lock
// request of SQLite on a file goes, as an open-file-description lock, through one
// description of that file which this unit opens and keeps while SQLite has any
// descriptor of the file open. Such a lock is released only by an explicit unlock
// or by closing that description, never by a close of another descriptor. One
// description per file and process keeps the locks exactly as SQLite counts them
// (it keeps a process-wide account of the locks per file and takes a lock through
// whichever connection's descriptor is at hand); and description locks conflict
// with the ordinary record locks of other programs, so programs with either kind
// exclude each other as before.
#include "FileLocks.h"

#include "TsqlEngine.h"

#include <QFile>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kvtsql {

bool descriptionLocksWork()
{
    static const bool work = [] {
        std::FILE* f = std::tmpfile();
        if (!f) return false;
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_len = 1;
        const bool ok = ::fcntl(fileno(f), F_OFD_GETLK, &l) == 0;
        std::fclose(f);
        return ok;
    }();
    return work;
}

namespace {

using OpenCall = int (*)(const char*, int, int);
using CloseCall = int (*)(int);

OpenCall sqliteOpen = nullptr;
CloseCall sqliteClose = nullptr;

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// A file SQLite has open in this process.
struct Held {
    int users = 0;        // SQLite's descriptors of the file
    int lockFd = -1;      // the description all of SQLite's locks on the file go through
    bool writable = false;   // lockFd may take write locks
    // While lockFd is read-only (the process could not write the file when it first
    // opened it): the bytes it holds read locks on, to be carried over to a
    // read-write description once SQLite asks for a write lock.
    std::map<off_t, bool> readLocked;
    std::string path;     // the name SQLite first opened it by
};

std::mutex guard;
std::map<FileId, Held> files;
std::unordered_map<int, FileId> descriptors;   // SQLite's descriptor -> its file

// Under guard: counts one more descriptor of SQLite's on its file.
void track(int fd, const FileId& id, const char* path)
{
    descriptors[fd] = id;
    Held& h = files[id];
    ++h.users;
    if (h.path.empty() && path) h.path = path;
}

int lockedOpen(const char* path, int flags, int mode)
{
    const int fd = sqliteOpen(path, flags, mode);
    if (fd < 0) return fd;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::lock_guard<std::mutex> lock(guard);
        track(fd, FileId{st.st_dev, st.st_ino}, path);
    }
    return fd;
}

int lockedClose(int fd)
{
    int lockFd = -1;
    {
        std::lock_guard<std::mutex> lock(guard);
        auto d = descriptors.find(fd);
        if (d != descriptors.end()) {
            auto f = files.find(d->second);
            descriptors.erase(d);
            // SQLite closes its last descriptor of a file only when it holds no lock on it
            // (it keeps the descriptors of a closed connection open until then)
            if (f != files.end() && --f->second.users <= 0) {
                lockFd = f->second.lockFd;
                files.erase(f);
            }
        }
    }
    const int rc = sqliteClose(fd);
    if (lockFd >= 0) {
        const int saved = errno;
        ::close(lockFd);
        errno = saved;
    }
    return rc;
}

// A read-write description of fd's file (-1 when this user may not write it).
int writableDescription(int fd)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::open(self, O_RDWR | O_CLOEXEC);
}

bool lockRange(int fd, short type, off_t start, off_t length)
{
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// The file's read-only description is replaced by a read-write one holding the
// same read locks (taken before the old one lets them go, which read locks of
// two descriptions allow): a process that first opened the file read-only and
// may now write it takes write locks as any writer, never failing on them.
void makeWritable(Held& h, int fd)
{
    const int rw = writableDescription(fd);
    if (rw < 0) return;
    for (auto it = h.readLocked.begin(); it != h.readLocked.end();) {
        off_t start = it->first, end = start + 1;
        for (++it; it != h.readLocked.end() && it->first == end; ++it) ++end;
        if (!lockRange(rw, F_RDLCK, start, end - start)) {
            ::close(rw);
            return;
        }
    }
    ::close(h.lockFd);
    h.lockFd = rw;
    h.writable = true;
    h.readLocked.clear();
}

// The description SQLite's locks on fd's file go through (-1, errno set, when none
// can be had), and its entry. Its own description: read-write where this user may
// write the file, whatever access the descriptor at hand has.
Held* lockDescription(int fd, bool forWriting)
{
    auto d = descriptors.find(fd);
    FileId id;
    if (d != descriptors.end()) {
        id = d->second;
    } else {
        struct stat st;
        if (::fstat(fd, &st) != 0) return nullptr;
        id = FileId{st.st_dev, st.st_ino};
        track(fd, id, nullptr);
    }
    Held& h = files[id];
    if (h.lockFd < 0) {
        h.lockFd = writableDescription(fd);
        h.writable = h.lockFd >= 0;
        if (h.lockFd < 0) h.lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (h.lockFd < 0) return nullptr;
    } else if (forWriting && !h.writable) {
        makeWritable(h, fd);
    }
    return &h;
}

int lockedFcntl(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void* arg = va_arg(args, void*);
    va_end(args);
    int ofdCmd;
    switch (cmd) {
    case F_SETLK: ofdCmd = F_OFD_SETLK; break;
    case F_SETLKW: ofdCmd = F_OFD_SETLKW; break;
    case F_GETLK: ofdCmd = F_OFD_GETLK; break;
    default: return ::fcntl(fd, cmd, arg);
    }
    auto* request = static_cast<struct flock*>(arg);
    struct flock l = *request;
    l.l_pid = 0;   // a description lock asks for 0 here; SQLite leaves it unset at times
    int lockFd;
    {
        std::lock_guard<std::mutex> lock(guard);
        Held* h = lockDescription(fd, cmd != F_GETLK && l.l_type == F_WRLCK);
        if (!h) return -1;
        lockFd = h->lockFd;
        if (cmd == F_GETLK || h->writable) {
            // a waiting request (F_SETLKW) is never asked for by SQLite's unix layer
        } else {
            const int rc = ::fcntl(lockFd, ofdCmd, &l);
            if (rc == 0 && l.l_whence == SEEK_SET && l.l_len > 0 && l.l_len <= 4096)
                for (off_t b = l.l_start; b < l.l_start + l.l_len; ++b) {
                    if (l.l_type == F_UNLCK) h->readLocked.erase(b);
                    else h->readLocked[b] = true;
                }
            return rc;
        }
    }
    const int rc = ::fcntl(lockFd, ofdCmd, &l);
    if (rc == 0 && cmd == F_GETLK) *request = l;
    return rc;
}

// The database file each watched connection opened, as it was when it opened.
std::map<sqlite3*, FileId> opened;

bool sameFile(const std::string& path, const FileId& id)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino;
}

// Whether path leads to a file other than id (not to nothing).
bool anotherFile(const std::string& path, const FileId& id)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_dev != id.dev || st.st_ino != id.ino);
}

// Whether a file SQLite has open for the database at path is no longer the one
// its name leads to: the log or its index removed or replaced, or another file
// under the database's name (a set restored over it). A database renamed away
// (nothing under its name) is still written through its log, which stays beside
// the name it was opened by, and its name may come back. Under guard.
bool holdLostLocked(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return false;
    const std::string base(name);
    auto own = opened.find(db);
    if (own != opened.end() && anotherFile(base, own->second)) return true;
    // a file with no name left (removed, or moved to another disk: copied there and
    // removed here) keeps nothing of what is written to it once the program ends
    if (own != opened.end()) {
        auto f = files.find(own->second);
        struct stat st;
        if (f != files.end() && f->second.lockFd >= 0 && ::fstat(f->second.lockFd, &st) == 0 && st.st_nlink == 0)
            return true;
    }
    const std::string wal = base + "-wal", shm = base + "-shm";
    for (const auto& [id, held] : files) {
        if (held.path == base && own == opened.end() && anotherFile(base, id)) return true;
        if (held.path != wal && held.path != shm) continue;
        if (!sameFile(held.path, id)) return true;
    }
    return false;
}

// Whether the database's name still leads to the file the connection has open.
bool fileStillNamed(sqlite3* db, const std::string& base)
{
    std::lock_guard<std::mutex> lock(guard);
    auto own = opened.find(db);
    return own != opened.end() && sameFile(base, own->second);
}

// Before a lost log is set aside or left: its committed transactions belong to the
// file this connection has open, whatever that file is called now, and are written
// back into it (SQLite reads the log and writes the file through the descriptors it
// holds, never by name). Not when the file is still under its name while its log is
// not: another program may keep a new log over it, whose commits the old log's pages
// would overwrite. True when the whole log is in the file. As the connection
// closes, the log is then emptied too when no other connection reads it (SQLite
// leaves the log of a file that was renamed away, and a name given back later
// must find nothing in it to replay over what was written since).
bool writeBackIntoOwnFile(sqlite3* db, bool closing)
{
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name || fileStillNamed(db, name)) return false;
    int logged = -1, written = -1;
    const int rc = sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_FULL, &logged, &written);
    const bool whole = rc == SQLITE_OK && written == logged;
    if (whole && closing) {
        sqlite3_busy_timeout(db, 0);
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    return whole;
}

bool holdLost(sqlite3* db)
{
    std::lock_guard<std::mutex> lock(guard);
    return holdLostLocked(db);
}

int refuseCommitWithoutHold(void* db) { return holdLost(static_cast<sqlite3*>(db)) ? 1 : 0; }

} // namespace

void installFileLocks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        if (!vfs || vfs->iVersion < 3 || !vfs->xSetSystemCall || !descriptionLocksWork()) return;
        sqliteOpen = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
        sqliteClose = reinterpret_cast<CloseCall>(vfs->xGetSystemCall(vfs, "close"));
        if (!sqliteOpen || !sqliteClose || !vfs->xGetSystemCall(vfs, "fcntl")) return;
        vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(lockedOpen));
        vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(lockedClose));
        vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(lockedFcntl));
    });
}

void watchHold(sqlite3* db)
{
    sqlite3_commit_hook(db, refuseCommitWithoutHold, db);
    const char* name = sqlite3_db_filename(db, "main");
    struct stat st;
    if (name && *name && ::stat(name, &st) == 0) {
        std::lock_guard<std::mutex> lock(guard);
        opened[db] = FileId{st.st_dev, st.st_ino};
    }
}

void beforeClose(sqlite3* db)
{
    if (!db) return;
    // SQLite writes nothing back as it closes a file that is no longer under its name
    const bool lost = holdLost(db);
    writeBackIntoOwnFile(db, true);
    if (lost) {
        // SQLite's own closing would remove the log and its index by their names,
        // which may be another file's now
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        setAsideLostLog(db);
    }
    std::lock_guard<std::mutex> lock(guard);
    opened.erase(db);
}

void setAsideLostLog(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return;
    const std::string base(name), wal = base + "-wal", shm = base + "-shm";
    std::lock_guard<std::mutex> lock(guard);
    auto own = opened.find(db);
    if (own == opened.end() || sameFile(base, own->second)) return;
    // the file under the name is another one now; the log there is ours when it is
    // the file SQLite has open under that name
    auto ours = [&](const std::string& path) {
        for (const auto& [id, held] : files)
            if (held.path == path && sameFile(path, id)) return true;
        return false;
    };
    if (ours(wal)) {
        for (int n = 0; n < 1000; ++n) {
            const std::string aside = wal + ".replaced-" + std::to_string(::getpid()) + (n ? "-" + std::to_string(n) : "");
            if (::renameat2(AT_FDCWD, wal.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0 || errno != EEXIST) break;
        }
        if (ours(shm)) ::unlink(shm.c_str());
    }
}

namespace {

// Whether another description (of any program) holds a lock within [start, start + length)
// of the file fd; false where description locks cannot be asked for.
bool lockedWithin(int fd, off_t start, off_t length)
{
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

} // namespace

bool logOfAnotherFile(const QString& path)
{
    const QByteArray base = QFile::encodeName(path);
    const int shm = ::open((base + "-shm").constData(), O_RDONLY | O_CLOEXEC);
    if (shm < 0) return false;
    // every connection mapping the index holds a read lock on one of its lock bytes
    // (120 to 135 in SQLite's unix layer) as long as it maps it
    const bool used = lockedWithin(shm, 120, 16);
    ::close(shm);
    if (!used) return false;
    // and every connection of the file, in write-ahead mode, holds the file's shared
    // lock (or, ending, its lock for itself alone) from before it maps the index
    // until after it let it go
    const int file = ::open(base.constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return true;
    const bool held = lockedWithin(file, 0x40000000, 512);
    ::close(file);
    return !held;
}

unsigned long nameCount(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<unsigned long>(st.st_nlink) : 0;
}

namespace {

// SQLite's lock bytes in a database file: the shared lock every connection in
// write-ahead mode holds is a read lock on this range; the last one to end takes
// it for writing before it folds the log into the file and removes it.
constexpr off_t kSharedFirst = 0x40000000 + 2;
constexpr off_t kSharedSize = 510;
// Beyond SQLite's: held for reading while a reader of the file as it stands runs
// a batch; this engine's writers then leave the file as it is.
constexpr off_t kSnapshotMark = 0x40000000 + 1024;


// Whether a reader of the file as it stands marks the database of db.
bool snapshotReaderMarks(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return false;
    std::lock_guard<std::mutex> lock(guard);
    for (const auto& [id, held] : files) {
        if (held.path != name || held.lockFd < 0) continue;
        struct flock l = {};
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = kSnapshotMark;
        l.l_len = 1;
        return ::fcntl(held.lockFd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    }
    return false;
}

int writeBackUnlessMarked(void*, sqlite3* db, const char* name, int pages)
{
    if (pages >= 1000 && !snapshotReaderMarks(db)) sqlite3_wal_checkpoint(db, name);
    return SQLITE_OK;
}

} // namespace

SnapshotHold::SnapshotHold(const QString& path)
{
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    seen();
    mark(true);
    if (!marked && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool SnapshotHold::changed() const
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0
           && (st.st_size != size || st.st_mtim.tv_sec != modified.tv_sec || st.st_mtim.tv_nsec != modified.tv_nsec);
}

void SnapshotHold::seen()
{
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        size = st.st_size;
        modified = st.st_mtim;
    }
}

SnapshotHold::~SnapshotHold()
{
    if (fd >= 0) ::close(fd);
}

void SnapshotHold::mark(bool on)
{
    if (fd < 0 || on == marked) return;
    if (!on) {
        lockRange(fd, F_UNLCK, kSnapshotMark, 1);
        lockRange(fd, F_UNLCK, kSharedFirst, kSharedSize);
        marked = false;
        return;
    }
    // a writer folding its log into the file as it ends holds it for a moment;
    // a program that keeps it for itself holds it for good
    for (int waited = 0; !lockRange(fd, F_RDLCK, kSharedFirst, kSharedSize); waited += 10) {
        if (waited >= 2000) return;
        ::usleep(10000);
    }
    marked = lockRange(fd, F_RDLCK, kSnapshotMark, 1);
}

void writeBackAroundSnapshotReaders(sqlite3* db) { sqlite3_wal_hook(db, writeBackUnlessMarked, nullptr); }

bool logIndexCut(sqlite3* db, SqlError& error)
{
    const char* name = sqlite3_db_filename(db, "main");
    if (!name || !*name) return false;
    const std::string shm = std::string(name) + "-shm";
    bool cut = false;
    {
        std::lock_guard<std::mutex> lock(guard);
        for (const auto& [id, held] : files) {
            if (held.path != shm) continue;
            struct stat st;
            // SQLite maps the index in regions of 32 KiB; one that no longer holds its
            // first region is cut (a file it no longer leads to is another matter: 9001 at commit)
            if (::stat(shm.c_str(), &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino && st.st_size < 32768)
                cut = true;
        }
    }
    if (!cut) return false;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    error.number = 9001;
    error.severity = 21;
    error.message = QStringLiteral("The log's index for database \"%1\" was cut by another program while this program had the "
                                   "database open. Nothing more is read or written; close the program and open the database again.")
                        .arg(QString::fromUtf8(name));
    return true;
}

bool holdLostError(sqlite3* db, int resultCode, SqlError& error)
{
    if (resultCode != SQLITE_CONSTRAINT_COMMITHOOK || !holdLost(db)) return false;
    // the old set's log never stays where the file now under the name would replay it,
    // once what it holds is in the file it belongs to (else the closing tries again)
    if (writeBackIntoOwnFile(db, false)) setAsideLostLog(db);
    error.number = 9001;
    error.severity = 21;
    error.message = QStringLiteral("The log for database \"%1\" is not available: another program removed or replaced it "
                                   "while this program had the database open. Nothing more is written; close the program "
                                   "and open the database again.")
                        .arg(QString::fromUtf8(sqlite3_db_filename(db, "main")));
    return true;
}

} // namespace kvtsql
