// Shows the timeline slider in its states and saves a picture of the window:
//   slider_gallery OUT.png MEDIA
// The first timeline joins two clips of MEDIA with markers, kept, cut, collapsed and silent
// fragments, thumbnails and the waveform; the second is zoomed into frames; the third is empty.
#include <QDeadlineTimer>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "../slider/ClipText.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderControl.h"
#include "core/ComponentFactory.h"
#include "platform/win/ProgramFonts.h"

namespace {
constexpr int64_t S = 10000000;

class Texts final : public IQVLSliderEvents {
public:
    void OnMarkerDown(int32_t) override {}
    void OnCursorDown() override {}
    void OnMarkerMoving(int32_t) override {}
    void OnCursorMoving() override {}
    void OnMarkerMoved(int32_t) override {}
    void OnCursorMoved() override {}
    void OnStepModeChanged(int32_t) override {}
    void OnZoomChanged(double) override {}
    void OnVisibleRangeChanged(int64_t, int64_t) override {}
    void OnViewChanged() override {}
    void OnGetText(const QString& key, QString& text) override
    {
        text = key == QLatin1String("drag_files_here") ? QStringLiteral("Drag file here to start") : QString();
    }
    void OnContextCommand(int32_t) override {}
    void OnContextMenuUpdate() override {}
    void OnTimeModeSwitch(uint32_t, BOOL, BOOL*) override {}
    void OnGoToMarker(int32_t) override {}
    void OnZoomStepsChanged() override {}
};

slider::CQVLSliderCtrl* MakeSlider(QWidget* parent, QVBoxLayout* layout, const QString& title, Texts* texts)
{
    CComponentRequest request;
    request.Init(GUID_QVLComponents, CLSID_QVLOCXSlider, IID_IQVLSliderCtrl);
    IQVLSliderCtrl* raw = nullptr;
    CComponentResult result(&raw);
    if (FAILED(CreateComponentObject(request, result)))
        return nullptr;
    auto* ctrl = static_cast<slider::CQVLSliderCtrl*>(raw);
    ctrl->Advise(texts);
    auto* label = new QLabel(title, parent);
    label->setStyleSheet(QStringLiteral("color: #ccc"));
    layout->addWidget(label);
    QWidget* w = ctrl->CreateControlWindow(parent);
    layout->addWidget(w);
    ctrl->Release();  // the window holds its control
    return ctrl;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("slider.png");
    const QString media = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    RegisterSliderComponent();
    Texts texts;
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #202020"));
    window.setWindowTitle(QStringLiteral("Timeline slider"));
    auto* layout = new QVBoxLayout(&window);
    std::vector<slider::CQVLSliderCtrl*> sliders;

    tagSLIDERSOURCEINFO info;
    info.sourceName = media;
    // Two clips of the file, 14 s: a kept run, a cut one, a collapsed cut one, a silent one.
    if (auto* s = MakeSlider(&window, layout, QStringLiteral("Two clips, markers, kept and cut fragments"), &texts)) {
        s->Reset(&info);
        s->SetTimelineXml(ClipsText({{media, 0, 6 * S}, {media, 2 * S, 10 * S}}), FALSE);
        for (int64_t t : {1 * S + S / 2, 3 * S, 5 * S, 6 * S + S / 2, 8 * S, 9 * S, 11 * S, 12 * S + S / 2})
            s->AddMarker(t);
        s->CutInterval(1);
        s->CutInterval(4);
        s->CutInterval(6);
        s->SetAudioSilence(3, TRUE);
        tagSLIDERMARKER m;
        s->GetMarker(6, m);  // 9 s: the cut fragment 9-11 s collapses
        DWORD flags = m.flags | SLIDER_MARKER_COLLAPSED;
        s->SetMarkerFields(6, nullptr, nullptr, nullptr, nullptr, &flags);
        s->Model().SelectFragment(2);
        s->SetCursorTime(4 * S);
        sliders.push_back(s);
    }
    if (auto* s = MakeSlider(&window, layout, QStringLiteral("Zoomed to frames, time and frames"), &texts)) {
        s->Reset(&info);
        s->SetDuration(10 * S);
        s->AddMarker(4 * S + 2 * 400000);
        s->SetTimeMode(1);
        s->SetCursorTime(4 * S + 6 * 400000);
        s->Model().SelectMarker(1, false);
        sliders.push_back(s);
    }
    if (auto* s = MakeSlider(&window, layout, QStringLiteral("Nothing open"), &texts)) {
        s->SetThumbnailsShown(FALSE);
        s->SetWaveformShown(FALSE);
        sliders.push_back(s);
    }
    layout->addStretch();
    window.resize(1280, 560);
    window.show();
    // Zoom once the widths are known, then wait for the pictures.
    QTimer::singleShot(50, [&] {
        if (sliders.size() > 1)
            sliders[1]->SetZoom(10 * S / (15 * 400000.0) * 1.0);
    });
    int result = 1;
    QTimer::singleShot(200, [&] {
        // The index, thumbnails and peaks arrive by queued calls; let them in before the shot.
        QDeadlineTimer deadline(30000);
        for (auto* s : sliders)
            while (s->HasBackgroundWork() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QPixmap shot;
        if (QScreen* screen = window.screen(); screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
            shot = screen->grabWindow(window.winId());
        if (shot.isNull())
            shot = window.grab();
        result = shot.save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
