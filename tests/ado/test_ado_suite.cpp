// The data-access suite, run alike on every driver: fetching and typed field
// values, navigation, Locate, errors and the Errors collection, statements
// without rows, several result sets, transactions.
#include "Ado.h"
#include "AdoTestDatabases.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

class AdoSuite : public ::testing::TestWithParam<TestDriver> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        connection.SetConnectionString(testConnectionString(GetParam(), dir));
        connection.LoginPrompt = false;
        query.SetConnection(&connection);
        connection.Execute(QStringLiteral(
            "create table Items (ItmID int not null primary key, ItmName nvarchar(40) null, "
            "Qty decimal(28,8) null, Price float null, Made datetime null, Active bit null)"));
        insert(1, QStringLiteral("'螺栓 M8'"), QStringLiteral("5.5"), QStringLiteral("0.25"), dateLiteral(2024, 1, 5, "10:20:30"), "1");
        insert(2, QStringLiteral("'Nut'"), QStringLiteral("12"), QStringLiteral("1.5"), dateLiteral(2024, 2, 29, "00:00:00"), "0");
        insert(3, QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("null"), "null");
    }

    bool embedded() const { return GetParam() == TestDriver::Embedded; }

    // Date literals each engine converts implicitly.
    QString dateLiteral(int y, int m, int d, const char* time) const
    {
        const QString date = QStringLiteral("%1%2%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
        if (embedded())
            return QStringLiteral("'%1 %2'").arg(date, QLatin1String(time));
        return QStringLiteral("'%1-%2-%3 %4'").arg(date.left(4), date.mid(4, 2), date.mid(6, 2), QLatin1String(time));
    }

    // Statement separator inside one batch.
    QString sep() const { return embedded() ? QStringLiteral("\r") : QStringLiteral(";\n"); }

    void insert(int id, const QString& name, const QString& qty, const QString& price, const QString& made, const char* active)
    {
        connection.Execute(QStringLiteral("insert into Items (ItmID, ItmName, Qty, Price, Made, Active) values (%1, %2, %3, %4, %5, %6)")
                               .arg(id).arg(name, qty, price, made, QLatin1String(active)));
    }

    void open(const QString& sql)
    {
        query.SQL.Clear();
        query.SQL.Add(sql);
        query.Open();
    }

    QTemporaryDir dir;
    TADOConnection connection;
    TADOQuery query;
};

TEST_P(AdoSuite, FetchesTypedValues)
{
    open(QStringLiteral("select ItmID, ItmName, Qty, Price, Made, Active from Items order by ItmID"));
    ASSERT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), 3);
    EXPECT_EQ(query.FieldCount(), 6);
    EXPECT_EQ(query.Fields()->Field(0)->FieldName(), QStringLiteral("ItmID"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("itmid"))->DataType(), ftInteger);
    EXPECT_EQ(query.FieldByName(QStringLiteral("ItmName"))->DataType(), ftWideString);
    EXPECT_EQ(query.FieldByName(QStringLiteral("Price"))->DataType(), ftFloat);
    EXPECT_EQ(query.FieldByName(QStringLiteral("Made"))->DataType(), ftDateTime);

    EXPECT_EQ(query.FieldByName(QStringLiteral("ItmID"))->AsInteger(), 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("ItmName"))->AsString(), QStringLiteral("螺栓 M8"));
    EXPECT_DOUBLE_EQ(query.FieldByName(QStringLiteral("Qty"))->AsFloat(), 5.5);
    EXPECT_EQ(query.FieldByName(QStringLiteral("Qty"))->AsString(), QStringLiteral("5.5"));
    EXPECT_DOUBLE_EQ(query.FieldByName(QStringLiteral("Price"))->AsFloat(), 0.25);
    EXPECT_EQ(query.FieldByName(QStringLiteral("Made"))->AsDateTime(), QDateTime(QDate(2024, 1, 5), QTime(10, 20, 30)));
    EXPECT_EQ(query.FieldByName(QStringLiteral("Made"))->AsString(), QStringLiteral("2024/01/05 10:20:30"));
    EXPECT_TRUE(query.FieldByName(QStringLiteral("Active"))->AsBoolean());
    EXPECT_EQ(query.FieldByName(QStringLiteral("Active"))->AsInteger(), 1);

    query.Next();
    EXPECT_EQ(query.FieldByName(QStringLiteral("Made"))->AsString(), QStringLiteral("2024/02/29"));
    EXPECT_FALSE(query.FieldByName(QStringLiteral("Active"))->AsBoolean());
    EXPECT_EQ(query.FieldByName(QStringLiteral("Qty"))->Value().toDouble(), 12.0);

    query.Next();
    for (int i = 1; i < query.FieldCount(); ++i) {
        TField* f = query.Fields()->Field(i);
        SCOPED_TRACE(f->FieldName().toStdString());
        EXPECT_TRUE(f->IsNull());
        EXPECT_TRUE(f->Value().isNull());
        EXPECT_EQ(f->AsString(), QString());
        EXPECT_EQ(f->AsInteger(), 0);
        EXPECT_EQ(f->AsFloat(), 0.0);
        EXPECT_FALSE(f->AsBoolean());
    }
}

TEST_P(AdoSuite, NavigatesTheStaticResult)
{
    open(QStringLiteral("select ItmID from Items order by ItmID"));
    EXPECT_TRUE(query.Bof());
    EXPECT_FALSE(query.Eof());
    EXPECT_EQ(query.RecNo(), 1);
    QList<int> seen;
    while (!query.Eof()) {
        seen.append(query.FieldByName(QStringLiteral("ItmID"))->AsInteger());
        query.Next();
    }
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    EXPECT_EQ(query.RecNo(), 3); // stays on the last record
    query.Prior();
    EXPECT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldByName(QStringLiteral("ItmID"))->AsInteger(), 2);
    query.First();
    query.Prior();
    EXPECT_TRUE(query.Bof());
    EXPECT_EQ(query.RecNo(), 1);
    query.Last();
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldByName(QStringLiteral("ItmID"))->AsInteger(), 3);
    query.SetRecNo(2);
    EXPECT_EQ(query.FieldByName(QStringLiteral("ItmID"))->AsInteger(), 2);

    open(QStringLiteral("select ItmID from Items where ItmID > 100"));
    EXPECT_TRUE(query.Active());
    EXPECT_TRUE(query.Eof());
    EXPECT_TRUE(query.Bof());
    EXPECT_TRUE(query.IsEmpty());
    EXPECT_EQ(query.RecNo(), 0);
    EXPECT_TRUE(query.FieldByName(QStringLiteral("ItmID"))->IsNull());
}

TEST_P(AdoSuite, LocatesRecords)
{
    open(QStringLiteral("select ItmID, ItmName, Qty from Items order by ItmID"));
    struct Case {
        const char* fields;
        QVariant values;
        TLocateOptions options;
        int expectedId; // 0 = not found, the cursor stays
    };
    const Case cases[] = {
        {"ItmName", QStringLiteral("Nut"), 0, 2},
        {"ItmName", QStringLiteral("nut"), 0, 0},
        {"ItmName", QStringLiteral("nut"), loCaseInsensitive, 2},
        {"ItmName", QStringLiteral("螺栓"), loPartialKey, 1},
        {"ItmName", QVariant(), 0, 3},
        {"ItmID", 3, 0, 3},
        {"Qty", 12, 0, 2},
        {"ItmID;ItmName", QVariantList{2, QStringLiteral("Nut")}, 0, 2},
        {"ItmID;ItmName", QVariantList{1, QStringLiteral("Nut")}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        query.First();
        const bool found = query.Locate(QString::fromLatin1(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.expectedId != 0);
        EXPECT_EQ(query.FieldByName(QStringLiteral("ItmID"))->AsInteger(), c.expectedId ? c.expectedId : 1);
    }
}

TEST_P(AdoSuite, FailedStatementRaisesWithTheFirstErrorAndFillsErrors)
{
    open(QStringLiteral("select ItmID from Items"));
    try {
        open(QStringLiteral("select * from NoSuchTable"));
        FAIL() << "no exception";
    } catch (const EOleException& e) {
        ASSERT_GE(connection.Errors()->Count(), 1);
        EXPECT_EQ(e.Message, connection.Errors()->Item(0).Description);
        EXPECT_TRUE(e.Message.contains(QStringLiteral("NoSuchTable"), Qt::CaseInsensitive)) << e.Message.toStdString();
        EXPECT_NE(connection.Errors()->Item(0).NativeError, 0);
        if (embedded()) {
            EXPECT_EQ(connection.Errors()->Item(0).NativeError, 208);
        }
    }
    EXPECT_FALSE(query.Active()); // no half-open result is left behind

    // The next statement that runs clears the collection.
    open(QStringLiteral("select ItmID from Items"));
    EXPECT_EQ(connection.Errors()->Count(), 0);
}

TEST_P(AdoSuite, StatementsWithoutRows)
{
    query.SQL.Clear();
    query.SQL.Add(QStringLiteral("update Items set Price = 2 where ItmID <= 2"));
    EXPECT_EQ(query.ExecSQL(), 2);
    EXPECT_THROW(query.Open(), EDatabaseError);
    EXPECT_FALSE(query.Active());

    TADOCommand command;
    command.SetConnection(&connection);
    command.CommandText = QStringLiteral("delete from Items where ItmID = 3");
    EXPECT_EQ(command.Execute(), 1);
    open(QStringLiteral("select count(*) as N from Items"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("N"))->AsInteger(), 2);
}

TEST_P(AdoSuite, BatchOpensItsFirstResultSet)
{
    if (!embedded()) {
        // The SQLite ODBC driver refuses batches; the refusal comes back as a provider error.
        EXPECT_THROW(open(QStringLiteral("select 1 as A;\nselect 2 as B")), EOleException);
        EXPECT_GE(connection.Errors()->Count(), 1);
        GTEST_SKIP() << "the SQLite ODBC driver runs one statement per batch";
    }
    open(QStringLiteral("select 1 as A") + sep() + QStringLiteral("select ItmName as B from Items where ItmID = 2"));
    EXPECT_EQ(query.FieldCount(), 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("A"))->AsInteger(), 1);
    EXPECT_EQ(query.FindField(QStringLiteral("B")), nullptr);
    ASSERT_TRUE(query.NextRecordset());
    EXPECT_EQ(query.FieldByName(QStringLiteral("B"))->AsString(), QStringLiteral("Nut"));
    EXPECT_FALSE(query.NextRecordset());
    EXPECT_FALSE(query.Active());
}

TEST_P(AdoSuite, TransactionsCommitAndRollBack)
{
    EXPECT_EQ(connection.BeginTrans(), 1);
    EXPECT_TRUE(connection.InTransaction());
    connection.Execute(QStringLiteral("delete from Items"));
    connection.RollbackTrans();
    EXPECT_FALSE(connection.InTransaction());
    open(QStringLiteral("select count(*) as N from Items"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("N"))->AsInteger(), 3);

    connection.BeginTrans();
    connection.Execute(QStringLiteral("delete from Items where ItmID = 1"));
    connection.CommitTrans();
    open(QStringLiteral("select count(*) as N from Items"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("N"))->AsInteger(), 2);

    EXPECT_THROW(connection.CommitTrans(), EOleException);
}

TEST_P(AdoSuite, ScopedTransactionRollsBackUnlessCommitted)
{
    try {
        kvado::ScopedTransaction transaction(&connection);
        connection.Execute(QStringLiteral("delete from Items where ItmID = 1"));
        connection.Execute(QStringLiteral("insert into NoSuchTable (A) values (1)"));
        transaction.Commit();
        FAIL() << "no exception";
    } catch (const EOleException&) {
    }
    EXPECT_FALSE(connection.InTransaction());
    open(QStringLiteral("select count(*) as N from Items"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("N"))->AsInteger(), 3);
    {
        kvado::ScopedTransaction transaction(&connection);
        connection.Execute(QStringLiteral("delete from Items where ItmID = 1"));
        transaction.Commit();
    }
    open(QStringLiteral("select count(*) as N from Items"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("N"))->AsInteger(), 2);
}

TEST_P(AdoSuite, BulkStatementRunsForEveryRowOfValues)
{
    // Values bound by type: whole numbers, exact decimals given as text,
    // texts with quotes and Chinese, NULLs; a name used twice binds the same
    // value; a name inside quotes stays text.
    const QList<kvado::BulkParam> params{{QStringLiteral("@ID"), QStringLiteral("int")},
                                         {QStringLiteral("@Name"), QStringLiteral("nvarchar(40)")},
                                         {QStringLiteral("@Qty"), QStringLiteral("decimal(28,8)")},
                                         {QStringLiteral("@On"), QStringLiteral("bit")}};
    const QList<QList<QVariant>> rows{
        {10, QStringLiteral("it's 垫圈"), QStringLiteral("0.10000000"), 1},
        {11, QVariant(), QStringLiteral("12345678901234567890.12345678"), 0},
        {12, QStringLiteral("@Name"), QVariant(), QVariant()},
    };
    EXPECT_EQ(connection.ExecuteBulk(params,
                                     QStringLiteral("insert into Items (ItmID, ItmName, Qty, Price, Active) values "
                                                    "(@ID, @Name, @Qty, @ID, @On)"),
                                     rows),
              3);
    open(QStringLiteral("select ItmID, ItmName, Qty, Price, Active from Items where ItmID >= 10 order by ItmID"));
    QStringList got;
    for (; !query.Eof(); query.Next()) {
        QStringList f;
        for (int i = 0; i < query.FieldCount(); ++i)
            f << (query.Fields()->Field(i)->IsNull() ? QStringLiteral("NULL") : query.Fields()->Field(i)->AsString());
        got << f.join(QLatin1Char('|'));
    }
    if (embedded())
        EXPECT_EQ(got, (QStringList{"10|it's 垫圈|0.1|10|True", "11|NULL|12345678901234567890.12345678|11|False",
                                    "12|@Name|NULL|12|NULL"}));
    else // SQLite keeps decimals as its own numbers
        EXPECT_EQ(got.size(), 3);

    // an update by key, rows counted
    EXPECT_EQ(connection.ExecuteBulk({{QStringLiteral("@ID"), QStringLiteral("int")},
                                      {QStringLiteral("@Name"), QStringLiteral("nvarchar(40)")}},
                                     QStringLiteral("update Items set ItmName=@Name where ItmID=@ID"),
                                     {{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {99, QStringLiteral("c")}}),
              2);
    open(QStringLiteral("select ItmName from Items where ItmID in (1, 2) order by ItmID"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("ItmName"))->AsString(), QStringLiteral("a"));
}

TEST_P(AdoSuite, BulkStatementFailsAtABadRowAndRollsBackWithItsTransaction)
{
    const QList<kvado::BulkParam> params{{QStringLiteral("@ID"), QStringLiteral("int")}};
    const QString insert = QStringLiteral("insert into Items (ItmID) values (@ID)");
    auto ids = [&] {
        open(QStringLiteral("select ItmID from Items order by ItmID"));
        QList<int> out;
        for (; !query.Eof(); query.Next())
            out << query.Fields()->Field(0)->AsInteger();
        return out;
    };
    // 1 is taken: the rows before it stay (no transaction), the error is reported
    EXPECT_THROW(connection.ExecuteBulk(params, insert, {{20}, {1}, {21}}), EOleException);
    EXPECT_GE(connection.Errors()->Count(), 1);
    const QList<int> after = ids();
    EXPECT_TRUE(after.contains(20));
    if (embedded()) { // the embedded engine stops at the failing row; ODBC drivers may go on
        EXPECT_EQ(after, (QList<int>{1, 2, 3, 20}));
    }
    // within a transaction nothing of the statement stays
    try {
        kvado::ScopedTransaction transaction(&connection);
        connection.ExecuteBulk(params, insert, {{30}, {2}, {31}});
        transaction.Commit();
        FAIL() << "no exception";
    } catch (const EOleException&) {
    }
    EXPECT_EQ(ids(), after);
    // a statement that cannot compile writes nothing
    EXPECT_THROW(connection.ExecuteBulk(params, QStringLiteral("insert into Items (ItmID, NoSuchColumn) values (@ID, 1)"),
                                        {{40}, {41}}),
                 EOleException);
    EXPECT_EQ(ids(), after);
    EXPECT_EQ(connection.ExecuteBulk(params, insert, {}), 0);
}

TEST_P(AdoSuite, DecimalValueIsTheNearestDoubleOfItsText)
{
    // Value(), AsFloat() and AsLargeInt() of a decimal read its exact text as the C locale reads a number
    const char* const quantities[] = {"0.1", "-0.1", "12345678901234567890.12345678", "-99999999999999999999.99999999",
                                      "0.00000001", "0", "-0.00000001", "3.14159265", "1000000",
                                      // digits that make an exact double up to 2^53 and just beyond it
                                      "90071992.54740992", "-90071992.54740992", "90071992.54740993", "0.3", "123456.78901234",
                                      "-7.00000005"};
    int id = 100;
    for (const char* q : quantities)
        insert(id++, QStringLiteral("null"), QLatin1String(q), QStringLiteral("null"), QStringLiteral("null"), "null");
    open(QStringLiteral("select Qty from Items where ItmID >= 100 order by ItmID"));
    if (query.FieldByName(QStringLiteral("Qty"))->DataType() != ftBCD)
        GTEST_SKIP() << "the driver reports the column as no decimal";
    int n = 0;
    for (; !query.Eof(); query.Next(), ++n) {
        TField* f = query.FieldByName(QStringLiteral("Qty"));
        const QVariant v = f->Value();
        ASSERT_EQ(v.typeId(), QMetaType::Double) << quantities[n];
        bool ok = false;
        const double expected = QLocale::c().toDouble(f->AsDecimalText().trimmed(), &ok);
        ASSERT_TRUE(ok) << f->AsDecimalText().toStdString();
        EXPECT_EQ(v.toDouble(), expected) << quantities[n];
        EXPECT_EQ(std::signbit(v.toDouble()), std::signbit(expected)) << quantities[n];
        // AsFloat and AsLargeInt read the same text the same way
        EXPECT_EQ(f->AsFloat(), expected) << quantities[n];
        EXPECT_EQ(std::signbit(f->AsFloat()), std::signbit(expected)) << quantities[n];
        if (std::fabs(expected) < 9e18) {
            EXPECT_EQ(f->AsLargeInt(), std::llround(expected)) << quantities[n];
        }
    }
    EXPECT_EQ(n, int(std::size(quantities)));
}

TEST_P(AdoSuite, NumbersReadAsTheCLocaleReadsTheirText)
{
    // A number held as text: AsFloat gives the C locale's reading of it for
    // every form, the plain ones (read directly) and the others alike
    const char* const texts[] = {"-0", "-0.00000000", "0", "000123.4500", "-000.000", ".5", "-.5", "5.", "+1", " 1",
                                 "1 ", " -2.5 ", "1e5", "-1.5E-3", "0.0000000000000000000001",
                                 "0.00000000000000000000001", "0.000000000000000000000000000001",
                                 "9007199254740992", "9007199254740993", "-9007199254740995", "90071992547409930",
                                 "900719925474099.3", "18446744073709551617", "100000000000000000000000000000000000",
                                 "123456789012345678901234567890.123456789", "4.35", "2.675", "1.005", "0.1"};
    int id = 200;
    for (const char* t : texts)
        insert(id++, QStringLiteral("'%1'").arg(QLatin1String(t)), QStringLiteral("null"), QStringLiteral("null"),
               QStringLiteral("null"), "null");
    open(QStringLiteral("select ItmName from Items where ItmID >= 200 order by ItmID"));
    int n = 0;
    for (; !query.Eof(); query.Next(), ++n) {
        bool ok = false;
        const double expected = QLocale::c().toDouble(QString::fromLatin1(texts[n]).trimmed(), &ok);
        if (!ok)
            continue;   // left to the system's locale
        const double got = query.FieldByName(QStringLiteral("ItmName"))->AsFloat();
        EXPECT_EQ(got, expected) << texts[n];
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << texts[n];
    }
    EXPECT_EQ(n, int(std::size(texts)));

    // Decimals whose digits lie about 2^53, where a whole number stops being an
    // exact double, and others of every size: Value(), AsFloat() and the reading
    // of AsString() all give the nearest double of the decimal's text
    std::vector<QString> quantities;
    const qint64 exact = qint64(1) << 53;
    for (qint64 m : {exact, exact * 10, exact * 1000, exact / 10, qint64(99999999999999999)})
        for (qint64 d = -12; d <= 12; ++d)
            for (const char* sign : {"", "-"}) {
                const QString digits = QString::number(m + d);
                quantities.push_back(QLatin1String(sign) + digits.left(digits.size() - 8) + u'.' + digits.right(8));
            }
    for (quint64 x = 88172645463325252ULL, k = 0; k < 300; ++k) {   // xorshift: digits of every length
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const QString digits = QString::number(x % 100000000000000000ULL >> (x % 50)).rightJustified(9, u'0');
        quantities.push_back((x & 1 ? QStringLiteral("-") : QString()) + digits.left(digits.size() - 8) + u'.' + digits.right(8));
    }
    id = 1000;
    for (const QString& q : quantities)
        insert(id++, QStringLiteral("null"), q, QStringLiteral("null"), QStringLiteral("null"), "null");
    open(QStringLiteral("select Qty from Items where ItmID >= 1000 order by ItmID"));
    if (query.FieldByName(QStringLiteral("Qty"))->DataType() != ftBCD)
        GTEST_SKIP() << "the driver reports the column as no decimal";
    n = 0;
    for (; !query.Eof(); query.Next(), ++n) {
        TField* f = query.FieldByName(QStringLiteral("Qty"));
        const std::string text = f->AsDecimalText().trimmed().toStdString();
        double expected = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
        EXPECT_EQ(f->Value().toDouble(), expected) << text;
        EXPECT_EQ(f->AsFloat(), expected) << text;
        EXPECT_EQ(QLocale::c().toDouble(f->AsString()), expected) << text << " shown as " << f->AsString().toStdString();
        EXPECT_EQ(std::signbit(f->AsFloat()), std::signbit(expected)) << text;
    }
    EXPECT_EQ(n, int(quantities.size()));
}

TEST_P(AdoSuite, FieldMisuseRaises)
{
    open(QStringLiteral("select ItmID, ItmName from Items order by ItmID"));
    EXPECT_THROW(query.FieldByName(QStringLiteral("Missing")), EDatabaseError);
    EXPECT_EQ(query.FindField(QStringLiteral("Missing")), nullptr);
    EXPECT_THROW(query.FieldByName(QStringLiteral("ItmName"))->AsInteger(), EConvertError);
    query.Close();
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.RecordCount(), 0);
    EXPECT_THROW(query.FieldByName(QStringLiteral("ItmID")), EDatabaseError);
}

TEST_P(AdoSuite, ChangingTheSqlClosesTheQuery)
{
    open(QStringLiteral("select ItmID from Items"));
    query.SQL.Add(QStringLiteral("where ItmID = 2"));
    EXPECT_FALSE(query.Active());
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
    connection.Close();
    EXPECT_FALSE(query.Active()); // closing the connection closes its data sets
    EXPECT_FALSE(connection.Connected());
}

TEST_P(AdoSuite, DataSetWithItsOwnConnectionString)
{
    TADOQuery own;
    own.SetConnectionString(testConnectionString(GetParam(), dir));
    EXPECT_EQ(own.ActiveConnection(), nullptr);
    own.SQL.Add(QStringLiteral("select * from NoSuchTable"));
    EXPECT_THROW(own.Open(), EOleException);
    ASSERT_NE(own.ActiveConnection(), nullptr);
    EXPECT_GE(own.ActiveConnection()->Errors()->Count(), 1);
    own.SQL.SetText(QStringLiteral("select ItmID from Items"));
    own.Open();
    EXPECT_EQ(own.RecordCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Drivers, AdoSuite, ::testing::ValuesIn(availableTestDrivers()),
                         [](const ::testing::TestParamInfo<TestDriver>& info) { return testDriverName(info.param).toStdString(); });

TEST(AdoConnection, UnreachableSourceRaisesAndFillsErrors)
{
    const QString strings[] = {
        QStringLiteral("Provider=MSDASQL;Extended Properties=\"Driver=NoSuchOdbcDriver;Database=x\""),
        QString(),
        QStringLiteral("Provider=MSDAORA;Data Source=orcl"),
    };
    for (const QString& s : strings) {
        SCOPED_TRACE(s.toStdString());
        TADOConnection c;
        c.SetConnectionString(s);
        EXPECT_THROW(c.Open(), EOleException);
        EXPECT_FALSE(c.Connected());
        EXPECT_GE(c.Errors()->Count(), 1);
    }
}

TEST(AdoConnection, SqlServerThroughFreeTdsReportsARefusedConnection)
{
    // Nothing listens on port 1: FreeTDS loads, takes the mapped attributes and reports the failure.
    const QString strings[] = {
        QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,1;Initial Catalog=acct;User ID=sa;Password=\"p;w}\";Persist Security Info=True;"),
        QStringLiteral("Provider=SQLOLEDB;Data Source=127.0.0.1,1;Initial Catalog=acct;Integrated Security=SSPI;Persist Security Info=True;"),
    };
    for (const QString& s : strings) {
        SCOPED_TRACE(s.toStdString());
        TADOConnection c;
        c.ConnectionTimeout = 2;
        c.SetConnectionString(s);
        try {
            c.Open();
            FAIL() << "connected";
        } catch (const EOleException& e) {
            ASSERT_GE(c.Errors()->Count(), 1);
            EXPECT_EQ(e.Message, c.Errors()->Item(0).Description);
            EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Unable to connect"))) << e.Message.toStdString();
        }
        EXPECT_FALSE(c.Connected());
    }
}

} // namespace
