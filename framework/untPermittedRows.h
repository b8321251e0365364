#pragma once
// The rows of an info object a user may read: every list that shows him rows
// of an object (pick lists, look-ups, searches), every run he starts that
// reads or changes them and every statement over the object's table narrows
// its condition here, so that it shows exactly the rows his own grid of the
// object shows. Whether the rows a grid shows may be copied out (exported) is
// decided here too.
#include <QString>
#include <QStringList>

#include <utility>

class QWidget;
class TInfoObjectDef;
class TADOQuery;

// The condition joined by "and" with the user's row permissions on the
// object (translated on the query), or "1=0" when he may see no row of it:
// the object not granted to him, or denied.
QString RestrictToPermittedRows(TInfoObjectDef* AObjectDef, const QString& ACondition, TADOQuery* AByQuery);

// Whether the user may open the object at all (it is granted to him and not
// denied): a choice of source whose object he may not open is not offered.
bool MayOpenObject(TInfoObjectDef* AObjectDef);

// The name the row of the object's main table goes by in the conditions below.
extern const QString PermittedRowAlias;

// The object's main table (its main data source's table), empty when it has none.
QString ObjectMainTable(TInfoObjectDef* AObjectDef);

// The condition on a row of the object's main table, named PermittedRowAlias,
// that keeps the rows the user's own grid of the object shows: empty when it
// shows every row, "1=0" when it shows none (or its rows cannot be told apart).
QString PermittedRowCondition(TInfoObjectDef* AObjectDef, TADOQuery* AByQuery);

// The condition on rows of another table that refer to a row of the object
// (AColumnIs: each key column of the object's main table with the referring
// expression it equals) that is true when the referred row is one the user's
// grid hides: false for a row he sees and for a row no longer there. Empty
// when his grid hides no row of the object.
QString HiddenReferredRow(TInfoObjectDef* AObjectDef, const QList<std::pair<QString, QString>>& AColumnIs,
                          TADOQuery* AByQuery);

// The condition on rows of another table that refer to a row of the object
// (AColumnIs as above) that keeps those whose referred row the user's grid
// shows: empty when it shows every row, "1=0" when it shows none.
QString PermittedReferredRow(TInfoObjectDef* AObjectDef, const QList<std::pair<QString, QString>>& AColumnIs,
                             TADOQuery* AByQuery);

// Copying the selected rows out of a grid is exporting them: the grids under
// AWidget copy the focused cell alone unless the user may export every object
// of AObjectIDs he may open.
void FollowExportRight(QWidget* AWidget, const QStringList& AObjectIDs);
void FollowExportRight(QWidget* AWidget, TInfoObjectDef* AObjectDef);
