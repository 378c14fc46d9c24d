/*
 * Turns the listed files into the engine's task document and runs the engine over it.
 * BuildSplitTasks makes one timeline per file. CSplitRun::Start creates the engine, writes the
 * document to a temporary file and waits for the host to let go of the preview before StartEngine
 * begins. From then on the signals of m_run drive the object: the timer polls progress, and stops
 * advance the input index until EndRun reports the result. ReleaseEngine is the common end of
 * failed starts, finished runs and destruction, and may be called repeatedly.
 */
#include "SplitRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <algorithm>

#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "platform/com/BStr.h"
#include "platform/com/Variant.h"
#include "project/XTLParser.h"
#include "DialogProgress.h"
#include "saving/EngineConnection.h"
#include "saving/SaveCommands.h"

namespace {

// Given to the progress window and compared again in OnStopped, which advances to the next file
// only while the window still shows this operation.
constexpr int kOperationSplit = 13;
constexpr int kTimerMs = 100;

QString FolderOf(const QString& path)
{
    return QFileInfo(path).path();
}

bool IsSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

} // namespace

// Equal names in different folders would collide in one output folder. The comparison is
// case-sensitive, so "A.mp4" and "a.mp4" count as different.
bool HasDuplicateSplitNames(const QStringList& paths)
{
    QSet<QString> seen;
    for (const QString& p : paths) {
        const QString name = GetFileNamePart(p, false);
        if (seen.contains(name))
            return true;
        seen.insert(name);
    }
    return false;
}

QString CommonSplitFolder(const QStringList& paths)
{
    if (paths.isEmpty())
        return {};
    // Starts with the first path and shortens it to the part shared with each of the others.
    QString common = paths.front();
    for (const QString& p : paths) {
        qsizetype n = 0;
        while (n < common.size() && n < p.size() && common[n] == p[n])
            ++n;
        common.truncate(n);
    }
    // Shared characters may end inside a folder name: "/v/day1/a.mp4" and "/v/day2/a.mp4" share
    // "/v/day", which is cut back to "/v". The result has no closing separator.
    for (qsizetype i = common.size() - 1; i >= 0; --i)
        if (IsSeparator(common[i]))
            return common.left(i);
    return common;
}

QVL_TimeLines BuildSplitTasks(const SplitTaskInput& in, QString* outputFolder)
{
    QVL_TimeLines doc;
    doc.version = 2;
    // Without files the document holds just its version, and outputFolder is not written.
    if (in.files.empty())
        return doc;
    const SplitFileEntry& first = in.files.front();
    const QString chosenBase = GetFileNamePart(in.output.path, true);
    // The name counts as the user's own when it differs from the first file's name with an
    // underscore: for "clip.mp4" that is "clip_". This selects the mask further down.
    const bool customName = chosenBase != GetFileNamePart(first.path, true) + u'_';
    const QString runFolder = FolderOf(in.output.path);
    if (outputFolder)
        *outputFolder = runFolder;
    QStringList paths;
    for (const SplitFileEntry& e : in.files)
        paths << e.path;
    const bool mirrored = HasDuplicateSplitNames(paths);
    const QString common = mirrored ? CommonSplitFolder(paths) : QString();

    QSet<QString> usedOutputs;
    for (size_t i = 0; i < in.files.size(); ++i) {
        const SplitFileEntry& file = in.files[i];
        const bool sameType = file.fileType == first.fileType;
        // The writer was chosen for the first file's type; files of another type keep writer 0 and
        // their own extension.
        const bool writerApplies = in.output.writer != 0 && sameType;
        QVL_TimeLineGroup group;
        group.out_type = 0;

        group.outdir = runFolder;
        if (mirrored) {
            // The file's folder below the common one, kept as it is: on this system ':' is
            // an ordinary character of a folder name.
            const QString relative = FolderOf(file.path).mid(common.size());
            // With "/out" as the run folder and "/v" in common, "/v/day1/a.mp4" gives
            // "/out//day1", which cleanPath turns into "/out/day1". A file directly in the common
            // folder goes to "/out" itself.
            group.outdir = QDir::cleanPath(runFolder + u'/' + relative);
        }

        const QString ext = GetFileExtension(file.path);
        QString output = writerApplies ? in.output.path
                                       : QDir(runFolder).filePath(ext.isEmpty() ? chosenBase : chosenBase + u'.' + ext);
        // Files of one type would all name the chosen path: each keeps a name of its own.
        for (int n = int(i) + 1; usedOutputs.contains(output); ++n) {
            // With "show.mp4" chosen and three files of one type, the second becomes "show_2.mp4"
            // and the third "show_3.mp4". The number starts at the file's place in the list and
            // grows until the name is free.
            const QString outExt = GetFileExtension(output);
            const QString title = chosenBase + QStringLiteral("_%1").arg(n);
            output = QDir(FolderOf(output)).filePath(outExt.isEmpty() ? title : title + u'.' + outExt);
        }
        usedOutputs.insert(output);
        group.output = output;

        if (in.output.maskFromPrefs) {
            group.outmask = in.output.mask;
            // Without the source name in the mask, the fragments of all files share one pattern.
            // The counter therefore starts at 1 for the first file and goes on from the previous
            // one for the others.
            if (!group.outmask.contains(QStringLiteral("[source]")) && HasCounterToken(group.outmask))
                group.outmask = AddCounterStart(group.outmask, i == 0 ? QStringLiteral("1") : QStringLiteral("prev_increment"));
        } else if (customName) {
            // For "show" the first file gets "show[n:4,n_start=1]" and later ones
            // "show[n:4,n_start=prev_increment]", again one numbering across all files.
            group.outmask = chosenBase + QStringLiteral("[n:4,") + QStringLiteral("n_start") +
                            (i == 0 ? QStringLiteral("=1]") : QStringLiteral("=") + QStringLiteral("prev_increment") + u']');
        } else {
            // Here each file's own name leads the mask, as in "clip_[n:4]", so no start value is
            // given.
            group.outmask = GetFileNamePart(file.path, true) + QStringLiteral("_[n:4]");
        }

        if (writerApplies)
            group.out_type = in.output.writer;

        QVL_TimeLineTask task;
        task.type = QVL_TASK_AUTOSPLIT;
        // The time format tells the engine how to read the value, so the two must be set together.
        // Any kind other than size or parts is treated as a duration.
        switch (in.settings.nType) {
        case SPLIT_BY_SIZE:
            task.value = in.settings.llSize;
            task.time_format = QVL_TIME_BYTES;
            break;
        case SPLIT_BY_PARTS:
            task.value = int64_t(in.settings.nParts);
            task.time_format = QVL_TIME_PARTS;
            break;
        default:
            task.value = in.settings.llTime;
            task.time_format = QVL_TIME_100NS;
            break;
        }
        group.tasks.push_back(task);

        QVL_TimeLineTrack track;
        track.flags = 0;
        QVL_TimeLineClip clip;
        clip.src = file.path;
        clip.index = file.indexPath;
        clip.time_format = QVL_TIME_POSITION;
        clip.start = QVL_POSITION_BEGIN;
        clip.stop = QVL_POSITION_END;
        track.clips.push_back(clip);
        // After the clip: the choice may depend on the file the track reads.
        if (in.applyStreams)
            in.applyStreams(track);
        // Files of the first file's type take the streams of its chosen type with its writer.
        if (writerApplies)
            engine::KeepStreamMode(track, in.output.kind, engine::TypeStreamsOfMode(in.output.streams, in.output.kind));
        // Moved in only after the stream choices above, which work on the local track.
        group.tracks.push_back(std::move(track));

        QVL_TimeLine timeline;
        timeline.groups.push_back(std::move(group));
        doc.timelines.push_back(std::move(timeline));
    }
    return doc;
}

CSplitRun::CSplitRun(ISplitRunHost* host, CWnd* owner, QObject* parent)
    : QObject(parent), m_pHost(host), m_pOwner(owner)
{
    // Lets the result travel through queued connections, which need a registered type.
    qRegisterMetaType<SplitRunResult>();
    m_run.SetProgressInterval(kTimerMs);
    connect(&m_run, &CEngineRun::progressDue, this, &CSplitRun::OnProgressTimer);
    connect(&m_run, &CEngineRun::started, this, [this] { m_pHost->ClearEngineError(); });
    connect(&m_run, &CEngineRun::error, this, [this](HRESULT code, const QString& text) {
        g_Logger.Write("CSplitRun engine error\n");
        m_pHost->SetEngineError(code, text);
    });
    connect(&m_run, &CEngineRun::stopped, this, &CSplitRun::OnStopped);
    m_fnFactory = [](ComPtr<ITrimmerObjControl>& out) {
        ITrimmerObjControl* raw = nullptr;
        CComponentRequest request;
        request.Init(GUID_QVLComponents, CLSID_QVLEditEngine, IID_ITrimmerObjControl);
        CComponentResult result(&raw);
        const HRESULT hr = CreateComponentObject(request, result);
        // A success code without an object is turned into a failure, so callers need not test for
        // that pair.
        if (FAILED(hr) || !raw)
            return FAILED(hr) ? hr : E_FAIL;
        // Attach takes over the reference the factory already counted; adding another would leak
        // the engine.
        out = ComPtr<ITrimmerObjControl>::Attach(raw);
        return S_OK;
    };
}

CSplitRun::~CSplitRun()
{
    // A run still going is stopped; its callback finds nobody afterwards.
    if (m_bStarted)
        m_run.Stop();
    // Also needed when the engine never started: a run still waiting for the preview already holds
    // a task file and a progress window.
    ReleaseEngine();
}

QString CSplitRun::StartErrorText(HRESULT hr)
{
    // The code is printed as unsigned, so E_FAIL reads "HRESULT: 0x80004005".
    return GetLanguageString(QStringLiteral("spl_err_error"), QStringLiteral("Error")) + QStringLiteral(" ( ") +
           engine::SystemErrorText(hr) + QStringLiteral(" HRESULT: 0x%1").arg(uint32_t(hr), 2, 16, QLatin1Char('0')) +
           QStringLiteral(" ).");
}

HRESULT CSplitRun::CreateTrimmerObject()
{
    ReleaseEngine();
    ComPtr<ITrimmerObjControl> control;
    HRESULT hr = m_fnFactory ? m_fnFactory(control) : E_FAIL;
    if (FAILED(hr) || !control)
        return FAILED(hr) ? hr : E_FAIL;
    ComPtr<IModuleConfig> config;
    // Both interfaces are held in locals until they are known to exist, so the members are set
    // together or not at all.
    if (FAILED(control.As(IID_IModuleConfig, config)) || !config)
        return E_NOINTERFACE;
    m_pControl = control;
    m_pConfig = config;
    // The engine's list covers the task that just stopped: every task's names are collected.
    // config is the engine's own, alive while it calls back.
    m_run.SetStopReader([config = m_pConfig.Get()] { return ReadEngineOutputFiles(config); });
    // From here a failure returns with the members already set; Start cleans up by way of its fail
    // helper.
    hr = m_pControl->SetCallback(m_run.Callback());
    if (FAILED(hr))
        return hr;
    const std::pair<const GUID*, QString> strings[] = {
        {&EEP_ProfileString, m_pHost->EngineProfile()},
        {&EEP_ComponentsKey, m_pHost->ComponentsKey()},
        {&EEP_WorkFolder, m_pHost->WorkFolder()},
    };
    for (const auto& [id, text] : strings) {
        CVariant v(text);
        m_pConfig->SetValue(id, &v);
    }
    return S_OK;
}

bool CSplitRun::Start(const QVL_TimeLines& tasks, int inputCount, const QString& outputFolder)
{
    m_strStartError.clear();
    m_hrStart = S_OK;
    // A refused start leaves the error text empty and the code at S_OK, which sets it apart from a
    // start that failed.
    if (inputCount <= 0 || IsRunning())
        return false;
    // Callers finish the text before this runs, because ReleaseEngine clears m_strTaskFile, which
    // some of the messages name.
    auto fail = [&](HRESULT hr, const QString& text) {
        m_hrStart = hr;
        m_strStartError = text;
        ReleaseEngine();
        return false;
    };
    HRESULT hr = CreateTrimmerObject();
    if (FAILED(hr))
        return fail(hr, StartErrorText(hr));
    m_strOutputFolder = outputFolder;
    m_strTaskFile = m_pHost->MakeTempFileName();
    CXTLParser writer;
    hr = writer.WriteXTL(m_strTaskFile, tasks, nullptr, true);
    if (FAILED(hr))
        return fail(hr, StartErrorText(hr) + u'\n' + m_strTaskFile);
    // Mirrored sub-folders do not exist yet; the engine writes into existing folders only.
    for (const QVL_TimeLine& t : tasks.timelines)
        for (const QVL_TimeLineGroup& g : t.groups)
            if (!g.outdir.isEmpty() && !QDir().mkpath(g.outdir))
                return fail(E_ACCESSDENIED, StartErrorText(E_ACCESSDENIED) + u'\n' + g.outdir);
    // The engine is given only the path of the task file, so the file has to be complete by now.
    CVariant file(m_strTaskFile);
    m_pConfig->SetValue(&EEP_TaskListFile, &file);
    m_pConfig->CommitChanges(nullptr);

    // The engine may stop before Start returns: its stops are queued and served after Start.
    m_nPolls = 0;
    // Created here but shown by StartEngine, so a start that fails while the preview closes never
    // shows it.
    m_pProgress = std::make_unique<CDialogProgress>(m_pOwner, kOperationSplit);
    m_pProgress->StartOperation(kOperationSplit);
    m_nInputCount = inputCount;
    m_pProgress->SetInputCount(inputCount);
    m_pProgress->SetTrimmerObjControl(m_pControl.Get());

    // The engine opens the sources only once the preview has closed them.
    m_bReleasing = true;
    // The host may call back before ReleasePreview returns. A failure is then reported by Start's
    // return value, and startFailed is kept for callbacks that come later.
    m_bInStart = true;
    // Numbers this run, so that a late callback of an earlier one cannot start the engine for it.
    const int run = ++m_nRun;
    QPointer<CSplitRun> self(this);
    m_pHost->ReleasePreview([self, run] {
        // The object may be gone, a newer run may have begun, or ReleaseEngine may have cleared
        // m_bReleasing in the meantime; in each case the callback is out of date.
        if (!self || self->m_nRun != run || !self->m_bReleasing)
            return;
        if (!self->StartEngine() && !self->m_bInStart)
            emit self->startFailed(self->m_strStartError);
    });
    m_bInStart = false;
    // True also while the preview is still closing: the run is under way although the engine has
    // not started.
    return m_bStarted || m_bReleasing;
}

bool CSplitRun::StartEngine()
{
    m_bReleasing = false;
    const HRESULT hr = m_run.Start(m_pControl.Get());
    if (FAILED(hr)) {
        m_hrStart = hr;
        m_strStartError = StartErrorText(hr);
        // Drops the progress window and the task file as well, so nothing below the failure branch
        // may run after it.
        ReleaseEngine();
        // The preview was let go of for this run; it comes back although nothing ran.
        m_pHost->RebuildPreview();
        return false;
    }
    // OnStopped ignores stops until this is set.
    m_bStarted = true;
    m_pProgress->ShowModeless();
    m_pProgress->show();
    // Stays -1 when the engine cannot tell the number of outputs.
    int32_t count = -1;
    CVariant v;
    if (SUCCEEDED(m_pConfig->GetValue(&EEP_OutputCount, &v)))
        count = v.lVal;
    m_pProgress->SetOutputCount(count);
    return true;
}

void CSplitRun::OnStopped(const EngineRunState& state)
{
    // A stop that arrives after ReleaseEngine finds no run to advance or end.
    if (!m_bStarted || !m_pProgress)
        return;
    CDialogProgress& progress = *m_pProgress;
    // The engine stops once per file, but a full disk ends its run at that file, and a task it
    // could not read ends it before any start: no other stop follows either.
    const bool engineEnded = !state.started || state.hr == E_DISK_FULL;
    if (!engineEnded && !progress.IsCancelled() && !state.stopAsked && progress.GetOperation() == kOperationSplit &&
        progress.GetInputIndex() + 1 != m_nInputCount) {
        // With three inputs, the stops at index 0 and 1 only move on, and the one at index 2 ends
        // the run. A file that failed for a reason other than a full disk moves on too, so the
        // remaining files are still split.
        progress.SetInputIndex(progress.GetInputIndex() + 1);
        return;
    }
    EndRun();
}

void CSplitRun::OnProgressTimer()
{
    // A timer tick may still arrive after the engine was released.
    if (!m_pControl || !m_pProgress)
        return;
    ++m_nPolls;
    CDialogProgress& p = *m_pProgress;
    int32_t total = 0;
    const HRESULT hr = m_pControl->GetProgress(&total);
    // E_NOINTERFACE is handled like a success, and a total of -1 leaves the bar where it is. Other
    // failures set it back to 0.
    if (SUCCEEDED(hr) || hr == E_NOINTERFACE) {
        if (total != -1)
            p.SetTotalProgress(total);
    } else {
        p.SetTotalProgress(0);
    }
    CVariant out;
    // bstrVal may be read only when the variant really holds a string; otherwise the last text
    // stays on show.
    if (SUCCEEDED(m_pConfig->GetValue(&EEP_OutputFile, &out)) && out.vt == VT_BSTR)
        p.SetOutputFileText(GetFileNamePart(QStringFromBStr(out.bstrVal), false));
    CVariant src;
    if (SUCCEEDED(m_pConfig->GetValue(&EEP_SourceFile, &src)) && src.vt == VT_BSTR)
        p.SetInputFileText(GetFileNamePart(QStringFromBStr(src.bstrVal), false));
    CVariant in;
    if (SUCCEEDED(m_pConfig->GetValue(&EEP_InputProgress, &in)))
        p.SetInputProgress(in.lVal);
    CVariant op;
    if (SUCCEEDED(m_pConfig->GetValue(&EEP_OutputProgress, &op)))
        p.SetOutputProgress(op.lVal);
    CVariant index;
    // Unlike the values above, the index and count are set on every tick, falling back to 0 and
    // -1.
    p.SetOutputIndex(SUCCEEDED(m_pConfig->GetValue(&EEP_OutputIndex, &index)) ? index.lVal : 0);
    CVariant count;
    p.SetOutputCount(SUCCEEDED(m_pConfig->GetValue(&EEP_OutputCount, &count)) ? count.lVal : -1);
}

void CSplitRun::EndRun()
{
    m_pHost->RestoreFromTray();
    SplitRunResult r;
    // Everything the result needs from the progress window and from m_run is read before
    // ReleaseEngine, which destroys the one and detaches the other.
    r.cancelled = m_pProgress->IsCancelled();
    r.showFinish = !r.cancelled && m_pHost->GetLastEngineError() == S_OK;
    // A cancelled run closes its window too, or the dialog under it stays disabled.
    m_pProgress->FinishRun(r.cancelled ? 0 : 1);
    r.elapsedMs = m_pProgress->GetElapsed();
    if (!r.cancelled)
        m_pHost->ShowEngineError();
    r.outputs = m_run.State().outputs;
    // The engine lets go of the sources before the preview opens them again, the reverse of the
    // order in Start.
    ReleaseEngine();
    m_pHost->RebuildPreview();
    // Sent with the engine already released, so a receiver finds the run over.
    emit runEnded(r);
    if (!r.cancelled)
        m_pHost->OnFinishOperation();
}

void CSplitRun::ReleaseEngine()
{
    // The links are cut from both sides before the interfaces go, so a late call of the engine no
    // longer reaches this object.
    m_run.Detach();
    if (m_pControl)
        m_pControl->SetCallback(nullptr);
    m_pConfig = nullptr;
    m_pControl = nullptr;
    if (m_pProgress) {
        // The progress window was handed the control as well and must give it up before it is
        // destroyed.
        m_pProgress->ReleaseTrimmerObjControl();
        m_pProgress->hide();
        m_pProgress.reset();
    }
    m_bStarted = false;
    // Also calls off a run still waiting for the preview: its callback tests this flag.
    m_bReleasing = false;
    if (!m_strTaskFile.isEmpty()) {
        // Removed after the engine is released, since the engine reads it. Clearing the name keeps
        // a second call from removing anything.
        QFile::remove(m_strTaskFile);
        m_strTaskFile.clear();
    }
}
