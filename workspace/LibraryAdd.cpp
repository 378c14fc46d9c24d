// Adding files to the media library: the rules a file must pass, the analysing worker, and what
// the user is told of files that did not join.
#include "LibraryAdd.h"

#include <QFileInfo>

#include <algorithm>

#include "core/FileHelpers.h"
#include "core/PathUtils.h"
#include "core/PerfCounters.h"
#include "core/XMLLangTable.h"
#include "media/ByteReading.h"
#include "media/DSUtils.h"
#include "media/IndexFiles.h"
#include "platform/dshow/DShow.h"

// ---- The rules ----

bool IsRefusedDropExtension(const QString& path)
{
    static const char* const kRefused[] = {"IFO", "BUP", "mlmix", "txt", "pdf", "ssp", "inx",
                                           "xtl", "jxtl", "grf", "jpg", "zip", "mpaidx"};
    // The list holds extensions without a dot, and case is ignored, so "TXT" and "txt" are both
    // refused.
    const QString ext = GetFileExtension(path);
    return std::any_of(std::begin(kRefused), std::end(kRefused),
                       [&ext](const char* refused) { return ext.compare(QLatin1String(refused), Qt::CaseInsensitive) == 0; });
}

// Fills either listToLoad or entries, not both. The single-file test has to come before the
// refusal, because ssp, jxtl and xtl are in both lists and would otherwise be skipped instead of
// opened.
DroppedFiles FilterDroppedPaths(const QStringList& paths)
{
    DroppedFiles dropped;
    if (paths.size() == 1) {
        const QString ext = GetFileExtension(paths.front());
        // A project, list or preview project is opened as what it is, not added as media.
        for (const char* list : {"ssp", "jxtl", "xtl", "cue", "pp"})
            if (ext.compare(QLatin1String(list), Qt::CaseInsensitive) == 0) {
                dropped.listToLoad = paths.front();
                return dropped;
            }
    }
    for (const QString& path : paths) {
        // Folders are skipped, not searched for files inside them.
        if (QFileInfo(path).isDir() || IsRefusedDropExtension(path))
            continue;
        // A path that does not exist is the analysis's to refuse, with the others.
        dropped.entries.push_back(MediaFileEntry{path, QString(), 2});
    }
    return dropped;
}

// Puts the front camera files first, then the others in their given order, leaving out a file
// whose partner is already taken. If A is a front file and B's paired name is A, then B, A, C
// becomes A, C. The front files need their own pass, or B would be kept when it is listed before
// A.
std::vector<MediaFileEntry> OrderCameraEntries(const std::vector<MediaFileEntry>& entries)
{
    // The name decides, not the folder: a folder called CAM1 makes no front camera.
    const auto isFront = [](const MediaFileEntry& e) { return QFileInfo(e.m_strPath).fileName().contains(QLatin1String("CAM1")); };
    std::vector<MediaFileEntry> ordered;
    for (const MediaFileEntry& e : entries)
        if (isFront(e))
            ordered.push_back(e);
    for (const MediaFileEntry& e : entries) {
        if (isFront(e))
            continue;
        // A name that comes back unchanged counts as having no partner; without that test a path
        // listed twice could be taken for its own partner.
        const QString partner = GetPairedCameraFileName(e.m_strPath);
        const bool comesWithFront = partner != e.m_strPath &&
                                    std::any_of(ordered.begin(), ordered.end(),
                                                [&partner](const MediaFileEntry& taken) { return taken.m_strPath == partner; });
        if (!comesWithFront)
            ordered.push_back(e);
    }
    return ordered;
}

// Sidecar, subtitle, GPS text and timeline types are refused whatever streams they report; other
// types need at least one video or audio stream.
bool IsLibraryFileType(const CMediaTypeChecker& analysis)
{
    switch (analysis.GetFileType()) {
    case MFT_NONE:
    case MFT_TEXT_SIDE_FILE:
    case MFT_SRT:
    case MFT_SSA:
    case MFT_GPS_TEXT:
    case MFT_TIMELINES:
        return false;
    case MFT_MATROSKA:
        if (analysis.GetMKVFlag())
            return false;
        break;
    default:
        break;
    }
    return analysis.GetVideoStreamCount() > 0 || analysis.GetAudioStreamCount() > 0;
}

// Mode 0 wants an index and mode 2 leaves it to the mpaIndexing option; other modes want none.
// Dropped files carry 2, so the option decides for them.
int32_t WantsIndexFile(int32_t indexMode, bool mpaIndexing)
{
    if (indexMode == 0)
        return 1;
    if (indexMode == 2)
        return mpaIndexing ? 1 : 0;
    return 0;
}

namespace {

std::vector<BYTE> HeaderBytes(const CMediaTypeChecker& analysis)
{
    int32_t length = 0;
    // The first call, without a buffer, only asks for the length; a negative one is treated as
    // empty, and the second call fills the bytes.
    analysis.GetHeaderData(nullptr, &length);
    std::vector<BYTE> bytes(static_cast<size_t>(std::max(length, 0)));
    if (!bytes.empty())
        analysis.GetHeaderData(bytes.data(), &length);
    return bytes;
}

bool IsGpsSubtitleStream(const CMediaTypeChecker& analysis)
{
    // Stream kind 2 is subtitles here, and only the first such stream is looked at; a failed query
    // counts as not GPS.
    CMediaType type;
    return SUCCEEDED(analysis.GetStreamMediaType(2, 0, &type)) && DSUtils::IsGPSDataSubtype(type.subtype);
}

}  // namespace

// Tells whether an added file has the same make-up as the first one. Cheap facts such as type and
// stream counts are compared first, then subtitle and audio formats, and last the details that
// matter for particular video codecs. The first difference ends the comparison with false.
bool CompareMediaContent(const CMediaTypeChecker& added, const CMediaTypeChecker& first)
{
    if (added.GetFileType() != first.GetFileType())
        return false;
    if (added.GetVideoStreamCount() != first.GetVideoStreamCount() || added.GetAudioStreamCount() != first.GetAudioStreamCount())
        return false;
    // For MPEG program and transport streams the subtitles are not compared at all.
    if (!added.IsMPEGPSorTS()) {
        const int32_t subtitles = added.GetSubtitleStreamCount();
        if (subtitles == first.GetSubtitleStreamCount()) {
            for (int32_t i = 0; i < subtitles; ++i) {
                CMediaType a, b;
                added.GetStreamMediaType(2, i, &a);
                first.GetStreamMediaType(2, i, &b);
                if (!(a.subtype == b.subtype))
                    return false;
            }
        } else {
            // Only a GPS track may come or go: the file that has the extra stream carries it.
            const CMediaTypeChecker& carrier = subtitles > 0 ? added : first;
            // With one subtitle stream in the added file and none in the first, the added file is
            // the carrier; the other way round it is the first.
            if (!IsGpsSubtitleStream(carrier))
                return false;
        }
    }
    if (added.GetAudioFormatTag() != first.GetAudioFormatTag() || added.GetVideoFourCC() != first.GetVideoFourCC() ||
        added.GetVideoHeight() != first.GetVideoHeight() || added.GetVideoWidth() != first.GetVideoWidth())
        return false;
    // The audio stream counts were found equal above, so the index is valid for both files.
    for (int32_t i = 0; i < added.GetAudioStreamCount(); ++i) {
        CMediaType a, b;
        added.GetStreamMediaType(1, i, &a);
        first.GetStreamMediaType(1, i, &b);
        // The field comparison needs WAVEFORMATEX on both sides; other pairs are left to the
        // format tag check above.
        if (!(a.formattype == FORMAT_WaveFormatEx) || !(a.formattype == b.formattype))
            continue;
        const auto* wa = a.FormatAs<WAVEFORMATEX>();
        const auto* wb = b.FormatAs<WAVEFORMATEX>();
        // A format block that cannot be read as WAVEFORMATEX counts as a difference.
        if (!wa || !wb || wa->wFormatTag != wb->wFormatTag || wa->nChannels != wb->nChannels ||
            wa->nSamplesPerSec != wb->nSamplesPerSec || wa->nAvgBytesPerSec != wb->nAvgBytesPerSec ||
            wa->wBitsPerSample != wb->wBitsPerSample)
            return false;
    }
    const uint32_t fourCC = added.GetVideoFourCC();
    if (fourCC == MediaBytes::FourCC("WMV1") || fourCC == MediaBytes::FourCC("WMV2") || fourCC == MediaBytes::FourCC("WMV3")) {
        const std::vector<BYTE> a = HeaderBytes(added);
        const std::vector<BYTE> b = HeaderBytes(first);
        // The order of these two tests matters: if the first file has no header data there is
        // nothing to compare with, so two empty headers match, while only the added one being
        // empty does not.
        if (b.empty())
            return true;
        if (a.empty())
            return false;
        // Compared over the shorter one: the codec's private data may carry trailing bytes.
        const size_t n = std::min(a.size(), b.size());
        // With 40 and 44 bytes only the first 40 are compared.
        return std::equal(a.begin(), a.begin() + std::ptrdiff_t(n), b.begin());
    }
    if (fourCC == MediaBytes::FourCC("MPG2"))
        return added.GetFrameRate() == first.GetFrameRate();
    return true;
}

bool IsFileMatchingLibrary(const MediaLibraryList& library, const CMediaTypeChecker& added)
{
    if (library.empty())
        return true;
    const MediaLibraryItem* first = library.front();
    // Two files named as two-camera recordings are accepted by name alone, with no comparison of
    // their content.
    if (IsTwoCameraFileName(first->m_strPath) && IsTwoCameraFileName(added.GetFilePath()))
        return true;
    return CompareMediaContent(added, first->m_MediaInfo);
}

// Detects the file, checks that it has streams and a length, then settles its index file and size.
// The early returns for a failed detection, no streams or no length set only why and leave outcome
// at its initial value. Each way out releases the checker's graph first, while the details read
// from the checker stay in the result for the library record.
LibraryAddAnalysis AnalyseLibraryFile(const MediaFileEntry& entry, const LibraryAddOptions& options)
{
    LibraryAddAnalysis file;
    file.entry = entry;
    const QString& path = entry.m_strPath;
    CMediaTypeChecker& checker = file.analysis;
    checker.SetProfile(options.profile);
    checker.SetPath(options.componentsKey);
    HRESULT hr = S_OK;
    {
        const CPerfScope timed("AppendToMediaLibrary_mtc_Process");
        // Failure can come as the return value or through hr, so both are tested.
        if (FAILED(checker.DetectFileType(path, QString(), 0, &hr, 3)) || FAILED(hr)) {
            checker.ReleaseGraph();
            // A reason found in reading the file itself goes first; the format is blamed only when
            // there is none.
            file.why = MediaFileReadRefusal(path);
            if (file.why == MediaFileRefusal::None)
                file.why = MediaFileRefusal::UnknownFormat;
            return file;
        }
    }
    if (checker.GetVideoStreamCount() == 0 && checker.GetAudioStreamCount() == 0) {
        checker.ReleaseGraph();
        file.why = MediaFileRefusal::NoStream;
        return file;
    }
    if (checker.GetDuration() <= 0) {
        // No length to put on a timeline.
        checker.ReleaseGraph();
        file.why = MediaFileRefusal::NoLength;
        return file;
    }
    // A refused type does not return here: it skips the index work but still gets its size.
    file.outcome = IsLibraryFileType(checker) ? LibraryAddAnalysis::Analysed : LibraryAddAnalysis::Refused;
    if (file.outcome == LibraryAddAnalysis::Analysed && checker.IsMPAFile()) {
        constexpr int32_t kAudioIndex = 1;
        if (!entry.m_strIndexFile.isEmpty()) {
            // A given index is kept whatever its check says.
            file.indexFile = entry.m_strIndexFile;
        } else {
            const MPEG2Helper helper(options.componentsKey, QStringLiteral("dmx<type:MPEG2>_EL__mux<type:MPEG2>_EL__"));
            QString found;
            // An index that was searched for, unlike a given one, must also pass the check that it
            // belongs to this media file.
            if (SUCCEEDED(helper.FindIndexFile(path, found, kAudioIndex)) && !found.isEmpty() &&
                IsIndexFileOfMedia(path, found, kAudioIndex))
                file.indexFile = found;
        }
        file.wantIndex = WantsIndexFile(entry.m_nIndexMode, options.mpaIndexing);
        if (file.wantIndex && !file.indexFile.isEmpty()) {
            HRESULT again = S_OK;
            // The type is read before the graph is released and passed on to the second detection,
            // which opens the file again together with its index.
            const int32_t type = checker.GetFileType();
            checker.ReleaseGraph();
            if (FAILED(checker.DetectFileType(path, file.indexFile, type, &again, 3)) || FAILED(again)) {
                checker.ReleaseGraph();
                // This overrides the Analysed set above: the file was readable alone but not with
                // its index.
                file.outcome = LibraryAddAnalysis::Unreadable;
                file.why = MediaFileRefusal::StreamsUnplayable;
                return file;
            }
        }
    }
    {
        const CPerfScope timed("AppendToMediaLibrary_mtc_DestroyGraph");
        checker.ReleaseGraph();
    }
    file.fileSize = GetFileSize64(path);
    return file;
}

// The caller owns the returned record. Its id is chosen against the library as it stands, so add
// one record before making the next, or both may get the same id.
MediaLibraryItem* MakeLibraryRecord(const LibraryAddAnalysis& file, const MediaLibraryList& library)
{
    auto* record = new MediaLibraryItem;
    record->m_strPath = file.entry.m_strPath;
    record->SetIndexFile(file.indexFile);
    record->m_MediaInfo = file.analysis;
    record->m_nId = GetFreeLibraryItemId(library);
    record->m_llFileSize = file.fileSize;
    record->m_bIndexWanted = file.wantIndex;
    return record;
}

// ---- The worker ----

CLibraryAddWorker::CLibraryAddWorker(std::vector<MediaFileEntry> entries, Analyser analyser, Receiver onAnalysed,
                                     std::function<void()> onEnd, QObject* parent)
    : QObject(parent), m_Entries(std::move(entries)), m_fnAnalyse(std::move(analyser)), m_fnReceive(std::move(onAnalysed)),
      m_fnEnd(std::move(onEnd))
{
}

// Raises the flag before the members are destroyed. Analyse tests it between files, so an analysis
// already under way still runs to its end.
CLibraryAddWorker::~CLibraryAddWorker()
{
    m_bCancel = true;
}

void CLibraryAddWorker::Start()
{
    // The number is taken once per start and goes with each delivery of that run.
    const uint64_t generation = m_worker.NextGeneration();
    m_worker.Post([this, generation](const std::atomic<bool>& cancel) { Analyse(generation, cancel); });
}

// Runs as the posted job and handles one file at a time. The camera ordering can leave files out,
// so the receiver may be called fewer times than there were entries.
void CLibraryAddWorker::Analyse(uint64_t generation, const std::atomic<bool>& cancel)
{
    for (const MediaFileEntry& entry : OrderCameraEntries(m_Entries)) {
        if (m_bCancel || cancel)
            return;
        // The record is made where the library lives: the worker only hands the analysis over.
        auto file = std::make_shared<const LibraryAddAnalysis>(m_fnAnalyse(entry));
        // The shared pointer keeps the analysis alive until the delivered call has run, and
        // copying the lambda does not copy the analysis.
        m_worker.Deliver(this, generation, [this, file] { m_fnReceive(*file); });
    }
    // A cancelled run ends without calling m_fnEnd, so the end callback means that all files were
    // gone through.
    if (!m_bCancel && !cancel)
        m_worker.Deliver(this, generation, [this] { m_fnEnd(); });
}

// ---- What the user is told ----

QString FilesNotAddedMessage(const std::vector<LibraryAddAnalysis>& files)
{
    // Files refused for their kind share this text; for the others the text is looked up from why.
    const QString kindRefused = Lang("spl_err_library_file_type", "The media library does not take files of this kind.");
    if (files.size() == 1) {
        const LibraryAddAnalysis& file = files.front();
        return file.outcome == LibraryAddAnalysis::Refused ? file.entry.m_strPath + QStringLiteral("\n\n") + kindRefused
                                                          : MediaFileRefusalMessage(file.entry.m_strPath, file.why);
    }
    QString text = Lang("spl_err_library_files_not_added", "These files were not added to the media library:");
    // Each file adds a blank line, its path and the reason on the next line; an empty list would
    // give the heading alone.
    for (const LibraryAddAnalysis& file : files)
        text += QStringLiteral("\n\n") + file.entry.m_strPath + QLatin1Char('\n') +
                (file.outcome == LibraryAddAnalysis::Refused ? kindRefused : MediaFileRefusalText(file.why));
    return text;
}
