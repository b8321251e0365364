#pragma once
// Conflict detection for saves, the way a batch-optimistic data set finds a
// row changed since it was read: before a save writes a row it loaded, the row
// is read again inside the save's transaction by its key and compared with the
// values the screen loaded; a row that no longer holds them (another program
// changed or deleted it in the meantime) refuses the save with EUpdateConflict.
//
// The read locks the row until the transaction ends (the embedded engine's
// transaction holds the file's write lock from its first statement; a server
// keeps the update lock the read asks for), so nobody can change it between
// the check and the write.
#include "Exceptions.h"
#include "SqlText.h"

#include <QList>
#include <functional>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <utility>

class TADOConnection;

namespace kvado {

// A save refused because a row it would write changed since it was loaded.
class EUpdateConflict : public Exception {
public:
    explicit EUpdateConflict(QString rowName, quint64 record = 0)
        : Exception(QStringLiteral("Row cannot be located for updating. Some values may have been changed since it was last read.")),
          RowName(std::move(rowName)), Record(record) {}
    QString RowName;   // how the screen names the row to its user ("物料[FG-1002]")
    quint64 Record;    // the screen's own handle of the row (a pending record's id), 0 when none
};

// What a screen loaded of one stored row.
struct LoadedRow {
    // The table, with an alias when the expressions use one ("QZ_MRP_ItemSetting as s").
    QString Table;
    // The key: column (or expression) and its value; together they find at most one row.
    QList<std::pair<QString, QVariant>> Key;
    // Expressions over the row and the values the screen loaded for them: the
    // columns its save writes (a plain column, or the very expression the
    // screen's select read, such as "isnull(s.ItmMrpType,0)").
    QList<std::pair<QString, QVariant>> Values;
    // The screen showed the row from an outer join: no stored row reads as
    // every expression over nulls, as the join gave it.
    bool MayBeAbsent = false;
    QString Name;
    quint64 Record = 0;
};

// True when the row still holds the loaded values; a row gone is a change
// (unless it may be absent and was loaded so). Run inside the save's
// transaction. Raises the provider's error when the read fails.
bool RowUnchanged(TADOConnection* connection, const LoadedRow& row);

// Raises EUpdateConflict naming the first row that changed.
void CheckRowsUnchanged(TADOConnection* connection, const QList<LoadedRow>& rows);

// Values compared as a save sees them: null only equals null, numbers (bits
// included) by value, dates by time, texts without trailing blanks.
bool SameStoredValue(const QVariant& loaded, const QVariant& stored);


// The rows a statement read when a screen loaded them (every value of every
// row of every result set, in order), to be read again inside the save's
// transaction. Taken
// before the screen's own load, so a change made between the two reads is
// seen as a conflict rather than missed.
class RowsSnapshot {
public:
    RowsSnapshot() = default;
    RowsSnapshot(QString select, QString rowName) : FSelect(std::move(select)), FName(std::move(rowName)) {}
    // Reads the rows now (nothing when the statement is empty).
    void Take(TADOConnection* connection);
    bool Taken() const { return FTaken; }
    void Clear() { FTaken = false; FRows.clear(); }
    // Reads them again (the statement should lock them, with(updlock, holdlock)).
    bool Unchanged(TADOConnection* connection) const;
    // Raises EUpdateConflict with the snapshot's row name when they changed.
    void Check(TADOConnection* connection) const;
    // The same check as T-SQL, for a save whose transaction another component
    // runs (an ERP bill's write-back statement): raises an error with the
    // message when the statement no longer returns the same rows (in any
    // order; compared by SQL's equality). Only for a single select without
    // ORDER BY. Empty when nothing was taken.
    QString CheckSQL(const QString& message) const;
    // The rows of this snapshot that AKeep accepts, as if ASelect (the same
    // columns, a part of the rows) had read them when this one was taken: for
    // a save of one part of what a screen read at once.
    RowsSnapshot Part(QString select, QString rowName, const std::function<bool(const QVariantList&)>& keep) const;
    // The snapshot with each row as AEdit leaves it: what a save is known to
    // have written, taken as read.
    RowsSnapshot Edited(const std::function<void(QVariantList&)>& edit) const;
    void SetRowName(const QString& name) { FName = name; }
    QString RowName() const { return FName; }

private:
    QString FSelect;
    QString FName;
    bool FTaken = false;
    QList<QVariantList> FRows;
    QStringList FColumns;
};

} // namespace kvado
