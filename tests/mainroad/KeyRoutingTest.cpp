// The main window's hot keys belong to the workspace: a dialog, a message box or a text field
// keeps every key typed into it, and the workspace still takes its keys when it has the focus.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSearchCtrl.h"
#include "controls/SkinSliders.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/shell/ShellOpen.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/HotKeyProfiles.h"
#include "workspace/WorkspaceSaveCommands.h"

namespace {

// Every key press that reaches the watched widget, as (key, modifiers).
class KeysArriving : public QObject {
public:
    explicit KeysArriving(QWidget* w) : m_pWatched(w) { w->installEventFilter(this); }
    ~KeysArriving() override
    {
        if (m_pWatched)
            m_pWatched->removeEventFilter(this);
    }
    QList<QKeyCombination> keys;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() != Qt::Key_Control)
                keys << key->keyCombination();
        }
        return false;
    }

private:
    QPointer<QWidget> m_pWatched;
};

// What the user types: the key goes to whatever has the focus, as the keyboard sends it.
void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(focus, nullptr) << "nothing takes the keys";
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

QList<QKeyCombination> Letters(Qt::KeyboardModifiers modifiers)
{
    QList<QKeyCombination> keys;
    for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k)
        keys << QKeyCombination(modifiers, static_cast<Qt::Key>(k));
    return keys;
}

QList<QKeyCombination> Digits()
{
    QList<QKeyCombination> keys;
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k)
        keys << QKeyCombination(Qt::NoModifier, static_cast<Qt::Key>(k));
    return keys;
}

// Top-level windows on the screen, the main window's own pop-ups aside.
QStringList VisibleWindows()
{
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->inherits("QMenu") && !w->inherits("QToolTip"))
            names << QString::fromLatin1(w->metaObject()->className());
    names.sort();
    return names;
}

class HotKeysStayHome : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        onDialog = [this](CDialog* d) {
            dialogs << QString::fromLatin1(d->metaObject()->className());
            return IDCANCEL;
        };
    }
    static int Markers() { return View().ControlSet().Slider()->GetMarkerCount(); }
    QStringList dialogs;  // windows of the program opened through the modal hook
};

TEST_F(HotKeysStayHome, TheSaveDialogsNameFieldGetsEveryKeyAndTheNameTyped)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    const int markers = Markers();
    const int64_t cursor = View().ControlSet().Slider()->GetCursorTime();
    // The real dialog this time.
    SetFileDialogHook(nullptr);
    QStringList windowsWithDialog;
    QList<QKeyCombination> sent, arrived;
    QString typedText;
    bool worked = false;
    QPointer<QFileDialog> ours;
    // The dialog runs its own loop: the typing starts from there once it is up.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        ours = dialog;
        // An empty folder: no completion pop-up comes between the keys and the field.
        dialog->setDirectory(out.path());
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field || !QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000))
            return dialog->reject();
        field->clear();
        KeysArriving watch(field);
        // Every letter and digit, then every Ctrl+letter.
        sent = Letters(Qt::NoModifier) + Digits();
        for (QKeyCombination k : sent)
            Type(k.key(), k.keyboardModifiers());
        typedText = field->text();
        for (QKeyCombination k : Letters(Qt::ControlModifier)) {
            sent << k;
            Type(k.key(), k.keyboardModifiers());
            if (QApplication::focusWidget() != field)
                field->setFocus();  // a Ctrl+letter of the dialog itself may move the focus
        }
        arrived = watch.keys;
        windowsWithDialog = VisibleWindows();
        // Then a name as the user types it over the selected text, and Enter.
        Type(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QStringLiteral("two_frags_a1.mp4"));
        QTest::keyClick(field, Qt::Key_Return);
        worked = true;
    });
    poll.start();
    // Any other file dialog a key opens is noted and closed, so that the typing goes on.
    QStringList strays;
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (modal && ours && modal != ours) {
            strays << modal->windowTitle();
            modal->reject();
        }
    });
    guard.start();
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return worked; }, 20000)) << "the save dialog did not come up with its name field focused";
    EXPECT_EQ(typedText, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"));
    EXPECT_EQ(arrived, sent);
    EXPECT_EQ(windowsWithDialog, (QStringList {QStringLiteral("CMainFrame"), QStringLiteral("QFileDialog")}));
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(strays.isEmpty()) << strays.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Markers(), markers);
    EXPECT_EQ(View().ControlSet().Slider()->GetCursorTime(), cursor);
    // The name typed is the file written.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000)) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("two_frags_a1.mp4"))))
        << QDir(out.path()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
}

// Letters (Yes and No aside), Ctrl+letters, digits and Page Up typed into a box: true when
// every one reached the widget with the focus.
bool TypeIntoBox()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    KeysArriving watch(focus);
    QList<QKeyCombination> sent;
    for (QKeyCombination k : Letters(Qt::NoModifier) + Letters(Qt::ControlModifier) + Digits() +
                                 QList<QKeyCombination> {QKeyCombination(Qt::Key_PageUp)}) {
        if (k.keyboardModifiers() == Qt::NoModifier && (k.key() == Qt::Key_Y || k.key() == Qt::Key_N))
            continue;  // the boxes' own Yes and No
        sent << k;
        Type(k.key(), k.keyboardModifiers());
    }
    EXPECT_EQ(watch.keys, sent) << "keys typed into " << focus->window()->metaObject()->className() << " went elsewhere";
    return watch.keys == sent;
}

TEST_F(HotKeysStayHome, AMessageBoxKeepsTheWorkspacesKeys)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    const int markers = Markers();
    const int64_t cursor = View().ControlSet().Slider()->GetCursorTime();

    // Qt's box, owned by the workspace as the program's boxes are.
    QMessageBox qtBox(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
                      QMessageBox::Yes | QMessageBox::No, &View());
    qtBox.setDefaultButton(QMessageBox::No);
    qtBox.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&qtBox));
    qtBox.defaultButton()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == qtBox.defaultButton(); }, 10000));
    EXPECT_TRUE(TypeIntoBox());
    EXPECT_TRUE(qtBox.isVisible());
    qtBox.done(QMessageBox::No);

    // The program's own box, answered after the typing.
    bool typed = false;
    SetModalDialogHook([&](CDialog* d) {
        if (qobject_cast<CDlgYesNo*>(d) && QTest::qWaitForWindowActive(d)) {
            typed = TypeIntoBox() && d->isVisible();
        }
        return int(IDNO);
    });
    CDlgYesNo ourBox(&View());
    ourBox.m_strMessageText = QStringLiteral("Go on?");
    EXPECT_EQ(ourBox.DoModal(), IDNO);
    EXPECT_TRUE(typed);

    EXPECT_EQ(Markers(), markers);
    EXPECT_EQ(View().ControlSet().Slider()->GetCursorTime(), cursor);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char(' ')).toStdString();
}

TEST_F(HotKeysStayHome, ATimeFieldKeepsItsEditingChordsAndTheWorkspaceItsKeys)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    // The workspace has the focus: N and M place markers, Page Up jumps, Ctrl+S saves.
    const int markers = Markers();
    int64_t before = View().ControlSet().Slider()->GetCursorTime();
    Key(Qt::Key_PageUp);
    EXPECT_GT(View().ControlSet().Slider()->GetCursorTime(), before);
    Key(Qt::Key_N);
    EXPECT_EQ(Markers(), markers + 1);
    before = View().ControlSet().Slider()->GetCursorTime();
    Key(Qt::Key_PageUp);
    EXPECT_GT(View().ControlSet().Slider()->GetCursorTime(), before);
    Key(Qt::Key_M);
    EXPECT_EQ(Markers(), markers + 2);
    int saveDialogs = 0;
    SetFileDialogHook([&](const FileDialogRequest&, QStringList&) {
        ++saveDialogs;
        return SHELL_IDCANCEL;
    });
    Key(Qt::Key_S, Qt::ControlModifier);
    // The save waits for the open file's frame-accuracy decision, which a worker makes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return saveDialogs > 0; }, 60000)) << "Ctrl+S asks for the name";

    // The position field: Ctrl+A selects its text and nothing else happens.
    auto* field = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD));
    ASSERT_NE(field, nullptr);
    QWidget* edit = WndFromHandle(field->GetEditHwnd());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }, 10000));
    KeysArriving watch(edit);
    const int now = Markers();
    Type(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(watch.keys, (QList<QKeyCombination> {QKeyCombination(Qt::ControlModifier, Qt::Key_A)}));
    EXPECT_TRUE(dialogs.isEmpty()) << "Ctrl+A in the field opened " << dialogs.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Markers(), now);
    EXPECT_EQ(saveDialogs, 1);
}

// Preferences opened with Ctrl+P and closed with OK: the keys are the timeline's again, Right
// steps one picture on and does not zoom.
TEST_F(HotKeysStayHome, AfterPreferencesCloseWithOkRightStepsTheTimeline)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == View().ControlSet().SliderWindow(); }, 10000));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    const double zoom = slider->GetZoom();

    Type(Qt::Key_P, Qt::ControlModifier);
    CPreferencesDialog* prefs = View().Options().GetPreferences();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prefs->isVisible(); }, 5000));
    QApplication::setActiveWindow(prefs);
    ASSERT_TRUE(QTest::qWaitForWindowActive(prefs));
    QTest::mouseClick(prefs->GetDlgItem(IDCANCEL), Qt::LeftButton);
    ASSERT_FALSE(prefs->isVisible());
    // The window manager hands the keys back to the main window.
    QApplication::setActiveWindow(&Frame());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    EXPECT_EQ(QApplication::focusWidget(), View().ControlSet().SliderWindow())
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");

    const int64_t before = slider->GetCursorTime();
    Type(Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() > before; }, 5000)) << "Right did not step";
    EXPECT_EQ(slider->GetZoom(), zoom) << "Right zoomed";
}

// The focused library's own keys come before the hot keys: the arrows walk its rows and Ctrl+A
// selects them all, while the timeline keeps its zoom and its cursor.
TEST_F(HotKeysStayHome, TheFocusedLibraryTakesItsArrowsAndCtrlA)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mpeg2_program.mpg"));
    QTemporaryDir dir;
    const QString first = dir.filePath("first_take.mpg");
    const QString second = dir.filePath("second_take.mpg");
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), first));
    ASSERT_TRUE(QFile::copy(FixturePath("mpeg2_program.mpg"), second));
    ASSERT_TRUE(OpenThroughMenu(first));
    ASSERT_TRUE(OpenThroughMenu(second));
    ASSERT_EQ(Grid()->GetItemCount(), 2);
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    Grid()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == Grid(); }, 5000));
    const double zoom = slider->GetZoom();
    const auto selected = [] {
        std::vector<int> positions;
        Grid()->GetSelectedItems(positions);
        return positions;
    };
    // Down twice stands on the last row whatever the opens left selected.
    for (int i = 0; i < 2; ++i)
        Type(Qt::Key_Down);
    ASSERT_EQ(selected(), std::vector<int> {1});
    ASSERT_EQ(slider->GetZoom(), zoom) << "Down zoomed the timeline";

    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> selection;
    };
    const Step steps[] = {
        {Qt::Key_Up, Qt::NoModifier, {0}},
        {Qt::Key_Down, Qt::NoModifier, {1}},
        {Qt::Key_Up, Qt::NoModifier, {0}},
        {Qt::Key_A, Qt::ControlModifier, {0, 1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(step.modifiers, Qt::Key(step.key))).toString().toStdString());
        Type(step.key, step.modifiers);
        EXPECT_EQ(selected(), step.selection);
        EXPECT_EQ(slider->GetZoom(), zoom) << "the key zoomed the timeline";
    }
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char(' ')).toStdString();
}

// A left click outside a focused time field or the search field, on the view's background or a
// control that takes no keyboard, takes the keyboard from the field: Right then steps the cursor
// instead of moving the caret.
TEST_F(HotKeysStayHome, AClickOutsideAFocusedFieldTakesTheKeysFromIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    auto* search = qobject_cast<CSkinSearchCtrl*>(View().ControlSet().Get(IDC_SEARCH_FIELD));
    ASSERT_TRUE(search);
    ASSERT_TRUE(QTest::qWaitFor([search] { return search->isEnabled() && search->isVisible(); }, 10000));
    // A point of the view's own background, off the splitters' bands.
    QPoint background(-1, -1);
    for (int y = View().height() / 2; y < View().height() && background.x() < 0; y += 3)
        for (int x = View().width() / 2; x < View().width(); x += 3)
            if (!View().childAt(QPoint(x, y)) && !View().childAt(QPoint(x, y - 6)) && !View().childAt(QPoint(x, y + 6))) {
                background = QPoint(x, y);
                break;
            }
    ASSERT_GE(background.x(), 0) << "no background to click";
    QWidget* label = View().ControlSet().Get(IDC_DURATION_LABEL);
    ASSERT_TRUE(label && label->isVisible());
    QWidget* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    ASSERT_TRUE(video && video->isVisible());

    auto* position = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD));
    ASSERT_TRUE(position);
    QWidget* positionEdit = WndFromHandle(position->GetEditHwnd());
    struct Row {
        const char* name;
        QWidget* field;  // where the keyboard is
        QWidget* clicked;
        QPoint at;
    };
    const Row rows[] = {
        {"time field, background", positionEdit, &View(), background},
        {"search field, background", &search->GetEdit(), &View(), background},
        {"time field, duration label", positionEdit, label, label->rect().center()},
        {"time field, video", positionEdit, video, video->rect().center()},
        {"search field, video", &search->GetEdit(), video, video->rect().center()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.field == &search->GetEdit())
            QTest::mouseClick(search, Qt::LeftButton, {}, QPoint(search->width() / 3, search->height() / 2));
        row.field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == row.field; }, 5000));
        QTest::mouseClick(row.clicked, Qt::LeftButton, {}, row.at);
        const int64_t before = slider->GetCursorTime();
        Type(Qt::Key_Right);
        EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() > before; }, 5000)) << "Right went into the field";
    }
}

// A profile that binds Next Key Frame to K: K typed into a time field reaches the field as K
// (not as an arrow), and the cursor stays.
TEST_F(HotKeysStayHome, AKeyFrameHotKeyInATimeFieldReachesTheFieldAsTyped)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    CHotKeyProfiles* keys = View().Options().GetPreferences()->GetHotKeyPage();
    ASSERT_TRUE(keys->AddProfile(QStringLiteral("k frames")));
    // The next cases step with the default keys.
    struct DefaultKeysBack {
        CHotKeyProfiles* keys;
        ~DefaultKeysBack() { keys->RemoveProfile(QStringLiteral("k frames")); }
    } back {keys};
    for (auto [command, vk] : {std::pair {ID_NEXT_KFRAME, WORD('K')}, std::pair {ID_PREV_KFRAME, WORD('J')}}) {
        const auto item = std::find_if(keys->m_vecItems.begin(), keys->m_vecItems.end(),
                                       [command](const tagHOTKEYITEM& i) { return i.wCommand == command; });
        ASSERT_NE(item, keys->m_vecItems.end());
        const auto index = static_cast<size_t>(item - keys->m_vecItems.begin());
        ASSERT_TRUE(keys->SetItemKey(index, vk, 0, keys->FindConflicts(index, vk, 0)));
    }
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    auto* field = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD));
    ASSERT_NE(field, nullptr);
    QWidget* edit = WndFromHandle(field->GetEditHwnd());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }, 10000));
    const int64_t cursor = slider->GetCursorTime();
    KeysArriving watch(edit);
    Type(Qt::Key_K);
    Type(Qt::Key_J);
    const QKeyCombination k(Qt::NoModifier, Qt::Key_K), j(Qt::NoModifier, Qt::Key_J);
    EXPECT_TRUE(watch.keys.contains(k) && watch.keys.contains(j) && !watch.keys.contains(QKeyCombination(Qt::Key_Right)) &&
                !watch.keys.contains(QKeyCombination(Qt::Key_Left)));
    EXPECT_EQ(slider->GetCursorTime(), cursor);
}

// A text field of the workspace keeps its letters and editing chords, while F1 and the
// frame's accelerators that are no editing chord still act from it.
TEST_F(HotKeysStayHome, FromTheSearchFieldF1AndTheFramesAcceleratorsAct)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    QList<QUrl> opened;
    SetShellOpenHook([&](const QUrl& url) {
        opened << url;
        return true;
    });
    auto* search = qobject_cast<CSkinSearchCtrl*>(View().ControlSet().Get(IDC_SEARCH_FIELD));
    ASSERT_TRUE(search);
    ASSERT_TRUE(QTest::qWaitFor([search] { return search->isEnabled() && search->isVisible(); }, 10000));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    Key(Qt::Key_PageUp);
    ASSERT_GT(slider->GetCursorTime(), 0);
    QTest::mouseClick(search, Qt::LeftButton, {}, QPoint(search->width() / 3, search->height() / 2));
    search->GetEdit().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &search->GetEdit(); }, 5000));
    const int markers = Markers();
    KeysArriving watch(&search->GetEdit());
    Type(Qt::Key_N);
    Type(Qt::Key_A);
    Type(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(watch.keys, (QList<QKeyCombination> {QKeyCombination(Qt::Key_N), QKeyCombination(Qt::Key_A),
                                                     QKeyCombination(Qt::ControlModifier, Qt::Key_A)}));
    EXPECT_EQ(Markers(), markers) << "a letter typed into the search field placed a marker";
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char(' ')).toStdString();

    Type(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Markers(), markers + 1) << "Ctrl+N did not add a begin marker";
    Type(Qt::Key_F1);
    EXPECT_EQ(opened.size(), 1) << "F1 did not open the user guide";
    SetShellOpenHook(nullptr);
}

// Fault: a click on the zoom-step slider gave it the keys: Right zoomed in and Home zoomed out
// to the whole timeline until the timeline was clicked. A control that is no text field keeps
// no keys: Right then steps the cursor and Home takes it to the start.
TEST_F(HotKeysStayHome, AfterAControlIsUsedTheKeysActOnTheTimeline)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    CFixedTicksSlider* steps = View().ControlSet().Step().get();
    CSimpleSlider* volume = View().ControlSet().Volume().get();
    ASSERT_TRUE(steps && steps->isVisible() && volume && volume->isVisible());
    const std::vector<int> ticks = steps->TickColumns();
    ASSERT_GE(ticks.size(), 3u);
    struct Row {
        const char* name;
        QWidget* control;
        QPoint at;
    };
    const Row rows[] = {
        {"zoom-step slider", steps, QPoint(ticks[1], steps->height() / 2)},
        {"volume slider", volume, volume->rect().center()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseClick(row.control, Qt::LeftButton, {}, row.at);
        const double zoom = slider->GetZoom();
        const int64_t before = slider->GetCursorTime();
        Type(Qt::Key_Right);
        EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() > before; }, 5000)) << "Right did not step";
        EXPECT_EQ(slider->GetZoom(), zoom) << "Right zoomed";
        Type(Qt::Key_Home);
        EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() == 0; }, 5000)) << "Home did not go to the start";
        EXPECT_EQ(slider->GetZoom(), zoom) << "Home zoomed";
    }
    slider->ResetZoom(TRUE);
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
