#pragma once
#include <functional>
// Strips of skinned tabs (image tabs, the add-camera strip, the project strip with closable
// tabs), the page list of the preferences window, and the bitmap progress bar.
#include <vector>

#include "SkinClosableTab.h"

constexpr UINT kProjectTabClosedCode = 1025;  // WM_NOTIFY code of a closed project tab
constexpr UINT IDB_CAMERA_ADD_TAB = 621;

// WM_NOTIFY of a closed project tab: the header followed by the closed tab's control id.
struct NMPROJECTTABCLOSED {
    NMHDR hdr;
    int nTabID = 0;
};

LOGFONTW DefaultTabFont();

class CSkinMapTab : public CWnd {
    Q_OBJECT
public:
    explicit CSkinMapTab(QWidget* parent = nullptr);
    ~CSkinMapTab() override;

    BOOL AddTab(UINT bitmapId, const QString* caption, int x, int y);
    void SelectTab(int index);
    int SelectTabByBitmap(UINT bitmapId);
    int GetActiveTab() const { return m_nActive; }
    UINT GetActiveBitmapID() const;
    void ClearActiveTab() { m_nActive = -1; }
    int GetCommandID() const { return m_nCommandID ? m_nCommandID : GetDlgCtrlID(); }
    void RemoveAllTabs();
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    CSkinPushButton* GetTab(int index) const;

    void SetCommandID(int id) { m_nCommandID = id; }
    void SetFrameColor(COLORREF c) { m_crFrame = c; }
    void SetFillColor(COLORREF c) { m_crFill = c; }
    void SetTabTextMargin(int margin) { m_nTextMargin = margin; }
    void SetTabTextAlign(UINT align) { m_nTextAlign = align; }
    void SetTabFont(const LOGFONTW* lf)
    {
        if (lf)
            m_lfTab = *lf;
    }
    void SetTabTextColors(COLORREF normal, COLORREF hover, COLORREF pressed, COLORREF disabled);
    void SetTabTooltip(int index, const QString& text);
    void SetTooltipByBitmap(UINT bitmapId, const QString& text);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void paintEvent(QPaintEvent* e) override;
    // A tab was clicked; the map strip activates it and tells its owner.
    virtual void OnTabClicked(int index);
    void NotifyOwner();

    std::vector<CSkinPushButton*> m_tabs;
    int m_nActive = -1;
    int m_nNextX = 0;
    int m_nNextID = 1;
    LOGFONTW m_lfTab = DefaultTabFont();
    int m_nTextMargin = 32;
    UINT m_nTextAlign = TA_LEFT;
    COLORREF m_crFrame = 0;
    COLORREF m_crFill = 0;
    int m_nCommandID = 0;
};

// Only the "add" tab (bitmap 621) reacts, and it never stays latched.
class CSkinCameraAddTab : public CSkinMapTab {
    Q_OBJECT
public:
    using CSkinMapTab::CSkinMapTab;

protected:
    void OnTabClicked(int index) override;
};

class CSkinProjectTab : public CWnd {
    Q_OBJECT
public:
    explicit CSkinProjectTab(QWidget* parent = nullptr);
    ~CSkinProjectTab() override;

    int AddTab(UINT tabBitmapId, UINT closeBitmapId, const QString* title, int x, int y);
    QString FitTabText(CSkinClosableTab* tab, const QString& title);
    int SetTabText(int index, const QString& title);
    void SelectTab(int index);
    void SelectTabByID(int id);
    // No tab is the active one: a click on any selects it and tells the owner.
    void ClearSelection();
    void RemoveTab(int id);
    void RemoveAllTabs();
    void RemoveAllTabsExcept(int id);
    void RelayoutTabs();

    int GetActiveTab() const { return m_nActive; }
    int GetActiveTabID() const;
    int GetTabID(int index) const;
    int FindTab(int id) const;
    QString GetTabText(int index) const;
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    int GetTabHeight() const;
    int GetTabsWidth() const;
    CSkinClosableTab* GetTab(int index) const;
    void SetTabFont(const LOGFONTW* lf)
    {
        if (lf)
            m_lfTab = *lf;
    }
    void SetFrameColor(COLORREF c) { m_crFrame = c; }
    void SetFillColor(COLORREF c) { m_crFill = c; }
    // Asked before a tab's close button closes it; false keeps the tab.
    void SetCloseQuery(std::function<bool(int id)> query) { m_fnCloseQuery = std::move(query); }
    // Tabs wider than the strip scroll: the arrows at its right end (shown only then) and the
    // wheel move them by a tab; the active tab is always brought into view.
    QWidget* GetScrollButton(bool forward) const { return forward ? m_pScrollNext : m_pScrollPrev; }
    int GetFirstShownTab() const { return m_nFirstShown; }
    void ScrollTabs(int steps);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void OnTabClosed(int id);
    void DestroyTab(CSkinClosableTab* tab);
    void EnsureTabShown(int index);
    int ScrollButtonsWidth() const;

    std::function<bool(int)> m_fnCloseQuery;
    QWidget* m_pScrollPrev = nullptr;  // children; made with the strip
    QWidget* m_pScrollNext = nullptr;
    int m_nFirstShown = 0;  // the first tab drawn at the strip's left edge

    std::vector<CSkinClosableTab*> m_tabs;
    int m_nOriginX = 0;
    int m_nOriginY = 0;
    int m_nActive = -1;
    int m_nTotalWidth = 0;
    int m_nNextID = 1;
    LOGFONTW m_lfTab = DefaultTabFont();
    COLORREF m_crFrame = 0;
    COLORREF m_crFill = 0;
};

// A page of the preferences window, owned by that window.
struct PreferencePage {
    UINT nBitmapID = 0;
    QWidget* pWnd = nullptr;
    QString strCaption;
};

class CPreferenceTree : public CWnd {
    Q_OBJECT
public:
    explicit CPreferenceTree(QWidget* parent = nullptr);
    ~CPreferenceTree() override;

    void AddPage(PreferencePage* page);
    void SelectPage(int index);
    void SetPageText(int index, const QString& text);
    int GetSelectedPage() const { return m_nSelected; }
    int GetPageCount() const { return static_cast<int>(m_buttons.size()); }
    CSkinPushButton* GetButton(int index) const;
    void SetBkColor(COLORREF c) { m_crBackground = c; }

protected:
    void ShowPage(int index);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void paintEvent(QPaintEvent* e) override;
    // Up and Down step through the pages, Home and End go to the first and the last.
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::vector<CSkinPushButton*> m_buttons;
    int m_nNextY = 0;
    std::vector<PreferencePage*> m_pages;
    int m_nSelected = -1;
    COLORREF m_crBackground = 0xFFFFFF;
    int m_nNextID = 1;
};

// A progress bar painted from a strip of 2 + 3 + 3 + 2 columns: left end, empty track,
// filled track, right end.
class CSkinProgress : public CWnd {
    Q_OBJECT
public:
    explicit CSkinProgress(QWidget* parent = nullptr);

    BOOL SetBitmap(UINT bitmapId);
    void SetPos(int pos);
    int GetPos() const { return m_nPos; }
    int GetPercent() const;
    // The x of every copy of the filled piece at the current size and position.
    std::vector<int> FilledPieceColumns() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_nEndWidth = 2;
    int m_nEndHeight = 0;
    int m_nTrackWidth = 3;
    int m_nTrackHeight = 0;
    int m_nClientWidth = 0;
    int m_nClientHeight = 0;
    CBitmap m_bmpLeft, m_bmpRight, m_bmpEmpty, m_bmpFilled;
    int m_nPos = 0;
    int m_nRange = 100;
};
