// The BOM explosion's master-data check and statements, and kit-complete
// quantities.
#include "untMRPBom.h"
#include "untMRPKit.h"
#include <gtest/gtest.h>

using namespace untMRPBom;
using namespace untMRPKit;

// Each case lists, in order: care, loss type, fixed, base quantity, ok rate, loss rate, and the
// expected kind. A zero base quantity is reported even when care is false; a zero yield only when
// care is set and the line is not fixed; a loss rate of 100 under loss type 1 but not under type
// 2.
TEST(BomExplosion, BadMasterDataNamesItemAndBom)
{
    struct Case { bool care; int losType; bool fixed; double baseQty, okRate, loss; TBadBomKind expected; };
    const Case cases[] = {
        {false, 1, false, 0, 80, 5, bkBaseQty},
        {true, 1, false, 1, 0, 5, bkYield},
        {true, 1, true, 1, 0, 5, bkNone},
        {false, 1, false, 1, 0, 5, bkNone},   // yield unused without loss rates
        {true, 1, false, 1, 80, 100, bkLossRate},
        {true, 2, false, 1, 80, 100, bkNone}, // loss on top may be 100
        {true, 1, false, 1, 80, 5, bkNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckBomLine(c.care, c.losType, c.fixed, c.baseQty, c.okRate, c.loss), c.expected);
    // The message puts the item and the bill each in square brackets.
    const QString msg = BadBomMessage(bkYield, "P-100", "BOM-7");
    EXPECT_TRUE(msg.contains("[P-100]"));
    EXPECT_TRUE(msg.contains("[BOM-7]"));
    // Good data gives an empty message.
    EXPECT_TRUE(BadBomMessage(bkNone, "P", "B").isEmpty());
}

TEST(BomExplosion, BillTypesAndGroups)
{
    // These four bill types expand to component demands of type 94, the next four to 92, and 62 to
    // 96.
    for (int t : {34, 42, 44, 64})
        EXPECT_EQ(BomDemandBillType(t), 94);
    for (int t : {36, 52, 54, 66})
        EXPECT_EQ(BomDemandBillType(t), 92);
    EXPECT_EQ(BomDemandBillType(62), 96);
    EXPECT_EQ(BomDemandBillType(58), 0); // planned purchases are never exploded

    // Fields, in order: group, origin type, origin ID, origin number, entry, tag, sub tag,
    // customer, then the expected group type and number.
    struct Case { int group, origType; const char *id, *no; int entry; const char *tag, *subTag, *cust;
                  int expType; const char* expNo; };
    // Group 1 gives order number plus "/line" for origin type 2 and the plain number for type 4
    // with entry 0; it gives nothing for type 8 or for group 7. Groups 3 to 6 use the tag, sub
    // tag, line or customer, and group 9 takes the fallback 7 and "G7" passed in.
    const Case cases[] = {
        {1, 2, "S1", "SO-1", 3, "", "", "", 1, "SO-1/3"},
        {1, 4, "S1", "SI-1", 0, "", "", "", 4, "SI-1"},
        {1, 8, "F1", "FC-1", 3, "", "", "", 0, ""},
        {2, 2, "S1", "SO-1", 3, "", "", "", 2, "SO-1"},
        {3, 0, "", "", 0, "T", "ST", "", 9, "ST"},
        {3, 0, "", "", 0, "T", "", "", 9, "T"},
        {3, 0, "", "", 0, "", "", "", 0, ""},
        {4, 2, "", "SO-1", 2, "", "", "", 9, "SO-1/2"},
        {5, 4, "", "SI-1", 2, "", "", "", 9, "SI-1"},
        {6, 0, "", "", 0, "", "", "ACME", 9, "ACME"},
        {9, 0, "", "", 0, "", "", "", 7, "G7"},
        {7, 2, "S1", "SO-1", 3, "", "", "", 0, ""},
    };
    for (const Case& c : cases) {
        const auto g = BomDemandGroup(c.group, c.origType, c.id, c.no, c.entry, c.tag, c.subTag, c.cust, 7, "G7");
        EXPECT_EQ(g.first, c.expType) << c.group << " " << c.origType;
        EXPECT_EQ(g.second, QString::fromUtf8(c.expNo)) << c.group << " " << c.origType;
    }
}

TEST(BomExplosion, StatementTexts)
{
    // Statements are separated by carriage returns; the level argument 3 becomes LowestCode=3.
    EXPECT_EQ(BuildBomFetchSQL(3),
              "truncate table #QZ_MRP_RefGetBOM\rtruncate table #QZ_MRP_BOM\rtruncate table #QZ_MRP_LineQty\rinsert "
              "#QZ_MRP_RefGetBOM (PrdID, BomType, BomID)\rselect distinct SupItmID, SupBomType, SupBomID from #QZ_MRP_Supplies with(nolock) "
              "join #QZ_MRP_ItemLowestCode as l with(nolock) on SupItmID=l.ItmID where LowestCode=3 and SupBillType "
              "in (34, 42, 44, 64, 36, 52, 54, 66, 62)\rexec QZ_MRP_GetBOM");
    // The insert makes a demand of each line #QZ_MRP_LineQty holds, at its
    // need and with its component's group: which components are exploded is
    // the lines select's choice alone.
    const QString ins = BuildBomDemandInsertSQL(1, 6, "0");
    // The insert takes quantities from #QZ_MRP_LineQty, joined on both the supply and the BOM
    // line.
    EXPECT_TRUE(ins.contains(" join #QZ_MRP_BOM as b with(nolock) on SupBomType=BomType and SupBomID=BomID and BomRole=0 "
                             "join #QZ_MRP_LineQty as q with(nolock) on q.LqSupIID=SupIID and q.LqBomIID=BomIID"));
    EXPECT_FALSE(ins.contains("QZ_Base_ItemMaster"));
    EXPECT_FALSE(ins.contains("ItmMrpSkip"));
    EXPECT_TRUE(ins.contains("(case q.LqMrpGroup when 1 then"));
    EXPECT_FALSE(ins.contains("ceiling"));
    EXPECT_TRUE(ins.contains(" and tmpman.ManItmID is not null or SupBillType in (44, 64, 54, 66, 62))"));
    EXPECT_TRUE(ins.endsWith("(SupAllotQty>0 or SupPDmdIID=-1)"));
    EXPECT_TRUE(ins.contains("round(BomQty/BomBaseQty*BomPercent/100, 10)"));
    // With group 0 the insert has no tmpman join.
    EXPECT_FALSE(BuildBomDemandInsertSQL(1, 0, "0").contains("tmpman"));
    // The lines select goes through the same supplies and bills, leaving out
    // the components the item master lacks or the MRP skips.
    const QString lines = BuildExplodedLinesSelectSQL(1, 6, 10, 20);
    // Once the item, setting and unit joins, the skip test and the SupIID range are removed from
    // the lines select, it has to equal the insert's from clause without its customer and LineQty
    // joins.
    EXPECT_EQ(lines.mid(lines.indexOf(" from "))
                  .remove(" join QZ_Base_ItemMaster as i with(nolock) on BomItmID=i.ItmID left join QZ_MRP_ItemSetting "
                          "as t with(nolock) on BomItmID=t.ItmID left join QZ_Base_Unit as u with(nolock) on BomUntID=u.UntID")
                  .remove("(t.ItmMrpSkip=0 or t.ItmMrpSkip is null) and ")
                  .section(" and SupIID>", 0, 0),
              ins.mid(ins.indexOf(" from "))
                  .remove(" left join QZ_Base_Customer as c with(nolock) on SupOrigCustID=c.CustID")
                  .remove(" join #QZ_MRP_LineQty as q with(nolock) on q.LqSupIID=SupIID and q.LqBomIID=BomIID"));
    // The range is exclusive at the bottom and inclusive at the top: 10 and 20 select rows 11 to
    // 20.
    EXPECT_TRUE(lines.endsWith("(SupAllotQty>0 or SupPDmdIID=-1) and SupIID>10 and SupIID<=20 order by SupIID, BomIID"));
}

TEST(Kit, PlannedSupplyCreditsServedDemands)
{
    // Entries without a period (surplus taken by other buckets) or quantity do not count.
    const auto served = ServedDemands(u"|11:02=3\r\n|12=9\r\n|13:03=4\r\n|15:03=0\r\nx\r\n|14:03=2");
    ASSERT_EQ(served.size(), 3u);
    // The planned 5 is handed out in entry order: 11 takes 3, 13 takes the remaining 2, and 14
    // gets nothing.
    const auto c = DistributePlannedKit(5, served.data(), served.data() + served.size());
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].DmdIID, 11);
    EXPECT_DOUBLE_EQ(c[0].Qty, 3);
    EXPECT_EQ(c[1].DmdIID, 13);
    EXPECT_DOUBLE_EQ(c[1].Qty, 2);
    // A planned quantity of zero credits no demand.
    EXPECT_TRUE(DistributePlannedKit(0, served.data(), served.data() + served.size()).empty());
}

TEST(Kit, AllotmentsCarryCompleteness)
{
    // Four allotments give three credits, the third of them for demand 23 with 2.
    const auto c = DistributeAllotKit({
        {1, 15, 21, 10, false, 10},
        {1, 15, 22, 10, true, 5}, // 20 substitute units cover 10: half of what it gets
        {2, 4, 23, 10, true, 5},
        {2, 4, 24, 3, false, 3},
    });
    ASSERT_EQ(c.size(), 3u);
    EXPECT_DOUBLE_EQ(c[0].Qty, 10);
    EXPECT_DOUBLE_EQ(c[1].Qty, 2.5);
    EXPECT_EQ(c[2].DmdIID, 23);
    EXPECT_DOUBLE_EQ(c[2].Qty, 2);
}

TEST(BomExplosion, GroupNumberOfOrderGroupsIsTheOriginNumberWithItsLine)
{
    // Groups 1 and 4 number component demands by the order and its line.
    const QString sql = BuildBomGroupNoSQL("t.ItmMrpGroup");
    // The origin number plus "/" and the line, with the suffix only when the line is not 0.
    const QString noWithEntry = "isnull(SupOrigNo,'')+(case when isnull(SupOrigEntry,0)<>0 then '/'+cast(SupOrigEntry as "
                                "nvarchar(10)) else '' end)";
    // Group 1 needs an origin ID, group 4 an origin number; both need origin type 2 or 4.
    EXPECT_TRUE(sql.contains(" when 1 then (case when SupOrigType in (2, 4) and isnull(SupOrigID,'')<>'' then " + noWithEntry +
                             " else '' end)"))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(" when 4 then (case when SupOrigType in (2, 4) and isnull(SupOrigNo,'')<>'' then " + noWithEntry +
                             " else '' end)"));
    // No %-placeholder is left in the built text.
    EXPECT_FALSE(sql.contains('%'));
}

// Find(hash, match) returns the first stored row with that hash that the predicate accepts, or -1.
TEST(DBTextIndex, FindsEveryRowWhereHashesCollide)
{
    // rows of seven hashes only, so probes run past rows of other hashes and
    // of their own; the table grows several times on the way
    TDBTextIndex index;
    constexpr int rows = 5000;
    // Each row must be missing before it is added, which proves that probes skip rows of the same
    // hash that do not match.
    for (int row = 0; row < rows; ++row) {
        ASSERT_EQ(index.Find(std::size_t(row % 7), [row](int r) { return r == row; }), -1);
        index.Add(std::size_t(row % 7), row);
    }
    // With 5000 rows over 7 hashes, about 714 share each hash, and every one has to be found
    // again.
    for (int row = 0; row < rows; ++row)
        ASSERT_EQ(index.Find(std::size_t(row % 7), [row](int r) { return r == row; }), row);
    // Hash 7 was never added, so nothing is found even with a predicate that accepts every row; an
    // empty index finds nothing either.
    EXPECT_EQ(index.Find(7, [](int) { return true; }), -1);
    EXPECT_EQ(TDBTextIndex().Find(0, [](int) { return true; }), -1);
}
