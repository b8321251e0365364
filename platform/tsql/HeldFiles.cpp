// Files made under a fresh name of their own and held by their maker (HeldFiles.h).
#include "HeldFiles.h"

#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtsql {

namespace {

// Holds the file fd is open on; when asked to wait, waits for a program that holds
// it for a moment (one clearing abandoned files looks at it).
bool hold(int fd, bool wait)
{
    int rc;
    do rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

bool nameLeadsTo(const QByteArray& path, int fd)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

QByteArray randomNamePart()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
}

HeldFile HeldFile::create(const QByteArray& prefix, const QByteArray& suffix)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        HeldFile made;
        made.part = randomNamePart();
        made.name = prefix + made.part + suffix;
        made.fd = ::open(made.name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (made.fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        // Where the file system keeps no such locks the file is made without a hold,
        // and nobody takes it for abandoned (nobody can hold it either).
        if (!hold(made.fd, true)) return made;
        if (nameLeadsTo(made.name, made.fd)) return made;
        // Another program clearing abandoned files took it for one between its making
        // and its hold, and removed it: made again under a new name.
    }
    errno = EEXIST;
    return {};
}

HeldFile HeldFile::holdExisting(const QByteArray& path)
{
    HeldFile held;
    held.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (held.fd < 0) return {};
    held.name = path;
    int code = 0;
    if (!hold(held.fd, false) && errno == EWOULDBLOCK) code = EWOULDBLOCK;
    // removed by the process that held it before
    else if (!nameLeadsTo(path, held.fd)) code = ENOENT;
    if (code == 0) return held;
    ::close(held.fd);
    held.fd = -1;
    errno = code;
    return {};
}

HeldFile::HeldFile(HeldFile&& other) noexcept : fd(other.fd), name(std::move(other.name)), part(std::move(other.part))
{
    other.fd = -1;
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept
{
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.fd;
        name = std::move(other.name);
        part = std::move(other.part);
        other.fd = -1;
    }
    return *this;
}

HeldFile::~HeldFile()
{
    if (fd >= 0) ::close(fd);
}

void HeldFile::remove()
{
    if (fd < 0) return;
    if (nameLeadsTo(name, fd)) ::unlink(name.constData());
    ::close(fd);
    fd = -1;
}

bool removeWhenAbandoned(const QByteArray& path, const std::function<void()>& removeWhatItLeft)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // held by its maker, or removed meanwhile by another program clearing it
    const bool abandoned = hold(fd, false) && nameLeadsTo(path, fd);
    if (abandoned) {
        if (removeWhatItLeft) removeWhatItLeft();
        ::unlink(path.constData());
    }
    ::close(fd);
    return abandoned;
}

} // namespace kvtsql
