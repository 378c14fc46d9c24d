// The drop zone over an empty timeline and the hint panel: where they stand, what they draw,
// and what a click on the drop zone does.
#include <gtest/gtest.h>

#include <QEnterEvent>

#include "PaneFixture.h"
#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "workspace/FloatingWindows.h"

namespace {

constexpr QRgb kNormalText = 0x808080;
constexpr QRgb kHoveredText = 0xEDEDED;

// The columns that hold a pixel of the colour, within the rows top..bottom.
std::pair<int, int> ColumnsOf(const QImage& image, QRgb colour, int top, int bottom)
{
    int first = image.width(), last = -1;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == colour) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// The columns of the text's pixels (any light pixel: its edges are smoothed) within the rows.
std::pair<int, int> LightColumns(const QImage& image, int top, int bottom)
{
    int first = image.width(), last = -1;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 0x80) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

int Count(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == colour;
    return n;
}

}  // namespace

TEST_F(ViewTest, TheDropZoneStandsOverAnEmptyTimelineAndGoesWithAFileOrACollapse)
{
    CSliderAddFilesWindow* zone = view->Layout().GetSliderInfoWindow();
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(zone->isVisible());
    QWidget* slider = view->ControlSet().Get(IDC_TIMELINE_SLIDER);
    // It covers the whole timeline, ruler and rows alike: a drop anywhere on it is the zone's.
    EXPECT_EQ(zone->geometry(), slider->geometry());
    for (const QPoint at : {slider->geometry().topLeft() + QPoint(slider->width() / 2, 2),
                            slider->geometry().bottomLeft() + QPoint(3, -2), slider->geometry().center()})
        EXPECT_EQ(view->childAt(at), zone) << at.x() << "," << at.y();
    EXPECT_EQ(zone->GetText(), QStringLiteral("Open or drag files for editing"));
    // It draws over the timeline: its band and its grey text are seen in the view.
    const QImage seen = view->grab(zone->geometry()).toImage();
    EXPECT_GT(Count(seen, kNormalText), 20);
    EXPECT_EQ(seen.pixel(seen.width() - 3, seen.height() / 2 - 10) & 0xFFFFFF, 0x313131u);
    Click(view->ControlSet().Get(IDC_COLLAPSE_TIMELINE_BUTTON));
    EXPECT_FALSE(zone->isVisible());
    Click(view->ControlSet().Get(IDC_EXPAND_TIMELINE_BUTTON));
    EXPECT_TRUE(zone->isVisible());
    OpenFile();
    Pump();
    EXPECT_FALSE(zone->isVisible());
}

TEST_F(ViewTest, AClickOnTheDropZoneOpensFilesOnlyWhenItBeganThere)
{
    CSliderAddFilesWindow* zone = view->Layout().GetSliderInfoWindow();
    ASSERT_TRUE(zone->isVisible());
    // Hovered, the text lights up.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), zone->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(zone, &enter);
    EXPECT_TRUE(zone->IsHovered());
    EXPECT_GT(Count(zone->Render(), kHoveredText), 20);
    EXPECT_LT(Count(zone->Render(), kNormalText) * 5, Count(zone->Render(), kHoveredText));
    // A press that starts beside the zone and ends on it opens nothing.
    const QPoint inside = zone->rect().center();
    QTest::mousePress(view.get(), Qt::LeftButton, {}, zone->geometry().topLeft() - QPoint(0, 20));
    QTest::mouseRelease(zone, Qt::LeftButton, {}, inside);
    Pump();
    EXPECT_TRUE(fileDialogs.empty());
    // A click on it: the library's add dialog.
    QTest::mouseClick(zone, Qt::LeftButton, {}, inside);
    Pump();
    ASSERT_EQ(fileDialogs, std::vector<bool>{true});
    // Pressed on it and let go beside it: nothing.
    fileDialogs.clear();
    QTest::mousePress(zone, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(zone, Qt::LeftButton, {}, QPoint(-5, -5));
    Pump();
    EXPECT_TRUE(fileDialogs.empty());
}

TEST_F(ViewTest, AnEmptyDropZoneTextStillDrawsTheImageCentredWithItsGap)
{
    CSliderAddFilesWindow* zone = view->Layout().GetSliderInfoWindow();
    zone->SetText(QString());
    const QImage image = zone->Render();
    const QImage icon = FloatingWindowImage(616);
    const int gx = image.width() / 2 - (icon.width() + 30) / 2;
    // The image's own columns, in the colour of its lines.
    const auto [first, last] = ColumnsOf(image, kNormalText, 0, image.height());
    const auto [iconFirst, iconLast] = ColumnsOf(icon, kNormalText, 0, icon.height());
    EXPECT_EQ(first, gx + iconFirst);
    EXPECT_EQ(last, gx + iconLast);
}

TEST_F(ViewTest, TheHintDrawsItsLinesCentredAndOnlyTheOnesItHas)
{
    CTimelineSliderHintWindow* hint = view->Layout().GetSliderHintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isVisible());
    view->Layout().ShowSliderHintWindow(true);
    ASSERT_TRUE(hint->isVisible());
    EXPECT_TRUE(view->ControlSet().Get(IDC_TIMELINE_SLIDER)->geometry().contains(hint->geometry()));
    // Drawn at a size that holds both lines.
    hint->resize(600, 160);
    const int cy = hint->height() / 2;
    const int w = hint->width();
    struct Row {
        const char* first;
        const char* second;
        bool firstDrawn;
        bool secondDrawn;
    };
    for (const Row& row : {Row{"", "Second line", false, true}, Row{"First line", "", true, false},
                           Row{"First line", "Second line", true, true}}) {
        hint->SetLines(QString::fromLatin1(row.first), 0, QString::fromLatin1(row.second), 0, false);
        const QImage image = hint->Render();
        // An empty panel otherwise: the dark background.
        EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, 0x313131u);
        const auto firstLine = LightColumns(image, cy - 32, cy - 3);
        const auto secondLine = LightColumns(image, cy + 13, cy + 37);
        EXPECT_EQ(firstLine.second >= 0, row.firstDrawn) << row.first;
        EXPECT_EQ(secondLine.second >= 0, row.secondDrawn) << row.second;
        // Without icons each line stands centred alone.
        for (const auto& [l, r] : {firstLine, secondLine}) {
            if (r >= 0) {
                EXPECT_NEAR(l + r, w, 6);
            }
        }
    }
    // Icons stand right of the text, the group centred.
    hint->SetLines(QStringLiteral("First line"), 1, QString(), 0, false);
    const QImage withIcons = hint->Render();
    const auto [l, r] = LightColumns(withIcons, cy - 32, cy - 3);
    EXPECT_NEAR(l + r, w, 6);
    // A line wider than the panel starts at its left margin, not off the edge.
    hint->resize(120, 160);
    hint->SetLines(QStringLiteral("A first line far wider than the panel"), 1, QString(), 0, false);
    const auto [narrowLeft, narrowRight] = LightColumns(hint->Render(), cy - 32, cy - 3);
    EXPECT_GE(narrowLeft, 6);
    EXPECT_GT(narrowRight, narrowLeft);
    view->Layout().ShowSliderHintWindow(false);
    EXPECT_FALSE(hint->isVisible());
}

// A timeline narrower than the line once pushed its start off the left edge ("pen or drag
// file"); the line now wraps inside the zone, its picture and text whole at any width.
TEST_F(ViewTest, TheDropZoneTextStaysInsideItsWindowAtAnyWidth)
{
    CSliderAddFilesWindow* zone = view->Layout().GetSliderInfoWindow();
    ASSERT_NE(zone, nullptr);
    for (int width : {zone->width(), 400, 220}) {
        SCOPED_TRACE(width);
        zone->resize(width, zone->height());
        const QRect text = zone->TextRect();
        EXPECT_TRUE(zone->rect().contains(text));
        const QImage image = zone->Render();
        const auto [first, last] = ColumnsOf(image, kNormalText, 0, image.height());
        EXPECT_GT(first, 0);
        EXPECT_LT(last, image.width() - 1);
        EXPECT_GT(Count(image, kNormalText), 20);
    }
}
