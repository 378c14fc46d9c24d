#pragma once
// The workspace's editing of markers and fragments on the timeline slider: the commands, the
// appliers their undo actions call back, and the per-item undo histories.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "UndoRedo.h"
#include "WorkspaceCommands.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/SkinEditFrames.h"  // the key-frame positioning ids

class CCommandTable;
class CDialogHistoryList;


// What the editing needs of the workspace around it: the player, the time fields, options and
// the project.
class IMarkerCommandsHost {
public:
    virtual bool IsInputOpen() = 0;
    virtual bool IsPlaying() = 0;
    virtual void PausePlayer() = 0;
    virtual void ResumePlayer() = 0;
    virtual void SeekPlayer(int64_t time) = 0;
    // The steps and jumps move the cursor again, not the marker they moved last.
    virtual void ForgetActiveMarker() = 0;
    // The cursor moved by a command that is no jump: the next jump starts from where it stands.
    virtual void ResetJumpBase() = 0;
    // The position field shows the cursor's time.
    virtual void ShowCursorPosition() = 0;
    // The time for a new marker at the cursor: the marker key frame, snapped to its frame.
    virtual int64_t NewMarkerTime(int64_t cursor) = 0;
    // A time snapped to the start of its frame.
    virtual int64_t SnapToFrame(int64_t time) = 0;
    // The start of the picture shown just before timeline time t; t when the frames are not
    // known.
    virtual int64_t PictureBefore(int64_t t) = 0;
    virtual bool CollapseCutIntervals() = 0;
    // A new marker where one already is is left out.
    virtual bool DontAddMarkerOnMarker() = 0;
    virtual void SetCollapseCutIntervals(bool on) = 0;
    // answer(available) once it is known whether the sound that plays can carry audio silence:
    // at once when it is, later when the question is still on its way; never once the file has
    // gone meanwhile.
    virtual void WhenAudioSilenceKnown(std::function<void(bool available)> answer) = 0;
    virtual void WarnAudioSilenceUnsupported() = 0;
    // Clear All Markers by Ctrl + C copies a focused time field instead; true when it did.
    virtual bool CopyFocusedTimeField() = 0;
    virtual void UpdateIntervalsInfo(bool force) = 0;
    virtual void UpdateSelectionFields() = 0;
    virtual void UpdateRemoveMarkersState() = 0;
    virtual void ShowMarkerMode(int32_t mode) = 0;
    virtual void SetKeyFrameMenuCheck(unsigned command, bool checked) = 0;
    // The automatic backup and the project's changed mark.
    virtual void ProjectChanged() = 0;

protected:
    ~IMarkerCommandsHost() = default;
};

class CMarkerCommands {
public:
    CMarkerCommands(IQVLSliderCtrl& slider, IMarkerCommandsHost& host);
    ~CMarkerCommands();
    // The marker, fragment and undo commands run here from now on, while an input is open;
    // they go from the table with this object.
    void BindCommands(CCommandTable& table);

    // ---- Commands: bound with the rule that a file is open, which their bodies take as given ----
    void OnAddBeginMarker();
    void OnAddEndMarker();
    void OnRemoveMarkers();
    void OnKeepSelectedFragment();
    void OnCutOutSelectedFragment();
    void OnCutOutPreviousFragment();
    void OnInvertFragments();
    void OnSetAudioSilence();
    void OnEditClearAllMarkers();
    void OnMarkersMode(unsigned command);
    void SetMarkersMode(int32_t mode);
    int32_t GetMarkersMode() const { return m_nMarkerMode; }
    void SelectPairAroundCursor();
    // Moves a marker by command, recorded as a marker move; returns its new index, -1 when
    // nothing moved. The selected pair follows the control's.
    int32_t MoveMarkerTo(int32_t index, int64_t time);
    // Whether Remove Marker(s) has something it may remove: not the lone boundary marker. The
    // answer is the command's state (its Edit item and button show it) until it is asked again.
    bool CanRemoveMarkers(int64_t mediaDuration);
    void GetSelectedPair(int32_t& first, int32_t& second) const { first = m_nSelFirst; second = m_nSelSecond; }
    // The control's selected pair becomes the shown one (a lone second marker moves first).
    void ReadSelectedPair();
    // Tab, Shift + Tab: the next or previous marker becomes the selection; Ctrl + Tab: the cursor.
    void OnSelectNextMarker(bool next);
    void OnSelectSliderCursor();
    // A key-frame positioning switch the user flipped; recorded so that it can be undone.
    void OnKeyFramePositioningSwitched(unsigned command, bool wasChecked);

    // ---- Undo and redo ----
    // item -1: the current timeline item. Returns the pushed action, null for none.
    IActionBase* PushUndoAction(std::unique_ptr<IActionBase> action, int64_t item = -1);
    void ExecuteAction(IActionBase* action);
    void SnapshotMarkers(MarkerSnapshot& snapshot);
    void OnEditUndo();
    void OnEditRedo();
    void UpdateMenuAfterUndo();
    void UpdateMenuAfterRedo();
    void AfterHistoryStep();
    // Looking an id up creates an empty history.
    CUndoRedoStack& GetUndoStack(int64_t item);
    CUndoRedoStack& CurrentStack() { return GetUndoStack(m_nCurrentItem); }
    // The history list window follows the item.
    void SetCurrentItem(int64_t item);
    int64_t GetCurrentItem() const { return m_nCurrentItem; }
    void SetHistoryList(CDialogHistoryList* list) { m_pHistoryList = list; }
    void OnHistoryList();

    // ---- Appliers, called by the actions ----
    void ApplyMarkerAddAction(CURActionMarkerAdd& action, bool undo);
    void ApplyMarkerMoveAction(CURActionMarkerMove& action, bool undo);
    void ApplyMarkersRemoveAction(CURActionMarkersRemove& action, bool undo);
    void ApplyClearAllMarkersAction(CURActionClearAllMarkers& action, bool undo);
    void ApplyKeepCutAction(CURActionIntervalKeepCut& action, bool undo);
    void ApplyInvertAction(CURActionIntervalsInvert& action, bool undo);
    void ApplyAudioSilenceAction(CURActionIntervalAudioSilence& action, bool undo);
    void ApplyMarkerEditAction(CURActionMarkerEdit& action, bool undo);
    // Puts the markers, their keep/cut marks and flags back as the snapshot holds them.
    void RestoreMarkers(const MarkerSnapshot& snapshot);

    IQVLSliderCtrl& Slider() { return m_slider; }

private:
    CCommandTable* m_pCommands = nullptr;  // where BindCommands bound this object
    // Records an action that keeps every marker as it was, and runs it.
    template <class Action>
    void RunWithAllMarkers()
    {
        MarkerSnapshot all;
        SnapshotMarkers(all);
        ExecuteAction(PushUndoAction(std::make_unique<Action>(this, std::move(all))));
    }
    // Runs a keep/cut action of the add rules; returns it for its after-snapshot.
    CURActionIntervalKeepCut* PushKeepCut(int32_t fragment, bool keep, DWORD flags);
    // Sets the fragment's mark; a kept fragment gets back its silence bit.
    void KeepOrCut(int32_t fragment, bool keep, DWORD flags);
    // When marker k has state s: state becomes the other value and flag 0x20 is set or cleared.
    void ToggleMarker(int32_t k, int32_t s, bool setFlag);
    // Deletes marker k and inserts it again with the given changes.
    void ReinsertMarker(int32_t k, const int32_t* state, DWORD setFlags, DWORD clearFlags, bool remember);
    void SetMarkerFlag(int32_t k, DWORD flag, bool on);
    void FinalToggleSteps(CURSnapshotAction* action);
    void MarkSplitFragments(bool endMarker, int32_t i, const tagSLIDERINTERVAL& f, const tagSLIDERINTERVAL& r,
                            bool fLast);
    bool CollapseAfterAdd(bool endMarker, int32_t i);
    void FinishMarkerAdd(bool resume);
    void ReAddMarker(const tagSLIDERMARKER& marker);
    // The option forbids a second marker at the time of an existing one.
    bool IsRefusedOnMarker(int64_t time);
    void RefreshHistory();
    tagSLIDERINTERVAL ReadCurrentInterval();

    IQVLSliderCtrl& m_slider;
    IMarkerCommandsHost& m_host;
    int32_t m_nMarkerMode = 0;
    int32_t m_nSelFirst = -1, m_nSelSecond = -1;
    bool m_bRemovable = false;  // CanRemoveMarkers' last answer
    tagSLIDERMARKER m_lastAdded;
    std::map<int64_t, CUndoRedoStack> m_stacks;
    int64_t m_nCurrentItem = 0;
    CDialogHistoryList* m_pHistoryList = nullptr;
};
