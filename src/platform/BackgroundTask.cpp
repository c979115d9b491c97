#include "BackgroundTask.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <memory>

void RunOffThread(const std::function<void(TaskControl&)>& work, TaskControl& control, ITaskProgress* progress)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(control);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // The stage is read here, in the window's thread, which owns the progress.
    QString shown;
    QTimer stage;
    stage.setInterval(100);
    QObject::connect(&stage, &QTimer::timeout, &loop, [&] {
        const QString now = control.Stage();
        if (progress && now != shown) progress->ShowStage(now);
        shown = now;
    });
    if (progress) {
        progress->Begin(control);
        shown = control.Stage();
        progress->ShowStage(shown);
    }
    stage.start();
    thread->start();
    // The thread may end before the loop runs; its queued notice still comes.
    loop.exec(QEventLoop::AllEvents);
    thread->wait();
    stage.stop();
    if (progress) progress->End();
    if (failure) std::rethrow_exception(failure);
}
