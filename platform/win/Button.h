#pragma once
// The standard button's behaviour: capture on press, the pushed look following the cursor,
// BN_CLICKED to the parent on a release over the button, check state, and owner drawing.
#include <QRect>

#include "platform/win/Wnd.h"

class QPainter;

struct DRAWITEMSTRUCT {
    UINT CtlID = 0;
    UINT itemState = 0;  // ODS_SELECTED, ODS_DISABLED, ODS_FOCUS
    HWND hwndItem = nullptr;
    QPainter* hDC = nullptr;
    QRect rcItem;
    UINT itemID = 0;         // list items: the index
    uintptr_t itemData = 0;  // list items: the item data
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

class CButton : public CWnd {
    Q_OBJECT
public:
    explicit CButton(QWidget* parent = nullptr);

    UINT GetState() const;
    void SetState(BOOL pushed);
    int GetCheck() const;
    void SetCheck(int check);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Owner drawing; the default draws nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // Sends WM_COMMAND (control id, code) to the parent.
    void NotifyParent(UINT code);

    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnLButtonDblClk(UINT flags, QPoint point) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    bool m_bPushed = false;
    int m_nCheck = 0;
};
