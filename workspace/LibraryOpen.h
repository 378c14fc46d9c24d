#pragma once
// Timelines opened through the media library. A project or a batch task puts its files into the
// library, waits for the index files they still need and is then opened as one timeline of those
// whole files, its markers on top. A preview project (".pp", the copy another instance was
// handed) opens its clips for viewing with a marker at each clip's end. The Start Preview
// button writes such a copy of the work and starts another instance on it.
//
// Threads: UI thread. The files are analysed on one job thread of this object; the library's
// records are made on the UI thread when the analyses come back.
#include <QObject>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/JobThread.h"
#include "medialib/MediaLibraryItem.h"
#include "project/TimeLines.h"

class CCommandTable;
class CFrameMenuItems;
class CViewOpenedFile;
class CViewTools;
class CProjectTabs;
class CMarkerCommands;
class CWorkspaceOpening;
class CWorkspaceSaveCommands;
class CViewLibrary;
class CViewOptions;
class CViewControlSet;
class CWnd;
class CBatchManagerWindow;

// One file to put into the library with what its analysis found.
struct AnalysedLibraryFile {
    MediaFileEntry entry;
    std::shared_ptr<const CMediaTypeChecker> analysis;  // null: the file cannot be analysed
    QString indexFile;       // the index file the record starts with; empty for none
    bool wantIndex = false;  // MPEG media whose index the record uses (and has made)
};

// The files a timeline brings into the library: the project's library list when it has one,
// else each source of the first track's clips once, in order.
std::vector<MediaFileEntry> TimelineLibraryFiles(const QVL_TimeLine& timeline);
// Runs on a worker: the analysis, and for MPEG media the index file and whether it is used
// (index mode 0 always, 2 by the indexing options, any other never).
AnalysedLibraryFile AnalyseLibraryFile(const MediaFileEntry& entry, bool indexMpeg, bool indexMpa);
// New records for the analysed files the library does not hold yet; a file without an
// analysis is left out. Returns the new records' ids.
std::vector<int32_t> AppendAnalysedFiles(MediaLibraryList& library, const std::vector<AnalysedLibraryFile>& files);
// The timeline a project opens as: its first track holds each file of its timeline-files list
// whole, in order, with the list's index file while that can be opened (else the record's, else
// none). A list made from the clips (a project without markers of its own) names each file once.
// False with the file named in missing when the library lacks one or does not know its length.
bool BuildProjectTimeline(const QVL_TimeLine& timeline, const MediaLibraryList& library, QVL_TimeLine& edited,
                          QString* missing);
// A preview project's markers: kept from 0, a boundary at the end of every clip.
QVL_TimeLineView PreviewProjectMarkers(const QVL_TimeLineTrack& track);

class CLibraryOpen final : public QObject {
    Q_OBJECT
public:
    // The editing road's concerns the open goes through. The markers are made with the timeline,
    // the save commands go with the view: read when an open runs.
    struct Siblings {
        CWorkspaceOpening& opening;
        const std::unique_ptr<CMarkerCommands>& markers;
        const std::unique_ptr<CWorkspaceSaveCommands>& saveCommands;
        std::function<bool()> engineRunning;
    };
    // owner: the view's window, which owns the boxes.
    CLibraryOpen(CViewLibrary& library, CWnd& owner, const CViewControlSet& controls, CViewOpenedFile& openedFile,
                 const CFrameMenuItems& menuItems, CViewOptions& settings, CViewTools& tools, CBatchManagerWindow& batchWindow,
                 const Siblings& editing,
                 CProjectTabs& tabs);
    ~CLibraryOpen() override;

    // Start Preview (button 1354) runs here.
    void BindCommands(CCommandTable& table);

    // Empties the workspace, puts the timeline's files into the library and opens the timeline
    // as a tab titled title once their indexes are made. False when nothing started; later
    // failures call failed (the user was told), a started open ends in the workspace's opened().
    // besideOpenWork: the timeline gets a tab of its own beside the open tabs and the library
    // (a batch task opened for editing); otherwise it replaces them (a project loaded).
    bool OpenTimelineInWorkspace(const QVL_TimeLine& timeline, const QString& title, std::function<void()> failed,
                                 bool besideOpenWork = false);
    // The files are in the library: the timeline is built from them and opened.
    bool ApplyProjectTimeline(const QVL_TimeLine& timeline);
    // A ".pp" file: its clips open for viewing, with a marker at each clip's end.
    bool LoadPreviewProjectFile(const QString& path);
    // Writes the work as a preview project and starts another instance on it.
    bool OpenCopyInAnotherInstance();
    // The files of a timeline are being analysed or indexed, or its open runs.
    bool IsBusy() const { return m_eStage != Stage::Idle; }
    // Copies of the analyses of the library's files, in the library's order; a timeline
    // project's preview takes them.
    std::vector<CMediaTypeChecker> LibraryAnalyses() const;
    // The last preview project written for another instance.
    const QString& GetLastCopyPath() const { return m_strLastCopy; }

private:
    enum class Stage { Idle, Analysing, Indexing, Opening };
    enum class Kind { Project, Preview };
    bool StartAnalysis(const std::vector<MediaFileEntry>& files);
    void OnAnalysed(std::vector<AnalysedLibraryFile> files);
    void OnOpened(bool ok);
    void Fail();
    void ShowBox(const QString& text);
    // The preview project with its mended sources, in a file of its own; null (the user was
    // told) when it cannot be written.
    std::unique_ptr<QTemporaryFile> WriteMendedCopy(const QVL_TimeLine& timeline);

    CViewLibrary& m_library;
    CWnd& m_owner;
    const CViewControlSet& m_controlSet;  // the timeline
    CViewOpenedFile& m_openedFile;
    const CFrameMenuItems& m_menuItems;
    CViewOptions& m_settings;
    CViewTools& m_tools;
    CBatchManagerWindow& m_batchWindow;
    const Siblings m_siblings;
    CProjectTabs& m_tabs;
    Stage m_eStage = Stage::Idle;
    Kind m_eKind = Kind::Project;
    std::optional<QVL_TimeLine> m_Timeline;  // the timeline being opened
    QString m_strTitle;
    std::function<void()> m_fnFailed;
    bool m_bBesideOpenWork = false;  // the timeline under way keeps the tabs and the library
    QString m_strLastCopy;
    std::unique_ptr<QTemporaryFile> m_pMendedCopy;  // what the preview project on screen plays
    CJobThread m_worker;  // last: it goes first, its late answers dropped
};
