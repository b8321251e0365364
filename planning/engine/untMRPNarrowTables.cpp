#include "untMRPNarrowTables.h"

namespace untMRPNarrowTables {

QString JoinsSQL(TNarrowTables tables)
{
    QString sql;
    for (const TNarrowTable* t : tables)
        sql += QStringLiteral(" left join %1 with(nolock) on %2=%3").arg(t->Table, t->Key, t->RowKey);
    return sql;
}

QString ColumnSQL(TNarrowTables tables, const QString& column)
{
    for (const TNarrowTable* t : tables)
        for (const TNarrowColumn& c : t->Columns)
            if (column.compare(c.Wide, Qt::CaseInsensitive) == 0)
                return QStringLiteral("(case when %1 is null then %2 else %3 end)").arg(t->Key, column, c.Narrow);
    return column;
}

} // namespace untMRPNarrowTables
