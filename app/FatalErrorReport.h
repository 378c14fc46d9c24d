#pragma once
// The report of a fatal error: a pure virtual call or a fatal signal (segmentation fault, bus
// error, illegal instruction, arithmetic error, abort). The calling thread's stack, with the
// function names, goes to standard error and to the program log, and the process ends at once
// with a failure status: no exit handlers, no static destructors, no settings saved from a
// broken object graph.
#include <cstddef>

// Installs the signal handlers. The pure-call handler is always in place.
void InstallFatalErrorHandlers();

// The pure-call handler: reports and aborts; never returns.
[[noreturn]] void OnPureCall();

// Writes "Fatal error: <reason>" and the current stack to standard error and the log.
void ShowStackTrace(const char* reason);

// The stack of the calling thread, one "#n function (module+offset)" line per frame, into
// buffer (always terminated; lines that do not fit are dropped). Returns the text length.
size_t FormatStackTrace(char* buffer, size_t size, int skipFrames);
