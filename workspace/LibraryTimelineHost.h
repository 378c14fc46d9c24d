#pragma once
// What the drop target of library rows uses of the view besides the library pane: the
// timeline's window and the library pane's place in the view, the drag hint over the timeline,
// the timeline and the options. The view implements it; the target takes the drops of the
// library window.
//
// Threads: UI thread only.
#include <QRect>

#include "LibraryHost.h"

class QWidget;
struct IQVLSliderCtrl;
struct ViewSettings;

class ILibraryTimelineHost : public virtual ILibraryHost {
public:
    virtual QWidget* GetSliderWindow() const = 0;
    // In the drop window's coordinates.
    virtual QRect GetLibraryPaneRect() const = 0;
    // The hint over the timeline while rows dragged over the window may land there.
    virtual void ShowLibraryDragHint(bool accepted) = 0;
    virtual IQVLSliderCtrl* GetSlider() const = 0;
    virtual const ViewSettings& GetSettings() const = 0;

protected:
    ~ILibraryTimelineHost() = default;
};
