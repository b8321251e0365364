// korvane-demo-login PROGRAMDIR DBFILE [USERNO]
// Writes the silent-login settings of the program in PROGRAMDIR (Korvane.ini,
// section Connect) for the demo account set DBFILE, so that Korvane starts
// logged in as USERNO (default plan01). Also writes the ERP library's
// ERPAccountSets.cfg and ERPaccess.cfg beside the program. The account set is
// offered under the name it keeps (a synthetic set made by korvane-gendb has
// its own), else as the demo set "演示账套".
#include "SyntheticAccountSet.h"
#include "untAppFrame.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

namespace {
bool writeText(const QString& path, const QString& text) { return kvos::WriteWholeFile(path, text.toUtf8()); }

// The silent-login entries of Korvane.ini, its other entries kept. The settings
// are changed in a copy in a folder of our own and checked there as read back
// (the settings' own writing does not tell a full disk), then the copy's
// bytes replace the file whole.
bool writeSilentLogin(const QString& path, const QString& userNo, const QString& loginString)
{
    QTemporaryDir work;
    const QString copy = work.filePath(QStringLiteral("Korvane.ini"));
    if (!work.isValid() || (QFile::exists(path) && !QFile::copy(path, copy)))
        return false;
    {
        QSettings settings(copy, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Connect/Silent"), userNo.isEmpty() ? 0 : 1);
        if (userNo.isEmpty())
            settings.remove(QStringLiteral("Connect/String"));
        else
            settings.setValue(QStringLiteral("Connect/String"), loginString);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    const QSettings written(copy, QSettings::IniFormat);
    if (written.value(QStringLiteral("Connect/Silent")).toInt() != (userNo.isEmpty() ? 0 : 1)
        || written.value(QStringLiteral("Connect/String")).toString() != (userNo.isEmpty() ? QString() : loginString))
        return false;
    QFile bytes(copy);
    return bytes.open(QIODevice::ReadOnly) && kvos::WriteWholeFile(path, bytes.readAll());
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("usage: korvane-demo-login PROGRAMDIR DBFILE [USERNO]\n", stderr);
        return 2;
    }
    const QDir programDir(args[1]);
    const QString dbFile = QFileInfo(args[2]).absoluteFilePath();
    const QString userNo = args.value(3, QStringLiteral("plan01"));
    const QString stored = kvdemo::storedAccountSetName(dbFile);
    const QString alias = stored.isEmpty() ? QStringLiteral("演示账套") : stored;
    const QString database = QStringLiteral("KorvaneDemo");

    bool ok = writeText(programDir.filePath(QStringLiteral("ERPaccess.cfg")), QStringLiteral("[ERPaccess]\nLibrary=ERPAccess.dll\n"));
    ok = ok && writeText(programDir.filePath(QStringLiteral("ERPAccountSets.cfg")),
                         QStringLiteral("[%1]\nID=1\nNo=001\nLocation=%2\nDatabase=%3\nLoginID=\nPassword=\n").arg(alias, dbFile, database));
    if (!ok) {
        std::fprintf(stderr, "korvane-demo-login: cannot write into %s\n", qPrintable(programDir.path()));
        return 1;
    }
    const QString login = userNo.isEmpty() ? QString()
                                           : EncipherSilentLogin({alias, userNo, QString(), QString(), database, dbFile},
                                                                 SilentLoginKey());
    if (!writeSilentLogin(programDir.filePath(QStringLiteral("Korvane.ini")), userNo, login)) {
        std::fprintf(stderr, "korvane-demo-login: cannot write %s\n",
                     qPrintable(programDir.filePath(QStringLiteral("Korvane.ini"))));
        return 1;
    }
    return 0;
}
