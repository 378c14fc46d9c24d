#pragma once
// One running program per user: a second start hands its arguments (files and switches) to the
// first and ends. The
// first listens on a local socket in the user's runtime folder; each side talks only to a
// peer of the same user.
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    CSingleInstance();
    ~CSingleInstance() override;

    // The user's runtime folder: XDG_RUNTIME_DIR when it is a folder of this user that only
    // the user can reach (mode 0700), Qt's per-user fallback when the variable is not set.
    // Empty, with the reason in why, when there is none that can be trusted.
    static QString RuntimeFolder(QString* why = nullptr);
    // The socket's name in the runtime folder; empty without one (then no hand-over).
    static QString ServerName();

    // Hands a start's arguments (HandedArguments) to a running program of the same user and
    // waits for its answer. True when it took them (this start should end); false when none
    // runs or it did not answer in time, and then it drops them: exactly one program acts on
    // them. The bound is long enough
    // for a busy machine that leaves the running program unscheduled for seconds; only a hung
    // program makes a start wait it out. Blocking; callable from any thread before this
    // process listens.
    static bool HandOff(const QStringList& arguments, int timeoutMs = 10000);

    // Starts listening; false when the socket cannot be made (the program then runs alone),
    // with the reason in ErrorString().
    bool Listen();
    QString ErrorString() const { return m_strError; }

signals:
    // The arguments another start handed over, in its order. They come from outside: the
    // receiver acts only on what it recognises in them.
    void StartReceived(const QStringList& arguments);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> m_pServer;
    QString m_strError;
};

// True when the socket's other end runs as this process's user.
bool IsPeerSameUser(const QLocalSocket& socket);
