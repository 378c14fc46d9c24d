// File dialogs open where the last one of their kind was confirmed.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "PreferenceFile.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"

namespace {

// Checks that file dialogs start in the folder kept in the settings store and write it back only
// after OK. Answer takes the place of the dialog on screen: its hook records the request and
// returns the scripted paths, or a cancel when there are none. The fixture gives each test its own
// store on a file in a temporary folder.
struct Answer {
    QStringList paths;  // empty: cancel
    FileDialogRequest seen;
    Answer()
    {
        // The hook captures this and is global, so the destructor has to remove it before the
        // object goes.
        SetFileDialogHook([this](const FileDialogRequest& r, QStringList& out) {
            seen = r;
            if (paths.isEmpty())
                return SHELL_IDCANCEL;
            out = paths;
            return SHELL_IDOK;
        });
    }
    ~Answer() { SetFileDialogHook(nullptr); }
};

class FileDialogFolders : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenStoreOnPreferenceFile(store, dir.filePath(QStringLiteral("settings.xml")))); }
    // Members are destroyed in reverse order: the hook goes first, then the store, and last the
    // folder with the store's file.
    QTemporaryDir dir;
    XmlSettingsStore store;
    Answer answer;
};

} // namespace

TEST_F(FileDialogFolders, OpenRemembersTheFolderOfTheFirstFile)
{
    answer.paths = {"/clips/a.mp4", "/other/b.mp4"};
    CDialogOpenSourceFile open(store, QString(), QString(), nullptr, true);
    ASSERT_EQ(open.DoModal(), SHELL_IDOK);
    EXPECT_TRUE(answer.seen.open && answer.seen.multiSelect);
    EXPECT_EQ(open.ReadFolder(), QStringLiteral("/clips"));
    answer.paths.clear();
    // A new dialog object on the same store shows that the folder comes from the store and not
    // from the first dialog.
    CDialogOpenSourceFile next(store, QString(), QString(), nullptr);
    EXPECT_EQ(next.DoModal(), SHELL_IDCANCEL);
    EXPECT_EQ(answer.seen.initialPath, QStringLiteral("/clips"));
    EXPECT_EQ(next.ReadFolder(), QStringLiteral("/clips")) << "a cancelled dialog stores nothing";
}

TEST_F(FileDialogFolders, SaveOffersTheStoredFolderAndAcceptsANewName)
{
    // A slash is added only where the stored folder lacks one, and a name with its own folder wins
    // over the stored one.
    const struct {
        QString stored, initial, offered;
    } rows[] = {
        {"/out/", "out.mp4", "/out/out.mp4"},
        {"/out", "out.mp4", "/out/out.mp4"},
        {"/out", "/here/x.mp4", "/here/x.mp4"},
        {"", "out.mp4", "out.mp4"},
    };
    for (const auto& row : rows) {
        // Set again for each row, because the save of the row before stored dir.path().
        store.SetString(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\DLG_SAVEFILE_KEY"),
                        row.stored);
        const QString fresh = dir.filePath(QStringLiteral("new-name.mkv"));
        answer.paths = {fresh};
        CDialogSaveFile save(store, QStringLiteral("mp4"), row.initial, QStringLiteral("MP4|*.mp4||"), nullptr);
        ASSERT_EQ(save.DoModal(), SHELL_IDOK);
        EXPECT_EQ(answer.seen.initialPath, row.offered) << row.stored.toStdString();
        EXPECT_FALSE(answer.seen.open) << "a save dialog takes a file that does not exist yet";
        EXPECT_EQ(save.GetPathName(), fresh);
        EXPECT_EQ(save.ReadFolder(), dir.path());
    }
}

TEST(SaveDialog, TypeChangeSetsTheExtension)
{
    EXPECT_EQ(CDialogSaveFile::NameForType("/v/clip.mp4", "MKV Files (*.mkv)"), QStringLiteral("/v/clip.mkv"));
    // The dot in the folder v.d is no extension, so .mkv is appended to the name.
    EXPECT_EQ(CDialogSaveFile::NameForType("/v.d/clip", "MKV Files (*.mkv)"), QStringLiteral("/v.d/clip.mkv"));
    EXPECT_EQ(CDialogSaveFile::NameForType("/v/clip.mp4", "All Files (*.*)"), QStringLiteral("/v/clip.mp4"));
}
