// Released exactly, on a demo account set of its own: a supply whose planned
// and released quantities carry more digits than a number holds (twelve whole
// digits and eight decimals, as the plan's decimal(28,8) may) is released in
// two runs of one output view. Each bill's check finds the released quantity
// it expects to the last decimal (no "another user released it" for a figure
// the view read through a number), and the orders and the supply add up to
// the planned quantity exactly. The small rest of such a supply, which the
// view offers as a figure of its numbers, is released to the last decimal, and
// so is the copy row a supply gets when its substitutes are expanded, and a
// substitute covering the whole of a large demand.
#include "DemoPlanning.h"
#include "ReleasedSchemeOutput.h"
#include "ScriptedMessageBoxes.h"
#include "famDoResults.h"
#include "untMRPOutputOptions.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using kvtest::DemoLogin;

namespace {

// A decimal column's stored texts, row by row.
QStringList decimalTexts(const QString& ASQL)
{
    TADOQuery q;
    q.SetConnection(GlobalADOConnection);
    EXPECT_TRUE(ExecSQLText(&q, ASQL, true, false, false)) << ASQL.toStdString();
    QStringList texts;
    for (; !q.Eof(); q.Next())
        texts << q.Fields()->Field(0)->AsDecimalText().trimmed();
    q.Close();
    return texts;
}

// The first row's stored text.
QString decimalText(const QString& ASQL)
{
    const QStringList texts = decimalTexts(ASQL);
    return texts.isEmpty() ? QString() : texts.first();
}

// Production rows released as they are: no lot rule, no material list.
void releaseProductionAsItIs()
{
    TMRPOutputOptions options;
    LoadMRPOutputOptions(22, options);
    options.LotRule = false;
    options.OutPBoms = false;
    SaveMRPOutputOptions(22, options);
}

// Purchase rows released as they are, without a lot rule, by the demo's buyer
// and department.
void releasePurchasesAsItIs()
{
    TMRPOutputOptions options;
    LoadMRPOutputOptions(38, options);
    options.LotRule = false;
    options.EmployeeID = QStringLiteral("E01");
    options.DepartmentID = QStringLiteral("D01");
    SaveMRPOutputOptions(38, options);
}

// A supply of the view and its row.
struct LargeSupply {
    int supply = 0;
    QString item;
    kvui::TreeNode* node = nullptr;
};

// A scheme of its own, made, run and released as the planner does it, open in
// the output view with production or purchase rows released as they are
// (purchases with the capacitor's substitutes shown), its message boxes
// scripted from then on. Each test starts so and keeps only what it checks.
class ExactRelease {
public:
    enum TRows { Production, PurchasesWithSubstitutes };
    ExactRelease(const char* AScheme, TRows ARows)
        : scheme(loggedIn()), iid(releasedAsItIs(AScheme, ARows)), v(o.v), substitutesShown(showSubstitutes(ARows == PurchasesWithSubstitutes))
    {
        EXPECT_EQ(v->PlanScheme() ? v->PlanScheme()->SchemeIID : 0, iid) << "the view shows the new scheme";
    }

    // A planned production of the view with its workshop and bill of
    // materials (or the first planned supply of AItem), made
    // 987654321098.7654321 planned of which AReleasedBefore was released
    // before (a decimal text, or null), its item counting eight decimals; the
    // view read again and the supply's row found.
    LargeSupply largeSupply(const QString& AReleasedBefore, const QString& AItem = QString())
    {
        LargeSupply s;
        for (kvui::TreeNode* n : v->grdSupplies->topNodes())
            if (AItem.isEmpty() ? n->value(v->colSupDestType).toInt() == 22 && !n->value(v->colSupDeptID).toString().isEmpty()
                                      && !n->value(v->colSupBomID).toString().isEmpty()
                                : n->value(v->colSupItmID).toString() == AItem) {
                s.supply = n->value(v->colSupIID).toInt();
                s.item = n->value(v->colSupItmID).toString();
                break;
            }
        if (!s.supply)
            return s;
        DemoLogin::instance().exec(QStringLiteral(
            "update QZ_Base_ItemMaster set ItmDecimal=8 where ItmID='%1'\r"
            "update QZ_MRP_ItemSetting set ItmPutInteger=0 where ItmID='%1'\r"
            "update QZ_MRP_Supplies set SupQty=987654321098.76543210, SupBillQty=987654321098.76543210, "
            "SupDestQty=%4, SupHints=null where SupSchIID=%2 and SupIID=%3")
                                       .arg(s.item)
                                       .arg(iid)
                                       .arg(s.supply)
                                       .arg(AReleasedBefore));
        s.node = reloaded(s.supply);
        return s;
    }

    // The supply's item made one kept in whole units and the supply stored
    // with AQty, more decimals than such an item counts (its setting changed
    // after the run).
    void storeAsWholeUnits(const LargeSupply& s, const char* AQty)
    {
        DemoLogin::instance().exec(QStringLiteral("update QZ_Base_ItemMaster set ItmDecimal=0 where ItmID='%1'\r"
                                                  "update QZ_MRP_ItemSetting set ItmPutInteger=1 where ItmID='%1'\r"
                                                  "update QZ_MRP_Supplies set SupQty=%4, SupBillQty=%4 where "
                                                  "SupSchIID=%2 and SupIID=%3")
                                       .arg(s.item)
                                       .arg(iid)
                                       .arg(s.supply)
                                       .arg(QLatin1String(AQty)));
    }

    // The supply's row after the view is read again (null when it is gone).
    kvui::TreeNode* reloaded(int ASupply)
    {
        v->RefreshData(true);
        for (kvui::TreeNode* t : v->grdSupplies->topNodes())
            if (t->value(v->colSupIID).toInt() == ASupply)
                return t;
        return nullptr;
    }

    // The supply's released quantity as stored (empty for null).
    QString released(int ASupply) const
    {
        return decimalText(
            QStringLiteral("select SupDestQty from QZ_MRP_Supplies where SupSchIID=%1 and SupIID=%2").arg(iid).arg(ASupply));
    }

    // AValue typed into the row's figure to release.
    void type(kvui::TreeNode* ARow, const QVariant& AValue)
    {
        const QVariant was = ARow->value(v->colSupDoDestQty);
        ARow->setValue(v->colSupDoDestQty, AValue);
        v->NodeEdited(ARow, v->colSupDoDestQty, was);
    }

    // Checks the row, runs Output and gives the result pane's lines.
    QStringList output(kvui::TreeNode* n)
    {
        n->setCheckState(Qt::Checked);
        v->ExecCommand(v->ActionCommand(QStringLiteral("Output")));
        QStringList found;
        kvui::TreeNode* run = v->Resulter()->grdResults->topNode(0);
        for (int i = 0; run && i < run->childCount(); ++i)
            found << run->child(i)->value(v->Resulter()->colText).toString();
        return found;
    }

    // The last box is the summary of a finished run whose bills' checks found
    // no release by another user.
    ::testing::AssertionResult finished() const
    {
        if (boxes.shown.isEmpty())
            return ::testing::AssertionFailure() << "no box shown";
        const QString text = boxes.shown.last().text;
        if (!text.startsWith(QStringLiteral("执行完成。")) || text.contains(QStringLiteral("其他用户")))
            return ::testing::AssertionFailure() << text.toStdString();
        return ::testing::AssertionSuccess();
    }

    TPlanScheme scheme;
    const int iid;
    kvtest::OutputView o;
    TMRPOutputFrame* const v;
    const bool substitutesShown;
    ScriptedMessageBoxes boxes;

private:
    static TADOConnection* loggedIn()
    {
        kvtest::demoPlanningLogin();
        return GlobalADOConnection;
    }
    int releasedAsItIs(const char* AScheme, TRows ARows)
    {
        const int made = kvtest::releasedScheme(QString::fromUtf8(AScheme), scheme);
        if (ARows == Production)
            releaseProductionAsItIs();
        else
            releasePurchasesAsItIs();
        return made;
    }
    bool showSubstitutes(bool AShow)
    {
        if (AShow) {
            v->chkReplace->setChecked(true);
            v->btnOkClick();
        }
        return AShow;
    }
};

} // namespace

TEST(ReleaseExact, LargeManyDecimalQuantitiesAreCheckedAndReleasedExactly)
{
    ExactRelease r("大数量投放", ExactRelease::Production);
    // 123456789012.12345678 released before: beyond fifteen digits a number
    // loses the last decimals of both figures. The supply is one order.
    const LargeSupply large = r.largeSupply(QStringLiteral("123456789012.12345678"));
    ASSERT_NE(large.supply, 0) << "a planned production with its workshop and bill of materials";
    ASSERT_NE(large.node, nullptr);
    kvui::TreeNode* n = large.node;

    // First run: a part of it, typed as a figure with decimals.
    r.type(n, 1000.5);
    r.output(n);
    ASSERT_TRUE(r.finished());
    EXPECT_EQ(r.released(large.supply), QStringLiteral("123456790012.62345678"));

    // Second run in the same view, without a reload: the rest, typed as the
    // view shows what is left (a number), which releases exactly what is open.
    r.type(n, n->value(r.v->colSupUnDestQty));
    r.output(n);
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(r.released(large.supply), QStringLiteral("987654321098.76543210")) << "released to the last decimal, no trace more or less";
    // The two orders: the part and the rest, to the last decimal.
    const QStringList orders = decimalTexts(
        QStringLiteral("select MOQty from QZ_MRP_MO where MOItmID='%1' and MOID like '10-%' order by MOID").arg(large.item));
    EXPECT_EQ(orders, QStringList({QStringLiteral("1000.50000000"), QStringLiteral("864197531086.14197532")}));
}

TEST(ReleaseExact, TheSmallRestOfALargeSupplyIsReleasedToTheLastDecimal)
{
    ExactRelease r("大数量余量投放", ExactRelease::Production);
    // All but 98.76543209 released before: the view's numbers of both lose
    // their last decimals, so the figure it offers for the rest is not the rest
    // to the last decimal.
    const LargeSupply large = r.largeSupply(QStringLiteral("987654321000.00000001"));
    ASSERT_NE(large.supply, 0) << "a planned production with its workshop and bill of materials";
    ASSERT_NE(large.node, nullptr);
    r.output(large.node);
    ASSERT_TRUE(r.finished());
    EXPECT_EQ(r.released(large.supply), QStringLiteral("987654321098.76543210")) << "the rest released, no trace left open";
}

// A purchased part with a substitute, its supply expanded: the copy row that
// releases the supply's own item counts by the supply's stored figures, so a
// part typed on it and then the rest the view offers release exactly what is
// open (through the view's numbers the rest came to 864197532086.642, a trace
// more than is open), and the second bill's check finds what the first wrote.
TEST(ReleaseExact, TheCopyRowOfAnExpandedSupplyReleasesExactlyWhatIsOpen)
{
    ExactRelease r("大数量替代投放", ExactRelease::PurchasesWithSubstitutes);
    // The capacitor IPT-141 has the substitute IPT-142.
    const LargeSupply large = r.largeSupply(QStringLiteral("123456789012.12345678"), QStringLiteral("IPT-141"));
    ASSERT_NE(large.supply, 0) << "a planned purchase of the capacitor";
    ASSERT_NE(large.node, nullptr);
    kvui::TreeNode* n = large.node;
    ASSERT_EQ(n->stateIndex(), 1) << "its substitutes can be expanded";
    ASSERT_TRUE(r.v->LoadSupplies(n));
    ASSERT_GE(n->childCount(), 2);
    kvui::TreeNode* copy = n->child(0);
    ASSERT_EQ(copy->value(r.v->colSupItmID).toString(), QStringLiteral("IPT-141"));

    // A part typed on the copy row, then the rest as the copy row shows it.
    r.type(copy, 1000.5);
    r.output(n);
    ASSERT_TRUE(r.finished());
    EXPECT_EQ(r.released(large.supply), QStringLiteral("123456790012.62345678"));
    r.type(copy, copy->value(r.v->colSupUnDestQty));
    r.output(n);
    ASSERT_TRUE(r.finished());
    EXPECT_EQ(r.released(large.supply), QStringLiteral("987654321098.76543210")) << "released to the last decimal, no trace more";
    const QStringList requisitions = decimalTexts(
        QStringLiteral("select PRQty from QZ_MRP_PR where PRItmID='%1' and PRQty>1000 order by PRQty").arg(large.item));
    EXPECT_EQ(requisitions, QStringList({QStringLiteral("1000.50000000"), QStringLiteral("864197531086.14197532")}));
}

// The same capacitor whose one demand (864197532086.64197532) takes the whole
// of what is open, covered by its substitute. Taking all of it (one for one),
// the piece the substitute counts back into the supply is the demand's figure
// to the last decimal (through the view's numbers the demand came to
// 864197532086.642, a trace more than was open, and the check warned of an
// over-release the planner never typed). Taking part of it, the piece is the
// substitute's figure converted by the demand's and its own exact planned
// quantities (seven of the substitute for three of the capacitor: its own
// 2016460908202.16460908), whose product has more digits than a decimal holds
// (through numbers it came out 171428571428.62435913, two ten-thousandths off).
TEST(ReleaseExact, ASubstituteTakingALargeDemandReleasesItsSupplyExactly)
{
    const struct {
        const char* scheme;
        QVariant take;            // the substitute's figure to release; none: all it offers
        const char *subQty, *subRQty; // the capacitor's figure : the substitute's
        const char *released, *alters;
    } cases[] = {
        {"大数量需求替代投放", QVariant(), "1", "1", "987654321098.76543210", "864197532086.64197532"},
        {"大数量需求部分替代投放", QVariant(400000000000.1235), "3", "7", "294885360440.74781392", "171428571428.62435714"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        kvtest::demoPlanningLogin();
        const QString ratio = QStringLiteral("update QZ_MRP_ItemSubstitutes set SubQty=%1, SubRQty=%2 where SubItmID='IPT-141' and "
                                             "SubRItmID='IPT-142'");
        DemoLogin::instance().exec(ratio.arg(QString::fromLatin1(c.subQty), QString::fromLatin1(c.subRQty)));
        struct Restore {
            QString sql;
            ~Restore() { DemoLogin::instance().exec(sql); }
        } restore{ratio.arg(QStringLiteral("1"), QStringLiteral("1"))};
        ExactRelease r(c.scheme, ExactRelease::PurchasesWithSubstitutes);
        // The substitute IPT-142 counted in eight decimals, as the capacitor is.
        DemoLogin::instance().exec(QStringLiteral("update QZ_Base_ItemMaster set ItmDecimal=8 where ItmID='IPT-142'\r"
                                                  "update QZ_MRP_ItemSetting set ItmPutInteger=0 where ItmID='IPT-142'"));
        const LargeSupply large = r.largeSupply(QStringLiteral("123456789012.12345678"), QStringLiteral("IPT-141"));
        ASSERT_NE(large.supply, 0) << "a planned purchase of the capacitor";
        // Its first demand takes all that is open.
        const QString dmds = DemoLogin::value(QStringLiteral("select SupPDmdIIDs from QZ_MRP_Supplies where SupSchIID=%1 and SupIID=%2")
                                                  .arg(r.iid)
                                                  .arg(large.supply))
                                 .toString();
        const QString line = dmds.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts).value(0).remove(u'|');
        ASSERT_TRUE(line.contains(u':')) << dmds.toStdString();
        DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Supplies set SupPDmdIIDs='|%1=864197532086.64197532' where "
                                                  "SupSchIID=%2 and SupIID=%3")
                                       .arg(line.left(line.indexOf(u'=')))
                                       .arg(r.iid)
                                       .arg(large.supply));
        kvui::TreeNode* n = r.reloaded(large.supply);
        ASSERT_NE(n, nullptr);
        ASSERT_TRUE(r.v->LoadSupplies(n));
        ASSERT_EQ(n->childCount(), 2) << "the copy row and the one demand";
        kvui::TreeNode* copy = n->child(0);
        kvui::TreeNode* demand = n->child(1);
        ASSERT_EQ(demand->childCount(), 1);
        kvui::TreeNode* sub = demand->child(0);
        ASSERT_EQ(sub->value(r.v->colSupItmID).toString(), QStringLiteral("IPT-142"));

        // Nothing of the capacitor itself; its substitute takes the figure
        // given, or what the view offers of it, all of the demand.
        r.type(copy, 0.0);
        r.type(sub, c.take.isValid() ? c.take : sub->value(r.v->colSupUnDestQty));
        r.output(n);
        ASSERT_TRUE(r.finished());
        EXPECT_EQ(r.boxes.shown.size(), 1) << "no warning: " << r.boxes.shown.first().text.toStdString();
        EXPECT_EQ(r.released(large.supply), QString::fromLatin1(c.released)) << "released to the last decimal, no trace more";
        EXPECT_EQ(decimalText(QStringLiteral("select sum(DstQty) from QZ_MRP_DestAlters where DstSchIID=%1 and DstSupIID=%2").arg(r.iid).arg(large.supply)),
                  QString::fromLatin1(c.alters));
    }
}

// At hundreds of billions a rest below one unit is still open: the view decides
// it on the supply's stored figures (a tolerance relative to the size took a
// rest under 0.98 for none, so the row could not be edited though it was still
// released with its supply).
TEST(ReleaseExact, ARestBelowOneUnitOfAHugeSupplyIsOpen)
{
    ExactRelease r("大数量零头投放", ExactRelease::Production);
    const LargeSupply large = r.largeSupply(QStringLiteral("987654321098.00000000"));
    ASSERT_NE(large.node, nullptr) << "a planned production with its workshop and bill of materials";
    EXPECT_TRUE(r.v->IsRowOpen(large.node)) << "0.7654321 is open";
    EXPECT_TRUE(r.v->CanEditNode(large.node));
    r.output(large.node);
    ASSERT_EQ(r.boxes.shown.size(), 1) << "no warning: " << r.boxes.shown.first().text.toStdString();
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(r.released(large.supply), QStringLiteral("987654321098.76543210"));
    EXPECT_FALSE(r.v->IsRowOpen(large.node)) << "all of it released";
}

// The capacitor's supply expanded: a substitute takes a demand, and the copy
// row of the capacitor itself then shows what the bill left open of the
// supply, so switching it on takes that and no more (it kept showing the
// supply as open as before the substitute's bill, and offered the
// substitute's share a second time).
TEST(ReleaseExact, TheCopyRowFollowsASubstitutesReleaseOfItsSupply)
{
    ExactRelease r("替代后复制行投放", ExactRelease::PurchasesWithSubstitutes);
    TMRPOutputFrame* v = r.v;
    DemoLogin::instance().exec(QStringLiteral("update QZ_Base_ItemMaster set ItmDecimal=8 where ItmID in ('IPT-141', 'IPT-142')\r"
                                              "update QZ_MRP_ItemSetting set ItmPutInteger=0 where ItmID in ('IPT-141', 'IPT-142')"));
    v->RefreshData(true);
    kvui::TreeNode* n = nullptr;
    for (kvui::TreeNode* t : v->grdSupplies->topNodes())
        if (t->value(v->colSupItmID).toString() == QStringLiteral("IPT-141"))
            n = t;
    ASSERT_NE(n, nullptr) << "a planned purchase of the capacitor";
    const int supply = n->value(v->colSupIID).toInt();
    ASSERT_TRUE(v->LoadSupplies(n));
    ASSERT_GE(n->childCount(), 2);
    kvui::TreeNode* copy = n->child(0);
    kvui::TreeNode* demand = n->child(1);
    ASSERT_GE(demand->childCount(), 1);
    kvui::TreeNode* sub = demand->child(0);
    ASSERT_EQ(sub->value(v->colSupItmID).toString(), QStringLiteral("IPT-142"));
    const QString planned = decimalText(QStringLiteral("select SupQty from QZ_MRP_Supplies where SupSchIID=%1 and SupIID=%2").arg(r.iid).arg(supply));

    // Nothing of the capacitor itself; its substitute takes the first demand.
    r.type(copy, 0.0);
    ASSERT_TRUE(v->ToggleNode(sub));
    r.output(n);
    ASSERT_EQ(r.boxes.shown.size(), 1) << "no warning: " << r.boxes.shown.first().text.toStdString();
    const double afterSub = n->value(v->colSupDestQty).toDouble();
    ASSERT_GT(afterSub, 0);
    EXPECT_DOUBLE_EQ(copy->value(v->colSupDestQty).toDouble(), afterSub) << "the copy row counts the supply's release";
    EXPECT_EQ(copy->value(v->colSupDestQtyExact).toString(), r.released(supply));
    EXPECT_DOUBLE_EQ(copy->value(v->colSupUnDestQty).toDouble(), n->value(v->colSupQty).toDouble() - afterSub);

    // The copy row switched on takes what is open, and the supply is released
    // to its planned quantity without a warning.
    ASSERT_TRUE(v->ToggleNode(copy));
    EXPECT_DOUBLE_EQ(copy->value(v->colSupDoDestQty).toDouble(), n->value(v->colSupQty).toDouble() - afterSub);
    r.output(n);
    ASSERT_EQ(r.boxes.shown.size(), 2) << "no warning: " << r.boxes.shown.last().text.toStdString();
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(r.released(supply), planned);
}

// A whole-unit item's supply stored with decimals (its setting changed after
// the run): the view offers what is open in whole units, 97 of 96.66666667,
// the order gets 97 and the supply is closed; the warning says it is 97 of
// 96.66666667 rounded to whole units (it said 97 exceeded what could be
// released, or, with 96.66666667 typed, that 96.66666667 exceeded
// 96.66666667), and the planner decides.
TEST(ReleaseExact, AWholeUnitSupplyStoredWithDecimalsReleasesWholeUnitsAndSaysSo)
{
    ExactRelease r("整数物料小数投放", ExactRelease::Production);
    const LargeSupply s = r.largeSupply(QStringLiteral("null"));
    ASSERT_NE(s.node, nullptr) << "a planned production with its workshop and bill of materials";
    r.storeAsWholeUnits(s, "96.66666667");
    const QString rounded = QStringLiteral("拟投放数(97)是可投放数(96.66666667)按物料的数量精度取整的数, 比可投放数多0.33333333!");
    const auto output = [&r](kvui::TreeNode* n) {
        r.boxes.shown.clear();
        return r.output(n);
    };

    // As offered, and as typed: all that is open, in whole units.
    for (const QVariant& typed : {QVariant(), QVariant(96.66666667)}) {
        kvui::TreeNode* n = r.reloaded(s.supply);
        ASSERT_NE(n, nullptr);
        EXPECT_DOUBLE_EQ(n->value(r.v->colSupDoDestQty).toDouble(), 97);
        if (typed.isValid())
            r.type(n, typed);
        r.boxes.answer({kvos::IDNO});
        EXPECT_EQ(output(n), QStringList({rounded})) << typed.toDouble();
        EXPECT_EQ(r.released(s.supply), QString()) << "No releases nothing";
    }
    // More than that is an over-release, told with the figure that goes out.
    kvui::TreeNode* n = r.reloaded(s.supply);
    ASSERT_NE(n, nullptr);
    r.type(n, 97.5);
    r.boxes.answer({kvos::IDNO});
    EXPECT_EQ(output(n), QStringList({QStringLiteral("拟投放数(98)超过可投放数(96.66666667=计划数量96.66666667-已投放数0)!")}));

    // Yes: the order of 97 whole units closes the supply.
    n = r.reloaded(s.supply);
    ASSERT_NE(n, nullptr);
    const QString orders = QStringLiteral("select MOQty from QZ_MRP_MO where MOItmID='%1' order by MOID").arg(s.item);
    const QStringList before = decimalTexts(orders);
    r.boxes.answer({kvos::IDYES});
    EXPECT_EQ(output(n), QStringList({rounded}));
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(r.released(s.supply), QStringLiteral("97.00000000"));
    QStringList made = decimalTexts(orders);
    for (const QString& old : before)
        made.removeOne(old);
    EXPECT_EQ(made, QStringList({QStringLiteral("97.00000000")}));
}

// A whole-unit supply stored as 96.4: the view offers 96 (the release rounds a
// figure to the item's units to the nearest), which goes out without a word;
// the 0.4 left stays open, and the one unit that covers it goes out on the
// planner's word as a rounding, not an over-release, and closes the supply.
TEST(ReleaseExact, TheRestOfAWholeUnitSupplyBelowOneUnitCanBeReleased)
{
    ExactRelease r("整数物料零头投放", ExactRelease::Production);
    const LargeSupply s = r.largeSupply(QStringLiteral("null"));
    ASSERT_NE(s.node, nullptr) << "a planned production with its workshop and bill of materials";
    r.storeAsWholeUnits(s, "96.4");
    const QString orders = QStringLiteral("select MOQty from QZ_MRP_MO where MOItmID='%1' order by MOID").arg(s.item);
    const QStringList before = decimalTexts(orders);

    kvui::TreeNode* n = r.reloaded(s.supply);
    ASSERT_NE(n, nullptr);
    EXPECT_DOUBLE_EQ(n->value(r.v->colSupDoDestQty).toDouble(), 96);
    r.output(n);
    ASSERT_EQ(r.boxes.shown.size(), 1) << "no warning: " << r.boxes.shown.first().text.toStdString();
    EXPECT_EQ(r.released(s.supply), QStringLiteral("96.00000000"));

    n = r.reloaded(s.supply);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(r.v->IsRowOpen(n)) << "0.4 is open";
    EXPECT_TRUE(r.v->CanEditNode(n));
    r.type(n, 1.0);
    r.boxes.shown.clear();
    r.boxes.answer({kvos::IDYES});
    EXPECT_EQ(r.output(n), QStringList({QStringLiteral("拟投放数(1)是可投放数(0.4)按物料的数量精度取整的数, 比可投放数多0.6!")}));
    ASSERT_TRUE(r.finished());
    EXPECT_EQ(r.released(s.supply), QStringLiteral("97.00000000"));
    EXPECT_FALSE(r.v->IsRowOpen(n)) << "nothing left open";
    QStringList made = decimalTexts(orders);
    for (const QString& old : before)
        made.removeOne(old);
    EXPECT_EQ(made, QStringList({QStringLiteral("96.00000000"), QStringLiteral("1.00000000")}));
}
