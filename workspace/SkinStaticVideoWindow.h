#pragma once
// The video windows of the workspace (the front and the rear camera's): a label the player
// draws into, with its own context menu (509) whose commands go to the main window.
#include "controls/SkinStatic.h"

class CSkinStaticVideoWindow : public CSkinStatic {
    Q_OBJECT
public:
    using CSkinStatic::CSkinStatic;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    // A double click on the picture is the view's: it goes into full screen.
    void OnLButtonDblClk(UINT flags, QPoint point) override;
};
