// The media library pane as the user meets it: the opened files as rows whose film strips fill
// in, the search field, the two view buttons, clicks, and Tools > Index MPEG Files from a
// Playlist indexing the files in the background with the panel along the bottom.
#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTest>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "controls/SkinSearchCtrl.h"
#include "app/FrameCommands.h"
#include "media/IndexFiles.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "workspace/ViewControls.h"

namespace {

class LibraryPane : public MainWindowTest {
protected:
    static CMediaLibraryCtrlThumbnails* Grid() { return View().GetLibraryGrid(); }
    static void Click(int control)
    {
        QWidget* w = View().GetControl(control);
        ASSERT_TRUE(w && w->isVisible()) << control;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        // The button posts its command.
        QCoreApplication::processEvents();
    }
    static QPoint RowPoint(int position)
    {
        const QRect r = Grid()->GetItem(position)->GetRects().front();
        return QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value());
    }
    // A strip frame is drawn: the middle of the first frame is no longer the strip's colour.
    static bool StripFilled(int position)
    {
        const QRect r = Grid()->GetItem(position)->GetRects().front();
        const QImage image = Grid()->viewport()->grab().toImage();
        const QPoint p(r.left() + 55, r.bottom() - 40 - Grid()->verticalScrollBar()->value());
        return (image.pixel(p) & 0xFFFFFF) != 0x151A1Bu;
    }
};

TEST_F(LibraryPane, OpenedFilesFilterSelectReorderAndIndex)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg2_program.mpg");
    VANTOREL_REQUIRE_FIXTURE("ts_mpeg2_mp2.ts");
    QTemporaryDir dir;
    // Copies, so the index files written beside them are this test's own.
    const QString program = dir.filePath("mpeg2_program.mpg");
    const QString stream = dir.filePath("ts_mpeg2_mp2.ts");
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), program));
    ASSERT_TRUE(QFile::copy(FixturePath("ts_mpeg2_mp2.ts"), stream));
    ASSERT_TRUE(Grid());
    EXPECT_EQ(Grid()->GetItemCount(), 0);
    Shot("library-empty-hint", &Frame());
    ASSERT_TRUE(OpenThroughMenu(program));
    ASSERT_TRUE(OpenThroughMenu(stream));
    ASSERT_TRUE(Grid());
    ASSERT_EQ(Grid()->GetItemCount(), 2);

    // Thumbnail view: rows of 108 pixels whose strips fill in.
    Click(IDC_LIBRARY_EXTENDED_VIEW);
    EXPECT_EQ(Grid()->GetMode(), 0);
    EXPECT_EQ(Grid()->GetItem(1)->GetRects().front().top(), 108);
    EXPECT_TRUE(QTest::qWaitFor([] { return StripFilled(0) && StripFilled(1); }, 20000));
    Shot("library-thumbnails", &Frame());
    Grid()->SetLargeUI(true);
    Shot("library-thumbnails-large", Grid());
    Grid()->SetLargeUI(false);
    Click(IDC_LIBRARY_SIMPLE_VIEW);
    EXPECT_EQ(Grid()->GetItem(1)->GetRects().front().top(), 28);
    Shot("library-list", Grid());
    Grid()->SetLargeUI(true);
    Shot("library-list-large", Grid());
    Grid()->SetLargeUI(false);

    // "prog" in the search field leaves one row.
    auto* search = qobject_cast<CSkinSearchCtrl*>(View().GetControl(IDC_SEARCH_FIELD));
    ASSERT_TRUE(search);
    QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("prog"));
    EXPECT_EQ(Grid()->GetWorkingCount(), 1);
    EXPECT_EQ(Grid()->GetLibraryItem(0)->m_strPath, program);
    Shot("library-filter", &Frame());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(Grid()->GetWorkingCount(), 2);

    // Click and Ctrl-click select; a dropped row changes the library's order.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, RowPoint(0));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(1));
    std::vector<int> selected;
    Grid()->GetSelectedItems(selected);
    EXPECT_EQ(selected, (std::vector<int>{0, 1}));
    const int32_t firstId = Grid()->GetLibraryItem(0)->m_nId;
    ASSERT_TRUE(Grid()->DropPayload(MakeMediaLibElement({firstId}), RowPoint(1)));
    EXPECT_EQ(View().GetLibraryItems().back()->m_nId, firstId);
    EXPECT_EQ(Grid()->GetLibraryItem(1)->m_nId, firstId);
    ASSERT_TRUE(Grid()->DropPayload(MakeMediaLibElement({firstId}), RowPoint(0)));
    EXPECT_EQ(View().GetLibraryItems().front()->m_nId, firstId);

    // Tools > Index MPEG Files from a Playlist: both files get index files in the background.
    Click(IDC_LIBRARY_EXTENDED_VIEW);
    ASSERT_TRUE(ChooseFromMenu(5, ID_INDEX_LIBRARY_MPEG2));
    // The menu's command is posted; the panel shows once it lands.
    EXPECT_TRUE(QTest::qWaitFor([] { return Grid()->ProgressPanel()->isVisible(); }, 5000));
    Shot("library-indexing", Grid());
    EXPECT_TRUE(QTest::qWaitFor([] { return Grid()->IsIndexationFinished(); }, 60000));
    // The finished message ends the wait and takes the panel away.
    EXPECT_TRUE(QTest::qWaitFor([] { return !View().IsLibraryIndexingWaiterRunning(); }, 5000));
    EXPECT_FALSE(Grid()->ProgressPanel()->isVisible());
    for (MediaLibraryItem* record : View().GetLibraryItems()) {
        const QString index = record->GetIndexFile();
        EXPECT_FALSE(index.isEmpty()) << qPrintable(record->m_strPath);
        EXPECT_TRUE(QFile::exists(index)) << qPrintable(index);
        EXPECT_TRUE(IsIndexFileOfMedia(record->m_strPath, index, 0)) << qPrintable(index);
    }
    Grid()->SetFilter(QString());
}

}  // namespace
