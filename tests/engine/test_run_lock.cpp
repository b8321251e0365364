// While an MRP run plans its levels in parts, other programs save without
// waiting: the run holds the account set's write lock only while it writes the
// set's tables, never while it reads and plans. The other program is
// korvane-sql, a real process, asking for the write lock without any wait again
// and again while the levels are planned.
#include "EngineDbFixture.h"
#include "ScriptedMessageBoxes.h"
#include "untMRP.h"
#include "untMRPDataTypes.h"

#include <QCoreApplication>
#include <QProcess>

#include <atomic>
#include <mutex>
#include <cstdio>
#include <thread>

using namespace enginetest;

namespace {

class RunLockTest : public EngineDbTest {};

// Whether another program got the write lock at once (a write that changes nothing).
// One probe at a time: two probing programs would find each other holding it.
bool anotherProgramWritesAtOnce(const QString& file)
{
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> hold(oneAtATime);
    QProcess p;
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/korvane-sql"), {file});
    p.write("set lock_timeout 0\ndelete QZ_MRP_Schemes where SchIID < 0\n");
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "another program: %s%s\n", p.readAllStandardOutput().constData(),
                     p.readAllStandardError().constData());
    return p.exitCode() == 0;
}

} // namespace

TEST_F(RunLockTest, LevelsPlannedInPartsLeaveOthersFreeToSave)
{
    // substitutes plan a level whole: without them a level is planned in parts
    exec(QStringLiteral("update QZ_MRP_Schemes set SchCareReplace=0 where SchIID=1"));
    auto scheme = std::make_unique<TPlanScheme>(GlobalADOConnection);
    ASSERT_TRUE(scheme->Load(1));
    ASSERT_TRUE(scheme->RunMPS(false, false));
    ASSERT_TRUE(scheme->Load(1));
    const QString levelText = untMRPDataTypes::SPlanningLevel().section(u'%', 0, 0);
    const QString afterLevels = untMRPDataTypes::SBuildingBalance();
    std::atomic<int> stage{0};   // 1 while the levels are planned
    std::atomic<bool> ended{false};
    std::atomic<int> probes{0}, refused{0};
    std::thread other([&] {
        while (!ended) {
            if (stage != 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const bool free = anotherProgramWritesAtOnce(dbFile);
            if (stage != 1) continue;   // the levels ended meanwhile
            ++probes;
            if (!free) ++refused;
        }
    });
    const int partRows = MRPLevelPartRows();
    MRPLevelPartRows() = 1;   // every item a part of its own
    ScriptedMessageBoxes boxes;
    const bool ok = scheme->RunMRP(false, false, false,
                                   [&](TMessageKind, const QString& text, const QString&, const QVariant&,
                                       const QVariant&, void*) -> void* {
                                       if (text.contains(levelText)) {
                                           stage = 1;
                                           // as each level starts, another program writes at once too:
                                           // the probes never depend on how long the levels take
                                           ++probes;
                                           if (!anotherProgramWritesAtOnce(dbFile)) ++refused;
                                       } else if (text.contains(afterLevels)) stage = 2;
                                       return reinterpret_cast<void*>(1);
                                   });
    MRPLevelPartRows() = partRows;
    ended = true;
    other.join();
    ASSERT_TRUE(ok);
    EXPECT_GT(probes.load(), 0);
    std::printf("%d writes of another program while the levels were planned\n", probes.load());
    EXPECT_EQ(refused.load(), 0) << refused.load() << " of " << probes.load()
                                 << " writes of another program found the set held while levels were planned";
}
