#pragma once
// The stream selection: for the file of the active item, which stream of each kind plays in
// the preview and which streams go into the output. One object is both the table the view,
// the player and the save run query and the borderless tool window that shows it.
// Streams are numbered per kind (0 video, 1 audio, 2 subtitles) in table order, from 0.
#include <QImage>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "controls/DialogBases.h"
#include "core/JobThread.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"

class CMediaTypeChecker;
class CSkinScrollWnd;
class CStreamSelectionContentsWnd;
class QScrollArea;

constexpr UINT IDD_STREAM_SELECTION = 108;
constexpr int IDC_STREAM_TABS = 1321;
constexpr int IDC_STREAM_TRACKS = 523;
constexpr int IDC_STREAM_PROGRAMS = 524;
constexpr UINT ID_STREAMS_EDIT_AUDIO_ONLY = 33001;
constexpr UINT ID_STREAMS_EDIT_VIDEO_ONLY = 33002;
constexpr UINT ID_STREAMS_EDIT_TEXT_ONLY = 33003;

struct tagSTREAMSELECTIONINFO {
    int32_t nStreamType = 0;  // 0 video, 1 audio, 2 subtitles
    int32_t nProgram = -1;    // transport-stream program, -1 without programs
    int32_t bEditing = 0;
    int32_t bEditingEnabled = 1;
    int32_t bPreviewEnabled = 1;
    int32_t bPreview = 0;
    QString strName;
    QImage hThumbnail;  // video streams only, once the thumbnail was taken
    QString strInfo;
    QString strTitle;
    int32_t bExcluded = 0;
    // A camera pair's other file, whose first picture stream the entry is, or a subtitle
    // file beside the table's file; empty for the table's own streams.
    QString strFile;
};

struct StreamSelectionData {
    std::vector<tagSTREAMSELECTIONINFO> m_Streams;  // video, then audio, then subtitles
    QString m_strFile;
    QString m_strIndexFile;
    int32_t m_nFileType = 0;
    int64_t m_llDuration = 0;  // 100 ns units
    bool m_bEditingPreset = false;
    bool m_bPreviewPreset = false;
    bool m_bVideosTogether = false;
    bool m_bMultiVideoEditing = false;
    bool m_bMultiAudioEditing = false;
    bool m_bMultiTextEditing = false;
};

// A stream choice carried to the next file: per kind the preview stream (-1 none), the streams
// kept for the output, and whether the file had streams of the kind at all.
struct StreamChoice {
    std::array<int, 3> active {-1, -1, -1};
    std::array<std::vector<int>, 3> enabled;
    std::array<bool, 3> present {false, false, false};
    // Only the preview streams are taken (a kind at -1 keeps its own); the kept ones stay.
    bool previewOnly = false;
};

// What a save-as type asks of the streams: a mode (0 none, 1 audio only, 2 video only,
// 3 subtitles only) and, per kind, the default stream indexes.
struct StreamPreset {
    int mode = 0;
    std::array<std::vector<int>, 3> indexes;
};

// The table as the analysis of the file gives it: one record per video, audio and subtitle
// stream with its two lines of text and its program.
StreamSelectionData StreamSelectionFromAnalysis(const CMediaTypeChecker& analysis, const QString& path);
// The table of a file shown with its partner as a camera pair: exactly two picture entries, the
// front camera's first picture stream and then the rear camera's, the opened file's other
// streams after them.
StreamSelectionData StreamSelectionForCameraPair(const CMediaTypeChecker& opened, const QString& openedPath,
                                                 const CMediaTypeChecker& partner, const QString& partnerPath,
                                                 bool openedIsFront);

class CDialogStreamSelection : public CDialogMovingParent {
    Q_OBJECT
public:
    explicit CDialogStreamSelection(CWnd* parent = nullptr);
    ~CDialogStreamSelection() override;

    // (kind, old preview index, new preview index) after a click changed the preview stream.
    using ChangeHandler = std::function<void(int kind, int oldIndex, int newIndex)>;
    void SetChangeHandler(ChangeHandler handler) { m_onChange = std::move(handler); }

    // ---- set-up ----
    void SetStreams(const StreamSelectionData& data);
    bool AreStreamsSet() const { return m_bStreamsSet; }
    void SetEditingEnabled(bool enabled);
    void SetActiveStreams(int video, int audio, int text);
    StreamChoice GetStreamChoice() const;
    // Taken where this file has the streams: a kind whose chosen streams it lacks keeps its own.
    void ApplyStreamChoice(const StreamChoice& choice);

    // ---- queries ----
    int GetActiveStreamIndex(int kind) const;
    void GetActiveStreams(int out[3]) const;
    void GetEnabledStreams(int kind, std::vector<int>& out, bool withTitle) const;
    // The enabled streams of a kind inside the source, or in the files beside it, numbered
    // among all streams of the kind as the window lists them.
    void GetEnabledStreamsOf(int kind, bool sideFiles, std::vector<int>& out) const;
    bool GetStreamName(int kind, int index, QString& out) const;
    bool HasStreamTitle(int kind, int index) const;
    tagSTREAMSELECTIONINFO* FindFirstStreamOfType(int kind);
    tagSTREAMSELECTIONINFO* GetStreamByIndex(int kind, int index);
    void GetStreamsOfType(int kind, std::vector<tagSTREAMSELECTIONINFO*>& out);
    void GetEditingStreamsOfType(int kind, std::vector<tagSTREAMSELECTIONINFO*>& out);
    int GetStreamCount(int kind) const;
    int GetTotalStreamCount() const { return int(m_streams.size()); }
    bool HasSeveralStreamsOfAnyType() const;
    bool HasStreamsOfType(int kind) const { return GetStreamCount(kind) > 0; }
    bool HasPreviewOfType(int kind) const;
    bool HasAnyPreview() const;
    bool AreAllEditingOfType(int kind) const;
    bool HasSeveralPrograms() const;
    bool IsOnlyTitledTextEditing() const;
    // Only subtitle streams go into the output, titled or not (no stream is ever titled by the
    // view, so the titled form never holds).
    bool IsOnlyTextEditing() const;
    const StreamSelectionData& GetData() const { return m_data; }

    // ---- operations on the choice ----
    void SetStreamEditing(tagSTREAMSELECTIONINFO* record, bool on, bool byUser);
    void SetStreamPreview(tagSTREAMSELECTIONINFO* record, bool byUser);
    void SetProgramEditing(int program, bool on, bool byUser);
    void SetProgramPreview(int program, bool on, bool byUser);
    void SelectOnlyStreamsOfType(int kind);
    bool SetActiveStreamByIndex(int kind, int index);
    void ClearPreview(int kind);
    void ClearEditing(int kind);
    void ClearAllEditing();
    void SetPreviewEnabled(bool enabled);
    void SetPresetKey(int key) { m_nPresetKey = key; }
    void ApplyStreamPreset(int key, const StreamPreset& preset, bool force);
    void RefreshPanels();

    // The Edit-only menu at a screen point; nothing unless two kinds of streams exist.
    void ShowEditOnlyMenu(QPoint screenPoint);
    // Waits for the thumbnails being taken (tests and the gallery).
    void WaitForThumbnails();

    CStreamSelectionContentsWnd* GetTracksPanel() const { return m_pTracks; }
    CStreamSelectionContentsWnd* GetProgramsPanel() const { return m_pPrograms; }
    CSkinMapTab* GetTabs() { return &m_tabs; }
    CSkinButton* GetOKButton() { return &m_btnOK; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;

private:
    tagSTREAMSELECTIONINFO* NthOfKind(int kind, int index);
    const tagSTREAMSELECTIONINFO* NthOfKind(int kind, int index) const;
    int IndexInKind(const tagSTREAMSELECTIONINFO* record) const;
    void Notify(int kind, int oldIndex, int newIndex);
    void MakeDefaultChoice();
    void ShowTab(int tab);
    void Layout();
    CStreamSelectionContentsWnd* MakePanel(int id, int groupMode, QScrollArea** area, CSkinScrollWnd** frame);
    void StartThumbnails();
    void StopThumbnails();
    void OnThumbnail(int videoIndex, const QImage& image);

    StreamSelectionData m_data;                    // as handed over
    std::vector<tagSTREAMSELECTIONINFO> m_streams; // the working copy every call works on
    bool m_bStreamsSet = false;
    std::array<bool, 3> m_userChangedEditing {false, false, false};
    int m_nPresetKey = 1;
    int m_nPresetMode = 0;
    std::map<int, std::array<std::vector<int>, 3>> m_savedEditing;  // key -> indexes per kind
    ChangeHandler m_onChange;

    CJobThread m_thumbnails;  // the pictures of the video streams, one at a time

    CSkinStatic m_stCaption;
    CSkinButton m_btnOK;
    CSkinMapTab m_tabs;
    CStreamSelectionContentsWnd* m_pTracks = nullptr;
    CStreamSelectionContentsWnd* m_pPrograms = nullptr;
    QScrollArea* m_pTracksArea = nullptr;
    QScrollArea* m_pProgramsArea = nullptr;
    CSkinScrollWnd* m_pTracksFrame = nullptr;
    CSkinScrollWnd* m_pProgramsFrame = nullptr;
    int m_nTab = 0;  // 0 tracks, 1 programs
    bool m_bInitialised = false;
};
