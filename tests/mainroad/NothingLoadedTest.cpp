// The workspace with nothing loaded, as the user meets it after File > Close or after a file
// the program refused: the panels show no file, and the save keys do nothing.
#include <QFile>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "dialogs/FiltersInfo.h"
#include "platform/win/Menu.h"

namespace {

class NothingLoaded : public MainWindowTest {
protected:
    static QString LabelText(int id)
    {
        auto* label = qobject_cast<CSkinStatic*>(View().ControlSet().Get(id));
        return label ? label->GetText() : QStringLiteral("(no label)");
    }
    static QString FieldText(int id)
    {
        auto* field = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(id));
        return field ? field->GetText() : QStringLiteral("(no field)");
    }
    // A time as the fields write it, in whatever format: zero has no digit but 0.
    static bool ReadsZero(const QString& text)
    {
        bool digit = false;
        for (QChar c : text) {
            if (c.isDigit() && c != QLatin1Char('0'))
                return false;
            digit = digit || c.isDigit();
        }
        return digit;
    }
};

// What needs a file: the transport and the position field, Set Audio Silence, the save
// shortcuts, Remove Markers and the output button.
constexpr int kFileControls[] = {IDC_PLAY_BUTTON, IDC_STOP_BUTTON, IDC_NEXT_KFRAME_BUTTON, IDC_PREV_KFRAME_BUTTON,
                                 IDC_PREV_FRAME_BUTTON, IDC_NEXT_FRAME_BUTTON, IDC_AUDIO_SILENCE_BUTTON,
                                 IDC_SAVE_CURRENT_FRAGMENT_BUTTON, IDC_SAVE_ALL_FRAGMENTS_BUTTON, IDC_SLICING_BUTTON,
                                 IDC_REMOVE_MARKERS_BUTTON, IDC_OUTPUT_BUTTON, IDC_POSITION_FIELD};

QAction* MenuItem(UINT id)
{
    QMenu* bar = mainroad::Frame().GetMenu();
    return bar ? FindMenuCommand(bar, id) : nullptr;
}

QString MenuItemText(UINT id)
{
    QAction* item = MenuItem(id);
    return item ? item->text() : QStringLiteral("(no item)");
}

// As the user finds it: a time field takes typing in its inner edit.
bool IsEnabled(int id)
{
    QWidget* control = mainroad::View().ControlSet().Get(id);
    if (auto* field = qobject_cast<CSkinEditFramesEx*>(control))
        control = CWnd::FromHandle(field->GetEditHwnd());
    return control && control->isEnabled();
}

constexpr int kInputPanel[] = {IDC_INPUT_FILE_NAME, IDC_INPUT_INFO_1, IDC_INPUT_INFO_2, IDC_INPUT_INFO_3, IDC_INPUT_INFO_4};
constexpr int kTimeFields[] = {IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD};

// File > Close after a fragment was marked and the cursor moved: the input panel and the time
// fields no longer describe the closed file.
TEST_F(NothingLoaded, FileCloseLeavesTheInputPanelAndTheTimeFieldsEmpty)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mp4_h264_2aac.mp4")));
    MarkFragmentCut(25, 60);
    for (int id : kInputPanel)
        ASSERT_FALSE(LabelText(id).isEmpty()) << id;
    // With no marker selected the selection fields read 0 already; the position does not.
    ASSERT_FALSE(ReadsZero(FieldText(IDC_POSITION_FIELD))) << FieldText(IDC_POSITION_FIELD).toStdString();
    ASSERT_FALSE(LabelText(IDC_OUTPUT_INFO).isEmpty());
    ASSERT_FALSE(ReadsZero(LabelText(IDC_DURATION_LABEL)));

    yesNoAnswer = IDNO;  // the project's save question: Don't Save
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 5000));
    for (int id : kInputPanel)
        EXPECT_TRUE(LabelText(id).isEmpty()) << id << " still shows " << LabelText(id).toStdString();
    for (int id : kTimeFields)
        EXPECT_TRUE(ReadsZero(FieldText(id))) << id << " still shows " << FieldText(id).toStdString();
    EXPECT_TRUE(ReadsZero(LabelText(IDC_DURATION_LABEL))) << LabelText(IDC_DURATION_LABEL).toStdString();
    EXPECT_TRUE(LabelText(IDC_OUTPUT_INFO).isEmpty()) << "the closed file's fragment: " << LabelText(IDC_OUTPUT_INFO).toStdString();
}

// After a file the program refused, Ctrl+S (the default profile's Save Media File As) and the
// Save command open nothing: no save dialog, no message.
TEST_F(NothingLoaded, SaveAfterARefusedOpenOpensNoWindow)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    QFile source(FixturePath("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray withoutIndex = source.readAll();
    // The MP4 without its index box: its pictures are there, nothing says where.
    const qsizetype moov = withoutIndex.indexOf("moov") - 4;
    ASSERT_GT(moov, 0);
    const auto* b = reinterpret_cast<const uchar*>(withoutIndex.constData() + moov);
    const qsizetype size = qsizetype(b[0]) << 24 | qsizetype(b[1]) << 16 | qsizetype(b[2]) << 8 | qsizetype(b[3]);
    ASSERT_GT(size, 8);
    withoutIndex.remove(moov, size);
    const struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"damaged.mp4", withoutIndex},
        {"notes.mp4", QByteArray("These are my notes, not a film.\n").repeated(64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = out.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        boxes.clear();
        EXPECT_FALSE(OpenThroughMenu(path));
        ASSERT_EQ(boxes.size(), 1) << "the refusal is told once";
        ASSERT_FALSE(Parts()->Opening().IsFileLoaded());
        boxes.clear();
        int dialogs = 0;
        SetFileDialogHook([&dialogs](const FileDialogRequest&, QStringList&) {
            ++dialogs;
            return SHELL_IDCANCEL;
        });
        QApplication::setActiveWindow(&Frame());
        // Both are handled while they are sent: a window would have come and gone by now.
        Key(Qt::Key_S, Qt::ControlModifier);
        View().SendMessage(WM_COMMAND, ID_START_TRIMMING, 0);
        EXPECT_EQ(dialogs, 0) << "a save dialog opened";
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
        SetFileDialogHook(nullptr);
    }
}

// View > Show Preview Filters is offered while a file's preview is there: grey with nothing open
// and after File > Close, and with a file open it shows the preview's filters.
TEST_F(NothingLoaded, ShowPreviewFiltersIsOfferedOnlyWithAFileOpen)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    int shown = 0;
    onDialog = [&shown](CDialog* d) {
        shown += qobject_cast<CDialogShowFiltersInfo*>(d) ? 1 : 0;
        return int(IDOK);
    };
    EXPECT_FALSE(mainroad::ChooseFromSubMenu(kViewMenu, ID_SHOW_PREVIEW_FILTERS)) << "offered with nothing open";
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mp4_h264_2aac.mp4")));
    EXPECT_TRUE(mainroad::ChooseFromSubMenu(kViewMenu, ID_SHOW_PREVIEW_FILTERS));
    // The frame hands the view's commands on by a posted message.
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return shown == 1; }, 5000));
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 5000));
    EXPECT_FALSE(mainroad::ChooseFromSubMenu(kViewMenu, ID_SHOW_PREVIEW_FILTERS)) << "offered after the file closed";
    QTest::qWait(1);
    EXPECT_EQ(shown, 1);
    onDialog = nullptr;
}

// File > Close while the file plays: the transport shows Play again, not a Pause that would
// act on nothing, and the time fields take typing again.
TEST_F(NothingLoaded, FileCloseWhilePlayingShowsPlayAgain)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mp4_h264_2aac.mp4")));
    QWidget* play = View().ControlSet().Get(IDC_PLAY_BUTTON);
    QWidget* pause = View().ControlSet().Get(IDC_PAUSE_BUTTON);
    ASSERT_TRUE(play && pause);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->IsPlaying(); }, 10000));
    ASSERT_TRUE(pause->isVisible());

    yesNoAnswer = IDNO;
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 5000));
    EXPECT_TRUE(play->isVisible()) << "Play is not shown after the close";
    EXPECT_FALSE(pause->isVisible()) << "Pause stays shown after the close";
    EXPECT_FALSE(Parts()->IsPlaying());
    for (int id : kTimeFields) {
        auto* field = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(id));
        ASSERT_TRUE(field);
        EXPECT_FALSE(field->IsReadOnlyMode()) << id << " stays read-only";
    }
    for (int id : kFileControls)
        EXPECT_FALSE(IsEnabled(id)) << id << " enabled after the close";
}

// Nothing that needs a file is offered without one; a file opens with them and with nothing
// to zoom out of; a sound file's step items, which read in milliseconds and seconds, read in
// frames again once it is closed.
TEST_F(NothingLoaded, WithoutAFileItsControlsAreOffAndTheStepItemsReadInFrames)
{
    QWidget* steps = View().ControlSet().Step().get();
    ASSERT_TRUE(steps);
    for (int id : kFileControls)
        EXPECT_FALSE(IsEnabled(id)) << id << " enabled with no file";
    EXPECT_FALSE(steps->isEnabled()) << "the zoom-step slider";
    EXPECT_TRUE(MenuItemText(ID_NEXT_FRAME).startsWith(QStringLiteral("Next Frame"))) << MenuItemText(ID_NEXT_FRAME).toStdString();

    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    ASSERT_TRUE(OpenThroughMenu(FixturePath("audio.wav")));
    for (int id : {IDC_PLAY_BUTTON, IDC_STOP_BUTTON, IDC_NEXT_FRAME_BUTTON, IDC_PREV_KFRAME_BUTTON, IDC_POSITION_FIELD,
                   IDC_AUDIO_SILENCE_BUTTON})
        EXPECT_TRUE(IsEnabled(id)) << id << " disabled with a file open";
    EXPECT_TRUE(steps->isEnabled()) << "the zoom-step slider";
    for (const auto& [id, enabled] : {std::pair {ID_ZOOM_IN, true}, std::pair {ID_MAXIMIZE_ZOOM, true},
                                      std::pair {ID_ZOOM_OUT, false}, std::pair {ID_RESET_ZOOM, false}}) {
        ASSERT_TRUE(MenuItem(id)) << id;
        EXPECT_EQ(MenuItem(id)->isEnabled(), enabled) << "View menu item " << id << " right after the open";
    }
    EXPECT_TRUE(MenuItemText(ID_NEXT_FRAME).startsWith(QStringLiteral("25 Milliseconds Forward")))
        << MenuItemText(ID_NEXT_FRAME).toStdString();
    EXPECT_TRUE(MenuItemText(ID_PREV_KFRAME).startsWith(QStringLiteral("1 Second Backward")))
        << MenuItemText(ID_PREV_KFRAME).toStdString();

    yesNoAnswer = IDNO;
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 5000));
    for (auto [id, text] : {std::pair {ID_NEXT_FRAME, "Next Frame"}, std::pair {ID_PREV_FRAME, "Previous Frame"},
                            std::pair {ID_NEXT_KFRAME, "Next K Frame"}, std::pair {ID_PREV_KFRAME, "Previous K Frame"}})
        EXPECT_TRUE(MenuItemText(id).startsWith(QLatin1String(text))) << MenuItemText(id).toStdString();
    for (int id : kFileControls)
        EXPECT_FALSE(IsEnabled(id)) << id << " enabled after the close";
    EXPECT_FALSE(steps->isEnabled()) << "the zoom-step slider";
}

}  // namespace
