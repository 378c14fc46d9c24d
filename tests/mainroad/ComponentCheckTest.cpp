// The components the program needs, checked at start: the Info window lists them with their
// versions, the engine gets the language file and the work folder, and a component that is
// not there is named in a box over the main window, followed by the Info window.
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "MainWindowDriver.h"
#include "MainWindowFixture.h"
#include "Fixtures.h"
#include "platform/dshow/FilterModuleInfo.h"
#include "player/MpegPlayer.h"
#include "app/FrameCommands.h"
#include "app/InfoWindow.h"
#include "components/editengine/EditEngineIds.h"
#include "controls/MessageBoxes.h"
#include "core/ComponentFactory.h"
#include "platform/com/Variant.h"
#include "saving/EngineConnection.h"

namespace {

class ComponentCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                m_Boxes << box->m_strMessageText;
            if (qobject_cast<CInfoWindow*>(d)) {
                QStringList rows;
                if (auto* list = d->findChild<QTreeWidget*>())
                    for (int i = 0; i < list->topLevelItemCount(); ++i) {
                        QStringList cells;
                        for (int c = 0; c < list->columnCount(); ++c)
                            cells << list->topLevelItem(i)->text(c);
                        rows << cells.join(QLatin1Char('|'));
                    }
                m_InfoShown << rows;
                m_nBoxesBeforeInfo = m_Boxes.size();
            }
            return int(IDOK);
        });
    }
    void TearDown() override
    {
        if (theApp.GetMainFrame())
            theApp.ExitInstance();
        SetModalDialogHook(nullptr);
        RegisterEditEngineComponent();  // what a test took away comes back
    }

    QTemporaryDir m_Home;
    QStringList m_Boxes;
    QList<QStringList> m_InfoShown;  // the rows of each Info window shown
    qsizetype m_nBoxesBeforeInfo = -1;
};

QString ReadString(IModuleConfig* config, const GUID& parameter)
{
    CVariant value;
    if (!config || FAILED(config->GetValue(&parameter, &value)) || value.vt != VT_BSTR)
        return QStringLiteral("<unread>");
    return QStringFromBStr(value.bstrVal);
}

TEST_F(ComponentCheck, TheInfoWindowListsTheComponentsAndTheEngineGetsItsFiles)
{
    ASSERT_TRUE(mainroad::StartProgram(m_Home));
    QTest::qWait(50);  // a box would come right after the window
    EXPECT_TRUE(m_Boxes.isEmpty()) << m_Boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(mainroad::ChooseFromMenu(6, ID_SHOW_INFO));  // Help > Info
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_InfoShown.isEmpty(); }, 5000));
    const QStringList rows = m_InfoShown.first();
    for (const char* name : {"Quorvelan Key Frame Manager Filter", "Quorvelan Video Editing Engine"}) {
        const QStringList match = rows.filter(QString::fromLatin1(name));
        ASSERT_EQ(match.size(), 1) << name << ": " << rows.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(match.first().contains(QRegularExpression(QStringLiteral("\\|\\d+\\.\\d+\\.\\d+\\.\\d+\\|"))))
            << "with its version: " << match.first().toStdString();
    }

    IModuleConfig* engine = mainroad::Parts()->Engine()->Config();
    ASSERT_NE(engine, nullptr);
    const QFileInfo language(ReadString(engine, EEP_LanguageFile));
    EXPECT_TRUE(language.isAbsolute()) << language.filePath().toStdString();
    EXPECT_EQ(language.absoluteFilePath(), QFileInfo(ResolveLanguageFilePath(theApp.GetLanguageFilePath())).absoluteFilePath());
    EXPECT_EQ(ReadString(engine, EEP_WorkFolder), QString()) << "no work folder while logging is off";
}

TEST_F(ComponentCheck, AMissingComponentIsNamedOverTheWindowAndTheInfoWindowFollows)
{
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [] { UnregisterComponentFactory(CLSID_QVLKFrManager); }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_InfoShown.isEmpty(); }, 10000)) << m_Boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(m_nBoxesBeforeInfo, 1) << "one box, then the Info window";
    EXPECT_TRUE(m_Boxes.first().contains(QStringLiteral("Quorvelan Key Frame Manager Filter"))) << m_Boxes.first().toStdString();
    EXPECT_FALSE(m_Boxes.first().contains(QStringLiteral("Quorvelan Video Editing Engine"))) << "only the missing one";
    EXPECT_EQ(m_InfoShown.first().filter(QStringLiteral("Quorvelan Key Frame Manager Filter")).size(), 1);
    // The rest of the program goes on: the engine is there.
    EXPECT_TRUE(mainroad::Parts()->Engine()->HasEngine());
}

// After the components the Info window lists the filters the preview plays the open file with,
// as they are when the window opens: none without a file.
class InfoWindowFilters : public MainWindowTest {
protected:
    QStringList InfoRows()
    {
        QStringList rows;
        onDialog = [&rows](CDialog* d) {
            if (auto* list = qobject_cast<CInfoWindow*>(d) ? d->findChild<QTreeWidget*>() : nullptr)
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    QStringList cells;
                    for (int c = 0; c < list->columnCount(); ++c)
                        cells << list->topLevelItem(i)->text(c);
                    rows << cells.join(QLatin1Char('|'));
                }
            return int(IDOK);
        };
        EXPECT_TRUE(ChooseFromMenu(6, ID_SHOW_INFO));  // Help > Info
        EXPECT_TRUE(QTest::qWaitFor([&rows] { return !rows.isEmpty(); }, 5000)) << "no Info window";
        onDialog = nullptr;
        return rows;
    }
    static qsizetype Heading(const QStringList& rows)
    {
        return rows.indexOf(QStringLiteral("|Filters in preview:||"));
    }
};

TEST_F(InfoWindowFilters, ThePreviewsFiltersFollowTheComponents)
{
    const QString mp4 = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(mp4);
    EXPECT_EQ(Heading(InfoRows()), -1) << "no file, no preview filters";

    ASSERT_TRUE(OpenThroughMenu(FixturePath(mp4)));
    const QStringList rows = InfoRows();
    const qsizetype heading = Heading(rows);
    ASSERT_GT(heading, 0) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(rows.indexOf(QRegularExpression(QStringLiteral("Quorvelan Video Editing Engine"))), heading);
    // The rows after the heading are the preview graph's filters, numbered on from the components.
    std::vector<GraphFilterInfo> filters;
    ASSERT_TRUE(SUCCEEDED(DescribeGraphFilters(Parts()->Player()->Graph(), filters)));
    const QStringList listed = rows.mid(heading + 1);
    ASSERT_EQ(listed.size(), qsizetype(filters.size())) << listed.join(QLatin1Char('\n')).toStdString();
    for (size_t i = 0; i < filters.size(); ++i) {
        const QStringList cells = listed[qsizetype(i)].split(QLatin1Char('|'));
        EXPECT_EQ(cells.value(0), QString::number(heading + qsizetype(i))) << "numbered after the components";
        EXPECT_EQ(cells.value(1), filters[i].name);
    }
    // The decoders' work is FFmpeg's: its library is named with its version.
    const QStringList ffmpeg = listed.filter(QRegularExpression(QStringLiteral("\\|\\d+\\.\\d+\\.\\d+\\|.*libavcodec")));
    EXPECT_FALSE(ffmpeg.isEmpty()) << listed.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->IsFileLoaded(); }, 5000));
    EXPECT_EQ(Heading(InfoRows()), -1) << "the closed file's filters are gone";
}

} // namespace
