#include <QApplication>
#include <QIcon>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "app/AppCommandLine.h"
#include "app/FatalErrorReport.h"
#include "app/MediaGraphComponents.h"
#include "app/SingleInstance.h"
#include "app/VantorelApp.h"
#include "components/editengine/EditEngineRegistration.h"
#include "components/filters/PlayerFilters.h"

#include "components/slider/QVLSliderCtrl.h"
#include "core/ProgramVersion.h"
#include "components/thumbnail/ThumbNail.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "workspace/VantorelAppView.h"
#include "platform/win/ProgramFonts.h"
#include "resources/BitmapResources.h"

int main(int argc, char** argv)
{
    InstallFatalErrorHandlers();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vantorel %s\n", VANTOREL_VERSION);
            return 0;
        }
    }
    // The built-in components the factory creates by class id.
    RegisterEditEngineComponent();
    UseMediaGraphForComponentActivation();
    RegisterPlayerFilters();
    RegisterQtRenderers();

    QApplication app(argc, argv);
    UseProgramFonts();
    RegisterSliderComponent();  // the timeline and the thumbnail library, also by class id
    RegisterThumbNailComponent();
    QApplication::setApplicationName(QStringLiteral("vantorel"));
    QApplication::setApplicationVersion(ProgramFileVersion());
    // The installed desktop entry and icon (share/applications, share/icons) carry this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("vantorel"));
    QApplication::setWindowIcon(ProgramIcon());
    const QStringList arguments = QCoreApplication::arguments();

    // A second start hands its files and switches to the running program and ends, unless it
    // was made to open its own window; the running program keeps taking later starts then.
    const bool ownWindow = (ParseAppCommandLine(arguments).m_dwFlags & CMDLINE_NEW_INSTANCE) != 0;
    if (!ownWindow && CSingleInstance::HandOff(HandedArguments(arguments)))
        return 0;

    SetShellViewFactory([] { return new CVantorelAppView; });
    if (!theApp.InitInstance(arguments))
        return 1;
    if (!ownWindow)
        theApp.ListenForOtherStarts();
    const int code = QApplication::exec();
    theApp.ExitInstance();
    return code;
}
