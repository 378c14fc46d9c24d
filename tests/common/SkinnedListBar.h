#pragma once
// The skinned scroll bar over a list of the program, as a user meets it: lying over the list's
// own bar, and scrolling the list a row with a click on its down arrow.
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/SkinScrollListWnd.h"
#include "platform/win/ScrollBar.h"

// The skinned bar over the list's own vertical bar, once it shows; null when it does not.
inline CSkinScrollBar* SkinnedBarOver(CWnd* list)
{
    CSkinScrollBar* shown = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            auto* over = list->findChild<CSkinScrollListWnd*>(QString(), Qt::FindDirectChildrenOnly);
            shown = over && over->isVisible() ? over->GetVertical() : nullptr;
            return shown != nullptr;
        },
        2000);
    return shown;
}

// The list's own bar is covered by the skinned one, whose down arrow moves the rows by one.
template <class List>
void ExpectSkinnedBarScrollsTheList(List& list)
{
    CSkinScrollBar* bar = SkinnedBarOver(&list);
    ASSERT_NE(bar, nullptr) << "no skinned bar shows over the list";
    CScrollBar* own = list.VerticalBar();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(bar->parentWidget()->geometry(), own->geometry());
    EXPECT_EQ(list.childAt(own->geometry().center()), bar) << "the list's own bar shows";
    // From the first rows, where the down arrow has room to move them.
    list.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    QCoreApplication::processEvents();
    const int top = list.GetTopIndex();
    ASSERT_EQ(top, 0);
    const QPoint down(bar->width() / 2, bar->height() - 3);
    QTest::mousePress(bar, Qt::LeftButton, {}, down);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, down);
    EXPECT_EQ(list.GetTopIndex(), top + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->GetScrollInfo().nPos, top + 1) << "the bar follows the list";
}
