// The main window with the simulated Pellix and Wearix behind the stand-in
// registration service: mark, reserve, download, evaluate, display, save
// and release; the set-up window from the window's action; and the commands
// on loaded data (text export, printed protocol, a change of units).

#include "MainWindow.h"

#include "DataFooter.h"

#include "../configuration/ConfigFixture.h"
#include "AsciiExport.h"
#include "CorvantilexConfig.h"
#include "CorvantilexPrinter.h"
#include "Errors.h"
#include "FakePrompts.h"
#include "FrmInstrumentList.h"
#include "InstrumentFlow.h"
#include "Localizer.h"
#include "OlderFileFormats.h"
#include "PellixControlPanel.h"
#include "PellixDownload.h"
#include "PellixSimulator.h"
#include "PhysicalUnits.h"
#include "PlxComProgressWindow.h"
#include "ProgramEntry.h"
#include "PythonEngine.h"
#include "StandInPath.h"
#include "QtPrintCanvas.h"
#include "RawDataBuilders.h"
#include "RegServerStandIn.h"
#include "TcpIpAccess.h"
#include "WearixCommunication.h"
#include "WearixProgressDisplay.h"
#include "WearixSimulator.h"

#include "EventLoopWatch.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

using namespace RawData;

namespace {

// Ids under which the registration server lists the two simulated instruments; Mark and Holder
// look devices up by these exact strings.
const QString kPellixId = QStringLiteral("QL4711.lab.local");
const QString kWearixId = QStringLiteral("WX17.lab.local");

// A print dialog that reports acceptance at once, so the printed protocol goes straight to the
// canvas with no modal dialog waiting for a user.
class AlwaysPrint : public PrintDialog {
public:
    bool Execute() override { return true; }
};

class EndToEndInstrumentTest : public ConfigFixture {
protected:
    // Order matters here: the simulators must run before the server is configured, because each
    // device entry carries its simulator's port; linkTimeouts must be set before Make, which
    // copies it into the window.
    void SetUp() override
    {
        ConfigFixture::SetUp();
        ApplicationTitle = "Tovek Corvantilex 8";
        // Short time-outs make failing cases end fast; LargeDownloadsKeepEveryRecord raises the
        // transfer time-out itself, before it calls Make.
        linkTimeouts.SetTransferMs(500).SetConnectMs(2000).SetDrainQuietMs(20).SetDrainMaxMs(300).SetFrameReadMs(1000);
        ASSERT_TRUE(pellix.Start());
        ASSERT_TRUE(wearix.Start());
        {
            // The simulator state is changed only while its lock is held; the lock is released at
            // the closing brace. The tests expect the first argument of Generate, 20 here, as the
            // downloaded record count.
            auto lock = pellix.Lock();
            pellix.State().Records = PellixSimulator::Generate(20, 10);
            pellix.State().Measuring = false;
        }
        // Five Wearix records; DownloadDisplaySaveAndRelease expects exactly these counts, 20 and
        // 5, after each download.
        wearix.FillRecords(5);
        // The server runs a Python script from the source tree. Configure then gives it exactly
        // the two device entries built below, both pointing at 127.0.0.1.
        ASSERT_TRUE(server.Start(QStringLiteral(CVX_TEST_SOURCE_DIR "/fakes/python/regserver_standin.py")));
        QJsonObject p = RegServerStandIn::Device(kPellixId, "Pellix 4711");
        p["ip"] = "127.0.0.1";
        p["port"] = pellix.Port();
        // The family values 2 and 1 come back as DeviceFamily in the downloaded header, which
        // DownloadDisplaySaveAndRelease checks.
        p["family"] = 2;
        p["type"] = 4;
        p["serial_number"] = 4711;
        QJsonObject x = RegServerStandIn::Device(kWearixId, "Wearix 17");
        x["ip"] = "127.0.0.1";
        x["port"] = wearix.Port();
        x["family"] = 1;
        x["type"] = 2;
        x["serial_number"] = 17;
        ASSERT_TRUE(server.Configure(QJsonObject{{"devices", QJsonArray{p, x}}}));
    }
    // The window goes first, so it is destroyed while the services, simulators and server it was
    // built with still exist, and before the base tear-down runs.
    void TearDown() override
    {
        window.reset();
        ApplicationTitle.clear();
        ConfigFixture::TearDown();
    }

    // Writes and saves a configuration that points at the registration server and the test's data
    // folder, then builds and shows a new main window. A legacy value of 0 is the case in which
    // export and report are expected to be hidden.
    TMainWindow& Make(int legacy = 1)
    {
        auto c = bare();
        c->SetValues(sample());
        c->SetZrsIp(QStringLiteral("127.0.0.1"));
        c->SetZrsPort(QString::number(server.Port()));
        c->SetHideRemoteDevices(false);
        c->SetDataDirectory(env.path("data"));
        c->SetLegacyOn(legacy);
        c->SetLanguage(0);
        c->SetSystemOfUnits(0);
        c->Location().SetConfigLocation(cloRegistryCurUser, cltIniFile);
        EXPECT_TRUE(c->SaveCurrentSettings());
        window = std::make_unique<TMainWindow>(&services, &engine);
        // With the list's timer off, the device list is fetched only when Mark calls
        // GetDeviceList, never at an arbitrary moment during a test.
        window->frmnstrmntlst->SetTimerEnabled(false);
        // This copies the fixture's value. A change to linkTimeouts made after Make therefore does
        // not reach this window.
        window->InstrumentFlow()->LinkTimeouts() = linkTimeouts;
        window->show();
        return *window;
    }

    // Refreshes the list from the server and selects devId in the combo box. An ASSERT here
    // returns only from this helper, so the calling test goes on after a failure and reports
    // further errors.
    void Mark(TMainWindow& w, const QString& devId)
    {
        InstrumentList& list = w.frmnstrmntlst->List();
        list.GetDeviceList();
        // indexOf gives -1 for an id that the server does not list, and the assertion below
        // catches it. The combo index is taken to be the id's position in DevIds.
        const int i = int(list.AvailableInstruments().DevIds.indexOf(devId));
        ASSERT_GE(i, 0);
        list.SelectComboItem(i);
        w.UpdateActions();
        ASSERT_TRUE(w.AcGetData->isEnabled());
        ASSERT_TRUE(w.AcInstrumentSetup->isEnabled());
    }

    // Returns the holder recorded by the server for devId. An empty string means no reservation;
    // "?" means the device is not listed, so an unknown id never passes an isEmpty check.
    QString Holder(const QString& devId)
    {
        for (const auto& d : server.Devices())
            if (d.toObject()["id"].toString() == devId) return d.toObject()["holder"].toString();
        return QStringLiteral("?");
    }

    // Only the texts of the messages shown, in the order they came; the tests compare them against
    // exact expected strings.
    QStringList MessageTexts() const
    {
        QStringList t;
        for (const auto& m : prompts.messages()) t << m.text;
        return t;
    }

    // The time-outs of the main window's instrument links.
    TTcpTimeouts linkTimeouts;
    FakePrompts prompts;
    PellixSimulator pellix;
    WearixSimulator wearix;
    RegServerStandIn server;
    StandInEngine engine;
    // The main window reaches the Pellix set-up window and the progress
    // windows through the services.
    TProgramServices services;
    // services is declared above these references, so it is already constructed when each
    // initializer stores a new window in it. Each reference points to the object that services
    // owns.
    TPellixControlWindow& pellixWindow =
        *(services.PellixControlWindow = std::make_unique<TPellixControlWindow>());
    TPlxComProgressWindow& plxProgress =
        *(services.PlxComProgressWindow = std::make_unique<TPlxComProgressWindow>());
    TProgressDisplay& wearixProgress = *(services.ProgressDisplay = std::make_unique<TProgressDisplay>());
    std::unique_ptr<TMainWindow> window;
};

// Runs `step` from the event loop as soon as `ready` holds (a modal window
// has opened), polling every few milliseconds. The polling timer goes once
// the step ran, or with the application when it never does.
void WhenReady(std::function<bool()> ready, std::function<void()> step)
{
    // Parented to the application, so a timer whose step never ran is freed at exit. ready is
    // polled every 10 ms.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, ready = std::move(ready), step = std::move(step)] {
        if (!ready()) return;
        // The timer stops before step runs. step may run a nested event loop (clicking OK in a
        // modal window), and another tick then would run it again. deleteLater defers the
        // deletion, so this lambda stays alive while step runs.
        timer->stop();
        timer->deleteLater();
        step();
    });
    timer->start();
}

// Returns an empty array when the file cannot be opened, so a missing export fails the isEmpty
// check rather than a comparison.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// For each instrument in turn: mark it, download, check loaded-but-unsaved data, the shown pages,
// the released reservation and the closed link; then save with a comment and read the file back.
TEST_F(EndToEndInstrumentTest, DownloadDisplaySaveAndRelease)
{
    TMainWindow& w = Make();
    // Before any data are loaded, the page control is hidden.
    ASSERT_TRUE(w.jvpgcntrlMain->isHidden());
    struct Case {
        QString devId;
        Byte family;
        int records;
    };
    // Both passes share one window. The save at the end of the Pellix pass sets DataSaved, so the
    // Wearix download starts without the unsaved-data question.
    for (const Case& c : {Case{kPellixId, 2, 20}, Case{kWearixId, 1, 5}}) {
        SCOPED_TRACE(c.devId.toStdString());
        Mark(w, c.devId);
        w.AcGetData->trigger();

        const TMainController& ctl = w.Controller();
        EXPECT_TRUE(ctl.DataLoaded());
        EXPECT_FALSE(ctl.DataSaved());
        EXPECT_FALSE(ctl.Busy());
        EXPECT_EQ(w.SharedData().MeasurementData().Header.DeviceFamily, c.family);
        EXPECT_EQ(w.SharedData().MeasurementData().NumberOfRecords, c.records);
        EXPECT_FALSE(w.jvpgcntrlMain->isHidden());
        EXPECT_EQ(w.windowTitle().toStdString(), ApplicationTitle);
        EXPECT_TRUE(ctl.ActualFileName().isEmpty());
        EXPECT_TRUE(Holder(c.devId).isEmpty());
        EXPECT_EQ(w.InstrumentFlow()->Link(), nullptr);
        // Every action is back.
        EXPECT_TRUE(w.AcGetData->isEnabled());
        EXPECT_TRUE(w.AcFileOpen->isEnabled());
        EXPECT_TRUE(w.AcFileSaveAs->isEnabled());
        EXPECT_TRUE(w.actWizard->isEnabled());
        EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("|").toStdString();

        // Save: comment, then the file name.
        const QString file = env.path(QStringLiteral("data/saved-%1.qdx").arg(c.family));
        // Answers are used in the order they are asked: the comment first, then the file name for
        // the save dialog.
        prompts.inputAnswers = {QStringLiteral("Cellar")};
        prompts.fileAnswers = {file};
        w.AcFileSaveAs->trigger();
        EXPECT_TRUE(w.Controller().DataSaved());
        TCorvantilexBasicData back;
        ASSERT_EQ(ReadQdxFile(file, back), 0);
        EXPECT_EQ(back.NumberOfRecords, c.records);
        EXPECT_EQ(back.Header.DeviceFamily, c.family);
        // The next pass then starts with an empty record of prompts for its own no-message check.
        prompts.log.clear();
    }
}

// A first download works and is marked saved. A second one, with the simulator stopped, must fail
// with a single message and leave the earlier data, the saved flag and the reservation untouched.
TEST_F(EndToEndInstrumentTest, FailedConnectionKeepsTheSavedDataOnDisplay)
{
    TMainWindow& w = Make();
    Mark(w, kPellixId);
    w.AcGetData->trigger();
    ASSERT_TRUE(w.Controller().DataLoaded());
    // With DataSaved set, the second download asks nothing before it connects, so the failure is
    // the only message.
    w.Controller().SetDataSaved(true);

    // The instrument is gone: its simulator stops answering connections.
    pellix.Stop();
    w.AcGetData->trigger();
    // Not reached: that one message, no "No data available!" after it; it
    // says that the data on display stay.
    EXPECT_EQ(MessageTexts(), QStringList{ErrorMessageText(16) + QStringLiteral("\n\n") + Tr("No records were kept.") +
                                          QLatin1Char(' ') + Tr("The chart still shows the data loaded before.")});
    EXPECT_TRUE(w.Controller().DataSaved());  // not re-shown as a fresh download
    EXPECT_FALSE(w.jvpgcntrlMain->isHidden());
    EXPECT_EQ(w.SharedData().MeasurementData().NumberOfRecords, 20);
    EXPECT_TRUE(Holder(kPellixId).isEmpty());
    EXPECT_FALSE(w.Controller().Busy());
}

// The setup window is modal, so trigger returns only after it closes. WhenReady acts from inside
// its loop: it tries to close the main window, types interval 30 and presses OK.
TEST_F(EndToEndInstrumentTest, SetupWindowWritesTheIntervalAndClosingIsRefusedMeanwhile)
{
    TMainWindow& w = Make();
    Mark(w, kPellixId);
    pellix.ClearLog();
    bool closeRefused = false;
    bool edited = false;
    WhenReady([&] { return pellixWindow.isVisible(); },
              [&] {
                  // close returns false when the main window refuses to close.
                  closeRefused = !w.close();
                  pellixWindow.edtSampleInterval->setText(QStringLiteral("30"));
                  edited = true;
                  pellixWindow.btnOK->click();
              });
    w.AcInstrumentSetup->trigger();

    ASSERT_TRUE(edited);
    EXPECT_TRUE(closeRefused);
    EXPECT_FALSE(pellixWindow.isVisible());
    bool written = false;
    // Scans every request the simulator received since ClearLog. Each request with command 15 must
    // carry 30 as its second payload byte, and at least one such request must exist.
    for (const SimRequest& r : pellix.Requests())
        if (r.Command() == 15) {
            ASSERT_GE(r.Payload.size(), 2u);
            EXPECT_EQ(r.Payload[1], 30);
            written = true;
        }
    EXPECT_TRUE(written);
    {
        auto lock = pellix.Lock();
        EXPECT_EQ(pellix.State().SampleInterval, 30);
    }
    // After it closes, the setup window still holds the id of the instrument it served.
    EXPECT_EQ(pellixWindow.Instrument.DevId, kPellixId);
    EXPECT_TRUE(Holder(kPellixId).isEmpty());
    EXPECT_EQ(w.InstrumentFlow()->Link(), nullptr);
    EXPECT_FALSE(w.Controller().Busy());
}

namespace {

// Seven records in three campaigns of a Pellix with a spectrum.
TCorvantilexBasicData ThreeCampaigns()
{
    // A single builder carries calibration, ROI levels and serial 4711; the serial is what the
    // printed protocol is later searched for.
    Builder b(2, 4, 22);
    b.Calibration(3000, 1500, 1000, 0x0A05, 0x1432, 56250).ROILevels(5, 12, 19, 26, 33).Serial(4711);
    const TRealTime t0 = Time(2024, 3, 1, 10, 0);
    // Seven records at 0, 10, 20, 45, 55, 90 and 100 minutes after t0. The wider gaps, 20→45 and
    // 55→90, split them into the three campaigns; each record also gets a different counter value.
    for (int m : {0, 10, 20, 45, 55, 90, 100}) b.Record(After(t0, m), 10, Counter(100 + m));
    return b.Build();
}

}  // namespace

// Loads a written file instead of downloading and integrates over the whole file period. Text
// export, the printed protocol and a change of units are then each checked after the chart cursor
// has moved.
TEST_F(EndToEndInstrumentTest, ExportPrintAndUnitsOnLoadedData)
{
    TMainWindow& w = Make(1);
    const QString file = env.path("PX4711_run.qdx");
    ASSERT_EQ(WriteQdxFile(file, ThreeCampaigns()), 0);
    ASSERT_TRUE(w.OpenFile(file, false));
    // The flags are set by hand so the enabled states computed by UpdateActions see loaded, saved
    // data.
    w.Controller().SetDataLoaded(true);
    w.Controller().SetDataSaved(true);
    TMainController& c = w.Controller();
    // A single integration over the file's whole period; its result is the last entry of
    // IntegralDataSet, which is copied as total below.
    ASSERT_TRUE(c.ApplyIntegration({c.FilePeriod()}, c.FilePeriod(), w.SharedData().DoseCoefficients()));
    c.SetPeriodResultsAvailable(true);
    w.UpdateActions();
    ASSERT_TRUE(w.AcExportText->isVisible());
    ASSERT_TRUE(w.AcExportText->isEnabled());
    ASSERT_TRUE(w.AcPrintReport->isEnabled());

    // What the text export unit writes for these data and their total.
    const QString reference = env.path("reference.txt");
    // The reference is written by calling the export function directly with the comment the prompt
    // will give, so the action's output must match it byte for byte.
    ASSERT_TRUE(WriteAsciiExport(reference, c.ActualFileName(), QStringLiteral("North wall"),
                                 w.SharedData().IntegralDataSet().back(), w.SharedData().MeasurementData()));
    const TIntegralData total = w.SharedData().IntegralDataSet().back();

    // The chart cursor puts record 2 where the total belongs.
    w.SharedData().SetChartIndex(2);
    // Proves that the cursor move changed the last integral entry; the export must still write the
    // total, not the cursor's record.
    ASSERT_NE(w.SharedData().IntegralDataSet().back().NumberOfSamples, total.NumberOfSamples);

    prompts.inputAnswers = {QStringLiteral("North wall")};
    // The name is given without an extension, and the result is read from export.txt, so the
    // action adds ".txt".
    prompts.fileAnswers = {env.path("export")};
    w.AcExportText->trigger();
    const QByteArray exported = ReadAll(env.path("export.txt"));
    ASSERT_FALSE(exported.isEmpty());
    EXPECT_EQ(exported.toStdString(), ReadAll(reference).toStdString());
    // Exactly two prompts: the comment, then the save dialog, whose proposed name is the opened
    // file's base name with ".txt".
    ASSERT_EQ(prompts.log.size(), 2u);
    EXPECT_EQ(prompts.log[0].kind, PromptLogEntry::Input);
    EXPECT_EQ(prompts.log[0].caption, Tr("Add comment to text file"));
    EXPECT_EQ(prompts.log[1].kind, PromptLogEntry::SaveFile);
    EXPECT_EQ(prompts.log[1].filter, "Text files|*.txt;*.csv");
    EXPECT_TRUE(prompts.log[1].dir.endsWith("PX4711_run.txt"));
    // The data set's own comment is not changed.
    EXPECT_NE(QString::fromStdString(c.IncomingBasicData().Comment.str()), QStringLiteral("North wall"));

    // Printed protocol into a PDF, again after a cursor move.
    const QString pdf = env.path("protocol.pdf");
    // The protocol goes to a PDF through the canvas. A local services object holding only the
    // printer window replaces the window's services during the print, and nullptr is set
    // afterwards.
    QtPrintCanvas canvas(pdf);
    AlwaysPrint dialog;
    TProgramServices services;
    services.PrinterWindow = std::make_unique<TPrinterWindow>(canvas, dialog);
    w.SetServices(&services);
    w.SharedData().SetChartIndex(1);
    prompts.log.clear();
    prompts.inputAnswers = {QStringLiteral("Protocol of the cellar")};
    w.AcPrintReport->trigger();
    w.SetServices(nullptr);
    // Although the cursor was moved to record 1 before printing, the last integral entry again has
    // the total's sample count afterwards.
    EXPECT_EQ(w.SharedData().IntegralDataSet().back().NumberOfSamples, total.NumberOfSamples);
    ASSERT_TRUE(QFile::exists(pdf));
    // A missing converter is reported as a failure, so the PDF check is never skipped silently.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        ADD_FAILURE() << "pdftotext is not installed (scripts/deps test)";
    } else {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        // Waits up to 20 s for the converter. The text must contain the typed title and the
        // builder's serial.
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(text.contains(QStringLiteral("Protocol of the cellar"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("4711"))) << text.toStdString();
    }

    // US customary units from the wizard while campaign 2 is shown.
    ASSERT_GE(w.cbbCampaigns->count(), 4);
    w.cbbCampaigns->setCurrentIndex(2);
    // Applies the combo's choice; campaign 2 must start after the first record for the check that
    // RefreshUnits keeps it to mean anything.
    w.UpdateCampaign(&w);
    const Integer start2 = w.SharedData().StartIndex();
    const Integer length2 = w.SharedData().LengthOfCampaign();
    ASSERT_GT(start2, 0);
    c.SetSystemOfUnits(1);
    // The unit change must keep the chosen campaign with its start and length, store unit system 1
    // in both the data and the settings, and leave the calculation tab hidden.
    w.RefreshUnits(&w);
    EXPECT_EQ(w.cbbCampaigns->currentIndex(), 2);
    EXPECT_EQ(w.SharedData().StartIndex(), start2);
    EXPECT_EQ(w.SharedData().LengthOfCampaign(), length2);
    EXPECT_EQ(w.SharedData().MeasurementData().RelatedUnitSettings.SelectedUnits, 1);
    EXPECT_FALSE(w.jvpgcntrlMain->isTabVisible(w.jvpgcntrlMain->indexOf(w.tsCalc)));
    EXPECT_EQ(w.ApplicationSettings()->SystemOfUnits(), 1);
}

// With legacy off, both actions are hidden. The manual action hands exactly one address to the
// opener hook; the hook is reset before the local vector it writes to goes out of scope.
TEST_F(EndToEndInstrumentTest, WithoutLegacyExportAndReportAreHidden)
{
    TMainWindow& w = Make(0);
    EXPECT_FALSE(w.AcExportText->isVisible());
    EXPECT_FALSE(w.AcPrintReport->isVisible());
    // The manual opens only its web address.
    std::vector<QUrl> opened;
    SetWebAddressOpener([&](const QUrl& u) { opened.push_back(u); });
    w.actManual->trigger();
    SetWebAddressOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), ManualAddress());
}

TEST_F(EndToEndInstrumentTest, LargeDownloadsKeepEveryRecord)
{
    // Set before Make, which copies linkTimeouts into the window.
    linkTimeouts.SetTransferMs(5000);
    {
        auto lock = pellix.Lock();
        pellix.State().Records = PellixSimulator::Generate(16500, 10);
    }
    {
        // 3,000 records of 21 bytes: a record stream of 63,006 bytes.
        auto lock = wearix.Lock();
        wearix.Model().DeviceType = 2;
        wearix.Model().SoftwareVersion = 9;
    }
    // Called after the lock block has ended, as in SetUp.
    wearix.FillRecords(3000);
    TMainWindow& w = Make();
    // Every record must arrive, 16,500 from the Pellix and 3,000 from the Wearix, with no message
    // and no download note.
    for (const auto& [devId, records] : {std::pair{kPellixId, 16500}, std::pair{kWearixId, 3000}}) {
        SCOPED_TRACE(devId.toStdString());
        Mark(w, devId);
        w.AcGetData->trigger();
        EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("|").toStdString();
        EXPECT_EQ(w.SharedData().MeasurementData().NumberOfRecords, records);
        EXPECT_EQ(w.Controller().AccumulatedBasicData().NumberOfRecords, records);
        EXPECT_TRUE(w.Controller().AccumulatedBasicData().DownloadNote.empty());
        // Marked saved, so the next instrument's download does not stop at the save question.
        w.Controller().SetDataSaved(true);
        prompts.log.clear();
    }
}

// A 60-record download is cut short at ten records, once by the Cancel button and once by stopping
// the simulator. Each must give one message, ten records on display marked with a note, and a save
// question that names the note.
TEST_F(EndToEndInstrumentTest, CutShortPellixDownloadIsToldOnceAndMarked)
{
    {
        auto lock = pellix.Lock();
        pellix.State().Records = PellixSimulator::Generate(60, 10);
    }
    TMainWindow& w = Make();
    struct Case {
        const char* name;
        std::function<void()> atTenRecords;
        TPlxDownloadOutcome outcome;
    };
    // The killed simulator comes last: it does not come back.
    const Case cases[] = {
        {"Cancel", [&] { plxProgress.btnCancel->click(); }, TPlxDownloadOutcome{10, false, true, 0}},
        {"killed simulator", [&] { pellix.Stop(); }, TPlxDownloadOutcome{10, false, false, 2}},
    };
    // A link seen closed before the next request is "not connected".
    const auto sameStop = [](const QString& text, TPlxDownloadOutcome o) {
        // Accepts the message for the expected outcome. For a non-zero stop code it also accepts
        // the message built with code 16. o is a copy, so the case itself is not changed; Cancel,
        // with code 0, must match exactly.
        if (text == IncompleteDownloadMessage(o)) return true;
        if (o.StopCode == 0) return false;
        o.StopCode = 16;
        return text == IncompleteDownloadMessage(o);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mark(w, kPellixId);
        bool done = false;
        // A zero-interval timer fires on each pass of the event loop while trigger's download
        // runs. The case acts once, when the text reads "Records: 9", and the expected outcome
        // keeps ten records.
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!done && plxProgress.ProgressText() == QStringLiteral("Records: 9")) {
                done = true;
                c.atTenRecords();
            }
        });
        poll.start();
        w.AcGetData->trigger();
        poll.stop();
        ASSERT_TRUE(done);

        // Exactly one message, naming the count and the early stop.
        ASSERT_EQ(MessageTexts().size(), 1) << MessageTexts().join("|").toStdString();
        EXPECT_TRUE(sameStop(MessageTexts()[0], c.outcome)) << MessageTexts()[0].toStdString();
        EXPECT_TRUE(MessageTexts()[0].contains(QStringLiteral("10 records")));
        // The records are shown, and marked as incomplete.
        const QString note = IncompleteDownloadNote(c.outcome);
        EXPECT_EQ(w.SharedData().MeasurementData().NumberOfRecords, 10);
        EXPECT_EQ(QString::fromStdString(w.Controller().AccumulatedBasicData().DownloadNote), note);
        EXPECT_EQ(w.grdpnlValues->lblComment->text(), note);
        EXPECT_TRUE(w.Controller().DataLoaded());
        EXPECT_FALSE(w.Controller().DataSaved());
        EXPECT_TRUE(Holder(kPellixId).isEmpty());

        // The save question at the end names it too.
        prompts.log.clear();
        prompts.messageAnswers = {mrNo};
        // With No to saving, QueryClose decides Close. Its one message is the note, a newline and
        // the save question.
        EXPECT_EQ(w.Controller().QueryClose(), TCloseDecision::Close);
        ASSERT_EQ(MessageTexts().size(), 1);
        EXPECT_EQ(MessageTexts()[0], note + QStringLiteral("\n") + Tr("You did not save your data to a file. Save now?"));
        // Marked saved, so the next case's download starts without the save question.
        w.Controller().SetDataSaved(true);
        prompts.log.clear();
    }
}

// After an unsaved download, three requests that offer to save first (closing, a new download,
// opening a file) get Yes, a comment, and a cancelled file dialog. Each must stop there and keep
// the window, the flags and the 20 records.
TEST_F(EndToEndInstrumentTest, CancelledSaveDialogKeepsTheDownloadAndWhatAskedEnds)
{
    TMainWindow& w = Make();
    Mark(w, kPellixId);
    w.AcGetData->trigger();
    ASSERT_EQ(w.SharedData().MeasurementData().NumberOfRecords, 20);
    ASSERT_FALSE(w.Controller().DataSaved());
    // Another download would bring other records.
    {
        auto lock = pellix.Lock();
        // The simulator now holds 30 records, so a download that went ahead after the cancel would
        // fail the check for 20.
        pellix.State().Records = PellixSimulator::Generate(30, 10);
    }
    const TCorvantilexBasicData downloaded = w.Controller().AccumulatedBasicData();

    struct Case {
        const char* name;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"closing", [&] { w.close(); }},
        {"next download",
         [&] {
             Mark(w, kPellixId);
             w.AcGetData->trigger();
         }},
        {"opening a file", [&] { w.AcFileOpen->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.log.clear();
        server.ClearLog();
        // Yes, a comment, then Cancel in the file dialog.
        prompts.messageAnswers = {mrYes};
        prompts.inputAnswers = {QStringLiteral("cellar")};
        // With no file answer queued, the save dialog is cancelled.
        prompts.fileAnswers.clear();
        c.ask();
        // Lets a deferred close or follow-up run before the checks.
        QCoreApplication::processEvents();

        ASSERT_GE(prompts.log.size(), 3u);
        // The save dialog must be the last prompt: nothing is asked after it is cancelled.
        EXPECT_EQ(prompts.log.back().kind, PromptLogEntry::SaveFile);  // nothing after the cancelled dialog
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(w.Controller().DataLoaded());
        EXPECT_FALSE(w.Controller().DataSaved());
        EXPECT_EQ(w.Controller().AccumulatedBasicData().Data, downloaded.Data);
        EXPECT_EQ(w.SharedData().MeasurementData().NumberOfRecords, 20);
        for (const auto& e : server.Log()) EXPECT_FALSE(e.toObject()["path"].toString().contains("socket"));
        // The folder proposed for the file is not left behind empty.
        EXPECT_TRUE(QDir(env.path("data")).entryList({QStringLiteral("Year-*")}, QDir::Dirs).isEmpty());
    }
    // The comment typed stays with the data (it goes into the next save).
    EXPECT_EQ(w.grdpnlValues->lblComment->text(), QStringLiteral("cellar"));
}

// A slow 300-record download gets a quit request at 20 records, in three ways. No lets it finish
// with every record, and the window stays. Yes stops it as Cancel does, keeps and marks the
// records, asks about saving, and No then closes the window.
TEST_F(EndToEndInstrumentTest, QuitDuringADownloadAsksToStopIt)
{
    {
        auto lock = pellix.Lock();
        pellix.State().Records = PellixSimulator::Generate(300, 10);
    }
    pellix.SetFrameDelay(std::chrono::microseconds(300));
    TMainWindow& w = Make();
    const QString question = Tr("A download is running. Stop the download and quit? The records read so far are kept.");

    struct Case {
        const char* name;
        std::function<void()> quit;
        int stop;  // the answer to the question
    };
    const Case cases[] = {
        // The window's close button while the progress window blocks the
        // main window; Ctrl+Q where the window manager puts the keyboard
        // then (the progress window, modal to the main window); File > Exit.
        {"close button, No", [&] { w.close(); }, mrNo},
        {"Ctrl+Q, No",
         [&] {
             QApplication::setActiveWindow(&plxProgress);
             QTest::keyClick(plxProgress.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
         },
         mrNo},
        {"Exit, Yes", [&] { w.AcFileExit->trigger(); }, mrYes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with saved data, so its download asks nothing before it starts.
        w.Controller().SetDataSaved(true);
        prompts.log.clear();
        // Stop, the download's own message, then No to saving.
        prompts.messageAnswers = {c.stop, mrOk, mrNo};
        bool asked = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Waits until the progress window is shown and reads "Records: 20" before asking to
            // quit, once per case.
            if (!asked && plxProgress.isVisible() && plxProgress.ProgressText() == QStringLiteral("Records: 20")) {
                asked = true;
                c.quit();
            }
        });
        poll.start();
        Mark(w, kPellixId);
        w.AcGetData->trigger();
        poll.stop();
        ASSERT_TRUE(asked);
        ASSERT_FALSE(MessageTexts().isEmpty());
        EXPECT_EQ(MessageTexts()[0], question);
        EXPECT_TRUE(Holder(kPellixId).isEmpty());

        if (c.stop == mrNo) {
            // The download went on to its end; the program stays.
            EXPECT_EQ(MessageTexts().size(), 1);
            EXPECT_EQ(w.SharedData().MeasurementData().NumberOfRecords, 300);
            QCoreApplication::processEvents();
            EXPECT_TRUE(w.isVisible());
            continue;
        }
        // Stopped as Cancel stops it: the records read so far are kept and
        // marked, then the save question follows and No quits.
        const int n = w.SharedData().MeasurementData().NumberOfRecords;
        EXPECT_GE(n, 21);
        EXPECT_LT(n, 300);
        // The window is hidden only after events run; polls for up to 5 s.
        ASSERT_TRUE(RunEventsUntil([&] { return !w.isVisible(); }, 5000));
        // Built from the actual count n, because where the stop lands depends on timing.
        const TPlxDownloadOutcome outcome{Word(n), false, true, 0};
        ASSERT_EQ(MessageTexts().size(), 3);
        EXPECT_EQ(MessageTexts()[1], IncompleteDownloadMessage(outcome));
        EXPECT_EQ(MessageTexts()[2], IncompleteDownloadNote(outcome) + QStringLiteral("\n") +
                                         Tr("You did not save your data to a file. Save now?"));
    }
}

// During slow downloads from each instrument, keys typed into the blocked main window, another
// window and the progress window must not end the download. All records must arrive with no
// message. The progress window is parented and window-modal to the main window only while the
// download runs.
TEST_F(EndToEndInstrumentTest, StrayKeysNeverEndADownload)
{
    {
        auto lock = pellix.Lock();
        pellix.State().Records = PellixSimulator::Generate(300, 10);
    }
    pellix.SetFrameDelay(std::chrono::microseconds(300));
    wearix.FillRecords(1500);
    wearix.SetFrameDelay(std::chrono::microseconds(300));
    TMainWindow& w = Make();
    // Another program's window, where the user goes on typing.
    QLineEdit elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Editor"));
    elsewhere.show();

    // All four keys go to the main window and the other window; Escape is left out of the keys
    // sent to the progress window.
    const Qt::Key keys[] = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape};
    struct Seen {
        bool typed = false;
        QWidget* parent = nullptr;
        Qt::WindowModality modality = Qt::NonModal;
    };
    // Parent and modality are recorded at the moment of typing, while the download runs, because
    // afterwards the window is expected to have no parent.
    auto typeEverywhere = [&](QWidget& progress, Seen& seen) {
        seen.typed = true;
        seen.parent = progress.parentWidget();
        seen.modality = progress.windowModality();
        for (Qt::Key key : keys) {
            // Into the main window, which the download blocks...
            QTest::keyClick(w.windowHandle(), key);
            // ...and into another window.
            QTest::keyClick(elsewhere.windowHandle(), key);
        }
        // Into the progress window itself (the user clicked it): Space and
        // Enter press nothing there.
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(progress.windowHandle(), key);
    };

    // Pellix.
    Seen pellixSeen;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!pellixSeen.typed && plxProgress.isVisible() && plxProgress.ProgressText() == QStringLiteral("Records: 20"))
            typeEverywhere(plxProgress, pellixSeen);
    });
    poll.start();
    // The user asks in the main window (the program is the active one);
    // then types elsewhere while the records come.
    w.activateWindow();
    QCoreApplication::processEvents();
    Mark(w, kPellixId);
    w.AcGetData->trigger();
    poll.stop();
    ASSERT_TRUE(pellixSeen.typed);
    EXPECT_EQ(pellixSeen.parent, &w);
    EXPECT_EQ(pellixSeen.modality, Qt::WindowModal);
    EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("|").toStdString();
    EXPECT_EQ(w.SharedData().MeasurementData().NumberOfRecords, 300);
    EXPECT_EQ(plxProgress.parentWidget(), nullptr);
    // Of the keys typed there, only Space adds text to a line edit; Return, Enter and Escape leave
    // it unchanged, so the text is a single space.
    EXPECT_EQ(elsewhere.text(), QStringLiteral(" "));

    // Wearix.
    w.Controller().SetDataSaved(true);
    Seen wearixSeen;
    QTimer poll2;
    poll2.setInterval(0);
    QObject::connect(&poll2, &QTimer::timeout, [&] {
        // The Wearix progress is tracked by stream bytes received; typing starts once more than
        // 2000 have arrived.
        if (!wearixSeen.typed && wearixProgress.isVisible() && wearixProgress.StreamReceived() > 2000)
            typeEverywhere(wearixProgress, wearixSeen);
    });
    poll2.start();
    Mark(w, kWearixId);
    w.AcGetData->trigger();
    poll2.stop();
    ASSERT_TRUE(wearixSeen.typed);
    EXPECT_EQ(wearixSeen.parent, &w);
    EXPECT_EQ(wearixSeen.modality, Qt::WindowModal);
    EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join("|").toStdString();
    EXPECT_EQ(w.SharedData().MeasurementData().NumberOfRecords, 1500);
    EXPECT_EQ(wearixProgress.parentWidget(), nullptr);
}
