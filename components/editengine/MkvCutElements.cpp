/*
 * Builds the information, tracks, chapters and tags elements of the output as finished bytes, from
 * the source's elements held in memory. The methods walk the source's children, pass on untouched
 * what still holds after the cut, write anew what the cut changes, and wrap the result in a fresh
 * master element. They read the tracks' kept flags and end times and the cut's own times, so these
 * must be settled first. Only the chapters can refuse the cut, giving the reason in m_why; an
 * empty array elsewhere means there is nothing to write.
 */
#include "MkvCut.h"

#include <QChar>
#include <algorithm>

#include "Ebml.h"

namespace editengine::mkvcut {

using namespace ebml;

QByteArray CMkvCut::InfoElement() const
{
    CWriter body;
    // Element places count from the start of the file, while the buffer begins at the element's
    // own header. With the header at 5000 and its data at 5012, the children start at byte 12.
    const int64_t base = m_file.infoEl->pos;
    CChildren kids(m_file.info, m_file.infoEl->Data() - base, m_file.info.size());
    // The identifiers belong to the source segment and its neighbours, and a checksum would no
    // longer match the changed children. The duration is left out here because it is written anew
    // below.
    for (Element e; kids.Next(e);)
        if (e.id != kDuration && e.id != kSegmentUid && e.id != kPrevUid && e.id != kNextUid && e.id != kCrc32 && e.id != kVoid)
            body.Raw(kids.Whole(e));
    // Counted in ticks of the timestamp scale, which is among the children copied above.
    body.Float(kDuration, double(m_outEnd));
    CWriter w;
    w.Master(kInfo, body.Bytes());
    return w.Bytes();
}

QByteArray CMkvCut::TracksElement() const
{
    // With every track kept, the source's element serves byte for byte; otherwise it is rebuilt
    // from the kept entries alone.
    if (std::all_of(m_file.tracks.begin(), m_file.tracks.end(), [](const MkvTrack& t) { return t.kept; }))
        return m_file.tracksElement;
    CWriter body;
    for (const MkvTrack& t : m_file.tracks)
        if (t.kept)
            body.Raw(t.entry);
    CWriter w;
    w.Master(kTracks, body.Bytes());
    return w.Bytes();
}

// The chapters within the kept time, moved to where it begins in the output; none when the
// source has none. Nothing (no value) for chapters the cut cannot carry.
std::optional<QByteArray> CMkvCut::ChaptersElement()
{
    if (!m_file.chaptersEl)
        return QByteArray();
    CChildren editions(m_file.chapters, m_file.chaptersEl->Data() - m_file.chaptersEl->pos, m_file.chapters.size());
    CWriter out;
    int count = 0;
    for (Element ed; editions.Next(ed);) {
        if (ed.id != kEditionEntry)
            continue;
        if (++count > 1) {
            m_why = QStringLiteral("it has several chapter editions");
            return std::nullopt;
        }
        CWriter edition;
        CChildren atoms(m_file.chapters, ed.Data(), ed.End());
        for (Element a; atoms.Next(a);) {
            if (a.id != kChapterAtom) {
                edition.Raw(atoms.Whole(a));
                continue;
            }
            // -1 stands for a time not stated; a chapter lacking either time refuses the cut.
            int64_t from = -1, to = -1;
            CWriter rest;
            CChildren kids(m_file.chapters, a.Data(), a.End());
            for (Element k; kids.Next(k);) {
                if (k.id == kChapterTimeStart)
                    from = int64_t(ReadUint(kids.DataOf(k), size_t(k.size)));
                else if (k.id == kChapterTimeEnd)
                    to = int64_t(ReadUint(kids.DataOf(k), size_t(k.size)));
                else if (k.id == kChapterAtom) {
                    m_why = QStringLiteral("it has nested chapters");
                    return std::nullopt;
                } else
                    rest.Raw(kids.Whole(k));
            }
            if (from < 0 || to < 0) {
                m_why = QStringLiteral("a chapter states no end");
                return std::nullopt;
            }
            // Chapter times are in nanoseconds, the cut's in units of 100 ns. With origin 0 and
            // m_keyTime 20000000 (2 s), a chapter from 1 s to 5 s is clamped to start at 2 s and
            // written as 0 to 3 s, provided m_end is not earlier.
            const int64_t start = std::max(from / 100 - m_src.origin, m_keyTime);
            const int64_t end = std::min(to / 100 - m_src.origin, m_end);
            // Chapters wholly outside the kept time end up with no length and are left out.
            if (end <= start)
                continue;
            CWriter atom;
            atom.Uint(kChapterTimeStart, uint64_t(start - m_keyTime) * 100);
            atom.Uint(kChapterTimeEnd, uint64_t(end - m_keyTime) * 100);
            atom.Raw(rest.Bytes());
            edition.Master(kChapterAtom, atom.Bytes());
        }
        out.Master(kEditionEntry, edition.Bytes());
    }
    if (editions.Damaged()) {
        m_why = QStringLiteral("its chapters cannot be read");
        return std::nullopt;
    }
    CWriter w;
    w.Master(kChapters, out.Bytes());
    return w.Bytes();
}

// The source's tags without those of dropped tracks, each track's length as long as its part.
QByteArray CMkvCut::TagsElement() const
{
    if (!m_file.tagsEl)
        return QByteArray();
    CChildren tags(m_file.tags, m_file.tagsEl->Data() - m_file.tagsEl->pos, m_file.tags.size());
    CWriter out;
    for (Element tag; tags.Next(tag);) {
        if (tag.id != kTag)
            continue;
        const MkvTrack* target = nullptr;
        bool dropped = false;
        CWriter body;
        CChildren kids(m_file.tags, tag.Data(), tag.End());
        for (Element k; kids.Next(k);) {
            if (k.id == kTargets) {
                CChildren targets(m_file.tags, k.Data(), k.End());
                for (Element t; targets.Next(t);)
                    if (t.id == kTagTrackUid) {
                        const uint64_t uid = ReadUint(targets.DataOf(t), size_t(t.size));
                        for (const MkvTrack& track : m_file.tracks)
                            if (track.uid == uid) {
                                target = &track;
                                // One dropped track among several targets is enough to drop the
                                // whole tag.
                                dropped = dropped || !track.kept;
                            }
                    }
            }
            // Tags naming no known track pass unchanged, as do those of a track with no end time.
            // The target is known only once Targets has been read, so an entry lying before it is
            // copied too.
            if (k.id != kSimpleTag || !target || target->outEnd < 0) {
                body.Raw(kids.Whole(k));
                continue;
            }
            CChildren simple(m_file.tags, k.Data(), k.End());
            bool isDuration = false;
            // Matched by its beginning, so a name with a suffix after DURATION counts as well.
            for (Element s; simple.Next(s);)
                if (s.id == kTagName)
                    isDuration = QByteArray(reinterpret_cast<const char*>(simple.DataOf(s)), qsizetype(s.size)).startsWith("DURATION");
            if (!isDuration) {
                body.Raw(kids.Whole(k));
                continue;
            }
            // An end of 3725500 ticks at a scale of 1000000 is 3725.5 s: 1 hour, 2 minutes and 5.5
            // seconds, written as 01:02:05.500000000.
            const double seconds = double(target->outEnd) * double(m_file.scale) / 1e9;
            const int hours = int(seconds / 3600), minutes = int(seconds / 60) % 60;
            const QByteArray text = QStringLiteral("%1:%2:%3")
                                        .arg(hours, 2, 10, QChar(u'0'))
                                        .arg(minutes, 2, 10, QChar(u'0'))
                                        .arg(seconds - hours * 3600 - minutes * 60, 12, 'f', 9, QChar(u'0'))
                                        .toLatin1();
            CWriter st;
            st.Binary(kTagName, QByteArrayLiteral("DURATION"));
            st.Binary(kTagString, text);
            body.Master(kSimpleTag, st.Bytes());
        }
        if (!dropped)
            out.Master(kTag, body.Bytes());
    }
    CWriter w;
    w.Master(kTags, out.Bytes());
    return w.Bytes();
}

} // namespace editengine::mkvcut
