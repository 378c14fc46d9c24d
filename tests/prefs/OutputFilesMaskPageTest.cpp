/*
 * Drives the output mask page through its own controls and checks the sample name it draws, the
 * mask in use, the questions it asks and the settings it saves and loads. Text goes into the mask
 * box, the page works out a sample or an error from it, and the tests read both along with the
 * mask the page then holds. Modal dialogs and the folder picker are answered by hooks, which must
 * be set before the click that needs them and removed after each test. Saving and loading run on
 * XML nodes, partly through a temporary file.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <deque>

#include "controls/MessageBoxes.h"
#include "core/XmlDocHelper.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Edit.h"
#include "prefs/OutputFilesMaskDlg.h"

namespace {

// Replaces the mask box's text by typing, as a user does.
void TypeMask(COutputFilesMaskDlg& page, const QString& text)
{
    // Typing passes through each half-written mask: "[time]" starts as "[", which is an unclosed
    // bracket. Only the state after the last key counts for the caller.
    CEdit* edit = &page.MaskBox().Edit();
    edit->setFocus();
    edit->SetSel(0, -1);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Replaces the mask box's text in one edit, pasting it.
void PasteMask(COutputFilesMaskDlg& page, const QString& text)
{
    // The new text arrives as a single change, so no half-typed mask can be accepted on the way
    // and become the last valid one. This overwrites the clipboard.
    CEdit* edit = &page.MaskBox().Edit();
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    edit->SetSel(0, -1);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Clicks a control of the page; skinned boxes post their click, which is delivered here.
void Click(COutputFilesMaskDlg& page, int id)
{
    CWnd* w = page.Control(id);
    ASSERT_NE(w, nullptr) << id;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    QCoreApplication::processEvents();
}

// The colour of the sample label's text as drawn: the pixel farthest from the background.
QColor SampleInk(COutputFilesMaskDlg& page)
{
    // Smoothed letter edges mix ink and background, so the farthest pixel is the purest ink.
    // Distance is the sum over the channels: (200, 60, 60) against 49 gives 151 + 11 + 11 = 173. A
    // label without text returns the background, which passes neither colour test below.
    const QImage image = page.SampleLabel().grab().toImage();
    QColor best(49, 49, 49);
    int bestDistance = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.red() - 49) + std::abs(c.green() - 49) + std::abs(c.blue() - 49);
            if (d > bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    return best;
}

// The margin of 20 keeps greys out, so the plain background counts as neither a sample nor an
// error.
bool IsSampleColour(const QColor& c)
{
    // The valid sample is blue-tinted, the error red-tinted.
    return c.blue() > c.red() + 20;
}
bool IsErrorColour(const QColor& c)
{
    return c.red() > c.blue() + 20;
}

class MaskPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // Answers message boxes with the reply set by the test and records their text and caption.
        // Another kind of dialog is cancelled and not recorded, so it cannot be mistaken for a
        // question.
        SetModalDialogHook([this](CDialog* d) {
            auto* box = qobject_cast<CDlgSmallWnd*>(d);
            if (!box)
                return int(IDCANCEL);
            asked << box->m_strMessageText;
            captions << box->m_strCaption;
            return answer;
        });
    }
    // Also removes the picker hook, which one test sets with references to its local variables.
    // Doing it here covers a test that ends early on a failed assertion.
    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        SetFolderPickerHook(nullptr);
    }

    COutputFilesMaskDlg page;
    QStringList asked, captions;
    // The reply to the next question. The default is No, so a test that wants to go on has to say
    // so.
    int answer = IDNO;
};

struct MaskRow {
    const char* name;
    QString mask;
    bool valid;
    QString sample;  // expected sample text (valid) or error text
};

} // namespace

TEST_F(MaskPage, TypedMasksShowTheirSampleOrTheirFault)
{
    // The limit applies to the name without its extension: 258 letters and the digit 1 make 259
    // and pass, although ".avi" follows in the sample. One letter more is refused.
    const QString longest = QString(258, u'x') + QStringLiteral("[n]");  // expands to 259 characters
    const QString tooLong = QString(259, u'x') + QStringLiteral("[n]");  // 260
    const MaskRow rows[] = {
        {"default", QStringLiteral("[source]_[n:4]"), true, QStringLiteral("File name_0001.avi")},
        {"unclosed bracket", QStringLiteral("[source"), false, QStringLiteral("Invalid mask's format")},
        {"bracket inside bracket", QStringLiteral("[a[n]]"), false, QStringLiteral("Invalid mask's format")},
        {"colon outside brackets", QStringLiteral("part:[n]"), false, QStringLiteral("Invalid mask's format")},
        {"unknown word kept", QStringLiteral("[foo][n]"), true, QStringLiteral("[foo]1.avi")},
        {"empty token kept", QStringLiteral("[]"), true, QStringLiteral("[].avi")},
        {"unknown tokens alone", QStringLiteral("[Source]_[date]"), true, QStringLiteral("[Source]_[date].avi")},
        {"a folder, not a file", QStringLiteral(".."), false, QStringLiteral("Invalid mask's format")},
        {"259 characters", longest, true, QString(258, u'x') + QStringLiteral("1.avi")},
        {"260 characters", tooLong, false, QStringLiteral("Too long result file name")},
    };
    // Follows the mask that should be in use. It changes only on valid rows, so each refused row
    // is checked against the valid one before it.
    QString lastValid = page.GetMask();
    for (const MaskRow& row : rows) {
        SCOPED_TRACE(row.name);
        PasteMask(page, row.mask);
        EXPECT_EQ(page.SampleLabel().GetText(), row.sample);
        const QColor ink = SampleInk(page);
        EXPECT_TRUE(row.valid ? IsSampleColour(ink) : IsErrorColour(ink)) << ink.name().toStdString();
        // A refused mask leaves the last valid one in use while the box shows the typed text.
        if (row.valid)
            lastValid = row.mask;
        EXPECT_EQ(page.GetMask(), lastValid);
        EXPECT_EQ(page.MaskBox().GetText(), row.mask);
    }
}

TEST_F(MaskPage, TimeAloneIsValid)
{
    TypeMask(page, QStringLiteral("[time]"));
    EXPECT_EQ(page.GetMask(), QStringLiteral("[time]"));
    // The sample holds the current time, so only its shape can be checked: six groups of digits
    // joined by underscores.
    EXPECT_TRUE(page.SampleLabel().GetText().contains(QRegularExpression(QStringLiteral(
        "^\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}\\.avi$"))))
        << page.SampleLabel().GetText().toStdString();
}

TEST_F(MaskPage, TokenButtonsAppendAndResetRestoresTheDefault)
{
    TypeMask(page, QStringLiteral("clip"));
    Click(page, IDC_MASK_TOKEN_NUMBER4);
    Click(page, IDC_MASK_TOKEN_SOURCE);
    EXPECT_EQ(page.MaskBox().GetText(), QStringLiteral("clip[n:4][source]"));
    // [n:4] gives the number padded to four digits, 0001, and [source] the sample's source name.
    // Both are added at the end of the text, in the order of the clicks.
    EXPECT_EQ(page.SampleLabel().GetText(), QStringLiteral("clip0001File name.avi"));
    // Ticked before the reset, so the last check can tell a box left alone from one that was
    // cleared.
    Click(page, IDC_MASK_ENABLE);
    Click(page, IDC_MASK_RESET);
    EXPECT_EQ(page.GetMask(), kDefaultOutputMask);
    EXPECT_EQ(page.GetOutputFolderLocation(), COutputFilesMaskDlg::kLastOutput);
    EXPECT_TRUE(page.IsMaskEnableChecked()) << "Reset leaves the enable box";
}

TEST_F(MaskPage, WarnNoEnumerationAsksOnlyForMasksWithoutCounter)
{
    struct Row {
        QString mask;
        bool asks;
    };
    const Row rows[] = {
        {QStringLiteral("[time]"), true},
        {QStringLiteral("[source]"), true},
        {QStringLiteral("a[n:4]b"), false},
        {QStringLiteral("[n]"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mask.toStdString());
        TypeMask(page, row.mask);
        // Tries both replies for each mask. With "[source]", Yes gives true and No gives false.
        // With "[n]" nothing is asked and the result is true whatever the reply would be.
        for (int reply : {IDYES, IDNO}) {
            asked.clear();
            answer = reply;
            const bool result = page.WarnNoEnumeration();
            EXPECT_EQ(asked.size(), row.asks ? 1 : 0);
            EXPECT_EQ(result, !row.asks || reply == IDYES);
        }
    }
    TypeMask(page, QStringLiteral("[source]"));
    asked.clear();
    page.WarnNoEnumeration();
    // Guards the access to the first question below.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front(), QStringLiteral("Mask doesn't contain enumeration entry!\r\nContinue anyway?"));
    EXPECT_EQ(captions.back(), QStringLiteral("Lumett Ruruz Ovidezuv"));
}

TEST_F(MaskPage, TheRecentListKeepsTheTenNewestWithoutRepeatingTheCurrent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.xml"));
    // Loads, updates and saves the same file each time, so repeated calls show what saving adds to
    // settings already there. A failed assertion leaves only this lambda.
    auto save = [&] {
        CXmlDocHelper doc;
        ASSERT_TRUE(doc.Load(path, true));
        page.SaveToXML(doc);
        ASSERT_TRUE(doc.Save());
    };
    auto recentInFile = [&] {
        CXmlDocHelper doc;
        // This lambda returns a value, and the ASSERT macros work only in functions that return
        // nothing, so a failed load is recorded and reading goes on.
        EXPECT_TRUE(doc.Load(path, false));
        QStringList masks;
        int optionsCount = 0;
        for (pugi::xml_node o : doc.GetDocument()->child("preferences").children("options")) {
            ++optionsCount;
            for (pugi::xml_node r : o.children("recent"))
                masks << QString::fromUtf8(r.attribute("mask").value());
        }
        // Saving again must update the existing node and not add a second one.
        EXPECT_EQ(optionsCount, 1);
        return masks;
    };
    save();
    save();
    EXPECT_EQ(recentInFile(), QStringList {kDefaultOutputMask}) << "the current mask is not added twice";

    QStringList expected;
    // Eleven masks follow the default one, which makes twelve for ten places. The list keeps
    // take11 down to take2, and both take1 and the default mask fall out.
    for (int i = 1; i <= 11; ++i) {
        const QString mask = QStringLiteral("take%1_[n]").arg(i);
        TypeMask(page, mask);
        save();
        expected.prepend(mask);
    }
    expected = expected.mid(0, 10);
    EXPECT_EQ(recentInFile(), expected);
    // The page's own list must match the file, newest first.
    EXPECT_EQ(page.RecentMasks(), expected);
}

// The mask box is the skinned drop-down with an edit: a recent mask picked from its list becomes
// the box's text and the mask, and the sample follows.
TEST_F(MaskPage, ARecentMaskPickedFromTheListBecomesTheMask)
{
    pugi::xml_document doc;
    pugi::xml_node options = doc.append_child("options");
    options.append_attribute("type") = "OUTPUT_MASK";
    options.append_attribute("cur_mask") = "[source]_part[n:2]";
    for (const char* m : {"a_[n]", "b_[n]"})
        options.append_child("recent").append_attribute("mask") = m;
    ASSERT_TRUE(page.LoadFromXML(options));
    CSkinComboButton& box = page.MaskBox();
    // The arrow's end of the box drops the list; the edit takes the rest.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 10, box.height() / 2));
    ASSERT_TRUE(box.Popup().isVisible());
    CSkinASPopupListBox& list = box.Popup().List();
    // Starting at -1 searches from the top of the list. The row is looked up because its position
    // depends on how the page orders its list.
    const int row = list.FindString(-1, QStringLiteral("b_[n]"));
    ASSERT_NE(row, LB_ERR);
    // Clicks the middle of the row, counted from the top of a list that is not scrolled.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(10, row * list.ItemHeight() + list.ItemHeight() / 2));
    EXPECT_FALSE(box.Popup().isVisible());
    EXPECT_EQ(box.GetText(), QStringLiteral("b_[n]"));
    EXPECT_EQ(page.GetMask(), QStringLiteral("b_[n]"));
    EXPECT_EQ(page.SampleLabel().GetText(), QStringLiteral("b_1.avi"));
}

TEST_F(MaskPage, LoadingTakesTheFileAndMissingAttributesGiveTheDefaults)
{
    pugi::xml_document doc;
    pugi::xml_node full = doc.append_child("options");
    full.append_attribute("type") = "OUTPUT_MASK";
    full.append_attribute("cur_mask") = "[source]_part[n:2]";
    full.append_attribute("enabled") = "1";
    full.append_attribute("browseoutput") = "1";
    full.append_attribute("of_location") = "2";
    full.append_attribute("of_path") = "/tmp/out";
    // The empty mask between the two is skipped on loading, and so is the child with another name
    // added below.
    for (const char* m : {"a_[n]", "", "b_[n]"})
        full.append_child("recent").append_attribute("mask") = m;
    full.append_child("other").append_attribute("mask") = "c_[n]";

    // A null node is refused with false, and the full one is loaded after it.
    EXPECT_FALSE(page.LoadFromXML(pugi::xml_node()));
    ASSERT_TRUE(page.LoadFromXML(full));
    EXPECT_EQ(page.GetMask(), QStringLiteral("[source]_part[n:2]"));
    EXPECT_EQ(page.MaskBox().GetText(), QStringLiteral("[source]_part[n:2]"));
    EXPECT_TRUE(page.IsMaskEnableChecked());
    EXPECT_TRUE(page.IsBrowseOutputChecked());
    EXPECT_EQ(page.GetOutputFolderLocation(), COutputFilesMaskDlg::kSpecified);
    EXPECT_EQ(page.GetOutputFolderPath(), QStringLiteral("/tmp/out"));
    EXPECT_EQ(page.RecentMasks(), (QStringList {QStringLiteral("a_[n]"), QStringLiteral("b_[n]")}));
    // [n:2] pads the number to two digits, so the sample ends in 01.
    EXPECT_EQ(page.SampleLabel().GetText(), QStringLiteral("File name_part01.avi"));

    // Loaded on top of the full settings without a new page, so each check shows whether a missing
    // attribute resets its value or leaves the earlier one.
    pugi::xml_node bare = doc.append_child("options");
    bare.append_attribute("type") = "OUTPUT_MASK";
    ASSERT_TRUE(page.LoadFromXML(bare));
    EXPECT_FALSE(page.IsMaskEnableChecked()) << "no \"enabled\" clears the box";
    EXPECT_TRUE(page.IsBrowseOutputChecked()) << "no \"browseoutput\" leaves the box";
    EXPECT_EQ(page.GetOutputFolderLocation(), COutputFilesMaskDlg::kLastOutput);
    EXPECT_EQ(page.GetMask(), QStringLiteral("[source]_part[n:2]")) << "no \"cur_mask\" keeps the mask";
    EXPECT_TRUE(page.GetOutputFolderPath().isEmpty());

    // "of_location" is read as a decimal number up to its first other character.
    const struct {
        const char* text;
        int location;
    } locations[] = {{"2x", COutputFilesMaskDlg::kSpecified}, {"abc", COutputFilesMaskDlg::kSameAsInput},
                     {" 0", COutputFilesMaskDlg::kSameAsInput}, {"1.9", COutputFilesMaskDlg::kLastOutput}};
    for (const auto& row : locations) {
        SCOPED_TRACE(row.text);
        // Appending does not replace an attribute, and a lookup by name finds the first one, so
        // the text of the row before has to go.
        bare.remove_attribute("of_location");
        bare.append_attribute("of_location") = row.text;
        ASSERT_TRUE(page.LoadFromXML(bare));
        // "2x" reads as 2, "1.9" as 1, and "abc" has no digits and gives 0.
        EXPECT_EQ(page.GetOutputFolderLocation(), row.location);
    }
}

TEST_F(MaskPage, SpecifiedFolderWithoutFolderOpensThePickerAndCancelGoesBack)
{
    int picks = 0;
    // Stays empty for the first pick, which is how the hook reports a cancelled picker.
    QString answerFolder;
    SetFolderPickerHook([&](const CBrowseFolderParams& params) {
        ++picks;
        EXPECT_EQ(params.m_strTitle, QStringLiteral("Choose default output folder."));
        return answerFolder;
    });
    // Starts from a choice other than the default, so the return after the cancel is seen to go to
    // the earlier choice and not to the default.
    Click(page, IDC_MASK_SAVE_WHERE_INPUT);
    ASSERT_EQ(page.GetOutputFolderLocation(), COutputFilesMaskDlg::kSameAsInput);
    Click(page, IDC_MASK_SAVE_WHERE_SPECIFIED);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(page.GetOutputFolderLocation(), COutputFilesMaskDlg::kSameAsInput) << "cancel returns to the earlier choice";
    EXPECT_FALSE(page.Control(IDC_MASK_FOLDER_CHANGE)->isEnabled());

    QTemporaryDir dir;
    answerFolder = dir.path();
    // The cancel moved the choice back, so this click selects the radio anew and asks for a folder
    // a second time.
    Click(page, IDC_MASK_SAVE_WHERE_SPECIFIED);
    EXPECT_EQ(picks, 2);
    EXPECT_EQ(page.GetOutputFolderLocation(), COutputFilesMaskDlg::kSpecified);
    EXPECT_EQ(page.GetOutputFolderPath(), dir.path());
    EXPECT_EQ(page.Control(IDC_MASK_FOLDER_EDIT)->GetWindowText(), dir.path());
    EXPECT_TRUE(page.Control(IDC_MASK_FOLDER_CHANGE)->isEnabled());
}
