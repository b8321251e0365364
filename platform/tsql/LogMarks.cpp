// Reading a log's generation as SQLite would judge it, and the file's mark of
// the generations it is the base of (see LogMarks.h).
#include "LogMarks.h"

#include "FileLocks.h"
#include "FileNames.h"
#include "HeldFiles.h"
#include "TsqlEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kvtsql {

namespace {

const char* const markName = "user.korvane.log";
// Beside the mark while a log of the file's saves may hold some the file lacks
// (from its start to its removal once written back whole): the device and
// inode of the file the log was started for. A copy of the file taken to another
// folder or disk carries it, with the other file's identity.
const char* const logFileName = "user.korvane.logfile";
// Made once on a file as a log is first started for it, never changed, and carried
// by its copies taken with their marks: whether the file under a record's name is
// the one the record names, where its device and inode numbers alone may be
// another's (the inode number of a file removed, given to one made after it).
const char* const fileTokenName = "user.korvane.file";
// Beside the record, what tells the file system the recorded file lay on from any
// other (fileSystemIdentity), after the device and inode numbers of the record it
// goes with: a device number is given again to a disk mounted later, and one
// mounted at the old folder must not pass for the disk that holds the log. A
// record without it (made by an earlier version, or on a file system that gives
// nothing more) is told by its device number alone.
const char* const logFileSystemName = "user.korvane.logfs";
constexpr int tokenSize = 16;

// The file's token; empty when it has none (never marked, or last by an earlier version).
QByteArray tokenOf(const QByteArray& path)
{
    char token[tokenSize];
    return ::getxattr(path.constData(), fileTokenName, token, sizeof token) == tokenSize ? QByteArray(token, tokenSize)
                                                                                       : QByteArray();
}

// The kernel's answer to FS_IOC_GETFSUUID (Linux 6.10), defined here for older headers.
struct FileSystemUuid {
    unsigned char length;
    unsigned char uuid[16];
};
constexpr unsigned long getFileSystemUuid = _IOR(0x15, 0, FileSystemUuid);

bool allZero(const unsigned char* p, size_t n) { return std::all_of(p, p + n, [](unsigned char c) { return c == 0; }); }

// What Linux gives of the identity of the file system the descriptor lies on,
// beyond its device number, as parts: its UUID ('u' and 16 bytes), and statfs's
// fsid ('f' and 8 bytes) unless that is nothing but the device number encoded
// (many file systems give that). Both are kept by the file system itself, so they
// survive a reboot and are never another disk's. Empty when it gives neither.
QByteArray systemFileSystemIdentity(int fd)
{
    QByteArray identity;
    FileSystemUuid u = {};
    u.length = sizeof u.uuid;
    if (::ioctl(fd, getFileSystemUuid, &u) == 0 && u.length > 0 && u.length <= sizeof u.uuid && !allZero(u.uuid, u.length))
        identity += 'u' + QByteArray(reinterpret_cast<const char*>(u.uuid), sizeof u.uuid);
    struct statfs fs;
    struct stat st;
    if (::fstatfs(fd, &fs) == 0 && ::fstat(fd, &st) == 0) {
        quint32 id[2];
        std::memcpy(id, &fs.f_fsid, sizeof id);
        const quint64 fsid = quint64(id[1]) << 32 | id[0];
        const quint64 major = ::major(st.st_dev), minor = ::minor(st.st_dev);
        // the kernel's encodings of a device number as a file system's id
        const quint64 newEncoded = (minor & 0xff) | (major << 8) | ((minor & ~quint64(0xff)) << 12);
        const quint64 oldEncoded = (major << 8) | minor;
        if (fsid != 0 && fsid != newEncoded && fsid != oldEncoded && fsid != quint64(st.st_dev))
            identity += 'f' + QByteArray(reinterpret_cast<const char*>(&fsid), sizeof fsid);
    }
    return identity;
}

FileSystemIdentity fileSystemIdentityNow = systemFileSystemIdentity;

// The identity of the file system the folder lies on; empty when it cannot be opened or gives none.
QByteArray folderFileSystemIdentity(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return QByteArray();
    const QByteArray identity = fileSystemIdentityNow(fd);
    ::close(fd);
    return identity;
}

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

// A log opened for reading, its header checked as SQLite checks it: not valid()
// when it cannot be read or its header is no valid one (SQLite replays nothing of
// it then). s1 and s2 are the header's checksum, the seeds of its first frame's.
struct LogReader {
    int fd = -1;
    unsigned char header[headerSize] = {};
    bool big = false;
    int pageSize = 0;
    quint32 s1 = 0, s2 = 0;

    explicit LogReader(const QByteArray& walPath) : fd(::open(walPath.constData(), O_RDONLY | O_CLOEXEC))
    {
        if (fd >= 0 && !(::pread(fd, header, headerSize, 0) == headerSize && validHeader(header, big, pageSize, s1, s2))) {
            ::close(fd);
            fd = -1;
        }
    }
    ~LogReader()
    {
        if (fd >= 0) ::close(fd);
    }
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;
    bool valid() const { return fd >= 0; }
    // the frame's header at offset at, whole
    bool frameHeader(qint64 at, unsigned char* frame) const { return ::pread(fd, frame, frameHeaderSize, at) == frameHeaderSize; }
};

enum class Mark { Kept, None, NotKept };

// The mark as it stands on the file: the log's generation and the one before,
// whether a write-back into the file is under way, the file's size and time of
// change as the last write-back (or the mark) left them, and how far into the log
// (in bytes, to the end of its last frame) write-backs of this generation reached.
// A mark without the last (33 bytes, written by an earlier version) reached nothing.
constexpr int markSize = 41, markSizeBefore = 33;
constexpr unsigned char hasBefore = 1, writingBack = 2;

struct FileMark {
    Mark state = Mark::NotKept;
    LogSalts current;
    std::optional<LogSalts> before;
    bool writing = false;
    qint64 size = 0, modified = 0;
    qint64 reached = 0;

    bool holds(const LogSalts& s) const { return state == Mark::Kept && (current == s || (before && *before == s)); }
    void read(const unsigned char* v, ssize_t n)
    {
        state = Mark::Kept;
        std::memcpy(current.bytes, v, 8);
        if (v[16] & hasBefore) {
            before.emplace();
            std::memcpy(before->bytes, v + 8, 8);
        }
        writing = v[16] & writingBack;
        std::memcpy(&size, v + 17, 8);
        std::memcpy(&modified, v + 25, 8);
        if (n == markSize) std::memcpy(&reached, v + 33, 8);
    }
    void write(unsigned char* v) const
    {
        std::memset(v, 0, markSize);
        std::memcpy(v, current.bytes, 8);
        if (before) std::memcpy(v + 8, before->bytes, 8);
        v[16] = (before ? hasBefore : 0) | (writing ? writingBack : 0);
        std::memcpy(v + 17, &size, 8);
        std::memcpy(v + 25, &modified, 8);
        std::memcpy(v + 33, &reached, 8);
    }
};

void stamp(const struct stat& st, qint64& size, qint64& modified)
{
    size = st.st_size;
    modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Where no description locks work the engine keeps SQLite's own locks, which any
// descriptor this layer closed would drop: nothing is marked there, nor asked.
FileMark markOf(const QByteArray& path)
{
    FileMark m;
    if (!descriptionLocksWork()) return m;
    unsigned char value[markSize];
    const ssize_t n = ::getxattr(path.constData(), markName, value, sizeof value);
    if (n == markSize || n == markSizeBefore) {
        m.read(value, n);
        return m;
    }
    // no mark, or an attribute under its name that is none (of another size)
    if (n >= 0 || errno == ENODATA || errno == ERANGE) {
        m.state = Mark::None;
    } else if (errno == ENOENT) {
        // a file about to be made: whether its folder's file system keeps marks
        const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(path)).absolutePath());
        m.state = ::getxattr(folder.constData(), markName, value, sizeof value) >= 0 || errno == ENODATA ? Mark::None
                                                                                                         : Mark::NotKept;
    }
    return m;
}

// Whether the log at walPath, of the file's current generation, still holds a frame
// of it ending where write-backs reached: a copy of the log taken before then is
// shorter (replayed, it would put older pages over the ones written back since).
bool reaches(const QByteArray& walPath, const LogSalts& generation, qint64 reached)
{
    if (reached <= 0) return true;
    const LogReader log(walPath);
    if (!log.valid()) return false;
    unsigned char frame[frameHeaderSize];
    const qint64 at = reached - log.pageSize - frameHeaderSize;
    return at >= headerSize && (at - headerSize) % (log.pageSize + frameHeaderSize) == 0 && log.frameHeader(at, frame)
        && std::memcmp(frame + 8, generation.bytes, 8) == 0;
}

// The least and the greatest size (in bytes) the commits of the log at walPath, of
// the generation given, give the file: a write-back writes no page beyond the size
// of the commit it writes, and one that ends cuts the file to its last commit's
// size. None when it holds no commit of that generation.
std::optional<std::pair<qint64, qint64>> committedSizes(const QByteArray& walPath, const LogSalts& generation)
{
    const LogReader log(walPath);
    if (!log.valid()) return std::nullopt;
    unsigned char frame[frameHeaderSize];
    std::optional<std::pair<qint64, qint64>> sizes;
    for (qint64 at = headerSize; log.frameHeader(at, frame) && std::memcmp(frame + 8, generation.bytes, 8) == 0;
         at += frameHeaderSize + log.pageSize) {
        if (const qint64 pages = bigEndian(frame + 4); pages > 0) {
            const qint64 size = pages * log.pageSize;
            sizes = sizes ? std::pair(std::min(sizes->first, size), std::max(sizes->second, size)) : std::pair(size, size);
        }
    }
    return sizes;
}

// Whether the mark holds the log's generation and the file is as the mark left it:
// changed since by nothing but a write-back of that log (a file copied over it in
// place keeps its name's mark, but not its size and time), and the log is no
// earlier copy of itself than what was written back.
bool belongs(const FileMark& mark, const LogSalts& log, const QByteArray& path, const QByteArray& walPath)
{
    if (!mark.holds(log)) return false;
    if (mark.current == log && !reaches(walPath, log, mark.reached)) return false;
    struct stat st;
    qint64 size = 0, modified = 0;
    if (::stat(path.constData(), &st) == 0) stamp(st, size, modified);
    if (mark.writing) {
        // a write-back cut short: the file lies between its size before and the sizes
        // the log's commits give it, whatever pages went out; a file of another size
        // was put there since (a backup copied over it in place)
        const auto sizes = committedSizes(walPath, log);
        return size >= std::min(mark.size, sizes ? sizes->first : mark.size)
            && size <= std::max(mark.size, sizes ? sizes->second : mark.size);
    }
    return size == mark.size && modified == mark.modified;
}

// Changes the mark of the file open as fd (read and written again under a lock of
// its own, beyond SQLite's lock bytes, so that programs marking the one file at once
// keep each other's part), and makes it durable when asked. False, errno set, when
// it could not be changed; true where the file system keeps no marks.
constexpr off_t kMarkLock = 0x40000000 + 1025;

bool changeMark(int fd, bool durable, const std::function<bool(FileMark&)>& change)
{
    if (!lockRange(fd, F_WRLCK, kMarkLock, 1, true)) return false;
    FileMark mark;
    unsigned char value[markSize];
    const ssize_t n = ::fgetxattr(fd, markName, value, sizeof value);
    if (n == markSize || n == markSizeBefore) mark.read(value, n);
    else mark.state = n < 0 && errno == ENOTSUP ? Mark::NotKept : Mark::None;
    bool ok = true;
    if (mark.state != Mark::NotKept && change(mark)) {
        mark.write(value);
        ok = ::fsetxattr(fd, markName, value, markSize, 0) == 0 ? !durable || ::fsync(fd) == 0 : errno == ENOTSUP;
    }
    const int code = errno;
    lockRange(fd, F_UNLCK, kMarkLock, 1);
    errno = code;
    return ok;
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
    LogReader log(walPath);
    if (!log.valid()) return std::nullopt;
    // SQLite replays the frames that follow a valid header as long as each
    // carries its salts and a checksum continuing the one before: the first tells
    std::vector<unsigned char> frame(size_t(frameHeaderSize + log.pageSize));
    if (::pread(log.fd, frame.data(), frame.size(), headerSize) != ssize_t(frame.size()) || bigEndian(frame.data()) == 0
        || std::memcmp(frame.data() + 8, log.header + 16, 8) != 0)
        return std::nullopt;
    checksum(log.big, frame.data(), 8, log.s1, log.s2);
    checksum(log.big, frame.data() + frameHeaderSize, log.pageSize, log.s1, log.s2);
    if (log.s1 != bigEndian(frame.data() + 16) || log.s2 != bigEndian(frame.data() + 20)) return std::nullopt;
    LogSalts found;
    std::memcpy(found.bytes, log.header + 16, 8);
    return found;
}

bool markLogGeneration(int fd, const LogSalts& newSalts, const std::optional<LogSalts>& before)
{
    // the file and the name the log is started for, made durable with the mark
    struct stat st;
    char name[4096];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
    if (::fstat(fd, &st) == 0 && length > 0 && size_t(length) < sizeof name) {
        QByteArray value(16, '\0');
        const quint64 identity[2] = {quint64(st.st_dev), quint64(st.st_ino)};
        std::memcpy(value.data(), identity, sizeof identity);
        value.append(name, length);
        // the file's token, once (synced with the mark below); a file that cannot take
        // it is told by its device and inode numbers alone
        char token[tokenSize];
        if (::fgetxattr(fd, fileTokenName, token, sizeof token) != tokenSize)
            ::fsetxattr(fd, fileTokenName, randomNamePart().constData(), tokenSize, XATTR_CREATE);
        // the file system's identity first, tied to this record by its numbers: a
        // record left by an earlier version beside it is never judged by it
        const QByteArray fileSystem = fileSystemIdentityNow(fd);
        if (fileSystem.isEmpty()) ::fremovexattr(fd, logFileSystemName);
        else if (::fsetxattr(fd, logFileSystemName, (value.left(16) + fileSystem).constData(), size_t(16 + fileSystem.size()), 0) != 0
                 && errno != ENOTSUP)
            return false;
        if (::fsetxattr(fd, logFileName, value.constData(), size_t(value.size()), 0) != 0 && errno != ENOTSUP)
            return false;
    }
    return changeMark(fd, true, [&](FileMark& m) {
        struct stat st;
        if (::fstat(fd, &st) != 0) return false;
        m.state = Mark::Kept;
        m.current = newSalts;
        m.before = before;
        m.writing = false;
        m.reached = 0;
        stamp(st, m.size, m.modified);
        return true;
    });
}

bool markLogRemoved(int fd)
{
    if (::fremovexattr(fd, logFileName) != 0) return errno == ENODATA || errno == ENOTSUP;
    ::fremovexattr(fd, logFileSystemName);
    return ::fsync(fd) == 0;
}

FileSystemIdentity replaceFileSystemIdentity(FileSystemIdentity identity)
{
    return std::exchange(fileSystemIdentityNow, identity ? identity : systemFileSystemIdentity);
}

namespace {

// The folder of a name and the name in it, as bytes: a name another program gave
// need not be valid UTF-8, and no log beside it may be missed for that.
std::pair<QByteArray, QByteArray> splitName(const QByteArray& name)
{
    const qsizetype slash = name.lastIndexOf('/');
    if (slash < 0) return {QByteArray("."), name};
    return {slash == 0 ? QByteArray("/") : name.left(slash), name.mid(slash + 1)};
}

// The parts of a file system's identity by their letter; an identity not made of
// the known parts is one part, told whole.
std::map<char, QByteArray> identityParts(const QByteArray& identity)
{
    std::map<char, QByteArray> parts;
    for (qsizetype at = 0; at < identity.size();) {
        const char part = identity[at];
        const qsizetype size = part == 'u' ? 16 : part == 'f' ? 8 : 0;
        if (size == 0 || at + 1 + size > identity.size()) return {{'?', identity}};
        parts[part] = identity.mid(at + 1, size);
        at += 1 + size;
    }
    return parts;
}

// Whether an identity recorded tells the same file system as the one given now:
// every part both hold is the same, and they hold one at least. A part only one of
// them holds is passed over: a newer kernel tells the UUID an older one did not,
// and the disk is the one it was.
bool sameFileSystem(const QByteArray& recorded, const QByteArray& now)
{
    const std::map<char, QByteArray> was = identityParts(recorded), is = identityParts(now);
    bool told = false;
    for (const auto& [part, value] : was) {
        const auto found = is.find(part);
        if (found == is.end()) continue;
        if (found->second != value) return false;
        told = true;
    }
    return told;
}

// Whether the folder lies on the file system the record names: its device number,
// and the identity the record holds of that file system, when it holds one (a disk
// mounted later at the old folder may be given the same device number).
bool onRecordedFileSystem(const QByteArray& folder, quint64 device, const QByteArray& fileSystem)
{
    struct stat st;
    if (::stat(folder.constData(), &st) != 0 || quint64(st.st_dev) != device) return false;
    return fileSystem.isEmpty() || sameFileSystem(fileSystem, folderFileSystemIdentity(folder));
}

// Whether no log of the file once under oldName is left where a program leaves
// one: beside that name, as "<name>-wal", kept aside as "<name>-wal.moved-..." or
// being brought in. Told only where the folder is there to be read whole and lies
// on the file system the file lay on (a folder of another disk may be where a
// disk not mounted now, holding the log, is mounted).
bool noLogLeftOf(const QByteArray& oldName, quint64 device, const QByteArray& fileSystem)
{
    const auto [folder, fileName] = splitName(oldName);
    const QByteArray logName = fileName + "-wal";
    if (!onRecordedFileSystem(folder, device, fileSystem)) return false;
    DIR* entries = ::opendir(folder.constData());
    if (!entries) return false;
    bool found = false;
    errno = 0;
    while (const dirent* e = ::readdir(entries))
        if (std::strncmp(e->d_name, logName.constData(), size_t(logName.size())) == 0) {
            found = true;
            break;
        }
    const bool whole = found || errno == 0;
    ::closedir(entries);
    return whole && !found;
}

// A name as the file system holds it, in the words: in double quotes when it is
// UTF-8, else as the shell word that gives its bytes back.
QString quotedName(const QByteArray& name)
{
    const QString shown = shownName(name);
    return shown.toUtf8() == name ? u'"' + shown + u'"' : shown;
}

// The record of the log last started for the file at name: the file's device and
// inode numbers, the name it had, and the identity of its file system (empty for a
// record without one). False for a file without a record.
struct LogRecord {
    quint64 device = 0, inode = 0;
    QByteArray name, fileSystem;
};

bool readRecord(const QByteArray& name, LogRecord& record)
{
    char value[16 + 4096];
    const ssize_t length = ::getxattr(name.constData(), logFileName, value, sizeof value);
    if (length <= 16) return false;
    quint64 identity[2] = {};
    std::memcpy(identity, value, sizeof identity);
    record.device = identity[0];
    record.inode = identity[1];
    record.name = QByteArray(value + 16, length - 16);
    // the file system's identity only where it was recorded with this record
    char fileSystem[16 + 64];
    const ssize_t n = ::getxattr(name.constData(), logFileSystemName, fileSystem, sizeof fileSystem);
    if (n > 16 && std::memcmp(fileSystem, value, 16) == 0) record.fileSystem = QByteArray(fileSystem + 16, n - 16);
    return true;
}

} // namespace

QString logAwayRefusal(const QString& file, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // a log beside the name, even one without a frame yet, is asked by the rules of
    // a log beside the set; only a set with no log at all is asked here
    if (QFileInfo::exists(path + QStringLiteral("-wal"))) return QString();
    LogRecord record;
    if (!readRecord(name, record)) return QString();
    const QByteArray& oldName = record.name;
    struct stat st, original;
    if (::stat(name.constData(), &st) != 0) return QString();
    // The file the log was started for is still under the name it had: a copy of it
    // taken with its marks (`cp -a`), whose missing saves are that file's to take in,
    // opens as it lies. So does that file itself (its log removed by hand) unless a
    // log of that name is kept aside beside it: moved away and back while its program
    // ended, it lacks the saves kept there.
    // (A set that carries its file's token was taken from the file carrying the same.)
    const QByteArray token = tokenOf(name);
    const bool originalThere = ::stat(oldName.constData(), &original) == 0 && record.device == quint64(original.st_dev)
        && record.inode == quint64(original.st_ino) && (token.isEmpty() || tokenOf(oldName) == token);
    if (originalThere && (st.st_dev != original.st_dev || st.st_ino != original.st_ino)) return QString();
    // No log of the old name is left anywhere a program leaves one (the file there
    // gone with its log, a backup taken with its marks restored in its place): the
    // set as it lies is all there is of it, and nothing is lost by writing it.
    if (noLogLeftOf(oldName, record.device, record.fileSystem)) return QString();
    // a program other than this engine's that wrote the log back into it changed
    // the file and marked nothing: nothing can be told then
    const FileMark mark = markOf(name);
    qint64 size = 0, modified = 0;
    stamp(st, size, modified);
    if (mark.state != Mark::Kept || size != mark.size || modified != mark.modified) return QString();
    return QStringLiteral("it was renamed, or moved to another folder or disk (or copied there, its original since "
                          "gone), while the log of its last saves lay beside its old name %2 (a program had it open, or was ended without closing "
                          "it), and that log is not beside it: those saves are not in it. Nothing was changed. Close "
                          "the program that has the set open under its old name (its log is then kept beside that name as "
                          "\"<old name>-wal.moved-...\"; a program ended leaves \"<old name>-wal\"), then bring "
                          "the log in: korvane-sql --take-log LOG %1. If the log is lost for good, the set "
                          "opens as it lies once its mark is removed: setfattr -x user.korvane.logfile %1")
        .arg(shellWord(file), quotedName(oldName));
}

QByteArray logElsewhereName(const QString& databaseFile)
{
    // read from the record, not judged again: the program under the old name may
    // have ended since the set was opened, and the set is read as it lies all the same
    LogRecord record;
    return readRecord(QFile::encodeName(realFilePath(databaseFile)), record) ? record.name : QByteArray();
}

bool markWriteBack(int fd, bool underWay, const std::optional<LogSalts>& log, qint64 reached)
{
    return changeMark(fd, !underWay, [&](FileMark& m) {
        if (m.state != Mark::Kept) return false;
        m.writing = underWay;
        if (underWay) {
            // a log still of the generation before: the program that marked the file
            // after it ended before the log's header went out, and that generation
            // goes on
            if (log && m.before && *log == *m.before) {
                m.current = *log;
                m.reached = 0;
            }
            // the file now moves beyond the generation before: its log, replayed,
            // would put older pages over the ones written back
            m.before.reset();
        } else {
            struct stat st;
            if (::fstat(fd, &st) == 0) stamp(st, m.size, m.modified);
            if (log && *log == m.current) m.reached = std::max(m.reached, reached);
        }
        return true;
    });
}

QString foreignLogRefusal(const QString& file, const QString& path)
{
    const QByteArray name = QFile::encodeName(path), wal = name + "-wal";
    // a program just writing a log's new header, or just ending, is given a moment
    for (int look = 0;; ++look) {
        const std::optional<LogSalts> log = logGeneration(wal);
        if (!log) return QString();
        const FileMark mark = markOf(name);
        if (mark.state == Mark::NotKept || belongs(mark, *log, name, wal)) return QString();
        // a log a program connected to this file uses is that program's own (a log
        // of another file's program, whose file is no longer under this name, is
        // refused before: logOfAnotherFile)
        if (const LogUse use = logUse(path); use.mapped && use.connected) return QString();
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
                             "or before a backup was put here or copied over it)")
                  .arg(logName);
        return QStringLiteral("%1, and replaying it could write another file's pages into this one. Nothing was "
                              "changed. Move the log away (and remove its index \"%2-shm\"): if it is this set's, "
                              "bring it in with \"korvane-sql --take-log LOG %3\"; if \"%2\" is a backup meant to "
                              "replace the set, keep the log aside (the saves it holds stay in it)")
            .arg(whose, file, shellWord(file));
    }
}

void adoptKeptLog(const QByteArray& log, const QString& file, const QString& path)
{
    const std::optional<LogSalts> generation = logGeneration(log);
    if (!generation) return;   // it replays nothing
    const QByteArray name = QFile::encodeName(path);
    const FileMark mark = markOf(name);
    if (mark.state == Mark::NotKept || belongs(mark, *generation, name, log)) return;
    if (mark.state == Mark::Kept)
        // Programs other than this engine's mark nothing: where one wrote the set, its
        // own log no longer fits the mark. A plain copy carries no mark and takes the
        // log, the set itself left as it is.
        throw SqlException(4060, QStringLiteral("Cannot open database \"%1\": the log \"%2\" is not this set's: the set "
                                                "was written through another log since, or another file was copied over "
                                                "it (or the log is another set's), and bringing it in would put older or "
                                                "foreign pages over its saves. "
                                                "Nothing was changed. If the log is this set's all the same (a program "
                                                "other than Korvane's, such as a SQLite tool, wrote the set, and nothing "
                                                "was put in its place), bring it into a plain copy of the set, which "
                                                "leaves the set's mark behind: cp %3 %4 && korvane-sql "
                                                "--take-log %5 %4; then check the copy and put it in the "
                                                "set's place")
                                     .arg(file, shownName(log), shellWord(file), shellWord(file + QStringLiteral(".copy")), shellWord(log)));
    // an unmarked set (a copy made without its marks): the user named both
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    const bool marked = fd >= 0 && markLogGeneration(fd, *generation, std::nullopt);
    const int code = errno;
    if (fd >= 0) ::close(fd);
    if (!marked)
        throw SqlException(4060, QStringLiteral("Cannot open database \"%1\": it cannot be marked as the base of the log "
                                                "\"%2\" (%3). Nothing was changed.")
                                     .arg(file, shownName(log), QString::fromLocal8Bit(std::strerror(code))));
}

} // namespace kvtsql
