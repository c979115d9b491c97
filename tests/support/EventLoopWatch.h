#pragma once
// How long this thread's event loop was held up: a 20 ms timer notes the
// longest gap between two of its runs while the watch lives. A window whose
// thread waits for something shows that as a gap of the same length.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

class EventLoopWatch {
public:
    EventLoopWatch()
    {
        m_clock.start();
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_maxGap = std::max(m_maxGap, now - m_last);
            m_last = now;
        });
        m_tick.start(20);
    }
    // The longest gap so far, the time since the last run included.
    qint64 MaxGapMs() const { return std::max(m_maxGap, m_clock.elapsed() - m_last); }

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
};

// Runs the event loop until done() holds or maxMs have passed; done() as it
// stands at the end.
inline bool RunEventsUntil(const std::function<bool()>& done, int maxMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() >= maxMs) loop.quit();
    });
    poll.start(10);
    if (!done()) loop.exec();
    return done();
}
