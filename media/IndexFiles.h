#pragma once
// Index files of MPEG media: where the index of a media file lives, whether an index found
// there belongs to it, and the engine run that writes one. Kind 0 is an MPEG-2 index
// (".mlmix"), kind 1 an MPEG audio index (".mpaidx").
#include <QString>
#include <functional>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "platform/com/HResult.h"
#include "platform/dshow/MediaIndexFile.h"


enum : int32_t { INDEX_KIND_MPEG2 = 0, INDEX_KIND_MPA = 1 };

// Stream type text of an index's video stream.
inline constexpr const char16_t* kIndexVideoStreamType = u"{E6EC4B79-3952-4bb5-8BE9-826D48A025C8}";

// One stream of an open index.
struct CIndexStream {
    uint32_t number = 0;
    QString typeText;
};

// The index reader: opens an index file written by the engine (through the shared reader of
// platform/dshow/MediaIndexFile.h) and gives its recorded media name and its streams.
class CIndex {
public:
    CIndex() = default;
    virtual ~CIndex() = default;
    // S_OK, or the failure with the reason in why.
    HRESULT Open(const QString& indexPath, QString* why = nullptr);
    bool IsOpen() const { return m_bOpen; }
    QString GetMediaName() const { return m_strMediaName; }
    // The index as read, shared with every other reader of the same file; null until open.
    const std::shared_ptr<const mediaindex::MediaIndex>& GetIndex() const { return m_index; }
    int32_t GetStreamCount() const { return static_cast<int32_t>(m_streams.size()); }
    // The only stream, or else the (n+1)-th video stream counted from the last; null if none.
    const CIndexStream* GetStream(int32_t n) const;

private:
    bool m_bOpen = false;
    QString m_strMediaName;
    std::shared_ptr<const mediaindex::MediaIndex> m_index;
    std::vector<CIndexStream> m_streams;
};

class CIndexEx : public CIndex {
public:
    // Opens the index; hr receives the result of reading it.
    CIndexEx(const QString& indexPath, HRESULT& hr);
};

// Carries the profile and components key for the operations below; no reader of its own is
// needed on this system, the index layout being the engine's.
class MPEG2Helper {
public:
    MPEG2Helper(const QString& componentsKey, const QString& profile) : m_strComponentsKey(componentsKey), m_strProfile(profile) {}
    // Finds a usable index of the media file; S_OK with an empty path when there is none.
    HRESULT FindIndexFile(const QString& mediaPath, QString& foundPath, int32_t kind) const;
    // Opens m_strIndexPath; a failure is logged and told to the user (IndexFailureNotice).
    HRESULT OpenIndexFile();

    QString m_strIndexPath;
    QString m_strMediaName;
    CIndex m_Reader;
    QString m_strComponentsKey;
    QString m_strProfile;
};

// Tells the user that an index which passed its check could not be opened or read after all
// (text, caption); any thread may call it. The program installs it at start; none: the log
// alone tells.
using IndexFailureNotice = std::function<void(const QString& text, const QString& caption)>;
void SetIndexFailureNotice(IndexFailureNotice notice);

// The folder of index files in the user's data folder (created on the way); empty when the
// data folder is unknown or cannot be made.
QString GetIndexFolder();
QString IndexExtension(int32_t kind);
// media[.ext] + kind's extension, beside the media file or in the index folder.
QString MakeIndexFilePath(const QString& mediaPath, bool inIndexFolder, bool stripExtension, int32_t kind);
bool IsMlmixFile(const QString& path);
// An absolute recorded name ("X:", "\\\\", "//" or "/") stays; any other is looked for beside
// the index file.
QString ResolveIndexedMediaPath(const QString& indexPath, const QString& mediaName);
HRESULT CheckIndexFile(const MPEG2Helper& helper, const QString& indexPath, int32_t kind);
// mode 1: both files exist. mode 0: also a ".mlmix" index that passes the check, records the
// media file's name and was made from the media file as it is now (its recorded write time
// and size are the media file's).
bool IsIndexFileOfMedia(const QString& mediaPath, const QString& indexPath, int32_t mode);
// Whether the index records mediaPath's current size and write time.
bool IsIndexFresh(const CIndex& index, const QString& mediaPath);
// Whether a file could be written at path. Nothing is created, truncated or deleted.
bool IsFileWritable(const QString& path);

// The index file an indexing run writes: the given path when writable (and not the media
// file itself), else beside the media
// file, else in the index folder (kind 1: the index folder only). Empty when none is writable;
// failedPath then names the last path tried, for the cannot-create message.
QString ChooseIndexTarget(const QString& mediaPath, const QString& givenPath, int32_t kind, QString* failedPath);
// "... cannot create file:\n<path>\nMay be the disk is full...\nPlease, choose other file path."
QString CannotCreateFileMessage(const QString& path);
// Its caption: the maker's product line.
QString CannotCreateFileCaption();

// A task list of indexing tasks, one timeline per media file, each writing <media>.mlmix
// beside it or, when that cannot be written, in the index folder. False, writing nothing,
// when a file's index can be written in neither place (failedPath names the index-folder
// path) or the list cannot be written.
bool WriteIndexingTaskList(const QString& taskListPath, const QStringList& mediaFiles, QString* failedPath);
// The same tasks as records, for a run that takes them directly.
struct QVL_TimeLines;
bool BuildIndexingTasks(const QStringList& mediaFiles, QVL_TimeLines& doc, QString* failedPath);
