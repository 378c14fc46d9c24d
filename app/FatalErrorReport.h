#pragma once
// The report of a fatal error: a pure virtual call or a fatal signal (segmentation fault, bus
// error, illegal instruction, arithmetic error, abort). The calling thread's stack, with the
// function names, goes to standard error; a pure call on the UI thread also shows it in a box
// titled "StackTrace" and writes nothing to disk, a signal's report goes to the program log.
// The process then ends at once with a failure status: no exit handlers, no static
// destructors, no settings saved from a broken object graph.
#include <cstddef>

// Installs the signal handlers. The pure-call handler is always in place.
void InstallFatalErrorHandlers();

// The pure-call handler: reports and aborts; never returns.
[[noreturn]] void OnPureCall();

// Writes "Fatal error: <reason>" and the current stack to standard error, and to the log when
// toLog is set.
void ShowStackTrace(const char* reason, bool toLog);

// The stack of the calling thread, one "Procedure: <function>, File: <unknown>, Line:
// <unknown>" line per frame ("Procedure: <unknown>" without a symbol), into buffer (always
// terminated; text that does not fit is cut). Returns the text length.
size_t FormatStackTrace(char* buffer, size_t size, int skipFrames);
