#include "LibraryPreview.h"

#include <QEvent>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "CommandTable.h"
#include "ProjectTabs.h"
#include "ViewControlSet.h"
#include "ViewMenus.h"
#include "ViewOptions.h"
#include "ViewTimers.h"
#include "app/ViewControls.h"
#include "WorkspaceCommands.h"
#include "PreviewSession.h"
#include "WorkspaceOpening.h"
#include "WorkspaceTransport.h"
#include "WorkspaceStreamChoice.h"
#include "app/FrameCommands.h"
#include "controls/BitmapPainter.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/PerfCounters.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "medialib/MediaLibraryItem.h"
#include "project/TimeLines.h"
#include "project/XTLParser.h"
#include "resources/BitmapResourcesFrames.h"
#include "saving/Screenshot.h"
#include "dialogs/StreamSelection.h"

OAHWND CLibraryPreview::WindowHandle(CWnd* w)
{
    return w ? reinterpret_cast<OAHWND>(w->GetSafeHwnd()) : OAHWND();
}

QString CLibraryPreview::HexResult(HRESULT hr)
{
    return QStringLiteral("%1").arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0')).toUpper();
}

CLibraryPreview::CLibraryPreview(CViewLibrary& host, CViewCameras& cameras, CViewTelemetry& telemetry,
                                 const CViewMenus& menus, Siblings editing, CPreviewSession& session,
                                 CProjectTabs& tabs)
    : m_host(host), m_view(host.Parts()), m_cameras(cameras), m_telemetry(telemetry), m_menus(menus),
      m_siblings(std::move(editing)), m_session(session), m_tabs(tabs)
{
    m_CameraSwitched = m_cameras.OnCameraSwitched(this, [this](int camera) { OnCameraSelected(camera); });
    connect(&m_cameras, &CViewCameras::extraVideoResized, this, [this] { RefitPairCameras(); });
}

CLibraryPreview::~CLibraryPreview()
{
    disconnect(m_CameraSwitched);
    UnbindTransport();
    m_bGpsShown = false;  // the view goes too: its map is left alone
    DestroyPreviewPlayer();
    delete m_pStreams.data();
    delete m_pSlider.data();
}

CSimpleSliderMediaLibraryPlayer* CLibraryPreview::GetPositionSlider() const
{
    return m_pSlider.data();
}

void CLibraryPreview::BindTransport(CCommandTable& table, std::vector<std::pair<UINT, std::function<void()>>> fallbacks)
{
    m_pCommands = &table;
    for (auto& [id, fallback] : fallbacks) {
        std::function<void()> own;
        if (id == ID_PLAY || id == UINT(IDC_PLAY_BUTTON))
            own = [this] { OnPlay(); };
        else if (id == ID_PAUSE || id == UINT(IDC_PAUSE_BUTTON))
            own = [this] { OnPause(); };
        else
            own = [this] { OnStop(); };
        table.Bind(this, id, [this, own, fallback = std::move(fallback)] {
            if (IsPreviewing())
                own();
            else if (fallback)
                fallback();
        });
    }
}

void CLibraryPreview::BindMute(CCommandTable& table, std::function<void()> fallback)
{
    m_pCommands = &table;
    table.Bind(this, IDC_MUTE_BUTTON, [this, fallback = std::move(fallback)] {
        if (fallback)
            fallback();
        // The one volume: the preview takes what Mute left on the slider.
        if (IsPreviewing())
            ApplyVolume();
    });
}

void CLibraryPreview::BindStreamSelection(CCommandTable& table, std::function<void()> fallback)
{
    m_pCommands = &table;
    table.Bind(this, ID_STREAM_SELECTION, [this, fallback = std::move(fallback)] {
        if (!IsPreviewing() || !m_pStreams || !m_pStreams->AreStreamsSet()) {
            if (fallback)
                fallback();
            return;
        }
        QPointer<CDialogStreamSelection> panel = m_pStreams;
        panel->DoModal();
        // Built again once the window is gone: never under the user's clicks.
        if (std::exchange(m_bStreamsPending, false) && panel == m_pStreams)
            QMetaObject::invokeMethod(this, &CLibraryPreview::ReapplyLibraryPreviewStreams, Qt::QueuedConnection);
    });
}

void CLibraryPreview::UnbindTransport()
{
    if (m_pCommands)
        m_pCommands->Unbind(this);
    m_pCommands = nullptr;
}

void CLibraryPreview::OnMediaLibrarySelChanged()
{
    CMediaLibraryCtrlThumbnails* grid = m_host.GetLibraryGrid();
    if (!grid)
        return;
    std::vector<int> selected;
    grid->GetSelectedItems(selected);
    const MediaLibraryItem* first = selected.empty() ? nullptr : grid->GetLibraryItem(selected.front());
    // More tiles added to the selection leave the preview of the first where it is.
    if (first && (!m_pPlayer || first->m_nId != m_nItemId))
        PreviewMediaLibrarySelection();
    UpdateLibraryButtons();
}

void CLibraryPreview::OnMediaLibraryItemsChanged()
{
    CMediaLibraryCtrlThumbnails* grid = m_host.GetLibraryGrid();
    if (!grid)
        return;
    const int first = grid->GetFirstSelected();
    const MediaLibraryItem* record = first >= 0 ? grid->GetLibraryItem(first) : nullptr;
    if (IsPreviewPlaying() && (!record || record->m_nId != m_nItemId))
        OnPause();
    UpdateLibraryButtons();
}

void CLibraryPreview::PreviewMediaLibrarySelection()
{
    CMediaLibraryCtrlThumbnails* grid = m_host.GetLibraryGrid();
    if (!grid)
        return;
    m_tabs.StoreTimelineItemState();
    std::vector<int> selected;
    grid->GetSelectedItems(selected);
    StopLibraryPreview();
    if (!selected.empty())
        m_tabs.LeaveEditingItem();
    // Only the first selected tile is played.
    std::vector<const MediaLibraryItem*> items;
    if (!selected.empty())
        if (const MediaLibraryItem* first = grid->GetLibraryItem(selected.front()))
            items.push_back(first);
    const CPerfScope timed("OnMediaLibrarySelChanged_CreatePreviewPlayer");
    if (CreatePreviewPlayer(items))
        m_tabs.ShowPlayerItem(items.front()->m_strPath);
}

bool CLibraryPreview::CreatePreviewPlayer(const std::vector<const MediaLibraryItem*>& items)
{
    if (items.empty())
        return false;
    UpdatePlayButtons(false);
    // The workspace's graph lets go of its source and the video window: the preview owns the
    // picture now. Its graph stops on its worker; the preview's player is built after that.
    if (!m_session.IsReleased()) {
        m_bAwaitingRelease = true;
        m_siblings.releasePreview([self = QPointer<CLibraryPreview>(this)] {
            if (!self)
                return;
            self->m_bAwaitingRelease = false;
            if (std::function<void()> build = std::exchange(self->m_fnAfterRelease, {}))
                build();
        });
    }
    m_view.window.KillTimer(TIMER_LIBRARY_PREVIEW);
    m_bPlaying = false;
    m_bEnded = false;
    m_bRunWhenBuilt = false;
    DropPlayer();
    if (m_strProjectFile.isEmpty())
        m_strProjectFile = GetTempSubFolderName(QStringLiteral(".ssp"));

    std::vector<PreviewClip> clips;
    for (const MediaLibraryItem* item : items)
        clips.push_back({item->m_nId, item->m_strPath, item->GetIndexFile(), item->m_MediaInfo.GetDuration()});
    m_nItemId = clips.front().id;
    m_nPlayedId = m_nItemId;
    m_Clips = clips;
    m_bChooseCamera = true;
    m_cameras.SetPreviewedItem(m_nItemId);
    if (!m_pSlider) {
        m_pSlider = new CSimpleSliderMediaLibraryPlayer();
        m_pSlider->Create(m_host.LibraryWindow(), QRect(0, 0, 100, kSeekChannelHeight), 0xFFFF, QString(), false);
        CBitmap channel, thumb, extra;
        LoadSkinBitmap(IDB_SEEK_CHANNEL, &channel);
        LoadSkinBitmap(IDB_SEEK_THUMB, &thumb);
        LoadSkinBitmap(IDB_SEEK_EXTRA, &extra);
        m_pSlider->SetSliderBitmaps(&channel, kSliderCapWidth, kSliderTrackWidth, kSliderTrackWidth, kSliderCapWidth);
        m_pSlider->SetThumbBitmap(&thumb);
        m_pSlider->SetExtraBitmap(&extra);
        if (QWidget* video = m_controls.video)
            video->installEventFilter(this);
    }
    // The same item again resumes where its preview was left.
    int64_t start = 0;
    if (auto it = m_SavedPositions.find(m_nItemId); it != m_SavedPositions.end()) {
        if (it->second.path == clips.front().path)
            start = std::max<int64_t>(it->second.time, 0);
        m_SavedPositions.erase(it);
    }
    m_rtLastScroll = start;
    m_pSlider->SetPos(start);
    ShowPosition(start);
    PlaceSlider();
    EnableStepButtons(false);
    for (QWidget* w : {m_controls.play.data(), m_controls.stop.data()})
        if (w)
            w->setEnabled(true);
    SetFieldsReadOnly(true);
    for (CWnd* w : {m_controls.screenshot.data(), m_controls.browseScreenshots.data()})
        if (w)
            w->EnableWindow(TRUE);
    // A newer choice (a new generation) replaces a build still waiting.
    auto build = [this, clips, start, generation = m_nGeneration] {
        if (generation == m_nGeneration)
            StartPlayer(clips, start);
    };
    if (m_bAwaitingRelease)
        m_fnAfterRelease = std::move(build);
    else
        build();
    return true;
}

void CLibraryPreview::StartPlayer(const std::vector<PreviewClip>& clips, int64_t start)
{
    if (std::all_of(clips.begin(), clips.end(), [](const PreviewClip& c) { return c.duration > 0; })) {
        BuildPlayer(clips, start, true);
        return;
    }
    // A file whose length the library does not know yet is read on the worker first.
    const QString profile = m_view.options.GetFilterProfile();
    const quint64 generation = m_nGeneration;
    m_Analysis.PostFor(
        this,
        [clips, profile](const std::atomic<bool>& cancel) {
            std::vector<std::pair<PreviewClip, std::optional<CMediaTypeChecker>>> read;
            for (const PreviewClip& clip : clips) {
                read.emplace_back(clip, std::nullopt);
                if (clip.duration > 0 || cancel)
                    continue;
                CMediaTypeChecker checker;
                checker.SetProfile(profile);
                HRESULT hr = S_OK;
                if (SUCCEEDED(checker.DetectFileType(clip.path, clip.index, 0, &hr, 1)) && SUCCEEDED(hr)) {
                    checker.ReleaseGraph();
                    read.back().first.duration = checker.GetDuration();
                    read.back().second = std::move(checker);
                }
            }
            return read;
        },
        [this, generation, start](std::vector<std::pair<PreviewClip, std::optional<CMediaTypeChecker>>> read) {
            if (generation != m_nGeneration)
                return;
            std::vector<PreviewClip> known;
            for (auto& [clip, analysis] : read) {
                // The record keeps what was read, unless it learned it meanwhile.
                MediaLibraryItem* record = FindLibraryItemById(m_host.GetLibraryItems(), clip.id);
                if (analysis && record && record->m_strPath == clip.path && record->m_MediaInfo.GetDuration() <= 0)
                    record->m_MediaInfo = *analysis;
                known.push_back(clip);
            }
            m_Clips = known;
            BuildPlayer(known, start, true);
        });
}

void CLibraryPreview::BuildPlayer(const std::vector<PreviewClip>& clips, int64_t start, bool fresh)
{
    if (fresh)
        if (const MediaLibraryItem* first = FindLibraryItemById(m_host.GetLibraryItems(), clips.front().id))
            BuildStreamSelection(*first);
    QVL_TimeLines doc;
    doc.version = 2;
    doc.timelines.resize(1);
    doc.timelines[0].groups.resize(1);
    doc.timelines[0].groups[0].tracks.resize(1);
    QVL_TimeLineTrack& track = doc.timelines[0].groups[0].tracks[0];
    int64_t total = 0;
    for (const PreviewClip& c : clips) {
        QVL_TimeLineClip clip;
        clip.start = 0;
        clip.stop = c.duration;
        clip.src = c.path;
        clip.index = c.index;
        total += std::max<int64_t>(c.duration, 0);
        track.clips.push_back(clip);
    }
    // The streams the window shows chosen, 1-based; 0 for none of a kind.
    if (m_pStreams && m_pStreams->AreStreamsSet()) {
        int active[3];
        m_pStreams->GetActiveStreams(active);
        track.video = active[0] + 1;
        track.audio = active[1] + 1;
        track.text = active[2] + 1;
    }
    m_rtLength = total;
    if (m_pSlider)
        m_pSlider->SetRange(total);
    // The lengths shown are the preview's.
    if (m_siblings.transport)
        m_siblings.transport->Zoom().UpdateDurationText();
    CXTLParser writer;
    // A file whose length cannot be read has nothing to play.
    HRESULT hr = total <= 0 ? E_FAIL : m_strProjectFile.isEmpty() ? E_FAIL
                                                   : writer.WriteXTL(m_strProjectFile, doc, nullptr, true);
    if (FAILED(hr)) {
        g_Logger.Write(u"CVantorelAppView::CreatePreviewPlayer FAILED hr = ").Write(HexResult(hr)).Write(u"\r\n");
        // No track of a file that does not play; nor the one previewed before it.
        if (fresh && m_bGpsShown)
            m_telemetry.InitPreviewGPS(QString());
        emit shown(hr);
        return;
    }
    m_pPlayer = std::make_unique<CMpegPlayerAdv>();
    m_session.ApplyPlayerSettings(m_pPlayer->ViewState(), m_strProjectFile);
    // The record's cameras are shown by the preview's own pair, whatever the opened file shows.
    m_pPlayer->ViewState().cameraPairItem = false;
    m_pPlayer->SetMediaFile(m_strProjectFile, QString(), nullptr);
    m_pPlayer->SetVideoLength(total);
    // The map shows the previewed files' track, on the preview's times; a new stream choice
    // leaves the track as it is.
    if (fresh) {
        const CPerfScope timed("OnMediaLibrarySelChanged_CreatePreviewPlayer_InitGPSParser");
        m_bGpsShown = true;
        m_telemetry.InitPreviewGPS(m_strProjectFile);
    }
    const int64_t from = std::min(start, total);
    const quint64 generation = m_nGeneration;
    QPointer<CLibraryPreview> self(this);
    m_pPlayer->CreateGraphAsync([self, generation, from](HRESULT built) {
        if (self && generation == self->m_nGeneration && self->m_pPlayer)
            self->OnBuilt(built, from);
    });
}

void CLibraryPreview::OnBuilt(HRESULT hr, int64_t start)
{
    if (FAILED(hr)) {
        // The view stays in the preview state without a picture.
        g_Logger.Write(u"CVantorelAppView::CreatePreviewPlayer FAILED hr = ").Write(HexResult(hr)).Write(u"\r\n");
        emit shown(hr);
        return;
    }
    m_bShown = false;
    const CMpegPlayerAdv* watched = m_pPlayer.get();
    QPointer<CLibraryPreview> self(this);
    const auto reached = [self, watched](LONG state) {
        if (!self || self->m_pPlayer.get() != watched || self->m_bShown)
            return;
        if (state == DSUtils::CDSPlayer::StatePaused || state == DSUtils::CDSPlayer::StateRunning) {
            self->m_bShown = true;
            emit self->shown(S_OK);
        }
    };
    m_pPlayer->SetStateHandler(reached);
    if (CWnd* video = m_controls.video; video && m_pPlayer->HasVideo()) {
        video->show();
        m_bHidVideo = false;
        if (SUCCEEDED(m_pPlayer->AttachVideoWindow(WindowHandle(video), 0)))
            m_pPlayer->RepositionVideo();
    } else if (video) {
        // No picture chosen: the last one does not stay on screen.
        video->hide();
        m_bHidVideo = true;
    }
    m_pPlayer->SetCallback(this);
    ApplyVolume();
    // The stopped graph takes the seek before its first pause: its first picture is the start's.
    {
        const CPerfScope timed("OnMediaLibrarySelChanged_CreatePreviewPlayer_SetPosition");
        m_pPlayer->SetPositionDirect(start, true);
    }
    if (m_bRunWhenBuilt) {
        m_bRunWhenBuilt = false;
        m_pPlayer->Run(FALSE);
    } else {
        const CPerfScope timed("OnMediaLibrarySelChanged_CreatePreviewPlayer_Pause");
        m_pPlayer->Pause(FALSE);
    }
    SetFieldsReadOnly(true);
    ShowCameraState();
    UpdateLibraryButtons();
    PlaceSlider();
    // A graph that settled during its build told nobody, and a pause of it changes nothing.
    reached(m_pPlayer->ReachedState());
}

bool CLibraryPreview::GetShownPicture(engine::ScreenshotSource& source)
{
    if (!m_pPlayer || m_Clips.empty())
        return false;
    // The clip under the preview's position, and the time within it.
    int64_t t = std::max<int64_t>(GetPosition(), 0);
    size_t i = 0;
    for (; i + 1 < m_Clips.size() && t >= m_Clips[i].duration; ++i)
        t -= std::max<int64_t>(m_Clips[i].duration, 0);
    const PreviewClip& clip = m_Clips[i];
    source.file = clip.path;
    source.indexFile = clip.index;
    source.position = t;
    if (const MediaLibraryItem* item = FindLibraryItemById(m_host.GetLibraryItems(), clip.id))
        source.fileType = item->m_MediaInfo.GetFileType();
    if (m_pStreams && m_pStreams->AreStreamsSet())
        source.videoStream = m_pStreams->GetActiveStreamIndex(0);
    return true;
}

void CLibraryPreview::DropPlayer()
{
    ++m_nGeneration;
    m_bTwin = false;
    // Stopped and released on its own worker: deleting it here would wait for its threads.
    m_session.LetGo(std::move(m_pPlayer));
}

void CLibraryPreview::DestroyPreviewPlayer()
{
    ++m_nGeneration;
    m_Analysis.Cancel();
    m_view.window.KillTimer(TIMER_LIBRARY_PREVIEW);
    const bool had = m_pPlayer || !m_strProjectFile.isEmpty();
    {
        // Stopped and deleted on its own worker: the UI thread only hands it over.
        const CPerfScope stop("DestroyPreviewPlayer_Stop");
        const CPerfScope remove("DestroyPreviewPlayer_delete");
        m_session.LetGo(std::move(m_pPlayer));
    }
    if (!m_strProjectFile.isEmpty()) {
        QFile::remove(m_strProjectFile);
        m_strProjectFile.clear();
    }
    m_bPlaying = false;
    m_bEnded = false;
    m_bRunWhenBuilt = false;
    m_bStreamsPending = false;
    m_rtLength = 0;
    m_Clips.clear();
    m_nPlayedId = -1;
    if (m_pSlider)
        m_pSlider->hide();
    if (std::exchange(m_bGpsShown, false))
        m_telemetry.EndPreviewGPS();
    if (!had)
        return;
    if (m_siblings.transport)
        m_siblings.transport->Zoom().UpdateDurationText();
    UpdatePlayButtons(false);
    // The transport goes back to the edited file; without one it has nothing to act on.
    const bool fileLoaded = m_siblings.opening.IsFileLoaded();
    EnableStepButtons(fileLoaded);
    for (QWidget* w : {m_controls.play.data(), m_controls.stop.data()})
        if (w)
            w->setEnabled(fileLoaded);
    SetFieldsReadOnly(false);
    EndCameraState();
    m_cameras.SetPreviewedItem(-1);
    m_cameras.UpdateCameraButtons();
    // Without a file in editing there is no picture left to take.
    if (CWnd* shot = m_controls.screenshot; shot && !m_siblings.opening.IsFileLoaded())
        shot->EnableWindow(FALSE);
    if (std::exchange(m_bHidVideo, false) && m_siblings.opening.IsFileLoaded())
        if (CWnd* video = m_controls.video)
            video->show();
    // The command goes back to the edited file's streams.
    delete m_pStreams.data();
    const CWorkspaceStreamChoice* streams = m_siblings.streamChoice.get();
    const CDialogStreamSelection* edited = streams ? streams->StreamSelection() : nullptr;
    m_menus.EnableMenuItem(kEditMenu, ID_STREAM_SELECTION, edited && edited->AreStreamsSet());
}

void CLibraryPreview::StartLibraryPreview()
{
    if (!m_pPlayer)
        return;
    m_bEnded = false;
    if (IsBuilt()) {
        // Play at the end starts the item again.
        if (m_rtLength > 0 && m_pPlayer->GetPosition() >= m_rtLength)
            m_pPlayer->SetPositionDirect(0, true);
        m_pPlayer->Run(FALSE);
    } else {
        m_bRunWhenBuilt = true;
    }
    UpdatePlayButtons(true);
    m_bPlaying = true;
    m_view.window.SetTimer(TIMER_LIBRARY_PREVIEW, kTickMs);
}

void CLibraryPreview::StopLibraryPreview()
{
    if (!m_pPlayer)
        return;
    m_view.window.KillTimer(TIMER_LIBRARY_PREVIEW);
    m_bRunWhenBuilt = false;
    if (IsBuilt())
        m_pPlayer->Pause(FALSE);
    m_bPlaying = false;
    UpdatePlayButtons(false);
}

void CLibraryPreview::OnPlay()
{
    // The previewed tile alone is selected: what plays is what the grid shows chosen.
    if (CMediaLibraryCtrlThumbnails* grid = m_host.GetLibraryGrid()) {
        grid->SelectItemsById({m_nItemId});
        grid->viewport()->update();
    }
    StartLibraryPreview();
}

void CLibraryPreview::OnPause()
{
    StopLibraryPreview();
}

void CLibraryPreview::OnStop()
{
    if (!m_pPlayer)
        return;
    m_view.window.KillTimer(TIMER_LIBRARY_PREVIEW);
    m_bRunWhenBuilt = false;
    if (IsBuilt()) {
        m_pPlayer->Pause(FALSE);
        m_pPlayer->SetPositionDirect(0, true);
    }
    if (m_pSlider)
        m_pSlider->SetPos(0);
    m_rtLastScroll = 0;
    ShowPosition(0);
    UpdatePlayButtons(false);
    m_bPlaying = false;
}

void CLibraryPreview::OnTimerTick()
{
    if (!m_pPlayer) {
        m_bEnded = false;
        m_view.window.KillTimer(TIMER_LIBRARY_PREVIEW);
        return;
    }
    // A graph being built again (another stream, the second camera) has no position yet.
    if (!IsBuilt())
        return;
    const int64_t position = m_pPlayer->GetPosition();
    if (m_pSlider)
        m_pSlider->SetPos(position);
    // A move of the slider is measured from where the preview now stands: a click back at the
    // start after playing seeks there.
    m_rtLastScroll = position;
    ShowPosition(position);
    if (!m_bEnded)
        return;
    const CPerfScope timed("Switching");
    m_bEnded = false;
    m_view.window.KillTimer(TIMER_LIBRARY_PREVIEW);
    CMediaLibraryCtrlThumbnails* grid = m_host.GetLibraryGrid();
    std::vector<int> selected;
    if (grid)
        grid->GetSelectedItems(selected);
    const MediaLibraryItem* next =
        selected.size() == 1 && selected.front() + 1 < grid->GetWorkingCount() ? grid->GetLibraryItem(selected.front() + 1) : nullptr;
    if (!next) {
        StopLibraryPreview();
        return;
    }
    // The library plays its items one after another until the last one ends.
    grid->SelectItemsById({next->m_nId});
    grid->viewport()->update();
    {
        const CPerfScope stop("Switching_Stop");
        m_pPlayer->Stop(TRUE);
    }
    const int32_t ended = m_nItemId;
    {
        const CPerfScope change("Switching_SetNewFile");
        PreviewMediaLibrarySelection();
    }
    // An item played to its end starts from its beginning when it is previewed again.
    m_SavedPositions.erase(ended);
    const CPerfScope play("Switching_PlayMediaLibraryPreview");
    StartLibraryPreview();
}

bool CLibraryPreview::OnLibraryPreviewScroll(WPARAM, LPARAM lParam)
{
    const HWND sender = LParamToHwnd(lParam);
    if (m_pPlayer && sender) {
        // The volume follows the slider in whichever player is active.
        auto* volume = m_view.controls.Volume().get();
        if (volume && volume->GetSafeHwnd() == sender)
            ApplyVolume();
    }
    if (!m_pSlider || m_pSlider->GetSafeHwnd() != sender)
        return false;
    if (!m_pPlayer)
        return true;
    const int64_t position = m_pSlider->GetPos();
    // A move of less than 10 ms is not worth a seek of the graph; it is still where the next
    // move is measured from.
    if (std::llabs(position - m_rtLastScroll) >= kMinSeekStep) {
        if (IsBuilt())
            m_pPlayer->SetPositionDirect(position, true);
        ShowPosition(position);
        if (QWidget* video = m_controls.video)
            video->update();
    }
    m_rtLastScroll = position;
    return true;
}

void CLibraryPreview::MoveTo(int64_t t)
{
    if (!IsBuilt())
        return;
    t = std::clamp<int64_t>(t, 0, std::max<int64_t>(m_rtLength, 0));
    m_pPlayer->SetPositionDirect(t, true);
    if (m_pSlider)
        m_pSlider->SetPos(t);
    ShowPosition(t);
    m_rtLastScroll = t;
}

void CLibraryPreview::StorePosition()
{
    if (IsBuilt() && m_nItemId >= 0 && !m_Clips.empty())
        m_SavedPositions[m_nItemId] = {m_Clips.front().path, std::max<int64_t>(m_pPlayer->GetPosition(), 0)};
}

void CLibraryPreview::ForgetItems(const std::set<int32_t>& ids)
{
    for (int32_t id : ids)
        m_SavedPositions.erase(id);
}

void CLibraryPreview::UpdateLibraryButtons()
{
    CMediaLibraryCtrlThumbnails* grid = m_host.GetLibraryGrid();
    std::vector<int> selected;
    if (grid)
        grid->GetSelectedItems(selected);
    const bool graph = IsBuilt() || m_session.IsGraphCreated();
    if (QWidget* link = m_controls.linkSecondCamera)
        link->setEnabled(graph && selected.size() == 1);
}

bool CLibraryPreview::IsRunning() const
{
    return IsBuilt() && m_pPlayer->GetGraphState(0) == DSUtils::CDSPlayer::StateRunning;
}

void CLibraryPreview::Seek(int64_t time)
{
    if (IsBuilt())
        m_pPlayer->SetPositionDirect(time, true);
}

int64_t CLibraryPreview::GetPosition()
{
    return IsBuilt() ? m_pPlayer->GetPosition() : 0;
}

void CLibraryPreview::SetVolume(int level)
{
    if (IsBuilt())
        m_pPlayer->SetVolume(level);
}

void CLibraryPreview::ApplyVolume()
{
    CWorkspaceTransport* transport = m_siblings.transport.get();
    if (!IsBuilt() || !transport)
        return;
    CViewNavigation& nav = transport->Navigation();
    // The slider is the one level: Mute puts it at 0, and a drag up from 0 plays before the
    // workspace has noted that Mute is off.
    int level = nav.IsMuted() ? 0 : nav.GetVolumeLevel();
    if (auto* volume = m_view.controls.Volume().get())
        level = volume->GetPos();
    m_pPlayer->SetVolume(level);
}

void CLibraryPreview::OnPlayerEvent(int event)
{
    if (event == 2 && m_pPlayer)
        m_bEnded = true;
}

void CLibraryPreview::UpdatePlayButtons(bool playing)
{
    if (CWnd* play = m_controls.play)
        play->setVisible(!playing);
    if (CWnd* pause = m_controls.pause)
        pause->setVisible(playing);
}

void CLibraryPreview::EnableStepButtons(bool enable)
{
    // The transport buttons that step by frames: a preview has no timeline to step on.
    for (QWidget* w : m_controls.stepButtons)
        if (w)
            w->setEnabled(enable);
}

void CLibraryPreview::ShowPosition(int64_t t)
{
    // The previewed file's own pictures, not the edited timeline's: the picture that holds t
    // and its number in its second.
    m_Frames.SetFrameDuration(IsBuilt() ? GetFrameDuration() : 0);
    if (CWorkspaceTransport* transport = m_siblings.transport.get())
        transport->Navigation().ShowPreviewPosition(m_Frames.Snap(t), m_Frames);
}

void CLibraryPreview::PlaceSlider()
{
    QWidget* video = m_controls.video;
    // In full screen the picture is on a window of its own and the layout puts the slider on
    // the control strip.
    if (!m_pSlider || !video || !m_host.LibraryWindow()->isAncestorOf(video))
        return;
    // Along the bottom of the picture, over it.
    const int height = std::max(m_pSlider->GetBitmapHeight(), kSeekChannelHeight);
    const QPoint topLeft = video->mapTo(m_host.LibraryWindow(), QPoint(0, std::max(video->height() - height, 0)));
    m_pSlider->setGeometry(topLeft.x(), topLeft.y(), std::max(video->width(), 1), height);
    m_pSlider->raise();
}

void CLibraryPreview::ShowSliderAt(QPoint point)
{
    QWidget* video = m_controls.video;
    if (!IsPreviewing() || !m_pSlider || m_pSlider->isVisible() || !video || !m_host.LibraryWindow()->isAncestorOf(video))
        return;
    PlaceSlider();
    if (!m_pSlider->geometry().contains(video->mapTo(m_host.LibraryWindow(), point)))
        return;
    m_pSlider->show();
    m_pSlider->raise();
    // Gone again unless the mouse goes on over it.
    m_pSlider->StartAutoHideTimer();
}

bool CLibraryPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_controls.video.data() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        PlaceSlider();
        if (IsBuilt())
            m_pPlayer->RepositionVideo();
    } else if (watched == m_controls.video.data() && event->type() == QEvent::MouseMove) {
        ShowSliderAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    return QObject::eventFilter(watched, event);
}
