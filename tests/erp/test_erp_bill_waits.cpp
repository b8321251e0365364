// A bill save that meets another program's write waits for its turn: the other
// program (a real process) holds a transaction with an update; the save, which
// reads the next bill number and then writes, goes through once the other one
// committed, and answers the lock error after the 10 s lock time-out when the
// other one holds its lock longer, with nothing written. The order is checked
// on what each program said, not on how long things took.
#include "ErpLibraryTest.h"
#include "ProgramSessions.h"
#include "TsqlEngine.h"
#include "UDBComm.h"

#include <QElapsedTimer>

namespace {

class ErpBillWaitTest : public kvtest::ErpLibraryTest {
protected:
    int bills()
    {
        auto c = kvtsql::Connection::open(db);
        const auto r = c->execute(QStringLiteral("select count(*) from ERP_Bills"));
        return r.resultSets.isEmpty() ? -1 : r.resultSets.first().rows.first().first().toInt();
    }

    // Saves a purchase bill whose row writes back to the scheme the other
    // program updates; gives the time it took.
    qint64 save(bool& saved, QString& error)
    {
        IBillPtr bill = erp->NewBill(4);
        bill->Head()->SetValue("UserID", "plan01");
        bill->Head()->SetValue("SupplierID", "S001");
        IValueListPtr row = bill->Details("Rows")->Add();
        row->SetValue("ItemID", "PT-131");
        row->SetValue("Qty", 10);
        row->SetValue("WriteBackSQL", "update QZ_MRP_Schemes set SchState=SchState+1 where SchIID=1");
        QElapsedTimer t;
        t.start();
        saved = bill->Save(error);
        errorNo = bill->SaveErrorNo();
        return t.elapsed();
    }
    int errorNo = 0;   // the kind of the last save's failure

    // The other program updates the scheme in a transaction it keeps open.
    static void holdLock(kvtsqltest::Session& other)
    {
        ASSERT_EQ(other.send("open"), "opened 0");
        ASSERT_EQ(other.send("exec 0 begin tran update QZ_MRP_Schemes set SchState=SchState+1 where SchIID=1"), "ok");
    }

    int schemeState()
    {
        auto c = kvtsql::Connection::open(db);
        const auto r = c->execute(QStringLiteral("select SchState from QZ_MRP_Schemes where SchIID=1"));
        return r.resultSets.isEmpty() ? -1 : r.resultSets.first().rows.first().first().toInt();
    }
};

} // namespace

TEST_F(ErpBillWaitTest, ASaveWaitsForAConcurrentUpdate)
{
    const int state = schemeState();
    kvtsqltest::Session other(db);
    holdLock(other);
    // it commits after a while of its own, while this program saves
    other.post("sleep 1500");
    other.post("exec 0 commit");
    bool saved = false;
    QString error;
    save(saved, error);
    EXPECT_TRUE(saved) << error.toStdString();
    // the other program had ended its while before the save ended: the save waited
    EXPECT_TRUE(other.answered());
    EXPECT_EQ(other.answer(), "slept");
    EXPECT_EQ(other.answer(), "ok");
    EXPECT_EQ(bills(), 1);
    EXPECT_EQ(schemeState(), state + 2) << "both updates kept";
}

TEST_F(ErpBillWaitTest, ALockHeldLongerThanTheTimeOutFailsTheSaveAfterIt)
{
    const int state = schemeState();
    kvtsqltest::Session other(db);
    holdLock(other);
    bool saved = true;
    QString error;
    const qint64 took = save(saved, error);
    EXPECT_FALSE(saved);
    // in the user's words, though the rollback of the bill's writes has
    // cleared the connection's errors
    EXPECT_EQ(error.toStdString(), "另一个程序正在写入账套, 等待超过时限仍未轮到 (错误号: 1222): 单据没有保存, 请稍后再保存。");
    EXPECT_EQ(errorNo, LockTimeOutErrorNo);
    EXPECT_GE(took, 10000) << "only after the lock time-out";
    EXPECT_EQ(other.send("exec 0 commit"), "ok");
    EXPECT_EQ(bills(), 0) << "nothing of the failed save was written";
    EXPECT_EQ(schemeState(), state + 1);
    save(saved, error);
    EXPECT_TRUE(saved) << error.toStdString();
    EXPECT_EQ(bills(), 1);
    EXPECT_EQ(schemeState(), state + 2);
}
