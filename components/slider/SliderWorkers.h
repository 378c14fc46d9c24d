#pragma once
// The slider's background work, run on the program's job threads (core/JobThread.h).
#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace slider {

// Audio peaks: the loudest sample of every kPeakBin of an audio stream, 0 to 255.
inline constexpr int64_t kPeakBin = 100000;  // 10 ms
// Decodes the stream (counted among the file's audio streams) and hands the peaks over in
// pieces as they are made (first bin, values). False with the reason on failure.
using PeaksFn = std::function<void(int64_t firstBin, std::vector<uint8_t> peaks)>;
bool BuildPeaks(const QString& path, int32_t audioStream, const std::atomic<bool>& cancel, const PeaksFn& out,
                QString* why);

// Peaks kept between runs in a folder, one file per source and audio stream: the file's name
// follows the source's path, size and modification time, so a changed source is made anew.
// Empty when the folder or the source's path is empty.
QString PeaksFilePath(const QString& folder, const QString& source, int32_t audioStream);
// False when the file is missing or damaged.
bool ReadPeaksFile(const QString& file, std::vector<uint8_t>* peaks);
// Written whole or not at all; false when it could not be written.
bool WritePeaksFile(const QString& file, const std::vector<uint8_t>& peaks);

// Thumbnails of the media times given, in order, each handed over as soon as it is made.
struct ThumbItem {
    QString path;
    int64_t time = 0;  // media time in that file
};
struct ThumbRequest {
    int32_t videoStream = 0;
    int32_t width = 0, height = 0;
    bool keyOnly = true;
    std::vector<ThumbItem> items;
};
using ThumbFn = std::function<void(const ThumbItem& item, QImage image)>;
void BuildThumbnails(const ThumbRequest& request, const std::atomic<bool>& cancel, const ThumbFn& out);

} // namespace slider
