// The check of a substitute document against another program (korvane-sql, a
// real process) on the demo account set: it covers the groups the document
// replaces (a bill row's substitutes, an item's global ones) and no others,
// its text does not grow with the rows of the scope, and the baseline a save
// leaves behind is what it wrote, not what another user committed just after.
// A failed save is told by its kind.
#include "Ado.h"
#include "DemoLogin.h"
#include "DemoPlanning.h"
#include "ProgramSessions.h"
#include "SavingScreens.h"
#include "ScriptedMessageBoxes.h"
#include "UDBComm.h"
#include "untApplication.h"
#include "untERPaccess.h"
#include "untItemSubsRows.h"
#include "untSubstituteScope.h"

#include <gtest/gtest.h>

#include <functional>

using kvtest::DemoLogin;
using kvtest::stored;
using namespace ItemSubsRows;

namespace {

void otherProgramCommits(const QString& batch)
{
    const QString output = kvtsqltest::runTool(DemoLogin::instance().file(), batch);
    EXPECT_FALSE(output.contains(QStringLiteral("rror")) || output.contains(QStringLiteral("time out"))) << output.toStdString();
}

// A document of one scope whose rows give each item (with its bill row) one substitute.
IBillPtr document(const QString& ABomID, const QList<std::pair<QString, QString>>& AItemsAndHooks, const QString& ASub)
{
    IBillPtr bill = NewSubstituteBill(0, ABomID);
    IRowListPtr list = bill->Details(QStringLiteral("ItemSubs"));
    for (const auto& [item, hook] : AItemsAndHooks) {
        IValueListPtr r = list->Add();
        r->SetValue(QStringLiteral("ItemID"), item);
        r->SetValue(QStringLiteral("RowHook"), hook);
        r->SetValue(QStringLiteral("SubItemID"), ASub);
        r->SetValue(QStringLiteral("Qty"), 1);
        r->SetValue(QStringLiteral("RQty"), 1);
    }
    return bill;
}

QString globalSubstitute(const QString& AItem, const QString& ASub)
{
    return QStringLiteral("insert QZ_MRP_ItemSubstitutes (SubItmID, SubProps, SubRItmID, SubRProps, SubQty, SubRQty, SubPriority, "
                          "SubGlobal, SubReplace) values ('%1', '', '%2', '', 1, 1, 1, 1, 0)")
        .arg(AItem, ASub);
}

class SubstituteGroups : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::demoPlanningLogin();
        DemoLogin::instance().exec(QStringLiteral("delete QZ_MRP_ItemSubstitutes where SubGlobal=1 or SubBomID='B-SA-101'"));
    }
    static int count(const QString& AWhere)
    {
        return DemoLogin::count(QStringLiteral("select count(*) from QZ_MRP_ItemSubstitutes where ") + AWhere);
    }
};

} // namespace

TEST_F(SubstituteGroups, AnotherItemsGlobalChangeNeitherBlocksNorIsUndone)
{
    DemoLogin::instance().exec(globalSubstitute(QStringLiteral("IPT-141"), QStringLiteral("IPT-132")) + u'\n'
                               + globalSubstitute(QStringLiteral("IPT-142"), QStringLiteral("IPT-132")));
    TSubstituteScope scope;
    scope.Take(GlobalADOConnection, 0, QString(), true, false, QStringLiteral("全局替代料"));
    otherProgramCommits(QStringLiteral("update QZ_MRP_ItemSubstitutes set SubRQty=3 where SubGlobal=1 and SubItmID='IPT-142'"));

    // item A's substitutes are saved beside the other's change to item B's
    IBillPtr a = document(QString(), {{QStringLiteral("IPT-141"), QString()}}, QStringLiteral("IPT-133"));
    scope.SetCheck(a);
    ASSERT_NO_THROW(SaveSubstituteBill(a, scope));
    scope.Saved(GlobalADOConnection, a);
    EXPECT_EQ(count("SubGlobal=1 and SubItmID='IPT-141' and SubRItmID='IPT-133'"), 1);
    EXPECT_EQ(count("SubGlobal=1 and SubItmID='IPT-142' and SubRQty=3"), 1) << "the other's change is kept";

    // item B's, read before the other's change, are refused
    IBillPtr b = document(QString(), {{QStringLiteral("IPT-142"), QString()}}, QStringLiteral("IPT-133"));
    scope.SetCheck(b);
    EXPECT_THROW(SaveSubstituteBill(b, scope), kvado::EUpdateConflict);
    EXPECT_EQ(count("SubGlobal=1 and SubItmID='IPT-142' and SubRQty=3"), 1);
}

TEST_F(SubstituteGroups, AChangeCommittedRightAfterTheSaveIsNotTakenAsRead)
{
    const QString hook = QStringLiteral("B-SA-101-06");
    for (const bool otherWrites : {false, true}) {
        SCOPED_TRACE(otherWrites ? "another user saves the row just after" : "nobody else writes");
        DemoLogin::instance().exec(QStringLiteral("delete QZ_MRP_ItemSubstitutes where SubBomID='B-SA-101'"));
        TSubstituteScope scope;
        scope.Take(GlobalADOConnection, 0, QStringLiteral("B-SA-101"), true, false, QStringLiteral("BOM[B-SA-101]"));
        IBillPtr first = document(QStringLiteral("B-SA-101"), {{QStringLiteral("IPT-141"), hook}}, QStringLiteral("IPT-133"));
        scope.SetCheck(first);
        ASSERT_NO_THROW(SaveSubstituteBill(first, scope));
        // committed after the ERP's transaction, before the screen reads what it saved
        if (otherWrites)
            otherProgramCommits(QStringLiteral("update QZ_MRP_ItemSubstitutes set SubRItmID='IPT-132' where SubBomID='B-SA-101' "
                                               "and BomRowHook='%1'")
                                    .arg(hook));
        scope.Saved(GlobalADOConnection, first);

        IBillPtr second = document(QStringLiteral("B-SA-101"), {{QStringLiteral("IPT-141"), hook}}, QStringLiteral("IPT-131"));
        scope.SetCheck(second);
        if (otherWrites) {
            EXPECT_THROW(SaveSubstituteBill(second, scope), kvado::EUpdateConflict);
            EXPECT_EQ(count("SubBomID='B-SA-101' and SubRItmID='IPT-132'"), 1) << "the other's save is kept";
        } else {
            EXPECT_NO_THROW(SaveSubstituteBill(second, scope));
            EXPECT_EQ(count("SubBomID='B-SA-101' and SubRItmID='IPT-131'"), 1);
        }
    }
}

TEST_F(SubstituteGroups, TheCheckDoesNotGrowWithTheScopesRows)
{
    QList<qsizetype> lengths;
    for (const int rows : {10, 10000}) {
        SCOPED_TRACE(rows);
        DemoLogin::instance().exec(QStringLiteral("delete QZ_MRP_ItemSubstitutes where SubGlobal=1\n"
                                                  "declare @i int\nset @i=0\nbegin tran\nwhile @i<%1\nbegin\n"
                                                  "insert QZ_MRP_ItemSubstitutes (SubItmID, SubProps, SubRItmID, SubRProps, SubQty, "
                                                  "SubRQty, SubPriority, SubGlobal, SubReplace) values ('X'+cast(@i as varchar(10)), '', "
                                                  "'IPT-132', '', 1, 1, 1, 1, 0)\nset @i=@i+1\nend\ncommit")
                                       .arg(rows)
                                   + u'\n' + globalSubstitute(QStringLiteral("IPT-141"), QStringLiteral("IPT-132")));
        ASSERT_EQ(count("SubGlobal=1"), rows + 1);
        TSubstituteScope scope;
        scope.Take(GlobalADOConnection, 0, QString(), true, false, QStringLiteral("全局替代料"));
        IBillPtr bill = document(QString(), {{QStringLiteral("IPT-141"), QString()}}, QStringLiteral("IPT-133"));
        lengths << scope.CheckSQL(bill).size();
        scope.SetCheck(bill);
        ASSERT_NO_THROW(SaveSubstituteBill(bill, scope));
        EXPECT_EQ(count("SubGlobal=1 and SubItmID='IPT-141' and SubRItmID='IPT-133'"), 1);
        EXPECT_EQ(count("SubGlobal=1"), rows + 1);
    }
    EXPECT_EQ(lengths.first(), lengths.last());
    EXPECT_LT(lengths.last(), 4000);
}

// A failed save of substitutes is told by the failure's kind where it has one:
// a lock time-out in the user's words, anything else (the ERP's refusal or
// another database error quoting the lock time-out's words) as itself.
TEST(SubstituteSave, AFailureIsToldByItsKind)
{
    const QString quoting = QStringLiteral("替代物料(Lock request time out period exceeded.)不存在!");
    const auto provider = [](const QString& text, int number) {
        EOleException e(text);
        e.NativeError = number;
        return e;
    };
    const struct {
        const char* what;
        std::function<void()> save;
        bool lockTimeOut;
    } cases[] = {
        {"the ERP's refusal quoting the words", [&] { throw EBillNotSaved(quoting, BillRefusedErrorNo); }, false},
        {"the ERP's lock time-out", [&] { throw EBillNotSaved(LockTimeOutReason, LockTimeOutErrorNo); }, true},
        {"a database lock time-out", [&] { throw provider(QStringLiteral("Lock request time out period exceeded."), LockTimeOutErrorNo); }, true},
        {"another database error quoting the words", [&] { throw provider(quoting, 50000); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessageBoxes boxes;
        EXPECT_FALSE(RunSubstituteSave(c.save));
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text.contains(LockTimeOutText), c.lockTimeOut) << boxes.shown[0].text.toStdString();
    }
}
