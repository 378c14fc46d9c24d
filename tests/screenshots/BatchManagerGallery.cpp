// The batch manager as a user sees it: batch_manager_gallery OUTDIR writes
//   one-fragment.png   a task of one fragment above one of three, the first selected
//   editor.png         the audio cell's in-place editor open with its list dropped down
//   preferences.png    the window of its Edit > Preferences
// The editor's list is a window of its own, so the second picture is taken from the screen.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "batch/TaskListDialog.h"
#include "batch/TaskListTexts.h"
#include "core/XMLLangTable.h"
#include "platform/win/ProgramFonts.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

QString Source(const QTemporaryDir& dir, const QString& name)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return f.fileName();
}

QVL_TimeLine Task(const QString& source, const QString& output, int fragments)
{
    QVL_TimeLine task;
    task.groups.emplace_back();
    task.groups[0].output = output;
    task.groups[0].tracks.emplace_back();
    // As the workspace hands tasks over: the first video and every audio stream.
    task.groups[0].tracks[0].video = 1;
    task.groups[0].tracks[0].audio = -1;
    for (int i = 0; i < fragments; ++i) {
        QVL_TimeLineClip c;
        c.src = source;
        c.compatibility = QVL_COMPAT_ORIGINAL;
        c.start = int64_t(i) * 200000000 + 50000000;
        c.stop = c.start + 95000000;
        task.groups[0].tracks[0].clips.push_back(c);
    }
    return task;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    QTemporaryDir dir;

    CTaskListDialog manager;
    manager.CreateModeless();
    manager.resize(1250, 420);
    manager.move(40, 40);
    manager.show();
    manager.AddTask(Task(Source(dir, QStringLiteral("holiday.mp4")), dir.filePath(QStringLiteral("holiday_cut.mp4")), 1));
    manager.AddTask(Task(Source(dir, QStringLiteral("interview.mkv")), dir.filePath(QStringLiteral("interview_cut.mkv")), 3));
    manager.SelectTask(0);
    manager.ShowLog(true);
    QTest::qWait(300);
    manager.grab().save(out.filePath(QStringLiteral("one-fragment.png")));

    CTaskListCtrl& table = manager.TaskList();
    table.OpenEditor(0, TLC_AUDIO);
    if (QComboBox* editor = table.GetEditor())
        editor->showPopup();
    QTest::qWait(500);
    const QRect area = manager.frameGeometry().adjusted(-10, -10, 10, 200);
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(out.filePath(QStringLiteral("editor.png")));
    if (QComboBox* editor = table.GetEditor())
        editor->hidePopup();

    // Edit > Preferences, as its menu item sends it.
    manager.SendMessage(WM_COMMAND, MAKEWPARAM(ID_BM_PREFERENCES, 0), 0);
    QTest::qWait(500);
    if (CPreferencesBatchManagerDialog* prefs = manager.Preferences(); prefs && prefs->isVisible())
        prefs->grab().save(out.filePath(QStringLiteral("preferences.png")));
    return 0;
}
