/*
 * Draws and runs strips of skinned buttons and a progress bar built from bitmap pieces. In the
 * strips, a child button's click arrives at OnCommand as WM_COMMAND; the control id leads to an
 * index, the selection is updated, and the owner is then told through its own WM_COMMAND.
 * Selecting a tab from code stays silent, while selecting a preferences page also reports to the
 * owner. The project strip adds closing, which runs from a WM_USER + 1 message to a WM_NOTIFY for
 * the parent, and scrolling, where RelayoutTabs decides which tabs are visible. The strips delete
 * their buttons themselves, but preference pages are only pointed to.
 */
#include "SkinTabs.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include "BitmapPainter.h"
#include "MemDC.h"
#include "core/PathUtils.h"

// The negative height asks for a character height of 11 units rather than a cell height, as
// LOGFONT defines it.
LOGFONTW DefaultTabFont()
{
    LOGFONTW lf;
    lf.lfFaceName = QStringLiteral("Verdana");
    lf.lfHeight = -11;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    return lf;
}

namespace {

// The strips' background: a 1-pixel outline in the frame colour around the fill colour.
void PaintStrip(QWidget* w, COLORREF frame, COLORREF fill)
{
    QPainter p(w);
    p.setPen(QPen(ColorFromRef(frame), 1));
    p.setBrush(ColorFromRef(fill));
    // Qt draws an outlined rectangle one pixel larger than its size, so the last column and row
    // are taken off to keep the right and bottom edges inside the widget.
    p.drawRect(w->rect().adjusted(0, 0, -1, -1));
}

void SetCaptionColors(CSkinButton* button)
{
    button->SetTextColor(0xF2F2F2);
    button->SetHoverTextColor(0xF2F2F2);
    button->SetPressedTextColor(0xF2F2F2);
    button->SetDisabledTextColor(0x808080);
}

// Closes each window before deleting its object, then empties the vector. The strips call this
// from both OnDestroy and the destructor, so clearing is what makes the second call find nothing
// to delete.
template <class Tab>
void DestroyTabs(std::vector<Tab*>& tabs)
{
    for (Tab* tab : tabs) {
        tab->DestroyWindow();
        delete tab;
    }
    tabs.clear();
}

} // namespace

// ---------------------------------------------------------------------------------------------

CSkinMapTab::CSkinMapTab(QWidget* parent) : CWnd(parent)
{
    // Qt no longer erases the background before painting, so paintEvent has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSkinMapTab::~CSkinMapTab()
{
    DestroyTabs(m_tabs);
}

// Adds a tab at the given point or, when either coordinate is negative, to the right of the tabs
// appended before. With tabs 80 wide, three calls with -1 land at 0, 80 and 160. A tab placed
// explicitly does not move the append position. A null caption gives an empty one.
BOOL CSkinMapTab::AddTab(UINT bitmapId, const QString* caption, int x, int y)
{
    auto* tab = new CSkinPushButton(this);
    // The bitmap is set before the frame size is read for the position and the window rectangle
    // below.
    tab->SetBitmaps(bitmapId, FALSE);
    tab->SetTextAlign(m_nTextAlign);
    tab->SetTextMargins(m_nTextMargin, -1, -1, -1);
    tab->SetTextFont(&m_lfTab);
    QPoint at(x, y);
    if (x < 0 || y < 0) {
        at = QPoint(m_nNextX, 0);
        m_nNextX += tab->GetFrameWidth();
    }
    tab->Create(this, QRect(at, QSize(tab->GetFrameWidth(), tab->GetFrameHeight())), static_cast<UINT>(m_nNextID));
    tab->SetWindowText(caption ? *caption : QString());
    tab->show();
    // Ids run from 1 in the order of m_tabs, so a tab's index is its id minus 1; OnCommand relies
    // on this.
    ++m_nNextID;
    m_tabs.push_back(tab);
    // The strip is left one tab in size; its owner places and sizes it.
    resize(tab->GetFrameWidth(), tab->GetFrameHeight());
    return TRUE;
}

CSkinPushButton* CSkinMapTab::GetTab(int index) const
{
    return index >= 0 && index < GetTabCount() ? m_tabs[static_cast<size_t>(index)] : nullptr;
}

// Latches one tab and releases the rest without telling the owner. An index out of range leaves
// the selection as it was.
void CSkinMapTab::SelectTab(int index)
{
    if (index < 0 || index >= GetTabCount())
        return;
    for (CSkinPushButton* tab : m_tabs)
        tab->SetPushed(FALSE);
    m_tabs[static_cast<size_t>(index)]->SetPushed(TRUE);
    m_nActive = index;
}

// Latches every tab that uses the bitmap and releases the others; with several matches the last
// becomes the active one. With no match all tabs are released but m_nActive keeps its value. The
// result is the number of tabs, not an index.
int CSkinMapTab::SelectTabByBitmap(UINT bitmapId)
{
    for (int i = 0; i < GetTabCount(); ++i) {
        CSkinPushButton* tab = m_tabs[static_cast<size_t>(i)];
        const bool match = static_cast<UINT>(tab->GetBitmapID()) == bitmapId;
        tab->SetPushed(match ? TRUE : FALSE);
        if (match)
            m_nActive = i;
    }
    return GetTabCount();
}

// Gives 0 when no tab is active, because GetTab returns null for -1.
UINT CSkinMapTab::GetActiveBitmapID() const
{
    const CSkinPushButton* tab = GetTab(m_nActive);
    return tab ? static_cast<UINT>(tab->GetBitmapID()) : 0;
}

void CSkinMapTab::RemoveAllTabs()
{
    DestroyTabs(m_tabs);
    m_nNextX = 0;
    m_nActive = -1;
    // Ids must start again at 1 together with the empty vector, or the id-to-index rule of
    // OnCommand would no longer hold.
    m_nNextID = 1;
}

// Reaches only the tabs that exist now; tabs added later need another call.
void CSkinMapTab::SetTabTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled)
{
    for (CSkinPushButton* tab : m_tabs) {
        tab->SetTextColor(normal);
        tab->SetHoverTextColor(hover);
        tab->SetPressedTextColor(pressed);
        tab->SetDisabledTextColor(disabled);
        tab->update();
    }
}

void CSkinMapTab::SetTabTooltip(int index, const QString& text)
{
    if (CSkinPushButton* tab = GetTab(index))
        tab->SetTooltipText(text);
}

void CSkinMapTab::SetTooltipByBitmap(UINT bitmapId, const QString& text)
{
    for (CSkinPushButton* tab : m_tabs)
        if (static_cast<UINT>(tab->GetBitmapID()) == bitmapId)
            tab->SetTooltipText(text);
}

// Sends the strip's command id, which is the one given to SetCommandID or else the control id,
// with the strip's window in lParam. The owner has to ask the strip which tab is active.
void CSkinMapTab::NotifyOwner()
{
    if (CWnd* owner = GetOwner())
        owner->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetCommandID()), HwndToLParam(GetSafeHwnd()));
}

// The selection comes first so that an owner asking for the active tab during the message gets the
// new one.
void CSkinMapTab::OnTabClicked(int index)
{
    SelectTab(index);
    NotifyOwner();
}

// The low word holds the button's id and the high word the notification code. Anything but a click
// on an existing tab with an id up to 100 is returned as not handled.
BOOL CSkinMapTab::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED || id < 1 || id > 100 || id > GetTabCount())
        return FALSE;
    OnTabClicked(id - 1);
    return TRUE;
}

void CSkinMapTab::OnDestroy()
{
    DestroyTabs(m_tabs);
}

LRESULT CSkinMapTab::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A change of the enabled state only needs a repaint here; the message is not passed to the
    // base class.
    if (message == WM_ENABLE) {
        update();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CSkinMapTab::paintEvent(QPaintEvent*)
{
    PaintStrip(this, m_crFrame, m_crFill);
}

// Replaces the base behaviour: the button is released again and m_nActive is left alone, so the
// tab acts as a plain push button. Clicks on tabs with another bitmap are not reported.
void CSkinCameraAddTab::OnTabClicked(int index)
{
    CSkinPushButton* tab = GetTab(index);
    if (!tab || static_cast<UINT>(tab->GetBitmapID()) != IDB_CAMERA_ADD_TAB)
        return;
    tab->SetPushed(FALSE);
    NotifyOwner();
}

// ---------------------------------------------------------------------------------------------

CSkinProjectTab::CSkinProjectTab(QWidget* parent) : CWnd(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_tabs.reserve(10);
    // Both arrows are children of the strip and stay hidden until RelayoutTabs finds more tabs
    // than fit. They take no focus, so clicking one leaves the keyboard where it was.
    for (bool forward : {false, true}) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(forward ? Qt::RightArrow : Qt::LeftArrow);
        arrow->setAutoRaise(true);
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setStyleSheet(QStringLiteral("QToolButton { background: #464646; border: none; }"
                                            "QToolButton:hover { background: #5a5a5a; }"
                                            "QToolButton:disabled { background: #313131; }"));
        arrow->hide();
        connect(arrow, &QToolButton::clicked, this, [this, forward] { ScrollTabs(forward ? 1 : -1); });
        (forward ? m_pScrollNext : m_pScrollPrev) = arrow;
    }
}

CSkinProjectTab::~CSkinProjectTab()
{
    DestroyTabs(m_tabs);
}

// Appends a closable tab and returns its id, which callers should keep instead of the index, since
// indexes shift when tabs are removed. The position given also becomes the origin of the whole row
// at the next RelayoutTabs; negative values count as 0 there. The caption is the title in
// capitals, fitted to the tab, while the tooltip holds the full title.
int CSkinProjectTab::AddTab(UINT tabBitmapId, UINT closeBitmapId, const QString* title, int x, int y)
{
    m_nOriginX = x;
    m_nOriginY = y;
    auto* tab = new CSkinClosableTab(this);
    tab->SetBitmaps(tabBitmapId, FALSE);
    tab->SetCloseBitmap(closeBitmapId, TRUE);
    tab->SetTextAlign(TA_CENTER);
    tab->SetTextMargins(0, -1, -1, -1);
    tab->SetTextFont(&m_lfTab);
    QPoint at(x, y);
    if (x < 0 || y < 0) {
        at = QPoint(m_nTotalWidth, 0);
        m_nTotalWidth += tab->GetFrameWidth();
    }
    const int id = m_nNextID;
    tab->Create(this, QRect(at, QSize(tab->GetFrameWidth(), tab->GetFrameHeight())), static_cast<UINT>(id));
    const QString full = title ? *title : QString();
    tab->SetWindowText(FitTabText(tab, full.toUpper()));
    tab->SetTooltipText(full);
    tab->show();
    SetCaptionColors(tab);
    // Ids are not reused, even after RemoveAllTabs, so an old id cannot come to mean a newer tab.
    ++m_nNextID;
    m_tabs.push_back(tab);
    return id;
}

// The room for text ends 10 pixels before the close button, or before the frame's right edge if
// there is no button. With a close button starting at 130, the title gets 120 pixels. The text is
// measured in m_lfTab, so a font set later does not refit captions already made.
QString CSkinProjectTab::FitTabText(CSkinClosableTab* tab, const QString& title)
{
    if (!tab)
        return title;
    const QRect close = tab->GetCloseButtonRect();
    const int width = (close.isEmpty() ? tab->GetFrameWidth() : close.left()) - 10;
    const QFontMetrics fm(FontFromLogFont(m_lfTab));
    return FitFileNameToWidth([&fm](const QString& text) { return fm.horizontalAdvance(text); }, width, title);
}

// Returns the index when the text was set, 0 for a negative index and the tab count for one past
// the end.
int CSkinProjectTab::SetTabText(int index, const QString& title)
{
    if (index < 0)
        return 0;
    if (index >= GetTabCount())
        return GetTabCount();
    CSkinClosableTab* tab = m_tabs[static_cast<size_t>(index)];
    tab->SetTooltipText(title);
    tab->SetWindowText(FitTabText(tab, title.toUpper()));
    return index;
}

// Selects without telling the owner. The close button's background changes with the latch, and the
// tab is scrolled into view last, which also lays the strip out again.
void CSkinProjectTab::SelectTab(int index)
{
    if (index < 0 || index >= GetTabCount())
        return;
    for (CSkinClosableTab* tab : m_tabs) {
        tab->SetPushed(FALSE);
        tab->SetCloseBkColor(0x464646);
    }
    CSkinClosableTab* active = m_tabs[static_cast<size_t>(index)];
    active->SetPushed(TRUE);
    active->SetCloseBkColor(0x313131);
    m_nActive = index;
    EnsureTabShown(index);
}

void CSkinProjectTab::SelectTabByID(int id)
{
    // An unknown id becomes index -1, which SelectTab ignores, so the selection stays.
    SelectTab(FindTab(id));
}

void CSkinProjectTab::ClearSelection()
{
    for (CSkinClosableTab* tab : m_tabs) {
        tab->SetPushed(FALSE);
        tab->SetCloseBkColor(0x464646);
    }
    m_nActive = -1;
}

// Frees the tab only; the caller must also take the pointer out of m_tabs.
void CSkinProjectTab::DestroyTab(CSkinClosableTab* tab)
{
    tab->DestroyWindow();
    delete tab;
}

// Removes a tab without asking the close query or sending any message; OnTabClosed adds those.
void CSkinProjectTab::RemoveTab(int id)
{
    const int index = FindTab(id);
    if (index < 0)
        return;
    CSkinClosableTab* tab = m_tabs[static_cast<size_t>(index)];
    // The width has to be read before the tab is deleted.
    m_nTotalWidth -= tab->GetFrameWidth();
    m_tabs.erase(m_tabs.begin() + index);
    DestroyTab(tab);
    // Tabs behind the removed one move down by one. If index 1 goes while 2 is active, the same
    // tab is now at 1 and is selected again there.
    if (m_nActive >= index)
        SelectTab(m_nActive - 1);
    if (m_nActive >= GetTabCount())
        m_nActive = -1;
    RelayoutTabs();
    update();
}

void CSkinProjectTab::RemoveAllTabs()
{
    DestroyTabs(m_tabs);
    m_nTotalWidth = 0;
    m_nActive = -1;
}

// Keeps the matching tab with its id and deletes the rest. The loop leaves the vector alone while
// walking it; it is rebuilt afterwards with the kept tab alone.
void CSkinProjectTab::RemoveAllTabsExcept(int id)
{
    CSkinClosableTab* kept = nullptr;
    for (CSkinClosableTab* tab : m_tabs) {
        if (tab->GetDlgCtrlID() == id)
            kept = tab;
        else
            DestroyTab(tab);
    }
    m_tabs.clear();
    if (kept)
        m_tabs.push_back(kept);
    m_nTotalWidth = kept ? kept->GetFrameWidth() : 0;
    m_nActive = 0;
}

// Width of both arrows together: each is three quarters of the tab height but at least 12 pixels.
// Tabs 28 high give 2 * 21 = 42; tabs 10 high give 2 * 12 = 24.
int CSkinProjectTab::ScrollButtonsWidth() const
{
    return 2 * std::max(GetTabHeight() * 3 / 4, 12);
}

// Places the tabs in one row from m_nFirstShown on and hides those that do not fit. It recomputes
// everything from the current widths, so it may be called at any time after a change.
void CSkinProjectTab::RelayoutTabs()
{
    const int origin = std::max(m_nOriginX, 0);
    const int y = std::max(m_nOriginY, 0);
    // A single tab never brings up the arrows, since there would be nothing to scroll to.
    const bool overflow = origin + GetTabsWidth() > width() && GetTabCount() > 1;
    const int room = overflow ? width() - ScrollButtonsWidth() : width();
    // Once all tabs fit, scrolling is undone; otherwise the leading tabs would stay hidden with no
    // arrows to bring them back.
    if (!overflow)
        m_nFirstShown = 0;
    m_nFirstShown = std::clamp(m_nFirstShown, 0, std::max(GetTabCount() - 1, 0));
    int x = origin;
    // Hidden tabs do not advance x. The limit is never less than one tab from the origin, so the
    // first shown tab stays visible even in a strip too narrow for it.
    for (int i = 0; i < GetTabCount(); ++i) {
        CSkinClosableTab* tab = m_tabs[static_cast<size_t>(i)];
        // Only whole tabs are shown: a tab cut by the arrows would hide its close button.
        const bool shown = i >= m_nFirstShown && x + tab->GetFrameWidth() <= std::max(room, origin + tab->GetFrameWidth());
        tab->setVisible(shown);
        if (shown) {
            tab->setGeometry(x, y, tab->GetFrameWidth(), tab->GetFrameHeight());
            x += tab->GetFrameWidth();
        }
    }
    const int arrow = ScrollButtonsWidth() / 2;
    const int h = std::max(GetTabHeight(), 1);
    m_pScrollPrev->setGeometry(width() - 2 * arrow, y, arrow, h);
    m_pScrollNext->setGeometry(width() - arrow, y, arrow, h);
    m_pScrollPrev->setVisible(overflow);
    m_pScrollNext->setVisible(overflow);
    m_pScrollPrev->setEnabled(m_nFirstShown > 0);
    // Scrolling on makes sense only while the last tab is hidden. isVisibleTo judges this relative
    // to the strip, so it also works before the strip itself is shown.
    const CSkinClosableTab* last = GetTab(GetTabCount() - 1);
    m_pScrollNext->setEnabled(last && !last->isVisibleTo(this));
}

// Moves the first shown tab by the given number of tabs, negative towards the start, and stops at
// both ends.
void CSkinProjectTab::ScrollTabs(int steps)
{
    // The last tab standing at the right end is as far as the tabs go.
    const int room = width() - ScrollButtonsWidth() - std::max(m_nOriginX, 0);
    // Counts back from the last tab to find the furthest useful first tab. With five tabs of 100
    // and a room of 250, tabs 4 and 3 fit but tab 2 would need 300, so last ends at 3.
    int last = GetTabCount() - 1, used = 0;
    while (last > 0 && used + GetTab(last)->GetFrameWidth() + GetTab(last - 1)->GetFrameWidth() <= room) {
        used += GetTab(last)->GetFrameWidth();
        --last;
    }
    m_nFirstShown = std::clamp(m_nFirstShown + steps, 0, std::max(last, 0));
    RelayoutTabs();
}

// Scrolls just far enough to show the tab. It goes straight back to a tab left of the first shown
// one, but steps forward one tab at a time until a tab to the right fits.
void CSkinProjectTab::EnsureTabShown(int index)
{
    CSkinClosableTab* tab = GetTab(index);
    if (!tab)
        return;
    RelayoutTabs();
    if (index < m_nFirstShown) {
        m_nFirstShown = index;
        RelayoutTabs();
    }
    // Shown within the strip: the strip itself may be hidden yet (its pending resize as it shows),
    // and with every tab fitting the layout puts the first back to 0.
    while (!tab->isVisibleTo(this) && m_nFirstShown < index) {
        // If the layout sets m_nFirstShown back, the step had no effect and the loop would never
        // end, so it stops there.
        const int before = ++m_nFirstShown;
        RelayoutTabs();
        if (m_nFirstShown < before)
            break;
    }
}

void CSkinProjectTab::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    EnsureTabShown(m_nActive);
    // EnsureTabShown does nothing without an active tab, so the layout needs its own call.
    RelayoutTabs();
}

void CSkinProjectTab::wheelEvent(QWheelEvent* e)
{
    // Falls back to the horizontal delta for wheels that report only that. Each event moves one
    // tab whatever the size of the delta.
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    if (delta != 0 && m_pScrollNext->isVisible())
        ScrollTabs(delta < 0 ? 1 : -1);
    // Accepted even when nothing scrolls, so the wheel does not go on to the parent widget.
    e->accept();
}

int CSkinProjectTab::GetActiveTabID() const
{
    return GetTabID(m_nActive);
}

int CSkinProjectTab::GetTabID(int index) const
{
    const CSkinClosableTab* tab = GetTab(index);
    return tab ? tab->GetDlgCtrlID() : -1;
}

// Turns an id into the current index, or -1 if no tab has it. Ids and indexes part ways as soon as
// a tab is removed.
int CSkinProjectTab::FindTab(int id) const
{
    for (int i = 0; i < GetTabCount(); ++i)
        if (m_tabs[static_cast<size_t>(i)]->GetDlgCtrlID() == id)
            return i;
    return -1;
}

QString CSkinProjectTab::GetTabText(int index) const
{
    const CSkinClosableTab* tab = GetTab(index);
    return tab ? tab->GetWindowText() : QString();
}

// The first tab's height stands for the whole strip; 0 without tabs.
int CSkinProjectTab::GetTabHeight() const
{
    return m_tabs.empty() ? 0 : m_tabs.front()->GetFrameHeight();
}

int CSkinProjectTab::GetTabsWidth() const
{
    int width = 0;
    for (const CSkinClosableTab* tab : m_tabs)
        width += tab->GetFrameWidth();
    return width;
}

CSkinClosableTab* CSkinProjectTab::GetTab(int index) const
{
    return index >= 0 && index < GetTabCount() ? m_tabs[static_cast<size_t>(index)] : nullptr;
}

// Runs a close request: the query may refuse it, then the tab is removed, the parent is told, and
// a new tab is chosen if the active one was closed.
void CSkinProjectTab::OnTabClosed(int id)
{
    if (m_fnCloseQuery && !m_fnCloseQuery(id))
        return;
    const int remembered = m_nActive;
    // Clearing the active index keeps RemoveTab from selecting a neighbour by itself, so the
    // parent gets the first chance to choose one.
    if (FindTab(id) == m_nActive)
        m_nActive = -1;
    RemoveTab(id);
    NMPROJECTTABCLOSED nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = kProjectTabClosedCode;
    nm.nTabID = id;
    // The notification lives on the stack, so the parent must read it before returning. The tab is
    // already deleted by now; only its id is left to go by.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
    // Still -1 means the parent selected nothing. The tab to the left is then taken: closing
    // active tab 2 picks 1, and closing 0 picks the new 0. Going through OnCommand as if it were
    // clicked also tells the owner.
    if (m_nActive == -1 && GetTabCount() > 0) {
        const int index = std::max(remembered - 1, 0);
        if (const CSkinClosableTab* tab = GetTab(std::min(index, GetTabCount() - 1)))
            OnCommand(MAKEWPARAM(static_cast<uint32_t>(tab->GetDlgCtrlID()), BN_CLICKED), 0);
    }
}

// Selects the clicked tab and tells the owner; a click on the tab already active sends nothing.
BOOL CSkinProjectTab::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    const int index = FindTab(id);
    if (HIWORD(wParam) != BN_CLICKED || index < 0)
        return FALSE;
    if (index == m_nActive) {
        // The active tab stays latched when clicked again.
        m_tabs[static_cast<size_t>(index)]->SetPushed(TRUE);
        return TRUE;
    }
    SelectTab(index);
    if (CWnd* owner = GetOwner())
        owner->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), HwndToLParam(GetSafeHwnd()));
    return TRUE;
}

LRESULT CSkinProjectTab::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // This message carries the id of the tab to close in wParam.
    if (message == WM_USER + 1) {
        OnTabClosed(static_cast<int>(wParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CSkinProjectTab::OnDestroy()
{
    DestroyTabs(m_tabs);
}

void CSkinProjectTab::paintEvent(QPaintEvent*)
{
    PaintStrip(this, m_crFrame, m_crFill);
}

// ---------------------------------------------------------------------------------------------

CPreferenceTree::CPreferenceTree(QWidget* parent) : CWnd(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

CPreferenceTree::~CPreferenceTree()
{
    DestroyTabs(m_buttons);
}

// Stores the pointer, not a copy, so the page must outlive its use here. The button and the page
// go into their vectors together, so one index serves both. Adding neither selects the page nor
// hides its window.
void CPreferenceTree::AddPage(PreferencePage* page)
{
    if (!page)
        return;
    auto* button = new CSkinPushButton(this);
    button->SetBitmaps(page->nBitmapID, FALSE);
    button->SetTextAlign(TA_LEFT);
    button->SetTextMargins(11, -1, -1, -1);
    SetCaptionColors(button);
    const LOGFONTW lf = DefaultTabFont();
    button->SetTextFont(&lf);
    button->Create(this, QRect(0, m_nNextY, button->GetFrameWidth(), button->GetFrameHeight()), static_cast<UINT>(m_nNextID), page->strCaption);
    button->SetWindowText(page->strCaption);
    // A click on an entry leaves the keys with the list.
    button->setFocusProxy(this);
    button->show();
    m_nNextY += button->GetFrameHeight();
    ++m_nNextID;
    m_buttons.push_back(button);
    m_pages.push_back(page);
}

CSkinPushButton* CPreferenceTree::GetButton(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_buttons[static_cast<size_t>(index)] : nullptr;
}

// Latches the entry and shows its page, which tells the owner if the page changed.
void CPreferenceTree::SelectPage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return;
    for (CSkinPushButton* button : m_buttons)
        button->SetPushed(FALSE);
    m_buttons[static_cast<size_t>(index)]->SetPushed(TRUE);
    ShowPage(index);
}

void CPreferenceTree::SetPageText(int index, const QString& text)
{
    if (CSkinPushButton* button = GetButton(index))
        button->SetWindowText(text);
}

// Hides the other pages, shows this one and tells the owner. Choosing the current page again does
// nothing. A page without a window can still be selected and reported.
void CPreferenceTree::ShowPage(int index)
{
    if (index == m_nSelected || index < 0 || index >= GetPageCount())
        return;
    for (int i = 0; i < GetPageCount(); ++i)
        if (QWidget* w = m_pages[static_cast<size_t>(i)]->pWnd; w && i != index)
            w->hide();
    if (QWidget* w = m_pages[static_cast<size_t>(index)]->pWnd) {
        if (!w->isVisible())
            w->show();
        w->update();
    }
    // Set before the message, so the owner reads the new page from GetSelectedPage.
    m_nSelected = index;
    if (CWnd* owner = GetOwner())
        owner->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), HwndToLParam(GetSafeHwnd()));
}

BOOL CPreferenceTree::OnCommand(WPARAM wParam, LPARAM)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED || id < 1 || id > GetPageCount())
        return FALSE;
    // Only the other entries are released here; the clicked button's own state is not touched.
    for (int i = 0; i < GetPageCount(); ++i)
        if (i != id - 1)
            m_buttons[static_cast<size_t>(i)]->SetPushed(FALSE);
    ShowPage(id - 1);
    return TRUE;
}

void CPreferenceTree::OnDestroy()
{
    // Deletes the buttons only; the pages belong to the preferences window.
    DestroyTabs(m_buttons);
}

// With nothing selected, Down goes to page 0 and Up to -2, which is ignored. There is no wrapping
// at the ends. Other keys go to the base class.
void CPreferenceTree::keyPressEvent(QKeyEvent* e)
{
    int index = -1;
    switch (e->key()) {
    case Qt::Key_Down: index = m_nSelected + 1; break;
    case Qt::Key_Up: index = m_nSelected - 1; break;
    case Qt::Key_Home: index = 0; break;
    case Qt::Key_End: index = GetPageCount() - 1; break;
    default: CWnd::keyPressEvent(e); return;
    }
    if (index >= 0 && index < GetPageCount())
        SelectPage(index);
    e->accept();
}

void CPreferenceTree::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorFromRef(m_crBackground));
}

// ---------------------------------------------------------------------------------------------

CSkinProgress::CSkinProgress(QWidget* parent) : CWnd(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Cuts the strip into its four pieces. They replace the old ones only once all cuts have worked,
// so a failure leaves the bar as it was.
BOOL CSkinProgress::SetBitmap(UINT bitmapId)
{
    CBitmap strip;
    if (!LoadSkinBitmap(bitmapId, &strip) || strip.GetWidth() < 10)
        return FALSE;
    const auto left = SkinCutBitmap(&strip, 0, 2);
    const auto empty = SkinCutBitmap(&strip, 2, 3);
    const auto filled = SkinCutBitmap(&strip, 5, 3);
    const auto right = SkinCutBitmap(&strip, 8, 2);
    if (!left || !empty || !filled || !right)
        return FALSE;
    m_bmpLeft = *left;
    m_bmpEmpty = *empty;
    m_bmpFilled = *filled;
    m_bmpRight = *right;
    m_nEndWidth = 2;
    m_nTrackWidth = 3;
    m_nEndHeight = m_bmpLeft.GetHeight();
    m_nTrackHeight = m_bmpEmpty.GetHeight();
    m_nClientWidth = width();
    m_nClientHeight = height();
    update();
    return TRUE;
}

// A position above the range is ignored, not cut down to it.
void CSkinProgress::SetPos(int pos)
{
    if (pos > m_nRange)
        return;
    m_nPos = pos;
    update();
}

int CSkinProgress::GetPercent() const
{
    return m_nPos * 100 / m_nRange;
}

std::vector<int> CSkinProgress::FilledPieceColumns() const
{
    std::vector<int> columns;
    // Multiplied in 64 bits so that the product cannot overflow. At width 104 and position 50, n
    // is 100 * 50 / 100 = 50, and pieces start at 2, 5 and so on up to 47, sixteen in all. At
    // position 4, n is 4 and there are none.
    const int n = static_cast<int>(static_cast<int64_t>(m_nClientWidth - 4) * m_nPos / m_nRange);
    for (int x = 2; x < n - 2; x += m_nTrackWidth)
        columns.push_back(x);
    return columns;
}

void CSkinProgress::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    const QRect client = rect();
    // Declared after target, so it is destroyed first, while the painter it was given still
    // exists.
    CMemDC mem(&target, &client);
    QPainter* dc = mem.GetPainter();
    if (m_bmpLeft.IsNull())
        return;
    dc->drawImage(QPoint(0, 0), m_bmpLeft.Image());
    // The empty track is stretched between the two ends, while the filled piece is repeated on top
    // of it.
    dc->drawImage(QRect(2, 0, std::max(m_nClientWidth - 4, 0), m_nTrackHeight), m_bmpEmpty.Image());
    dc->drawImage(QPoint(m_nClientWidth - 2, 0), m_bmpRight.Image());
    for (int x : FilledPieceColumns())
        dc->drawImage(QPoint(x, 0), m_bmpFilled.Image());
}

void CSkinProgress::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    m_nClientWidth = width();
    m_nClientHeight = height();
    update();
}
