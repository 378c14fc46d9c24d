// The two notices answered as a user answers them: a button clicked, the box ticked, Escape or
// Enter pressed; the result and the don't-show flag the caller reads afterwards.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "core/XMLLangTable.h"
#include "dialogs/TaskNotices.h"

namespace {

// Works the notice inside its modal run; -99 when the steps left it open.
int RunWith(CDialog& notice, const std::function<void(CTaskNotice&)>& steps)
{
    // The cast is unchecked: RunWith accepts any CDialog, but the object passed must really be a
    // CTaskNotice. The hook is cleared after the run because it refers to locals of this call.
    SetModalDialogHook([&](CDialog* d) {
        steps(*static_cast<CTaskNotice*>(d));
        return -99;
    });
    const int result = int(notice.DoModal());
    SetModalDialogHook(nullptr);
    return result;
}

// A failed ASSERT returns from this helper only, not from the test, so the later steps still run
// and the notice may end up reported as left open.
void Click(CTaskNotice& n, int id)
{
    CWnd* w = n.GetDlgItem(id);
    ASSERT_NE(w, nullptr) << id;
    ASSERT_TRUE(w->isVisible()) << id;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    QCoreApplication::sendPostedEvents();  // a check box posts its click
}

// Sends the key where the keyboard would, to the focused child, or to the notice itself when
// nothing has focus. A key the child ignores travels up to the notice, as Qt does for key events.
void Key(CTaskNotice& n, Qt::Key key)
{
    QWidget* target = n.focusWidget() ? n.focusWidget() : &n;
    QTest::keyClick(target, key);
}

// One run of a notice: the steps are carried out in order within a single modal run, and result is
// the id of the button that ended it or -99. The button set has no effect for kind 0.
struct NoticeRow {
    const char* name;
    int kind;          // 0 screenshot, 1 time format with the button set below
    int buttons;
    std::vector<std::string> steps;  // "box", a button id as text, "esc", "enter"
    int result;
    bool dontShow;
};

class Notices : public ::testing::TestWithParam<NoticeRow> {};

TEST_P(Notices, ResultAndDontShow)
{
    const NoticeRow row = GetParam();
    std::unique_ptr<CTaskNotice> notice;
    if (row.kind == 0) {
        notice = std::make_unique<CDialogScreenShotComplete>();
    } else {
        auto warn = std::make_unique<CDialogTimeModeSwitchInfo>();
        // The two formats stay fixed because these rows vary only the button set; the wording for
        // the formats is checked in a separate test.
        warn->SetTimeFormats(0, 1, row.buttons);
        notice = std::move(warn);
    }
    const int result = RunWith(*notice, [&](CTaskNotice& n) {
        for (const std::string& step : row.steps) {
            // Any step other than the three words is read as a decimal button id, and std::stoi
            // throws on text that is not a number.
            if (step == "box")
                Click(n, IDC_NOTICE_DONT_SHOW);
            else if (step == "esc")
                Key(n, Qt::Key_Escape);
            else if (step == "enter")
                Key(n, Qt::Key_Return);
            else
                Click(n, std::stoi(step));
        }
    });
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(notice->GetDontShowAnymore(), row.dontShow);
    // The box on screen and the flag handed to the caller must agree, also when the notice was
    // left open.
    EXPECT_EQ(notice->DontShowBox().GetCheck(), row.dontShow ? 1 : 0);
}

// The ids 6, 7 and 1 are the Win32 IDYES, IDNO and IDOK. Button set 4 offers the first two and set
// 0 only OK, while sets 3 and 9 fall back to OK. A tick counts even without an answer: "box" then
// "esc" gives -99 with the flag true, and ticking twice brings it back to false.
INSTANTIATE_TEST_SUITE_P(
    , Notices,
    ::testing::Values(NoticeRow {"shot_yes", 0, 0, {"6"}, 6, false},
                      NoticeRow {"shot_no_box", 0, 0, {"box", "7"}, 7, true},
                      NoticeRow {"shot_box_twice", 0, 0, {"box", "box", "6"}, 6, false},
                      NoticeRow {"shot_escape_does_nothing", 0, 0, {"box", "esc"}, -99, true},
                      NoticeRow {"shot_enter_does_nothing", 0, 0, {"enter"}, -99, false},
                      NoticeRow {"switch_yes", 1, 4, {"6"}, 6, false},
                      NoticeRow {"switch_no_box", 1, 4, {"box", "7"}, 7, true},
                      NoticeRow {"switch_escape_then_no", 1, 4, {"esc", "7"}, 7, false},
                      NoticeRow {"switch_enter_then_no", 1, 4, {"enter", "7"}, 7, false},
                      NoticeRow {"switch_ok", 1, 0, {"box", "1"}, 1, true},
                      NoticeRow {"switch_ok_escape_does_nothing", 1, 0, {"esc"}, -99, false},
                      NoticeRow {"unknown_set_offers_ok", 1, 3, {"1"}, 1, false},
                      NoticeRow {"unknown_set_escape_then_ok", 1, 9, {"esc", "1"}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What the lines say: the formats by name and pattern, the button's name put into its place.
TEST(NoticeTexts, LinesNameTheFormatsAndTheButton)
{
    CDialogTimeModeSwitchInfo warn;
    // Format 2 is the one being left and format 0 the one being switched to, which fixes the order
    // of names and patterns in the lines below.
    warn.SetTimeFormats(2, 0, 4);
    RunWith(warn, [](CTaskNotice& n) { Click(n, IDC_NOTICE_NO); });
    ASSERT_EQ(warn.Lines().size(), 5);
    EXPECT_EQ(warn.Lines()[2], QStringLiteral("from \"Time in tens of ms\" to \"Time\""));
    EXPECT_EQ(warn.Lines()[3], QStringLiteral("(h:min:s:10ms) > (h:min:s,ms)"));
    EXPECT_EQ(warn.Lines()[4], QStringLiteral("To change time format use \"View\" > \"Time format\""));

    CDialogScreenShotComplete shot;
    RunWith(shot, [](CTaskNotice& n) { Click(n, IDC_NOTICE_NO); });
    ASSERT_EQ(shot.Lines().size(), 3);
    EXPECT_EQ(shot.Lines()[1], QStringLiteral("Please use 'Browse Screenshot' button to open screenshot folder"));
}

// A translation that names the button by its placeholder shows the button's translated name.
TEST(NoticeTexts, TranslatedPlaceholderTakesTheButtonName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deu.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is broken after \xC3\xB6, the UTF-8 form of the o with umlaut, because the f
    // that follows is a hex digit and would otherwise be read as part of the escape.
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XMLLang id=\"0\" version=\"1.0\" language=\"Deutsch\">\n"
            "  <Text id=\"spl_ssc_please_use\" text=\"Mit %spl_browse_screenshot den Ordner \xC3\xB6""ffnen\"/>\n"
            "  <Text id=\"spl_browse_screenshot\" text=\"Bildschirmfoto zeigen\"/>\n</XMLLang>\n");
    // Closing flushes the text to disk before the table reads the same path.
    f.close();
    auto table = std::make_shared<CXMLLangTable>();
    ASSERT_TRUE(table->Load(path)) << table->GetLastError().toStdString();
    // The current language is shared by the whole program. It is put back right after the run and
    // ahead of the next ASSERT, so a failure there cannot leave the translation active for later
    // tests.
    const auto before = CurrentLanguage().Get();
    CurrentLanguage().Set(table);
    CDialogScreenShotComplete shot;
    RunWith(shot, [](CTaskNotice& n) { Click(n, IDC_NOTICE_YES); });
    CurrentLanguage().Set(before);
    ASSERT_EQ(shot.Lines().size(), 3);
    EXPECT_EQ(shot.Lines()[1], QStringLiteral("Mit Bildschirmfoto zeigen den Ordner \u00F6ffnen"));
}

} // namespace
