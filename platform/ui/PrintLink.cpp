/*
 * Prints a banded view's rows through Qt's printing classes, driven by a PrintSettings record that
 * round-trips through key=value text and is edited in a tabbed design dialog. print, preview and
 * printToPdf apply the settings' page layout to a QPrinter and pass it to printTo, which renders
 * directly or, for PDF files, renders into memory and writes the file whole, recording a failed
 * file name in m_failedFile. render asks scaling for a scale and horizontal column strips, asks
 * paginate for vertical pages of rows, and paints each page and strip pair with paintHeader,
 * paintRow and paintFooterRow. Those painters share m_part, the current strip's x range tested by
 * inPart, which render sets before each part and resets afterwards. A registry keyed by class name
 * lets designReport open a different design dialog per link class.
 */
#include "PrintLink.h"

#include "FileDialogs.h"
#include "WholeFile.h"

#include <algorithm>

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kvui {

namespace {

// Backslash-escapes backslashes and line breaks so a multi-line value fits on one key=value line;
// e.g. a, backslash, b, line feed, c becomes a\\b\nc.
QString escapeText(const QString& s)
{
    QString out;
    for (QChar c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// Reverses escapeText: a backslash takes the next character, turning n and r into line breaks and
// keeping any other character as is (so a doubled backslash gives one); a lone trailing backslash
// is kept literally.
QString unescapeText(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            QChar n = s[++i];
            out += n == 'n' ? QChar('\n') : n == 'r' ? QChar('\r') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The boolean keys in the order toText writes them; each needs a case in boolField, since toText
// dereferences its result unchecked.
const char* const BoolKeys[] = {"ShowTitle", "ShowFootnotes", "BandHeaders", "Headers", "Footer", "GroupFooters",
                                "ExpandButtons", "GridLines", "HeadersOnEveryPage", "FitToWidth"};

// Maps a key to the matching flag of s, or nullptr for any other key; fromText relies on the null
// to fall through to its remaining keys, and the design dialog uses the same keys for its check
// boxes.
bool* boolField(PrintSettings& s, const QString& key)
{
    if (key == "ShowTitle") return &s.showTitle;
    if (key == "ShowFootnotes") return &s.showFootnotes;
    if (key == "BandHeaders") return &s.bandHeaders;
    if (key == "Headers") return &s.headers;
    if (key == "Footer") return &s.footer;
    if (key == "GroupFooters") return &s.groupFooters;
    if (key == "ExpandButtons") return &s.expandButtons;
    if (key == "GridLines") return &s.gridLines;
    if (key == "HeadersOnEveryPage") return &s.headersOnEveryPage;
    if (key == "FitToWidth") return &s.fitToWidth;
    return nullptr;
}

// Pixels added to the font height for the page header and footer lines: below the header text and
// above the footer text, separating them from the body.
constexpr int PageTextGap = 6;
// The smallest font a printout shrinks to, in points.
constexpr double MinPrintPoints = 7.5;

// Pages are painted in view pixels (96 per inch) scaled to the printer, so fonts
// are sized in pixels too; a point size would be scaled twice.
QFont printFont(QFont f)
{
    // A point-sized font gets the equal pixel size at 96 per inch, e.g. 9 pt becomes 12 px; fonts
    // already sized in pixels pass through unchanged.
    if (f.pixelSize() <= 0) f.setPixelSize(qMax(1, qRound(f.pointSizeF() * 96.0 / 72.0)));
    return f;
}

} // namespace

// ---------------------------------------------------------------- settings text

QString PrintSettings::toText() const
{
    // boolField takes a non-const reference, so the flags are read through a copy of this const
    // object.
    PrintSettings copy = *this;
    QStringList lines;
    lines << "[ReportLink]";
    lines << "Title=" + escapeText(title);
    lines << "Footnotes=" + escapeText(footnotes);
    lines << "PageHeader=" + escapeText(pageHeader);
    lines << "PageFooter=" + escapeText(pageFooter);
    for (const char* k : BoolKeys) lines << QString::fromLatin1(k) + "=" + (*boolField(copy, k) ? "1" : "0");
    // Landscape is stored as 1 and any other orientation as 0, which fromText reads back the same
    // way.
    lines << QString("Orientation=%1").arg(orientation == QPageLayout::Landscape ? 1 : 0);
    // The paper is stored by Qt's page size key, e.g. "A4", and fromText matches it back against
    // every page size id.
    lines << "Paper=" + QPageSize::key(paper);
    // Margins are millimetres (applyLayout reads them so), with two decimals in left, top, right,
    // bottom order, e.g. Margins=10.00,15.00,10.00,15.00.
    lines << QString("Margins=%1,%2,%3,%4")
                 .arg(margins.left(), 0, 'f', 2).arg(margins.top(), 0, 'f', 2)
                 .arg(margins.right(), 0, 'f', 2).arg(margins.bottom(), 0, 'f', 2);
    return lines.join('\n');
}

PrintSettings PrintSettings::fromText(const QString& text)
{
    // Starts from default settings, so any key that is missing, unknown or malformed keeps its
    // default; the section line has no '=' and is skipped, as is any line starting with '='.
    PrintSettings s;
    const QStringList lines = text.split('\n');
    for (QString line : lines) {
        // Splitting on line feeds leaves the carriage return of CRLF text, which is dropped here.
        if (line.endsWith('\r')) line.chop(1);
        int eq = line.indexOf('=');
        if (eq <= 0) continue;
        // Only the key is trimmed: text values keep their leading and trailing spaces because
        // everything after the first '=' is taken verbatim.
        QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1);
        // Boolean keys accept only exactly "0" or "1", other values keep the default; for
        // Orientation any value other than "1" means portrait.
        if (key == "Title") s.title = unescapeText(value);
        else if (key == "Footnotes") s.footnotes = unescapeText(value);
        else if (key == "PageHeader") s.pageHeader = unescapeText(value);
        else if (key == "PageFooter") s.pageFooter = unescapeText(value);
        else if (bool* b = boolField(s, key)) { if (value == "0" || value == "1") *b = value == "1"; }
        else if (key == "Orientation") s.orientation = value.trimmed() == "1" ? QPageLayout::Landscape : QPageLayout::Portrait;
        else if (key == "Paper") {
            // Scans every page size id for the one whose key equals the value; an unknown key
            // keeps the default paper.
            for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
                if (QPageSize::key(QPageSize::PageSizeId(id)) == value.trimmed()) { s.paper = QPageSize::PageSizeId(id); break; }
        } else if (key == "Margins") {
            // Margins need exactly four comma-separated numbers, all readable and none negative;
            // otherwise the whole entry is ignored, e.g. "10,10,-1,10".
            QStringList m = value.split(',');
            if (m.size() == 4) {
                bool ok[4];
                double v[4];
                for (int i = 0; i < 4; ++i) v[i] = m[i].trimmed().toDouble(&ok[i]);
                if (ok[0] && ok[1] && ok[2] && ok[3] && v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && v[3] >= 0)
                    s.margins = QMarginsF(v[0], v[1], v[2], v[3]);
            }
        }
    }
    return s;
}

// ---------------------------------------------------------------- PrintLink

namespace {
// A function-local static, so the registry exists before the first registration reaches it.
QHash<QString, PrintLink::DesignWindowFactory>& designWindows()
{
    static QHash<QString, PrintLink::DesignWindowFactory> map;
    return map;
}
}

PrintLink::PrintLink(QObject* parent) : QObject(parent) {}

// An empty factory unregisters the class name; registering the same name again replaces the
// earlier factory.
void PrintLink::registerDesignWindow(const QString& linkClassName, DesignWindowFactory factory)
{
    if (factory) designWindows().insert(linkClassName, std::move(factory));
    else designWindows().remove(linkClassName);
}
PrintLink::~PrintLink() = default;

void PrintLink::applyLayout(QPrinter* printer) const
{
    QPageLayout layout(QPageSize(m_settings.paper), m_settings.orientation, m_settings.margins, QPageLayout::Millimeter);
    printer->setPageLayout(layout);
}

// The dialog starts from the current settings; only on acceptance are orientation, paper and
// millimetre margins copied back, so cancelling leaves them untouched.
bool PrintLink::pageSetup(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    applyLayout(&printer);
    QPageSetupDialog dlg(&printer, parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    QPageLayout l = printer.pageLayout();
    m_settings.orientation = l.orientation();
    m_settings.paper = l.pageSize().id();
    m_settings.margins = l.margins(QPageLayout::Millimeter);
    return true;
}

bool PrintLink::designReport(QWidget* parent)
{
    // The lookup uses the most derived class name from the meta-object, so a subclass finds its
    // own registered dialog; an unregistered name yields an empty factory and the base dialog.
    auto factory = designWindows().value(QString::fromLatin1(metaObject()->className()));
    // The dialog is owned here and deleted on return whatever the result.
    std::unique_ptr<ReportDesignDialog> dlg(factory ? factory(m_settings, parent) : new ReportDesignDialog(m_settings, parent));
    if (dlg->exec() != QDialog::Accepted) return false;
    m_settings = dlg->settings();
    return true;
}

bool PrintLink::print(QWidget* parent, bool showDialog)
{
    // Cleared first so m_failedFile reports only this call; printTo clears it itself only for file
    // output.
    m_failedFile.clear();
    if (!m_view) return false;
    QPrinter printer(QPrinter::HighResolution);
    applyLayout(&printer);
    if (showDialog) {
        QPrintDialog dlg(&printer, parent);
        listFilesByName(&dlg);
        if (dlg.exec() != QDialog::Accepted) return false;
    }
    // Succeeds only when printTo does: at least one page rendered and, for a file, the file
    // written.
    return printTo(&printer);
}

void PrintLink::preview(QWidget* parent)
{
    m_failedFile.clear();
    if (!m_view) return;
    QPrinter printer(QPrinter::HighResolution);
    applyLayout(&printer);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(QStringLiteral("打印预览"));
    // The preview asks for its pages whenever it needs them; each request renders again through
    // printTo with the preview's printer, so a PDF export from the preview also takes the
    // in-memory path.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { printTo(p); });
    dlg.exec();
}

// Same result rules as print without a dialog, with the output going to a PDF file of the given
// name.
bool PrintLink::printToPdf(const QString& fileName)
{
    m_failedFile.clear();
    if (!m_view) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    applyLayout(&printer);
    return printTo(&printer);
}

namespace {

// A printer that writes a PDF file (the print dialog's print to file, the
// preview's export), not one drawing the preview's pages.
bool printsToFile(QPrinter* printer)
{
    // Needs both a file name and a PDF paint engine; a PDF-format printer with no file name is
    // painted directly instead.
    return printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()
           && printer->paintEngine() && printer->paintEngine()->type() == QPaintEngine::Pdf;
}

} // namespace

bool PrintLink::printTo(QPrinter* printer)
{
    // Any other printer is painted directly; success means at least one page.
    if (!printsToFile(printer))
        return render(printer) > 0;
    // The pages are made in memory and the file written whole: the printer's
    // own file output does not tell when the disk is full.
    m_failedFile.clear();
    const QString fileName = printer->outputFileName();
    QByteArray pdf;
    int pages = 0;
    {
        // render ends its painter, completing the PDF in pdf; the scope then releases writer and
        // buffer before the bytes are written.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // The writer copies resolution, layout, title and creator from the printer, so the file
        // matches what the dialog set up.
        writer.setResolution(printer->resolution());
        writer.setPageLayout(printer->pageLayout());
        writer.setTitle(printer->docName());
        writer.setCreator(printer->creator());
        pages = render(&writer);
    }
    // Either no pages or a failed write records the file name in m_failedFile.
    if (pages > 0 && kvos::WriteWholeFile(fileName, pdf))
        return true;
    m_failedFile = fileName;
    return false;
}

// Group rows are one line high; every other row kind, group footers included, is one record high.
int PrintLink::rowHeight(int row) const
{
    const ViewGeometry& g = m_view->geometry();
    RowRef r = m_view->row(row);
    if (r.kind == RowRef::Group) return g.lineHeight;
    return g.recordHeight;
}

// A line for band headers plus a record height for column headers, each only when both the setting
// and the view allow it; e.g. both on with lineHeight 20 and recordHeight 22 gives 42.
int PrintLink::headerHeight() const
{
    const ViewGeometry& g = m_view->geometry();
    int h = 0;
    if (m_settings.bandHeaders && m_view->bandHeadersShown()) h += g.lineHeight;
    if (m_settings.headers && m_view->showHeaders()) h += g.recordHeight;
    return h;
}

// Splits the rows into vertical pages of at most pageHeight view pixels each; always returns at
// least one page, even with no rows.
QList<PrintLink::Page> PrintLink::paginate(double pageHeight, int lineH) const
{
    QList<Page> pages;
    const ViewGeometry& g = m_view->geometry();
    bool titleOn = m_settings.showTitle && !m_settings.title.isEmpty();
    // The title takes two lines; the footnotes take one line per text line plus half a line of
    // gap, e.g. two footnote lines at lineH 20 take 50.
    int titleH = titleOn ? lineH * 2 : 0;
    int footerH = m_settings.footer && m_view->showFooter() ? g.recordHeight : 0;
    int notesH = 0;
    if (m_settings.showFootnotes && !m_settings.footnotes.isEmpty())
        notesH = lineH * (int(m_settings.footnotes.count('\n')) + 1) + lineH / 2;
    int n = m_view->rowCount();
    int row = 0;
    bool first = true;
    while (true) {
        // A page starts with no rows (lastRow one below firstRow) and carries the title only if it
        // is the first.
        Page pg{row, row - 1, first && titleOn, false, false};
        // The first page reserves title and header heights, later ones the header only with
        // headersOnEveryPage, matching what render paints.
        double y = (first ? titleH : 0) + ((first || m_settings.headersOnEveryPage) ? headerHeight() : 0);
        while (row < n) {
            RowRef r = m_view->row(row);
            // Hidden group footers take no height but still extend lastRow, so page ranges stay
            // contiguous; paintRow skips them.
            if (r.kind == RowRef::GroupFooter && !m_settings.groupFooters) { ++row; pg.lastRow = row - 1; continue; }
            int h = rowHeight(row);
            // A row that does not fit starts a new page, unless this page has no rows yet, so a
            // row taller than the page still gets a page of its own instead of looping forever.
            if (y + h > pageHeight && pg.lastRow >= pg.firstRow) break;
            y += h;
            pg.lastRow = row++;
        }
        if (row >= n) {
            // The footer and the footnotes follow the last row, on a new page when needed.
            if (y + footerH + notesH <= pageHeight || pg.lastRow < pg.firstRow) {
                // The footer and footnotes stay on the last page when they fit or when that page
                // has no rows, which covers an empty view.
                pg.footer = footerH > 0;
                pg.footnotes = notesH > 0;
                pages << pg;
                break;
            }
            // Otherwise the rows end this page and an extra page without rows carries the footer
            // and footnotes.
            pages << pg;
            Page tail{row, row - 1, false, footerH > 0, notesH > 0};
            pages << tail;
            break;
        }
        pages << pg;
        first = false;
    }
    return pages;
}

// True when x..x+width overlaps the current strip's half-open range; e.g. with range (100, 300) a
// column at 280 of width 40 is in, one starting at 300 is not.
bool PrintLink::inPart(int x, int width) const
{
    return x < m_part.second && x + width > m_part.first;
}

// "[Page]" cannot match inside "[Pages]", so the replacement order is harmless; date and time are
// read once per call.
QString PrintLink::fillPlaceholders(QString text, int page, int pages) const
{
    QDateTime now = QDateTime::currentDateTime();
    text.replace("[Page]", QString::number(page));
    text.replace("[Pages]", QString::number(pages));
    text.replace("[Date]", now.toString("yyyy/MM/dd"));
    text.replace("[Time]", now.toString("hh:mm:ss"));
    return text;
}

// Paints band headers and then column headers from y, shifted right by the row indent, filling the
// indent with an empty cell; only cells in the current strip are painted.
void PrintLink::paintHeader(QPainter* p, int y) const
{
    const ViewGeometry& g = m_view->geometry();
    int indent = m_view->indentWidth();
    if (m_settings.bandHeaders && m_view->bandHeadersShown()) {
        for (const auto& b : g.bands)
            if (inPart(indent + b.x, b.width))
                m_view->paintHeaderCell(p, QRect(indent + b.x, y, b.width, g.lineHeight), b.caption, true);
        if (indent) m_view->paintHeaderCell(p, QRect(0, y, indent, g.lineHeight), QString(), true);
        y += g.lineHeight;
    }
    if (m_settings.headers && m_view->showHeaders()) {
        for (const auto& c : g.columns)
            if (inPart(indent + c.rect.x(), c.rect.width()))
                m_view->paintHeaderCell(p, c.rect.translated(indent, y), c.column->caption(), false, QString(),
                                        c.column->effectiveEditor(RowRef{})->alignment() & Qt::AlignHorizontal_Mask);
        if (indent) m_view->paintHeaderCell(p, QRect(0, y, indent, g.recordHeight), QString(), false);
    }
}

// Paints the grand footer (row unused; render passes -1) or a group footer whose fill starts one
// indent step past its level, e.g. level 1 with a step of 20 starts at 40.
void PrintLink::paintFooterRow(QPainter* p, int row, int y, bool groupFooter) const
{
    const ViewGeometry& g = m_view->geometry();
    int indent = m_view->indentWidth();
    int level = groupFooter ? m_view->row(row).level : -1;
    int x0 = groupFooter ? (level + 1) * BandedView::IndentStep : 0;
    p->fillRect(QRect(x0, y, indent + g.totalWidth - x0, g.recordHeight), m_view->m_pal.footer);
    for (const auto& c : g.columns) {
        if (!inPart(indent + c.rect.x(), c.rect.width())) continue;
        // Columns without a summary of the needed kind stay blank.
        SummaryKind k = groupFooter ? c.column->groupSummary().kind : c.column->footerSummary().kind;
        if (k == SummaryKind::None) continue;
        QString text = groupFooter ? m_view->groupFooterText(row, c.column) : m_view->footerText(c.column);
        QRect r = c.rect.translated(indent, y).adjusted(2, 2, -2, -2);
        p->setPen(QColor(0xac, 0xa8, 0x99));
        p->drawRect(r.adjusted(0, 0, -1, -1));
        p->setPen(m_view->m_pal.text);
        // Min and Max summaries take the column's own alignment; every other summary is
        // right-aligned.
        Qt::Alignment a = k == SummaryKind::Min || k == SummaryKind::Max
                              ? c.column->effectiveEditor(RowRef{})->alignment() : Qt::AlignRight | Qt::AlignVCenter;
        p->drawText(r.adjusted(3, 0, -3, 0), int(a) | Qt::TextSingleLine, text);
    }
    p->setPen(m_view->m_pal.gridLine);
    // The bottom grid line closes the row from x0 to the table's right edge.
    p->drawLine(x0, y + g.recordHeight - 1, indent + g.totalWidth - 1, y + g.recordHeight - 1);
}

// Returns the height used, which render adds to y: group rows fill from their level's indent with
// an optional expand button and bold caption, hidden group footers return 0, data rows paint each
// in-strip cell through its editor.
int PrintLink::paintRow(QPainter* p, int row, int y) const
{
    const ViewGeometry& g = m_view->geometry();
    int indent = m_view->indentWidth();
    RowRef r = m_view->row(row);
    int h = rowHeight(row);
    if (r.kind == RowRef::Group) {
        int x = r.level * BandedView::IndentStep;
        QRect gr(x, y, indent + g.totalWidth - x, h);
        p->fillRect(gr, m_view->m_pal.group);
        if (m_settings.expandButtons)
            m_view->paintExpandButton(p, QRect(x, y, BandedView::IndentStep, h), m_view->rowExpanded(row));
        QFont f = p->font();
        f.setBold(true);
        p->save();
        p->setFont(f);
        p->setPen(m_view->m_pal.groupText);
        p->drawText(gr.adjusted(BandedView::IndentStep + 2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    m_view->groupRowText(row));
        p->restore();
        p->setPen(m_view->m_pal.gridLine);
        p->drawLine(gr.bottomLeft(), gr.bottomRight());
        return h;
    }
    if (r.kind == RowRef::GroupFooter) {
        if (!m_settings.groupFooters) return 0;
        paintFooterRow(p, row, y, true);
        return h;
    }
    if (indent) p->fillRect(QRect(0, y, indent, h), m_view->m_pal.group);
    Column* first = m_view->firstVisibleColumn();
    for (const auto& c : g.columns) {
        if (!inPart(indent + c.rect.x(), c.rect.width())) continue;
        QRect cr = c.rect.translated(indent, y);
        CellFormat f = m_view->cellFormat(row, c.column, true);
        p->fillRect(cr, f.background);
        QRect content = cr.adjusted(0, 0, -1, -1);
        // Only the first visible column shifts its content by the row's tree indent, drawing the
        // row decoration there when expand buttons print.
        if (c.column == first) {
            int ind = m_view->rowContentIndent(r);
            if (ind > 0) {
                if (m_settings.expandButtons)
                    m_view->paintRowDecoration(p, r, QRect(cr.left(), cr.top(), ind, qMin(cr.height(), g.lineHeight)));
                content.setLeft(content.left() + ind);
            }
        }
        p->save();
        // Cell fonts get pixel sizes too, so the painter's scale is not applied on top of a point
        // size.
        p->setFont(printFont(f.font));
        p->setPen(f.textColor);
        c.column->effectiveEditor(r)->paint(p, content, f.value, f.text);
        p->restore();
        // Each cell draws only its right and bottom edges; neighbours and the header supply the
        // others.
        if (m_settings.gridLines) {
            p->setPen(m_view->m_pal.gridLine);
            p->drawLine(cr.topRight(), cr.bottomRight());
            p->drawLine(cr.bottomLeft(), cr.bottomRight());
        }
    }
    return h;
}

// Chooses the paint scale and cuts the table width into strips of whole columns that each fit one
// page width.
PrintLink::Scaling PrintLink::scaling(QPagedPaintDevice* printer) const
{
    Scaling sc;
    const ViewGeometry& g = m_view->geometry();
    QRect page = printer->pageLayout().paintRectPixels(printer->logicalDpiX());
    // View pixels are 96 per inch. A view wider than the paper shrinks to its
    // width, but never below a readable size: what is left over prints on
    // further pages to the right, cut between columns.
    const double natural = printer->logicalDpiX() / 96.0;
    sc.scale = natural;
    const int width = m_view->indentWidth() + g.totalWidth;
    // E.g. at 600 dpi natural is 6.25; a 12 px font is 9 pt, so readable is 6.25 * 7.5 / 9, about
    // 5.21; a 1500 px view on a 4800 px page would fit at 3.2, so the scale stays 5.21 and the
    // rest goes to further strips. A font at or under 7.5 pt keeps the natural scale.
    if (m_settings.fitToWidth && width * sc.scale > page.width()) {
        const QFont font = printFont(m_view->font());
        const double points = font.pixelSize() * 72.0 / 96.0;
        const double readable = natural * qMin(1.0, MinPrintPoints / qMax(1.0, points));
        sc.scale = qMax(readable, page.width() / double(qMax(1, width)));
    }
    // The page width in view pixels at the chosen scale, e.g. 4800 / 5.21 gives 921.
    const int pageW = int(page.width() / sc.scale);
    // Candidate cuts are every column's left edge plus the table's right edge, in the same
    // indented coordinates used for painting.
    QList<int> edges;
    for (const auto& c : g.columns) edges << m_view->indentWidth() + c.rect.left();
    edges << width;
    std::sort(edges.begin(), edges.end());
    // Pages to the right repeat the left fixed band (the item's code and name)
    // so that each reads on its own, while the band leaves them half a page.
    const int fixedLeft = g.leftFixedWidth > 0 ? m_view->indentWidth() + g.leftFixedWidth : 0;
    // The left fixed band repeats only when it exists, the table is wider than a page and the band
    // is at most half a page; e.g. with pageW 900 a 300 px band repeats, a 500 px one does not.
    const int repeat = fixedLeft > 0 && width > pageW && fixedLeft <= pageW / 2 ? fixedLeft : 0;
    int x0 = 0;
    while (x0 < width) {
        // Strips after the first lose the repeated band's width from their room.
        const int room = x0 > 0 && x0 >= repeat ? pageW - repeat : pageW;
        int x1 = -1;
        // Takes the farthest edge that fits the room, so each strip holds as many whole columns as
        // possible.
        for (int e : std::as_const(edges))
            if (e > x0 && e - x0 <= room) x1 = e;
        if (x1 < 0) { // a column wider than the paper: cut it
            x1 = qMin(width, x0 + room);
            // The cut falls at the next edge or at the room's end, whichever comes first.
            for (int e : std::as_const(edges))
                if (e > x0) { x1 = qMin(e, x0 + room); break; }
        }
        sc.strips << qMakePair(x0, x1);
        x0 = x1;
    }
    // The band is repeated only with more than one strip and when the first strip holds the whole
    // band.
    sc.repeatLeft = sc.strips.size() > 1 && sc.strips.first().second >= repeat ? repeat : 0;
    // A zero-width table makes no strip in the loop; one empty strip keeps each vertical page
    // printing once.
    if (sc.strips.isEmpty()) sc.strips << qMakePair(0, width);
    return sc;
}

// Returns the number of sheets painted; 0 with no view or when the painter cannot begin on the
// device.
int PrintLink::render(QPagedPaintDevice* printer)
{
    if (!m_view) return 0;
    const ViewGeometry& g = m_view->geometry();
    const Scaling sc = scaling(printer);
    QPainter p;
    if (!p.begin(printer)) return 0;
    // Only the paint rect's size is needed; drawing coordinates start at its top-left corner.
    QRect page = printer->pageLayout().paintRectPixels(printer->logicalDpiX());
    page.moveTo(0, 0);
    const double scale = sc.scale;
    int width = m_view->indentWidth() + g.totalWidth;
    QFont font = printFont(m_view->font());
    p.setFont(font);
    int lineH = g.lineHeight;
    int pageTextH = QFontMetrics(font).height() + PageTextGap;
    bool hasHeader = !m_settings.pageHeader.isEmpty();
    bool hasFooter = !m_settings.pageFooter.isEmpty();
    // The body height in view pixels: the paint height over the scale, less one text line for each
    // page header or footer present.
    double bodyHeight = page.height() / scale - (hasHeader ? pageTextH : 0) - (hasFooter ? pageTextH : 0);
    QList<Page> pages = paginate(bodyHeight, lineH);
    const int strips = int(sc.strips.size());
    // Each vertical page prints once per strip, numbered row by row: page i, strip j is
    // i*strips+j+1, e.g. 3 pages of 2 strips give numbers 1 to 6 with total 6.
    const int total = int(pages.size()) * strips;
    for (int i = 0; i < pages.size(); ++i)
        for (int j = 0; j < strips; ++j) {
            const int number = i * strips + j + 1;
            // Beginning the painter already opened the first sheet, so only later sheets need
            // newPage.
            if (number > 1) printer->newPage();
            const Page& pg = pages[i];
            const auto [x0, x1] = sc.strips[j];
            p.save();
            // From here on everything is drawn in view pixels.
            p.scale(scale, scale);
            p.setFont(font);
            int pageW = int(page.width() / scale);
            int y = 0;
            if (hasHeader) {
                p.setPen(Qt::black);
                p.drawText(QRect(0, 0, pageW, pageTextH - PageTextGap), Qt::AlignCenter,
                           fillPlaceholders(m_settings.pageHeader, number, total));
                y += pageTextH;
            }
            if (pg.title) {
                // The title is drawn only on the first strip, but its height is kept on every
                // strip so the rows line up across strips.
                if (j == 0) {
                    QFont tf = font;
                    tf.setPixelSize(qRound(font.pixelSize() * 1.6));
                    tf.setBold(true);
                    p.setFont(tf);
                    p.setPen(Qt::black);
                    p.drawText(QRect(0, y, qMin(pageW, width), lineH * 2), Qt::AlignCenter, m_settings.title);
                    p.setFont(font);
                }
                y += lineH * 2;
            }
            // The table part of this strip: its columns moved to the left edge,
            // after the repeated left band on pages after the first.
            const int repeat = j > 0 ? sc.repeatLeft : 0;
            const int top = y;
            // Paints header, rows and footer for the range from..to, shifted so from lands at at
            // and clipped to that width so neighbouring columns do not spill; returns the y below
            // what it painted.
            const auto paintPart = [&](int from, int to, int at) {
                int py = top;
                m_part = qMakePair(from, to);
                p.save();
                p.setClipRect(QRect(at, py, to - from, int(page.height() / scale) - py));
                p.translate(at - from, 0);
                // Headers on the first vertical page, and on later ones only with
                // headersOnEveryPage, matching the heights paginate reserved.
                if (i == 0 || m_settings.headersOnEveryPage) {
                    paintHeader(&p, py);
                    py += headerHeight();
                }
                for (int row = pg.firstRow; row <= pg.lastRow; ++row) py += paintRow(&p, row, py);
                if (pg.footer) {
                    paintFooterRow(&p, -1, py, false);
                    py += g.recordHeight;
                }
                p.restore();
                return py;
            };
            // Later strips paint the repeated band at the left edge first, then their own columns
            // after it.
            if (repeat > 0) paintPart(0, repeat, 0);
            y = paintPart(x0, x1, repeat);
            // Resets the range to everything so inPart passes for any later painting outside
            // render.
            m_part = qMakePair(INT_MIN, INT_MAX);
            // Footnotes go only on the first strip, half a line below the table.
            if (pg.footnotes && j == 0) {
                p.setPen(Qt::black);
                p.drawText(QRect(0, y + lineH / 2, pageW, lineH * (int(m_settings.footnotes.count('\n')) + 1)),
                           Qt::AlignLeft | Qt::AlignTop, m_settings.footnotes);
            }
            if (hasFooter) {
                p.setPen(Qt::black);
                // The page footer sits at the body's bottom, the gap above its text.
                p.drawText(QRect(0, int(page.height() / scale) - pageTextH + PageTextGap, pageW, pageTextH - PageTextGap),
                           Qt::AlignCenter, fillPlaceholders(m_settings.pageFooter, number, total));
            }
            p.restore();
        }
    p.end();
    return total;
}

// Counts pages without painting, using a PDF printer in the settings' layout and the same scaling
// and pagination steps as render.
int PrintLink::pageCount()
{
    if (!m_view) return 0;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    applyLayout(&printer);
    const ViewGeometry& g = m_view->geometry();
    const Scaling sc = scaling(&printer);
    QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    int pageTextH = QFontMetrics(printFont(m_view->font())).height() + PageTextGap;
    double body = page.height() / sc.scale - (m_settings.pageHeader.isEmpty() ? 0 : pageTextH)
                  - (m_settings.pageFooter.isEmpty() ? 0 : pageTextH);
    return int(paginate(body, g.lineHeight).size() * sc.strips.size());
}

double PrintLink::printScale(QPrinter* printer) const
{
    // Without a view the printer's natural scale of resolution over 96 is returned.
    return m_view ? scaling(printer).scale : printer->resolution() / 96.0;
}

// ---------------------------------------------------------------- design window

ReportDesignDialog::ReportDesignDialog(const PrintSettings& s, QWidget* parent) : QDialog(parent), m_base(s)
{
    setWindowTitle(QStringLiteral("报表设计"));
    // Three tabs: title and footnotes, page header and footer with their placeholders, and one
    // check box per boolean option.
    auto* tabs = m_tabs = new QTabWidget(this);

    auto* titlePage = new QWidget;
    auto* tf = new QFormLayout(titlePage);
    m_title = new QLineEdit(s.title);
    tf->addRow(QStringLiteral("标题(&T):"), m_title);
    m_footnotes = new QPlainTextEdit(s.footnotes);
    tf->addRow(QStringLiteral("脚注(&N):"), m_footnotes);
    tabs->addTab(titlePage, QStringLiteral("标题和脚注"));

    auto* pagePage = new QWidget;
    auto* pf = new QFormLayout(pagePage);
    m_header = new QLineEdit(s.pageHeader);
    m_footer = new QLineEdit(s.pageFooter);
    pf->addRow(QStringLiteral("页眉(&H):"), m_header);
    pf->addRow(QStringLiteral("页脚(&F):"), m_footer);
    pf->addRow(new QLabel(QStringLiteral("可用: [Page] 页码, [Pages] 总页数, [Date] 日期, [Time] 时间")));
    tabs->addTab(pagePage, QStringLiteral("页眉和页脚"));

    auto* showPage = new QWidget;
    auto* sl = new QVBoxLayout(showPage);
    // boolField takes a non-const reference, so the initial states are read from a copy.
    PrintSettings copy = s;
    // These keys must be ones boolField knows, since settings() dereferences its result unchecked.
    const QList<QPair<QString, QString>> opts = {
        {"ShowTitle", QStringLiteral("打印标题")}, {"ShowFootnotes", QStringLiteral("打印脚注")},
        {"BandHeaders", QStringLiteral("带区标题")}, {"Headers", QStringLiteral("列标题")},
        {"Footer", QStringLiteral("合计栏")}, {"GroupFooters", QStringLiteral("分组合计栏")},
        {"ExpandButtons", QStringLiteral("展开按钮")}, {"GridLines", QStringLiteral("表格线")},
        {"HeadersOnEveryPage", QStringLiteral("每页打印列标题")}, {"FitToWidth", QStringLiteral("缩放至页宽")}};
    for (const auto& o : opts) {
        auto* cb = new QCheckBox(o.second);
        cb->setChecked(*boolField(copy, o.first));
        sl->addWidget(cb);
        // Boxes are kept by key for option() and settings().
        m_options.insert(o.first, cb);
    }
    sl->addStretch();
    tabs->addTab(showPage, QStringLiteral("显示"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(tabs);
    lay->addWidget(buttons);
    resize(460, 340);
}

// Unknown keys give nullptr.
QCheckBox* ReportDesignDialog::option(const QString& key) const { return m_options.value(key); }

// Starts from the settings the dialog opened with, so paper, orientation and margins pass through
// unchanged; texts and every flag come from the widgets.
PrintSettings ReportDesignDialog::settings() const
{
    PrintSettings s = m_base;
    s.title = m_title->text();
    s.footnotes = m_footnotes->toPlainText();
    s.pageHeader = m_header->text();
    s.pageFooter = m_footer->text();
    for (auto it = m_options.constBegin(); it != m_options.constEnd(); ++it)
        *boolField(s, it.key()) = it.value()->isChecked();
    return s;
}

} // namespace kvui
