// The guard of the log index's mappings in a program that has a SIGBUS handler of
// its own (installed before the engine's, as this test program's is, before main):
// a SIGBUS from elsewhere reaches that handler, every time, and the guard stays;
// a region the guard cannot track is refused in words, never mapped unguarded.
#include "TsqlTestUtil.h"

#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <vector>

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

sigjmp_buf resume;
volatile sig_atomic_t expecting = 0;
std::atomic<int> caught{0};

// The program's own handler: recovers from the faults it expects; any other SIGBUS
// (the engine's index cut, had the guard been given up) ends the program.
void ownHandler(int, siginfo_t*, void*)
{
    if (!expecting) {
        static const char text[] = "a SIGBUS reached the program's own handler unexpectedly\n";
        (void)!::write(2, text, sizeof text - 1);
        ::_exit(3);
    }
    ++caught;
    siglongjmp(resume, 1);
}

const bool installed = [] {
    struct sigaction action = {};
    action.sa_sigaction = ownHandler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
}();

// Runs what raises a SIGBUS the program's handler expects.
template<typename F> void expectOwnSigbus(F raiseIt)
{
    expecting = 1;
    if (sigsetjmp(resume, 1) == 0) raiseIt();
    expecting = 0;
}

QString errorsOf(const kvtsql::BatchResult& r)
{
    QString out;
    for (const kvtsql::SqlError& e : r.errors) out += QString::number(e.number) + u' ' + e.message + u'\n';
    return out;
}

} // namespace

TEST(IndexGuard, AForeignSigbusGoesToTheProgramsHandlerAndTheGuardStays)
{
    ASSERT_TRUE(installed);
    QTemporaryDir dir;
    const QString set = dir.filePath(QStringLiteral("set.kvdb"));
    kvtsql::Connection::create(set)->execute(QStringLiteral("create table T (a int)"));
    std::unique_ptr<kvtsql::Connection> db = kvtsql::Connection::open(set);
    ASSERT_TRUE(db->execute(QStringLiteral("insert T values (1)")).errors.isEmpty());
    // sent by a program, twice; then a fault on a mapping of the program's own
    expectOwnSigbus([] { ::raise(SIGBUS); });
    expectOwnSigbus([] { ::raise(SIGBUS); });
    const QString own = dir.filePath(QStringLiteral("own"));
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(4096));
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, file.handle(), 0);
    ASSERT_NE(page, MAP_FAILED);
    ASSERT_TRUE(file.resize(0));
    expectOwnSigbus([page] { (void)*static_cast<volatile const char*>(page); });
    ::munmap(page, 4096);
    EXPECT_EQ(caught.load(), 3) << "each SIGBUS from elsewhere reached the program's handler";
    // and a cut of the log's index is still the guard's
    ASSERT_TRUE(QFile::resize(set + "-shm", 0));
    const kvtsql::BatchResult r = db->execute(QStringLiteral("select count(*) from T"));
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_EQ(r.errors.first().number, 9001) << errorsOf(r).toStdString();
}

TEST(IndexGuard, AnIndexRegionTheGuardCannotTrackIsRefusedInWords)
{
    QTemporaryDir dir;
    const QString set = dir.filePath(QStringLiteral("set.kvdb"));
    kvtsql::Connection::create(set)->execute(QStringLiteral("create table T (a int) insert T values (1)"));
    // the regions SQLite maps go through its system call, the guard's: taken up
    // here until the guard refuses one
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    using MmapCall = void* (*)(void*, size_t, int, int, int, off_t);
    using MunmapCall = int (*)(void*, size_t);
    auto map = reinterpret_cast<MmapCall>(vfs->xGetSystemCall(vfs, "mmap"));
    auto unmap = reinterpret_cast<MunmapCall>(vfs->xGetSystemCall(vfs, "munmap"));
    ASSERT_TRUE(map && unmap);
    QFile file(dir.filePath(QStringLiteral("regions")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(4096));
    std::vector<void*> regions;
    for (int i = 0; i < 10000; ++i) {
        void* p = map(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, file.handle(), 0);
        if (p == MAP_FAILED) break;
        regions.push_back(p);
    }
    ASSERT_LT(regions.size(), 10000u) << "the guard's table has an end";
    QString refused;
    try {
        std::unique_ptr<kvtsql::Connection> db = kvtsql::Connection::open(set);
        refused = errorsOf(db->execute(QStringLiteral("select count(*) from T")));
    } catch (const kvtsql::SqlException& e) {
        refused = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(refused.contains("cannot be mapped")) << refused.toStdString();
    for (void* p : regions) unmap(p, 4096);
    std::unique_ptr<kvtsql::Connection> db = kvtsql::Connection::open(set);
    const kvtsql::BatchResult r = db->execute(QStringLiteral("select count(*) from T"));
    EXPECT_TRUE(r.errors.isEmpty()) << "with room again, the set opens: " << errorsOf(r).toStdString();
}
