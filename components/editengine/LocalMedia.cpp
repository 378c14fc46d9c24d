/*
 * Opens media through FFmpeg with its protocols limited to plain files.
 */
#include "LocalMedia.h"

namespace editengine {

ff::InputPtr OpenLocalMedia(const QString& path, ff::Error* error)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The open takes a cancel flag; this one stays false.
    static const std::atomic<bool> never {false};
    ff::InputPtr in = ff::OpenInput(path, &never, error, &options);
    av_dict_free(&options);
    return in;
}

} // namespace editengine
