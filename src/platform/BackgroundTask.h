#pragma once
// Work that runs off the window's thread while that thread keeps its event
// loop going (repaints, timers, a progress window with "Cancel"). The work
// looks at its TaskControl between steps and leaves with TaskCancelled once
// the user cancelled; an outside program it runs is stopped at once.

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

// The work stopped because the user cancelled it.
class TaskCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

class TaskControl {
public:
    // From any thread (the progress window's "Cancel").
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }
    // Raises TaskCancelled once cancelled; the work calls it between steps.
    void Check() const
    {
        if (m_cancelled) throw TaskCancelled();
    }
    // What the work is doing now, for the progress window.
    void SetStage(const QString& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stage = text;
    }
    QString Stage() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stage;
    }

private:
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_mutex;
    QString m_stage;
};

// What the user sees of the work while it runs (the window's thread only).
class ITaskProgress {
public:
    virtual ~ITaskProgress() = default;
    // The work starts; the progress offers to cancel `control`.
    virtual void Begin(TaskControl& control) = 0;
    // The work's stage changed.
    virtual void ShowStage(const QString& stage) = 0;
    // The work has ended (finished, failed or cancelled).
    virtual void End() = 0;
};

// Runs work(control) on a thread of its own and returns once it has ended,
// running the calling thread's event loop meanwhile; `progress` (may be
// null) is shown all the while. The work's exception is raised here again,
// TaskCancelled when it stopped on a cancel.
void RunOffThread(const std::function<void(TaskControl&)>& work, TaskControl& control, ITaskProgress* progress);
