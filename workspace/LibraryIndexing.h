#pragma once
// What indexing gives the rest of the workspace: the live timeline's clips take the index files
// the library's indexing wrote, and the engine indexes the MPEG files of a folder that Tools >
// Index MPEG Files in a Folder chose (ViewLibrary.cpp).
//
// Threads: UI thread only. The indexing run is an engine run of the save commands.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class CProjectTabs;
class CViewLibrary;
class CWorkspaceSaveCommands;

class CLibraryIndexing final {
public:
    // What the indexing asks of the editing road each time it acts.
    struct Host {
        std::function<bool()> loaded;  // a file is in the workspace
        // The save commands, which run the engine; null once the view has gone.
        std::function<CWorkspaceSaveCommands*()> saveCommands;
        std::function<void(const QString& text, const QString& caption)> showBox;
    };
    // The tabs outlive the indexing.
    CLibraryIndexing(CViewLibrary& library, CProjectTabs& tabs, Host host);

    // The library's indexing gave these records index files: the live timeline's clips of their
    // files take them.
    void ApplyFinishedIndexFiles(const std::vector<int32_t>& ids);
    // An engine run writing an MPEG-2 index for each file, with the progress window; false when
    // it did not start (the user was told why).
    bool RunIndexingTasks(const QStringList& files);

private:
    CViewLibrary& m_library;
    CProjectTabs& m_tabs;
    const Host m_host;
};
