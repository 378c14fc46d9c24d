// Long seeded sequences of what users do with project tabs, the library and the timeline,
// checked after every step against a plain record of what the user did: marks stay on their
// tab until the user removes them, the timeline and the panel show the active tab's file, a
// changed tab is never dropped without a question, and a refused exit loses nothing.
// VANTOREL_SEQUENCE_SEED and VANTOREL_SEQUENCE_STEPS run one seed at length.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <map>
#include <random>
#include <sstream>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "controls/SkinStatic.h"
#include "core/OutputNameTemplate.h"
#include "controls/SkinTabs.h"
#include "platform/win/RegisteredMessages.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "workspace/LibraryPreview.h"
#include "workspace/ProjectTabs.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceProjects.h"

namespace {

using Marks = std::vector<std::pair<int64_t, bool>>;  // time, kept after it

class ProjectTabsSequence : public MainWindowTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetModalDialogHook([this](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            ++questions;
            return qobject_cast<CDlgOK*>(d) ? int(IDOK) : answer;
        });
    }
    // The user's markers: the end marker goes out, as it moves with files joining the timeline.
    static Marks SliderMarks()
    {
        Marks marks;
        for (const QVL_TimeLineMarker& m : View().ControlSet().Slider()->GetMarkers())
            marks.emplace_back(m.time, (m.flags & QVL_MARKER_SELECT_INTERVAL) != 0);
        if (!marks.empty())
            marks.pop_back();
        return marks;
    }
    // The tab being edited with its timeline in the workspace; -1 while none is (a preview).
    static int LiveTab()
    {
        const int current = Tabs().GetCurrentItem();
        return current >= 0 && current != Tabs().GetPlayerItem() && Parts()->IsFileLoaded() ? current : -1;
    }
    // ---- The reference: what the user did to each tab ----
    struct TabRecord {
        Marks marks;           // as the user left them
        bool seen = false;     // live once: the marks are known
        bool changed = false;  // edited since opened or last saved
    };
    std::map<int, TabRecord> model;

    void Note(const std::string& step) { trail << step << "; "; }
    std::string Trail() const { return trail.str(); }

    // The live tab's marks become the record (after a step that changes them on purpose).
    void Record(bool edited)
    {
        const int live = LiveTab();
        if (live < 0)
            return;
        TabRecord& r = model[live];
        const Marks now = SliderMarks();
        if (edited && r.seen && now != r.marks)
            r.changed = true;
        r.marks = now;
        r.seen = true;
    }
    // Every tab the record knows is still there, with what the user left on it.
    void Check(int step)
    {
        SCOPED_TRACE("step " + std::to_string(step) + ": " + Trail());
        const std::vector<int> ids = Tabs().GetEditingItems();
        for (const auto& [id, r] : model) {
            ASSERT_TRUE(std::find(ids.begin(), ids.end(), id) != ids.end()) << "tab " << id << " went unasked";
            if (r.changed) {
                ASSERT_TRUE(Parts()->Projects()->IsItemModified(id)) << "tab " << id << " lost its changed mark";
            }
        }
        const int live = LiveTab();
        if (live >= 0) {
            auto it = model.find(live);
            if (it != model.end() && it->second.seen) {
                ASSERT_EQ(SliderMarks(), it->second.marks) << "the marks of tab " << live << " changed without the user";
            }
            // First seen live: what it holds is where the record starts.
            if (it == model.end() || !it->second.seen)
                Record(false);
            // The panel describes the file the timeline plays, never the tab's timeline file.
            auto* size = qobject_cast<CSkinStatic*>(View().GetControl(IDC_INPUT_INFO_2));
            const QFileInfo input(View().OpenedFile().GetInputFileName());
            if (size && input.exists()) {
                ASSERT_EQ(size->GetText(), FormatSizeAuto(input.size())) << "the panel describes another file";
            }
        }
        // New tabs join the record as they are first seen.
        for (int id : ids)
            model.try_emplace(id);
    }

    void Run(uint32_t seed, int steps);

    int answer = IDCANCEL;
    int questions = 0;
    std::ostringstream trail;
};

void ProjectTabsSequence::Run(uint32_t seed, int steps)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // Two kinds of file: those of a kind share a timeline, the other kind gets a tab of its own.
    QStringList pool;
    for (int i = 0; i < 4; ++i) {
        const char* fixture = i % 2 ? "mp4_h264_mov_text.mp4" : "mp4_h264_2aac.mp4";
        pool << out.filePath(QStringLiteral("f%1.mp4").arg(i));
        ASSERT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(fixture)), pool.back()));
    }
    trail << "seed " << seed << ": ";
    for (int step = 0; step < steps; ++step) {
        const int what = pick(100);
        const int live = LiveTab();
        if (what < 6) {
            const QString file = pool[pick(pool.size())];
            Note("open " + QFileInfo(file).fileName().toStdString());
            if (pick(2) == 0) {
                Note("(ctrl+o)");
                openAnswers = {file};
                Key(Qt::Key_O, Qt::ControlModifier);
            } else {
                // Opened by itself (the recent list): a tab of its own beside the others.
                Note("(recent)");
                mainroad::ChooseRecentFile(file);
            }
            ASSERT_TRUE(WaitSettled());
        } else if (what < 14 && Strip()) {
            const std::vector<int> ids = Tabs().GetEditingItems();
            if (!ids.empty()) {
                const int id = ids[size_t(pick(int(ids.size())))];
                Note("tab " + std::to_string(id) + " from " + std::to_string(live));
                ASSERT_TRUE(ClickTab(id)) << Trail();
            }
        } else if (what < 40 && live >= 0) {
            const int right = pick(9);
            Key(Qt::Key_Home);
            for (int i = 0; i < right; ++i)
                Key(Qt::Key_Right);
            const bool begin = pick(2) == 0;
            Note(std::string(begin ? "N" : "M") + "@" + std::to_string(right));
            Key(begin ? Qt::Key_N : Qt::Key_M);
            Record(true);
        } else if (what < 48 && live >= 0) {
            const UINT command = pick(3) == 0 ? ID_MARKERS_MODE_CUT : pick(2) ? ID_MARKERS_MODE_KEEP : ID_KEEP_SELECTED_FRAGMENT;
            Note("command " + std::to_string(command));
            View().SendMessage(WM_COMMAND, command, 0);
            Record(true);
        } else if (what < 60 && live >= 0) {
            const bool undo = pick(3) != 0;
            Note(undo ? "undo" : "redo");
            Key(Qt::Key_Z, undo ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(WaitSettled());
            Record(true);
        } else if (what < 64 && live >= 0) {
            saveAnswer = out.filePath(QStringLiteral("p%1.ssp").arg(step));
            // A tab saved before is written to its own file, without a dialog.
            const QString known = Parts()->Projects()->GetProjectPath();
            const QDateTime before = QFileInfo(known).lastModified();
            const bool saved = ChooseFromFileMenu(ID_SAVE_PROJECT) && QTest::qWaitFor([&] {
                return QFileInfo::exists(saveAnswer) || (!known.isEmpty() && QFileInfo(known).lastModified() != before);
            }, 5000);
            Note("save project of " + std::to_string(live) + (saved ? "" : " (not written)"));
            if (saved)
                model[live].changed = false;
        } else if (what < 70 && Grid()->GetItemCount() > 0) {
            // A click on a tile previews it on the Player tab.
            const int tile = pick(Grid()->GetItemCount());
            Note("preview " + std::to_string(tile));
            Grid()->SelectItemsById({Grid()->GetLibraryItemAt(tile)->m_nId});
            View().SendMessage(RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL")),
                               CMediaLibraryCtrlThumbnails::NotifySelection, 0);
            ASSERT_TRUE(WaitSettled());
        } else if (what < 76) {
            // Exit refused: one question per changed tab at most, and nothing changes.
            answer = IDCANCEL;
            questions = 0;
            Note("exit cancelled");
            const int changed = int(Parts()->Projects()->ChangedItems().size());
            EXPECT_FALSE(changed > 0 && View().PrepareToClose()) << Trail();
            EXPECT_EQ(questions, changed > 0 ? 1 : 0) << "the first changed tab is asked about; " << Trail();
        } else if (what < 82 && Strip()) {
            const std::vector<int> ids = Tabs().GetEditingItems();
            if (ids.size() > 1) {
                const int id = ids[size_t(pick(int(ids.size())))];
                CSkinClosableTab* tab = Strip()->GetTab(Strip()->FindTab(id));
                if (tab && tab->isVisible()) {
                    answer = pick(2) ? IDCANCEL : IDNO;
                    questions = 0;
                    const bool changed = Parts()->Projects()->IsItemModified(id);
                    Note("close " + std::to_string(id) + (answer == IDNO ? " no" : " cancel"));
                    QTest::mouseClick(tab->GetCloseButton(), Qt::LeftButton, {}, tab->GetCloseButton()->rect().center());
                    // The button posts its close: the question or the tab's end comes after.
                    ASSERT_TRUE(QTest::qWaitFor([&] {
                        const std::vector<int> now = Tabs().GetEditingItems();
                        return questions > 0 || std::find(now.begin(), now.end(), id) == now.end();
                    }, 10000)) << Trail();
                    ASSERT_TRUE(WaitSettled());
                    EXPECT_EQ(questions, changed ? 1 : 0) << Trail();
                    const std::vector<int> after = Tabs().GetEditingItems();
                    const bool gone = std::find(after.begin(), after.end(), id) == after.end();
                    EXPECT_EQ(gone, !changed || answer == IDNO) << Trail();
                    if (gone)
                        model.erase(id);
                }
            }
        }
        Check(step);
        if (HasFatalFailure())
            return;
    }
    // The strip after the run: more tabs than fit, with its arrows.
    Shot("project-tabs-after-a-sequence", &Frame());
}

// A thousand steps a seed; 1 to 3 each found a fault: a cut collapsed off the timeline cut
// the tab's clip short, and files joining a tab moved its clips and so its markers.
TEST_P(ProjectTabsSequence, SeededSequencesKeepEveryTabsWork)
{
    const uint32_t seed = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_SEED") ? qEnvironmentVariable("VANTOREL_SEQUENCE_SEED").toUInt() : GetParam();
    const int steps = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_STEPS") ? qEnvironmentVariable("VANTOREL_SEQUENCE_STEPS").toInt() : 1000;
    Run(seed, steps);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ProjectTabsSequence, ::testing::Values(20261214u, 1u, 2u, 3u));

}  // namespace
