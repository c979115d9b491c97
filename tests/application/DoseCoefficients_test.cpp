// The dose-coefficient window: calibration bytes to coefficients and back,
// the kept dose per exposure when the coefficient changes, the factor's
// limits, and calibration bytes that cannot be used.

#include "DoseCoefficients.h"
#include "Format.h"
#include "FakePrompts.h"
#include "WearixPanelLogic.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

class DoseCoefficientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(InvariantFormatSettings());
        window = std::make_unique<TDoseCoefficientWindow>();
    }
    void TearDown() override { window.reset(); }
    void Show(Byte type, Byte cal1, Byte cal2, Byte cal3, Byte cal4)
    {
        window->hide();
        window->InitValues = {};
        window->InitValues.DeviceType = type;
        window->InitValues.DeviceNumber = 815;
        window->InitValues.CAL1 = cal1;
        window->InitValues.CAL2 = cal2;
        window->InitValues.CAL3 = cal3;
        window->InitValues.CAL4 = cal4;
        window->show();
    }
    QString FactorText() const { return window->EquilibriumFactorComboBox->currentText(); }
    std::unique_ptr<TDoseCoefficientWindow> window;
};

}  // namespace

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
    ASSERT_EQ(window->EquilibriumFactorComboBox->count(), 9);
    EXPECT_EQ(window->EquilibriumFactorComboBox->itemText(0), "0.20");
    EXPECT_EQ(window->EquilibriumFactorComboBox->itemText(8), "1.00");
    EXPECT_EQ(FactorText(), "0.96");
    EXPECT_NEAR(window->EquilibriumFactor, 0.9619, 1e-4);
    EXPECT_EQ(window->btnWrite->height(), window->DoseCoefficientComboBox->sizeHint().height());
}

TEST_F(DoseCoefficientsTest, WriteTurnsTheChoicesIntoCalibrationBytes)
{
    struct Case {
        const char* name;
        std::function<void(TDoseCoefficientWindow&)> act;
        const char* factorShown;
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
             w.DoseCoefficientComboBox->setCurrentIndex(2);
             w.EquilibriumFactorComboBox->setCurrentIndex(1);
         },
         "0.30", 23, 23},
        // A coefficient that is no positive number changes nothing.
        {"typed coefficient 0", [](TDoseCoefficientWindow& w) { w.DoseCoefficientComboBox->setEditText("0"); },
         "0.96", 25, 25},
        {"typed coefficient text", [](TDoseCoefficientWindow& w) { w.DoseCoefficientComboBox->setEditText("abc"); },
         "0.96", 25, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(1, 20, 20, 25, 25);
        c.act(*window);
        EXPECT_EQ(FactorText(), c.factorShown);
        window->btnWrite->click();
        EXPECT_TRUE(window->ClosedBySetButton);
        EXPECT_EQ(window->Error, 0);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->InitValues.CAL3, c.cal3);
        EXPECT_EQ(window->InitValues.CAL4, c.cal4);
    }
}

TEST_F(DoseCoefficientsTest, AFactorOutOfRangeIsRefusedWithAMessage)
{
    FakePrompts prompts;
    for (const char* typed : {"1.5", "0.1", "abc", "-0.5"}) {
        SCOPED_TRACE(typed);
        prompts.log.clear();
        Show(1, 20, 20, 25, 25);
        window->EquilibriumFactorComboBox->setEditText(QString::fromLatin1(typed));
        EXPECT_EQ(FactorText(), typed);  // shown as typed...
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
    Show(1, 20, 20, 25, 25);
    window->EquilibriumFactorComboBox->setEditText("0.2");
    window->btnWrite->click();
    EXPECT_TRUE(window->ClosedBySetButton);
    EXPECT_TRUE(prompts.log.empty());
}

TEST(DoseCalibrationBytes, ExactHalvesRoundToEven)
{
    // Halves that binary floating point holds exactly.
    const std::pair<double, int> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {254.5, 254}, {253.5, 254},
                                            {255.49, 255}};
    for (auto [v, want] : cases) {
        const auto b = CalibrationByte(v);
        ASSERT_TRUE(b.has_value()) << v;
        EXPECT_EQ(*b, want) << v;
    }
    EXPECT_FALSE(CalibrationByte(255.5).has_value());  // even neighbour 256 does not fit
    EXPECT_FALSE(CalibrationByte(-0.51).has_value());
    EXPECT_EQ(CalibrationByte(-0.5).value_or(99), 0);  // rounds to zero
    // gPot 2.25 Sv/(Jh/m³) is 22.5 tenths: written as 22.
    TWxInitValues iv{};
    EXPECT_EQ(ApplyDoseCoefficientType2(iv, 2.25), 0);
    EXPECT_EQ(iv.CAL2, 22);
    EXPECT_EQ(ApplyDoseCoefficientType2(iv, 2.35), 0);  // the product rounds to 23.5 -> 24
    EXPECT_EQ(iv.CAL2, 24);
}

TEST_F(DoseCoefficientsTest, CoefficientIsReadFromTheEntrysFirstFourCharacters)
{
    Show(1, 20, 20, 25, 25);
    window->DoseCoefficientComboBox->setCurrentIndex(2);
    EXPECT_DOUBLE_EQ(window->gEEC, 23.4);
}

TEST_F(DoseCoefficientsTest, Type2UsesGPot)
{
    Show(2, 10, 14, 0, 0);
    EXPECT_EQ(window->DoseConversionCoefficientLabel->text(), "Dose Conversion Coefficient g(pot)");
    EXPECT_FALSE(window->EquilibriumFactorComboBox->isEnabled());
    EXPECT_EQ(window->DoseCoefficientComboBox->currentText(), "1.40 Sv/(Jh/m³)");
    EXPECT_EQ(window->DoseCoefficientComboBox->itemText(2), "4.20 Sv/(Jh/m³) - Customer A");
    EXPECT_EQ(window->windowTitle().right(8), " SN: 815");
    window->DoseCoefficientComboBox->setCurrentIndex(2);
    window->btnWrite->click();
    EXPECT_EQ(window->Error, 0);
    EXPECT_EQ(window->InitValues.CAL2, 42);
    EXPECT_EQ(window->InitValues.CAL1, 10);
}

TEST_F(DoseCoefficientsTest, BytesThatCannotBeUsedAreReportedAndLeftAlone)
{
    // CAL1 0 would divide by zero: the error stands at once, Write keeps the bytes.
    Show(1, 0, 20, 25, 26);
    EXPECT_EQ(window->Error, 258);
    window->btnWrite->click();
    EXPECT_TRUE(window->ClosedBySetButton);
    EXPECT_EQ(window->Error, 258);
    EXPECT_EQ(window->InitValues.CAL3, 25);
    EXPECT_EQ(window->InitValues.CAL4, 26);

    // A g(pot) whose byte would overflow.
    Show(2, 10, 14, 0, 0);
    EXPECT_EQ(window->Error, 0);
    window->DoseCoefficientComboBox->setEditText("30");
    window->btnWrite->click();
    EXPECT_EQ(window->Error, wxTxOutOfRange);
    EXPECT_EQ(window->InitValues.CAL2, 14);

    // Type 1 bytes that would overflow: a large CAL2 with the 23.40 coefficient.
    Show(1, 20, 200, 25, 25);
    window->DoseCoefficientComboBox->setCurrentIndex(2);
    window->EquilibriumFactorComboBox->setCurrentIndex(8);
    window->btnWrite->click();
    EXPECT_EQ(window->Error, wxTxOutOfRange);
    EXPECT_EQ(window->InitValues.CAL3, 25);
    EXPECT_EQ(window->InitValues.CAL4, 25);
}

TEST_F(DoseCoefficientsTest, NumbersFollowTheDecimalSeparatorInForce)
{
    FormatSettings fs = InvariantFormatSettings();
    fs.DecimalSeparator = QLatin1Char(',');
    SetFormatSettings(fs);
    Show(1, 20, 20, 25, 25);
    EXPECT_EQ(window->DoseCoefficientComboBox->itemText(0), "6,10 nSv/(Bqh/m³) - Public");
    EXPECT_EQ(FactorText(), "0,96");
    window->DoseCoefficientComboBox->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(window->gEEC, 6.1);
    EXPECT_EQ(FactorText(), "1,23");
    window->EquilibriumFactorComboBox->setEditText("0,5");
    window->btnWrite->click();
    // 6.1 x 0.5 x 16.66 / (10 / 20) / 10 = 10.16
    EXPECT_EQ(window->InitValues.CAL3, 10);
    SetFormatSettings(InvariantFormatSettings());
}
