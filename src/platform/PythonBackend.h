#pragma once
// Between the Python engine and the embedded interpreter: pybind11 and
// Python's headers stay in PythonBackend.cpp. The interpreter starts with the
// engine's first script; a program that opens only data files never starts
// it.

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

// The one backend of the process.
IPythonBackend& PythonBackend();
