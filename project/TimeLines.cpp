#include "TimeLines.h"

namespace {

// A negative count from a caller allocates nothing rather than wrapping to a huge size.
size_t CountOf(int32_t n)
{
    return n > 0 ? static_cast<size_t>(n) : 0;
}

} // namespace

void QVL_TimeLineTrack::AllocClips(int32_t n)
{
    clips.clear();
    clips.resize(CountOf(n));
}

void QVL_TimeLineGroup::AllocTasks(int32_t n)
{
    tasks.clear();
    tasks.resize(CountOf(n));
}

void QVL_TimeLineGroup::AllocTracks(int32_t n)
{
    tracks.clear();
    tracks.resize(CountOf(n));
}

void QVL_MediaList::AllocItems(int32_t n)
{
    items.clear();
    items.resize(CountOf(n));
}

void QVL_TimeLineView::AllocMarkers(int32_t n)
{
    markers.clear();
    markers.resize(CountOf(n));
}

void QVL_TimeLine::AddGroup(const QVL_TimeLineGroup& group)
{
    // Copy first: push_back may reallocate and invalidate a reference into our own array.
    QVL_TimeLineGroup copy = group;
    groups.push_back(std::move(copy));
}
