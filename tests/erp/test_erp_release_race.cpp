// Two programs release the same planned supplies at the same time, as two
// receivers of one scheme would: for each supply each reads what is released
// (as its output view loads it), takes a moment, and saves a requisition of
// all that is left, its row checking the supply as read before its write-back
// adds to it (the release's own templates). Whatever the order the two meet
// in, each supply is released exactly once, by exactly one stored bill. The
// programs are this test program again, real processes of their own.
#include "ErpLibraryTest.h"
#include "SqlText.h"
#include "TsqlEngine.h"
#include "untMRPOutputBills.h"
#include "untMRPUtils.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace {

const char* const kDbVariable = "KV_ERP_RACE_DB";
const int kSupplies = 20;
const int kPlanned = 40;   // each supply's planned quantity

QVariant scalarOf(const QString& db, const QString& sql)
{
    auto c = kvtsql::Connection::open(db);
    const auto r = c->execute(sql);
    EXPECT_TRUE(r.errors.isEmpty()) << (r.errors.isEmpty() ? "" : r.errors.first().message.toStdString());
    if (r.resultSets.isEmpty() || r.resultSets.first().rows.isEmpty())
        return QVariant();
    return r.resultSets.first().rows.first().first();
}

class ErpReleaseRaceTest : public kvtest::ErpLibraryTest {};

} // namespace

// One receiver: releases what is left of each supply; prints how many of its
// bills were stored.
TEST(ErpReleaseRaceChild, ReleasesWhatIsLeft)
{
    const QString db = qEnvironmentVariable(kDbVariable);
    if (db.isEmpty())
        GTEST_SKIP() << "started by ErpReleaseRaceTest only";
    IERPAccessPtr erp = kvtest::LoginPlan01(db);
    ASSERT_NE(erp, nullptr);
    const QString check = SupplyCheckTemplate(1);
    const QString writeBack = SupplyWriteBackTemplate("plan01", QDateTime::currentDateTime(), 1);
    int saved = 0;
    for (int sup = 1; sup <= kSupplies; ++sup) {
        const double released =
            scalarOf(db, QStringLiteral("select isnull(SupDestQty,0) from QZ_MRP_Supplies where SupSchIID=1 and SupIID=%1").arg(sup)).toDouble();
        if (released >= kPlanned)
            continue;   // the view no longer lists it
        const QString billNo = QStringLiteral("S-%1").arg(sup);
        const QString left = QString::number(kPlanned - released, 'f', 8);
        QThread::msleep(QRandomGenerator::global()->bounded(20));
        IBillPtr bill = erp->NewBill(4);
        bill->Head()->SetValue("UserID", "plan01");
        bill->Head()->SetValue("DeptID", "D06");
        IValueListPtr row = bill->Details("Rows")->Add();
        row->SetValue("ItemID", "IPT-121");
        row->SetValue("SupID", "S003");
        row->SetValue("StdQty", left);
        row->SetValue("WriteBackSQL",
                      kvado::FormatPositional(check, {untMRPUtils::QuoteSQL(SupplyConflictText(billNo)), QString::number(sup),
                                                      QString::number(released, 'f', 8)})
                          + kvado::FormatPositional(writeBack, {billNo, QString::number(sup), left, "''"}));
        QString error;
        if (bill->Save(error))
            ++saved;
        else if (error.contains(QStringLiteral("(错误号: 1222)")))
            --sup;  // the other held the set past the lock time-out (a slow disk): saved again, as the user is asked to
        else
            EXPECT_TRUE(error.contains(SupplyConflictText(billNo))) << error.toStdString();
    }
    std::printf("saved %d\n", saved);
}

TEST_F(ErpReleaseRaceTest, EachSupplyIsReleasedByExactlyOneBill)
{
    for (int sup = 1; sup <= kSupplies; ++sup)
        scalarOf(db, QStringLiteral("insert QZ_MRP_Supplies (SupSchIID, SupIID, SupPeriod, SupBillType, SupBillNo, SupItmID, "
                                    "SupQty, SupRestQty) values (1, %1, 0, 58, 'S-%1', 'IPT-121', %2, 0)")
                         .arg(sup)
                         .arg(kPlanned));
    const int linesBefore = scalarOf(db, "select count(*) from QZ_MRP_PR").toInt();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kDbVariable, db);
    QProcess first, second;
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ErpReleaseRaceChild.ReleasesWhatIsLeft"});
    }
    int saved = 0;
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(300000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        const int at = out.indexOf("saved ");
        ASSERT_GE(at, 0) << out.toStdString();
        saved += out.mid(at + 6).section(u'\n', 0, 0).toInt();
    }
    EXPECT_EQ(saved, kSupplies) << "one stored bill per supply";
    EXPECT_EQ(scalarOf(db, "select count(*) from ERP_Bills").toInt(), kSupplies);
    EXPECT_EQ(scalarOf(db, "select count(*) from QZ_MRP_PR").toInt() - linesBefore, kSupplies);
    EXPECT_EQ(scalarOf(db, QStringLiteral("select count(*) from QZ_MRP_Supplies where SupSchIID=1 and SupDestQty=%1").arg(kPlanned)).toInt(),
              kSupplies)
        << "each supply released once, whole";
}
