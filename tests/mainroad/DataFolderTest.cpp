// Where the preference file goes when the user closes the preferences window: beside an
// installed program a "Data" folder two levels up is someone else's (/usr/bin's is /Data), and
// only a program folder marked portable keeps its preferences there.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "MainWindowDriver.h"
#include "app/FrameCommands.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

struct DataFolderCase {
    const char* name;
    bool marked;  // the program folder holds the portable marker
};

class DataFolder : public ::testing::TestWithParam<DataFolderCase> {
protected:
    void TearDown() override
    {
        if (theApp.GetMainFrame())
            theApp.ExitInstance();
        SetModalDialogHook(nullptr);
    }
    QStringList m_Boxes;
};

TEST_P(DataFolder, ThePreferenceFileGoesBesideAMarkedProgramOnly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // An installed program's folder, with a "Data" folder where "../../Data" reaches.
    const QString program = home.filePath(QStringLiteral("root/usr/lib/vantorel"));
    const QString portable = home.filePath(QStringLiteral("root/usr/Data"));
    ASSERT_TRUE(QDir().mkpath(program));
    ASSERT_TRUE(QDir().mkpath(portable));
    if (GetParam().marked) {
        QFile marker(program + QStringLiteral("/portable"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    mainroad::AnswerBoxesKeepingTexts(m_Boxes);
    ASSERT_TRUE(mainroad::StartProgram(home, {}, {}, program));

    ASSERT_TRUE(mainroad::ChooseFromMenu(kToolsMenu, ID_PREFERENCES));
    CPreferencesDialog* window = mainroad::View().Options().GetPreferences();
    ASSERT_TRUE(window && QTest::qWaitFor([window] { return window->isVisible(); }, 5000));
    CWnd* close = window->GetDlgItem(IDCANCEL);
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_FALSE(window->isVisible());

    const QString userFile = home.filePath(QStringLiteral("XDG_DATA_HOME/Tesmark/Lumett Ruruz Ovidezuv/config.xml"));
    const QString portableFile = portable + QStringLiteral("/config.xml");
    EXPECT_EQ(QFile::exists(portableFile), GetParam().marked);
    EXPECT_EQ(QFile::exists(userFile), !GetParam().marked);
    EXPECT_TRUE(m_Boxes.isEmpty()) << m_Boxes.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(, DataFolder,
                         ::testing::Values(DataFolderCase {"Installed", false}, DataFolderCase {"MarkedPortable", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
