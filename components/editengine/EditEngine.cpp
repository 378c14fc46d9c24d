#include "EditEngine.h"

#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>
#include <cstring>

#include "AudioSilenceComponent.h"
#include "FormatEncoder.h"
#include "KeyFrameManager.h"
#include "JobRunner.h"
#include "MediaIndex.h"
#include "ModuleConfigValues.h"
#include "StreamCopyWriter.h"
#include "SubtitleWriter.h"
#include "TaskTranslation.h"
#include "core/ComponentFactory.h"
#include "core/ProgramVersion.h"
#include "platform/ffmpeg/FfmpegPtr.h"
#include "platform/ffmpeg/MediaIO.h"
#include "project/TimeLines.h"

using namespace editengine;

namespace {

// Files a job writes, as far as known before it runs: a split by number of parts names its
// count, any other split counts one until its key frames are read.
int32_t ExpectedOutputFiles(const OutputJob& out)
{
    if (out.kind == JobKind::Split && out.splitFormat == QVL_TIME_PARTS)
        return int32_t(std::clamp<int64_t>(out.splitValue, 1, 100000));
    return 1;
}

int32_t ExpectedOutputFiles(const std::vector<TaskJob>& jobs)
{
    int32_t files = 0;
    for (const TaskJob& task : jobs)
        for (const OutputJob& out : task.outputs)
            files += ExpectedOutputFiles(out);
    return files;
}

constexpr VARTYPE kBool = 11;  // VT_BOOL

void CopyText(char16_t* dst, size_t capacity, const QString& text)
{
    const size_t n = std::min<size_t>(size_t(text.size()), capacity - 1);
    std::memcpy(dst, text.utf16(), n * sizeof(char16_t));
    dst[n] = 0;
}


// Worker threads whose engine went away inside a callback: each is joined by the next one
// handed over, or at exit; they have nothing left to do but return.
class CFinishedThreads {
public:
    ~CFinishedThreads()
    {
        for (std::thread& t : m_threads)
            t.join();
    }
    void Adopt(std::thread thread)
    {
        std::vector<std::thread> earlier;
        {
            std::lock_guard lock(m_mutex);
            earlier.swap(m_threads);
            m_threads.push_back(std::move(thread));
        }
        for (std::thread& t : earlier)
            t.join();
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

void JoinFinishedThread(std::thread thread)
{
    static CFinishedThreads finished;
    finished.Adopt(std::move(thread));
}

// The length of a source in seconds, as the player measures it.
HRESULT PutSourceLength(const QString& source, VARIANT* value)
{
    ff::Error err;
    std::atomic<bool> never {false};
    ff::InputPtr in = ff::OpenInput(source, &never, &err);
    if (!in)
        return HResultFromAv(err.code);
    value->vt = VT_R8;
    value->dblVal = ff::LengthOf(in.get(), source, &never) / 1e7;
    return S_OK;
}

// The engine's one component: its count, or its entry into the caller's request.
HRESULT PutComponentList(VARIANT* value)
{
    auto* request = value->vt == kVariantByRef ? reinterpret_cast<tagEEComponentListRequest*>(value->pbVal) : nullptr;
    if (!request) {
        PutVariantInt(value, 1);
        return S_OK;
    }
    if (request->count >= 1 && request->entries) {
        tagEEComponentEntry& e = request->entries[0];
        std::memset(&e, 0, sizeof e);
        CopyText(e.name, 100, QStringLiteral("Quorvelan Video Editing Engine"));
        CopyText(e.version, 100, ProgramFileVersion());
        CopyText(e.path, 1224, GetRegisteredServerPath(CLSID_QVLEditEngine));
    }
    return S_OK;
}

// The files the last run wrote: their count when the caller's list has no room yet, else their names.
HRESULT PutOutputFileList(const QStringList& files, VARIANT* value)
{
    auto* list = reinterpret_cast<tagEEOutputFileList*>(value->pbVal);
    if (!list)
        return E_POINTER;
    if (!list->names) {
        list->count = int32_t(files.size());
        return S_OK;
    }
    for (int32_t i = 0; i < list->count && i < files.size(); ++i)
        list->names[i] = BStrFromQString(files[i]);
    return S_OK;
}

} // namespace

CQVLEditEngine::CQVLEditEngine() = default;

CQVLEditEngine::~CQVLEditEngine()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

ULONG CQVLEditEngine::Release()
{
    const ULONG left = --m_refs;
    if (left != 0)
        return left;
    if (OnWorker() && m_inRun) {
        // Let go inside a callback: the worker cannot join itself, so the run ends early and
        // frees the engine as its last step.
        m_released = true;
        m_cancel = true;
        return 0;
    }
    delete this;
    return 0;
}

HRESULT CQVLEditEngine::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITrimmerObjControl)
        *ppv = static_cast<ITrimmerObjControl*>(this);
    else if (riid == IID_IModuleConfig)
        *ppv = static_cast<IModuleConfig*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

QString CQVLEditEngine::LastCommitError() const
{
    std::lock_guard lock(m_mutex);
    return m_commitError;
}

template <class Call>
void CQVLEditEngine::Notify(Call&& call)
{
    ITrimmerObjControlCB* cb = nullptr;
    {
        std::lock_guard lock(m_mutex);
        cb = m_callback.Get();
        if (!cb || m_released)  // nobody holds the engine any more: nobody is told
            return;
        ++m_callbackCalls;
    }
    call(cb);
    {
        std::lock_guard lock(m_mutex);
        --m_callbackCalls;
    }
    m_callbackIdle.notify_all();
}

HRESULT CQVLEditEngine::SetCallback(ITrimmerObjControlCB* callback)
{
    ComPtr<ITrimmerObjControlCB> old;
    {
        std::unique_lock lock(m_mutex);
        // The worker's own calls are the ones in progress when it sets a callback itself.
        if (!OnWorker())
            m_callbackIdle.wait(lock, [&] { return m_callbackCalls == 0; });
        old = std::move(m_callback);
        m_callback = callback;
    }
    return S_OK;  // the old callback is released here, outside the lock
}

HRESULT CQVLEditEngine::GetProgress(int32_t* percent)
{
    if (!percent)
        return E_POINTER;
    *percent = m_total.load();
    return S_OK;
}

HRESULT CQVLEditEngine::SetValue(const GUID* parameter, const VARIANT* value)
{
    if (!parameter)
        return E_POINTER;
    const GUID& p = *parameter;
    if (p == EEP_Callback) {
        ITrimmerObjControlCB* cb = value && value->vt == kVariantByRef ? reinterpret_cast<ITrimmerObjControlCB*>(value->pbVal) : nullptr;
        return SetCallback(cb);
    }
    if (p == EEP_SetFlags || p == EEP_ClearFlags) {
        if (!value || (value->vt != VT_UI4 && value->vt != VT_I4))
            return E_INVALIDARG;
        if (p == EEP_SetFlags)
            m_flags |= value->ulVal;
        else
            m_flags &= ~value->ulVal;
        return S_OK;
    }
    if (p == EEP_CommonSettings) {
        if (!value || value->vt != kVariantByRef || !value->pbVal)
            return E_POINTER;
        std::lock_guard lock(m_mutex);
        std::memcpy(&m_common, value->pbVal, sizeof m_common);
        return S_OK;
    }
    // No FFmpeg demultiplexer gives out the camera GPS formats this type names (their data sits
    // in chunks only the cameras' own readers know), so there is no stream for it to choose:
    // GPS is saved from text logs (output type 17); data streams FFmpeg does read follow the
    // kind-2 choice.
    if (p == EEP_GpsStreamType)
        return S_OK;
    if (p == EEP_NoIndexFile) {
        std::lock_guard lock(m_mutex);
        m_indexFile.clear();
        return S_OK;
    }
    if (p == EEP_StartIndexing) {  // runs without Start: 1 indexes the source file, 0 stops
        if (!value || (value->vt != kBool && value->vt != VT_I4 && value->vt != VT_UI4))
            return E_INVALIDARG;
        if (value->lVal == 0)
            return m_running ? Stop() : S_OK;
        {
            std::lock_guard lock(m_mutex);
            if (m_running)
                return VFW_E_WRONG_STATE;
            QString why;
            std::vector<TaskJob> jobs;
            const HRESULT hr = IndexingJobs(m_sourceFile, m_fileToIndex, jobs, &why);
            StoreTaskLocked(hr, why, jobs);
            if (FAILED(hr))
                return hr;
        }
        return Start();
    }

    QString* target = nullptr;
    std::lock_guard lock(m_mutex);
    if (p == EEP_TaskTimelines || p == EEP_TaskListFile) {
        QString text;
        if (!ReadVariantString(value, text))
            return E_INVALIDARG;
        if (m_running)
            return VFW_E_WRONG_STATE;
        m_taskText = p == EEP_TaskTimelines ? text : QString();
        m_taskListFile = p == EEP_TaskListFile ? text : QString();
        m_taskState = TaskState::Unread;
        return S_OK;
    }
    if (p == EEP_SourceFile) target = &m_sourceFile;
    else if (p == EEP_OutputFile) target = &m_outputFile;
    else if (p == EEP_IndexFile) target = &m_indexFile;
    else if (p == EEP_LanguageFile) target = &m_languageFile;
    else if (p == EEP_WorkFolder) target = &m_workFolder;
    else if (p == EEP_ComponentsKey) target = &m_componentsKey;
    else if (p == EEP_Profile) target = &m_profile;
    else if (p == EEP_SmartModeString1) target = &m_smartMode1;
    else if (p == EEP_SmartModeString2) target = &m_smartMode2;
    else if (p == EEP_FileToIndex) target = &m_fileToIndex;
    if (!target)
        return E_INVALIDARG;  // unknown, or read-only
    return ReadVariantString(value, *target) ? S_OK : E_INVALIDARG;
}

HRESULT CQVLEditEngine::GetValue(const GUID* parameter, VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    const GUID& p = *parameter;
    const std::pair<GUID, const std::atomic<int32_t>*> counters[] = {
        {EEP_TotalProgress, &m_total},   {EEP_InputProgress, &m_inputProgress}, {EEP_OutputProgress, &m_outputProgress},
        {EEP_TaskIndex, &m_taskIndex},   {EEP_InputIndex, &m_inputIndex},       {EEP_InputCount, &m_inputCount},
        {EEP_OutputIndex, &m_outputIndex}, {EEP_OutputCount, &m_outputCount},
    };
    for (const auto& [id, counter] : counters)
        if (p == id) {
            PutVariantInt(value, counter->load());
            return S_OK;
        }
    if (p == EEP_SetFlags) {
        value->vt = VT_UI4;
        value->llVal = 0;
        value->ulVal = m_flags.load();
        return S_OK;
    }
    if (p == EEP_SourceUpdateState) {  // sources are never rewritten in place
        PutVariantInt(value, 1);
        return S_OK;
    }
    if (p == EEP_IndexingProgress) {
        value->vt = VT_R8;
        value->dblVal = m_total.load();
        return S_OK;
    }
    std::unique_lock lock(m_mutex);
    if (p == EEP_SourceFile) {
        PutVariantString(value, m_inRun && !m_currentSource.isEmpty() ? m_currentSource : m_sourceFile);
        return S_OK;
    }
    if (p == EEP_OutputFile) {
        PutVariantString(value, m_inRun && !m_currentOutput.isEmpty() ? m_currentOutput : m_outputFile);
        return S_OK;
    }
    if (p == EEP_Notice) {
        PutVariantString(value, m_notice);
        return S_OK;
    }
    if (p == EEP_SourceSize) {
        const QFileInfo info(m_sourceFile);
        if (!info.isFile())
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        value->vt = VT_I8;
        value->llVal = info.size();
        return S_OK;
    }
    if (p == EEP_SourceLength) {
        const QString source = m_sourceFile;
        lock.unlock();
        return PutSourceLength(source, value);
    }
    if (p == EEP_ComponentList)
        return PutComponentList(value);
    if (p == EEP_OutputFileList)
        return PutOutputFileList(m_outputFiles, value);
    const std::pair<GUID, const QString*> strings[] = {
        {EEP_TaskTimelines, &m_taskText}, {EEP_TaskListFile, &m_taskListFile}, {EEP_LanguageFile, &m_languageFile},
        {EEP_WorkFolder, &m_workFolder},  {EEP_ComponentsKey, &m_componentsKey}, {EEP_Profile, &m_profile},
        {EEP_IndexFile, &m_indexFile},    {EEP_SmartModeString1, &m_smartMode1}, {EEP_SmartModeString2, &m_smartMode2},
        {EEP_FileToIndex, &m_fileToIndex},
    };
    if (PutTextParameter(strings, p, value))
        return S_OK;
    if (p == EEP_CommonSettings && value->vt == kVariantByRef && value->pbVal) {
        std::memcpy(value->pbVal, &m_common, sizeof m_common);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CQVLEditEngine::CommitLocked()
{
    QString why;
    std::vector<TaskJob> jobs;
    const HRESULT hr = JobsFromTask(m_taskText, m_taskListFile, jobs, &why);
    StoreTaskLocked(hr, why, jobs);
    return hr;
}

void CQVLEditEngine::StoreTaskLocked(HRESULT hr, const QString& why, const std::vector<TaskJob>& jobs)
{
    m_taskState = SUCCEEDED(hr) ? TaskState::Accepted : TaskState::Refused;
    m_commitError = SUCCEEDED(hr) ? QString() : why;
    m_jobs = SUCCEEDED(hr) ? jobs : std::vector<TaskJob> {};
    if (FAILED(hr))
        qWarning("editengine: task refused: %s", qPrintable(why));
}

HRESULT CQVLEditEngine::CommitChanges(VARIANT*)
{
    std::lock_guard lock(m_mutex);
    if (m_running)
        return VFW_E_WRONG_STATE;
    return CommitLocked();
}

HRESULT CQVLEditEngine::Start()
{
    std::vector<TaskJob> jobs;
    TaskToRead task;
    {
        std::lock_guard lock(m_mutex);
        if (m_running || OnWorker())  // the worker cannot wait for itself
            return VFW_E_WRONG_STATE;
        if (m_taskState == TaskState::Unread && (!m_taskText.isEmpty() || !m_taskListFile.isEmpty())) {
            // A long list takes its reader tens of milliseconds: the caller does not wait for
            // them, the worker reads it first.
            task.read = true;
            task.text = m_taskText;
            task.listFile = m_taskListFile;
        } else {
            // A task committed and refused is refused again here, before any run begins.
            if (m_taskState != TaskState::Accepted) {
                const HRESULT hr = CommitLocked();
                if (FAILED(hr))
                    return hr;
            }
            jobs = m_jobs;
        }
        task.decoders = m_smartMode1;
        task.encoders = m_smartMode2;
        m_outputFiles.clear();
        m_currentSource.clear();
        m_currentOutput.clear();
        // Cleared with the running mark, so a Stop from another thread that sees the run
        // started is never undone here.
        m_cancel = false;
        m_running = true;
    }
    if (m_worker.joinable())
        m_worker.join();  // the previous run has ended: its thread is finishing
    m_total = -1;
    m_inputProgress = m_outputProgress = -1;
    m_taskIndex = 0;
    m_inputIndex = m_outputIndex = 0;
    m_outputCount = task.read ? -1 : ExpectedOutputFiles(jobs);
    m_inputCount = -1;
    std::lock_guard lock(m_mutex);  // the worker begins once m_worker holds it
    m_inRun = true;
    m_worker = std::thread([this, jobs = std::move(jobs), task = std::move(task)]() mutable {
        {
            std::lock_guard begin(m_mutex);
            m_workerId = std::this_thread::get_id();
        }
        if (ReadTask(task, jobs))
            Run(std::move(jobs));
        if (m_released) {
            JoinFinishedThread(std::move(m_worker));
            delete this;
        }
    });
    return S_OK;
}

bool CQVLEditEngine::ReadTask(const TaskToRead& task, std::vector<TaskJob>& jobs)
{
    if (task.read) {
        QString why;
        const HRESULT hr = JobsFromTask(task.text, task.listFile, jobs, &why);
        {
            // The task cannot change while the run is on: what was read is what is set.
            std::lock_guard lock(m_mutex);
            StoreTaskLocked(hr, why, jobs);
        }
        if (FAILED(hr)) {
            // No run began: the refusal is told as its error, and its one stop ends it.
            ReportError(hr, why);
            m_running = false;
            Notify([](ITrimmerObjControlCB* cb) { cb->OnStop(); });
            m_inRun = false;
            return false;
        }
        m_outputCount = ExpectedOutputFiles(jobs);
    }
    SetCodecChoices(jobs, task.decoders, task.encoders);
    return true;
}

HRESULT CQVLEditEngine::Stop()
{
    m_cancel = true;
    return S_OK;
}

void CQVLEditEngine::ReportError(HRESULT code, const QString& text)
{
    Notify([&](ITrimmerObjControlCB* cb) { cb->OnError(code, reinterpret_cast<const WCHAR*>(text.utf16())); });
}

// A warning is no failure: callers that count OnError calls would take it for one.
void CQVLEditEngine::ReportNotice(const QString& text)
{
    {
        std::lock_guard lock(m_mutex);
        m_notice = text;
    }
    Notify([](ITrimmerObjControlCB* cb) { cb->OnNotify(); });
}

void CQVLEditEngine::Run(std::vector<TaskJob> jobs)
{
    Notify([](ITrimmerObjControlCB* cb) { cb->OnStart(); });
    int32_t totalOutputs = 0;
    for (const TaskJob& task : jobs)
        totalOutputs += int32_t(task.outputs.size());
    int32_t done = 0;
    bool endRun = false, toldLast = false;
    CJobRunner writer(m_cancel);
    // Output files, each part of a split counted: the index and count the progress shows.
    int32_t filesBefore = 0, lastParts = 0, currentGuess = 0;
    int32_t learnedFiles = ExpectedOutputFiles(jobs);
    writer.SetPartObserver([&](int32_t part, int32_t parts, const QString& path) {
        lastParts = parts;
        m_outputIndex = filesBefore + part;
        m_outputCount = learnedFiles - currentGuess + parts;
        std::lock_guard lock(m_mutex);
        m_currentOutput = path;
    });
    {
        std::lock_guard lock(m_mutex);
        writer.SetGifSettings(GifSettings {m_common.GifExportMode, m_common.GifFps, m_common.GifMaxFrames, m_common.GifDelay});
    }
    writer.SetEngineFlags(m_flags.load());
    for (size_t t = 0; t < jobs.size() && !endRun; ++t) {
        m_taskIndex = int32_t(t);
        LineUpTextOutputs(jobs[t], m_cancel);
        for (const OutputJob& out : jobs[t].outputs) {
            {
                std::lock_guard lock(m_mutex);
                m_currentOutput = out.path;
                m_currentSource = out.clips.empty() ? QString() : out.clips.front().source;
            }
            m_outputIndex = filesBefore;
            lastParts = 0;
            currentGuess = ExpectedOutputFiles(out);
            m_inputIndex = 0;
            m_inputCount = int32_t(out.clips.size());
            QStringList written;
            const WriteResult r = writer.Run(out, [&](double output, double input, const QString& source, int clip) {
                m_outputProgress = int32_t(output * 100);
                m_inputProgress = int32_t(input * 100);
                m_inputIndex = clip;
                m_total = totalOutputs > 0 ? int32_t((done + output) * 100 / totalOutputs) : -1;
                std::lock_guard lock(m_mutex);
                if (m_currentSource != source)
                    m_currentSource = source;
            }, &written);
            {
                std::lock_guard lock(m_mutex);
                m_outputFiles << written;
            }
            ++done;
            if (out.kind == JobKind::Split && lastParts > 0) {
                // The plan replaces the guess made at the start for this split.
                learnedFiles += lastParts - currentGuess;
                filesBefore += lastParts;
            } else {
                ++filesBefore;
            }
            m_outputCount = std::max(learnedFiles, filesBefore);
            if (!r.warning.isEmpty())
                ReportNotice(r.warning);
            if (r.hr == E_ABORT) {
                endRun = true;  // stopped: no error, OnStop follows
                break;
            }
            if (FAILED(r.hr)) {
                ReportError(r.hr, r.message);
                if (r.hr == E_DISK_FULL) {  // nothing more fits: the run ends here
                    endRun = true;
                    break;
                }
                continue;
            }
        }
        if (!endRun)
            m_total = totalOutputs > 0 ? int32_t(int64_t(done) * 100 / totalOutputs) : 100;
        // The run is over before its last stop is told: the owner may set up the next run the
        // moment it learns of it (a Start from inside the callback is still refused).
        const bool last = endRun || m_cancel || t + 1 == jobs.size();
        if (last) {
            m_running = false;
            toldLast = true;
        }
        Notify([](ITrimmerObjControlCB* cb) { cb->OnStop(); });
        if (last)
            break;
        if (m_cancel)
            endRun = true;
    }
    // The engine outlives this thread (its destructor joins it); only the callback may be gone.
    // After the last stop a new run may already have begun: its mark stays.
    if (!toldLast)
        m_running = false;
    m_inRun = false;
}

HRESULT CreateEditEngine(REFIID riid, void** ppv)
{
    return CreateComponent<CQVLEditEngine>(riid, ppv);
}

bool RegisterEditEngineComponent()
{
    const bool engine = RegisterComponentFactory(
        CLSID_QVLEditEngine, QStringLiteral("QVL_EditEngine.dll"), QStringLiteral("Quorvelan Video Editing Engine"),
        ProgramFileVersion(), []() -> IUnknown* { return static_cast<ITrimmerObjControl*>(new CQVLEditEngine()); });
    const bool keyFrames = RegisterComponentFactory(
        CLSID_QVLKFrManager, QStringLiteral("QVL_KFrManager.ax"), QStringLiteral("Quorvelan Key Frame Manager Filter"),
        ProgramFileVersion(), []() -> IUnknown* { return static_cast<IBaseFilter*>(new CKeyFrameManagerFilter()); });
    const bool formatEncoder = RegisterComponentFactory(
        CLSID_QVLFormatEncoder, QString(), QStringLiteral("Quorvelan Custom Encoder"), ProgramFileVersion(),
        []() -> IUnknown* { return static_cast<IModuleConfig*>(new CQVLFormatEncoder()); });
    const bool silence = RegisterComponentFactory(
        CLSID_QVLSilenceGen, QString(), QStringLiteral("Quorvelan Silence Generator"), ProgramFileVersion(),
        []() -> IUnknown* { return static_cast<IModuleConfig*>(new CQVLSilenceGenerator()); });
    return engine && keyFrames && formatEncoder && silence;
}
