#include "XlsMergedAreas.h"

#include <algorithm>

namespace kvui {

void XlsMergedAreas::assign(QList<XlsRange> areas)
{
    m_areas = std::move(areas);
    m_nodes.clear();
    if (m_areas.isEmpty())
        return;
    m_nodes.resize(2 * Columns);
    for (int i = 0; i < m_areas.size(); ++i) {
        const XlsRange& a = m_areas[i];
        if (a.left >= 0 && a.left <= a.right && a.right < Columns && a.top <= a.bottom)
            enter(1, 0, Columns - 1, a, i);
    }
    for (std::vector<Entry>& entries : m_nodes) {
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.top < y.top; });
        int reach = -1, area = -1;
        for (Entry& e : entries) {
            const int bottom = m_areas[e.area].bottom;
            if (bottom > reach) {
                reach = bottom;
                area = e.area;
            }
            e.reach = reach;
            e.area = area;
        }
        entries.shrink_to_fit();
    }
}

void XlsMergedAreas::enter(int node, int lo, int hi, const XlsRange& area, int index)
{
    if (area.right < lo || area.left > hi)
        return;
    if (area.left <= lo && hi <= area.right) {
        m_nodes[size_t(node)].push_back(Entry{area.top, area.bottom, index});
        return;
    }
    const int mid = (lo + hi) / 2;
    enter(2 * node, lo, mid, area, index);
    enter(2 * node + 1, mid + 1, hi, area, index);
}

XlsRange XlsMergedAreas::at(int col, int row) const
{
    if (m_nodes.empty() || col < 0 || col >= Columns)
        return {};
    int found = -1;
    int node = 1, lo = 0, hi = Columns - 1;
    for (;;) {
        const std::vector<Entry>& entries = m_nodes[size_t(node)];
        // The last entry starting at or above the row: whether any area of
        // this node reaches down to the row.
        const auto after = std::upper_bound(entries.begin(), entries.end(), row,
                                            [](int r, const Entry& e) { return r < e.top; });
        if (after != entries.begin()) {
            const Entry& e = *(after - 1);
            if (e.reach >= row && (found < 0 || e.area < found))
                found = e.area;
        }
        if (lo == hi)
            break;
        const int mid = (lo + hi) / 2;
        if (col <= mid) {
            node = 2 * node;
            hi = mid;
        } else {
            node = 2 * node + 1;
            lo = mid + 1;
        }
    }
    return found >= 0 ? m_areas[found] : XlsRange{};
}

} // namespace kvui
