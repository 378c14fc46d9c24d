// Shows the time-code fields, the edits, the value editors, the pop-up list, the combo button,
// the search field and the lists in one window and saves a picture of it (pop-ups included):
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" build/tests/edits_gallery out.png
#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <memory>
#include <vector>

#include "controls/MultilineList.h"
#include "controls/SkinEdit.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinListCtrl.h"
#include "controls/SkinPopupList.h"
#include "controls/SkinSearchCtrl.h"
#include "controls/SkinSplitEditors.h"
#include "controls/SkinStatic.h"
#include "resources/BitmapResourcesEdits.h"
#include "platform/win/ProgramFonts.h"

namespace {

// Fills one window with controls in fixed states and photographs it. The gallery's constructor
// calls Build, which creates the controls through Add and leaves their ownership in m_owned. Once
// main has shown the window, two timers take over: the first clicks the combo button, the second
// grabs the picture, saves it and ends the event loop. Mouse events go straight to the widgets and
// are handled before the next line runs. Times are 64-bit counts of 100-nanosecond units, so
// 10000000 make one second.
constexpr REFERENCE_TIME kSec = 10000000;

// A negative height follows the Win32 rule: it asks for the size of the characters themselves,
// without the internal leading that a positive cell height includes.
LOGFONTW Font(const QString& face, LONG height, LONG weight = 0)
{
    LOGFONTW lf;
    lf.lfFaceName = face;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = CLEARTYPE_QUALITY;
    return lf;
}

// 25 frames in each second.
class Fps25 : public IFrameInSecCB {
public:
    // Only the part of t past its whole second counts, and one frame lasts 400000 units. For 95 s
    // and 12 frames, t % kSec is 4800000, which gives 12. For times from zero up the result runs
    // from 0 to 24, and a time inside a frame rounds down to that frame.
    HRESULT GetFramesInSec(REFERENCE_TIME t, int* frame) override
    {
        *frame = static_cast<int>((t % kSec) / 400000);
        return S_OK;
    }
    // The reverse step: frame 12 after a start of 95 s gives 954800000. With a start on a whole
    // second, GetFramesInSec returns the same frame again for frames 0 to 24.
    HRESULT GetFrameTime(REFERENCE_TIME start, int frame, REFERENCE_TIME* t) override
    {
        *t = start + frame * 400000LL;
        return S_OK;
    }
};

class Gallery : public CWnd {
public:
    Gallery()
    {
        setWindowTitle(QStringLiteral("Edits and lists"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0x31, 0x31, 0x31));
        setPalette(pal);
        resize(1180, 760);
        Build();
    }

    // Opens the pop-ups once the window shows, so that the picture holds them.
    void DropPopups()
    {
        // Press and release go to the button as a pair at the same point. mapToGlobal gives the
        // real place on the screen only once the window is there, hence the call from a timer
        // after show().
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(m_combo->mapToGlobal(QPoint(5, 5))), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_combo, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(m_combo->mapToGlobal(QPoint(5, 5))),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_combo, &release);
    }

private:
    // Hands out a plain pointer while m_owned keeps the widget. The pointer stays valid as the
    // vector grows, because only the unique_ptrs move, not the widgets. Controls built here
    // without a parent get this window later, through their Create call.
    template <typename T, typename... Args>
    T* Add(Args&&... args)
    {
        auto w = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = w.get();
        m_owned.push_back(std::move(w));
        return raw;
    }

    void Caption(const QString& text, int x, int y, int w = 260)
    {
        auto* label = Add<CSkinStatic>(this);
        label->setGeometry(x, y, w, 16);
        label->SetTextColor(0x808080);
        label->SetFontHeight(13);
        label->SetText(text);
    }

    void Build()
    {
        const LOGFONTW timeFont = Font(QStringLiteral("DejaVu Sans Mono"), -16, FW_BOLD);
        const LOGFONTW uiFont = Font(QStringLiteral("DejaVu Sans"), -13);

        // Time-code fields: milliseconds, frames, read-only.
        Caption(QStringLiteral("Time-code fields: milliseconds, frames, read-only"), 16, 12, 400);
        // These come to 1:02:03.456, then 1:35 plus 12 frames, and 2:02:02. The 64-bit kSec widens
        // the sums: the first one passes 37230000000, far more than an int holds.
        const REFERENCE_TIME times[3] = {(3600 + 2 * 60 + 3) * kSec + 456 * 10000, 95 * kSec + 12 * 400000, 7322 * kSec};
        for (int i = 0; i < 3; ++i) {
            auto* box = Add<CSkinEditFramesEx>();
            box->SetBkBitmapParts(IDB_TIME_FIELD_BACK, 30, 1, 30);
            box->Create(this, QRect(16 + i * 250, 34, 220, 34), 1011 + static_cast<UINT>(i));
            box->SetArrowBitmaps(IDB_TIME_FIELD_UP, IDB_TIME_FIELD_DOWN);
            box->SetButtonGap(3);
            box->SetTextOffsetY(8);
            box->SetLayoutFlags(0x14);
            box->SetTextFont(&timeFont);
            box->SetBkColors(0x1A1A1A, 0x1A1A1A);
            box->SetTextColors(0xF2EFED, 0xE8BEA3);
            // The field gets a bare pointer to m_fps, a member declared ahead of m_owned so that
            // it is destroyed after the fields that point to it.
            box->SetFrameInSecCB(&m_fps);
            box->SetTimeMode(i == 1 ? 1 : 0);
            box->SetTime(times[i], TRUE);
            if (i == 2)
                box->SetReadOnlyMode(TRUE);
            // Qt ignores a resize to the size a widget already has, so the width goes to 221 and
            // back to 220 to count as a real change. The field ends at the size given to Create.
            // Several controls below do the same.
            box->resize(221, 34);
            box->resize(220, 34);
        }

        // Edits.
        Caption(QStringLiteral("Time edit, preference edit, coordinates, level"), 16, 84, 400);
        auto* time = Add<CSkinEdit>(this);
        time->setGeometry(16, 106, 130, 26);
        time->SetTimeMaskMode(TRUE);
        time->SetTextFont(&uiFont);
        time->SetTimeParts(1, 23, 45, 670);
        auto* general = Add<CSkinEditGeneral>(this);
        general->setGeometry(160, 106, 180, 26);
        general->SetBkColor(0x1A1A1A);
        general->SetBorderColor(0x808080);
        general->SetTextColor(0xF2EFED);
        general->SetTextFont(uiFont);
        general->SetText(QStringLiteral("[source]_part[n]"));
        auto* coords = Add<CSkinEditCoords>();
        coords->ApplyBitmaps();
        coords->Create(this, QRect(356, 102, 205, 34), 1225);
        coords->SetTextFont(&uiFont);
        coords->SetText(QStringLiteral("55.75 N 37.61 E"));
        coords->resize(206, 34);
        coords->resize(205, 34);
        auto* level = Add<CSkinEditLevel>();
        level->SetBitmaps(IDB_SEARCH_FRAME, 12, 1, 12, 8, 4);
        level->Create(this, QRect(572, 102, 80, 34), 1226);
        level->SetTextFont(&uiFont);
        level->SetText(QStringLiteral("152 m"));
        level->resize(81, 34);
        level->resize(80, 34);

        auto* combo = Add<CSkinComboBox>(this);
        combo->setGeometry(664, 106, 120, 26);
        combo->SetTextFont(&uiFont);
        combo->addItems({QStringLiteral("MP4"), QStringLiteral("MKV"), QStringLiteral("AVI")});
        Caption(QStringLiteral("Combo box with its font"), 664, 84, 200);

        // Split value editors: duration selected, parts normal, size selected with its unit.
        Caption(QStringLiteral("Split value editors"), 16, 150);
        const LOGFONTW modeFont = Font(QStringLiteral("DejaVu Sans"), -12);
        auto* duration = Add<CSkinASButtonDuration>();
        duration->SetTextFont(&modeFont);
        duration->Create(this, QRect(16, 172, 420, 34), 20, QStringLiteral("Split by duration"));
        duration->SetTextColor(0xC8C8C8);
        duration->SetSelectedTextColor(0xFFFFFF);
        duration->SetTextAlign(TA_LEFT);
        duration->SetTextOffsets(14, 14);
        duration->SetBitmap(IDB_SPLIT_MODE);
        const REFERENCE_TIME tenMinutes = 600 * kSec;
        duration->SetDuration(&tenMinutes);
        duration->SetCurrentState(1);
        auto* parts = Add<CSkinASButtonParts>();
        parts->SetTextFont(&modeFont);
        parts->Create(this, QRect(16, 212, 420, 34), 21, QStringLiteral("Split into equal parts"));
        parts->SetTextColor(0xC8C8C8);
        parts->SetTextAlign(TA_LEFT);
        parts->SetTextOffsets(14, 14);
        parts->SetBitmap(IDB_SPLIT_MODE);
        parts->SetParts(4);
        parts->SetCurrentState(0);
        m_sizeButton = Add<CSkinASButtonSize>();
        m_sizeButton->SetTextFont(&modeFont);
        m_sizeButton->Create(this, QRect(16, 252, 420, 34), 22, QStringLiteral("Split by size"));
        m_sizeButton->SetTextColor(0xC8C8C8);
        m_sizeButton->SetSelectedTextColor(0xFFFFFF);
        m_sizeButton->SetTextAlign(TA_LEFT);
        m_sizeButton->SetTextOffsets(14, 14);
        m_sizeButton->SetBitmap(IDB_SPLIT_MODE);
        m_sizeButton->SetUnit(1);
        // 734003200 bytes is 700 * 1024 * 1024, so 700 MB in binary units. The unit is chosen
        // before the size is set.
        m_sizeButton->SetSizeInBytes(734003200);
        m_sizeButton->SetCurrentState(1);
        m_sizeButton->resize(421, 34);
        m_sizeButton->resize(420, 34);

        // Combo buttons: plain (dropped) and editable.
        Caption(QStringLiteral("Combo buttons (the first one dropped)"), 470, 150, 320);
        m_combo = Add<CSkinComboButton>();
        m_combo->Create(this, QRect(470, 172, 150, 26), 30);
        m_combo->SetBitmap(588);
        m_combo->SetTextColor(0xF2EFED);
        for (const char* t : {"English", "Deutsch", "Français", "Español", "Русский"})
            m_combo->AddString(QString::fromUtf8(t));
        m_combo->SetCurSel(1);
        auto* editable = Add<CSkinComboButton>();
        editable->SetEditable(TRUE);
        editable->Create(this, QRect(640, 172, 150, 26), 31);
        editable->SetBitmap(588);
        editable->SetText(QStringLiteral("[source]_cut"));

        // Search fields: empty (hint) and with text.
        Caption(QStringLiteral("Search fields"), 820, 150);
        for (int i = 0; i < 2; ++i) {
            auto* search = Add<CSkinSearchCtrl>();
            search->SetBitmaps(IDB_SEARCH_FRAME, 12, 1, 12, IDB_SEARCH_BUTTON, IDB_CLEAR_BUTTON);
            search->SetMargins(10);
            search->SetVerticalMargins(5, 5);
            search->Create(this, QRect(820, 172 + i * 40, 320, 30), 1368 + static_cast<UINT>(i));
            search->SetFont(&uiFont);
            search->SetTextColors(0xF2EFED, 0x808080);
            search->SetBkColor(0x1A1A1A);
            search->GetSearchButton().SetTextColor(0xF2EFED);
            search->GetClearButton().SetTextColor(0xF2EFED);
            // The second field is clicked before its text is set, and sendEvent returns only when
            // the click has been handled. The first field gets neither, which leaves it empty for
            // its hint.
            if (i == 1) {
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), QPointF(20, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
                QApplication::sendEvent(search, &press);
                search->GetEdit().SetWindowText(QStringLiteral("holiday"));
            }
            search->resize(321, 30);
            search->resize(320, 30);
        }

        // Lists.
        Caption(QStringLiteral("Multi-line list"), 16, 330);
        auto* multi = Add<CMultilineList>(this);
        multi->setGeometry(16, 352, 420, 380);
        multi->SetTableSize(3, 40);
        multi->SetColumnTitle(0, QStringLiteral("Task"));
        multi->SetColumnTitle(1, QStringLiteral("Files"));
        multi->SetColumnTitle(2, QStringLiteral("State"));
        multi->SetColumnWidth(0, 110);
        multi->SetColumnWidth(1, 200);
        multi->SetColumnWidth(2, 90);
        for (int r = 0; r < 40; ++r) {
            multi->SetItemText(0, r, QStringLiteral("Task %1").arg(r + 1));
            // Every third row from r = 1 (1, 4, 7 up to 37) gets three lines, so rows with
            // different line counts stand side by side. One arg(r) replaces each %1 in the string:
            // r = 4 gives clip_4.mp4, clip_4b.mp4 and clip_4c.mp4.
            multi->SetItemText(1, r, r % 3 == 1 ? QStringLiteral("clip_%1.mp4\nclip_%1b.mp4\nclip_%1c.mp4").arg(r) : QStringLiteral("clip_%1.mp4").arg(r));
            multi->SetItemText(2, r, r < 2 ? QStringLiteral("Done") : QStringLiteral("Waiting"));
        }
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(30, 60), QPointF(30, 60), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(multi, &click);

        Caption(QStringLiteral("Skinned list box"), 470, 330);
        auto* box = Add<CSkinListBox>();
        box->CreateList(LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, QRect(470, 352, 200, 160), this, 40);
        box->SetItemHeight(22);
        box->SetColors(0xFFFFFF, 0xF4F4F4, 0xE5B08B);
        box->SetAlternateRows(true);
        for (const char* t : {"Fast preview", "Key frames only", "Accurate cut", "Smart rendering", "Audio only"})
            box->AddString(QString::fromLatin1(t));
        box->SetCurSel(2);

        Caption(QStringLiteral("Report list with shortened paths; empty report list"), 700, 330, 420);
        auto* report = Add<CSkinListCtrl>(this);
        report->setGeometry(700, 352, 440, 240);
        report->SetRowHeight(22);
        report->InsertColumn(0, QStringLiteral("File"), 220);
        report->InsertColumn(1, QStringLiteral("Duration"), 90);
        report->InsertColumn(2, QStringLiteral("Size"), 110);
        report->SetEllipsisMode(6);
        report->SetStripedRows(true);
        for (int i = 0; i < 30; ++i) {
            // The folder year cycles through 2020 to 2024 while the clip number runs on: i = 7
            // gives summer_2022/clip_7.mp4.
            report->InsertItem(i, QStringLiteral("/home/user/Videos/holidays/summer_%1/clip_%2.mp4").arg(2020 + i % 5).arg(i));
            // i % 10 stays one digit, so both groups keep two digits: i = 12 gives 00:02:12. From
            // i = 10 on the durations repeat.
            report->SetItemText(i, 1, QStringLiteral("00:0%1:1%2").arg(i % 10).arg(i % 10));
            report->SetItemText(i, 2, QStringLiteral("%1 MB").arg(40 + i * 3));
        }
        report->SelectItem(3, 1, true);
        auto* empty = Add<CSkinListCtrl>(this);
        empty->setGeometry(700, 600, 440, 132);
        empty->InsertColumn(0, QStringLiteral("Recovered projects"), 300);
        empty->SetBackgroundBitmap(static_cast<int>(IDB_LIST_EMPTY));
        // One row goes in and out again, so the list becomes empty through DeleteAllRows rather
        // than by never having held a row.
        empty->InsertItem(0, QStringLiteral("x"));
        empty->DeleteAllRows();
    }

    Fps25 m_fps;
    // Destroyed before the QWidget base, whose destructor deletes the children that remain. A
    // widget deleted here first leaves its parent's child list, so none is deleted twice.
    std::vector<std::unique_ptr<QWidget>> m_owned;
    CSkinASButtonSize* m_sizeButton = nullptr;
    CSkinComboButton* m_combo = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("edits.png");
    Gallery gallery;
    gallery.move(0, 0);
    gallery.show();
    // Stays 1 unless the second timer saves the picture, so a failed save gives a failing exit
    // code. The timers' lambdas use main's locals by reference, which works because exec() returns
    // before those locals go.
    int result = 1;
    // The 500 ms between the two timers give the pop-ups time to open and paint before the grab.
    QTimer::singleShot(400, [&] { gallery.DropPopups(); });
    QTimer::singleShot(900, [&] {
        QPixmap shot;
        const QRect frame = gallery.frameGeometry();
        // Window id 0 grabs an area of the screen, so pop-ups in windows of their own are included
        // where they lie inside the gallery's frame. On the offscreen platform, or when the grab
        // comes back null, the window renders itself instead, without those pop-ups.
        if (QScreen* screen = gallery.screen(); screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
            shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
        if (shot.isNull())
            shot = gallery.grab();
        result = shot.save(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
