// Columns fitted to what they show: captions, values and footers whole, a
// stored width only where fitting starts, a width the user gives after fitting
// kept, never narrowed, and a cut value's whole text as the cell's tip.
#include "BandedGrid.h"
#include "ColumnFit.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace kvui;

namespace {

struct FitFixture : ::testing::Test {
    StaticDataSource src{{"No", "Type", "Qty"}, {QMetaType::QString, QMetaType::QString, QMetaType::QString}};
    BandedGrid grid;
    Column *no, *type, *qty;

    void SetUp() override
    {
        grid.addBand(QString(), BandFixed::Left);
        grid.addBand(QString());
        no = grid.addColumn(QStringLiteral("单据编号"), QStringLiteral("No"), 0);
        type = grid.addColumn(QStringLiteral("延展前时段(H)"), QStringLiteral("Type"), 1);
        qty = grid.addColumn(QStringLiteral("数量"), QStringLiteral("Qty"), 1);
        for (Column* c : {no, type, qty})
            c->setWidth(20);
        grid.setDataSource(&src);
        grid.resize(900, 300);
    }
    int textWidth(const QString& text) const { return QFontMetrics(grid.font()).horizontalAdvance(text); }
    void fill()
    {
        src.appendRecord({QStringLiteral("MO-202612-0001"), QStringLiteral("生产任务用料"), QStringLiteral("1,570")});
        src.appendRecord({QStringLiteral("SO-202701-0012"), QStringLiteral("销售订单"), QStringLiteral("12,345,678.5")});
        src.changed();
    }
    // what the painted view shows: the fitting runs after a paint that meets new rows
    void showAndSettle()
    {
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.viewport()->repaint();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(FitFixture, CaptionsValuesAndLaterRowsFitWholeStoredAndResizedWidthsStay)
{
    ColumnFit* fit = ColumnFit::of(&grid);
    EXPECT_EQ(ColumnFit::of(&grid), fit); // one per view
    fit->layoutApplied();
    showAndSettle();
    // no rows yet: the captions show whole
    EXPECT_GE(type->width(), textWidth(type->caption()) + 12);
    EXPECT_GE(no->width(), textWidth(no->caption()));

    const int qtyBefore = qty->width();
    qty->setWidth(qtyBefore + 3); // the user's own width
    fill();
    showAndSettle();
    const struct { Column* column; QString text; } cases[] = {
        {no, QStringLiteral("MO-202612-0001")}, {no, QStringLiteral("SO-202701-0012")}, {type, QStringLiteral("生产任务用料")}};
    for (const auto& c : cases)
        EXPECT_GE(c.column->width(), textWidth(c.text) + 6) << c.text.toStdString();
    EXPECT_EQ(qty->width(), qtyBefore + 3) << "a width the user gave is kept";
}

// A stored layout's widths were saved while the view was empty, on another
// font or over shorter values: they are where fitting starts, not where it
// stops. Fitting never narrows nor passes its cap.
TEST_F(FitFixture, StoredWidthsWidenToTheirValuesAndFittingNeverNarrowsNorPassesTheCap)
{
    const QString huge(200, u'8');
    src.appendRecord({QStringLiteral("SO-202701-0012"), huge, QStringLiteral("1")});
    ColumnFit::of(&grid)->fitNow();
    no->setWidth(30);   // a stored layout's widths
    qty->setWidth(500);
    ColumnFit::of(&grid)->layoutApplied();
    ColumnFit::of(&grid)->fitNow();
    EXPECT_GE(no->width(), textWidth(QStringLiteral("SO-202701-0012")) + 6);
    EXPECT_EQ(qty->width(), 500);
    EXPECT_EQ(type->width(), ColumnFit::MaxWidth);
    EXPECT_GT(ColumnFit::fittedWidth(&grid, type), ColumnFit::MaxWidth);
}

// A row drawn in a font of its own (a head row in bold) is fitted in that font.
TEST_F(FitFixture, ValuesFitInTheFontTheirRowIsDrawnIn)
{
    fill();
    grid.setCustomDrawHook([](CellDraw& cd) {
        if (cd.row.record == 1)
            cd.font.setBold(true);
    });
    showAndSettle();
    QFont bold = grid.font();
    bold.setBold(true);
    EXPECT_GE(no->width(), QFontMetrics(bold).horizontalAdvance(QStringLiteral("SO-202701-0012")) + 6);
}

// A caption keeps room for the header's filter button, also when filtering
// is switched on after the columns were fitted (an edit mode left).
TEST_F(FitFixture, CaptionsKeepRoomForTheFilterButton)
{
    fill();
    grid.setColumnFilteringEnabled(false);
    showAndSettle();
    grid.setColumnFilteringEnabled(true);
    showAndSettle();
    // text margins, the sort mark with its gap, the button
    EXPECT_GE(type->width(), textWidth(type->caption()) + 8 + 11 + grid.headerButtonWidth(type));
}

// A width the user gives a fitted column stays when rows change, until
// another layout is applied.
TEST_F(FitFixture, AWidthTheUserGivesAfterFittingStays)
{
    fill();
    showAndSettle();
    no->setWidth(30);
    src.appendRecord({QStringLiteral("MO-202612-0002"), QStringLiteral("生产任务"), QStringLiteral("3")});
    src.changed();
    showAndSettle();
    EXPECT_EQ(no->width(), 30);
}

// Screens rebuild their columns in place: a column removed and another added
// at once (the allocator often hands back the removed one's address) is a new
// column and is fitted, never taken for one the user resized.
TEST_F(FitFixture, AColumnMadeInPlaceOfARemovedOneIsFitted)
{
    fill();
    showAndSettle();
    for (int round = 0; round < 20; ++round) {
        grid.removeColumn(no);
        no = grid.addColumn(QStringLiteral("单据编号"), QStringLiteral("No"), 0);
        no->setWidth(20 + round % 3);
        showAndSettle();
        ASSERT_GE(no->width(), textWidth(QStringLiteral("MO-202612-0001"))) << "round " << round;
    }
    grid.clearColumns();
    no = grid.addColumn(QStringLiteral("单据编号"), QStringLiteral("No"), 0);
    no->setWidth(20);
    showAndSettle();
    EXPECT_GE(no->width(), textWidth(QStringLiteral("SO-202701-0012")));
}

TEST_F(FitFixture, ACutNumberShowsItsWholeValueAsTheTip)
{
    fill();
    showAndSettle();
    qty->setWidth(textWidth(QStringLiteral("1,5")) + 12); // narrowed by the user
    grid.viewport()->repaint();
    const QRect cell = grid.cellRect(1, qty);
    QHelpEvent tip(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(grid.viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("12,345,678.5"));
    QToolTip::hideText();
}

} // namespace
