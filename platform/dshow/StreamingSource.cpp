/*
 * Keeps the start, stop and last-delivered positions of a source that streams from its own
 * threads, and ties those threads to the filter's state. Pause starts them, Stop ends them and
 * saves the point reached, and SetPositions changes the range, going through RestartStreaming when
 * a running source gets a new start. Derived classes supply the threads, and m_filterLock guards
 * the range but is not held here while they start or stop.
 */
#include "StreamingSource.h"

#include <algorithm>

HRESULT CStreamingSource::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFileSourceFilter) {
        *ppv = static_cast<IFileSourceFilter*>(this);
    } else if (riid == IID_IMediaSeeking) {
        *ppv = static_cast<IMediaSeeking*>(this);
    } else {
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
}

HRESULT CStreamingSource::Pause()
{
    // Read before the base class changes the state: going from running to paused must not start
    // the threads a second time.
    const bool wasStopped = IsStopped();
    const HRESULT hr = CBaseFilter::Pause();
    if (SUCCEEDED(hr) && wasStopped)
        StartStreaming();
    return hr;
}

HRESULT CStreamingSource::Stop()
{
    // Comes before the lock is taken, so a streaming thread that needs m_filterLock can still
    // finish while it is being joined.
    StopStreaming();
    {
        CAutoLock lock(m_filterLock);
        // The next start resumes where delivery stopped.
        if (m_State != State_Stopped) {
            const REFERENCE_TIME last = m_rtLastDelivered.load();
            // Only a point strictly inside the range is kept. With a range of 0 to 100, stopping
            // at 40 resumes at 40, but stopping at 100 leaves the start at 0, so the next start
            // plays the range again.
            if (last > m_rtStart && last < m_rtStop)
                m_rtStart = last;
        }
    }
    return CBaseFilter::Stop();
}

HRESULT CStreamingSource::GetCapabilities(DWORD* p)
{
    if (!p)
        return E_POINTER;
    *p = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards
        | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}

HRESULT CStreamingSource::GetDuration(LONGLONG* p)
{
    if (!p)
        return E_POINTER;
    CAutoLock lock(m_filterLock);
    *p = m_rtDuration;
    return Loaded() ? S_OK : E_UNEXPECTED;
}

HRESULT CStreamingSource::GetStopPosition(LONGLONG* p)
{
    if (!p)
        return E_POINTER;
    CAutoLock lock(m_filterLock);
    *p = m_rtStop;
    return S_OK;
}

HRESULT CStreamingSource::GetCurrentPosition(LONGLONG* p)
{
    if (!p)
        return E_POINTER;
    // While stopped, the position is where the next start begins; otherwise it is the last time
    // delivered.
    CAutoLock lock(m_filterLock);
    *p = IsStopped() ? m_rtStart : m_rtLastDelivered.load();
    return S_OK;
}

HRESULT CStreamingSource::SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf)
{
    const DWORD cpos = cf & AM_SEEKING_PositioningBitsMask;
    const DWORD spos = sf & AM_SEEKING_PositioningBitsMask;
    if ((cpos != AM_SEEKING_NoPositioning && !c) || (spos != AM_SEEKING_NoPositioning && !s))
        return E_POINTER;
    if (!Loaded())
        return E_UNEXPECTED;
    REFERENCE_TIME start, stop;
    {
        CAutoLock lock(m_filterLock);
        start = m_rtStart;
        stop = m_rtStop;
        // A relative start counts from the current position, a relative stop from the old stop,
        // and an incremental stop from the new start. At 30 s, a relative start of +10 s gives 40
        // s, and an incremental stop of 5 s then gives 45 s.
        const REFERENCE_TIME current = IsStopped() ? m_rtStart : m_rtLastDelivered.load();
        if (cpos == AM_SEEKING_AbsolutePositioning)
            start = *c;
        else if (cpos == AM_SEEKING_RelativePositioning)
            start = current + *c;
        if (spos == AM_SEEKING_AbsolutePositioning)
            stop = *s;
        else if (spos == AM_SEEKING_RelativePositioning)
            stop = stop + *s;
        else if (spos == AM_SEEKING_IncrementalPositioning)
            stop = start + *s;
        // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
        start = std::clamp<REFERENCE_TIME>(start, 0, std::max<REFERENCE_TIME>(m_rtDuration, 0));
        // A stop of 0 or less, or past the end, means the end: with a length of 100 s, both 0 and
        // 130 s become 100 s.
        if (stop <= 0 || stop > m_rtDuration)
            stop = m_rtDuration;
    }
    // Takes the lock itself, because RestartStreaming must be called without it and runs this
    // between stopping and starting delivery. The times returned to the caller are the clamped
    // ones.
    const auto reposition = [&] {
        CAutoLock lock(m_filterLock);
        m_rtStart = start;
        m_rtStop = stop;
        m_rtLastDelivered = start;
        if (c && (cf & AM_SEEKING_ReturnTime))
            *c = start;
        if (s && (sf & AM_SEEKING_ReturnTime))
            *s = stop;
    };
    if (!IsStopped() && cpos != AM_SEEKING_NoPositioning)
        RestartStreaming(reposition);
    else
        reposition();
    return S_OK;
}

HRESULT CStreamingSource::GetAvailable(LONGLONG* e, LONGLONG* l)
{
    CAutoLock lock(m_filterLock);
    if (e)
        *e = 0;
    if (l)
        *l = m_rtDuration;
    return S_OK;
}
