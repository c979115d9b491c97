// The instrument half of the main window: requesting an instrument, the
// download, the set-up windows, text export, printed protocol, the units
// refresh and the manual.

#include "MainWindow.h"

void TMainWindow::AcGetDataExecute(QObject*) {}

void TMainWindow::AcInstrumentSetupExecute(QObject*) {}

void TMainWindow::InstrumentListChange(QObject*) {}

void TMainWindow::LoadData(QObject*) {}

void TMainWindow::DeviceSetup(QObject*) {}

Integer TMainWindow::OpenWearixSetup()
{
    return 0;
}

Integer TMainWindow::OpenPellixSetup()
{
    return 0;
}

void TMainWindow::AsciiExport() {}

void TMainWindow::PrintProtocol() {}

void TMainWindow::RefreshUnits(QObject*) {}

void TMainWindow::actManualExecute(QObject*) {}
