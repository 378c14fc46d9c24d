#pragma once
// Every test gets its own user configuration folder, so the registry starts empty.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "platform/registry/RegistryStore.h"

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        registry::Reset();
    }
    void TearDown() override { registry::Reset(); }

    QString FilePath(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    // A preference file with nothing in it yet, as the preferences export makes it: the
    // settings mirror writes only below its "preferences" element.
    QString PreferenceFile(const char* name) const
    {
        const QString path = FilePath(name);
        WriteAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences/>\n");
        return path;
    }

    static QByteArray ReadAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void WriteAll(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
};
