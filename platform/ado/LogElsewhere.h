#pragma once
// An embedded account set read as it lies because it was renamed, moved or copied
// away from the log of its last saves (Driver::ReadOnlyCause::LogElsewhere).
#include <QString>

namespace kvado {

// The name a set had, beside which the log of its last saves was left, as the
// program names it in the way out: the name itself, or (a name another program gave
// that is not UTF-8) the shell word that gives its bytes back.
struct OldName {
    QString shown;           // empty for a set away from no log
    bool shellWord = false;  // shown as a shell word
    // The name followed by tail (as "-wal"), as one name in the words: in double
    // quotes, or a shell word as it stands, which pasted into a shell gives the
    // name's bytes and tail (quotes around it would be pasted as part of the name).
    QString quoted(const QString& tail = QString()) const;
};

// The name the set at databaseFile had, for the program to name the way out; empty
// for any other set, and where the embedded engine is not built in.
OldName LogElsewhereName(const QString& databaseFile);

// A name as one word of the commands that way out is, for the user to paste into a
// shell as it stands (the engine's refusal of a write quotes it the same).
QString ShellWord(const QString& name);

} // namespace kvado
