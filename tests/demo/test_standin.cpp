// The stand-in stored procedures against the work tables the planning hands
// them, on a fresh demo account set.
#include "NewAccountSet.h"
#include "StandInProcedures.h"
#include "TsqlEngine.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

// The run's work tables the procedures read and fill, as the planning creates them.
const char* workTables = R"SQL(
create table #QZ_MRP_RefGetBOM (PrdID nvarchar(50) null, BomType tinyint null, BomID nvarchar(50) null)
create table #QZ_MRP_BOM (BomType tinyint null, BomID nvarchar(50) null, BomNo nvarchar(80) null, BomPrdID
    nvarchar(50) null, BomPrdOkRate decimal(28,8) null, BomEntry int null, BomItmID nvarchar(50) not null,
    BomProps nvarchar(100) not null default(''), BomProp1 nvarchar(80) null, BomProp2 nvarchar(80) null,
    BomProp3 nvarchar(80) null, BomProp4 nvarchar(80) null, BomProp5 nvarchar(80) null, BomProp6 nvarchar(80)
    null, BomProp7 nvarchar(80) null, BomProp8 nvarchar(80) null, BomProp9 nvarchar(80) null, BomProp10
    nvarchar(80) null, BomFixed bit null, BomQty decimal(28,8) null, BomBaseQty decimal(28,8) null,
    BomLossRate decimal(28,8) null, BomPutLossRate varchar(500) null, BomUntID nvarchar(50) null, BomUQty
    decimal(28,8) null, BomUBaseQty decimal(28,8) null, BomPercent decimal(28,8) null, BomRowHook varchar(50)
    null, BomBeginDate datetime null, BomEndDate datetime null, BomOffsetDay int null, BomPosition
    nvarchar(500) null, BomPosNo nvarchar(500) null, BomStkID nvarchar(50) null, BomOperSeq nvarchar(50) null,
    BomOperID nvarchar(50) null, BomDrawType nvarchar(80) null, BomRole tinyint null, BomRoleName nvarchar(80)
    null, BomItmBomType tinyint null, BomItmBomID nvarchar(50) null, BomItmBomNo nvarchar(80) null,
    BomItmBomOkRate decimal(28,8) null, BomItmBomLocked bit null, BomItmBomSkip tinyint null, BomNote
    nvarchar(500) null, BomNote1 nvarchar(500) null, BomNote2 nvarchar(500) null, BomNote3 nvarchar(500) null)
create table #QZ_MRP_Supplies (SupIID int not null identity(1,1) primary key clustered, SupPeriod smallint not
    null, SupBillType tinyint not null, SupBillID nvarchar(50) null, SupBillNo nvarchar(80) null, SupBillEntry
    int null, SupBillDate datetime null, SupBillQty decimal(28,8) null, SupSuppID nvarchar(50) null, SupDeptID
    nvarchar(50) null, SupOrigType int null, SupOrigID nvarchar(50) null, SupOrigNo nvarchar(80) null,
    SupOrigEntry int null, SupOrigItmID nvarchar(50) null, SupOrigCustID nvarchar(50) null, SupOrigCustPO
    nvarchar(80) null, SupOrigTag nvarchar(80) null, SupOrigSubTag nvarchar(80) null, SupGroupType tinyint not
    null default(0), SupGroupNo nvarchar(100) not null default(''), SupDate datetime null, SupLeadDays int
    null, SupPriority int null default(0), SupPDmdIID int null, SupItmID nvarchar(50) not null, SupItmProps
    nvarchar(100) not null default(''), SupItmProp1 nvarchar(80) null, SupItmProp2 nvarchar(80) null,
    SupItmProp3 nvarchar(80) null, SupItmProp4 nvarchar(80) null, SupItmProp5 nvarchar(80) null, SupItmProp6
    nvarchar(80) null, SupItmProp7 nvarchar(80) null, SupItmProp8 nvarchar(80) null, SupItmProp9 nvarchar(80)
    null, SupItmProp10 nvarchar(80) null, SupAdjQty decimal(28,8) null, SupQty decimal(28,8) not null,
    SupChkQty decimal(28,8) null, SupAllotQty decimal(28,8) null, SupAGrpxQty decimal(28,8) null, SupAReplQty
    decimal(28,8) null, SupHasAdjDays bit null default(0), SupRestQty decimal(28,8) not null, SupBomLocked bit
    not null default(0), SupBomType tinyint not null default(0), SupBomID nvarchar(50) null, SupDrawDate
    datetime null, SupDSetQty decimal(28,8) null, SupDSetRate decimal(28,8) null, SupNote nvarchar(500) null,
    SupHints varchar(1000) null, SupPHints varchar(1000) null, SupTrackKey nvarchar(200) null, SupPDmdIIDs
    text null, SupDestQty decimal(28,8) null, SupDester nvarchar(50) null, SupDestTime datetime null)
create table #QZ_MRP_Demands (DmdIID int not null identity(1,1) primary key clustered, DmdPeriod smallint not
    null, DmdBillType tinyint null, DmdBillID nvarchar(50) null, DmdBillNo nvarchar(80) null, DmdBillEntry int
    null, DmdBillDate datetime null, DmdBillQty decimal(28,8) null, DmdSuppID nvarchar(50) null, DmdDeptID
    nvarchar(50) null, DmdOrigType int null, DmdOrigID nvarchar(50) null, DmdOrigNo nvarchar(80) null,
    DmdOrigEntry int null, DmdOrigItmID nvarchar(50) null, DmdOrigCustID nvarchar(50) null, DmdOrigCustPO
    nvarchar(80) null, DmdOrigTag nvarchar(80) null, DmdOrigSubTag nvarchar(80) null, DmdGroupType tinyint not
    null default(0), DmdGroupNo nvarchar(100) not null default(''), DmdDate datetime null, DmdDayOffset int
    null, DmdPriority int null default(0), DmdPSupIID int null, DmdItmID nvarchar(50) not null, DmdItmProps
    nvarchar(100) not null default(''), DmdItmProp1 nvarchar(80) null, DmdItmProp2 nvarchar(80) null,
    DmdItmProp3 nvarchar(80) null, DmdItmProp4 nvarchar(80) null, DmdItmProp5 nvarchar(80) null, DmdItmProp6
    nvarchar(80) null, DmdItmProp7 nvarchar(80) null, DmdItmProp8 nvarchar(80) null, DmdItmProp9 nvarchar(80)
    null, DmdItmProp10 nvarchar(80) null, DmdUnitQty decimal(28,8) null, DmdNeedQty decimal(28,8) not null,
    DmdInvQty decimal(28,8) null, DmdMOQty decimal(28,8) null, DmdOOQty decimal(28,8) null, DmdPOQty
    decimal(28,8) null, DmdMRQty decimal(28,8) null, DmdORQty decimal(28,8) null, DmdPRQty decimal(28,8) null,
    DmdChkQty decimal(28,8) null, DmdPChkQty decimal(28,8) null, DmdGrpxQty decimal(28,8) null, DmdReplQty
    decimal(28,8) null, DmdASetQty decimal(28,8) null, DmdASetRate decimal(28,8) null, DmdPPPQty1
    decimal(28,8) null, DmdPPPQty2 decimal(28,8) null, DmdPDmdIID1 int null, DmdPDmdIID2 varchar(1000) null,
    DmdQty decimal(28,8) not null, DmdBomHook varchar(50) null, DmdBomType tinyint not null default(0),
    DmdBomID nvarchar(50) null, DmdBomLocked bit not null default(0), DmdBomSkip tinyint not null default(0),
    DmdNote nvarchar(500) null, DmdHints varchar(1000) null, DmdPHints varchar(1000) null)
create table #QZ_MRP_ItemInventory (InvItmID nvarchar(50) null, InvItmProps nvarchar(100) not null
    default(''), InvItmProp1 nvarchar(80) null, InvItmProp2 nvarchar(80) null, InvItmProp3 nvarchar(80) null,
    InvItmProp4 nvarchar(80) null, InvItmProp5 nvarchar(80) null, InvItmProp6 nvarchar(80) null, InvItmProp7
    nvarchar(80) null, InvItmProp8 nvarchar(80) null, InvItmProp9 nvarchar(80) null, InvItmProp10 nvarchar(80)
    null, InvBatch nvarchar(80) null, InvOrigType int null, InvOrigID nvarchar(50) null, InvOrigNo
    nvarchar(80) null, InvOrigEntry int null, InvOrigItmID nvarchar(50) null, InvOrigCustID nvarchar(50) null,
    InvOrigCustPO nvarchar(80) null, InvOrigTag nvarchar(80) null, InvGroupType tinyint not null default(0),
    InvGroupNo nvarchar(100) not null default(''), InvQty decimal(28,8) null)
create table #QZ_MRP_ItemSubsForMRPDemand (DmdIID int not null, SubGlobal bit null, SubPriority int null,
    SubRItmID nvarchar(50) not null, SubRProps nvarchar(100) not null default(''), SubQty decimal(18,8) null,
    SubRQty decimal(18,8) null, SubReplace bit not null default(0))
create table #QZ_MRP_ItemLowestCode (ItmID nvarchar(50) primary key clustered, LowestCode int)
create table #QZ_MRP_BOMCouples (PrdID nvarchar(50) not null, ItmID nvarchar(50) not null, ItmBomType tinyint
    not null, ItmBomID nvarchar(50) not null)
create table #QZ_MRP_ItemSubsCouples (SubItmID nvarchar(50), SubRItmID nvarchar(50), SubPrdID nvarchar(50)
    null, SubBomType tinyint null, SubBomID nvarchar(50) null))SQL";

class StandInProcedures : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the procedures are registered first so that any
    // test's exec can find them.
    static void SetUpTestSuite()
    {
        // Calling this more than once is harmless: the registry test below shows that registering
        // the demo's set again does not throw.
        kvdemo::registerStandInProcedures();
        // Allocated on the heap because the static pointer has to outlive every test of the suite;
        // TearDownTestSuite frees it.
        dir = new QTemporaryDir;
        QString error;
        // On failure the error text createAccountSet wrote is printed beside the assertion.
        ASSERT_TRUE(kvdemo::createAccountSet(dir->filePath("demo.kvdb"), &error)) << error.toStdString();
    }
    // Runs after the suite's last test, removing the directory and the account set file in it.
    static void TearDownTestSuite()
    {
        delete dir;
        // Reset so that a later setup of the suite starts from a null pointer again.
        dir = nullptr;
    }
    void SetUp() override
    {
        // a connection of its own per test: its temp tables start empty
        db = kvtsql::Connection::open(dir->filePath("demo.kvdb"));
        // Going through ok() means a failing create table is reported with the start of the batch
        // and the first error.
        ok(workTables);
    }

    // Runs a batch and records a non-fatal failure if it gave any error, naming the first 300
    // characters of the SQL and the first error; the result is returned even then, so the test
    // carries on and later checks show the effect.
    kvtsql::BatchResult ok(const QString& sql)
    {
        kvtsql::BatchResult r = db->execute(sql);
        EXPECT_TRUE(r.errors.isEmpty()) << sql.left(300).toStdString() << "\n -> "
                                        << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
        return r;
    }
    // Gives the rows of the batch's last result set only, or an empty list when the batch produced
    // none, for example when it failed.
    QList<QList<QVariant>> rows(const QString& sql)
    {
        kvtsql::BatchResult r = ok(sql);
        return r.resultSets.isEmpty() ? QList<QList<QVariant>>() : r.resultSets.last().rows;
    }
    // Gives the first column of the first row as an integer, or -1 when there are no rows; a
    // count(*) always returns one row, so -1 shows up only when the select itself failed.
    qlonglong scalar(const QString& sql)
    {
        const auto r = rows(sql);
        return r.isEmpty() ? -1 : r.first().first().toLongLong();
    }

    // Shared by every test of the suite; it holds the demo.kvdb file that SetUp opens.
    static QTemporaryDir* dir;
    // Owned per test and closed when the fixture is destroyed, which also drops that connection's
    // temp tables.
    std::unique_ptr<kvtsql::Connection> db;
};
// Starts null; set only while the suite runs.
QTemporaryDir* StandInProcedures::dir = nullptr;

// Four requests: a named bill for IFG-1001, ISA-201 both by its default and by its named bill, and
// IPT-131 by its default; the two ISA-201 requests reach the same bill, so its 2 lines appear
// once, and the totals come to 10 + 2 = 12.
TEST_F(StandInProcedures, GetBOMFillsTheLinesOfTheGivenOrDefaultBillOnce)
{
    ok("insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('IFG-1001', 0, 'B-FG-1001')\n"
       "insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('ISA-201', null, null)\n"
       "insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('ISA-201', 0, 'B-SA-201')\n"
       "insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('IPT-131', null, null)");
    // Each call reads #QZ_MRP_RefGetBOM afresh; the request table is left filled between the two
    // calls.
    ok("exec QZ_MRP_GetBOM");
    ok("exec QZ_MRP_GetBOM");   // a second call adds nothing
    // The counts are taken after both calls, so they cover the repeat as well.
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM where BomID='B-FG-1001'"), 10);
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM where BomID='B-SA-201'"), 2);
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM"), 12);   // a purchased part has no bill
    // Columns, in order: 0 product, 1 quantity, 2 base quantity, 3 percent, 4 role, 5 component
    // bill type, 6 component bill, 7 row hook.
    const auto motor = rows("select BomPrdID, BomQty, BomBaseQty, BomPercent, BomRole, BomItmBomType, BomItmBomID, "
                            "BomRowHook from #QZ_MRP_BOM where BomID='B-FG-1001' and BomItmID='ISA-101'");
    // Exactly one line is required before any cell is indexed.
    ASSERT_EQ(motor.size(), 1);
    EXPECT_EQ(motor[0][0].toString(), "IFG-1001");
    EXPECT_DOUBLE_EQ(motor[0][1].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(motor[0][3].toDouble(), 100.0);
    EXPECT_EQ(motor[0][4].toInt(), 0);
    EXPECT_EQ(motor[0][6].toString(), "B-SA-101");   // the component's own default bill
    // Only checks that a hook was given, not its value.
    EXPECT_FALSE(motor[0][7].toString().isEmpty());
    // Ok rate, loss rate and quantity must come through unchanged from the demo's B-SA-201 line.
    const auto plastic = rows("select BomPrdOkRate, BomLossRate, BomQty from #QZ_MRP_BOM where BomID='B-SA-201' "
                              "and BomItmID='IPT-201'");
    ASSERT_EQ(plastic.size(), 1);
    EXPECT_DOUBLE_EQ(plastic[0][0].toDouble(), 98.0);
    EXPECT_DOUBLE_EQ(plastic[0][1].toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(plastic[0][2].toDouble(), 0.12);
}

// One procedure of that name does both jobs the release and the BOM expansion
// ask of it: given the draw date it keeps the lines in effect on that day, and
// with or without a date it gives each component row its own bill.
TEST_F(StandInProcedures, SetBOMForBomItemKeepsTheLinesInEffectAndFillsTheirBills)
{
    // Fetches the 10 lines of B-FG-1001 as the starting point.
    ok("insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('IFG-1001', 0, 'B-FG-1001')");
    ok("exec QZ_MRP_GetBOM");
    const qlonglong all = scalar("select count(*) from #QZ_MRP_BOM");
    // ISA-101's line now ends on 20270305 and ISA-201's begins on 20270306; ISA-201 also loses its
    // component bill so the call must fill it in.
    ok("update #QZ_MRP_BOM set BomEndDate='20270305' where BomItmID='ISA-101'\n"
       "update #QZ_MRP_BOM set BomBeginDate='20270306' where BomItmID='ISA-201'\n"
       "update #QZ_MRP_BOM set BomItmBomID=null, BomItmBomNo=null, BomItmBomOkRate=null where BomItmID='ISA-201'");

    // Without a date nothing is dropped; the row without a bill gets its item's default.
    ok("exec QZ_MRP_SetBOMForBomItem");
    // Without a date no line is filtered out by its begin or end date.
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM"), all);
    const auto own = rows("select BomItmBomID, BomItmBomNo from #QZ_MRP_BOM where BomItmID='ISA-201'");
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0][0].toString(), "B-SA-201");
    EXPECT_FALSE(own[0][1].toString().isEmpty());

    // On the old line's last day it is in effect and the new one, beginning the day after, is not.
    ok("select * into #kept from #QZ_MRP_BOM");
    // The end date counts as in effect: ISA-101 (ending 20270305) stays, while ISA-201 (beginning
    // 20270306) goes, leaving all − 1 lines.
    ok("exec QZ_MRP_SetBOMForBomItem '20270305'");
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM where BomItmID='ISA-101'"), 1);
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM where BomItmID='ISA-201'"), 0);
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM"), all - 1);
    // Restores every line, including the one the previous call dropped.
    ok("truncate table #QZ_MRP_BOM\ninsert #QZ_MRP_BOM select * from #kept");
    // The begin date counts as in effect too: ISA-201 stays, and ISA-101, which ended the day
    // before, goes.
    ok("exec QZ_MRP_SetBOMForBomItem '20270306'");
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM where BomItmID='ISA-101'"), 0);
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM where BomItmID='ISA-201'"), 1);

    // 20271340 has month 13 and day 40; db->execute is used directly because ok() would record the
    // expected error as a failure.
    const kvtsql::BatchResult bad = db->execute("exec QZ_MRP_SetBOMForBomItem '20271340'");
    ASSERT_FALSE(bad.errors.isEmpty());
    // The error has to quote the rejected text.
    EXPECT_TRUE(bad.errors.first().message.contains("20271340")) << bad.errors.first().message.toStdString();
}

// Each name has one body: the engine refuses a second registration, and the
// demo's own set, registered again (as a test that swapped a procedure does, or
// the procedure module loading beside a program that linked the demo), gives no
// name twice.
TEST(StandInRegistry, ANameIsRegisteredOnce)
{
    // This may register the set for the first time; the next call has to be accepted as a repeat.
    kvdemo::registerStandInProcedures();
    EXPECT_NO_THROW(kvdemo::registerStandInProcedures());
    // A demo name registered through the plain registry call is refused with std::logic_error.
    EXPECT_THROW(kvtsql::registerProcedure("QZ_MRP_SetBOMForBomItem", [](kvtsql::ProcedureCall&) {}),
                 std::logic_error);
    // Names are matched without regard to letter case, so the lower-case spelling is refused as
    // well.
    EXPECT_THROW(kvtsql::registerProcedure("qz_mrp_getbom", [](kvtsql::ProcedureCall&) {}), std::logic_error);
    bool called = false;
    // The body captures a local flag by reference; it is unregistered at the end so that no
    // registered body is left pointing at a dead variable, and so that a repeated run can register
    // the name again.
    kvtsql::registerProcedure("kv_test_once", [&called](kvtsql::ProcedureCall&) { called = true; });
    EXPECT_THROW(kvtsql::registerProcedure("KV_TEST_ONCE", [](kvtsql::ProcedureCall&) {}), std::logic_error);
    QTemporaryDir dir;
    // An empty database is enough here; the procedure under test touches no tables.
    auto db = kvtsql::Connection::create(dir.filePath("a.kvdb"));
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->execute("exec kv_test_once").errors.isEmpty());
    // The refused KV_TEST_ONCE body did not replace the one registered first.
    EXPECT_TRUE(called);   // the first body stays
    kvtsql::unregisterProcedure("kv_test_once");
}

// The lines are stored bill by bill in key order and line order whatever order the
// bills were asked in; a later call appends its bills after the earlier ones.
TEST_F(StandInProcedures, GetBOMStoresTheLinesInKeyOrder)
{
    // Reads rows without an order by, so it sees storage order, and writes each as "bill/entry"
    // with the entry padded to four digits so that string order follows line order (entry 2
    // becomes 0002 and sorts before 0010).
    auto stored = [&] {
        QStringList out;
        for (const auto& r : rows("select BomID, BomEntry from #QZ_MRP_BOM"))   // as stored: no order asked
            out << r[0].toString() + u'/' + QString::number(r[1].toInt()).rightJustified(4, u'0');
        return out;
    };
    // The bills are asked for in the opposite order to their keys.
    ok("insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('ISA-201', 0, 'B-SA-201')\n"
       "insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('IFG-1001', 0, 'B-FG-1001')");
    ok("exec QZ_MRP_GetBOM");
    const QStringList first = stored();
    ASSERT_EQ(first.size(), 12);
    QStringList sorted = first;
    sorted.sort();
    // Sorted and stored orders match, so the lines were stored bill by bill and line by line.
    EXPECT_EQ(first, sorted);
    // B-FG-1001 comes first even though it was requested second.
    EXPECT_TRUE(first.first().startsWith("B-FG-1001/")) << first.first().toStdString();

    // another bill, asked with one already there: only its lines, after the others
    ok("truncate table #QZ_MRP_RefGetBOM\n"
       "insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('ISA-201', 0, 'B-SA-201')\n"
       "insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('ISA-101', null, null)");
    ok("exec QZ_MRP_GetBOM");
    const QStringList both = stored();
    // Something has to be added so that the slice from 12 on is not empty.
    ASSERT_GT(both.size(), 12);
    // The first 12 lines keep their place.
    EXPECT_EQ(both.mid(0, 12), first);
    for (const QString& line : both.mid(12)) EXPECT_TRUE(line.startsWith("B-SA-101/")) << line.toStdString();
    QStringList added = both.mid(12);
    added.sort();
    // The added lines are in line order among themselves.
    EXPECT_EQ(both.mid(12), added);
}

// A call inside a transaction that is rolled back takes its work table with it;
// the next call makes it again.
TEST_F(StandInProcedures, GetBOMAfterARolledBackCall)
{
    // B-SA-201 has 2 lines and, as the couples test shows, 2 component pairs.
    ok("insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('ISA-201', 0, 'B-SA-201')");
    // Both procedures run inside the transaction that is rolled back.
    ok("begin tran\nexec QZ_MRP_GetBOM\nexec QZ_MRP_GetBOMCouples\nrollback");
    // Nothing filled inside the rolled-back transaction remains.
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM"), 0);
    // Outside a transaction the same calls have to work again and fill both tables.
    ok("exec QZ_MRP_GetBOM\nexec QZ_MRP_GetBOMCouples");
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOM"), 2);
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOMCouples"), 2);
}

// IFG-4001 is asked for by its default bill and has three components.
TEST_F(StandInProcedures, GetBOMCouplesPairsProductsWithTheirComponents)
{
    ok("insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('IFG-4001', null, null)");
    ok("exec QZ_MRP_GetBOMCouples");
    // Read back in component order, so IFG-1002 comes before IPK-531.
    const auto pairs = rows("select PrdID, ItmID, ItmBomType, ItmBomID from #QZ_MRP_BOMCouples order by ItmID");
    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0][1].toString(), "IFG-1002");
    EXPECT_EQ(pairs[0][3].toString(), "B-FG-1002");
    EXPECT_EQ(pairs[1][1].toString(), "IPK-531");
    // The couple gives an empty string, not null, because ItmBomID is declared not null.
    EXPECT_EQ(pairs[1][3].toString(), "");   // a purchased component has no bill of its own
    for (const auto& p : pairs)
        EXPECT_EQ(p[0].toString(), "IFG-4001");
}

// Each call pairs only the products asked for then, however often it runs on one
// connection; a product asked twice (by its default and its named bill) pairs once.
TEST_F(StandInProcedures, GetBOMCouplesOnEachCallOnlyTheProductsAskedThen)
{
    // The first call has to give IFG-4001's three pairs.
    ok("insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('IFG-4001', null, null)");
    ok("exec QZ_MRP_GetBOMCouples");
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_BOMCouples"), 3);
    // Both tables are emptied, then ISA-201 is asked for twice: once by default and once by its
    // named bill.
    ok("truncate table #QZ_MRP_RefGetBOM\ntruncate table #QZ_MRP_BOMCouples\n"
       "insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('ISA-201', null, null)\n"
       "insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('ISA-201', 0, 'B-SA-201')");
    ok("exec QZ_MRP_GetBOMCouples");
    const auto pairs = rows("select PrdID, ItmID from #QZ_MRP_BOMCouples order by ItmID");
    // Two pairs, not four, and none left over from IFG-4001.
    ASSERT_EQ(pairs.size(), 2);
    for (const auto& p : pairs) EXPECT_EQ(p[0].toString(), "ISA-201");
    // IPT-201 sorts first among ISA-201's components.
    EXPECT_EQ(pairs[0][1].toString(), "IPT-201");
}

// A line that names its component's bill gives that bill, as the bills store its
// key, or none when no such bill is there; a line that names none gives the
// component's default bill: in the couples and in the fetched lines alike, where
// the line also tells whether it named the bill.
TEST_F(StandInProcedures, GetBOMAndCouplesGiveTheBillTheLineNamesOrTheDefault)
{
    // All master data added below is undone by the rollback at the end, so the suite's shared
    // account set file keeps only the demo data.
    ok("begin tran");
    // The parent TP has default B-TP; TA has default B-TA1 and also B-TA2, which is not a default;
    // TB and TC have one default each; TD and TE have no bill of their own.
    ok("insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomIsDefault) values (0, 'B-TP', 'B-TP', 'TP', 1)\n"
       "insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomIsDefault) values (0, 'B-TA1', 'B-TA1', 'TA', 1)\n"
       "insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomIsDefault) values (0, 'B-TA2', 'B-TA2', 'TA', 0)\n"
       "insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomIsDefault) values (0, 'B-TB1', 'B-TB1', 'TB', 1)\n"
       "insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomIsDefault) values (0, 'B-TC1', 'B-TC1', 'TC', 1)");
    // One line of B-TP together with the bill its couple has to give.
    struct Line {
        const char* component;
        const char* names; // the bill the line names ("null": none)
        const char* gives; // ItmBomID of the couple
    } const lines[] = {
        {"TA", "'B-TA2'", "B-TA2"},
        {"TB", "'B-NONE'", ""}, // no such bill: not the default either
        {"TC", "null", "B-TC1"},
        {"TD", "null", ""},           // no bill at all
        {"TE", "'b-ta2 '", "B-TA2"}, // named in other letters
    };
    // (in the order of their components, as the couples are read back)
    int entry = 0;
    // Puts one line per component into B-TP with entries 1 to 5; the names text goes into the SQL
    // as given, and a line that names no bill also gets a null bill type, so TA becomes (0,
    // 'B-TP', 1, 'TA', 1, 0, 'B-TA2').
    for (const Line& l : lines)
        ok(QStringLiteral("insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomQty, BomItmBomType, BomItmBomID) "
                          "values (0, 'B-TP', %1, '%2', 1, %3, %4)")
               .arg(++entry)
               .arg(QLatin1String(l.component), QLatin1String(QByteArray(l.names) == "null" ? "null" : "0"),
                    QLatin1String(l.names)));
    ok("insert #QZ_MRP_RefGetBOM (PrdID, BomType, BomID) values ('TP', null, null)");
    ok("exec QZ_MRP_GetBOMCouples");
    ok("exec QZ_MRP_GetBOM");
    // Both tables are read before the rollback, which would also empty them.
    const auto pairs = rows("select ItmID, ItmBomType, ItmBomID from #QZ_MRP_BOMCouples order by ItmID");
    const auto fetched = rows("select BomItmID, BomItmBomType, BomItmBomID, BomItmBomNo, BomItmBomLocked from #QZ_MRP_BOM "
                              "order by BomEntry");
    ok("rollback");
    // Every component gives exactly one couple and one fetched line.
    ASSERT_EQ(pairs.size(), qsizetype(std::size(lines)));
    ASSERT_EQ(fetched.size(), qsizetype(std::size(lines)));
    for (size_t i = 0; i < std::size(lines); ++i) {
        SCOPED_TRACE(lines[i].component);
        const auto& pair = pairs[qsizetype(i)];
        EXPECT_EQ(pair[0].toString(), lines[i].component);
        EXPECT_EQ(pair[1].toInt(), 0);
        EXPECT_EQ(pair[2].toString(), lines[i].gives);
        const auto& line = fetched[qsizetype(i)];
        // A line counts as billed when its expected bill is not empty; here that is TA, TC and TE.
        const bool billed = *lines[i].gives != 0;
        EXPECT_EQ(line[0].toString(), lines[i].component);
        // The component bill type is null exactly for TB and TD, the lines left without a bill.
        EXPECT_EQ(line[1].isNull(), !billed);
        EXPECT_EQ(line[2].isNull() ? QString() : line[2].toString(), lines[i].gives);
        EXPECT_EQ(line[3].isNull() ? QString() : line[3].toString(), lines[i].gives);   // the bills' numbers are their keys here
        // The locked flag follows whether the line named a bill, so TB is locked even though its
        // bill does not exist.
        EXPECT_EQ(line[4].toInt(), QByteArray(lines[i].names) == "null" ? 0 : 1);
    }
}

// Rows go in as SupIID 1 to 5, and the checks below index them in that order.
TEST_F(StandInProcedures, SetBOMForSupplyGivesMadeSuppliesTheirDefaultBill)
{
    ok("insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupRestQty) values (1, 42, 'ISA-101', 10, 10)\n"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupRestQty) values (1, 22, 'ISA-201', 10, 10)\n"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupRestQty, SupBomType, SupBomID) "
       "values (1, 22, 'ISA-102', 10, 10, 0, 'B-OTHER')\n"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupRestQty) values (1, 26, 'IFG-1001', 10, 10)\n"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupRestQty) values (1, 58, 'IPT-131', 10, 10)");
    // ISA-102 already names B-OTHER, and its value has to survive the call.
    ok("exec QZ_MRP_SetBOMForSupply");
    const auto r = rows("select SupItmID, SupBomID from #QZ_MRP_Supplies order by SupIID");
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(r[0][1].toString(), "B-SA-101");
    EXPECT_EQ(r[1][1].toString(), "B-SA-201");
    EXPECT_EQ(r[2][1].toString(), "B-OTHER");   // a bill already named stays
    EXPECT_TRUE(r[3][1].isNull());              // a purchase order gets none
    EXPECT_TRUE(r[4][1].isNull());              // a purchased part has none
}

// ISA-101 is on level 1 and IFG-1001 on level 0; both items have a default bill in the demo data.
TEST_F(StandInProcedures, SetBOMForDemandTouchesOnlyTheLevelAsked)
{
    ok("insert #QZ_MRP_ItemLowestCode (ItmID, LowestCode) values ('ISA-101', 1)\n"
       "insert #QZ_MRP_ItemLowestCode (ItmID, LowestCode) values ('IFG-1001', 0)\n"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdItmID, DmdNeedQty, DmdQty) values (1, 'ISA-101', 5, 5)\n"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdItmID, DmdNeedQty, DmdQty) values (1, 'IFG-1001', 5, 5)");
    // Only demands whose item's lowest code equals the argument are given a bill.
    ok("exec QZ_MRP_SetBOMForDemand 1");
    const auto r = rows("select DmdItmID, DmdBomID from #QZ_MRP_Demands order by DmdIID");
    EXPECT_EQ(r[0][1].toString(), "B-SA-101");
    // IFG-1001 keeps a null bill although B-FG-1001 is its default, because it is not on level 1.
    EXPECT_TRUE(r[1][1].isNull());
}

TEST_F(StandInProcedures, SubstitutesAsPairsAndForTheDemandsOfALevel)
{
    // The demo account set holds a single substitute pair, and it is valid in every bill.
    ok("exec QZ_MRP_GetItemSubsCouples");
    const auto pairs = rows("select SubItmID, SubRItmID, SubPrdID from #QZ_MRP_ItemSubsCouples");
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs[0][0].toString(), "IPT-141");
    EXPECT_EQ(pairs[0][1].toString(), "IPT-142");
    EXPECT_TRUE(pairs[0][2].isNull());   // valid in every bill

    // The three demands get identities 1 to 3 in a fresh table: two for IPT-141, the second with
    // quantity 0, and one for IPT-131, which has no substitute.
    ok("insert #QZ_MRP_ItemLowestCode (ItmID, LowestCode) values ('IPT-141', 2)\n"
       "insert #QZ_MRP_ItemLowestCode (ItmID, LowestCode) values ('IPT-131', 2)\n"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdNeedQty, DmdQty) "
       "values (1, 94, 'IPT-141', '20270110', 10, 10)\n"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdNeedQty, DmdQty) "
       "values (1, 94, 'IPT-141', '20270110', 10, 0)\n"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdNeedQty, DmdQty) "
       "values (1, 94, 'IPT-131', '20270110', 10, 10)");
    // The first argument is the level; both IPT items are on level 2.
    ok("exec QZ_MRP_GetItemSubsForMRPDemand 2, 0");
    const auto subs = rows("select DmdIID, SubGlobal, SubRItmID, SubRProps, SubQty, SubRQty, SubReplace "
                           "from #QZ_MRP_ItemSubsForMRPDemand");
    ASSERT_EQ(subs.size(), 1);   // only the open demand of the capacitor
    // Only demand 1 has a substitute, because demand 2 has nothing left to cover and IPT-131 has
    // no substitute.
    EXPECT_EQ(subs[0][0].toInt(), 1);
    EXPECT_TRUE(subs[0][1].toBool());
    EXPECT_EQ(subs[0][2].toString(), "IPT-142");
    EXPECT_DOUBLE_EQ(subs[0][4].toDouble(), 1.0);
    // The substitute replaces the item one for one.
    EXPECT_DOUBLE_EQ(subs[0][5].toDouble(), 1.0);
    // No demand is on level 1, so nothing is added.
    ok("truncate table #QZ_MRP_ItemSubsForMRPDemand\nexec QZ_MRP_GetItemSubsForMRPDemand 1, 1");
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_ItemSubsForMRPDemand"), 0);
}

TEST_F(StandInProcedures, InventoryBecomesStockSuppliesAndTheWorkTableEmpties)
{
    // IPT-131 has free stock in batches A and B; IFG-1001 has 20 reserved to an order and 30 free,
    // both in batch A.
    ok("insert #QZ_MRP_ItemInventory (InvItmID, InvBatch, InvQty) values ('IPT-131', 'A', 100)\n"
       "insert #QZ_MRP_ItemInventory (InvItmID, InvBatch, InvQty) values ('IPT-131', 'B', 50)\n"
       "insert #QZ_MRP_ItemInventory (InvItmID, InvBatch, InvQty, InvOrigType, InvOrigID) "
       "values ('IFG-1001', 'A', 20, 2, 'SO2612001')\n"
       "insert #QZ_MRP_ItemInventory (InvItmID, InvBatch, InvQty) values ('IFG-1001', 'A', 30)");
    ok("exec QZ_MRP_GetInventoryForDemand '20270103'");
    // The procedure empties the inventory work table it read.
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_ItemInventory"), 0);
    const auto r = rows("select SupItmID, SupBillType, SupPeriod, SupQty, SupRestQty, SupBillQty, SupOrigID, "
                        "convert(char(8), SupDate, 112) from #QZ_MRP_Supplies order by SupItmID, SupOrigID");
    // IPT-131's two batches merge into one supply, so batches are not kept apart.
    ASSERT_EQ(r.size(), 3);   // free and reserved stock of the fan stay apart
    EXPECT_EQ(r[2][0].toString(), "IPT-131");
    // The stock supply has bill type 16 and period 0, and its quantity, rest and bill quantity are
    // all 100 + 50 = 150.
    EXPECT_EQ(r[2][1].toInt(), 16);
    EXPECT_EQ(r[2][2].toInt(), 0);
    EXPECT_DOUBLE_EQ(r[2][3].toDouble(), 150.0);
    EXPECT_DOUBLE_EQ(r[2][4].toDouble(), 150.0);
    EXPECT_DOUBLE_EQ(r[2][5].toDouble(), 150.0);
    // The supply date is the date the call was given.
    EXPECT_EQ(r[2][7].toString(), "20270103");
    EXPECT_EQ(r[1][6].toString(), "SO2612001");

    ok("insert #QZ_MRP_ItemInventory (InvItmID, InvQty) values ('IPT-132', 7)");
    // The supply variant takes no date and also turns the inventory into a type 16 supply.
    ok("exec QZ_MRP_GetInventoryForSupply");
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_Supplies where SupItmID='IPT-132' and SupBillType=16"), 1);
    EXPECT_EQ(scalar("select count(*) from #QZ_MRP_ItemInventory"), 0);

    // A date that cannot be read is rejected.
    kvtsql::BatchResult bad = db->execute("exec QZ_MRP_GetInventoryForDemand 'tomorrow'");
    EXPECT_FALSE(bad.errors.isEmpty());
}

// Uses an account set file of its own, because it changes and finally deletes the demo forecast
// bill FC2612001.
TEST(StandInForecasts, UpdateForcastChangesTheStateItsRulesAllow)
{
    kvdemo::registerStandInProcedures();
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(kvdemo::createAccountSet(dir.filePath("f.kvdb"), &error)) << error.toStdString();
    std::unique_ptr<kvtsql::Connection> db = kvtsql::Connection::open(dir.filePath("f.kvdb"));
    // Returns only the batch's errors, so an empty list means the change was accepted.
    auto call = [&](const QString& entry, int type) {
        // the caller puts the bill's identity and line into the text unquoted
        return db->execute(QStringLiteral("exec QZ_MRP_UpdateForcast @ForID=FC2612001, @ForEntry=%1, @UpdateType=%2, "
                                          "@UserID='plan01'\rselect 1").arg(entry).arg(type)).errors;
    };
    // Counts the bill's forecast lines that meet the given condition; it reads the first cell
    // directly, so the select has to succeed.
    auto count = [&](const char* where) {
        return db->execute(QStringLiteral("select count(*) from QZ_MRP_Forcast where ForID='FC2612001' and %1")
                               .arg(QLatin1String(where))).resultSets.first().rows.first().first().toInt();
    };
    // The bill starts checked, so checking it again (type 1) fails.
    EXPECT_FALSE(call("0", 1).isEmpty());   // already checked
    EXPECT_FALSE(call("0", 3).isEmpty());   // a checked bill is not deleted
    EXPECT_TRUE(call("2", 2).isEmpty());    // close line 2
    EXPECT_EQ(count("Closed=1"), 1);
    EXPECT_EQ(count("CanMRP=1"), 4);
    // Unchecking (type -1) is refused while a line is closed.
    EXPECT_FALSE(call("0", -1).isEmpty());  // a closed line blocks unchecking
    EXPECT_TRUE(call("2", -2).isEmpty());   // reopen it
    EXPECT_EQ(count("CanMRP=1"), 5);
    EXPECT_TRUE(call("0", -1).isEmpty());   // uncheck the bill
    // Once unchecked, no line of the bill is checked or counts for MRP.
    EXPECT_EQ(count("Checked=0 and CanMRP=0"), 5);
    // checking, unchecking and deleting work on the whole bill whatever line is named
    EXPECT_TRUE(call("3", 1).isEmpty());    // check it again through one of its lines
    EXPECT_EQ(count("Checked=1 and CanMRP=1"), 5);
    // The head records the user passed in as its checker.
    EXPECT_EQ(db->execute("select ForCheckerID from QZ_MRP_ForcastHead where ForID='FC2612001'")
                  .resultSets.first().rows.first().first().toString(), "plan01");
    EXPECT_TRUE(call("4", -1).isEmpty());   // uncheck through another line
    EXPECT_EQ(count("Checked=0"), 5);
    EXPECT_EQ(db->execute("select count(*) from QZ_MRP_ForcastHead where ForCheckerID is null and Checked=0")
                  .resultSets.first().rows.first().first().toInt(), 1);
    EXPECT_TRUE(call("5", 3).isEmpty());    // delete the unchecked bill
    EXPECT_EQ(count("1=1"), 0);
    EXPECT_EQ(db->execute("select count(*) from QZ_MRP_ForcastHead where ForID='FC2612001'")
                  .resultSets.first().rows.first().first().toInt(), 0);
    // An unknown change type, or a bill that does not exist, gives an error.
    EXPECT_FALSE(call("0", 7).isEmpty());   // no such change
    EXPECT_FALSE(db->execute("exec QZ_MRP_UpdateForcast @ForID=NOSUCHBILL, @ForEntry=0, @UpdateType=1, @UserID=''")
                     .errors.isEmpty());
}

} // namespace
