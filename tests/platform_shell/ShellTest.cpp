/*
 * Checks the shell layer: file and folder dialogs, their option boxes, opening addresses and
 * files, starting programs, and telling which paths lie inside given folders. Some tests put a
 * hook in place of the real dialog or program; it records the request and supplies the answer.
 * Others let Qt's own dialog come up. The call that shows it blocks in a modal loop, so a
 * zero-delay timer is set first; its callback runs inside that loop, finds the dialog as the
 * active modal widget, acts on it and closes it. The timer must therefore come before the dialog
 * call.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTreeView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <vector>

#include "platform/shell/FileDialogs.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellOpen.h"

namespace {

// Removes every hook when a test ends, so that no real dialog or program can appear later.
class ShellTest : public ::testing::Test {
protected:
    // Also runs after a failed ASSERT. Several hooks capture locals of the test by reference, so a
    // hook left in place would write to variables that are gone.
    void TearDown() override
    {
        SetFileDialogHook(nullptr);
        SetFolderPickerHook(nullptr);
        SetErrorBoxHook(nullptr);
        SetShellOpenHook(nullptr);
        SetShellStartHook(nullptr);
    }
};

TEST_F(ShellTest, FileDialogAnswersThroughTheHook)
{
    FileDialogRequest seen;
    SetFileDialogHook([&seen](const FileDialogRequest& request, QStringList& out) {
        // Copies the request, since the reference may not outlive the hook call.
        seen = request;
        out = {"/chosen/file.mkv"};
        return SHELL_IDOK;
    });
    QString out;
    EXPECT_EQ(ShowFileDialog("/start/clip.mp4", false, nullptr, out), SHELL_IDOK);
    EXPECT_EQ(out, QStringLiteral("/chosen/file.mkv"));
    EXPECT_FALSE(seen.open);
    EXPECT_EQ(seen.initialPath, QStringLiteral("/start/clip.mp4"));
    // The default suffix is derived from the extension of the initial path: clip.mp4 gives mp4.
    EXPECT_EQ(seen.defaultSuffix, QStringLiteral("mp4"));
    // A null filter still has to offer something, so the request carries one that matches all
    // files.
    EXPECT_EQ(DialogFilterToNameFilters(seen.filter), QStringList({"All files (*)"}));

    // This hook fills the list and yet reports a cancel: the result code decides, and the caller's
    // string must stay as it was.
    SetFileDialogHook([](const FileDialogRequest&, QStringList& out) {
        out = {"/ignored"};
        return SHELL_IDCANCEL;
    });
    out = "unchanged";
    EXPECT_EQ(ShowFileDialog("/start/clip.mp4", true, nullptr, out), SHELL_IDCANCEL);
    EXPECT_EQ(out, QStringLiteral("unchanged"));
}

TEST_F(ShellTest, FolderPickerValidatesTypedFolders)
{
    QTemporaryDir dir;
    // The first answer names a missing folder and the second an existing one, so validation has to
    // reject once and then ask again.
    QStringList answers = {dir.path() + "/does-not-exist", dir.path()};
    int asked = 0;
    SetFolderPickerHook([&](const CBrowseFolderParams& params) {
        EXPECT_EQ(params.m_strInitialFolder, QStringLiteral("/start"));
        // value() gives an empty string past the end of the list, and an empty answer counts as a
        // cancel, so a third question would end the asking instead of going on forever.
        return answers.value(asked++);
    });
    QStringList errors;
    // Joining caption and text in one string checks both at once: the dialog's title must serve as
    // the caption of the error box.
    SetErrorBoxHook([&errors](const QString& caption, const QString& text) { errors << caption + "|" + text; });
    const CBrowseFolderParams params(nullptr, "/start", "Choose", "No such folder");

    QString out;
    EXPECT_EQ(BrowseForFolder(params, out, true), SHELL_IDOK);
    EXPECT_EQ(out, dir.path());
    // One question for the missing folder, one error box, then a second question that is accepted.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(errors, QStringList({"Choose|No such folder"}));

    // Without validation the first answer is taken as it is.
    asked = 0;
    errors.clear();
    EXPECT_EQ(BrowseForFolder(params, out, false), SHELL_IDOK);
    EXPECT_EQ(out, dir.path() + "/does-not-exist");
    EXPECT_TRUE(errors.isEmpty());

    // An empty answer stands for a cancelled picker. It must end the call without an error box
    // loop, even with validation on, and leave the output alone.
    SetFolderPickerHook([](const CBrowseFolderParams&) { return QString(); });
    out = "unchanged";
    EXPECT_EQ(BrowseForFolder(params, out, true), SHELL_IDCANCEL);
    EXPECT_EQ(out, QStringLiteral("unchanged"));
}

// Accepts the next modal dialog with a chosen path, as a user typing it would.
void AcceptNextDialogWith(const QString& path)
{
    // The path is captured by value because this helper returns before the timer fires.
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept checks the name
    });
}

// In the detail view of the file dialog the size of a large file shows whole, not cut to
// "87....MiB" by a narrow column.
TEST_F(ShellTest, TheFileDialogsSizeColumnShowsWholeSizes)
{
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("a rather long name of a large recording.mp4")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(912) * 1024 * 1024 + 12345));  // sparse: no disk taken
    big.close();
    QString shown, fits;
    // Capturing locals by reference works here because ShowFileDialog does not return until the
    // callback has rejected the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setViewMode(QFileDialog::Detail);
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        // The view lists the folder once its model has read it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) > 0; }, 10000));
        // Handles what the filling of the model left queued, so that the column width is read
        // after it.
        QCoreApplication::processEvents();
        // Row 0 is the only file in the fresh folder, and column 1 of Qt's file system model is
        // the size.
        const QModelIndex size = details->model()->index(0, 1, details->rootIndex());
        shown = size.data().toString();
        // The text with the cell's small margins.
        const int needed = details->fontMetrics().horizontalAdvance(shown) + 4;
        // On failure the text carries both widths, for instance "no: 60 < 84", so that the log
        // shows how much is lacking.
        fits = details->columnWidth(1) >= needed ? QStringLiteral("yes") : QStringLiteral("no: %1 < %2").arg(details->columnWidth(1)).arg(needed);
        dialog->reject();
    });
    QString out;
    // The trailing slash makes the path name the folder itself, with no file name to preselect.
    ShowFileDialog(dir.path() + QStringLiteral("/"), true, nullptr, out);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(fits, QStringLiteral("yes")) << shown.toStdString();
}

TEST_F(ShellTest, QtDialogsReturnTheChosenPaths)
{
    QTemporaryDir dir;
    QString out;
    AcceptNextDialogWith(dir.path() + "/new.mkv");
    EXPECT_EQ(ShowFileDialog(dir.path() + "/clip.mp4", false, nullptr, out), SHELL_IDOK);
    EXPECT_EQ(out, dir.path() + "/new.mkv");

    // Closing the window, unlike accepting it, has to come back as a cancel.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    out = "unchanged";
    EXPECT_EQ(ShowFileDialog(dir.path() + "/clip.mp4", true, nullptr, out), SHELL_IDCANCEL);
    EXPECT_EQ(out, QStringLiteral("unchanged"));

    // The folder must exist before it is chosen, because the call below validates the answer.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    AcceptNextDialogWith(dir.path() + "/sub");
    EXPECT_EQ(BrowseForFolder(CBrowseFolderParams(nullptr, dir.path(), "Choose", "No"), out, true), SHELL_IDOK);
    EXPECT_EQ(out, dir.path() + "/sub");
}

// Types a name into the next file dialog's name field and presses Enter, as a user does.
void TypeIntoNextDialog(const QString& typed)
{
    // Three timers work in turn. The first types the name and presses Enter, the second clears up
    // after a refused name, and the third rejects the dialog that is still open. Without the last
    // two a refused name would hang the test in a modal loop instead of failing it.
    QTimer::singleShot(0, [typed] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // The user types into the field that has the focus (the dialog follows a field without
        // it with the names selected in its list).
        QApplication::setActiveWindow(dialog);
        edit->setFocus(Qt::OtherFocusReason);
        edit->clear();
        for (const QChar c : typed) {
            // The line edit inserts the text of the event, so quotes and letters beyond ASCII need
            // no key code of their own.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
        // A name the dialog refuses brings Qt's own message box up over it and leaves it open.
        QTimer::singleShot(0, [dialog = QPointer<QFileDialog>(dialog)] {
            // A dialog that is gone or hidden took the name, so nothing is left to clear up.
            if (!dialog || !dialog->isVisible())
                return;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->close();
            // The dialog is rejected in a later turn, after the loop of the closed message box has
            // had the chance to end.
            QTimer::singleShot(0, [dialog] {
                if (dialog)
                    dialog->reject();
            });
        });
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

// Any name the file system allows is opened as typed: double quotes at its start, inside and
// around it, spaces, letters beyond ASCII. Several quoted names still choose several files.
TEST_F(ShellTest, TypedNamesWithQuotesOpenTheFileOfThatName)
{
    QTemporaryDir dir;
    // The order matters: the several-files case below picks the last two names by index.
    const QStringList names = {QStringLiteral("\"starts.mp4"), QStringLiteral("in\"side.mp4"),
                               QStringLiteral("\"both\" ends.mp4"), QStringLiteral("with space.mp4"),
                               QString::fromUtf8("ünicøde 名前.mp4")};
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write("x");
    }
    for (const QString& name : names) {
        FileDialogRequest request;
        request.initialPath = dir.path();
        QStringList out;
        // Set anew for each name, as one timer serves one dialog only.
        TypeIntoNextDialog(name);
        EXPECT_EQ(RunFileDialog(request, out), SHELL_IDOK) << name.toStdString();
        EXPECT_EQ(out, QStringList {dir.filePath(name)}) << name.toStdString();
    }
    FileDialogRequest several;
    several.initialPath = dir.path();
    several.multiSelect = true;
    QStringList out;
    // The typed text is "with space.mp4" "ünicøde 名前.mp4", quotes included: here the quotes
    // separate names instead of belonging to them.
    TypeIntoNextDialog(QStringLiteral("\"with space.mp4\" \"") + names[4] + QStringLiteral("\""));
    ASSERT_EQ(RunFileDialog(several, out), SHELL_IDOK);
    // The order in which the dialog returns the files is not part of the check. Sorted by
    // character code, w comes before ü, which gives names[3], names[4].
    out.sort();
    EXPECT_EQ(out, QStringList({dir.filePath(names[3]), dir.filePath(names[4])}));

    // Saved under a name with quotes: taken whole, the default suffix added.
    FileDialogRequest save;
    save.open = false;
    save.initialPath = dir.path();
    save.defaultSuffix = QStringLiteral("mkv");
    out.clear();
    // The quotes enclose only the first word and more text follows, so this is one name and not a
    // list: "new" cut becomes "new" cut.mkv.
    TypeIntoNextDialog(QStringLiteral("\"new\" cut"));
    ASSERT_EQ(RunFileDialog(save, out), SHELL_IDOK);
    EXPECT_EQ(out, QStringList {dir.filePath(QStringLiteral("\"new\" cut.mkv"))});
}

// Qt's own file dialogs (shown where the desktop offers none of its own) wear the program's
// dark skin rather than a light window in the middle of the dark one.
TEST_F(ShellTest, QtFileDialogsAreDarkLikeTheProgram)
{
    // Averages the gray value of each pixel, from 0 for black to 255 for white. The sum is 64 bits
    // wide and the division is done in double, so large windows neither overflow nor round down.
    const auto meanGray = [](QWidget* w) {
        const QImage img = w->grab().toImage();
        qint64 sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                sum += qGray(img.pixel(x, y));
        return double(sum) / (double(img.width()) * img.height());
    };
    QTemporaryDir dir;
    // Kind 0 is the open dialog, 1 the save dialog and 2 the folder picker.
    for (int kind = 0; kind < 3; ++kind) {
        // No real mean is negative, so -1 surviving to the checks below shows that no dialog was
        // measured.
        double gray = -1;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            gray = meanGray(dialog);
            dialog->reject();
        });
        QStringList out;
        QString folder;
        if (kind < 2) {
            FileDialogRequest request;
            request.open = kind == 0;
            request.initialPath = dir.path();
            EXPECT_EQ(RunFileDialog(request, out), SHELL_IDCANCEL);
        } else {
            EXPECT_EQ(BrowseForFolder(CBrowseFolderParams(nullptr, dir.path(), QStringLiteral("Folder"), QString()), folder, false),
                      SHELL_IDCANCEL);
        }
        EXPECT_GE(gray, 0) << kind;
        // A mostly white window would average well over 200; 100 leaves room for light text on a
        // dark ground.
        EXPECT_LT(gray, 100) << kind;
    }
}

TEST_F(ShellTest, DialogFilterToNameFilters)
{
    // A filter is a row of label|patterns pairs. The patterns go in brackets after the label,
    // separated by spaces: Media|*.mp4;*.avi becomes Media (*.mp4 *.avi), and *.* becomes *. A
    // pattern list already in the label is replaced, not doubled. A label without patterns matches
    // everything, and an empty label ends in no entry.
    const std::vector<std::pair<const char*, QStringList>> rows = {
        {"Video (*.mp4)|*.mp4|", {"Video (*.mp4)"}},
        {"Media|*.mp4;*.avi|All files (*.*)|*.*||", {"Media (*.mp4 *.avi)", "All files (*)"}},
        {"Lists (*.xtl, *.cue)|*.xtl;*.cue|", {"Lists (*.xtl *.cue)"}},
        {"No patterns|", {"No patterns (*)"}},
        {"", {}},
        {"|*.mp4|", {}},
    };
    for (const auto& [filter, expected] : rows)
        EXPECT_EQ(DialogFilterToNameFilters(filter), expected) << filter;
}

TEST_F(ShellTest, OnlyWebAndMailAddressesAreOpened)
{
    QList<QUrl> opened;
    SetShellOpenHook([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    const std::vector<std::pair<const char*, bool>> rows = {
        {"https://example.com/page", true}, {"http://example.com", true}, {"mailto:a@example.com", true},
        {"HTTPS://example.com", true},      {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},          {"smb://host/share", false},   {"https://", false},
        {"", false},
    };
    for (const auto& [address, expected] : rows)
        EXPECT_EQ(OpenWebUrl(address), expected) << address;
    // Four rows expect true. The count shows that the refused addresses never reached the hook,
    // which a false return value alone would not prove.
    EXPECT_EQ(opened.size(), 4);
}

TEST_F(ShellTest, FilesAndFoldersOpenAsLocalUrls)
{
    QTemporaryDir dir;
    QFile file(dir.path() + "/a.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QList<QUrl> opened;
    SetShellOpenHook([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    EXPECT_TRUE(OpenFileWithDefaultProgram(file.fileName()));
    // A folder is no file to open, and a missing path is refused before the hook is asked; the
    // reverse holds for the folder call below.
    EXPECT_FALSE(OpenFileWithDefaultProgram(dir.path()));
    EXPECT_FALSE(OpenFileWithDefaultProgram(dir.path() + "/missing"));
    EXPECT_TRUE(OpenFolderInFileManager(dir.path()));
    EXPECT_FALSE(OpenFolderInFileManager(file.fileName()));
    EXPECT_TRUE(ShowFileInFileManager(file.fileName()));
    // Three calls succeeded and three were refused; the refused ones must leave no entry. Showing
    // a file records its folder, not the file.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(file.fileName()));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(opened[2], QUrl::fromLocalFile(dir.path()));
}

TEST_F(ShellTest, ProgramsStartWithArgumentLists)
{
    QString program;
    QStringList arguments;
    SetShellStartHook([&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        return true;
    });
    // The second argument would be a command if a shell read it. Both must arrive as the same two
    // strings, neither split at the space nor joined.
    EXPECT_TRUE(StartProgram("/bin/vantorel", {"a b.ssp", "; rm -rf ~"}));
    EXPECT_EQ(program, QStringLiteral("/bin/vantorel"));
    EXPECT_EQ(arguments, QStringList({"a b.ssp", "; rm -rf ~"}));
    // The hook would return true, so the refusal of an empty program name comes before it.
    EXPECT_FALSE(StartProgram(QString(), {}));
}

TEST(ShellFolders, PathInsideFolders)
{
    // The root "/" does not let every path in: /etc stays outside. /data/u/ matches in spite of
    // its trailing slash. Whole path parts are compared, so /home/user2 is not inside /home/u, and
    // dots are resolved first: /home/u/../v is /home/v.
    const QStringList roots = {"/home/u", "/data/u/", "/"};
    const std::vector<std::pair<const char*, bool>> rows = {
        {"/home/u", true},        {"/home/u/logs", true},  {"/home/u/a/../b", true}, {"/home/u/../v", false},
        {"/home/user2", false},   {"/data/u/x", true},     {"/etc", false},          {"relative", false},
        {"", false},
    };
    for (const auto& [path, expected] : rows)
        EXPECT_EQ(IsPathInsideFolders(path, roots), expected) << path;
}

TEST(ShellFolders, LinksOutOfAFolderAreOutside)
{
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.path() + "/out"));
    ASSERT_TRUE(QDir(home.path()).mkdir("in"));
    const QStringList roots = {home.path()};
    EXPECT_TRUE(IsPathInsideFolders(home.path() + "/in/logs", roots));
    // A path of which nothing below the root exists yet is still judged, so a folder can be
    // checked before it is made.
    EXPECT_TRUE(IsPathInsideFolders(home.path() + "/not/made/yet", roots));
    EXPECT_FALSE(IsPathInsideFolders(home.path() + "/out", roots));
    // The last part does not exist, but the link before it must still be followed to its target
    // outside.
    EXPECT_FALSE(IsPathInsideFolders(home.path() + "/out/logs", roots));
}

TEST(ShellFolders, FoldersAreAbsolute)
{
    EXPECT_TRUE(GetProgramFolder().startsWith('/'));
    EXPECT_TRUE(QDir(GetProgramFolder()).exists());
    EXPECT_TRUE(GetTempFolder().startsWith('/'));
    EXPECT_FALSE(GetTempFolder().endsWith('/'));
    EXPECT_TRUE(GetUserOwnFolders().contains(QDir::cleanPath(QDir::homePath())));
    // Only the end is compared, as the start depends on the user's environment.
    EXPECT_TRUE(GetUserDataFolder().endsWith("/Tesmark/Lumett Ruruz Ovidezuv"));
    EXPECT_GT(GetCurrentProcessId(), 0u);
}

} // namespace

namespace {

// Options whose box renames the file and whose type follows the user's choice.
class RenamingOptions : public CFileDialogOptions {
public:
    // Option 7 is a check box and option 8 a button that stays disabled until 7 is checked. Type
    // numbers count from 1, so 2 selects the second entry of the filter, MP4.
    RenamingOptions()
    {
        m_options = {{7, QStringLiteral("Rename"), true, false, true}, {8, QStringLiteral("Later"), false, false, false}};
        m_strFileName = QStringLiteral("first.mp4");
        m_nTypeNumber = 2;
    }
    void Click(int id) override
    {
        clicks.push_back(id);
        // Only check boxes toggle; a click on option 8 is merely recorded.
        if (FileDialogOption* o = FindOption(id); o && o->checkBox) {
            o->checked = !o->checked;
            // Kept before the name is overwritten, so the test can see whether the typed text had
            // reached m_strFileName by the time of the click.
            typedBefore = m_strFileName;
            m_strFileName = o->checked ? QStringLiteral("renamed.mp4") : QStringLiteral("first.mp4");
            FindOption(8)->enabled = o->checked;
        }
    }
    void SelectType(int typeNumber) override { types.push_back(typeNumber); }
    std::vector<int> clicks, types;
    QString typedBefore;
};

} // namespace

TEST_F(ShellTest, OptionBoxesUnderQtsDialogFollowTheirState)
{
    QTemporaryDir dir;
    RenamingOptions options;
    FileDialogRequest request;
    request.open = false;
    request.initialPath = dir.filePath(QStringLiteral("first.mp4"));
    request.filter = QStringLiteral("AVI (*.avi)|*.avi|MP4 (*.mp4)|*.mp4||");
    request.options = &options;
    QString shownType, nameAfterClick;
    bool laterEnabled = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownType = dialog->selectedNameFilter();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The widgets are found by object name, which is "option" followed by the id of the
        // option.
        auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("option7"));
        auto* later = dialog->findChild<QPushButton*>(QStringLiteral("option8"));
        ASSERT_TRUE(edit && box && later);
        edit->setFocus();
        // With the old name selected, the typed text replaces first.mp4 instead of being added to
        // it.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("typed.mp4"));
        // Clicks near the left edge, on the box itself, because a check box does not react to the
        // empty space beyond its label.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
        // Read while the dialog is still open, since its widgets cannot be relied on after the
        // call returns.
        nameAfterClick = edit->text();
        laterEnabled = later->isEnabled();
        static_cast<QDialog*>(dialog)->accept();
    });
    QStringList out;
    ASSERT_EQ(RunFileDialog(request, out), SHELL_IDOK);
    EXPECT_EQ(shownType, QStringLiteral("MP4 (*.mp4)"));
    EXPECT_EQ(options.typedBefore, QStringLiteral("typed.mp4")) << "the typed name reached the options first";
    EXPECT_EQ(options.clicks, std::vector<int> {7});
    EXPECT_EQ(nameAfterClick, QStringLiteral("renamed.mp4"));
    EXPECT_TRUE(laterEnabled);
    EXPECT_FALSE(options.m_fnChanged) << "the window's refresh goes with the window";
}
