// A second camera's file linked to a library record: the records of a pair, which of them is
// which camera, the tabs for the file on screen, and the link itself with its refusals.
#include <gtest/gtest.h>

#include "media/FileTypeDetection.h"
#include "workspace/CameraLinks.h"

namespace {

// Holds the records as raw pointers and hands the whole list, including records that a link has
// put in, to ClearMediaLibraryItems at the end of the scope. Pointers taken from it must not
// outlive it.
struct Library {
    MediaLibraryList list;
    ~Library() { ClearMediaLibraryItems(list); }
    // Appends, so the order of the calls is the order in the list. The id is taken as given, and
    // the caller keeps ids distinct because links refer to records by id.
    MediaLibraryItem* Add(int32_t id, const QString& path)
    {
        auto* item = new MediaLibraryItem;
        item->m_nId = id;
        item->m_strPath = path;
        list.push_back(item);
        return item;
    }
    // In list order, so one comparison checks both which ids exist and where each record stands.
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const MediaLibraryItem* item : list)
            ids.push_back(item->m_nId);
        return ids;
    }
};

// Builds an analysis from hand-set values without opening a file. Zero video streams stands for a
// file with no picture, and a non-empty besideFile for another camera's file that the analysis
// found.
CMediaTypeChecker Analysis(const QString& path, int videoStreams, const QString& besideFile = QString())
{
    MediaAnalysisResult r;
    r.m_strPath = path;
    r.m_nFileType = MFT_MP4;
    r.m_nVideoCount = videoStreams;
    r.m_nAudioCount = 1;
    r.m_rtDuration = 50'000'000;
    r.m_strSecondCameraFile = besideFile;
    return CMediaTypeChecker(r);
}

}  // namespace

TEST(CameraLinks, TheTabsFollowTheCameraOfTheFileOnScreen)
{
    struct Row {
        const char* path;
        UINT first, second;
        // Index of the tab for the file's own camera. The tab at the other index is the
        // IDB_CAMERA_OTHER_TAB one: a CAM2 file gives OTHER, REAR and 1.
        int active;
    };
    const Row rows[] = {
        {"/rides/x_CAM2_1.avi", IDB_CAMERA_OTHER_TAB, IDB_CAMERA_REAR_TAB, 1},
        {"/rides/x_CAM1_1.avi", IDB_CAMERA_FRONT_TAB, IDB_CAMERA_OTHER_TAB, 0},
        {"/rides/x.avi", IDB_CAMERA_FRONT_TAB, IDB_CAMERA_OTHER_TAB, 0},
        {"/CAM2/x_CAM1_1.avi", IDB_CAMERA_FRONT_TAB, IDB_CAMERA_OTHER_TAB, 0},  // both tags: the front's
        {"/rides/x_cam2_1.avi", IDB_CAMERA_FRONT_TAB, IDB_CAMERA_OTHER_TAB, 0},  // tags are upper case
    };
    for (const Row& row : rows) {
        const CameraTabChoice choice = ChooseCameraTabs(QString::fromLatin1(row.path));
        EXPECT_EQ(choice.first, row.first) << row.path;
        EXPECT_EQ(choice.second, row.second) << row.path;
        EXPECT_EQ(choice.active, row.active) << row.path;
    }
}

TEST(CameraLinks, GetCameraRecordFindsEachCameraFromEitherRecord)
{
    // Self is the record the question starts from, Partner the one linked to it, None a null
    // result.
    enum Expect { Self, Partner, None };
    struct Row {
        const char* name;
        const char* record;
        const char* partner;  // null: not linked
        bool foundBeside;     // the record's analysis found the other camera's file
        // 1 asks for the front camera and 2 for the rear. The row with 0 shows another value
        // answered as the rear.
        int which;
        Expect expect;
    };
    // One tag is enough to settle both sides: with /r/front.mp4 linked to a CAM2 file, the partner
    // is the rear, so asking for 1 gives the untagged record itself. With no tag on either side
    // the answer is null even though the two are linked.
    const Row rows[] = {
        {"front, front camera", "/r/trip_CAM1_0001.mp4", "/r/trip_CAM2_0001.mp4", true, 1, Self},
        {"front, rear camera", "/r/trip_CAM1_0001.mp4", "/r/trip_CAM2_0001.mp4", true, 2, Partner},
        {"front, any other which", "/r/trip_CAM1_0001.mp4", "/r/trip_CAM2_0001.mp4", true, 0, Partner},
        {"rear, front camera", "/r/trip_CAM2_0001.mp4", "/r/trip_CAM1_0001.mp4", true, 1, Partner},
        {"rear, rear camera is itself", "/r/trip_CAM2_0001.mp4", "/r/trip_CAM1_0001.mp4", true, 2, Self},
        {"untagged record, tagged partner", "/r/front.mp4", "/r/trip_CAM2_0001.mp4", true, 2, Partner},
        {"untagged record, tagged rear partner, front wanted", "/r/front.mp4", "/r/trip_CAM2_0001.mp4", true, 1, Self},
        {"no tag on either", "/r/a.mp4", "/r/b.mp4", true, 1, None},
        {"nothing found, not linked", "/r/trip_CAM1_0001.mp4", nullptr, false, 1, None},
        {"found beside, not linked, front", "/r/trip_CAM1_0001.mp4", nullptr, true, 1, Self},
        {"found beside, not linked, rear", "/r/trip_CAM1_0001.mp4", nullptr, true, 2, None},
        {"linked by hand, nothing beside", "/r/trip_CAM1_0001.mp4", "/elsewhere/back_CAM2_7.mp4", false, 2, Partner},
    };
    for (const Row& row : rows) {
        Library lib;
        // Added first, so it stands ahead of the record, and with an id of its own, since the link
        // is kept as ids.
        MediaLibraryItem* partner = row.partner ? lib.Add(0, QString::fromLatin1(row.partner)) : nullptr;
        MediaLibraryItem* record = lib.Add(1, QString::fromLatin1(row.record));
        // Only whether a file was found differs between rows. The path itself is the same each
        // time, even where it is the record's own.
        record->m_MediaInfo =
            Analysis(record->m_strPath, 1, row.foundBeside ? QStringLiteral("/r/trip_CAM2_0001.mp4") : QString());
        if (partner)
            LinkCameraPair(*record, *partner);
        // A row that expects Partner must name one; without it the expected value would be null
        // and the row would pass as None does.
        const MediaLibraryItem* expected = row.expect == Self ? record : row.expect == Partner ? partner : nullptr;
        EXPECT_EQ(GetCameraRecord(lib.list, record, row.which), expected) << row.name;
    }
    // Neither a record nor a list to search: the answer is null.
    Library empty;
    EXPECT_EQ(GetCameraRecord(empty.list, nullptr, 1), nullptr);
}

TEST(CameraLinks, SelectCameraFileShowsOneRecordOfEachPair)
{
    struct Row {
        const char* name;
        const char* rear;   // stands before the front record, as a link puts it
        const char* front;
        // Counted from 0 here, 0 front and 1 rear, unlike the 1 and 2 that GetCameraRecord takes.
        int camera;
        bool rearShown, frontShown;
    };
    const Row rows[] = {
        {"tagged, front camera", "/r/t_CAM2_1.mp4", "/r/t_CAM1_1.mp4", 0, false, true},
        {"tagged, rear camera", "/r/t_CAM2_1.mp4", "/r/t_CAM1_1.mp4", 1, true, false},
        {"rear lacks its tag, rear camera", "/r/back.mp4", "/r/t_CAM1_1.mp4", 1, true, false},
        {"no tags, front camera", "/r/back.mp4", "/r/front.mp4", 0, false, true},
        {"no tags, rear camera", "/r/back.mp4", "/r/front.mp4", 1, true, false},
    };
    for (const Row& row : rows) {
        Library lib;
        MediaLibraryItem* rear = lib.Add(0, QString::fromLatin1(row.rear));
        MediaLibraryItem* front = lib.Add(1, QString::fromLatin1(row.front));
        // Tagged as a rear camera on purpose: it must stay enabled while the front is chosen, so
        // the tag alone may not hide a record.
        MediaLibraryItem* alone = lib.Add(2, QStringLiteral("/r/other_CAM2_3.mp4"));
        // Front first, then rear. In the rows without tags the paths cannot tell the cameras
        // apart.
        LinkCameraPair(*front, *rear);
        SelectCameraFile(lib.list, row.camera);
        EXPECT_EQ(rear->m_bEnabled != 0, row.rearShown) << row.name;
        EXPECT_EQ(front->m_bEnabled != 0, row.frontShown) << row.name;
        EXPECT_EQ(alone->m_bEnabled, 1) << row.name << ": a file without partner always shows";
    }
}

TEST(CameraLinks, ALinkMakesOneHiddenRecordBeforeItsFrontAndARelinkReplacesIt)
{
    Library lib;
    // Ids 0, 2 and 3 leave a gap at 1, so a wrong id or place shows up: a new record put at the
    // end would give 0, 2, 3, 1, and one numbered after the highest would get 4.
    lib.Add(0, QStringLiteral("/r/a.mp4"));
    MediaLibraryItem* front = lib.Add(2, QStringLiteral("/r/trip_CAM1_0001.mp4"));
    lib.Add(3, QStringLiteral("/r/c.mp4"));
    EXPECT_EQ(SecondCameraFilter(front->m_strPath), QStringLiteral("Second File (*.mp4)|*.mp4|All files (*.*)|*.*||"));

    const QString rearPath = QStringLiteral("/r/trip_CAM2_0001.mp4");
    const CMediaTypeChecker rearAnalysis = Analysis(rearPath, 1);
    ASSERT_EQ(LinkSecondCameraRecord(lib.list, 2, rearPath, &rearAnalysis, 1234), SecondCameraLink::Created);
    // The smallest free id, right before the front record.
    EXPECT_EQ(lib.Ids(), (std::vector<int32_t>{0, 1, 2, 3}));
    MediaLibraryItem* rear = FindLibraryItemById(lib.list, 1);
    ASSERT_NE(rear, nullptr);
    EXPECT_EQ(rear->m_strPath, rearPath);
    // The new rear starts disabled, so the pair shows as one record, the front.
    EXPECT_EQ(rear->m_bEnabled, 0);
    EXPECT_EQ(rear->m_bIndexWanted, 0);
    EXPECT_TRUE(rear->GetIndexFile().isEmpty());
    EXPECT_EQ(rear->m_llFileSize, 1234);
    EXPECT_EQ(rear->m_MediaInfo.GetFilePath(), rearPath);
    // Each side stores the other's id, which lets the pair be found from either record.
    EXPECT_EQ(front->m_nSecondCameraId, 1);
    EXPECT_EQ(rear->m_nSecondCameraId, 2);
    EXPECT_EQ(GetCameraRecord(lib.list, front, 2), rear);

    // Again on the same record: still one rear record, now with the new file.
    const QString otherPath = QStringLiteral("/r/other_CAM2_0009.mp4");
    const CMediaTypeChecker otherAnalysis = Analysis(otherPath, 1);
    ASSERT_EQ(LinkSecondCameraRecord(lib.list, 2, otherPath, &otherAnalysis, 99), SecondCameraLink::Replaced);
    EXPECT_EQ(lib.Ids(), (std::vector<int32_t>{0, 1, 2, 3}));
    // Read through the pointer taken before the second link: a relink refills the same record, and
    // one that deleted and remade it would leave this pointer dangling.
    EXPECT_EQ(rear->m_strPath, otherPath);
    EXPECT_EQ(rear->m_MediaInfo.GetFilePath(), otherPath);
    EXPECT_EQ(rear->m_llFileSize, 99);
    EXPECT_EQ(front->m_nSecondCameraId, 1);

    // The record left the library while its partner was analysed: nothing is made.
    EXPECT_EQ(LinkSecondCameraRecord(lib.list, 7, rearPath, &rearAnalysis, 1), SecondCameraLink::NoRecord);
    EXPECT_EQ(lib.list.size(), 4u);
}

TEST(CameraLinks, AFileThatCannotBeAnalysedIsRefusedAndLeavesTheLibraryAsItWas)
{
    const QString rearPath = QStringLiteral("/r/trip_CAM2_0001.mp4");
    // Each of these analyses has one ground for refusal: this one has a type but no picture, the
    // next has no type set, and the last is complete but names the front record's own file.
    const CMediaTypeChecker noVideo = Analysis(rearPath, 0);
    const CMediaTypeChecker noType {MediaAnalysisResult {}};
    const CMediaTypeChecker itself = Analysis(QStringLiteral("/r/trip_CAM1_0001.mp4"), 1);
    struct Row {
        const char* name;
        const CMediaTypeChecker* analysis;
        const char* path;
    };
    const Row rows[] = {
        {"analysis failed", nullptr, "/r/trip_CAM2_0001.mp4"},
        {"no picture", &noVideo, "/r/trip_CAM2_0001.mp4"},
        {"type unknown", &noType, "/r/trip_CAM2_0001.mp4"},
        {"the record's own file", &itself, "/r/trip_CAM1_0001.mp4"},
    };
    for (const Row& row : rows) {
        // A new link: no record is left behind.
        Library lib;
        MediaLibraryItem* front = lib.Add(0, QStringLiteral("/r/trip_CAM1_0001.mp4"));
        EXPECT_EQ(LinkSecondCameraRecord(lib.list, 0, QString::fromLatin1(row.path), row.analysis, 10),
                  SecondCameraLink::Refused)
            << row.name;
        EXPECT_EQ(lib.list.size(), 1u) << row.name;
        EXPECT_FALSE(front->HasSecondCamera()) << row.name;
        EXPECT_EQ(front->m_bEnabled, 1) << row.name;

        // A link made before stays as it was.
        const CMediaTypeChecker good = Analysis(QStringLiteral("/r/good_CAM2_1.mp4"), 1);
        // Created, not Replaced, also shows that the refused attempt before it left no link on the
        // front record.
        ASSERT_EQ(LinkSecondCameraRecord(lib.list, 0, QStringLiteral("/r/good_CAM2_1.mp4"), &good, 5),
                  SecondCameraLink::Created);
        EXPECT_EQ(LinkSecondCameraRecord(lib.list, 0, QString::fromLatin1(row.path), row.analysis, 10),
                  SecondCameraLink::Refused)
            << row.name;
        MediaLibraryItem* rear = GetPairedRecord(lib.list, *front);
        ASSERT_NE(rear, nullptr) << row.name;
        EXPECT_EQ(rear->m_strPath, QStringLiteral("/r/good_CAM2_1.mp4")) << row.name;
        // The refused call passed 10, so a size of 5 shows that it wrote nothing into the existing
        // partner.
        EXPECT_EQ(rear->m_llFileSize, 5) << row.name;
        EXPECT_EQ(lib.list.size(), 2u) << row.name;
    }
}

TEST(CameraLinks, UnlinkingLeavesTwoRecordsOfTheirOwn)
{
    Library lib;
    MediaLibraryItem* front = lib.Add(0, QStringLiteral("/r/trip_CAM1_0001.mp4"));
    const CMediaTypeChecker rearAnalysis = Analysis(QStringLiteral("/r/trip_CAM2_0001.mp4"), 1);
    ASSERT_EQ(LinkSecondCameraRecord(lib.list, 0, QStringLiteral("/r/trip_CAM2_0001.mp4"), &rearAnalysis, 1),
              SecondCameraLink::Created);
    MediaLibraryItem* rear = GetPairedRecord(lib.list, *front);
    ASSERT_NE(rear, nullptr);
    // Returns the other record of the pair, here the front because the rear was passed. A second
    // call finds no pair and returns null.
    EXPECT_EQ(UnlinkCameraPair(lib.list, *rear), front);  // from either side
    EXPECT_FALSE(front->HasSecondCamera());
    EXPECT_FALSE(rear->HasSecondCamera());
    // The link had disabled this record. Unlinking has to enable it again, or it would stay hidden
    // with no partner to show in its place.
    EXPECT_EQ(rear->m_bEnabled, 1);
    EXPECT_EQ(front->m_bEnabled, 1);
    EXPECT_FALSE(HasCameraPairItem(lib.list));
    EXPECT_EQ(UnlinkCameraPair(lib.list, *front), nullptr);
    // Linked again afterwards: a new record, not the one that stands alone now.
    ASSERT_EQ(LinkSecondCameraRecord(lib.list, 0, QStringLiteral("/r/trip_CAM2_0001.mp4"), &rearAnalysis, 1),
              SecondCameraLink::Created);
    // The front, the former rear and the new rear, although both rears have the same path.
    EXPECT_EQ(lib.list.size(), 3u);
}
