#pragma once
// Opening a media file named by a caller's parameter.
#include "platform/ffmpeg/FfmpegPtr.h"

namespace editengine {

// Opens path for probing as a local file only: no network and no protocol that reads other
// files ("concat:", "subfile,"), whatever the text looks like.
ff::InputPtr OpenLocalMedia(const QString& path, ff::Error* error);

} // namespace editengine
