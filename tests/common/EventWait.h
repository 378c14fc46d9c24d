#pragma once
// Runs the event loop until done() holds or the time is up; true when it held.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <class Done>
bool WaitForEvents(Done done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
