// One level of the MRP run (TMRPRun::PlanLevel): the level's own gathering,
// its demands, supplies, adjustments and substitutes read into the level
// planner, its results written in one transaction, and then its bills
// exploded (untMRPRunExplode.cpp).
#include "untMRPRunStages.h"

#include "untMRPBom.h"
#include "untMRPCalendar.h"
#include "untMRPIssueQty.h"
#include "untMRPLevelSelects.h"
#include "untMRPSupplyPieces.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <unordered_map>
#include <vector>

using namespace untMRPUtils;
using namespace untMRPRunStages;

void TMRPRun::PlanLevel(int level, int levelCount)
{
    using namespace untMRPLevelSelects;
    CheckEsc();
    Info(untMRPUtils::FormatMessage(untMRPDataTypes::SPlanningLevel(),
                                    {QString::number(level + 1), QString::number(levelCount)}));
    if (S.PlanNeedScope != 0 || S.CareItemSafety == 1) {
        const bool gross = S.PlanNeedScope == 3 || S.PlanNeedScope == 4 || S.PlanNeedScope == 7 || S.PlanNeedScope == 8;
        Exec(Q, QStringLiteral("truncate table #QZ_MRP_CurLevelDmdItems\rinsert #QZ_MRP_CurLevelDmdItems (DmdItmID, "
                               "DmdItmProps, DmdGroupType, DmdGroupNo)\rselect distinct DmdItmID, DmdItmProps, DmdGroupType, "
                               "DmdGroupNo from #QZ_MRP_Demands with(nolock) join #QZ_MRP_ItemLowestCode with(nolock) on "
                               "DmdItmID=ItmID where ") +
                    (gross ? QStringLiteral("DmdPSupIID<>0 and ") : QString()) + QStringLiteral("LowestCode=%1").arg(level));
    }
    if (S.PlanNeedScope != 0)
        GatherFreeSupplies(level);
    if (S.CareItemSafety == 1)
        Exec(Q, QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdOrigType, DmdOrigItmID, DmdPriority, "
                               "DmdItmID, DmdDate, DmdNeedQty, DmdQty)\rselect distinct 0, 74, 74, t.ItmID, 98, t.ItmID, '%1', "
                               "ItmSafeQty, ItmSafeQty from QZ_MRP_ItemSetting as t with(nolock) join #QZ_MRP_CurLevelDmdItems "
                               "with(nolock) on t.ItmID=DmdItmID join QZ_Base_ItemMaster as i with(nolock) on t.ItmID=i.ItmID "
                               "where (ItmDisabled=0 or ItmDisabled is null) and ItmSafeQty>0")
                        .arg(FirstPlanDayBefore()));

    // Made after the select is open: each column's field is looked up by
    // name once, then found by the address of the reader's name text. A reader
    // asks for the same names in the same order on every row, so the next
    // name is tried first and the map is only the way back into step. The
    // values are the row's own, not copies (a decimal's double is kept by
    // its column).
    auto getter = [](TADOQuery* q) -> TFieldGetter {
        struct TColumn {
            const char* name;
            TField* field;
            QVariant held;
        };
        struct TSeen {
            std::vector<TColumn> order;
            std::unordered_map<const char*, std::size_t> at;
            std::size_t next = 0;
        };
        return [q, seen = std::make_shared<TSeen>()](const char* name) -> const QVariant& {
            static const QVariant null;
            TSeen& s = *seen;
            std::size_t i = s.next;
            if (i >= s.order.size() || s.order[i].name != name) {
                const auto it = s.at.find(name);
                if (it != s.at.end()) {
                    i = it->second;
                } else {
                    i = s.order.size();
                    s.order.push_back({name, q->FindField(QString::fromLatin1(name)), QVariant()});
                    s.at.emplace(name, i);
                }
            }
            s.next = i + 1;
            TColumn& column = s.order[i];
            return column.field ? column.field->ValueRef(column.held) : null;
        };
    };
    // A level of many rows is planned in parts of whole items (see
    // SplitLevel); otherwise at once.
    if (!PreLeadTimes) {
        PreLeadTimes.emplace();
        RunSQL(SupQ.get(), BuildPreLeadTimesSQL(), true, true, false);
        for (; !SupQ->Eof(); SupQ->Next())
            PreLeadTimes->Add(SupQ->Fields()->Field(0)->AsString(), SupQ->Fields()->Field(1)->AsInteger());
        SupQ->Close();
    }
    const bool mayPart = MRPLevelPartRows() > 0;
    const bool substitutes = S.CareItemReplace != 0;
    if (mayPart) {
        Exec(Q, BuildLevelDemandBomSQL(level));
        // The level's substitutes, filled once: they tie items into the
        // groups a cut never separates, and each part selects its own.
        if (substitutes)
            Exec(Q, BuildLevelSubstituteFillSQL(level, S.PlanNeedScope));
    }
    const int parts = mayPart ? SplitLevel(level) : -1;
    const QString trackKey = BuildTrackKeySQL(S.CareMRPTrackMode, S.CareItemMRPTrack);
    std::vector<TMRPLevelAdjustRow> adjusts;
    // Each part's results (the work tables' rows) go in whole or not at all, in
    // one commit, each statement prepared once and run for its rows. The next
    // part reads the account set's tables outside any transaction, so that the
    // run never holds the set's write lock while it reads and plans.
    TADOConnection* connection = S.Connection();
    for (int part = parts > 0 ? 0 : -1; part < std::max(parts, 0); ++part) {
        if (part > 0)
            CheckEsc();
        const int chunk = part;
        std::vector<TMRPLevelDemandRow> demands;
        RunSQL(DmdQ.get(), BuildLevelDemandSelectSQL(level, S.DemandByOrigDate, trackKey, chunk, !mayPart), true, true, false);
        {
            const TFieldGetter field = getter(DmdQ.get());
            demands.reserve(size_t(std::max(0, DmdQ->RecordCount())));
            for (; !DmdQ->Eof(); DmdQ->Next()) {
                demands.push_back(ReadLevelDemandRow(field));
                if (demands.back().HasParent)
                    demands.back().PrdPreLeadTime = PreLeadTimes->Of(demands.back().PrdItmID);
                // A component line of a parent of several pieces brings their needs.
                if (const auto kept = ComponentPieces.find(demands.back().DmdIID); kept != ComponentPieces.end()) {
                    demands.back().DmdPieces = std::move(kept->second);
                    ComponentPieces.erase(kept);
                }
            }
        }
        DmdQ->Close();
        // The whole level plans nothing without demands; a part of a level
        // that has some plans its items' supplies all the same.
        if (demands.empty() && chunk < 0)
            break;
        std::vector<TMRPLevelSupplyRow> supplies;
        RunSQL(SupQ.get(), BuildLevelSupplySelectSQL(level, chunk), true, true, false);
        {
            const TFieldGetter field = getter(SupQ.get());
            supplies.reserve(size_t(std::max(0, SupQ->RecordCount())));
            for (; !SupQ->Eof(); SupQ->Next())
                supplies.push_back(ReadLevelSupplyRow(field));
        }
        SupQ->Close();
        if (AdjQ && part <= 0) {
            RunSQL(AdjQ.get(), BuildLevelAdjustSelectSQL(level), true, true, false);
            const TFieldGetter field = getter(AdjQ.get());
            for (; !AdjQ->Eof(); AdjQ->Next())
                adjusts.push_back(ReadLevelAdjustRow(field));
            AdjQ->Close();
        }
        std::vector<TMRPLevelSubstituteRow> subRows;
        if (substitutes) {
            RunSQL(SubQ.get(),
                   mayPart ? BuildLevelSubstituteSelectSQL(chunk) : BuildLevelSubstituteSQL(level, S.PlanNeedScope),
                   true, true, false);
            const TFieldGetter field = getter(SubQ.get());
            for (; !SubQ->Eof(); SubQ->Next())
                subRows.push_back(ReadLevelSubstituteRow(field));
            SubQ->Close();
        }
        TMRPLevelPlanner::TOptions options;
        options.MpsPeriods = S.MpsPeriods;
        options.Holidays = Holidays;
        options.CareItemReplace = S.CareItemReplace;
        options.CareItemLotRule = S.CareItemLotRule;
        options.DemandByOrigDate = S.DemandByOrigDate;
        options.HasAdjustQuery = bool(AdjQ);
        options.AKeepTypeAdjusts = KeepType;
        options.AKeepBomAdjusts = KeepBom;
        options.AKeepQtyAdjusts = KeepQty;
        TMRPLevelPlanner planner(options);
        // The level's steps are logged once, by its first part.
        if (part <= 0)
            planner.OnLog = [this](const QString& text, int indent) { Info(text, indent != 0); };
        planner.OnCheckEscape = [this] { CheckEsc(); };
        kvado::ScopedTransaction tran(connection);
        planner.RunBulk(std::move(demands), std::move(supplies), subRows, adjusts, [&](const std::vector<TMRPBulkStatement>& writes) {
            for (const TMRPBulkStatement& st : writes)
                RunBulkStatement(connection, st);
        });
        CommitCounted(tran);
    }
    FinishLevel(level, levelCount);
}

int TMRPRun::SplitLevel(int level)
{
    const int limit = MRPLevelPartRows();
    if (limit <= 0)
        return -1;
    struct TItemRows {
        QString ItmID;
        qint64 Rows = 0;
    };
    std::vector<TItemRows> items;
    QHash<QString, size_t> byID;
    qint64 total = 0;
    RunSQL(SupQ.get(), untMRPLevelSelects::BuildLevelChunkCountSQL(level), true, true, false);
    for (; !SupQ->Eof(); SupQ->Next()) {
        const QString id = SupQ->Fields()->Field(0)->AsString();
        const qint64 n = SupQ->Fields()->Field(1)->AsInteger();
        const QString key = FoldedDBText(id);
        const auto found = byID.constFind(key);
        if (found == byID.constEnd()) {
            byID.insert(key, items.size());
            items.push_back({id, n});
        } else {
            items[found.value()].Rows += n;
        }
        total += n;
    }
    SupQ->Close();
    if (total <= limit)
        return -1;
    // A level without demands stays whole: it plans nothing.
    RunSQL(SupQ.get(), untMRPLevelSelects::BuildLevelHasDemandsSQL(level), true, true, false);
    const bool hasDemands = !SupQ->Eof();
    SupQ->Close();
    if (!hasDemands)
        return -1;
    // Parts of whole items in the order the level planner keeps its items,
    // so that the parts' writes, one after the other, are the whole level's.
    std::sort(items.begin(), items.end(),
              [](const TItemRows& a, const TItemRows& b) { return CompareDBText(a.ItmID, b.ItmID) < 0; });
    // With substitutes an item plans with every item it may be replaced by or
    // replace, however many pairs apart: such a group goes into one part.
    // The planner writes item by item in its order of items, so a part holds
    // all items from a group's first to its last, those between included; a
    // group may make a part larger than its rows would.
    const std::vector<size_t> reach = SubstituteGroupsReach(items.size(), [&](size_t i) { return items[i].ItmID; });
    TMRPBulkStatement parts;
    parts.ParamNames = QStringList{QStringLiteral("@ChkItmID"), QStringLiteral("@ChkNo")};
    parts.ParamTypes = QStringList{QStringLiteral("nvarchar(50)"), QStringLiteral("int")};
    parts.Statement = QStringLiteral("insert #QZ_MRP_LevelChunks (ChkItmID, ChkNo) values (@ChkItmID, @ChkNo)");
    int part = 0;
    qint64 rows = 0;
    size_t groupsEnd = 0; // the last item the groups begun so far reach
    for (size_t i = 0; i < items.size(); ++i) {
        const TItemRows& it = items[i];
        if (rows > 0 && rows + it.Rows > limit && groupsEnd < i) {
            ++part;
            rows = 0;
        }
        rows += it.Rows;
        groupsEnd = std::max(groupsEnd, reach[i]);
        parts.Rows.append({it.ItmID, part});
    }
    Exec(Q, untMRPLevelSelects::BuildLevelChunkTableSQL());
    ExecBulk(S.Connection(), parts);
    return part + 1;
}

std::vector<size_t> TMRPRun::SubstituteGroupsReach(size_t count, const std::function<QString(size_t)>& itemID)
{
    std::vector<size_t> reach(count);
    std::iota(reach.begin(), reach.end(), size_t(0));
    if (S.CareItemReplace == 0)
        return reach;
    QHash<QString, size_t> at;
    for (size_t i = 0; i < count; ++i)
        at.insert(FoldedDBText(itemID(i)), i);
    // Groups as sets joined by the pairs, each named by one of its items.
    std::vector<size_t> root(count);
    std::iota(root.begin(), root.end(), size_t(0));
    auto find = [&](size_t i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    RunSQL(SupQ.get(), untMRPLevelSelects::BuildLevelSubstitutePairsSQL(), true, true, false);
    for (; !SupQ->Eof(); SupQ->Next()) {
        // A substitute without rows on the level plans nothing here.
        const auto a = at.constFind(FoldedDBText(SupQ->Fields()->Field(0)->AsString()));
        const auto b = at.constFind(FoldedDBText(SupQ->Fields()->Field(1)->AsString()));
        if (a != at.constEnd() && b != at.constEnd())
            root[find(a.value())] = find(b.value());
    }
    SupQ->Close();
    std::vector<size_t> last(count, 0);
    for (size_t i = 0; i < count; ++i)
        last[find(i)] = i;
    for (size_t i = 0; i < count; ++i)
        reach[i] = last[find(i)];
    return reach;
}

void TMRPRun::FinishLevel(int level, int levelCount)
{
    if (S.PlanNeedScope != 0 && S.CareItemReplace != 0)
        Exec(Q, QStringLiteral("delete s from #QZ_MRP_Supplies as s join #QZ_MRP_ItemLowestCode as l with(nolock) on "
                               "SupItmID=l.ItmID and LowestCode=%1 left join #QZ_MRP_CurLevelDmdItems with(nolock) on "
                               "SupItmID=DmdItmID and SupItmProps=DmdItmProps and SupGroupType=DmdGroupType and "
                               "SupGroupNo=DmdGroupNo where (SupAllotQty is null or SupAllotQty=0) and (SupPDmdIID is null or "
                               "SupPDmdIID<>-1) and DmdItmID is null")
                        .arg(level));
    CheckEsc();
    if (level < levelCount - 1)
        Info(untMRPDataTypes::SExplodingBOM(), true);
    ExplodeLevel(level);
    // A run over all items read every order's lines up front; a scoped run
    // asks for the materials of the orders this level uses.
    if (S.PlanNeedScope != 0)
        GatherOrderComponents(level, true);
}
