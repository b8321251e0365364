// Every screen of the navigator as the planner plan01 meets it on the demo
// account set, with every dialog its actions and buttons open: each grid and
// tree list shown has columns one can see, shows its captions and values whole
// as it first opens, draws no number cut by the band or edge in front of it
// when scrolled, and every date edit shows dates as the grids do. The screens
// are opened in the main window and driven through its action bar; a dialog
// is looked at while it is up and then answered as a careful user answers it
// (a screen's opening dialog with its OK, after picking all the demand lines
// it offers when it needs some; any other with Cancel; message boxes with No
// or Cancel where offered).
#include "BandedView.h"
#include "ColumnFit.h"
#include "MainWindowTest.h"
#include "PaintedTexts.h"
#include "ScriptedMessageBoxes.h"
#include "Editors.h"
#include "untStartUp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidgetItemIterator>

namespace {

// What the walk found wrong, each once, and how many numbers it saw drawn.
struct Findings {
    QStringList problems;
    int numbers = 0;
    QSet<QString> seen;
    void add(const QString& problem)
    {
        if (!seen.contains(problem)) {
            seen.insert(problem);
            problems << problem;
        }
    }
};

QString nameOf(QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The grids and tree lists of a window that show: each has columns of some
// width, and no number it paints is cut.
void inspect(QWidget* top, const QString& where, Findings& found, int* views = nullptr)
{
    if (!top)
        return;
    // Dates show in one form everywhere: a date edit as the grids show dates.
    for (QDateEdit* e : top->findChildren<QDateEdit*>())
        if (e->isVisible() && e->displayFormat() != QStringLiteral("yyyy/MM/dd"))
            found.add(where + QStringLiteral(": ") + nameOf(e) + QStringLiteral(" shows its date as ") + e->text());
    for (kvui::BandedView* v : top->findChildren<kvui::BandedView*>()) {
        if (!v->isVisible() || v->width() < 40 || v->height() < 40)
            continue;
        if (views)
            ++*views;
        int shown = 0;
        for (const auto& g : v->geometry().columns)
            if (g.rect.width() > 0)
                ++shown;
        if (shown == 0)
            found.add(where + QStringLiteral(": ") + nameOf(v) + QStringLiteral(" shows no column"));
        // As it stands, and scrolled across in steps as the user scrolls it.
        QScrollBar* bar = v->horizontalScrollBar();
        const int was = bar->value();
        const int steps = bar->maximum() > 0 ? 16 : 0;
        for (int step = 0; step <= steps; ++step) {
            if (steps > 0)
                bar->setValue(step == 0 ? was : bar->maximum() * step / steps);
            for (const kvtest::PaintedText& t : kvtest::paintedTexts(v->viewport())) {
                if (!t.isNumber())
                    continue;
                ++found.numbers;
                if (t.cut())
                    found.add(where + QStringLiteral(": ") + nameOf(v) + QStringLiteral(" draws a number cut: ") + t.text +
                              QStringLiteral(" (scrolled to %1 of %2)").arg(bar->value()).arg(bar->maximum()));
            }
        }
        bar->setValue(was);
    }
}

// Where a column shows across the view now: its left and right edge when
// the whole of it is in sight (not under a fixed band, not past the edge).
bool wholeInSight(kvui::BandedView* v, kvui::Column* c, int& left, int& right)
{
    // A row in sight, to ask at its height which column lies where.
    int y = 0;
    while (y < v->viewport()->height() && v->rowAt(QPoint(1, y)) < 0)
        y += 4;
    const int row = v->rowAt(QPoint(1, y));
    if (row < 0)
        return false;
    const QRect r = v->cellRect(row, c);
    if (r.isNull() || r.left() < 0 || r.right() >= v->viewport()->width())
        return false;
    if (v->columnAt(QPoint(r.left() + 1, y)) != c || v->columnAt(QPoint(r.right() - 1, y)) != c)
        return false;
    left = r.left();
    right = r.right();
    return true;
}

// What a screen shows as it first opens: every caption and value of a column
// in sight is drawn whole, not elided nor as "#" marks, unless the column is
// as wide as fitting makes a column and its text longer still.
void inspectWhole(QWidget* top, const QString& where, Findings& found)
{
    if (!top)
        return;
    for (kvui::BandedView* v : top->findChildren<kvui::BandedView*>()) {
        if (!v->isVisible() || v->width() < 40 || v->height() < 40)
            continue;
        // A paint lets the view fit its columns, as it does the moment rows
        // first show; what the user reads is the view once it stays put: the
        // same widths and the same texts in the same places over one more
        // turn of the event loop (rows that arrive meanwhile are painted and
        // fitted in the next round).
        const auto widthsOf = [v] {
            QList<int> widths;
            for (kvui::Column* c : v->visibleColumns())
                widths << c->width();
            return widths;
        };
        const auto textsOf = [v] {
            QStringList texts;
            for (const kvtest::PaintedText& t : kvtest::paintedTexts(v->viewport()))
                texts << t.text + u'@' + QString::number(t.rect.left());
            return texts;
        };
        QList<int> widths = widthsOf();
        QStringList texts = textsOf();
        for (int settle = 0; settle < 40; ++settle) {
            QTest::qWait(25);
            const QList<int> nowWidths = widthsOf();
            const QStringList nowTexts = textsOf();
            if (nowWidths == widths && nowTexts == texts)
                break;
            widths = nowWidths;
            texts = nowTexts;
        }
        QList<QPair<kvui::Column*, QPair<int, int>>> spans;
        for (kvui::Column* c : v->visibleColumns()) {
            int left = 0, right = 0;
            if (c->width() < kvui::ColumnFit::MaxWidth && wholeInSight(v, c, left, right))
                spans.append({c, {left, right}});
        }
        static const QRegularExpression marks(QStringLiteral("^#+$"));
        for (const kvtest::PaintedText& t : kvtest::paintedTexts(v->viewport())) {
            const bool elided = t.text.contains(QChar(0x2026));
            if (!elided && !marks.match(t.text.trimmed()).hasMatch())
                continue;
            const double x = t.rect.center().x();
            for (const auto& [c, span] : spans)
                if (x >= span.first && x <= span.second)
                    found.add(where + QStringLiteral(": ") + nameOf(v) + QStringLiteral(" column ") +
                              (c->caption().isEmpty() ? c->objectName() : c->caption()) +
                              QStringLiteral(" (%1 px) draws ").arg(c->width()) + t.text);
        }
    }
}

// Every page of the window's tab widgets, looked at in turn.
void inspectPages(QWidget* top, const QString& where, Findings& found)
{
    inspectWhole(top, where, found);
    inspect(top, where, found);
    for (QTabWidget* tabs : top->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible())
            continue;
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            QTest::qWait(60);
            inspectWhole(tabs->widget(i), where + QStringLiteral(" / ") + tabs->tabText(i).remove(u'&'), found);
            inspect(tabs->widget(i), where + QStringLiteral(" / ") + tabs->tabText(i).remove(u'&'), found);
        }
        if (tabs->currentIndex() != was && was >= 0)
            tabs->setCurrentIndex(was);
    }
}

// Looks at every modal dialog once it is up, then answers it: with its OK
// while a screen is being opened (its opening dialog), else with Cancel. A
// menu that pops up is closed.
class DialogWatch {
public:
    explicit DialogWatch(Findings& found) : m_found(found)
    {
        m_timer.setInterval(15);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    ~DialogWatch() { m_timer.stop(); }
    QString where;          // the screen and action that are running
    bool acceptNext = false; // the next dialog is a screen's opening dialog
    int dialogs = 0;
    QStringList titles;

private:
    void tick()
    {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        if (!m_shown.contains(dlg)) {
            // Looked at on the next tick: what it shows once its first
            // paint has fitted its columns, as the user sees it.
            m_shown << dlg;
            return;
        }
        if (!m_looked.contains(dlg)) {
            m_looked << dlg;
            ++dialogs;
            titles << dlg->windowTitle();
            inspectPages(dlg, where + QStringLiteral(" → ") + dlg->windowTitle(), m_found);
            if (m_filling && dlg->inherits("TPickPopupDlg")) {
                // The lines an opening dialog asked for: all of them.
                for (kvui::BandedView* v : dlg->findChildren<kvui::BandedView*>())
                    v->selectAllRows();
                if (QAbstractButton* ok = okButton(dlg)) {
                    ok->click();
                    return;
                }
            }
            if (acceptNext) {
                QAbstractButton* ok = okButton(dlg);
                if (ok && !ok->isEnabled() && !m_filling) {
                    // An analysis opens on the demand lines the user picks:
                    // its pick list is opened, and OK is clicked once it has
                    // lines.
                    if (QAbstractButton* pick = pickButton(dlg)) {
                        m_filling = dlg;
                        QTimer::singleShot(0, pick, [pick] {
                            auto* withMenu = qobject_cast<QToolButton*>(pick);
                            if (withMenu && withMenu->menu() && !withMenu->menu()->actions().isEmpty())
                                withMenu->menu()->actions().first()->trigger();
                            else
                                pick->click();
                        });
                        return;
                    }
                }
                acceptNext = false;
                if (ok && ok->isEnabled()) {
                    m_accepted << dlg;
                    ok->click();
                    return;
                }
            }
            dlg->reject();
            return;
        }
        if (dlg == m_filling) {
            m_filling = nullptr;
            acceptNext = false;
            if (QAbstractButton* ok = okButton(dlg); ok && ok->isEnabled()) {
                m_accepted << dlg;
                ok->click();
                return;
            }
        }
        // A dialog that refused its OK (or came back) is cancelled.
        dlg->reject();
    }

    static QAbstractButton* okButton(QDialog* dlg)
    {
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().remove(u'&').startsWith(QStringLiteral("确定")))
                return b;
        if (auto* box = dlg->findChild<QDialogButtonBox*>())
            return box->button(QDialogButtonBox::Ok);
        return nullptr;
    }

    // The button of an opening dialog that picks its demand lines from a
    // list of bills (the first bill kind it offers).
    static QAbstractButton* pickButton(QDialog* dlg)
    {
        for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || !b->isEnabled())
                continue;
            const QString text = b->text().remove(u'&');
            if (text.startsWith(QStringLiteral("下拉选择单据")) || text.startsWith(QStringLiteral("生产任务")))
                return b;
        }
        return nullptr;
    }

    Findings& m_found;
    QPointer<QDialog> m_filling;
    QTimer m_timer;
    QList<QPointer<QDialog>> m_shown, m_looked, m_accepted;
};

class EveryScreenTest : public kvtest::MainWindowTest {
protected:
    EveryScreenTest() : MainWindowTest(QStringLiteral("plan01"), QSize(1280, 720)) {}
    void SetUp() override
    {
        // A laptop's screen and a font larger than this machine's default:
        // widths given in pixels (by a frame, a shared layout or a layout
        // stored on another machine) must still show captions and values whole.
        FFont = QApplication::font();
        QFont larger = FFont;
        larger.setPointSize(12);
        QApplication::setFont(larger);
        InitHostUnits();
        MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        QApplication::setFont(FFont);
    }
    QFont FFont;

    // The navigator's functions the user may open, in the navigator's order.
    QList<QTreeWidgetItem*> functions() const
    {
        QList<QTreeWidgetItem*> out;
        for (int i = 0; i < form->nabNavigator->count(); ++i)
            if (auto* tree = qobject_cast<QTreeWidget*>(form->nabNavigator->widget(i)))
                for (QTreeWidgetItemIterator it(tree); *it; ++it)
                    if ((*it)->data(0, NavStateRole).isValid() && (*it)->data(0, NavStateRole).toInt() >= 0)
                        out << *it;
        return out;
    }

    // The commands of the window the bar offers now: the view commands that
    // open something and the window's own actions.
    QList<QAction*> offeredActions()
    {
        form->AppIdle();
        QList<QAction*> out;
        for (QAction* a : {form->actFileExport, form->actFilePageSetup, form->actFileReportSetup, form->actFilePrint,
                           form->actFilePreview, form->actEditFill, form->actViewParams, form->actViewFields,
                           form->actViewSort, form->actViewFilter, form->actViewCustom, form->actViewRelation})
            if (a->isVisible() && a->isEnabled())
                out << a;
        for (int i = 0; i < Commands::ActionSlots; ++i)
            if (form->actInfoActions[i]->isVisible() && form->actInfoActions[i]->isEnabled())
                out << form->actInfoActions[i];
        return out;
    }

    void run(QAction* a)
    {
        form->ExecuteMainAction(a);
        QTest::qWait(60);
        pump();
    }

    // In the window's edit mode: the focused row's cells with buttons (pick
    // lists, the loss-rate editor...) have each button clicked.
    void clickCellButtons(QWidget* window, DialogWatch& watch, const QString& where)
    {
        for (kvui::BandedView* v : window->findChildren<kvui::BandedView*>()) {
            if (!v->isVisible() || v->focusedRow() < 0)
                continue;
            const int row = v->focusedRow();
            for (kvui::Column* c : v->visibleColumns()) {
                if (!v->canEditCell(row, c))
                    continue;
                v->setFocusedColumn(c);
                v->makeColumnVisible(c);
                if (!v->startEdit(c))
                    continue;
                auto* edit = qobject_cast<kvui::ButtonEdit*>(v->activeEditor());
                for (QToolButton* b : edit ? edit->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly) : QList<QToolButton*>())
                    if (b->isVisible()) {
                        watch.where = where + QStringLiteral(" / ") + c->caption();
                        QTest::mouseClick(b, Qt::LeftButton);
                        QTest::qWait(30);
                    }
                v->cancelEdit();
            }
        }
    }
};

// Answers the boxes of the walk: No or Cancel where the box offers one (the
// walk changes nothing), else the box's default.
class CarefulAnswers {
public:
    CarefulAnswers()
    {
        m_previous = kvos::setMessageBoxPresenter([this](const QString& text, const QString&, unsigned flags) {
            shown << text;
            const QList<int> buttons = kvos::buttonsOf(flags);
            if (!goAhead && buttons.contains(kvos::IDNO))
                return int(kvos::IDNO);
            if (!goAhead && buttons.contains(kvos::IDCANCEL))
                return int(kvos::IDCANCEL);
            return kvos::defaultButtonOf(flags);
        });
    }
    ~CarefulAnswers() { kvos::setMessageBoxPresenter(std::move(m_previous)); }
    bool goAhead = false;   // answer Yes / OK (to run the plan the screens show)
    QStringList shown;

private:
    kvos::MessageBoxPresenter m_previous;
};

} // namespace

TEST_F(EveryScreenTest, EveryGridAndTreeListShowsColumnsAndNoCutNumberAndDatesInOneForm)
{
    Findings found;
    CarefulAnswers boxes;
    DialogWatch watch(found);

    // The demo scheme planned first, as the planner does, so that the result
    // tabs and analyses have figures to draw.
    {
        QTreeWidgetItem* workbench = functionNode(QStringLiteral("MRP计划方案"));
        ASSERT_NE(workbench, nullptr);
        watch.where = QStringLiteral("MRP计划方案");
        form->OpenFunction(workbench);
        pump();
        TMDIChild* child = form->ActiveMDIChild();
        ASSERT_NE(child, nullptr);
        boxes.goAhead = true;
        for (const QString& name : {QStringLiteral("获取主需求"), QStringLiteral("运算MRP")})
            for (QAction* a : offeredActions())
                if (a->text().remove(u'&') == name)
                    run(a);
        boxes.goAhead = false;
        child->close();
        pump();
    }

    int screens = 0, views = 0;
    for (QTreeWidgetItem* node : functions()) {
        const QString screen = node->text(0);
        watch.where = screen;
        watch.acceptNext = true;
        form->OpenFunction(node);
        QTest::qWait(100);
        pump();
        watch.acceptNext = false;
        QPointer<TMDIChild> child = form->ActiveMDIChild();
        if (!child)
            continue;
        ++screens;
        inspectWhole(child, screen, found);
        inspect(child, screen, found, &views);
        inspectPages(child, screen, found);
        // Every command the bar offers, each from the screen as it opened.
        const QList<QAction*> actions = offeredActions();
        QStringList done;
        for (QAction* a : actions) {
            if (!child)
                break;
            const QString name = a->text().remove(u'&');
            if (done.contains(name))
                continue;
            done << name;
            child->BringToFront();
            pump();
            form->AppIdle();
            if (!a->isVisible() || !a->isEnabled())
                continue;
            const QString where = screen + QStringLiteral(" → ") + name;
            watch.where = where;
            run(a);
            if (!child)
                break;
            inspectPages(child, where, found);
            // An action that switched the screen to editing: the buttons of
            // its cells, then editing left without saving.
            if (name == QStringLiteral("修改") && form->ActiveMDIChild() == child) {
                clickCellButtons(child, watch, where);
                form->AppIdle();
                if (a->isVisible() && a->isEnabled()) {
                    run(a);
                    // back in browse mode, the header's filter buttons again
                    if (child)
                        inspectWhole(child, where + QStringLiteral(" → ") + name, found);
                }
            }
        }
        if (child) {
            child->close();
            pump();
        }
    }
    EXPECT_GE(screens, 25);
    EXPECT_GT(views, 25);
    EXPECT_GT(found.numbers, 1000);   // the plan's figures were there to be drawn
    EXPECT_GT(watch.dialogs, 10) << watch.titles.join(u',').toStdString();
    EXPECT_TRUE(watch.titles.contains(QStringLiteral("投料损耗率设置"))) << watch.titles.join(u',').toStdString();
    EXPECT_TRUE(found.problems.isEmpty()) << found.problems.join(u'\n').toStdString();
}

// The navigator's highlight follows the window in front: opening a function,
// then bringing another window's tab to the front, highlights that window's
// function (on its own page of the navigator).
TEST_F(EveryScreenTest, TheNavigatorHighlightFollowsTheActiveTab)
{
    CarefulAnswers boxes;
    Findings found;
    DialogWatch watch(found);
    QTreeWidgetItem* items = functionNode(QStringLiteral("物料计划参数"));
    QTreeWidgetItem* stocks = functionNode(QStringLiteral("仓库"));
    ASSERT_NE(items, nullptr);
    ASSERT_NE(stocks, nullptr);
    watch.acceptNext = true;
    form->OpenFunction(items);
    pump();
    QPointer<TMDIChild> first = form->ActiveMDIChild();
    watch.acceptNext = true;
    form->OpenFunction(stocks);
    pump();
    QPointer<TMDIChild> second = form->ActiveMDIChild();
    ASSERT_TRUE(first && second && first != second);
    const auto highlighted = [this]() -> QTreeWidgetItem* {
        auto* tree = qobject_cast<QTreeWidget*>(form->nabNavigator->currentWidget());
        return tree && tree->currentItem() && tree->currentItem()->isSelected() ? tree->currentItem() : nullptr;
    };
    EXPECT_EQ(highlighted(), stocks);
    first->BringToFront();
    pump();
    EXPECT_EQ(form->ActiveMDIChild(), first.data());
    EXPECT_EQ(highlighted(), items);
    second->BringToFront();
    pump();
    EXPECT_EQ(highlighted(), stocks);
    second->close();
    first->close();
    pump();
}
