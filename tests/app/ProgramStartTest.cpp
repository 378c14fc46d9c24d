// The program as its user starts it: the executable with a file on its command line, a second
// start that hands its file to the first, and a runtime folder that others can read. Each
// child runs on the offscreen platform with folders of its own.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

#include "Fixtures.h"

namespace {

// A loaded machine builds the first picture slowly; the bound only keeps a failure from hanging.
constexpr int kOpenBoundMs = 60000;

// Runs the real executable as child processes. They share one environment, so a second start looks
// in the same runtime folder as the first, while the user's own settings and any instance already
// running stay out of reach.
class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        m_Env = QProcessEnvironment::systemEnvironment();
        // Each variable points to a folder of its own name below m_Home.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
            const QString folder = m_Home.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QDir().mkpath(folder));
            // Owner access only, mode 0700, as a runtime folder is expected to have. One test
            // below loosens it on purpose.
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            m_Env.insert(QString::fromLatin1(name), folder);
        }
        m_Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void TearDown() override
    {
        // The program keeps running after it has opened a file, so it is ended here. Waiting for
        // the end keeps a child from still using the folders when m_Home deletes them.
        for (auto& p : m_Programs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }

    // Starts the program and keeps the process in m_Programs. The returned reference stays valid
    // when more programs start, because a growing vector moves the pointers and not the processes
    // they own. Without a folder the child inherits the current directory of the test.
    QProcess& Start(const QStringList& arguments, const QString& folder = QString())
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(m_Env);
        if (!folder.isEmpty())
            p->setWorkingDirectory(folder);
        p->start(QStringLiteral(VANTOREL_EXE), arguments);
        EXPECT_TRUE(p->waitForStarted(10000)) << p->errorString().toStdString();
        m_Programs.push_back(std::move(p));
        return *m_Programs.back();
    }

    // The program holds the file open (its player reads it) within the bound.
    static bool HoldsOpen(const QProcess& program, const QString& path, int boundMs = kOpenBoundMs)
    {
        // The links in /proc name the real file, so symbolic links in the fixture path must be
        // resolved before comparing.
        const QString target = QFileInfo(path).canonicalFilePath();
        const QString fds = QStringLiteral("/proc/%1/fd").arg(program.processId());
        // qWaitFor handles events between its tries, which also keeps program.state() up to date.
        return QTest::qWaitFor([&] {
            // A false here does not end the wait: for a program that has exited, the answer comes
            // when the bound runs out.
            if (program.state() != QProcess::Running)
                return false;
            // The folder is listed anew on each try, since the program opens and closes files
            // while it starts. QDir::System adds links that lead to no ordinary file, such as
            // those of pipes and sockets.
            for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::Files | QDir::System))
                if (fd.symLinkTarget() == target)
                    return true;
            return false;
        }, boundMs);
    }

    // Declared before m_Programs and so destroyed after it: the folders outlast the process
    // objects.
    QTemporaryDir m_Home;
    QProcessEnvironment m_Env;
    std::vector<std::unique_ptr<QProcess>> m_Programs;
};

TEST_F(ProgramStart, TheCommandLineFileOpensAndASecondStartHandsItsFileOver)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    // A name relative to the folder the program is started in.
    QProcess& first = Start({QStringLiteral("mp4_h264_2aac.mp4")}, FixtureDir());
    ASSERT_TRUE(HoldsOpen(first, FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))))
        << first.readAllStandardError().toStdString();

    // A full path, because this start has another working directory than the first.
    QProcess& second = Start({FixturePath(QStringLiteral("mkv_h264_aac.mkv"))});
    ASSERT_TRUE(second.waitForFinished(30000)) << "the second start did not end";
    // An exit code has a meaning only after a normal exit, so this is checked as well as the code.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    // Asked of the first program: the file must turn up in the process that was already running.
    EXPECT_TRUE(HoldsOpen(first, FixturePath(QStringLiteral("mkv_h264_aac.mkv"))))
        << "the running program did not open the handed file: " << first.readAllStandardError().toStdString();
}

TEST_F(ProgramStart, ARuntimeFolderOthersCanReadStillStartsAndSaysWhy)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString runtime = m_Env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // Full access for the owner plus read and enter for group and others makes mode 0755, the
    // number looked for in the error text below.
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                   QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                   QFileDevice::ReadOther | QFileDevice::ExeOther));
    QProcess& program = Start({FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))});
    ASSERT_TRUE(HoldsOpen(program, FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))))
        << "exit code " << program.exitCode() << ": " << program.readAllStandardError().toStdString();
    // The output is read once into a string because reading takes it out of the process buffer,
    // and three checks need it.
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("no hand-over")) && errors.contains(runtime) && errors.contains(QStringLiteral("0755")))
        << errors.toStdString();
    // The hand-over entry must not be created in a folder that others can enter.
    EXPECT_FALSE(QFile::exists(QDir(runtime).filePath(QStringLiteral("vantorel-instance"))));
}

} // namespace
