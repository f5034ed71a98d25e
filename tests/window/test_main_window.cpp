// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point of the window's tests, with the program's own application object.
#include "app/Application.h"
#include "tests/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir home;
    testsupport::PrepareTestRun(home);
    ::testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
