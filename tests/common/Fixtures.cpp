#include "Fixtures.h"

#include <cctype>

#include <QDir>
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
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home.path()).filePath(QString::fromLatin1(name)).toLocal8Bit());
    qputenv(kMarker, home.path().toLocal8Bit());
}

std::string TestNameOf(std::string fixture)
{
    for (char& c : fixture)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return fixture;
}
