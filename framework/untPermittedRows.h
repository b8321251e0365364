#pragma once
// The rows of an info object a user may read: every list that shows him rows
// of an object (pick lists, look-ups, searches) narrows its condition here, so
// that it shows exactly the rows his own grid of the object shows.
#include <QString>

class TInfoObjectDef;
class TADOQuery;

// The condition joined by "and" with the user's row permissions on the
// object (translated on the query), or "1=0" when he may see no row of it:
// the object not granted to him, or denied.
QString RestrictToPermittedRows(TInfoObjectDef* AObjectDef, const QString& ACondition, TADOQuery* AByQuery);

// Whether the user may open the object at all (it is granted to him and not
// denied): a choice of source whose object he may not open is not offered.
bool MayOpenObject(TInfoObjectDef* AObjectDef);
