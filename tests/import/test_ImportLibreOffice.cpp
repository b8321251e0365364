// Workbooks written by a spreadsheet program no one here wrote: the test
// writes a flat OpenDocument sheet (typed values, dates and times, Booleans,
// formulas, merged cells, two sheets with Chinese names), LibreOffice Calc
// turns it into an .xls workbook (`soffice --headless --convert-to`, a profile
// of its own, a time-out), and the Excel source imports it through the import
// dialog, checked value by value.
#include "CalcConvert.h"
#include "ExcelImportDriver.h"
#include "ScriptedMessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace exceltest;

namespace {

// Head declares the namespaces and five cell styles: ce1 to ce5 tie cells to the data styles N1 to
// N5 (date, short time, Boolean, date with time, time with seconds). The rows refer to these style
// names, so each of them shapes how some cell is shown after conversion.
const QString Head = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
 <number:time-style style:name="N2"><number:hours/><number:text>:</number:text><number:minutes number:style="long"/></number:time-style>
 <number:boolean-style style:name="N3"><number:boolean/></number:boolean-style>
 <number:date-style style:name="N4"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/><number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:date-style>
 <number:time-style style:name="N5"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:time-style>
 <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
 <style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2"/>
 <style:style style:name="ce3" style:family="table-cell" style:data-style-name="N3"/>
 <style:style style:name="ce4" style:family="table-cell" style:data-style-name="N4"/>
 <style:style style:name="ce5" style:family="table-cell" style:data-style-name="N5"/>
</office:automatic-styles>
<office:body><office:spreadsheet>
)");
// Tail closes exactly the three elements Head leaves open (spreadsheet, body, document), so Head,
// the tables and Tail together make one complete document.
const QString Tail = QStringLiteral("</office:spreadsheet></office:body></office:document>\n");

// Builds a string cell. `more` goes first into the start tag, for attributes such as column or row
// spans; %1 is `more` and %2 is the text. An empty `more` only leaves an extra space in the tag.
QString text(const QString& t, const QString& more = QString())
{
    return QStringLiteral("<table:table-cell %1 office:value-type=\"string\"><text:p>%2</text:p></table:table-cell>").arg(more, t);
}
// The value is passed as text, so it reaches the file exactly as written, for example "1E+15" or
// "12.345", with no rounding from a double.
QString number(const QString& v, const QString& more = QString())
{
    return QStringLiteral("<table:table-cell %1 office:value-type=\"float\" office:value=\"%2\"/>").arg(more, v);
}
QString row(const QStringList& cells)
{
    return QStringLiteral("<table:table-row>") + cells.join(QString()) + QStringLiteral("</table:table-row>\n");
}
// A cell with no value type. The expected records want null wherever one of these sits.
const QString Empty = QStringLiteral("<table:table-cell/>");
// Each cell hidden by a span needs one of these, or the later cells of the row shift left. G2
// spans two columns, so H2 is Covered; A3 spans two rows, so A4 is Covered.
const QString Covered = QStringLiteral("<table:covered-table-cell/>");

// Thirty numbered sentences, with the index padded to two digits (00 to 29). This gives a text far
// longer than any other cell, and the second record compares it whole.
QString longText()
{
    QString t;
    for (int i = 0; i < 30; ++i)
        t += QStringLiteral("第%1段说明文字。").arg(i, 2, 10, QLatin1Char('0'));
    return t;
}

// The sheet 需求明细: codes with leading zeros, numbers, a date column (one
// date written as ISO text), times, Booleans, formulas, a group merged down
// A3:A4 and a note merged across G2:H2; and 第二页, a second small table.
QString flatSheet()
{
    QString s = Head;
    s += QStringLiteral("<table:table table:name=\"需求明细\">\n");
    s += row({text("单据编号"), text("数量"), text("日期"), text("时间"), text("确认"), text("金额"), text("备注"), text("说明")});
    // Row 2 of the sheet. The formula's cached value is worked by hand: B2*2 = 12.345*2 = 24.69.
    s += row({text("000457"), number("12.345"),
              "<table:table-cell table:style-name=\"ce1\" office:value-type=\"date\" office:date-value=\"2027-03-08\"/>",
              "<table:table-cell table:style-name=\"ce2\" office:value-type=\"time\" office:time-value=\"PT09H05M00S\"/>",
              "<table:table-cell table:style-name=\"ce3\" office:value-type=\"boolean\" office:boolean-value=\"true\"/>",
              "<table:table-cell table:formula=\"of:=[.B2]*2\" office:value-type=\"float\" office:value=\"24.69\"/>",
              text("中文备注", "table:number-columns-spanned=\"2\""), Covered});
    // In this row C3 is a plain string cell holding an ISO date, and the formula gives -5.25*2 =
    // -10.5.
    s += row({text("合并", "table:number-rows-spanned=\"2\""), number("-5.25"), text("2027-03-09"),
              "<table:table-cell table:style-name=\"ce5\" office:value-type=\"time\" office:time-value=\"PT23H59M59S\"/>",
              "<table:table-cell table:style-name=\"ce3\" office:value-type=\"boolean\" office:boolean-value=\"false\"/>",
              "<table:table-cell table:formula=\"of:=[.B3]*2\" office:value-type=\"float\" office:value=\"-10.5\"/>",
              text(longText()), text("说明")});
    // This row has only six cells, so G4 and H4 are absent and are expected as null. The cached
    // sum is 12.345 - 5.25 + 1E+15 = 1000000000000007.095.
    s += row({Covered, number("1E+15"),
              "<table:table-cell table:style-name=\"ce4\" office:value-type=\"date\" office:date-value=\"2027-12-31T18:30:00\"/>",
              Empty, "<table:table-cell table:style-name=\"ce3\" office:value-type=\"boolean\" office:boolean-value=\"true\"/>",
              "<table:table-cell table:formula=\"of:=SUM([.B2:.B4])\" office:value-type=\"float\" office:value=\"1000000000000007.095\"/>"});
    // B5 is 0, so the formula's cached value is 0*2 = 0.
    s += row({text("00123"), number("0"), Empty, Empty,
              "<table:table-cell table:style-name=\"ce3\" office:value-type=\"boolean\" office:boolean-value=\"false\"/>",
              "<table:table-cell table:formula=\"of:=[.B5]*2\" office:value-type=\"float\" office:value=\"0\"/>"});
    s += QStringLiteral("</table:table>\n<table:table table:name=\"第二页\">\n");
    s += row({text("物料代码"), text("计划数量")});
    s += row({text("IFG-1001"), number("3")});
    s += row({text("齿轮-02"), number("0.5")});
    s += QStringLiteral("</table:table>\n");
    return s + Tail;
}

// Converts a file with LibreOffice into an .xls workbook beside it; the path
// of the workbook, or an empty text with the reason.
QString convertToXls(const QString& source, const QString& profile, QString& why)
{
    // The workbook is written next to the source, so its path comes from the source's directory
    // and complete base name: 需求.fods gives dir/需求.xls.
    const QString dir = QFileInfo(source).absolutePath();
    why = ConvertWithCalc({source}, QString(), QStringLiteral("xls:MS Excel 97"), dir, profile);
    return why.isEmpty() ? dir + u'/' + QFileInfo(source).completeBaseName() + QStringLiteral(".xls") : QString();
}

// Builds the expected date-time values. Cells that hold only a time are expected as that time on
// 1899-12-30.
QVariant at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

TEST(ImportLibreOffice, WorkbooksWrittenByLibreOfficeImportValueByValue)
{
    // The temporary directory holds the source, the converted workbook and the profile, and it is
    // removed when the test ends.
    QTemporaryDir dir;
    const QString fods = dir.filePath(QStringLiteral("需求.fods"));
    {
        QFile f(fods);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(flatSheet().toUtf8());
    }
    QString why;
    const QString xls = convertToXls(fods, dir.filePath(QStringLiteral("profile")), why);
    ASSERT_FALSE(xls.isEmpty()) << why.toStdString();

    Received received;
    // The fields follow the header columns A to H in order, each named after its header.
    auto dlg = excelDialog({field(QStringLiteral("单据编号"), 256, 1), field(QStringLiteral("数量"), 5, 1),
                            field(QStringLiteral("日期"), 7, 0), field(QStringLiteral("时间"), 7, 0),
                            field(QStringLiteral("确认"), 11, 0), field(QStringLiteral("金额"), 5, 0),
                            field(QStringLiteral("备注"), 256, 0), field(QStringLiteral("说明"), 256, 0)},
                           received);
    define(*dlg, xls, 0, nullptr);
    TImportExcel* src = excel(*dlg);
    // The workbook is read through the definer, which is the same content the dialog shows.
    const kvui::XlsWorkbook& book = src->Definer()->ssbContent->workbook();
    ASSERT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.sheetName(0), QStringLiteral("需求明细"));
    EXPECT_EQ(book.sheetName(1), QStringLiteral("第二页"));
    // The source name is the sheet name, then '@', then the workbook path.
    EXPECT_EQ(dlg->edtSourceName->text(), QStringLiteral("需求明细@") + xls);
    // The definer shows the cells as the sheet shows them.
    EXPECT_EQ(book.displayText(0, 0, 1), QStringLiteral("000457"));
    EXPECT_EQ(book.displayText(0, 2, 1), QStringLiteral("2027-03-08"));
    EXPECT_EQ(book.displayText(0, 3, 1), QStringLiteral("9:05"));
    EXPECT_EQ(book.displayText(0, 3, 2), QStringLiteral("23:59:59"));
    EXPECT_EQ(book.displayText(0, 4, 1), QStringLiteral("TRUE"));
    EXPECT_EQ(book.displayText(0, 4, 2), QStringLiteral("FALSE"));
    EXPECT_EQ(book.displayText(0, 2, 3), QStringLiteral("2027-12-31 18:30"));
    // A4 is a covered cell. The lookup answers with the whole area A3:A4, that is columns 0 to 0
    // and rows 2 to 3; for H2 it answers G2:H2.
    EXPECT_EQ(book.mergedAreaAt(0, 0, 3), (XlsRange{0, 2, 0, 3}));
    EXPECT_EQ(book.mergedAreaAt(0, 7, 1), (XlsRange{6, 1, 7, 1}));
    // Each of the eight fields must be paired with some column, which a non-negative partner
    // shows.
    for (int i = 0; i < 8; ++i)
        EXPECT_GE(dlg->FieldPartner(i), 0) << i;

    ScriptedMessageBoxes boxes;
    dlg->btnOk->click();
    // The log must hold exactly one line after the import.
    EXPECT_EQ(dlg->LogLines(), QStringList({QStringLiteral("执行完成。")}));
    // The data rows 2 to 5 give four records; the header row is not imported.
    ASSERT_EQ(received.records.size(), 4);
    const QVariant null = ImportNull();
    const QList<TVariantArray> expected{
        {QStringLiteral("000457"), 12.345, at(2027, 3, 8), at(1899, 12, 30, 9, 5), true, 24.69, QStringLiteral("中文备注"), null},
        // a date written as ISO text is a date; the group merged down repeats
        {QStringLiteral("合并"), -5.25, at(2027, 3, 9), at(1899, 12, 30, 23, 59, 59), false, -10.5, longText(),
         QStringLiteral("说明")},
        {QStringLiteral("合并"), 1e15, at(2027, 12, 31, 18, 30), null, true, 1000000000000007.095, null, null},
        {QStringLiteral("00123"), 0.0, null, null, false, 0.0, null, null},
    };
    // Nulls are checked with isNull and date-times with toDateTime. Doubles use EXPECT_DOUBLE_EQ
    // because 1000000000000007.095 has no exact binary form.
    for (int q = 0; q < expected.size(); ++q)
        for (int i = 0; i < 8; ++i) {
            const QVariant& got = received.records[q][i];
            const QVariant& want = expected[q][i];
            if (want.isNull())
                EXPECT_TRUE(got.isNull()) << "row " << q << " field " << i << ": " << got.toString().toStdString();
            else if (want.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(got.toDouble(), want.toDouble()) << "row " << q << " field " << i;
            else if (want.typeId() == QMetaType::QDateTime)
                EXPECT_EQ(got.toDateTime(), want.toDateTime()) << "row " << q << " field " << i;
            else
                EXPECT_EQ(got, want) << "row " << q << " field " << i;
        }

    // The second sheet, picked in the definer.
    Received second;
    auto dlg2 = excelDialog({field(QStringLiteral("物料代码"), 256, 1), field(QStringLiteral("计划数量"), 5, 1)}, second);
    // Sheet index 1 picks 第二页 in the definer.
    define(*dlg2, xls, 1, nullptr);
    EXPECT_EQ(dlg2->edtSourceName->text(), QStringLiteral("第二页@") + xls);
    dlg2->btnOk->click();
    ASSERT_EQ(second.records.size(), 2);
    // Plain equality is enough here, because 3.0 and 0.5 are exact in binary.
    EXPECT_EQ(second.records[0], TVariantArray({QStringLiteral("IFG-1001"), 3.0}));
    EXPECT_EQ(second.records[1], TVariantArray({QStringLiteral("齿轮-02"), 0.5}));
}
