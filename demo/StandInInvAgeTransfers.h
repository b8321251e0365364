// The stand-in of QZ_MRP_UndoInnerTransBills: the transfer-in lines of a
// receipt pass of the inventory-age analysis traced back to the receipts at
// their source that the moved goods came from.
#pragma once

#include "TsqlEngine.h"

namespace kvdemo {

void undoInnerTransBills(kvtsql::ProcedureCall& call);

} // namespace kvdemo
