#pragma once
// The program's entry: the application object, the program's single windows
// and services (created once, in a fixed order, and owned here), the main
// window and the message loop.

#include <QImage>

#include <future>
#include <memory>
#include <string>

class Localizer;
class PythonEngine;
class QtPrintCanvas;
class QtPrintDialog;
class TAboutBox;
class TAnalogSensorControlWindow;
class TDoseCoefficientWindow;
class TMainWindow;
class TPellixControlWindow;
class TPlxComProgressWindow;
class TPrinterWindow;
class TProgressDisplay;
class TSpectrumWindow;
class TVersionInfo;
class TWearixControlWindow;
class TdmAsciiExport;
class TdmErrors;
class TdmPhysicalUnits;
class TdmRegServerApi;
class TfrmKqConfigUtilsErrorWin;
class TfrmConfigWizard;

// The program's single windows and data modules. Created by
// CreateProgramServices in the start-up order, destroyed in reverse.
struct TProgramServices {
    TProgramServices();
    ~TProgramServices();
    TProgramServices(const TProgramServices&) = delete;
    TProgramServices& operator=(const TProgramServices&) = delete;

    // The program's own start: the main window shows first; the other
    // single windows, the instrument list (the embedded engine, the
    // service's package, the first read) and the main window's hidden
    // calculation page follow its first frame. A main window made without
    // this makes its page and starts its list at once.
    bool ShowFirst = false;
    // The main window's start picture, drawn on another thread while the
    // window is made (empty: the window draws its own).
    std::shared_future<QImage> StartPicture;

    std::unique_ptr<Localizer> DMLocalizer;
    std::unique_ptr<PythonEngine> Engine;
    std::unique_ptr<TMainWindow> MainWindow;
    std::unique_ptr<TAboutBox> AboutBox;
    std::unique_ptr<TAnalogSensorControlWindow> AnalogSensorControlWindow;
    std::unique_ptr<TDoseCoefficientWindow> DoseCoefficientWindow;
    std::unique_ptr<TWearixControlWindow> WearixControlWindow;
    std::unique_ptr<TPellixControlWindow> PellixControlWindow;
    std::unique_ptr<QtPrintCanvas> PrinterCanvas;
    std::unique_ptr<QtPrintDialog> PrinterDialog;
    std::unique_ptr<TPrinterWindow> PrinterWindow;
    std::unique_ptr<TSpectrumWindow> SpectrumWindow;
    std::unique_ptr<TdmAsciiExport> dmAsciiExport;
    std::unique_ptr<TPlxComProgressWindow> PlxComProgressWindow;
    std::unique_ptr<TdmErrors> dmErrors;
    std::unique_ptr<TdmPhysicalUnits> dmPhysicalUnits;
    std::unique_ptr<TProgressDisplay> ProgressDisplay;
    std::unique_ptr<TdmRegServerApi> dmRegServerApi;
};

// Creates the localizer (catalogue next to the executable), the main window
// and then every other single window, in the start-up order.
std::unique_ptr<TProgramServices> CreateProgramServices();

// The same for the program's own start: the localizer and the main window
// now; every other single window, in the same order, and then the start of
// the instrument list once the main window's first frame is on screen.
// startPicture: the main window's start picture, being drawn elsewhere.
std::unique_ptr<TProgramServices> CreateProgramServicesShowingFirst(std::shared_future<QImage> startPicture = {});

// Starts the program: application object, windows, message loop.
int RunCorvantilex(int argc, char** argv);

// The main window's caption: "Tovek " + product name + " " + product version.
std::string ApplicationTitleFromVersion(const TVersionInfo& version);
