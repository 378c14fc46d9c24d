/*
 * Turns mouse, key and drag events into changes of the grid's hover, selection and order. Hit
 * tests add the scroll value to a viewport point and give positions in the Working() list. A press
 * changes the selection and arms a drag, a move far enough away starts it, and a release without a
 * drag settles what the press put off; m_ptPress, m_bDragArmed and m_bSelectOnRelease carry that
 * state from one event to the next. Dragged entries travel as record ids packed by
 * MakeMediaLibElement, which DropPayload unpacks to ask for a move through m_onMoveRecord.
 */
#include "medialib/MediaLibraryCtrlThumbnails.h"

// The library grid's input: hit tests, hover, the mouse and keys, and the drag of entries
// within and out of it, with the payload that carries them.
#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>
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

}  // namespace

// The payload is a row of 32-bit little-endian words: the magic, the process id, the count, then
// the ids. Two ids make five words, or 20 bytes.
QByteArray MakeMediaLibElement(const std::vector<int32_t>& ids)
{
    QByteArray data;
    const auto put = [&data](uint32_t v) {
        char bytes[4];
        qToLittleEndian(v, bytes);
        data.append(bytes, 4);
    };
    put(kPayloadMagic);
    // Record ids are looked up among this process's own entries, so the reader refuses a payload
    // that carries another process id.
    put(static_cast<uint32_t>(QCoreApplication::applicationPid()));
    put(static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids)
        put(static_cast<uint32_t>(id));
    return data;
}

// The list is filled only after every check has passed, so on false it is empty. A payload with no
// ids is refused too, which lets DropPayload take the first id without a test.
bool ParseMediaLibElement(const QByteArray& data, std::vector<int32_t>* ids)
{
    ids->clear();
    // The three header words must be there before they are read, and the size must be whole words.
    if (data.size() < 12 || data.size() % 4)
        return false;
    const auto word = [&data](int i) { return qFromLittleEndian<uint32_t>(data.constData() + i * 4); };
    if (word(0) != kPayloadMagic || word(1) != static_cast<uint32_t>(QCoreApplication::applicationPid()))
        return false;
    const uint32_t count = word(2);
    // The count has to match the words that follow the header, for 20 bytes 20 / 4 - 3 = 2, which
    // keeps the loop below inside the data. The 64-bit comparison keeps a huge count from wrapping
    // to a match.
    if (count == 0 || qint64(count) != data.size() / 4 - 3)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        ids->push_back(static_cast<int32_t>(word(3 + int(i))));
    return true;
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

// Unlike HitTest, a point on no entry gives the last one, so a drop on empty space goes to the
// end. An empty list gives -1, which DropPayload rules out beforehand.
int CMediaLibraryCtrlThumbnails::DropTarget(QPoint pt) const
{
    const QPoint content = pt + QPoint(0, verticalScrollBar()->value());
    const auto& list = Working();
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        for (QRect r : list[i]->GetRects()) {
            // Outside mode 1 an entry also takes drops up to four pixels above it and three to its
            // right.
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
    // The camera marks tell what they are; the rest of the row its file's path.
    const QRect mark = hover ? hover->CameraMarkAt(pt + QPoint(0, verticalScrollBar()->value()), m_bLarge ? 2 : 1, m_nMode == 1)
                             : QRect();
    if (hover == m_pHover && mark == m_HoverMark)
        return;
    m_HoverMark = mark;
    // Same entry but another mark: only the tooltip has to change, so nothing is repainted.
    if (hover == m_pHover) {
        QToolTip::hideText();
        m_tooltipTimer.start();
        return;
    }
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
    // The pointer may have left the entry during the delay.
    if (!m_pHover || m_pHover->GetRects().empty())
        return;
    if (!m_HoverMark.isEmpty()) {
        QToolTip::showText(QCursor::pos(),
                           GetLanguageString(QStringLiteral("spl_stream_selection_ed_stream_editing"),
                                             QStringLiteral("Enable/disable stream for editing")),
                           viewport(), m_HoverMark.translated(0, -verticalScrollBar()->value()), kTooltipAutoPopMs);
        return;
    }
    // Rects are kept in content coordinates while the tooltip wants the viewport's, hence the
    // scroll value is taken off: a row at 500 scrolled by 300 lies at 200. The tooltip goes when
    // the cursor leaves this rect.
    const QRect row = m_pHover->GetRects().front().translated(0, -verticalScrollBar()->value());
    QToolTip::showText(QCursor::pos(), m_pHover->GetPath(), viewport(), row, kTooltipAutoPopMs);
}

void CMediaLibraryCtrlThumbnails::mousePressEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        UpdateHover(pt);
        // A right click on a selected tile leaves the whole selection as it is, so the menu can
        // apply to all of it.
        if (m_pHover && !m_pHover->IsSelected()) {
            const int position = PositionOf(m_pHover);
            SelectPositions({position});
            m_nAnchor = position;
            Notify(NotifySelection);
            viewport()->update();
        } else if (!m_pHover && !m_selection.empty()) {
            // Empty space under the click: the menu that follows is about no tile.
            ClearSelection(false);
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
    // Kept for comparison at the end, so that a press which leaves the selection as it was sends
    // no notice, except on empty space, where one is sent regardless.
    const std::vector<MLCThumbnailsItem*> before = m_selection;
    m_bDragArmed = false;
    UpdateHover(pt);
    bool cleared = false;
    if (m_pHover) {
        const bool ctrl = e->modifiers() & Qt::ControlModifier;
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        const int position = PositionOf(m_pHover);
        if (shift) {
            // The anchor may lie outside the present list; the clicked tile then serves as its own
            // anchor.
            const int anchor = m_nAnchor >= 0 && m_nAnchor < GetWorkingCount() ? m_nAnchor : position;
            std::vector<int> range;
            // Walks from the clicked tile to the anchor with both included: a click on 5 with the
            // anchor at 2 gives 5, 4, 3, 2.
            for (int i = position;; i += (anchor >= position ? 1 : -1)) {
                range.push_back(i);
                if (i == anchor)
                    break;
            }
            SelectPositions(range);
        } else {
            if (!ctrl) {
                // A plain press on a selected tile may be the start of a drag of the whole
                // selection, so narrowing it to this tile waits for the release.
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
        // A Ctrl click that deselects the last tile leaves nothing to drag.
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
        // Cleared before the callback, so another release arriving while it runs does not call it
        // again.
        m_bEmptyClick = false;
        m_onAddFiles();
        viewport()->update();
    }
    m_bEmptyClick = false;
    m_ptPress = QPoint(-1, -1);
    m_bDragArmed = false;
    // StartRowDrag clears this flag, so a selection that was dragged is not narrowed. Without a
    // tile under the pointer it is left alone as well.
    if (m_bSelectOnRelease && m_pHover) {
        m_bSelectOnRelease = false;
        SelectPositions({PositionOf(m_pHover)});
        // Told even when the tile was the selection already: a drop or the search changed the
        // selection without a word, and the click asks for that tile again.
        Notify(NotifySelection);
        viewport()->update();
    }
    m_bSelectOnRelease = false;
}

void CMediaLibraryCtrlThumbnails::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    // An x of -1 in m_ptPress stands for no press. The distance keeps a slight tremor during a
    // click from becoming a drag.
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
    // The press state is reset before the drag begins, and also when there is nothing to send, so
    // further moves do not start another one.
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
    // With the press forgotten, coming back with the button still down does not start a drag.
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
        // The leave is fully handled there, base class call included, so it is not passed on a
        // second time.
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

// Returns true when the key is used up. Arrows and Delete are, even with nothing to act on; A is
// only with Ctrl, and otherwise goes on to the base class from keyPressEvent.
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
            // Covers the working list only, and entries without a record have no id to be selected
            // by.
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
    // Shift goes on from the moving end of the range, a plain arrow from its fixed end: with the
    // anchor at 2 and the focus at 5, Shift+Down aims at 6 and Down at 3.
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
    // Down on the last entry aims at that entry again rather than past it. A target still below
    // zero means the key moves nothing.
    if (target >= count)
        target = count - 1;
    if (target < 0)
        return;
    // Read before the selection changes, so that landing on the one tile already selected sends no
    // notice.
    const bool wasOnlyTarget = m_selection.size() == 1 && m_selection.front() == GetItem(target);
    if (shift && !nothing && m_nKeyboardFocus >= 0) {
        std::set<int> positions;
        std::vector<int> selected;
        GetSelectedItems(selected);
        positions.insert(selected.begin(), selected.end());
        const int anchor = m_nKeyboardAnchor, focus = m_nKeyboardFocus;
        // The range grows when the target lies further from the anchor than the focus does. With
        // the anchor at 2 and the focus at 4, a target of 5 grows it and one of 3 shrinks it.
        const bool grows = (anchor < focus && focus < target) || (anchor >= focus && (target < focus || (focus == anchor && focus < target)));
        const auto span = [](int a, int b, auto&& f) {
            for (int i = std::min(a, b); i <= std::max(a, b); ++i)
                f(i);
        };
        if (grows) {
            span(focus, target, [&](int i) { positions.insert(i); });
        } else {
            // Shrinking from 4 to 3 with the anchor at 2 erases 3 and 4, then puts 2 and 3 back,
            // as the erased span includes the target itself. Positions outside both spans stay
            // selected.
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
    // QRect's bottom() is the last row inside the rect, so one is added to get the edge below it.
    int bottom = entry->GetRects().back().bottom() + 1;
    if (m_nMode != 1) {
        // Two pixels of margin are kept, and an entry within 12 of either end scrolls all the way
        // there: a top of 14 becomes 0, while 15 becomes 13.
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
    // Only the format is looked at while dragging; the contents are checked at the drop.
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
    // Without the format the data is empty, which the parser refuses for its size, so the drop is
    // ignored.
    const QByteArray data = e->mimeData()->data(QString::fromLatin1(kMediaLibElementMime));
    if (DropPayload(data, e->position().toPoint())) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

// True means the payload was valid, not that something moved: a drop on the dragged entry itself
// still selects it and returns true.
bool CMediaLibraryCtrlThumbnails::DropPayload(const QByteArray& payload, QPoint pt)
{
    std::vector<int32_t> ids;
    if (!ParseMediaLibElement(payload, &ids) || Working().empty())
        return false;
    // Only the first id is looked for and moved. It stays at -1 when that record is not in the
    // working list, and then no move is asked for.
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
    // The move callback may have changed the list, so from here on only the position is used.
    SelectIndex(target);
    UpdateHover(pt);
    return true;
}
