#!/usr/bin/env python3
"""The layering check: a tree that keeps the order passes, and each way of
breaking it is reported with its file and line. Usage: check_layers_test.py <check_layers>"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/check_layers")

# folder -> {file: text}; every library has one header of its own.
GOOD = {
    "platform": {"Format.h": '#include <QString>\n'},
    "platform/widgets": {"QtPrompts.h": '#include "Format.h"\n#include <QMessageBox>\n'},
    "data_model": {"Errors.h": '#include "Format.h"\n'},
    "instruments": {"PellixAccess.h": '#include "Errors.h"\n'},
    "instruments/widgets": {"Progress.h": '#include "PellixAccess.h"\n#include "QtPrompts.h"\n'},
    "evaluation": {"SharedData.h": '#include "Errors.h"\n#include <QImage>\n'},
    "evaluation/widgets": {"FrmChart.h": '#include "SharedData.h"\n#include <qcustomplot.h>\n'},
    "configuration": {"Config.h": '#include "Format.h"\n'},
    "application": {"Controller.h": '#include "SharedData.h"\n#include "PellixAccess.h"\n#include "Config.h"\n'},
    "application/widgets": {"MainWindow.h": '#include "Controller.h"\n#include "FrmChart.h"\n#include "Progress.h"\n'},
    ".": {"main.cpp": '#include "MainWindow.h"\n#include "main.h"\n', "main.h": '#include "Format.h"\n'},
}


def run(extra):
    with tempfile.TemporaryDirectory() as root:
        for tree in (GOOD, extra):
            for folder, files in tree.items():
                os.makedirs(os.path.join(root, folder), exist_ok=True)
                for name, text in files.items():
                    with open(os.path.join(root, folder, name), "a") as fh:
                        fh.write(text)
        result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return result.returncode, result.stdout


class CheckLayers(unittest.TestCase):
    def test_a_tree_in_order_passes(self):
        self.assertEqual(run({}), (0, ""))

    def test_each_breach_is_reported_with_file_and_line(self):
        cases = [
            ("data_model", "Time.cpp", '#include "SharedData.h"', "data_model/Time.cpp:1: SharedData.h reaches evaluation"),
            ("platform", "Dates.cpp", '\n#include "Errors.h"', "platform/Dates.cpp:2: Errors.h reaches data_model"),
            ("evaluation", "Export.cpp", '#include "PellixAccess.h"', "reaches instruments from evaluation"),
            ("instruments", "List.cpp", '#include "QtPrompts.h"', "reaches platform/widgets from instruments"),
            ("evaluation", "Report.cpp", '#include <QWidget>', "window toolkit header in the logic library evaluation"),
            ("application", "Flow.cpp", '#include <QtWidgets/QDialog>', "window toolkit header"),
            ("configuration", "Store.cpp", '#include <qcustomplot.h>', "window toolkit header"),
            ("evaluation/widgets", "FrmCalc.cpp", '#include "MainWindow.h"', "reaches application/widgets from evaluation/widgets"),
            ("instruments/widgets", "Dlg.cpp", '#include "Controller.h"', "reaches application from instruments/widgets"),
            # A module in a sub-folder of a layer is held to that layer.
            ("platform/python", "Backend.cpp", '#include "Errors.h"', "platform/python/Backend.cpp:1: Errors.h reaches data_model from platform"),
            ("platform/python", "Backend.cpp", '#include <QWidget>', "window toolkit header in the logic library platform"),
            # Nothing of a layer reaches the program's entry, and no source sits outside the layers.
            ("platform", "Dates.cpp", '#include "main.h"', "main.h reaches the program's entry from platform"),
            ("tools", "Helper.cpp", '#include "Format.h"', "tools/Helper.cpp: the folder tools belongs to no layer"),
        ]
        for folder, name, line, message in cases:
            with self.subTest(line=line, folder=folder):
                code, out = run({folder: {name: line + "\n"}})
                self.assertEqual(code, 1)
                self.assertIn(message, out)
                self.assertEqual(len(out.splitlines()), 1, out)


if __name__ == "__main__":
    unittest.main()
