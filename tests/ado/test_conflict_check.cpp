// The conflict check a save runs inside another component's transaction (an
// ERP bill's write-back): rows changed since they were read raise the row's
// message as it stands, and the failure keeps the provider's error number
// after the transaction has been rolled back.
#include "Ado.h"
#include "AdoConflict.h"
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
