// Adding files to the media library as the user does it in the main window: the library's add
// button with the open dialog answered, and files dropped on the timeline's drop zone.
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "workspace/FloatingWindows.h"
#include "workspace/ViewControls.h"
#include "workspace/WorkspaceEditing.h"

namespace {

class LibraryAdd : public MainWindowTest {
protected:
    static CMediaLibraryCtrlThumbnails* Grid() { return View().GetLibraryGrid(); }
    static QStringList TilePaths()
    {
        QStringList paths;
        for (int i = 0; Grid() && i < Grid()->GetItemCount(); ++i)
            paths << Grid()->GetLibraryItemAt(i)->m_strPath;
        return paths;
    }
    // Three takes of one camera clip: the library holds files of one kind.
    QStringList Takes(int count)
    {
        QStringList takes;
        for (int i = 1; i <= count; ++i) {
            takes << out.filePath(QStringLiteral("take%1.mp4").arg(i));
            EXPECT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), takes.back()));
        }
        return takes;
    }
};

TEST_F(LibraryAdd, TheAddButtonThreeTimesGivesThreeTiles)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(Grid());
    ASSERT_EQ(Grid()->GetItemCount(), 0);
    Shot("s9-libadd-drop-hint", &Frame());
    const QStringList takes = Takes(3);
    for (const QString& take : takes) {
        openAnswer = take;
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        QWidget* add = View().GetControl(IDC_ADD_LIBRARY_FILES_BUTTON);
        ASSERT_TRUE(add && add->isVisible());
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        // The new file opens for editing once it is in the library.
        ASSERT_TRUE(opened.wait(20000)) << take.toStdString();
        EXPECT_TRUE(opened.takeFirst().at(0).toBool());
        EXPECT_EQ(View().GetInputFileName(), take);
    }
    EXPECT_EQ(TilePaths(), takes);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    Shot("s9-libadd-tiles", &Frame());
}

TEST_F(LibraryAdd, TwoFilesDroppedOnTheDropZoneJoinTheLibrary)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_EQ(Grid()->GetItemCount(), 0);
    CSliderAddFilesWindow* zone = View().GetSliderInfoWindow();
    ASSERT_TRUE(zone && zone->isVisible());
    QStringList takes = Takes(2);
    // A text file beside them is left out of the drop.
    const QString notes = out.filePath(QStringLiteral("notes.txt"));
    QFile(notes).open(QIODevice::WriteOnly);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(takes[0]), QUrl::fromLocalFile(notes), QUrl::fromLocalFile(takes[1])});
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(zone->rect().center()), Qt::CopyAction, &files, Qt::LeftButton, {});
    QCoreApplication::sendEvent(zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() == 2; }, 20000));
    EXPECT_EQ(TilePaths(), takes);
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000));
    EXPECT_EQ(View().GetInputFileName(), takes[0]) << "the first dropped file opens";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// A drop made while an add analyses its file is kept and added after it, never lost.
TEST_F(LibraryAdd, ADropDuringAnAddFollowsIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QStringList takes = Takes(2);
    bool dropped = false;
    // The drop lands while the add waits for its worker: the dialog's answer comes first.
    SetFileDialogHook([&](const FileDialogRequest&, QStringList& chosen) {
        chosen = QStringList {takes[0]};
        QTimer::singleShot(0, [&] {
            dropped = View().IsAddingToLibrary();
            Frame().QueueFiles({takes[1]});
        });
        return SHELL_IDOK;
    });
    QWidget* add = View().GetControl(IDC_ADD_LIBRARY_FILES_BUTTON);
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() == 2; }, 20000)) << TilePaths().join(u'|').toStdString();
    EXPECT_TRUE(dropped) << "the drop came while the add ran";
    EXPECT_EQ(TilePaths(), takes);
}

}  // namespace
