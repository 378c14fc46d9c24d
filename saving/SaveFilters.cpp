/*
 * Builds the text of a save dialog's type list together with a map that tells, for the position
 * picked, what to write and which streams to keep. BuildSaveFilterList gathers the source's stream
 * indexes once, then adds whole-file containers, single-kind entries, GIF and finally the
 * catch-all. They all go through one Builder, whose counter keeps text and map in step. The
 * functions after it read the finished map; the two lookups depend on map.selected, which has to
 * be set before they are asked.
 */
#include "SaveFilters.h"

#include <algorithm>

#include "core/FormatTable.h"
#include "core/XMLLangTable.h"

namespace engine {

namespace {

// These go to FindFormat as well as into outputType, so they must agree with the format table's
// type numbers.
enum : int32_t { kMpeg2Program = 4, kMpeg2Video = 6, kMpeg1Video = 8, kH264 = 10, kGif = 18 };

struct Builder {
    QString& filter;
    SaveFilterMap& map;
    int32_t n = 0;

    // The text must hold exactly one label and one pattern: two pairs in one call would shift the
    // dialog's positions against n, and later choices would fetch the wrong entry.
    int32_t Add(const QString& text, const SaveFilterEntry& entry)
    {
        filter += text;
        map.entries[++n] = entry;
        return n;
    }
};

QString Latin(const char* text)
{
    return QString::fromLatin1(text);
}

// "label (*.ext)|*.ext" of the type's row.
QString SaveEntry(const FormatRow& row, const QString& ext)
{
    return Latin(row.saveLabel.text) + QStringLiteral(" (*.") + ext + QStringLiteral(")|*.") + ext;
}

// The filters of the source's container and of the containers it converts to.
void AddContainerFilters(Builder& b, const SaveFilterSource& src, const QString& e, const SaveFilterEntry& all)
{
    // The first filter has no leading bar. At least one filter is added on any path through this
    // function, which is why AddStreamFilters can start its texts with a bar unconditionally.
    auto add = [&](const QString& text, const SaveFilterEntry& entry) {
        b.Add(b.n == 0 ? text : u'|' + text, entry);
    };
    const FormatRow* row = FindFormat(src.fileType);
    std::vector<int32_t> targets;
    if (row)
        for (const int32_t type : row->saveAs)
            if (type != 0)
                targets.push_back(type);
    const bool ownAmongTargets = std::find(targets.begin(), targets.end(), src.fileType) != targets.end();
    if (!ownAmongTargets && !(row && row->saveOwnLast))
        add(QStringLiteral("%1 files (*.%1)|*.%1").arg(e), all);
    for (const int32_t type : targets) {
        SaveFilterEntry typed = all;
        typed.outputType = type;
        const FormatRow& to = *FindFormat(type);
        // The source's own type keeps the extension as its name spells it, so "MPG" gives "*.MPG";
        // a conversion target takes the table's.
        add(SaveEntry(to, type == src.fileType ? e : Latin(to.saveExtension)), typed);
        // A DVD's program stream is offered under the common name as well.
        if (type == kMpeg2Program && src.fileType == kMpeg2Program && e.compare(QLatin1String("VOB"), Qt::CaseInsensitive) == 0)
            add(SaveEntry(to, Latin(to.extension)), typed);
    }
    if (row && row->saveOwnLast)
        add(SaveEntry(*row, e), all);
}

// One filter per elementary stream's subtype and per side file: saving it alone; streams of one
// subtype share their filter.
void AddStreamFilters(Builder& b, const SaveFilterSource& src)
{
    if (const FormatRow* row = FindFormat(src.fileType); row && row->oneStream)
        return;
    SaveFilterMap& map = b.map;
    std::map<QString, int32_t> known;  // subtype (or side-file extension) -> filter index
    // Two audio streams 0 and 1 of one subtype give one filter: the first call adds it with
    // streams[1] = {0}, the second only extends that to {0, 1}. The first stream's output type and
    // text stand for both.
    auto one = [&](int32_t kind, int32_t index, const QString& key, const QString& text, int32_t type, int32_t mode,
                   bool side = false) {
        if (auto it = known.find(key); it != known.end()) {
            map.entries[it->second].streams[kind].push_back(index);
            return;
        }
        SaveFilterEntry entry;
        entry.outputType = type;
        entry.streams[kind].push_back(index);
        entry.streamMode = mode;
        entry.sideFiles = side;
        known[key] = b.Add(text, entry);
    };
    for (int32_t i = 0; i < int32_t(src.video.size()); ++i) {
        const auto& s = src.video[size_t(i)];
        using VF = SaveFilterSource::VideoFormat;
        if (known.count(s.subtype)) {
            map.entries[known[s.subtype]].streams[0].push_back(i);
            continue;
        }
        // Type 0 means the format has no file type of its own here, and the stream gets no filter.
        const int32_t type = s.video == VF::H264 ? kH264 : s.video == VF::Mpeg2 ? kMpeg2Video : s.video == VF::Mpeg1 ? kMpeg1Video : 0;
        if (const FormatRow* row = type ? FindFormat(type) : nullptr)
            one(0, i, s.subtype, u'|' + SaveEntry(*row, Latin(row->saveExtension)), type, 2);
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
        // The prefix keeps side files apart from inner streams, since their indexes count places
        // in a different list.
        one(2, i, QStringLiteral("side:") + s.extension, QStringLiteral("|%1 (*%2)|*%2").arg(textOnly, s.extension),
            s.detectedType, 3, true);
    }
}

} // namespace

// Clears the entries but leaves map.selected alone, so an index from an earlier list may now mean
// another entry.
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
        const FormatRow& row = *FindFormat(kGif);
        b.Add(u'|' + SaveEntry(row, Latin(row.saveExtension)), gif);
    }
    // Ends the string with the double bar, so nothing may be added after it.
    b.Add(QStringLiteral("|%1 (*.*)|*.*||").arg(GetLanguageString(QStringLiteral("spl_all_files"), QStringLiteral("All Files"))),
          all);
}

// A selection without an entry, such as the initial -1, gives 0, the same answer as the source's
// own container.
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

// Returns the lowest matching index whatever its stream mode, so the match can be a single-kind
// entry.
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
