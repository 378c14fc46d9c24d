#pragma once
// Dialog bases: one background colour for a dialog and its static texts, and the borderless
// pop-ups that the user drags by their body, alone or with the window behind following.
#include <QColor>
#include <functional>
#include <optional>

#include "platform/win/Dialog.h"
#include "platform/win/Gdi.h"

// What the dialogs ask of the main view. The view installs the answer while it exists; without
// one the dialogs take the defaults below.
struct DialogViewInfo {
    bool twoCameraLayout = false;
    bool largeUI = false;
    COLORREF textColor = 0xE6E6E6;
    COLORREF accentColor = 0x32A4FB;
};
using DialogViewQuery = std::function<DialogViewInfo()>;
void SetDialogViewQuery(DialogViewQuery query);
DialogViewInfo GetDialogViewInfo();

// A menu item's text as a window's title: without the "..." that promises a window, the
// accelerator marks and the shortcut after a tab.
QString WindowTitleFromMenuText(QString text);

// The menu kit's dialog class.
class CNewDialog : public CDialog {
    Q_OBJECT
public:
    using CDialog::CDialog;
};

class CDialogBGColor : public CDialog {
    Q_OBJECT
public:
    CDialogBGColor(UINT templateId, CWnd* parent = nullptr);
    ~CDialogBGColor() override;

    void SetBkColor(COLORREF color);
    // WM_CTLCOLOR: the brush colour for the dialog and its statics, none for the default
    // colours. *transparent tells whether a static's text is drawn without a background.
    std::optional<COLORREF> OnCtlColor(UINT ctlColor, bool* transparent) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::optional<COLORREF> m_brush;
};

// A borderless dialog the user drags by its body; it moves alone.
class CDialogDraggedByBody : public CNewDialog {
    Q_OBJECT
public:
    CDialogDraggedByBody(UINT templateId, CWnd* parent = nullptr);

    BOOL IsDragging() const { return m_bDragging; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;

private:
    BOOL m_bDragging = FALSE;
    QPoint m_ptGrab;
};

// Dragged by its body, it takes the window behind along; as a child pop-up it hands the drag to
// its parent.
class CDialogMovingParent : public CDialogDraggedByBody {
    Q_OBJECT
public:
    CDialogMovingParent(UINT templateId, CWnd* parent = nullptr);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;

private:
    bool IsChildPopup() const;
    LRESULT OnMove(WPARAM wParam, LPARAM lParam);
};
