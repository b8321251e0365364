// The spreadsheet book (the role of the component suite's spreadsheet control
// as the import shows a workbook): one page per sheet of a loaded .xls file,
// each shown read-only with lettered columns and numbered rows, merged areas,
// and one rectangular selection per sheet that the user sets by mouse or keys.
#pragma once
#include "DrawGrid.h"
#include "XlsWorkbook.h"

#include <QWidget>

class QTabBar;

namespace kvui {

class SpreadSheetBook : public QWidget {
    Q_OBJECT
public:
    explicit SpreadSheetBook(QWidget* parent = nullptr);

    // Loads the file and shows its first sheet; false (the book left as it
    // was) with the reader's reason when the file cannot be read.
    // Reads the file into the book. While it reads, the window is kept drawn
    // and Esc stops the reading (false, with no error text; the book keeps
    // what it showed); other input waits until the reading is over.
    bool loadFromFile(const QString& path, QString* error = nullptr);
    // How long a reading goes before it first keeps the windows drawn and
    // looks for Esc (250 ms; a test sets 0 to look at once).
    static void setReadingPumpDelay(int ms) { s_readingPumpDelay = ms; }
    const XlsWorkbook& workbook() const { return m_book; }
    DrawGrid* grid() const { return m_grid; }
    QTabBar* pages() const { return m_tabs; }

    int sheetCount() const { return m_book.sheetCount(); }
    int activeSheet() const { return m_active; }
    void setActiveSheet(int sheet);
    QString sheetCaption(int sheet) const { return m_book.sheetName(sheet); }

    // The active sheet's selection (zero-based, inclusive); A1 when nothing was chosen.
    XlsRange selection() const;
    void setSelection(const XlsRange& range);

signals:
    // The selection of the active sheet changed; the keyboard modifiers held then.
    void selectionChanged(Qt::KeyboardModifiers modifiers);
    void activeSheetChanged(int sheet);

private:
    void showSheet();
    void drawCell(QPainter* p, int col, int row, const QRect& rect, const GridDrawState& st);

    XlsWorkbook m_book;
    QTabBar* m_tabs;
    DrawGrid* m_grid;
    QList<XlsRange> m_selections;   // per sheet
    int m_active = -1;
    bool m_syncing = false;
    static int s_readingPumpDelay;
};

} // namespace kvui
