#pragma once
// LibreOffice Calc, headless (scripts/deps.sh installs libreoffice-calc-nogui),
// converting files as a spreadsheet program no one here wrote reads them.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

// Calc's program: KORVANE_SOFFICE when set, else soffice on the path.
inline QString CalcProgram()
{
    const QString found = qEnvironmentVariable("KORVANE_SOFFICE");
    return !found.isEmpty() ? found : QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// Converts the files into ATarget ("fods", "xls:MS Excel 97": the extension,
// then the filter) in AOutDir under the same base names, with a Calc profile
// of the caller's own (so that tests running at once never share one) and an
// import filter (empty: Calc's own detection). Returns an empty text, or what
// went wrong; Calc gets ATimeoutMs before it is stopped.
inline QString ConvertWithCalc(const QStringList& AFiles, const QString& AFilter, const QString& ATarget,
                               const QString& AOutDir, const QString& AProfileDir, int ATimeoutMs = 120000)
{
    const QString program = CalcProgram();
    if (program.isEmpty())
        return QStringLiteral("soffice not found (scripts/deps.sh installs libreoffice-calc-nogui)");
    QStringList args{QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(AProfileDir).toString()};
    if (!AFilter.isEmpty())
        args << QStringLiteral("--infilter=") + AFilter;
    args << QStringLiteral("--convert-to") << ATarget << QStringLiteral("--outdir") << AOutDir << AFiles;
    QProcess calc;
    calc.setProcessChannelMode(QProcess::MergedChannels);
    calc.start(program, args);
    if (!calc.waitForStarted(30000))
        return QStringLiteral("soffice does not start: ") + calc.errorString();
    if (!calc.waitForFinished(ATimeoutMs)) {
        calc.kill();
        calc.waitForFinished(10000);
        return QStringLiteral("soffice did not finish within %1 s").arg(ATimeoutMs / 1000);
    }
    const QString output = QString::fromLocal8Bit(calc.readAll());
    const QString extension = ATarget.section(u':', 0, 0);
    for (const QString& file : AFiles)
        if (!QFileInfo::exists(QDir(AOutDir).filePath(QFileInfo(file).completeBaseName() + u'.' + extension)))
            return QStringLiteral("soffice did not convert %1: %2").arg(file, output);
    return QString();
}
