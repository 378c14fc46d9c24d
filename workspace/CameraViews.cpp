#include "CameraViews.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <QScreen>
#include <QtEndian>

#include <algorithm>

#include "CameraLinks.h"
#include "FloatingWindows.h"
#include "VantorelAppView.h"
#include "WorkspaceBitmaps.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "media/FileTypeDetection.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "PreviewSession.h"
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

QByteArray WritePair(int a, int b)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<int32_t>(a, bytes.data());
    qToLittleEndian<int32_t>(b, bytes.data() + 4);
    return bytes;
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

}  // namespace

QString CameraTag(int camera)
{
    return QStringLiteral("CAM%1").arg(camera + 1);
}

int CameraOfPath(const QString& path)
{
    if (path.contains(CameraTag(0)))
        return 0;
    if (path.contains(CameraTag(1)))
        return 1;
    return -1;
}

// ---- The floating window ----

CDialogCameraExtraView::CDialogCameraExtraView(QWidget* owner)
    : CWnd(owner, Qt::Tool | Qt::FramelessWindowHint), m_pOwner(owner)
{
    Create(nullptr, QRect(QPoint(0, 0), kDefaultExtraCamSize), IDD, QString(), false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(kMinimumSize);
    auto* video = new CSkinStatic;
    video->Create(this, rect().adjusted(kVideoInset, kVideoInset, -kVideoInset, -kVideoInset), IDC_SECOND_VIDEO_WINDOW,
                  QString(), true);
    video->SetBkColor(0x000000, TRUE);
    video->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pVideo = video;
}

QPoint CDialogCameraExtraView::ClampPositionToScreen(QPoint topLeft, QSize size)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return topLeft;
    const QRect desk = screen->virtualGeometry();
    return {std::clamp(topLeft.x(), desk.left(), std::max(desk.left(), desk.right() + 1 - size.width())),
            std::clamp(topLeft.y(), desk.top(), std::max(desk.top(), desk.bottom() + 1 - size.height()))};
}

Qt::Edges CDialogCameraExtraView::CornerAt(QPoint point, QSize size)
{
    const bool left = point.x() < kCornerHandle, right = point.x() >= size.width() - kCornerHandle;
    const bool top = point.y() < kCornerHandle, bottom = point.y() >= size.height() - kCornerHandle;
    if (bottom && right)
        return Qt::BottomEdge | Qt::RightEdge;
    if (bottom && left)
        return Qt::BottomEdge | Qt::LeftEdge;
    if (top && right)
        return Qt::TopEdge | Qt::RightEdge;
    if (top && left)
        return Qt::TopEdge | Qt::LeftEdge;
    return {};
}

void CDialogCameraExtraView::PlaceAt(const QRect& geometry)
{
    m_bFollowing = true;
    setGeometry(geometry);
    m_bFollowing = false;
}

void CDialogCameraExtraView::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    if (m_pVideo) {
        m_pVideo->setGeometry(rect().adjusted(kVideoInset, kVideoInset, -kVideoInset, -kVideoInset));
        if (m_fnVideoResized)
            m_fnVideoResized();
    }
    if (!m_bDragging && !m_bFollowing && m_fnMoved)  // sized by the window manager
        NotePlace();
}

void CDialogCameraExtraView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(70, 70, 70));
    painter.setPen(QColor(230, 230, 230));
    const int w = width(), h = height();
    // Each mark: two one-pixel strokes meeting at the corner, its end points left out.
    const QPoint marks[4][3] = {{{1, 4}, {1, 1}, {5, 1}},
                                {{w - 5, 1}, {w - 2, 1}, {w - 2, 5}},
                                {{w - 2, h - 5}, {w - 2, h - 2}, {w - 6, h - 2}},
                                {{4, h - 2}, {1, h - 2}, {1, h - 6}}};
    for (const auto& mark : marks)
        for (int i = 0; i < 2; ++i) {
            const QPoint a = mark[i], b = mark[i + 1];
            const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
            for (QPoint p = a; p != b; p += step)
                painter.drawPoint(p);
        }
}

void CDialogCameraExtraView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The window has no frame: a press on it is the only way a user moves or sizes it (the
    // window system's own moves come back as moves too, so they cannot tell).
    m_bPlacedByUser = true;
    m_resizeEdges = CornerAt(e->position().toPoint(), size());
    // The window manager moves and sizes the window where it offers to; mouse deltas elsewhere.
    QWindow* handle = windowHandle();
    if (handle && (m_resizeEdges ? handle->startSystemResize(m_resizeEdges) : handle->startSystemMove())) {
        m_bDragging = false;
        return;
    }
    m_bDragging = true;
    m_ptDrag = e->globalPosition().toPoint();
    m_rcDragStart = geometry();
}

void CDialogCameraExtraView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_bDragging)
        return;
    const QPoint delta = e->globalPosition().toPoint() - m_ptDrag;
    if (!m_resizeEdges) {
        move(ClampPositionToScreen(m_rcDragStart.topLeft() + delta, size()));
        return;
    }
    // The opposite corner stays; the window never shrinks below its least size.
    QRect r = m_rcDragStart;
    const QSize least = minimumSize();
    if (m_resizeEdges & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + delta.x(), r.right() + 1 - least.width()));
    else
        r.setRight(std::max(r.right() + delta.x(), r.left() + least.width() - 1));
    if (m_resizeEdges & Qt::TopEdge)
        r.setTop(std::min(r.top() + delta.y(), r.bottom() + 1 - least.height()));
    else
        r.setBottom(std::max(r.bottom() + delta.y(), r.top() + least.height() - 1));
    setGeometry(r);
}

void CDialogCameraExtraView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_bDragging || e->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    NotePlace();
}

void CDialogCameraExtraView::moveEvent(QMoveEvent* e)
{
    CWnd::moveEvent(e);
    // Moves by the window manager end without a release here; the main window's own moves
    // carry the offset along and leave it as it is.
    if (!m_bDragging && !m_bFollowing && m_fnMoved && (!m_pOwner || !m_pOwner->isMinimized()))
        NotePlace();
}

void CDialogCameraExtraView::NotePlace()
{
    const QPoint corner = m_pOwner ? m_pOwner->geometry().topLeft() : QPoint();
    m_ptOffset = pos() - corner;
    if (m_fnMoved)
        m_fnMoved(m_ptOffset, size());
}

// ---- The view's cameras ----

int CVantorelAppView::GetSelectedCamera() const
{
    auto* tabs = qobject_cast<CSkinMapTab*>(GetControl(IDC_CAMERA_TABS));
    return tabs && tabs->GetActiveTab() > 0 ? tabs->GetActiveTab() : 0;
}

CWnd* CVantorelAppView::GetVideoWindow(int camera) const
{
    if (camera != -1 && camera != 0)
        return m_Panes.extraCamera ? m_Panes.extraCamera->GetVideoWindow() : GetControl(IDC_SECOND_VIDEO_WINDOW);
    return GetControl(IDC_VIDEO_WINDOW);
}

void CVantorelAppView::SetCameraMode(bool twoCameras)
{
    m_Panes.cameraMode = twoCameras;
    if (twoCameras)
        m_Panes.streamCameras = false;  // a pair of files takes the tabs over
    auto* tabs = qobject_cast<CSkinMapTab*>(GetControl(IDC_CAMERA_TABS));
    if (tabs && twoCameras && tabs->GetTabCount() == 0) {
        FillCameraTabs(tabs, m_Layout.IsLargeUI());
        tabs->SelectTab(0);
    }
    ShowButtonById(IDC_CAMERA_TABS, (twoCameras || m_Panes.streamCameras) && !m_Layout.IsFullScreen());
    if (twoCameras) {
        ShowExtraCameraView();
        ShowExtraCamWindow(true);
    } else {
        DestroyExtraCameraView();
    }
    RecalcLayout();
}

QString CVantorelAppView::FindCameraPartner(const QString& path) const
{
    // A partner linked by hand comes first; the file of the other camera beside it otherwise.
    if (const MediaLibraryItem* record = FindLibraryItemByName(m_MediaLibraryItems, path))
        if (const MediaLibraryItem* partner = GetPairedRecord(m_MediaLibraryItems, *record))
            return partner->m_strPath;
    if (!IsTwoCameraFileName(path))
        return QString();
    const QString beside = GetPairedCameraFileName(path);
    return beside != path && QFileInfo::exists(beside) ? beside : QString();
}

void CVantorelAppView::SetCameraPair(CPreviewSession* session, const QString& path)
{
    const bool again = session && m_Panes.pairSession == session && m_Panes.pairPath == path && m_Panes.cameraMode;
    m_Panes.pairSession = nullptr;
    m_Panes.pairPath.clear();
    const QString partner = session ? FindCameraPartner(path) : QString();
    if (!session || !m_FileCaps.hasVideo || partner.isEmpty() || partner == path) {
        if (m_Panes.cameraMode)
            SetCameraMode(false);
        // Without a player the file is on its way out: nothing to link to.
        if (session)
            UpdateCameraButtons();
        else
            ShowButtonById(IDC_CAMERA_ADD_TAB, false);
        return;
    }
    m_Panes.pairSession = session;
    m_Panes.pairPath = path;
    m_Panes.pairMainCamera = CameraOfPath(QFileInfo(path).fileName()) == 1 ? 1 : 0;
    if (!again) {
        SetCameraMode(true);
        if (auto* tabs = qobject_cast<CSkinMapTab*>(GetControl(IDC_CAMERA_TABS)))
            tabs->SelectTab(m_Panes.pairMainCamera);
        m_Panes.cameraIndex = m_Panes.pairMainCamera;
    }
    UpdateCameraButtons();
    auto handle = [](CWnd* w) { return reinterpret_cast<OAHWND>(w->GetSafeHwnd()); };
    QPointer<CVantorelAppView> self(this);
    session->LoadSecondCamera(partner, handle(GetVideoWindow(1)), [self, session, partner, handle](HRESULT hr) {
        if (!self || self->m_Panes.pairSession != session)
            return;
        if (SUCCEEDED(hr)) {
            // The chosen camera (also one chosen while the partner was loading) in the main window.
            session->ShowCameras(self->m_Panes.cameraIndex == self->m_Panes.pairMainCamera, handle(self->GetVideoWindow(0)),
                                 handle(self->GetVideoWindow(1)));
            return;
        }
        g_Logger.Write(u"CVantorelAppView::SetCameraPair cannot add the second camera ").Write(partner)
            .Write(u" hr = ").Write(QString::number(static_cast<uint32_t>(hr), 16)).Write(u"\r\n");
        self->m_Panes.pairSession = nullptr;
        self->SetCameraMode(false);
    });
}

bool CVantorelAppView::GetCameraPairFiles(QString& front, QString& rear) const
{
    if (!m_Panes.cameraMode || !m_Panes.pairSession || m_Panes.pairPath.isEmpty())
        return false;
    const QString partner = FindCameraPartner(m_Panes.pairPath);
    if (partner.isEmpty())
        return false;
    front = m_Panes.pairMainCamera == 0 ? m_Panes.pairPath : partner;
    rear = m_Panes.pairMainCamera == 0 ? partner : m_Panes.pairPath;
    return true;
}

void CVantorelAppView::UpdateLibraryThumbnailStream(int stream)
{
    if (m_pLibraryGrid)
        m_pLibraryGrid->SetThumbnailStream(stream);
}

void CVantorelAppView::ShowStreamCameras(bool show, int active)
{
    if (show && m_Panes.cameraMode)
        return;  // the pair's tabs stay
    m_Panes.streamCameras = show;
    if (show) {
        // The tabs of a pair, without the pair's floating window: one player shows one track.
        auto* tabs = qobject_cast<CSkinMapTab*>(GetControl(IDC_CAMERA_TABS));
        if (tabs && tabs->GetTabCount() == 0)
            FillCameraTabs(tabs, m_Layout.IsLargeUI());
        if (tabs)
            tabs->SelectTab(active == 1 ? 1 : 0);
        m_Panes.cameraIndex = active == 1 ? 1 : 0;
    }
    ShowButtonById(IDC_CAMERA_TABS, (m_Panes.cameraMode || m_Panes.streamCameras) && !m_Layout.IsFullScreen());
    if (show)
        ShowButtonById(IDC_CAMERA_ADD_TAB, false);
    RecalcLayout();
}

void CVantorelAppView::OnCameraSelected(int index)
{
    auto* tabs = qobject_cast<CSkinMapTab*>(GetControl(IDC_CAMERA_TABS));
    if (tabs && tabs->GetActiveTab() != index)
        tabs->SelectTab(index);
    m_Panes.cameraIndex = index;
    // A pair in one player: the chosen camera's file goes to the main window, the other one to
    // the floating window (once the partner has joined: its loading does it then).
    auto handle = [](CWnd* w) { return reinterpret_cast<OAHWND>(w->GetSafeHwnd()); };
    // (A pair let go of for the library preview keeps its windows until it comes back.)
    if (m_Panes.pairSession && !m_Panes.pairSession->IsReleased())
        m_Panes.pairSession->ShowCameras(index == m_Panes.pairMainCamera, handle(GetVideoWindow(0)), handle(GetVideoWindow(1)));
    // The players follow the chosen camera: the main window shows it, the floating one the other.
    emit cameraSwitched(index);
    // One file's two picture tracks: the preview opens again on the chosen one.
    if (m_Panes.streamCameras && !m_Panes.pairSession)
        emit streamCameraSelected(index);
    // A pair of the library shows the chosen camera's record in the grid.
    if (HasCameraPairItem(m_MediaLibraryItems))
        RefreshCameraFiles();
    if (m_Panes.extraCamera)
        m_Panes.extraCamera->update();
}

MediaLibraryItem* CVantorelAppView::GetCameraRecord(const MediaLibraryItem* record, int which) const
{
    return ::GetCameraRecord(m_MediaLibraryItems, record, which);
}

void CVantorelAppView::SelectCameraFile()
{
    ::SelectCameraFile(m_MediaLibraryItems, GetSelectedCamera());
}

void CVantorelAppView::RefreshCameraFiles()
{
    SelectCameraFile();
    RebuildLibraryGrid();
    // The previewed record stays the chosen tile, now shown by the chosen camera's record.
    if (m_pLibraryGrid && m_Panes.previewItem >= 0 && FindLibraryItemById(m_MediaLibraryItems, m_Panes.previewItem))
        m_pLibraryGrid->SelectItemsById({m_Panes.previewItem});
    m_pParts->SelectTimelineItemInLibrary();
}

void CVantorelAppView::UpdateCameraTabs(const QString& path)
{
    auto* tabs = qobject_cast<CSkinMapTab*>(GetControl(IDC_CAMERA_ADD_TAB));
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
        tabs->AddTab(CameraTabBitmap(m_Layout.IsLargeUI()), &caption, -1, -1);
    }
    tabs->SelectTab(choice.active);
    FitStripToTabs(tabs);
}

void CVantorelAppView::UpdateCameraButtons()
{
    // A camera's file alone on screen offers to link the other camera's file: the previewed
    // record's while the library preview shows one, else the opened file's.
    // (An opened file's record joins the library when the open has ended.)
    const MediaLibraryItem* previewed =
        m_Panes.previewItem >= 0 ? FindLibraryItemById(m_MediaLibraryItems, m_Panes.previewItem) : nullptr;
    const QString path = previewed ? previewed->m_strPath : m_strInputFileName;
    const MediaLibraryItem* record = previewed ? previewed : path.isEmpty() ? nullptr : FindLibraryItemByName(m_MediaLibraryItems, path);
    const bool hasVideo = previewed ? previewed->m_MediaInfo.GetVideoStreamCount() > 0 : m_FileCaps.hasVideo;
    // A file carrying both cameras' pictures has no second camera file to link.
    const bool offer = !path.isEmpty() && hasVideo && !m_Panes.cameraMode && !m_Panes.streamCameras && IsTwoCameraFileName(path) &&
                       !(record && GetPairedRecord(m_MediaLibraryItems, *record));
    if (offer)
        UpdateCameraTabs(path);
    ShowButtonById(IDC_CAMERA_TABS, (m_Panes.cameraMode || m_Panes.streamCameras) && !m_Layout.IsFullScreen());
    ShowButtonById(IDC_CAMERA_ADD_TAB, offer && !m_Layout.IsFullScreen());
    if (offer)
        if (CWnd* add = GetControl(IDC_CAMERA_ADD_TAB))
            add->raise();
    update();
}

void CVantorelAppView::ShowExtraCameraView()
{
    if (m_Panes.extraCamera)
        return;
    QWidget* top = window();
    m_Panes.extraCamera = std::make_unique<CDialogCameraExtraView>(top);
    CDialogCameraExtraView* extra = m_Panes.extraCamera.get();
    QPoint size = ReadPair(m_Settings.ExtraCamSize, QPoint(kDefaultExtraCamSize.width(), kDefaultExtraCamSize.height()));
    if (size.x() <= 0 || size.y() <= 0)
        size = QPoint(kDefaultExtraCamSize.width(), kDefaultExtraCamSize.height());
    const QSize extent(size.x(), size.y());
    const QPoint stored = ReadPair(m_Settings.ExtraCamPos, QPoint(-1, -1));
    extra->SetPlacedByUser(stored != QPoint(-1, -1));
    const QPoint at = CDialogCameraExtraView::ClampPositionToScreen(
        extra->IsPlacedByUser() ? top->geometry().topLeft() + stored : ExtraCameraHome(extent), extent);
    extra->PlaceAt(QRect(at, extent));
    extra->SetOffset(at - top->geometry().topLeft());
    extra->m_fnMoved = [this](QPoint offset, QSize size) { KeepExtraCameraPlace(offset, size); };
    extra->m_fnVideoResized = [this] {
        if (m_Panes.pairSession)
            m_Panes.pairSession->RepositionCameras();
    };
}

QPoint CVantorelAppView::ExtraCameraHome(QSize extent) const
{
    // The bottom-right corner inside the main video, which lies beside the map and above the
    // gauges: the window covers neither.
    const CWnd* video = GetControl(IDC_VIDEO_WINDOW);
    const QRect area = video ? QRect(video->mapToGlobal(QPoint(0, 0)), video->size()) : QRect();
    return {std::max(area.left(), area.right() + 1 - extent.width()), std::max(area.top(), area.bottom() + 1 - extent.height())};
}

void CVantorelAppView::PlaceExtraCameraWindow()
{
    // The window comes before the GPS log is read: a map that comes later (or any other change
    // of the panes) would lie under a place chosen then.
    CDialogCameraExtraView* extra = m_Panes.extraCamera.get();
    QWidget* top = window();
    if (!extra || extra->IsPlacedByUser() || !top || top->isMinimized() || m_Layout.IsFullScreen())
        return;
    const QPoint at = CDialogCameraExtraView::ClampPositionToScreen(ExtraCameraHome(extra->size()), extra->size());
    extra->SetOffset(at - top->geometry().topLeft());
    if (at != extra->pos())
        extra->PlaceAt(QRect(at, extra->size()));
}

void CVantorelAppView::ShowExtraCamWindow(bool show)
{
    if (m_Panes.extraCamera)
        m_Panes.extraCamera->setVisible(show && m_Settings.ExtraCamShow == 1);
}

void CVantorelAppView::MoveExtraCameraWindow()
{
    CDialogCameraExtraView* extra = m_Panes.extraCamera.get();
    QWidget* top = window();
    if (!extra || !top || top->isMinimized())
        return;
    extra->PlaceAt(QRect(CDialogCameraExtraView::ClampPositionToScreen(top->geometry().topLeft() + extra->GetOffset(), extra->size()),
                         extra->size()));
}

void CVantorelAppView::KeepExtraCameraPlace(QPoint offset, QSize size)
{
    // A place of the program's choosing is chosen again at the next showing, where the panes
    // may stand otherwise; only the user's is kept.
    const bool byUser = m_Panes.extraCamera && m_Panes.extraCamera->IsPlacedByUser();
    UpdateSettings([&](ViewSettings& o) {
        if (byUser)
            o.ExtraCamPos = WritePair(offset.x(), offset.y());
        o.ExtraCamSize = WritePair(size.width(), size.height());
    });
}

void CVantorelAppView::DestroyExtraCameraView()
{
    if (m_Panes.extraCamera)
        KeepExtraCameraPlace(m_Panes.extraCamera->GetOffset(), m_Panes.extraCamera->size());
    m_Panes.extraCamera.reset();
}
