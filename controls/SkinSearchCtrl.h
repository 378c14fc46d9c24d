#pragma once
// A skinned edit whose context menu offers Cut, Copy, Paste and Select All, and the search box
// built from it: a hint that stands in for the empty edit, and Search and Clear buttons that
// take turns at its right end. Every text change goes to a callback.
#include <memory>

#include "BitmapPainter.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinStatic.h"

constexpr UINT ID_EDIT_MENU_CUT = 1;
constexpr UINT ID_EDIT_MENU_COPY = 2;
constexpr UINT ID_EDIT_MENU_PASTE = 3;
constexpr UINT ID_EDIT_MENU_SELECTALL = 4;

class CSkinEditMenu : public CSkinEditBase {
    Q_OBJECT
public:
    explicit CSkinEditMenu(QWidget* parent = nullptr);
    // The selected text; empty when nothing is selected.
    QString GetSelectedText() const;
    bool ClipboardHasText() const { return !GetClipboardText().isEmpty(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;

private:
    void Copy();
    void Paste();
};

class CSkinSearchCtrl;

class ISkinSearchCtrlCB {
public:
    virtual ~ISkinSearchCtrlCB() = default;
    virtual void OnSearchTextChanged(CSkinSearchCtrl* ctrl, const QString& text) = 0;
};

class CSkinSearchCtrl : public CWnd {
    Q_OBJECT
public:
    explicit CSkinSearchCtrl(QWidget* parent = nullptr);
    ~CSkinSearchCtrl() override;

    BOOL SetBitmaps(UINT id, int left, int middle, int right, UINT searchId, UINT clearId);
    void SetMargins(int side) { m_nSideMargin = side; }
    void SetVerticalMargins(int top, int bottom)
    {
        m_nTopMargin = top;
        m_nBottomMargin = bottom;
    }
    void SetTextColors(COLORREF edit, COLORREF hint);
    void SetBkColor(COLORREF c);
    bool SetFont(const LOGFONTW* lf);
    void SetCallback(ISkinSearchCtrlCB* cb) { m_pCallback = cb; }
    BOOL EnableWindow(BOOL enable) override;
    CSkinButton& GetSearchButton() { return m_btnSearch; }
    CSkinButton& GetClearButton() { return m_btnClear; }
    CSkinEditMenu& GetEdit() { return m_edit; }
    CSkinStatic& GetHint() { return m_hint; }
    void UpdateTexts();
    // The least width that shows the hint whole beside the Search button, in the hint's font
    // and language.
    int GetMinWidth();

protected:
    int OnCreate() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnRButtonDown(UINT flags, QPoint point) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ShowEdit();
    void UpdateButtons();
    void RecalcLayout();
    // The field's own colour behind the typed text, unless one was set.
    void ApplyFieldColor();

    CSkinEditMenu m_edit;
    CSkinStatic m_hint;
    CThreePartSkin m_skin;
    UINT m_nSearchId = 0;
    UINT m_nClearId = 0;
    CSkinButton m_btnSearch;
    CSkinButton m_btnClear;
    int m_nSideMargin = 0;
    int m_nTopMargin = 0;
    COLORREF m_crEditText = 0xF2EFED;
    COLORREF m_crHintText = 0x808080;
    bool m_bBkSet = false;
    int m_nBottomMargin = 0;
    ISkinSearchCtrlCB* m_pCallback = nullptr;
};
