// The chart frame on the offscreen platform: series built per validity set,
// gap points, the integration range painted and read back, the annotation,
// double-clicks, signals to the main window and the axis controls.

#include "FrmChart.h"

#include "ChartLayoutChecks.h"
#include "EvaluationTestUtil.h"
#include "FakePrompts.h"
#include "Format.h"
#include "Localizer.h"
#include "MeasuredQuantities.h"
#include "SharedData.h"
#include "uTagLabel.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <string>
#include <vector>

namespace {

using RawData::After;
using RawData::Time;

struct Recorder : ISignalToMain {
    std::vector<std::string> log;
    const void* lastSender = nullptr;
    void IntegrationSetChanged(TSenderHandle s) override { add("IntegrationSetChanged", s); }
    void ChartIndexChanged(TSenderHandle s) override { add("ChartIndexChanged", s); }
    void CampaignSelected(TSenderHandle s) override { add("CampaignSelected", s); }
    void MetaListChanged(TSenderHandle s) override { add("MetaListChanged", s); }
    void PrepareReportImages(TSenderHandle s) override { add("PrepareReportImages", s); }
    void SaveDataFile(TSenderHandle s) override { add("SaveDataFile", s); }
    void add(const char* name, TSenderHandle s)
    {
        log.emplace_back(name);
        lastSender = s;
    }
};

// A raw set of `n` records per campaign with `interval` minutes, campaigns
// separated by a gap of `gapIntervals` intervals.
TCorvantilexBasicData Campaigns(Byte family, Byte type, std::vector<int> lengths, Byte interval = 10,
                                int gapIntervals = 10)
{
    TCorvantilexBasicData base = RawData::Generated(family, type, 1, interval);
    TCorvantilexBasicDataRecord fields = base.Data.front();
    RawData::Builder b(family, type, family == 2 ? 22 : 10);
    b.Calibration(base.Header.Calibration.UniCon1, base.Header.Calibration.UniCon2, base.Header.Calibration.UniCon3,
                  base.Header.Calibration.UniCon4, base.Header.Calibration.UniCon5, base.Header.Calibration.UniCon6);
    TRealTime t = Time(2024, 3, 1, 0, 0);
    bool first = true;
    int k = 0;
    for (int len : lengths) {
        if (!first) t = After(t, interval * gapIntervals);
        for (int i = 0; i < len; ++i) {
            if (!(first && i == 0) && i != 0) t = After(t, interval);
            fields.Counter = 100 + 37 * (k % 11);
            fields.ROI2 = 300 + 41 * (k % 13);
            b.Record(t, interval, fields);
            ++k;
        }
        first = false;
    }
    return b.Build();
}

class ChartFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = std::make_unique<TChartFrame>();
        frame->resize(1200, 700);
        frame->SetForegroundCheck([] { return true; });
        frame->SetSignalTarget(&rec);
        frame->show();
    }

    void Load(const TCorvantilexBasicData& raw, bool simple = false, Byte units = 0)
    {
        m_raw = raw;
        shared.CalculateMeasurementData(EvalTest::Units(units), &m_raw);
        TMetaList meta = BuildMeta(shared.MeasurementData());
        shared.SetMetaList(meta);
        shared.SetStartIndex(0);
        shared.SetLengthOfCampaign(Integer(shared.MeasurementData().Data.size()));
        frame->SetSimpleChart(simple);
        frame->SetNewFile(true);
        frame->SetAllowSignal(false);
        frame->SetExtMeasData(shared);
        shared.SetMetaList(frame->MetaList());
        frame->SetAllowSignal(true);
        frame->chtMain->replot();
        frame->RefreshChart();
        frame->FlushChartIndexSignal();
        rec.log.clear();
    }

    static TMetaList BuildMeta(const TMeasurementData& d);

    int Y() const { return frame->LowerRect()->rect().center().y(); }
    int XOf(int record) const
    {
        return frame->TimeToPixel(shared.RecordTimes().TimeOf(std::size_t(record)));
    }
    const TChartSeries& Series(const std::string& name) const
    {
        const int i = frame->SeriesIndex(QString::fromStdString(name));
        EXPECT_GE(i, 0) << name;
        return frame->Series(std::max(i, 0));
    }

    FakePrompts prompts;
    Recorder rec;
    TSharedData shared;
    TCorvantilexBasicData m_raw;
    std::unique_ptr<TChartFrame> frame;
};

}  // namespace

#include "SeriesDescriptions.h"

TMetaList ChartFrameTest::BuildMeta(const TMeasurementData& d) { return BuildMetaList(d); }

namespace {

// --- series per validity set ------------------------------------------------

TEST_F(ChartFrameTest, SeriesFollowTheValiditySet)
{
    struct Case {
        const char* what;
        Byte family, type;
    };
    for (const Case c : {Case{"Pellix type 4", 2, 4}, Case{"Wearix type 2", 1, 2}}) {
        SCOPED_TRACE(c.what);
        Load(RawData::Generated(c.family, c.type, 50, 10));
        const TMetaList& meta = frame->MetaList();
        int expected = 1;
        for (int i = 1; i <= 13; ++i) {
            const TMetaRecord& m = meta[std::size_t(i)];
            if (!m.isValid) {
                EXPECT_EQ(m.ValueIdx, -1) << i;
                continue;
            }
            SCOPED_TRACE(m.Name);
            EXPECT_EQ(m.ValueIdx, expected);
            if (m.isRadonValue) {
                EXPECT_EQ(m.SmoothedIdx, expected + 1);
                EXPECT_EQ(m.ErrorIdx, expected + 2);
                EXPECT_EQ(m.IntegralIdx, expected + 3);
                EXPECT_EQ(frame->Series(m.ValueIdx).Count(), 50);
                EXPECT_FALSE(frame->Series(m.ValueIdx).Active);
                EXPECT_EQ(frame->Series(m.IntegralIdx).Count(), 51);
                expected += 4;
            } else {
                EXPECT_EQ(m.SmoothedIdx, expected);
                EXPECT_EQ(m.ErrorIdx, -1);
                ++expected;
            }
        }
        EXPECT_EQ(frame->SeriesCount(), expected);
        EXPECT_EQ(frame->Series(0).Name, QStringLiteral("sIntegrationSet"));
        EXPECT_EQ(frame->Series(0).Count(), 50);
        // Movement and window steps: one per record plus the closing point.
        EXPECT_EQ(Series("sWindow").Count(), 51);
        EXPECT_EQ(Series("sBreaks").Count(), 0);
    }
}

TEST_F(ChartFrameTest, StaleSeriesIndicesFromOutsideNeverRedirectARefill)
{
    Load(Campaigns(2, 4, {5, 5}, 10, 10));
    // A list straight from the descriptions, all indices 0.
    shared.SetMetaList(BuildMetaList(shared.MeasurementData()));
    shared.SetStartIndex(5);
    shared.SetLengthOfCampaign(5);
    frame->SetExtMeasData(shared);
    EXPECT_EQ(frame->Series(0).Count(), 5);
    EXPECT_EQ(frame->MetaList()[miRadon].ValueIdx, 1);
    EXPECT_EQ(Series("sRadonSlow").Count(), 5);
}

TEST_F(ChartFrameTest, PlaceholderSetBuildsOnlyTheAlwaysValidEntries)
{
    // The start-up placeholder: no records, nothing valid, no units.
    TMeasurementData empty;
    shared.SetMeasurementData(empty);
    shared.SetMetaList(BuildMetaList(empty));
    frame->SetNewFile(true);
    frame->SetExtMeasData(shared);
    frame->RefreshChart();
    EXPECT_EQ(frame->SeriesCount(), 3);  // integration set, breaks, window
    EXPECT_EQ(frame->Series(0).Count(), 0);
    EXPECT_EQ(frame->NearestPointIndex(0, 45000.0), -1);
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, 600, Y());
    EXPECT_TRUE(frame->extendedIntegrSet().empty());
}

// --- gap points ----------------------------------------------------------------

TEST_F(ChartFrameTest, GapPointsAroundBreaks)
{
    struct Case {
        int gapIntervals;
        std::vector<double> beforeAfter;  // offsets in intervals of the expected gap points
    };
    // A break of 10 intervals: f = 5, points 1, 2, 4 intervals inside each end.
    // A break of 3 intervals: f = 1, one point halfway.
    for (const Case& c : {Case{10, {1, 2, 4, 6, 8, 9}}, Case{3, {1.5}}}) {
        SCOPED_TRACE(c.gapIntervals);
        Load(Campaigns(2, 4, {5, 5}, 10, c.gapIntervals));
        const TChartSeries& v = Series("sRadonSlow");
        const TDateTime breakStart = shared.RecordTimes().TimeOf(4);
        std::vector<double> gaps;
        for (int k = 0; k < v.Count(); ++k)
            if (v.IsNull(k)) gaps.push_back(std::round((v.X[std::size_t(k)] - breakStart) * 1440.0 / 10.0 * 10) / 10);
        EXPECT_EQ(gaps, c.beforeAfter);
        EXPECT_TRUE(std::is_sorted(v.X.begin(), v.X.end()));
        EXPECT_EQ(Series("sBreaks").Count(), 2);
    }
}

TEST_F(ChartFrameTest, GapPointsNeverLoopOnZeroIntervalsOrEmptyBreaks)
{
    // Older files carry a sample interval of 0; a break of length 0 comes
    // from two records with the same time stamp.
    TCorvantilexBasicData raw = Campaigns(2, 4, {4, 4}, 10, 10);
    for (auto& r : raw.Data) r.SampleInterval = 0;
    Load(raw);
    // Every record opens a campaign there: one halfway point per break.
    EXPECT_LE(Series("sRadonSlow").Count(), 2 * 8);

    TCorvantilexBasicData same = Campaigns(2, 4, {3, 3}, 10, 0);
    Load(same);
    EXPECT_LE(Series("sRadonSlow").Count(), 2 * 6);
}

// --- nearest point ---------------------------------------------------------

TEST_F(ChartFrameTest, NearestPointSkipsNullPointsAndTiesGoEarlier)
{
    Load(Campaigns(2, 4, {5, 5}, 10, 10));
    const int v = frame->MetaList()[miRadon].ValueIdx;
    const TChartSeries& s = frame->Series(v);
    const double t0 = s.X.front();
    const double step = 10.0 / 1440.0;
    EXPECT_EQ(frame->NearestPointIndex(v, t0 - 1.0), 0);
    EXPECT_EQ(frame->NearestPointIndex(v, t0 + step / 2), 0);  // tie
    EXPECT_EQ(frame->NearestPointIndex(v, t0 + step * 0.51), 1);
    EXPECT_EQ(frame->NearestPointIndex(v, s.X.back() + 1.0), s.Count() - 1);
    for (int k = 0; k < s.Count(); ++k) {
        const int n = frame->NearestPointIndex(v, s.X[std::size_t(k)]);
        EXPECT_FALSE(s.IsNull(n));
    }
}

// --- values, smoothing, annotation -------------------------------------------------

TEST_F(ChartFrameTest, NoValueIsAGapInTheDrawnLineAndTheSmoothing)
{
    Load(Campaigns(2, 4, {9}, 10));
    TMeasurementData d = frame->MeasurementData();
    d.Data[4].RadonValues.Radon = -1.0;
    frame->SetMeasurementData(d);
    frame->cmbfltSmoothing->setCurrentIndex(3);
    const TChartSeries& v = Series("sRadonSlow");
    const TChartSeries& sm = Series("sRadonSlowSmoothed");
    EXPECT_EQ(v.Y[4], -1.0);
    EXPECT_TRUE(std::isnan(sm.Y[4]));
    EXPECT_DOUBLE_EQ(sm.Y[3], (v.Y[2] + v.Y[3]) / 2);
    auto* g = qobject_cast<QCPGraph*>(sm.Plot);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(std::isnan(g->data()->at(4)->value));
    frame->cmbfltSmoothing->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(sm.Y[3], v.Y[3]);
}

TEST_F(ChartFrameTest, AnnotationLines)
{
    Load(Campaigns(2, 4, {6}, 10));
    TMeasurementData d = frame->MeasurementData();
    d.Data[1].RadonValues.Radon = 123.0;
    d.Data[1].RadonValues.RadonError = 10.0;
    d.Data[2].RadonValues.Radon = 5.0;
    d.Data[2].RadonValues.RadonError = -1.0;  // below the detection limit
    d.Data[3].RadonValues.Radon = -1.0;      // no value
    d.Data[3].RadonValues.RadonError = -1.0;
    frame->SetMeasurementData(d);
    frame->chtMain->replot();

    const auto captionAt = [&](int record) {
        frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(record), Y());
        return frame->lblAnno->Caption();
    };
    const QString unit = QString::fromStdString(frame->MetaList()[miRadon].PhysUnit);
    const QString withError = captionAt(1);
    EXPECT_TRUE(withError.contains(QStringLiteral("Rn_slow:<b><c=.> ")));
    EXPECT_TRUE(withError.contains(QStringLiteral("±"))) << withError.toStdString();
    EXPECT_TRUE(withError.startsWith(QStringLiteral("2024-03-01 00:10:00\r\n"))) << withError.toStdString();
    const QString below = captionAt(2);
    EXPECT_TRUE(below.contains(QStringLiteral("Rn_slow:<b><c=.> <<"))) << below.toStdString();
    const QString none = captionAt(3);
    EXPECT_TRUE(none.contains(QStringLiteral("Rn_slow:<b><c=.> - ") + unit)) << none.toStdString();
    EXPECT_FALSE(none.contains(QStringLiteral("<<-1")));
    // The colour tag: red in the low byte.
    EXPECT_TRUE(withError.contains(QStringLiteral("<c=359CF3>"))) << withError.toStdString();
}

// --- painting and the integration set ---------------------------------------------

TEST_F(ChartFrameTest, PaintingRuleTable)
{
    struct Case {
        const char* what;
        Qt::KeyboardModifiers mods;
        std::vector<bool> flags;  // records 0..9 afterwards, starting all set for Ctrl cases
        bool startSet;
    };
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
    const std::vector<bool> none(10, false);
    std::vector<bool> painted(10, false);
    for (int i = 3; i <= 6; ++i) painted[std::size_t(i)] = true;
    std::vector<bool> cleared(10, true);
    for (int i = 3; i <= 6; ++i) cleared[std::size_t(i)] = false;
    for (const Case& c : {Case{"no modifier", Qt::NoModifier, none, false},
                          Case{"Shift", Qt::ShiftModifier, painted, false},
                          Case{"Ctrl", Qt::ControlModifier, cleared, true},
                          Case{"Shift and Ctrl: Ctrl decides", both, cleared, true}}) {
        SCOPED_TRACE(c.what);
        Load(Campaigns(2, 4, {10}, 10));
        if (c.startSet) {
            frame->SetAllowSignal(false);
            TMeasurementData d = frame->MeasurementData();
            for (auto& r : d.Data) r.Integral = true;
            frame->SetMeasurementData(d);
            frame->SetAllowSignal(true);
        }
        frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(5), Y());
        frame->chtMainMouseMove(c.mods, Qt::NoButton, XOf(4), Y());
        frame->chtMainMouseMove(c.mods, Qt::NoButton, XOf(3), Y());
        frame->chtMainMouseMove(c.mods, Qt::NoButton, XOf(6), Y());
        frame->chtMainMouseMove(c.mods, Qt::NoButton, XOf(5), Y());  // inside: no shrink
        std::vector<bool> flags;
        for (Integer r = 0; r < Integer(frame->MeasurementData().Data.size()); ++r) flags.push_back(frame->IntegralMark(r));
        EXPECT_EQ(flags, c.flags);
        frame->FlushChartIndexSignal();
        rec.log.clear();
        frame->chtMainKeyUp(c.mods & Qt::ControlModifier ? Qt::Key_Control : Qt::Key_Shift, Qt::NoModifier);
        frame->FlushChartIndexSignal();
        // Only a painted period is told.
        EXPECT_EQ(rec.log, c.mods == Qt::NoModifier ? std::vector<std::string>{}
                                                    : std::vector<std::string>{"IntegrationSetChanged"});
        // What the main window reads back.
        const TIntegrationSet set = frame->extendedIntegrSet();
        if (c.mods == Qt::ShiftModifier) {
            ASSERT_EQ(set.size(), 1u);
            EXPECT_DOUBLE_EQ(set[0].StartDateTime, shared.RecordTimes().TimeOf(2));
            EXPECT_DOUBLE_EQ(set[0].EndDateTime, shared.RecordTimes().TimeOf(6));
            // The drawn range follows the values.
            const TChartSeries& in = Series("sRadonSlowIntegral");
            const TChartSeries& v = Series("sRadonSlow");
            EXPECT_EQ(in.Y[4], v.Y[4]);
            EXPECT_EQ(in.Y[2], 0.0);
        } else if (c.mods == Qt::NoModifier) {
            EXPECT_TRUE(set.empty());
        } else {
            EXPECT_EQ(set.size(), 2u);
        }
    }
}

TEST_F(ChartFrameTest, KeyReleaseSignalsOnlyForShiftOrCtrlAndWhenAllowed)
{
    Load(Campaigns(2, 4, {10}, 10));
    const auto paint = [&](Qt::KeyboardModifiers mods) {
        frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(3), Y());
        frame->chtMainMouseMove(mods, Qt::NoButton, XOf(5), Y());
        frame->FlushChartIndexSignal();
        rec.log.clear();
    };
    paint(Qt::ControlModifier);
    frame->chtMainKeyUp(Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(rec.log.empty());
    frame->SetAllowSignal(false);
    frame->chtMainKeyUp(Qt::Key_Control, Qt::NoModifier);
    EXPECT_TRUE(rec.log.empty());
    frame->SetAllowSignal(true);
    paint(Qt::ControlModifier);
    frame->chtMainKeyUp(Qt::Key_Control, Qt::NoModifier);
    ASSERT_EQ(rec.log, std::vector<std::string>{"IntegrationSetChanged"});
    EXPECT_EQ(rec.lastSender, frame.get());
    // Told once; a release with nothing painted since tells nothing.
    frame->chtMainKeyUp(Qt::Key_Control, Qt::NoModifier);
    frame->chtMainKeyUp(Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(rec.log.size(), 1u);
}

TEST_F(ChartFrameTest, ReleasingTheKeyElsewhereStillEndsThePainting)
{
    Load(Campaigns(2, 4, {10}, 10));
    frame->chtMainMouseMove(Qt::ShiftModifier, Qt::NoButton, XOf(3), Y());
    frame->chtMainMouseMove(Qt::ShiftModifier, Qt::NoButton, XOf(5), Y());
    frame->FlushChartIndexSignal();
    rec.log.clear();
    // The release reaches another widget.
    QWidget other;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&other, &release);
    EXPECT_EQ(rec.log, std::vector<std::string>{"IntegrationSetChanged"});
    // Only once.
    QApplication::sendEvent(&other, &release);
    EXPECT_EQ(rec.log.size(), 1u);

    // Focus taken away while painting.
    frame->chtMainMouseMove(Qt::ShiftModifier, Qt::NoButton, XOf(7), Y());
    frame->FlushChartIndexSignal();
    rec.log.clear();
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(frame->chtMain, &focusOut);
    EXPECT_EQ(rec.log, std::vector<std::string>{"IntegrationSetChanged"});

    // The release was never seen at all: the next plain move ends it.
    frame->chtMainMouseMove(Qt::ControlModifier, Qt::NoButton, XOf(4), Y());
    frame->FlushChartIndexSignal();
    rec.log.clear();
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(6), Y());
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log.front(), "IntegrationSetChanged");
}

TEST_F(ChartFrameTest, WritingTheIntegrationSet)
{
    // Two campaigns of 5; only the second is shown.
    Load(Campaigns(2, 4, {5, 5}, 10, 10));
    auto times = [&](int i) { return shared.RecordTimes().TimeOf(std::size_t(i)); };
    shared.SetStartIndex(5);
    shared.SetLengthOfCampaign(5);
    frame->SetExtMeasData(shared);
    ASSERT_EQ(shared.MeasurementData().Data.size(), 10u);
    ASSERT_EQ(frame->CampaignStartIndex(), 5);
    ASSERT_EQ(frame->CampaignLength(), 5);
    ASSERT_EQ(frame->Series(0).Count(), 5);
    struct Case {
        const char* what;
        TIntegrationSet periods;
        std::vector<double> marks;
    };
    const std::vector<Case> cases = {
        {"reaching outside on both sides", {{times(0), times(9) + 1.0}}, {1, 1, 1, 1, 1}},
        {"starting at the campaign's first record (opens a campaign)", {{times(5), times(6)}}, {1, 1, 0, 0, 0}},
        {"starting at a record inside: the next one is first", {{times(6), times(8)}}, {0, 0, 1, 1, 0}},
        {"entirely in the other campaign", {{times(0), times(3)}}, {0, 0, 0, 0, 0}},
        {"before t0", {{times(0) - 1.0, times(5)}}, {1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->SetExtendedIntegrSet(c.periods);
        EXPECT_EQ(frame->Series(0).Y, c.marks);
    }
}

TEST_F(ChartFrameTest, ReadingTheIntegrationSetHasNoCap)
{
    Load(Campaigns(2, 4, {3000}, 10));
    TMeasurementData d = frame->MeasurementData();
    for (std::size_t i = 0; i < d.Data.size(); ++i) d.Data[i].Integral = i % 2 == 0;
    frame->SetMeasurementData(d);
    const TIntegrationSet set = frame->extendedIntegrSet();
    ASSERT_EQ(set.size(), 1500u);
    // Record 0: from the start of its interval.
    EXPECT_NEAR(set[0].StartDateTime, shared.RecordTimes().TimeOf(0) - 10.0 / 1440, 1e-9);
    EXPECT_DOUBLE_EQ(set[1].StartDateTime, shared.RecordTimes().TimeOf(1));
    EXPECT_DOUBLE_EQ(set[1].EndDateTime, shared.RecordTimes().TimeOf(2));
}

// --- double-click -----------------------------------------------------------------

TEST_F(ChartFrameTest, DoubleClickTable)
{
    struct Case {
        const char* what;
        Qt::KeyboardModifiers mods;
        int record;
        std::vector<std::string> sent;
        Integer startAfter, lengthAfter;
    };
    const std::vector<Case> cases = {
        {"plain in campaign 2", Qt::NoModifier, 7, {"MetaListChanged", "CampaignSelected"}, 5, 5},
        {"Shift adds the campaign", Qt::ShiftModifier, 2, {"MetaListChanged", "ChartIndexChanged"}, 0, 10},
        {"on the last record before a break: refill only", Qt::NoModifier, 4, {"MetaListChanged"}, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(Campaigns(2, 4, {5, 5}, 10, 10));
        frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(c.record), Y());
        frame->FlushChartIndexSignal();
        rec.log.clear();
        frame->chtMainDblClick(c.mods, XOf(c.record), Y());
        frame->FlushChartIndexSignal();
        EXPECT_EQ(rec.log, c.sent);
        EXPECT_EQ(frame->CampaignStartIndex(), c.startAfter);
        EXPECT_EQ(frame->CampaignLength(), c.lengthAfter);
        if (c.mods == Qt::ShiftModifier) {
            for (int i = 0; i < 10; ++i) EXPECT_EQ(frame->IntegralMark(i), i < 5) << i;
        }
    }
}

TEST_F(ChartFrameTest, OverlappingOrBackwardBreaksNeverIndexOutsideTheRecords)
{
    Load(Campaigns(2, 4, {5, 5}, 10, 10));
    const auto t = [&](int i) { return shared.RecordTimes().TimeOf(std::size_t(i)); };
    // Breaks as a damaged file could give them: backward and overlapping,
    // with bounds that are no record's time.
    shared.SetBreaks({{t(6), t(2)}, {t(1) + 0.001, t(8) + 0.001}, {t(3), t(3)}});
    frame->SetExtMeasData(shared);
    for (int record : {0, 2, 5, 8}) {
        SCOPED_TRACE(record);
        frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(record), Y());
        frame->FlushChartIndexSignal();
        rec.log.clear();
        frame->chtMainDblClick(Qt::ShiftModifier, XOf(record), Y());
        frame->FlushChartIndexSignal();
        ASSERT_FALSE(rec.log.empty());
        EXPECT_EQ(rec.log.front(), "MetaListChanged");
        EXPECT_EQ(frame->CampaignLength(), 10);
    }
}

TEST_F(ChartFrameTest, CtrlDoubleClickWithoutBreaksClearsEverything)
{
    Load(Campaigns(2, 4, {8}, 10));
    frame->SetAllowSignal(false);
    TMeasurementData d = frame->MeasurementData();
    for (auto& r : d.Data) r.Integral = true;
    frame->SetMeasurementData(d);
    frame->SetAllowSignal(true);
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(3), Y());
    frame->chtMainDblClick(Qt::ControlModifier, XOf(3), Y());
    for (Integer r = 0; r < Integer(frame->MeasurementData().Data.size()); ++r) EXPECT_FALSE(frame->IntegralMark(r));
    for (double y : Series("sRadonSlowIntegral").Y) EXPECT_EQ(y, 0.0);
}

// --- signals --------------------------------------------------------------------------

TEST_F(ChartFrameTest, CursorMovesCoalesceToTheLatestRecord)
{
    Load(Campaigns(2, 4, {10}, 10));
    std::vector<Integer> seen;
    struct IndexRecorder : Recorder {
        TChartFrame* f = nullptr;
        std::vector<Integer>* seen = nullptr;
        void ChartIndexChanged(TSenderHandle s) override
        {
            Recorder::ChartIndexChanged(s);
            seen->push_back(f->ChartIndex());
        }
    } r;
    r.f = frame.get();
    r.seen = &seen;
    frame->SetSignalTarget(&r);
    for (int i = 1; i <= 8; ++i) frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(i), Y());
    EXPECT_TRUE(seen.empty());
    QApplication::processEvents();
    EXPECT_EQ(seen, std::vector<Integer>{8});
    // A pending move is told before any later signal.
    frame->chtMainMouseMove(Qt::ShiftModifier, Qt::NoButton, XOf(2), Y());
    frame->chtMainKeyUp(Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(r.log, (std::vector<std::string>{"ChartIndexChanged", "ChartIndexChanged", "IntegrationSetChanged"}));
    frame->SetSignalTarget(&rec);
}

TEST_F(ChartFrameTest, BackgroundMovesChangeNothing)
{
    Load(Campaigns(2, 4, {10}, 10));
    frame->SetForegroundCheck([] { return false; });
    frame->chtMainMouseMove(Qt::ShiftModifier, Qt::NoButton, XOf(3), Y());
    QApplication::processEvents();
    EXPECT_TRUE(rec.log.empty());
    for (Integer r = 0; r < Integer(frame->MeasurementData().Data.size()); ++r) EXPECT_FALSE(frame->IntegralMark(r));
}

TEST_F(ChartFrameTest, LegendClickStoresTheSeriesState)
{
    Load(RawData::Generated(2, 4, 30, 10));
    // Only the check-box entries of the series that have one.
    int inLegend = 0;
    for (int i = 0; i < frame->SeriesCount(); ++i) inLegend += frame->Series(i).InLegend ? 1 : 0;
    ASSERT_EQ(frame->chtMain->legend->itemCount(), inLegend);
    for (int k = 0; k < frame->chtMain->legend->itemCount(); ++k)
        EXPECT_NE(qobject_cast<ChartKit::TCheckLegendItem*>(frame->chtMain->legend->item(k)), nullptr);
    const int sm = frame->MetaList()[miRadon].SmoothedIdx;
    frame->SetSeriesActive(sm, false);
    frame->chtMainClickLegend();
    frame->FlushChartIndexSignal();
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log.front(), "MetaListChanged");
    EXPECT_FALSE(frame->MetaList()[miRadon].SmoothedVisible);
    EXPECT_FALSE(frame->MetaList()[miRadon].Visible);
}

// --- axes -------------------------------------------------------------------------------

TEST_F(ChartFrameTest, AxisClickWidensAndNarrows)
{
    Load(RawData::Generated(2, 4, 30, 10));
    QCPAxis* a = frame->LeftAxis();
    struct Case {
        double lo, hi;
        Qt::KeyboardModifiers mods;
        Qt::MouseButton button;
        double expLo, expHi;
    };
    for (const Case& c : {Case{850, 1050, Qt::ShiftModifier, Qt::LeftButton, 828, 1070},
                          Case{850, 1050, Qt::ControlModifier, Qt::LeftButton, 868, 1030},
                          Case{0, 100, Qt::ShiftModifier, Qt::LeftButton, 0, 110},
                          Case{850, 1050, Qt::ShiftModifier, Qt::RightButton, 850, 1050}}) {
        a->setRange(c.lo, c.hi);
        frame->chtMainClickAxis(a, c.button, c.mods);
        EXPECT_DOUBLE_EQ(a->range().lower, c.expLo);
        EXPECT_DOUBLE_EQ(a->range().upper, c.expHi);
    }
}

TEST_F(ChartFrameTest, PanningStopsAtTheData)
{
    Load(Campaigns(2, 4, {20}, 10));
    const TDateTime last = shared.RecordTimes().TimeOf(19);
    const TDateTime first = shared.RecordTimes().TimeOf(0) - 10.0 / 1440;
    frame->SetBottomRange(last - 0.02, last + 0.05);
    frame->chtMainScroll();
    EXPECT_NEAR(frame->BottomRange().EndDateTime, last, 1e-9);
    EXPECT_NEAR(frame->BottomRange().StartDateTime, last - 0.07, 1e-9);
    frame->SetBottomRange(first - 1, first - 0.5);
    frame->chtMainScroll();
    EXPECT_NEAR(frame->BottomRange().StartDateTime, first, 1e-9);
    EXPECT_GT(frame->BottomRange().EndDateTime, frame->BottomRange().StartDateTime);
    EXPECT_EQ(frame->LeftAxis()->range().lower, 0.0);
}

TEST_F(ChartFrameTest, LogScaleToggle)
{
    Load(RawData::Generated(2, 4, 30, 10));
    frame->LeftAxis()->setRange(0, 500);
    frame->chkLogScale->setChecked(true);
    frame->chkLogScaleClick();
    EXPECT_EQ(frame->LeftAxis()->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(frame->LeftAxis()->range().lower, 1.0);
    frame->chtMainScroll();
    EXPECT_GT(frame->LeftAxis()->range().lower, 0.0);
    // Widening from a minimum of 1 would cross 0: the minimum stays.
    frame->LeftAxis()->setRange(1, 500);
    frame->chtMainClickAxis(frame->LeftAxis(), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(frame->LeftAxis()->range().lower, 1.0);
    EXPECT_EQ(frame->LeftAxis()->range().upper, 549.9);
    frame->chkLogScale->setChecked(false);
    frame->chkLogScaleClick();
    EXPECT_EQ(frame->LeftAxis()->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(frame->LeftAxis()->range().lower, 0.0);
}

TEST_F(ChartFrameTest, ZoomRescalesOnlyExistingSeries)
{
    // Wearix type 1 has no PAEC: the right maximum stays.
    Load(RawData::Generated(1, 1, 40, 10));
    frame->RightAxis()->setRange(0, 77);
    frame->chtMainZoom();
    frame->AutoScaleRadonAxis(true);
    EXPECT_EQ(frame->RightAxis()->range().upper, 77);
    frame->AutoScaleRadonAxis(false);
    EXPECT_GT(frame->LeftAxis()->range().upper, 0);

    // Wearix type 2: only EEC and the PAEC quantities exist, in the simple
    // layout on the right axis.
    Load(RawData::Generated(1, 2, 40, 10), true);
    frame->SetBottomRange(shared.RecordTimes().TimeOf(5), shared.RecordTimes().TimeOf(20));
    frame->RightAxis()->setRange(0, 1e9);
    frame->chtMainZoom();
    EXPECT_LT(frame->RightAxis()->range().upper, 1e9);
    EXPECT_GT(frame->RightAxis()->range().upper, 0);
}

// --- images ------------------------------------------------------------------------------

TEST_F(ChartFrameTest, BandsAreDrawnAndTheImageGoesToThePrivateFolder)
{
    Load(Campaigns(2, 4, {20, 20}, 10, 10));
    const QString name = frame->ChartImageFileName(QStringLiteral("chart_test.png"));
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(QFileInfo(name).fileName(), QStringLiteral("chart_test.png"));
    EXPECT_FALSE(QFileInfo(name).absolutePath() == QDir::tempPath());
    // The break band: its hatch colour shows between the two campaigns
    // (the window shading hidden, it would tint it).
    frame->SetSeriesActive(frame->MetaList()[miEvalWindow].ValueIdx, false);
    ASSERT_FALSE(frame->ChartImageFileName(QStringLiteral("chart_test.png")).isEmpty());
    QImage img(name);
    ASSERT_FALSE(img.isNull());
    // The report's picture has the report's size, whatever the frame's.
    EXPECT_EQ(img.size(), ChartKit::ReportChartSize);
    int grey = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == QColor(180, 180, 180)) ++grey;
    EXPECT_GT(grey, 10);
    auto* bands = qobject_cast<ChartKit::TStepBands*>(Series("sBreaks").Plot);
    ASSERT_NE(bands, nullptr);
    EXPECT_EQ(bands->LastShapeCount(), 1);
    // A name with folders never leaves the private folder.
    const QString escaped = frame->ChartImageFileName(QStringLiteral("../../escaped.bmp"));
    EXPECT_EQ(QFileInfo(escaped).absolutePath(), QFileInfo(name).absolutePath());
}

// The edit dialog keeps a range the user leaves alone to the last digit
// (its boxes show two or more decimals), and a typed range the axis cannot
// show is refused with its reason while the dialog stays open.
TEST_F(ChartFrameTest, EditDialogKeepsUntouchedRangesAndSaysWhyATypedRangeIsRefused)
{
    Load(Campaigns(2, 4, {12}, 10));
    struct Case {
        const char* name;
        bool log;
        QCPRange start;
        double typedLo, typedHi;  // NaN: left alone
        const char* refusal;      // then the dialog is cancelled
        QCPRange after;
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"untouched", false, {0, 0.126}, none, none, nullptr, {0, 0.126}},
        {"untouched large", false, {0, 1234.5678}, none, none, nullptr, {0, 1234.5678}},
        {"maximum typed", false, {0, 0.126}, none, 0.2, nullptr, {0, 0.2}},
        {"minimum typed", false, {0, 0.126}, 0.05, none, nullptr, {0.05, 0.126}},
        {"maximum below minimum", false, {0, 0.126}, none, -0.5, "maximum must be greater than its minimum",
         {0, 0.126}},
        {"maximum at minimum", false, {10, 50}, 50, none, "maximum must be greater than its minimum", {10, 50}},
        {"log axis from 0", true, {1, 500}, 0, none, "logarithmic: its minimum must be greater than 0", {1, 500}},
        {"log axis untouched", true, {1, 500}, none, none, nullptr, {1, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (frame->chkLogScale->isChecked() != c.log) frame->chkLogScale->click();
        frame->LeftAxis()->setRange(c.start);
        prompts.log.clear();
        bool stayedOpen = false;
        QTimer::singleShot(0, frame.get(), [&] {
            auto* dlg = frame->findChild<QDialog*>(QStringLiteral("dlgEditChart"));
            ASSERT_NE(dlg, nullptr);
            auto* lo = dlg->findChild<QDoubleSpinBox*>(QStringLiteral("edtLeftMinimum"));
            auto* hi = dlg->findChild<QDoubleSpinBox*>(QStringLiteral("edtLeftMaximum"));
            auto* buttons = dlg->findChild<QDialogButtonBox*>();
            ASSERT_TRUE(lo && hi && buttons);
            if (!std::isnan(c.typedLo)) lo->setValue(c.typedLo);
            if (!std::isnan(c.typedHi)) hi->setValue(c.typedHi);
            buttons->button(QDialogButtonBox::Ok)->click();
            stayedOpen = dlg->isVisible();
            if (stayedOpen) buttons->button(QDialogButtonBox::Cancel)->click();
        });
        frame->actionsChart().at(0)->trigger();
        EXPECT_EQ(stayedOpen, c.refusal != nullptr);
        if (c.refusal) {
            ASSERT_EQ(prompts.messages().size(), 1u);
            EXPECT_TRUE(prompts.messages()[0].text.contains(QString::fromLatin1(c.refusal)))
                << prompts.messages()[0].text.toStdString();
        } else {
            EXPECT_TRUE(prompts.messages().empty());
        }
        EXPECT_EQ(frame->LeftAxis()->range().lower, c.after.lower);
        EXPECT_EQ(frame->LeftAxis()->range().upper, c.after.upper);
    }
}

TEST_F(ChartFrameTest, SaveChartProposesAFileAndAddsTheChosenFiltersExtension)
{
    Load(Campaigns(2, 4, {12}, 10));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* typed;
        int filter;
        const char* written;
        const char* format;
    };
    const Case cases[] = {
        {"plain", 0, "plain.png", "png"},
        {"bitmap", 1, "bitmap.bmp", "bmp"},
        {"named.png", 1, "named.png", "png"},  // an extension of its own wins
        {"dotted.v2", 0, "dotted.v2.png", "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.log.clear();
        prompts.fileAnswers = {dir.filePath(c.typed)};
        prompts.filterAnswers = {c.filter};
        EXPECT_TRUE(frame->SaveChart());
        ASSERT_FALSE(prompts.log.empty());
        // The proposal: a file in the pictures folder named after the instrument and the records shown.
        const QFileInfo proposed(prompts.log[0].dir);
        EXPECT_EQ(QString(proposed.fileName()), QStringLiteral("chart--QTX5000--20240301T0000--20240301T0150.png"));
        EXPECT_EQ(QImageReader(dir.filePath(c.written)).format(), c.format);
    }
    // An added extension that names an existing file is asked about.
    prompts.log.clear();
    prompts.fileAnswers = {dir.filePath("plain")};
    prompts.messageAnswers = {mrNo};
    EXPECT_FALSE(frame->SaveChart());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(prompts.messages()[0].text.contains("plain.png already exists"));
}

// The legend's frame is whole at the chart's right edge, on screen and in
// the report's picture: its top line ends before the image's last column,
// and its right line stands there.
TEST_F(ChartFrameTest, LegendFrameStaysInsideTheImages)
{
    Load(RawData::Generated(2, 4, 30, 10));
    for (int width : {1200, 600}) {
        SCOPED_TRACE(width);
        frame->resize(width, 700);
        QApplication::processEvents();
        frame->chtMain->replot();
        const QImage screen = frame->ChartPixmap().toImage();
        const QImage report = frame->DocumentPixmap(ChartKit::ReportChartSize).toImage();
        for (const QImage* img : {&screen, &report}) {
            SCOPED_TRACE(img == &screen ? "screen" : "report");
            const QColor frameColour = frame->chtMain->legend->borderPen().color();
            // The legend stands at the top right: its top line is row 0.
            int right = img->width() - 1;
            while (right > 0 && img->pixelColor(right, 0) != frameColour) --right;
            ASSERT_GT(right, img->width() / 2);
            EXPECT_LT(right, img->width() - 1);
            for (int y = 1; y < 20; ++y) EXPECT_EQ(img->pixelColor(right, y), frameColour) << "row " << y;
        }
    }
}

// --- layout ----------------------------------------------------------------------------

TEST_F(ChartFrameTest, LayoutPerInstrument)
{
    struct Case {
        const char* what;
        Byte family, type;
        bool simple;
        bool split, rightVisible, rightGrid;
        int customShown;
    };
    for (const Case& c : {Case{"Pellix type 4: humidity, temperature, pressure", 2, 4, false, true, true, true, 2},
                          Case{"Wearix type 1: radon only", 1, 1, false, false, false, false, 0},
                          Case{"Wearix type 2: simple layout with PAEC", 1, 2, true, false, true, false, 0}}) {
        SCOPED_TRACE(c.what);
        Load(RawData::Generated(c.family, c.type, 30, 10), c.simple);
        EXPECT_EQ(frame->IsSplit(), c.split);
        EXPECT_EQ(frame->UpperRect()->visible(), c.split);
        EXPECT_EQ(frame->RightAxis()->visible(), c.rightVisible);
        EXPECT_EQ(frame->RightAxis()->grid()->visible(), c.rightGrid);
        int shown = 0;
        for (int i : {int(miTemperature), int(miPressure), int(miCO2)})
            if (QCPAxis* a = frame->CustomAxisOf(i); a && a->visible()) ++shown;
        EXPECT_EQ(shown, c.customShown);
        // The radon plot fills the chart height unless split.
        const int lowerHeight = frame->LowerRect()->rect().height();
        if (c.split) EXPECT_LT(lowerHeight, frame->PlotRect().height() * 2 / 3);
        else EXPECT_GT(lowerHeight, frame->chtMain->height() / 2);
    }
}

TEST_F(ChartFrameTest, ClimateAxesStackOutwardFromTheLastHandedOut)
{
    Load(RawData::Generated(2, 4, 30, 10));
    QCPAxis* temp = frame->CustomAxisOf(miTemperature);
    QCPAxis* pres = frame->CustomAxisOf(miPressure);
    ASSERT_TRUE(temp && pres);
    EXPECT_EQ(frame->CustomAxisOf(miCO2), nullptr);
    // Pressure next to the plot, temperature beyond it.
    EXPECT_LT(pres->offset(), temp->offset());
    EXPECT_EQ(pres->range().lower, 850);
    EXPECT_EQ(pres->range().upper, 1050);
    EXPECT_EQ(temp->range().upper, 40);
    // Only one grid among right and climate axes: the humidity axis has it.
    EXPECT_FALSE(temp->grid()->visible());
    EXPECT_FALSE(pres->grid()->visible());
    // Humidity off: the first active climate axis takes the grid.
    frame->SetSeriesActive(frame->MetaList()[miHumidity].ValueIdx, false);
    frame->RefreshChart();
    EXPECT_TRUE(frame->IsSplit());
    EXPECT_FALSE(frame->RightAxis()->grid()->visible());
    EXPECT_TRUE(temp->grid()->visible());
    EXPECT_FALSE(pres->grid()->visible());
    // Pressure off: it takes no room, temperature moves next to the plot.
    frame->SetSeriesActive(frame->MetaList()[miPressure].ValueIdx, false);
    frame->RefreshChart();
    EXPECT_FALSE(pres->visible());
    EXPECT_EQ(temp->offset(), 0);
    // Everything in the upper half off: no split.
    frame->SetSeriesActive(frame->MetaList()[miTemperature].ValueIdx, false);
    frame->RefreshChart();
    EXPECT_FALSE(frame->IsSplit());
}

TEST_F(ChartFrameTest, ClimatePointsLieInsideTheirAxesInBothUnitSystems)
{
    for (Byte units : {Byte(0), Byte(1)}) {
        SCOPED_TRACE(units == 1 ? "US customary" : "SI");
        Load(RawData::RealisticWeek(RawData::Time(2024, 3, 4, 1, 0)), false, units);
        for (const char* name : {"sTemperature", "sPressure", "sHumidity"}) {
            SCOPED_TRACE(name);
            const TChartSeries& s = Series(name);
            ASSERT_NE(s.ValueAxis, nullptr);
            const QCPRange r = s.ValueAxis->range();
            int drawn = 0;
            for (int k = 0; k < s.Count(); ++k) {
                if (s.IsNull(k) || s.Y[std::size_t(k)] == -1.0) continue;
                ++drawn;
                EXPECT_TRUE(r.contains(s.Y[std::size_t(k)])) << s.Y[std::size_t(k)] << " outside " << r.lower << ".."
                                                             << r.upper;
            }
            EXPECT_GT(drawn, 0);
        }
    }
    // The ranges are the unit system's own.
    Load(RawData::Generated(2, 4, 10, 10), false, 1);
    EXPECT_EQ(frame->CustomAxisOf(miTemperature)->range(), QCPRange(-10, 110));
    EXPECT_EQ(frame->CustomAxisOf(miPressure)->range(), QCPRange(25, 32));
}

// One record's climate as the sensors of a site report it.
struct SiteClimate {
    double celsius, humidity, hPa;
};

// A Pellix type 4 set of hourly records with the given climate, written
// into the raw words as the instrument stores them; a campaign break (ten
// hours without records) before record `breakBefore` when it is above 0.
TCorvantilexBasicData ClimateSet(const std::vector<SiteClimate>& records, int breakBefore = -1)
{
    TCorvantilexBasicData raw = RawData::RealisticWeek(Time(2024, 1, 8, 0, 0));
    raw.Data.resize(records.size());
    raw.NumberOfRecords = Word(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        TCorvantilexBasicDataRecord& r = raw.Data[i];
        const SiteClimate& c = records[i];
        r.TempValue = Integer(std::lround((c.celsius + 40.0) * 2.0));
        // The humidity word: 0.648 w - 4 - 0.00072 w^2 = humidity.
        const double a = 0.00072, b = -0.648, q = 4.0 + c.humidity;
        r.rHValue = Integer(std::lround((-b - std::sqrt(b * b - 4 * a * q)) / (2 * a)));
        r.PresValue = Integer(std::lround((c.hPa - 762.5) / 0.3866));
        if (breakBefore > 0 && int(i) >= breakBefore) r.TimeStamp = After(r.TimeStamp, 600);
    }
    return raw;
}

// Every value drawn of a climate line lies within its axis.
void ExpectClimateInsideAxes(const TChartFrame& f)
{
    for (const char* name : {"sTemperature", "sPressure", "sHumidity"}) {
        SCOPED_TRACE(name);
        const int i = f.SeriesIndex(QString::fromLatin1(name));
        ASSERT_GE(i, 0);
        const TChartSeries& s = f.Series(i);
        const QCPRange r = s.ValueAxis->range();
        for (int k = 0; k < s.Count(); ++k) {
            const double y = s.Y[std::size_t(k)];
            if (s.IsNull(k) || y == -1.0) continue;
            EXPECT_TRUE(r.contains(y)) << y << " outside " << r.lower << ".." << r.upper;
        }
    }
}

// Real sites lie outside the fixed climate ranges: the axes widen in whole
// steps of their subdivision (10 °C, 20 °F, 30 hPa, 1 inHg, 20 %) until
// every value fits, and keep the fixed range where the values fit it.
TEST_F(ChartFrameTest, ClimateAxesWidenInWholeStepsToTheValuesShown)
{
    const std::vector<SiteClimate> crawlspace{{-13, 88, 830}, {-8, 92, 832}, {-3, 95, 831}};  // at 1,600 m
    const std::vector<SiteClimate> attic{{31, 30, 1013}, {42, 15, 1010}, {38, 18, 1011}};
    const std::vector<SiteClimate> cabin{{-30, 60, 990}, {-25, 55, 992}, {-27, 58, 991}};
    struct Case {
        const char* what;
        const std::vector<SiteClimate>* site;
        Byte units;
        QCPRange temp, hum, pres;
    };
    const Case cases[] = {
        {"crawlspace, SI", &crawlspace, 0, {-20, 40}, {20, 100}, {820, 1050}},
        {"crawlspace, US: 8.6 to 26.6 °F, 24.5 inHg", &crawlspace, 1, {-10, 110}, {20, 100}, {24, 32}},
        {"attic, SI", &attic, 0, {0, 50}, {0, 100}, {850, 1050}},
        {"attic, US: 107.6 °F", &attic, 1, {-10, 110}, {0, 100}, {25, 32}},
        {"winter cabin, SI", &cabin, 0, {-30, 40}, {20, 100}, {850, 1050}},
        {"winter cabin, US: -22 °F", &cabin, 1, {-30, 110}, {20, 100}, {25, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(ClimateSet(*c.site), false, c.units);
        EXPECT_EQ(frame->CustomAxisOf(miTemperature)->range(), c.temp);
        EXPECT_EQ(Series("sHumidity").ValueAxis->range(), c.hum);
        EXPECT_EQ(frame->CustomAxisOf(miPressure)->range(), c.pres);
        ExpectClimateInsideAxes(*frame);
        // The curve is there: its points lie inside the upper plot.
        frame->chtMain->replot();
        const TChartSeries& temp = Series("sTemperature");
        const QRect upper = frame->UpperRect()->rect();
        const double py = temp.ValueAxis->coordToPixel(temp.Y[1]);
        EXPECT_GE(py, upper.top());
        EXPECT_LE(py, upper.bottom());
    }
}

TEST_F(ChartFrameTest, ClimateRangesFollowTheShownRecordsAndKeepTheUsersClicks)
{
    // A cold first campaign, a room-warm second one.
    Load(ClimateSet({{-13, 88, 980}, {-8, 90, 981}, {-3, 92, 982}, {20, 50, 983}, {21, 50, 984}, {22, 50, 985}}, 3));
    QCPAxis* temp = frame->CustomAxisOf(miTemperature);
    ASSERT_EQ(frame->CampaignLength(), 6);
    EXPECT_EQ(temp->range(), QCPRange(-20, 40));

    // Shift-click widens from there; painting a period and the statistics
    // that follow keep the user's range.
    frame->chtMainClickAxis(temp, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(temp->range().upper, 46);
    EXPECT_DOUBLE_EQ(temp->range().lower, -26.6);
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(4), Y());
    frame->chtMainMouseMove(Qt::ShiftModifier, Qt::NoButton, XOf(5), Y());
    frame->chtMainKeyUp(Qt::Key_Shift, Qt::NoModifier);
    TMeasurementData d = frame->MeasurementData();
    for (Integer r = 0; r < Integer(d.Data.size()); ++r) d.Data[std::size_t(r)].Integral = frame->IntegralMark(r);
    frame->SetMeasurementData(d);
    EXPECT_DOUBLE_EQ(temp->range().lower, -26.6);
    EXPECT_DOUBLE_EQ(temp->range().upper, 46);

    // The warm campaign alone fits the fixed range; all records again need
    // the wider one.
    shared.SetStartIndex(3);
    shared.SetLengthOfCampaign(3);
    frame->ShowRange(shared);
    EXPECT_EQ(temp->range(), QCPRange(0, 40));
    shared.SetStartIndex(0);
    shared.SetLengthOfCampaign(6);
    frame->ShowRange(shared);
    EXPECT_EQ(temp->range(), QCPRange(-20, 40));
    // A double-click on the cold campaign shows it alone.
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(1), Y());
    frame->chtMainDblClick(Qt::NoModifier, XOf(1), Y());
    ASSERT_EQ(frame->CampaignLength(), 3);
    EXPECT_EQ(temp->range(), QCPRange(-20, 40));
}

// The CO2 axis has no fixed range: it fits the values shown.
TEST_F(ChartFrameTest, TheCo2AxisFitsItsValues)
{
    Load(RawData::Generated(2, 9, 30, 10));
    const TChartSeries& co2 = Series("sCo2");
    ASSERT_NE(co2.ValueAxis, nullptr);
    double lo = 1e300, hi = -1e300;
    for (double y : co2.Y)
        if (!std::isnan(y) && y != -1.0) lo = std::min(lo, y), hi = std::max(hi, y);
    ASSERT_LE(lo, hi);
    EXPECT_LE(co2.ValueAxis->range().lower, lo);
    EXPECT_GE(co2.ValueAxis->range().upper, hi);
    EXPECT_LT(co2.ValueAxis->range().size(), 2 * (hi - lo) + 10);
}

TEST_F(ChartFrameTest, OneRecordShowsPointLabels)
{
    Load(Campaigns(2, 4, {1}, 10));
    const TChartSeries& s = Series("sRadonSlowSmoothed");
    EXPECT_TRUE(s.MarksVisible);
    auto* g = qobject_cast<ChartKit::TChartGraph*>(s.Plot);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Marks().size(), 1u);
    const TMetaRecord& m = frame->MetaList()[miRadon];
    EXPECT_EQ(g->Marks()[0].Text, Format(QString::fromStdString(m.ValueFormatString), {s.Y[0]}));
    // The label is drawn on a box of the series colour (temperature's, which
    // no other label covers).
    const QImage img = frame->ChartPixmap().toImage();
    auto* temp = qobject_cast<ChartKit::TChartGraph*>(Series("sTemperature").Plot);
    ASSERT_NE(temp, nullptr);
    ASSERT_EQ(temp->DrawnMarkRects().size(), 1u);
    const QRectF box = temp->DrawnMarkRects()[0];
    int filled = 0;
    for (int x = int(box.left()) + 1; x < int(box.right()); ++x)
        for (int y = int(box.top()) + 1; y < int(box.bottom()); ++y) filled += img.pixelColor(x, y) == QColor(179, 8, 14);
    EXPECT_GT(filled, int(box.width() * box.height() / 3));
    // The record stands well inside the plot, not on its right border, and
    // every label is whole inside its plot, centred over its point.
    const int px = frame->TimeToPixel(shared.RecordTimes().TimeOf(0));
    for (const char* name : {"sRadonSlowSmoothed", "sTemperature"}) {
        SCOPED_TRACE(name);
        auto* graph = qobject_cast<ChartKit::TChartGraph*>(Series(name).Plot);
        ASSERT_NE(graph, nullptr);
        const QRect plot = graph->keyAxis()->axisRect()->rect();
        EXPECT_GT(px, plot.left() + plot.width() / 4);
        EXPECT_LT(px, plot.right() - plot.width() / 4);
        ASSERT_EQ(graph->DrawnMarkRects().size(), 1u);
        const QRectF label = graph->DrawnMarkRects()[0];
        EXPECT_TRUE(QRectF(plot).contains(label));
        EXPECT_NEAR(label.center().x(), px, 1.0);
    }
    // Every point is whole, the highest one too.
    for (int i = 1; i < frame->SeriesCount(); ++i) {
        const TChartSeries& line = frame->Series(i);
        if (line.Kind != TChartSeriesKind::Line || !line.ValueAxis || line.Y.empty() || std::isnan(line.Y[0])) continue;
        const QRect plot = line.ValueAxis->axisRect()->rect();
        EXPECT_GE(line.ValueAxis->coordToPixel(line.Y[0]), plot.top() + 3.5) << line.Name.toStdString();
    }
    // Panning keeps the room after the record.
    const TPeriod shown = frame->BottomRange();
    frame->chtMain->xAxis->moveRange(-frame->chtMain->xAxis->range().size() / 2);
    frame->chtMainScroll();
    EXPECT_NEAR(frame->BottomRange().StartDateTime, shown.StartDateTime, 1e-9);
    EXPECT_NEAR(frame->BottomRange().EndDateTime, shown.EndDateTime, 1e-9);
    Load(Campaigns(2, 4, {2}, 10));
    EXPECT_FALSE(Series("sRadonSlowSmoothed").MarksVisible);
    EXPECT_TRUE(qobject_cast<ChartKit::TChartGraph*>(Series("sRadonSlowSmoothed").Plot)->Marks().empty());
}

TEST_F(ChartFrameTest, SmoothingDrawsLinesAsCurves)
{
    Load(RawData::Generated(2, 4, 30, 10));
    const auto curve = [&](const char* name) {
        auto* g = qobject_cast<ChartKit::TChartGraph*>(Series(name).Plot);
        EXPECT_NE(g, nullptr) << name;
        return g && g->Curve();
    };
    for (const char* name : {"sRadonSlowSmoothed", "sHumidity", "sTemperature"}) EXPECT_FALSE(curve(name)) << name;
    frame->cmbfltSmoothing->setCurrentIndex(3);
    for (const char* name : {"sRadonSlowSmoothed", "sHumidity", "sTemperature"}) EXPECT_TRUE(curve(name)) << name;
    // A refill keeps the choice.
    frame->SetExtendedIntegrSet({});
    EXPECT_TRUE(curve("sRadonSlowSmoothed"));
    frame->cmbfltSmoothing->setCurrentIndex(0);
    EXPECT_FALSE(curve("sRadonSlowSmoothed"));
}

TEST_F(ChartFrameTest, EvaluationWindowShading)
{
    Load(Campaigns(2, 4, {6}, 10));
    const TDateTime start = shared.RecordTimes().TimeOf(0) - 10.0 / 1440;
    const TDateTime end = shared.RecordTimes().TimeOf(5);
    frame->SetEvaluationWindow({start, end});
    const std::vector<double> whole{0, 0, 0, 0, 0, 0, ChartKit::FullHeight};
    EXPECT_EQ(Series("sWindow").Y, whole);
    frame->SetEvaluationWindow({shared.RecordTimes().TimeOf(1), end});
    EXPECT_EQ(Series("sWindow").Y[0], ChartKit::FullHeight);
    EXPECT_EQ(Series("sWindow").Y[1], ChartKit::FullHeight);
    EXPECT_EQ(Series("sWindow").Y[2], 0.0);
}

TEST_F(ChartFrameTest, DoubleClickBesideTheLeftAxisRescalesOnlyIt)
{
    Load(Campaigns(2, 4, {10}, 10));
    frame->LeftAxis()->setRange(0, 1e6);
    frame->RightAxis()->setRange(0, 55);
    const QRect lower = frame->LowerRect()->rect();
    frame->chtMainDblClick(Qt::NoModifier, lower.left() - 10, lower.center().y());
    QApplication::processEvents();
    EXPECT_LT(frame->LeftAxis()->range().upper, 1e6);
    EXPECT_EQ(frame->RightAxis()->range().upper, 55);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ChartFrameTest, PlainDoubleClickAgainKeepsTheCampaign)
{
    Load(Campaigns(2, 4, {5, 5}, 10, 10));
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(7), Y());
    frame->chtMainDblClick(Qt::NoModifier, XOf(7), Y());
    frame->SetBottomAxisAutomatic();
    frame->chtMain->replot();
    const int x = frame->TimeToPixel(shared.RecordTimes().TimeOf(7));
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, x, Y());
    frame->FlushChartIndexSignal();
    rec.log.clear();
    frame->chtMainDblClick(Qt::NoModifier, x, Y());
    EXPECT_EQ(rec.log, (std::vector<std::string>{"MetaListChanged", "CampaignSelected"}));
    EXPECT_EQ(frame->CampaignStartIndex(), 5);
    EXPECT_EQ(frame->CampaignLength(), 5);
    EXPECT_EQ(frame->Series(0).Count(), 5);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ChartFrameTest, RightClickOutsideThePlotOpensTheMenu)
{
    Load(Campaigns(2, 4, {10}, 10));
    const QRect plot = frame->PlotRect();
    frame->chtMainMouseDown(frame->chtMain, Qt::RightButton, plot.center().x(), plot.center().y());
    EXPECT_FALSE(frame->pmChart->isVisible());
    frame->chtMainMouseDown(frame->chtMain, Qt::RightButton, plot.right() + 20, plot.center().y());
    EXPECT_TRUE(frame->pmChart->isVisible());
    frame->pmChart->hide();
    const QStringList expected{QStringLiteral("Edit chart (experimental)"), QStringLiteral("Print preview"),
                               QStringLiteral("Copy Chart"), QStringLiteral("Save chart")};
    QStringList captions;
    for (QAction* a : frame->pmChart->actions()) captions << a->text();
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(frame->actionsChart().size(), 4);
    EXPECT_FALSE(frame->ChartToolbar()->isVisible());
}

TEST_F(ChartFrameTest, CursorMoveRepaintsOnlyTheCursorLayer)
{
    Load(Campaigns(2, 4, {50}, 10));
    QApplication::processEvents();
    frame->chtMain->replot();
    int replots = 0;
    QObject::connect(frame->chtMain, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    for (int i = 5; i < 40; i += 5) frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(i), Y());
    QApplication::processEvents();
    EXPECT_EQ(replots, 0);
    EXPECT_TRUE(frame->CursorVisible());
    EXPECT_EQ(frame->CursorLayer()->name(), QStringLiteral("cursor"));
    frame->SetHideToolsCursor(true);
    EXPECT_FALSE(frame->CursorVisible());
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(7), Y());
    EXPECT_FALSE(frame->CursorVisible());
    frame->SetHideToolsCursor(false);
    frame->SetCursorToolActive(false);
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(8), Y());
    EXPECT_FALSE(frame->CursorVisible());
    // Outside the plot the line goes away.
    frame->SetCursorToolActive(true);
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(8), Y());
    EXPECT_TRUE(frame->CursorVisible());
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, 1, 1);
    EXPECT_FALSE(frame->CursorVisible());
}

// The line stands on the record the annotation names, and the annotation
// beside the line, also after the chart was laid out at another size.
TEST_F(ChartFrameTest, CursorLineAndReadoutStayOnTheirRecordWhenTheChartIsResized)
{
    Load(Campaigns(2, 4, {50}, 10));
    QApplication::processEvents();
    frame->chtMain->replot();
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(20), Y());
    ASSERT_TRUE(frame->CursorVisible());
    EXPECT_NEAR(frame->CursorLineX(), XOf(20), 1.0);
    const QString caption = frame->lblAnno->Caption();
    const auto readoutBesideLine = [&] {
        const QRect label = frame->lblAnno->geometry();
        const int line = int(std::lround(frame->CursorLineX()));
        EXPECT_NEAR(label.left(), AnnotationLeft(line, label.width(), frame->pnlAnno->width()), 1);
        EXPECT_TRUE(frame->pnlAnno->rect().contains(label));
    };
    readoutBesideLine();
    for (int width : {frame->width() + 300, frame->width() - 500}) {
        SCOPED_TRACE(width);
        frame->resize(width, frame->height());
        QApplication::processEvents();
        frame->chtMain->replot();
        ASSERT_NE(XOf(20), 0);
        EXPECT_TRUE(frame->CursorVisible());
        EXPECT_NEAR(frame->CursorLineX(), XOf(20), 1.0);
        readoutBesideLine();
        EXPECT_EQ(frame->lblAnno->Caption(), caption);
    }
}

// A PDF's first page as pixels (pdftoppm, poppler-utils), empty when it cannot be read.
QImage PdfPage(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QImage(pdf + QStringLiteral(".png"));
}

// Save chart's menu and dialog stand over the chart and take the front: the
// cursor line goes, and once they are gone it is back under the mouse,
// without waiting for the mouse to move.
TEST_F(ChartFrameTest, CursorLineComesBackWhenTheWindowIsActiveAgain)
{
    Load(Campaigns(2, 4, {50}, 10));
    QApplication::processEvents();
    frame->chtMain->replot();
    const auto moveTo = [&](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, frame->chtMain->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(frame->chtMain, &move);
    };
    const auto send = [&](QEvent::Type type, QPoint p = {}) {
        if (type == QEvent::Enter) {
            QEnterEvent enter(p, p, frame->chtMain->mapToGlobal(p));
            QApplication::sendEvent(frame->chtMain, &enter);
        } else {
            QEvent e(type);
            QApplication::sendEvent(frame->chtMain, &e);
        }
    };
    const QPoint first(XOf(20), Y()), second(XOf(30), Y());
    moveTo(first);
    ASSERT_TRUE(frame->CursorVisible());

    // As the program sees Save chart: the menu takes the mouse, the dialog
    // the window's activation; the mouse is over the chart again before
    // the window is active again.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    prompts.fileAnswers = {dir.filePath("chart.png")};
    send(QEvent::Leave);
    frame->SetCursorToolActive(false);
    EXPECT_TRUE(frame->SaveChart());
    send(QEvent::Enter, second);
    EXPECT_FALSE(frame->CursorVisible());
    frame->SetCursorToolActive(true);
    EXPECT_TRUE(frame->CursorVisible());
    EXPECT_NEAR(frame->CursorLineX(), second.x(), 1.0);

    // Another program in front and back, the mouse left where it was.
    frame->SetCursorToolActive(false);
    EXPECT_FALSE(frame->CursorVisible());
    frame->SetCursorToolActive(true);
    EXPECT_TRUE(frame->CursorVisible());
    EXPECT_NEAR(frame->CursorLineX(), second.x(), 1.0);

    // A menu over an active window: back on the chart when it closes.
    send(QEvent::Leave);
    EXPECT_FALSE(frame->CursorVisible());
    send(QEvent::Enter, first);
    EXPECT_TRUE(frame->CursorVisible());
    EXPECT_NEAR(frame->CursorLineX(), first.x(), 1.0);

    // The mouse went elsewhere meanwhile: no line.
    send(QEvent::Leave);
    frame->SetCursorToolActive(false);
    frame->SetCursorToolActive(true);
    EXPECT_FALSE(frame->CursorVisible());
}

TEST_F(ChartFrameTest, PrintPreviewLeavesOutTheCursorLineAsPaperDoes)
{
    Load(Campaigns(2, 4, {50}, 10));
    QApplication::processEvents();
    frame->chtMain->replot();
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(20), Y());
    ASSERT_TRUE(frame->CursorVisible());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // What the preview prints, against what printing the chart puts on paper.
    const QString previewed = dir.filePath(QStringLiteral("preview.pdf"));
    bool cursorBehind = false;
    QTimer::singleShot(0, frame.get(), [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = qobject_cast<QPrintPreviewDialog*>(w);
            if (!dlg || !dlg->isVisible()) continue;
            if (auto* preview = dlg->findChild<QPrintPreviewWidget*>()) {
                // The cursor as it stands on the screen behind the preview (on a desktop the
                // chart keeps it while the preview opens).
                frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(20), Y());
                cursorBehind = frame->CursorVisible();
                preview->updatePreview();
                dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
                dlg->printer()->setOutputFileName(previewed);
                preview->print();
            }
            dlg->reject();
        }
    });
    QAction* preview = frame->actionsChart().at(1);
    ASSERT_EQ(preview->objectName(), QStringLiteral("actPreview"));
    preview->trigger();

    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        frame->PrintChart(printer);
    }
    const QImage a = PdfPage(previewed);
    const QImage b = PdfPage(printed);
    ASSERT_FALSE(a.isNull()) << "pdftoppm (poppler-utils) is needed";
    ASSERT_FALSE(b.isNull());
    EXPECT_TRUE(cursorBehind);
    EXPECT_TRUE(a == b);
}

TEST_F(ChartFrameTest, IntegrationRangeStaysVisibleOnALogAxis)
{
    Load(RawData::Generated(2, 4, 40, 10));
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(10), Y());
    frame->chtMainMouseMove(Qt::ShiftModifier, Qt::NoButton, XOf(20), Y());
    frame->chkLogScale->setChecked(true);
    frame->chkLogScaleClick();
    frame->chtMain->replot();
    auto* in = qobject_cast<ChartKit::TStepBands*>(Series("sRadonSlowIntegral").Plot);
    ASSERT_GT(Series("sRadonSlowIntegral").Y[15], 0.0);
    ASSERT_NE(in, nullptr);
    EXPECT_GE(in->LastShapeCount(), 1);
    auto* window = qobject_cast<ChartKit::TStepBands*>(Series("sWindow").Plot);
    ASSERT_NE(window, nullptr);
}

// Series that hold the same numbers share them; painting one range must
// change that series alone, and what every plot draws.
TEST_F(ChartFrameTest, PaintingChangesOnlyThePaintedSeriesWhereSeriesShareTheirNumbers)
{
    Load(RawData::Generated(2, 4, 40, 10));
    const std::vector<double> tilt = Series("sTilt").Y.Vec();
    const std::vector<double> window = Series("sWindow").Y.Vec();
    const std::vector<double> radon = Series("sRadonSlow").Y.Vec();
    const std::vector<double> fastIntegral = Series("sRadonFastIntegral").Y.Vec();
    // The bars stand on the line's own points.
    EXPECT_TRUE(Series("sRadonSlowErr").X.SharesWith(Series("sRadonSlow").X));
    EXPECT_TRUE(Series("sRadonSlowErr").Y.SharesWith(Series("sRadonSlow").Y));
    // Nothing painted yet: the ranges share their zeros.
    EXPECT_TRUE(Series("sRadonSlowIntegral").Y.SharesWith(Series("sRadonFastIntegral").Y));
    frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, XOf(10), Y());
    frame->chtMainMouseMove(Qt::ShiftModifier, Qt::NoButton, XOf(20), Y());
    frame->chtMain->replot();
    for (const char* name : {"sRadonSlowIntegral", "sRadonFastIntegral"}) {
        SCOPED_TRACE(name);
        const TChartSeries& in = Series(name);
        EXPECT_GT(in.Y[15], 0.0);
        auto* bands = qobject_cast<ChartKit::TStepBands*>(in.Plot);
        ASSERT_NE(bands, nullptr);
        // Drawn from the series' own numbers, not from those it shared.
        EXPECT_EQ(bands->Heights(), &in.Y.Vec());
        EXPECT_GE(bands->LastShapeCount(), 1);
    }
    EXPECT_NE(Series("sRadonFastIntegral").Y, fastIntegral);
    EXPECT_EQ(Series("sTilt").Y, tilt);
    EXPECT_EQ(Series("sWindow").Y, window);
    EXPECT_EQ(Series("sRadonSlow").Y, radon);
}

TEST_F(ChartFrameTest, RightDragZoomsAndRescalesTheRadonAxis)
{
    Load(Campaigns(2, 4, {40}, 10));
    frame->LeftAxis()->setRange(0, 1e7);
    const int y = Y();
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(x, y), frame->chtMain->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(frame->chtMain, &e);
    };
    const TPeriod before = frame->BottomRange();
    send(QEvent::MouseButtonPress, XOf(10), Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, XOf(20), Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, XOf(20), Qt::RightButton, Qt::NoButton);
    const TPeriod zoomed = frame->BottomRange();
    EXPECT_NEAR(zoomed.StartDateTime, shared.RecordTimes().TimeOf(10), 1e-3);
    EXPECT_NEAR(zoomed.EndDateTime, shared.RecordTimes().TimeOf(20), 1e-3);
    EXPECT_LT(frame->LeftAxis()->range().upper, 1e7);
    // Dragging to the left goes one step back.
    const QRect plot = frame->PlotRect();
    send(QEvent::MouseButtonPress, plot.right() - 10, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, plot.left() + 10, Qt::RightButton, Qt::NoButton);
    EXPECT_NEAR(frame->BottomRange().StartDateTime, before.StartDateTime, 1e-9);
    EXPECT_NEAR(frame->BottomRange().EndDateTime, before.EndDateTime, 1e-9);
}

// The band a right drag draws is repainted with the cursor layer alone, and
// that layer is the chart's only buffer besides the plot's own.
TEST_F(ChartFrameTest, ZoomBandIsDrawnOnTheCursorLayerWithoutAReplot)
{
    Load(Campaigns(2, 4, {40}, 10));
    QApplication::processEvents();
    frame->chtMain->replot();
    const int y = Y();
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(x, y), frame->chtMain->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(frame->chtMain, &e);
    };
    send(QEvent::MouseButtonPress, XOf(10), Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, XOf(12), Qt::NoButton, Qt::RightButton);
    QApplication::processEvents();
    // The band follows the mouse with the cursor layer's repaint alone.
    int replots = 0;
    QObject::connect(frame->chtMain, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    send(QEvent::MouseMove, XOf(15), Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseMove, XOf(20), Qt::NoButton, Qt::RightButton);
    QApplication::processEvents();
    EXPECT_EQ(replots, 0);
    QCPItemRect* band = nullptr;
    for (QCPLayerable* l : frame->CursorLayer()->children())
        if (auto* r = qobject_cast<QCPItemRect*>(l)) band = r;
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->visible());
    EXPECT_NEAR(band->bottomRight->pixelPosition().x(), XOf(20), 1.0);

    QCustomPlot& plot = *frame->chtMain;
    EXPECT_EQ(plot.layer(plot.layerCount() - 1), frame->CursorLayer());
    EXPECT_EQ(frame->CursorLayer()->mode(), QCPLayer::lmBuffered);
    for (int i = 0; i + 1 < plot.layerCount(); ++i)
        EXPECT_EQ(plot.layer(i)->mode(), QCPLayer::lmLogical) << plot.layer(i)->name().toStdString();

    send(QEvent::MouseButtonRelease, XOf(20), Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(band->visible());
}

TEST_F(ChartFrameTest, ZoomAndUnzoomMoveTheCursorWithTheAxis)
{
    Load(Campaigns(2, 4, {40}, 10));
    const int y = Y();
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(x, y), frame->chtMain->mapToGlobal(QPointF(x, y)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(frame->chtMain, &e);
    };
    // The record nearest a pixel under the present time axis.
    const auto recordAt = [&](int x) {
        const TDateTime t = ChartDays(frame->BottomAxis()->pixelToCoord(x));
        int best = 0;
        for (int r = 1; r < 40; ++r)
            if (std::fabs(shared.RecordTimes().TimeOf(std::size_t(r)) - t) <
                std::fabs(shared.RecordTimes().TimeOf(std::size_t(best)) - t))
                best = r;
        return shared.RecordTimes().TimeOf(std::size_t(best));
    };
    const int from = XOf(10), to = XOf(20);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(frame->CursorDateTime(), shared.RecordTimes().TimeOf(20));
    send(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
    // The band is drawn in the panel the drag is in.
    QCPItemRect* band = nullptr;
    for (int i = 0; i < frame->chtMain->itemCount(); ++i)
        if (auto* r = qobject_cast<QCPItemRect*>(frame->chtMain->item(i))) band = r;
    ASSERT_NE(band, nullptr);
    EXPECT_TRUE(band->visible());
    const QRect lower = frame->LowerRect()->rect();
    EXPECT_EQ(int(band->topLeft->pixelPosition().y()), lower.top());
    EXPECT_EQ(int(band->bottomRight->pixelPosition().y()), lower.bottom());
    send(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
    // Zoomed: the cursor at the same pixel now stands over another record,
    // and the readout says which, without a mouse move.
    const TDateTime zoomed = recordAt(to);
    EXPECT_NE(zoomed, shared.RecordTimes().TimeOf(20));
    EXPECT_EQ(frame->CursorDateTime(), zoomed);
    EXPECT_TRUE(frame->CursorVisible());
    // Unzoomed (drag to the left): the same again.
    send(QEvent::MouseButtonPress, to, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, from, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(frame->CursorDateTime(), recordAt(from));
    EXPECT_EQ(frame->CursorDateTime(), shared.RecordTimes().TimeOf(10));
    // Placing the cursor after a zoom never ends or makes a painting.
    EXPECT_TRUE(frame->extendedIntegrSet().empty());
}

TEST_F(ChartFrameTest, ShiftClickOnTheRadonAxisPaintsNothing)
{
    Load(Campaigns(2, 4, {20}, 10));
    const auto move = [&](QPoint p, Qt::KeyboardModifiers mods) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), frame->chtMain->mapToGlobal(QPointF(p)), Qt::NoButton,
                      Qt::NoButton, mods);
        QApplication::sendEvent(frame->chtMain, &e);
    };
    const auto releaseShift = [&] {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(frame->chtMain, &release);
    };
    const int axisX = frame->LowerRect()->rect().left();
    // Onto the axis line, Shift pressed there, moved a little on the line,
    // clicked and released: the axis widens, no record is painted.
    move({axisX + 30, Y()}, Qt::NoModifier);
    move({axisX + 1, Y()}, Qt::NoModifier);
    move({axisX, Y() + 3}, Qt::ShiftModifier);
    const double upper = frame->LeftAxis()->range().upper;
    frame->chtMainClickAxis(frame->LeftAxis(), Qt::LeftButton, Qt::ShiftModifier);
    releaseShift();
    EXPECT_GT(frame->LeftAxis()->range().upper, upper);
    EXPECT_TRUE(frame->extendedIntegrSet().empty());
    for (const TMeasurementRecord& r : frame->MeasurementData().Data) EXPECT_FALSE(r.Integral);
    // Inside the plot Shift still paints as it always did.
    move({XOf(5), Y()}, Qt::NoModifier);
    move({XOf(6), Y()}, Qt::ShiftModifier);
    releaseShift();
    EXPECT_EQ(frame->extendedIntegrSet().size(), 1u);
}

TEST_F(ChartFrameTest, KeyStateComesFromTheEvents)
{
    Load(Campaigns(2, 4, {10}, 10));
    const auto move = [&](int record, Qt::KeyboardModifiers mods) {
        const QPointF p(XOf(record), Y());
        QMouseEvent e(QEvent::MouseMove, p, frame->chtMain->mapToGlobal(p), Qt::NoButton, Qt::NoButton, mods);
        QApplication::sendEvent(frame->chtMain, &e);
    };
    move(2, Qt::NoModifier);
    move(4, Qt::ShiftModifier);
    EXPECT_TRUE(frame->IntegralMark(3));
    EXPECT_FALSE(frame->IntegralMark(5));
    frame->FlushChartIndexSignal();
    rec.log.clear();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(frame->chtMain, &release);
    EXPECT_EQ(rec.log, std::vector<std::string>{"IntegrationSetChanged"});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A Shift-click on an axis widens it.
    QCPAxis* pres = frame->CustomAxisOf(miPressure);
    if (pres && pres->visible()) {
        frame->chtMain->replot();
        const QRect r = pres->axisRect()->rect();
        const QPointF at(r.left() - pres->offset() - 3, r.center().y());
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, frame->chtMain->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ShiftModifier);
            QApplication::sendEvent(frame->chtMain, &e);
        }
        EXPECT_DOUBLE_EQ(pres->range().upper, 1070);
        EXPECT_DOUBLE_EQ(pres->range().lower, 828);
    }
}

// --- narrow chart: time labels and annotation ----------------------------------------

// The label rectangles (plot pixels) of the bottom axis' ticks.
std::vector<std::pair<double, double>> TickLabelSpans(const TChartFrame& f)
{
    QCPAxis* axis = f.BottomAxis();
    const QFontMetrics fm(axis->tickLabelFont());
    std::vector<std::pair<double, double>> spans;
    const QVector<double> ticks = axis->tickVector();
    const QVector<QString> labels = axis->tickVectorLabels();
    for (int i = 0; i < ticks.size() && i < labels.size(); ++i) {
        int w = 0;
        for (const QString& line : labels[i].split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
        const double c = axis->coordToPixel(ticks[i]);
        spans.emplace_back(c - w / 2.0, c + w / 2.0);
    }
    return spans;
}

class NarrowChartTest : public ChartFrameTest {
protected:
    void Settle()
    {
        // Twice: the ticks follow the axis length of the last layout.
        frame->chtMain->replot();
        QApplication::processEvents();
        frame->chtMain->replot();
    }
};

TEST_F(NarrowChartTest, TimeLabelsNeverOverlapAndTheAnnotationStaysInside)
{
    Load(RawData::Generated(2, 4, 65535, 10));
    const TPeriod all = frame->BottomRange();
    struct Case {
        int width;
        double spanDays;  // 0: all records
    };
    const Case cases[] = {{350, 0},     {350, 1.0 / 24}, {350, 1},   {350, 40}, {500, 0},
                          {500, 0.3},   {800, 7},        {1200, 0},  {1200, 2}, {280, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", span " << c.spanDays);
        frame->resize(c.width, 600);
        QApplication::processEvents();
        if (c.spanDays > 0) frame->SetBottomRange(all.StartDateTime + 100, all.StartDateTime + 100 + c.spanDays);
        else frame->SetBottomRange(all.StartDateTime, all.EndDateTime);
        Settle();
        const auto spans = TickLabelSpans(*frame);
        EXPECT_GE(spans.size(), 1u);
        for (std::size_t i = 1; i < spans.size(); ++i)
            EXPECT_LT(spans[i - 1].second, spans[i].first) << "labels " << i - 1 << " and " << i << " overlap";

        // No legend entry is cut while the plot keeps some room.
        QCPLegend* legend = frame->chtMain->legend;
        for (int k = 0; c.width >= 500 && k < legend->itemCount(); ++k)
            EXPECT_LE(legend->item(k)->minimumOuterSizeHint().width(), legend->item(k)->outerRect().width())
                << "legend entry " << k;

        // The annotation at both ends of the plot lies inside the panel.
        const QRect plot = frame->PlotRect();
        for (int x : {plot.left() + 1, plot.center().x(), plot.right() - 1}) {
            frame->chtMainMouseMove(Qt::NoModifier, Qt::NoButton, x, plot.center().y());
            const QRect label = frame->lblAnno->geometry();
            EXPECT_GT(label.width(), 0);
            EXPECT_TRUE(frame->pnlAnno->rect().contains(label)) << "cursor at " << x << ": label " << label.x() << "+"
                                                                 << label.width() << " in "
                                                                 << frame->pnlAnno->width();
        }
        // Made narrower with the cursor at the right end: still inside.
        frame->resize(c.width - 60, 600);
        QApplication::processEvents();
        EXPECT_TRUE(frame->pnlAnno->rect().contains(frame->lblAnno->geometry()));
    }
}

// The legend shows the catalogue's text for the slow radon key, in the
// language chosen, also after a switch while the chart is shown.
TEST_F(ChartFrameTest, LegendTextsComeFromTheCatalogue)
{
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    localizer.SetCultureIndex(0);
    Load(Campaigns(2, 4, {20}, 10));
    const auto legendText = [&](const char* series) {
        const int i = frame->SeriesIndex(QString::fromLatin1(series));
        return i < 0 ? QString() : frame->Series(i).LegendText;
    };
    EXPECT_EQ(legendText("sRadonSlow"), "Radon (slow)");
    EXPECT_EQ(frame->MetaList()[miRadon].LegendTitle, "Radon (slow)");
    EXPECT_EQ(frame->LeftAxis()->label(), "Activity concentration [Bq/m³]");
    EXPECT_TRUE(frame->lblAnno->Caption().contains("Rn_slow:"));
    localizer.SetCultureIndex(localizer.IndexOfCulture("de"));
    QCoreApplication::processEvents();
    EXPECT_EQ(legendText("sRadonSlow"), "Radon (langsam)");
    EXPECT_EQ(legendText("sRadonSlowErr"), "Fehlerbalken");
    // Axis titles and the annotation follow at once too, not with the next file.
    EXPECT_EQ(frame->LeftAxis()->label(), "Aktivitätskonzentration [Bq/m³]");
    EXPECT_TRUE(frame->lblAnno->Caption().contains("Rn_langsam:")) << frame->lblAnno->Caption().toStdString();
    EXPECT_FALSE(frame->lblAnno->Caption().contains("Rn_slow"));
    // A refill from descriptions made before the switch keeps the language.
    frame->SetExtMeasData(shared);
    frame->RefreshChart();
    EXPECT_EQ(frame->MetaList()[miRadon].AnnoTitle, "Rn_langsam");
    EXPECT_TRUE(frame->lblAnno->Caption().contains("Rn_langsam:"));
    localizer.SetCultureIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(legendText("sRadonSlow"), "Radon (slow)");
    EXPECT_EQ(frame->LeftAxis()->label(), "Activity concentration [Bq/m³]");
}

// An image of another size than the chart on screen (report images,
// printing) gets ticks for its own width.
TEST_F(NarrowChartTest, ImagesOfAnotherWidthGetTheirOwnTicks)
{
    Load(RawData::Generated(2, 4, 65535, 10));
    for (const QSize& screen : {QSize(1200, 700), QSize(420, 600)}) {
        frame->resize(screen);
        QApplication::processEvents();
        Settle();
        for (int width : {400, 700, 1600}) {
            SCOPED_TRACE(testing::Message() << "screen " << screen.width() << ", image " << width);
            const QPixmap image = frame->chtMain->toPixmap(width, 600);
            ASSERT_EQ(image.width(), width);
            const auto spans = TickLabelSpans(*frame);  // the axis as laid out for the image
            EXPECT_GE(spans.size(), 1u);
            for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LT(spans[i - 1].second, spans[i].first);
            if (width == 1600) {
                EXPECT_GE(spans.size(), 4u);
            }
        }
        Settle();
    }
}

// A chart as short and narrow as beside the docked spectrum on an 800 x 600
// screen: the legend stays one column of whole entries as long as the
// boxes under it can move down beside the time axis' labels, and a long
// axis title gives way to the one above it: on two lines while they fit,
// then cut short, keeping its unit.
TEST_F(NarrowChartTest, ShortChartsKeepTheLegendWholeAndTheAxisTitlesApart)
{
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    localizer.SetCultureIndex(localizer.IndexOfCulture("de"));
    Load(RawData::RealisticWeek(Time(2024, 3, 4, 1, 0)));
    ASSERT_TRUE(frame->IsSplit());
    const QString full = QStringLiteral("Aktivitätskonzentration [Bq/m³]");
    struct Case {
        QSize size;
        bool small, below;
        int columns;
    };
    const Case cases[] = {
        {{1200, 700}, false, false, 1},  // as designed
        {{600, 500}, true, false, 1},    // narrow: the small legend
        {{470, 290}, true, true, 1},     // beside the spectrum on 800 x 600
        {{600, 250}, true, true, 2},     // shorter still: a second whole column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        frame->pnlAnno->setFixedHeight(20);
        frame->resize(c.size.width(), c.size.height() + 20);
        QApplication::processEvents();
        Settle();
        ASSERT_EQ(frame->chtMain->height(), c.size.height());
        QCPLegend* legend = frame->chtMain->legend;
        EXPECT_EQ(legend->font().pointSizeF() < QApplication::font().pointSizeF(), c.small);
        EXPECT_EQ(frame->ControlsBelowPlot(), c.below);
        EXPECT_EQ(legend->columnCount(), c.columns);
        ChartLayoutChecks::ExpectTidyChart(*frame);
        const QString title = frame->LeftAxis()->label();
        // Whole on one line, whole on two, or cut short with its unit kept.
        if (c.size.height() >= 500) EXPECT_EQ(title, full);
        else if (c.size.height() >= 290) EXPECT_EQ(title, QStringLiteral("Aktivitätskonzentration\n[Bq/m³]"));
        else EXPECT_TRUE(title.endsWith(QStringLiteral("… [Bq/m³]"))) << title.toStdString();
    }
    // A language switch on the short chart: the new title, shortened as well.
    localizer.SetCultureIndex(0);
    QApplication::processEvents();
    Settle();
    const QString english = frame->LeftAxis()->label();
    EXPECT_TRUE(english.startsWith(QStringLiteral("Activit")) && english.endsWith(QStringLiteral("… [Bq/m³]")))
        << english.toStdString();
    ChartLayoutChecks::ExpectTidyChart(*frame);
    // Tall again: whole titles.
    frame->resize(1200, 700);
    QApplication::processEvents();
    Settle();
    EXPECT_EQ(frame->LeftAxis()->label(), QStringLiteral("Activity concentration [Bq/m³]"));
    EXPECT_FALSE(frame->ControlsBelowPlot());
    ChartLayoutChecks::ExpectTidyChart(*frame);
}

// The report's picture (960 x 540, half of it the radon plot) keeps every
// word of the radon axis' title: on two lines where one is too long, never
// cut to "Activity … [Bq/m³]"; and it still meets no other title.
TEST_F(NarrowChartTest, ReportPictureKeepsTheWholeRadonAxisTitle)
{
    Load(RawData::RealisticWeek(Time(2024, 3, 4, 1, 0)));
    ASSERT_TRUE(frame->IsSplit());
    const QString full = QStringLiteral("Activity concentration [Bq/m³]");
    QString inPicture;
    bool tidy = true;
    const auto watch = QObject::connect(frame->chtMain, &QCustomPlot::afterLayout, frame.get(), [&] {
        if (frame->chtMain->viewport().size() != ChartKit::ReportChartSize) return;
        inPicture = frame->LeftAxis()->label();
        const auto spans = ChartLayoutChecks::AxisTitleSpans(*frame);
        for (const auto& a : spans)
            for (const auto& b : spans)
                if (a.upper && !b.upper && a.axis->axisType() == b.axis->axisType()) tidy = tidy && a.bottom < b.top;
    });
    ASSERT_FALSE(frame->ChartImageFileName(QStringLiteral("title.png")).isEmpty());
    QObject::disconnect(watch);
    EXPECT_EQ(QString(inPicture).replace(QLatin1Char('\n'), QLatin1Char(' ')), full) << inPicture.toStdString();
    EXPECT_TRUE(tidy);
    // On screen, as tall as designed, the title keeps its one line.
    Settle();
    EXPECT_EQ(frame->LeftAxis()->label(), full);
}

TEST(AnnotationPlacement, BesideTheCursorAndInsideTheArea)
{
    struct Case {
        int x, w, area, left;
    };
    const Case cases[] = {
        {10, 100, 400, 10},    // room on the right: starts at the cursor
        {350, 100, 400, 250},  // no room on the right: flips to the left
        {390, 100, 400, 290},  // at the right end
        {50, 100, 120, 0},     // room on neither side: clamped
        {0, 500, 400, 0},      // wider than the area: from the left edge
        {-5, 100, 400, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AnnotationLeft(c.x, c.w, c.area), c.left) << c.x << " " << c.w;
}

// Ctrl and Shift also hold the program's shortcuts. Pressed as a user
// presses them (through the window system, the chart holding the focus), a
// shortcut neither changes the integration set nor redraws the chart; a
// period painted with Shift, or a segment double-clicked with Ctrl, is told
// when the key comes up.
TEST_F(ChartFrameTest, ShortcutsOverTheChartLeaveTheIntegrationSetAlone)
{
    Load(Campaigns(2, 4, {5, 5}, 10, 10));
    int triggered = 0;
    for (QKeySequence key : {QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::CTRL | Qt::Key_S),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}) {
        auto* action = new QAction(frame.get());
        action->setShortcut(key);
        QObject::connect(action, &QAction::triggered, [&triggered] { ++triggered; });
        frame->addAction(action);
    }
    int replots = 0;
    QObject::connect(frame->chtMain, &QCustomPlot::afterReplot, [&replots] { ++replots; });
    frame->activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != frame.get(); ++i) QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), frame.get());
    QWindow* window = frame->windowHandle();
    const auto moveTo = [&](int record, Qt::KeyboardModifiers mods) {
        const QPointF p(XOf(record), Y());
        QMouseEvent e(QEvent::MouseMove, p, frame->chtMain->mapToGlobal(p), Qt::NoButton, Qt::NoButton, mods);
        QApplication::sendEvent(frame->chtMain, &e);
    };
    const auto settle = [&] {
        frame->FlushChartIndexSignal();
        QApplication::processEvents();
        rec.log.clear();
        replots = 0;
    };
    moveTo(3, Qt::NoModifier);
    ASSERT_TRUE(frame->chtMain->hasFocus());
    settle();

    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window, Qt::Key_Shift);
    QApplication::processEvents();
    EXPECT_EQ(triggered, 3);
    EXPECT_EQ(rec.log, std::vector<std::string>{});
    EXPECT_EQ(replots, 0);
    EXPECT_TRUE(frame->extendedIntegrSet().empty());

    // Painted with Shift: drawn, and told once when Shift comes up.
    moveTo(6, Qt::NoModifier);
    settle();
    QTest::keyPress(window, Qt::Key_Shift);
    moveTo(7, Qt::ShiftModifier);
    moveTo(8, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_GE(replots, 1);
    frame->FlushChartIndexSignal();
    rec.log.clear();
    QTest::keyRelease(window, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(rec.log, std::vector<std::string>{"IntegrationSetChanged"});
    EXPECT_EQ(frame->extendedIntegrSet().size(), 1u);
    settle();
    QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(rec.log, std::vector<std::string>{});

    // A Ctrl double-click clears its segment; the release tells it.
    frame->chtMainDblClick(Qt::ControlModifier, XOf(8), Y());
    settle();
    QTest::keyRelease(window, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(rec.log, std::vector<std::string>{"IntegrationSetChanged"});
    EXPECT_TRUE(frame->extendedIntegrSet().empty());
}

}  // namespace
