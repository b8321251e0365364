// One level of the MRP run (TMRPRun::PlanLevel): the level's own gathering,
// its demands, supplies, adjustments and substitutes read into the level
// planner, its results written in one transaction, and its bills exploded
// into the demands of the level below.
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
    Exec(Q, untMRPBom::BuildBomFetchSQL(level));
    RunSQL(SupQ.get(), untMRPBom::BuildBadBomCheckSQL(level, S.CareItemLossRate, LosType, S.PlanNeedScope), true, true,
                false);
    if (!SupQ->Eof())
        StopOnBadBom(untMRPBom::TBadBomKind(SupQ->FieldByName(QStringLiteral("BadKind"))->AsInteger()));
    SupQ->Close();
    const int lastDmdIID = OpenCount(Q, QStringLiteral("select isnull(max(DmdIID),0) from #QZ_MRP_Demands with(nolock)"));
    Exec(Q, untMRPBom::BuildBomDemandInsertSQL(level, S.CareItemLossRate, LosType, S.PlanNeedScope,
                                               BuildPeriodCaseSQL(S.MpsPeriods, QStringLiteral("SupDrawDate"))));
    PlanComponentPieces(lastDmdIID);
    // A run over all items read every order's lines up front; a scoped run
    // asks for the materials of the orders this level uses.
    if (S.PlanNeedScope != 0)
        GatherOrderComponents(level, true);
}

void TMRPRun::PlanComponentPieces(int lastDmdIID)
{
    // The new demands a part at a time (as a level is planned), so that what
    // is read and kept for them stays within a part's rows.
    const int lastNew = OpenCount(Q, QStringLiteral("select isnull(max(DmdIID),0) from #QZ_MRP_Demands with(nolock)"));
    const int step = MRPLevelPartRows() > 0 ? MRPLevelPartRows() : std::max(1, lastNew - lastDmdIID);
    for (int from = lastDmdIID; from < lastNew; from += step)
        PlanComponentPiecesPart(from, std::min(lastNew, from + step));
}

void TMRPRun::PlanComponentPiecesPart(int afterDmdIID, int upToDmdIID)
{
    using namespace untMRPSupplyPieces;
    // The parents of the component demands just made, once each, with their pieces.
    struct TParent {
        TPieceParent Figures;
        std::vector<TSupplyPiece> Pieces;
    };
    std::unordered_map<int, TParent> parents;
    auto day = [](TField* f) -> std::int64_t {
        return f->IsNull() ? 0 : DateToDay(untMRPLevelSelects::VariantToDateTime(f->Value()));
    };
    auto num = [](TField* f, double empty) { return f->IsNull() ? empty : f->AsFloat(); };
    RunSQL(SupQ.get(), untMRPBom::BuildComponentParentsSelectSQL(afterDmdIID, upToDmdIID), true, true, false);
    {
        TFields* f = SupQ->Fields();
        for (; !SupQ->Eof(); SupQ->Next()) {
            TParent& p = parents[f->Field(0)->AsInteger()];
            TPieceParent& x = p.Figures;
            x.Qty = num(f->Field(1), 0);
            x.BillQty = num(f->Field(2), 0);
            x.Hints = f->Field(3)->AsString();
            x.Due = day(f->Field(4));
            x.Start = day(f->Field(5));
            x.LeadDays = f->Field(6)->AsInteger();
            x.Planned = f->Field(7)->AsInteger() >= 42 && f->Field(8)->AsInteger() != -1;
            x.FixLeadTime = f->Field(9)->AsInteger();
            x.VarLeadTime = f->Field(10)->AsInteger();
            x.VarLeadLot = num(f->Field(11), 0);
            x.PutInteger = f->Field(12)->AsInteger();
            x.Decimal = f->Field(13)->IsNull() ? 8 : f->Field(13)->AsInteger();
            p.Pieces = SupplyPieces(x, S.MpsPeriods, Holidays);
        }
    }
    SupQ->Close();
    // The component demands just made are planned at what the released
    // orders of their parent's pieces will ask for them.
    RunSQL(SupQ.get(), untMRPBom::BuildComponentPiecesSelectSQL(afterDmdIID, upToDmdIID), true, true, false);
    TMRPBulkStatement update;
    update.ParamNames = QStringList{QStringLiteral("@DmdIID"), QStringLiteral("@DmdQty")};
    update.ParamTypes = QStringList{QStringLiteral("int"), QStringLiteral("decimal(28,8)")};
    update.Statement = untMRPBom::BuildComponentQtyUpdateSQL();
    TMRPBulkStatement remove;
    remove.ParamNames = QStringList{QStringLiteral("@DmdIID")};
    remove.ParamTypes = QStringList{QStringLiteral("int")};
    remove.Statement = untMRPBom::BuildComponentDeleteSQL();
    const bool divide = LosType == 1;
    const bool careLoss = S.CareItemLossRate;
    // The material list counts a line in its own unit unless the setting
    // "BomQtyUseStdQty" says the base unit; the plan counts as it does and
    // turns the line's figure into the base unit by the unit's factor.
    if (BomQtyUseStdQty < 0)
        BomQtyUseStdQty = !InfoApplication || InfoApplication->ReadSystemSettingAsBoolean(
                                                  QStringLiteral("QZ_MRP"), QStringLiteral("BomQtyUseStdQty"), false, true)
                              ? 1
                              : 0;
    // Each column's field once; rows are many.
    auto field = [this](const char* name) { return SupQ->FieldByName(QLatin1String(name)); };
    TField* const fDmdIID = field("DmdIID");
    TField* const fDmdQty = field("DmdQty");
    TField* const fBomBeginDate = field("BomBeginDate");
    TField* const fBomEndDate = field("BomEndDate");
    TField* const fBomFixed = field("BomFixed");
    TField* const fBomQty = field("BomQty");
    TField* const fBomUQty = field("BomUQty");
    TField* const fUntFactor = field("UntFactor");
    TField* const fBomBaseQty = field("BomBaseQty");
    TField* const fBomPercent = field("BomPercent");
    TField* const fBomPrdOkRate = field("BomPrdOkRate");
    TField* const fLossText = field("LossText");
    TField* const fItmDecimal = field("ItmDecimal");
    TField* const fItmPutInteger = field("ItmPutInteger");
    TField* const fDmdPSupIID = field("DmdPSupIID");
    // A loss text is read once for all the lines that carry it.
    QHash<QString, untMRPIssueQty::TLossSteps> steps;
    static const TParent kNoParent;
    TParentLines worked;
    for (; !SupQ->Eof(); SupQ->Next()) {
        const auto found = parents.find(fDmdPSupIID->AsInteger());
        const TParent& parent = found != parents.end() ? found->second : kNoParent;
        TPieceLine line;
        untMRPIssueQty::TIssueLine& issue = line.Issue;
        issue.BomFixed = fBomFixed->AsInteger() == 1;
        issue.BomQty = issue.BomUQty = num(fBomQty, 0);
        issue.BomBaseQty = num(fBomBaseQty, 0);
        issue.BomPercent = num(fBomPercent, 100);
        // Without the scheme's loss, neither yield nor loss is charged.
        issue.BomPrdOkRate = careLoss ? num(fBomPrdOkRate, 0) : 100;
        issue.ItmDecimal = fItmDecimal->IsNull() ? 8 : fItmDecimal->AsInteger();
        issue.PutInteger = fItmPutInteger->AsInteger() == 1;
        // Master data the check before the insert let through that the issue
        // rule cannot work with stops the run as the check does.
        if (const auto bad = untMRPIssueQty::CheckIssueLine(issue); bad != untMRPIssueQty::ibNone)
            StopOnBadBom(bad == untMRPIssueQty::ibYield ? untMRPBom::bkYield : untMRPBom::bkBaseQty,
                         fDmdPSupIID->AsInteger());
        if (careLoss && !fLossText->IsNull()) {
            const QString text = fLossText->AsString();
            auto cached = steps.constFind(text);
            if (cached == steps.constEnd())
                cached = steps.insert(text, untMRPIssueQty::ParseLossSteps(text));
            line.Steps = cached.value();
        }
        // A line without a unit or its own quantity counts in the base unit.
        const double factor = num(fUntFactor, 1);
        line.UseStdQty = !(BomQtyUseStdQty == 0 && !fBomUQty->IsNull() && factor > 0 && std::isfinite(factor));
        if (!line.UseStdQty) {
            issue.BomUQty = num(fBomUQty, 0);
            line.Factor = factor;
        }
        line.BeginDay = day(fBomBeginDate);
        line.EndDay = day(fBomEndDate);
        const std::vector<TSupplyPiece>& pieces = parent.Pieces;
        const TLinePieces& got = worked.Pieces(line, parent.Figures, pieces, divide);
        const int dmdIID = fDmdIID->AsInteger();
        if (!got.InEffect) {
            remove.Rows.append({QVariant(dmdIID)});
            continue;
        }
        // Only a loss beyond any quantity (a step text's huge figures; yield
        // and base quantity are bounded by their columns) takes a figure past
        // what a number holds: the line cannot be planned.
        if (!std::isfinite(got.Total))
            StopOnBadBom(untMRPBom::bkLossRate, fDmdPSupIID->AsInteger());
        if (std::fabs(got.Total - num(fDmdQty, 0)) > 1e-9)
            update.Rows.append({QVariant(dmdIID), QVariant(SQLQty(got.Total))});
        if (!pieces.empty()) {
            std::vector<TComponentPiece>& kept = ComponentPieces[dmdIID];
            kept.reserve(pieces.size());
            for (size_t i = 0; i < pieces.size(); ++i)
                if (got.Qtys[i] > 0)
                    kept.push_back({pieces[i].Period, got.Qtys[i], pieces[i].LeadDays, pieces[i].Due});
        }
    }
    SupQ->Close();
    ExecBulk(S.Connection(), update);
    ExecBulk(S.Connection(), remove);
}

void TMRPRun::StopOnBadBom(untMRPBom::TBadBomKind kind)
{
    const QString text = untMRPBom::BadBomMessage(kind, SupQ->FieldByName(QStringLiteral("ItmNo"))->AsString(),
                                                  SupQ->FieldByName(QStringLiteral("BomNo"))->AsString());
    SupQ->Close();
    if (Log.AddMsgProc)
        AddRunLog(Log, mkError, text, false);
    throw Exception(text);
}

void TMRPRun::StopOnBadBom(untMRPBom::TBadBomKind kind, int supIID)
{
    SupQ->Close();
    RunSQL(SupQ.get(), untMRPBom::BuildBadBomNamesSQL(supIID), true, true, false);
    StopOnBadBom(kind);
}
