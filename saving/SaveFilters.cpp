#include "SaveFilters.h"

#include "core/XMLLangTable.h"

namespace engine {

namespace {

enum : int32_t { kAvi = 1, kWindowsMedia = 2, kMpegAudio = 3, kMpeg2Program = 4, kMpeg2Transport = 5,
                 kMpeg2Video = 6, kMpeg1System = 7, kMpeg1Video = 8, kWav = 9, kH264 = 10, kMatroska = 11,
                 kMp4 = 12, kFlv = 14, kGif = 18 };

struct Builder {
    QString& filter;
    SaveFilterMap& map;
    int32_t n = 0;

    int32_t Add(const QString& text, const SaveFilterEntry& entry)
    {
        filter += text;
        map.entries[++n] = entry;
        return n;
    }
};

// The filters of the source's container and of the containers it converts to.
void AddContainerFilters(Builder& b, const SaveFilterSource& src, const QString& e, const SaveFilterEntry& all)
{
    auto typed = [&](int32_t type) {
        SaveFilterEntry t = all;
        t.outputType = type;
        return t;
    };
    const QString same = QStringLiteral("%1 files (*.%1)|*.%1").arg(e);
    auto fmt = [](const char* text, const QString& x) { return QString::fromLatin1(text).arg(x); };
    switch (src.fileType) {
    case kAvi:
        b.Add(same, all);
        b.Add(QStringLiteral("|ASF Files (*.asf)|*.asf"), typed(kWindowsMedia));
        break;
    case kFlv:
        b.Add(same, all);
        b.Add(QStringLiteral("|MP4 Files (*.mp4)|*.mp4"), typed(kMp4));
        b.Add(QStringLiteral("|MKV Files (*.mkv)|*.mkv"), typed(kMatroska));
        b.Add(QStringLiteral("|ASF Files (*.asf)|*.asf"), typed(kWindowsMedia));
        break;
    case kMpeg2Program:
    case kMpeg2Transport:
    case kMpeg2Video:
        b.Add(fmt("MPEG-2 Transport Stream (*.%1)|*.%1", src.fileType == kMpeg2Transport ? e : QStringLiteral("ts")),
              typed(kMpeg2Transport));
        b.Add(fmt("|MPEG-2 Program Stream (*.%1)|*.%1", src.fileType == kMpeg2Program ? e : QStringLiteral("ps")),
              typed(kMpeg2Program));
        if (src.fileType == kMpeg2Program && e.compare(QLatin1String("VOB"), Qt::CaseInsensitive) == 0)
            b.Add(fmt("|MPEG-2 Program Stream (*.%1)|*.%1", QStringLiteral("mpg")), typed(kMpeg2Program));
        if (src.fileType == kMpeg2Video)
            b.Add(fmt("|MPEG-2 Video Elementary Stream (*.%1)|*.%1", e), all);
        break;
    case kMpeg1System:
    case kMpeg1Video:
        b.Add(fmt("MPEG-1 System Stream (*.%1)|*.%1", src.fileType == kMpeg1System ? e : QStringLiteral("mpg")),
              typed(kMpeg1System));
        if (src.fileType == kMpeg1Video)
            b.Add(fmt("|MPEG-1 Video Elementary Stream (*.%1)|*.%1", e), all);
        break;
    default:
        b.Add(same, all);
        break;
    }
}

// One filter per elementary stream's subtype and per side file: saving it alone; streams of one
// subtype share their filter.
void AddStreamFilters(Builder& b, const SaveFilterSource& src)
{
    static const int32_t kNoStreamFilters[] = {kMpegAudio, kMpeg2Video, kMpeg1Video, kWav, kH264, 13, 15, 16, 17};
    if (std::find(std::begin(kNoStreamFilters), std::end(kNoStreamFilters), src.fileType) != std::end(kNoStreamFilters))
        return;
    SaveFilterMap& map = b.map;
    std::map<QString, int32_t> known;  // subtype (or side-file extension) -> filter index
    auto one = [&](int32_t kind, int32_t index, const QString& key, const QString& text, int32_t type, int32_t mode) {
        if (auto it = known.find(key); it != known.end()) {
            map.entries[it->second].streams[kind].push_back(index);
            return;
        }
        SaveFilterEntry entry;
        entry.outputType = type;
        entry.streams[kind].push_back(index);
        entry.streamMode = mode;
        known[key] = b.Add(text, entry);
    };
    for (int32_t i = 0; i < int32_t(src.video.size()); ++i) {
        const auto& s = src.video[size_t(i)];
        using VF = SaveFilterSource::VideoFormat;
        if (known.count(s.subtype)) {
            map.entries[known[s.subtype]].streams[0].push_back(i);
            continue;
        }
        if (s.video == VF::H264)
            one(0, i, s.subtype, QStringLiteral("|H264 Video Elementary Stream (*.h264)|*.h264"), kH264, 2);
        else if (s.video == VF::Mpeg2)
            one(0, i, s.subtype, QStringLiteral("|MPEG-2 Video Elementary Stream (*.ves)|*.ves"), kMpeg2Video, 2);
        else if (s.video == VF::Mpeg1)
            one(0, i, s.subtype, QStringLiteral("|MPEG-1 Video Elementary Stream (*.ves)|*.ves"), kMpeg1Video, 2);
    }
    const QString audioOnly = GetLanguageString(QStringLiteral("spl_audio_only_files"), QStringLiteral("Audio Only"));
    for (int32_t i = 0; i < int32_t(src.audio.size()); ++i) {
        const auto& s = src.audio[size_t(i)];
        if (s.extension.isEmpty())
            continue;
        one(1, i, s.subtype, QStringLiteral("|%1 (*%2)|*%2").arg(audioOnly, s.extension), s.outputType, 1);
    }
    const QString textOnly = GetLanguageString(QStringLiteral("spl_text_only_files"), QStringLiteral("Subtitles Only"));
    for (int32_t i = 0; i < int32_t(src.text.size()); ++i) {
        const auto& s = src.text[size_t(i)];
        one(2, i, s.subtype, QStringLiteral("|%1 (*%2)|*%2").arg(textOnly, s.extension), s.outputType, 3);
    }
    for (int32_t i = 0; i < int32_t(src.sideFiles.size()); ++i) {
        const auto& s = src.sideFiles[size_t(i)];
        one(2, i, QStringLiteral("side:") + s.extension, QStringLiteral("|%1 (*%2)|*%2").arg(textOnly, s.extension),
            s.detectedType, 3);
    }
}

} // namespace

void BuildSaveFilterList(QString& filter, const SaveFilterSource& src, const QString& e, SaveFilterMap& map, bool noGif)
{
    map.entries.clear();
    filter.clear();
    Builder b {filter, map};
    SaveFilterEntry all;
    for (int32_t kind = 0; kind < 3; ++kind) {
        const auto& list = kind == 0 ? src.video : kind == 1 ? src.audio : src.text;
        for (int32_t i = 0; i < int32_t(list.size()); ++i)
            all.streams[kind].push_back(i);
    }
    AddContainerFilters(b, src, e, all);
    AddStreamFilters(b, src);
    if (!noGif && !src.video.empty()) {
        SaveFilterEntry gif;
        gif.outputType = kGif;
        gif.streams[0] = all.streams[0];
        gif.streamMode = 2;
        b.Add(QStringLiteral("|GIF Graphics Interchange Format (*.gif)|*.gif"), gif);
    }
    b.Add(QStringLiteral("|%1 (*.*)|*.*||").arg(GetLanguageString(QStringLiteral("spl_all_files"), QStringLiteral("All Files"))),
          all);
}

int32_t LookupSaveFilterOutputType(const SaveFilterMap& map)
{
    const auto it = map.entries.find(map.selected);
    return it == map.entries.end() ? 0 : it->second.outputType;
}

int32_t LookupSaveFilterStreamMode(const SaveFilterMap& map)
{
    const auto it = map.entries.find(map.selected);
    return it == map.entries.end() ? 0 : it->second.streamMode;
}

int32_t FindSaveFilterByOutputType(const SaveFilterMap& map, int32_t type)
{
    for (const auto& [index, entry] : map.entries)
        if (entry.outputType == type)
            return index;
    return -1;
}

int32_t DefaultSaveFilter(const SaveFilterMap& map, int32_t sourceType)
{
    // A type match alone can land on an "Audio Only" entry of the same container type and
    // drop the video; the user's default is the whole file.
    for (const auto& [index, entry] : map.entries)
        if (entry.streamMode == 0 && (entry.outputType == 0 || entry.outputType == sourceType))
            return index;
    return -1;
}

} // namespace engine
