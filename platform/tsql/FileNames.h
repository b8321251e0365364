// The names of a database file. SQLite names the log after the path a file was
// opened by (symbolic links resolved), so two programs on two names of one file
// (hard links, a bind mount of the file or of its folder) would each keep a log of
// their own over it and fold one over the other's commits. A writing connection
// marks the name it opened the file by in a lock region of the file itself, which
// every name shares: a program finding the file marked under another name opens
// it read-only. The whole lock design is described in this folder's README
// ("Several programs on one file").
#pragma once

#include <QString>

#include <sys/types.h>

namespace kvtsql {

// The path a file is known by once symbolic links are resolved (a link is one
// more way to one name, not a name of its own); path itself when it cannot be
// resolved.
QString realFilePath(const QString& path);

// The mark of the name a writing connection opened its file by, held while the
// connection is open. Marks are record locks (open file description locks) on
// one byte per name, past the bytes SQLite locks: read locks, so every program on
// one name holds the same byte at once.
class NameMark {
public:
    explicit NameMark(const QString& realPath);
    ~NameMark();
    NameMark(const NameMark&) = delete;
    NameMark& operator=(const NameMark&) = delete;
    // Whether a program of this engine has the file open for writing under another name.
    bool otherNames() const;

private:
    int fd = -1;
    off_t byte = 0;
};

} // namespace kvtsql
