// The screens that save through the ERP library's documents (产品预测, 物料替代,
// BOM展开) while another program (kv-sql-session, a real process) holds the
// account set's write lock past the ERP's lock time-out: the save shows one
// box in the user's words (nothing was written, save again later), writes
// nothing and keeps the edit; once the other program has committed, the same
// save goes through.
#include "ProgramSessions.h"
#include "SavingScreens.h"
#include "ScriptedMessageBoxes.h"
#include "UDBComm.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using kvtest::DemoLogin;
using kvtest::ErpDocumentScreen;

namespace {

QString texts(const QList<ShownBox>& boxes)
{
    QStringList all;
    for (const ShownBox& b : boxes)
        all << b.text;
    return all.join(QStringLiteral("\n---\n"));
}

struct Case {
    const char* name;
    std::function<std::unique_ptr<ErpDocumentScreen>()> make;
};

const Case kCases[] = {
    {"Forecast", [] { return std::make_unique<kvtest::Forecast>(); }},
    {"ItemSubstitutes", [] { return std::make_unique<kvtest::ItemSubstitutes>(); }},
    {"BOMExpansion", [] { return std::make_unique<kvtest::BOMExpansion>(); }},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ErpSaveLockWaits : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ErpSaveLockWaits, OneBoxInTheUsersWordsNothingWrittenAndTheSameSaveGoesThroughLater)
{
    std::unique_ptr<ErpDocumentScreen> screen = GetParam().make();
    ASSERT_NO_FATAL_FAILURE(screen->loadAndEdit());
    const QString before = screen->storedRow();

    // the other program writes in a transaction it keeps open meanwhile
    kvtsqltest::Session other(DemoLogin::instance().file());
    ASSERT_EQ(other.send(QStringLiteral("open")), QStringLiteral("opened 0"));
    ASSERT_EQ(other.send(QStringLiteral("exec 0 begin tran update QZ_MRP_Schemes set SchState=SchState where SchIID=1")),
              QStringLiteral("ok"));
    {
        ScriptedMessageBoxes boxes;
        screen->saveCommand();
        ASSERT_EQ(boxes.shown.size(), 1) << texts(boxes.shown).toStdString();
        const ShownBox& box = boxes.shown[0];
        EXPECT_EQ(box.text.toStdString(), LockTimeOutText.toStdString());
        EXPECT_EQ(box.caption.toStdString(), "错误");
        for (const char* notShown : {"意外", "Lock request"})
            EXPECT_FALSE(box.text.contains(QString::fromUtf8(notShown))) << notShown;
        for (const char* told : {"没有写入", "请稍后再保存"})
            EXPECT_TRUE(box.text.contains(QString::fromUtf8(told))) << told;
    }
    EXPECT_EQ(screen->storedRow().toStdString(), before.toStdString()) << "nothing was written";
    EXPECT_TRUE(screen->editPending()) << "the edit stays, unsaved";

    ASSERT_EQ(other.send(QStringLiteral("exec 0 commit")), QStringLiteral("ok"));
    ScriptedMessageBoxes boxes;
    screen->saveCommand();
    EXPECT_EQ(screen->storedRow().toStdString(), screen->editSaved().toStdString());
    EXPECT_TRUE(boxes.shown.isEmpty()) << texts(boxes.shown).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, ErpSaveLockWaits, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
