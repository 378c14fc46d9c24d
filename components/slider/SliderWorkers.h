#pragma once
// The slider's background work: one thread per kind of job, the latest request wins.
#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace slider {

// Runs one job at a time on its own thread. Post cancels the running job and replaces any
// waiting one. The owner's destructor cancels and joins.
class CJobThread {
public:
    using Job = std::function<void(const std::atomic<bool>& cancel)>;
    CJobThread();
    ~CJobThread();
    CJobThread(const CJobThread&) = delete;
    CJobThread& operator=(const CJobThread&) = delete;

    void Post(Job job);
    void Cancel();  // the running job stops early and the waiting one is dropped

private:
    void Run();

    std::mutex m_mutex;              // guards m_pending, m_stop
    std::condition_variable m_wake;
    Job m_pending;
    bool m_stop = false;
    std::atomic<bool> m_cancel {false};  // set by any thread, read by the job
    std::thread m_thread;            // owned; joined in the destructor
};

// Audio peaks: the loudest sample of every kPeakBin of an audio stream, 0 to 255.
inline constexpr int64_t kPeakBin = 100000;  // 10 ms
// Decodes the stream (counted among the file's audio streams) and hands the peaks over in
// pieces as they are made (first bin, values). False with the reason on failure.
using PeaksFn = std::function<void(int64_t firstBin, std::vector<uint8_t> peaks)>;
bool BuildPeaks(const QString& path, int32_t audioStream, const std::atomic<bool>& cancel, const PeaksFn& out,
                QString* why);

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
