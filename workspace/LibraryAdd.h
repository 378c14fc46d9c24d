#pragma once
// Adding files to the media library: which paths a drop or a dialog hands over, the order the
// camera pairs are taken in, what a file's analysis must show to join, and the worker that
// analyses the files. The add itself, as the user starts it, is CLibraryAdding's.
//
// Threads: the rules are pure and run on any thread. CLibraryAddWorker analyses on its own
// thread and posts each analysis to the UI thread, where the records are made: the library
// list and its grid are never touched off the UI thread.
#include <QStringList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "MediaFileRefusal.h"
#include "core/JobThread.h"
#include "medialib/MediaLibraryItem.h"

// Extensions a drop never puts into the library (compared ignoring case).
bool IsRefusedDropExtension(const QString& path);

// What a drop of paths asks for: a single project, task or join list opens as such; else the
// media entries, folders and refused extensions left out.
struct DroppedFiles {
    QString listToLoad;
    std::vector<MediaFileEntry> entries;
};
DroppedFiles FilterDroppedPaths(const QStringList& paths);

// Front-camera files first, then the others in their order, without the rear-camera file of a
// front file already taken: it comes with its front file.
std::vector<MediaFileEntry> OrderCameraEntries(const std::vector<MediaFileEntry>& entries);

// Every file the analysis recognises with a video or an audio stream, MPEG streams included;
// not a Matroska file that the analysis flags.
bool IsLibraryFileType(const CMediaTypeChecker& analysis);

// Whether an MPEG audio file's index is wanted, by the entry's index mode.
int32_t WantsIndexFile(int32_t indexMode, bool mpaIndexing);

// Whether a new file's streams equal those of the library's first file, so that both can share
// one timeline.
bool CompareMediaContent(const CMediaTypeChecker& added, const CMediaTypeChecker& first);
// The admission test: an empty library takes anything, two camera files take each other.
bool IsFileMatchingLibrary(const MediaLibraryList& library, const CMediaTypeChecker& added);

struct LibraryAddOptions {
    QString profile;
    QString componentsKey;
    bool mpaIndexing = false;
};

// One file as the worker found it.
struct LibraryAddAnalysis {
    enum Outcome {
        Analysed,    // a media file the library takes
        Unreadable,  // the analysis failed, or found no stream to play
        Refused,     // a media file of a kind the library does not take
    };
    MediaFileEntry entry;
    Outcome outcome = Unreadable;
    MediaFileRefusal why = MediaFileRefusal::None;  // set for an unreadable file
    CMediaTypeChecker analysis;  // without its graph
    QString indexFile;
    int32_t wantIndex = 0;
    int64_t fileSize = 0;
};
LibraryAddAnalysis AnalyseLibraryFile(const MediaFileEntry& entry, const LibraryAddOptions& options);

// What the user is told of the files of one add that did not join, each with its reason; UI
// thread (the words come from the language table).
QString FilesNotAddedMessage(const std::vector<LibraryAddAnalysis>& files);

// A new record for an analysed file, with the smallest id the library leaves free; the caller
// appends it.
MediaLibraryItem* MakeLibraryRecord(const LibraryAddAnalysis& file, const MediaLibraryList& library);

// Analyses the entries one after another, in camera order, in one job on its CJobThread; each
// analysis reaches onAnalysed on the thread that owns the worker (the UI thread), in order, and
// onEnd follows the last of them there. Cancel ends it after the file being analysed, without
// onEnd; the destructor cancels and joins, and what the job posted and was not run yet is
// dropped.
class CLibraryAddWorker final : public QObject {
public:
    using Analyser = std::function<LibraryAddAnalysis(const MediaFileEntry&)>;
    using Receiver = std::function<void(const LibraryAddAnalysis&)>;

    CLibraryAddWorker(std::vector<MediaFileEntry> entries, Analyser analyser, Receiver onAnalysed,
                      std::function<void()> onEnd, QObject* parent = nullptr);
    ~CLibraryAddWorker() override;
    void Start();
    void Cancel() { m_bCancel = true; }

private:
    void Analyse(uint64_t generation, const std::atomic<bool>& cancel);

    const std::vector<MediaFileEntry> m_Entries;  // set before the start, read by the worker
    const Analyser m_fnAnalyse;
    const Receiver m_fnReceive;                   // called on the owner's thread only
    const std::function<void()> m_fnEnd;          // called on the owner's thread only
    std::atomic<bool> m_bCancel {false};          // owner writes, worker reads
    CJobThread m_worker;                          // last: joined before the rest goes
};
