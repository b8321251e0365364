// The conflict check a save runs inside another component's transaction (an
// ERP bill's write-back): rows changed since they were read raise the row's
// message as it stands, and the failure keeps the provider's error number
// after the transaction has been rolled back.
#include "Ado.h"
#include "AdoConflict.h"
#include "AdoGroupCheck.h"
#include "ScratchDatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ConflictCheck, ChangedRowsRaiseTheirMessageAsItStands)
{
    QTemporaryDir dir;
    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=t")
                                       .arg(scratchDatabase(dir.filePath(QStringLiteral("t.db")))));
    connection.Execute(QStringLiteral("create table T (k int, v varchar(20))\ninsert T values (1, 'a')"));
    kvado::RowsSnapshot loaded(QStringLiteral("select k, v from T"), QStringLiteral("BOM[50%d]"));
    loaded.Take(&connection);
    // A name with format marks in it ('%d', a quote) is printed as it stands.
    const QString message = QStringLiteral("BOM[50%d 'x']在您读取之后已被其他用户修改或删除!");

    connection.Execute(loaded.CheckSQL(message));   // nobody changed it: no error

    connection.Execute(QStringLiteral("update T set v='b' where k=1"));
    try {
        kvado::ScopedTransaction transaction(&connection);
        connection.Execute(loaded.CheckSQL(message));
        FAIL() << "a changed row passed the check";
    } catch (const EOleException& e) {
        EXPECT_EQ(e.Message, message);
        EXPECT_EQ(e.NativeError, 50000);
    }
}

// The check over groups: a group changed, added to or emptied raises the
// message; a group not named is not looked at; more groups than a compound
// select takes at once still make one statement; keys with quotes, "%1" and
// Chinese are found as they were read.
TEST(ConflictCheck, GroupsNamedBySaveAreComparedByCountAndChecksum)
{
    QTemporaryDir dir;
    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=t")
                                       .arg(scratchDatabase(dir.filePath(QStringLiteral("t.db")))));
    connection.Execute(QStringLiteral("create table G (g nvarchar(20), v nvarchar(20), q decimal(28,8))\n"
                                      "declare @i int\nset @i=0\nwhile @i<700\nbegin\n"
                                      "insert G values ('k'+cast(@i as varchar(10)), 'v', 1)\nset @i=@i+1\nend\n"
                                      "insert G values (N'规格%12', 'a', 1), (N'规格%12', 'b', 2), ('O''K', 'c', 3), ('5%1', 'd', 4),\n"
                                      "('twin', 't', 1), ('twin', 't', 1)"));
    kvado::GroupsSnapshot loaded(QStringLiteral("G"), QString(), QStringLiteral("g"), QStringLiteral("v, q"));
    loaded.Take(&connection);
    EXPECT_EQ(loaded.GroupCount(), 704);
    const QString message = QStringLiteral("全局替代料[5%1]在您读取之后已被其他用户修改或删除!");
    const auto refused = [&](const QStringList& keys) {
        try {
            kvado::ScopedTransaction transaction(&connection);
            connection.Execute(loaded.CheckSQL(keys, message));
            return false;
        } catch (const EOleException& e) {
            EXPECT_EQ(e.Message, message);
            return true;
        }
    };
    QStringList all;
    for (int i = 0; i < 700; ++i)
        all << QStringLiteral("k%1").arg(i);
    all << QStringLiteral("规格%12") << QStringLiteral("O'K") << QStringLiteral("5%1") << QStringLiteral("new")
        << QStringLiteral("twin");
    EXPECT_FALSE(refused(all)) << "nothing changed";

    struct Case {
        const char* change;
        QStringList named;
        bool refused;
    };
    const Case cases[] = {
        {"update G set q=1.00000001 where g='k650'", {QStringLiteral("k650")}, true},
        {"update G set q=5 where g='k1'", {QStringLiteral("k2"), QStringLiteral("5%1")}, false},   // not named
        {"insert G values (N'规格%12', 'c', 3)", {QStringLiteral("规格%12")}, true},
        {"delete G where g='O''K'", {QStringLiteral("O'K")}, true},
        {"insert G values ('new', 'x', 1)", {QStringLiteral("new")}, true},
        {"update G set v='D' where g='5%1'", all, true},
        // two equal rows changed alike: their checksums must not cancel out
        {"update G set q=2 where g='twin'", {QStringLiteral("twin")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        connection.Execute(QString::fromUtf8(c.change));
        EXPECT_EQ(refused(c.named), c.refused);
        // what the change left is what is read from now on
        loaded.Retake(&connection, c.named);
        EXPECT_FALSE(refused(c.named));
    }
}
