#pragma once
// The save dialog's filters for a source: the filter string and, per 1-based filter index,
// the output type and the streams that choosing it keeps.
#include <QString>
#include <map>
#include <vector>

namespace engine {

struct SaveFilterEntry {
    int32_t outputType = 0;                     // MediaFileType; 0 the source's own container
    std::map<int32_t, std::vector<int32_t>> streams;  // kind (0 video, 1 audio, 2 text) -> indexes
    int32_t streamMode = 0;                     // 0 all, 1 audio only, 2 video only, 3 text only
    bool sideFiles = false;  // the text indexes are places in the source's side-file list
};

struct SaveFilterMap {
    int32_t selected = -1;
    std::map<int32_t, SaveFilterEntry> entries;
};

// What the builder needs of the source's analysis; the caller fills it from CMediaTypeChecker.
struct SaveFilterSource {
    enum class VideoFormat { Other, H264, Mpeg2, Mpeg1 };
    struct Stream {
        QString subtype;     // the media subtype as text: streams of one subtype share a filter
        VideoFormat video = VideoFormat::Other;
        QString extension;   // audio and text: with its dot (".aac"); empty audio gets no filter
        int32_t outputType = 0;  // the file type of that extension
    };
    struct SideFile {
        QString extension;   // with its dot
        int32_t detectedType = 0;
    };
    int32_t fileType = 0;    // MediaFileType of the source
    std::vector<Stream> video, audio, text;
    std::vector<SideFile> sideFiles;
};

// Fills filter (the "desc|pattern|...||" form) and map; ext is the source's extension as
// written in its name, without dot.
void BuildSaveFilterList(QString& filter, const SaveFilterSource& source, const QString& ext, SaveFilterMap& map,
                         bool noGif);
int32_t LookupSaveFilterOutputType(const SaveFilterMap& map);
int32_t LookupSaveFilterStreamMode(const SaveFilterMap& map);
int32_t FindSaveFilterByOutputType(const SaveFilterMap& map, int32_t type);
// The filter the save dialog opens with: the first entry that keeps every stream in the
// source's own container, then one of the source's type that keeps every stream; -1 when none.
int32_t DefaultSaveFilter(const SaveFilterMap& map, int32_t sourceType);

} // namespace engine
