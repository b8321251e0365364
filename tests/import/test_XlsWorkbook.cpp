// The workbook reader: values, number formats, dates and merged areas of a
// workbook from another program and of our own export; files it refuses;
// workbooks written here record by record for what no program writes (a sheet
// listed 300 times, half a million merged areas).
#include "ExportWriter.h"
#include "XlsBuilder.h"
#include "SpreadSheetBook.h"
#include "XlsWorkbook.h"

#include <QApplication>
#include <QKeyEvent>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <malloc.h>
#include <random>

using namespace kvui;

namespace {
const QString Sample = QStringLiteral(IMPORT_DATA_DIR "/import_sample.xls");
}

TEST(XlsWorkbook, ReadsSheetsValuesFormatsAndMergedAreas)
{
    XlsWorkbook book;
    QString error;
    ASSERT_TRUE(book.load(Sample, &error)) << error.toStdString();
    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.sheetName(0), QStringLiteral("物料设置"));
    EXPECT_EQ(book.columnCount(0), 6);
    EXPECT_EQ(book.rowCount(0), 5);
    // The title across A1:F1 and the group 电机 down A3:A4.
    EXPECT_TRUE(book.mergedAreas(0).contains(XlsRange{0, 0, 5, 0}));
    EXPECT_EQ(book.mergedAreaAt(0, 0, 3), (XlsRange{0, 2, 0, 3}));
    EXPECT_EQ(book.displayText(0, 1, 2), QStringLiteral("IMP-001"));
    // A number shown with thousands separators and a percentage keep their values.
    EXPECT_EQ(book.cell(0, 2, 2).type, XlsCellType::Number);
    EXPECT_DOUBLE_EQ(book.cell(0, 2, 2).value.toDouble(), 1234.5);
    EXPECT_EQ(book.displayText(0, 2, 2), QStringLiteral("1,234.50"));
    EXPECT_DOUBLE_EQ(book.cell(0, 3, 2).value.toDouble(), 0.025);
    EXPECT_EQ(book.displayText(0, 3, 2), QStringLiteral("2.5%"));
    // A date cell arrives as a date.
    const XlsCell date = book.cell(0, 4, 3);
    ASSERT_EQ(date.type, XlsCellType::DateTime);
    EXPECT_EQ(date.value.toDateTime().date(), QDate(2027, 1, 15));
    // It shows as the sheet shows it (YYYY-MM-DD).
    EXPECT_EQ(book.displayText(0, 4, 3), QStringLiteral("2027-01-15"));
    // The second sheet has no content.
    EXPECT_EQ(book.columnCount(1), 0);
    EXPECT_EQ(book.rowCount(1), 0);
}

TEST(XlsWorkbook, ReadsOurOwnExport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.xls"));
    auto p = ExportProvider::create(ExportXls, path);
    p->setRange(3, 3);
    p->setCellValue(0, 0, QStringLiteral("编码"));
    p->setCellValue(1, 0, QStringLiteral("数量"));
    p->setCellValue(2, 0, QStringLiteral("日期"));
    p->setCellValue(0, 1, QStringLiteral("A-1"));
    p->setCellValue(1, 1, 12.5);
    p->setCellValue(2, 1, QDate(2026, 12, 24));
    p->setCellValue(0, 2, QStringLiteral("合计"));
    p->setCellStyle(0, 2, 1, 2, p->registerStyle(DefaultCellStyle()));
    p->commit();

    XlsWorkbook book;
    QString error;
    ASSERT_TRUE(book.load(path, &error)) << error.toStdString();
    EXPECT_EQ(book.columnCount(0), 3);
    EXPECT_EQ(book.displayText(0, 0, 0), QStringLiteral("编码"));
    EXPECT_DOUBLE_EQ(book.cell(0, 1, 1).value.toDouble(), 12.5);
    EXPECT_EQ(book.cell(0, 2, 1).type, XlsCellType::DateTime);
    EXPECT_EQ(book.cell(0, 2, 1).value.toDateTime().date(), QDate(2026, 12, 24));
    EXPECT_EQ(book.mergedAreaAt(0, 1, 2), (XlsRange{0, 2, 1, 2}));
}

TEST(XlsWorkbook, RefusesFilesItCannotRead)
{
    QTemporaryDir dir;
    QFile sample(Sample);
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray bytes = sample.readAll();
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("物料编码,安全库存\nIMP-001,10\n")},
        {"truncated", bytes.left(bytes.size() / 2)},
        {"header only", bytes.left(512)},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xls"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        XlsWorkbook book;
        QString error;
        EXPECT_FALSE(book.load(path, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(book.sheetCount(), 0) << c.name;
    }
    XlsWorkbook book;
    QString error;
    EXPECT_FALSE(book.load(dir.filePath(QStringLiteral("missing.xls")), &error));
}

TEST(XlsWorkbook, FormatsNumbers)
{
    struct Case {
        double value;
        const char* format;
        const char* text;
    } cases[] = {
        {1234.5, "#,##0.00", "1,234.50"}, {0.025, "0.0%", "2.5%"}, {12, "General", "12"},
        {-3.5, "0.00;(0.00)", "(3.50)"}, {7, "0", "7"}, {1.25, "0.00\" kg\"", "1.25 kg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XlsWorkbook::formatNumber(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text)) << c.format;
    EXPECT_EQ(XlsWorkbook::columnName(0), QStringLiteral("A"));
    EXPECT_EQ(XlsWorkbook::columnName(27), QStringLiteral("AB"));
}

// A serial day number is rounded to the millisecond before it is split into
// day and time: a hair before midnight is the next day's midnight.
TEST(XlsWorkbook, SerialDatesAreRoundedToTheMillisecondBeforeTheDayIsTaken)
{
    QTemporaryDir dir;
    xlstest::Workbook wb;
    const int dateTime = wb.format(164, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    const int dateOnly = wb.format(165, QStringLiteral("yyyy-mm-dd"));
    const int timeOnly = wb.format(166, QStringLiteral("hh:mm:ss"));
    const struct Case {
        double serial;
        int xf;
        QDateTime value;
        const char* text;
    } cases[] = {
        {45000.999999999, dateTime, QDateTime(QDate(2023, 3, 16), QTime(0, 0)), "2023-03-16 00:00:00"},
        {45000.999999999, dateOnly, QDateTime(QDate(2023, 3, 16), QTime(0, 0)), "2023-03-16"},
        {45000.5, dateTime, QDateTime(QDate(2023, 3, 15), QTime(12, 0)), "2023-03-15 12:00:00"},
        {45000.0000000001, dateTime, QDateTime(QDate(2023, 3, 15), QTime(0, 0)), "2023-03-15 00:00:00"},
        {45000.75, dateOnly, QDateTime(QDate(2023, 3, 15), QTime(0, 0)), "2023-03-15"},
        {0.999999999, timeOnly, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "00:00:00"},
        {0.25, timeOnly, QDateTime(QDate(1899, 12, 30), QTime(6, 0)), "06:00:00"},
    };
    xlstest::Sheet sheet;
    for (int i = 0; i < int(std::size(cases)); ++i)
        sheet.number(0, i, cases[i].serial, cases[i].xf);
    wb.addSheet(sheet);
    wb.list(QStringLiteral("日期"), 0);
    const QString path = dir.filePath(QStringLiteral("dates.xls"));
    ASSERT_TRUE(wb.save(path));
    XlsWorkbook book;
    QString error;
    ASSERT_TRUE(book.load(path, &error)) << error.toStdString();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const XlsCell c = book.cell(0, 0, i);
        EXPECT_EQ(c.type, XlsCellType::DateTime) << i;
        EXPECT_EQ(c.value.toDateTime(), cases[i].value) << i;
        EXPECT_EQ(book.displayText(0, 0, i), QString::fromUtf8(cases[i].text)) << i;
    }
    EXPECT_EQ(book.serialToDateTime(45000.999999999), QDateTime(QDate(2023, 3, 16), QTime(0, 0)));
    EXPECT_EQ(book.serialToDateTime(45000.9999999), QDateTime(QDate(2023, 3, 15), QTime(23, 59, 59, 991)));
    EXPECT_EQ(book.serialToDateTime(2958465.5), QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
    EXPECT_FALSE(book.serialToDateTime(2958466).isValid());
}

// A number in a date format that is no date (past 9999-12-31) stays a number
// and shows as one, never as the format's letters.
TEST(XlsWorkbook, ANumberPastTheLastDateShowsAsTheNumber)
{
    QTemporaryDir dir;
    xlstest::Workbook wb;
    const int dateTime = wb.format(164, QStringLiteral("yyyy-mm-dd hh:mm"));
    xlstest::Sheet sheet;
    sheet.number(0, 0, 2958466, dateTime);
    sheet.number(0, 1, 1e300, dateTime);
    sheet.number(0, 2, 45000, dateTime);
    wb.addSheet(sheet);
    wb.list(QStringLiteral("日期"), 0);
    const QString path = dir.filePath(QStringLiteral("far.xls"));
    ASSERT_TRUE(wb.save(path));
    XlsWorkbook book;
    QString error;
    ASSERT_TRUE(book.load(path, &error)) << error.toStdString();
    EXPECT_EQ(book.cell(0, 0, 0).type, XlsCellType::Number);
    EXPECT_EQ(book.displayText(0, 0, 0), QStringLiteral("2958466"));
    EXPECT_EQ(book.displayText(0, 0, 1), XlsWorkbook::formatNumber(1e300, QString()));
    EXPECT_FALSE(book.displayText(0, 0, 1).contains(u'y'));
    EXPECT_EQ(book.displayText(0, 0, 2), QStringLiteral("2023-03-15 00:00"));
}

// The 1900 date system counts a 1900-02-29 the calendar lacks: days 1 to 59
// are 1900-01-01 to 1900-02-28, day 61 is 1900-03-01. A day number below 0 (a
// date before 1900 as a program counting on backwards keeps it) is read as it
// meant, and a workbook we write keeps the same count.
TEST(XlsWorkbook, DayNumbersBeforeMarch1900CountTheFormatsLeapDay)
{
    QTemporaryDir dir;
    xlstest::Workbook wb;
    const int dateOnly = wb.format(165, QStringLiteral("yyyy-mm-dd"));
    const struct Case {
        double serial;
        QDateTime value;
    } cases[] = {
        {1, QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {1.5, QDateTime(QDate(1900, 1, 1), QTime(12, 0))},
        {31, QDateTime(QDate(1900, 1, 31), QTime(0, 0))},
        {59, QDateTime(QDate(1900, 2, 28), QTime(0, 0))},
        {60, QDateTime(QDate(1900, 2, 28), QTime(0, 0))}, // the format's 1900-02-29
        {61, QDateTime(QDate(1900, 3, 1), QTime(0, 0))},
        {-1, QDateTime(QDate(1899, 12, 29), QTime(0, 0))},
        {-0.25, QDateTime(QDate(1899, 12, 29), QTime(18, 0))},
        {-36522, QDateTime(QDate(1800, 1, 1), QTime(0, 0))},
    };
    xlstest::Sheet sheet;
    for (int i = 0; i < int(std::size(cases)); ++i)
        sheet.number(0, i, cases[i].serial, dateOnly);
    wb.addSheet(sheet);
    wb.list(QStringLiteral("日期"), 0);
    const QString path = dir.filePath(QStringLiteral("dates.xls"));
    ASSERT_TRUE(wb.save(path));
    XlsWorkbook book;
    QString error;
    ASSERT_TRUE(book.load(path, &error)) << error.toStdString();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(book.serialToDateTime(cases[i].serial), cases[i].value) << cases[i].serial;
        const XlsCell c = book.cell(0, 0, i);
        EXPECT_EQ(c.type, XlsCellType::DateTime) << cases[i].serial;
        EXPECT_EQ(c.value.toDateTime().date(), cases[i].value.date()) << cases[i].serial;
        EXPECT_EQ(book.displayText(0, 0, i), cases[i].value.date().toString(QStringLiteral("yyyy-MM-dd")))
            << cases[i].serial;
    }
    EXPECT_FALSE(book.serialToDateTime(-1e9).isValid());

    // Written and read back: the same days; a date before 1900, which the
    // format holds no number for, goes out as its text.
    const QString ours = dir.filePath(QStringLiteral("ours.xls"));
    const QList<QDate> days{QDate(1900, 1, 1), QDate(1900, 2, 28), QDate(1900, 3, 1), QDate(2026, 12, 24),
                            QDate(1899, 12, 31)};
    auto p = ExportProvider::create(ExportXls, ours);
    p->setRange(1, int(days.size()));
    for (int i = 0; i < days.size(); ++i)
        p->setCellValue(0, i, days[i]);
    p->commit();
    ASSERT_TRUE(book.load(ours, &error)) << error.toStdString();
    for (int i = 0; i < days.size() - 1; ++i) {
        EXPECT_EQ(book.cell(0, 0, i).type, XlsCellType::DateTime) << i;
        EXPECT_EQ(book.cell(0, 0, i).value.toDateTime().date(), days[i]) << i;
    }
    EXPECT_EQ(book.cell(0, 0, 4).type, XlsCellType::Text);
    EXPECT_EQ(book.displayText(0, 0, 4), "1899/12/31");
}

// Date and time cells show in their own form, numbers in theirs, Booleans as
// TRUE and FALSE.
TEST(XlsWorkbook, CellsShowAsTheSheetShowsThem)
{
    const QDateTime t(QDate(2027, 3, 8), QTime(9, 5, 7, 350));
    const struct {
        QDateTime value;
        const char* format;
        const char* text;
    } dates[] = {
        {t, "yyyy-mm-dd", "2027-03-08"},
        {t, "h:mm", "9:05"},
        {t, "hh:mm", "09:05"},
        {t, "yyyy/mm/dd h:mm", "2027/03/08 9:05"},
        {t, "h:mm:ss", "9:05:07"},
        {t, "mm:ss.0", "05:07.4"},
        {QDateTime(QDate(2027, 3, 8), QTime(13, 5)), "h:mm AM/PM", "1:05 PM"},
        {QDateTime(QDate(2027, 3, 8), QTime(0, 5)), "h:mm AM/PM", "12:05 AM"},
        {QDateTime(QDate(2027, 3, 8), QTime(13, 5)), "上午/下午h\"时\"mm\"分\"", "下午1时05分"},
        {t, "yyyy\"年\"m\"月\"d\"日\"", "2027年3月8日"},
        {t, "[$-804]yyyy\"年\"mm\"月\"", "2027年03月"},
        {t, "d-mmm-yy", "8-Mar-27"},
        {t, "dddd, mmmm d", "Monday, March 8"},
        {t, "m/d/yy", "3/8/27"},
        {QDateTime(QDate(1899, 12, 31), QTime(12, 0)), "[h]:mm:ss", "36:00:00"},
        {QDateTime(QDate(2027, 3, 8), QTime(12, 0, 0, 600)), "h:mm:ss", "12:00:01"},
        {QDateTime(QDate(2027, 3, 8), QTime(23, 59, 59, 900)), "hh:mm", "23:59"},
    };
    for (const auto& c : dates)
        EXPECT_EQ(XlsWorkbook::formatDateTime(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text)) << c.format;
    const struct {
        double value;
        const char* format;
        const char* text;
    } numbers[] = {
        {1, "\"TRUE\";\"TRUE\";\"FALSE\"", "TRUE"},
        {0, "\"TRUE\";\"TRUE\";\"FALSE\"", "FALSE"},
        {0, "0.00;-0.00;\"-\"", "-"},
        {-2, "0.00;-0.00;\"-\"", "-2.00"},
        {12.5, "[$-804]General", "12.5"},
        {1e300, "General", "1E+300"},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(XlsWorkbook::formatNumber(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.text)) << c.format;

    // Through a workbook: format records, a Boolean cell and a Boolean formula.
    QTemporaryDir dir;
    xlstest::Workbook wb;
    const int iso = wb.format(164, QStringLiteral("yyyy-mm-dd"));
    const int clock = wb.format(165, QStringLiteral("h:mm"));
    xlstest::Sheet sheet;
    sheet.number(0, 0, 46454, iso);             // 2027-03-08
    sheet.number(1, 0, 9.0 / 24 + 5.0 / 1440, clock);
    sheet.boolean(2, 0, true);
    sheet.booleanFormula(3, 0, false);
    wb.addSheet(sheet);
    wb.list(QStringLiteral("显示"), 0);
    const QString path = dir.filePath(QStringLiteral("shown.xls"));
    ASSERT_TRUE(wb.save(path));
    XlsWorkbook book;
    ASSERT_TRUE(book.load(path));
    EXPECT_EQ(book.displayText(0, 0, 0), QStringLiteral("2027-03-08"));
    EXPECT_EQ(book.displayText(0, 1, 0), QStringLiteral("9:05"));
    EXPECT_EQ(book.displayText(0, 2, 0), QStringLiteral("TRUE"));
    EXPECT_EQ(book.displayText(0, 3, 0), QStringLiteral("FALSE"));
    // A Boolean is still the number a formula reckons with.
    EXPECT_EQ(book.cell(0, 2, 0).type, XlsCellType::Boolean);
    EXPECT_DOUBLE_EQ(book.cell(0, 2, 0).value.toDouble(), 1);
    EXPECT_DOUBLE_EQ(book.cell(0, 3, 0).value.toDouble(), 0);
}

namespace {
// Bytes the process holds from the heap (0 where the allocator does not say).
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
}

// A sheet list naming one worksheet 300 times: the worksheet is read once and
// its 300 entries share it, so the workbook holds no more than its file.
TEST(XlsWorkbook, ASheetListedManyTimesIsReadOnce)
{
    QTemporaryDir dir;
    xlstest::Workbook wb;
    xlstest::Sheet sheet;
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 3; ++c)
            sheet.number(c, r, r * 10 + c);
    wb.addSheet(sheet);
    xlstest::Sheet other;
    other.label(0, 0, QStringLiteral("另一张"));
    wb.addSheet(other);
    for (int i = 0; i < 300; ++i)
        wb.list(QStringLiteral("数据%1").arg(i), 0);
    wb.list(QStringLiteral("另一张"), 1);
    const QString path = dir.filePath(QStringLiteral("listed.xls"));
    ASSERT_TRUE(wb.save(path));
    const qint64 fileSize = QFileInfo(path).size();

    const size_t before = heapInUse();
    XlsWorkbook book;
    QString error;
    ASSERT_TRUE(book.load(path, &error)) << error.toStdString();
    const size_t after = heapInUse();
    ASSERT_EQ(book.sheetCount(), 301);
    EXPECT_EQ(book.sheetName(299), QStringLiteral("数据299"));
    for (int s : {0, 150, 299}) {
        EXPECT_EQ(book.rowCount(s), 1000);
        EXPECT_DOUBLE_EQ(book.cell(s, 2, 999).value.toDouble(), 9992);
    }
    EXPECT_EQ(book.displayText(300, 0, 0), QStringLiteral("另一张"));
    if (before == 0 && after == 0)
        GTEST_SKIP() << "the allocator does not tell its use";
    // Three thousand cells of 18 bytes each: read 300 times they take tens of megabytes.
    EXPECT_LT(after - std::min(after, before), size_t(fileSize) * 20) << "file " << fileSize << " bytes";
}

// Worksheets nested in one another (each one's BOF before the previous one's
// EOF, as a made-up file may have them): each sheet holds its own cells and
// none of the sheets inside it, and each record is read once (the time it
// takes is in bench_xls).
TEST(XlsWorkbook, NestedWorksheetsEachHoldTheirOwnCells)
{
    QTemporaryDir dir;
    xlstest::Workbook wb;
    const int n = 50;
    for (int i = 0; i < n; ++i) {
        xlstest::Sheet sheet;
        sheet.number(0, 0, i);
        wb.addRawSheet(sheet.opened());
        wb.list(QStringLiteral("表%1").arg(i), i);
    }
    QByteArray ends;
    for (int i = 0; i < n; ++i)
        ends += xlstest::Sheet::head(0x000A, xlstest::Bytes());
    wb.addRawSheet(ends);
    const QString path = dir.filePath(QStringLiteral("nested.xls"));
    ASSERT_TRUE(wb.save(path));
    XlsWorkbook book;
    QString error;
    ASSERT_TRUE(book.load(path, &error)) << error.toStdString();
    ASSERT_EQ(book.sheetCount(), n);
    for (int i : {0, 1, n / 2, n - 1}) {
        EXPECT_EQ(book.rowCount(i), 1) << i;
        EXPECT_DOUBLE_EQ(book.cell(i, 0, 0).value.toDouble(), i) << i;
    }

    // A nested sheet that never ends leaves the sheets around it unended: damaged.
    xlstest::Workbook open;
    xlstest::Sheet outer, inner;
    outer.number(0, 0, 1);
    open.addRawSheet(outer.opened() + inner.opened() + xlstest::Sheet::head(0x000A, xlstest::Bytes()));
    open.list(QStringLiteral("外"), 0);
    ASSERT_TRUE(open.save(path));
    EXPECT_FALSE(book.load(path, &error));
}

// A sheet list of more than a thousand entries is refused with a reason: the
// import's book would take minutes to lay out its pages.
TEST(XlsWorkbook, ASheetListOfMoreThanAThousandIsRefused)
{
    QTemporaryDir dir;
    for (const int entries : {1000, 1001}) {
        xlstest::Workbook wb;
        xlstest::Sheet sheet;
        sheet.number(0, 0, 1);
        wb.addSheet(sheet);
        for (int i = 0; i < entries; ++i)
            wb.list(QStringLiteral("表%1").arg(i), 0);
        const QString path = dir.filePath(QStringLiteral("sheets%1.xls").arg(entries));
        ASSERT_TRUE(wb.save(path));
        XlsWorkbook book;
        QString error;
        EXPECT_EQ(book.load(path, &error), entries == 1000) << entries;
        if (entries == 1000) {
            EXPECT_EQ(book.sheetCount(), 1000);
        } else {
            EXPECT_EQ(error, QStringLiteral("文件\"%1\": 工作簿中的工作表超过1000张, 无法读取。").arg(path));
            EXPECT_EQ(book.sheetCount(), 0);
        }
    }
}

// Merged areas are found by cell among half a million of them, each answer
// the one a walk through all of them gives.
TEST(XlsWorkbook, MergedAreasAreFoundAmongHalfAMillion)
{
    // Areas of 2 x 2 cells tiling columns A:IT, with gaps, and some wide and tall ones.
    QList<std::array<int, 4>> areas = xlstest::tiledAreas(499000);
    const int below = areas.last()[3] + 2;
    for (int k = 0; k < 1000; ++k)
        areas.append(k % 2 ? std::array<int, 4>{0, below + k * 4, 255, below + k * 4}
                           : std::array<int, 4>{k % 256, below + k * 4, k % 256, below + k * 4 + 2});
    QTemporaryDir dir;
    const xlstest::Workbook wb = xlstest::mergedWorkbook(areas);
    const QString path = dir.filePath(QStringLiteral("merged.xls"));
    ASSERT_TRUE(wb.save(path));
    XlsWorkbook book;
    QString error;
    ASSERT_TRUE(book.load(path, &error)) << error.toStdString();
    ASSERT_EQ(book.mergedAreas(0).size(), areas.size());

    // The walk through all areas, for a thousand cells.
    auto walk = [&areas](int col, int row) {
        for (const auto& a : areas)
            if (col >= a[0] && col <= a[2] && row >= a[1] && row <= a[3])
                return XlsRange{a[0], a[1], a[2], a[3]};
        return XlsRange{};
    };
    std::mt19937 rng(75);
    const int lastRow = areas.last()[3] + 2;
    for (int i = 0; i < 1000; ++i) {
        const int col = int(rng() % 256), row = int(rng() % unsigned(lastRow));
        EXPECT_EQ(book.mergedAreaAt(0, col, row), walk(col, row)) << col << "," << row;
    }
    for (const auto& a : {areas.first(), areas[250000], areas[499500], areas.last()})
        for (int col : {a[0], a[2]})
            for (int row : {a[1], a[3]})
                EXPECT_EQ(book.mergedAreaAt(0, col, row), (XlsRange{a[0], a[1], a[2], a[3]}));
    EXPECT_EQ(book.mergedAreaAt(0, 2, 0), XlsRange{});   // the gap column
    EXPECT_EQ(book.mergedAreaAt(0, 256, 0), XlsRange{});
}

// Areas that overlap (no program writes them) still answer an area holding the cell.
TEST(XlsWorkbook, OverlappingMergedAreasAnswerAnAreaHoldingTheCell)
{
    XlsMergedAreas merged;
    const QList<XlsRange> areas{{0, 0, 3, 9}, {1, 2, 1, 4}, {0, 5, 5, 5}, {2, 1, 2, 30}};
    merged.assign(areas);
    for (int col = 0; col < 8; ++col)
        for (int row = 0; row < 40; ++row) {
            const XlsRange found = merged.at(col, row);
            bool any = false;
            for (const XlsRange& a : areas)
                any = any || a.contains(col, row);
            EXPECT_EQ(found.right >= found.left, any) << col << "," << row;
            if (any) {
                EXPECT_TRUE(found.contains(col, row) && areas.contains(found)) << col << "," << row;
            }
        }
}

// Reading can be stopped: the reader asks its stop now and then and ends at
// once when told, the workbook empty and no error to show; the import's book
// stops on Esc pressed while it reads and keeps what it showed.
TEST(XlsWorkbook, ReadingStopsWhenAsked)
{
    QTemporaryDir dir;
    xlstest::Workbook wb;
    xlstest::Sheet sheet;
    for (int r = 0; r < 20000; ++r)
        sheet.number(0, r, r);
    wb.addSheet(sheet);
    wb.list(QStringLiteral("数据"), 0);
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    ASSERT_TRUE(wb.save(path));

    for (int stopAt : {1, 3, 6}) {
        int asked = 0;
        XlsWorkbook book;
        QString error = QStringLiteral("unchanged");
        EXPECT_FALSE(book.load(path, &error, [&] { return ++asked >= stopAt; })) << stopAt;
        EXPECT_EQ(asked, stopAt);
        EXPECT_TRUE(book.wasStopped());
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(book.sheetCount(), 0);
    }
    XlsWorkbook whole;
    int asked = 0;
    ASSERT_TRUE(whole.load(path, nullptr, [&] { ++asked; return false; }));
    EXPECT_GT(asked, 1);
    EXPECT_FALSE(whole.wasStopped());
    EXPECT_EQ(whole.rowCount(0), 20000);

    SpreadSheetBook shown;
    shown.show();
    QString error;
    ASSERT_TRUE(shown.loadFromFile(path, &error)) << error.toStdString();
    ASSERT_EQ(shown.sheetCount(), 1);
    SpreadSheetBook::setReadingPumpDelay(0);   // looks for Esc at once
    QApplication::postEvent(&shown, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(shown.loadFromFile(path, &error));
    SpreadSheetBook::setReadingPumpDelay(250);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(shown.sheetCount(), 1);
    // The Esc was taken by the reading: the next one reads the file.
    EXPECT_TRUE(shown.loadFromFile(path, &error)) << error.toStdString();
}
