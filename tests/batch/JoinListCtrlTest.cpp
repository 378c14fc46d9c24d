// The join list: the cells a user reads for each file, reordering by keys, menu and dragging,
// deleting and clearing, the context menu, and which files can be joined.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "Fixtures.h"
#include "batch/BatchSkin.h"
#include "batch/JoinListCtrl.h"
#include "controls/MessageBoxes.h"
#include "media/ProfileParser.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dialog.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"

namespace {

// Stands in for the list's parent window and logs its notifications. The code travels in lParam
// and the argument in wParam, so each stored pair is (code, argument), the reverse of the
// handler's parameter order.
class ListOwner : public CWnd {
public:
    std::vector<std::pair<int, WPARAM>> codes;

    ListOwner()
    {
        SetMessageHandler(RegisterWindowMessage(QString::fromLatin1(kAudioListCtrlCmdName)), [this](WPARAM w, LPARAM l) {
            codes.emplace_back(static_cast<int>(l), w);
            return LRESULT(0);
        });
    }
    bool Received(int code) const
    {
        return std::any_of(codes.begin(), codes.end(), [code](const auto& c) { return c.first == code; });
    }
};

// Runs the real analysis on a file. A failure is reported with EXPECT because ASSERT cannot be
// used in a function that returns a value, so the caller carries on with whatever the checker
// holds. The graph is released before returning; the tests need only the stored result.
CMediaTypeChecker Analyse(const QString& path)
{
    HRESULT hr = S_OK;
    CMediaTypeChecker checker(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile), QString(), 0, 1);
    EXPECT_TRUE(SUCCEEDED(hr)) << qPrintable(path);
    checker.ReleaseGraph();
    return checker;
}

// An analysis of a file that need not exist: only the fields a row shows or compares.
MediaAnalysisResult Named(const QString& path)
{
    MediaAnalysisResult r;
    r.m_strPath = path;
    // Durations count units of 100 ns, so this is one second, which the full-time column shows as
    // 00:00:01:00.
    r.m_rtDuration = 10'000'000;
    return r;
}

struct JoinListTest : ::testing::Test {
    ListOwner owner;
    CJoinListCtrl* list = nullptr;

    void SetUp() override
    {
        owner.resize(900, 300);
        list = new CJoinListCtrl(&owner);
        list->SetUp();
        list->setGeometry(0, 0, 900, 300);
        owner.show();
    }
    void TearDown() override
    {
        // The hook and the menu runner are global and may capture a test's locals by reference, so
        // they must be cleared before the next test.
        SetModalDialogHook({});
        SetPopupMenuRunner({});
    }
    void AddNamed(const QStringList& names)
    {
        for (const QString& name : names)
            list->AddRow(JoinRowAnalysis{CMediaTypeChecker(Named(name)), QString()}, false);
    }
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int r = 0; r < list->GetItemCount(); ++r)
            texts << list->GetItemText(column, r);
        return texts;
    }
    // The paths the rows' own analyses carry, which must follow their rows.
    QStringList RowPaths() const
    {
        QStringList paths;
        for (int r = 0; r < list->GetItemCount(); ++r)
            paths << list->GetRowAnalysis(r)->GetFilePath();
        return paths;
    }
    QPoint CellCenter(int column, int row)
    {
        QRect r;
        list->GetCellRect(column, row, &r);
        return r.center();
    }
    // Presses on the source cell of fromRow, moves once and releases at the given point, all in
    // the list's own coordinates. The target is a point rather than a row so that a test can also
    // let go outside the rows.
    void Drag(int fromRow, QPoint to)
    {
        const QPoint from = CellCenter(JLC_SOURCE, fromRow);
        QTest::mousePress(list, Qt::LeftButton, {}, from);
        // Built by hand to look like a move during a drag: no button changes state, but the left
        // one is reported as held.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), list->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        QTest::mouseRelease(list, Qt::LeftButton, {}, to);
    }
    // Opens the context menu at a cell; the runner sees the menu as the user would.
    void RightClick(QPoint at, std::function<UINT(QMenu*)> choose)
    {
        // The runner takes the place of the popup: it gets the finished menu and returns the
        // chosen command id, or 0 for a menu closed without a choice.
        SetPopupMenuRunner([choose](QMenu* menu, QPoint) { return choose(menu); });
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->mapToGlobal(at));
        QApplication::sendEvent(list, &click);
        // Lets posted notifications reach the owner before the caller looks at its codes.
        QCoreApplication::processEvents();
        SetPopupMenuRunner({});
    }
};

// ---- Cells ----

struct CellCase {
    const char* name;
    std::function<void(MediaAnalysisResult&)> set;
    const char* sideKind;
    // Only the columns listed here are compared, so a case can stick to the cells it is about.
    std::vector<std::pair<int, const char*>> cells;
};

// Feeds made-up analyses to the list and compares the cell texts. Rows are not cleared between
// cases, so every case also checks that numbering goes on and that selecting a new row drops the
// previous selection.
TEST_F(JoinListTest, CellsShowEachKindOfFile)
{
    const auto wav = [](MediaAnalysisResult& r, int channels) {
        r.m_nFileType = MFT_WAV;
        r.m_nAudioCount = 1;
        r.m_nAudioFormatTag = 1;
        r.m_nAudioChannels = channels;
        r.m_nAudioSampleRate = 44100;
        r.m_nAudioBitRate = 1411;
    };
    // The rate kind depends on the format tag and not on the VBR flag alone: tags 0x50 and 0x55
    // give "128 CBR" or "128 VBR", while 0xFF gives a plain "128" even with the flag set.
    const auto mpegAudio = [](MediaAnalysisResult& r, int type, int tag, int vbr) {
        r.m_nFileType = type;
        r.m_nAudioCount = 1;
        r.m_nAudioFormatTag = tag;
        r.m_nAudioChannels = 2;
        r.m_nAudioSampleRate = 48000;
        r.m_nAudioBitRate = 128;
        r.m_nAudioVbr = vbr;
    };
    // Leaves the audio count at its default, which is why the audio cells of these rows read "--".
    const auto video = [](MediaAnalysisResult& r, uint32_t fourcc, std::vector<BYTE> header) {
        r.m_nFileType = MFT_AVI;
        r.m_nVideoCount = 1;
        r.m_dwVideoFourCC = fourcc;
        r.m_nVideoWidth = 320;
        r.m_nVideoHeight = 240;
        r.m_headerData = std::move(header);
    };
    const std::vector<CellCase> cases = {
        {"stereo WAV", [&](auto& r) { wav(r, 2); }, "",
         {{JLC_TYPE, "wav"}, {JLC_VIDEO, "--"}, {JLC_WIDTH, "--"}, {JLC_HEIGHT, "--"}, {JLC_VIDEO_HEADER, "--"},
          {JLC_SAMPLES_PER_SEC, "44100"}, {JLC_MODE, "Stereo"}, {JLC_BITRATE, "1411"}, {JLC_VIDEO_COUNT, "0"},
          {JLC_AUDIO_COUNT, "1"}, {JLC_TEXT, "--"}}},
        {"mono WAV", [&](auto& r) { wav(r, 1); }, "", {{JLC_MODE, "Mono"}, {JLC_BITRATE, "1411"}}},
        {"MP3 at a constant rate", [&](auto& r) { mpegAudio(r, MFT_MPEG_AUDIO, 0x55, 0); }, "",
         {{JLC_TYPE, "mpa"}, {JLC_BITRATE, "128 CBR"}, {JLC_MODE, "Stereo"}}},
        {"MP3 at a variable rate", [&](auto& r) { mpegAudio(r, MFT_MPEG_AUDIO, 0x55, 1); }, "", {{JLC_BITRATE, "128 VBR"}}},
        {"MPEG audio inside AVI", [&](auto& r) { mpegAudio(r, MFT_AVI, 0x50, 0); }, "", {{JLC_BITRATE, "128 CBR"}}},
        {"AAC in MP4 has no rate kind", [&](auto& r) { mpegAudio(r, MFT_MP4, 0xFF, 1); }, "", {{JLC_BITRATE, "128"}}},
        {"no audio", [&](auto& r) { video(r, MakeFourCC('X', 'V', 'I', 'D'), {}); }, "",
         {{JLC_AUDIO, "--"}, {JLC_SAMPLES_PER_SEC, "--"}, {JLC_MODE, "--"}, {JLC_BITRATE, "--"}}},
        {"FourCC lowest byte first, no header", [&](auto& r) { video(r, MakeFourCC('X', 'V', 'I', 'D'), {}); }, "",
         {{JLC_VIDEO, "XVID"}, {JLC_WIDTH, "320"}, {JLC_HEIGHT, "240"}, {JLC_VIDEO_HEADER, "--"}, {JLC_TYPE, "avi"}}},
        {"header bytes in upper-case pairs", [&](auto& r) { video(r, MakeFourCC('W', 'M', 'V', '2'), {0x00, 0x1A, 0xFF, 0x5c}); }, "",
         {{JLC_VIDEO, "WMV2"}, {JLC_VIDEO_HEADER, "001AFF5C"}}},
        {"SRT side file, no subtitle stream",
         [&](auto& r) {
             // No subtitle stream is set here, so the text count of 1 comes from the side file
             // alone.
             video(r, MakeFourCC('H', '2', '6', '4'), {});
             r.m_sideFiles = QStringList{QStringLiteral("/m/clip.srt")};
         },
         "SRT", {{JLC_TEXT_COUNT, "1"}, {JLC_TEXT, "SRT"}}},
        {"side file beside a subtitle stream counts too",
         [&](auto& r) {
             video(r, MakeFourCC('H', '2', '6', '4'), {});
             // Two streams and one side file add up to the expected count of 3.
             r.m_nSubtitleCount = 2;
             r.m_sideFiles = QStringList{QStringLiteral("/m/clip.srt")};
         },
         "SRT", {{JLC_TEXT_COUNT, "3"}}},
        {"unknown type number", [&](auto& r) { r.m_nFileType = 42; }, "", {{JLC_TYPE, ""}}},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        MediaAnalysisResult r = Named(QStringLiteral("/m/clip"));
        c.set(r);
        // The second argument asks for the new row to be selected; the check at the end of the
        // loop relies on it.
        const int row = list->AddRow(JoinRowAnalysis{CMediaTypeChecker(r), QString::fromLatin1(c.sideKind)}, true);
        for (const auto& [column, text] : c.cells)
            EXPECT_EQ(list->GetItemText(column, row), QString::fromLatin1(text)) << "column " << column;
        // Rows count from 0 but the number column from 1, so the first case must show "1".
        EXPECT_EQ(list->GetItemText(JLC_NUMBER, row), QString::number(row + 1));
        EXPECT_EQ(list->GetItemText(JLC_FULL_TIME, row), QStringLiteral("00:00:01:00"));
        for (int column : {JLC_VIDEO_NUM, JLC_AUDIO_NUM, JLC_TEXT_NUM})
            EXPECT_EQ(list->GetItemText(column, row), QStringLiteral("ALL"));
        EXPECT_EQ(list->GetFirstSelectedRow(), row);
    }
}

// Takes the same cells through real analysis, so the values come from the files rather than from
// fields set by hand.
TEST_F(JoinListTest, CellsOfAnalysedFiles)
{
    for (const char* name : {"audio.wav", "audio_plain.mp3", "flv_h264_aac.flv"})
        VANTOREL_REQUIRE_FIXTURE(name);
    // A clip with a subtitle file of the same title beside it.
    QTemporaryDir dir;
    // The clip is copied to a temporary folder so that clip.srt can lie beside clip.flv. The flv
    // must then show one text entry of kind SRT, found through the shared title.
    const QString clip = dir.filePath(QStringLiteral("clip.flv"));
    ASSERT_TRUE(QFile::copy(FixturePath("flv_h264_aac.flv"), clip));
    ASSERT_TRUE(QFile::copy(FixturePath("subs.srt"), dir.filePath(QStringLiteral("clip.srt"))));

    list->AddRow(Analyse(FixturePath("audio.wav")), false);
    list->AddRow(Analyse(FixturePath("audio_plain.mp3")), false);
    list->AddRow(Analyse(clip), false);

    EXPECT_EQ(list->GetItemText(JLC_SOURCE, 0), FixturePath("audio.wav"));
    EXPECT_EQ(list->GetItemText(JLC_TYPE, 0), QStringLiteral("wav"));
    EXPECT_EQ(list->GetItemText(JLC_VIDEO, 0), QStringLiteral("--"));
    EXPECT_EQ(list->GetItemText(JLC_SAMPLES_PER_SEC, 0), QStringLiteral("48000"));
    EXPECT_EQ(list->GetItemText(JLC_MODE, 0), QStringLiteral("Mono"));
    EXPECT_EQ(list->GetItemText(JLC_FULL_TIME, 0), QStringLiteral("00:00:10:00"));

    EXPECT_EQ(list->GetItemText(JLC_TYPE, 1), QStringLiteral("mpa"));
    EXPECT_EQ(list->GetItemText(JLC_BITRATE, 1), QStringLiteral("128 CBR"));

    EXPECT_EQ(list->GetItemText(JLC_TYPE, 2), QStringLiteral("flv"));
    EXPECT_EQ(list->GetItemText(JLC_WIDTH, 2), QStringLiteral("320"));
    EXPECT_EQ(list->GetItemText(JLC_HEIGHT, 2), QStringLiteral("240"));
    EXPECT_EQ(list->GetItemText(JLC_TEXT_COUNT, 2), QStringLiteral("1"));
    EXPECT_EQ(list->GetItemText(JLC_TEXT, 2), QStringLiteral("SRT"));
    EXPECT_FALSE(list->HasVideo());  // row 0 is the WAV
    EXPECT_EQ(list->GetSourcePaths(), (QStringList{FixturePath("audio.wav"), FixturePath("audio_plain.mp3"), clip}));
}

// Checks the name table in both directions. Matching is exact: "AVI" and " avi" both give 0, the
// number that "no type" also has, so 0 alone does not tell an unknown name from a file without a
// type.
TEST(JoinListTypeNames, NumbersOfTypeNames)
{
    const std::vector<std::pair<const char*, int>> cases = {
        {"no type", 0}, {"avi", 1}, {"asf", 2}, {"mpa", 3}, {"mpg_ps", 4}, {"mpg_ts", 5}, {"mpg_ves", 6},
        {"mpg1_sys", 7}, {"mpg1_ves", 8}, {"wav", 9}, {"avc_ves", 10}, {"matroska", 11}, {"mp4", 12},
        {"raw", 13}, {"flv", 14}, {"srt", 15}, {"ass", 16}, {"gps", 17}, {"gif", 18}, {"yuv", 19},
        {"", 20}, {"AVI", 0}, {"mkv", 0}, {" avi", 0},
    };
    for (const auto& [name, number] : cases)
        EXPECT_EQ(CJoinListCtrl::TypeNameToNumber(QString::fromLatin1(name)), number) << '"' << name << '"';
    // The round trip catches a name added or moved in one direction only.
    for (int type = 0; type <= 20; ++type)
        EXPECT_EQ(CJoinListCtrl::TypeNameToNumber(CJoinListCtrl::TypeNumberToName(type)), type);
}

// ---- Reordering ----

struct MoveCase {
    const char* name;
    int selected;  // the row selected before the gesture
    std::function<void(JoinListTest&)> gesture;
    QStringList order;
    int selectedAfter;
};

// Each gesture starts from a fresh a, b, c, d with one row selected. Afterwards the cell texts,
// the analyses, the numbering and the selection must all agree, since a move that carried only the
// texts would leave a row describing another file.
TEST_F(JoinListTest, MovesByKeysMenuAndDragging)
{
    // The helpers capture by value because the closures they return run later, after the helper's
    // own arguments are gone.
    const auto key = [](Qt::Key k) { return [k](JoinListTest& t) { QTest::keyClick(t.list, k); }; };
    const auto menu = [](UINT id) {
        return [id](JoinListTest& t) {
            t.RightClick(t.CellCenter(JLC_TYPE, t.list->GetFirstSelectedRow()), [id](QMenu* m) {
                // A user cannot pick a greyed entry, so a disabled command counts as no choice.
                // This is what makes the "Move up on the first row" case leave the order alone.
                QAction* a = FindMenuCommand(m, id);
                return a && a->isEnabled() ? id : 0u;
            });
        };
    };
    // The dragged row ends at the index it was dropped on, whichever way it travels. From 3 to 1,
    // d lands before b: a, d, b, c. From 0 to 2, a is taken out first, leaving b, c, d, and goes
    // in at index 2: b, c, a, d.
    const auto drag = [](int from, int to) { return [from, to](JoinListTest& t) { t.Drag(from, t.CellCenter(JLC_SOURCE, to)); }; };
    const std::vector<MoveCase> cases = {
        {"Page Up", 2, key(Qt::Key_PageUp), {"a", "c", "b", "d"}, 1},
        {"Page Down", 1, key(Qt::Key_PageDown), {"a", "c", "b", "d"}, 2},
        {"Page Up on the first row", 0, key(Qt::Key_PageUp), {"a", "b", "c", "d"}, 0},
        {"Page Down on the last row", 3, key(Qt::Key_PageDown), {"a", "b", "c", "d"}, 3},
        {"menu Move up", 3, menu(ID_JL_MOVE_UP), {"a", "b", "d", "c"}, 2},
        {"menu Move down", 0, menu(ID_JL_MOVE_DOWN), {"b", "a", "c", "d"}, 1},
        {"menu Move up on the first row is greyed", 0, menu(ID_JL_MOVE_UP), {"a", "b", "c", "d"}, 0},
        {"drag row 3 onto row 1", 3, drag(3, 1), {"a", "d", "b", "c"}, 1},
        {"drag row 0 onto row 2", 0, drag(0, 2), {"b", "c", "a", "d"}, 2},
        {"drag onto itself", 1, drag(1, 1), {"a", "b", "c", "d"}, 1},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case from an empty list, so one failed move cannot upset the cases after
        // it.
        list->DeleteAll();
        AddNamed({"a", "b", "c", "d"});
        list->SelectRow(c.selected, true);
        c.gesture(*this);
        EXPECT_EQ(Column(JLC_SOURCE), c.order);
        EXPECT_EQ(RowPaths(), c.order);
        EXPECT_EQ(Column(JLC_NUMBER), (QStringList{"1", "2", "3", "4"}));
        EXPECT_EQ(list->GetFirstSelectedRow(), c.selectedAfter);
        EXPECT_EQ(list->GetSelectedRowCount(), 1);
    }
}

TEST_F(JoinListTest, DragReleasedBelowTheLastRowMovesNothing)
{
    AddNamed({"a", "b", "c"});
    list->SelectRow(1, true);
    QRect last;
    list->GetCellRect(JLC_SOURCE, 2, &last);
    // Forty pixels under the last row is still a point in the list but belongs to no row, so there
    // is no target. The drag state must end all the same, or later mouse moves would go on
    // dragging.
    Drag(1, QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_EQ(Column(JLC_SOURCE), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(list->IsDragging());
}

// ---- Deleting and clearing ----

TEST_F(JoinListTest, DeleteKeyRemovesTheSelectedRowsAndTheirAnalyses)
{
    AddNamed({"a", "b", "c", "d"});
    list->SelectRow(1, true);
    // Passing false adds row 3 to the selection; true would have replaced row 1. Two separated
    // rows also catch a deletion that forgets how indexes shift: once row 1 is gone, d sits at
    // index 2.
    list->SelectRow(3, false);
    QTest::keyClick(list, Qt::Key_Delete);
    // The notification to the owner may be posted, so the event loop has to run before the codes
    // are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(Column(JLC_SOURCE), (QStringList{"a", "c"}));
    EXPECT_EQ(RowPaths(), (QStringList{"a", "c"}));
    EXPECT_EQ(Column(JLC_NUMBER), (QStringList{"1", "2"}));
    EXPECT_EQ(list->GetSelectedRowCount(), 0);
    EXPECT_TRUE(owner.Received(JLCC_ROWS_DELETED));
}

// The output name belongs to the list as a whole and is shown in the destination column, so
// without this rule a new list would inherit the name of the one before.
TEST_F(JoinListTest, DeletingTheLastRowForgetsTheOutputName)
{
    AddNamed({"a"});
    list->SetOutputName(QStringLiteral("/out/joined.mp4"));
    EXPECT_EQ(list->GetItemText(JLC_DEST, 0), QStringLiteral("/out/joined.mp4"));
    list->SelectRow(0, true);
    // The event loop does not run before "b" is added, so the name must already be gone when the
    // key handling returns.
    QTest::keyClick(list, Qt::Key_Delete);
    AddNamed({"b"});
    EXPECT_EQ(list->GetItemText(JLC_DEST, 0), QString());
    EXPECT_TRUE(list->GetOutputName().isEmpty());
}

TEST_F(JoinListTest, ClearListAsksFirst)
{
    int asked = 0;
    int answer = IDNO;
    // Answers the question in place of a user. The variables are captured by reference, so
    // changing answer below changes the next reply.
    SetModalDialogHook([&](CDialog* box) {
        ++asked;
        EXPECT_NE(dynamic_cast<CDlgYesNo*>(box), nullptr);
        return answer;
    });
    EXPECT_EQ(list->ClearList(), IDNO);  // empty: no question, nothing posted
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(owner.codes.empty());

    AddNamed({"a", "b"});
    EXPECT_EQ(list->ClearList(), IDNO);
    EXPECT_EQ(list->GetItemCount(), 2);

    answer = IDYES;
    EXPECT_EQ(list->ClearList(), IDYES);
    QCoreApplication::processEvents();
    // Two questions in all: one answered No and one answered Yes. The call on the empty list added
    // none.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(list->GetItemCount(), 0);
    // Asking for a row that no longer exists yields null, which also shows that the analyses went
    // together with the rows.
    EXPECT_EQ(list->GetRowAnalysis(0), nullptr);
    EXPECT_TRUE(owner.Received(JLCC_ROWS_DELETED));
}

// ---- Keys and menu to the owner ----

TEST_F(JoinListTest, GesturesReachTheOwnerWithTheirCodes)
{
    AddNamed({"a", "b"});
    list->SelectRow(0, true);
    struct Row {
        const char* name;
        std::function<void()> run;
        int code;
        WPARAM wParam;
    };
    const auto choose = [this](int column, UINT id) {
        // Returns the id without looking at the menu, unlike the helper in the move test. Output
        // Folder is therefore delivered here although no output name is set and a user would find
        // it greyed.
        return [this, column, id] { RightClick(CellCenter(column, 0), [id](QMenu*) { return id; }); };
    };
    // The argument tells the two sides apart, but not in the same way for both codes: JLCC_EXPLORE
    // has 1 for the input folder and 0 for the output, while JLCC_OPEN_IN_MAIN has 0 for the
    // source and 1 for the destination.
    const std::vector<Row> rows = {
        {"Insert", [&] { QTest::keyClick(list, Qt::Key_Insert); }, JLCC_ADD_FILES, 0},
        {"menu Add File", choose(JLC_TYPE, ID_JL_ADD_FILE), JLCC_ADD_FILES, 0},
        {"menu Set Output File Name", choose(JLC_TYPE, ID_JL_SET_OUTPUT), JLCC_SET_OUTPUT, 0},
        {"menu Start Joining", choose(JLC_TYPE, ID_JL_START), JLCC_START, 0},
        {"menu Select All", choose(JLC_TYPE, ID_JL_SELECT_ALL), JLCC_SELECT_ALL, 0},
        {"menu Input Folder", choose(JLC_TYPE, ID_JL_INPUT_FOLDER), JLCC_EXPLORE, 1},
        {"menu Output Folder", choose(JLC_TYPE, ID_JL_OUTPUT_FOLDER), JLCC_EXPLORE, 0},
        {"open the source", choose(JLC_SOURCE, ID_JL_OPEN_IN_MAIN), JLCC_OPEN_IN_MAIN, 0},
        {"open the destination", choose(JLC_DEST, ID_JL_OPEN_IN_MAIN), JLCC_OPEN_IN_MAIN, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        owner.codes.clear();
        r.run();
        QCoreApplication::processEvents();
        // A right click can also change the selection, and that report would spoil the count, so
        // it is left out.
        std::vector<std::pair<int, WPARAM>> commands;
        for (const auto& c : owner.codes)
            if (c.first != JLCC_SELECTION)
                commands.push_back(c);
        // An ASSERT, because the next lines index the first element.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].first, r.code);
        EXPECT_EQ(commands[0].second, r.wParam);
    }
    // Enter is swallowed.
    owner.codes.clear();
    QTest::keyClick(list, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(owner.codes.empty());
}

// The open and copy entries change with the column that was clicked, and two entries are enabled
// only once an output name exists. The second row is selected beforehand so that the first right
// click has a selection to move.
TEST_F(JoinListTest, ContextMenuFollowsTheCellUnderThePointer)
{
    AddNamed({"/m/a.mp4", "/m/b.mp4"});
    list->SelectRow(1, true);
    struct Seen {
        QString open;
        QString copy;
        bool copyEnabled = false;
        bool outputFolderEnabled = false;
    };
    // Copies what it needs out of the menu while the runner has it, then closes the menu with 0.
    // The open and output folder entries must be in every menu; the copy entry may be missing,
    // which leaves its text empty.
    const auto look = [this](int column, int row) {
        Seen seen;
        RightClick(CellCenter(column, row), [&seen](QMenu* m) {
            seen.open = FindMenuCommand(m, ID_JL_OPEN_IN_MAIN)->text();
            if (QAction* copy = FindMenuCommand(m, ID_JL_COPY_NAME)) {
                seen.copy = copy->text();
                seen.copyEnabled = copy->isEnabled();
            }
            seen.outputFolderEnabled = FindMenuCommand(m, ID_JL_OUTPUT_FOLDER)->isEnabled();
            return 0u;
        });
        return seen;
    };
    Seen dest = look(JLC_DEST, 0);
    EXPECT_EQ(dest.open, QStringLiteral("Open Destination File In Splitter"));
    EXPECT_EQ(dest.copy, QStringLiteral("Copy Output File Name"));
    EXPECT_FALSE(dest.copyEnabled);
    EXPECT_FALSE(dest.outputFolderEnabled);
    EXPECT_EQ(list->GetFirstSelectedRow(), 0);  // the right click selected the row under it

    Seen type = look(JLC_TYPE, 0);
    EXPECT_EQ(type.open, QStringLiteral("Open Source File In Splitter"));
    EXPECT_TRUE(type.copy.isEmpty());  // only the name columns offer a copy

    // The name is given once for the whole list, so the entries must become available on row 1
    // although the earlier look was at row 0.
    list->SetOutputName(QStringLiteral("/out/j.mp4"));
    dest = look(JLC_DEST, 1);
    EXPECT_TRUE(dest.copyEnabled);
    EXPECT_TRUE(dest.outputFolderEnabled);

    Seen source = look(JLC_SOURCE, 1);
    EXPECT_EQ(source.copy, QStringLiteral("Copy Source File Name"));
    // This time the command is really chosen, and the clipboard must get the path of the clicked
    // row, not of the first one.
    RightClick(CellCenter(JLC_SOURCE, 1), [](QMenu*) { return UINT(ID_JL_COPY_NAME); });
    QString copied;
    ASSERT_TRUE(GetClipboardText(&copied));
    EXPECT_EQ(copied, QStringLiteral("/m/b.mp4"));
}

// ---- Compatibility ----

struct PairCase {
    const char* a;
    const char* b;
    JoinCompatibility expected;
};

// Compares real files pair by pair. A difference in streams, codec or frame size rules joining
// out, while a different sample rate or channel count only gives JOIN_DIFFERENT_PARAMETERS.
TEST(JoinCompatibilityTest, PairsOfFixtures)
{
    const std::vector<PairCase> cases = {
        {"mkv_h264_aac.mkv", "mkv_h264_aac.mkv", JOIN_COMPATIBLE},
        {"asf_wmv2_wmav2.wmv", "asf_wmv2_loop.wmv", JOIN_INCOMPATIBLE},  // no audio in the second
        {"mkv_h264_aac.mkv", "mkv_h264_aac_small.mkv", JOIN_INCOMPATIBLE},  // frame size
        {"asf_wmv1_wmav2.wmv", "asf_wmv2_wmav2.wmv", JOIN_INCOMPATIBLE},    // video codec
        {"mp4_h264_2aac.mp4", "mkv_h264_aac.mkv", JOIN_INCOMPATIBLE},       // audio streams
        {"mkv_h264_aac.mkv", "mkv_h264_aac_srt.mkv", JOIN_INCOMPATIBLE},    // subtitle streams
        {"audio_plain.mp3", "audio.wav", JOIN_INCOMPATIBLE},                // audio codec
        {"audio.wav", "wav_mono_22k.wav", JOIN_DIFFERENT_PARAMETERS},       // sample rate
        {"audio.wav", "wav_stereo.wav", JOIN_DIFFERENT_PARAMETERS},         // mono and stereo
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " + " + c.b);
        // A missing file fails the test but skips just its own pair, so the other pairs are still
        // compared.
        if (!FixtureExists(c.a) || !FixtureExists(c.b)) {
            ADD_FAILURE() << "fixture missing";
            continue;
        }
        const CMediaTypeChecker a = Analyse(FixturePath(c.a));
        const CMediaTypeChecker b = Analyse(FixturePath(c.b));
        EXPECT_EQ(CompareJoinTracks(a, b), c.expected);
        // With two files the list check has a single pair to look at and must agree with the
        // direct comparison.
        EXPECT_EQ(CheckJoinTracks({&a, &b}), c.expected);
    }
}

// Only the first file's WMV header binds, and only over the bytes both headers have.
TEST(JoinCompatibilityTest, WmvHeadersMatchOverTheShorterLength)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const CMediaTypeChecker real = Analyse(FixturePath("asf_wmv2_wmav2.wmv"));
    const std::vector<BYTE> header = real.Result().m_headerData;
    // At least two bytes are needed: the shortened header must not become empty, and the first and
    // last byte must be different positions.
    ASSERT_GE(header.size(), 2u);
    // Everything but the header is copied from one real analysis, so a differing verdict can only
    // come from the header bytes.
    const auto withHeader = [&](std::vector<BYTE> bytes) {
        MediaAnalysisResult r = real.Result();
        r.m_headerData = std::move(bytes);
        return CMediaTypeChecker(r);
    };
    std::vector<BYTE> longer = header;
    longer.push_back(0x42);
    const std::vector<BYTE> shorter(header.begin(), header.end() - 1);
    std::vector<BYTE> changed = header;
    changed.back() ^= 0x01;
    // The flipped byte is the first one because this header is compared with the shortened one.
    // With a header of four bytes the common part is bytes 0 to 2, so a change in byte 3 would go
    // unnoticed.
    std::vector<BYTE> changedFirst = header;
    changedFirst.front() ^= 0x01;
    const struct {
        const char* name;
        std::vector<BYTE> first;
        std::vector<BYTE> second;
        JoinCompatibility expected;
    } cases[] = {
        {"same header", header, header, JOIN_COMPATIBLE},
        {"first is a prefix of the second", header, longer, JOIN_COMPATIBLE},
        {"second is a prefix of the first", header, shorter, JOIN_COMPATIBLE},
        {"shorter one differs inside the common bytes", shorter, changedFirst, JOIN_INCOMPATIBLE},
        {"last byte differs", header, changed, JOIN_INCOMPATIBLE},
        {"second has none", header, {}, JOIN_INCOMPATIBLE},
        {"first has none", {}, header, JOIN_COMPATIBLE},
        {"neither has one", {}, {}, JOIN_COMPATIBLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CMediaTypeChecker first = withHeader(c.first);
        const CMediaTypeChecker second = withHeader(c.second);
        EXPECT_EQ(CompareJoinTracks(first, second), c.expected);
        EXPECT_EQ(CheckJoinTracks({&first, &second}), c.expected);
    }
}

// Each row is compared with row 0, and the first row that does not match decides the result, even
// if a worse mismatch comes further down. Reordering the rows can therefore change the answer.
TEST_F(JoinListTest, CheckTrackParametersComparesWithTheFirstRow)
{
    const auto audio = [](int rate, int channels, int tag) {
        MediaAnalysisResult r = Named(QStringLiteral("x"));
        r.m_nFileType = MFT_WAV;
        r.m_nAudioCount = 1;
        r.m_nAudioFormatTag = tag;
        r.m_nAudioSampleRate = rate;
        r.m_nAudioChannels = channels;
        return JoinRowAnalysis{CMediaTypeChecker(r), QString()};
    };
    EXPECT_EQ(list->CheckTrackParameters(), JOIN_COMPATIBLE);  // empty
    list->AddRow(audio(48000, 2, 1), false);
    list->AddRow(audio(48000, 2, 1), false);
    EXPECT_EQ(list->CheckTrackParameters(), JOIN_COMPATIBLE);
    list->AddRow(audio(44100, 2, 1), false);  // different parameters first...
    list->AddRow(audio(48000, 2, 0x55), false);  // ...then a file that cannot be joined
    EXPECT_EQ(list->CheckTrackParameters(), JOIN_DIFFERENT_PARAMETERS);
    // The order is now 48000, the row with tag 0x55, 48000, 44100. The codec mismatch at row 1 is
    // met before the sample rate at row 3, so the result turns from different parameters to
    // incompatible.
    list->MoveRow(3, 1);
    EXPECT_EQ(list->CheckTrackParameters(), JOIN_INCOMPATIBLE);
}

}  // namespace

namespace {

TEST_F(JoinListTest, RowsAlternateLightBlueOnWhiteUnderALightHeader)
{
    AddNamed({"a", "b", "c", "d"});
    // Row 2 would be white by its position, so its colour shows that the selection overrides the
    // alternation, while row 3 shows that the pattern goes on undisturbed after it.
    list->SelectRow(2, true);
    // Taken after the selection is set, since all row colours are read from this one picture.
    const QImage shot = list->grab().toImage();
    // Inside each row's "Dest file" cell, which is empty.
    const auto colourAt = [&](int row) {
        QRect cell;
        list->GetCellRect(JLC_DEST, row, &cell);
        return QColor(shot.pixel(cell.center()));
    };
    EXPECT_EQ(colourAt(0), QColor(Qt::white));
    EXPECT_EQ(colourAt(1), QColor(231, 240, 254));
    EXPECT_EQ(colourAt(2), QColor(0x00, 0x66, 0xCC));  // selected
    EXPECT_EQ(colourAt(3), QColor(231, 240, 254));
    // The header's band, at the top of the first column, above its title: light, as the rows.
    const QImage header = list->Header().grab().toImage();
    EXPECT_EQ(header.pixelColor(3, 1), batchskin::TableColors().headerBackground);
    EXPECT_GT(header.pixelColor(3, 1).lightness(), 200);
}

TEST_F(JoinListTest, NoColumnTitleIsCut)
{
    // Each title's ink, from its first to its last pixel, at the fitted widths and again with
    // every column far wider than any title: a title shortened or clipped is narrower.
    const QColor band = batchskin::TableColors().headerBackground;
    // Returns the width in pixels of the ink in each column title, or 0 where nothing is drawn.
    // Widths are compared rather than positions, because a centred title moves when its column
    // grows.
    const auto inkRights = [&] {
        // Wide enough for 24 columns of 1000 pixels, so the columns widened below are still inside
        // the grabbed picture.
        list->setGeometry(0, 0, 24000, 300);
        QCoreApplication::processEvents();
        const QImage header = list->Header().grab().toImage();
        std::vector<int> rights;
        int left = 0;
        for (int c = 0; c < JLC_COUNT; ++c) {
            HDITEM item;
            EXPECT_TRUE(list->Header().GetItem(c, &item));
            int first = -1, last = -1;
            // Short of the column's edges, where the separator lines are.
            for (int x = left + 2; x < left + item.cxy - 2; ++x)
                for (int y = 2; y < header.height() - 2; ++y)
                    if (header.pixelColor(x, y) != band) {
                        // Columns are scanned from left to right, so the first hit stays as the
                        // left edge and last keeps growing. Ink from x = 10 to x = 49 gives 49 -
                        // 10 + 1 = 40.
                        if (first < 0)
                            first = x;
                        last = x;
                    }
            rights.push_back(first < 0 ? 0 : last - first + 1);
            // Moves on to the left edge of the next column, which relies on the columns being
            // shown in index order.
            left += item.cxy;
        }
        return rights;
    };
    // Has to be measured before the widths are changed below, because the fitted widths are not
    // restored.
    const std::vector<int> fitted = inkRights();
    for (int c = 0; c < JLC_COUNT; ++c)
        list->SetColumnWidth(c, 1000);
    const std::vector<int> roomy = inkRights();
    for (int c = 0; c < JLC_COUNT; ++c) {
        SCOPED_TRACE(list->GetColumnTitle(c).toStdString());
        // Without this check a title missing from both pictures would pass, since 0 is near 0.
        EXPECT_GT(roomy[size_t(c)], 0) << "no title drawn";
        // The same ink, give or take the smoothing of a centred title: the whole title is there.
        EXPECT_NEAR(fitted[size_t(c)], roomy[size_t(c)], 2);
    }
}

}  // namespace
