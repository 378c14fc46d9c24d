// The control, view and playback pages and the warning shown when project settings are put on
// an opened file, each saved as a picture into a folder:
//   prefs_pages_gallery OUTDIR [PREFIX]
// Run it with QT_SCALE_FACTOR=2 for the large pictures.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include "platform/win/ProgramFonts.h"
#include "prefs/ControlPreferencesDlg.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "prefs/ViewPreferencesDlg.h"
#include "workspace/ApplyProjSettingsWarn.h"

namespace {

void Settle()
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

void Save(QWidget& w, const QDir& dir, const QString& name)
{
    w.show();
    Settle();
    w.grab().save(dir.filePath(name + QStringLiteral(".png")));
    w.hide();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    UseProgramFonts();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QString prefix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out.path());

    CControlPreferencesDlg control;
    control.resize(535, 100);
    control.SetShowMessageAfterScreenshotCheck(0);
    Save(control, out, prefix + QStringLiteral("control-page"));

    CViewPreferencesDlg view;
    view.resize(535, 200);
    Save(view, out, prefix + QStringLiteral("view-page"));

    CPlaybackSettingsDialog playback;
    playback.resize(535, 270);
    playback.SetVideoRenderer(2);
    Save(playback, out, prefix + QStringLiteral("playback-page"));

    CDialogApplyProjSettingsWarn warning;
    warning.CreateModeless();
    Save(warning, out, prefix + QStringLiteral("apply-project-settings-warning"));
    return 0;
}
