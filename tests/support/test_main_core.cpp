// Tests of the logic libraries run inside a QCoreApplication: event loop,
// timers and sockets as in the program, and no Qt Widgets at all. The few
// that check what Qt Gui's application object adds (the wait cursor) run in
// a QGuiApplication on the offscreen platform.
#include <gtest/gtest.h>

#ifdef CVX_TEST_GUI_APPLICATION
#include <QGuiApplication>
#include <cstdlib>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
#ifdef CVX_TEST_GUI_APPLICATION
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
