// Every file the programs write, onto a disk that fills up while it is written:
// the writing says it failed, and leaves nothing of the file behind (an old
// file of that name keeps its content). Exports, printouts to a file, the user
// manual, the demo tools' settings, new account sets and copies of one.
#include "SmallDisk.h"

#include "BandedGrid.h"
#include "DataSource.h"
#include "ExportWriter.h"
#include "PrintLink.h"
#include "ScriptedMessageBoxes.h"
#include "TsqlEngine.h"
#include "WholeFile.h"
#include "untGridExportLink.h"
#include "untBandedViewSupport.h"

#include <QDate>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kvtest::SmallDisk;

namespace {

QString tool(const char* AName) { return qEnvironmentVariable("KORVANE_BIN_DIR") + u'/' + QLatin1String(AName); }

QByteArray contentOf(const QString& AFileName)
{
    QFile f(AFileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A grid of a few items, as the views export and print it.
struct ItemGrid {
    ItemGrid(int ARows = 3)
        : source(QStringList{"No", "Name", "Qty", "Due"},
                 QList<int>{QMetaType::QString, QMetaType::QString, QMetaType::Double, QMetaType::QDate})
    {
        for (int i = 0; i < ARows; ++i)
            source.appendRecord({QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("物料%1").arg(i),
                                 i * 1.25, QDate(2026, 3, 1).addDays(i)});
        grid.addBand("物料");
        for (const char* field : {"No", "Name", "Qty", "Due"})
            grid.addColumn(field, field);
        grid.setDataSource(&source);
    }
    kvui::StaticDataSource source;
    kvui::BandedGrid grid;
};

} // namespace

TEST(FullDisk, AFileIsWrittenWholeOrNotAtAll)
{
    struct Case {
        const char* what;
        qint64 free;   // bytes left on the disk when the file is written
        qint64 size;   // of the file
        bool old;      // a file of that name is there before
        bool written;
    };
    const Case cases[] = {
        {"a small file onto a full disk (its bytes wait in no buffer)", 0, 100, false, false},
        {"a file larger than the room left: its first part would fit", 8192, 100000, false, false},
        {"a file replacing an old one on a full disk", 0, 100, true, false},
        {"a file larger than the room left replacing an old one", 8192, 100000, true, false},
        {"a file that fits", 32768, 20000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(128);
        KV_SKIP_WITHOUT(disk);
        const QString file = disk.filePath(QStringLiteral("文件.txt"));
        const QByteArray old("the old content\n");
        if (c.old) {
            ASSERT_TRUE(kvos::WriteWholeFile(file, old));
        }
        ASSERT_TRUE(disk.fill(c.free));
        const QByteArray data(c.size, 'k');
        QString reason;
        EXPECT_EQ(kvos::WriteWholeFile(file, data, &reason), c.written);
        if (c.written) {
            EXPECT_EQ(contentOf(file), data);
        } else {
            EXPECT_FALSE(reason.isEmpty());
            EXPECT_EQ(contentOf(file), c.old ? old : QByteArray());
        }
        // no half-written file of another name either
        EXPECT_EQ(disk.listing(), c.old || c.written ? "文件.txt" : "");
    }
}

TEST(FullDisk, AnExportOfEveryKindFailsAndLeavesNoFile)
{
    const struct {
        int kind;
        const char* file;
    } kinds[] = {{kvui::ExportXls, "导出.xls"}, {kvui::ExportHtml, "导出.html"}, {kvui::ExportXml, "导出.xml"},
                 {kvui::ExportText, "导出.txt"}};
    for (qint64 free : {qint64(0), qint64(8192)}) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(QStringLiteral("%1 with %2 bytes left").arg(QLatin1String(k.file)).arg(free).toStdString());
            SmallDisk disk(128);
            KV_SKIP_WITHOUT(disk);
            ASSERT_TRUE(disk.fill(free));
            auto p = kvui::ExportProvider::create(k.kind, disk.filePath(QString::fromUtf8(k.file)));
            // a small sheet, and with room left one larger than the room
            const int rows = free > 0 ? 3000 : 2;
            p->setRange(2, rows);
            for (int r = 0; r < rows; ++r) {
                p->setCellValue(0, r, QStringLiteral("物料编码%1").arg(r, 6, 10, QLatin1Char('0')));
                p->setCellValue(1, r, r * 1.5);
            }
            EXPECT_THROW(p->commit(), kvui::ExportError);
            EXPECT_EQ(disk.listing(), "");
        }
    }
}

TEST(FullDisk, TheExportCommandShowsItsFailureBox)
{
    SmallDisk disk;
    KV_SKIP_WITHOUT(disk);
    ASSERT_TRUE(disk.fill());
    ItemGrid items;
    ScriptedMessageBoxes boxes;
    const QString file = disk.filePath(QStringLiteral("物料.xml"));
    RunExport(file, [&] { ExportGridAsXml(file, &items.grid, true, true, QStringLiteral("xml")); });
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("导出数据至文档\"%1\"出现错误!").arg(file));
    EXPECT_EQ(boxes.shown[0].icon(), kvos::MB_ICONERROR);
    EXPECT_EQ(disk.listing(), "");
}

TEST(FullDisk, PrintingToAFileFailsAndLeavesNoFile)
{
    SmallDisk disk;
    KV_SKIP_WITHOUT(disk);
    ASSERT_TRUE(disk.fill());
    ItemGrid items;
    kvui::PrintLink link;
    link.setView(&items.grid);
    const QString file = disk.filePath(QStringLiteral("打印.pdf"));
    EXPECT_FALSE(link.printToPdf(file));
    EXPECT_EQ(link.failedFile(), file);
    // the printer as the print dialog leaves it when the user prints to a file
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString chosen = disk.filePath(QStringLiteral("对话框.pdf"));
    printer.setOutputFileName(chosen);
    EXPECT_FALSE(link.printTo(&printer));
    EXPECT_EQ(link.failedFile(), chosen);
    EXPECT_EQ(disk.listing(), "");
}

// Not a full disk: the preview draws its pages on the same printer that later
// prints to the file, and only the printout writes it.
TEST(PrintToFile, ThePreviewWritesNoFileAndItsPrintoutAWholeOne)
{
    QTemporaryDir dir;
    ItemGrid items(40);
    kvui::PrintLink link;
    link.setView(&items.grid);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = dir.filePath(QStringLiteral("预览.pdf"));
    printer.setOutputFileName(file);
    QPrintPreviewWidget preview(&printer);
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, &link, [&link](QPrinter* p) { link.printTo(p); });
    preview.updatePreview();
    EXPECT_GE(preview.pageCount(), 1);
    EXPECT_FALSE(QFile::exists(file));
    preview.print();
    const QByteArray pdf = contentOf(file);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(link.failedFile().isEmpty());
}

TEST(FullDisk, TheManualToolFailsAndLeavesNoFile)
{
    SmallDisk disk(256);
    KV_SKIP_WITHOUT(disk);
    ASSERT_TRUE(disk.fill(64 * 1024));
    QProcess manual;
    manual.start(tool("korvane-manual"),
                 {QStringLiteral(KORVANE_MANUAL_SOURCE), disk.filePath(QStringLiteral("Korvane-用户手册.pdf"))});
    ASSERT_TRUE(manual.waitForFinished(120000)) << manual.errorString().toStdString();
    EXPECT_NE(manual.exitCode(), 0);
    EXPECT_EQ(disk.listing(), "");
}

TEST(FullDisk, TheDemoLoginToolFailsAndSpoilsNoSettings)
{
    SmallDisk disk;
    KV_SKIP_WITHOUT(disk);
    // settings written before, then the disk fills up
    const QByteArray before("[Connect]\nSilent=0\n");
    ASSERT_TRUE(kvos::WriteWholeFile(disk.filePath(QStringLiteral("Korvane.ini")), before));
    ASSERT_TRUE(disk.fill());
    QTemporaryDir elsewhere;
    QProcess login;
    login.start(tool("korvane-demo-login"), {disk.path(), elsewhere.filePath(QStringLiteral("demo.kvdb")), "plan01"});
    ASSERT_TRUE(login.waitForFinished(60000)) << login.errorString().toStdString();
    EXPECT_NE(login.exitCode(), 0);
    EXPECT_EQ(disk.listing(), "Korvane.ini");
    EXPECT_EQ(contentOf(disk.filePath(QStringLiteral("Korvane.ini"))), before);
}

TEST(FullDisk, ANewAccountSetOrACopyOfOneFailsAndLeavesNoFile)
{
    SmallDisk disk(256);
    KV_SKIP_WITHOUT(disk);
    ASSERT_TRUE(disk.fill(64 * 1024));
    QProcess newdb;
    newdb.start(tool("korvane-newdb"), {disk.filePath(QStringLiteral("新账套.kvdb"))});
    ASSERT_TRUE(newdb.waitForFinished(120000)) << newdb.errorString().toStdString();
    EXPECT_NE(newdb.exitCode(), 0);
    EXPECT_EQ(disk.listing(), "");

    // an account set larger than the room left, copied onto the disk
    QTemporaryDir dir;
    auto source = kvtsql::Connection::create(dir.filePath(QStringLiteral("source.kvdb")));
    ASSERT_TRUE(source->execute(QStringLiteral("create table T (a int, b varchar(2000))")).errors.isEmpty());
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(source->execute(QStringLiteral("insert T (a, b) values (%1, '%2')").arg(i).arg(QString(2000, u'x')))
                        .errors.isEmpty());
    EXPECT_THROW(source->copyTo(disk.filePath(QStringLiteral("副本.kvdb"))), kvtsql::SqlException);
    EXPECT_EQ(disk.listing(), "");
}
