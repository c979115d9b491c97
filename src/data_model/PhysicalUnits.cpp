/*
 * Fills a TPhysicalUnits record with unit texts, decimal counts, number formats and chart axis
 * ranges for the chosen system of units. Only UnitsUS selects the US branch, and every other value
 * gets the SI settings. TdmPhysicalUnits sets nothing but its own object name.
 */
#include "PhysicalUnits.h"

#include "Localizer.h"

TdmPhysicalUnits::TdmPhysicalUnits(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmPhysicalUnits"));
}

TdmPhysicalUnits::~TdmPhysicalUnits() = default;

void SetPhysicalUnits(Byte SelectedUnits, TPhysicalUnits& u)
{
    u.SelectedUnits = SelectedUnits;
    // Any value other than UnitsUS falls to the SI branch, including out-of-range bytes, but
    // SelectedUnits still keeps the raw value it was given.
    const bool us = SelectedUnits == UnitsUS;

    if (us) {
        u.RnUnitString = TrU8("pCi/L");
        u.ExpUnitString = TrU8("pCih/L");
        u.PAECUnitString = TrU8("mWL");
        u.PAECExpUnitString = TrU8("mWLh");
        // The US dose-coefficient units are a plain "*" that is not translated, unlike the SI
        // texts, which carry HTML superscripts.
        u.DoseCoefficientUnit = "*";
        u.DoseCoefficientUnitPaec = "*";
        u.TempUnitString = TrU8("°F");
        u.PresUnitString = TrU8("inHg");
        u.RadonDecimals = 1;
        u.RadonErrorDecimals = 1;
        // The format strings match RadonDecimals: one decimal in the US branch, none in the SI
        // branch.
        u.RadonFormatString = u.RadonErrorFormatString = u.ExpFormatString = "%.1n";
        u.PresDecimals = 2;
        u.PresFormatString = "%.2n";
        // Each axis is a span, a lower end (offset) and a subdivision value. The screen
        // temperature axis here runs from -10 to 110 °F (-10 + 120), and the printer keeps that
        // range with a different subdivision value.
        u.TempSpan = 120.0, u.TempOffset = -10.0, u.SubDivTemp = 20.0;
        u.TempSpanPrinter = 120.0, u.TempOffsetPrinter = -10.0, u.SubDivTempPrinter = 6.0;
        u.PresSpan = 7.0, u.PresOffset = 25.0, u.SubDivPres = 1.0;
        u.PresSpanPrinter = 7.0, u.PresOffsetPrinter = 25.0, u.SubDivPresPrinter = 7.0;
    } else {
        u.RnUnitString = TrU8("Bq/m³");
        u.ExpUnitString = TrU8("Bqh/m³");
        u.PAECUnitString = TrU8("nJ/m³");
        u.PAECExpUnitString = TrU8("nJh/m³");
        u.DoseCoefficientUnit = TrU8("nSv m<sup>3</sup> (Bq h)<sup>-1</sup>");
        u.DoseCoefficientUnitPaec = TrU8("Sv m<sup>3</sup> (J h)<sup>-1</sup>");
        u.TempUnitString = TrU8("°C");
        u.PresUnitString = TrU8("hPa");
        u.RadonDecimals = 0;
        u.RadonErrorDecimals = 0;
        u.RadonFormatString = u.RadonErrorFormatString = u.ExpFormatString = "%.0n";
        u.PresDecimals = 0;
        u.PresFormatString = "%.0n";
        u.TempSpan = 60.0, u.TempOffset = -20.0, u.SubDivTemp = 10.0;
        u.TempSpanPrinter = 60.0, u.TempOffsetPrinter = -20.0, u.SubDivTempPrinter = 6.0;
        // SI pressure axes: the screen runs from 850 to 1060 hPa (850 + 210), and the printer from
        // 860 to 1060 hPa (860 + 200).
        u.PresSpan = 210.0, u.PresOffset = 850.0, u.SubDivPres = 30.0;
        u.PresSpanPrinter = 200.0, u.PresOffsetPrinter = 860.0, u.SubDivPresPrinter = 5.0;
    }

    // Humidity, CO2 and dose settings are the same in both systems.
    u.HumUnitString = "%";
    u.HumSpan = 100.0, u.HumOffset = 0.0, u.SubDivHum = 20.0;
    u.HumSpanPrinter = 100.0, u.HumOffsetPrinter = 0.0, u.SubDivHumPrinter = 10.0;
    u.CO2UnitString = TrU8("ppm");
    u.CO2Span = 5000.0, u.CO2Offset = 0.0, u.SubDivCO2 = 1000.0;
    u.CO2SpanPrinter = 5000.0, u.CO2OffsetPrinter = 0.0, u.SubDivCO2Printer = 5.0;
    u.DoseUnitString = TrU8("µSv");
    u.DoseFormatString = "%.1n";
}
