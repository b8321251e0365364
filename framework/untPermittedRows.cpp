#include "untPermittedRows.h"

#include "BandedView.h"
#include "UCommon.h"
#include "untApplication.h"
#include "untInfoObjectDef.h"

#include <QRegularExpression>
#include <QWidget>

const QString PermittedRowAlias = QStringLiteral("kvPermittedRow");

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

QString ObjectMainTable(TInfoObjectDef* AObjectDef)
{
    if (AObjectDef)
        for (const TInfoDataSourceDef& ds : AObjectDef->DataSources)
            if (ds.IsMain && ds.DataType == dsTable)
                return ds.SQLData.trimmed();
    return QString();
}

QString PermittedRowCondition(TInfoObjectDef* AObjectDef, TADOQuery* AByQuery)
{
    if (!MayOpenObject(AObjectDef) || !InfoApplication)
        return QStringLiteral("1=0");
    const QString permit = RestrictToPermittedRows(AObjectDef, QString(), AByQuery);
    if (permit == QLatin1String("1=0"))
        return permit;
    QString alias;
    for (const TInfoDataSourceDef& ds : AObjectDef->DataSources)
        if (ds.IsMain)
            alias = ds.ID;
    // The main table's key columns, by which a row of the statement is the
    // object's row (its primary fields that are plain columns of that table).
    QStringList keys;
    const QRegularExpression column(QStringLiteral("^\\s*") + QRegularExpression::escape(alias) + QStringLiteral("\\.\\[?(\\w+)\\]?\\s*$"),
                                    QRegularExpression::CaseInsensitiveOption);
    for (const TInfoFieldDefs* fields : {&AObjectDef->Fields, &AObjectDef->HiddenFields})
        for (const TInfoFieldDef& f : *fields)
            if (f.IsPrimary)
                if (const auto m = column.match(f.SQLExpress); m.hasMatch() && !keys.contains(m.captured(1), Qt::CaseInsensitive))
                    keys << m.captured(1);
    QString mainFilter;
    QString referred = permit;
    for (const QString& k : keys)
        referred += u' ' + alias + u'.' + k;
    const QString from = InfoApplication->GetInfoObjectDataSourceSQL(AObjectDef, referred, mainFilter);
    const QString where = CombineConditions(mainFilter, permit, QStringLiteral("and"));
    if (where.isEmpty())
        return QString();
    if (alias.isEmpty() || keys.isEmpty() || from.isEmpty())
        return QStringLiteral("1=0");  // no way to tell its rows: none shown
    if (keys.size() == 1)
        return PermittedRowAlias + u'.' + keys.first() + QStringLiteral(" in (select ") + alias + u'.' + keys.first() +
               QStringLiteral(" from ") + from + QStringLiteral(" where ") + where + u')';
    QString match;
    for (const QString& k : keys)
        match += QStringLiteral(" and ") + alias + u'.' + k + u'=' + PermittedRowAlias + u'.' + k;
    return QStringLiteral("exists (select 1 from ") + from + QStringLiteral(" where (") + where + u')' + match + u')';
}

namespace {

// "exists" a row of the object's main table that the referring expressions
// name and that meets ACondition; empty without a main table or keys.
QString referredRowMeets(TInfoObjectDef* AObjectDef, const QList<std::pair<QString, QString>>& AColumnIs, const QString& ACondition)
{
    const QString table = ObjectMainTable(AObjectDef);
    if (table.isEmpty() || AColumnIs.isEmpty())
        return QString();
    QStringList match;
    for (const auto& [column, expression] : AColumnIs)
        match << PermittedRowAlias + u'.' + column + u'=' + expression;
    return QStringLiteral("exists (select 1 from ") + table + QStringLiteral(" as ") + PermittedRowAlias +
           QStringLiteral(" with(nolock) where ") + match.join(QStringLiteral(" and ")) + QStringLiteral(" and ") + ACondition +
           u')';
}

} // namespace

QString HiddenReferredRow(TInfoObjectDef* AObjectDef, const QList<std::pair<QString, QString>>& AColumnIs, TADOQuery* AByQuery)
{
    const QString permitted = PermittedRowCondition(AObjectDef, AByQuery);
    if (permitted.isEmpty())
        return QString();
    const QString hidden = referredRowMeets(AObjectDef, AColumnIs, QStringLiteral("not (") + permitted + u')');
    return hidden.isEmpty() ? QStringLiteral("1=1") : hidden;  // its rows cannot be told: each one hidden
}

QString PermittedReferredRow(TInfoObjectDef* AObjectDef, const QList<std::pair<QString, QString>>& AColumnIs,
                             TADOQuery* AByQuery)
{
    const QString permitted = PermittedRowCondition(AObjectDef, AByQuery);
    if (permitted.isEmpty() || permitted == QLatin1String("1=0"))
        return permitted;
    const QString shown = referredRowMeets(AObjectDef, AColumnIs, u'(' + permitted + u')');
    return shown.isEmpty() ? QStringLiteral("1=0") : shown;
}

void FollowExportRight(QWidget* AWidget, const QStringList& AObjectIDs)
{
    if (!AWidget)
        return;
    bool may = true;
    for (const QString& id : AObjectIDs)
        if (TInfoObjectDef* def = InfoApplication ? InfoApplication->GetInfoObjectDef(id) : nullptr; MayOpenObject(def))
            may = may && def->CanExport;
    AWidget->setProperty(kvui::CopyRowsDeniedProperty, !may);
}

void FollowExportRight(QWidget* AWidget, TInfoObjectDef* AObjectDef)
{
    if (AWidget)
        AWidget->setProperty(kvui::CopyRowsDeniedProperty, !(AObjectDef && AObjectDef->CanExport));
}
