#include "MediaIndexFile.h"

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <list>
#include <mutex>

#include <sys/stat.h>

// Layout of an index file, all numbers little-endian:
//   8 bytes   magic "QVLMIX\0\1" (MPEG) or "QVLMPA\0\1" (MPEG audio)
//   u32       layout version, 1
//   i64       size of the indexed file in bytes
//   i64       its last modification, ms since 1970 UTC
//   i64       its start time, 100-ns units
//   i64       its duration, 100-ns units
//   text      absolute path of the indexed file
//   u32       number of streams (at least 1)
//   per stream:
//     u32     stream number in the file
//     i32     0 video, 1 audio, 2 other
//     text    codec short name
//     u32     number of entries
//     entries: i64 time (100-ns from the file's start), i64 byte offset (-1 unknown), u32 flags
//              (1 key frame, 2 the time is the decode time: the packet had no display time)
//   u32       end mark 0x58494D51 ("QMIX")
// A text is a u32 count of UTF-16 units followed by those units.
// Video streams get an entry per key frame, other streams one entry per half second at most.

namespace mediaindex {

namespace {

constexpr char kMagicMpeg[8] = {'Q', 'V', 'L', 'M', 'I', 'X', 0, 1};
constexpr char kMagicAudio[8] = {'Q', 'V', 'L', 'M', 'P', 'A', 0, 1};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kEndMark = 0x58494D51;
constexpr uint32_t kMaxCount = 1u << 26; // no real file has more entries than this

void PutText(QDataStream& s, const QString& text)
{
    s << quint32(text.size());
    for (QChar c : text)
        s << quint16(c.unicode());
}

bool GetText(QDataStream& s, QString& text)
{
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok || n > 65536)
        return false;
    text.resize(qsizetype(n));
    for (quint32 i = 0; i < n; ++i) {
        quint16 c = 0;
        s >> c;
        text[qsizetype(i)] = QChar(c);
    }
    return s.status() == QDataStream::Ok;
}

// Parses the bytes of an index file; false with the reason.
bool ParseMediaIndex(const QString& indexPath, const QByteArray& bytes, MediaIndex& index, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream s(&buffer);
    s.setByteOrder(QDataStream::LittleEndian);
    char magic[8] = {};
    if (s.readRawData(magic, 8) != 8)
        return fail(QStringLiteral("%1 is not an index file").arg(indexPath));
    if (std::equal(magic, magic + 8, kMagicMpeg))
        index.kind = IndexKind::Mpeg;
    else if (std::equal(magic, magic + 8, kMagicAudio))
        index.kind = IndexKind::MpegAudio;
    else
        return fail(QStringLiteral("%1 is not an index file").arg(indexPath));
    quint32 version = 0, count = 0, mark = 0;
    qint64 size = 0, mtime = 0, origin = 0, duration = 0;
    s >> version;
    if (version != kVersion)
        return fail(QStringLiteral("The index %1 has the unknown layout %2").arg(indexPath).arg(version));
    s >> size >> mtime >> origin >> duration;
    index.mediaSize = size;
    index.mediaTime = mtime;
    index.origin = origin;
    index.duration = duration;
    if (!GetText(s, index.media))
        return fail(QStringLiteral("The index %1 is damaged").arg(indexPath));
    s >> count;
    if (s.status() != QDataStream::Ok || count == 0 || count > 4096)
        return fail(QStringLiteral("The index %1 is damaged").arg(indexPath));
    index.streams.clear();
    for (quint32 i = 0; i < count; ++i) {
        IndexStream st;
        quint32 number = 0, entries = 0;
        qint32 type = 0;
        s >> number >> type;
        if (!GetText(s, st.codec))
            return fail(QStringLiteral("The index %1 is damaged").arg(indexPath));
        s >> entries;
        // Each entry takes 20 bytes: a count the rest of the file cannot hold is damage, not a reason to allocate.
        if (s.status() != QDataStream::Ok || entries > kMaxCount || qint64(entries) * 20 > buffer.size() - buffer.pos())
            return fail(QStringLiteral("The index %1 is damaged").arg(indexPath));
        st.number = number;
        st.type = type;
        st.entries.resize(entries);
        for (IndexEntry& e : st.entries) {
            qint64 t = 0, pos = 0;
            quint32 flags = 0;
            s >> t >> pos >> flags;
            e = IndexEntry {t, pos, flags};
        }
        index.streams.push_back(std::move(st));
    }
    s >> mark;
    if (s.status() != QDataStream::Ok || mark != kEndMark)
        return fail(QStringLiteral("The index %1 is incomplete").arg(indexPath));
    return true;
}

// What tells one version of a file from another: a file replaced by another (an index is
// written under a temporary name and renamed) has another inode, one rewritten in place a new
// modification or change time.
struct FileStamp {
    int64_t size = -1;
    int64_t modified = 0, changed = 0;  // ns
    uint64_t device = 0, inode = 0;
    bool operator==(const FileStamp&) const = default;
};

bool StampOf(const QString& path, FileStamp& stamp)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.size = int64_t(st.st_size);
    stamp.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    return true;
}

// The last few indexes read, newest first. The file is read and parsed outside the lock; two
// threads missing at once both read, and the later one's copy stays.
class CIndexCache {
public:
    std::shared_ptr<const MediaIndex> Find(const QString& path, const FileStamp& stamp)
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->path == path && it->stamp == stamp) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                return it->index;
            }
        return nullptr;
    }
    void Keep(const QString& path, const FileStamp& stamp, std::shared_ptr<const MediaIndex> index)
    {
        std::lock_guard lock(m_lock);
        m_entries.remove_if([&](const Entry& e) { return e.path == path; });
        m_entries.push_front({path, stamp, std::move(index)});
        if (m_entries.size() > kSize)
            m_entries.pop_back();
    }

private:
    static constexpr size_t kSize = 16;
    struct Entry {
        QString path;
        FileStamp stamp;
        std::shared_ptr<const MediaIndex> index;
    };
    std::mutex m_lock;
    std::list<Entry> m_entries;  // guarded by m_lock
};

CIndexCache& Cache()
{
    static CIndexCache cache;
    return cache;
}

std::atomic<uint64_t> g_diskReads {0};

} // namespace

std::shared_ptr<const MediaIndex> LoadMediaIndex(const QString& indexPath, QString* why)
{
    const QString path = QFileInfo(indexPath).absoluteFilePath();
    FileStamp stamp;
    // Stamped before the read: a change during the read gives a newer stamp next time.
    const bool stamped = StampOf(path, stamp);
    if (stamped)
        if (auto found = Cache().Find(path, stamp))
            return found;
    QFile file(path);
    if (!stamped || !file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("The index %1 cannot be opened: %2").arg(indexPath, file.errorString());
        return nullptr;
    }
    ++g_diskReads;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = QStringLiteral("The index %1 cannot be read: %2").arg(indexPath, file.errorString());
        return nullptr;
    }
    file.close();
    auto index = std::make_shared<MediaIndex>();
    if (!ParseMediaIndex(indexPath, bytes, *index, why))
        return nullptr;
    std::shared_ptr<const MediaIndex> shared = std::move(index);
    Cache().Keep(path, stamp, shared);
    return shared;
}

bool ReadMediaIndex(const QString& indexPath, MediaIndex& index, QString* why)
{
    const std::shared_ptr<const MediaIndex> loaded = LoadMediaIndex(indexPath, why);
    if (!loaded)
        return false;
    index = *loaded;
    return true;
}

uint64_t MediaIndexDiskReads()
{
    return g_diskReads.load();
}


bool WriteMediaIndexTo(QIODevice& device, const MediaIndex& index)
{
    QDataStream s(&device);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData(index.kind == IndexKind::MpegAudio ? kMagicAudio : kMagicMpeg, 8);
    s << quint32(kVersion) << qint64(index.mediaSize) << qint64(index.mediaTime) << qint64(index.origin)
      << qint64(index.duration);
    PutText(s, index.media);
    s << quint32(index.streams.size());
    for (const IndexStream& st : index.streams) {
        s << quint32(st.number) << qint32(st.type);
        PutText(s, st.codec);
        s << quint32(st.entries.size());
        for (const IndexEntry& e : st.entries)
            s << qint64(e.time) << qint64(e.pos) << quint32(e.flags);
    }
    s << quint32(kEndMark);
    return s.status() == QDataStream::Ok;
}

bool RecordsFileAsItIs(const MediaIndex& index, const QString& mediaPath)
{
    const QFileInfo info(mediaPath);
    return info.isFile() && index.mediaSize == info.size() && index.mediaTime == info.lastModified().toMSecsSinceEpoch();
}

} // namespace mediaindex
