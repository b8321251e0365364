// Reading a log's generation as SQLite would judge it, and the file's mark of
// the generations it is the base of (see LogMarks.h).
#include "LogMarks.h"

#include "FileLocks.h"
#include "TsqlEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kvtsql {

namespace {

const char* const markName = "user.korvane.log";
constexpr int headerSize = 32;
constexpr int frameHeaderSize = 24;

quint32 bigEndian(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
quint32 littleEndian(const unsigned char* p) { return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0]; }

// SQLite's checksum of a log: over pairs of 32-bit words, in the byte order its
// header's magic names, carried on from the seeds.
void checksum(bool bigEndianWords, const unsigned char* data, int size, quint32& s1, quint32& s2)
{
    for (int i = 0; i + 8 <= size; i += 8) {
        s1 += (bigEndianWords ? bigEndian(data + i) : littleEndian(data + i)) + s2;
        s2 += (bigEndianWords ? bigEndian(data + i + 4) : littleEndian(data + i + 4)) + s1;
    }
}

bool validHeader(const unsigned char* h, bool& bigEndianWords, int& pageSize, quint32& s1, quint32& s2)
{
    const quint32 magic = bigEndian(h);
    if ((magic & 0xfffffffe) != 0x377f0682 || bigEndian(h + 4) != 3007000) return false;
    const quint32 size = bigEndian(h + 8);
    pageSize = size == 1 ? 65536 : int(size);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
    bigEndianWords = magic & 1;
    s1 = s2 = 0;
    checksum(bigEndianWords, h, 24, s1, s2);
    return s1 == bigEndian(h + 24) && s2 == bigEndian(h + 28);
}

enum class Mark { Kept, None, NotKept };

struct FileMark {
    Mark state = Mark::NotKept;
    LogSalts current;
    std::optional<LogSalts> before;
    bool holds(const LogSalts& s) const { return state == Mark::Kept && (current == s || (before && *before == s)); }
};

// Where no description locks work the engine keeps SQLite's own locks, which any
// descriptor this layer closed would drop: nothing is marked there, nor asked.
FileMark markOf(const QByteArray& path)
{
    FileMark m;
    if (!descriptionLocksWork()) return m;
    unsigned char value[16];
    const ssize_t n = ::getxattr(path.constData(), markName, value, sizeof value);
    if (n == 8 || n == 16) {
        m.state = Mark::Kept;
        std::memcpy(m.current.bytes, value, 8);
        if (n == 16) {
            m.before.emplace();
            std::memcpy(m.before->bytes, value + 8, 8);
        }
        return m;
    }
    if (n >= 0 || errno == ENODATA) {
        m.state = Mark::None;
    } else if (errno == ENOENT) {
        // a file about to be made: whether its folder's file system keeps marks
        const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
        m.state = ::getxattr(folder.constData(), markName, value, sizeof value) >= 0 || errno == ENODATA ? Mark::None
                                                                                                         : Mark::NotKept;
    }
    return m;
}

// Whether a program connected to the file at path uses the log beside it: every
// connection mapping the index holds one of its lock bytes, and every connection
// of the file its shared lock on the file (a log of another file's program, whose
// file is no longer under this name, is refused before, logOfAnotherFile).
bool logInUse(const QByteArray& path)
{
    const int shm = ::open((path + "-shm").constData(), O_RDONLY | O_CLOEXEC);
    if (shm < 0) return false;
    const bool mapped = lockedWithin(shm, 120, 16);
    ::close(shm);
    if (!mapped) return false;
    const int file = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool connected = lockedWithin(file, 0x40000000, 512);
    ::close(file);
    return connected;
}

} // namespace

bool LogSalts::operator==(const LogSalts& o) const { return std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }

std::optional<LogSalts> headerSalts(const unsigned char* header)
{
    bool big;
    int pageSize;
    quint32 s1, s2;
    if (!validHeader(header, big, pageSize, s1, s2)) return std::nullopt;
    LogSalts salts;
    std::memcpy(salts.bytes, header + 16, 8);
    return salts;
}

std::optional<LogSalts> logGeneration(const QByteArray& walPath)
{
    const int fd = ::open(walPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    unsigned char header[headerSize];
    bool big = false;
    int pageSize = 0;
    quint32 s1 = 0, s2 = 0;
    std::optional<LogSalts> found;
    if (::pread(fd, header, headerSize, 0) == headerSize && validHeader(header, big, pageSize, s1, s2)) {
        // SQLite replays the frames that follow a valid header as long as each
        // carries its salts and a checksum continuing the one before: the first tells
        std::vector<unsigned char> frame(size_t(frameHeaderSize + pageSize));
        if (::pread(fd, frame.data(), frame.size(), headerSize) == ssize_t(frame.size()) && bigEndian(frame.data()) != 0
            && std::memcmp(frame.data() + 8, header + 16, 8) == 0) {
            checksum(big, frame.data(), 8, s1, s2);
            checksum(big, frame.data() + frameHeaderSize, pageSize, s1, s2);
            if (s1 == bigEndian(frame.data() + 16) && s2 == bigEndian(frame.data() + 20)) {
                found.emplace();
                std::memcpy(found->bytes, header + 16, 8);
            }
        }
    }
    ::close(fd);
    return found;
}

bool markLogGeneration(int fd, const LogSalts& newSalts, const std::optional<LogSalts>& before)
{
    unsigned char value[16];
    std::memcpy(value, newSalts.bytes, 8);
    if (before) std::memcpy(value + 8, before->bytes, 8);
    if (::fsetxattr(fd, markName, value, before ? 16 : 8, 0) != 0) return errno == ENOTSUP;
    return ::fsync(fd) == 0;
}

QString foreignLogRefusal(const QString& file, const QString& path)
{
    const QByteArray name = QFile::encodeName(path), wal = name + "-wal";
    // a program just writing a log's new header, or just ending, is given a moment
    for (int look = 0;; ++look) {
        const std::optional<LogSalts> log = logGeneration(wal);
        if (!log) return QString();
        const FileMark mark = markOf(name);
        if (mark.state == Mark::NotKept || mark.holds(*log) || logInUse(name)) return QString();
        if (look < 5) {
            QThread::msleep(20);
            continue;
        }
        const QString logName = QFile::decodeName(wal);
        const QString whose = mark.state == Mark::None
            ? QStringLiteral("the file carries no mark of the log it goes with (it was copied without its marks, or "
                             "last written by an earlier version), so the log \"%1\" beside it may be another file's")
                  .arg(logName)
            : QStringLiteral("the log \"%1\" beside it belongs to another file or to an earlier state of this one (a "
                             "program that had a set under this name was ended after the set was renamed or moved, "
                             "or before a backup was put here)")
                  .arg(logName);
        return QStringLiteral("%1, and replaying it could write another file's pages into this one. Nothing was "
                              "changed. Move the log away (and remove its index \"%2-shm\"): if it is this set's, "
                              "bring it in with \"korvane-sql --take-log LOG %2\"; if \"%2\" is a backup meant to "
                              "replace the set, keep the log aside (the saves it holds stay in it)")
            .arg(whose, file);
    }
}

void adoptKeptLog(const QString& log, const QString& file, const QString& path)
{
    const std::optional<LogSalts> generation = logGeneration(QFile::encodeName(log));
    if (!generation) return;   // it replays nothing
    const QByteArray name = QFile::encodeName(path);
    const FileMark mark = markOf(name);
    if (mark.state == Mark::NotKept || mark.holds(*generation)) return;
    if (mark.state == Mark::Kept)
        throw SqlException(4060, QStringLiteral("Cannot open database \"%1\": the log \"%2\" is not this set's: the set "
                                                "was written through another log since (or the log is another set's), "
                                                "and bringing it in would put older or foreign pages over its saves. "
                                                "Nothing was changed.")
                                     .arg(file, log));
    // an unmarked set (a copy made without its marks): the user named both
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    const bool marked = fd >= 0 && markLogGeneration(fd, *generation, std::nullopt);
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (!marked)
        throw SqlException(4060, QStringLiteral("Cannot open database \"%1\": it cannot be marked as the base of the log "
                                                "\"%2\" (%3). Nothing was changed.")
                                     .arg(file, log, QString::fromLocal8Bit(std::strerror(code))));
}

} // namespace kvtsql
