// The Wearix set-up window against the simulated instrument: control layout
// per device type, settings in both directions, the confirmations before
// destructive commands, the alarm level edit, and the dose and analog-sensor
// windows opened from it.

#include "AnalogSensorControlPanel.h"
#include "DoseCoefficients.h"
#include "Localizer.h"
#include "Tovek_DeviceIdentification.h"
#include "WearixControlPanel.h"
#include "WearixPanelFixture.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <memory>

namespace {

class WearixControlPanelTest : public WearixPanelFixture {
protected:
    void SetUp() override
    {
        WearixPanelFixture::SetUp();
        window = std::make_unique<TWearixControlWindow>();
        dose = new TDoseCoefficientWindow(window.get());
        analog = new TAnalogSensorControlWindow(window.get());
        window->SetDoseWindow(dose);
        window->SetAnalogWindow(analog);
        window->SetLink(&link);
    }
    void TearDown() override
    {
        window.reset();
        WearixPanelFixture::TearDown();
    }
    // What the main window does before showing the window.
    void Open(int type)
    {
        SetType(type);
        ASSERT_EQ(WearixReadInitValues(link, window->InitValues), 0);
        ASSERT_EQ(WearixReadSetup(link, window->SetupValues), 0);
        sim.ClearLog();
        window->show();
    }

    std::unique_ptr<TWearixControlWindow> window;
    TDoseCoefficientWindow* dose = nullptr;
    TAnalogSensorControlWindow* analog = nullptr;
};

}  // namespace

TEST_F(WearixControlPanelTest, ControlsFollowTheDeviceType)
{
    struct Case {
        int type;
        bool start, analog, user, alarm, dose;
        const char *mode0, *mode0Set, *mode0Clear;
        bool mode0Enabled, mode1Enabled;
        const char *mode2, *mode2Set, *mode2Clear;
        bool usUnits;
    } cases[] = {
        {1, true, false, true, true, true, "Buzzer", "On", "Off", true, true, "Radon Mode", "Slow", "Fast", true},
        {2, true, false, true, true, true, "Buzzer", "On", "Off", true, true, "Dose Mode", "On", "Off", true},
        // Types the window has no row for: the plain controls without the
        // dose conversion.
        {3, true, false, true, true, false, "Buzzer", "On", "Off", true, true, "Radon Mode", "Slow", "Fast", true},
        {7, true, false, true, true, false, "Buzzer", "On", "Off", true, true, "Radon Mode", "Slow", "Fast", true},
        {4, true, false, true, false, false, "Pump Mode", "Interval", "Contineous", true, true, "Radon Mode", "Slow",
         "Fast", false},
        {5, false, true, false, false, false, "Buzzer", "On", "Off", false, false, "Radon Mode", "Slow", "Fast",
         false},
        {6, false, true, false, false, false, "Buzzer", "On", "Off", false, false, "Radon Mode", "Slow", "Fast",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        window->hide();
        Open(c.type);
        auto& w = *window;
        EXPECT_EQ(w.windowTitle(), QString::fromStdString(GetDeviceName(1, Byte(c.type))) + " SN: 4711");
        EXPECT_EQ(w.btnClearAndStart->isEnabled(), c.start);
        EXPECT_EQ(w.btnSwitchOff->isEnabled(), c.start);
        EXPECT_EQ(w.btnAnalogSensorSetup->isEnabled(), c.analog);
        EXPECT_EQ(w.edtUserID->isEnabled(), c.user);
        EXPECT_EQ(w.edtAlarmLevel->isEnabled(), c.alarm);
        EXPECT_EQ(w.btnDoseCoefficient->isVisible(), c.dose);
        EXPECT_EQ(w.grpMode0->title(), c.mode0);
        EXPECT_EQ(w.rbMode0Set->text(), c.mode0Set);
        EXPECT_EQ(w.rbMode0Clear->text(), c.mode0Clear);
        EXPECT_EQ(w.grpMode0->isEnabled(), c.mode0Enabled);
        EXPECT_EQ(w.grpMode1->isEnabled(), c.mode1Enabled);
        EXPECT_EQ(w.grpMode1->title(), "Button");
        EXPECT_EQ(w.rbMode1Set->text(), "Locked");
        EXPECT_EQ(w.rbMode1Clear->text(), "Unlocked");
        EXPECT_TRUE(w.grpMode2->isEnabled());
        EXPECT_EQ(w.grpMode2->title(), c.mode2);
        EXPECT_EQ(w.rbMode2Set->text(), c.mode2Set);
        EXPECT_EQ(w.rbMode2Clear->text(), c.mode2Clear);
        EXPECT_EQ(w.chkUsUnits->isVisible(), c.usUnits);
    }
    EXPECT_EQ(Sent(), "");
}

TEST_F(WearixControlPanelTest, ShowsTheSettingsAndTransfersWhatTheControlsSay)
{
    {
        auto lock = sim.Lock();
        Model().SetupByte = 1 | 8;  // mode bit 0, US units
    }
    Open(1);
    auto& w = *window;
    EXPECT_EQ(w.edtUserID->text(), "17");
    EXPECT_EQ(w.edtCountryCode->text(), "49");
    EXPECT_EQ(w.edtRegionCode->text(), "5");
    EXPECT_EQ(w.edtEntryCode->text(), "2");
    EXPECT_EQ(w.edtAlarmLevel->text(), "300");
    EXPECT_EQ(w.edtSampleInterval->text(), "60");
    EXPECT_TRUE(w.rbMode0Set->isChecked());
    EXPECT_TRUE(w.rbMode1Clear->isChecked());
    EXPECT_TRUE(w.rbMode2Clear->isChecked());
    EXPECT_TRUE(w.chkUsUnits->isChecked());

    w.edtUserID->setText("1234");
    w.edtCountryCode->setText("43");
    w.edtRegionCode->setText(" 0");
    w.edtEntryCode->setText("+7 ");
    w.edtAlarmLevel->setText("100");
    w.edtSampleInterval->setText("10");
    w.rbMode0Clear->setChecked(true);
    w.rbMode1Set->setChecked(true);
    w.rbMode2Set->setChecked(true);
    w.chkUsUnits->setChecked(true);
    w.btnTransferSetup->click();

    auto lock = sim.Lock();
    EXPECT_EQ(Model().UserID, 1234);
    EXPECT_EQ(Model().CountryCode, 43);
    EXPECT_EQ(Model().RegionCode, 0);
    EXPECT_EQ(Model().EntryCode, 7);  // blanks and a sign around a whole number are fine
    EXPECT_EQ(Model().AlarmLevel, 100);
    EXPECT_EQ(Model().SampleInterval, 10);
    EXPECT_EQ(Model().SetupByte, 2 | 4 | 8);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, "Setup successful!");
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtInformation);
}

TEST_F(WearixControlPanelTest, AnythingButAWholeNumberInRangeIsRefusedBeforeAnythingIsSent)
{
    Open(1);
    const struct {
        QLineEdit* edit;
        const char* message;
    } fields[] = {
        {window->edtUserID, "User ID: the value must be a whole number from 0 to 65535."},
        {window->edtCountryCode, "Country Code: the value must be a whole number from 0 to 255."},
        {window->edtRegionCode, "Region Code: the value must be a whole number from 0 to 255."},
        {window->edtEntryCode, "Entry Code: the value must be a whole number from 0 to 255."},
        {window->edtAlarmLevel, "Alarm Level: the value must be a whole number from 0 to 20000."},
        {window->edtSampleInterval, "Sampling Interval: the value must be a whole number from 1 to 255."},
    };
    // No number, decimals in either notation, an exponent, a group
    // separator, other digits, beyond the field, below it.
    const char* const texts[] = {"",    "   ", "abc", "12.5", "12,5", "1e2", "1.000",
                                 "1 0", "٣",   "0x1F", "-1",  "70000", "99999999999999999999"};
    for (const auto& f : fields) {
        for (const char* text : texts) {
            SCOPED_TRACE(f.message + std::string(" <- ") + text);
            window->FillControls();
            f.edit->setText(QString::fromUtf8(text));
            prompts.log.clear();
            window->btnTransferSetup->click();
            EXPECT_EQ(Sent(), "");
            EXPECT_EQ(Messages(), QStringList{f.message});
        }
    }
    // Of several bad edits the first is named.
    window->FillControls();
    window->edtEntryCode->setText("x");
    window->edtUserID->setText("");
    prompts.log.clear();
    window->btnTransferSetup->click();
    EXPECT_EQ(Messages(), QStringList{"User ID: the value must be a whole number from 0 to 65535."});
    EXPECT_EQ(Sent(), "");
    auto lock = sim.Lock();
    EXPECT_EQ(Model().CountryCode, 49);
    EXPECT_EQ(Model().SampleInterval, 60);
}

TEST_F(WearixControlPanelTest, SamplingIntervalTakesOneTo255Minutes)
{
    Open(2);
    struct Case {
        const char* text;
        bool sent;
    } cases[] = {{"0", false}, {"256", false}, {"1", true}, {"255", true}};
    for (const Case& c : cases) {
        window->FillControls();
        window->edtSampleInterval->setText(c.text);
        prompts.log.clear();
        window->btnTransferSetup->click();
        if (c.sent) {
            EXPECT_EQ(Messages(), QStringList{"Setup successful!"}) << c.text;
            auto lock = sim.Lock();
            EXPECT_EQ(Model().SampleInterval, std::stoi(c.text));
        } else {
            EXPECT_EQ(Sent(), "") << c.text;
            EXPECT_EQ(Messages(), QStringList{"Sampling Interval: the value must be a whole number from 1 to 255."})
                << c.text;
        }
        sim.ClearLog();
    }
}

TEST_F(WearixControlPanelTest, WithoutALinkTheCommandsFindNoConnection)
{
    TWearixControlWindow lone;
    lone.LoadSetupClick();
    lone.AnalogSensorSetupClick();
    EXPECT_EQ(Sent(), "");
    ASSERT_EQ(prompts.messages().size(), 2u);
    for (const auto& m : prompts.messages()) EXPECT_TRUE(m.text.startsWith(ErrorMessageText(wxTxOutOfRange)));
}

TEST_F(WearixControlPanelTest, LoadSetupRefillsTheControlsOnlyOnSuccess)
{
    Open(1);
    {
        auto lock = sim.Lock();
        Model().UserID = 555;
        Model().SetupByte = 2;
    }
    window->btnLoadSetup->click();
    EXPECT_EQ(window->edtUserID->text(), "555");
    EXPECT_TRUE(window->rbMode1Set->isChecked());
    EXPECT_EQ(window->SetupValues.UserID, 555);
    EXPECT_EQ(Messages(), QStringList{"Setup loaded!"});

    {
        auto lock = sim.Lock();
        Model().UserID = 999;
    }
    window->edtUserID->setText("42");
    sim.SetStatusFor('S', 3);  // the last read of the settings fails
    prompts.log.clear();
    window->btnLoadSetup->click();
    EXPECT_EQ(window->edtUserID->text(), "42");
    EXPECT_EQ(window->SetupValues.UserID, 555);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, ErrorMessageText(wxUnexpectedResponse));
}

TEST_F(WearixControlPanelTest, SwitchOffRefusedDuringAMeasurementNamesTheRemedy)
{
    Open(1);
    {
        auto lock = sim.Lock();
        Model().Measuring = true;  // answers status 2
    }
    window->btnSwitchOff->click();
    EXPECT_EQ(Messages(), QStringList{ErrorMessageText(wxInvalidOperation)});

    {
        auto lock = sim.Lock();
        Model().Measuring = false;
    }
    prompts.log.clear();
    window->btnSwitchOff->click();
    EXPECT_EQ(Messages(), QStringList{"Instrument switched off!"});
}

TEST_F(WearixControlPanelTest, DestructiveCommandsAskFirstAndNoSendsNothing)
{
    Open(1);
    struct Case {
        QPushButton* button;
        const char* question;
        const char* caption;
        const char* commands;
        const char* success;
        bool measuringBefore;
    } cases[] = {
        {window->btnClearAndStart, "Do you really want to clear all data?", "Clear data", "42",
         "Measurement started!", false},
        {window->btnStop, "Stop measurement?", "Stop Measurement", "3", "Sample stopped!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        {
            auto lock = sim.Lock();
            Model().Measuring = c.measuringBefore;
        }
        prompts.log.clear();
        prompts.messageAnswers = {mrNo};
        c.button->click();
        EXPECT_EQ(Sent(), "");
        ASSERT_EQ(prompts.messages().size(), 1u);
        const auto q = prompts.messages()[0];
        EXPECT_EQ(q.text, c.question);
        EXPECT_EQ(q.caption, c.caption);
        EXPECT_EQ(q.type, TMsgDlgType::mtWarning);
        EXPECT_EQ(q.buttons, TMsgDlgButtons(mbYes | mbNo));
        EXPECT_EQ(q.defaultButton, mbNo);

        prompts.log.clear();
        prompts.messageAnswers = {mrYes};
        c.button->click();
        EXPECT_EQ(Sent(), c.commands);
        EXPECT_EQ(Messages(), (QStringList{c.question, c.success}));
    }
}

TEST_F(WearixControlPanelTest, SetClockReportsTheTimeSent)
{
    link.Clock = [] { return 46000.5; };  // 2025-12-09 12:00:00
    Open(1);
    window->btnSetClock->click();
    EXPECT_EQ(Messages(), QStringList{"Clock set to: 09.12.2025 12:00:00"});
    auto lock = sim.Lock();
    EXPECT_EQ(Model().ClockSet, (std::vector<std::uint8_t>{0, 0, 12, 9, 12}));
}

TEST_F(WearixControlPanelTest, AlarmLevelIsKeptWithinItsRangeWhenLeft)
{
    Open(1);
    struct Case {
        const char* typed;
        const char* shown;
        bool message;
    } cases[] = {
        {"25000", "20000", true}, {"-5", "0", true}, {" 0300", "300", false}, {"20000", "20000", false},
        // No whole number: the text stays for a correction (the transfer
        // refuses it) rather than turning into a level nobody typed.
        {"abc", "abc", true}, {"", "", true}, {"12,5", "12,5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.log.clear();
        window->edtAlarmLevel->setText(c.typed);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(window->edtAlarmLevel, &out);
        EXPECT_EQ(window->edtAlarmLevel->text(), c.shown);
        if (c.message) {
            ASSERT_EQ(prompts.messages().size(), 1u);
            EXPECT_EQ(prompts.messages()[0].text, "Value must be between 0 and 20000");
            EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtInformation);
        } else {
            EXPECT_TRUE(prompts.messages().empty());
        }
    }
    // The message box itself (or another window) taking the focus is no
    // leaving: no second box over the first.
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        prompts.log.clear();
        window->edtAlarmLevel->setText("abc");
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(window->edtAlarmLevel, &out);
        EXPECT_TRUE(prompts.messages().empty()) << reason;
        EXPECT_EQ(window->edtAlarmLevel->text(), "abc");
    }
}

TEST_F(WearixControlPanelTest, DoseWindowWritesOnlyWhenClosedWithWrite)
{
    {
        auto lock = sim.Lock();
        Model().Cal = {20, 20, 25, 25, 0, 0};
    }
    Open(1);

    // Closed without Write: nothing sent, nothing shown.
    WhenShown(dose, [this] { dose->reject(); });
    window->btnDoseCoefficient->click();
    EXPECT_EQ(Sent(), "@ABCD");
    EXPECT_TRUE(prompts.messages().empty());

    // The 0.50 factor entry lowers the dose bytes.
    WhenShown(dose, [this] {
        dose->EquilibriumFactorComboBox->setCurrentIndex(3);
        dose->btnWrite->click();
    });
    window->btnDoseCoefficient->click();
    EXPECT_EQ(Sent(), "@ABCD<19>");
    EXPECT_EQ(Messages(), QStringList{"Dose coefficients written!"});
    auto lock = sim.Lock();
    EXPECT_EQ(Model().Cal[2], 13);
    EXPECT_EQ(Model().Cal[3], 13);
}

TEST_F(WearixControlPanelTest, DoseWindowWithCorruptCalibrationShowsTheErrorInsteadOfWriting)
{
    {
        auto lock = sim.Lock();
        Model().Cal = {0, 20, 25, 25, 0, 0};
    }
    Open(1);
    WhenShown(dose, [this] { dose->btnWrite->click(); });
    window->btnDoseCoefficient->click();
    EXPECT_EQ(Sent(), "@ABCD");
    EXPECT_EQ(Messages(), QStringList{ErrorMessageText(258)});
}

TEST_F(WearixControlPanelTest, AFailedReadKeepsTheDoseAndAnalogWindowsClosed)
{
    Open(1);
    bool opened = false;
    sim.SetStatusFor('@', 3);
    WhenShown(dose, [&] {
        opened = true;
        dose->reject();
    });
    window->btnDoseCoefficient->click();
    EXPECT_FALSE(opened);
    EXPECT_EQ(Messages(), QStringList{ErrorMessageText(wxUnexpectedResponse)});

    window->hide();
    sim.ClearStatusOverrides();
    Open(5);
    sim.SetStatusFor('T', 3);
    prompts.log.clear();
    WhenShown(analog, [&] {
        opened = true;
        analog->reject();
    });
    window->btnAnalogSensorSetup->click();
    EXPECT_FALSE(opened);
    EXPECT_EQ(Messages(), QStringList{ErrorMessageText(wxUnexpectedResponse)});
}

TEST_F(WearixControlPanelTest, AnalogWindowOpensWithTheSensorsSettingsAndThisCaption)
{
    {
        auto lock = sim.Lock();
        Model().DOUTMode = 128 | 2;
        Model().Range1 = 5000;
    }
    Open(5);
    QString caption, range;
    bool roi2 = false;
    WhenShown(analog, [&] {
        caption = analog->windowTitle();
        range = analog->edtAOut1Range->text();
        roi2 = analog->chkDOut[1]->isChecked() && analog->chkDOut[1]->isEnabled();
        analog->reject();
    });
    window->btnAnalogSensorSetup->click();
    EXPECT_EQ(caption, window->windowTitle());
    EXPECT_EQ(range, "5000");
    EXPECT_TRUE(roi2);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(WearixControlPanelTest, EnterInAnEditRunsNoCommand)
{
    Open(1);
    for (QLineEdit* e : {window->edtUserID, window->edtSampleInterval}) {
        e->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(e, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(e, &release);
    }
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WearixControlPanelTest, CloseButtonClosesTheWindowWithoutACommand)
{
    Open(2);
    ASSERT_TRUE(window->btnClose->isVisible());
    EXPECT_EQ(window->btnClose->text(), "&Close");
    window->btnClose->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(WearixControlPanelTest, AClosedAlarmEditPassesTheInstrumentsValueThrough)
{
    {
        auto lock = sim.Lock();
        Model().AlarmLevel = 30000;
    }
    Open(4);
    ASSERT_FALSE(window->edtAlarmLevel->isEnabled());
    window->edtUserID->setText("77");
    window->btnTransferSetup->click();
    EXPECT_EQ(Messages(), QStringList{"Setup successful!"});
    auto lock = sim.Lock();
    EXPECT_EQ(Model().UserID, 77);
    EXPECT_EQ(Model().AlarmLevel, 30000);
}

TEST_F(WearixControlPanelTest, SwitchingTheLanguageRetranslatesTheOpenWindow)
{
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const int german = localizer.IndexOfCulture(QStringLiteral("de"));
    ASSERT_GT(german, 0);
    Open(4);
    localizer.SetCultureIndex(german);
    QCoreApplication::processEvents();  // the application posts the change to its windows
    EXPECT_EQ(window->btnSetClock->text(), "Echtzeituhr stellen");
    EXPECT_EQ(window->grpMode0->title(), "Pumpenmodus");
    EXPECT_EQ(window->rbMode1Set->text(), "Gesperrt");
    EXPECT_EQ(window->edtUserID->text(), "17");  // values stay
    localizer.SetCultureIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->grpMode0->title(), "Pump Mode");
}
