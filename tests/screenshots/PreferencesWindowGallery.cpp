// The preferences window with each of its pages shown, a picture of the whole window per page:
//   prefs_window_gallery OUTDIR [PREFIX]
// Run it with QT_SCALE_FACTOR=2 for the large pictures.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include "controls/SkinTabs.h"
#include "platform/win/ProgramFonts.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/PreferencesPage.h"

namespace {

void Settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

// The window shown, each entry of its page list chosen in turn, the whole window saved.
template <class Window>
void Shoot(const QDir& out, const QString& prefix)
{
    Window window(nullptr);
    window.CreateModeless();
    window.show();
    Settle();
    auto* list = window.template findChild<CPreferenceTree*>();
    for (int i = 0; list && i < list->GetPageCount(); ++i) {
        list->SelectPage(i);
        Settle();
        const CPreferencesPage* page = window.GetCurrentPage();
        const int id = page ? int(page->GetTemplateID()) : i;
        window.grab().save(out.filePath(QStringLiteral("%1-%2.png").arg(prefix).arg(id)));
    }
    window.hide();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    UseProgramFonts();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("prefs-window");
    QDir().mkpath(out.path());

    // The batch manager's window is pictured by batch_manager_gallery, opened from its menu.
    Shoot<CPreferencesDialog>(out, prefix);
    return 0;
}
