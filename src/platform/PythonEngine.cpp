// The engine's side in the program: it loads the Python module the first
// time an engine starts and hands every call to it (PythonBackend.h).
#include "PythonEngine.h"

#include "PythonBackend.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

#include <dlfcn.h>

namespace {

std::mutex g_loadMutex;
std::atomic<IPythonBackend*> g_backend{nullptr};

// The running program's folder, also without an application object.
QString ExecutableDir() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

// Loads the module once; it stays for the process's lifetime, as the
// interpreter does.
IPythonBackend& Backend()
{
    if (IPythonBackend* b = g_backend.load()) return *b;
    std::lock_guard<std::mutex> lock(g_loadMutex);
    if (IPythonBackend* b = g_backend.load()) return *b;
    QStringList reasons;
    // Beside the executable first, then wherever the loader looks.
    for (const QString& file : {ExecutableDir() + QStringLiteral("/" CVX_PYTHON_MODULE_FILE),
                                QStringLiteral(CVX_PYTHON_MODULE_FILE)}) {
        // Global: the interpreter's own extension modules (the standard
        // library's compiled part) take its functions from there.
        void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) {
            if (const char* e = dlerror()) reasons << QString::fromLocal8Bit(e);
            continue;
        }
        auto entry = reinterpret_cast<IPythonBackend* (*)()>(dlsym(handle, CVX_PYTHON_BACKEND_ENTRY));
        IPythonBackend* b = entry ? entry() : nullptr;
        if (!b) {
            reasons << file + QStringLiteral(": not the program's Python module");
            continue;
        }
        g_backend.store(b);
        return *b;
    }
    throw EPythonError(QStringLiteral("RuntimeError"),
                       QStringLiteral("The Python module could not be loaded: ") + reasons.join(QStringLiteral("; ")),
                       QString(), false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Variables

TPythonVariable::TPythonVariable(PythonEngine& engine, const QString& name, Accept accept, ChangeHandler onChange)
{
    engine.Initialize();
    d = Backend().NewVariable(name, accept, std::move(onChange));
}

TPythonVariable::~TPythonVariable()
{
    // A core exists only once the module is loaded.
    if (d) Backend().ReleaseVariable(d);
}

QString TPythonVariable::Name() const { return Backend().Name(*d); }
TPyValue TPythonVariable::Value() const { return Backend().Value(*d); }
bool TPythonVariable::HasValue() const { return Backend().HasValue(*d); }
void TPythonVariable::SetValue(const QString& text) { Backend().SetText(*d, text); }
void TPythonVariable::SetValue(long long number) { Backend().SetNumber(*d, number); }
void TPythonVariable::Clear() { Backend().Clear(*d); }

// ---------------------------------------------------------------------------
// Engine

PythonEngine::PythonEngine(const QString& programDir)
    : m_programDir(programDir), m_alive(std::make_shared<int>(0))
{
}

PythonEngine::~PythonEngine() = default;

bool PythonEngine::InterpreterRunning()
{
    IPythonBackend* b = g_backend.load();
    return b && b->InterpreterStarted();
}

PythonEngine& PythonEngine::Shared()
{
    // Never destroyed: the interpreter outlives every static object.
    static PythonEngine* engine = new PythonEngine();
    return *engine;
}

void PythonEngine::Initialize()
{
    if (m_initialized) return;
    if (m_programDir.isEmpty()) m_programDir = QCoreApplication::applicationDirPath();
    Backend().Initialize(m_programDir);
    m_initialized = true;
}

void PythonEngine::ExecStrings(const QStringList& lines, const QString& fileName)
{
    Initialize();
    const QString script = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (m_observer) m_observer(script);
    Backend().Exec(script, fileName);
}

QString PythonEngine::Repr(const QString& text)
{
    Initialize();
    return Backend().Repr(text);
}

TPyValue PythonEngine::Eval(const QString& expression)
{
    Initialize();
    return Backend().Eval(expression);
}

QStringList PythonEngine::SysPath()
{
    Initialize();
    return Backend().SysPath();
}
