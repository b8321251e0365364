#include "ColumnFit.h"

#include "BandedView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTimer>

namespace kvui {

namespace {

// Header text margins (4 each side), the sort mark (7) with its gap (4), and a
// little air.
constexpr int CaptionRoom = 4 + 4 + 7 + 4 + 3;
// Cell text margins (3 each side) and a little air.
constexpr int CellRoom = 3 + 3 + 6;

} // namespace

ColumnFit::ColumnFit(BandedView* view)
    : QObject(view), m_view(view)
{
    setObjectName(QStringLiteral("ColumnFit"));
    view->viewport()->installEventFilter(this);
}

ColumnFit* ColumnFit::of(BandedView* view)
{
    if (!view)
        return nullptr;
    if (auto* fit = view->findChild<ColumnFit*>(QStringLiteral("ColumnFit"), Qt::FindDirectChildrenOnly))
        return fit;
    return new ColumnFit(view);
}

int ColumnFit::fittedWidth(const BandedView* view, Column* column, int sampleRows)
{
    const QFontMetrics fm(view->font());
    int width = fm.horizontalAdvance(column->caption()) + CaptionRoom + view->headerButtonWidth(column);
    const bool first = view->visibleColumns().value(0) == column;
    int seen = 0;
    for (int i = 0; i < view->rowCount() && seen < sampleRows; ++i) {
        if (view->row(i).kind != RowRef::Data)
            continue;
        ++seen;
        const int indent = first ? view->contentIndent(i) : 0;
        // In the cell's own font: a row drawn in bold is wider.
        const CellFormat cell = view->cellFormat(i, column, true);
        const int text = cell.font == view->font() ? fm.horizontalAdvance(cell.text)
                                                   : QFontMetrics(cell.font).horizontalAdvance(cell.text);
        width = qMax(width, text + CellRoom + indent);
    }
    if (column->footerSummary().kind != SummaryKind::None)
        width = qMax(width, fm.horizontalAdvance(view->footerText(column)) + CellRoom + 6);
    return width;
}

void ColumnFit::layoutApplied()
{
    m_fitted.clear();
    m_signature = 0;
}

void ColumnFit::setAutomatic(bool on)
{
    m_automatic = on;
}

void ColumnFit::fitNow()
{
    m_pending = false;
    if (!m_view)
        return;
    m_signature = signature();
    const QList<Column*> shown = m_view->visibleColumns();
    for (Column* c : shown) {
        const auto done = m_fitted.constFind(c);
        if (done != m_fitted.constEnd() && *done != c->width())
            continue; // resized since by the user or the frame
        const int want = qMin(fittedWidth(m_view, c), MaxWidth);
        if (want > c->width())
            c->setWidth(want);
        remember(c);
    }
}

void ColumnFit::remember(Column* column)
{
    m_fitted[column] = column->width();
    if (m_watched.contains(column))
        return;
    m_watched.insert(column);
    // A column made later at a removed one's address is a new column: it is
    // fitted, not taken for one the user resized.
    connect(column, &QObject::destroyed, this, [this, column] {
        m_fitted.remove(column);
        m_watched.remove(column);
        m_signature = 0;
    });
}

quint64 ColumnFit::signature() const
{
    // The rows shown, the columns shown with their header buttons and the
    // texts of the first and last rows: enough to tell a load, a rerun,
    // another layout or a change of mode.
    quint64 h = quint64(m_view->rowCount()) * 1000003u;
    const QList<Column*> shown = m_view->visibleColumns();
    for (Column* c : shown) {
        h = h * 31 + qHash(quintptr(c));
        h = h * 31 + quint64(m_view->headerButtonWidth(c)); // the filter buttons come and go
        if (m_view->rowCount() > 0) {
            h = h * 31 + qHash(m_view->cellText(0, c));
            h = h * 31 + qHash(m_view->cellText(m_view->rowCount() - 1, c));
        }
    }
    return h == 0 ? 1 : h;
}

bool ColumnFit::eventFilter(QObject* watched, QEvent* event)
{
    if (m_automatic && event->type() == QEvent::Paint && m_view && watched == m_view->viewport() && !m_pending
        && signature() != m_signature) {
        // Fitted after this paint: widths change outside the view's painting.
        m_pending = true;
        QTimer::singleShot(0, this, &ColumnFit::fitNow);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kvui
