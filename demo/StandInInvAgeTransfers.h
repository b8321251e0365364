// The stand-in of QZ_MRP_UndoInnerTransBills, and the tracing it reads: the
// transfer-in lines of the inventory-age analysis traced back to the receipts
// at their source that the moved goods came from, once for a whole run.
#pragma once

#include "TsqlEngine.h"

namespace kvdemo {

// Traces every transfer-in line dated on or before the cut-off (null: any) to
// the receipts its goods came from, for the run that begins: a receipt first
// explains the stock its own stock row holds at the cut-off (the newest
// receipts of the row, whatever the analysis's filter), and only the rest of
// it is handed to the transfers out of that stock, in the order they were
// made, each taking the newest receipts on or before its day. Fills the run's
// #QZ_TransferSource (what the transfers took of each receipt) and
// #QZ_TransferOrigin (where the goods of each transfer line that it keeps
// came from).
void traceTransfers(kvtsql::ProcedureCall& call, const QVariant& cutOff);

void undoInnerTransBills(kvtsql::ProcedureCall& call);

} // namespace kvdemo
