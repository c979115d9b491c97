// The dose-coefficient window: calibration bytes to coefficients and back,
// the kept dose per exposure when the coefficient changes, the factor's
// limits, and calibration bytes that cannot be used.

#include "DoseCoefficients.h"
#include "Format.h"
#include "FakePrompts.h"
#include "WearixPanelLogic.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Each test gets a fresh window made after the invariant format settings are in force, so every
// test starts with a point as decimal separator even if an earlier test changed it and then failed
// before restoring it.
class DoseCoefficientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Format settings are set before the window exists, so the numbers it builds into its
        // lists already follow them.
        SetFormatSettings(InvariantFormatSettings());
        window = std::make_unique<TDoseCoefficientWindow>();
    }
    void TearDown() override { window.reset(); }
    // Hides the window, clears every init value and then shows it again with a type, the serial
    // number and four calibration bytes; the looping tests rely on this to start each case from
    // exactly these bytes and not from the previous case's choices.
    void Show(Byte type, Byte cal1, Byte cal2, Byte cal3, Byte cal4)
    {
        window->hide();
        window->InitValues = {};
        window->InitValues.DeviceType = type;
        // The window title is expected to end in " SN: 815", taken from this number.
        window->InitValues.DeviceNumber = 815;
        window->InitValues.CAL1 = cal1;
        window->InitValues.CAL2 = cal2;
        window->InitValues.CAL3 = cal3;
        window->InitValues.CAL4 = cal4;
        window->show();
    }
    // Reads the factor list's visible text, which may be typed text that is not one of its
    // entries.
    QString FactorText() const { return window->EquilibriumFactorComboBox->currentText(); }
    std::unique_ptr<TDoseCoefficientWindow> window;
};

}  // namespace

// With type 1 and bytes 20, 20, 25, 25 the shown factor is derived from the bytes: by the formula
// in the Write cases, 25 × 10 × (10 / 20) / 16.66 / 7.8 = 0.9619, shown as 0.96 with 7.80 as the
// selected coefficient.
TEST_F(DoseCoefficientsTest, Type1ShowsTheFactorItsBytesDescribe)
{
    Show(1, 20, 20, 25, 25);
    EXPECT_EQ(window->Error, 0);
    EXPECT_FALSE(window->ClosedBySetButton);
    EXPECT_EQ(window->DoseConversionCoefficientLabel->text(), "Dose Conversion Coefficient g(EEC)");
    EXPECT_TRUE(window->EquilibriumFactorComboBox->isEnabled());
    ASSERT_EQ(window->DoseCoefficientComboBox->count(), 3);
    EXPECT_EQ(window->DoseCoefficientComboBox->itemText(0), "6.10 nSv/(Bqh/m³) - Public");
    EXPECT_EQ(window->DoseCoefficientComboBox->currentText(), "7.80 nSv/(Bqh/m³) - Workers");
    EXPECT_EQ(window->DoseCoefficientComboBox->itemText(2), "23.40 nSv/(Bqh/m³) - Customer A");
    // Nine factor entries run from 0.20 to 1.00; 0.96 is not one of them, so the shown text is not
    // an entry.
    ASSERT_EQ(window->EquilibriumFactorComboBox->count(), 9);
    EXPECT_EQ(window->EquilibriumFactorComboBox->itemText(0), "0.20");
    EXPECT_EQ(window->EquilibriumFactorComboBox->itemText(8), "1.00");
    EXPECT_EQ(FactorText(), "0.96");
    EXPECT_NEAR(window->EquilibriumFactor, 0.9619, 1e-4);
    // The Write button is expected to be as tall as the coefficient list's preferred height.
    EXPECT_EQ(window->btnWrite->height(), window->DoseCoefficientComboBox->sizeHint().height());
}

// Each case acts on a freshly shown window, checks the factor shown before Write and then the two
// bytes Write produces.
TEST_F(DoseCoefficientsTest, WriteTurnsTheChoicesIntoCalibrationBytes)
{
    struct Case {
        const char* name;
        std::function<void(TDoseCoefficientWindow&)> act;
        const char* factorShown;
        // Every case expects the same value in CAL3 and CAL4.
        Byte cal3, cal4;
    } cases[] = {
        {"unchanged", [](TDoseCoefficientWindow&) {}, "0.96", 25, 25},
        // Another coefficient keeps the dose per exposure.
        {"coefficient 6.10", [](TDoseCoefficientWindow& w) { w.DoseCoefficientComboBox->setCurrentIndex(0); },
         "1.23", 25, 25},
        {"factor entry 0.50", [](TDoseCoefficientWindow& w) { w.EquilibriumFactorComboBox->setCurrentIndex(3); },
         "0.50", 13, 13},
        {"typed factor 0.8", [](TDoseCoefficientWindow& w) { w.EquilibriumFactorComboBox->setEditText("0.8"); },
         "0.8", 21, 21},
        // 23.4 x 0.3 x 16.66 / (10 / 20) / 10 = 23.39
        {"coefficient 23.40 then factor 0.3",
         [](TDoseCoefficientWindow& w) {
             // The coefficient goes first, which turns the factor into 0.32; picking the 0.30
             // entry then replaces it, giving 23.39, written as 23.
             w.DoseCoefficientComboBox->setCurrentIndex(2);
             w.EquilibriumFactorComboBox->setCurrentIndex(1);
         },
         "0.30", 23, 23},
        // A coefficient typed as the number alone.
        {"typed coefficient 6.1", [](TDoseCoefficientWindow& w) { w.DoseCoefficientComboBox->setEditText("6.1"); },
         "1.23", 25, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(1, 20, 20, 25, 25);
        // Worked values: 6.10 keeps the dose, 7.8 × 0.9619 / 6.1 = 1.23, so CAL3 stays 25; factor
        // 0.50 gives 7.8 × 0.5 × 16.66 / 0.5 / 10 = 12.99, written as 13; factor 0.8 gives 20.79,
        // written as 21.
        c.act(*window);
        EXPECT_EQ(FactorText(), c.factorShown);
        // A successful Write closes the window, sets ClosedBySetButton and leaves Error at 0.
        window->btnWrite->click();
        EXPECT_TRUE(window->ClosedBySetButton);
        EXPECT_EQ(window->Error, 0);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->InitValues.CAL3, c.cal3);
        EXPECT_EQ(window->InitValues.CAL4, c.cal4);
    }
}

// The four texts cover above the upper limit, below the lower limit, no number at all and a
// negative number.
TEST_F(DoseCoefficientsTest, AFactorOutOfRangeIsRefusedWithAMessage)
{
    // The test reads the messages the window raised from prompts.log, with their text and dialog
    // type.
    FakePrompts prompts;
    for (const char* typed : {"1.5", "0.1", "abc", "-0.5"}) {
        SCOPED_TRACE(typed);
        prompts.log.clear();
        Show(1, 20, 20, 25, 25);
        window->EquilibriumFactorComboBox->setEditText(QString::fromLatin1(typed));
        EXPECT_EQ(FactorText(), typed);  // shown as typed...
        // A refusal shows one error message, keeps the window open and leaves CAL3 and CAL4 at 25.
        window->btnWrite->click();
        // ...and neither stored as another factor nor written.
        ASSERT_EQ(prompts.log.size(), 1u);
        EXPECT_EQ(prompts.log[0].text, "The equilibrium factor must be a number from 0.20 to 1.00.");
        EXPECT_EQ(prompts.log[0].type, TMsgDlgType::mtError);
        EXPECT_FALSE(window->ClosedBySetButton);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->InitValues.CAL3, 25);
        EXPECT_EQ(window->InitValues.CAL4, 25);
        // A correction is then written.
        window->EquilibriumFactorComboBox->setEditText("1.0");
        window->btnWrite->click();
        EXPECT_TRUE(window->ClosedBySetButton);
        EXPECT_EQ(window->Error, 0);
    }
    // Limits themselves are accepted.
    prompts.log.clear();
    // The lower limit 0.2 is accepted without any message.
    Show(1, 20, 20, 25, 25);
    window->EquilibriumFactorComboBox->setEditText("0.2");
    window->btnWrite->click();
    EXPECT_TRUE(window->ClosedBySetButton);
    EXPECT_TRUE(prompts.log.empty());
}

// Both instrument types refuse text, zero, a negative number and an empty entry with the same
// message.
TEST_F(DoseCoefficientsTest, ACoefficientThatIsNoPositiveNumberIsRefusedWithAMessage)
{
    FakePrompts prompts;
    for (Byte type : {1, 2}) {
        for (const char* typed : {"abc", "0", "-7.8", ""}) {
            SCOPED_TRACE(std::to_string(type) + " " + typed);
            prompts.log.clear();
            // CAL2 is 14 here so the check that it stays unchanged is not passed by a value that
            // happened to match.
            Show(type, 20, 14, 25, 25);
            window->DoseCoefficientComboBox->setEditText(QString::fromLatin1(typed));
            window->btnWrite->click();
            ASSERT_EQ(prompts.log.size(), 1u);
            EXPECT_EQ(prompts.log[0].text, "The dose conversion coefficient must be a number greater than 0.");
            EXPECT_FALSE(window->ClosedBySetButton);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->InitValues.CAL2, 14);
            EXPECT_EQ(window->InitValues.CAL3, 25);
        }
    }
}

// CalibrationByte rounds half to even and yields no value when the rounded result does not fit in
// a byte.
TEST(DoseCalibrationBytes, ExactHalvesRoundToEven)
{
    // Halves that binary floating point holds exactly.
    const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {254.5, 254}, {253.5, 254},
                                            {255.49, 255}};
    // 0.5 goes down to 0 and 1.5 up to 2, both to the even neighbour; 255.49 is below the half and
    // rounds to 255.
    for (auto [v, want] : cases) {
        const auto b = CalibrationByte(v);
        ASSERT_TRUE(b.has_value()) << v;
        EXPECT_EQ(*b, want) << v;
    }
    // -0.51 rounds to -1, which is no byte either.
    EXPECT_FALSE(CalibrationByte(255.5).has_value());  // even neighbour 256 does not fit
    EXPECT_FALSE(CalibrationByte(-0.51).has_value());
    // value_or(99) makes a missing value fail the check instead of throwing.
    EXPECT_EQ(CalibrationByte(-0.5).value_or(99), 0);  // rounds to zero
    // gPot 2.25 Sv/(Jh/m³) is 22.5 tenths: written as 22.
    TWxInitValues iv{};
    // The type 2 coefficient is stored in tenths; a return of 0 means it was applied.
    EXPECT_EQ(ApplyDoseCoefficientType2(iv, 2.25), 0);
    EXPECT_EQ(iv.CAL2, 22);
    EXPECT_EQ(ApplyDoseCoefficientType2(iv, 2.35), 0);  // the product rounds to 23.5 -> 24
    EXPECT_EQ(iv.CAL2, 24);
}

// The coefficient is the leading number of the entry's text, 23.4 from "23.40 nSv/(Bqh/m³) -
// Customer A", not the full label.
TEST_F(DoseCoefficientsTest, CoefficientIsReadFromTheEntrysNumber)
{
    Show(1, 20, 20, 25, 25);
    window->DoseCoefficientComboBox->setCurrentIndex(2);
    EXPECT_DOUBLE_EQ(window->gEEC, 23.4);
}

// For type 2 the coefficient is g(pot) stored in tenths in CAL2: 14 shows as 1.40, and the factor
// list is disabled because no factor is used.
TEST_F(DoseCoefficientsTest, Type2UsesGPot)
{
    Show(2, 10, 14, 0, 0);
    EXPECT_EQ(window->DoseConversionCoefficientLabel->text(), "Dose Conversion Coefficient g(pot)");
    EXPECT_FALSE(window->EquilibriumFactorComboBox->isEnabled());
    EXPECT_EQ(window->DoseCoefficientComboBox->currentText(), "1.40 Sv/(Jh/m³)");
    EXPECT_EQ(window->DoseCoefficientComboBox->itemText(2), "4.20 Sv/(Jh/m³) - Customer A");
    EXPECT_EQ(window->windowTitle().right(8), " SN: 815");
    window->DoseCoefficientComboBox->setCurrentIndex(2);
    // Writing 4.20 gives 42 in CAL2 while CAL1 keeps its 10.
    window->btnWrite->click();
    EXPECT_EQ(window->Error, 0);
    EXPECT_EQ(window->InitValues.CAL2, 42);
    EXPECT_EQ(window->InitValues.CAL1, 10);
}

// Two kinds of failure: bytes unusable on show set Error, while results too large for a byte raise
// a message at Write.
TEST_F(DoseCoefficientsTest, BytesThatCannotBeUsedAreReportedAndLeftAlone)
{
    FakePrompts prompts;
    // CAL1 0 would divide by zero: the error stands at once, Write keeps the bytes.
    Show(1, 0, 20, 25, 26);
    // Error 258 is already set right after showing, before any Write.
    EXPECT_EQ(window->Error, 258);
    window->btnWrite->click();
    // Write still closes the window, keeps Error at 258, leaves CAL3 at 25 and CAL4 at 26, and
    // raises no message.
    EXPECT_TRUE(window->ClosedBySetButton);
    EXPECT_EQ(window->Error, 258);
    EXPECT_EQ(window->InitValues.CAL3, 25);
    EXPECT_EQ(window->InitValues.CAL4, 26);
    EXPECT_TRUE(prompts.log.empty());

    // Results that would not fit their byte are told with the range this
    // instrument takes; the window stays open and the bytes stay.
    struct Case {
        Byte type, cal1, cal2;
        const char *coefficient, *factor, *message;
    } cases[] = {
        {2, 10, 14, "30", nullptr,
         "This instrument can keep g(pot) from 0 to 25.5 Sv/(Jh/m³) only; 30 is too large. Nothing was written."},
        {1, 20, 200, "23.40 nSv/(Bqh/m³) - Customer A", "1.00",
         "This instrument can keep g(EEC) × F from 0 to 7.66 nSv/(Bqh/m³) only (with g(EEC) = 23.40, F up to "
         "0.32); 23.40 × 1.00 is too large. Nothing was written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coefficient);
        prompts.log.clear();
        // CAL3 and CAL4 are 25 in both cases, so the checks that they are unchanged compare
        // against 25.
        Show(c.type, c.cal1, c.cal2, 25, 25);
        window->DoseCoefficientComboBox->setEditText(QString::fromUtf8(c.coefficient));
        // The type 2 case has no factor because its factor list is disabled.
        if (c.factor) window->EquilibriumFactorComboBox->setEditText(QString::fromUtf8(c.factor));
        window->btnWrite->click();
        ASSERT_EQ(prompts.log.size(), 1u);
        EXPECT_EQ(prompts.log[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(prompts.log[0].type, TMsgDlgType::mtError);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->ClosedBySetButton);
        // A result too large for its byte does not set Error; it only refuses and keeps the window
        // open.
        EXPECT_EQ(window->Error, 0);
        EXPECT_EQ(window->InitValues.CAL2, c.cal2);
        EXPECT_EQ(window->InitValues.CAL3, 25);
        EXPECT_EQ(window->InitValues.CAL4, 25);
    }
}

// With a comma as separator the lists show commas, typed numbers are read with it, and the written
// byte is the same as with a point.
TEST_F(DoseCoefficientsTest, NumbersFollowTheDecimalSeparatorInForce)
{
    FormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    SetFormatSettings(fs);
    Show(1, 20, 20, 25, 25);
    EXPECT_EQ(window->DoseCoefficientComboBox->itemText(0), "6,10 nSv/(Bqh/m³) - Public");
    EXPECT_EQ(FactorText(), "0,96");
    // Choosing 6.10 keeps the dose: 7.8 × 0.9619 / 6.1 = 1.23, shown as "1,23".
    window->DoseCoefficientComboBox->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(window->gEEC, 6.1);
    EXPECT_EQ(FactorText(), "1,23");
    window->EquilibriumFactorComboBox->setEditText("0,5");
    window->btnWrite->click();
    // 6.1 x 0.5 x 16.66 / (10 / 20) / 10 = 10.16
    EXPECT_EQ(window->InitValues.CAL3, 10);
    // Restores the point for anything that runs after this test in the same process.
    SetFormatSettings(InvariantFormatSettings());
}

// Typed the way a user does, one key at a time: a refused factor must not
// leave its half-typed beginning ("1" of "1.5") in the dose that another
// coefficient keeps, and the factor the window then shows is written.
TEST_F(DoseCoefficientsTest, TypedFactorsAreJudgedByWhatTheListShowsOnWrite)
{
    // Messages raised during every case are collected from prompts.log.
    FakePrompts prompts;
    struct Case {
        const char* name;
        QChar separator;
        const char* typed;            // into the factor list, over its text
        int coefficientDowns;         // then Down keys in the coefficient list (from 7.80)
        const char* factorShown;      // before Write
        bool written;
        // Expected CAL3, checked against CAL4 as well.
        Byte cal3;
    } cases[] = {
        // F = 0.9619 from the bytes; 7.8 x 0.9619 / 23.4 = 0.3206.
        {"refused 1.5, then 23.40", '.', "1.5", 1, "0.32", true, 25},
        {"refused 1,5, then 23,40", ',', "1,5", 1, "0,32", true, 25},
        {"refused 1.5, Write", '.', "1.5", 0, "1.5", false, 25},
        {"refused 1,5, Write", ',', "1,5", 0, "1,5", false, 25},
        // A comma is no decimal separator in English, a point still one in German.
        {"1,5 in English", '.', "1,5", 0, "1,5", false, 25},
        {"0.25 in German", ',', "0.25", 0, "0.25", true, 6},
        // 7.8 x 0.25 x 16.66 / 0.5 / 10 = 6.497
        {"typed 0.25", '.', "0.25", 0, "0.25", true, 6},
        {"typed 0,25", ',', "0,25", 0, "0,25", true, 6},
        // A typed factor in range counts for the product: 7.8 x 0.25 / 23.4.
        {"typed 0.25, then 23.40", '.', "0.25", 1, "0.08", true, 6},
        {"typed 0,25, then 23,40", ',', "0,25", 1, "0,08", true, 6},
        {"refused text, then 23.40", '.', "x", 1, "0.32", true, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own separator before the window is shown, so the lists are built with
        // it.
        FormatSettings fs = InvariantFormatSettings();
        fs.DecimalSeparator = c.separator;
        SetFormatSettings(fs);
        prompts.log.clear();
        Show(1, 20, 20, 25, 25);
        // Active and focused as on a desktop: the lists then complete typed
        // text inline ("1" shows as "1.00" until the next key).
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QLineEdit* factor = window->EquilibriumFactorComboBox->lineEdit();
        factor->setFocus();
        // Ctrl+A selects the list's current text so the typed keys replace it instead of adding to
        // it.
        QTest::keyClick(factor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(factor, QString::fromLatin1(c.typed));
        // Once every key is in, the field holds exactly the typed text; the inline completion of
        // earlier keys is gone.
        EXPECT_EQ(FactorText(), c.typed);
        // Each Down key moves the coefficient list one entry from 7.80, so one press selects
        // 23.40.
        for (int i = 0; i < c.coefficientDowns; ++i) QTest::keyClick(window->DoseCoefficientComboBox, Qt::Key_Down);
        EXPECT_EQ(FactorText(), c.factorShown);
        // Sent as a mouse click on the button, as a user would do it.
        QTest::mouseClick(window->btnWrite, Qt::LeftButton);
        EXPECT_EQ(window->ClosedBySetButton, c.written);
        EXPECT_EQ(window->isVisible(), !c.written);
        if (c.written) {
            EXPECT_TRUE(prompts.log.empty());
            EXPECT_EQ(window->Error, 0);
        } else {
            ASSERT_EQ(prompts.log.size(), 1u);
            EXPECT_EQ(prompts.log[0].text, "The equilibrium factor must be a number from 0.20 to 1.00.");
        }
        // A refused Write leaves 25; accepted cases write 25 when the kept dose comes from the
        // bytes' factor, and 6 when it comes from a typed 0.25.
        EXPECT_EQ(window->InitValues.CAL3, c.cal3);
        EXPECT_EQ(window->InitValues.CAL4, c.cal3);
    }
    // Restores the point before the final part of the test.
    SetFormatSettings(InvariantFormatSettings());

    // An entry picked from the factor list stands until another is picked:
    // a refused text typed over it, then another coefficient, keeps its dose.
    prompts.log.clear();
    Show(1, 20, 20, 25, 25);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The assertion below stops the test if the Up key did not land on the 0.40 entry.
    QTest::keyClick(window->EquilibriumFactorComboBox, Qt::Key_Up);  // the entry above 0.50
    ASSERT_EQ(FactorText(), "0.40");
    QLineEdit* factor = window->EquilibriumFactorComboBox->lineEdit();
    factor->setFocus();
    QTest::keyClick(factor, Qt::Key_A, Qt::ControlModifier);
    // 0.1 is below the lower limit and is refused, so the picked 0.40 still counts.
    QTest::keyClicks(factor, "0.1");
    QTest::keyClick(window->DoseCoefficientComboBox, Qt::Key_Up);  // 6.10: 7.8 x 0.4 / 6.1 = 0.51
    EXPECT_EQ(FactorText(), "0.51");
    // No message is raised because the shown factor 0.51 is within the limits.
    window->btnWrite->click();
    EXPECT_TRUE(prompts.log.empty());
    EXPECT_TRUE(window->ClosedBySetButton);
    EXPECT_EQ(window->InitValues.CAL3, 10);  // 7.8 x 0.4 x 16.66 / 0.5 / 10 = 10.40
}
