// The account set's log stays bounded whatever another program does: a program
// idle with its view open, an edit pending and a failed save's error box up
// (its event loop running) holds no transaction, so the log is written back
// and starts again while another program commits small transactions, each of
// which is kept: enough of them that a log never started again would pass the
// bound four times over.
#include "ProgramSessions.h"
#include "TsqlEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

namespace {

constexpr qint64 kLogBound = 32 * 1024 * 1024;

QString lineOf(QProcess& p, int waitMs)
{
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine())
        if (t.elapsed() > waitMs || !p.waitForReadyRead(1000)) {
            if (t.elapsed() > waitMs) return QStringLiteral("no answer");
        }
    return QString::fromUtf8(p.readLine()).trimmed();
}

// Every commit writes at least one page into the log, a frame of the page and its
// 24-byte header: a log never written back and started again (a program holding a
// transaction open all along) grows by that much at each. The number of commits
// that takes it past the bound four times over, from the file's page size.
int commitsPastTheBoundFourTimes(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray header = f.read(100);
    if (header.size() < 100) return 0;
    int pageSize = (uchar(header[16]) << 8) | uchar(header[17]);
    if (pageSize == 1) pageSize = 65536;
    return int(4 * kLogBound / (pageSize + 24)) + 1;
}

} // namespace

TEST(LogBound, AnIdleProgramWithAnErrorBoxUpLetsTheLogBeWrittenBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("shared.kvdb"));
    kvtsql::Connection::create(file)->execute(QStringLiteral("create table T (a int)\ninsert T values (1)\ninsert T values (2)"));
    const int commits = commitsPastTheBoundFourTimes(file);
    ASSERT_GT(commits, 0);

    QProcess idle;
    idle.start(kvtsqltest::binDir() + "/kv-idle-program", {file});
    ASSERT_TRUE(idle.waitForStarted(30000));
    const QString box = lineOf(idle, 60000);
    ASSERT_TRUE(box.startsWith("box ")) << box.toStdString();
    EXPECT_TRUE(box.contains("NoSuchTable")) << box.toStdString();

    kvtsqltest::Tool writer(file, QStringLiteral("set nocount on\ndeclare @i int\nset @i=1\n"
                                                 "while @i<=%1\nbegin\ninsert T values (@i + 2)\nset @i=@i+1\nend")
                                      .arg(commits));
    const QString log = file + QStringLiteral("-wal");
    qint64 largest = 0;
    while (writer.running()) {
        largest = qMax(largest, QFileInfo(log).size());
        writer.endsWithin(200);
    }
    largest = qMax(largest, QFileInfo(log).size());
    EXPECT_EQ(writer.output(), "");
    EXPECT_LT(largest, kLogBound) << "the log reached " << largest << " bytes";
    std::cout << "largest log: " << largest << " bytes" << std::endl;

    idle.write("close\n");
    idle.waitForBytesWritten(10000);
    EXPECT_EQ(lineOf(idle, 60000), "closed");
    idle.closeWriteChannel();
    EXPECT_TRUE(idle.waitForFinished(60000));
    EXPECT_EQ(idle.exitCode(), 0);

    const QString rows = kvtsqltest::runTool(file, QStringLiteral("select count(*), count(distinct a), max(a) from T"));
    EXPECT_TRUE(rows.contains(QStringLiteral("\n%1\t%1\t%1\n").arg(commits + 2))) << "every write is kept: " << rows.toStdString();
}
