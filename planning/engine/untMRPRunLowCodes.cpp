// The MRP run's low-level codes (CalcLowLevelCodes): the item graph from bills
// and order bills gathered in memory, substitutes in work tables, the codes in
// memory where they can be (untMRPLowCodes) and in SQL steps otherwise, and the
// items of a loop.
#include "untMRPRunStages.h"

#include "untMRPLowCodes.h"

#include <QStringList>
#include <utility>
#include <vector>

using namespace untMRPUtils;
using namespace untMRPRunStages;

namespace {

// The items set to be left out of the run.
const QString kSkipped = QStringLiteral("(select ItmID from QZ_MRP_ItemSetting with(nolock) where ItmMrpSkip=1)");

// An item's standing in the item graph: left out of the run, or made (an item
// of a type with bills, or set to be planned as one).
QString ComponentColumns(const QString& from, const QString& item)
{
    return QStringLiteral("Skipped=(case when t.ItmMrpSkip=1 then 1 else 0 end), Made=(case when i.ItmID is not null and "
                          "(case when isnull(t.ItmMrpType,0)<>0 then t.ItmMrpType else i.ItmType end)>1 then 1 else 0 end) "
                          "from %1 left join QZ_Base_ItemMaster as i with(nolock) on %2=i.ItmID left join "
                          "QZ_MRP_ItemSetting as t with(nolock) on %2=t.ItmID")
        .arg(from, item);
}

// Reads the bills step by step: each step's products are in #QZ_MRP_RefGetBOM,
// QZ_MRP_GetBOMCouples gives their pairs (and the open orders' bills, read
// once, theirs), and the graph names the products of the next step, the
// components with bills of their own not read yet.
void ReadItemGraph(TADOQuery* q, bool useOrderBoms, untMRPLowCodes::TItemGraph& graph)
{
    RunSQL(q, QStringLiteral("select PrdID from #QZ_MRP_RefGetBOM with(nolock)"), true, true, false);
    for (TField* f = q->Fields()->Field(0); !q->Eof(); q->Next())
        graph.AddRead(f->AsString());
    q->Close();
    if (useOrderBoms) {
        // The pairs of open production and outsourcing orders' own bills, read once.
        QString lines;
        for (const auto& [table, product] : {std::pair{"QZ_MRP_MOBOM", "MOItmID"}, std::pair{"QZ_MRP_OOBOM", "OOItmID"}})
            lines += (lines.isEmpty() ? QString() : QStringLiteral(" union "))
                     + QStringLiteral("select distinct %2 as PrdID, BomItmID as ItmID from %1 with(nolock) where CanMRP=1 "
                                      "and BomQty>0 and BomItmID<>%2 and BomItmID not in ")
                           .arg(QLatin1String(table), QLatin1String(product))
                     + kSkipped;
        RunSQL(q, QStringLiteral("select x.PrdID, x.ItmID, ") +
                      ComponentColumns(QStringLiteral("(%1) as x").arg(lines), QStringLiteral("x.ItmID")),
               true, true, false);
        for (TField *p = q->Fields()->Field(0), *c = q->Fields()->Field(1), *made = q->Fields()->Field(3); !q->Eof();
             q->Next()) {
            graph.SetComponent(c->AsString(), false, made->AsInteger() == 1);
            graph.AddOrderLine(p->AsString(), c->AsString());
        }
        q->Close();
    }
    for (int guard = 0; guard < 1000; ++guard) {
        Exec(q, QStringLiteral("truncate table #QZ_MRP_BOMCouples\rexec QZ_MRP_GetBOMCouples"));
        RunSQL(q, QStringLiteral("select x.ItmID, ") +
                      ComponentColumns(QStringLiteral("(select distinct ItmID from #QZ_MRP_BOMCouples with(nolock)) as x"),
                                       QStringLiteral("x.ItmID")),
               true, true, false);
        for (TField *f = q->Fields()->Field(0), *skip = q->Fields()->Field(1), *made = q->Fields()->Field(2); !q->Eof();
             q->Next())
            graph.SetComponent(f->AsString(), skip->AsInteger() == 1, made->AsInteger() == 1);
        q->Close();
        RunSQL(q, QStringLiteral("select PrdID, ItmID, ItmBomType, ItmBomID from #QZ_MRP_BOMCouples with(nolock)"), true, true,
               false);
        graph.ReserveCouples(q->RecordCount());
        for (TField *p = q->Fields()->Field(0), *c = q->Fields()->Field(1), *t = q->Fields()->Field(2),
                    *b = q->Fields()->Field(3);
             !q->Eof(); q->Next())
            graph.AddCouple(p->AsString(), c->AsString(), t->AsInteger(), b->AsString());
        q->Close();
        const std::vector<untMRPLowCodes::TBillHead> next = graph.TakeNext();
        if (next.empty())
            break;
        Exec(q, QStringLiteral("truncate table #QZ_MRP_RefGetBOM"));
        TMRPBulkStatement st;
        st.ParamNames = {QStringLiteral("@PrdID"), QStringLiteral("@BomType"), QStringLiteral("@BomID")};
        st.ParamTypes = {QStringLiteral("nvarchar(50)"), QStringLiteral("tinyint"), QStringLiteral("nvarchar(50)")};
        st.Statement = QStringLiteral("insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values (@PrdID, @BomType, @BomID)");
        for (const auto& h : next)
            st.Rows.append({QVariant(h.PrdID), h.BomType, h.BomID});
        ExecBulk(q->ActiveConnection(), st);
    }
    if (useOrderBoms)
        graph.MergeOrderPairs();
}

// Without substitutes the steps below reach each item's longest path from a
// top item: the codes are found in memory and written back in one
// transaction. False (nothing written) when the pairs hold a loop, which the
// steps then find and list.
bool CodesInMemory(TADOQuery* q, const QStringList& items, const untMRPLowCodes::TItemGraph& graph, int& maxCode)
{
    std::vector<int> codes;
    if (!graph.Codes(items, codes))
        return false;
    TMRPBulkStatement st;
    st.ParamNames = {QStringLiteral("@ItmID"), QStringLiteral("@Code")};
    st.ParamTypes = {QStringLiteral("nvarchar(50)"), QStringLiteral("int")};
    st.Statement = QStringLiteral("update #QZ_MRP_ItemLowestCode set LowestCode=@Code where ItmID=@ItmID");
    maxCode = 0;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] > 0) {
            st.Rows.append({QVariant(items[qsizetype(i)]), QVariant(codes[i])});
            maxCode = std::max(maxCode, codes[i]);
        }
    ExecBulk(q->ActiveConnection(), st);
    return true;
}

// The pairs where the steps in SQL read them: #QZ_TmpTbl_BOM.
void WritePairs(TADOQuery* q, const std::vector<std::pair<QString, QString>>& pairs)
{
    Exec(q, DropIfExists(QStringLiteral("#QZ_TmpTbl_BOM")) +
                QStringLiteral("create table #QZ_TmpTbl_BOM (ParentID nvarchar(50) null, ChildID nvarchar(50) null)\r"
                               "create unique index #QZ_TmpIdx_BOM on #QZ_TmpTbl_BOM (ParentID, ChildID)\r"
                               "create index #QZ_TmpIdx_BOMChild on #QZ_TmpTbl_BOM (ChildID)"));
    TMRPBulkStatement st;
    st.ParamNames = {QStringLiteral("@ParentID"), QStringLiteral("@ChildID")};
    st.ParamTypes = {QStringLiteral("nvarchar(50)"), QStringLiteral("nvarchar(50)")};
    st.Statement = QStringLiteral("insert #QZ_TmpTbl_BOM (ParentID, ChildID) values (@ParentID, @ChildID)");
    for (const auto& [parent, child] : pairs)
        st.Rows.append({QVariant(parent), QVariant(child)});
    ExecBulk(q->ActiveConnection(), st);
}

} // namespace

int CalcLowLevelCodes(TADOQuery* AQuery, bool AUseOrderBoms, bool AUseSubstitutes)
{
    TADOQuery* q = AQuery;
    Exec(q, QStringLiteral("truncate table #QZ_MRP_ItemLowestCode\rinsert #QZ_MRP_ItemLowestCode (ItmID, LowestCode)\r"
                           "select ItmID, 0 from (select DmdItmID as ItmID from #QZ_MRP_Demands with(nolock) union select "
                           "SupItmID from #QZ_MRP_Supplies with(nolock) union select SupItmID from #QZ_MRP_LastSupAdjusts "
                           "with(nolock)) as x"));
    QStringList items;
    RunSQL(q, QStringLiteral("select ItmID from #QZ_MRP_ItemLowestCode with(nolock)"), true, true, false);
    items.reserve(q->RecordCount());
    for (TField* f = q->Fields()->Field(0); !q->Eof(); q->Next())
        items.append(f->AsString());
    q->Close();
    int n = int(items.size());
    if (n == 0)
        return 0;
    Exec(q, DropIfExists(QStringLiteral("#QZ_MRP_BOMCouples")) +
                QStringLiteral("create table #QZ_MRP_BOMCouples (PrdID nvarchar(50) not null, ItmID nvarchar(50) not null, "
                               "ItmBomType tinyint not null, ItmBomID nvarchar(50) not null)\r") +
                DropIfExists(QStringLiteral("#QZ_TmpTbl_ItemSubs")) +
                QStringLiteral("create table #QZ_TmpTbl_ItemSubs (SubItmID nvarchar(50) null, SubRItmID nvarchar(50) null)"));
    // Products whose bills are read: demands with a bill, requested and
    // planned supplies, kept adjustments with a bill, and (with order bills)
    // production and outsourcing orders. The demands' items and bills are
    // made distinct before the item master is asked: open orders' lines are
    // many demands of few items.
    QString heads = QStringLiteral(
        "truncate table #QZ_MRP_RefGetBOM\rinsert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID)\r"
        "select d.DmdItmID, d.DmdBomType, d.DmdBomID from (select distinct DmdItmID, DmdBomType, DmdBomID from "
        "#QZ_MRP_Demands with(nolock)) as d join QZ_Base_ItemMaster as i with(nolock) on d.DmdItmID=i.ItmID where "
        "d.DmdBomID<>'' or i.ItmType>1\r"
        "union select distinct SupItmID, SupBomType, SupBomID from #QZ_MRP_Supplies with(nolock) where SupBillType in (34, "
        "36) or SupBillType>=42\r"
        "union select distinct SupItmID, SupBomType, SupBomID from #QZ_MRP_LastSupAdjusts with(nolock) where SupBomID<>''");
    if (AUseOrderBoms)
        heads += QStringLiteral("\runion select distinct SupItmID, null, null from #QZ_MRP_Supplies with(nolock) where "
                                "SupBillType in (22, 24)");
    Exec(q, heads);
    untMRPLowCodes::TItemGraph graph;
    ReadItemGraph(q, AUseOrderBoms, graph);
    // Components no demand or supply names join the run with code 0.
    const QStringList added = graph.ComponentsBesides(items);
    TMRPBulkStatement st;
    st.ParamNames = {QStringLiteral("@ItmID")};
    st.ParamTypes = {QStringLiteral("nvarchar(50)")};
    st.Statement = QStringLiteral("insert #QZ_MRP_ItemLowestCode (ItmID, LowestCode) values (@ItmID, 0)");
    for (const QString& id : added)
        st.Rows.append({QVariant(id)});
    ExecBulk(q->ActiveConnection(), st);
    items += added;
    n += int(added.size());
    bool subs = AUseSubstitutes;
    if (subs) {
        Exec(q, DropIfExists(QStringLiteral("#QZ_MRP_ItemSubsCouples")) +
                    QStringLiteral("create table #QZ_MRP_ItemSubsCouples (SubItmID nvarchar(50), SubRItmID nvarchar(50), "
                                   "SubPrdID nvarchar(50) null, SubBomType tinyint null, SubBomID nvarchar(50) null)\r"
                                   "exec QZ_MRP_GetItemSubsCouples\r"
                                   "insert #QZ_TmpTbl_ItemSubs (SubItmID, SubRItmID) select distinct s.SubItmID, s.SubRItmID "
                                   "from #QZ_MRP_ItemSubsCouples as s join #QZ_MRP_ItemLowestCode as c on s.SubItmID=c.ItmID "
                                   "left join #QZ_MRP_ItemLowestCode as p on s.SubPrdID=p.ItmID where (s.SubPrdID is null or "
                                   "p.ItmID is not null) and s.SubRItmID not in ") +
                    kSkipped);
        const int pairs = OpenCount(q, QStringLiteral("select count(*) from #QZ_TmpTbl_ItemSubs"));
        subs = pairs > 0;
        if (subs)
            n += ExecCount(q, QStringLiteral("insert #QZ_MRP_ItemLowestCode (ItmID, LowestCode) select distinct s.SubRItmID, 0 "
                                             "from #QZ_TmpTbl_ItemSubs as s left join #QZ_MRP_ItemLowestCode as c on "
                                             "s.SubRItmID=c.ItmID where c.ItmID is null"));
    }
    // Each step moves every component below its deepest parent; without a
    // loop no code can exceed the number of items, and a substitute stays on
    // the level of the item it replaces.
    int maxCode = 0;
    bool loop = false;
    const bool settled = !subs && CodesInMemory(q, items, graph, maxCode);
    if (!settled)
        WritePairs(q, graph.Pairs());
    for (int step = 0; !settled; ++step) {
        // Every code starts at 0. Without substitutes an item's code after a
        // step is the lesser of the steps made and its depth, so only the
        // components of the items that reached this step's code can move:
        // the step reads those parents alone instead of every pair.
        const QString movedParents = subs ? QString() : QStringLiteral(" where pc.LowestCode=%1").arg(step);
        int moved = ExecCount(q, QStringLiteral("update c set LowestCode=p.Code+1 from #QZ_MRP_ItemLowestCode as c join (select "
                                                "b.ChildID, max(pc.LowestCode) as Code from #QZ_TmpTbl_BOM as b join "
                                                "#QZ_MRP_ItemLowestCode as pc on b.ParentID=pc.ItmID%1 group by b.ChildID) as p "
                                                "on c.ItmID=p.ChildID where c.LowestCode<p.Code+1")
                                     .arg(movedParents));
        if (subs) {
            moved += ExecCount(q, QStringLiteral("update c set LowestCode=x.Code from #QZ_MRP_ItemLowestCode as c join (select "
                                                 "s.SubRItmID as ItmID, max(r.LowestCode) as Code from #QZ_TmpTbl_ItemSubs as s "
                                                 "join #QZ_MRP_ItemLowestCode as r on s.SubItmID=r.ItmID group by s.SubRItmID) "
                                                 "as x on c.ItmID=x.ItmID where c.LowestCode<x.Code"));
            moved += ExecCount(q, QStringLiteral("update c set LowestCode=x.Code from #QZ_MRP_ItemLowestCode as c join (select "
                                                 "s.SubItmID as ItmID, max(r.LowestCode) as Code from #QZ_TmpTbl_ItemSubs as s "
                                                 "join #QZ_MRP_ItemLowestCode as r on s.SubRItmID=r.ItmID group by s.SubItmID) "
                                                 "as x on c.ItmID=x.ItmID where c.LowestCode<x.Code"));
        }
        maxCode = OpenCount(q, QStringLiteral("select isnull(max(LowestCode),0) from #QZ_MRP_ItemLowestCode"));
        if (moved == 0)
            break;
        if (maxCode > n) {
            loop = true;
            break;
        }
    }
    if (loop) {
        // The items of a loop keep climbing: the pairs among the deepest
        // items and their closure show which item reaches itself. A
        // substitute and the item it replaces stay on one level, so their pair
        // leads both ways without going down; a loop goes down a bill at
        // least once (Down).
        Exec(q, DropIfExists(QStringLiteral("#QZ_TmpTbl_BOM0")) +
                    QStringLiteral("create table #QZ_TmpTbl_BOM0 (ParentID nvarchar(50) null, ChildID nvarchar(50) null, "
                                   "Down bit not null)\r"
                                   "create unique index #QZ_TmpIdx_BOM0 on #QZ_TmpTbl_BOM0 (ParentID, ChildID, Down)"));
        Exec(q, QStringLiteral("insert #QZ_TmpTbl_BOM0 (ParentID, ChildID, Down) select b.ParentID, b.ChildID, 1 from "
                               "#QZ_TmpTbl_BOM as b join #QZ_MRP_ItemLowestCode as p on b.ParentID=p.ItmID join "
                               "#QZ_MRP_ItemLowestCode as c on b.ChildID=c.ItmID where p.LowestCode>%1 and c.LowestCode>%1")
                    .arg(n - 1));
        if (subs)
            Exec(q, QStringLiteral("insert #QZ_TmpTbl_BOM0 (ParentID, ChildID, Down) select s.SubItmID, s.SubRItmID, 0 from "
                                   "#QZ_TmpTbl_ItemSubs as s join #QZ_MRP_ItemLowestCode as p on s.SubItmID=p.ItmID join "
                                   "#QZ_MRP_ItemLowestCode as c on s.SubRItmID=c.ItmID where p.LowestCode>%1 and "
                                   "c.LowestCode>%1\runion select s.SubRItmID, s.SubItmID, 0 from #QZ_TmpTbl_ItemSubs as s "
                                   "join #QZ_MRP_ItemLowestCode as p on s.SubItmID=p.ItmID join #QZ_MRP_ItemLowestCode as c "
                                   "on s.SubRItmID=c.ItmID where p.LowestCode>%1 and c.LowestCode>%1")
                        .arg(n - 1));
        for (int guard = 0; guard <= n; ++guard)
            if (ExecCount(q, QStringLiteral("insert #QZ_TmpTbl_BOM0 (ParentID, ChildID, Down) select distinct a.ParentID, "
                                            "b.ChildID, (case when a.Down=1 or b.Down=1 then 1 else 0 end) from "
                                            "#QZ_TmpTbl_BOM0 as a join #QZ_TmpTbl_BOM0 as b on a.ChildID=b.ParentID left "
                                            "join #QZ_TmpTbl_BOM0 as x on a.ParentID=x.ParentID and b.ChildID=x.ChildID and "
                                            "x.Down=(case when a.Down=1 or b.Down=1 then 1 else 0 end) where x.ParentID is "
                                            "null")) == 0)
                break;
        RunSQL(q, QStringLiteral("select ItmNo, ItmName, ItmSpec from (select distinct ParentID from #QZ_TmpTbl_BOM0 "
                                      "with(nolock) where ParentID=ChildID and Down=1) as b join QZ_Base_ItemMaster with(nolock) on "
                                      "ParentID=ItmID order by ItmNo"),
                    true, true, false);
        return -1;
    }
    Exec(q, QStringLiteral("drop table #QZ_MRP_BOMCouples\rdrop table #QZ_TmpTbl_ItemSubs") +
                (settled ? QString() : QStringLiteral("\rdrop table #QZ_TmpTbl_BOM")));
    if (AUseSubstitutes)
        Exec(q, QStringLiteral("if object_id('tempdb..#QZ_MRP_ItemSubsCouples') is not null\rdrop table #QZ_MRP_ItemSubsCouples"));
    return maxCode;
}
