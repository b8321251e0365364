// Opening an account-set file (a writer; a reader through the writers' log; a
// reader of the file as it stands, followed from batch to batch) and the
// connection's storage settings (write-ahead log, durable commits, work tables),
// a whole copy of the file through SQLite, and the catalog of tables the
// translator types its statements from (read under the transaction's lock rule).
#include "EngineImpl.h"
#include "LogMarks.h"
#include "WorkJournals.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtsql {

// ---------------------------------------------------------------- connection
Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection() = default;

namespace {

[[noreturn]] void cannotOpen(const QString& file, const QString& reason)
{
    throw SqlException(4060, QStringLiteral("Cannot open database \"%1\": %2.").arg(file, reason));
}

// A file the engine may open: it exists and is a file. Whether it holds a database
// is asked of SQLite once it is open. The file itself is never opened here: under
// POSIX, closing any handle of a file drops every lock the process holds on it,
// so this process's other connections would lose theirs, and another program
// ending would then take itself for the last one and delete the log under them.
void checkExisting(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists()) cannotOpen(file, QStringLiteral("the file does not exist"));
    if (!info.isFile()) cannotOpen(file, QStringLiteral("it is not a file"));
}

// Whether this process (its effective user) may write the path; a file system
// mounted read-only answers no for everyone.
bool mayWrite(const QString& path, int mode = W_OK)
{
    return faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// The error of a file or log that is no longer soundly this connection's to read or write.
SqlError unavailable(const QString& message)
{
    SqlError e;
    e.number = 9001;
    e.severity = 21;
    e.message = message;
    return e;
}

QString notAnAccountSet() { return QStringLiteral("the file is not an account set"); }

// Another program writes the file through a log this connection cannot follow
// (under another of its names, or across a file system that keeps its locks):
// opening is refused as a log not available, which the login tells apart from a
// file that is no account set.
[[noreturn]] void writtenElsewhere(const QString& file, const QString& reason)
{
    throw SqlException({unavailable(QStringLiteral("Database \"%1\" cannot be opened now: %2.").arg(file, reason))});
}

// Whether another program has the file open under another of its names (an old
// name it was renamed or moved from, a second link, a mount of the file itself)
// and writes it through a log this name does not show: its saves are not in the
// file yet, so a connection here would read without them and, writing, start a
// second log of the file. A program on this name makes its log before anything
// else; one opening or ending just now is waited for.
QString underAnotherName(const QString& path)
{
    const QString wal = path + QStringLiteral("-wal");
    for (int waited = 0; !QFileInfo::exists(wal) && connectedElsewhere(path); waited += 20) {
        if (waited >= 1000)
            return QStringLiteral("another program has it open under another name of the file (the name it had before "
                                  "it was renamed or moved, a second link, or a mount of the file itself) and writes it "
                                  "through a log this name does not show: close that program first (its saves are kept), "
                                  "or open it by the name that program uses");
        QThread::msleep(20);
    }
    return QString();
}

// Another program keeps the file for itself alone (a program in exclusive locking
// mode): SQL Server's error for a database only one user may have open.
[[noreturn]] void heldByAnotherProgram(const QString& file)
{
    throw SqlException(924, QStringLiteral("Database \"%1\" is already open and can only have one user at a time: another "
                                           "program holds the file for itself alone.").arg(file));
}

// The pages the open database holds, its log included (0: an empty file).
qlonglong pageCount(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    qlonglong n = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}
} // namespace

std::unique_ptr<Connection> Connection::open(const QString& databaseFile) { return openFile(databaseFile, false); }

std::unique_ptr<Connection> Connection::create(const QString& databaseFile) { return openFile(databaseFile, true); }

bool Connection::readOnly() const { return d->readOnly; }

Connection::ReadOnlyCause Connection::readOnlyCause() const { return d->readOnlyCause; }

QString Connection::pragma(const QString& name) const
{
    static const QRegularExpression plainName(QStringLiteral("^(temp\\.)?[A-Za-z_]+$"));
    if (!plainName.match(name).hasMatch()) return QString();
    QString value;
    sqlite3_stmt* st = nullptr;
    const QByteArray q = "PRAGMA " + name.toLatin1();
    if (sqlite3_prepare_v2(d->db, q.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return value;
}

std::unique_ptr<Connection> Connection::openFile(const QString& databaseFile, bool create)
{
    loadProcedureModules();
    const bool memory = databaseFile == QLatin1String(":memory:");
    if (!create && !memory) checkExisting(databaseFile);
    if (create && !memory && QFileInfo::exists(databaseFile))
        cannotOpen(databaseFile, QStringLiteral("the file exists already"));
    std::unique_ptr<Connection> c(new Connection);
    Impl& d = *c->d;
    d.owner = c.get();
    d.file = databaseFile;
    d.path = memory ? databaseFile : realFilePath(databaseFile);
    // An account set this user may not write is read through, leaving nothing beside
    // it; so is one in a folder this user may not write, where its log and the log's
    // index could not be made (the folder of a symbolic link's target, where SQLite
    // keeps them). Programs on one file write through one log only when they open it
    // by one name (SQLite names the log after it) on a file system whose locks reach
    // every program: a file with more than one name, a name that is a mount of the
    // file itself, and a file system that may keep its locks to itself (a FUSE mirror,
    // a network file system) are read only. Its writes answer 3906.
    if (!create && !memory) {
        const QFileInfo info(d.path);
        d.readOnlyCause = !mayWrite(d.path)                                  ? ReadOnlyCause::File
                          : !mayWrite(info.absolutePath(), W_OK | X_OK)      ? ReadOnlyCause::Folder
                          : nameCount(d.path) > 1                            ? ReadOnlyCause::Names
                          : mountedFile(d.path)                              ? ReadOnlyCause::SecondName
                          : !fileSystemWithoutSharedLocks(d.path).isEmpty() ? ReadOnlyCause::FileSystem
                                                                              : ReadOnlyCause::None;
    }
    d.readOnly = d.readOnlyCause != ReadOnlyCause::None;
    // SQLite need not count its memory (nothing here reads the count): each of
    // its allocations then skips a process-wide lock. Only possible before
    // SQLite's first use in the process; later it is refused and changes nothing.
    static const bool noMemoryCount = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)noMemoryCount;
    // no other code of the process can release the locks SQLite takes on the files
    installFileLocks();
    if (!memory && !create)
        if (const QString refused = besideTheSetRefusal(databaseFile, d.path); !refused.isEmpty())
            writtenElsewhere(databaseFile, refused);
    // A set renamed, moved or copied to another folder or disk away from the log its
    // last saves are in (its program killed, or ended, under the old name; one still
    // running there is told below), written, would move on beyond them, and the log
    // could never be brought in: it is read as it lies, and its writes say why. A
    // program still on the file under the old name is waited for first: ended or
    // killed as this one opens, it leaves its log there, which is then told.
    if (!memory && !create && !d.readOnly) {
        if (const QString refused = underAnotherName(d.path); !refused.isEmpty()) writtenElsewhere(databaseFile, refused);
        d.logElsewhere = logAwayRefusal(databaseFile, d.path);
        if (!d.logElsewhere.isEmpty()) {
            d.readOnlyCause = ReadOnlyCause::LogElsewhere;
            d.readOnly = true;
        }
    }
    // The log and index beside the name may be another file's, whose program renamed
    // or moved it away and goes on writing through them: this connection would read
    // that file's transactions into this one and write its own into that log.
    if (!memory && logOfAnotherFile(d.path))
        throw SqlException({unavailable(QStringLiteral("The log for database \"%1\" is not available: the log beside it belongs to another "
                                   "file, which another program renamed or moved away while it had it open and still writes "
                                   "through that log. Close that program first, then open the database again.")
                                           .arg(databaseFile))});
    if (d.readOnly) d.openReader();
    else d.openHandle(create ? Impl::OpenMode::Create : Impl::OpenMode::Write);
    d.ctx.table = [&d](const QString& name) { return d.tableInfo(name); };
    d.ctx.variable = [&d](const QString& name) -> const Variable* {
        if (!d.frame) return nullptr;
        auto it = d.frame->vars.constFind(name);
        return it == d.frame->vars.constEnd() ? nullptr : &*it;
    };
    d.ctx.identityInsert = [&d]() { return d.identityInsertTable; };
    d.ctx.xactAbort = [&d]() { return d.xactAbort; };
    d.ctx.system = [&d](const QString& name) -> QVariant {
        if (name == "@@error") return qlonglong(d.lastError);
        if (name == "@@rowcount") return qlonglong(d.rowcount);
        if (name == "@@identity") return d.identity;
        if (name.startsWith(QLatin1String("kv_identity:"))) return d.currentIdentity(name.mid(12));
        if (name == "@@trancount") return qlonglong(d.trancount);
        if (name == "@@spid") return qlonglong(51);
        if (name == "@@fetch_status") return qlonglong(-1);
        if (name == "@@datefirst") return qlonglong(7);
        if (name == "@@version") return QStringLiteral("Korvane embedded T-SQL engine on SQLite " SQLITE_VERSION);
        if (name == "@@language") return QStringLiteral("简体中文");
        return QStringLiteral("localhost");
    };
    return c;
}

void Connection::Impl::openReader()
{
    // Every writer of an account set keeps its write-ahead log beside it while it is
    // connected; with a log there, SQLite reads through the log and its index as any
    // reader does, seeing what the writers commit. With nothing there the file is read
    // as it stands (SQLite cannot read a file in write-ahead mode without the log's
    // index, which this user may not make), under a hold that keeps this engine's
    // writers from changing the file while it opens and while each batch runs; a
    // writer starting later, or a file changed between batches, is followed from the
    // next batch on, and a batch during which the file changed anyway (a writer whose
    // locks do not reach this program) is refused (refreshSnapshot).
    //
    // The reader holds the shared lock that keeps the last writer from folding its log
    // away from before it looks for the log until SQLite holds that lock itself (its
    // first read of the file): a log that vanished in between would be made anew by
    // SQLite, by this user, beside the file, and its owner could no longer write.
    snapshot = std::make_unique<SnapshotHold>(path);
    if (!snapshot->held()) heldByAnotherProgram(file);
    // one look at the log decides both whether the reader is refused and how it reads
    const bool logBeside = QFileInfo::exists(path + QStringLiteral("-wal"));
    const QString refused = readerRefusal(logBeside);
    if (!refused.isEmpty()) writtenElsewhere(file, refused);
    if (logBeside && !QFileInfo::exists(path + QStringLiteral("-shm")))
        // A log without its index (a writer's crash, the index removed): a reader makes
        // nothing beside the file, and the log's transactions may not be in the file yet.
        cannotOpen(file, QStringLiteral("the write-ahead log beside it cannot be read without its index (-shm), which only "
                                        "a program that may write the file makes again: open it once with write access"));
    openHandle(logBeside ? OpenMode::Read : OpenMode::AsItStands);
    if (logBeside) snapshot.reset();
    else snapshot->mark(false);
}

QString Connection::Impl::readerRefusal(bool logBeside) const
{
    const QString wal = path + QStringLiteral("-wal");
    const QString fileSystem = fileSystemWithoutSharedLocks(path);
    if (!fileSystem.isEmpty()) {
        if (!logBeside) return QString();
        return QStringLiteral("another program writes it (its log \"%1\" lies beside it), and the file system \"%2\" it "
                              "is reached through here may keep that program's locks from this one, so what is read "
                              "could mix two saves: open it where it lies, on that machine's own disk")
            .arg(wal, fileSystem);
    }
    return underAnotherName(path);
}

void Connection::Impl::refreshSnapshot(bool batchStarts)
{
    if (!snapshot) return;
    if (!batchStarts) {
        if (trancount == 0) snapshot->mark(false);
        return;
    }
    snapshot->mark(true);
    if (trancount > 0) return;   // a transaction keeps reading what it began with
    const bool logBeside = QFileInfo::exists(path + QStringLiteral("-wal"));
    const QString refused = readerRefusal(logBeside);
    if (!refused.isEmpty()) {
        snapshotRefused = unavailable(QStringLiteral("Database \"%1\" cannot be read now: %2.").arg(file, refused));
        return;
    }
    // A writer started: from now on this connection reads through its log. A file
    // changed meanwhile (a writer on another of its names wrote its log back) is read
    // anew. The work tables go along; the pages read so far do not.
    if (!logBeside && !snapshot->changed()) return;
    sqlite3* before = db;
    clearPrepared();
    db = nullptr;
    try {
        openHandle(logBeside ? OpenMode::Read : OpenMode::AsItStands);
    } catch (const SqlException&) {
        if (db) {
            beforeClose(db);
            sqlite3_close_v2(db);
        }
        db = before;
        return;
    }
    if (sqlite3_backup* b = sqlite3_backup_init(db, "temp", before, "temp")) {
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
    }
    beforeClose(before);
    sqlite3_close_v2(before);
    if (logBeside) snapshot.reset();
    else snapshot->seen();
    schemaChanged();
}

std::optional<SqlError> Connection::Impl::unsoundBatch(const BatchResult& ran)
{
    SqlError e;
    if (!indexCut && !snapshot && db && logIndexCut(db, e)) indexCut = e;
    if (indexCut) return indexCut;
    // A page that reads as damaged on a file system that may hide the writers from
    // this program (its file times too, for a while) is a page of another save.
    const bool damagedPage = std::any_of(ran.errors.begin(), ran.errors.end(), [](const SqlError& r) { return r.number == 824; });
    if (snapshot && (snapshot->changed() || (damagedPage && !fileSystemWithoutSharedLocks(path).isEmpty()))) {
        // the file changed under the batch: what it read may mix two saves
        return unavailable(QStringLiteral("Database \"%1\" was changed by another program while this batch read it, through a "
                                   "name or a file system whose locks do not reach this program; what it read is not "
                                   "shown. Run it again.")
                               .arg(file));
    }
    return std::nullopt;
}

void Connection::Impl::openHandle(OpenMode mode)
{
    const QString& databaseFile = file;
    const bool create = mode == OpenMode::Create;
    const bool memory = databaseFile == QLatin1String(":memory:");
    QByteArray name = (create || memory ? databaseFile : this->path).toUtf8();
    // A connection is used by one thread at a time (its batches, variables and
    // results are its own unguarded state), so SQLite's handle takes no lock of its
    // own on each call; SQLite still guards what connections share.
    int flags = SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::Read || mode == OpenMode::AsItStands) {
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = QUrl::fromLocalFile(this->path).toEncoded() + "?mode=ro";
        if (mode == OpenMode::AsItStands) name += "&immutable=1";
    } else {
        flags |= SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    }
    // SQLite replays a log it finds beside the name into the file: never one that is
    // not this file's (left by a program ended after its set was renamed away, or
    // before a backup was put here), LogMarks.h
    if (!memory && mode != OpenMode::AsItStands)
        if (const QString refused = foreignLogRefusal(databaseFile, create ? databaseFile : this->path); !refused.isEmpty())
            writtenElsewhere(databaseFile, refused);
    // the default file system, the journals of work tables and statements held in memory up to their budget
    int rc = sqlite3_open_v2(name.constData(), &db, flags, workJournalsVfs());
    if (rc != SQLITE_OK) {
        QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        cannotOpen(databaseFile, msg);
    }
    sqlite3_extended_result_codes(db, 1);
    // a double-quoted name is always a name, never a text that stands in for a missing column
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    setLockTimeout(lockTimeout);
    watchHold(db);
    registerFunctions(db);
    switchOffOptimizations(db);
    auto run = [&](const char* sql) {
        char* err = nullptr;
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        // a writer rebuilding the log's index as a reader opens: waited out (stepStatement)
        for (int waited = 0; rc != SQLITE_OK && sqlite3_extended_errcode(db) == SQLITE_READONLY_RECOVERY && waited < 10000;
             waited += 2) {
            sqlite3_free(err);
            err = nullptr;
            QThread::msleep(2);
            rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        }
        if (rc != SQLITE_OK) {
            const int code = sqlite3_extended_errcode(db);
            SqlError full;
            if (((code & 0xff) == SQLITE_FULL || (code & 0xff) == SQLITE_IOERR) && resourceError(code, databaseFile, full)
                && full.number == 1105) {
                sqlite3_free(err);
                throw SqlException(full.number, full.message);
            }
            if (mappingRefusedError(code, databaseFile, full)) {
                sqlite3_free(err);
                throw SqlException({full});
            }
            if ((code & 0xff) == SQLITE_BUSY) {
                sqlite3_free(err);
                heldByAnotherProgram(databaseFile);
            }
            QString msg = rc == SQLITE_NOTADB ? notAnAccountSet() : QString::fromUtf8(err ? err : "error");
            sqlite3_free(err);
            cannotOpen(databaseFile, msg);
        }
    };
    // a file that is a database in name only (damaged, or of another kind) is refused here
    run("SELECT count(*) FROM main.sqlite_master");
    // and so is an empty one, before anything (the log) could be written to it
    if (!create && !memory && pageCount(db) == 0) cannotOpen(databaseFile, notAnAccountSet());
    if (!readOnly) {
        run("PRAGMA journal_mode=WAL");
        // a committed transaction survives a power cut, as a database server promises
        run("PRAGMA synchronous=FULL");
        // After a commit that leaves 1,000 pages (4 MiB) in the log, they are
        // written back (unless a reader of the file as it stands runs a batch, or
        // the file is no longer under its name), and the log starts again from its
        // beginning once nobody reads it; a log that grew larger meanwhile is then
        // cut back to 32 MiB.
        writeBackWhenSafe(db);
        run("PRAGMA journal_size_limit=33554432");
    }
    setUpWorkTables(run);
    watchStatements();
}

// The work tables' storage, the connection's temporary database: as the
// connection opens, and anew where a long run's failing disk spoiled it.
void Connection::Impl::setUpWorkTables(const std::function<void(const char*)>& run)
{
    // Temporary tables (a run's work tables) live in a page cache of their own
    // of up to 256 MiB; only what a large run holds beyond spills to a file of
    // the connection's own, which nobody else opens and which is gone with it,
    // so that a run's memory stays bounded whatever it plans.
    run("PRAGMA temp_store=FILE");
    // Work tables live on 16 KiB pages: a transaction's journal copies each page it
    // changes whole, and the runs change rows scattered over large work tables, so on
    // 64 KiB pages the journals outgrew their budget and went to disk (the MRP run
    // after a release of 235,000 orders wrote 29 GB instead of 24 GB); on 4 KiB pages
    // the quick kit analysis takes a tenth longer. Set before the first temporary
    // object is made.
    run("PRAGMA temp.page_size=16384");
    // The work tables' journals (the copies of the pages a transaction or a statement
    // changes, kept to undo it) are held in memory up to a budget each and only what a
    // transaction changes beyond it goes on in a temporary file (WorkJournals.h): in a
    // file from the start they were written anew for every statement that changed a
    // large work table, most of a large run's disk traffic; in memory without a bound,
    // a long job's memory grew with what it changed in one transaction.
    run("PRAGMA temp.journal_mode=DELETE");
    // Their file is the connection's own, unlinked at once: freed pages need no zeroing.
    run("PRAGMA temp.secure_delete=0");
    run("CREATE TEMP VIEW sysobjects AS "
        "SELECT -rowid AS id, name COLLATE KV AS name, 'U' AS xtype, 'U' AS type, 0 AS uid FROM sqlite_temp_master "
        "WHERE type='table' AND substr(name,1,1)='#' "
        "UNION ALL SELECT rowid, name COLLATE KV, CASE type WHEN 'view' THEN 'V' ELSE 'U' END, "
        "CASE type WHEN 'view' THEN 'V' ELSE 'U' END, 1 FROM main.sqlite_master "
        "WHERE type IN ('table','view') AND name NOT LIKE 'sqlite[_]%'");
    // tempdb's own: the work tables alone, read without looking into the file
    run("CREATE TEMP VIEW \"tempdb.sysobjects\" AS "
        "SELECT -rowid AS id, name COLLATE KV AS name, 'U' AS xtype, 'U' AS type, 0 AS uid FROM sqlite_temp_master "
        "WHERE type='table' AND substr(name,1,1)='#'");
    // The work tables' cache, once their schema exists (the views made it).
    run(kWorkTablesCache);
}

void Connection::copyTo(const QString& newFile) const
{
    if (!d->db) throw SqlException(4060, QStringLiteral("The connection is closed."));
    if (QFileInfo::exists(newFile)) cannotOpen(newFile, QStringLiteral("the file exists already"));
    // a reader of the file as it stands copies it under its hold, as a batch reads
    const BatchScope scope(*d);
    // the copy is made under a name of its own and named when whole
    BuildingFile building(newFile);
    const QString& built = building.name();
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(built.toUtf8().constData(), &target,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(target, 10000);
        if (sqlite3_backup* b = sqlite3_backup_init(target, "main", d->db, "main")) {
            sqlite3_backup_step(b, -1);
            sqlite3_backup_finish(b);
        }
        rc = sqlite3_errcode(target);
    }
    const QString msg = target ? QString::fromUtf8(sqlite3_errmsg(target)) : QStringLiteral("out of memory");
    sqlite3_close_v2(target);
    // a half-made copy is this call's own file (nobody else has it open): it goes with the building
    if (rc != SQLITE_OK) cannotOpen(newFile, msg);
    building.moveIntoPlace();
}

// ---------------------------------------------------------------- catalog
TableInfo Connection::Impl::tableInfo(const QString& name)
{
    const QString key = name.toLower();
    auto it = catalog.find(key);
    if (it != catalog.end()) return *it;
    TableInfo info;
    const bool temp = name.startsWith(u'#');
    // Reading the file's catalog opens the transaction's view of the file: the lock
    // comes first, while a batch is compiled too (a lock time-out then ends the batch
    // before any of it runs, as a compile error does).
    if (txLock.beforeCatalogRead(temp)) lockFile();
    const char* sql = temp
        ? "select name, type, sql from sqlite_temp_master where type in ('table','view') and name=?1 collate nocase"
        : "select name, type, sql from main.sqlite_master where type in ('table','view') and name=?1 collate nocase";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        QByteArray b = name.toUtf8();
        sqlite3_bind_text(st, 1, b.constData(), b.size(), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            info.exists = true;
            info.temp = temp;
            info.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            info.view = qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "view") == 0;
            QString ddl = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
            bool autoinc = ddl.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
            QHash<QString, QString> viewTypes;
            int mark = info.view ? ddl.lastIndexOf(QLatin1String("/*kv:types ")) : -1;
            if (mark >= 0) {
                QString list = ddl.mid(mark + 11);
                list.truncate(list.indexOf(QLatin1String("*/")));
                for (const QString& item : list.split(u';', Qt::SkipEmptyParts))
                    viewTypes.insert(item.section(u'=', 0, 0).toLower(), item.section(u'=', 1));
            }
            sqlite3_finalize(st);
            st = nullptr;
            QByteArray q = QStringLiteral("PRAGMA %1table_info(%2)")
                               .arg(temp ? "temp." : "main.", Translator::quote(info.name))
                               .toUtf8();
            if (sqlite3_prepare_v2(db, q.constData(), -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW) {
                    TableColumn c;
                    c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
                    QString decl = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
                    c.notNull = sqlite3_column_int(st, 3) != 0;
                    bool pk = sqlite3_column_int(st, 5) != 0;
                    if (autoinc && pk && decl.compare("INTEGER", Qt::CaseInsensitive) == 0) {
                        c.identity = true;
                        static const QRegularExpression step(QStringLiteral("/\\*kv:identity (-?\\d+),(-?\\d+)\\*/"));
                        const QRegularExpressionMatch m = step.match(ddl);
                        if (m.hasMatch()) {
                            c.identitySeed = m.captured(1).toLongLong();
                            c.identityStep = m.captured(2).toLongLong();
                        }
                        info.identityColumn = info.columns.size();
                        c.type.type = SqlType::Integer;
                        c.type.precision = 10;
                    } else if (decl.isEmpty()) {
                        // a view's computed column: its type as the view was made; its
                        // values are computed now, never an older set's doubles
                        c.type = typeFromDecl(viewTypes.value(c.name.toLower()));
                        c.type.atRestNumber = false;
                    } else {
                        c.type = typeFromDecl(decl);
                    }
                    info.columns.append(c);
                }
            }
        }
    }
    if (st) sqlite3_finalize(st);
    if (info.exists) catalog.insert(key, info);
    return info;
}

QVariant Connection::Impl::currentIdentity(const QString& table)
{
    const TableInfo info = tableInfo(table);
    if (info.identityColumn < 0) return QVariant();
    const TableColumn& c = info.columns[info.identityColumn];
    const QString seq = QStringLiteral("SELECT seq FROM %1sqlite_sequence WHERE name = ?1").arg(info.temp ? "temp." : "main.");
    const QString col = Translator::quote(c.name), t = Translator::quote(info.name);
    // an increasing identity continues above the highest value it ever gave; a decreasing
    // one below its lowest row (or its seed)
    Rows r = c.identityStep > 0 ? fetch(seq, {info.name}) : fetch("SELECT min(" + col + ") FROM " + t, {});
    if (!r.rows.isEmpty() && !r.rows[0].isEmpty() && !r.rows[0][0].isNull()) return r.rows[0][0].toLongLong();
    return c.identitySeed - c.identityStep;
}

void Connection::Impl::schemaChanged()
{
    catalog.clear();
    translations.clear();
}

} // namespace kvtsql
