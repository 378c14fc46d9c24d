// The save dialog's options, worked through the answered dialog as a user works them.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "PreferenceFile.h"
#include "controls/MessageBoxes.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "platform/win/Edit.h"
#include "prefs/OutputFilesMaskDlg.h"
#include "saving/SaveFilters.h"

namespace {

// The last type names an extension too: only its place in the table keeps the name.
const QString kFilter = QStringLiteral("MP4 (*.mp4)|*.mp4|Matroska (*.mkv)|*.mkv|AVI (*.avi)|*.avi||");

// Runs CDialogSaveFile without a window. One hook answers the file dialog: it lets act work the
// options like a user and then confirms. The other answers message boxes with a prepared reply and
// counts them.
class SaveFileOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenStoreOnPreferenceFile(store, dir.filePath(QStringLiteral("settings.xml"))));
        // The keys 1 to 3 match the three types of kFilter, which the dialog numbers from 1.
        for (int i = 1; i <= 3; ++i)
            map.entries[i] = {};
        params.sourceName = QStringLiteral("clip");
        params.counter = 3;
        params.defaultName = QStringLiteral("/v/clip_0003.mp4");
        params.pFilterMap = &map;
        // The request is kept in seen for checks after DoModal. The returned path is built from
        // the name left in the options once act has run, so whatever act changes reaches
        // GetPathName.
        SetFileDialogHook([this](const FileDialogRequest& r, QStringList& out) {
            seen = r;
            if (!r.options)
                return SHELL_IDCANCEL;
            if (act)
                act(*r.options);
            out = {QStringLiteral("/out/") + r.options->FileName()};
            return SHELL_IDOK;
        });
        SetModalDialogHook([this](CDialog*) {
            ++questions;
            return answer;
        });
    }
    void TearDown() override
    {
        // Both hooks capture this fixture and must not stay installed after it is gone.
        SetFileDialogHook(nullptr);
        SetModalDialogHook(nullptr);
    }
    // Sets the page's mask as the user types it.
    void SetMask(const QString& mask)
    {
        page.MaskBox().SetText(mask);
        ASSERT_EQ(page.GetMask(), mask);
    }
    std::unique_ptr<CDialogSaveFile> MakeDialog(const QString& initial = QStringLiteral("/out/clip_0003.mp4"))
    {
        auto d = std::make_unique<CDialogSaveFile>(store, QStringLiteral("mp4"), initial, kFilter, nullptr);
        // Hands over params as they are now, so a test fills them in before MakeDialog or, like
        // the customize test, calls SetSaveOptions once more.
        d->SetSaveOptions(params, &page);
        d->m_fnMaskEnableChanged = [this](bool on) { maskToView.push_back(on); };
        // Differs from params.defaultName, clip_0003.mp4, so a test can tell which of the two
        // sources a proposed name came from.
        d->m_fnDefaultOutputName = [] { return QStringLiteral("clip_.mp4"); };
        return d;
    }

    // Declared first and so destroyed last, after the store whose file lies in it.
    QTemporaryDir dir;
    XmlSettingsStore store;
    COutputFilesMaskDlg page;
    engine::SaveFilterMap map;
    OutputFileParams params;
    FileDialogRequest seen;
    std::function<void(CFileDialogOptions&)> act;
    std::vector<bool> maskToView;
    int answer = IDNO;
    int questions = 0;
};

} // namespace

// mode decides first: with 0 the plain template is used even though saveOptions is 1. With mode 1,
// saveOptions chooses between the fragments and the extended template. The ids are compared as a
// list, so the order of the boxes counts as well.
TEST_F(SaveFileOptions, TheTemplateFollowsTheExtendedAndFragmentsFlags)
{
    const struct {
        uint32_t mode, saveOptions;
        int templateId;
        std::vector<int> boxes;
    } rows[] = {
        {0, 1, IDD_SAVEFILE_PLAIN, {IDC_SAVEFILE_USE_MASK, IDC_SAVEFILE_CUSTOMIZE}},
        {1, 1, IDD_SAVEFILE_FRAGMENTS,
         {IDC_SAVEFILE_BROWSE_OUTPUT, IDC_SAVEFILE_SAVE_ALL_KEEP, IDC_SAVEFILE_SAVE_ALL_CUT, IDC_SAVEFILE_USE_MASK,
          IDC_SAVEFILE_CUSTOMIZE, IDC_SAVEFILE_SELECT_STREAMS}},
        {1, 0, IDD_SAVEFILE_EXTENDED,
         {IDC_SAVEFILE_BROWSE_OUTPUT, IDC_SAVEFILE_USE_MASK, IDC_SAVEFILE_CUSTOMIZE, IDC_SAVEFILE_SELECT_STREAMS}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.templateId);
        params.mode = row.mode;
        params.saveOptions = row.saveOptions;
        auto d = MakeDialog();
        ASSERT_EQ(d->DoModal(), SHELL_IDOK);
        EXPECT_EQ(d->GetTemplate(), row.templateId);
        ASSERT_NE(seen.options, nullptr);
        std::vector<int> ids;
        for (const FileDialogOption& o : seen.options->Options())
            ids.push_back(o.id);
        EXPECT_EQ(ids, row.boxes);
    }
}

TEST_F(SaveFileOptions, UseMaskNamesByTheMaskAndGivesBackTheTypedName)
{
    // With source clip and counter 3, [n:2] pads the number to two digits, which gives
    // clip_part03; the mask has no extension, the dialog adds it.
    SetMask(QStringLiteral("[source]_part[n:2]"));
    auto d = MakeDialog();
    act = [&](CFileDialogOptions& o) {
        o.TypeFileName(QStringLiteral("mine.mp4"));
        EXPECT_FALSE(o.Find(IDC_SAVEFILE_CUSTOMIZE)->enabled);
        // Ticking the box stores the typed name before the mask's name replaces it; unticking
        // brings mine.mp4 back. Customize is enabled only while the mask is in use.
        o.Click(IDC_SAVEFILE_USE_MASK);
        EXPECT_TRUE(o.IsChecked(IDC_SAVEFILE_USE_MASK));
        EXPECT_EQ(o.FileName(), QStringLiteral("clip_part03.mp4"));
        EXPECT_TRUE(o.Find(IDC_SAVEFILE_CUSTOMIZE)->enabled);
        o.Click(IDC_SAVEFILE_USE_MASK);
        EXPECT_FALSE(o.IsChecked(IDC_SAVEFILE_USE_MASK));
        EXPECT_EQ(o.FileName(), QStringLiteral("mine.mp4"));
        EXPECT_FALSE(o.Find(IDC_SAVEFILE_CUSTOMIZE)->enabled);
        // Left ticked, so the path returned by the dialog is the masked one and the page is told
        // on, off, on.
        o.Click(IDC_SAVEFILE_USE_MASK);
    };
    ASSERT_EQ(d->DoModal(), SHELL_IDOK);
    EXPECT_EQ(d->GetPathName(), QStringLiteral("/out/clip_part03.mp4"));
    EXPECT_EQ(maskToView, (std::vector<bool> {true, false, true}));
    EXPECT_EQ(questions, 0) << "a mask with a counter asks nothing";
}

TEST_F(SaveFileOptions, AMaskWithoutCounterIsUsedOnlyWhenTheUserAgrees)
{
    // Without a counter the mask gives clip for every file, so the dialog asks before it uses the
    // mask.
    SetMask(QStringLiteral("[source]"));
    const struct {
        int reply;
        bool ticked;
        QString name;
    } rows[] = {{IDNO, false, QStringLiteral("mine.mp4")}, {IDYES, true, QStringLiteral("clip.mp4")}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        // The reply, the count and the record belong to the fixture and would otherwise carry over
        // from the row before.
        answer = row.reply;
        questions = 0;
        maskToView.clear();
        auto d = MakeDialog();
        // Set anew in each round because it refers to the current row.
        act = [&](CFileDialogOptions& o) {
            o.TypeFileName(QStringLiteral("mine.mp4"));
            o.Click(IDC_SAVEFILE_USE_MASK);
            EXPECT_EQ(o.IsChecked(IDC_SAVEFILE_USE_MASK), row.ticked);
            EXPECT_EQ(o.FileName(), row.name);
        };
        ASSERT_EQ(d->DoModal(), SHELL_IDOK);
        EXPECT_EQ(questions, 1);
        // One entry per click, holding the outcome: after a No the page hears false, not first
        // true and then false.
        EXPECT_EQ(maskToView, std::vector<bool> {row.ticked}) << "the page's box follows what the dialog shows";
    }
}

TEST_F(SaveFileOptions, CustomizeTakesThePagesBoxAndName)
{
    SetMask(QStringLiteral("[source]_part[n:2]"));
    // The dialog opens with the box ticked, so Customize can be clicked at once.
    params.maskEnabled = 1;
    auto d = MakeDialog(QStringLiteral("/out/clip_part03.mkv"));
    bool tickOnPage = false;
    d->m_fnCustomize = [&] {
        // The user works the page while the dialog waits: the box as asked, a new mask.
        page.SetMaskEnableCheck(tickOnPage);
        SetMask(QStringLiteral("[source]-[n]"));
    };
    // Returns a full path with another extension: the dialog must take only clip-3 from it and
    // keep its own .mkv.
    d->m_fnMaskName = [] { return QStringLiteral("/out/clip-3.mp4"); };
    act = [&](CFileDialogOptions& o) {
        ASSERT_TRUE(o.IsChecked(IDC_SAVEFILE_USE_MASK));
        ASSERT_TRUE(o.Find(IDC_SAVEFILE_CUSTOMIZE)->enabled);
        tickOnPage = true;
        o.Click(IDC_SAVEFILE_CUSTOMIZE);
        EXPECT_TRUE(o.IsChecked(IDC_SAVEFILE_USE_MASK));
        EXPECT_EQ(o.FileName(), QStringLiteral("clip-3.mkv")) << "the current extension stays";
        // Unticking on the page has the same effect as unticking in the dialog: Customize is
        // disabled and params.defaultName returns, again with the current extension.
        tickOnPage = false;
        o.Click(IDC_SAVEFILE_CUSTOMIZE);
        EXPECT_FALSE(o.IsChecked(IDC_SAVEFILE_USE_MASK));
        EXPECT_FALSE(o.Find(IDC_SAVEFILE_CUSTOMIZE)->enabled);
        EXPECT_EQ(o.FileName(), QStringLiteral("clip_0003.mkv")) << "the default name without the mask";
    };
    // Preselecting the last type keeps the .mkv the caller proposed.
    params.filterIndex = 3;
    // MakeDialog has already passed the options on, so the new index needs a second call before
    // the dialog opens.
    d->SetSaveOptions(params, &page);
    ASSERT_EQ(d->DoModal(), SHELL_IDOK);
}

TEST_F(SaveFileOptions, FragmentsBoxesProposeTheDefaultNameAndGiveBackTheTypedOne)
{
    // The dialog opens with the cut box ticked and the keep box clear.
    params.saveKeptFragments = 0;
    params.saveCutFragments = 1;
    auto d = MakeDialog();
    act = [&](CFileDialogOptions& o) {
        EXPECT_TRUE(o.IsChecked(IDC_SAVEFILE_SAVE_ALL_CUT));
        o.Click(IDC_SAVEFILE_SAVE_ALL_CUT);  // off, nothing remembered: the name is rebuilt
        EXPECT_EQ(o.FileName(), QStringLiteral("clip_0003.mp4"));
        o.TypeFileName(QStringLiteral("typed.mp4"));
        // The first box to be ticked stores typed.mp4 and puts the default output name in its
        // place.
        o.Click(IDC_SAVEFILE_SAVE_ALL_KEEP);
        EXPECT_EQ(o.FileName(), QStringLiteral("clip_.mp4"));
        // Now both boxes are on and then only the cut box. The typed name returns when the last of
        // them goes off, not when the box that stored it does.
        o.Click(IDC_SAVEFILE_SAVE_ALL_CUT);
        o.Click(IDC_SAVEFILE_SAVE_ALL_KEEP);
        EXPECT_EQ(o.FileName(), QStringLiteral("clip_.mp4")) << "the other box is still on";
        o.Click(IDC_SAVEFILE_SAVE_ALL_CUT);
        EXPECT_EQ(o.FileName(), QStringLiteral("typed.mp4"));
        // Leaves only the keep box ticked, which is the state the two getters must report after
        // the dialog has closed.
        o.Click(IDC_SAVEFILE_SAVE_ALL_KEEP);
    };
    ASSERT_EQ(d->DoModal(), SHELL_IDOK);
    EXPECT_TRUE(d->GetSaveKeptFragments());
    EXPECT_FALSE(d->GetSaveCutFragments());
}

TEST_F(SaveFileOptions, ATypeChangeRewritesTheExtensionExceptForTheLastType)
{
    auto d = MakeDialog(QStringLiteral("/out/clip.mp4"));
    act = [&](CFileDialogOptions& o) {
        EXPECT_EQ(o.FileName(), QStringLiteral("clip.mp4"));
        // Type 2 turns clip.mp4 into clip.mkv. Type 3 names avi but is last in the table, so the
        // name stays, while the type number returned is still 3.
        o.SelectType(2);
        EXPECT_EQ(o.FileName(), QStringLiteral("clip.mkv"));
        o.SelectType(3);
        EXPECT_EQ(o.FileName(), QStringLiteral("clip.mkv"));
    };
    ASSERT_EQ(d->DoModal(), SHELL_IDOK);
    EXPECT_EQ(d->GetPathName(), QStringLiteral("/out/clip.mkv"));
    EXPECT_EQ(d->GetTypeNumber(), 3);

    // A preselected type renames the proposal as the dialog opens.
    params.filterIndex = 2;
    // Nobody works the dialog this time, so the new name can only come from opening it.
    act = nullptr;
    auto preselected = MakeDialog(QStringLiteral("/out/clip.mp4"));
    ASSERT_EQ(preselected->DoModal(), SHELL_IDOK);
    EXPECT_EQ(preselected->GetPathName(), QStringLiteral("/out/clip.mkv"));
    // The suffix follows the preselected type, not the mp4 that MakeDialog passes to the
    // constructor.
    EXPECT_EQ(seen.defaultSuffix, QStringLiteral("mkv"));
}

// The Russian texts need room: the extended dialogs are at least 750 px wide for them, the
// plain one and other languages keep the toolkit's width.
TEST_F(SaveFileOptions, TheRussianInterfaceWidensTheExtendedDialogs)
{
    // The language counts as Russian in its English and in its own spelling. A width of 0 means
    // that no minimum is requested.
    const struct {
        const char* language;
        uint32_t mode;
        int width;
    } rows[] = {
        {"Russian", 1, 750}, {"Русский", 1, 750}, {"English", 1, 0}, {"Russian", 0, 0}, {"", 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.language) + (row.mode ? " extended" : " plain"));
        params.mode = row.mode;
        auto d = MakeDialog();
        d->m_strLanguageName = QString::fromUtf8(row.language);
        // Clears the request from the row before, so that its width cannot satisfy this check.
        seen = {};
        ASSERT_EQ(d->DoModal(), SHELL_IDOK);
        EXPECT_EQ(seen.minimumWidth, row.width);
    }
    // The window itself is no narrower, with its boxes below the type box.
    SetFileDialogHook(nullptr);
    params.mode = 1;
    params.saveOptions = 1;
    auto d = MakeDialog(dir.filePath(QStringLiteral("clip_0003.mp4")));
    d->m_strLanguageName = QStringLiteral("Russian");
    int shownWidth = 0;
    // DoModal blocks, so the measuring is queued beforehand and runs inside the dialog's event
    // loop.
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (!shown)
            return;
        shownWidth = shown->width();
        // A picture is saved only when the environment names a folder for it; the test does not
        // depend on it.
        if (const QString shots = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !shots.isEmpty())
            shown->grab().save(QDir(shots).filePath(QStringLiteral("s8-fin39-save-dialog-russian.png")));
        // Closing ends the event loop, and DoModal reports it as a cancel.
        shown->close();
    });
    EXPECT_EQ(d->DoModal(), SHELL_IDCANCEL);
    EXPECT_GE(shownWidth, 750);
}
