#pragma once
// The file system the engine's connections open their databases with: the
// process's default one, except for the journals of the work tables and of
// statements (the copies of the pages a transaction or a statement changes,
// kept to undo it). Each such journal is held in memory up to a budget and goes
// on in a temporary file of its own only beyond it (unlinked at once, gone with
// the journal); as soon as it starts anew (the transaction or statement ended)
// that file goes and the journal is held in memory again. Every other file is
// the default file system's own, and the bytes written to each kind of file
// are counted for the process (fileTraffic, TsqlEngine.h). A database is marked
// with its log's generation before the log's header goes out, and as a write-back
// of the log into it begins and ends; the record of the file the log is kept for
// goes as the last program removes the log, written back whole (LogMarks.h).

#include "TsqlEngine.h"

namespace kvtsql {

enum class FileKind { Main, Log, WorkTables, Journals, SortFiles, Count };

// The name to open a database with (registered on the first call; one per
// default file system, so a file system set as the default later is wrapped too).
const char* workJournalsVfs();

// The memory one journal may take: 16 MiB, or what setWorkJournalMemory set.
int workJournalMemory();

// Another budget in bytes for the journals of this process (a test makes it small
// to run them through their files; 0 gives back 16 MiB). Taken when the file system
// is made, at the first connection: set it before that.
void setWorkJournalMemory(int bytes);

} // namespace kvtsql
