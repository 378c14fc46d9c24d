// The recovery offer at start-up with three backups left by ended runs (a project, a task list
// and a temporary project named by a GUID): recovery_gallery OUT.png
#include <QApplication>
#include <QTimer>

#include "dialogs/ProjectFilesRecovery.h"
#include "platform/win/ProgramFonts.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("recovery.png");
    CDialogProjectFilesRecovery dialog;
    dialog.SetBackupFiles({QStringLiteral("/backup/Holiday trip_4242.ssp"), QStringLiteral("/backup/Last_Project_4242.xtl"),
                           QStringLiteral("/backup/{0C1D2E3F-4A5B-6C7D-8E9F-A0B1C2D3E4F5}_977.ssp")});
    dialog.CreateModeless();
    dialog.show();
    int code = 1;
    QTimer::singleShot(300, [&] {
        code = dialog.grab().save(out) ? 0 : 1;
        QCoreApplication::exit(0);
    });
    app.exec();
    return code;
}
