#include "FatalErrorReport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <algorithm>

#include "core/Logger.h"

namespace {

constexpr int kMaxFrames = 64;
constexpr size_t kReportSize = 65535;
char g_Report[kReportSize];          // no allocation while the process is failing
char g_DemangleBuffer[4096];
volatile std::sig_atomic_t g_Reporting = 0;

void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "segmentation fault (SIGSEGV)";
    case SIGBUS: return "bus error (SIGBUS)";
    case SIGILL: return "illegal instruction (SIGILL)";
    case SIGFPE: return "arithmetic error (SIGFPE)";
    case SIGABRT: return "abort (SIGABRT)";
    default: return "fatal signal";
    }
}

void OnFatalSignal(int sig)
{
    // A second failure while reporting ends the process with the default action.
    if (g_Reporting) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    ShowStackTrace(SignalName(sig), true);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

size_t FormatStackTrace(char* buffer, size_t size, int skipFrames)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    size_t used = 0;
    for (int i = skipFrames; i < count; ++i) {
        Dl_info info {};
        const char* name = "<unknown>";
        if (::dladdr(frames[i], &info) != 0) {
            if (info.dli_sname) {
                size_t length = sizeof g_DemangleBuffer;
                int status = -1;
                // With a buffer large enough the demangler writes in place.
                char* demangled = abi::__cxa_demangle(info.dli_sname, g_DemangleBuffer, &length, &status);
                name = status == 0 && demangled == g_DemangleBuffer ? g_DemangleBuffer : info.dli_sname;
            }
        }
        // No reader of the debug line tables here: the file and line stay unknown.
        char line[16384];
        const int n = info.dli_sname ? std::snprintf(line, sizeof line, "Procedure: %s, File: <unknown>, Line: <unknown>\n", name)
                                     : std::snprintf(line, sizeof line, "Procedure: <unknown>, File: <unknown>, Line: <unknown>\n");
        if (n <= 0)
            continue;
        // What does not fit is cut; the buffer always ends with its terminator.
        const size_t take = std::min(static_cast<size_t>(n), std::min(sizeof line - 1, size - 1 - used));
        std::memcpy(buffer + used, line, take);
        used += take;
        buffer[used] = '\0';
        if (used + 1 >= size)
            break;
    }
    return used;
}

void ShowStackTrace(const char* reason, bool toLog)
{
    g_Reporting = 1;
    char header[512];
    const int h = std::snprintf(header, sizeof header, "Fatal error: %s\nStackTrace:\n", reason);
    const size_t length = FormatStackTrace(g_Report, kReportSize, 1);
    WriteAll(STDERR_FILENO, header, h > 0 ? static_cast<size_t>(h) : 0);
    WriteAll(STDERR_FILENO, g_Report, length);
    if (!toLog)
        return;
    // The log takes a lock that a failed thread may hold: an alarm ends a report that hangs.
    ::alarm(5);
    g_Logger.Write(header).Write(g_Report);
    ::alarm(0);
}

void OnPureCall()
{
    // Nothing goes to disk; the frames are shown in a plain box when the call came on the
    // UI thread (no other thread may show a window).
    ShowStackTrace("pure virtual function call", false);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app && QThread::currentThread() == app->thread()) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("StackTrace"), QString::fromLocal8Bit(g_Report), QMessageBox::Ok);
        box.exec();
    }
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// The runtime calls this for a call through a pure virtual slot.
extern "C" void __cxa_pure_virtual()
{
    OnPureCall();
}

void InstallFatalErrorHandlers()
{
    // Keep the trace's first backtrace() from loading the unwinder inside a signal handler.
    void* warm[1];
    ::backtrace(warm, 1);
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(sig, &action, nullptr);
}
