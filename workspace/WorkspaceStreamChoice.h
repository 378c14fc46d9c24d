#pragma once
// The open file's streams: their analysis, the stream selection window and the choice carried
// from one file to the next, the frame-accuracy decision for the chosen picture, and the
// Windows Media index check and repair. The saves read the choice and wait for the decision;
// the stream selection, frame-accuracy and repair commands run here.
//
// Threads: the UI thread only; the index check reports back by queued calls. The analysis and
// the frame-accuracy decision run on job threads of this object: a newer file or request
// cancels the running one, and so does closing.
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "core/JobThread.h"
#include "dialogs/FrameAccuracyCapability.h"
#include "dialogs/StreamSelection.h"
#include "saving/SaveCommands.h"
#include "project/TimeLines.h"
#include "platform/win/WinDefs.h"

class CCommandTable;
class CMediaTypeChecker;
class CPreviewSession;
class CStreamChange;
class CViewCameras;
class CViewFrameAccuracy;
class CViewLibrary;
class CViewMenus;
class CViewOptions;
class CViewTelemetry;
class CWindowsMediaRepair;
class CWorkspaceOpening;
class CViewControlSet;
class CViewOpenedFile;
class CWorkspaceLayout;
class CWnd;
class QAction;

// The Control menu's item of a command, made checkable; null while the menu is not there.
QAction* CheckableControlItem(CViewMenus& menus, UINT id);

class CWorkspaceStreamChoice final : public QObject {
    Q_OBJECT
public:
    // The editing road's concerns the streams go through. The stream change is made after this
    // object: read only once a file opens.
    struct Siblings {
        CWorkspaceOpening& opening;  // the repaired file opens, an abandoned open closes
        CPreviewSession& session;
        const std::unique_ptr<CStreamChange>& streamChange;  // the preview follows the choice
        std::function<void()> updateMovieInformation;
        // A Windows Media file whose repaired copy opened in its place leaves the library.
        std::function<void(const QString& path)> dropReplacedFile;
    };
    // The view's objects the streams use beyond its window.
    struct ViewParts {
        CWnd& owner;  // the view's window: the boxes' owner, the keyboard taken back
        const CViewOpenedFile& openedFile;  // the input's name
        CWorkspaceLayout& layout;  // laid out again when the stream window goes
        CViewMenus& menus;  // the main menu's items, the AVC mark
        CViewOptions& options;  // the trimming accuracy mode
        CViewLibrary& library;  // the records and their analyses
        CViewFrameAccuracy& accuracy;  // the smart-mode page and its report
        CViewTelemetry& telemetry;  // told whether a GPS stream is chosen
        const CViewCameras& cameras;  // the opened file's camera pair
    };
    CWorkspaceStreamChoice(Siblings editing, ViewParts view);
    ~CWorkspaceStreamChoice() override;

    // Stream Selection, Frame Accuracy and Repair Windows Media File run here until the editing
    // road unbinds this object.
    void BindCommands(CCommandTable& table);

    // The end of an open and of a close: the stream table, the frame-accuracy decision, the
    // index check of a Windows Media file.
    void OnFileOpened();
    void OnFileClosed();
    // A preview project opened: the frame-accuracy item shows how it was cut instead of the
    // option's choice, until the file closes. From then on the mode is offered for no file until
    // the program starts again (the window only views what another one cut).
    void KeepFrameAccuracyMark(bool checked);
    // The trimming accuracy a project was saved with (1 frame, 0 key frame); the frame-accuracy
    // item follows it for the open file.
    void SetTrimAccuracyMode(int32_t mode);
    // A save takes the frame-accuracy item's check: one asked for while the open file's decision
    // is still coming runs once it has come (the newest such request only); false when nothing
    // is pending and the command is to run now.
    bool DeferUntilAccuracyDecided(std::function<void()> command);

    // Tools > Repair Windows Media File: the open file repaired into a name the user checks,
    // then opened when the user wants it.
    void RepairCurrentFile();
    // The Windows Media index check and repair: a file that joins the library is prepared there.
    CWindowsMediaRepair& Repair() const { return *m_pRepair; }

    CDialogStreamSelection* StreamSelection() const { return m_pStreams; }
    // The stream of the kind the preview shows, counted among the open file's own streams (a
    // camera pair's other file and the files beside are none of them); -1 when the window is
    // not made yet or shows none of the file's own.
    int ActiveOwnStream(int kind) const;
    // The stream choice made for the file: its window's, or, while a re-open rebuilds that
    // window, the one it had when it went. None for a file whose streams were never listed.
    std::optional<StreamChoice> StreamChoiceOf(const QString& path) const;
    // The preview streams chosen for the file, as the player takes them: a camera pair's picture
    // entries are its files, not streams of the file, and leave the picture out (-1).
    std::optional<StreamChoice> PreviewStreamsOf(const QString& path) const;
    // The player found fewer streams of a kind than the choice for its file named and took its
    // last one (or the first of none): the stream window and the kept choice show that stream.
    void TakePlayerStreams(const QString& path, int video, int audio);
    // The stream choice of the file left, for the file just opened once its streams are listed:
    // kept streams and the preview's, where this file has them.
    void CarryStreamChoice(const StreamChoice& choice);
    // The preview streams a project records: the window's, none without a window.
    std::optional<QVL_PreviewStreams> ProjectPreviewStreams() const;
    // Whether stream index of kind carries GPS data: only subtitles (kind 2), the file's own
    // streams by their type, then the files beside it, numbered on as the window lists them,
    // by being NMEA logs.
    bool IsGPSSubtitleStream(int kind, int index) const;
    // The stream window for the open file, modal (also the save dialog's Select Streams).
    void OnStreamSelection();
    // "Stream Selection..." of the menus: the window with every stream offered for editing.
    void OnStreamSelectionCommand();
    // The streams a save keeps: the window's enabled ones, or the first of each kind.
    engine::ChosenStreams ChosenStreams() const;
    // The open file's stream analysis; null until it is back.
    const CMediaTypeChecker* Analysis() const { return m_pAnalysis.get(); }
    // A camera pair's other file and its analysis; empty and null for a single file.
    const QString& PartnerFile() const { return m_strPartner; }
    const CMediaTypeChecker* PartnerAnalysis() const { return m_pPartnerAnalysis.get(); }

    // What analyses a file on the worker; null when it cannot. cancel turns true when the file
    // goes or the program closes, and the analysis should end soon after.
    using Analyser = std::function<std::shared_ptr<CMediaTypeChecker>(const QString& path,
                                                                      const std::atomic<bool>& cancel)>;
    void SetAnalyser(Analyser analyser) { m_fnAnalyse = std::move(analyser); }
    const Analyser& GetAnalyser() const { return m_fnAnalyse; }

signals:
    // The open file's streams are analysed and the frame-accuracy item decided: the stream
    // selection and the item answer for the open file from now on.
    void streamsReady();
    // The index check of a Windows Media source found it cannot be seeked.
    void indexCheckDone(bool needsIndex);
    // The user chose other streams to keep or preview in the stream window.
    void streamChoiceChanged();

private:
    // A repaired copy of the open file opens; inPlace: it replaces the damaged file.
    void OpenRepairedFile(const QString& path, bool inPlace);
    void StartAnalysis();
    void OnAnalysed(std::shared_ptr<CMediaTypeChecker> analysis);
    void BuildStreamSelection();
    // The window goes; its choice stays as the file's last one.
    void DropStreamSelection();
    void ApplyCarriedStreams();
    // A new preview stream of a kind, from the window or a carried choice: the preview follows
    // and the map learns whether GPS data is chosen.
    void OnStreamChoiceChanged(int kind, int oldIndex, int newIndex);
    void UpdateGPSStreamChosen(int kind, int oldIndex, int newIndex);
    // The frame-accuracy item for the chosen video stream; tellUser shows why the mode is not
    // possible, announce ends the open's analysis with streamsReady.
    void DecideFrameAccuracy(bool tellUser, bool announce);
    void ApplyFrameAccuracy(const FrameAccuracyDecision& d, bool tellUser);
    void AccuracyDecided();
    void OnFrameAccuracy();
    void StartIndexCheck();

    const Siblings m_siblings;
    ViewParts m_view;
    QPointer<CDialogStreamSelection> m_pStreams;
    std::unique_ptr<CWindowsMediaRepair> m_pRepair;
    QString m_strReplacedFile;   // the damaged file whose repaired copy is opening
    QString m_strReplacingFile;  // that copy
    // The full analysis of the open file (every stream), made on its own thread after the open.
    std::shared_ptr<CMediaTypeChecker> m_pAnalysis;
    Analyser m_fnAnalyse;
    // A camera pair's other file and its analysis, for the stream window's second picture.
    std::shared_ptr<CMediaTypeChecker> m_pPartnerAnalysis;
    QString m_strPartner;
    QString m_strStreamsOf;  // the file m_pStreams lists
    // The last window's choice and its file, kept across the window's rebuild.
    std::optional<StreamChoice> m_LeftStreams;
    QString m_strLeftStreamsOf;
    std::optional<StreamChoice> m_CarriedStreams;
    // Windows still to take it: the preview's re-open on the carried streams builds one more.
    int m_nCarryBuilds = 0;
    // The open's analysis still owes streamsReady; a newer decision that replaced its own pays it.
    bool m_bAnnounceStreams = false;
    bool m_bAccuracyPending = false;
    std::optional<bool> m_bKeptAccuracyMark;  // KeepFrameAccuracyMark's, until the file closes
    bool m_bPreviewProjectOpened = false;      // since the start: the mode is offered for no file
    std::function<void()> m_fnAfterAccuracy;
    // Last, so that they are cancelled and joined before anything their answers reach goes.
    CJobThread m_analysisWorker;
    CJobThread m_accuracyWorker;
};
