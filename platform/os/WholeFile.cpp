#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvos {

namespace {

QString systemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool fail(QString* AError, const QString& AReason)
{
    if (AError)
        *AError = AReason;
    return false;
}

// Writes every byte, going on after a short write or an interrupted one.
bool writeAll(int fd, const char* data, qint64 size, int& code)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            code = errno;
            return false;
        }
        if (n == 0) {
            code = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// A file of its own beside the target, made with the permissions a new file
// gets (the kernel applies the umask and any default ACL of the folder).
int createBeside(const QString& ATarget, QByteArray& APath, int& code)
{
    const QFileInfo info(ATarget);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.part")
                                 .arg(info.fileName(), QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        APath = QFile::encodeName(info.absoluteDir().filePath(name));
        const int fd = ::open(APath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            code = errno;
            return -1;
        }
    }
    code = EEXIST;
    return -1;
}

void syncFolder(const QString& ATarget)
{
    const int dir = ::open(QFile::encodeName(QFileInfo(ATarget).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

bool WriteWholeFile(const QString& AFileName, const QByteArray& AData, QString* AError)
{
    WholeFileWriter out(AFileName);
    out.write(AData);
    return out.commit(AError);
}

WholeFileWriter::WholeFileWriter(const QString& AFileName) : FTarget(AFileName)
{
    const QFileInfo link(AFileName);
    if (link.isSymLink())
        FTarget = link.symLinkTarget();
    FTargetPath = QFile::encodeName(FTarget);

    struct stat existing {};
    const bool exists = ::stat(FTargetPath.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        FCode = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return;
    }
    // A file the user may not change is not replaced behind his back.
    if (exists && ::access(FTargetPath.constData(), W_OK) != 0) {
        FCode = errno;
        return;
    }
    FFd = createBeside(FTarget, FPart, FCode);
    if (FFd < 0)
        return;
    if (exists) {
        // the replaced file's permissions and, where allowed, its owner
        [[maybe_unused]] const int owned = ::fchown(FFd, existing.st_uid, existing.st_gid);
        if (::fchmod(FFd, existing.st_mode & 07777) != 0)
            FCode = errno;
    }
}

WholeFileWriter::~WholeFileWriter()
{
    if (FFd >= 0)
        ::close(FFd);
    if (!FDone && !FPart.isEmpty())
        ::unlink(FPart.constData());
}

bool WholeFileWriter::write(const QByteArray& AData)
{
    if (FFd < 0 || FCode != 0 || FDone)
        return false;
    return writeAll(FFd, AData.constData(), AData.size(), FCode);
}

bool WholeFileWriter::commit(QString* AError)
{
    if (FDone)
        return true;
    if (FFd < 0 || FCode != 0)
        return fail(AError, systemError(FCode ? FCode : EBADF));
    int code = 0;
    bool ok = true;
    // The device's own answer: a disk that took the bytes into its cache only
    // says here whether they found room (delayed allocation, network disks).
    if (::fsync(FFd) != 0 && errno != EINVAL && errno != EROFS) {
        code = errno;
        ok = false;
    }
    if (::close(FFd) != 0 && ok && errno != EINTR) {
        code = errno;
        ok = false;
    }
    FFd = -1;
    if (ok && ::rename(FPart.constData(), FTargetPath.constData()) != 0) {
        code = errno;
        ok = false;
    }
    if (!ok) {
        FCode = code;
        return fail(AError, systemError(code));
    }
    FDone = true;
    syncFolder(FTarget);
    return true;
}

} // namespace kvos
