#pragma once
// What the library's concerns (its commands, the opens through it, its preview, its drops onto
// the timeline) use of the view's library pane: the records, the grid that shows them, the
// indexing wait, and the options' store. The view implements it; those concerns see no more
// of the view than this, IViewAccess and the options.
//
// Threads: UI thread only.
#include <QPoint>

#include <cstdint>
#include <optional>
#include <vector>

#include "medialib/MediaLibraryItem.h"
#include "project/TimeLines.h"

class CMediaLibraryCtrlThumbnails;
class CWnd;

// What an indexing wait carries to its end, by kind: 2 a project's timeline, 4 a drop's
// library ids and point.
struct LibraryWaitPayload {
    std::optional<QVL_TimeLine> timeline;
    std::vector<int32_t> dropIds;
    QPoint dropPoint;
};

class ILibraryHost {
public:
    // The view's window: the library's drop target, the preview's slider and windows live in it.
    virtual CWnd* LibraryWindow() = 0;
    virtual MediaLibraryList& GetLibraryItems() = 0;
    // The grid of the library pane; null before the view built it.
    virtual CMediaLibraryCtrlThumbnails* GetLibraryGrid() const = 0;
    // The grid shows the library list again after a change of it.
    virtual void RebuildLibraryGrid() = 0;
    // Indexes the grid's rows at these indices in the background; kind comes back with the
    // end of the wait. False when nothing is waited for.
    virtual bool IndexMediaLibraryItems(const std::vector<int>& indices, int kind, LibraryWaitPayload payload) = 0;
    virtual bool IsLibraryIndexingWaiterRunning() const = 0;
    // The options to their store, after a concern changed one.
    virtual void StoreSettings() = 0;

protected:
    ~ILibraryHost() = default;
};
