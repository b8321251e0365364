// The banded view scrolls sideways by whole columns: whatever the user does
// (the scroll bar's arrows, its track and thumb, the wheel, the keys that move
// the focus), the scrolled bands end with a column starting at the left fixed
// band's edge, or at the bar's end, so that no text shows cut to "需…" at
// that edge.
#include "BandedGrid.h"
#include "ColumnFit.h"
#include "PaintedTexts.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

using namespace kvui;

namespace {

const QChar Ellipsis(0x2026);

// A rectangle of a part of the scroll bar (arrow, track, thumb) as the style lays it out.
QRect barPart(QScrollBar* bar, QStyle::SubControl part)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    if (opt.orientation == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

// A grid of one item column fixed left, a band of period columns of the given
// widths that scrolls and a total fixed right; each period cell holds a text
// as wide as its column leaves room for, so that it shows elided as soon as a
// few pixels of the column lie under the left band. The scrolled area between
// the fixed bands is made exactly `area` pixels wide.
struct ScrollGrid {
    StaticDataSource src;
    BandedGrid grid;
    Column* code = nullptr;
    Column* total = nullptr;
    QList<Column*> periods;

    // rows: for each period column its band row (all on one row when empty)
    bool make(const QList<int>& widths, int area, const QList<int>& rows = {})
    {
        QStringList fields{QStringLiteral("No")};
        for (int i = 0; i < widths.size(); ++i)
            fields << QStringLiteral("P%1").arg(i);
        fields << QStringLiteral("T");
        src.setFields(fields);
        ColumnFit::of(&grid)->setAutomatic(false);  // the widths stay as given
        const int left = grid.addBand(QStringLiteral("物料"), BandFixed::Left);
        const int middle = grid.addBand(QStringLiteral("需求"));
        const int right = grid.addBand(QStringLiteral("合计"), BandFixed::Right);
        code = grid.addColumn(QStringLiteral("物料代码"), QStringLiteral("No"), left);
        code->setWidth(90);
        const QFontMetrics fm(grid.font());
        QVariantList values{QStringLiteral("PT-1")};
        QList<int> nextIndex(2, 0);
        for (int i = 0; i < widths.size(); ++i) {
            Column* c = grid.addColumn(QStringLiteral("第%1周").arg(i + 1), fields[i + 1], middle);
            const int row = rows.value(i, 0);
            c->setPosition(middle, row, nextIndex[row]++);
            c->setWidth(widths[i]);
            periods << c;
            QString text = QStringLiteral("需");
            while (fm.horizontalAdvance(text + QStringLiteral("求")) <= widths[i] - 14)
                text += QStringLiteral("求");
            values << text;
        }
        total = grid.addColumn(QStringLiteral("合计"), QStringLiteral("T"), right);
        total->setWidth(70);
        values << QStringLiteral("12");
        for (int r = 0; r < 3; ++r)
            src.appendRecord(values);
        grid.setDataSource(&src);
        grid.resize(600, 260);
        grid.show();
        if (!QTest::qWaitForWindowExposed(&grid))
            return false;
        for (int pass = 0; pass < 3 && areaRight() - areaLeft() != area; ++pass) {
            grid.resize(grid.width() + area - (areaRight() - areaLeft()), grid.height());
            QApplication::processEvents();
        }
        QApplication::processEvents();
        return areaRight() - areaLeft() == area && bar()->isVisible();
    }

    QScrollBar* bar() { return grid.horizontalScrollBar(); }
    int areaLeft() { return grid.cellRect(0, code).right() + 1; }
    int areaRight() { return grid.cellRect(0, total).left(); }
    Column* period(const QString& caption)
    {
        for (Column* c : periods)
            if (c->caption() == caption)
                return c;
        return nullptr;
    }
    // The scroll value that puts the column at the scrolled area's left edge.
    int valueAt(Column* c) { return bar()->value() + grid.cellRect(0, c).left() - areaLeft(); }

    // What stands at the scrolled area's left edge: the caption of the column
    // starting there, "end" at the bar's end where none does, or the value.
    QString atLeftEdge()
    {
        for (Column* c : periods)
            if (grid.cellRect(0, c).left() == areaLeft())
                return c->caption();
        if (bar()->value() == bar()->maximum())
            return QStringLiteral("end");
        return QStringLiteral("value %1, between columns").arg(bar()->value());
    }
    // The texts painted elided at the scrolled area's left edge, one a line.
    std::string elidedAtLeftEdge()
    {
        QStringList out;
        const int edge = areaLeft();
        for (const kvtest::PaintedText& t : kvtest::paintedTexts(grid.viewport()))
            if (t.text.contains(Ellipsis) && t.rect.left() >= edge - 1 && t.rect.left() < edge + 8)
                out << QStringLiteral("%1 at %2").arg(t.text).arg(t.rect.left());
        return out.join(u'\n').toStdString();
    }

    void click(QStyle::SubControl part, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(bar(), Qt::LeftButton, {}, barPart(bar(), part).center());
    }
    void dragThumb(int dx)
    {
        const QPoint from = barPart(bar(), QStyle::SC_ScrollBarSlider).center();
        QTest::mousePress(bar(), Qt::LeftButton, {}, from);
        QTest::mouseMove(bar(), from + QPoint(dx / 2, 0));
        QTest::mouseMove(bar(), from + QPoint(dx, 0));
        QTest::mouseRelease(bar(), Qt::LeftButton, {}, from + QPoint(dx, 0));
    }
    // A sideways turn of the wheel (or touchpad) over the rows; negative: to the right.
    void wheel(int angleX, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint at((areaLeft() + areaRight()) / 2, grid.rowRect(1).center().y());
        QWheelEvent e(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(angleX, 0), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.viewport(), &e);
    }
    // A turn of the wheel worth one line of the system's lines per notch.
    int oneLine() const { return 120 / QApplication::wheelScrollLines(); }
};

} // namespace

// Periods of 90, 120, 70, 140, 100, 80, 110 and 75 pixels in an area of 250:
// their left edges stand at 0, 90, 210, 280, 420, 520, 600 and 710, the bar
// ends at 600 with 第7周 at the left band's edge: the last place shows whole
// columns too, with room to spare after the last one.
TEST(ScrollByColumns, EveryScrollTheUserMakesEndsOnAColumnsLeftEdge)
{
    struct Case {
        const char* name;
        const char* start;   // the column at the left edge before
        int offset;          // pixels past it (a place a resize left between columns)
        std::function<void(ScrollGrid&)> act;
        const char* after;   // the column at the left edge after, "end", or "" for any column right of the start
    };
    const auto key = [](const char* focus, Qt::Key k) {
        return [=](ScrollGrid& s) {
            s.grid.setFocusedRow(0);
            s.grid.setFocusedColumn(s.period(QString::fromUtf8(focus)));
            QTest::keyClick(s.grid.viewport(), k);
        };
    };
    const auto show = [](const char* column) {
        return [=](ScrollGrid& s) { s.grid.makeColumnVisible(s.period(QString::fromUtf8(column))); };
    };
    const Case cases[] = {
        {"arrow right", "第1周", 0, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarAddLine); }, "第2周"},
        {"arrow right three times", "第1周", 0, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarAddLine, 3); }, "第4周"},
        {"arrow left", "第4周", 0, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarSubLine); }, "第3周"},
        {"arrow right from between columns", "第1周", 30, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarAddLine); }, "第2周"},
        {"arrow left from between columns", "第3周", 30, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarSubLine); }, "第3周"},
        {"arrow right to the end", "第6周", 0, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarAddLine); }, "第7周"},
        {"arrow left from the end", "第6周", 15, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarSubLine); }, "第6周"},
        // the columns wholly in sight go by; the one the right edge cut comes first
        {"page right", "第1周", 0, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarAddPage); }, "第3周"},
        {"page left", "第5周", 0, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarSubPage); }, "第3周"},
        {"page right near the end", "第5周", 0, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarAddPage); }, "第7周"},
        {"track clicks to the bar's end", "第1周", 0, [](ScrollGrid& s) { s.click(QStyle::SC_ScrollBarAddPage, 6); }, "第7周"},
        {"the thumb dragged to the bar's end", "第1周", 0, [](ScrollGrid& s) { s.dragThumb(s.bar()->width()); }, "第7周"},
        {"thumb dragged", "第1周", 0, [](ScrollGrid& s) { s.dragThumb(s.bar()->width() / 4); }, ""},
        {"wheel notch right", "第1周", 0, [](ScrollGrid& s) { s.wheel(-120); }, ""},
        {"wheel turned a line right", "第1周", 0, [](ScrollGrid& s) { s.wheel(-s.oneLine()); }, "第2周"},
        {"wheel turned a line left", "第4周", 0, [](ScrollGrid& s) { s.wheel(s.oneLine()); }, "第3周"},
        {"wheel with shift, a page", "第1周", 0, [](ScrollGrid& s) { s.wheel(-120, Qt::ShiftModifier); }, "第3周"},
        // 第3周 ends 30 pixels past the area: the first column start that shows it whole
        {"key right past the area's right edge", "第1周", 0, key("第2周", Qt::Key_Right), "第2周"},
        {"key left past the area's left edge", "第4周", 0, key("第4周", Qt::Key_Left), "第3周"},
        {"a far column made visible", "第1周", 0, show("第7周"), "第6周"},
        {"a column left of the area made visible", "第6周", 0, show("第2周"), "第2周"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScrollGrid s;
        ASSERT_TRUE(s.make({90, 120, 70, 140, 100, 80, 110, 75}, 250));
        ASSERT_EQ(s.bar()->maximum(), 600);
        const int start = s.valueAt(s.period(QString::fromUtf8(k.start))) + k.offset;
        s.bar()->setValue(start);
        ASSERT_EQ(s.bar()->value(), start);
        k.act(s);
        QApplication::processEvents();
        const QString after = s.atLeftEdge();
        if (*k.after) {
            EXPECT_EQ(after.toStdString(), k.after);
        } else {
            EXPECT_GT(s.bar()->value(), start);
            EXPECT_TRUE(after.startsWith(QStringLiteral("第")) || after == QStringLiteral("end")) << after.toStdString();
        }
        if (after != QStringLiteral("end")) {
            EXPECT_EQ(s.elidedAtLeftEdge(), "") << "at " << after.toStdString();
        }
    }
}

// A column wider than the area: its left edge is a stop, and the arrows go on
// through it by pixels until its right edge has come into sight, so that all
// of it can be read, then on by columns; the track moves past it whole.
TEST(ScrollByColumns, AColumnWiderThanTheAreaIsReadByPixelsAndNeverHoldsTheBar)
{
    ScrollGrid s;
    ASSERT_TRUE(s.make({90, 400, 80, 100, 120, 90}, 250));
    Column* wide = s.periods[1];
    Column* next = s.periods[2];
    const int wideAt = 90, nextAt = 490;
    ASSERT_EQ(s.valueAt(wide), wideAt);

    s.click(QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(s.atLeftEdge().toStdString(), wide->caption().toStdString());
    bool rightEdgeSeen = false;
    int clicks = 0;
    while (s.bar()->value() < s.bar()->maximum() && clicks < 100) {
        const int was = s.bar()->value();
        s.click(QStyle::SC_ScrollBarAddLine);
        ++clicks;
        const int now = s.bar()->value();
        ASSERT_GT(now, was) << "the arrow held the bar at " << was;
        if (now < nextAt) {
            EXPECT_LE(now - was, s.bar()->singleStep()) << "inside the wide column";
            rightEdgeSeen = rightEdgeSeen || now + 250 >= nextAt;
        } else {
            EXPECT_TRUE(rightEdgeSeen) << "the wide column's end was passed unseen";
            EXPECT_TRUE(s.atLeftEdge().startsWith(QStringLiteral("第")) || s.atLeftEdge() == QStringLiteral("end"))
                << s.atLeftEdge().toStdString();
        }
    }
    EXPECT_EQ(s.bar()->value(), s.bar()->maximum());

    // back the same way: by pixels from the column after it to its left edge
    s.bar()->setValue(nextAt);
    bool leftPartSeen = false;
    clicks = 0;
    while (s.bar()->value() > wideAt && clicks < 100) {
        const int was = s.bar()->value();
        s.click(QStyle::SC_ScrollBarSubLine);
        ++clicks;
        ASSERT_LT(s.bar()->value(), was) << "the arrow held the bar at " << was;
        leftPartSeen = leftPartSeen || s.bar()->value() <= wideAt + 250;
    }
    EXPECT_EQ(s.atLeftEdge().toStdString(), wide->caption().toStdString());
    EXPECT_TRUE(leftPartSeen);
    s.click(QStyle::SC_ScrollBarSubLine);
    EXPECT_EQ(s.atLeftEdge().toStdString(), s.periods[0]->caption().toStdString());

    // a page moves at least a column: from the wide column to the next
    s.bar()->setValue(wideAt);
    s.click(QStyle::SC_ScrollBarAddPage);
    EXPECT_EQ(s.atLeftEdge().toStdString(), next->caption().toStdString());
    // made visible from the end: its left edge first
    s.bar()->setValue(s.bar()->maximum());
    s.grid.makeColumnVisible(wide);
    EXPECT_EQ(s.atLeftEdge().toStdString(), wide->caption().toStdString());
}

// In a band of two rows whose columns do not line up, the arrows stop at every
// left edge of either row in turn.
TEST(ScrollByColumns, TheArrowsStopAtTheLeftEdgesOfEveryRowOfABand)
{
    ScrollGrid s;
    // row 0: 100 100 100 100 100 (edges 0 100 200 300 400); row 1: 150 150 200 (edges 0 150 300)
    ASSERT_TRUE(s.make({100, 100, 100, 100, 100, 150, 150, 200}, 220, {0, 0, 0, 0, 0, 1, 1, 1}));
    ASSERT_EQ(s.bar()->maximum(), 300);
    QStringList right, left;  // what stands at the left edge after each click
    for (int i = 0; i < 4; ++i) {
        s.click(QStyle::SC_ScrollBarAddLine);
        right << s.atLeftEdge();
    }
    EXPECT_EQ(right.join(u' ').toStdString(), "第2周 第7周 第3周 第4周");
    for (int i = 0; i < 4; ++i) {
        s.click(QStyle::SC_ScrollBarSubLine);
        left << s.atLeftEdge();
    }
    // 第1周 and 第6周 share the first edge; the first column of the band's first row answers
    EXPECT_EQ(left.join(u' ').toStdString(), "第3周 第7周 第2周 第1周");
}

// A column widened before the place the view stands at (a fitting once rows
// were expanded) leaves the column at the left edge where it was; a view at
// its end stays at its end when the view grows or a column narrows, and the
// bar never stands past its end.
TEST(ScrollByColumns, LayoutKeepsTheColumnAtTheLeftEdgeAndTheBarWithinItsRange)
{
    ScrollGrid s;
    ASSERT_TRUE(s.make({90, 120, 70, 140, 100, 80, 110, 75}, 250));
    s.bar()->setValue(s.valueAt(s.periods[2]));
    s.periods[0]->setWidth(105);
    QApplication::processEvents();
    EXPECT_EQ(s.bar()->value(), 225);
    EXPECT_EQ(s.atLeftEdge().toStdString(), s.periods[2]->caption().toStdString());
    s.click(QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(s.atLeftEdge().toStdString(), s.periods[3]->caption().toStdString());

    s.bar()->setValue(s.bar()->maximum());
    s.periods[3]->setWidth(60);
    s.grid.resize(s.grid.width() + 40, s.grid.height());
    QApplication::processEvents();
    EXPECT_LE(s.bar()->value(), s.bar()->maximum());
    EXPECT_EQ(s.bar()->value(), s.bar()->maximum());
    // the program's own place is kept as it is set
    s.bar()->setValue(33);
    EXPECT_EQ(s.bar()->value(), 33);
}
