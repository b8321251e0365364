// What the grid and the tree list draw, read from their painting: columns
// show however they were added, and a number is drawn whole or not at all,
// wherever the scrolled part of the view stands against the fixed bands and
// the view's edge.
#include "BandedGrid.h"
#include "PaintedTexts.h"
#include "TreeList.h"

#include <QApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace kvui;

namespace {

// The width the view shows of a column (0 when it does not show).
int shownWidth(BandedView& view, Column* c)
{
    for (const auto& g : view.geometry().columns)
        if (g.column == c) return g.rect.width();
    return 0;
}

} // namespace

// A tree list or grid given columns without any band, or with a band index
// that names no band, shows them; a view whose bands all came by themselves
// shows no empty row of band captions.
TEST(ViewColumns, ColumnsAddedWithoutABandShow)
{
    TreeList tree;
    Column* qty = tree.addColumn(QStringLiteral("标准用量"));
    Column* text = tree.addColumn(QStringLiteral("分段说明"));
    tree.addNode()->setValue(qty, 100.0);
    tree.resize(500, 200);
    EXPECT_EQ(tree.visibleColumns(), (QList<Column*>{qty, text}));
    EXPECT_GT(shownWidth(tree, qty), 0);
    EXPECT_GT(shownWidth(tree, text), 0);
    EXPECT_FALSE(tree.bandHeadersShown());
    QStringList painted;
    for (const auto& t : kvtest::paintedTexts(&tree)) painted << t.text;
    EXPECT_TRUE(painted.contains(QStringLiteral("标准用量"))) << painted.join(u'|').toStdString();
    EXPECT_TRUE(painted.contains(QStringLiteral("100"))) << painted.join(u'|').toStdString();

    StaticDataSource src{{"No", "Qty"}, {QMetaType::QString, QMetaType::Double}};
    src.appendRecord({"A", 1.0});
    BandedGrid grid;
    grid.addBand(QStringLiteral("物料"));
    Column* no = grid.addColumn(QStringLiteral("代码"), QStringLiteral("No"));
    Column* lost = grid.addColumn(QStringLiteral("数量"), QStringLiteral("Qty"));
    lost->setBandIndex(5);     // a band that does not exist
    grid.setDataSource(&src);
    EXPECT_EQ(grid.visibleColumns().size(), 2);
    EXPECT_GT(shownWidth(grid, lost), 0);
    EXPECT_GT(shownWidth(grid, no), 0);
    EXPECT_TRUE(grid.bandHeadersShown());
}

// Right-aligned numbers in the scrolled band, the view scrolled step by step
// from one end to the other: at every position each number painted lies whole
// inside what is in sight (between the fixed bands, inside the view).
TEST(ViewNumbers, NoNumberIsDrawnCutUnderAFixedBandOrTheEdge)
{
    struct Case {
        const char* name;
        bool tree;
        bool leftBand;
        bool rightBand;
    };
    const Case cases[] = {
        {"grid, both fixed bands", false, true, true},
        {"grid, right fixed band only", false, false, true},
        {"grid, no fixed band (the view's edge)", false, false, false},
        {"tree list, both fixed bands", true, true, true},
        {"tree list, left fixed band only", true, true, false},
    };
    const QList<double> values = {300, 600, 140, 1200, 123456789.25};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StaticDataSource src{{"No", "A", "B", "C", "D", "E", "F", "R"},
                             {QMetaType::QString, QMetaType::Double, QMetaType::Double, QMetaType::Double,
                              QMetaType::Double, QMetaType::Double, QMetaType::Double, QMetaType::Double}};
        BandedGrid grid;
        TreeList tree;
        BandedView& view = k.tree ? static_cast<BandedView&>(tree) : grid;
        const int left = k.leftBand ? view.addBand(QString(), BandFixed::Left) : -1;
        const int middle = view.addBand(QString());
        const int right = k.rightBand ? view.addBand(QString(), BandFixed::Right) : -1;
        QList<Column*> numbers;
        Column* code = view.addColumn(QStringLiteral("物料代码"), QStringLiteral("No"), left >= 0 ? left : middle);
        code->setWidth(80);
        for (const char* f : {"A", "B", "C", "D", "E", "F"}) {
            Column* c = view.addColumn(QStringLiteral("数量") + QLatin1String(f), QLatin1String(f), middle);
            c->setValueType(QStringLiteral("Float"));
            c->setEditor(std::make_shared<TextEditProperties>(Qt::AlignRight | Qt::AlignVCenter));
            c->displayTextHook = [](const RowRef&, const QVariant& v, QString& text) {
                text = QLocale(QLocale::English).toString(v.toDouble(), 'f', v.toDouble() == qRound64(v.toDouble()) ? 0 : 2);
            };
            c->setWidth(f[0] == 'E' ? 130 : 75);
            numbers << c;
        }
        if (right >= 0) {
            Column* r = view.addColumn(QStringLiteral("合计"), QStringLiteral("R"), right);
            r->setValueType(QStringLiteral("Float"));
            r->setWidth(60);
        }
        for (double v : values) {
            if (k.tree) {
                TreeNode* n = tree.addNode();
                n->setValue(code, QStringLiteral("PT-1"));
                for (Column* c : numbers) n->setValue(c, v);
            } else {
                src.appendRecord({QStringLiteral("PT-1"), v, v, v, v, v, v, 1.0});
            }
        }
        if (!k.tree) grid.setDataSource(&src);
        view.resize(330, 220);
        view.show();
        QApplication::processEvents();
        QScrollBar* bar = view.horizontalScrollBar();
        ASSERT_GT(bar->maximum(), 0);
        int drawnNumbers = 0;
        for (int x = 0; x <= bar->maximum(); x += 7) {
            bar->setValue(x);
            for (const auto& t : kvtest::paintedTexts(view.viewport()))
                if (t.isNumber()) {
                    ++drawnNumbers;
                    EXPECT_FALSE(t.cut()) << "scrolled to " << x << ": " << t.text.toStdString() << " drawn "
                                          << t.rect.left() << ".." << t.rect.right() << ", in sight "
                                          << t.clip.left() << ".." << t.clip.right();
                }
        }
        EXPECT_GT(drawnNumbers, 0);
        view.hide();
    }
}

// A number too wide for its column is never shown as its first digits; a
// text too long is elided.
TEST(ViewNumbers, ANumberTooWideShowsMarksATextIsElided)
{
    const QFontMetrics fm(QApplication::font());
    const int w = fm.horizontalAdvance(QStringLiteral("1,2"));
    EXPECT_EQ(fittedCellText(fm, QStringLiteral("1,200"), w, true).count(u'#'),
              fittedCellText(fm, QStringLiteral("1,200"), w, true).size());
    EXPECT_FALSE(fittedCellText(fm, QStringLiteral("1,200"), w, true).isEmpty());
    EXPECT_EQ(fittedCellText(fm, QStringLiteral("1,200"), 1000, true), QStringLiteral("1,200"));
    EXPECT_EQ(fittedCellText(fm, QStringLiteral("1,200"), 0, true), QString());
    EXPECT_TRUE(fittedCellText(fm, QStringLiteral("螺丝刀具套装"), w, false).endsWith(QChar(0x2026)));
    EXPECT_TRUE(isNumberCell(300.0, QStringLiteral("300")));
    EXPECT_TRUE(isNumberCell(QVariant(), QStringLiteral("-1,200.5")));
    EXPECT_TRUE(isNumberCell(QVariant(), QStringLiteral("12%")));
    EXPECT_FALSE(isNumberCell(QVariant(), QStringLiteral("PT-13")));
    EXPECT_FALSE(isNumberCell(QVariant(), QStringLiteral("2026/12/11")));
}
