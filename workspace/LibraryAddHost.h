#pragma once
// What the library's add uses of the view beyond the library pane (ILibraryTimelineHost) and its
// window (IViewAccess): the open sequence for a dropped list, the filter profile the analysis
// works with, the editing road's share of an add, and the menu item that follows the library's
// first file. CViewLibraryAddHost implements it; the add sees no more of it.
//
// Threads: UI thread only.
#include <QString>

#include <functional>

#include "platform/win/WinDefs.h"

class ILibraryAddHost {
public:
    // Opens a dropped project, task or join list by its kind, through the open sequence.
    virtual BOOL LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent) = 0;
    virtual QString GetFilterProfile() const = 0;
    // The grid's selection changed: the library's preview follows it.
    virtual void NotifyLibrarySelectionChanged() = 0;
    // A Windows Media file checked before it joins, with the user's questions: done(path, keep)
    // on the UI thread, at once or later, path the file to take, keep false to leave it out.
    virtual void PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done) = 0;
    // The library's first file may have changed: the MPEG-2 index item follows it.
    virtual void UpdateIndexMpeg2Item() = 0;
    // The tiles that could join the edited timeline are marked, files just added among them.
    virtual void SelectTimelineItemInLibrary() = 0;

protected:
    ~ILibraryAddHost() = default;
};
