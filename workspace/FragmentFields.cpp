/*
 * Keeps the two fragment time fields, the info label and the remove command in step with the
 * slider. UpdateIntervalsInfo() works from the interval under the cursor, the selection, drag and
 * drop methods mainly from the selected marker pair; they write the same two fields, so the latest
 * call decides what is seen. Marker times pass through MarkerTime() before they are shown. The
 * slider, menus and marker commands are held by reference and must outlive this object, while the
 * controls arrive later through SetControls() and may be null.
 */
#include "FragmentFields.h"

#include <QApplication>
#include <QWidget>

#include <tuple>

#include "FrameTimes.h"
#include "MarkerCommands.h"
#include "ViewMenus.h"
#include "ViewOpenedFile.h"
#include "WorkspaceCommands.h"
#include "platform/win/Wnd.h"
#include "components/slider/SliderRecords.h"
#include "controls/SkinButton.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResourcesEdits.h"

namespace {

constexpr unsigned kRemoveMarkersItem = ID_REMOVE_MARKERS;

}  // namespace

CFragmentFields::CFragmentFields(QWidget& view, const CViewOpenedFile& openedFile, const CViewMenus& menus,
                                 IQVLSliderCtrl& slider, CMarkerCommands& markers, CFrameTimes& frames,
                                 std::function<bool()> isPlaying)
    : m_view(view), m_openedFile(openedFile), m_menus(menus), m_slider(slider), m_markers(markers), m_frames(frames),
      m_isPlaying(std::move(isPlaying))
{
}

// The marker index matters because a time alone can be ambiguous: if a fragment from 10 to 20 is
// collapsed, both its markers stand at 10 on the timeline, and only their records tell 10 from 20.
// The record counts only while it maps to the given time. For an index out of range, or a dragged
// marker whose record is elsewhere, the slider converts the time itself.
int64_t CFragmentFields::MarkerTime(int32_t marker, int64_t timelineTime)
{
    // The markers' own record is on the full axis, where collapsed fragments keep their length.
    const std::vector<QVL_TimeLineMarker> markers = m_slider.GetMarkers();
    if (marker >= 0 && size_t(marker) < markers.size() && m_slider.FullToTimeline(markers[size_t(marker)].time) == timelineTime)
        return markers[size_t(marker)].time;
    return m_slider.GetSourcePlace(timelineTime).full;
}

void CFragmentFields::ClearTexts()
{
    if (CSkinStatic* label = m_controls.info) {
        label->SetText(QString());
        label->SetTooltipText(QString());
    }
}

UINT CFragmentFields::GetTimeFieldBitmap(int32_t m, bool startField)
{
    tagSLIDERMARKER marker, before;
    // The flag sits on the marker that opens a collapsed fragment, so marker m touches one if it
    // carries the flag or if the marker before it does. This is decided before the marker's kind
    // is looked at.
    const bool collapsed = (m_slider.GetMarker(m, marker) && (marker.flags & SLIDER_MARKER_COLLAPSED)) ||
                           (m > 0 && m_slider.GetMarker(m - 1, before) && (before.flags & SLIDER_MARKER_COLLAPSED));
    if (collapsed)
        return startField ? IDB_FRAGMENT_COLLAPSED_START : IDB_FRAGMENT_COLLAPSED_STOP;
    const int32_t last = m_slider.GetMarkerCount() - 1;
    // A boundary marker the user placed as a begin or end marker is no edge of the timeline.
    auto placed = [&](int32_t i) {
        tagSLIDERMARKER r;
        return m_slider.GetMarker(i, r) && (r.flags & SLIDER_MARKER_BEGIN_END);
    };
    // With five markers, 0 and 4 are edges unless they carry the begin or end flag, and 1 to 3 are
    // not.
    const bool edge = !((m != 0 || placed(0)) && (m != last || placed(last)));
    // A marker closes one fragment and opens the next, so each kind gives opposite looks to the
    // two fields: kind 0 is kept as a start and cut as a stop, kind 1 the reverse.
    switch (m_slider.GetMarkerKind(m)) {
    case 0:
        return startField ? (edge ? IDB_FRAGMENT_KEPT_START_EDGE : IDB_FRAGMENT_KEPT_START)
                          : (edge ? IDB_FRAGMENT_CUT_STOP_EDGE : IDB_FRAGMENT_CUT_STOP);
    case 1:
        return startField ? (edge ? IDB_FRAGMENT_CUT_START_EDGE : IDB_FRAGMENT_CUT_START)
                          : (edge ? IDB_FRAGMENT_KEPT_STOP_EDGE : IDB_FRAGMENT_KEPT_STOP);
    default:
        return 0;
    }
}

void CFragmentFields::SetBackgrounds(int32_t startMarker, int32_t stopMarker)
{
    // A field whose marker bounds no kept fragment keeps the plain time field's look.
    for (const auto& [field, marker, isStart] : {std::tuple {m_controls.fields.fragmentStart.data(), startMarker, true},
                                                 std::tuple {m_controls.fields.fragmentEnd.data(), stopMarker, false}})
        if (field) {
            const UINT bitmap = GetTimeFieldBitmap(marker, isStart);
            field->SetBkBitmap(bitmap ? bitmap : IDB_TIME_FIELD_BACK);
        }
}

void CFragmentFields::UpdateIntervalsInfo(bool force)
{
    CSkinEditFramesEx* start = m_controls.fields.fragmentStart;
    CSkinEditFramesEx* stop = m_controls.fields.fragmentEnd;
    if (!start || !stop)
        return;
    tagSLIDERINTERVAL f;
    // A stop of -1 means there is no interval to show, and the code below tests for it.
    m_slider.GetCurrentInterval(f);
    int32_t first = -1, second = -1;
    m_slider.GetSelectedMarkers(&first, &second);
    // A lone selected marker is moved into first, so from here on first == -1 means no selection
    // and second >= 0 means a pair. For example, -1 and 3 become 3 and -1.
    if (first < 0) {
        first = second;
        second = -1;
    }
    if (f.stop != -1) {
        // The fields name the source's times, as the picture does: a collapsed fragment has no
        // length on the timeline, but its markers keep their own times.
        f.start = m_frames.CorrectTime(MarkerTime(f.firstMarker, f.start));
        // The ends of an interval are neighbouring markers, so its stop belongs to firstMarker +
        // 1.
        f.stop = m_frames.CorrectTime(MarkerTime(f.firstMarker + 1, f.stop));
    }
    tagSLIDERMARKER before, last;
    // These flags also guard the records: before and last may be read only where their lookup
    // succeeded.
    const bool haveBefore = first > 0 && m_slider.GetMarker(first - 1, before);
    const bool haveLast = second > 0 && m_slider.GetMarker(second, last);

    if (f.stop == -1) {
        tagSLIDERMARKER only;
        // Without an interval, a pair or an empty selection zeroes both fields. A lone marker puts
        // its time in the stop field, locks that field and leaves the start field as it is.
        if (second >= 0 || first == -1) {
            start->SetTime(0, force);
            stop->SetTime(0, force);
        } else if (m_slider.GetMarker(first, only)) {
            stop->SetTime(MarkerTime(first, only.time), force);
            stop->SetReadOnlyMode(TRUE);
        }
        ClearTexts();
        return;
    }
    start->SetTime(f.start, force);
    stop->SetTime(f.stop, force);
    SetBackgrounds(f.firstMarker, f.firstMarker + 1);
    if (f.flags & SLIDER_MARKER_COLLAPSED) {
        start->SetReadOnlyMode(TRUE);
        stop->SetReadOnlyMode(TRUE);
    } else if (!m_isPlaying()) {
        // The start field is locked when the marker before the first selected one opens a
        // collapsed fragment, the stop field when the second selected marker does. While playing,
        // neither mode is touched unless the shown fragment is itself collapsed.
        start->SetReadOnlyMode(haveBefore && before.valid == 1 && (before.flags & SLIDER_MARKER_COLLAPSED) ? TRUE : FALSE);
        stop->SetReadOnlyMode(haveLast && last.valid == 1 && (last.flags & SLIDER_MARKER_COLLAPSED) ? TRUE : FALSE);
    }
    // The lines read the fields' text back, so both SetTime calls must come first.
    const QString lines[] = {
        Lang("spl_from", "from") + QLatin1Char('\t') + start->GetText(),
        Lang("spl_to", "to") + QLatin1Char('\t') + stop->GetText(),
        f.kept ? Lang("spl_keep", "keep") : Lang("spl_cut_out", "cut out"),
    };
    if (CSkinStatic* label = m_controls.info) {
        label->SetText(lines[0] + QStringLiteral("\r\n") + lines[1] + QStringLiteral("\r\n") + lines[2]);
        QString tip = lines[0] + QLatin1Char(' ') + lines[1] + QLatin1Char(' ') + lines[2];
        // replace() changes tip in place; the tabs that part word and time in the label become
        // spaces in the tooltip.
        label->SetTooltipText(tip.replace(QLatin1Char('\t'), QLatin1Char(' ')));
    }
    start->update();
    stop->update();
}

void CFragmentFields::UpdateSelectionFields()
{
    if (m_openedFile.GetInputFileName().isEmpty())
        return;
    int32_t first = -1, second = -1;
    m_markers.GetSelectedPair(first, second);
    const int32_t count = m_slider.GetMarkerCount();
    // -1 stands for no marker. With four markers, -1 to 3 pass; anything else does not fit the
    // slider's present markers, and the fields stay as they are.
    if (first < -1 || second < -1 || first >= count || second >= count)
        return;
    CSkinEditFramesEx* start = m_controls.fields.fragmentStart;
    CSkinEditFramesEx* stop = m_controls.fields.fragmentEnd;
    CSkinEditFramesEx* position = m_controls.fields.position;
    if (!start || !stop)
        return;
    // While the position field is read-only (playing) the fields keep their modes.
    const bool setModes = !position || !position->IsReadOnlyMode();
    auto modes = [&](bool startReadOnly, bool stopReadOnly) {
        if (!setModes)
            return;
        start->SetReadOnlyMode(startReadOnly ? TRUE : FALSE);
        stop->SetReadOnlyMode(stopReadOnly ? TRUE : FALSE);
    };
    QWidget* focus = QApplication::focusWidget();
    // Focus moves only if it is in this field or in a child of it; a user typing elsewhere is not
    // disturbed.
    auto giveBackFocus = [&](CSkinEditFramesEx* field) {
        if (focus && (focus == field || field->isAncestorOf(focus)))
            m_view.setFocus(Qt::OtherFocusReason);
    };
    tagSLIDERMARKER a, b;
    if (first < 0) {
        // No pair: the fields go on showing the fragment under the cursor, not a time nobody set.
        modes(true, true);
        giveBackFocus(start);
    } else if (second < 0) {
        // For a lone marker both fields show its time, but only the start field can be typed in.
        if (!m_slider.GetMarker(first, a))
            return;
        start->SetTime(MarkerTime(first, a.time), TRUE);
        stop->SetTime(MarkerTime(first, a.time), TRUE);
        modes(false, true);
        giveBackFocus(stop);
    } else {
        // Both records are fetched before anything is written, so a failed lookup cannot leave the
        // fields half updated.
        if (!m_slider.GetMarker(first, a) || !m_slider.GetMarker(second, b))
            return;
        start->SetTime(MarkerTime(first, a.time), TRUE);
        stop->SetTime(MarkerTime(second, b.time), TRUE);
        const int32_t zero = 0, one = 1;
        // Each marker is written, not just the pair, so one marked by an earlier selection goes
        // back to 0. With four markers and the pair 1 and 2, the values are 0, 1, 1, 0.
        for (int32_t i = 0; i < count; ++i)
            m_slider.SetMarkerFields(i, nullptr, nullptr, i == first || i == second ? &one : &zero, nullptr, nullptr);
        m_slider.Redraw();
        modes(false, false);
    }
    start->update();
    stop->update();
}

void CFragmentFields::ShowDraggedMarker(int32_t marker, int64_t time)
{
    if (m_openedFile.GetInputFileName().isEmpty())
        return;
    int32_t first = -1, second = -1;
    m_markers.GetSelectedPair(first, second);
    CSkinEditFramesEx* start = m_controls.fields.fragmentStart;
    CSkinEditFramesEx* stop = m_controls.fields.fragmentEnd;
    if (!start || !stop)
        return;
    // With a whole pair, a dragged marker that belongs to neither end changes nothing.
    if (second < 0) {
        // The modes change only while the stop field is still editable, so further mouse moves do
        // not set them again.
        if (!stop->IsReadOnlyMode()) {
            stop->SetReadOnlyMode(TRUE);
            start->SetReadOnlyMode(FALSE);
        }
        SetBackgrounds(marker, marker);
        start->SetTime(MarkerTime(marker, time), TRUE);
        stop->SetTime(MarkerTime(marker, time), TRUE);
    } else if (marker == first) {
        start->SetTime(MarkerTime(marker, time), TRUE);
    } else if (marker == second) {
        stop->SetTime(MarkerTime(marker, time), TRUE);
    }
}

void CFragmentFields::ShowDroppedMarker(int32_t marker)
{
    if (m_openedFile.GetInputFileName().isEmpty())
        return;
    int32_t first = -1, second = -1;
    m_markers.GetSelectedPair(first, second);
    // A dropped marker of a collapsed cut is not typed at: the cut keeps its times.
    tagSLIDERMARKER dropped;
    CSkinEditFramesEx* position = m_controls.fields.position;
    CSkinEditFramesEx* start = m_controls.fields.fragmentStart;
    CSkinEditFramesEx* stop = m_controls.fields.fragmentEnd;
    // While playing (the position field read-only) the fields keep their modes.
    if (start && stop && (!position || !position->IsReadOnlyMode()) && m_slider.GetMarker(marker, dropped) &&
        (dropped.flags & SLIDER_MARKER_COLLAPSED)) {
        // This only locks: dropping a marker without the flag does not make the fields editable
        // again.
        start->SetReadOnlyMode(TRUE);
        stop->SetReadOnlyMode(TRUE);
    }
    tagSLIDERINTERVAL f;
    m_slider.GetCurrentInterval(f);
    // A fragment under the cursor gives the fields its own backgrounds.
    if (second < 0 && f.stop == -1)
        SetBackgrounds(marker, marker);
}

void CFragmentFields::UpdateRemoveMarkersState(int64_t mediaDuration)
{
    // One answer drives both button and menu item, so they cannot disagree; the menu item is set
    // even without a button.
    const bool enable = m_markers.CanRemoveMarkers(mediaDuration);
    if (CWnd* button = m_controls.removeMarkers)
        button->setEnabled(enable);
    m_menus.EnableMenuItem(kEditMenu, kRemoveMarkersItem, enable);
}
