// A file's real path, its names and what its file system does with locks.
#include "FileNames.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace kvtsql {

QString realFilePath(const QString& path)
{
    // canonicalFilePath() is empty when the path leads to nothing (a file not yet made, a broken
    // link), so the absolute form of the path as given stands in then.
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QFileInfo(path).absoluteFilePath() : real;
}

unsigned long nameCount(const QString& path)
{
    struct stat st;
    // stat() follows symbolic links, so this counts the names of the file a link leads to; a
    // failing stat gives 0.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<unsigned long>(st.st_nlink) : 0;
}

bool mountedFile(const QString& path)
{
    struct statx sx = {};
    // AT_NO_AUTOMOUNT keeps the question from setting off an automount; a failing statx answers
    // false.
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) != 0) return false;
    // The mask tells whether the kernel reports the mount-root attribute at all; without it the
    // attribute bit means nothing.
    return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

QString fileSystemWithoutSharedLocks(const QString& path)
{
    struct statfs fs;
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0) return QString();
    // Only the listed file system types give a name; every other type, and a failing statfs, give
    // an empty text.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x65735546: return QStringLiteral("fuse");
    case 0x6969: return QStringLiteral("nfs");
    case 0xFF534D42: return QStringLiteral("cifs");
    case 0xFE534D42: return QStringLiteral("smb2");
    case 0x517B: return QStringLiteral("smb");
    case 0x01021997: return QStringLiteral("9p");
    case 0x00C36400: return QStringLiteral("ceph");
    case 0x5346414F: return QStringLiteral("afs");
    case 0x73757245: return QStringLiteral("coda");
    case 0x0BD00BD0: return QStringLiteral("lustre");
    case 0x47504653: return QStringLiteral("gpfs");
    default: return QString();
    }
}

QString shellWord(const QString& name)
{
    QString word = name;
    // "O'Brien" becomes 'O'\''Brien': the quote closes, an escaped quote follows, and a new quote
    // opens.
    return u'\'' + word.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

namespace {

// How many bytes the UTF-8 character at the start of bytes takes; 0 when they
// begin no character (a byte of another encoding, an overlong form, a cut one).
qsizetype utf8CharacterLength(QByteArrayView bytes)
{
    const unsigned char lead = static_cast<unsigned char>(bytes.front());
    // 0xc0, 0xc1 and 0xf5 and above never lead a character and give 0.
    const qsizetype length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
        : lead >= 0xf0 && lead < 0xf5                                         ? 4
                                                                               : 0;
    if (length == 0 || length > bytes.size()) return 0;
    const QByteArrayView character = bytes.first(length);
    // A byte sequence that does not survive the round trip decodes to replacement characters,
    // which marks it as no character.
    return QString::fromUtf8(character).toUtf8() == QByteArray(character.data(), length) ? length : 0;
}

} // namespace

QString shellWord(const QByteArray& name)
{
    QString word;
    QByteArray text;
    auto quoteText = [&] {
        if (!text.isEmpty()) word += shellWord(QString::fromUtf8(text));
        text.clear();
    };
    // With "a", byte 0xff and "b", this gives 'a'$'\377''b'.
    for (qsizetype at = 0; at < name.size();) {
        if (const qsizetype length = utf8CharacterLength(QByteArrayView(name).sliced(at))) {
            text += name.mid(at, length);
            at += length;
            continue;
        }
        quoteText();
        word += QStringLiteral("$'\\%1'").arg(static_cast<unsigned char>(name[at++]), 3, 8, QLatin1Char('0'));
    }
    quoteText();
    // An empty name still stands as one empty word.
    return word.isEmpty() ? QStringLiteral("''") : word;
}

QString shownName(const QByteArray& name)
{
    const QString text = QString::fromUtf8(name);
    // A name that does not survive the round trip is not valid UTF-8.
    return text.toUtf8() == name ? text : shellWord(name);
}

} // namespace kvtsql
