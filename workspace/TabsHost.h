#pragma once
// What the project tabs use of the view's window: its size and layout, the timeline, the
// library's records and grid, the input file's name, the options, the Edit menu and the library
// preview's panes. The view implements it; the tabs see no more of it. The controls they draw
// come typed (WorkspaceControls.h).
//
// Threads: UI thread only.
#include <QString>

#include "medialib/MediaLibraryItem.h"
#include "platform/win/WinDefs.h"

class CMediaLibraryCtrlThumbnails;
class QAction;
class QWidget;
struct IQVLSliderCtrl;
struct ViewSettings;

class ITabsHost {
public:
    // 2 for the large interface, else 1.
    virtual int Scale() const = 0;
    virtual void RecalcLayout() = 0;
    virtual IQVLSliderCtrl* GetSlider() const = 0;
    // The timeline control's window.
    virtual QWidget* GetSliderWindow() const = 0;
    virtual const ViewSettings& GetSettings() const = 0;
    virtual MediaLibraryList& GetLibraryItems() = 0;
    // The library's grid; null before it is made.
    virtual CMediaLibraryCtrlThumbnails* GetLibraryGrid() const = 0;
    // The grid shows the library's records again.
    virtual void RebuildLibraryGrid() = 0;
    virtual void SetInputFileName(const QString& path) = 0;
    // The output name the save commands propose from; each tab keeps its own.
    virtual QString GetOutputFileName() const = 0;
    virtual void SetOutputFileName(const QString& path) = 0;
    // The item of that command in the main menu's top-level pop-up at that position; null
    // when none.
    virtual QAction* GetMenuItem(int position, UINT id) const = 0;
    // The library preview's file went from the Player tab: its GPS track and second camera's
    // window go with it.
    virtual void ClearPreviewPanes() = 0;

protected:
    ~ITabsHost() = default;
};
