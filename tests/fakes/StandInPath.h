#pragma once
// The stand-in "app_adapter" package of the registration service lives in
// the test build (CVX_STANDIN_PY_DIR), not in the program's site-packages.
// A test that reserves instruments through it puts that folder on the
// engine's search path; the path is the interpreter's, so it stays for the
// rest of the test program.
#include "PythonEngine.h"

#include <QStringList>

#ifndef CVX_STANDIN_PY_DIR
#error "CVX_STANDIN_PY_DIR names the folder of the stand-in package"
#endif

inline void AddStandInToEnginePath(PythonEngine& engine)
{
    engine.Initialize();
    engine.ExecStrings({QStringLiteral("import sys"),
                        QStringLiteral("_standin = ") + engine.Repr(QStringLiteral(CVX_STANDIN_PY_DIR)),
                        QStringLiteral("if _standin not in sys.path: sys.path.append(_standin)"),
                        QStringLiteral("del _standin")});
}

// An engine on the program's folder with the stand-in package on its path.
struct StandInEngine : PythonEngine {
    StandInEngine() : PythonEngine(QStringLiteral(CVX_BIN_DIR)) { AddStandInToEnginePath(*this); }
};
