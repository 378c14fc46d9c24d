// The program's main window with the workspace and a media file open, for a screenshot under
// Xvfb (settings in a temporary home):
//   workspace_gallery OUT.png MEDIA [large | collapsed | fullscreen | panes | cameras | empty
//                                    | tabs [SECOND-MEDIA] | WxH [empty | panel]]
// WxH asks the frame for that size; it keeps at least the least size the layout needs.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include "app/MainFrame.h"
#include "app/MediaGraphComponents.h"
#include "app/ViewControls.h"
#include "components/filters/PlayerFilters.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "workspace/ProjectTabs.h"
#include "workspace/WorkspaceEditing.h"
#include "app/Splash.h"
#include "app/VantorelApp.h"
#include "platform/registry/RegistryStore.h"

#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "workspace/VantorelAppView.h"
#include "platform/win/ProgramFonts.h"

namespace {

constexpr int64_t S = 10000000;

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    QApplication app(argc, argv);
    UseProgramFonts();
    registry::Reset();
    RegisterSliderComponent();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("workspace.png");
    const QString media = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool tabs = argc > 3 && QString::fromLocal8Bit(argv[3]) == QLatin1String("tabs");
    if (tabs) {
        // Two files opened for real: each gets its project tab.
        UseMediaGraphForComponentActivation();
        RegisterPlayerFilters();
        RegisterQtRenderers();
    }
    SetShellViewFactory([] { return new CVantorelAppView; });
    if (!theApp.InitInstance({QStringLiteral("vantorel")}, QString(), false))
        return 1;
    CMainFrame& frame = *theApp.GetMainFrame();
    auto& view = *qobject_cast<CVantorelAppView*>(frame.GetView());

    const QString mode = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    // What the open sequence leaves (the tabs open theirs for real): the file's name and lines, the timeline with markers,
    // the loaded state of the menus and controls.
    // A size in place of a mode, optionally followed by "empty".
    const bool sized = mode.contains(QLatin1Char('x')) && mode.section(QLatin1Char('x'), 0, 0).toInt() > 0;
    const bool empty = mode == QLatin1String("empty") || (sized && argc > 4 && QString::fromLocal8Bit(argv[4]) == QLatin1String("empty"));
    if (!empty && !tabs)
        view.OpenedFile().SetInputFileName(media);
    // The information panel as an open fills it: length, size, video and audio stream.
    const QString lines[] = {QStringLiteral("00:00:10,000"), QStringLiteral("1.17 MB"), QStringLiteral("MPEG4 AVC"),
                             QStringLiteral("AAC")};
    int line = 0;
    for (int id : {IDC_INPUT_INFO_1, IDC_INPUT_INFO_2, IDC_INPUT_INFO_3, IDC_INPUT_INFO_4})
        qobject_cast<CSkinStatic*>(view.ControlSet().Get(id))->SetText(lines[line++]);
    qobject_cast<CSkinStatic*>(view.ControlSet().Get(IDC_OUTPUT_FILE_NAME))->SetText(QStringLiteral("clip_0001.mp4"));
    qobject_cast<CSkinStatic*>(view.ControlSet().Get(IDC_OUTPUT_INFO))->SetText(QStringLiteral("Fragments: 2\nLength 00:00:06.000"));
    qobject_cast<CSkinStatic*>(view.ControlSet().Get(IDC_DURATION_LABEL))->SetText(QStringLiteral("/ 00:00:10.000"));
    if (IQVLSliderCtrl* slider = !empty && !tabs ? view.ControlSet().Slider() : nullptr) {
        tagSLIDERSOURCEINFO info;
        info.sourceName = media;
        slider->Reset(&info);
        slider->SetDuration(10 * S);
        for (int64_t t : {2 * S, 4 * S, 6 * S, 8 * S})
            slider->AddMarker(t);
        slider->CutInterval(2);
        slider->SetCursorTime(3 * S);
    }
    const std::pair<int, int64_t> times[] = {{IDC_POSITION_FIELD, 3 * S}, {IDC_FRAGMENT_START_FIELD, 4 * S},
                                             {IDC_FRAGMENT_END_FIELD, 6 * S}};
    for (auto [id, t] : times)
        qobject_cast<CSkinEditFramesEx*>(view.ControlSet().Get(id))->SetTime(t, TRUE);
    if (!empty && !tabs) {
        view.OpenedFile().EnableEditingMenus();
        view.OpenedFile().EnableTimelineControls(true);
        view.ControlSet().Get(IDC_VIDEO_WINDOW)->show();
    }
    QWidget* shot = &frame;
    int delay = 2500;
    frame.setGeometry(0, 30, 1590, 940);
    if (sized) {
        const int w = mode.section(QLatin1Char('x'), 0, 0).toInt();
        const int h = mode.section(QLatin1Char('x'), 1, 1).toInt();
        // The large interface on a 4K screen, as a user there would choose it.
        if (w >= 3000)
            view.Layout().SetLargeUI(true);
        frame.setGeometry(0, 0, w, h);
        if (argc > 4 && QString::fromLocal8Bit(argv[4]) == QLatin1String("panel"))
            view.Menus().OnToggleInfoPanel();
    } else if (mode == QLatin1String("large")) {
        view.Layout().SetLargeUI(true);
        frame.resize(2400, 1500);
    } else if (mode == QLatin1String("collapsed")) {
        view.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COLLAPSE_TIMELINE_BUTTON, 0), 0);
    } else if (mode == QLatin1String("fullscreen")) {
        view.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ENTER_FULLSCREEN_BUTTON, 0), 0);
        shot = nullptr;  // the whole screen: the video window and the strip over it
        delay = 1200;    // before the strip hides itself
    } else if (mode.startsWith(QLatin1String("panes"))) {
        // A file with a GPS track: the library hidden to its bar, the map collapsed.
        view.Telemetry().SetGpsTrackData(true);
        for (int id : {IDC_HIDE_LIBRARY_BUTTON, IDC_COLLAPSE_MAP_BUTTON})
            view.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        view.Menus().OnToggleInfoPanel();  // and the input/output panel shown
    } else if (mode == QLatin1String("cameras")) {
        view.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COLLAPSE_SENSORS_BUTTON, 0), 0);
        view.Cameras().SetCameraMode(true);
        view.ControlSet().Get(IDC_SECOND_VIDEO_WINDOW)->hide();
        shot = nullptr;
    } else if (tabs) {
        auto* editing = view.findChild<CWorkspaceEditing*>();
        const QString second = argc > 4 ? QString::fromLocal8Bit(argv[4]) : media;
        QObject::connect(editing, &CWorkspaceEditing::opened, editing, [editing, second, &view](bool ok) {
            if (ok && editing->ProjectTabs()->GetCurrentItem() == 1) {
                editing->Opening().OpenMediaFile(second);
            } else if (ok && view.ControlSet().Slider()) {
                for (int64_t t : {1 * S, 3 * S})
                    view.ControlSet().Slider()->AddMarker(t);
                view.ControlSet().Slider()->SetCursorTime(2 * S);
            }
        });
        editing->Opening().OpenMediaFile(media);
        delay = 6000;  // both files opened for real, pictures shown
    }
    int result = 1;
    QTimer::singleShot(delay, [&] {
        if (!shot) {
            const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
            result = screen.save(out) ? 0 : 1;
            app.exit(0);
            return;
        }
        result = shot->grab().save(out) ? 0 : 1;
        app.exit(0);
    });
    app.exec();
    theApp.ExitInstance();
    return result;
}
