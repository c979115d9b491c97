// The calculation page: clipping, the evaluation window and its pickers, the
// dose edits and their layout, and when the page asks the main window for
// new statistics.
#include "FrmCalc.h"

#include "DateUtils.h"
#include "EvaluationTestUtil.h"
#include "FakePrompts.h"
#include "Format.h"
#include "Localizer.h"
#include "ResultsGridWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimeEdit>
#include <QValidator>

#include <string>
#include <vector>

namespace {

// Builds a TDateTime with zero milliseconds; hour, minute and second default to 0, so DT(2026, 3,
// 2, 8) is 08:00 on 2 March 2026.
TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return DateUtils::EncodeDateTime(y, mo, d, h, mi, s, 0);
}

// Compares times as whole milliseconds, so values read back from the Qt pickers match DT values
// exactly instead of as nearly equal doubles.
std::int64_t Ms(TDateTime v) { return DateUtils::ToMilliseconds(v); }

// The main window as the page sees it: every call is written down.
struct RecordingMain : ISignalToMain {
    // Signal names in order of arrival; senders holds the matching sender at the same index, since
    // Note always appends to both.
    std::vector<std::string> calls;
    std::vector<TSenderHandle> senders;
    void Note(const char* what, TSenderHandle s)
    {
        calls.push_back(what);
        senders.push_back(s);
    }
    void IntegrationSetChanged(TSenderHandle s) override { Note("IntegrationSetChanged", s); }
    void ChartIndexChanged(TSenderHandle s) override { Note("ChartIndexChanged", s); }
    void CampaignSelected(TSenderHandle s) override { Note("CampaignSelected", s); }
    void MetaListChanged(TSenderHandle s) override { Note("MetaListChanged", s); }
    void PrepareReportImages(TSenderHandle s) override { Note("PrepareReportImages", s); }
    void SaveDataFile(TSenderHandle s) override { Note("SaveDataFile", s); }
    // Counts one signal name and ignores the others, so a test can check how often
    // IntegrationSetChanged came even when other signals were interleaved.
    int Count(const char* what) const { return int(std::count(calls.begin(), calls.end(), std::string(what))); }
};

class FrameCalcTest : public ::testing::Test {
protected:
    // Switches to the invariant format settings so texts such as "0.4" and "2026-03-03" do not
    // depend on the machine; TearDown restores the saved settings. Every test starts with signals
    // allowed and routed to main.
    void SetUp() override
    {
        saved = GetFormatSettings();
        SetFormatSettings(InvariantFormatSettings());
        frame.SetSignalTarget(&main);
        frame.SetAllowSignal(true);
    }
    void TearDown() override { SetFormatSettings(saved); }

    // Reads the two date pickers back as TDateTime: each picker's value is taken as milliseconds
    // after 1899-12-30 00:00 UTC and converted with FromMilliseconds, so it compares with DT
    // values.
    TPeriod PickerWindow() const
    {
        auto value = [](const QDateTimeEdit* e) {
            return DateUtils::FromMilliseconds(
                QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).msecsTo(e->dateTime()));
        };
        return {value(frame.dtpickerStart), value(frame.dtpickerEnd)};
    }

    FormatSettings saved;
    FakePrompts prompts;
    RecordingMain main;
    TFrameCalc frame;
    // The data's period, 2 March 08:00 to 9 March 08:00; the window tests expect any wider window
    // to be cut back to it.
    const TPeriod file{DT(2026, 3, 2, 8), DT(2026, 3, 9, 8)};
};

TEST(FrameCalcClip, FollowsTheOneClippingRule)
{
    const TDateTime d0 = DT(2026, 1, 1);
    // Hours after d0 as a TDateTime in days: H(6) = d0 + 6 / 24 = d0 + 0.25.
    auto H = [&](double h) { return d0 + h / 24; };
    struct Case {
        const char* name;
        TIntegrationSet list;
        TPeriod window;
        TIntegrationSet want;
    };
    // Three periods, 1–2 h, 4–6 h and 8–9 h, with gaps between them, so a window can start or end
    // inside a period, in a gap or on a boundary.
    const TIntegrationSet three{{H(1), H(2)}, {H(4), H(6)}, {H(8), H(9)}};
    // The boundaries are not symmetric: a period ending exactly at the window's start is kept as a
    // zero-length period, while one starting exactly at the window's end is dropped.
    const Case cases[] = {
        {"empty list", {}, {H(0), H(10)}, {}},
        {"window without length", three, {H(5), H(5)}, {}},
        {"window ends before it starts", three, {H(6), H(5)}, {}},
        {"window before the first period", three, {H(0), H(1)}, {}},
        {"window after the last period", three, {H(9), H(12)}, {}},
        {"all inside", three, {H(0), H(10)}, three},
        {"period wider than the window is cut to it and stops", three, {H(4.5), H(5.5)}, {{H(4.5), H(5.5)}}},
        {"start inside, end cut", three, {H(0), H(5)}, {{H(1), H(2)}, {H(4), H(5)}}},
        {"starts inside a period", three, {H(1.5), H(10)}, {{H(1.5), H(2)}, {H(4), H(6)}, {H(8), H(9)}}},
        {"period ending at the window's start gives a zero-length period", three, {H(2), H(5)},
         {{H(2), H(2)}, {H(4), H(5)}}},
        {"period starting at the window's end is skipped", three, {H(3), H(8)}, {{H(4), H(6)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TFrameCalc::ClipToEvaluationWindow(c.list, c.window), c.want);
    }
}

TEST(FrameCalcDecimals, SignificantDecimalsTable)
{
    struct Case {
        int limit;
        double value;
        int want;
    };
    const Case cases[] = {{8, 0.4, 1}, {8, 7.8, 1},   {8, 0.5, 1},  {8, 2.25, 2},       {8, 3, 0},
                          {8, 0.1234, 4}, {8, 0, 0},  {8, 12.5, 1}, {8, 1.0 / 3, 8},   {2, 0.1234, 2},
                          {8, 1e-9, 8},  {8, 6.4, 1}, {8, 100, 0},  {8, 0.000001, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(TFrameCalc::SignificantDecimals(c.limit, c.value), c.want) << c.value << " limit " << c.limit;
    // Values that never become whole stop at the limit.
    EXPECT_EQ(TFrameCalc::SignificantDecimals(8, std::numeric_limits<double>::infinity()), 0);
    // NaN is only bounded by the limit, not pinned to one count.
    EXPECT_LE(TFrameCalc::SignificantDecimals(8, std::nan("")), 8);
}

TEST_F(FrameCalcTest, DoseEditsShowSignificantDecimalsAndReadBack)
{
    // Each edit shows only the decimals the value needs, as in the table above; setting
    // coefficients from code sends no signal.
    frame.SetDoseCoefficients({0.4, 7.8, 0.5});
    EXPECT_EQ(frame.edtFRn->text(), "0.4");
    EXPECT_EQ(frame.edtDRn->text(), "7.8");
    EXPECT_EQ(frame.edtDTh->text(), "0.5");
    frame.SetDoseCoefficients({0.25, 3, 40.125});
    EXPECT_EQ(frame.edtDRn->text(), "3");
    EXPECT_EQ(frame.edtDTh->text(), "40.125");
    // The values read back are the ones set, including 40.125 with its three decimals.
    EXPECT_EQ(frame.DoseCoefficients(), (TDoseCoefficients{0.25, 3, 40.125}));
    EXPECT_TRUE(main.calls.empty());
}

TEST_F(FrameCalcTest, PaecInstrumentsShowTheThoronRowAndHideTheEquilibriumFactor)
{
    TMeasurementData md;
    md.RelatedUnitSettings = EvalTest::Units();
    // With the default validity array the radon row and the equilibrium factor show, the thoron
    // row is hidden, and the radon unit label takes DoseCoefficientUnit.
    frame.SetMeasurementData(md);
    EXPECT_FALSE(frame.edtFRn->isHidden());
    EXPECT_FALSE(frame.lblEqui->isHidden());
    EXPECT_TRUE(frame.lblDoseTh->isHidden());
    EXPECT_TRUE(frame.edtDTh->isHidden());
    EXPECT_EQ(frame.lblUnit222->text(), QString::fromStdString(md.RelatedUnitSettings.DoseCoefficientUnit));

    // Setting validity entry 5 swaps the rows: the equilibrium factor hides, the thoron row shows,
    // and both unit labels take the PAEC unit as rich text.
    md.SensorValidityMatrix.FValidityArray[5] = true;
    frame.SetMeasurementData(md);
    EXPECT_TRUE(frame.edtFRn->isHidden());
    EXPECT_TRUE(frame.lblEqui->isHidden());
    EXPECT_FALSE(frame.lblDoseTh->isHidden());
    EXPECT_FALSE(frame.edtDTh->isHidden());
    const QString paec = QString::fromStdString(md.RelatedUnitSettings.DoseCoefficientUnitPaec);
    EXPECT_EQ(frame.lblUnit222->text(), paec);
    EXPECT_EQ(frame.lblUnit220->text(), paec);
    EXPECT_EQ(frame.lblUnit222->textFormat(), Qt::RichText);
    EXPECT_TRUE(main.calls.empty());
}

TEST_F(FrameCalcTest, EvaluationWindowStaysInsideTheFilePeriod)
{
    frame.SetFilePeriod(file);
    EXPECT_EQ(frame.EvaluationWindow(), file);
    EXPECT_TRUE(main.calls.empty());
    // Wider than the data: the window and the pickers keep the file period;
    // no period, no signal.
    frame.SetEvaluationWindow({file.StartDateTime - 3, file.EndDateTime + 3});
    // A window wider than the data is cut back to the file period. The time picker then shows the
    // file start's 08:00.
    EXPECT_EQ(frame.EvaluationWindow(), file);
    EXPECT_EQ(Ms(PickerWindow().StartDateTime), Ms(file.StartDateTime));
    EXPECT_EQ(Ms(PickerWindow().EndDateTime), Ms(file.EndDateTime));
    EXPECT_EQ(frame.dtpickerStartTime->time(), QTime(8, 0));
    EXPECT_TRUE(main.calls.empty());

    // Setting the extended set alone sends nothing; only a window change that reclips it does.
    frame.SetExtendedIntegrSet({{DT(2026, 3, 3), DT(2026, 3, 4)}, {DT(2026, 3, 6), DT(2026, 3, 7)}});
    EXPECT_TRUE(main.calls.empty());
    // Clipping keeps 3 March 12:00 to 4 March of the first period. The second period (6 to 7
    // March) lies after the window's end on 5 March, so it is dropped.
    frame.SetEvaluationWindow({DT(2026, 3, 3, 12), DT(2026, 3, 5)});
    EXPECT_EQ(frame.integrationSet(), (TIntegrationSet{{DT(2026, 3, 3, 12), DT(2026, 3, 4)}}));
    ASSERT_EQ(main.calls, std::vector<std::string>{"IntegrationSetChanged"});
    // The sender handle is the frame's own address.
    EXPECT_EQ(main.senders[0], static_cast<const void*>(&frame));
    // Not allowed: nothing is sent.
    frame.SetAllowSignal(false);
    frame.SetEvaluationWindow(file);
    EXPECT_EQ(main.calls.size(), 1u);
}

TEST_F(FrameCalcTest, ClosingAPickerClampsTheWindowAndShowsWhatIsEvaluated)
{
    frame.SetFilePeriod(file);
    // Both periods reach beyond the file period, so after clamping they start and end at its
    // bounds.
    frame.SetExtendedIntegrSet({{DT(2026, 3, 1), DT(2026, 3, 3)}, {DT(2026, 3, 8), DT(2026, 3, 12)}});
    // Beyond the data on both sides.
    frame.dtpickerStart->setDateTime(QDateTime(QDate(2026, 2, 20), QTime(6, 0), Qt::UTC));
    frame.dtpickerEnd->setDateTime(QDateTime(QDate(2026, 3, 20), QTime(6, 0), Qt::UTC));
    // Closing either date picker applies both pickers, clamps them to the file period and signals
    // once.
    frame.dtpickerStartCloseUp();
    EXPECT_EQ(frame.EvaluationWindow(), file);
    EXPECT_EQ(Ms(PickerWindow().StartDateTime), Ms(file.StartDateTime));
    EXPECT_EQ(Ms(PickerWindow().EndDateTime), Ms(file.EndDateTime));
    EXPECT_EQ(frame.dtpickerEndTime->time(), QTime(8, 0));
    EXPECT_EQ(frame.integrationSet(),
              (TIntegrationSet{{file.StartDateTime, DT(2026, 3, 3)}, {DT(2026, 3, 8), file.EndDateTime}}));
    EXPECT_EQ(main.Count("IntegrationSetChanged"), 1);

    // A start after the end moves the end to it; the window has no length,
    // and closing a picker signals all the same.
    frame.dtpickerStart->setDateTime(QDateTime(QDate(2026, 3, 6), QTime(12, 0), Qt::UTC));
    frame.dtpickerEnd->setDateTime(QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC));
    frame.dtpickerStartCloseUp();
    // The end is moved up to the later start, so the window has zero length and, by the clipping
    // rule, no periods remain; the signal is still sent.
    EXPECT_EQ(frame.EvaluationWindow(), (TPeriod{DT(2026, 3, 6, 12), DT(2026, 3, 6, 12)}));
    EXPECT_EQ(frame.dtpickerEnd->dateTime(), QDateTime(QDate(2026, 3, 6), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(frame.dtpickerEndTime->time(), QTime(12, 0));
    EXPECT_TRUE(frame.integrationSet().empty());
    EXPECT_EQ(main.Count("IntegrationSetChanged"), 2);

    // The time pickers set the time of day of the date pickers.
    frame.dtpickerStartTime->setTime(QTime(9, 30));
    EXPECT_EQ(frame.dtpickerStart->dateTime(), QDateTime(QDate(2026, 3, 6), QTime(9, 30), Qt::UTC));
    frame.dtpickerEndTime->setTime(QTime(23, 15, 30));
    EXPECT_EQ(frame.dtpickerEnd->dateTime(), QDateTime(QDate(2026, 3, 6), QTime(23, 15, 30), Qt::UTC));
    // The end's time of day, 23:15:30, is carried into the window when a picker closes.
    frame.dtpickerStartCloseUp();
    EXPECT_EQ(Ms(frame.EvaluationWindow().EndDateTime), Ms(DT(2026, 3, 6, 23, 15, 30)));
    EXPECT_EQ(main.Count("IntegrationSetChanged"), 3);

    frame.SetAllowSignal(false);
    frame.dtpickerStartCloseUp();
    EXPECT_EQ(main.Count("IntegrationSetChanged"), 3);
}

TEST_F(FrameCalcTest, LeavingAPickerOrADoseEditActsAsItsHandler)
{
    // The frame must be shown for focus changes to happen and for processEvents to deliver the
    // focus-out that acts as the close-up.
    frame.show();
    frame.SetFilePeriod(file);
    frame.dtpickerStart->setFocus();
    QApplication::processEvents();
    // A start before the data, applied by leaving the picker, is clamped back to the file start.
    frame.dtpickerStart->setDateTime(QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC));
    frame.edtTitle->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(main.Count("IntegrationSetChanged"), 1);
    EXPECT_EQ(Ms(PickerWindow().StartDateTime), Ms(file.StartDateTime));

    // A day chosen in the drop-down closes it: one close-up, after the
    // picker took the day.
    QCalendarWidget* calendar = frame.dtpickerEnd->calendarWidget();
    // Emits clicked and then activated, as a chosen day does; the count rises by one, so the pair
    // is handled as a single close-up.
    emit calendar->clicked(QDate(2026, 3, 5));
    emit calendar->activated(QDate(2026, 3, 5));
    QApplication::processEvents();
    EXPECT_EQ(main.Count("IntegrationSetChanged"), 2);

    // Leaving a dose edit.
    frame.edtDTh->show();
    frame.edtDTh->setFocus();
    QApplication::processEvents();
    frame.edtDTh->setText("12.5");
    frame.edtTitle->setFocus();
    QApplication::processEvents();
    // Leaving the edit stores the typed value, and the tooltip repeats it.
    EXPECT_EQ(frame.edtDTh->toolTip(), "12.5");
}

TEST_F(FrameCalcTest, TheCurrentTimeShowsInTheEndPickersAsWallClock)
{
    frame.SetFilePeriod(file);
    frame.ShowEndInPickers(DT(2026, 3, 29, 2, 30, 10));  // an hour some zones skip
    EXPECT_EQ(frame.dtpickerEnd->date(), QDate(2026, 3, 29));
    EXPECT_EQ(frame.dtpickerEndTime->time(), QTime(2, 30, 10));
    // The pickers count in UTC, so a wall-clock hour that some zones skip still reads back
    // unchanged.
    EXPECT_EQ(Ms(PickerWindow().EndDateTime), Ms(DT(2026, 3, 29, 2, 30, 10)));
    // Only the pickers change: the evaluation window keeps the file period and no signal is sent.
    EXPECT_EQ(frame.EvaluationWindow(), file);
    EXPECT_TRUE(main.calls.empty());
}

TEST_F(FrameCalcTest, ClearingTheFilterClampsThePickersWindow)
{
    frame.SetFilePeriod(file);
    frame.SetExtendedIntegrSet({{DT(2026, 3, 3), DT(2026, 3, 4)}});
    frame.dtpickerStart->setDateTime(QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC));
    frame.dtpickerEnd->setDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC));
    // Clearing empties both sets, then clamps the pickers' window. The start, 1 March, moves up to
    // the file start; the end, 5 March, is inside the data and stays.
    frame.ClearIcalFilter();
    EXPECT_TRUE(frame.extendedIntegrSet().empty());
    EXPECT_TRUE(frame.integrationSet().empty());
    EXPECT_EQ(frame.EvaluationWindow(), (TPeriod{file.StartDateTime, DT(2026, 3, 5)}));
    EXPECT_EQ(Ms(PickerWindow().StartDateTime), Ms(file.StartDateTime));
    EXPECT_EQ(main.calls, std::vector<std::string>{"IntegrationSetChanged"});
}

TEST_F(FrameCalcTest, LeavingADoseEditSignalsOnlyWithPeriods)
{
    frame.SetFilePeriod(file);
    frame.SetDoseCoefficients({0.4, 6.4, 40});
    frame.edtDRn->setText("9.5");
    // No period is selected, so leaving the edit sends nothing; the value and tooltip are still
    // updated.
    frame.edtFRnChange(frame.edtDRn);
    EXPECT_TRUE(main.calls.empty());
    EXPECT_EQ(frame.edtDRn->toolTip(), "9.5");
    EXPECT_DOUBLE_EQ(frame.DoseCoefficients().DoseCoefficientRadon, 9.5);

    frame.SetExtendedIntegrSet({{DT(2026, 3, 3), DT(2026, 3, 4)}});
    // With a period present, leaving any dose edit signals once.
    frame.edtFRnChange(frame.edtFRn);
    EXPECT_EQ(main.Count("IntegrationSetChanged"), 1);

    // Half-typed text brings the last value back; the validator keeps the
    // equilibrium factor within 0 to 1.
    frame.edtDRn->setText("");
    frame.edtFRnChange(frame.edtDRn);
    EXPECT_EQ(frame.edtDRn->text(), "9.5");
    // validate takes the cursor position by reference; its value does not matter for these texts.
    int pos = 0;
    QString tooLarge = "1.5", fine = "0.75", word = "abc";
    EXPECT_EQ(frame.edtFRn->validator()->validate(tooLarge, pos), QValidator::Invalid);
    EXPECT_EQ(frame.edtFRn->validator()->validate(fine, pos), QValidator::Acceptable);
    EXPECT_EQ(frame.edtDTh->validator()->validate(word, pos), QValidator::Invalid);
}

TEST_F(FrameCalcTest, GridShowsOneRowPerPeriodWithFixedLabelAndUnitRows)
{
    TMeasurementData md;
    md.RelatedUnitSettings = EvalTest::Units();
    md.SensorValidityMatrix.FValidityArray[0] = true;
    TMetaList meta{};
    meta[0].Name = "sRadon";
    meta[0].isValid = meta[0].Visible = true;
    // Signals are off while the page is set up, so none of the setters below reaches main.
    frame.SetAllowSignal(false);
    frame.SetFilePeriod(file);
    frame.SetExtendedIntegrSet({{DT(2026, 3, 3), DT(2026, 3, 4)}, {DT(2026, 3, 5), DT(2026, 3, 6)}});
    frame.SetMeasurementData(md);
    frame.SetMetaList(meta);
    TIntegralData d;
    d.RadonAverage = 120;
    d.NumberOfSamples = 24;
    d.DataOfOneCampaign = true;
    // Three data items for two periods: one row per period plus the Total row. Rows 0 and 1 are
    // the fixed label and unit rows, so the periods are rows 2 and 3 and Total is row 4.
    frame.SetIntegralDataSet({d, d, d});
    EXPECT_EQ(frame.LastRow(), 4);
    EXPECT_EQ(frame.strngrdResults->item(2, 0)->text(), "2026-03-03");
    EXPECT_EQ(frame.strngrdResults->item(4, 0)->text(), "Total");
    EXPECT_EQ(frame.Results().size(), 2u);
    EXPECT_TRUE(frame.imgWarning->isHidden());
    const auto* fixedRows = frame.strngrdResults->findChild<QTableView*>("strngrdResultsFixedRows");
    ASSERT_NE(fixedRows, nullptr);
    EXPECT_EQ(fixedRows->model()->rowCount(), 2);
    EXPECT_EQ(fixedRows->model()->index(0, 0).data().toString(), "Start");

    // Over more than one campaign: the warning shows.
    d.DataOfOneCampaign = false;
    // Items that are not from one campaign show the warning image with its tooltip.
    frame.SetIntegralDataSet({d, d, d});
    EXPECT_FALSE(frame.imgWarning->isHidden());
    EXPECT_EQ(frame.imgWarning->toolTip(), "Calculation was made over multiple campaigns.");

    // A set that does not fit the periods: the error, no period rows.
    frame.SetIntegralDataSet({d});
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(main.calls.empty());
}

TEST_F(FrameCalcTest, LanguageSwitchRetranslatesLabelsAndGrid)
{
    Localizer localizer;
    // The catalogue comes from the build folder. An index above 0 means German is not the first
    // culture; index 0 is used again below to return to English.
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const int de = localizer.IndexOfCulture("de");
    ASSERT_GT(de, 0);
    TMetaList meta{};
    meta[0].Name = "sRadon";
    meta[0].isValid = meta[0].Visible = true;
    frame.SetAllowSignal(false);
    frame.SetMetaList(meta);
    // One item and no periods: row 0 is Start and row 2 is Total, which the switch must
    // retranslate too.
    frame.SetIntegralDataSet({TIntegralData{}});
    localizer.SetCultureIndex(de);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.btnReport->text(), "Bericht/Export");
    EXPECT_EQ(frame.chkIcal->text(), "iCal aktiv");
    EXPECT_EQ(frame.lblEqui->text(), "Gleichgewichtsfaktor");
    EXPECT_EQ(frame.strngrdResults->item(0, 0)->text(), localizer.Translate("Start"));
    EXPECT_EQ(frame.strngrdResults->item(2, 0)->text(), localizer.Translate("Total"));
    localizer.SetCultureIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.btnReport->text(), "Report/Export");
    EXPECT_TRUE(prompts.messages().empty());
}

TEST(FrameCalcLocale, PickersReadCleanlyUnderTheSystemsLocale)
{
    struct Case {
        QLocale locale;
        const char* time;
        const char* date;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "11:00:00 PM", "3/9/2026"},
        {QLocale(QLocale::German, QLocale::Germany), "23:00:00", "09.03.2026"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "23:00:00", "09/03/2026"},
    };
    // The default locale and format settings are changed for each case and restored after the
    // loop.
    const FormatSettings saved = GetFormatSettings();
    const QLocale savedLocale;
    FakePrompts prompts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        SetFormatSettings(FormatSettingsOf(c.locale));
        // The frame is built after the locale is set, so its pickers take that locale's formats.
        TFrameCalc frame;
        // The end is 9 March 23:00, shown as 11 PM or 23:00 depending on the locale.
        frame.SetFilePeriod({DT(2026, 3, 2, 8), DT(2026, 3, 9, 23)});
        EXPECT_EQ(frame.dtpickerEndTime->text(), c.time);
        EXPECT_EQ(frame.dtpickerEnd->text(), c.date);
        // What the picker shows reads back as the same time.
        EXPECT_EQ(frame.dtpickerEndTime->time(), QTime(23, 0));
        // The shown text, parsed with the picker's own locale and display format, gives the same
        // 23:00.
        EXPECT_EQ(frame.dtpickerEndTime->locale().toTime(c.time, frame.dtpickerEndTime->displayFormat()), QTime(23, 0));
    }
    QLocale::setDefault(savedLocale);
    SetFormatSettings(saved);
}

}  // namespace
