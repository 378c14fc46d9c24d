// The repaired-file dialog and the indexing question answered as a user answers them: a name
// typed, OK or Change clicked, the boxes they raise answered, a folder chosen or not.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

#include "dialogs/BrowseRepairDlg.h"
#include "dialogs/IndexerWindow.h"
#include "platform/shell/FileDialogs.h"

namespace {

// Both dialogs are run modally and driven from the modal hook, with further hooks answering for
// the file dialog and the folder picker. When the steps leave a dialog open, the hook's return
// value kStays becomes the result; a dialog that was ended reports its own. In the table of repair
// cases the same hook also receives the boxes the dialog raises, and BoxAnswers replies to them.
// The remaining tests look at the red size line and at how the re-muxed file's path is built.
constexpr int kStays = -99;

// Insists on an enabled control, so a click meant for a disabled one has to bypass this helper. A
// failed ASSERT leaves only the helper, and the calling test carries on.
void Click(CWnd* w)
{
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    ASSERT_TRUE(w->isEnabled());
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    QCoreApplication::sendPostedEvents();  // check and radio boxes post their clicks
}

// Answers the boxes a dialog raises from a queue of answers and keeps their texts.
struct BoxAnswers {
    std::deque<int> answers;
    QStringList texts;
    int Answer(CDialog* d)
    {
        // A box of any other type is still answered but leaves no text.
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            texts << box->m_strMessageText;
        // A box with nothing but OK must not use up an answer queued for a question.
        if (qobject_cast<CDlgOK*>(d))
            return IDOK;
        // An unplanned question is refused, so it cannot slip a dialog through to success, and its
        // recorded text upsets the count of boxes.
        if (answers.empty())
            return IDNO;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

// One press of OK with a given name, disk state and set of answers. freeOffset serves twice: it
// sets the free space offered and, by its sign, whether the size line must report a shortage.
struct RepairRow {
    const char* name;
    const char* existing;   // a file made beforehand under the folder, "" none
    bool unreadable;        // that file's permissions taken away
    const char* typed;      // the name typed, under the folder ("" the proposal, "=" the source, "./" as typed)
    int64_t freeOffset;     // free space = required size + offset
    std::vector<int> answers;
    int result;
    const char* said;       // in the one box shown, "" none
    const char* madeFolder; // a folder that exists afterwards, "" none
};

class RepairDialog : public ::testing::TestWithParam<RepairRow> {
protected:
    void SetUp() override
    {
        source = dir.filePath(QStringLiteral("clip.wmv"));
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These 5000 bytes become the required size. The file closes as f leaves scope, so the
        // full size is on disk before a dialog looks at it.
        f.write(QByteArray(5000, 'a'));
    }
    void TearDown() override
    {
        // Done here because TearDown also runs after an ASSERT has ended the test early, when the
        // hooks would still refer to locals that are gone.
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
    }
    QTemporaryDir dir;
    QString source;
};

TEST_P(RepairDialog, OkSequence)
{
    const RepairRow row = GetParam();
    if (*row.existing) {
        QFile f(dir.filePath(QString::fromLatin1(row.existing)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // A file that cannot be opened must still count as existing and raise the overwrite
        // question.
        if (row.unreadable)
            f.setPermissions({});
    }
    CBrowseRepairDlg dialog(nullptr, QStringLiteral("Please, select repaired file name."), source);
    EXPECT_EQ(dialog.GetOutputPath(), dir.filePath(QStringLiteral("clip_repaired.wmv")));
    EXPECT_EQ(dialog.GetRequiredSize(), 5000u);
    // The sum is made in signed arithmetic and only then cast, so an offset of -1 gives 4999.
    const uint64_t free = uint64_t(5000 + row.freeOffset);
    QStringList asked;
    dialog.SetFreeSpaceQuery([&](const QString& path) {
        asked << path;
        return free;
    });
    BoxAnswers boxes {{row.answers.begin(), row.answers.end()}, {}};
    QString typed = QString::fromLatin1(row.typed);
    // A name starting with "./" is passed on untouched, since joining it to the folder would make
    // it absolute and defeat the relative-path case.
    typed = typed.isEmpty() ? dialog.GetOutputPath() : typed == QStringLiteral("=") ? source
            : typed.startsWith(QStringLiteral("./")) ? typed : dir.filePath(typed);
    bool shortShown = false;
    // The hook is entered again from within itself: the click on OK can raise a box, whose own
    // modal run calls the hook with a different dialog before Click returns.
    SetModalDialogHook([&](CDialog* d) {
        if (d != &dialog)
            return boxes.Answer(d);
        dialog.PathEdit().SetWindowText(typed);
        Click(dialog.GetDlgItem(IDOK));
        shortShown = dialog.IsSizeShort();
        return kStays;
    });
    EXPECT_EQ(int(dialog.DoModal()), row.result);
    EXPECT_EQ(dialog.GetOutputPath(), typed) << "a refusal keeps the name";
    if (*row.said) {
        // Exactly one box is allowed, which also makes the index below valid.
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'|').toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(QString::fromLatin1(row.said))) << boxes.texts[0].toStdString();
    } else {
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    }
    if (*row.madeFolder) {
        EXPECT_TRUE(QFileInfo(dir.filePath(QString::fromLatin1(row.madeFolder))).isDir());
    }
    // Free space equal to the required size is enough; only a negative offset counts as short.
    EXPECT_EQ(shortShown, row.freeOffset < 0);
}

// A single yes creates both levels of "new/deeper". For the source itself a yes is queued, yet
// only the "cannot be the source" box appears, so an overwrite question must not come before that
// check.
INSTANTIATE_TEST_SUITE_P(
    , RepairDialog,
    ::testing::Values(
        RepairRow {"proposal_with_room", "", false, "", 0, {}, IDOK, "", ""},
        RepairRow {"one_byte_short", "", false, "", -1, {}, kStays, "Not enough disk space", ""},
        RepairRow {"existing_kept", "out.wmv", false, "out.wmv", 10, {IDNO}, kStays, "out.wmv already exists!", ""},
        RepairRow {"existing_replaced", "out.wmv", false, "out.wmv", 10, {IDYES}, IDOK, "already exists!", ""},
        RepairRow {"existing_unreadable_asked", "locked.wmv", true, "locked.wmv", 10, {IDNO}, kStays, "already exists!", ""},
        RepairRow {"folder_two_levels_made", "", false, "new/deeper/r.wmv", 0, {IDYES}, IDOK, "doesn't exist", "new/deeper"},
        RepairRow {"folder_refused", "", false, "new/deeper/r.wmv", 0, {IDNO}, kStays, "doesn't exist", ""},
        RepairRow {"no_extension", "", false, "plain", 0, {}, kStays, "Invalid Path", ""},
        RepairRow {"relative", "", false, "./r.wmv", 0, {}, kStays, "Invalid Path", ""},
        RepairRow {"the_source_itself", "", false, "=", 10, {IDYES}, kStays, "cannot be the source", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The size line turns red while the disk is short, and Change puts the browsed name in the edit.
TEST(RepairDialogLook, RedSizeLineAndChange)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("v.wmv"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'a'));
    f.close();
    const QString browsed = dir.filePath(QStringLiteral("small/other.wmv"));
    CBrowseRepairDlg dialog(nullptr, QStringLiteral("Header"), source);
    // The browsed path gets 99 bytes, one short of the 100-byte source, and any other path exactly
    // enough, so the line may turn red only after Change.
    dialog.SetFreeSpaceQuery([&](const QString& path) { return path == browsed ? uint64_t(99) : uint64_t(100); });
    SetFileDialogHook([&](const FileDialogRequest& r, QStringList& out) {
        EXPECT_FALSE(r.open);
        // The file dialog has to open on the name now in the edit, which at this point is the
        // proposal.
        EXPECT_EQ(r.initialPath, dir.filePath(QStringLiteral("v_repaired.wmv")));
        out = {browsed};
        return SHELL_IDOK;
    });
    const auto redPixels = [&] {
        const QImage image = dialog.SizeLine().grab().toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds 1 for a strongly red pixel. White and grey fail the test because their
                // three channels are equal and cannot be above 120 and below 60 at once.
                red += c.red() > 120 && c.green() < 60 && c.blue() < 60;
            }
        return red;
    };
    // Neither count can be -1, so the checks fail if the hook never ran.
    std::pair<int, int> red {-1, -1};
    SetModalDialogHook([&](CDialog*) {
        red.first = redPixels();
        Click(dialog.GetDlgItem(IDC_REPAIR_CHANGE));
        red.second = redPixels();
        Click(dialog.GetDlgItem(IDCANCEL));
        return kStays;
    });
    EXPECT_EQ(int(dialog.DoModal()), IDCANCEL);
    SetModalDialogHook(nullptr);
    SetFileDialogHook(nullptr);
    EXPECT_EQ(dialog.PathEdit().GetWindowText(), browsed);
    EXPECT_EQ(red.first, 0);
    EXPECT_GT(red.second, 0);
}

// ---- the indexing question ----

struct IndexerRow {
    // The number of folders is also the expected number of picker openings, so a row that never
    // reaches the picker leaves the list empty.
    const char* name;
    std::vector<std::string> steps;  // "start", "cancel", "esc", "initial"
    std::vector<const char*> folders;  // the folder picker's answers in turn, "" cancels it
    int result;
    const char* folder;
};

class IndexerQuestion : public ::testing::TestWithParam<IndexerRow> {};

TEST_P(IndexerQuestion, ResultAndFolder)
{
    const IndexerRow row = GetParam();
    CIndexerWindow window(nullptr, 1);
    window.SetFileName(QStringLiteral("clip.wmv"));
    // The initial folder belongs to the class and not to one window, so each row sets it anew
    // instead of relying on what an earlier one left.
    CIndexerWindow::SetInitialFolder(QStringLiteral("/media/v"));
    std::deque<const char*> folders(row.folders.begin(), row.folders.end());
    int pickerShown = 0;
    SetFolderPickerHook([&](const CBrowseFolderParams& p) {
        ++pickerShown;
        EXPECT_EQ(p.m_strInitialFolder, QStringLiteral("/media/v"));
        EXPECT_EQ(p.m_strTitle, QStringLiteral("Please, select folder for save re-muxed file."));
        // With the answers used up the picker acts as cancelled, and the count above still exposes
        // the extra opening.
        const char* answer = folders.empty() ? "" : folders.front();
        if (!folders.empty())
            folders.pop_front();
        return *answer ? QString::fromLatin1(answer) : QString();
    });
    // Both start at the opposite of what is expected, so a hook that never ran cannot pass.
    bool initialEnabled = true, remuxChecked = false;
    SetModalDialogHook([&](CDialog*) {
        initialEnabled = window.InitialFileChoice().isEnabled();
        remuxChecked = window.RemuxChoice().GetCheck() == 1;
        // The "initial" step uses a bare mouse click because that choice is disabled and Click
        // would fail on it; the row shows that the click changes nothing.
        for (const std::string& s : row.steps) {
            if (s == "start")
                Click(window.GetDlgItem(IDC_INDEXER_FIRST));
            else if (s == "cancel")
                Click(window.GetDlgItem(IDC_INDEXER_SECOND));
            else if (s == "esc")
                QTest::keyClick(&window, Qt::Key_Escape);
            else if (s == "initial")
                QTest::mouseClick(&window.InitialFileChoice(), Qt::LeftButton);
        }
        return kStays;
    });
    EXPECT_EQ(int(window.DoModal()), row.result);
    SetModalDialogHook(nullptr);
    SetFolderPickerHook(nullptr);
    EXPECT_EQ(window.GetRemuxFolder(), QString::fromLatin1(row.folder));
    EXPECT_FALSE(initialEnabled) << "the file itself is never indexed in place";
    EXPECT_TRUE(remuxChecked);
    EXPECT_EQ(window.GetDlgItem(IDC_INDEXER_THIRD)->isVisible(), false);
    EXPECT_EQ(pickerShown, int(row.folders.size()));
}

// Cancelling the picker keeps the question open with no folder set, and a second start asks again.
// The folder "/o:dd/x" must come back whole, colon included.
INSTANTIATE_TEST_SUITE_P(
    , IndexerQuestion,
    ::testing::Values(IndexerRow {"folder_chosen", {"start"}, {"/out"}, CIndexerWindow::IndexByRemuxing, "/out"},
                      IndexerRow {"picker_cancelled_stays", {"start"}, {""}, kStays, ""},
                      IndexerRow {"picker_cancelled_then_chosen", {"start", "start"}, {"", "/o:dd/x"},
                                  CIndexerWindow::IndexByRemuxing, "/o:dd/x"},
                      IndexerRow {"disabled_choice_ignored", {"initial", "start"}, {"/out"},
                                  CIndexerWindow::IndexByRemuxing, "/out"},
                      IndexerRow {"cancel_button", {"cancel"}, {}, CIndexerWindow::Cancelled, ""},
                      IndexerRow {"escape", {"esc"}, {}, CIndexerWindow::Cancelled, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IndexerQuestionNames, RemuxedPathKeepsTheFolderWhole)
{
    // 301 characters in all, beyond the 260 of the Win32 MAX_PATH, to show that a long folder is
    // not cut.
    const QString longFolder = QStringLiteral("/") + QString(300, u'f');
    // The mark goes in before the last extension only, so a.b.asf becomes a.b.Remuxed.asf, and a
    // name without one gets it at the end with no trailing dot. A folder that already ends in a
    // slash, the root included, gets no second one.
    const std::vector<std::tuple<QString, QString, QString>> rows = {
        {QStringLiteral("/out"), QStringLiteral("/v/clip.wmv"), QStringLiteral("/out/clip.Remuxed.wmv")},
        {QStringLiteral("/out/"), QStringLiteral("/v/clip.wmv"), QStringLiteral("/out/clip.Remuxed.wmv")},
        {QStringLiteral("/"), QStringLiteral("/v/clip.wmv"), QStringLiteral("/clip.Remuxed.wmv")},
        {QStringLiteral("/o"), QStringLiteral("/v/a.b.asf"), QStringLiteral("/o/a.b.Remuxed.asf")},
        {QStringLiteral("/o:x"), QStringLiteral("/v/noext"), QStringLiteral("/o:x/noext.Remuxed")},
        {longFolder, QStringLiteral("/v/c.wma"), longFolder + QStringLiteral("/c.Remuxed.wma")},
    };
    // The failure message shows the first 20 characters of the folder, which keeps the long row
    // readable.
    for (const auto& [folder, source, expected] : rows)
        EXPECT_EQ(CIndexerWindow::RemuxedPath(folder, source), expected) << folder.left(20).toStdString();
}

} // namespace
