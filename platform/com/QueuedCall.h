#pragma once
// The one way a worker hands a call to another thread's event loop: fn runs on receiver's thread,
// and is dropped unrun if receiver goes first.
//
// Qt's event queue orders the poster's writes before the call, but Qt is not built with
// ThreadSanitizer, so the call carries that order itself: each move of the call releases, running
// or freeing it acquires. The last move is into the queued event, so everything the poster wrote,
// the call's own captures included, is ordered before the receiver reads it.
#include <QMetaObject>
#include <QObject>

#include <utility>

#include "platform/com/TsanAnnotations.h"

template <class F>
class CQueuedCall {
public:
    explicit CQueuedCall(F fn) : m_fn(std::move(fn)) { VANTOREL_TSAN_RELEASE(this); }
    CQueuedCall(CQueuedCall&& other) noexcept : m_fn(std::move(other.m_fn)) { VANTOREL_TSAN_RELEASE(this); }
    CQueuedCall(const CQueuedCall&) = delete;
    CQueuedCall& operator=(const CQueuedCall&) = delete;
    CQueuedCall& operator=(CQueuedCall&&) = delete;
    // A call dropped unrun, or freed by the poster after it ran.
    ~CQueuedCall() { VANTOREL_TSAN_ACQUIRE(this); }

    // Qt frees the call on whichever thread lets go of it last, the poster's too: what the run
    // read and wrote is released for that thread's acquire in the destructor.
    void operator()()
    {
        VANTOREL_TSAN_ACQUIRE(this);
        m_fn();
        VANTOREL_TSAN_RELEASE(this);
    }

private:
    F m_fn;
};

template <class F>
void PostQueuedCall(QObject* receiver, F fn)
{
    QMetaObject::invokeMethod(receiver, CQueuedCall<F>(std::move(fn)), Qt::QueuedConnection);
}
