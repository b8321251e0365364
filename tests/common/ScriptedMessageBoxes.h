#pragma once
// Replaces the application's message box for the lifetime of the object:
// records every box and answers as the test says (by default the box's
// default button, as if the user pressed Enter). Outside such a scope a box
// fails the test (UnscriptedWindows.h); RealMessageBoxes shows the widget box.
#include "MessageBox.h"

#include <QList>
#include <QString>
#include <deque>

struct ShownBox {
    QString text;
    QString caption;
    unsigned flags = 0;
    unsigned icon() const { return flags & kvos::MB_ICONMASK; }
    QList<int> buttons() const { return kvos::buttonsOf(flags); }
    int defaultButton() const { return kvos::defaultButtonOf(flags); }
};

class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes()
    {
        FPrevious = kvos::setMessageBoxPresenter([this](const QString& text, const QString& caption, unsigned flags) {
            ShownBox box{text, caption, flags};
            shown.push_back(box);
            if (!FAnswers.empty()) {
                const int answer = FAnswers.front();
                FAnswers.pop_front();
                return answer;
            }
            return box.defaultButton();
        });
    }
    ~ScriptedMessageBoxes() { kvos::setMessageBoxPresenter(std::move(FPrevious)); }
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    // The next boxes are answered with these codes, in order.
    void answer(std::initializer_list<int> codes) { FAnswers.insert(FAnswers.end(), codes); }

    QList<ShownBox> shown;

private:
    std::deque<int> FAnswers;
    kvos::MessageBoxPresenter FPrevious;
};

// The application's own widget box for the lifetime of the object, for a test
// of the box itself that answers it on the screen (no presenter installed).
class RealMessageBoxes {
public:
    RealMessageBoxes() : FPrevious(kvos::setMessageBoxPresenter({})) {}
    ~RealMessageBoxes() { kvos::setMessageBoxPresenter(std::move(FPrevious)); }
    RealMessageBoxes(const RealMessageBoxes&) = delete;
    RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

private:
    kvos::MessageBoxPresenter FPrevious;
};
