#pragma once
// How a test runs a command-line tool (ffprobe, ffmpeg) to its end and reads what it wrote.
//
// It answers the few QProcess calls the tests make, but starts the child with posix_spawn. Qt 6.4
// starts every child by clone() sharing the parent's memory; ThreadSanitizer's clone hook then does
// its child-side bookkeeping in the parent's memory, after which the parent no longer sees its own
// locks and reports every lock-guarded field as a race. posix_spawn clones inside the C library,
// where no hook runs. The tool's input is /dev/null, so nothing waits for a keyboard.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

class CToolProcess {
public:
    CToolProcess() = default;
    // A tool still running is killed and reaped.
    ~CToolProcess();
    CToolProcess(const CToolProcess&) = delete;
    CToolProcess& operator=(const CToolProcess&) = delete;

    // program is looked up on PATH; the environment is this process's own.
    void start(const QString& program, const QStringList& arguments);
    // Reads both outputs until the tool ends. False when it could not start or did not end within
    // msecs (-1: no limit); a tool that did not end keeps running.
    bool waitForFinished(int msecs = 30000);
    // The tool's exit status; -1 until it ended, when it could not start or was killed by a signal.
    int exitCode() const { return m_exitCode; }
    // What the tool wrote so far; each call hands it over once, as QProcess does.
    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();

private:
    void CloseOutputs();

    pid_t m_pid = -1;     // the running tool; -1 once reaped or never started
    int m_outFd = -1;     // read ends of the tool's stdout and stderr
    int m_errFd = -1;
    QByteArray m_out;
    QByteArray m_err;
    int m_exitCode = -1;
};
