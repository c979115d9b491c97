// The engine's side in the program: it loads the Python module the first
// time an engine starts and hands every call to it (PythonBackend.h).
#include "PythonEngine.h"

#include "ProgramModule.h"
#include "PythonBackend.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace {

std::mutex g_loadMutex;
std::atomic<IPythonBackend*> g_backend{nullptr};

// Loads the module once; it stays for the process's lifetime, as the
// interpreter does.
IPythonBackend& Backend()
{
    if (IPythonBackend* b = g_backend.load()) return *b;
    std::lock_guard<std::mutex> lock(g_loadMutex);
    if (IPythonBackend* b = g_backend.load()) return *b;
    IPythonBackend* b = nullptr;
    try {
        // Global: the interpreter's own extension modules (the standard
        // library's compiled part) take its functions from there.
        auto entry = reinterpret_cast<IPythonBackend* (*)()>(
            LoadProgramModule(CVX_PYTHON_MODULE_FILE, CVX_PYTHON_BACKEND_ENTRY, true));
        b = entry();
    } catch (const std::exception& e) {
        throw EPythonError(QStringLiteral("RuntimeError"), QString::fromUtf8(e.what()), QString(), false);
    }
    g_backend.store(b);
    return *b;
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
