#pragma once
// The ODBC driver under TADOConnection: batches and parameter arrays on an
// ODBC session, the connection's transactions as manual-commit mode, and the
// server's own end of a transaction followed (a rollback after a failure, a
// batch's own commit or rollback).
#include "AdoDriver.h"
#include "OdbcConnection.h"

namespace kvado {

// The driver over a session (a connection through the driver manager, or a
// test's stand-in server). Transactions begun through it are counted and the
// server's is opened with them; after a batch inside one that failed or names a
// commit or a rollback, the server's @@trancount is asked, and a transaction
// the server has ended ends here as well.
std::unique_ptr<Driver> odbcDriver(std::unique_ptr<kvodbc::Session> session);

// The provider's errors for the driver's diagnostics.
QList<ProviderError> odbcErrors(const QList<kvodbc::Diagnostic>& diagnostics);

} // namespace kvado
