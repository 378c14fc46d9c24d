#include "WorkspaceCameras.h"

#include "CameraLinks.h"
#include "PreviewSession.h"
#include "ProjectTabs.h"
#include "ViewCameras.h"
#include "player/MpegPlayer.h"
#include "project/XTLParser.h"

CWorkspaceCameras::CWorkspaceCameras(CViewCameras& cameras, CViewLibrary& library, CPreviewSession& session,
                                     const CProjectTabs& tabs, CameraFileState file)
    : m_cameras(cameras), m_session(session), m_tabs(tabs), m_file(std::move(file)),
      m_pLinks(std::make_unique<CCameraLinks>(cameras, library, session, tabs, m_file))
{
}

CWorkspaceCameras::~CWorkspaceCameras() = default;

void CWorkspaceCameras::PairOpenedFile()
{
    m_cameras.SetCameraPair(&m_session, PairSource());
}

void CWorkspaceCameras::FollowPlayer()
{
    const CMpegPlayerAdv* player = m_session.Player();
    if (m_file.loaded() && player && player->GetFileName() == m_file.inputFile())
        m_cameras.SetCameraPair(&m_session, PairSource());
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
