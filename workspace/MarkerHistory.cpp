// The marker commands' undo and redo: one history per timeline item, the Edit menu's Undo and
// Redo states, the history list window over the current one.
#include "MarkerCommands.h"

#include "DialogHistoryList.h"

CUndoRedoStack& CMarkerCommands::GetUndoStack(int64_t item)
{
    return m_stacks[item];
}

void CMarkerCommands::SetCurrentItem(int64_t item)
{
    m_nCurrentItem = item;
    // The marker a later one pairs with belongs to the timeline it was set on: another file's
    // marker of the same id must not close a cut here.
    m_lastAdded = tagSLIDERMARKER();
    if (m_pHistoryList)
        m_pHistoryList->SetStack(&CurrentStack());
}

IActionBase* CMarkerCommands::PushUndoAction(std::unique_ptr<IActionBase> action, int64_t item)
{
    if (!action)
        return nullptr;
    IActionBase* raw = action.get();
    const bool move = dynamic_cast<CURActionMarkerMove*>(raw) != nullptr;
    GetUndoStack(item == -1 ? m_nCurrentItem : item).Push(std::move(action));
    RefreshHistory();
    if (move)
        m_host.ProjectChanged();
    return raw;
}

void CMarkerCommands::ExecuteAction(IActionBase* action)
{
    if (!action)
        return;
    action->Redo();
    m_host.ProjectChanged();
}

void CMarkerCommands::RefreshHistory()
{
    if (m_pHistoryList)
        m_pHistoryList->Refresh();
}

void CMarkerCommands::OnEditUndo()
{
    if (CurrentStack().GetIndex() <= 0)
        return;
    CurrentStack().Undo();
    UpdateMenuAfterUndo();
    AfterHistoryStep();
}

void CMarkerCommands::OnEditRedo()
{
    if (CurrentStack().GetIndex() >= CurrentStack().GetCount())
        return;
    CurrentStack().Redo();
    UpdateMenuAfterRedo();
    AfterHistoryStep();
}

void CMarkerCommands::AfterHistoryStep()
{
    // A step back or forth changes the project as any edit does, and the picture follows the
    // cursor wherever the step left it.
    m_host.ProjectChanged();
    if (m_host.IsInputOpen()) {
        m_host.ResetJumpBase();
        m_host.SeekPlayer(m_slider.GetCursorTime());
        m_host.ShowCursorPosition();
    }
}

void CMarkerCommands::UpdateMenuAfterUndo()
{
    CUndoRedoStack& stack = CurrentStack();
    if (stack.GetIndex() == 0)
        stack.EnableItem(ID_EDIT_UNDO, false);
    stack.EnableItem(ID_EDIT_REDO, true);
    RefreshHistory();
}

void CMarkerCommands::UpdateMenuAfterRedo()
{
    CUndoRedoStack& stack = CurrentStack();
    if (stack.GetIndex() == stack.GetCount())
        stack.EnableItem(ID_EDIT_REDO, false);
    stack.EnableItem(ID_EDIT_UNDO, true);
    RefreshHistory();
}

void CMarkerCommands::OnHistoryList()
{
    if (!m_pHistoryList)
        return;
    m_pHistoryList->show();
    m_pHistoryList->SetStack(&CurrentStack());
}
