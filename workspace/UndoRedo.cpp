/*
 * Carries timeline edits to the view and keeps them as one linear history with an undo position.
 * An action holds the data of its edit and passes itself to the view, or for the key-frame
 * switches to the host, together with the direction to run in. In the stack, the actions below
 * m_nIndex stand done and those from m_nIndex on can be redone. Push takes an action that already
 * counts as done and drops what could still be redone. Undo and Redo move the index by one, then
 * the two menu texts are built again from the actions on either side of it.
 */
#include "UndoRedo.h"

#include <QAction>

#include "MarkerCommands.h"
#include "core/XMLLangTable.h"

// ---- Actions ----

void CURActionMarkerAdd::Redo() { m_bUndo = 0; m_pView->ApplyMarkerAddAction(*this, false); }
// The direction is set before the view is called, so Direction() already gives the new state while
// the view applies the action.
void CURActionMarkerAdd::Undo() { m_bUndo = 1; m_pView->ApplyMarkerAddAction(*this, true); }
void CURActionMarkerAdd::GetName(QString& name) const
{
    name = m_bEnd ? Lang("spl_add_marker_end", "Add End Marker") : Lang("spl_add_marker_begin", "Add Begin Marker");
}

void CURActionMarkerMove::Redo() { m_bUndo = 0; m_pView->ApplyMarkerMoveAction(*this, false); }
void CURActionMarkerMove::Undo() { m_bUndo = 1; m_pView->ApplyMarkerMoveAction(*this, true); }
void CURActionMarkerMove::GetName(QString& name) const { name = Lang("spl_act_move_marker", "Marker Move"); }

// Call it while the markers still stand as the command left them, because this state is what a
// later redo has to reproduce. The flag is kept apart from m_after, so a snapshot without markers
// still counts as taken.
void CURSnapshotAction::TakeAfterSnapshot()
{
    m_pView->SnapshotMarkers(m_after);
    m_bAfterTaken = true;
}

void CURActionMarkersRemove::Redo() { m_bUndo = 0; m_pView->ApplyMarkersRemoveAction(*this, false); }
void CURActionMarkersRemove::Undo() { m_bUndo = 1; m_pView->ApplyMarkersRemoveAction(*this, true); }
void CURActionMarkersRemove::GetName(QString& name) const { name = Lang("spl_delete_marker", "Remove Marker(s)"); }

void CURActionClearAllMarkers::Redo() { m_bUndo = 0; m_pView->ApplyClearAllMarkersAction(*this, false); }
void CURActionClearAllMarkers::Undo() { m_bUndo = 1; m_pView->ApplyClearAllMarkersAction(*this, true); }
void CURActionClearAllMarkers::GetName(QString& name) const
{
    name = Lang("spl_act_clear_all_markers", "Clear All Markers");
}

void CURActionIntervalKeepCut::Redo() { m_bUndo = 0; m_pView->ApplyKeepCutAction(*this, false); }
void CURActionIntervalKeepCut::Undo() { m_bUndo = 1; m_pView->ApplyKeepCutAction(*this, true); }
void CURActionIntervalKeepCut::GetName(QString& name) const
{
    name = m_bKeep ? Lang("spl_act_keep_fragment", "Keep Selected Fragment")
                   : Lang("spl_act_cut_out_fragment", "Cut Out Selected Fragment");
}

void CURActionIntervalsInvert::Redo() { m_bUndo = 0; m_pView->ApplyInvertAction(*this, false); }
void CURActionIntervalsInvert::Undo() { m_bUndo = 1; m_pView->ApplyInvertAction(*this, true); }
void CURActionIntervalsInvert::GetName(QString& name) const
{
    name = Lang("spl_act_invert_time_line_fragments", "Invert Time Line Fragments");
}

void CURActionIntervalAudioSilence::Redo() { m_bUndo = 0; m_pView->ApplyAudioSilenceAction(*this, false); }
void CURActionIntervalAudioSilence::Undo() { m_bUndo = 1; m_pView->ApplyAudioSilenceAction(*this, true); }
void CURActionIntervalAudioSilence::GetName(QString& name) const
{
    // The name tells what the edit does to the state held in the action: a fragment whose stored
    // flags already carry the silence bit has silence switched off.
    name = (m_dwFlags & SLIDER_MARKER_AUDIO_SILENCE) ? Lang("spl_act_set_audio_silence_off", "Set audio silence off")
                                                     : Lang("spl_act_set_audio_silence", "Set audio silence");
}

void CURActionMarkerEdit::Redo() { m_bUndo = 0; m_pView->ApplyMarkerEditAction(*this, false); }
void CURActionMarkerEdit::Undo() { m_bUndo = 1; m_pView->ApplyMarkerEditAction(*this, true); }
// The key and the English text are kept instead of a finished name, so the lookup runs anew for
// each call.
void CURActionMarkerEdit::GetName(QString& name) const { name = GetLanguageString(m_strKey, m_strEnglish); }

void CURActionKeyFrameCheckBox::Redo()
{
    m_bUndo = 0;
    // Sets the opposite of the state before the edit instead of toggling the present one, so a
    // repeated call gives the same result.
    m_host.SetKeyFrameMenuCheck(m_nCommand, !m_bWasChecked);
}
void CURActionKeyFrameCheckBox::Undo()
{
    m_bUndo = 1;
    m_host.SetKeyFrameMenuCheck(m_nCommand, m_bWasChecked);
}
void CURActionKeyFrameCheckBox::GetName(QString& name) const
{
    // Any other command leaves the name empty.
    if (m_nCommand == ID_SLIDER_KFRAME_POSITIONING)
        name = m_bWasChecked ? Lang("spl_act_slider_k_frame_positioning_uncheck", "Slider K-Frame Positioning Uncheck")
                             : Lang("spl_act_slider_k_frame_positioning_check", "Slider K-Frame Postioning Check");
    else if (m_nCommand == ID_MARKERS_KFRAME_POSITIONING)
        name = m_bWasChecked ? Lang("spl_act_markers_k_frame_positioning_uncheck", "Markers K-Frame Positioning Uncheck")
                             : Lang("spl_act_markers_k_frame_positioning_check", "Markers K-Frame Positioning Check");
    else
        name.clear();
}

// ---- The history ----

void CUndoRedoStack::Push(std::unique_ptr<IActionBase> action)
{
    const int count = GetCount();
    // The index is brought into range first: a negative one becomes count - 1, and one past the
    // end becomes count.
    if (m_nIndex < 0)
        m_nIndex = count - 1;
    if (m_nIndex > count)
        m_nIndex = count;
    // Drops the actions that could still be redone: with 5 actions and index 3, numbers 3 and 4
    // go, and the new one becomes number 3. In an empty history a negative index is still -1 here,
    // which max turns into 0.
    m_actions.erase(m_actions.begin() + std::max(0, m_nIndex), m_actions.end());
    m_actions.push_back(std::move(action));
    m_nIndex = GetCount();
    // The items are switched here because UpdateMenu writes their texts only.
    EnableItem(ID_EDIT_UNDO, true);
    EnableItem(ID_EDIT_REDO, false);
    UpdateMenu();
}

void CUndoRedoStack::Undo()
{
    if (m_nIndex < 1)
        return;
    // The index moves first, so with index 3 it is action 2 that is undone, and GetCurrent()
    // already gives action 1 during the call.
    --m_nIndex;
    m_actions[m_nIndex]->Undo();
    UpdateMenu();
}

void CUndoRedoStack::Redo()
{
    if (m_nIndex >= GetCount())
        return;
    // The index moves only after the run, so during it GetAt(m_nIndex) is still the action being
    // redone.
    m_actions[m_nIndex]->Redo();
    ++m_nIndex;
    UpdateMenu();
}

void CUndoRedoStack::Clear()
{
    m_actions.clear();
    m_nIndex = 0;
    // Takes the action names out of both items and disables them, since nothing is left to undo or
    // redo.
    UpdateMenuItem(ID_EDIT_REDO);
    UpdateMenuItem(ID_EDIT_UNDO);
}

void CUndoRedoStack::TruncateFrom(int n)
{
    if (n < 0 || n >= GetCount())
        return;
    // The removed actions are destroyed without being undone, and the menu texts are not rebuilt
    // here. With 5 actions, index 4 and n = 2, two actions stay and the index falls to 2.
    m_actions.erase(m_actions.begin() + n, m_actions.end());
    if (m_nIndex > n)
        m_nIndex = n;
}

IActionBase* CUndoRedoStack::GetAt(int i) const
{
    // The stack keeps ownership: the pointer holds until Push, TruncateFrom or Clear drops the
    // action. Out of range gives null, so GetCurrent() may ask for -1 at index 0.
    return i >= 0 && i < GetCount() ? m_actions[i].get() : nullptr;
}

QAction* CUndoRedoStack::Item(unsigned id) const
{
    return m_fnMenuItems ? m_fnMenuItems(id) : nullptr;
}

void CUndoRedoStack::EnableItem(unsigned id, bool enable)
{
    if (QAction* item = Item(id))
        item->setEnabled(enable);
}

namespace {
QString BaseText(unsigned id)
{
    return id == ID_EDIT_UNDO ? Lang("spl_undo", "Undo") : Lang("spl_redo", "Redo");
}

// The shortcut part of an item's text: what follows its first tab.
QString Shortcut(const QAction* item)
{
    const QString text = item->text();
    const int tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : text.mid(tab + 1);
}
} // namespace

void CUndoRedoStack::UpdateMenuItem(unsigned id)
{
    QAction* item = Item(id);
    if (!item)
        return;
    // The shortcut is read from the old text before setText replaces it. The tab is written even
    // when no shortcut follows.
    item->setText(BaseText(id) + QLatin1Char('\t') + Shortcut(item));
    item->setEnabled(false);
}

void CUndoRedoStack::UpdateMenu()
{
    for (unsigned id : {ID_EDIT_UNDO, ID_EDIT_REDO}) {
        QAction* item = Item(id);
        if (!item)
            continue;
        // Undo names the action just below the index, Redo the one at it. With 3 actions and index
        // 3, Undo shows action 2, while Redo gets null and keeps its bare text.
        const IActionBase* action = GetAt(id == ID_EDIT_UNDO ? m_nIndex - 1 : m_nIndex);
        QString text = BaseText(id);
        if (action)
            text += QStringLiteral(" (") + action->Name() + QLatin1Char(')');
        item->setText(text + QLatin1Char('\t') + Shortcut(item));
    }
}
