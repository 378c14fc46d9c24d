// The components the program needs, checked at start: the Info window lists them with their
// versions, the engine gets the language file and the work folder, and a component that is
// not there is named in a box over the main window, followed by the Info window.
#include <QFile>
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
#include "dialogs/FiltersInfo.h"
#include "components/editengine/EditEngineIds.h"
#include "controls/MessageBoxes.h"
#include "core/ComponentFactory.h"
#include "platform/com/Variant.h"
#include "saving/EngineConnection.h"
#include "app/AppServices.h"
#include "dialogs/SplitDialog.h"
#include "workspace/ViewSlicing.h"
#include "workspace/WorkspaceSaveCommands.h"

namespace {

// The Info window's paragraphs as rows "number|name|version|path"; a heading as "|text||".
QStringList InfoRowsOf(const CDialogFilterInformation& window)
{
    QStringList rows;
    int n = 0;
    for (const QString& paragraph : window.GetText().split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts)) {
        const QStringList lines = paragraph.split(QStringLiteral("\r\n"));
        if (lines.size() == 1) {
            rows << QLatin1Char('|') + lines.front() + QStringLiteral("||");
            continue;
        }
        QString version, path;
        for (const QString& line : lines.mid(1)) {
            if (line.startsWith(QStringLiteral("version:\t")))
                version = line.mid(9);
            else if (line.startsWith(QStringLiteral("path:\t")))
                path = line.mid(6);
        }
        rows << QString::number(n++) + QLatin1Char('|') + lines.front() + QLatin1Char('|') + version + QLatin1Char('|') + path;
    }
    return rows;
}

class ComponentCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                m_Boxes << box->m_strMessageText;
            if (auto* info = qobject_cast<CDialogFilterInformation*>(d)) {
                m_InfoShown << InfoRowsOf(*info);
                m_InfoTitles << info->windowTitle();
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
    QStringList m_InfoTitles;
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

// Help > Info names files that are there: the program's own components with the program's
// file, then the FFmpeg libraries this process loaded, each with its version and its shared
// object as the dynamic linker mapped it.
TEST_F(ComponentCheck, TheInfoWindowNamesTheLoadedMediaLibrariesAndOnlyRealFiles)
{
    ASSERT_TRUE(mainroad::StartProgram(m_Home));
    ASSERT_TRUE(mainroad::ChooseFromMenu(6, ID_SHOW_INFO));  // Help > Info
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_InfoShown.isEmpty(); }, 5000));
    const QStringList rows = m_InfoShown.first();
    EXPECT_FALSE(m_InfoTitles.first().isEmpty());
    EXPECT_FALSE(m_InfoTitles.first().endsWith(QLatin1Char('.'))) << m_InfoTitles.first().toStdString();
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    for (const char* library : {"libavformat", "libavcodec", "libavutil"}) {
        const QStringList match = rows.filter(QRegularExpression(QStringLiteral("^\\d+\\|%1\\|").arg(QLatin1String(library))));
        ASSERT_EQ(match.size(), 1) << library << ": " << rows.join(QLatin1Char('\n')).toStdString();
        const QStringList cells = match.first().split(QLatin1Char('|'));
        const QString path = cells.value(3);
        EXPECT_TRUE(mapped.contains(path)) << path.toStdString() << " is not mapped into the process";
        // The real shared object's name ends in the version the library reports.
        EXPECT_TRUE(QFileInfo(path).fileName().endsWith(QLatin1Char('.') + cells.value(2))) << match.first().toStdString();
    }
    for (const QString& row : rows) {
        const QString path = row.section(QLatin1Char('|'), 3);
        if (!path.isEmpty()) {
            EXPECT_TRUE(QFileInfo(path).isFile()) << row.toStdString();
        }
    }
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
            if (auto* info = qobject_cast<CDialogFilterInformation*>(d))
                rows = InfoRowsOf(*info);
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

// Fault: the program's version was empty: the Info window showed the program's own filters
// without one, and Edit > Slicing... wrote version="" into the settings file when closed.
TEST_F(InfoWindowFilters, TheProgramsVersionIsShownAndWritten)
{
    const QString mp4 = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(mp4);
    const QRegularExpression fourNumbers(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(mp4)));
    QStringList rows;
    onDialog = [&rows](CDialog* d) {
        if (auto* info = qobject_cast<CDialogFilterInformation*>(d)) {
            rows = InfoRowsOf(*info);
            Shot("info-window-versions", info);
        }
        return int(IDOK);
    };
    ASSERT_TRUE(ChooseFromMenu(6, ID_SHOW_INFO));  // Help > Info
    ASSERT_TRUE(QTest::qWaitFor([&rows] { return !rows.isEmpty(); }, 5000)) << "no Info window";
    onDialog = nullptr;
    const qsizetype heading = Heading(rows);
    ASSERT_GT(heading, 0) << rows.join(QLatin1Char('\n')).toStdString();
    // The program's own file stands for its own components and filters: each shows its version.
    const QString program = rows.filter(QStringLiteral("Quorvelan Video Editing Engine")).value(0).section(QLatin1Char('|'), 3);
    ASSERT_FALSE(program.isEmpty()) << rows.join(QLatin1Char('\n')).toStdString();
    QString version;
    for (const QString& row : rows) {
        const QStringList cells = row.split(QLatin1Char('|'));
        if (cells.value(0).isEmpty() || cells.value(3) != program)
            continue;
        EXPECT_TRUE(fourNumbers.match(cells.value(2)).hasMatch()) << row.toStdString();
        EXPECT_TRUE(version.isEmpty() || version == cells.value(2)) << row.toStdString();
        version = cells.value(2);
    }
    EXPECT_FALSE(rows.mid(heading + 1).filter(QLatin1Char('|') + program).isEmpty()) << "the preview plays with filters of the program's own";

    // The slicing window, opened and closed, writes the program's version into its settings.
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SLICING));
    CDialogSplitByTimeSizeParts* slicing = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (slicing = Parts()->SaveCommands()->Slicing().Dialog()) && slicing->isVisible(); }, 5000));
    slicing->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slicing->isVisible(); }, 5000));
    QFile config(GetConfigFilePath(QStringLiteral("config.xml")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly)) << config.fileName().toStdString();
    const QByteArray bytes = config.readAll();
    const QString text = bytes.startsWith("\xFF\xFE") ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                                           (bytes.size() - 2) / 2)
                                                     : QString::fromUtf8(bytes);
    const QRegularExpressionMatch written = QRegularExpression(QStringLiteral("<preferences[^>]* version=\"([^\"]*)\"")).match(text);
    ASSERT_TRUE(written.hasMatch()) << text.toStdString();
    EXPECT_EQ(written.captured(1), version);
}

} // namespace
