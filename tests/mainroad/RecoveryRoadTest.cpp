// The recovery of an ended run's backups as the program's start offers them: each recovered
// project the user saves or declines leaves no backup behind, so the next start offers nothing
// the user already answered for.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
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
#include "workspace/ViewTimers.h"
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

// The offer as the start shows it: it names the program in its own words, and a press on its
// body drags it along with the cursor.
TEST_F(RecoveryRoad, TheOfferIsDraggedByItsBody)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString media = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [&] {
        ASSERT_TRUE(WriteBackup(GetBackupFolder(nullptr) + QStringLiteral("/Holiday_999999.ssp"), media, 1 * kS, 2 * kS));
    }));
    CDialogProjectFilesRecovery* dialog = Projects().GetRecoveryDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Fraxilon has recovered the following files."))) << texts.join(u'|').toStdString();

    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(dialog->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(dialog, &e);
    };
    const QPoint before = dialog->pos();
    const QPoint body(230, 100);  // between the second message line and the list's caption
    ASSERT_EQ(dialog->childAt(body), nullptr);
    mouse(QEvent::MouseButtonPress, body, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, body + QPoint(-25, 15), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, body + QPoint(-25, 15), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dialog->pos(), before + QPoint(-25, 15));
    // Released: the cursor moves on alone.
    mouse(QEvent::MouseMove, body + QPoint(40, 40), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(dialog->pos(), before + QPoint(-25, 15));
}

// Fault: a join list whose backup failed was written again only when a project or batch backup
// was due as well; timer 5 now runs for it alone until it is written.
TEST_F(RecoveryRoad, AJoinListBackupThatFailedIsTriedAgainByTheBackupTimer)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("audio.wav"));
    const QString media = FixturePath(QStringLiteral("audio.wav"));
    QString left;
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [&] {
        left = GetBackupFolder(nullptr) + QStringLiteral("/Trip_999997.jxtl");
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
    CJointDialog* join = mainroad::View().JoinManagerWindows().GetJoinManager();
    ASSERT_NE(join, nullptr);
    CDialogProjectFilesRecovery* dialog = Projects().GetRecoveryDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QSignalSpy added(join, &CJointDialog::filesAdded);
    QTest::mouseClick(&dialog->OpenButton(), Qt::LeftButton);
    ASSERT_TRUE(!added.isEmpty() || added.wait(20000)) << m_Boxes.join(u'|').toStdString();
    ASSERT_EQ(join->GetRowCount(), 2);
    QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
    const auto ticking = [] { return mainroad::View().HasTimer(TIMER_BACKUP); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ticking() && !Projects().IsBackupBusy(); }, 10000));

    // A file where the backup folder was: the list's change cannot be backed up.
    const QString folder = GetBackupFolder(nullptr);
    const QString aside = folder + QStringLiteral(".aside");
    ASSERT_TRUE(QDir().rename(folder, aside));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    join->List().SelectRow(0, true);
    join->List().setFocus();
    QTest::keyClick(&join->List(), Qt::Key_Delete);
    ASSERT_EQ(join->GetRowCount(), 1);
    // The recovered list counts as changed already: the timer is what the change starts.
    EXPECT_TRUE(QTest::qWaitFor(ticking, 10000)) << "nothing tries the join list's backup again";
    mainroad::View().SendMessage(WM_TIMER, TIMER_BACKUP, 0);
    EXPECT_TRUE(ticking()) << "a backup that failed again stopped being tried";

    // The folder back: the next tick writes it, and the timer stops.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(aside, folder));
    mainroad::View().SendMessage(WM_TIMER, TIMER_BACKUP, 0);
    const QString backup = join->GetBackupFile();
    ASSERT_TRUE(QFileInfo::exists(backup));
    QVL_TimeLines doc;
    ASSERT_TRUE(SUCCEEDED(ReadTimelineList(backup, doc.timelines)));
    ASSERT_EQ(doc.timelines.size(), 1u);
    EXPECT_EQ(doc.timelines[0].groups.at(0).tracks.at(0).clips.size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ticking() && !Projects().IsBackupBusy(); }, 10000));
}
