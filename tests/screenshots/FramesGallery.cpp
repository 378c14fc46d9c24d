// Shows the frame with its menu bar, the message boxes, tab strips, progress bars, sliders
// and scroll bars in their states in one window and saves a picture of it:
//   frames_gallery output.png (and output-long-path.png: a message box with a long path)
#include <QAction>
#include <QKeyEvent>
#include <tuple>
#include <QApplication>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <memory>
#include <vector>

#include "controls/BitmapPainter.h"
#include "controls/MessageBoxes.h"
#include "controls/NewFrameEx.h"
#include "controls/SkinScrollBar.h"
#include "controls/SkinSliders.h"
#include "controls/SkinTabs.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"
#include "resources/BitmapResourcesFrames.h"
#include "platform/win/ProgramFonts.h"

namespace {

// Builds a frame window whose constructor fills it with controls in set states, then saves one
// picture of it and one of an error box. Hover, press and drag states come from SendMouse, which
// delivers an event straight to a widget and returns once it is handled. The grab covers only the
// window and its children, so the message boxes and the drop-down menu are first rendered to
// images and placed as Picture children. main sends key events for the menu bar, and a timer then
// takes the pictures and ends the loop.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pt, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Ids run on from 32800, four to a menu: three items and the inner one. So File takes 32800 to
// 32803, Edit 32804 to 32807, and Help ends at 32827. The disabled item and the More entry get
// none.
std::unique_ptr<CNewMenu> MainMenu()
{
    auto menu = std::make_unique<CNewMenu>();
    UINT id = 32800;
    for (const char* title : {"&File", "&Edit", "&View", "&Navigation", "&Control", "&Tools", "&Help"}) {
        QMenu* sub = menu->addMenu(QString::fromLatin1(title));
        for (const char* item : {"&Open...", "&Save", "Save &As..."}) {
            QAction* a = sub->addAction(QString::fromLatin1(item));
            SetActionCommandId(a, id++);
        }
        sub->addSeparator();
        QAction* off = sub->addAction(QStringLiteral("Disabled item"));
        off->setEnabled(false);
        QMenu* more = sub->addMenu(QStringLiteral("More"));
        SetActionCommandId(more->addAction(QStringLiteral("Inner item")), id++);
    }
    return menu;
}

// Pictures of top-level windows (message boxes, a drop-down) shown inside the gallery.
class Picture : public QWidget {
public:
    // The size is read from m_image, not from the parameter, whose content has already been moved
    // out. The widget matches the image, so painting at 0, 0 needs no scaling.
    Picture(QWidget* parent, QImage image) : QWidget(parent), m_image(std::move(image)) { resize(m_image.size()); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_image); }

private:
    QImage m_image;
};

// Two kinds of ownership meet here: widgets passed to Own belong to m_owned, while the pictures
// and the text list are created with plain new and deleted by Qt as children of this window.
class Gallery : public CNewFrameExWnd {
public:
    Gallery()
    {
        SetMenuBarOn(TRUE);
        SetBarMenu(MainMenu());
        GetMenuBar()->RefreshMenu(29);
        resize(1440, 500);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0x31, 0x31, 0x31));
        setPalette(pal);
        const int top = 40;

        // Message boxes.
        auto ok = std::make_unique<CDlgOK>();
        ok->m_strMessageText = QStringLiteral("The file was saved.");
        ok->m_stMessage.SetAlignCenter(TRUE);
        ok->CreateModeless();
        Pictures(ok.get(), QPoint(10, top));
        auto yesNo = std::make_unique<CDlgYesNo>();
        yesNo->m_strMessageText = QStringLiteral("\nLoaded file is corrupted!\nWould you like to repair it?");
        yesNo->m_stMessage.SetAlignCenter(TRUE);
        yesNo->CreateModeless();
        Pictures(yesNo.get(), QPoint(480, top));
        auto ync = std::make_unique<CDlgYesNoCancel>();
        ync->m_strMessageText = QStringLiteral("\n\nSave changes to the project?");
        ync->m_strYesText = QStringLiteral("Save");
        ync->m_strNoText = QStringLiteral("Don't Save");
        ync->m_strLinkText = QStringLiteral("What is kept when I don't save?");
        ync->m_stMessage.SetAlignCenter(TRUE);
        ync->CreateModeless();
        Pictures(ync.get(), QPoint(950, top));

        // A drop-down menu as the bar shows it.
        QMenu* edit = GetMenu()->actions().at(1)->menu();
        edit->ensurePolished();
        edit->adjustSize();
        edit->setActiveAction(edit->actions().at(1));
        // Created before the strips, sliders and bars, which as later siblings stack above it. The
        // raise() at the end of the constructor brings it back on top.
        m_pDropDown = new Picture(this, edit->grab().toImage());
        m_pDropDown->move(GetMenuBar()->GetItemRect(1).left(), 29);

        int y = top + 200;
        // Tab strips.
        auto* map = Own(std::make_unique<CSkinMapTab>(this));
        map->SetFrameColor(0x464646);
        map->SetFillColor(0x262626);
        const QString road = QStringLiteral("Road map");
        const QString sat = QStringLiteral("Satellite");
        map->AddTab(IDB_MAP_TAB_ROAD, &road, -1, -1);
        map->AddTab(IDB_MAP_TAB_SATELLITE, &sat, -1, -1);
        map->SetTabTextColors(0xF2F2F2, 0xFFFFFF, 0xF2F2F2, 0x808080);
        map->SelectTab(1);
        map->setGeometry(10, y, 220, 26);
        auto* cam = Own(std::make_unique<CSkinCameraAddTab>(this));
        const QString plus;
        cam->AddTab(IDB_CAMERA_ADD_TAB, &plus, -1, -1);
        cam->move(240, y);
        auto* projects = Own(std::make_unique<CSkinProjectTab>(this));
        projects->setGeometry(290, y, 640, 30);
        projects->SetFillColor(0x262626);
        for (const char* title : {"Player", "holiday-2026-beach-and-mountains-final-cut.mp4.ssp", "interview.ssp"}) {
            const QString t = QString::fromLatin1(title);
            projects->AddTab(IDB_PROJECT_TAB, IDB_PROJECT_TAB_CLOSE, &t, -1, -1);
        }
        projects->SelectTab(1);
        // With tab 1 selected and the pointer over tab 2, the strip shows a plain, a selected and
        // a hovered tab at once. A move with no button held counts as hovering.
        SendMouse(projects->GetTab(2), QEvent::MouseMove, QPoint(20, 10), Qt::NoButton, Qt::NoButton);

        auto* tree = Own(std::make_unique<CPreferenceTree>(this));
        tree->SetBkColor(0x262626);
        tree->setGeometry(10, y + 40, 180, 4 * 32);
        for (const char* caption : {"View", "Control", "Editing", "Hot keys"}) {
            auto page = std::make_unique<PreferencePage>();
            page->nBitmapID = IDB_PREFERENCE_PAGE;
            page->strCaption = QString::fromLatin1(caption);
            // The tree gets a bare pointer and m_pages owns the page. Moving the unique_ptr
            // afterwards leaves the page at the same address.
            tree->AddPage(page.get());
            m_pages.push_back(std::move(page));
        }
        tree->SelectPage(2);
        tree->GetButton(3)->EnableWindow(FALSE);

        // Progress bars at 0, 50 and 100.
        for (int i = 0; i < 3; ++i) {
            auto* bar = Own(std::make_unique<CSkinProgress>(this));
            bar->setGeometry(210, y + 40 + i * 24, 300, 12);
            bar->SetBitmap(IDB_PROGRESS);
            bar->SetPos(i * 50);
        }

        // Sliders: normal, hovered, dragged and disabled.
        CBitmap channel, thumb, seekChannel, seekThumb;
        LoadSkinBitmap(IDB_STEP_CHANNEL, &channel);
        LoadSkinBitmap(IDB_STEP_THUMB, &thumb);
        LoadSkinBitmap(IDB_SEEK_CHANNEL, &seekChannel);
        LoadSkinBitmap(IDB_SEEK_THUMB, &seekThumb);
        const int sy = y + 40;
        for (int i = 0; i < 4; ++i) {
            auto* ticks = Own(std::make_unique<CFixedTicksSlider>(this));
            ticks->Create(this, QRect(540, sy + i * 28, 240, kSliderChannelHeight), 0xFFFF);
            ticks->SetSliderBitmaps(&channel, kSliderCapWidth, kSliderTrackWidth, kSliderTrackWidth, kSliderCapWidth);
            ticks->SetThumbBitmap(&thumb);
            ticks->SetTicks({QStringLiteral("1x"), QStringLiteral("2x"), QStringLiteral("4x"), QStringLiteral("8x"), QStringLiteral("16x")});
            ticks->SetPosByTick(i + 1);
            // The thumb's centre is read after SetPosByTick has moved it, so the pointer lands on
            // the thumb where it now is.
            if (i == 1)
                SendMouse(ticks, QEvent::MouseMove, ticks->GetThumbRect().center(), Qt::NoButton, Qt::NoButton);
            // A press with no release leaves the slider in its dragged state for the picture.
            if (i == 2)
                SendMouse(ticks, QEvent::MouseButtonPress, ticks->GetThumbRect().center(), Qt::LeftButton, Qt::LeftButton);
            if (i == 3)
                ticks->EnableWindow(FALSE);
            auto* volume = Own(std::make_unique<CSimpleSlider>(this));
            volume->Create(this, QRect(800, sy + i * 28, 120, kSliderChannelHeight), 0xFFFF);
            LoadSkinBitmap(IDB_VOLUME_CHANNEL, &channel);
            volume->SetSliderBitmaps(&channel, kSliderCapWidth, kSliderTrackWidth, kSliderTrackWidth, kSliderCapWidth);
            CBitmap volumeThumb;
            LoadSkinBitmap(IDB_VOLUME_THUMB, &volumeThumb);
            volume->SetThumbBitmap(&volumeThumb);
            volume->SetPos(20 + i * 25);
            if (i == 3)
                volume->EnableWindow(FALSE);
        }
        auto* seek = Own(std::make_unique<CSimpleSliderMediaLibraryPlayer>(this));
        seek->Create(this, QRect(540, sy + 4 * 28, 380, kSeekChannelHeight), 0);
        seek->SetSliderBitmaps(&seekChannel, kSliderCapWidth, kSliderTrackWidth, kSliderTrackWidth, kSliderCapWidth);
        seek->SetThumbBitmap(&seekThumb);
        // 3000000000 does not fit a signed 32-bit number, so the slider is shown with a range that
        // needs 64 bits. The position is one third of it.
        seek->SetRange(3'000'000'000LL);
        seek->SetPos(1'000'000'000LL);
        seek->SetAutoHide(false);

        // Scroll bars: alone in their looks, and around a list.
        CBitmap skin;
        LoadSkinBitmap(IDB_SCROLLBAR, &skin);
        for (int i = 0; i < 3; ++i) {
            auto* bar = Own(std::make_unique<CSkinScrollBar>(true, this));
            bar->Create(this, QRect(950 + i * 24, sy, 16, 200), 101);
            bar->SetSkinBitmap(&skin);
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            si.nMin = 0;
            si.nMax = 99;
            si.nPage = 10;
            // By the Win32 rule the last position is nMax - nPage + 1 = 90, so 0, 45 and 90 put
            // the thumb at the top, the middle and the bottom.
            si.nPos = i * 45;
            bar->SetScrollInfo(si);
            // The second bar has the pointer near its top end; the third is pressed 4 pixels from
            // its bottom and not released.
            if (i == 1)
                SendMouse(bar, QEvent::MouseMove, QPoint(8, 4), Qt::NoButton, Qt::NoButton);
            if (i == 2)
                SendMouse(bar, QEvent::MouseButtonPress, QPoint(8, 196), Qt::LeftButton, Qt::LeftButton);
        }
        auto* hbar = Own(std::make_unique<CSkinScrollBar>(false, this));
        hbar->Create(this, QRect(1250, sy, 160, 16), 100);
        hbar->SetSkinBitmap(&skin);
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMax = 99;
        si.nPage = 30;
        si.nPos = 30;
        hbar->SetScrollInfo(si);
        auto* list = new QPlainTextEdit(this);
        list->setGeometry(1030, sy, 200, 200);
        // Without wrapping, the long lines run past the 200-pixel width, and 60 of them past the
        // height, so both bars have something to scroll.
        list->setLineWrapMode(QPlainTextEdit::NoWrap);
        list->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #1A1A1A; color: #E6E6E6; border: none; }"));
        QStringList lines;
        for (int i = 0; i < 60; ++i)
            lines << QStringLiteral("Fragment %1 - a long name that needs the horizontal bar too").arg(i + 1);
        list->setPlainText(lines.join(QLatin1Char('\n')));
        m_pWrap = AttachSkinScrollBars(list, IDB_SCROLLBAR);
        // A Qt scroll bar clamps its value to its range, so this has to follow setPlainText; with
        // no text the value would stay at 0.
        list->verticalScrollBar()->setValue(20);

        // The drop-down picture goes last, over the rest, under the Edit item.
        m_pDropDown->raise();
    }

private:
    // The raw pointer is taken before the move, which leaves w null. show() on a child of a hidden
    // window takes effect when the window itself is shown.
    template <class T>
    T* Own(std::unique_ptr<T> w)
    {
        T* raw = w.get();
        raw->show();
        m_owned.push_back(std::move(w));
        return raw;
    }

    // The grab copies the look of the box into an image, so the picture does not depend on the box
    // afterwards, and the box need be on show only while it is copied.
    void Pictures(CDialog* box, QPoint at)
    {
        box->show();
        auto* pic = new Picture(this, box->grab().toImage());
        pic->move(at);
        box->hide();
        m_boxes.emplace_back(box);
    }

    std::vector<std::unique_ptr<QWidget>> m_owned;
    std::vector<std::unique_ptr<PreferencePage>> m_pages;
    std::vector<CDialog*> m_boxes;
    CSkinScrollWnd* m_pWrap = nullptr;
    Picture* m_pDropDown = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseProgramFonts();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("frames.png");
    Gallery gallery;
    gallery.show();
    // Alt, then Right: the bar highlights Edit by keyboard, with its mnemonics underlined.
    for (auto [type, key, mods] : {std::tuple{QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier},
             std::tuple{QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier}, std::tuple{QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier}}) {
        QKeyEvent e(type, key, mods);
        QApplication::sendEvent(&gallery, &e);
    }
    int result = 1;
    QTimer::singleShot(600, [&] {
        const QPixmap shot = gallery.grab();
        result = shot.save(out) ? 0 : 1;
        // Beside it, the open error with a 200-character path, as long as real paths get.
        CDlgOK error;
        QString path = QStringLiteral("/home/user/Videos");
        // The start has 17 characters and each folder adds 19, so the loop stops at 207. Cutting
        // to 196 and adding the 4 of .mp4 gives exactly 200. left() does not pad, so with other
        // texts the loop must still reach 196.
        while (path.size() < 190)
            path += QStringLiteral("/holiday-2026-beach");
        path = path.left(196) + QStringLiteral(".mp4");
        error.m_strMessageText = QStringLiteral("Cannot open the file\n") + path;
        error.CreateModeless();
        QString longOut = out;
        // Inserted at the last dot, so frames.png becomes frames-long-path.png.
        longOut.insert(longOut.lastIndexOf(QLatin1Char('.')), QStringLiteral("-long-path"));
        // This can only turn the result to 1, so a failed first save is not covered up by a good
        // second one.
        if (!error.grab().save(longOut))
            result = 1;
        app.quit();
    });
    app.exec();
    return result;
}
