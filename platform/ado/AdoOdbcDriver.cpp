#include "AdoOdbcDriver.h"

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
    // after it, whether it failed with diagnostics or threw.
    template <class Send>
    kvodbc::BatchResult sent(Send&& send)
    {
        kvodbc::BatchResult r;
        try {
            r = send();
        } catch (const kvodbc::OdbcError& e) {
            followServer(true);
            throw DriverError(odbcErrors(e.diagnostics));
        }
        followServer(r.hasErrors());
        return r;
    }

    BatchResult execute(const QString& batch, int timeoutSeconds) override
    {
        const kvodbc::BatchResult r = sent([&] { return FSession->execute(batch, timeoutSeconds); });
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
        const kvodbc::BatchResult r = sent([&] { return FSession->executeArray(text, markers, rows, timeoutSeconds); });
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
            FServerOpen = false;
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

    // After a batch inside a transaction. In manual-commit mode the server
    // opens its transaction at the first statement that reads or writes a
    // table, so its count is asked after each batch until it shows one.
    // After a failure the server may have rolled the transaction back by
    // itself (a deadlock victim, a value that does not convert under
    // xact_abort, a full log) and ended the batch. Its own count tells; when
    // it holds none where it held one, the transaction is over here too:
    // nothing of it can be committed any more, and the connection goes back
    // to auto-commit, so no later statement opens a transaction nobody ends.
    // A failure before the server held one (a check that raises an error
    // first) lost nothing of the transaction: it stands. A driver that cannot
    // answer (no @@trancount) keeps the count as it is.
    void followServer(bool failed)
    {
        if (FLevel == 0 || (!failed && FServerOpen))
            return;
        const int count = serverTransactionCount();
        if (!failed || count != 0 || !FServerOpen) {
            FServerOpen = FServerOpen || count != 0;
            return;
        }
        FLevel = 0;
        quietly([&] { FSession->endTransaction(false); });
        quietly([&] { FSession->setAutoCommit(true); });
    }
    // The server's @@trancount; -1 when it gives none. A select that reads no
    // table opens no transaction of its own in manual-commit mode.
    int serverTransactionCount()
    {
        try {
            const kvodbc::BatchResult r = FSession->execute(QStringLiteral("select @@trancount"), 0);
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
