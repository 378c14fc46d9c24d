// The engine's flag word as outputs show it: transport-stream padding, program information
// and PIDs kept, RTP hint tracks in MP4, closed captions through re-encoded pictures and the
// single-threaded MPEG-2 encoder.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/EditEngineIds.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/JobRunner.h"
#include "components/editengine/StreamCopyWriter.h"
#include "platform/ffmpeg/MediaIO.h"

using namespace editengine;

namespace {

// Cuts short stretches out of media files with an engine flag off and on, and judges each run by
// reading the result back: raw transport-stream bytes, the probe's JSON, or the statistics a
// writer or runner keeps. Job builds the one-clip job the tests start from; a test then adds track
// flags or accuracy where it needs them. A job goes straight to the stream-copy or frame-accurate
// writer, except in the last test, where a job runner carries the flag word. The caption test has
// to encode its own source before it can cut it.
OutputJob Job(const QString& source, const QString& out, uint32_t flags, double start, double stop)
{
    OutputJob job;
    job.path = out;
    job.engineFlags = flags;
    // The job counts in 100 ns units, so 2.0 s becomes 20000000. The cast drops any fraction
    // instead of rounding it.
    job.clips.push_back(ClipJob {source, int64_t(start * 1e7), int64_t(stop * 1e7), 0});
    return job;
}

// Null packets (PID 0x1FFF) in a transport stream: what a constant multiplex rate is padded with.
int NullPackets(const QString& path)
{
    QFile f(path);
    // An unreadable file answers -1, which fails both the "more than 100" and the "exactly 0"
    // check, so a missing output cannot pass as an unpadded one.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray ts = f.readAll();
    int count = 0;
    // Packets are taken at fixed 188-byte steps from the first byte, with no search for a lost
    // sync. The bound keeps the header reads inside the buffer and ignores a cut-off last packet.
    // The PID is the low five bits of byte 1 followed by byte 2, so 0x1F and 0xFF together give
    // 0x1FFF; the mask drops the three flag bits above them.
    for (qsizetype i = 0; i + 188 <= ts.size(); i += 188)
        if (uint8_t(ts[i]) == 0x47 && (uint8_t(ts[i + 1]) & 0x1F) == 0x1F && uint8_t(ts[i + 2]) == 0xFF)
            ++count;
    return count;
}

// The codec tags of an MP4's data streams ("rtp " for hint tracks).
QStringList DataTags(const QString& path)
{
    QStringList tags;
    const QJsonObject root = ProbeJson(path, {QStringLiteral("-show_streams")});
    // Tags are added once per data stream and duplicates stay, so the length of the list is the
    // number of data streams.
    for (const auto& v : root.value(QStringLiteral("streams")).toArray())
        if (v.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("data"))
            tags << v.toObject().value(QStringLiteral("codec_tag_string")).toString();
    return tags;
}

TEST(EngineFlags, PaddingGivesTransportStreamsAConstantRate)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    QTemporaryDir dir;
    std::atomic<bool> cancel {false};
    // The engine's flag word, or the track's own flags, which use the same bit.
    for (const auto& [flags, trackFlags] : {std::pair {0u, 0u}, std::pair {uint32_t(EEF_PaddingOnMpegTS), 0u},
                                            std::pair {0u, uint32_t(EEF_PaddingOnMpegTS)}}) {
        // Both numbers go into the name because the two padded runs carry the same bit in
        // different places; with one number alone, two of the three runs would share a file.
        const QString out = dir.filePath(QStringLiteral("pad%1_%2.ts").arg(flags).arg(trackFlags));
        OutputJob job = Job(FixturePath(QStringLiteral("ts_h264_aac.ts")), out, flags, 2.0, 6.0);
        job.trackFlags = trackFlags;
        const WriteResult r = CStreamCopyWriter(cancel).Write(job, nullptr);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        // Either word is enough to ask for padding. The run with both at 0 must hold no null
        // packet whatever, which shows that the padding comes from the flag and not from the
        // muxer.
        if (flags | trackFlags)
            EXPECT_GT(NullPackets(out), 100) << "padded";
        else
            EXPECT_EQ(NullPackets(out), 0);
    }
}

TEST(EngineFlags, TransportStreamKeepsItsProgramAndPids)
{
    const QString name = QStringLiteral("ts_pids.ts");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    std::atomic<bool> cancel {false};
    // What the probe must report for one flag word; the PIDs are listed in the order of the
    // program's streams.
    struct Row {
        uint32_t flags;
        int programNumber, pmtPid;
        std::vector<int> pids;
        const char* serviceName;
    };
    // With no flag the output gets the numbers FFmpeg's transport-stream muxer gives by default:
    // program 1, PMT on 0x1000, streams from 0x100 up. With the flag it must show program 7 and
    // PIDs that no default would produce, so a kept value cannot be mistaken for a chance match.
    for (const Row& row : {Row {0, 1, 0x1000, {0x100, 0x101}, "Service01"},
                           Row {EEF_KeepMpegTSInfo, 7, 0x200, {0x31, 0x34}, "Seven"}}) {
        const QString out = dir.filePath(QStringLiteral("pids%1.ts").arg(row.flags));
        const WriteResult r = CStreamCopyWriter(cancel).Write(Job(FixturePath(name), out, row.flags, 2.0, 6.0), nullptr);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        const QJsonObject root = ProbeJson(out, {QStringLiteral("-show_programs")});
        // An output without programs yields an empty object here instead of a crash; its numbers
        // then read as 0 and the checks below fail.
        const QJsonObject program = root.value(QStringLiteral("programs")).toArray().at(0).toObject();
        EXPECT_EQ(program.value(QStringLiteral("program_num")).toInt(), row.programNumber);
        EXPECT_EQ(program.value(QStringLiteral("pmt_pid")).toInt(), row.pmtPid);
        EXPECT_EQ(program.value(QStringLiteral("tags")).toObject().value(QStringLiteral("service_name")).toString(),
                  QString::fromLatin1(row.serviceName));
        std::vector<int> pids;
        // The probe writes a stream's id as hexadecimal text, so "0x31" becomes 49. Text that does
        // not parse becomes 0 and spoils the comparison.
        for (const auto& s : program.value(QStringLiteral("streams")).toArray())
            pids.push_back(s.toObject().value(QStringLiteral("id")).toString().toInt(nullptr, 16));
        EXPECT_EQ(pids, row.pids);
    }
}

TEST(EngineFlags, RtpHintTracksAreWrittenOrKept)
{
    const QString name = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    std::atomic<bool> cancel {false};
    // This file is the output of the first cut and a source for the last loop, so its own run has
    // to succeed before the keeping of hint tracks can be tried.
    const QString hinted = dir.filePath(QStringLiteral("hinted.mp4"));
    // Written on: one hint track per stream; off: none.
    WriteResult r = CStreamCopyWriter(cancel).Write(Job(FixturePath(name), hinted, EEF_WriteRtpHintTracks, 1.0, 5.0), nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    // Three tags stand for the three streams of the cut. The trailing space belongs to the
    // four-character tag.
    EXPECT_EQ(DataTags(hinted), QStringList(3, QStringLiteral("rtp ")));
    const QString plain = dir.filePath(QStringLiteral("plain.mp4"));
    r = CStreamCopyWriter(cancel).Write(Job(FixturePath(name), plain, 0, 1.0, 5.0), nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    EXPECT_TRUE(DataTags(plain).isEmpty());
    // Kept: a hinted source stays hinted, a plain one stays plain.
    struct Row {
        QString source;
        int hintTracks;
    };
    // Both sources are the 4 s files written above, so the cut from 1 s to 3 s lies inside them.
    // The expected count also names the output: kept3.mp4 and kept0.mp4.
    for (const Row& row : {Row {hinted, 3}, Row {plain, 0}}) {
        const QString out = dir.filePath(QStringLiteral("kept%1.mp4").arg(row.hintTracks));
        r = CStreamCopyWriter(cancel).Write(Job(row.source, out, EEF_KeepRtpHintTracks, 1.0, 3.0), nullptr);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        EXPECT_EQ(DataTags(out).size(), row.hintTracks);
    }
}

// An MPEG-2 transport stream whose pictures carry closed captions, written here: FFmpeg's tool
// has no source of captions.
bool WriteCaptionedMpeg2(const QString& path)
{
    // Without an MPEG-2 encoder in the FFmpeg build the context stays null, and the function
    // answers false before anything is created.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    ff::CodecContextPtr enc(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!enc)
        return false;
    enc->width = 160;
    enc->height = 120;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one picture: pts n stands for n / 25 s, and the 100 pictures written below last
    // 4 s.
    enc->time_base = AVRational {1, 25};
    enc->framerate = AVRational {25, 1};
    // A key frame every 25 pictures puts one on each full second, which the caption test's cut
    // relies on. Without B-frames the pictures are also stored in display order.
    enc->gop_size = 25;
    enc->max_b_frames = 0;
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 4;
    std::atomic<bool> cancel {false};
    ff::OutputFile out(path, &cancel);
    ff::Error err;
    if (avcodec_open2(enc.get(), codec, nullptr) < 0 || !out.Create("mpegts", &err))
        return false;
    AVStream* st = out.NewStream(&err);
    if (!st || avcodec_parameters_from_context(st->codecpar, enc.get()) < 0)
        return false;
    st->time_base = AVRational {1, 90000};
    if (!out.Open(nullptr, &err))
        return false;
    ff::FramePtr frame = ff::MakeFrame();
    ff::PacketPtr pkt = ff::MakePacket();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 160;
    frame->height = 120;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return false;
    // Hands on each packet the encoder has ready, moved from picture ticks to the stream's clock:
    // at 1/90000, picture 1 lands on 3600. A negative answer from the encoder ends the loop, as it
    // does when more input is wanted or the flush is over; false means that a write failed.
    auto drain = [&]() {
        while (avcodec_receive_packet(enc.get(), pkt.get()) >= 0) {
            av_packet_rescale_ts(pkt.get(), enc->time_base, st->time_base);
            pkt->stream_index = 0;
            if (!out.Write(pkt.get(), &err))
                return false;
        }
        return true;
    };
    for (int n = 0; n < 100; ++n) {
        // The encoder may still hold a reference to the buffers of the last picture, so they must
        // be made writable before they are painted again.
        if (av_frame_make_writable(frame.get()) < 0)
            return false;
        // Each plane gets one flat value that moves by 7 per picture and wraps at 256: luma of
        // picture 37 is 259, stored as 3. The chroma planes have half the rows, 60 against 120.
        for (int plane = 0; plane < 3; ++plane)
            memset(frame->data[plane], (n * 7 + plane * 50) & 0xFF, size_t(frame->linesize[plane]) * (plane ? 60 : 120));
        frame->pts = n;
        const uint8_t cc[] = {0xFC, 0x94, 0x20, 0xFC, 0x94, 0x2C};  // CEA-608 control codes, field 1
        AVFrameSideData* sd = av_frame_new_side_data(frame.get(), AV_FRAME_DATA_A53_CC, sizeof cc);
        if (!sd)
            return false;
        memcpy(sd->data, cc, sizeof cc);
        if (avcodec_send_frame(enc.get(), frame.get()) < 0 || !drain())
            return false;
        // The same frame object serves all pictures. Left in place, the captions would pile up by
        // one entry per round.
        av_frame_remove_side_data(frame.get(), AV_FRAME_DATA_A53_CC);
    }
    // The null frame tells the encoder that no more input comes, so drain collects what it still
    // holds. That has to happen before the file is finished, and the chain stops at the first step
    // that fails.
    return avcodec_send_frame(enc.get(), nullptr) >= 0 && drain() && out.Finish(&err);
}

// Whether each picture of a file, in display order, carries closed captions.
std::vector<bool> CaptionedPictures(const QString& path)
{
    std::vector<bool> captioned;
    const QJsonObject root = ProbeJson(path, {QStringLiteral("-show_frames"), QStringLiteral("-select_streams"), QStringLiteral("v")});
    for (const auto& v : root.value(QStringLiteral("frames")).toArray()) {
        // A picture can carry several kinds of side data; one caption entry among them is enough.
        bool cc = false;
        for (const auto& sd : v.toObject().value(QStringLiteral("side_data_list")).toArray())
            cc = cc || sd.toObject().value(QStringLiteral("side_data_type")).toString().contains(QStringLiteral("Closed Captions"));
        captioned.push_back(cc);
    }
    return captioned;
}

TEST(EngineFlags, ClosedCaptionsSurviveReencodedPicturesWhenAsked)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("captions.ts"));
    ASSERT_TRUE(WriteCaptionedMpeg2(source));
    // Checks the source itself first, so that a caption missing from a cut can be blamed on the
    // cut.
    ASSERT_EQ(CaptionedPictures(source), std::vector<bool>(100, true));
    std::atomic<bool> cancel {false};
    for (const uint32_t flags : {0u, uint32_t(EEF_KeepClosedCaptions)}) {
        // The start at 0.48 s is picture 12, between the key frames at 0 and 1 s, so the first
        // pictures of the cut cannot simply be copied.
        OutputJob job = Job(source, dir.filePath(QStringLiteral("cut%1.ts").arg(flags)), flags, 0.48, 3.0);
        job.accuracy = 1;
        AccurateStats stats;
        const WriteResult r = CFrameAccurateWriter(cancel).Write(job, nullptr, &stats);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        // Without an encoded picture, the check on the first one would say nothing about captions
        // passing through the encoder.
        ASSERT_GT(stats.encodedPictures, 0);
        const std::vector<bool> cc = CaptionedPictures(job.path);
        // Pictures 12 to 24 make 13 encoded ones and 25 to 74 make 50 copied ones, 63 together.
        // Picture 75, at 3 s, is already outside.
        ASSERT_EQ(cc.size(), 63u) << "0.48 s to 3 s";
        // Pictures up to the key frame at 1 s were encoded again, the rest copied with theirs.
        EXPECT_EQ(cc.front(), flags != 0);
        EXPECT_TRUE(cc.back());
    }
}

TEST(EngineFlags, SingleThreadedMpeg2EncoderWhenAsked)
{
    const QString name = QStringLiteral("ts_mpeg2_mp2.ts");
    VANTOREL_REQUIRE_FIXTURE(name);
    QTemporaryDir dir;
    std::atomic<bool> cancel {false};
    // Through the runner, as the engine hands its flag word on.
    for (const uint32_t flags : {0u, uint32_t(EEF_SingleThreadMpeg2Encoder)}) {
        CJobRunner runner(cancel);
        runner.SetEngineFlags(flags);
        // The job's own flag word stays 0, so the single thread can only come from what
        // SetEngineFlags handed to the runner.
        OutputJob job = Job(FixturePath(name), dir.filePath(QStringLiteral("mt%1.ts").arg(flags)), 0, 2.48, 5.2);
        job.accuracy = 1;
        const WriteResult r = runner.Run(job, nullptr, nullptr);
        ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
        // The thread count describes an encoder, so the run must have encoded something for it to
        // mean anything.
        EXPECT_GT(runner.Accurate().encodedPictures, 0);
        if (flags)
            EXPECT_EQ(runner.Accurate().encoderThreads, 1);
        else
            EXPECT_GT(runner.Accurate().encoderThreads, 1);
    }
}

} // namespace
