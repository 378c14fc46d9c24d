#include "ViewCameras.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

#include "CameraLinks.h"
#include "CameraViews.h"
#include "CommandTable.h"
#include "PreviewSession.h"
#include "WorkspaceLayout.h"
#include "ViewLibrary.h"
#include "ViewOpenedFile.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "WorkspaceBitmaps.h"
#include "app/ViewControls.h"
#include "controls/SkinTabs.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "media/FileTypeDetection.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "resources/BitmapResources.h"

namespace {

constexpr UINT IDB_CAMERA_TAB = 642;
constexpr QSize kDefaultExtraCamSize = CDialogCameraExtraView::kMinimumSize;

QPoint ReadPair(const QByteArray& bytes, QPoint fallback)
{
    if (bytes.size() < 8)
        return fallback;
    return {qFromLittleEndian<int32_t>(bytes.constData()), qFromLittleEndian<int32_t>(bytes.constData() + 4)};
}

QByteArray WritePair(int a, int b)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<int32_t>(a, bytes.data());
    qToLittleEndian<int32_t>(b, bytes.data() + 4);
    return bytes;
}

// The camera tabs' strip, registered on first use at both interface scales.
UINT CameraTabBitmap(bool large)
{
    static const bool registered = [] {
        RegisterBitmapResource(IDB_CAMERA_TAB, 24, [] { return DrawGlyphButtonStrip(72, 24, SkinGlyph::None, false); });
        RegisterBitmapResource(kLargeBitmapBase + IDB_CAMERA_TAB, 24,
                               [] { return DrawGlyphButtonStrip(144, 48, SkinGlyph::None, false); });
        return true;
    }();
    (void)registered;
    return large ? kLargeBitmapBase + IDB_CAMERA_TAB : IDB_CAMERA_TAB;
}

void FitStripToTabs(CSkinMapTab* tabs)
{
    int width = 0, height = 0;
    for (int i = 0; i < tabs->GetTabCount(); ++i) {
        width += tabs->GetTab(i)->width();
        height = std::max(height, tabs->GetTab(i)->height());
    }
    tabs->resize(std::max(width, 1), std::max(height, 1));
}

// The two camera tabs, front then rear.
void FillCameraTabs(CSkinMapTab* tabs, bool large)
{
    const UINT bitmap = CameraTabBitmap(large);
    tabs->SetTabTextMargin(0);
    tabs->SetTabTextAlign(TA_CENTER);
    for (int camera : {0, 1}) {
        const QString caption = CameraTag(camera);
        tabs->AddTab(bitmap, &caption, -1, -1);
    }
    tabs->SetTabTooltip(0, GetLanguageString(QStringLiteral("spl_front_camera"), QStringLiteral("Front camera")));
    tabs->SetTabTooltip(1, GetLanguageString(QStringLiteral("spl_rear_camera"), QStringLiteral("Rear camera")));
    FitStripToTabs(tabs);
}

OAHWND WindowHandle(CWnd* w)
{
    return reinterpret_cast<OAHWND>(w->GetSafeHwnd());
}

}  // namespace

CViewCameras::CViewCameras(CWnd& owner, CWorkspaceLayout& layout, CViewOptions& settings, CViewLibrary& library,
                           const CViewOpenedFile& openedFile, const bool& largeInterface, const bool& fullScreen)
    : m_owner(owner),
      m_layout(layout),
      m_settings(settings),
      m_library(library),
      m_openedFile(openedFile),
      m_bLargeInterface(largeInterface),
      m_bFullScreen(fullScreen)
{
    connect(&m_library.LibraryAdding(), &CLibraryAdding::addEnded, this, [this](bool intoEmptyLibrary, const QString& first) {
        if (intoEmptyLibrary)
            ChooseCameraOfFirstFile(first);
    });
}

CViewCameras::~CViewCameras() = default;

void CViewCameras::BindCommands(CCommandTable& table)
{
    table.Bind(this, IDC_CAMERA_TABS, [this] {
        OnCameraSelected(GetSelectedCamera());
        // The floating camera window may stand over it: the main window comes to the front.
        if (QWidget* top = m_controls.tabs ? m_controls.tabs->window() : nullptr) {
            top->raise();
            top->activateWindow();
        }
    });
}

int CViewCameras::GetSelectedCamera() const
{
    const CSkinMapTab* tabs = m_controls.tabs;
    return tabs && tabs->GetActiveTab() > 0 ? tabs->GetActiveTab() : 0;
}

CWnd* CViewCameras::GetVideoWindow(int camera) const
{
    if (camera != -1 && camera != 0)
        return m_pExtraCamera ? m_pExtraCamera->GetVideoWindow() : m_controls.secondVideo.data();
    return m_controls.video;
}

void CViewCameras::ShowCameraTabs()
{
    if (CSkinMapTab* tabs = m_controls.tabs)
        tabs->setVisible((m_bCameraMode || m_bStreamCameras) && !m_bFullScreen);
}

void CViewCameras::SetCameraMode(bool twoCameras)
{
    m_bCameraMode = twoCameras;
    if (twoCameras)
        m_bStreamCameras = m_bStreamPair = false;  // a pair of files takes the tabs over
    CSkinMapTab* tabs = m_controls.tabs;
    if (tabs && twoCameras && tabs->GetTabCount() == 0) {
        FillCameraTabs(tabs, m_bLargeInterface);
        tabs->SelectTab(0);
    }
    ShowCameraTabs();
    if (twoCameras) {
        ShowExtraCameraView();
        ShowExtraCamWindow(true);
    } else {
        DestroyExtraCameraView();
    }
    m_layout.RecalcLayout();
}

QString CViewCameras::FindCameraPartner(const QString& path) const
{
    // A partner linked by hand comes first; the file of the other camera beside it otherwise.
    const MediaLibraryList& list = m_library.GetLibraryItems();
    if (const MediaLibraryItem* record = FindLibraryItemByName(list, path))
        if (const MediaLibraryItem* partner = GetPairedRecord(list, *record))
            return partner->m_strPath;
    if (!IsTwoCameraFileName(path))
        return QString();
    const QString beside = GetPairedCameraFileName(path);
    return beside != path && QFileInfo::exists(beside) ? beside : QString();
}

void CViewCameras::SetCameraPair(CPreviewSession* session, const QString& path)
{
    const bool again = session && m_pPairSession == session && m_strPairPath == path && m_bCameraMode;
    m_pPairSession = nullptr;
    m_strPairPath.clear();
    const QString partner = session ? FindCameraPartner(path) : QString();
    if (!session || !m_openedFile.GetFileCaps().hasVideo || partner.isEmpty() || partner == path) {
        if (m_bCameraMode && !(m_bCameraSwitch && !session))
            SetCameraMode(false);
        // Without a player the file is on its way out: nothing to link to.
        if (session)
            UpdateCameraButtons();
        else if (CSkinMapTab* add = m_controls.addTab)
            add->hide();
        return;
    }
    m_pPairSession = session;
    m_strPairPath = path;
    m_nPairMainCamera = CameraOfPath(QFileInfo(path).fileName()) == 1 ? 1 : 0;
    if (!again) {
        SetCameraMode(true);
        if (CSkinMapTab* tabs = m_controls.tabs)
            tabs->SelectTab(m_nPairMainCamera);
        m_nCameraIndex = m_nPairMainCamera;
    }
    UpdateCameraButtons();
    QPointer<CViewCameras> self(this);
    session->LoadSecondCamera(partner, WindowHandle(GetVideoWindow(1)), [self, session, partner](HRESULT hr) {
        if (!self || self->m_pPairSession != session)
            return;
        if (SUCCEEDED(hr)) {
            // The chosen camera (also one chosen while the partner was loading) in the main window.
            session->ShowCameras(self->m_nCameraIndex == self->m_nPairMainCamera, WindowHandle(self->GetVideoWindow(0)),
                                 WindowHandle(self->GetVideoWindow(1)));
            return;
        }
        g_Logger.Write(u"CVantorelAppView::SetCameraPair cannot add the second camera ").Write(partner)
            .Write(u" hr = ").Write(QString::number(static_cast<uint32_t>(hr), 16)).Write(u"\r\n");
        self->m_pPairSession = nullptr;
        self->SetCameraMode(false);
    });
}

void CViewCameras::SetCameraSwitching(bool switching)
{
    m_bCameraSwitch = switching;
    if (!switching && m_bCameraMode && !m_pPairSession)
        SetCameraMode(false);
}

bool CViewCameras::GetCameraPairFiles(QString& front, QString& rear) const
{
    if (!m_bCameraMode || !m_pPairSession || m_strPairPath.isEmpty())
        return false;
    const QString partner = FindCameraPartner(m_strPairPath);
    if (partner.isEmpty())
        return false;
    front = m_nPairMainCamera == 0 ? m_strPairPath : partner;
    rear = m_nPairMainCamera == 0 ? partner : m_strPairPath;
    return true;
}

void CViewCameras::ShowStreamCameras(bool show, int active, bool bothPictures)
{
    if (show && m_bCameraMode)
        return;  // the pair's tabs stay
    m_bStreamCameras = show;
    m_bStreamPair = show && bothPictures;
    if (show) {
        // The tabs of a pair, without the pair's floating window: one player shows one track.
        CSkinMapTab* tabs = m_controls.tabs;
        if (tabs && tabs->GetTabCount() == 0)
            FillCameraTabs(tabs, m_bLargeInterface);
        if (tabs)
            tabs->SelectTab(active == 1 ? 1 : 0);
        m_nCameraIndex = active == 1 ? 1 : 0;
    }
    ShowCameraTabs();
    if (CSkinMapTab* add = m_controls.addTab; add && show)
        add->hide();
    if (m_bStreamPair) {
        ShowExtraCameraView();
        ShowExtraCamWindow(true);
    } else if (!m_bCameraMode) {
        DestroyExtraCameraView();
    }
    m_layout.RecalcLayout();
}

void CViewCameras::OnStreamCameraChosen(QObject* receiver, std::function<void(int track)> chosen)
{
    connect(this, &CViewCameras::streamCameraSelected, receiver, std::move(chosen));
}

QMetaObject::Connection CViewCameras::OnCameraSwitched(QObject* context, std::function<void(int camera)> slot)
{
    return connect(this, &CViewCameras::cameraSwitched, context, std::move(slot));
}

void CViewCameras::OnCameraSelected(int index)
{
    CSkinMapTab* tabs = m_controls.tabs;
    if (tabs && tabs->GetActiveTab() != index)
        tabs->SelectTab(index);
    m_nCameraIndex = index;
    // A pair in one player: the chosen camera's file goes to the main window, the other one to
    // the floating window (once the partner has joined: its loading does it then).
    // (A pair let go of for the library preview keeps its windows until it comes back.)
    if (m_pPairSession && !m_pPairSession->IsReleased())
        m_pPairSession->ShowCameras(index == m_nPairMainCamera, WindowHandle(GetVideoWindow(0)), WindowHandle(GetVideoWindow(1)));
    // The players follow the chosen camera: the main window shows it, the floating one the other.
    emit cameraSwitched(index);
    // One file's two picture tracks: the preview opens again on the chosen one.
    if (m_bStreamCameras && !m_pPairSession)
        emit streamCameraSelected(index);
    // A pair of the library shows the chosen camera's record in the grid.
    if (HasCameraPairItem(m_library.GetLibraryItems()))
        RefreshCameraFiles();
    if (m_pExtraCamera)
        m_pExtraCamera->update();
}

void CViewCameras::RefreshCameraFiles()
{
    MediaLibraryList& list = m_library.GetLibraryItems();
    SelectCameraFile(list, GetSelectedCamera());
    m_library.RebuildLibraryGrid();
    // The previewed record stays the chosen tile, now shown by the chosen camera's record.
    CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
    if (grid && m_nPreviewItem >= 0 && FindLibraryItemById(list, m_nPreviewItem))
        grid->SelectItemsById({m_nPreviewItem});
    emit cameraFilesRefreshed();
}

void CViewCameras::ChooseCameraOfFirstFile(const QString& path)
{
    // Two cameras on screen keep the camera the user chose.
    if (m_bCameraMode || m_bStreamCameras)
        return;
    const int camera = QFileInfo(path).fileName().contains(QLatin1String("CAM2")) ? 1 : 0;
    if (CSkinMapTab* tabs = m_controls.tabs) {
        if (tabs->GetTabCount() == 0)
            FillCameraTabs(tabs, m_bLargeInterface);
        tabs->SelectTab(camera);
    }
    m_nCameraIndex = camera;
    SelectCameraFile(m_library.GetLibraryItems(), camera);
}

void CViewCameras::UpdateCameraTabs(const QString& path)
{
    CSkinMapTab* tabs = m_controls.addTab;
    if (!tabs)
        return;
    tabs->RemoveAllTabs();
    tabs->SetTabTextMargin(0);
    tabs->SetTabTextAlign(TA_CENTER);
    const CameraTabChoice choice = ChooseCameraTabs(path);
    const QString none;
    for (UINT image : {choice.first, choice.second}) {
        if (image == IDB_CAMERA_OTHER_TAB) {
            // The camera not on screen: a click on it links that camera's file.
            tabs->AddTab(IDB_CAMERA_ADD_TAB, &none, -1, -1);
            tabs->SetTabTooltip(tabs->GetTabCount() - 1,
                                GetLanguageString(QStringLiteral("spl_link_video_file_as_second_camera"),
                                                  QStringLiteral("Link Video File as Second Camera")));
            continue;
        }
        const QString caption = CameraTag(image == IDB_CAMERA_REAR_TAB ? 1 : 0);
        tabs->AddTab(CameraTabBitmap(m_bLargeInterface), &caption, -1, -1);
    }
    tabs->SelectTab(choice.active);
    FitStripToTabs(tabs);
}

void CViewCameras::UpdateCameraButtons()
{
    // A camera's file alone on screen offers to link the other camera's file: the previewed
    // record's while the library preview shows one, else the opened file's.
    // (An opened file's record joins the library when the open has ended.)
    const MediaLibraryList& list = m_library.GetLibraryItems();
    const MediaLibraryItem* previewed = m_nPreviewItem >= 0 ? FindLibraryItemById(list, m_nPreviewItem) : nullptr;
    const QString path = previewed ? previewed->m_strPath : m_openedFile.GetInputFileName();
    const MediaLibraryItem* record = previewed ? previewed : path.isEmpty() ? nullptr : FindLibraryItemByName(list, path);
    const bool hasVideo = previewed ? previewed->m_MediaInfo.GetVideoStreamCount() > 0 : m_openedFile.GetFileCaps().hasVideo;
    // A file carrying both cameras' pictures has no second camera file to link.
    const bool offer = !path.isEmpty() && hasVideo && !m_bCameraMode && !m_bStreamCameras && IsTwoCameraFileName(path) &&
                       !(record && GetPairedRecord(list, *record));
    if (offer)
        UpdateCameraTabs(path);
    ShowCameraTabs();
    if (CSkinMapTab* add = m_controls.addTab) {
        add->setVisible(offer && !m_bFullScreen);
        if (offer)
            add->raise();
    }
    // The full-screen buttons are camera view controls too; the layout stands them.
    m_layout.UpdateFullScreenButtons();
    m_owner.update();
}

void CViewCameras::ShowExtraCameraView()
{
    if (m_pExtraCamera)
        return;
    QWidget* top = m_owner.window();
    m_pExtraCamera = std::make_unique<CDialogCameraExtraView>(top);
    CDialogCameraExtraView* extra = m_pExtraCamera.get();
    const ViewSettings& o = m_settings.Get();
    QPoint size = ReadPair(o.ExtraCamSize, QPoint(kDefaultExtraCamSize.width(), kDefaultExtraCamSize.height()));
    if (size.x() <= 0 || size.y() <= 0)
        size = QPoint(kDefaultExtraCamSize.width(), kDefaultExtraCamSize.height());
    const QSize extent(size.x(), size.y());
    const QPoint stored = ReadPair(o.ExtraCamPos, QPoint(-1, -1));
    extra->SetPlacedByUser(stored != QPoint(-1, -1));
    const QPoint at = CDialogCameraExtraView::ClampPositionToScreen(
        extra->IsPlacedByUser() ? top->geometry().topLeft() + stored : ExtraCameraHome(extent), extent);
    extra->PlaceAt(QRect(at, extent));
    extra->SetOffset(at - top->geometry().topLeft());
    extra->m_fnMoved = [this](QPoint offset, QSize size) { KeepExtraCameraPlace(offset, size); };
    extra->m_fnVideoResized = [this] {
        if (m_pPairSession)
            m_pPairSession->RepositionCameras();
        emit extraVideoResized();
    };
}

QPoint CViewCameras::ExtraCameraHome(QSize extent) const
{
    // The bottom-right corner inside the main video, which lies beside the map and above the
    // gauges: the window covers neither.
    const CWnd* video = m_controls.video;
    const QRect area = video ? QRect(video->mapToGlobal(QPoint(0, 0)), video->size()) : QRect();
    return {std::max(area.left(), area.right() + 1 - extent.width()), std::max(area.top(), area.bottom() + 1 - extent.height())};
}

void CViewCameras::PlaceExtraCameraWindow()
{
    // The window comes before the GPS log is read: a map that comes later (or any other change
    // of the panes) would lie under a place chosen then.
    CDialogCameraExtraView* extra = m_pExtraCamera.get();
    QWidget* top = m_owner.window();
    if (!extra || extra->IsPlacedByUser() || !top || top->isMinimized() || m_bFullScreen)
        return;
    const QPoint at = CDialogCameraExtraView::ClampPositionToScreen(ExtraCameraHome(extra->size()), extra->size());
    extra->SetOffset(at - top->geometry().topLeft());
    if (at != extra->pos())
        extra->PlaceAt(QRect(at, extra->size()));
}

void CViewCameras::ShowExtraCamWindow(bool show)
{
    if (m_pExtraCamera)
        m_pExtraCamera->setVisible(show && m_settings.Get().ExtraCamShow == 1);
}

void CViewCameras::MoveExtraCameraWindow()
{
    CDialogCameraExtraView* extra = m_pExtraCamera.get();
    QWidget* top = m_owner.window();
    if (!extra || !top || top->isMinimized())
        return;
    extra->PlaceAt(QRect(CDialogCameraExtraView::ClampPositionToScreen(top->geometry().topLeft() + extra->GetOffset(), extra->size()),
                         extra->size()));
}

void CViewCameras::KeepExtraCameraPlace(QPoint offset, QSize size)
{
    m_settings.UpdateSettings([&](ViewSettings& o) {
        o.ExtraCamPos = WritePair(offset.x(), offset.y());
        o.ExtraCamSize = WritePair(size.width(), size.height());
    });
}

void CViewCameras::DestroyExtraCameraView()
{
    if (m_pExtraCamera)
        KeepExtraCameraPlace(m_pExtraCamera->GetOffset(), m_pExtraCamera->size());
    m_pExtraCamera.reset();
}
