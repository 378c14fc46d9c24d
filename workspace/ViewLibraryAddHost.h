#pragma once
// The view's part for the library's add: the open sequence for a dropped list and the editing
// road's share of an add go to the workspace's parts; the filter profile and the MPEG-2 index
// item are the view's.
//
// Threads: UI thread only.
#include <functional>

#include "LibraryAddHost.h"

class IWorkspaceParts;

class CViewLibraryAddHost final : public ILibraryAddHost {
public:
    // filterProfile answers the profile the analysis works with; indexItem sets the MPEG-2
    // index item from the library's first file.
    CViewLibraryAddHost(IWorkspaceParts& parts, std::function<QString()> filterProfile, std::function<void()> indexItem)
        : m_pParts(&parts), m_fnFilterProfile(std::move(filterProfile)), m_fnIndexItem(std::move(indexItem))
    {
    }
    void SetParts(IWorkspaceParts& parts) { m_pParts = &parts; }

    BOOL LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent) override;
    QString GetFilterProfile() const override { return m_fnFilterProfile(); }
    void NotifyLibrarySelectionChanged() override;
    void PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done) override;
    void UpdateIndexMpeg2Item() override { m_fnIndexItem(); }
    void SelectTimelineItemInLibrary() override;

private:
    IWorkspaceParts* m_pParts;
    std::function<QString()> m_fnFilterProfile;
    std::function<void()> m_fnIndexItem;
};
