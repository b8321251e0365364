// SQLite collation and functions that give translated statements SQL Server's
// behaviour: text comparison, dates, conversions, decimals.
#pragma once

#include <QDateTime>
#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3;

namespace kvdec {
class Decimal;
}

namespace kvtsql {

struct SqlError;

// Registers the KV collation and every kv_* function on a connection, and holds
// SQLite's own values (concatenations, stored rows) to kMaxValueBytes.
void registerFunctions(sqlite3* db);

// The longest text or binary value the engine makes, in bytes (UTF-8 for texts):
// every function that grows a text checks its result against it before building
// it, and SQLite refuses to make a longer one. Exceeding it is error 7119.
inline constexpr long long kMaxValueBytes = 64LL * 1024 * 1024;
QString valueTooLongMessage();

// SQL Server's error for a whole number outside the integer type of that precision
// (3 tinyint, 5 smallint, 10 int, 19 bigint): 220 naming the value for the small
// types, 8115 for int and bigint. False when the value fits. Variables, columns,
// expressions and functions all check their integers here.
bool integerOutOfRange(long long value, int precision, int& number, QString& message);
QString integerOverflowMessage(int precision);
// A text of digits alone (a sign, blanks around) beyond the integer type of that
// precision, as the server refuses it on every road from a varchar or nvarchar
// (source names which) into that type: 244 for tinyint and smallint ("overflowed an
// INT1 column"), 248 for int, 8114 for bigint (beyond it the text is no bigint).
// False for any other text.
bool integerTextOverflow(const QString& text, int precision, const QString& source, int& number, QString& message);
// The server's name of the integer type of that precision: tinyint, smallint, int, bigint.
QString integerTypeName(int precision);
// A binary value's bytes as the integer type of that precision, as the server reads
// them: big-endian, a shorter value padded with zero bytes on the left, a longer one
// cut to the type's rightmost bytes (1, 2, 4 or 8; all but tinyint signed).
long long integerOfBytes(const char* bytes, long long size, int precision);
// A value's bytes made binary(size) (fixed) or varbinary(size), size 0 a varbinary(max),
// as the server converts them: a whole number's bytes (number true: its type's bytes,
// big-endian) padded with zero bytes on the left to a binary's size and cut to the
// rightmost bytes of a shorter one; a text's or binary value's bytes padded with zero
// bytes on the right and cut to the first bytes. Casts, variables and columns all
// make their binary values here.
QByteArray binaryOf(QByteArray bytes, long long size, bool fixed, bool number);
// A whole number's bytes in the integer type of width bytes (1, 2, 4 or 8), big-endian.
QByteArray integerBytes(long long value, int width);

// money and smallmoney ('m', 's') hold less than the decimals of their digits:
// ±922,337,203,685,477.5807 and ±214,748.3647 (the lowest one more). True for a
// value beyond its type's range, which is 8115 with moneyOverflowMessage.
bool beyondMoney(const kvdec::Decimal& value, char money);
QString moneyOverflowMessage(char money);

// A text as money or smallmoney reads it: the server takes a currency sign before the
// number (after its sign or before it) and commas between its digits ('$1,234.5',
// '-$12'), which no decimal takes. The number's text without them; any other text as
// it is. A blank text or a sign alone is "0": the server reads it as money 0, as it
// reads it as a whole number 0 (and so is a currency sign, a point or a comma alone).
QString moneyText(const QString& text);
// Whether money reads a text moneyText gave: a decimal's text, never in exponent form
// (its digits may still be beyond money's range). Any other is 235, 293 for smallmoney
// ('m', 's'), with moneySyntaxMessage: "Cannot convert a char value to money. The char
// value has incorrect syntax."
bool moneyReads(const QString& moneyText);
int moneySyntaxNumber(char money);
QString moneySyntaxMessage(char money);

// A float made a text without a style, as the server writes it: at most six
// significant digits, in exponent form (three digits, signed) from a millionth on
// down or a million on up: '1', '0.5', '1234.57', '1.23457e+006', '1e-005'.
QString floatText(double value);

// The server's message for a float whose text does not fit the text type it is made
// (232): "Arithmetic overflow error for type varchar, value = 1234567.000000."
QString floatOverflowMessage(const QString& type, double value);

// Whether a trimmed text is empty or a sign alone ('-', '+'), which the server reads as
// 0 made a whole number or money (not a decimal: 8114).
bool blankOrSign(const QString& trimmed);

// A varchar converted to a bit as the server converts one: 'true' and 'false' in any
// case are 1 and 0, a number's text 1 unless it is 0, a blank text 0 (blanks around
// each ignored). False for any other text, which is the conversion's error (245).
bool bitOfText(const QString& text, int& bit);

// A varchar converted to a float as the server converts one: blanks around the
// number ignored, a blank text 0. False for a text that is no number, which is the
// conversion's error (8114).
bool floatOfText(const QString& text, double& value);

// The KV collation's order of two UTF-8 texts: case-insensitive, trailing
// blanks ignored; -1, 0 or 1. Plain ASCII texts are compared byte by byte,
// any other through compareTextUnicode, which gives every text its order.
int compareText(const char* a, int n1, const char* b, int n2);

// Whether a name as T-SQL writes it (tempdb..#t, [#t]) names a work table.
bool workTableName(const QString& name);
int compareTextUnicode(const char* a, int n1, const char* b, int n2);

// Dates are stored as "yyyy-MM-dd hh:mm:ss.zzz" texts.
QString canonicalDateTime(const QDateTime& dt);
// A datetime at its 1/300-second ticks, and a smalldatetime at its minute.
QDateTime roundToTicks(const QDateTime& dt);
QDateTime roundToMinute(const QDateTime& dt);
// Dates written month first or with month names (part of parseDateText).
bool otherDateForms(const QString& text, QDateTime& out, bool* outOfRange = nullptr);
// Parses the date texts SQL Server converts implicitly ('yyyymmdd', 'yyyymmdd hh:nn:ss',
// 'yyyy/mm/dd hh:nn:ss', 'yyyy-mm-dd...', ISO 'T' form). Empty text is 1900-01-01.
// False for a text that is no such date; outOfRange then tells one written as a date
// whose month, day or year (before 1753) lies beyond a datetime's range.
bool parseDateText(const QString& text, QDateTime& out, bool* outOfRange = nullptr);
// The server's error 242 for such a text converted to a datetime or smalldatetime
// (typeName), naming the text's own type (source: varchar or nvarchar); a date or a
// time takes 241 for it, as for any text that is no date.
QString outOfRangeDateMessage(const QString& typeName, const QString& source = QStringLiteral("varchar"));
// A date and time beyond what a datetime holds once rounded to its ticks (a text
// of 9999-12-31 23:59:59.999 is the year 10000), or a smalldatetime once rounded
// to its minute (before 1900-01-01 or after 2079-06-06): each is 242 as a conversion.
bool beyondDateTime(const QDateTime& dt);
bool beyondSmallDateTime(const QDateTime& dt);

// Decimal value (as SQLite holds it: integer, real or text) printed with exactly `scale`
// decimals. Throws kvdec::DecimalError for a text that is no number (8114) and for a
// value too large to show that many decimals within 38 digits (8115).
QString formatDecimal(const QVariant& value, int scale);
// The same for a stored decimal's UTF-8 text when it is plain ("-12.5": no exponent, no
// blanks, no leading zeros) and fits `scale` and 38 digits without rounding; false (out
// untouched) for any other text, which formatDecimal handles.
bool formatPlainDecimal(const char* text, int size, int scale, QString& out);

// Error raised by a kv_* function: "kv:NUMBER:message" in SQLite's error text.
bool parseFunctionError(const QString& sqliteMessage, int& number, QString& message);

// SQL Server's lock error for a SQLite result code of the busy or locked kind
// (extended codes included); false for any other code. A write refused because
// another writer committed after this transaction began reading ends the
// transaction (1205: rerun it); every other one can be retried as it stands (1222).
bool lockError(int resultCode, bool inTransaction, int& number, int& severity, QString& message);

// SQL Server's error for a SQLite failure of a resource, extended codes included:
// a full disk 1105, a failing file 823, a damaged file 824, no memory 701, an
// interruption 3980 (a cancelled batch), a value beyond kMaxValueBytes 7119. False
// for any other code. The texts are the Chinese ones the program shows; a full
// disk names the temporary folder (SQLite's work files) when that is the one
// full while the account set's disk is not.
bool resourceError(int resultCode, const QString& databaseFile, SqlError& error);

// The folder SQLite makes its temporary files in, as SQLite chooses it.
QString temporaryFolder();
void outOfMemory(SqlError& error);

// An error that ends the batch it is raised in, and the procedures' batches it runs,
// rolling back the open transaction (whoever began it), as the server does: a lock
// conflict that ended the transaction (1205), the failures of resources (disk, file,
// memory, interruption) and a value that does not convert (245, 8114, 241, 242).
bool endsBatch(int number);

} // namespace kvtsql
