/*
 * Answers the editing code's requests by passing each one to the view part that owns the data:
 * options, library, closing or a manager window. It keeps no state of its own beyond references,
 * so answers reflect those objects at the time of the call.
 */
#include "ViewEditingHost.h"

#include "BatchManagerWindow.h"
#include "JoinManagerWindows.h"
#include "ViewClosing.h"
#include "ViewLibrary.h"
#include "ViewOptions.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/dshow/PlayerClassIds.h"

void CViewEditingHost::StoreSettings()
{
    m_options.StoreSettings();
}

MediaLibraryList& CViewEditingHost::GetLibraryItems()
{
    return m_library.GetLibraryItems();
}

CTaskListDialog* CViewEditingHost::GetBatchManager() const
{
    // The batch pointer is dereferenced unchecked, so the view must have made its batch window
    // before this is called; the join manager below has the same precondition.
    return m_owned.batch->GetBatchManager();
}

CJointDialog* CViewEditingHost::GetJoinManager() const
{
    return m_owned.join->GetJoinManager();
}

bool CViewEditingHost::AskSaveProject(CSaveAnswers& answers)
{
    return m_closing.AskSaveProject(answers);
}

bool CViewEditingHost::AskSaveBatchList(CSaveAnswers& answers)
{
    return m_closing.AskSaveBatchList(answers);
}

bool CViewEditingHost::AskSaveJoinList(CSaveAnswers& answers)
{
    return m_closing.AskSaveJoinList(answers);
}

QString CViewEditingHost::GetFilterProfile() const
{
    return m_options.GetFilterProfile();
}

SubtitleOverlayStyle CViewEditingHost::GetSubtitleOverlayStyle() const
{
    return m_options.GetSubtitleOverlayStyle();
}

QMetaObject::Connection CViewEditingHost::OnFilterProfileChanged(QObject* receiver,
                                                                 std::function<void(const QString&)> slot)
{
    // The slot is tied to receiver's lifetime: Qt drops the connection when either end is
    // destroyed, and the returned handle lets the caller end it sooner. The two subscriptions
    // below work alike.
    return QObject::connect(&m_options, &CViewOptions::filterProfileChanged, receiver, std::move(slot));
}

QMetaObject::Connection CViewEditingHost::OnPreviewRebuildRequested(QObject* receiver, std::function<void()> slot)
{
    return QObject::connect(&m_options, &CViewOptions::previewRebuildRequested, receiver, std::move(slot));
}

QMetaObject::Connection CViewEditingHost::OnSubtitleStyleChanged(QObject* receiver,
                                                                 std::function<void(const SubtitleOverlayStyle&)> slot)
{
    return QObject::connect(&m_options, &CViewOptions::subtitleStyleChanged, receiver, std::move(slot));
}
