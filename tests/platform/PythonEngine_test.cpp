// The embedded interpreter: search path, how scripts run, bound variables and
// how failures come back.
#include "PythonEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Cleaned, so that comparisons with sys.path entries don't depend on how the macro spells the
// folder.
QString BinDir() { return QDir::cleanPath(QStringLiteral(CVX_BIN_DIR)); }

// The interpreter starts with the first engine, for the whole process, and
// the compiled modules of the standard library (json, ssl, as the service's
// package uses them) find its functions.
TEST(PythonEngine, PythonStartsWithTheFirstEngineForTheWholeProcess)
{
    PythonEngine engine(BinDir());
    engine.Initialize();
    // InterpreterRunning is static: the interpreter belongs to the process, not to one engine.
    EXPECT_TRUE(PythonEngine::InterpreterRunning());
    // Each compiled module is imported by name through __import__; getting its name back shows the
    // import worked.
    for (const char* module : {"_json", "_ssl", "_hashlib", "_asyncio"})
        EXPECT_EQ(engine.Eval(QStringLiteral("__import__('%1').__name__").arg(QLatin1String(module))).text,
                  QLatin1String(module));
}

TEST(PythonEngine, SearchPathStartsWithProgramFoldersAndNeverTheWorkingFolder)
{
    PythonEngine engine(BinDir());
    engine.Initialize();
    const QStringList path = engine.SysPath();
    ASSERT_GE(path.size(), 2);
    EXPECT_EQ(path[0], BinDir());
    EXPECT_EQ(path[1], BinDir() + "/site-packages");
    EXPECT_FALSE(path.contains(QString()));
    EXPECT_FALSE(path.contains(QStringLiteral(".")));
    // Initialising again (or a second engine) does not pile up entries, and
    // relative entries (looked up from the working folder) are dropped.
    engine.ExecStrings({"import sys", "sys.path[2:2] = ['', 'rel_dir', './pkgs', '/abs/kept']"});
    PythonEngine again(BinDir());
    again.Initialize();
    const QStringList cleaned = again.SysPath();
    EXPECT_EQ(cleaned.count(BinDir()), 1);
    EXPECT_FALSE(cleaned.contains(QString()));
    EXPECT_FALSE(cleaned.contains(QStringLiteral("rel_dir")));
    EXPECT_FALSE(cleaned.contains(QStringLiteral("./pkgs")));
    EXPECT_TRUE(cleaned.contains(QStringLiteral("/abs/kept")));
}

TEST(PythonEngine, ScriptRunsAsOneTextUnderStringFileNameInMain)
{
    PythonEngine engine(BinDir());
    QString seen;
    // The observer receives the exact text handed to the interpreter.
    engine.SetScriptObserver([&](const QString& s) { seen = s; });
    engine.ExecStrings({"import sys", "if True:", "    where = sys._getframe().f_code.co_filename",
                        "    modname = __name__"});
    // Every line ends with a newline, the last one included, so the indented block compiles as one
    // unit rather than as separate statements.
    EXPECT_EQ(seen, "import sys\nif True:\n    where = sys._getframe().f_code.co_filename\n    modname = __name__\n");
    // A co_filename of "<string>" and a __name__ of "__main__" show that the text runs as a single
    // script in the main module's namespace.
    EXPECT_EQ(engine.Eval("where").text, "<string>");
    EXPECT_EQ(engine.Eval("modname").text, "__main__");
}

TEST(PythonEngine, ValueErrorAndTimeOutAreToldApartFromOtherFailures)
{
    PythonEngine engine(BinDir());
    struct Case {
        const char* line;
        bool valueError;
        const char* type;
        // Defaults to false, so most cases leave it out.
        bool timeout = false;
    };
    const Case cases[] = {
        {"raise ValueError('no answer')", true, "ValueError"},
        {"int('x')", true, "ValueError"},
        {"import json; json.loads('not json')", true, "JSONDecodeError"},  // a ValueError subclass
        {"raise KeyError('k')", false, "KeyError"},
        {"undefined_name_here", false, "NameError"},
        {"if True print(1)", false, "SyntaxError"},
        {"import module_that_is_not_there", false, "ModuleNotFoundError"},
        // A peer reached but silent: the read's time-out, and urllib's
        // error around a connection that was not made in time.
        {"import socket; raise socket.timeout('timed out')", false, "TimeoutError", true},
        {"import urllib.error; raise urllib.error.URLError(TimeoutError('timed out'))", false, "URLError", true},
        {"import urllib.error; raise urllib.error.URLError(ConnectionRefusedError(111, 'refused'))", false,
         "URLError", false},
        {"raise ConnectionRefusedError(111, 'refused')", false, "ConnectionRefusedError", false},
    };
    // Each line must throw EPythonError; a line that runs to the end is reported as a failure of
    // its own.
    for (const auto& c : cases) {
        try {
            engine.ExecStrings({c.line});
            ADD_FAILURE() << c.line << " did not fail";
        } catch (const EPythonError& e) {
            // IsValueError also matches subclasses, as JSONDecodeError shows. IsTimeout covers a
            // timeout raised directly or wrapped as the reason of a URLError, but no other
            // URLError reason.
            EXPECT_EQ(e.IsValueError(), c.valueError) << c.line;
            EXPECT_EQ(e.IsTimeout(), c.timeout) << c.line;
            EXPECT_EQ(e.TypeName(), c.type) << c.line;
            // Every failure, syntax errors included, carries a non-empty traceback.
            EXPECT_FALSE(e.Traceback().isEmpty()) << c.line;
        }
    }
    // The interpreter is usable after a failure.
    engine.ExecStrings({"ok = 1"});
    EXPECT_EQ(engine.Eval("ok").intValue, 1);
}

TEST(PythonEngine, VariableAssignmentsCallBackWithBothAttributeSpellings)
{
    PythonEngine engine(BinDir());
    std::vector<TPyValue> changes;
    // Binds an object named some_list in __main__. Accept::Any takes values of every kind, and the
    // callback runs on each assignment to Value or value.
    TPythonVariable var(engine, "some_list", TPythonVariable::Accept::Any,
                        [&](const TPyValue& v) { changes.push_back(v); });
    engine.ExecStrings({"some_list.Value = ['a', 'b']", "some_list.value = (1, True)",
                        "copy = some_list.Value"});
    ASSERT_EQ(changes.size(), 2u);
    ASSERT_TRUE(changes[0].IsList());
    ASSERT_EQ(changes[0].items.size(), 2u);
    EXPECT_EQ(changes[0].items[1].text, "b");
    // The tuple (1, True) keeps its kind, and its True item counts as an integer.
    EXPECT_EQ(changes[1].kind, TPyValue::Tuple);
    EXPECT_TRUE(changes[1].items[1].IsInteger());
    EXPECT_EQ(engine.Eval("copy").kind, TPyValue::Tuple);
    // The variable's stored value follows the last accepted assignment.
    EXPECT_EQ(var.Value().kind, TPyValue::Tuple);
}

TEST(PythonEngine, ValueOfAnotherKindIsIgnoredAndThePreviousStays)
{
    PythonEngine engine(BinDir());
    int calls = 0;
    TPythonVariable code(engine, "code", TPythonVariable::Accept::Integer, [&](const TPyValue&) { ++calls; });
    // The text and the float fall outside Accept::Integer, so the stored 7 stays.
    engine.ExecStrings({"code.Value = 7", "code.Value = 'eight'", "code.Value = 2.5"});
    EXPECT_EQ(calls, 3);  // told of every assignment
    EXPECT_EQ(code.Value().intValue, 7);
    engine.ExecStrings({"code.Value = False"});  // a bool is an integer
    EXPECT_TRUE(code.Value().IsInteger());
    // False converts to 0.
    EXPECT_EQ(code.Value().intValue, 0);

    // Without a callback, assignments still update the stored value when the kind fits, so 5 and
    // ['y'] are refused here.
    TPythonVariable txt(engine, "txt", TPythonVariable::Accept::Text);
    engine.ExecStrings({"txt.Value = 'x'", "txt.Value = 5", "txt.Value = ['y']"});
    EXPECT_EQ(txt.Value().text, "x");
    TPythonVariable lst(engine, "lst", TPythonVariable::Accept::List);
    engine.ExecStrings({"lst.Value = [1]", "lst.Value = (2,)", "lst.Value = 'z'"});
    // The list [1] is kept, and its text form is "[1]"; Accept::List refuses both the tuple and
    // the string.
    EXPECT_EQ(lst.Value().text, "[1]");
}

TEST(PythonEngine, ProgramSetValuesReachScripts)
{
    PythonEngine engine(BinDir());
    TPythonVariable name(engine, "input_filename");
    TPythonVariable start(engine, "start_dt");
    // Quotes, a backslash, and a newline followed by code: the value must arrive as data, not as
    // script text.
    const QString tricky = QStringLiteral("/tmp/a\"b'c\\d\nprint('boom')");
    name.SetValue(tricky);
    // The 64-bit integer arrives as a Python int, so the script can do arithmetic with it.
    start.SetValue(1735689600LL);
    engine.ExecStrings({"got = input_filename.Value", "plus = start_dt.Value + 1"});
    EXPECT_EQ(engine.Eval("got").text, tricky);
    EXPECT_EQ(engine.Eval("plus").intValue, 1735689601LL);
}

TEST(PythonEngine, ReprGivesALiteralThatNoTextCanBreakOutOf)
{
    PythonEngine engine(BinDir());
    engine.ExecStrings({"hacked = False"});
    // Each attempt tries to end the literal early and run an assignment of its own; hacked staying
    // False shows that none got through. The last one adds non-ASCII text, including a character
    // outside the Basic Multilingual Plane.
    const QString attempts[] = {
        QStringLiteral("plain"),
        QStringLiteral("\"); hacked = True; (\""),
        QStringLiteral("'); hacked = True; ('"),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("line\nhacked = True"),
        QStringLiteral("\u00e4\u00f6\u00fc \u20ac \U0001F600"),
    };
    for (const QString& s : attempts) {
        // Repr must give a Python literal that evaluates back to exactly the same QString,
        // surrogate pairs included.
        engine.ExecStrings({"echo = " + engine.Repr(s)});
        EXPECT_EQ(engine.Eval("echo").text, s);
    }
    EXPECT_EQ(engine.Eval("hacked").intValue, 0);
}

// A C++ exception type that is not EPythonError, so the check can see that the handler's own type
// survives passing through the interpreter.
struct HandlerFault : std::runtime_error {
    HandlerFault() : std::runtime_error("Device is reserved by someone else") {}
};

TEST(PythonEngine, ExceptionFromChangeHandlerReachesTheCallerUnchanged)
{
    PythonEngine engine(BinDir());
    TPythonVariable var(engine, "error_code", TPythonVariable::Accept::Integer,
                        [](const TPyValue& v) {
                            if (v.intValue != 0) throw HandlerFault();
                        });
    // The handler throws on 5, and the exception crosses the Python frame back to the caller of
    // ExecStrings as HandlerFault.
    EXPECT_THROW(engine.ExecStrings({"error_code.Value = 5", "after = 1"}), HandlerFault);
    EXPECT_THROW(engine.Eval("after"), EPythonError);  // the script stopped there
    // A handler that returns normally lets the assignment finish.
    EXPECT_NO_THROW(engine.ExecStrings({"error_code.Value = 0"}));
    // A plain Python failure afterwards is not mistaken for the old fault.
    EXPECT_THROW(engine.ExecStrings({"raise KeyError()"}), EPythonError);
}

TEST(PythonEngine, EnginesInSequenceShareOneInterpreterAndVariablesUnbind)
{
    {
        PythonEngine first(BinDir());
        TPythonVariable v(first, "shared_var");
        // kept holds a second reference to the bound object, and that reference outlives both the
        // variable and the engine.
        first.ExecStrings({"shared_var.Value = 41", "kept = shared_var"});
    }
    PythonEngine second(BinDir());
    EXPECT_TRUE(PythonEngine::InterpreterRunning());
    EXPECT_THROW(second.Eval("shared_var"), EPythonError);  // removed from __main__
    // A stale reference a script kept is inert, not a crash.
    EXPECT_NO_THROW(second.ExecStrings({"kept.Value = 1", "x = kept.Value"}));
    // The same name can be bound again to a new variable on the second engine.
    TPythonVariable again(second, "shared_var");
    second.ExecStrings({"shared_var.Value = 'new'"});
    EXPECT_EQ(again.Value().text, "new");
}

TEST(PythonEngine, ThreadsAPackageStartsKeepRunningBetweenScripts)
{
    PythonEngine engine(BinDir());
    // A daemon thread started by the script adds a tick every 5 ms. It only advances if the
    // interpreter lets other threads run while no script is executing.
    engine.ExecStrings({"import threading, time", "ticks = 0", "stop_ticking = False", "def _tick():",
                        "    global ticks", "    while not stop_ticking:", "        ticks += 1",
                        "        time.sleep(0.005)", "ticker = threading.Thread(target=_tick, daemon=True)",
                        "ticker.start()"});
    const long long before = engine.Eval("ticks").intValue;
    QThread::msleep(300);  // the program busy elsewhere, outside any script
    const long long after = engine.Eval("ticks").intValue;
    // The thread is stopped and joined before the checks, so it does not run on into later tests.
    engine.ExecStrings({"stop_ticking = True", "ticker.join(2)"});
    // At 5 ms a tick, 300 ms allows about 60 ticks; more than 10 shows the thread was not starved
    // between scripts.
    EXPECT_GT(after - before, 10);
    // is_alive() is False after the join, which reads as intValue 0.
    EXPECT_FALSE(engine.Eval("ticker.is_alive()").intValue);
}

TEST(PythonEngine, ScriptsOnAnotherThreadTellTheirAssignmentsThereAndMayOutliveTheVariable)
{
    PythonEngine engine(BinDir());
    std::atomic<int> seen{0};
    std::atomic<bool> wrongThread{false};
    // Set by the worker before started becomes true; the callback compares against it to show that
    // assignments are reported on the thread that runs the script.
    std::thread::id runner;
    auto variable = std::make_unique<TPythonVariable>(engine, "cross_thread", TPythonVariable::Accept::Any,
                                                      [&](const TPyValue&) {
                                                          if (std::this_thread::get_id() != runner) wrongThread = true;
                                                          ++seen;
                                                      });
    std::atomic<bool> started{false};
    std::exception_ptr failure;
    // A second engine on the process-wide interpreter runs the script from the worker thread.
    PythonEngine other(BinDir());
    std::thread t([&] {
        runner = std::this_thread::get_id();
        started = true;
        try {
            // The script holds its own reference: the name leaves "__main__"
            // with the variable, the object stays in the script's hands.
            other.ExecStrings({"import time", "v = cross_thread", "for i in range(3000):", "    v.Value = i",
                               "    if i % 100 == 0: time.sleep(0.001)"});
        } catch (...) {
            // An exception from the script is kept and checked after the join, instead of leaving
            // the thread.
            failure = std::current_exception();
        }
    });
    while (!started || seen.load() < 10) QThread::msleep(1);
    // Gone while the other thread is still assigning: the rest is inert.
    variable.reset();
    // The count at the moment of release; later assignments reach an object that no longer reports
    // anything.
    const int atRelease = seen.load();
    t.join();
    EXPECT_FALSE(failure);
    // Every callback ran on the worker thread.
    EXPECT_FALSE(wrongThread);
    EXPECT_GE(atRelease, 10);
    // At most one callback may still be under way when the variable is released; none is delivered
    // after that.
    EXPECT_LE(seen.load(), atRelease + 1);
}

}  // namespace
