// The media-library records: ids, lookups, camera pairs and copies.
#include <gtest/gtest.h>

#include <thread>

#include "medialib/MediaLibraryItem.h"

namespace {

// Hands whatever is still on the list to ClearMediaLibraryItems at the end of the scope, also when
// an ASSERT leaves the test early. A test that deletes an item itself must take it off the list
// first.
struct Library {
    MediaLibraryList list;
    ~Library() { ClearMediaLibraryItems(list); }
    MediaLibraryItem* Add(int32_t id, const QString& path)
    {
        auto* item = new MediaLibraryItem;
        item->m_nId = id;
        item->m_strPath = path;
        list.push_back(item);
        return item;
    }
};

}  // namespace

TEST(MediaLibraryItem, NewItemHasItsDefaults)
{
    const MediaLibraryItem item;
    // Free ids start at 0, so -1 cannot be mistaken for an id that GetFreeLibraryItemId gave out.
    EXPECT_EQ(item.m_nId, -1);
    EXPECT_EQ(item.m_bUseIndexFile, 1);
    EXPECT_EQ(item.m_bEnabled, 1);
    EXPECT_EQ(item.m_bSelected, 0);
    EXPECT_EQ(item.m_llSourceStart, 0);
    EXPECT_EQ(item.m_llSourceEnd, 0);
    EXPECT_FALSE(item.HasSecondCamera());
    const MediaFileEntry entry;
    EXPECT_EQ(entry.m_nIndexMode, 2);
}

TEST(MediaLibraryItem, FreeIdsAndLookups)
{
    Library lib;
    EXPECT_EQ(GetFreeLibraryItemId(lib.list), 0);
    EXPECT_EQ(FindLibraryItemById(lib.list, 0), nullptr);
    EXPECT_EQ(FindLibraryItemByName(lib.list, QStringLiteral("/a.mp4")), nullptr);
    EXPECT_FALSE(HasCameraPairItem(lib.list));
    MediaLibraryItem* a = lib.Add(0, QStringLiteral("/v/A.mp4"));
    lib.Add(1, QStringLiteral("/v/b.mp4"));
    lib.Add(3, QStringLiteral("/v/c.mp4"));
    // With 0, 1 and 3 taken, the lowest gap is 2, not one past the highest id.
    EXPECT_EQ(GetFreeLibraryItemId(lib.list), 2);
    // The list holds plain pointers, so the item comes off before the delete; otherwise the later
    // lookups and the destructor would meet a dead pointer.
    lib.list.remove(a);
    delete a;
    EXPECT_EQ(GetFreeLibraryItemId(lib.list), 0);
    // The stored path is /v/b.mp4: unlike the matching of clips to indexes, this lookup respects
    // case.
    EXPECT_EQ(FindLibraryItemByName(lib.list, QStringLiteral("/v/B.mp4")), nullptr);
    ASSERT_NE(FindLibraryItemByName(lib.list, QStringLiteral("/v/b.mp4")), nullptr);
    EXPECT_EQ(FindLibraryItemById(lib.list, 3)->m_strPath, QStringLiteral("/v/c.mp4"));
}

TEST(MediaLibraryItem, RearCameraIsFoundThroughItsFrontPartner)
{
    Library lib;
    // The rear item goes in first, so its place in the list differs from its id and the pair has
    // to be found by id.
    MediaLibraryItem* rear = lib.Add(1, QStringLiteral("/dash/CAM2_0001.mp4"));
    MediaLibraryItem* front = lib.Add(0, QStringLiteral("/dash/CAM1_0001.mp4"));
    LinkCameraPair(*front, *rear);
    EXPECT_TRUE(HasCameraPairItem(lib.list));
    // The ids name only the front item, 0. The rear path is still found, because the front item is
    // linked to id 1.
    EXPECT_EQ(FindTimelineFile(lib.list, {0}, QStringLiteral("/dash/CAM2_0001.mp4")), rear);
    EXPECT_EQ(FindTimelineFile(lib.list, {0}, QStringLiteral("/dash/CAM1_0001.mp4")), front);
    // Without ids nothing is found, even though the library holds this path.
    EXPECT_EQ(FindTimelineFile(lib.list, {}, QStringLiteral("/dash/CAM1_0001.mp4")), nullptr);
}

// A clip-list copy of a paired item outlives the partner's deletion from the library: it names
// the partner by id, so the lookup finds nothing instead of reading a deleted item.
TEST(MediaLibraryItem, CopyOfAPairedItemNeverPointsAtADeletedPartner)
{
    Library lib;
    MediaLibraryItem* front = lib.Add(0, QStringLiteral("/dash/CAM1.mp4"));
    MediaLibraryItem* rear = lib.Add(1, QStringLiteral("/dash/CAM2.mp4"));
    LinkCameraPair(*front, *rear);
    front->SetIndexFile(QStringLiteral("/idx/CAM1.idx"));
    front->m_llSourceStart = 5;
    const std::vector<MediaLibraryItem> clips = {*front};
    EXPECT_EQ(clips[0].m_nSecondCameraId, 1);
    EXPECT_EQ(clips[0].m_nId, 0);
    EXPECT_EQ(clips[0].GetIndexFile(), QStringLiteral("/idx/CAM1.idx"));
    EXPECT_EQ(clips[0].m_llSourceStart, 5);
    lib.list.remove(rear);
    delete rear;
    // The copy still carries partner id 1, but no item on the list has that id any more.
    EXPECT_EQ(FindLibraryItemById(lib.list, clips[0].m_nSecondCameraId), nullptr);
    EXPECT_EQ(FindTimelineFile(lib.list, {0}, QStringLiteral("/dash/CAM2.mp4")), nullptr);
}

// The indexing poll thread writes an item's index path while the UI thread copies the item.
TEST(MediaLibraryItem, CopyingWhileTheIndexPathIsWrittenGivesAWholePath)
{
    MediaLibraryItem source;
    // Set before the writer starts, so that no copy can see the empty path of a new item, which
    // the check below would reject.
    source.SetIndexFile(QStringLiteral("/idx/first.idx"));
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The two paths differ in length as well as in text, so a mix of old and new data would
        // equal neither.
        for (int i = 0; !stop; ++i)
            source.SetIndexFile(i % 2 ? QStringLiteral("/idx/first.idx") : QStringLiteral("/idx/second-longer-name.idx"));
    });
    for (int i = 0; i < 20000; ++i) {
        MediaLibraryItem copy(source);
        const QString path = copy.GetIndexFile();
        ASSERT_TRUE(path == QStringLiteral("/idx/first.idx") || path == QStringLiteral("/idx/second-longer-name.idx"));
    }
    // The writer loops until it sees this flag, so it has to be set before the join, which would
    // otherwise never return.
    stop = true;
    writer.join();
}
