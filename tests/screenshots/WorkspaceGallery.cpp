// The main window's workspace with a media file open, for a screenshot under Xvfb:
//   workspace_gallery OUT.png MEDIA [large]
#include <QApplication>
#include <QTimer>

#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "controls/NewFrameEx.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "platform/win/Menu.h"
#include "workspace/VantorelAppView.h"

namespace {

constexpr int64_t S = 10000000;

struct Item {
    UINT id;
    const char* text;
};

std::unique_ptr<CNewMenu> MainMenu()
{
    const std::vector<std::pair<const char*, std::vector<Item>>> menus = {
        {"&File", {{33122, "Open Media File..."}, {33034, "Load Project..."}, {33208, "Save Project"},
                   {33041, "Save Project As..."}, {57602, "Close"}, {57665, "Exit"}}},
        {"&Edit", {{57643, "Undo"}, {57644, "Redo"}, {33234, "Add Begin Marker\tN"}, {33235, "Add End Marker\tM"},
                   {33018, "Remove Marker(s)\tDelete"}, {32797, "Keep &Selected Fragment\tCtrl+S"},
                   {33011, "Cut Out Selecte&d Fragment\tCtrl+D"}, {33237, "Cut Out Previous Fragment"},
                   {32773, "&Clear All Markers\tCtrl+C"}, {32799, "&Invert Time Line Fragments\tCtrl+I"},
                   {33166, "Set Audio Silence"}, {33182, "Slicing..."}, {32800, "Save...\tCtrl+T"},
                   {32793, "Stop"}, {32794, "Play\tSpace"}, {32795, "Pause"}}},
        {"&View", {{1019, "Zoom In"}, {1020, "Zoom Out"}, {32968, "Reset Zoom"}, {33144, "Time and frames"},
                   {33149, "Time"}, {33170, "Input/Output Information"}}},
        {"&Navigation", {{33045, "Next K Frame"}, {33047, "Previous K Frame"}, {32948, "Next Frame"},
                         {33046, "Previous Frame"}, {32972, "Jump to Movie End"}, {32973, "Jump to Movie Start"}}},
        {"&Control", {{33108, "Frame Accuracy (Smart Mode)"}, {32774, "Obey Sample Times"},
                      {32904, "Ignore Trimming Errors"}, {32902, "Slider K-Frame Positioning"},
                      {32903, "Markers K-Frame Positioning"}, {33227, "Stream Selection..."}}},
        {"&Tools", {{33042, "Preferences..."}, {32984, "Show Preview Filters"}, {33117, "Enable Logs"}}},
        {"&Help", {{57666, "User Guide"}}},
    };
    auto menu = std::make_unique<CNewMenu>();
    for (const auto& [title, items] : menus) {
        QMenu* sub = menu->addMenu(QString::fromLatin1(title));
        for (const Item& it : items)
            SetActionCommandId(sub->addAction(QString::fromLatin1(it.text)), it.id);
    }
    return menu;
}

class Frame : public CNewFrameExWnd {
public:
    explicit Frame(bool large)
    {
        SetMenuBarOn(TRUE);
        SetBarMenu(MainMenu());
        GetMenuBar()->RefreshMenu(large ? 44 : 29);
        view.SetFrameMenu(GetMenu());
        view.SetLargeInterface(large);
        view.setParent(this);
        view.Create(this, QRect(0, GetMenuBar()->GetBarHeight(), 10, 10), 0xE900);
        view.OnInitialUpdate();
        resize(large ? 2400 : 1280, large ? 1500 : 760);
    }

    CVantorelAppView view;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        CNewFrameExWnd::resizeEvent(e);
        const int top = GetMenuBar() ? GetMenuBar()->GetBarHeight() : 0;
        view.setGeometry(0, top, width(), height() - top);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("workspace.png");
    const QString media = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool large = argc > 3 && QString::fromLocal8Bit(argv[3]) == QStringLiteral("large");
    Frame frame(large);
    frame.setWindowTitle(QStringLiteral("Lumett Ruruz Ovidezuv"));
    CVantorelAppView& view = frame.view;

    // What the open sequence leaves: the file's name and lines, the timeline with markers,
    // the loaded state of the menus and controls.
    view.SetInputFileName(media);
    const QString lines[] = {QStringLiteral("MPEG-4 (mp4)"), QStringLiteral("H.264 320x240 25 fps"),
                             QStringLiteral("AAC 44100 Hz stereo"), QStringLiteral("Length 00:00:10.000")};
    int line = 0;
    for (int id : {1025, 1026, 1027, 1028})
        qobject_cast<CSkinStatic*>(view.GetControl(id))->SetText(lines[line++]);
    qobject_cast<CSkinStatic*>(view.GetControl(1023))->SetText(QStringLiteral("clip_0001.mp4"));
    qobject_cast<CSkinStatic*>(view.GetControl(1029))->SetText(QStringLiteral("Fragments: 2\nLength 00:00:06.000"));
    qobject_cast<CSkinStatic*>(view.GetControl(1178))->SetText(QStringLiteral("/ 00:00:10.000"));
    if (IQVLSliderCtrl* slider = view.GetSlider()) {
        tagSLIDERSOURCEINFO info;
        info.sourceName = media;
        slider->Reset(&info);
        slider->SetDuration(10 * S);
        for (int64_t t : {2 * S, 4 * S, 6 * S, 8 * S})
            slider->AddMarker(t);
        slider->CutInterval(2);
        slider->SetCursorTime(3 * S);
    }
    const std::pair<int, int64_t> times[] = {{1011, 3 * S}, {1013, 4 * S}, {1014, 6 * S}};
    for (auto [id, t] : times)
        qobject_cast<CSkinEditFramesEx*>(view.GetControl(id))->SetTime(t, TRUE);
    view.EnableEditingMenus();
    view.EnableTimelineControls(true);
    view.GetControl(1016)->show();
    frame.show();
    int result = 1;
    QTimer::singleShot(2500, [&] {
        result = frame.grab().save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
