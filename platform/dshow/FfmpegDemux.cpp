#include "FfmpegDemux.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QList>
#include <algorithm>

#include "BuiltinFilters.h"
#include "FfmpegDemuxPins.h"
#include "FfmpegMediaType.h"
#include "MediaIndexFile.h"
#include "platform/ffmpeg/MediaIO.h"

// ---- The filter ----
CFfmpegDemux::CFfmpegDemux(REFCLSID clsid, const QString& name, std::vector<QByteArray> formats, bool hasInputPin)
    : CStreamingSource(name, clsid), m_formats(std::move(formats))
{
    if (hasInputPin)
        m_pInput = std::make_unique<CInputPin>(this);
}

CFfmpegDemux::~CFfmpegDemux()
{
    StopStreaming();
    m_outputs.clear();
}

int CFfmpegDemux::GetPinCount()
{
    return int(m_outputs.size()) + (m_pInput ? 1 : 0);
}

CBasePin* CFfmpegDemux::GetPin(int n)
{
    if (m_pInput) {
        if (n == 0)
            return m_pInput.get();
        --n;
    }
    return n >= 0 && n < int(m_outputs.size()) ? m_outputs[size_t(n)].get() : nullptr;
}

HRESULT CFfmpegDemux::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IModuleConfig) {
        if (!ppv)
            return E_POINTER;
        *ppv = static_cast<IModuleConfig*>(this);
        AddRef();
        return S_OK;
    }
    return CStreamingSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFfmpegDemux::SetValue(const GUID* parameter, const VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    // The other parameters of the demultiplexers this one stands for change nothing here.
    if (*parameter != MDP_MpaIndex && *parameter != MDP_Mpeg2Index)
        return S_OK;
    // An MPEG audio index times the frames too; an MPEG-2 one gives the video key frames' places.
    const bool audio = *parameter == MDP_MpaIndex;
    const QString indexPath = QStringFromBStr(value->bstrVal);
    // The reader thread reads the seek points without a lock: they change only while it is joined.
    std::lock_guard control(m_streamControl);
    if (m_reader.joinable())
        return VFW_E_NOT_STOPPED;
    if (!audio && indexPath == QLatin1String(":")) {
        CAutoLock lock(m_filterLock);
        m_indexStream = -1;
        m_seekPoints.clear();
        m_strIndex.clear();
        m_strIndexError.clear();
        return S_OK;
    }
    QString path;
    {
        CAutoLock lock(m_filterLock);
        if (!m_input)
            return VFW_E_NOT_CONNECTED;
        path = m_path;
    }
    auto refuse = [&](HRESULT hr, const QString& why) {
        CAutoLock lock(m_filterLock);
        m_strIndexError = why;
        return hr;
    };
    QString why;
    if (!QFileInfo::exists(indexPath))
        return refuse(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), QStringLiteral("The index %1 does not exist").arg(indexPath));
    const std::shared_ptr<const mediaindex::MediaIndex> shared = mediaindex::LoadMediaIndex(indexPath, &why);
    if (!shared)
        return refuse(VFW_E_INVALID_FILE_FORMAT, why);
    const mediaindex::MediaIndex& index = *shared;
    if (index.kind != (audio ? mediaindex::IndexKind::MpegAudio : mediaindex::IndexKind::Mpeg))
        return refuse(VFW_E_INVALID_FILE_FORMAT,
                      QStringLiteral("%1 is not an %2 index").arg(indexPath, audio ? QStringLiteral("MPEG audio") : QStringLiteral("MPEG-2")));
    if (!mediaindex::RecordsFileAsItIs(index, path))
        return refuse(VFW_E_INVALID_FILE_FORMAT, QStringLiteral("The index %1 was not made from %2 as it is now").arg(indexPath, path));
    int stream = -1;
    std::vector<SeekPoint> points;
    const int32_t type = audio ? 1 : 0;
    const AVMediaType codecType = audio ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    for (const mediaindex::IndexStream& st : index.streams) {
        if (stream >= 0 || st.type != type || st.number >= m_input->nb_streams
            || m_input->streams[st.number]->codecpar->codec_type != codecType)
            continue;
        // Only frames at known bytes, in the order of both time and place, can be sought to;
        // pictures only where decoding can start.
        for (const mediaindex::IndexEntry& e : st.entries)
            if (e.pos >= 0 && (audio || (e.flags & 1)) && (points.empty() || (e.time > points.back().time && e.pos > points.back().pos)))
                points.push_back({e.time + index.origin - m_rtFileStart, e.pos});
        if (!points.empty())
            stream = int(st.number);
    }
    if (stream < 0)
        return refuse(VFW_E_INVALID_FILE_FORMAT, QStringLiteral("The index %1 holds no frame positions of %2").arg(indexPath, path));
    CAutoLock lock(m_filterLock);
    m_indexStream = stream;
    m_bIndexTimes = audio;
    m_seekPoints = std::move(points);
    m_strIndex = indexPath;
    m_strIndexError.clear();
    // A file without a header of its length is measured by its bit rate, which a varying rate
    // makes wrong: the index read every frame.
    if (index.duration > 0 && m_input->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        const REFERENCE_TIME length = index.duration + index.origin - m_rtFileStart;
        if (m_rtStop == m_rtDuration || m_rtStop > length)
            m_rtStop = length;
        m_rtDuration = length;
    }
    return S_OK;
}

namespace {

// Whether the bit rate of an MPEG audio file changes from one frame to another, and the channel
// mode of the last frame looked at. Each packet of the parsed stream is one frame behind its
// header; the scan stops at the first change.
HRESULT DescribeMpegAudio(const QString& path, const std::atomic<bool>* cancel, BYTE* description)
{
    ff::Error err;
    ff::InputPtr input = ff::OpenInput(path, cancel, &err, nullptr, false);
    if (!input)
        return VFW_E_INVALID_FILE_FORMAT;
    // The streams are not probed: the first sound is the file's.
    int stream = -1;
    for (unsigned i = 0; i < input->nb_streams && stream < 0; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            stream = int(i);
    if (stream < 0)
        return VFW_E_INVALID_FILE_FORMAT;
    ff::PacketPtr pkt = ff::MakePacket();
    int lastRate = -1;
    while (av_read_frame(input.get(), pkt.get()) >= 0) {
        const bool frame = pkt->stream_index == stream && pkt->size >= 4;
        const uint32_t header = frame ? qFromBigEndian<uint32_t>(pkt->data) : 0;
        av_packet_unref(pkt.get());
        if ((header & 0xFFE00000u) != 0xFFE00000u)
            continue;
        const int rate = int((header >> 12) & 0xF);
        if (rate == 0 || rate == 0xF)
            continue;  // free format or no valid rate: nothing to compare
        description[14] = BYTE((header >> 6) & 3);
        if (lastRate >= 0 && rate != lastRate) {
            description[13] = 1;
            break;
        }
        lastRate = rate;
    }
    return S_OK;
}

} // namespace

HRESULT CFfmpegDemux::GetValue(const GUID* parameter, VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    if (*parameter == MDP_MpaDescription) {
        QString path;
        {
            CAutoLock lock(m_filterLock);
            if (!m_input || !QByteArray(m_input->iformat->name).split(',').contains("mp3"))
                return E_NOTIMPL;
            path = m_path;
        }
        if (!value->pbVal)
            return E_POINTER;
        return DescribeMpegAudio(path, &m_cancel, value->pbVal);
    }
    if (*parameter != MDP_MpaIndex && *parameter != MDP_Mpeg2Index)
        return E_NOTIMPL;
    CAutoLock lock(m_filterLock);
    value->vt = VT_BSTR;
    value->bstrVal = BStrFromQString(m_strIndex);
    return S_OK;
}

QString CFfmpegDemux::GetIndexError() const
{
    CAutoLock lock(m_filterLock);
    return m_strIndexError;
}

QString CFfmpegDemux::FormatName() const
{
    CAutoLock lock(m_filterLock);
    return m_input ? QString::fromLatin1(m_input->iformat->name) : QString();
}

static QString PinName(const AVFormatContext* ctx, const AVStream* st, int ordinal, int countOfKind)
{
    QString name;
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        name = QStringLiteral("Video");
        break;
    case AVMEDIA_TYPE_AUDIO:
        name = QStringLiteral("Audio");
        break;
    default:
        name = QStringLiteral("Subtitle");
        break;
    }
    if (countOfKind > 1)
        name += QLatin1Char(' ') + QString::number(ordinal + 1);
    if (const AVDictionaryEntry* lang = av_dict_get(st->metadata, "language", nullptr, 0)) {
        const QString code = QString::fromUtf8(lang->value).left(3);
        if (code.size() == 3 && code != QLatin1String("und"))
            name += QStringLiteral(" lang:") + code;
    }
    for (unsigned p = 0; p < ctx->nb_programs; ++p) {
        const AVProgram* prog = ctx->programs[p];
        for (unsigned i = 0; i < prog->nb_stream_indexes; ++i)
            if (int(prog->stream_index[i]) == st->index) {
                name += QStringLiteral(" (Prog# %1)").arg(prog->program_num);
                return name;
            }
    }
    return name;
}

namespace {
// The media times of a stream's index entries (every sample, for MP4), in file order.
std::vector<int64_t> IndexTimes(AVStream* st, REFERENCE_TIME origin)
{
    std::vector<int64_t> times;
    const int n = avformat_index_get_entries_count(st);
    times.reserve(size_t(std::max(n, 0)));
    for (int e = 0; e < n; ++e)
        if (const AVIndexEntry* entry = avformat_index_get_entry(st, e))
            times.push_back(ff::ToRefTime(entry->timestamp, st->time_base) - origin);
    return times;
}

// The handler each stream header of an AVI file names for a text stream ("txts"), in stream
// order, 0 for the other streams; libavformat keeps no handler for the streams it cannot decode.
// Empty when the headers cannot be read.
std::vector<uint32_t> AviTextHandlers(const QString& path)
{
    constexpr qint64 kMostHeader = 1 << 20;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "AVI ")
        return {};
    auto word = [](const char* p) { return qFromLittleEndian<uint32_t>(p); };
    // The header list comes first; its chunks hold one stream list each.
    QByteArray hdrl;
    while (hdrl.isEmpty()) {
        const QByteArray ch = f.read(12);
        if (ch.size() < 12)
            return {};
        const uint32_t size = word(ch.constData() + 4);
        if (ch.startsWith("LIST") && ch.mid(8, 4) == "hdrl") {
            if (size < 4 || size - 4 > kMostHeader)
                return {};
            hdrl = f.read(size - 4);
            if (hdrl.size() < qint64(size - 4))
                return {};
        } else if (!f.seek(f.pos() - 4 + size + (size & 1))) {
            return {};
        }
    }
    std::vector<uint32_t> handlers;
    for (qint64 at = 0; at + 8 <= hdrl.size();) {
        const char* ch = hdrl.constData() + at;
        const uint32_t size = word(ch + 4);
        if (QByteArray(ch, 4) == "LIST" && size >= 4 && at + 8 + qint64(size) <= hdrl.size() && QByteArray(ch + 8, 4) == "strl") {
            uint32_t handler = 0;
            // The stream header is the list's first chunk.
            if (size >= 4 + 8 + 8 && QByteArray(ch + 12, 4) == "strh" && QByteArray(ch + 20, 4) == "txts")
                handler = word(ch + 24);
            handlers.push_back(handler);
        }
        at += 8 + qint64(size) + (size & 1);
    }
    return handlers;
}
} // namespace

HRESULT CFfmpegDemux::Open(const QString& path)
{
    // Only a filter without a file opens one, so nothing streams meanwhile and the streaming
    // control is not taken: a connecting input pin calls this under the filter lock, which
    // streaming takes after the control. Of two opens at once the first to finish keeps its file.
    {
        CAutoLock lock(m_filterLock);
        if (m_input)
            return m_path == path ? S_OK : E_UNEXPECTED;
    }
    if (!QFileInfo::exists(path))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    ff::Error err;
    ff::InputPtr input = ff::OpenInput(path, &m_cancel, &err);
    if (!input)
        return VFW_E_INVALID_FILE_FORMAT;
    if (!m_formats.empty()) {
        const QList<QByteArray> names = QByteArray(input->iformat->name).split(',');
        bool ok = false;
        for (const QByteArray& f : m_formats)
            ok = ok || names.contains(f);
        if (!ok)
            return VFW_E_INVALID_FILE_FORMAT;
    }
    std::vector<std::unique_ptr<COutputPin>> outputs;
    std::vector<int> streamToPin(input->nb_streams, -1);
    int counts[3] = {};
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const int t = input->streams[i]->codecpar->codec_type;
        if (t == AVMEDIA_TYPE_VIDEO)
            ++counts[0];
        else if (t == AVMEDIA_TYPE_AUDIO)
            ++counts[1];
        else if (t == AVMEDIA_TYPE_SUBTITLE)
            ++counts[2];
    }
    int ordinals[3] = {};
    const std::vector<uint32_t> textHandlers =
        QByteArray(input->iformat->name).split(',').contains("avi") && counts[2] > 0 ? AviTextHandlers(path) : std::vector<uint32_t>();
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* st = input->streams[i];
        CMediaType mt;
        if (!BuildMediaType(st, input->iformat->name, &mt, i < textHandlers.size() ? textHandlers[i] : 0)) {
            st->discard = AVDISCARD_ALL;
            continue;
        }
        const int kind = mt.majortype == MEDIATYPE_Video ? 0 : mt.majortype == MEDIATYPE_Audio ? 1 : 2;
        streamToPin[i] = int(outputs.size());
        outputs.push_back(std::make_unique<COutputPin>(this, PinName(input.get(), st, ordinals[kind]++, counts[kind]), int(i), mt));
        if (kind == 0)
            outputs.back()->SetSampleTimes(IndexTimes(st, ff::OriginOf(input.get())));
    }
    if (outputs.empty())
        return VFW_E_UNSUPPORTED_STREAM;
    const REFERENCE_TIME fileStart = ff::OriginOf(input.get());
    REFERENCE_TIME duration = input->duration > 0 ? ff::ToRefTime(input->duration, AV_TIME_BASE_Q) : 0;
    for (unsigned i = 0; duration <= 0 && i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        if (st->duration > 0)
            duration = std::max(duration, ff::ToRefTime(st->duration, st->time_base));
    }
    if (duration <= 0) {
        // Elementary streams, live recordings and cut-off files state no length: the last
        // timestamp at the end of the file gives it.
        const int64_t last = ff::LastTimestamp(path, &m_cancel);
        if (last != ff::kNoTime)
            duration = std::max<REFERENCE_TIME>(0, last - fileStart);
    }
    // Raw elementary streams carry no times at all: their pictures are counted instead.
    ff::UntimedPictures untimed;
    if (duration <= 0 && ff::IndexUntimedPictures(path, &m_cancel, &untimed))
        duration = untimed.count * untimed.frame;
    // A cut-off file plays, seeks and measures only as far as its data goes.
    REFERENCE_TIME stated = 0;
    const int64_t readable = ff::ReadableEnd(input.get(), path, &m_cancel);
    if (readable != ff::kNoTime && readable < duration) {
        stated = duration;
        duration = readable;
    }
    for (auto& pin : outputs)
        pin->SetStatedDuration(stated);
    CAutoLock lock(m_filterLock);
    if (m_input)
        return m_path == path ? S_OK : E_UNEXPECTED;
    m_rtFileStart = fileStart;
    m_rtDuration = duration;
    m_rtStart = 0;
    m_rtStop = m_rtDuration;
    m_input = std::move(input);
    m_outputs = std::move(outputs);
    m_streamToPin = std::move(streamToPin);
    m_untimed = std::move(untimed);
    m_nextPicture = 0;
    m_path = path;
    m_bFresh = true;
    return S_OK;
}

HRESULT CFfmpegDemux::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*)
{
    if (!pszFileName)
        return E_POINTER;
    if (m_pInput && m_pInput->IsConnected())
        return E_UNEXPECTED;
    return Open(FromU16(pszFileName));
}

HRESULT CFfmpegDemux::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt)
{
    if (!ppszFileName)
        return E_POINTER;
    CAutoLock lock(m_filterLock);
    if (m_path.isEmpty()) {
        *ppszFileName = nullptr;
        return E_FAIL;
    }
    *ppszFileName = CoTaskMemDupString(ToU16(m_path));
    if (pmt) {
        *pmt = AM_MEDIA_TYPE {};
        pmt->majortype = MEDIATYPE_Stream;
    }
    return S_OK;
}

void CFfmpegDemux::StartStreaming()
{
    std::lock_guard control(m_streamControl);
    {
        CAutoLock lock(m_filterLock);
        if (m_reader.joinable() || !m_input)
            return;
    }
    m_stopReader = false;
    m_cancel = false;
    for (const auto& pin : m_outputs)
        if (pin->IsConnected())
            pin->StartThread();
    m_reader = std::thread([this] { ReaderThread(); });
}

void CFfmpegDemux::StopStreaming()
{
    std::lock_guard control(m_streamControl);
    if (!m_reader.joinable())
        return;
    m_stopReader = true;
    m_cancel = true;  // a blocked read returns
    // Downstream first lets go of samples it holds (paused renderers), then the queues stop.
    for (const auto& pin : m_outputs)
        if (pin->IsConnected()) {
            pin->DeliverBeginFlush();
            pin->Abort();
        }
    {
        std::lock_guard park(m_parkMutex);
        m_bReaderQuit = true;
        m_parkCv.notify_all();
    }
    m_reader.join();
    {
        std::lock_guard park(m_parkMutex);
        m_bReaderQuit = m_bReaderGo = m_bReaderParked = false;
    }
    for (const auto& pin : m_outputs)
        pin->StopThread();
    for (const auto& pin : m_outputs)
        if (pin->IsConnected())
            pin->DeliverEndFlush();
    m_cancel = false;
}

void CFfmpegDemux::RestartStreaming(const std::function<void()>& reposition)
{
    std::unique_lock control(m_streamControl);
    if (!m_reader.joinable()) {
        control.unlock();
        reposition();
        StartStreaming();
        return;
    }
    m_stopReader = true;
    m_cancel = true;
    for (const auto& pin : m_outputs)
        if (pin->IsConnected()) {
            pin->DeliverBeginFlush();
            pin->Abort();
        }
    {
        // A segment asked for and not yet begun is taken back.
        std::unique_lock park(m_parkMutex);
        m_bReaderGo = false;
        m_parkCv.wait(park, [&] { return m_bReaderParked; });
    }
    for (const auto& pin : m_outputs)
        if (pin->IsConnected())
            pin->WaitParked();
    for (const auto& pin : m_outputs)
        if (pin->IsConnected())
            pin->DeliverEndFlush();
    reposition();
    for (const auto& pin : m_outputs)
        if (pin->IsConnected())
            pin->StartThread();
    std::lock_guard park(m_parkMutex);
    m_cancel = false;
    m_stopReader = false;
    m_bReaderGo = true;
    m_parkCv.notify_all();
}

bool CFfmpegDemux::SeekInput(REFERENCE_TIME pos)
{
    AVFormatContext* ctx = m_input.get();
    const int64_t ts = av_rescale(pos + m_rtFileStart, AV_TIME_BASE, 10000000);
    if (pos <= 0) {
        if (avformat_seek_file(ctx, -1, INT64_MIN, ts, ts, 0) >= 0)
            return true;
        if (av_seek_frame(ctx, -1, ts, AVSEEK_FLAG_BACKWARD) >= 0)
            return true;
        return av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
    }
    if (avformat_seek_file(ctx, -1, INT64_MIN, ts, ts, 0) >= 0)
        return true;
    return av_seek_frame(ctx, -1, ts, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool CFfmpegDemux::SeekUntimed(REFERENCE_TIME target)
{
    // The key picture at or before the picture showing at target, found by its byte position.
    const int64_t picture = std::max<REFERENCE_TIME>(target, 0) / m_untimed.frame;
    const auto& keys = m_untimed.keys;
    auto key = std::upper_bound(keys.begin(), keys.end(), picture, [](int64_t n, const ff::UntimedPictures::Key& k) { return n < k.shown; });
    if (key != keys.begin())
        --key;
    if (av_seek_frame(m_input.get(), -1, key->pos, AVSEEK_FLAG_BYTE) < 0)
        return false;
    m_nextPicture = key->decoded;
    return true;
}

bool CFfmpegDemux::SeekByIndex(REFERENCE_TIME target, std::deque<ff::PacketPtr>* pending)
{
    auto point = std::upper_bound(m_seekPoints.begin(), m_seekPoints.end(), target,
                                  [](REFERENCE_TIME t, const SeekPoint& p) { return t < p.time; });
    if (point != m_seekPoints.begin())
        --point;
    // Up to the first key frame the file is read from its first byte, with the sound before it.
    const int64_t pos = !m_bIndexTimes && point == m_seekPoints.begin() ? 0 : point->pos;
    if (av_seek_frame(m_input.get(), -1, pos, AVSEEK_FLAG_BYTE) < 0)
        return false;
    pending->clear();
    if (m_bIndexTimes) {
        m_indexClock = ff::FromRefTime(point->time + m_rtFileStart, m_input->streams[m_indexStream]->time_base);
        return true;
    }
    // The container's own times hold; decoding starts at the last key frame before the target,
    // which a sparse index may not list.
    SkipToLastKeyFrame(target, m_indexStream, pending);
    return true;
}

bool CFfmpegDemux::SeekToKeyFrame(REFERENCE_TIME target, int videoStream, std::deque<ff::PacketPtr>* pending)
{
    if (m_untimed.stream >= 0) {
        pending->clear();
        return SeekUntimed(target);
    }
    // The start too: a time seek to it can land past the first key frame (a transport
    // stream's first pictures decode before the sound starts).
    if (videoStream < 0)
        return SeekInput(target);
    // Some containers land after the key frame before the target (no index, bisection by
    // time stamps): seek further back until the first video key frame is at or before it.
    AVFormatContext* ctx = m_input.get();
    const AVRational tb = ctx->streams[videoStream]->time_base;
    REFERENCE_TIME back = 0;
    for (int attempt = 0; attempt < 8 && !m_stopReader; ++attempt) {
        const REFERENCE_TIME at = std::max<REFERENCE_TIME>(target - back, 0);
        if (!SeekInput(at))
            return attempt > 0 && SeekInput(0);
        pending->clear();
        bool found = false, early = false;
        for (int n = 0; n < 20000 && !m_stopReader; ++n) {
            ff::PacketPtr p = ff::MakePacket();
            if (!p || av_read_frame(ctx, p.get()) < 0)
                break;
            if (p->stream_index != videoStream) {
                pending->push_back(std::move(p));
                continue;
            }
            if (!(p->flags & AV_PKT_FLAG_KEY))
                continue;  // cannot be decoded without what came before
            // Without a presentation time the key frame may show well after its decode time
            // (open GOPs): then only a decode time a second ahead of the target will do.
            const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
            REFERENCE_TIME pos = ts != AV_NOPTS_VALUE ? ff::ToRefTime(ts, tb) - m_rtFileStart : 0;
            if (p->pts == AV_NOPTS_VALUE && ts != AV_NOPTS_VALUE)
                pos += 10000000;
            found = true;
            early = pos <= target;
            pending->push_back(std::move(p));
            break;
        }
        if (found && early) {
            SkipToLastKeyFrame(target, videoStream, pending);
            return true;
        }
        // No key frame up to the end: the seek landed after the last one (bisection into a
        // transport stream's last group of pictures), where nothing read decodes. Further back.
        if (!found && at == 0)
            return true;
        if (found && at == 0) {
            // A time seek to the start can still land past the first key frame (streams whose
            // clocks start apart, bisection by time stamps); these streams can be entered at
            // any byte, so the first byte is the start.
            if (ctx->iformat->flags & (AVFMT_TS_DISCONT | AVFMT_NOTIMESTAMPS)) {
                pending->clear();
                if (av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE) < 0)
                    return SeekInput(0);
            }
            return true;
        }
        back = back ? back * 2 : 10000000;
    }
    return true;
}

void CFfmpegDemux::SkipToLastKeyFrame(REFERENCE_TIME target, int videoStream, std::deque<ff::PacketPtr>* pending)
{
    // Without an index the seek lands somewhere before the target, maybe a whole group early:
    // the packets up to the target are read on (reading costs little), and decoding starts at
    // the last key frame before it instead of the first.
    AVFormatContext* ctx = m_input.get();
    const AVRational tb = ctx->streams[videoStream]->time_base;
    std::deque<ff::PacketPtr> ahead;
    for (int n = 0; n < 20000 && !m_stopReader; ++n) {
        ff::PacketPtr p = ff::MakePacket();
        if (!p || av_read_frame(ctx, p.get()) < 0)
            break;
        if (p->stream_index == videoStream) {
            const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
            if (ts == AV_NOPTS_VALUE || ff::ToRefTime(ts, tb) - m_rtFileStart > target) {
                ahead.push_back(std::move(p));
                break;  // decoding has passed the target: no later key frame can start it
            }
            if ((p->flags & AV_PKT_FLAG_KEY) && p->pts != AV_NOPTS_VALUE && ff::ToRefTime(p->pts, tb) - m_rtFileStart <= target) {
                // A later start: what was read before it is not needed. Sound read before it
                // goes too, as it would after a seek straight to this key frame.
                pending->clear();
                ahead.clear();
            }
        }
        ahead.push_back(std::move(p));
    }
    for (ff::PacketPtr& p : ahead)
        pending->push_back(std::move(p));
}

HRESULT CFfmpegDemux::ReadEnd(bool atEnd, int rc, bool bounded, REFERENCE_TIME lastRead) const
{
    if (atEnd) {
        // The data ends well before the length the container declares: a cut file.
        const bool exactLength = m_input->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
        return !bounded && exactLength && m_rtDuration > 0 && lastRead != INT64_MIN && lastRead < m_rtDuration - 10000000
                   ? VFW_E_INVALID_FILE_FORMAT
                   : S_OK;
    }
    // Broken data or a failing read: the streams end and the graph hears of it.
    return rc == AVERROR_INVALIDDATA ? VFW_E_INVALID_FILE_FORMAT : VFW_E_RUNTIME_ERROR;
}

std::vector<CFfmpegDemux::COutputPin*> CFfmpegDemux::ConnectedPins(int* videoStream) const
{
    std::vector<COutputPin*> active(m_streamToPin.size(), nullptr);
    for (size_t i = 0; i < m_streamToPin.size(); ++i) {
        if (m_streamToPin[i] < 0)
            continue;
        COutputPin* pin = m_outputs[size_t(m_streamToPin[i])].get();
        if (!pin->IsConnected())
            continue;
        active[i] = pin;
        if (*videoStream < 0 && m_input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            *videoStream = int(i);
    }
    return active;
}

bool CFfmpegDemux::OtherStarving(const COutputPin* pin) const
{
    for (const auto& other : m_outputs)
        if (other.get() != pin && other->IsConnected() && other->Cues() && other->Starving())
            return true;
    return false;
}

void CFfmpegDemux::WakeReader(const COutputPin* pin) const
{
    for (const auto& other : m_outputs)
        if (other.get() != pin && other->IsConnected())
            other->Wake();
}

namespace {
// A packet (taken over) as a media sample timed relative to the segment start in 100-ns units;
// null when memory runs out.
ComPtr<IMediaSample> ToSample(AVPacket* pkt, AVRational tb, REFERENCE_TIME ptsPos, REFERENCE_TIME dtsPos,
                              REFERENCE_TIME segStart, bool discontinuity, size_t* bytes)
{
    auto ref = std::make_shared<CPacketRef>();
    ref->packet = ff::MakePacket();
    if (!ref->packet)
        return {};
    av_packet_move_ref(ref->packet.get(), pkt);
    AVPacket* p = ref->packet.get();
    p->pts = ptsPos != INT64_MIN ? ptsPos - segStart : AV_NOPTS_VALUE;
    p->dts = dtsPos != INT64_MIN ? dtsPos - segStart : AV_NOPTS_VALUE;
    p->duration = p->duration > 0 ? ff::ToRefTime(p->duration, tb) : 0;
    p->time_base = ff::kRefTimeBase;
    auto* sample = new CMediaSample(p->data, p->size, ref);
    *bytes = size_t(p->size) + sizeof(AVPacket);
    if (p->pts != AV_NOPTS_VALUE) {
        REFERENCE_TIME s = p->pts, e = p->pts + std::max<int64_t>(p->duration, 1);
        sample->SetTime(&s, &e);
        sample->SetPreroll(s < 0 && segStart > 0);
    }
    sample->SetSyncPoint((p->flags & AV_PKT_FLAG_KEY) != 0);
    sample->SetDiscontinuity(discontinuity);
    return ComPtr<IMediaSample>::Attach(sample);
}
} // namespace

void CFfmpegDemux::ReaderThread()
{
    for (;;) {
        ReadSegment();
        std::unique_lock park(m_parkMutex);
        m_bReaderParked = true;
        m_parkCv.notify_all();
        m_parkCv.wait(park, [&] { return m_bReaderGo || m_bReaderQuit; });
        m_bReaderParked = m_bReaderGo = false;
        if (m_bReaderQuit)
            return;
    }
}

bool CFfmpegDemux::SeekForSegment(REFERENCE_TIME segStart, int videoStream, std::deque<ff::PacketPtr>* pending)
{
    m_indexClock = ff::kNoTime;
    if (!m_bFresh || segStart > 0) {
        // An index of pictures serves only the picture stream it lists.
        const bool byIndex = m_indexStream >= 0 && (m_bIndexTimes || videoStream == m_indexStream);
        const bool sought = byIndex ? SeekByIndex(segStart, pending) : SeekToKeyFrame(segStart, videoStream, pending);
        if (!sought) {
            // A seek cut short by a stop is no failure of the file.
            if (!m_stopReader)
                NotifyEvent(EC_ERRORABORT, VFW_E_RUNTIME_ERROR, 0);
            return false;
        }
    } else {
        m_nextPicture = 0;
    }
    m_bFresh = false;
    return true;
}

void CFfmpegDemux::TimePacket(const AVPacket* pkt, REFERENCE_TIME fileStart, REFERENCE_TIME* ptsPos, REFERENCE_TIME* dtsPos,
                              REFERENCE_TIME* decodedBy, REFERENCE_TIME* lastRead)
{
    const int si = pkt->stream_index;
    const AVRational tb = m_input->streams[si]->time_base;
    const int64_t pts = pkt->pts, dts = pkt->dts;
    *ptsPos = pts != AV_NOPTS_VALUE ? ff::ToRefTime(pts, tb) - fileStart : INT64_MIN;
    *dtsPos = dts != AV_NOPTS_VALUE ? ff::ToRefTime(dts, tb) - fileStart : *ptsPos;
    *decodedBy = *dtsPos;
    if (si == m_untimed.stream) {
        // Each picture shows at its display number. Where that order is not known only key
        // pictures are timed (in their decode place) and the decoder times the pictures
        // after them one frame apart. Decode order passes a picture at most 16 places
        // (H.264's deepest reordering) before it shows.
        const int64_t picture = m_nextPicture++;
        const auto& shown = m_untimed.shown;
        if (size_t(picture) < shown.size())
            *ptsPos = shown[size_t(picture)] * m_untimed.frame;
        else
            *ptsPos = pkt->flags & AV_PKT_FLAG_KEY ? picture * m_untimed.frame : INT64_MIN;
        *dtsPos = INT64_MIN;
        *decodedBy = (picture - 16) * m_untimed.frame;
        *lastRead = std::max(*lastRead, picture * m_untimed.frame);
    }
    if (si == m_indexStream && m_indexClock != ff::kNoTime) {
        // After a seek by the index the demultiplexer knows no times: each frame follows the
        // one before from the indexed frame's time, counted in the stream's own units.
        const AVCodecParameters* par = m_input->streams[si]->codecpar;
        int64_t length = pkt->duration;
        if (length <= 0 && par->frame_size > 0 && par->sample_rate > 0)
            length = av_rescale_q(par->frame_size, AVRational {1, par->sample_rate}, tb);
        *ptsPos = *dtsPos = *decodedBy = ff::ToRefTime(m_indexClock, tb) - fileStart;
        m_indexClock += std::max<int64_t>(length, 1);
    }
    if (*dtsPos != INT64_MIN && CountsForLength(si))
        *lastRead = std::max(*lastRead, *dtsPos);
}

bool CFfmpegDemux::CountsForLength(int stream) const
{
    // Subtitles and data may end long before the pictures and the sound do.
    const AVMediaType type = m_input->streams[stream]->codecpar->codec_type;
    return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
}

void CFfmpegDemux::NoteSkippedPacket(const AVPacket* pkt, REFERENCE_TIME fileStart, REFERENCE_TIME* lastRead) const
{
    // A stream nobody takes (or takes no more) still shows how far the file's data goes.
    const int si = pkt->stream_index;
    const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    if (si >= 0 && unsigned(si) < m_input->nb_streams && ts != AV_NOPTS_VALUE && CountsForLength(si))
        *lastRead = std::max(*lastRead, ff::ToRefTime(ts, m_input->streams[si]->time_base) - fileStart);
}

void CFfmpegDemux::ReadSegment()
{
    REFERENCE_TIME segStart, segStop, fileStart;
    {
        CAutoLock lock(m_filterLock);
        segStart = m_rtStart;
        segStop = m_rtStop;
        fileStart = m_rtFileStart;
    }
    m_rtLastDelivered = segStart;
    AVFormatContext* ctx = m_input.get();
    int videoStream = -1;
    const std::vector<COutputPin*> active = ConnectedPins(&videoStream);
    std::vector<bool> finished(active.size(), true);
    int open = 0;
    for (size_t i = 0; i < active.size(); ++i)
        if (active[i]) {
            finished[i] = false;
            ++open;
        }
    // A stop or seek that came while the last segment was being read cut that read short: the
    // file is fine, and its end must read as its end again.
    ff::ForgetCancelledRead(ctx->pb);
    // Packets read ahead while finding the key frame a seek must start from.
    std::deque<ff::PacketPtr> pending;
    if (!SeekForSegment(segStart, videoStream, &pending))
        return;
    for (COutputPin* pin : active)
        if (pin && !pin->Push({COutputPin::Item::Segment, {}, 0}))
            return;
    const bool bounded = segStop > 0 && segStop < m_rtDuration;
    ff::PacketPtr pkt = ff::MakePacket();
    bool sendEos = true;
    bool discontinuity = true;
    REFERENCE_TIME lastRead = INT64_MIN;  // no picture or sound read yet
    HRESULT readError = S_OK;
    while (open > 0) {
        if (m_stopReader) {
            sendEos = false;
            break;
        }
        int rc = 0;
        if (!pending.empty()) {
            av_packet_move_ref(pkt.get(), pending.front().get());
            pending.pop_front();
        } else {
            rc = av_read_frame(ctx, pkt.get());
        }
        if (rc == AVERROR(EAGAIN))
            continue;
        if (rc < 0) {
            const bool atEnd = rc == AVERROR_EOF || (ctx->pb && avio_feof(ctx->pb) && ctx->pb->error == 0);
            sendEos = atEnd || !m_stopReader;
            readError = ReadEnd(atEnd, rc, bounded, lastRead);
            break;
        }
        const int si = pkt->stream_index;
        if (si < 0 || size_t(si) >= active.size() || !active[size_t(si)] || finished[size_t(si)]) {
            NoteSkippedPacket(pkt.get(), fileStart, &lastRead);
            av_packet_unref(pkt.get());
            continue;
        }
        COutputPin* pin = active[size_t(si)];
        if (pin->Done()) {
            finished[size_t(si)] = true;
            --open;
            NoteSkippedPacket(pkt.get(), fileStart, &lastRead);
            av_packet_unref(pkt.get());
            continue;
        }
        const AVRational tb = ctx->streams[si]->time_base;
        REFERENCE_TIME ptsPos, dtsPos, decodedBy;
        TimePacket(pkt.get(), fileStart, &ptsPos, &dtsPos, &decodedBy, &lastRead);
        if (bounded && decodedBy != INT64_MIN && decodedBy >= segStop) {
            // Decode order passed the stop position: later packets only show later frames.
            finished[size_t(si)] = true;
            --open;
            av_packet_unref(pkt.get());
            continue;
        }
        size_t bytes = 0;
        ComPtr<IMediaSample> owned = ToSample(pkt.get(), tb, ptsPos, dtsPos, segStart, discontinuity, &bytes);
        if (!owned) {
            NotifyEvent(EC_ERRORABORT, E_OUTOFMEMORY, 0);
            break;
        }
        discontinuity = false;
        if (!pin->Push({COutputPin::Item::Sample, std::move(owned), bytes, S_OK, decodedBy})) {
            sendEos = false;
            break;
        }
    }
    if (sendEos && !m_stopReader) {
        m_eosWithError = int(std::count_if(active.begin(), active.end(), [](COutputPin* p) { return p != nullptr; }));
        for (COutputPin* pin : active)
            if (pin)
                pin->Push({COutputPin::Item::Eos, {}, 0, readError});
    }
}

// ---- IMediaSeeking ----
HRESULT CFfmpegDemux::SetRate(double r)
{
    if (r <= 0)
        return E_INVALIDARG;
    CAutoLock lock(m_filterLock);
    m_dRate = r;
    return S_OK;
}

HRESULT CFfmpegDemux::GetRate(double* r)
{
    if (!r)
        return E_POINTER;
    CAutoLock lock(m_filterLock);
    *r = m_dRate;
    return S_OK;
}

