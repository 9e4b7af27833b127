#include <QCoreApplication>
#include <gtest/gtest.h>

// Core tests: an event loop for timers, nothing of the windowing system.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
