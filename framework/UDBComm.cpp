#include "UDBComm.h"

#include "UCommon.h"
#include "untERPaccess.h"

#include <QObject>
#include <QStringList>

#include <utility>

namespace {

QString v(const QString& value)
{
    return kvado::quoteConnectionValue(value);
}

void applyToConnection(TADOConnection* connection, const QString& text)
{
    connection->Close();
    connection->SetConnectionString(text);
    connection->KeepConnection = true;
    connection->LoginPrompt = false;
}

} // namespace

QString BuildConnectionString(TDBType dbType, const QString& location, const QString& database, const QString& loginID,
                              const QString& password, const QString& options, bool exclusive)
{
    QString text;
    switch (dbType) {
    case dbMSSQL:
        if (!loginID.trimmed().isEmpty()) {
            text = QStringLiteral("Provider=SQLOLEDB;Data Source=") + v(location) + QStringLiteral(";Initial Catalog=") + v(database)
                + QStringLiteral(";User ID=") + v(loginID) + QStringLiteral(";Password=") + v(password)
                + QStringLiteral(";Persist Security Info=True;");
        } else {
            text = QStringLiteral("Provider=SQLOLEDB;Data Source=") + v(location) + QStringLiteral(";Initial Catalog=") + v(database)
                + QStringLiteral(";Integrated Security=SSPI;Persist Security Info=True;");
        }
        break;
    case dbAccess:
        text = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + v(location) + QStringLiteral(";User ID=") + v(loginID)
            + QStringLiteral(";Password=") + v(password) + QStringLiteral(";Jet OLEDB:System Database=") + v(database)
            + QStringLiteral(";Jet OLEDB:Database Password=") + v(options) + QStringLiteral(";Persist Security Info=True;");
        if (exclusive)
            text += QStringLiteral("Mode=Share Deny Read|Share Deny Write");
        break;
    case dbOracle:
        // No form is known for this kind: the target gets the empty text.
        break;
    }
    return text;
}

void ApplyConnectionString(QObject* target, TDBType dbType, const QString& location, const QString& database,
                           const QString& loginID, const QString& password, const QString& options, bool exclusive)
{
    const QString text = BuildConnectionString(dbType, location, database, loginID, password, options, exclusive);
    if (auto* dataSet = qobject_cast<TCustomADODataSet*>(target)) {
        if (dataSet->Connection()) {
            applyToConnection(dataSet->Connection(), text);
        } else {
            dataSet->Close();
            dataSet->SetConnectionString(text);
        }
    } else if (auto* command = qobject_cast<TADOCommand*>(target)) {
        if (command->Connection())
            applyToConnection(command->Connection(), text);
        else
            command->SetConnectionString(text);
    } else if (auto* connection = qobject_cast<TADOConnection*>(target)) {
        applyToConnection(connection, text);
    }
}

void SetupADOQuery(TADOQuery* query)
{
    query->Close();
    query->Prepared = false;
    query->ParamCheck = false;
    query->CursorLocation = clUseClient;
    query->CursorType = ctStatic;
    query->CommandTimeout = 3600;
}

void SetupADOConnection(TADOConnection* connection)
{
    connection->Close();
    connection->KeepConnection = true;
    connection->LoginPrompt = false;
    connection->CommandTimeout = 300;
}

bool ExecSQLText(TADOQuery* query, const QString& sql, bool aOpen, bool aReraise, bool aShow)
{
    bool result = false;
    try {
        query->Close();
        query->SQL.Clear();
        query->SQL.Add(sql);
        if (aOpen)
            query->Open();
        else
            query->ExecSQL();
        result = true;
    } catch (Exception& e) {
        if (aShow)
            ShowADOError(e, query);
        if (aReraise)
            throw;
    }
    return result;
}

const QString LockTimeOutReason = QStringLiteral("另一个程序正在写入账套, 等待超过时限仍未轮到 (错误号: 1222)");

const QString LockTimeOutText =
    LockTimeOutReason + QStringLiteral("。\r\r本次修改没有写入, 已保存的数据不受影响, 请稍后再保存。");

namespace {

// Whether a failure is the lock time-out: by its number where it has one, by
// its text only where it crossed without it. Another failure's text may quote
// anything (a value a user typed, a procedure's own words): its number decides.
bool lockTimeOut(const QString& AError, int AErrorNo)
{
    return AErrorNo != 0 ? AErrorNo == LockTimeOutErrorNo : IsLockTimeOutText(AError);
}

// How many failures the SQL runner has shown.
int shownFailures = 0;

// The operations whose failures are being reported, innermost last.
QStringList& failureReports()
{
    static QStringList reports;
    return reports;
}

// The first provider error of the data object's connection; false when there is none.
bool firstProviderError(QObject* dataObject, TADOError& AError)
{
    try {
        TADOErrors* errors = nullptr;
        if (auto* dataSet = qobject_cast<TCustomADODataSet*>(dataObject)) {
            TADOConnection* c = dataSet->Connection() ? dataSet->Connection() : dataSet->ActiveConnection();
            errors = c ? c->Errors() : nullptr;
        } else if (auto* command = qobject_cast<TADOCommand*>(dataObject)) {
            errors = command->ActiveConnection() ? command->ActiveConnection()->Errors() : nullptr;
        } else if (auto* connection = qobject_cast<TADOConnection*>(dataObject)) {
            errors = connection->Errors();
        }
        if (errors && errors->Count() > 0) {
            AError = errors->Item(0);
            return true;
        }
    } catch (const Exception&) {
    }
    return false;
}

// The box's text: the provider's error (when it gave one: provider) with its
// number, else the failure's own message; in the words of the operation being
// reported, a lock time-out in the user's words.
QString FailureText(bool provider, const TADOError& first, const QString& message)
{
    if (lockTimeOut(provider ? first.Description : message, provider ? first.NativeError : 0))
        return LockTimeOutText;
    const QString operation = failureReports().isEmpty() ? QString() : failureReports().constLast();
    if (provider) {
        if (operation.isEmpty())
            return FormatMessage(UCommonText::DatabaseError, {first.Description, first.NativeError});
        if (first.Description.trimmed().isEmpty())
            return operation;
        return operation + QStringLiteral("\r\r原因: ") + first.Description.trimmed() +
               FormatMessage(QStringLiteral(" (错误号: %d)"), {first.NativeError});
    }
    // No provider error describes this failure: its own message is shown, so
    // that no failure goes unreported.
    if (!operation.isEmpty())
        return message.trimmed().isEmpty() ? operation : operation + QStringLiteral("\r\r原因: ") + message;
    return FormatMessage(UCommonText::GeneralError, {message});
}

QString ADOErrorText(const Exception& e, QObject* dataObject)
{
    TADOError first;
    bool provider = firstProviderError(dataObject, first);
    if (const auto* ole = dynamic_cast<const EOleException*>(&e); !provider && ole && ole->NativeError != 0) {
        // The connection has run something since (a rollback): the failure keeps its number.
        first.Description = e.Message;
        first.NativeError = ole->NativeError;
        provider = true;
    }
    return FailureText(provider, first, e.Message);
}

} // namespace

bool IsLockTimeOut(QObject* dataObject)
{
    TADOError first;
    return firstProviderError(dataObject, first) && first.NativeError == LockTimeOutErrorNo;
}

bool IsLockTimeOutText(const QString& AError)
{
    // the engine's message for 1222, as a server gives it too
    static const QString databaseMessage = QStringLiteral("Lock request time out period exceeded");
    return AError.contains(FormatMessage(QStringLiteral("(错误号: %d)"), {LockTimeOutErrorNo}))
        || AError.contains(databaseMessage, Qt::CaseInsensitive);
}

namespace {

// The number and the text of a failure: the provider's number an EOleException
// carries (or the kind of an ERP's unsaved document), the message of one of
// ours, the text of any other.
std::pair<QString, int> failureOf(const std::exception& e)
{
    const auto* ex = dynamic_cast<const Exception*>(&e);
    const auto* ole = dynamic_cast<const EOleException*>(&e);
    const auto* bill = dynamic_cast<const EBillNotSaved*>(&e);
    return {ex ? ex->Message : QString::fromUtf8(e.what()), ole ? ole->NativeError : bill ? bill->ErrorNo : 0};
}

} // namespace

QString FailureReason(const QString& AError, int AErrorNo)
{
    // a text that tells it in these words already keeps what follows them (the ERP's "单据没有保存")
    if (!lockTimeOut(AError, AErrorNo) || AError.contains(LockTimeOutReason))
        return AError;
    return LockTimeOutReason;
}

QString ExceptionText(const std::exception& e)
{
    const auto [error, number] = failureOf(e);
    return FailureReason(error, number);
}

QString FailureBoxText(const QString& AFailedFmt, const std::exception& e, QObject* dataObject)
{
    const auto [error, number] = failureOf(e);
    if (lockTimeOut(error, number) || (dataObject && dynamic_cast<const Exception*>(&e) && IsLockTimeOut(dataObject)))
        return LockTimeOutText;
    return FormatMessage(AFailedFmt, {error});
}

void ShowBillSaveFailure(const QString& AFailedFmt, const QString& AError, int AErrorNo)
{
    ++shownFailures;
    const QString text = lockTimeOut(AError, AErrorNo) ? LockTimeOutText : FormatMessage(AFailedFmt, {AError});
    kvado::WhenNoTransactionOpen([text] { ShowError(text); });
}

TFailureReport::TFailureReport(const QString& AFailedText)
{
    failureReports().append(AFailedText);
}

TFailureReport::~TFailureReport()
{
    failureReports().removeLast();
}

TFailureWatch::TFailureWatch() : FStart(shownFailures)
{
}

bool TFailureWatch::Shown() const
{
    return shownFailures != FStart;
}

bool FailureShown(const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return true;
    const auto* ex = dynamic_cast<const Exception*>(&e);
    return ex && ex->Reported;
}

void ShowADOError(const Exception& e, QObject* dataObject)
{
    // An abort is silent; a failure shown once is not shown again.
    if (dynamic_cast<const EAbort*>(&e) || e.Reported)
        return;
    e.Reported = true;
    if (const auto* conflict = dynamic_cast<const kvado::EUpdateConflict*>(&e)) {
        ShowUpdateConflict(conflict->RowName);
        return;
    }
    ++shownFailures;
    // Inside a transaction the box waits for its end (the caller rolls back
    // after the report): up while the transaction stood open, it would keep
    // the account set locked for every other program.
    const QString text = ADOErrorText(e, dataObject);
    kvado::WhenNoTransactionOpen([text] { ShowError(text); });
}

void ShowWriteFailure(const QString& error, int errorNo)
{
    ++shownFailures;
    TADOError first;
    first.Description = error;
    first.NativeError = errorNo;
    const QString text = FailureText(errorNo != 0, first, error);
    kvado::WhenNoTransactionOpen([text] { ShowError(text); });
}

void ShowUpdateConflict(const QString& rowName)
{
    ++shownFailures;
    const QString text = FormatMessage(UCommonText::UpdateConflict, {rowName});
    kvado::WhenNoTransactionOpen([text] { ShowWarning(text); });
}
