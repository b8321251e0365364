// kv-sql-session [KILL POINT] DBFILE: one program holding several connections to an
// account set, driven line by line from standard input, so that tests can play a
// program that keeps its connections open while other programs come and go.
// A kill point ends it at once (SIGKILL) where the engine's file layer reaches it,
// as a kill at that very moment would:
//   --end-after-log-mark N    after its N-th mark of a log's generation, before the log's header
//   --end-writing-back N      after its N-th page written back from a log into its file
//   --end-taking-log-after-removing   bringing a log in from another disk, after the kept
//                             log was removed, before its copy is named the set's log
//   open          opens one more connection (answers "opened N", N from 0)
//   exec N SQL    runs one batch on connection N (answers "ok", or "error NUMBER")
//   value N SQL   runs one batch on connection N (answers "value X", X the first
//                 value of its first result set, or "error NUMBER")
//   close N       closes connection N (answers "closed N")
//   touch         opens and closes the file, its log and its shared memory as other
//                 code of the program would (answers "touched")
//   dialogs       shows the file's folder in each of the program's file dialogs
//                 (answers "dialogs N read M": N dialogs, M files opened meanwhile)
//   sleep MS      does nothing for MS milliseconds, its connections kept as they are
//                 (answers "slept"), so that a transaction is held for a while
//   build         makes DBFILE anew as the tools that make account sets do: once its
//                 table T is made, answers "building" and waits for "finish" (then
//                 answers "built", "not built" on any other line, or "error NUMBER" and
//                 the message when it was refused)
//   take-log LOG  brings the log kept aside at LOG (its bytes as given) into DBFILE
//                 (answers "taken", or "error NUMBER" and the message)
// Each answer is one line, written at once; the program ends at the end of its input,
// closing what is still open from the last connection back.
#include "KillPoints.h"
#include "TsqlEngine.h"
#include "kv_sql_session_files.h"

#include <QApplication>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // its dialogs show nowhere unless a platform is asked for
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string point = argc > 2 ? argv[1] : "";
    int at = 0;
    if (argc == 4 && point == "--end-after-log-mark" && (at = std::atoi(argv[2])) > 0) {
        kvtsql::killAt(kvtsql::KillPoint::AfterLogMark, at);
    } else if (argc == 4 && point == "--end-writing-back" && (at = std::atoi(argv[2])) > 0) {
        kvtsql::killAt(kvtsql::KillPoint::WritingBack, at);
    } else if (argc == 3 && point == "--end-taking-log-after-removing") {
        kvtsql::killAt(kvtsql::KillPoint::TakingLogAfterRemoving, 1);
    } else if (argc != 2) {
        std::fputs("usage: kv-sql-session [--end-after-log-mark N | --end-writing-back N | "
                   "--end-taking-log-after-removing] DBFILE < commands\n",
                   stderr);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[argc - 1]);
    std::vector<std::unique_ptr<kvtsql::Connection>> connections;
    auto answer = [](const QString& text) {
        std::cout << text.toStdString() << std::endl;
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        const QString verb = command.section(u' ', 0, 0);
        const int n = command.section(u' ', 1, 1).toInt();
        try {
            if (verb == QLatin1String("open")) {
                connections.push_back(kvtsql::Connection::open(file));
                answer(QStringLiteral("opened %1").arg(connections.size() - 1));
            } else if (verb == QLatin1String("exec") && n >= 0 && size_t(n) < connections.size() && connections[n]) {
                const kvtsql::BatchResult r = connections[n]->execute(command.section(u' ', 2));
                answer(r.errors.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error %1").arg(r.errors.first().number));
            } else if (verb == QLatin1String("value") && n >= 0 && size_t(n) < connections.size() && connections[n]) {
                const kvtsql::BatchResult r = connections[n]->execute(command.section(u' ', 2));
                const bool has = !r.resultSets.isEmpty() && !r.resultSets.first().rows.isEmpty();
                answer(!r.errors.isEmpty() ? QStringLiteral("error %1").arg(r.errors.first().number)
                       : has               ? QStringLiteral("value %1").arg(r.resultSets.first().rows.first().first().toString())
                                           : QStringLiteral("value none"));
            } else if (verb == QLatin1String("sleep") && n >= 0) {
                QThread::msleep(n);
                answer(QStringLiteral("slept"));
            } else if (verb == QLatin1String("close") && n >= 0 && size_t(n) < connections.size()) {
                connections[n].reset();
                answer(QStringLiteral("closed %1").arg(n));
            } else if (verb == QLatin1String("build")) {
                const bool built = kvtsql::buildDatabaseFile(file, [&](kvtsql::Connection& c) {
                    const bool made = c.execute(QStringLiteral("create table T (a int)\ninsert T values (1)")).errors.isEmpty();
                    answer(QStringLiteral("building"));
                    return made && std::getline(std::cin, line) && line == "finish";
                });
                answer(built ? QStringLiteral("built") : QStringLiteral("not built"));
            } else if (verb == QLatin1String("take-log") && command.size() > verb.size()) {
                // the name's bytes as they came after the verb and one space (a line
                // may begin with spaces; a name may hold any), which need not be UTF-8
                const std::string name = line.substr(line.find("take-log") + 9);
                kvtsql::Connection::takeLog(QByteArray::fromStdString(name), file);
                answer(QStringLiteral("taken"));
            } else if (verb == QLatin1String("touch")) {
                touchFiles(file);
                answer(QStringLiteral("touched"));
            } else if (verb == QLatin1String("dialogs")) {
                answer(showFileDialogs(file));
            } else {
                answer(QStringLiteral("unknown %1").arg(command));
            }
        } catch (const kvtsql::SqlException& e) {
            answer(QStringLiteral("error %1").arg(e.errors.isEmpty() ? -1 : e.errors.first().number)
                   + ((verb == QLatin1String("build") || verb == QLatin1String("take-log")) && !e.errors.isEmpty()
                          ? u' ' + e.errors.first().message
                          : QString()));
        }
    }
    while (!connections.empty()) connections.pop_back();
    return 0;
}
