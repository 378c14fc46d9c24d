// Writes the backup of a marked project as a running instance does, says "ready" and waits to
// be killed.
#include <QCoreApplication>
#include <cstdio>
#include <thread>

#include "BackupMarkers.h"
#include "project/ProjectBackups.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const QString folder = GetBackupFolder(&error);
    CBackupInstanceLock lock;
    CBackupWriter writer;
    if (folder.isEmpty() || !lock.Acquire(folder, &error) || !writer.Write(folder, QStringLiteral("Report.ssp"), MarkedProject(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
