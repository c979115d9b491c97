#include "ProgramEntry.h"

#include "About.h"
#include "AnalogSensorControlPanel.h"
#include "ApplicationVersionHelper.h"
#include "AsciiExport.h"
#include "ClientArea.h"
#include "CorvantilexConfigWizard.h"
#include "CorvantilexPrinter.h"
#include "DoseCoefficients.h"
#include "Errors.h"
#include "GlobalDefinitions.h"
#include "Guarded.h"
#include "InstrumentList.h"
#include "Localizer.h"
#include "MainWindow.h"
#include "PellixControlPanel.h"
#include "PhysicalUnits.h"
#include "PlxComProgressWindow.h"
#include "PythonEngine.h"
#include "QtPrintCanvas.h"
#include "QtPrompts.h"
#include "RegServerApi.h"
#include "SpectrumDisplay.h"
#include "WearixControlPanel.h"
#include "WearixProgressDisplay.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QIcon>
#include <QImageReader>

#include <thread>

#include <fontconfig/fontconfig.h>

std::string ApplicationTitleFromVersion(const TVersionInfo& version)
{
    return "Tovek " + version.DoGetString("ProductName") + " " + version.DoGetString("ProductVersion");
}

TProgramServices::TProgramServices() = default;

TProgramServices::~TProgramServices()
{
    // The main window goes first (it saves nothing more, releases the
    // instruments and hands back the spectrum window it may hold docked),
    // then the other windows in reverse order of creation.
    MainWindow.reset();
    dmRegServerApi.reset();
    ProgressDisplay.reset();
    dmPhysicalUnits.reset();
    dmErrors.reset();
    PlxComProgressWindow.reset();
    dmAsciiExport.reset();
    SpectrumWindow.reset();
    PrinterWindow.reset();
    PrinterDialog.reset();
    PrinterCanvas.reset();
    PellixControlWindow.reset();
    WearixControlWindow.reset();
    DoseCoefficientWindow.reset();
    AnalogSensorControlWindow.reset();
    AboutBox.reset();
    Engine.reset();
    DMLocalizer.reset();
}

namespace {

void CreateMainWindow(TProgramServices& s)
{
    s.DMLocalizer = std::make_unique<Localizer>();
    s.DMLocalizer->LoadCatalogue(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Corvantilex_Languages.i18n")));
    // The settings library shows its own windows (error window, wizard).
    InstallConfigWindows();
    s.Engine = std::make_unique<PythonEngine>();
    s.MainWindow = std::make_unique<TMainWindow>(&s, s.Engine.get());
}

void CreateSingleWindows(TProgramServices& s)
{
    s.AboutBox = std::make_unique<TAboutBox>();
    s.AboutBox->ConnectAction(s.MainWindow->actAbout);
    s.AnalogSensorControlWindow = std::make_unique<TAnalogSensorControlWindow>();
    s.DoseCoefficientWindow = std::make_unique<TDoseCoefficientWindow>();
    s.WearixControlWindow = std::make_unique<TWearixControlWindow>();
    s.WearixControlWindow->SetDoseWindow(s.DoseCoefficientWindow.get());
    s.WearixControlWindow->SetAnalogWindow(s.AnalogSensorControlWindow.get());
    s.PellixControlWindow = std::make_unique<TPellixControlWindow>();
    s.PrinterCanvas = std::make_unique<QtPrintCanvas>();
    s.PrinterDialog = std::make_unique<QtPrintDialog>(*s.PrinterCanvas, s.MainWindow.get());
    s.PrinterWindow = std::make_unique<TPrinterWindow>(*s.PrinterCanvas, *s.PrinterDialog);
    s.SpectrumWindow = std::make_unique<TSpectrumWindow>();
    s.SpectrumWindow->hide();
    s.MainWindow->DockSpectrumWindow();
    s.dmAsciiExport = std::make_unique<TdmAsciiExport>();
    s.PlxComProgressWindow = std::make_unique<TPlxComProgressWindow>();
    s.dmErrors = std::make_unique<TdmErrors>();
    s.dmPhysicalUnits = std::make_unique<TdmPhysicalUnits>();
    s.ProgressDisplay = std::make_unique<TProgressDisplay>();
    s.dmRegServerApi = std::make_unique<TdmRegServerApi>();
    s.PellixControlWindow->SetRegServerApi(s.dmRegServerApi.get());
    // Only the main window keeps the program running: closing it ends the
    // program even while the About box or another single window is open.
    for (QWidget* w : std::initializer_list<QWidget*>{
             s.AboutBox.get(), s.AnalogSensorControlWindow.get(), s.DoseCoefficientWindow.get(),
             s.WearixControlWindow.get(), s.PellixControlWindow.get(), s.SpectrumWindow.get(),
             s.PlxComProgressWindow.get(), s.ProgressDisplay.get()})
        w->setAttribute(Qt::WA_QuitOnClose, false);
}

}  // namespace

std::unique_ptr<TProgramServices> CreateProgramServices()
{
    auto s = std::make_unique<TProgramServices>();
    CreateMainWindow(*s);
    CreateSingleWindows(*s);
    return s;
}

std::unique_ptr<TProgramServices> CreateProgramServicesShowingFirst(std::shared_future<QImage> startPicture)
{
    auto s = std::make_unique<TProgramServices>();
    s->ShowFirst = true;
    s->StartPicture = std::move(startPicture);
    CreateMainWindow(*s);
    TProgramServices* services = s.get();
    // Nothing of this shows in the first frame: the windows and the main
    // window's calculation page are hidden and the list fills when the
    // service answers.
    QObject::connect(s->MainWindow.get(), &TMainWindow::firstFrameShown, s->MainWindow.get(), [services] {
        Guarded([services] {
            CreateSingleWindows(*services);
            services->MainWindow->StartInstrumentList();
            services->MainWindow->CreateDeferredPages();
        });
    });
    return s;
}

namespace {

// What the first frame needs and the window's thread need not do itself,
// done on a thread of its own while the application object and the main
// window are made: the system's font configuration (before the application
// object), then the image-format plugins (the tool bar's icons are read
// through them) and the start picture.
class TStartHelper {
public:
    TStartHelper() : fPicture(fPictureDrawn.get_future().share()), fThread([this] { Run(); }) {}
    ~TStartHelper() { Finish(); }
    TStartHelper(const TStartHelper&) = delete;
    TStartHelper& operator=(const TStartHelper&) = delete;

    // The application object is there: the thread may go on with Qt.
    void ApplicationMade() { Go(true); }
    std::shared_future<QImage> Picture() const { return fPicture; }
    // Waits for the thread; it must be through before the application
    // object goes.
    void Finish()
    {
        Go(false);
        if (fThread.joinable()) fThread.join();
    }

private:
    void Go(bool withQt)
    {
        if (fGoSet) return;
        fGoSet = true;
        fGo.set_value(withQt);
    }
    void Run()
    {
        FcInit();
        QImage picture;
        try {
            if (fGo.get_future().get()) {
                LoadImageFormatPlugins();
                picture = DrawStartPicture();
            }
        } catch (...) {
            // The window draws its own picture.
            picture = QImage();
        }
        fPictureDrawn.set_value(picture);
    }
    static void LoadImageFormatPlugins()
    {
        // A reader asked for a named format first asks every image-format
        // plugin whether it reads that format, which loads them all.
        QBuffer nothing;
        QImageReader reader(&nothing, "png");
        (void)reader.canRead();
    }

    std::promise<bool> fGo;
    bool fGoSet = false;
    std::promise<QImage> fPictureDrawn;
    std::shared_future<QImage> fPicture;
    std::thread fThread;
};

}  // namespace

int RunCorvantilex(int argc, char** argv)
{
    TStartHelper helper;
    QApplication app(argc, argv);
    // The helper is through before the application object goes.
    struct Finish {
        TStartHelper& helper;
        ~Finish() { helper.Finish(); }
    } finishHelper{helper};
    helper.ApplicationMade();
    QApplication::setApplicationName(QStringLiteral("Corvantilex"));
    ApplicationTitle = "Corvantilex";
    // Every box of the program from here on is a real dialog.
    QtPrompts prompts;
    SetPrompts(&prompts);

    // The registration service may be slow or hang: the instrument list
    // never waits for its answers in the window's thread.
    InstrumentList::SetRepliesAwaitedByDefault(false);
    int rc = 0;
    {
        std::unique_ptr<TProgramServices> services = CreateProgramServicesShowingFirst(helper.Picture());
        TMainWindow& window = *services->MainWindow;
        window.show();
        window.StartDeferred(QCoreApplication::arguments().mid(1));
        rc = QApplication::exec();
    }
    ApplicationTitle.clear();
    SetPrompts(nullptr);
    return rc;
}
