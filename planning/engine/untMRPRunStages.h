#pragma once
// What the units of the MRP run share (included by them only): the SQL helpers
// that count what a run sends, the work-table texts several stages use, and
// TMRPRun, whose stages live by kind:
//   untMRPRun.cpp          the helpers, the run log, Execute (the stages in
//                          order), CleanUp and TPlanScheme::RunMRP
//   untMRPRunTables.cpp    the work tables
//   untMRPRunLowCodes.cpp  the low-level codes
//   untMRPRunGather.cpp    gathering demands and supplies (main demand, tied
//                          and free orders, order lines, stock, scrap)
//   untMRPRunLevel.cpp     one level: planned, written
//   untMRPRunExplode.cpp   its bills exploded into the next demands
//   untMRPRunBalance.cpp   the balance and the kit quantities
//   untMRPRunSave.cpp      the result check and the save
#include "untMRP.h"

#include "untMRPBom.h"

#include "UCommon.h"
#include "UDBComm.h"
#include "untMRPLevel.h"
#include "untMRPLevelSelects.h"
#include "untMRPSupplyPieces.h"
#include "untMRPUtils.h"

#include <QString>
#include <memory>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace untMRPRunStages {

// Every SQL text of a run goes through here, so a run can tell how much it sent.
bool RunSQL(TADOQuery* query, const QString& sql, bool aOpen, bool aReraise, bool aShow);
// Runs a statement and gives the rows it changed.
int ExecCount(TADOQuery* q, const QString& sql);
// Opens a select and gives its first column (0 without a row).
int OpenCount(TADOQuery* q, const QString& sql);
void Exec(TADOQuery* q, const QString& sql);
// Runs a prepared statement once per row; every bulk write of a run goes
// through here, so a run can tell how many rows it wrote.
void RunBulkStatement(TADOConnection* connection, const TMRPBulkStatement& st);
// The same in a transaction of its own.
void ExecBulk(TADOConnection* connection, const TMRPBulkStatement& st);
// Commits a run's transaction (counted for the profile as "(commit)").
void CommitCounted(kvado::ScopedTransaction& tran);

QString DropIfExists(const QString& table);
// prefix1, ..., prefix10
QString PropList(const QString& prefix);
// The balance's quantity columns, in the order of the result table.
extern const QString kBalanceQtyColumns;

// One run of MRP on a scheme: the work queries, the select cache, the log and
// the stages in order.
class TMRPRun {
public:
    TMRPRun(TPlanScheme& scheme, bool keepType, bool keepBom, bool keepQty, TAddProcessMessageNodeProc addMsg)
        : S(scheme), Q(scheme.PublicQuery()), KeepType(keepType), KeepBom(keepBom), KeepQty(keepQty)
    {
        Log.Query = Q;
        Log.AddMsgProc = std::move(addMsg);
        KeepAny = keepType || keepBom || keepQty;
        DmdQ.reset(scheme.NewSchemeQuery());
        SupQ.reset(scheme.NewSchemeQuery());
        SubQ.reset(scheme.NewSchemeQuery());
        if (KeepAny)
            AdjQ.reset(scheme.NewSchemeQuery());
    }

    bool Execute(TDateTime runTime, const QString& startMpsRunTime, int startState);
    void CleanUp();

private:
    TPlanScheme& S;
    TADOQuery* Q;
    bool KeepType, KeepBom, KeepQty, KeepAny;
    TMRPRunLog Log;
    std::unique_ptr<TADOQuery> DmdQ, SupQ, SubQ, AdjQ;
    TMRPSelectCache Cache;
    TInt64DynArray Holidays;
    int LosType = 0;
    // The setting "BomQtyUseStdQty" (1 base unit, 0 the line's unit), read
    // when the first level's component needs are worked out; -1 unread.
    int BomQtyUseStdQty = -1;
    bool TiedGathered = false;
    bool WorkTablesMade = false;

    void Info(const QString& text, bool indent = false)
    {
        if (Log.AddMsgProc)
            AddRunLog(Log, mkInformation, text, indent);
    }
    void CheckEsc()
    {
        if (InfoApplication)
            InfoApplication->CheckEscapeKeyPress(true);
    }
    QString FirstPlanDayBefore() const
    {
        return untMRPUtils::DayToDateStr(untMRPUtils::DateToDay(GetPlanBeginDate(S.MpsPeriods)) - 1);
    }
    bool BillTypeExists(int code) const
    {
        return InfoApplication && InfoApplication->SystemEnumExists(QStringLiteral("MrpBillType"), code);
    }
    QString Select(const QString& objectID, const QString& fields, const QString& filter, const QString& tail,
                   const QString& orderBy = QString())
    {
        const QString sql = BuildInfoObjectSelectSQL(S, Cache, objectID, fields, filter, QString(), orderBy, QString(), tail);
        if (sql.isEmpty())
            throw Exception(untMRPUtils::FormatMessage(untMRPDataTypes::SObjectAccessRestricted(), {objectID}));
        return sql;
    }
    void GatherMainDemands();
    void RefreshMainQuantities();
    void NormaliseTiedSupplyHints();
    // The join (and condition) that keeps gathered rows to the items of a
    // level; a gathering over all levels (level < 0) gets no join.
    void LevelItemScope(int level, const QString& itemExpr, QString& join, QString& where) const;
    void GatherFreeSupplies(int level);
    // Open component lines of orders that are no demands yet: with
    // ordersOfLevel false, of the run's orders (all of them for level -1, else
    // those of the level's items); with it true, of the orders of the level
    // that serve demands (brought in after the level is planned).
    void GatherOrderComponents(int level, bool ordersOfLevel = false);
    void PlanLevel(int level, int levelCount);
    // The items' pre-lead times, read by the first level.
    std::optional<untMRPLevelSelects::TPreLeadTimes> PreLeadTimes;
    // The parts a level of more rows than MRPLevelPartRows() is planned in,
    // each of whole items, written to #QZ_MRP_LevelChunks; -1: the level at once.
    int SplitLevel(int level);
    // For each of a level's items (count of them, in the planner's order,
    // itemID(i) the i-th), the last item of its group of substitutes: items
    // the level's substitute pairs link, directly or through others. Without
    // substitutes each item is a group of its own.
    std::vector<size_t> SubstituteGroupsReach(size_t count, const std::function<QString(size_t)>& itemID);
    // A level's bills exploded into the demands of its components: the
    // level's exploded supplies read once, their lines a part at a time, each
    // line checked and its need worked out piece by piece (untMRPSupplyPieces)
    // and written to #QZ_MRP_LineQty, the demands inserted at those needs,
    // lines no piece takes removed, the pieces' needs kept for the
    // component's level.
    void ExplodeLevel(int level);
    // Stops the run on a bad BOM line of the supply's bill, naming the parent
    // item and its bill.
    [[noreturn]] void StopOnBadBom(untMRPBom::TBadBomKind kind, int supIID);
    // The pieces' needs of the component demands exploded so far, by demand,
    // until the component's level reads them.
    std::unordered_map<int, std::vector<untMRPSupplyPieces::TComponentPiece>> ComponentPieces;
    // After a level is planned: unused supplies of substitutes dropped, its
    // bills exploded, its orders' lines brought in.
    void FinishLevel(int level, int levelCount);
    void AddOrdersOfMaterialDemands();
    // The balance rows of every group and item, from the demands and the
    // supplies of an ID up to balanceSuppliesUpTo, and the kit quantities of
    // every level from the highest code down, the work tables' rows read once
    // for both.
    void BalanceAndKitQuantities(int highest, int balanceSuppliesUpTo);
    // A warning in the log for each planned supply without a bill of materials.
    void WarnMissingBoms();
    // The save, in one transaction; raises when the scheme's state or main
    // demand time is no longer the one the run started from.
    bool SaveResult(TDateTime runTime, const QString& startMpsRunTime, int startState);
};

} // namespace untMRPRunStages
