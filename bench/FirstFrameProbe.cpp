// Loaded into a Qt program with LD_PRELOAD by the start-up benchmark. When
// the program's main window has its first frame on screen, it writes the
// monotonic clock (nanoseconds) to the file CVX_FIRST_FRAME_FILE names and
// ends the process at once: the program itself is measured unchanged, and
// nothing after its first frame counts.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

namespace {

[[noreturn]] void ReportAndEnd()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    if (const char* name = std::getenv("CVX_FIRST_FRAME_FILE")) {
        if (FILE* f = std::fopen(name, "w")) {
            std::fprintf(f, "%lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
            std::fclose(f);
        }
    }
    _exit(0);
}

bool IsMainWindowOf(const QObject* window)
{
    // A box shown before the main window (a wizard, a message) is not the
    // main window's frame.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return qobject_cast<QMainWindow*>(w) != nullptr;
    return false;
}

class Probe : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || !watched->isWindowType()) return false;
        if (!static_cast<QWindow*>(watched)->isExposed() || !IsMainWindowOf(watched)) return false;
        // The window paints its first frame and hands it to the window
        // system while it handles its first exposure: let it, then stop.
        QCoreApplication::instance()->removeEventFilter(this);
        watched->event(event);
        ReportAndEnd();
    }
};

void Install() { QCoreApplication::instance()->installEventFilter(new Probe); }

// Runs when the program constructs its application object.
const bool g_registered = (qAddPreRoutine(Install), true);

}  // namespace
