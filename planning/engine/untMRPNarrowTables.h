#pragma once
// The narrow work tables: figures of the wide #QZ_MRP_Demands and
// #QZ_MRP_Supplies rows that a stage worked out after those rows were
// written are kept in a narrow table of their own, keyed by the row's ID,
// instead of rewriting the wide row (the level's figures of its demands,
// untMRPDemandPlan; the kit's quantities and rates, untMRPKit). Every reader
// after that stage reads the wide table left joined to the narrow one and
// takes each column through ColumnSQL: the narrow table's figure where it
// holds the row, the row's own otherwise.
#include <QString>
#include <initializer_list>
#include <vector>

namespace untMRPNarrowTables {

struct TNarrowColumn {
    QString Wide;   // the wide table's column it stands for
    QString Narrow; // its value where the narrow table holds the row: a
                    // column of it, or an expression over both tables
};

struct TNarrowTable {
    QString Table;  // #QZ_MRP_DemandKit
    QString Key;    // its key, DkIID
    QString RowKey; // the wide row's ID it is joined on, DmdIID
    std::vector<TNarrowColumn> Columns;
};

using TNarrowTables = std::initializer_list<const TNarrowTable*>;

// " left join T with(nolock) on Key=RowKey" for each table, in order.
QString JoinsSQL(TNarrowTables tables);
// A wide column over those joins: the first table that maps it gives
// "(case when Key is null then Wide else Narrow end)"; a column none maps is
// read as it is.
QString ColumnSQL(TNarrowTables tables, const QString& column);

} // namespace untMRPNarrowTables
