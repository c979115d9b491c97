/*
 * Wraps the process-wide Python backend. The engine starts the interpreter lazily, and each
 * variable forwards its reads and writes to a shared core that the backend binds in Python's main
 * module. Every public engine call runs Initialize first, so call order does not matter.
 */
#include "PythonEngine.h"

#include "PythonBackend.h"

#include <QCoreApplication>

// ---------------------------------------------------------------------------
// Variables

TPythonVariable::TPythonVariable(PythonEngine& engine, const QString& name, Accept accept, ChangeHandler onChange)
{
    // The interpreter must be running before the backend creates the core and binds its name in
    // __main__.
    engine.Initialize();
    d = PythonBackend().NewVariable(name, accept, std::move(onChange));
}

TPythonVariable::~TPythonVariable()
{
    // Release unbinds the name and empties d, so a script still holding the object can no longer
    // change the value.
    if (d) PythonBackend().ReleaseVariable(d);
}

QString TPythonVariable::Name() const { return PythonBackend().Name(*d); }
TPyValue TPythonVariable::Value() const { return PythonBackend().Value(*d); }
bool TPythonVariable::HasValue() const { return PythonBackend().HasValue(*d); }
void TPythonVariable::SetValue(const QString& text) { PythonBackend().SetText(*d, text); }
void TPythonVariable::SetValue(long long number) { PythonBackend().SetNumber(*d, number); }
void TPythonVariable::Clear() { PythonBackend().Clear(*d); }

// ---------------------------------------------------------------------------
// Engine

PythonEngine::PythonEngine(const QString& programDir)
    : m_programDir(programDir), m_alive(std::make_shared<int>(0))
{
}

PythonEngine::~PythonEngine() = default;

bool PythonEngine::InterpreterRunning()
{
    return PythonBackend().InterpreterStarted();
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
    // An empty folder falls back to the executable's folder, resolved on first use rather than in
    // the constructor.
    if (m_programDir.isEmpty()) m_programDir = QCoreApplication::applicationDirPath();
    PythonBackend().Initialize(m_programDir);
    m_initialized = true;
}

void PythonEngine::ExecStrings(const QStringList& lines, const QString& fileName)
{
    Initialize();
    // For example, {"a=1","print(a)"} becomes "a=1\nprint(a)\n", and the observer sees exactly the
    // text that runs.
    const QString script = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (m_observer) m_observer(script);
    PythonBackend().Exec(script, fileName);
}

QString PythonEngine::Repr(const QString& text)
{
    Initialize();
    return PythonBackend().Repr(text);
}

TPyValue PythonEngine::Eval(const QString& expression)
{
    Initialize();
    return PythonBackend().Eval(expression);
}

QStringList PythonEngine::SysPath()
{
    Initialize();
    return PythonBackend().SysPath();
}
