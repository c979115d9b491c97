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
#include <algorithm>
#include <array>
#include <memory>

namespace {

// Fixture that gives every test a control window linked to the simulated instrument, with its dose
// and analog-sensor windows attached; link, sim and prompts come from WearixPanelFixture.
class WearixControlPanelTest : public WearixPanelFixture {
protected:
    void SetUp() override
    {
        WearixPanelFixture::SetUp();
        window = std::make_unique<TWearixControlWindow>();
        // Both helper windows are constructed with the main window as argument and are never
        // deleted here; TearDown resets only the main window.
        dose = new TDoseCoefficientWindow(window.get());
        analog = new TAnalogSensorControlWindow(window.get());
        // Attaching these instances lets the window's buttons open exactly the dialogs that
        // WhenShown intercepts in the tests.
        window->SetDoseWindow(dose);
        window->SetAnalogWindow(analog);
        window->SetLink(&link);
    }
    void TearDown() override
    {
        // The window is destroyed before the base TearDown runs, while the link it was given is
        // still in place.
        window.reset();
        WearixPanelFixture::TearDown();
    }
    // What the main window does before showing the window.
    void Open(int type)
    {
        // Open mirrors what the main window does before showing this one. Both reads must return
        // status 0 for the chosen type, because the window lays out its controls from InitValues
        // and SetupValues when shown.
        SetType(type);
        ASSERT_EQ(WearixReadInitValues(link, window->InitValues), 0);
        ASSERT_EQ(WearixReadSetup(link, window->SetupValues), 0);
        // The log is cleared after the two reads, so Sent() in the tests reports only the commands
        // the window itself sends.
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
    // Expected state per device type. start covers both the Clear and Start button and the Switch
    // Off button; analog is the sensor setup button, user the user ID edit, alarm the alarm edit,
    // and dose the dose button's visibility. The mode fields give group titles, option texts and
    // enabled states.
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
        // Hidden first so that show() in Open makes the window visible anew, and it lays out its
        // controls for the new type.
        window->hide();
        Open(c.type);
        auto& w = *window;
        // The title is the family 1 device name for this type, followed by the serial 4711 that
        // the simulation reports.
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
    // Laying out the controls for all seven types sends no command.
    EXPECT_EQ(Sent(), "");
}

TEST_F(WearixControlPanelTest, ShowsTheSettingsAndTransfersWhatTheControlsSay)
{
    {
        // The lock is held only while the model is changed, and is released before the window
        // talks to the simulation.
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
    // A leading blank, a plus sign and a trailing blank check that blanks and a sign around a
    // whole number are accepted.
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
    // Set-up byte traced: clearing mode 0 drops bit 0, Button Locked sets bit 1, the Slow option
    // of mode 2 sets bit 2, and US units keeps bit 3, so 1 | 8 becomes 2 | 4 | 8.
    EXPECT_EQ(Model().SetupByte, 2 | 4 | 8);
    // A successful transfer raises exactly one information box.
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
    // Every field against every bad text. FillControls first resets the other edits to the held
    // values, so only the field under test is wrong.
    for (const auto& f : fields) {
        for (const char* text : texts) {
            SCOPED_TRACE(f.message + std::string(" <- ") + text);
            window->FillControls();
            f.edit->setText(QString::fromUtf8(text));
            prompts.log.clear();
            window->btnTransferSetup->click();
            // Nothing may reach the instrument, and only that field's message appears.
            EXPECT_EQ(Sent(), "");
            EXPECT_EQ(Messages(), QStringList{f.message});
        }
    }
    // Of several bad edits the first is named.
    window->FillControls();
    // Two bad edits at once: User ID is checked before Entry Code, so its message is the only one
    // shown.
    window->edtEntryCode->setText("x");
    window->edtUserID->setText("");
    prompts.log.clear();
    window->btnTransferSetup->click();
    EXPECT_EQ(Messages(), QStringList{"User ID: the value must be a whole number from 0 to 65535."});
    EXPECT_EQ(Sent(), "");
    // The held values are unchanged, so no part of the setup was written before the refusal.
    auto lock = sim.Lock();
    EXPECT_EQ(Model().CountryCode, 49);
    EXPECT_EQ(Model().SampleInterval, 60);
}

// Every editable field of the set-up, analog-sensor and dose windows, for
// every model that has them: what is no value in the field's range (text,
// fractions in a whole field, exponents, nothing, below and above) is
// refused with the field's message before anything reaches the instrument;
// the bounds reach it exactly as typed.
TEST_F(WearixControlPanelTest, EveryFieldTakesOnlyValuesInItsRange)
{
    // The analog window needs the link too, because its Transfer and Set DAC buttons send commands
    // themselves.
    analog->SetLink(&link);
    // What the sensor keeps of an output word (independent of the product's codec).
    const auto word = [](std::uint16_t w) -> long long { return (w & 0x8000) ? (w & 0x7FFF) * 1000LL : w; };
    // One editable field: its message, the device types that have it, its bounds, a function that
    // types and sends a text, and a function that reads back what the instrument then holds.
    struct Field {
        const char* name;
        std::vector<int> types;
        long long min, max;
        QString message;
        std::function<void(const QString&)> enter;  // types the text and presses the button that sends it
        std::function<long long()> held;            // what the instrument (or the reading timer) then holds
    };
    // Builds the refusal message the fields are expected to show, with the field name and both
    // bounds filled in.
    const auto range = [](const QString& field, long long lo, long long hi) {
        return QStringLiteral("%1: the value must be a whole number from %2 to %3.").arg(field).arg(lo).arg(hi);
    };
    // Builds an entry function for a set-up edit given as a member pointer. It resets all edits
    // from the held values, types the text into that one edit and presses Transfer.
    const auto setupField = [this](QLineEdit* TWearixControlWindow::*edit) {
        return [this, edit](const QString& t) {
            window->FillControls();
            (window.get()->*edit)->setText(t);
            window->btnTransferSetup->click();
        };
    };
    // The same for the analog window, with the sending button passed in: the DAC edits go out by
    // Set DAC, the range and alarm edits by Transfer.
    const auto analogField = [this](QLineEdit* TAnalogSensorControlWindow::*edit, QPushButton* button) {
        return [this, edit, button](const QString& t) {
            analog->FillControls();
            (analog->*edit)->setText(t);
            button->click();
        };
    };
    // Wraps a getter into a function that reads the model while holding the simulation lock.
    const auto model = [this](auto get) {
        return [this, get]() -> long long {
            auto lock = sim.Lock();
            return get(Model());
        };
    };
    // The device types each field exists on; the loop below walks every type in wearix.
    const std::vector<int> wearix = {1, 2, 4, 5, 6}, dosimeters = {1, 2, 4}, alarm = {1, 2}, sensors = {5, 6};
    const QString out1 = "Analog Output 1 (Radon/EEC), ", out2 = "Analog Output 2 (Thoron/Po-218), ";
    // The range and alarm fields compare against word(), which turns a held output word back into
    // the typed value. With bit 15 set, 0x8005 gives 5 × 1000 = 5000, while a word with bit 15
    // clear is taken as it is; 0x7FFF × 1000 = 32767000 is the upper bound used.
    const Field fields[] = {
        {"User ID", dosimeters, 0, 65535, range("User ID", 0, 65535), setupField(&TWearixControlWindow::edtUserID),
         model([](WearixSimModel& m) { return m.UserID; })},
        {"Country Code", wearix, 0, 255, range("Country Code", 0, 255),
         setupField(&TWearixControlWindow::edtCountryCode), model([](WearixSimModel& m) { return m.CountryCode; })},
        {"Region Code", wearix, 0, 255, range("Region Code", 0, 255), setupField(&TWearixControlWindow::edtRegionCode),
         model([](WearixSimModel& m) { return m.RegionCode; })},
        {"Entry Code", wearix, 0, 255, range("Entry Code", 0, 255), setupField(&TWearixControlWindow::edtEntryCode),
         model([](WearixSimModel& m) { return m.EntryCode; })},
        {"Alarm Level", alarm, 0, 20000, range("Alarm Level", 0, 20000),
         setupField(&TWearixControlWindow::edtAlarmLevel), model([](WearixSimModel& m) { return m.AlarmLevel; })},
        {"Sampling Interval", wearix, 1, 255, range("Sampling Interval", 1, 255),
         setupField(&TWearixControlWindow::edtSampleInterval),
         model([](WearixSimModel& m) { return m.SampleInterval; })},
        {"Range 1", sensors, 0, 32767000, range(out1 + "Range", 0, 32767000),
         analogField(&TAnalogSensorControlWindow::edtAOut1Range, analog->btnTransferSetup),
         model([word](WearixSimModel& m) { return word(m.Range1); })},
        {"Alarm 1", sensors, 0, 32767000, range(out1 + "Alarm", 0, 32767000),
         analogField(&TAnalogSensorControlWindow::edtAOut1Alarm, analog->btnTransferSetup),
         model([word](WearixSimModel& m) { return word(m.Alarm1); })},
        {"Range 2", sensors, 0, 32767000, range(out2 + "Range", 0, 32767000),
         analogField(&TAnalogSensorControlWindow::edtAOut2Range, analog->btnTransferSetup),
         model([word](WearixSimModel& m) { return word(m.Range2); })},
        {"Alarm 2", sensors, 0, 32767000, range(out2 + "Alarm", 0, 32767000),
         analogField(&TAnalogSensorControlWindow::edtAOut2Alarm, analog->btnTransferSetup),
         model([word](WearixSimModel& m) { return word(m.Alarm2); })},
        {"DAC 1", sensors, 0, 65535, range("AOut1 [mV]", 0, 65535),
         analogField(&TAnalogSensorControlWindow::edtDac1, analog->btnSetDac),
         model([](WearixSimModel& m) { return m.Dac1; })},
        {"DAC 2", sensors, 0, 65535, range("AOut2 [mV]", 0, 65535),
         analogField(&TAnalogSensorControlWindow::edtDac2, analog->btnSetDac),
         model([](WearixSimModel& m) { return m.Dac2; })},
        // The reading timer sends nothing by itself: what it holds is its interval.
        {"Interval", sensors, 1, 86400, range("Interval", 1, 86400),
         [this](const QString& t) {
             analog->edtInterval->setText(t);
             analog->chkTimer->setChecked(true);
         },
         [this]() -> long long {
             // The interval is read back in seconds from the timer's milliseconds (86400000 ms
             // gives 86400), or -1 when the timer is not running. Unticking the box afterwards
             // stops the timer, so the next entry starts from a stopped timer.
             const long long seconds = analog->Timer->isActive() ? analog->Timer->interval() / 1000 : -1;
             analog->chkTimer->setChecked(false);
             return seconds;
         }},
    };
    for (int type : wearix) {
        window->hide();
        Open(type);
        // Only types 5 and 6 carry the analog sensor, so its window is shown only for them.
        if (type >= 5) analog->show();
        for (const Field& f : fields) {
            // Fields the current type does not have are skipped.
            if (std::find(f.types.begin(), f.types.end(), type) == f.types.end()) continue;
            // The refused texts for every field: letters, a fraction, an exponent, nothing, and
            // one step below and one step above the range.
            const QString refused[] = {"abc", "12.5", "1e2", "", QString::number(f.min - 1),
                                       QString::number(f.max + 1)};
            for (const QString& text : refused) {
                SCOPED_TRACE(std::to_string(type) + " " + f.name + " <- \"" + text.toStdString() + "\"");
                // Read before entering, so the comparison afterwards proves the refusal changed
                // nothing.
                const long long before = f.held();
                prompts.log.clear();
                sim.ClearLog();
                f.enter(text);
                EXPECT_EQ(Sent(), "");
                EXPECT_EQ(Messages(), QStringList{f.message});
                EXPECT_EQ(f.held(), before);
            }
            for (long long bound : {f.min, f.max}) {
                SCOPED_TRACE(std::to_string(type) + " " + f.name + " <- " + std::to_string(bound));
                prompts.log.clear();
                f.enter(QString::number(bound));
                // An accepted bound may raise only information boxes, and the held value must
                // equal the bound exactly, for example 32767000 for a range field.
                for (const PromptLogEntry& m : prompts.messages()) EXPECT_EQ(m.type, TMsgDlgType::mtInformation);
                EXPECT_EQ(f.held(), bound);
            }
        }
        analog->hide();
    }

    // The dose window's lists hold decimals: Write either writes the
    // calibration bytes the choice gives, or says why not and stays open.
    const QString coefficientMessage = "The dose conversion coefficient must be a number greater than 0.";
    const QString factorMessage = "The equilibrium factor must be a number from 0.20 to 1.00.";
    using Cal = std::array<std::uint8_t, 4>;
    // One dose window session: the bytes held before, the texts typed into the two lists, the
    // expected refusal message, and the bytes expected afterwards.
    struct DoseCase {
        int type;
        Cal held;
        const char* coefficient;  // typed into the coefficient list, unless null
        const char* factor;       // typed into the factor list, unless null
        QString refusal;          // empty: written
        Cal written;
    } doses[] = {
        // Type 1: g(EEC) with the factor following it, the factor from 0.20 to 1.00.
        {1, {20, 20, 25, 25}, nullptr, nullptr, "", {20, 20, 25, 25}},
        {1, {20, 20, 25, 25}, nullptr, "0.2", "", {20, 20, 5, 5}},
        {1, {20, 20, 25, 25}, nullptr, "1", "", {20, 20, 26, 26}},
        {1, {20, 20, 25, 25}, nullptr, "abc", factorMessage, {}},
        {1, {20, 20, 25, 25}, nullptr, "12.5", factorMessage, {}},
        {1, {20, 20, 25, 25}, nullptr, "2e-1", factorMessage, {}},
        {1, {20, 20, 25, 25}, nullptr, "", factorMessage, {}},
        {1, {20, 20, 25, 25}, nullptr, "0.19", factorMessage, {}},
        {1, {20, 20, 25, 25}, nullptr, "1.01", factorMessage, {}},
        {1, {20, 20, 25, 25}, "abc", nullptr, coefficientMessage, {}},
        {1, {20, 20, 25, 25}, "1e2", nullptr, coefficientMessage, {}},
        {1, {20, 20, 25, 25}, "", nullptr, coefficientMessage, {}},
        {1, {20, 20, 25, 25}, "0", nullptr, coefficientMessage, {}},
        {1, {20, 20, 25, 25}, "12.5", nullptr, "", {20, 20, 25, 25}},  // the factor follows: same dose
        // The whole coefficient counts: 12.34 x 16.66 = 205.58 (12.3 would give 205).
        {1, {100, 100, 25, 25}, "12.34", "1", "", {100, 100, 206, 206}},
        {1, {20, 200, 25, 25}, "23.4", "1",
         "This instrument can keep g(EEC) × F from 0 to 7.66 nSv/(Bqh/m³) only (with g(EEC) = 23.40, F up to "
         "0.32); 23.40 × 1.00 is too large. Nothing was written.",
         {}},
        // Bytes no formula gives back: untouched, or only the coefficient
        // changed, they return as the instrument holds them.
        {1, {86, 142, 240, 158}, nullptr, nullptr, "", {86, 142, 240, 158}},
        {1, {86, 142, 240, 158}, "6.10 nSv/(Bqh/m³) - Public", nullptr, "", {86, 142, 240, 158}},
        {1, {86, 142, 240, 158}, nullptr, "1", "", {86, 142, 112, 185}},
        {1, {86, 142, 240, 158}, "23.4", "0.5",
         "This instrument can keep g(EEC) × F from 0 to 10.80 nSv/(Bqh/m³) only (with g(EEC) = 23.40, F up to "
         "0.46); 23.40 × 0.50 is too large. Nothing was written.",
         {}},
        // Type 2: g(pot) in tenths, 0.1 to 25.5.
        {2, {10, 14, 0, 0}, nullptr, nullptr, "", {10, 14, 0, 0}},
        {2, {10, 14, 0, 0}, "0.1", nullptr, "", {10, 1, 0, 0}},
        {2, {10, 14, 0, 0}, "25.5", nullptr, "", {10, 255, 0, 0}},
        {2, {10, 14, 0, 0}, "12.5", nullptr, "", {10, 125, 0, 0}},
        {2, {10, 14, 0, 0}, "1.255", nullptr, "", {10, 13, 0, 0}},  // 12.55 tenths, not 1.25
        {2, {10, 14, 0, 0}, "abc", nullptr, coefficientMessage, {}},
        {2, {10, 14, 0, 0}, "1e2", nullptr, coefficientMessage, {}},
        {2, {10, 14, 0, 0}, "", nullptr, coefficientMessage, {}},
        {2, {10, 14, 0, 0}, "0", nullptr, coefficientMessage, {}},
        {2, {10, 14, 0, 0}, "25.6", nullptr,
         "This instrument can keep g(pot) from 0 to 25.5 Sv/(Jh/m³) only; 25.6 is too large. Nothing was written.",
         {}},
        {2, {10, 14, 0, 0}, "10000", nullptr,
         "This instrument can keep g(pot) from 0 to 25.5 Sv/(Jh/m³) only; 10000 is too large. Nothing was written.",
         {}},
    };
    // Tracks the type that is open, so the window is reopened only when the type changes between
    // cases.
    int openType = 0;
    for (const DoseCase& c : doses) {
        SCOPED_TRACE(std::to_string(c.type) + " " + (c.coefficient ? c.coefficient : "-") + " / " +
                     (c.factor ? c.factor : "-"));
        if (openType != c.type) {
            window->hide();
            Open(c.type);
            openType = c.type;
        }
        {
            auto lock = sim.Lock();
            // Loaded before the dose button is pressed, so the window reads these bytes when it
            // opens.
            std::copy(c.held.begin(), c.held.end(), Model().Cal.begin());
        }
        sim.ClearLog();
        prompts.log.clear();
        bool stayedOpen = false;
        // The callback runs once the dose window is shown. A refusal leaves the window visible,
        // and reject() then closes it so the button click can return.
        WhenShown(dose, [&] {
            if (c.coefficient) dose->DoseCoefficientComboBox->setEditText(QString::fromUtf8(c.coefficient));
            if (c.factor) dose->EquilibriumFactorComboBox->setEditText(QString::fromUtf8(c.factor));
            dose->btnWrite->click();
            stayedOpen = dose->isVisible();
            if (stayedOpen) dose->reject();
        });
        window->btnDoseCoefficient->click();
        auto lock = sim.Lock();
        const Cal now{Model().Cal[0], Model().Cal[1], Model().Cal[2], Model().Cal[3]};
        if (c.refusal.isEmpty()) {
            // "@ABCD" is the log of an opening without a write, as in
            // DoseWindowWritesOnlyWhenClosedWithWrite, and "<19>" is the write added to it.
            EXPECT_EQ(Sent(), "@ABCD<19>");
            EXPECT_EQ(Messages(), QStringList{"Dose coefficients written!"});
            EXPECT_EQ(now, c.written);
        } else {
            // A refusal must leave the window open, show only the refusal, and leave the held
            // bytes untouched.
            EXPECT_EQ(Sent(), "@ABCD");
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(Messages(), QStringList{c.refusal});
            EXPECT_EQ(now, c.held);
        }
    }
}

TEST_F(WearixControlPanelTest, SamplingIntervalTakesOneTo255Minutes)
{
    Open(2);
    struct Case {
        const char* text;
        bool sent;
    } cases[] = {{"0", false}, {"256", false}, {"1", true}, {"255", true}};
    // The bounds and one step past each: 0 and 256 are refused, 1 and 255 accepted.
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
        // Cleared after each round, so one round's successful send does not appear in the next
        // round's Sent() check.
        sim.ClearLog();
    }
}

TEST_F(WearixControlPanelTest, WithoutALinkTheCommandsFindNoConnection)
{
    // A window that was never given a link. Each of the two commands reports a message that starts
    // with the wxTxOutOfRange error text, and nothing is sent.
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
        // Changed after Open, so only a fresh load can bring these values into the controls.
        Model().UserID = 555;
        // Setting bit 1 is expected to show as the Button Locked option.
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
    // Status 3 on the 'S' command makes the last read of the load fail.
    sim.SetStatusFor('S', 3);  // the last read of the settings fails
    prompts.log.clear();
    window->btnLoadSetup->click();
    // After the failed load, both the typed text and the stored SetupValues stay as they were;
    // only the error message appears.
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
    // While measuring, the refusal is shown with the invalid-operation error text.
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
    // For each destructive button: the question, its caption, the command log expected after Yes,
    // the success message, and the measuring state beforehand.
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
            // Stop is tried on a running measurement, Clear and Start on a stopped one.
            Model().Measuring = c.measuringBefore;
        }
        prompts.log.clear();
        // Answers are queued before the click. The No answer must leave the instrument untouched.
        prompts.messageAnswers = {mrNo};
        c.button->click();
        EXPECT_EQ(Sent(), "");
        ASSERT_EQ(prompts.messages().size(), 1u);
        const auto q = prompts.messages()[0];
        EXPECT_EQ(q.text, c.question);
        EXPECT_EQ(q.caption, c.caption);
        EXPECT_EQ(q.type, TMsgDlgType::mtWarning);
        // A warning with Yes and No buttons, where No is the default.
        EXPECT_EQ(q.buttons, TMsgDlgButtons(mbYes | mbNo));
        EXPECT_EQ(q.defaultButton, mbNo);

        prompts.log.clear();
        prompts.messageAnswers = {mrYes};
        // With Yes the command goes out, and the question is followed by the success message.
        c.button->click();
        EXPECT_EQ(Sent(), c.commands);
        EXPECT_EQ(Messages(), (QStringList{c.question, c.success}));
    }
}

TEST_F(WearixControlPanelTest, SetClockReportsTheTimeSent)
{
    // The clock value counts days with a fraction: .5 of a day is the 12:00:00 in the expected
    // message.
    link.Clock = [] { return 46000.5; };  // 2025-12-09 12:00:00
    Open(1);
    window->btnSetClock->click();
    EXPECT_EQ(Messages(), QStringList{"Clock set to: 09.12.2025 12:00:00"});
    auto lock = sim.Lock();
    // The bytes the instrument received for that time.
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
        // A focus-out with the default reason, as when the user moves on to another control.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(window->edtAlarmLevel, &out);
        // Out-of-range numbers are clamped to the nearer bound with a message, while " 0300" is
        // normalised to 300 without one.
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
        // Losing focus to an activated window or a popup, such as the message box itself, neither
        // reports nor changes the text.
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
    // Rejecting the dialog leaves only the reading "@ABCD" in the log, with no write and no
    // message.
    window->btnDoseCoefficient->click();
    EXPECT_EQ(Sent(), "@ABCD");
    EXPECT_TRUE(prompts.messages().empty());

    // The 0.50 factor entry lowers the dose bytes.
    WhenShown(dose, [this] {
        // Index 3 of the factor list is the 0.50 entry.
        dose->EquilibriumFactorComboBox->setCurrentIndex(3);
        dose->btnWrite->click();
    });
    window->btnDoseCoefficient->click();
    EXPECT_EQ(Sent(), "@ABCD<19>");
    EXPECT_EQ(Messages(), QStringList{"Dose coefficients written!"});
    auto lock = sim.Lock();
    // Both dose bytes drop from 25 to 13.
    EXPECT_EQ(Model().Cal[2], 13);
    EXPECT_EQ(Model().Cal[3], 13);
}

TEST_F(WearixControlPanelTest, DoseWindowWithCorruptCalibrationShowsTheErrorInsteadOfWriting)
{
    {
        auto lock = sim.Lock();
        // A zero first byte is held as corrupt calibration.
        Model().Cal = {0, 20, 25, 25, 0, 0};
    }
    Open(1);
    WhenShown(dose, [this] { dose->btnWrite->click(); });
    window->btnDoseCoefficient->click();
    EXPECT_EQ(Sent(), "@ABCD");
    // The error text for code 258 is shown instead of the success message, and the log holds no
    // write.
    EXPECT_EQ(Messages(), QStringList{ErrorMessageText(258)});
}

TEST_F(WearixControlPanelTest, AFailedReadKeepsTheDoseAndAnalogWindowsClosed)
{
    Open(1);
    bool opened = false;
    // The simulation answers '@' with status 3, so the read before the dose window fails.
    sim.SetStatusFor('@', 3);
    WhenShown(dose, [&] {
        opened = true;
        dose->reject();
    });
    window->btnDoseCoefficient->click();
    // The dialog never appears, and the unexpected-response text is shown.
    EXPECT_FALSE(opened);
    EXPECT_EQ(Messages(), QStringList{ErrorMessageText(wxUnexpectedResponse)});

    window->hide();
    // Overrides are cleared before Open so that the reads for type 5 succeed; the 'T' failure then
    // hits only the analog window's read.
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
        // Bit 1 of DOUTMode is expected to check and enable the second digital output box. Range1
        // 5000 has bit 15 clear and is shown as it is.
        Model().DOUTMode = 128 | 2;
        Model().Range1 = 5000;
    }
    Open(5);
    QString caption, range;
    bool roi2 = false;
    WhenShown(analog, [&] {
        caption = analog->windowTitle();
        range = analog->edtAOut1Range->text();
        // Read while the dialog is shown, before reject() closes it.
        roi2 = analog->chkDOut[1]->isChecked() && analog->chkDOut[1]->isEnabled();
        analog->reject();
    });
    window->btnAnalogSensorSetup->click();
    // The analog window takes over the main window's title as its caption.
    EXPECT_EQ(caption, window->windowTitle());
    EXPECT_EQ(range, "5000");
    EXPECT_TRUE(roi2);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(WearixControlPanelTest, EnterInAnEditRunsNoCommand)
{
    Open(1);
    // Return is pressed and released in two edits; neither may trigger a command, a prompt or
    // closing the window.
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
    // The ampersand marks the mnemonic letter of the button text.
    EXPECT_EQ(window->btnClose->text(), "&Close");
    window->btnClose->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(prompts.messages().empty());
}

// Values the user did not touch go back as the instrument holds them, even
// beyond what may be typed: a closed alarm edit, an open one above its
// limit, an interval of 0, and the bits of SetupByte the window has no
// control for.
TEST_F(WearixControlPanelTest, UntouchedValuesPassThroughAsTheInstrumentHoldsThem)
{
    // Type 4 has the alarm edit disabled and holds 30000; type 1 has it enabled with 25000. Both
    // are above the range that may be typed.
    for (int type : {4, 1}) {
        SCOPED_TRACE(type);
        {
            auto lock = sim.Lock();
            Model().AlarmLevel = type == 4 ? 30000 : 25000;
            Model().SampleInterval = 0;
            // 0xA0 sets bits 5 and 7, which no control covers; bit 0 is mode 0.
            Model().SetupByte = 0xA0 | 1;
        }
        window->hide();
        Open(type);
        ASSERT_EQ(window->edtAlarmLevel->isEnabled(), type == 1);
        prompts.log.clear();
        // Only the user ID and the Button option are touched.
        window->edtUserID->setText("77");
        window->rbMode1Set->setChecked(true);
        window->btnTransferSetup->click();
        EXPECT_EQ(Messages(), QStringList{"Setup successful!"});
        auto lock = sim.Lock();
        EXPECT_EQ(Model().UserID, 77);
        EXPECT_EQ(Model().AlarmLevel, type == 4 ? 30000 : 25000);
        EXPECT_EQ(Model().SampleInterval, 0);
        // Button Locked adds bit 1, while the untouched bits 0, 5 and 7 come back as held: 0xA0 |
        // 1 | 2.
        EXPECT_EQ(Model().SetupByte, 0xA0 | 1 | 2);
    }
    // Typed, the same numbers are refused.
    window->edtSampleInterval->setText("00");
    prompts.log.clear();
    window->btnTransferSetup->click();
    // "00" typed by hand is the same zero interval the instrument held, yet as typed input it is
    // refused.
    EXPECT_EQ(Messages(), QStringList{"Sampling Interval: the value must be a whole number from 1 to 255."});
}

TEST_F(WearixControlPanelTest, SwitchingTheLanguageRetranslatesTheOpenWindow)
{
    Localizer localizer;
    // The language catalogue is read from the build's binary directory.
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const int german = localizer.IndexOfCulture(QStringLiteral("de"));
    // Index 0 is the English source, so the German culture must have a higher index.
    ASSERT_GT(german, 0);
    Open(4);
    localizer.SetCultureIndex(german);
    // The culture change is posted, so it reaches the window only once the pending events are
    // processed.
    QCoreApplication::processEvents();  // the application posts the change to its windows
    EXPECT_EQ(window->btnSetClock->text(), "Echtzeituhr stellen");
    EXPECT_EQ(window->grpMode0->title(), "Pumpenmodus");
    EXPECT_EQ(window->rbMode1Set->text(), "Gesperrt");
    // Retranslation changes only texts; the values shown in the edits stay.
    EXPECT_EQ(window->edtUserID->text(), "17");  // values stay
    // Back to index 0, so later tests again see the English texts.
    localizer.SetCultureIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->grpMode0->title(), "Pump Mode");
}
