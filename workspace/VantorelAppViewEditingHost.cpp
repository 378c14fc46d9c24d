// The view as the editing road sees it: its parts by concern and its notices.
#include "VantorelAppView.h"
#include "platform/dshow/PlayerClassIds.h"

// Pairs each concern with the object that serves it: the view itself for editing, access and
// saving, the library for three of them, other parts for the rest. Designated initializers have to
// follow the member order of WorkspaceHosts, so a new concern goes in at its declared place.
WorkspaceHosts CVantorelAppView::Hosts()
{
    return WorkspaceHosts {.editing = *this,
                           .access = *this,
                           .settings = m_Options,
                           .navigation = m_NavigationHost,
                           .openedFile = m_OpenedFile,
                           .timeline = m_TimelineHost,
                           .accuracy = m_FrameAccuracy,
                           .saving = *this,
                           .naming = m_OutputNames,
                           .projects = m_ProjectsHost,
                           .tabs = m_TabsHost,
                           .cameras = m_Cameras,
                           .telemetry = m_Telemetry,
                           .library = m_Library,
                           .libraryTimeline = m_Library,
                           .libraryPreview = m_Library};
}

// The receiver is the connection's context object: Qt drops the connection when it is destroyed,
// so the slot may capture it. The returned connection allows an earlier disconnect.
QMetaObject::Connection CVantorelAppView::OnFilterProfileChanged(QObject* receiver,
                                                                 std::function<void(const QString&)> slot)
{
    return connect(&m_Options, &CViewOptions::filterProfileChanged, receiver, std::move(slot));
}

QMetaObject::Connection CVantorelAppView::OnPreviewRebuildRequested(QObject* receiver, std::function<void()> slot)
{
    return connect(&m_Options, &CViewOptions::previewRebuildRequested, receiver, std::move(slot));
}

// The signal reports changes from here on; a caller that needs the current style at once reads
// GetSubtitleOverlayStyle as well.
QMetaObject::Connection CVantorelAppView::OnSubtitleStyleChanged(QObject* receiver,
                                                                 std::function<void(const SubtitleOverlayStyle&)> slot)
{
    return connect(&m_Options, &CViewOptions::subtitleStyleChanged, receiver, std::move(slot));
}

SubtitleOverlayStyle CVantorelAppView::GetSubtitleOverlayStyle() const
{
    return m_Options.GetSubtitleOverlayStyle();
}
