/*
 * Checks that TResultsGrid turns statistics into a text table: a label row, a unit row, one row
 * per integration period and a Total row taken from the last statistics entry. Each column appears
 * only when the series description and the sensor validity allow it, and each cell shows a number,
 * a "<" detection-limit form or "-". Rebuild needs exactly one more statistics entry than periods;
 * if the counts differ it throws EResultsLengthMismatch after laying out the fixed rows, and the
 * earlier period results stay. The fixture switches to invariant formatting so cells compare to
 * literal strings, and restores the previous settings after each test. ResultsGridWidget wraps the
 * grid, styles its rows and reports failures through prompts and the multipleCampaignsChanged
 * signal.
 */
#include "ResultsGrid.h"
#include "ResultsGridWidget.h"

#include "DateUtils.h"
#include "EvaluationTestUtil.h"
#include "FakePrompts.h"
#include "Format.h"


#include <gtest/gtest.h>

#include <functional>

namespace {

// Aggregate order matters: {"sRadon", true, true, true} sets visible, error bars and integral, and
// leaves smoothed off and valid on.
struct MetaEntry {
    const char* name;
    bool visible = true;
    bool errorBars = false;
    bool integral = false;
    bool smoothed = false;
    bool valid = true;
};

// Fills slots from index 0 in order; slots after the last entry keep their value-initialized
// state.
TMetaList MetaList(std::initializer_list<MetaEntry> entries)
{
    TMetaList list{};
    int i = 0;
    for (const MetaEntry& s : entries) {
        TMetaRecord& m = list[size_t(i++)];
        m.Name = s.name;
        m.isValid = s.valid;
        m.Visible = s.visible;
        m.ErrorBarsVisible = s.errorBars;
        m.IntegralVisible = s.integral;
        m.SmoothedVisible = s.smoothed;
    }
    return list;
}

// Only the listed indices become true; all others keep the default of TSensorValidityMatrix.
TSensorValidityMatrix Validity(std::initializer_list<int> valid)
{
    TSensorValidityMatrix v;
    for (int i : valid) v.FValidityArray[size_t(i)] = true;
    return v;
}

// Minimum, maximum and exposure are derived from the average: radon 80 over 600 minutes gives
// exposure 80·600/60 = 800, and the fixed dose 0.25 prints as "0.3" in the marker test.
TIntegralData Stats(Real radon, Real radonError, int samples = 10, int minutes = 600)
{
    TIntegralData d;
    d.RadonAverage = radon;
    d.RadonAverageError = radonError;
    d.RadonMinimum = radon / 2;
    d.RadonMaximum = radon * 2;
    d.RadonExposure = radon * minutes / 60.0;
    d.DoseRadon = 0.25;
    d.NumberOfSamples = samples;
    d.TotalSampleTime = minutes;
    d.DataOfOneCampaign = true;
    return d;
}

// Cell takes the column first, then the row.
QStringList Row(const TResultsGrid& g, int row)
{
    QStringList r;
    for (int c = 0; c < g.ColumnCount(); ++c) r << g.Cell(c, row);
    return r;
}

class ResultsGridTest : public ::testing::Test {
protected:
    // Saves the current format settings and installs the invariant ones, so decimal points and
    // date texts match the literals below; TearDown puts the saved settings back.
    void SetUp() override
    {
        saved = GetFormatSettings();
        SetFormatSettings(InvariantFormatSettings());
    }
    void TearDown() override { SetFormatSettings(saved); }
    FormatSettings saved;
    // Unit set 0 produces the "in Bq/m³" style unit row.
    TPhysicalUnits si = EvalTest::Units(0);
};

TEST_F(ResultsGridTest, NoPeriodGivesLabelsUnitsAndTotalOfNoRecord)
{
    TResultsGrid g;
    // Zero samples make every result in Total a "-", while the exposure time 0.0 and the record
    // count 0 still print; with no period the rows are labels, units and Total, and Results()
    // stays empty because it holds period rows only.
    g.Rebuild({Stats(0, -1, 0, 0)}, {}, MetaList({{"sRadon", true, true, true}}), Validity({viRadon}), si);
    ASSERT_EQ(g.RowCount(), 3);
    EXPECT_EQ(g.LastRow(), 2);
    EXPECT_EQ(Row(g, 0), (QStringList{"Start", "End", "Exposure time", "Data records", "Radon avg.",
                                      "Radon avg. error", "Radon exp.", "Radon dose"}));
    EXPECT_EQ(Row(g, 1), (QStringList{"", "", "in h", "", "in Bq/m³", "in %", "in Bqh/m³", "in µSv"}));
    // Statistics over no record are no results.
    EXPECT_EQ(Row(g, 2), (QStringList{"Total", "", "0.0", "0", "-", "-", "-", "-"}));
    EXPECT_EQ(g.LastCol(), 7);
    EXPECT_TRUE(g.Results().empty());
}

TEST_F(ResultsGridTest, ColumnsFollowWhatTheInstrumentMeasuresAndTheChartShows)
{
    struct Case {
        const char* what;
        TMetaList meta;
        std::initializer_list<int> valid;
        // Compared after mid(4), which skips Start, End, Exposure time and Data records.
        QStringList labels;  // after the four fixed columns
    };
    // From these cases: the average needs the series to be shown by its line, integral or smoothed
    // track, the error column needs error bars and the exposure and dose columns need the
    // integral, and thoron gets no dose column; Total PAEE and Total dose need both PAEC
    // exposures.
    const Case cases[] = {
        {"fast radon shown, but not measured", MetaList({{"sRadon"}, {"RadonFast", true, true, true}}), {viRadon},
         {"Radon avg."}},
        {"fast radon measured and shown by its integral only",
         MetaList({{"sRadon", false}, {"RadonFast", false, false, true}}), {viRadon, viRadonFast},
         {"Radon fast avg.", "Radon fast exp.", "Radon fast dose"}},
        {"radon hidden, only its error bars on", MetaList({{"sRadon", false, true}}), {viRadon}, {}},
        {"radon shown by its smoothed track", MetaList({{"sRadon", false, false, false, true}}), {viRadon},
         {"Radon avg."}},
        {"record not valid counts for nothing", MetaList({{"sRadon", true, true, true, false, false}}), {viRadon},
         {}},
        {"the later of two radon records decides error and exposure",
         MetaList({{"sRadon", true, true, true}, {"RadonEEC", false}}), {viRadon}, {"Radon avg."}},
        {"thoron has no dose column", MetaList({{"sThoron", true, true, true}}), {viThoron},
         {"Thoron avg.", "Thoron avg. error", "Thoron exp."}},
        {"totals need both PAEC exposures",
         MetaList({{"RadonPAEC", true, false, true}, {"ThoronPAEC", true, false, false}}), {viThoronPAEC},
         {"Radon PAEC avg.", "Radon PAEE", "Radon dose", "Thoron PAEC avg."}},
    };
    for (const Case& c : cases) {
        TResultsGrid g;
        g.Rebuild({Stats(50, 10)}, {}, c.meta, Validity(c.valid), si);
        EXPECT_EQ(Row(g, 0).mid(4), c.labels) << c.what;
    }
}

TEST_F(ResultsGridTest, BelowDetectionLimitMarkedOnlyWhereThereIsAValue)
{
    // An error of -1 marks a value below the detection limit: a nonzero average gets a "<" prefix,
    // a zero average stays "0", and the error cell turns into text.
    TIntegralData total = Stats(12, -1);
    TIntegralData zero = Stats(0, -1);
    TIntegralData measured = Stats(345.4, 7.5);
    const TIntegrationSet periods = {{EvalTest::At(8, 0), EvalTest::At(9, 0)}, {EvalTest::At(9, 0), EvalTest::At(10, 0)}};
    TResultsGrid g;
    g.Rebuild({zero, measured, total}, periods, MetaList({{"sRadon", true, true}}), Validity({viRadon}), si);
    ASSERT_EQ(g.RowCount(), 5);
    EXPECT_EQ(Row(g, 2).mid(4), (QStringList{"0", "< detection limit"}));
    EXPECT_EQ(Row(g, 3).mid(4), (QStringList{"345", "8"}));  // halves to even: 7.5 -> 8
    EXPECT_EQ(Row(g, 4).mid(4), (QStringList{"<12", "< detection limit"}));
    // The numbers behind stay plain.
    EXPECT_EQ(g.Summary().row222Avg, 12);
    EXPECT_EQ(g.Summary().row222AvgError, -1);
}

TEST_F(ResultsGridTest, PeriodRowsCarryTheirBoundariesAndNumbers)
{
    // 120 minutes show as "2.0" h; a start exactly at midnight prints as a date only, while the
    // end, 30 s past 13:45, prints with seconds.
    TIntegralData p1 = Stats(100, 5, 12, 120);
    TIntegralData total = Stats(100, 5, 12, 120);
    const TIntegrationSet periods = {{EvalTest::At(0, 0, 2), EvalTest::At(13, 45, 2) + 30.0 / 86400}};
    TResultsGrid g;
    g.Rebuild({p1, total}, periods, MetaList({{"sRadon"}}), Validity({viRadon}), si);
    EXPECT_EQ(Row(g, 2), (QStringList{"2024-03-02", "2024-03-02T13:45:30", "2.0", "12", "100"}));
    ASSERT_EQ(g.Results().size(), 1u);
    EXPECT_EQ(g.GetResultsRow(0).rowStart, periods[0].StartDateTime);
    EXPECT_EQ(g.GetResultsRow(0).rowEnd, periods[0].EndDateTime);
    EXPECT_EQ(g.GetResultsRow(0).rowTime, 2.0);
    EXPECT_EQ(g.GetResultsRow(0).rowNo, 12);
    // An index past the result rows returns a default TResultsRow instead of throwing.
    EXPECT_EQ(g.GetResultsRow(5), TResultsRow{});
}

TEST(PeriodBoundaryText, RoundsToWholeSecondsBeforeLookingForMidnight)
{
    // 0.2 s before midnight rounds to midnight and prints as a date only, 1 s after stays a time,
    // and 23:59 is no midnight at all.
    EXPECT_EQ(PeriodBoundaryText(EvalTest::At(0, 0, 5)), "2024-03-05");
    EXPECT_EQ(PeriodBoundaryText(EvalTest::At(0, 0, 5) - 0.2 / 86400), "2024-03-05");
    EXPECT_EQ(PeriodBoundaryText(EvalTest::At(0, 0, 5) + 1.0 / 86400), "2024-03-05T00:00:01");
    EXPECT_EQ(PeriodBoundaryText(EvalTest::At(23, 59, 4)), "2024-03-04T23:59:00");
}

TEST_F(ResultsGridTest, PaecTotalsAreSumsOfRadonAndThoron)
{
    TIntegralData d;
    d.RadonPAECAverage = 40;
    d.RadonPAECAverageError = 12;
    d.ThoronPAECAverage = 3;
    d.ThoronPAECAverageError = 30;
    d.RadonPAECExposure = 400;
    d.ThoronPAECExposure = 30;
    d.DoseRadon = 1.25;
    d.DoseThoron = 0.5;
    d.NumberOfSamples = 6;
    d.DataOfOneCampaign = true;
    TResultsGrid g;
    // Error bars are off, so the error values set above give no columns; totals are 400+30 = 430
    // and 1.25+0.5 = 1.75, shown as "430" and "1.8".
    g.Rebuild({d}, {}, MetaList({{"RadonPAEC", true, false, true}, {"ThoronPAEC", true, false, true}}),
              Validity({viRadonPAEC, viThoronPAEC, viRadonEEC}), si);
    EXPECT_EQ(Row(g, 0).mid(4), (QStringList{"Radon PAEC avg.", "Radon PAEE", "Radon dose", "Thoron PAEC avg.",
                                             "Thoron PAEE", "Thoron dose", "Total PAEE", "Total dose"}));
    EXPECT_EQ(Row(g, 1).mid(4), (QStringList{"in nJ/m³", "in nJh/m³", "in µSv", "in nJ/m³", "in nJh/m³", "in µSv",
                                             "in nJh/m³", "in µSv"}));
    EXPECT_EQ(Row(g, 2).mid(4), (QStringList{"40", "400", "1.3", "3", "30", "0.5", "430", "1.8"}));
    EXPECT_EQ(g.Summary().rowTotalPAEE, 430);
    EXPECT_EQ(g.Summary().rowTotalDose, 1.75);
}

TEST_F(ResultsGridTest, FastRadonNumbersAreNoValueWithoutFastRadon)
{
    TIntegralData d = Stats(10, 5);
    d.RadonFastAverage = 99;
    d.DoseRadonFast = 7;
    TResultsGrid g;
    // Without viRadonFast in the validity matrix, the summary reports -1 for the fast values even
    // though the data holds 99 and 7.
    g.Rebuild({d}, {}, MetaList({{"sRadon"}}), Validity({viRadon}), si);
    EXPECT_EQ(g.Summary().row222FastAvg, -1.0);
    EXPECT_EQ(g.Summary().row222FastDose, -1.0);
    g.Rebuild({d}, {}, MetaList({{"sRadon"}}), Validity({viRadon, viRadonFast}), si);
    EXPECT_EQ(g.Summary().row222FastAvg, 99);
    EXPECT_EQ(g.Summary().row222FastDose, 7);
}

TEST_F(ResultsGridTest, WarningFollowsCampaignsOfTheWhole)
{
    TIntegralData d = Stats(10, 5);
    TResultsGrid g;
    // The single entry is the Total, so its DataOfOneCampaign alone decides whether the warning
    // shows.
    g.Rebuild({d}, {}, MetaList({{"sRadon"}}), Validity({viRadon}), si);
    EXPECT_FALSE(g.WarningVisible());
    d.DataOfOneCampaign = false;
    g.Rebuild({d}, {}, MetaList({{"sRadon"}}), Validity({viRadon}), si);
    EXPECT_TRUE(g.WarningVisible());
}

TEST_F(ResultsGridTest, MismatchedLengthsRaiseAfterFixedRowsAndKeepOldResults)
{
    const TIntegrationSet one = {{EvalTest::At(8, 0), EvalTest::At(9, 0)}};
    TResultsGrid g;
    g.Rebuild({Stats(5, 5), Stats(6, 5)}, one, MetaList({{"sRadon"}}), Validity({viRadon}), si);
    ASSERT_EQ(g.Results().size(), 1u);

    const TIntegrationSet two = {one[0], {EvalTest::At(9, 0), EvalTest::At(10, 0)}};
    // Two periods need three entries, so two entries throw; by then the grid already has 5 rows,
    // the Total row filled from the last entry ("8") and the period rows left blank, while
    // Results() keeps the earlier 5.
    EXPECT_THROW(g.Rebuild({Stats(7, 5), Stats(8, 5)}, two, MetaList({{"sRadon"}}), Validity({viRadon}), si),
                 EResultsLengthMismatch);
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_EQ(Row(g, 0).at(4), "Radon avg.");
    EXPECT_EQ(Row(g, 4).at(0), "Total");
    EXPECT_EQ(Row(g, 4).at(4), "8");
    EXPECT_EQ(Row(g, 2).at(0), "");
    ASSERT_EQ(g.Results().size(), 1u);
    EXPECT_EQ(g.Results()[0].row222Avg, 5);

    // An empty set is no element at all, not a total to read past.
    EXPECT_THROW(g.Rebuild({}, {}, MetaList({{"sRadon"}}), Validity({viRadon}), si), EResultsLengthMismatch);
    EXPECT_EQ(Row(g, 2).at(0), "Total");
}

TEST_F(ResultsGridTest, WidgetColoursFixedAndTotalRowsAndReportsFailure)
{
    FakePrompts prompts;
    ResultsGridWidget w;
    std::vector<std::pair<bool, QString>> spy;
    QObject::connect(&w, &ResultsGridWidget::multipleCampaignsChanged,
                     [&spy](bool multiple, const QString& hint) { spy.emplace_back(multiple, hint); });
    TIntegralData total = Stats(10, 5);
    total.DataOfOneCampaign = false;
    const TIntegrationSet one = {{EvalTest::At(8, 0), EvalTest::At(9, 0)}};
    // One period plus the Total gives 4 rows and all 8 radon columns; the Total entry spans
    // several campaigns, so the signal carries true and the hint text.
    ASSERT_TRUE(w.SetIntegralDataSet({Stats(10, 5), total}, one, MetaList({{"sRadon", true, true, true}}),
                                     Validity({viRadon}), si));
    EXPECT_EQ(w.objectName(), "strngrdResults");
    ASSERT_EQ(w.rowCount(), 4);
    ASSERT_EQ(w.columnCount(), 8);
    EXPECT_EQ(w.item(0, 4)->background().color(), ResultsGridWidget::MoneyGreen());
    EXPECT_EQ(w.item(1, 4)->text(), "in Bq/m³");
    EXPECT_EQ(w.item(3, 0)->text(), "Total");
    EXPECT_TRUE(w.item(3, 0)->font().bold());
    EXPECT_TRUE(w.item(3, 0)->font().underline());
    EXPECT_EQ(w.item(3, 0)->background().color(), ResultsGridWidget::MoneyGreen());
    EXPECT_FALSE(w.item(2, 4)->font().bold());
    EXPECT_TRUE(w.item(2, 4)->textAlignment() & Qt::AlignRight);
    EXPECT_TRUE(w.item(2, 1)->textAlignment() & Qt::AlignLeft);
    for (int c = 0; c < w.columnCount(); ++c) EXPECT_GE(w.columnWidth(c), ResultsGridWidget::DefaultColumnWidth);
    // Column 0 grows beyond the default width to fit a date-time such as "2024-03-01T08:00:00".
    EXPECT_GT(w.columnWidth(0), ResultsGridWidget::DefaultColumnWidth);  // "2024-03-01T08:00:00"
    ASSERT_EQ(spy.size(), 1u);
    EXPECT_TRUE(spy[0].first);
    EXPECT_EQ(spy[0].second, "Calculation was made over multiple campaigns.");
    EXPECT_TRUE(prompts.log.empty());

    // New series descriptions rebuild from the same statistics.
    ASSERT_TRUE(w.SetMetaList(MetaList({{"sRadon"}})));
    EXPECT_EQ(w.columnCount(), 5);
    EXPECT_EQ(w.item(2, 4)->text(), "10");
    ASSERT_TRUE(w.SetMetaList(MetaList({{"sRadon", false}})));
    EXPECT_EQ(w.columnCount(), 4);

    // One entry with one period is a mismatch, so the call returns false and shows a single error
    // prompt; by this point the spy has recorded three signals in all.
    EXPECT_FALSE(w.SetIntegralDataSet({total}, one, MetaList({{"sRadon"}}), Validity({viRadon}), si));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtError);
    EXPECT_TRUE(prompts.messages()[0].text.startsWith("FIntegrationSet and FIntegralData do not have the same lengths"));
    EXPECT_EQ(spy.size(), 3u);
}

}  // namespace

// The period and the Total use the same entry, so both rows must show the same cells; an average
// of 1.0E12 counts as never set, and zero samples turn every column into "-", including exposure
// and dose.
TEST_F(ResultsGridTest, MarkersShowADashNeverANumber)
{
    // Radon with all four columns; one period per case, the same in the total.
    struct Case {
        const char* name;
        std::function<void(TIntegralData&)> change;
        QStringList cells;  // avg., error, exp., dose
    } cases[] = {
        {"results", [](TIntegralData&) {}, {"80", "12", "800", "0.3"}},
        {"below the detection limit", [](TIntegralData& d) { d.RadonAverageError = -1; },
         {"<80", "< detection limit", "800", "0.3"}},
        {"no value", [](TIntegralData& d) { d.RadonAverage = d.RadonAverageError = -1; }, {"-", "-", "800", "0.3"}},
        {"no dose", [](TIntegralData& d) { d.DoseRadon = -1; }, {"80", "12", "800", "-"}},
        {"never set", [](TIntegralData& d) { d.RadonAverage = 1.0E12; }, {"-", "-", "800", "0.3"}},
        {"no sample", [](TIntegralData& d) { d.NumberOfSamples = 0; }, {"-", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIntegralData d = Stats(80, 12);
        c.change(d);
        TResultsGrid g;
        g.Rebuild({d, d}, {TPeriod{EvalTest::At(8, 0), EvalTest::At(18, 0)}},
                  MetaList({{"sRadon", true, true, true}}), Validity({viRadon}), si);
        EXPECT_EQ(Row(g, 2).mid(4), c.cells);
        EXPECT_EQ(Row(g, 3).mid(4), c.cells);
    }
}
