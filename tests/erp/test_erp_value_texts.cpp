// Texts with percent signs and placeholder look-alikes ("%1", "%12", "A%10B",
// "5%1") go through the ERP library's bills and come back as they were sent:
// no value is ever read as a placeholder of the SQL built around it.
#include "ErpLibraryTest.h"
#include "ERPBomBills.h"
#include "TsqlEngine.h"

#include <gtest/gtest.h>

namespace {

class ErpValueTextTest : public kvtest::ErpLibraryTest {
protected:
    QList<QVariantList> rows(const QString& sql)
    {
        auto c = kvtsql::Connection::open(db);
        const auto r = c->execute(sql);
        EXPECT_TRUE(r.errors.isEmpty()) << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
        return r.resultSets.isEmpty() ? QList<QVariantList>() : r.resultSets.first().rows;
    }
    void run(const QString& sql) { rows(sql); }
    void addItem(const QString& id)
    {
        run(QStringLiteral("insert QZ_Base_ItemMaster (ItmID, ItmNo, ItmName, ItmSpec, ItmType, ItmTypeName, ItmUnitID, "
                           "ItmInvUnitID, ItmProdUnitID, ItmBuyUnitID, ItmSaleUnitID, ItmDecimal, ItmDisabled) "
                           "values ('%1', '%1', 'x', '', 1, '外购', 'PCS', 'PCS', 'PCS', 'PCS', 'PCS', 0, 0)")
                .arg(id));
    }
};

const QStringList kTexts = {QStringLiteral("%1"), QStringLiteral("%12"), QStringLiteral("A%10B"), QStringLiteral("5%1"),
                            QStringLiteral("规格%12"), QStringLiteral("浓度5%1"), QStringLiteral("%%1%"), QStringLiteral("%L1")};

} // namespace

TEST_F(ErpValueTextTest, SubstituteTextsAreStoredAsSent)
{
    // items, a bill of materials and its row, each named with a placeholder look-alike
    for (const QString& id : {QStringLiteral("P%1"), QStringLiteral("S%12"), QStringLiteral("T5%1")})
        addItem(id);
    run(QStringLiteral("insert QZ_MRP_ItemBOMs (BomType, BomID, BomNo, BomItmID, BomItmProps, BomOkRate, BomIsDefault, "
                       "BomStandalone, BomDate, BomNote, Checked) values (0, 'B%10', 'B%10', 'IFG-1001', '', 100, 1, 1, "
                       "'20261101', null, 1)"));
    run(QStringLiteral("insert QZ_MRP_ItemBOMLines (BomType, BomID, BomEntry, BomItmID, BomProps, BomQty, BomBaseQty, "
                       "BomLossRate, BomPutLossRate, BomUntID, BomPercent, BomRowHook, BomOffsetDay, BomRole, BomRoleName) "
                       "values (0, 'B%10', 1, 'P%1', 'A%10B', 1, 1, 0, null, 'PCS', 100, 'H5%1', 0, 0, '普通件')"));

    for (const QString& text : kTexts) {
        SCOPED_TRACE(text.toStdString());
        IBillPtr bill = erp->NewBill(ERPBomBillKind);
        bill->Head()->SetValue("UserID", "plan01");
        bill->Head()->SetValue("BomType", 0);
        bill->Head()->SetValue("BomID", "B%10");
        IValueListPtr row = bill->Details("ItemSubs")->Add();
        row->SetValue("ItemID", "P%1");
        row->SetValue("RowHook", "H5%1");
        row->SetValue("SubItemID", "S%12");
        row->SetValue("SubItemProps", text);
        for (int n = 1; n <= 10; ++n)
            row->SetValue(QStringLiteral("SubItemProp%1").arg(n), text + QString::number(n));
        row->SetValue("Qty", 1);
        row->SetValue("RQty", 2.25);
        row->SetValue("Note", text);
        QString error;
        ASSERT_TRUE(bill->Save(error)) << error.toStdString();

        const auto stored = rows(QStringLiteral(
            "select SubBomID, BomRowHook, SubItmID, SubProps, SubRItmID, SubRProps, SubRProp1, SubRProp9, SubRProp10, SubQty, "
            "SubRQty, SubNote from QZ_MRP_ItemSubstitutes where SubGlobal=0 and SubBomID='B%10'"));
        ASSERT_EQ(stored.size(), 1);
        const QVariantList& s = stored.first();
        EXPECT_EQ(s.value(0).toString(), "B%10");
        EXPECT_EQ(s.value(1).toString(), "H5%1");
        EXPECT_EQ(s.value(2).toString(), "P%1");
        EXPECT_EQ(s.value(3).toString(), "A%10B");
        EXPECT_EQ(s.value(4).toString(), "S%12");
        EXPECT_EQ(s.value(5).toString(), text);
        EXPECT_EQ(s.value(6).toString(), text + "1");
        EXPECT_EQ(s.value(7).toString(), text + "9");
        EXPECT_EQ(s.value(8).toString(), text + "10");
        EXPECT_DOUBLE_EQ(s.value(9).toDouble(), 1);
        EXPECT_DOUBLE_EQ(s.value(10).toDouble(), 2.25);
        EXPECT_EQ(s.value(11).toString(), text);
    }

    // the global scope: the item's own substitutes
    IBillPtr bill = erp->NewBill(ERPBomBillKind);
    bill->Head()->SetValue("UserID", "plan01");
    bill->Head()->SetValue("BillNo", "BO%1-5%1");
    IValueListPtr row = bill->Details("ItemSubs")->Add();
    row->SetValue("ItemID", "P%1");
    row->SetValue("SubItemID", "T5%1");
    row->SetValue("SubItemProps", "规格%12");
    row->SetValue("Qty", 1);
    row->SetValue("RQty", 1);
    QString error;
    ASSERT_TRUE(bill->Save(error)) << error.toStdString();
    const auto global = rows("select SubItmID, SubRItmID, SubRProps from QZ_MRP_ItemSubstitutes where SubGlobal=1 and SubItmID='P%1'");
    ASSERT_EQ(global.size(), 1);
    EXPECT_EQ(global.first().value(1).toString(), "T5%1");
    EXPECT_EQ(global.first().value(2).toString(), "规格%12");
    // the bill keeps the number it was given and its rows as sent
    EXPECT_EQ(rows("select count(*) from ERP_Bills where BillNo='BO%1-5%1'").value(0).value(0).toInt(), 1);
    const auto billRows = rows(QStringLiteral("select ListName, RowValues from ERP_BillRows as r join ERP_Bills as b on "
                                              "r.BillID=b.BillID where b.BillNo='BO%1-5%1'"));
    ASSERT_EQ(billRows.size(), 1);
    EXPECT_EQ(billRows.first().value(0).toString(), "ItemSubs");
    EXPECT_TRUE(billRows.first().value(1).toString().contains("\"SubItemProps\":\"规格%12\"")) << billRows.first().value(1).toString().toStdString();
}
