// The hold this process keeps on its database files, whatever other code in the
// process does with them; what a connection does when it finds its hold gone (the
// file, its log or the log's index removed, replaced or cut by another program);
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

struct SqlError;

// Makes SQLite's record locks in this process belong to one open file description
// per file, kept by this unit, instead of to the process: a descriptor of the
// database, its log or its shared memory that other code opens and closes (a file
// dialog reading the files it lists, a QFile) then releases nothing, where a
// POSIX record lock would be dropped by any close of any descriptor of the file.
// The locks still conflict with the ordinary record locks of other programs.
// Idempotent and thread-safe; called before the process opens its first database.
void installFileLocks();

// Watches the connection's hold on its file: a commit finding the log or shared
// memory it writes through removed or replaced by another program, or another
// file under the database's name, or the file having no name left (removed, or
// moved to another disk), is refused (and so is every later one). A database
// renamed away (nothing under its name, the file under another) is written on as before.
void watchHold(sqlite3* db);

// Before a connection closes: when its hold is lost, its log is written back into
// the file it has open only when that file is no longer under its name (renamed
// away or replaced); a file still under its name whose log was removed or replaced
// may have another program's new log, whose commits the stale log would overwrite.
void beforeClose(sqlite3* db);

// The error a commit refused for a lost hold answers (false for any other failure).
bool holdLostError(sqlite3* db, int resultCode, SqlError& error);

// Whether another program cut the log's index (shared memory) that SQLite maps
// for the connection: reading it would end the process (SIGBUS). The connection
// then reads and writes nothing more (error 9001) and its closing touches nothing
// of the index.
bool logIndexCut(sqlite3* db, SqlError& error);

// When the database file under the connection's name is no longer the one it
// has open (another program renamed or copied a restored set over it) while the
// log under the name is still its own: the log is renamed aside and its index
// removed, so that the file now under the name never takes the old set's log
// for its own. Called when a commit finds the hold lost and before closing, each
// time after the log's transactions were written back into the file the
// connection has open (whatever its name now).
void setAsideLostLog(sqlite3* db);

// Whether the log's index beside path is in use by a program (of any kind) that
// has not the file at path open: the log of another file, left beside this name by
// a program that has it open under another name now (renamed or moved away, and a
// backup, a copy or a new set put under the old name). A connection on the file
// would replay that log into it and write into it, and the other program would
// write it back into its own file. Asked before a connection opens the file
// (it is then refused, 9001), never while this process has it open under path.
bool logOfAnotherFile(const QString& path);

// How many names the file at path has (0 when it cannot be told).
unsigned long nameCount(const QString& path);

// The hold of a reader that reads a file as it stands (nothing beside it, and
// its user may not make the log), without SQLite's locks. While marked (its
// opening, each batch) it holds the shared lock every connection in write-ahead
// mode holds, so that no writer ending folds its log into the file meanwhile,
// and the mark that tells this engine's writers to leave the file unchanged (no
// automatic write-back of the log). Between batches writers are free; the next
// batch reads through a log that appeared, or the changed file anew.
class SnapshotHold {
public:
    explicit SnapshotHold(const QString& path);
    ~SnapshotHold();
    SnapshotHold(const SnapshotHold&) = delete;
    SnapshotHold& operator=(const SnapshotHold&) = delete;
    bool held() const { return fd >= 0; }
    // Takes (waiting up to 2 s for a writer folding its log) or lets go the hold.
    void mark(bool on);
    // Whether the file changed since it was opened or last seen (a writer on
    // another of its names wrote its log back into it); seen() takes it as it is.
    bool changed() const;
    void seen();

private:
    int fd = -1;
    bool marked = false;
    struct timespec modified = {};
    off_t size = 0;
};

// For a writing connection: the log's pages are written back into the file
// after a commit that leaves 1,000 of them in it, as SQLite does by itself,
// but not while a reader of the file as it stands runs a batch.
void writeBackAroundSnapshotReaders(sqlite3* db);

} // namespace kvtsql
