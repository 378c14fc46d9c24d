// The recovery of an ended run's backups as the program's start offers them: each recovered
// project the user saves or declines leaves no backup behind, so the next start offers nothing
// the user already answered for.
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowDriver.h"
#include "app/FrameCommands.h"
#include "batch/JointDialog.h"
#include "dialogs/ProjectFilesRecovery.h"
#include "platform/shell/FileDialogs.h"
#include "project/ProjectBackups.h"
#include "project/XTLParser.h"
#include "workspace/JoinManagerWindows.h"
#include "workspace/VantorelAppView.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceProjects.h"

namespace {

constexpr int64_t kS = 10000000;

class RecoveryRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        // Every question answered No: keep the backups, don't save.
        mainroad::AnswerBoxesKeepingTexts(m_Boxes);
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& out) {
            if (request.open || m_strSaveAnswer.isEmpty())
                return SHELL_IDCANCEL;
            out = QStringList {m_strSaveAnswer};
            return SHELL_IDOK;
        });
    }
    void TearDown() override
    {
        if (theApp.GetMainFrame())
            theApp.ExitInstance();
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
    }

    // A backup left by an ended run: a project keeping start to stop of the media.
    static bool WriteBackup(const QString& path, const QString& media, int64_t start, int64_t stop)
    {
        QVL_TimeLines doc;
        QVL_TimeLineGroup& group = doc.timelines.emplace_back().groups.emplace_back();
        QVL_TimeLineTrack& track = group.tracks.emplace_back();
        track.video = track.audio = 1;
        QVL_TimeLineClip clip;
        clip.src = media;
        clip.start = start;
        clip.stop = stop;
        track.clips.push_back(clip);
        CXTLParser writer;
        return SUCCEEDED(writer.WriteXTL(path, doc, nullptr, true));
    }
    static CWorkspaceProjects& Projects() { return *mainroad::Parts()->Projects(); }

    // The offer's row of that name selected and opened with OPEN; true once it is applied.
    static bool OpenRow(CDialogProjectFilesRecovery& dialog, const QString& name)
    {
        const QList<QListWidgetItem*> rows = dialog.List().findItems(name, Qt::MatchExactly);
        if (rows.size() != 1)
            return false;
        const QPoint at = dialog.List().visualItemRect(rows.front()).center();
        QTest::mouseClick(dialog.List().viewport(), Qt::LeftButton, {}, at);
        QSignalSpy applied(&Projects(), &CWorkspaceProjects::projectApplied);
        QTest::mouseClick(&dialog.OpenButton(), Qt::LeftButton);
        return (!applied.isEmpty() || applied.wait(30000)) && applied.takeFirst().at(0).toBool();
    }

    QTemporaryDir m_Home;
    QTemporaryDir m_Out;
    QStringList m_Boxes;
    QString m_strSaveAnswer;
};

} // namespace

// Fault: a recovered project saved, or declined at the exit, kept the ended run's backup it came
// from (answered No to "delete backup projects?"), so every later start offered it again.
TEST_F(RecoveryRoad, ABackupSavedOrDeclinedIsNotOfferedAgain)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString media = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    QStringList backups;
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [&] {
        const QString folder = GetBackupFolder(nullptr);
        ASSERT_FALSE(folder.isEmpty());
        // Process ids that hold no lock: runs that have ended.
        backups = {folder + QStringLiteral("/Holiday_999999.ssp"), folder + QStringLiteral("/Notes_999998.ssp")};
        ASSERT_TRUE(WriteBackup(backups[0], media, 1 * kS, 2 * kS));
        ASSERT_TRUE(WriteBackup(backups[1], media, 2 * kS, 3 * kS));
    }));
    ASSERT_EQ(backups.size(), 2);

    // The start offers both; each is opened, then the offer is closed keeping them.
    CDialogProjectFilesRecovery* dialog = Projects().GetRecoveryDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_EQ(dialog->List().count(), 2);
    ASSERT_TRUE(OpenRow(*dialog, QStringLiteral("Holiday.ssp"))) << m_Boxes.join(u'|').toStdString();
    ASSERT_TRUE(OpenRow(*dialog, QStringLiteral("Notes.ssp"))) << m_Boxes.join(u'|').toStdString();
    m_Boxes.clear();
    QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
    ASSERT_EQ(m_Boxes, QStringList {QStringLiteral("\nWould you like to delete backup projects?")});
    EXPECT_TRUE(QFileInfo::exists(backups[0]) && QFileInfo::exists(backups[1])) << "No deleted them";

    // The one shown (Notes) saved where the user says: its backup goes.
    m_strSaveAnswer = m_Out.filePath(QStringLiteral("notes.ssp"));
    ASSERT_TRUE(mainroad::ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(m_strSaveAnswer); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(backups[1])) << "the saved project's backup is still there";
    EXPECT_TRUE(QFileInfo::exists(backups[0])) << "the unsaved project's backup went";

    // The exit asks about the other (Holiday) and is answered Don't Save: its backup goes too.
    m_Boxes.clear();
    mainroad::Frame().close();
    ASSERT_TRUE(QTest::qWaitFor([] { return !theApp.GetMainFrame() || !theApp.GetMainFrame()->isVisible(); }, 20000))
        << m_Boxes.join(u'|').toStdString();
    ASSERT_EQ(m_Boxes.size(), 1) << m_Boxes.join(u'|').toStdString();
    EXPECT_TRUE(m_Boxes[0].contains(QStringLiteral("Do you want to save changes"))) << m_Boxes[0].toStdString();
    theApp.ExitInstance();
    EXPECT_FALSE(QFileInfo::exists(backups[0])) << "the declined project's backup is still there";

    // The next start has nothing to offer.
    ASSERT_TRUE(mainroad::StartProgram(m_Home));
    EXPECT_TRUE(!Projects().GetRecoveryDialog() || !Projects().GetRecoveryDialog()->isVisible());
    EXPECT_EQ(FindRecoveryOffers(true, nullptr), QStringList());
}

// Fault: a join list recovered from an ended run's backup, then saved or declined, left that
// backup behind (kept when the offer was closed), so every later start offered it again.
TEST_F(RecoveryRoad, ARecoveredJoinListSavedOrDeclinedIsNotOfferedAgain)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio.wav"));
    const QString media = FixturePath(QStringLiteral("audio.wav"));
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "declined");
        QString left;
        ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [&] {
            const QString folder = GetBackupFolder(nullptr);
            ASSERT_FALSE(folder.isEmpty());
            left = folder + QStringLiteral("/Trip_999997.jxtl");  // no process has that id
            QVL_TimeLines doc;
            QVL_TimeLineGroup& group = doc.timelines.emplace_back().groups.emplace_back();
            group.output = m_Out.filePath(QStringLiteral("joined.wav"));
            QVL_TimeLineTrack& track = group.tracks.emplace_back();
            for (int i = 0; i < 2; ++i) {
                QVL_TimeLineClip clip;
                clip.src = media;
                track.clips.push_back(clip);
            }
            CXTLParser writer;
            ASSERT_TRUE(SUCCEEDED(writer.WriteXTL(left, doc, nullptr, true)));
        }));
        ASSERT_FALSE(left.isEmpty());
        CJointDialog* join = mainroad::View().JoinManagerWindows().GetJoinManager();
        ASSERT_NE(join, nullptr);

        // The start offers it; it is opened, then the offer is closed keeping the backups.
        CDialogProjectFilesRecovery* dialog = Projects().GetRecoveryDialog();
        ASSERT_TRUE(dialog && dialog->isVisible());
        ASSERT_EQ(dialog->List().count(), 1);
        QSignalSpy added(join, &CJointDialog::filesAdded);
        QTest::mouseClick(&dialog->OpenButton(), Qt::LeftButton);
        ASSERT_TRUE(!added.isEmpty() || added.wait(20000)) << m_Boxes.join(u'|').toStdString();
        ASSERT_EQ(join->GetRowCount(), 2);
        m_Boxes.clear();
        QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
        ASSERT_EQ(m_Boxes, QStringList {QStringLiteral("\nWould you like to delete backup project?")})
            << m_Boxes.join(u'|').toStdString();
        ASSERT_TRUE(QFileInfo::exists(left)) << "No deleted it";

        m_Boxes.clear();
        if (save) {
            m_strSaveAnswer = m_Out.filePath(QStringLiteral("trip.jxtl"));
            ASSERT_TRUE(mainroad::ChooseFromFileMenu(ID_SAVE_JOIN_LIST));
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(m_strSaveAnswer); }, 10000))
                << m_Boxes.join(u'|').toStdString();
            EXPECT_FALSE(QFileInfo::exists(left)) << "the saved list's backup is still there";
        }
        // The exit asks about an unsaved list and is answered Don't Save.
        mainroad::Frame().close();
        ASSERT_TRUE(QTest::qWaitFor([] { return !theApp.GetMainFrame() || !theApp.GetMainFrame()->isVisible(); }, 20000))
            << m_Boxes.join(u'|').toStdString();
        ASSERT_EQ(m_Boxes.size(), save ? 0 : 1) << m_Boxes.join(u'|').toStdString();
        theApp.ExitInstance();
        EXPECT_FALSE(QFileInfo::exists(left)) << "the declined list's backup is still there";

        // The next start has nothing to offer.
        ASSERT_TRUE(mainroad::StartProgram(m_Home));
        EXPECT_TRUE(!Projects().GetRecoveryDialog() || !Projects().GetRecoveryDialog()->isVisible());
        EXPECT_EQ(FindRecoveryOffers(true, nullptr), QStringList());
        theApp.ExitInstance();
        QFile::remove(left);
    }
}
