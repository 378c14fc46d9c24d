#include "TsPacketSource.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>


namespace editengine::tspackets {

namespace {

// The key frames of the lead stream from the index file beside the source, when one was made
// from the file as it is now.
void LoadIndexKeys(TsSource& src)
{
    const QFileInfo info(src.path);
    for (const QString& candidate : {src.path + QStringLiteral(".mlmix"), info.dir().filePath(info.completeBaseName() + QStringLiteral(".mlmix"))}) {
        MediaIndex index;
        if (!IsIndexOfMedia(candidate, src.path) || !ReadMediaIndex(candidate, index, nullptr))
            continue;
        for (const IndexStream& st : index.streams) {
            if (int(st.number) != src.lead || st.type != 0)
                continue;
            for (const IndexEntry& e : st.entries)
                if ((e.flags & 1) && e.pos >= 0)
                    src.keys.push_back(e);
            std::stable_sort(src.keys.begin(), src.keys.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.time < b.time; });
            return;
        }
    }
}

// Writes a table section into a packet of its own, with a fresh CRC.
void SectionPacket(std::vector<uint8_t>& t, const uint8_t* p, Packet& out)
{
    const int newLength = int(t.size()) - 3 + 4;
    t[1] = uint8_t((t[1] & 0xF0) | ((newLength >> 8) & 0x0F));
    t[2] = uint8_t(newLength & 0xFF);
    const uint32_t crc = SectionCrc(t.data(), t.size());
    for (int k = 3; k >= 0; --k)
        t.push_back(uint8_t(crc >> (8 * k)));
    out.fill(0xFF);
    out[0] = 0x47;
    out[1] = uint8_t(0x40 | (p[1] & 0x1F));
    out[2] = p[2];
    out[3] = uint8_t(0x10 | (p[3] & 0x0F));
    out[4] = 0;  // pointer field
    std::memcpy(out.data() + 5, t.data(), t.size());
}

// Where the section of table tableId that a packet begins lies: its first byte and its length
// (from after the length field, the CRC included); false when the packet begins none, or one
// shorter than minLength or running past the packet.
bool SectionIn(const uint8_t* p, int tableId, int minLength, int* sec, int* length)
{
    const int at = PayloadOffset(p);
    if (at >= kPacket - 1)
        return false;
    *sec = at + 1 + p[at];
    if (*sec + 3 > kPacket || p[*sec] != tableId)
        return false;
    *length = ((p[*sec + 1] & 0x0F) << 8) | p[*sec + 2];
    return *length >= minLength && *sec + 3 + *length <= kPacket;
}

// The program map table rebuilt without the left-out PIDs, as one packet; false when the table
// does not fit one packet.
bool RebuildPmt(const uint8_t* p, TsSource& src, Packet& out)
{
    int sec = 0, length = 0;
    if (!SectionIn(p, 0x02, 13, &sec, &length))
        return false;
    const uint8_t* s = p + sec;
    std::vector<uint8_t> t(s, s + 12);
    const int infoLength = ((s[10] & 0x0F) << 8) | s[11];
    int i = 12 + infoLength;
    if (i > 3 + length - 4)
        return false;
    t.insert(t.end(), s + 12, s + i);
    while (i + 5 <= 3 + length - 4) {
        const int pid = ((s[i + 1] & 0x1F) << 8) | s[i + 2];
        const int esInfo = ((s[i + 3] & 0x0F) << 8) | s[i + 4];
        if (i + 5 + esInfo > 3 + length - 4)
            return false;
        if (!src.dropped.count(pid)) {
            t.insert(t.end(), s + i, s + i + 5 + esInfo);
            src.esPids.insert(pid);
        }
        i += 5 + esInfo;
    }
    SectionPacket(t, p, out);
    return true;
}

// The program association table listing only the programs whose map PIDs are kept; false when
// the table does not fit one packet.
bool RebuildPat(const uint8_t* p, const std::map<int, Packet>& pmts, Packet& out)
{
    int sec = 0, length = 0;
    if (!SectionIn(p, 0x00, 9, &sec, &length))
        return false;
    const uint8_t* s = p + sec;
    std::vector<uint8_t> t(s, s + 8);
    for (int i = 8; i + 4 <= 3 + length - 4; i += 4) {
        const int program = (s[i] << 8) | s[i + 1];
        const int pid = ((s[i + 2] & 0x1F) << 8) | s[i + 3];
        if (program != 0 && pmts.count(pid))
            t.insert(t.end(), s + i, s + i + 4);
    }
    SectionPacket(t, p, out);
    return true;
}

// The streams the job keeps and drops, the programs and the video each is cut on.
bool ChooseStreams(TsSource& src, const OutputJob& job, bool keepAll, Refusal& refusal)
{
    const AVFormatContext* ic = src.ic.get();
    const std::vector<int> kept = SelectStreams(ic, job.streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        src.layout.insert(st->id);
        const bool chosen = std::find(kept.begin(), kept.end(), int(i)) != kept.end();
        // Streams no demuxer knows travel only with everything else.
        if (!chosen && (!keepAll || (KindOf(st) != KindCount && st->codecpar->codec_id != AV_CODEC_ID_NONE)))
            src.dropped.insert(st->id);
        if (chosen && src.lead < 0 && KindOf(st) == KindVideo) {
            src.lead = int(i);
            src.leadPid = st->id;
            src.leadCodec = st->codecpar->codec_id;
        }
    }
    if (src.lead < 0) {
        refusal.why = QStringLiteral("%1 keeps no video to cut on").arg(src.path);
        return false;
    }
    if (ic->nb_programs == 0) {
        refusal.why = QStringLiteral("%1 has no program map").arg(src.path);
        return false;
    }
    for (unsigned p = 0; p < ic->nb_programs; ++p) {
        const AVProgram* program = ic->programs[p];
        src.layout.insert(program->pmt_pid);
        const bool chosen = std::any_of(program->stream_index, program->stream_index + program->nb_stream_indexes,
                                        [&kept](unsigned s) { return std::find(kept.begin(), kept.end(), int(s)) != kept.end(); });
        if (!keepAll && !chosen)
            continue;  // another program: its tables and streams stay behind
        if (!keepAll && program->pcr_pid > 0 && program->pcr_pid < kPids)
            src.kept.insert(program->pcr_pid);
        if (src.dropped.count(program->pcr_pid)) {
            refusal.why = QStringLiteral("the clock of %1 travels with a left-out stream").arg(src.path);
            return false;
        }
        if (program->pmt_pid > 0)
            src.pmts[program->pmt_pid];
        // The program's own first chosen video, if any, and the PIDs that follow it.
        int video = -1;
        for (unsigned k = 0; k < program->nb_stream_indexes && video < 0; ++k) {
            const int s = int(program->stream_index[k]);
            if (KindOf(ic->streams[s]) == KindVideo && std::find(kept.begin(), kept.end(), s) != kept.end())
                video = s;
        }
        if (video < 0)
            continue;
        size_t index = 0;
        if (video != src.lead) {
            src.programLeads.push_back({ic->streams[video]->id, ic->streams[video]->codecpar->codec_id});
            index = src.programLeads.size();  // [0] is inserted below
        }
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            src.programOf.emplace(ic->streams[program->stream_index[k]]->id, index);
        if (program->pcr_pid > 0 && program->pcr_pid < kNullPid)
            src.programOf.emplace(program->pcr_pid, index);
    }
    src.programLeads.insert(src.programLeads.begin(), TsSource::ProgramLead {src.leadPid, src.leadCodec, 0});
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const auto program = src.programOf.find(st->id);
        if (program != src.programOf.end() && KindOf(st) == KindAudio && !src.dropped.count(st->id)
            && std::find(kept.begin(), kept.end(), int(i)) != kept.end() && HasSelfDelimitingFrames(st->codecpar->codec_id))
            src.sounds.push_back({st->id, st->codecpar->codec_id, program->second});
    }
    return true;
}

// Finds the program tables in the file's first bytes and rebuilds them without what is left out.
bool ReadTables(TsSource& src, bool keepAll, const std::atomic<bool>& cancel, Refusal& refusal)
{
    CTsUnitReader& reader = *src.reader;
    bool havePat = false;
    std::set<int> missing;
    for (const auto& [pid, packet] : src.pmts)
        missing.insert(pid);
    const int64_t end = std::min(kPsiScan, reader.Size());
    for (int64_t at = 0; at < end && (!havePat || !missing.empty()) && !cancel.load(); at += src.geometry.stride) {
        const uint8_t* p = reader.Packet(at);
        if (!p)
            break;
        if (!StartsUnit(p))
            continue;
        const int pid = PidOf(p);
        if (pid == 0 && !havePat) {
            std::memcpy(src.pat.data(), p, kPacket);
            havePat = true;
        } else if (missing.count(pid)) {
            if (!RebuildPmt(p, src, src.pmts[pid])) {
                refusal.why = QStringLiteral("the program map of %1 does not fit one packet").arg(src.path);
                return false;
            }
            missing.erase(pid);
        }
    }
    if (!havePat || !missing.empty()) {
        refusal.why = QStringLiteral("the program tables of %1 were not found at its start").arg(src.path);
        return false;
    }
    if (!keepAll) {
        const Packet whole = src.pat;
        if (!RebuildPat(whole.data(), src.pmts, src.pat)) {
            refusal.why = QStringLiteral("the program association table of %1 does not fit one packet").arg(src.path);
            return false;
        }
        src.kept.insert(0);
        for (const auto& [pid, table] : src.pmts)
            src.kept.insert(pid);
        src.kept.insert(src.esPids.begin(), src.esPids.end());
    }
    return true;
}


// The file's start as the demultiplexer counts it, so that clip times mean what they mean
// everywhere else: the earliest first time of its pictures and sound, or of a text stream that
// starts less than a second before those.
bool FindOrigin(TsSource& src, Refusal& refusal)
{
    std::set<int> media, text;
    for (unsigned i = 0; i < src.ic->nb_streams; ++i) {
        const AVStream* st = src.ic->streams[i];
        const StreamKind kind = KindOf(st);
        if (kind == KindVideo || kind == KindAudio)
            media.insert(st->id);
        else if (kind == KindText)
            text.insert(st->id);
    }
    std::set<int> all = media;
    all.insert(text.begin(), text.end());
    int64_t start = kNoTs, textStart = kNoTs;
    for (const auto& [pid, t] : src.reader->FirstTimes(all, kPsiScan)) {
        int64_t& earliest = media.count(pid) ? start : textStart;
        if (earliest == kNoTs || TsDiff(t, earliest) < 0)
            earliest = t;
    }
    if (!src.reader->Error().isEmpty()) {
        refusal.why = src.reader->Error();
        return false;
    }
    if (start == kNoTs || (textStart != kNoTs && TsDiff(textStart, start) < 0 && TsDiff(start, textStart) < 90000))
        start = textStart;
    if (start == kNoTs) {
        refusal.why = QStringLiteral("no times were found at the start of %1").arg(src.path);
        return false;
    }
    src.origin = start;
    return true;
}

} // namespace

bool Inspect(TsSource& src, const OutputJob& job, bool keepAll, const std::atomic<bool>& cancel, Refusal& refusal)
{
    src.keepAll = keepAll;
    if (!src.framed) {
        refusal.why = QStringLiteral("%1 is not made of transport stream packets").arg(src.path);
        return false;
    }
    src.reader = std::make_unique<CTsUnitReader>(src.path, src.geometry, cancel);
    if (!src.reader->Open(&refusal.why) || !ChooseStreams(src, job, keepAll, refusal) || !ReadTables(src, keepAll, cancel, refusal)
        || !FindOrigin(src, refusal))
        return false;
    LoadIndexKeys(src);
    return true;
}

} // namespace editengine::tspackets
