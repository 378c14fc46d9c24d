/*
 * Cuts MP4 and MOV files by copying whole byte ranges of the source and giving them an index that
 * a planning run produced. CutMp4Boxes first has Inspect turn away jobs and sources that cannot be
 * copied, then runs the stream-copy writer into a CPlan, which records the packets and the bytes
 * around the media data. LayOut turns that plan into a Layout, calling back a place function that
 * decides which source ranges are copied and where each sample lands. WriteCopy then writes the
 * Layout out from front to back. Inspect, LayOut and WriteCopy serve the frame-accurate cut as
 * well, with a place function of its own.
 */
#include "Mp4BoxCutter.h"
#include "Mp4BoxCutterPlan.h"

#include <QFileInfo>
#include <unistd.h>

#include "ContainerTable.h"
#include "EditEngineIds.h"
#include "PictureType.h"

namespace editengine {

namespace mp4copy {

namespace {

// A planning run that is half done shows as 0.05; WriteCopy then goes on from 0.1 to 1.
constexpr double kPlanShare = 0.1;       // of the progress, for the planning run

// Codecs whose packets the demultiplexer, the writer and the muxer take as they are, without
// looking into their payload (which the planning run does not read; MPEG audio is framed anew by
// a parser, AV1 by the muxer). H.264 is read only for a clip's first picture.
bool CopiedBlind(AVCodecID codec)
{
    // A codec missing here makes ChooseCopiedStreams refuse the whole job, so add one only if
    // nothing in the planning run needs its payload, which reads as skipped there.
    switch (codec) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_BIN_DATA:  // QuickTime chapter text, carried as data
        return true;
    default:
        return false;
    }
}


// One stretch of the source per clip, from its first sample to the end of its last, placed one
// after another where the media data begins. False with why where a packet is not a sample of
// the file as it lies.
bool PlaceStretches(const CPlan& plan, const SamplePlaces& sourceSamples, Layout* layout, Places* places, QString* why)
{
    // Works in three passes: find each clip's lowest and highest byte over all streams, lay those
    // ranges end to end, then shift each packet by its clip's displacement.
    const auto& packets = plan.Packets();
    std::vector<int64_t> begin, end;
    for (const auto& stream : packets)
        for (const WrittenPacket& w : stream) {
            // The tables grow as clip numbers turn up. A clip that never gets a packet keeps
            // INT64_MAX and -1, and the -1 is what later marks it as empty.
            if (w.clip >= int(begin.size())) {
                begin.resize(size_t(w.clip) + 1, INT64_MAX);
                end.resize(size_t(w.clip) + 1, -1);
            }
            // The copy moves bytes unchanged, so a packet whose place and size do not match a
            // sample of the source would leave the index pointing at the wrong data.
            if (!IsSourceSample(sourceSamples, w)) {
                *why = QStringLiteral("a packet is written otherwise than the file holds it");
                return false;
            }
            begin[size_t(w.clip)] = std::min(begin[size_t(w.clip)], w.pos);
            end[size_t(w.clip)] = std::max(end[size_t(w.clip)], w.pos + w.size);
        }
    std::vector<int64_t> placed;
    // The padding is worked out for the first clip that kept something, as its bytes are the first
    // to follow the header.
    const auto first = std::find_if(end.begin(), end.end(), [](int64_t e) { return e >= 0; });
    if (first != end.end())
        layout->pad = PagePhasePad(plan.DataBegin(), begin[size_t(first - end.begin())], 8);
    int64_t at = plan.DataBegin() + layout->pad;
    // With data starting at 48 and clips covering 1000 to 5000 and 9000 to 10000, the clips are
    // placed at 48 and 4048, and the next free byte is 5048. An empty clip still gets an entry in
    // placed, so that the list can be indexed by clip number.
    for (size_t c = 0; c < begin.size(); ++c) {
        placed.push_back(at);
        if (end[c] < 0)
            continue;  // a clip that kept nothing
        layout->pieces.push_back(Piece {ff::ByteRange {begin[c], end[c]}});
        at += end[c] - begin[c];
    }
    places->addedAt = at;
    // Each stream gets a list, even an empty one, because LayOut looks places up by stream and
    // packet number. In the example above, a packet at 9200 lands at 4048 + 200 = 4248.
    for (const auto& stream : packets) {
        places->at.emplace_back();
        for (const WrittenPacket& w : stream)
            places->at.back().push_back(placed[size_t(w.clip)] + (w.pos - begin[size_t(w.clip)]));
    }
    return true;
}

// The first picture of each clip of each H.264 stream must be an IDR picture: after another one
// the writer rewrites the pictures' reference marking, which a copy cannot.
bool StartsOnIdr(const CPlan& plan, const std::vector<AVCodecParameters*>& streams, int fd, QString* why)
{
    const auto& packets = plan.Packets();
    for (size_t s = 0; s < packets.size() && s < streams.size(); ++s) {
        const AVCodecParameters* par = streams[s];
        if (par->codec_id != AV_CODEC_ID_H264)
            continue;
        // A length size of 0 leaves no way to split the packet into its units, so the test below
        // then refuses the cut.
        const int lengthSize = UnitLengthSize(par);
        int lastClip = -1;
        // Only the packet where the clip number changes is read, so the cost is one small read per
        // clip and H.264 stream. This reads the real source, since the plan was made without the
        // payload.
        for (const WrittenPacket& w : packets[s]) {
            if (w.clip == lastClip)
                continue;
            lastClip = w.clip;
            std::vector<uint8_t> data(size_t(std::max(w.size, 0)));
            // A short read counts as failure too: a picture that cannot be examined is treated
            // like one that is not IDR.
            if (lengthSize == 0 || ::pread(fd, data.data(), data.size(), w.pos) != ssize_t(data.size())
                || !IsIdrPicture(data.data(), data.size(), lengthSize)) {
                *why = QStringLiteral("a clip begins on a key picture that is no IDR picture");
                return false;
            }
        }
    }
    return true;
}

// The streams the writer will write, each one the copy can carry untouched; false with why
// where an output or a stream asks for more than a copy.
bool ChooseCopiedStreams(const OutputJob& job, AVFormatContext* ic, std::vector<AVCodecParameters*>* pars, QString* why)
{
    // The parameter sets collected in pars still belong to the demultiplexer's streams, so they
    // are valid only while ic is open. Their order follows the selection, which StartsOnIdr relies
    // on when it pairs them with the plan's streams by position.
    const std::vector<int> chosen = SelectStreams(ic, job.streams);
    std::vector<AVCodecID> codecs;
    for (int in : chosen)
        codecs.push_back(ic->streams[in]->codecpar->codec_id);
    const AVOutputFormat* muxer = ChooseMuxer(job.outType, ic->iformat, codecs, job.path, nullptr);
    const char* names[] = {"mp4", "mov", "ipod", "3gp", "3g2"};
    // The muxer is compared by its exact name; no muxer at all is refused in the same way.
    if (!muxer || std::none_of(std::begin(names), std::end(names), [&](const char* n) { return std::strcmp(muxer->name, n) == 0; })) {
        *why = QStringLiteral("the output is no MP4 or MOV file");
        return false;
    }
    int videos = 0;
    for (int in : chosen) {
        const AVStream* st = ic->streams[in];
        if (!MuxerCanHold(muxer, st->codecpar))
            continue;  // the writer leaves it out (QuickTime chapter text, for one)
        videos += KindOf(st) == KindVideo ? 1 : 0;
        if (!CopiedBlind(st->codecpar->codec_id)) {
            *why = QStringLiteral("its %1 stream is copied through the demultiplexer")
                       .arg(QString::fromLatin1(avcodec_get_name(st->codecpar->codec_id)));
            return false;
        }
        pars->push_back(st->codecpar);
    }
    if (videos > 1) {
        *why = QStringLiteral("it keeps several video streams");
        return false;
    }
    return true;
}

// The places of the samples the index lists, sorted and each once, and the same as ranges the
// planning run leaves unread; false with why for an index the copy cannot follow.
bool ReadSamplePlaces(AVFormatContext* ic, int64_t fileSize, SamplePlaces* samples, std::vector<ff::ByteRange>* packets,
                      QString* why)
{
    // Streams the cut will not keep are listed too, so the planning run can skip their payload as
    // well.
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* st = ic->streams[i];
        const int n = avformat_index_get_entries_count(st);
        for (int k = 0; k < n; ++k)
            if (const AVIndexEntry* e = avformat_index_get_entry(st, k))
                samples->emplace_back(e->pos, e->size);
    }
    // A cut-off file whose index runs on past its data: the demultiplexer's path says so.
    if (std::any_of(samples->begin(), samples->end(), [&](const auto& s) { return s.first < 0 || s.first + s.second > fileSize; })) {
        *why = QStringLiteral("its index places samples past its end (it is cut off)");
        return false;
    }
    // Pairs sort by place and then by size, so exact repeats become neighbours and are dropped.
    // Two sizes at the same place both survive and fail the overlap check: after 100 to 150,
    // another sample at 100 is refused, while one at 150 is fine.
    std::sort(samples->begin(), samples->end());
    samples->erase(std::unique(samples->begin(), samples->end()), samples->end());  // edit lists repeat some
    for (const auto& [at, size] : *samples) {
        if (!packets->empty() && at < packets->back().end) {
            *why = QStringLiteral("its samples overlap");
            return false;
        }
        packets->push_back(ff::ByteRange {at, at + size});
    }
    return true;
}

} // namespace

// Combines the muxer's own output with the new sample places: the bytes before the media data are
// kept, the pieces come from place, and the index is parsed, given new offsets and serialized
// again. The index goes last in the file, so a change in its size moves no sample.
bool LayOut(const CPlan& plan, const PlaceFn& place, Layout* layout, QString* why)
{
    const std::vector<uint8_t>& head = plan.Head();
    const std::vector<uint8_t>& tail = plan.Tail();
    // The box header is looked for in the 16 bytes just before the media data, so the head must
    // hold at least that much and end exactly where the data begins.
    if (plan.Stray() || plan.DataBegin() < 16 || int64_t(head.size()) != plan.DataBegin()) {
        *why = QStringLiteral("the writer's output is laid out in a way the copy does not follow");
        return false;
    }
    // The muxer's media data box: an 8-byte placeholder and a 32-bit "mdat", or a 64-bit "mdat"
    // over both.
    const int64_t box = plan.DataBegin() - 16;
    // With data beginning at 48, box is 32. A placeholder followed by a 32-bit size of 1008 ends
    // at 32 + 8 + 1008 = 1048; a 64-bit size of 1016 ends at 32 + 1016 = 1048. If neither form
    // matches, mdatEnd stays -1 and the check below refuses it.
    const uint8_t* h = head.data() + box;
    int64_t mdatEnd = -1;
    if (Be32(h) == 8 && (Be32(h + 4) == BoxType("free") || Be32(h + 4) == BoxType("wide")) && Be32(h + 12) == BoxType("mdat"))
        mdatEnd = box + 8 + int64_t(Be32(h + 8));
    else if (Be32(h) == 1 && Be32(h + 4) == BoxType("mdat"))
        mdatEnd = box + int64_t(Be64(h + 8));
    // The tail starts where the planned packets end. Its first moovAt bytes are still inside the
    // media data box, written there by the muxer itself, and the index follows them.
    const int64_t moovAt = mdatEnd - plan.DataEnd();
    if (mdatEnd < plan.DataEnd() || moovAt > int64_t(tail.size())) {
        *why = QStringLiteral("the writer's media data box is not where the copy expects it");
        return false;
    }
    // The 16 bytes of the old box header are left out, since WriteCopy writes a new one for the
    // real payload size.
    layout->prefix.assign(head.begin(), head.begin() + box);
    layout->added.assign(tail.begin(), tail.begin() + moovAt);

    const auto& packets = plan.Packets();
    Places places;
    // This must come before the index is rewritten, as the loops below take the new offsets from
    // places.
    if (!place(layout, &places, why))
        return false;

    std::vector<Box> boxes;
    const std::vector<uint32_t> containers {BoxType("moov"), BoxType("trak"), BoxType("mdia"), BoxType("minf"), BoxType("stbl")};
    if (!ParseBoxes(tail.data() + moovAt, tail.size() - size_t(moovAt), containers, &boxes) || boxes.empty()
        || boxes.front().type != BoxType("moov")) {
        *why = QStringLiteral("the writer's index cannot be read back");
        return false;
    }
    Box& moov = boxes.front();
    std::vector<bool> seen(packets.size(), false);
    // The boxes are changed in place through these pointers, so the tree must not gain or lose
    // boxes until it has been written out.
    for (Box* trak : moov.Children(BoxType("trak"))) {
        Box* tkhd = trak->Child(BoxType("tkhd"));
        Box* mdia = trak->Child(BoxType("mdia"));
        Box* minf = mdia ? mdia->Child(BoxType("minf")) : nullptr;
        Box* stbl = minf ? minf->Child(BoxType("stbl")) : nullptr;
        SampleTable table;
        if (!tkhd || tkhd->payload.size() < 24 || !stbl || !ReadSampleTable(*stbl, &table)) {
            *why = QStringLiteral("the writer's index cannot be read back");
            return false;
        }
        // The track number follows the version and flags and two time fields: 4 + 4 + 4 = 12 bytes
        // in version 0, and 4 + 8 + 8 = 20 in version 1. Hence the minimum of 24 bytes above.
        const uint32_t id = Be32(tkhd->payload.data() + (tkhd->payload[0] == 1 ? 20 : 12));
        // Track numbers count from 1 in the order of the plan's streams; a higher number is a
        // track the muxer added.
        if (id >= 1 && id <= uint32_t(plan.Streams())) {
            const size_t s = id - 1;
            const std::vector<WrittenPacket> none;
            const std::vector<WrittenPacket>& mine = s < packets.size() ? packets[s] : none;
            // Packets and table entries are matched purely by position, so the counts must agree,
            // and each size is compared below. A stream without recorded packets must have an
            // empty table.
            if (mine.size() != table.sizes.size()) {
                *why = QStringLiteral("the writer adds or leaves out samples of a stream");
                return false;
            }
            for (size_t k = 0; k < mine.size(); ++k) {
                if (uint32_t(mine[k].size) != table.sizes[k]) {
                    *why = QStringLiteral("the writer changes the size of a sample");
                    return false;
                }
                table.offsets[k] = uint64_t(places.at[s][k]);
            }
            if (s < seen.size())
                seen[s] = true;
        } else {
            // A track of the muxer's own (chapter titles): its samples follow the copied data.
            for (size_t k = 0; k < table.sizes.size(); ++k) {
                // These samples keep their distance from the end of the planned data: if that end
                // was 1048 and the added bytes now start at 5048, a sample at 1060 moves to 5060.
                // One outside the added bytes could not be moved this way.
                const int64_t m = int64_t(table.offsets[k]);
                if (m < plan.DataEnd() || m + table.sizes[k] > mdatEnd) {
                    *why = QStringLiteral("the writer puts samples of its own among the media data");
                    return false;
                }
                table.offsets[k] = uint64_t(places.addedAt + (m - plan.DataEnd()));
            }
        }
        WriteChunks(*stbl, table);
    }
    // A stream that has packets but no track would have its data copied with nothing pointing to
    // it.
    for (size_t s = 0; s < packets.size(); ++s)
        if (!packets[s].empty() && !seen[s]) {
            *why = QStringLiteral("the writer leaves a stream out of its index");
            return false;
        }
    for (const Box& b : boxes)
        WriteBox(b, &layout->index);
    return true;
}

// Reads the error from the file object, so it has to be called before another operation on the
// file changes that error.
WriteResult OutputFailed(const QFile& out)
{
    return WriteResult {out.error() == QFileDevice::PermissionsError ? E_ACCESSDENIED
                        : out.error() == QFileDevice::ResourceError  ? E_DISK_FULL
                                                                     : E_FAIL,
                        QStringLiteral("The output %1 cannot be written: %2").arg(out.fileName(), out.errorString()), QString()};
}

// Expects out to be open, with the pieces before firstPiece already lying at their final place;
// done is the share of progress told before the call. Any failure, cancelling included, closes and
// removes the output.
WriteResult WriteCopy(const OutputJob& job, QFile& file, QFile& out, const Layout& layout, size_t firstPiece,
                      const std::atomic<bool>& cancel, const ProgressFn& progress, double done)
{
    const QString path = file.fileName();
    const int fd = file.handle();
    const int64_t fileSize = file.size();
    WriteResult r;
    // Does nothing once r holds a failure, so the writes below can follow each other without a
    // check after each one.
    auto put = [&](const std::vector<uint8_t>& bytes) {
        if (SUCCEEDED(r.hr) && !bytes.empty()
            && out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            r = OutputFailed(out);
    };
    std::vector<uint8_t> header;
    // The padding is a free box of its own, so a pad above zero must be at least 8, or the resize
    // would cut off its header.
    if (layout.pad > 0) {
        PutBe32(&header, uint32_t(layout.pad));
        PutBe32(&header, BoxType("free"));
        header.resize(size_t(layout.pad), 0);
    }
    const int64_t payload = layout.Payload();
    // Both forms take 16 bytes, the same as the header LayOut left out, so the media data starts
    // at plan.DataBegin() + pad whatever the payload size. A payload of 1000 gives a 32-bit size
    // of 1008; above 4294967287 the 64-bit form is needed, whose size counts all 16 bytes.
    if (payload + 8 <= int64_t(UINT32_MAX)) {
        PutBe32(&header, 8);
        PutBe32(&header, BoxType("free"));
        PutBe32(&header, uint32_t(payload + 8));
        PutBe32(&header, BoxType("mdat"));
    } else {
        PutBe32(&header, 1);
        PutBe32(&header, BoxType("mdat"));
        PutBe64(&header, uint64_t(payload + 16));
    }
    int64_t inPlace = 0;
    for (size_t p = 0; p < firstPiece && p < layout.pieces.size(); ++p)
        inPlace += layout.pieces[p].Size();
    // Written in one go where nothing is in place yet: an output that cannot seek (a device)
    // then fails on its first write, which says why.
    if (out.pos() != 0 && !out.seek(0))
        r = OutputFailed(out);
    put(layout.prefix);
    put(header);
    // Writing goes on after the pieces that are already in place. With firstPiece at 0, this
    // equals the current position and no seek is made.
    const qint64 rest = qint64(layout.prefix.size() + header.size()) + inPlace;
    if (SUCCEEDED(r.hr) && out.pos() != rest && !out.seek(rest))
        r = OutputFailed(out);
    // Declared outside the loops so that a value CopyFileBytes sets in one step is handed on to
    // the next.
    bool kernel = true;
    int64_t copied = 0;
    const int lastClip = int(job.clips.size()) - 1;
    for (size_t c = firstPiece; c < layout.pieces.size() && SUCCEEDED(r.hr); ++c) {
        const Piece& piece = layout.pieces[c];
        // Such a piece only points to its bytes, so their owner must live until the copy is done.
        // They are not counted in copied.
        if (piece.bytes) {
            put(*piece.bytes);
            continue;
        }
        const ff::ByteRange& stretch = piece.source;
        for (int64_t at = stretch.begin; at < stretch.end && SUCCEEDED(r.hr);) {
            // Cancelling is looked at before each step, so it waits for one step of at most
            // kCopyStep bytes.
            if (cancel.load()) {
                r = WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
                break;
            }
            const int64_t step = std::min(kCopyStep, stretch.end - at);
            r.hr = CopyFileBytes(fd, path, at, step, out.handle(), job.path, &kernel, &r.message);
            at += step;
            copied += step;
            // With done at 0.1 and half of the bytes copied, this tells 0.1 + 0.9 * 0.5 = 0.55.
            // The lower bound of 1 avoids dividing by zero.
            Tell(progress, done + (1 - done) * double(copied) / double(std::max<int64_t>(payload - inPlace, 1)),
                 double(at) / double(std::max<int64_t>(fileSize, 1)), path, std::min(int(c), lastClip));
        }
    }
    // The added bytes must directly follow the last piece, where places->addedAt expects them, and
    // the index must come after the media data box has ended.
    put(layout.added);
    put(layout.index);
    out.close();
    // Closing can bring up a write error that no earlier call reported, so success is decided only
    // after it.
    if (SUCCEEDED(r.hr) && out.error() != QFileDevice::NoError)
        r = OutputFailed(out);
    if (FAILED(r.hr)) {
        QFile::remove(job.path);
        return r;
    }
    if (progress)
        progress(1.0, 1.0, path, lastClip);
    return r;
}

// Needs at least one clip. The checks run from cheap to costly, and on success src holds the open
// file, the demultiplexer, the chosen streams and the sample places that the later steps use.
WriteResult Inspect(const OutputJob& job, const std::atomic<bool>& cancel, Inspected* src)
{
    const QString path = job.clips.front().source;
    // The copy reads from a single descriptor, so all clips must share one source. The output must
    // not be that source either, because opening it for writing empties it.
    for (const ClipJob& clip : job.clips)
        if (clip.source != path || clip.stop <= clip.start || clip.start < 0 || IsSameFile(clip.source, job.path)
            || !QFileInfo(clip.source).isFile())
            return NotHere(QString());

    QFile& file = src->file;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return NotHere(QString());
    const int fd = file.handle();
    const int64_t fileSize = file.size();
    std::vector<BoxPlace> top;
    auto read = [fd](int64_t at, uint8_t* buf, int64_t n) { return int64_t(::pread(fd, buf, size_t(n), at)); };
    uint8_t first[8] = {};
    const uint32_t kinds[] = {BoxType("ftyp"), BoxType("moov"), BoxType("mdat"), BoxType("free"), BoxType("skip"),
                              BoxType("wide"), BoxType("pnot"), BoxType("uuid")};
    if (read(0, first, 8) != 8 || std::find(std::begin(kinds), std::end(kinds), Be32(first + 4)) == std::end(kinds))
        return NotHere(QString());  // no ISO media file
    if (!ListTopBoxes(fileSize, read, &top))
        return NotHere(QStringLiteral("its boxes run past its end (it is cut off or damaged)"));
    std::vector<ff::ByteRange> media;
    // Points into top, which must therefore stay unchanged while moov is in use. If there are
    // several such boxes, the first one counts.
    const BoxPlace* moov = nullptr;
    bool fragmented = false;
    for (const BoxPlace& b : top) {
        if (b.type == BoxType("mdat"))
            media.push_back(ff::ByteRange {b.payload, b.end});
        else if (b.type == BoxType("moov"))
            moov = moov ? moov : &b;
        else if (b.type == BoxType("moof"))
            fragmented = true;
    }
    if (!moov || media.empty())
        return NotHere(QString());

    ff::Error err;
    // The header alone tells the streams and the samples' places: no probe needed here (the
    // planning run probes as the writer does).
    src->ic = ff::OpenInput(path, &cancel, &err, nullptr, false);
    const ff::InputPtr& ic = src->ic;
    // The demultiplexer's name is a comma-separated list of formats, so it is searched rather than
    // compared.
    if (!ic || !std::strstr(ic->iformat->name, "mp4"))
        return NotHere(QString());
    if (fragmented || ic->nb_streams == 0)
        return NotHere(QStringLiteral("it is a fragmented file"));
    // Movie extends (mvex) announce fragments too, even with none yet.
    {
        // Only the direct children are needed here, so no box types are given to descend into.
        std::vector<uint8_t> moovBytes(size_t(moov->end - moov->payload));
        std::vector<Box> children;
        if (read(moov->payload, moovBytes.data(), int64_t(moovBytes.size())) != int64_t(moovBytes.size())
            || !ParseBoxes(moovBytes.data(), moovBytes.size(), {}, &children))
            return NotHere(QStringLiteral("its index cannot be read"));
        for (const Box& b : children)
            if (b.type == BoxType("mvex"))
                return NotHere(QStringLiteral("it is a fragmented file"));
    }
    // A stretch is copied as one unbroken range, which with several boxes could take in whatever
    // lies between them.
    if (media.size() > 1)
        return NotHere(QStringLiteral("its media data lies in several boxes"));
    // Silencing changes the sound's samples, while this copy can only move them as they are.
    for (const ClipJob& clip : job.clips)
        if (clip.flags & kClipFlagAudioSilence)
            return NotHere(QStringLiteral("sound is silenced in a clip"));

    QString why;
    // The second call runs only if the first succeeds, so why holds the reason of the one that
    // refused.
    if (!ChooseCopiedStreams(job, ic.get(), &src->pars, &why) || !ReadSamplePlaces(ic.get(), fileSize, &src->samples, &src->ranges, &why))
        return NotHere(why);
    return WriteResult {S_OK, QString(), QString()};
}

} // namespace mp4copy

using namespace mp4copy;

WriteResult CutMp4Boxes(const OutputJob& job, const std::atomic<bool>& cancel, const ProgressFn& progress)
{
    if (job.kind != JobKind::Cut || job.clips.empty() || job.path.isEmpty() || job.accuracy != 0)
        return NotHere(QString());
    // Owns the source file and the demultiplexer that the references below depend on, so it has to
    // outlive the plan and the copy.
    Inspected src;
    if (const WriteResult inspected = Inspect(job, cancel, &src); FAILED(inspected.hr))
        return inspected;
    QFile& file = src.file;
    const int fd = file.handle();
    const QString path = file.fileName();
    const std::vector<AVCodecParameters*>& pars = src.pars;
    const SamplePlaces& samples = src.samples;
    std::vector<ff::ByteRange> packets = std::move(src.ranges);  // not read by the planning run
    QString why;

    // Planned by the stream-copy writer itself, without its media data.
    CPlan plan(std::move(packets), path);
    if (!plan.Open())
        return WriteResult {E_OUTOFMEMORY, QStringLiteral("Out of memory"), QString()};
    auto planProgress = [&](double output, double input, const QString& source, int clip) {
        Tell(progress, kPlanShare * output, input, source, clip);
    };
    const WriteResult planned = CStreamCopyWriter(cancel).Write(job, planProgress, &plan);
    // Checked before the planning result: a cancelled run may also come back as failed, and
    // declining the job would then send it on to the other writer.
    if (cancel.load())
        return WriteResult {E_ABORT, QStringLiteral("Stopped"), QString()};
    if (FAILED(planned.hr))
        return NotHere(QStringLiteral("the cut cannot be planned without its media data: ") + planned.message);
    // Streams are matched by number from here on, so a differing count would pair packets with the
    // wrong parameters or tracks.
    if (plan.Streams() != int(pars.size()))
        return NotHere(QStringLiteral("the writer leaves streams out or adds its own"));
    if (!StartsOnIdr(plan, pars, fd, &why))
        return NotHere(why);
    Layout layout;
    const PlaceFn place = [&](Layout* laid, Places* places, QString* reason) {
        return PlaceStretches(plan, samples, laid, places, reason);
    };
    if (!LayOut(plan, place, &layout, &why))
        return NotHere(why);

    // The output is opened only after every check that can decline the job, so declining leaves an
    // existing file at that path untouched.
    QFile out(job.path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return OutputFailed(out);
    // No piece is in place yet, so the copy starts with piece 0 and fills the progress that
    // planning left over.
    WriteResult r = WriteCopy(job, file, out, layout, 0, cancel, progress, kPlanShare);
    if (SUCCEEDED(r.hr))
        r.warning = planned.warning;
    return r;
}

} // namespace editengine
