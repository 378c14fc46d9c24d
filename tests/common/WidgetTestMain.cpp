#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // CTest's discovery runs the binary without the test's environment, so the platform is
    // chosen here; a caller that sets one (a screenshot under Xvfb) keeps it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
