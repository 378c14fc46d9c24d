// Fails on purpose, for the fatal-error report's test:
//   fatal_error_helper purecall|segv LOGFOLDER
// A static object's destructor prints a line: it must never appear.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/FatalErrorReport.h"
#include "core/Logger.h"

struct DestructorWitness {
    ~DestructorWitness() { std::fprintf(stderr, "static destructor ran\n"); }
} g_Witness;

struct PureBase {
    PureBase();
    virtual ~PureBase() = default;
    virtual void Hook() = 0;
};

// Out of line, so the call goes through the object under construction's vtable.
__attribute__((noinline)) void CallHookDuringConstruction(PureBase* object)
{
    object->Hook();
    asm volatile("" ::: "memory");  // no tail call: this frame stays on the stack
}

__attribute__((noinline)) PureBase::PureBase()
{
    CallHookDuringConstruction(this);
}

struct PureDerived : PureBase {
    void Hook() override {}
};

__attribute__((noinline)) void DereferenceNull(volatile int* p)
{
    *p = 1;
}

int main(int argc, char** argv)
{
    InstallFatalErrorHandlers();
    if (argc < 3)
        return 2;
    g_Logger.m_bEnabled = TRUE;
    g_Logger.CreateLog(QString::fromLocal8Bit(argv[2]), QStringLiteral("fatal.log"), true);
    if (std::strcmp(argv[1], "purecall") == 0) {
        PureDerived object;
        object.Hook();
    } else if (std::strcmp(argv[1], "segv") == 0) {
        DereferenceNull(nullptr);
    }
    return 0;
}
