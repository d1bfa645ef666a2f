#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv) {
    // A peer that has gone must fail a send, not end the test run.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
