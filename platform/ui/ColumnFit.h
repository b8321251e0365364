#pragma once
// Columns that fit what they show (the role of the component suite's best-fit
// of a view's columns): once a grid or tree list holds rows, every shown column
// is widened to its caption (with room for the sort mark), the texts of its
// first rows and its footer. Fitting only ever widens. A width a stored layout
// gives is where fitting starts: a layout saved while the view was empty, on
// another machine's font or over shorter values never shows a caption or value
// cut. A column the user (or the frame) resizes after it was fitted keeps that
// width until another layout is applied; a column removed is forgotten, so one
// made in its place (even at its address) is fitted anew. Every grid and tree
// list has one from its making.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

namespace kvui {

class BandedView;
class Column;

class ColumnFit : public QObject {
    Q_OBJECT
public:
    // Rows read for a column's texts, and the widest a fitted column grows.
    static constexpr int SampleRows = 200;
    static constexpr int MaxWidth = 360;

    // The fitting of the view, made on first use (a child of the view).
    static ColumnFit* of(BandedView* view);
    // The width that shows the column's caption, its texts in the first rows
    // and its footer whole (not capped).
    static int fittedWidth(const BandedView* view, Column* column, int sampleRows = SampleRows);

    // A layout was put on the view (stored widths set): its widths are where
    // the next fitting starts.
    void layoutApplied();
    // Whether the view fits its columns on its own (every view does, from its
    // making); a view that sizes its columns by a rule of its own turns it off.
    void setAutomatic(bool on);
    // Fits the shown columns now (the view also does it on its own whenever
    // the rows or the shown columns change).
    void fitNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ColumnFit(BandedView* view);
    quint64 signature() const;
    // Keeps the width the fitting gave the column, until the column is gone.
    void remember(Column* column);

    QPointer<BandedView> m_view;
    QHash<Column*, int> m_fitted; // the width the fitting gave each column
    QSet<Column*> m_watched;      // columns whose end forgets their width
    quint64 m_signature = 0;
    bool m_pending = false;
    bool m_automatic = true;
};

} // namespace kvui
