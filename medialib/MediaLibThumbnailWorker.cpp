/*
 * Fetches thumbnail frames on a background job thread and hands them, one at a time, to a delivery
 * callback. Push queues an entry and Kick posts a drain job, which takes entries from the front
 * and lets the frame source open the file, take the frames and close it again. The queue, the
 * flags and the token being worked on share m_csQueue, which is not held during the frame work.
 * Entries wait until Start is called, and an abort takes effect between two frames.
 */
#include "medialib/MediaLibThumbnailWorker.h"

#include <chrono>

#include "components/thumbnail/ThumbNail.h"
#include "medialib/MLCThumbnailsItem.h"

namespace {

class CThumbNailFrameSource final : public IThumbnailFrameSource {
public:
    CThumbNailFrameSource() : m_instance(TNCreateNewInstance()) {}
    ~CThumbNailFrameSource() override
    {
        if (m_instance)
            TNReleaseInstance(m_instance);
    }

    bool Open(const ThumbJob& job) override
    {
        if (!m_instance)
            return false;
        TNSetSilentPathVars(m_instance, QString(), GUID_NULL, 1);
        TNSetFileName(m_instance, job.path, job.fileType);
        TNSetActiveVStream(m_instance, job.stream);
        TNSetOpenWithShareWriteMode(m_instance, FALSE);
        TNSetIndexFileName(m_instance, job.indexFile);
        TNSetMode(m_instance, TN_MODE_PIXELS);
        TNUseInternalResize(m_instance, TRUE, kLibraryThumbWidth, kLibraryThumbHeight, TRUE);
        // After a failure m_bOpen is false, so the Close that Work still makes has no graph to
        // destroy.
        m_bOpen = SUCCEEDED(TNRestoreScreenShootGraph(m_instance));
        return m_bOpen;
    }

    QImage Take(int64_t t) override
    {
        BITMAPINFOHEADER header {};
        uint32_t bytes = 0;
        uint8_t* buffer = TNScreenShot(m_instance, t, &header, &bytes);
        if (!buffer)
            return {};
        QImage image;
        // Copied only when the header describes exactly the 32-bit rows the buffer holds.
        const int64_t needed = int64_t(header.biWidth) * header.biHeight * 4;
        // A frame of 110 x 80 needs 35200 bytes. A negative biHeight or a buffer that is too short
        // leaves the image null, which Work skips.
        if (header.biWidth > 0 && header.biHeight > 0 && header.biBitCount == 32 && needed <= int64_t(bytes)) {
            // QImage just wraps the buffer it is given, so copy() must make the pixels its own
            // before the buffer is freed below.
            image = QImage(buffer, header.biWidth, header.biHeight, header.biWidth * 4, QImage::Format_RGB32).copy();
        }
        TNFreeImageBuffer(m_instance, buffer);
        return image;
    }

    void Close() override
    {
        if (m_bOpen)
            TNDestroyScreenShootGraph(m_instance);
        m_bOpen = false;
    }

private:
    TNInstance m_instance = nullptr;
    bool m_bOpen = false;
};

}  // namespace

std::unique_ptr<IThumbnailFrameSource> CreateThumbNailFrameSource()
{
    return std::make_unique<CThumbNailFrameSource>();
}

MediaLibThumbnailWorker::MediaLibThumbnailWorker(std::unique_ptr<IThumbnailFrameSource> source, Deliver deliver)
    : m_pSource(std::move(source)), m_deliver(std::move(deliver))
{
}

MediaLibThumbnailWorker::~MediaLibThumbnailWorker()
{
    Stop();
}

void MediaLibThumbnailWorker::Start()
{
    {
        std::lock_guard lock(m_csQueue);
        if (m_bStarted)
            return;
        m_bStarted = true;
        m_bStop = false;
        m_bPaused = false;
    }
    Kick();
}

void MediaLibThumbnailWorker::Push(ThumbJob job)
{
    {
        std::lock_guard lock(m_csQueue);
        m_queue.push_back(std::move(job));
    }
    Kick();
}

void MediaLibThumbnailWorker::Kick()
{
    {
        std::lock_guard lock(m_csQueue);
        // The test and the setting of m_bDraining share the lock with Drain's exit, so a pushed
        // entry is either seen by the running drain or gets a new one.
        if (!m_bStarted || m_bStop || m_bPaused || m_queue.empty() || m_bDraining)
            return;
        m_bDraining = true;
    }
    // Only one drain job is ever posted at a time, so the job thread's newest-wins never drops one.
    m_worker.Post([this](const std::atomic<bool>&) { Drain(); });
}

void MediaLibThumbnailWorker::Pause()
{
    std::lock_guard lock(m_csQueue);
    m_bPaused = true;
}

void MediaLibThumbnailWorker::Resume()
{
    {
        std::lock_guard lock(m_csQueue);
        m_bPaused = false;
    }
    Kick();
}

// The caller holds the lock. The result is false when the time runs out first; the abort is
// noticed between frames, so a slow frame can use up the wait.
bool MediaLibThumbnailWorker::WaitForCurrentToEnd(std::unique_lock<std::mutex>& lock, int timeoutMs)
{
    // The condition variable's wait releases the queue lock, so the worker can reach idle.
    m_bAbortCurrent = true;
    const bool ended = m_cvIdle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_current == 0; });
    m_bAbortCurrent = false;
    return ended;
}

bool MediaLibThumbnailWorker::WaitIdle(int timeoutMs)
{
    std::unique_lock lock(m_csQueue);
    // Waiting entries are dropped, not finished.
    m_queue.clear();
    if (m_current == 0)
        return true;
    return WaitForCurrentToEnd(lock, timeoutMs);
}

bool MediaLibThumbnailWorker::Remove(uint64_t token, int timeoutMs)
{
    std::unique_lock lock(m_csQueue);
    std::erase_if(m_queue, [token](const ThumbJob& job) { return job.token == token; });
    if (m_current != token)
        return true;
    return WaitForCurrentToEnd(lock, timeoutMs);
}

// Does not wait, unlike Remove: a frame already past the last abort check can still be delivered
// after this returns. Token 0 stands for every entry.
void MediaLibThumbnailWorker::Forget(uint64_t token)
{
    std::lock_guard lock(m_csQueue);
    if (token == 0)
        m_queue.clear();
    else
        std::erase_if(m_queue, [token](const ThumbJob& job) { return job.token == token; });
    // The worker clears the flag as it leaves the entry.
    if (m_current != 0 && (token == 0 || m_current == token))
        m_bAbortCurrent = true;
}

bool MediaLibThumbnailWorker::IsCurrent(uint64_t token) const
{
    std::lock_guard lock(m_csQueue);
    return m_current != 0 && m_current == token;
}

void MediaLibThumbnailWorker::SetIndexing(uint64_t token, bool indexing)
{
    std::lock_guard lock(m_csQueue);
    if (indexing)
        m_indexing.insert(token);
    else
        m_indexing.erase(token);
}

void MediaLibThumbnailWorker::Stop()
{
    {
        std::lock_guard lock(m_csQueue);
        m_bStop = true;
        m_bStarted = false;
        m_queue.clear();
        m_bAbortCurrent = true;
    }
    // Waited for without the lock, which the drain needs to see m_bStop and leave.
    m_worker.WaitIdle();
    m_bAbortCurrent = false;
}

void MediaLibThumbnailWorker::Drain()
{
    for (;;) {
        ThumbJob job;
        {
            std::lock_guard lock(m_csQueue);
            if (m_bStop || m_bPaused || m_queue.empty()) {
                m_bDraining = false;
                return;
            }
            // An entry whose file is being indexed is taken off and dropped, not put back; its
            // frames need a new Push once SetIndexing has cleared the token.
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Asked as the entry is taken: its indexing may have begun since it was pushed.
            if (m_indexing.count(job.token))
                continue;
            m_current = job.token;
        }
        Work(job);
        {
            std::lock_guard lock(m_csQueue);
            // Cleared together under the lock: an abort meant for this entry must not hit the next
            // one.
            m_current = 0;
            m_bAbortCurrent = false;
            m_cvIdle.notify_all();
        }
    }
}

void MediaLibThumbnailWorker::Work(const ThumbJob& job)
{
    if (!job.hasVideo || job.times.empty() || !m_pSource)
        return;
    if (!m_pSource->Open(job)) {
        m_pSource->Close();
        return;
    }
    for (int64_t t : job.times) {
        if (m_bAbortCurrent)
            break;
        QImage frame = m_pSource->Take(t);
        // A frame finished after an abort was asked for is not handed out.
        if (m_bAbortCurrent)
            break;
        if (!frame.isNull() && m_deliver)
            m_deliver(job.token, job.stream, t, frame);
    }
    m_pSource->Close();
}

// Packs 32-bit pixels, stored as blue, green, red and an ignored fourth byte, into 5-6-5 bits with
// the low byte first. Blue 255, green 128, red 0 gives 31 + (32 << 5) = 1055, stored as 31, 4.
// Leftover bytes short of a pixel are dropped: a length of 10 makes two pixels.
std::vector<uint8_t> MediaLibThumbnailWorker::ToRGB565(const uint8_t* source, size_t length)
{
    const size_t pixels = length / 4;
    std::vector<uint8_t> out(pixels * 2);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t b = source[i * 4], g = source[i * 4 + 1], r = source[i * 4 + 2];
        const uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        out[i * 2] = uint8_t(v & 0xFF);
        out[i * 2 + 1] = uint8_t(v >> 8);
    }
    return out;
}
