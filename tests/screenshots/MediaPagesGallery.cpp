// The smart-mode, waveform, GIF, slicing and subtitles preference pages with sample values,
// one picture each:   media_pages_gallery OUTDIR
// (QT_SCALE_FACTOR=2 for the pictures of a high-density screen).
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include "components/editengine/EditEngineRegistration.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/FrameAccuracyCapability.h"
#include "platform/com/BStr.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/ProgramFonts.h"
#include "prefs/AudioCurveSettingsDlg.h"
#include "prefs/GifExportSettingsDlg.h"
#include "prefs/SlicePreferencesDlg.h"
#include "prefs/SmartTrimmingDlg.h"
#include "prefs/SubtitlesPreferencesDlg.h"

namespace {

// Gives each page the same size and shows it before the grab. It does not hide the page, which
// stays up until the block in main that owns it ends.
void Save(QWidget& w, const QDir& dir, const QString& name)
{
    w.resize(562, 478);
    w.show();
    // Ten rounds with a sleep of 10 ms each, about 100 ms together, let events that are posted or
    // timed while the page lays itself out be handled before the picture is taken.
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    w.grab().save(dir.filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before the application, the registry and the settings store are started, so that lookups
    // through these variables lead into the temporary home, for example to its subfolder
    // XDG_CONFIG_HOME, and not to the user's own settings.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    QApplication app(argc, argv);
    UseProgramFonts();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QDir().mkpath(out.path());
    registry::Reset();
    g_SettingsStore.Open(QString());
    RegisterEditEngineComponent();
    {
        // Each page lives in a block of its own and is destroyed before the next one is built.
        // Sample values go in between CreateModeless and Save.
        CSmartTrimmingDlg page;
        page.CreateModeless();
        const std::vector<tagCODECENTRY> all = ListFrameAccuracyCodecs(QString());
        page.SetCodecList(all.data(), int(all.size()), true);
        page.SetTrimmingAccuracy(true);
        page.SetInfoText(QStringLiteral("Decoder: h264 for h264 video\r\nEncoder: libx264"));
        Save(page, out, QStringLiteral("smart-mode"));
    }
    {
        CAudioCurveSettingsDlg page;
        page.CreateModeless();
        Save(page, out, QStringLiteral("waveform"));
    }
    {
        CGifExportSettingsDlg page;
        page.CreateModeless();
        page.SetExportMode(2);
        page.SetFps(10);
        page.SetFrameDuration(100);
        page.SetFramesCount(200);
        Save(page, out, QStringLiteral("gif"));
    }
    {
        // Like the waveform page, this one is given no values and is pictured as CreateModeless
        // leaves it.
        CSlicePreferencesDlg page;
        page.CreateModeless();
        Save(page, out, QStringLiteral("slicing"));
    }
    {
        CSubtitlesPreferencesDlg page;
        page.CreateModeless();
        page.SetOverridePlacement(true);
        page.SetPlacementX(50);
        page.SetPlacementY(90);
        Save(page, out, QStringLiteral("subtitles"));
    }
    return 0;
}
