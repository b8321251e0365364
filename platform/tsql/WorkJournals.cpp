// The journals of work tables and statements: in memory up to a budget, then in
// a temporary file (see WorkJournals.h); every other file is the default file
// system's, behind a header that counts its writes by kind (Counted) and marks a
// database with its log's generations (LogMarks.h).
//
// SQLite keeps the first 64 KiB of such a journal in memory itself and opens a
// file for the rest through the connection's file system; that opening arrives
// here (SQLITE_OPEN_TEMP_JOURNAL, SQLITE_OPEN_SUBJOURNAL) and gets a journal held
// in memory in pieces of 64 KiB. A write that would take it beyond its budget
// moves what it holds into a real temporary file, and the journal goes on there.
// A journal starts anew when SQLite cuts it to nothing (the work tables' journal,
// at the end of each transaction: SQLite keeps it open from one to the next) or
// writes its beginning again (a statement's journal, whose records always start at
// the beginning): the file then goes, and the memory with it.
#include "WorkJournals.h"

#include "FileLocks.h"
#include "KillPoints.h"
#include "LogMarks.h"

#include <QtGlobal>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtsql {

namespace {

// The bytes written to each kind of file by every connection of the process.
std::atomic<qint64> written[int(FileKind::Count)];

void count(FileKind kind, int bytes) { written[int(kind)].fetch_add(bytes, std::memory_order_relaxed); }

constexpr sqlite3_int64 pieceSize = 64 * 1024;
constexpr int defaultBudget = 16 * 1024 * 1024;

struct WorkVfs {
    sqlite3_vfs vfs;   // first: SQLite hands back its address
    sqlite3_vfs* under;
    std::string name;
    int budget;
    int realOffset;   // where a counted file's real one begins
};

// What a temporary file opened as a journal turns out to be at its first write:
// SQLite's sorter opens its temporary files under the same name as the work
// tables' journal, and they stay files as ever.
enum class Kind { Unknown, Journal, File };

struct Journal {
    sqlite3_file base;   // first: SQLite's view of the file
    WorkVfs* owner;
    int flags;
    Kind kind;
    std::vector<char*>* pieces;   // held in memory; a piece never written is null
    sqlite3_int64 size;
    sqlite3_file* real;   // the temporary file once the journal outgrew its budget
};

Journal* journalOf(sqlite3_file* f) { return reinterpret_cast<Journal*>(f); }

FileKind kindOf(const Journal* j) { return j->kind == Kind::File ? FileKind::SortFiles : FileKind::Journals; }

void closeReal(Journal* j)
{
    if (!j->real) return;
    if (j->real->pMethods) j->real->pMethods->xClose(j->real);
    sqlite3_free(j->real);
    j->real = nullptr;
}

void freePieces(Journal* j, size_t from = 0)
{
    std::vector<char*>& pieces = *j->pieces;
    for (size_t i = from; i < pieces.size(); ++i) sqlite3_free(pieces[i]);
    pieces.resize(std::min(from, pieces.size()));
}

// The journal starts anew: nothing it held is needed any more.
void startAnew(Journal* j)
{
    closeReal(j);
    freePieces(j);
    j->size = 0;
}

// Moves what the journal holds into a temporary file of its own.
int spill(Journal* j)
{
    sqlite3_vfs* under = j->owner->under;
    auto* real = static_cast<sqlite3_file*>(sqlite3_malloc64(under->szOsFile));
    if (!real) return SQLITE_IOERR_NOMEM;
    std::memset(real, 0, size_t(under->szOsFile));
    int rc = under->xOpen(under, nullptr, real, j->flags | SQLITE_OPEN_DELETEONCLOSE, nullptr);
    if (rc != SQLITE_OK) {
        if (real->pMethods) real->pMethods->xClose(real);
        sqlite3_free(real);
        return rc;
    }
    const std::vector<char*>& pieces = *j->pieces;
    for (size_t i = 0; i < pieces.size() && rc == SQLITE_OK; ++i) {
        const sqlite3_int64 offset = sqlite3_int64(i) * pieceSize;
        const int length = int(std::min(pieceSize, j->size - offset));
        if (pieces[i] && length > 0) rc = real->pMethods->xWrite(real, pieces[i], length, offset);
        if (pieces[i] && length > 0 && rc == SQLITE_OK) count(kindOf(j), length);
    }
    if (rc != SQLITE_OK) {
        // the journal stays as it was, in memory: the write that needed the room fails
        real->pMethods->xClose(real);
        sqlite3_free(real);
        return rc;
    }
    j->real = real;
    freePieces(j);
    return SQLITE_OK;
}

int journalClose(sqlite3_file* f)
{
    Journal* j = journalOf(f);
    startAnew(j);
    delete j->pieces;
    j->pieces = nullptr;
    return SQLITE_OK;
}

int journalRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    Journal* j = journalOf(f);
    if (j->real) return j->real->pMethods->xRead(j->real, data, amount, offset);
    auto* out = static_cast<char*>(data);
    const std::vector<char*>& pieces = *j->pieces;
    const sqlite3_int64 end = offset + amount;
    for (sqlite3_int64 at = offset; at < end;) {
        const size_t index = size_t(at / pieceSize);
        const sqlite3_int64 within = at % pieceSize;
        const sqlite3_int64 length = std::min(pieceSize - within, end - at);
        if (index < pieces.size() && pieces[index]) std::memcpy(out + (at - offset), pieces[index] + within, size_t(length));
        else std::memset(out + (at - offset), 0, size_t(length));
        at += length;
    }
    if (end > j->size) {
        // SQLite expects the part beyond the end zeroed and told as a short read
        if (offset < j->size) std::memset(out + (j->size - offset), 0, size_t(end - j->size));
        else std::memset(out, 0, size_t(amount));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

// A transaction's journal begins with SQLite's journal header, whose first bytes
// are fixed (the header of a temporary database's journal is written whole at once).
bool journalHeader(const void* data, int amount, sqlite3_int64 offset)
{
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    return offset == 0 && amount >= 8 && std::memcmp(data, magic, sizeof magic) == 0;
}

int journalWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    Journal* j = journalOf(f);
    if (j->kind == Kind::Unknown)
        j->kind = (j->flags & SQLITE_OPEN_SUBJOURNAL) || journalHeader(data, amount, offset) ? Kind::Journal : Kind::File;
    if (offset == 0 && (j->flags & SQLITE_OPEN_SUBJOURNAL)) startAnew(j);
    const sqlite3_int64 end = offset + amount;
    if (!j->real && (j->kind == Kind::File || end > j->owner->budget)) {
        const int rc = spill(j);
        if (rc != SQLITE_OK) return rc;
    }
    if (j->real) {
        const int rc = j->real->pMethods->xWrite(j->real, data, amount, offset);
        if (rc == SQLITE_OK) {
            j->size = std::max(j->size, end);
            count(kindOf(j), amount);
        }
        return rc;
    }
    std::vector<char*>& pieces = *j->pieces;
    const auto* in = static_cast<const char*>(data);
    for (sqlite3_int64 at = offset; at < end;) {
        const size_t index = size_t(at / pieceSize);
        const sqlite3_int64 within = at % pieceSize;
        const sqlite3_int64 length = std::min(pieceSize - within, end - at);
        if (index >= pieces.size()) pieces.resize(index + 1, nullptr);
        if (!pieces[index]) {
            pieces[index] = static_cast<char*>(sqlite3_malloc64(pieceSize));
            if (!pieces[index]) return SQLITE_IOERR_NOMEM;
            std::memset(pieces[index], 0, size_t(pieceSize));
        }
        std::memcpy(pieces[index] + within, in + (at - offset), size_t(length));
        at += length;
    }
    j->size = std::max(j->size, end);
    return SQLITE_OK;
}

int journalTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    Journal* j = journalOf(f);
    if (size == 0 && j->kind == Kind::Journal) {
        startAnew(j);
        return SQLITE_OK;
    }
    if (j->real) {
        const int rc = j->real->pMethods->xTruncate(j->real, size);
        if (rc == SQLITE_OK) j->size = std::min(j->size, size);
        return rc;
    }
    if (size < j->size) {
        freePieces(j, size_t((size + pieceSize - 1) / pieceSize));
        // what is left of the last piece beyond the new end reads as nothing
        const std::vector<char*>& pieces = *j->pieces;
        const size_t last = size_t((size - 1) / pieceSize);
        if (last < pieces.size() && pieces[last]) {
            const sqlite3_int64 within = size - sqlite3_int64(last) * pieceSize;
            std::memset(pieces[last] + within, 0, size_t(pieceSize - within));
        }
        j->size = size;
    }
    return SQLITE_OK;
}

int journalSync(sqlite3_file* f, int flags)
{
    Journal* j = journalOf(f);
    return j->real ? j->real->pMethods->xSync(j->real, flags) : SQLITE_OK;
}

int journalFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    Journal* j = journalOf(f);
    if (j->real) return j->real->pMethods->xFileSize(j->real, size);
    *size = j->size;
    return SQLITE_OK;
}

int journalLock(sqlite3_file*, int) { return SQLITE_OK; }
int journalCheckReservedLock(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}
int journalFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int journalSectorSize(sqlite3_file*) { return 4096; }
int journalDeviceCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods journalMethods = {
    1,
    journalClose,
    journalRead,
    journalWrite,
    journalTruncate,
    journalSync,
    journalFileSize,
    journalLock,
    journalLock,
    journalCheckReservedLock,
    journalFileControl,
    journalSectorSize,
    journalDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Every other file is the default file system's own, its writes counted: the
// file itself follows this header in the same allocation.
struct Counted {
    sqlite3_file base;   // first: SQLite's view of the file
    FileKind kind;
    sqlite3_file* real;
    int markFd;        // a database that may be written: a descriptor of it to mark its log's generations by
    bool writingBack;  // such a database: written since its last sync (a write-back of its log under way)
    bool checkpointing;  // such a database: SQLite copies pages of its log into it now
    qint64 reached;      // how far into the log the pages copied by the write-back reach
    Counted* file;     // a log: its database's entry (closed after the log)
    Counted* log;      // such a database: its log's entry while the log is open
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<Counted*>(f)->real; }

// The databases open for writing, by the name SQLite opened them by: a log's
// name is held in the same allocation, and sqlite3_filename_database gives it.
std::mutex databasesGuard;
std::map<const char*, Counted*> databases;

// The generation of the log as its header stands on disk (none for a log without
// a valid header, or none open).
std::optional<LogSalts> generationOf(Counted* log)
{
    unsigned char header[32];
    if (!log || log->real->pMethods->xRead(log->real, header, sizeof header, 0) != SQLITE_OK) return std::nullopt;
    return headerSalts(header);
}

// A log's header goes out (SQLite writes its 32 bytes at the log's beginning at
// the first commit after the log was made or started again): the file is marked
// first as the base of the new generation, after the one the log held until now
// (wholly in the file, or SQLite would not start the log again), and the mark is
// on disk before the header is (LogMarks.h).
int markBeforeHeader(Counted* log, const void* data)
{
    const std::optional<LogSalts> next = headerSalts(static_cast<const unsigned char*>(data));
    if (!next || !log->file || log->file->markFd < 0) return SQLITE_OK;
    std::optional<LogSalts> before = generationOf(log);
    // a header written again over its own generation (a log whose frames SQLite
    // found none of) has no generation before it
    if (before && *before == *next) before.reset();
    if (!markLogGeneration(log->file->markFd, *next, before)) return SQLITE_IOERR_WRITE;
    reached(KillPoint::AfterLogMark);
    return SQLITE_OK;
}

// SQLite writes a database in write-ahead mode only to write its log back into it,
// and syncs it as the write-back ends: the mark says a write-back is under way
// from the first write, and records the file as the write-back left it once synced.
int markWriting(Counted* c)
{
    if (c->kind != FileKind::Main || c->markFd < 0 || c->writingBack) return SQLITE_OK;
    if (!markWriteBack(c->markFd, true, generationOf(c->log))) return SQLITE_IOERR_WRITE;
    c->writingBack = true;
    return SQLITE_OK;
}

int countedSync(sqlite3_file* f, int flags)
{
    auto* c = reinterpret_cast<Counted*>(f);
    const int rc = c->real->pMethods->xSync(c->real, flags);
    if (rc != SQLITE_OK || !c->writingBack) return rc;
    if (!markWriteBack(c->markFd, false, generationOf(c->log), c->reached)) return SQLITE_IOERR_FSYNC;
    c->writingBack = false;
    return SQLITE_OK;
}

int countedTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    auto* c = reinterpret_cast<Counted*>(f);
    if (const int marked = markWriting(c); marked != SQLITE_OK) return marked;
    return c->real->pMethods->xTruncate(c->real, size);
}

int countedWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    auto* c = reinterpret_cast<Counted*>(f);
    if (c->kind == FileKind::Log && offset == 0 && amount == 32)
        if (const int marked = markBeforeHeader(c, data); marked != SQLITE_OK) return marked;
    if (const int marked = markWriting(c); marked != SQLITE_OK) return marked;
    const int rc = c->real->pMethods->xWrite(c->real, data, amount, offset);
    if (rc == SQLITE_OK) count(c->kind, amount);
    if (rc == SQLITE_OK && c->writingBack) reached(KillPoint::WritingBack);
    return rc;
}

// SQLite tells the database when it starts copying pages of the log into it and
// when the copying is done. Each write-back marks itself "under way" at its first
// write, even where this connection's last one was never synced (it stopped at a
// reader's snapshot): another connection's write-back may have ended the mark's
// since. The end of the last page read from the log meanwhile is how far into the
// log the write-back reached.
int countedFileControl(sqlite3_file* f, int op, void* arg)
{
    auto* c = reinterpret_cast<Counted*>(f);
    if (c->kind == FileKind::Main && op == SQLITE_FCNTL_CKPT_START) {
        c->checkpointing = true;
        c->writingBack = false;
        c->reached = 0;
    } else if (c->kind == FileKind::Main && op == SQLITE_FCNTL_CKPT_DONE) {
        c->checkpointing = false;
    }
    return c->real->pMethods->xFileControl(c->real, op, arg);
}

int countedRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
{
    auto* c = reinterpret_cast<Counted*>(f);
    const int rc = c->real->pMethods->xRead(c->real, data, amount, offset);
    if (rc == SQLITE_OK && c->kind == FileKind::Log && c->file && c->file->checkpointing)
        c->file->reached = std::max(c->file->reached, qint64(offset) + amount);
    return rc;
}

// A descriptor of the database SQLite just opened as name, checked to be the same
// file (-1 where none is kept: nothing is marked then).
int markDescriptor(sqlite3_filename name, sqlite3_file* real)
{
    if (!name || !descriptionLocksWork()) return -1;
    const int fd = ::open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    int moved = 1;
    struct stat mine, named;
    if (real->pMethods->xFileControl(real, SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved
        || ::fstat(fd, &mine) != 0 || ::stat(name, &named) != 0 || mine.st_dev != named.st_dev
        || mine.st_ino != named.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int countedClose(sqlite3_file* f)
{
    auto* c = reinterpret_cast<Counted*>(f);
    if (c->file && c->file->log == c) c->file->log = nullptr;
    if (c->markFd >= 0) {
        {
            const std::lock_guard<std::mutex> lock(databasesGuard);
            for (auto it = databases.begin(); it != databases.end(); ++it)
                if (it->second == c) {
                    databases.erase(it);
                    break;
                }
        }
        ::close(c->markFd);
        c->markFd = -1;
    }
    return c->real->pMethods->xClose(c->real);
}

// The methods of a counted file: the real file's own, each called on it, the
// write counted; those the real file lacks stay absent. One table per table
// of real methods, kept for the process's life.
const sqlite3_io_methods* countedMethods(const sqlite3_io_methods* real)
{
    static std::mutex guard;
    static std::map<const sqlite3_io_methods*, sqlite3_io_methods*> made;
    const std::lock_guard<std::mutex> lock(guard);
    sqlite3_io_methods*& m = made[real];
    if (m) return m;
    m = new sqlite3_io_methods(*real);
    m->xClose = countedClose;
    m->xRead = countedRead;
    m->xWrite = countedWrite;
    m->xTruncate = countedTruncate;
    m->xSync = countedSync;
    m->xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return realOf(f)->pMethods->xFileSize(realOf(f), n); };
    m->xLock = [](sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); };
    m->xUnlock = [](sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); };
    m->xCheckReservedLock = [](sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); };
    m->xFileControl = countedFileControl;
    m->xSectorSize = [](sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); };
    m->xDeviceCharacteristics = [](sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); };
    if (real->iVersion >= 2 && real->xShmMap) {
        m->xShmMap = [](sqlite3_file* f, int r, int sz, int e, void volatile** p) { return realOf(f)->pMethods->xShmMap(realOf(f), r, sz, e, p); };
        m->xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, fl); };
        m->xShmBarrier = [](sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); };
        m->xShmUnmap = [](sqlite3_file* f, int d) { return realOf(f)->pMethods->xShmUnmap(realOf(f), d); };
    }
    if (real->iVersion >= 3 && real->xFetch) {
        m->xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return realOf(f)->pMethods->xFetch(realOf(f), o, n, p); };
        m->xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return realOf(f)->pMethods->xUnfetch(realOf(f), o, p); };
    }
    return m;
}

FileKind kindOfOpening(int flags)
{
    if (flags & SQLITE_OPEN_MAIN_DB) return FileKind::Main;
    if (flags & SQLITE_OPEN_WAL) return FileKind::Log;
    if (flags & SQLITE_OPEN_TEMP_DB) return FileKind::WorkTables;
    if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL)) return FileKind::Journals;
    // the sorter's files and the tables a statement makes for itself
    return FileKind::SortFiles;
}

int openCounted(WorkVfs* w, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* c = reinterpret_cast<Counted*>(file);
    c->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + w->realOffset);
    c->kind = kindOfOpening(flags);
    c->markFd = -1;
    c->writingBack = false;
    c->checkpointing = false;
    c->reached = 0;
    c->file = nullptr;
    c->log = nullptr;
    std::memset(c->real, 0, size_t(w->under->szOsFile));
    const int rc = w->under->xOpen(w->under, name, c->real, flags, outFlags);
    // a file the default file system did not open is closed by nobody
    c->base.pMethods = c->real->pMethods ? countedMethods(c->real->pMethods) : nullptr;
    if (rc != SQLITE_OK || !c->base.pMethods) return rc;
    if (c->kind == FileKind::Main && (flags & SQLITE_OPEN_READWRITE)) {
        c->markFd = markDescriptor(name, c->real);
        if (c->markFd >= 0) {
            const std::lock_guard<std::mutex> lock(databasesGuard);
            databases[name] = c;
        }
    } else if (c->kind == FileKind::Log && name) {
        const std::lock_guard<std::mutex> lock(databasesGuard);
        auto it = databases.find(sqlite3_filename_database(name));
        if (it != databases.end()) {
            c->file = it->second;
            c->file->log = c;
        }
    }
    return rc;
}

// SQLite removes a database's log only once the last program closing it wrote the
// log back whole (never for a file no longer under its name): the file is marked
// first as holding every save, so that a copy of it taken to another folder or disk
// while a log of its saves lay elsewhere is told from one that needs none. A
// program ended between the mark and the removal leaves a log beside the file,
// asked as ever.
int workDelete(sqlite3_vfs* vfs, const char* name, int syncDir)
{
    auto* w = reinterpret_cast<WorkVfs*>(vfs);
    const size_t length = name ? std::strlen(name) : 0;
    if (length > 4 && std::strcmp(name + length - 4, "-wal") == 0) {
        int fd = -1;
        {
            const std::lock_guard<std::mutex> lock(databasesGuard);
            for (const auto& [database, c] : databases)
                if (std::strlen(database) == length - 4 && std::strncmp(database, name, length - 4) == 0) {
                    fd = c->markFd;
                    break;
                }
        }
        if (fd >= 0 && !markLogRemoved(fd)) return SQLITE_IOERR_DELETE;
    }
    return w->under->xDelete(w->under, name, syncDir);
}

int workOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* w = reinterpret_cast<WorkVfs*>(vfs);
    if (!(flags & (SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL)))
        return openCounted(w, name, file, flags, outFlags);
    Journal* j = journalOf(file);
    std::memset(j, 0, sizeof *j);
    j->pieces = new (std::nothrow) std::vector<char*>;
    if (!j->pieces) return SQLITE_NOMEM;
    j->owner = w;
    j->flags = flags;
    j->kind = Kind::Unknown;
    j->base.pMethods = &journalMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
}

} // namespace

namespace {
std::atomic<int> budgetSet{0};
} // namespace

int workJournalMemory()
{
    const int bytes = budgetSet.load();
    return bytes > 0 ? bytes : defaultBudget;
}

void setWorkJournalMemory(int bytes) { budgetSet = bytes > 0 ? bytes : 0; }

const char* workJournalsVfs()
{
    static std::mutex guard;
    // kept for the process's life, as SQLite requires; a file system made at the
    // address of one gone since is told by its opening and size
    static std::map<std::tuple<sqlite3_vfs*, void*, int>, WorkVfs*> made;
    const std::lock_guard<std::mutex> lock(guard);
    sqlite3_vfs* under = sqlite3_vfs_find(nullptr);
    if (!under) return nullptr;
    WorkVfs*& w = made[{under, reinterpret_cast<void*>(under->xOpen), under->szOsFile}];
    if (!w) {
        const int realOffset = int((sizeof(Counted) + 15) / 16 * 16);
        w = new WorkVfs{*under, under, "kv_work_journals_" + std::to_string(made.size()), workJournalMemory(), realOffset};
        // everything but the opening is the default file system's own (its data included)
        w->vfs.zName = w->name.c_str();
        w->vfs.szOsFile = std::max(realOffset + under->szOsFile, int(sizeof(Journal)));
        w->vfs.xOpen = workOpen;
        w->vfs.xDelete = workDelete;
        w->vfs.pNext = nullptr;
        sqlite3_vfs_register(&w->vfs, 0);
    }
    return w->name.c_str();
}

FileTraffic fileTraffic()
{
    FileTraffic t;
    t.main = written[int(FileKind::Main)].load();
    t.log = written[int(FileKind::Log)].load();
    t.workTables = written[int(FileKind::WorkTables)].load();
    t.journals = written[int(FileKind::Journals)].load();
    t.sortFiles = written[int(FileKind::SortFiles)].load();
    return t;
}

} // namespace kvtsql
