/*
 * Opens addresses, files and folders with the desktop's programs, shows files in the file manager
 * and starts programs. Addresses, files and folders are checked first and then meet in OpenUrl,
 * where a hook may stand in for Qt. Showing files asks the file manager over the session bus and
 * falls back to opening a folder. That request is asynchronous, so a failure after the return is
 * reported by callback.
 */
#include "ShellOpen.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace {

ShellOpenHook& OpenHook()
{
    static ShellOpenHook hook;
    return hook;
}

ShellStartHook& StartHook()
{
    static ShellStartHook hook;
    return hook;
}

bool OpenUrl(const QUrl& url)
{
    if (OpenHook())
        return OpenHook()(url);
    return QDesktopServices::openUrl(url);
}

bool& BusInTests()
{
    // While this is off, an installed open hook receives the folder and the bus is not used.
    static bool on = false;
    return on;
}

bool ShowItemsThroughBusInTests()
{
    return BusInTests();
}

} // namespace

void SetShellShowItemsThroughBus(bool on)
{
    BusInTests() = on;
}

void SetShellOpenHook(ShellOpenHook hook)
{
    OpenHook() = std::move(hook);
}

void SetShellStartHook(ShellStartHook hook)
{
    StartHook() = std::move(hook);
}

bool OpenWebUrl(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // Only these schemes and mailto pass, so a file address or a bare host name is refused. A
    // mailto address has no host, hence the host test only here.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty())
            return false;
    } else if (scheme != QLatin1String("mailto")) {
        return false;
    }
    return OpenUrl(url);
}

bool OpenFileWithDefaultProgram(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return false;
    return OpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool OpenFolderInFileManager(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return false;
    return OpenUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool ShowFileInFileManager(const QString& path, std::function<void()> failed)
{
    return ShowFilesInFileManager(QStringList {path}, std::move(failed));
}

bool ShowFilesInFileManager(const QStringList& paths, std::function<void()> failed)
{
    QStringList uris;
    QString folder;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Missing paths are skipped, and the first existing one decides the folder for the
        // fallback.
        if (path.isEmpty() || !info.exists())
            continue;
        if (folder.isEmpty())
            folder = info.absolutePath();
        uris << QUrl::fromLocalFile(info.absoluteFilePath()).toString();
    }
    if (uris.isEmpty())
        return false;
    // The file manager's desktop interface selects the files; without one, the first one's
    // folder opens.
    if (OpenHook() && !ShowItemsThroughBusInTests())
        return OpenFolderInFileManager(folder);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return OpenFolderInFileManager(folder);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    // Waits at most 5000 ms for the reply without blocking. The finished signal needs a running
    // event loop, and the watcher deletes itself there.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder, failed = std::move(failed)](QDBusPendingCallWatcher* w) {
        // The order matters: the folder is tried only after a bus error, and failed runs only when
        // that did not open either. When this function itself returns false, failed is not called.
        if (w->isError() && !OpenFolderInFileManager(folder) && failed)
            failed();
        w->deleteLater();
    });
    return true;
}

bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    if (program.isEmpty())
        return false;
    // The hook is not given the working folder.
    if (StartHook())
        return StartHook()(program, arguments);
    // The detached program goes on running after this one ends; the result only tells whether it
    // started.
    return QProcess::startDetached(program, arguments, workingFolder);
}
