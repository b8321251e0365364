#pragma once
// An embedded account set read as it lies because it was renamed, moved or copied
// away from the log of its last saves (Driver::ReadOnlyCause::LogElsewhere).
#include <QString>

namespace kvado {

// The name the set at databaseFile had, beside which that log was left, for the
// program to name the way out (a name another program gave that is not UTF-8 as
// the shell word that gives its bytes back); empty for any other set, and where the embedded
// engine is not built in.
QString LogElsewhereName(const QString& databaseFile);

// A name as one word of the commands that way out is, for the user to paste into a
// shell as it stands (the engine's refusal of a write quotes it the same).
QString ShellWord(const QString& name);

} // namespace kvado
