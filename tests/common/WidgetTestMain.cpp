#include <QApplication>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "TestRun.h"
#include "platform/win/ProgramFonts.h"

namespace {

// The offscreen platform cannot grab the mouse and says so at every capture; the windows
// capture as they do on a desktop, so the remark is noise here.
QtMessageHandler g_defaultHandler = nullptr;

void QuietAboutMouseGrabs(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support grabbing the mouse"))
        return;
    g_defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    // CTest's discovery runs the binary without the test's environment, so the platform is
    // chosen here; a caller that sets one (a screenshot under Xvfb) keeps it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_defaultHandler = qInstallMessageHandler(QuietAboutMouseGrabs);
    UseTestHome();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    UseProgramFonts();
    return RunTestsForCTest();
}
