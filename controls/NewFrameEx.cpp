/*
 * Paints a menu bar across the top of a frame window and runs it with mouse and keyboard, opening
 * ordinary QMenu popups below its titles. The core owns the menu and filters events for the frame,
 * the popups and the application; the bar object keeps the item rectangles and the hot and open
 * items; a child widget paints the bar and hands on the mouse. Opening or switching is posted to
 * the frame as a WM_MENUBAR_ message that the core's WindowProc acts on, so the modal popup loop
 * starts after the input handler has returned. A process-wide map of shown popups tells when the
 * last one has gone and the bar can drop its open item.
 */
#include "NewFrameEx.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <utility>

#include "platform/win/Gdi.h"
#include "platform/win/Keys.h"
#include "platform/win/Menu.h"

namespace {

const QColor kBarBackground(0x26, 0x26, 0x26);
const QColor kItemHot(0x46, 0x46, 0x46);
const QColor kItemText(0xE6, 0xE6, 0xE6);
constexpr int kItemPadding = 12;  // the kit's measure: text plus padding
constexpr int kSizingBorder = 0;  // the bar lies inside the window manager's frame

// RecalcLayout measures with this font and Draw paints with it; both must use the same one or the
// titles no longer fit their rectangles.
QFont BarFont()
{
    LOGFONTW lf;
    lf.lfFaceName = QStringLiteral("Verdana");
    // A negative height asks for the character height, without the internal leading that a
    // positive cell height would include.
    lf.lfHeight = -12;
    lf.lfQuality = CLEARTYPE_QUALITY;
    return FontFromLogFont(lf);
}

const char* const kMenuStyle =
    "QMenu { background: #313131; color: #F2F2F2; border: 1px solid #808080; padding: 2px; }"
    "QMenu::item { padding: 4px 24px 4px 20px; }"
    "QMenu::item:selected { background: #345EBE; color: #FFFFFF; }"
    "QMenu::item:disabled { color: #808080; }"
    "QMenu::separator { height: 1px; background: #464646; margin: 3px 6px; }";

// Process-wide: the window whose bar opened a menu last, and the popups shown with their
// hooks (the hook is the event filter of the frame that installed it).
QPointer<CWnd> g_MenuBarWindow;
// The keys are plain pointers that WM_MENUBAR_SWITCHITEM calls hide() on, so an entry has to be
// erased before its menu dies. Submenus have entries of their own.
std::map<QMenu*, CNewFrameExCore*> g_MenuBarMouseHooks;

// The map is a local static, built on first use, so that a static initialiser in another source
// file can register a menu whatever the initialisation order.
std::map<UINT, MenuBuilder>& MenuResources()
{
    static std::map<UINT, MenuBuilder> menus;
    return menus;
}

// The fixed letters of the main menu: File, Edit, View, Navigation, Control, Tools, Help.
constexpr char kBarLetters[] = {'F', 'E', 'V', 'N', 'C', 'T', 'H'};

} // namespace

void SkinPopupMenu(QMenu* menu)
{
    if (menu)
        menu->setStyleSheet(QString::fromLatin1(kMenuStyle));
}

namespace {

// Styles popups as Qt polishes them, which happens before they are first shown. A menu that
// already has a style sheet keeps it, so SkinPopupMenu and a caller's own style both win over this
// filter.
class CPopupMenuSkinner final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Polish)
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->styleSheet().isEmpty())
                SkinPopupMenu(menu);
        // False lets the Polish event go on to the menu, which still needs it.
        return false;
    }
};

} // namespace

void SkinAllPopupMenus()
{
    // The skinner is a child of the application object. When that object is destroyed the QPointer
    // becomes null, and a later application can get a new skinner.
    static QPointer<CPopupMenuSkinner> skinner;
    // Repeated calls install nothing more. A call before the application object exists has no
    // effect and can be made again later.
    if (skinner || !QCoreApplication::instance())
        return;
    skinner = new CPopupMenuSkinner(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(skinner);
}

// The window stays set after its menu has closed and becomes null when the window is destroyed, so
// a non-null result doesn't mean that a menu is open.
CWnd* GetMenuBarWindow()
{
    return g_MenuBarWindow.data();
}

size_t GetMenuBarPopupCount()
{
    return g_MenuBarMouseHooks.size();
}

// The first builder registered for an id wins: emplace leaves an existing entry alone and the
// result is then false, as it is for an empty builder.
bool RegisterMenuResource(UINT id, MenuBuilder builder)
{
    if (!builder)
        return false;
    return MenuResources().emplace(id, std::move(builder)).second;
}

// Runs the builder on each call, so the caller owns what it returns; an unknown id gives null.
std::unique_ptr<CNewMenu> LoadMenuResource(UINT id)
{
    const auto it = MenuResources().find(id);
    return it == MenuResources().end() ? nullptr : it->second();
}

// ---------------------------------------------------------------------------------------------

void NewFrameExMenuBar::SetMenu(CNewMenu* menu)
{
    m_pMenu = menu;
    m_nHotItem = -1;
    m_nOpenItem = -1;
    // The items hold pointers to the previous menu's actions. They must be rebuilt here before
    // anything paints or hit-tests the bar.
    RecalcLayout();
}

void NewFrameExMenuBar::RefreshMenu(int barHeight)
{
    // The height is part of each item's rectangle, so the items are laid out again before the band
    // is resized to match.
    m_nBarHeight = std::max(barHeight, 0);
    RecalcLayout();
    if (m_pCore)
        m_pCore->LayoutBand();
}

// Packs the items from left to right without gaps. A title 30 pixels wide gets 30 + 12 + 15 = 57:
// the first item covers x 3 to 59 and the next starts at 60. Separators are skipped, so an item
// index is not an index into the menu's actions.
void NewFrameExMenuBar::RecalcLayout()
{
    m_items.clear();
    if (!m_pMenu)
        return;
    const QFontMetrics fm(BarFont());
    int x = kSizingBorder + 3;
    for (QAction* action : m_pMenu->actions()) {
        if (action->isSeparator())
            continue;
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        const int width = fm.horizontalAdvance(text) + kItemPadding + 15;
        MenuBarItem item;
        item.itemID = GetActionCommandId(action);
        item.rcItem = QRect(x, 0, width, m_nBarHeight);
        item.itemData = action;
        m_items.push_back(item);
        x += width;
    }
    if (m_pWnd)
        m_pWnd->update();
}

QRect NewFrameExMenuBar::GetItemRect(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return QRect();
    return m_items[static_cast<size_t>(index)].rcItem;
}

QRect NewFrameExMenuBar::GetBarRect() const
{
    const int width = m_pWnd ? m_pWnd->width() : 0;
    return QRect(kSizingBorder, 0, std::max(width - 2 * kSizingBorder, 0), m_nBarHeight);
}

int NewFrameExMenuBar::HitTest(int x, int y) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].rcItem.contains(x, y))
            return static_cast<int>(i);
    return -1;
}

// One test over the strip from the first item to the last is enough because the items touch and
// share top and height. With a bar height of 0 the bottom is -1, so no point is inside.
BOOL NewFrameExMenuBar::IsPointInItems(int x, int y) const
{
    if (m_items.empty())
        return FALSE;
    const QRect& first = m_items.front().rcItem;
    return y >= first.top() && y <= first.bottom() && x >= first.left() && x <= m_items.back().rcItem.right() ? TRUE : FALSE;
}

// A negative index clears the highlight and one past the end is refused. Setting the item that is
// already hot succeeds without touching the states or repainting.
BOOL NewFrameExMenuBar::SetHotItem(int index)
{
    if (index >= GetItemCount())
        return FALSE;
    if (index < 0)
        index = -1;
    if (index == m_nHotItem)
        return TRUE;
    m_nHotItem = index;
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i].itemState = static_cast<int>(i) == index ? ODS_HOTLIGHT : 0;
    // Underlined letters belong to keyboard mode, which ends with the highlight.
    if (index < 0)
        m_bShowCues = false;
    if (m_pWnd)
        m_pWnd->update(GetBarRect());
    return TRUE;
}

// Returns TRUE when the item was shown, is already open or has been queued. Drop-downs never nest:
// while one is being tracked, a second request just leaves its index for the loop of the outer
// call.
BOOL NewFrameExMenuBar::OpenItem(int index)
{
    if (index < 0 || index >= GetItemCount())
        return FALSE;
    if (index == m_nOpenItem)
        return TRUE;
    if (m_nTracking > 0) {
        // Another drop-down is still unwinding its modal loop: this one follows it.
        m_nPendingOpen = index;
        return TRUE;
    }
    // If item 2 is requested while item 0 is tracked, m_nPendingOpen becomes 2; TrackItem(0)
    // returns, the loop takes 2 and tracks it, and it ends once no new request is left. The index
    // is checked again each time, as the items may have changed meanwhile.
    for (int next = index; next >= 0 && next < GetItemCount();) {
        TrackItem(next);
        next = m_nPendingOpen;
        // Cleared before the next TrackItem, so that a request arriving during that call is not
        // lost.
        m_nPendingOpen = -1;
    }
    return TRUE;
}

void NewFrameExMenuBar::TrackItem(int index)
{
    if (m_nHotItem != index)
        SetHotItem(index);
    // Set before the popup opens, because the popup's mouse and key handling asks for the open
    // item while TrackPopupMenu is still running.
    m_nOpenItem = index;
    g_MenuBarWindow = m_pWnd;
    const MenuBarItem item = m_items[static_cast<size_t>(index)];
    QMenu* dropDown = item.itemData ? item.itemData->menu() : nullptr;
    if (dropDown && m_pWnd) {
        ++m_nTracking;
        // QRect::bottom() is the last row inside the item. With a bar 20 high it is 19, so the
        // popup starts at y 21 and row 20 stays free.
        TrackPopupMenu(dropDown, m_pWnd->mapToGlobal(QPoint(item.rcItem.left(), item.rcItem.bottom() + 1 + 1)), m_pWnd);
        --m_nTracking;
    }
    // A menu answered without showing a window leaves no popup to report its end.
    if (g_MenuBarMouseHooks.empty() && m_nOpenItem == index) {
        // Normally WM_MENUBAR_POPUPGONE does this reset. An item without a drop-down also ends up
        // here and loses its highlight at once.
        m_nOpenItem = -1;
        SetHotItem(-1);
    }
}

// Fills the whole bar but draws just the items that overlap the box horizontally. The enabled
// state and the text are read from the action at each paint.
void NewFrameExMenuBar::Draw(QPainter* dc, const QRect& box) const
{
    const QRect bar = GetBarRect();
    dc->fillRect(bar, kBarBackground);
    dc->setFont(BarFont());
    const QFontMetrics fm(dc->font());
    for (const MenuBarItem& item : m_items) {
        if (!(box.left() <= item.rcItem.right() && box.right() >= item.rcItem.left()))
            continue;
        const QRect r = item.rcItem;
        if (item.itemState & ODS_HOTLIGHT)
            dc->fillRect(r.adjusted(0, 3, 0, -3), kItemHot);
        const bool enabled = item.itemData && item.itemData->isEnabled();
        dc->setPen(enabled ? ((item.itemState & ODS_HOTLIGHT) ? QColor(Qt::white) : kItemText) : QColor(0x80, 0x80, 0x80));
        QString text = item.itemData ? item.itemData->text() : QString();
        // "&&" is a literal ampersand; a single one marks the mnemonic.
        const int amp = text.indexOf(QLatin1Char('&'));
        // The index was taken before the removal, so it now points at the marked letter itself:
        // "E&xit" gives 1, and in "Exit" position 1 is the x.
        text.remove(QLatin1Char('&'));
        dc->drawText(r, Qt::AlignCenter, text);
        if (m_bShowCues && amp >= 0 && amp < text.size()) {
            // Repeats the centring done by drawText: for an item at 3, 57 wide, with a text of 30,
            // the text starts at 3 + 27 / 2 = 16.
            const int textLeft = r.left() + (r.width() - fm.horizontalAdvance(text)) / 2;
            const int ux = textLeft + fm.horizontalAdvance(text.left(amp));
            // Puts the line a little below the baseline: with height 20, ascent 12 and descent 3
            // the baseline lies near 14 and the line at 16 - 1 + 2 = 17.
            const int uy = r.top() + (r.height() + fm.ascent()) / 2 - fm.descent() / 2 + 2;
            dc->drawLine(ux, uy, ux + fm.horizontalAdvance(text.at(amp)) - 1, uy);
        }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// The band widget: paints the bar and reports the mouse on it as non-client input.
class MenuBarBand : public QWidget {
public:
    MenuBarBand(QWidget* parent, NewFrameExMenuBar* bar, CNewFrameExCore* core) : QWidget(parent), m_pBar(bar), m_pCore(core)
    {
        // Without tracking, Qt sends moves only while a button is down and hovering would not
        // highlight.
        setMouseTracking(true);
        // Draw fills the whole bar, so Qt need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        m_pBar->Draw(&p, e->rect());
    }
    // The core and the item rectangles use the frame's coordinates, hence the mapping to the
    // parent.
    void mouseMoveEvent(QMouseEvent* e) override { m_pCore->OnNcMouseMove(mapToParent(e->position().toPoint())); }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_pCore->OnNcLButtonDown(mapToParent(e->position().toPoint()), e->timestamp());
    }
    // No item contains (-1, -1), so this counts as having left the bar.
    void leaveEvent(QEvent*) override { m_pCore->CheckLeave(QPoint(-1, -1)); }

private:
    NewFrameExMenuBar* m_pBar;
    CNewFrameExCore* m_pCore;
};

} // namespace

// There is no QObject parent, so Qt does not delete the core along with the frame. The filter on
// the frame catches its resizing.
CNewFrameExCore::CNewFrameExCore(CWnd* frame) : QObject(nullptr), m_pFrame(frame)
{
    m_bar.m_pWnd = frame;
    m_bar.m_pCore = this;
    frame->installEventFilter(this);
}

CNewFrameExCore::~CNewFrameExCore()
{
    // Entries left behind would point to a destroyed core and keep the map from becoming empty,
    // which other frames wait for before resetting their bars.
    for (auto it = g_MenuBarMouseHooks.begin(); it != g_MenuBarMouseHooks.end();)
        it = it->second == this ? g_MenuBarMouseHooks.erase(it) : std::next(it);
    if (qApp)
        qApp->removeEventFilter(this);
}

// The band and the application-wide filter are made the first time the bar is turned on and then
// kept; turning it off merely hides the band and gives its room back.
void CNewFrameExCore::SetMenuBarOn(BOOL on)
{
    m_bMenuBarOn = on ? 1 : 0;
    if (m_bMenuBarOn && !m_pBand) {
        m_pBand = new MenuBarBand(m_pFrame, &m_bar, this);
        // Sees the bar's popups (the mouse hook) and clicks elsewhere in the window.
        qApp->installEventFilter(this);
    }
    if (m_pBand)
        m_pBand->setVisible(m_bMenuBarOn != 0);
    LayoutBand();
}

// Reserves the bar's room through the frame's top contents margin. That margin belongs to the bar:
// any other value is overwritten, with 0 while the bar is off. The other three margins are kept.
void CNewFrameExCore::LayoutBand()
{
    const int height = m_bMenuBarOn ? m_bar.GetBarHeight() : 0;
    const QMargins m = m_pFrame->contentsMargins();
    m_pFrame->setContentsMargins(m.left(), height, m.right(), m.bottom());
    if (m_pBand) {
        m_pBand->setGeometry(0, 0, m_pFrame->width(), height);
        m_pBand->raise();
        m_pBand->update();
    }
}

void CNewFrameExCore::SetMenu(std::unique_ptr<CNewMenu> menu)
{
    // This destroys the previous menu while the bar's items still point to its actions, so nothing
    // may use the bar until m_bar.SetMenu below.
    m_pMenu = std::move(menu);
    if (m_pMenu) {
        for (QAction* a : m_pMenu->actions())
            if (a->menu())
                HookPopups(a->menu());
    }
    m_bar.SetMenu(m_pMenu.get());
    LayoutBand();
}

// Marks a popup and its submenus with this core's address, by which eventFilter finds the popup's
// owner. A marked menu is not marked or styled again, but its submenus are still walked, so that
// later additions are found.
void CNewFrameExCore::HookPopups(QMenu* menu)
{
    if (!menu->property("menuBarHooked").isValid()) {
        menu->setProperty("menuBarHooked", QVariant::fromValue(reinterpret_cast<quintptr>(this)));
        SkinPopupMenu(menu);
    }
    for (QAction* a : menu->actions())
        if (a->menu())
            HookPopups(a->menu());
}

// Virtual key codes of letters equal their upper-case ASCII codes, so the mnemonic is compared in
// upper case.
int CNewFrameExCore::LetterToItem(UINT vk) const
{
    // The items' own mnemonics first, then the main menu's fixed letters.
    for (int i = 0; i < m_bar.GetItemCount(); ++i) {
        const QString text = m_bar.m_items[static_cast<size_t>(i)].itemData->text();
        const int amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size() && text.at(amp + 1).toUpper().unicode() == vk)
            return i;
    }
    // The position in the table is the item index, whatever the bar holds: T gives 5 even in a bar
    // of four items. Callers therefore check the result against the item count.
    for (int i = 0; i < static_cast<int>(sizeof kBarLetters); ++i)
        if (static_cast<UINT>(kBarLetters[i]) == vk)
            return i;
    return -1;
}

// Sets handled for the two queries and the bar's own timer, where the return value is the answer;
// the other messages are acted on with handled left false. While the bar is off nothing is
// processed.
LRESULT CNewFrameExCore::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool* handled)
{
    *handled = false;
    if (!m_bMenuBarOn)
        return 0;
    switch (message) {
    case WM_MENUBAR_POPUPSHOWN:
        g_MenuBarMouseHooks[reinterpret_cast<QMenu*>(lParam)] = this;
        break;
    case WM_MENUBAR_POPUPGONE:
        g_MenuBarMouseHooks.erase(reinterpret_cast<QMenu*>(lParam));
        // Closing a submenu leaves its parent in the map, so the open item survives until the last
        // popup has gone.
        if (g_MenuBarMouseHooks.empty()) {
            m_bar.SetHotItem(-1);
            m_bar.ResetOpenItem();
        }
        break;
    case WM_MENUBAR_OPENITEM:
        if (!m_bMenuBarEnabled)
            break;
        if (static_cast<int>(wParam) >= 0)
            m_bar.OpenItem(static_cast<int>(wParam));
        break;
    case WM_MENUBAR_HITTEST:
        *handled = true;
        return m_bar.HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_MENUBAR_GETOPENITEM:
        *handled = true;
        return m_bar.GetOpenItem();
    case WM_MENUBAR_NEXTMENU:
        // There is no wrap-around: from the last of seven items, 6 + 1 < 7 is false and the menu
        // stays.
        if (m_bMenuBarEnabled && m_bar.GetOpenItem() + 1 < m_bar.GetItemCount())
            m_pFrame->PostMessage(WM_MENUBAR_SWITCHITEM, static_cast<WPARAM>(m_bar.GetOpenItem() + 1), 0);
        break;
    case WM_MENUBAR_PREVMENU:
        // With more than one popup shown, Left belongs to the submenu, which it closes, so the bar
        // must not switch.
        if (m_bMenuBarEnabled && g_MenuBarMouseHooks.size() <= 1 && m_bar.GetOpenItem() > 0)
            m_pFrame->PostMessage(WM_MENUBAR_SWITCHITEM, static_cast<WPARAM>(m_bar.GetOpenItem() - 1), 0);
        break;
    case WM_MENUBAR_SWITCHITEM: {
        if (!m_bMenuBarEnabled)
            break;
        // Copied first because hide() sends WM_MENUBAR_POPUPGONE at once, which erases from the
        // map and would invalidate the loop's iterator.
        std::vector<QMenu*> popups;
        for (const auto& [menu, core] : g_MenuBarMouseHooks)
            popups.push_back(menu);
        for (QMenu* menu : popups)
            menu->hide();
        // Posted after the popups are hidden: their end has then already reset the bar, and the
        // reset cannot clear the item opened next.
        m_pFrame->PostMessage(WM_MENUBAR_OPENITEM, wParam, 0);
        break;
    }
    case WM_TIMER:
        if (wParam == kMenuBarLeaveTimer) {
            *handled = true;
            CheckLeave(m_pFrame->mapFromGlobal(QCursor::pos()));
        }
        break;
    default:
        break;
    }
    return 0;
}

void CNewFrameExCore::OnNcMouseMove(QPoint point)
{
    if (!Enabled())
        return;
    m_ptLastNc = m_pFrame->mapToGlobal(point);
    if (m_bar.IsPointInItems(point.x(), point.y())) {
        const int hit = m_bar.HitTest(point.x(), point.y());
        if (hit >= 0)
            m_bar.SetHotItem(hit);
        // The flag keeps one timer running; further moves over the items do not restart it.
        if (!m_bLeaveTimer) {
            m_pFrame->SetTimer(kMenuBarLeaveTimer, 100);
            m_bLeaveTimer = 1;
        }
    }
}

// The remembered time is cleared by the first press that carries a timestamp, whether or not it
// matches, so one closing press suppresses at most one replay. A press outside the items ends the
// highlight.
void CNewFrameExCore::OnNcLButtonDown(QPoint point, quint64 timestamp)
{
    if (!Enabled())
        return;
    // The press that closed the open item's menu, handed on to the bar once the menu is gone:
    // it must not open that menu again.
    if (timestamp != 0 && std::exchange(m_nClosingPressTime, 0) == timestamp)
        return;
    if (m_bar.IsPointInItems(point.x(), point.y())) {
        const int hit = m_bar.HitTest(point.x(), point.y());
        if (hit >= 0 && hit != m_bar.GetOpenItem())
            m_pFrame->PostMessage(WM_MENUBAR_OPENITEM, static_cast<WPARAM>(hit), 0);
    } else {
        m_bar.SetHotItem(-1);
    }
}

// Stops the timer once the cursor is off the items. The highlight stays while an item is open,
// since it then marks that item.
void CNewFrameExCore::CheckLeave(QPoint cursor)
{
    if (m_bar.IsPointInItems(cursor.x(), cursor.y()))
        return;
    if (m_bLeaveTimer) {
        m_pFrame->KillTimer(kMenuBarLeaveTimer);
        m_bLeaveTimer = 0;
    }
    // A highlight reached by keyboard stays until a key or a click ends it.
    if (m_bar.GetOpenItem() < 0 && !m_bar.m_bShowCues)
        m_bar.SetHotItem(-1);
}

// TRUE consumes the key and FALSE lets it go on to the window. m_bAltUsed tells Alt pressed alone
// from Alt held for a combination.
BOOL CNewFrameExCore::PreTranslateMessage(MSG* pMsg)
{
    if (!Enabled())
        return FALSE;
    const bool menuOpen = m_bar.GetOpenItem() >= 0;
    const UINT vk = static_cast<UINT>(pMsg->wParam);
    switch (pMsg->message) {
    case WM_SYSKEYUP:
    case WM_KEYUP:
        // Alt (or F10) released alone highlights the first item; the window keeps the focus.
        if (vk == VK_MENU || vk == VK_F1 + 9) {
            // A second Alt leaves keyboard mode. A highlight that came from the mouse has no cues
            // and is turned into a keyboard one below.
            if (m_bar.GetHotItem() >= 0 && m_bar.m_bShowCues) {
                m_bar.SetHotItem(-1);
            } else if (!m_bAltUsed) {
                m_bar.m_bShowCues = true;
                m_bar.SetHotItem(0);
                m_pFrame->update(m_bar.GetBarRect());
            }
            m_bAltUsed = false;
            return TRUE;
        }
        return FALSE;
    case WM_SYSKEYDOWN:
        if (vk == VK_MENU || vk == VK_F1 + 9) {
            m_bAltUsed = false;
            return vk == VK_F1 + 9;
        }
        if (const int item = LetterToItem(vk); item >= 0 && item < m_bar.GetItemCount()) {
            m_bAltUsed = true;
            m_bar.m_bShowCues = true;
            m_pFrame->PostMessage(WM_MENUBAR_SWITCHITEM, static_cast<WPARAM>(item), 0);
            return TRUE;
        }
        // With Alt+Z and no matching item, Alt clears the flag, Z sets it here, and releasing Alt
        // then highlights nothing.
        m_bAltUsed = true;
        return FALSE;
    case WM_KEYDOWN: {
        if (vk == VK_MENU) {
            m_bAltUsed = false;
            return FALSE;
        }
        // While a menu is open the popup gets the keys through PopupEvent; without a highlight
        // they belong to the window.
        if (menuOpen || m_bar.GetHotItem() < 0)
            return FALSE;
        const int hot = m_bar.GetHotItem();
        switch (vk) {
        case VK_RIGHT:
            if (hot + 1 < m_bar.GetItemCount())
                m_bar.SetHotItem(hot + 1);
            return FALSE;
        case VK_LEFT:
            if (hot > 0)
                m_bar.SetHotItem(hot - 1);
            return FALSE;
        case VK_DOWN:
        case VK_RETURN:
            m_pFrame->PostMessage(WM_MENUBAR_OPENITEM, static_cast<WPARAM>(hot), 0);
            // Return is consumed, while Down also goes on to the window.
            return vk == VK_RETURN;
        case VK_ESCAPE: {
            // Escape ends a keyboard highlight before it reaches the window.
            const bool keyboard = m_bar.m_bShowCues;
            // This clears m_bShowCues, which is why the flag was read beforehand.
            m_bar.SetHotItem(-1);
            return keyboard ? TRUE : FALSE;
        }
        default:
            // Under a mere mouse highlight letters are not taken, so typing still reaches the
            // window.
            if (m_bar.m_bShowCues) {
                // In menu mode a letter opens its item, as Alt plus the letter does.
                if (const int item = LetterToItem(vk); item >= 0 && item < m_bar.GetItemCount()) {
                    m_pFrame->PostMessage(WM_MENUBAR_SWITCHITEM, static_cast<WPARAM>(item), 0);
                    return TRUE;
                }
            }
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// Handles an event of one of this core's popups before the popup sees it. True swallows the event;
// just the Alt plus letter switch does that.
bool CNewFrameExCore::PopupEvent(QMenu* menu, QEvent* e)
{
    switch (e->type()) {
    case QEvent::Show:
        // Undoes the setting left by an earlier closing press, as the same menu object is shown
        // again.
        menu->setAttribute(Qt::WA_NoMouseReplay, false);
        HookPopups(menu);  // submenus added since the menu was given to the bar
        if (g_MenuBarMouseHooks.empty())
            m_ptLastHookMouse = QCursor::pos();
        // Sent, not posted, so the popup is in the map before its show event goes any further.
        m_pFrame->SendMessage(WM_MENUBAR_POPUPSHOWN, 0, reinterpret_cast<LPARAM>(menu));
        return false;
    case QEvent::Hide:
        m_pFrame->SendMessage(WM_MENUBAR_POPUPGONE, 0, reinterpret_cast<LPARAM>(menu));
        return false;
    case QEvent::MouseButtonPress: {
        // A press on the open item's title closes its menu and ends there: replayed to the bar,
        // it would find no menu open and open the same one again.
        const auto* press = static_cast<QMouseEvent*>(e);
        const QPoint global = press->globalPosition().toPoint();
        if (menu->geometry().contains(global) || m_bar.GetOpenItem() < 0)
            return false;
        const QPoint pt = m_pFrame->mapFromGlobal(global);
        if (!m_bar.IsPointInItems(pt.x(), pt.y()) || m_bar.HitTest(pt.x(), pt.y()) != m_bar.GetOpenItem())
            return false;
        m_nClosingPressTime = press->timestamp();
        menu->setAttribute(Qt::WA_NoMouseReplay);
        // The open popups close as a chain, so each one shown has to be kept from replaying the
        // press.
        for (const auto& hooked : g_MenuBarMouseHooks)
            hooked.first->setAttribute(Qt::WA_NoMouseReplay);
        return false;
    }
    case QEvent::MouseMove: {
        // Popups of another frame may be the current ones; only the frame that opened a menu last
        // may switch.
        if (!Enabled() || GetMenuBarWindow() != m_pFrame)
            return false;
        const QPoint global = static_cast<QMouseEvent*>(e)->globalPosition().toPoint();
        // A menu appearing under a resting mouse gets a move too; only a real move switches.
        if (global == m_ptLastHookMouse)
            return false;
        m_ptLastHookMouse = global;
        const QPoint pt = m_pFrame->mapFromGlobal(global);
        const int hit = static_cast<int>(m_pFrame->SendMessage(WM_MENUBAR_HITTEST, 0, PointToLParam(pt)));
        if (hit >= 0 && hit != static_cast<int>(m_pFrame->SendMessage(WM_MENUBAR_GETOPENITEM, 0, 0)))
            m_pFrame->PostMessage(WM_MENUBAR_SWITCHITEM, static_cast<WPARAM>(hit), 0);
        return false;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(e);
        if (!Enabled())
            return false;
        if (key->key() == Qt::Key_Right) {
            // On an entry with a submenu Right opens that submenu, so the bar moves on only from
            // other entries.
            QAction* active = menu->activeAction();
            if (!active || !active->menu())
                m_pFrame->PostMessage(WM_MENUBAR_NEXTMENU, 0, 0);
            return false;
        }
        if (key->key() == Qt::Key_Left) {
            // Sent so that the popups are counted before the menu handles the key. If posted, Left
            // would first close the submenu, one popup would remain, and the bar would switch as
            // well.
            m_pFrame->SendMessage(WM_MENUBAR_PREVMENU, 0, 0);
            return false;
        }
        if (key->modifiers() & Qt::AltModifier) {
            if (const int item = LetterToItem(VirtualKeyFromQtKey(key->key())); item >= 0 && item < m_bar.GetItemCount()) {
                m_pFrame->PostMessage(WM_MENUBAR_SWITCHITEM, static_cast<WPARAM>(item), 0);
                // Swallowed, or the popup would also take the letter as a mnemonic of its own
                // entries.
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

// Once the bar has been turned on, the core filters both the application and the frame, so an
// event for the frame passes here twice. The steps below must give the same result when repeated,
// as LayoutBand does.
bool CNewFrameExCore::eventFilter(QObject* watched, QEvent* e)
{
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->property("menuBarHooked").isValid()) {
        // Only the popups of this frame's own menu.
        return menu->property("menuBarHooked").value<quintptr>() == reinterpret_cast<quintptr>(this) && PopupEvent(menu, e);
    }
    if (watched == m_pFrame && e->type() == QEvent::Resize) {
        LayoutBand();
        return false;
    }
    // A click elsewhere in the window ends a highlight while no menu is open.
    if (e->type() == QEvent::MouseButtonPress && m_bMenuBarOn && m_bMenuBarEnabled && m_bar.GetOpenItem() < 0
        && m_bar.GetHotItem() >= 0) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The band is left out because it handles its own presses; clicks in other windows do not
        // count.
        if (widget && widget != m_pBand && (widget == m_pFrame || m_pFrame->isAncestorOf(widget)))
            m_bar.SetHotItem(-1);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

CNewDialogEx::CNewDialogEx(UINT templateId, CWnd* parent) : CNewFrameEx<CDialog>(templateId, parent)
{
}

CNewFrameExWnd::CNewFrameExWnd(QWidget* parent) : CNewFrameEx<CFrameWnd>(parent)
{
}

// A menu id of 0 means no menu. An id without a registered builder fails before the title is set
// or the window is created.
BOOL CNewFrameExWnd::Create(const QString& windowName, const QRect& rect, CWnd* parent, UINT menuId)
{
    if (menuId) {
        std::unique_ptr<CNewMenu> menu = LoadMenuResource(menuId);
        if (!menu)
            return FALSE;
        SetBarMenu(std::move(menu));
    }
    setWindowTitle(windowName);
    return CWnd::Create(parent, rect, 0, windowName, false);
}
