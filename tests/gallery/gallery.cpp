// The developer's picture gallery: every window of the program and every
// output a user hands on (printed protocol, workbook report, text export),
// rendered offscreen in English and in German from two typical data sets (a
// Pellix type 4 spectrum monitor and a Wearix type 2 dosimeter). Not a test:
// scripts/gallery builds and runs it and converts the documents to PNG.
//
// Usage: gallery <output folder> [languages, e.g. "en" or "en,de"]
// Writes <lang>-<name>.png for windows and <lang>-<name>.pdf / .xlsx / .txt
// for the documents.

#include "About.h"
#include "AnalogSensorControlPanel.h"
#include "AsciiExport.h"
#include "CorvantilexConfig.h"
#include "CorvantilexConfigWizard.h"
#include "CorvantilexPrinter.h"
#include "CorvantilexTimeConversions.h"
#include "DoseCoefficients.h"
#include "FakePrompts.h"
#include "FrmCalc.h"
#include "FrmChart.h"
#include "FrmInstrumentList.h"
#include "KqConfigUtilsErrorWin.h"
#include "MainWindow.h"
#include "OlderFileFormats.h"
#include "RegistryStore.h"
#include "SpecialFolders.h"
#include "NaviButtons.h"
#include "Localizer.h"
#include "PellixControlPanel.h"
#include "PhysicalUnits.h"
#include "PlxComProgressWindow.h"
#include "ProgramEntry.h"
#include "QtPrintCanvas.h"
#include "RawDataBuilders.h"
#include "RecordingCanvas.h"
#include "ResultsGridWidget.h"
#include "SeriesDescriptions.h"
#include "SharedData.h"
#include "ShortStringCodec.h"
#include "SpectrumDisplay.h"
#include "Tovek_DeviceIdentification.h"
#include "WearixControlPanel.h"
#include "WearixProgressDisplay.h"
#include "WorkbookReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Set once from the first argument. Every picture and document path is built under this folder.
QString g_out;
// The language code of the current pass. Main sets it at the start of each pass, and it prefixes
// every output file name, so passes in different languages write side by side instead of
// overwriting each other.
QString g_lang;

// Runs the event loop a fixed five times so pending layouts, resizes and repaints are processed
// before a widget is grabbed. Without it, a window that was just shown or clicked can be captured
// half laid out. It does not wait for the queue to become idle.
void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void Save(QWidget* w, const QString& name)
{
    Settle();
    const QString path = QDir(g_out).filePath(g_lang + QLatin1Char('-') + name + QStringLiteral(".png"));
    if (!w->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A Pellix type 4: Po-218 and Po-214 peaks in every record's spectrum,
// two days at 60 minutes with a campaign break, climate words varying.
TCorvantilexBasicData PellixType4()
{
    RawData::Builder b(2, 4, 22);
    b.Calibration(3000, 1500, 1000, 0x0A05, 0x1432, 56250).ROILevels(5, 12, 19, 26, 33).Serial(40123);
    b.Comment("Basement of the Miller house, north wall, 1.2 m above the floor");
    b.StartAt(RawData::Time(2024, 3, 1, 8, 0));
    for (int i = 0; i < 60; ++i) {
        TCorvantilexBasicDataRecord r{};
        // Scales both large peaks between 0.4 and 1.6 from record to record. For example, record
        // 11 gives sin(11/7) ≈ 1, so wave ≈ 1.6.
        const double wave = 1.0 + 0.6 * std::sin(i / 7.0);
        for (int c = 0; c < 38; ++c) {
            // Three Gaussian peaks at channels 9, 23 and 16 over a flat background of 2. With wave
            // = 1, channel 9 gets 60 + 90·e^(-49) + 8·e^(-24.5) + 2 ≈ 62.
            const double p218 = 60 * wave * std::exp(-std::pow(c - 9, 2) / 3.0);
            const double p214 = 90 * wave * std::exp(-std::pow(c - 23, 2) / 4.0);
            const double p216 = 8 * std::exp(-std::pow(c - 16, 2) / 2.0);
            r.Spectrum[std::size_t(c)] = Integer(p218 + p214 + p216 + 2);
        }
        // The raw climate words repeat with different periods (13, 120/7 steps, 9), so the chart
        // shows three unrelated wiggles. Humidity, for instance, stays within 640 to 759.
        r.TempValue = 120 + (i % 13);
        r.rHValue = 640 + (i * 7) % 120;
        r.PresValue = 510 + (i % 9);
        // Only record 20 carries an invalid interval, so exactly one record of the set is marked.
        r.InvalidIntervals = i == 20 ? 1 : 0;
        b.Next(60, r);
    }
    return b.Build();
}

// A Wearix type 2 (PAEC dosimeter): five regions over 60 channels.
TCorvantilexBasicData WearixType2()
{
    RawData::Builder b(1, 2, 10);
    b.Calibration(10, 780, 5, 10, 50).Serial(1234);
    // A 60-channel sum spectrum: peaks at channel 30 (height 400) and channel 21 (height 150) over
    // a background of 20. Channel 30 gets 400 + 150·e^(-16.2) + 20 ≈ 420.
    std::vector<Integer> sum(60);
    for (int c = 0; c < 60; ++c)
        sum[std::size_t(c)] = Integer(400 * std::exp(-std::pow(c - 30, 2) / 6.0) +
                                      150 * std::exp(-std::pow(c - 21, 2) / 5.0) + 20);
    b.SumSpectrum(sum);
    b.Comment("Worker dosimeter, mine gallery 3");
    // Data() gives mutable access to the raw data being built, so the five ROI limits are written
    // straight into the header before StartAt and the records follow.
    TCorvantilexBasicData& d = b.Data();
    const int limits[5][2] = {{14, 18}, {19, 24}, {25, 28}, {29, 36}, {44, 52}};
    for (int k = 0; k < 5; ++k) {
        d.Header.ROILimits[std::size_t(k)].LowerLimit = Byte(limits[k][0]);
        d.Header.ROILimits[std::size_t(k)].UpperLimit = Byte(limits[k][1]);
    }
    b.StartAt(RawData::Time(2024, 3, 4, 7, 0));
    // 24 records at 60 minutes. Each region count cycles with its own modulus; for example, the
    // second region runs from 400 to 699 as (i·37) % 300 varies.
    for (int i = 0; i < 24; ++i)
        b.Next(60, RawData::Rois(20 + i % 7, 400 + (i * 37) % 300, 30 + i % 11, 200 + (i * 13) % 150, 40 + i % 5));
    return b.Build();
}

// The name goes into every output file name. The shared data holds everything Evaluate computed,
// which the data windows and documents read.
struct DataSet {
    QString name;
    TSharedData shared;
};

// The order of steps matters. Measurement data is computed first (unit system 0). The window and
// integration set are then derived from it, and only then does ReCalculateIntegralData fill the
// integral data sets that the windows read with back(). front() and back() require at least one
// record.
void Evaluate(DataSet& d, const TCorvantilexBasicData& raw)
{
    TPhysicalUnits units;
    SetPhysicalUnits(0, units);
    d.shared.CalculateMeasurementData(units, &raw);
    const TMeasurementData& md = d.shared.MeasurementData();
    // One period over all records, as a user marks it in the chart.
    const TDateTime first = RealTimeToDateTime(md.Data.front().SampleTimeStamp) - md.Data.front().SampleInterval / 1440.0;
    const TDateTime last = RealTimeToDateTime(md.Data.back().SampleTimeStamp);
    d.shared.SetEvaluationWindow({first, last});
    d.shared.SetExtendedIntegrSet({{first, last}});
    d.shared.ReCalculateIntegralData();
    d.shared.SetMetaList(BuildMetaList(md));
}

// Three pictures of the same wizard instance: its start page, the page after the extended-options
// button, and the page after that page's Next button.
void Wizard()
{
    TAppConfig config;
    // A re-run in the language shown (the wizard speaks its settings' language).
    if (const Localizer* loc = Localizer::Instance()) config.SetLanguage(loc->CultureIndex());
    TfrmConfigWizard w;
    w.Prepare(config);
    w.show();
    Save(&w, QStringLiteral("wizard-1-start"));
    w.btnExtendedOptions->click();
    Save(&w, QStringLiteral("wizard-2-extended"));
    w.fraExtOptionsNaviButtons->btnNext->click();
    Save(&w, QStringLiteral("wizard-3-common"));
}

void SetupWindows()
{
    // One window per type, built and destroyed within each loop pass, so no settings carry over
    // from one type to the next.
    for (Byte type : {Byte(1), Byte(2), Byte(4), Byte(5)}) {
        TWearixControlWindow w;
        w.InitValues.DeviceType = type;
        w.InitValues.DeviceNumber = 1234;
        w.SetupValues.SampleInterval = 60;
        w.SetupValues.AlarmLevel = 200;
        w.show();
        Save(&w, QStringLiteral("setup-wearix-type%1").arg(type));
    }
    {
        TAnalogSensorControlWindow w;
        w.setWindowTitle(QStringLiteral("KAR Sensor SN: 77"));
        w.show();
        Save(&w, QStringLiteral("setup-analog-sensor"));
    }
    for (Byte type : {Byte(1), Byte(2)}) {
        TDoseCoefficientWindow w;
        w.InitValues.DeviceType = type;
        w.InitValues.DeviceNumber = 1234;
        w.InitValues.CAL1 = 20;
        w.InitValues.CAL2 = 14;
        w.InitValues.CAL3 = 25;
        w.show();
        Save(&w, QStringLiteral("setup-dose-type%1").arg(type));
    }
    // For each Pellix type, every category that SelectCategory accepts gets its own picture.
    // Categories it refuses for that type are skipped, so the set of files differs by type.
    for (Byte type : {Byte(1), Byte(4), Byte(15)}) {
        TPellixControlWindow w;
        w.InitValues.DeviceType = type;
        w.InitValues.SoftwareVersion = 22;
        w.SetupValues.SampleInterval = 60;
        w.SetupValues.AlarmLevel = 300;
        w.Instrument.DevName = "Pellix";
        w.Instrument.SerialNumber = 40123;
        w.Instrument.Host = "lab-pc";
        w.show();
        for (int c = 0; c < plxCategoryCount; ++c) {
            if (!w.SelectCategory(TCategory(c))) continue;
            // The category number is one-based and zero-padded to two digits; category index 0
            // becomes "01", so the files sort in order.
            Save(&w, QStringLiteral("setup-pellix-type%1-%2").arg(type).arg(c + 1, 2, 10, QLatin1Char('0')));
        }
    }
}

void SmallWindows()
{
    {
        TAboutBox w;
        w.show();
        Save(&w, QStringLiteral("about"));
    }
    {
        TfrmKqConfigUtilsErrorWin w;
        w.lblError->setText(Tr("Cannot create the output directory. Check permissions!"));
        w.show();
        Save(&w, QStringLiteral("settings-error-window"));
    }
    {
        TfrmInstrumentList w;
        w.resize(320, 220);
        w.show();
        Save(&w, QStringLiteral("instrument-list"));
    }
    {
        TPlxComProgressWindow w;
        // This window is shown through ShowProgress rather than show(), and hidden before it goes
        // out of scope.
        w.ShowProgress();
        w.SetProgressText(QStringLiteral("1200 / 4096"));
        Save(&w, QStringLiteral("progress-pellix"));
        w.hide();
    }
    {
        TProgressDisplay w;
        w.ShowProgress(QStringLiteral("Frame 12 of 40"));
        w.show();
        Save(&w, QStringLiteral("progress-wearix"));
    }
}

// Both windows show the last integral data set, which is the whole-file period Evaluate set up.
// The log-scale picture is taken only if a check box named chkLogScale exists.
void DataWindows(DataSet& d)
{
    const TMeasurementData& md = d.shared.MeasurementData();
    {
        TSpectrumWindow w;
        w.resize(TSpectrumWindow::DesignedWidth, TSpectrumWindow::DesignedHeight);
        w.setFloating(true);
        w.ShowSpectrum(true, md.Header, d.shared.IntegralDataSet().back());
        Save(&w, QStringLiteral("spectrum-%1").arg(d.name));
        if (QCheckBox* log = w.findChild<QCheckBox*>(QStringLiteral("chkLogScale"))) {
            log->click();
            Save(&w, QStringLiteral("spectrum-%1-log").arg(d.name));
        }
    }
    {
        ResultsGridWidget w;
        w.resize(900, 160);
        w.SetIntegralDataSet(d.shared.IntegralDataSet(), d.shared.IntegrationSet(), d.shared.MetaList(),
                             md.SensorValidityMatrix, md.RelatedUnitSettings);
        w.show();
        Save(&w, QStringLiteral("results-grid-%1").arg(d.name));
    }
}

void Documents(DataSet& d, FakePrompts& prompts)
{
    const TMeasurementData& md = d.shared.MeasurementData();
    const QString base = QDir(g_out).filePath(g_lang + QLatin1Char('-'));
    {
        QtPrintCanvas pdf(base + QStringLiteral("protocol-%1.pdf").arg(d.name));
        FakePrintDialog ok;
        TPrinterWindow printer(pdf, ok);
        // Queued before ProtocolPrint so that an input prompt raised during printing is answered
        // with the data set's own comment.
        prompts.inputAnswers.push_back(ShortStringToQString(md.Comment));
        TSmoothedTrack track{};
        printer.ProtocolPrint(QStringLiteral("/data/%1.qdx").arg(d.name).toStdString(), d.shared,
                              d.shared.IntegralDataSet().back(), track);
    }
    WriteAsciiExport(base + QStringLiteral("export-%1.txt").arg(d.name), QStringLiteral("/data/%1.qdx").arg(d.name),
                     ShortStringToQString(md.Comment), d.shared.IntegralDataSet().back(), md);
}

// Every place the settings touch, inside one temporary folder, with the
// settings a finished wizard leaves (in the user's registry), so the main
// window starts without the wizard and in the gallery's language.
class SettingsPlace {
public:
    // Creates six subfolders of the temporary folder, points the special folders, the program path
    // and both registry roots into it, and saves a finished configuration there. A failed save is
    // only reported.
    explicit SettingsPlace(int language)
    {
        for (const char* d : {"local", "roaming", "allusers", "docs", "bin", "data"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(d));
        SpecialFolders::SetOverride(TSpecialFolder::sfLocalAppData, Path("local"));
        SpecialFolders::SetOverride(TSpecialFolder::sfRoamingAppData, Path("roaming"));
        SpecialFolders::SetOverride(TSpecialFolder::sfAllUsersAppData, Path("allusers"));
        SpecialFolders::SetOverride(TSpecialFolder::sfUserDocuments, Path("docs"));
        SpecialFolders::SetExePathOverride(Path("bin/corvantilex"));
        RegistryStore::SetRootFile(TRegRootKey::HKEY_CURRENT_USER, Path("reg/user.json"));
        RegistryStore::SetRootFile(TRegRootKey::HKEY_LOCAL_MACHINE, Path("reg/machine.json"));
        TAppConfig c;
        c.SetZrsIp(QStringLiteral("localhost"));
        c.SetZrsPort(QStringLiteral("8008"));
        c.SetDataDirectory(Path("data"));
        c.SetReportDirectory(Path("data"));
        c.SetTemplate(QStringLiteral(CVX_BIN_DIR "/Templates/tmp-report.xlsx"));
        c.SetLegacyOn(1);
        c.SetLanguage(language);
        c.SetSystemOfUnits(0);
        // Stores the configuration in the current user's registry root, which here is the JSON
        // file inside the temporary folder.
        c.Location().SetConfigLocation(cloRegistryCurUser, cltIniFile);
        if (!c.SaveCurrentSettings()) std::fprintf(stderr, "gallery settings not saved\n");
    }
    // The body clears every override before the member folder is destroyed, because members are
    // destroyed after the destructor body runs. Nothing is left pointing at a deleted folder.
    ~SettingsPlace()
    {
        for (auto f : {TSpecialFolder::sfLocalAppData, TSpecialFolder::sfRoamingAppData,
                       TSpecialFolder::sfAllUsersAppData, TSpecialFolder::sfUserDocuments})
            SpecialFolders::SetOverride(f, QString());
        SpecialFolders::SetExePathOverride(QString());
        RegistryStore::SetRootFile(TRegRootKey::HKEY_CURRENT_USER, QString());
        RegistryStore::SetRootFile(TRegRootKey::HKEY_LOCAL_MACHINE, QString());
    }
    // Joins a relative name onto the temporary folder; used both for the subfolders and for the
    // registry files.
    QString Path(const char* rel) const { return m_dir.path() + QLatin1Char('/') + QString::fromLatin1(rel); }

private:
    // QTemporaryDir deletes the folder and its contents when it is destroyed.
    QTemporaryDir m_dir;
};

// The main window: the empty start, then each data file on the chart tab
// (with and without the docked spectrum) and on the calculation tab. The
// chart alone goes to <lang>-chart-<name>.png for the workbook report.
void MainWindowPictures(int language, const std::vector<std::pair<QString, TCorvantilexBasicData>>& files,
                        FakePrompts& prompts)
{
    // Declared first so it is destroyed last. The main window and services are torn down while the
    // settings still point into the temporary folder.
    SettingsPlace place(language);
    // The dock panel takes the spectrum window as its child while it is
    // docked; the main window hands it back when it goes.
    TProgramServices services;
    services.SpectrumWindow = std::make_unique<TSpectrumWindow>();
    QPointer<TSpectrumWindow> spectrum = services.SpectrumWindow.get();
    {
        // The window lives in an inner scope so it is destroyed before services, which still own
        // the spectrum window.
        TMainWindow w(&services);
        w.resize(TMainWindow::DesignedWidth + 200, TMainWindow::DesignedHeight + 80);
        w.show();
        w.DockSpectrumWindow();  // as the program's start does
        Save(&w, QStringLiteral("main-start"));
        for (const auto& [name, raw] : files) {
            // Each data set is first written as a file into the temporary data folder and then
            // opened like a user's file. A nonzero write result or a failed open skips that set.
            const QString file = place.Path("data") + QLatin1Char('/') + name + QStringLiteral(".qdx");
            if (WriteQdxFile(file, raw) != 0 || !w.OpenFile(file, false)) {
                std::fprintf(stderr, "main window: %s not shown\n", qPrintable(file));
                continue;
            }
            // A period over the middle half of the file, as a user paints it.
            const TPeriod span = w.Controller().FilePeriod();
            // A quarter of the file's span in days. A two-day file gives 0.5, so the period runs
            // from day 0.5 to day 1.5.
            const double quarter = (span.EndDateTime - span.StartDateTime) / 4;
            // Signals are off while the set is replaced, so the change is announced once, by the
            // explicit IntegrationSetChanged call that follows.
            w.frmclc->SetAllowSignal(false);
            w.frmclc->SetExtendedIntegrSet({{span.StartDateTime + quarter, span.EndDateTime - quarter}});
            w.frmclc->SetAllowSignal(true);
            w.IntegrationSetChanged(w.frmclc);
            w.jvpgcntrlMain->setCurrentWidget(w.tsChart);
            Save(&w, QStringLiteral("main-%1-1-chart").arg(name));
            // The chart widget alone, which the workbook report pictures use.
            Save(w.FrmChart, QStringLiteral("chart-%1").arg(name));
            w.DisplaySpectrum();
            Save(&w, QStringLiteral("main-%1-2-chart-spectrum").arg(name));
            w.jvpgcntrlMain->setCurrentWidget(w.tsCalc);
            Save(&w, QStringLiteral("main-%1-3-calculation").arg(name));
            // The workbook report as the calculation page writes it, with the
            // spectrum docked beside the chart and again with it closed.
            w.frmclc->edtTitle->setText(QStringLiteral("Radon survey"));
            w.frmclc->edtPerson->setText(QStringLiteral("Family Miller"));
            w.frmclc->edtPlace->setText(QStringLiteral("Basement"));
            w.frmclc->edtPic->setText(QStringLiteral("J. Smith"));
            // The opener returns true without opening anything, so the written workbook is not
            // launched.
            w.frmclc->SetReportOpener([](const QString&) { return true; });
            // Each report click consumes one queued file answer as its save path. An empty result
            // means no workbook was written. The DisplaySpectrum call between the two clicks
            // closes the spectrum again, giving the second report.
            prompts.fileAnswers.push_back(QDir(g_out).filePath(g_lang + QStringLiteral("-report-%1.xlsx").arg(name)));
            if (w.frmclc->btnReportClick().isEmpty()) std::fprintf(stderr, "report of %s not written\n", qPrintable(name));
            w.DisplaySpectrum();
            prompts.fileAnswers.push_back(
                QDir(g_out).filePath(g_lang + QStringLiteral("-report-%1-spectrum-closed.xlsx").arg(name)));
            if (w.frmclc->btnReportClick().isEmpty()) std::fprintf(stderr, "report of %s not written\n", qPrintable(name));
        }
        // Closed through the program's own close handling before the window is destroyed.
        w.FormClose();
    }
}

// The text export as a picture: tabs to columns, one line per line.
void ExportPicture(const QString& txt)
{
    QFile f(txt);
    if (!f.open(QIODevice::ReadOnly)) return;
    // Splits on CRLF, the line ending the export writes. A lone LF would leave a whole file as one
    // line.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    QFont font(QStringLiteral("DejaVu Sans Mono"), 9);
    const QFontMetrics fm(font);
    // A column is at least twelve '0' widths. Text wider than a cell pushes the following columns
    // right by its width plus 8 pixels.
    const int cell = fm.horizontalAdvance(QLatin1Char('0')) * 12;
    int width = 400;
    // The width is clamped between 400 and 4000 pixels. With a '0' 7 pixels wide, cell is 84, so
    // 10 columns give 860. The height is also capped at 4000, which cuts off the bottom of long
    // exports.
    for (const QString& l : lines) width = std::max(width, int(l.split(QLatin1Char('\t')).size()) * cell + 20);
    width = std::min(width, 4000);
    const int height = std::min(int(lines.size()) * fm.height() + 20, 4000);
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    int y = 10 + fm.ascent();
    for (const QString& l : lines) {
        int x = 10;
        for (const QString& c : l.split(QLatin1Char('\t'))) {
            p.drawText(x, y, c);
            x += std::max(cell, fm.horizontalAdvance(c) + 8);
        }
        y += fm.height();
    }
    p.end();
    QString png = txt;
    png.replace(QStringLiteral(".txt"), QStringLiteral(".png"));
    img.save(png);
}

}  // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed so the offscreen platform is chosen, with no display
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery <output folder>\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);

    // A missing catalogue is only reported. Every language pass then renders in the untranslated
    // texts.
    Localizer localizer;
    if (!localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")))
        std::fprintf(stderr, "catalogue missing; German pictures stay English\n");
    FakePrompts prompts;

    // The languages to render (default both); scripts/gallery runs each in
    // a process of its own with the system locale of that language.
    QStringList languages{QStringLiteral("en"), QStringLiteral("de")};
    // Empty parts are dropped, so "en,,de" gives en and de.
    if (argc > 2) languages = QString::fromLocal8Bit(argv[2]).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& lang : languages) {
        g_lang = lang;
        // An unknown language gives a negative index, which is clamped to the first culture.
        localizer.SetCultureIndex(std::max(0, localizer.IndexOfCulture(lang)));
        DataSet pellix{QStringLiteral("pellix4"), {}};
        DataSet wearix{QStringLiteral("wearix2"), {}};
        // The data sets are rebuilt and evaluated in each pass, so the documents take the pass's
        // language.
        Evaluate(pellix, PellixType4());
        Evaluate(wearix, WearixType2());

        // The main window gets fresh raw data, and the language index is written into its
        // settings.
        MainWindowPictures(std::max(0, localizer.IndexOfCulture(lang)),
                           {{QStringLiteral("pellix4"), PellixType4()}, {QStringLiteral("wearix2"), WearixType2()}},
                           prompts);
        // Re-applied before the remaining windows, so they render in this pass's language after
        // the main window pictures.
        localizer.SetCultureIndex(std::max(0, localizer.IndexOfCulture(lang)));
        Wizard();
        SetupWindows();
        SmallWindows();
        for (DataSet* d : {&pellix, &wearix}) {
            DataWindows(*d);
            Documents(*d, prompts);
            // Reads the text export Documents has just written for this data set and renders it
            // next to it as a PNG.
            ExportPicture(QDir(g_out).filePath(lang + QStringLiteral("-export-%1.txt").arg(d->name)));
        }
    }
    std::printf("gallery written to %s\n", qPrintable(g_out));
    return 0;
}
