// Where an MPEG-2 index goes when its usual places cannot be written: the user is told and
// asked, again until the name can be written, and a cancel starts nothing.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "components/editengine/EditEngineRegistration.h"
#include "controls/MessageBoxes.h"
#include "dialogs/IndexFileName.h"
#include "media/IndexFiles.h"
#include "media/runs/IndexRuns.h"
#include "platform/shell/FileDialogs.h"

namespace {

// Drives ChooseIndexFileName and RunMpeg2Indexing with scripted dialogs in place of a user. SetUp
// installs two hooks: one accepts each modal dialog and notes the text of message boxes, the other
// records each file dialog request and replies from the answers queue. A test therefore fills
// answers before the call, then compares requests, boxes and the returned name.
class IndexFileName : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d)) {
                boxes << box->m_strMessageText;
                captions << box->m_strCaption;
            }
            return int(IDOK);
        });
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& out) {
            requests.push_back(request);
            // The request is recorded before this check, so a dialog beyond the script still shows
            // up in the count, and the cancel ends the asking.
            if (answers.empty())
                return SHELL_IDCANCEL;
            out = QStringList {answers.front()};
            answers.pop_front();
            // An empty string in the queue stands for a cancel at that turn.
            return out.front().isEmpty() ? SHELL_IDCANCEL : SHELL_IDOK;
        });
        // The index folder lives in the user's data folder: a temporary one here.
        saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        media = dir.filePath(QStringLiteral("clip.mpg"));
        QFile f(media);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not really mpeg");
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", saved);
        // The hooks capture this fixture, so they must go before it is destroyed.
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
    }

    QTemporaryDir dir;
    QByteArray saved;
    QString media;
    QStringList boxes, captions;
    std::deque<QString> answers;
    std::vector<FileDialogRequest> requests;
};

TEST_F(IndexFileName, UnwritableNamesAreRefusedAndAskedAgainUntilOneCanBeWritten)
{
    const QString nowhere = dir.filePath(QStringLiteral("no-such-folder/clip.mlmix"));
    const QString good = dir.filePath(QStringLiteral("chosen.mlmix"));
    // The first name lies in a folder that does not exist and the second is the source clip
    // itself. Both are refused, the third is taken: three requests, two boxes.
    answers = {nowhere, media, good};
    EXPECT_EQ(ChooseIndexFileName(media, nullptr), good);
    ASSERT_EQ(requests.size(), 3u);
    for (const FileDialogRequest& r : requests) {
        EXPECT_FALSE(r.open);
        EXPECT_EQ(r.filter, QStringLiteral("MPEG2 Index files (*.mlmix)|*.mlmix||"));
        EXPECT_EQ(r.defaultSuffix, QStringLiteral("mlmix"));
        EXPECT_EQ(r.initialPath, MakeIndexFilePath(media, false, false, INDEX_KIND_MPEG2));  // the first values each time
    }
    EXPECT_EQ(boxes, (QStringList {CannotCreateFileMessage(nowhere), CannotCreateFileMessage(media)}));
    EXPECT_FALSE(QFile::exists(good));  // the probe made nothing

    boxes.clear();
    answers = {QString()};
    EXPECT_TRUE(ChooseIndexFileName(media, nullptr).isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(IndexFileName, IndexingWithNoWritablePlaceAsksAndStartsNothingOnCancel)
{
    // Folders in the way of both usual places.
    ASSERT_TRUE(QDir().mkpath(media + QStringLiteral(".mlmix")));
    const QString failed = MakeIndexFilePath(media, true, false, INDEX_KIND_MPEG2);
    // Checked before the folder is made: it proves the redirected data folder is in use, so
    // nothing is created in the user's own.
    ASSERT_TRUE(failed.startsWith(dir.path())) << qPrintable(failed);
    // A folder that already bears the index's name keeps a file from being created there.
    ASSERT_TRUE(QDir().mkpath(failed));
    QStringList asked;
    // Receives the path that failed, reports it, then asks for another; an empty result means the
    // user cancelled.
    auto ask = [&](const QString& last) {
        asked << last;
        ShowCannotCreateFile(last, nullptr);
        return ChooseIndexFileName(media, nullptr);
    };
    RegisterEditEngineComponent();
    ComPtr<ITrimmerObjControl> engine;
    QString index;
    // One cancel is scripted, so the callback runs once, S_FALSE comes back and index stays empty.
    answers = {QString()};
    EXPECT_EQ(RunMpeg2Indexing(media, nullptr, QString(), index, engine, INDEX_KIND_MPEG2, ask), S_FALSE);
    EXPECT_EQ(asked, QStringList {failed});
    EXPECT_EQ(boxes, QStringList {CannotCreateFileMessage(failed)});
    EXPECT_EQ(captions, QStringList {QStringLiteral("Quorvelan Fraxilon")}) << "the maker's name heads the box";
    EXPECT_TRUE(index.isEmpty());
}

} // namespace
