// The mark that ties an account set's file to the generations of its log.
//
// SQLite's log names no file: a log left beside a name (a program killed while
// its set was renamed away, or killed before a backup was restored under the
// name) would be replayed into whatever file lies there next. The log's header
// carries two salts that change whenever the log starts again; before a header
// goes out, the file layer (WorkJournals) records them on the file itself, with
// those of the generation the log held until then (already wholly in the file),
// as the extended attribute "user.korvane.log", on disk before the header is.
// A log whose salts are neither is not this file's to replay. The mark also holds
// the file's size and time of change as the last write-back of the log into it
// left them: a backup copied over the file in place keeps the name's mark, but
// not those. Marks travel with
// the file on a rename and with `mv` or `cp -a` to another disk; a plain copy
// drops them. File systems that keep no user attributes keep no marks, and there
// a log beside a replaced file cannot be told from the file's own.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kvtsql {

// The two salts of a log's header, as they stand in it.
struct LogSalts {
    unsigned char bytes[8] = {};
    bool operator==(const LogSalts& o) const;
};

// The generation of the log at walPath when it holds at least one frame SQLite
// would replay (a valid header and a valid first frame of the same salts); none
// for a log that replays nothing, or no log.
std::optional<LogSalts> logGeneration(const QByteArray& walPath);

// The salts of a valid log header (32 bytes), whatever follows it.
std::optional<LogSalts> headerSalts(const unsigned char* header);

// Records on the file open (read-write) as fd that its log starts the generation
// newSalts, after the generation before (none for a log made anew), with the
// file's size and time of change, and makes it durable. False, errno set, when it
// could not be recorded; true where the file system keeps no marks.
bool markLogGeneration(int fd, const LogSalts& newSalts, const std::optional<LogSalts>& before);

// Records that the log, of the generation log (as its header stands), is being
// written back into the file (underWay: the log of the generation before is no
// longer the file's; a log still of that generation, its program ended between
// the mark and the header, is the file's current one again), or that a write-back
// ended (the file synced): then the file's size and time of change as it left
// them, and how far into the log it reached (reached, the end of the last frame
// written back), durably. A file changed otherwise (a backup copied over it in
// place, which keeps the name's mark) no longer takes the log, nor does a copy of
// the log shorter than what was written back.
bool markWriteBack(int fd, bool underWay, const std::optional<LogSalts>& log, qint64 reached = 0);

// Marking a log's generation also records, as the attribute "user.korvane.logfile",
// the file (device and inode) and the name the log is started for (its bytes, as
// the file system holds them), and beside it, as "user.korvane.logfs", what tells
// the file system it lay on from another disk given the same device number. It gives the
// file its token "user.korvane.file" too, once (random, never changed, carried by
// copies taken with their marks), which tells the file where its numbers may be
// another's. The last program removing the log as it closes (written back whole)
// removes the record first, durably: the file then holds every save.
bool markLogRemoved(int fd);

// Why the file at path may not be opened (empty when it may): no log lies beside
// it, yet it carries the record of a log started for it under another name or as
// another file (renamed, moved or copied to another folder or disk while a program
// had it open or after one was ended), which was never written back and removed,
// the file so recorded is no longer under the name recorded, and the file is as its
// mark left it: its last saves are in that log, elsewhere. A copy of the file
// taken with its marks, the recorded file still under its name (whose missing
// saves are that file's), opens as it lies; so does the recorded file itself
// under its name (its log removed by hand) unless a log of that name is kept
// aside beside it (moved away and back while its program ended).
// When no log of the recorded name is left where a program leaves one (beside
// that name, in a folder there to read on the file system the file lay on), the
// set as it lies is all there is of it and opens. file is the name the user
// gave.
QString logAwayRefusal(const QString& file, const QString& path);

// For a set at databaseFile read as it lies for that (Connection::ReadOnlyCause
// LogElsewhere): the name it had, beside which the log of its last saves was
// left, as its record names it, byte for byte (another program may have given it
// in another encoding), for the program to name the way out; empty for a set
// without that record.
QByteArray logElsewhereName(const QString& databaseFile);

// What tells a file system from any other beyond its device number, which a disk
// mounted later may be given too: what Linux gives of its identity, as parts ('u'
// and its 16-byte UUID, 'f' and the 8-byte fsid kept by the file system itself),
// read through a descriptor of a file or folder on it; empty where it gives nothing
// more. Recorded beside the record of a log's file, and asked of the old name's
// folder before a set away from its log is written: the same file system where the
// parts both hold agree (a kernel that tells one part more tells the same disk). The tests put their own in its place (a disk of the same device number
// mounted at the old folder); null puts the system's back. Returns the one before.
using FileSystemIdentity = QByteArray (*)(int fd);
FileSystemIdentity replaceFileSystemIdentity(FileSystemIdentity identity);

// Why the log beside the file at path may not be replayed into it (empty when it
// may): its salts are neither of the file's marks, or the file has no mark while
// its file system keeps them. A log in use by a program that has this file open
// is that program's own and is not asked. file is the name the user gave.
QString foreignLogRefusal(const QString& file, const QString& path);

// For bringing in a log kept aside (takeLog): refused in words when the log's
// generation differs from the mark of the file at path; an unmarked file takes
// the log's generation as its mark (the user named both).
// log is its name as the file system holds it.
void adoptKeptLog(const QByteArray& log, const QString& file, const QString& path);

} // namespace kvtsql
