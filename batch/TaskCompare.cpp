/*
 * Compares task records field by field, from the whole timeline down through its groups to their
 * tasks, tracks and clips. Each level tests its own plain fields first and passes its lists to
 * AllEqual, which calls the IsEqual overload for the element type. Order counts: the same clips in
 * another order are not equal. A field added to one of these records takes no part until it is
 * named here.
 */
#include "TaskCompare.h"

#include <algorithm>

namespace {

template <class T>
bool AllEqual(const std::vector<T>& a, const std::vector<T>& b)
{
    // The sizes must be tested first, because this form of std::equal reads as many elements from
    // b as a holds. Two empty lists are equal.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const T& x, const T& y) { return IsEqual(x, y); });
}

}  // namespace

bool IsEqual(const QVL_TimeLineTask& a, const QVL_TimeLineTask& b)
{
    return a.type == b.type && a.value == b.value && a.time_format == b.time_format;
}

bool IsEqual(const QVL_TimeLineClip& a, const QVL_TimeLineClip& b)
{
    return a.start == b.start && a.stop == b.stop && a.time_format == b.time_format && a.flags == b.flags &&
           a.video == b.video && a.audio == b.audio && a.text == b.text && a.accuracy == b.accuracy &&
           a.compatibility == b.compatibility && a.src == b.src && a.index == b.index;
}

bool IsEqual(const QVL_TimeLineTrack& a, const QVL_TimeLineTrack& b)
{
    return a.video == b.video && a.audio == b.audio && a.accuracy == b.accuracy && a.flags == b.flags &&
           a.compatibility == b.compatibility && AllEqual(a.clips, b.clips);
}

bool IsEqual(const QVL_TimeLineGroup& a, const QVL_TimeLineGroup& b)
{
    return a.output == b.output && a.outmask == b.outmask && a.outdir == b.outdir && a.out_type == b.out_type &&
           a.compatibility == b.compatibility && AllEqual(a.tasks, b.tasks) && AllEqual(a.tracks, b.tracks);
}

bool IsEqual(const QVL_TimeLine& a, const QVL_TimeLine& b)
{
    return AllEqual(a.groups, b.groups);
}
