#include "AdoOdbcDriver.h"

#include <QRegularExpression>

namespace kvado {

namespace {

ProviderError fromOdbc(const kvodbc::Diagnostic& d)
{
    ProviderError e;
    e.description = d.message;
    e.nativeError = d.nativeError;
    e.sqlState = d.sqlState;
    e.source = QStringLiteral("ODBC");
    e.isError = d.isError;
    return e;
}

} // namespace

QList<ProviderError> odbcErrors(const QList<kvodbc::Diagnostic>& list)
{
    QList<ProviderError> out;
    for (const kvodbc::Diagnostic& d : list)
        out.append(fromOdbc(d));
    return out;
}

namespace {

ColumnType fromOdbc(kvodbc::ValueType type)
{
    switch (type) {
    case kvodbc::ValueType::Integer: return ColumnType::Integer;
    case kvodbc::ValueType::Decimal: return ColumnType::Decimal;
    case kvodbc::ValueType::Float: return ColumnType::Float;
    case kvodbc::ValueType::Text: return ColumnType::Text;
    case kvodbc::ValueType::DateTime: return ColumnType::DateTime;
    case kvodbc::ValueType::Bit: return ColumnType::Bit;
    case kvodbc::ValueType::Binary: return ColumnType::Binary;
    }
    return ColumnType::Text;
}

// The statement with each named parameter replaced by a '?' marker (names
// inside quotes and @@ names left alone), and for each marker in order the
// value it takes and its type.
QString bulkMarkers(const QList<BulkParam>& params, const QString& statement,
                    QList<kvodbc::Session::ArrayParam>& markers)
{
    QString out;
    out.reserve(statement.size());
    QChar quote;
    for (qsizetype i = 0; i < statement.size();) {
        const QChar c = statement[i];
        if (!quote.isNull()) {
            out += c;
            ++i;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
            out += c;
            ++i;
            continue;
        }
        if (c == u'@' && !(i + 1 < statement.size() && statement[i + 1] == u'@') && !(i > 0 && statement[i - 1] == u'@')) {
            qsizetype end = i + 1;
            while (end < statement.size() && (statement[end].isLetterOrNumber() || statement[end] == u'_'))
                ++end;
            const QString name = statement.mid(i, end - i);
            for (int p = 0; p < params.size(); ++p) {
                if (params[p].name.compare(name, Qt::CaseInsensitive) != 0)
                    continue;
                kvodbc::Session::ArrayParam m;
                m.value = p;
                const QString type = params[p].sqlType.trimmed().toLower();
                if (type == QLatin1String("bit"))
                    m.type = kvodbc::ValueType::Bit;
                else if (type.endsWith(QLatin1String("int")))
                    m.type = kvodbc::ValueType::Integer;
                else if (type.startsWith(QLatin1String("decimal")) || type.startsWith(QLatin1String("numeric"))) {
                    m.type = kvodbc::ValueType::Decimal;
                    const QStringList ps = type.section(u'(', 1).remove(u')').split(u',');
                    m.precision = ps.value(0).trimmed().toInt();
                    m.scale = ps.value(1).trimmed().toInt();
                    if (m.precision <= 0)
                        m.precision = 18;
                }
                markers.append(m);
                out += u'?';
                i = end;
                break;
            }
            if (i == end)
                continue;
        }
        out += c;
        ++i;
    }
    return out;
}

class OdbcDriver : public Driver {
public:
    explicit OdbcDriver(std::unique_ptr<kvodbc::Session> s) : FSession(std::move(s)) {}
    ~OdbcDriver() override
    {
        if (FLevel > 0)
            quietly([&] { FSession->endTransaction(false); });
    }

    // Sends one batch or bulk statement and follows the server's transaction
    // after it, whether it failed with diagnostics, threw or ran.
    template <class Send>
    kvodbc::BatchResult sent(const QString& text, Send&& send)
    {
        kvodbc::BatchResult r;
        try {
            r = send();
        } catch (const kvodbc::OdbcError& e) {
            followServer(true, text);
            throw DriverError(odbcErrors(e.diagnostics));
        }
        followServer(r.hasErrors(), text);
        return r;
    }

    BatchResult execute(const QString& batch, int timeoutSeconds) override
    {
        const kvodbc::BatchResult r = sent(batch, [&] { return FSession->execute(batch, timeoutSeconds); });
        BatchResult out;
        out.rowsAffected = r.rowsAffected;
        out.errors = odbcErrors(r.diagnostics);
        for (const kvodbc::ResultSet& set : r.resultSets) {
            ResultSet s;
            for (const kvodbc::Column& c : set.columns)
                s.columns.append(ColumnInfo{c.name, fromOdbc(c.type), c.precision, c.scale, c.size});
            s.rows = set.rows;
            out.resultSets.append(std::move(s));
        }
        return out;
    }
    BatchResult executeBulk(const QList<BulkParam>& params, const QString& statement,
                            const QList<QList<QVariant>>& rows, int timeoutSeconds) override
    {
        QList<kvodbc::Session::ArrayParam> markers;
        const QString text = bulkMarkers(params, statement, markers);
        const kvodbc::BatchResult r = sent(text, [&] { return FSession->executeArray(text, markers, rows, timeoutSeconds); });
        BatchResult out;
        out.rowsAffected = r.rowsAffected;
        out.errors = odbcErrors(r.diagnostics);
        return out;
    }
    void beginTransaction() override
    {
        // manual-commit mode while a transaction is open; nesting is counted here
        if (FLevel == 0) {
            guarded([&] { FSession->setAutoCommit(false); });
            FServerOpen = openOnServer();
        }
        ++FLevel;
    }
    void commitTransaction() override
    {
        if (FLevel == 0)
            throw DriverError({noTransaction()});
        // only the outermost level ends the work
        if (FLevel > 1) {
            --FLevel;
            return;
        }
        FLevel = 0;
        try {
            guarded([&] { FSession->endTransaction(true); });
        } catch (const DriverError&) {
            // a commit that fails rolls the work back (back to auto-commit
            // would commit whatever the failed commit left open)
            quietly([&] { FSession->endTransaction(false); });
            quietly([&] { FSession->setAutoCommit(true); });
            throw;
        }
        guarded([&] { FSession->setAutoCommit(true); });
    }
    void rollbackTransaction() override
    {
        if (FLevel == 0)
            throw DriverError({noTransaction()});
        // a rollback at any level ends it all
        FLevel = 0;
        try {
            guarded([&] { FSession->endTransaction(false); });
        } catch (const DriverError&) {
            quietly([&] { FSession->setAutoCommit(true); });
            throw;
        }
        guarded([&] { FSession->setAutoCommit(true); });
    }
    int transactionCount() const override { return FLevel; }

private:
    static ProviderError noTransaction()
    {
        ProviderError e;
        e.description = QStringLiteral("No transaction is active");
        e.sqlState = QStringLiteral("25000");
        e.source = QStringLiteral("ODBC");
        return e;
    }
    template <typename F>
    void guarded(F f)
    {
        try {
            f();
        } catch (const kvodbc::OdbcError& e) {
            throw DriverError(odbcErrors(e.diagnostics));
        }
    }
    template <typename F>
    static void quietly(F f)
    {
        try {
            f();
        } catch (const std::exception&) {
        }
    }

    // Opens the server's transaction with the connection's, so that whatever
    // ends it later shows as a fall of the server's count to 0. In
    // manual-commit mode the server opens it only at the first statement on a
    // table: a first batch that wrote and was then rolled back (a deadlock
    // victim) would leave the count at 0 before and after it, with nothing to
    // tell that work was lost. A "begin tran" in that mode opens two (the
    // unseen one and its own), and the commit of the inner one leaves one
    // open: empty, holding no lock, ended by the connection's commit or
    // rollback as the unseen one would be. A server left in auto-commit mode
    // (implicit transactions off: manual-commit mode not passed on) keeps the
    // one "begin tran" opens, so the statements that follow are held for the
    // connection's commit instead of committed one by one. A server already
    // in a transaction is left as it is (one more level opened and ended). One
    // batch; a source that does not answer @@trancount (no SQL Server) fails
    // it, and its count is kept as it is. True when the server holds a
    // transaction.
    bool openOnServer()
    {
        return serverTransactionCount(QStringLiteral("begin tran\nif @@trancount > 1 commit tran\n")) > 0;
    }

    // After a batch inside a transaction. The server's own count tells whether
    // its transaction still stands; when it holds none where it held one, the
    // transaction is over here too: nothing more of it can be committed, and
    // the connection goes back to auto-commit, so no later statement opens a
    // transaction nobody ends. It is asked
    //  - after a batch that failed: the server may have rolled the transaction
    //    back by itself (a deadlock victim, a value that does not convert
    //    under xact_abort, a full log) and ended the batch;
    //  - after a batch that names a commit or a rollback: its own may end the
    //    transaction without an error (one in a procedure or a trigger that
    //    changes the count raises one);
    //  - after each batch until the server shows a transaction open (one that
    //    could not be opened with the connection's).
    // A failure before the server held one (a check that raises an error
    // first) lost nothing of the transaction: it stands. A driver that cannot
    // answer (no @@trancount) keeps the count as it is.
    void followServer(bool failed, const QString& text)
    {
        if (FLevel == 0 || (!failed && FServerOpen && !namesTransactionEnd(text)))
            return;
        const int count = serverTransactionCount();
        if (count != 0 || !FServerOpen) {
            FServerOpen = FServerOpen || count != 0;
            return;
        }
        FLevel = 0;
        quietly([&] { FSession->endTransaction(false); });
        quietly([&] { FSession->setAutoCommit(true); });
    }
    // Whether a batch holds the word commit or rollback anywhere (a statement,
    // a text run by exec, a comment): a batch without one cannot end the
    // server's transaction without an error.
    static bool namesTransactionEnd(const QString& text)
    {
        static const QRegularExpression word(QStringLiteral("\\b(commit|rollback)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
        return word.match(text).hasMatch();
    }
    // The server's @@trancount (after the statements before, when given); -1
    // when it gives none. A select that reads no table opens no transaction of
    // its own in manual-commit mode.
    int serverTransactionCount(const QString& before = QString())
    {
        try {
            const kvodbc::BatchResult r = FSession->execute(before + QStringLiteral("select @@trancount"), 0);
            if (r.hasErrors() || r.resultSets.isEmpty() || r.resultSets.first().rows.isEmpty()
                || r.resultSets.first().rows.first().isEmpty())
                return -1;
            bool ok = false;
            const int count = r.resultSets.first().rows.first().first().toInt(&ok);
            return ok ? count : -1;
        } catch (const std::exception&) {
            return -1;
        }
    }

    std::unique_ptr<kvodbc::Session> FSession;
    int FLevel = 0;
    bool FServerOpen = false;   // the server's count was seen above 0 in the transaction
};

} // namespace

std::unique_ptr<Driver> odbcDriver(std::unique_ptr<kvodbc::Session> session)
{
    return std::make_unique<OdbcDriver>(std::move(session));
}

} // namespace kvado
