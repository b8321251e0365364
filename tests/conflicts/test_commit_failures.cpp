// Every screen that saves rows it loaded, when the disk fills up at its save
// (this process may write no file past its size, so the database cannot write
// its log at the commit): one box tells the failure, nothing of the save is
// kept, another program (korvane-sql, a real process) writes at once, the
// user's edit stays, and the same save goes through once there is room.
#include "FileSizeLimit.h"
#include "LoadedRowScreens.h"
#include "ProgramSessions.h"
#include "ScriptedMessageBoxes.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

using kvtest::Case;
using kvtest::DemoLogin;
using kvtest::Screen;

namespace {

QString texts(const QList<ShownBox>& boxes)
{
    QStringList all;
    for (const ShownBox& b : boxes)
        all << b.text;
    return all.join(QStringLiteral("\n---\n"));
}

// Another program writes to the account set without waiting for a lock.
QString otherProgramWrites()
{
    return kvtsqltest::runTool(DemoLogin::instance().file(),
                               QStringLiteral("set lock_timeout 0\n"
                                              "insert QZ_SYS_SysSettings (SetClass, SetKey, SetValue) values ('QZ_TEST', 'Other', '1')\n"
                                              "delete QZ_SYS_SysSettings where SetClass='QZ_TEST'"));
}

class CommitFailures : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(CommitFailures, AFullDiskAtTheSaveCostsThatSaveAloneWithOneBox)
{
    std::unique_ptr<Screen> screen = GetParam().make();
    ASSERT_NO_FATAL_FAILURE(screen->loadAndEdit());
    const QString before = screen->storedRow();
    {
        ScriptedMessageBoxes boxes;
        {
            kvtest::FileSizeLimit disk(0);
            ASSERT_TRUE(disk.armed());
            EXPECT_FALSE(screen->save());
        }
        ASSERT_EQ(boxes.shown.size(), 1) << texts(boxes.shown).toStdString();
        EXPECT_FALSE(boxes.shown[0].text.contains(QStringLiteral("其他用户"))) << boxes.shown[0].text.toStdString();
    }
    EXPECT_FALSE(kvado::TransactionOpen());
    EXPECT_EQ(screen->storedRow().toStdString(), before.toStdString()) << "nothing of the failed save is kept";
    EXPECT_EQ(otherProgramWrites().toStdString(), "") << "the account set is not held";
    EXPECT_TRUE(screen->editKeptAfterFailure()) << "the user's edit stays, unsaved";

    ScriptedMessageBoxes boxes;
    EXPECT_TRUE(screen->save()) << texts(boxes.shown).toStdString();
    EXPECT_EQ(screen->storedRow().toStdString(), screen->editSaved().toStdString());
    EXPECT_FALSE(kvado::TransactionOpen());
}

INSTANTIATE_TEST_SUITE_P(Screens, CommitFailures, ::testing::ValuesIn(kvtest::kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
