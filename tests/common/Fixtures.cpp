#include "Fixtures.h"

#include <QFileInfo>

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
