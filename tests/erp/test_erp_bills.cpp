// The ERP integration library's bills, through its exported interface:
// storage in the account set, numbering, and the rows' write-back SQL in the
// bill's own transaction.
#include "ErpLibraryTest.h"
#include "NewAccountSet.h"
#include "TsqlEngine.h"
#include "untDecimalText.h"
#include "untApplication.h"
#include "untLibraryLoader.h"

#include "TestDay.h"

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

class ErpBillTest : public kvtest::ErpLibraryTest {
protected:
    QVariant scalar(const QString& sql)
    {
        auto c = kvtsql::Connection::open(db);
        const auto r = c->execute(sql);
        EXPECT_TRUE(r.errors.isEmpty()) << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
        if (r.resultSets.isEmpty() || r.resultSets.first().rows.isEmpty())
            return QVariant();
        return r.resultSets.first().rows.first().first();
    }

    // An order of ISA-301 (10 production, 8 outsourcing) of `qty` on the bill
    // of materials `bomID`, due 2027-02-01 and drawn 2027-01-25; not saved.
    IBillPtr orderBill(int kind, double qty, const QString& bomID, const QString& deptID = QString())
    {
        IBillPtr bill = erp->NewBill(kind);
        bill->Head()->SetValue("UserID", "plan01");
        if (!deptID.isEmpty())
            bill->Head()->SetValue("DeptID", deptID);
        IValueListPtr row = bill->Details("Rows")->Add();
        row->SetValue("ItemID", kind == 4 ? "IPT-121" : "ISA-301");
        row->SetValue("StdQty", qty);
        row->SetValue("SupID", kind == 10 ? "D01" : "S003");
        row->SetValue("Date", QDate(2027, 2, 1));
        row->SetValue("DrawDate", QDate(2027, 1, 25));
        row->SetValue("BomID", bomID);
        return bill;
    }

    // Whether the planning counts bills of materials in the stock unit.
    void countBomsInStockUnit(bool stockUnit)
    {
        scalar(QStringLiteral("delete QZ_SYS_SysSettings where SetClass='QZ_MRP' and SetKey='BomQtyUseStdQty'\r"
                              "insert QZ_SYS_SysSettings (SetClass, SetKey, SetValue) values ('QZ_MRP', 'BomQtyUseStdQty', '%1')")
                   .arg(stockUnit ? 1 : 0));
    }

    IBillPtr purchaseBill(const QStringList& writeBacks)
    {
        IBillPtr bill = erp->NewBill(4);
        bill->Head()->SetValue("UserID", "plan01");
        bill->Head()->SetValue("SupplierID", "S001");
        IRowListPtr rows = bill->Details("Rows");
        int n = 0;
        for (const QString& sql : writeBacks) {
            IValueListPtr row = rows->Add();
            row->SetValue("ItemID", QStringLiteral("PT-13%1").arg(++n));
            row->SetValue("Qty", 100.5 * n);
            row->SetValue("DueDate", QDate(2027, 1, 20));
            row->SetValue("WriteBackSQL", sql);
        }
        return bill;
    }
};

} // namespace

TEST_F(ErpBillTest, SaveStoresHeadRowsAndRunsTheWriteBacks)
{
    const kvtest::TestDay day;
    IBillPtr bill = purchaseBill({"update QZ_MRP_Schemes set SchState=9 where SchIID=1",
                                  "insert QZ_SYS_SysSettings (SetClass, SetKey, SetValue) values ('T', 'released', '1')"});
    EXPECT_EQ(bill->Details("rows")->GetCount(), 2); // list names ignore case
    EXPECT_EQ(bill->Details("Rows")->GetRow(1)->GetValue("itemid").toString(), "PT-132");
    QString error;
    ASSERT_TRUE(bill->Save(error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    const QString no = bill->Head()->GetValue("BillNo").toString();
    EXPECT_TRUE(day.holdsText(no, [](const QString& d) { return "PR" + d + "-0001"; })) << no.toStdString();
    const int id = bill->Head()->GetValue("BillID").toInt();
    EXPECT_EQ(scalar(QStringLiteral("select BillNo from ERP_Bills where BillID=%1").arg(id)).toString(), no);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ERP_BillRows where BillID=%1 and ListName='Rows'").arg(id)).toInt(), 2);
    const QString rowValues = scalar(QStringLiteral("select RowValues from ERP_BillRows where BillID=%1 and RowNo=2").arg(id)).toString();
    EXPECT_TRUE(rowValues.contains("\"ItemID\":\"PT-132\"")) << rowValues.toStdString();
    EXPECT_TRUE(rowValues.contains("\"DueDate\":\"2027-01-20\"")) << rowValues.toStdString();
    EXPECT_FALSE(rowValues.contains("WriteBackSQL"));
    EXPECT_EQ(scalar("select SchState from QZ_MRP_Schemes where SchIID=1").toInt(), 9);
    EXPECT_EQ(scalar("select SetValue from QZ_SYS_SysSettings where SetClass='T'").toString(), "1");

    // one save per bill
    EXPECT_FALSE(bill->Save(error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ErpBillTest, FailingWriteBackLeavesNothingWritten)
{
    const int stateBefore = scalar("select SchState from QZ_MRP_Schemes where SchIID=1").toInt();
    for (const QString& failing : {QStringLiteral("update NoSuchTable set x=1"),
                                   // the write-back's own error block rolls back and returns
                                   QStringLiteral("update QZ_MRP_Schemes set SchState=1 where SchIID=1\rif @@rowcount>0\rbegin\rrollback\rreturn\rend")}) {
        IBillPtr bill = purchaseBill({"update QZ_MRP_Schemes set SchState=9 where SchIID=1", failing});
        QString error;
        EXPECT_FALSE(bill->Save(error)) << failing.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_NE(bill->SaveErrorNo(), BillRefusedErrorNo) << "the database's failure, no refusal of the ERP's own";
        EXPECT_EQ(scalar("select count(*) from ERP_Bills").toInt(), 0);
        EXPECT_EQ(scalar("select count(*) from ERP_BillRows").toInt(), 0);
        EXPECT_EQ(scalar("select SchState from QZ_MRP_Schemes where SchIID=1").toInt(), stateBefore);
    }
    // the connection is usable again afterwards
    QString error;
    EXPECT_TRUE(purchaseBill({}).get()->Save(error)) << error.toStdString();
}

TEST_F(ErpBillTest, NumbersProposedKeptAndReplaced)
{
    // (forecast bills keep numbers of their own: see the forecast tests)
    qint16 flag = -1;
    const kvtest::TestDay day;
    IBillPtr first = erp->NewBill(4);
    const QString proposed = erp->GetNewBillNo(first, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(day.holdsText(proposed, [](const QString& d) { return "PR" + d + "-0001"; })) << proposed.toStdString();
    first->Head()->SetValue("BillNo", "PR-OWN-1");
    QString error;
    ASSERT_TRUE(first->Save(error));
    EXPECT_EQ(first->Head()->GetValue("BillNo").toString(), "PR-OWN-1"); // a free number is kept

    IBillPtr second = erp->NewBill(4);
    second->Head()->SetValue("BillNo", "pr-own-1"); // taken (letter case ignored): numbered anew
    ASSERT_TRUE(second->Save(error));
    EXPECT_EQ(second->Head()->GetValue("BillNo").toString(), proposed);

    EXPECT_EQ(erp->GetMaxBillRows(10), 1);
    EXPECT_GT(erp->GetMaxBillRows(4), 1);
    EXPECT_THROW(second->Details("Rows")->GetRow(0), Exception);
}

TEST_F(ErpBillTest, TooManyRowsAndLoggedOut)
{
    IBillPtr bill = erp->NewBill(10);
    bill->Details("Rows")->Add();
    bill->Details("Rows")->Add();
    QString error;
    EXPECT_FALSE(bill->Save(error));
    EXPECT_EQ(error, "单据体内容不允许超过 1 行!");
    EXPECT_EQ(bill->SaveErrorNo(), BillRefusedErrorNo);

    IBillPtr open = erp->NewBill(4);
    bool ok = false;
    erp->Logout(ok);
    EXPECT_TRUE(ok);
    EXPECT_THROW(erp->NewBill(4), Exception);
    // a bill of the closed session is refused, not written
    EXPECT_FALSE(open->Save(error));
    EXPECT_EQ(error, "尚未登录ERP账套, 不能保存单据!");
    EXPECT_EQ(open->SaveErrorNo(), BillRefusedErrorNo);
}

// Each order document kind a release writes lands in its own table under its
// own numbers: requisitions are not orders for the next MRP run.
TEST_F(ErpBillTest, OrderKindsLandInTheirOwnTables)
{
    struct Case {
        int kind;
        const char* prefix;
        const char* table;   // and the column prefix of its lines
        const char* components;
    };
    const QStringList tables{"QZ_MRP_MO", "QZ_MRP_OO", "QZ_MRP_OR", "QZ_MRP_PR", "QZ_MRP_PO"};
    for (const Case& c : {Case{10, "MO", "QZ_MRP_MO", "QZ_MRP_MOBOM"}, Case{8, "OO", "QZ_MRP_OO", "QZ_MRP_OOBOM"},
                          Case{7, "OR", "QZ_MRP_OR", nullptr}, Case{4, "PR", "QZ_MRP_PR", nullptr}}) {
        SCOPED_TRACE(c.kind);
        std::map<QString, int> before;
        for (const QString& t : tables)
            before[t] = scalar("select count(*) from " + t).toInt();
        IBillPtr bill = orderBill(c.kind, 12.0, c.kind == 4 ? "" : "B-SA-301", "D06");
        QString error;
        ASSERT_TRUE(bill->Save(error)) << error.toStdString();
        const QString no = bill->Head()->GetValue("BillNo").toString();
        EXPECT_TRUE(kvtest::TestDay().holdsText(no, [&](const QString& d) { return c.prefix + d + "-0001"; })) << no.toStdString();
        const QString p = QString(c.table).mid(7);
        for (const QString& t : tables)
            EXPECT_EQ(scalar("select count(*) from " + t).toInt(), before[t] + (t == c.table ? 1 : 0)) << t.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select convert(varchar(8), %1DelivDate, 112) from %2 where %1No='%3'").arg(p, c.table, no))
                      .toString(),
                  "20270201");
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("select %1Qty from %2 where %1No='%3' and Checked=1 and Closed=0 and CanMRP=1")
                                    .arg(p, c.table, no))
                             .toDouble(),
                         12);
        if (c.components) {
            EXPECT_GT(scalar(QStringLiteral("select count(*) from %1 where %2No='%3'").arg(c.components, p, no)).toInt(), 0);
        }
    }
}

// A requisition's quantity in its own unit is the stock quantity sent divided
// by the unit's rate, exactly: a figure of more than fifteen digits keeps its
// last decimals, an ordinary one is as it was.
TEST_F(ErpBillTest, AQuantityInTheOrdersUnitIsExact)
{
    const struct {
        const char* stdQty;
        double rate;
        const char *billQty, *qty;
    } cases[] = {
        {"10", 4, "2.50000000", "10"},
        {"1", 3, "0.33333333", "1"},
        {"12.5", 1, "12.5", "12.5"},
        {"123456789012.12345678", 3, "41152263004.04115226", "123456789012.12345678"},
        {"987654321098.76543210", 0.5, "1975308642197.53086420", "987654321098.76543210"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stdQty);
        IBillPtr bill = orderBill(4, 0, "");
        IValueListPtr row = bill->Details("Rows")->GetRow(0);
        row->SetValue("StdQty", QString::fromLatin1(c.stdQty));
        row->SetValue("UnitRate", c.rate);
        QString error;
        ASSERT_TRUE(bill->Save(error)) << error.toStdString();
        const QString no = bill->Head()->GetValue("BillNo").toString();
        auto conn = kvtsql::Connection::open(db);
        const auto r = conn->execute(QStringLiteral("select cast(PRBillQty as varchar(40)), cast(PRQty as varchar(40)) from QZ_MRP_PR "
                                                    "where PRNo='%1'").arg(no));
        ASSERT_TRUE(r.errors.isEmpty());
        ASSERT_EQ(r.resultSets.first().rows.size(), 1);
        EXPECT_EQ(TrimDecimalZeros(r.resultSets.first().rows.first()[0].toString()), TrimDecimalZeros(QString::fromLatin1(c.billQty)));
        EXPECT_EQ(TrimDecimalZeros(r.resultSets.first().rows.first()[1].toString()), TrimDecimalZeros(QString::fromLatin1(c.qty)));
    }
}

// An order sent without a material list takes its component lines from its
// bill of materials as the plan issues them: a fixed line once per order, a
// line only while it is in effect on the order's draw date, at its percent.
TEST_F(ErpBillTest, AnOrderWithoutAMaterialListIssuesItsBillOfMaterialsPerOrder)
{
    scalar("insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomFixed, BomQty, BomBaseQty, BomPercent, "
           "BomBeginDate, BomEndDate) values "
           "(0, 'B-T-ORDER', 1, 'IPT-121', 0, 2, 1, 100, null, null), "
           "(0, 'B-T-ORDER', 2, 'IPT-131', 1, 3, 1, 100, null, null), "            // a fixed quantity per order
           "(0, 'B-T-ORDER', 3, 'IPT-132', 0, 1, 1, 100, null, '20270124'), "      // ended the day before
           "(0, 'B-T-ORDER', 4, 'IPT-133', 0, 1, 1, 100, '20270126', null), "      // begins the day after
           "(0, 'B-T-ORDER', 5, 'IPT-141', 0, 1, 2, 50, '20270125', '20270125')"); // in effect on that day only
    struct Case {
        int kind;
        const char* p;
        const char* components;
    };
    for (const Case& c : {Case{10, "MO", "QZ_MRP_MOBOM"}, Case{8, "OO", "QZ_MRP_OOBOM"}}) {
        SCOPED_TRACE(c.kind);
        IBillPtr bill = orderBill(c.kind, 12.0, "B-T-ORDER");
        QString error;
        ASSERT_TRUE(bill->Save(error)) << error.toStdString();
        const QString no = bill->Head()->GetValue("BillNo").toString();
        std::map<QString, double> issued;
        auto conn = kvtsql::Connection::open(db);
        const auto r = conn->execute(QStringLiteral("select BomItmID, BomQty from %1 where %2No='%3'").arg(c.components, c.p, no));
        ASSERT_TRUE(r.errors.isEmpty());
        for (const auto& line : r.resultSets.first().rows)
            issued[line[0].toString()] = line[1].toDouble();
        const std::map<QString, double> expected{{"IPT-121", 24}, {"IPT-131", 3}, {"IPT-141", 3}};
        EXPECT_EQ(issued, expected);
    }
}

// A line the issue rule cannot work out refuses the order as it stops the
// plan: a base quantity of 0 (such a line was left out without a word) or a
// yield of nothing.
TEST_F(ErpBillTest, AnOrderWithoutAMaterialListRefusesALineItCannotWorkOut)
{
    scalar("insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomOkRate) values (0, 'B-T-YIELD', 'B-T-YIELD', 'ISA-301', 0)\r"
           "insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomFixed, BomQty, BomBaseQty, BomPercent) values "
           "(0, 'B-T-BASE', 1, 'IPT-121', 0, 2, 1, 100), (0, 'B-T-BASE', 2, 'IPT-131', 0, 3, 0, 100), "
           "(0, 'B-T-YIELD', 1, 'IPT-121', 0, 2, 1, 100)");
    struct Case {
        const char* bom;
        const char* reason;
    };
    for (const Case& c : {Case{"B-T-BASE", "基础数量为0"}, Case{"B-T-YIELD", "成品率为0"}}) {
        SCOPED_TRACE(c.bom);
        IBillPtr bill = orderBill(10, 12.0, QString::fromLatin1(c.bom));
        QString error;
        EXPECT_FALSE(bill->Save(error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from QZ_MRP_MO where MOBomID='%1'")
                             .arg(QString::fromLatin1(c.bom)))
                      .toInt(),
                  0)
            << "nothing of the order written";
    }
}

// An order whose draw date is no day (none sent, or the day number 0 of an
// empty date) draws every line, as the plan counts a line in effect on no day.
TEST_F(ErpBillTest, AnOrderDrawnOnNoDayTakesEveryLineOfItsBillOfMaterials)
{
    scalar("insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomFixed, BomQty, BomBaseQty, BomPercent, "
           "BomBeginDate, BomEndDate) values "
           "(0, 'B-T-NODAY', 1, 'IPT-121', 0, 2, 1, 100, null, null), "
           "(0, 'B-T-NODAY', 2, 'IPT-132', 0, 1, 1, 100, null, '20270124'), "
           "(0, 'B-T-NODAY', 3, 'IPT-133', 0, 1, 1, 100, '20270126', null)");
    for (const QVariant& drawDate : {QVariant(), QVariant(0.0)}) {
        SCOPED_TRACE(drawDate.toString().toStdString());
        IBillPtr bill = erp->NewBill(10);
        bill->Head()->SetValue("UserID", "plan01");
        IValueListPtr row = bill->Details("Rows")->Add();
        row->SetValue("ItemID", "ISA-301");
        row->SetValue("StdQty", 4.0);
        row->SetValue("SupID", "D01");
        row->SetValue("Date", QDate(2027, 2, 1));
        row->SetValue("DrawDate", drawDate);
        row->SetValue("BomID", "B-T-NODAY");
        QString error;
        ASSERT_TRUE(bill->Save(error)) << error.toStdString();
        auto conn = kvtsql::Connection::open(db);
        const auto r = conn->execute(QStringLiteral("select BomItmID, BomQty, (case when BomDrawDate is null then 1 else 0 end) from QZ_MRP_MOBOM where MONo='%1' "
                                                    "order by BomEntry")
                                         .arg(bill->Head()->GetValue("BillNo").toString()));
        ASSERT_TRUE(r.errors.isEmpty());
        std::map<QString, double> issued;
        for (const auto& line : r.resultSets.first().rows) {
            issued[line[0].toString()] = line[1].toDouble();
            EXPECT_EQ(line[2].toInt(), 1) << "no draw date stored";
        }
        const std::map<QString, double> expected{{"IPT-121", 8}, {"IPT-132", 4}, {"IPT-133", 4}};
        EXPECT_EQ(issued, expected);
    }
}

// Without a material list the order's lines count as the plan counts its bill
// of materials: a line's quantity in its own unit, by the unit's factor in the
// stock unit, unless the planning counts bills of materials in the stock unit.
TEST_F(ErpBillTest, AnOrderWithoutAMaterialListCountsItsLinesInTheUnitThePlanningCountsThemIn)
{
    scalar("insert QZ_Base_Unit (UntID, UntNo, UntName, UntFactor) values ('T-BOX2', 'T-BOX2', N'盒', 2)\r"
           "insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomFixed, BomQty, BomBaseQty, BomPercent, BomUntID) "
           "values (0, 'B-T-UNIT', 1, 'IPT-121', 0, 3, 1, 100, 'T-BOX2'), (0, 'B-T-UNIT', 2, 'IPT-131', 1, 3, 1, 100, 'T-BOX2')");
    for (const bool stockUnit : {false, true}) {
        SCOPED_TRACE(stockUnit);
        countBomsInStockUnit(stockUnit);
        IBillPtr bill = orderBill(10, 10.0, "B-T-UNIT");
        QString error;
        ASSERT_TRUE(bill->Save(error)) << error.toStdString();
        auto conn = kvtsql::Connection::open(db);
        const auto r = conn->execute(QStringLiteral("select BomItmID, BomQty, BomBillQty from QZ_MRP_MOBOM where MONo='%1'")
                                         .arg(bill->Head()->GetValue("BillNo").toString()));
        ASSERT_TRUE(r.errors.isEmpty());
        std::map<QString, std::pair<double, double>> issued;   // item -> (stock unit, line unit)
        for (const auto& line : r.resultSets.first().rows)
            issued[line[0].toString()] = {line[1].toDouble(), line[2].toDouble()};
        const std::map<QString, std::pair<double, double>> expected =
            stockUnit ? std::map<QString, std::pair<double, double>>{{"IPT-121", {30, 15}}, {"IPT-131", {3, 1.5}}}
                      : std::map<QString, std::pair<double, double>>{{"IPT-121", {60, 30}}, {"IPT-131", {6, 3}}};
        EXPECT_EQ(issued, expected);
    }
}

// A material list's quantities are in the line's unit, or in the item's stock
// unit when the planning counts bills of materials so ("BomQtyUseStdQty"): the
// order's component lines hold the stock quantity and the line unit's either way.
TEST_F(ErpBillTest, MaterialListQuantitiesInTheUnitThePlanningCountsThemIn)
{
    scalar("insert QZ_Base_Unit (UntID, UntNo, UntName, UntFactor) values ('T-PAIR', 'T-PAIR', N'双', 2)");
    for (const bool stockUnit : {false, true}) {
        SCOPED_TRACE(stockUnit);
        countBomsInStockUnit(stockUnit);
        IBillPtr bill = orderBill(10, 10.0, "B-SA-301");
        IValueListPtr m = bill->Details("1")->Add();
        m->SetValue("ItemID", "IPT-121");
        m->SetValue("UnitID", "T-PAIR");
        m->SetValue("UnitRate", 2.0);
        m->SetValue("UnitQtyBase", 1.0);
        m->SetValue("UnitQty", 1.0);
        m->SetValue("Qty", 10.0);
        m->SetValue("DrawDate", QDate(2027, 1, 25));
        QString error;
        ASSERT_TRUE(bill->Save(error)) << error.toStdString();
        const QVariantList line = [&] {
            auto c = kvtsql::Connection::open(db);
            const auto r = c->execute(QStringLiteral("select BomQty, BomBillQty from QZ_MRP_MOBOM where MONo='%1'")
                                          .arg(bill->Head()->GetValue("BillNo").toString()));
            return r.resultSets.isEmpty() || r.resultSets.first().rows.isEmpty() ? QVariantList() : r.resultSets.first().rows.first();
        }();
        ASSERT_EQ(line.size(), 2);
        EXPECT_DOUBLE_EQ(line[0].toDouble(), stockUnit ? 10 : 20) << "in the stock unit";
        EXPECT_DOUBLE_EQ(line[1].toDouble(), stockUnit ? 5 : 10) << "in the line's unit";
    }
}

// Past the 9,999th bill of a day the numbers widen and keep counting: the
// highest number of the day is found as a number, not as text.
TEST_F(ErpBillTest, TenThousandAndOneBillsOfOneKindOnOneDay)
{
    const kvtest::TestDay day;
    const QString stem = "PR" + day.first().toString("yyyyMMdd") + "-";
    // A number a user gave that is not a sequence number does not count.
    IBillPtr own = erp->NewBill(4);
    own->Head()->SetValue("BillNo", stem + "77A");
    QString error;
    ASSERT_TRUE(own->Save(error)) << error.toStdString();
    QStringList numbers;
    const auto saveBill = [&] {
        IBillPtr bill = erp->NewBill(4);
        bill->Head()->SetValue("UserID", "plan01");
        ASSERT_TRUE(bill->Save(error)) << numbers.size() << " " << error.toStdString();
        numbers << bill->Head()->GetValue("BillNo").toString().mid(stem.size());
    };
    saveBill();
    saveBill();
    // Another program took the numbers 0003 to 9998 meanwhile, in one
    // transaction (ten thousand saves would each wait for the disk).
    scalar("begin tran\rdeclare @i int\rset @i=3\rwhile @i<=9998\rbegin\r"
           "insert ERP_Bills (BillKind, BillNo, BillDate, UserID) values (4, '" + stem + "'+right('000'+convert(varchar(5), @i), 4), getdate(), 'erp02')\r"
           "set @i=@i+1\rend\rcommit\rselect count(*) from ERP_Bills");
    for (int i = 0; i < 3; ++i)
        saveBill();
    if (!day.unchanged())
        GTEST_SKIP() << "the day changed while the bills were made: their numbers belong to two days";
    EXPECT_EQ(numbers, QStringList({"0001", "0002", "9999", "10000", "10001"}));
    EXPECT_EQ(scalar("select count(distinct BillNo) from ERP_Bills where BillKind=4").toInt(), 10002);
    qint16 flag = 0;
    EXPECT_EQ(erp->GetNewBillNo(erp->NewBill(4), flag), stem + "10002");
    // Other kinds count on their own.
    EXPECT_EQ(erp->GetNewBillNo(erp->NewBill(10), flag), "MO" + stem.mid(2) + "0001");
}

TEST_F(ErpBillTest, ForecastNumbersPastTheFourthDigit)
{
    const QString stem = "FC" + QDate::currentDate().toString("yyyyMMdd") + "-";
    // The number proposed is the one after the day's highest; on the next
    // day (a run that crosses midnight) numbers start anew.
    const auto expectNext = [&stem](const QString& got, const QString& number) {
        if (got.startsWith(stem)) {
            EXPECT_EQ(got, stem + number);
        } else {
            EXPECT_TRUE(got.endsWith("-0001")) << got.toStdString();
        }
    };
    auto c = kvtsql::Connection::open(db);
    for (const QString& no : {stem + "9999", stem + "0100", stem + "12X4"})
        ASSERT_TRUE(c->execute(QStringLiteral("insert QZ_MRP_ForcastHead (ForID, ForNo, ForDate) values ('%1', '%1', getdate())").arg(no))
                        .errors.isEmpty());
    qint16 flag = 0;
    expectNext(erp->GetNewBillNo(erp->NewBill(1), flag), "10000");
    ASSERT_TRUE(c->execute(QStringLiteral("insert QZ_MRP_ForcastHead (ForID, ForNo, ForDate) values ('a', '%1', getdate())").arg(stem + "10000"))
                    .errors.isEmpty());
    expectNext(erp->GetNewBillNo(erp->NewBill(1), flag), "10001");
}
