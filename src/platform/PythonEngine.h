#pragma once
// The embedded Python interpreter (the system's CPython 3) shared by the
// instrument list and the iCal filter.
//
// One interpreter lives per process: it is started by the first engine that
// is initialised and kept until the process ends, so several engines (one
// after another, as tests create them) all talk to the same "__main__".
// Values from outside never become Python source: they reach scripts as bound
// variables or as Python literals made by Repr().
//
// Engines may be used from several threads: every call into Python holds the
// interpreter lock for its duration, and a script's variable assignments are
// told to the change handlers on the thread that runs the script.
//
// This header does not include pybind11 so that Qt code can use it freely.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A Python value copied out for the program.
struct TPyValue {
    enum Kind { None, Bool, Int, Float, Text, List, Tuple, Dict, Other };
    Kind kind = None;
    long long intValue = 0;   // Int, and Bool as 0/1
    double floatValue = 0.0;  // Float
    QString text;             // str() of the object, for every kind
    std::vector<TPyValue> items;  // List and Tuple

    // Python's own notion: True and False are integers too.
    bool IsInteger() const { return kind == Int || kind == Bool; }
    bool IsText() const { return kind == Text; }
    bool IsList() const { return kind == List; }
    bool IsSequence() const { return kind == List || kind == Tuple; }
};

// A failure while a script ran. A Python ValueError (or a subclass of it) is
// told apart because the adapter package signals "no answer" with it; a
// time-out (TimeoutError, or an error whose reason is one, as urllib gives)
// because it means a peer that was reached but did not answer in time.
class EPythonError : public std::runtime_error {
public:
    EPythonError(const QString& typeName, const QString& message, const QString& traceback, bool valueError,
                 bool timeout = false);
    QString TypeName() const { return m_type; }
    QString Message() const { return m_message; }
    QString Traceback() const { return m_traceback; }
    bool IsValueError() const { return m_valueError; }
    bool IsTimeout() const { return m_timeout; }

private:
    QString m_type;
    QString m_message;
    QString m_traceback;
    bool m_valueError = false;
    bool m_timeout = false;
};

class PythonEngine {
public:
    // programDir: the folder added (with its "site-packages" sub-folder) to
    // the module search path; empty means the executable's folder.
    explicit PythonEngine(const QString& programDir = QString());
    ~PythonEngine();
    PythonEngine(const PythonEngine&) = delete;
    PythonEngine& operator=(const PythonEngine&) = delete;

    // Starts the interpreter when this is the first engine of the process and
    // puts the program folders at the front of sys.path (the working folder
    // is never on it). Throws EPythonError when Python cannot be started.
    void Initialize();
    bool IsInitialized() const { return m_initialized; }
    QString ProgramDir() const { return m_programDir; }
    static bool InterpreterRunning();
    // The program's engine (on the executable's folder), made on first use;
    // the instrument list and the iCal filter share it.
    static PythonEngine& Shared();

    // Runs the lines, joined by line feeds, as one script in module
    // "__main__" under the given file name. A Python failure raises
    // EPythonError; an exception thrown by a variable's change handler during
    // the run reaches the caller unchanged.
    void ExecStrings(const QStringList& lines, const QString& fileName = QStringLiteral("<string>"));

    // The Python literal of a text (repr()), safe to place in a script.
    QString Repr(const QString& text);
    // Evaluates an expression in "__main__" (diagnostics and tests).
    TPyValue Eval(const QString& expression);
    QStringList SysPath();

    // Expires when this engine is destroyed: an owner that may outlive the
    // engine checks it before it runs another script.
    std::weak_ptr<const void> LifeToken() const { return m_alive; }

    // Told of every script text before it runs (logging and tests).
    void SetScriptObserver(std::function<void(const QString& script)> observer) { m_observer = std::move(observer); }
    std::function<void(const QString& script)> ScriptObserver() const { return m_observer; }

private:
    QString m_programDir;
    bool m_initialized = false;
    std::function<void(const QString&)> m_observer;
    std::shared_ptr<int> m_alive;
};

// A script variable: an object in "__main__" under its name whose attribute
// "Value" (also "value") holds a Python object. Every assignment from a
// script is offered to the accept filter; an accepted object replaces the
// held one (the variable keeps one reference to it). The change handler is
// called after every assignment, accepted or not, with the held value.
class TPythonVariable {
public:
    enum class Accept { Any, List, Text, Integer };
    using ChangeHandler = std::function<void(const TPyValue& held)>;

    TPythonVariable(PythonEngine& engine, const QString& name, Accept accept = Accept::Any,
                    ChangeHandler onChange = {});
    // Removes the object from "__main__" when it is still this variable's.
    ~TPythonVariable();
    TPythonVariable(const TPythonVariable&) = delete;
    TPythonVariable& operator=(const TPythonVariable&) = delete;

    QString Name() const;
    TPyValue Value() const;
    bool HasValue() const;  // something other than None is held
    // Set from the program; the change handler is not called.
    void SetValue(const QString& text);
    void SetValue(long long number);
    void Clear();

    struct Core;

private:
    std::shared_ptr<Core> d;
};
