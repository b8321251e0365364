#pragma once
// The ODBC driver under TADOConnection: batches and parameter arrays on an
// ODBC session, the connection's transactions as manual-commit mode, and the
// server's own end of a transaction followed after a failure.
#include "AdoDriver.h"
#include "OdbcConnection.h"

namespace kvado {

// The driver over a session (a connection through the driver manager, or a
// test's stand-in server). Transactions begun through it are counted; after a
// batch that failed inside one, the server's @@trancount is asked, and a
// transaction the server has rolled back by itself ends here as well.
std::unique_ptr<Driver> odbcDriver(std::unique_ptr<kvodbc::Session> session);

// The provider's errors for the driver's diagnostics.
QList<ProviderError> odbcErrors(const QList<kvodbc::Diagnostic>& diagnostics);

} // namespace kvado
