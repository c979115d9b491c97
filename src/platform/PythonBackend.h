#pragma once
// Between the Python engine and the module that embeds the interpreter.
//
// The program links no Python itself: the interpreter and its library come
// with a module of their own (libcvx_python.so beside the executable) that
// the engine loads the first time it starts. A program that never runs a
// script, and a program until its first script, pay nothing for Python.

#include "PythonEngine.h"

#include <memory>

class IPythonBackend {
public:
    virtual ~IPythonBackend() = default;

    virtual bool InterpreterStarted() const = 0;
    // Starts the interpreter once per process and puts programDir and its
    // "site-packages" first on sys.path (see PythonEngine::Initialize).
    virtual void Initialize(const QString& programDir) = 0;
    virtual void Exec(const QString& script, const QString& fileName) = 0;
    virtual QString Repr(const QString& text) = 0;
    virtual TPyValue Eval(const QString& expression) = 0;
    virtual QStringList SysPath() = 0;

    // A variable's shared core in "__main__" (the interpreter is running).
    virtual std::shared_ptr<TPythonVariable::Core> NewVariable(const QString& name, TPythonVariable::Accept accept,
                                                               TPythonVariable::ChangeHandler onChange) = 0;
    // Unbinds the variable and lets go of its core.
    virtual void ReleaseVariable(std::shared_ptr<TPythonVariable::Core>& core) = 0;
    virtual QString Name(const TPythonVariable::Core& core) = 0;
    virtual TPyValue Value(const TPythonVariable::Core& core) = 0;
    virtual bool HasValue(const TPythonVariable::Core& core) = 0;
    virtual void SetText(TPythonVariable::Core& core, const QString& text) = 0;
    virtual void SetNumber(TPythonVariable::Core& core, long long number) = 0;
    virtual void Clear(TPythonVariable::Core& core) = 0;
};

// The module's one entry point, looked up by this name.
#define CVX_PYTHON_BACKEND_ENTRY "CvxPythonBackend"
extern "C" IPythonBackend* CvxPythonBackend();

// The name of the module's file.
#define CVX_PYTHON_MODULE_FILE "libcvx_python.so"
