#include "Fixtures.h"

#include <cctype>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

QString FixtureDir()
{
    const QByteArray env = qgetenv("VANTOREL_FIXTURE_DIR");
    return env.isEmpty() ? QString::fromUtf8(VANTOREL_FIXTURE_DIR) : QString::fromLocal8Bit(env);
}

QString FixturePath(const QString& name)
{
    return FixtureDir() + QLatin1Char('/') + name;
}

bool FixtureExists(const QString& name)
{
    return QFileInfo(FixturePath(name)).isFile();
}

void UseTestHome()
{
    static const char kMarker[] = "VANTOREL_TEST_HOME";
    if (qEnvironmentVariableIsSet(kMarker))
        return;
    static QTemporaryDir home;
    if (!home.isValid())
        return;
    const QDir dir(home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, dir.filePath(QString::fromLatin1(name)).toLocal8Bit());
    // Tests run side by side: the single-instance socket, the engine's temporary files and
    // anything written under the home stay with this process. The runtime folder must be the
    // user's alone, or the program refuses it.
    for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "TMPDIR"}) {
        const QString folder = dir.filePath(QString::fromLatin1(name));
        if (!QDir().mkpath(folder))
            continue;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, folder.toLocal8Bit());
    }
    qputenv(kMarker, home.path().toLocal8Bit());
}

std::string TestNameOf(std::string fixture)
{
    for (char& c : fixture)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return fixture;
}
