/*
 * Spawns a command-line tool with its stdout and stderr on two pipes and gathers both in byte
 * arrays. start() leaves the read ends non-blocking, waitForFinished() drains them with poll() and
 * then reaps the child, and the read calls hand over what has gathered. The pipes are emptied only
 * by waitForFinished(), so a tool that writes more than a pipe holds stalls until it is called.
 */
#include "ToolProcess.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Resets the descriptor to -1, so a second close does nothing and the poll loop sees the stream as
// ended.
void CloseFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Reads what is there; false at end of file or on an error.
bool Drain(int fd, QByteArray& into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // One chunk is enough, since poll() reports the descriptor again while data remains.
        if (n > 0) {
            into.append(buffer, qsizetype(n));
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN means empty for now and keeps the pipe open; n == 0 is end of file and gives
        // false.
        return n < 0 && errno == EAGAIN;
    }
}

int RemainingMs(const QElapsedTimer& clock, int msecs)
{
    if (msecs < 0)
        return -1;
    // Clamped at 0, because poll() takes a negative timeout as no limit: 500 ms with 620 elapsed
    // gives 0, not -120.
    return std::max(0, msecs - int(clock.elapsed()));
}

} // namespace

CToolProcess::~CToolProcess()
{
    CloseOutputs();
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

void CToolProcess::CloseOutputs()
{
    CloseFd(m_outFd);
    CloseFd(m_errFd);
}

void CToolProcess::start(const QString& program, const QStringList& arguments)
{
    if (m_pid > 0)
        return;
    // Cleared before anything can fail, so a failed start does not show the previous run's result.
    m_exitCode = -1;
    m_out.clear();
    m_err.clear();
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // Close-on-exec, so a tool started meanwhile by another thread does not hold these pipes open.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        CloseFd(out[0]);
        CloseFd(out[1]);
        return;
    }
    std::vector<QByteArray> storage;
    storage.reserve(size_t(arguments.size()) + 1);
    storage.push_back(program.toLocal8Bit());
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    // The pointers are taken once storage is complete, and it outlives the spawn, so they stay
    // valid.
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The copies on descriptors 1 and 2 are not close-on-exec, so the tool keeps them while the
    // original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the read ends would never report end of file.
    CloseFd(out[1]);
    CloseFd(err[1]);
    if (rc != 0) {
        CloseFd(out[0]);
        CloseFd(err[0]);
        return;
    }
    m_pid = pid;
    m_outFd = out[0];
    m_errFd = err[0];
    ::fcntl(m_outFd, F_SETFL, ::fcntl(m_outFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_errFd, F_SETFL, ::fcntl(m_errFd, F_GETFL) | O_NONBLOCK);
}

bool CToolProcess::waitForFinished(int msecs)
{
    if (m_pid <= 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    // Both pipes are read as they fill: a tool blocked on a full stderr would never close stdout.
    while (m_outFd >= 0 || m_errFd >= 0) {
        pollfd fds[2];
        int count = 0;
        for (int fd : {m_outFd, m_errFd})
            if (fd >= 0)
                fds[count++] = pollfd {fd, POLLIN, 0};
        const int ready = ::poll(fds, nfds_t(count), RemainingMs(clock, msecs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        // The pid and the pipes are kept, so a later call can go on waiting.
        if (ready == 0)
            return false;
        for (int i = 0; i < count; ++i) {
            // POLLHUP counts as well: the read then finds the remaining data or end of file.
            if (fds[i].revents == 0)
                continue;
            const bool isOut = fds[i].fd == m_outFd;
            if (!Drain(fds[i].fd, isOut ? m_out : m_err))
                CloseFd(isOut ? m_outFd : m_errFd);
        }
    }
    // The outputs are closed; the tool is ending, or handed them to a child of its own and lives on.
    for (;;) {
        int status = 0;
        // Polled without blocking, so the time limit holds for a tool that closed its outputs and
        // runs on.
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        // There is no child left to reap, so the pid is dropped before the destructor could signal
        // it.
        if (done < 0 && errno != EINTR) {
            m_pid = -1;
            return false;
        }
        if (msecs >= 0 && clock.elapsed() >= msecs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

QByteArray CToolProcess::readAllStandardOutput()
{
    return std::exchange(m_out, QByteArray());
}

QByteArray CToolProcess::readAllStandardError()
{
    return std::exchange(m_err, QByteArray());
}
