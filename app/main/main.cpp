#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <cstring>

#include "app/ConfigImport.h"
#include "app/MediaGraphComponents.h"
#include "app/VantorelApp.h"
#include "components/editengine/EditEngineRegistration.h"
#include "components/filters/PlayerFilters.h"
#include "core/XmlSettingsStore.h"

#include "components/slider/QVLSliderCtrl.h"
#include "components/thumbnail/ThumbNail.h"

int main(int argc, char** argv)
{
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

    QApplication app(argc, argv);
    RegisterSliderComponent();  // the timeline and the thumbnail library, also by class id
    RegisterThumbNailComponent();
    QApplication::setApplicationName(QStringLiteral("vantorel"));
    theApp.ParseCommandLine();
    theApp.InitLanguage();
    if (!g_SettingsStore.Open(QString())) {
        std::fprintf(stderr, "vantorel: the settings cannot be opened\n");
        return 1;
    }
    const QString configFile = theApp.GetCommandLineInfo().m_strConfigFile;
    if (!configFile.isEmpty())
        ImportConfigFile(configFile);
    QLabel window(QString::fromUtf16(kProductFullName));
    window.setWindowTitle(QString::fromUtf16(kProductFullName));
    window.resize(925, 572);
    window.show();
    return QApplication::exec();
}
