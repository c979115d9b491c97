// The table of measured quantities: every row in its place, the record and
// statistics fields it names, units and formats by unit system.

#include "MeasuredQuantities.h"

#include "PhysicalUnits.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(MeasuredQuantities, RowsSitAtTheirIndicesAndValidityIndicesAreUnique)
{
    std::set<int> validity;
    for (int i = 0; i < QuantityCount; ++i) {
        const TMeasuredQuantity& q = MeasuredQuantity(i);
        EXPECT_EQ(q.MetaIndex, i);
        if (q.ValidityIndex >= 0) {
            EXPECT_TRUE(validity.insert(q.ValidityIndex).second) << i;
            EXPECT_EQ(QuantityOfValidity(q.ValidityIndex), &q);
        }
    }
    EXPECT_EQ(validity.size(), 11u);  // every validity flag has its quantity
    EXPECT_EQ(QuantityOfValidity(-1), nullptr);
    EXPECT_EQ(QuantityOfValidity(11), nullptr);
}

TEST(MeasuredQuantities, RecordFieldsOfEachQuantity)
{
    TMeasurementRecord r;
    r.RadonValues = {1, 11, 2, 12, 3, 13, 4, 5, 15, 6, 7, 17};
    r.rH = 40;
    r.Temp = 21;
    r.Pres = 990;
    r.CO2 = 600;
    r.Movement = true;
    r.EvaluationWindow = false;
    struct Row {
        int meta;
        double value, error;
    };
    for (const Row& row : {Row{miRadon, 1, 11}, Row{miRadonFast, 2, 12}, Row{miThoron, 3, 13},
                           Row{miRadonEEC, 4, 15}, Row{miRadonPAEC, 5, 15}, Row{miThoronPAEC, 7, 17}}) {
        SCOPED_TRACE(row.meta);
        const TMeasuredQuantity& q = MeasuredQuantity(row.meta);
        EXPECT_TRUE(q.RadonValue);
        EXPECT_EQ(q.Kind, TQuantityKind::Radon);
        EXPECT_EQ(q.Value(r), row.value);
        EXPECT_EQ(q.Error(r), row.error);
        EXPECT_EQ(q.Axis, q.Paec ? TQuantityAxis::Right : TQuantityAxis::Left);
    }
    EXPECT_EQ(MeasuredQuantity(miHumidity).Value(r), 40);
    EXPECT_EQ(MeasuredQuantity(miTemperature).Value(r), 21);
    EXPECT_EQ(MeasuredQuantity(miPressure).Value(r), 990);
    EXPECT_EQ(MeasuredQuantity(miCO2).Value(r), 600);
    EXPECT_TRUE(MeasuredQuantity(miMovement).Flag(r));
    // The window band shades what lies outside the window.
    EXPECT_TRUE(MeasuredQuantity(miEvalWindow).Flag(r));
}

TEST(MeasuredQuantities, StatisticsFields)
{
    TIntegralData d;
    d.RadonAverage = 100;
    d.RadonPAECAverageError = 7;
    d.ThoronPAECExposure = 3;
    EXPECT_EQ(Statistic(MeasuredQuantity(miRadon).Average, d), 100.0);
    // The EEC shares the PAEC's relative error and has no dose.
    EXPECT_EQ(Statistic(MeasuredQuantity(miRadonEEC).AverageError, d), 7.0);
    EXPECT_FALSE(Statistic(MeasuredQuantity(miRadonEEC).Dose, d).has_value());
    EXPECT_EQ(Statistic(MeasuredQuantity(miThoronPAEC).Exposure, d), 3.0);
    EXPECT_FALSE(Statistic(MeasuredQuantity(miHumidity).Average, d).has_value());
    EXPECT_EQ(MeasuredQuantity(miRadonPAEC).Dose, &TIntegralData::DosePot);
}

TEST(MeasuredQuantities, UnitsFormatsAndChartSettings)
{
    TPhysicalUnits si;
    SetPhysicalUnits(0, si);
    EXPECT_EQ(UnitText(MeasuredQuantity(miRadon), si), si.RnUnitString);
    EXPECT_EQ(UnitText(MeasuredQuantity(miThoronPAEC), si), si.PAECUnitString);
    EXPECT_EQ(ExposureUnitText(MeasuredQuantity(miRadonPAEC), si), si.PAECExpUnitString);
    EXPECT_EQ(UnitText(MeasuredQuantity(miBreaks), si), "");
    EXPECT_EQ(ValueFormatText(MeasuredQuantity(miPressure), si), si.PresFormatString);
    EXPECT_EQ(ValueFormatText(MeasuredQuantity(miTemperature), si), "%2.1f");

    const TMeasuredQuantity& pres = MeasuredQuantity(miPressure);
    EXPECT_TRUE(pres.ManualRange);
    EXPECT_EQ(pres.AxisMinimum, 850);
    EXPECT_EQ(pres.AxisMaximum, 1050);
    EXPECT_EQ(MeasuredQuantity(miRadon).Colour, (TRgb{243, 156, 53}));
    EXPECT_FALSE(MeasuredQuantity(miCO2).ManualRange);
}

// The chart draws its groups from these lists: the radon series with their
// smoothed lines, error bars and ranges, and the climate axes of their own in
// hand-out order (temperature, pressure, CO2).
TEST(MeasuredQuantities, GroupsOfKindAndAxisInTableOrder)
{
    EXPECT_EQ(QuantitiesOfKind(TQuantityKind::Radon),
              (std::vector<int>{miRadon, miRadonFast, miThoron, miRadonEEC, miRadonPAEC, miThoronPAEC}));
    EXPECT_EQ(QuantitiesOnAxis(TQuantityAxis::Custom), (std::vector<int>{miTemperature, miPressure, miCO2}));
    EXPECT_EQ(QuantitiesOfKind(TQuantityKind::Counts), (std::vector<int>{miCountSums}));
    for (int i : QuantitiesOnAxis(TQuantityAxis::Left)) EXPECT_NE(MeasuredQuantity(i).Kind, TQuantityKind::Counts);
}

TEST(MeasuredQuantities, Validity)
{
    TMeasurementData d;
    EXPECT_FALSE(QuantityValid(MeasuredQuantity(miCountSums), d));
    EXPECT_TRUE(QuantityValid(MeasuredQuantity(miBreaks), d));
    EXPECT_FALSE(QuantityValid(MeasuredQuantity(miRadon), d));
    d.Valid = true;
    d.SensorValidityMatrix.FValidityArray[viPressure] = true;
    EXPECT_TRUE(QuantityValid(MeasuredQuantity(miCountSums), d));
    EXPECT_TRUE(QuantityValid(MeasuredQuantity(miPressure), d));
    EXPECT_FALSE(QuantityValid(MeasuredQuantity(miTemperature), d));
}

TEST(MeasuredQuantities, OutputsOfTheRadonQuantities)
{
    // Which outputs write what: the EEC has no grid columns or placeholders
    // of its own, the thoron PAEC average sits in the radon PAEC block, the
    // PAEC columns show the radon and thoron doses.
    const TQuantityOutput& eec = MeasuredQuantity(miRadonEEC).Output;
    EXPECT_STREQ(eec.GridAverage, "");
    EXPECT_STREQ(eec.ReportAverage, "");
    EXPECT_EQ(eec.GridGroup, miRadon);
    const TQuantityOutput& tp = MeasuredQuantity(miThoronPAEC).Output;
    EXPECT_EQ(tp.InsideBlockOf, miRadonPAEC);
    EXPECT_FALSE(tp.ErrorLine);
    EXPECT_EQ(tp.GridDoseOf, miThoron);
    EXPECT_EQ(MeasuredQuantity(miRadonPAEC).Output.GridDoseOf, miRadon);
    EXPECT_STREQ(MeasuredQuantity(miThoron).Output.GridDose, "");
    EXPECT_TRUE(MeasuredQuantity(miThoron).Output.AverageLimitMark);
    EXPECT_FALSE(tp.AverageLimitMark);
    EXPECT_TRUE(tp.LimitMark);

    TPhysicalUnits us;
    SetPhysicalUnits(1, us);
    EXPECT_EQ(ColumnDecimals(MeasuredQuantity(miRadon), us), us.RadonDecimals);
    EXPECT_EQ(ColumnDecimals(MeasuredQuantity(miPressure), us), us.PresDecimals);
    EXPECT_EQ(ColumnDecimals(MeasuredQuantity(miTemperature), us), 1);
}

// The table's texts are translated at run time, out of reach of the check
// of Tr("...") literals: each must be in the catalogue with every culture.
TEST(MeasuredQuantities, OutputTextsAreInTheCatalogue)
{
    QFile cat(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n"));
    ASSERT_TRUE(cat.open(QIODevice::ReadOnly));
    const QJsonObject texts = QJsonDocument::fromJson(cat.readAll()).object().value("texts").toObject();
    QStringList missing;
    for (const TMeasuredQuantity& q : MeasuredQuantities()) {
        const TQuantityOutput& o = q.Output;
        for (const char* t : {o.Column, o.GridAverage, o.GridError, o.GridExposure, o.GridDose, o.SheetValue,
                              o.SheetError, o.SheetLead}) {
            if (*t && texts.value(QString::fromUtf8(t)).toObject().value("de").toString().isEmpty())
                missing << QString::fromUtf8(t);
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

}  // namespace
