// The join manager as a user sees it: join_manager_gallery OUTDIR FIXTUREDIR writes
//   rows.png      the manager with rows of several kinds of file (and the warning line they raise)
//   warning.png   the status line in its flash colour, just after the warning came
//   progress.png  the progress window of a join
//   question.png  the question when the program closes during a join
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "batch/JointDialog.h"
#include "components/editengine/EditEngineRegistration.h"
#include "controls/MessageBoxes.h"
#include "core/XMLLangTable.h"
#include "platform/win/Dialog.h"
#include "platform/win/ProgramFonts.h"
#include "dialogs/DialogProgress.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    RegisterEditEngineComponent();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QDir fixtures(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("fixtures"));
    QTemporaryDir dir;
    SetModalDialogHook([](CDialog*) { return int(IDNO); });

    CJointDialog manager;
    manager.CreateModeless();
    manager.resize(1100, 330);
    manager.show();
    QStringList files;
    for (const char* name : {"avi_mpeg4_mp3.avi", "asf_wmv2_wmav2.wmv", "mkv_h264_aac.mkv", "audio_plain.mp3",
                             "audio.wav"})
        files << fixtures.filePath(QString::fromLatin1(name));
    QSignalSpy added(&manager, &CJointDialog::filesAdded);
    manager.RunAddFilesThread(files);
    added.wait(30000);
    manager.List().SelectRow(1, true);
    manager.SetOutputFile(dir.filePath(QStringLiteral("joined.avi")));
    manager.CheckTrackParameters();
    app.processEvents();
    manager.grab().save(out.filePath(QStringLiteral("warning.png")));
    QSignalSpy settle(&manager, &CJointDialog::filesAdded);
    settle.wait(700);
    manager.grab().save(out.filePath(QStringLiteral("rows.png")));

    // A join of three copies of one file, caught while it runs.
    CJointDialog joiner;
    joiner.CreateModeless();
    joiner.resize(1100, 260);
    joiner.show();
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        const QString part = dir.filePath(QStringLiteral("part%1.mkv").arg(i));
        QFile::copy(fixtures.filePath(QStringLiteral("mkv_h264_aac.mkv")), part);
        parts << part;
    }
    QSignalSpy joinAdded(&joiner, &CJointDialog::filesAdded);
    joiner.RunAddFilesThread(parts);
    joinAdded.wait(30000);
    joiner.SetOutputFile(dir.filePath(QStringLiteral("joined.mkv")));
    joiner.OnStartJoining();
    if (joiner.GetProgress()) {
        QSignalSpy tick(&joiner, &CJointDialog::joinFinished);
        tick.wait(150);
        joiner.GetProgress()->grab().save(out.filePath(QStringLiteral("progress.png")));
    }
    QSignalSpy finished(&joiner, &CJointDialog::joinFinished);
    if (joiner.IsJoining())
        finished.wait(60000);

    // The frame's question, as it is put.
    SetModalDialogHook([&](CDialog* d) {
        d->grab().save(out.filePath(QStringLiteral("question.png")));
        return int(IDNO);
    });
    CDlgYesNo box(&manager);
    box.m_strCaption = QStringLiteral("Ruruz Ovidezuv");
    box.m_strMessageText = GetLanguageString(
        QStringLiteral("spl_wr_joining_task_is_in_progress"),
        QStringLiteral("The joining task is in progress.\r\n Would you like to terminate joining process and exit program?"));
    box.DoModal();
    return 0;
}
