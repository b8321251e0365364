// The test main's guard: a box or a modal dialog nobody scripted fails the
// running test with its text and is closed; a dialog kept busy is left alone.
#include "MessageBox.h"
#include "ScriptedMessageBoxes.h"
#include "UnscriptedWindows.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

using namespace kvos;
using kvtest::UnscriptedWindows;

namespace {

// Shortens the idle limit for one test.
class ShortIdleLimit {
public:
    explicit ShortIdleLimit(int ms) : FPrevious(UnscriptedWindows::setIdleLimit(ms)) {}
    ~ShortIdleLimit() { UnscriptedWindows::setIdleLimit(FPrevious); }

private:
    int FPrevious;
};

struct QuestionDialog : QDialog {
    QuestionDialog()
    {
        setWindowTitle(QStringLiteral("导入"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("第3行的数量无效, 继续导入吗?"), this));
        auto* hidden = new QLabel(QStringLiteral("隐藏的说明"), this);
        hidden->hide();
        layout->addWidget(hidden);
    }
};

} // namespace

// A box is answered as closing it does, so that a loop asking again until
// another answer ends.
TEST(UnscriptedWindows, ABoxFailsTheTestWithItsTextAndIsAnsweredAsClosingIt)
{
    struct Case { unsigned flags; int answer; };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNO, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT},
    };
    for (const Case& c : cases)
        EXPECT_NONFATAL_FAILURE(EXPECT_EQ(applicationMessageBox("保存失败, 是否重试?", "错误", c.flags), c.answer) << c.flags,
                                "a message box no test scripted: [错误] 保存失败, 是否重试?");
}

TEST(UnscriptedWindows, AModalDialogLeftWaitingFailsTheTestWithItsTextsAndIsClosed)
{
    const ShortIdleLimit limit(300);
    QuestionDialog dlg;
    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = dlg.exec(), "s: [导入] 第3行的数量无效, 继续导入吗?");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());
}

// Work going on in a dialog's event loop, step after step, is no idle time
// however long it takes.
TEST(UnscriptedWindows, AModalDialogKeptBusyIsLeftAlone)
{
    const ShortIdleLimit limit(300);
    QuestionDialog dlg;
    int steps = 0;
    QTimer work;
    QObject::connect(&work, &QTimer::timeout, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a step that waits on something
        if (++steps == 60)
            dlg.accept();
    });
    work.start(0);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(steps, 60);
}

// A box of the application's own widget (a test of the box itself) left waiting
// is closed as its window's close button closes it: the answer is the one an
// unscripted box gets, never a Yes nobody gave.
TEST(UnscriptedWindows, AWidgetBoxLeftWaitingIsAnsweredAsClosingIt)
{
    const ShortIdleLimit limit(300);
    const RealMessageBoxes real;
    struct Case { unsigned flags; int answer; };
    const Case cases[] = {
        {MB_YESNO, IDNO},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_OK, IDOK},
    };
    for (const Case& c : cases) {
        int answer = -1;
        EXPECT_NONFATAL_FAILURE(answer = applicationMessageBox("删除选中的行吗?", "确认", c.flags), "s: [确认] 删除选中的行吗?");
        EXPECT_EQ(answer, c.answer) << c.flags;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// A box shown by a thread other than the main one is answered there as well.
TEST(UnscriptedWindows, ABoxFromAnotherThreadIsAnsweredAsClosingIt)
{
    int answer = -1;
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        std::thread([&] { answer = applicationMessageBox("覆盖已有的文件吗?", "导出", MB_YESNO); }).join(),
        "a message box no test scripted: [导出] 覆盖已有的文件吗?");
    EXPECT_EQ(answer, IDNO);
}
