#pragma once
// A save's check over groups of rows, in a statement whose size grows with the
// groups it names, never with their rows: each group of a table's rows (the
// substitutes of one item, say) is read as its count and the sum of its rows'
// checksums (a sum, not an exclusive or: two equal rows changed alike would
// cancel out in an exclusive or and the group would read the same); the save
// names the groups it replaces and the check, run inside the save's
// transaction, raises an error when any of them no longer reads the
// same. Groups the save leaves alone are not looked at, so another user's
// change to them neither blocks nor is overwritten by it.
#include <QHash>
#include <QString>
#include <QStringList>

class TADOConnection;

namespace kvado {

class GroupsSnapshot {
public:
    GroupsSnapshot() = default;
    // AFrom: the table with its lock hint ("QZ_MRP_ItemSubstitutes with(updlock, holdlock)");
    // AWhere: the rows of the scope; AKey: a text expression naming a row's
    // group; AValues: the columns compared, as a list.
    GroupsSnapshot(QString from, QString where, QString key, QString values)
        : FFrom(std::move(from)), FWhere(std::move(where)), FKey(std::move(key)), FValues(std::move(values)) {}
    // Reads every group of the scope now.
    void Take(TADOConnection* connection);
    // Reads the named groups again (a group with no rows is forgotten) and
    // keeps the others as they were read.
    void Retake(TADOConnection* connection, const QStringList& keys);
    bool Taken() const { return FTaken; }
    void Clear() { FTaken = false; FGroups.clear(); }
    // How many groups and rows were read (a group with no rows is not one).
    int GroupCount() const { return int(FGroups.size()); }
    // T-SQL that raises AMessage when a named group no longer holds the rows
    // it held when read: rows added, removed or changed. Empty when nothing
    // was taken or no group is named.
    QString CheckSQL(const QStringList& keys, const QString& message) const;
    // The condition that picks the rows of the named groups.
    QString KeysCondition(const QStringList& keys) const { return keysCondition(keys); }
    // The select of the named groups' count and checksum, by group.
    QString GroupsSelect(const QStringList& keys) const;

private:
    struct Group {
        QString Key;
        qint64 Count = 0;
        qint64 Checksum = 0;
    };
    QString keysCondition(const QStringList& keys) const;
    QList<Group> read(TADOConnection* connection, const QString& where) const;
    static QString fold(const QString& key);
    QString FFrom, FWhere, FKey, FValues;
    bool FTaken = false;
    QHash<QString, Group> FGroups;   // by the key as SQL compares it: without case and trailing blanks
};

} // namespace kvado
