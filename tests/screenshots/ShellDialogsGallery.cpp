// Shows the update dialog (new release and latest version), the about box and every page of
// the start-up tutorial, and saves a picture of each into a folder:
//   shell_dialogs_gallery OUTDIR
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include "app/AboutBox.h"
#include "app/TutorialWizard.h"
#include "app/UpdateCheck.h"
#include "app/UpdateDialog.h"
#include "core/XmlSettingsStore.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/ProgramFonts.h"

namespace {

// Drives real dialogs with prepared settings and a canned update reply, then writes PNG pictures
// of them. Control runs straight down main: the environment and the settings store come first,
// then the reply is parsed, then the dialogs are built in turn, shown modeless and passed to Save,
// which pumps events through Settle before grabbing. The dialogs share the global settings store
// and the one update checker, so the order matters: the version stored at the time decides which
// update picture results.
void Settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

void Save(QWidget& w, const QDir& dir, const QString& name)
{
    Settle();
    w.grab().save(dir.filePath(name + QStringLiteral(".png")));
}

// An XML-RPC reply with one struct. Its Version, 2.1.0, is set against the stored 1.0.0 for the
// first update picture and 2.1 for the second.
const QByteArray kAnswer =
    "<methodResponse><params><param><value><struct>"
    "<member><name>Version</name><value>2.1.0</value></member>"
    "<member><name>Description</name><value><description>"
    "<section title=\"New\"><i>Smart cutting of HEVC files</i><i>Faster thumbnails on the timeline</i></section>"
    "<section title=\"Fixed\"><i>Saving files with long names</i></section>"
    "</description></value></member>"
    "<member><name>Url</name><value>https://www.example.com/download</value></member>"
    "</struct></value></param></params></methodResponse>";

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication exists, so that Qt's configuration paths resolve inside the
    // temporary folder from the start. Declared first, the folder is also removed last.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    UseProgramFonts();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QDir().mkpath(out.path());
    registry::Reset();
    g_SettingsStore.Open(QString());
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\");
    g_SettingsStore.SetString(key + QStringLiteral("Version"), QStringLiteral("1.0.0"));
    g_SettingsStore.SetString(key + QStringLiteral("ProductURL"), QStringLiteral("https://www.example.com/"));
    SaveUpdateReminderInterval(7);

    CheckUpdate& checker = GetUpdateChecker(QString());
    checker.ParseAnswer(kAnswer);
    {
        DialogUpdates dlg;
        dlg.CreateModeless();
        dlg.show();
        Save(dlg, out, QStringLiteral("update-new-release"));
    }
    // The reply is not parsed again; changing the stored version alone has to turn the next dialog
    // into the latest-version one.
    g_SettingsStore.SetString(key + QStringLiteral("Version"), QStringLiteral("2.1"));
    {
        DialogUpdates dlg;
        dlg.CreateModeless();
        dlg.show();
        Save(dlg, out, QStringLiteral("update-latest-version"));
    }
    {
        CAboutDlg box;
        box.CreateModeless();
        box.show();
        Save(box, out, QStringLiteral("about"));
    }
    {
        // Host and pages are declared before the wizard that holds pointers to them, so they are
        // destroyed after it.
        CTutorialSettingsHost host;
        CTutorialWizardMedialibPage medialib;
        CTutorialWizardModesPage modes;
        CTutorialWizardCollapsedIntPage collapsed;
        CTutorialWizardSyncPage sync;
        CTutorialWizardDlg wizard(&host);
        wizard.AddPage(&medialib, IDD_TUTORIAL_MEDIALIB);
        wizard.AddPage(&modes, IDD_TUTORIAL_MODES);
        wizard.AddPage(&collapsed, IDD_TUTORIAL_COLLAPSED);
        wizard.AddPage(&sync, IDD_TUTORIAL_SYNC);
        wizard.CreateModeless();
        wizard.show();
        for (int page = 1; page <= 4; ++page) {
            Save(wizard, out, QStringLiteral("tutorial-page-%1").arg(page));
            // Sent after the picture, so page 1 is what the wizard opens with; the fourth Next
            // follows the last picture.
            wizard.SendMessage(WM_COMMAND, IDC_WIZ_NEXT, 0);
        }
    }
    return 0;
}
