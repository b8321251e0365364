#include "untPermittedRows.h"

#include "UCommon.h"
#include "untInfoObjectDef.h"

bool MayOpenObject(TInfoObjectDef* AObjectDef)
{
    return AObjectDef && AObjectDef->PermitCodes != QLatin1String("1=0");
}

QString RestrictToPermittedRows(TInfoObjectDef* AObjectDef, const QString& ACondition, TADOQuery* AByQuery)
{
    if (!AObjectDef)
        return ACondition;
    const QString permit = AObjectDef->GetPermitFilter(AByQuery);
    if (permit == QLatin1String("1=0"))
        return permit;
    return CombineConditions(permit, ACondition, QStringLiteral("and"));
}
