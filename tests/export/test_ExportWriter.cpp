#include "ExportTestSupport.h"
#include "ExportWriter.h"
#include "XlsReadBack.h"

#include <QDate>
#include <cmath>
#include <limits>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace kvui;

TEST(ExportScale, ArrangesEdgesIntoIntervalsAndMapsSpans)
{
    ExportScale s;
    for (int v : {30, 0, 10, 30, 10, 55})
        s.add(v);
    s.arrange();
    ASSERT_EQ(s.count(), 4);
    EXPECT_EQ(s.visibleCount(), 3);
    EXPECT_EQ(s.delta(2), 25);
    int first = -1, last = -1;
    ASSERT_TRUE(s.span(10, 55, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    EXPECT_FALSE(s.span(10, 10, first, last));
    ExportScale empty;
    empty.add(0);
    empty.arrange();
    EXPECT_EQ(empty.visibleCount(), 0);
}

TEST(ExportWriter, EqualStylesShareOneIndex)
{
    QTemporaryDir dir;
    auto p = ExportProvider::create(ExportXml, dir.filePath("a.xml"));
    ExportCellStyle a = DefaultCellStyle();
    a.bold = true;
    ExportCellStyle b = a;
    const int ia = p->registerStyle(a);
    EXPECT_EQ(p->registerStyle(b), ia);
    b.borders[2] = ExportBorder{1, Qt::red};
    EXPECT_NE(p->registerStyle(b), ia);
}

TEST(ExportWriter, UnknownKindAndUnwritableFileRaise)
{
    EXPECT_THROW(ExportProvider::create(9, "/tmp/x.bin"), ExportError);
    auto p = ExportProvider::create(ExportText, "/nonexistent-dir/sub/a.txt");
    p->setRange(1, 1);
    EXPECT_THROW(p->commit(), ExportError);
}

// One sheet with a merged title, a number, a date, an empty cell and texts that
// need escaping, written as each kind and read back.
static void FillSheet(ExportProvider& p)
{
    p.setRange(3, 2);
    ExportCellStyle title = DefaultCellStyle();
    title.bold = true;
    title.brushColor = QColor(0xff, 0xee, 0xdd);
    p.setCellValue(0, 0, QStringLiteral("<物料> & \"清单\""));
    p.setCellStyle(0, 0, 2, 0, p.registerStyle(title));
    p.setCellValue(0, 1, 1234.5);
    p.setCellValue(1, 1, QDate(2026, 3, 9));
    p.setColumnWidth(0, 80);
    p.setRowHeight(1, 24);
}

TEST(ExportWriter, XmlWorkbookKeepsKindsOfValuesAndMerges)
{
    QTemporaryDir dir;
    auto p = ExportProvider::create(ExportXml, dir.filePath("a.xml"));
    FillSheet(*p);
    p->commit();
    QString error;
    const QList<XmlCell> cells = ReadXmlCells(dir.filePath("a.xml"), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells[0].data, "<物料> & \"清单\"");
    EXPECT_EQ(cells[0].mergeAcross, 2);
    EXPECT_EQ(cells[1].type, "Number");
    EXPECT_EQ(cells[1].data, "1234.5");
    EXPECT_EQ(cells[2].type, "DateTime");
    EXPECT_EQ(cells[2].data, "2026-03-09T00:00:00.000");
    EXPECT_TRUE(cells[2].style.endsWith('d'));
    EXPECT_TRUE(cells[3].data.isEmpty());
    const QString text = ReadExported(dir.filePath("a.xml"));
    EXPECT_TRUE(text.contains("<Column ss:Width=\"60.00\"/>"));
    EXPECT_TRUE(text.contains("ss:Height=\"18.00\""));
    EXPECT_TRUE(text.contains("ss:Bold=\"1\""));
    EXPECT_TRUE(text.contains("ss:Color=\"#FFEEDD\""));
}

TEST(ExportWriter, HtmlPageSpansMergedCells)
{
    QTemporaryDir dir;
    auto p = ExportProvider::create(ExportHtml, dir.filePath("a.html"));
    FillSheet(*p);
    p->commit();
    const QString html = ReadExported(dir.filePath("a.html"));
    EXPECT_TRUE(html.contains(">&lt;物料&gt; &amp; &quot;清单&quot;</td>")) << html.toStdString();
    EXPECT_TRUE(html.contains("colspan=\"3\""));
    EXPECT_TRUE(html.contains(">1234.5</td>"));
    EXPECT_TRUE(html.contains(">2026/03/09</td>"));
    EXPECT_EQ(html.count("<tr"), 2);
    // Columns start at the grid's widths but grow to whole values: nothing is cut off.
    EXPECT_FALSE(html.contains("overflow: hidden"));
    EXPECT_FALSE(html.contains("table-layout: fixed"));
}

// A spreadsheet program gives a style without a number format the one of the
// style before it (a date format): every style says its own.
TEST(ExportWriter, XmlWorkbookStylesEachStateTheirNumberFormat)
{
    QTemporaryDir dir;
    auto p = ExportProvider::create(ExportXml, dir.filePath("a.xml"));
    FillSheet(*p);
    p->commit();
    QFile f(dir.filePath("a.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QMap<QString, QString> formats;   // style ID -> format
    QString style;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Style")) {
            style = xml.attributes().value("ss:ID").toString();
            formats.insert(style, QString());
        } else if (xml.isStartElement() && xml.name() == QLatin1String("NumberFormat")) {
            formats[style] = xml.attributes().value("ss:Format").toString();
        }
    }
    ASSERT_FALSE(formats.isEmpty());
    for (auto it = formats.cbegin(); it != formats.cend(); ++it)
        EXPECT_FALSE(it.value().isEmpty()) << "style " << it.key().toStdString() << " has no number format";
    // numbers and texts in the general format, dates in a date format
    const QList<XmlCell> cells = ReadXmlCells(dir.filePath("a.xml"));
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(formats.value(cells[1].style), "General");
    EXPECT_EQ(formats.value(cells[2].style), "yyyy/mm/dd");
}

// Database texts may hold characters XML forbids; a strict reader must still
// take the file, and the page shows the same text.
TEST(ExportWriter, XmlAndHtmlReplaceCharactersXmlForbids)
{
    const QString raw = QStringLiteral("A") + QChar(0xFFFE) + QStringLiteral("B") + QChar(0xFFFF) + QStringLiteral("C")
                        + QChar(0xD800) + QStringLiteral("D") + QChar(0x01) + QStringLiteral("E") + QChar(0xDC00)
                        + QStringLiteral("😀料");
    const QString clean = QStringLiteral("A\uFFFDB\uFFFDC\uFFFDD E\uFFFD😀料");
    QTemporaryDir dir;
    for (int kind : {ExportXml, ExportHtml}) {
        const QString file = dir.filePath(kind == ExportXml ? "a.xml" : "a.html");
        auto p = ExportProvider::create(kind, file);
        p->setRange(1, 1);
        p->setCellValue(0, 0, raw);
        p->commit();
        const QString text = ReadExported(file);
        for (char16_t forbidden : {char16_t(0xFFFE), char16_t(0xFFFF), char16_t(0x01)})
            EXPECT_FALSE(text.contains(QChar(forbidden))) << file.toStdString();
        EXPECT_TRUE(text.contains(clean)) << text.toStdString();
    }
    QString error;
    const QList<XmlCell> cells = ReadXmlCells(dir.filePath("a.xml"), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(cells.size(), 1);
    EXPECT_EQ(cells[0].data, clean);
}

// A spreadsheet program opening the page guesses each cell's kind from its
// text unless the cell says it: texts are marked as texts, dates as dates with
// their value, numbers with theirs; an empty cell holds nothing.
TEST(ExportWriter, HtmlPageMarksTextsDatesNumbersAndEmptyCells)
{
    QTemporaryDir dir;
    auto p = ExportProvider::create(ExportHtml, dir.filePath("a.html"));
    p->setRange(5, 1);
    p->setCellValue(0, 0, QStringLiteral("000457"));
    p->setCellValue(1, 0, QDate(2026, 3, 9));
    p->setCellValue(2, 0, QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
    p->setCellValue(3, 0, -5.25);
    p->commit();
    const QString html = ReadExported(dir.filePath("a.html"));
    EXPECT_TRUE(html.contains("<td class=\"s0-text\" sdnum=\"1033;0;@\">000457</td>")) << html.toStdString();
    EXPECT_TRUE(html.contains(".s0-text {") && html.contains("mso-number-format: \"\\@\"; }"));
    EXPECT_TRUE(html.contains("<td class=\"s0-date\" sdval=\"46090\" sdnum=\"1033;0;YYYY-MM-DD\">2026/03/09</td>"));
    EXPECT_TRUE(html.contains("sdval=\"46090.5\" sdnum=\"1033;0;YYYY-MM-DD HH:MM:SS\">2026/03/09 12:00:00</td>"));
    EXPECT_TRUE(html.contains("<td class=\"s0\" sdval=\"-5.25\" sdnum=\"1033;0;General\">-5.25</td>"));
    EXPECT_TRUE(html.contains("<td class=\"s0\"></td>"));
    EXPECT_FALSE(html.contains("&nbsp;"));
}

TEST(ExportWriter, TextFileUsesSeparatorsAndKeepsRowsWhole)
{
    QTemporaryDir dir;
    {
        auto p = ExportProvider::create(ExportText, dir.filePath("a.txt"));
        FillSheet(*p);
        p->setCellValue(2, 1, QStringLiteral("两\n行\t文本"));
        p->commit();
        const QList<QStringList> rows = ReadTextCells(dir.filePath("a.txt"));
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0], QStringList({"<物料> & \"清单\"", "", ""}));
        EXPECT_EQ(rows[1], QStringList({"1234.5", "2026/03/09", "两 行 文本"}));
    }
    {
        auto p = ExportProvider::create(ExportText, dir.filePath("b.txt"));
        ASSERT_TRUE(p->supportsSeparators());
        for (const char* s : {";", "[", "]"})
            p->addSeparator(s);
        FillSheet(*p);
        p->commit();
        const QList<QStringList> rows = ReadTextCells(dir.filePath("b.txt"), ";");
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1], QStringList({"[1234.5]", "[2026/03/09]", "[]"}));
    }
}

TEST(ExportWriter, ExcelWorkbookReadsBackWithValuesAndTypes)
{
    QTemporaryDir dir;
    auto p = ExportProvider::create(ExportXls, dir.filePath("a.xls"));
    FillSheet(*p);
    p->commit();
    const XlsSheet sheet = ReadXlsSheet(dir.filePath("a.xls"));
    ASSERT_EQ(sheet.error, 0);
    ASSERT_EQ(sheet.rows.size(), 2);
    EXPECT_EQ(sheet.at(0, 0).toString(), "<物料> & \"清单\"");
    EXPECT_EQ(sheet.at(1, 0).toDouble(), 1234.5);
    EXPECT_EQ(sheet.at(1, 1).toDate(), QDate(2026, 3, 9));
    EXPECT_FALSE(sheet.at(1, 2).isValid());
}

TEST(ExportWriter, LargeExcelWorkbookWithManyStringsAndColours)
{
    // Enough shared strings to need continuation records, more colours than the
    // palette holds and more styles than a workbook's cell formats.
    QTemporaryDir dir;
    auto p = ExportProvider::create(ExportXls, dir.filePath("big.xls"));
    const int rows = 4500;
    p->setRange(3, rows);
    for (int r = 0; r < rows; ++r) {
        p->setCellValue(0, r, QStringLiteral("物料名称%1-%2").arg(r).arg(QString(r % 7, u'长')));
        p->setCellValue(1, r, r * 1.5);
        ExportCellStyle s = DefaultCellStyle();
        s.brushColor = QColor(r % 256, r / 256, 200);
        p->setCellStyle(2, r, p->registerStyle(s));
    }
    p->commit();
    const XlsSheet sheet = ReadXlsSheet(dir.filePath("big.xls"));
    ASSERT_EQ(sheet.error, 0);
    ASSERT_EQ(sheet.rows.size(), rows);
    for (int r : {0, 1, 1234, rows - 1}) {
        EXPECT_EQ(sheet.at(r, 0).toString(), QStringLiteral("物料名称%1-%2").arg(r).arg(QString(r % 7, u'长')));
        EXPECT_EQ(sheet.at(r, 1).toDouble(), r * 1.5);
    }
}

TEST(ExportWriter, ExcelWorkbookBeyondTheSheetLimitsRaises)
{
    QTemporaryDir dir;
    auto p = ExportProvider::create(ExportXls, dir.filePath("wide.xls"));
    p->setRange(257, 1);
    EXPECT_THROW(p->commit(), ExportError);
    EXPECT_FALSE(QFile::exists(dir.filePath("wide.xls")));
}

// A text file writes numbers in plain digits as the views show them, never
// with an exponent; the other formats' number texts follow.
TEST(ExportWriter, NumberTextsNeverUseAnExponent)
{
    QTemporaryDir dir;
    const QList<QPair<QVariant, QString>> cases = {
        {-0.000001, "-0.000001"},         {0.00000012345, "0.00000012345"}, {1e-12, "0.000000000001"},
        {1.5e20, "150000000000000000000"}, {1234.5678, "1234.5678"},        {-5.25, "-5.25"},
        {123456789012345.0, "123456789012345"}, {qlonglong(42), "42"},
    };
    auto p = ExportProvider::create(ExportText, dir.filePath("n.txt"));
    p->setRange(1, int(cases.size()));
    for (int r = 0; r < cases.size(); ++r)
        p->setCellValue(0, r, cases[r].first);
    p->commit();
    const QList<QStringList> rows = ReadTextCells(dir.filePath("n.txt"));
    ASSERT_EQ(rows.size(), cases.size());
    for (int r = 0; r < cases.size(); ++r)
        EXPECT_EQ(rows[r].value(0), cases[r].second) << r;

    auto x = ExportProvider::create(ExportXml, dir.filePath("n.xml"));
    x->setRange(1, 1);
    x->setCellValue(0, 0, -0.000001);
    x->commit();
    EXPECT_TRUE(ReadExported(dir.filePath("n.xml")).contains("<Data ss:Type=\"Number\">-0.000001</Data>"));
}

// A float that is no number (not a number, infinite) goes out as the text the
// grid shows for it, never as a number cell: "nan" in a number cell makes the
// workbook one that spreadsheet programs refuse to open.
TEST(ExportWriter, AFloatThatIsNoNumberGoesOutAsText)
{
    QTemporaryDir dir;
    const double odd[] = {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    auto x = ExportProvider::create(ExportXml, dir.filePath("odd.xml"));
    x->setRange(4, 1);
    for (int c = 0; c < 3; ++c)
        x->setCellValue(c, 0, odd[c]);
    x->setCellValue(3, 0, 2.5);
    x->commit();
    const QString xml = ReadExported(dir.filePath("odd.xml"));
    EXPECT_EQ(xml.count(QStringLiteral("ss:Type=\"Number\"")), 1) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<Data ss:Type=\"String\">nan</Data>"))) << xml.toStdString();

    auto h = ExportProvider::create(ExportHtml, dir.filePath("odd.html"));
    h->setRange(1, 1);
    h->setCellValue(0, 0, std::nan(""));
    h->commit();
    EXPECT_FALSE(ReadExported(dir.filePath("odd.html")).contains(QStringLiteral("sdval=\"nan\"")));

    auto p = ExportProvider::create(ExportXls, dir.filePath("odd.xls"));
    p->setRange(2, 1);
    p->setCellValue(0, 0, std::nan(""));
    p->setCellValue(1, 0, 2.5);
    p->commit();
    const XlsSheet sheet = ReadXlsSheet(dir.filePath("odd.xls"));
    ASSERT_EQ(sheet.error, 0);
    EXPECT_EQ(sheet.at(0, 0).toString(), "nan");
    EXPECT_EQ(sheet.at(0, 1).toDouble(), 2.5);
}

// A text longer than an .xls cell holds is cut to the limit, and the workbook
// names the cells it cut to whoever listens; a text of the limit and the
// other formats cut nothing.
TEST(ExportWriter, ExcelWorkbookNamesTheCellsItCuts)
{
    QTemporaryDir dir;
    const QString longText = QString(XlsCellTextLimit + 10, u'长');
    // a character of two halves across the limit
    const QString straddling = QString(XlsCellTextLimit - 1, u'a') + QStringLiteral("\U00020000") + QStringLiteral("bc");
    const QString exact = QString(XlsCellTextLimit, u'x');
    ExportCutCells outer;
    ExportCutCells heard;
    {
        auto p = ExportProvider::create(ExportXls, dir.filePath("cut.xls"));
        p->setRange(30, 3);
        p->setCellValue(0, 0, QStringLiteral("短"));
        p->setCellValue(1, 2, longText);
        p->setCellValue(27, 1, straddling);
        p->setCellValue(2, 0, exact);
        p->commit();
        EXPECT_EQ(p->cutCells(), QStringList({"AB2", "B3"}));
    }
    EXPECT_EQ(heard.cells, QStringList({"AB2", "B3"}));
    EXPECT_TRUE(outer.cells.isEmpty());
    // FreeXL cannot read texts this long (continued over several records):
    // the Calc test reads the cut text back.
    EXPECT_GT(QFileInfo(dir.filePath("cut.xls")).size(), 3 * XlsCellTextLimit);

    heard.cells.clear();
    auto x = ExportProvider::create(ExportXml, dir.filePath("whole.xml"));
    x->setRange(1, 1);
    x->setCellValue(0, 0, longText);
    x->commit();
    EXPECT_TRUE(x->cutCells().isEmpty());
    EXPECT_TRUE(heard.cells.isEmpty());
    EXPECT_EQ(CellAddress(0, 0), "A1");
    EXPECT_EQ(CellAddress(25, 9), "Z10");
    EXPECT_EQ(CellAddress(26, 0), "AA1");
    EXPECT_EQ(CellAddress(255, 65535), "IV65536");
}
