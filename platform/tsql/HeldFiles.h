// Files made under a fresh name of their own and held by their maker while it
// works on them: a file is abandoned when no process holds it, never judged by a
// process id (programs in containers of their own share ids, and ids are reused).
//
// The hold is a lock (flock) on a file that nothing else locks: never on an account
// set's database, whose record locks SQLite keeps. The system drops it when the
// maker ends, however it ends; it reaches every program on the machine and, on NFS,
// other machines. A name is made of a random part, and the file is created only
// where no file is (O_EXCL).
#pragma once

#include <QByteArray>

#include <functional>

namespace kvtsql {

// 16 hexadecimal digits from the system's random source.
QByteArray randomNamePart();

// Whether path leads to the file fd is open on.
bool nameLeadsTo(const QByteArray& path, int fd);

class HeldFile {
public:
    // Creates "<prefix><random part><suffix>", held by this process until removed
    // or destroyed (on a file system that keeps no such locks it is made unheld,
    // and nobody can take it for abandoned). Invalid (errno set) when it cannot be made.
    static HeldFile create(const QByteArray& prefix, const QByteArray& suffix);
    // Holds the file at path, made by another. Invalid when another process holds it
    // (errno EWOULDBLOCK) or path leads to no file (ENOENT); on a file system that
    // keeps no such locks, valid without a hold.
    static HeldFile holdExisting(const QByteArray& path);

    HeldFile() = default;
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    // Lets the hold go; the file stays under whatever name it has now.
    ~HeldFile();

    bool valid() const { return fd >= 0; }
    // A descriptor of the file, open for reading and writing.
    int descriptor() const { return fd; }
    const QByteArray& path() const { return name; }
    const QByteArray& randomPart() const { return part; }
    // Removes the file's name (still holding it) and lets the hold go.
    void remove();

private:
    int fd = -1;
    QByteArray name, part;
};

// When no process holds the file at path, takes the hold for a moment and, while
// holding it, runs removeWhatItLeft and removes path itself: true. False when its
// maker still holds it, or it is gone or cannot be looked at.
bool removeWhenAbandoned(const QByteArray& path, const std::function<void()>& removeWhatItLeft = {});

} // namespace kvtsql
