#include "untMRPDemandPlan.h"

namespace untMRPDemandPlan {

namespace {

struct TColumn {
    const char* Demand; // the column of #QZ_MRP_Demands it stands for
    const char* Plan;
    const char* Stored; // its type in the table
    const char* Param;  // the type the planner's value is bound as
};

// In the order the planner gives a demand's values.
const TColumn kColumns[] = {
    {"DmdPeriod", "DpPeriod", "smallint not null", "int"},
    {"DmdDate", "DpDate", "datetime null", "datetime"},
    {"DmdInvQty", "DpInvQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdMOQty", "DpMOQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdOOQty", "DpOOQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdPOQty", "DpPOQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdMRQty", "DpMRQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdORQty", "DpORQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdPRQty", "DpPRQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdChkQty", "DpChkQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdPChkQty", "DpPChkQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdReplQty", "DpReplQty", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdPPPQty1", "DpPPPQty1", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdPPPQty2", "DpPPPQty2", "decimal(28,8) null", "decimal(28,8)"},
    {"DmdPDmdIID1", "DpPDmdIID1", "int null", "int"},
    {"DmdPDmdIID2", "DpPDmdIID2", "varchar(1000) null", "nvarchar(max)"},
    {"DmdQty", "DpQty", "decimal(28,8) not null", "decimal(28,8)"},
    {"DmdHints", "DpHints", "varchar(max) null", "nvarchar(max)"},
};

// One field of every column, in the order the planner gives a demand's
// values, each after prefix, and last the entry for the demand's ID.
QStringList ListOf(const char* TColumn::*field, QLatin1String prefix, const QString& id)
{
    QStringList l;
    for (const TColumn& c : kColumns)
        l << prefix + QLatin1String(c.*field);
    return l << id;
}

// The insert's columns, in the order of its values.
const QStringList& Columns()
{
    static const QStringList columns = ListOf(&TColumn::Plan, QLatin1String(), QStringLiteral("DpIID"));
    return columns;
}

} // namespace

QString BuildDemandPlanTableSQL()
{
    // keyed by an integer, the rows are stored by their key: a reader finds a
    // demand's row in one lookup, and the level's rows, in the order of their
    // keys, are added at the table's end
    QString sql = QStringLiteral("create table #QZ_MRP_DemandPlan (DpIID integer not null primary key");
    for (const TColumn& c : kColumns)
        sql += QStringLiteral(", %1 %2").arg(QLatin1String(c.Plan), QLatin1String(c.Stored));
    return sql + QStringLiteral(")\r");
}

const QStringList& ParamNames()
{
    static const QStringList names = ListOf(&TColumn::Demand, QLatin1String("@"), QStringLiteral("@DmdIID"));
    return names;
}

const QStringList& ParamTypes()
{
    static const QStringList types = ListOf(&TColumn::Param, QLatin1String(), QStringLiteral("int"));
    return types;
}

QString InsertHeaderSQL()
{
    return QStringLiteral("insert #QZ_MRP_DemandPlan (%1) values (").arg(Columns().join(QStringLiteral(", ")));
}

QString InsertStatementSQL()
{
    return InsertHeaderSQL() + ParamNames().join(QStringLiteral(", ")) + QLatin1Char(')');
}

const untMRPNarrowTables::TNarrowTable& DemandPlanTable()
{
    static const untMRPNarrowTables::TNarrowTable table = [] {
        untMRPNarrowTables::TNarrowTable t{QStringLiteral("#QZ_MRP_DemandPlan"), QStringLiteral("DpIID"),
                                           QStringLiteral("DmdIID"), {}};
        for (const TColumn& c : kColumns)
            t.Columns.push_back({QLatin1String(c.Demand), QLatin1String(c.Plan)});
        // as the write-back into the row set it: the bill date followed the
        // demand's date where the two were the same
        t.Columns.push_back({QStringLiteral("DmdBillDate"),
                             QStringLiteral("(case when DmdBillDate=DmdDate then DpDate else DmdBillDate end)")});
        return t;
    }();
    return table;
}

} // namespace untMRPDemandPlan
