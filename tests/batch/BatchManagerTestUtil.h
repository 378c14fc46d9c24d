#pragma once
// A batch manager with an owner window that records the requests it receives.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <vector>

#include "batch/TaskListDialog.h"
#include "platform/win/Dialog.h"
#include "platform/win/RegisteredMessages.h"

struct Request {
    int code;
    WPARAM wParam;
    bool sent;  // arrived before the event loop ran: sent, not posted
};

class OwnerWnd : public CWnd {
public:
    std::vector<Request> requests;
    bool inGesture = false;

    OwnerWnd()
    {
        SetMessageHandler(RegisterWindowMessage(QString::fromLatin1(kTaskListCmdName)), [this](WPARAM w, LPARAM l) {
            requests.push_back({static_cast<int>(l), w, inGesture});
            return LRESULT(0);
        });
    }
    // Requests other than the menu-state report.
    std::vector<Request> Commands() const
    {
        std::vector<Request> out;
        for (const Request& r : requests)
            if (r.code != TLV_MENU_STATE)
                out.push_back(r);
        return out;
    }
};

inline QVL_TimeLine MakeTask(const QStringList& sources, const QString& output, int64_t seconds = 1)
{
    QVL_TimeLine task;
    task.groups.emplace_back();
    task.groups[0].output = output;
    task.groups[0].tracks.emplace_back();
    int64_t at = 0;
    for (const QString& s : sources) {
        QVL_TimeLineClip c;
        c.src = s;
        c.compatibility = QVL_COMPAT_ORIGINAL;  // what a written list reads back
        c.start = at;
        c.stop = at + seconds * 10000000;
        at += 2 * seconds * 10000000;
        task.groups[0].tracks[0].clips.push_back(c);
    }
    return task;
}

struct BatchManagerFixture {
    QTemporaryDir dir;
    OwnerWnd owner;
    CTaskListDialog dialog;

    BatchManagerFixture()
    {
        dialog.SetOwner(owner.GetSafeHwnd());
        dialog.CreateModeless();
        dialog.resize(1400, 500);
        dialog.show();
    }
    ~BatchManagerFixture() { SetModalDialogHook({}); }

    QString Path(const QString& name) const { return dir.filePath(name); }
    // A source file that exists.
    QString Source(const QString& name) const
    {
        QFile f(Path(name));
        f.open(QIODevice::WriteOnly);
        f.write("x");
        return Path(name);
    }
    // Runs the gesture, marking what reaches the owner before the event loop runs as sent.
    template <class F>
    void Gesture(F&& f)
    {
        owner.requests.clear();
        owner.inGesture = true;
        f();
        owner.inGesture = false;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void Command(UINT id)
    {
        dialog.SendMessage(WM_COMMAND, id, 0);
    }
};
