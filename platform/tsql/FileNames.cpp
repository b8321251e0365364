// A file's names: the real path of a name, and the marks writing connections hold
// on the file for the name they opened it by.
#include "FileNames.h"

#include "FileLocks.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace kvtsql {
namespace {

// The marks' bytes lie past SQLite's lock bytes (from 1 GiB on, 512 of them) and
// this engine's reader mark: a range of 2^28 bytes, one picked per name by a hash
// of its real path, so that two names share a byte about once in 268 million.
constexpr off_t kNamesFirst = off_t(0x50000000);
constexpr off_t kNamesSize = off_t(1) << 28;

off_t byteOfName(const QString& realPath)
{
    const QByteArray bytes = QFile::encodeName(realPath);
    std::uint64_t h = 14695981039346656037ull;   // FNV-1a
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return kNamesFirst + off_t(h % std::uint64_t(kNamesSize));
}

bool lockByte(int fd, short type, off_t start, off_t length)
{
    struct flock l = {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether another description holds a lock within [start, start + length).
bool markedWithin(int fd, off_t start, off_t length)
{
    if (length <= 0) return false;
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

} // namespace

QString realFilePath(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QFileInfo(path).absoluteFilePath() : real;
}

NameMark::NameMark(const QString& realPath) : byte(byteOfName(realPath))
{
    if (!descriptionLocksWork()) return;
    // A description of its own: closing it releases nothing of SQLite's locks, which
    // go through descriptions of their own (FileLocks).
    fd = ::open(QFile::encodeName(realPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && !lockByte(fd, F_RDLCK, byte, 1)) {
        ::close(fd);
        fd = -1;
    }
}

NameMark::~NameMark()
{
    if (fd >= 0) ::close(fd);
}

bool NameMark::otherNames() const
{
    if (fd < 0) return false;
    return markedWithin(fd, kNamesFirst, byte - kNamesFirst)
           || markedWithin(fd, byte + 1, kNamesFirst + kNamesSize - byte - 1);
}

} // namespace kvtsql
