#pragma once
// The level's figures of its demands (period, date, the twelve quantities,
// the parents' shares, the net quantity, the hints) are not written back into
// the wide #QZ_MRP_Demands rows: each level adds one row per demand it
// planned to the narrow #QZ_MRP_DemandPlan, keyed by the demand's ID, and
// every reader after the level takes a demand's columns through the join
// below (a demand no level planned keeps its own).
#include "untMRPNarrowTables.h"

#include <QString>
#include <QStringList>

namespace untMRPDemandPlan {

// The table, made and dropped with the other work tables.
QString BuildDemandPlanTableSQL();
// The planner's insert: "insert #QZ_MRP_DemandPlan (...) values (...)" over
// the parameters ParamNames() of the types ParamTypes(), in the order the
// planner gives a demand's values (the ID last).
QString InsertStatementSQL();
const QStringList& ParamNames();
const QStringList& ParamTypes();
// "insert #QZ_MRP_DemandPlan (...) values (": the start of the planner's text
// of one row, whose values follow in the order of ParamNames().
QString InsertHeaderSQL();
// The table as its readers take a demand's columns through it
// (untMRPNarrowTables): the level's figure of a planned demand, the row's own
// otherwise; a bill date equal to the demand's date moves with it.
const untMRPNarrowTables::TNarrowTable& DemandPlanTable();

} // namespace untMRPDemandPlan
