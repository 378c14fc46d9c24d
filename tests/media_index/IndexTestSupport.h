#pragma once
// The user's data folder of these tests lies in a fresh temporary folder, and the engine is
// registered with the component factory.
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <thread>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "components/editengine/EditEngineRegistration.h"

class IndexTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        static const bool registered = RegisterEditEngineComponent();
        (void)registered;
        QDir().mkpath(MediaDir());
    }
    QString MediaDir() const { return m_dir.filePath(QStringLiteral("media")); }
    // A copy of a fixture in the media folder (write-protected copies would keep the index out).
    QString CopyFixture(const QString& name, const QString& as = QString())
    {
        const QString target = MediaDir() + u'/' + (as.isEmpty() ? name : as);
        EXPECT_TRUE(QFile::copy(FixturePath(name), target));
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    QTemporaryDir m_dir;
};
