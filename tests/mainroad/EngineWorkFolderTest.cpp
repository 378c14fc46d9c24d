// Tools > Enable Logs hands the engine the log folder while logging is on, and nothing once off;
// Clear Logs hands it again to the engine and to the preview's primary filter.
#include <QTemporaryDir>
#include <QTest>
#include <utility>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "components/filters/TimelineSource.h"
#include "player/MpegPlayer.h"
#include "workspace/PreviewSession.h"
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

// Fault: Clear Logs told the engine the reopened log's folder but not the preview player's own
// source, which kept the folder it was built with.
TEST_F(EngineWorkFolder, ClearLogsGivesTheFolderToThePreviewsSourceToo)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    ASSERT_FALSE(g_Logger.m_bEnabled);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    ASSERT_TRUE(QTest::qWaitFor(mainroad::VideoShown, 5000));
    // A cut fragment: playing goes through the kept fragments' timeline, its own source.
    MarkFragmentCut(25, 60);
    Key(Qt::Key_Space);
    const auto timelineSource = []() -> IModuleConfig* {
        const CMpegPlayerAdv* player = Parts()->Session().Player();
        if (!player || player->IsCreating() || player->GetFileType() != MFT_TIMELINES)
            return nullptr;
        IGraphBuilder* graph = player->Graph();
        ComPtr<IEnumFilters> filters;
        if (!graph || FAILED(graph->EnumFilters(filters.GetAddressOf())))
            return nullptr;
        for (IBaseFilter* f = nullptr; filters->Next(1, &f, nullptr) == S_OK;) {
            const ComPtr<IBaseFilter> held = ComPtr<IBaseFilter>::Attach(f);
            if (auto* source = dynamic_cast<CTimelineSource*>(f))
                return source;
        }
        return nullptr;
    };
    const auto folder = [&] {
        IModuleConfig* source = timelineSource();
        CVariant value;
        return source && SUCCEEDED(source->GetValue(&PARAM_WorkFolder, &value)) ? value.AsString() : QStringLiteral("<none>");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return timelineSource() != nullptr; }, 10000));
    EXPECT_EQ(folder(), QString()) << "built while logging was off";
    ASSERT_TRUE(ChooseFromMenu(5, ID_ENABLE_LOGS));
    ASSERT_TRUE(QTest::qWaitFor([] { return bool(g_Logger.m_bEnabled); }, 5000));
    ASSERT_TRUE(ChooseFromMenu(5, ID_CLEAR_LOGS));
    const QString logs = QDir::cleanPath(QFileInfo(View().GetTools().m_strLogFolder).absoluteFilePath());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir::cleanPath(folder()) == logs; }, 5000)) << folder().toStdString();
    Key(Qt::Key_Space);
}
