// Tools > Enable Logs hands the engine the log folder while logging is on, and nothing once off.
#include <QTemporaryDir>
#include <QTest>
#include <utility>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "MainWindowFixture.h"
#include "components/editengine/EditEngineIds.h"
#include "core/Logger.h"
#include "platform/com/Variant.h"
#include "saving/EngineConnection.h"
#include "workspace/ViewTools.h"

namespace {

class EngineWorkFolder : public MainWindowTest {
protected:
    static QString EngineFolder()
    {
        CVariant value;
        IModuleConfig* config = Parts() && Parts()->Saving().Engine() ? Parts()->Saving().Engine()->Config() : nullptr;
        if (!config || FAILED(config->GetValue(&EEP_WorkFolder, &value)))
            return QStringLiteral("<unreadable>");
        return value.AsString();
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_logs.isValid());
        m_oldLogs = std::exchange(View().GetTools().m_strLogFolder, m_logs.path());
    }
    void TearDown() override
    {
        if (g_Logger.m_bEnabled) {
            ChooseFromMenu(5, ID_ENABLE_LOGS);
            EXPECT_TRUE(QTest::qWaitFor([] { return !g_Logger.m_bEnabled; }, 5000)) << "the logs stayed on";
        }
        View().GetTools().m_strLogFolder = m_oldLogs;
        MainWindowTest::TearDown();
    }
    QTemporaryDir m_logs;
    QString m_oldLogs;
};

} // namespace

TEST_F(EngineWorkFolder, FollowsTheLogSwitch)
{
    ASSERT_TRUE(Parts() && Parts()->Saving().Engine() && Parts()->Saving().Engine()->HasEngine());
    const bool wasOn = g_Logger.m_bEnabled;
    const QString logs = QFileInfo(View().GetTools().m_strLogFolder).absoluteFilePath();
    ASSERT_FALSE(logs.isEmpty());
    // Two switches from either state: one of them turns logging on, the other off.
    for (int i = 0; i < 2; ++i) {
        const bool before = g_Logger.m_bEnabled;
        ASSERT_TRUE(ChooseFromMenu(5, ID_ENABLE_LOGS));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(g_Logger.m_bEnabled) != before; }, 5000)) << "the item switched nothing";
        if (g_Logger.m_bEnabled)
            EXPECT_EQ(QDir::cleanPath(EngineFolder()), QDir::cleanPath(logs)) << "logging on";
        else
            EXPECT_EQ(EngineFolder(), QString()) << "logging off";
    }
    EXPECT_EQ(bool(g_Logger.m_bEnabled), wasOn);
}
