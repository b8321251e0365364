// A database file's name and the file system it lies on: what decides whether
// programs opening the file by this name all write through one log, whose locks
// reach each of them. The whole design is described once in this folder's README
// ("Several programs on one file").
#pragma once

#include <QByteArray>
#include <QString>

namespace kvtsql {

// The path a file is known by once symbolic links are resolved (a link is one
// more way to one name, not a name of its own); path itself when it cannot be
// resolved.
QString realFilePath(const QString& path);

// How many names (hard links) the file at path has (0 when it cannot be told).
unsigned long nameCount(const QString& path);

// Whether the name is a mount of the file itself (a bind mount of the file, not
// of a folder above it): the log beside this name is not the log beside the
// file's own name. Mounts of a folder above show the folder's own log.
bool mountedFile(const QString& path);

// The type of the file system at path when its record locks may not reach every
// program on this machine that reaches the file (a user-space file system such
// as a FUSE mirror, a network file system: they keep locks to themselves or pass
// them to a server the others do not ask); empty for a local file system.
QString fileSystemWithoutSharedLocks(const QString& path);

// A name as one word of a command the user pastes into a shell, whatever it holds
// (spaces, quotes, "$", a newline): in single quotes, a quote in it as '\''.
QString shellWord(const QString& name);

// The same for a name as the file system holds it, whose bytes need not be UTF-8
// (a name another program gave in another encoding): each byte that is no part of
// a UTF-8 character stands as $'\ooo' beside the quoted parts, so that the shell
// gives the same bytes back.
QString shellWord(const QByteArray& name);

// A name as the file system holds it, for words shown to the user: the name itself
// when it is UTF-8, else its shell word (as `ls` shows such a name), which names
// those bytes and nothing else.
QString shownName(const QByteArray& name);

} // namespace kvtsql
