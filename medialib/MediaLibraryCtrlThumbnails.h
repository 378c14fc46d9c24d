#pragma once
// The media library's grid: one full-width row per file, filtered by a search text, with
// mouse and keyboard selection, row reordering by drag and drop, an empty-state hint and the
// film strips the thumbnail worker fills in.
//
// Thread contract: everything here runs on the UI thread. The thumbnail worker hands frames
// back by queued calls; the cache of frames is the UI thread's alone, so no lock guards it.
// The parent learns of changes through the registered message "WM_MEDIA_LIBRARY_CTRL",
// always posted.
#include <QAbstractScrollArea>
#include <QByteArray>
#include <QPixmap>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <vector>

#include "core/JobThread.h"
#include "media/MediaTypeChecker.h"
#include "medialib/MLCThumbnailsItem.h"
#include "medialib/MediaLibThumbnailWorker.h"
#include "medialib/MediaLibraryIndexationProgressPanel.h"
#include "medialib/MediaLibraryItem.h"
#include "platform/win/WinDefs.h"

// The drag payload of library rows: {magic, process id, count, ids}, little-endian 32-bit
// words. Data of another process or of the wrong size is refused.
QByteArray MakeMediaLibElement(const std::vector<int32_t>& ids);
bool ParseMediaLibElement(const QByteArray& data, std::vector<int32_t>* ids);
inline constexpr char kMediaLibElementMime[] = "MediaLibElement";

class CMediaLibraryCtrlThumbnails : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Notification codes of "WM_MEDIA_LIBRARY_CTRL". NotifyIndexationFinished: the last
    // indexing job has ended (also by a cancel), so the parent need not poll for it.
    enum : int { NotifyContextMenu = 0, NotifySelection = 1, NotifyItems = 3, NotifyIndexationFinished = 4 };
    // The hover tooltip's delays: shown after kTooltipInitialMs, for kTooltipAutoPopMs.
    static constexpr int kTooltipInitialMs = 100;
    static constexpr int kTooltipAutoPopMs = 1000;
    using CacheKeyType = std::pair<QString, int>;

    explicit CMediaLibraryCtrlThumbnails(QWidget* parent = nullptr,
        std::unique_ptr<IThumbnailFrameSource> source = CreateThumbNailFrameSource());
    ~CMediaLibraryCtrlThumbnails() override;

    void SetNotifyWindow(HWND window, int controlId);
    void SetLargeUI(bool large);
    // Reorders the view's records: the dragged record goes before the target's, or after it.
    std::function<void(int32_t dragged, int32_t target, bool after)> m_onMoveRecord;
    // A click on the empty grid asks for files.
    std::function<void()> m_onAddFiles;
    // The Delete key with rows selected: the view deletes the selection.
    std::function<void()> m_onDeleteSelected;

    MLCThumbnailsItem* AddItem(const QString& path, bool redraw);
    void AttachLibraryItem(MLCThumbnailsItem* entry, MediaLibraryItem* record);
    void PushThumbTaskForItem(MLCThumbnailsItem* entry);
    bool DeleteItem(int position, bool redraw);
    void RemoveAllItems(bool keepCache);
    // Rows for the records as they stand now, frames kept; a record's indexing under way goes
    // on in its new row, that of a record gone stops.
    void RebuildItems(const std::vector<MediaLibraryItem*>& records);

    // Positions of the working list (the shown entries while a filter is set).
    MLCThumbnailsItem* GetItem(int position) const;
    MediaLibraryItem* GetLibraryItem(int position) const;
    // Indices of the full list.
    MediaLibraryItem* GetLibraryItemAt(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int GetWorkingCount() const { return static_cast<int>(Working().size()); }
    void GetSelectedItems(std::vector<int>& positions) const;
    int GetFirstSelected() const;
    void SelectItemsById(const std::set<int32_t>& ids);
    void SelectIndices(const std::vector<int>& indices);
    void SelectIndex(int position);
    void ClearSelection(bool repaint);
    void MarkItems(const std::vector<int32_t>& ids);
    void SetThumbnailStream(int stream);
    void SetListMode(bool list);
    int GetMode() const { return m_nMode; }
    int RowHeight() const;
    void SetFilter(const QString& text);
    QString GetFilter() const { return m_strFilter; }
    // Orders the entries like the records of the list.
    void ReorderFromView(const MediaLibraryList& records);
    // The grid's keys; true when handled.
    bool PreTranslateKey(int key, Qt::KeyboardModifiers modifiers);
    int64_t GetTotalDuration() const { return m_llTotalDuration; }

    // Drops a "MediaLibElement" payload at a viewport point; false when it was refused.
    bool DropPayload(const QByteArray& payload, QPoint viewportPoint);

    // The frame cache, keyed by path and thumbnail stream.
    CacheKeyType CacheKey(const QString& path) const { return {path, std::max(0, m_nThumbnailStream)}; }
    void RegisterThumbnailTime(const CacheKeyType& key, int64_t time);
    bool HasThumbnail(const CacheKeyType& key, int64_t time) const;
    std::vector<std::pair<int64_t, QPixmap>> GetThumbnails(const CacheKeyType& key, int count) const;
    void RemoveThumbnails(const CacheKeyType& key) { m_cache.erase(key); }
    void ClearThumbnails() { m_cache.clear(); }
    const MediaLibraryItem* FindRecordById(int32_t id) const;
    QPixmap PlaceholderPixmap() const { return m_placeholder; }
    MediaLibThumbnailWorker& Worker() { return *m_pWorker; }

    // Background indexing. The runs come from the engine unless a test gives others (before
    // any indexing starts).
    void SetIndexingRuns(IndexingRunFactory runs);
    bool IndexItems(const std::vector<int>& indices);
    void GetItemsNotIndexing(const std::vector<int>& indices, std::vector<int>& out) const;
    void GetRequiredIndexationItems(std::vector<int>& out) const;
    bool NeedsIndexation(const MLCThumbnailsItem* entry) const;
    // Set once no file is indexed or analysed again any more; safe to read on any thread, also
    // after the grid is gone.
    std::shared_ptr<const std::atomic<bool>> IndexationFinishedFlag() const { return m_pFinished; }
    bool IsIndexationFinished() const { return m_pFinished->load(); }
    void CancelIndexing();
    // Hides the panel (the view calls it once indexing has finished).
    void StopProgressThread();
    CMediaLibraryIndexationProgressPanel* ProgressPanel() const { return m_pPanel; }
    bool IsIndexingTimerActive() const { return m_indexTimer.isActive(); }
    // The filter profile of the analyses made again with a new index.
    void SetAnalysisProfile(const QString& profile) { m_strProfile = profile; }
    // A record that came with its file type only (the file the editing opened) gets its
    // streams from an analysis of its own: its strip and the commands follow them.
    void AnalyseAgain(const MediaLibraryItem* record);
    // What an analysis made again runs on the worker; a test gives a slow one.
    using Analyser = std::function<std::optional<CMediaTypeChecker>(const QString& path, const QString& index, int32_t type,
                                                                    const QString& profile)>;
    void SetAnalyser(Analyser analyser) { m_fnAnalyse = std::move(analyser); }
    const Analyser& GetAnalyser() const { return m_fnAnalyse; }
    // An analysis made again with a new index waits or runs.
    bool IsReanalysing() const { return m_Reanalysis.IsBusy() || !m_Reanalyse.empty() || m_bReanalysing; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    const std::vector<MLCThumbnailsItem*>& Working() const { return m_strFilter.isEmpty() ? m_items : m_shown; }
    int PositionOf(const MLCThumbnailsItem* entry) const;
    int IndexInFullList(const MLCThumbnailsItem* entry) const;
    int HitTest(QPoint viewportPoint) const;
    int DropTarget(QPoint viewportPoint) const;
    void ApplyFilter();
    void LayoutItems();
    // One row at top; the content ends below it.
    void LayoutEntry(MLCThumbnailsItem* entry, int top, int width, int row);
    bool MatchesFilter(const QString& path) const;
    void UpdateScrollSizes();
    void UpdateHover(QPoint viewportPoint);
    void ShowHoverTooltip();
    void Notify(int code, int lParam = 0);
    void SelectPositions(const std::vector<int>& positions);
    void MoveSelection(int key, bool shift);
    void ScrollIntoView(int position);
    void OnFrame(uint64_t token, int32_t stream, int64_t time, const QImage& frame);
    void StartRowDrag();
    void OnIndexingTick();
    void EndIndexing(MLCThumbnailsItem* entry, bool abort);
    // The entry's indexing task (null: none), told to the thumbnail worker too.
    void SetEntryIndexing(MLCThumbnailsItem* entry, ComPtr<CIndexingTask> task);
    void LayoutProgressPanel();

    std::vector<MLCThumbnailsItem*> m_items;   // owned, library order
    std::vector<int32_t> m_markedIds;           // the records MarkItems named last
    std::vector<MLCThumbnailsItem*> m_shown;   // the filter's matches
    std::vector<MLCThumbnailsItem*> m_selection;
    MLCThumbnailsItem* m_pHover = nullptr;
    QRect m_HoverMark;  // the hover entry's camera mark under the mouse, in content coordinates
    int m_nContentHeight = 0;
    int m_nScrollPos[2] = {0, 0};             // per mode
    int m_nAnchor = -1;
    int m_nKeyboardAnchor = -1;
    int m_nKeyboardFocus = -1;
    bool m_bSelectOnRelease = false;
    bool m_bDragArmed = false;
    bool m_bEmptyClick = false;
    bool m_bMouseInside = false;
    QPoint m_ptPress{-1, -1};
    int64_t m_llTotalDuration = 0;
    QString m_strFilter;
    int m_nMode = -1;
    bool m_bLarge = false;
    int m_nThumbnailStream = 0;
    uint64_t m_nNextToken = 1;
    HWND m_hNotify = nullptr;
    int m_nControlId = 0;
    UINT m_uNotifyMessage = 0;
    std::map<CacheKeyType, std::map<int64_t, QPixmap>> m_cache;  // null pixmap: time known, frame not made yet
    QPixmap m_placeholder;
    std::unique_ptr<MediaLibThumbnailWorker> m_pWorker;
    std::unique_ptr<MediaLibIndexingQueue> m_pQueue;
    CMediaLibraryIndexationProgressPanel* m_pPanel = nullptr;  // child, over the bottom edge
    QTimer m_indexTimer;  // runs only while files are indexed
    QTimer m_tooltipTimer;  // single shot, started by a change of the hover entry
    std::shared_ptr<std::atomic<bool>> m_pFinished = std::make_shared<std::atomic<bool>>(true);

    // The analyses made again once a file has its index, one after the other (UI thread).
    struct Reanalysis {
        int32_t id = 0;
        QString path, index;
        int32_t type = 0;
    };
    void ReanalyseNext();
    void OnReanalysed(const Reanalysis& done, std::optional<CMediaTypeChecker> analysis);
    // Sets the finished flag and tells it, once no indexing job and no analysis made again is left.
    void FinishIndexation();
    static std::optional<CMediaTypeChecker> DetectFileAgain(const QString& path, const QString& index, int32_t type,
                                                            const QString& profile);
    QString m_strProfile;
    Analyser m_fnAnalyse = DetectFileAgain;
    std::deque<Reanalysis> m_Reanalyse;  // waiting
    bool m_bReanalysing = false;         // one was handed to the worker
    CJobThread m_Reanalysis;             // last: joined first
};
