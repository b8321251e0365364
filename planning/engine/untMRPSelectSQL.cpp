// The planning SQL builders over info objects: field macros, the two SELECT
// builders with their cached skeletons, the period CASE and the item-scope joins.
#include "untMRP.h"

#include "UCommon.h"
#include "UDBComm.h"
#include "untInfoObjectDef.h"
#include "untMRPLevelSelects.h"
#include "untMRPUtils.h"
#include "untPermittedRows.h"

#include <QStringList>
#include <algorithm>
#include <memory>

using namespace untMRPUtils;
using untMRPLevelSelects::VariantToDateTime;

// ---- Planning SQL builders -----------------------------------------------

void ExpandFieldMacros(TInfoObjectDef* AObjectDef, const QString& ASQL, QString& AResult)
{
    // Each pair of "$$" markers encloses a field id, and the pair is replaced by that field's
    // SQLExpress. The text between pairs is copied unchanged. The pair becomes the literal null
    // when there is no object def, no such field, or the field's expression is blank. For example,
    // "a+$$Qty$$" with Qty's expression "s.Qty" gives "a+s.Qty".
    const QString marker = QStringLiteral("$$");
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = ASQL.indexOf(marker, from);
        if (open < 0)
            break;
        out += ASQL.mid(from, open - from);
        const qsizetype idStart = open + 2;
        const qsizetype close = ASQL.indexOf(marker, idStart);
        // An opener with no closing marker takes everything after it as the id.
        const QString id = close < 0 ? ASQL.mid(idStart) : ASQL.mid(idStart, close - idStart);
        PInfoFieldDef field = AObjectDef ? AObjectDef->GetFieldDef(id) : nullptr;
        out += (field && !field->SQLExpress.trimmed().isEmpty()) ? field->SQLExpress : QStringLiteral("null");
        if (close < 0) {
            // Setting from to the end makes the final append add nothing, because the unclosed id
            // has consumed the rest of the text.
            from = ASQL.size();
            break;
        }
        // The search resumes past the closing marker, so markers pair strictly in order: open,
        // close, open, close.
        from = close + 2;
    }
    // This appends the literal text after the last macro, or the whole input when no marker was
    // found.
    out += ASQL.mid(from);
    AResult = out;
}

QString ExpandFieldMacros(TInfoObjectDef* AObjectDef, const QString& ASQL)
{
    QString result;
    ExpandFieldMacros(AObjectDef, ASQL, result);
    return result;
}

namespace {

QString TranslateCode(TInfoObjectDef* def, const QString& code)
{
    // Blank code, or no application, yields a null string rather than an attempt at translation.
    if (code.trimmed().isEmpty() || !InfoApplication)
        return QString();
    return InfoApplication->TranslateFilterCodeToSQL(def, code, GlobalADOQuery);
}

TInfoObjectDef* ObjectDef(const QString& id)
{
    // Without an application every def is null, and the builders then return an empty string.
    return InfoApplication ? InfoApplication->GetInfoObjectDef(id) : nullptr;
}

// The placeholders of a skeleton; the host places the filter after its own
// data-source filter, the tail right after the from clause.
const QString kFieldsMark = QStringLiteral("$$Fields$$");
const QString kMainJoinMark = QStringLiteral("$$MainJoin$$");
const QString kTailMark = QStringLiteral("$$Tail$$");
const QString kFilterMark = QStringLiteral("$$Filter$$");

} // namespace

// This is the uncached builder. The filter joins the translated filter code and the expanded
// filter SQL with "and". Select, filter and extra-join texts are macro-expanded, while
// AMainJoinSQL and AOrderBySQL are passed on as given.
QString BuildInfoObjectFilterSQL(const QString& AObjectID, const QString& ASelectSQL, const QString& AFilterSQL,
                                 const QString& AFilterCode, const QString& AOrderBySQL, const QString& AMainJoinSQL,
                                 const QString& AExtJoinSQL, TInfoObjectRows ARows)
{
    TInfoObjectDef* def = ObjectDef(AObjectID);
    if (!def)
        return QString();
    QString filter = CombineConditions(TranslateCode(def, AFilterCode), ExpandFieldMacros(def, AFilterSQL),
                                       QStringLiteral("and"));
    // Only UserRows narrows the filter to the rows the user is permitted. Any other value keeps
    // the filter as built.
    if (ARows == TInfoObjectRows::UserRows)
        filter = RestrictToPermittedRows(def, filter, GlobalADOQuery);
    return InfoApplication->GetInfoObjectSelectSQL(def, ExpandFieldMacros(def, ASelectSQL), filter, AOrderBySQL, QString(),
                                                   AMainJoinSQL, ExpandFieldMacros(def, AExtJoinSQL));
}

// The skeleton is built once per object id, referenced text and login tick, with placeholders
// standing in for the texts. It is then taken from the cache and the current expanded texts are
// substituted into a copy. The scheme's section filter lives inside the skeleton, and the caller's
// filter goes at kFilterMark.
QString BuildInfoObjectSelectSQL(const TPlanScheme& AScheme, TMRPSelectCache& ACache, const QString& AObjectID,
                                 const QString& ASelectSQL, const QString& AFilterSQL, const QString& AFilterCode,
                                 const QString& AOrderBySQL, const QString& AMainJoinSQL, const QString& ATailSQL)
{
    TInfoObjectDef* def = ObjectDef(AObjectID);
    if (!def)
        return QString();
    const QString fields = ExpandFieldMacros(def, ASelectSQL);
    const QString orderBy = ExpandFieldMacros(def, AOrderBySQL);
    const QString mainJoin = ExpandFieldMacros(def, AMainJoinSQL);
    const QString tail = ExpandFieldMacros(def, ATailSQL);
    const QString filter = CombineConditions(TranslateCode(def, AFilterCode), ExpandFieldMacros(def, AFilterSQL),
                                             QStringLiteral("and"));
    // The data sources joined depend on every text that names an alias, so
    // they are part of the key.
    const QString refered = fields + u' ' + filter + u' ' + orderBy + u' ' + mainJoin + u' ' + tail + u' ' +
                            ExpandFieldMacros(def, QStringLiteral(
                                "s.*, mt.*,$$ItmProps$$, $$ItmProp1$$, $$ItmProp2$$, $$ItmProp3$$, $$ItmProp4$$, "
                                "$$ItmProp5$$, $$ItmProp6$$, $$ItmProp7$$, $$ItmProp8$$, $$ItmProp9$$, $$ItmProp10$$,"
                                "$$OrigType$$, $$OrigID$$, $$OrigNo$$, $$OrigEntry$$, $$OrigItmID$$, $$OrigCustID$$, "
                                "$$OrigCustPO$$, $$OrigTag$$, $$OrigSubTag$$, $$MRPGroupType$$, $$MRPGroupNo$$"));
    // Without an application the tick is 0. The tick is passed to both Find and Store alongside
    // the key.
    const int tick = InfoApplication ? InfoApplication->LoginTick : 0;
    // The object id is lower-cased, so ids differing only in case share a cache entry.
    const QString key = AObjectID.toLower() + u'\n' + refered;
    QString skeleton = ACache.Find(tick, key);
    // A null string from Find is taken as a miss.
    if (skeleton.isNull()) {
        QString sectionFilter;
        // The section filter comes from the scheme's "[ObjectID]" section. It is skipped when the
        // object is listed under "[Excludes]".
        if (!IsObjectExcluded(AScheme.DataFilters, AObjectID))
            sectionFilter = TranslateCode(def, ReadSchemeFilter(AScheme.DataFilters, u'[' + AObjectID + u']'));
        // Order by is left empty here and appended after substitution. The referenced text is
        // passed so the skeleton joins the data sources those texts name.
        skeleton = InfoApplication->GetInfoObjectSelectSQL(def, kFieldsMark, CombineConditions(sectionFilter, kFilterMark,
                                                                                               QStringLiteral("and")),
                                                           QString(), refered, kMainJoinMark, kTailMark);
        ACache.Store(tick, key, skeleton);
    }
    // Replacements work on a copy, so the cached skeleton keeps its placeholders for the next
    // call.
    QString sql = skeleton;
    sql.replace(kFieldsMark, fields);
    sql.replace(kMainJoinMark, mainJoin);
    sql.replace(kTailMark, tail);
    // With no filter, a mark standing alone after "\rwhere " removes the whole where clause. A
    // mark that follows the section filter's "and" becomes 1=1, so "x=1 and $$Filter$$" turns into
    // "x=1 and 1=1".
    if (filter.trimmed().isEmpty()) {
        // Nothing to add: the data source's and the section's own conditions stay.
        sql.replace(QStringLiteral("\rwhere ") + kFilterMark, QString());
        sql.replace(kFilterMark, QStringLiteral("1=1"));
    } else
        sql.replace(kFilterMark, filter);
    // Trailing carriage returns, such as those left by an empty tail or a removed where, are
    // dropped before order by is appended.
    while (sql.endsWith(u'\r'))
        sql.chop(1);
    if (!orderBy.isEmpty())
        sql += QStringLiteral("\rorder by ") + orderBy;
    return sql;
}

bool BuildFieldValueCaseSQL(const QString& AObjectID, const QString& AFieldID, QString& AResult)
{
    AResult.clear();
    TInfoObjectDef* def = ObjectDef(AObjectID);
    PInfoFieldDef field = def ? def->GetFieldDef(AFieldID) : nullptr;
    if (!field || field->HideList)
        return false;
    if (field->EnumValues) {
        QString s = u'[' + field->Name + QStringLiteral("]=(case ") + field->SQLExpress;
        for (int i = 0; i < field->EnumValues->Count(); ++i)
            s += QStringLiteral(" when %1 then %2").arg(field->EnumValues->Objects(i)).arg(QuoteSQL(field->EnumValues->Strings(i)));
        AResult = s + QStringLiteral(" else null end),");
    } else
        AResult = u'[' + field->Name + QStringLiteral("]=") + field->SQLExpress + u',';
    return true;
}

// A row's period index is found from its date. Each period from the second onward adds a branch
// "date < its begin day then the index before it", and a date past every begin falls into the last
// period. With three periods beginning B0, B1 and B2: date<B1 gives 0, date<B2 gives 1, and
// anything else gives 2.
QString BuildPeriodCaseSQL(const TPlanPeriods& APeriods, const QString& ADateExpr)
{
    const int n = int(APeriods.size());
    // Without normal periods everything lies in the delay period: a CASE
    // without a WHEN branch would be no valid SQL.
    if (n < 2)
        return QStringLiteral("(0)");
    QString s = QStringLiteral("(case");
    for (int i = 1; i < n; ++i)
        s += QStringLiteral(" when %1<'%2' then %3").arg(ADateExpr, DayToDateStr(DateToDay(APeriods[i].DateBegin))).arg(i - 1);
    s += QStringLiteral(" else %1 end)").arg(n - 1);
    return s;
}

// Both temp tables are left-joined on item, props, group type and group number, with the same
// isnull defaults on both sides. The where condition keeps an item that is not a main item, or a
// main item that the current level demands. AJoin is overwritten and AWhere is appended to. The $$
// macros are left for the select builders to expand.
void BuildMainItemJoin(const QString& AItemExpr, QString& AWhere, QString& AJoin)
{
    AJoin = QStringLiteral(" left join #QZ_MRP_MainItems as tmpi with(nolock) on ") + AItemExpr +
            QStringLiteral("=tmpi.ManItmID and isnull($$ItmProps$$, '')=tmpi.ManItmProps and isnull($$MRPGroupType$$, 0)"
                           "=tmpi.ManGroupType and isnull($$MRPGroupNo$$, '')=tmpi.ManGroupNo") +
            QStringLiteral(" left join #QZ_MRP_CurLevelDmdItems as tmpd with(nolock) on ") + AItemExpr +
            QStringLiteral("=tmpd.DmdItmID and isnull($$ItmProps$$, '')=tmpd.DmdItmProps and isnull($$MRPGroupType$$, 0)"
                           "=tmpd.DmdGroupType and isnull($$MRPGroupNo$$, '')=tmpd.DmdGroupNo");
    AWhere += QStringLiteral(" and (tmpi.ManItmID is null or tmpd.DmdItmID is not null)");
}

void BuildLevelItemJoin(int APlanNeedScope, int ALevel, const QString& AItemExpr, const QString& APropsExpr,
                        const QString& AGroupTypeExpr, const QString& AGroupNoExpr, bool AByLevel, QString& AJoin,
                        QString& AWhere)
{
    // Scope 0 means no item restriction: the join is emptied and AWhere is not touched.
    if (APlanNeedScope == 0) {
        AJoin.clear();
        return;
    }
    // By level, only items whose lowest code equals ALevel pass. The match is on item alone, and
    // AWhere is not changed.
    if (AByLevel) {
        AJoin = QStringLiteral(" join #QZ_MRP_ItemLowestCode as tmpitm with(nolock) on ") + AItemExpr +
                QStringLiteral("=tmpitm.ItmID and tmpitm.LowestCode=%1").arg(ALevel);
        return;
    }
    // Otherwise items must be demanded on the current level. The props and group conditions go
    // into the where clause rather than the join.
    AJoin = QStringLiteral(" join #QZ_MRP_CurLevelDmdItems as tmpitm with(nolock) on ") + AItemExpr + QStringLiteral("=tmpitm.DmdItmID");
    AWhere += QStringLiteral(" and ") + APropsExpr + QStringLiteral("=tmpitm.DmdItmProps and ") + AGroupTypeExpr +
              QStringLiteral("=tmpitm.DmdGroupType and ") + AGroupNoExpr + QStringLiteral("=tmpitm.DmdGroupNo");
}

void BuildLevelItemJoinDefault(int APlanNeedScope, int ALevel, const QString& AItemExpr, bool AByLevel, QString& AJoin,
                               QString& AWhere)
{
    BuildLevelItemJoin(APlanNeedScope, ALevel, AItemExpr, QStringLiteral("isnull($$ItmProps$$, '')"),
                       QStringLiteral("isnull($$MRPGroupType$$, 0)"), QStringLiteral("isnull($$MRPGroupNo$$, '')"), AByLevel,
                       AJoin, AWhere);
}

bool GathersItemsBeyondDemands(int APlanNeedScope, int ACareItemReplace)
{
    // For example, scope 3 with care-item-replace 0 gives false, scope 3 with 1 gives true, scope
    // 5 with 0 gives true, and scope 0 with 1 gives false.
    return (APlanNeedScope != 0 && ACareItemReplace != 0) || APlanNeedScope >= 5;
}

void BuildLevelGatherJoin(int APlanNeedScope, int ACareItemReplace, int ALevel, const QString& AItemExpr, QString& AJoin,
                          QString& AWhere)
{
    AJoin.clear();
    // A negative level leaves both AJoin (emptied above) and AWhere without a restriction.
    if (ALevel < 0)
        return;
    if (GathersItemsBeyondDemands(APlanNeedScope, ACareItemReplace)) {
        // Items other than the main demand's pass whether or not the level
        // demands them (substitutes, single-level explosion), but only on
        // their own level: on every level they would be counted again.
        QString byLevel;
        BuildLevelItemJoinDefault(APlanNeedScope, ALevel, AItemExpr, true, byLevel, AWhere);
        BuildMainItemJoin(AItemExpr, AWhere, AJoin);
        // The inner lowest-code join is placed ahead of the two left joins of the main items.
        AJoin.prepend(byLevel);
    } else {
        BuildLevelItemJoinDefault(APlanNeedScope, ALevel, AItemExpr, false, AJoin, AWhere);
    }
}

QString ReadSchemeFilter(const QString& ADataFilters, const QString& ASection)
{
    return ReadViewSchemeParam(ADataFilters, ASection);
}

bool IsObjectExcluded(const QString& ADataFilters, const QString& AObjectID)
{
    // The "[Excludes]" value is split on '|', with empty parts dropped. Each id is trimmed and
    // compared case-insensitively, so "Aaa| Bbb" excludes "bbb".
    const QStringList ids = ReadSchemeFilter(ADataFilters, QStringLiteral("[Excludes]")).split(u'|', Qt::SkipEmptyParts);
    for (const QString& id : ids)
        if (id.trimmed().compare(AObjectID, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

TADOQuery* NewPluginQuery()
{
    // The query has no owner, so the caller must delete it. It uses the global query's connection
    // when there is one, and the global connection otherwise.
    auto* q = new TADOQuery(nullptr);
    q->SetConnection(GlobalADOQuery ? GlobalADOQuery->Connection() : GlobalADOConnection);
    SetupADOQuery(q);
    return q;
}
