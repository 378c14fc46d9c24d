// The open file's streams: their analysis, the stream selection window and the choice carried
// between files, the frame-accuracy decision, and the Windows Media index check and repair.
#include "WorkspaceStreamChoice.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "app/AppGlobals.h"
#include "ViewCameras.h"
#include "CommandTable.h"
#include "ViewControlSet.h"
#include "ViewOpenedFile.h"
#include "FrameMenuItems.h"
#include "WorkspaceLayout.h"
#include "ViewFrameAccuracy.h"
#include "ViewLibrary.h"
#include "CameraLinks.h"
#include "ViewMenus.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "ViewTelemetry.h"
#include "PreviewSession.h"
#include "StreamChange.h"
#include "WorkspaceCommands.h"
#include "WorkspaceOpening.h"
#include "WindowsMediaRepair.h"
#include "SaveDialogTypes.h"
#include "app/VantorelApp.h"
#include "controls/MessageBoxes.h"
#include "dialogs/FrameAccuracyCapability.h"
#include "dialogs/StreamSelection.h"
#include "media/DSUtils.h"
#include "media/FileTypeDetection.h"
#include "media/MediaTypeChecker.h"
#include "media/ProfileParser.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/win/Menu.h"
#include "player/MpegPlayer.h"

namespace {

// A "timelines" file described from the library's analyses of its sources, none probed again;
// null when it is no such file or a source of it is not in the library. On the analysis worker.
std::shared_ptr<CMediaTypeChecker> AnalyseTimelineFile(const QString& path,
                                                       const std::vector<std::shared_ptr<const CMediaTypeChecker>>& library,
                                                       const std::atomic<bool>& cancel)
{
    if (cancel || library.empty() || DetectTypeBySignature(path) != MFT_TIMELINES)
        return nullptr;
    std::vector<const CMediaTypeChecker*> known;
    // A record that knows only its file's type cannot stand in for an analysis of it.
    for (const auto& analysis : library)
        if (analysis->GetTotalStreamCount() > 0)
            known.push_back(analysis.get());
    auto timeline = std::make_shared<CMediaTypeChecker>();
    timeline->SetProfile(g_EngineProfile.Get());
    return timeline->CheckTimelineFile(path, known, 1) ? timeline : nullptr;
}

// Every stream of the file, on the analysis worker. The analysis itself cannot be interrupted:
// a cancel drops its answer.
std::shared_ptr<CMediaTypeChecker> AnalyseFile(const QString& path, const std::atomic<bool>& cancel)
{
    if (cancel)
        return nullptr;
    HRESULT hr = E_FAIL;
    auto analysis = std::make_shared<CMediaTypeChecker>(path, 0, &hr, g_EngineProfile.Get(),
                                                        QString(), 0, 1);
    analysis->ReleaseGraph();
    return FAILED(hr) ? nullptr : analysis;
}

} // namespace

QAction* CheckableControlItem(CViewMenus& menus, UINT id)
{
    QAction* a = menus.Items().Item(kControlMenu, id);
    if (a)
        a->setCheckable(true);
    return a;
}

CWorkspaceStreamChoice::CWorkspaceStreamChoice(Siblings editing, ViewParts view)
    : m_siblings(std::move(editing)), m_view(std::move(view)), m_fnAnalyse(AnalyseFile)
{
    m_view.accuracy.OnFrameAccuracyRecheck(this, [this](bool tellUser) { DecideFrameAccuracy(tellUser, false); });
    m_pRepair = std::make_unique<CWindowsMediaRepair>(
        &m_view.owner, [this] { return m_view.openedFile.GetInputFileName(); },
        [this](const QString& path, bool inPlace) { OpenRepairedFile(path, inPlace); }, this);
    connect(&m_siblings.opening, &CWorkspaceOpening::opened, this, [this](bool ok) {
        const QString damaged = std::exchange(m_strReplacedFile, QString());
        const QString repaired = std::exchange(m_strReplacingFile, QString());
        // The damaged file leaves the library, and its tab with it, once its copy is open.
        // After the tabs took the new file in: its tab is the live one by then.
        if (ok && !damaged.isEmpty() && m_siblings.opening.InputFile() == repaired && m_siblings.dropReplacedFile)
            QTimer::singleShot(0, this, [this, damaged] { m_siblings.dropReplacedFile(damaged); });
    });
    connect(m_pRepair.get(), &CWindowsMediaRepair::indexCheckDone, this, &CWorkspaceStreamChoice::indexCheckDone);
    // A cancelled index question gives the open up: nothing of the file stays open.
    connect(m_pRepair.get(), &CWindowsMediaRepair::openAbandoned, this, [this] {
        m_siblings.opening.CloseMediaFile();
        m_view.owner.setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

CWorkspaceStreamChoice::~CWorkspaceStreamChoice()
{
    // The job threads go first (declared last): a running analysis is cancelled, not awaited.
    delete m_pStreams.data();
    // An add waiting for its file's check goes on without it.
    m_pRepair.reset();
}

void CWorkspaceStreamChoice::BindCommands(CCommandTable& table)
{
    table.Bind(this, ID_FRAME_ACCURACY, [this] { OnFrameAccuracy(); });
    table.Bind(this, ID_STREAM_SELECTION, [this] { OnStreamSelectionCommand(); });
    table.Bind(this, ID_REPAIR_WINDOWS_MEDIA, [this] { RepairCurrentFile(); });
}

// ---- Analysis and stream selection ----

void CWorkspaceStreamChoice::OnFileOpened()
{
    StartAnalysis();
    StartIndexCheck();
}

void CWorkspaceStreamChoice::StartAnalysis()
{
    m_bAccuracyPending = true;
    // A camera pair's stream window lists the partner's picture too.
    QString front, rear, partner;
    const QString path = m_view.openedFile.GetInputFileName();
    if (m_view.cameras.GetCameraPairFiles(front, rear))
        partner = front == path ? rear : front;
    // Copies: the library may change while the worker reads them.
    std::vector<std::shared_ptr<const CMediaTypeChecker>> library;
    for (const MediaLibraryItem* item : m_view.library.GetLibraryItems())
        if (item)
            library.push_back(std::make_shared<const CMediaTypeChecker>(item->m_MediaInfo));
    m_analysisWorker.PostFor(
        this, [analyse = m_fnAnalyse, path, partner, library = std::move(library)](const std::atomic<bool>& cancel) {
            auto own = AnalyseTimelineFile(path, library, cancel);
            if (!own)
                own = analyse(path, cancel);
            auto other = own && !partner.isEmpty() && !cancel ? analyse(partner, cancel) : nullptr;
            return std::pair {own, other};
        },
        [this, partner](std::pair<std::shared_ptr<CMediaTypeChecker>, std::shared_ptr<CMediaTypeChecker>> analyses) {
            m_pPartnerAnalysis = std::move(analyses.second);
            m_strPartner = m_pPartnerAnalysis ? partner : QString();
            OnAnalysed(std::move(analyses.first));
        });
}

void CWorkspaceStreamChoice::OnAnalysed(std::shared_ptr<CMediaTypeChecker> analysis)
{
    if (!m_siblings.opening.IsFileLoaded()) {
        AccuracyDecided();
        return;
    }
    m_pAnalysis = std::move(analysis);
    CMediaType video;
    m_view.menus.SetFileIsAvc(m_pAnalysis && SUCCEEDED(m_pAnalysis->GetStreamMediaType(kStreamVideo, 0, &video))
                            && DSUtils::IsAVCSubtype(video.subtype));
    // The player only learnt the file's type; the library's row needs its streams.
    if (m_pAnalysis)
        m_view.library.SetLibraryItemAnalysis(m_view.openedFile.GetInputFileName(), *m_pAnalysis);
    BuildStreamSelection();
    DecideFrameAccuracy(false, true);
}

void CWorkspaceStreamChoice::OnFileClosed()
{
    m_analysisWorker.Cancel();
    m_accuracyWorker.Cancel();
    m_bAccuracyPending = false;
    m_fnAfterAccuracy = nullptr;
    m_bAnnounceStreams = false;
    m_bKeptAccuracyMark.reset();
    m_pAnalysis.reset();
    m_view.menus.SetFileIsAvc(false);
    m_pPartnerAnalysis.reset();
    m_strPartner.clear();
    m_CarriedStreams.reset();
    m_nCarryBuilds = 0;
    DropStreamSelection();
    m_view.telemetry.SetGpsStreamChosen(false);
    m_pRepair->OnOpenFileClosed();
    m_view.menus.EnableMenuItem(kControlMenu, ID_FRAME_ACCURACY, false);
    m_view.menus.EnableMenuItem(kEditMenu, ID_STREAM_SELECTION, false);
}

void CWorkspaceStreamChoice::KeepFrameAccuracyMark(bool checked)
{
    m_bKeptAccuracyMark = checked;
    m_bPreviewProjectOpened = true;
    if (QAction* item = CheckableControlItem(m_view.menus, ID_FRAME_ACCURACY)) {
        item->setEnabled(false);
        item->setChecked(checked);
    }
}

void CWorkspaceStreamChoice::DropStreamSelection()
{
    if (m_pStreams && m_pStreams->AreStreamsSet()) {
        m_LeftStreams = m_pStreams->GetStreamChoice();
        m_strLeftStreamsOf = m_strStreamsOf;
    }
    delete m_pStreams.data();
    m_strStreamsOf.clear();
}

std::optional<StreamChoice> CWorkspaceStreamChoice::StreamChoiceOf(const QString& path) const
{
    if (path.isEmpty())
        return std::nullopt;
    if (m_pStreams && m_pStreams->AreStreamsSet() && m_strStreamsOf == path)
        return m_pStreams->GetStreamChoice();
    if (m_LeftStreams && m_strLeftStreamsOf == path)
        return m_LeftStreams;
    return std::nullopt;
}

std::optional<StreamChoice> CWorkspaceStreamChoice::PreviewStreamsOf(const QString& path) const
{
    std::optional<StreamChoice> choice = StreamChoiceOf(path);
    QString front, rear;
    if (choice && m_view.cameras.GetCameraPairFiles(front, rear) && (front == path || rear == path))
        choice->active[kStreamVideo] = -1;
    return choice;
}

void CWorkspaceStreamChoice::TakePlayerStreams(const QString& path, int video, int audio)
{
    const std::optional<StreamChoice> asked = PreviewStreamsOf(path);
    if (!asked)
        return;
    // Only a stream beyond the player's is replaced: none chosen stays none.
    const auto taken = [](int chosen, int player) { return chosen > player ? player : chosen; };
    const int v = taken(asked->active[kStreamVideo], video), a = taken(asked->active[kStreamAudio], audio);
    if (v == asked->active[kStreamVideo] && a == asked->active[kStreamAudio])
        return;
    if (m_pStreams && m_pStreams->AreStreamsSet() && m_strStreamsOf == path) {
        int active[3];
        m_pStreams->GetActiveStreams(active);
        m_pStreams->SetActiveStreams(asked->active[kStreamVideo] < 0 ? active[kStreamVideo] : v, a, active[kStreamText]);
    } else if (m_LeftStreams && m_strLeftStreamsOf == path) {
        if (asked->active[kStreamVideo] >= 0)
            m_LeftStreams->active[kStreamVideo] = v;
        m_LeftStreams->active[kStreamAudio] = a;
    }
}

void CWorkspaceStreamChoice::BuildStreamSelection()
{
    DropStreamSelection();
    if (!m_pAnalysis)
        return;
    m_pStreams = new CDialogStreamSelection(&m_view.owner);
    const QString path = m_view.openedFile.GetInputFileName();
    m_strStreamsOf = path;
    QString front, rear;
    // The pair's front and rear records of the library name the two cameras; a partner found
    // beside the file and not in the library yet, the camera pair on screen.
    const MediaLibraryList& list = m_view.library.GetLibraryItems();
    const MediaLibraryItem* record = FindLibraryItemByName(list, path);
    const MediaLibraryItem* frontRecord = GetCameraRecord(list, record, 1);
    const MediaLibraryItem* rearRecord = GetCameraRecord(list, record, 2);
    if (frontRecord && rearRecord) {
        front = frontRecord->m_strPath;
        rear = rearRecord->m_strPath;
    }
    const bool pair = m_pPartnerAnalysis && ((frontRecord && rearRecord) || m_view.cameras.GetCameraPairFiles(front, rear)) &&
                      (front == path || rear == path) && (front == m_strPartner || rear == m_strPartner);
    if (pair)
        m_pStreams->SetStreams(StreamSelectionForCameraPair(*m_pAnalysis, path, *m_pPartnerAnalysis, m_strPartner, front == path));
    else
        m_pStreams->SetStreams(StreamSelectionFromAnalysis(*m_pAnalysis, path));
    // A choice in the window goes to the preview: subtitles at once, picture and sound once closed.
    m_pStreams->SetChangeHandler([this](int kind, int oldIndex, int newIndex) { OnStreamChoiceChanged(kind, oldIndex, newIndex); });
    // The window makes the default choice as it is made; it stays hidden until asked for.
    m_pStreams->CreateModeless();
    m_pStreams->hide();
    m_siblings.streamChange->ShowChoiceIn(*m_pStreams);
    ApplyCarriedStreams();
    // The preview shows the window's subtitle stream from the open on: GPS data may be chosen.
    m_view.telemetry.SetGpsStreamChosen(IsGPSSubtitleStream(kStreamText, m_pStreams->GetActiveStreamIndex(kStreamText)));
    // The file's library tile is there by now, and the map may stand beside it.
    m_view.layout.RecalcLayout();
    m_view.menus.EnableMenuItem(kEditMenu, ID_STREAM_SELECTION, m_pStreams->AreStreamsSet());
    m_siblings.updateMovieInformation();
}

void CWorkspaceStreamChoice::CarryStreamChoice(const StreamChoice& choice)
{
    m_CarriedStreams = choice;
    m_nCarryBuilds = 2;
    // The file's streams may be listed already.
    if (m_pStreams && m_pStreams->AreStreamsSet())
        ApplyCarriedStreams();
}

void CWorkspaceStreamChoice::ApplyCarriedStreams()
{
    if (!m_CarriedStreams || !m_pStreams || !m_pStreams->AreStreamsSet())
        return;
    int before[3];
    m_pStreams->GetActiveStreams(before);
    m_pStreams->ApplyStreamChoice(*m_CarriedStreams);
    int after[3];
    m_pStreams->GetActiveStreams(after);
    bool reopens = false;
    for (int kind = 0; kind < 3; ++kind)
        if (after[kind] != before[kind]) {
            reopens = reopens || kind != kStreamText;
            OnStreamChoiceChanged(kind, before[kind], after[kind]);
        }
    // The re-open on the carried picture or sound lists the streams again: that window takes
    // the kept streams too, and no further change follows. A subtitle alone re-opens nothing,
    // so no later window may take the choice again over the user's.
    if (!reopens || --m_nCarryBuilds <= 0) {
        m_CarriedStreams.reset();
        m_nCarryBuilds = 0;
    }
}

std::optional<QVL_PreviewStreams> CWorkspaceStreamChoice::ProjectPreviewStreams() const
{
    if (!m_pStreams || !m_pStreams->AreStreamsSet())
        return std::nullopt;
    int active[3];
    m_pStreams->GetActiveStreams(active);
    return QVL_PreviewStreams {active[0], active[1], active[2]};
}

void CWorkspaceStreamChoice::OnStreamChoiceChanged(int kind, int oldIndex, int newIndex)
{
    m_siblings.streamChange->OnPanelChoice(m_pStreams, kind, newIndex);
    UpdateGPSStreamChosen(kind, oldIndex, newIndex);
}

bool CWorkspaceStreamChoice::IsGPSSubtitleStream(int kind, int index) const
{
    if (kind != kStreamText || index < 0 || !m_pAnalysis)
        return false;
    const int own = m_pAnalysis->GetStreamCount(kStreamText);
    if (index < own) {
        CMediaType type;
        return SUCCEEDED(m_pAnalysis->GetStreamMediaType(kStreamText, index, &type)) && DSUtils::IsGPSDataSubtype(type.subtype);
    }
    const int side = index - own;
    return side < m_pAnalysis->GetExtraStringCount() && IsNmeaFile(m_pAnalysis->GetExtraString(side));
}

void CWorkspaceStreamChoice::UpdateGPSStreamChosen(int kind, int oldIndex, int newIndex)
{
    if (kind != kStreamText)
        return;
    // The telemetry lays the panes out again when the map comes or goes with the flag.
    if (IsGPSSubtitleStream(kind, oldIndex) || IsGPSSubtitleStream(kind, newIndex))
        m_view.telemetry.SetGpsStreamChosen(IsGPSSubtitleStream(kind, newIndex));
}

engine::ChosenStreams CWorkspaceStreamChoice::ChosenStreams() const
{
    engine::ChosenStreams chosen;
    const CMpegPlayerAdv* player = m_siblings.session.Player();
    std::vector<int32_t>* lists[3] = {&chosen.video, &chosen.audio, &chosen.text};
    if (m_pStreams && m_pStreams->AreStreamsSet()) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<tagSTREAMSELECTIONINFO*> records;
            m_pStreams->GetStreamsOfType(kind, records);
            // A camera pair's other file is no stream of this one: its output goes beside.
            int32_t own = 0;
            bool partnerKept = false;
            for (const tagSTREAMSELECTIONINFO* r : records) {
                if (!r->strFile.isEmpty()) {
                    // A side file's row is no stream of the source: side files go along as files.
                    partnerKept = partnerKept || (kind == 0 && r->bEditing);
                    continue;
                }
                if (r->bEditing)
                    lists[kind]->push_back(own);
                ++own;
            }
            if (partnerKept && lists[kind]->empty() && own > 0)
                lists[kind]->push_back(0);
        }
    } else if (player) {
        if (player->HasVideo())
            chosen.video = {0};
        if (player->HasAudio())
            chosen.audio = {0};
    }
    // A panel that lists no subtitle streams left them to the player: the first one goes
    // along, as it shows it. One that lists them has the user's ticks, none ticked included.
    const bool panelListsText = m_pStreams && m_pStreams->AreStreamsSet() && m_pStreams->HasStreamsOfType(2);
    if (chosen.text.empty() && !panelListsText && m_pAnalysis && m_pAnalysis->GetSubtitleStreamCount() > 0)
        chosen.text = {0};
    return chosen;
}

int CWorkspaceStreamChoice::ActiveOwnStream(int kind) const
{
    if (!m_pStreams || !m_pStreams->AreStreamsSet())
        return -1;
    const int active = m_pStreams->GetActiveStreamIndex(kind);
    std::vector<tagSTREAMSELECTIONINFO*> records;
    m_pStreams->GetStreamsOfType(kind, records);
    if (active < 0 || active >= int(records.size()) || !records[size_t(active)]->strFile.isEmpty())
        return -1;
    return int(std::count_if(records.begin(), records.begin() + active,
                             [](const tagSTREAMSELECTIONINFO* r) { return r->strFile.isEmpty(); }));
}

void CWorkspaceStreamChoice::OnStreamSelectionCommand()
{
    // The menu's window lists every stream for editing, whatever type a save dialog chose.
    if (m_pStreams && m_pStreams->AreStreamsSet())
        m_pStreams->ApplyStreamPreset(1, StreamPreset {}, false);
    OnStreamSelection();
}

void CWorkspaceStreamChoice::OnStreamSelection()
{
    if (!m_pStreams || !m_pStreams->AreStreamsSet())
        return;
    auto enabledVideo = [&] {
        std::vector<int> out;
        std::vector<tagSTREAMSELECTIONINFO*> records;
        m_pStreams->GetStreamsOfType(0, records);
        for (int i = 0; i < int(records.size()); ++i)
            if (records[size_t(i)]->bEditing)
                out.push_back(i);
        return out;
    };
    const std::vector<int> before = enabledVideo();
    // A pair's window shows the camera the tabs chose.
    QString front, rear;
    if (m_view.cameras.GetCameraPairFiles(front, rear))
        m_siblings.streamChange->ShowChoiceIn(*m_pStreams);
    const StreamChoice chosenBefore = m_pStreams->GetStreamChoice();
    m_pStreams->DoModal();
    // Another set of video streams may be cut differently.
    if (m_pStreams && enabledVideo() != before)
        DecideFrameAccuracy(true, false);
    if (m_pStreams) {
        const StreamChoice chosen = m_pStreams->GetStreamChoice();
        if (chosen.active != chosenBefore.active || chosen.enabled != chosenBefore.enabled)
            emit streamChoiceChanged();
    }
    m_siblings.updateMovieInformation();
}

void CWorkspaceStreamChoice::DecideFrameAccuracy(bool tellUser, bool announce)
{
    if (!m_pAnalysis) {
        // Nothing to decide on: the item keeps what it shows.
        AccuracyDecided();
        return;
    }
    // The format encoder reads the file: it answers on a thread of its own.
    auto video = std::make_shared<CMediaType>();
    FrameAccuracyQuery q;
    q.path = m_view.openedFile.GetInputFileName();
    q.trimAccuracyMode = m_view.options.Get().DefaultTrimmAccuracyMode;
    q.preferredDecoders = m_view.accuracy.Page().GetPreferredCodecs(true);
    q.preferredEncoders = m_view.accuracy.Page().GetPreferredCodecs(false);
    q.workFolder = GetModuleDataFolder();
    const std::vector<int32_t> chosen = ChosenStreams().video;
    if (!chosen.empty() && SUCCEEDED(m_pAnalysis->GetStreamMediaType(0, chosen.front(), video.get()))) {
        q.video = video.get();
        q.codecName = m_pAnalysis->GetStreamName(chosen.front(), 0);
    }
    m_bAnnounceStreams = m_bAnnounceStreams || announce;
    m_bAccuracyPending = true;
    m_accuracyWorker.PostFor(
        this, [q, video](const std::atomic<bool>&) { return ::DecideFrameAccuracy(q); },
        [this, tellUser](const FrameAccuracyDecision& d) { ApplyFrameAccuracy(d, tellUser); });
}

void CWorkspaceStreamChoice::ApplyFrameAccuracy(const FrameAccuracyDecision& d, bool tellUser)
{
    // The save waiting for this runs after the notice below, if any.
    const auto decided = qScopeGuard([this] { AccuracyDecided(); });
    QAction* item = CheckableControlItem(m_view.menus, ID_FRAME_ACCURACY);
    if (!item)
        return;
    const bool offered = d.offered && !m_bPreviewProjectOpened;
    item->setEnabled(offered);
    item->setChecked(m_bKeptAccuracyMark ? d.offered && *m_bKeptAccuracyMark : offered && d.checked);
    // The grayed item says why, when the pointer rests on it.
    for (QObject* holder : item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(holder))
            menu->setToolTipsVisible(true);
    item->setToolTip(d.reason);
    item->setStatusTip(d.reason);
    // The smart-mode page lists the codecs the cut would use and the encoder's report.
    m_view.accuracy.Page().FillFileCodecs(d.checked ? d.codecs : std::vector<tagCODECENTRY>());
    m_view.accuracy.Page().SetReport(d.report);
    m_view.accuracy.Page().ShowReport();
    if (std::exchange(m_bAnnounceStreams, false))
        emit streamsReady();
    // As the check's other messages, told when the user turns the mode on or chooses other
    // streams, not in the middle of an open.
    if (tellUser && item->isChecked() && !d.levelWarning.isEmpty())
        ShowOkBox(&m_view.owner, d.levelWarning, kCaptionLong);
    if (!tellUser || d.message.isEmpty())
        return;
    if (d.askPreferences) {
        CDlgYesNo ask(&m_view.owner);
        ask.m_strMessageText = d.message;
        ask.m_strCaption = kCaptionLong;
        if (ask.DoModal() == IDYES) {
            m_view.accuracy.ShowSmartTrimmingPreferences();
        }
    } else {
        ShowOkBox(&m_view.owner, d.message, kCaptionLong);
    }
}

bool CWorkspaceStreamChoice::DeferUntilAccuracyDecided(std::function<void()> command)
{
    if (!m_bAccuracyPending)
        return false;
    m_fnAfterAccuracy = std::move(command);
    return true;
}

void CWorkspaceStreamChoice::AccuracyDecided()
{
    m_bAccuracyPending = false;
    if (std::function<void()> command = std::exchange(m_fnAfterAccuracy, nullptr))
        QTimer::singleShot(0, this, std::move(command));
}

void CWorkspaceStreamChoice::SetTrimAccuracyMode(int32_t mode)
{
    m_view.options.UpdateSettings([mode](ViewSettings& o) { o.DefaultTrimmAccuracyMode = mode; });
    // Before the analysis ends its own decision reads the mode.
    if (m_pAnalysis)
        DecideFrameAccuracy(false, false);
}

void CWorkspaceStreamChoice::OnFrameAccuracy()
{
    QAction* item = CheckableControlItem(m_view.menus, ID_FRAME_ACCURACY);
    if (!item || !item->isEnabled())
        return;
    m_view.options.UpdateSettings([checked = item->isChecked()](ViewSettings& o) { o.DefaultTrimmAccuracyMode = checked ? 0 : 1; });
    DecideFrameAccuracy(true, false);
}

// ---- Windows Media sources ----

void CWorkspaceStreamChoice::StartIndexCheck()
{
    const CMpegPlayerAdv* player = m_siblings.session.Player();
    if (player && player->GetFileType() == MFT_WINDOWS_MEDIA)
        m_pRepair->CheckOpenFile();
}

void CWorkspaceStreamChoice::OpenRepairedFile(const QString& path, bool inPlace)
{
    const QString damaged = inPlace ? m_view.openedFile.GetInputFileName() : QString();
    if (!m_siblings.opening.LoadFile(path, FALSE, TRUE) || damaged.isEmpty() || !m_siblings.opening.IsOpening())
        return;
    m_strReplacedFile = damaged;
    m_strReplacingFile = QFileInfo(path).absoluteFilePath();
}

void CWorkspaceStreamChoice::RepairCurrentFile()
{
    if (m_siblings.session.Player())
        m_pRepair->RepairOpenFile();
}
