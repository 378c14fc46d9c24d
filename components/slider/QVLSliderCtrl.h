#pragma once
// The timeline slider control: its dispatch methods as typed calls, its events, and the
// component that the factory creates under CLSID_QVLOCXSlider.
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

#include "SliderRecords.h"
#include "platform/com/ModuleConfig.h"
#include "platform/com/Unknown.h"
#include "project/TimeLines.h"

class QMenu;
class QPoint;

// The control's events. The workspace implements them; every call comes on the UI thread.
struct IQVLSliderEvents {
    virtual void OnMarkerDown(int32_t marker) = 0;              // 1
    virtual void OnCursorDown() = 0;                            // 2
    virtual void OnMarkerMoving(int32_t marker) = 0;            // 3
    virtual void OnCursorMoving() = 0;                          // 4
    virtual void OnMarkerMoved(int32_t marker) = 0;             // 5
    virtual void OnCursorMoved() = 0;                           // 6
    virtual void OnStepModeChanged(int32_t mode) = 0;           // 7: 0 cursor, 1 marker, 2 fragment
    virtual void OnZoomChanged(double zoom) = 0;                // 8
    virtual void OnVisibleRangeChanged(int64_t from, int64_t to) = 0;  // 9
    virtual void OnViewChanged() = 0;                           // 10: thumbnails or waveform switched
    virtual void OnGetText(const QString& key, QString& text) = 0;    // 11
    virtual void OnContextCommand(int32_t command) = 0;         // 12
    virtual void OnContextMenuUpdate() = 0;                     // 13
    // 18: the zoom step wants another time display mode; clearing proceed cancels the step.
    virtual void OnTimeModeSwitch(uint32_t mode, BOOL warn, BOOL* proceed) = 0;
    virtual void OnGoToMarker(int32_t marker) = 0;              // 19
    virtual void OnZoomStepsChanged() = 0;                      // 20
    // The main source's index is read: its frame times and last key frame answer from now on,
    // and the times shown from the container's own figures may be refined.
    virtual void OnSourceIndexed() {}

protected:
    ~IQVLSliderEvents() = default;
};

struct IQVLSliderCtrl : IUnknown {
    virtual void Advise(IQVLSliderEvents* sink) = 0;  // null detaches; the sink outlives the control

    virtual int64_t GetCursorTime() = 0;                                  // 1
    virtual void SetCursorTime(int64_t t) = 0;                            // 2
    virtual void InvertIntervals() = 0;                                   // 3
    virtual void KeepInterval(int32_t fragment) = 0;                      // 4
    virtual void CutInterval(int32_t fragment) = 0;                       // 5
    virtual void SetDuration(int64_t duration) = 0;                       // 6
    virtual double GetZoom() = 0;                                         // 7
    virtual void SetZoom(double zoom) = 0;                                // 8
    virtual int64_t AddMarker(int64_t t) = 0;                             // 9: id, -1 none
    virtual int32_t GetMarkerCount() = 0;                                 // 10
    virtual void DeleteAllMarkers() = 0;                                  // 11
    virtual void MoveMarker(int32_t* index, int64_t t) = 0;               // 12
    virtual void GetSelectedMarkers(int32_t* first, int32_t* second) = 0; // 13
    virtual void GetCurrentObject(int32_t* index, int32_t* kind) = 0;     // 14
    virtual bool GetMarker(int32_t index, tagSLIDERMARKER& marker) = 0;   // 15
    virtual void GetCursorMode(BOOL* cursorActive) = 0;                   // 16
    virtual int32_t FindMarkerById(int64_t id) = 0;                       // 17
    virtual int64_t GetTimelineLength() = 0;                              // 18
    virtual BOOL DeleteMarkerById(int64_t id) = 0;                        // 20
    virtual void SetMarkerFields(int32_t index, const int64_t* id, const int64_t* jumpBase, const int32_t* state,
                                 const int32_t* moved, const DWORD* flags) = 0;  // 21
    virtual double GetMaxZoom() = 0;                                      // 22
    virtual void GetCurrentInterval(tagSLIDERINTERVAL& interval) = 0;     // 23
    virtual void SelectNextMarker(BOOL next) = 0;                         // 25
    virtual void DeleteSelectedMarkers() = 0;                             // 27
    virtual void GetItemTime(int32_t item, int64_t* time) = 0;            // 29
    virtual int32_t GetIntervalCount() = 0;                               // 30
    virtual bool GetInterval(int32_t index, tagSLIDERINTERVAL& interval) = 0;  // 31
    virtual int32_t GetRequiredHeight() = 0;                              // 38
    virtual void SetContextMenu(QMenu* menu) = 0;                         // 40
    virtual void ScrollZoomed(BOOL right) = 0;                            // 41
    virtual void ZoomStep(BOOL in) = 0;                                   // 42
    virtual void ResetZoom(BOOL whole) = 0;                               // 43
    virtual void SetPlayState(BOOL playing) = 0;                          // 44
    virtual void GetViewState(tagSLIDERVIEWSTATE& state) = 0;             // 46
    virtual void SetViewState(const tagSLIDERVIEWSTATE& state) = 0;       // 47
    virtual void Reset(const tagSLIDERSOURCEINFO* source) = 0;            // 50
    virtual void EnableControl(BOOL enable) = 0;                          // 51
    // 52: a new reference to the parameter object, or null.
    virtual IModuleConfig* GetModuleConfig() = 0;
    virtual void SetVideoStream(int32_t stream) = 0;                      // 56
    virtual void SetAudioStream(int32_t stream) = 0;                      // 57
    virtual std::vector<QVL_TimeLineMarker> GetMarkers() = 0;             // 59
    virtual void SetMarkers(const QVL_TimeLineView& view) = 0;            // 60
    virtual void SetAudioSilence(int32_t fragment, BOOL on) = 0;          // 63
    virtual void ClearForReinsert() = 0;                                  // 64
    virtual bool InsertMarker(const tagSLIDERMARKER& marker) = 0;         // 65
    virtual void SetLogFolder(const QString& folder) = 0;                 // 66
    virtual void TextsChanged() = 0;                                      // 67
    virtual QVL_TimeLine ExportTimeline() = 0;                            // 69
    virtual int64_t GetMaxMarkerId() = 0;                                 // 71
    virtual void SetNavigating(BOOL on) = 0;                              // 73
    virtual void SetModified(BOOL modified) = 0;                          // 74
    virtual void SetMarkerMode(int32_t mode) = 0;                         // 75
    virtual void ShowZoomMenu(const QPoint& screenTopLeft) = 0;           // 76
    virtual std::vector<double> GetZoomSteps() = 0;                       // 77
    virtual int32_t GetZoomStepIndex() = 0;                               // 78
    virtual void SetZoomStepIndex(int32_t step) = 0;                      // 79
    virtual QString GetTimelineXml() = 0;                                 // 80
    virtual bool SetTimelineXml(const QString& xml, BOOL flag) = 0;       // 81
    virtual int64_t GetClipStart(int32_t clip) = 0;                       // 83: -1 none
    virtual std::vector<tagSLIDERMARKER> GetMarkersInRange(int64_t from, int64_t to) = 0;  // 84
    virtual QString GetTimelineFilesXml() = 0;                            // 85
    virtual void Redraw() = 0;                                            // 88
    virtual int64_t TimelineToMedia(int64_t t) = 0;                       // 89
    virtual int64_t MediaToTimeline(int64_t t) = 0;                       // 90
    virtual void SuspendUpdates(BOOL suspend) = 0;                        // 91
    virtual int32_t GetMarkerKind(int32_t index) = 0;                     // 93
    virtual QRect GetInfoRect() = 0;                                      // 94
    // The one mapping between the timeline and what plays it. The picture and sound at
    // timeline time t (a collapsed fragment's place plays what follows it); back from a time
    // in a clip's file (clip -1: a full time); the full-axis stretch [from, to) cut at the
    // clips' boundaries.
    virtual tagSLIDERSOURCEPLACE GetSourcePlace(int64_t t) = 0;
    virtual int64_t SourceToTimeline(int32_t clip, int64_t source) = 0;
    virtual int64_t FullToTimeline(int64_t full) = 0;
    virtual std::vector<tagSLIDERSOURCESPAN> GetSourceSpans(int64_t from, int64_t to) = 0;

    // Properties.
    virtual uint32_t GetBackColor() = 0;                                  // -501, 0x00BBGGRR
    virtual void SetBackColor(uint32_t color) = 0;
    virtual BOOL GetEnabled() = 0;                                        // -514
    virtual void SetHints(BOOL on) = 0;                                   // 26
    virtual BOOL GetThumbnailsShown() = 0;                                // 33
    virtual void SetThumbnailsShown(BOOL on) = 0;
    virtual void SetThumbnailsAvailable(BOOL on) = 0;                     // 39
    virtual int32_t GetTimeMode() = 0;                                    // 45: 0 time, 1 time and frames
    virtual void SetTimeMode(int32_t mode) = 0;
    virtual void SetWaveformAvailable(BOOL on) = 0;                       // 53
    virtual BOOL GetWaveformShown() = 0;                                  // 54
    virtual void SetWaveformShown(BOOL on) = 0;
    // Where the waveform's peaks are kept between runs; empty keeps none.
    virtual void SetPeaksFolder(const QString& folder) = 0;
    // While a waveform is made: on, the source under the cursor comes first; off, the clips in order.
    virtual void SetWaveformFollowsSlider(BOOL on) = 0;
};

// Registers the control with the component factory (call once at start-up).
bool RegisterSliderComponent();
