// The marker-mode button as the user meets it: its caption and its tooltip name the mode chosen
// in its menu.
#include <QTest>
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "controls/SkinButton.h"

namespace {

using MarkerModeButton = MainWindowTest;

TEST_F(MarkerModeButton, CaptionAndTooltipNameTheChosenMode)
{
    auto* button = qobject_cast<CSkinButton*>(View().ControlSet().Get(IDC_MARKER_MODE_DROPDOWN));
    ASSERT_TRUE(button);
    for (auto [command, name] : {std::pair {ID_MARKERS_MODE_KEEP, "Keep"}, std::pair {ID_MARKERS_MODE_CUT, "Cut"}}) {
        SetPopupMenuRunner([command = command](QMenu*, QPoint) -> UINT { return command; });
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
        SetPopupMenuRunner({});
        EXPECT_TRUE(QTest::qWaitFor([&] { return button->GetWindowText() == QLatin1String(name); }, 5000)) << name;
        EXPECT_EQ(button->GetTooltipText(), QLatin1String(name));
    }
}

}  // namespace
