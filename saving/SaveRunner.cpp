#include "SaveRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "EngineConnection.h"
#include "OutputNaming.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "platform/com/Variant.h"
#include "project/XTLParser.h"

namespace engine {

namespace {

const char* const kCantSetKey = "spl_err_cant_set_trimming_parameters";
const char* const kCantSetText = "Can`t set trimming parameters";
constexpr int kSourceUpdateTries = 10;

} // namespace

CSaveRunner::CSaveRunner(CEngineConnection* engine, ISaveRunView* view, QObject* parent)
    : QObject(parent), m_pEngine(engine), m_pView(view)
{
    qRegisterMetaType<engine::SaveRunResult>();
    m_pEngine->Run().SetProgressInterval(100);
    connect(&m_pEngine->Run(), &CEngineRun::progressDue, this, &CSaveRunner::OnProgressTimer);
    connect(m_pEngine, &CEngineConnection::started, this, [this] {
        m_bEngineStarted = m_bRunning;
        // A task can end before the progress timer first ticks: name its files from the start.
        if (m_bRunning && m_request.operation == kOperationBatch)
            ReadBatchProgress(0);
        else if (m_bRunning && m_request.operation == kOperationIndexing)
            ReadIndexingProgress(0);
        else if (m_bRunning && m_request.operation == kOperationTaskList)
            ReadTaskListProgress(0);
    });
    connect(m_pEngine, &CEngineConnection::stopped, this, &CSaveRunner::OnStopped);
    connect(m_pEngine, &CEngineConnection::warningReported, this, [this](const QString& text) {
        if (m_bRunning)
            m_Warnings << text;
        emit warning(text);
    });
}

CSaveRunner::~CSaveRunner()
{
    // A run still going is stopped; its end comes back to nobody.
    if (m_bRunning && m_bEngineAsked && m_pEngine) {
        m_pEngine->Run().Stop();
        m_pEngine->Run().Finish();
        DropReplacements();
    }
    RemoveTaskListFile();
}

QString CSaveRunner::BuildTaskTimelines(const SaveRunRequest& r)
{
    QVL_TimeLines doc;
    doc.timelines = r.tasks;
    return WriteTimelinesText(doc);
}

QStringList CSaveRunner::Outputs(const SaveRunRequest& r)
{
    QStringList out;
    for (const QVL_TimeLine& task : r.tasks)
        for (const QVL_TimeLineGroup& group : task.groups)
            out << QDir::cleanPath(group.output);
    return out;
}

QStringList CSaveRunner::Sources(const SaveRunRequest& r)
{
    QStringList out;
    for (const QVL_TimeLine& task : r.tasks)
        for (const QVL_TimeLineGroup& group : task.groups)
            for (const QVL_TimeLineTrack& track : group.tracks)
                for (const QVL_TimeLineClip& clip : track.clips)
                    if (!out.contains(clip.src))
                        out << clip.src;
    return out;
}

QString CSaveRunner::FailureText(HRESULT hr, const QString& engineText, const SaveRunRequest& request)
{
    if (hr != E_ACCESSDENIED)
        return HresultErrorText(engineText, hr);
    // The engine's text names the file it was refused; its folder is what the user can change.
    QStringList folders;
    for (const QString& output : Outputs(request)) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(output).absolutePath());
        if (engineText.contains(output) && !folders.contains(folder))
            folders << folder;
    }
    if (!folders.isEmpty()) {
        return HresultErrorText(Lang("spl_err_save_permission_denied", "The output cannot be saved: permission denied.") +
                                    QLatin1Char('\n') +
                                    Lang("spl_err_save_folder_not_writable", "You may not write into the folder") +
                                    QLatin1Char('\n') + folders.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                                    Lang("spl_err_save_choose_another_folder", "Choose another folder for the output."),
                                hr);
    }
    QStringList sources;
    for (const QString& source : Sources(request))
        if (engineText.contains(source))
            sources << source;
    if (!sources.isEmpty()) {
        return HresultErrorText(Lang("spl_err_source_permission_denied", "The source cannot be read: permission denied.") +
                                    QLatin1Char('\n') + sources.join(QLatin1Char('\n')),
                                hr);
    }
    return HresultErrorText(engineText, hr);
}

bool CSaveRunner::ConfirmOutputs(const SaveRunRequest& request)
{
    const QStringList outputs = Outputs(request);
    QStringList sources = Sources(request);
    if (m_fnOpenSources)
        sources << m_fnOpenSources();
    for (const QString& output : outputs) {
        if (!OutputOverSource(output, sources).isEmpty()) {
            return Refuse(E_INVALIDARG,
                          Lang("spl_err_output_is_source", "The output file cannot be the source file. Please choose another name.")
                              + QStringLiteral("\n") + output,
                          kCaptionLong);
        }
    }
    if (request.overwriteConfirmed)
        return true;
    // Names are shown whole: a task list brings names the user did not choose here.
    QStringList taken;
    for (const QString& output : outputs)
        if (QFileInfo::exists(output) && !taken.contains(output))
            taken << output;
    if (taken.isEmpty())
        return true;
    // Texts go through the product-name substitution: no placeholders in them.
    const QString question = taken.join(QLatin1Char('\n')) + QLatin1Char(' ') + Lang("spl_wr_already_exists", "already exists!")
                             + QStringLiteral("\n ") + Lang("spl_question_replace", "Do you want to replace it?");
    // A declined replacement is the user's own choice: nothing more to tell.
    return m_fnAsk && m_fnAsk(question, kCaptionLong);
}

bool CSaveRunner::Refuse(HRESULT hr, const QString& text, const QString& caption, bool tasksRefused, bool listUnwritten)
{
    RemoveTaskListFile();
    SaveRunResult result;
    result.outcome = SaveRunResult::Outcome::Failed;
    result.hr = hr;
    result.output = Outputs(m_request).join(QLatin1Char('\n'));
    result.message = text;
    result.caption = caption;
    result.tasksRefused = tasksRefused;
    result.listUnwritten = listUnwritten;
    emit refused(result);
    return false;
}

bool CSaveRunner::Start(const SaveRunRequest& request)
{
    if (m_bRunning)
        return false;
    m_request = request;
    m_bLastRunUnfinished = false;  // the outputs named now are not the last run's
    if (!m_pEngine || !m_pEngine->HasEngine()) {
        return Refuse(E_FAIL, Lang("spl_err_no_engine", "The video editing engine is not available; nothing can be saved."),
                      kCaptionLong);
    }
    if (request.tasks.empty())
        return Refuse(E_INVALIDARG, Lang("spl_wr_src_file_not_set", "Source file has not been set"), kCaptionShort);
    bool noClips = false;
    for (const QVL_TimeLine& task : request.tasks)
        noClips = noClips || task.groups.empty() || task.groups.front().tracks.empty()
                  || task.groups.front().tracks.front().clips.empty();
    if (noClips) {
        return Refuse(E_INVALIDARG,
                      Lang("spl_err_no_interval", "Please select at least one interval to be kept.\nFor more information see help file."),
                      kCaptionShort);
    }
    if (!ConfirmOutputs(request))
        return false;
    ITrimmerObjControl* control = m_pEngine->Control();
    HRESULT hr = S_OK;
    if (m_fnSmartMode) {
        // An emptied list is handed over too: the engine must not keep an earlier preference.
        const SmartModeStrings smart = m_fnSmartMode();
        hr = m_pEngine->SetString(EEP_SmartModeString1, smart.decoders);
        if (SUCCEEDED(hr))
            hr = m_pEngine->SetString(EEP_SmartModeString2, smart.encoders);
    }
    bool tasksRefused = false;
    bool listUnwritten = false;
    const bool listRun = request.operation == kOperationBatch || request.operation == kOperationTaskList
                         || request.operation == kOperationIndexing;
    if (SUCCEEDED(hr) && listRun) {
        hr = HandOverTaskListFile(WithOutputsBeside(request), &listUnwritten);
        tasksRefused = FAILED(hr) && !listUnwritten;
    } else if (SUCCEEDED(hr)) {
        // No commit for a single task: the engine reads it on its worker and a task it cannot
        // read ends the run (OnStopped).
        hr = m_pEngine->SetString(EEP_TaskTimelines, BuildTaskTimelines(WithOutputsBeside(request)));
        tasksRefused = FAILED(hr);
    }
    if (SUCCEEDED(hr))
        hr = m_pEngine->SetCommonEditEngineFlags(m_fnEngineOptions ? m_fnEngineOptions() : EngineOptions());
    if (FAILED(hr)) {
        DropReplacements();
        if (listUnwritten) {
            return Refuse(hr, HresultErrorText(Lang("spl_write_failed", "Write failed.") + QLatin1Char('\n') +
                                                   Lang("spl_err_task_list_unwritten", "The task list for the run cannot be written."),
                                               hr),
                          kCaptionLong, false, true);
        }
        return Refuse(hr, HresultErrorText(Lang(kCantSetKey, kCantSetText), hr), kCaptionLong, tasksRefused);
    }
    emit aboutToStart();
    m_Warnings.clear();
    m_nStopsLeft = int(request.tasks.size());
    m_pEngine->ClearEngineError();
    m_bRunning = true;
    m_bEngineStarted = false;
    m_bEngineAsked = false;
    m_bShown = false;
    m_bReleased = !m_fnReleaseGate;
    if (m_fnReleaseGate) {
        // Asked first, so the release goes on while the window comes up; the engine opens the
        // sources only once whatever held them has let go.
        QPointer<CSaveRunner> self(this);
        const quint64 run = ++m_nRun;
        m_fnReleaseGate([self, run] {
            if (!self || self->m_nRun != run || !self->m_bRunning)
                return;
            self->m_bReleased = true;
            if (self->m_bShown && !self->m_bEngineAsked)
                self->StartEngine();
        });
    }
    m_pView->ShowRun(request.operation, int(request.tasks.size()), control);
    m_bShown = true;
    if (m_bReleased && m_bRunning && !m_bEngineAsked)
        StartEngine();
    return m_bRunning;
}

HRESULT CSaveRunner::HandOverTaskListFile(const SaveRunRequest& request, bool* unwritten)
{
    RemoveTaskListFile();
    *unwritten = true;
    m_strTaskListFile = MakeTempFileName();
    if (m_strTaskListFile.isEmpty())
        return E_ACCESSDENIED;
    QVL_TimeLines doc;
    doc.timelines = request.tasks;
    CXTLParser writer;
    HRESULT hr = writer.WriteXTL(m_strTaskListFile, doc, nullptr, true);
    if (FAILED(hr)) {
        g_Logger.Write(u"CSaveRun task list not written: ").Write(m_strTaskListFile).Write(u"\r\n");
        return hr;
    }
    *unwritten = false;
    hr = m_pEngine->SetString(EEP_TaskListFile, m_strTaskListFile);
    if (SUCCEEDED(hr))
        hr = m_pEngine->Config()->CommitChanges(nullptr);
    return hr;
}

void CSaveRunner::RemoveTaskListFile()
{
    if (!m_strTaskListFile.isEmpty())
        QFile::remove(m_strTaskListFile);
    m_strTaskListFile.clear();
}

void CSaveRunner::StartEngine()
{
    if (m_pView->IsCancelled()) {
        // Cancelled before the engine began: nothing was written, and nothing is removed.
        EndRun();
        return;
    }
    m_bEngineAsked = true;
    // The files the engine wrote to the end, as each task stops: what a cancel or a full disk
    // later in the run leaves in place.
    m_pEngine->Run().SetStopReader([config = m_pEngine->Config()] { return ReadEngineOutputFiles(config); });
    const HRESULT hr = m_pEngine->Run().Start(m_pEngine->Control());
    if (FAILED(hr)) {
        // No run began, so no end will come: close what was opened for it here.
        m_bRunning = false;
        DropReplacements();
        RemoveTaskListFile();
        m_pView->CloseRun();
        // The sources were let go of: the outcome goes where every end of a run goes.
        SaveRunResult result;
        result.outcome = SaveRunResult::Outcome::Failed;
        result.hr = hr;
        result.operation = m_request.operation;
        result.output = Outputs(m_request).join(QLatin1Char('\n'));
        result.message = StartTrimErrorText(hr);
        result.caption = kCaptionLong;
        emit finished(result);
    }
}

void CSaveRunner::Cancel()
{
    if (m_bRunning)
        m_pView->CancelRun();
}

void CSaveRunner::RemovePartialOutput()
{
    if (m_bRunning || !m_bLastRunUnfinished)
        return;
    // What the engine did not finish is not the file the user asked for; what it finished
    // before stays, and a file the run was to replace was never touched.
    for (const QString& output : Outputs(m_request)) {
        const bool replaced = std::any_of(m_Replacements.begin(), m_Replacements.end(),
                                          [&](const Replacement& r) { return r.output == output; });
        if (!replaced && !m_Finished.contains(output) && QFileInfo::exists(output)
            && OutputOverSource(output, Sources(m_request)).isEmpty())
            QFile::remove(output);
    }
}

void CSaveRunner::OnProgressTimer()
{
    if (!m_bRunning)
        return;  // another run of the same engine
    if (m_request.operation == kOperationBatch) {
        ReadBatchProgress();
        return;
    }
    if (m_request.operation == kOperationIndexing) {
        ReadIndexingProgress(int(m_request.tasks.size()) - m_nStopsLeft);
        return;
    }
    if (m_request.operation == kOperationTaskList) {
        ReadTaskListProgress(int(m_request.tasks.size()) - m_nStopsLeft);
        return;
    }
    // While the engine rewrites the source (0x20) its size is read each tick; a failed read
    // shows no progress.
    bool sizeFailed = false;
    int32_t flags = 0;
    if (SUCCEEDED(m_pEngine->GetInt(EEP_SetFlags, &flags)) && (uint32_t(flags) & EEF_SourceUpdated)) {
        VARIANT size {};
        if (FAILED(m_pEngine->Config()->GetValue(&EEP_SourceSize, &size)) || size.llVal < 0)
            sizeFailed = true;
        else if (!m_pView->IsCancelled())
            emit sourceSizeRead(size.llVal);
    }
    int32_t total = 0;  // a failed read leaves it
    (void)m_pEngine->GetInt(EEP_TotalProgress, &total);
    if (sizeFailed)
        m_pView->ShowTotal(0);
    else if (total != -1)
        m_pView->ShowTotal(total);
}

void CSaveRunner::ReadBatchProgress(int task)
{
    SaveBatchProgress p;
    const auto fileName = [this](const GUID& id) -> std::optional<QString> {
        QString path;
        if (FAILED(m_pEngine->GetString(id, &path)) || path.isEmpty())
            return std::nullopt;
        return QFileInfo(AsChosen(path)).fileName();
    };
    const auto value = [this](const GUID& id) -> std::optional<int32_t> {
        int32_t v = 0;
        if (FAILED(m_pEngine->GetInt(id, &v)))
            return std::nullopt;
        return v;
    };
    p.inputName = fileName(EEP_SourceFile);
    p.outputName = fileName(EEP_OutputFile);
    if (task >= 0 && size_t(task) < m_request.tasks.size()) {
        const QVL_TimeLine& line = m_request.tasks[size_t(task)];
        for (const QVL_TimeLineGroup& group : line.groups) {
            if (!p.outputName && !group.output.isEmpty())
                p.outputName = QFileInfo(group.output).fileName();
            for (const QVL_TimeLineTrack& track : group.tracks)
                if (!p.inputName && !track.clips.empty())
                    p.inputName = QFileInfo(track.clips.front().src).fileName();
        }
    }
    // The engine counts its tasks within the run; its first is the run's first.
    if (const auto task = value(EEP_TaskIndex); task && *task >= 0)
        p.taskIndex = task;
    p.inputProgress = value(EEP_InputProgress);
    p.outputProgress = value(EEP_OutputProgress);
    p.inputIndex = value(EEP_InputIndex);
    p.inputCount = value(EEP_InputCount).value_or(-1);
    p.outputIndex = value(EEP_OutputIndex);
    p.outputCount = value(EEP_OutputCount).value_or(-1);
    const std::optional<int32_t> total = value(EEP_TotalProgress);
    p.total = total && *total != -1 ? *total : 0;
    m_pView->ShowBatchProgress(p);
}

void CSaveRunner::ReadIndexingProgress(int task)
{
    // One task a file: the run's own count says which file is indexed, the engine how far.
    SaveBatchProgress p;
    QString path;
    if (SUCCEEDED(m_pEngine->GetString(EEP_SourceFile, &path)) && !path.isEmpty())
        p.inputName = QFileInfo(path).fileName();
    else if (task >= 0 && size_t(task) < m_request.tasks.size())
        for (const QVL_TimeLineGroup& group : m_request.tasks[size_t(task)].groups)
            for (const QVL_TimeLineTrack& track : group.tracks)
                if (!p.inputName && !track.clips.empty())
                    p.inputName = QFileInfo(track.clips.front().src).fileName();
    int32_t v = 0;
    if (SUCCEEDED(m_pEngine->GetInt(EEP_InputProgress, &v)))
        p.inputProgress = v;
    if (task >= 0)
        p.inputIndex = task;
    p.inputCount = int32_t(m_request.tasks.size());
    p.total = SUCCEEDED(m_pEngine->GetInt(EEP_TotalProgress, &v)) && v != -1 ? v : 0;
    m_pView->ShowBatchProgress(p);
}

void CSaveRunner::ReadTaskListProgress(int task)
{
    // One output a task: the run's own count says which output is written, the engine how far.
    SaveBatchProgress p;
    QString path;
    if (SUCCEEDED(m_pEngine->GetString(EEP_SourceFile, &path)) && !path.isEmpty())
        p.inputName = QFileInfo(AsChosen(path)).fileName();
    if (SUCCEEDED(m_pEngine->GetString(EEP_OutputFile, &path)) && !path.isEmpty())
        p.outputName = QFileInfo(AsChosen(path)).fileName();
    else if (task >= 0 && size_t(task) < m_request.tasks.size())
        for (const QVL_TimeLineGroup& group : m_request.tasks[size_t(task)].groups)
            if (!p.outputName && !group.output.isEmpty())
                p.outputName = QFileInfo(group.output).fileName();
    int32_t v = 0;
    if (SUCCEEDED(m_pEngine->GetInt(EEP_OutputProgress, &v)))
        p.outputProgress = v;
    if (task >= 0)
        p.outputIndex = task;
    p.outputCount = int32_t(m_request.tasks.size());
    p.total = SUCCEEDED(m_pEngine->GetInt(EEP_TotalProgress, &v)) && v != -1 ? v : 0;
    m_pView->ShowBatchProgress(p);
}

void CSaveRunner::OnStopped()
{
    if (!m_bRunning)
        return;
    // The engine stops once after every task; a cancel or a full disk ends the list early, and
    // a stop without a start is a task the engine could not read, which ends the run at once.
    if (--m_nStopsLeft > 0 && m_bEngineStarted && !m_pView->IsCancelled()
        && m_pEngine->GetLastEngineError() != E_DISK_FULL) {
        if (m_request.operation == kOperationBatch) {
            // The lines show where the run is even when the timer did not tick in the task.
            const int next = int(m_request.tasks.size()) - m_nStopsLeft;
            ReadBatchProgress(next);
            m_pView->ShowTaskIndex(next);
            emit taskEnded(next);
        } else if (m_request.operation == kOperationIndexing) {
            ReadIndexingProgress(int(m_request.tasks.size()) - m_nStopsLeft);
        } else if (m_request.operation == kOperationTaskList) {
            ReadTaskListProgress(int(m_request.tasks.size()) - m_nStopsLeft);
        }
        return;
    }
    m_pEngine->Run().Finish();
    int32_t flags = 0;
    m_llSourceSize = -1;
    if (SUCCEEDED(m_pEngine->GetInt(EEP_SetFlags, &flags)) && (uint32_t(flags) & EEF_SourceUpdated))
        WaitForSourceUpdate(kSourceUpdateTries);
    else
        EndRun();
}

void CSaveRunner::WaitForSourceUpdate(int triesLeft)
{
    // The engine is rewriting the source; ask again each second without holding the UI thread.
    int32_t state = 0;
    if (triesLeft <= 0 || FAILED(m_pEngine->GetInt(EEP_SourceUpdateState, &state)) || (state & 0xFFFF) == 1) {
        // The source was written anew: the window shows its new size.
        VARIANT size {};
        if (SUCCEEDED(m_pEngine->Config()->GetValue(&EEP_SourceSize, &size)))
            m_llSourceSize = size.llVal;
        CVariant clear = CVariant::FromUI4(EEF_SourceUpdated);
        m_pEngine->Config()->SetValue(&EEP_ClearFlags, &clear);
        EndRun();
        return;
    }
    QTimer::singleShot(1000, this, [this, triesLeft] { WaitForSourceUpdate(triesLeft - 1); });
}

void CSaveRunner::EndRun()
{
    m_bRunning = false;
    const bool cancelled = m_pView->IsCancelled();
    const bool taskRefused = !m_bEngineStarted;
    HRESULT hr = m_pEngine->GetLastEngineError();
    if (taskRefused && SUCCEEDED(hr))
        hr = E_FAIL;  // a run that never began did not save anything
    m_pView->CloseRun();
    const QStringList outputs = Outputs(m_request);
    SaveRunResult result;
    result.hr = hr;
    result.output = outputs.join(QLatin1Char('\n'));
    result.warnings = std::exchange(m_Warnings, {});
    result.operation = m_request.operation;
    result.elapsedMs = m_pView->ElapsedMs();
    result.sourceSize = cancelled ? -1 : m_llSourceSize;
    m_bLastRunUnfinished = m_bEngineAsked && (cancelled || hr == E_DISK_FULL);
    m_Finished.clear();
    if (m_bEngineAsked)
        for (const QString& written : m_pEngine->Run().State().outputs)
            m_Finished << QDir::cleanPath(written);
    // A run that failed or was cancelled still finished the outputs the engine listed: they
    // take the place of the files they replace.
    QString placeFailure;
    if (!PlaceReplacements(!cancelled && SUCCEEDED(hr), &placeFailure))
        hr = E_FAIL;
    DropReplacements();
    RemoveTaskListFile();
    RemovePartialOutput();
    if (cancelled) {
        result.outcome = SaveRunResult::Outcome::Cancelled;
    } else if (!placeFailure.isEmpty()) {
        result.hr = hr;
        result.outcome = SaveRunResult::Outcome::Failed;
        result.message = HresultErrorText(placeFailure, hr);
        result.caption = kCaptionLong;
    } else if (FAILED(hr)) {
        result.outcome = SaveRunResult::Outcome::Failed;
        const QString engineText = AsChosen(m_pEngine->GetLastEngineErrorText());
        g_Logger.Write(u"CSaveRun engine error: ").Write(engineText).Write(u"\r\n");
        if (!taskRefused)
            result.engineText = engineText;
        if (taskRefused) {
            result.tasksRefused = true;
            result.message = HresultErrorText(Lang(kCantSetKey, kCantSetText), hr);
            result.caption = kCaptionLong;
        } else if (hr == E_DISK_FULL) {
            result.message = Lang("spl_err_no_disk_space", "There is not enough space on the disk!");
            result.caption = Lang("spl_err_video_edit_engine", "Quorvelan Video Editing Engine error");
        } else {
            result.message = FailureText(hr, engineText, m_request);
            result.caption = QStringLiteral("Quorvelan Video Editing Engine ") + Lang("spl_err__error", "error");
        }
    }
    emit finished(result);
}

SaveRunRequest CSaveRunner::WithOutputsBeside(const SaveRunRequest& request)
{
    m_Replacements.clear();
    SaveRunRequest beside = request;
    for (QVL_TimeLine& task : beside.tasks)
        for (QVL_TimeLineGroup& group : task.groups) {
            // Only a plain file is replaced: a split names its own parts, and a device or a
            // folder stays what it is.
            const QString output = QDir::cleanPath(group.output);
            const QFileInfo info(output);
            if (!group.tasks.empty() || !group.outmask.isEmpty() || !info.isFile())
                continue;
            // Hidden, with the same extension: the engine picks the container by it.
            const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
            QTemporaryFile file(info.dir().filePath(QLatin1Char('.') + info.completeBaseName() + QStringLiteral(".XXXXXX") + suffix));
            file.setAutoRemove(false);
            if (!file.open())
                continue;  // a folder that takes no new file: the output is written in place
            const QString path = QFileInfo(file.fileName()).absoluteFilePath();
            file.close();
            // The new file takes the old one's place and its permissions, not a temporary's.
            QFile::setPermissions(path, info.permissions());
            m_Replacements.push_back({output, path});
            group.output = path;
        }
    return beside;
}

bool CSaveRunner::PlaceReplacements(bool runSucceeded, QString* why)
{
    for (const Replacement& r : m_Replacements) {
        const bool finished = m_Finished.contains(QDir::cleanPath(r.beside));
        if (!runSucceeded && !finished)
            continue;
        // An output the run had nothing for (no text stream chosen) leaves the old file.
        if (QFileInfo(r.beside).size() <= 0)
            continue;
        // rename() replaces the old file in one step: no moment without either.
        if (std::rename(QFile::encodeName(r.beside).constData(), QFile::encodeName(r.output).constData()) != 0) {
            *why = QStringLiteral("%1 could not replace %2: %3")
                       .arg(QDir::toNativeSeparators(r.beside), QDir::toNativeSeparators(r.output),
                            QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

void CSaveRunner::DropReplacements()
{
    for (const Replacement& r : m_Replacements)
        QFile::remove(r.beside);  // gone already once placed
}

QString CSaveRunner::AsChosen(QString text) const
{
    for (const Replacement& r : m_Replacements)
        text.replace(r.beside, r.output);
    return text;
}

} // namespace engine
