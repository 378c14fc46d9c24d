#pragma once
// The workspace's child controls: made once with the view and kept by id, dressed in the skin's
// colours, bitmaps and fonts for the interface size, and named in the current language.
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

#include "app/ComponentControl.h"
#include "platform/com/Unknown.h"
#include "platform/win/Wnd.h"

class CFixedTicksSlider;
class CSimpleSlider;
class IFrameInSecCB;
class QWidget;
struct IQVLSliderCtrl;

class CViewControlSet {
public:
    // The controls are children of owner; the time fields ask frames for frame numbers.
    CViewControlSet(CWnd& owner, IFrameInSecCB& frames);
    ~CViewControlSet();

    // The template's controls, then the timeline, volume and step sliders.
    void Create();
    bool IsMade() const { return !m_controls.empty(); }
    CWnd* Get(int id) const;
    std::vector<int> Ids() const;
    // The ids of the controls whose parts are not built yet: placed, and kept hidden.
    static const std::vector<int>& LaterIds();
    void Show(int id, bool show);
    void Enable(int id, bool enable);
    // Controls lent to another window (full screen) go before that window does.
    void DropLentTo(const QWidget* holder);

    IQVLSliderCtrl* Slider() const { return m_slider.Get(); }
    const QPointer<QWidget>& SliderWindow() const { return m_sliderWindow; }
    const std::unique_ptr<CSimpleSlider>& Volume() const { return m_volume; }
    const std::unique_ptr<CFixedTicksSlider>& Step() const { return m_step; }

    // The skin's colours, set once the controls exist.
    void Style();
    void LoadBitmaps(bool large);
    void CreateFonts(int scale);
    // Tooltips and captions in the current language.
    void Translate();
    // The information panel's lines under Input and Output, in their font and colour.
    void LayoutInfoLabels(int scale);
    void SetInfoTextColor(COLORREF color);
    COLORREF InfoTextColor() const { return m_crInfoText; }

private:
    void CreateTemplateControls();
    void CreateOwnControls();
    void CreateSlider();

    CWnd& m_owner;
    IFrameInSecCB& m_frames;
    std::map<int, QPointer<CWnd>> m_controls;  // every child control by id
    std::vector<std::unique_ptr<CWnd>> m_owned;
    CComponentControlWnd m_sliderControl;  // the slider's window and component
    ComPtr<IQVLSliderCtrl> m_slider;
    QPointer<QWidget> m_sliderWindow;
    std::unique_ptr<CSimpleSlider> m_volume;
    std::unique_ptr<CFixedTicksSlider> m_step;
    COLORREF m_crInfoText = 0x7E7E7E;
};
