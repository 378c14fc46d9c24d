// Shows the history list over an edited timeline and saves a picture of both:
//   history_gallery OUT.png
// The timeline holds four edits with the last one undone, so the star sits on the third line.
#include <QApplication>
#include <QPainter>
#include <QTimer>

#include "workspace/DialogHistoryList.h"
#include "workspace/MarkerCommands.h"
#include "../workspace/BareMarkerHost.h"
#include "components/slider/SliderControl.h"
#include "core/ComponentFactory.h"
#include "platform/win/ProgramFonts.h"

namespace {
// Runs the slider control and the history dialog without the main program. The control comes from
// the component factory, CMarkerCommands edits it, and the dialog and the commands are linked to
// each other before the first edit. A timer then draws both windows into one image, one above the
// other, and saves it. The control's event sink lives on main's stack, so it is detached before
// main returns.
constexpr int64_t S = 10000000;

struct Host final : BareMarkerHost {};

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
    void OnGetText(const QString&, QString& text) override { text.clear(); }
    void OnContextCommand(int32_t) override {}
    void OnContextMenuUpdate() override {}
    void OnTimeModeSwitch(uint32_t, BOOL, BOOL*) override {}
    void OnGoToMarker(int32_t) override {}
    void OnZoomStepsChanged() override {}
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("history.png");
    RegisterSliderComponent();
    CComponentRequest request;
    request.Init(GUID_QVLComponents, CLSID_QVLOCXSlider, IID_IQVLSliderCtrl);
    IQVLSliderCtrl* raw = nullptr;
    CComponentResult result(&raw);
    if (FAILED(CreateComponentObject(request, result)))
        return 1;
    // Attach takes over the reference in raw instead of adding one, so ctrl releases it once.
    ComPtr<IQVLSliderCtrl> ctrl = ComPtr<IQVLSliderCtrl>::Attach(raw);
    Texts texts;
    ctrl->Advise(&texts);
    ComPtr<IComponentControl> control;
    ctrl.As(IID_IComponentControl, control);
    // Created with no parent, so no parent widget deletes it and main does so at the end.
    QWidget* slider = control->CreateControlWindow(nullptr);
    ctrl->SetThumbnailsShown(FALSE);
    ctrl->SetWaveformShown(FALSE);
    ctrl->SetDuration(100 * S);
    slider->resize(700, ctrl->GetRequiredHeight());

    Host host;
    CMarkerCommands commands(*ctrl.Get(), host);
    CDialogHistoryList dialog;
    dialog.SetView(&commands);
    commands.SetHistoryList(&dialog);
    dialog.CreateModeless();
    commands.OnHistoryList();
    // The comma makes both calls the body of the loop, so each begin marker lands at its own time:
    // 15 s, then 40 s.
    for (int64_t t : {15, 40})
        ctrl->SetCursorTime(t * S), commands.OnAddBeginMarker();
    ctrl->SetCursorTime(70 * S);
    commands.OnAddEndMarker();
    // 50 s lies between the begin marker at 40 s and the end marker at 70 s.
    ctrl->SetCursorTime(50 * S);
    commands.OnSetAudioSilence();
    commands.OnEditUndo();
    slider->show();

    int code = 1;
    QTimer::singleShot(300, [&] {
        const QImage top = slider->grab().toImage();
        const QImage bottom = dialog.grab().toImage();
        // The 10 extra rows are the gap between the pictures. fill() covers them and the strip
        // beside the narrower picture, since a new QImage holds undefined pixels.
        QImage shot(std::max(top.width(), bottom.width()), top.height() + bottom.height() + 10, QImage::Format_RGB32);
        shot.fill(QColor(0x20, 0x20, 0x20));
        QPainter p(&shot);
        p.drawImage(0, 0, top);
        p.drawImage(0, top.height() + 10, bottom);
        p.end();
        code = shot.save(out) ? 0 : 1;
        // exit, not quit: quit asks the windows to close and the dialog turns that into a hide.
        QCoreApplication::exit(0);
    });
    app.exec();
    ctrl->Advise(nullptr);
    delete slider;
    return code;
}
