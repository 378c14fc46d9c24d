#include "PsPackSource.h"

#include <cstring>
#include <functional>

#include "EditEngineIds.h"

namespace editengine::pspacks {

namespace {

// Writes the clips' packs one after the other: the packs between a clip's two ends copied by
// the kernel (or read and written where the file systems refuse), the two end packs rebuilt,
// and every pack of a clip after the first with its clock and times moved on.
class CPackWriter {
public:
    CPackWriter(QFile& out, const std::atomic<bool>& cancel) : m_out(out), m_cancel(cancel) {}

    HRESULT Clip(PsSource& src, const PsSpan& span, int64_t offset, const std::function<void(double)>& tell, QString* why)
    {
        CByteReader reader(src.file);
        std::vector<Item> items;
        const int64_t length = std::max<int64_t>(1, (span.endPack < 0 ? src.size : span.endPack) - span.from);
        // The navigation pack before the key's, then the key's pack without the picture before.
        if (span.from < span.keyPack) {
            if (m_cancel.load())
                return CopyStopped(why);
            if (const HRESULT hr = Shifted(reader, span.from, span.keyPack, offset, why); FAILED(hr))
                return hr;
        }
        // Sound packets the seams take out: whole frames of the clip go in packets of their own.
        int64_t headZone = 0, tailZone = INT64_MAX;
        for (const PsSoundEdge& e : span.sounds) {
            headZone = std::max(headZone, e.keepFrom);
            tailZone = std::min(tailZone, e.keepTo);
        }
        const Drop drop = [&](const Item& item, const uint8_t* p) {
            for (const PsSoundEdge& e : span.sounds)
                if ((item.pos < e.keepFrom || item.pos >= e.keepTo) && SoundPayloadAt(p, int(item.size), src.sounds[e.sound]) >= 0)
                    return true;
            return false;
        };
        if (!PackItems(reader, span.keyPack, src.size, items))
            return Damaged(src, span.keyPack, why);
        const std::vector<Item> keyItems = items;
        if (const HRESULT hr = Rebuilt(reader, src, items, span.begin, INT64_MAX, false, offset, why, drop); FAILED(hr))
            return hr;
        for (const PsSoundEdge& e : span.sounds)
            if (const HRESULT hr = SoundPackets(reader, src, keyItems, src.sounds[e.sound], e.head, e.headStarts, e.headPts, offset, why);
                FAILED(hr))
                return hr;
        const int64_t middle = items.back().pos + items.back().size;
        const int64_t stop = span.endPack < 0 ? src.size : span.endPack;
        auto told = [&](int64_t at) {
            if (tell)
                tell(double(at - span.from) / double(length));
        };
        // Packs holding packets to take out are rebuilt one by one; those between go as they are.
        const auto rebuildPacks = [&](int64_t& at, int64_t limit) -> HRESULT {
            while (at < limit) {
                if (m_cancel.load())
                    return CopyStopped(why);
                if (!PackItems(reader, at, src.size, items))
                    return Damaged(src, at, why);
                if (const HRESULT hr = Rebuilt(reader, src, items, 0, INT64_MAX, false, offset, why, drop); FAILED(hr))
                    return hr;
                at = items.back().pos + items.back().size;
                told(at);
            }
            return S_OK;
        };
        int64_t at = middle;
        if (const HRESULT hr = rebuildPacks(at, std::min(stop, headZone)); FAILED(hr))
            return hr;
        int64_t plainEnd = stop;
        if (tailZone < stop && tailZone > at && !PackOf(reader, tailZone, src.size, &plainEnd, items))
            return Damaged(src, tailZone, why);
        plainEnd = std::max(plainEnd, at);
        if (offset != 0) {
            if (const HRESULT hr = Shifted(reader, at, plainEnd, offset, why, told); FAILED(hr))
                return hr;
        }
        for (int64_t copied = at; offset == 0 && copied < plainEnd;) {
            if (m_cancel.load())
                return CopyStopped(why);
            const int64_t step = std::min(kCopyStep, plainEnd - copied);
            if (const HRESULT hr = CopyRange(src.file, copied, step, why); FAILED(hr))
                return hr;
            copied += step;
            told(copied);
        }
        at = plainEnd;
        if (const HRESULT hr = rebuildPacks(at, stop); FAILED(hr))
            return hr;
        if (span.endPack >= 0) {
            if (!PackItems(reader, span.endPack, src.size, items))
                return Damaged(src, span.endPack, why);
            if (const HRESULT hr = Rebuilt(reader, src, items, 0, span.end, span.endOwnsTimes, offset, why, drop); FAILED(hr))
                return hr;
            for (const PsSoundEdge& e : span.sounds)
                if (const HRESULT hr = SoundPackets(reader, src, items, src.sounds[e.sound], e.tail, e.tailStarts, e.tailPts, offset, why);
                    FAILED(hr))
                    return hr;
        }
        return m_cancel.load() ? CopyStopped(why) : S_OK;
    }

    // Ends the output with the program end code, unless it ends with one.
    HRESULT Finish(QString* why)
    {
        static const uint8_t endCode[4] = {0, 0, 1, 0xB9};
        if (std::memcmp(m_tail, endCode, 4) == 0)
            return S_OK;
        return Write(endCode, 4, why);
    }


private:
    // Whether a packet of a pack goes out, by its place and its bytes.
    using Drop = std::function<bool(const Item&, const uint8_t*)>;

    // Frames of a sound in packs of their own, as large as the pack whose items are given and led
    // by a copy of its header: the first packet carries the time of the first frame, and private
    // stream 1 its substream header (the number, the frames beginning in the packet and where
    // the first one begins).
    HRESULT SoundPackets(CByteReader& reader, const PsSource& src, const std::vector<Item>& model, const PsSource::Sound& sound,
                         const std::vector<uint8_t>& bytes, const std::vector<size_t>& starts, int64_t pts, int64_t offset, QString* why)
    {
        if (bytes.empty())
            return S_OK;
        const Item& header = model.front();
        int64_t got = 0;
        const uint8_t* h = reader.At(header.pos, header.size, &got);
        if (!h || got < header.size || header.id != 0xBA)
            return Damaged(src, header.pos, why);
        const std::vector<uint8_t> packHeader(h, h + header.size);
        const bool mpeg1 = (packHeader[4] & 0xF0) == 0x20;
        int64_t packSize = model.back().pos + model.back().size - header.pos;
        if (packSize < 512)
            packSize = 2048;
        for (size_t at = 0; at < bytes.size();) {
            const bool timed = at == 0 && pts != AV_NOPTS_VALUE;
            const int64_t fixed = header.size + 6 + (mpeg1 ? (timed ? 5 : 1) : 3 + (timed ? 5 : 0)) + (sound.sub >= 0 ? 4 : 0);
            size_t n = std::min<size_t>(bytes.size() - at, size_t(packSize - fixed));
            if (const int64_t left = packSize - fixed - int64_t(n); left > 0 && left < 6)
                n -= size_t(6 - left);  // room for a padding packet
            std::vector<uint8_t> pack = packHeader;
            ShiftItem(pack.data(), int(pack.size()), offset);
            std::vector<uint8_t> pes {0, 0, 1, sound.id, 0, 0};
            uint8_t time[5] = {};
            if (timed) {
                const int64_t t = ((pts + offset) % kPesWrap + kPesWrap) % kPesWrap;
                time[0] = uint8_t(0x21 | ((t >> 29) & 0x0E));
                time[1] = uint8_t(t >> 22);
                time[2] = uint8_t(((t >> 14) & 0xFE) | 1);
                time[3] = uint8_t(t >> 7);
                time[4] = uint8_t(((t << 1) & 0xFE) | 1);
            }
            if (mpeg1) {
                if (timed)
                    pes.insert(pes.end(), time, time + 5);
                else
                    pes.push_back(0x0F);
            } else {
                pes.insert(pes.end(), {0x81, uint8_t(timed ? 0x80 : 0x00), uint8_t(timed ? 5 : 0)});
                if (timed)
                    pes.insert(pes.end(), time, time + 5);
            }
            if (sound.sub >= 0) {
                int count = 0;
                size_t firstStart = 0;
                for (size_t st : starts)
                    if (st >= at && st < at + n && count++ == 0)
                        firstStart = st - at;
                pes.insert(pes.end(), {uint8_t(sound.sub), uint8_t(count), uint8_t(count ? (firstStart + 1) >> 8 : 0),
                                       uint8_t(count ? firstStart + 1 : 0)});
            }
            pes.insert(pes.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
            pes[4] = uint8_t((pes.size() - 6) >> 8);
            pes[5] = uint8_t(pes.size() - 6);
            pack.insert(pack.end(), pes.begin(), pes.end());
            if (const int64_t room = packSize - int64_t(pack.size()); room >= 6) {
                const uint8_t pad[6] = {0, 0, 1, 0xBE, uint8_t((room - 6) >> 8), uint8_t(room - 6)};
                pack.insert(pack.end(), pad, pad + 6);
                pack.insert(pack.end(), size_t(room - 6), uint8_t(0xFF));
            }
            if (const HRESULT hr = Write(pack.data(), int64_t(pack.size()), why); FAILED(hr))
                return hr;
            at += n;
        }
        return S_OK;
    }

    // A pack rebuilt: the video before begin and from end on left out (and what follows it in
    // the pack), the packets drop names, the times of a video packet whose pictures all go
    // dropped, and the pack filled up to its size again with a padding packet.
    HRESULT Rebuilt(CByteReader& reader, const PsSource& src, const std::vector<Item>& items, int64_t begin, int64_t end, bool endOwnsTimes,
                    int64_t offset, QString* why, const Drop& drop = {})
    {
        const int64_t packSize = items.back().pos + items.back().size - items.front().pos;
        std::vector<uint8_t> pack;
        bool ended = false;
        bool any = false;
        for (const Item& item : items) {
            int64_t got = 0;
            const uint8_t* p = reader.At(item.pos, item.size, &got);
            if (!p || got < item.size)
                return Damaged(src, item.pos, why);
            if (drop && item.id > 0xBB && drop(item, p))
                continue;
            std::vector<uint8_t> bytes(p, p + item.size);
            ShiftItem(bytes.data(), int(bytes.size()), offset);
            if (item.id != src.videoId || item.id < 0xBC) {
                if (!ended && (item.id != 0xB9))
                    pack.insert(pack.end(), bytes.begin(), bytes.end()), any = any || item.id > 0xBB;
                continue;
            }
            if (ended)
                continue;
            const int payload = PayloadAt(bytes.data(), int(bytes.size()));
            const int64_t from = std::max<int64_t>(item.pos + payload, begin), to = std::min<int64_t>(item.pos + item.size, end);
            if (end < item.pos + item.size)
                ended = true;
            if (to <= from)
                continue;
            if (to < item.pos + item.size && endOwnsTimes && !StripTimes(bytes, payload)) {
                *why = QStringLiteral("the times of the packet at byte %1 of %2 cannot be taken out").arg(item.pos).arg(src.media.path);
                return VFW_E_INVALID_FILE_FORMAT;
            }
            std::vector<uint8_t> pes(bytes.begin(), bytes.begin() + payload);
            pes.insert(pes.end(), bytes.begin() + (from - item.pos), bytes.begin() + (to - item.pos));
            const size_t length = pes.size() - 6;
            pes[4] = uint8_t(length >> 8);
            pes[5] = uint8_t(length);
            pack.insert(pack.end(), pes.begin(), pes.end());
            any = true;
        }
        if (!any)
            return S_OK;  // nothing of the pack is kept
        const int64_t room = packSize - int64_t(pack.size());
        if (room >= 6) {
            const uint8_t head[6] = {0, 0, 1, 0xBE, uint8_t((room - 6) >> 8), uint8_t(room - 6)};
            pack.insert(pack.end(), head, head + 6);
            pack.insert(pack.end(), size_t(room - 6), uint8_t(0xFF));
        }
        return Write(pack.data(), int64_t(pack.size()), why);
    }

    // Takes the times out of a PES header, where stuffing can stand in for them.
    static bool StripTimes(std::vector<uint8_t>& pes, int payload)
    {
        int at[2];
        bool mpeg1 = false;
        const int n = TimesOf(pes.data(), payload, at, &mpeg1);
        if (n == 0)
            return true;
        if (mpeg1) {
            std::fill(pes.begin() + at[0], pes.begin() + at[0] + 5 * n - 1, uint8_t(0xFF));
            pes[size_t(at[0] + 5 * n - 1)] = 0x0F;
            return true;
        }
        if ((pes[7] & 0x3F) != 0)
            return false;  // other fields follow the times
        pes[7] &= 0x3F;
        std::fill(pes.begin() + at[0], pes.begin() + at[0] + 5 * n, uint8_t(0xFF));
        return true;
    }

    // The items of [from, to) with their clocks and times moved, through the window; bytes that
    // are no item go as they are, up to the next pack.
    HRESULT Shifted(CByteReader& reader, int64_t from, int64_t to, int64_t offset, QString* why,
                    const std::function<void(int64_t)>& told = {})
    {
        for (int64_t at = from; at < to;) {
            if (m_cancel.load())
                return CopyStopped(why);
            int64_t got = 0;
            const uint8_t* p = reader.At(at, std::min(kWindowBytes, to - at), &got);
            if (!p || got <= 0) {
                *why = QStringLiteral("The source cannot be read at byte %1").arg(at);
                return E_FAIL;
            }
            m_buffer.assign(p, p + std::min(got, to - at));
            const int64_t n = int64_t(m_buffer.size());
            int64_t k = 0;
            while (k < n) {
                const int64_t size = ItemSize(m_buffer.data() + k, n - k);
                if (size < 0) {
                    int64_t next = k + 1;
                    while (next + 4 <= n && !(IsStartCode(m_buffer.data() + next) && m_buffer[size_t(next + 3)] == 0xBA))
                        ++next;
                    k = next + 4 <= n ? next : n;
                    continue;
                }
                if (size == 0 || k + size > n)
                    break;
                ShiftItem(m_buffer.data() + k, int(size), offset);
                k += size;
            }
            if (k == 0)
                k = n;  // a cut-off item at the end: as it stands
            if (const HRESULT hr = Write(m_buffer.data(), k, why); FAILED(hr))
                return hr;
            at += k;
            if (told)
                told(at);
        }
        return S_OK;
    }

    HRESULT Damaged(const PsSource& src, int64_t at, QString* why)
    {
        *why = QStringLiteral("the pack at byte %1 of %2 is damaged").arg(at).arg(src.media.path);
        return VFW_E_INVALID_FILE_FORMAT;
    }

    // A run of the source copied by the kernel where the file systems allow it.
    HRESULT CopyRange(QFile& in, int64_t at, int64_t size, QString* why)
    {
        if (const HRESULT hr = CopyFileBytes(in.handle(), in.fileName(), at, size, m_out.handle(), m_out.fileName(), &m_kernelCopies, why);
            FAILED(hr))
            return hr;
        // The last bytes copied, for the end code.
        uint8_t tail[4] = {};
        if (size >= 4 && ::pread(in.handle(), tail, 4, at + size - 4) == 4)
            std::memcpy(m_tail, tail, 4);
        return S_OK;
    }

    HRESULT Write(const uint8_t* data, int64_t size, QString* why)
    {
        for (int64_t done = 0; done < size;) {
            const ssize_t n = ::write(m_out.handle(), data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return OutputWriteFailed(m_out.fileName(), n < 0 ? errno : EIO, why);
            done += n;
        }
        if (size >= 4)
            std::memcpy(m_tail, data + size - 4, 4);
        return S_OK;
    }

    QFile& m_out;
    const std::atomic<bool>& m_cancel;
    bool m_kernelCopies = true;  // until a file system refuses
    uint8_t m_tail[4] = {};      // the output's last bytes
    std::vector<uint8_t> m_buffer;
};

} // namespace

WriteResult WriteClips(const OutputJob& job, Sources& sources, const std::vector<PsSpan>& spans, const std::atomic<bool>& cancel,
                       const ProgressFn& progress)
{
    QFile out(job.path);
    WriteResult r;
    if (!OpenOutputFile(out, &r))
        return r;
    CPackWriter writer(out, cancel);
    int64_t offset = 0, outEnd = 0;
    for (size_t c = 0; c < job.clips.size() && SUCCEEDED(r.hr); ++c) {
        PsSource& src = *sources.at(job.clips[c].source);
        const PsSpan& span = spans[c];
        // The first clip keeps the source's clocks; each further one continues where the last ended.
        if (c > 0)
            offset = TsDiff(outEnd, span.firstDts);
        outEnd = span.endTs + offset;
        auto tell = [&](double f) {
            if (progress)
                progress((double(c) + f) / double(job.clips.size()), f, src.media.path, int(c));
        };
        r.hr = writer.Clip(src, span, offset, tell, &r.message);
    }
    if (SUCCEEDED(r.hr))
        r.hr = writer.Finish(&r.message);
    CloseOutputFile(out, &r);
    if (r.hr == VFW_E_INVALID_FILE_FORMAT)
        return Declined(r.message);
    if (FAILED(r.hr))
        return r;
    if (progress)
        progress(1.0, 1.0, job.clips.back().source, int(job.clips.size()) - 1);
    return r;
}

} // namespace editengine::pspacks
