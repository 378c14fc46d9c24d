#include "medialib/MediaLibraryCtrlThumbnails.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QtEndian>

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

constexpr uint32_t kPayloadMagic = 0x454C4D56;  // "VMLE"
const QColor kGridBackground(0x31, 0x31, 0x31);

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

void DrawAddFilesPicture(QPainter& p, QRect r, QColor ink)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    const QPoint c = r.center();
    p.drawLine(c.x() - r.width() / 4, c.y(), c.x() + r.width() / 4, c.y());
    p.drawLine(c.x(), c.y() - r.height() / 4, c.x(), c.y() + r.height() / 4);
    p.restore();
}

}  // namespace

QByteArray MakeMediaLibElement(const std::vector<int32_t>& ids)
{
    QByteArray data;
    const auto put = [&data](uint32_t v) {
        char bytes[4];
        qToLittleEndian(v, bytes);
        data.append(bytes, 4);
    };
    put(kPayloadMagic);
    put(static_cast<uint32_t>(QCoreApplication::applicationPid()));
    put(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids)
        put(static_cast<uint32_t>(id));
    return data;
}

bool ParseMediaLibElement(const QByteArray& data, std::vector<int32_t>* ids)
{
    ids->clear();
    if (data.size() < 12 || data.size() % 4)
        return false;
    const auto word = [&data](int i) { return qFromLittleEndian<uint32_t>(data.constData() + i * 4); };
    if (word(0) != kPayloadMagic || word(1) != static_cast<uint32_t>(QCoreApplication::applicationPid()))
        return false;
    const uint32_t count = word(2);
    if (count == 0 || qint64(count) != data.size() / 4 - 3)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        ids->push_back(static_cast<int32_t>(word(3 + int(i))));
    return true;
}

CMediaLibraryCtrlThumbnails::CMediaLibraryCtrlThumbnails(QWidget* parent, std::unique_ptr<IThumbnailFrameSource> source)
    : QAbstractScrollArea(parent), m_placeholder(DrawPlaceholder())
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, kGridBackground);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(false);
    m_uNotifyMessage = RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL"));
    m_pWorker = std::make_unique<MediaLibThumbnailWorker>(std::move(source),
        [this](uint64_t token, int64_t time, const QImage& frame) {
            QMetaObject::invokeMethod(this, [this, token, time, frame] { OnFrame(token, time, frame); }, Qt::QueuedConnection);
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

void CMediaLibraryCtrlThumbnails::Notify(int code, int lParam)
{
    if (m_hNotify)
        ::PostMessage(m_hNotify, m_uNotifyMessage, static_cast<WPARAM>(code), static_cast<LPARAM>(lParam));
}

int CMediaLibraryCtrlThumbnails::RowHeight() const
{
    return 28 * (m_bLarge ? 2 : 1) + (m_nMode == 1 ? 0 : kLibraryThumbHeight);
}

MLCThumbnailsItem* CMediaLibraryCtrlThumbnails::AddItem(const QString& path, bool redraw)
{
    auto* entry = new MLCThumbnailsItem(this, path, m_nNextToken++);
    entry->SetRect(QRect(0, 0, entry->GetWidth(), kLibraryThumbHeight), 0);
    m_items.push_back(entry);
    // Only the new row is laid out, below the others: laying out every row per add made a
    // long list quadratic to fill.
    // The record comes after this call: the path given is the one it will carry.
    const bool shown = m_strFilter.isEmpty() || MatchesFilter(path);
    if (!m_strFilter.isEmpty() && shown)
        m_shown.push_back(entry);
    if (shown) {
        LayoutEntry(entry, m_nContentHeight, viewport()->width(), RowHeight());
        UpdateScrollSizes();
    }
    // Coalesced with the other adds of this turn of the event loop.
    viewport()->update();
    Notify(NotifyItems);
    return entry;
}

void CMediaLibraryCtrlThumbnails::AttachLibraryItem(MLCThumbnailsItem* entry, MediaLibraryItem* record)
{
    if (!entry)
        return;
    entry->SetLibraryItem(record);
    if (record)
        m_llTotalDuration += record->m_MediaInfo.GetDuration();
    if (record && record->m_bSelected && std::find(m_selection.begin(), m_selection.end(), entry) == m_selection.end())
        m_selection.push_back(entry);
}

void CMediaLibraryCtrlThumbnails::PushThumbTaskForItem(MLCThumbnailsItem* entry)
{
    // An entry being indexed gets its frames once its index is there.
    if (!entry || !entry->GetLibraryItem() || entry->IsIndexing())
        return;
    ThumbJob job;
    job.token = entry->GetToken();
    job.path = entry->GetPath();
    job.fileType = entry->GetFileType();
    job.stream = std::max(0, m_nThumbnailStream);
    job.indexFile = entry->GetLibraryItem()->GetIndexFile();
    job.hasVideo = entry->HasVideo();
    // Only the frames the strip still lacks are taken.
    const CacheKeyType key = CacheKey(entry->GetPath());
    for (int64_t t : entry->GetStripTimes())
        if (!HasThumbnail(key, t))
            job.times.push_back(t);
    if (!job.hasVideo || job.times.empty()) {
        entry->MarkThumbsDirty();
        return;
    }
    m_pWorker->Push(std::move(job));
}

void CMediaLibraryCtrlThumbnails::OnFrame(uint64_t token, int64_t time, const QImage& frame)
{
    for (MLCThumbnailsItem* entry : m_items) {
        if (entry->GetToken() != token)
            continue;
        m_cache[CacheKey(entry->GetPath())][time] = QPixmap::fromImage(frame);
        // Entries of the same file share the frame.
        for (MLCThumbnailsItem* other : m_items)
            if (other->GetPath() == entry->GetPath())
                other->MarkThumbsDirty();
        viewport()->update();
        return;
    }
}

bool CMediaLibraryCtrlThumbnails::DeleteItem(int position, bool redraw)
{
    MLCThumbnailsItem* entry = GetItem(position);
    if (!entry)
        return false;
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
        if (CIndexingTask* task = entry->GetIndexingTask(); task && task->GetState() <= INDEXING_RUNNING)
            task->Abort();
        delete entry;
    }
    m_items.clear();
    m_shown.clear();
    m_selection.clear();
    m_pHover = nullptr;
    m_nContentHeight = 0;
    m_llTotalDuration = 0;
    Notify(NotifyItems);
    if (!keepCache)
        ClearThumbnails();
    UpdateScrollSizes();
    viewport()->update();
}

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
        entry->SetIndexingTask(nullptr);
    }
    RemoveAllItems(true);
    for (MediaLibraryItem* record : records) {
        MLCThumbnailsItem* entry = AddItem(record->m_strPath, false);
        AttachLibraryItem(entry, record);
        if (const auto task = running.find({record, record->m_strPath}); task != running.end()) {
            entry->SetIndexingTask(task->second);
            running.erase(task);
        }
        PushThumbTaskForItem(entry);
    }
    for (auto& [key, task] : running)
        if (task->GetState() <= INDEXING_RUNNING)
            task->Abort();
    viewport()->update();
}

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

void CMediaLibraryCtrlThumbnails::ClearSelection(bool repaint)
{
    for (MLCThumbnailsItem* entry : m_items)
        entry->SetSelected(false);
    m_selection.clear();
    if (repaint)
        viewport()->update();
}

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

void CMediaLibraryCtrlThumbnails::SelectIndex(int position)
{
    SelectPositions({position});
    m_nKeyboardAnchor = m_nKeyboardFocus = m_nAnchor = position;
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::MarkItems(const std::vector<int32_t>& ids)
{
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
    m_nThumbnailStream = stream;
    for (MLCThumbnailsItem* entry : m_items) {
        entry->PrepareThumbnailTimes();
        entry->MarkThumbsDirty();
        PushThumbTaskForItem(entry);
    }
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::SetListMode(bool list)
{
    const int mode = list ? 1 : 0;
    if (mode == m_nMode)
        return;
    if (list)
        m_pWorker->Pause();
    else
        m_pWorker->Resume();
    // The layout may clamp the scroll position; the one remembered for the mode is kept.
    const int remembered = m_nScrollPos[mode];
    m_nMode = mode;
    LayoutItems();
    verticalScrollBar()->setValue(remembered);
    m_nScrollPos[mode] = verticalScrollBar()->value();
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::SetFilter(const QString& text)
{
    m_strFilter = text;
    ApplyFilter();
}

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
    ApplyFilter();
}

bool CMediaLibraryCtrlThumbnails::MatchesFilter(const QString& path) const
{
    return GetFileNamePart(path, true).contains(m_strFilter, Qt::CaseInsensitive);
}

void CMediaLibraryCtrlThumbnails::LayoutEntry(MLCThumbnailsItem* entry, int top, int width, int row)
{
    const int before = entry->GetThumbnailCount();
    entry->SetWidth(width);
    entry->ClearRects();
    entry->SetRect(QRect(0, top, width, row), 0);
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
    if (m_nMode >= 0)
        m_nScrollPos[m_nMode] = verticalScrollBar()->value();
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    p.fillRect(e->rect(), kGridBackground);
    const int scale = m_bLarge ? 2 : 1;
    const int W = viewport()->width(), H = viewport()->height();
    if (m_items.empty() || (Working().empty() && m_strFilter.isEmpty())) {
        const QColor ink = m_bMouseInside ? QColor(0xED, 0xED, 0xED) : QColor(0x80, 0x80, 0x80);
        const int w = 48 * scale;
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
        if (entry->GetRects().empty() || !entry->GetRects().front().intersects(visible))
            continue;
        entry->Paint(p, scale, list, IndexInFullList(entry));
    }
}

int CMediaLibraryCtrlThumbnails::HitTest(QPoint pt) const
{
    const QPoint content = pt + QPoint(0, verticalScrollBar()->value());
    const auto& list = Working();
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        for (const QRect& r : list[i]->GetRects())
            if (r.adjusted(0, 0, 3, 0).contains(content))
                return i;
    return -1;
}

int CMediaLibraryCtrlThumbnails::DropTarget(QPoint pt) const
{
    const QPoint content = pt + QPoint(0, verticalScrollBar()->value());
    const auto& list = Working();
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        for (QRect r : list[i]->GetRects()) {
            if (m_nMode != 1)
                r.adjust(0, -4, 3, 0);
            if (r.contains(content))
                return i;
        }
    return static_cast<int>(list.size()) - 1;
}

void CMediaLibraryCtrlThumbnails::UpdateHover(QPoint pt)
{
    MLCThumbnailsItem* hover = GetItem(HitTest(pt));
    if (hover == m_pHover)
        return;
    if (m_pHover)
        m_pHover->SetHover(false);
    m_pHover = hover;
    if (m_pHover)
        m_pHover->SetHover(true);
    // The path shows after its own short delay, for a second; over no entry it goes.
    QToolTip::hideText();
    if (m_pHover)
        m_tooltipTimer.start();
    else
        m_tooltipTimer.stop();
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::ShowHoverTooltip()
{
    if (!m_pHover || m_pHover->GetRects().empty())
        return;
    const QRect row = m_pHover->GetRects().front().translated(0, -verticalScrollBar()->value());
    QToolTip::showText(QCursor::pos(), m_pHover->GetPath(), viewport(), row, kTooltipAutoPopMs);
}

void CMediaLibraryCtrlThumbnails::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        UpdateHover(pt);
        if (m_pHover && !m_pHover->IsSelected()) {
            const int position = PositionOf(m_pHover);
            SelectPositions({position});
            m_nAnchor = position;
            Notify(NotifySelection);
            viewport()->update();
        }
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    if (m_items.empty())
        m_bEmptyClick = true;
    m_ptPress = pt;
    const std::vector<MLCThumbnailsItem*> before = m_selection;
    m_bDragArmed = false;
    UpdateHover(pt);
    bool cleared = false;
    if (m_pHover) {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        const int position = PositionOf(m_pHover);
        if (shift) {
            const int anchor = m_nAnchor >= 0 && m_nAnchor < GetWorkingCount() ? m_nAnchor : position;
            std::vector<int> range;
            for (int i = position;; i += (anchor >= position ? 1 : -1)) {
                range.push_back(i);
                if (i == anchor)
                    break;
            }
            SelectPositions(range);
        } else {
            if (!ctrl) {
                if (!m_pHover->IsSelected())
                    ClearSelection(false);
                else
                    m_bSelectOnRelease = true;
            }
            const bool selected = ctrl ? !m_pHover->IsSelected() : true;
            m_pHover->SetSelected(selected);
            if (!selected)
                std::erase(m_selection, m_pHover);
            else if (std::find(m_selection.begin(), m_selection.end(), m_pHover) == m_selection.end())
                m_selection.push_back(m_pHover);
            m_nAnchor = position;
            if (!ctrl)
                m_nKeyboardAnchor = m_nKeyboardFocus = position;
        }
        if (!m_selection.empty())
            m_bDragArmed = true;
    } else {
        ClearSelection(false);
        cleared = true;
    }
    if (cleared || m_selection != before)
        Notify(NotifySelection);
    viewport()->update();
}

void CMediaLibraryCtrlThumbnails::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (m_bEmptyClick && m_items.empty() && m_onAddFiles) {
        m_bEmptyClick = false;
        m_onAddFiles();
        viewport()->update();
    }
    m_bEmptyClick = false;
    m_ptPress = QPoint(-1, -1);
    m_bDragArmed = false;
    if (m_bSelectOnRelease && m_pHover) {
        m_bSelectOnRelease = false;
        const std::vector<MLCThumbnailsItem*> before = m_selection;
        const int position = PositionOf(m_pHover);
        SelectPositions({position});
        if (m_selection != before)
            Notify(NotifySelection);
        viewport()->update();
    }
    m_bSelectOnRelease = false;
}

void CMediaLibraryCtrlThumbnails::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (m_bDragArmed && m_ptPress.x() >= 0 && (e->buttons() & Qt::LeftButton) &&
        (pt - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
        StartRowDrag();
        return;
    }
    UpdateHover(pt);
}

void CMediaLibraryCtrlThumbnails::StartRowDrag()
{
    std::vector<int32_t> ids;
    for (MLCThumbnailsItem* entry : m_selection)
        if (entry->GetLibraryItem())
            ids.push_back(entry->GetLibraryItem()->m_nId);
    m_bDragArmed = false;
    m_bSelectOnRelease = false;
    m_ptPress = QPoint(-1, -1);
    if (ids.empty())
        return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kMediaLibElementMime), MakeMediaLibElement(ids));
    // Moved inside the grid, copied onto the timeline.
    DoDragDrop(this, data, DROPEFFECT_MOVE | DROPEFFECT_COPY);
}

void CMediaLibraryCtrlThumbnails::enterEvent(QEnterEvent* e)
{
    QAbstractScrollArea::enterEvent(e);
    m_bMouseInside = true;
    if (m_items.empty())
        viewport()->update();
}

void CMediaLibraryCtrlThumbnails::leaveEvent(QEvent* e)
{
    QAbstractScrollArea::leaveEvent(e);
    m_bMouseInside = false;
    m_bDragArmed = false;
    m_ptPress = QPoint(-1, -1);
    m_tooltipTimer.stop();
    if (m_pHover) {
        m_pHover->SetHover(false);
        m_pHover = nullptr;
    }
    viewport()->update();
}

bool CMediaLibraryCtrlThumbnails::viewportEvent(QEvent* e)
{
    // The viewport's own enter and leave stand for the grid's.
    if (e->type() == QEvent::Enter) {
        m_bMouseInside = true;
        viewport()->update();
    } else if (e->type() == QEvent::Leave) {
        leaveEvent(e);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void CMediaLibraryCtrlThumbnails::contextMenuEvent(QContextMenuEvent*)
{
    Notify(NotifyContextMenu, m_nControlId);
}

void CMediaLibraryCtrlThumbnails::keyPressEvent(QKeyEvent* e)
{
    if (!PreTranslateKey(e->key(), e->modifiers()))
        QAbstractScrollArea::keyPressEvent(e);
}

bool CMediaLibraryCtrlThumbnails::PreTranslateKey(int key, Qt::KeyboardModifiers modifiers)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!Working().empty())
            MoveSelection(key, modifiers & Qt::ShiftModifier);
        return true;
    case Qt::Key_Delete:
        if (!m_selection.empty() && m_onDeleteSelected)
            m_onDeleteSelected();
        return true;
    case Qt::Key_A:
        if (modifiers & Qt::ControlModifier) {
            std::set<int32_t> ids;
            for (MLCThumbnailsItem* entry : Working())
                if (entry->GetLibraryItem())
                    ids.insert(entry->GetLibraryItem()->m_nId);
            SelectItemsById(ids);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void CMediaLibraryCtrlThumbnails::MoveSelection(int key, bool shift)
{
    const int count = GetWorkingCount();
    const bool nothing = m_selection.empty();
    const int current = shift ? m_nKeyboardFocus : m_nKeyboardAnchor;
    int target = -1;
    // Every entry is one full-width row, so Up and Down step by one row in both modes.
    if (key == Qt::Key_Up)
        target = nothing ? -1 : current - 1;
    else if (key == Qt::Key_Down)
        target = nothing ? 0 : current + 1;
    else if (m_nMode != 1 && key == Qt::Key_Left)
        target = current - 1;
    else if (m_nMode != 1 && key == Qt::Key_Right)
        target = nothing ? 0 : current + 1;
    if (target >= count)
        target = count - 1;
    if (target < 0)
        return;
    const bool wasOnlyTarget = m_selection.size() == 1 && m_selection.front() == GetItem(target);
    if (shift && !nothing && m_nKeyboardFocus >= 0) {
        std::set<int> positions;
        std::vector<int> selected;
        GetSelectedItems(selected);
        positions.insert(selected.begin(), selected.end());
        const int anchor = m_nKeyboardAnchor, focus = m_nKeyboardFocus;
        const bool grows = (anchor < focus && focus < target) || (anchor >= focus && (target < focus || (focus == anchor && focus < target)));
        const auto span = [](int a, int b, auto&& f) {
            for (int i = std::min(a, b); i <= std::max(a, b); ++i)
                f(i);
        };
        if (grows) {
            span(focus, target, [&](int i) { positions.insert(i); });
        } else {
            span(focus, target, [&](int i) { positions.erase(i); });
            span(anchor, target, [&](int i) { positions.insert(i); });
        }
        SelectPositions(std::vector<int>(positions.begin(), positions.end()));
        m_nKeyboardFocus = target;
    } else {
        SelectIndex(target);
    }
    ScrollIntoView(target);
    viewport()->update();
    if (!wasOnlyTarget)
        Notify(NotifySelection);
}

void CMediaLibraryCtrlThumbnails::ScrollIntoView(int position)
{
    MLCThumbnailsItem* entry = GetItem(position);
    if (!entry || entry->GetRects().empty())
        return;
    int top = entry->GetRects().front().top();
    int bottom = entry->GetRects().back().bottom() + 1;
    if (m_nMode != 1) {
        top = top - 2 <= 12 ? 0 : top - 2;
        bottom = bottom + 2 >= m_nContentHeight - 12 ? m_nContentHeight : bottom + 2;
    }
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
}

void CMediaLibraryCtrlThumbnails::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasFormat(QString::fromLatin1(kMediaLibElementMime))) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void CMediaLibraryCtrlThumbnails::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData()->hasFormat(QString::fromLatin1(kMediaLibElementMime)) && viewport()->rect().contains(e->position().toPoint())) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void CMediaLibraryCtrlThumbnails::dropEvent(QDropEvent* e)
{
    const QByteArray data = e->mimeData()->data(QString::fromLatin1(kMediaLibElementMime));
    if (DropPayload(data, e->position().toPoint())) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

bool CMediaLibraryCtrlThumbnails::DropPayload(const QByteArray& payload, QPoint pt)
{
    std::vector<int32_t> ids;
    if (!ParseMediaLibElement(payload, &ids) || Working().empty())
        return false;
    int dragged = -1;
    const auto& list = Working();
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (list[i]->GetLibraryItem() && list[i]->GetLibraryItem()->m_nId == ids.front())
            dragged = i;
    const int target = DropTarget(pt);
    if (dragged >= 0 && dragged != target && m_onMoveRecord) {
        MediaLibraryItem* targetRecord = list[target]->GetLibraryItem();
        if (targetRecord)
            m_onMoveRecord(ids.front(), targetRecord->m_nId, dragged < target);
    }
    SelectIndex(target);
    UpdateHover(pt);
    return true;
}

void CMediaLibraryCtrlThumbnails::RegisterThumbnailTime(const CacheKeyType& key, int64_t time)
{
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
    for (int64_t t : PickStripTimes(times, count))
        out.emplace_back(t, it->second.at(t));
    return out;
}

void CMediaLibraryCtrlThumbnails::SetIndexingRuns(IndexingRunFactory runs)
{
    m_pQueue = std::make_unique<MediaLibIndexingQueue>(std::move(runs));
    m_pQueue->SetMaxSlots(2);
}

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
        record->m_bIndexWanted = 1;
        entry->SetIndexingTask(m_pQueue->AddTask(record->m_strPath, record->m_llFileSize, record->GetIndexFile(),
            record->m_MediaInfo.IsMPAFile()));
        added = true;
    }
    if (added)
        m_pFinished->store(false);
    // Un-paused, the slots choose among the whole batch.
    m_pQueue->SetPaused(false);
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

void CMediaLibraryCtrlThumbnails::StopProgressThread()
{
    m_pPanel->hide();
}

void CMediaLibraryCtrlThumbnails::LayoutProgressPanel()
{
    if (m_pPanel)
        m_pPanel->setGeometry(0, height() - 38, width(), 38);
}

void CMediaLibraryCtrlThumbnails::EndIndexing(MLCThumbnailsItem* entry, bool abort)
{
    CIndexingTask* task = entry->GetIndexingTask();
    MediaLibraryItem* record = entry->GetLibraryItem();
    if (abort && task->GetState() <= INDEXING_RUNNING)
        task->Abort();
    const bool finished = task->GetState() == INDEXING_FINISHED;
    if (record) {
        record->SetIndexFile(finished ? task->GetIndexFileName() : QString());
        // An index the user had made is one to use: the file's clips take it from now on.
        if (finished)
            record->m_bUseIndexFile = 1;
    }
    entry->SetIndexingTask(nullptr);
    entry->PrepareThumbnailTimes();
    if (record && finished && !record->GetIndexFile().isEmpty()) {
        // Durations and positions of the file come from its index from now on.
        m_Reanalyse.push_back({record->m_nId, record->m_strPath, record->GetIndexFile(), record->m_MediaInfo.GetFileType()});
        ReanalyseNext();
    }
}

void CMediaLibraryCtrlThumbnails::AnalyseAgain(const MediaLibraryItem* record)
{
    if (!record)
        return;
    m_Reanalyse.push_back({record->m_nId, record->m_strPath, record->GetIndexFile(), record->m_MediaInfo.GetFileType()});
    ReanalyseNext();
}

void CMediaLibraryCtrlThumbnails::ReanalyseNext()
{
    if (m_bReanalysing || m_Reanalyse.empty())
        return;
    m_bReanalysing = true;
    const Reanalysis next = m_Reanalyse.front();
    m_Reanalyse.pop_front();
    m_Reanalysis.PostFor(
        this,
        [next, profile = m_strProfile](const std::atomic<bool>& cancel) -> std::optional<CMediaTypeChecker> {
            if (cancel)
                return std::nullopt;
            CMediaTypeChecker checker;
            checker.SetProfile(profile);
            HRESULT hr = S_OK;
            if (FAILED(checker.DetectFileType(next.path, next.index, next.type, &hr, 1)) || FAILED(hr))
                return std::nullopt;
            checker.ReleaseGraph();
            return checker;
        },
        [this, next](std::optional<CMediaTypeChecker> analysis) { OnReanalysed(next, std::move(analysis)); });
}

void CMediaLibraryCtrlThumbnails::OnReanalysed(const Reanalysis& done, std::optional<CMediaTypeChecker> analysis)
{
    m_bReanalysing = false;
    // The record may have gone, or been given another index, meanwhile.
    for (MLCThumbnailsItem* entry : m_items) {
        MediaLibraryItem* record = entry->GetLibraryItem();
        if (!record || record->m_nId != done.id || record->m_strPath != done.path || record->GetIndexFile() != done.index)
            continue;
        if (analysis)
            record->m_MediaInfo = *analysis;
        entry->PrepareThumbnailTimes();
        PushThumbTaskForItem(entry);
        // What the library's commands offer follows the record's streams.
        Notify(NotifyItems);
        break;
    }
    viewport()->update();
    ReanalyseNext();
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
    if (!any && (!m_pQueue || m_pQueue->GetPendingCount() == 0)) {
        m_indexTimer.stop();
        const bool wasRunning = !m_pFinished->exchange(true);
        m_pPanel->hide();
        if (wasRunning)
            Notify(NotifyIndexationFinished);
    }
}
