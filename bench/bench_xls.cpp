// The workbook reader of the import with many merged areas: a sheet of N
// areas (default 500,000) written record by record; the time to load it, to
// look up the cells of one screen of the import's book (40 rows of 12
// columns, as a repaint does) and the cells of a 12,000-row range of 8
// columns (as an import reads them); then a made-up book of nested worksheets
// (every sheet's BOF before the previous one's EOF) of M sheets, which the
// reader reads in time linear in the file.
// Usage: bench_xls [--areas N] [--nested M]
#include "BenchOptions.h"
#include "XlsBuilder.h"
#include "XlsWorkbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kvbench::Options options(QStringLiteral("Merged-area lookups of the workbook reader."));
    options.Add(QStringLiteral("areas"), QStringLiteral("merged areas of the sheet"), QStringLiteral("N"), QStringLiteral("500000"));
    options.Add(QStringLiteral("nested"), QStringLiteral("nested worksheets of the made-up book"), QStringLiteral("M"), QStringLiteral("1000"));
    options.Process(app);
    const int n = options.Number(QStringLiteral("areas"));
    const int nested = options.Number(QStringLiteral("nested"));

    const QList<std::array<int, 4>> areas = xlstest::tiledAreas(n);
    const xlstest::Workbook wb = xlstest::mergedWorkbook(areas);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("merged.xls"));
    if (!wb.save(path))
        return 1;

    QElapsedTimer t;
    t.start();
    kvui::XlsWorkbook book;
    QString error;
    if (!book.load(path, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 load = t.elapsed();
    int found = 0;
    t.restart();
    for (int row = 0; row < 40; ++row)
        for (int col = 0; col < 12; ++col)
            found += book.mergedAreaAt(0, col, row).right >= 0;
    const qint64 screen = t.nsecsElapsed();
    t.restart();
    for (int row = 0; row < 12000; ++row)
        for (int col = 0; col < 8; ++col)
            found += book.mergedAreaAt(0, col, row).right >= 0;
    const qint64 range = t.elapsed();
    std::printf("%d merged areas (%d found): load %lld ms, one screen (480 cells) %.3f ms, 96,000 cells %lld ms\n",
                int(areas.size()), found, load, screen / 1e6, range);

    // Nested worksheets, each with a column of numbers.
    xlstest::Workbook deep;
    QByteArray ends;
    for (int i = 0; i < nested; ++i) {
        xlstest::Sheet sheet;
        for (int r = 0; r < 100; ++r)
            sheet.number(0, r, r);
        deep.addRawSheet(sheet.opened());
        deep.list(QStringLiteral("S%1").arg(i), i);
        ends += xlstest::Sheet::head(0x000A, xlstest::Bytes());
    }
    deep.addRawSheet(ends);
    const QString deepPath = dir.filePath(QStringLiteral("nested.xls"));
    if (!deep.save(deepPath))
        return 1;
    t.restart();
    kvui::XlsWorkbook nestedBook;
    if (!nestedBook.load(deepPath, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("%d nested worksheets (%lld bytes): load %lld ms\n", nestedBook.sheetCount(),
                QFileInfo(deepPath).size(), t.elapsed());
    return 0;
}
