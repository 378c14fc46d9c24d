#pragma once
// The library's commands that change what the workspace holds: deleting files from the
// library (with the question for files still on a timeline), removing files from the live
// timeline, and the add/remove-file undo action whose histories a deletion cuts back.
//
// Threads: UI thread only. Deleting a file stops its thumbnail and indexing work through the
// grid before its record is freed.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "UndoRedo.h"
#include "medialib/MediaLibraryItem.h"
#include "project/TimeLines.h"

class CCommandTable;
class CUndoRedoStack;
class CProjectTabs;
class CLibraryPreview;
class CMarkerCommands;
class CWorkspaceOpening;
class CWorkspaceProjects;
class CViewLibrary;
class CViewControlSet;
class CWnd;
class CViewOptions;
struct ViewSettings;

// ---- Rules that need no window ----

// A clip's stretch on the timeline that a removal took out: [start, end), 100-ns units.
using RemovedRange = std::pair<int64_t, int64_t>;

// Where a timeline position lands once the ranges (in timeline order) are cut out: a position
// inside a removed range goes to where that range began.
int64_t AdjustPositionForRemovedRanges(int64_t position, const std::vector<RemovedRange>& ranges);

// The clips of the first track of the first group that a removal takes: every clip with all,
// else the one whose stretch holds the position (none past the last clip).
std::vector<int> ChooseClipsToRemove(const QVL_TimeLine& timeline, bool all, int64_t position);

// The markers once the ranges (in timeline order) are cut out of a timeline of the length:
// of the markers inside a range the first moves to its start and the last to its end, the
// others go, and the first goes too while more than two markers remain; later markers move
// back with the timeline. The timeline's own first and last markers stay.
void RemoveMarkersInRanges(std::vector<QVL_TimeLineMarker>& markers, const std::vector<RemovedRange>& ranges,
                           int64_t length);

// Takes the chosen clips out of the first track of every group; the markers follow as
// RemoveMarkersInRanges says, and the cursor moves back with the timeline. Returns the removed
// stretches; the timeline's view, when it has one, is changed in place.
std::vector<RemovedRange> RemoveClipsFromTimeline(QVL_TimeLine& timeline, const std::vector<int>& chosen);

// One answer of the deletion question.
struct DeleteQuestionAnswer {
    bool yes = false;       // "Yes" or "Yes to All"
    bool yesToAll = false;  // "Yes to All" or "Cancel"
    bool confirm = true;    // the check box as the user left it
};

// What the free mode's questions decided.
struct DeleteDecision {
    std::set<QString> deleted;  // the paths to delete
    bool cancelled = false;     // nothing is deleted
    bool confirmOff = false;    // the user cleared the check box: the option goes off
};

// Free mode: the selected paths (ordered, case-sensitive) and those a timeline uses. While the
// confirmation is on, each used path is asked about in path order; unused paths are deleted
// without a question.
DeleteDecision DecideLibraryDeletion(const std::set<QString>& selected, const std::set<QString>& used, bool confirm,
                                     const std::function<DeleteQuestionAnswer(const QString& path)>& ask);

// ---- The add/remove-file undo action ----

// A change of the files on a timeline. It keeps the timeline before and after the change; undo
// and redo give the current item back that timeline.
class CURActionAddFileToSlider final : public IActionBase {
public:
    enum Kind { Adding = 0, Deleting = 1 };
    using Applier = std::function<void(const QVL_TimeLine& timeline)>;

    CURActionAddFileToSlider(Kind kind, QVL_TimeLine before, QVL_TimeLine after, Applier apply)
        : IActionBase(nullptr), m_nKind(kind), m_Before(std::move(before)), m_After(std::move(after)),
          m_fnApply(std::move(apply))
    {
        m_bNeedsOpenInput = false;
    }
    void Redo() override;
    void Undo() override;
    void GetName(QString& name) const override;
    // Whether the timeline after the change holds a clip of path or of pairPath, or names one
    // of them among its files; letters compared without case.
    bool NamesFile(const QString& path, const QString& pairPath) const;

    Kind m_nKind;
    QVL_TimeLine m_Before;
    QVL_TimeLine m_After;

private:
    Applier m_fnApply;
};

// Cuts each history of an item whose file list holds a removed record at the first done
// add/remove-file action that names the record's file (or its pair's); later actions go too.
void PurgeUndoHistoryOfFiles(const std::map<int, std::vector<int32_t>>& fileLists,
                             const std::function<CUndoRedoStack*(int item)>& historyOf,
                             const std::vector<const MediaLibraryItem*>& removed, const MediaLibraryList& library);

// ---- The workspace's side ----

class CLibraryCommands final : public QObject {
    Q_OBJECT
public:
    // The editing road's concerns the commands act on. The projects are made after these
    // commands, the markers with the timeline: read only once it runs.
    struct Siblings {
        CWorkspaceOpening& opening;
        const std::unique_ptr<CWorkspaceProjects>& projects;
        const std::unique_ptr<CMarkerCommands>& markers;
        const std::unique_ptr<CLibraryPreview>& libraryPreview;
    };
    // owner: the view's window, which owns the delete dialog.
    CLibraryCommands(CViewLibrary& library, CWnd& owner, const CViewControlSet& controls, CViewOptions& settings,
                     const Siblings& editing, CProjectTabs& tabs);
    void BindCommands(CCommandTable& table);

    // Deletes the records at these grid positions from the library, asking first in free mode
    // about files a timeline uses; an empty selection changes nothing.
    void DeleteLibraryItems(std::vector<int> positions);
    // A file another took the place of (a repaired copy opened for it) leaves the library and
    // the timelines as a deleted one does; kept while a tab with unsaved changes holds it.
    void DropReplacedFile(const QString& path);
    // Removes the clip under the cursor, or every clip, from the live timeline; false when
    // nothing was removed.
    bool RemoveFilesFromTimeline(bool all, bool withUndo);
    // The records some timeline item uses (changedOnly: an item with unsaved changes).
    std::set<const MediaLibraryItem*> CollectTabItemRecords(bool changedOnly = false) const;
    // The question for one path; tests may answer it in place of the dialog.
    std::function<DeleteQuestionAnswer(const QString& path)> m_fnAsk;

private:
    DeleteQuestionAnswer AskAboutPath(const QString& path);
    // Frees the records and their grid rows; the timelines and histories lose them first.
    void DropRecords(const std::vector<MediaLibraryItem*>& records);
    // The item's file list: the library ids of the timeline's files, in timeline order.
    void UpdateFileList(int item, const QVL_TimeLine& timeline);
    // The library is empty: nothing is edited any more.
    void EndEditingState();

    CViewLibrary& m_library;
    CWnd& m_owner;
    const CViewControlSet& m_controlSet;  // the timeline
    CViewOptions& m_settingsHost;  // every change of an option goes through it
    const ViewSettings& m_settings;
    const Siblings m_siblings;
    CProjectTabs& m_tabs;
};
