// Transactions of a connection and the file's write lock they take (when: the
// connection's TransactionLock, TransactionLock.h), the lock time-out.
#include "EngineImpl.h"

#include <cstring>

namespace kvtsql {

namespace {

// Marks the statement being prepared when it reads or writes the file's own
// tables (the schema included), or calls a function that looks into it.
int watchAccess(void* impl, int action, const char* object, const char* detail, const char* database, const char*)
{
    auto* d = static_cast<Connection::Impl*>(impl);
    if (database && std::strcmp(database, "main") == 0) d->touchesFile = true;
    // a table read without its columns (count(*)) comes without its database: a
    // work table is known by its name
    else if (action == SQLITE_READ && !database && object && object[0] != '#' && std::strcmp(object, "sqlite_temp_master") != 0)
        d->touchesFile = true;
    else if (action == SQLITE_FUNCTION && detail && std::strcmp(detail, "kv_object_id") == 0) d->touchesFile = true;
    return SQLITE_OK;
}

// A table of the file, named so that an empty delete on it can be prepared.
QString anyTable(sqlite3* db)
{
    QString name;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select name from main.sqlite_master where type='table' and substr(name, 1, 7)<>'sqlite_' "
                               "order by rowid limit 1", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return name;
}

} // namespace

void Connection::Impl::watchStatements()
{
    sqlite3_set_authorizer(db, watchAccess, this);
    lockTable = anyTable(db);
}

void Connection::Impl::setLockTimeout(int milliseconds)
{
    lockTimeout = milliseconds < 0 ? -1 : milliseconds;
    // SQLite waits in its busy handler; "no limit" is a day
    sqlite3_busy_timeout(db, lockTimeout < 0 ? 86400000 : lockTimeout);
}

void Connection::Impl::beginTransaction()
{
    if (trancount == 0) {
        exec("BEGIN");
        txLock.begin(!readOnly);
    }
    ++trancount;
}

void Connection::Impl::commitTransaction()
{
    if (trancount == 1) exec("COMMIT");
    --trancount;
    if (trancount == 0) txLock.end();
}

void Connection::Impl::rollbackTransaction()
{
    trancount = 0;
    txLock.end();
    if (!sqlite3_get_autocommit(db)) exec("ROLLBACK");
    schemaChanged();
}

namespace {

// A table of the file among those whose catalog the connection holds, so that
// choosing one reads nothing of the file.
QString knownTable(const QHash<QString, TableInfo>& catalog)
{
    for (const TableInfo& t : catalog)
        if (t.exists && !t.temp && !t.view) return t.name;
    return QString();
}

} // namespace

void Connection::Impl::lockFile()
{
    if (txLock.state() != TransactionLock::State::Pending) return;
    if (sqlite3_get_autocommit(db)) {
        txLock.end();
        return;
    }
    if (sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE) {
        txLock.taken();
        return;
    }
    if (sqlite3_txn_state(db, "main") == SQLITE_TXN_READ && sqlite3_txn_state(db, "temp") != SQLITE_TXN_WRITE) {
        // Read outside the rule (nothing of the engine does): the reads end and the
        // transaction starts again, nothing having been written in it.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    }
    // An empty delete on a table of the file takes the write lock. With nothing of
    // the file read in this transaction, SQLite waits for it in its busy handler up
    // to the lock time-out (SQLITE_BUSY then: 1222, the transaction open and Pending).
    sqlite3_stmt* st = nullptr;
    for (int attempt = 0; attempt < 2 && !st; ++attempt) {
        if (lockTable.isEmpty() || attempt > 0) lockTable = knownTable(catalog);
        if (lockTable.isEmpty()) lockTable = anyTable(db);
        if (lockTable.isEmpty()) {
            // a file without tables: nothing to read before writing
            txLock.taken();
            return;
        }
        const QByteArray sql = "DELETE FROM main." + Translator::quote(lockTable).toUtf8() + " WHERE 0";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            // the table went: another one serves
            sqlite3_finalize(st);
            st = nullptr;
            catalog.remove(lockTable.toLower());
        }
    }
    if (!st) fail(sqlite3_errcode(db));
    const int rc = stepStatement(st, true);
    if (rc == SQLITE_DONE) {
        sqlite3_finalize(st);
        txLock.taken();
        return;
    }
    const SqlError e = sqliteError(rc);
    sqlite3_finalize(st);
    syncTransaction(e);
    throw StatementError{e};
}

namespace {

QByteArray pragmaText(sqlite3* db, const char* pragma)
{
    QByteArray value;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return value;
}

} // namespace

void Connection::setLongRunSaving(bool on)
{
    if (d->db && d->longRunSet) d->applyLongRunCaches(on);
}

void Connection::Impl::applyLongRunCaches(bool saving)
{
    sqlite3_exec(db, saving ? kLongRunSavingCaches : kLongRunCaches, nullptr, nullptr, nullptr);
}

void Connection::setLongRun(bool on)
{
    if (!d->db) return;
    d->longRunWanted = on;
    d->applyLongRun();
}

// SQLite changes a journal's mode only between transactions: a setting asked
// for within one waits for the next batch that starts outside it.
void Connection::Impl::applyLongRun()
{
    if (longRunSet == longRunWanted || !db || !sqlite3_get_autocommit(db)) return;
    if (!longRunWanted && workTablesSpoiled) {
        resetWorkTables();
        workTablesSpoiled = false;
    }
    if (longRunWanted) {
        cacheSizeBefore = pragmaText(db, "PRAGMA main.cache_size");
        secureDeleteBefore = pragmaText(db, "PRAGMA main.secure_delete");
        if (secureDeleteBefore == "2") secureDeleteBefore = "FAST";
    }
    // The run drops its work tables when it fails, so nothing of them needs
    // undoing; the set's own file keeps its log. Its freed pages are zeroed
    // only where they are written anyway ("fast").
    const QByteArray sql = longRunWanted ? QByteArray("PRAGMA temp.journal_mode=OFF; PRAGMA main.secure_delete=FAST; ") +
                                               kLongRunCaches
                                         : "PRAGMA temp.journal_mode=DELETE; PRAGMA main.cache_size=" + cacheSizeBefore +
                                               "; PRAGMA main.secure_delete=" + secureDeleteBefore + "; " + kWorkTablesCache;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
        && pragmaText(db, "PRAGMA temp.journal_mode") == (longRunWanted ? "off" : "delete"))
        longRunSet = longRunWanted;
}

// SQLite closes the temporary database, whatever it holds, when its storage
// changes; the next work table opens a new one.
void Connection::Impl::resetWorkTables()
{
    sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
    setUpWorkTables([this](const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); });
    schemaChanged();
}

} // namespace kvtsql
