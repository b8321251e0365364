// The merged areas of one worksheet, found by cell in logarithmic time: a
// sheet of half a million areas answers "which area holds this cell" for every
// cell it paints or imports without walking the list.
#pragma once

#include <QList>

#include <vector>

namespace kvui {

struct XlsRange {
    int left = 0, top = 0, right = -1, bottom = -1;   // zero-based, inclusive
    bool contains(int col, int row) const { return col >= left && col <= right && row >= top && row <= bottom; }
    bool operator==(const XlsRange&) const = default;
};

class XlsMergedAreas {
public:
    // Columns a worksheet of the workbook format can have.
    static constexpr int Columns = 256;

    // Takes the areas in the order of the file; each lies within the columns.
    void assign(QList<XlsRange> areas);
    const QList<XlsRange>& areas() const { return m_areas; }
    // The area holding the cell; an empty range (right < left) when none.
    // Where areas overlap (no spreadsheet program writes such a file) the
    // answer is one of the areas holding the cell.
    XlsRange at(int col, int row) const;

private:
    // The columns are cut into the halves of a binary tree (node 1 all
    // columns, node n's halves 2n and 2n+1); each area is entered in the few
    // nodes whose columns together make up its own, each node's entries in
    // the order of their top rows. Along with each entry goes the furthest
    // bottom row that it or an entry before it reaches, and whose that is.
    struct Entry {
        int top;
        int reach;   // the greatest bottom row of this entry and those before it
        int area;    // the area reaching it
    };
    void enter(int node, int lo, int hi, const XlsRange& area, int index);

    QList<XlsRange> m_areas;
    std::vector<std::vector<Entry>> m_nodes;   // empty while there are no areas
};

} // namespace kvui
