#pragma once
// The control object behind IQVLSliderCtrl: the model, the widget that shows it, the index,
// thumbnails and waveform workers. Lives and is called on the UI thread.
#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>

#include "QVLSliderCtrl.h"
#include "SliderWorkers.h"
#include "SourceIndex.h"
#include "TimelineModel.h"
#include "core/ComponentFactory.h"
#include "core/JobThread.h"
#include "core/Logger.h"

namespace slider {

class CSliderWidget;

class CQVLSliderCtrl final : public IQVLSliderCtrl, public IComponentControl {
public:
    CQVLSliderCtrl();

    // IUnknown, IComponentControl
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }
    QWidget* CreateControlWindow(QWidget* parent) override;

    // IQVLSliderCtrl
    void Advise(IQVLSliderEvents* sink) override { m_sink = sink; }
    int64_t GetCursorTime() override { return m_model.Cursor(); }
    void SetCursorTime(int64_t t) override;
    void InvertIntervals() override { m_model.InvertAll(); Changed(); }
    void KeepInterval(int32_t f) override { m_model.SetKept(f, true); Changed(); }
    void CutInterval(int32_t f) override { m_model.SetKept(f, false); Changed(); }
    void SetDuration(int64_t duration) override;
    double GetZoom() override { return m_model.Zoom(); }
    void SetZoom(double zoom) override;
    int64_t AddMarker(int64_t t) override;
    int32_t GetMarkerCount() override { return m_model.MarkerCount(); }
    void DeleteAllMarkers() override { m_model.DeleteAllMarkers(); Changed(); }
    void MoveMarker(int32_t* index, int64_t t) override;
    void GetSelectedMarkers(int32_t* first, int32_t* second) override;
    void GetCurrentObject(int32_t* index, int32_t* kind) override;
    bool GetMarker(int32_t index, tagSLIDERMARKER& marker) override { return m_model.GetMarker(index, marker); }
    void GetCursorMode(BOOL* cursorActive) override;
    int32_t FindMarkerById(int64_t id) override { return m_model.FindMarker(id); }
    int64_t GetTimelineLength() override { return m_model.Length(); }
    BOOL DeleteMarkerById(int64_t id) override;
    void SetMarkerFields(int32_t index, const int64_t* id, const int64_t* jumpBase, const int32_t* state,
                         const int32_t* moved, const DWORD* flags) override;
    double GetMaxZoom() override { return m_model.MaxZoom(); }
    void GetCurrentInterval(tagSLIDERINTERVAL& interval) override { interval = m_model.FragmentAtCursor(); }
    void SelectNextMarker(BOOL next) override;
    void DeleteSelectedMarkers() override { m_model.DeleteSelectedMarkers(); Changed(); }
    void GetItemTime(int32_t item, int64_t* time) override;
    int32_t GetIntervalCount() override { return m_model.FragmentCount(); }
    bool GetInterval(int32_t index, tagSLIDERINTERVAL& interval) override { return m_model.GetFragment(index, interval); }
    int32_t GetRequiredHeight() override;
    void SetContextMenu(QMenu* menu) override { m_menu = menu; }
    void ScrollZoomed(BOOL right) override;
    void ZoomStep(BOOL in) override;
    void ResetZoom(BOOL whole) override;
    void SetPlayState(BOOL playing) override { m_playing = playing != 0; }
    void GetViewState(tagSLIDERVIEWSTATE& state) override { state = m_model.SaveViewState(); }
    void SetViewState(const tagSLIDERVIEWSTATE& state) override;
    void Reset(const tagSLIDERSOURCEINFO* source) override;
    void EnableControl(BOOL enable) override;
    IModuleConfig* GetModuleConfig() override;
    void SetVideoStream(int32_t stream) override;
    void SetAudioStream(int32_t stream) override;
    std::vector<QVL_TimeLineMarker> GetMarkers() override { return m_model.ExportMarkers().markers; }
    void SetMarkers(const QVL_TimeLineView& view) override { m_model.ImportMarkers(view); Changed(); }
    void SetAudioSilence(int32_t f, BOOL on) override { m_model.SetSilence(f, on != 0); Changed(); }
    void ClearForReinsert() override { m_model.DeleteAllMarkers(); Changed(); }
    bool InsertMarker(const tagSLIDERMARKER& marker) override;
    void SetLogFolder(const QString& folder) override;
    void TextsChanged() override;
    QVL_TimeLine ExportTimeline() override { return m_model.ExportTimeline(); }
    int64_t GetMaxMarkerId() override { return m_model.MaxMarkerId(); }
    void SetNavigating(BOOL on) override { m_navigating = on != 0; }
    void SetModified(BOOL modified) override { m_modified = modified != 0; }
    void SetMarkerMode(int32_t mode) override { m_model.SetMarkerMode(mode); Changed(); }
    void ShowZoomMenu(const QPoint& screenTopLeft) override;
    std::vector<double> GetZoomSteps() override { return m_model.ZoomSteps(); }
    int32_t GetZoomStepIndex() override { return m_model.ZoomStep(); }
    void SetZoomStepIndex(int32_t step) override { ApplyZoomStep(step); }
    QString GetTimelineXml() override { return m_model.ClipText(); }
    bool SetTimelineXml(const QString& xml, BOOL flag) override;
    int64_t GetClipStart(int32_t clip) override { return m_model.ClipStart(clip); }
    std::vector<tagSLIDERMARKER> GetMarkersInRange(int64_t from, int64_t to) override
    {
        return m_model.MarkersInRange(from, to);
    }
    QString GetTimelineFilesXml() override { return m_model.ClipText(); }
    void Redraw() override { Changed(); }
    int64_t TimelineToMedia(int64_t t) override { return m_model.ToMedia(t); }
    int64_t MediaToTimeline(int64_t t) override { return m_model.FromMedia(t); }
    tagSLIDERSOURCEPLACE GetSourcePlace(int64_t t) override { return m_model.PlaceAt(t); }
    int64_t SourceToTimeline(int32_t clip, int64_t source) override { return m_model.TimelineFromSource(clip, source); }
    int64_t FullToTimeline(int64_t full) override { return m_model.TimelineFromFull(std::clamp<int64_t>(full, 0, m_model.FullLength())); }
    std::vector<tagSLIDERSOURCESPAN> GetSourceSpans(int64_t from, int64_t to) override { return m_model.SourceSpans(from, to); }
    void SuspendUpdates(BOOL suspend) override;
    int32_t GetMarkerKind(int32_t index) override { return m_model.MarkerKind(index); }
    QRect GetInfoRect() override;
    uint32_t GetBackColor() override { return m_backColor; }
    void SetBackColor(uint32_t color) override { m_backColor = color; Changed(); }
    BOOL GetEnabled() override { return m_enabled; }
    void SetHints(BOOL on) override { m_hints = on != 0; }
    BOOL GetThumbnailsShown() override { return m_thumbsShown; }
    void SetThumbnailsShown(BOOL on) override;
    void SetThumbnailsAvailable(BOOL on) override;
    int32_t GetTimeMode() override { return m_timeMode; }
    void SetTimeMode(int32_t mode) override { m_timeMode = mode; Changed(); }
    void SetWaveformAvailable(BOOL on) override;
    BOOL GetWaveformShown() override { return m_waveShown; }
    void SetWaveformShown(BOOL on) override;
    void SetPeaksFolder(const QString& folder) override { m_peaksFolder = folder; }
    void SetWaveformFollowsSlider(BOOL on) override { m_followSlider = on != 0; }

    // ---- For the widget ----
    CTimelineModel& Model() { return m_model; }
    IQVLSliderEvents* Sink() const { return m_sink; }
    QMenu* ContextMenu() const { return m_menu; }
    bool ThumbnailsVisible() const { return m_thumbsShown && m_thumbsAvailable; }
    bool WaveformVisible() const { return m_waveShown && m_waveAvailable; }
    bool ThumbnailsAvailable() const { return m_thumbsAvailable; }
    bool WaveformAvailable() const { return m_waveAvailable; }
    bool Playing() const { return m_playing; }
    bool Suspended() const { return m_suspended; }
    QString Text(const QString& key);
    // The user switched a row; reports the change.
    void UserToggleThumbnails();
    void UserToggleWaveform();
    // A zoom step with the time-format question; false when the step was refused.
    bool ApplyZoomStep(int32_t step);
    // After the view moved: the widget, the visible-range event and new pictures.
    void ViewMoved(bool zoomChanged);
    // Scrolls the zoomed view just far enough to show the cursor.
    void BringCursorIntoView();
    // The image for a thumbnail place: the exact one, or the nearest made so far; null none.
    const QImage* ThumbnailFor(int64_t timelineTime, int64_t* placeKey = nullptr);
    // Peak 0..255 of the audio at a timeline time; -1 when not made yet.
    int32_t PeakAt(int64_t t0, int64_t t1) const;
    QSize ThumbnailSize() const;
    uint64_t PicturesRevision() const { return m_picturesRevision; }
    std::shared_ptr<const SourceIndex> Index() const { return m_holder->Get(); }

    // True while the index, thumbnails or peaks asked for so far are still on their way.
    bool HasBackgroundWork() const;

private:
    ~CQVLSliderCtrl() override;
    friend class ::CRefCounted;

    void Changed();
    void ClearCaches();
    QString SourceAt(int64_t t) const;
    QString MainSource() const;
    void RequestIndex();
    void OnIndexReady(const QString& path, std::shared_ptr<const SourceIndex> index);
    void RequestThumbnails();
    void RequestPeaks();
    void LogFailure(const QString& why);
    int64_t ThumbKey(const QString& path, int64_t media, bool keyOnly) const;

    CRefCounted m_ref;
    CTimelineModel m_model;
    IQVLSliderEvents* m_sink = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<CSliderWidget> m_widget;
    tagSLIDERSOURCEINFO m_source;
    bool m_hasSource = false;
    int32_t m_videoStream = 0, m_audioStream = 0;
    uint32_t m_backColor = 0x313131;
    bool m_enabled = true, m_hints = true, m_playing = false, m_suspended = false;
    bool m_navigating = false, m_modified = false;
    bool m_thumbsShown = true, m_thumbsAvailable = true, m_waveShown = true, m_waveAvailable = true;
    int32_t m_timeMode = 0;
    // The control's own log of what its background work could not read, in the folder the
    // program gives; nothing is written while it gives none.
    QString m_logFolder;
    CLogger m_log;

    // Index, pictures and peaks of the sources; everything is dropped when the source or the
    // stream choice changes.
    std::shared_ptr<CIndexHolder> m_holder;
    ComPtr<IModuleConfig> m_config;
    std::map<QString, std::shared_ptr<const SourceIndex>> m_indexes;
    QString m_indexing;          // the path being read, empty when none
    std::map<std::pair<QString, int64_t>, QImage> m_thumbs;
    // Peaks by source, by bin of that source; -1 not made yet. A source is asked once per
    // generation, one at a time; one without sound keeps an empty entry.
    std::map<QString, std::vector<int16_t>> m_peaks;
    QString m_peaking;           // the source whose peaks are being made, empty when none
    QString m_peaksFolder;       // where peaks are kept between runs; empty: nowhere
    bool m_followSlider = true;  // the source under the cursor is made first
    uint64_t m_picturesRevision = 0;
    uint64_t m_generation = 0;   // results of an older generation are dropped
    // Jobs asked for and jobs finished, per worker, so a waiter knows when all are in.
    uint64_t m_indexAsked = 0, m_indexDone = 0, m_thumbAsked = 0, m_thumbDone = 0, m_peakAsked = 0, m_peakDone = 0;

    QObject m_receiver;          // context of the results posted by the workers
    QTimer m_thumbTimer;         // coalesces thumbnail requests while the view moves
    // Declared last: joined first, before anything their jobs post to goes away.
    CJobThread m_indexWorker;
    CJobThread m_thumbWorker;
    CJobThread m_peakWorker;
};

} // namespace slider
