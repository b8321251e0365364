#pragma once
// The level's figures of its demands (period, date, the twelve quantities,
// the parents' shares, the net quantity, the hints) are not written back into
// the wide #QZ_MRP_Demands rows: each level adds one row per demand it
// planned to the narrow #QZ_MRP_DemandPlan, keyed by the demand's ID, and
// every reader after the level takes a demand's columns through the join
// below (a demand no level planned keeps its own).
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
// " left join #QZ_MRP_DemandPlan ... on DpIID=DmdIID": the join a reader of
// the demands reads the level's figures through.
QString DemandPlanJoinSQL();
// A wide row's column over the left join of a narrow table keyed by `key`:
// the narrow table's figure where it holds the row, the row's own otherwise
// (the level's figures here, the kit's in untMRPKit).
QString FigureOverJoinSQL(const QString& key, const QString& own, const QString& narrow);
// A column of #QZ_MRP_Demands as it stands after the levels, over that join:
// the level's figure of a planned demand, the row's own otherwise (a bill
// date equal to the demand's date moves with it); any other column as is.
QString DemandColumnSQL(const QString& column);

} // namespace untMRPDemandPlan
