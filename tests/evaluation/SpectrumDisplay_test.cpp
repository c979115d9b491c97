// The alpha-spectrum window: region sums and bars computed without a display,
// and the window itself on the offscreen platform.

#include "SpectrumDisplay.h"
#include "SpectrumRegions.h"

#include "ChartKit.h"
#include "FakePrompts.h"
#include "Localizer.h"
#include "PdfWords.h"
#include "RawDataBuilders.h"
#include "SharedData.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QToolButton>

#include <limits>

namespace {

// Sets every held channel, not only the first size, so only Size decides which counts the spectrum
// contains.
TWearixSpectrum Spectrum(int size, Integer value)
{
    TWearixSpectrum s;
    s.Size = size;
    for (auto& c : s.Channels) c = value;
    return s;
}

// Channel n holds the count n, so a sum tells exactly which channels it took.
TWearixSpectrum NumberedSpectrum(int size = WearixSpectrumChannels)
{
    TWearixSpectrum s;
    s.Size = size;
    // All held channels are numbered whatever size says, so a sum that reaches past Size shows at
    // once (channel 13 would add 13).
    for (int i = 0; i < WearixSpectrumChannels; ++i) s.Channels[static_cast<std::size_t>(i)] = i + 1;
    return s;
}

// Family 2 with offset 7, which the x-axis label shows. The default levels bound four regions:
// 11–14, 15–18, 19–22 and 23–26.
TInstrumentHeader PellixHeader(TPlxROILevel levels = {10, 14, 18, 22, 26})
{
    TInstrumentHeader h;
    h.DeviceFamily = 2;
    h.Offset = 7;
    h.ROILevel = levels;
    return h;
}

// Family 1 takes its regions from ROILimits pairs instead of levels.
TInstrumentHeader Family1Header(TROILimitArray limits)
{
    TInstrumentHeader h;
    h.DeviceFamily = 1;
    h.ROILimits = limits;
    return h;
}

// The period text becomes the bracketed part of the window title.
TIntegralData Period(const TWearixSpectrum& s, const std::string& period = "01.03.2024 10:00/02.03.2024 10:00")
{
    TIntegralData d;
    d.SumSpectrum = s;
    d.SamplePeriodString = period;
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Region sums and bars

TEST(SpectrumRegions, PellixRegionsAreBoundedByTheFiveLevels)
{
    // The fifth entry is preset to 99 to show that a Pellix computation leaves it as it was. Each
    // region runs from one level plus one to the next level, so 11..14 is four channels of 1,
    // giving 4.
    TRoiCounts counts{0, 0, 0, 0, 99};
    ASSERT_TRUE(ComputeRoiCounts(PellixHeader(), Spectrum(60, 1), counts));
    EXPECT_EQ(counts, (TRoiCounts{4, 4, 4, 4, 99})) << "the fifth entry belongs to family 1 only";

    const auto bars = RegionBars(PellixHeader(), counts);
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars[0].Row, 1);
    EXPECT_EQ(bars[0].Start, 11);
    EXPECT_EQ(bars[0].End, 14);
    EXPECT_EQ(NuclideName(bars[0].Nuclide), "Po-218");
    // Label lines are separated by CR LF here; the window's own labels use a bare line feed.
    EXPECT_EQ(RegionLabel(bars[0]), "Po-218\r\n6002 keV\r\n4 cts");
    EXPECT_EQ(RegionLabel(bars[3]), "Po-212\r\n8785 keV\r\n4 cts");
    EXPECT_EQ(bars[3].Row, 4);
    EXPECT_EQ(bars[3].Start, 23);
    EXPECT_EQ(bars[3].End, 26);

    // The numbered spectrum shows which channels were taken: 11..14.
    ASSERT_TRUE(ComputeRoiCounts(PellixHeader(), NumberedSpectrum(), counts));
    EXPECT_EQ(counts[0], 11 + 12 + 13 + 14);
}

TEST(SpectrumRegions, PellixLevelsNotRisingGiveZero)
{
    TRoiCounts counts{};
    // Levels 10, 10, 8, 22, 26. Regions 11..10 and 11..8 are empty and give 0; region 9..22 has
    // fourteen channels of 1, giving 14.
    ASSERT_TRUE(ComputeRoiCounts(PellixHeader({10, 10, 8, 22, 26}), Spectrum(60, 1), counts));
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 14);
    const auto bars = RegionBars(PellixHeader({10, 10, 8, 22, 26}), counts);
    // Out-of-order limits still give a bar; its end lies before its start.
    EXPECT_EQ(bars[1].Start, 11);
    EXPECT_EQ(bars[1].End, 8);
}

TEST(SpectrumRegions, Family1LimitsAreInclusive)
{
    struct Case {
        Byte lower, upper;
        std::int64_t expected;
    } cases[] = {
        {5, 5, 5},            // channel 5 alone
        {5, 4, 0},            // upper below lower
        {1, 3, 1 + 2 + 3},
        {58, 60, 58 + 59 + 60},
        {0, 2, 1 + 2},        // there is no channel 0
        {59, 255, 59 + 60},   // nothing beyond the channels held
        {200, 255, 0},
    };
    // Both limits are included, and channels are cut to 1..60. So 0..2 sums channels 1 and 2,
    // 59..255 sums 59 and 60, and 200..255 sums nothing.
    for (const Case& c : cases) {
        TROILimitArray limits{};
        limits[2] = {c.lower, c.upper};
        TRoiCounts counts{};
        ASSERT_TRUE(ComputeRoiCounts(Family1Header(limits), NumberedSpectrum(), counts));
        EXPECT_EQ(counts[2], c.expected) << int(c.lower) << ".." << int(c.upper);
    }

    // Five pairs 1–2, 3–4, …, 9–10, so region k spans 2k+1..2k+2, and the first one's label shows
    // 1 + 2 = 3 counts.
    TROILimitArray limits{{{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}};
    TRoiCounts counts{};
    ComputeRoiCounts(Family1Header(limits), NumberedSpectrum(), counts);
    const auto bars = RegionBars(Family1Header(limits), counts);
    ASSERT_EQ(bars.size(), 5u);
    const char* names[] = {"Rn-222", "Po-218", "Po-216", "Po-214", "Po-212"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(bars[k].Row, k + 1);
        EXPECT_EQ(bars[k].Start, 2 * k + 1);
        EXPECT_EQ(bars[k].End, 2 * k + 2);
        EXPECT_EQ(NuclideName(bars[k].Nuclide), names[k]);
    }
    EXPECT_EQ(RegionLabel(bars[0]), "Rn-222\r\n5490 keV\r\n3 cts");
}

TEST(SpectrumRegions, OtherFamiliesKeepTheirCountsAndHaveNoRegions)
{
    // Every family other than 1 and 2, including 0, gets no regions. The call returns false and
    // leaves the counts passed in untouched.
    for (Byte family : {0, 3, 4, 5, 6}) {
        TInstrumentHeader h = PellixHeader();
        h.DeviceFamily = family;
        TRoiCounts counts{1, 2, 3, 4, 5};
        EXPECT_FALSE(ComputeRoiCounts(h, Spectrum(60, 1), counts));
        EXPECT_EQ(counts, (TRoiCounts{1, 2, 3, 4, 5}));
        EXPECT_TRUE(RegionBars(h, counts).empty());
    }
}

TEST(SpectrumRegions, SizeIsClampedToTheHeldChannels)
{
    struct Case {
        int size;
        int bars;
    } cases[] = {{0, 0}, {-5, 0}, {38, 38}, {60, 60}, {61, 60}, {std::numeric_limits<int>::max(), 60}};
    // Size is clamped to 0..60: zero or negative gives no bars, anything above 60 gives 60. The
    // last bar's channel and count both equal the bar count because the spectrum is numbered.
    for (const Case& c : cases) {
        const auto bars = SpectrumBars(NumberedSpectrum(c.size));
        ASSERT_EQ(static_cast<int>(bars.size()), c.bars) << c.size;
        if (!bars.empty()) {
            EXPECT_EQ(bars.front().Channel, 1);
            EXPECT_EQ(bars.back().Channel, c.bars);
            EXPECT_EQ(bars.back().Count, c.bars);
        }
    }
    // Counts beyond Size are not part of the spectrum and add nothing.
    TRoiCounts counts{};
    // Size 12 with the default levels. Region 11..14 takes only 11 and 12 (23), and region 15..18
    // lies wholly beyond Size.
    ComputeRoiCounts(PellixHeader(), NumberedSpectrum(12), counts);
    EXPECT_EQ(counts[0], 11 + 12);
    EXPECT_EQ(counts[1], 0);
}

TEST(SpectrumRegions, LargeSumsDoNotWrap)
{
    TRoiCounts counts{};
    // Levels 0 and 60 make the first region span all sixty channels, each at the largest Integer.
    // Both the sum and its label must hold the full product, which an Integer cannot.
    ComputeRoiCounts(PellixHeader({0, 60, 60, 60, 60}), Spectrum(60, std::numeric_limits<Integer>::max()), counts);
    EXPECT_EQ(counts[0], 60LL * std::numeric_limits<Integer>::max());
    const auto bars = RegionBars(PellixHeader({0, 60, 60, 60, 60}), counts);
    EXPECT_EQ(RegionLabel(bars[0]), "Po-218\r\n6002 keV\r\n128849018820 cts");
}

// ---------------------------------------------------------------------------
// The window

namespace {

// One logged host callback; closing is set only for PanelDockAutoSize.
struct DockCall {
    std::string what;
    bool closing = false;
};

// A dock host that logs each callback in order. It accepts a drop only inside dropArea and then
// docks the client itself by clearing its floating state.
class RecordingHost : public TSpectrumDockHost {
public:
    std::vector<DockCall> calls;
    void OpenDock(QWidget*) override { calls.push_back({"open"}); }
    void CloseDock(QWidget*) override { calls.push_back({"close"}); }
    void PanelDockAutoSize(QWidget*, bool isClosing) override { calls.push_back({"autosize", isClosing}); }
    void DockDragMove(QWidget*, const QPoint&) override { calls.push_back({"move"}); }
    bool DockDrop(QWidget* client, const QPoint& p) override
    {
        calls.push_back({"drop"});
        if (!dropArea.contains(p)) return false;
        static_cast<QDockWidget*>(client)->setFloating(false);
        return true;
    }
    QRect dropArea;
    // Joins the logged names with single spaces, so a test can compare the whole order of calls at
    // once.
    std::string sequence() const
    {
        std::string s;
        for (const auto& c : calls) s += (s.empty() ? "" : " ") + c.what;
        return s;
    }
};

int BarCount(const TSpectrumWindow& w)
{
    // Number of data points in the bar plottable, one per shown channel.
    return w.brsrsSpec->data()->size();
}

// Pixels of the spectrum bars' colour in an image.
int PixelsOf(const QImage& img, QColor colour)
{
    // Counts exact colour matches only, so blended edge pixels are left out.
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == colour) ++n;
    return n;
}

}  // namespace

// prompts is declared before w, so it is constructed before the window and destroyed after it.
class SpectrumWindowTest : public ::testing::Test {
protected:
    FakePrompts prompts;
    TSpectrumWindow w;
};

TEST_F(SpectrumWindowTest, BeforeTheFirstSpectrumShowsAnEmptyChart)
{
    // Defaults before any data: no period in the title, region labels on, linear scale and
    // vertical dock orientation.
    EXPECT_EQ(w.windowTitle(), "Alpha Spectrum");
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.chkMarks->isChecked());
    EXPECT_FALSE(w.chkLogScale->isChecked());
    EXPECT_EQ(w.DockOrientation(), Qt::Vertical);
    w.show();
    EXPECT_EQ(BarCount(w), 0);
    EXPECT_TRUE(w.gntsrsRoi().empty());
    // Without a header, the axis label shows offset 0.
    EXPECT_EQ(w.chtSpectrum->xAxis->label(), "ROI channels (offset 0)");
    EXPECT_EQ(w.CountAxisTitle(), "cts");
    EXPECT_EQ(w.RoiCounts(), TRoiCounts{});
}

TEST(SpectrumWindowShared, PictureOfADataSetWithoutPeriodsIsNamedAfterItsRecords)
{
    FakePrompts prompts;
    TSharedData data;
    TMeasurementData m;
    m.Header = PellixHeader();
    m.Header.DeviceType = 4;
    m.Header.DeviceNumber = 77;
    // Two records three days apart; the proposed file name takes the first and last stamps.
    for (const TRealTime& t : {RawData::Time(2024, 3, 1, 10, 0), RawData::Time(2024, 3, 4, 9, 30)}) {
        TMeasurementRecord r;
        r.SampleInterval = 10;
        r.SampleTimeStamp = t;
        m.Data.push_back(r);
    }
    data.SetMeasurementData(m);
    TSpectrumWindow w;
    w.ShowSpectrum(false, data);
    // With no periods in the data set, the name is built from the device number and the first and
    // last record stamps.
    EXPECT_EQ(QFileInfo(w.ProposedChartFileName()).fileName(), "spectrum--QTX77--20240301T1000--20240304T0930.bmp");
    // A record of the chart cursor brings its own period text.
    TIntegralData one;
    one.SamplePeriodString = "2024-03-04 09:20:00/2024-03-04 09:30:00";
    // The name now follows that text's two times, not the data set's records.
    w.ShowSpectrum(false, m.Header, one);
    EXPECT_EQ(QFileInfo(w.ProposedChartFileName()).fileName(), "spectrum--QTX77--20240304T0920--20240304T0930.bmp");
}

TEST_F(SpectrumWindowTest, ShowSpectrumWhileHiddenUpdatesWithoutShowing)
{
    // Shown with false: everything is computed and stored, but the window stays hidden.
    w.ShowSpectrum(false, PellixHeader(), Period(Spectrum(60, 1)));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Alpha Spectrum [01.03.2024 10:00/02.03.2024 10:00]");
    EXPECT_EQ(w.SpectrumData().SamplePeriodString, "01.03.2024 10:00/02.03.2024 10:00");
    EXPECT_EQ(w.SpectrumHeader(), PellixHeader());
    EXPECT_EQ(w.RoiCounts(), (TRoiCounts{4, 4, 4, 4, 0}));
    EXPECT_EQ(BarCount(w), 60);
    EXPECT_EQ(w.chtSpectrum->xAxis->label(), "ROI channels (offset 7)");
    ASSERT_EQ(w.gntsrsRoi().size(), 4u);
    const TRegionBarItem& po218 = w.gntsrsRoi()[0];
    EXPECT_EQ(po218.Label->text(), "Po-218\n6002 keV\n4 cts");
    // The region rectangle reaches half a channel beyond channels 11 and 14, so it covers their
    // whole bars.
    EXPECT_DOUBLE_EQ(po218.Rect->topLeft->coords().x(), 10.5);
    EXPECT_DOUBLE_EQ(po218.Rect->bottomRight->coords().x(), 14.5);
    // Rectangles are placed against the second y-axis, which stays hidden.
    EXPECT_EQ(po218.Rect->topLeft->valueAxis(), w.chtSpectrum->yAxis2);
    EXPECT_FALSE(w.chtSpectrum->yAxis2->visible());

    // With true, the same call also shows the window, and the counts follow the new spectrum (2
    // per channel, 8 per region).
    w.ShowSpectrum(true, PellixHeader(), Period(Spectrum(60, 2)));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.RoiCounts(), (TRoiCounts{8, 8, 8, 8, 0}));
    EXPECT_EQ(w.gntsrsRoi()[0].Label->text(), "Po-218\n6002 keV\n8 cts");
}

// Docked, the window is narrow and its caption names a whole period: the
// caption takes a second line instead of being cut. A period without a text
// names none.
// A main window that docks the fixture's window and gives it back before it goes.
struct TDockingHost {
    // Docks the window in the right area of a shown 900×600 main window.
    explicit TDockingHost(TSpectrumWindow& w) : w(w)
    {
        host.setCentralWidget(new QWidget(&host));
        host.addDockWidget(Qt::RightDockWidgetArea, &w);
        host.resize(900, 600);
        host.show();
    }
    // Undocks and unparents the window before the main window is destroyed. A QMainWindow deletes
    // its children, and this window belongs to the fixture.
    ~TDockingHost()
    {
        host.removeDockWidget(&w);
        w.setParent(nullptr);
    }
    TSpectrumWindow& w;
    QMainWindow host;
};

TEST_F(SpectrumWindowTest, CaptionIsShownWholeAtAnyWidth)
{
    TDockingHost docking(w);
    QMainWindow& host = docking.host;
    auto* bar = qobject_cast<TSpectrumTitleBar*>(w.titleBarWidget());
    ASSERT_NE(bar, nullptr);
    const QFontMetrics fm(bar->lblCaption->font());
    // At 800 pixels the caption may fit on one line; at 300 it must wrap.
    for (const int width : {800, 300}) {
        SCOPED_TRACE(width);
        host.resizeDocks({&w}, {width}, Qt::Horizontal);
        w.ShowSpectrum(true, PellixHeader(), Period(Spectrum(60, 1), "2020-01-08 01:00:00/2020-01-08 01:10:00"));
        // Layout changes arrive as events, so pending events are processed before any size is
        // measured.
        QApplication::processEvents();
        QApplication::processEvents();
        const QString title = w.windowTitle();
        EXPECT_EQ(bar->lblCaption->text(), title);
        QLabel* label = bar->lblCaption;
        // The label must be at least as tall as its text needs at its width, and must take two
        // lines exactly when the title is wider than the label.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the caption is cut";
        const bool oneLine = fm.horizontalAdvance(title) <= label->width();
        EXPECT_EQ(label->height() >= 2 * fm.lineSpacing(), !oneLine);
        if (width == 300) {
            EXPECT_FALSE(oneLine);
        }
        // The close button must stay inside the title bar.
        EXPECT_LE(bar->btnClose->geometry().right(), bar->width());
    }
    // An empty period text leaves only the plain title.
    w.ShowSpectrum(false, PellixHeader(), Period(Spectrum(60, 1), ""));
    EXPECT_EQ(w.windowTitle(), "Alpha Spectrum");
}

TEST_F(SpectrumWindowTest, TitleBarButtonsFloatAndClose)
{
    TDockingHost docking(w);
    auto* bar = qobject_cast<TSpectrumTitleBar*>(w.titleBarWidget());
    ASSERT_NE(bar, nullptr);
    // Float toggles the floating state both ways; Close hides the window.
    bar->btnFloat->click();
    EXPECT_TRUE(w.isFloating());
    bar->btnFloat->click();
    EXPECT_FALSE(w.isFloating());
    bar->btnClose->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(SpectrumWindowTest, FamilyWithoutRegionsShowsBarsOnlyAndKeepsCounts)
{
    // A Pellix spectrum comes first, so the region counts hold a value that the next call must
    // keep.
    TIntegralData d = Period(Spectrum(60, 1));
    w.ShowSpectrum(false, PellixHeader(), d);
    TInstrumentHeader h = PellixHeader();
    h.DeviceFamily = 4;
    d.SamplePeriodString = "a/b";
    // Family 4 has no regions. The bars are redrawn, but the previous counts remain and no region
    // items are drawn.
    w.ShowSpectrum(true, h, d);
    EXPECT_EQ(w.windowTitle(), "Alpha Spectrum [a/b]");
    EXPECT_EQ(BarCount(w), 60);
    EXPECT_TRUE(w.gntsrsRoi().empty());
    EXPECT_EQ(w.RoiCounts(), (TRoiCounts{4, 4, 4, 4, 0}));
}

TEST_F(SpectrumWindowTest, DamagedSizeIsClampedInTheChart)
{
    // Size 1000 is clamped to 60, and the region 1..80 is limited likewise, summing 1 + … + 60 =
    // 1830.
    w.ShowSpectrum(true, Family1Header({{{1, 80}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}), Period(NumberedSpectrum(1000)));
    EXPECT_EQ(BarCount(w), 60);
    EXPECT_EQ(w.RoiCounts()[0], 60 * 61 / 2);
    // A size of -1 leaves no bars and resets the counts to zero, unlike a family without regions,
    // which keeps them.
    w.ShowSpectrum(true, PellixHeader(), Period(NumberedSpectrum(-1)));
    EXPECT_EQ(BarCount(w), 0);
    EXPECT_EQ(w.RoiCounts(), TRoiCounts{});
}

TEST_F(SpectrumWindowTest, LogScaleSwitchesTheCountAxisWithoutRedrawing)
{
    w.ShowSpectrum(true, PellixHeader(), Period(NumberedSpectrum()));
    // The first region's rectangle item, kept to check that switching scales reuses the same
    // items.
    const QCPItemRect* before = w.gntsrsRoi()[0].Rect;

    // Log scale uses a base-10 ticker and a lower bound above zero; switching back restores a
    // linear axis starting at zero.
    w.chkLogScale->click();
    EXPECT_EQ(w.chtSpectrum->yAxis->scaleType(), QCPAxis::stLogarithmic);
    auto log = w.chtSpectrum->yAxis->ticker().dynamicCast<QCPAxisTickerLog>();
    ASSERT_TRUE(log);
    EXPECT_DOUBLE_EQ(log->logBase(), 10.0);
    EXPECT_GT(w.chtSpectrum->yAxis->range().lower, 0.0);
    EXPECT_EQ(w.gntsrsRoi()[0].Rect, before);
    EXPECT_EQ(BarCount(w), 60);

    w.chkLogScale->click();
    EXPECT_EQ(w.chtSpectrum->yAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(w.gntsrsRoi()[0].Rect, before);
    EXPECT_DOUBLE_EQ(w.chtSpectrum->yAxis->range().lower, 0.0);

    // A redraw keeps the chosen scale.
    w.chkLogScale->click();
    // A redraw must keep the log scale chosen by the box.
    w.DrawSpectrum();
    EXPECT_EQ(w.chtSpectrum->yAxis->scaleType(), QCPAxis::stLogarithmic);
}

TEST_F(SpectrumWindowTest, RoiInfoHidesTheLabelsNotTheBars)
{
    w.ShowSpectrum(true, PellixHeader(), Period(Spectrum(60, 1)));
    // Unchecking the region-info box hides every label but no rectangle. A later redraw keeps the
    // labels hidden until the box is checked again.
    w.chkMarks->click();
    ASSERT_EQ(w.gntsrsRoi().size(), 4u);
    for (const auto& r : w.gntsrsRoi()) {
        EXPECT_FALSE(r.Label->visible());
        EXPECT_TRUE(r.Rect->visible());
    }
    // Redrawing with the box unchecked leaves the labels hidden.
    w.ShowSpectrum(false, PellixHeader(), Period(Spectrum(60, 3)));
    for (const auto& r : w.gntsrsRoi()) EXPECT_FALSE(r.Label->visible());
    w.chkMarks->click();
    for (const auto& r : w.gntsrsRoi()) EXPECT_TRUE(r.Label->visible());
}

TEST_F(SpectrumWindowTest, ChartRendersTheSpectrumBars)
{
    const QColor barColour = w.brsrsSpec->brush().color();
    // Before any spectrum, the chart has no pixel in the bars' colour; a full numbered spectrum
    // gives more than 500.
    const QImage empty = w.ChartPixmap().toImage();
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(PixelsOf(empty, barColour), 0);

    w.ShowSpectrum(false, PellixHeader(), Period(NumberedSpectrum()));
    const QImage full = w.ChartPixmap().toImage();
    EXPECT_GT(PixelsOf(full, barColour), 500);
}

TEST_F(SpectrumWindowTest, ImageFileNameIsStableAndEmptyOnFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    w.SetImageFolder(dir.path());
    w.ShowSpectrum(false, PellixHeader(), Period(Spectrum(60, 5)));
    // Two calls give the same path: qd_spectrum.bmp in the image folder, with the folder given as
    // its canonical path.
    const QString first = w.SpectrumImageFileName();
    const QString second = w.SpectrumImageFileName();
    EXPECT_EQ(first, second);
    EXPECT_EQ(QFileInfo(first).fileName(), "qd_spectrum.bmp");
    EXPECT_EQ(QFileInfo(first).absolutePath(), QFileInfo(dir.path()).canonicalFilePath());
    QImage img(first);
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 100);

    // The report's picture has the report's size, whatever the window's.
    EXPECT_EQ(img.size(), ChartKit::ReportSpectrumSize);
    // The shown window is shrunk to 300×200 first, yet the picture still has the report size.
    w.show();
    w.resize(300, 200);
    QCoreApplication::processEvents();
    const QImage small(w.SpectrumImageFileName());
    EXPECT_EQ(small.size(), ChartKit::ReportSpectrumSize);
    EXPECT_LT(w.chtSpectrum->axisRect()->width(), 300) << "the window keeps its own layout";

    // A folder that does not exist gives an empty name and no prompt.
    w.SetImageFolder(dir.path() + "/missing/folder");
    EXPECT_EQ(w.SpectrumImageFileName(), QString());
    EXPECT_TRUE(prompts.log.empty()) << "a failed image gives no message";

    // Without a folder of its own it writes into the process's private one.
    w.SetImageFolder(QString());
    const QString own = w.SpectrumImageFileName();
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_NE(own, first);
}

TEST_F(SpectrumWindowTest, ReportPictureOfAPeriodLeavesTheWindowsDisplay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    w.SetImageFolder(dir.path());
    w.ShowSpectrum(false, PellixHeader(), Period(Spectrum(60, 5), "the cursor's record"));
    const QColor barColour = w.brsrsSpec->brush().color();
    // The total of the periods: a spectrum with ten times the counts.
    const QString name = w.SpectrumImageFileName(PellixHeader(), Period(Spectrum(60, 50), "total"));
    const QImage report(name);
    ASSERT_FALSE(report.isNull());
    EXPECT_EQ(report.size(), ChartKit::ReportSpectrumSize);
    EXPECT_GT(PixelsOf(report, barColour), 500);
    // The window still shows the cursor's record: its period text, 4 × 5 region counts and a first
    // bar of 5.
    EXPECT_EQ(w.SpectrumData().SamplePeriodString, "the cursor's record");
    EXPECT_EQ(w.RoiCounts()[0], 4 * 5);
    EXPECT_DOUBLE_EQ(w.brsrsSpec->data()->at(0)->value, 5.0);
}

TEST_F(SpectrumWindowTest, LogScaleBarsEndAtTheirCounts)
{
    TWearixSpectrum s = Spectrum(40, 0);
    // Counts 1, 10, 100 and 2 on channels 3, 5, 7 and 9. Levels 30..38 keep every region away from
    // these channels.
    const std::vector<std::pair<int, int>> bars{{3, 1}, {5, 10}, {7, 100}, {9, 2}};
    for (auto [channel, count] : bars) s.Channels[std::size_t(channel - 1)] = count;
    w.resize(TSpectrumWindow::DesignedWidth, TSpectrumWindow::DesignedHeight);
    w.show();
    w.ShowSpectrum(false, PellixHeader({30, 32, 34, 36, 38}), Period(s));
    w.chkLogScale->click();
    // The pixmap is read only after two replots following the switch to log scale.
    w.chtSpectrum->replot();
    w.chtSpectrum->replot();
    const QImage img = w.ChartPixmap().toImage();
    const QColor fill = w.brsrsSpec->brush().color();
    const QColor edge = w.brsrsSpec->pen().color();
    // Starting from the last row inside the plot, walk up while the pixel has the bar's fill or
    // edge colour. The first other pixel marks the bar's top, which must lie within two pixels of
    // the count on the log axis.
    const int bottom = w.chtSpectrum->axisRect()->bottom() - 1;
    for (auto [channel, count] : bars) {
        SCOPED_TRACE(count);
        const int x = int(w.chtSpectrum->xAxis->coordToPixel(channel));
        int top = bottom;
        while (top > 0 && (img.pixelColor(x, top - 1) == fill || img.pixelColor(x, top - 1) == edge)) --top;
        EXPECT_NEAR(top, w.chtSpectrum->yAxis->coordToPixel(count), 2.0);
    }
}

TEST_F(SpectrumWindowTest, CountAxisTitleIsNeverCut)
{
    // A longer translation ("Imp.") than the tick labels are wide.
    Localizer localizer;
    // The language catalogue is loaded from the build's binary folder.
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    w.resize(TSpectrumWindow::DesignedWidth, TSpectrumWindow::DesignedHeight);
    w.show();
    w.ShowSpectrum(false, PellixHeader(), Period(Spectrum(60, 3)));
    for (const char* language : {"en", "de"}) {
        localizer.SetCultureIndex(localizer.IndexOfCulture(QString::fromLatin1(language)));
        QCoreApplication::processEvents();
        w.chtSpectrum->replot();
        QCPItemText* title = nullptr;
        // The count-axis title is found among the chart's text items by its current, translated
        // text.
        for (int i = 0; i < w.chtSpectrum->itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(w.chtSpectrum->item(i)); t && t->text() == w.CountAxisTitle())
                title = t;
        ASSERT_NE(title, nullptr) << language;
        // Its box must start inside the chart and end above the plot area, in English and in
        // German alike.
        const QRectF box(title->topLeft->pixelPosition(), title->bottomRight->pixelPosition());
        EXPECT_GE(box.left(), 0) << language;
        EXPECT_GE(box.top(), 0) << language;
        EXPECT_LE(box.bottom(), w.chtSpectrum->axisRect()->top()) << language;
    }
    EXPECT_EQ(w.CountAxisTitle(), "Imp.");
    // Back to culture 0, whose English texts the other tests expect.
    localizer.SetCultureIndex(0);
}

TEST_F(SpectrumWindowTest, SavedPdfKeepsTheTextAtScreenSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    w.resize(TSpectrumWindow::DesignedWidth, TSpectrumWindow::DesignedHeight);
    w.show();
    w.ShowSpectrum(false, PellixHeader(), Period(NumberedSpectrum()));
    QCoreApplication::processEvents();
    const QString pdfName = w.SaveChartTo(dir.filePath("spectrum.pdf"));
    ASSERT_FALSE(pdfName.isEmpty());
    const TPdfText pdf = ReadPdfWords(pdfName);
    ASSERT_TRUE(pdf.Ok) << "pdftotext (poppler-utils) is needed";
    // The chart fills the page's width or height: points per screen pixel.
    const QSize chart = w.chtSpectrum->size();
    // Points per screen pixel: the smaller of the two page-to-chart ratios.
    const double scale = std::min(pdf.PageSize.width() / chart.width(), pdf.PageSize.height() / chart.height());
    const double screenLine = QFontMetricsF(w.chtSpectrum->xAxis->labelFont()).height();
    for (const char* word : {"ROI", "cts", "Po-218", "keV"}) {
        SCOPED_TRACE(word);
        const auto found = pdf.Find(QString::fromUtf8(word));
        ASSERT_FALSE(found.empty());
        // Each word's height, scaled back to screen pixels, must lie between half and one and a
        // half of the axis font's line height.
        EXPECT_LT(found.front().Box.height() / scale, 1.5 * screenLine);
        EXPECT_GT(found.front().Box.height() / scale, 0.5 * screenLine);
    }
}

TEST_F(SpectrumWindowTest, SaveChartAsksForTheNameAndReportsFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TInstrumentHeader header = PellixHeader();
    header.DeviceType = 4;
    header.DeviceNumber = 4711;
    w.ShowSpectrum(false, header, Period(Spectrum(60, 5), "2024-03-01 10:00:00/2024-03-02 09:50:00"));

    // An empty file answer makes SaveChart return false after logging exactly one save prompt.
    prompts.fileAnswers = {QString()};
    EXPECT_FALSE(w.SaveChart());
    ASSERT_EQ(prompts.log.size(), 1u);
    EXPECT_EQ(prompts.log[0].kind, PromptLogEntry::SaveFile);
    EXPECT_EQ(prompts.log[0].caption, "Save Chart");
    // A file name in the pictures folder, not the folder as a name, named
    // like the chart's pictures and the data files: instrument and times.
    EXPECT_EQ(QFileInfo(prompts.log[0].dir).fileName(), "spectrum--QTX4711--20240301T1000--20240302T0950.bmp");
    EXPECT_EQ(QFileInfo(prompts.log[0].dir).absolutePath(), ChartKit::PicturesFolder());

    // Without an extension the chosen filter's is added: PNG chosen, PNG written.
    prompts.fileAnswers = {dir.filePath("picked")};
    prompts.filterAnswers = {1};
    EXPECT_TRUE(w.SaveChart());
    EXPECT_EQ(QImageReader(dir.filePath("picked.png")).format(), "png");

    // Four answers for four calls. The extensionless name is written as chart.bmp, then come a PNG
    // and a PDF over 500 bytes. The last path lies in a missing folder and must fail with an error
    // message naming chart.png.
    prompts.fileAnswers = {dir.filePath("chart"), dir.filePath("chart.png"), dir.filePath("chart.pdf"),
                           dir.filePath("no/such/folder/chart.png")};
    EXPECT_TRUE(w.SaveChart());
    EXPECT_FALSE(QImage(dir.filePath("chart.bmp")).isNull());
    EXPECT_TRUE(w.SaveChart());
    EXPECT_FALSE(QImage(dir.filePath("chart.png")).isNull());
    EXPECT_TRUE(w.SaveChart());
    EXPECT_GT(QFileInfo(dir.filePath("chart.pdf")).size(), 500);
    EXPECT_FALSE(w.SaveChart());
    ASSERT_FALSE(prompts.log.empty());
    EXPECT_EQ(prompts.log.back().kind, PromptLogEntry::Message);
    EXPECT_EQ(prompts.log.back().type, TMsgDlgType::mtError);
    EXPECT_TRUE(prompts.log.back().text.contains("chart.png"));
}

TEST_F(SpectrumWindowTest, CloseHidesAndTellsTheHost)
{
    RecordingHost host;
    w.SetDockHost(&host);
    // Closing hides the window and tells the host once, through PanelDockAutoSize with closing
    // set.
    w.ShowSpectrum(true, PellixHeader(), Period(Spectrum(60, 1)));
    ASSERT_TRUE(w.isVisible());
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].what, "autosize");
    EXPECT_TRUE(host.calls[0].closing);
    // Still usable after closing: it was hidden, not freed.
    w.ShowSpectrum(true, PellixHeader(), Period(Spectrum(60, 2)));
    EXPECT_TRUE(w.isVisible());
}

TEST(SpectrumWindowDock, DockingAndUndockingTellTheHost)
{
    FakePrompts prompts;
    QMainWindow main;
    auto* w = new TSpectrumWindow(&main);
    RecordingHost host;
    w->SetDockHost(&host);
    main.addDockWidget(Qt::RightDockWidgetArea, w);
    main.show();
    // Calls made while docking at start are dropped. Floating then yields open followed by close,
    // and docking back adds two more.
    host.calls.clear();
    w->setFloating(true);
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].what, "open");
    EXPECT_EQ(host.calls[1].what, "close");
    w->setFloating(false);
    EXPECT_EQ(host.calls.size(), 4u);
}

// A title-bar drag of the floating window: the first move opens the dock,
// each move tells where the mouse is, the release offers the drop and ends
// the move; a drop the host takes docks the window.
TEST(SpectrumWindowDock, TitleBarDragOpensDropsAndCloses)
{
    FakePrompts prompts;
    QMainWindow main;
    auto* w = new TSpectrumWindow(&main);
    RecordingHost host;
    w->SetDockHost(&host);
    main.addDockWidget(Qt::RightDockWidgetArea, w);
    main.show();
    w->setFloating(true);
    host.calls.clear();
    host.dropArea = QRect(0, 0, 100, 100);

    // Two moves, at 300,300 and 310,300: the first also opens the dock, and both report a move.
    w->DockDragMoved(QPoint(300, 300));
    w->DockDragMoved(QPoint(310, 300));
    EXPECT_TRUE(w->DockDragging());
    // The release lies outside the host's 100×100 drop area, so the drop is refused and the window
    // stays floating.
    w->DockDragEnded(QPoint(310, 300));
    EXPECT_EQ(host.sequence(), "open move move drop close");
    EXPECT_TRUE(w->isFloating());
    EXPECT_FALSE(w->DockDragging());
    // A release without a drag reports nothing.
    host.calls.clear();
    w->DockDragEnded(QPoint(10, 10));
    EXPECT_TRUE(host.calls.empty());

    // Dropped on the host's panel: docked; docking tells both ends at once
    // and the drag's own end follows.
    w->DockDragMoved(QPoint(50, 50));
    w->DockDragEnded(QPoint(50, 50));
    EXPECT_FALSE(w->isFloating());
    EXPECT_EQ(host.sequence(), "open move drop open close close");
}

TEST(SpectrumWindowShared, ShowsTheDataSetsHeaderAndItsTotal)
{
    FakePrompts prompts;
    TSharedData data;
    TMeasurementData m;
    m.Header = PellixHeader();
    data.SetMeasurementData(m);
    TSpectrumWindow w;
    // No periods yet: an empty total, but the header is the data set's.
    w.ShowSpectrum(false, data);
    EXPECT_EQ(w.SpectrumHeader(), PellixHeader());
    EXPECT_EQ(BarCount(w), 0);
    EXPECT_EQ(w.RoiCounts(), TRoiCounts{});
}

TEST_F(SpectrumWindowTest, LanguageSwitchRetranslatesCaptionAxesAndLabels)
{
    Localizer localizer;
    ASSERT_TRUE(localizer.LoadCatalogue(QStringLiteral(CVX_BIN_DIR "/Corvantilex_Languages.i18n")));
    const int de = localizer.IndexOfCulture("de");
    ASSERT_GT(de, 0);
    w.ShowSpectrum(true, PellixHeader(), Period(Spectrum(60, 1), "a/b"));
    localizer.SetCultureIndex(de);
    QCoreApplication::processEvents();  // the application posts the change to each window
    EXPECT_EQ(w.windowTitle(), "Alpha-Spektrum [a/b]");
    EXPECT_EQ(w.chkLogScale->text(), "log. Skala");
    EXPECT_EQ(w.chtSpectrum->xAxis->label(), "ROI-Kanäle (Offset 7)");
    // The count unit in region labels is translated too.
    EXPECT_EQ(w.gntsrsRoi()[0].Label->text(), "Po-218\n6002 keV\n4 Imp.");
    localizer.SetCultureIndex(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), "Alpha Spectrum [a/b]");
    EXPECT_EQ(w.gntsrsRoi()[0].Label->text(), "Po-218\n6002 keV\n4 cts");
}

TEST_F(SpectrumWindowTest, EditedChartStyleLastsAcrossRedraws)
{
    TSpectrumChartStyle style;
    style.BarColour = QColor(10, 200, 30);
    style.RegionColour = QColor(90, 0, 140);
    style.GridLines = false;
    style.BarWidthPercent = 500;  // more than a channel: limited to one
    w.ApplyChartStyle(style);
    // Stored already clamped to 100 percent, which gives a bar width of 1.0 channel.
    EXPECT_EQ(w.ChartStyle().BarWidthPercent, 100);
    w.ShowSpectrum(true, PellixHeader(), Period(NumberedSpectrum()));
    EXPECT_EQ(w.brsrsSpec->brush().color(), QColor(10, 200, 30));
    EXPECT_DOUBLE_EQ(w.brsrsSpec->width(), 1.0);
    EXPECT_FALSE(w.chtSpectrum->xAxis->grid()->visible());
    ASSERT_FALSE(w.gntsrsRoi().empty());
    EXPECT_EQ(w.gntsrsRoi()[0].Rect->pen().color(), QColor(90, 0, 140));
    // The style survives ShowSpectrum's redraw: bar and region colours, the hidden grid and the
    // bar width.
    EXPECT_GT(PixelsOf(w.ChartPixmap().toImage(), QColor(10, 200, 30)), 500);
}

TEST_F(SpectrumWindowTest, RegionsAndLabelsStandAboveTheHighestBarOnBothScales)
{
    // A Wearix spectrum with narrow neighbouring regions and one tall peak.
    TInstrumentHeader h{};
    h.DeviceFamily = 1;
    const int limits[5][2] = {{14, 18}, {19, 24}, {25, 28}, {29, 36}, {44, 52}};
    for (int k = 0; k < 5; ++k) h.ROILimits[std::size_t(k)] = TROILimits{Byte(limits[k][0]), Byte(limits[k][1])};
    TIntegralData d{};
    d.SumSpectrum.Size = 60;
    // Index 30, channel 31, holds 420 counts; all other channels hold 20.
    for (int c = 0; c < 60; ++c) d.SumSpectrum.Channels[std::size_t(c)] = c == 30 ? 420 : 20;
    w.resize(TSpectrumWindow::DesignedWidth, TSpectrumWindow::DesignedHeight);
    w.ShowSpectrum(true, h, d);
    for (const bool log : {false, true}) {
        SCOPED_TRACE(log);
        if (log) w.chkLogScale->click();
        w.chtSpectrum->replot();
        w.chtSpectrum->replot();
        // On linear and log scales alike, every region rectangle and label must end above the
        // peak's top. Every label must also stay below the plot's top edge and overlap no other
        // label.
        const double peakTop = w.chtSpectrum->yAxis->coordToPixel(420);
        const QRect plot = w.chtSpectrum->axisRect()->rect();
        std::vector<QRectF> labels;
        for (const TRegionBarItem& r : w.gntsrsRoi()) {
            EXPECT_LT(r.Rect->bottomRight->pixelPosition().y(), peakTop);
            const QRectF label(r.Label->topLeft->pixelPosition(), r.Label->bottomRight->pixelPosition());
            EXPECT_LT(label.bottom(), peakTop);
            EXPECT_GE(label.top(), plot.top());  // never cut at the top
            for (const QRectF& other : labels) EXPECT_FALSE(label.intersects(other));
            labels.push_back(label);
        }
        EXPECT_EQ(labels.size(), 5u);
    }
}

TEST_F(SpectrumWindowTest, RegionLabelsAtTheEdgesStayWholeInsideThePlot)
{
    // A Wearix whose first region starts at channel 1 and whose Po-212
    // region ends at the last channel: their labels, wider than the
    // regions, move inward instead of being cut by the plot's edges.
    TInstrumentHeader h{};
    h.DeviceFamily = 1;
    // Regions 1..2 and 59..60 touch the plot's edges; both window sizes are tried.
    const int limits[5][2] = {{1, 2}, {14, 20}, {25, 30}, {36, 44}, {59, 60}};
    for (int k = 0; k < 5; ++k) h.ROILimits[std::size_t(k)] = TROILimits{Byte(limits[k][0]), Byte(limits[k][1])};
    TIntegralData d{};
    d.SumSpectrum.Size = 60;
    // Counts rise with the channel, from 50 to 109.
    for (int c = 0; c < 60; ++c) d.SumSpectrum.Channels[std::size_t(c)] = 50 + c;
    for (const QSize size : {QSize(TSpectrumWindow::DesignedWidth, TSpectrumWindow::DesignedHeight), QSize(420, 380)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        w.ShowSpectrum(true, h, d);
        w.chtSpectrum->replot();
        w.chtSpectrum->replot();
        const QRect plot = w.chtSpectrum->axisRect()->rect();
        ASSERT_EQ(w.gntsrsRoi().size(), 5u);
        for (const TRegionBarItem& r : w.gntsrsRoi()) {
            SCOPED_TRACE(r.Label->text().toStdString());
            const QRectF label(r.Label->topLeft->pixelPosition(), r.Label->bottomRight->pixelPosition());
            // Each label must lie within the plot, allowing one pixel at the right edge.
            EXPECT_GE(label.left(), plot.left());
            EXPECT_LE(label.right(), plot.right() + 1);
        }
        // The label of the last region still names its energy.
        EXPECT_TRUE(w.gntsrsRoi().back().Label->text().contains("8785 keV"));
    }
}
