// The hold this process keeps on its database files, whatever other code in the
// process does with them; what a connection does when its file or log no longer
// is where its name leads (moved, removed, replaced or cut by another program);
// and the hold of a reader that reads a file as it stands. The whole lock design,
// of which this is the files' part, is described once in this folder's README
// ("Several programs on one file").
#pragma once

#include <sqlite3.h>

#include <QString>

#include <sys/types.h>
#include <time.h>

namespace kvtsql {

// Whether this kernel takes open-file-description locks (asked once per process).
bool descriptionLocksWork();

// A description lock of type (F_RDLCK, F_WRLCK, F_UNLCK) on [start, start + length)
// of the file fd, without waiting unless asked to; and whether another description
// (of any program) holds a lock within that range.
bool lockRange(int fd, short type, off_t start, off_t length, bool wait = false);
bool lockedWithin(int fd, off_t start, off_t length);

struct SqlError;

// Makes SQLite's record locks in this process belong to one open file description
// per file, kept by this unit, instead of to the process: a descriptor of the
// database, its log or its shared memory that other code opens and closes (a file
// dialog reading the files it lists, a QFile) then releases nothing, where a
// POSIX record lock would be dropped by any close of any descriptor of the file.
// The locks still conflict with the ordinary record locks of other programs.
// Also guards the log index's mappings: a read of a page another program cut
// away reads zeros instead of ending the process (SIGBUS), and the connection
// answers 9001 (logIndexCut). Idempotent and thread-safe; called before the
// process opens its first database.
void installFileLocks();

// Refuses every commit while the database's name no longer leads to the file the
// connection has open (renamed or moved away, removed, another file put there),
// while the log or its index is no longer the file its name leads to, and once
// the log's index was cut. Saves go on when the name comes back.
void watchHold(sqlite3* db);

// For a writing connection: the log's pages are written back into the file after
// a commit that leaves 1,000 of them in it, as SQLite does by itself, but never
// while a reader of the file as it stands runs a batch, and never into a file no
// longer under its name.
void writeBackWhenSafe(sqlite3* db);

// Before a connection closes: when its hold is lost, nothing is folded into the
// file and nothing beside the name removed; a log whose file is no longer under
// its name is kept aside as "<name>-wal.moved-<random>".
void beforeClose(sqlite3* db);

// The error a commit refused for a lost hold answers (false for any other failure).
bool holdLostError(sqlite3* db, int resultCode, SqlError& error);

// Whether another program cut the log's index (shared memory) that SQLite maps
// for the connection. The connection then reads and writes nothing more (error
// 9001) and its closing touches nothing of the index.
bool logIndexCut(sqlite3* db, SqlError& error);

// The error of a log index's region refused its mapping because the guard's
// table of regions is full (false for any other failure).
bool mappingRefusedError(int resultCode, const QString& file, SqlError& error);

// Who uses the log's index beside path: whether a connection (of any program)
// maps it, and whether a connection of SQLite holds its shared lock on the file
// at path (one of the programs mapping the index has this file open).
struct LogUse {
    bool mapped = false;
    bool connected = false;
};
LogUse logUse(const QString& path);

// Whether the log's index beside path is in use by a program (of any kind) that
// has not the file at path open: the log of another file, left beside this name by
// a program that has it open under another name now (renamed or moved away, and a
// backup, a copy or a new set put under the old name). Asked before a connection
// opens the file (it is then refused, 9001).
bool logOfAnotherFile(const QString& path);

// Whether a connection of SQLite (of any program but a reader of the file as it
// stands) holds its shared lock on the file at path. With no log beside the name,
// that connection is on another name of the file.
bool connectedElsewhere(const QString& path);

// The hold of a reader that reads a file as it stands (no log beside it), without
// SQLite's locks. While marked (its opening, each batch) it holds a byte of the
// shared lock every connection holds, so that no writer ending folds its log into
// the file meanwhile, and the mark that this engine's writers take for writing
// while they write their log back: a write-back waits for the batch, the batch
// for a write-back under way. Between batches writers are free; the next batch
// reads through a log that appeared, or the changed file anew.
class SnapshotHold {
public:
    explicit SnapshotHold(const QString& path);
    ~SnapshotHold();
    SnapshotHold(const SnapshotHold&) = delete;
    SnapshotHold& operator=(const SnapshotHold&) = delete;
    bool held() const { return fd >= 0; }
    // Takes (waiting up to 2 s for a writer folding or writing back its log) or lets go the hold.
    void mark(bool on);
    // Whether the file changed since it was opened or last seen (a writer on
    // another of its names, or one whose locks do not reach this program, wrote
    // into it); seen() takes it as it is.
    bool changed() const;
    void seen();

private:
    int fd = -1;
    bool marked = false;
    struct timespec modified = {};
    off_t size = 0;
};

} // namespace kvtsql
