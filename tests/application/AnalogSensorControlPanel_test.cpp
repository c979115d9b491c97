// The analog-sensor window against the simulated sensor: present values and
// their texts, the reading timer, output settings both ways and the output
// tests.

#include "AnalogSensorControlPanel.h"
#include "WearixPanelFixture.h"

#include <QLocale>

#include <memory>

namespace {

// Each test runs the window against the fixture's simulator and link. SetUp sets the device type
// and the measuring state before the window exists, so the first commands already see them.
class AnalogSensorControlPanelTest : public WearixPanelFixture {
protected:
    void SetUp() override
    {
        WearixPanelFixture::SetUp();
        {
            // Changes to the simulated model are made while holding the lock from sim.Lock, which
            // is released at the end of the block.
            auto lock = sim.Lock();
            Model().DeviceType = 5;
            Model().Measuring = true;
        }
        window = std::make_unique<TAnalogSensorControlWindow>();
        window->SetLink(&link);
    }
    void TearDown() override
    {
        // The window is destroyed before the fixture tears down, so it never outlives the link it
        // was given.
        window.reset();
        WearixPanelFixture::TearDown();
    }
    // The eight value labels in a fixed order: radon, thoron, temperature, humidity, then mV and
    // mA for output 1 and then for output 2.
    QStringList Values() const
    {
        const auto& w = *window;
        return {w.lblRadon->text(),   w.lblThoron->text(),  w.lblTemperature->text(), w.lblHumidity->text(),
                w.lblAOut1mV->text(), w.lblAOut1mA->text(), w.lblAOut2mV->text(),     w.lblAOut2mA->text()};
    }
    std::unique_ptr<TAnalogSensorControlWindow> window;
};

}  // namespace

TEST_F(AnalogSensorControlPanelTest, ReadsAndShowsThePresentValues)
{
    window->show();
    window->btnReadActualValues->click();
    // Each current is the voltage divided by 50, so 500 mV shows 10.00 mA. Output 2 is "not valid"
    // here, while later a 0 from the model shows "0 mV".
    EXPECT_EQ(Values(), (QStringList{"250 Bq/m³ ±12%", "80 Bq/m³ ±30%", "23.5°C", "24%", "500 mV", "10.00 mA",
                                     "not valid", "not valid"}));
    EXPECT_EQ(Messages(), QStringList{"Instantaneous data loaded!"});

    {
        auto lock = sim.Lock();
        // A radon value of -1 and a raw reading of 255 each show "no value". An output of 1022
        // gives 1022 / 50 = 20.44 mA.
        Model().Radon = -1;
        Model().TempRaw = 255;  // no reading
        Model().HumRaw = 255;
        Model().AOut1 = 1022;
        Model().AOut2 = 0;
    }
    window->btnReadActualValues->click();
    EXPECT_EQ(Values(), (QStringList{"no value", "80 Bq/m³ ±30%", "no value", "no value", "1022 mV", "20.44 mA",
                                     "0 mV", "0.00 mA"}));
}

TEST_F(AnalogSensorControlPanelTest, DecimalsUseAPointWhateverTheLocale)
{
    const QLocale before;
    // The German default locale writes decimals with a comma, so the expected point shows that the
    // texts are formatted apart from the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    window->show();
    window->btnReadActualValues->click();
    // The default locale is restored before the checks, so later tests run with the previous one.
    QLocale::setDefault(before);
    EXPECT_EQ(window->lblTemperature->text(), "23.5°C");
    EXPECT_EQ(window->lblAOut1mA->text(), "10.00 mA");
}

TEST_F(AnalogSensorControlPanelTest, AFailedReadingKeepsTheShownValues)
{
    window->show();
    window->btnReadActualValues->click();
    const QStringList before = Values();
    {
        auto lock = sim.Lock();
        Model().Radon = 999;
        Model().Measuring = false;  // the thoron reading is refused
    }
    prompts.log.clear();
    window->btnReadActualValues->click();
    EXPECT_EQ(Values(), before);
    // Only the error text of the refused reading is shown, and all eight labels keep the values
    // from the first read.
    EXPECT_EQ(Messages(), QStringList{ErrorMessageText(wxInvalidOperation)});
}

TEST_F(AnalogSensorControlPanelTest, TimerReadsSilentlyUntilUncheckedOrHidden)
{
    // One interval second lasts 1 ms, so the interval of 30 below gives a 30 ms timer.
    window->TimerSettings().SetMsPerSecond(1);
    window->show();
    window->edtInterval->setText(" 030");
    window->chkTimer->setChecked(true);
    // Leading spaces and zeros are normalised when the timer is switched on.
    EXPECT_EQ(window->edtInterval->text(), "30");
    EXPECT_TRUE(window->TimerStatusGreen());
    EXPECT_TRUE(window->Timer->isActive());
    EXPECT_EQ(window->Timer->interval(), 30);

    {
        auto lock = sim.Lock();
        Model().Measuring = false;  // failures stay silent as well
    }
    // The test waits up to 5000 ms for two or more commands. This shows that the timer keeps
    // reading after a refused command and that no message box comes up.
    EXPECT_TRUE(WaitFor([&] { return sim.Commands().size() >= 2; }, 5000));
    EXPECT_TRUE(prompts.messages().empty());

    window->chkTimer->setChecked(false);
    EXPECT_FALSE(window->Timer->isActive());
    EXPECT_FALSE(window->TimerStatusGreen());

    window->edtInterval->setText("2");
    window->chkTimer->setChecked(true);
    EXPECT_EQ(window->Timer->interval(), 2);
    // Hiding the window stops the timer and also unchecks the box, so showing it again does not
    // restart the reads.
    window->hide();
    EXPECT_FALSE(window->Timer->isActive());
    EXPECT_FALSE(window->chkTimer->isChecked());
    EXPECT_FALSE(window->TimerStatusGreen());
}

TEST_F(AnalogSensorControlPanelTest, AnIntervalOutOfRangeIsRefusedAndTheTimerStaysOff)
{
    window->show();
    // A running timer is left off once the user asks for an interval it cannot take.
    window->edtInterval->setText("5");
    window->chkTimer->setChecked(true);
    ASSERT_TRUE(window->Timer->isActive());
    window->chkTimer->setChecked(false);
    // The refused texts are zero, a negative number, an empty text, letters, an exponent, a
    // fraction and two values above 86400.
    for (const char* text : {"0", "-5", "", "abc", "1e3", "2.5", "86401", "100000"}) {
        SCOPED_TRACE(text);
        prompts.log.clear();
        window->edtInterval->setText(text);
        window->chkTimer->setChecked(true);
        EXPECT_EQ(Messages(), QStringList{"Interval: the value must be a whole number from 1 to 86400."});
        EXPECT_EQ(window->edtInterval->text(), text);  // kept for a correction, not replaced by a default
        EXPECT_FALSE(window->chkTimer->isChecked());
        EXPECT_FALSE(window->Timer->isActive());
        EXPECT_FALSE(window->TimerStatusGreen());
    }
    // A refused interval sends no command at all.
    EXPECT_EQ(Sent(), "");
}

TEST_F(AnalogSensorControlPanelTest, LoadSetupReplacesTheControlsAndTransferWritesThemBack)
{
    window->show();
    EXPECT_TRUE(window->rbAlarm->isChecked());
    EXPECT_FALSE(window->chkDOut[0]->isEnabled());
    {
        auto lock = sim.Lock();
        // The expectations tie the bits to the controls: 128 selects pulse mode, and each of the
        // low six bits checks chkDOut with the same position, so 1 is box 0 and 32 is box 5.
        Model().DOUTMode = 128 | 1 | 32;
        Model().Range1 = 2000;
        Model().Range2 = 0x8000 | 50;  // 50,000
        Model().Alarm1 = 300;
        Model().Alarm2 = 400;
    }
    window->btnLoadSetup->click();
    EXPECT_EQ(Messages(), QStringList{"Setup loaded"});
    EXPECT_TRUE(window->rbPulse->isChecked());
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(window->chkDOut[std::size_t(i)]->isEnabled());
        EXPECT_EQ(window->chkDOut[std::size_t(i)]->isChecked(), i == 0 || i == 5) << i;
    }
    EXPECT_EQ(window->edtAOut1Range->text(), "2000");
    EXPECT_EQ(window->edtAOut2Range->text(), "50000");
    EXPECT_EQ(window->edtAOut1Alarm->text(), "300");
    EXPECT_EQ(window->edtAOut2Alarm->text(), "400");

    window->rbAlarm->setChecked(true);
    EXPECT_FALSE(window->chkDOut[0]->isEnabled());
    window->chkDOut[2]->setChecked(true);  // disabled boxes still count
    window->edtAOut1Range->setText("1000");
    window->edtAOut2Range->setText(" 1500 ");
    window->edtAOut1Alarm->setText("10");
    window->edtAOut2Alarm->setText("250");
    prompts.log.clear();
    window->btnTransferSetup->click();
    EXPECT_EQ(Messages(), QStringList{"Setup successful"});
    auto lock = sim.Lock();
    // Alarm mode leaves bit 128 clear, and the boxes 0, 2 and 5 give 1 | 4 | 32, including box 2,
    // which was disabled.
    EXPECT_EQ(Model().DOUTMode, 1 | 4 | 32);
    EXPECT_EQ(Model().Range1, 1000);
    // The spaces around " 1500 " are trimmed before the number is sent.
    EXPECT_EQ(Model().Range2, 1500);
    EXPECT_EQ(Model().Alarm1, 10);
    EXPECT_EQ(Model().Alarm2, 250);
}

TEST_F(AnalogSensorControlPanelTest, AnOutputValueTheSensorCannotKeepIsRefusedBeforeAnythingIsSent)
{
    window->show();
    const struct {
        QLineEdit* edit;
        const char* field;
    } fields[] = {
        {window->edtAOut1Range, "Analog Output 1 (Radon/EEC), Range"},
        {window->edtAOut1Alarm, "Analog Output 1 (Radon/EEC), Alarm"},
        {window->edtAOut2Range, "Analog Output 2 (Thoron/Po-218), Range"},
        {window->edtAOut2Alarm, "Analog Output 2 (Thoron/Po-218), Alarm"},
    };
    // Values up to 32767 are sent as they are. Above that, only whole thousands up to 32767000 are
    // accepted and sent as the count of thousands with bit 0x8000. So 40500 and 32768 are refused
    // with the thousands message, and everything else listed gets the range message.
    const struct {
        const char* text;
        bool thousands;  // refused for the sensor's thousands, not the range
    } texts[] = {{"", false},      {"none", false},     {"12.5", false},     {"12,5", false},
                 {"1e3", false},   {"-1", false},       {"32768000", false}, {"99999999999", false},
                 {"40500", true},  {"32768", true}};
    for (const auto& f : fields) {
        for (const auto& t : texts) {
            SCOPED_TRACE(f.field + std::string(" <- ") + t.text);
            // FillControls resets every field before each attempt, so the field just edited is the
            // only bad one.
            window->FillControls();
            f.edit->setText(t.text);
            prompts.log.clear();
            window->btnTransferSetup->click();
            // No command reaches the sensor when any of the four fields is refused.
            EXPECT_EQ(Sent(), "");
            EXPECT_EQ(Messages(),
                      QStringList{QString::fromUtf8(f.field) +
                                  (t.thousands ? ": above 32767 the value must be a whole number of thousands."
                                               : ": the value must be a whole number from 0 to 32767000.")});
        }
    }
    // The largest values each scale holds travel.
    window->edtAOut1Range->setText("32767");
    window->edtAOut2Range->setText("32767000");
    window->edtAOut1Alarm->setText("0");
    window->edtAOut2Alarm->setText("40000");
    prompts.log.clear();
    window->btnTransferSetup->click();
    EXPECT_EQ(Messages(), QStringList{"Setup successful"});
    auto lock = sim.Lock();
    EXPECT_EQ(Model().Range1, 32767);
    // 32767000 is 32767 thousands, so bit 0x8000 plus 32767. For alarm 2, 40000 becomes 0x8000 |
    // 40.
    EXPECT_EQ(Model().Range2, 0x8000 | 32767);
    EXPECT_EQ(Model().Alarm1, 0);
    EXPECT_EQ(Model().Alarm2, 0x8000 | 40);
}

TEST_F(AnalogSensorControlPanelTest, OutputTestsAndOperation)
{
    window->show();
    window->edtDac1->setText("1200");
    window->edtDac2->setText("500");
    window->btnSetDac->click();
    window->rbSwitchOn->setChecked(true);
    window->btnSetSwitch->click();
    {
        auto lock = sim.Lock();
        EXPECT_EQ(Model().Dac1, 1200);
        EXPECT_EQ(Model().Dac2, 500);
        EXPECT_EQ(Model().Switch, 255);  // the sensor's byte for "on"
    }
    window->rbSwitchOff->setChecked(true);
    window->btnSetSwitch->click();
    {
        auto lock = sim.Lock();
        EXPECT_EQ(Model().Switch, 0);
    }
    EXPECT_EQ(Messages(), (QStringList{"DAC Output updated!", "Switch Output updated!", "Switch Output updated!"}));

    // A voltage outside the output word is not cut down to another one, and
    // no default stands in for a text that is no whole number.
    const struct {
        const char* dac1;
        const char* dac2;
        const char* message;
    } refused[] = {{"70000", "0", "AOut1 [mV]: the value must be a whole number from 0 to 65535."},
                   {"", "0", "AOut1 [mV]: the value must be a whole number from 0 to 65535."},
                   {"0", "2.5", "AOut2 [mV]: the value must be a whole number from 0 to 65535."},
                   {"0", "abc", "AOut2 [mV]: the value must be a whole number from 0 to 65535."}};
    // Each output accepts a whole number from 0 to 65535, and the message names the first field
    // that is refused.
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.dac1) + " / " + r.dac2);
        // The simulator's log is cleared so that Sent sees only the commands of this attempt.
        sim.ClearLog();
        prompts.log.clear();
        window->edtDac1->setText(r.dac1);
        window->edtDac2->setText(r.dac2);
        window->btnSetDac->click();
        EXPECT_EQ(Sent(), "");
        EXPECT_EQ(Messages(), QStringList{r.message});
    }

    // Start and stop need no confirmation here.
    prompts.log.clear();
    window->btnStopOperation->click();
    window->btnStartOperation->click();
    // Sent holds the command log since the last clear; stop followed by start must give exactly
    // this string.
    EXPECT_EQ(Sent(), "342");
    EXPECT_EQ(Messages(), (QStringList{"Measurement stopped!", "Measurement started!"}));
}

TEST_F(AnalogSensorControlPanelTest, CloseButtonClosesTheWindowAndStopsTheTimerWithoutACommand)
{
    // With 1000 ms per second, an interval of 60 means a minute, so the timer cannot fire during
    // the test and the empty command list shows that closing sent nothing.
    window->TimerSettings().SetMsPerSecond(1000);
    window->show();
    window->edtInterval->setText("60");
    window->chkTimer->setChecked(true);
    ASSERT_TRUE(window->btnClose->isVisible());
    EXPECT_EQ(window->btnClose->text(), "&Close");
    window->btnClose->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Timer->isActive());
    EXPECT_TRUE(sim.Commands().empty());
    EXPECT_TRUE(prompts.messages().empty());
}
