#include "VantorelAppView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <tuple>
#include <QSystemTrayIcon>

#include "WorkspaceBitmaps.h"
#include "app/MainFrame.h"
#include "app/Splash.h"
#include "app/VantorelApp.h"
#include "controls/SkinButton.h"
#include "controls/SkinClosableTab.h"
#include "controls/SkinEdit.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSearchCtrl.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "controls/BitmapPainter.h"
#include "resources/BitmapResourcesEdits.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "platform/win/RegisteredMessages.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

enum class Kind {
    Button, Thin, Check, MapTab, ProjectTab, Static, DragStatic, Video, Placeholder,
    TimeField, Coords, Level, Search, CameraTab, CameraAddTab, FullScreenButton
};

struct ControlEntry {
    int id;
    Kind kind;
};

// The controls of template 101 and those the view creates, by id.
const std::vector<ControlEntry>& ControlEntries()
{
    static const std::vector<ControlEntry> entries = [] {
        std::vector<ControlEntry> v;
        for (int id : {1404, 1405, 1406, 1407, 200, 141, 140, 139, 1001, 1174, 1173, 1005, 1326, 1006, 1017, 1328,
                       1329, 1007, 1008, 1195, 1357, 1009, 1175, 1176, 1267, 1015, 1266, 1177, 1373, 1354, 1229, 1230,
                       1394, 201, 202, 1311, 1313, 1302, 1314, 1352, 1018, 1358})
            v.push_back({id, Kind::Button});
        for (int id : {1217, 1218, 1397, 1398, 1399, 1400, 1401, 1402})
            v.push_back({id, Kind::Thin});
        v.push_back({1361, Kind::Check});
        v.push_back({1362, Kind::Check});
        v.push_back({1228, Kind::MapTab});
        v.push_back({1395, Kind::ProjectTab});
        for (int id : {1025, 1026, 1027, 1028, 1029, 1030, 1178, 1315, 1353})
            v.push_back({id, Kind::Static});
        for (int id : {1024, 1023, 1186, 1316, 1317})
            v.push_back({id, Kind::DragStatic});
        v.push_back({1016, Kind::Video});
        v.push_back({1312, Kind::Video});
        v.push_back({1215, Kind::Placeholder});  // map browser
        v.push_back({1359, Kind::Placeholder});  // media library grid
        v.push_back({1011, Kind::TimeField});
        v.push_back({1013, Kind::TimeField});
        v.push_back({1014, Kind::TimeField});
        v.push_back({1225, Kind::Coords});
        v.push_back({1226, Kind::Level});
        v.push_back({1368, Kind::Search});
        v.push_back({1248, Kind::CameraTab});
        v.push_back({1403, Kind::CameraAddTab});
        v.push_back({1408, Kind::FullScreenButton});
        v.push_back({1409, Kind::FullScreenButton});
        return v;
    }();
    return entries;
}

LOGFONTW MakeFont(const QString& face, int height, int weight)
{
    LOGFONTW lf;
    lf.lfFaceName = face;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = 5;  // ClearType
    return lf;
}

QString Lang(const char* key, const char* english)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromLatin1(english));
}

}  // namespace


CVantorelAppView::CVantorelAppView(QWidget* parent) : CShellView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Until the options are first read, the view shows the information panel and no map, sensors
    // or interlaced field steps; the first read starts from the options' own defaults.
    m_Settings.ShowInputOutputPanel1 = 1;
    m_Settings.MapEnabled = 0;
    m_Settings.SensorsEnabled = 0;
    m_Settings.NavigateToInterlacedFields = 0;
    m_nTrayNotifyMessage = RegisterWindowMessage(QStringLiteral("WM_TRAYICON_NOTIFY"));
    m_pPreferences = std::make_unique<CPreferencesDialog>(this);
    m_pTools = std::make_unique<CViewTools>(*this);
    m_fnExitProcess = [](int code) { QCoreApplication::exit(code); };
    m_fnShellPrepareToClose = [this] { return CShellView::PrepareToClose(); };
    m_fnShowMainWindow = [this](bool show) {
        if (QWidget* top = window())
            top->setVisible(show);
    };
    BuildPopupMenus();
    BindOwnCommands();
    g_Logger.Write(u"CVantorelAppView::CVantorelAppView\r\n");
}

CVantorelAppView::~CVantorelAppView()
{
    m_pParts->OnViewDestroying();
    m_pParts = &m_NoParts;
    // Controls lent to the full-screen window go with their owner list, before that window.
    if (m_pFullscreenWnd) {
        for (auto& owned : m_OwnedControls)
            if (owned && owned->parentWidget() == m_pFullscreenWnd.get())
                owned.reset();
        m_pFullscreenWnd.reset();
    }
    StopLibraryIndexingWaiter();
    if (m_LibraryWaiter.joinable())
        m_LibraryWaiter.join();  // its work was asked to stop; never left running
    ClearMediaLibraryItems(m_MediaLibraryItems);
    if (m_pSlider)
        m_pSlider->SetContextMenu(nullptr);
    g_Logger.Write(u"CVantorelAppView::~CVantorelAppView\r\n");
}

int CVantorelAppView::OnCreate()
{
    CreateTemplateControls();
    CreateOwnControls();
    return 0;
}

void CVantorelAppView::OnDestroy()
{
    for (UINT_PTR id : {TIMER_ENGINE_PROGRESS, TIMER_HIDE_CURSOR, TIMER_PLAYBACK, TIMER_BACKUP, TIMER_LIBRARY_PREVIEW})
        KillTimer(id);
    CWnd::OnDestroy();
}

void CVantorelAppView::CreateTemplateControls()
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
        case Kind::Static: case Kind::Video: wnd = std::make_unique<CSkinStatic>(); break;
        case Kind::DragStatic: wnd = std::make_unique<CSkinStaticDragSource>(); break;
        case Kind::Placeholder: wnd = std::make_unique<CWnd>(); break;
        case Kind::TimeField: wnd = std::make_unique<CSkinEditFramesEx>(); break;
        case Kind::Coords: wnd = std::make_unique<CSkinEditCoords>(); break;
        case Kind::Level: wnd = std::make_unique<CSkinEditLevel>(); break;
        case Kind::Search: wnd = std::make_unique<CSkinSearchCtrl>(); break;
        case Kind::FullScreenButton: wnd = std::make_unique<CSkinButton>(); break;
        }
        auto* timeField = qobject_cast<CSkinEditFramesEx*>(wnd.get());
        if (timeField)
            timeField->SetBkBitmapParts(IDB_TIME_FIELD_BACK, 30, 1, 30);
        wnd->Create(this, QRect(0, 0, 10, 10), static_cast<UINT>(entry.id), QString(), true);
        if (timeField) {
            timeField->SetArrowBitmaps(IDB_TIME_FIELD_UP, IDB_TIME_FIELD_DOWN);
            timeField->SetButtonGap(3);
            timeField->SetTextOffsetY(8);
            timeField->SetLayoutFlags(0x14);
        }
        m_Controls[entry.id] = wnd.get();
        m_OwnedControls.push_back(std::move(wnd));
    }
    for (int id : {1011, 1013, 1014}) {
        if (auto* field = qobject_cast<CSkinEditFramesEx*>(GetControl(id)))
            field->SetFrameInSecCB(this);
    }
    // Two captions the template keeps hidden, and the video zoom buttons that never show.
    for (int id : {1316, 1317, 1302, 1314, 1177})
        ShowButtonById(id, false);
}

void CVantorelAppView::CreateOwnControls()
{
    CreateSlider();
    m_pVolumeSlider = std::make_unique<CSimpleSlider>();
    m_pVolumeSlider->Create(this, QRect(0, 0, 90, kSliderChannelHeight), 0xFFFF);
    m_pStepSlider = std::make_unique<CFixedTicksSlider>();
    m_pStepSlider->Create(this, QRect(0, 0, 160, kSliderChannelHeight), 0xFFFF);
    m_pStepSlider->SetTicks({Lang("spl_reset_zoom", "Reset Zoom"), Lang("spl_5_seconds", "5 seconds"),
                             Lang("spl_1_second", "1 second"), Lang("spl_frame_mode", "Frame Mode"),
                             Lang("spl_50_milliseconds", "50 milliseconds"), Lang("spl_10_milliseconds", "10 milliseconds"),
                             Lang("spl_1_millisecond", "1 millisecond")});
    CBitmap channel, thumb;
    LoadSkinBitmap(IDB_VOLUME_CHANNEL, &channel);
    LoadSkinBitmap(IDB_VOLUME_THUMB, &thumb);
    m_pVolumeSlider->SetSliderBitmaps(&channel, kSliderCapWidth, kSliderTrackWidth, kSliderTrackWidth, kSliderCapWidth);
    m_pVolumeSlider->SetThumbBitmap(&thumb);
    m_pVolumeSlider->SetPos(80);
    LoadSkinBitmap(IDB_STEP_CHANNEL, &channel);
    LoadSkinBitmap(IDB_STEP_THUMB, &thumb);
    m_pStepSlider->SetSliderBitmaps(&channel, kSliderCapWidth, kSliderTrackWidth, kSliderTrackWidth, kSliderCapWidth);
    m_pStepSlider->SetThumbBitmap(&thumb);
    m_pStepSlider->SetPosByTick(0);
}

void CVantorelAppView::CreateSlider()
{
    RegisterSliderComponent();
    CComponentRequest request;
    request.Init(GUID_QVLComponents, CLSID_QVLOCXSlider, IID_IQVLSliderCtrl);
    IQVLSliderCtrl* raw = nullptr;
    CComponentResult result(&raw);
    const HRESULT hr = CreateComponentObject(request, result);
    if (FAILED(hr) || !raw) {
        g_Logger.Write(u"CreateOCXInstance CLSID_QVLOCXSlider FAILED hr = ")
            .Write(QString::number(static_cast<uint32_t>(hr), 16)).Write(u"\r\n");
        return;
    }
    m_pSlider = ComPtr<IQVLSliderCtrl>::Attach(raw);
    // The control's window stands in a site window that carries its id.
    auto site = std::make_unique<CWnd>();
    site->Create(this, QRect(0, 0, 10, 10), 1172, QString(), true);
    auto* layout = new QVBoxLayout(site.get());
    layout->setContentsMargins(0, 0, 0, 0);
    ComPtr<IComponentControl> control;
    if (m_pSlider.As(IID_IComponentControl, control) == S_OK)
        m_pSliderWnd = control->CreateControlWindow(site.get());
    if (m_pSliderWnd)
        layout->addWidget(m_pSliderWnd);
    m_Controls[1172] = site.get();
    m_OwnedControls.push_back(std::move(site));
    m_pSlider->SetBackColor(0x313131);
    m_pSlider->SetHints(FALSE);
}

CWnd* CVantorelAppView::GetControl(int id) const
{
    auto it = m_Controls.find(id);
    if (it != m_Controls.end())
        return it->second.data();
    return nullptr;
}

std::vector<int> CVantorelAppView::GetControlIds() const
{
    std::vector<int> ids;
    for (const auto& [id, wnd] : m_Controls)
        ids.push_back(id);
    return ids;
}

const std::vector<int>& CVantorelAppView::LaterControlIds()
{
    // The map page and its kinds, cameras, project strip.
    static const std::vector<int> ids = {1215, 1228, 1312, 1394, 1248, 1403, 1395, 1311, 1313, 1315};
    return ids;
}

void CVantorelAppView::ShowButtonById(int id, bool show)
{
    if (CWnd* wnd = GetControl(id))
        wnd->setVisible(show);
}

void CVantorelAppView::EnableButtonById(int id, bool enable)
{
    if (CWnd* wnd = GetControl(id))
        wnd->EnableWindow(enable);
}

void CVantorelAppView::OnInitialUpdate()
{
    g_Logger.Write(u"\r\nCVantorelAppView::OnInitialUpdate()-IN\r\n{\r\n");
    if (!HasWindow())
        Create(qobject_cast<CWnd*>(parentWidget()), geometry(), 0x0E900, QString(), true);
    if (auto* frame = qobject_cast<CMainFrame*>(parentWidget()); frame && !m_pFrameMenu)
        m_pFrameMenu = frame->GetMenu();
    SwitchResourcesByMode();
    EnableMenuItem(1, ID_EDIT_UNDO, false);
    EnableMenuItem(1, ID_EDIT_REDO, false);

    auto* save = qobject_cast<CSkinButton*>(GetControl(1009));
    auto* mode = qobject_cast<CSkinButton*>(GetControl(1357));
    for (CSkinButton* b : {save, mode}) {
        if (!b)
            continue;
        b->SetTextColor(0xE6E6E6);
        b->SetHoverTextColor(0xE6E6E6);
        b->SetPressedTextColor(0xE6E6E6);
        b->SetDisabledTextColor(0xE6E6E6);
    }
    for (int id : {201, 202}) {
        if (auto* b = qobject_cast<CSkinButton*>(GetControl(id))) {
            b->SetTextColor(0xFFFFFF);
            b->SetHoverTextColor(0xFFFFFF);
            b->SetTextAlign(0);
        }
    }
    for (int id : {1024, 1025, 1027, 1028, 1023, 1030, 1029, 1186, 1315, 1316, 1317, 1026})
        if (auto* st = qobject_cast<CSkinStatic*>(GetControl(id)))
            st->SetBkColor(0x464646, TRUE);
    // The information panel's one-line values end in "…" where the column cuts them.
    for (int id : {1023, 1024, 1025, 1026, 1027, 1028, 1030})
        if (auto* st = qobject_cast<CSkinStatic*>(GetControl(id)))
            st->m_bElide = TRUE;
    EnableButtonById(1229, false);
    EnableButtonById(1230, false);
    if (auto* duration = qobject_cast<CSkinStatic*>(GetControl(1178))) {
        duration->SetBkColor(0x464646, TRUE);
        duration->SetTextColor(0x7E7E7E);
    }
    for (int id : {1011, 1013, 1014}) {
        if (auto* field = qobject_cast<CSkinEditFramesEx*>(GetControl(id))) {
            field->SetTextColors(id == 1011 ? 0xF0F0F0 : 0xC8C8C8, 0x7A7A7A);
            field->SetBkColors(0x313131, 0x313131);
        }
    }
    // The video windows stay hidden until a file plays.
    for (int id : {1016, 1312})
        if (auto* video = qobject_cast<CSkinStatic*>(GetControl(id))) {
            video->SetBkColor(0x000000, TRUE);
            video->hide();
        }
    if (auto* media = qobject_cast<CSkinStatic*>(GetControl(1353))) {
        media->SetTextColor(0xFFFFFF);
        media->SetBkColor(0x464646, TRUE);
        media->SetText(Lang("spl_medialibrary", "MEDIA"));
    }

    ShowMarkerMode(m_nMarkerMode);
    m_bLayoutReady = true;
    InitSliderContextMenu();
    TranslateControls();
    LayoutInfoLabels();
    m_pPreferences->AddMenu(m_pFrameMenu);
    m_pPreferences->AddMenu(m_pSliderMenu.get());
    m_pPreferences->AddMenu(m_pCutOutMenu.get());
    m_pPreferences->LoadConfig(QStringLiteral("config.xml"));
    m_pPreferences->m_strFileName = QStringLiteral("config.xml");

    SetNoFileMenuState();
    ShowSaveButton(m_nSaveGroupChoice);
    ShowCutOutButton(m_nCutOutChoice);
    EnableEditControls(m_bEditControlsEnabled);
    EnableTimelineControls(false);
    for (int id : LaterControlIds())
        ShowButtonById(id, false);
    CreatePaneWindows();
    // Play and Pause by the playing state.
    ShowButtonById(141, !m_bPlaying);
    ShowButtonById(1001, m_bPlaying);
    if (m_pSettingsStore)
        LoadSettings(*m_pSettingsStore, false);
    CheckPanelMenuItems();
    RecalcLayout();

    if (QSystemTrayIcon::isSystemTrayAvailable())
        CreateTrayIcon();
    OpenCommandLineFile();
    g_Logger.Write(u"}\r\nCVantorelAppView::OnInitialUpdate()-OUT\r\n\r\n");
}

void CVantorelAppView::CreateTrayIcon()
{
    m_pTrayIcon = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(WorkspaceTrayImage())));
    connect(m_pTrayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
            PostMessage(m_nTrayNotifyMessage, 0, WM_LBUTTONDBLCLK);
        else if (r == QSystemTrayIcon::Context)
            PostMessage(m_nTrayNotifyMessage, 0, WM_RBUTTONDOWN);
    });
}

void CVantorelAppView::OpenCommandLineFile()
{
    const QString name = theApp.GetCommandLineInfo().m_strFileName;
    if (name.isEmpty())
        return;
    // Resolved now, against the folder the program was started in.
    const QString path = QFileInfo(name).absoluteFilePath();
    g_Logger.Write(u"\tcommand-line file: ").Write(path).Write(u"\r\n");
    // Queued: the open runs from the event loop once the main window is shown and the start
    // questions are answered, so its messages have a visible owner.
    QMetaObject::invokeMethod(this, [this, path] { LoadFile(path, TRUE, TRUE); }, Qt::QueuedConnection);
}

BOOL CVantorelAppView::LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent)
{
    return m_pParts->LoadFile(path, askToSave, addToRecent);
}

void CVantorelAppView::SwitchResourcesByMode()
{
    g_Logger.Write(u"CVantorelAppView::SwitchResourcesByMode start\r\n");
    LoadButtonBitmaps();
    CreateFonts();
    g_Logger.Write(u"CVantorelAppView::SwitchResourcesByMode end\r\n");
}

void CVantorelAppView::LoadButtonBitmaps()
{
    RegisterWorkspaceBitmaps();
    for (const auto& [id, wnd] : m_Controls) {
        const UINT bitmap = WorkspaceButtonBitmap(id, m_bLargeInterface);
        if (!bitmap)
            continue;
        if (auto* thin = qobject_cast<CSkinThinButton*>(wnd.data()))
            thin->SetBitmaps(bitmap, IsVerticalWorkspaceBar(id) ? FALSE : TRUE);
        else if (auto* button = qobject_cast<CSkinButton*>(wnd.data()))
            button->SetBitmaps(bitmap, FALSE);
    }
    if (auto* b = qobject_cast<CSkinButton*>(GetControl(201)))
        b->SetTextMargins(10 * Scale(), -1, -1, -1);
    // The frame's menu bar follows the interface size.
    if (auto* frame = qobject_cast<CMainFrame*>(parentWidget()); frame && frame->GetMenuBar())
        frame->GetMenuBar()->RefreshMenu(m_bLargeInterface ? 44 : 29);
}

void CVantorelAppView::CreateFonts()
{
    const int s = Scale();
    const LOGFONTW bold = MakeFont(QStringLiteral("Tahoma"), -12 * s, 700);
    const LOGFONTW normal = MakeFont(QStringLiteral("Tahoma"), -12 * s, 400);
    const LOGFONTW name = MakeFont(QStringLiteral("Tahoma"), -14 * s, 400);
    const LOGFONTW arial = MakeFont(QStringLiteral("Arial"), -16 * s, 700);
    LOGFONTW heavy = MakeFont(QStringLiteral("Arial"), -12 * s, 900);
    heavy.lfPitchAndFamily = 0x22;  // variable pitch, Swiss
    for (int id : {1009, 1357, 201, 202, 1352})
        if (auto* b = qobject_cast<CSkinButton*>(GetControl(id)))
            b->SetTextFont(&bold);
    for (int id : {1311, 1313})
        if (auto* b = qobject_cast<CSkinButton*>(GetControl(id)))
            b->SetTextFont(&arial);
    if (auto* st = qobject_cast<CSkinStatic*>(GetControl(1178)))
        st->SetTextFont(&normal);
    if (auto* st = qobject_cast<CSkinStatic*>(GetControl(1186)))
        st->SetTextFont(&name);
    for (int id : {1315, 1316, 1317})
        if (auto* st = qobject_cast<CSkinStatic*>(GetControl(id)))
            st->SetTextFont(&arial);
    if (auto* st = qobject_cast<CSkinStatic*>(GetControl(1353)))
        st->SetTextFont(&heavy);
    for (int id : {1011, 1013, 1014})
        if (auto* f = qobject_cast<CSkinEditFramesEx*>(GetControl(id)))
            f->SetTextFont(&normal);
    if (auto* search = qobject_cast<CSkinSearchCtrl*>(GetControl(1368)))
        search->SetFont(&normal);
}

void CVantorelAppView::TranslateControls()
{
    struct Tip {
        int id;
        const char* key;
        const char* english;
        const char* added;
    };
    const QString ctrl = Lang("spl_ctrl", "Ctrl");
    static const Tip tips[] = {
        {200, "spl_previous_k_frame", "Previous K Frame", nullptr},
        {141, "spl_play", "Play", nullptr},
        {140, "spl_stop", "Stop", nullptr},
        {139, "spl_next_k_frame", "Next K Frame", nullptr},
        {1001, "spl_pause", "Pause", nullptr},
        {1005, "spl_add_marker_begin", "Add Begin Marker", " (N)"},
        {1326, "spl_add_marker_end", "Add End Marker", " (M)"},
        {1352, "spl_add_media_file", "Add Media Files...", nullptr},
        {1006, "spl_keep_fragment", "Keep Selected Fragment", " (S)"},
        {1017, "spl_cut_out_fragment", "Cut Out Selected Fragment", " (D)"},
        {1328, "spl_cut_out_prev_fragment", "Cut Out Previous Fragment", " (F)"},
        {1007, "spl_delete_marker_or_markers", "Remove a marker or markers of selected fragment", nullptr},
        {1008, "spl_invert_time_line_fragments", "Invert Time Line Fragments", " (I)"},
        {1195, "spl_act_set_audio_silence", "Set audio silence", nullptr},
        {1373, "spl_browse_output", "Browse output file(s)", nullptr},
        {1354, "spl_start_preview", "Start Preview", nullptr},
        {1267, "spl_slicing", "Slicing...", nullptr},
        {201, "spl_open_file", "Open Media File...", nullptr},
        {1311, "spl_open_file", "Open Media File...", nullptr},
        {1313, "spl_open_file", "Open Media File...", nullptr},
        {202, "spl_save_file_as", "Save Media File As...", nullptr},
        {1302, "spl_zoom_video_in", "Zoom In Video", nullptr},
        {1314, "spl_zoom_video_out", "Zoom Out Video", nullptr},
        {1358, "spl_zoom", "Zoom", nullptr},
        {1018, "spl_mute", "Mute", nullptr},
        {1175, "spl_save_current_fragment_as", "Save current fragment as", nullptr},
        {1408, "spl_enter_fullscreen", "View full screen", nullptr},
        {1409, "spl_leave_fullscreen", "Exit full-screen mode", nullptr},
        {1394, "spl_link_video_file_as_second_camera", "Link Video File as Second Camera", nullptr},
        {1404, "audio_curve_on", "Audio Waveform On", nullptr},
        {1405, "audio_curve_off", "Audio Waveform Off", nullptr},
        {1406, "story_board_on", "Story Board On", nullptr},
        {1407, "story_board_off", "Story Board Off", nullptr},
        {1229, "spl_make_screenshot", "Get screenshot", nullptr},
        {1230, "spl_browse_screenshot", "Browse screenshot", nullptr},
    };
    for (const Tip& t : tips) {
        if (auto* b = qobject_cast<CSkinButton*>(GetControl(t.id)))
            b->SetTooltipText(Lang(t.key, t.english) + (t.added ? QString::fromLatin1(t.added) : QString()));
    }
    auto setTip = [this](int id, const QString& text) {
        if (auto* b = qobject_cast<CSkinButton*>(GetControl(id)))
            b->SetTooltipText(text);
    };
    // Keys named in the keyboard's words, looked up again under their language keys.
    const std::tuple<int, const char*, const char*, const char*, const char*> keyed[] = {
        {200, "spl_previous_k_frame", "Previous K Frame", "spl_left", "Left"},
        {141, "spl_play", "Play", "spl_space", "Space"},
        {139, "spl_next_k_frame", "Next K Frame", "spl_right", "Right"},
        {1001, "spl_pause", "Pause", "spl_space", "Space"},
        {1007, "spl_delete_marker_or_markers", "Remove a marker or markers of selected fragment", "spl_delete", "Delete"}};
    for (const auto& [id, key, english, keyKey, keyName] : keyed)
        setTip(id, Lang(key, english) + QStringLiteral(" (") + Lang(keyKey, keyName) + QStringLiteral(")"));
    setTip(1009, Lang("spl_save", "Save") + QStringLiteral(" (") + ctrl + QStringLiteral(" + T)"));
    setTip(1015, Lang("spl_calc_destination_file_size", "Calculate File size") + QStringLiteral(" (") + ctrl +
                     QStringLiteral(" + F)"));
    setTip(1174, Lang("spl_next_frame", "Next Frame") + QStringLiteral(" (") + ctrl + QStringLiteral(" + ") +
                     Lang("spl_right", "Right") + QStringLiteral(")"));
    setTip(1173, Lang("spl_previous_frame", "Previous Frame") + QStringLiteral(" (") + ctrl + QStringLiteral(" + ") +
                     Lang("spl_left", "Left") + QStringLiteral(")"));
    QString all = Lang("spl_save_all_fragments_as", "Save All Fragments As...");
    all.chop(3);
    setTip(1176, all);
    auto caption = [this](int id, const QString& text) {
        if (CWnd* w = GetControl(id))
            w->SetWindowText(text);
    };
    caption(201, Lang("spl_input", "Input"));
    caption(202, Lang("spl_output", "Output"));
    caption(1009, QStringLiteral("       ") + Lang("spl_save", "Save"));
    caption(1311, Lang("spl_open_media_file", "Open media file"));
    caption(1313, Lang("spl_open_media_file", "Open media file"));
    if (auto* hint = qobject_cast<CSkinStatic*>(GetControl(1315)))
        hint->SetText(Lang("spl_click_region_to_zoom", "Click on video's region to zoom in"));
    if (auto* size = qobject_cast<CSkinStatic*>(GetControl(1030))) {
        if (size->GetWindowText().isEmpty() || size->GetWindowText() == QStringLiteral("-/-"))
            size->SetText(Lang("spl_click_size_button", "Click Size button"));
    }
    if (auto* pos = qobject_cast<CSkinEditFramesEx*>(GetControl(1011)))
        pos->SetToolTipText(Lang("spl_current_position", "Current Position"));
    if (m_pSlider)
        m_pSlider->TextsChanged();
}

void CVantorelAppView::LayoutInfoLabels()
{
    const int s = Scale();
    auto place = [this](int id, int x, int y, int w, int h) {
        if (CWnd* wnd = GetControl(id))
            wnd->setGeometry(x, y, w, h);
    };
    const int fontHeight = 12;
    const LOGFONTW labelFont = MakeFont(QStringLiteral("Tahoma"), -fontHeight * s, 400);
    for (int id : {1024, 1025, 1026, 1027, 1028, 1023, 1030, 1029})
        if (auto* st = qobject_cast<CSkinStatic*>(GetControl(id))) {
            st->SetTextFont(&labelFont);
            st->SetTextColor(m_crInfoText);
        }
    // Heights grow to fit the text of the current interface size; the lines end inside the
    // panel's column.
    const int lineWidth = GetControl(201) ? GetControl(201)->width() - 12 * s : 118 * s;
    if (CWnd* input = GetControl(201)) {
        const int y = input->geometry().bottom() + 1;
        place(1024, 10 * s, y + 17 * s, lineWidth, 16 * s);
        place(1025, 10 * s, y + 45 * s, lineWidth, 16 * s);
        place(1026, 10 * s, y + 73 * s, lineWidth, 16 * s);
        place(1027, 10 * s, y + 101 * s, lineWidth, 16 * s);
        place(1028, 10 * s, y + 129 * s, lineWidth, 16 * s);
    }
    if (CWnd* output = GetControl(202)) {
        const int y = output->geometry().bottom() + 1;
        place(1023, 10 * s, y + 18 * s, lineWidth, 16 * s);
        place(1030, 10 * s, y + 46 * s, lineWidth, 16 * s);
        place(1029, 10 * s, y + 73 * s, lineWidth, 48 * s);
    }
}

void CVantorelAppView::ShowSaveButton(int choice)
{
    for (int id : {1015, 1175, 1176, 1177, 1267})
        ShowButtonById(id, false);
    // The save group stands beside Save; the edit controls' rule may hide it again.
    if (choice == 0)
        ShowButtonById(1175, m_bEditControlsEnabled);
    else if (choice == 3)
        ShowButtonById(1267, m_bEditControlsEnabled);
    else
        ShowButtonById(1176, m_bEditControlsEnabled);
    m_nSaveGroupChoice = choice == 2 ? 1 : choice;
}

void CVantorelAppView::ShowCutOutButton(int choice)
{
    ShowButtonById(1017, false);
    ShowButtonById(1328, false);
    if (choice == 0)
        ShowButtonById(1017, m_bEditControlsEnabled);
    else if (choice == 1)
        ShowButtonById(1328, m_bEditControlsEnabled);
    m_nCutOutChoice = choice;
}

void CVantorelAppView::ShowMarkerMode(int mode)
{
    m_nMarkerMode = mode;
    if (CWnd* button = GetControl(1357))
        button->SetWindowText(mode ? Lang("spl_marker_keep", "Keep") : Lang("spl_marker_cut", "Cut"));
}

void CVantorelAppView::SetInfoTextColor(COLORREF color)
{
    m_crInfoText = color;
    for (int id : {1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1186})
        if (auto* st = qobject_cast<CSkinStatic*>(GetControl(id))) {
            st->SetTextColor(color);
            st->update();
        }
}

void CVantorelAppView::SetInputFileName(const QString& path)
{
    m_strInputFileName = path;
    if (auto* name = qobject_cast<CSkinStatic*>(GetControl(1024)))
        name->SetText(path.section(QLatin1Char('/'), -1));
    RecalcLayout();  // the full-screen button shows with a file
}

void CVantorelAppView::SetOutputFileName(const QString& path)
{
    m_strOutputFileName = path;
    if (auto* name = qobject_cast<CSkinStatic*>(GetControl(1023)))
        name->SetText(path.section(QLatin1Char('/'), -1));
}

void CVantorelAppView::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    // The timeline keeps the height the user gave it; the upper area takes the change.
    if (m_bLayoutReady && m_bTimelineExpanded && e->oldSize().isValid() && e->oldSize().height() > 0 && !m_bFullScreen
        && e->oldSize() != m_Panes.stripSize)
        m_Settings.MediaLibraryHeight = std::max(300, m_Settings.MediaLibraryHeight + e->size().height() - e->oldSize().height());
    RecalcLayout();
}

