// Fails on purpose, for the fatal-error report's test:
//   fatal_error_helper purecall|purecall-ui|segv LOGFOLDER
// purecall-ui makes the call on the UI thread of an application; the box that comes up is
// named on standard error and closed.
// A static object's destructor prints a line: it must never appear.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QTimer>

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
    if (std::strcmp(argv[1], "purecall-ui") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QTimer::singleShot(0, [] {
            // Runs inside the box's own loop.
            QTimer::singleShot(0, [] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box)
                    return;
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                std::fprintf(stderr, "box: %s\n%s\n", box->windowTitle().toLocal8Bit().constData(),
                             label ? label->text().toLocal8Bit().constData() : "");
                box->close();
            });
            PureDerived object;
            object.Hook();
        });
        return app.exec();
    }
    if (std::strcmp(argv[1], "purecall") == 0) {
        PureDerived object;
        object.Hook();
    } else if (std::strcmp(argv[1], "segv") == 0) {
        DereferenceNull(nullptr);
    }
    return 0;
}
