#pragma once
// The container formats, one row per output type number (MediaFileType, the "timelines"
// out_type): the names, extensions, writer and dialog filter texts of each. Every table of the
// program that maps a type reads its row here, so a new format is a new row (and its writer in
// the engine). Texts are English with their language keys; the dialogs translate them where
// they did before.
#include <QString>
#include <cstdint>
#include <array>
#include <span>

// An English text and the key of its translation (null: the text is not translated).
struct FormatText {
    const char* text = nullptr;
    const char* key = nullptr;
};

// A row's part in the filter of an open dialog. Patterns are lists of "*.ext;".
struct OpenFilterPart {
    FormatText label {};           // its own entry; null: none (the patterns join the collected entries only)
    const char* video = "";        // files with pictures: the "Media" and "Video" entries
    const char* audio = "";        // sound-only files: the "Media" and "Audio" entries
    const char* entry = nullptr;   // the own entry's patterns; null: video, then audio
    const char* bracket = " (";    // what follows the label in the split and join dialogs
};

struct FormatRow {
    int32_t type = 0;
    const char* name = "";            // "timelines" out_type and the join list's "Type" cell
    const char* aliases = "";         // further names the "timelines" readers take, ";"-separated
    bool legacyName = false;          // the single-timeline reader knows the name
    // The extension of an output named after its type alone (the batch list); empty: none.
    const char* extension = "";
    // The engine's writer, an FFmpeg muxer name; null: the engine writes no container of it.
    const char* muxer = nullptr;
    bool muxerByCodec = false;        // raw: the first stream's codec chooses the writer
    bool oneStream = false;           // holds one elementary stream: no save entries per stream
    // The save dialog's entry that writes this type, and the types a source of this type is
    // offered in, 0 ending the list (its own type there: that entry carries the source's own
    // extension).
    FormatText saveLabel {};
    const char* saveExtension = "";
    std::array<int32_t, 3> saveAs {};
    bool saveOwnLast = false;         // the own container's entry follows those, under saveLabel
    // The join manager's save dialog. Its extension, proposed for a joined file, is the one
    // players know for the kind ("mp3", "m2v"); extension above follows the type's name ("mpa",
    // "ves").
    FormatText joinLabel {};
    FormatText joinAudioLabel {};     // a file without video; null: joinLabel
    const char* joinExtension = "";
    OpenFilterPart open {};           // the open media dialog and the library's add dialog
    OpenFilterPart split {};          // the split dialog's add dialog
    OpenFilterPart join {};           // the join manager's add dialog
};

// Rows by ascending type, 0 ("no type") to 19.
std::span<const FormatRow> FormatRows();
// Null for a number no row has.
const FormatRow* FindFormat(int32_t type);
// The row whose name (or, with aliases, one of its aliases) is the whole text, case-sensitive.
const FormatRow* FindFormatByName(const QString& name, bool withAliases);

// The filters of the open dialogs, "description (patterns)|patterns|...||", in English.
QString OpenMediaFilter();
QString SplitAddFilesFilter();
QString JoinAddFilesFilter();
