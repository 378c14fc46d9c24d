/*
 * Holds the frames taken for each media file and carries its indexing through to a new analysis of
 * the file. IndexItems gives entries tasks from the queue and starts m_indexTimer; OnIndexingTick
 * polls those tasks and passes an ended one to EndIndexing, which writes the outcome to the
 * record. A finished index also puts the record in m_Reanalyse, which ReanalyseNext works through
 * one at a time, with OnReanalysed taking each result. m_pFinished goes false when work is added
 * and true again in FinishIndexation, once both the tasks and the analyses are through.
 */
#include "medialib/MediaLibraryCtrlThumbnails.h"

// The library grid's thumbnail cache, and the indexing and analysis of its entries.
#include <QScrollBar>

#include <algorithm>
#include <map>

#include "core/PathUtils.h"
#include "app/AppGlobals.h"
#include "core/XMLLangTable.h"
#include "dialogs/IndexFileName.h"
#include "media/IndexFiles.h"
#include "platform/win/DragDrop.h"
#include "platform/win/ProgramFonts.h"
#include "platform/win/RegisteredMessages.h"
#include "platform/win/Wnd.h"

void CMediaLibraryCtrlThumbnails::RegisterThumbnailTime(const CacheKeyType& key, int64_t time)
{
    // A new time gets a null pixmap, which HasThumbnail counts as missing. A time already there
    // keeps its picture, so registering it twice loses nothing.
    m_cache[key].try_emplace(time);
}

bool CMediaLibraryCtrlThumbnails::HasThumbnail(const CacheKeyType& key, int64_t time) const
{
    const auto it = m_cache.find(key);
    if (it == m_cache.end())
        return false;
    const auto t = it->second.find(time);
    return t != it->second.end() && !t->second.isNull();
}

std::vector<std::pair<int64_t, QPixmap>> CMediaLibraryCtrlThumbnails::GetThumbnails(const CacheKeyType& key, int count) const
{
    std::vector<std::pair<int64_t, QPixmap>> out;
    const auto it = m_cache.find(key);
    if (it == m_cache.end() || it->second.empty())
        return out;
    std::vector<int64_t> times;
    for (const auto& [t, pixmap] : it->second)
        times.push_back(t);
    // The picked times must come from the list passed in, because at() throws for any other. A
    // time registered without a frame yet is returned with a null pixmap.
    for (int64_t t : PickStripTimes(times, count))
        out.emplace_back(t, it->second.at(t));
    return out;
}

void CMediaLibraryCtrlThumbnails::SetIndexingRuns(IndexingRunFactory runs)
{
    // The index's name is asked over the main window, as every save dialog is.
    m_pQueue = std::make_unique<MediaLibIndexingQueue>(std::move(runs), this, [this](const QString& media, const QString& failed) {
        ShowCannotCreateFile(failed, window());
        return ChooseIndexFileName(media, window());
    });
    m_pQueue->SetMaxSlots(2);
}

// Returns true when at least one entry got a task. Positions out of range, entries without a
// record and entries already being indexed are passed over without failing the batch.
bool CMediaLibraryCtrlThumbnails::IndexItems(const std::vector<int>& indices)
{
    if (!m_pQueue)
        return false;
    m_pQueue->SetPaused(true);
    bool added = false;
    for (int index : indices) {
        if (index < 0 || index >= GetItemCount())
            continue;
        MLCThumbnailsItem* entry = m_items[index];
        MediaLibraryItem* record = entry->GetLibraryItem();
        if (!record || entry->IsIndexing())
            continue;
        // The mark outlives the task: if indexing fails, EndIndexing empties the index name and
        // NeedsIndexation can report the entry again.
        record->m_bIndexWanted = 1;
        SetEntryIndexing(entry, m_pQueue->AddTask(record->m_strPath, record->m_llFileSize, record->GetIndexFile(),
            record->m_MediaInfo.IsMPAFile()));
        added = true;
    }
    // Lowered so that FinishIndexation has a change to report when this batch ends.
    if (added)
        m_pFinished->store(false);
    // Un-paused, the slots choose among the whole batch.
    m_pQueue->SetPaused(false);
    // With the timer already running, the new entries join the batch on show, and its clock and
    // progress are not reset.
    if (added && !m_indexTimer.isActive()) {
        LayoutProgressPanel();
        m_pPanel->ResetClock();
        m_pPanel->SetProgress(0);
        m_pPanel->show();
        m_pPanel->raise();
        m_indexTimer.start();
    }
    viewport()->update();
    return added;
}

void CMediaLibraryCtrlThumbnails::GetItemsNotIndexing(const std::vector<int>& indices, std::vector<int>& out) const
{
    out.clear();
    for (int index : indices)
        if (index >= 0 && index < GetItemCount() && !m_items[index]->IsIndexing())
            out.push_back(index);
}

// Holds for MPEG video and MPA files marked as wanting an index, when they have none or the one
// they name does not belong to the media.
bool CMediaLibraryCtrlThumbnails::NeedsIndexation(const MLCThumbnailsItem* entry) const
{
    const MediaLibraryItem* record = entry ? entry->GetLibraryItem() : nullptr;
    if (!record || !(record->m_MediaInfo.IsMPEGVideoFile() || record->m_MediaInfo.IsMPAFile()) || !record->m_bIndexWanted)
        return false;
    const QString index = record->GetIndexFile();
    if (index.isEmpty())
        return true;
    return !IsIndexFileOfMedia(record->m_strPath, index, record->m_MediaInfo.IsMPAFile() ? 1 : 0);
}

void CMediaLibraryCtrlThumbnails::GetRequiredIndexationItems(std::vector<int>& out) const
{
    out.clear();
    for (int i = 0; i < GetItemCount(); ++i)
        if (NeedsIndexation(m_items[i]))
            out.push_back(i);
}

void CMediaLibraryCtrlThumbnails::CancelIndexing()
{
    if (m_pQueue)
        m_pQueue->CancelAll();
    // Entries learn of it on the next tick, which runs while anything is indexed.
    OnIndexingTick();
}

// Only hides the panel: the tasks and m_indexTimer carry on, and IndexItems shows it again when it
// next starts the timer.
void CMediaLibraryCtrlThumbnails::StopProgressThread()
{
    m_pPanel->hide();
}

void CMediaLibraryCtrlThumbnails::LayoutProgressPanel()
{
    // The panel covers the bottom 38 pixels at full width, so in a grid 600 high it starts at y
    // 562.
    if (m_pPanel)
        m_pPanel->setGeometry(0, height() - 38, width(), 38);
}

void CMediaLibraryCtrlThumbnails::SetEntryIndexing(MLCThumbnailsItem* entry, ComPtr<CIndexingTask> task)
{
    // The worker is told first, because the move on the next line empties the task. A null task
    // ends the indexing state on both sides.
    m_pWorker->SetIndexing(entry->GetToken(), bool(task));
    entry->SetIndexingTask(std::move(task));
}

// The entry must have a task, as it is used unchecked. Its state and file name are read before
// SetEntryIndexing drops the entry's reference, after which the raw pointer may no longer be
// valid.
void CMediaLibraryCtrlThumbnails::EndIndexing(MLCThumbnailsItem* entry, bool abort)
{
    CIndexingTask* task = entry->GetIndexingTask();
    MediaLibraryItem* record = entry->GetLibraryItem();
    // The comparison relies on the enumerators' order: states up to INDEXING_RUNNING are those
    // that can still be aborted.
    if (abort && task->GetState() <= INDEXING_RUNNING)
        task->Abort();
    const bool finished = task->GetState() == INDEXING_FINISHED;
    if (record) {
        // A task that did not finish clears the name, even if the record had an index before.
        record->SetIndexFile(finished ? task->GetIndexFileName() : QString());
        // An index the user had made is one to use: the file's clips take it from now on.
        if (finished)
            record->m_bUseIndexFile = 1;
    }
    SetEntryIndexing(entry, nullptr);
    if (record && finished && !record->GetIndexFile().isEmpty()) {
        // Frames taken before the index existed go: the strip is taken again with it.
        m_pWorker->Forget(entry->GetToken());
        RemoveThumbnails(CacheKey(entry->GetPath()));
    }
    entry->PrepareThumbnailTimes();
    if (record && finished && !record->GetIndexFile().isEmpty()) {
        // Durations and positions of the file come from its index from now on.
        m_Reanalyse.push_back({record->m_nId, record->m_strPath, record->GetIndexFile(), record->m_MediaInfo.GetFileType()});
        ReanalyseNext();
    }
}

// Starts no timer: if none is running, OnReanalysed itself reports the end after the last
// analysis.
void CMediaLibraryCtrlThumbnails::AnalyseAgain(const MediaLibraryItem* record)
{
    if (!record)
        return;
    // Whoever waits for the indexing reads the records' streams at its end (the synchronised
    // timeline matches new files against them): the end waits for these too.
    m_pFinished->store(false);
    m_Reanalyse.push_back({record->m_nId, record->m_strPath, record->GetIndexFile(), record->m_MediaInfo.GetFileType()});
    ReanalyseNext();
}

std::optional<CMediaTypeChecker> CMediaLibraryCtrlThumbnails::DetectFileAgain(const QString& path, const QString& index,
                                                                            int32_t type, const QString& profile)
{
    CMediaTypeChecker checker;
    checker.SetProfile(profile);
    HRESULT hr = S_OK;
    // Both the returned code and the one written to hr have to be successes; otherwise the caller
    // gets no checker.
    if (FAILED(checker.DetectFileType(path, index, type, &hr, 1)) || FAILED(hr))
        return std::nullopt;
    checker.ReleaseGraph();
    return checker;
}

void CMediaLibraryCtrlThumbnails::ReanalyseNext()
{
    if (m_bReanalysing || m_Reanalyse.empty())
        return;
    m_bReanalysing = true;
    // Copied before pop_front destroys the element it comes from.
    const Reanalysis next = m_Reanalyse.front();
    m_Reanalyse.pop_front();
    m_Reanalysis.PostFor(
        this,
        [next, profile = m_strProfile, analyse = m_fnAnalyse](
            const std::atomic<bool>& cancel) -> std::optional<CMediaTypeChecker> {
            if (cancel)
                return std::nullopt;
            return analyse(next.path, next.index, next.type, profile);
        },
        [this, next](std::optional<CMediaTypeChecker> analysis) { OnReanalysed(next, std::move(analysis)); });
}

void CMediaLibraryCtrlThumbnails::OnReanalysed(const Reanalysis& done, std::optional<CMediaTypeChecker> analysis)
{
    // Cleared first, or ReanalyseNext below would return at once and the rest of the queue would
    // stay put.
    m_bReanalysing = false;
    // The record may have gone, or been given another index, meanwhile.
    for (MLCThumbnailsItem* entry : m_items) {
        MediaLibraryItem* record = entry->GetLibraryItem();
        if (!record || record->m_nId != done.id || record->m_strPath != done.path || record->GetIndexFile() != done.index)
            continue;
        if (analysis)
            record->m_MediaInfo = *analysis;
        // Done without a result too: the record then keeps its former media info, but its times
        // and frames are still asked for.
        entry->PrepareThumbnailTimes();
        PushThumbTaskForItem(entry);
        // What the library's commands offer follows the record's streams.
        Notify(NotifyItems);
        break;
    }
    viewport()->update();
    ReanalyseNext();
    // While the timer runs, the tick reports the end. ReanalyseNext comes before this, so a job it
    // has just started holds the notice back.
    if (!m_indexTimer.isActive())
        FinishIndexation();
}

void CMediaLibraryCtrlThumbnails::FinishIndexation()
{
    // The end is told once the records carry their index's analysis: whoever waits for it reads
    // durations and positions from them.
    if (m_bReanalysing || !m_Reanalyse.empty())
        return;
    // The exchange lets the notice out once for each time the flag was lowered, however often this
    // is called.
    if (!m_pFinished->exchange(true))
        Notify(NotifyIndexationFinished);
}

void CMediaLibraryCtrlThumbnails::OnIndexingTick()
{
    bool any = false;
    for (MLCThumbnailsItem* entry : m_items) {
        CIndexingTask* task = entry->GetIndexingTask();
        if (!task)
            continue;
        const int32_t state = task->GetState();
        if (state == INDEXING_FINISHED || state == INDEXING_FAILED || state == INDEXING_CANCELLED) {
            // This takes the task off the entry, so later ticks skip it.
            EndIndexing(entry, false);
            PushThumbTaskForItem(entry);
            viewport()->update();
            continue;
        }
        any = true;
        int32_t percent = 0;
        task->GetProgress(&percent);
        percent = std::clamp(percent, 0, 100);
        // Only rows whose fill changed are painted again.
        if (percent != entry->GetIndexingProgress()) {
            entry->SetIndexingProgress(percent);
            if (!entry->GetRects().empty())
                viewport()->update(entry->GetRects().front().translated(0, -verticalScrollBar()->value()));
        }
    }
    double percent = 0;
    if (m_pQueue && m_pQueue->GetProgress(&percent))
        m_pPanel->SetProgress(percent);
    // The queue is asked as well, so pending tasks keep the timer going even when no entry in
    // m_items holds one.
    if (!any && (!m_pQueue || m_pQueue->GetPendingCount() == 0)) {
        // Stopped before FinishIndexation: if an analysis still holds the end back, OnReanalysed
        // finds the timer idle and reports it instead.
        m_indexTimer.stop();
        m_pPanel->hide();
        FinishIndexation();
    }
}
