/*
 * Runs non-widget tests on a QCoreApplication, after the test home is set.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "TestRun.h"

int main(int argc, char** argv)
{
    // Set first, so nothing reads the user's folders.
    UseTestHome();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RunTestsForCTest();
}
