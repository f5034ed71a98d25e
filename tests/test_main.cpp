// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point.
#include "tests/TestSupport.h"
#include <QApplication>

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Sets up the run around a temporary folder that outlives the tests, before GoogleTest and Qt
// start.
int main(int argc, char** argv) {
    QTemporaryDir home;
    testsupport::PrepareTestRun(home);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
