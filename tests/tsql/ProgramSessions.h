// Other programs on one account set, as tests play them: kv-sql-session keeps
// its connections open between commands, korvane-sql opens, runs a script and
// ends. Both are real processes beside the test.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

#include <csignal>

#include <unistd.h>

namespace kvtsqltest {

inline QString binDir()
{
    const QString bin = qEnvironmentVariable("KORVANE_BIN_DIR");
    return bin.isEmpty() ? QCoreApplication::applicationDirPath() : bin;
}

// A program that keeps its connections open between commands: ours, or one with
// SQLite's ordinary locks (kv-stock-session).
class Session {
public:
    // asUser: run as another user (tests run as root, who may write anything), by
    // default nobody, a user of no rights of his own.
    explicit Session(const QString& file, const QString& program = QStringLiteral("kv-sql-session"), bool asUser = false,
                     uid_t user = 65534)
    {
        if (asUser && geteuid() == 0)
            p.setChildProcessModifier([user] {
                if (setgid(user) != 0 || setuid(user) != 0) _exit(99);
            });
        p.start(binDir() + u'/' + program, {file});
        p.waitForStarted(30000);
    }
    ~Session() { end(); }

    // Sends one command and gives the program's answer.
    QString send(const QString& command)
    {
        post(command);
        return answer();
    }

    // Sends one command without waiting for its answer.
    void post(const QString& command)
    {
        p.write((command + u'\n').toUtf8());
        p.waitForBytesWritten(30000);
    }

    // The answer to the command posted before.
    QString answer(int waitMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!p.canReadLine())
            if (t.elapsed() > waitMs || !p.waitForReadyRead(int(qMax<qint64>(1, waitMs - t.elapsed()))))
                return QStringLiteral("no answer");
        return QString::fromUtf8(p.readLine()).trimmed();
    }

    // Whether the answer to the command posted before has come already, without waiting for it.
    bool answered()
    {
        if (!p.canReadLine())
            p.waitForReadyRead(0);
        return p.canReadLine();
    }

    // Ends the program at once (SIGKILL), as a crash or a power cut would.
    void kill()
    {
        p.kill();
        p.waitForFinished(60000);
    }

    // Ends the program as a user closes it: its connections close, the last first.
    int end()
    {
        if (p.state() == QProcess::NotRunning) return p.exitCode();
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return p.exitCode();
    }

private:
    QProcess p;
};

// kv-sql-session given a kill point (as {"--end-after-log-mark", "2"}) and its
// commands, run until it ends: whether the engine ended it at that point (SIGKILL,
// not an end of its own) as it ran the last command (each one before it answered,
// that one not: a kill as it opened the set, or as it closed it after the last
// command, is not the one planned), and what it wrote (its answers, then its errors).
struct Ended {
    bool killed = false;
    QString output;
};
inline Ended endedAt(const QString& file, const QStringList& killPoint, const QStringList& commands)
{
    QProcess p;
    p.start(binDir() + "/kv-sql-session", killPoint + QStringList{file});
    for (const QString& command : commands) p.write(command.toUtf8() + '\n');
    p.closeWriteChannel();
    const bool ended = p.waitForFinished(120000);
    const QByteArray answers = p.readAllStandardOutput();
    return {ended && p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL
                && answers.count('\n') == commands.size() - 1,
            QString::fromUtf8(answers + p.readAllStandardError())};
}

// korvane-sql running one script on the file, started and left to run.
class Tool {
public:
    Tool(const QString& file, const QString& script)
    {
        p.start(binDir() + "/korvane-sql", {file});
        p.write(script.toUtf8());
        p.closeWriteChannel();
    }
    // Its output once it ended.
    QString output(int waitMs = 120000)
    {
        p.waitForFinished(waitMs);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }
    bool running() const { return p.state() != QProcess::NotRunning; }
    // Gives it the time to end; true when it did.
    bool endsWithin(int ms) { return p.waitForFinished(ms); }

private:
    QProcess p;
};

// The output of korvane-sql running one script on the file.
inline QString runTool(const QString& file, const QString& script)
{
    return Tool(file, script).output();
}

// korvane-sql bringing a log kept aside into a set: its output and exit status.
inline std::pair<QString, int> takeLog(const QString& log, const QString& file)
{
    QProcess p;
    p.start(binDir() + "/korvane-sql", {QStringLiteral("--take-log"), log, file});
    p.waitForFinished(120000);
    return {QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()), p.exitCode()};
}

} // namespace kvtsqltest
