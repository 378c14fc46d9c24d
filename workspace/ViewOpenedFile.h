#pragma once
// The view's part for the file in the workspace: its name and the output's under Input and
// Output, what the file offers, the menus' and the timeline controls' states that follow it, and
// the preview project shown for viewing only. The open sequence sets it; the
// other concerns of the view read it here.
//
// Threads: UI thread only.
#include <QString>

#include <functional>
#include <memory>

#include "FileCaps.h"
#include "WorkspaceControls.h"

class CBatchManagerWindow;
class CViewControlSet;
class CViewMenus;
class CWorkspaceLayout;
class CWnd;
class CViewLibrary;

class CViewOpenedFile final {
public:
    // owner is the view's window; access its timeline and layout; library tells whether the File
    // menu keeps its items without a file.
    CViewOpenedFile(CWnd& owner, const CViewControlSet& controls, CWorkspaceLayout& layout, CViewMenus& menus, const std::unique_ptr<CBatchManagerWindow>& batch,
                    CViewLibrary& library);
    // The controls, once the view has made them.
    void SetControls(const OpenedFileControls& controls) { m_controls = controls; }

    const QString& GetInputFileName() const { return m_strInputFileName; }
    const QString& GetOutputFileName() const { return m_strOutputFileName; }
    // Shown under Output as its file name.
    void SetOutputFileName(const QString& path);
    bool IsPreviewProject() const { return m_bPreviewProject; }

    // ---- What the open sequence sets ----
    void SetInputFileName(const QString& path);
    void SetFileCaps(const FileCaps& caps) { m_FileCaps = caps; }
    const FileCaps& GetFileCaps() const { return m_FileCaps; }
    void EnableEditingMenus();
    void SetNoFileMenuState();
    void EnableTimelineControls(bool enable);
    // A preview project shown for viewing: the editing controls off, the library pane, its
    // controls and its splitter away; false brings them back.
    void ShowPreviewProject(bool shown);

private:
    CWnd& m_owner;
    const CViewControlSet& m_controlSet;
    CWorkspaceLayout& m_layout;
    CViewMenus& m_menus;
    const std::unique_ptr<CBatchManagerWindow>& m_batch;
    CViewLibrary& m_library;
    OpenedFileControls m_controls;

    QString m_strInputFileName;
    QString m_strOutputFileName;
    FileCaps m_FileCaps;
    bool m_bPreviewProject = false;  // a preview project is shown: no editing, no library pane
};
