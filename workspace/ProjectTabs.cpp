#include "ProjectTabs.h"
#include "StreamChange.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "LibraryTimeline.h"
#include "LibraryCommands.h"
#include "LibraryPreview.h"
#include "TimelineClips.h"
#include "TimelineItems.h"
#include "ViewLibrary.h"
#include "FrameMenuItems.h"
#include "ViewControlSet.h"
#include "WorkspaceLayout.h"
#include "ViewOpenedFile.h"
#include "MarkerCommands.h"
#include "PreviewSession.h"
#include "WorkspaceOpening.h"
#include "WorkspaceTransport.h"
#include "WorkspaceProjects.h"
#include "components/slider/SliderRecords.h"
#include "controls/SkinTabs.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "player/MpegPlayer.h"
#include "project/XTLParser.h"
#include "resources/BitmapResources.h"

namespace {

constexpr int kProjectStripId = IDC_PROJECT_TABS;

bool ReadStoredTimeline(const QString& text, QVL_TimeLine& timeline)
{
    std::vector<QVL_TimeLine> list;
    if (FAILED(ReadTimelineListText(text, list)) || list.empty())
        return false;
    timeline = std::move(list.front());
    return true;
}

QString TimelineText(const QVL_TimeLine& timeline)
{
    QVL_TimeLines doc;
    doc.timelines.push_back(timeline);
    return WriteTimelinesText(doc);
}

// The first track plays the streams chosen (numbered from 1 there), each kind only where the
// file has that stream; true when a number changed.
bool TakeStreamChoice(QVL_TimeLine& timeline, const std::array<int, 3>& streams, const CMediaTypeChecker& file)
{
    if (timeline.groups.empty() || timeline.groups.front().tracks.empty())
        return false;
    QVL_TimeLineTrack& track = timeline.groups.front().tracks.front();
    int32_t* fields[3] = {&track.video, &track.audio, &track.text};
    bool changed = false;
    for (int kind = 0; kind < 3; ++kind) {
        const int index = streams[static_cast<size_t>(kind)];
        if (index < 0 || index >= file.GetStreamCount(kind) || *fields[kind] == index + 1)
            continue;
        *fields[kind] = index + 1;
        changed = true;
    }
    return changed;
}

// A stream field that leaves the player its own first choice.
bool IsDefaultStream(int32_t field)
{
    return field == QVL_STREAM_UNSET || field == 1;
}

} // namespace

CProjectTabs::CProjectTabs(ViewParts view, CWorkspaceOpening& opening, CPreviewSession& session, Siblings siblings,
                           COpenProjects& projects)
    : m_layout(view.layout), m_controlSet(view.controlSet), m_menuItems(view.menuItems),
      m_bLargeInterface(view.largeInterface), m_library(view.library), m_settings(view.settings),
      m_sliderWindow(view.sliderWindow), m_openedFile(view.openedFile),
      m_fnClearPreviewPanes(std::move(view.clearPreviewPanes)), m_opening(opening), m_session(session),
      m_siblings(std::move(siblings)), m_Projects(projects)
{
    connect(&m_opening, &CWorkspaceOpening::opened, this, &CProjectTabs::OnOpened);
}

CProjectTabs::~CProjectTabs() = default;

CSkinProjectTab* CProjectTabs::Strip() const
{
    return m_controls.strip;
}

LOGFONTW CProjectTabs::StripFont(int scale)
{
    LOGFONTW lf = DefaultTabFont();
    lf.lfFaceName = QStringLiteral("Arial");
    lf.lfWeight = 900;
    lf.lfHeight = -12 * scale;
    return lf;
}

int CProjectTabs::AddTab(const QString& title)
{
    CSkinProjectTab* strip = Strip();
    const LOGFONTW font = StripFont(m_bLargeInterface ? 2 : 1);
    strip->SetTabFont(&font);
    strip->SetCloseQuery([this](int tab) { return MayCloseItem(tab); });
    const int id = strip->AddTab(IDB_PROJECT_TAB, IDB_PROJECT_TAB_CLOSE, &title, -1, -1);
    // The caption is fitted beside the close button and centred there, not over it.
    if (CSkinClosableTab* tab = strip->GetTab(strip->FindTab(id)); tab && !tab->GetCloseButtonRect().isEmpty())
        tab->SetTextMargins(-1, -1, tab->width() - tab->GetCloseButtonRect().left(), -1);
    return id;
}

QString CProjectTabs::GetStoredText(int id) const
{
    const OpenProject* p = m_Projects.Find(id);
    return p ? p->text : QString();
}

const std::vector<int32_t>* CProjectTabs::GetFileList(int id) const
{
    const OpenProject* p = m_Projects.Find(id);
    return p ? &p->files : nullptr;
}

std::map<int, std::vector<int32_t>> CProjectTabs::GetFileLists() const
{
    std::map<int, std::vector<int32_t>> lists;
    for (const auto& [id, p] : m_Projects.All())
        lists.emplace(id, p.files);
    return lists;
}

std::vector<int> CProjectTabs::GetEditingItems() const
{
    std::vector<int> ids;
    const CSkinProjectTab* strip = Strip();
    for (int i = 0; strip && i < strip->GetTabCount(); ++i)
        if (m_Projects.Contains(strip->GetTabID(i)))
            ids.push_back(strip->GetTabID(i));
    return ids;
}

int CProjectTabs::FindFileItem(const QString& path) const
{
    const MediaLibraryItem* record = FindLibraryItemByName(m_library.GetLibraryItems(), path);
    if (!record)
        return -1;
    // The tab the file's own open made still leads with it, whatever joined it since.
    const QString name = QFileInfo(path).fileName();
    for (const int id : GetEditingItems())
        if (const OpenProject* p = m_Projects.Find(id);
            p && !p->files.empty() && p->files.front() == record->m_nId && (p->files.size() == 1 || p->title == name))
            return id;
    return -1;
}

QString CProjectTabs::GetItemTitle(int id) const
{
    const OpenProject* p = m_Projects.Find(id);
    return p ? p->title : QString();
}

OpenProject& CProjectTabs::AddProject(int id, const QString& title)
{
    OpenProject& p = m_Projects.Add(id);
    p = OpenProject {};
    p.title = title;
    return p;
}

void CProjectTabs::OnOpenStarting()
{
    if (m_nActivating >= 0)
        return;
    // The live tab keeps its project while another file or project is opened.
    StoreTimelineItemState();
    m_bOpenedFromFile = true;
}

void CProjectTabs::BeginProject(const QString& caption)
{
    m_ProjectCaption = caption;
}

void CProjectTabs::ShowProjectName(int id, const QString& projectPath)
{
    CSkinProjectTab* strip = Strip();
    const int index = strip ? strip->FindTab(id) : -1;
    if (index < 0 || projectPath.isEmpty())
        return;
    strip->SetTabText(index, QFileInfo(projectPath).fileName());
    UpdateTabTooltips();
    PlaceStrip();
}

void CProjectTabs::FollowCameraFile(int id, const QString& from, const QString& to)
{
    OpenProject* project = m_Projects.Find(id);
    if (!project || from == to)
        return;
    const QFileInfo was(from), now(to);
    CSkinProjectTab* strip = Strip();
    // A tab showing a project's name keeps it.
    if (const int index = strip ? strip->FindTab(id) : -1;
        index >= 0 && project->title == was.fileName() && strip->GetTabText(index).compare(was.fileName(), Qt::CaseInsensitive) == 0) {
        project->title = now.fileName();
        strip->SetTabText(index, project->title);
        UpdateTabTooltips();
        PlaceStrip();
    }
    if (id != m_nOutputItem)
        return;
    const QString output = m_openedFile.GetOutputFileName();
    const QFileInfo out(output);
    QString name = out.fileName();
    const QString front = QStringLiteral("CAM1"), rear = QStringLiteral("CAM2");
    const auto tag = [&](const QString& file) { return file.contains(front) ? front : file.contains(rear) ? rear : QString(); };
    if (!was.completeBaseName().isEmpty() && name.contains(was.completeBaseName()))
        name.replace(was.completeBaseName(), now.completeBaseName());
    else if (const QString a = tag(was.fileName()), b = tag(now.fileName()); !a.isEmpty() && !b.isEmpty() && a != b)
        name.replace(a, b);
    if (!output.isEmpty() && name != out.fileName())
        m_openedFile.SetOutputFileName(QDir(out.path()).filePath(name));
}

void CProjectTabs::OnOpened(bool ok)
{
    m_bLastOpenReopened = false;
    if (m_nActivating >= 0) {
        const int id = m_nActivating;
        m_nActivating = -1;
        m_bLastOpenReopened = true;
        if (ok && id == m_nCurrentItem) {
            ApplyItemState(id);
            // A change made while the timeline re-opened (files joining it) is backed up now
            // that the workspace holds it.
            if (CWorkspaceProjects* projects = m_siblings.projects.get(); projects && projects->IsItemModified(id))
                projects->BackupProject();
        }
        SelectTimelineItemInLibrary();
        return;
    }
    if (!m_bOpenedFromFile)
        return;
    m_bOpenedFromFile = false;
    const std::optional<QString> projectCaption = std::exchange(m_ProjectCaption, std::nullopt);
    if (ok && projectCaption) {
        // A loaded project is the workspace's one timeline: the other tabs go (their projects
        // were asked about before the load).
        ResetProjectTabs();
    }
    CSkinProjectTab* strip = Strip();
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!ok && m_nCurrentItem >= 0) {
        // The file that failed took the live timeline out of the workspace: it comes back.
        QTimer::singleShot(0, this, [this, id = m_nCurrentItem] {
            if (id == m_nCurrentItem && m_nActivating < 0 && !m_opening.IsFileLoaded() && !m_opening.IsOpening())
                ActivateEditingTab(id);
        });
        return;
    }
    if (!ok || !strip || !slider)
        return;
    // The opened file is a timeline of one clip: the whole file.
    const QString path = m_opening.InputFile();
    QVL_TimeLine timeline;
    timeline.groups.resize(1);
    timeline.groups[0].tracks.resize(1);
    QVL_TimeLineClip clip;
    clip.src = path;
    clip.stop = m_opening.Duration();
    timeline.groups[0].tracks[0].clips.push_back(clip);
    std::vector<int32_t> ids;
    AddFileToLibrary(path, ids);
    const QString title = projectCaption && !projectCaption->isEmpty() ? *projectCaption : QFileInfo(path).fileName();
    const int id = AddTab(title);
    OpenProject& project = AddProject(id, title);
    project.text = TimelineText(timeline);
    project.files = ids;
    m_nCurrentItem = id;
    FollowOutputName(id);
    m_strEditedTimelineFile.clear();
    strip->SelectTabByID(id);
    if (m_siblings.markers.get())
        m_siblings.markers.get()->SetCurrentItem(id);
    UpdateEditMenu();
    ShowProjectStrip();
    SelectTimelineItemInLibrary();
}

void CProjectTabs::AddFileToLibrary(const QString& path, std::vector<int32_t>& ids)
{
    MediaLibraryList& library = m_library.GetLibraryItems();
    MediaLibraryItem* item = FindLibraryItemByName(library, path);
    if (!item) {
        item = new MediaLibraryItem;
        item->m_strPath = path;
        item->m_nId = GetFreeLibraryItemId(library);
        item->m_llFileSize = QFileInfo(path).size();
        item->m_bUseIndexFile = 0;
        if (m_session.Player() && m_session.Player()->GetFileName() == path)
            item->m_MediaInfo = m_session.Player()->Analysis();
        library.push_back(item);
        m_library.RebuildLibraryGrid();
        // The player learnt the file's type only, and the editing's own analysis of the file
        // is dropped when another file opens before it ends.
        if (CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid())
            grid->AnalyseAgain(item);
    }
    ids.push_back(item->m_nId);
}

int CProjectTabs::AddTimelineItem(const QVL_TimeLine& timeline, const QString& title)
{
    CSkinProjectTab* strip = Strip();
    if (!strip || m_opening.IsOpening())
        return -1;
    // Every clip needs its file in the library: the item's file list names them.
    ClipList clips;
    QString error;
    if (timeline.groups.empty() || !GetTimelineFileItems(m_library.GetLibraryItems(), timeline.groups.front(), clips, &error) ||
        clips.empty()) {
        if (error.isEmpty())
            error = GetLanguageString(QStringLiteral("spl_err_timeline_without_clips"), QStringLiteral("The timeline holds no clips."));
        m_siblings.showBox(error, kCaptionLong);
        return -1;
    }
    std::vector<int32_t> ids;
    for (const MediaLibraryItem& c : clips)
        if (std::find(ids.begin(), ids.end(), c.m_nId) == ids.end())
            ids.push_back(c.m_nId);
    StoreTimelineItemState();
    const int id = AddTab(title);
    OpenProject& project = AddProject(id, title);
    project.text = TimelineText(timeline);
    project.files = std::move(ids);
    ShowProjectStrip();
    // The live item was stored above; the new one becomes live.
    m_nCurrentItem = -1;
    SwitchToTimelineItem(id);
    return id;
}

void CProjectTabs::OnProjectTabClicked()
{
    if (CSkinProjectTab* strip = Strip())
        SwitchToTimelineItem(strip->GetActiveTabID());
}

void CProjectTabs::SwitchToTimelineItem(int id)
{
    CSkinProjectTab* strip = Strip();
    if (!strip || id < 0 || (id == m_nCurrentItem && m_nActivating < 0))
        return;
    if (m_opening.IsOpening() || m_siblings.engineRunning()) {
        // The live item stays until its own open or the save run is over.
        strip->SelectTabByID(m_nCurrentItem);
        return;
    }
    StoreTimelineItemState();
    if (id == m_nPlayerItem && m_nPlayerItem > 0) {
        ReopenPlayerItem();
        return;
    }
    // Read before the item left lets go of its streams.
    const std::optional<std::array<int, 3>> streams = m_siblings.chosenStreams ? m_siblings.chosenStreams() : std::nullopt;
    const int previous = m_nCurrentItem;
    m_nCurrentItem = id;
    if (strip->GetActiveTabID() != id)
        strip->SelectTabByID(id);
    QVL_TimeLine stored;
    if (ReadStoredTimeline(GetStoredText(id), stored) && !HasClips(stored)) {
        // A tab whose files all went is an empty workspace until files are put on it; its own
        // history is the Edit menu's.
        m_opening.CloseMediaFile();
        if (m_siblings.markers.get())
            m_siblings.markers.get()->SetCurrentItem(id);
        UpdateEditMenu();
        return;
    }
    if (!ActivateEditingTab(id, streams)) {
        // Nothing was re-opened: the live timeline is still the previous item's.
        m_nCurrentItem = previous;
        strip->SelectTabByID(previous);
    }
}

void CProjectTabs::StoreTimelineItemState()
{
    // The Player item keeps no text: only where its preview stands.
    if (m_nPlayerItem > 0 && m_nCurrentItem == m_nPlayerItem) {
        if (CLibraryPreview* preview = m_siblings.libraryPreview.get())
            preview->StorePosition();
        return;
    }
    OpenProject* project = m_Projects.Find(m_nCurrentItem);
    if (!project || m_nActivating >= 0 || !m_opening.IsFileLoaded())
        return;
    project->text = TimelineText(GetSliderTimeline());
    // The project as it stands goes with the text: a save of the tab while another is live
    // writes it.
    if (CWorkspaceProjects* projects = m_siblings.projects.get())
        projects->StoreDocument(m_nCurrentItem);
}

void CProjectTabs::CloseLiveFile()
{
    const bool editing = m_nPlayerItem == 0 || m_nCurrentItem != m_nPlayerItem;
    StoreTimelineItemState();
    m_opening.CloseMediaFile();
    if (editing && !m_opening.IsFileLoaded()) {
        m_nCurrentItem = -1;
        m_strEditedTimelineFile.clear();
        if (CSkinProjectTab* strip = Strip())
            strip->ClearSelection();
    }
}

QVL_TimeLine CProjectTabs::GetSliderTimeline() const
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    if (!slider)
        return {};
    QVL_TimeLine timeline = slider->ExportTimeline();
    if (timeline.groups.empty())
        timeline.groups.resize(1);
    if (timeline.groups[0].tracks.empty())
        timeline.groups[0].tracks.resize(1);
    QVL_TimeLineTrack& track = timeline.groups[0].tracks[0];
    if (track.clips.empty() && !m_opening.InputFile().isEmpty()) {
        // A file opened by itself: one clip over the whole of it, not over what the
        // collapsed cuts leave of the axis.
        QVL_TimeLineClip clip;
        clip.src = m_opening.InputFile();
        clip.stop = m_opening.Duration();
        track.clips.push_back(clip);
    }
    return timeline;
}

bool CProjectTabs::GetTimelineBehindPlayer(QVL_TimeLine& timeline) const
{
    if (m_nPlayerItem == 0 || m_nCurrentItem != m_nPlayerItem)
        return false;
    return ReadStoredTimeline(GetStoredText(m_nEditingItem), timeline) && FirstTrack(timeline);
}

QString CProjectTabs::WriteEditedTimelineFile(const QVL_TimeLines& doc)
{
    if (m_strEditedTimelineFile.isEmpty()) {
        if (!m_TempFolder.isValid())
            return QString();
        m_strEditedTimelineFile = QDir(m_TempFolder.path()).filePath(QStringLiteral("timeline-%1.ssp").arg(m_nCurrentItem));
    }
    CXTLParser writer;
    if (FAILED(writer.WriteXTL(m_strEditedTimelineFile, doc, nullptr, true))) {
        g_Logger.Write(u"\tcan't write the edited timeline file ").Write(m_strEditedTimelineFile).Write(u"\r\n");
        return QString();
    }
    return m_strEditedTimelineFile;
}

bool CProjectTabs::ActivateEditingTab(int id, const std::optional<std::array<int, 3>>& streams)
{
    QVL_TimeLine timeline;
    const QVL_TimeLineTrack* track = nullptr;
    if (!ReadStoredTimeline(GetStoredText(id), timeline) || !(track = FirstTrack(timeline)) || track->clips.empty())
        return false;
    ClipList clips;
    QString error;
    if (!GetTimelineFileItems(m_library.GetLibraryItems(), timeline.groups.front(), clips, &error)) {
        m_siblings.showBox(error, kCaptionLong);
        return false;
    }
    if (streams && TakeStreamChoice(timeline, *streams, clips.front().m_MediaInfo)) {
        track = FirstTrack(timeline);
        if (OpenProject* project = m_Projects.Find(id))
            project->text = TimelineText(timeline);
    }
    // A whole file without a stream choice or an index plays as itself; anything else through
    // its "timelines" file.
    const QVL_TimeLineClip& first = track->clips.front();
    const bool wholeFile = track->clips.size() == 1 && first.start == 0 && first.stop >= clips.front().m_MediaInfo.GetDuration() &&
                           first.index.isEmpty() &&
                           IsDefaultStream(track->video) && IsDefaultStream(track->audio) && IsDefaultStream(track->text);
    m_strEditedTimelineFile.clear();
    QString source = first.src;
    if (!wholeFile) {
        KeepOtherCamera(timeline.groups.front().tracks.front(), m_library.GetLibraryItems());
        QVL_TimeLines doc;
        doc.timelines.push_back(timeline);
        source = WriteEditedTimelineFile(doc);
        if (source.isEmpty())
            return false;
    }
    m_nActivating = id;
    if (!m_opening.OpenMediaFile(source))
        m_nActivating = -1;
    if (m_nActivating != id)
        return false;
    FollowOutputName(id);
    return true;
}

void CProjectTabs::FollowOutputName(int id)
{
    if (id == m_nOutputItem)
        return;
    if (OpenProject* left = m_Projects.Find(m_nOutputItem))
        left->output = m_openedFile.GetOutputFileName();
    const OpenProject* project = m_Projects.Find(id);
    m_openedFile.SetOutputFileName(project ? project->output : QString());
    m_nOutputItem = id;
}

bool CProjectTabs::ReopenCurrentItem(const QVL_TimeLine& timeline)
{
    OpenProject* project = m_Projects.Find(GetEditingItem());
    if (!project || m_nActivating >= 0 || m_opening.IsOpening())
        return false;
    project->text = TimelineText(timeline);
    // Behind the Player tab the editing tab takes its text when the user comes back to it.
    if (GetEditingItem() != m_nCurrentItem)
        return true;
    return ActivateEditingTab(m_nCurrentItem);
}

void CProjectTabs::ApplyItemState(int id)
{
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    QVL_TimeLine timeline;
    if (!slider || !ReadStoredTimeline(GetStoredText(id), timeline) || !FirstTrack(timeline))
        return;
    if (!m_strEditedTimelineFile.isEmpty()) {
        // The slider shows the clips, not the "timelines" file.
        QVL_TimeLine clipsOnly;
        clipsOnly.groups.push_back(timeline.groups.front());
        slider->SetTimelineXml(TimelineText(clipsOnly), TRUE);
        m_openedFile.SetInputFileName(FirstTrack(timeline)->clips.front().src);
        // The waveform follows the chosen audio stream.
        if (FirstTrack(timeline)->audio > 0)
            slider->SetAudioStream(FirstTrack(timeline)->audio - 1);
    }
    if (timeline.view) {
        const QVL_TimeLineView& v = *timeline.view;
        // The tab's own marker mode comes first: the commands read it, and the mode's look of a
        // timeline must not override the markers read.
        if ((v.mode == 1 || v.mode == 2) && m_siblings.markers.get())
            m_siblings.markers.get()->SetMarkersMode(v.mode - 1);
        slider->SetMarkers(v);
        const int64_t length = std::max<int64_t>(slider->GetTimelineLength(), 1);
        tagSLIDERVIEWSTATE state;
        if (v.scale > 0) {
            state.zoom = v.scale;
            state.visibleStart = v.scroll;
            state.visibleEnd = static_cast<double>(v.scroll) + static_cast<double>(length) / v.scale;
        }
        state.cursor = v.slider_time;
        slider->SetViewState(state);
        slider->SetCursorTime(std::clamp<int64_t>(v.slider_time, 0, length));
        m_session.Seek(slider->GetCursorTime());
        if (m_siblings.transport.get())
            m_siblings.transport.get()->Navigation().ShowPosition(slider->GetCursorTime(), true);
    }
    if (m_siblings.markers.get())
        m_siblings.markers.get()->SetCurrentItem(id);
    UpdateEditMenu();
    // The panel describes the tab's own file, known only now.
    m_siblings.updateMovieInformation();
}

void CProjectTabs::UpdateEditMenu()
{
    CMarkerCommands* markers = m_siblings.markers.get();
    if (!markers)
        return;
    CUndoRedoStack& stack = markers->CurrentStack();
    stack.SetMenuItems([this](unsigned id) { return m_menuItems.Item(kEditMenu, id); });
    stack.EnableItem(ID_EDIT_UNDO, stack.GetIndex() > 0);
    stack.EnableItem(ID_EDIT_REDO, stack.GetIndex() < stack.GetCount());
    // The items name the live tab's last step, not that of the tab left.
    stack.UpdateMenu();
}

bool CProjectTabs::MayCloseItem(int id)
{
    if (id == m_nPlayerItem || !m_Projects.Contains(id))
        return true;
    // The live timeline goes only when nothing is being opened or written from it.
    if (id == GetEditingItem() && (m_opening.IsOpening() || m_siblings.engineRunning()))
        return false;
    CWorkspaceProjects* projects = m_siblings.projects.get();
    return !projects || projects->AskSaveItem(id);
}

LRESULT CProjectTabs::OnNotify(WPARAM, LPARAM lParam)
{
    const auto* nm = reinterpret_cast<const NMPROJECTTABCLOSED*>(lParam);
    if (!nm || nm->hdr.code != kProjectTabClosedCode || nm->hdr.idFrom != kProjectStripId)
        return 0;
    const int id = nm->nTabID;
    if (id == m_nPlayerItem && m_nPlayerItem > 0) {
        if (CLibraryPreview* preview = m_siblings.libraryPreview.get())
            preview->DestroyPreviewPlayer();
        m_nPlayerItem = 0;
    }
    // Its changes were asked about before the tab went (MayCloseItem).
    if (CWorkspaceProjects* projects = m_siblings.projects.get())
        projects->DropItem(id);
    m_Projects.All().erase(id);
    if (m_siblings.markers.get())
        m_siblings.markers.get()->GetUndoStack(id).Clear();
    if (id == m_nOutputItem)
        m_nOutputItem = -1;
    if (id == m_nCurrentItem) {
        // The live timeline goes with its tab; the strip activates a neighbour next.
        m_nCurrentItem = -1;
        m_strEditedTimelineFile.clear();
    }
    CSkinProjectTab* strip = Strip();
    if (!strip || strip->GetTabCount() == 0) {
        m_nCurrentItem = -1;
        m_opening.CloseMediaFile();
    }
    ShowProjectStrip();
    return 0;
}

void CProjectTabs::ResetProjectTabs()
{
    const int player = m_nPlayerItem;
    CSkinProjectTab* strip = Strip();
    if (player == 0 || !strip || strip->FindTab(player) < 0) {
        ResetTimelineItems();
        return;
    }
    for (const int id : GetEditingItems())
        strip->RemoveTab(id);
    ClearTimelineItems();
    // Its file leaves with the library: nothing is previewed until a tile is chosen again.
    m_nPlayerItem = player;
    m_strPreviewFile.clear();
    strip->SetTabText(strip->FindTab(player), GetLanguageString(QStringLiteral("spl_player"), QStringLiteral("Player")));
    strip->SelectTabByID(player);
    m_nCurrentItem = player;
    if (m_siblings.markers.get())
        m_siblings.markers.get()->SetCurrentItem(player);
    UpdateEditMenu();
    ShowProjectStrip();
}

bool CProjectTabs::LibraryHasItems() const
{
    return !m_library.GetLibraryItems().empty();
}

void CProjectTabs::ResetTimelineItems()
{
    if (CSkinProjectTab* strip = Strip())
        strip->RemoveAllTabs();
    ClearTimelineItems();
    ShowProjectStrip();
}

void CProjectTabs::ClearTimelineItems()
{
    if (m_siblings.markers.get())
        for (const auto& [id, project] : m_Projects.All())
            m_siblings.markers.get()->GetUndoStack(id).Clear();
    m_Projects.All().clear();
    m_nCurrentItem = -1;
    m_nActivating = -1;
    m_nOutputItem = -1;
    m_nPlayerItem = 0;
    if (CLibraryPreview* preview = m_siblings.libraryPreview.get())
        preview->DestroyPreviewPlayer();
    m_nEditingItem = -1;
    m_strEditedTimelineFile.clear();
    // The library holds the files of the tabs only: it empties with them.
    ClearMediaLibraryItems(m_library.GetLibraryItems());
    m_library.RebuildLibraryGrid();
}

void CProjectTabs::RemoveFilesFromStoredItems(const std::vector<const MediaLibraryItem*>& removed)
{
    std::map<int, QString> texts;
    std::map<int, std::vector<int32_t>> lists;
    for (const auto& [id, project] : m_Projects.All()) {
        texts.emplace(id, project.text);
        lists.emplace(id, project.files);
    }
    ::RemoveFilesFromStoredItems(texts, lists, removed);
    for (auto& [id, project] : m_Projects.All()) {
        project.text = texts[id];
        project.files = lists[id];
    }
    UpdateTabTooltips();
}

void CProjectTabs::PurgeUndoHistoryOfFiles(const std::vector<const MediaLibraryItem*>& removed)
{
    CMarkerCommands* markers = m_siblings.markers.get();
    if (!markers)
        return;
    ::PurgeUndoHistoryOfFiles(GetFileLists(), [markers](int id) { return &markers->GetUndoStack(id); }, removed, m_library.GetLibraryItems());
    UpdateEditMenu();
}

void CProjectTabs::UpdateTabTooltips()
{
    CSkinProjectTab* strip = Strip();
    const MediaLibraryList& library = m_library.GetLibraryItems();
    for (int i = 0; strip && i < strip->GetTabCount(); ++i) {
        CSkinClosableTab* tab = strip->GetTab(i);
        const OpenProject* project = m_Projects.Find(strip->GetTabID(i));
        if (!tab || !project)
            continue;
        // The caption the strip set stays the first line.
        const QString caption = tab->GetTooltipText().section(QLatin1Char('\n'), 0, 0);
        QStringList files;
        for (int32_t file : project->files)
            if (const MediaLibraryItem* record = FindLibraryItemById(library, file))
                files << QFileInfo(record->m_strPath).fileName();
        // A tab named after its one file needs no second line.
        if (files == QStringList {caption})
            files.clear();
        files.prepend(caption);
        tab->SetTooltipText(files.join(QLatin1Char('\n')));
    }
}

void CProjectTabs::ShowProjectStrip()
{
    CSkinProjectTab* strip = Strip();
    if (!strip)
        return;
    UpdateTabTooltips();
    const bool show = strip->GetTabCount() > 0;
    if (show == strip->isVisible()) {
        PlaceStrip();
        return;
    }
    strip->setVisible(show);
    if (show) {
        strip->SetFillColor(0x313131);
        strip->SetFrameColor(0x313131);
        // The strip follows the timeline bar and the video when the view is laid out again.
        for (QWidget* w : {m_controls.timelineBar.data(), m_controls.video.data()})
            if (w)
                w->installEventFilter(this);
        strip->raise();
        PlaceStrip();
    } else {
        // The video gets its full height back.
        m_layout.RecalcLayout();
    }
}

void CProjectTabs::PlaceStrip()
{
    CSkinProjectTab* strip = Strip();
    QWidget* bar = m_controls.timelineBar;
    QWidget* video = m_controls.video;
    if (!strip || !bar || !video || !strip->isVisible() || m_bPlacing)
        return;
    m_bPlacing = true;
    const int height = strip->GetTabHeight();
    // In the band above the video, standing on it; the transport row below the video and the
    // timeline bar keep their places.
    const int band = std::max(video->y() - 6, 0);
    const int top = std::max(band - height, 0);
    strip->setGeometry(video->x(), top, std::min(std::max(strip->GetTabsWidth(), 1), std::max(video->width(), 1)),
                       std::min(height, std::max(band, 1)));
    strip->RelayoutTabs();
    m_bPlacing = false;
}

bool CProjectTabs::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        (watched == m_controls.timelineBar.data() || watched == m_controls.video.data()))
        PlaceStrip();
    return QObject::eventFilter(watched, event);
}
