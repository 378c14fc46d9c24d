/*
 * Turns the control's calls into changes of a timeline model, then repaints the widget and tells
 * the event sink what moved. Most changing calls end in Changed(), or in ViewMoved() when the zoom
 * or visible range is involved. Frame indexes, thumbnails and waveform peaks are made by three
 * workers; each result comes back as a queued call to m_receiver, and the stores are touched in
 * those calls. A job carries the generation number it was posted under, and ClearCaches() raises
 * that number, so late results for an earlier source or stream are dropped. Caches must therefore
 * be cleared before new work is requested, never after.
 */
#include "SliderControl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QThread>

#include <set>

#include "SliderWidget.h"
#include "core/ProgramVersion.h"
#include "platform/com/QueuedCall.h"

namespace slider {

namespace {
// Tested when a request begins, not when a picture arrives, so the store can pass this number by
// what that request then brings in.
constexpr size_t kMaxThumbs = 4000;
} // namespace

CQVLSliderCtrl::CQVLSliderCtrl() : m_holder(std::make_shared<CIndexHolder>())
{
    // Starting a running timer again restarts its wait, so a burst of scroll steps ends in one
    // request, 40 ms after the last of them.
    m_thumbTimer.setSingleShot(true);
    m_thumbTimer.setInterval(40);  // while the view moves, ask once it rests a moment
    QObject::connect(&m_thumbTimer, &QTimer::timeout, &m_receiver, [this] { RequestThumbnails(); });
}

CQVLSliderCtrl::~CQVLSliderCtrl()
{
    // The widget was given this control's address when it was created, so it has to be told before
    // that address goes stale.
    if (m_widget)
        m_widget->DetachControl();
}

HRESULT CQVLSliderCtrl::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // Each interface needs its own cast because the two bases lie at different addresses in the
    // object. IUnknown is answered with the same base every time, since COM callers compare that
    // pointer to tell whether two interfaces belong to one object.
    if (riid == IID_IUnknown || riid == IID_IQVLSliderCtrl)
        *ppv = static_cast<IQVLSliderCtrl*>(this);
    else if (riid == IID_IComponentControl)
        *ppv = static_cast<IComponentControl*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The caller gets its own reference, and gets it on success alone; the failing paths above
    // leave the count as it was.
    AddRef();
    return S_OK;
}

QWidget* CQVLSliderCtrl::CreateControlWindow(QWidget* parent)
{
    if (m_widget)
        return nullptr;  // one window per control
    m_widget = new CSliderWidget(this, parent);
    // Has to follow the assignment of m_widget, because TextsChanged() does nothing while there is
    // no widget.
    TextsChanged();
    return m_widget;
}

void CQVLSliderCtrl::Changed()
{
    // The parameter object answers for the file under the cursor.
    if (auto it = m_indexes.find(SourceAt(m_model.Cursor())); it != m_indexes.end())
        m_holder->Set(it->second);
    // Suspension holds back the repaint and nothing else: the parameter object above still follows
    // the cursor, and SuspendUpdates(FALSE) calls this again to draw what was held back.
    if (m_widget && !m_suspended)
        m_widget->update();
}

// ---- Cursor and markers ----

void CQVLSliderCtrl::SetCursorTime(int64_t t)
{
    // The cursor put to its own time is the program's way to make it the current object again.
    if (t == m_model.Cursor() && !m_model.CursorActive()) {
        m_model.SetCursorActive(true);
        if (m_widget)
            m_widget->ReportStepMode();
    }
    m_model.SetCursor(t);
    // The time is read back from the model, and what follows works with the value the model kept
    // rather than with the argument.
    const int64_t c = m_model.Cursor();
    // At zoom 1 or below nothing scrolls. When neither playing nor navigating, a cursor set
    // outside the view stays out of sight and the view is left alone.
    if (m_model.Zoom() > 1.0 && (c < m_model.VisibleStart() || c > m_model.VisibleEnd())) {
        if (m_playing) {
            // While playing the view follows the cursor a page at a time.
            m_model.ScrollBy(c - m_model.VisibleStart());
            // Example: with 20 to 30 visible and the cursor at 31, the scroll asked for is 11,
            // which would put the cursor at the left edge with a full page ahead of it.
            ViewMoved(false);
        } else if (m_navigating) {
            BringCursorIntoView();
        }
    }
    // A file that could not be read has a null entry and counts as present, so moving over it
    // starts no new reading.
    if (!m_indexes.count(SourceAt(c)))
        RequestIndex();
    Changed();
}

void CQVLSliderCtrl::BringCursorIntoView()
{
    // The least scroll that shows it: a step on in the same direction moves the view by a step.
    const int64_t c = m_model.Cursor();
    if (c >= m_model.VisibleStart() && c <= m_model.VisibleEnd())
        return;
    // Example: with 100 to 200 visible, a cursor at 210 asks for a scroll of 10 and one at 90 for
    // a scroll of -10, so the cursor lands on the nearer edge.
    m_model.ScrollBy(c < m_model.VisibleStart() ? c - m_model.VisibleStart() : c - m_model.VisibleEnd());
    ViewMoved(false);
}

void CQVLSliderCtrl::SetLogFolder(const QString& folder)
{
    // Setting the same folder again leaves the open log alone instead of closing and reopening it.
    if (folder == m_logFolder)
        return;
    m_logFolder = folder;
    m_log.CloseLog();
    m_log.m_bEnabled = !folder.isEmpty();
    if (!folder.isEmpty())
        CLogger::OpenLogFile(folder, QStringLiteral("QVL_OCXSlider"), m_log, false);
}

void CQVLSliderCtrl::LogFailure(const QString& why)
{
    if (!why.isEmpty())
        m_log.Write(why).Write("\r\n");
}

void CQVLSliderCtrl::SetDuration(int64_t duration)
{
    const int64_t before = m_model.Length();
    m_model.SetDuration(duration);
    Changed();
    // The model's length before and after is compared, not the argument, so a call that leaves the
    // length unchanged sends no event.
    if (before != m_model.Length() && m_sink)
        m_sink->OnZoomStepsChanged();
}

void CQVLSliderCtrl::SetZoom(double zoom)
{
    // Sets a free zoom value directly: unlike ApplyZoomStep(), this does not ask the sink for
    // another time display mode.
    m_model.SetZoom(zoom);
    ViewMoved(true);
}

int64_t CQVLSliderCtrl::AddMarker(int64_t t)
{
    const int64_t id = m_model.AddMarker(t);
    Changed();
    return id;
}

void CQVLSliderCtrl::MoveMarker(int32_t* index, int64_t t)
{
    // The index is read and then overwritten with the model's answer, so the caller has to go on
    // with the new value.
    if (!index)
        return;
    *index = m_model.MoveMarker(*index, t);
    Changed();
}

void CQVLSliderCtrl::GetSelectedMarkers(int32_t* first, int32_t* second)
{
    int32_t a = -1, b = -1;
    m_model.SelectedPair(a, b);
    if (first)
        *first = a;
    if (second)
        *second = b;
}

void CQVLSliderCtrl::GetCurrentObject(int32_t* index, int32_t* kind)
{
    int32_t i = -1, k = 0;
    m_model.CurrentObject(i, k);
    if (index)
        *index = i;
    if (kind)
        *kind = k;
}

void CQVLSliderCtrl::GetCursorMode(BOOL* cursorActive)
{
    if (cursorActive)
        *cursorActive = m_model.CursorActive() ? TRUE : FALSE;
}

BOOL CQVLSliderCtrl::DeleteMarkerById(int64_t id)
{
    const bool done = m_model.DeleteMarkerById(id);
    Changed();
    return done ? TRUE : FALSE;
}

void CQVLSliderCtrl::SetMarkerFields(int32_t index, const int64_t* id, const int64_t* jumpBase, const int32_t* state,
                                     const int32_t*, const DWORD* flags)
{
    m_model.SetMarkerFields(index, id, jumpBase, state, flags);
    Changed();
}

void CQVLSliderCtrl::SelectNextMarker(BOOL next)
{
    // A negative answer means there was no marker to step to; nothing has changed, so neither the
    // view nor the picture is refreshed.
    if (m_model.StepMarker(next != 0) < 0)
        return;
    const int64_t c = m_model.Cursor();
    if (c < m_model.VisibleStart() || c > m_model.VisibleEnd()) {
        // Centres the cursor, unlike the least scroll in BringCursorIntoView(). Example: with 0 to
        // 100 visible and the cursor at 150, the scroll is 150 - 50 = 100, giving 100 to 200.
        m_model.ScrollBy(c - (m_model.VisibleStart() + m_model.VisibleSpan() / 2));
        ViewMoved(false);
    }
    Changed();
}

void CQVLSliderCtrl::GetItemTime(int32_t item, int64_t* time)
{
    if (time)
        *time = item == 0 ? m_model.Cursor() : m_model.ClipStart(item);
}

bool CQVLSliderCtrl::InsertMarker(const tagSLIDERMARKER& marker)
{
    const bool done = m_model.InsertMarker(marker);
    Changed();
    return done;
}

// ---- Zoom ----

int32_t CQVLSliderCtrl::GetRequiredHeight()
{
    return CSliderWidget::HeightFor(ThumbnailsVisible(), WaveformVisible());
}

void CQVLSliderCtrl::ScrollZoomed(BOOL right)
{
    m_model.ScrollPage(right != 0);
    ViewMoved(false);
}

void CQVLSliderCtrl::ZoomStep(BOOL in)
{
    const std::vector<double> steps = m_model.ZoomSteps();
    const double z = m_model.Zoom();
    int32_t target = -1;
    if (in) {
        // Takes the first step above the current zoom. The small relative tolerance keeps a zoom
        // that equals a step but for rounding from being taken as below it, which would make the
        // click do nothing visible.
        for (int32_t i = 0; i < static_cast<int32_t>(steps.size()) && target < 0; ++i)
            if (steps[i] > z * (1 + 1e-9))
                target = i;
    } else {
        // Between two steps, zooming out goes to the lower one; on a step, it goes to the one
        // before. Example: with steps 1, 2, 4 and current step index 1, zoom 3 gives index 1 and
        // zoom 2 gives index 0. At index 0 the target becomes -1 and nothing happens.
        const int32_t cur = m_model.ZoomStep();
        target = steps[cur] < z * (1 - 1e-9) ? cur : cur - 1;
    }
    if (target >= 0)
        ApplyZoomStep(target);
}

void CQVLSliderCtrl::ResetZoom(BOOL whole)
{
    ApplyZoomStep(whole ? 0 : static_cast<int32_t>(CTimelineModel::ZoomStepInfos().size()) - 1);
}

bool CQVLSliderCtrl::ApplyZoomStep(int32_t step)
{
    const auto& infos = CTimelineModel::ZoomStepInfos();
    step = std::clamp<int32_t>(step, 0, static_cast<int32_t>(infos.size()) - 1);
    const int32_t need = infos[step].timeMode;
    // A negative timeMode means the step works with either display mode.
    if (need >= 0 && need != m_timeMode) {
        // Starts as TRUE so that a sink which does not touch it lets the step go ahead. A refusal
        // returns before the model is changed, leaving zoom and view as they were.
        BOOL proceed = TRUE;
        if (m_sink)
            m_sink->OnTimeModeSwitch(static_cast<uint32_t>(need), TRUE, &proceed);  // the view sets the mode
        else
            m_timeMode = need;
        if (!proceed)
            return false;
    }
    m_model.SetZoomStep(step);
    ViewMoved(true);
    return true;
}

void CQVLSliderCtrl::SetViewState(const tagSLIDERVIEWSTATE& state)
{
    m_model.RestoreViewState(state);
    ViewMoved(true);
}

// Common end of every scroll and zoom. The sink hears of the zoom before the range, and both
// events go out before the repaint is asked for.
void CQVLSliderCtrl::ViewMoved(bool zoomChanged)
{
    if (m_sink) {
        if (zoomChanged)
            m_sink->OnZoomChanged(m_model.Zoom());
        m_sink->OnVisibleRangeChanged(m_model.VisibleStart(), m_model.VisibleEnd());
    }
    Changed();
    if (ThumbnailsVisible())
        m_thumbTimer.start();
}

void CQVLSliderCtrl::ShowZoomMenu(const QPoint& screenTopLeft)
{
    QMenu menu(m_widget);
    const auto& infos = CTimelineModel::ZoomStepInfos();
    const int32_t cur = m_model.ZoomStep();
    for (int32_t i = 0; i < static_cast<int32_t>(infos.size()); ++i) {
        QAction* a = menu.addAction(QString::fromLatin1(infos[i].name));
        a->setCheckable(true);
        a->setChecked(i == cur);
        // The step number travels with the action, so the choice is mapped back without looking at
        // its text. exec() returns null when the menu is closed without a choice, and the zoom
        // then stays.
        a->setData(i);
    }
    if (QAction* chosen = menu.exec(screenTopLeft))
        ApplyZoomStep(chosen->data().toInt());
}

// ---- Source, clips and state ----

void CQVLSliderCtrl::Reset(const tagSLIDERSOURCEINFO* source)
{
    // Width and marker mode belong to the control, not to the source, so they are carried over the
    // replacement of the model; everything else in it starts afresh.
    const int32_t width = m_model.Width(), mode = m_model.MarkerMode();
    m_model = CTimelineModel();
    m_model.SetMarkerMode(mode);
    m_model.SetWidth(width);
    // Must come before the requests below: it clears the names of files in work, which would
    // otherwise stop them from starting, and raises the generation they are posted under.
    ClearCaches();
    m_hasSource = source != nullptr;
    m_source = source ? *source : tagSLIDERSOURCEINFO();
    if (source) {
        m_videoStream = source->videoStream;
        m_audioStream = source->audioStream;
        RequestIndex();
        RequestPeaks();
    }
    Changed();
}

void CQVLSliderCtrl::EnableControl(BOOL enable)
{
    m_enabled = enable != 0;
    if (m_widget)
        m_widget->setEnabled(m_enabled);
    Changed();
}

IModuleConfig* CQVLSliderCtrl::GetModuleConfig()
{
    // Made on first demand and then shared. m_config holds one reference and the AddRef below
    // gives the caller another. The object reads through m_holder, which Changed() refills as the
    // cursor passes from file to file.
    if (!m_config)
        m_config = ComPtr<IModuleConfig>::Attach(new CSliderModuleConfig(m_holder));
    m_config->AddRef();
    return m_config.Get();
}

void CQVLSliderCtrl::SetVideoStream(int32_t stream)
{
    // Worth testing first, because a real change throws away indexes, thumbnails and peaks
    // together and makes them again.
    if (stream == m_videoStream)
        return;
    m_videoStream = stream;
    ClearCaches();
    RequestIndex();
    RequestPeaks();
    Changed();
}

void CQVLSliderCtrl::SetAudioStream(int32_t stream)
{
    if (stream == m_audioStream)
        return;
    m_audioStream = stream;
    ClearCaches();
    RequestIndex();
    RequestPeaks();
    Changed();
}

bool CQVLSliderCtrl::SetTimelineXml(const QString& xml, BOOL)
{
    const int64_t before = m_model.Length();
    // A text the model refuses ends the call here, with the parameter object kept and no event
    // sent.
    if (!m_model.SetClipText(xml))
        return false;
    m_config.Reset();  // a new clip list gets a new parameter object
    // The stores are keyed by file path and are not cleared here, so files already read for the
    // former clip list are used again and only new ones are worked on.
    RequestIndex();
    RequestPeaks();
    Changed();
    if (m_sink && before != m_model.Length())
        m_sink->OnZoomStepsChanged();
    if (ThumbnailsVisible())
        m_thumbTimer.start();
    return true;
}

void CQVLSliderCtrl::TextsChanged()
{
    if (m_widget)
        m_widget->SetEmptyText(Text(QStringLiteral("drag_files_here")));
}

QString CQVLSliderCtrl::Text(const QString& key)
{
    QString text;
    if (m_sink)
        m_sink->OnGetText(key, text);
    return text;
}

void CQVLSliderCtrl::SuspendUpdates(BOOL suspend)
{
    // A flag, not a count: one call with FALSE ends the suspension however many calls with TRUE
    // came before.
    m_suspended = suspend != 0;
    if (!m_suspended)
        Changed();
}

QRect CQVLSliderCtrl::GetInfoRect()
{
    // The whole control: a window placed over it leaves no strip of the timeline uncovered.
    return m_widget ? m_widget->geometry() : QRect();
}

void CQVLSliderCtrl::SetThumbnailsShown(BOOL on)
{
    m_thumbsShown = on != 0;
    Changed();
    // Started even when the row is being hidden; RequestThumbnails() checks visibility itself and
    // then does nothing.
    m_thumbTimer.start();
}

void CQVLSliderCtrl::SetThumbnailsAvailable(BOOL on)
{
    m_thumbsAvailable = on != 0;
    Changed();
    m_thumbTimer.start();
}

void CQVLSliderCtrl::SetWaveformAvailable(BOOL on)
{
    m_waveAvailable = on != 0;
    // Called for switching off as well: RequestPeaks() returns at once while the waveform is not
    // visible, and a job already running is left to finish.
    RequestPeaks();
    Changed();
}

void CQVLSliderCtrl::SetWaveformShown(BOOL on)
{
    m_waveShown = on != 0;
    RequestPeaks();
    Changed();
}

// The user's way to switch the row. It adds OnViewChanged, which the program's own
// SetThumbnailsShown() does not send, and the event comes after the change, so a sink asking for
// the required height gets the new one.
void CQVLSliderCtrl::UserToggleThumbnails()
{
    if (!m_thumbsAvailable)
        return;
    SetThumbnailsShown(!m_thumbsShown);
    if (m_sink)
        m_sink->OnViewChanged();
}

void CQVLSliderCtrl::UserToggleWaveform()
{
    if (!m_waveAvailable)
        return;
    SetWaveformShown(!m_waveShown);
    if (m_sink)
        m_sink->OnViewChanged();
}

// ---- Background work ----

QString CQVLSliderCtrl::MainSource() const
{
    // The name given at Reset() comes first, then the first clip's file; with neither the result
    // is empty, which the requests take as nothing to do.
    if (m_hasSource && !m_source.sourceName.isEmpty())
        return m_source.sourceName;
    return m_model.Clips().empty() ? QString() : m_model.Clips().front().src;
}

QString CQVLSliderCtrl::SourceAt(int64_t t) const
{
    const int32_t clip = m_model.ClipAt(t);
    // A time outside every clip falls back to the main source, which also covers a plain source
    // with no clip list.
    return clip >= 0 ? m_model.Clips()[clip].src : MainSource();
}

void CQVLSliderCtrl::ClearCaches()
{
    // Cancelling alone is not enough, because results already queued for this thread still arrive.
    // They carry the old number and are dropped when they compare it.
    ++m_generation;
    m_indexWorker.Cancel();
    m_thumbWorker.Cancel();
    m_peakWorker.Cancel();
    // The counts are closed here because a job dropped before it ran would never report, and
    // HasBackgroundWork() would then stay true.
    m_indexDone = m_indexAsked;
    m_thumbDone = m_thumbAsked;
    m_peakDone = m_peakAsked;
    m_indexes.clear();
    m_indexing.clear();
    // A new holder rather than an emptied one: parameter objects handed out earlier keep the old
    // holder and its index, and are not switched to the new source.
    m_holder = std::make_shared<CIndexHolder>();
    m_config.Reset();
    m_thumbs.clear();
    m_peaks.clear();
    m_peaking.clear();
    ++m_picturesRevision;
}

// Picks the next file to index: the one under the cursor, then the clips in order. OnIndexReady()
// calls this again, so the chain runs until each file has an entry. Example: clips A, B, C with
// the cursor resting in B are read as B, A, C; a file used by several clips is read once.
void CQVLSliderCtrl::RequestIndex()
{
    if (!m_indexing.isEmpty())
        return;  // one at a time; the next is chosen when it is done
    QString path = SourceAt(m_model.Cursor());
    if (path.isEmpty() || m_indexes.count(path)) {
        path.clear();
        for (const ClipSpan& c : m_model.Clips())
            if (!c.src.isEmpty() && !m_indexes.count(c.src)) {
                path = c.src;
                break;
            }
    }
    if (path.isEmpty())
        return;
    m_indexing = path;
    // Copied here on the UI thread, so the job works from its own values while the members may go
    // on changing.
    const uint64_t generation = m_generation, asked = ++m_indexAsked;
    const int32_t stream = m_videoStream;
    QObject* receiver = &m_receiver;
    m_indexWorker.Post([this, receiver, path, stream, generation, asked](const std::atomic<bool>& cancel) {
        QString why;
        std::shared_ptr<const SourceIndex> index = BuildSourceIndex(path, stream, cancel, &why);
        const bool cancelled = cancel;
        PostQueuedCall(receiver, [this, path, index, generation, asked, cancelled, why] {
            // Counted before the generation test, so dropped results also report. The maximum
            // keeps a late one from turning the count back: after ClearCaches() sets it to 5, job
            // 4 coming in leaves it at 5.
            m_indexDone = std::max(m_indexDone, asked);
            if (generation != m_generation || cancelled)
                return;
            // A failure is logged and still passed on, since OnIndexReady() has to record it and
            // start the next file.
            if (!index)
                LogFailure(QStringLiteral("Timeline index: ") + why);
            OnIndexReady(path, index);
        });
    });
}

void CQVLSliderCtrl::OnIndexReady(const QString& path, std::shared_ptr<const SourceIndex> index)
{
    // A file that cannot be read keeps a null entry, so it is not read again and again.
    m_indexes[path] = index;
    // Has to be emptied before RequestIndex() is called below, which returns at once while a file
    // is named here.
    m_indexing.clear();
    if (index && path == MainSource() && index->FrameInterval() > 0)
        m_model.SetFrameDuration(index->FrameInterval());
    // A source whose sound starts before its first picture shows that picture from 0 on: the
    // cursor of a fresh source goes onto it, so that it stands on the picture it shows.
    const bool toFirstPicture = index && path == MainSource() && m_model.Clips().empty() && !index->frames.empty() &&
                                m_model.Cursor() == 0 && index->frames.front() > 0 &&
                                index->frames.front() < m_model.Length();
    // Example: with no clips, a length of 5000 and a first picture at 40, a cursor still at 0
    // moves to 40. A cursor already moved elsewhere is left where it is.
    if (toFirstPicture)
        m_model.SetCursor(index->frames.front());
    Changed();
    if (toFirstPicture && m_sink)
        m_sink->OnCursorMoved();
    RequestIndex();
    if (ThumbnailsVisible())
        m_thumbTimer.start();
    // A source played through a timeline file (a tab's own timeline, another camera) has no
    // index of its own: its times shown at the open are refined once its first clip's file is in.
    const bool first = !m_model.Clips().empty() && path == m_model.Clips().front().src;
    if (index && (path == MainSource() || first) && m_sink)
        m_sink->OnSourceIndexed();
}

QSize CQVLSliderCtrl::ThumbnailSize() const
{
    const int h = CSliderWidget::kThumbRowHeight - 4;
    // Stands in until the main source's index tells the real shape; that one shape then serves for
    // all files in the row. Example: a height of 45 at 16:9 gives a width of 80.
    double aspect = 16.0 / 9.0;
    if (auto it = m_indexes.find(MainSource()); it != m_indexes.end() && it->second)
        aspect = std::clamp(it->second->aspect, 0.5, 3.0);
    return QSize(std::max(8, int(h * aspect + 0.5)), h);
}

// Snaps a time to the picture that stands for it, so neighbouring times share one stored image.
// Example: with key frames at 0, 500 and 1000, time 730 gives 500. A time before the first picture
// gives the first; without an index the time itself is the key.
int64_t CQVLSliderCtrl::ThumbKey(const QString& path, int64_t media, bool keyOnly) const
{
    auto it = m_indexes.find(path);
    if (it == m_indexes.end() || !it->second)
        return media;
    const std::vector<int64_t>& v = keyOnly ? it->second->keys : it->second->frames;
    const int64_t at = SourceIndex::AtOrBefore(v, media);
    return at >= 0 ? at : (v.empty() ? media : v.front());
}

// Thumbnail places: the same for the request and the painter, so what is asked is what shows.
namespace {
struct Place {
    int64_t timeline;
    QString path;
    int64_t key;
};
} // namespace

void CQVLSliderCtrl::RequestThumbnails()
{
    if (!ThumbnailsVisible() || !m_widget || m_model.Length() <= 0)
        return;
    const QSize size = ThumbnailSize();
    const int step = size.width() + 2;
    ThumbRequest request;
    request.videoStream = m_videoStream;
    request.width = size.width();
    request.height = size.height();
    // Timeline time between neighbouring pictures. Example: pictures 82 pixels apart in a view 820
    // wide that spans 10000 give 1000. The lower bound of 1 on the width avoids dividing by zero
    // before the widget has a size.
    const int64_t spacing = int64_t(double(step) * m_model.VisibleSpan() / std::max(1, m_model.Width()));
    // Before the index is in, key frames near the places stand in; it asks again once it is.
    auto index = m_indexes.find(MainSource());
    const int64_t keyInterval = index != m_indexes.end() && index->second ? index->second->KeyInterval() : 0;
    // Key frames alone are enough while places lie further apart than key frames.
    request.keyOnly = keyInterval == 0 || spacing >= keyInterval;
    // Far-away pictures go before the places are looked at, so the visible ones are asked again:
    // emptied after, the row stayed blank until something else asked.
    if (m_thumbs.size() > kMaxThumbs)
        m_thumbs.clear();
    std::set<std::pair<QString, int64_t>> asked;
    for (int x = 0; x < m_model.Width(); x += step) {
        const int64_t t = m_model.TimeFromX(x + step / 2.0);
        const QString path = SourceAt(t);
        if (auto it = m_indexes.find(path); path.isEmpty() || (it != m_indexes.end() && !it->second))
            continue;  // nothing to show for a file without pictures
        const int64_t key = ThumbKey(path, m_model.ToMedia(t), request.keyOnly);
        // Skips pictures already stored and, through the failed insert, places in this request
        // that snapped to the same picture.
        if (m_thumbs.count({path, key}) || !asked.insert({path, key}).second)
            continue;
        request.items.push_back({path, key});
    }
    if (request.items.empty())
        return;
    const uint64_t generation = m_generation, asked2 = ++m_thumbAsked;
    QObject* receiver = &m_receiver;
    m_thumbWorker.Post([this, receiver, request, generation, asked2](const std::atomic<bool>& cancel) {
        BuildThumbnails(request, cancel, [&](const ThumbItem& item, QImage image) {
            // Each picture is handed over as soon as it is made, so the row fills gradually
            // instead of appearing when the whole request is done.
            PostQueuedCall(receiver, [this, item, image = std::move(image), generation] {
                if (generation != m_generation)
                    return;
                m_thumbs[{item.path, item.time}] = image;
                ++m_picturesRevision;
                Changed();
            });
        });
        PostQueuedCall(receiver, [this, asked2] { m_thumbDone = std::max(m_thumbDone, asked2); });
    });
}

// The pointer leads into m_thumbs, so it must not be kept once control returns to code that may
// empty that store, such as RequestThumbnails() or ClearCaches().
const QImage* CQVLSliderCtrl::ThumbnailFor(int64_t t, int64_t* placeKey)
{
    const QString path = SourceAt(t);
    if (path.isEmpty())
        return nullptr;
    const QSize size = ThumbnailSize();
    const int64_t spacing = int64_t(double(size.width() + 2) * m_model.VisibleSpan() / std::max(1, m_model.Width()));
    auto index = m_indexes.find(path);
    const int64_t keyInterval = index != m_indexes.end() && index->second ? index->second->KeyInterval() : 0;
    const int64_t media = m_model.ToMedia(t);
    const int64_t key = ThumbKey(path, media, keyInterval == 0 || spacing >= keyInterval);
    if (placeKey)
        *placeKey = key;
    // The exact picture, or the nearest of the same file until it comes.
    auto it = m_thumbs.lower_bound({path, key});
    // The nearest picture is either the first at or after the key or the one just before it.
    // Entries are ordered by path first, so both neighbours must be checked for belonging to this
    // file. Example: for key 700 with pictures at 400 and 800, the distances are 300 and 100, and
    // 800 wins.
    const QImage* best = nullptr;
    int64_t bestDistance = INT64_MAX;
    if (it != m_thumbs.end() && it->first.first == path) {
        best = &it->second;
        bestDistance = std::abs(it->first.second - key);
    }
    if (it != m_thumbs.begin()) {
        auto prev = std::prev(it);
        if (prev->first.first == path && std::abs(prev->first.second - key) < bestDistance)
            best = &prev->second;
    }
    return best;
}

void CQVLSliderCtrl::RequestPeaks()
{
    if (!WaveformVisible() || !m_peaking.isEmpty())
        return;  // one source at a time; the next is chosen when it is done
    // The source under the cursor first when the waveform follows the slider, then the clips
    // in order.
    QString path = m_followSlider ? SourceAt(m_model.Cursor()) : QString();
    if (path.isEmpty() || m_peaks.count(path)) {
        path.clear();
        for (const ClipSpan& c : m_model.Clips())
            if (!c.src.isEmpty() && !m_peaks.count(c.src)) {
                path = c.src;
                break;
            }
    }
    if (path.isEmpty())
        return;
    m_peaking = path;
    // Creates an empty entry at once. It marks the file as dealt with even if no peaks come, so a
    // file without sound is not tried again; PeakAt() answers -1 for it.
    m_peaks[path];
    const uint64_t generation = m_generation, asked = ++m_peakAsked;
    // The stream choice is the main source's; other files give their first sound instead
    // when they have no such stream.
    const int32_t stream = m_audioStream;
    const bool main = path == MainSource();
    QObject* receiver = &m_receiver;
    const QString kept = PeaksFilePath(m_peaksFolder, path, stream);
    m_peakWorker.Post([this, receiver, path, stream, main, generation, asked, kept](const std::atomic<bool>& cancel) {
        const auto deliver = [&](int64_t first, std::vector<uint8_t> peaks) {
            PostQueuedCall(receiver, [this, path, first, peaks = std::move(peaks), generation] {
                if (generation != m_generation)
                    return;
                std::vector<int16_t>& bins = m_peaks[path];
                // Pieces arrive with their starting bin, and bins not yet filled hold -1, apart
                // from a true peak of 0. Example: 50 peaks from bin 100 on make 150 bins, the
                // first 100 of them still -1.
                if (bins.size() < size_t(first) + peaks.size())
                    bins.resize(size_t(first) + peaks.size(), -1);
                for (size_t i = 0; i < peaks.size(); ++i)
                    bins[size_t(first) + i] = peaks[i];
                ++m_picturesRevision;
                Changed();
            });
        };
        std::vector<uint8_t> all;  // what is made, kept in the peaks folder once whole
        std::vector<uint8_t> stored;
        QString why;
        bool built = false;
        if (!kept.isEmpty() && ReadPeaksFile(kept, &stored)) {
            deliver(0, std::move(stored));
            built = true;
            all.clear();
        } else {
            bool delivered = false;
            const auto collect = [&](int64_t first, std::vector<uint8_t> peaks) {
                if (all.size() < size_t(first) + peaks.size())
                    all.resize(size_t(first) + peaks.size(), 0);
                std::copy(peaks.begin(), peaks.end(), all.begin() + first);
                deliver(first, std::move(peaks));
            };
            const auto counted = [&](int64_t first, std::vector<uint8_t> peaks) {
                delivered = true;
                collect(first, std::move(peaks));
            };
            built = BuildPeaks(path, stream, cancel, counted, &why);
            // The first stream is tried only if the chosen one gave nothing at all; after a
            // partial delivery, peaks of two different streams would stand side by side in the
            // same bins.
            if (!built && !main && stream > 0 && !delivered && !cancel)
                built = BuildPeaks(path, 0, cancel, collect, &why);
            // Written after a complete, uncancelled build only, because a stored file is later
            // delivered as it stands and no building follows it.
            if (built && !cancel && !kept.isEmpty() && !WritePeaksFile(kept, all))
                why = QStringLiteral("peaks not kept in ") + kept;
        }
        if ((built && why.isEmpty()) || cancel)
            why.clear();
        PostQueuedCall(receiver, [this, asked, generation, why] {
            m_peakDone = std::max(m_peakDone, asked);
            // A late job must stop here: m_peaking may by now name a newer job's file, and
            // emptying it would let a second one start beside it.
            if (generation != m_generation)
                return;
            if (!why.isEmpty())
                LogFailure(QStringLiteral("Waveform: ") + why);
            m_peaking.clear();
            RequestPeaks();
        });
    });
}

int32_t CQVLSliderCtrl::PeakAt(int64_t t0, int64_t t1) const
{
    auto it = m_peaks.find(SourceAt(t0));
    if (it == m_peaks.end() || it->second.empty())
        return -1;
    const std::vector<int16_t>& bins = it->second;
    // A span that runs into the next clip reads its own clip only.
    const int64_t media0 = m_model.ToMedia(t0);
    const int64_t media1 = m_model.ClipAt(t1) == m_model.ClipAt(t0) ? m_model.ToMedia(t1) : media0;
    // Times become bin numbers by whole division. Example: if kPeakBin were 10, times 25 to 47
    // would cover bins 2 to 4. The swap below allows for ends given in reverse.
    int64_t a = media0 / kPeakBin, b = media1 / kPeakBin;
    if (b < a)
        std::swap(a, b);
    int32_t peak = -1;
    // The highest bin wins, so bins still at -1 matter only when none in the span is known; the
    // result is then -1 rather than silence.
    for (int64_t i = std::max<int64_t>(0, a); i <= b && i < int64_t(bins.size()); ++i)
        peak = std::max<int32_t>(peak, bins[size_t(i)]);
    return peak;
}

bool CQVLSliderCtrl::HasBackgroundWork() const
{
    // The waiting timer counts as work, since a request is about to follow. Index and peak jobs
    // ask for their successor in the same call that reports them done, so no idle moment shows
    // between two files.
    return !m_indexing.isEmpty() || m_thumbTimer.isActive() || m_indexDone < m_indexAsked ||
           m_thumbDone < m_thumbAsked || m_peakDone < m_peakAsked;
}

// ---- Registration ----

} // namespace slider

bool RegisterSliderComponent()
{
    // The cast names the base that QueryInterface() gives for IUnknown, so the factory's pointer
    // and a later query agree.
    return RegisterComponentFactory(CLSID_QVLOCXSlider, QStringLiteral("QVL_OCXSlider.ocx"),
                                    QStringLiteral("Quorvelan Timeline Slider Control"), ProgramFileVersion(),
                                    []() -> IUnknown* { return static_cast<IQVLSliderCtrl*>(new slider::CQVLSliderCtrl()); });
}
