// The run log: its lines, Clear, the saved log and the run-time log file, as files on disk.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <QImage>

#include <QContextMenuEvent>

#include "app/VantorelApp.h"
#include "batch/SkinLogView.h"
#include "platform/win/Menu.h"
#include "platform/win/ScrollBar.h"
#include "platform/shell/FileDialogs.h"

namespace {

// Drives a log view through adding, clearing, saving and run-time logging, and compares its lines,
// scroll state, pixels and written files with fixed expectations. The fixture freezes the view's
// clock at one moment, so expected stamps can be spelled out in full. Tests that need a file
// choice install a dialog hook first and then call the method that asks for the file. ReadUtf8
// returns a marker text for a file it can't open, so a log that was never made shows up as a
// mismatch and not as an empty log.
QString ReadUtf8(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(f.readAll());
}

// The folder is declared before the log, so it is destroyed after it and outlives the view that
// writes into it.
struct LogViewTest : ::testing::Test {
    QTemporaryDir dir;
    CSkinLogView log;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        log.m_fnNow = [] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 1)); };
        // The scrolling tests depend on this size: a line of 300 or 400 letters has to be wider
        // than 400 pixels, and 20 rows have to be taller than 150.
        log.resize(400, 150);
    }
    // Hooks capture locals of the test body by reference, and those are gone once the body ends,
    // so no hook may stay installed for the next test.
    void TearDown() override { SetFileDialogHook({}); }
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(LogViewTest, ClearLeavesOneLine)
{
    log.AddLine("a", 2);
    log.AddLine("b", 3);
    log.Clear();
    // Clear logs a line of its own after emptying the list, which is why the count is 1 and not 0.
    ASSERT_EQ(log.GetCount(), 1);
    EXPECT_TRUE(log.GetText(0).endsWith(" : Log cleared.")) << log.GetText(0).toStdString();
}

TEST_F(LogViewTest, SavedLogHasTitleStampBlankLineThenTheLinesInUtf8)
{
    log.AddLine("Tasks saved into: /tmp/Ünïcødé 文件.xtl", 0);
    log.AddLine("failed", 1);
    QString asked;
    // The hook answers in place of the dialog: it records the name offered, puts one path into the
    // result list and reports OK.
    SetFileDialogHook([&](const FileDialogRequest& r, QStringList& out) {
        asked = r.initialPath;
        out << Path("run.log");
        return SHELL_IDOK;
    });
    ASSERT_EQ(log.SaveLog(), S_OK);
    EXPECT_EQ(asked, "Noname");
    // The file is read back without text mode, so these are the bytes on disk: lines end in a
    // plain \n here, unlike the copied text, which uses \r\n.
    EXPECT_EQ(ReadUtf8(Path("run.log")),
              "Quorvelan Pellator's log file.\n"
              "Created at 2024.03.07 09:05:01\n\n"
              "2024.03.07 09:05:01 : Tasks saved into: /tmp/Ünïcødé 文件.xtl\n"
              "2024.03.07 09:05:01 : [ERROR] : failed\n");
    // A cancelled dialog gives E_FAIL, so a caller can't tell it from a failed write by this
    // value.
    SetFileDialogHook([](const FileDialogRequest&, QStringList&) { return SHELL_IDCANCEL; });
    EXPECT_EQ(log.SaveLog(), E_FAIL);
}

TEST_F(LogViewTest, SaveIntoAFolderThatCannotBeWrittenFails)
{
    // A file where the folder should be: no rights make that writable.
    QFile taken(Path("taken"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    log.AddLine("x", 0);
    EXPECT_FALSE(log.SaveLogTo(Path("taken/run.log")));
    EXPECT_FALSE(QFile::exists(Path("taken/run.log")));
}

TEST_F(LogViewTest, RunTimeLogTakesLaterLinesOnlyAndFollowsTheChosenFile)
{
    log.AddLine("before", 0);
    // The hook below holds this variable by reference, so assigning another path later changes its
    // answer without installing it again.
    QString next = Path("first.log");
    SetFileDialogHook([&](const FileDialogRequest&, QStringList& out) {
        out << next;
        return SHELL_IDOK;
    });
    ASSERT_EQ(log.ChooseRunTimeLogFile(), S_OK);
    EXPECT_FALSE(QFile::exists(next));  // made by the first line
    log.AddLine("one é", 2);
    // Stopping ends only the writing to disk. Choosing a file again starts it once more, with the
    // new file as the target.
    log.StopRunTimeLog();
    log.AddLine("while stopped", 0);
    next = Path("second.log");
    ASSERT_EQ(log.ChooseRunTimeLogFile(), S_OK);
    log.AddLine("two", 3);
    // Whole contents are compared, which also proves that "before" and "while stopped" reached
    // neither file.
    EXPECT_EQ(ReadUtf8(Path("first.log")), "2024.03.07 09:05:01 : [STARTING] : one é\n");
    EXPECT_EQ(ReadUtf8(Path("second.log")), "2024.03.07 09:05:01 : [FINISHED] : two\n");
}

TEST_F(LogViewTest, CopiedTextEndsEveryLineWithCrLf)
{
    log.AddLine("a", 0);
    log.AddLine("b", 4);
    EXPECT_EQ(log.GetAllText(), "2024.03.07 09:05:01 : a\r\n2024.03.07 09:05:01 : [WARNING] : b\r\n");
}

TEST_F(LogViewTest, WidestLineIsKeptAsLinesArrive)
{
    log.AddLine(QString(200, u'w'), 0);
    const int wide = log.GetHorizontalExtent();
    log.AddLine("short", 0);
    // The extent is a running maximum: a shorter line must not lower it, and only a wider one
    // raises it.
    EXPECT_EQ(log.GetHorizontalExtent(), wide);
    log.AddLine(QString(400, u'w'), 0);
    EXPECT_GT(log.GetHorizontalExtent(), wide);
}

TEST_F(LogViewTest, AWideLastLineStaysInViewAboveTheBarItBrings)
{
    log.show();
    for (int i = 0; i < 20; ++i)
        log.AddLine(QString::number(i), 0);
    // The bar may not have been created yet or may exist but be hidden, and both count as no bar.
    ASSERT_TRUE(!log.HorizontalBar() || log.HorizontalBar()->isHidden());
    log.AddLine(QString(400, u'w') + QStringLiteral(" last"), 0);
    ASSERT_TRUE(log.HorizontalBar() && log.HorizontalBar()->isVisible());
    // The rows above the bar end with the new line.
    const int rows = (log.HorizontalBar()->y()) / log.GetItemHeight();
    EXPECT_EQ(log.GetTopIndex() + rows, log.GetCount());
}

TEST_F(LogViewTest, ALineWiderThanTheLogScrollsIntoViewByItsBar)
{
    log.show();
    log.AddLine("short", 0);
    EXPECT_TRUE(!log.HorizontalBar() || log.HorizontalBar()->isHidden()) << "nothing to scroll";
    log.AddLine(QString(400, u'w') + QStringLiteral(" end"), 0);
    CScrollBar* bar = log.HorizontalBar();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_EQ(bar->geometry().bottom(), log.height() - 1);
    const QImage before = log.grab().toImage();
    // The track right of the thumb: a page to the right.
    QWidget* track = bar->childAt(bar->width() - bar->height() * 3 / 2, bar->height() / 2);
    ASSERT_TRUE(track);
    // mouseClick expects a position inside the widget that receives it, so the point is mapped
    // from the bar to its child.
    QTest::mouseClick(track, Qt::LeftButton, {}, track->mapFrom(bar, QPoint(bar->width() - bar->height() * 3 / 2, bar->height() / 2)));
    QApplication::processEvents();
    EXPECT_GT(log.GetScrollLeft(), 0);
    const QImage after = log.grab().toImage();
    // The second row, the wide line, shows another part of itself.
    const int row = log.GetItemHeight() + log.GetItemHeight() / 2;
    EXPECT_NE(before.copy(0, row - 2, 300, 4), after.copy(0, row - 2, 300, 4));
    log.Clear();
    EXPECT_TRUE(bar->isHidden()) << "a cleared log has nothing to scroll";
    EXPECT_EQ(log.GetScrollLeft(), 0);
}

TEST_F(LogViewTest, LinesToldTogetherShowAndWriteAsLinesToldOneByOne)
{
    // More lines than the log shows, one wider than it and one with control characters.
    const QStringList texts = {"/out/a.mp4", "tab\there\nand a break", QString(300, u'w') + QStringLiteral(" end"),
                               "/out/Ünïcødé 文件.mkv", "e", "f", "g", "h", "i", "j", "k", "l"};
    CSkinLogView apart;
    // Both views need the same clock, or the stamps would differ and every later comparison with
    // them.
    apart.m_fnNow = log.m_fnNow;
    apart.resize(log.size());
    apart.SetRunTimeLogFile(Path("apart.log"));
    log.SetRunTimeLogFile(Path("together.log"));
    for (CSkinLogView* view : {&apart, &log}) {
        view->AddLine("before", 0);
        view->show();
    }
    for (const QString& text : texts)
        ASSERT_EQ(apart.AddLine(text, 3), S_OK);
    ASSERT_EQ(log.AddLines(texts, 3), S_OK);
    EXPECT_EQ(log.GetAllText(), apart.GetAllText());
    // Index 0 is "before" and index 1 the first path, so 2 is the text whose tab and line breaks
    // became single spaces.
    EXPECT_EQ(log.GetText(2), "2024.03.07 09:05:01 : [FINISHED] : tab here and a break");
    EXPECT_EQ(ReadUtf8(Path("together.log")), ReadUtf8(Path("apart.log")));
    EXPECT_EQ(log.GetHorizontalExtent(), apart.GetHorizontalExtent());
    EXPECT_EQ(log.GetTopIndex(), apart.GetTopIndex());
    // Equal top indexes would also hold if neither view had scrolled, so this rules out 0 for
    // both.
    EXPECT_GT(log.GetTopIndex(), 0) << "the last line is in view";
    QApplication::processEvents();
    EXPECT_EQ(log.grab().toImage(), apart.grab().toImage());
    // An empty list succeeds and adds no line.
    EXPECT_EQ(log.AddLines({}, 3), S_OK);
    EXPECT_EQ(log.GetCount(), apart.GetCount());
}

}  // namespace

namespace {

TEST_F(LogViewTest, RunTimeLogWriteThatFailsIsReportedAndTheLineStillShown)
{
    if (!QFile::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // On Linux this device can be opened for writing, but writes to it fail as if the disk were
    // full.
    log.SetRunTimeLogFile("/dev/full");
    EXPECT_EQ(log.AddLine("lost on disk", 1), E_FAIL);
    ASSERT_EQ(log.GetCount(), 1);
    EXPECT_TRUE(log.GetText(0).endsWith("lost on disk"));
}

// Both file dialogs of the log's menu offer their filter in the interface language.
TEST_F(LogViewTest, LogFileDialogsOfferTranslatedFilters)
{
    QFile lang(Path("ger.xml"));
    ASSERT_TRUE(lang.open(QIODevice::WriteOnly));
    lang.write(R"(<?xml version="1.0" encoding="UTF-8"?><XMLLang id="0" version="1.0" language="German">)"
               R"(<Text id="spl_log_file" text="Protokolldatei"/><Text id="spl_all_files" text="Alle Dateien"/></XMLLang>)");
    lang.close();
    ASSERT_TRUE(theApp.LoadLanguageFile(Path("ger.xml")));
    QStringList filters;
    // Cancelling keeps both commands from touching a file, so the hook only collects the filters.
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
        filters << request.filter;
        return SHELL_IDCANCEL;
    });
    for (const UINT command : {UINT(ID_LOG_SAVE_AS), UINT(ID_LOG_WRITE_FILE)}) {
        // The runner stands in for the user and returns the command as the item picked from the
        // menu.
        SetPopupMenuRunner([command](QMenu*, QPoint) { return command; });
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), log.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&log, &click);
        QCoreApplication::processEvents();
    }
    // TearDown resets only the file dialog hook, so the menu runner and the language table have to
    // be put back here.
    SetPopupMenuRunner({});
    theApp.FreeLanguageTable();
    const QString expected = QStringLiteral("Protokolldatei (*.log)|*.log|Alle Dateien (*.*)|*.*||");
    EXPECT_EQ(filters, QStringList({expected, expected}));
}

}  // namespace
