#include "FatalErrorReport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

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
    ShowStackTrace(SignalName(sig));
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
        const char* module = "<unknown>";
        uintptr_t offset = 0;
        if (::dladdr(frames[i], &info) != 0) {
            if (info.dli_fname)
                module = info.dli_fname;
            if (info.dli_sname) {
                size_t length = sizeof g_DemangleBuffer;
                int status = -1;
                // With a buffer large enough the demangler writes in place.
                char* demangled = abi::__cxa_demangle(info.dli_sname, g_DemangleBuffer, &length, &status);
                name = status == 0 && demangled == g_DemangleBuffer ? g_DemangleBuffer : info.dli_sname;
                offset = reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(info.dli_saddr);
            } else if (info.dli_fbase) {
                offset = reinterpret_cast<uintptr_t>(frames[i]) - reinterpret_cast<uintptr_t>(info.dli_fbase);
            }
        }
        char line[16384];
        const int n = info.dli_sname
            ? std::snprintf(line, sizeof line, "#%d %s+0x%lx (%s)\n", i - skipFrames, name, static_cast<unsigned long>(offset), module)
            : std::snprintf(line, sizeof line, "#%d <unknown> (%s+0x%lx)\n", i - skipFrames, module, static_cast<unsigned long>(offset));
        if (n <= 0 || used + static_cast<size_t>(n) >= size)
            break;
        std::memcpy(buffer + used, line, static_cast<size_t>(n));
        used += static_cast<size_t>(n);
        buffer[used] = '\0';
    }
    return used;
}

void ShowStackTrace(const char* reason)
{
    g_Reporting = 1;
    char header[512];
    const int h = std::snprintf(header, sizeof header, "Fatal error: %s\nStackTrace:\n", reason);
    const size_t length = FormatStackTrace(g_Report, kReportSize, 1);
    WriteAll(STDERR_FILENO, header, h > 0 ? static_cast<size_t>(h) : 0);
    WriteAll(STDERR_FILENO, g_Report, length);
    // The log takes a lock that a failed thread may hold: an alarm ends a report that hangs.
    ::alarm(5);
    g_Logger.Write(header).Write(g_Report);
    ::alarm(0);
}

void OnPureCall()
{
    ShowStackTrace("pure virtual function call");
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
