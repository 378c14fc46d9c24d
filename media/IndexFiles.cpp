/*
 * Finds, checks and opens the index files that belong to media files, and picks writable places
 * for new ones. MakeIndexFilePath supplies the candidate names, beside the media or in the user's
 * Index folder; searching tests them with CheckIndexFile, creating tests them with IsFileWritable.
 * An index records its media's name, which ResolveIndexedMediaPath turns into a path before it is
 * used. Failures to open go to the log and to one process-wide notice function, guarded by a
 * mutex.
 */
#include "IndexFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <unistd.h>

#include "core/ComponentFactory.h"
#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "platform/dshow/MediaIndexFile.h"
#include "platform/shell/ShellFolders.h"
#include "project/XTLParser.h"

namespace {

// Accepts drive letters and backslash shares as well as Unix paths, so ResolveIndexedMediaPath
// returns those names unchanged.
bool IsAbsoluteRecordedName(const QString& name)
{
    return (name.size() >= 2 && name[1] == u':') || name.startsWith(QLatin1String("\\\\")) ||
           name.startsWith(QLatin1String("//")) || name.startsWith(u'/');
}

} // namespace

// Clears the old state first, so a failed call leaves the object closed and without streams.
HRESULT CIndex::Open(const QString& indexPath, QString* why)
{
    m_bOpen = false;
    m_strMediaName.clear();
    m_index.reset();
    m_streams.clear();
    std::shared_ptr<const mediaindex::MediaIndex> index = mediaindex::LoadMediaIndex(indexPath, why);
    if (!index)
        return E_FAIL;
    for (const mediaindex::IndexStream& st : index->streams)
        m_streams.push_back({st.number, st.type == 0 ? QString::fromUtf16(kIndexVideoStreamType)
                                                     : QStringLiteral("{00000000-0000-0000-0000-000000000000}")});
    m_bOpen = true;
    // The name must be copied before the next line, which moves the pointer away and leaves index
    // null.
    m_strMediaName = index->media;
    m_index = std::move(index);
    return S_OK;
}

// A lone stream is returned whatever its type and n. Otherwise video streams are counted from the
// back: with video, other, video, n = 0 gives the third, 1 the first and 2 null. The pointer is
// into m_streams, so it does not survive another Open.
const CIndexStream* CIndex::GetStream(int32_t n) const
{
    if (m_streams.empty())
        return nullptr;
    if (m_streams.size() == 1)
        return &m_streams[0];
    const QString wanted = QString::fromUtf16(kIndexVideoStreamType);
    for (auto it = m_streams.rbegin(); it != m_streams.rend(); ++it)
        if (it->typeText.compare(wanted, Qt::CaseInsensitive) == 0 && n-- == 0)
            return &*it;
    return nullptr;
}

CIndexEx::CIndexEx(const QString& indexPath, HRESULT& hr)
{
    hr = Open(indexPath);
}

QString IndexExtension(int32_t kind)
{
    return kind == INDEX_KIND_MPA ? QStringLiteral(".mpaidx") : QStringLiteral(".mlmix");
}

// Creates the folder if needed; an empty result means there is no place for it.
QString GetIndexFolder()
{
    const QString data = GetUserDataFolder();
    if (data.isEmpty())
        return QString();
    const QString folder = data + QStringLiteral("/Index");
    return CreateDirectoryTree(folder) ? folder : QString();
}

// Beside "/v/a.mpg" this gives "/v/a.mpg.mlmix", or "/v/a.mlmix" with the extension stripped. The
// result is empty when the Index folder is wanted but unavailable.
QString MakeIndexFilePath(const QString& mediaPath, bool inIndexFolder, bool stripExtension, int32_t kind)
{
    const QFileInfo info(mediaPath);
    const QString name = stripExtension ? GetFileNamePart(mediaPath, true) : info.fileName();
    if (!inIndexFolder) {
        const QString folder = GetFileFolder(mediaPath);
        return folder + name + IndexExtension(kind);
    }
    const QString folder = GetIndexFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + name + IndexExtension(kind);
}

bool IsMlmixFile(const QString& path)
{
    return path.endsWith(QLatin1String(".mlmix"), Qt::CaseSensitive);
}

// A relative name is looked up beside the index, so the pair can be moved together: "old\a.mpg"
// recorded in "/v/a.mlmix" gives "/v/a.mpg".
QString ResolveIndexedMediaPath(const QString& indexPath, const QString& mediaName)
{
    if (IsAbsoluteRecordedName(mediaName))
        return mediaName;
    // A recorded folder part is dropped whichever separator it used.
    const qsizetype cut = std::max(mediaName.lastIndexOf(u'/'), mediaName.lastIndexOf(u'\\'));
    return GetFileFolder(indexPath) + mediaName.mid(cut + 1);
}

// E_NOTIMPL stands for an unusable index. An INDEX_KIND_MPA file only has to be non-empty; other
// kinds must load, offer a stream and name a media file that exists and is not empty.
HRESULT CheckIndexFile(const MPEG2Helper&, const QString& indexPath, int32_t kind)
{
    if (GetFileSize64(indexPath) <= 0)
        return E_NOTIMPL;
    if (kind == INDEX_KIND_MPA)
        return S_OK;
    HRESULT hr = E_FAIL;
    const CIndexEx index(indexPath, hr);
    if (FAILED(hr))
        return E_NOTIMPL;
    const QString media = ResolveIndexedMediaPath(indexPath, index.GetMediaName());
    if (GetFileSize64(media) <= 0 || !index.GetStream(0))
        return E_NOTIMPL;
    return hr;
}

// Returns S_OK even when nothing is found, so test foundPath. Names beside the media win over the
// Index folder, and full names over stripped ones.
HRESULT MPEG2Helper::FindIndexFile(const QString& mediaPath, QString& foundPath, int32_t kind) const
{
    foundPath.clear();
    const QString candidates[] = {
        MakeIndexFilePath(mediaPath, false, false, kind), MakeIndexFilePath(mediaPath, false, true, kind),
        MakeIndexFilePath(mediaPath, true, false, kind), MakeIndexFilePath(mediaPath, true, true, kind)};
    for (const QString& candidate : candidates)
        if (!candidate.isEmpty() && QFileInfo::exists(candidate) && CheckIndexFile(*this, candidate, kind) == S_OK) {
            foundPath = candidate;
            break;
        }
    return S_OK;
}

namespace {

std::mutex g_noticeLock;
IndexFailureNotice g_notice;  // guarded by g_noticeLock

void TellIndexFailure(const QString& text, const QString& caption)
{
    IndexFailureNotice notice;
    {
        // The notice is copied under the lock and called outside it, so it may itself call
        // SetIndexFailureNotice without a deadlock.
        std::lock_guard lock(g_noticeLock);
        notice = g_notice;
    }
    if (notice)
        notice(text, caption);
}

} // namespace

void SetIndexFailureNotice(IndexFailureNotice notice)
{
    std::lock_guard lock(g_noticeLock);
    g_notice = std::move(notice);
}

// The only caller opens an index that the check before it has just read, so a failure here
// means the file changed in between.
HRESULT MPEG2Helper::OpenIndexFile()
{
    QString reason;
    const HRESULT hr = m_Reader.Open(m_strIndexPath, &reason);
    const QString readFailed = GetLanguageString(QStringLiteral("spl_err_read_index_file"), QStringLiteral("Unable to read Index file"));
    const QString error = GetLanguageString(QStringLiteral("spl_err_error"), QStringLiteral("Error"));
    if (FAILED(hr)) {
        const bool opened = QFileInfo::exists(m_strIndexPath);
        const QString text = opened ? readFailed : QStringLiteral("Unable to open Index file");
        g_Logger.Write(QStringLiteral("%1: %2 (%3)\r\n").arg(text, m_strIndexPath, reason));
        TellIndexFailure(text, opened ? error : QStringLiteral("Error"));
        return hr;
    }
    m_strMediaName = ResolveIndexedMediaPath(m_strIndexPath, m_Reader.GetMediaName());
    // A missing stream is reported, but the result stays a success and m_strMediaName is already
    // set.
    if (!m_Reader.GetStream(0)) {
        g_Logger.Write(QStringLiteral("%1: %2 (no stream)\r\n").arg(readFailed, m_strIndexPath));
        TellIndexFailure(readFailed, error);
    }
    return hr;
}

// Mode 1 asks only that both files have a readable write time. Other modes compare the times
// first, which spares loading the index when they differ.
bool IsIndexFileOfMedia(const QString& mediaPath, const QString& indexPath, int32_t mode)
{
    QDateTime mediaTime, indexTime;
    if (!GetFileWriteTime(mediaPath, mediaTime) || !GetFileWriteTime(indexPath, indexTime))
        return false;
    if (mode == 1)
        return true;
    // The engine gives an index its media file's write time.
    if (mediaTime != indexTime)
        return false;
    MPEG2Helper helper(GetComponentsKeyPath(GUID_ProductComponents), QString());
    if (!IsMlmixFile(indexPath) || FAILED(CheckIndexFile(helper, indexPath, INDEX_KIND_MPEG2)))
        return false;
    helper.m_strIndexPath = indexPath;
    const QString recorded = SUCCEEDED(helper.OpenIndexFile()) ? helper.m_strMediaName : QString();
    // Names are compared without their folders, so a moved pair still matches; letter case counts.
    return !recorded.isEmpty() && IsIndexFresh(helper.m_Reader, mediaPath) && GetFileNamePart(recorded, false) == GetFileNamePart(mediaPath, false);
}

bool IsIndexFresh(const CIndex& index, const QString& mediaPath)
{
    return index.IsOpen() && mediaindex::RecordsFileAsItIs(*index.GetIndex(), mediaPath);
}

// An existing file needs write permission itself. For a new one the folder must already exist and
// allow both writing and searching, which creating an entry requires.
bool IsFileWritable(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isDir())
        return false;
    // access() asks the kernel (permissions, read-only mounts) without touching the file.
    if (info.exists())
        return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    const QString folder = info.absolutePath();
    return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// Each choice is compared with the media's absolute path so that the index cannot overwrite its
// own source. On failure failedPath gets the last place tried, which is empty if there is no Index
// folder.
QString ChooseIndexTarget(const QString& mediaPath, const QString& givenPath, int32_t kind, QString* failedPath)
{
    const QString media = QFileInfo(mediaPath).absoluteFilePath();
    if (!givenPath.isEmpty() && IsFileWritable(givenPath) && QFileInfo(givenPath).absoluteFilePath() != media)
        return givenPath;
    QStringList tries;
    if (kind != INDEX_KIND_MPA)
        tries << MakeIndexFilePath(mediaPath, false, false, kind);
    tries << MakeIndexFilePath(mediaPath, true, false, kind);
    for (const QString& path : tries)
        if (!path.isEmpty() && IsFileWritable(path) && QFileInfo(path).absoluteFilePath() != media)
            return path;
    if (failedPath)
        *failedPath = tries.constLast();
    return QString();
}

QString CannotCreateFileMessage(const QString& path)
{
    return GetLanguageString(QStringLiteral("spl_cantcreatefile"), QStringLiteral("Quorvelan Fraxilon cannot create file:")) + u'\n' + path +
           u'\n' + GetLanguageString(QStringLiteral("spl_diskfull"), QStringLiteral("May be the disk is full, write-protected, or damaged.")) +
           u'\n' + GetLanguageString(QStringLiteral("spl_choosepath"), QStringLiteral("Please, choose other file path."));
}

QString CannotCreateFileCaption()
{
    return QStringLiteral("Quorvelan Fraxilon");
}

// Makes one timeline per media file, each with a single group, task, track and clip. It stops at
// the first file without a writable index place, leaving doc partly filled.
bool BuildIndexingTasks(const QStringList& mediaFiles, QVL_TimeLines& doc, QString* failedPath)
{
    if (mediaFiles.isEmpty())
        return false;
    doc = QVL_TimeLines();
    doc.version = 2;
    doc.timelines.resize(size_t(mediaFiles.size()));
    for (qsizetype j = 0; j < mediaFiles.size(); ++j) {
        QString index = mediaFiles[j] + QStringLiteral(".mlmix");
        if (!IsFileWritable(index)) {
            index = MakeIndexFilePath(mediaFiles[j], true, false, INDEX_KIND_MPEG2);
            // An unavailable Index folder gives an empty path, which IsFileWritable rejects.
            if (!IsFileWritable(index)) {
                if (failedPath)
                    *failedPath = index;
                return false;
            }
        }
        QVL_TimeLineGroup group;
        group.AllocTasks(1);
        group.tasks[0].type = QVL_TASK_INDEXATION;
        group.output = index;
        group.AllocTracks(1);
        group.tracks[0].AllocClips(1);
        group.tracks[0].clips[0].src = mediaFiles[j];
        doc.timelines[size_t(j)].groups.push_back(group);
    }
    return true;
}

// failedPath is set only when no index place was found; an empty list or a failed write returns
// false and leaves it alone.
bool WriteIndexingTaskList(const QString& taskListPath, const QStringList& mediaFiles, QString* failedPath)
{
    QVL_TimeLines doc;
    if (!BuildIndexingTasks(mediaFiles, doc, failedPath))
        return false;
    CXTLParser parser;
    return SUCCEEDED(parser.WriteXTL(taskListPath, doc, nullptr, true));
}
