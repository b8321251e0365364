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

#include <algorithm>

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
        "select SupIID, SupQty, convert(varchar(8), SupDrawDate, 112), SupBillQty, SupHints from QZ_MRP_Supplies where "
        "SupSchIID=1 and SupItmID='ISA-101' and SupBillType=42 and SupQty>0 order by SupIID"));
    ASSERT_FALSE(supplies.isEmpty());
    // What the material list of an order of AQty assemblies issues, by component.
    const auto issues = [&run](const QStringList& sup, double AQty) {
        run.Bill = InfoApplication->ERPAccess->NewBill(10);
        TMRPOutputRec rec;
        TSupplyBOMCall call;
        call.ItemID = QStringLiteral("ISA-101");
        call.BomID = QStringLiteral("B-SA-101");
        call.SupIID = sup[0];
        call.ListName = QStringLiteral("1");
        call.Qty = AQty;
        call.DrawDate = QDate::fromString(sup[2], QStringLiteral("yyyyMMdd"));
        call.ItemSubs = 2;
        LoadSupplyBOM(run, rec, call);
        QMap<QString, double> issued;
        IRowListPtr list = run.Bill->Details(QStringLiteral("1"));
        for (int i = 0; i < list->GetCount(); ++i) {
            IValueListPtr row = list->GetRow(i);
            issued[row->GetValue(QStringLiteral("ItemID")).toString()] += row->GetValue(QStringLiteral("Qty")).toDouble();
        }
        return issued;
    };
    int screws = 0, stepped = 0, split = 0;
    for (const QStringList& sup : supplies) {
        // Released as one order of the whole (periods merged) or as an order of
        // each period's piece: the plan buys what the larger of the two issues.
        const QMap<QString, double> whole = issues(sup, sup[1].toDouble());
        QMap<QString, double> byPieces;
        int pieces = 0;
        for (const THintEntry& e : ParseHints(sup[4]))
            if (e.Qty > 0) {
                ++pieces;
                const QMap<QString, double> piece = issues(sup, e.Qty * sup[1].toDouble() / sup[3].toDouble());
                for (auto it = piece.cbegin(); it != piece.cend(); ++it)
                    byPieces[it.key()] += it.value();
            }
        if (pieces > 1)
            ++split;
        // What the plan needs of each component line of this assembly.
        QMap<QString, double> planned;
        for (const QStringList& d : rows(QStringLiteral("select DmdItmID, DmdNeedQty from QZ_MRP_Demands where DmdSchIID=1 and "
                                                        "DmdPSupIID=%1 and DmdBillType=94")
                                             .arg(sup[0])))
            planned[d[0]] += d[1].toDouble();
        ASSERT_EQ(whole.size(), planned.size()) << "assembly " << sup[0].toStdString();
        for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
            const QString& item = it.key();
            const double issued = pieces > 1 ? std::max(it.value(), byPieces.value(item)) : it.value();
            EXPECT_NEAR(planned.value(item, -1), issued, 1e-9) << item.toStdString() << " of " << sup[1].toStdString()
                                                               << " assemblies in " << pieces << " pieces";
            if (item == QStringLiteral("IPT-601")) {
                ++screws;
                EXPECT_GT(issued, 4 * sup[1].toDouble()) << "the screws carry their loss";
            }
            if (item == QStringLiteral("IPT-131")) {
                ++stepped;
                EXPECT_GT(issued, 2 * sup[1].toDouble() + 2) << "the line's steps";
            }
        }
    }
    EXPECT_GT(split, 0) << "an assembly planned in several periods' pieces";
    EXPECT_GT(screws, 0);
    EXPECT_GT(stepped, 0);
}
