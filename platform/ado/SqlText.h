#pragma once
// Values as they stand in an SQL text: a text quoted, a value as its literal,
// and a pattern's positional placeholders filled. Every statement built from
// values goes through these, so a value's own text is never read as SQL or as
// a placeholder.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kvado {

// The text as a literal: inner quotes doubled; a Unicode literal (N'...') when
// it holds more than ASCII, so a server keeps its Chinese whatever its code
// page (the embedded engine reads N'...' as the same text).
QString SqlQuoted(const QString& text);

// The text inside a literal written by SqlQuoted (or a plain '...'): the
// quotes and the N taken off, inner quotes undoubled; any other text trimmed.
QString SqlUnquoted(const QString& literal);

// Where the quoted text whose opening quote stands at `from` ends: just past
// its closing quote (a doubled quote is one quote of the text); -1 when it is
// never closed.
qsizetype SqlQuotedEnd(const QString& text, qsizetype from);

// Whether the text is one whole text literal, '...' or N'...' with every
// quote inside doubled, and nothing before or after it.
bool IsSqlTextLiteral(const QString& text);

// What an empty text stands for in SqlLiteral.
enum class EmptyText {
    Text,   // '' (a compare with a stored empty text)
    Null,   // null (a cell left empty)
};

// A value as an SQL literal: null for no value, 1/0 for a bool, whole numbers
// as they are, a double in the C locale with its 8 decimals when those read
// back as the same double (trailing zeros dropped) and its shortest exact
// decimals otherwise, never in exponent form (NaN and infinities are refused
// with EDatabaseError: no SQL number stands for them); a date as 'yyyyMMdd', a date and
// time as 'yyyyMMdd hh:mm:ss.zzz'; anything else as its quoted text.
QString SqlLiteral(const QVariant& value, EmptyText empty = EmptyText::Text);

// The pattern with its placeholders filled in one pass: "%N:s" and "%N:d" are
// args[N], "%s"/"%d" the arg after the last one used, "%%" a percent sign; a
// placeholder past the args gives an empty text, any other "%" stays. Nothing
// taken from args is read as a placeholder.
QString FormatPositional(const QString& pattern, const QStringList& args);

// Whether a value of this meta type is a whole number (int, long, char...).
bool IsWholeNumberType(int type);

} // namespace kvado
