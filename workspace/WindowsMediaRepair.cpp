#include "WindowsMediaRepair.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <utility>

#include "controls/MessageBoxes.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "dialogs/BrowseRepairDlg.h"
#include "dialogs/IndexerWindow.h"
#include "media/AsfIndexCheck.h"
#include "media/runs/ASFFileRepairier.h"
#include "dialogs/DialogProgress.h"

namespace {

constexpr int kOperationRemux = 2, kOperationRepair = 7, kOperationCheck = 8;

} // namespace

CWindowsMediaRepair::CWindowsMediaRepair(CWnd* owner, std::function<QString()> openFile,
                                         std::function<void(const QString&, bool)> openRepaired, QObject* parent)
    : QObject(parent), m_pOwner(owner), m_fnOpenFile(std::move(openFile)), m_fnOpenRepaired(std::move(openRepaired))
{
}

CWindowsMediaRepair::~CWindowsMediaRepair()
{
    // The check's worker is joined by its owner as it goes.
    m_pIndexCheck.reset();
    // An add waiting for its file's check goes on without it.
    if (m_fnPrepared)
        std::exchange(m_fnPrepared, {})(m_strPreparing, false);
}

void CWindowsMediaRepair::OnOpenFileClosed()
{
    m_bOpenCheckWaiting = false;
    if (m_fnPrepared)
        return;
    ++m_nIndexCheck;  // what its worker still reports is dropped
    m_pIndexCheck.reset();
    m_strRepairOutput.clear();
    m_strRepairSource.clear();
    EndProgress();
}

bool CWindowsMediaRepair::OpenRepairer(const QString& path)
{
    m_pIndexCheck = std::make_unique<CASFFileRepairier>();
    const quint64 check = ++m_nIndexCheck;
    // The worker's reports come over by queued calls: a progress only when its percent moves,
    // the end once; a call that finds another check (or none) in place is dropped.
    auto shown = std::make_shared<std::atomic<int>>(-1);
    const auto progress = [this, check, shown](int percent) {
        if (shown->exchange(percent) != percent)
            QMetaObject::invokeMethod(this, [this, check, percent] {
                if (m_nIndexCheck == check && m_pRemuxProgress)
                    m_pRemuxProgress->SetTotalProgress(percent);
            }, Qt::QueuedConnection);
        return false;
    };
    m_pIndexCheck->SetDoneHandler([this, check] {
        QMetaObject::invokeMethod(this, [this, check] {
            if (m_nIndexCheck == check && m_pIndexCheck)
                m_strRepairOutput.isEmpty() ? OnIndexChecked() : OnRepairDone();
        }, Qt::QueuedConnection);
    });
    m_strRepairOutput.clear();
    if (m_pIndexCheck->Open(path, progress))
        return true;
    m_pIndexCheck.reset();
    return false;
}

void CWindowsMediaRepair::CheckOpenFile()
{
    if (m_pIndexCheck || m_fnPrepared) {
        // A library file's check runs: the open file's follows it rather than cut it off.
        g_Logger.Write(u"\tthe Windows Media check of the open file waits for another check\r\n");
        m_bOpenCheckWaiting = true;
        return;
    }
    m_bOpenCheckWaiting = false;
    m_bAskOpenRepaired = false;
    StartCheckOf(m_fnOpenFile());
}

void CWindowsMediaRepair::RunWaitingOpenCheck()
{
    // An add going on with its next file has started that file's check: this waits again.
    if (m_bOpenCheckWaiting && !m_pIndexCheck && !m_fnPrepared && !m_fnOpenFile().isEmpty())
        CheckOpenFile();
}

bool CWindowsMediaRepair::StartCheckOf(const QString& path)
{
    if (OpenRepairer(path) && m_pIndexCheck->Check(true)) {
        ShowProgress(kOperationCheck, QString());
        return true;
    }
    m_pIndexCheck.reset();
    return false;
}

void CWindowsMediaRepair::ShowProgress(int kind, const QString& output)
{
    // One window for the check and the repair; its Cancel stops the repairer's worker.
    if (!m_pRemuxProgress) {
        m_pRemuxProgress = std::make_unique<CDialogProgress>(m_pOwner);
        connect(m_pRemuxProgress.get(), &CDialogProgress::cancelled, this, [this] {
            if (m_pIndexCheck)
                m_pIndexCheck->Cancel();
        });
    }
    if (!m_pRemuxProgress->isVisible())
        m_focusBefore = QApplication::focusWidget();
    m_pRemuxProgress->ShowModeless();
    m_pRemuxProgress->StartOperation(kind);
    m_pRemuxProgress->SetOutputFileText(output);
    m_pRemuxProgress->show();
}

bool CWindowsMediaRepair::EndProgress()
{
    if (!m_pRemuxProgress)
        return false;
    // A Cancel has ended the run in the window already.
    if (m_pRemuxProgress->isVisible()) {
        m_pRemuxProgress->StopTimer(true);
        m_pRemuxProgress->FinishRun(0);
    }
    if (m_focusBefore) {
        m_focusBefore->activateWindow();
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    }
    return m_pRemuxProgress->IsCancelled();
}

void CWindowsMediaRepair::PrepareFile(const QString& path, PreparedHandler done)
{
    if (m_pIndexCheck) {
        done(path, true);
        return;
    }
    m_bAskOpenRepaired = false;
    m_strPreparing = path;
    m_fnPrepared = std::move(done);
    // A file the repairer cannot read is taken as it is, as the open takes it.
    if (!StartCheckOf(path))
        FinishPreparing(path, true);
}

void CWindowsMediaRepair::FinishPreparing(QString path, bool keep)
{
    // By value: the path is often the member cleared here.
    m_strPreparing.clear();
    if (PreparedHandler done = std::exchange(m_fnPrepared, {}))
        done(path, keep);
    if (m_bOpenCheckWaiting)
        QTimer::singleShot(0, this, [this] { RunWaitingOpenCheck(); });
}

QString CWindowsMediaRepair::CheckedFile() const
{
    return m_fnPrepared ? m_strPreparing : m_fnOpenFile();
}

void CWindowsMediaRepair::OnIndexChecked()
{
    if (!m_pIndexCheck || !m_pIndexCheck->IsDone())
        return;
    EndProgress();
    const bool needsIndex = m_pIndexCheck->NeedsRepair();
    emit indexCheckDone(needsIndex);
    if (needsIndex) {
        OfferIndexRemux();
    } else {
        m_pIndexCheck.reset();
        FinishPreparing(m_strPreparing, true);
    }
}

QString CWindowsMediaRepair::AskRepairedName(const QString& source)
{
    CBrowseRepairDlg dialog(m_pOwner, Lang("spl_select_output_file", "Please, select repaired file name."), source);
    return dialog.DoModal() == IDOK ? dialog.GetOutputPath() : QString();
}

void CWindowsMediaRepair::OfferIndexRemux()
{
    const QString source = CheckedFile();
    bool cancelled = false;
    // A damaged file and one without an index get the same cure: the engine writes the
    // content into a new file, whose muxer writes a fresh index. The source is never written.
    QString output;
    if (m_pIndexCheck->GetCheckCode() == ASF_CHECK_NO_INDEX) {
        CIndexerWindow question(m_pOwner, 1);
        question.SetFileName(QFileInfo(source).fileName());
        CIndexerWindow::SetInitialFolder(QFileInfo(source).absolutePath());
        const bool remux = question.DoModal() == CIndexerWindow::IndexByRemuxing;
        cancelled = !remux;
        if (remux)
            output = CIndexerWindow::RemuxedPath(question.GetRemuxFolder(), source);
        if (remux && QFileInfo::exists(output)) {
            CDlgYesNo ask(m_pOwner);
            ask.m_strMessageText = QStringLiteral("\n") + QFileInfo(output).fileName() + QLatin1Char(' ') +
                                   Lang("spl_wr_already_exists", "already exists!") + QStringLiteral("\n ") +
                                   Lang("spl_question_replace", "Do you want to replace it?");
            if (ask.DoModal() != IDYES)
                output.clear();
        }
    } else {
        CDlgYesNo ask(m_pOwner);
        ask.m_strMessageText = QStringLiteral("\nLoaded File is corrupted!\n Would you like to repair it?");
        ask.m_strCaption = kCaptionLong;
        if (ask.DoModal() == IDYES && m_pIndexCheck && CheckedFile() == source)
            output = AskRepairedName(source);
    }
    if (!m_pIndexCheck || CheckedFile() != source)
        return;  // the file went while the question was up
    if (output.isEmpty()) {
        // A declined repair takes the file as it is; a cancelled index question leaves it out:
        // a library file is not added, the open file is closed again.
        m_pIndexCheck.reset();
        const bool openFile = !m_fnPrepared;
        FinishPreparing(source, !cancelled);
        if (cancelled && openFile)
            emit openAbandoned();
        return;
    }
    m_strRepairSource = source;
    StartRepair(output);
}

void CWindowsMediaRepair::RepairOpenFile()
{
    const QString source = m_fnOpenFile();
    if (source.isEmpty() || !m_strRepairOutput.isEmpty() || m_fnPrepared)
        return;
    const QString output = AskRepairedName(source);
    if (output.isEmpty() || m_fnOpenFile() != source)
        return;
    m_bAskOpenRepaired = true;
    m_strRepairSource = source;
    if (!OpenRepairer(source)) {
        CDlgOK box(m_pOwner);
        box.m_strCaption = Lang("spl_err_error", "Error");
        box.m_strMessageText = Lang("spl_err_unable_repair_file", "Unable to repair file");
        box.DoModal();
        return;
    }
    StartRepair(output);
}

void CWindowsMediaRepair::StartRepair(const QString& output)
{
    // The remux runs on the repairer's worker; its end opens the new file.
    const bool remux = !m_bAskOpenRepaired && m_pIndexCheck->GetCheckCode() == ASF_CHECK_NO_INDEX;
    if (!m_pIndexCheck->Repair(output, true)) {
        ShowOkBox(m_pOwner, m_pIndexCheck->GetError(), kCaptionLong);
        m_pIndexCheck.reset();
        if (std::exchange(m_bAskOpenRepaired, false))
            m_strRepairSource.clear();
        else
            RepairFailed();
        return;
    }
    // The progress window shows the remux; its Cancel stops it.
    m_bRemuxing = remux;
    ShowProgress(remux ? kOperationRemux : kOperationRepair, output);
    m_strRepairOutput = output;
}

void CWindowsMediaRepair::RepairFailed()
{
    // The file is examined again, so the repair is offered again; the user may decline it.
    const QString source = std::exchange(m_strRepairSource, QString());
    if (source.isEmpty() || source != CheckedFile() || !StartCheckOf(source))
        FinishPreparing(m_strPreparing, true);
}

void CWindowsMediaRepair::OnRepairDone()
{
    const QString output = std::exchange(m_strRepairOutput, QString());
    const bool cancelled = EndProgress();
    if (!m_pIndexCheck || cancelled) {
        // Cancelled: the repairer dropped its partial copy; the target is as it was.
        m_pIndexCheck.reset();
        m_bAskOpenRepaired = false;
        m_strRepairSource.clear();
        FinishPreparing(m_strPreparing, true);
        return;
    }
    const bool ok = m_pIndexCheck->RepairSucceeded();
    const QString error = m_pIndexCheck->GetError();
    const CASFFileRepairier::Failure failure = m_pIndexCheck->GetFailure();
    m_pIndexCheck.reset();
    const bool ask = std::exchange(m_bAskOpenRepaired, false);
    const bool remux = std::exchange(m_bRemuxing, false);
    if (ok || ask)
        m_strRepairSource.clear();
    if (!ok && remux && failure != CASFFileRepairier::Failure::Other) {
        // The engine's own words name the cause: they go to the log; the user is told the outcome.
        g_Logger.Write(u"Remux failed: ").Write(error).Write(u"\r\n");
        ShowOkBox(m_pOwner, failure == CASFFileRepairier::Failure::Refused
                ? Lang("spl_err_configure_failed", "Remux failed: Configure failed")
                : Lang("spl_err_remuxing_failed", "Remux failed because media file is corrupted"),
            kCaptionLong);
        RepairFailed();
        return;
    }
    if (!ok) {
        ShowOkBox(m_pOwner, ask ? Lang("spl_err_unable_repair_file", "Unable to repair file") + QLatin1Char('\n') + error : error,
            ask ? Lang("spl_err_error", "Error") : kCaptionLong);
        if (ask)
            return;
        RepairFailed();
        return;
    }
    if (m_fnPrepared) {
        // The library takes the new file in the source's place.
        FinishPreparing(output, true);
        return;
    }
    if (ask) {
        CDlgYesNo open(m_pOwner);
        open.m_strMessageText = QStringLiteral("\nWould you like to open repaired file?");
        if (open.DoModal() != IDYES)
            return;
    }
    m_fnOpenRepaired(output, !ask);
}
