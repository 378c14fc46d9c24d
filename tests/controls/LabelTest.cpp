/*
 * Drives a text label, a drag-source label and a hyperlink as a user would, and reads the outcome
 * from outside: from the pixels of a grab, from messages a RecordingWnd has collected, or from
 * what reached a replaced runner. The runners for popup menus, drags and opened URLs outlive a
 * single test, so whoever sets one puts nullptr back, in TearDown or at the end of the test.
 * Posted messages reach the recording window once processEvents has run, so the tests call it
 * before they count. Pixel positions in a grab are compared with widget coordinates, which agree
 * at a device pixel ratio of 1.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include "ControlTestUtil.h"
#include "controls/Hyperlink.h"
#include "controls/SkinStatic.h"
#include "platform/win/Clipboard.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Menu.h"

namespace {

// Horizontal bands of rows that hold ink (pixels unlike the background).
std::vector<std::pair<int, int>> InkBands(const QImage& img, QColor background)
{
    std::vector<std::pair<int, int>> bands;
    // First row of the band being read, or -1 between bands.
    int start = -1;
    // Runs one row past the image. On that row ink stays false, so a band touching the bottom edge
    // is closed as well: ink on rows 3 to 5 and 9 of a 10-row image gives (3, 5) and (9, 9), the
    // second added at y = 10.
    for (int y = 0; y <= img.height(); ++y) {
        bool ink = false;
        for (int x = 0; y < img.height() && x < img.width() && !ink; ++x)
            ink = img.pixelColor(x, y) != background;
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            bands.emplace_back(start, y - 1);
            start = -1;
        }
    }
    return bands;
}

// Gives the largest x of a pixel that differs from the background, or -1 if none does. The
// comparison is exact, so a faint smoothed edge of a letter counts as ink.
int RightmostInk(const QImage& img, QColor background)
{
    int right = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != background)
                right = std::max(right, x);
    return right;
}

// Must equal the colour SetUp gives the label, or the whole background would count as ink. Its
// three bytes are the same, so the byte order of a COLORREF makes no difference here.
const QColor kBg(0x31, 0x31, 0x31);

// Gives each test a fresh label inside a shown window that records the messages it gets. The label
// is created with parent as its parent widget and goes with it by Qt's ownership rule, so a test
// must not delete it.
class LabelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(400, 300);
        label = new CSkinStatic(&parent);
        label->SetDlgCtrlID(1125);
        label->setGeometry(10, 10, 200, 60);
        label->SetBkColor(0x313131, TRUE);
        label->SetTextColor(0xF2F2F2);
        parent.show();
        // A fatal failure here makes googletest skip the test body, while TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    // A runner set by a test refers to that test's local variables, which are gone by now, so it
    // must not stay installed.
    void TearDown() override { SetPopupMenuRunner(nullptr); }

    RecordingWnd parent;
    CSkinStatic* label = nullptr;
};

} // namespace

TEST_F(LabelFixture, LinesEndedByCrLfDrawOneUnderTheOther)
{
    // One band would mean both texts share rows. The closing line break adds no ink and so cannot
    // raise the count, and the tall letters fill the gap under the dot of an i, which would
    // otherwise split a line into two bands.
    label->SetText(QStringLiteral("first line\r\nsecond line\r\n"));
    EXPECT_EQ(InkBands(label->grab().toImage(), kBg).size(), 2u);
    label->SetText(QStringLiteral("one\r\n\r\nthree"));
    const auto bands = InkBands(label->grab().toImage(), kBg);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_GT(bands[1].first - bands[0].second, 10);  // the empty line keeps its place
}

TEST_F(LabelFixture, SingleLineIsCutToTheWidthAndEmptyDrawsNothing)
{
    label->setGeometry(10, 10, 60, 20);
    label->SetText(QStringLiteral("A rather long file name.mp4"));
    const QImage cut = label->grab().toImage();
    // An empty picture would give -1 and pass this check, so the next one asks for ink beyond the
    // middle of the 60-pixel label.
    EXPECT_LT(RightmostInk(cut, kBg), 60);
    EXPECT_GT(RightmostInk(cut, kBg), 30);
    label->SetText(QString());
    EXPECT_EQ(RightmostInk(label->grab().toImage(), kBg), -1);
}

// A value too long for its label ends in "…" instead of being cut off mid-letter, and the
// whole value is its tooltip; a value that fits shows as it is, with no tooltip.
TEST_F(LabelFixture, ElidedValueEndsInAnEllipsisAndShowsWholeAsTooltip)
{
    const QString value = QStringLiteral("a rather long file name of a holiday video.mp4");
    // Sends a tooltip event and returns the text that then shows, or an empty string if none does.
    // The tooltip is shared by the whole application and may take a while to hide, so a tip from
    // an earlier call has to be gone first or it would be taken for the new answer.
    const auto hover = [this] {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000)) << "the last tooltip went";
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(label, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    label->setGeometry(10, 10, 120, 20);
    label->SetText(value);
    const QImage chopped = label->grab().toImage();
    // A plain field, set without asking for a repaint: grab renders the widget anew and so picks
    // the change up.
    label->m_bElide = TRUE;
    const QImage elided = label->grab().toImage();
    EXPECT_NE(elided, chopped);
    EXPECT_LT(RightmostInk(elided, kBg), 120);
    EXPECT_TRUE(label->GetShownText().endsWith(QChar(0x2026)));
    // With the one ellipsis character dropped, the rest must be a true beginning of the value,
    // which shows that the text is shortened at its end and not in the middle.
    EXPECT_TRUE(value.startsWith(label->GetShownText().chopped(1)));
    EXPECT_EQ(hover(), value);
    // The ellipsis is what is painted: the same as the shortened text given as it is.
    const QString shown = label->GetShownText();
    // Turned off so that the already shortened text is drawn as given and not shortened a second
    // time.
    label->m_bElide = FALSE;
    label->SetText(shown);
    EXPECT_EQ(label->grab().toImage(), elided);

    label->m_bElide = TRUE;
    label->SetText(QStringLiteral("short.mp4"));
    EXPECT_EQ(label->GetShownText(), QStringLiteral("short.mp4"));
    EXPECT_EQ(hover(), QString());
    QToolTip::hideText();
}

TEST_F(LabelFixture, FormattedSingleLineIsCentredVerticallyWrappedOtherwise)
{
    label->setGeometry(10, 10, 200, 80);
    label->m_bFormatted = TRUE;
    label->SetSingleLine(TRUE);
    label->SetText(QStringLiteral("Centre"));
    auto bands = InkBands(label->grab().toImage(), kBg);
    ASSERT_EQ(bands.size(), 1u);
    // The label is 80 high, so the middle of the ink should be near 40. The 4 pixels of play allow
    // for letters whose ink is not centred within the height of the font's line.
    EXPECT_NEAR((bands[0].first + bands[0].second) / 2.0, 40, 4);

    label->SetSingleLine(FALSE);
    label->m_bClipToWidth = FALSE;
    label->SetText(QStringLiteral("words that wrap onto a second line in a narrow label"));
    bands = InkBands(label->grab().toImage(), kBg);
    ASSERT_GE(bands.size(), 2u);
    // Ink within the first 6 rows shows that wrapped text starts at the top of the label and is
    // not centred as the single line was.
    EXPECT_LT(bands[0].first, 6);
}

TEST_F(LabelFixture, MouseMovesAndLeavingArePostedToTheParent)
{
    label->SetText(QStringLiteral("C:/clips/a.mp4"));
    // The label posts its message instead of sending it, so the parent must have nothing until the
    // event loop has run.
    Move(label, {5, 5});
    EXPECT_TRUE(parent.Of(WM_USER + 100).empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(parent.Of(WM_USER + 100).size(), 1u);
    EXPECT_EQ(parent.Of(WM_USER + 100)[0].wParam, 1125u);
    // lParam is read as the address of a QString, so that string has to be alive still when the
    // posted message is handled and looked at here.
    EXPECT_EQ(*reinterpret_cast<const QString*>(parent.Of(WM_USER + 100)[0].lParam), QStringLiteral("C:/clips/a.mp4"));
    Leave(label);
    QCoreApplication::processEvents();
    ASSERT_EQ(parent.Of(WM_USER + 101).size(), 1u);
    EXPECT_EQ(parent.Of(WM_USER + 101)[0].wParam, 1125u);
}

TEST_F(LabelFixture, ContextMenuCopiesAndPassesFileCommandsToTheOwner)
{
    std::vector<UINT> offered;
    UINT choice = 0;
    // Stands in for the popup, so nobody has to pick an item. It notes the command ids on offer
    // and returns choice as the picked one; choice is captured by reference, so setting it later
    // changes the answer of the runner already installed.
    SetPopupMenuRunner([&](QMenu* menu, QPoint) {
        for (QAction* a : menu->actions())
            offered.push_back(GetActionCommandId(a));
        return choice;
    });
    label->SetContextMenu(IDR_LABEL_MENU);
    ASSERT_NE(label->GetContextMenu(), nullptr);

    // No text, no menu.
    QContextMenuEvent none(QContextMenuEvent::Mouse, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label, &none);
    EXPECT_TRUE(offered.empty());

    struct Row {
        BOOL copyTooltip;
        QString expected;
    };
    label->SetText(QStringLiteral("label text"));
    label->SetTooltipText(QStringLiteral("tooltip text"));
    for (const Row& row : std::vector<Row>{{FALSE, QStringLiteral("label text")}, {TRUE, QStringLiteral("tooltip text")}}) {
        // Puts a different text on the clipboard first, so that a copy that did nothing is noticed
        // and the previous row's result cannot pass for this one's.
        SetClipboardText(QStringLiteral("before"));
        label->SetCopyTooltip(row.copyTooltip);
        choice = ID_COPY_TO_CLIPBOARD;
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(label, &e);
        // Lets a command that went through the event queue be handled before the clipboard is
        // read.
        QCoreApplication::processEvents();
        QString text;
        ASSERT_TRUE(GetClipboardText(&text));
        EXPECT_EQ(text, row.expected);
    }
    // Two events, one id each: the popup shown on the label offers copying alone, without the file
    // commands, and the event sent while the label was empty added nothing.
    EXPECT_EQ(offered, (std::vector<UINT>{ID_COPY_TO_CLIPBOARD, ID_COPY_TO_CLIPBOARD}));

    RecordingWnd owner;
    // With an owner set, a file command sent to the label comes out at that window as WM_USER +
    // 102, with the command id in wParam and the label's handle in lParam.
    label->SetOwner(&owner);
    label->SendMessage(WM_COMMAND, ID_BROWSE_FILE, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(owner.Of(WM_USER + 102).size(), 1u);
    EXPECT_EQ(owner.Of(WM_USER + 102)[0].wParam, ID_BROWSE_FILE);
    EXPECT_EQ(LParamToHwnd(owner.Of(WM_USER + 102)[0].lParam), label->GetSafeHwnd());

    // The second popup of the label menu holds the file commands, with their icons.
    QMenu* menu = label->GetContextMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* open = FindMenuCommand(menu, ID_OPEN_IN_APP);
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->icon().isNull());
    // An id that LoadLabelMenu has no menu for gives null, not an empty menu.
    EXPECT_EQ(LoadLabelMenu(128), nullptr);
}

// The label menu's items carry their pictures: the strip's magenta key is no colour of theirs,
// and each shows a drawn glyph of its own.
TEST(LabelMenu, EachItemShowsItsOwnIconWithoutTheMagentaKey)
{
    std::unique_ptr<QMenu> menu = LoadLabelMenu(IDR_LABEL_MENU);
    ASSERT_NE(menu, nullptr);
    // Filled in menu order, on which the comparisons by index below rely: entry 0 is the item of
    // the first popup, entries 1 to 3 are those of the second.
    std::vector<QImage> icons;
    for (QAction* group : menu->actions()) {
        ASSERT_NE(group->menu(), nullptr);
        for (QAction* item : group->menu()->actions()) {
            ASSERT_FALSE(item->icon().isNull()) << qPrintable(item->text());
            // Brings the pictures into one format without premultiplied alpha, so that the colour
            // tests see true channel values and two icons can be compared with ==.
            const QImage icon = item->icon().pixmap(QSize(21, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
            int drawn = 0, key = 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) {
                    const QRgb c = icon.pixel(x, y);
                    // Mostly transparent pixels are not seen, so whatever colour they still hold
                    // counts neither as drawn nor as magenta.
                    if (qAlpha(c) < 128)
                        continue;
                    ++drawn;
                    // A range instead of exact magenta also catches pixels blended with a
                    // neighbour: (230, 40, 220) counts as the key, (180, 40, 220) does not.
                    if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200)
                        ++key;
                }
            EXPECT_EQ(key, 0) << qPrintable(item->text()) << ": magenta shows";
            EXPECT_GT(drawn, 40) << qPrintable(item->text()) << ": nearly nothing drawn";
            // A picture with no transparent pixel, such as all 420 of a 21 by 20 icon, means that
            // the background was not cut out.
            EXPECT_LT(drawn, icon.width() * icon.height()) << qPrintable(item->text()) << ": a filled square";
            icons.push_back(icon);
        }
    }
    ASSERT_EQ(icons.size(), 4u);
    // Copy in both pop-ups is one picture; the three of the file's pop-up differ.
    EXPECT_EQ(icons[0], icons[1]);
    EXPECT_NE(icons[1], icons[2]);
    EXPECT_NE(icons[2], icons[3]);
    EXPECT_NE(icons[1], icons[3]);
}

TEST(DragSource, MovingOnePixelStartsTheDragAClickDoesNot)
{
    std::vector<QList<QUrl>> drags;
    // Replaces the real drag, which would wait for a drop. The value returned is taken as the
    // effect of the drop.
    SetDragDropRunner([&](QWidget*, const QMimeData& data, DWORD effects) {
        drags.push_back(data.urls());
        EXPECT_EQ(effects, DROPEFFECT_COPY);
        return DROPEFFECT_COPY;
    });
    RecordingWnd parent;
    CSkinStaticDragSource source(&parent);
    source.setGeometry(0, 0, 200, 20);
    source.SetText(QStringLiteral("/media/clips/beach day.mp4"));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    Press(&source, {10, 10});
    EXPECT_TRUE(source.IsDragArmed());
    Release(&source, {10, 10});
    EXPECT_TRUE(drags.empty());

    Press(&source, {10, 10});
    // One pixel to the right with the button held is enough, far less than the 10 pixels Qt waits
    // for by default.
    Move(&source, {11, 10}, Qt::LeftButton);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0], (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/media/clips/beach day.mp4"))}));
    // Starting the drag disarms the source, so the next move, with the button still down, must not
    // start a second one.
    EXPECT_FALSE(source.IsDragArmed());
    Move(&source, {12, 10}, Qt::LeftButton);
    EXPECT_EQ(drags.size(), 1u);
    Release(&source, {12, 10});

    // The extra format travels beside the file.
    const QByteArray payload("item-7");
    QByteArray seen;
    SetDragDropRunner([&](QWidget*, const QMimeData& data, DWORD) {
        seen = data.data(DragFormatMimeType(QStringLiteral("MediaLibElement")));
        return DROPEFFECT_NONE;
    });
    const QString path = QStringLiteral("/tmp/x.mp4");
    // The payload goes in as raw bytes with its length, and the runner must find the same bytes
    // under the MIME type derived from the format name. The call returns the effect the runner
    // gave.
    EXPECT_EQ(source.DoDragFile(&path, DROPEFFECT_COPY, QStringLiteral("MediaLibElement"), payload.data(), static_cast<int>(payload.size())),
        DROPEFFECT_NONE);
    EXPECT_EQ(seen, payload);
    SetDragDropRunner(nullptr);
}

namespace {

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records the address instead of starting a browser or mail program. It reports success
        // each time, so when OnClick returns FALSE the link itself has turned the target down.
        SetUrlOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        parent.resize(300, 200);
        link = new CHyperlink(&parent);
        link->setGeometry(10, 10, 200, 60);
        link->SetWordWrap(FALSE);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    void TearDown() override { SetUrlOpener(nullptr); }

    RecordingWnd parent;
    CHyperlink* link = nullptr;
    QStringList opened;
};

} // namespace

TEST_F(LinkFixture, ClickOpensWebAndMailTargetsOnly)
{
    struct Row {
        QString url, text;
        QString expected;  // empty: nothing may be opened
    };
    // With no URL the text is the target, and a bare mail address gets "mailto:" in front. A URL
    // wins over the text, as the third row shows. The last row has an accepted scheme but no host,
    // so it opens nothing.
    const std::vector<Row> rows = {
        {QString(), QStringLiteral("support@example.org"), QStringLiteral("mailto:support@example.org")},
        {QString(), QStringLiteral("mailto:sales@example.org"), QStringLiteral("mailto:sales@example.org")},
        {QStringLiteral("https://example.org/buy"), QStringLiteral("me@example.org"), QStringLiteral("https://example.org/buy")},
        {QStringLiteral("http://example.org/"), QString(), QStringLiteral("http://example.org/")},
        // Regression: any target went to the shell, which runs programs and opens local files.
        {QStringLiteral("file:///etc/passwd"), QString(), QString()},
        {QStringLiteral("/usr/bin/xterm"), QString(), QString()},
        {QStringLiteral("javascript:alert(1)"), QString(), QString()},
        {QStringLiteral("smb://host/share"), QString(), QString()},
        {QStringLiteral("https://"), QString(), QString()},
    };
    for (const Row& row : rows) {
        // One link serves all rows, so the record is cleared and both URL and text are set anew;
        // otherwise a row would inherit the target of the one before.
        opened.clear();
        link->SetURL(row.url);
        link->SetWindowText(row.text);
        EXPECT_EQ(link->OnClick(), row.expected.isEmpty() ? FALSE : TRUE) << qPrintable(row.url + row.text);
        EXPECT_EQ(opened, row.expected.isEmpty() ? QStringList() : QStringList{row.expected});
    }
}

TEST_F(LinkFixture, CallbackTakesTheClickInstead)
{
    // Returning TRUE tells the link that the click has been dealt with, so it does not open its
    // URL.
    struct Cb : IHyperLinkCB {
        CHyperlink* clicked = nullptr;
        BOOL OnHyperlinkClicked(CHyperlink* l) override
        {
            clicked = l;
            return TRUE;
        }
    } cb;
    link->m_pCallback = &cb;
    link->SetURL(QStringLiteral("https://example.org"));
    link->SetWindowText(QStringLiteral("Buy"));
    // The text rectangle comes from the layout, so it has to be worked out before a point on the
    // text can be picked.
    link->CalcLayout();
    const QPoint onText = link->GetTextRect().center();
    Move(link, onText);
    EXPECT_TRUE(link->IsOver());
    Press(link, onText);
    // The press alone acts as the click, with no release needed, and it also ends the hover state
    // that the move had set.
    EXPECT_EQ(cb.clicked, link);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(link->IsOver());
}

TEST_F(LinkFixture, LayoutDefaultsAndHoverLook)
{
    // By the time CalcLayout returns, an empty text has become "Click here" and text mode 0 has
    // become 5.
    link->SetWindowText(QString());
    link->SetTextLayout(0, 1);
    link->CalcLayout();
    EXPECT_EQ(link->GetWindowText(), QStringLiteral("Click here"));
    EXPECT_EQ(link->GetTextMode(), 5);

    // An image 30 pixels wide makes the text at least 48 wide.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    QImage logo(30, 20, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(path));
    link->m_strImagePath = path;
    link->SetWindowText(QStringLiteral("a"));
    link->SetTextLayout(5, 0);
    link->CalcLayout();
    EXPECT_EQ(link->GetImageRect(), QRect(0, 0, 30, 20));
    EXPECT_GE(link->GetTextRect().width(), 48);
    EXPECT_EQ(link->GetTextRect().top(), 20);  // text below the image

    // A missing image leaves a text link.
    link->m_strImagePath = dir.filePath(QStringLiteral("missing.png"));
    // The path is a plain field, so the layout has to be worked out again before the change shows
    // in the rectangles.
    link->CalcLayout();
    EXPECT_TRUE(link->GetImageRect().isEmpty());

    // Over the text the hover colour is used.
    link->m_strImagePath.clear();
    link->SetBkColor(0x313131);
    link->SetTextColor(0xF2F2F2);
    // A COLORREF holds red in its lowest byte: 0x32A4FB is red FB, green A4, blue 32, the
    // QColor(0xFB, 0xA4, 0x32) looked for below.
    link->SetHoverColor(0x32A4FB);
    // Eight wide letters offer many pixels to hit. hasColour wants an exact match, and the
    // smoothed edges of letters are blended with the background.
    link->SetWindowText(QStringLiteral("WWWWWWWW"));
    link->SetTextLayout(5, 1);
    link->CalcLayout();
    auto hasColour = [&](QColor c) {
        const QImage img = link->grab().toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == c)
                    return true;
        return false;
    };
    EXPECT_FALSE(hasColour(QColor(0xFB, 0xA4, 0x32)));
    Move(link, link->GetTextRect().center());
    EXPECT_TRUE(hasColour(QColor(0xFB, 0xA4, 0x32)));
    Leave(link);
    EXPECT_FALSE(link->IsOver());
}
