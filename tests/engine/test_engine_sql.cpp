// The engine's statement texts run for real on the embedded T-SQL engine,
// over the run's work tables and the item tables they join.
#include "Decimal.h"
#include "TsqlEngine.h"
#include "untMRPBalance.h"
#include "untMRPBom.h"
#include "untMRPCalendar.h"
#include "untMRPDemandPlan.h"
#include "untMRPKit.h"
#include "untMRPLevel.h"
#include "untMRPLevelSelects.h"
#include <sqlite3.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <random>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Gives the serial day number counted from 30 December 1899, so Day(1899, 12, 31) is 1 and each
// later calendar day adds one. The planner's in-memory rows hold dates as this count in a double
// (for example r.DmdDate = double(days[i])), and Weeks builds its period bounds from it. That one
// origin is what lets the rows built in memory meet the work tables' datetime columns.
std::int64_t Day(int y, int m, int d)
{
    return QDate(1899, 12, 30).daysTo(QDate(y, m, d));
}

// Builds ten nullable column definitions named prefix1 to prefix10, joined by a comma and a space,
// with no separator at either end, so the caller puts ", " around the call. For example,
// Props10("BomProp", "nvarchar(80)") gives "BomProp1 nvarchar(80) null, ..., BomProp10
// nvarchar(80) null".
QString Props10(const QString& prefix, const QString& type)
{
    QStringList l;
    for (int i = 1; i <= 10; ++i)
        l << QStringLiteral("%1%2 %3 null").arg(prefix).arg(i).arg(type);
    return l.join(QStringLiteral(", "));
}

// The run's work tables as far as these statements use them, and the item
// tables they join.
QString Schema()
{
    // Statements are separated by \r and all run in one execute call from SetUp. Tables without #
    // are item master data; the # tables are the run's work tables. Every identity column starts
    // at 1, so a test can count on its first inserted supply or demand being IID 1, the second 2,
    // and so on. The demand plan table comes from the planner's own builder, so its columns follow
    // the planner's definition.
    return QStringLiteral(
               "create table QZ_Base_ItemMaster (ItmID nvarchar(50) not null primary key, ItmNo nvarchar(80) not null, "
               "ItmName nvarchar(80) not null, ItmType int not null default(1), ItmDecimal int not null default(4))\r"
               "create table QZ_MRP_ItemSetting (ItmID nvarchar(50) not null primary key, ItmMrpType int not null "
               "default(0), ItmMrpGroup int not null default(0), ItmMrpTrack int not null default(0), ItmMinQty "
               "decimal(28,8) null, ItmLotQty decimal(28,8) null, ItmMaxQty decimal(28,8) null, ItmPreLeadTime int "
               "not null default(0), ItmFixLeadTime int not null default(0), ItmVarLeadTime int not null default(0), "
               "ItmVarLeadLot decimal(28,8) null, ItmPostLeadTime int not null default(0), ItmPutInteger int not "
               "null default(0), ItmMOBomSkip int not null default(0), ItmOOBomSkip int not null default(0), "
               "ItmMrpSkip int not null default(0), ItmSuitSkip int not null default(0), ItmMODeptID nvarchar(50) "
               "null, ItmPOSuppID nvarchar(50) null, ItmOOSuppID nvarchar(50) null, ItmPutLossType int null, "
               "ItmPutLossRate varchar(500) null)\r"
               "create table QZ_Base_Unit (UntID nvarchar(50) not null primary key, UntFactor decimal(28,8) null)\r"
               "create table QZ_Base_Customer (CustID nvarchar(50) not null primary key, CustNo nvarchar(50) not "
               "null, CustName nvarchar(80) not null)\r"
               "create table #QZ_MRP_ItemLowestCode (ItmID nvarchar(50) primary key, LowestCode int)\r"
               "create table #QZ_MRP_RefGetBOM (PrdID nvarchar(50) null, BomType tinyint null, BomID nvarchar(50) "
               "null)\r"
               "create table #QZ_MRP_MainItems (ManItmID nvarchar(50) not null, ManItmProps nvarchar(100) not null, "
               "ManGroupType tinyint not null, ManGroupNo nvarchar(100) not null)\r"
               "create table #QZ_MRP_BOM (BomType tinyint null, BomID nvarchar(50) null, BomNo nvarchar(80) null, "
               "BomPrdID nvarchar(50) null, BomPrdOkRate decimal(28,8) null, BomEntry int null, BomItmID "
               "nvarchar(50) not null, BomProps nvarchar(100) not null default(''), ")
           + Props10("BomProp", "nvarchar(80)")
           + QStringLiteral(
               ", BomFixed bit null, BomQty decimal(28,8) null, BomBaseQty decimal(28,8) null, BomLossRate "
               "decimal(28,8) null, BomPutLossRate varchar(500) null, BomUntID nvarchar(50) null, BomUQty "
               "decimal(28,8) null, BomPercent decimal(28,8) null, BomRowHook varchar(50) null, BomOffsetDay int "
               "null, BomRole tinyint null, BomItmBomType tinyint null, BomItmBomID nvarchar(50) null, BomItmBomSkip "
               "tinyint null, BomNote nvarchar(500) null, BomBeginDate datetime null, BomEndDate datetime null, "
               "BomIID int not null identity(1,1))\r"
               "create table #QZ_MRP_LineQty (LqSupIID int not null, LqBomIID int not null, LqQty decimal(28,8) not "
               "null, LqMrpGroup int not null, primary key (LqSupIID, LqBomIID))\r"
               "create table #QZ_MRP_Supplies (SupIID int not null identity(1,1) primary key, SupPeriod smallint not "
               "null, SupBillType tinyint not null, SupBillID nvarchar(50) null, SupBillNo nvarchar(80) null, "
               "SupBillEntry int null, SupBillDate datetime null, SupBillQty decimal(28,8) null, SupSuppID "
               "nvarchar(50) null, SupDeptID nvarchar(50) null, SupOrigType int null, SupOrigID nvarchar(50) null, "
               "SupOrigNo nvarchar(80) null, SupOrigEntry int null, SupOrigItmID nvarchar(50) null, SupOrigCustID "
               "nvarchar(50) null, SupOrigCustPO nvarchar(80) null, SupOrigTag nvarchar(80) null, SupOrigSubTag "
               "nvarchar(80) null, SupGroupType tinyint not null default(0), SupGroupNo nvarchar(100) not null "
               "default(''), SupDate datetime null, SupLeadDays int null, SupPriority int null default(0), "
               "SupPDmdIID int null, SupItmID nvarchar(50) not null, SupItmProps nvarchar(100) not null "
               "default(''), ")
           + Props10("SupItmProp", "nvarchar(80)")
           + QStringLiteral(
               ", SupAdjQty decimal(28,8) null, SupQty decimal(28,8) not null, SupChkQty decimal(28,8) null, "
               "SupAllotQty decimal(28,8) null, SupAGrpxQty decimal(28,8) null, SupAReplQty decimal(28,8) null, "
               "SupRestQty decimal(28,8) not null, SupBomLocked bit not null default(0), SupBomType tinyint not null "
               "default(0), SupBomID nvarchar(50) null, SupDrawDate datetime null, SupDSetQty decimal(28,8) null, "
               "SupDSetRate decimal(28,8) null, SupNote nvarchar(500) null, SupHints varchar(1000) null, SupPHints "
               "varchar(1000) null, SupTrackKey nvarchar(200) null, SupPDmdIIDs text null)\r"
               "create table #QZ_MRP_SupAdjusts (AdjSupIID int, AdjOldType int null, AdjOldBomID nvarchar(50) null, "
               "AdjOldQty decimal(28,8) null)\r"
               "create table #QZ_MRP_Demands (DmdIID int not null identity(1,1) primary key, DmdPeriod smallint not "
               "null, DmdBillType tinyint null, DmdBillID nvarchar(50) null, DmdBillNo nvarchar(80) null, "
               "DmdBillEntry int null, DmdBillDate datetime null, DmdBillQty decimal(28,8) null, DmdSuppID "
               "nvarchar(50) null, DmdDeptID nvarchar(50) null, DmdOrigType int null, DmdOrigID nvarchar(50) null, "
               "DmdOrigNo nvarchar(80) null, DmdOrigEntry int null, DmdOrigItmID nvarchar(50) null, DmdOrigCustID "
               "nvarchar(50) null, DmdOrigCustPO nvarchar(80) null, DmdOrigTag nvarchar(80) null, DmdOrigSubTag "
               "nvarchar(80) null, DmdGroupType tinyint not null default(0), DmdGroupNo nvarchar(100) not null "
               "default(''), DmdDate datetime null, DmdDayOffset int null, DmdPriority int null default(0), "
               "DmdPSupIID int null, DmdItmID nvarchar(50) not null, DmdItmProps nvarchar(100) not null default(''), ")
           + Props10("DmdItmProp", "nvarchar(80)")
           + QStringLiteral(
               ", DmdUnitQty decimal(28,8) null, DmdNeedQty decimal(28,8) not null, DmdInvQty decimal(28,8) null, "
               "DmdMOQty decimal(28,8) null, DmdOOQty decimal(28,8) null, DmdPOQty decimal(28,8) null, DmdMRQty "
               "decimal(28,8) null, DmdORQty decimal(28,8) null, DmdPRQty decimal(28,8) null, DmdChkQty "
               "decimal(28,8) null, DmdPChkQty decimal(28,8) null, DmdGrpxQty decimal(28,8) null, DmdReplQty "
               "decimal(28,8) null, DmdASetQty decimal(28,8) null, DmdASetRate decimal(28,8) null, DmdPPPQty1 "
               "decimal(28,8) null, DmdPPPQty2 decimal(28,8) null, DmdPDmdIID1 int null, DmdPDmdIID2 varchar(1000) "
               "null, DmdQty decimal(28,8) not null, DmdBomHook varchar(50) null, DmdBomType tinyint not null "
               "default(0), DmdBomID nvarchar(50) null, DmdBomLocked bit not null default(0), DmdBomSkip tinyint not "
               "null default(0), DmdNote nvarchar(500) null, DmdHints varchar(1000) null, DmdPHints varchar(1000) "
               "null)\r"
               "create table #QZ_MRP_Allots (AltIID int not null identity(1,1) primary key, AltPeriod smallint, "
               "AltSupIID int, AltDmdIID int, AltDate datetime, AltAdjDays int, AltTrack tinyint, AltQty "
               "decimal(28,8), AltIsGrpx bit null, AltIsRepl bit null, AltReplQty decimal(28,8) null)\r"
               "create table #QZ_MRP_LastSupAdjusts (SupItmID nvarchar(50), SupItmProps nvarchar(100), SupGroupType "
               "tinyint, SupGroupNo nvarchar(100), SupTrackKey nvarchar(200), SupBillType tinyint, SupBomType "
               "tinyint, SupBomID nvarchar(50), SupAdjQty decimal(28,8))\r"
               "create table #QZ_MRP_MainOrigDates (ManBillType int null, ManBillID nvarchar(50) null, ManBillDate "
               "datetime null)\r"
               "create table #QZ_MRP_ItemSubsForMRPDemand (DmdIID int not null, SubGlobal bit null, SubPriority int "
               "null, SubRItmID nvarchar(50) not null, SubRProps nvarchar(100) not null default(''), SubQty "
               "decimal(18,8) null, SubRQty decimal(18,8) null, SubReplace bit not null default(0))\r")
           + untMRPDemandPlan::BuildDemandPlanTableSQL();
}

// Writes one line per engine error, number then message, joined by newlines, and gives an empty
// string when the batch had none. It only feeds failure messages and lastError.
QString Errors(const kvtsql::BatchResult& r)
{
    QStringList e;
    for (const auto& err : r.errors)
        e << QStringLiteral("%1 %2").arg(err.number).arg(err.message);
    return e.join('\n');
}

// Each test gets its own temporary directory holding a fresh engine.db with the whole schema
// already created. QZ_MRP_SetBOMForDemand is registered as a procedure with an empty body, so
// statements that call it run without error; TearDown unregisters it. Procedures are registered
// through kvtsql's free functions, not on conn, so a test that registers its own must also
// unregister it.
class EngineSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn = kvtsql::Connection::create(dir.filePath(QStringLiteral("engine.db")));
        Ok(Schema());
        kvtsql::replaceProcedure(QStringLiteral("QZ_MRP_SetBOMForDemand"), [](kvtsql::ProcedureCall&) {});
    }
    void TearDown() override { kvtsql::unregisterProcedure(QStringLiteral("QZ_MRP_SetBOMForDemand")); }

    // Runs a batch on conn. Normally any engine error fails the test, and the message shows the
    // errors and the first 3000 characters of the batch. When failures points at a counter, errors
    // are counted instead and the last one's text is kept in lastError. In that case, a batch that
    // returned no result set gets an empty one appended. That way, callers that go straight to
    // resultSets.last() still have a set to read after a failed select.
    kvtsql::BatchResult Ok(const QString& sql)
    {
        kvtsql::BatchResult r = conn->execute(sql);
        if (failures) {
            // The comma operator keeps both the count and the saved message under this one if.
            if (!r.errors.isEmpty())
                ++*failures, lastError = Errors(r);
            if (r.resultSets.isEmpty())
                r.resultSets.append(kvtsql::ResultSet {});
        } else
            EXPECT_TRUE(r.errors.isEmpty()) << Errors(r).toStdString() << "\nin: " << sql.left(3000).toStdString();
        return r;
    }
    // Flattens the last result set of the batch into one string per row, with fields joined by
    // '|'. A null reads as NULL, a datetime as yyyyMMdd, and anything else through
    // QVariant::toString, which is why decimal(28,8) figures read as "4.00000000". Earlier result
    // sets of the same batch are ignored, and a batch with no result set gives an empty list.
    QStringList Rows(const QString& sql)
    {
        const kvtsql::BatchResult r = Ok(sql);
        QStringList out;
        if (r.resultSets.isEmpty())
            return out;
        for (const auto& row : r.resultSets.last().rows) {
            QStringList f;
            for (const QVariant& v : row)
                f << (v.isNull() ? QStringLiteral("NULL")
                                 : v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString("yyyyMMdd")
                                                                       : v.toString());
            out << f.join('|');
        }
        return out;
    }

    // The balance worked out in memory from the work tables (read `partRows`
    // rows a part) and written to #QZ_MRP_Balance (`writeRows` rows a
    // statement); gives how many times a part ended with more to read. With
    // `failure`, the number of the error that stopped it (0: none) goes
    // there instead of failing the test.
    int WorkOutBalance(int partRows, int writeRows, int* failure = nullptr);
    // The kit quantities of every level from `highest` down, worked out in
    // memory from the work tables and written back as the run does.
    void WorkOutKit(int highest, int careItemSuites);
    // The same by the statements the kit quantities once ran level by level
    // (the figures the program's must equal).
    void KitByStatements(int highest, int careItemSuites);

    // Declared before conn, so it is destroyed after it: the connection is closed before the
    // directory and its database files are removed.
    QTemporaryDir dir;
    std::unique_ptr<kvtsql::Connection> conn;
    // Set only around one way of working the kit out in the random kit test. It must go back to
    // nullptr before the local counter it points at goes out of scope.
    int* failures = nullptr; // counts errors instead of failing
    QString lastError;
};

// Builds nine period bounds a week apart, from 1 April 2024 to 27 May 2024 (1 April plus 8 × 7
// days). Each is written as a day number followed by '|' and parsed by TextToPlanPeriods. The
// tests' demands on 10 and 17 April, in periods 2 and 3, are placed against these bounds.
TPlanPeriods Weeks()
{
    TPlanPeriods p;
    QString text;
    for (int w = 0; w <= 8; ++w)
        text += QString::number(Day(2024, 4, 1) + 7 * w) + "|";
    TextToPlanPeriods(text, p);
    return p;
}

} // namespace

// Runs the level selects on one demand and one stock supply of X, and reads them back the way the
// planner does. It checks four things: one row for every track-key mode, the planned supply type,
// the party chosen by the item's MRP type, and every column ReadLevelDemandRow asks for being
// present in the select.
TEST_F(EngineSql, LevelSelectsRun)
{
    // X is on level 0 with a minimum of 100, a lot of 30, and a different party for each kind of
    // planned supply, so the party the select returns shows which kind it chose. The demand comes
    // from origin SO1 of type 2; the stock of 4 is dated before it.
    Ok("insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType) values ('X', 'X-1', 'x', 2)\r"
       "insert QZ_MRP_ItemSetting (ItmID, ItmMinQty, ItmLotQty, ItmMODeptID, ItmPOSuppID, ItmOOSuppID) values "
       "('X', 100, 30, 'D1', 'P1', 'O1')\r"
       "insert #QZ_MRP_ItemLowestCode values ('X', 0)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdNeedQty, DmdQty, DmdOrigType, "
       "DmdOrigID) values (2, 2, 'X', '20240410', 10, 10, 2, 'SO1')\r"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupQty, SupRestQty, SupBillQty) values "
       "(0, 16, 'X', '20240331', 4, 4, 4)");
    using namespace untMRPLevelSelects;
    // Each track-key mode, with and without the item in the key, must give exactly the one demand
    // row.
    for (int mode : {0, 1, 2, 3, 4, 5, 9})
        for (bool item : {false, true}) {
            const QStringList rows = Rows(BuildLevelDemandSelectSQL(0, true, BuildTrackKeySQL(mode, item)));
            EXPECT_EQ(rows.size(), 1) << mode << item;
        }
    // Reads the demand without ordering by origin date. The lambda below finds a column of the
    // single row by name, ignoring case, and fails the test when the select has no such column.
    const kvtsql::BatchResult d = Ok(BuildLevelDemandSelectSQL(0, false, BuildTrackKeySQL(0, false)));
    ASSERT_FALSE(d.resultSets.isEmpty());
    const auto& cols = d.resultSets.last().columns;
    auto col = [&](const QString& name) {
        for (int i = 0; i < cols.size(); ++i)
            if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return d.resultSets.last().rows[0][i];
        ADD_FAILURE() << "no column " << name.toStdString();
        return QVariant();
    };
    // With ItmMrpType at its default 0, the demand's planned supply type is 42. Mode 0 without the
    // item gives the track key "2|SO1|0", which starts with the origin type and id.
    EXPECT_EQ(col("DmdSupType").toInt(), 42);
    EXPECT_EQ(col("TrackKey").toString(), "2|SO1|0");
    // The reader takes the item key and the planned supply's party from the row.
    auto readFirst = [&] {
        const kvtsql::BatchResult r = Ok(BuildLevelDemandSelectSQL(0, false, BuildTrackKeySQL(0, false)));
        const kvtsql::ResultSet& rs = r.resultSets.last();
        static const QVariant null;
        return ReadLevelDemandRow([&](const char* name) -> const QVariant& {
            for (int i = 0; i < rs.columns.size(); ++i)
                if (rs.columns[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return rs.rows[0][i];
            return null;
        });
    };
    const TMRPLevelDemandRow first = readFirst();
    EXPECT_EQ(first.Item.ItmID, "X");
    EXPECT_EQ(first.Item.Props, "");
    EXPECT_EQ(first.Item.GroupType, 0);
    EXPECT_EQ(first.Item.GroupNo, "");
    // Each MRP type of X gives its own planned supply type and takes its party from a different
    // setting: types 0 and 4 take the department D1, type 1 the supplier P1, and type 3 the
    // supplier O1. Types 0 and 4 share a party but not a supply type (42 against 62).
    struct PartyCase {
        const char* setting;
        int supType;
        const char* party;
    };
    for (const PartyCase& c : {PartyCase{"ItmMrpType=0", 42, "D1"}, PartyCase{"ItmMrpType=1", 58, "P1"},
                               PartyCase{"ItmMrpType=3", 52, "O1"}, PartyCase{"ItmMrpType=4", 62, "D1"}}) {
        Ok(QStringLiteral("update QZ_MRP_ItemSetting set %1 where ItmID='X'").arg(QLatin1String(c.setting)));
        const TMRPLevelDemandRow row = readFirst();
        EXPECT_EQ(row.DmdSupType, c.supType) << c.setting;
        EXPECT_EQ(row.DmdSupDept, c.party) << c.setting;
    }
    // Puts X back to type 0, so the column checks below read the same row as the first read did.
    Ok("update QZ_MRP_ItemSetting set ItmMrpType=0 where ItmID='X'");
    // The select names its columns: every one the reader asks for is there.
    for (bool byOrigDate : {false, true}) {
        const kvtsql::BatchResult r = Ok(BuildLevelDemandSelectSQL(0, byOrigDate, BuildTrackKeySQL(0, true)));
        ASSERT_FALSE(r.resultSets.isEmpty());
        QStringList missing;
        static const QVariant zero(0), null;
        ReadLevelDemandRow([&](const char* name) -> const QVariant& {
            for (const auto& c : r.resultSets.last().columns)
                if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return zero;
            if (byOrigDate || qstrcmp(name, "DmdOrigDate") != 0)
                missing << QLatin1String(name);
            return null;
        });
        EXPECT_TRUE(missing.isEmpty()) << byOrigDate << ": " << missing.join(' ').toStdString();
    }
    // The supply select at level 0 returns the one stock row. The adjust select only has to run
    // without an error.
    EXPECT_EQ(Rows(BuildLevelSupplySelectSQL(0)).size(), 1);
    Ok(BuildLevelAdjustSelectSQL(0));
}

// Runs the planner on one level from rows built in memory, then checks what its three write-back
// statements leave: the stock's allotment, the planned supply with its kept adjustment, the record
// of that adjustment, and the demand plan that later readers join.
TEST_F(EngineSql, LevelWriteBacksAndPlannedSupplies)
{
    // Three needs of X under the lot rule, and a stock of 4 that covers part of the first.
    // The first demand's row is dated a day before the plan's date of it, its
    // bill date with it; the fourth is one no level plans.
    Ok("insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdBillDate, DmdNeedQty, DmdQty) values "
       "(2, 12, 'X', '20240409', '20240409', 124, 124)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdBillDate, DmdNeedQty, DmdQty) values "
       "(2, 12, 'X', '20240410', '20240401', 25, 25)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdNeedQty, DmdQty) values "
       "(3, 12, 'X', '20240417', 20, 20)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdBillDate, DmdNeedQty, DmdInvQty, "
       "DmdQty) values (1, 12, 'Y', '20240402', '20240402', 9, 7, 9)\r"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupQty, SupRestQty, SupBillQty) values "
       "(0, 16, 'X', '20240331', 4, 4, 4)");
    // These are the three demands of X as the level select would give them, with DmdIID 1 to 3
    // following the order of the inserts. The fourth demand, of Y, is not handed to the planner,
    // so its row keeps its own figures.
    std::vector<TMRPLevelDemandRow> dmds;
    const std::int64_t days[] = {Day(2024, 4, 10), Day(2024, 4, 10), Day(2024, 4, 17)};
    const double qty[] = {124, 25, 20};
    for (int i = 0; i < 3; ++i) {
        TMRPLevelDemandRow r;
        r.DmdIID = i + 1;
        r.DmdBillType = 12;
        r.Item.ItmID = "X";
        r.DmdQty = r.DmdBillQty = qty[i];
        r.DmdDate = double(days[i]);
        r.DmdPeriod = i < 2 ? 2 : 3;
        // Type 58, as the planned supply of an item of MRP type 1 in the test above. The kept type
        // adjustment below is what makes the written planned supply type 42. The quote in the note
        // has to survive being written as SQL text.
        r.DmdSupType = 58;
        r.DmdNote = "it's";
        // CareItemLotRule is set below, so these two settings decide the planned supply's bill
        // quantity, 260 in the result.
        r.ItmMinQty = 100;
        r.ItmLotQty = 30;
        dmds.push_back(r);
    }
    TMRPLevelSupplyRow s;
    s.SupIID = 1;
    s.SupBillType = 16;
    s.Item.ItmID = "X";
    s.SupRestQty = s.SupBillQty = 4;
    s.SupDate = double(Day(2024, 3, 31));
    // An adjustment of X kept from an earlier run, of type 42 and 5 more. The options keep its
    // type and its quantity, so the planned supply is written with type 42 and SupQty = 260 + 5 =
    // 265.
    TMRPLevelAdjustRow adj;
    adj.Item.ItmID = "X";
    adj.SupBillType = 42;
    adj.SupAdjQty = 5;
    TMRPLevelPlanner::TOptions o;
    o.MpsPeriods = Weeks();
    o.CareItemLotRule = true;
    o.HasAdjustQuery = o.AKeepTypeAdjusts = o.AKeepQtyAdjusts = true;
    TMRPLevelPlanner p(o);
    QStringList executed;
    // Run hands each statement text to the callback, which runs it at once on conn. Everything
    // this level writes takes exactly three statements.
    p.Run(dmds, {s}, {}, {adj}, [&](const QString& sql) {
        executed << sql;
        Ok(sql);
    });
    ASSERT_EQ(executed.size(), 3);
    // The stock's 4 goes to demand 1 (SupIID 1 to DmdIID 1) as a plain, untracked allotment.
    EXPECT_EQ(Rows("select AltSupIID, AltDmdIID, AltQty, AltTrack, AltIsRepl from #QZ_MRP_Allots"),
              QStringList{"1|1|4.00000000|0|0"});
    // The stock is used up: allotted 4, rest 0, and the hint puts all 4 in period 02.
    EXPECT_EQ(Rows("select SupQty, SupAllotQty, SupRestQty, SupHints from #QZ_MRP_Supplies where SupIID=1"),
              QStringList{"4.00000000|4.00000000|0.00000000|02=4"});
    // The planned supply is SupIID 2, since the stock was 1. Its 265 meets needs of 120 (124 less
    // the 4 of stock) + 25 + 20 = 165, which leaves 265 − 165 = 100 unallotted. SupPDmdIID names
    // demand 1, no department or supplier is written, and the note comes through with its quote
    // intact.
    EXPECT_EQ(Rows("select SupBillType, SupBillQty, SupAdjQty, SupQty, SupAllotQty, SupRestQty, SupPDmdIID, "
                   "SupDeptID, SupSuppID, SupNote, SupHints from #QZ_MRP_Supplies where SupIID=2"),
              QStringList{"42|260.00000000|5.00000000|265.00000000|165.00000000|100.00000000|1|NULL|NULL|it's|"
                          "02=165\r\n03=100"});
    // The adjustment record keeps the planned supply's IID, type and quantity as written: 2, 42,
    // 265.
    EXPECT_EQ(Rows("select AdjSupIID, AdjOldType, AdjOldQty from #QZ_MRP_SupAdjusts"),
              QStringList{"2|42|265.00000000"});
    // Every reader after the level sees the demands through the level's
    // figures: a bill date that was the demand's date moves with it, and a
    // demand the level did not plan keeps its own figures.
    const untMRPNarrowTables::TNarrowTables plan = {&untMRPDemandPlan::DemandPlanTable()};
    QString columns = QStringLiteral("DmdIID");
    for (const char* c : {"DmdPeriod", "DmdDate", "DmdInvQty", "DmdPPPQty1", "DmdPDmdIID1", "DmdQty", "DmdBillDate"})
        columns += QStringLiteral(", ") + untMRPNarrowTables::ColumnSQL(plan, QLatin1String(c));
    EXPECT_EQ(Rows("select " + columns + " from #QZ_MRP_Demands" + untMRPNarrowTables::JoinsSQL(plan) +
                   " order by DmdIID"),
              (QStringList{"1|2|20240410|4.00000000|120.00000000|1|0.00000000|20240410",
                           "2|2|20240410|0.00000000|25.00000000|1|0.00000000|20240401",
                           "3|3|20240417|0.00000000|20.00000000|1|0.00000000|NULL",
                           "4|1|20240402|7.00000000|NULL|NULL|9.00000000|20240402"}));
}

TEST_F(EngineSql, BulkWritesLeaveTheSameRowsAsTheTexts)
{
    // One level written twice, as SQL texts here and as rows of prepared
    // statements on a second account set: every row of the tables it writes
    // must match. Items A and C keep an adjustment, B does not, so plain and
    // adjusted planned supplies alternate; texts carry quotes and Chinese.
    auto bulkConn = kvtsql::Connection::create(dir.filePath(QStringLiteral("bulk.db")));
    const QString seed =
        "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdBillDate, DmdNeedQty, DmdQty) values "
        "(2, 12, 'A', '20240410', '20240410', 124.125, 124.125)\r"
        "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdBillDate, DmdNeedQty, DmdQty) values "
        "(2, 12, 'B', '20240410', '20240401', 25, 25)\r"
        "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdNeedQty, DmdQty) values "
        "(3, 12, 'C', '20240417', 20, 20)\r"
        "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupQty, SupRestQty, SupBillQty) values "
        "(0, 16, 'A', '20240331', 4, 4, 4)\r"
        "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupQty, SupRestQty, SupBillQty) values "
        "(0, 16, 'B', '20240331', 0.33333333, 0.33333333, 0.33333333)";
    Ok(seed);
    for (const kvtsql::BatchResult& r : {bulkConn->execute(Schema()), bulkConn->execute(seed)})
        ASSERT_TRUE(r.errors.isEmpty()) << Errors(r).toStdString();

    // Demand 1's 124.125 has three decimals and supply 2's 0.33333333 has all eight, so both ways
    // must carry the figures' decimals through unchanged.
    const struct { const char* item; int iid; std::int64_t day; int period; double qty; } needs[] = {
        {"A", 1, Day(2024, 4, 10), 2, 124.125}, {"B", 2, Day(2024, 4, 10), 2, 25}, {"C", 3, Day(2024, 4, 17), 3, 20}};
    std::vector<TMRPLevelDemandRow> dmds;
    for (const auto& n : needs) {
        TMRPLevelDemandRow r;
        r.DmdIID = n.iid;
        r.DmdBillType = 12;
        r.Item.ItmID = n.item;
        // Non-ASCII property text, plus a quote in both the note and the BOM id. A text statement
        // must quote and escape these, while a bulk statement passes them as parameters, and the
        // rows must still come out equal.
        r.ItmProp[0] = QStringLiteral("蓝色");
        r.DmdQty = r.DmdBillQty = n.qty;
        r.DmdDate = double(n.day);
        r.DmdPeriod = n.period;
        r.DmdSupType = 58;
        r.DmdNote = QStringLiteral("it's 急单");
        // Only demand 3 has its BOM locked, so both values of the flag get written.
        r.DmdBomLocked = n.iid == 3;
        r.DmdBomID = QStringLiteral("B'1");
        r.ItmMinQty = 100;
        r.ItmLotQty = 30;
        dmds.push_back(r);
    }
    std::vector<TMRPLevelSupplyRow> sups;
    for (int i = 0; i < 2; ++i) {
        TMRPLevelSupplyRow s;
        s.SupIID = i + 1;
        s.SupBillType = 16;
        s.Item.ItmID = i == 0 ? "A" : "B";
        s.SupRestQty = s.SupBillQty = i == 0 ? 4 : 0.33333333;
        s.SupDate = double(Day(2024, 3, 31));
        sups.push_back(s);
    }
    std::vector<TMRPLevelAdjustRow> adjusts;
    for (const char* item : {"A", "C"}) {
        TMRPLevelAdjustRow adj;
        adj.Item.ItmID = item;
        adj.SupBillType = 42;
        adj.SupBomID = QStringLiteral("B9");
        adj.SupAdjQty = 5.5;
        adjusts.push_back(adj);
    }
    TMRPLevelPlanner::TOptions o;
    o.MpsPeriods = Weeks();
    o.CareItemLotRule = true;
    // AKeepBomAdjusts is on here as well, so all four keep settings are on and the adjustments'
    // BOM id B9 is in play.
    o.HasAdjustQuery = o.AKeepTypeAdjusts = o.AKeepBomAdjusts = o.AKeepQtyAdjusts = true;

    // Two planners with the same options run over the same rows. One writes texts to conn; the
    // other passes batches of parameterised statements, which are run on bulkConn.
    TMRPLevelPlanner texts(o);
    texts.Run(dmds, sups, {}, adjusts, [&](const QString& sql) { Ok(sql); });
    TMRPLevelPlanner bulk(o);
    int statements = 0;
    // Each batch is a list of statements, each with parameter names and types, one statement text,
    // and its rows of values. The declaration is built as "@name type, ..." in parameter order. A
    // statement with no rows still runs but is not counted.
    bulk.RunBulk(dmds, sups, {}, adjusts, [&](const std::vector<TMRPBulkStatement>& writes) {
        for (const TMRPBulkStatement& st : writes) {
            QStringList decl;
            for (int i = 0; i < st.ParamNames.size(); ++i)
                decl << st.ParamNames[i] + ' ' + st.ParamTypes[i];
            const kvtsql::BatchResult r = bulkConn->executeBulk(decl.join(", "), st.Statement, st.Rows);
            EXPECT_TRUE(r.errors.isEmpty()) << Errors(r).toStdString() << "\nin: " << st.Statement.toStdString();
            statements += st.Rows.isEmpty() ? 0 : 1;
        }
    });
    // At least five statements must have carried rows, one for each kind of write.
    EXPECT_GE(statements, 5); // allotments, supply updates, demand updates, plain and adjusted inserts

    // Every column of every table the level writes is compared as toString text, the same way on
    // both sides. A table empty on the text side fails, so no table passes by having nothing in
    // it. The rows come without an order by, so both sides rely on the engine returning a table's
    // rows in the same order.
    for (const char* table :
         {"#QZ_MRP_Allots", "#QZ_MRP_Supplies", "#QZ_MRP_SupAdjusts", "#QZ_MRP_Demands", "#QZ_MRP_DemandPlan"}) {
        SCOPED_TRACE(table);
        const QString sql = QStringLiteral("select * from %1").arg(QLatin1String(table));
        const kvtsql::BatchResult r = bulkConn->execute(sql);
        ASSERT_TRUE(r.errors.isEmpty() && !r.resultSets.isEmpty()) << Errors(r).toStdString();
        QStringList bulkRows;
        for (const auto& row : r.resultSets.last().rows) {
            QStringList f;
            for (const QVariant& v : row)
                f << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            bulkRows << f.join('|');
        }
        const kvtsql::BatchResult t = Ok(sql);
        QStringList textRows;
        for (const auto& row : t.resultSets.last().rows) {
            QStringList f;
            for (const QVariant& v : row)
                f << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            textRows << f.join('|');
        }
        EXPECT_FALSE(textRows.isEmpty());
        EXPECT_EQ(bulkRows, textRows);
    }
}

// Explodes the BOMs of level 0's planned production supplies through a registered QZ_MRP_GetBOM.
// It then writes each line's need through the bulk insert into #QZ_MRP_LineQty and makes the
// component demands from those needs.
TEST_F(EngineSql, BomExplosionInsertsEachLineAtItsOwnNeed)
{
    // C3 is on whole units with loss type 1, C1 has MRP group 9, and the unit DOZ holds 12.
    // Supplies 1 and 3 are planned production (42) of P with BOM B1; supply 2 is a planned
    // purchase (58) of P with the same BOM. Supply 1 carries a group, an origin and a draw date,
    // which its component demands take on.
    Ok("insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('P', 'P-1', 'p', 2)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('C1', 'C-1', 'c1', 2)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('C2', 'C-2', 'c2', 2)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('C3', 'C-3', 'c3', 0)\r"
       "insert QZ_MRP_ItemSetting (ItmID, ItmPutInteger, ItmPutLossType) values ('C3', 1, 1)\r"
       "insert QZ_MRP_ItemSetting (ItmID, ItmMrpGroup) values ('C1', 9)\r"
       "insert QZ_Base_Unit (UntID, UntFactor) values ('DOZ', 12)\r"
       "insert #QZ_MRP_ItemLowestCode values ('P', 0)\r"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupDrawDate, SupQty, SupRestQty, "
       "SupAllotQty, SupBomType, SupBomID, SupPDmdIID, SupGroupType, SupGroupNo, SupOrigType, SupOrigTag) values "
       "(2, 42, 'P', '20240410', '20240405', 100, 0, 100, 1, 'B1', 7, 2, 'SO-9', 2, 'tag')\r"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupDrawDate, SupQty, SupRestQty, "
       "SupAllotQty, SupBomType, SupBomID, SupPDmdIID) values (2, 58, 'P', '20240410', '20240405', 100, 0, 100, 1, "
       "'B1', 8)\r"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupDrawDate, SupQty, SupRestQty, "
       "SupAllotQty, SupBomType, SupBomID, SupPDmdIID) values (3, 42, 'P', '20240417', '20240412', 30, 0, 30, 1, "
       "'B1', 9)");
    // The bill of P as the ERP may give it: C1 on line 1, then a phantom's
    // lines carrying its line 2 (C2, C3, and C2 again at another quantity),
    // and two lines without a line number.
    kvtsql::replaceProcedure(QStringLiteral("QZ_MRP_GetBOM"), [](kvtsql::ProcedureCall& call) {
        QString sql;
        const char* lines[][4] = {{"1", "C1", "1", "null"}, {"2", "C2", "2", "null"}, {"2", "C3", "3", "null"},
                                  {"2", "C2", "5", "'DOZ'"}, {"null", "C1", "7", "null"}, {"null", "C1", "0.5", "null"}};
        for (const auto& l : lines)
            sql += QStringLiteral("insert #QZ_MRP_BOM (BomType, BomID, BomNo, BomEntry, BomRole, BomItmID, BomFixed, "
                                  "BomPrdOkRate, BomLossRate, BomQty, BomUQty, BomUntID, BomBaseQty, BomPercent, "
                                  "BomOffsetDay) select BomType, BomID, 'BOM-1', %1, 0, '%2', 0, 100, 0, %3, %3, %4, 1, "
                                  "100, 0 from #QZ_MRP_RefGetBOM\r")
                       .arg(QLatin1String(l[0]), QLatin1String(l[1]), QLatin1String(l[2]), QLatin1String(l[3]));
        call.run(sql);
    });
    using namespace untMRPBom;
    // Fills #QZ_MRP_BOM for the parents of level 0 through the procedure above.
    Ok(BuildBomFetchSQL(0));
    // The exploded supplies once each, with the lines of their bill; the
    // planned purchase is no parent.
    EXPECT_EQ(Rows("select SupIID, SupQty, BomLines from (" + BuildExplodedParentsSelectSQL(0, 0, 0, 0) + ") as p"),
              (QStringList{"1|100.00000000|6", "3|30.00000000|6"}));
    // A page of them after a key.
    EXPECT_EQ(Rows("select SupIID from (" + BuildExplodedParentsSelectSQL(0, 0, 1, 1) + ") as p"), QStringList{"3"});
    // Their lines in the order of supply and line, a range of supplies at a time.
    const QStringList lines = Rows(BuildExplodedLinesSelectSQL(0, 0, 0, 3));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0].section('|', 0, 1), "1|1");
    EXPECT_EQ(lines[5].section('|', 0, 1), "1|6");
    EXPECT_EQ(lines[6].section('|', 0, 1), "3|1");
    // Row 3 (0-based) is the C2-by-the-dozen line: quantity and unit quantity 5, unit factor 12,
    // base 1, percent 100.
    EXPECT_TRUE(lines[3].contains("|5.00000000|5.00000000|12.00000000|1.00000000|100.00000000|")) << lines[3].toStdString();
    // Taking supply keys from 1 up to 3 leaves only supply 3's six lines.
    EXPECT_EQ(Rows(BuildExplodedLinesSelectSQL(0, 0, 1, 3)).size(), 6);

    // Each line gets the need written for it, even lines of one line number
    // and of one item; a supply's demands come in the order of its lines.
    QList<QList<QVariant>> needs;
    for (const QString& line : lines) {
        const int sup = line.section('|', 0, 0).toInt(), bom = line.section('|', 1, 1).toInt();
        needs.append({sup, bom, QString::number(sup * 100 + bom) + ".5", line.section('|', -1).toInt()});
    }
    const kvtsql::BatchResult w = conn->executeBulk("@SupIID int, @BomIID int, @Qty decimal(28,8), @MrpGroup int",
                                                    BuildLineQtyInsertSQL(), needs);
    ASSERT_TRUE(w.errors.isEmpty()) << Errors(w).toStdString();
    // Makes the component demands from the needs just written. Since no two needs are equal, the
    // check below shows that each line's own figure reached its own demand.
    Ok(BuildBomDemandInsertSQL(0, 0, "2"));
    // However the database goes through the supplies, each one's demands
    // come in the order of its lines.
    EXPECT_EQ(Rows("select DmdPSupIID, DmdItmID, isnull(DmdBillEntry,0), DmdBillQty, DmdNeedQty, DmdQty, DmdUnitQty from "
                   "#QZ_MRP_Demands order by DmdPSupIID, DmdIID"),
              (QStringList{"1|C1|1|101.50000000|101.50000000|101.50000000|1.00000000",
                           "1|C2|2|102.50000000|102.50000000|102.50000000|2.00000000",
                           "1|C3|2|103.50000000|103.50000000|103.50000000|3.00000000",
                           "1|C2|2|104.50000000|104.50000000|104.50000000|5.00000000",
                           "1|C1|0|105.50000000|105.50000000|105.50000000|7.00000000",
                           "1|C1|0|106.50000000|106.50000000|106.50000000|0.50000000",
                           "3|C1|1|301.50000000|301.50000000|301.50000000|1.00000000",
                           "3|C2|2|302.50000000|302.50000000|302.50000000|2.00000000",
                           "3|C3|2|303.50000000|303.50000000|303.50000000|3.00000000",
                           "3|C2|2|304.50000000|304.50000000|304.50000000|5.00000000",
                           "3|C1|0|305.50000000|305.50000000|305.50000000|7.00000000",
                           "3|C1|0|306.50000000|306.50000000|306.50000000|0.50000000"}));
    // The keys of a range of the new demands, with their parent and need.
    const QStringList keys = Rows(BuildComponentKeysSelectSQL(4, 7));
    ASSERT_EQ(keys.size(), 3);
    EXPECT_TRUE(keys[0].startsWith("5|") && keys[2].startsWith("7|"));
    // Entry 1 of supply 1 takes the supply's group type and number, the bill number BOM-1, and the
    // supply's draw date of 5 April rather than its date of 10 April.
    EXPECT_EQ(Rows("select DmdGroupType, DmdGroupNo, DmdBillNo, DmdDate from #QZ_MRP_Demands where DmdPSupIID=1 and "
                   "DmdBillEntry=1"),
              QStringList{"2|SO-9|BOM-1|20240405"});

    // A line without its need makes no demand (the run then finds a demand
    // missing among the keys it reads back and stops).
    Ok("delete #QZ_MRP_Demands\rdelete #QZ_MRP_LineQty where LqSupIID=3 and LqBomIID=4");
    Ok(BuildBomDemandInsertSQL(0, 0, "2"));
    // Five of supply 3's six lines make demands: the line without a need makes none, and the other
    // lines are unaffected.
    EXPECT_EQ(Rows("select count(*) from #QZ_MRP_Demands where DmdPSupIID=3"), QStringList{"5"});
    kvtsql::unregisterProcedure(QStringLiteral("QZ_MRP_GetBOM"));
}

// Two production orders of P at level 0, with component demands at level 1. WorkOutKit works out,
// from level 1 down to 0, how many parents each component's stock allows, and then how many each
// order can be kitted for.
TEST_F(EngineSql, KitQuantities)
{
    Ok("insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('P', 'P-1', 'p', 0)\r"
       "insert QZ_MRP_ItemSetting (ItmID, ItmPutInteger) values ('P', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('P', 0)\r"
       "insert #QZ_MRP_ItemLowestCode values ('C1', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('C2', 1)\r"
       // A production order of 10 P; components: 50 of C1 needed, 30 in stock; 20 of C2, 16 in stock.
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupBillQty, SupRestQty) values "
       "(2, 22, 'P', 10, 10, 10)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdPSupIID, DmdBillQty, DmdNeedQty, DmdQty, "
       "DmdInvQty) values (2, 84, 'C1', 1, 50, 50, 20, 30)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdPSupIID, DmdBillQty, DmdNeedQty, DmdQty, "
       "DmdInvQty) values (2, 84, 'C2', 1, 20, 20, 4, 16)\r"
       // Nothing of C3 in stock: its kit quantity would be negative.
       "insert #QZ_MRP_ItemLowestCode values ('C3', 1)\r"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupBillQty, SupRestQty) values "
       "(2, 22, 'P', 10, 20, 10)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdPSupIID, DmdBillQty, DmdNeedQty, DmdQty) "
       "values (2, 84, 'C3', 2, 10, 10, 10)");
    // Level 1 is the highest level used, and scheme setting 0 counts stock only. By the order-line
    // rule, parent − (need − available) × parent bill / line bill, C3 gets 10 − (10 − 0) × 20 / 10
    // = −10, which is raised to 0. Each rate is the kit over the parent's 10 as a percentage, so 6
    // gives 60.
    WorkOutKit(1, 0);
    // C1 allows 10 - 20*10/50 = 6 parents, C2 10 - 4*10/20 = 8; C3 would give -10.
    EXPECT_EQ(Rows("select DmdItmID, DmdASetQty, DmdASetRate from #QZ_MRP_Demands order by DmdItmID"),
              (QStringList{"C1|6.00000000|60.00000000", "C2|8.00000000|80.00000000", "C3|0.00000000|0.00000000"}));
    // The orders: as many as their scarcest component allows.
    EXPECT_EQ(Rows("select SupIID, SupDSetQty, SupDSetRate from #QZ_MRP_Supplies order by SupIID"),
              (QStringList{"1|6.00000000|60.00000000", "2|0.00000000|0.00000000"}));
}

// Rolls component kit quantities up into their supplies, level by level from 2 down to 0. Each
// supply takes the smallest kit quantity among its limiting components that have a bill quantity;
// when only non-limiting components remain, it takes its own quantity at 100. A supply with no
// component that has a bill quantity keeps its figures, so it stays NULL here.
TEST_F(EngineSql, SupplyKitFromComponentsByLevel)
{
    // Levels: P0 on 0, P1 on 1, Z (no rows) on 2; the components C and S (never limits a kit) on
    // no level, so their given kit quantities stand; X has no level.
    Ok("insert QZ_MRP_ItemSetting (ItmID, ItmSuitSkip) values ('S', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('P0', 0)\r"
       "insert #QZ_MRP_ItemLowestCode values ('P1', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('Z', 2)");
    struct Line {
        const char* item;
        const char* billQty;
        const char* kitQty;
        const char* kitRate;
    };
    struct Case {
        const char* what;
        const char* item;
        const char* parentDemand; // SupPDmdIID
        std::vector<Line> lines;
        const char* expected; // SupDSetQty|SupDSetRate
    };
    // In the first case the smaller of 4 and 6 wins. In the second S is skipped, so C's 3 stands.
    // A component with no kit figure counts as 0. X, on no level, is reached at level 0 through
    // its negative parent demand.
    const Case cases[] = {
        {"the scarcest component of a top supply", "P0", "null", {{"C", "5", "4", "40"}, {"C", "5", "6", "60"}},
         "4.00000000|40.00000000"},
        {"a supply without a parent demand on a lower level", "P1", "-1", {{"C", "5", "3", "30"}, {"S", "5", "1", "10"}},
         "3.00000000|30.00000000"},
        {"a component without a kit quantity", "P1", "5", {{"C", "5", "null", "null"}}, "0.00000000|0.00000000"},
        {"an item without a level and without a parent demand", "X", "-1", {{"C", "5", "7", "70"}},
         "7.00000000|70.00000000"},
        {"only components that never limit", "P0", "null", {{"S", "5", "1", "10"}}, "10.00000000|100.00000000"},
        {"a component without a bill quantity", "P0", "null", {{"C", "0", "1", "10"}}, "NULL|NULL"},
    };
    int sup = 0;
    for (const Case& c : cases) {
        ++sup;
        // Supply IIDs follow the cases from 1, as the identity numbers them, so sup is each case's
        // supply and its lines' DmdPSupIID.
        Ok(QStringLiteral("insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupBillQty, SupRestQty, "
                          "SupPDmdIID) values (2, 42, '%1', 10, 10, 0, %2)")
               .arg(c.item, c.parentDemand));
        for (const Line& l : c.lines)
            Ok(QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdPSupIID, DmdBillQty, "
                              "DmdNeedQty, DmdQty, DmdASetQty, DmdASetRate) values (2, 92, '%1', %2, %3, %3, %3, %4, %5)")
                   .arg(l.item)
                   .arg(sup)
                   .arg(l.billQty, l.kitQty, l.kitRate));
    }
    // Level 2 is the highest; Z has no rows. The roll-up then runs at levels 1 and 0, where P1 and
    // P0 sit.
    WorkOutKit(2, 0);
    const QStringList rows = Rows("select SupDSetQty, SupDSetRate from #QZ_MRP_Supplies order by SupIID");
    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rows[int(i)].toStdString(), cases[i].expected) << cases[i].what;
}

// Demand kit quantities at level 1 for each kind of demand. The parents are at level 0 with whole
// units (P), two decimals (Q), or no item figures at all (Z).
TEST_F(EngineSql, KitQuantitiesByKindOfDemand)
{
    // Parents: P demands whole units, Q keeps two decimals.
    Ok("insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('P', 'P-1', 'p', 0)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('Q', 'Q-1', 'q', 2)\r"
       "insert QZ_MRP_ItemSetting (ItmID, ItmPutInteger) values ('P', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('P', 0)\r"
       "insert #QZ_MRP_ItemLowestCode values ('Q', 0)\r"
       "insert #QZ_MRP_ItemLowestCode values ('M', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('C1', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('C2', 2)");
    struct Supply {
        const char* item;
        const char* qty;
    };
    // 1: planned 10 P, 2: planned 10 Q, 3: nothing left of P, 4: an order of 3 P, 5: planned 3 Z
    // (an item without master data or settings).
    const Supply supplies[] = {{"P", "10"}, {"Q", "10"}, {"P", "0"}, {"P", "3"}, {"Z", "3"}};
    // Inserted in order, so these are SupIID 1 to 5, as the cases' parent column names them.
    for (const Supply& sp : supplies)
        Ok(QStringLiteral("insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupBillQty, SupRestQty) "
                          "values (2, 42, '%1', %2, %2, 0)")
               .arg(sp.item, sp.qty));
    struct Case {
        const char* what;
        int billType;
        const char* item;
        const char* parent; // DmdPSupIID or null
        const char* billQty;
        const char* needQty;
        const char* invQty;
        const char* expected; // DmdASetQty|DmdASetRate
    };
    // Traced with KitStatements::DemandKit at setting 0, where available means stock. A main
    // demand gets its stock: 6 of 8 is 75. A planned line gets available × parent / need, cut to
    // the parent's places: 30 × 10 / 40 = 7.5 → 7, at rate 70. For Q it is 10 × 10 / 30 → 3.33, at
    // rate 33.30. An order line gets 10 − (40 − 30) × 10 / 40 = 7.5 → 7.
    const Case cases[] = {
        {"main demand: what is in stock", 2, "M", "null", "8", "8", "6", "6.00000000|75.00000000"},
        {"main demand needing nothing", 2, "M", "null", "0", "0", "6", "NULL|NULL"},
        {"planned line cut to whole parents", 92, "C1", "1", "40", "40", "30", "7.00000000|70.00000000"},
        {"planned line cut to the parent's decimals", 92, "C1", "2", "30", "30", "10", "3.33000000|33.30000000"},
        {"planned line with nothing available", 92, "C1", "1", "40", "40", "null", "NULL|0.00000000"},
        {"planned line of a parent with nothing left", 92, "C1", "3", "5", "5", "5", "0.00000000|NULL"},
        {"order line without a bill quantity", 84, "C1", "4", "0", "3", "1", "NULL|0.00000000"},
        {"rate rounded to two places", 92, "C1", "4", "3", "3", "1", "1.00000000|33.33000000"},
        {"line of another level", 94, "C2", "1", "5", "5", "5", "NULL|NULL"},
        {"order line: the parents its missing part leaves", 84, "C1", "1", "40", "40", "30", "7.00000000|70.00000000"},
        {"planned line of a parent without item figures", 92, "C1", "5", "9", "9", "1", "0.33333300|11.11000000"},
    };
    for (const Case& c : cases)
        Ok(QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdPSupIID, DmdBillQty, DmdNeedQty, "
                          "DmdQty, DmdInvQty) values (2, %1, '%2', %3, %4, %5, %5, %6)")
               .arg(c.billType)
               .arg(c.item, c.parent, c.billQty, c.needQty, c.invQty));
    // Level 1 alone: the supplies are on level 0 and have no served demands or allotments.
    WorkOutKit(1, 0);
    // Rows come back in insert order, so row i is case i. A line with nothing available keeps a
    // null kit with rate 0, and a parent of 0 gives kit 0 with no rate. Z has no master row, so
    // its places default to 8, but 1 × 3 / 9 carries only six places: 0.333333, at rate 11.11.
    const QStringList rows = Rows("select DmdASetQty, DmdASetRate from #QZ_MRP_Demands order by DmdIID");
    ASSERT_EQ(rows.size(), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rows[int(i)], cases[i].expected) << cases[i].what;
}

// Each scheme setting counts more as available. Setting 0 counts stock alone (1). Setting 1 adds
// what passed inspection (1 + 2). Setting 2 adds purchase orders instead (1 + 3). Setting 3 adds
// orders and requests (1 + 3 + 4). With need and parent both 10, the line's kit equals the main
// demand's, and the rate is ten times it.
TEST_F(EngineSql, KitQuantitiesCountWhatTheSchemeTakesAsAvailable)
{
    // A main demand of 10 and a planned line of 10 for 10 P; of each 1 is in stock, 2 passed
    // inspection, 3 are on purchase orders, 4 on purchase requests.
    Ok("insert QZ_MRP_ItemSetting (ItmID, ItmPutInteger) values ('P', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('M', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('C', 1)\r"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupBillQty, SupRestQty) values "
       "(2, 42, 'P', 10, 10, 0)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdPSupIID, DmdBillQty, DmdNeedQty, DmdQty, DmdInvQty, "
       "DmdPChkQty, DmdPOQty, DmdPRQty) values (2, 2, 'M', null, 10, 10, 10, 1, 2, 3, 4)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdPSupIID, DmdBillQty, DmdNeedQty, DmdQty, DmdInvQty, "
       "DmdPChkQty, DmdPOQty, DmdPRQty) values (2, 92, 'C', 1, 10, 10, 10, 1, 2, 3, 4)");
    const struct {
        int suites;
        QStringList expected; // DmdASetQty|DmdASetRate of the main demand and of the line
    } cases[] = {
        {0, {"1.00000000|10.00000000", "1.00000000|10.00000000"}},
        {1, {"3.00000000|30.00000000", "3.00000000|30.00000000"}},
        {2, {"4.00000000|40.00000000", "4.00000000|40.00000000"}},
        {3, {"8.00000000|80.00000000", "8.00000000|80.00000000"}},
    };
    for (const auto& c : cases) {
        // The available figure starts from the demand's current DmdASetQty. Without clearing it,
        // each setting would add onto the previous setting's result.
        Ok("update #QZ_MRP_Demands set DmdASetQty=null, DmdASetRate=null");
        WorkOutKit(1, c.suites);
        EXPECT_EQ(Rows("select DmdASetQty, DmdASetRate from #QZ_MRP_Demands order by DmdIID"), c.expected)
            << "scheme setting " << c.suites;
    }
}

// The kit quantities worked out in memory are the statements' figures, row
// for row, where the decimal rules bite: quotients of long decimals cut to
// whole units, to 2 and to 8 places, negative availability, items that never
// limit a kit, a supply without a parent demand, credits of planned supplies
// and of allotments (a substitute's share), and each setting of what counts
// as available.
TEST_F(EngineSql, KitInMemoryIsTheStatementsFigureForFigure)
{
    // P whole units, Q 2 places, R 8, S1 3, N no master row (8), W 2 places but whole units;
    // K never limits a kit; X has no level.
    Ok("insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('P', 'P', 'p', 0)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('Q', 'Q', 'q', 2)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('R', 'R', 'r', 8)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('S1', 'S1', 's', 3)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmDecimal) values ('W', 'W', 'w', 2)\r"
       "insert QZ_MRP_ItemSetting (ItmID, ItmPutInteger) values ('P', 1)\r"
       "insert QZ_MRP_ItemSetting (ItmID, ItmPutInteger) values ('W', 1)\r"
       "insert QZ_MRP_ItemSetting (ItmID, ItmSuitSkip) values ('K', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('P', 0)\r"
       "insert #QZ_MRP_ItemLowestCode values ('Q', 0)\r"
       "insert #QZ_MRP_ItemLowestCode values ('R', 0)\r"
       "insert #QZ_MRP_ItemLowestCode values ('N', 0)\r"
       "insert #QZ_MRP_ItemLowestCode values ('W', 0)\r"
       "insert #QZ_MRP_ItemLowestCode values ('S1', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('M', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('C1', 2)\r"
       "insert #QZ_MRP_ItemLowestCode values ('C2', 2)\r"
       "insert #QZ_MRP_ItemLowestCode values ('K', 2)");
    struct Supply {
        int billType;
        const char* item;
        const char* qty;
        const char* parentDemand; // SupPDmdIID
        const char* served;       // SupPDmdIIDs
    };
    // Inserted in order as SupIID 1 to 10. SupPDmdIIDs lists, line by line, the demands a planned
    // supply serves; only supplies 6 and 7 carry such a list.
    const Supply supplies[] = {
        {22, "P", "7", "null", "null"},                                 // 1: an order of whole units
        {42, "Q", "10", "null", "null"},                                // 2
        {42, "R", "1", "null", "null"},                                 // 3
        {22, "R", "9", "null", "null"},                                 // 4: an order without components
        {24, "N", "5", "null", "null"},                                 // 5
        {42, "S1", "4", "-1", "'|4:01=1.5\r\n|4=9\r\n|5:01=10'"},       // 6: no parent demand, serves M
        {42, "P", "3", "null", "'|1:01=2\r\n|1:02=5'"},                 // 7: serves P
        {42, "W", "6", "null", "null"},                                 // 8
        {22, "X", "2", "-2", "null"},                                   // 9: no level, no parent demand
        {42, "Q", "7", "null", "null"},                                 // 10
    };
    for (const Supply& sp : supplies)
        Ok(QStringLiteral("insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupBillQty, SupRestQty, "
                          "SupPDmdIID, SupPDmdIIDs) values (2, %1, '%2', %3, %3, 0, %4, %5)")
               .arg(sp.billType)
               .arg(sp.item, sp.qty, sp.parentDemand, sp.served));
    struct Demand {
        const char* billType;
        const char* item;
        const char* parent; // DmdPSupIID
        const char* billQty;
        const char* needQty;
        const char* inv, *pchk, *po, *pr;
    };
    // Inserted in order as DmdIID 1 to 21. The lines of order 1 and the lines after them point at
    // their parent through DmdPSupIID.
    const Demand demands[] = {
        {"2", "P", "null", "10", "10", "1", "null", "null", "null"},    // 1
        {"2", "R", "null", "8", "8", "0", "null", "null", "null"},      // 2: an allotment's credit
        {"2", "Q", "null", "4", "4", "-3", "null", "null", "null"},     // 3: a substitute's share, below zero
        {"2", "M", "null", "12", "12", "1", "2", "3", "4"},             // 4: a planned supply's credit
        {"2", "M", "null", "0", "0", "1", "null", "null", "null"},      // 5: credited, needs nothing
        {"null", "M", "null", "5", "5", "1", "null", "null", "null"},   // 6: no bill type
        {"84", "C1", "1", "10", "4", "3", "null", "null", "null"},      // order lines of 1
        {"84", "K", "1", "5", "5", "null", "null", "null", "null"},
        {"84", "C2", "1", "0", "2", "1", "null", "null", "null"},       // no bill quantity
        {"92", "C2", "2", "3", "3", "1", "null", "null", "null"},       // 10/3 on 2 places
        {"92", "C1", "3", "3", "3", "1", "null", "null", "null"},       // 1/3 on 8 places
        {"84", "C1", "5", "50", "50", "null", "null", "null", "null"},  // nothing left of the order
        {"82", "C2", "5", "10", "20", "1", "null", "null", "null"},     // below zero, cut to 0
        {"94", "C2", "6", "8", "8", "2", "1", "1", "1"},                // each setting counts more
        {"94", "K", "6", "8", "8", "null", "null", "null", "null"},
        {"92", "C1", "7", "7", "7", "5", "null", "null", "null"},       // 15/7 whole
        {"92", "C1", "8", "4", "4", "3", "null", "null", "null"},       // 4.5 whole
        {"84", "C2", "9", "4", "4", "1", "null", "null", "null"},
        {"92", "C1", "10", "9", "9", "1", "null", "null", "null"},      // 7/9 on 2 places
        {"92", "C1", "99", "2", "2", "1", "null", "null", "null"},      // a supply no longer there
        {"92", "C2", "2", "0", "0", "null", "null", "null", "null"},    // needs nothing
    };
    for (const Demand& d : demands)
        Ok(QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdPSupIID, DmdBillQty, DmdNeedQty, "
                          "DmdQty, DmdInvQty, DmdPChkQty, DmdPOQty, DmdPRQty) values (2, %1, '%2', %3, %4, %5, %5, %6, %7, "
                          "%8, %9)")
               .arg(d.billType, d.item, d.parent, d.billQty, d.needQty, d.inv, d.pchk, d.po, d.pr));
    // Supply 4 (9 of R, with no components) is allotted to demands 2 and 3, the second as a
    // substitute with 3 replaced. Supply 1 is allotted to demand 1 twice, once with a quantity of
    // 0.
    Ok("insert #QZ_MRP_Allots (AltSupIID, AltDmdIID, AltQty, AltIsRepl, AltReplQty) values (4, 2, 5, 0, null)\r"
       "insert #QZ_MRP_Allots (AltSupIID, AltDmdIID, AltQty, AltIsRepl, AltReplQty) values (4, 3, 6, 1, 3)\r"
       "insert #QZ_MRP_Allots (AltSupIID, AltDmdIID, AltQty, AltIsRepl, AltReplQty) values (1, 1, 3, 0, null)\r"
       "insert #QZ_MRP_Allots (AltSupIID, AltDmdIID, AltQty, AltIsRepl, AltReplQty) values (1, 1, 0, 0, null)");
    // Both kinds of row in one list: all demands by DmdIID, then all supplies by SupIID. So
    // rows[i] for i below 21 is demand i + 1, and rows[21 + j] is supply j + 1.
    const QString figures = "select 'D', DmdIID, DmdASetQty, DmdASetRate from #QZ_MRP_Demands union all select 'S', "
                            "SupIID, SupDSetQty, SupDSetRate from #QZ_MRP_Supplies order by 1, 2";
    const QString reset = "update #QZ_MRP_Demands set DmdASetQty=null, DmdASetRate=null\r"
                          "update #QZ_MRP_Supplies set SupDSetQty=null, SupDSetRate=null";
    for (int suites = 0; suites <= 3; ++suites) {
        Ok(reset);
        // The statements run first. Then the figures are cleared again, and the in-memory way runs
        // over the very same rows.
        KitByStatements(2, suites);
        const QStringList expected = Rows(figures);
        Ok(reset);
        WorkOutKit(2, suites);
        const QStringList rows = Rows(figures);
        EXPECT_EQ(rows, expected) << "scheme setting " << suites;
        if (suites != 0)
            continue;
        // where the rules bite
        const QStringList picked = {rows[1], rows[2], rows[3], rows[9], rows[10], rows[12], rows[15], rows[16],
                                    rows[18], rows[19], rows[24], rows[27]};
        EXPECT_EQ(picked, (QStringList{
                              "D|2|5.00000000|62.50000000",      // the allotment's 5 of 8
                              "D|3|-1.00000000|-25.00000000",    // 2 of the substitute's 4 less 3
                              "D|4|2.00000000|16.67000000",      // the planned supply's 1 (of 1.5) and 1 in stock
                              "D|10|3.33000000|33.30000000",     // 10/3 cut to 2 places
                              "D|11|0.33333300|33.33000000",     // 1/3 on the quotient's 6 places
                              "D|13|0.00000000|0.00000000",      // below zero
                              "D|16|2.00000000|66.67000000",     // 15/7 cut to whole units
                              "D|17|4.00000000|66.67000000",     // 4.5 cut to whole units
                              "D|19|0.77000000|11.00000000",     // 7/9 cut to 2 places
                              "D|20|0.00000000|NULL",            // no parent supply: no rate
                              "S|4|9.00000000|100.00000000",     // an order without components
                              "S|7|2.00000000|66.67000000"}));   // its one limiting line
    }
}

namespace {

// Rows of a select as the planner reads them.
template <typename Row, typename Reader>
std::vector<Row> ReadRows(const kvtsql::BatchResult& r, Reader read)
{
    std::vector<Row> rows;
    if (r.resultSets.isEmpty())
        return rows;
    const kvtsql::ResultSet& rs = r.resultSets.last();
    static const QVariant null;
    for (const auto& values : rs.rows) {
        rows.push_back(read([&](const QString& name) -> const QVariant& {
            for (int i = 0; i < rs.columns.size(); ++i)
                if (rs.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                    return values[i];
            return null;
        }));
    }
    return rows;
}

} // namespace

// Codes the engine matches or orders in memory (a parent's pre-lead time, the
// level's items cut into parts) must meet as the database's join and order by
// meet them: case, trailing blanks, letters beyond ASCII, other blanks.
TEST_F(EngineSql, CodesMatchInMemoryAsInTheDatabase)
{
    using namespace untMRPLevelSelects;
    const struct {
        QString a, b;
    } cases[] = {
        {"P", "p  "},
        {"A", " A"},
        {"A\t", "A"},
        {QStringLiteral("A\u00A0"), "A"},
        {QStringLiteral("\u00C41"), QStringLiteral("\u00E41 ")},   // A/a with diaeresis
        {QStringLiteral("\u03A3"), QStringLiteral("\u03C2")},      // capital and final sigma
        {QStringLiteral("\u212A"), "k"},                           // Kelvin sign
        {QStringLiteral("\u1E9E"), QStringLiteral("\u00DF")},      // capital and small sharp s
        {"ss", QStringLiteral("\u00DF")},
        {QStringLiteral("\u0130"), "i"},                           // I with dot above
        {QStringLiteral("\U00010400"), QStringLiteral("\U00010428")}, // beyond the 16-bit plane
        {"1001", "10011"},
        {"a_", "A["},
        {"Z", QStringLiteral("\u00E4")},
    };
    // For each pair, the engine's join decides whether the two codes are one item, and every
    // in-memory comparison must agree with that decision.
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("[%1] [%2]").arg(c.a, c.b).toStdString());
        // Quotes are doubled so a code can go into an N'' literal as it stands.
        const QString a = QString(c.a).replace('\'', "''"), b = QString(c.b).replace('\'', "''");
        // The join the level's select made before the pre-lead time was looked up in memory.
        Ok(QStringLiteral("delete QZ_MRP_ItemSetting\rdelete #QZ_MRP_Supplies\r"
                          "insert QZ_MRP_ItemSetting (ItmID, ItmPreLeadTime) values (N'%1', 3)\r"
                          "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupQty, SupRestQty) values "
                          "(0, 42, N'%2', 1, 1)")
               .arg(a, b));
        // Gives 3 when the join matched the setting to the supply's code and 0 when it did not, so
        // joined[0] says what the database decided.
        const QStringList joined = Rows("select isnull(t.ItmPreLeadTime, 0) from #QZ_MRP_Supplies as p left join "
                                        "QZ_MRP_ItemSetting as t on p.SupItmID=t.ItmID");
        ASSERT_EQ(joined.size(), 1);
        // The pre-lead times are loaded from the settings' select as the engine gives them, then
        // looked up by the supply's spelling of the code.
        TPreLeadTimes preLead;
        const kvtsql::BatchResult settings = Ok(BuildPreLeadTimesSQL());
        ASSERT_FALSE(settings.resultSets.isEmpty());
        for (const auto& row : settings.resultSets.last().rows)
            preLead.Add(row[0].toString(), row[1].toInt());
        EXPECT_EQ(QString::number(preLead.Of(c.b)), joined[0]);
        // Folding both codes must give the same text exactly when the join matched.
        EXPECT_EQ(FoldedDBText(c.a) == FoldedDBText(c.b), joined[0] == "3");
        // the kit's lookup of a row's item, which folds the row's code without making its key
        EXPECT_EQ(FoldsToDBText(c.a, FoldedDBText(c.b)), joined[0] == "3");
        EXPECT_EQ(FoldsToDBText(c.b, FoldedDBText(c.a)), joined[0] == "3");
        // The order the level's items are read in.
        const QStringList order = Rows(QStringLiteral("select case when N'%1'<N'%2' then -1 when N'%1'>N'%2' then 1 "
                                                      "else 0 end")
                                           .arg(a, b));
        ASSERT_EQ(order.size(), 1);
        EXPECT_EQ(QString::number(CompareDBText(c.a, c.b)), order[0]);
    }
}

TEST_F(EngineSql, LevelFromSelectsToWriteBacks)
{
    // Item 1001 and 10011 side by side (a text key would misplace them), a
    // component demand split by its parent's periods, and a substitute.
    Ok("insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmDecimal) values ('1001', '1001', 'a', 1, 0)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmDecimal) values ('10011', '10011', 'b', 2, 2)\r"
       "insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmType, ItmDecimal) values ('S', 'S', 's', 1, 2)\r"
       "insert QZ_MRP_ItemSetting (ItmID, ItmPutInteger) values ('1001', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('1001', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('10011', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('S', 1)\r"
       "insert #QZ_MRP_ItemLowestCode values ('P', 0)\r"
       // The parent: a planned production supply of 7 spread over weeks 2 and 3.
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupDrawDate, SupLeadDays, SupQty, "
       "SupBillQty, SupRestQty, SupHints, SupPDmdIID) values (2, 42, 'P', '20240410', '20240408', 2, 7, 7, 0, "
       "'02=3\r\n03=4', 9)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdPSupIID, DmdDate, DmdBillQty, DmdNeedQty, "
       "DmdQty) values (2, 94, '1001', 1, '20240408', 4, 4, 4)\r"
       "insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, DmdDate, DmdBillQty, DmdNeedQty, DmdQty) values "
       "(2, 12, '10011', '20240409', 10, 10, 10)\r"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupQty, SupBillQty, SupRestQty) values "
       "(0, 16, '10011', '20240331', 3, 3, 3)\r"
       "insert #QZ_MRP_Supplies (SupPeriod, SupBillType, SupItmID, SupDate, SupQty, SupBillQty, SupRestQty) values "
       "(0, 16, 'S', '20240331', 8, 8, 8)");
    // Registered for the substitute lookup. Every demand of 10011 may take S at priority 1, at two
    // of S for one of 10011 (SubQty 1, SubRQty 2).
    kvtsql::replaceProcedure(QStringLiteral("QZ_MRP_GetItemSubsForMRPDemand"), [](kvtsql::ProcedureCall& call) {
        call.run("insert #QZ_MRP_ItemSubsForMRPDemand (DmdIID, SubGlobal, SubPriority, SubRItmID, SubQty, SubRQty) "
                 "select DmdIID, 0, 1, 'S', 1, 2 from #QZ_MRP_Demands where DmdItmID='10011'");
    });
    using namespace untMRPLevelSelects;
    // The level's three selects at level 1, read as the planner reads them. P's supply is on level
    // 0, so only the two stocks come back.
    const auto dmds = ReadRows<TMRPLevelDemandRow>(
        Ok(BuildLevelDemandSelectSQL(1, false, BuildTrackKeySQL(0, false))), ReadLevelDemandRow);
    const auto sups = ReadRows<TMRPLevelSupplyRow>(Ok(BuildLevelSupplySelectSQL(1)), ReadLevelSupplyRow);
    const auto subs = ReadRows<TMRPLevelSubstituteRow>(Ok(BuildLevelSubstituteSQL(1, 0)), ReadLevelSubstituteRow);
    ASSERT_EQ(dmds.size(), 2u);
    ASSERT_EQ(sups.size(), 2u);
    ASSERT_EQ(subs.size(), 1u);
    // The component demand of 1001 comes first and carries its parent, P's supply. Its date is
    // read as the day count of 8 April.
    EXPECT_TRUE(dmds[0].HasParent);
    EXPECT_EQ(dmds[0].DmdDate, double(Day(2024, 4, 8)));
    // The parent's pre-lead time is found by its code as the database
    // compares codes: another case and trailing blanks are the same item.
    {
        // The setting is stored as 'p  '. The delete below names 'p' and still removes it, because
        // the engine ignores case and trailing blanks there too.
        Ok("insert QZ_MRP_ItemSetting (ItmID, ItmPreLeadTime) values ('p  ', 2)\r"
           "insert QZ_MRP_ItemSetting (ItmID, ItmPreLeadTime) values ('S', 0)");
        TPreLeadTimes preLead;
        const kvtsql::BatchResult r = Ok(BuildPreLeadTimesSQL());
        ASSERT_FALSE(r.resultSets.isEmpty());
        for (const auto& row : r.resultSets.last().rows)
            preLead.Add(row[0].toString(), row[1].toInt());
        // PrdItmID is the parent's code as read. It is only compared here after trimming and
        // upper-casing, while Of finds 'p  ' by it as the database would.
        EXPECT_EQ(dmds[0].PrdItmID.trimmed().toUpper(), "P");
        EXPECT_EQ(preLead.Of(dmds[0].PrdItmID), 2);
        EXPECT_EQ(preLead.Of(QStringLiteral("S")), 0);
        Ok("delete QZ_MRP_ItemSetting where ItmID in ('p', 'S')");
    }
    // What the explosion works out for the parent's two pieces: 3 and 4 of P
    // issue 2 and 3 of 1001 (4 per 7), of which the demand of 4 takes 2 and 2;
    // both start the parent's two lead days before their due days.
    auto withPieces = dmds;
    withPieces[0].DmdPieces = {{.Period = 2, .Qty = 2, .Due = Day(2024, 4, 10)},
                               {.Period = 3, .Qty = 3, .Due = Day(2024, 4, 15)}};

    TMRPLevelPlanner::TOptions o;
    o.MpsPeriods = Weeks();
    // CareItemReplace is 1, and with it the results below show one replacement allotment taken
    // from S.
    o.CareItemReplace = 1;
    TMRPLevelPlanner p(o);
    p.Run(withPieces, sups, subs, {}, [&](const QString& sql) { Ok(sql); });
    // 1001: 3 of 7 parents give ceil(3*4/7)=2 at the start, the other 2 two days before week 3 (still
    // week 2): one planned purchase of 4. 10011: the rest 3 becomes a planned production order.
    EXPECT_EQ(Rows("select SupItmID, SupBillType, SupQty, SupPeriod, SupDate, SupPDmdIIDs from #QZ_MRP_Supplies "
                   "where SupIID>3 order by SupIID"),
              (QStringList{"1001|58|4.00000000|2|20240408||1:02=4", "10011|42|3.00000000|2|20240409||2:02=3"}));
    // The planner's Details hold three entries after this level.
    EXPECT_EQ(p.Details.size(), 3u);
    // 10011: 3 from its own stock, 7 from S at 1:2 (14 of the 8 there: 4 covered), 3 planned.
    EXPECT_EQ(Rows("select DmdItmID, DpInvQty, DpReplQty, DpPPPQty1, DpQty from #QZ_MRP_Demands join "
                   "#QZ_MRP_DemandPlan on DpIID=DmdIID order by DmdIID"),
              (QStringList{"1001|0.00000000|0.00000000|4.00000000|0.00000000",
                           "10011|7.00000000|4.00000000|3.00000000|0.00000000"}));
    // Both stocks are used up: 10011's 3 by its own demand, and all 8 of S as a replacement.
    EXPECT_EQ(Rows("select SupItmID, SupAllotQty, SupAReplQty, SupRestQty from #QZ_MRP_Supplies where SupBillType=16 "
                   "order by SupIID"),
              (QStringList{"10011|3.00000000|0.00000000|0.00000000", "S|8.00000000|8.00000000|0.00000000"}));
    EXPECT_EQ(Rows("select count(*) from #QZ_MRP_Allots where AltIsRepl<>0"), QStringList{"1"});
    kvtsql::unregisterProcedure(QStringLiteral("QZ_MRP_GetItemSubsForMRPDemand"));
}


namespace {

// The balance as one statement over the work tables: the rows of every group
// summed by the database. What the run works out in memory must be this, row
// for row and in this order.
QString BalanceStatementSQL()
{
    // d(codes) gives a demand's need when its bill type is in the list, else null; s(codes) gives
    // a supply's quantity the same way. A null bill type matches no list, so such a row adds to no
    // typed column but still adds to OutQ or InQ.
    auto d = [](const QString& codes) {
        return QStringLiteral("(case when DmdBillType in (%1) then DmdNeedQty end)").arg(codes);
    };
    auto s = [](const QString& codes) { return QStringLiteral("(case when SupBillType in (%1) then SupQty end)").arg(codes); };
    // Demand columns and their expressions pair up by position, as the supply ones do below. GInQ
    // and RInQ take the demand's group and replacement figures whatever its type, and OutQ takes
    // its whole need.
    const QStringList dCols = {"ForQ", "SOQ", "FreeQ", "NGInvQ", "GInQ", "RInQ", "SafeQ", "OODQ", "MODQ", "POODQ", "PMODQ",
                               "VirDQ", "OutQ"};
    const QStringList dExpr = {d("8"),  d("2, 4"),  d("12"), d("72"), "DmdGrpxQty", "DmdReplQty", d("74"),
                               d("82, 79"), d("84, 80"), d("92"), d("94"), d("96"), "DmdNeedQty"};
    // InQ is every supply's quantity. BalQ sums types 58, 52 and 42, which PPOQ, POOQ and PMOQ
    // then split out one type each. XQ gathers 54, 44, 62, 66 and 64.
    const QStringList sCols = {"InvQ", "POQ", "OOQ", "MOQ", "ChkQ", "PRQ", "ORQ", "MRQ", "GOutQ", "ROutQ", "BalQ", "PPOQ",
                               "POOQ", "PMOQ", "XQ", "InQ"};
    const QStringList sExpr = {s("16"), s("26, 28"), s("24"), s("22"), "SupChkQty", s("38"), s("36"), s("34"), "SupAGrpxQty",
                               "SupAReplQty", s("58, 52, 42"), s("58"), s("52"), s("42"), s("54, 44, 62, 66, 64"), "SupQty"};
    // Both selects give the same list of columns: the keys, then a DPi and SPi pair per property,
    // then the 13 demand and 16 supply figures, with each side null in the other's columns.
    // Keeping demand and supply properties in separate columns is what lets the grouping prefer
    // one over the other.
    QString dSel = "select DmdGroupType as GT, DmdGroupNo as GN, DmdItmID as IT, DmdItmProps as IP";
    QString sSel = "select SupGroupType, SupGroupNo, SupItmID, SupItmProps";
    for (int i = 1; i <= 10; ++i) {
        dSel += QStringLiteral(", DmdItmProp%1 as DP%1, null as SP%1").arg(i);
        sSel += QStringLiteral(", null, SupItmProp%1").arg(i);
    }
    for (int i = 0; i < dCols.size(); ++i) {
        dSel += QStringLiteral(", %1 as %2").arg(dExpr[i], dCols[i]);
        sSel += ", null";
    }
    for (int i = 0; i < sCols.size(); ++i) {
        dSel += QStringLiteral(", null as %1").arg(sCols[i]);
        sSel += ", " + sExpr[i];
    }
    dSel += " from #QZ_MRP_Demands with(nolock)";
    // Supplies of nothing are dropped before grouping. They add to no figure, and a group made
    // only of them never appears.
    sSel += " from #QZ_MRP_Supplies with(nolock) where SupQty<>0";
    QString props, propCols;
    for (int i = 1; i <= 10; ++i) {
        // A group's property is the demands' largest as the database compares texts. Only when no
        // demand has one does it take the supplies' largest.
        props += QStringLiteral("isnull(max(DP%1), max(SP%1)), ").arg(i);
        propCols += QStringLiteral("BalItmProp%1, ").arg(i);
    }
    auto z = [](const QString& c) { return QStringLiteral("isnull(sum(%1),0)").arg(c); };
    // Defines net = Out − In + Bal + X + GOut − GIn + ROut − RIn and end = In − Out + GIn − GOut +
    // RIn − ROut, reading each sum as 0 when it is null. For one demand of 10 and one stock of 4,
    // InQ is 4 and OutQ is 10, so net is 6 and end is −6.
    const QString net = QStringLiteral("%1-%2+%3+%4+%5-%6+%7-%8")
                            .arg(z("OutQ"), z("InQ"), z("BalQ"), z("XQ"), z("GOutQ"), z("GInQ"), z("ROutQ"), z("RInQ"));
    const QString end =
        QStringLiteral("%1-%2+%3-%4+%5-%6").arg(z("InQ"), z("OutQ"), z("GInQ"), z("GOutQ"), z("RInQ"), z("ROutQ"));
    // The insert's figure columns come from QtyColumns and pair with this select by position. The
    // stock figure is null only when the group has neither stock nor stock that is not good;
    // otherwise it is stock less that stock, so a group with only the latter gets its negative.
    // There is no order by, so BalIID follows the order the group by produces.
    return "insert #QZ_MRP_Balance (BalGroupType, BalGroupNo, BalItmID, BalItmProps, " + propCols +
           untMRPBalance::QtyColumns().join(", ") + ")\rselect GT, GN, IT, IP, " + props +
           "sum(ForQ), sum(SOQ), sum(FreeQ), (case when sum(InvQ) is null and sum(NGInvQ) is null then null "
           "else isnull(sum(InvQ),0)-isnull(sum(NGInvQ),0) end), sum(POQ), sum(OOQ), sum(MOQ), sum(GInQ), "
           "sum(RInQ), sum(ChkQ), sum(PRQ), sum(ORQ), sum(MRQ), sum(SafeQ), sum(OODQ), sum(MODQ), sum(GOutQ), "
           "sum(ROutQ), sum(POODQ), sum(PMODQ), sum(VirDQ), " +
           net + ", sum(BalQ), sum(PPOQ), sum(POOQ), sum(PMOQ), sum(XQ), " + end + "\rfrom (" + dSel + "\runion all\r" +
           sSel + ") as x group by GT, GN, IT, IP";
}

// Creates the balance table with an identity BalIID, so selects ordered by BalIID read the groups
// in insert order. Each QtyColumns entry becomes a decimal(28,8) column, which is where a sum
// beyond twenty integral digits overflows.
QString BalanceTableSQL()
{
    QString sql = "create table #QZ_MRP_Balance (BalIID int not null identity(1,1) primary key, BalGroupType tinyint not "
                  "null default(0), BalGroupNo nvarchar(100) not null default(''), BalItmID nvarchar(50) not null, "
                  "BalItmProps nvarchar(100) not null default(''), " +
                  Props10("BalItmProp", "nvarchar(80)");
    for (const QString& c : untMRPBalance::QtyColumns())
        sql += ", " + c + " decimal(28,8) null";
    return sql + ")";
}

// A demand or supply row of the cases below: what differs from one to the next.
struct TBalanceCaseRow {
    bool supply;
    int groupType;
    const char* groupNo;
    const char* item;
    const char* props;
    const char* prop1;  // SQL literal: 'x' or null
    const char* prop10; // SQL literal
    const char* billType;
    const char* qty;
    const char* chk;  // supplies only
    const char* grpx; // DmdGrpxQty, SupAGrpxQty
    const char* repl; // DmdReplQty, SupAReplQty
};

// A select's rows as the run's cursor gives them to the balance.
struct TBalanceRows {
    QList<QList<QVariant>> rows;
    qsizetype at = 0;
    int Count() const { return int(rows.size()); }
    bool Eof() const { return at >= rows.size(); }
    void Next() { ++at; }
    void First() { at = 0; }
    void Last() { at = rows.size() - 1; }
    bool Text(int c, QString& out) const
    {
        if (rows[at][c].isNull())
            return false;
        out = rows[at][c].toString();
        return true;
    }
    bool Number(int c, int& out) const
    {
        if (rows[at][c].isNull())
            return false;
        out = rows[at][c].toInt();
        return true;
    }
};

// The kit quantities' statements as they ran before the program worked the
// figures out itself: the oracle for its decimal rules.
namespace KitStatements {

// A is the expression for what counts as available to a demand; C is the condition that some part
// of it is positive.
struct TAvailable {
    QString A;
    QString C;
};
// Setting 0, and any setting below it, counts the kit already credited plus stock. Setting 1 adds
// what passed inspection, 2 adds purchase orders, and 3 or more adds purchase orders and requests.
// The random test also passes −1 and settings up to 5, which fall into these same branches.
TAvailable Available(int careItemSuites)
{
    TAvailable k;
    k.A = QStringLiteral("isnull(DmdASetQty,0)+isnull(DmdInvQty,0)");
    k.C = QStringLiteral("DmdASetQty>0 or DmdInvQty>0");
    if (careItemSuites == 1) {
        k.A += QStringLiteral("+isnull(DmdPChkQty,0)");
        k.C += QStringLiteral(" or DmdPChkQty>0");
    } else if (careItemSuites == 2) {
        k.A += QStringLiteral("+isnull(DmdPOQty,0)");
        k.C += QStringLiteral(" or DmdPOQty>0");
    } else if (careItemSuites >= 3) {
        k.A += QStringLiteral("+isnull(DmdPOQty,0)+isnull(DmdPRQty,0)");
        k.C += QStringLiteral(" or DmdPOQty>0 or DmdPRQty>0");
    }
    return k;
}

// The level's supplies take the smallest kit quantity and, separately, the smallest rate among
// their component demands that have a positive bill quantity. Components that never limit
// (ItmSuitSkip 1) give null and drop out of min, and a component with no kit counts as 0. If every
// component drops out, the supply gets its own quantity at 100. At level 0, supplies with a
// negative SupPDmdIID count as well, whatever their item's level.
QString SupplyFromComponents(int level)
{
    return QStringLiteral("update s set SupDSetQty=isnull(DmdASetQty, SupQty), SupDSetRate=isnull(DmdASetRate, 100) "
                          "from #QZ_MRP_Supplies as s join (select DmdPSupIID, DmdASetQty=min(case ItmSuitSkip when 1 "
                          "then null else isnull(DmdASetQty,0) end),DmdASetRate=min(case ItmSuitSkip when 1 then null "
                          "else isnull(DmdASetRate,0) end) from #QZ_MRP_Demands with(nolock) left join "
                          "QZ_MRP_ItemSetting as t with(nolock) on DmdItmID=t.ItmID where DmdPSupIID in (select SupIID "
                          "from #QZ_MRP_Supplies with(nolock) join #QZ_MRP_ItemLowestCode as l with(nolock) on "
                          "SupItmID=l.ItmID where LowestCode=")
           + QString::number(level)
           + (level == 0 ? QStringLiteral(" union all select SupIID from #QZ_MRP_Supplies with(nolock) where SupPDmdIID<0")
                         : QString())
           + QStringLiteral(") and DmdBillQty>0 group by DmdPSupIID) as d on SupIID=DmdPSupIID");
}

// Supplies of types 22 and 24 on the level with a positive quantity and no component demand at all
// are fully kitted: they get their own quantity at 100. Supply 4 of the figure test, 9 of R, comes
// out as 9 and 100 this way.
QString OrdersWithoutComponents(int level)
{
    return QStringLiteral("update s set SupDSetQty=SupQty, SupDSetRate=100 from #QZ_MRP_Supplies as s join "
                          "#QZ_MRP_ItemLowestCode as l with(nolock) on s.SupItmID=l.ItmID where LowestCode=%1 and "
                          "isnull(s.SupBillType,0) in (22, 24) and s.SupQty>0 and not exists (select 1 from "
                          "#QZ_MRP_Demands as d with(nolock) where d.DmdPSupIID=s.SupIID)")
        .arg(level);
}

// Selects the level's planned supplies (type 42 and above) that already have a positive kit, in
// SupIID order, with the text listing the demands they serve.
QString PlannedSelect(int level)
{
    return QStringLiteral("select SupIID, SupDSetQty, SupPDmdIIDs from #QZ_MRP_Supplies with(nolock) join "
                          "#QZ_MRP_ItemLowestCode as l with(nolock) on SupItmID=l.ItmID where LowestCode=%1 and "
                          "SupBillType>=42 and SupDSetQty>0 order by SupIID")
        .arg(level);
}

// Selects the allotments of the level's supplies that have a positive kit, by supply and then by
// allotment, so the credits come in a fixed order.
QString AllotSelect(int level)
{
    return QStringLiteral("select SupIID, SupDSetQty, AltDmdIID, AltQty, AltIsRepl, AltReplQty from #QZ_MRP_Supplies "
                          "with(nolock) join #QZ_MRP_ItemLowestCode as l with(nolock) on SupItmID=l.ItmID join "
                          "#QZ_MRP_Allots with(nolock) on SupIID=AltSupIID where LowestCode=%1 and SupDSetQty>0 "
                          "order by SupIID, AltIID")
        .arg(level);
}

// Builds the level's demand kit statement. A main demand (bill type below 82) gets what is
// available, A, at rate A × 100 / need to two places. An order line (82 or 84 with a bill
// quantity) gets parent − (need − A) × parent bill / line bill. A planned line (type above 84,
// with a need and something available) gets A × parent / need. Both kinds of line are cut to the
// parent's places after a negative is raised to 0, and any other line keeps its kit.
QString DemandKit(int level, int careItemSuites)
{
    const TAvailable k = Available(careItemSuites);
    // Places are 0 when the parent's item takes whole units, else its decimals, or 8 when it has
    // no master row. round with a non-zero third argument truncates, so 7.5 becomes 7, not 8.
    const QString places = QStringLiteral(
        "(case when (select ItmPutInteger from QZ_MRP_ItemSetting with(nolock) where ItmID=s.SupItmID)=1 then 0 else "
        "isnull((select ItmDecimal from QZ_Base_ItemMaster with(nolock) where ItmID=s.SupItmID),8) end)");
    auto cut = [&places](const QString& x) {
        return QStringLiteral("round((case when %1<0 then 0 else %1 end), %2, 1)").arg(x, places);
    };
    const QString orderLine = QStringLiteral("DmdBillType in (82, 84) and DmdBillQty>0");
    const QString plannedLine = QStringLiteral("DmdBillType>84 and DmdNeedQty>0 and (%1)").arg(k.C);
    const QString lineQty =
        QStringLiteral("(case when %1 then cast(%2 as decimal(28,8)) when %3 then cast(%4 as decimal(28,8)) "
                       "else DmdASetQty end)")
            .arg(orderLine,
                 cut(QStringLiteral("isnull(SupQty,0)-(isnull(DmdNeedQty,0)-(%1))*isnull(SupBillQty,0)/DmdBillQty")
                         .arg(k.A)),
                 plannedLine, cut(QStringLiteral("(%1)*isnull(SupQty,0)/DmdNeedQty").arg(k.A)));
    // A line's rate is its kit over the parent's quantity, to two places. A kit of 0 or null gives
    // rate 0 through nullif and isnull, and a parent of 0 or a missing parent keeps the old rate.
    // A demand with no bill type fails both halves of the where clause and is never updated.
    return QStringLiteral("update d set DmdASetQty=(case when DmdBillType<82 then %1 else %2 end), "
                          "DmdASetRate=(case when DmdBillType<82 then round((%1)*100/DmdNeedQty, 2) when SupQty>0 then "
                          "isnull(round(nullif(%2,0)*100/SupQty, 2),0) else DmdASetRate end)")
               .arg(k.A, lineQty)
           + QStringLiteral(" from #QZ_MRP_Demands as d join #QZ_MRP_ItemLowestCode as l with(nolock) on "
                            "d.DmdItmID=l.ItmID left join #QZ_MRP_Supplies as s with(nolock) on "
                            "d.DmdPSupIID=s.SupIID where LowestCode=")
           + QString::number(level)
           + QStringLiteral(" and (isnull(DmdBillType,82)<82 and DmdNeedQty>0 or isnull(DmdBillType,0)>=82 and "
                            "(SupQty>0 or %1 or %2))")
                 .arg(orderLine, plannedLine);
}

} // namespace KitStatements

// Selects all ten properties and every figure, ordered by BalIID, for the tests that compare whole
// balance rows.
const QString kBalanceResultSQL = "select BalGroupType, BalGroupNo, BalItmID, BalItmProps, BalItmProp1, BalItmProp2, "
                                  "BalItmProp3, BalItmProp4, BalItmProp5, BalItmProp6, BalItmProp7, BalItmProp8, "
                                  "BalItmProp9, BalItmProp10, " +
                                  untMRPBalance::QtyColumns().join(", ") + " from #QZ_MRP_Balance order by BalIID";

} // namespace

// The oracle for WorkOutKit, running the statements level by level from the highest down to 0.
// Below the highest level, supplies first take their kit from their component demands, already
// worked out on earlier passes, and orders without components take their full quantity. Then the
// planned supplies' and allotments' shares are added onto DmdASetQty. DemandKit runs last, because
// its available figure starts from that column.
void EngineSql::KitByStatements(int highest, int careItemSuites)
{
    using namespace KitStatements;
    for (int level = highest; level >= 0; --level) {
        if (level < highest) {
            Ok(SupplyFromComponents(level));
            Ok(OrdersWithoutComponents(level));
        }
        std::vector<untMRPKit::TKitCredit> credits;
        const kvtsql::BatchResult planned = Ok(PlannedSelect(level));
        // resultSets.last() is read without a check. In counting mode, Ok appends an empty set
        // when a select fails, so this loop then does nothing.
        for (const auto& row : planned.resultSets.last().rows) {
            // ServedDemands parses the supply's SupPDmdIIDs text, and DistributePlannedKit spreads
            // the supply's kit quantity over those demands as credits.
            const auto served = untMRPKit::ServedDemands(row[2].toString());
            const auto c = untMRPKit::DistributePlannedKit(row[1].toString().toDouble(), served.data(),
                                                           served.data() + served.size());
            credits.insert(credits.end(), c.begin(), c.end());
        }
        std::vector<untMRPKit::TKitAllotRow> rows;
        const kvtsql::BatchResult allots = Ok(AllotSelect(level));
        for (const auto& row : allots.resultSets.last().rows)
            rows.push_back({row[0].toInt(), row[1].toString().toDouble(), row[2].toInt(), row[3].toString().toDouble(),
                            row[4].toBool(), row[5].toString().toDouble()});
        const auto allotCredits = untMRPKit::DistributeAllotKit(rows);
        credits.insert(credits.end(), allotCredits.begin(), allotCredits.end());
        QList<QList<QVariant>> creditRows;
        // SQLQty turns each credit into the text the decimal(28,8) parameter takes.
        for (const auto& c : credits)
            creditRows.append({QVariant(qlonglong(c.DmdIID)), QVariant(untMRPUtils::SQLQty(c.Qty))});
        // One update per credit, each adding to whatever kit the demand already has, so two
        // credits to one demand add up.
        if (!creditRows.isEmpty()) {
            const kvtsql::BatchResult r = conn->executeBulk(
                "@DmdIID int, @Qty decimal(28,8)",
                "update #QZ_MRP_Demands set DmdASetQty=isnull(DmdASetQty,0)+@Qty where DmdIID=@DmdIID", creditRows);
            if (failures && !r.errors.isEmpty())
                ++*failures, lastError = Errors(r);
            else
                EXPECT_TRUE(r.errors.isEmpty()) << Errors(r).toStdString();
        }
        Ok(DemandKit(level, careItemSuites));
    }
}

// The program's way of working out the kit. It loads item levels, items that never limit a kit,
// and item places, then every supply, allotment and demand through the selects the run uses. It
// works the kit out in memory from the highest level down and writes the changed figures into the
// two kit tables. A final update copies those onto the work tables, so both ways are read by one
// select.
void EngineSql::WorkOutKit(int highest, int careItemSuites)
{
    using namespace untMRPKit;
    // the kit's tables of changed figures made anew for each working out
    Ok("if object_id('tempdb..#QZ_MRP_DemandKit') is not null\rdrop table #QZ_MRP_DemandKit\r"
       "if object_id('tempdb..#QZ_MRP_SupplyKit') is not null\rdrop table #QZ_MRP_SupplyKit\r" +
       BuildKitTablesSQL());
    // TKit takes the scheme setting when it is constructed, before any rows are added.
    TKit kit(careItemSuites);
    const kvtsql::BatchResult levels = Ok(BuildKitLevelsSelectSQL());
    // Items whose level comes back null are not added, so the kit sees them as on no level.
    for (const auto& row : levels.resultSets.last().rows)
        if (!row[1].isNull())
            kit.AddItemLevel(row[0].toString(), row[1].toInt());
    const kvtsql::BatchResult skips = Ok(BuildKitSuitSkipSelectSQL());
    for (const auto& row : skips.resultSets.last().rows)
        kit.AddSuitSkip(row[0].toString());
    const kvtsql::BatchResult places = Ok(BuildKitPlacesSelectSQL());
    for (const auto& row : places.resultSets.last().rows)
        kit.AddItemPlaces(row[0].toString(), row[1].toInt());
    // Runs a select and calls add once per row, with the cursor standing on that row.
    auto rowsOf = [&](const QString& sql, auto&& add) {
        TBalanceRows rows{Ok(sql).resultSets.last().rows};
        for (; !rows.Eof(); rows.Next())
            add(rows);
    };
    // the kit's columns where they stand in the balance's selects
    auto text = [](TBalanceRows& r, const TKitColumns& k) {
        return [&r, &k](int c, QString& out) { return r.Text(k.At[std::size_t(c)], out); };
    };
    auto number = [](TBalanceRows& r, const TKitColumns& k) {
        return [&r, &k](int c, int& out) { return r.Number(k.At[std::size_t(c)], out); };
    };
    // The demand columns are chosen by the scheme setting; the supply columns are one fixed set,
    // held by reference.
    const TKitColumns dmd = KitDemandColumns(careItemSuites);
    const TKitColumns& sup = KitSupplyColumns();
    rowsOf(untMRPBalance::BuildSupplyPartSelectSQL(0, 1000, sup.More),
           [&](TBalanceRows& r) { kit.AddSupply(text(r, sup), number(r, sup)); });
    rowsOf(BuildKitAllotPartSelectSQL(0, 1000), [&](TBalanceRows& r) {
        // Allotment columns are read by their own positions. A decimal is taken through its text,
        // so a null gives 0.
        kit.AddAllot([&r](int c, int& out) { return r.Number(c, out); },
                     [&r](int c) { return r.rows[r.at][c].toString().toDouble(); });
    });
    rowsOf(untMRPBalance::BuildDemandPartSelectSQL(0, 1000, dmd.More),
           [&](TBalanceRows& r) { kit.AddDemand(text(r, dmd), number(r, dmd)); });
    // The callback fetches the served-demand texts for the given supply IDs. The select must
    // return one row per ID asked, and the texts go back in the select's row order.
    kit.Run(highest, [&](const std::vector<int>& ids) {
        std::vector<QString> texts;
        const auto rows = Ok(BuildKitServedSelectSQL(ids)).resultSets.last().rows;
        EXPECT_EQ(rows.size(), qsizetype(ids.size()));
        for (const auto& row : rows)
            texts.push_back(row[1].toString());
        return texts;
    });
    // All demand writes first, then all supply writes. A statement with no rows is skipped rather
    // than run.
    for (const TMRPBulkStatement& st : {kit.DemandWrites(0, kit.DemandCount()), kit.SupplyWrites(0, kit.SupplyCount())}) {
        if (st.Rows.isEmpty())
            continue;
        QStringList decl;
        for (int i = 0; i < st.ParamNames.size(); ++i)
            decl << st.ParamNames[i] + ' ' + st.ParamTypes[i];
        const kvtsql::BatchResult r = conn->executeBulk(decl.join(", "), st.Statement, st.Rows);
        if (failures && !r.errors.isEmpty())
            ++*failures, lastError = Errors(r);
        else
            EXPECT_TRUE(r.errors.isEmpty()) << Errors(r).toStdString();
    }
    // the figures as the save takes them into the result
    Ok("update d set DmdASetQty=DkQty, DmdASetRate=DkRate from #QZ_MRP_Demands as d join #QZ_MRP_DemandKit on "
       "DkIID=DmdIID\rupdate s set SupDSetQty=SkQty, SupDSetRate=SkRate from #QZ_MRP_Supplies as s join "
       "#QZ_MRP_SupplyKit on SkIID=SupIID");
}

// Loads demands and then supplies into the in-memory balance, in parts of partRows rows, sorts the
// groups, and writes them writeRows groups per bulk statement. The return value is what the part
// callback counted. With failure given, an engine error or a DecimalError ends the work early with
// its number stored; otherwise the first is a test failure and the second propagates.
int EngineSql::WorkOutBalance(int partRows, int writeRows, int* failure)
{
    untMRPBalance::TBalance balance;
    int parts = 0;
    try {
        // The select-running callback returns the part's rows as a cursor; the next callback
        // counts a part; the last one does nothing with the rows.
        for (const bool supplies : {false, true})
            balance.AddTable(
                supplies, partRows, {}, INT_MAX,
                [&](const QString& sql, bool) { return TBalanceRows{Ok(sql).resultSets.last().rows}; }, [&] { ++parts; },
                [](TBalanceRows&) {});
        // The written order must match the order the statement's group by inserts, since the tests
        // compare the two by BalIID.
        balance.Sort();
        for (int from = 0; from < balance.GroupCount(); from += writeRows) {
            const TMRPBulkStatement st = untMRPBalance::BalanceInsertBulk(balance, from, from + writeRows);
            QStringList decl;
            for (int i = 0; i < st.ParamNames.size(); ++i)
                decl << st.ParamNames[i] + ' ' + st.ParamTypes[i];
            const kvtsql::BatchResult r = conn->executeBulk(decl.join(", "), st.Statement, st.Rows);
            // With failure given, the first engine error's number is stored and the rest of the
            // writing is skipped.
            if (failure && !r.errors.isEmpty()) {
                *failure = r.errors.first().number;
                return parts;
            }
            EXPECT_TRUE(r.errors.isEmpty()) << Errors(r).toStdString();
        }
    } catch (const kvdec::DecimalError& e) {
        // The in-memory sums raise DecimalError with an engine-style number (8115 in the overflow
        // test). Without failure the exception ends the test; with it, the number is reported the
        // same way as an engine error.
        if (!failure)
            throw;
        *failure = e.number();
        return parts;
    }
    if (failure)
        *failure = 0;
    return parts;
}

TEST_F(EngineSql, BalanceInMemoryIsTheStatementsRowForRow)
{
    Ok(BalanceTableSQL());
    const TBalanceCaseRow rows[] = {
        // keys that differ in case: a group of demands shows its last row's
        {false, 0, "", "abc", "", "null", "null", "2", "1", "null", "null", "null"},
        {false, 0, "", "ABC", "", "null", "null", "4", "2.5", "null", "null", "null"},
        // and trailing blanks; supplies without a tenth property: the last supply's
        {false, 0, "", "k1", "", "null", "null", "8", "1", "null", "null", "null"},
        {true, 0, "", "k1 ", "", "null", "null", "16", "4", "null", "null", "null"},
        {false, 0, "", "Abc", "", "null", "null", "12", "0.00000001", "null", "0.5", "null"},
        {true, 0, "", "K1  ", "", "null", "null", "26", "-3", "1", "null", "null"},
        // supplies with a tenth property: the supply where it rose (as texts compare: 'a' below 'B')
        {true, 0, "", "K2", "", "null", "'b'", "22", "1", "null", "null", "null"},
        {true, 0, "", "k2", "", "null", "'a'", "24", "1", "null", "null", "null"},
        {true, 0, "", "K3", "", "null", "'B'", "38", "1", "null", "null", "null"},
        {true, 0, "", "k3", "", "null", "'a'", "36", "1", "null", "null", "null"},
        {true, 0, "", "k3 ", "", "null", "null", "34", "1", "null", "null", "null"},
        {true, 0, "", "K3", "", "null", "'a'", "34", "1", "null", "null", "null"},
        // a demand after a supply with a tenth property keeps the supply's keys
        {false, 0, "", "K3", "", "null", "null", "84", "2", "null", "null", "null"},
        // properties: the demands' largest as texts compare (the first of equal ones), else the supplies' the same way
        {false, 0, "", "P1", "", "'B'", "null", "82", "1", "null", "null", "null"},
        {false, 0, "", "p1", "", "'a'", "null", "79", "1", "null", "null", "null"},
        {false, 0, "", "P1", "", "'b '", "'x'", "80", "1", "null", "null", "null"},
        {true, 0, "", "P1", "", "'z'", "'Y'", "58", "5", "null", "null", "null"},
        {true, 0, "", "P2", "", "'B'", "null", "52", "5", "null", "null", "null"},
        {true, 0, "", "P2", "", "'a'", "'x '", "42", "5", "null", "null", "null"},
        {true, 0, "", "P2", "", "'a '", "'x'", "54", "5", "null", "null", "null"},
        // every bill type of its column, a null one and one of none
        {false, 0, "", "T", "", "null", "null", "72", "3", "null", "1", "2"},
        {false, 0, "", "T", "", "null", "null", "74", "4", "null", "null", "null"},
        {false, 0, "", "T", "", "null", "null", "92", "5", "null", "null", "-1"},
        {false, 0, "", "T", "", "null", "null", "94", "6", "null", "null", "null"},
        {false, 0, "", "T", "", "null", "null", "96", "7", "null", "null", "null"},
        {false, 0, "", "T", "", "null", "null", "null", "8", "null", "null", "null"},
        {false, 0, "", "T", "", "null", "null", "99", "9", "null", "null", "null"},
        {true, 0, "", "T", "", "null", "null", "28", "1", "2", "3", "4"},
        {true, 0, "", "T", "", "null", "null", "44", "2", "null", "null", "null"},
        {true, 0, "", "T", "", "null", "null", "62", "3", "null", "null", "null"},
        {true, 0, "", "T", "", "null", "null", "66", "4", "null", "null", "null"},
        {true, 0, "", "T", "", "null", "null", "64", "5", "null", "null", "null"},
        {true, 0, "", "T", "", "null", "null", "99", "6", "null", "null", "null"},
        // a supply of nothing counts nowhere, nor makes a group of its own
        {true, 0, "", "T", "", "null", "null", "16", "0", "7", "7", "7"},
        {true, 0, "", "Z0", "", "null", "null", "16", "0", "null", "null", "null"},
        // only stock that is not good: the stock figure is its negative
        {false, 0, "", "N", "", "null", "null", "72", "2.125", "null", "null", "null"},
        // negative and large figures, every decimal kept
        {false, 0, "", "L", "", "null", "null", "2", "-99999999999.99999999", "null", "null", "null"},
        {false, 0, "", "L", "", "null", "null", "2", "-0.00000001", "null", "null", "null"},
        {true, 0, "", "L", "", "null", "null", "16", "99999999999.99999999", "-0.00000002", "null", "null"},
        {true, 0, "", "L", "", "null", "null", "16", "-0.3", "null", "null", "null"},
        // groups and props as keys; ordered as the database orders texts ('_' before letters, case ignored)
        {false, 1, "g1", "A", "", "null", "null", "2", "1", "null", "null", "null"},
        {true, 1, "G1 ", "a", "", "null", "null", "16", "1", "null", "null", "null"},
        {false, 1, "g1", "A", "red", "null", "null", "2", "1", "null", "null", "null"},
        {false, 1, "g1", "A", "RED ", "null", "null", "2", "1", "null", "null", "null"},
        {false, 0, "", "_x", "", "null", "null", "2", "1", "null", "null", "null"},
        {false, 0, "", "a1", "", "null", "null", "2", "1", "null", "null", "null"},
        {false, 2, "", "a1", "", "null", "null", "2", "1", "null", "null", "null"},
        {false, 0, "", "Äb", "", "'ü'", "null", "2", "1", "null", "null", "null"},
        {true, 0, "", "äB", "", "'Ü'", "null", "16", "1", "null", "null", "null"},
        {true, 0, "", "bZ", "", "'ÿ'", "'ÿ'", "16", "0", "null", "null", "null"}, // of nothing: neither props nor keys
        // the Kelvin sign folds to k as the database compares texts
        {false, 0, "", "K9", "", "null", "null", "2", "1", "null", "null", "null"},
        {true, 0, "", "\u212A9", "", "null", "null", "16", "2", "null", "null", "null"},
        {true, 0, "", "Bz", "", "'Ü'", "null", "16", "1", "null", "null", "null"},
        {true, 0, "", "Bz", "", "'ü'", "null", "16", "1", "null", "null", "null"},
    };
    // prop1 and prop10 are put after an N prefix for Unicode literals. Where they are null that
    // spells Nnull, which is turned back into null before the batch runs.
    for (const TBalanceCaseRow& r : rows) {
        if (r.supply)
            Ok(QStringLiteral("insert #QZ_MRP_Supplies (SupPeriod, SupGroupType, SupGroupNo, SupItmID, SupItmProps, "
                              "SupItmProp1, SupItmProp10, SupBillType, SupQty, SupChkQty, SupAGrpxQty, SupAReplQty, "
                              "SupRestQty) values (1, %1, N'%2', N'%3', N'%4', N%5, N%6, %7, %8, %9, %10, %11, 0)")
                   .arg(r.groupType)
                   .arg(QString::fromUtf8(r.groupNo), QString::fromUtf8(r.item), QString::fromUtf8(r.props),
                        QString::fromUtf8(r.prop1), QString::fromUtf8(r.prop10), r.billType, r.qty, r.chk, r.grpx)
                   .arg(r.repl)
                   .replace("Nnull", "null"));
        else
            Ok(QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdGroupType, DmdGroupNo, DmdItmID, DmdItmProps, "
                              "DmdItmProp1, DmdItmProp10, DmdBillType, DmdNeedQty, DmdGrpxQty, DmdReplQty, DmdQty) "
                              "values (1, %1, N'%2', N'%3', N'%4', N%5, N%6, %7, %8, %9, %10, 0)")
                   .arg(r.groupType)
                   .arg(QString::fromUtf8(r.groupNo), QString::fromUtf8(r.item), QString::fromUtf8(r.props),
                        QString::fromUtf8(r.prop1), QString::fromUtf8(r.prop10), r.billType, r.qty, r.grpx, r.repl)
                   .replace("Nnull", "null"));
    }
    // These rows only ever give properties 1 and 10, so only those two are compared.
    const QString result = "select BalGroupType, BalGroupNo, BalItmID, BalItmProps, " +
                           QStringLiteral("BalItmProp1, BalItmProp10, ") + untMRPBalance::QtyColumns().join(", ") +
                           " from #QZ_MRP_Balance order by BalIID";
    // The statement's balance is the expected result: seventeen groups from the rows above.
    Ok(BalanceStatementSQL());
    const QStringList expected = Rows(result);
    ASSERT_EQ(expected.size(), 17);
    Ok("delete #QZ_MRP_Balance");

    // Read a few rows a part, so that parts end and start inside groups.
    EXPECT_GT(WorkOutBalance(3, 7), 10);
    const QStringList got = Rows(result);
    EXPECT_EQ(got, expected);
    // The expected rows are printed to the test's output.
    for (const QString& r : expected)
        std::cout << r.toStdString() << "\n";
}

namespace {

// Uses the same fixture and setup as EngineSql, under its own name.
class BalanceFigures : public EngineSql {};

} // namespace

TEST_F(BalanceFigures, StoredTextsReadAsTheDatabaseReadsThem)
{
    // A figure's text is read as the engine reads a stored text it casts to
    // the balance's sums' type: what that cast gives, the balance reads;
    // what it refuses, the balance refuses with its error. The first column
    // says what that is, and the engine is asked too: the text stored as it
    // stands in a decimal column (as an older set's program left it), read
    // through that cast. (A varchar is not asked: in exponent form it is no
    // decimal to the server.)
    Ok("create table StoredFigure (q decimal(38,8) null)");
    // The engine's database file, reopened below through SQLite itself.
    const QString path = dir.filePath(QStringLiteral("engine.db"));
    // Opens the file with SQLite directly and stores the text in q as bound text, outside the
    // engine's conversions. Each step runs only if the one before succeeded. finalize and close
    // are still called when a step failed; SQLite treats a null handle there as a no-op.
    auto storeRaw = [&path](const QString& text) {
        sqlite3* raw = nullptr;
        sqlite3_stmt* st = nullptr;
        const QByteArray utf8 = text.toUtf8();
        bool stored = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                      && sqlite3_exec(raw, "delete from StoredFigure", nullptr, nullptr, nullptr) == SQLITE_OK
                      && sqlite3_prepare_v2(raw, "insert into StoredFigure (q) values (?1)", -1, &st, nullptr) == SQLITE_OK
                      && sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK
                      && sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return stored;
    };
    // Each case gives a text and its expected reading at scale 8, or the engine's error number:
    // 8115 for a value beyond thirty integral digits, 8114 for a text that is not a number.
    const struct {
        const char* text;
        const char* read; // the value as decimal(38,8), or the error's number
    } cases[] = {
        // the work tables' own texts
        {"5.00000000", "5.00000000"},
        {"-0.00000001", "-0.00000001"},
        {"99999999999999999999.99999999", "99999999999999999999.99999999"},
        {"-99999999999999999999.99999999", "-99999999999999999999.99999999"},
        // negative zero reads as zero
        {"-0.00000000", "0.00000000"},
        {"-0", "0.00000000"},
        // other spellings of a number
        {"0", "0.00000000"},
        {"+12.3", "12.30000000"},
        {".5", "0.50000000"},
        {"5.", "5.00000000"},
        {"007", "7.00000000"},
        // decimals beyond eight rounded half away from zero
        {"1.123456785", "1.12345679"},
        {"-1.123456785", "-1.12345679"},
        {"0.000000004999", "0.00000000"},
        {"0.1234567849999999999999999999999999999999", "0.12345678"},
        // as an older set's program stored its figures: doubles' texts, exponents
        {"1.0e-05", "0.00001000"},
        {"1.5e+20", "150000000000000000000.00000000"},
        {"1E-8", "0.00000001"},
        {"-2.5e-1", "-0.25000000"},
        {"123456789.123457", "123456789.12345700"},
        {"1e-400", "0.00000000"},
        // blanks around it (spaces, tabs, line ends)
        {" 1", "1.00000000"},
        {"1  ", "1.00000000"},
        {"\t2.5\r\n", "2.50000000"},
        // thirty integral digits the sum holds, not thirty-one
        {"999999999999999999999999999999.99999999", "999999999999999999999999999999.99999999"},
        {"999999999999999999999999999999.999999995", "8115"},
        {"1000000000000000000000000000000", "8115"},
        {"1e30", "8115"},
        {"1e+400", "8115"},
        // no number
        {"", "8114"},
        {" ", "8114"},
        {"-", "8114"},
        {".", "8114"},
        {"1,5", "8114"},
        {"1 5", "8114"},
        {"1.2.3", "8114"},
        {"--1", "8114"},
        {"1e", "8114"},
        {"e5", "8114"},
        {"0x10", "8114"},
        {"abc", "8114"},
        {"NaN", "8114"},
        {"\u00a05", "8114"},  // a no-break space is no blank
        {"\uff15", "8114"},   // nor a full-width digit a digit
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // The engine's connection is closed while SQLite writes the file. open then reads the
        // existing file as stored, unlike create, which SetUp used.
        conn.reset();
        ASSERT_TRUE(storeRaw(text)) << c.text;
        conn = kvtsql::Connection::open(path);
        // The database's reading is the cast's result as text or, on refusal, the first error's
        // number.
        const kvtsql::BatchResult db = conn->execute(QStringLiteral("select cast(q as decimal(38,8)) from StoredFigure"));
        const QString byDatabase = db.errors.isEmpty() ? db.resultSets.last().rows.first().first().toString()
                                                       : QString::number(db.errors.first().number);
        EXPECT_EQ(byDatabase, QString::fromLatin1(c.read)) << c.text;
        QString byBalance;
        try {
            // ReadFigure must give the same text at the figure scale, or throw a DecimalError with
            // the same number and, word for word, the engine's message.
            const kvdec::Decimal d = untMRPBalance::ReadFigure(text);
            byBalance = QString::fromStdString(d.toString());
            EXPECT_EQ(d.scale(), untMRPBalance::kFigureScale) << c.text;
        } catch (const kvdec::DecimalError& e) {
            byBalance = QString::number(e.number());
            EXPECT_EQ(QString::fromUtf8(e.what()), db.errors.isEmpty() ? QString() : db.errors.first().message) << c.text;
        }
        EXPECT_EQ(byBalance, byDatabase) << c.text;
    }
}

TEST_F(EngineSql, BalanceInMemoryOverflowsWhereTheStatementDoes)
{
    // Figures near the columns' precision (decimal(28,8): twenty integral
    // digits): where the statement's insert overflows a column (8115), the
    // balance worked out in memory stops with the same error; where a sum
    // passes the columns' digits only on the way, it does not.
    Ok(BalanceTableSQL());
    const char* big = "99999999999999999999.99999999";
    const char* minusBig = "-99999999999999999999.99999999";
    // Worked case, net and end beyond the column. The demand's largest figure is OutQ and the
    // supply's negative of it is InQ, so net = big − (−big), twice the largest, and the insert
    // fails with 8115. When the demand's group figure is also big, net = big + big − big = big,
    // which fits even though the running sum passed it.
    const struct {
        const char* what;
        std::vector<TBalanceCaseRow> rows;
        int error;
    } cases[] = {
        {"the largest figure alone", {{false, 0, "", "A", "", "null", "null", "2", big, "null", "null", "null"}}, 0},
        {"a sum one unit above it",
         {{false, 0, "", "A", "", "null", "null", "2", big, "null", "null", "null"},
          {false, 0, "", "a ", "", "null", "null", "4", "0.00000001", "null", "null", "null"}},
         8115},
        {"a sum of large figures",
         {{true, 0, "", "A", "", "null", "null", "16", "60000000000000000000", "null", "null", "null"},
          {true, 0, "", "A", "", "null", "null", "16", "60000000000000000000", "null", "null", "null"}},
         8115},
        {"a sum below the smallest",
         {{false, 0, "", "A", "", "null", "null", "99", minusBig, "null", "null", "null"},
          {false, 0, "", "A", "", "null", "null", "99", "-0.00000001", "null", "null", "null"}},
         8115},
        {"large figures that cancel",
         {{false, 0, "", "A", "", "null", "null", "2", big, "null", "null", "null"},
          {true, 0, "", "A", "", "null", "null", "16", big, big, "null", "null"}},
         0},
        {"net and end figures beyond the column",
         {{false, 0, "", "A", "", "null", "null", "2", big, "null", "null", "null"},
          {true, 0, "", "A", "", "null", "null", "16", minusBig, "null", "null", "null"}},
         8115},
        {"a net figure beyond the column only on the way",
         {{false, 0, "", "A", "", "null", "null", "2", big, "null", big, "null"},
          {true, 0, "", "A", "", "null", "null", "16", minusBig, "null", "null", "null"}},
         0},
        {"only stock that is not good, its negative in range",
         {{false, 0, "", "A", "", "null", "null", "72", big, "null", "null", "null"}},
         0},
        {"in one group of two",
         {{false, 0, "", "B", "", "null", "null", "2", "1", "null", "null", "null"},
          {false, 0, "", "A", "", "null", "null", "8", big, "null", "null", "null"},
          {false, 0, "", "A", "", "null", "null", "8", big, "null", "null", "null"}},
         8115},
    };
    for (const auto& c : cases) {
        // Each case starts from empty work tables and an empty balance.
        Ok("delete #QZ_MRP_Demands delete #QZ_MRP_Supplies delete #QZ_MRP_Balance");
        for (const TBalanceCaseRow& r : c.rows) {
            if (r.supply)
                Ok(QStringLiteral("insert #QZ_MRP_Supplies (SupPeriod, SupGroupType, SupGroupNo, SupItmID, SupItmProps, "
                                  "SupBillType, SupQty, SupChkQty, SupAGrpxQty, SupAReplQty, SupRestQty) values (1, %1, "
                                  "N'%2', N'%3', N'%4', %5, %6, %7, %8, %9, 0)")
                       .arg(r.groupType)
                       .arg(QString::fromUtf8(r.groupNo), QString::fromUtf8(r.item), QString::fromUtf8(r.props), r.billType,
                            r.qty, r.chk, r.grpx, r.repl));
            else
                Ok(QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdGroupType, DmdGroupNo, DmdItmID, DmdItmProps, "
                                  "DmdBillType, DmdNeedQty, DmdGrpxQty, DmdReplQty, DmdQty) values (1, %1, N'%2', N'%3', "
                                  "N'%4', %5, %6, %7, %8, 0)")
                       .arg(r.groupType)
                       .arg(QString::fromUtf8(r.groupNo), QString::fromUtf8(r.item), QString::fromUtf8(r.props), r.billType,
                            r.qty, r.grpx, r.repl));
        }
        // Run through conn->execute rather than Ok, because some cases expect the statement to
        // fail.
        const kvtsql::BatchResult statement = conn->execute(BalanceStatementSQL());
        const int byStatement = statement.errors.isEmpty() ? 0 : statement.errors.first().number;
        EXPECT_EQ(byStatement, c.error) << c.what;
        // Whatever the statement left in the table; compared only when it succeeded.
        const QStringList expected = Rows(kBalanceResultSQL);
        Ok("delete #QZ_MRP_Balance");
        int inMemory = -1;
        // One row per part and one group per write, so every boundary is a separate step. inMemory
        // starts at −1, so a path that never stores a number fails the check.
        WorkOutBalance(1, 1, &inMemory);
        EXPECT_EQ(inMemory, byStatement) << c.what;
        if (byStatement == 0) {
            EXPECT_EQ(Rows(kBalanceResultSQL), expected) << c.what;
        }
    }
}

TEST_F(EngineSql, BalanceInMemoryIsTheStatementsOnMixedRows)
{
    // Rows drawn from keys and props that the database holds equal in several
    // spellings (case, trailing blanks, the Kelvin sign, ß and ẞ, letters
    // beyond the basic plane), every bill type of a column and some of none,
    // figures with all eight decimals or none given, supplies of nothing; rows
    // deleted so that the IDs have gaps; read in parts of 1 to 7 rows. Each
    // seed gives the same rows on every run.
    Ok(BalanceTableSQL());
    // Each seed builds its own rows on emptied tables, and all 120 must match.
    for (int seed = 1; seed <= 120; ++seed) {
        std::mt19937 rng(seed);
        // Picks one entry of the list by rng() modulo its size.
        auto pick = [&](std::initializer_list<const char*> l) { return QString::fromUtf8(l.begin()[rng() % l.size()]); };
        auto figure = [&](bool nullable) -> QString {
            if (nullable && rng() % 3 == 0)
                return "null";
            // A figure with an integral part from −300 to 699 and all eight decimals. rng values 5
            // and 1234 give "−295.00001234". When nullable, one draw in three gives null instead.
            return QString::number(int(rng() % 1000) - 300) + "." + QString::number(rng() % 100000000).rightJustified(8, '0');
        };
        Ok("delete #QZ_MRP_Demands delete #QZ_MRP_Supplies delete #QZ_MRP_Balance");
        QString sql;
        for (int i = 0, n = 20 + int(rng() % 60); i < n; ++i) {
            const bool supply = rng() % 2;
            const int groupType = int(rng() % 3);
            const QString groupNo = pick({"", "", "g", "G ", "ǅ", "ǆ "});
            const QString item = pick({"a", "A", "a ", "k", "K", "\u212A", "ß", "ẞ ", "b", "B  ", "é", "É ", "𐐀", "𐐨 "});
            const QString props = pick({"", "", "x", "X", "x "});
            QStringList prop;
            for (int p = 0; p < 10; ++p)
                prop << (rng() % 4 == 0 ? "N'" + pick({"p", "P", "p ", "q", "", "é", "E", "𐐀", "\uFF41"}) + "'"
                                        : QStringLiteral("null"));
            const QString billType =
                supply ? pick({"16", "26", "28", "24", "22", "38", "36", "34", "58", "52", "42", "54", "44", "62", "0", "255"})
                       : pick({"8", "2", "4", "12", "72", "74", "82", "79", "84", "80", "92", "94", "96", "0", "255", "null"});
            // One quantity in six is exactly 0, so supplies of nothing keep turning up.
            const QString qty = rng() % 6 == 0 ? QStringLiteral("0") : figure(false);
            QString p10;
            for (int p = 1; p <= 10; ++p)
                p10 += QStringLiteral(", %1ItmProp%2").arg(supply ? "Sup" : "Dmd").arg(p);
            if (supply)
                sql += QStringLiteral("insert #QZ_MRP_Supplies (SupPeriod, SupGroupType, SupGroupNo, SupItmID, SupItmProps%1, "
                                      "SupBillType, SupQty, SupChkQty, SupAGrpxQty, SupAReplQty, SupRestQty) values (1, %2, "
                                      "N'%3', N'%4', N'%5', %6, %7, %8, %9, %10, %11, 0)\r")
                           .arg(p10)
                           .arg(groupType)
                           .arg(groupNo, item, props, prop.join(", "), billType, qty, figure(true), figure(true))
                           .arg(figure(true));
            else
                sql += QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdGroupType, DmdGroupNo, DmdItmID, DmdItmProps%1, "
                                      "DmdBillType, DmdNeedQty, DmdGrpxQty, DmdReplQty, DmdQty) values (1, %2, N'%3', N'%4', "
                                      "N'%5', %6, %7, %8, %9, %10, 0)\r")
                           .arg(p10)
                           .arg(groupType)
                           .arg(groupNo, item, props, prop.join(", "), billType, qty, figure(true), figure(true));
        }
        Ok(sql);
        // Deletes every row whose IID is a multiple of 3 to 6 for demands, or 2 to 6 for supplies,
        // depending on the seed. Seed 1 removes every fourth demand and every third supply.
        Ok(QStringLiteral("delete #QZ_MRP_Demands where DmdIID % %1 = 0\rdelete #QZ_MRP_Supplies where SupIID % %2 = 0")
               .arg(3 + seed % 4)
               .arg(2 + seed % 5));
        Ok(BalanceStatementSQL());
        const QStringList expected = Rows(kBalanceResultSQL);
        Ok("delete #QZ_MRP_Balance");
        // Reads in parts of 1 to 7 rows and writes five groups per statement.
        WorkOutBalance(1 + int(rng() % 7), 5);
        const QStringList got = Rows(kBalanceResultSQL);
        ASSERT_EQ(got, expected) << "seed " << seed;
    }
}

// Random small account sets: the kit quantities worked out in memory equal
// the statements' figures (or both stop on an error).
TEST_F(EngineSql, KitInMemoryMatchesStatementsOnRandomSets)
{
    // Figures from null and 0 through one unit in the eighth place up to the largest decimal(28,8)
    // value, with negatives. Where a column is not null, a drawn null is replaced.
    const char* figures[] = {"null", "0", "1", "2", "3", "7", "10", "0.5", "0.33333333", "0.00000001", "-1", "-2.5",
        "12345.6789", "999999999.99999999", "1000000", "0.1", "100", "6", "9", "0.00000003", "1.23456789",
        "99999999999.5", "3.14159265", "99999999999999999999.99999999", "12345678901234.56789012", "0.99999999",
        "-0.00000001", "5555555555.55555555", "0.00000005", "2.71828183", "0.00001234"};
    // Codes the database holds equal in pairs or threes, differing by case or trailing blanks.
    const char* items[]
        = {"P", "p", "P ", "Q", "R", "r", "S", "K", "k ", "X", "C1", "c1", "C2", "Z", "\u00c4", "\u00e4", "\u00c4 "};
    // Places for the master rows, including negative ones and some far beyond 8.
    const char* decimals[]
        = {"0", "2", "8", "-1", "10", "3", "1", "-8", "-25", "38", "127", "128", "-129", "1000", "-1000", "100000"};
    const int billTypes[] = {2, 10, 22, 24, 42, 43, 82, 83, 84, 85, 92, 94};
    // KIT_SEEDS sets how many sets (more for a longer search), KIT_BIG how many
    // times larger
    const int seeds = qEnvironmentVariableIntValue("KIT_SEEDS") > 0 ? qEnvironmentVariableIntValue("KIT_SEEDS") : 60;
    int mismatches = 0;
    // The loop ends early once five seeds have mismatched.
    for (int seed = 1; seed <= seeds && mismatches < 5; ++seed) {
        std::mt19937 rnd {unsigned(seed)};
        auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
        auto fig = [&] { return QString::fromLatin1(figures[pick(int(std::size(figures)))]); };
        QStringList script;
        // items: levels, places, whole units, never limiting
        const char* levelItems[][2] = {{"P", "0"}, {"Q", "0"}, {"R", "1"}, {"S", "1"}, {"C1", "2"}, {"C2", "2"},
            {"K", "2"}, {"Z", "3"}, {"\u00c4", "1"}};
        // Every level item gets its level. Three in four get a master row with random places. Half
        // get settings, and of those K never limits while any other item does so one time in six.
        for (const auto& li : levelItems) {
            script << QStringLiteral("insert #QZ_MRP_ItemLowestCode values ('%1', %2)").arg(li[0], li[1]);
            if (pick(4))
                script << QStringLiteral("insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, "
                                         "ItmDecimal) values ('%1', '%1', 'x', %2)")
                              .arg(li[0], decimals[pick(int(std::size(decimals)))]);
            if (pick(2))
                script << QStringLiteral("insert QZ_MRP_ItemSetting (ItmID, ItmPutInteger, "
                                         "ItmSuitSkip) values ('%1', %2, %3)")
                              .arg(li[0])
                              .arg(pick(3) == 0 ? 1 : 0)
                              .arg(QLatin1String(li[0]) == QLatin1String("K") || pick(6) == 0 ? 1 : 0);
        }
        // KIT_BIG unset reads as 0, so big is 1.
        const int big = qEnvironmentVariableIntValue("KIT_BIG") + 1;
        // With big 1 there are 2 to 9 supplies, 2 to 15 demands and 0 to 5 allotments.
        const int nSup = 2 + pick(8 * big), nDmd = 2 + pick(14 * big), nAlt = pick(6 * big);
        for (int i = 1; i <= nSup; ++i) {
            QString served = QStringLiteral("null");
            if (pick(2)) {
                QStringList e;
                // One to four served entries. Most name a demand, possibly one past the last, with
                // a line from 00 to 02 and a figure; the rest name a demand with 3.
                for (int k = pick(4); k >= 0; --k)
                    e << (pick(5) ? QStringLiteral("|%1:0%2=%3")
                                        .arg(1 + pick(nDmd + 1))
                                        .arg(pick(3))
                                        .arg(fig().replace("null", "2"))
                                  : QStringLiteral("|%1=%2").arg(1 + pick(nDmd)).arg(3));
                served = "'" + e.join("\r\n") + "'";
            }
            // SupQty is not null in the schema, so a drawn null becomes 5. The parent demand is −1
            // one time in three, else a demand or null. The kit and rate are given one time in
            // three, so a supply may hold figures before the work starts.
            script << QStringLiteral("insert #QZ_MRP_Supplies (SupPeriod, SupBillType, "
                                     "SupItmID, SupQty, SupBillQty, SupRestQty, "
                                     "SupPDmdIID, SupPDmdIIDs, SupDSetQty, SupDSetRate) values "
                                     "(2, %1, '%2', %3, %4, 0, %5, %6, %7, %8)")
                          .arg(billTypes[pick(int(std::size(billTypes)))])
                          .arg(items[pick(int(std::size(items)))])
                          .arg(fig().replace("null", "5"), fig(),
                              pick(3) == 0  ? QStringLiteral("-1")
                                  : pick(2) ? QString::number(1 + pick(nDmd))
                                            : QStringLiteral("null"),
                              served, pick(3) ? QStringLiteral("null") : fig(),
                              pick(3) ? QStringLiteral("null") : fig());
        }
        // DmdNeedQty is not null, so a drawn null becomes 4. The bill type is null one time in
        // eight, and the parent supply may be one past the last, or null.
        for (int i = 1; i <= nDmd; ++i)
            script << QStringLiteral("insert #QZ_MRP_Demands (DmdPeriod, DmdBillType, DmdItmID, "
                                     "DmdPSupIID, DmdBillQty, DmdNeedQty, "
                                     "DmdQty, DmdInvQty, DmdPChkQty, DmdPOQty, DmdPRQty, "
                                     "DmdASetQty, DmdASetRate) values (2, %1, '%2', %3, %4, "
                                     "%5, 0, %6, %7, %8, %9, %10, %11)")
                          .arg(pick(8) == 0 ? QStringLiteral("null")
                                            : QString::number(billTypes[pick(int(std::size(billTypes)))]))
                          .arg(items[pick(int(std::size(items)))])
                          .arg(pick(5) == 0 ? QStringLiteral("null") : QString::number(1 + pick(nSup + 1)), fig(),
                              fig().replace("null", "4"), fig(), fig(), fig(), fig(),
                              pick(3) ? QStringLiteral("null") : fig(), pick(3) ? QStringLiteral("null") : fig());
        for (int i = 1; i <= nAlt; ++i)
            script << QStringLiteral("insert #QZ_MRP_Allots (AltSupIID, AltDmdIID, AltQty, "
                                     "AltIsRepl, AltReplQty) values (%1, %2, %3, %4, %5)")
                          .arg(1 + pick(nSup))
                          .arg(1 + pick(nDmd))
                          .arg(fig(),
                              pick(3) == 0  ? QStringLiteral("null")
                                  : pick(2) ? QStringLiteral("1")
                                            : QStringLiteral("0"),
                              fig());
        // Scheme settings from −1 to 5 and a highest level from 1 to 3.
        const int suites = pick(7) - 1;
        const int highest = 1 + pick(3);
        const QString result = "select 'D', DmdIID, DmdASetQty, DmdASetRate from #QZ_MRP_Demands "
                               "union all select 'S', "
                               "SupIID, SupDSetQty, SupDSetRate from #QZ_MRP_Supplies order by 1, 2";
        QStringList outcome[2];
        QString errs[2];
        // Way 0 runs the statements and way 1 the program, each on a database of its own built
        // from the same script.
        for (int way = 0; way < 2; ++way) {
            conn = kvtsql::Connection::create(dir.filePath(QStringLiteral("k%1_%2.db").arg(seed).arg(way)));
            Ok(Schema());
            int failed = 0;
            // Errors are counted for this way only, so that a failing way gives an outcome instead
            // of failing the test.
            failures = &failed;
            Ok(script.join("\r"));
            // A script that fails to load is reported with its seed, and the loop over the two
            // ways stops.
            if (failed) {
                ADD_FAILURE() << "seed " << seed << " setup: " << lastError.toStdString();
                failures = nullptr;
                break;
            }
            try {
                if (way == 0)
                    KitByStatements(highest, suites);
                else
                    WorkOutKit(highest, suites);
            } catch (const std::exception& e) {
                ++failed;
                lastError = e.what();
            }
            failures = nullptr;
            // Any counted error or exception makes the whole outcome the single word error, so two
            // failing ways match whatever their messages. The messages are kept only for the
            // report.
            outcome[way] = failed ? QStringList {"error"} : Rows(result);
            errs[way] = failed ? lastError : QString();
            // The connection is closed before its file is removed.
            conn.reset();
            QFile::remove(dir.filePath(QStringLiteral("k%1_%2.db").arg(seed).arg(way)));
        }
        // A mismatch prints the seed, the settings, the whole script, and both outcomes with their
        // errors.
        if (outcome[0] != outcome[1]) {
            ++mismatches;
            ADD_FAILURE() << "seed " << seed << " highest " << highest << " suites " << suites << "\n"
                          << script.join("\n").toStdString() << "\nstatements: " << outcome[0].join(" ; ").toStdString()
                          << " " << errs[0].toStdString() << "\nprogram:    " << outcome[1].join(" ; ").toStdString()
                          << " " << errs[1].toStdString();
        }
    }
}
