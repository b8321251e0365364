// Values as they stand in SQL: each case's literal, and the same literal
// written into a table of the embedded engine and read back as the value.
#include "Ado.h"
#include "ScratchDatabase.h"
#include "SqlText.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using kvado::EmptyText;
using kvado::SqlLiteral;

namespace {

// One row of the literal table: a value, how an empty text is to be written, the literal expected
// for it, the column type it is stored in and the value expected back.
struct LiteralCase {
    const char* what;
    QVariant value;
    EmptyText empty;
    QString literal;
    QString column;    // the column it is written to and read back from
    QVariant back;     // what the read gives (invalid: the value itself)
};

// The cases expect an N prefix only on texts holding Chinese characters, so "N'x'" in plain Latin
// letters is just quoted; negative zero is expected as "0", and 1e-20 and 1e20 as plain digits
// with no exponent.
QList<LiteralCase> literalCases()
{
    const auto T = EmptyText::Text;
    const auto N = EmptyText::Null;
    const QString v = QStringLiteral("nvarchar(200)");
    const QString d = QStringLiteral("decimal(28,8)");
    return {
        {"plain text", QStringLiteral("abc"), T, QStringLiteral("'abc'"), v, {}},
        {"quotes", QStringLiteral("O'Neil''s"), T, QStringLiteral("'O''Neil''''s'"), v, {}},
        {"percent signs", QStringLiteral("50% %d %s"), T, QStringLiteral("'50% %d %s'"), v, {}},
        {"placeholders", QStringLiteral("规格%12 %1"), T, QStringLiteral("N'规格%12 %1'"), v, {}},
        {"line breaks", QStringLiteral("a\r\nb\nc"), T, QStringLiteral("'a\r\nb\nc'"), v, {}},
        {"Chinese with a quote", QStringLiteral("物料'替代"), T, QStringLiteral("N'物料''替代'"), v, {}},
        {"a text that looks like N''", QStringLiteral("N'x'"), T, QStringLiteral("'N''x'''"), v, {}},
        {"empty text kept", QString(QLatin1String("")), T, QStringLiteral("''"), v, QString(QLatin1String(""))},
        {"empty text as null", QString(QLatin1String("")), N, QStringLiteral("null"), v, QVariant()},
        {"null", QVariant(), T, QStringLiteral("null"), v, QVariant()},
        {"null text", QVariant(QMetaType(QMetaType::QString)), T, QStringLiteral("null"), v, QVariant()},
        {"true", true, T, QStringLiteral("1"), QStringLiteral("int"), 1},
        {"negative whole", qlonglong(-9007199254740993LL), T, QStringLiteral("-9007199254740993"),
         QStringLiteral("bigint"), qlonglong(-9007199254740993LL)},
        {"date", QDate(2026, 2, 28), T, QStringLiteral("'20260228'"), QStringLiteral("datetime"),
         QDateTime(QDate(2026, 2, 28), QTime(0, 0))},
        {"date and time", QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58, 997)), T,
         QStringLiteral("'20261231 23:59:58.997'"), QStringLiteral("datetime"), {}},
        {"whole double", 3.0, T, QStringLiteral("3"), d, 3.0},
        {"one decimal", 12.5, T, QStringLiteral("12.5"), d, {}},
        {"eight decimals", 0.12345678, T, QStringLiteral("0.12345678"), d, {}},
        {"sixteen digits", 12345678.12345678, T, QStringLiteral("12345678.12345678"), d, {}},
        {"negative decimals", -0.00000001, T, QStringLiteral("-0.00000001"), d, {}},
        {"negative zero", -0.0, T, QStringLiteral("0"), d, 0.0},
        {"many digits", 1.0 / 3.0, T, QStringLiteral("0.3333333333333333"), QStringLiteral("float"), {}},
        {"tiny", 1e-20, T, QStringLiteral("0.00000000000000000001"), QStringLiteral("float"), {}},
        {"large", 1e20, T, QStringLiteral("100000000000000000000"), QStringLiteral("float"), {}},
    };
}

} // namespace

// No SQL number stands for NaN or an infinity: such a value is refused in words,
// never written as some other number.
TEST(SqlText, ANumberThatIsNotFiniteIsRefused)
{
    // NaN and both infinities must each throw EDatabaseError naming "finite"; reaching ADD_FAILURE
    // means the call returned a literal.
    for (const double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        try {
            SqlLiteral(v);
            ADD_FAILURE() << v << " became a literal";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message.contains(QStringLiteral("finite"))) << e.Message.toStdString();
        }
    }
}

// Each case gets its own table, T1, T2 and so on, so every case can have its own column type.
TEST(SqlText, ValuesAsLiteralsReadBackAsThemselves)
{
    QTemporaryDir dir;
    TADOConnection connection;
    connection.SetConnectionString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;Initial Catalog=t")
                                       .arg(scratchDatabase(dir.filePath(QStringLiteral("t.db")))));
    int n = 0;
    for (const LiteralCase& c : literalCases()) {
        SCOPED_TRACE(c.what);
        const QString literal = SqlLiteral(c.value, c.empty);
        EXPECT_EQ(literal, c.literal);
        const QString table = QStringLiteral("T%1").arg(++n);
        // The column is declared null so that the null cases can be inserted too.
        connection.Execute(QStringLiteral("create table %1 (v %2 null)\ninsert %1 values (%3)").arg(table, c.column, literal));
        TADOQuery q;
        q.SetConnection(&connection);
        // The subquery uses the same literal in a where comparison, so "found" is 1 only when the
        // literal matches the row it wrote.
        q.SQL.Add(QStringLiteral("select v, (select count(*) from %1 where v=%2) as found from %1").arg(table, literal));
        q.Open();
        // For "plain text" back is invalid, the value is not null and empty text is kept, so "abc"
        // itself is expected; for "empty text as null" back is invalid and empty is Null, so a
        // null read is expected.
        const QVariant back = c.back.isValid() || c.value.isNull() || c.empty == EmptyText::Null ? c.back : c.value;
        const QVariant read = q.FieldByName(QStringLiteral("v"))->Value();
        // An invalid expectation means a null read, and "found" is not checked for these cases.
        if (!back.isValid()) {
            EXPECT_TRUE(!read.isValid() || read.isNull()) << read.toString().toStdString();
        } else if (back.typeId() == QMetaType::Double) {
            EXPECT_DOUBLE_EQ(read.toDouble(), back.toDouble());
            EXPECT_EQ(q.FieldByName(QStringLiteral("found"))->Value().toInt(), 1);   // the literal finds its row
        } else {
            EXPECT_EQ(read.toString(), back.toString());
            EXPECT_EQ(q.FieldByName(QStringLiteral("found"))->Value().toInt(), 1);
        }
    }
}

// Quoting then unquoting gives back each text, including a null QString and a text of two quotes.
TEST(SqlText, QuotedTextsComeBackUnquoted)
{
    for (const QString& text : {QStringLiteral("a'b"), QStringLiteral("规格%12"), QString(), QStringLiteral("''")})
        EXPECT_EQ(kvado::SqlUnquoted(kvado::SqlQuoted(text)), text);
    // A text with no quotes comes back with its surrounding spaces trimmed.
    EXPECT_EQ(kvado::SqlUnquoted(QStringLiteral(" 12 ")), QStringLiteral("12"));
}

// A text counts only if the whole of it is one quoted literal, with an optional N or n prefix;
// "'a' or 1=1" and "'a'+'b'" fail because more text follows the closing quote.
TEST(SqlText, WholeTextLiteralsAreTold)
{
    struct Case {
        const char* text;
        bool literal;
    } cases[] = {
        {"''", true}, {"'a''b'", true}, {"N'规格'", true}, {"n'x'", true}, {"''''", true},
        {"'", false}, {"N'", false}, {"'a'b'", false}, {"'''", false}, {"'a' or 1=1", false},
        {"'a'+'b'", false}, {"12", false}, {"N", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvado::IsSqlTextLiteral(QString::fromUtf8(c.text)), c.literal) << c.text;
    // where a quoted text ends inside a longer text
    EXPECT_EQ(kvado::SqlQuotedEnd(QStringLiteral("x='a''b' and y=1"), 2), 8);
    // Above, 8 is one past the closing quote at index 7, the doubled quote being skipped; here the
    // text ends after a doubled quote with no closing one, so -1 is returned.
    EXPECT_EQ(kvado::SqlQuotedEnd(QStringLiteral("x='a''"), 2), -1);
}

// Both arguments look like placeholders themselves and stay in the output, so inserted text is
// never scanned again; "%1:s %s" gives "%0:s " because %s takes index 2, one past the last used,
// which is beyond the arguments and so empty; %12:s is empty for the same reason, and %% gives a
// single percent sign.
TEST(SqlText, PlaceholdersFilledInOnePass)
{
    struct Case {
        const char* pattern;
        const char* out;
    } cases[] = {
        {"a=%0:s and b=%1:d", "a='%1:s' and b=%0:s"},
        {"%s, %s, %s", "'%1:s', %0:s, "},        // one past the args is empty
        {"%1:s %s", "%0:s "},                     // the next after the last used
        {"like '%%'+%0:s+'%%'", "like '%'+'%1:s'+'%'"},
        {"100% %x %", "100% %x %"},               // a lone percent stays
        {"%12:s|%1:s", "|%0:s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvado::FormatPositional(QString::fromUtf8(c.pattern), {QStringLiteral("'%1:s'"), QStringLiteral("%0:s")}),
                  QString::fromUtf8(c.out))
            << c.pattern;
}
