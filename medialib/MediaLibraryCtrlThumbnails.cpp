/*
 * Keeps the grid's rows, their selection, marks, scroll position and frames in step, and paints
 * them. A row is made by AddItem, gets its record from AttachLibraryItem and asks for frames
 * through PushThumbTaskForItem; finished frames come back through OnFrame into a cache keyed by
 * path and stream. The full list owns the rows, while the filtered list, the selection and the
 * hover pointer only borrow them, so deleting a row means purging those too. A position counts in
 * the working list and an index in the full list; the two agree only while no filter is set.
 * Layout works in content coordinates, from which the scroll range and the painting follow.
 */
#include "medialib/MediaLibraryCtrlThumbnails.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <map>

#include "core/PathUtils.h"
#include "app/AppGlobals.h"
#include "core/XMLLangTable.h"
#include "media/IndexFiles.h"
#include "platform/win/DragDrop.h"
#include "platform/win/ProgramFonts.h"
#include "platform/win/RegisteredMessages.h"
#include "platform/win/Wnd.h"

namespace {

const QColor kGridFill(0x31, 0x31, 0x31);

// The note is placed in fixed pixels, so it does not follow a change of the thumbnail size
// constants. It makes a pixmap, so the GUI application has to exist first.
QPixmap DrawPlaceholder()
{
    QImage image(kLibraryThumbWidth, kLibraryThumbHeight, QImage::Format_RGB32);
    image.fill(QColor(0x15, 0x1A, 0x1B));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5A, 0x5A, 0x5A), 3));
    // A note, for files without pictures.
    p.drawLine(62, 22, 62, 52);
    p.drawLine(62, 22, 74, 28);
    p.setBrush(QColor(0x5A, 0x5A, 0x5A));
    p.drawEllipse(QPointF(56, 53), 6, 5);
    return QPixmap::fromImage(image);
}

// The arms of the cross reach a quarter of the side from the centre, 12 pixels each way for a 48
// pixel square. Saving and restoring the painter keeps the pen and the render hint from leaking
// into the caller's text.
void DrawAddFilesPicture(QPainter& p, QRect r, QColor ink)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    // A pen 2 wide straddles its outline, so the frame is inset by 1 to keep the stroke inside r.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    const QPoint c = r.center();
    p.drawLine(c.x() - r.width() / 4, c.y(), c.x() + r.width() / 4, c.y());
    p.drawLine(c.x(), c.y() - r.height() / 4, c.x(), c.y() + r.height() / 4);
    p.restore();
}

}  // namespace

CMediaLibraryCtrlThumbnails::CMediaLibraryCtrlThumbnails(QWidget* parent, std::unique_ptr<IThumbnailFrameSource> source)
    : QAbstractScrollArea(parent), m_placeholder(DrawPlaceholder())
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Without tracking, Qt sends move events only while a button is down, and hovering would go
    // unnoticed.
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, kGridFill);
    viewport()->setPalette(palette);
    // paintEvent fills the dirty area itself, so an automatic fill would only paint it twice.
    viewport()->setAutoFillBackground(false);
    m_uNotifyMessage = RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL"));
    // The callback runs on the worker thread and touches nothing of the grid there. The frame is
    // captured by value, so it outlives the callback until the queued call runs.
    m_pWorker = std::make_unique<MediaLibThumbnailWorker>(std::move(source),
        [this](uint64_t token, int32_t stream, int64_t time, const QImage& frame) {
            QMetaObject::invokeMethod(this, [this, token, stream, time, frame] { OnFrame(token, stream, time, frame); },
                                      Qt::QueuedConnection);
        });
    m_pWorker->Start();
    SetIndexingRuns(EngineIndexingRuns(g_EngineProfile.Get()));
    m_pPanel = new CMediaLibraryIndexationProgressPanel(this);
    m_pPanel->m_onCancel = [this] { CancelIndexing(); };
    m_pPanel->hide();
    m_indexTimer.setInterval(50);
    connect(&m_indexTimer, &QTimer::timeout, this, [this] { OnIndexingTick(); });
    m_tooltipTimer.setSingleShot(true);
    m_tooltipTimer.setInterval(kTooltipInitialMs);
    connect(&m_tooltipTimer, &QTimer::timeout, this, [this] { ShowHoverTooltip(); });
}

CMediaLibraryCtrlThumbnails::~CMediaLibraryCtrlThumbnails()
{
    // The worker goes first: its frames reach this object only through queued calls, which
    // Qt drops once the object is gone.
    m_pWorker->Stop();
    m_indexTimer.stop();
    // The queue aborts what runs and joins its release thread; the entries' tasks go with them.
    m_pQueue.reset();
    for (MLCThumbnailsItem* entry : m_items)
        delete entry;
    // Others may still hold this flag through its shared pointer. If the grid goes while files are
    // indexed, they would read false for ever without this store.
    m_pFinished->store(true);
}

void CMediaLibraryCtrlThumbnails::SetNotifyWindow(HWND window, int controlId)
{
    m_hNotify = window;
    m_nControlId = controlId;
}

void CMediaLibraryCtrlThumbnails::SetLargeUI(bool large)
{
    if (large == m_bLarge)
        return;
    m_bLarge = large;
    LayoutItems();
}

// Posting rather than sending lets the parent react in a later turn of its message loop, not in
// the middle of a change to the lists. Without a window set, the notice is dropped.
void CMediaLibraryCtrlThumbnails::Notify(int code, int lParam)
{
    if (m_hNotify)
        ::PostMessage(m_hNotify, m_uNotifyMessage, static_cast<WPARAM>(code), static_cast<LPARAM>(lParam));
}

// In list mode (1) a row is 28 high, or 56 in the large UI; otherwise the strip's height is added,
// which does not scale. The starting mode -1 counts as a strip mode here.
int CMediaLibraryCtrlThumbnails::RowHeight() const
{
    return 28 * (m_bLarge ? 2 : 1) + (m_nMode == 1 ? 0 : kLibraryThumbHeight);
}

MLCThumbnailsItem* CMediaLibraryCtrlThumbnails::AddItem(const QString& path, bool redraw)
{
    // Tokens start at 1 and are not reused, so a late frame cannot land on a newer row. 0 stays
    // free for the worker, where it means idle or every entry.
    auto* entry = new MLCThumbnailsItem(this, path, m_nNextToken++);
    entry->SetRect(QRect(0, 0, entry->GetWidth(), kLibraryThumbHeight), 0);
    m_items.push_back(entry);
    // Only the new row is laid out, below the others: laying out every row per add made a
    // long list quadratic to fill.
    // The record comes after this call: the path given is the one it will carry.
    const bool shown = m_strFilter.isEmpty() || MatchesFilter(path);
    // Without a filter the working list is the full list itself, so the row is already in it.
    if (!m_strFilter.isEmpty() && shown)
        m_shown.push_back(entry);
    if (shown) {
        // The content height is the top of the next free row: with three rows of 28 it is 84, the
        // new row starts there and the height becomes 112.
        LayoutEntry(entry, m_nContentHeight, viewport()->width(), RowHeight());
        UpdateScrollSizes();
    }
    // Coalesced with the other adds of this turn of the event loop.
    viewport()->update();
    Notify(NotifyItems);
    return entry;
}

// Call it once per row, after AddItem: each call adds the record's duration to the total again.
// The record stays the caller's and has to outlive the row's use of it.
void CMediaLibraryCtrlThumbnails::AttachLibraryItem(MLCThumbnailsItem* entry, MediaLibraryItem* record)
{
    if (!entry)
        return;
    entry->SetLibraryItem(record);
    // A tile made again (the grid rebuilt) keeps the mark its record had.
    entry->SetMarked(record && std::find(m_markedIds.begin(), m_markedIds.end(), record->m_nId) != m_markedIds.end());
    entry->SetNothingMarked(m_markedIds.empty());
    if (record)
        m_llTotalDuration += record->m_MediaInfo.GetDuration();
    // A record already flagged as selected brings its new row into the selection list; the search
    // keeps the row from being listed twice.
    if (record && record->m_bSelected && std::find(m_selection.begin(), m_selection.end(), entry) == m_selection.end())
        m_selection.push_back(entry);
}

// Needs the record attached, because the index file comes from it; a row without one is passed
// over. This is why the layout inside AddItem asks for nothing and callers push again after
// attaching.
void CMediaLibraryCtrlThumbnails::PushThumbTaskForItem(MLCThumbnailsItem* entry)
{
    // An entry being indexed gets its frames once its index is there.
    if (!entry || !entry->GetLibraryItem() || entry->IsIndexing())
        return;
    ThumbJob job;
    job.token = entry->GetToken();
    job.path = entry->GetPath();
    job.fileType = entry->GetFileType();
    // The same clamp as in CacheKey, so the stream OnFrame gets back forms the key checked below:
    // stream -1 is fetched and stored as 0.
    job.stream = std::max(0, m_nThumbnailStream);
    job.indexFile = entry->GetLibraryItem()->GetIndexFile();
    job.hasVideo = entry->HasVideo();
    // Only the frames the strip still lacks are taken.
    const CacheKeyType key = CacheKey(entry->GetPath());
    for (int64_t t : entry->GetStripTimes())
        if (!HasThumbnail(key, t))
            job.times.push_back(t);
    // Nothing to fetch, so the strip is only marked to be built again from what the cache holds.
    if (!job.hasVideo || job.times.empty()) {
        entry->MarkThumbsDirty();
        return;
    }
    m_pWorker->Push(std::move(job));
}

// The row is looked up by token, not by pointer, because it may have been deleted while the call
// was queued. An unknown token falls through the loop and the frame is dropped.
void CMediaLibraryCtrlThumbnails::OnFrame(uint64_t token, int32_t stream, int64_t time, const QImage& frame)
{
    for (MLCThumbnailsItem* entry : m_items) {
        if (entry->GetToken() != token)
            continue;
        // Kept under the stream it shows: a frame of the stream shown before waits for its return.
        m_cache[{entry->GetPath(), stream}][time] = QPixmap::fromImage(frame);
        // Entries of the same file share the frame.
        for (MLCThumbnailsItem* other : m_items)
            if (other->GetPath() == entry->GetPath())
                other->MarkThumbsDirty();
        viewport()->update();
        return;
    }
}

// The position is one of the working list, and later ones move down by one. Several rows therefore
// have to go from the highest down: of five rows, deleting 1 and then 3 would remove the row that
// was at 4.
bool CMediaLibraryCtrlThumbnails::DeleteItem(int position, bool redraw)
{
    MLCThumbnailsItem* entry = GetItem(position);
    if (!entry)
        return false;
    // Reads the record, so the row has to be deleted before its record is.
    if (entry->GetLibraryItem())
        m_llTotalDuration -= entry->GetLibraryItem()->m_MediaInfo.GetDuration();
    if (m_pHover == entry)
        m_pHover = nullptr;
    std::erase(m_selection, entry);
    if (entry->IsIndexing())
        EndIndexing(entry, true);
    // Frames of an entry that is gone are dropped on arrival, so the UI thread need not wait
    // for the frame in progress.
    m_pWorker->Forget(entry->GetToken());
    RemoveThumbnails(CacheKey(entry->GetPath()));
    std::erase(m_items, entry);
    std::erase(m_shown, entry);
    delete entry;
    // Without redraw the rows below keep their old tops until the caller brings about a layout.
    if (redraw) {
        LayoutItems();
        viewport()->update();
    }
    Notify(NotifyItems);
    return true;
}

void CMediaLibraryCtrlThumbnails::RemoveAllItems(bool keepCache)
{
    m_pWorker->Forget(0);
    // The records may be gone already: the tasks end without touching them.
    for (MLCThumbnailsItem* entry : m_items) {
        // States up to INDEXING_RUNNING are those that have not ended yet; a finished task is left
        // as it is.
        if (CIndexingTask* task = entry->GetIndexingTask(); task && task->GetState() <= INDEXING_RUNNING)
            task->Abort();
        m_pWorker->SetIndexing(entry->GetToken(), false);
        delete entry;
    }
    m_items.clear();
    m_shown.clear();
    m_selection.clear();
    m_pHover = nullptr;
    // The next AddItem places its row at this height, so it has to return to 0 for the list to
    // start at the top.
    m_nContentHeight = 0;
    m_llTotalDuration = 0;
    Notify(NotifyItems);
    // Kept frames stay under path and stream, so a new row of the same file finds them and asks
    // only for the missing ones.
    if (!keepCache)
        ClearThumbnails();
    UpdateScrollSizes();
    viewport()->update();
}

// Works in three steps: tasks worth keeping are taken off the old rows, all rows are made again,
// and each task is handed to the row with the same record and path. The path is part of the key
// because a new record may have been given the address of a freed one.
void CMediaLibraryCtrlThumbnails::RebuildItems(const std::vector<MediaLibraryItem*>& records)
{
    // The records of the old rows may be gone: they are matched by address and the row's own
    // path, never read.
    std::map<std::pair<const MediaLibraryItem*, QString>, ComPtr<CIndexingTask>> running;
    for (MLCThumbnailsItem* entry : m_items) {
        const MediaLibraryItem* record = entry->GetLibraryItem();
        if (!entry->IsIndexing() || !record)
            continue;
        if (std::find(records.begin(), records.end(), record) == records.end())
            continue;  // RemoveAllItems stops it
        running[{record, entry->GetPath()}] = ComPtr<CIndexingTask>(entry->GetIndexingTask());
        // With its task detached the row no longer looks busy, so RemoveAllItems does not abort
        // the task. The map has to hold the task before this call.
        SetEntryIndexing(entry, nullptr);
    }
    RemoveAllItems(true);
    for (MediaLibraryItem* record : records) {
        MLCThumbnailsItem* entry = AddItem(record->m_strPath, false);
        AttachLibraryItem(entry, record);
        if (const auto task = running.find({record, record->m_strPath}); task != running.end()) {
            SetEntryIndexing(entry, task->second);
            running.erase(task);
        }
        // Comes last because it needs the attached record and has to pass over a row that has just
        // taken its indexing back.
        PushThumbTaskForItem(entry);
    }
    // What is left found no row, for instance because the record now carries another path.
    for (auto& [key, task] : running)
        if (task->GetState() <= INDEXING_RUNNING)
            task->Abort();
    viewport()->update();
}

// Any position out of range gives null, including the -1 that PositionOf returns for a row the
// filter hides.
MLCThumbnailsItem* CMediaLibraryCtrlThumbnails::GetItem(int position) const
{
    const auto& list = Working();
    return position >= 0 && position < static_cast<int>(list.size()) ? list[position] : nullptr;
}

MediaLibraryItem* CMediaLibraryCtrlThumbnails::GetLibraryItem(int position) const
{
    MLCThumbnailsItem* entry = GetItem(position);
    return entry ? entry->GetLibraryItem() : nullptr;
}

MediaLibraryItem* CMediaLibraryCtrlThumbnails::GetLibraryItemAt(int index) const
{
    return index >= 0 && index < GetItemCount() ? m_items[index]->GetLibraryItem() : nullptr;
}

const MediaLibraryItem* CMediaLibraryCtrlThumbnails::FindRecordById(int32_t id) const
{
    for (const MLCThumbnailsItem* entry : m_items)
        if (entry->GetLibraryItem() && entry->GetLibraryItem()->m_nId == id)
            return entry->GetLibraryItem();
    return nullptr;
}

int CMediaLibraryCtrlThumbnails::PositionOf(const MLCThumbnailsItem* entry) const
{
    const auto& list = Working();
    const auto it = std::find(list.begin(), list.end(), entry);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

int CMediaLibraryCtrlThumbnails::IndexInFullList(const MLCThumbnailsItem* entry) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), entry);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// Goes by each row's own flag, not by the selection list, so the positions come out ascending
// whatever the order of selecting. GetFirstSelected relies on this.
void CMediaLibraryCtrlThumbnails::GetSelectedItems(std::vector<int>& positions) const
{
    positions.clear();
    const auto& list = Working();
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i]->IsSelected())
            positions.push_back(i);
}

int CMediaLibraryCtrlThumbnails::GetFirstSelected() const
{
    std::vector<int> positions;
    GetSelectedItems(positions);
    return positions.empty() ? -1 : positions.front();
}

// Clears the full list, not only the shown rows. The flags and the selection list describe the
// same thing and have to change together.
void CMediaLibraryCtrlThumbnails::ClearSelection(bool repaint)
{
    for (MLCThumbnailsItem* entry : m_items)
        entry->SetSelected(false);
    m_selection.clear();
    if (repaint)
        viewport()->update();
}

// Rows hidden by the filter are not selected. The anchors end on the last match and keep their old
// values when there is none.
void CMediaLibraryCtrlThumbnails::SelectItemsById(const std::set<int32_t>& ids)
{
    ClearSelection(false);
    const auto& list = Working();
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        MediaLibraryItem* record = list[i]->GetLibraryItem();
        if (record && ids.count(record->m_nId)) {
            list[i]->SetSelected(true);
            m_selection.push_back(list[i]);
            m_nKeyboardAnchor = m_nKeyboardFocus = m_nAnchor = i;
        }
    }
    viewport()->update();
}

// Takes indices of the full list and ignores those out of range; the repaint is left to the
// caller.
void CMediaLibraryCtrlThumbnails::SelectIndices(const std::vector<int>& indices)
{
    ClearSelection(false);
    for (int index : indices) {
        if (index < 0 || index >= GetItemCount())
            continue;
        m_items[index]->SetSelected(true);
        m_selection.push_back(m_items[index]);
        m_nAnchor = index;
    }
}

void CMediaLibraryCtrlThumbnails::SelectPositions(const std::vector<int>& positions)
{
    ClearSelection(false);
    for (int position : positions) {
        if (MLCThumbnailsItem* entry = GetItem(position)) {
            entry->SetSelected(true);
            m_selection.push_back(entry);
        }
    }
}

// Passing -1 selects nothing and puts the anchors back to their starting value.
void CMediaLibraryCtrlThumbnails::SelectIndex(int position)
{
    SelectPositions({position});
    m_nKeyboardAnchor = m_nKeyboardFocus = m_nAnchor = position;
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::MarkItems(const std::vector<int32_t>& ids)
{
    // Kept so that AttachLibraryItem can mark rows made later.
    m_markedIds = ids;
    for (MLCThumbnailsItem* entry : m_items) {
        const MediaLibraryItem* record = entry->GetLibraryItem();
        entry->SetMarked(record && std::find(ids.begin(), ids.end(), record->m_nId) != ids.end());
        entry->SetNothingMarked(ids.empty());
    }
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::SetThumbnailStream(int stream)
{
    if (stream == m_nThumbnailStream)
        return;
    // Set before the loop, since the cache key and the job both read it. Frames of the former
    // stream stay cached under their own key and are there again on switching back.
    m_nThumbnailStream = stream;
    for (MLCThumbnailsItem* entry : m_items) {
        // The job is built from the strip times, so they have to be renewed before the push.
        entry->PrepareThumbnailTimes();
        entry->MarkThumbsDirty();
        PushThumbTaskForItem(entry);
    }
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::SetListMode(bool list)
{
    // The mode starts at -1, so the first call goes through whichever mode it asks for.
    const int mode = list ? 1 : 0;
    if (mode == m_nMode)
        return;
    if (list)
        m_pWorker->Pause();
    else
        m_pWorker->Resume();
    // The layout may clamp the scroll position; the one remembered for the mode is kept.
    const int remembered = m_nScrollPos[mode];
    // Changed before the layout because RowHeight reads it.
    m_nMode = mode;
    LayoutItems();
    verticalScrollBar()->setValue(remembered);
    // The bar limits the value to its range, and an unchanged value raises no scroll call, so the
    // result is stored by hand: 900 remembered with a range up to 500 is stored as 500.
    m_nScrollPos[mode] = verticalScrollBar()->value();
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::SetFilter(const QString& text)
{
    m_strFilter = text;
    ApplyFilter();
}

// Matches keep the order of the full list. Rows the filter hides also lose their selection, so no
// command acts on a row out of sight; clearing the filter does not bring it back.
void CMediaLibraryCtrlThumbnails::ApplyFilter()
{
    m_shown.clear();
    if (!m_strFilter.isEmpty()) {
        for (MLCThumbnailsItem* entry : m_items)
            if (MatchesFilter(entry->GetPath()))
                m_shown.push_back(entry);
        std::vector<MLCThumbnailsItem*> kept;
        for (MLCThumbnailsItem* entry : m_selection) {
            if (std::find(m_shown.begin(), m_shown.end(), entry) != m_shown.end())
                kept.push_back(entry);
            else
                entry->SetSelected(false);
        }
        m_selection = std::move(kept);
    }
    LayoutItems();
    viewport()->update();
}

// With rows A, B, C, D and records for C, A the order becomes C, A, B, D: rows not named follow in
// their former order. They have to be carried over, as the full list owns them.
void CMediaLibraryCtrlThumbnails::ReorderFromView(const MediaLibraryList& records)
{
    std::vector<MLCThumbnailsItem*> ordered;
    for (const MediaLibraryItem* record : records)
        for (MLCThumbnailsItem* entry : m_items)
            if (entry->GetLibraryItem() == record && std::find(ordered.begin(), ordered.end(), entry) == ordered.end())
                ordered.push_back(entry);
    for (MLCThumbnailsItem* entry : m_items)
        if (std::find(ordered.begin(), ordered.end(), entry) == ordered.end())
            ordered.push_back(entry);
    m_items = std::move(ordered);
    // The filtered list still has the old order, so it is built again, which also lays out the
    // rows.
    ApplyFilter();
}

// Only the file name part is searched, so the name of a folder does not match.
bool CMediaLibraryCtrlThumbnails::MatchesFilter(const QString& path) const
{
    return GetFileNamePart(path, true).contains(m_strFilter, Qt::CaseInsensitive);
}

void CMediaLibraryCtrlThumbnails::LayoutEntry(MLCThumbnailsItem* entry, int top, int width, int row)
{
    // A new width can change how many frames the strip holds. The count is read before SetWidth,
    // so that frames are requested only when it did change.
    const int before = entry->GetThumbnailCount();
    entry->SetWidth(width);
    entry->ClearRects();
    entry->SetRect(QRect(0, top, width, row), 0);
    // Rows have to be laid out from the top down, because the last one laid out sets the content's
    // end.
    m_nContentHeight = top + row;
    if (entry->GetThumbnailCount() != before && m_nMode != 1)
        PushThumbTaskForItem(entry);
}

void CMediaLibraryCtrlThumbnails::LayoutItems()
{
    const int W = viewport()->width();
    const int row = RowHeight();
    m_nContentHeight = 0;
    int y = 0;
    for (MLCThumbnailsItem* entry : Working()) {
        LayoutEntry(entry, y, W, row);
        y += row;
    }
    UpdateScrollSizes();
}

void CMediaLibraryCtrlThumbnails::UpdateScrollSizes()
{
    QScrollBar* bar = verticalScrollBar();
    const int page = viewport()->height();
    bar->setPageStep(page);
    bar->setSingleStep(RowHeight());
    // Content of 1000 on a page of 400 scrolls up to 600; shorter content gives 0, and the bar
    // hides. Shrinking the range can move the value, which reaches scrollContentsBy and overwrites
    // the position stored for the mode.
    bar->setRange(0, std::max(0, m_nContentHeight - page));
}

void CMediaLibraryCtrlThumbnails::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    LayoutProgressPanel();
    LayoutItems();
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::scrollContentsBy(int, int)
{
    // Before the first SetListMode the mode is -1, which has no slot in the array.
    if (m_nMode >= 0)
        m_nScrollPos[m_nMode] = verticalScrollBar()->value();
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    p.fillRect(e->rect(), kGridFill);
    const int scale = m_bLarge ? 2 : 1;
    const int W = viewport()->width(), H = viewport()->height();
    // A filter that matches nothing leaves the grid blank; the hint is for a library without rows.
    if (m_items.empty() || (Working().empty() && m_strFilter.isEmpty())) {
        const QColor ink = m_bMouseInside ? QColor(0xED, 0xED, 0xED) : QColor(0x80, 0x80, 0x80);
        const int w = 48 * scale;
        // Picture and text stand on either side of the middle: at a height of 400 and normal scale
        // the picture covers 140 to 188 and the text starts at 214.
        DrawAddFilesPicture(p, QRect(W / 2 - w / 2, H / 2 - w - 12, w, w), ink);
        p.setFont(ProgramFont(QStringLiteral("Tahoma"), 14 * scale));
        p.setPen(ink);
        const QString text = GetLanguageString(QStringLiteral("spl_medialibrary_add_to_media"),
            QStringLiteral("Add files to the\nMedia Library"));
        p.drawText(QRect(0, H / 2 + 14, W, H), Qt::AlignHCenter | Qt::AlignTop, text);
        return;
    }
    const int top = verticalScrollBar()->value();
    p.translate(0, -top);
    const QRect visible = e->rect().translated(0, top);
    const bool list = m_nMode == 1;
    for (MLCThumbnailsItem* entry : Working()) {
        // The test for no rectangles comes first, since front() on an empty list is undefined.
        if (entry->GetRects().empty() || !entry->GetRects().front().intersects(visible))
            continue;
        // The index of the full list is passed, so a row keeps its number while a filter is set.
        entry->Paint(p, scale, list, IndexInFullList(entry));
    }
}
