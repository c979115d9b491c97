/*
 * Checks that SetPhysicalUnits fills a TPhysicalUnits with unit texts, decimals, format strings
 * and chart axis ranges for selection 0 (SI) or 1 (US customary). Any other selection yields the
 * SI values but keeps the number as given. With a catalogue loaded, the unit texts come out
 * translated, except the humidity "%".
 */
#include "PhysicalUnits.h"

#include "Localizer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two fields are preset to "stale", so a field that SetPhysicalUnits fails to overwrite shows up
// in the comparisons.
TPhysicalUnits Filled(Byte selected)
{
    TPhysicalUnits u;
    u.RnUnitString = "stale";
    u.HumUnitString = "stale";
    SetPhysicalUnits(selected, u);
    return u;
}

}  // namespace

// SI shows radon, radon error, exposure and pressure without decimals ("%.0n"), and the dose with
// one.
TEST(PhysicalUnits, SiTexts)
{
    const TPhysicalUnits u = Filled(0);
    EXPECT_EQ(u.SelectedUnits, 0);
    EXPECT_EQ(u.RnUnitString, "Bq/m³");
    EXPECT_EQ(u.ExpUnitString, "Bqh/m³");
    EXPECT_EQ(u.PAECUnitString, "nJ/m³");
    EXPECT_EQ(u.PAECExpUnitString, "nJh/m³");
    EXPECT_EQ(u.DoseCoefficientUnit, "nSv m<sup>3</sup> (Bq h)<sup>-1</sup>");
    EXPECT_EQ(u.DoseCoefficientUnitPaec, "Sv m<sup>3</sup> (J h)<sup>-1</sup>");
    EXPECT_EQ(u.TempUnitString, "°C");
    EXPECT_EQ(u.PresUnitString, "hPa");
    EXPECT_EQ(u.HumUnitString, "%");
    EXPECT_EQ(u.CO2UnitString, "ppm");
    EXPECT_EQ(u.DoseUnitString, "µSv");
    EXPECT_EQ(u.RadonDecimals, 0);
    EXPECT_EQ(u.RadonErrorDecimals, 0);
    EXPECT_EQ(u.PresDecimals, 0);
    EXPECT_EQ(u.RadonFormatString, "%.0n");
    EXPECT_EQ(u.RadonErrorFormatString, "%.0n");
    EXPECT_EQ(u.ExpFormatString, "%.0n");
    EXPECT_EQ(u.PresFormatString, "%.0n");
    EXPECT_EQ(u.DoseFormatString, "%.1n");
}

// US units add one decimal to radon and two to pressure. The dose coefficient units become "*",
// and the dose stays in µSv with one decimal.
TEST(PhysicalUnits, UsTexts)
{
    const TPhysicalUnits u = Filled(1);
    EXPECT_EQ(u.SelectedUnits, 1);
    EXPECT_EQ(u.RnUnitString, "pCi/L");
    EXPECT_EQ(u.ExpUnitString, "pCih/L");
    EXPECT_EQ(u.PAECUnitString, "mWL");
    EXPECT_EQ(u.PAECExpUnitString, "mWLh");
    EXPECT_EQ(u.DoseCoefficientUnit, "*");
    EXPECT_EQ(u.DoseCoefficientUnitPaec, "*");
    EXPECT_EQ(u.TempUnitString, "°F");
    EXPECT_EQ(u.PresUnitString, "inHg");
    EXPECT_EQ(u.HumUnitString, "%");
    EXPECT_EQ(u.CO2UnitString, "ppm");
    EXPECT_EQ(u.DoseUnitString, "µSv");
    EXPECT_EQ(u.RadonDecimals, 1);
    EXPECT_EQ(u.RadonErrorDecimals, 1);
    EXPECT_EQ(u.PresDecimals, 2);
    EXPECT_EQ(u.RadonFormatString, "%.1n");
    EXPECT_EQ(u.RadonErrorFormatString, "%.1n");
    EXPECT_EQ(u.ExpFormatString, "%.1n");
    EXPECT_EQ(u.PresFormatString, "%.2n");
    EXPECT_EQ(u.DoseFormatString, "%.1n");
}

TEST(PhysicalUnits, AxisRangesPerSystem)
{
    // {span, offset, subdiv} for screen then printer, per quantity.
    auto ranges = [](const TPhysicalUnits& u) {
        // Flattens the 24 axis numbers in a fixed order (per quantity: screen span, offset and
        // subdivisions, then the printer's), so a single comparison checks them all.
        return std::vector<Real>{u.TempSpan,          u.TempOffset,        u.SubDivTemp,
                                 u.TempSpanPrinter,   u.TempOffsetPrinter, u.SubDivTempPrinter,
                                 u.HumSpan,           u.HumOffset,         u.SubDivHum,
                                 u.HumSpanPrinter,    u.HumOffsetPrinter,  u.SubDivHumPrinter,
                                 u.PresSpan,          u.PresOffset,        u.SubDivPres,
                                 u.PresSpanPrinter,   u.PresOffsetPrinter, u.SubDivPresPrinter,
                                 u.CO2Span,           u.CO2Offset,         u.SubDivCO2,
                                 u.CO2SpanPrinter,    u.CO2OffsetPrinter,  u.SubDivCO2Printer};
    };
    // SI example: temperature starts at -20 and spans 60, so the axis runs from -20 to 40 °C, and
    // pressure runs from 850 to 1060 hPa on screen. The US temperature axis runs from -10 to 110.
    // Humidity and CO2 are the same in both systems.
    const std::vector<Real> si{60, -20, 10, 60, -20, 6, 100, 0, 20, 100, 0, 10,
                               210, 850, 30, 200, 860, 5, 5000, 0, 1000, 5000, 0, 5};
    const std::vector<Real> us{120, -10, 20, 120, -10, 6, 100, 0, 20, 100, 0, 10,
                               7, 25, 1, 7, 25, 7, 5000, 0, 1000, 5000, 0, 5};
    EXPECT_EQ(ranges(Filled(0)), si);
    EXPECT_EQ(ranges(Filled(1)), us);
}

// Copying the selection into the SI result and comparing whole objects proves that every other
// field equals the SI value for 2, 7 and 255.
TEST(PhysicalUnits, AnyValueButOneIsSiAndIsStoredAsGiven)
{
    for (int selected : {2, 7, 255}) {
        TPhysicalUnits si = Filled(0);
        TPhysicalUnits u = Filled(Byte(selected));
        EXPECT_EQ(u.SelectedUnits, selected);
        si.SelectedUnits = Byte(selected);
        EXPECT_EQ(u, si);
    }
}

// Writes a two-culture catalogue in which "%" does have a German text ("Prozent"). Humidity still
// stays "%", and format strings are not translated.
TEST(PhysicalUnits, UnitTextsAreTranslatedButHumidityIsNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cat.i18n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"json({"cultures":[{"name":"en"},{"name":"de"}],"texts":{
        "Bq/m³":{"de":"Bq/m³ (de)"},"°C":{"de":"°C (de)"},"%":{"de":"Prozent"}}})json");
    f.close();
    Localizer loc;
    ASSERT_TRUE(loc.LoadCatalogue(path));
    loc.SetCultureIndex(1);
    // Filled runs while loc is alive and set to culture 1, the German one.
    const TPhysicalUnits u = Filled(0);
    EXPECT_EQ(u.RnUnitString, "Bq/m³ (de)");
    EXPECT_EQ(u.TempUnitString, "°C (de)");
    EXPECT_EQ(u.HumUnitString, "%");
    EXPECT_EQ(u.RadonFormatString, "%.0n");
}
