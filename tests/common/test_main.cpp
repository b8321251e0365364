// Test main: a QApplication on the offscreen platform, then GoogleTest, with
// the guard that fails a test on a box or modal dialog nobody answers.
#include "UnscriptedWindows.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    kvtest::UnscriptedWindows guard;
    return RUN_ALL_TESTS();
}
