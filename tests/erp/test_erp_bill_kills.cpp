// A program killed while it saves bills (SIGKILL, as a crash or a power cut
// would end it) leaves each bill whole or absent: a stored bill has its rows,
// its order lines and its write-back; a bill without its write-back, or a
// write-back without its bill, is never found. The saving program is this test
// program again, a real process of its own, logged in to the same account set
// through the ERP integration library and saving purchase requisitions whose
// rows record themselves as a release records its supplies.
#include "ErpLibraryTest.h"
#include "TsqlEngine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

namespace {

const char* const kDbVariable = "KV_ERP_KILL_DB";

// Each row records itself on a counter, as a release's row records its supply.
const QString kWriteBack = QStringLiteral(
    "update QZ_SYS_SysSettings set SetValue=convert(varchar(20), convert(int, SetValue)+1) where SetClass='T' and "
    "SetKey='released'\rif @@error<>0\rbegin\rrollback\rreturn\rend\r");

QVariantList firstRow(const QString& db, const QString& sql)
{
    auto c = kvtsql::Connection::open(db);
    const auto r = c->execute(sql);
    EXPECT_TRUE(r.errors.isEmpty()) << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
    if (r.resultSets.isEmpty() || r.resultSets.first().rows.isEmpty())
        return {};
    return r.resultSets.first().rows.first();
}

class ErpBillKillTest : public kvtest::ErpLibraryTest {
protected:
    int count(const QString& sql) { return firstRow(db, sql).value(0).toInt(); }
};

} // namespace

// The saving program: saves bills of two rows until it is killed.
TEST(ErpBillKillChild, SavesUntilKilled)
{
    const QString db = qEnvironmentVariable(kDbVariable);
    if (db.isEmpty())
        GTEST_SKIP() << "started by ErpBillKillTest only";
    IERPAccessPtr erp = kvtest::LoginPlan01(db);
    ASSERT_NE(erp, nullptr);
    for (;;) {
        IBillPtr bill = erp->NewBill(4);
        bill->Head()->SetValue("UserID", "plan01");
        bill->Head()->SetValue("DeptID", "D06");
        for (const char* item : {"IPT-121", "IPT-131"}) {
            IValueListPtr row = bill->Details("Rows")->Add();
            row->SetValue("ItemID", item);
            row->SetValue("SupID", "S003");
            row->SetValue("StdQty", "1.5");
            row->SetValue("Date", QDate(2027, 1, 20));
            row->SetValue("Note", QStringLiteral("断电测试"));
            row->SetValue("WriteBackSQL", kWriteBack);
        }
        QString error;
        ASSERT_TRUE(bill->Save(error)) << error.toStdString();
    }
}

TEST_F(ErpBillKillTest, AKillAtAnyStepLeavesEachBillWholeOrAbsent)
{
    firstRow(db, "insert QZ_SYS_SysSettings (SetClass, SetKey, SetValue) values ('T', 'released', '0')");
    const int linesBefore = count("select count(*) from QZ_MRP_PR");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kDbVariable, db);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int start = count("select count(*) from ERP_Bills");
        QProcess saver;
        saver.setProcessEnvironment(env);
        saver.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ErpBillKillChild.SavesUntilKilled"});
        ASSERT_TRUE(saver.waitForStarted(30000));
        // Once it saves, let it go on for a moment of no fixed length, then kill it.
        QElapsedTimer t;
        t.start();
        while (count("select count(*) from ERP_Bills") < start + 2 && saver.state() == QProcess::Running && t.elapsed() < 120000)
            QThread::msleep(2);
        ASSERT_EQ(saver.state(), QProcess::Running) << saver.readAllStandardOutput().toStdString();
        QThread::msleep(QRandomGenerator::global()->bounded(40));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(30000));

        const int bills = count("select count(*) from ERP_Bills");
        EXPECT_GT(bills, start);
        EXPECT_EQ(count("select count(*) from ERP_BillRows"), 2 * bills) << "every bill with its two rows";
        EXPECT_EQ(count("select count(*) from QZ_MRP_PR") - linesBefore, 2 * bills) << "every bill with its two order lines";
        EXPECT_EQ(count("select convert(int, SetValue) from QZ_SYS_SysSettings where SetClass='T' and SetKey='released'"), 2 * bills)
            << "every row's write-back, and none without its bill";
        EXPECT_EQ(count("select count(*) from ERP_Bills as b where not exists (select * from QZ_MRP_PR where PRNo=b.BillNo)"), 0);
        EXPECT_EQ(count("select count(*) from (select BillNo from ERP_Bills group by BillKind, BillNo having count(*)>1) as d"), 0)
            << "no number given twice";
    }
    // The set takes bills after the kills as before.
    IBillPtr bill = erp->NewBill(4);
    bill->Head()->SetValue("UserID", "plan01");
    IValueListPtr row = bill->Details("Rows")->Add();
    row->SetValue("ItemID", "IPT-121");
    row->SetValue("StdQty", "1");
    row->SetValue("WriteBackSQL", kWriteBack);
    QString error;
    EXPECT_TRUE(bill->Save(error)) << error.toStdString();
}
