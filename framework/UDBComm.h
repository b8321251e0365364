#pragma once
// SQL access shared by every unit: the connection string of a database kind,
// the standard settings of queries and connections, running one SQL text with
// the caller's choice of showing, swallowing or passing on a failure, and the
// message the user sees for a failure.
#include "Ado.h"
#include "AdoConflict.h"

class QObject;

enum TDBType { dbMSSQL, dbOracle, dbAccess };

// One connection and one query per deliverable, created at start-up and kept
// until exit; the login binds them to the logged-in database.
extern TADOConnection* GlobalADOConnection;
extern TADOQuery* GlobalADOQuery;

// The connection-string text for a database kind. Values that would break the
// text (';', '=', quotes, leading or trailing blanks) are quoted; ordinary
// values stand as they are.
QString BuildConnectionString(TDBType dbType, const QString& location, const QString& database, const QString& loginID,
                              const QString& password, const QString& options, bool exclusive);

// Puts the connection string on a TADOConnection, a TCustomADODataSet or a
// TADOCommand (on its connection when it has one); any other object is left
// alone. Nothing is opened here.
void ApplyConnectionString(QObject* target, TDBType dbType, const QString& location, const QString& database,
                           const QString& loginID, const QString& password, const QString& options, bool exclusive);

void SetupADOQuery(TADOQuery* query);
void SetupADOConnection(TADOConnection* connection);

// Runs the text on the query: opens it (aOpen) or executes it. A failure is
// shown when aShow, then raised again when aReraise, else swallowed (False).
bool ExecSQLText(TADOQuery* query, const QString& sql, bool aOpen, bool aReraise, bool aShow);

// Shows a failure: nothing for EAbort; the first provider error of the data
// object's connection as "错误: %s (错误号: %d)"; the general error text when
// there is no data object or no provider error to show. A write that waited
// out another program's lock (error 1222) is told in the user's words
// (LockTimeOutText), never in the engine's. While a TFailureReport lives the
// text is that operation's failure with the database's reason. The exception
// is marked as shown (FailureShown).
void ShowADOError(const Exception& e, QObject* dataObject);

// The one box of a save refused because a row it loaded was changed or deleted
// by another program since (kvado::EUpdateConflict): names the row, says that
// nothing was written and the edits are still there, and that 刷新 shows the
// other user's values. Shown once no transaction is open.
void ShowUpdateConflict(const QString& rowName);

// Shows a write that failed in a component running its own SQL (a data set's
// apply of pending records), from the failure's text and the provider's
// native error number (0: none), in the words ShowADOError uses.
void ShowWriteFailure(const QString& error, int errorNo);

// The error number of a lock request that waited longer than the lock
// time-out: another program was writing the account set, nothing was written.
constexpr int LockTimeOutErrorNo = 1222;

// What the user reads for it where a failure's reason is told (a run's log, a
// release's line, a box's "原因"): another program is writing the account set
// and the wait for its turn ran out, with the number.
extern const QString LockTimeOutReason;

// What the user reads for it in a box of its own: the reason, that nothing was
// written, and what to do.
extern const QString LockTimeOutText;

// True when the first provider error of the data object's connection is the
// lock time-out.
bool IsLockTimeOut(QObject* dataObject);

// True when the text of a failed save that crossed without its error number
// (the ERP integration library's document save, IBill::Save) tells the lock
// time-out: it carries the number as "(错误号: 1222)", as the ERP library and
// LockTimeOutText write it, or the database's own message for it.
bool IsLockTimeOutText(const QString& AError);

// The one wording of a failure's reason wherever a screen or a log tells it:
// a lock time-out, known by its error number (AErrorNo) or, where it crossed
// without one, by its text (IsLockTimeOutText), as LockTimeOutReason (a text
// that says LockTimeOutReason already is kept whole, with what follows it);
// any other failure, another number's text quoting the words among them, by
// its own text.
QString FailureReason(const QString& AError, int AErrorNo = 0);

// The same of an exception: what it says to the user (FailureReason of the
// provider's number it carries and of the message of one of ours, a database
// or ERP error, or the text of any other).
QString ExceptionText(const std::exception& e);

// The box of an operation that failed: a lock time-out in the user's words
// (LockTimeOutText), any other failure as AFailedFmt with its reason
// (ExceptionText) as its %s. With a data object, a failure raised while its
// connection's first provider error is the lock time-out counts as one too.
QString FailureBoxText(const QString& AFailedFmt, const std::exception& e, QObject* dataObject = nullptr);

// The one box of a document the ERP integration library did not save, from
// the text its save gave and the kind of the failure (IBill::SaveErrorNo;
// 0 where the library does not tell): a lock time-out, known by the kind or,
// without one, by the text (IsLockTimeOutText), in the user's words,
// LockTimeOutText; any other failure (an ERP's refusal quoting those words
// too) as AFailedFmt with the ERP's text as its %s. Shown once no transaction
// is open.
void ShowBillSaveFailure(const QString& AFailedFmt, const QString& AError, int AErrorNo = 0);

// While one lives (the innermost counts), a failure that the SQL runner shows
// is told as the failure of the operation it names: AFailedText alone when
// the database gives no text (a batch's own raiserror ('', 16, 1)), else
// AFailedText, "\r\r原因: " and the database's text with its number; a lock
// time-out in its own words. The operation then shows no box of its own for
// that failure: one failure, one box.
class TFailureReport {
public:
    explicit TFailureReport(const QString& AFailedText);
    ~TFailureReport();
    TFailureReport(const TFailureReport&) = delete;
    TFailureReport& operator=(const TFailureReport&) = delete;
};

// Tells whether the SQL runner has shown a failure since it was made: an
// operation that reports only success or failure (the engine's runs, a
// procedure call) shows its own failure box only when the data layer has not.
class TFailureWatch {
public:
    TFailureWatch();
    bool Shown() const;

private:
    int FStart;
};

// True when the failure has been shown to the user already (ShowADOError,
// ShowExceptionMessage) or is the silent abort: a handler further out shows
// no second box for it.
bool FailureShown(const std::exception& e);
