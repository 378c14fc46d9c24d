#pragma once
#include <QString>

#include <string>

// Generated media fixtures (scripts/gen-fixtures.sh) live in the build tree.
QString FixtureDir();
// Full path of a fixture by file name; the test is skipped by the caller when it is missing.
QString FixturePath(const QString& name);
bool FixtureExists(const QString& name);

// Every test process keeps its settings, data and caches (backups, recent files, indexes), its
// home, runtime folder (the single-instance socket) and temporary files in a folder of its own,
// never in the user's nor another test's. A child the test starts inherits the folder with the
// environment.
void UseTestHome();

// A fixture's file name as a test's name: every character that is not a letter or digit becomes '_'.
std::string TestNameOf(std::string fixture);

#define VANTOREL_REQUIRE_FIXTURE(name)                                                  \
    do {                                                                                \
        if (!FixtureExists(name))                                                       \
            GTEST_SKIP() << "fixture missing (run scripts/gen-fixtures.sh): " << qPrintable(QString(name)); \
    } while (0)
