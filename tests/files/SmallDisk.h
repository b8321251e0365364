#pragma once
// A disk to fill up: a small memory file system (tmpfs) of its own, mounted on
// a fresh folder for the life of the object, where a write finds the disk full
// (ENOSPC) as on a real one. Mounting needs root (CAP_SYS_ADMIN), as the tests
// run on CI; elsewhere mounted() is false and reason() says why, and the test
// skips.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kvtest {

class SmallDisk {
public:
    explicit SmallDisk(int AKiB = 256)
    {
        if (!FDir.isValid()) {
            FReason = QStringLiteral("no temporary folder to mount a small disk on");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(AKiB) + "k,mode=0777";
        if (::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            FReason = QStringLiteral("a small disk to fill cannot be mounted here (%1); mounting one needs root, "
                                     "as the tests have on CI")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        FMounted = true;
    }
    ~SmallDisk()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return FMounted; }
    QString reason() const { return FReason; }
    QString path() const { return FDir.path(); }
    QString filePath(const QString& AName) const { return FDir.filePath(AName); }

    // Fills the disk with a file of its own until AFreeBytes are left (rounded
    // to the disk's pages; 0: full).
    bool fill(qint64 AFreeBytes = 0)
    {
        const QByteArray name = QFile::encodeName(filePath(QStringLiteral("filler")));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const QByteArray chunk(4096, 'x');
        qint64 size = 0;
        for (;;) {
            const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
            if (n <= 0)
                break;
            size += n;
        }
        const bool full = errno == ENOSPC;
        const bool left = AFreeBytes <= 0 || ::ftruncate(fd, std::max<qint64>(0, size - AFreeBytes)) == 0;
        ::close(fd);
        return full && left;
    }

    qint64 freeBytes() const
    {
        struct statvfs s {};
        if (::statvfs(QFile::encodeName(path()).constData(), &s) != 0)
            return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }

    // What the disk holds besides the filler, hidden files included.
    QStringList files() const
    {
        QStringList names = QDir(path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.removeAll(QStringLiteral("filler"));
        return names;
    }

    // The same as one text for a test's messages.
    std::string listing() const { return files().join(QStringLiteral(", ")).toStdString(); }

private:
    QTemporaryDir FDir;
    QString FReason;
    bool FMounted = false;
};

} // namespace kvtest

// Skips the test when no small disk can be mounted, saying why.
#define KV_SKIP_WITHOUT(ADisk)                                                                                          \
    do {                                                                                                               \
        if (!(ADisk).mounted()) {                                                                                      \
            GTEST_SKIP() << (ADisk).reason().toStdString();                                                            \
        }                                                                                                              \
    } while (false)
