#pragma once
// Automatic deduction of forecast lines by sales-order and export-order lines:
// each open forecast line, earliest delivery first, is consumed by the open
// order lines of its item (or of items planned under it), customer and tag
// whose delivery falls inside the forecast's date window. Every match is a
// row of QZ_MRP_Deduction plus the automatic quantities of the forecast's and
// the order's extension rows. Manual deductions are never touched.
#include "untMRPDataTypes.h"

#include <cstdint>

// The date window of a forecast delivered on ADay (a day number): first and
// last day, both inclusive.
void GetAutoDeductWindow(const TAuotDeductOptions& AOptions, std::int64_t ADay, std::int64_t& ABegin,
                         std::int64_t& AEnd);

// The condition on a row of QZ_MRP_Deduction (its columns unqualified) that
// is true when the logged-in user's own grid hides its order line (of sales
// or export orders; AOrders) or its forecast line (AForcast): the deductions
// he may neither see nor change. Empty when he sees every such line.
QString HiddenDeductionCondition(bool AOrders, bool AForcast);

// Deducts the open forecast lines in the user's scope, after taking back the
// earlier automatic deductions of those lines unless the options keep them.
// Only lines the user's own grids show take part: his forecasts, deducted by
// his order lines; a deduction by an order line he may not see is neither
// taken back nor made.
// The whole run is one transaction on the plug-in's connection and runs
// alone: a second run, from this or another workstation, waits for the first
// to finish (or fails when it waits too long) and then sees its matches.
// True when every forecast line was processed and the run was committed; on
// False nothing of the run is left in the database and the failure has been
// shown (the SQL runner's box). ADeductions, when given, receives the number
// of deductions the committed run made (0 on False).
bool RunAutoDeduction(const TAuotDeductOptions& AOptions, int* ADeductions = nullptr);
