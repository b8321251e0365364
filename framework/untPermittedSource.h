#pragma once
// A field's value source read only through the user's permissions: a look-up
// or pick list over the table of an info object lists exactly the rows the
// user's own grid of that object shows.
#include <QString>

class TADOQuery;

struct TPermittedSource {
    QString SQL;       // the statement, each such table narrowed to the permitted rows
    QString ObjectID;  // the (first) info object whose rows it lists; empty for none
};

// Narrows every table the statement reads ("from T", "join T") that is the
// main table of an info object to the rows the user may read of that object
// (of each of them, when several objects read the table): none when he may not
// open it. Tables of no info object are read as they stand.
TPermittedSource RestrictSourceToPermittedRows(const QString& ASQL, TADOQuery* AByQuery);
