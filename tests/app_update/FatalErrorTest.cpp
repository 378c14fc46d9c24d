#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct FatalRow {
    const char* mode;
    const char* reason;
    const char* frame;  // a function of the helper that must be named on the stack
    bool logged;        // a signal's report goes to the log; a pure call writes nothing to disk
    const char* box;    // what the box shown on the UI thread says on standard error, or ""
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
    EXPECT_TRUE(err.contains(QByteArray("Procedure: ") + GetParam().frame + ", File: <unknown>, Line: <unknown>\n"))
        << err.toStdString();
    EXPECT_FALSE(err.contains("static destructor ran")) << err.toStdString();
    EXPECT_EQ(err.contains(QByteArray("box: ") + GetParam().box), *GetParam().box != 0) << err.toStdString();
    if (*GetParam().box) {
        // The box shows the frames.
        const QByteArray shown = err.mid(err.indexOf("box: "));
        EXPECT_TRUE(shown.contains(QByteArray("Procedure: ") + GetParam().frame)) << shown.toStdString();
    }

    QFile log(logDir.filePath(QStringLiteral("fatal.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_EQ(text.contains(QByteArray("Fatal error: ") + GetParam().reason), GetParam().logged) << text.toStdString();
    EXPECT_EQ(text.contains(GetParam().frame), GetParam().logged) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Failures, FatalErrorTest,
    ::testing::Values(FatalRow {"purecall", "pure virtual function call", "CallHookDuringConstruction(PureBase*)", false, ""},
        FatalRow {"purecall-ui", "pure virtual function call", "CallHookDuringConstruction(PureBase*)", false, "StackTrace"},
        FatalRow {"segv", "segmentation fault", "DereferenceNull(int volatile*)", true, ""}),
    [](const auto& info) {
        std::string name = info.param.mode;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

} // namespace
