// A grid exported as a workbook (.xls), an XML spreadsheet and an HTML page is
// opened by a spreadsheet program no one here wrote (LibreOffice Calc,
// headless) and read back value by value: numbers stay numbers, codes with
// leading zeros and number-like texts stay texts, dates stay dates, empty
// cells stay empty, Chinese and long texts arrive whole.
#include "CalcReadBack.h"
#include "untGridExportLink.h"

#include "BandedGrid.h"
#include "DataSource.h"
#include "DisplayFormat.h"
#include "ExportWriter.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kvui;

namespace {

// An item list as the views show it: codes as texts, quantities and prices
// with the views' number format (thousands separated, up to 8 decimals),
// dates, date-times and remarks.
class SpreadsheetRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString longText =
            QStringLiteral("长文本: ") + QStringLiteral("物料需求计划按提前期展开, 缺料时生成采购建议 (MRP run 2026); ").repeated(12).trimmed();
        const QList<QVariantList> records = {
            {"000457", "螺栓 M8×20", 1234.5678, -5.25, QDate(2026, 3, 9), QDateTime(QDate(2026, 3, 9), QTime(8, 30)), "普通"},
            {"00123", "垫圈", -0.001, 12.345, QVariant(), QVariant(), QVariant()},
            {"1E5", "六角螺母", 1000.0, 0.0, QDate(1899, 12, 30), QDateTime(QDate(2027, 12, 31), QTime(23, 59, 59)), longText},
            {"0.50", "TRUE", 123456789.125, -1234567.5, QDate(2000, 2, 29), QVariant(), "=1+2"},
            {"A-001", "", -0.5, 99999.99999999, QDate(2031, 1, 1), QDateTime(QDate(2026, 1, 1), QTime(0, 0, 1)), "12%"},
        };
        source = std::make_unique<StaticDataSource>(
            QStringList{"No", "Name", "Qty", "Price", "Due", "Stamp", "Note"},
            QList<int>{QMetaType::QString, QMetaType::QString, QMetaType::Double, QMetaType::Double, QMetaType::QDate,
                       QMetaType::QDateTime, QMetaType::QString});
        for (const QVariantList& r : records)
            source->appendRecord(r);
        grid = std::make_unique<BandedGrid>();
        grid->addBand("物料");
        grid->setShowBandHeaders(false);
        const QStringList captions{"编码", "名称", "数量", "单价", "交货日期", "时间", "备注"};
        for (int i = 0; i < captions.size(); ++i) {
            Column* c = grid->addColumn(captions[i], source->fieldName(i));
            if (i == 2 || i == 3)
                c->displayTextHook = [](const RowRef&, const QVariant& v, QString& text) {
                    text = v.isNull() ? QString() : formatFloat("###,###,###,##0.########", v.toDouble());
                };
        }
        grid->setDataSource(source.get());

        // What the sheet must hold: the captions, then per record the texts as
        // texts, numbers other than 0 as numbers, dates other than the zero
        // date as dates; the rest empty.
        QVariantList header;
        for (const QString& c : captions)
            header.append(c);
        expected.append(header);
        for (const QVariantList& r : records) {
            QVariantList row;
            for (int i = 0; i < r.size(); ++i) {
                const QVariant& v = r[i];
                if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())
                    || (v.typeId() == QMetaType::Double && v.toDouble() == 0)
                    || (v.typeId() == QMetaType::QDate && v.toDate() == QDate(1899, 12, 30)))
                    row.append(QVariant());
                else
                    row.append(v);
            }
            while (!row.isEmpty() && !row.last().isValid())
                row.removeLast();
            expected.append(row);
        }
    }

    // Every difference between what Calc read and what the sheet must hold.
    QStringList differences(const QString& AWhat, const QList<QVariantList>& ARows) const
    {
        QStringList found;
        if (ARows.size() != expected.size())
            found << QStringLiteral("%1: %2 rows instead of %3").arg(AWhat).arg(ARows.size()).arg(expected.size());
        for (int r = 0; r < std::min(ARows.size(), expected.size()); ++r)
            for (int c = 0; c < std::max(ARows[r].size(), expected[r].size()); ++c) {
                const QVariant e = expected[r].value(c), v = ARows[r].value(c);
                if (!SameCalcValue(e, v))
                    found << QStringLiteral("%1, row %2, column %3: %4 read as %5")
                                 .arg(AWhat)
                                 .arg(r + 1)
                                 .arg(c + 1)
                                 .arg(DescribeCalcValue(e), DescribeCalcValue(v));
            }
        return found;
    }

    QTemporaryDir dir;
    std::unique_ptr<StaticDataSource> source;
    std::unique_ptr<BandedGrid> grid;
    QList<QVariantList> expected;
};

} // namespace

TEST_F(SpreadsheetRoundTrip, CalcReadsEveryValueOfEachKindOfExport)
{
    ASSERT_FALSE(CalcProgram().isEmpty()) << "soffice not found (scripts/deps.sh installs libreoffice-calc-nogui)";
    // names of their own: Calc names each converted file after its source
    const QString xls = dir.filePath("工作簿.xls"), xml = dir.filePath("表格.xml"), html = dir.filePath("网页.html");
    ExportGridAsExcel(xls, grid.get(), true, true, true, "xls");
    ExportGridAsXml(xml, grid.get(), true, true, "xml");
    ExportGridAsHtml(html, grid.get(), true, true, "html");

    QElapsedTimer timer;
    timer.start();
    // The workbook and the XML spreadsheet as Calc recognises them; the page as
    // Calc opens an HTML document, and as its web-page query reads one.
    const QString profile = dir.filePath("calc-profile");
    struct Read {
        QString what, filter, file, outDir;
    };
    const QList<Read> reads = {
        {"xls", "", xls, dir.filePath("calc")},
        {"xml", "", xml, dir.filePath("calc")},
        {"html (HTML document)", "HTML (StarCalc)", html, dir.filePath("calc-html")},
        {"html (web page query)", "calc_HTML_WebQuery", html, dir.filePath("calc-query")},
    };
    ASSERT_EQ(ConvertWithCalc({xls, xml}, QString(), QStringLiteral("fods"), reads[0].outDir, profile), QString());
    ASSERT_EQ(ConvertWithCalc({html}, reads[2].filter, QStringLiteral("fods"), reads[2].outDir, profile), QString());
    ASSERT_EQ(ConvertWithCalc({html}, reads[3].filter, QStringLiteral("fods"), reads[3].outDir, profile), QString());
    std::printf("[ Calc     ] three conversions took %lld ms\n", static_cast<long long>(timer.elapsed()));

    QStringList found;
    for (const Read& read : reads) {
        QString error;
        const QList<QVariantList> rows =
            ReadFlatSpreadsheet(QDir(read.outDir).filePath(QFileInfo(read.file).completeBaseName() + ".fods"), &error);
        EXPECT_TRUE(error.isEmpty()) << read.what.toStdString() << ": " << error.toStdString();
        found << differences(read.what, rows);
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// Calc reads the workbook's cut text as its first 32,767 characters (less a
// half character at the end) and the text file's small numbers as the numbers
// the grid shows, written in plain digits.
TEST(SpreadsheetLimits, CalcReadsTheCutTextAndTheTextFilesNumbers)
{
    ASSERT_FALSE(CalcProgram().isEmpty()) << "soffice not found (scripts/deps.sh installs libreoffice-calc-nogui)";
    QTemporaryDir dir;
    // a character of two halves across the limit: the cut keeps neither half
    const QString longText = QString(kvui::XlsCellTextLimit - 1, u'说') + QStringLiteral("\U00020000") + QStringLiteral("尾").repeated(10);
    StaticDataSource source(QStringList{"No", "Qty"}, QList<int>{QMetaType::QString, QMetaType::Double});
    source.appendRecord({"A", -0.000001});
    source.appendRecord({"B", 0.0000000125});
    source.appendRecord({longText, 1.5});
    BandedGrid grid;
    grid.addBand("物料");
    grid.setShowBandHeaders(false);
    grid.addColumn("编码", "No");
    grid.addColumn("数量", "Qty")->displayTextHook = [](const RowRef&, const QVariant& v, QString& text) {
        text = v.isNull() ? QString() : formatFloat("###,###,###,##0.##########", v.toDouble());
    };
    grid.setDataSource(&source);
    const QString xls = dir.filePath("截断.xls"), txt = dir.filePath("文本.txt");
    kvui::ExportCutCells cut;
    ExportGridAsExcel(xls, &grid, true, true, true, "xls");
    ExportGridAsText(txt, &grid, true, true, QString(), QString(), QString(), "txt");
    EXPECT_EQ(cut.cells, QStringList({"A4"}));
    const QString profile = dir.filePath("calc-profile");
    ASSERT_EQ(ConvertWithCalc({xls}, QString(), QStringLiteral("fods"), dir.filePath("xls"), profile), QString());
    // tab separated, UTF-8, from the first line
    ASSERT_EQ(ConvertWithCalc({txt}, QStringLiteral("Text - txt - csv (StarCalc):9,34,76,1"), QStringLiteral("fods"),
                              dir.filePath("txt"), profile),
              QString());
    for (const QString& read : {QStringLiteral("xls/截断.fods"), QStringLiteral("txt/文本.fods")}) {
        SCOPED_TRACE(read.toStdString());
        QString error;
        const QList<QVariantList> rows = ReadFlatSpreadsheet(dir.filePath(read), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(rows.size(), 4);
        EXPECT_TRUE(SameCalcValue(-0.000001, rows[1].value(1))) << DescribeCalcValue(rows[1].value(1)).toStdString();
        EXPECT_TRUE(SameCalcValue(0.0000000125, rows[2].value(1))) << DescribeCalcValue(rows[2].value(1)).toStdString();
        const QString text = rows[3].value(0).toString();
        EXPECT_EQ(text, read.startsWith("xls") ? longText.left(kvui::XlsCellTextLimit - 1) : longText) << text.size();
    }
    QFile file(txt);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral("A\t-0.000001\r\nB\t0.0000000125\r\n"))) << written.left(80).toStdString();
}
