// "Show in folder" asks the file manager on the session bus and opens the folder when none
// answers. A private bus daemon stands in for the desktop's.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "platform/shell/ShellOpen.h"

namespace {

// Answers ShowItems as a file manager does and records what it was asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves other calls to Qt as unhandled. Returning true sends nothing by
    // itself, so the reply must be sent here or the caller would wait for its time-out.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        shown << message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
};

}  // namespace

TEST(ShowItems, TheFileManagerOnTheBusIsAskedAndTheFolderOpensWhenNoneAnswers)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QProcess bus;
    // With --nofork the daemon stays this process's child, so the kill at the end reaches it;
    // --print-address puts the address on the first output line.
    bus.start(daemon, {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    // Set before the first call under test, so that its session bus is the private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QTemporaryDir dir;
    const QString file = dir.filePath("a \"quoted\" -name.mp4");
    QFile(file).open(QIODevice::WriteOnly);
    QList<QUrl> opened;
    SetShellOpenHook([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    SetShellShowItemsThroughBus(true);

    {
        // A named connection of its own keeps the fake apart from the connection of the code under
        // test.
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromLatin1(address), "fake-file-manager");
        ASSERT_TRUE(service.isConnected());
        FakeFileManager manager;
        // The object comes before the service name, so that nobody finds the name with nothing
        // behind it.
        ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
        ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));
        ASSERT_TRUE(ShowFileInFileManager(file));
        QElapsedTimer wait;
        wait.start();
        // qWait runs the event loop, which the fake needs to receive the call on this same thread.
        while (manager.shown.isEmpty() && wait.elapsed() < 30000)
            QTest::qWait(10);
        EXPECT_EQ(manager.shown, QStringList{QUrl::fromLocalFile(file).toString()});
        // Gives a wrongly opened folder time to show up before its absence is checked.
        QTest::qWait(50);
        EXPECT_TRUE(opened.isEmpty());  // it answered: no folder window as well
        // Name and object are withdrawn while the manager is still alive.
        service.unregisterService("org.freedesktop.FileManager1");
        service.unregisterObject("/org/freedesktop/FileManager1");
    }
    QDBusConnection::disconnectFromBus("fake-file-manager");

    // Nobody answers now: the folder opens instead.
    ASSERT_TRUE(ShowFileInFileManager(file));
    QElapsedTimer wait;
    wait.start();
    while (opened.isEmpty() && wait.elapsed() < 30000)
        QTest::qWait(10);
    // Exactly one entry: the fallback runs once, and the first call added none.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.path()));

    SetShellShowItemsThroughBus(false);
    SetShellOpenHook(nullptr);
    bus.kill();
    bus.waitForFinished();
}
