#include "UnscriptedWindows.h"

#include "MessageBox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include <unistd.h>

namespace kvtest {

namespace {

constexpr int SampleMs = 100;

// Whether the thread sleeps (waits in the kernel) rather than runs or waits for a processor.
bool threadSleeps(long tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

} // namespace

std::atomic<int> UnscriptedWindows::FIdleLimitMs{UnscriptedWindows::DefaultIdleLimitMs};

UnscriptedWindows::UnscriptedWindows() : FMainThread(long(gettid()))
{
    kvos::setMessageBoxPresenter([](const QString& text, const QString& caption, unsigned flags) {
        ADD_FAILURE() << "a message box no test scripted: [" << caption.toStdString() << "] " << text.toStdString();
        return closingAnswer(flags);
    });
    // The event loop says when it is about to wait for events and when it woke;
    // the first event it delivers ends the wait as well, for an event loop that
    // says so before it has looked for pending work.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(qApp->thread());
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { aboutToBlock(); }, Qt::DirectConnection);
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { awake(); }, Qt::DirectConnection);
    qApp->installEventFilter(this);
    FThread = std::thread([this] { watch(); });
}

UnscriptedWindows::~UnscriptedWindows()
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FStop.notify_all();
    FThread.join();
    if (qApp)
        qApp->removeEventFilter(this);
    kvos::setMessageBoxPresenter({});
}

int UnscriptedWindows::setIdleLimit(int ms)
{
    return FIdleLimitMs.exchange(ms);
}

int UnscriptedWindows::closingAnswer(unsigned flags)
{
    const QList<int> buttons = kvos::buttonsOf(flags);
    for (int code : {kvos::IDCANCEL, kvos::IDNO, kvos::IDABORT})
        if (buttons.contains(code))
            return code;
    return buttons.first();
}

QString UnscriptedWindows::describe(QWidget* window)
{
    QStringList texts{QStringLiteral("[%1]").arg(window->windowTitle())};
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisibleTo(window) && !label->text().trimmed().isEmpty())
            texts << label->text().trimmed();
    return texts.join(u' ');
}

bool UnscriptedWindows::eventFilter(QObject*, QEvent*)
{
    if (FWaiting.load(std::memory_order_relaxed))
        FWaiting = false;
    return false;
}

void UnscriptedWindows::aboutToBlock()
{
    QWidget* top = QApplication::activeModalWidget();
    if (top != FWatched) {
        FWatched = top;
        FIdleMs = 0;
    }
    FWaiting = top != nullptr;
}

void UnscriptedWindows::awake()
{
    FWaiting = false;
}

void UnscriptedWindows::closeAbandoned()
{
    FPosted = false;
    QWidget* top = QApplication::activeModalWidget();
    if (!top || top != FWatched || FIdleMs < FIdleLimitMs)
        return;
    ADD_FAILURE() << "a modal window nobody answered, left waiting " << FIdleMs / 1000.0 << " s: " << describe(top).toStdString();
    FIdleMs = 0;
    // as its window's close button closes it (a box answers its escape button,
    // never the first of its buttons); a dialog that refuses that is rejected
    const QPointer<QWidget> window(top);
    window->close();
    if (auto* dialog = qobject_cast<QDialog*>(window.data()); dialog && dialog->isVisible())
        dialog->reject();
}

void UnscriptedWindows::watch()
{
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FStop.wait_for(lock, std::chrono::milliseconds(SampleMs), [this] { return FStopping; })) {
        if (!FWaiting || !threadSleeps(FMainThread))
            continue;
        if ((FIdleMs += SampleMs) >= FIdleLimitMs && !FPosted.exchange(true))
            QMetaObject::invokeMethod(this, [this] { closeAbandoned(); }, Qt::QueuedConnection);
    }
}

} // namespace kvtest
