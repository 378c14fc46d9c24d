/*
 * Builds the view's child controls and dresses them: a table of ids and kinds drives their
 * creation, and a map from id to window is how the rest of the code reaches them. Create has to
 * run first, as the later passes for colours, pictures, fonts, texts and label places look
 * controls up by id and skip those they do not find. Some passes read what others left: Translate
 * looks at the mute button's picture, and LayoutInfoLabels measures the input and output buttons.
 * The label colour is kept between calls, so a new layout brings it back.
 */
#include "ViewControlSet.h"

#include <QVBoxLayout>

#include <tuple>

#include "FileLabelMenu.h"
#include "SkinStaticVideoWindow.h"
#include "WorkspaceBitmaps.h"
#include "app/VantorelApp.h"
#include "app/ViewControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/BitmapPainter.h"
#include "controls/SkinButton.h"
#include "controls/SkinClosableTab.h"
#include "controls/SkinEdit.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSearchCtrl.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResourcesEdits.h"
#include "telemetry/MapBrowser.h"

namespace {

// A kind selects the class made in CreateTemplateControls. Some kinds share a class: MapTab and
// CameraTab both give CSkinMapTab, Button and FullScreenButton both give CSkinButton. A new kind
// needs a case in that switch, or the pointer is still null when Create is called on it.
enum class Kind {
    Button, Thin, Check, MapTab, ProjectTab, Static, DragStatic, Video, Placeholder, Map,
    TimeField, Coords, Level, Search, CameraTab, CameraAddTab, FullScreenButton
};

// One row of the creation table. The id becomes both the window's id and its key in m_controls, so
// it may stand in one row only: a second row would take over the map entry while both windows stay
// in m_owned.
struct ControlEntry {
    int id;
    Kind kind;
};

// The controls of template 101 and those the view creates, by id.
const std::vector<ControlEntry>& ControlEntries()
{
    // Filled by the lambda on the first call and kept for the life of the program, so later calls
    // return the same vector. The order of the rows is the order in which the windows are created.
    static const std::vector<ControlEntry> entries = [] {
        std::vector<ControlEntry> v;
        for (int id : {IDC_AUDIO_CURVE_ON_BUTTON, IDC_AUDIO_CURVE_OFF_BUTTON, IDC_THUMBNAILS_ON_BUTTON,
                       IDC_THUMBNAILS_OFF_BUTTON, IDC_PREV_KFRAME_BUTTON, IDC_PLAY_BUTTON, IDC_STOP_BUTTON,
                       IDC_NEXT_KFRAME_BUTTON, IDC_PAUSE_BUTTON, IDC_NEXT_FRAME_BUTTON, IDC_PREV_FRAME_BUTTON,
                       IDC_ADD_BEGIN_MARKER_BUTTON, IDC_ADD_END_MARKER_BUTTON, IDC_KEEP_FRAGMENT_BUTTON,
                       IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON, IDC_CUT_OUT_DROPDOWN,
                       IDC_REMOVE_MARKERS_BUTTON, IDC_INVERT_FRAGMENTS_BUTTON, IDC_AUDIO_SILENCE_BUTTON,
                       IDC_MARKER_MODE_DROPDOWN, IDC_SAVE_BUTTON, IDC_SAVE_CURRENT_FRAGMENT_BUTTON,
                       IDC_SAVE_ALL_FRAGMENTS_BUTTON, IDC_SLICING_BUTTON, IDC_CALC_SIZE_BUTTON, IDC_SAVE_DROPDOWN,
                       IDC_ADD_TASK_BUTTON, IDC_BROWSE_OUTPUT_BUTTON, IDC_START_PREVIEW_BUTTON, IDC_SCREENSHOT_BUTTON,
                       IDC_BROWSE_SCREENSHOTS_BUTTON, IDC_LINK_SECOND_CAMERA_BUTTON, IDC_INPUT_BUTTON,
                       IDC_OUTPUT_BUTTON, IDC_OPEN_FILE_BUTTON, IDC_OPEN_FILE_BUTTON2, IDC_VIDEO_ZOOM_IN_BUTTON,
                       IDC_VIDEO_ZOOM_OUT_BUTTON, IDC_ADD_LIBRARY_FILES_BUTTON, IDC_MUTE_BUTTON, IDC_ZOOM_BUTTON})
            v.push_back({id, Kind::Button});
        for (int id : {IDC_EXPAND_SENSORS_BUTTON, IDC_COLLAPSE_SENSORS_BUTTON, IDC_HIDE_LIBRARY_BUTTON,
                       IDC_SHOW_LIBRARY_BUTTON, IDC_COLLAPSE_TIMELINE_BUTTON, IDC_EXPAND_TIMELINE_BUTTON,
                       IDC_EXPAND_MAP_BUTTON, IDC_COLLAPSE_MAP_BUTTON})
            v.push_back({id, Kind::Thin});
        v.push_back({IDC_LIBRARY_EXTENDED_VIEW, Kind::Check});
        v.push_back({IDC_LIBRARY_SIMPLE_VIEW, Kind::Check});
        v.push_back({IDC_MAP_TABS, Kind::MapTab});
        v.push_back({IDC_PROJECT_TABS, Kind::ProjectTab});
        for (int id : {IDC_INPUT_INFO_1, IDC_INPUT_INFO_2, IDC_INPUT_INFO_3, IDC_INPUT_INFO_4, IDC_OUTPUT_INFO,
                       IDC_OUTPUT_SIZE, IDC_DURATION_LABEL, IDC_VIDEO_ZOOM_HINT, IDC_LIBRARY_CAPTION})
            v.push_back({id, Kind::Static});
        for (int id : {IDC_INPUT_FILE_NAME, IDC_OUTPUT_FILE_NAME, IDC_INPUT_NAME_LABEL, IDC_HIDDEN_CAPTION_1,
                       IDC_HIDDEN_CAPTION_2})
            v.push_back({id, Kind::DragStatic});
        v.push_back({IDC_VIDEO_WINDOW, Kind::Video});
        v.push_back({IDC_SECOND_VIDEO_WINDOW, Kind::Video});
        v.push_back({IDC_MAP_BROWSER, Kind::Map});
        v.push_back({IDC_MEDIA_LIBRARY, Kind::Placeholder});  // media library grid
        v.push_back({IDC_POSITION_FIELD, Kind::TimeField});
        v.push_back({IDC_FRAGMENT_START_FIELD, Kind::TimeField});
        v.push_back({IDC_FRAGMENT_END_FIELD, Kind::TimeField});
        v.push_back({IDC_GPS_COORDS_FIELD, Kind::Coords});
        v.push_back({IDC_ALTITUDE_FIELD, Kind::Level});
        v.push_back({IDC_SEARCH_FIELD, Kind::Search});
        v.push_back({IDC_CAMERA_TABS, Kind::CameraTab});
        v.push_back({IDC_CAMERA_ADD_TAB, Kind::CameraAddTab});
        v.push_back({IDC_ENTER_FULLSCREEN_BUTTON, Kind::FullScreenButton});
        v.push_back({IDC_LEAVE_FULLSCREEN_BUTTON, Kind::FullScreenButton});
        return v;
    }();
    return entries;
}

// The search field's frame: its end pieces' width, its height, and the text's inset from its
// top and bottom edges.
constexpr int kSearchFrameCap = 12;
constexpr int kSearchFrameHeight = 30;
constexpr int kSearchFrameInset = 6;

// Callers pass a negative height, which in a LOGFONT asks for the character height itself; a
// positive one would mean the whole cell with its leading and give smaller letters. Fields not set
// here keep what LOGFONTW starts with, so a caller that needs another one, as CreateFonts does for
// the pitch, sets it on the result.
LOGFONTW MakeFont(const QString& face, int height, int weight)
{
    LOGFONTW lf;
    lf.lfFaceName = face;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = 5;  // ClearType
    return lf;
}

}  // namespace

// Keeps the two references and makes no window; that waits for Create. Both objects must outlive
// the set: owner becomes the parent of the controls, and frames is handed to the time fields.
CViewControlSet::CViewControlSet(CWnd& owner, IFrameInSecCB& frames) : m_owner(owner), m_frames(frames) {}

// Defined here, where the slider classes' headers are included, because a unique_ptr needs the
// complete type at the point where it deletes its object.
CViewControlSet::~CViewControlSet() = default;

// Meant to run once. A second run would point the map at new windows while the first ones stayed
// alive in m_owned.
void CViewControlSet::Create()
{
    CreateTemplateControls();
    CreateOwnControls();
}

// Call this before holder is destroyed. A Qt widget deletes its children in its destructor, and a
// control still held in m_owned would then be deleted a second time. Just direct children of
// holder are found, since the test compares the parent itself.
void CViewControlSet::DropLentTo(const QWidget* holder)
{
    // A reset leaves an empty slot in the vector, hence the null test on later calls. The map is
    // not touched, so Ids goes on listing the id of a dropped control.
    for (auto& owned : m_owned)
        if (owned && owned->parentWidget() == holder)
            owned.reset();
}

// Turns each row of the table into a window: the kind selects the class, time fields get their
// background, the window is created under the owner, and the result is entered in the map and in
// m_owned. After the loop come the steps that find finished controls by id.
void CViewControlSet::CreateTemplateControls()
{
    for (const auto& entry : ControlEntries()) {
        std::unique_ptr<CWnd> wnd;
        switch (entry.kind) {
        case Kind::Button: wnd = std::make_unique<CSkinButton>(); break;
        case Kind::Thin: wnd = std::make_unique<CSkinThinButton>(); break;
        case Kind::Check: wnd = std::make_unique<CSkinCheckButton>(); break;
        case Kind::MapTab: case Kind::CameraTab: wnd = std::make_unique<CSkinMapTab>(); break;
        case Kind::CameraAddTab: wnd = std::make_unique<CSkinCameraAddTab>(); break;
        case Kind::ProjectTab: wnd = std::make_unique<CSkinProjectTab>(); break;
        case Kind::Static: wnd = std::make_unique<CSkinStatic>(); break;
        case Kind::Video: wnd = std::make_unique<CSkinStaticVideoWindow>(); break;
        case Kind::DragStatic: wnd = std::make_unique<CSkinStaticDragSource>(); break;
        case Kind::Placeholder: wnd = std::make_unique<CWnd>(); break;
        case Kind::Map: wnd = std::make_unique<CMapBrowser>(); break;
        case Kind::TimeField: wnd = std::make_unique<CSkinEditFramesEx>(); break;
        case Kind::Coords: wnd = std::make_unique<CSkinEditCoords>(); break;
        case Kind::Level: wnd = std::make_unique<CSkinEditLevel>(); break;
        case Kind::Search: wnd = std::make_unique<CSkinSearchCtrl>(); break;
        case Kind::FullScreenButton: wnd = std::make_unique<CSkinButton>(); break;
        }
        // Null for a control that is not a CSkinEditFramesEx, so one cast guards both the
        // background set before Create and the arrows and text placing set after it.
        auto* timeField = qobject_cast<CSkinEditFramesEx*>(wnd.get());
        // The fragment fields start as the one kept fragment of a whole file.
        if (timeField)
            timeField->SetBkBitmapParts(entry.id == IDC_FRAGMENT_START_FIELD ? IDB_FRAGMENT_KEPT_START_EDGE
                                        : entry.id == IDC_FRAGMENT_END_FIELD ? IDB_FRAGMENT_KEPT_STOP_EDGE
                                                                             : IDB_TIME_FIELD_BACK,
                                        30, 1, 30);
        // The 10 by 10 rectangle is just a start. Check buttons take their frame's size in
        // LoadBitmaps and the information labels their place in LayoutInfoLabels.
        wnd->Create(&m_owner, QRect(0, 0, 10, 10), static_cast<UINT>(entry.id), QString(), true);
        if (timeField) {
            timeField->SetArrowBitmaps(IDB_TIME_FIELD_UP, IDB_TIME_FIELD_DOWN);
            timeField->SetButtonGap(3);
            timeField->SetTextOffsetY(8);
            timeField->SetLayoutFlags(0x14);
        }
        // The raw pointer has to go into the map before the move on the next line, which leaves
        // wnd empty. The map serves to find the control; m_owned decides how long it lives.
        m_controls[entry.id] = wnd.get();
        m_owned.push_back(std::move(wnd));
    }
    // The three time fields share one callback object and hold no part of its lifetime, so it must
    // stay valid while they exist.
    for (int id : {IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD}) {
        if (auto* field = qobject_cast<CSkinEditFramesEx*>(Get(id)))
            field->SetFrameInSecCB(&m_frames);
    }
    // Two captions the template keeps hidden, and the video zoom buttons that never show.
    for (int id : {IDC_HIDDEN_CAPTION_1, IDC_HIDDEN_CAPTION_2, IDC_VIDEO_ZOOM_IN_BUTTON, IDC_VIDEO_ZOOM_OUT_BUTTON,
                   IDC_ADD_TASK_BUTTON})
        Show(id, false);
}

// Makes the timeline, volume and step sliders. The volume and step sliders live in members of
// their own and are not entered in the map, so Get, Show, Enable and Ids do not reach them.
void CViewControlSet::CreateOwnControls()
{
    // May end without a slider when the component cannot be made; the two other sliders are
    // created all the same.
    CreateSlider();
    m_volume = std::make_unique<CSimpleSlider>();
    m_volume->Create(&m_owner, QRect(0, 0, 90, kSliderChannelHeight), 0xFFFF);
    m_step = std::make_unique<CFixedTicksSlider>();
    m_step->Create(&m_owner, QRect(0, 0, 160, kSliderChannelHeight), 0xFFFF);
    // The order of the texts numbers the ticks from the coarsest to the finest: 0 is Reset Zoom, 1
    // is 5 seconds, and 6, the last, is 1 millisecond. Putting a text in between shifts the number
    // of every tick after it.
    m_step->SetTicks({Lang("spl_reset_zoom", "Reset Zoom"), Lang("spl_5_seconds", "5 seconds"),
                             Lang("spl_1_second", "1 second"), Lang("spl_frame_mode", "Frame Mode"),
                             Lang("spl_50_milliseconds", "50 milliseconds"), Lang("spl_10_milliseconds", "10 milliseconds"),
                             Lang("spl_1_millisecond", "1 millisecond")});
    // The same two bitmaps are loaded twice, first for the volume slider and then for the step
    // slider. Each slider must be given its pictures between its own loads and the next ones, or
    // the volume slider would get the step slider's.
    CBitmap channel, thumb;
    LoadSkinBitmap(IDB_VOLUME_CHANNEL, &channel);
    LoadSkinBitmap(IDB_VOLUME_THUMB, &thumb);
    m_volume->SetSliderBitmaps(&channel, kSliderCapWidth, kSliderTrackWidth, kSliderTrackWidth, kSliderCapWidth);
    m_volume->SetThumbBitmap(&thumb);
    m_volume->SetPos(80);
    LoadSkinBitmap(IDB_STEP_CHANNEL, &channel);
    LoadSkinBitmap(IDB_STEP_THUMB, &thumb);
    m_step->SetSliderBitmaps(&channel, kSliderCapWidth, kSliderTrackWidth, kSliderTrackWidth, kSliderCapWidth);
    m_step->SetThumbBitmap(&thumb);
    // Tick 0 is the first text of the list above, so the step slider starts at Reset Zoom.
    m_step->SetPosByTick(0);
}

// Asks the component factory for the slider inside a site window, then for its IQVLSliderCtrl
// interface, and stores both the interface and the window. When either request fails, m_slider
// stays empty, so code that uses the slider has to test it first; the site window exists in both
// cases and can still be shown and placed by its id.
void CViewControlSet::CreateSlider()
{
    // Has to come before the request below, which names the class by its CLSID alone.
    RegisterSliderComponent();
    // The control's window stands in a site window that carries its id.
    auto site = std::make_unique<CWnd>();
    site->Create(&m_owner, QRect(0, 0, 10, 10), IDC_TIMELINE_SLIDER, QString(), true);
    // The layout belongs to the site widget it is made with and is deleted with it, so the plain
    // new needs no owner here. With zero margins the slider fills the site whatever size the site
    // is given.
    auto* layout = new QVBoxLayout(site.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_controls[IDC_TIMELINE_SLIDER] = site.get();
    // Taken before the move into m_owned empties site; the factory call below still needs the
    // window as its parent.
    CWnd* siteWnd = site.get();
    m_owned.push_back(std::move(site));

    CComponentRequest request;
    request.Init(GUID_QVLComponents, CLSID_QVLOCXSlider, IID_IQVLSliderCtrl);
    HRESULT hr = CreateComponentControl(request, m_sliderControl, IDC_TIMELINE_SLIDER, siteWnd,
                                        WS_CHILD_STYLE | WS_VISIBLE_STYLE);
    // Holds the reference that QueryInterface adds. On the early return below it is released by
    // itself, and m_slider is not touched.
    ComPtr<IQVLSliderCtrl> slider;
    if (SUCCEEDED(hr) && m_sliderControl.GetControlUnknown())
        hr = m_sliderControl.GetControlUnknown()->QueryInterface(IID_IQVLSliderCtrl, reinterpret_cast<void**>(slider.GetAddressOf()));
    // Both tests are needed: if the factory reports success but hands over no control object, the
    // query is skipped and hr still says success while slider is empty.
    if (FAILED(hr) || !slider) {
        // The cast to an unsigned 32-bit value logs the code in its usual eight digits, so
        // E_NOINTERFACE appears as 80004002 and not as a negative or widened number.
        g_Logger.Write(u"CreateOCXInstance CLSID_QVLOCXSlider FAILED hr = ")
            .Write(QString::number(static_cast<uint32_t>(hr), 16)).Write(u"\r\n");
        // Takes down a control that was created but does not offer the interface, so no window
        // without a usable interface is left in the site.
        m_sliderControl.DestroyWindow();
        return;
    }
    m_slider = std::move(slider);
    m_sliderWindow = m_sliderControl.GetWindow();
    // Adding the window to the layout makes it follow the site's size; no later code has to resize
    // it separately.
    layout->addWidget(m_sliderWindow);
    // The same grey that Style gives the position and search fields. Its three channels are equal,
    // so it reads the same in red-first and blue-first order.
    m_slider->SetBackColor(0x313131);
    m_slider->SetHints(FALSE);
}

// Returns null for an id that is not in the map. qobject_cast passes null through, so the pattern
// of casting the result and testing it once covers both a missing control and one of another
// class.
CWnd* CViewControlSet::Get(int id) const
{
    auto it = m_controls.find(id);
    if (it != m_controls.end())
        return it->second.data();
    return nullptr;
}

// Lists the keys of the map, the timeline's site window included. An id in the list does not prove
// that its window still exists, because DropLentTo leaves the entries in place; test what Get
// returns.
std::vector<int> CViewControlSet::Ids() const
{
    std::vector<int> ids;
    for (const auto& [id, wnd] : m_controls)
        ids.push_back(id);
    return ids;
}

// A fixed list that changes nothing by itself; what happens to these controls is up to the caller.
// Every id in it also has a row in the creation table.
const std::vector<int>& CViewControlSet::LaterIds()
{
    // The map page and its kinds, cameras, project strip.
    static const std::vector<int> ids = {IDC_MAP_BROWSER, IDC_MAP_TABS, IDC_SECOND_VIDEO_WINDOW,
                                         IDC_LINK_SECOND_CAMERA_BUTTON, IDC_CAMERA_TABS, IDC_CAMERA_ADD_TAB,
                                         IDC_PROJECT_TABS, IDC_OPEN_FILE_BUTTON, IDC_OPEN_FILE_BUTTON2,
                                         IDC_VIDEO_ZOOM_HINT};
    return ids;
}

// An id without a control is passed over silently. As usual in Qt, a control shown while its
// parent is hidden appears together with the parent.
void CViewControlSet::Show(int id, bool show)
{
    if (CWnd* wnd = Get(id))
        wnd->setVisible(show);
}

// Like Show, does nothing for an id without a control, so callers need not know which ones exist.
void CViewControlSet::Enable(int id, bool enable)
{
    if (CWnd* wnd = Get(id))
        wnd->EnableWindow(enable);
}

// A set-up step and not a refresh: besides the colours it disables the screenshot buttons and the
// search field and hides both video windows. Running it while a file is open would undo their
// current state.
void CViewControlSet::Style()
{
    // The skin's colours of the workspace's own controls, set once they exist.
    auto* save = qobject_cast<CSkinButton*>(Get(IDC_SAVE_BUTTON));
    auto* mode = qobject_cast<CSkinButton*>(Get(IDC_MARKER_MODE_DROPDOWN));
    // Either pointer may be null, when the control is missing or of another class, so each is
    // tested inside the loop.
    for (CSkinButton* b : {save, mode}) {
        if (!b)
            continue;
        // The four states get one colour, so the text of these two buttons does not change under
        // the mouse, when pressed or when disabled.
        b->SetTextColor(0xE6E6E6);
        b->SetHoverTextColor(0xE6E6E6);
        b->SetPressedTextColor(0xE6E6E6);
        b->SetDisabledTextColor(0xE6E6E6);
    }
    for (int id : {IDC_INPUT_BUTTON, IDC_OUTPUT_BUTTON}) {
        if (auto* b = qobject_cast<CSkinButton*>(Get(id))) {
            // Just the normal and hover colours are set; the pressed and disabled ones stay as the
            // button class has them.
            b->SetTextColor(0xFFFFFF);
            b->SetHoverTextColor(0xFFFFFF);
            b->SetTextAlign(0);
        }
    }
    for (int id : {IDC_INPUT_FILE_NAME, IDC_INPUT_INFO_1, IDC_INPUT_INFO_3, IDC_INPUT_INFO_4, IDC_OUTPUT_FILE_NAME,
                   IDC_OUTPUT_SIZE, IDC_OUTPUT_INFO, IDC_INPUT_NAME_LABEL, IDC_VIDEO_ZOOM_HINT, IDC_HIDDEN_CAPTION_1,
                   IDC_HIDDEN_CAPTION_2, IDC_INPUT_INFO_2})
        if (auto* st = qobject_cast<CSkinStatic*>(Get(id)))
            st->SetBkColor(0x464646, TRUE);
    // The information panel's one-line values end in "…" where the column cuts them.
    for (int id : {IDC_OUTPUT_FILE_NAME, IDC_INPUT_FILE_NAME, IDC_INPUT_INFO_1, IDC_INPUT_INFO_2, IDC_INPUT_INFO_3,
                   IDC_INPUT_INFO_4, IDC_OUTPUT_SIZE})
        if (auto* st = qobject_cast<CSkinStatic*>(Get(id)))
            st->m_bElide = TRUE;
    // Both screenshot buttons start disabled and stay so until Enable is called for them with
    // true.
    Enable(IDC_SCREENSHOT_BUTTON, false);
    Enable(IDC_BROWSE_SCREENSHOTS_BUTTON, false);
    // The duration label is kept out of the list above and out of the lists that apply the
    // information colour, because it has a dimmer text colour of its own, which SetInfoTextColor
    // must not replace.
    if (auto* duration = qobject_cast<CSkinStatic*>(Get(IDC_DURATION_LABEL))) {
        duration->SetBkColor(0x464646, TRUE);
        duration->SetTextColor(0x7E7E7E);
    }
    // The search field waits, disabled, for the library's first file.
    if (auto* search = qobject_cast<CSkinSearchCtrl*>(Get(IDC_SEARCH_FIELD))) {
        search->SetTextColors(0xF0F0F0, 0x7A7A7A);
        search->SetBkColor(0x313131);
        search->EnableWindow(FALSE);
    }
    for (int id : {IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD}) {
        if (auto* field = qobject_cast<CSkinEditFramesEx*>(Get(id))) {
            // The position's text is brighter than that of the two fragment fields; the second
            // colour is the same for all three.
            field->SetTextColors(id == IDC_POSITION_FIELD ? 0xF0F0F0 : 0xC8C8C8, 0x7A7A7A);
            // The fragment fields' text stands on their background, which tells the fragment's kind.
            const COLORREF back = id == IDC_POSITION_FIELD ? 0x313131 : CLR_NONE;
            field->SetBkColors(back, back);
        }
    }
    // The video windows stay hidden until a file plays.
    for (int id : {IDC_VIDEO_WINDOW, IDC_SECOND_VIDEO_WINDOW})
        if (auto* video = qobject_cast<CSkinStatic*>(Get(id))) {
            video->SetBkColor(0x000000, TRUE);
            video->hide();
        }
    if (auto* media = qobject_cast<CSkinStatic*>(Get(IDC_LIBRARY_CAPTION))) {
        media->SetTextColor(0xFFFFFF);
        media->SetBkColor(0x464646, TRUE);
        media->SetText(Lang("spl_medialibrary", "MEDIA"));
    }
}

// Gives the controls their pictures for the normal or the large interface and may run again when
// the size changes. The picture is looked up by id and size alone, not by state, so a button that
// shows another picture for its state, such as mute, needs that one set again afterwards.
void CViewControlSet::LoadBitmaps(bool large)
{
    RegisterWorkspaceBitmaps();
    for (const auto& [id, wnd] : m_controls) {
        // Zero means that the id has no picture in the workspace's table, as for a control that is
        // not a button.
        const UINT bitmap = WorkspaceButtonBitmap(id, large);
        if (!bitmap)
            continue;
        // The special button classes are tried before CSkinButton, because a class derived from it
        // would match that cast too and be treated as a plain button. The flag passed for a thin
        // button is FALSE for a vertical bar and TRUE otherwise.
        if (auto* thin = qobject_cast<CSkinThinButton*>(wnd.data()))
            thin->SetBitmaps(bitmap, IsVerticalWorkspaceBar(id) ? FALSE : TRUE);
        else if (auto* check = qobject_cast<CSkinCheckableButton*>(wnd.data())) {
            // A check strip does not size its button: the button takes one frame's size.
            if (check->SetBitmaps(bitmap, FALSE))
                check->resize(check->GetFrameWidth(), check->GetFrameHeight());
        } else if (auto* button = qobject_cast<CSkinButton*>(wnd.data()))
            button->SetBitmaps(bitmap, FALSE);
    }
    // The first margin grows with the interface, 10 at the normal size and 20 at the large one.
    if (auto* b = qobject_cast<CSkinButton*>(Get(IDC_INPUT_BUTTON)))
        b->SetTextMargins(10 * (large ? 2 : 1), -1, -1, -1);
    if (auto* search = qobject_cast<CSkinSearchCtrl*>(Get(IDC_SEARCH_FIELD))) {
        // The text sits inside the frame's picture, which is drawn from the field's top.
        const int k = large ? 2 : 1;
        search->SetMargins(8);
        // The frame's picture keeps its 30 pixels in both sizes while the field grows, so the
        // bottom margin takes up the difference. Normal: 38 - 30 + 6 = 14, large: 76 - 30 + 6 =
        // 52; either way 18 pixels are left for the text, beginning 6 below the top. If the
        // field's height of 38 units changes in the layout, the number here has to change with it.
        search->SetVerticalMargins(kSearchFrameInset, 38 * k - kSearchFrameHeight + kSearchFrameInset);
        search->SetBitmaps(IDB_SEARCH_FRAME, kSearchFrameCap, 1, kSearchFrameCap, IDB_SEARCH_BUTTON, IDB_CLEAR_BUTTON);
    }
    // The coordinate and altitude fields choose their own pictures, without the button table and
    // without a size passed in.
    if (auto* coords = qobject_cast<CSkinEditCoords*>(Get(IDC_GPS_COORDS_FIELD)))
        coords->ApplyBitmaps();
    if (auto* altitude = qobject_cast<CSkinEditLevel*>(Get(IDC_ALTITUDE_FIELD)))
        altitude->ApplyBitmaps();
}

// s is the factor of the interface size and multiplies every height: 12 becomes 24 at a factor of
// 2. The labels for the input and output details are left to LayoutInfoLabels, as their font
// height also depends on the language.
void CViewControlSet::CreateFonts(int s)
{
    const LOGFONTW bold = MakeFont(QStringLiteral("Tahoma"), -12 * s, 700);
    const LOGFONTW normal = MakeFont(QStringLiteral("Tahoma"), -12 * s, 400);
    const LOGFONTW name = MakeFont(QStringLiteral("Tahoma"), -14 * s, 400);
    const LOGFONTW arial = MakeFont(QStringLiteral("Arial"), -16 * s, 700);
    LOGFONTW heavy = MakeFont(QStringLiteral("Arial"), -12 * s, 900);
    heavy.lfPitchAndFamily = 0x22;  // variable pitch, Swiss
    for (int id : {IDC_SAVE_BUTTON, IDC_MARKER_MODE_DROPDOWN, IDC_INPUT_BUTTON, IDC_OUTPUT_BUTTON,
                   IDC_ADD_LIBRARY_FILES_BUTTON})
        if (auto* b = qobject_cast<CSkinButton*>(Get(id)))
            b->SetTextFont(&bold);
    for (int id : {IDC_OPEN_FILE_BUTTON, IDC_OPEN_FILE_BUTTON2})
        if (auto* b = qobject_cast<CSkinButton*>(Get(id)))
            b->SetTextFont(&arial);
    if (auto* st = qobject_cast<CSkinStatic*>(Get(IDC_DURATION_LABEL)))
        st->SetTextFont(&normal);
    if (auto* st = qobject_cast<CSkinStatic*>(Get(IDC_INPUT_NAME_LABEL)))
        st->SetTextFont(&name);
    for (int id : {IDC_VIDEO_ZOOM_HINT, IDC_HIDDEN_CAPTION_1, IDC_HIDDEN_CAPTION_2})
        if (auto* st = qobject_cast<CSkinStatic*>(Get(id)))
            st->SetTextFont(&arial);
    if (auto* st = qobject_cast<CSkinStatic*>(Get(IDC_LIBRARY_CAPTION)))
        st->SetTextFont(&heavy);
    for (int id : {IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD})
        if (auto* f = qobject_cast<CSkinEditFramesEx*>(Get(id)))
            f->SetTextFont(&normal);
    if (auto* search = qobject_cast<CSkinSearchCtrl*>(Get(IDC_SEARCH_FIELD)))
        search->SetFont(&normal);
    for (int id : {IDC_GPS_COORDS_FIELD, IDC_ALTITUDE_FIELD})
        if (auto* field = qobject_cast<CSkinEditValueBG*>(Get(id)))
            field->SetTextFont(&normal);
}

// Looks every text up again, so it can run after a change of language. The order matters: the
// general table is applied first, and the later steps replace some of its tooltips with ones that
// name a key.
void CViewControlSet::Translate()
{
    // A tooltip's button, its language key, the English text to fall back on and an optional
    // ending. The ending holds a shortcut letter that is the same in every language, so it is
    // joined on after the lookup; null means none.
    struct Tip {
        int id;
        const char* key;
        const char* english;
        const char* added;
    };
    const QString ctrl = Lang("spl_ctrl", "Ctrl");
    // The table can be static because it stores the keys and not the translated texts; the lookup
    // happens in the loop below on every run. A translated string kept here would stay in the
    // language of the first call.
    static const Tip tips[] = {
        {IDC_PREV_KFRAME_BUTTON, "spl_previous_k_frame", "Previous K Frame", nullptr},
        {IDC_PLAY_BUTTON, "spl_play", "Play", nullptr},
        {IDC_STOP_BUTTON, "spl_stop", "Stop", nullptr},
        {IDC_NEXT_KFRAME_BUTTON, "spl_next_k_frame", "Next K Frame", nullptr},
        {IDC_PAUSE_BUTTON, "spl_pause", "Pause", nullptr},
        {IDC_ADD_BEGIN_MARKER_BUTTON, "spl_add_marker_begin", "Add Begin Marker", " (N)"},
        {IDC_ADD_END_MARKER_BUTTON, "spl_add_marker_end", "Add End Marker", " (M)"},
        {IDC_ADD_LIBRARY_FILES_BUTTON, "spl_add_media_file", "Add Media Files...", nullptr},
        {IDC_KEEP_FRAGMENT_BUTTON, "spl_keep_fragment", "Keep Selected Fragment", " (S)"},
        {IDC_CUT_OUT_FRAGMENT_BUTTON, "spl_cut_out_fragment", "Cut Out Selected Fragment", " (D)"},
        {IDC_CUT_OUT_PREVIOUS_BUTTON, "spl_cut_out_prev_fragment", "Cut Out Previous Fragment", " (F)"},
        {IDC_REMOVE_MARKERS_BUTTON, "spl_delete_marker_or_markers", "Remove a marker or markers of selected fragment", nullptr},
        {IDC_INVERT_FRAGMENTS_BUTTON, "spl_invert_time_line_fragments", "Invert Time Line Fragments", " (I)"},
        {IDC_AUDIO_SILENCE_BUTTON, "spl_act_set_audio_silence", "Set audio silence", nullptr},
        {IDC_BROWSE_OUTPUT_BUTTON, "spl_browse_output", "Browse output file(s)", nullptr},
        {IDC_START_PREVIEW_BUTTON, "spl_start_preview", "Start Preview", nullptr},
        {IDC_SLICING_BUTTON, "spl_slicing", "Slicing...", nullptr},
        {IDC_INPUT_BUTTON, "spl_open_file", "Open Media File...", nullptr},
        {IDC_OPEN_FILE_BUTTON, "spl_open_file", "Open Media File...", nullptr},
        {IDC_OPEN_FILE_BUTTON2, "spl_open_file", "Open Media File...", nullptr},
        {IDC_OUTPUT_BUTTON, "spl_save_file_as", "Save Media File As...", nullptr},
        {IDC_VIDEO_ZOOM_IN_BUTTON, "spl_zoom_video_in", "Zoom In Video", nullptr},
        {IDC_VIDEO_ZOOM_OUT_BUTTON, "spl_zoom_video_out", "Zoom Out Video", nullptr},
        {IDC_ZOOM_BUTTON, "spl_zoom", "Zoom", nullptr},
        {IDC_SAVE_CURRENT_FRAGMENT_BUTTON, "spl_save_current_fragment_as", "Save current fragment as", nullptr},
        {IDC_ENTER_FULLSCREEN_BUTTON, "spl_enter_fullscreen", "View full screen", nullptr},
        {IDC_LEAVE_FULLSCREEN_BUTTON, "spl_leave_fullscreen", "Exit full-screen mode", nullptr},
        {IDC_LINK_SECOND_CAMERA_BUTTON, "spl_link_video_file_as_second_camera", "Link Video File as Second Camera", nullptr},
        {IDC_AUDIO_CURVE_ON_BUTTON, "audio_curve_on", "Audio Waveform On", nullptr},
        {IDC_AUDIO_CURVE_OFF_BUTTON, "audio_curve_off", "Audio Waveform Off", nullptr},
        {IDC_THUMBNAILS_ON_BUTTON, "story_board_on", "Story Board On", nullptr},
        {IDC_THUMBNAILS_OFF_BUTTON, "story_board_off", "Story Board Off", nullptr},
        {IDC_SCREENSHOT_BUTTON, "spl_make_screenshot", "Get screenshot", nullptr},
        {IDC_BROWSE_SCREENSHOTS_BUTTON, "spl_browse_screenshot", "Browse screenshot", nullptr},
    };
    // For example, the begin marker's text and its ending give "Add Begin Marker (N)" in English.
    // A row whose id has no button is skipped.
    for (const Tip& t : tips) {
        if (auto* b = qobject_cast<CSkinButton*>(Get(t.id)))
            b->SetTooltipText(Lang(t.key, t.english) + (t.added ? QString::fromLatin1(t.added) : QString()));
    }
    auto setTip = [this](int id, const QString& text) {
        if (auto* b = qobject_cast<CSkinButton*>(Get(id)))
            b->SetTooltipText(text);
    };
    // Keys named in the keyboard's words, looked up again under their language keys.
    const std::tuple<int, const char*, const char*, const char*, const char*> keyed[] = {
        {IDC_PREV_KFRAME_BUTTON, "spl_previous_k_frame", "Previous K Frame", "spl_left", "Left"},
        {IDC_PLAY_BUTTON, "spl_play", "Play", "spl_space", "Space"},
        {IDC_NEXT_KFRAME_BUTTON, "spl_next_k_frame", "Next K Frame", "spl_right", "Right"},
        {IDC_PAUSE_BUTTON, "spl_pause", "Pause", "spl_space", "Space"},
        {IDC_REMOVE_MARKERS_BUTTON, "spl_delete_marker_or_markers", "Remove a marker or markers of selected fragment", "spl_delete", "Delete"}};
    // Replaces five tooltips that the general table has just set, so it must stay after that loop.
    // The key's name is translated too: "Previous K Frame" and "Left" give "Previous K Frame
    // (Left)". Play and Pause both name Space.
    for (const auto& [id, key, english, keyKey, keyName] : keyed)
        setTip(id, Lang(key, english) + QStringLiteral(" (") + Lang(keyKey, keyName) + QStringLiteral(")"));
    // The shortcuts with Ctrl are put together from the word looked up at the top, giving "Save
    // (Ctrl + T)" in English. The frame buttons below also translate the arrow key's name, as in
    // "Next Frame (Ctrl + Right)".
    setTip(IDC_SAVE_BUTTON, Lang("spl_save", "Save") + QStringLiteral(" (") + ctrl + QStringLiteral(" + T)"));
    setTip(IDC_CALC_SIZE_BUTTON, Lang("spl_calc_destination_file_size", "Calculate File size") + QStringLiteral(" (") + ctrl +
                     QStringLiteral(" + F)"));
    setTip(IDC_NEXT_FRAME_BUTTON, Lang("spl_next_frame", "Next Frame") + QStringLiteral(" (") + ctrl + QStringLiteral(" + ") +
                     Lang("spl_right", "Right") + QStringLiteral(")"));
    setTip(IDC_PREV_FRAME_BUTTON, Lang("spl_previous_frame", "Previous Frame") + QStringLiteral(" (") + ctrl + QStringLiteral(" + ") +
                     Lang("spl_left", "Left") + QStringLiteral(")"));
    // Mute names what a press does: the muted button (its other image) offers Unmute.
    if (auto* mute = qobject_cast<CSkinButton*>(Get(IDC_MUTE_BUTTON))) {
        // The remainder brings a picture of the large set back to its number in the normal set, so
        // one comparison serves both sizes: 359 and kLargeBitmapBase + 359 both count as muted.
        // The button must already show the picture of its current state when this runs.
        const bool muted = mute->GetBitmapID() % int(kLargeBitmapBase) == 359;
        mute->SetTooltipText(muted ? Lang("spl_unmute", "Unmute") : Lang("spl_mute", "Mute"));
    }
    for (const auto& [id, key, english] : {std::tuple {IDC_LIBRARY_EXTENDED_VIEW, "spl_medialib_extended_view", "Extended view"},
                                           std::tuple {IDC_LIBRARY_SIMPLE_VIEW, "spl_medialib_simple_view", "Simple view"}})
        setTip(id, Lang(key, english));
    // The text is looked up with its closing dots, which the tooltip does without: "Save All
    // Fragments As..." becomes "Save All Fragments As". chop removes the last three characters
    // whatever they are, so a translation has to end in three separate dots.
    QString all = Lang("spl_save_all_fragments_as", "Save All Fragments As...");
    all.chop(3);
    setTip(IDC_SAVE_ALL_FRAGMENTS_BUTTON, all);
    auto caption = [this](int id, const QString& text) {
        if (CWnd* w = Get(id))
            w->SetWindowText(text);
    };
    caption(IDC_INPUT_BUTTON, Lang("spl_input", "Input"));
    caption(IDC_OUTPUT_BUTTON, Lang("spl_output", "Output"));
    // The leading spaces are part of the caption and shift the word to the right inside the
    // button. They are added here so that the translated text need not carry them.
    caption(IDC_SAVE_BUTTON, QStringLiteral("       ") + Lang("spl_save", "Save"));
    caption(IDC_OPEN_FILE_BUTTON, Lang("spl_open_media_file", "Open media file"));
    caption(IDC_OPEN_FILE_BUTTON2, Lang("spl_open_media_file", "Open media file"));
    if (auto* hint = qobject_cast<CSkinStatic*>(Get(IDC_VIDEO_ZOOM_HINT)))
        hint->SetText(Lang("spl_click_region_to_zoom", "Click on video's region to zoom in"));
    if (auto* size = qobject_cast<CSkinStatic*>(Get(IDC_OUTPUT_SIZE))) {
        // The invitation is written just when the label is empty or shows its "-/-" mark. Other
        // text, such as a size already worked out, survives a change of language.
        if (size->GetWindowText().isEmpty() || size->GetWindowText() == QStringLiteral("-/-"))
            size->SetText(Lang("spl_click_size_button", "Click Size button"));
    }
    if (auto* pos = qobject_cast<CSkinEditFramesEx*>(Get(IDC_POSITION_FIELD)))
        pos->SetToolTipText(Lang("spl_current_position", "Current Position"));
    // The slider is told to renew its own texts. It is missing when the component could not be
    // created, hence the test.
    if (m_slider)
        m_slider->TextsChanged();
}

// Sets the font, colour, menus and places of the information labels. Run it after the input and
// output buttons have their final geometry, and again whenever they move, since the labels are
// placed from the buttons' lower edges. The labels and their button must share a parent, because
// both positions are in the parent's coordinates.
void CViewControlSet::LayoutInfoLabels(int s)
{
    auto place = [this](int id, int x, int y, int w, int h) {
        if (CWnd* wnd = Get(id))
            wnd->setGeometry(x, y, w, h);
    };
    // Chinese characters need the taller cell to stay legible.
    const int fontHeight = theApp.GetLanguageName().contains(QLatin1String("CHINESE")) ? 14 : 12;
    // With Chinese the height is 14 units and otherwise 12, so at a factor of 2 the font is made
    // with -28 or -24. The language name is compared with capitals, as contains tells upper and
    // lower case apart.
    const LOGFONTW labelFont = MakeFont(QStringLiteral("Tahoma"), -fontHeight * s, 400);
    for (int id : {IDC_INPUT_FILE_NAME, IDC_INPUT_INFO_1, IDC_INPUT_INFO_2, IDC_INPUT_INFO_3, IDC_INPUT_INFO_4,
                   IDC_OUTPUT_FILE_NAME, IDC_OUTPUT_SIZE, IDC_OUTPUT_INFO})
        if (auto* st = qobject_cast<CSkinStatic*>(Get(id))) {
            st->SetTextFont(&labelFont);
            // Uses the colour last stored by SetInfoTextColor, so a new layout does not bring back
            // an older one.
            st->SetTextColor(m_crInfoText);
        }
    // Gives null for a label that is missing, and the call below passes that null on as it is.
    auto label = [this](int id) { return qobject_cast<CSkinStatic*>(Get(id)); };
    AttachFileLabelMenus(label(IDC_INPUT_FILE_NAME), label(IDC_OUTPUT_FILE_NAME),
                         {label(IDC_INPUT_INFO_1), label(IDC_INPUT_INFO_2), label(IDC_INPUT_INFO_3), label(IDC_INPUT_INFO_4),
                          label(IDC_OUTPUT_SIZE), label(IDC_OUTPUT_INFO)});
    // The GPS values copy as the labels do.
    for (int id : {IDC_GPS_COORDS_FIELD, IDC_ALTITUDE_FIELD})
        if (auto* field = qobject_cast<CSkinEditValueBG*>(Get(id)))
            field->SetContextMenu(LoadLabelMenu(IDR_LABEL_MENU));
    // Heights grow to fit the text of the current interface size; the lines end inside the
    // panel's column.
    const int lineWidth = Get(IDC_INPUT_BUTTON) ? Get(IDC_INPUT_BUTTON)->width() - 12 * s : 118 * s;
    if (CWnd* input = Get(IDC_INPUT_BUTTON)) {
        // QRect::bottom() is the last row inside the button, so one more gives the first row below
        // it: a button at 40 with a height of 30 has its bottom at 69, and y is 70. At factor 1
        // the file name then stands at 87, and the other lines follow in steps of 28, each 16
        // high.
        const int y = input->geometry().bottom() + 1;
        place(IDC_INPUT_FILE_NAME, 10 * s, y + 17 * s, lineWidth, 16 * s);
        place(IDC_INPUT_INFO_1, 10 * s, y + 45 * s, lineWidth, 16 * s);
        place(IDC_INPUT_INFO_2, 10 * s, y + 73 * s, lineWidth, 16 * s);
        place(IDC_INPUT_INFO_3, 10 * s, y + 101 * s, lineWidth, 16 * s);
        place(IDC_INPUT_INFO_4, 10 * s, y + 129 * s, lineWidth, 16 * s);
    }
    // Placed independently of the input block, so one group is still laid out when the other's
    // button is missing. The line width, however, comes from the input button for both groups.
    if (CWnd* output = Get(IDC_OUTPUT_BUTTON)) {
        const int y = output->geometry().bottom() + 1;
        place(IDC_OUTPUT_FILE_NAME, 10 * s, y + 18 * s, lineWidth, 16 * s);
        place(IDC_OUTPUT_SIZE, 10 * s, y + 46 * s, lineWidth, 16 * s);
        // This label is 48 units high, the room of three 16-unit lines, where the other labels
        // have one.
        place(IDC_OUTPUT_INFO, 10 * s, y + 73 * s, lineWidth, 48 * s);
    }
}

// Stores the colour for later layouts and applies it at once to the labels that exist. The input
// name label gets the colour here and not in LayoutInfoLabels, which leaves that label alone.
void CViewControlSet::SetInfoTextColor(COLORREF color)
{
    m_crInfoText = color;
    for (int id : {IDC_OUTPUT_FILE_NAME, IDC_INPUT_FILE_NAME, IDC_INPUT_INFO_1, IDC_INPUT_INFO_2, IDC_INPUT_INFO_3,
                   IDC_INPUT_INFO_4, IDC_OUTPUT_INFO, IDC_OUTPUT_SIZE, IDC_INPUT_NAME_LABEL})
        if (auto* st = qobject_cast<CSkinStatic*>(Get(id))) {
            st->SetTextColor(color);
            // update() asks for a repaint that Qt does later from the event loop, so several
            // changes in a row lead to one painting.
            st->update();
        }
}
