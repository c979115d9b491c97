// The embedded interpreter behind the Python engine (PythonBackend.h). Only
// this unit includes Python's headers.
//
// pybind11 (Python.h) must come before any Qt header, and Qt's keyword
// macros clash with Python's "slots" member.
#define QT_NO_KEYWORDS
#include <pybind11/embed.h>
#include <pybind11/stl.h>

#include "PythonBackend.h"

#include <QDir>

#include <exception>

namespace py = pybind11;

namespace {

QString ToQString(const py::handle& h)
{
    try {
        return QString::fromStdString(py::str(h).cast<std::string>());
    } catch (const py::error_already_set&) {
        return QString();
    }
}

// Copies a Python object into a TPyValue; nested sequences a few levels deep.
TPyValue Convert(const py::handle& h, int depth = 0)
{
    TPyValue v;
    if (!h || h.is_none()) {
        v.kind = TPyValue::None;
        v.text = QStringLiteral("None");
        return v;
    }
    v.text = ToQString(h);
    PyObject* o = h.ptr();
    if (PyBool_Check(o)) {
        v.kind = TPyValue::Bool;
        v.intValue = (o == Py_True) ? 1 : 0;
    } else if (PyLong_Check(o)) {
        int overflow = 0;
        long long n = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow != 0 || (n == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            v.kind = TPyValue::Other;  // too large for the program's integers
        } else {
            v.kind = TPyValue::Int;
            v.intValue = n;
        }
    } else if (PyFloat_Check(o)) {
        v.kind = TPyValue::Float;
        v.floatValue = PyFloat_AsDouble(o);
    } else if (PyUnicode_Check(o)) {
        v.kind = TPyValue::Text;
    } else if (PyList_Check(o) || PyTuple_Check(o)) {
        v.kind = PyList_Check(o) ? TPyValue::List : TPyValue::Tuple;
        if (depth < 8) {
            py::sequence seq = py::reinterpret_borrow<py::sequence>(h);
            v.items.reserve(seq.size());
            for (const auto& item : seq)
                v.items.push_back(Convert(item, depth + 1));
        }
    } else if (PyDict_Check(o)) {
        v.kind = TPyValue::Dict;
    } else {
        v.kind = TPyValue::Other;
    }
    return v;
}

bool Accepts(TPythonVariable::Accept accept, const py::handle& h)
{
    PyObject* o = h.ptr();
    switch (accept) {
    case TPythonVariable::Accept::Any: return true;
    case TPythonVariable::Accept::List: return PyList_Check(o);
    case TPythonVariable::Accept::Text: return PyUnicode_Check(o);
    case TPythonVariable::Accept::Integer: return PyLong_Check(o);  // bool included
    }
    return false;
}

// A C++ exception thrown by a change handler while a script runs. It travels
// through Python as a RuntimeError and is rethrown unchanged afterwards. One
// per thread: scripts of two threads may interleave.
thread_local std::exception_ptr g_pendingHandlerError;

// A time-out itself, or an error that carries one as its reason (urllib's
// URLError when the connection was not made in time).
bool IsTimeoutError(py::error_already_set& e)
{
    if (e.matches(PyExc_TimeoutError)) return true;
    try {
        py::object value = e.value() ? py::reinterpret_borrow<py::object>(e.value()) : py::none();
        if (value.is_none() || !py::hasattr(value, "reason")) return false;
        return PyObject_IsInstance(value.attr("reason").ptr(), PyExc_TimeoutError) == 1;
    } catch (...) {
        PyErr_Clear();
        return false;
    }
}

EPythonError FromPythonError(py::error_already_set& e)
{
    const bool valueError = e.matches(PyExc_ValueError);
    const bool timeout = IsTimeoutError(e);
    QString type;
    QString message;
    QString trace;
    try {
        type = QString::fromStdString(py::str(e.type().attr("__name__")).cast<std::string>());
        message = ToQString(e.value());
        py::object tb = py::module_::import("traceback");
        py::object trace_obj = e.trace() ? py::reinterpret_borrow<py::object>(e.trace()) : py::none();
        py::object lines = tb.attr("format_exception")(e.type(), e.value(), trace_obj);
        trace = QString::fromStdString(py::str("").attr("join")(lines).cast<std::string>());
    } catch (...) {
        if (message.isEmpty()) message = QString::fromUtf8(e.what());
    }
    return EPythonError(type, message, trace, valueError, timeout);
}

bool g_interpreterStarted = false;

}  // namespace

// ---------------------------------------------------------------------------
// Variables

// Hidden like the pybind11 types it holds.
struct __attribute__((visibility("hidden"))) TPythonVariable::Core {
    QString name;
    TPythonVariable::Accept accept = TPythonVariable::Accept::Any;
    TPythonVariable::ChangeHandler onChange;
    py::object value = py::none();
    bool bound = true;  // false once the C++ side is gone
};

namespace {

// The object scripts see. It refers to the shared core, so an object left
// behind in a script's hands after the program let go stays harmless.
struct ScriptVariable {
    std::shared_ptr<TPythonVariable::Core> core;

    py::object get() const { return core ? core->value : py::none(); }
    void set(py::object v)
    {
        if (!core || !core->bound) return;
        if (Accepts(core->accept, v)) core->value = std::move(v);
        if (!core->onChange) return;
        TPyValue held = Convert(core->value);
        try {
            core->onChange(held);
        } catch (const std::exception& ex) {
            g_pendingHandlerError = std::current_exception();
            throw std::runtime_error(ex.what());
        } catch (...) {
            g_pendingHandlerError = std::current_exception();
            throw std::runtime_error("error in a change handler");
        }
    }
};

}  // namespace

PYBIND11_EMBEDDED_MODULE(corvantilex_engine, m)
{
    py::class_<ScriptVariable>(m, "ScriptVariable")
        .def_property("Value", &ScriptVariable::get, &ScriptVariable::set)
        .def_property("value", &ScriptVariable::get, &ScriptVariable::set)
        .def("__repr__", [](const ScriptVariable& v) {
            return "<script variable " + (v.core ? v.core->name.toStdString() : std::string()) + ">";
        });
}

namespace {

class TBackend final : public IPythonBackend {
public:
    bool InterpreterStarted() const override { return g_interpreterStarted; }

    void Initialize(const QString& programDir) override
    {
        if (!g_interpreterStarted) {
            if (!Py_IsInitialized()) {
                try {
                    // No signal handlers (Qt owns them) and no script folder
                    // on the path: the path is set below, explicitly.
                    py::initialize_interpreter(false, 0, nullptr, false);
                } catch (const std::exception& ex) {
                    throw EPythonError(QStringLiteral("RuntimeError"), QString::fromUtf8(ex.what()), QString(), false);
                }
                // Hand the interpreter lock back: threads a package starts (a
                // sign of life, say) keep running while the program is not in
                // a script. Every call into Python takes the lock for its
                // duration.
                PyEval_SaveThread();
            }
            g_interpreterStarted = true;
        }
        py::gil_scoped_acquire gil;
        try {
            py::module_ sys = py::module_::import("sys");
            py::list path = sys.attr("path");
            py::list cleaned;
            // Never the working folder: "" and "." would let a file there
            // shadow a package.
            const QString dir = QDir::cleanPath(programDir);
            const QString site = QDir::cleanPath(programDir + QStringLiteral("/site-packages"));
            cleaned.append(py::str(dir.toStdString()));
            cleaned.append(py::str(site.toStdString()));
            for (const auto& entry : path) {
                const QString e = ToQString(entry);
                // A relative entry (from PYTHONPATH, say) is looked up from
                // the working folder, so it goes too.
                if (e.isEmpty() || QDir::isRelativePath(e) || e == dir || e == site) continue;
                cleaned.append(entry);
            }
            sys.attr("path") = cleaned;
            py::module_::import("corvantilex_engine");
        } catch (py::error_already_set& e) {
            throw FromPythonError(e);
        }
    }

    void Exec(const QString& script, const QString& fileName) override
    {
        py::gil_scoped_acquire gil;
        g_pendingHandlerError = nullptr;
        const QByteArray source = script.toUtf8();
        const QByteArray file = fileName.toUtf8();
        try {
            py::object code = py::reinterpret_steal<py::object>(
                Py_CompileString(source.constData(), file.constData(), Py_file_input));
            if (!code) throw py::error_already_set();
            py::dict globals = py::module_::import("__main__").attr("__dict__");
            py::object result =
                py::reinterpret_steal<py::object>(PyEval_EvalCode(code.ptr(), globals.ptr(), globals.ptr()));
            if (!result) throw py::error_already_set();
            g_pendingHandlerError = nullptr;
        } catch (py::error_already_set& e) {
            if (g_pendingHandlerError) {
                std::exception_ptr p = g_pendingHandlerError;
                g_pendingHandlerError = nullptr;
                e.restore();
                PyErr_Clear();
                std::rethrow_exception(p);
            }
            throw FromPythonError(e);
        }
    }

    QString Repr(const QString& text) override
    {
        py::gil_scoped_acquire gil;
        return ToQString(py::repr(py::str(text.toStdString())));
    }

    TPyValue Eval(const QString& expression) override
    {
        py::gil_scoped_acquire gil;
        try {
            py::dict globals = py::module_::import("__main__").attr("__dict__");
            return Convert(py::eval(expression.toStdString(), globals));
        } catch (py::error_already_set& e) {
            throw FromPythonError(e);
        }
    }

    QStringList SysPath() override
    {
        py::gil_scoped_acquire gil;
        QStringList out;
        for (const auto& entry : py::module_::import("sys").attr("path").cast<py::list>())
            out << ToQString(entry);
        return out;
    }

    std::shared_ptr<TPythonVariable::Core> NewVariable(const QString& name, TPythonVariable::Accept accept,
                                                       TPythonVariable::ChangeHandler onChange) override
    {
        std::shared_ptr<TPythonVariable::Core> d;
        py::gil_scoped_acquire gil;
        try {
            d = std::make_shared<TPythonVariable::Core>();
            d->name = name;
            d->accept = accept;
            d->onChange = std::move(onChange);
            py::module_::import("corvantilex_engine");
            ScriptVariable sv{d};
            py::module_::import("__main__").attr(name.toUtf8().constData()) = py::cast(sv);
        } catch (py::error_already_set& e) {
            // The core goes while the lock is held (it holds a Python object).
            d.reset();
            throw FromPythonError(e);
        }
        return d;
    }

    void ReleaseVariable(std::shared_ptr<TPythonVariable::Core>& d) override
    {
        if (!d) return;
        if (!g_interpreterStarted || !Py_IsInitialized()) {
            d->bound = false;
            d->onChange = nullptr;
            return;
        }
        // Under the lock: a script on another thread may be assigning to the
        // variable right now, and it does so holding the lock.
        py::gil_scoped_acquire gil;
        d->bound = false;
        d->onChange = nullptr;
        try {
            py::object main = py::module_::import("__main__");
            const std::string key = d->name.toStdString();
            if (py::hasattr(main, key.c_str())) {
                py::object obj = main.attr(key.c_str());
                if (py::isinstance<ScriptVariable>(obj) && obj.cast<ScriptVariable&>().core == d)
                    py::delattr(main, key.c_str());
            }
            d->value = py::none();
        } catch (...) {
            PyErr_Clear();
        }
        // Let go of the core while the lock is held: its Python object must
        // never be released without it.
        d.reset();
    }

    QString Name(const TPythonVariable::Core& d) override { return d.name; }

    TPyValue Value(const TPythonVariable::Core& d) override
    {
        py::gil_scoped_acquire gil;
        return Convert(d.value);
    }

    bool HasValue(const TPythonVariable::Core& d) override
    {
        py::gil_scoped_acquire gil;
        return !d.value.is_none();
    }

    void SetText(TPythonVariable::Core& d, const QString& text) override
    {
        py::gil_scoped_acquire gil;
        d.value = py::str(text.toStdString());
    }

    void SetNumber(TPythonVariable::Core& d, long long number) override
    {
        py::gil_scoped_acquire gil;
        d.value = py::int_(number);
    }

    void Clear(TPythonVariable::Core& d) override
    {
        py::gil_scoped_acquire gil;
        d.value = py::none();
    }
};

}  // namespace

IPythonBackend& PythonBackend()
{
    // Never destroyed: the interpreter outlives every static object.
    static TBackend* backend = new TBackend();
    return *backend;
}
