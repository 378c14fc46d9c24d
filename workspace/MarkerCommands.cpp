/*
 * Turns the marker and fragment commands into edits of the timeline slider that can be undone. A
 * command handler reads the fragment under the cursor, picks an edit, pushes an action into the
 * current item's history and runs it; the Apply methods, called back by the actions, then change
 * the slider and refresh the host. Snapshots of all markers, taken before and after an edit, bring
 * back what the add rules would otherwise alter on undo and redo. The marker mode (0 cut, 1 keep),
 * the last added marker and the selected pair are shared between the steps. Markers are looked up
 * by id where an edit may have shifted their indexes.
 */
#include "MarkerCommands.h"

#include <algorithm>
#include <functional>

#include "CommandTable.h"

CMarkerCommands::CMarkerCommands(IQVLSliderCtrl& slider, IMarkerCommandsHost& host) : m_slider(slider), m_host(host)
{
}

CMarkerCommands::~CMarkerCommands()
{
    // Null when BindCommands never ran. The bound handlers and rules hold a raw this, so they have
    // to leave the table before the object does; the table in turn has to outlive this object.
    if (m_pCommands)
        m_pCommands->Unbind(this);
}

void CMarkerCommands::BindCommands(CCommandTable& table)
{
    m_pCommands = &table;
    // Evaluated by the table whenever it asks, not at bind time, so a command follows the opening
    // and closing of files without being bound again.
    const CCommandTable::Rule inputOpen = [this] { return m_host.IsInputOpen(); };
    const auto bind = [&](std::initializer_list<UINT> ids, CCommandTable::Handler handler) {
        for (UINT id : ids)
            table.Bind(this, id, handler, inputOpen);
    };
    bind({ID_ADD_BEGIN_MARKER, IDC_ADD_BEGIN_MARKER_BUTTON}, std::bind_front(&CMarkerCommands::OnAddBeginMarker, this));
    bind({ID_ADD_END_MARKER, IDC_ADD_END_MARKER_BUTTON}, std::bind_front(&CMarkerCommands::OnAddEndMarker, this));
    // The timeline's menu offers Remove Marker(s) always: the command's own state decides for
    // every route, as the Edit item and the button show it.
    for (UINT id : {ID_REMOVE_MARKERS, UINT(IDC_REMOVE_MARKERS_BUTTON)})
        table.Bind(this, id, std::bind_front(&CMarkerCommands::OnRemoveMarkers, this),
                   [this] { return m_host.IsInputOpen() && m_bRemovable; });
    bind({ID_KEEP_SELECTED_FRAGMENT, IDC_KEEP_FRAGMENT_BUTTON},
         std::bind_front(&CMarkerCommands::OnKeepSelectedFragment, this));
    bind({ID_CUT_OUT_SELECTED_FRAGMENT, IDC_CUT_OUT_FRAGMENT_BUTTON},
         std::bind_front(&CMarkerCommands::OnCutOutSelectedFragment, this));
    bind({ID_CUT_OUT_PREVIOUS_FRAGMENT, IDC_CUT_OUT_PREVIOUS_BUTTON},
         std::bind_front(&CMarkerCommands::OnCutOutPreviousFragment, this));
    bind({ID_INVERT_FRAGMENTS, IDC_INVERT_FRAGMENTS_BUTTON}, std::bind_front(&CMarkerCommands::OnInvertFragments, this));
    bind({ID_SET_AUDIO_SILENCE, IDC_AUDIO_SILENCE_BUTTON}, std::bind_front(&CMarkerCommands::OnSetAudioSilence, this));
    bind({ID_CLEAR_ALL_MARKERS}, std::bind_front(&CMarkerCommands::OnEditClearAllMarkers, this));
    // The mode is offered with nothing open too: it holds for the next file.
    for (UINT mode : {ID_MARKERS_MODE_CUT, ID_MARKERS_MODE_KEEP})
        table.Bind(this, mode, std::bind_front(&CMarkerCommands::OnMarkersMode, this, mode));
    // A removal that emptied the timeline is undone with nothing open: the step reopens its files.
    const auto stepRuns = [this](int offset) {
        // Index is the place between done and undone steps: with three actions and index 2, undo
        // looks at entry 1 and redo at entry 2. The stack is looked up at each call, so the rule
        // follows the current timeline item. A null step leaves the open input as the one
        // condition.
        return [this, offset] {
            const IActionBase* step = CurrentStack().GetAt(CurrentStack().GetIndex() + offset);
            return m_host.IsInputOpen() || (step && !step->NeedsOpenInput());
        };
    };
    table.Bind(this, ID_EDIT_UNDO, std::bind_front(&CMarkerCommands::OnEditUndo, this), stepRuns(-1));
    table.Bind(this, ID_EDIT_REDO, std::bind_front(&CMarkerCommands::OnEditRedo, this), stepRuns(0));
    bind({ID_SELECT_NEXT_MARKER}, std::bind_front(&CMarkerCommands::OnSelectNextMarker, this, true));
    bind({ID_SELECT_PREV_MARKER}, std::bind_front(&CMarkerCommands::OnSelectNextMarker, this, false));
    bind({ID_SELECT_SLIDER_CURSOR}, std::bind_front(&CMarkerCommands::OnSelectSliderCursor, this));
}

// ---- Helpers ----

tagSLIDERINTERVAL CMarkerCommands::ReadCurrentInterval()
{
    // The presets are 0, so a stop of -1, which the commands take as no fragment at the cursor,
    // can come only from the control.
    tagSLIDERINTERVAL f;
    f.start = f.stop = 0;
    f.firstMarker = 0;
    m_slider.GetCurrentInterval(f);
    return f;
}

void CMarkerCommands::ReadSelectedPair()
{
    m_slider.GetSelectedMarkers(&m_nSelFirst, &m_nSelSecond);
    // A lone marker in the second slot is moved to the first: (-1, 4) becomes (4, -1). With
    // nothing selected both stay -1.
    if (m_nSelFirst < 0) {
        m_nSelFirst = m_nSelSecond;
        m_nSelSecond = -1;
    }
}

void CMarkerCommands::KeepOrCut(int32_t fragment, bool keep, DWORD flags)
{
    if (keep) {
        m_slider.KeepInterval(fragment);
        // Written in both directions: flags without the silence bit turn the sound back on, so a
        // caller has to pass the fragment's own flags to keep its silence. The cut branch does not
        // use flags.
        m_slider.SetAudioSilence(fragment, (flags & SLIDER_MARKER_AUDIO_SILENCE) ? TRUE : FALSE);
    } else {
        m_slider.CutInterval(fragment);
    }
}

void CMarkerCommands::ReinsertMarker(int32_t k, const int32_t* state, DWORD setFlags, DWORD clearFlags, bool remember)
{
    tagSLIDERMARKER m;
    if (!m_slider.GetMarker(k, m))
        return;
    // A marker taken out and put back inherits the mark of the fragment around it.
    tagSLIDERINTERVAL own;
    const bool hasOwn = m_slider.GetInterval(k, own);
    // The copy in m carries the id through the delete and the insert. Index k is not relied on
    // afterwards; the marker is found again by that id.
    m_slider.DeleteMarkerById(m.id);
    if (state)
        m.state = *state;
    // The clear mask is applied last, so a bit given in both masks ends up cleared.
    m.flags = (m.flags | setFlags) & ~clearFlags;
    m_slider.InsertMarker(m);
    if (hasOwn)
        KeepOrCut(m_slider.FindMarkerById(m.id), own.kept != 0, m.flags);
    if (remember)
        m_lastAdded = m;
}

// The state test guards the whole change: ToggleMarker(0, 1, false) turns a first marker of state
// 1 into state 0 and clears its flag, but leaves one that already has state 0 alone, flag
// included. Callers can therefore ask for a boundary change without checking the marker first.
void CMarkerCommands::ToggleMarker(int32_t k, int32_t s, bool setFlag)
{
    tagSLIDERMARKER m;
    if (!m_slider.GetMarker(k, m) || m.state != s)
        return;
    const int32_t other = s == 0 ? 1 : 0;
    ReinsertMarker(k, &other, setFlag ? SLIDER_MARKER_BEGIN_END : 0, setFlag ? 0 : SLIDER_MARKER_BEGIN_END, false);
}

void CMarkerCommands::SetMarkerFlag(int32_t k, DWORD flag, bool on)
{
    tagSLIDERMARKER m;
    if (!m_slider.GetMarker(k, m))
        return;
    // The control takes the whole flag word, so the current one is read first and a single bit
    // changed in it. Unlike ReinsertMarker, the marker is not taken out, so its neighbours' marks
    // are not disturbed.
    const DWORD flags = on ? (m.flags | flag) : (m.flags & ~flag);
    m_slider.SetMarkerFields(k, nullptr, nullptr, nullptr, nullptr, &flags);
}

void CMarkerCommands::SnapshotMarkers(MarkerSnapshot& snapshot)
{
    // Starts from an empty snapshot because a redo fills the same action's snapshot again; without
    // the reset the markers would pile up.
    snapshot = MarkerSnapshot();
    const int32_t count = m_slider.GetMarkerCount();
    for (int32_t i = 0; i < count; ++i) {
        tagSLIDERMARKER m;
        if (m_slider.GetMarker(i, m))
            snapshot.markers.push_back(m);
        tagSLIDERINTERVAL f;
        // kept[i] is the mark of the fragment that starts at marker i, so there is one mark fewer
        // than markers: four markers give three marks.
        if (i + 1 < count && m_slider.GetInterval(i, f))
            snapshot.kept.push_back(f.kept);
    }
    snapshot.cursor = m_slider.GetCursorTime();
}

void CMarkerCommands::RestoreMarkers(const MarkerSnapshot& snapshot)
{
    // Runs from the last index down, so a delete does not shift the indexes still to be visited.
    for (int32_t i = m_slider.GetMarkerCount() - 1; i >= 0; --i) {
        tagSLIDERMARKER m;
        if (m_slider.GetMarker(i, m))
            m_slider.DeleteMarkerById(m.id);
    }
    for (const tagSLIDERMARKER& m : snapshot.markers)
        m_slider.InsertMarker(m);
    // The marks come in a second pass, once the markers are all in: a fragment needs both its
    // ends, and an inserted marker inherits the mark around it. The last marker starts no fragment
    // and has no entry in kept.
    for (size_t f = 0; f < snapshot.kept.size() && f < snapshot.markers.size(); ++f) {
        const int32_t i = m_slider.FindMarkerById(snapshot.markers[f].id);
        if (i >= 0)
            KeepOrCut(i, snapshot.kept[f] != 0, snapshot.markers[f].flags);
    }
}

// ---- Adding markers ----

CURActionIntervalKeepCut* CMarkerCommands::PushKeepCut(int32_t fragment, bool keep, DWORD flags)
{
    // The history takes the action over and hands back a plain pointer to it. The cast holds
    // because the object was created as this type in the same statement.
    auto* action = static_cast<CURActionIntervalKeepCut*>(
        PushUndoAction(std::make_unique<CURActionIntervalKeepCut>(this, fragment, keep, flags)));
    ExecuteAction(action);
    return action;
}

// Closes an edit that changed more than the fragment's mark. ApplyKeepCutAction repeats just the
// mark on redo, so the toggled boundary markers come back through the after-snapshot; it therefore
// has to be taken after the last toggle.
void CMarkerCommands::FinalToggleSteps(CURSnapshotAction* action)
{
    m_slider.SetCursorTime(m_slider.GetCursorTime());
    m_host.UpdateIntervalsInfo(false);
    if (action)
        action->TakeAfterSnapshot();
}

bool CMarkerCommands::IsRefusedOnMarker(int64_t time)
{
    if (!m_host.DontAddMarkerOnMarker())
        return false;
    // Times are compared exactly, so a marker one unit away does not refuse the new one. Callers
    // pass the time they are about to use, after snapping.
    const int32_t count = m_slider.GetMarkerCount();
    for (int32_t i = 0; i < count; ++i) {
        tagSLIDERMARKER m;
        if (m_slider.GetMarker(i, m) && m.time == time)
            return true;
    }
    return false;
}

// Where the cursor stands on a fragment's edge, a begin marker changes an existing fragment's mark
// instead of adding a second marker there. Elsewhere it adds a marker, unless the spot already has
// the wanted meaning.
void CMarkerCommands::OnAddBeginMarker()
{
    const int64_t t = m_host.NewMarkerTime(m_slider.GetCursorTime());
    const tagSLIDERINTERVAL f = ReadCurrentInterval();
    if (f.stop == -1)
        return;
    const int32_t n = f.firstMarker;
    const int32_t count = m_slider.GetMarkerCount();
    const bool kept = f.kept != 0;
    // Add pushes a new marker at the end, Nothing leaves the timeline as it is, Done means an
    // existing fragment has been changed and recorded already.
    enum { Add, Nothing, Done } what = Add;

    if (m_nMarkerMode == 0) {
        if (kept && t == f.start) {
            // Cut mode at the start of a kept fragment: the fragment itself is cut out. With
            // markers at 0, 100 and 200 and the cursor at 100, n is 1 and fragment 100 to 200 is
            // cut; n equals count - 2, so it is the last fragment and the end marker is toggled
            // too.
            CURActionIntervalKeepCut* a = PushKeepCut(n, false, f.flags);
            if (n >= 0)
                ReinsertMarker(n, nullptr, SLIDER_MARKER_BEGIN_END, 0, true);
            if (n == count - 2)
                ToggleMarker(count - 1, 0, true);
            FinalToggleSteps(a);
            what = Done;
        } else if (!kept) {
            tagSLIDERMARKER first;
            const bool collapsed = m_slider.GetMarker(n, first) && (first.flags & SLIDER_MARKER_COLLAPSED);
            // Inside a cut fragment a begin marker may still split it, but not at its start, where
            // the cut already begins, nor in a collapsed one. The collapsed bit is read from the
            // marker that starts the fragment.
            if (n < 0 || n + 1 >= count || t == f.start || collapsed) {
                what = Nothing;
            } else if (t == f.stop) {
                tagSLIDERINTERVAL next;
                m_slider.GetInterval(n + 1, next);
                // At the end of a cut the next fragment is cut as well, so the cut goes on. Here n
                // + 1 is the changed fragment, and it is the last one when n is count - 3: with
                // four markers, n = 1 and fragment 2.
                CURActionIntervalKeepCut* a = PushKeepCut(n + 1, false, next.flags);
                if (n == count - 3)
                    ToggleMarker(count - 1, 0, true);
                FinalToggleSteps(a);
                what = Done;
            }
        }
    } else if (kept) {
        // Keep mode is the mirror case: a kept fragment already begins at its start, and at its
        // end the next fragment becomes kept so that the kept part goes on.
        if (t == f.start) {
            what = Nothing;
        } else if (t == f.stop) {
            tagSLIDERINTERVAL next;
            m_slider.GetInterval(n + 1, next);
            CURActionIntervalKeepCut* a = PushKeepCut(n + 1, true, next.flags);
            if (n == 0)
                ToggleMarker(0, 1, false);
            if (n == count - 3)
                ToggleMarker(count - 1, 1, true);
            FinalToggleSteps(a);
            what = Done;
        }
    }
    // The option against a second marker at the same time is asked only for a real add; the edge
    // cases above change marks and add no marker.
    if (what != Add || IsRefusedOnMarker(t))
        return;
    auto* add = PushUndoAction(std::make_unique<CURActionMarkerAdd>(this, t, false, m_nMarkerMode));
    ExecuteAction(add);
    m_host.UpdateIntervalsInfo(false);
}

void CMarkerCommands::OnAddEndMarker()
{
    // While playing, a closed cut-out region must not vanish under the playing cursor.
    const bool playing = m_host.IsPlaying();
    const bool collapse = m_host.CollapseCutIntervals();
    // Both values were read before the switch, as the setting is put back at the end from what it
    // was. That is why the code below works through what and does not return early.
    if (playing && collapse)
        m_host.SetCollapseCutIntervals(false);

    int64_t t = m_host.NewMarkerTime(m_slider.GetCursorTime());
    const tagSLIDERINTERVAL f = ReadCurrentInterval();
    // On the last picture (where Jump to End stands) the end marker closes at the timeline's
    // end: a marker at the picture's start would leave that one picture as a fragment of its own.
    const int64_t length = m_slider.GetTimelineLength();
    // With a length of 1000 and a last picture starting at 960, a time from 960 to 999 becomes
    // 1000, while 959 stays. When the frames are not known, PictureBefore gives the length itself
    // and t is left alone. A moved t then equals f.stop and takes the branches for a fragment's
    // end.
    if (f.stop != -1 && f.stop == length && t < length && t >= m_host.PictureBefore(length))
        t = length;
    const int32_t n = f.firstMarker;
    const int32_t count = m_slider.GetMarkerCount();
    const bool kept = f.kept != 0;
    enum { Add, Nothing, Done } what = Add;

    if (f.stop == -1) {
        what = Nothing;
    } else if (m_nMarkerMode == 0) {
        if (!kept && t == f.stop) {
            what = Nothing;
        } else if (!kept && t == f.start) {
            // An end marker at the start of a cut leaves nothing of that cut, so the fragment
            // becomes kept. The first and last markers are adjusted when the fragment touches the
            // first one or is the last.
            CURActionIntervalKeepCut* a = PushKeepCut(n, true, f.flags);
            if (n == 1)
                ToggleMarker(0, 1, true);
            if (n == count - 2)
                ToggleMarker(count - 1, 1, true);
            FinalToggleSteps(a);
            what = Done;
        } else if (kept && t == f.stop) {
            // Only the ends' marks change, no fragment: the history gets no step.
            if (n >= 0) {
                const int32_t one = 1;
                // The marker that ends the kept fragment gets state 1 and is remembered as the
                // last added, which CollapseAfterAdd later compares with.
                ReinsertMarker(n + 1, &one, SLIDER_MARKER_BEGIN_END, 0, true);
            }
            ReinsertMarker(0, nullptr, SLIDER_MARKER_BEGIN_END, 0, false);
            // Called directly because this branch pushes no action.
            m_host.ProjectChanged();
            m_host.UpdateIntervalsInfo(false);
            what = Done;
        }
    } else if (kept) {
        // Keep mode: a kept fragment already ends at its end, and an end marker at its start
        // leaves nothing to keep, so the fragment is cut.
        if (t == f.stop) {
            what = Nothing;
        } else if (t == f.start) {
            CURActionIntervalKeepCut* a = PushKeepCut(n, false, f.flags);
            if (n == 1)
                ToggleMarker(0, 0, true);
            if (n == count - 2)
                ToggleMarker(count - 1, 0, false);
            FinalToggleSteps(a);
            what = Done;
        }
    }
    // The refusal is part of the condition and not an early return, because the collapse setting
    // below still has to be restored.
    if (what == Add && !IsRefusedOnMarker(t)) {
        auto* add = PushUndoAction(std::make_unique<CURActionMarkerAdd>(this, t, true, m_nMarkerMode));
        ExecuteAction(add);
        m_host.UpdateIntervalsInfo(false);
    }
    if (playing && collapse)
        m_host.SetCollapseCutIntervals(true);
}

// Runs the first add, its redo and its undo. The player is paused while the markers change, and
// each way out goes through FinishMarkerAdd, which resumes it if it was playing.
void CMarkerCommands::ApplyMarkerAddAction(CURActionMarkerAdd& action, bool undo)
{
    const bool resume = m_host.IsPlaying();
    if (resume)
        m_host.PausePlayer();
    if (undo) {
        // The snapshot brings back the neighbours' marks, states and flags that the add rules
        // changed; deleting the marker alone would leave them. The last added marker goes back
        // too, so the next add pairs as it would have before.
        m_slider.DeleteMarkerById(action.m_llId);
        RestoreMarkers(action.m_before);
        m_lastAdded = action.m_lastAddedBefore;
        FinishMarkerAdd(resume);
        return;
    }
    // An id of -1 marks the first run, which records the last added marker. A redo puts that
    // marker back first, so CollapseAfterAdd finds the same pair again.
    if (action.m_llId == -1)
        action.m_lastAddedBefore = m_lastAdded;
    else
        m_lastAdded = action.m_lastAddedBefore;
    SnapshotMarkers(action.m_before);
    action.m_nMarkerMode = m_nMarkerMode;
    const int64_t id = m_slider.AddMarker(action.m_rtTime);
    if (id == -1) {
        FinishMarkerAdd(resume);
        return;
    }
    // On a redo the control may give the marker another id. The first one is written back because
    // later steps in the history, such as a move, find the marker by it.
    if (action.m_llId == -1)
        action.m_llId = id;
    else if (action.m_llId != id)
        m_slider.SetMarkerFields(m_slider.FindMarkerById(id), &action.m_llId, nullptr, nullptr, nullptr, nullptr);

    const std::vector<tagSLIDERMARKER>& before = action.m_before.markers;
    // Finds the fragment that was split, in the list from before the add. With markers at 0, 100
    // and 200 and a new one at 150, i is 1: f is 100 to 150, r is 150 to 200, and the new marker
    // stands at i + 1 = 2. It was the last fragment, as 1 equals 3 - 2.
    int32_t i = 0;
    for (int32_t k = 0; k < static_cast<int32_t>(before.size()); ++k)
        if (before[k].time <= action.m_rtTime)
            i = k;
    tagSLIDERINTERVAL f;
    m_slider.GetInterval(i, f);
    tagSLIDERINTERVAL r;
    m_slider.GetInterval(i + 1, r);
    // The split fragment was the last one.
    const bool fLast = i == static_cast<int32_t>(before.size()) - 2;
    MarkSplitFragments(action.m_bEnd, i, f, r, fLast);
    const bool keepMode = m_nMarkerMode == 1;
    // The order of the tests matters: CollapseAfterAdd changes markers, so it may run only in cut
    // mode with collapsing on. Its true means that it has chosen m_lastAdded itself, and the new
    // marker must not replace it.
    const bool skipLast = !keepMode && m_host.CollapseCutIntervals() && CollapseAfterAdd(action.m_bEnd, i);
    if (!keepMode && !skipLast) {
        tagSLIDERMARKER added;
        if (m_slider.GetMarker(i + 1, added))
            m_lastAdded = added;
    }
    FinishMarkerAdd(resume);
}

// The new marker split fragment i into f and r: their keep/cut marks and the boundary markers'
// states follow the marker's kind and the marker mode.
void CMarkerCommands::MarkSplitFragments(bool endMarker, int32_t i, const tagSLIDERINTERVAL& f,
                                         const tagSLIDERINTERVAL& r, bool fLast)
{
    // Both halves come out of the split with the old fragment's mark, so each branch changes at
    // most one of them. The last marker is toggled only when the split fragment ended at it.
    const bool fKept = f.kept != 0;
    const bool keepMode = m_nMarkerMode == 1;
    if (!endMarker && keepMode) {
        // Keep mode, begin marker: in a first fragment that is kept, the part before the marker is
        // cut, and in a cut fragment the part after it becomes kept. A later kept fragment is just
        // split into two kept ones.
        if (fKept && i == 0) {
            KeepOrCut(0, false, f.flags);
            SetMarkerFlag(0, SLIDER_MARKER_BEGIN_END, false);
        } else if (!fKept) {
            KeepOrCut(i + 1, true, r.flags);
        }
        if (fLast)
            ToggleMarker(m_slider.GetMarkerCount() - 1, 1, true);
    } else if (!endMarker) {
        // Cut mode, begin marker at 150 in a kept fragment 100 to 200: 150 to 200 is cut. An end
        // marker at 180 then splits that cut, and 180 to 200 becomes kept again, which leaves 150
        // to 180 cut out.
        if (fKept)
            KeepOrCut(i + 1, false, r.flags);
        else if (i == 0)
            ToggleMarker(0, 0, false);
        if (fLast)
            ToggleMarker(m_slider.GetMarkerCount() - 1, 0, true);
    } else if (keepMode) {
        // Keep mode, end marker: what follows it in a kept fragment is cut. In a first fragment
        // that is cut there is no begin marker before it, so the part from the timeline's start up
        // to it is kept.
        if (fKept) {
            KeepOrCut(i + 1, false, r.flags);
        } else if (i == 0) {
            KeepOrCut(0, true, f.flags);
            SetMarkerFlag(0, SLIDER_MARKER_BEGIN_END, true);
        }
        if (fLast)
            ToggleMarker(m_slider.GetMarkerCount() - 1, 0, false);
    } else {
        // Cut mode, end marker without a begin marker before it: the first fragment is cut from
        // the timeline's start up to the new marker. In a later kept fragment the marks stay as
        // they are.
        if (fKept && i == 0) {
            KeepOrCut(0, false, f.flags);
            SetMarkerFlag(0, SLIDER_MARKER_BEGIN_END, true);
        } else if (!fKept) {
            KeepOrCut(i + 1, true, r.flags);
        }
        if (fLast)
            ToggleMarker(m_slider.GetMarkerCount() - 1, 1, false);
    }
}

// Cut mode with collapsed cut intervals: a marker that closes a pair with the last one added
// collapses the cut between them. True when the last-added marker is already set.
bool CMarkerCommands::CollapseAfterAdd(bool endMarker, int32_t i)
{
    // The new marker is at i + 1, with its neighbours at i and i + 2. An end marker pairs with the
    // one before it, a begin marker with the one after it.
    const int32_t count = m_slider.GetMarkerCount();
    tagSLIDERMARKER mi, m2;
    // Only a cut fragment closes: a kept one between the last added marker and this one stays.
    tagSLIDERINTERVAL closed;
    const bool closesCut = m_slider.GetInterval(i, closed) && !closed.kept;
    if (endMarker) {
        if (i + 2 < count && closesCut && m_slider.GetMarker(i, mi) && mi.id == m_lastAdded.id && mi.state == 0) {
            // The flag goes on the marker that starts the closed cut, which is the last added one
            // here; OnAddBeginMarker reads it from the same place.
            const DWORD flags = mi.flags | SLIDER_MARKER_COLLAPSED;
            const int32_t zero = 0, one = 1;
            m_slider.SetMarkerFields(i, nullptr, nullptr, nullptr, nullptr, &flags);
            m_slider.SetMarkerFields(i + 2, nullptr, nullptr, &zero, nullptr, nullptr);
            m_slider.SetMarkerFields(i, nullptr, nullptr, &one, nullptr, nullptr);
            m_slider.Redraw();
        } else if (i + 2 >= count) {
            // The new end marker is the last marker of all, for example index 3 of 4 with i = 2.
            // The marker before it becomes the last added, and true keeps the caller from
            // overwriting that.
            if (m_slider.GetMarker(i, mi))
                m_lastAdded = mi;
            return true;
        }
    } else if (i + 2 < count && m_slider.GetMarker(i + 2, m2) && m2.id == m_lastAdded.id && m2.state == 1) {
        tagSLIDERMARKER m1;
        m_slider.GetMarker(i + 1, m1);
        // Here the end marker came first and the new begin marker starts the fragment between
        // them, so the flag goes on the new marker at i + 1.
        const DWORD flags = m1.flags | SLIDER_MARKER_COLLAPSED;
        const int32_t zero = 0, one = 1;
        m_slider.SetMarkerFields(i + 1, nullptr, nullptr, nullptr, nullptr, &flags);
        m_slider.SetMarkerFields(i, nullptr, nullptr, &zero, nullptr, nullptr);
        m_slider.SetMarkerFields(i + 1, nullptr, nullptr, &one, nullptr, nullptr);
        m_slider.Redraw();
    }
    return false;
}

void CMarkerCommands::FinishMarkerAdd(bool resume)
{
    m_slider.SetCursorTime(m_slider.GetCursorTime());
    m_host.UpdateIntervalsInfo(false);
    // The pair is read before the selection fields are refreshed, so a host that asks
    // GetSelectedPair gets the current one.
    ReadSelectedPair();
    m_host.UpdateSelectionFields();
    if (resume)
        m_host.ResumePlayer();
    m_host.UpdateRemoveMarkersState();
    m_slider.Redraw();
}

// A removed marker whose id is gone comes back as a begin marker with its id.
void CMarkerCommands::ReAddMarker(const tagSLIDERMARKER& marker)
{
    if (m_slider.FindMarkerById(marker.id) >= 0)
        return;
    // A temporary action that never enters the history. With its id set beforehand it runs as a
    // redo: the new marker takes that id, and m_lastAdded is set from the value given here, its
    // current one. The add rules still change marks around it, so callers finish with
    // RestoreMarkers.
    CURActionMarkerAdd once(this, marker.time, false, m_nMarkerMode);
    once.m_llId = marker.id;
    once.m_lastAddedBefore = m_lastAdded;
    once.Redo();
}

void CMarkerCommands::ApplyMarkerMoveAction(CURActionMarkerMove& action, bool undo)
{
    // The action keeps the id because other steps may have changed the index. A marker that is
    // gone makes the step do nothing.
    int32_t index = m_slider.FindMarkerById(action.m_llId);
    if (index < 0)
        return;
    m_slider.MoveMarker(&index, undo ? action.m_rtOld : action.m_rtNew);
    const int32_t moved = 1;
    m_slider.SetMarkerFields(index, nullptr, nullptr, nullptr, &moved, nullptr);
    ReadSelectedPair();
    m_host.UpdateIntervalsInfo(false);
}

// ---- Removing and clearing ----

void CMarkerCommands::OnRemoveMarkers()
{
    // The selected markers are copied before the action runs, since it deletes them from the
    // control and its undo needs their ids and times.
    std::vector<tagSLIDERMARKER> selected;
    for (int32_t i = 0; i < m_slider.GetMarkerCount(); ++i) {
        tagSLIDERMARKER m;
        if (m_slider.GetMarker(i, m) && m.selected == 1)
            selected.push_back(m);
    }
    auto* action = static_cast<CURActionMarkersRemove*>(
        PushUndoAction(std::make_unique<CURActionMarkersRemove>(this, std::move(selected))));
    ExecuteAction(action);
    action->TakeAfterSnapshot();
}

void CMarkerCommands::ApplyMarkersRemoveAction(CURActionMarkersRemove& action, bool undo)
{
    if (!undo) {
        SnapshotMarkers(action.m_before);
        m_slider.DeleteSelectedMarkers();
        m_slider.Redraw();
        m_host.UpdateRemoveMarkersState();
        m_host.UpdateIntervalsInfo(false);
        ReadSelectedPair();
        m_host.UpdateSelectionFields();
        m_host.SeekPlayer(m_slider.GetCursorTime());
        // On a redo the control's selection may differ from that of the first run, so the recorded
        // result decides. The first run has no after-snapshot yet; OnRemoveMarkers takes it once
        // this returns.
        if (action.HasAfterSnapshot())
            RestoreMarkers(action.m_after);
        return;
    }
    for (const tagSLIDERMARKER& m : action.m_removed)
        ReAddMarker(m);
    for (const tagSLIDERMARKER& m : action.m_removed) {
        const int32_t i = m_slider.FindMarkerById(m.id);
        if (i >= 0)
            KeepOrCut(i, m.state != 0, m.flags);
    }
    m_host.UpdateSelectionFields();
    // Has to come last: re-adding the markers one by one applied the add rules to their
    // neighbours, and the snapshot overrides those marks.
    RestoreMarkers(action.m_before);
    m_slider.Redraw();
}

void CMarkerCommands::OnEditClearAllMarkers()
{
    if (m_host.CopyFocusedTimeField())
        return;
    RunWithAllMarkers<CURActionClearAllMarkers>();
}

void CMarkerCommands::ApplyClearAllMarkersAction(CURActionClearAllMarkers& action, bool undo)
{
    if (!undo) {
        m_slider.DeleteAllMarkers();
        // The timeline keeps the first fragment's mark: as after an open, the file is one kept
        // fragment with its sound.
        KeepOrCut(0, true, 0);
        m_slider.SetCursorTime(m_slider.GetCursorTime());
    } else {
        const std::vector<tagSLIDERMARKER>& saved = action.m_all.markers;
        for (const tagSLIDERMARKER& m : saved)
            ReAddMarker(m);
        for (const tagSLIDERMARKER& m : saved) {
            const int32_t i = m_slider.FindMarkerById(m.id);
            if (i >= 0)
                m_slider.SetMarkerFields(i, nullptr, nullptr, &m.state, nullptr, nullptr);
        }
        if (!saved.empty()) {
            // The end markers are moved to their saved times before the snapshot goes back. An
            // empty snapshot has no front or back, hence the test.
            int32_t first = 0, last = m_slider.GetMarkerCount() - 1;
            m_slider.MoveMarker(&first, saved.front().time);
            m_slider.MoveMarker(&last, saved.back().time);
        }
        // The re-added markers took their marks from the add rules; the saved ones win.
        RestoreMarkers(action.m_all);
    }
    m_slider.Redraw();
    m_slider.SetCursorTime(m_slider.GetCursorTime());
    // The pair is worked out from the cursor and not read from the control, so it runs after both
    // the markers and the cursor are in place.
    SelectPairAroundCursor();
    m_host.UpdateIntervalsInfo(false);
    m_host.UpdateSelectionFields();
}

// ---- Keep, cut, invert, silence ----

void CMarkerCommands::OnKeepSelectedFragment()
{
    const tagSLIDERINTERVAL f = ReadCurrentInterval();
    // A fragment that is already kept returns here, so the history gets no step that changes
    // nothing.
    if (f.stop == -1 || f.kept)
        return;
    PushKeepCut(f.firstMarker, true, f.flags);
}

void CMarkerCommands::OnCutOutSelectedFragment()
{
    const tagSLIDERINTERVAL f = ReadCurrentInterval();
    if (f.stop == -1 || !f.kept)
        return;
    PushKeepCut(f.firstMarker, false, f.flags);
}

void CMarkerCommands::OnCutOutPreviousFragment()
{
    const tagSLIDERINTERVAL f = ReadCurrentInterval();
    // The first fragment has no previous one, and firstMarker is its index, so anything below 1
    // stops here.
    if (f.stop == -1 || f.firstMarker < 1)
        return;
    tagSLIDERINTERVAL prev;
    if (!m_slider.GetInterval(f.firstMarker - 1, prev) || !prev.kept)
        return;
    PushKeepCut(prev.firstMarker, false, prev.flags);
}

void CMarkerCommands::ApplyKeepCutAction(CURActionIntervalKeepCut& action, bool undo)
{
    // Recorded only when the action is done or redone; a snapshot taken on undo would overwrite
    // the state that undo has to bring back.
    if (!undo) {
        SnapshotMarkers(action.m_before);
        action.m_nMarkerMode = m_nMarkerMode;
    }
    const bool keep = undo ? !action.m_bKeep : action.m_bKeep;
    // The fragment is addressed by index, which fits because steps are undone and redone in order.
    // A snapshot, where there is one, then has the last word over the boundary markers as well.
    KeepOrCut(action.m_nFragment, keep, action.m_dwFlags);
    if (undo)
        RestoreMarkers(action.m_before);
    else if (action.HasAfterSnapshot())
        RestoreMarkers(action.m_after);
    m_slider.Redraw();
    m_host.UpdateIntervalsInfo(false);
}

void CMarkerCommands::OnInvertFragments()
{
    RunWithAllMarkers<CURActionIntervalsInvert>();
}

void CMarkerCommands::ApplyInvertAction(CURActionIntervalsInvert& action, bool undo)
{
    if (!undo) {
        m_slider.InvertIntervals();
    } else {
        // Undo puts the saved markers back and does not invert a second time, so their states and
        // flags return exactly as they were.
        m_slider.ClearForReinsert();
        for (const tagSLIDERMARKER& m : action.m_all.markers)
            m_slider.InsertMarker(m);
        RestoreMarkers(action.m_all);
    }
    m_host.UpdateRemoveMarkersState();
    m_host.UpdateIntervalsInfo(false);
    SelectPairAroundCursor();
    m_host.UpdateSelectionFields();
}

void CMarkerCommands::OnSetAudioSilence()
{
    // Right after an open the component may still be asked about the file: the command goes
    // on with its answer, on the fragment under the cursor then.
    m_host.WhenAudioSilenceKnown([this](bool available) {
        if (!available) {
            m_host.WarnAudioSilenceUnsupported();
            return;
        }
        const tagSLIDERINTERVAL f = ReadCurrentInterval();
        if (f.stop == -1)
            return;
        // The action carries the mark and flags from before the change: the silence bit tells
        // whether the command sets or lifts the silence, and undo needs the mark.
        ExecuteAction(PushUndoAction(std::make_unique<CURActionIntervalAudioSilence>(this, f.firstMarker, f.kept, f.flags)));
        m_slider.Redraw();
    });
}

void CMarkerCommands::ApplyAudioSilenceAction(CURActionIntervalAudioSilence& action, bool undo)
{
    // The command is a switch. On a fragment that was silent it lifts the silence and undo sets it
    // again; on one with sound it does the reverse.
    const bool had = (action.m_dwFlags & SLIDER_MARKER_AUDIO_SILENCE) != 0;
    if (had) {
        m_slider.SetAudioSilence(action.m_nFragment, undo ? TRUE : FALSE);
    } else if (!undo) {
        m_slider.SetAudioSilence(action.m_nFragment, TRUE);
    } else {
        m_slider.SetAudioSilence(action.m_nFragment, FALSE);
        // The recorded mark is set again after the silence is lifted, so undo leaves the fragment
        // kept or cut as it was before the command.
        if (action.m_bKept)
            m_slider.KeepInterval(action.m_nFragment);
        else
            m_slider.CutInterval(action.m_nFragment);
        m_slider.Redraw();
    }
    m_host.UpdateIntervalsInfo(false);
}

void CMarkerCommands::ApplyMarkerEditAction(CURActionMarkerEdit& action, bool undo)
{
    // Works from snapshots alone. Without an after-snapshot a forward run leaves the markers as
    // they are and just refreshes the display.
    if (undo)
        RestoreMarkers(action.m_before);
    else if (action.HasAfterSnapshot())
        RestoreMarkers(action.m_after);
    m_slider.Redraw();
    m_host.UpdateIntervalsInfo(false);
}

// ---- Marker mode, selection, key-frame switches ----

void CMarkerCommands::SetMarkersMode(int32_t mode)
{
    m_nMarkerMode = mode;
    if (mode != 0 && mode != 1)
        return;
    m_slider.SetMarkerMode(mode);
    m_host.ShowMarkerMode(mode);
}

void CMarkerCommands::OnMarkersMode(unsigned command)
{
    const int32_t mode = command == ID_MARKERS_MODE_KEEP ? 1 : 0;
    if (command != ID_MARKERS_MODE_CUT && command != ID_MARKERS_MODE_KEEP)
        return;
    // Compared before SetMarkersMode overwrites the old mode. Choosing the current mode again must
    // not invert the fragments, and with nothing open there is nothing to invert.
    const bool changed = mode != m_nMarkerMode;
    SetMarkersMode(mode);
    if (changed && m_host.IsInputOpen())
        OnInvertFragments();
}

void CMarkerCommands::SelectPairAroundCursor()
{
    const int64_t cursor = m_slider.GetCursorTime();
    const int32_t count = m_slider.GetMarkerCount();
    // Takes the first marker strictly after the cursor: with markers at 0, 100 and 200 and the
    // cursor at 100 the pair is (1, 2). With no marker after the cursor, as at 200, the pair stays
    // as it was.
    for (int32_t i = 0; i < count; ++i) {
        tagSLIDERMARKER m;
        if (m_slider.GetMarker(i, m) && m.time > cursor) {
            m_nSelFirst = i == 0 ? 0 : i - 1;
            m_nSelSecond = i;
            return;
        }
    }
}

int32_t CMarkerCommands::MoveMarkerTo(int32_t index, int64_t time)
{
    if (!m_host.IsInputOpen())
        return -1;
    time = std::max<int64_t>(0, m_host.SnapToFrame(time));
    BOOL cursorActive = FALSE;
    m_slider.GetCursorMode(&cursorActive);
    tagSLIDERMARKER m;
    if (cursorActive || !m_slider.GetMarker(index, m))
        return -1;
    // Noted before the move, because MoveMarker may change index.
    const bool wasFirst = index == m_nSelFirst;
    // Pushed without being run: the move itself follows below. The action holds the new time, then
    // the old one, for redo and undo.
    PushUndoAction(std::make_unique<CURActionMarkerMove>(this, m.id, time, m.time));
    m_slider.MoveMarker(&index, time);
    int32_t first = -1, second = -1;
    m_slider.GetSelectedMarkers(&first, &second);
    // A lone marker stays in the slot it had, first or second, unlike in ReadSelectedPair, which
    // moves it to the first.
    if (second >= 0) {
        m_nSelFirst = first;
        m_nSelSecond = second;
    } else if (wasFirst) {
        m_nSelFirst = index;
        m_nSelSecond = -1;
    } else {
        m_nSelFirst = -1;
        m_nSelSecond = index;
    }
    m_host.UpdateIntervalsInfo(false);
    return index;
}

void CMarkerCommands::OnSelectNextMarker(bool next)
{
    m_slider.SelectNextMarker(next ? TRUE : FALSE);
    m_host.ResetJumpBase();
    // Read after the selection has changed, so the player goes to where the control has put the
    // cursor.
    const int64_t cursor = m_slider.GetCursorTime();
    m_host.SeekPlayer(cursor);
    m_slider.SetCursorTime(std::max<int64_t>(0, m_host.SnapToFrame(cursor)));
    m_host.ShowCursorPosition();
    ReadSelectedPair();
    m_host.UpdateIntervalsInfo(false);
    m_host.UpdateRemoveMarkersState();
}

void CMarkerCommands::OnSelectSliderCursor()
{
    // Setting the cursor to its own time makes it the current object again.
    const int64_t cursor = m_slider.GetCursorTime();
    m_slider.SetCursorTime(cursor);
    m_host.ForgetActiveMarker();
    m_host.ResetJumpBase();
    m_host.SeekPlayer(cursor);
    m_host.UpdateRemoveMarkersState();
}

bool CMarkerCommands::CanRemoveMarkers(int64_t mediaDuration)
{
    // Cleared first, so an early return leaves the command disabled: its rule in BindCommands
    // reads this flag.
    m_bRemovable = false;
    int32_t index = -1, kind = 0;
    m_slider.GetCurrentObject(&index, &kind);
    if (m_slider.GetMarkerCount() < 3 || kind < 1 || !m_slider.GetEnabled())
        return false;
    std::vector<tagSLIDERMARKER> selected;
    for (int32_t i = 0; i < m_slider.GetMarkerCount(); ++i) {
        tagSLIDERMARKER m;
        if (m_slider.GetMarker(i, m) && m.selected == 1)
            selected.push_back(m);
    }
    // With a duration of 1000, a single marker selected at 0 or 1000 may not be removed, while one
    // at 400 may. Two selected markers pass even when one of them is at an end.
    m_bRemovable = !(selected.size() == 1 && (selected[0].time == 0 || selected[0].time == mediaDuration));
    return m_bRemovable;
}

void CMarkerCommands::OnKeyFramePositioningSwitched(unsigned command, bool wasChecked)
{
    // Recorded but not run, as the user has already flipped the switch; wasChecked is the state
    // from before that.
    PushUndoAction(std::make_unique<CURActionKeyFrameCheckBox>(this, m_host, command, wasChecked));
}
