#pragma once
// What the save commands use of the view's window: the main menu's items, the open file's and
// the output's names, the timeline and the keyboard focus. CViewAccessHost implements it. Every
// other concern takes the view's objects it uses at its construction; this goes once the save
// commands do the same.
//
// Threads: UI thread only.
#include <QString>

#include "platform/win/WinDefs.h"

class CWnd;
class QAction;
struct IQVLSliderCtrl;

class IViewAccess {
public:
    // The item of that command in the main menu's top-level pop-up at that position; null
    // when none.
    virtual QAction* GetMenuItem(int position, UINT id) const = 0;
    virtual void EnableMenuItem(int position, UINT id, bool enable) = 0;
    virtual const QString& GetInputFileName() const = 0;
    virtual const QString& GetOutputFileName() const = 0;
    virtual IQVLSliderCtrl* GetSlider() const = 0;
    virtual void RecalcLayout() = 0;
    // The view itself takes the keyboard (away from a field that had it).
    virtual void FocusView() = 0;
    // The window that owns the concern's message boxes.
    virtual CWnd* DialogOwner() = 0;

protected:
    ~IViewAccess() = default;
};
