/*
 * Shows the progress of a run: setters store numbers in atomics and file texts under a lock, and a
 * 100 ms timer on the UI thread copies them into labels and bars. StartOperation resets the values
 * for one kind of run, ShowModeless creates the window if needed and disables the owner, and
 * FinishRun, which Cancel also reaches, hides the window and enables the owner again. The
 * operation number decides which lines appear, how tall the window is, the status text and when
 * the run counts as complete. Layout places the controls and RefreshLines fills them; both do
 * nothing until OnInitDialog has begun creating the controls.
 */
#include "DialogProgress.h"

#include "DialogSkin.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QEvent>
#include <QPointer>
#include <utility>
#include <QTimerEvent>

#include "SeparateInitialPath.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "resources/BitmapResources.h"

namespace {

constexpr int kWidth = 463;
constexpr COLORREF kProgressFrame = 0x808080, kProgressLine = 0x313131, kProgressBackground = 0x464646;
// The details button's pictures: the lines shown, the lines collapsed.
constexpr UINT IDB_PROGRESS_DETAILS_EXPANDED = 498, IDB_PROGRESS_DETAILS_COLLAPSED = 499;
constexpr int kDetailsTextMargin = 43;

// Whether the details are collapsed, kept for the next run and the next start of the program.
QString DetailsStatePath()
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + kDialogFolderKey + QStringLiteral("\\Progress\\Minimized");
}

// The view the Hide buttons send to the notification area, and the window whose Hide did.
HWND g_hTrayWindow = nullptr;
// A QPointer turns null when its object is destroyed, so a window deleted while the program sits
// in the notification area is not handed out by TakeHiddenToTray.
QPointer<CDialogProgress> g_pHiddenToTray;

} // namespace

void CDialogProgress::SetTrayWindow(HWND view)
{
    g_hTrayWindow = view;
}

CDialogProgress* CDialogProgress::TakeHiddenToTray()
{
    return std::exchange(g_pHiddenToTray, nullptr).data();
}

CDialogProgress::CDialogProgress(CWnd* owner, int operation)
    : CDialogMovingParent(IDD_PROGRESS_DIALOG, owner), m_pOwner(owner), m_nOperation(operation),
      m_clock(std::make_unique<QElapsedTimer>())
{
    // QElapsedTimer gives no defined time before it is started, and OnInitDialog reads it through
    // RefreshLines, possibly before any StartOperation.
    m_clock->start();
}

CDialogProgress::~CDialogProgress()
{
    // Done in this destructor, a virtual call made during DestroyWindow still reaches this class's
    // overrides; from a base destructor it would not.
    if (m_bInitialized)
        DestroyWindow();
}

BOOL CDialogProgress::OnInitDialog()
{
    CDialogMovingParent::OnInitDialog();
    // Set before the controls are filled, because LocalizeButtons, Layout and RefreshLines below
    // return at once while it is false.
    m_bInitialized = true;
    // The 10 by 10 rectangle is only a placeholder: Layout gives each label its real place once
    // all controls exist.
    auto label = [&](CSkinStatic& s, int id, bool right = false) {
        engine::SetupDialogLabel(this, s, id, QRect(0, 0, 10, 10), nullptr, false, right);
    };
    label(m_stStatus, IDC_PROGRESS_STATUS);
    m_stStatus.SetAlignCenter(TRUE);
    label(m_stPercent, IDC_PROGRESS_PERCENT, true);
    label(m_stTask, IDC_PROGRESS_TASK);
    label(m_stInputCaption, IDC_PROGRESS_INPUT_CAPTION);
    label(m_stInputFile, IDC_PROGRESS_INPUT_FILE);
    label(m_stOutputCaption, IDC_PROGRESS_OUTPUT_CAPTION);
    label(m_stOutputFile, IDC_PROGRESS_OUTPUT_FILE);
    label(m_stElapsed, IDC_PROGRESS_ELAPSED, true);
    label(m_stRemaining, IDC_PROGRESS_REMAINING);
    label(m_stListCaption, IDC_PROGRESS_LIST_CAPTION, true);
    label(m_stListName, IDC_PROGRESS_LIST_NAME);
    const LOGFONTW status = engine::DialogFont("Calibri", -18, FW_BOLD);
    m_stStatus.SetTextFont(&status);
    const LOGFONTW percent = engine::DialogFont("Calibri", -14, FW_BOLD);
    m_stPercent.SetTextFont(&percent);
    // SetupDialogLabel paints labels on 0x313131, but this window's background is 0x464646, so the
    // colour is replaced after the setup; otherwise each label would show as a darker box.
    for (CSkinStatic* s : {&m_stStatus, &m_stPercent, &m_stTask, &m_stInputCaption, &m_stInputFile, &m_stOutputCaption,
                           &m_stOutputFile, &m_stElapsed, &m_stRemaining, &m_stListCaption, &m_stListName})
        s->SetBkColor(kProgressBackground, TRUE);
    m_stRemaining.SetTextColor(0x808080);
    for (auto [bar, id] : {std::pair {&m_barTotal, IDC_PROGRESS_TOTAL}, {&m_barInput, IDC_PROGRESS_INPUT},
                           {&m_barOutput, IDC_PROGRESS_OUTPUT}}) {
        bar->Create(this, QRect(0, 0, 10, 10), UINT(id));
        bar->SetBitmap(IDB_PROGRESS);
    }
    const LOGFONTW lf = engine::DialogFont("Verdana", -11, FW_BOLD);
    auto button = [&](CSkinButton& b, int id, UINT bitmap, const QString& text) {
        engine::SetupDialogButton(this, b, id, bitmap, lf, text);
    };
    button(m_btnCancel, IDC_PROGRESS_CANCEL, IDB_BUTTON_PRIMARY, QString());
    button(m_btnHide, IDC_PROGRESS_HIDE, IDB_BUTTON_SECONDARY, QString());
    button(m_btnDetails, IDC_PROGRESS_DETAILS, m_bCollapsed ? IDB_PROGRESS_DETAILS_COLLAPSED : IDB_PROGRESS_DETAILS_EXPANDED,
           QString());
    m_btnDetails.SetTextMargins(kDetailsTextMargin, -1, -1, -1);
    LocalizeButtons();
    Layout();
    RefreshLines();
    return TRUE;
}

void CDialogProgress::LocalizeButtons()
{
    if (!m_bInitialized)
        return;
    m_btnCancel.SetWindowText(Lang("spl_cancel", "Cancel").toUpper());
    m_btnHide.SetWindowText(Lang("spl_hide", "Hide").toUpper());
    m_btnDetails.SetWindowText(m_bCollapsed ? Lang("spl_status_more_details", "More details")
                                            : Lang("spl_status_fewer_details", "Fewer details"));
}

void CDialogProgress::showEvent(QShowEvent* e)
{
    // A language chosen while the window was hidden shows on its buttons now.
    LocalizeButtons();
    DWORD collapsed = m_bCollapsed ? 1 : 0;
    // The stored choice is shared by all windows of this class, so it is read at each showing and
    // a change made in one appears in the next. The variable starts with the current state: if the
    // read leaves it alone, nothing changes.
    g_SettingsStore.GetDWORD(DetailsStatePath(), &collapsed);
    if ((collapsed != 0) != m_bCollapsed)
        SetDetailsCollapsed(collapsed != 0);
    CDialogMovingParent::showEvent(e);
    if (!m_nTimer)
        m_nTimer = startTimer(100);
}

void CDialogProgress::hideEvent(QHideEvent* e)
{
    // A hidden window draws nothing: the lines are refreshed again once it shows.
    if (m_nTimer) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
    CDialogMovingParent::hideEvent(e);
}

void CDialogProgress::SetBatchListName(const QString& name)
{
    m_strBatchListName = name;
    if (!m_bInitialized)
        return;
    m_stListCaption.SetText(name.isEmpty() ? QString() : Lang("spl_batch_list", "Batch list:"));
    Layout();
}

// Lifts the value to n but never lowers it, so late or out-of-order reports from several threads
// cannot move a bar backwards. A failed exchange reloads old and the test is repeated: with 40
// stored and 45 and 42 arriving together, the writer of 42 may find 45 and stop. Going back to 0
// therefore takes a plain assignment, as in the index setters and StartOperation.
void CDialogProgress::Raise(std::atomic<int>& value, int n)
{
    int old = value.load();
    while (n > old && !value.compare_exchange_weak(old, n)) {
    }
}

void CDialogProgress::SetTaskIndex(int n)
{
    // Both bars start again only when the task really changes; repeating the same index keeps
    // their progress.
    if (m_nTaskIndex.exchange(n) != n) {
        m_nInputProgress = 0;
        m_nOutputProgress = 0;
    }
}

// Takes a zero-based index, or -1 for the next one: from index 2, -1 gives 3 and the input bar
// returns to 0. Setting the index already held leaves the bar as it is.
void CDialogProgress::SetInputIndex(int n)
{
    const int old = m_nInputIndex;
    const int next = n == -1 ? old + 1 : n;
    m_nInputIndex = next;
    if (next != old)
        m_nInputProgress = 0;
}

void CDialogProgress::SetOutputIndex(int n)
{
    const int old = m_nOutputIndex;
    const int next = n == -1 ? old + 1 : n;
    m_nOutputIndex = next;
    if (next != old)
        m_nOutputProgress = 0;
}

void CDialogProgress::SetInputFileText(const QString& text)
{
    std::lock_guard lock(m_textLock);
    m_strInputFile = text;
}

void CDialogProgress::SetOutputFileText(const QString& text)
{
    std::lock_guard lock(m_textLock);
    m_strOutputFile = text;
}

QString CDialogProgress::GetInputFileText() const
{
    // The returned copy is made before the lock is released, so a writer on another thread cannot
    // change the string while it is being copied.
    std::lock_guard lock(m_textLock);
    return m_strInputFile;
}

QString CDialogProgress::GetOutputFileText() const
{
    std::lock_guard lock(m_textLock);
    return m_strOutputFile;
}

void CDialogProgress::SetTrimmerObjControl(ITrimmerObjControl* control)
{
    if (m_pControl.Get() != control)
        m_pControl = control;
}

bool CDialogProgress::HasTask() const
{
    return m_nOperation == 4;
}

bool CDialogProgress::HasInput() const
{
    // One copy of the atomic serves the whole test, so a change of operation on another thread
    // cannot mix two kinds in one answer.
    const int k = m_nOperation;
    return k == 4 || k == 6 || k == 9 || k == 11 || k == 12 || k == 13 || (k >= 15 && k <= 17);
}

bool CDialogProgress::HasOutput() const
{
    const int k = m_nOperation;
    return k == 4 || k == 12 || k == 13 || k == 14;
}

// Indexes count from 0, so with 3 tasks the run is complete at index 2. While a count is still -1
// the comparison fails and the run is not complete. Kinds without a case here have no count to
// wait for and give true at once, as does any cancelled run.
bool CDialogProgress::IsRunComplete() const
{
    bool complete = true;
    switch (m_nOperation) {
    case 4: complete = m_nTaskIndex + 1 == m_nTaskCount; break;
    case 9:
    case 13: complete = m_nInputIndex + 1 == m_nInputCount; break;
    case 14: complete = m_nOutputIndex + 1 == m_nOutputCount; break;
    default: break;
    }
    return complete || m_bCancelled;
}

QString CDialogProgress::StatusText() const
{
    switch (m_nOperation) {
    case 0: return Lang("spl_status_calc_file_size", "Now calculating the file size...");
    case 1:
    case 5: return Lang("spl_status_indexing_source_file", "Now indexing the source file...");
    case 2: return Lang("spl_status_remuxing_source_file", "Now remuxing the source file...");
    case 6: return Lang("spl_status_joining_files", "Joining files progress...");
    case 7: return Lang("spl_status_repairing_source_file", "Now repairing the source file...");
    case 8: return Lang("spl_status_validating_source_file", "Now validating the source file...");
    case 9: return Lang("spl_status_indexing_sequence", "Now indexing the sequence...");
    case 10:
    case 11: return Lang("spl_status_prepare_gps_data", "Now preparing gps data...");
    case 12:
    case 13:
    case 14: return Lang("spl_status_split_into_fragments", "Now splitting into fragments...");
    case 15:
    case 16:
    case 17: return Lang("spl_status_analyzing_source_file", "Now analyzing the source file...");
    // Covers 3, the constructor's default, and 4, the run with task, input and output lines, along
    // with any other number without a case.
    default: return Lang("spl_status_splitting", "Now splitting the sequence...");
    }
}

namespace {

// Builds a caption with a one-based position: index 0 of 3 with a colon gives "label 1/3:". With a
// negative index or a count of -1, the position is left out. The task label already ends in a
// colon, so its callers pass false.
QString LineText(const QString& label, int index, int count, bool colon)
{
    if (index < 0 || count == -1)
        return colon ? label + QLatin1Char(':') : label;
    return QStringLiteral("%1 %2/%3%4").arg(label).arg(index + 1).arg(count).arg(colon ? QStringLiteral(":") : QString());
}

} // namespace

// Lists the lines by the kind of run alone, so a collapsed details area does not shorten the
// summary.
QString CDialogProgress::GetProgressSummary() const
{
    QString s = Lang("spl_progress_information", "Progress information:") + QStringLiteral("\n\n") +
                Lang("spl_total_progress", "Total progress:") + QStringLiteral(" %1%\n").arg(int(m_nTotal));
    if (HasTask())
        s += LineText(Lang("spl_processing_task", "Processing task:"), m_nTaskIndex, m_nTaskCount, false) + QLatin1Char('\n');
    if (HasInput())
        s += LineText(Lang("spl_status_processing_input_file", "Processing input file"), m_nInputIndex, m_nInputCount, true) +
             QLatin1Char('\n');
    if (HasOutput())
        s += LineText(Lang("spl_status_processing_output_file", "Processing output file"), m_nOutputIndex, m_nOutputCount,
                      true) + QLatin1Char('\n');
    return s;
}

void CDialogProgress::ShowModeless()
{
    if (!m_bInitialized)
        CreateModeless();
    // Only the cancelled flag is cleared here; the stopped flag is cleared by StartOperation.
    // OnButtonCancel ignores a click only while both are set.
    m_bCancelled = false;
    if (m_pOwner)
        m_pOwner->setEnabled(false);
    // Disabling a widget in Qt also disables its children, while a child that is a window can be
    // enabled again by itself. This must therefore follow the disabling of the owner, or Cancel
    // could be dead.
    setEnabled(true);
    Layout();
}

void CDialogProgress::StartOperation(int kind)
{
    m_bStopped = false;
    m_nOperation = kind;
    m_nInputIndex = m_nOutputIndex = 0;
    // Plain assignments, since the progress setters can only raise these values and the last run's
    // 100 would otherwise stay.
    m_nTotal = m_nInputProgress = m_nOutputProgress = 0;
    m_nEstimate = -1;
    m_nHold = 0;
    m_clock->restart();
    m_nElapsed = 0;
    // A negative second makes the next RefreshLines update the times at once instead of waiting
    // for the second to change.
    m_nLastSecond = -1;
    if (m_bInitialized) {
        m_barTotal.SetPos(0);
        m_barInput.SetPos(0);
        m_barOutput.SetPos(0);
        Layout();
        RefreshLines();
    }
    if (!m_nTimer && isVisible())
        m_nTimer = startTimer(100);
}

void CDialogProgress::FinishRun(int code)
{
    // The user watched the run here: its end gives the main window back to the user.
    const bool wasForeground = isVisible() && isActiveWindow();
    // Kills the timer but passes the flag back unchanged, so IsStopped still tells a cancelled run
    // from one that ended by itself.
    StopTimer(m_bStopped);
    {
        std::lock_guard lock(m_textLock);
        m_strInputFile.clear();
    }
    m_nElapsed = quint32(m_clock->elapsed());
    SetBatchListName(QString());
    if (IsModalRunning())
        EndDialog(code);
    hide();
    // The run's end brings the program back, as from the notification area.
    ReturnWithProgram(true);
    if (m_pOwner) {
        // The owner is enabled before its window is activated, because a disabled window cannot
        // take the user's input.
        m_pOwner->setEnabled(true);
        if (wasForeground) {
            QWidget* main = m_pOwner->window();
            main->raise();
            main->activateWindow();
        }
    }
    emit runFinished();
}

void CDialogProgress::MinimizeWithProgram()
{
    QWidget* program = m_pOwner ? m_pOwner->window() : parentWidget() ? parentWidget()->window() : nullptr;
    if (!program || program == this)
        return;
    // Hidden first, then the filter is installed, then the program is minimised. The filter also
    // sees that minimising, but ignores it because the window is minimised at that moment; only a
    // later return passes its test.
    hide();
    m_pMinimized = program;
    program->installEventFilter(this);
    program->setWindowState(program->windowState() | Qt::WindowMinimized);
}

void CDialogProgress::ReturnWithProgram(bool restore)
{
    // The pointer is emptied and the filter removed before the program's state is changed, so
    // restoring it from FinishRun does not make eventFilter show this window again.
    QWidget* program = std::exchange(m_pMinimized, nullptr);
    if (!program)
        return;
    program->removeEventFilter(this);
    if (restore && program->isMinimized()) {
        program->setWindowState(program->windowState() & ~Qt::WindowMinimized);
        program->show();
    }
}

bool CDialogProgress::eventFilter(QObject* watched, QEvent* e)
{
    // The user brought the program back while the run goes on: its window comes too.
    if (watched == m_pMinimized && e->type() == QEvent::WindowStateChange && !m_pMinimized->isMinimized()) {
        ReturnWithProgram(false);
        if (!m_bStopped)
            show();
    }
    return CDialogMovingParent::eventFilter(watched, e);
}

void CDialogProgress::StopTimer(bool stopped)
{
    m_bStopped = stopped;
    if (m_nTimer) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
}

void CDialogProgress::SetDetailsCollapsed(bool collapsed)
{
    // The exchange stores the new state and yields the old one, so the setting is written only on
    // a real change. The picture, layout and lines are refreshed either way.
    if (collapsed != std::exchange(m_bCollapsed, collapsed))
        g_SettingsStore.SetDWORD(DetailsStatePath(), collapsed ? 1 : 0);
    if (m_bInitialized)
        m_btnDetails.SetBitmaps(collapsed ? IDB_PROGRESS_DETAILS_COLLAPSED : IDB_PROGRESS_DETAILS_EXPANDED, FALSE);
    Layout();
    RefreshLines();
}

BOOL CDialogProgress::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_PROGRESS_CANCEL:
        OnButtonCancel();
        return TRUE;
    case IDC_PROGRESS_HIDE:
        // A join's window leaves the run to the join tool bar; every other run's takes the
        // program to the notification area.
        if (m_nOperation != 6 && m_nOperation != 15 && g_hTrayWindow) {
            // Set before the message is sent: SendMessage returns only after the view has handled
            // it, so the view can already ask for this window while doing so.
            g_pHiddenToTray = this;
            ::SendMessage(g_hTrayWindow, WM_VIEW_MINIMIZE_TO_TRAY);
            // Still shown: the desktop has no notification area to take the program.
            if (isVisible())
                MinimizeWithProgram();
        }
        emit hideRequested();
        return TRUE;
    case IDC_PROGRESS_DETAILS:
        SetDetailsCollapsed(!m_bCollapsed);
        return TRUE;
    default:
        return CDialogMovingParent::OnCommand(wParam, lParam);
    }
}

BOOL CDialogProgress::PreTranslateMessage(MSG* pMsg)
{
    // Keys typed while a run goes on belong to no one here; only a click on Cancel stops it.
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP)
        return TRUE;
    return CDialogMovingParent::PreTranslateMessage(pMsg);
}

// Stops the engine where the kind of run has one, tells the observers and the signal's listeners,
// then ends the run through FinishRun. If Stop fails, m_bStopped is still false, so another click
// tries again.
HRESULT CDialogProgress::OnButtonCancel()
{
    // A run already stopped here has nothing more to stop.
    if (m_bStopped && m_bCancelled)
        return S_OK;
    m_bCancelled = true;
    const int k = m_nOperation;
    // Validation, the GPS preparation and the adds of files run no engine.
    const bool engineRun = !(k == 8 || k == 10 || k == 11 || (k >= 15 && k <= 17));
    if (engineRun && m_pControl) {
        g_Logger.Write(u" CDialogProgress::OnButtonCancel m_pITrimmerObjControl->Stop begin \r\n");
        const HRESULT hr = m_pControl->Stop();
        // The run goes on: the window stays as it is, and the caller hears why.
        if (FAILED(hr))
            return hr;
        g_Logger.Write(u" CDialogProgress::OnButtonCancel m_pITrimmerObjControl->Stop end \r\n");
    }
    NotifyObservers(kProgressCancelled);
    emit cancelled();
    // Must precede FinishRun, which hands this flag on to StopTimer and leaves it as it finds it.
    m_bStopped = true;
    FinishRun(2);
    return S_OK;
}

void CDialogProgress::OnDestroy()
{
    StopTimer(m_bStopped);
    m_nInputProgress = m_nOutputProgress = 0;
    m_nInputIndex = m_nOutputIndex = m_nTaskIndex = m_nTaskCount = 0;
    // The cleared values are drawn before the base class handles the destruction, while the
    // controls can still be used.
    RefreshLines();
    CDialogMovingParent::OnDestroy();
}

void CDialogProgress::Layout()
{
    if (!m_bInitialized)
        return;
    const bool details = !m_bCollapsed;
    const bool task = details && HasTask();
    const bool input = details && HasInput();
    const bool output = details && HasOutput();
    const int width = kWidth;
    // Operation 4 with details gives 199 + 65 + 65 = 329, operation 9 gives 174 + 65 = 239, and a
    // collapsed window is 174.
    const int height = (task ? 199 : 174) + (input ? 65 : 0) + (output ? 65 : 0);
    resize(width, height);
    // The batch list's caption and name on one line, centred together; the name loses its
    // front behind an ellipsis until both fit.
    const bool list = !m_strBatchListName.isEmpty();
    m_stListCaption.setVisible(list);
    m_stListName.setVisible(list);
    if (list) {
        const QFontMetrics captionFont = m_stListCaption.fontMetrics(), nameFont = m_stListName.fontMetrics();
        const QString caption = m_stListCaption.GetText();
        const int captionWidth = captionFont.horizontalAdvance(caption + QLatin1Char(' '));
        QString name = m_strBatchListName;
        // Each turn cuts one more character from the original name, so "abcdef" becomes "…bcdef",
        // then "…cdef". The caption and name may take 463 - 58 = 405 pixels; the loop stops with
        // at least one character left, even if that is still too wide.
        for (int cut = 1; captionWidth + nameFont.horizontalAdvance(name) > width - 58 && cut < m_strBatchListName.size(); ++cut)
            name = QChar(0x2026) + m_strBatchListName.mid(cut);
        const int nameWidth = nameFont.horizontalAdvance(name);
        const int left = (width - captionWidth - nameWidth) / 2;
        m_stListCaption.setGeometry(left, 18, captionWidth, 14);
        m_stListName.setGeometry(left + captionWidth, 18, nameWidth + 1, 14);
        m_stListName.SetText(name);
    }
    m_stStatus.setGeometry(2, 2, width - 4, 69);
    m_stPercent.setGeometry(2, 87, 45, 20);
    m_barTotal.move(52, 94);
    m_barTotal.resize(width - 147, m_barTotal.height());
    // Measuring "00:00" lets the remaining time begin right where the elapsed time ends; together
    // the two labels take 88 pixels.
    const int elapsedWidth = m_stElapsed.fontMetrics().horizontalAdvance(QStringLiteral("00:00"));
    m_stElapsed.setGeometry(width - 90, 87, elapsedWidth, 20);
    m_stRemaining.setGeometry(width - 90 + elapsedWidth, 87, 88 - elapsedWidth, 20);
    int y = 133;
    m_stTask.setVisible(task);
    if (task) {
        m_stTask.setGeometry(29, y, width - 58, 14);
        y = 158;
    }
    // Places one caption, file name and bar at y and moves y down for the next group. A hidden
    // group leaves y alone, so an output group without an input group takes the first place.
    auto group = [&](bool shown, CSkinStatic& caption, CSkinStatic& file, CSkinProgress& bar, bool withBar) {
        caption.setVisible(shown);
        file.setVisible(shown);
        bar.setVisible(shown && withBar);
        if (!shown)
            return;
        caption.setGeometry(29, y, width - 58, 14);
        file.setGeometry(29, y + 20, width - 58, 14);
        bar.move(29, y + 40);
        bar.resize(width - 58, bar.height());
        y += 64;
    };
    const int k = m_nOperation;
    group(input, m_stInputCaption, m_stInputFile, m_barInput, !(k == 11 || (k >= 15 && k <= 17)));
    group(output, m_stOutputCaption, m_stOutputFile, m_barOutput, true);
    // Asks about the kind of run, not the collapsed state, so the button stays visible to open the
    // details again.
    const bool detailsButton = HasInput() || HasOutput();
    m_btnDetails.setVisible(detailsButton);
    m_btnDetails.SetWindowText(m_bCollapsed ? Lang("spl_status_more_details", "More details")
                                            : Lang("spl_status_fewer_details", "Fewer details"));
    const int by = height - 8 - m_btnCancel.height();
    if (detailsButton) {
        m_btnCancel.move(width - m_btnCancel.width() - 24, by);
        m_btnHide.move(m_btnCancel.x() - 2 - m_btnHide.width(), m_btnCancel.y());
        m_btnDetails.move(24, height - 8 - m_btnDetails.height());
    } else {
        // Without a details button the two stand around the middle, 2 pixels apart: Hide ends
        // before 230 and Cancel starts at 232.
        m_btnHide.move(width / 2 - 1 - m_btnHide.width(), by);
        m_btnCancel.move(width / 2 + 1, by);
    }
    // Every layout centres the window on the owner's window again, so it stays centred when its
    // height changes with the details.
    if (m_pOwner)
        move(m_pOwner->window()->geometry().center() - QPoint(width / 2, height / 2));
    update();
}

void CDialogProgress::RefreshLines()
{
    if (!m_bInitialized)
        return;
    const int k = m_nOperation;
    const bool stored = k == 4 || k == 9 || k == 12 || k == 13 || k == 14;
    // The bar comes first: the percent label of some kinds and the time estimate in UpdateTimes
    // both read the percentage back from it.
    m_barTotal.SetPos(std::min(int(m_nTotal), 100));
    m_stPercent.SetText(QStringLiteral("%1%").arg(stored ? int(m_nTotal) : m_barTotal.GetPercent()));
    m_stStatus.SetText(StatusText());
    m_stTask.SetText(LineText(Lang("spl_processing_task", "Processing task:"), m_nTaskIndex, m_nTaskCount, false));
    m_stInputCaption.SetText(
        LineText(Lang("spl_status_processing_input_file", "Processing input file"), m_nInputIndex, m_nInputCount, true));
    m_stOutputCaption.SetText(
        LineText(Lang("spl_status_processing_output_file", "Processing output file"), m_nOutputIndex, m_nOutputCount, true));
    m_stInputFile.SetText(GetInputFileText());
    m_stOutputFile.SetText(GetOutputFileText());
    m_barInput.SetPos(m_nInputProgress);
    m_barOutput.SetPos(m_nOutputProgress);
    UpdateTimes(m_nLastSecond < 0);
}

QString CDialogProgress::FormatSeconds(qint64 ms)
{
    // Whole seconds, rounded down: 125000 ms gives "02:05" and 999 ms gives "00:00". Hours are not
    // split off, so 3661000 ms gives "61:01".
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

qint64 CDialogProgress::EstimateRemaining(int percent, qint64 elapsedMs)
{
    // Done p percent in t ms: the rest takes (100 - p) * t / p, in 64 bits so that a short
    // elapsed time never makes the rate zero.
    if (percent <= 0 || elapsedMs <= 0 || percent > 100)
        return -1;
    // With 25 percent done in 30000 ms, 75 * 30000 / 25 leaves 90000 ms. At 100 percent the result
    // is 0, which UpdateTimes does not take as a new estimate.
    return (100 - percent) * elapsedMs / percent;
}

void CDialogProgress::UpdateTimes(bool first)
{
    const qint64 elapsed = m_clock->elapsed();
    // The timer calls about ten times a second, but the texts and the estimate change only when a
    // new second begins.
    if (!first && elapsed / 1000 == m_nLastSecond)
        return;
    m_nLastSecond = elapsed / 1000;
    const qint64 estimate = EstimateRemaining(m_barTotal.GetPercent(), elapsed);
    if (estimate > 0) {
        // A lower or equal estimate is taken at once, a higher one only after 11 have been held
        // back, so brief slowdowns do not make the time jump up. With 60 s shown and 70 s computed
        // each second, m_nHold climbs from 0 to 11 while 60 s stays, and the twelfth higher
        // estimate is accepted.
        if (m_nEstimate > 0 && estimate > m_nEstimate && m_nHold <= 10) {
            ++m_nHold;
        } else {
            m_nEstimate = estimate;
            m_nHold = 0;
        }
    }
    m_stElapsed.SetText(FormatSeconds(elapsed));
    m_stRemaining.SetText(QStringLiteral(" / ") + (m_nEstimate > 0 ? FormatSeconds(m_nEstimate) : QStringLiteral("--:--")));
}

void CDialogProgress::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_nTimer) {
        // The observers go first, so values they pass in during the tick are drawn by the refresh
        // that follows.
        NotifyObservers(kProgressTick);
        RefreshLines();
    }
    else
        CDialogMovingParent::timerEvent(e);
}

void CDialogProgress::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorFromRef(kProgressBackground));
    // A 2-pixel frame one pixel inside the edge; the buttons' band under a line, and the
    // detail lines under another when the run has them.
    p.setPen(QPen(ColorFromRef(kProgressFrame), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(2, 2, -2, -2));
    p.fillRect(QRect(3, height() - 53, width() - 6, 1), ColorFromRef(kProgressLine));
    // In a collapsed window, 174 high, the band's line is also at 174 - 53 = 121, so the two lines
    // fall together.
    if (HasInput() || HasOutput())
        p.fillRect(QRect(3, 121, width() - 6, 1), ColorFromRef(kProgressLine));
}
