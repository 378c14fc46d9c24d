#pragma once
// The progress window of every processing run: status line, total bar with percentage,
// elapsed and remaining time, and per kind of run the task, input and output lines. The run's
// owner passes values in from any thread (numbers are atomics, texts under a lock); the window
// draws them on the UI thread from its own 100 ms timer, which also tells the window's observers
// (2: a tick, when the run's owner may read its values); Cancel stops the engine and tells them
// (3).
#include <QPointer>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

#include "components/editengine/EditEngineInterfaces.h"
#include "core/Observed.h"
#include "controls/DialogBases.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"

class QElapsedTimer;

constexpr UINT IDD_PROGRESS_DIALOG = 169;
// The view's message that takes the program to the notification area; the progress windows'
// Hide sends it.
constexpr UINT WM_VIEW_MINIMIZE_TO_TRAY = 0x8D2;
constexpr int IDC_PROGRESS_TOTAL = 1067, IDC_PROGRESS_INPUT = 1030, IDC_PROGRESS_OUTPUT = 1270;
constexpr int IDC_PROGRESS_CANCEL = 203, IDC_PROGRESS_HIDE = 1001, IDC_PROGRESS_DETAILS = 1286;
constexpr int IDC_PROGRESS_STATUS = 1031, IDC_PROGRESS_PERCENT = 1374, IDC_PROGRESS_INPUT_CAPTION = 1068,
              IDC_PROGRESS_INPUT_FILE = 1284, IDC_PROGRESS_OUTPUT_CAPTION = 1285, IDC_PROGRESS_OUTPUT_FILE = 1268,
              IDC_PROGRESS_TASK = 1287, IDC_PROGRESS_ELAPSED = 1300, IDC_PROGRESS_REMAINING = 1299,
              IDC_PROGRESS_LIST_CAPTION = 1325, IDC_PROGRESS_LIST_NAME = 1324;

// What the progress window tells its observers.
constexpr int kProgressTick = 2, kProgressCancelled = 3;

class CDialogProgress : public CDialogMovingParent, public HelperClasses::CObserved {
    Q_OBJECT
public:
    explicit CDialogProgress(CWnd* owner = nullptr, int operation = 3);
    ~CDialogProgress() override;

    // Clears the cancelled flag, disables the owner and lays the window out; the caller shows it.
    void ShowModeless();
    void StartOperation(int kind);
    // Ends the run: hides the window, enables the owner, keeps the elapsed time.
    void FinishRun(int code);
    void StopTimer(bool stopped);

    // Values of the run, from any thread.
    void SetTotalProgress(int percent) { Raise(m_nTotal, percent); }
    void SetInputProgress(int percent) { Raise(m_nInputProgress, percent); }
    void SetOutputProgress(int percent) { Raise(m_nOutputProgress, percent); }
    void SetTaskIndex(int n);
    void SetInputIndex(int n);
    void SetOutputIndex(int n);
    void SetInputCount(int n) { m_nInputCount = n; }
    void SetOutputCount(int n) { m_nOutputCount = n; }
    void SetTaskCount(int n) { m_nTaskCount = n; }
    // The batch list's name above the lines; empty hides it. UI thread.
    void SetBatchListName(const QString& name);
    QString GetBatchListName() const { return m_strBatchListName; }
    void SetInputFileText(const QString& text);
    void SetOutputFileText(const QString& text);
    QString GetInputFileText() const;
    QString GetOutputFileText() const;

    void SetTrimmerObjControl(ITrimmerObjControl* control);
    void ReleaseTrimmerObjControl() { SetTrimmerObjControl(nullptr); }

    int GetOperation() const { return m_nOperation; }
    int GetInputIndex() const { return m_nInputIndex; }
    int GetTaskIndex() const { return m_nTaskIndex; }
    bool IsStopped() const { return m_bStopped; }
    bool IsCancelled() const { return m_bCancelled; }
    bool IsRunComplete() const;
    QString GetProgressSummary() const;
    // Elapsed milliseconds stored by FinishRun.
    quint32 GetElapsed() const { return m_nElapsed; }
    void SetDetailsCollapsed(bool collapsed);
    // As the Cancel button: the engine stopped, the window hidden; a failed stop leaves the
    // run and the window going and gives the engine's error.
    HRESULT CancelRun() { return OnButtonCancel(); }
    // Cancel and Hide in the current language.
    void LocalizeButtons();

    // The window the Hide buttons send to the notification area (the view); none: Hide only
    // tells hideRequested. UI thread.
    static void SetTrayWindow(HWND view);
    // The window whose Hide took the program to the notification area, handed over once.
    static CDialogProgress* TakeHiddenToTray();

    // "%.2d:%.2d" of whole seconds; minutes grow past 99.
    static QString FormatSeconds(qint64 ms);
    // The remaining time from percent done and elapsed milliseconds; -1 when it cannot be told.
    static qint64 EstimateRemaining(int percent, qint64 elapsedMs);
    // Refreshes the lines now (the timer does it every 100 ms).
    void RefreshLines();

signals:
    // Cancel pressed, before the window goes.
    void cancelled();
    void hideRequested();
    // FinishRun ended the run shown.
    void runFinished();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Escape, Enter and the close box: nothing. A stray key must not stop a run.
    void OnOK() override {}
    void OnCancel() override {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void paintEvent(QPaintEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    void OnDestroy() override;

private:
    HRESULT OnButtonCancel();
    static void Raise(std::atomic<int>& value, int n);
    bool HasTask() const;
    bool HasInput() const;
    bool HasOutput() const;
    void Layout();
    void UpdateTimes(bool first);
    QString StatusText() const;
    // Hide where there is no notification area: the program goes to the task bar with this
    // window, which comes back with it while the run goes on.
    void MinimizeWithProgram();
    void ReturnWithProgram(bool restore);

    CSkinProgress m_barTotal, m_barInput, m_barOutput;
    CSkinButton m_btnCancel, m_btnHide, m_btnDetails;
    CSkinStatic m_stStatus, m_stPercent, m_stInputCaption, m_stInputFile, m_stOutputCaption, m_stOutputFile, m_stTask,
        m_stElapsed, m_stRemaining, m_stListCaption, m_stListName;
    QString m_strBatchListName;  // UI thread
    CWnd* m_pOwner;

    std::atomic<int> m_nOperation;
    std::atomic<int> m_nInputIndex {0}, m_nOutputIndex {0}, m_nInputCount {-1}, m_nOutputCount {-1};
    std::atomic<int> m_nTaskIndex {0}, m_nTaskCount {-1};
    std::atomic<int> m_nTotal {0}, m_nInputProgress {0}, m_nOutputProgress {0};
    std::atomic<bool> m_bCancelled {false}, m_bStopped {false};
    bool m_bCollapsed = true;
    bool m_bInitialized = false;
    mutable std::mutex m_textLock;  // guards the two texts
    QString m_strInputFile, m_strOutputFile;

    ComPtr<ITrimmerObjControl> m_pControl;  // UI thread only
    std::unique_ptr<QElapsedTimer> m_clock;
    quint32 m_nElapsed = 0;
    qint64 m_nLastSecond = -1;
    qint64 m_nEstimate = -1;
    int m_nHold = 0;
    int m_nTimer = 0;
    QPointer<QWidget> m_pMinimized;  // the program's window Hide minimised; UI thread
};
