#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct FatalRow {
    const char* mode;
    const char* reason;
    const char* frame;  // a function of the helper that must be named on the stack
};

class FatalErrorTest : public ::testing::TestWithParam<FatalRow> {};

TEST_P(FatalErrorTest, ReportsTheStackAndEndsWithFailureAtOnce)
{
    QTemporaryDir logDir;
    QProcess helper;
    helper.start(QStringLiteral(FATAL_ERROR_HELPER), {QString::fromLatin1(GetParam().mode), logDir.path()});
    ASSERT_TRUE(helper.waitForFinished(10000));
    const QByteArray err = helper.readAllStandardError();
    // Failure, never a clean exit: killed by the signal, or a non-zero status.
    EXPECT_TRUE(helper.exitStatus() == QProcess::CrashExit || helper.exitCode() != 0) << err.toStdString();
    EXPECT_TRUE(err.contains(QByteArray("Fatal error: ") + GetParam().reason)) << err.toStdString();
    EXPECT_TRUE(err.contains(GetParam().frame)) << err.toStdString();
    EXPECT_FALSE(err.contains("static destructor ran")) << err.toStdString();

    QFile log(logDir.filePath(QStringLiteral("fatal.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains(QByteArray("Fatal error: ") + GetParam().reason)) << text.toStdString();
    EXPECT_TRUE(text.contains(GetParam().frame)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Failures, FatalErrorTest,
    ::testing::Values(FatalRow {"purecall", "pure virtual function call", "CallHookDuringConstruction(PureBase*)"},
        FatalRow {"segv", "segmentation fault", "DereferenceNull(int volatile*)"}),
    [](const auto& info) { return std::string(info.param.mode); });

} // namespace
