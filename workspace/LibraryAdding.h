#pragma once
// The media library's add as the user starts it: the add commands' open dialog, the files the
// main window hands over (a drop, a second start), and the add itself. An add analyses its files
// on a worker, checks its Windows Media files with the user's questions, makes the records and
// tiles of the files the library takes, then tells the user about the others. A file is matched
// against the library's records once they have their streams (the opened file's record gets them
// from an analysis of its own). One add runs at a time; drops made meanwhile follow it, each an
// add of its own, in their order.
//
// Threads: UI thread. An add never holds it: it is a chain of steps, each taken on a queued call
// (an analysis, the worker's end) or on the answer of a Windows Media check, and the command that
// starts it returns at once. The add owns its worker and joins it; when the add goes (with the
// view), what the worker had still to hand over is dropped, and so is a late answer of a check.
#include <QObject>
#include <QPoint>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "LibraryAdd.h"
#include "platform/win/WinDefs.h"

class CCommandTable;
class CViewLibrary;
class CViewOpenedFile;
class CViewOptions;
class CWnd;

class CLibraryAdding final : public QObject {
    Q_OBJECT
public:
    // What an add asks beyond the library pane and the window; each is called on the UI thread.
    struct Links {
        // Opens a dropped project, task or join list by its kind, through the open sequence.
        std::function<BOOL(const QString& path, BOOL askToSave, BOOL addToRecent)> loadFile;
        // The filter profile the analysis works with.
        std::function<QString()> filterProfile;
        // The grid's selection changed: the library's preview follows it.
        std::function<void()> selectionChanged;
        // A Windows Media file checked before it joins, with the user's questions: done(path,
        // keep) on the UI thread, at once or later, path the file to take, keep false to leave it out.
        std::function<void(const QString& path, std::function<void(const QString&, bool)> done)> prepareWindowsMediaFile;
        // The library's first file may have changed: the MPEG-2 index item follows it.
        std::function<void()> updateIndexMpeg2Item;
        // The tiles that could join the edited timeline are marked, files just added among them.
        std::function<void()> selectTimelineItemInLibrary;
    };
    // owner: the view's window, the owner of the add's boxes; openedFile: the file in the
    // workspace, where the open dialog starts while the library is empty; options: whether the
    // timeline follows the library and MPEG audio is indexed.
    CLibraryAdding(CViewLibrary& library, CWnd& owner, const CViewOpenedFile& openedFile, const CViewOptions& options,
                   Links links);
    ~CLibraryAdding() override;
    void BindCommands(CCommandTable& table);

    // The open dialog, then an add of its first chosen file; logged as the add command is.
    void AddFilesFromDialog(bool logged);
    // The main window's pending files: a drop made while an add runs follows it.
    void OnFilesPending();
    // Starts an add of the entries and returns; done(positions) follows at the add's end, after
    // its notices, with the grid indices of the new tiles. False, and nothing started, for no
    // entries or while an add runs.
    using Done = std::function<void(const std::vector<int>& positions)>;
    bool AppendFilesToMediaLibrary(const std::vector<MediaFileEntry>& entries, bool addToRecent, Done done = {});
    bool IsAddingToLibrary() const { return m_pRun != nullptr; }
    // The library's records were analysed again (the grid's notice): files held back for them
    // are taken now.
    void OnLibraryAnalysed();
    // Analysed files wait for the library's records to have their streams.
    bool IsWaitingForLibraryStreams() const;

    // The analysis of one file, on the worker; tests may slow it down or hold it.
    std::function<LibraryAddAnalysis(const MediaFileEntry&, const LibraryAddOptions&)> m_fnAnalyse =
        [](const MediaFileEntry& entry, const LibraryAddOptions& options) { return AnalyseLibraryFile(entry, options); };

signals:
    // An add ended: its notices were told and its starter's own steps taken. intoEmptyLibrary:
    // the grid held no tile as it began; firstFile: the first file it was given.
    void addEnded(bool intoEmptyLibrary, const QString& firstFile);

private:
    struct Run;

    // Dropped paths: a project or list opens; media files join the library, and over the
    // timeline at point (view coordinates) they go onto it.
    void AddDroppedPaths(const QStringList& paths, QPoint point);
    void StartWorker(std::vector<MediaFileEntry> entries);
    // A file the worker analysed: taken, or held back while the library's records are analysed
    // again (their streams are what it is matched against).
    void OnAnalysed(const LibraryAddAnalysis& file);
    void TakeAnalysed(const LibraryAddAnalysis& file);
    bool MustWaitForLibraryStreams() const;
    void OnWorkerEnded();
    // The next Windows Media file to check, or the end of the add.
    void PrepareNextWindowsMediaFile();
    void OnWindowsMediaPrepared(const LibraryAddAnalysis& file, const QString& path, bool keep);
    void FinishAdd();
    void ShowUnmatchedContentNotice();
    void RunNextQueuedDrop();

    CViewLibrary& m_library;
    CWnd& m_owner;
    const CViewOpenedFile& m_openedFile;
    const CViewOptions& m_options;
    Links m_links;
    CCommandTable* m_pCommands = nullptr;  // where the commands are bound; unbound when the add goes

    std::unique_ptr<Run> m_pRun;  // the running add; null between adds
    std::unique_ptr<CLibraryAddWorker> m_pWorker;  // the running add's analysis
    // Counts the adds: a Windows Media answer for an add that is over is dropped.
    uint64_t m_nGeneration = 0;
    struct QueuedDrop {
        QStringList paths;
        QPoint point;
    };
    std::vector<QueuedDrop> m_QueuedDrops;  // drops made while an add ran, in their order
};
