#pragma once
// What the benchmarks measure and compare: the peak memory of the process and
// the result rows of a plan scheme as text lines, written to a file by --save
// and compared row by row with such a file by --compare (both a piece at a
// time, so that they stay within the run's own memory), so that a change made
// for speed proves it changed no result.
#include "UDBComm.h"
#include "untApplication.h"
#include "untMRP.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <sys/resource.h>

namespace kvbench {

inline long peakKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The process's file traffic so far (/proc/self/io): bytes read and written
// through system calls (the work tables' temporary file included, whether or not
// it reached the disk), and those that went to or came from the storage.
struct DiskTraffic {
    qint64 read = 0, written = 0, storageRead = 0, storageWritten = 0;
};

inline DiskTraffic diskTraffic()
{
    DiskTraffic t;
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return t;
    for (const QByteArray& line : io.readAll().split('\n')) {
        const qint64 value = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        if (line.startsWith("rchar:")) t.read = value;
        else if (line.startsWith("wchar:")) t.written = value;
        else if (line.startsWith("read_bytes:")) t.storageRead = value;
        else if (line.startsWith("write_bytes:")) t.storageWritten = value;
    }
    return t;
}

// A result table of a scheme: its scheme column, the column whose values key
// its rows (empty: none) and a column whose values differ from run to run.
struct ResultTable {
    const char* name;
    const char* schemeColumn;
    const char* key;
    const char* skipped;
};

inline const QList<ResultTable>& resultTables()
{
    static const QList<ResultTable> tables = {
        {"QZ_MRP_Demands", "DmdSchIID", "DmdIID", ""},   {"QZ_MRP_Supplies", "SupSchIID", "SupIID", ""},
        {"QZ_MRP_SupAdjusts", "AdjSchIID", "", ""},      {"QZ_MRP_Allots", "AltSchIID", "AltIID", ""},
        {"QZ_MRP_DestAlters", "DstSchIID", "", ""},      {"QZ_MRP_Balance", "BalSchIID", "BalIID", ""},
        {"QZ_MRP_RunLog", "LogSchIID", "LogIID", "LogTime"},
    };
    return tables;
}

constexpr int kResultPageRows = 20000;

// The result rows of one scheme as text lines "table|key|value|value|..." (a
// table without a key column: "table|value|..."), given to ASink one by one:
// table by table in the order of resultTables(), the rows of a keyed table in
// the order of their key, read a page at a time (a run's result can hold
// millions of rows), those of a table without a key (few rows) sorted as text.
// AWithRunLog false leaves the run log out.
inline void forEachResultLine(int iid, const std::function<void(const QString&)>& ASink, bool AWithRunLog = true)
{
    TADOQuery q;
    q.SetConnection(GlobalADOConnection);
    for (const ResultTable& t : resultTables()) {
        if (!AWithRunLog && qstrcmp(t.name, "QZ_MRP_RunLog") == 0)
            continue;
        const bool keyed = *t.key != 0;
        const QString where = QStringLiteral("%1=%2").arg(QLatin1String(t.schemeColumn)).arg(iid);
        QStringList unkeyed;
        qint64 last = std::numeric_limits<qint64>::min();
        for (;;) {
            ExecSQLText(&q,
                        keyed ? QStringLiteral("select top %1 * from %2 where %3 and %4>%5 order by %4")
                                    .arg(kResultPageRows)
                                    .arg(QLatin1String(t.name), where, QLatin1String(t.key))
                                    .arg(last)
                              : QStringLiteral("select * from %1 where %2").arg(QLatin1String(t.name), where),
                        true, true, true);
            QList<int> kept;
            int keyField = -1;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const QString name = q.Fields()->Field(i)->FieldName();
                if (keyed && name.compare(QLatin1String(t.key), Qt::CaseInsensitive) == 0)
                    keyField = i;
                if (name.compare(QLatin1String(t.skipped), Qt::CaseInsensitive) != 0)
                    kept << i;
            }
            int rows = 0;
            for (; !q.Eof(); q.Next(), ++rows) {
                QString line = QLatin1String(t.name);
                if (keyField >= 0) {
                    last = q.Fields()->Field(keyField)->AsLargeInt();
                    line += QLatin1Char('|') + QString::number(last);
                }
                for (int i : kept) {
                    TField* f = q.Fields()->Field(i);
                    // hints hold a line per period: one result row stays one text line
                    QString value = f->IsNull() ? QStringLiteral("<null>") : f->AsString();
                    value.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
                    line += QLatin1Char('|') + value;
                }
                if (keyed)
                    ASink(line);
                else
                    unkeyed << line;
            }
            q.Close();
            if (!keyed || rows < kResultPageRows)
                break;
        }
        std::sort(unkeyed.begin(), unkeyed.end());
        for (const QString& line : unkeyed)
            ASink(line);
    }
}

// The order forEachResultLine gives its lines in: by table, then by key
// (tables without a key by text); lines of one key by text.
inline int resultLineOrder(const QString& a, const QString& b)
{
    const QList<ResultTable>& tables = resultTables();
    auto tableOf = [&](const QString& line) {
        const QStringView name = QStringView(line).left(line.indexOf(QLatin1Char('|')));
        for (int i = 0; i < tables.size(); ++i)
            if (name == QLatin1String(tables[i].name))
                return i;
        return -1;
    };
    const int ta = tableOf(a), tb = tableOf(b);
    if (ta != tb)
        return ta < tb ? -1 : 1;
    if (ta >= 0 && *tables[ta].key) {
        auto keyOf = [](const QString& line) {
            const qsizetype from = line.indexOf(QLatin1Char('|')) + 1;
            const qsizetype to = line.indexOf(QLatin1Char('|'), from);
            return QStringView(line).mid(from, to < 0 ? -1 : to - from).toLongLong();
        };
        const qint64 ka = keyOf(a), kb = keyOf(b);
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    return a.compare(b);
}

// Compares the result rows of the scheme with those a save wrote to AFile,
// both read a piece at a time; prints the first differences.
inline bool compareResults(int iid, const QString& AFile, bool AWithRunLog = true)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(AFile));
        return false;
    }
    QString stored;
    bool storedLeft = false;
    auto nextStored = [&] {
        for (;;) {
            if (f.atEnd()) {
                storedLeft = false;
                return;
            }
            QByteArray line = f.readLine();
            if (line.endsWith('\n'))
                line.chop(1);
            if (!line.isEmpty()) {
                stored = QString::fromUtf8(line);
                storedLeft = true;
                return;
            }
        }
    };
    int shown = 0;
    qint64 storedRows = 0, rows = 0, onlyOld = 0, onlyNew = 0;
    auto old = [&] {
        ++onlyOld;
        if (shown++ < 10)
            std::printf("  - %s\n", qPrintable(stored.left(300)));
    };
    nextStored();
    // both sides come in the same order: walk them together
    forEachResultLine(
        iid,
        [&](const QString& line) {
            ++rows;
            int cmp = -1;
            while (storedLeft && (cmp = resultLineOrder(stored, line)) < 0) {
                ++storedRows;
                old();
                nextStored();
            }
            if (storedLeft && cmp == 0) {
                ++storedRows;
                nextStored();
                return;
            }
            ++onlyNew;
            if (shown++ < 10)
                std::printf("  + %s\n", qPrintable(line.left(300)));
        },
        AWithRunLog);
    for (; storedLeft; nextStored()) {
        ++storedRows;
        old();
    }
    std::printf("  compared %lld stored rows with %lld rows of this run: %lld only stored, %lld only now: %s\n",
                static_cast<long long>(storedRows), static_cast<long long>(rows), static_cast<long long>(onlyOld),
                static_cast<long long>(onlyNew), onlyOld + onlyNew == 0 ? "the same" : "DIFFERENT");
    return onlyOld + onlyNew == 0;
}

// Writes the result rows of the scheme to AFile, one a line, a piece at a time.
inline bool saveResults(int iid, const QString& AFile, bool AWithRunLog = true)
{
    QFile f(AFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(AFile));
        return false;
    }
    qint64 rows = 0;
    forEachResultLine(
        iid,
        [&](const QString& line) {
            f.write(line.toUtf8());
            f.write("\n", 1);
            ++rows;
        },
        AWithRunLog);
    if (!f.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(AFile));
        return false;
    }
    std::printf("  %lld result rows written to %s\n", static_cast<long long>(rows), qPrintable(AFile));
    return true;
}

// The ALines SQL batches of the MRP runs since the counters were cleared
// that took longest in all, and the ALines that wrote most to the files
// MRPRunStats().WrittenBytes counts (with MRPRunStats().Profile set before the runs).
inline void printProfile(int ALines)
{
    if (ALines <= 0)
        return;
    using Entry = std::pair<QString, TMRPRunStats::TBatchTime>;
    std::vector<Entry> all;
    for (auto it = MRPRunStats().BatchTimes.cbegin(); it != MRPRunStats().BatchTimes.cend(); ++it)
        all.emplace_back(it.key(), it.value());
    auto print = [&](const char* title, auto longer) {
        std::vector<Entry> top = all;
        std::sort(top.begin(), top.end(), longer);
        if (top.size() > size_t(ALines))
            top.resize(size_t(ALines));
        std::printf("  %s\n", title);
        for (const Entry& e : top)
            std::printf("  %7.3f s %6lld x %8.0f MB  %s\n", e.second.Nanoseconds / 1e9,
                        static_cast<long long>(e.second.Count), e.second.Written / 1e6,
                        qPrintable(QString(e.first).replace(QLatin1Char('\r'), QLatin1Char(' ')).simplified()));
    };
    print("the slowest batches (time, calls, bytes written to the work tables' file, text):",
          [](const Entry& a, const Entry& b) { return a.second.Nanoseconds > b.second.Nanoseconds; });
    print("the batches that wrote most to the work tables' file:",
          [](const Entry& a, const Entry& b) { return a.second.Written > b.second.Written; });
}

} // namespace kvbench
