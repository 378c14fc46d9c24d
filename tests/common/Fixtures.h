#pragma once
#include <QString>

// Generated media fixtures (scripts/gen-fixtures.sh) live in the build tree.
QString FixtureDir();
// Full path of a fixture by file name; the test is skipped by the caller when it is missing.
QString FixturePath(const QString& name);
bool FixtureExists(const QString& name);

#define VANTOREL_REQUIRE_FIXTURE(name)                                                  \
    do {                                                                                \
        if (!FixtureExists(name))                                                       \
            GTEST_SKIP() << "fixture missing (run scripts/gen-fixtures.sh): " << qPrintable(QString(name)); \
    } while (0)
