// What the batch manager looks like: the program's dark colours on the table, its header, the
// log and the status bar, and columns wide enough for their titles and their fixed words in
// whatever font the machine gives. Checked on the pixels of the window's own picture.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMenu>
#include <QStatusBar>
#include <QTest>

#include "BatchManagerTestUtil.h"
#include "batch/BatchSkin.h"
#include "batch/TaskListTexts.h"

namespace {

struct ManagerLookTest : ::testing::Test, BatchManagerFixture {
    ManagerLookTest()
    {
        // One task of two fragments with a silenced one (the widest interval line), one whose
        // source is gone (the type column's second line).
        QVL_TimeLine task = MakeTask({Source("a.mp4"), Source("b.mp4")}, Path("out.mp4"), 3600);
        task.groups[0].tracks[0].clips[1].flags |= QVL_CLIP_AUDIO_SILENCE;
        EXPECT_EQ(dialog.AddTask(task), 1);
        EXPECT_EQ(dialog.AddTask(MakeTask({Path("gone.mp4")}, Path("gone_out.mp4"))), 1);
        dialog.SelectTask(0);
        dialog.ShowLog(true);
        dialog.resize(2400, dialog.height());
        QCoreApplication::processEvents();
    }

    // Whether every pixel of the strip [left, left + width) x [top, bottom) is colour.
    static bool StripIs(const QImage& image, int left, int width, int top, int bottom, const QColor& colour)
    {
        for (int x = left; x < left + width; ++x)
            for (int y = top; y < bottom; ++y)
                if (image.pixelColor(x, y) != colour)
                    return false;
        return true;
    }
};

TEST_F(ManagerLookTest, HeaderTitlesAndFixedWordsAreNotClipped)
{
    CTaskListCtrl& table = dialog.TaskList();
    const QFontMetrics headerFont(table.HeaderFont());
    const QImage header = table.Header().grab().toImage();
    const QColor band = batchskin::TableColors().headerBackground;
    int left = 0;
    for (int c = 0; c < TLC_COUNT; ++c) {
        SCOPED_TRACE(table.GetColumnTitle(c).toStdString());
        HDITEM item;
        ASSERT_TRUE(table.Header().GetItem(c, &item));
        const int textRoom = item.cxy - 2 * CHeaderCtrl::kTextMargin;
        EXPECT_GE(textRoom, headerFont.horizontalAdvance(item.text));
        // A clipped title runs to the edge of its text room: the last pixels of it stay empty.
        const int textRight = left + item.cxy - CHeaderCtrl::kTextMargin;
        EXPECT_TRUE(StripIs(header, textRight - 2, 2, 2, header.height() - 2, band));
        left += item.cxy;
    }
}

TEST_F(ManagerLookTest, FixedWordsOfTheCellsFitTheirColumns)
{
    CTaskListCtrl& table = dialog.TaskList();
    const QFontMetrics cellFont(table.CellFont());
    dialog.SelectTask(-1);  // the rows in their own colour, not the selection's
    QCoreApplication::processEvents();
    const QImage picture = table.grab().toImage();
    const QColor background = batchskin::TableColors().background;
    struct Case {
        int column;
        int row;
    };
    // "Trimming" over "Missing source", and two interval lines, the second one silenced.
    for (const Case& k : {Case {TLC_TYPE, 1}, Case {TLC_INTERVALS, 0}, Case {TLC_FULL_TIME, 0}, Case {TLC_ACCURACY, 0}}) {
        SCOPED_TRACE(table.GetColumnTitle(k.column).toStdString());
        for (const QString& line : table.GetItemText(k.column, k.row).split(u'\n'))
            EXPECT_LE(cellFont.horizontalAdvance(line) + 4, table.GetColumnWidth(k.column)) << line.toStdString();
        QRect cell;
        table.GetCellRect(k.column, k.row, &cell);
        // The cell's text ends before its right edge: the pixels next to the grid line are empty.
        EXPECT_TRUE(StripIs(picture, cell.right() - 3, 2, cell.top() + 3, cell.bottom() - 2, background))
            << cell.left() << "," << cell.top() << " " << cell.width() << "x" << cell.height();
    }
}

TEST_F(ManagerLookTest, TableLogAndStatusBarWearTheProgramsColours)
{
    const MultilineListColors colours = batchskin::TableColors();
    CTaskListCtrl& table = dialog.TaskList();
    const QImage picture = table.grab().toImage();
    QRect selected, plain;
    table.GetCellRect(TLC_FRAGMENTS, 0, &selected);
    table.GetCellRect(TLC_FRAGMENTS, 1, &plain);
    // Away from the text: the cell's lower right corner, inside the grid lines.
    EXPECT_EQ(picture.pixelColor(selected.right() - 3, selected.bottom() - 2), colours.selectedBackground);
    EXPECT_EQ(picture.pixelColor(plain.right() - 3, plain.bottom() - 2), colours.background);
    // Below the last row.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 4), colours.background);
    const QImage header = table.Header().grab().toImage();
    EXPECT_EQ(header.pixelColor(header.width() - 3, header.height() / 2), colours.headerBackground);

    ASSERT_TRUE(dialog.IsLogShown());
    dialog.AddLogLine("a line", 0);
    const QImage log = dialog.LogView().grab().toImage();
    EXPECT_EQ(log.pixelColor(log.width() - 4, log.height() - 4), batchskin::kFrame);
    EXPECT_EQ(log.pixelColor(log.width() - 40, 3), batchskin::kFrame);  // the line's own row, past its text

    auto* status = dialog.findChild<QStatusBar*>();
    ASSERT_TRUE(status);
    const QImage bar = status->grab().toImage();
    EXPECT_EQ(bar.pixelColor(bar.width() / 2, bar.height() / 2), batchskin::kFrame);
}

TEST_F(ManagerLookTest, ContextMenusAreDarkAsTheMenuBarsPopups)
{
    for (QMenu* menu : {dialog.TaskList().GetContextMenu(), dialog.LogView().findChild<QMenu*>()}) {
        ASSERT_TRUE(menu);
        menu->ensurePolished();
        menu->adjustSize();
        const QImage picture = menu->grab().toImage();
        // Past the border, left of the item texts.
        EXPECT_EQ(picture.pixelColor(4, picture.height() - 4), batchskin::kBackground);
    }
}

}  // namespace
