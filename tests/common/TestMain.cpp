#include <QCoreApplication>
#include <gtest/gtest.h>

#include "Fixtures.h"

int main(int argc, char** argv)
{
    UseTestHome();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
