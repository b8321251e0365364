#pragma once
// A field's value source read only through the user's permissions: a look-up
// or pick list over the table of an info object lists exactly the rows the
// user's own grid of that object shows.
#include <QString>

class TADOQuery;

struct TPermittedSource {
    QString SQL;       // the statement, each such table narrowed to the permitted rows
    QString ObjectID;  // the (first) info object whose rows it lists; empty for none
    // Why the statement could not be narrowed (it then lists no row); empty
    // when it was.
    QString Refusal;
};

// Narrows every table the statement reads that is the main table of an info
// object, wherever it stands (the from clause, a join, a comma-joined list,
// a derived table, a subquery of a condition or a column; under an alias or
// not, with a schema, quoted or bracketed) to the rows the user may read of
// that object (of each of them, when several objects read the table): none
// when he may not open it. Tables of no info object are read as they stand.
// The statement's tables are found by the T-SQL parser, never by patterns: a
// statement the parser cannot read, or that is not one select, lists no row
// at all and says so in Refusal, for the administrator to write it anew
// (read as it stands for an administrator, whose grids show every row).
// A value source of a pick list is a format text: "%0:s" stands for the quoted
// search text and "%%" for a percent sign; a statement run as it is is plain.
enum class TSourceText { Plain, FormatText };
TPermittedSource RestrictSourceToPermittedRows(const QString& ASQL, TADOQuery* AByQuery,
                                               TSourceText AText = TSourceText::Plain);
