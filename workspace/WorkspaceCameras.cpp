#include "WorkspaceCameras.h"

#include "CameraLinks.h"
#include "PreviewSession.h"
#include "ProjectTabs.h"
#include "ViewCameras.h"
#include "player/MpegPlayer.h"
#include "project/XTLParser.h"
#include "platform/win/Wnd.h"

CWorkspaceCameras::CWorkspaceCameras(CViewCameras& cameras, CViewLibrary& library, CPreviewSession& session,
                                     const CProjectTabs& tabs, CameraFileState file)
    : m_cameras(cameras), m_session(session), m_tabs(tabs), m_file(std::move(file)),
      m_pLinks(std::make_unique<CCameraLinks>(cameras, library, session, tabs, m_file))
{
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
