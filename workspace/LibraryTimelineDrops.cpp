// The view's drop target for library rows: rows dropped on the timeline region land on the
// tabs' timelines (after the indexing they wait for); files dropped on the window go on to the
// main window.
#include "LibraryTimeline.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "ProjectTabs.h"
#include "ViewControlSet.h"
#include "ViewLibrary.h"
#include "ViewOptions.h"
#include "WorkspaceEditing.h"
#include "WorkspaceOpening.h"
#include "components/slider/QVLSliderCtrl.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/win/Wnd.h"

namespace {

const QString kDropTargetName = QStringLiteral("LibraryTimelineDropTarget");

// Takes library rows dropped on the timeline region of the view for the tabs; files dropped on
// the view go on to the main window, as if the view took no drops.
class CTimelineDropTarget final : public QObject {
public:
    CTimelineDropTarget(CViewLibrary& host, CViewLibrary::ViewParts view, CWorkspaceEditing& editing,
                        const CWorkspaceOpening& opening, CProjectTabs& tabs)
        : QObject(&view.window), m_host(host), m_view(std::move(view)), m_window(m_view.window), m_pEditing(&editing),
          m_opening(opening), m_pTabs(&tabs)
    {
        setObjectName(kDropTargetName);
        connect(&opening, &CWorkspaceOpening::opened, this, [this] { OnOpenEnded(); });
    }

    // Rows land in the live timeline only over the slider's columns, from the library pane's
    // lower edge down to the slider's, and not while the player plays.
    bool Accepts(QPoint point) const
    {
        QWidget* slider = m_view.controls.SliderWindow();
        if (!slider || !slider->isVisible() || !m_pEditing || m_pEditing->IsPlaying())
            return false;
        const QRect r(slider->mapTo(&m_window, QPoint(0, 0)), slider->size());
        const int top = m_view.paneRect().bottom() + 1;
        return point.x() >= r.left() && point.x() <= r.right() && point.y() >= top && point.y() <= r.bottom();
    }

    bool Drop(const std::vector<int32_t>& ids, QPoint point)
    {
        CMediaLibraryCtrlThumbnails* grid = m_host.GetLibraryGrid();
        std::vector<int> waiting;
        if (grid) {
            std::vector<int> required;
            grid->GetRequiredIndexationItems(required);
            for (int index : required)
                if (const MediaLibraryItem* record = grid->GetLibraryItemAt(index);
                    record && std::find(ids.begin(), ids.end(), record->m_nId) != ids.end())
                    waiting.push_back(index);
        }
        // A drop made while a wait runs lands at its end, after the files it waits for.
        if (waiting.empty() && !m_host.IndexingWaiter().IsRunning())
            return Land(ids, point);
        m_Waiting.push_back({ids, point});
        if (!waiting.empty() && !m_host.IndexMediaLibraryItems(waiting, 4, {}) && !m_host.IndexingWaiter().IsRunning()) {
            m_Waiting.pop_back();
            return Land(ids, point);
        }
        return true;
    }

    // The wait ended: the drops that waited for it land, or with a stopped wait are dropped
    // with the rebuild it left to be made.
    void EndWaiting(bool land)
    {
        std::vector<WaitingDrop> waiting = std::exchange(m_Waiting, {});
        if (!land) {
            m_Landing.clear();
            m_bSyncPending = false;
            return;
        }
        m_Landing.insert(m_Landing.end(), waiting.begin(), waiting.end());
        LandWhileNoOpenRuns();
    }

    void FollowLibraryOrder()
    {
        if (m_view.options.Get().SyncMedialibraryAndTimeline && m_pTabs)
            m_pTabs->RebuildTimelineFromLibrary(true);
    }
    void SyncWithLibrary()
    {
        if (!m_pTabs)
            return;
        // The timelines take no change while an open runs (the wait's own end may have started
        // one: a loaded project's timeline): the rebuild follows once it has ended.
        m_bSyncPending = OpenRuns();
        if (!m_bSyncPending)
            m_pTabs->RebuildTimelineFromLibrary(false);
    }

private:
    bool OpenRuns() const { return m_pEditing && (m_opening.IsOpening() || (m_pTabs && m_pTabs->IsReopeningItem())); }

    // Each drop may open the live tab again: the next one lands once that open has ended.
    void LandWhileNoOpenRuns()
    {
        while (!m_Landing.empty() && !OpenRuns()) {
            const WaitingDrop drop = m_Landing.front();
            m_Landing.erase(m_Landing.begin());
            Land(drop.ids, drop.point);
        }
    }

    // After the tabs have taken the open's end (they were connected first).
    void OnOpenEnded()
    {
        if (OpenRuns())
            return;
        if (m_bSyncPending)
            SyncWithLibrary();
        LandWhileNoOpenRuns();
    }
    bool Land(const std::vector<int32_t>& ids, QPoint point)
    {
        if (!m_pTabs || !m_pEditing)
            return false;
        int64_t t = 0;
        QWidget* window = m_view.controls.SliderWindow();
        if (IQVLSliderCtrl* slider = m_view.controls.Slider(); slider && window && m_opening.IsFileLoaded())
            t = FullTimeAtSliderX(*slider, window->mapFrom(&m_window, point).x(), window->width());
        return m_pTabs->DropFilesToTimeLine(ids, t);
    }

    static bool IsLibraryData(const QMimeData* data)
    {
        return data && data->hasFormat(QString::fromLatin1(kMediaLibElementMime));
    }
    // Only this process's well-formed rows.
    static bool ReadIds(const QMimeData* data, std::vector<int32_t>& ids)
    {
        return IsLibraryData(data) && ParseMediaLibElement(data->data(QString::fromLatin1(kMediaLibElementMime)), &ids);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_window)
            return false;
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(event);
            if (!IsLibraryData(e->mimeData()))
                return false;
            // Where the rows may land, the moves decide.
            std::vector<int32_t> ids;
            if (ReadIds(e->mimeData(), ids)) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            return true;
        }
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (!IsLibraryData(e->mimeData()))
                return false;
            const bool accepted = Accepts(e->position().toPoint());
            if (accepted) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
            } else {
                e->ignore();
            }
            m_view.dragHint(accepted);
            return true;
        }
        case QEvent::DragLeave:
            m_view.dragHint(false);
            return false;
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (IsLibraryData(e->mimeData())) {
                m_view.dragHint(false);
                const QPoint point = e->position().toPoint();
                std::vector<int32_t> ids;
                if (ReadIds(e->mimeData(), ids) && Accepts(point) && Drop(ids, point)) {
                    e->setDropAction(Qt::CopyAction);
                    e->accept();
                } else {
                    e->ignore();
                }
                return true;
            }
            QStringList files;
            if (e->mimeData() && e->mimeData()->hasUrls())
                for (const QUrl& url : e->mimeData()->urls())
                    if (url.isLocalFile())
                        files << url.toLocalFile();
            auto* frame = qobject_cast<CWnd*>(m_window.window());
            if (files.isEmpty() || !frame || frame == &m_window)
                return false;
            e->acceptProposedAction();
            DROPFILES_LIST list {files, m_window.mapTo(frame, e->position().toPoint())};
            frame->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&list), 0);
            return true;
        }
        default:
            return false;
        }
    }

    struct WaitingDrop {
        std::vector<int32_t> ids;
        QPoint point;
    };
    CViewLibrary& m_host;
    const CViewLibrary::ViewParts m_view;
    QWidget& m_window;  // the view's window, this object's parent
    QPointer<CWorkspaceEditing> m_pEditing;
    const CWorkspaceOpening& m_opening;  // the road's: read only while m_pEditing stands
    QPointer<CProjectTabs> m_pTabs;
    std::vector<WaitingDrop> m_Waiting;  // drops that land when the running wait ends
    std::vector<WaitingDrop> m_Landing;  // drops whose wait ended while an open ran
    bool m_bSyncPending = false;         // a rebuild asked while an open ran
};

CTimelineDropTarget* DropTargetOf(CViewLibrary& host)
{
    QWidget* window = host.LibraryWindow();
    return window ? dynamic_cast<CTimelineDropTarget*>(window->findChild<QObject*>(kDropTargetName, Qt::FindDirectChildrenOnly))
                  : nullptr;
}

} // namespace

void InstallTimelineDropTarget(CViewLibrary& host, CWorkspaceEditing& editing, const CWorkspaceOpening& opening,
                               CProjectTabs& tabs)
{
    QWidget* window = host.LibraryWindow();
    if (!window || DropTargetOf(host))
        return;
    window->installEventFilter(new CTimelineDropTarget(host, host.Parts(), editing, opening, tabs));
    window->setAcceptDrops(true);
}

void LandWaitingLibraryDrops(CViewLibrary& host)
{
    if (CTimelineDropTarget* target = DropTargetOf(host))
        target->EndWaiting(true);
}

void ForgetWaitingLibraryDrops(CViewLibrary& host)
{
    if (CTimelineDropTarget* target = DropTargetOf(host))
        target->EndWaiting(false);
}

void FollowLibraryOrder(CViewLibrary& host)
{
    if (CTimelineDropTarget* target = DropTargetOf(host))
        target->FollowLibraryOrder();
}

void SyncTimelineWithLibrary(CViewLibrary& host)
{
    if (CTimelineDropTarget* target = DropTargetOf(host))
        target->SyncWithLibrary();
}

bool DropRecordsOverTimeline(CViewLibrary& host, const std::vector<int32_t>& ids, QPoint point)
{
    CTimelineDropTarget* target = DropTargetOf(host);
    return target && !ids.empty() && target->Accepts(point) && target->Drop(ids, point);
}
