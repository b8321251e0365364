// Every screen that saves rows it loaded, with plan01 logged in on the demo
// account set: between the screen's load and its save another program
// (korvane-sql, a real process of its own) commits a change to one of the
// loaded rows. The save must keep the other's change, refuse with one box that
// names the row, and leave the user's edit pending; with nobody else writing,
// the same edit saves. Also the due-date adjustment's Esc, asked about while
// nothing is locked.
#include "LoadedRowScreens.h"
#include "ProgramSessions.h"
#include "ScriptedMessageBoxes.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <memory>

using kvtest::Case;
using kvtest::DemoLogin;
using kvtest::ItemSettings;
using kvtest::PlanScheme;
using kvtest::Screen;
using kvtest::stored;

namespace {

// The other program: korvane-sql commits the batch on the account-set file.
void otherProgramCommits(const QString& batch)
{
    const QString output = kvtsqltest::runTool(DemoLogin::instance().file(), batch);
    EXPECT_FALSE(output.contains(QStringLiteral("rror")) || output.contains(QStringLiteral("time out"))) << output.toStdString();
}

class SaveConflicts : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(SaveConflicts, AnotherProgramsChangeIsKeptAndTheSaveRefusedNamingTheRow)
{
    std::unique_ptr<Screen> screen = GetParam().make();
    ASSERT_NO_FATAL_FAILURE(screen->loadAndEdit());
    otherProgramCommits(screen->otherChange());
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(screen->save());
    EXPECT_EQ(screen->storedRow(), screen->otherKept()) << "the other program's change is kept";
    ASSERT_EQ(boxes.shown.size(), 1) << "one box; the first: " << (boxes.shown.isEmpty() ? std::string() : boxes.shown[0].text.toStdString());
    EXPECT_TRUE(boxes.shown[0].text.contains(screen->rowName())) << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("其他用户"))) << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(screen->editPending()) << "the user's edit stays, unsaved";
}

TEST_P(SaveConflicts, WithNobodyElseWritingTheSameSaveGoesThrough)
{
    std::unique_ptr<Screen> screen = GetParam().make();
    ASSERT_NO_FATAL_FAILURE(screen->loadAndEdit());
    ScriptedMessageBoxes boxes;
    EXPECT_TRUE(screen->save());
    EXPECT_EQ(screen->storedRow(), screen->editSaved());
    for (const ShownBox& box : boxes.shown)
        EXPECT_FALSE(box.text.contains(QStringLiteral("其他用户"))) << box.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, SaveConflicts, ::testing::ValuesIn(kvtest::kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The walk of the item settings as a user sees it: after the refusal, 刷新
// (leaving the edit unsaved) shows the other program's values.
TEST(ItemSettingsConflict, RefreshShowsTheOtherProgramsValues)
{
    ItemSettings screen;
    ASSERT_NO_FATAL_FAILURE(screen.loadAndEdit());
    otherProgramCommits(screen.otherChange());
    {
        ScriptedMessageBoxes boxes;
        ASSERT_FALSE(screen.save());
    }
    screen.frame->Modified = false;   // the user chose to drop the edit
    screen.frame->RefreshData(false);
    const int r = screen.record();
    ASSERT_GE(r, 0);
    EXPECT_EQ(screen.frame->RecordValue(r, QStringLiteral("ItmMinQty")).toDouble(), 999);
    EXPECT_EQ(screen.frame->RecordValue(r, QStringLiteral("ItmLotQty")).toDouble(), 888);
    EXPECT_EQ(screen.frame->dsItemSetting->pendingCount(), 0);
}

// A plan scheme's parameters saved while another user's MRP run finished on
// it (the run stores the scheme's state, not its parameters): the save keeps
// the run's state; a state changed here is still written.
TEST(PlanSchemeState, AnotherUsersRunStateIsKeptByAParameterSave)
{
    PlanScheme screen;
    DemoLogin::instance().exec(QStringLiteral("update QZ_MRP_Schemes set SchState=4 where SchIID=%1").arg(screen.iid));
    ASSERT_NO_FATAL_FAILURE(screen.loadAndEdit());
    ASSERT_EQ(screen.scheme->PlanState, 4);
    otherProgramCommits(QStringLiteral("update QZ_MRP_Schemes set SchState=6, SchMrpRunTime=getdate(), SchMaxTime=getdate() "
                                       "where SchIID=%1").arg(screen.iid));
    ScriptedMessageBoxes boxes;
    EXPECT_TRUE(screen.scheme->Save());
    EXPECT_TRUE(boxes.shown.isEmpty());
    const QString state = QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=%1").arg(screen.iid);
    EXPECT_EQ(stored(state), QStringLiteral("6")) << "the run's state is kept";
    EXPECT_EQ(stored(QStringLiteral("select SchName from QZ_MRP_Schemes where SchIID=%1").arg(screen.iid)), QStringLiteral("K72方案-改"));
    EXPECT_EQ(screen.scheme->PlanState, 6) << "the scheme shows the stored state";

    // the planner's own change of state (parameters that need a new run) is written
    screen.scheme->PlanState = 2;
    EXPECT_TRUE(screen.scheme->Save());
    EXPECT_EQ(stored(state), QStringLiteral("2"));
    EXPECT_EQ(screen.scheme->PlanState, 2);
}

// An Esc pressed as the due-date adjustment starts walking the rows: the walk
// sees it, and the question stands while nothing of the account set is locked;
// stopped at once, it writes nothing.
TEST(MainDemandDueDatesEsc, AnEscDuringTheWalkIsAskedAboutWithNothingLocked)
{
    kvtest::MainDemandDueDates screen;
    ASSERT_NO_FATAL_FAILURE(screen.loadAndEdit());
    const QString before = screen.storedRow();
    int asked = 0;
    bool lockedWhileAsked = false;
    auto previous = kvos::setMessageBoxPresenter([&](const QString& text, const QString&, unsigned) {
        if (!text.contains(QStringLiteral("[Esc]")))
            return int(kvos::IDOK);
        ++asked;
        lockedWhileAsked = kvado::TransactionOpen()
            || !kvtsqltest::runTool(DemoLogin::instance().file(),
                                    QStringLiteral("set lock_timeout 0\nupdate QZ_MRP_Schemes set SchName=SchName where SchIID=1"))
                    .isEmpty();
        return int(kvos::IDYES);
    });
    kvtest::WhenShown<TMRPMainAdjustDlg>([&screen](TMRPMainAdjustDlg* dlg) {
        dlg->chkAdjPeriod->setChecked(true);
        dlg->cboAdjPeriod->setCurrentIndex(5);
        dlg->rdbSelection->setChecked(true);
        dlg->btnOk->click();
        // pressed once the dialog is gone, seen when the walk handles pending input
        QCoreApplication::postEvent(&screen.window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(&screen.window, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    });
    screen.view->AdjustDueDates();
    kvos::setMessageBoxPresenter(std::move(previous));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(lockedWhileAsked);
    EXPECT_EQ(screen.storedRow().toStdString(), before.toStdString()) << "stopped before the first row";
}
