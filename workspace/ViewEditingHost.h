#pragma once
// The view's part for the editing road (IEditingHost): the window its dialogs belong to, the
// command table and tools, the options with their notices, the library's records, the save
// questions and the batch and join managers.
//
// Threads: UI thread only.
#include <memory>

#include "EditingHost.h"

class CBatchManagerWindow;
class CJoinManagerWindows;
class CViewClosing;
class CViewLibrary;
class CViewOptions;

class CViewEditingHost final : public IEditingHost {
public:
    // The tools and the managers' windows are the view's, made after this: held by their owners.
    struct Owned {
        const std::unique_ptr<CViewTools>& tools;
        const std::unique_ptr<CBatchManagerWindow>& batch;
        const std::unique_ptr<CJoinManagerWindows>& join;
    };
    CViewEditingHost(QWidget& window, CCommandTable& commands, CViewOptions& options, CViewLibrary& library,
                     CViewClosing& closing, Owned owned)
        : m_window(window), m_commands(commands), m_options(options), m_library(library), m_closing(closing), m_owned(owned)
    {
    }

    QWidget* Window() override { return &m_window; }
    CCommandTable& Commands() override { return m_commands; }
    CViewTools& GetTools() override { return *m_owned.tools; }
    void StoreSettings() override;
    MediaLibraryList& GetLibraryItems() override;
    CTaskListDialog* GetBatchManager() const override;
    CJointDialog* GetJoinManager() const override;
    bool AskSaveProject(CSaveAnswers& answers) override;
    bool AskSaveBatchList(CSaveAnswers& answers) override;
    bool AskSaveJoinList(CSaveAnswers& answers) override;
    QString GetFilterProfile() const override;
    SubtitleOverlayStyle GetSubtitleOverlayStyle() const override;
    QMetaObject::Connection OnFilterProfileChanged(QObject* receiver, std::function<void(const QString&)> slot) override;
    QMetaObject::Connection OnPreviewRebuildRequested(QObject* receiver, std::function<void()> slot) override;
    QMetaObject::Connection OnSubtitleStyleChanged(QObject* receiver,
                                                   std::function<void(const SubtitleOverlayStyle&)> slot) override;

private:
    QWidget& m_window;
    CCommandTable& m_commands;
    CViewOptions& m_options;
    CViewLibrary& m_library;
    CViewClosing& m_closing;
    Owned m_owned;
};
