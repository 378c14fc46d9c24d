// Library tiles dragged over the main window: a dark hint lies over the timeline while they can
// land there, and goes when they leave it, when they cannot land, and at the drop.
#include <QDragMoveEvent>
#include <QMimeData>
#include <QTest>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "workspace/FloatingWindows.h"

namespace {

class LibraryDragHint : public MainWindowTest {
protected:
    // The window system's part of a drag over the view, at a view point.
    static bool Move(const QMimeData& data, QPoint at)
    {
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&View(), &move);
        return move.isAccepted();
    }
    static QWidget* Hint() { return View().Layout().GetSliderHintWindow(); }
    // The hint shows, over the timeline's columns and rows.
    static bool HintOverTimeline()
    {
        QWidget* slider = View().ControlSet().SliderWindow();
        const QRect area(slider->mapTo(&View(), QPoint(0, 0)), slider->size());
        return Hint() && Hint()->isVisible() && area.intersects(Hint()->geometry()) &&
               area.contains(Hint()->geometry().center());
    }
};

TEST_F(LibraryDragHint, LiesOverTheTimelineOnlyWhileTheDraggedTilesCanLandThere)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mkv_h264_aac.mkv")));
    ASSERT_TRUE(Hint());
    const MediaLibraryList& library = View().Library().GetLibraryItems();
    ASSERT_FALSE(library.empty());
    QMimeData data;
    data.setData(QString::fromLatin1(kMediaLibElementMime), MakeMediaLibElement({library.front()->m_nId}));
    QWidget* slider = View().ControlSet().SliderWindow();
    const QPoint middle = slider->mapTo(&View(), QPoint(slider->width() / 2, slider->height() / 2));
    const QPoint above(middle.x(), 5);

    QDragEnterEvent enter(middle, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&View(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_FALSE(Hint()->isVisible()) << "shown before the tiles are over a place to land";
    ASSERT_TRUE(Move(data, middle));
    EXPECT_TRUE(HintOverTimeline());
    // Dark, as the user sees it over the light ruler.
    const QImage shown = Hint()->grab().toImage();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_LT(qGray(centre.rgb()), 80);
    Shot("s10-library-drag-hint", &Frame());

    struct Row {
        const char* name;
        std::function<void()> gesture;
    };
    const Row rows[] = {
        {"moved where the tiles cannot land", [&] { EXPECT_FALSE(Move(data, above)); }},
        {"the drag leaves the window", [&] {
             QDragLeaveEvent leave;
             QApplication::sendEvent(&View(), &leave);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Move(data, middle));
        ASSERT_TRUE(HintOverTimeline());
        row.gesture();
        EXPECT_FALSE(Hint()->isVisible());
    }
}

} // namespace
