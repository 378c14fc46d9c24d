#pragma once
// Frames and dialogs that show their menu in a bar of their own, painted by the program at
// the top of the window. The bar highlights items under the mouse, opens an item's drop-down
// menu on a click, on Alt plus its letter or on Down, follows the mouse from one open menu to
// the next, and moves between menus with Left and Right inside them.
#include <QPointer>
#include <QRect>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/win/Dialog.h"

class QAction;
class QMenu;
class QPainter;
class CNewFrameExCore;

// The owner-drawn menu kit's menu: a menu whose top-level actions carry the drop-down menus.
using CNewMenu = QMenu;

// Messages of the bar, all to the frame's window.
constexpr UINT WM_MENUBAR_POPUPSHOWN = WM_USER + 0x100;  // menu / popup window
constexpr UINT WM_MENUBAR_POPUPGONE = 0x501;             // menu / popup window
constexpr UINT WM_MENUBAR_OPENITEM = 0x503;              // item index (posted)
constexpr UINT WM_MENUBAR_HITTEST = 0x504;               // point relative to the window -> item
constexpr UINT WM_MENUBAR_GETOPENITEM = 0x505;           // -> open item
constexpr UINT WM_MENUBAR_NEXTMENU = 0x510;              // Right on an item without submenu (posted)
constexpr UINT WM_MENUBAR_PREVMENU = 0x511;              // Left in a popup
constexpr UINT WM_MENUBAR_SWITCHITEM = 0x601;            // item index (posted): close menus, open it
constexpr UINT ODS_HOTLIGHT = 0x40;
constexpr UINT_PTR kMenuBarLeaveTimer = 1001;

// One item of the bar, as the kit draws it.
struct MenuBarItem {
    UINT itemID = 0;
    UINT itemState = 0;  // ODS_HOTLIGHT while hot
    QRect rcItem;        // window coordinates
    QAction* itemData = nullptr;
};

class NewFrameExMenuBar {
public:
    void SetMenu(CNewMenu* menu);
    // Height of the band in pixels; the window's client area starts below it.
    void RefreshMenu(int barHeight);
    int GetBarHeight() const { return m_nBarHeight; }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int GetOpenItem() const { return m_nOpenItem; }
    int GetHotItem() const { return m_nHotItem; }
    void ResetOpenItem() { m_nOpenItem = -1; }
    QRect GetItemRect(int index) const;
    // Window coordinates; -1 when no item holds the point.
    int HitTest(int x, int y) const;
    BOOL IsPointInItems(int x, int y) const;
    BOOL SetHotItem(int index);
    BOOL OpenItem(int index);
    // The band in window coordinates.
    QRect GetBarRect() const;
    void Draw(QPainter* dc, const QRect& box) const;

    CNewMenu* GetMenu() const { return m_pMenu; }

private:
    friend class CNewFrameExCore;
    void RecalcLayout();
    void TrackItem(int index);

    CNewMenu* m_pMenu = nullptr;
    CWnd* m_pWnd = nullptr;
    CNewFrameExCore* m_pCore = nullptr;  // lays the band out again when its height changes
    std::vector<MenuBarItem> m_items;
    int m_nHotItem = -1;
    int m_nOpenItem = -1;
    int m_nBarHeight = 29;
    bool m_bShowCues = false;  // mnemonic underlines, while the bar was reached by keyboard
    int m_nTracking = 0;       // drop-down menus being tracked (nested modal loops)
    int m_nPendingOpen = -1;   // the item to open once the tracked menu's loop has ended
};

// The bar's behaviour, shared by every frame class; the frame forwards its messages and keys.
class CNewFrameExCore : public QObject {
    Q_OBJECT
public:
    explicit CNewFrameExCore(CWnd* frame);
    ~CNewFrameExCore() override;

    BOOL m_bMenuBarEnabled = TRUE;

    // Shows the bar (derived classes turn it on before the window is shown).
    void SetMenuBarOn(BOOL on);
    BOOL IsMenuBarOn() const { return m_bMenuBarOn; }
    void SetMenu(std::unique_ptr<CNewMenu> menu);
    CNewMenu* GetMenu() const { return m_pMenu.get(); }
    NewFrameExMenuBar* GetMenuBar() { return m_bMenuBarOn ? &m_bar : nullptr; }

    // TRUE in *handled when the message was the bar's alone.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    BOOL PreTranslateMessage(MSG* pMsg);

    // Mouse on the band ("non-client"), window coordinates.
    void OnNcMouseMove(QPoint point);
    // timestamp: the press's, to know the press that closed the open item's menu again.
    void OnNcLButtonDown(QPoint point, quint64 timestamp = 0);
    void CheckLeave(QPoint cursor);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class NewFrameExMenuBar;
    void LayoutBand();
    void HookPopups(QMenu* menu);
    bool PopupEvent(QMenu* menu, QEvent* e);
    int LetterToItem(UINT vk) const;
    bool Enabled() const { return m_bMenuBarOn && m_bMenuBarEnabled; }

    CWnd* m_pFrame;
    std::unique_ptr<CNewMenu> m_pMenu;
    NewFrameExMenuBar m_bar;
    BYTE m_bMenuBarOn = 0;
    QPoint m_ptLastNc{-1, -1};
    BYTE m_bLeaveTimer = 0;
    bool m_bAltUsed = false;
    QPoint m_ptLastHookMouse{-1, -1};  // screen point of the last mouse move inside the menus   // Alt served as a modifier since it went down
    QWidget* m_pBand = nullptr;  // child painting the band; owned by the frame
    quint64 m_nClosingPressTime = 0;  // the press on the open item's title that closed its menu; 0 none
};

// The window whose bar menu was opened last, and the popup windows now shown with their
// hooks. UI thread only.
CWnd* GetMenuBarWindow();
// Gives a pop-up menu the look of the menu bar's pop-ups (dark, the selection in blue).
void SkinPopupMenu(QMenu* menu);
// Every pop-up menu of the program that brings no look of its own gets the menus' dark one as
// it is first shown (context menus, button menus), not the desktop's light default.
void SkinAllPopupMenus();
size_t GetMenuBarPopupCount();

template <class Base>
class CNewFrameEx : public Base {
public:
    using Base::Base;

    CNewFrameExCore& MenuBarCore() { return m_core; }
    void SetMenuBarOn(BOOL on) { m_core.SetMenuBarOn(on); }
    void SetMenuBarEnabled(BOOL enabled) { m_core.m_bMenuBarEnabled = enabled; }
    void SetBarMenu(std::unique_ptr<CNewMenu> menu) { m_core.SetMenu(std::move(menu)); }
    CNewMenu* GetMenu() const { return m_core.GetMenu(); }
    NewFrameExMenuBar* GetMenuBar() { return m_core.GetMenuBar(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        bool handled = false;
        const LRESULT result = m_core.WindowProc(message, wParam, lParam, &handled);
        if (handled)
            return result;
        return Base::WindowProc(message, wParam, lParam);
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (m_core.PreTranslateMessage(pMsg))
            return TRUE;
        return Base::PreTranslateMessage(pMsg);
    }

private:
    CNewFrameExCore m_core{this};
};

// Menus by resource number: the program registers how each is built.
using MenuBuilder = std::function<std::unique_ptr<CNewMenu>()>;
bool RegisterMenuResource(UINT id, MenuBuilder builder);
std::unique_ptr<CNewMenu> LoadMenuResource(UINT id);

class CNewDialogEx : public CNewFrameEx<CDialog> {
    Q_OBJECT
public:
    CNewDialogEx(UINT templateId, CWnd* parent = nullptr);
    UINT GetHelpID() const { return GetTemplateID(); }
};

class CNewFrameExWnd : public CNewFrameEx<CFrameWnd> {
    Q_OBJECT
public:
    explicit CNewFrameExWnd(QWidget* parent = nullptr);
    // Menu 0 means none; a menu that cannot be loaded ends creation (FALSE).
    BOOL Create(const QString& windowName, const QRect& rect, CWnd* parent, UINT menuId);
};
