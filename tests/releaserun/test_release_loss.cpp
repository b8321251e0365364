// Planned as issued, on a demo account set of its own: with stepped losses
// on an item (its default steps) and on a BOM line (the line's steps), the
// component quantities MRP plans for each planned motor assembly are the
// quantities its released production order's material list asks.
#include "DemoPlanning.h"
#include "ScriptedMessageBoxes.h"
#include "untERPaccess.h"
#include "untLossRate.h"
#include "untMRPCalendar.h"
#include "untMRPSupplyBOM.h"

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using kvtest::DemoLogin;

namespace {

QList<QStringList> rows(const QString& ASQL)
{
    QList<QStringList> r;
    TADOQuery q;
    q.SetConnection(GlobalADOConnection);
    EXPECT_TRUE(ExecSQLText(&q, ASQL, true, false, false)) << ASQL.toStdString();
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList l;
        for (int i = 0; i < q.Fields()->Count(); ++i)
            l << q.Fields()->Field(i)->AsString();
        r << l;
    }
    q.Close();
    return r;
}

} // namespace

TEST(ReleaseLoss, ThePlanBuysWhatTheReleasedOrderIssues)
{
    kvtest::demoPlanningLogin();
    // PT-601 screws: default loss steps 1000 / 2 % and above / 1 %; the SA-101
    // line of PT-131 has a plain 5 % and the steps 2|100:3%.
    DemoLogin::instance().exec(QStringLiteral(
        "update QZ_MRP_ItemSetting set ItmPutLossType=2, ItmPutLossRate='1000:2%|1%' where ItmID='IPT-601'\r"
        "update QZ_MRP_ItemBOMLines set BomLossRate=5, BomPutLossRate='2|100:3%' where BomID='B-SA-101' and BomItmID='IPT-131'"));
    TPlanScheme scheme(GlobalADOConnection);
    ASSERT_TRUE(scheme.Load(1));
    ASSERT_TRUE(scheme.CareItemLossRate);
    ASSERT_TRUE(scheme.RunMPS(false, false));
    ASSERT_TRUE(scheme.Load(1));
    {
        ScriptedMessageBoxes boxes;
        ASSERT_TRUE(scheme.RunMRP(false, false, false));
    }

    TSupplyBOMRun run;
    run.Query = GlobalADOQuery;
    run.SchemeIID = 1;
    run.BillType = 22;
    ASSERT_TRUE(LoadCalendarHolidays(1, run.Holidays, GlobalADOQuery, QDate(1899, 12, 30).daysTo(QDate(2026, 12, 1))));
    GetLossRateType();
    const QList<QStringList> supplies = rows(QStringLiteral(
        "select SupIID, SupQty, convert(varchar(8), SupDrawDate, 112) from QZ_MRP_Supplies where SupSchIID=1 and SupItmID='ISA-101' "
        "and SupBillType=42 and SupQty>0 order by SupIID"));
    ASSERT_FALSE(supplies.isEmpty());
    int screws = 0, stepped = 0;
    for (const QStringList& sup : supplies) {
        run.Bill = InfoApplication->ERPAccess->NewBill(10);
        TMRPOutputRec rec;
        TSupplyBOMCall call;
        call.ItemID = QStringLiteral("ISA-101");
        call.BomID = QStringLiteral("B-SA-101");
        call.SupIID = sup[0];
        call.ListName = QStringLiteral("1");
        call.Qty = sup[1].toDouble();
        call.DrawDate = QDate::fromString(sup[2], QStringLiteral("yyyyMMdd"));
        call.ItemSubs = 2;
        LoadSupplyBOM(run, rec, call);
        // What the plan needs of each component line of this assembly.
        QMap<QString, double> planned;
        for (const QStringList& d : rows(QStringLiteral("select DmdItmID, DmdNeedQty from QZ_MRP_Demands where DmdSchIID=1 and "
                                                        "DmdPSupIID=%1 and DmdBillType=94")
                                             .arg(sup[0])))
            planned[d[0]] += d[1].toDouble();
        IRowListPtr list = run.Bill->Details(QStringLiteral("1"));
        ASSERT_EQ(list->GetCount(), planned.size()) << "assembly " << sup[0].toStdString();
        for (int i = 0; i < list->GetCount(); ++i) {
            IValueListPtr row = list->GetRow(i);
            const QString item = row->GetValue(QStringLiteral("ItemID")).toString();
            const double issued = row->GetValue(QStringLiteral("Qty")).toDouble();
            EXPECT_DOUBLE_EQ(planned.value(item, -1), issued) << item.toStdString() << " of " << call.Qty << " assemblies";
            if (item == QStringLiteral("IPT-601")) {
                ++screws;
                EXPECT_GT(issued, 4 * call.Qty) << "the screws carry their loss";
            }
            if (item == QStringLiteral("IPT-131")) {
                ++stepped;
                EXPECT_GT(issued, 2 * call.Qty + 2) << "the line's steps";
            }
        }
    }
    EXPECT_GT(screws, 0);
    EXPECT_GT(stepped, 0);
}
