// Tests of the logic libraries run inside a QCoreApplication: event loop,
// timers and sockets as in the program, and no Qt Widgets at all.
#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
