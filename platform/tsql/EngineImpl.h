// The implementation of a connection, private to the engine: one session's state
// (SQLite handle, variables, @@error, @@rowcount, @@identity, the transaction
// count, caches) and the batch interpreter that runs parsed statements on it and
// turns SQLite's failures into SQL Server's errors. Its members live by concern:
//   EngineOpen.cpp     opening a file (writers, readers through the log, readers of
//                      the file as it stands), storage settings, a whole copy, the catalog
//   EngineSqlite.cpp   SQLite statements (prepare, bind, step, release), SQLite's
//                      failures as SQL Server's errors, transactions
//   EngineValues.cpp   stored values to the caller's types, result sets, conversion
//                      to a variable's type, expressions evaluated
//   EngineCompile.cpp  compiling a batch before it runs, statement shapes
//   EngineRun.cpp      running a batch and its statements, procedures
//   EngineBulk.cpp     one batch run once per row of values
//   EngineTransactions.cpp  begin/commit/rollback, taking the file's write lock (when:
//                      TransactionLock.h), the lock time-out
//   Engine.cpp         the procedure registry
#pragma once

#include "TsqlEngine.h"
#include "Decimal.h"

#include "Ast.h"
#include "Functions.h"
#include "Translator.h"
#include "BulkValue.h"
#include "FileLocks.h"
#include "FileNames.h"
#include "HeldFiles.h"
#include "TransactionLock.h"

#include <functional>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QRegularExpression>

#include <limits>
#include <functional>
#include <optional>

#include <sqlite3.h>

#include <cmath>

namespace kvtsql {

// The work tables' page cache: 256 MiB. During a long run the set's pages have a
// cache of 32 MiB; while it saves its result 96 MiB, and the work tables (then only
// read through once) 64 MiB: the set's large delete and insert spill far less into
// the log, and the run's memory stays about as it was.
inline constexpr const char* kWorkTablesCache = "PRAGMA temp.cache_size=-262144";
inline constexpr const char* kLongRunCaches = "PRAGMA temp.cache_size=-262144; PRAGMA main.cache_size=-32768";
inline constexpr const char* kLongRunSavingCaches = "PRAGMA temp.cache_size=-65536; PRAGMA main.cache_size=-98304";

// Steps a statement (first: its first step). A reader that may not write the log's
// index can find a writer rebuilding it just as its statement starts
// (SQLITE_READONLY_RECOVERY): a passing state, waited out as a lock is; the
// statement, which has produced nothing yet, starts again after a moment.
int stepStatement(sqlite3_stmt* st, bool first);

// The planner's optimisations a connection goes without (manyValues: a statement
// with thousands of values, EngineSqlite.cpp). Set on every connection as it opens.
void switchOffOptimizations(sqlite3* db, bool manyValues = false);

// The native procedure registered under a name (any case); empty when none is.
NativeProcedure findProcedure(const QString& name);

struct Frame {
    QHash<QString, Variable> vars;
};

enum class Flow { Next, Return, Break, Continue };

struct Connection::Impl {
    sqlite3* db = nullptr;
    QString file;
    QString path;   // the file's real path (symbolic links resolved), where its log lies
    bool readOnly = false;
    Connection::ReadOnlyCause readOnlyCause = Connection::ReadOnlyCause::None;
    QString logElsewhere;   // LogElsewhere: where the log is and what to do, in words
    int trancount = 0;
    int lastError = 0;
    qint64 rowcount = 0;
    QVariant identity;
    QString identityInsertTable;   // set identity_insert T on
    bool xactAbort = false;        // set xact_abort on: an error ends the transaction and the batch
    BatchResult* out = nullptr;
    Frame* frame = nullptr;
    QHash<QString, TableInfo> catalog;
    TranslationContext ctx;
    int depth = 0;
    // Reading the file as it stands (a reader that may not make the log's index,
    // while nobody writes): the hold that keeps writers from changing it meanwhile.
    std::unique_ptr<SnapshotHold> snapshot;

    ~Impl()
    {
        clearPrepared();
        beforeClose(db);
        if (db) sqlite3_close_v2(db);
    }

    // ---------------------------------------------------------- opening (EngineOpen.cpp)
    enum class OpenMode { Create, Write, Read, AsItStands };
    // Opens the SQLite handle on `file` and sets the connection's storage up.
    void openHandle(OpenMode mode);
    // The work tables' storage settings and catalog views (run: executes one statement).
    void setUpWorkTables(const std::function<void(const char*)>& run);
    // A read-only connection: through the log when writers keep one beside the file,
    // else the file as it stands under a SnapshotHold.
    void openReader();
    // Called as a batch starts (and ends): a connection reading the file as it stands
    // marks its hold for the batch, and once a writer has started, reads through the
    // writer's log from then on, its work tables kept.
    void refreshSnapshot(bool batchStarts);
    // Why a reader may not read the file now (empty when it may): another program
    // writes it through a log this reader cannot follow soundly. logBeside: the one
    // look at the log that also decides how the reader reads.
    QString readerRefusal(bool logBeside) const;
    // The error a batch that ran gives instead of its results when what it read may
    // be unsound: the log's index cut under it, or the file it read as it stands
    // changed meanwhile.
    std::optional<SqlError> unsoundBatch(const BatchResult& ran);
    // The refusal refreshSnapshot found as the batch starts.
    std::optional<SqlError> snapshotRefused;
    // Before a batch the caller runs: the error that refuses it when another program
    // cut the log's index under the connection (then every later batch too).
    std::optional<SqlError> indexCut;
    bool refusedBeforeBatch(BatchResult& result);
    // Runs a batch the caller gives (not a procedure's) under the batch's hold, and
    // gives an error instead of its results when it was refused or unsound.
    BatchResult runCallersBatch(const std::function<BatchResult()>& run);

    // ---------------------------------------------------------- catalog
    TableInfo tableInfo(const QString& name);

    // The last identity value given in a table whose increment is not 1 (the seed
    // less the increment before the first row).
    QVariant currentIdentity(const QString& table);

    void schemaChanged();

    // Translations by statement shape: a statement like one translated before takes
    // that translation with its own literal values and the current variable values.
    QHash<QString, Translated> translations;

    QString shapeKey(const Stmt& s) const;

    // While a bulk batch runs its variables keep their types, so each
    // statement's key is made once, not once per row.
    QHash<const Stmt*, QString>* shapeMemo = nullptr;

    template <typename Translate>
    Translated translate(const Stmt& s, Translate how)
    {
        QString key;
        if (!s.shapeKey.isEmpty()) {
            if (shapeMemo) {
                auto memo = shapeMemo->constFind(&s);
                key = memo != shapeMemo->constEnd() ? *memo : *shapeMemo->insert(&s, shapeKey(s));
            } else {
                key = shapeKey(s);
            }
        }
        if (!key.isEmpty()) {
            auto it = translations.constFind(key);
            if (it != translations.constEnd()) {
                Translated q = *it;
                for (int i = 0; i < q.sources.size(); ++i) {
                    const ParamSource& src = q.sources[i];
                    if (src.kind == ParamSource::Literal) q.params[i] = Translator::literalValue(*s.literals[src.index]);
                    else if (src.kind == ParamSource::Variable) q.params[i] = frame->vars.value(src.name).value;
                    else q.params[i] = ctx.system(src.name);
                }
                return q;
            }
        }
        Translator tr(ctx);
        tr.setLiterals(s.literals);
        Translated q = how(tr);
        if (!key.isEmpty() && q.cacheable) {
            if (translations.size() >= 512) translations.clear();
            translations.insert(key, q);
        }
        return q;
    }

    // ---------------------------------------------------------- errors
    SqlError sqliteError(int rc, const QString& context = QString());

    bool isPrimaryKey(const QString& table, const QString& cols);

    // Raises SQLite's failure as the statement's error, the transaction kept in step.
    [[noreturn]] void fail(int rc, const QString& context = QString());

    // The error that ends the running batch, from the outermost batch to its
    // procedures' batches: set when a transaction ended on a failure (SQLite's own
    // ending included) or a failure of the kind that ends a batch met a statement;
    // cleared when the next batch starts. Nothing runs in a batch once it is set.
    std::optional<SqlError> ending;

    // ---------------------------------------------------------- running SQLite statements
    // Binds a value; SQLite's result (SQLITE_TOOBIG for a value beyond the engine's cap).
    static int bind(sqlite3_stmt* st, int i, const QVariant& v);

    // Prepared statements by their SQL text. Literals are parameters, so the
    // hundreds of statements of a write-back batch that differ only in their
    // values share one prepared statement.
    QHash<QString, sqlite3_stmt*> prepared;

    void clearPrepared();

    sqlite3_stmt* prepare(const Translated& q) { return prepare(q.sql, q.params); }

    sqlite3_stmt* prepare(const QString& sql, const QList<QVariant>& params);

    static void release(sqlite3_stmt* st);

    // Ends a statement's steps: releases it, and raises the error its last step
    // met (rc other than SQLITE_DONE).
    void finishSteps(sqlite3_stmt* st, int rc, const QString& context = QString());

    // Runs a statement that returns no rows; returns the rows it changed.
    qint64 exec(const QString& sql, const QList<QVariant>& params = {}, const QString& context = QString());

    struct Rows {
        QList<QList<QVariant>> rows;   // raw SQLite values
        QStringList names;
        QStringList declTypes;
    };

    Rows fetch(const QString& sql, const QList<QVariant>& params);

    void syncTransaction(const SqlError& error);

    // ---------------------------------------------------------- transactions (EngineTransactions.cpp)
    // The open transaction's write lock on the file (TransactionLock.h says when it is taken).
    TransactionLock txLock;
    bool touchesFile = false;       // set while a statement is prepared, when it names the file's tables
    QSet<sqlite3_stmt*> fileStatements;   // prepared statements on the file's tables
    QString lockTable;              // a table of the file, whose empty delete takes the write lock
    int lockTimeout = 10000;        // milliseconds a statement waits for a lock; -1: no limit

    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction();

    // A long run's storage settings (Connection::setLongRun): wanted, and in
    // effect; the set's page cache and freed-page setting they replaced.
    bool longRunWanted = false;
    bool longRunSet = false;
    QByteArray cacheSizeBefore, secureDeleteBefore;
    // The page caches while a long run plans (saving: while it saves its result).
    void applyLongRunCaches(bool saving);
    // A failure of the machine (a full or failing disk, memory run out, a damaged
    // page) met while work tables kept no journal: what it left of them may be
    // half written, so the long run's end discards them all (resetWorkTables).
    bool workTablesSpoiled = false;
    // Puts the wanted settings in effect when no transaction is open.
    void applyLongRun();
    // Every work table gone, their storage made anew.
    void resetWorkTables();
    // Takes the write lock for the open transaction (1222 after the lock time-out;
    // the transaction stays open, as it was).
    void lockFile();
    bool compiling = false;         // a batch is being compiled: its statements are prepared, not run
    // Before a prepared statement runs: its transaction's write lock.
    void beforeRun(sqlite3_stmt* st)
    {
        if (!compiling && txLock.beforeStatement(fileStatements.contains(st))) lockFile();
    }
    void setLockTimeout(int milliseconds);
    void watchStatements();   // the authorizer that tells which statements name the file's tables

    // ---------------------------------------------------------- values
    static QVariant toApi(const QVariant& raw, const ColumnInfo& c);

    static ColumnInfo columnInfo(const QString& name, const TypeInfo& t);

    ResultSet makeResult(const Rows& r, const Translated& tr);

    // Date-times as the caller receives them, by their stored text: a result
    // repeats the same few dates in row after row, and making a local
    // date-time asks the C library for the time zone each time.
    QHash<QByteArray, QVariant> dateValues;

    // A stored value as it stands (a whole number, a double, a text or bytes),
    // read from a column's value.
    static QVariant storedValue(sqlite3_value* v, int kind);

    // A result column's value (v, of the statement's current row) as the caller
    // receives it, without an intermediate copy: the column is read through its
    // value alone.
    QVariant apiValue(sqlite3_value* v, const ColumnInfo& c);

    // The result set of a query, its columns typed before the first row is read; a
    // column whose type only its values tell goes the long way (makeResult).
    ResultSet queryResult(const Translated& q);

    // A value as a variable of that type holds it.
    // from: the value's own type, when known. A text (a caller's value, a text expression)
    // is a varchar's or an nvarchar's, which its errors name, not a stored decimal's, so a
    // decimal is read from it as the server reads one (no exponent form)
    static QVariant coerce(const QVariant& raw, const TypeInfo& t, const TypeInfo& from = TypeInfo());

    // ---------------------------------------------------------- interpreter
    Translator translator() { return Translator(ctx); }

    QVariant evaluate(const ExprP& e, TypeInfo* type = nullptr);

    bool condition(const ExprP& e);

    // from: the value's own type, when known: a text is a varchar's (see coerce), and a
    // decimal put into a text variable is written in its digits, never in a double's
    // exponent form ('0.00001234', not '1.234e-05')
    // fromCaller: a value a caller gave with a bulk run's row (its texts are read as
    // they always were: '3.0' for an int is 3)
    void setVariable(const QString& name, const QVariant& raw, const TypeInfo& from = TypeInfo(), bool fromCaller = false);

    void changed(qint64 n);

    // ---------------------------------------------------------- compiling
    // A batch is compiled before any statement of it runs, as SQL Server does: an
    // unknown column, variable or function in a statement on tables that exist
    // ends the batch before it starts. Statements on tables the batch has yet to
    // make are compiled when they run; from the first statement that may change
    // the schema on, the rest is left to run time too.
    static bool isCompileError(int number);

    bool compiles(const QList<StmtP>& stmts);

    // false: stop compiling ahead (the schema may change from here on)
    bool compileList(const QList<StmtP>& list);

    bool compileOne(const Stmt& s);

    Flow runList(const QList<StmtP>& list);

    void record(const SqlError& e);

    Flow run(const StmtP& s);

    int returnValue = 0;

    void simple(const Stmt& s);

    static bool namesTable(const TableRefP& t, const QString& target);

    // UPDATE ... SET @v = expr, @w = column = expr, column = expr: the variables take
    // their values from the last row the statement changes (an expression reads the
    // row as it was before the update), then the columns are updated.
    void updateWithVariables(const Stmt& s);

    void select(const Stmt& s);

    void selectInto(const Select& sel);

    void insert(const Stmt& s);

    void execProcedure(const Stmt& s, QList<ResultSet>* sink);

    Connection* owner = nullptr;

    // A bulk row whose values do not match the declared parameters.
    static SqlError rowSizeError(qsizetype values, qsizetype parameters);

    // A batch parsed once and run once per row of values: the variables of
    // the declaration take each row's values in order (as an assignment to a
    // variable of that type would), then the batch runs. Stops after the first
    // row whose batch raised an error.
    BatchResult runBulk(const QString& declarations, const QString& batch, const QList<QList<QVariant>>& rows);

    // The common bulk batch, one insert, update or delete whose values are the
    // declared parameters, literals or nothing else: translated and prepared once;
    // each row's values are converted to their declared types and bound by
    // position. Runs as the batch run row by row would, with the same errors and
    // counts. Returns false (nothing run) when the batch is not of that kind.
    bool runBulkPrepared(const QList<StmtP>& stmts, const QStringList& names, const QList<QList<QVariant>>& rows,
                         qint64& changedRows);

    BatchResult runBatch(const QString& batch, bool nested);

    // A batch that ran out of memory outside its statements: error 701, as SQLite's own.
    BatchResult outOfMemoryResult();
};

// A batch the caller runs (not a procedure's): the hold of a connection reading
// the file as it stands is marked while it runs.
struct BatchScope {
    Connection::Impl& d;
    explicit BatchScope(Connection::Impl& impl) : d(impl)
    {
        d.refreshSnapshot(true);
        d.applyLongRun();
    }
    ~BatchScope() { d.refreshSnapshot(false); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
};

// The steps of buildDatabaseFile, for the copy a connection makes (EngineFiles.cpp).
// A file built beside its target under a name of its own, "<target>.<random>.tmp",
// held while it is built by a lock on "<target>.<random>.tmp.lock" beside it (a
// file SQLite never opens, so the hold and SQLite's own locks never meet). Made,
// it first removes the builds of the same target whose makers hold them no more;
// destroyed, it removes what it built unless moved into place, then its lock file.
// SqlException 4060 when no name can be made.
class BuildingFile {
public:
    explicit BuildingFile(const QString& target);
    ~BuildingFile();
    BuildingFile(const BuildingFile&) = delete;
    BuildingFile& operator=(const BuildingFile&) = delete;
    const QString& name() const { return built; }
    // moveIntoPlace(name(), target)
    void moveIntoPlace();

private:
    QString target, built;
    HeldFile hold;
    bool placed = false;
};
void removeAbandonedBuilds(const QString& target);
void removeDatabaseFiles(const QString& file);
// Gives the complete file `built` the name `target`, never over an existing file:
// its content is put on the disk first, then the name, and the name on the disk
// too; SqlException 4060 (`built` removed, the name taken back) when it cannot.
void moveIntoPlace(const QString& built, const QString& target);
// Puts a folder's entries (a name just given) on the disk: false, errno set, when the
// disk did not take them. The tests put their own in its place to stand for a disk
// that does not (a function only code linked with the engine can give; null puts the
// system's back); returns the one before.
using FolderSync = bool (*)(const QString& folder);
FolderSync replaceFolderSync(FolderSync sync);
// Why the set at path may not be opened for what lies beside it (empty when it may):
// a whole copy of a log that korvane-sql was bringing in from another disk when it
// was ended (its saves are not in the set yet: opened, the set would show without
// them), or a log or index that is a symbolic link. file is the name the user gave.
QString besideTheSetRefusal(const QString& file, const QString& path);

} // namespace kvtsql
