// What the program keeps between two starts, seen as the user sees it after a restart from the
// same home: the recent-file list, the time format, the volume and the marker mode, and the
// panels a fresh start shows.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixtures.h"
#include "MainWindowDriver.h"
#include "app/RecentFileList.h"
#include "app/ViewMenuCommands.h"
#include "batch/JoinerBarDlg.h"
#include "components/slider/SliderRecords.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "medialib/MediaLibraryItem.h"
#include "platform/shell/FileDialogs.h"
#include "core/XmlSettingsStore.h"
#include "workspace/ApplyProjSettingsWarn.h"
#include "workspace/ProjectTabs.h"
#include "app/ViewControls.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceCommands.h"

namespace {

constexpr int kOpenBoundMs = 30000;

class StoredOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        mainroad::AnswerBoxesKeepingTexts(m_Boxes);
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& out) {
            if (!request.open || m_strOpenAnswer.isEmpty())
                return SHELL_IDCANCEL;
            out = QStringList {m_strOpenAnswer};
            return SHELL_IDOK;
        });
    }
    void TearDown() override
    {
        if (theApp.GetMainFrame())
            theApp.ExitInstance();
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
        SetPopupMenuRunner({});
    }

    bool Start(const QStringList& arguments = {}) { return mainroad::StartProgram(m_Home, arguments); }

    // The user closes the main window; what it stores is on disk afterwards.
    void Quit()
    {
        mainroad::Frame().close();
        ASSERT_TRUE(QTest::qWaitFor([] { return !theApp.GetMainFrame() || !theApp.GetMainFrame()->isVisible(); }, 10000));
        theApp.ExitInstance();
    }

    // File > Add Media File with the dialog answered; true once the file is in the library and
    // the add is over (the recent list is written at its end).
    bool Add(const QString& path)
    {
        m_strOpenAnswer = path;
        if (!mainroad::ChooseFromFileMenu(ID_OPEN_MEDIA_FILE))
            return false;
        return QTest::qWaitFor(
            [&] {
                return FindLibraryItemByName(mainroad::View().Library().GetLibraryItems(), path) != nullptr &&
                       !mainroad::View().Library().LibraryAdding().IsAddingToLibrary();
            },
            kOpenBoundMs);
    }
    // File > Add Media File with the dialog answered, then the tab of the timeline that took the
    // file clicked (the new tile previews meanwhile); true once the file is in the workspace.
    bool Open(const QString& path)
    {
        QSignalSpy opened(mainroad::Parts(), &CWorkspaceEditing::opened);
        if (!Add(path))
            return false;
        CProjectTabs* tabs = mainroad::Parts()->ProjectTabs();
        const auto holdsFile = [&] {
            const MediaLibraryItem* record = FindLibraryItemByName(mainroad::View().Library().GetLibraryItems(), path);
            const std::vector<int32_t>* files = tabs->GetFileList(tabs->GetEditingItem());
            return record && files && std::find(files->begin(), files->end(), record->m_nId) != files->end();
        };
        if (opened.isEmpty() && QTest::qWaitFor(holdsFile, kOpenBoundMs) && tabs->GetCurrentItem() != tabs->GetEditingItem()) {
            auto* strip = qobject_cast<CSkinProjectTab*>(mainroad::View().ControlSet().Get(IDC_PROJECT_TABS));
            CSkinClosableTab* tab = strip ? strip->GetTab(strip->FindTab(tabs->GetEditingItem())) : nullptr;
            if (!tab)
                return false;
            QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(12, tab->height() / 2));
        }
        if (opened.isEmpty() && !opened.wait(kOpenBoundMs))
            return false;
        return opened.takeFirst().at(0).toBool();
    }
    // The file opened for editing in the open file's place, from File > Recent Files.
    bool Reopen(const QString& path)
    {
        QSignalSpy opened(mainroad::Parts(), &CWorkspaceEditing::opened);
        if (!mainroad::ChooseRecentFile(path))
            return false;
        if (opened.isEmpty() && !opened.wait(kOpenBoundMs))
            return false;
        return opened.takeFirst().at(0).toBool();
    }

    static QStringList Recent() { return theApp.GetRecentFileList()->GetEntries(); }

    static bool Checked(int menu, UINT id)
    {
        QMenu* sub = mainroad::View().Menus().GetSubMenu(menu);
        QAction* a = sub ? FindMenuCommand(sub, id) : nullptr;
        return a && a->isCheckable() && a->isChecked();
    }

    // The length beside the position field, in the format the user reads there.
    static QString DurationText()
    {
        auto* label = qobject_cast<CSkinStatic*>(mainroad::View().ControlSet().Get(IDC_DURATION_LABEL));
        return label ? label->GetText() : QString();
    }

    static CSimpleSlider* VolumeSlider()
    {
        return mainroad::View().findChild<CSimpleSlider*>(QString(), Qt::FindDirectChildrenOnly);
    }

    static QString MarkerModeCaption()
    {
        CWnd* button = mainroad::View().ControlSet().Get(IDC_MARKER_MODE_DROPDOWN);
        return button ? button->GetWindowText() : QString();
    }

    QTemporaryDir m_Home;
    QStringList m_Boxes;
    QString m_strOpenAnswer;
};

// "hh:mm:ss;ff" counts frames, "hh:mm:ss;mmm" (or ",mmm") milliseconds.
const QRegularExpression kFramesFormat(QStringLiteral("\\d\\d:\\d\\d:\\d\\d;\\d\\d$"));
const QRegularExpression kMillisecondsFormat(QStringLiteral("\\d\\d:\\d\\d:\\d\\d[;,.]\\d\\d\\d$"));

TEST_F(StoredOptions, AFileOpenedThroughTheDialogHeadsTheRecentListAfterARestart)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    const QString file = FixturePath(QStringLiteral("mkv_h264_aac.mkv"));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Add(file)) << m_Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Recent().value(0), file);
    Quit();

    ASSERT_TRUE(Start());
    EXPECT_EQ(Recent().value(0), file) << "the list was written at close and read at the next start";
}

TEST_F(StoredOptions, NoHistoryKeepsOnlyTheFirstFileOpenedThroughTheDialogOut)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    const QString first = FixturePath(QStringLiteral("mkv_h264_aac.mkv"));
    // A file of the first one's kind: the library takes no other beside it.
    const QString second = QDir(m_Home.path()).filePath(QStringLiteral("second.mkv"));
    ASSERT_TRUE(QFile::copy(first, second));
    ASSERT_TRUE(Start({QStringLiteral("-nohistory")}));
    ASSERT_TRUE(Add(first));
    EXPECT_FALSE(Recent().contains(first));
    ASSERT_TRUE(Add(second));
    EXPECT_EQ(Recent().value(0), second);
    EXPECT_FALSE(Recent().contains(first));
}

// The panels the options' defaults name, on a start with no settings at all.
TEST_F(StoredOptions, AFreshStartShowsThePanelsOfTheDefaults)
{
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Checked(2, ID_TOGGLE_INFO_PANEL)) << "the input/output panel is off";
    EXPECT_TRUE(Checked(2, ID_TOGGLE_MAP_PANEL));
    EXPECT_TRUE(Checked(2, ID_TOGGLE_SENSORS_PANEL));
    CWnd* input = mainroad::View().ControlSet().Get(IDC_INPUT_BUTTON);
    ASSERT_NE(input, nullptr);
    EXPECT_FALSE(input->isVisible()) << "the panel's Input button is hidden with it";
    EXPECT_TRUE(Checked(2, ID_TIME_AND_FRAMES)) << "time and frames is the stored format";
    ASSERT_NE(VolumeSlider(), nullptr);
    EXPECT_EQ(VolumeSlider()->GetPos(), 80);
}

// A video longer than a second counts frames when the stored format says so; sound alone and a
// video of a second or less always show milliseconds.
struct FormatRow {
    const char* fixture;
    bool frames;
};
class StoredTimeFormat : public StoredOptions, public ::testing::WithParamInterface<FormatRow> {};

TEST_P(StoredTimeFormat, TheOpenedFileShowsTheFormatItCanCount)
{
    const FormatRow row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.fixture));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Open(FixturePath(QString::fromLatin1(row.fixture)))) << m_Boxes.join(QLatin1Char('|')).toStdString();
    const QString shown = DurationText();
    EXPECT_TRUE((row.frames ? kFramesFormat : kMillisecondsFormat).match(shown).hasMatch()) << shown.toStdString();
    EXPECT_EQ(Checked(2, ID_TIME_AND_FRAMES), row.frames);
    EXPECT_EQ(Checked(2, ID_TIME_MODE), !row.frames);
}

INSTANTIATE_TEST_SUITE_P(Sources, StoredTimeFormat,
                         ::testing::Values(FormatRow {"mp4_h264_2aac.mp4", true}, FormatRow {"audio.wav", false}),
                         [](const auto& info) { return TestNameOf(info.param.fixture); });

TEST_F(StoredOptions, TimeFormatVolumeAndMarkerModeComeBackAfterARestart)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString file = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Open(file));
    // View > Time.
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_TIME_MODE));
    EXPECT_TRUE(QTest::qWaitFor([] { return kMillisecondsFormat.match(DurationText()).hasMatch(); }, 5000))
        << DurationText().toStdString();
    // A click on the volume slider's left quarter.
    CSimpleSlider* volume = VolumeSlider();
    ASSERT_NE(volume, nullptr);
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(volume->width() / 4, volume->height() / 2));
    const int level = volume->GetPos();
    ASSERT_GT(level, 0);
    ASSERT_LT(level, 60);
    // The slider tells the view by a posted message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainroad::View().Options().Get().VolumeMute == level; }, 5000));
    // The marker mode drop-down: Keep.
    SetPopupMenuRunner([](QMenu*, QPoint) -> UINT { return ID_MARKERS_MODE_KEEP; });
    auto* mode = qobject_cast<CSkinButton*>(mainroad::View().ControlSet().Get(IDC_MARKER_MODE_DROPDOWN));
    ASSERT_NE(mode, nullptr);
    QTest::mouseClick(mode, Qt::LeftButton, {}, QPoint(mode->width() - 4, mode->height() / 2));
    SetPopupMenuRunner({});
    const QString keep = MarkerModeCaption();
    ASSERT_NE(keep, QString());
    Quit();

    ASSERT_TRUE(Start());
    EXPECT_TRUE(Checked(2, ID_TIME_MODE));
    EXPECT_FALSE(Checked(2, ID_TIME_AND_FRAMES));
    EXPECT_EQ(VolumeSlider()->GetPos(), level);
    EXPECT_EQ(MarkerModeCaption(), keep);
    ASSERT_TRUE(Open(file));
    EXPECT_TRUE(kMillisecondsFormat.match(DurationText()).hasMatch()) << DurationText().toStdString();
    // The restored mode is the one the markers follow: a pair placed now keeps its fragment.
    QWidget* timeline = mainroad::View().ControlSet().SliderWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == timeline; }, 5000));
    QTest::keyClick(timeline, Qt::Key_N);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(timeline, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(timeline, Qt::Key_M);
    IQVLSliderCtrl* slider = mainroad::View().ControlSet().Slider();
    int kept = 0, cut = 0;
    for (int32_t i = 0; i < slider->GetIntervalCount(); ++i) {
        tagSLIDERINTERVAL f;
        if (slider->GetInterval(i, f))
            ++(f.kept ? kept : cut);
    }
    EXPECT_EQ(kept, 1) << "only the marked fragment is kept";
    EXPECT_GE(cut, 1);
}

// The choices the user makes on the workspace come back at the next start as he left them: the
// Save and Cut Out drop-downs' choices, the library's simple view and the join manager's bar.
TEST_F(StoredOptions, DropDownChoicesLibraryViewAndJoinBarComeBackAfterARestart)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString file = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const auto control = [](int id) { return mainroad::View().ControlSet().Get(id); };
    const auto joinBar = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CJoinerBarDlg*>(w) && w->isVisible())
                return true;
        return false;
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Open(file));
    // The drop-downs' menus hand their choice to the view as its command (the save dialog the
    // first one opens is answered Cancel).
    mainroad::View().SendMessage(WM_COMMAND, ID_SAVE_MENU_SELECTED_FRAGMENT, 0);
    mainroad::View().SendMessage(WM_COMMAND, ID_CUT_OUT_MENU_PREVIOUS, 0);
    const auto gridMode = [] {
        const CMediaLibraryCtrlThumbnails* grid = mainroad::View().Library().GetLibraryGrid();
        return grid ? grid->GetMode() : -1;  // how the grid draws its items
    };
    ASSERT_EQ(gridMode(), 0) << "thumbnails, the default";
    auto* simple = qobject_cast<CSkinCheckButton*>(control(IDC_LIBRARY_SIMPLE_VIEW));
    ASSERT_NE(simple, nullptr);
    QTest::mouseClick(simple, Qt::LeftButton, {}, QPoint(simple->width() / 2, simple->height() / 2));
    ASSERT_EQ(simple->GetCheck(), BST_CHECKED);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gridMode() == 1; }, 5000)) << "the simple list";
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_JOIN_MANAGER_TOOLBAR));
    ASSERT_TRUE(QTest::qWaitFor(joinBar, 5000));
    Quit();

    ASSERT_TRUE(Start());
    EXPECT_TRUE(joinBar()) << "the bar left open comes back";
    simple = qobject_cast<CSkinCheckButton*>(control(IDC_LIBRARY_SIMPLE_VIEW));
    auto* extended = qobject_cast<CSkinCheckButton*>(control(IDC_LIBRARY_EXTENDED_VIEW));
    ASSERT_TRUE(simple && extended);
    EXPECT_EQ(simple->GetCheck(), BST_CHECKED);
    EXPECT_EQ(extended->GetCheck(), BST_UNCHECKED);
    // The buttons themselves stand hidden under the edit controls' rule until chosen again; the
    // choice they follow is the one left.
    EXPECT_EQ(mainroad::View().Options().Get().EditPanelVisibleButtonIndex, 0);
    EXPECT_EQ(mainroad::View().Options().Get().DeselectVisibleButtonIndex, 1);
    EXPECT_EQ(gridMode(), 1) << "the library shows its simple list";
}

// With the option that keeps project settings, the markers of the file left go to the next
// file opened, after a warning whose box stops it for good.
TEST_F(StoredOptions, KeptMarkersMoveToTheNextFileAfterAWarningThatCanBeStopped)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    ASSERT_TRUE(mainroad::StartProgram(m_Home, {}, [] {
        g_SettingsStore.Open(QString());
        g_SettingsStore.SetDWORD(ViewSettingPath("Controls", "ApplyProjectSettingsOnOpenedFiles"), 1);
    }));
    int warnings = 0;
    SetModalDialogHook([&](CDialog* d) {
        if (auto* warning = qobject_cast<CDialogApplyProjSettingsWarn*>(d)) {
            ++warnings;
            // Its three lines stand where the dialog's form puts them, above the box.
            const struct {
                int id;
                QPoint at;
                const char* text;
            } lines[] = {{IDC_APSW_WARNING, {10, 16}, "Warning!"},
                         {IDC_APSW_OPTION_IS_ON, {31, 47}, "This option is enabled:"},
                         {IDC_APSW_OPTION, {31, 67}, "Apply project settings (intervals, selected streams) on opened files"}};
            for (const auto& line : lines) {
                auto* label = qobject_cast<CSkinStatic*>(warning->GetDlgItem(line.id));
                EXPECT_TRUE(label && label->isVisible() && label->geometry().topLeft() == line.at) << line.id;
                EXPECT_EQ(label ? label->GetText() : QString(), QString::fromLatin1(line.text));
            }
            EXPECT_EQ(warning->size(), QSize(463, 183));
            QTest::mouseClick(&warning->GetDontShowBox(), Qt::LeftButton, {}, QPoint(5, 5));
            QCoreApplication::processEvents();  // the box posts its click
            return int(IDOK);
        }
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            m_Boxes << box->m_strMessageText;
        return qobject_cast<CDlgOK*>(d) ? int(IDOK) : int(IDNO);
    });
    ASSERT_TRUE(Reopen(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    EXPECT_EQ(warnings, 0) << "nothing to carry yet";
    QWidget* timeline = mainroad::View().ControlSet().SliderWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == timeline; }, 5000));
    QTest::keyClick(timeline, Qt::Key_N);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(timeline, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(timeline, Qt::Key_M);
    IQVLSliderCtrl* slider = mainroad::View().ControlSet().Slider();
    const std::vector<QVL_TimeLineMarker> placed = slider->GetMarkers();
    ASSERT_GE(placed.size(), 2u);

    ASSERT_TRUE(Reopen(FixturePath(QStringLiteral("mkv_h264_aac.mkv")))) << warnings << m_Boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(warnings, 1);
    // The markers placed come at their times; the file's end stays the end of the next file.
    const auto inner = [](const std::vector<QVL_TimeLineMarker>& all) {
        std::vector<int64_t> times;
        for (const QVL_TimeLineMarker& m : all)
            if (m.position == QVL_POSITION_NONE)
                times.push_back(m.time);
        return times;
    };
    const std::vector<QVL_TimeLineMarker> carried = slider->GetMarkers();
    ASSERT_EQ(carried.size(), placed.size());
    EXPECT_EQ(inner(carried), inner(placed));
    EXPECT_FALSE(inner(placed).empty());
    EXPECT_EQ(carried.back().position, QVL_POSITION_END);
    EXPECT_EQ(mainroad::View().Options().Get().ShowWarnOnApplyProjectSettingsOnOpenedFiles, 0);

    ASSERT_TRUE(Reopen(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    EXPECT_EQ(warnings, 1) << "the box stopped the warning";
    EXPECT_EQ(slider->GetMarkers().size(), placed.size());
}

} // namespace
