// The recovery offer's list as the user sees it: many backups scroll with the skinned bar, and
// a list without backups shows its picture.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "controls/SkinScrollBar.h"
#include "dialogs/ProjectFilesRecovery.h"
#include "resources/BitmapResources.h"
#include "resources/BitmapResourcesEdits.h"

TEST(RecoveryList, ManyBackupsScrollWithTheSkinnedBarAndNoneShowThePicture)
{
    QStringList backups;
    for (int i = 0; i < 20; ++i)
        backups << QStringLiteral("/backup/Project-%1_977.ssp").arg(i);
    CDialogProjectFilesRecovery dialog;
    dialog.SetBackupFiles(backups);
    ASSERT_TRUE(dialog.CreateModeless());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QListWidget& list = dialog.List();
    ASSERT_EQ(list.count(), 20);
    auto* frame = qobject_cast<CSkinScrollWnd*>(list.parentWidget());
    ASSERT_TRUE(frame) << "the list has no skinned bars";
    CSkinScrollBar* bar = frame->GetVertical();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(list.verticalScrollBar()->isVisible());
    const QPoint down(bar->width() / 2, bar->height() - 3);
    QTest::mousePress(bar, Qt::LeftButton, {}, down);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, down);
    EXPECT_GT(list.verticalScrollBar()->value(), 0);

    CDialogProjectFilesRecovery none;
    none.SetBackupFiles({});
    ASSERT_TRUE(none.CreateModeless());
    none.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&none));
    BitmapResource picture;
    ASSERT_TRUE(LoadBitmapResource(IDB_LIST_EMPTY_DARK, &picture));
    QWidget* rows = none.List().viewport();
    const QImage shown = rows->grab().toImage();
    const QPoint corner = rows->rect().center() - QPoint(picture.image.width() / 2, picture.image.height() / 2);
    // The picture's frame, a third of the way in, stands in the middle of the rows.
    const QPoint onFrame(picture.image.width() / 2, int(picture.image.height() * 0.2));
    EXPECT_EQ(shown.pixelColor(corner + onFrame), picture.image.pixelColor(onFrame));
    EXPECT_NE(picture.image.pixelColor(onFrame), QColor(0x31, 0x31, 0x31));
}
