// The main window as a fresh start sizes it: every text of the library's header and of the
// Input/Output panel shows whole, measured in each control's own font.
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowDriver.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "controls/SkinSearchCtrl.h"
#include "controls/SkinStatic.h"
#include "workspace/VantorelAppView.h"
#include "workspace/ViewControlSet.h"

namespace {

class DefaultSizeTexts : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (theApp.GetMainFrame())
            theApp.ExitInstance();
    }
    QTemporaryDir m_Home;
};

// What a label paints fits its rectangle: one line whole (not cut short with "…"), several
// lines within its height.
::testing::AssertionResult Holds(CSkinStatic& label)
{
    const QString text = label.GetText();
    const QFontMetrics fm(label.GetLabelFont().Font());
    if (!label.isVisible())
        return ::testing::AssertionFailure() << "not shown";
    if (text.isEmpty())
        return ::testing::AssertionSuccess();
    const QRect needed = fm.boundingRect(QRect(0, 0, label.width(), 10000), Qt::TextWordWrap, text);
    const bool oneLine = !text.contains(u'\n');
    if (oneLine ? label.GetShownText() != text || fm.horizontalAdvance(text) > label.width()
                : needed.height() > label.height() || needed.width() > label.width())
        return ::testing::AssertionFailure() << '"' << text.toStdString() << "\" needs " << needed.width() << "x"
                                             << needed.height() << " in " << label.width() << "x" << label.height();
    return ::testing::AssertionSuccess();
}

} // namespace

// Fault: at the size a fresh start gives the window, the library's search field was squeezed to
// about 110 pixels, its hint cut, and the Output panel's texts were cut at its column's edge.
TEST_F(DefaultSizeTexts, TheSearchFieldAndTheOutputPanelShowTheirTextsWhole)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))}));
    CViewControlSet& controls = mainroad::View().ControlSet();
    auto* search = qobject_cast<CSkinSearchCtrl*>(controls.Get(IDC_SEARCH_FIELD));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([search] { return Holds(search->GetHint()); }, 10000))
        << "the search field's hint: " << Holds(search->GetHint()).message();

    // View > Panels > Input/Output Information.
    mainroad::View().SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOGGLE_INFO_PANEL, 0), 0);
    ASSERT_TRUE(mainroad::View().Options().Get().ShowInputOutputPanel1);
    for (const int id : {IDC_OUTPUT_FILE_NAME, IDC_OUTPUT_SIZE, IDC_OUTPUT_INFO}) {
        SCOPED_TRACE(id);
        auto* label = qobject_cast<CSkinStatic*>(controls.Get(id));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([label] { return Holds(*label); }, 10000)) << Holds(*label).message();
    }
}
