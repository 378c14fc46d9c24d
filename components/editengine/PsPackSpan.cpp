#include "PsPackSource.h"

#include <functional>

#include "AudioFrames.h"

namespace editengine::pspacks {

bool PackItems(CByteReader& reader, int64_t pos, int64_t fileSize, std::vector<Item>& items)
{
    items.clear();
    for (int64_t at = pos; at < fileSize;) {
        int64_t got = 0;
        const uint8_t* p = reader.At(at, 14 + 7, &got);
        if (!p)
            return false;
        const int64_t size = ItemSize(p, got);
        if (size <= 0 || at + size > fileSize)
            return false;
        if ((p[3] == 0xBA && at != pos) || (at == pos && p[3] != 0xBA))
            return at != pos;
        items.push_back(Item {at, size, p[3]});
        at += size;
        if (p[3] == 0xB9)
            break;
    }
    return !items.empty();
}

// The start of the pack holding the item at pos, and its items.
bool PackOf(CByteReader& reader, int64_t pos, int64_t fileSize, int64_t* pack, std::vector<Item>& items)
{
    const int64_t from = std::max<int64_t>(0, pos - kLookBack);
    int64_t got = 0;
    const uint8_t* p = reader.At(from, pos - from + 4, &got);
    if (!p || got < pos - from + 4)
        return false;
    for (int64_t k = pos - from; k >= 0; --k) {
        if (!IsStartCode(p + k) || p[k + 3] != 0xBA)
            continue;
        if (!PackItems(reader, from + k, fileSize, items))
            return false;
        *pack = from + k;
        return std::any_of(items.begin(), items.end(), [pos](const Item& i) { return i.pos == pos; });
    }
    return false;
}

namespace {

// Finds where the pictures of a video stream begin in its payload bytes, fed in file order. A
// picture begins with the first of its headers (sequence, group, picture; or the access unit
// delimiter, parameter sets and messages before an H.264 picture's first slice).
class CPictureStarts {
public:
    explicit CPictureStarts(AVCodecID codec) : m_h264(codec == AV_CODEC_ID_H264) {}

    // Feeds payload bytes that lie at file offset pos; true once count starts were found.
    bool Feed(const uint8_t* data, size_t size, int64_t pos, size_t count)
    {
        for (size_t i = 0; i < size && m_starts.size() < count; ++i) {
            const uint8_t b = data[i];
            if (m_want == WantCode) {
                Code(b);
            } else if (m_want == WantSlice) {
                m_want = None;
                Vcl((b & 0x80) != 0);  // the first macroblock's number is 0
            }
            if (m_want == None && m_zeros >= 2 && b == 1) {
                m_want = WantCode;
                m_codeAt = m_lastZeros[0];
            }
            m_lastZeros[0] = m_lastZeros[1];
            m_lastZeros[1] = pos + int64_t(i);
            m_zeros = b == 0 ? m_zeros + 1 : 0;
        }
        return m_starts.size() >= count;
    }
    const std::vector<int64_t>& Starts() const { return m_starts; }

private:
    void Code(uint8_t code)
    {
        m_want = None;
        if (!m_h264) {
            if (code == 0xB3 || code == 0xB8 || code == 0x00)
                Header();
            else if (code >= 0x01 && code <= 0xAF)
                m_inPicture = true, m_pending = false;
            return;
        }
        const int type = code & 0x1F;
        if (type == 1 || type == 5)
            m_want = WantSlice;
        else if (type == 6 || type == 7 || type == 8 || type == 9)
            Header();
    }
    void Header()
    {
        if (m_inPicture && !m_pending)
            m_starts.push_back(m_codeAt);
        m_pending = true;
        m_inPicture = false;
    }
    void Vcl(bool first)
    {
        if (first && m_inPicture && !m_pending)
            m_starts.push_back(m_codeAt);
        m_inPicture = true;
        m_pending = false;
    }

    enum Want { None, WantCode, WantSlice };
    bool m_h264;
    Want m_want = None;
    int m_zeros = 0;
    int64_t m_lastZeros[2] = {-1, -1};  // the places of the last two bytes
    int64_t m_codeAt = -1;
    // The bytes read may begin inside a picture: what follows its slices begins the next one.
    bool m_inPicture = true;
    bool m_pending = false;  // a picture's headers have begun, its slices not yet
    std::vector<int64_t> m_starts;
};

// The start of the last pack that begins at or before pos; -1 when none is found.
int64_t PackAtOrBefore(CByteReader& reader, int64_t pos, int64_t fileSize)
{
    const int64_t from = std::max<int64_t>(0, pos - kLookBack);
    int64_t got = 0;
    const uint8_t* p = reader.At(from, pos - from + 4, &got);
    std::vector<Item> items;
    for (int64_t k = std::min(got - 4, pos - from); p && k >= 0; --k)
        if (IsStartCode(p + k) && p[k + 3] == 0xBA && PackItems(reader, from + k, fileSize, items))
            return from + k;
    return -1;
}

// The first byte of the count-th picture (0 the first) that begins in the video payload from the
// PES packet at pos on; -1 when none is found.
int64_t PictureStart(const PsSource& src, CByteReader& reader, int64_t pos, size_t count)
{
    CPictureStarts starts(src.codec);
    for (int64_t at = pos; at < src.size && at - pos < kMaxUnitBytes;) {
        int64_t got = 0;
        const uint8_t* p = reader.At(at, 6, &got);
        if (!p)
            return -1;
        const int64_t size = ItemSize(p, got);
        if (size <= 0)
            return -1;
        if (p[3] == src.videoId) {
            p = reader.At(at, size, &got);
            if (!p || got < size)
                return -1;
            const int payload = PayloadAt(p, int(size));
            if (starts.Feed(p + payload, size_t(size - payload), at + payload, count + 1))
                return starts.Starts()[count];
        }
        at += size;
    }
    return -1;
}

int64_t To90k(int64_t refTime) { return av_rescale(refTime, 9, 1000); }

// Reads the video pictures from the reader's place on, while more() likes the last one.
bool ReadPictures(PsSource& src, std::vector<Picture>& pictures, const std::function<bool(const Picture&)>& more)
{
    const AVStream* st = src.media.Stream(src.video);
    const AVRational k90 {1, 90000};
    ff::PacketPtr pkt = ff::MakePacket();
    while (av_read_frame(src.media.ic.get(), pkt.get()) >= 0) {
        if (pkt->stream_index != src.video) {
            av_packet_unref(pkt.get());
            continue;
        }
        Picture p;
        p.pts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(pkt->pts, st->time_base, k90);
        p.dts = pkt->dts == AV_NOPTS_VALUE ? p.pts : av_rescale_q(pkt->dts, st->time_base, k90);
        p.duration = av_rescale_q(pkt->duration, st->time_base, k90);
        p.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        p.pos = pkt->pos;
        av_packet_unref(pkt.get());
        pictures.push_back(p);
        if (!more(p))
            return true;
    }
    return true;
}

// The media time of a picture (100-ns units from the source's start).
int64_t TimeOf(const PsSource& src, int64_t ts90)
{
    return av_rescale(ts90, 1000, 9) - src.media.origin;
}

// The latest key picture at or before the clip's start; false with the reason when there is none
// that packs can be cut at.
bool FindKeyPicture(PsSource& src, const ClipJob& clip, Picture& key, QString* why)
{
    ff::Error err;
    int64_t keyTime = ff::kNoTime;
    if (!ff::SeekToKeyAtOrBefore(src.media, src.video, clip.start, &keyTime, &err)) {
        *why = err.ToString();
        return false;
    }
    std::vector<Picture> pictures;
    bool untimed = false;
    // Read from the file's start: its first key picture, also when the other streams begin earlier.
    const bool fromStart = keyTime == ff::kNoTime;
    ReadPictures(src, pictures, [&](const Picture& p) {
        if (p.dts == AV_NOPTS_VALUE || (p.key && p.pts == AV_NOPTS_VALUE)) {
            untimed = true;
            return false;
        }
        if (p.key && (TimeOf(src, p.pts) <= clip.start + kTolerance || (fromStart && key.pts == AV_NOPTS_VALUE)))
            key = p;
        return TimeOf(src, p.dts) <= clip.start + kTolerance || (fromStart && key.pts == AV_NOPTS_VALUE);
    });
    if (untimed) {
        *why = QStringLiteral("pictures of %1 before %2 s carry no times").arg(src.media.path).arg(clip.start / 1e7);
        return false;
    }
    if (key.pts == AV_NOPTS_VALUE) {
        *why = QStringLiteral("no key picture was found before %1 s in %2").arg(clip.start / 1e7).arg(src.media.path);
        return false;
    }
    if (key.pos < 0) {
        *why = QStringLiteral("the key picture at %1 s of %2 begins no packet").arg(TimeOf(src, key.pts) / 1e7).arg(src.media.path);
        return false;
    }
    return true;
}

// The navigation pack just before the key picture's, which leads its group of pictures and goes
// along with it; keyPack itself when there is none.
int64_t NavigationPackBefore(const PsSource& src, CByteReader& reader, int64_t keyPack)
{
    if (keyPack <= 0)
        return keyPack;
    const int64_t back = std::max<int64_t>(0, keyPack - kLookBack);
    int64_t got = 0;
    const uint8_t* p = reader.At(back, keyPack - back, &got);
    std::vector<Item> navItems;
    for (int64_t k = std::min(got, keyPack - back) - 4; p && k >= 0; --k) {
        if (!IsStartCode(p + k) || p[k + 3] != 0xBA)
            continue;
        if (PackItems(reader, back + k, src.size, navItems) && navItems.back().pos + navItems.back().size == keyPack
            && std::any_of(navItems.begin(), navItems.end(), [](const Item& i) { return i.id == 0xBF; }))
            return back + k;
        break;
    }
    return keyPack;
}

// The pictures from a key picture before the stop on, up to the first one shown after
// everything decoded before it once those reach the stop (endAt; SIZE_MAX when the file ends
// first), and the end of the last picture shown before it (maxEnd, 90 kHz).
bool ReadEndPictures(PsSource& src, const ClipJob& clip, const Picture& key, int64_t frame, std::vector<Picture>& pictures,
                     size_t& endAt, int64_t& maxEnd, QString* why)
{
    ff::Error err;
    // Pictures are decoded ahead of their display: the clip ends at the first picture shown
    // after everything decoded before it, once those reach the stop.
    const int64_t keyT = TimeOf(src, key.pts);
    const int64_t lead = std::max(keyT, clip.stop - kEndLead);
    if (!ff::SeekToKeyAtOrBefore(src.media, src.video, lead > keyT ? lead : keyT, nullptr, &err)) {
        *why = err.ToString();
        return false;
    }
    bool started = false;
    bool untimed = false;
    ReadPictures(src, pictures, [&](const Picture& p) {
        if (!started) {
            if (!p.key || p.pos < 0) {
                pictures.clear();  // from the first key picture that begins a packet on
                return true;
            }
            started = true;
        }
        if (p.pts == AV_NOPTS_VALUE) {
            // Where a picture's display time is not told, its order is not known either.
            untimed = true;
            return false;
        }
        const int64_t end = p.pts + (p.duration > 0 ? p.duration : frame);
        if (maxEnd == AV_NOPTS_VALUE) {
            maxEnd = end;
            return true;
        }
        if (TsDiff(p.pts, maxEnd) >= 0 && TimeOf(src, maxEnd) >= clip.stop - kTolerance && p.pos != key.pos) {
            endAt = pictures.size() - 1;
            return false;
        }
        if (TsDiff(end, maxEnd) > 0)
            maxEnd = end;
        return true;
    });
    if (untimed) {
        *why = QStringLiteral("pictures of %1 before %2 s carry no display times").arg(src.media.path).arg(clip.stop / 1e7);
        return false;
    }
    return true;
}

// Where the first picture left out (pictures[endAt]) begins, and its pack.
bool FindEndPack(const PsSource& src, const ClipJob& clip, CByteReader& reader, const std::vector<Picture>& pictures, size_t endAt,
                 PsSpan& span, QString* why)
{
    // It begins in the packet of the last picture before it that begins one.
    size_t anchor = endAt;
    while (anchor > 0 && pictures[anchor].pos < 0)
        --anchor;
    if (pictures[anchor].pos < 0) {
        *why = QStringLiteral("the pictures before %1 s of %2 begin no packet").arg(clip.stop / 1e7).arg(src.media.path);
        return false;
    }
    span.end = PictureStart(src, reader, pictures[anchor].pos, endAt - anchor);
    span.endOwnsTimes = anchor == endAt;
    int64_t endItem = pictures[anchor].pos;
    if (span.end >= 0 && anchor != endAt) {
        // The picture may begin in a later packet than the anchor's: the one holding its byte.
        for (int64_t at = endItem; at <= span.end;) {
            int64_t got = 0;
            const uint8_t* p = reader.At(at, 6, &got);
            const int64_t size = p ? ItemSize(p, got) : -1;
            if (size <= 0)
                break;
            if (p[3] == src.videoId && at + size > span.end) {
                endItem = at;
                break;
            }
            at += size;
        }
    }
    std::vector<Item> items;
    if (span.end < 0 || !PackOf(reader, endItem, src.size, &span.endPack, items)) {
        *why = QStringLiteral("the picture after %1 s of %2 lies in no pack").arg(clip.stop / 1e7).arg(src.media.path);
        return false;
    }
    if (span.endPack <= span.keyPack) {
        *why = QStringLiteral("the clip at %1 s of %2 lies within one pack").arg(clip.start / 1e7).arg(src.media.path);
        return false;
    }
    return true;
}

} // namespace

bool FindSpan(PsSource& src, const ClipJob& clip, PsSpan& span, QString* why)
{
    Picture key;
    if (!FindKeyPicture(src, clip, key, why))
        return false;
    CByteReader reader(src.file);
    std::vector<Item> items;
    span.firstDts = key.dts;
    span.keyPts = key.pts;
    span.begin = PictureStart(src, reader, key.pos, 0);
    if (span.begin < 0 || !PackOf(reader, key.pos, src.size, &span.keyPack, items)) {
        *why = QStringLiteral("the key picture at %1 s of %2 lies in no pack").arg(TimeOf(src, key.pts) / 1e7).arg(src.media.path);
        return false;
    }
    span.from = NavigationPackBefore(src, reader, span.keyPack);
    if (clip.stop == kEndOfSource) {
        const int64_t last = ff::LastTimestamp(src.media.path, src.media.cancel);
        span.endTs = last == ff::kNoTime ? key.pts : To90k(last);
        return true;
    }
    const AVRational rate = src.media.Stream(src.video)->avg_frame_rate;
    const int64_t frame = rate.num > 0 ? av_rescale(90000, rate.den, rate.num) : 3600;
    std::vector<Picture> pictures;
    size_t endAt = SIZE_MAX;
    int64_t maxEnd = AV_NOPTS_VALUE;
    if (!ReadEndPictures(src, clip, key, frame, pictures, endAt, maxEnd, why))
        return false;
    span.endTs = maxEnd == AV_NOPTS_VALUE ? key.pts + frame : maxEnd;
    if (endAt == SIZE_MAX)
        return true;  // the file ends first
    return FindEndPack(src, clip, reader, pictures, endAt, span, why);
}

int SoundPayloadAt(const uint8_t* p, int size, const PsSource::Sound& sound)
{
    if (size < 9 || p[3] != sound.id)
        return -1;
    const int at = PayloadAt(p, size);
    if (sound.sub < 0)
        return at;
    return at + 4 <= size && p[at] == sound.sub ? at + 4 : -1;
}

namespace {

// The packets of one sound back to back, taken apart into frames, each frame with its time.
struct SoundRun {
    struct Unit {
        int64_t pos = 0;
        int64_t pts = AV_NOPTS_VALUE;
        size_t at = 0;  // where its bytes begin in the run's
    };
    std::vector<Unit> units;
    std::vector<uint8_t> bytes;
    std::vector<AudioFrame> frames;
    std::vector<int64_t> times;

    size_t EndOf(size_t unit) const { return unit + 1 < units.size() ? units[unit + 1].at : bytes.size(); }
};

// Reads a sound's packets from the pack at from on, up to the one for which enough() says so,
// the byte limit or a damaged pack; then times its frames: a packet's time is that of the first
// frame that begins in it.
template <typename F>
void ReadSound(CByteReader& reader, const PsSource& src, const PsSource::Sound& sound, int64_t from, int64_t limit, F enough, SoundRun& run)
{
    std::vector<Item> items;
    for (int64_t pack = from; pack < limit && PackItems(reader, pack, src.size, items);) {
        for (const Item& item : items) {
            int64_t got = 0;
            const uint8_t* p = reader.At(item.pos, item.size, &got);
            if (!p || got < item.size)
                return;
            const int at = SoundPayloadAt(p, int(item.size), sound);
            if (at < 0 || at > item.size)
                continue;
            SoundRun::Unit u;
            u.pos = item.pos;
            int times[2];
            bool mpeg1 = false;
            if (TimesOf(p, int(item.size), times, &mpeg1) > 0)
                u.pts = PesTime(p + times[0]);
            if (!run.units.empty() && enough(run.units.back()))
                goto done;
            u.at = run.bytes.size();
            run.units.push_back(u);
            run.bytes.insert(run.bytes.end(), p + at, p + item.size);
        }
        pack = items.back().pos + items.back().size;
    }
done:
    run.frames = SplitAudioFrames(sound.codec, run.bytes.data(), run.bytes.size());
    run.times = TimeFramesOfUnits(run.frames, run.units, AV_NOPTS_VALUE);
}

} // namespace

void FindSoundEdges(PsSource& src, PsSpan& span)
{
    // Sound is stored up to about a second away from the pictures shown with it.
    constexpr int64_t kSoundReach = 8 << 20;
    constexpr int64_t kSoundMargin = 22500;  // 90 kHz
    CByteReader reader(src.file);
    const bool ends = span.endPack >= 0;
    const int64_t stop = ends ? span.endPack : src.size;
    for (size_t k = 0; k < src.sounds.size(); ++k) {
        const PsSource::Sound& sound = src.sounds[k];
        auto kept = [&](const SoundRun& run, size_t i) {
            if (run.times[i] == AV_NOPTS_VALUE)
                return false;
            const int64_t middle = run.times[i] + run.frames[i].duration / 2;
            return TsDiff(middle, span.keyPts) >= 0 && (!ends || TsDiff(middle, span.endTs) < 0);
        };
        PsSoundEdge edge;
        edge.sound = k;
        SoundRun head;
        ReadSound(reader, src, sound, span.from, std::min(src.size, span.keyPack + kSoundReach), [&](const SoundRun::Unit& u) {
            // A little past the key picture, so that a packet beginning after the first frame kept is read.
            return u.pos >= stop || (u.pts != AV_NOPTS_VALUE && TsDiff(u.pts, span.keyPts) > kSoundMargin);
        }, head);
        size_t first = 0;
        while (first < head.frames.size() && !kept(head, first))
            ++first;
        if (first == head.frames.size())
            continue;
        const size_t headFrom = head.frames[first].offset;
        size_t copied = 0;
        while (copied < head.units.size() && head.units[copied].at < headFrom)
            ++copied;
        if (copied == head.units.size() || head.units[copied].pos >= stop)
            continue;  // a clip shorter than the sound's reach: its packets go as they are
        edge.head.assign(head.bytes.begin() + std::ptrdiff_t(headFrom), head.bytes.begin() + std::ptrdiff_t(head.units[copied].at));
        edge.headPts = head.times[first];
        for (size_t i = first; i < head.frames.size() && head.frames[i].offset < head.units[copied].at; ++i)
            edge.headStarts.push_back(head.frames[i].offset - headFrom);
        edge.keepFrom = head.units[copied].pos;
        if (ends) {
            SoundRun tail;
            const int64_t tailPack = PackAtOrBefore(reader, std::max(edge.keepFrom, span.endPack - kSoundReach), src.size);
            if (tailPack < 0)
                continue;
            ReadSound(reader, src, sound, tailPack, std::min(src.size, span.endPack + kSoundReach), [&](const SoundRun::Unit& u) {
                return u.pos >= span.endPack && u.pts != AV_NOPTS_VALUE && TsDiff(u.pts, span.endTs) > 0;
            }, tail);
            size_t lastEnd = 0;
            for (size_t i = 0; i < tail.frames.size(); ++i)
                if (kept(tail, i))
                    lastEnd = tail.frames[i].offset + tail.frames[i].size;
            for (size_t u = 0; u < tail.units.size(); ++u) {
                if (tail.units[u].pos < edge.keepFrom)
                    continue;
                if (tail.units[u].pos >= span.endPack || tail.EndOf(u) > lastEnd) {
                    const size_t from = tail.units[u].at;
                    if (lastEnd > from) {
                        edge.tail.assign(tail.bytes.begin() + std::ptrdiff_t(from), tail.bytes.begin() + std::ptrdiff_t(lastEnd));
                        for (size_t i = 0; i < tail.frames.size(); ++i) {
                            if (tail.frames[i].offset < from || tail.frames[i].offset >= lastEnd)
                                continue;
                            // Begun by the rest of a frame copied before, the packet's time
                            // would go to that frame: readers count on from the frames before.
                            if (edge.tailStarts.empty() && tail.frames[i].offset == from)
                                edge.tailPts = tail.times[i];
                            edge.tailStarts.push_back(tail.frames[i].offset - from);
                        }
                    }
                    edge.keepTo = tail.units[u].pos;
                    break;
                }
            }
        }
        span.sounds.push_back(std::move(edge));
    }
}

} // namespace editengine::pspacks
