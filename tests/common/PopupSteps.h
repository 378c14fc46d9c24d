#pragma once
// Acts inside the event loop that a pop-up menu runs while it is open. Each step waits until
// its condition holds (a menu shown, another item open) and then acts, the way a user reacts
// to what appears. The conditions are looked at after the events the application delivers,
// never on a clock. A bound of some seconds only closes the menus of a script that stalled, so
// that a fault fails the test instead of hanging it.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class PopupSteps : public QObject {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit PopupSteps(std::vector<Step> steps, int boundMs = 10000) : m_steps(std::move(steps))
    {
        qApp->installEventFilter(this);
        m_bound.setSingleShot(true);
        QObject::connect(&m_bound, &QTimer::timeout, this, [this] {
            m_stalled = true;
            CloseMenus();
        });
        m_bound.start(boundMs);
    }
    ~PopupSteps() override { qApp->removeEventFilter(this); }

    bool Done() const { return m_next >= m_steps.size(); }
    // The step that never became ready, when the bound closed the menus.
    bool Stalled() const { return m_stalled; }
    size_t StepsTaken() const { return m_next; }

    static void CloseMenus()
    {
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Our own queued checks would otherwise start the next one for ever.
        if (watched != this && e->type() != QEvent::MetaCall)
            Schedule();
        return false;
    }

private:
    // After the event at hand and whatever it posted: the state has settled when the check runs.
    void Schedule()
    {
        if (m_scheduled || Done() || m_stalled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(this, [this] {
            m_scheduled = false;
            Advance();
        }, Qt::QueuedConnection);
    }
    void Advance()
    {
        if (Done() || m_stalled || !m_steps[m_next].ready())
            return;
        const std::function<void()> act = m_steps[m_next++].act;
        act();
        if (Done())
            m_bound.stop();
        Schedule();
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_scheduled = false;
    bool m_stalled = false;
    QTimer m_bound;
};
