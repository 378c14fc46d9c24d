/*
 * Collects the packet times of one video stream into sorted lists, searches those lists, and
 * answers parameter queries with the results. The index is complete before it is handed out as a
 * pointer to const, so readers need no lock on its contents. The searches depend on ascending
 * lists and use -1 for "none", which the parameter object turns into E_FAIL. Times count from the
 * container's start time, not from its raw timestamps.
 */
#include "SourceIndex.h"

#include <algorithm>

#include "SliderRecords.h"
#include "platform/ffmpeg/FfmpegPtr.h"

namespace slider {

// With times 0, 400000 and 800000, asking after 400000 gives 800000, and asking after 800000 gives
// -1.
int64_t SourceIndex::After(const std::vector<int64_t>& v, int64_t t)
{
    auto it = std::upper_bound(v.begin(), v.end(), t);
    return it == v.end() ? -1 : *it;
}

int64_t SourceIndex::Before(const std::vector<int64_t>& v, int64_t t)
{
    // lower_bound stops at t itself when it is in the list, so the element before it is strictly
    // earlier.
    auto it = std::lower_bound(v.begin(), v.end(), t);
    return it == v.begin() ? -1 : *(it - 1);
}

int64_t SourceIndex::AtOrBefore(const std::vector<int64_t>& v, int64_t t)
{
    // upper_bound steps past t, so a time in the list answers with itself: 400000 gives 400000,
    // and 500000 gives 400000 too.
    auto it = std::upper_bound(v.begin(), v.end(), t);
    return it == v.begin() ? -1 : *(it - 1);
}

std::vector<int64_t> SourceIndex::FramesIn(int64_t from, int64_t to) const
{
    auto a = std::lower_bound(frames.begin(), frames.end(), from);
    auto b = std::lower_bound(frames.begin(), frames.end(), to);
    // A reversed range puts a after b, and the comparison turns that into an empty list.
    return a < b ? std::vector<int64_t>(a, b) : std::vector<int64_t>();
}

int64_t SourceIndex::KeyInterval() const
{
    if (keys.size() < 2)
        return 0;
    // The mean gap, since n keys enclose n - 1 gaps: keys at 0, 20000000 and 50000000 give
    // 25000000.
    return (keys.back() - keys.front()) / int64_t(keys.size() - 1);
}

int64_t SourceIndex::FrameInterval() const
{
    if (frames.size() < 2)
        return 0;
    return (frames.back() - frames.front()) / int64_t(frames.size() - 1);
}

std::shared_ptr<const SourceIndex> BuildSourceIndex(const QString& path, int32_t videoStream,
                                                    const std::atomic<bool>& cancel, QString* why)
{
    ff::Error err;
    ff::InputPtr ic = ff::OpenInput(path, &cancel, &err);
    if (!ic) {
        if (why)
            *why = err.ToString();
        return nullptr;
    }
    int stream = -1;
    for (unsigned i = 0, n = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        // Cover art is stored as a video stream with a single picture; it is left out here and
        // does not count towards videoStream.
        const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
        if (video && stream < 0 && static_cast<int32_t>(n++) == std::max(0, videoStream))
            stream = static_cast<int>(i);
    }
    if (stream < 0) {
        if (why)
            *why = QStringLiteral("%1: no video stream %2").arg(path).arg(videoStream);
        return nullptr;
    }
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        ic->streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    auto index = std::make_shared<SourceIndex>();
    index->path = path;
    index->videoStream = videoStream;
    const int64_t origin = ic->start_time != AV_NOPTS_VALUE ? ff::ToRefTime(ic->start_time, AV_TIME_BASE_Q) : 0;
    index->duration = ic->duration > 0 ? ff::ToRefTime(ic->duration, AV_TIME_BASE_Q) : 0;
    const AVRational tb = ic->streams[stream]->time_base;
    if (const AVCodecParameters* par = ic->streams[stream]->codecpar; par->width > 0 && par->height > 0) {
        const AVRational sar = av_guess_sample_aspect_ratio(ic.get(), ic->streams[stream], nullptr);
        // Stored width is scaled by the pixel shape: 1440x1080 with 4:3 pixels gives 1.78. Without
        // known dimensions the default aspect stays.
        index->aspect = par->width * (sar.num > 0 ? av_q2d(sar) : 1.0) / par->height;
    }
    ff::PacketPtr pkt = ff::MakePacket();
    for (;;) {
        // Cancelling returns null and leaves why as it was.
        if (cancel)
            return nullptr;
        const int r = av_read_frame(ic.get(), pkt.get());
        if (r == AVERROR_EOF)
            break;
        if (r < 0) {
            if (why)
                *why = ff::Error::From(r, QStringLiteral("av_read_frame"), path).ToString();
            return nullptr;
        }
        if (pkt->stream_index == stream) {
            // Some packets carry no presentation time, so the decoding time stands in; a packet
            // with neither is not indexed.
            const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            if (ts != AV_NOPTS_VALUE) {
                const int64_t t = ff::ToRefTime(ts, tb) - origin;
                index->frames.push_back(t);
                if (pkt->flags & AV_PKT_FLAG_KEY)
                    index->keys.push_back(t);
            }
        }
        av_packet_unref(pkt.get());
    }
    // Packets arrive in decoding order, so reordered frames may come as 0, 1200000, 400000.
    // Sorting must precede unique, which drops only neighbouring duplicates.
    std::sort(index->frames.begin(), index->frames.end());
    index->frames.erase(std::unique(index->frames.begin(), index->frames.end()), index->frames.end());
    std::sort(index->keys.begin(), index->keys.end());
    index->keys.erase(std::unique(index->keys.begin(), index->keys.end()), index->keys.end());
    index->frames.shrink_to_fit();
    index->keys.shrink_to_fit();
    return index;
}

// ---- The parameter object ----

HRESULT CSliderModuleConfig::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IModuleConfig) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IModuleConfig*>(this);
    // The caller receives its own reference and must release it.
    AddRef();
    return S_OK;
}

HRESULT CSliderModuleConfig::SetValue(const GUID* parameter, const VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    if (*parameter == SLP_KeyFramePositioning) {
        // The flag lives in the shared holder, so later GetValue calls follow it at once.
        m_holder->keyFramePositioning = value->lVal != 0;
        return S_OK;
    }
    if (*parameter == SLP_NavigateToInterlacedFields) {
        m_holder->navigateToFields = value->lVal != 0;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CSliderModuleConfig::GetValue(const GUID* parameter, VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    if (*parameter == SLP_KeyFramePositioning) {
        value->vt = VT_I4;
        value->lVal = m_holder->keyFramePositioning ? 1 : 0;
        return S_OK;
    }
    if (*parameter == SLP_NavigateToInterlacedFields) {
        value->vt = 11;  // VT_BOOL
        // -1 sets all bits, so the 16-bit boolean sharing this storage reads as VARIANT_TRUE.
        value->lVal = m_holder->navigateToFields ? -1 : 0;
        return S_OK;
    }
    // This copy keeps the index alive for the whole call, even if another thread sets a new one
    // meanwhile.
    const std::shared_ptr<const SourceIndex> index = m_holder->Get();
    if (*parameter == SLP_FrameTimes) {
        // The caller passes a pointer to its request in pbVal; start and end are read from it and
        // times is filled in.
        auto* request = value->vt == (VT_BYREF | VT_UI1) ? reinterpret_cast<tagFRAMETIMESREQUEST*>(value->pbVal) : nullptr;
        if (!request)
            return E_INVALIDARG;
        if (!index)
            return E_FAIL;  // still being read
        request->times = index->FramesIn(request->start, request->end);
        return S_OK;
    }
    // Answers from the key frames even when key frame positioning is off.
    if (*parameter == SLP_LastKeyFrame) {
        if (!index || index->keys.empty())
            return E_FAIL;
        value->vt = VT_I8;
        value->llVal = index->keys.back();
        return S_OK;
    }
    const bool next = *parameter == SLP_NextKeyFrame, prev = *parameter == SLP_PreviousKeyFrame;
    const bool marker = *parameter == SLP_MarkerKeyFrame;
    if (!next && !prev && !marker)
        return E_INVALIDARG;
    // The variant is both question and answer: llVal brings the time in and is overwritten only on
    // success.
    if (value->vt != VT_I8)
        return E_INVALIDARG;
    if (!index)
        return E_FAIL;
    // Off, the same questions are answered with frames instead of key frames.
    const std::vector<int64_t>& v = m_holder->keyFramePositioning ? index->keys : index->frames;
    const int64_t t = value->llVal;
    // With keys 0 and 20000000 and t = 20000000, next finds none, previous gives 0 and marker
    // gives 20000000.
    const int64_t answer = next ? SourceIndex::After(v, t) : prev ? SourceIndex::Before(v, t) : SourceIndex::AtOrBefore(v, t);
    if (answer < 0)
        return E_FAIL;
    value->llVal = answer;
    return S_OK;
}

} // namespace slider
