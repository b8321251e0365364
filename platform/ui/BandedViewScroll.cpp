// Horizontal scrolling of the banded view by whole columns (a member of
// BandedView, kept in a unit of its own). The scrolled bands stand where one
// of their columns starts at the left fixed band's right edge, or at the
// scroll bar's end, so that no column is left partly under the fixed band,
// its text cut to "1…". The scroll bar's arrows, its track and its thumb are
// adjusted as the bar reports each action, before the value moves; the wheel
// is counted in columns where it reaches the bar, whether turned over the bar
// or over the rows (the scroll area hands a wheel turned sideways over its
// viewport to the horizontal bar). A value the program sets is kept as it is.
#include "BandedView.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

namespace kvui {

// Where the scrolled bands can stand: the scroll values at which one of their
// columns starts at the scrolled area's left edge (in a band of several rows
// the distinct left edges of all rows), ascending, the first 0 and the last
// the scroll bar's maximum, where the last column shows whole. Empty when
// the view does not scroll, the fixed bands leave it no room or no column
// scrolls.
struct BandedView::ColumnStops {
    QList<int> at;
    int area = 0;        // width of the scrolled area
    int pixelStep = 1;   // a step inside a column wider than the area

    int after(int v) const
    {
        const auto it = std::upper_bound(at.begin(), at.end(), v);
        return it == at.end() ? at.last() : *it;
    }
    int before(int v) const
    {
        const auto it = std::lower_bound(at.begin(), at.end(), v);
        return it == at.begin() ? at.first() : *(it - 1);
    }
    int atOrAfter(int v) const
    {
        const auto it = std::lower_bound(at.begin(), at.end(), v);
        return it == at.end() ? at.last() : *it;
    }
    int nearest(int v) const
    {
        const int right = atOrAfter(v), left = before(v);
        return right - v <= v - left ? right : left;
    }
    // One column on (dir 1) or back (-1). Past a column wider than the area
    // the step goes by pixels until the part a jump would pass has been in
    // sight, so that all of such a column can be read.
    int step(int v, int dir) const
    {
        if (dir > 0) {
            const int next = after(v);
            return next - v > area ? qMin(v + pixelStep, next) : next;
        }
        const int previous = before(v);
        return v - previous > area ? qMax(v - pixelStep, previous) : previous;
    }
    // As many whole columns as fit in the area, at least one: on, the column
    // the area's right edge cut comes to its left edge; back, the columns that
    // fit come before the one at the left edge.
    int page(int v, int dir) const
    {
        if (dir > 0) {
            const int cut = *(std::upper_bound(at.begin(), at.end(), v + area) - 1);
            return cut > v ? cut : after(v);
        }
        const int first = atOrAfter(v - area);
        return first < v ? first : before(v);
    }
};

BandedView::ColumnStops BandedView::columnStops() const
{
    ColumnStops stops;
    const QScrollBar* bar = horizontalScrollBar();
    const QPair<int, int> area = scrolledArea();
    stops.area = area.second - area.first;
    stops.pixelStep = qMax(1, bar->singleStep());
    const int max = bar->maximum();
    if (max <= 0 || stops.area <= 0) return stops;
    for (const auto& g : m_geom.columns) {
        if (m_bands.value(g.column->m_band).fixed != BandFixed::None) continue;
        const int at = g.rect.x() - m_geom.leftFixedWidth;
        if (at < max) stops.at << at;
    }
    if (stops.at.isEmpty()) return stops;
    stops.at << 0 << max;
    std::sort(stops.at.begin(), stops.at.end());
    stops.at.erase(std::unique(stops.at.begin(), stops.at.end()), stops.at.end());
    return stops;
}

// The bar has moved its slider for a user's action and not yet its value:
// the slider goes to the stop the action means instead.
void BandedView::scrollActionByColumns(int action)
{
    const ColumnStops stops = columnStops();
    if (stops.at.isEmpty()) return;
    QScrollBar* bar = horizontalScrollBar();
    const int from = bar->value();
    int to = bar->sliderPosition();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: to = stops.step(from, 1); break;
    case QAbstractSlider::SliderSingleStepSub: to = stops.step(from, -1); break;
    case QAbstractSlider::SliderPageStepAdd: to = stops.page(from, 1); break;
    case QAbstractSlider::SliderPageStepSub: to = stops.page(from, -1); break;
    case QAbstractSlider::SliderMove: to = stops.nearest(to); break;  // the thumb dragged
    default: return;  // to either end: both are stops
    }
    if (to != bar->sliderPosition()) bar->setSliderPosition(to);
}

// A notch of the wheel moves as many columns as the system scrolls lines (with
// Ctrl or Shift a page), never more than a page at once; the small turns of a
// touchpad add up to whole columns. At the end the turn is left to the bar,
// which passes it on as before.
bool BandedView::wheelByColumns(QWheelEvent* e)
{
    const ColumnStops stops = columnStops();
    if (stops.at.isEmpty()) return false;
    // As the bar reads a turn: sideways, or up and down alone; up or left is back.
    const QPoint angle = e->angleDelta();
    const bool sideways = qAbs(angle.x()) > qAbs(angle.y());
    if (!sideways && angle.x() != 0) return false;
    const int delta = sideways ? angle.x() : angle.y();
    if (delta == 0) return false;
    const bool byPage = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    const double steps = -delta * (byPage ? 1 : QApplication::wheelScrollLines()) / 120.0;
    const int dir = steps > 0 ? 1 : -1;
    QScrollBar* bar = horizontalScrollBar();
    const int from = bar->value();
    if (from == (dir > 0 ? bar->maximum() : bar->minimum())) {
        m_wheelSteps = 0;
        return false;
    }
    if (m_wheelSteps * steps < 0) m_wheelSteps = 0;  // turned the other way
    m_wheelSteps += steps;
    const int whole = int(m_wheelSteps);
    m_wheelSteps -= whole;
    int to = from;
    if (whole != 0) {
        const int page = stops.page(from, dir);
        if (byPage) {
            to = page;
        } else {
            for (int i = 0; i < qAbs(whole); ++i) to = stops.step(to, dir);
            to = dir > 0 ? qMin(to, page) : qMax(to, page);
        }
    }
    bar->setValue(to);
    e->accept();
    return true;
}

// A change of the rows or of the columns' widths (a fitting once rows were
// expanded) moves the columns under a scroll value that stays: the column that
// started at the left fixed band's edge goes on starting there, and a view
// scrolled to its end stays at its end. A value between stops (one the
// program set) is left as it is.
BandedView::ScrollAnchor BandedView::scrollAnchor() const
{
    ScrollAnchor anchor;
    const QScrollBar* bar = horizontalScrollBar();
    const int value = bar->value();
    if (value <= 0) return anchor;
    for (const auto& g : m_geom.columns)
        if (m_bands.value(g.column->m_band).fixed == BandFixed::None && g.rect.x() - m_geom.leftFixedWidth == value) {
            anchor.column = g.column;
            return anchor;
        }
    anchor.atEnd = value == bar->maximum();
    return anchor;
}

void BandedView::restoreScrollAnchor(const ScrollAnchor& anchor)
{
    QScrollBar* bar = horizontalScrollBar();
    if (anchor.atEnd) {
        bar->setValue(bar->maximum());
        return;
    }
    if (!anchor.column || !anchor.column->m_visible) return;
    if (m_bands.value(anchor.column->m_band).fixed != BandFixed::None) return;
    const QRect r = m_geom.columnRect(anchor.column);
    if (r.isValid()) bar->setValue(r.x() - m_geom.leftFixedWidth);
}

void BandedView::makeColumnVisible(Column* c)
{
    if (!c) return;
    const QRect r = m_geom.columnRect(c);
    if (!r.isValid() || m_bands.value(c->bandIndex()).fixed != BandFixed::None) return;
    const ColumnStops stops = columnStops();
    QScrollBar* bar = horizontalScrollBar();
    // the values at which the column starts at the area's left edge and ends at its right edge
    const int left = r.left() - m_geom.leftFixedWidth;
    const int right = r.right() + 1 - m_geom.leftFixedWidth - stops.area;
    int h = bar->value();
    if (h < right) h = stops.at.isEmpty() ? right : stops.atOrAfter(right);
    if (left < h) h = left;
    bar->setValue(h);
}

} // namespace kvui
