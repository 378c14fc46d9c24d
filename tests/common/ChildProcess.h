#pragma once
// The environment for the test program started again as a later start of the program. A run
// split into shards must not split the child: the shard it would inherit may hold none of the
// cases it is asked to run.
#include <QProcessEnvironment>

inline QProcessEnvironment TestChildEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}
