#include "WorkspaceCameras.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <utility>

#include "CameraLinks.h"
#include "LibraryPreview.h"
#include "PreviewSession.h"
#include "ProjectTabs.h"
#include "ViewCameras.h"
#include "ViewLibrary.h"
#include "WorkspaceOpening.h"
#include "core/Logger.h"
#include "medialib/MediaLibraryItem.h"
#include "player/MpegPlayer.h"
#include "project/XTLParser.h"
#include "platform/win/Wnd.h"

namespace {

// As long as a stream change waits for the player to stop.
constexpr int kStopWaitMs = 5000;

} // namespace

CWorkspaceCameras::CWorkspaceCameras(CViewCameras& cameras, CViewLibrary& library, CPreviewSession& session,
                                     CProjectTabs& tabs, CWorkspaceOpening& opening, CameraFileState file)
    : m_cameras(cameras), m_library(library), m_session(session), m_tabs(tabs), m_opening(opening), m_file(std::move(file)),
      m_pLinks(std::make_unique<CCameraLinks>(cameras, library, session, tabs, m_file))
{
    m_cameras.OnCameraSwitched(this, [this](int camera) { SwitchCameraInEditing(camera); });
    // The second camera's window took a new size: its picture fits it again.
    m_extraResized = QObject::connect(&cameras, &CViewCameras::extraVideoResized, &session, [this] { UpdateVideoWindows(); });
}

CWorkspaceCameras::~CWorkspaceCameras()
{
    QObject::disconnect(m_extraResized);
}

void CWorkspaceCameras::PairOpenedFile()
{
    // Another file opened while both pictures of one were on screen: its own picture only, until
    // its streams are known.
    const CMpegPlayerAdv* player = m_session.Player();
    if (m_cameras.IsStreamPair() && player && !player->IsCreating() && player->VideoPinCount() < 2)
        m_cameras.ShowStreamCameras(false);
    m_cameras.SetCameraPair(&m_session, PairSource());
    UpdateVideoWindows();
}

void CWorkspaceCameras::FollowPlayer()
{
    const CMpegPlayerAdv* player = m_session.Player();
    if (m_file.loaded() && player && player->GetFileName() == m_file.inputFile())
        m_cameras.SetCameraPair(&m_session, PairSource());
    UpdateVideoWindows();
}

bool CWorkspaceCameras::UpdateVideoWindows()
{
    const CMpegPlayerAdv* player = m_session.Player();
    // A player built for another file while the pair was on screen shows its own picture only.
    if (!m_cameras.IsStreamPair() || !player || player->IsCreating() || !player->ViewState().cameraPairItem ||
        player->VideoPinCount() < 2)
        return false;
    const int camera = m_cameras.GetSelectedCamera();
    const auto handle = [](CWnd* w) { return reinterpret_cast<OAHWND>(w ? w->GetSafeHwnd() : 0); };
    m_session.AttachVideoWindow(handle(m_cameras.GetVideoWindow(0)), camera);
    m_session.AttachVideoWindow(handle(m_cameras.GetVideoWindow(1)), camera == 0 ? 1 : 0);
    return true;
}

QString CWorkspaceCameras::PairSource() const
{
    const QString input = m_file.inputFile();
    if (m_tabs.GetEditedTimelineFile().isEmpty() || m_tabs.GetEditedTimelineFile() != input)
        return input;
    std::vector<QVL_TimeLine> list;
    if (FAILED(ReadTimelineListText(m_tabs.GetStoredText(m_tabs.GetEditingItem()), list)) || list.empty() ||
        list.front().groups.empty() || list.front().groups.front().tracks.empty())
        return input;
    // Several clips would need a partner for each: only one file, from its start, pairs.
    const std::vector<QVL_TimeLineClip>& clips = list.front().groups.front().tracks.front().clips;
    return clips.size() == 1 && clips.front().start == 0 ? clips.front().src : input;
}

bool CWorkspaceCameras::IsSwitching() const
{
    // (A stop that the file's close cut short ends nothing: its player is gone.)
    return m_bSwitching || (m_pStopping && m_session.Player() == m_pStopping);
}

void CWorkspaceCameras::SwitchCameraInEditing(int camera)
{
    // A tab chosen while the last choice still opens is taken once that open has ended.
    if (IsSwitching()) {
        m_nSwitchTo = camera;
        return;
    }
    m_pStopping = nullptr;
    m_nWaitingCamera = -1;
    // The library preview switches its own pair; the kept fragments playing, or a graph let go
    // of for a run, keep the file they play.
    const CMpegPlayerAdv* player = m_session.Player();
    const CLibraryPreview* preview = m_file.libraryPreview();
    QString front, rear;
    if (!m_file.loaded() || m_file.busy() || (preview && preview->IsPreviewing()) || !player || m_session.IsReleased() ||
        m_tabs.GetCurrentItem() < 0 || m_tabs.GetCurrentItem() != m_tabs.GetEditingItem() ||
        player->GetFileName() != m_file.inputFile() || !m_cameras.GetCameraPairFiles(front, rear))
        return;
    const QString source = PairSource();
    const QString shown = camera == 1 ? rear : front;
    if (shown == source)
        return;
    const MediaLibraryItem* record = FindLibraryItemByName(m_library.GetLibraryItems(), shown);
    if (!record && (!m_file.partnerAnalysis || !m_file.partnerAnalysis(shown))) {
        // The partner found beside the file is still being analysed: the switch follows then.
        m_nWaitingCamera = camera;
        return;
    }
    if (!record)
        record = LinkPartnerRecord(source, shown);
    QVL_TimeLine timeline = m_tabs.GetSliderTimeline();
    if (!record || record->m_MediaInfo.GetDuration() <= 0 || timeline.groups.empty() || timeline.groups.front().tracks.empty() ||
        timeline.groups.front().tracks.front().clips.size() != 1 || timeline.groups.front().tracks.front().clips.front().src != source) {
        g_Logger.Write(u"CVantorelAppView::SwitchCameraInEditing: no whole file of the camera to open\r\n");
        return;
    }
    // The other camera's file from its start to its end; its streams are its own, numbered
    // afresh.
    QVL_TimeLineTrack& track = timeline.groups.front().tracks.front();
    QVL_TimeLineClip& clip = track.clips.front();
    clip.src = shown;
    clip.index.clear();
    clip.start = 0;
    clip.stop = record->m_MediaInfo.GetDuration();
    clip.video = clip.audio = clip.text = QVL_STREAM_UNSET;
    track.video = track.audio = track.text = QVL_STREAM_UNSET;
    track.video_list.clear();
    track.audio_list.clear();
    track.text_list.clear();
    timeline.groups.resize(1);
    if (timeline.view)
        ParkMarkersPastEnd(*timeline.view, clip.stop);
    const int sourceCamera = source == front ? 0 : 1;
    const bool wasRunning = m_file.playing();
    m_file.pause();
    m_pStopping = player;
    m_nSwitchTo = -1;
    QPointer<CWorkspaceCameras> self(this);
    m_session.StopThen(kStopWaitMs, [self, timeline, wasRunning, sourceCamera, source, shown](bool stopped) {
        if (!self)
            return;
        self->m_pStopping = nullptr;
        // Play pressed while the old camera stopped is what the user wants of the new one.
        const bool play = wasRunning || self->m_file.playing();
        self->m_file.pause();  // the chosen camera's file opens paused, and plays once open
        // From here every end of the open tells opened(), a failed one too.
        self->m_bSwitching = stopped;
        self->m_cameras.SetCameraSwitching(stopped);
        if (!stopped || !self->m_tabs.ReopenCurrentItem(timeline)) {
            g_Logger.Write(u"CVantorelAppView::SwitchCameraInEditing: the tab did not open again\r\n");
            self->m_session.ResumePositioning();
            self->EndSwitch(false, sourceCamera);
            return;
        }
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(&self->m_opening, &CWorkspaceOpening::opened, self, [self, once, play, source, shown](bool ok) {
            QObject::disconnect(*once);
            if (ok)
                self->m_tabs.FollowCameraFile(self->m_tabs.GetEditingItem(), source, shown);
            if (ok && play)
                self->m_file.resume();
            self->EndSwitch(ok, -1);
        });
    });
}

void CWorkspaceCameras::OnPartnerAnalysed()
{
    const int camera = std::exchange(m_nWaitingCamera, -1);
    if (camera >= 0 && camera == m_cameras.GetSelectedCamera())
        SwitchCameraInEditing(camera);
}

void CWorkspaceCameras::EndSwitch(bool reopened, int sourceCamera)
{
    m_bSwitching = false;
    m_cameras.SetCameraSwitching(false);
    int wanted = std::exchange(m_nSwitchTo, -1);
    // The file did not change: its camera's tab comes back, and its picture to the main window.
    if (!reopened && sourceCamera >= 0 && wanted < 0)
        wanted = sourceCamera;
    if (wanted >= 0 && (wanted != m_cameras.GetSelectedCamera() || !reopened))
        QTimer::singleShot(0, this, [self = QPointer<CWorkspaceCameras>(this), wanted] {
            if (self)
                self->m_cameras.OnCameraSelected(wanted);
        });
}

const MediaLibraryItem* CWorkspaceCameras::LinkPartnerRecord(const QString& source, const QString& partner)
{
    // The partner found beside the file joins the library as its second camera, as one linked
    // by hand does: the timeline can take its file, and the grid shows the chosen camera's.
    MediaLibraryList& list = m_library.GetLibraryItems();
    const MediaLibraryItem* own = FindLibraryItemByName(list, source);
    const CMediaTypeChecker* analysis = m_file.partnerAnalysis ? m_file.partnerAnalysis(partner) : nullptr;
    if (!own || !analysis || LinkSecondCameraRecord(list, own->m_nId, partner, analysis, QFileInfo(partner).size()) ==
                                 SecondCameraLink::Refused)
        return nullptr;
    m_cameras.RefreshCameraFiles();
    return FindLibraryItemByName(list, partner);
}

void CWorkspaceCameras::ParkMarkersPastEnd(QVL_TimeLineView& view, int64_t length)
{
    const int item = m_tabs.GetEditingItem();
    if (item != m_nParkedItem) {
        m_Parked.clear();
        m_nParkedItem = item;
    }
    std::vector<QVL_TimeLineMarker> shown, parked;
    for (const QVL_TimeLineMarker& m : m_Parked)
        (m.time < length ? shown : parked).push_back(m);
    for (const QVL_TimeLineMarker& m : view.markers) {
        const bool inner = m.position != QVL_POSITION_BEGIN && m.position != QVL_POSITION_END;
        (inner && m.time >= length ? parked : shown).push_back(m);
    }
    view.markers = std::move(shown);
    m_Parked = std::move(parked);
}
