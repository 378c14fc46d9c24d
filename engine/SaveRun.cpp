/*
 * Carries out one save at a time through the editing engine and reports how it ended. Start checks
 * the request, hands the engine its timelines and flags, opens the progress dialog and returns
 * while the engine works. A timer then copies the progress into the dialog until the engine
 * signals that it has stopped. OnStopped goes to EndRun, directly or after waiting for a source
 * update, and EndRun closes the dialog and emits finished. m_bRunning spans all of this, the wait
 * included, and keeps a second Start out.
 */
#include "SaveRun.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "DialogProgress.h"
#include "EngineConnection.h"
#include "OutputNaming.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/MessageBoxes.h"
#include "core/XMLLangTable.h"
#include "platform/com/Variant.h"
#include "project/XTLParser.h"

namespace engine {

namespace {

const QString kCaption = QStringLiteral("Ruruz Ovidezuv");
const QString kCaptionLong = QStringLiteral("Lumett Ruruz Ovidezuv");
constexpr int kOperationSave = 3;
constexpr int kSourceUpdateTries = 10;

QString Text(const char* key, const char* def)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromLatin1(def));
}

} // namespace

CSaveRun::CSaveRun(CEngineConnection* engine, CWnd* owner, QObject* parent)
    : QObject(parent), m_pEngine(engine), m_pOwner(owner), m_pProgress(std::make_unique<CDialogProgress>(owner)),
      m_pTimer(new QTimer(this))
{
    // Registration lets the result type travel through queued signal connections.
    qRegisterMetaType<engine::SaveRunResult>();
    m_pTimer->setInterval(100);
    connect(m_pTimer, &QTimer::timeout, this, &CSaveRun::OnProgressTimer);
    connect(m_pEngine, &CEngineConnection::stopped, this, &CSaveRun::OnStopped);
    connect(m_pEngine, &CEngineConnection::warningReported, this, &CSaveRun::warning);
}

CSaveRun::~CSaveRun()
{
    // A run still going is stopped; its end comes back to nobody.
    if (m_bRunning && m_pEngine && m_pEngine->Control())
        m_pEngine->Control()->Stop();
}

// Intervals that cannot be read, are not kept, or have no positive length are skipped, so the
// result may be empty, which Start refuses. The rest keep the slider's order, with their ends
// converted from timeline to media positions.
std::vector<Fragment> CSaveRun::KeptFragments(IQVLSliderCtrl& slider)
{
    std::vector<Fragment> out;
    const int32_t n = slider.GetIntervalCount();
    for (int32_t i = 0; i < n; ++i) {
        tagSLIDERINTERVAL iv;
        if (!slider.GetInterval(i, iv) || !iv.kept || iv.stop <= iv.start)
            continue;
        out.push_back({slider.TimelineToMedia(iv.start), slider.TimelineToMedia(iv.stop)});
    }
    return out;
}

// Makes one timeline with one group and one track, holding a clip per fragment in the order given.
// Two fragments thus become two clips of the same source going to a single output.
QString CSaveRun::BuildTaskTimelines(const SaveRunRequest& r)
{
    QVL_TimeLineTrack track;
    track.accuracy = r.frameAccurate ? 1 : 0;
    for (const Fragment& f : r.fragments) {
        QVL_TimeLineClip clip;
        clip.start = f.start;
        clip.stop = f.stop;
        clip.src = r.source;
        track.clips.push_back(clip);
    }
    QVL_TimeLineGroup group;
    group.output = r.output;
    group.out_type = r.outputType;
    group.tracks.push_back(track);
    QVL_TimeLines doc;
    doc.timelines.emplace_back();
    doc.timelines.front().groups.push_back(group);
    return WriteTimelinesText(doc);
}

void CSaveRun::ShowMessage(const QString& text, const QString& caption)
{
    CDlgOK box(m_pOwner);
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    box.DoModal();
}

// Returns true only when the engine has started. A refused request returns false without emitting
// finished, but a failure of the engine's own Start emits finished as Failed and also returns
// false, so callers must not treat the two as exclusive.
bool CSaveRun::Start(const SaveRunRequest& request)
{
    if (m_bRunning)
        return false;
    if (!m_pEngine || !m_pEngine->HasEngine()) {
        ShowMessage(Text("spl_err_no_engine", "The video editing engine is not available; nothing can be saved."),
                    kCaptionLong);
        return false;
    }
    if (request.source.isEmpty()) {
        ShowMessage(Text("spl_wr_src_file_not_set", "Source file has not been set"), kCaption);
        return false;
    }
    if (request.fragments.empty()) {
        ShowMessage(Text("spl_err_no_interval", "Please select at least one interval to be kept.\nFor more information see help file."),
                    kCaption);
        return false;
    }
    // Comes before the replace question, since an existing source file would otherwise lead to an
    // offer to replace it.
    if (!OutputOverSource(request.output, {request.source}).isEmpty()) {
        ShowMessage(Text("spl_err_output_is_source", "The output file cannot be the source file. Please choose another name."),
                    kCaptionLong);
        return false;
    }
    if (!request.overwriteConfirmed && QFileInfo::exists(request.output)) {
        CDlgYesNo ask(m_pOwner);
        ask.m_strMessageText = Text("spl_file_exists_replace", "%1 already exists.\nDo you want to replace it?")
                                   .arg(QFileInfo(request.output).fileName());
        ask.m_strCaption = kCaptionLong;
        if (ask.DoModal() != IDYES)
            return false;
    }
    ITrimmerObjControl* control = m_pEngine->Control();
    const QString cantSet = Text("spl_err_cant_set_trimming_parameters", "Can`t set trimming parameters");
    // Each step runs only if the one before succeeded, so hr keeps the first failure. Nothing has
    // been opened yet at this point, so a failure needs only a message.
    HRESULT hr = m_pEngine->SetString(EEP_TaskTimelines, BuildTaskTimelines(request));
    if (SUCCEEDED(hr))
        hr = m_pEngine->Config()->CommitChanges(nullptr);
    if (SUCCEEDED(hr))
        hr = m_pEngine->SetCommonEditEngineFlags(0, 0, request.settings);
    if (FAILED(hr)) {
        ShowMessage(HresultErrorText(cantSet, hr), kCaptionLong);
        return false;
    }
    // Keeps a copy because EndRun needs the source and output paths long after this call has
    // returned.
    m_request = request;
    // EndRun judges the run by the last engine error, so one left from an earlier run must not
    // remain.
    m_pEngine->ClearEngineError();
    m_pProgress->ShowModeless();
    m_pProgress->StartOperation(kOperationSave);
    m_pProgress->SetTrimmerObjControl(control);
    m_pProgress->show();
    // Set before the engine starts, because OnStopped ignores a stop while this is false.
    m_bRunning = true;
    hr = control->Start();
    if (FAILED(hr)) {
        // No run began, so no end will come: close what was opened for it here.
        m_bRunning = false;
        m_pProgress->StopTimer(true);
        m_pProgress->FinishRun(0);
        m_pProgress->ReleaseTrimmerObjControl();
        ShowMessage(StartTrimErrorText(hr), kCaptionLong);
        emit finished({SaveRunResult::Outcome::Failed, hr, request.output});
        return false;
    }
    m_pTimer->start();
    return true;
}

// Only passes the request on. The run still counts as running until the engine stops and EndRun
// finds the dialog cancelled.
void CSaveRun::Cancel()
{
    if (m_bRunning)
        m_pProgress->CancelRun();
}

void CSaveRun::OnProgressTimer()
{
    int32_t total = 0;
    // A failed read or a value of -1 is skipped, so the dialog keeps the last progress it was
    // given.
    if (SUCCEEDED(m_pEngine->GetInt(EEP_TotalProgress, &total)) && total != -1)
        m_pProgress->SetTotalProgress(total);
}

void CSaveRun::OnStopped()
{
    if (!m_bRunning)
        return;
    m_pTimer->stop();
    int32_t flags = 0;
    // If the flags cannot be read, the run ends at once without waiting.
    if (SUCCEEDED(m_pEngine->GetInt(EEP_SetFlags, &flags)) && (uint32_t(flags) & EEF_SourceUpdated))
        WaitForSourceUpdate(kSourceUpdateTries);
    else
        EndRun();
}

// Calls itself through a timer with one try fewer each time. Starting from 10 it waits at most ten
// times one second, and the call with 0 tries ends the run without asking again. A failed read
// ends the wait too. Only the low 16 bits of the state are compared, so 0x00020001 counts as 1.
void CSaveRun::WaitForSourceUpdate(int triesLeft)
{
    // The engine is rewriting the source; ask again each second without holding the UI thread.
    int32_t state = 0;
    if (triesLeft <= 0 || FAILED(m_pEngine->GetInt(EEP_SourceUpdateState, &state)) || (state & 0xFFFF) == 1) {
        // The flag is cleared on giving up as well, so that the next run's OnStopped does not find
        // it still set and wait for nothing.
        CVariant clear = CVariant::FromUI4(EEF_SourceUpdated);
        m_pEngine->Config()->SetValue(&EEP_ClearFlags, &clear);
        EndRun();
        return;
    }
    // Passing this as the context drops the pending call if the object is destroyed first.
    QTimer::singleShot(1000, this, [this, triesLeft] { WaitForSourceUpdate(triesLeft - 1); });
}

void CSaveRun::EndRun()
{
    m_bRunning = false;
    // Both values are read before the dialog is finished and released, so the outcome does not
    // depend on what those calls reset.
    const bool cancelled = m_pProgress->IsCancelled();
    const HRESULT hr = m_pEngine->GetLastEngineError();
    m_pProgress->StopTimer(true);
    m_pProgress->FinishRun(0);
    m_pProgress->ReleaseTrimmerObjControl();
    SaveRunResult result {SaveRunResult::Outcome::Done, hr, m_request.output};
    // Other failures leave the output in place. The paths are compared again before removal, so
    // that the source is never deleted as if it were the output.
    if (cancelled || hr == E_DISK_FULL) {
        // What was written is not the file the user asked for.
        if (QFileInfo::exists(m_request.output) && OutputOverSource(m_request.output, {m_request.source}).isEmpty())
            QFile::remove(m_request.output);
    }
    // Cancelling outranks an error: a cancelled run whose hr is a failure is reported as
    // Cancelled, without a message, though hr still goes out in the result.
    if (cancelled) {
        result.outcome = SaveRunResult::Outcome::Cancelled;
    } else if (FAILED(hr)) {
        result.outcome = SaveRunResult::Outcome::Failed;
        ShowMessage(HresultErrorText(m_pEngine->GetLastEngineErrorText(), hr), kCaptionLong);
    }
    // Emitted last, when m_bRunning is already false and any error box has been closed, so a
    // receiver may call Start again.
    emit finished(result);
}

} // namespace engine
