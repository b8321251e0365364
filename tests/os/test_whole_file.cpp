// Writing a file whole: what a new file and a replaced one look like, and what
// is refused. The full disk is in tests/files.
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray contentOf(const QString& AFileName)
{
    QFile f(AFileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString& AFileName)
{
    struct stat s {};
    return ::lstat(QFile::encodeName(AFileName).constData(), &s) == 0 ? s.st_mode : 0;
}

QStringList filesIn(const QString& ADir) { return QDir(ADir).entryList(QDir::Files | QDir::Hidden | QDir::System); }

} // namespace

TEST(WholeFile, ANewFileTakesTheUmaskAndAReplacedOneKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("导出.txt"));
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(kvos::WriteWholeFile(file, "first"));
    EXPECT_EQ(contentOf(file), "first");
    EXPECT_EQ(modeOf(file) & 07777, mode_t(0644));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    ASSERT_TRUE(kvos::WriteWholeFile(file, "second, longer"));
    ::umask(mask);
    EXPECT_EQ(contentOf(file), "second, longer");
    EXPECT_EQ(modeOf(file) & 07777, mode_t(0600));
    ASSERT_TRUE(kvos::WriteWholeFile(file, QByteArray()));
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("导出.txt")});
}

TEST(WholeFile, ALinkedFileIsReplacedAndTheLinkStays)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.xls")), link = dir.filePath(QStringLiteral("link.xls"));
    ASSERT_TRUE(kvos::WriteWholeFile(target, "old"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(kvos::WriteWholeFile(link, "new"));
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(contentOf(target), "new");
}

TEST(WholeFile, WhatCannotBeWrittenIsRefusedWithItsReason)
{
    QTemporaryDir dir;
    QString reason;
    EXPECT_FALSE(kvos::WriteWholeFile(dir.filePath(QStringLiteral("no-such-folder/a.txt")), "x", &reason));
    EXPECT_FALSE(reason.isEmpty());
    reason.clear();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    EXPECT_FALSE(kvos::WriteWholeFile(dir.filePath(QStringLiteral("folder")), "x", &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    EXPECT_EQ(filesIn(dir.path()), QStringList());
}

// Content written piece by piece takes the file's name only at its commit: a
// writer given up before (an export that failed half-way) leaves the file that
// was there and no part file; a failure is kept and answered by the commit.
TEST(WholeFile, PiecesTakeTheNameOnlyWhenCommitted)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("导出.xml"));
    ASSERT_TRUE(kvos::WriteWholeFile(file, "old"));
    {
        kvos::WholeFileWriter out(file);
        EXPECT_TRUE(out.write("new "));
        EXPECT_TRUE(out.write("content"));
        EXPECT_EQ(contentOf(file), "old");
        EXPECT_EQ(filesIn(dir.path()).size(), 2);
    }
    EXPECT_EQ(contentOf(file), "old");
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("导出.xml")});

    kvos::WholeFileWriter out(file);
    EXPECT_TRUE(out.write("new "));
    EXPECT_TRUE(out.write("content"));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(contentOf(file), "new content");
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("导出.xml")});

    kvos::WholeFileWriter nowhere(dir.filePath(QStringLiteral("no/such/folder.txt")));
    EXPECT_FALSE(nowhere.write("x"));
    QString reason;
    EXPECT_FALSE(nowhere.commit(&reason));
    EXPECT_FALSE(reason.isEmpty());
}
