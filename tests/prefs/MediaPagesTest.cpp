// The smart-mode, GIF, slicing, subtitles and waveform pages on their own, driven as a user
// drives them: clicks and typing on the shown page, what the page then shows and reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "SkinnedListBar.h"
#include "core/XmlSettingsStore.h"
#include "platform/com/BStr.h"
#include "platform/shell/FileDialogs.h"
#include "platform/shell/FontDialogs.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/Dialog.h"
#include "platform/win/RegisteredMessages.h"
#include "prefs/AudioCurveSettingsDlg.h"
#include "controls/SkinStatic.h"
#include "prefs/GifExportSettingsDlg.h"
#include "prefs/SlicePreferencesDlg.h"
#include "prefs/SmartTrimmingDlg.h"
#include "prefs/SubtitlesPreferencesDlg.h"

namespace {

// Creates the page modeless at a fixed size, shows it and waits until the window is exposed. The
// size matters because some tests sample pixels at fixed points. The exposure check does not stop
// the test: a page that never appears is reported and still returned. The caller owns the page.
template <class Page>
std::unique_ptr<Page> ShowPage()
{
    auto page = std::make_unique<Page>();
    page->CreateModeless();
    page->resize(562, 478);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    return page;
}

// Gives null both when the id has no control and when the control is of another class, since the
// cast covers both cases. The failure is recorded but does not end the test, so a caller that
// dereferences the result needs its own assertion.
template <class Control = CWnd>
Control* Item(CDialog& page, int id)
{
    auto* c = dynamic_cast<Control*>(page.GetDlgItem(id));
    EXPECT_NE(c, nullptr) << "control " << id;
    return c;
}

// A click as the user makes it; the page handles the button's posted command.
void Click(CDialog& page, int id)
{
    // The assertion below leaves only this helper. The calling test goes on, and its own checks
    // then fail as well.
    CWnd* c = Item(page, id);
    ASSERT_NE(c, nullptr);
    // Aims 6 pixels in from the left edge at half height, so the point lies inside a wide control
    // as well as a narrow one.
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
    // Runs the posted command now. Without it the caller would read the page before the click had
    // taken effect.
    QApplication::processEvents();
}

// Replaces a control's text key by key: select all, delete, then type. An empty text therefore
// just clears the control. QTest delivers the keys directly, so the events are not pumped
// afterwards as they are for a click.
void Type(CDialog& page, int id, const QString& text)
{
    CWnd* c = Item(page, id);
    ASSERT_NE(c, nullptr);
    c->setFocus();
    QTest::keyClick(c, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(c, Qt::Key_Delete);
    QTest::keyClicks(c, text);
}

// Selects a row by clicking where it is drawn. The point is counted from the top of the list, so
// the list must not be scrolled and the row must be in view.
void ClickRow(CDialog& page, int listId, int row)
{
    auto* list = Item<CListBox>(page, listId);
    ASSERT_NE(list, nullptr);
    // With rows 20 pixels high, row 2 would be clicked at y = 2 * 20 + 5 = 45, just inside its
    // upper part.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(20, row * list->GetItemHeight() + 5));
    QApplication::processEvents();
}

// Builds one codec entry for the lists handed to the page. The kind decides how a preferred codec
// is written out, and the group decides which of the two preferred strings it belongs to.
tagCODECENTRY Codec(int kind, const char* guid, const char* name, int group)
{
    tagCODECENTRY e;
    e.nKind = kind;
    // A class id that does not parse becomes GUID_NULL instead of failing the test, so a mistyped
    // id shows up only in later comparisons.
    e.clsid = GuidFromString(QString::fromLatin1(guid)).value_or(GUID_NULL);
    e.bstrName = BStrFromQString(QString::fromUtf8(name));
    e.nGroup = group;
    return e;
}

// ---- smart mode ----

class SmartModePage : public ::testing::Test {
protected:
    // Gives each test a shown page with a full codec list and a window that records what the page
    // reports. The notify window is connected before the list is set, so posts made from then on
    // can be recorded.
    void SetUp() override
    {
        page = ShowPage<CSmartTrimmingDlg>();
        notify.Create(nullptr, QRect(0, 0, 10, 10), 0, QString(), false);
        // Registering the same message name twice yields the same number, so this handler receives
        // what the page posts under that name without sharing a constant with it.
        notify.SetMessageHandler(RegisterWindowMessage(QStringLiteral("WM_SMART_TRIMMING_CMD")), [this](WPARAM w, LPARAM l) {
            posts.emplace_back(w, l);
            return LRESULT(0);
        });
        page->m_pNotifyWnd = &notify;
        // The entries are deliberately out of alphabetical order and cover kinds 1 to 4 plus 7 in
        // both groups. Their order matters: one test passes only the first two, H.264 and Alpha,
        // which are both in group 0.
        all = {
            Codec(3, "{00000000-0000-0000-0000-000000000001}", "H.264 Decoder (h264)", 0),
            Codec(1, "{B87BEB7B-8D29-423F-AE4D-6582C10175AC}", "Alpha Decoder", 0),
            Codec(4, "{51b4abf3-748f-4e3b-a276-c828330e926a}", "Beta Encoder", 1),
            Codec(2, "{D76E2820-1563-11CF-AC98-00AA004C0FA9}", "Wrapped Encoder", 1),
            Codec(2, "{FA10746C-9B63-4B6C-BC49-FC300EA5F256}", "Gamma Encoder", 1),
            Codec(3, "{00000000-0000-0000-0000-000000000002}", "x264 Encoder (libx264)", 1),
            Codec(7, "{00000000-0000-0000-0000-000000000003}", "Odd Kind Encoder", 1),
            // Begins like an entry shown before it: left out of the list.
            Codec(3, "{00000000-0000-0000-0000-000000000004}", "alpha", 0),
        };
        // The last argument picks the list to fill: true for all codecs, false for those of the
        // current file.
        page->SetCodecList(all.data(), int(all.size()), true);
    }
    // Adds a codec to the preferred list as a user would, by selecting its row and pressing the
    // button. The row is looked up in the list as shown, because sorting and left-out names make
    // it differ from the index in the fixture's entries.
    void Force(const QString& name)
    {
        const int row = page->GetAvailableItems().indexOf(name);
        // Stops before a name that is not listed turns into a click at row -1.
        ASSERT_GE(row, 0) << name.toStdString();
        ClickRow(*page, CSmartTrimmingDlg::IDC_AVAILABLE_LIST, row);
        Click(*page, CSmartTrimmingDlg::IDC_FORCE);
    }

    std::unique_ptr<CSmartTrimmingDlg> page;
    CWnd notify;
    // The parameters of each message that reached the notify window, in order of arrival. Tests
    // clear it to count only what follows.
    std::vector<std::pair<WPARAM, LPARAM>> posts;
    std::vector<tagCODECENTRY> all;
};

TEST_F(SmartModePage, ListsTheCodecsSortedWithoutNamesThatBeginAnEntryShown)
{
    // Eight entries go in and seven come out. "alpha" is missing because, with case ignored, it is
    // the beginning of "Alpha Decoder".
    EXPECT_EQ(page->GetAvailableItems(),
              QStringList({"Alpha Decoder", "Beta Encoder", "Gamma Encoder", "H.264 Decoder (h264)", "Odd Kind Encoder",
                           "Wrapped Encoder", "x264 Encoder (libx264)"}));
    // Index 0 asks about the list of all codecs and index 1 about the file's list, which the
    // fixture never fills.
    EXPECT_FALSE(page->IsCodecListEmpty(0));
    EXPECT_TRUE(page->IsCodecListEmpty(1));
    // Codecs are libavcodec's: nothing has property pages.
    EXPECT_FALSE(Item(*page, CSmartTrimmingDlg::IDC_PROPERTIES)->IsWindowEnabled());
}

TEST_F(SmartModePage, TheFileFormatBoxSwitchesBetweenTheFilesCodecsAndAllOfThem)
{
    Click(*page, CSmartTrimmingDlg::IDC_SHOW_FILE_CODECS);
    EXPECT_TRUE(page->GetAvailableItems().isEmpty()) << "no file was analysed yet";
    const tagCODECENTRY file[] = {Codec(3, "{00000000-0000-0000-0000-000000000009}", "Beta Encoder", 0)};
    // The page is showing the file's codecs at this point, so the new list has to appear without
    // another click.
    page->SetCodecList(file, 1, false);
    EXPECT_EQ(page->GetAvailableItems(), QStringList({"Beta Encoder"}));
    Click(*page, CSmartTrimmingDlg::IDC_SHOW_FILE_CODECS);
    // The second click on the box goes back to the full list, which setting the file's list has
    // left alone.
    EXPECT_EQ(page->GetAvailableItems().size(), 7);

    // The file's entry lends its kind, id and group to the entry of its name.
    page->MergeFileCodecs();
    const tagCODECENTRY* merged = page->FindCodecEntry(QStringLiteral("Beta Encoder"));
    ASSERT_NE(merged, nullptr);
    // Beta Encoder was set up as kind 4 in group 1, so 3 and 0 can only have come from the file's
    // entry.
    EXPECT_EQ(merged->nKind, 3);
    EXPECT_EQ(merged->nGroup, 0);
    // Here the search goes by class id. The id is the one from the file's entry, so getting the
    // same entry back shows that the merge replaced the id too.
    EXPECT_EQ(page->FindCodecEntry(QString(), &file[0].clsid), merged);
    EXPECT_EQ(page->FindCodecEntry(QStringLiteral("beta encoder")), nullptr) << "names match exactly";
}

// The group 1 string follows the order of forcing: Gamma by id, x264 by name, Beta by id, then
// x264 again. Wrapped Encoder and the entry of kind 7 drop out. Beta's id was given in lower case
// and comes out in upper case.
TEST_F(SmartModePage, PreferredCodecsGoOutByGroupAndKindInTheUsersOrder)
{
    // The two groups are mixed on purpose, and x264 comes twice, so the result shows that order
    // and repeats survive the split by group.
    for (const char* name : {"Gamma Encoder", "x264 Encoder (libx264)", "Alpha Decoder", "Wrapped Encoder",
                             "Beta Encoder", "Odd Kind Encoder", "H.264 Decoder (h264)", "x264 Encoder (libx264)"})
        Force(QString::fromLatin1(name));
    EXPECT_EQ(page->GetPreferredItems().size(), 8) << "a codec forced twice is listed twice";
    EXPECT_EQ(posts.size(), 8u);
    EXPECT_EQ(posts.front(), std::make_pair(WPARAM(0), LPARAM(0)));
    // Kinds 1 and 4 by class id, 3 by name, 2 by class id unless it is the system's compressor
    // wrapper (nothing here stands behind it), other kinds not at all.
    EXPECT_EQ(page->GetPreferredCodecs(false),
              "{FA10746C-9B63-4B6C-BC49-FC300EA5F256}|x264 Encoder (libx264)|{51B4ABF3-748F-4E3B-A276-C828330E926A}"
              "|x264 Encoder (libx264)");
    // Only Alpha and H.264 are in group 0. Alpha is kind 1 and goes out by id, H.264 is kind 3 and
    // goes out by name, in the order they were forced.
    EXPECT_EQ(page->GetPreferredCodecs(true), "{B87BEB7B-8D29-423F-AE4D-6582C10175AC}|H.264 Decoder (h264)");

    // A preferred name the codec list no longer holds gives nothing.
    page->SetCodecList(all.data(), 2, true);
    // The two entries left are H.264 and Alpha, so this string stays the same while the one for
    // group 1 becomes empty. The preferred names are looked up in the codec list when the string
    // is asked for, not when they are forced.
    EXPECT_EQ(page->GetPreferredCodecs(true), "{B87BEB7B-8D29-423F-AE4D-6582C10175AC}|H.264 Decoder (h264)");
    EXPECT_EQ(page->GetPreferredCodecs(false), "");
}

TEST_F(SmartModePage, ReorderingDeletingAndClearingPostTheirChangeButNotAtTheEnds)
{
    for (const char* name : {"Alpha Decoder", "Beta Encoder", "Gamma Encoder"})
        Force(QString::fromLatin1(name));
    posts.clear();
    struct Step {
        int row;  // selected first; -1 none
        int button;
        QStringList after;
        bool posted;
    };
    // The steps build on each other: each one starts from the list the step before left behind, so
    // their order cannot be changed without changing the expected lists. The first two press
    // against the ends, where nothing may move or be posted.
    const Step steps[] = {
        {0, CSmartTrimmingDlg::IDC_UP, {"Alpha Decoder", "Beta Encoder", "Gamma Encoder"}, false},
        {2, CSmartTrimmingDlg::IDC_DOWN, {"Alpha Decoder", "Beta Encoder", "Gamma Encoder"}, false},
        {2, CSmartTrimmingDlg::IDC_UP, {"Alpha Decoder", "Gamma Encoder", "Beta Encoder"}, true},
        {0, CSmartTrimmingDlg::IDC_DOWN, {"Gamma Encoder", "Alpha Decoder", "Beta Encoder"}, true},
        {1, CSmartTrimmingDlg::IDC_DELETE, {"Gamma Encoder", "Beta Encoder"}, true},
        {-1, CSmartTrimmingDlg::IDC_CLEAR, {}, true},
    };
    for (const Step& s : steps) {
        if (s.row >= 0)
            ClickRow(*page, CSmartTrimmingDlg::IDC_PREFERRED_LIST, s.row);
        // Cleared after the row is selected, so that only messages caused by the button are
        // counted.
        posts.clear();
        Click(*page, s.button);
        EXPECT_EQ(page->GetPreferredItems(), s.after) << "button " << s.button << " on row " << s.row;
        EXPECT_EQ(posts.size(), s.posted ? 1u : 0u) << "button " << s.button << " on row " << s.row;
    }
    // Nothing selected: forcing and deleting do nothing.
    Item<CListBox>(*page, CSmartTrimmingDlg::IDC_AVAILABLE_LIST)->SetCurSel(-1);
    // The last step emptied the preferred list and the line above dropped the selection in the
    // other one, so neither button has a row to work on.
    Click(*page, CSmartTrimmingDlg::IDC_FORCE);
    Click(*page, CSmartTrimmingDlg::IDC_DELETE);
    EXPECT_TRUE(page->GetPreferredItems().isEmpty());
}

TEST_F(SmartModePage, CopiesEveryListAndTheReportToTheClipboard)
{
    // The file's list holds one codec that is also in the full list, so the report has to name it
    // in both sections.
    const tagCODECENTRY file[] = {Codec(3, "{00000000-0000-0000-0000-000000000009}", "Beta Encoder", 1)};
    page->SetCodecList(file, 1, false);
    Force(QStringLiteral("Gamma Encoder"));
    page->SetInfoText(QStringLiteral("Decoder: h264\r\nEncoder: libx264"));
    Click(*page, CSmartTrimmingDlg::IDC_COPY_INFO);
    QString expected = QStringLiteral("Available codecs:\r\n");
    // The report gives the full list in the order it was set, not as shown. All eight names appear
    // unsorted, including "alpha", which the page leaves out.
    for (const tagCODECENTRY& e : all)
        expected += QStringFromBStr(e.bstrName) + QStringLiteral("\r\n");
    // The info text was set without a line break at its end, and the report adds one.
    expected += QStringLiteral("\r\nCodecs specific for current video file:\r\nBeta Encoder\r\n\r\n"
                               "Preferred codecs:\r\nGamma Encoder\r\n\r\nDecoder: h264\r\nEncoder: libx264\r\n");
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

// Lists longer than they are high scroll with the skinned bar: the codecs offered and the ones
// preferred.
TEST_F(SmartModePage, LongCodecListsScrollWithTheSkinnedBar)
{
    // Numbers 10 to 39 keep two digits throughout. That fills the last part of the class id to its
    // twelve digits, and no name is the beginning of another, which would drop it from the list.
    std::vector<tagCODECENTRY> many;
    for (int i = 10; i < 40; ++i)
        many.push_back(Codec(3, qPrintable(QStringLiteral("{00000000-0000-0000-0000-0000000000%1}").arg(i)),
                             qPrintable(QStringLiteral("Codec %1").arg(i)), 0));
    page->SetCodecList(many.data(), int(many.size()), true);
    // Only the first ten rows are used, because ClickRow does not scroll and needs them in view.
    // Ten preferred codecs are meant to be more than that list can show at once.
    for (int row = 0; row < 10; ++row) {
        ClickRow(*page, CSmartTrimmingDlg::IDC_AVAILABLE_LIST, row);
        Click(*page, CSmartTrimmingDlg::IDC_FORCE);
    }
    ASSERT_EQ(page->GetPreferredItems().size(), 10);
    for (int id : {int(CSmartTrimmingDlg::IDC_AVAILABLE_LIST), int(CSmartTrimmingDlg::IDC_PREFERRED_LIST)}) {
        SCOPED_TRACE(id);
        auto* list = Item<CListBox>(*page, id);
        ASSERT_NE(list, nullptr);
        ExpectSkinnedBarScrollsTheList(*list);
    }
}

// The codec lists as the page shows them: dark rows in thin dark frames, the chosen row lighter.
TEST_F(SmartModePage, TheCodecListsDrawDarkRowsAndTheChosenOneLighter)
{
    // Choosing row 1 leaves row 0 as an ordinary row to compare it with.
    ClickRow(*page, CSmartTrimmingDlg::IDC_AVAILABLE_LIST, 1);
    auto* list = Item<CListBox>(*page, CSmartTrimmingDlg::IDC_AVAILABLE_LIST);
    ASSERT_NE(list, nullptr);
    const int h = list->GetItemHeight();
    // Row 0 is sampled at half its height, row 1 one row height further down, and the frame at the
    // very top. The colours are compared exactly, so the sampled points have to miss the row's
    // text.
    const QImage shot = list->grab().toImage();
    EXPECT_EQ(shot.pixelColor(6, h / 2), QColor(49, 49, 49)) << "a row";
    EXPECT_EQ(shot.pixelColor(6, h + h / 2), QColor(70, 70, 70)) << "the chosen row";
    EXPECT_EQ(shot.pixelColor(6, 0), QColor(26, 26, 26)) << "a row's frame";
}

TEST_F(SmartModePage, TheAccuracyRadiosAreOneChoiceAndTellTheView)
{
    int told = 0;
    page->m_fnAccuracyClicked = [&] { ++told; };
    // Neither radio is checked on a new page, and -1 stands for that. It is distinct from 0, the
    // choice of the GOP radio.
    EXPECT_EQ(page->GetTrimmingAccuracy(), -1);
    Click(*page, CSmartTrimmingDlg::IDC_ACCURACY_GOP);
    EXPECT_EQ(page->GetTrimmingAccuracy(), 0);
    Click(*page, CSmartTrimmingDlg::IDC_ACCURACY_FRAME);
    EXPECT_EQ(page->GetTrimmingAccuracy(), 1);
    // One call for each click, although the second click also unchecks the first radio.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(Item<CButton>(*page, CSmartTrimmingDlg::IDC_ACCURACY_GOP)->GetCheck(), BST_UNCHECKED);
}

// ---- GIF, slicing ----

TEST(GifPage, RadiosEditsAndResetGiveTheValuesTheViewReads)
{
    auto page = ShowPage<CGifExportSettingsDlg>();
    struct Row {
        int radio;
        int mode;
    };
    for (const Row& r : {Row{CGifExportSettingsDlg::IDC_EQUIDISTANT, 0}, Row{CGifExportSettingsDlg::IDC_OVERRIDE_FPS, 1},
                         Row{CGifExportSettingsDlg::IDC_KEEP_FPS, 2}}) {
        // Each click must move the choice away from the radio before it, so the three modes also
        // show that the radios exclude each other.
        Click(*page, r.radio);
        EXPECT_EQ(page->GetExportMode(), r.mode);
    }
    // Each key is judged on its own: 7 is taken, x is dropped, 5 is added, which leaves 75.
    Type(*page, CGifExportSettingsDlg::IDC_FRAMES, QStringLiteral("7x5"));  // letters are refused
    EXPECT_EQ(page->GetFramesCount(), 75);
    Type(*page, CGifExportSettingsDlg::IDC_FRAMES, QString());
    EXPECT_EQ(page->GetFramesCount(), 0) << "an empty edit gives 0";
    Type(*page, CGifExportSettingsDlg::IDC_DURATION, QStringLiteral("12"));
    Type(*page, CGifExportSettingsDlg::IDC_FPS, QStringLiteral("30"));
    EXPECT_EQ(page->GetFrameDuration(), 12);
    EXPECT_EQ(page->GetFps(), 30);

    // The loop above ended on mode 2, which is also the mode that reset gives. Moving to another
    // mode first makes the reset visible.
    Click(*page, CGifExportSettingsDlg::IDC_EQUIDISTANT);
    Click(*page, CGifExportSettingsDlg::IDC_RESET);
    EXPECT_EQ(page->GetExportMode(), 2);
    // The reset values all differ from what was typed above (30, 12 and an empty edit), so none of
    // them can be left over from it.
    EXPECT_EQ(page->GetFps(), 10);
    EXPECT_EQ(page->GetFrameDuration(), 100);
    EXPECT_EQ(page->GetFramesCount(), 200);
    // Checks the box itself as well, since the reset has to reach what the user sees and not just
    // the value read back.
    EXPECT_EQ(Item(*page, CGifExportSettingsDlg::IDC_FRAMES)->GetWindowText(), "200");
}

// Each value of the GIF page follows its name on its row, as a form reads: the name's text
// ends before its box starts.
TEST(GifPage, EachNameStandsLeftOfItsValue)
{
    auto page = ShowPage<CGifExportSettingsDlg>();
    const std::pair<int, int> rows[] = {{CGifExportSettingsDlg::IDC_FRAMES_LABEL, CGifExportSettingsDlg::IDC_FRAMES},
                                        {CGifExportSettingsDlg::IDC_DURATION_LABEL, CGifExportSettingsDlg::IDC_DURATION},
                                        {CGifExportSettingsDlg::IDC_FPS_LABEL, CGifExportSettingsDlg::IDC_FPS}};
    for (const auto& [labelId, editId] : rows) {
        auto* label = Item<CSkinStatic>(*page, labelId);
        QWidget* edit = Item(*page, editId);
        ASSERT_TRUE(label && edit) << labelId;
        // Measures the text and not the label's own width, because a label may be wider than the
        // text it draws.
        EXPECT_LT(label->x() + label->GetTextWidth(), edit->x()) << label->GetText().toStdString();
        // Allows fewer than 6 pixels between the two centres, so label and box may differ in
        // height and still count as one row.
        EXPECT_LT(std::abs(label->geometry().center().y() - edit->geometry().center().y()), 6) << labelId;
        EXPECT_EQ(label->x(), 130) << labelId;
    }
}

TEST(SlicingPage, StartsIndexingBeforeStartAndResetsToIt)
{
    auto page = ShowPage<CSlicePreferencesDlg>();
    EXPECT_TRUE(page->IsIndexBeforeStart());
    Click(*page, CSlicePreferencesDlg::IDC_AFTER_ADDING);
    EXPECT_FALSE(page->IsIndexBeforeStart());
    Click(*page, CSlicePreferencesDlg::IDC_RESET);
    EXPECT_TRUE(page->IsIndexBeforeStart());
    // A white page.
    EXPECT_EQ(page->grab().toImage().pixelColor(400, 300), QColor(255, 255, 255));
}

// ---- subtitles ----

class SubtitlesPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = ShowPage<CSubtitlesPreferencesDlg>();
        // Counts how often the page asks for its settings to be applied, so that tests can tell
        // actions that apply from those that must not.
        page->m_fnApply = [this] { ++applied; };
    }
    // The hook is shared by the whole program and holds references to a test's local variables. It
    // has to go before another test opens a font chooser.
    void TearDown() override { SetFontDialogHook(nullptr); }
    std::unique_ptr<CSubtitlesPreferencesDlg> page;
    int applied = 0;
};

TEST_F(SubtitlesPage, TheBoxesEnableTheirControlsAndEveryActionApplies)
{
    CWnd* x = Item(*page, CSubtitlesPreferencesDlg::IDC_X);
    CWnd* y = Item(*page, CSubtitlesPreferencesDlg::IDC_Y);
    CWnd* choose = Item(*page, CSubtitlesPreferencesDlg::IDC_CHOOSE_FONT);
    // Both boxes start cleared, so the controls that depend on them start disabled.
    EXPECT_FALSE(x->IsWindowEnabled());
    EXPECT_FALSE(y->IsWindowEnabled());
    EXPECT_FALSE(choose->IsWindowEnabled());
    Click(*page, CSubtitlesPreferencesDlg::IDC_OVERRIDE_PLACEMENT);
    EXPECT_TRUE(page->IsOverridePlacementChecked());
    EXPECT_TRUE(x->IsWindowEnabled());
    EXPECT_TRUE(y->IsWindowEnabled());
    Click(*page, CSubtitlesPreferencesDlg::IDC_OVERRIDE_FONT);
    EXPECT_TRUE(choose->IsWindowEnabled());
    Click(*page, CSubtitlesPreferencesDlg::IDC_APPLY_NOW);
    // Two ticks and the button make three. Clearing a box applies as well, which gives the four
    // further down.
    EXPECT_EQ(applied, 3);
    Click(*page, CSubtitlesPreferencesDlg::IDC_OVERRIDE_PLACEMENT);
    EXPECT_FALSE(x->IsWindowEnabled());
    EXPECT_EQ(applied, 4);
}

TEST_F(SubtitlesPage, PositionsAboveAHundredAreShownAndReadAsAHundred)
{
    // The position edits are disabled until this box is ticked, and a disabled control takes no
    // typing.
    page->SetOverridePlacement(true);
    struct Row {
        const char* typed;
        int read;
        const char* shown;
    };
    // Covers both ends of the range: 250 is cut to 100 in the box as well as in the value, while
    // 100, 0 and 37 pass unchanged.
    for (const Row& r : {Row{"250", 100, "100"}, Row{"100", 100, "100"}, Row{"0", 0, "0"}, Row{"37", 37, "37"}}) {
        Type(*page, CSubtitlesPreferencesDlg::IDC_X, QString::fromLatin1(r.typed));
        EXPECT_EQ(page->GetPlacementX(), r.read) << r.typed;
        EXPECT_EQ(Item(*page, CSubtitlesPreferencesDlg::IDC_X)->GetWindowText(), r.shown) << r.typed;
    }
    page->SetPlacementY(-5);
    EXPECT_EQ(page->GetPlacementY(), 100) << "a negative value reads as 100 too";
}

TEST_F(SubtitlesPage, TheFontChooserStartsFromThePagesFontAndOnlyOkTakesTheChoice)
{
    // Enables the button that opens the chooser. Clicking it while disabled would never reach the
    // hook.
    page->SetOverrideFont(true);
    FontRecord start;
    start.family = QStringLiteral("DejaVu Sans");
    start.pixelSize = 20;
    page->SetFont(start);
    page->SetColor(0x00FF00);
    FontDialogRequest seen;
    int answer = 2;
    // Stands in for the chooser. The request shows what it was opened with, and the font and
    // colour are its results. It changes them whatever the answer, so the page itself must drop
    // them on cancel (2) and take them only on OK (1).
    SetFontDialogHook([&](const FontDialogRequest& request, FontRecord& font, uint32_t& color) {
        seen = request;
        font.family = QStringLiteral("Serif");
        font.weight = 700;
        font.italic = font.underline = font.strikeOut = true;
        color = 0x0000FF;
        return answer;
    });
    Click(*page, CSubtitlesPreferencesDlg::IDC_CHOOSE_FONT);
    EXPECT_EQ(seen.font, start);
    EXPECT_EQ(seen.color, 0x00FF00u);
    FontRecord now;
    page->GetFont(&now);
    EXPECT_EQ(now, start) << "cancelled";
    // Neither the setters called by this test nor a cancelled chooser count as an action that
    // applies.
    EXPECT_EQ(applied, 0);

    // The hook holds a reference to this variable, so the next click gets the new answer without
    // setting the hook again.
    answer = 1;
    Click(*page, CSubtitlesPreferencesDlg::IDC_CHOOSE_FONT);
    page->GetFont(&now);
    EXPECT_EQ(now.family, "Serif");
    // The hook never touches the size, so 20 shows that the chooser's font starts out as the
    // page's and that untouched fields survive.
    EXPECT_EQ(now.pixelSize, 20);
    EXPECT_TRUE(now.italic && now.underline && now.strikeOut);
    EXPECT_EQ(page->GetColor(), 0x0000FFu);
    EXPECT_EQ(applied, 1);
    page->GetFont(nullptr);  // no record to fill: nothing happens
}

// ---- waveform ----

class WaveformPage : public ::testing::Test {
protected:
    // Puts the shared store into a known state, with no peaks folder and the follow box on,
    // because tests here write to it. The hooks then answer the question box, the folder picker
    // and the file manager, so nothing waits for a user.
    void SetUp() override
    {
        ASSERT_TRUE(custom.isValid());
        ASSERT_TRUE(g_SettingsStore.Open(QString()));
        g_SettingsStore.SetString(Path("AudioCurvePeaksPath"), QString());
        g_SettingsStore.SetDWORD(Path("AudioCurveFollowSlider"), 1);
        SetModalDialogHook([this](CDialog*) {
            ++questions;
            return answer;
        });
        SetFolderPickerHook([this](const CBrowseFolderParams&) { return picked; });
        SetShellOpenHook([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The hooks hold a pointer to this fixture and must not outlive it. The stored folder is
    // cleared too, since the temporary one is deleted with the fixture.
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        SetFolderPickerHook(nullptr);
        SetShellOpenHook(nullptr);
        g_SettingsStore.SetString(Path("AudioCurvePeaksPath"), QString());
    }
    static QString Path(const char* name)
    {
        return QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\") + QLatin1String(name);
    }
    // Reads the store directly, so a test can check what was written without going through the
    // page. The result of the read is dropped, and only the text is handed back.
    static QString Stored(const char* name)
    {
        QString value;
        g_SettingsStore.GetString(Path(name), &value);
        return value;
    }
    QTemporaryDir custom;
    // What the folder picker returns. It is read at the time of the call, so a test can change it
    // between clicks.
    QString picked;
    int answer = 7;  // IDNO
    int questions = 0;
    std::vector<QUrl> opened;
};

TEST_F(WaveformPage, WithoutAStoredFolderShowsTheDefaultOneAndMakesIt)
{
    const QString expected = QDir::cleanPath(GetUserDataFolder() + QStringLiteral("/Index"));
    // Removed first, so that finding it afterwards proves that showing the page created it.
    QDir(expected).removeRecursively();
    auto page = ShowPage<CAudioCurveSettingsDlg>();
    EXPECT_EQ(page->GetShownPath(), expected);
    EXPECT_TRUE(QDir(expected).exists());
    EXPECT_TRUE(page->IsFollowSliderChecked());

    // Open hands the folder itself to the file manager.
    Click(*page, CAudioCurveSettingsDlg::IDC_OPEN);
    // Stops here if nothing was opened, because the next line takes the first entry.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(expected));
}

TEST_F(WaveformPage, ChangeResetAndTheFollowBoxWriteTheStoreAtOnce)
{
    auto page = ShowPage<CAudioCurveSettingsDlg>();
    int changes = 0;
    page->m_fnChanged = [&] { ++changes; };

    picked = QString();  // confirmed without a folder: nothing written
    Click(*page, CAudioCurveSettingsDlg::IDC_CHANGE);
    EXPECT_EQ(Stored("AudioCurvePeaksPath"), "");
    picked = custom.path();
    Click(*page, CAudioCurveSettingsDlg::IDC_CHANGE);
    EXPECT_EQ(Stored("AudioCurvePeaksPath"), custom.path());
    EXPECT_EQ(page->GetShownPath(), custom.path());
    // The static reader needs no page, so other code gets the folder from the store as soon as it
    // has changed.
    EXPECT_EQ(CAudioCurveSettingsDlg::ReadPeaksPath(), custom.path());

    answer = 7;  // No keeps the folder
    Click(*page, CAudioCurveSettingsDlg::IDC_RESET);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Stored("AudioCurvePeaksPath"), custom.path());
    answer = 6;  // Yes
    Click(*page, CAudioCurveSettingsDlg::IDC_RESET);
    EXPECT_EQ(Stored("AudioCurvePeaksPath"), "");
    EXPECT_EQ(page->GetShownPath(), QDir::cleanPath(GetUserDataFolder() + QStringLiteral("/Index")));

    Click(*page, CAudioCurveSettingsDlg::IDC_FOLLOW_SLIDER);
    // Starts at 9, which is neither state of the box, so the 0 below must have been read from the
    // store.
    DWORD follow = 9;
    ASSERT_TRUE(g_SettingsStore.GetDWORD(Path("AudioCurveFollowSlider"), &follow));
    EXPECT_EQ(follow, 0u);
    EXPECT_FALSE(CAudioCurveSettingsDlg::ReadFollowSlider());
    // The chosen folder, the confirmed reset and the follow box make three. The empty pick and the
    // refused reset are not reported as changes.
    EXPECT_EQ(changes, 3);
}

} // namespace
