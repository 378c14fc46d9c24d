#pragma once
// Labels: a text label with its own colours, font, tooltip, context menu and hover messages to
// its parent; a label that shows a bitmap; and a label from which its file can be dragged.
#include <QByteArray>
#include <QMenu>
#include <memory>

#include "platform/win/Gdi.h"
#include "platform/win/ToolTip.h"
#include "platform/win/Wnd.h"

// Messages a label posts.
constexpr UINT WM_SKINSTATIC_MOUSEMOVE = WM_USER + 100;  // control id / pointer to the label's text
constexpr UINT WM_SKINSTATIC_MOUSELEAVE = WM_USER + 101; // control id / 0
constexpr UINT WM_SKINSTATIC_COMMAND = WM_USER + 102;    // command 32919 or 32999 / label window

// Commands of the label's context menu.
constexpr UINT ID_COPY_TO_CLIPBOARD = 32780;
constexpr UINT ID_BROWSE_FILE = 32919;
constexpr UINT ID_BROWSE_FOLDER = 32920;
constexpr UINT ID_OPEN_IN_APP = 32999;
constexpr UINT IDR_LABEL_MENU = 233;

// Builds a menu resource of the labels (233); null for any other number.
std::unique_ptr<QMenu> LoadLabelMenu(UINT menuId);

class CSkinStatic : public CWnd {
    Q_OBJECT
public:
    explicit CSkinStatic(QWidget* parent = nullptr);
    ~CSkinStatic() override;

    BOOL m_bFormatted = FALSE;
    BOOL m_bClipToWidth = TRUE;
    // A single line too long for the label ends in "…", and the whole text is its tooltip
    // unless the label has a tooltip of its own.
    BOOL m_bElide = FALSE;

    void SetText(const QString& text);
    QString GetText() const { return m_strText; }
    QString GetTooltipText() const { return m_strTooltip; }
    // What Copy puts on the clipboard: the tooltip where the label copies it, else the text.
    QString GetCopyText() const { return m_bCopyTooltip ? m_strTooltip : m_strText; }
    COLORREF GetBkColor() const { return m_crBackground; }
    QMenu* GetContextMenu() const { return m_pMenu.get(); }

    void SetTextColor(COLORREF c) { m_crText = c; }
    void SetBkColor(COLORREF c, BOOL fill)
    {
        m_crBackground = c;
        m_bFill = fill;
    }
    void SetAlignCenter(BOOL center);
    void SetAlignRight(BOOL right);
    void SetSingleLine(BOOL single) { m_bSingleLine = single; }
    void SetFontHeight(int height) { m_nFontHeight = height; }
    void SetCopyTooltip(BOOL copy) { m_bCopyTooltip = copy; }
    BOOL SetTextFont(const LOGFONTW* lf);
    void SetTooltipText(const QString& text);
    void SetContextMenu(UINT menuId);
    void AttachContextMenu(std::unique_ptr<QMenu> menu);
    int GetTextWidth();
    // The line as painted: the text, or its elided form where the label cuts it.
    QString GetShownText();
    const CFont& GetLabelFont();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnMouseLeave() override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    void Relay(UINT message, UINT flags, QPoint point);

private:
    QString m_strText;
    QString m_strTooltip;
    CToolTipCtrl m_tooltip;
    int m_nFontHeight = 12;
    std::unique_ptr<QMenu> m_pMenu;
    COLORREF m_crText = 0x001B49;
    COLORREF m_crBackground = 0xFFFFFF;
    BOOL m_bFill = FALSE;
    BOOL m_bCopyTooltip = FALSE;
    BOOL m_bCenter = FALSE;
    BOOL m_bRight = FALSE;
    BOOL m_bSingleLine = FALSE;
    CFont m_font;
};

class CSkinStaticBitmap : public CWnd {
    Q_OBJECT
public:
    using CWnd::CWnd;
    // The label shows the bitmap but does not own it.
    void SetBitmapHandle(const CBitmap* bitmap)
    {
        m_pBitmap = bitmap;
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    const CBitmap* m_pBitmap = nullptr;
};

// Drags one file out of the program: the file as a URL (text/uri-list) and its path as text,
// plus an optional format of the program's own. A relative path names no file: nothing is dragged.
class CDragFileHelper {
public:
    explicit CDragFileHelper(CWnd* owner = nullptr) : m_pOwnerWnd(owner) {}
    virtual ~CDragFileHelper() = default;

    // The drop effect, DROPEFFECT_NONE when the drag ended without a drop or could not start.
    DWORD DoDragFile(const QString* path, DWORD allowedEffects, const QString& extraFormat = QString(),
        const void* extraData = nullptr, int extraSize = 0);
    // Nothing is held between drags; kept for callers.
    void FreeGlobals() {}

protected:
    virtual void OnBeforeDrag() {}
    virtual void OnAfterDrag() {}

    CWnd* m_pOwnerWnd;
};

class CSkinStaticDragSource : public CSkinStatic, public CDragFileHelper {
    Q_OBJECT
public:
    explicit CSkinStaticDragSource(QWidget* parent = nullptr);
    BOOL IsDragArmed() const { return m_bDragArmed; }

protected:
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;

private:
    BOOL m_bDragArmed = FALSE;
    int m_nPressX = 0;
    int m_nPressY = 0;
};
