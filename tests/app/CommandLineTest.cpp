/*
 * Checks how an argument list becomes a file name, a configuration file, a settings folder and
 * flag bits. A table of cases runs through one parameterised test, which compares all four results
 * each time. Two further tests cover the record the application object keeps and the list of files
 * picked out for a program that is already running.
 */
#include <gtest/gtest.h>

#include "app/AppCommandLine.h"
#include "app/VantorelApp.h"

namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct CmdCase {
    const char* name;
    std::vector<const char*> args; // after the program
    const char* file;
    const char* config;
    const char* settingsDir;
    DWORD flags;
};

class CommandLineCases : public ::testing::TestWithParam<CmdCase> {};

TEST_P(CommandLineCases, Parses)
{
    const CmdCase& c = GetParam();
    // The first entry is the program. It starts with a slash and yet must give neither file nor
    // flag, which the case without arguments shows.
    QStringList args {QStringLiteral("/usr/bin/vantorel")};
    for (const char* a : c.args)
        args << QString::fromUtf8(a);
    const CAppCommandLine cmd = ParseAppCommandLine(args);
    EXPECT_EQ(cmd.m_strFileName, QString::fromUtf8(c.file));
    EXPECT_EQ(cmd.m_strConfigFile, QString::fromUtf8(c.config));
    EXPECT_EQ(cmd.m_strSettingsDir, QString::fromUtf8(c.settingsDir));
    // Compares the whole word, so an unexpected extra bit fails as well as a missing one.
    EXPECT_EQ(cmd.m_dwFlags, c.flags);
}

// An unknown switch takes no value: "-Config" differs in case, so "a.xml" after it becomes the
// file. A known one takes the next argument even if it looks like a switch. The five switches of
// AllFlags give 0x8F, which has five bits set.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineCases,
    ::testing::Values(
        CmdCase {"Nothing", {}, "", "", "", 0},
        CmdCase {"ConfigThenFile", {"-config", "a.xml", "b.avi"}, "b.avi", "a.xml", "", 0},
        CmdCase {"SlashNoHistory", {"/nohistory", "x.avi"}, "x.avi", "", "", CMDLINE_NO_HISTORY},
        CmdCase {"SwitchCaseMatters", {"-Config", "a.xml"}, "a.xml", "", "", 0},
        CmdCase {"LastBareArgumentWins", {"one.avi", "two.avi"}, "two.avi", "", "", 0},
        CmdCase {"ConfigLastHasNoValue", {"x.avi", "-config"}, "x.avi", "", "", 0},
        CmdCase {"SettingsDirTakesNext", {"-settingsdir", "/tmp/s", "-loadjlist"}, "", "", "/tmp/s", CMDLINE_LOAD_JLIST},
        CmdCase {"AllFlags", {"-openjoinwnd", "/idxmpegsfolder", "-saveprojectas", "-loadjlist", "-nohistory"}, "", "", "",
                 0x8F},
        CmdCase {"UnknownSwitchTakesNothing", {"-bogus", "f.avi"}, "f.avi", "", "", 0},
        CmdCase {"AbsolutePathIsAFile", {"-nohistory", "/home/u/video.avi"}, "/home/u/video.avi", "", "",
                 CMDLINE_NO_HISTORY},
        CmdCase {"ConfigValueMayLookLikeASwitch", {"-config", "-nohistory"}, "", "-nohistory", "", 0},
        CmdCase {"NewInstanceOnAFile", {"-newinstance", "/tmp/copy.pp"}, "/tmp/copy.pp", "", "", CMDLINE_NEW_INSTANCE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, AppKeepsRecordAndFlagBits)
{
    CVantorelAppApp app;
    app.ParseCommandLine({QStringLiteral("prog"), QStringLiteral("-nohistory"), QStringLiteral("-openjoinwnd"),
                          QStringLiteral("x.avi")});
    // Taken before the flags change, so the last checks can show that it keeps its old bits.
    CAppCommandLine copy = app.GetCommandLineInfo();
    EXPECT_EQ(copy.m_dwFlags, CMDLINE_NO_HISTORY | CMDLINE_OPEN_JOIN_WND);
    // The first open clears "nohistory"; the other bits stay.
    app.SetCommandLineFlag(CMDLINE_NO_HISTORY, false);
    EXPECT_EQ(app.GetCommandLineInfo().m_dwFlags, CMDLINE_OPEN_JOIN_WND);
    // Setting a bit must add to those already there, not replace them.
    app.SetCommandLineFlag(CMDLINE_LOAD_JLIST, true);
    EXPECT_EQ(app.GetCommandLineInfo().m_dwFlags, CMDLINE_OPEN_JOIN_WND | CMDLINE_LOAD_JLIST);
    // A copy is a copy.
    EXPECT_EQ(copy.m_dwFlags, CMDLINE_NO_HISTORY | CMDLINE_OPEN_JOIN_WND);
    EXPECT_EQ(copy.m_strFileName, QStringLiteral("x.avi"));
}

TEST(CommandLine, FilesHandedToARunningProgramLeaveSwitchesAndTheirValuesOut)
{
    // "/tmp/c.xml" and "/tmp/s" drop out as values of the switches before them, "/nohistory" as a
    // switch. "/media/-x.ts" stays, as a dash inside a path makes no switch, and the last
    // "-config" has no value to take.
    const QStringList args {QStringLiteral("prog"), QStringLiteral("/media/a.mp4"), QStringLiteral("-config"),
        QStringLiteral("/tmp/c.xml"), QStringLiteral("/nohistory"), QStringLiteral("b.mkv"), QStringLiteral("/settingsdir"),
        QStringLiteral("/tmp/s"), QStringLiteral("/media/-x.ts"), QStringLiteral("-config")};
    EXPECT_EQ(CommandLineFiles(args),
        (QStringList {QStringLiteral("/media/a.mp4"), QStringLiteral("b.mkv"), QStringLiteral("/media/-x.ts")}));
    // The program's own name is not a file to hand over.
    EXPECT_TRUE(CommandLineFiles({QStringLiteral("prog")}).isEmpty());
}

} // namespace
