// A save's clips come from a camera file with a GPS data stream when one of them names, by its
// exact path, a library file whose subtitle stream has a GPS data type: the save then keeps that
// stream as the text stream.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media/DSUtils.h"
#include "medialib/MediaLibraryItem.h"
#include "platform/dshow/DShowGuids.h"
#include "workspace/WorkspaceSaveCommands.h"

namespace {

// Each row of a table is turned into a timeline document by Clips and searched by
// FindGPSStreamInClips against a small library built in memory, whose subtitle types come from
// TextType. Every search runs twice, with and without a place to store the type, and both must
// give the row's answer.
const GUID kGps = MakeGuid("{EC7F533C-2087-4DFD-B4B7-51193BC1D9AE}");
const GUID kText = MakeGuid("{E436EB8E-524F-11CE-9F53-0020AF0BA770}");

// The sample size works as a mark: 7 goes on the camera stream alone, so a type rebuilt from the
// subtype would not pass for the stream's own.
CMediaType TextType(const GUID& subtype, ULONG sampleSize)
{
    AM_MEDIA_TYPE mt {};
    mt.majortype = MEDIATYPE_Stream;
    mt.subtype = subtype;
    mt.lSampleSize = sampleSize;
    return CMediaType(mt);
}

// Each inner list becomes one track and each path one clip, all within a single group; {{}}
// therefore gives one track with no clips, not an empty group.
QVL_TimeLines Clips(const std::vector<std::vector<QString>>& tracks)
{
    QVL_TimeLines doc;
    doc.timelines.resize(1);
    doc.timelines[0].groups.resize(1);
    for (const std::vector<QString>& sources : tracks) {
        QVL_TimeLineTrack track;
        for (const QString& src : sources) {
            QVL_TimeLineClip clip;
            clip.src = src;
            track.clips.push_back(clip);
        }
        doc.timelines[0].groups[0].tracks.push_back(track);
    }
    return doc;
}

TEST(GpsStreamInClips, OnlyALibraryFileWhoseSubtitleStreamIsGpsDataCounts)
{
    // If both subtypes fell on the same side of this test, the rows below would prove nothing.
    ASSERT_TRUE(DSUtils::IsGPSDataSubtype(kGps));
    ASSERT_FALSE(DSUtils::IsGPSDataSubtype(kText));
    // The library: a plain film, a camera file with its GPS stream, a film with text subtitles.
    std::vector<std::unique_ptr<MediaLibraryItem>> items;
    // The list holds plain pointers, so items owns the entries; the unique_ptrs keep their
    // addresses fixed while the vector grows.
    MediaLibraryList library;
    const auto add = [&](const QString& path, std::vector<CMediaType> subtitles) {
        MediaAnalysisResult r;
        r.m_strPath = path;
        r.m_nVideoCount = 1;
        // Counted before the move on the next line empties the vector.
        r.m_nSubtitleCount = int32_t(subtitles.size());
        r.m_subtitleTypes = std::move(subtitles);
        items.push_back(std::make_unique<MediaLibraryItem>());
        items.back()->m_strPath = path;
        items.back()->m_MediaInfo = CMediaTypeChecker(r);
        library.push_back(items.back().get());
    };
    add(QStringLiteral("/v/film.mp4"), {});
    add(QStringLiteral("/v/CAM1_ride.mp4"), {TextType(kGps, 7)});
    add(QStringLiteral("/v/talk.mkv"), {TextType(kText, 0)});

    struct Row {
        const char* what;
        std::vector<std::vector<QString>> tracks;
        bool found;
    };
    const std::vector<Row> rows = {
        {"no clip", {{}}, false},
        {"a film without subtitles", {{QStringLiteral("/v/film.mp4")}}, false},
        {"text subtitles only", {{QStringLiteral("/v/talk.mkv"), QStringLiteral("/v/film.mp4")}}, false},
        {"a file the library lacks", {{QStringLiteral("/v/other.mp4")}}, false},
        {"the camera file, by another letter case", {{QStringLiteral("/v/cam1_ride.mp4")}}, false},
        {"the camera file after others", {{QStringLiteral("/v/film.mp4"), QStringLiteral("/v/CAM1_ride.mp4")}}, true},
        {"the camera file on a second track", {{QStringLiteral("/v/film.mp4")}, {QStringLiteral("/v/CAM1_ride.mp4")}}, true},
    };
    for (const Row& row : rows) {
        // Fresh for each row, so a type found earlier cannot satisfy a later check.
        CMediaType type;
        EXPECT_EQ(FindGPSStreamInClips(Clips(row.tracks), library, &type), row.found) << row.what;
        if (row.found) {
            EXPECT_EQ(type.subtype, kGps) << row.what;
            EXPECT_EQ(type.lSampleSize, 7u) << row.what << ": the camera stream's own type";
        }
        EXPECT_EQ(FindGPSStreamInClips(Clips(row.tracks), library, nullptr), row.found) << row.what;
    }
}

} // namespace
