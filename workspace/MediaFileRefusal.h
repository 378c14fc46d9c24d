#pragma once
// Why a media file cannot be opened or join the media library, and the words the user reads
// about it. The open and the library's add tell the same reason in the same words.
//
// Threads: MediaFileReadRefusal runs on any thread (the add's worker asks it); the texts come
// from the language table and are made on the UI thread.
#include <QString>

#include <cstdint>

enum class MediaFileRefusal {
    None,
    NoAccess,           // the user may not read it
    CannotRead,         // missing, or the system refuses it otherwise
    UnknownFormat,      // not media the analysis knows, or damaged
    StreamsUnplayable,  // the streams are known but cannot be played
    NoStream,           // neither video nor audio
    NoSize,
    NoLength,
};

// What the system says when the file is opened for reading: None when it can be read.
MediaFileRefusal MediaFileReadRefusal(const QString& path);

// The message's first line ("... is not supported or damaged:"), then the reason under the path.
QString MediaFileRefusalHeadline(MediaFileRefusal why);
QString MediaFileRefusalText(MediaFileRefusal why);
// The headline, the path and the reason, as one message.
QString MediaFileRefusalMessage(const QString& path, MediaFileRefusal why);

// A file whose data ends before the length it states (cut off): what the user reads, with the
// path, the length that can be read and the length stated.
QString MediaFileCutOffMessage(const QString& path, int64_t readable, int64_t stated);
