// A transaction the server ends, by itself (a deadlock victim, a value that
// does not convert, any failure under xact_abort) or at a batch's own commit
// or rollback, ends for the program too when it is reached through ODBC: no
// later commit says a save was made that the server threw away or committed
// in part, and no later statement runs in a transaction nobody will end. The
// embedded engine does the same (test_commit_failure, test_transaction_reports).
#include "Ado.h"
#include "AdoOdbcDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// What the stand-in server holds: rows written and the transaction's state.
struct ServerState {
    QStringList committed;
    QStringList pending;     // written in the open transaction
    int trancount = 0;
    bool implicitTransactions = false;
    bool keepsAutoCommit = false;   // manual-commit mode leaves implicit transactions off
    qsizetype savepoint = 0;        // rows pending when "save tran s" ran
    bool xactAbort = false;
};

// A server as SQL Server documents it for an ODBC client in manual-commit mode:
// implicit transactions (the first write opens one, and a "begin tran" with
// none open opens two; SQLEndTran ends the one open and succeeds when none is,
// "if @@trancount > 0 commit"); a batch's own "commit" ends the outermost
// transaction (an inner one it only counts down), its "rollback" all of them
// ("rollback tran s" back to its "save tran s" alone, the count kept); a
// deadlock victim (1205) and a value that does not convert (245) end the
// batch and roll the open transaction back, and under xact_abort so does any
// failure; an unknown table (208) fails its statement alone; a procedure that
// commits or rolls back the transaction it was called in ("exec commits",
// "exec rollsback") ends with error 266 and the batch goes on. A batch is lines
// of "insert X", "deadlock", "convert", "missing", "set xact_abort on",
// "begin tran", "commit", "commit tran", "if @@trancount > 1 commit tran",
// "rollback", "save tran s", "rollback tran s", the two procedures and
// "select @@trancount".
class StandInServer : public kvodbc::Session {
public:
    explicit StandInServer(std::shared_ptr<ServerState> s) : S(std::move(s)) {}

    kvodbc::BatchResult execute(const QString& batch, int) override
    {
        kvodbc::BatchResult r;
        for (const QString& line : batch.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString statement = line.trimmed();
            if (statement == QLatin1String("select @@trancount")) {
                kvodbc::ResultSet set;
                set.columns.append(kvodbc::Column{QString(), kvodbc::ValueType::Integer});
                set.rows.append({QVariant(qlonglong(S->trancount))});
                r.resultSets.append(set);
            } else if (statement == QLatin1String("begin tran")) {
                S->trancount += S->implicitTransactions && S->trancount == 0 ? 2 : 1;
            } else if (statement == QLatin1String("commit") || statement == QLatin1String("commit tran")) {
                if (S->trancount == 0) {
                    fail(r, 3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.", false);
                    return r;
                }
                if (--S->trancount == 0)
                    endTransaction(true);
            } else if (statement == QLatin1String("if @@trancount > 1 commit tran")) {
                if (S->trancount > 1)
                    --S->trancount;
            } else if (statement == QLatin1String("save tran s")) {
                S->savepoint = S->pending.size();
            } else if (statement == QLatin1String("rollback tran s")) {
                S->pending.resize(std::min(S->pending.size(), S->savepoint));
            } else if (statement == QLatin1String("rollback")) {
                S->pending.clear();
                S->trancount = 0;
            } else if (statement == QLatin1String("exec commits") || statement == QLatin1String("exec rollsback")) {
                const int before = S->trancount;
                if (statement.endsWith(QLatin1String("commits")) && S->trancount > 0 && --S->trancount == 0)
                    endTransaction(true);
                else if (statement.endsWith(QLatin1String("rollsback")))
                    endTransaction(false);
                if (S->trancount != before)
                    r.diagnostics.append(kvodbc::Diagnostic{
                        QStringLiteral("25000"), 266,
                        QStringLiteral("Transaction count after EXECUTE indicates a mismatching number of BEGIN and "
                                       "COMMIT statements. Previous count = %1, current count = %2.")
                            .arg(before)
                            .arg(S->trancount),
                        true});
            } else if (statement == QLatin1String("set xact_abort on")) {
                S->xactAbort = true;
            } else if (statement.startsWith(QLatin1String("insert "))) {
                if (S->implicitTransactions && S->trancount == 0)
                    S->trancount = 1;
                (S->trancount > 0 ? S->pending : S->committed) << statement.mid(7);
                r.rowsAffected = 1;
            } else if (statement == QLatin1String("missing")) {
                fail(r, 208, "Invalid object name 'NoSuchTable'.", S->xactAbort);
                return r;
            } else if (statement == QLatin1String("convert")) {
                fail(r, 245, "Conversion failed when converting the nvarchar value 'x' to data type int.", true);
                return r;
            } else if (statement == QLatin1String("deadlock")) {
                fail(r, 1205, "Transaction (Process ID 51) was deadlocked on lock resources with another process and "
                              "has been chosen as the deadlock victim. Rerun the transaction.", true);
                return r;
            } else {
                ADD_FAILURE() << "the stand-in server does not know " << statement.toStdString();
            }
        }
        return r;
    }
    kvodbc::BatchResult executeArray(const QString& statement, const QList<ArrayParam>&,
                                     const QList<QList<QVariant>>& rows, int) override
    {
        kvodbc::BatchResult r;
        for (qsizetype i = 0; i < rows.size() && !r.hasErrors(); ++i)
            r = execute(statement, 0);
        return r;
    }
    void setAutoCommit(bool on) override
    {
        if (on)
            endTransaction(true);   // switching auto-commit on commits what is open
        S->implicitTransactions = !on && !S->keepsAutoCommit;
    }
    void endTransaction(bool commit) override
    {
        if (commit)
            S->committed << S->pending;
        S->pending.clear();
        S->trancount = 0;
    }

private:
    void fail(kvodbc::BatchResult& r, int number, const char* text, bool rollsBack)
    {
        r.diagnostics.append(kvodbc::Diagnostic{QStringLiteral("42000"), number, QString::fromUtf8(text), true});
        if (rollsBack) {
            S->pending.clear();
            S->trancount = 0;
        }
    }
    std::shared_ptr<ServerState> S;
};

struct OdbcServerRollback : ::testing::Test {
    OdbcServerRollback()
    {
        previous = kvado::setDriverOpener([this](const QString&, int) {
            return kvado::odbcDriver(std::make_unique<StandInServer>(server));
        });
        connection.SetConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=ERPSERVER;Initial Catalog=acct"));
    }
    ~OdbcServerRollback() override { kvado::setDriverOpener(std::move(previous)); }

    std::shared_ptr<ServerState> server = std::make_shared<ServerState>();
    kvado::DriverOpener previous;
    TADOConnection connection;
};

} // namespace

TEST_F(OdbcServerRollback, ATransactionTheServerEndedEndsForTheProgram)
{
    using L = QStringList;
    const struct {
        const char* what;
        const char* batch;
        bool bulk;
        bool first;   // the transaction's first batch: nothing of it written on the server before
        bool fails;
        bool endsTransaction;
        L kept;       // committed on the server once the batch ran
        L atCommit;   // committed once the caller went on and committed (a transaction that stands)
        bool autoCommitServer = false;   // manual-commit mode leaves the server's implicit transactions off
    } cases[] = {
        {"a deadlock victim", "insert b\ndeadlock", false, false, true, true, {}, {}},
        {"a value that does not convert", "insert b\nconvert", false, false, true, true, {}, {}},
        {"any failure under xact_abort", "insert b\nset xact_abort on\nmissing", false, false, true, true, {}, {}},
        {"a deadlock victim in a statement run for rows of values", "deadlock", true, false, true, true, {}, {}},
        {"a deadlock victim in the transaction's first batch", "deadlock", false, true, true, true, {}, {}},
        {"a first batch that wrote and was then a deadlock victim", "insert b\ndeadlock", false, true, true, true, {}, {}},
        {"a batch's own rollback", "insert b\nrollback", false, false, false, true, {}, {}},
        {"a first batch's own rollback", "insert b\nrollback", false, true, false, true, {}, {}},
        {"a batch's own commit", "insert b\ncommit", false, false, false, true, {"a", "b"}, {}},
        {"a failure that leaves the transaction standing", "insert b\nmissing", false, false, true, false, {}, {"a", "b", "c"}},
        {"a failure before anything was written", "missing", false, true, true, false, {}, {"c"}},
        {"a batch's own transaction inside the caller's", "begin tran\ninsert b\ncommit tran", false, false, false,
         false, {}, {"a", "b", "c"}},
        {"a procedure's own commit", "insert b\nexec commits", false, false, true, true, {"a", "b"}, {}},
        {"a procedure's own rollback", "insert b\nexec rollsback", false, false, true, true, {}, {}},
        {"a batch's rollback to its own savepoint", "save tran s\ninsert b\nrollback tran s", false, false, false, false,
         {}, {"a", "c"}},
        {"a batch's own rollback, the server left in auto-commit mode", "insert b\nrollback", false, false, false, true,
         {}, {}, true},
        {"a failure that leaves the transaction standing, the server left in auto-commit mode", "insert b\nmissing",
         false, false, true, false, {}, {"a", "b", "c"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        *server = ServerState();
        server->keepsAutoCommit = c.autoCommitServer;
        connection.BeginTrans();
        if (!c.first)
            connection.Execute(QStringLiteral("insert a"));
        const QString batch = QString::fromUtf8(c.batch);
        const auto run = [&] {
            if (c.bulk)
                connection.ExecuteBulk({{QStringLiteral("@ID"), QStringLiteral("int")}}, batch, {{1}});
            else
                connection.Execute(batch);
        };
        if (c.fails)
            EXPECT_THROW(run(), EOleException);
        else
            EXPECT_NO_THROW(run());
        EXPECT_EQ(server->committed, c.kept);
        if (!c.endsTransaction) {
            // the caller's transaction is the caller's to end: what it runs
            // next is part of it, not committed on its own
            EXPECT_TRUE(connection.InTransaction());
            connection.Execute(QStringLiteral("insert c"));
            EXPECT_EQ(server->committed, c.kept);
            connection.CommitTrans();
            EXPECT_EQ(server->committed, c.atCommit);
            EXPECT_EQ(server->trancount, 0);
            continue;
        }
        EXPECT_FALSE(connection.InTransaction());
        EXPECT_FALSE(kvado::TransactionOpen());
        // a caller that goes on as if its transaction stood is refused at its
        // commit, told that the database ended it
        try {
            connection.CommitTrans();
            ADD_FAILURE() << "the commit was reported made";
        } catch (const EOleException& e) {
            EXPECT_TRUE(e.Message.contains(QStringLiteral("the database ended it"))) << e.Message.toStdString();
        }
        // a statement now runs on its own: committed, no transaction left open behind it
        connection.Execute(QStringLiteral("insert c"));
        EXPECT_EQ(server->committed, c.kept + L{"c"});
        EXPECT_EQ(server->trancount, 0);
        // the next transaction is a transaction of its own, not a level inside the lost one
        EXPECT_EQ(connection.BeginTrans(), 1);
        connection.Execute(QStringLiteral("insert d"));
        connection.CommitTrans();
        EXPECT_FALSE(connection.InTransaction());
        EXPECT_EQ(server->committed, (c.kept + L{"c", "d"}));
    }
}

TEST_F(OdbcServerRollback, AScopeWhoseTransactionTheServerEndedIsNotCommitted)
{
    try {
        kvado::ScopedTransaction outer(&connection);
        connection.Execute(QStringLiteral("insert a"));
        {
            kvado::ScopedTransaction inner(&connection);
            EXPECT_THROW(connection.Execute(QStringLiteral("deadlock")), EOleException);
            EXPECT_THROW(inner.Commit(), EOleException);
        }
        outer.Commit();
        ADD_FAILURE() << "the save was reported made";
    } catch (const EOleException&) {
    }
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_FALSE(kvado::TransactionOpen());
    EXPECT_TRUE(server->committed.isEmpty());
    EXPECT_EQ(server->trancount, 0);
}
