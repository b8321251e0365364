#pragma once
// Every test program's guard against windows nobody answers: offscreen, a box
// or a modal dialog no test scripted would wait for a press until ctest's
// time-out. While the guard lives:
// - a message box shown through the application's box routines with no
//   scripted presenter installed fails the running test with its caption and
//   text, and is answered as closing it does (Cancel, No or Abort where the box
//   has one, else its only button), so that no loop asks again;
// - a modal dialog that stays on top while the program sits idle waiting for
//   input for longer than the idle limit, all told, fails the running test with
//   its title and texts, and is closed as its close button closes it. Idle is
//   counted while the event loop waits for events with nothing to do and the
//   program's main thread sleeps (looked at every tenth of a second): the time
//   work, timers or a slow machine take is not counted, but the sleeps between
//   them are, for as long as the same window stays on top (a dialog whose
//   cursor blinks is still one left waiting). A test that keeps a dialog up
//   while it waits for another thread or program answers it within the limit,
//   or raises the limit for itself.
// The test main makes one; a test may shorten the idle limit for itself.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kvtest {

class UnscriptedWindows : public QObject {
public:
    UnscriptedWindows();
    ~UnscriptedWindows() override;
    UnscriptedWindows(const UnscriptedWindows&) = delete;
    UnscriptedWindows& operator=(const UnscriptedWindows&) = delete;

    static constexpr int DefaultIdleLimitMs = 30000;
    // The idle time after which a modal dialog counts as abandoned; gives the previous one.
    static int setIdleLimit(int ms);

    // The answer that closes a box of these flags without going on.
    static int closingAnswer(unsigned flags);
    // A modal window's title and the texts it shows, for the failure.
    static QString describe(QWidget* window);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void aboutToBlock();
    void awake();
    void closeAbandoned();
    void watch();

    static std::atomic<int> FIdleLimitMs;
    // main thread only: the modal window on top when the program last waited
    QPointer<QWidget> FWatched;
    // shared with the watching thread: whether the event loop waits for events
    // with FWatched on top, and how long the program was seen idle with it
    std::atomic<bool> FWaiting{false};
    std::atomic<qint64> FIdleMs{0};
    const long FMainThread;
    std::atomic<bool> FPosted{false};
    std::mutex FMutex;
    std::condition_variable FStop;
    bool FStopping = false;
    std::thread FThread;
};

} // namespace kvtest
