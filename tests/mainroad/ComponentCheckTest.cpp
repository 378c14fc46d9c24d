// The components the program needs, checked at start: the Info window lists them with their
// versions, the engine gets the language file and the work folder, and a component that is
// not there is named in a box over the main window, followed by the Info window.
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "MainWindowDriver.h"
#include "MainWindowFixture.h"
#include "Fixtures.h"
#include "platform/dshow/FilterModuleInfo.h"
#include "media/ProfileParser.h"
#include "player/MpegPlayer.h"
#include "app/FrameCommands.h"
#include "dialogs/FiltersInfo.h"
#include "components/editengine/EditEngine.h"
#include "components/editengine/EditEngineIds.h"
#include "controls/MessageBoxes.h"
#include "core/ComponentFactory.h"
#include "platform/com/Variant.h"
#include "saving/EngineConnection.h"
#include "app/AppServices.h"
#include "app/UpdateCheck.h"
#include "app/VantorelApp.h"
#include "dialogs/SplitDialog.h"
#include "workspace/ComponentCheck.h"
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
                m_InfoPicture = info->grab().toImage();
                m_InfoPlace = info->geometry();
                if (const QPlainTextEdit* text = info->findChild<QPlainTextEdit*>())
                    m_TextPlace = text->geometry();
                if (const QWidget* owner = info->parentWidget() ? info->parentWidget()->window() : nullptr)
                    m_OwnerCentre = owner->mapToGlobal(owner->rect().center());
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
    QImage m_InfoPicture;  // the first Info window as shown, with its place and its text's
    QRect m_InfoPlace, m_TextPlace;
    QPoint m_OwnerCentre;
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

    IModuleConfig* engine = mainroad::Parts()->Saving().Engine()->Config();
    ASSERT_NE(engine, nullptr);
    const QFileInfo language(ReadString(engine, EEP_LanguageFile));
    EXPECT_TRUE(language.isAbsolute()) << language.filePath().toStdString();
    EXPECT_EQ(language.absoluteFilePath(), QFileInfo(ResolveLanguageFilePath(theApp.GetLanguageFilePath())).absoluteFilePath());
    EXPECT_EQ(ReadString(engine, EEP_WorkFolder), QString()) << "no work folder while logging is off";
}

// Help > Info's look: black text on white in a grey window, over the middle of the main window
// and a little above it.
TEST_F(ComponentCheck, TheInfoWindowShowsBlackTextOnWhiteOverTheMainWindow)
{
    ASSERT_TRUE(mainroad::StartProgram(m_Home));
    ASSERT_TRUE(mainroad::ChooseFromMenu(6, ID_SHOW_INFO));  // Help > Info
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_InfoShown.isEmpty(); }, 5000));
    ASSERT_FALSE(m_InfoPicture.isNull());
    EXPECT_EQ(m_InfoPlace.size(), QSize(337, 394));
    EXPECT_EQ(m_TextPlace, QRect(10, 15, 317, 329));
    EXPECT_LE((m_InfoPlace.center() - (m_OwnerCentre - QPoint(0, 9))).manhattanLength(), 3)
        << m_InfoPlace.center().x() << "," << m_InfoPlace.center().y() << " for " << m_OwnerCentre.x() << ","
        << m_OwnerCentre.y();
    EXPECT_EQ(m_InfoPicture.pixelColor(3, 3), QColor(70, 70, 70));
    EXPECT_EQ(m_InfoPicture.pixelColor(m_InfoPicture.width() - 4, 200), QColor(70, 70, 70));
    // Inside the text: mostly white, its letters black.
    int white = 0, darkest = 255, all = 0;
    const QRect inner = m_TextPlace.adjusted(4, 4, -4, -4);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QColor c = m_InfoPicture.pixelColor(x, y);
            ++all;
            white += c == QColor(Qt::white);
            darkest = std::min(darkest, qGray(c.rgb()));
        }
    EXPECT_GT(white, all / 2);
    EXPECT_LT(darkest, 60);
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
    EXPECT_TRUE(mainroad::Parts()->Saving().Engine()->HasEngine());
}

// An engine of an older make: it runs, but takes no parameters.
class COldEngine final : public ITrimmerObjControl, public CRefCounted {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<ITrimmerObjControl>(this, riid, IID_ITrimmerObjControl, ppv);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT Start() override { return E_FAIL; }
    HRESULT Stop() override { return S_OK; }
    HRESULT GetProgress(int32_t* percent) override { return percent ? (*percent = -1, S_OK) : E_POINTER; }
    HRESULT SetCallback(ITrimmerObjControlCB*) override { return S_OK; }
};

// Fault: an engine without IModuleConfig was taken for a missing one without a word; the user
// is told which version is needed, only that, and no save reaches that engine.
TEST_F(ComponentCheck, AnEngineWithoutParametersIsNamedWithTheVersionNeeded)
{
    // The program's own engine comes back in TearDown.
    struct OldEngineGone {
        ~OldEngineGone() { UnregisterComponentFactory(CLSID_QVLEditEngine); }
    } gone;
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [] {
        UnregisterComponentFactory(CLSID_QVLEditEngine);
        RegisterComponentFactory(CLSID_QVLEditEngine, QString(), QStringLiteral("Old engine"), QStringLiteral("1.2.3.12"),
                                 [] { return static_cast<IUnknown*>(static_cast<ITrimmerObjControl*>(new COldEngine)); });
    }));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Boxes.isEmpty(); }, 10000));
    EXPECT_EQ(m_Boxes.first(), QStringLiteral("The Quorvelan Video Editing Engine doesn't support IModuleConfig interface. \n"
                                              "The version 1.2.3.13 or later is needed."));
    EXPECT_FALSE(mainroad::Parts()->Saving().Engine()->HasEngine());
    // The engine is there: that box alone tells of it, none lists it as missing.
    QTest::qWait(50);  // a missing-components box would come right after the window
    EXPECT_EQ(m_Boxes.size(), 1) << m_Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(theApp.AreComponentsMissing());
}

// Our engine, listing one more component after its own, without a version: by default one the
// frame-accurate mode brings.
class CListingEngine final : public ITrimmerObjControl, public IModuleConfig, public CRefCounted {
public:
    explicit CListingEngine(std::u16string extraName = u"MPEG2 Frame Accuracy Trimmer Filter") : m_extraName(std::move(extraName)) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IModuleConfig)
            *ppv = static_cast<IModuleConfig*>(this);
        else if (riid == IID_IUnknown || riid == IID_ITrimmerObjControl)
            *ppv = static_cast<ITrimmerObjControl*>(this);
        else
            return (*ppv = nullptr), E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }
    HRESULT Start() override { return m_control->Start(); }
    HRESULT Stop() override { return m_control->Stop(); }
    HRESULT GetProgress(int32_t* percent) override { return m_control->GetProgress(percent); }
    HRESULT SetCallback(ITrimmerObjControlCB* callback) override { return m_control->SetCallback(callback); }
    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override { return m_config->SetValue(parameter, value); }
    HRESULT CommitChanges(VARIANT* reserved) override { return m_config->CommitChanges(reserved); }
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override
    {
        if (!parameter || *parameter != EEP_ComponentList || !value)
            return m_config->GetValue(parameter, value);
        auto* request = reinterpret_cast<tagEEComponentListRequest*>(value->pbVal);
        if (!request) {
            const HRESULT hr = m_config->GetValue(parameter, value);
            ++value->lVal;
            return hr;
        }
        tagEEComponentListRequest own {request->count - 1, request->entries};
        CVariant ownValue = CVariant::FromPointer(&own);
        const HRESULT hr = m_config->GetValue(parameter, &ownValue);
        tagEEComponentEntry& extra = request->entries[request->count - 1];
        extra = tagEEComponentEntry {};
        std::copy(m_extraName.begin(), m_extraName.end(), extra.name);
        return hr;
    }

private:
    std::u16string m_extraName;
    ComPtr<ITrimmerObjControl> m_control = ComPtr<ITrimmerObjControl>::Attach(new CQVLEditEngine());
    ComPtr<IModuleConfig> m_config = [this] {
        ComPtr<IModuleConfig> config;
        m_control.As(IID_IModuleConfig, config);
        return config;
    }();
};

// Fault: the components the frame-accurate mode brings were counted among the engine's required
// ones, so one the engine did not find was reported missing at every start.
TEST_F(ComponentCheck, TheFrameAccurateModesOwnComponentsAreNotReportedMissing)
{
    struct ListingEngineGone {
        ~ListingEngineGone() { UnregisterComponentFactory(CLSID_QVLEditEngine); }
    } gone;
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [] {
        UnregisterComponentFactory(CLSID_QVLEditEngine);
        RegisterComponentFactory(CLSID_QVLEditEngine, QString(), QStringLiteral("Listing engine"), GetFileVersionString(),
                                 [] { return static_cast<IUnknown*>(static_cast<ITrimmerObjControl*>(new CListingEngine)); });
    }));
    ASSERT_TRUE(mainroad::Parts()->Saving().Engine()->HasEngine());
    QTest::qWait(50);  // a box would come right after the window
    EXPECT_TRUE(m_Boxes.isEmpty()) << m_Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(theApp.AreComponentsMissing());
}

// With logging on, the start writes each step of the engine's component check, in order.
TEST_F(ComponentCheck, TheStartLogsEachStepOfTheEnginesComponentCheck)
{
    const QByteArray home = qgetenv("HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        g_SettingsStore.SetDWORD(UserSettingPath("Tools", "Log"), 0);
    });
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [this] {
        qputenv("HOME", m_Home.path().toLocal8Bit());
        g_SettingsStore.SetDWORD(UserSettingPath("Tools", "Log"), 1);
    }));
    const QString folder = GetAppLogFolder();
    ASSERT_TRUE(folder.startsWith(m_Home.path())) << folder.toStdString();
    theApp.ExitInstance();
    QFile file(folder + QLatin1Char('/') + QString::fromUtf16(kProductFullName) + QStringLiteral(".log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray log = file.readAll();
    qsizetype at = -1;
    for (const char* step : {"\tInitialUpdate: LoadComps hr =0\r\n", "\tInitialUpdate: IMC =", "\tInitialUpdate: Set SP\r\n",
                             "\tInitialUpdate: Get Ver1\r\n", "\tInitialUpdate: Get Ver2\r\n", "\tInitialUpdate: Sort\r\n",
                             "\tInitialUpdate: FindSilent\r\n"}) {
        const qsizetype next = log.indexOf(step, at + 1);
        EXPECT_GT(next, at) << step << " is missing or out of order";
        if (next >= 0)
            at = next;
    }
}

// An entry the engine left without a version that names one of the profile's filters takes the
// version and path of that filter's module; other entries stay as they are.
TEST(RequiredComponents, AnEntryWithoutAVersionTakesItsProfileFiltersModule)
{
    const QString profileText = QString::fromWCharArray(kDefaultFilterProfile);
    ProfileParser profile(profileText);
    const GUID encoder = profile.GetFilterCLSID(PROFILE_ROLE_ENC, PROFILE_ATTR_CODEC, 0);  // its MPEG-2 encoder
    const QString name = profile.GetFilterName(encoder);
    ASSERT_FALSE(name.isEmpty());
    // Another maker's filter: a stand-in module of it is installed.
    ASSERT_TRUE(RegisterComponentFactory(encoder, QStringLiteral("encoder.ax"), name, QStringLiteral("7.6.5.4"),
                                         []() -> IUnknown* { return nullptr; }));
    struct StandInGone {
        GUID id;
        ~StandInGone() { UnregisterComponentFactory(id); }
    } gone {encoder};
    const std::vector<engine::EngineComponent> given = {
        {name, QString(), QString()},
        {QStringLiteral("Unknown Filter"), QString(), QString()},
        {name, QStringLiteral("1.2.3.4"), QStringLiteral("/own/path.ax")},
    };
    std::vector<engine::EngineComponent> list = given;
    CheckRequiredComponents(list, GUID_QVLComponents, profileText);
    EXPECT_EQ(list[0].version, QStringLiteral("7.6.5.4"));
    EXPECT_TRUE(list[0].path.endsWith(QStringLiteral("/encoder.ax"))) << list[0].path.toStdString();
    EXPECT_TRUE(list[1].version.isEmpty());
    EXPECT_EQ(list[2].version, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(list[2].path, QStringLiteral("/own/path.ax"));

    list = given;
    CheckRequiredComponents(list, GUID_NULL, profileText);
    EXPECT_TRUE(list[0].version.isEmpty()) << "a null kind looks nothing up";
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
    ASSERT_TRUE(SUCCEEDED(DescribeGraphFilters(Parts()->Session().Player()->Graph(), filters)));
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
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 5000));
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
