#pragma once
// A borderless drop-down list in dark colours that tells its owner whether an entry was picked
// or the list closed, and the skinned combo box built from it on a skinned button.
#include <memory>

#include "SkinButton.h"
#include "SkinEdit.h"
#include "platform/win/ListBox.h"

constexpr UINT WM_SKINPOPUP_CLOSED = WM_APP + 0x64;
constexpr UINT WM_SKINPOPUP_SELECTED = WM_APP + 0x65;

// Owner-drawn rows of one height; shared by the pop-up list and the skinned list box.
class CSkinOwnerDrawListBox : public CListBox {
    Q_OBJECT
public:
    using CListBox::CListBox;
    virtual void SetItemHeight(int height) { m_nItemHeight = height; update(); }
    int ItemHeight() const { return m_nItemHeight; }

protected:
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override { mis->itemHeight = static_cast<UINT>(m_nItemHeight); }
    int CompareItem(const QString&, const QString&) override { return -1; }
    // The row, its frame and its single-line text, vertically centred, inset from the row's left
    // and right edges.
    void DrawRow(LPDRAWITEMSTRUCT dis, const QColor& background, const QColor& frame, const QColor& text,
        const QFont& font, int inset, int rightInset = 0);

    int m_nItemHeight = 20;
};

class CSkinASPopupListBox : public CSkinOwnerDrawListBox {
    Q_OBJECT
public:
    explicit CSkinASPopupListBox(QWidget* parent = nullptr);
    virtual void SetColors(COLORREF text, COLORREF selectedText, COLORREF selectedBk, COLORREF bk, COLORREF border);
    virtual void SetItemBorder(BOOL border) { m_bItemBorder = border; update(); }
    virtual void SetListFont(LOGFONTW lf) { m_lf = lf; update(); }

protected:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

private:
    int m_nTextInset = 12;
    BOOL m_bItemBorder = TRUE;
    LOGFONTW m_lf;
    COLORREF m_crText = 0xF2EFED;
    COLORREF m_crSelectedText = 0xF2EFED;
    COLORREF m_crSelectedBk = 0xBE5E34;
    COLORREF m_crBk = 0x1A1A1A;
    COLORREF m_crBorder = 0x1A1A1A;
};

class CSkinASPopupList : public CWnd {
    Q_OBJECT
public:
    explicit CSkinASPopupList(QWidget* parent = nullptr);
    ~CSkinASPopupList() override;

    // Style bits are those of the caller's Windows code; the pop-up is always a borderless
    // tool window owned by the owner. FALSE when it exists already.
    BOOL CreatePopup(CWnd* owner, DWORD style, DWORD exStyle);
    void SetOwner(CWnd* owner, int code);
    CSkinASPopupListBox& List() { return m_list; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Close();

    CSkinASPopupListBox m_list;
    QPointer<CWnd> m_pOwnerWnd;
    int m_nCode = 0;
    bool m_bPicking = false;
};

// Places a pop-up list under a rectangle (screen coordinates) and shows it without activation.
void DropPopupList(CSkinASPopupList* popup, QPoint screenTopLeft, int width, int height);

class CSkinComboButton : public CSkinButton {
    Q_OBJECT
public:
    explicit CSkinComboButton(QWidget* parent = nullptr);
    ~CSkinComboButton() override;

    int AddString(const QString& text);
    int DeleteString(int index);
    int GetCount() const;
    int GetCurSel() const;
    int GetLBText(int index, QString* text) const;
    int InsertAndSelect(int index, const QString& text);
    int SelectString(int start, const QString& text);
    int SetCurSel(int index);
    void ResetContent();
    void SetText(const QString& text);
    QString GetText() const;
    void SetEditable(BOOL editable) { m_bEditable = editable; }
    void SetListColors(COLORREF text, COLORREF selectedText, COLORREF selectedBk, COLORREF bk, COLORREF border);
    void SetListFont(LOGFONTW lf);
    void SetListItemBorder(BOOL border);
    void SetListItemHeight(int height);
    virtual BOOL SetBitmap(UINT bitmapId) { return SetBitmaps(bitmapId, FALSE); }
    // The caption keeps its colour when hovered or pressed, also when the owner sets it after
    // the button was made.
    void SetTextColor(COLORREF c);
    void OnHover(BOOL hover, IHoverCB* sender) override;

    CSkinASPopupList& Popup() { return m_popup; }
    CSkinEditBase& Edit() { return m_edit; }

protected:
    int OnCreate() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnMouseLeave() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool HasList() const { return m_popup.HasWindow(); }
    void RefreshEditColor();

    CSkinASPopupList m_popup;
    CSkinEditBase m_edit;
    BOOL m_bEditable = FALSE;
};
