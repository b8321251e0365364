#pragma once
// The row limit of a view's list, tried on a list of N rows: with the limit at
// N the list is whole, shows N rows and tells nothing; with the limit at N - 1
// it shows N - 1 rows and tells once that the list was cut, while the status
// bar shows the count of that cut list (never the count of a list shown
// before). The limit the user set is the same afterwards.
#include "ScriptedMessageBoxes.h"
#include "untApplication.h"

#include <functional>
#include <gtest/gtest.h>

namespace kvtest {

// AReload loads the view again; AShown counts the rows it shows.
// The count the status bar shows (the host's count panel).
inline QString& statusBarCount()
{
    static QString count;
    return count;
}

inline void expectCutListIsTold(const std::function<void()>& AReload, const std::function<int()>& AShown)
{
    const int previous = InfoApplication->MaxResultRowCount;
    const auto previousStatus = InfoApplication->ShowStatusMessageProc;
    InfoApplication->ShowStatusMessageProc = [](const QString& AMessage, TShowStatusMessageKind AKind) {
        if (AKind == mkCount)
            statusBarCount() = AMessage;
    };
    AReload();
    const int all = AShown();
    ASSERT_GE(all, 2) << "the list needs two rows at least";
    for (const int limit : {all, all - 1}) {
        InfoApplication->MaxResultRowCount = limit;
        // Another list's count stands in the status bar before the reload.
        statusBarCount() = QStringLiteral("1 / 28570");
        ScriptedMessageBoxes boxes;
        QString countAtNotice;
        kvos::MessageBoxPresenter scripted;
        scripted = kvos::setMessageBoxPresenter([&](const QString& text, const QString& caption, unsigned flags) {
            countAtNotice = statusBarCount();
            return scripted(text, caption, flags);
        });
        AReload();
        kvos::setMessageBoxPresenter(std::move(scripted));
        EXPECT_EQ(AShown(), limit) << "limit " << limit;
        if (limit == all) {
            EXPECT_TRUE(boxes.shown.isEmpty()) << "a whole list of exactly the limit tells nothing";
        } else {
            ASSERT_EQ(boxes.shown.size(), 1) << "a cut list is told";
            EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("超过%1行").arg(limit))) << boxes.shown[0].text.toStdString();
            EXPECT_TRUE(countAtNotice.endsWith(QStringLiteral(" / %1").arg(limit)))
                << "beside the notice the status bar reads " << countAtNotice.toStdString();
        }
        EXPECT_EQ(InfoApplication->MaxResultRowCount, limit);
    }
    InfoApplication->MaxResultRowCount = previous;
    InfoApplication->ShowStatusMessageProc = previousStatus;
}

} // namespace kvtest
