// The chart-helper layer on a bare plot: moving average with gaps, bands
// and error bars thinned to the plot width, the check-box legend and the
// zoom history.

#include "ChartKit.h"

#include "PdfWords.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using ChartKit::CentredMovingAverage;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> Rounded(const std::vector<double>& v)
{
    std::vector<double> r;
    for (double x : v) r.push_back(std::isnan(x) ? -999 : std::round(x * 1000) / 1000);
    return r;
}

TEST(ChartKitAverage, CentredWindowsCutAtTheEndsAndGapsLeftOut)
{
    struct Case {
        const char* what;
        std::vector<double> y;
        int period;
        std::vector<double> expected;  // -999 stands for a gap
    };
    const std::vector<Case> cases = {
        {"period 1 is the values", {1, 2, 3}, 1, {1, 2, 3}},
        {"period 3", {1, 2, 3, 4, 5}, 3, {1.5, 2, 3, 4, 4.5}},
        {"period 2 takes the point and the one before", {2, 4, 6}, 2, {2, 3, 5}},
        {"no value (-1) is neither drawn nor averaged", {1, -1, 3, 5}, 3, {1, -999, 4, 4}},
        {"a gap point stays a gap", {1, NaN, 3}, 3, {1, -999, 3}},
        {"empty", {}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Rounded(CentredMovingAverage(c.y, c.period)), c.expected);
    }
}

class ChartKitPlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        plot.resize(800, 400);
        plot.xAxis->setRange(0, 1000);
        plot.yAxis->setRange(0, 100);
        plot.show();
    }
    QCustomPlot plot;
};

TEST_F(ChartKitPlot, BandsStayBoundedByThePlotWidth)
{
    // 100,000 alternating full-height steps: at most one shape per pixel pair.
    std::vector<double> keys, values;
    for (int i = 0; i <= 100000; ++i) {
        keys.push_back(i / 100.0);
        values.push_back(i % 2 ? ChartKit::FullHeight : 0.0);
    }
    auto* bands = new ChartKit::TStepBands(plot.xAxis, plot.yAxis);
    bands->SetSource(&keys, &values, {});
    bands->setBrush(Qt::gray);
    plot.replot();
    EXPECT_GE(bands->LastShapeCount(), 1);
    EXPECT_LE(bands->LastShapeCount(), plot.axisRect()->width() / 2 + 1);

    // Two separate runs far apart stay two shapes.
    std::vector<double> k2{100, 200, 300, 600, 700, 800};
    std::vector<double> v2{50, 0, 0, ChartKit::FullHeight, 0, 0};
    bands->SetSource(&k2, &v2, {});
    plot.replot();
    EXPECT_EQ(bands->LastShapeCount(), 2);

    // On a log axis a band from 0 stays visible.
    plot.yAxis->setScaleType(QCPAxis::stLogarithmic);
    plot.yAxis->setRange(1, 1000);
    plot.replot();
    EXPECT_EQ(bands->LastShapeCount(), 2);
}

TEST_F(ChartKitPlot, BandsStayDrawableZoomedFarIn)
{
    // Zoomed in far enough (a few right-button zooms of a few pixels each),
    // the step that begins before the visible range starts billions of
    // pixels off the plot: it is still one band over the whole width.
    std::vector<double> keys{0, 600, 1200, 1800};
    std::vector<double> values{ChartKit::FullHeight, 0, 50, 0};
    auto* bands = new ChartKit::TStepBands(plot.xAxis, plot.yAxis);
    bands->SetSource(&keys, &values, {});
    bands->setBrush(Qt::gray);
    struct Case {
        const char* what;
        double from, to;
        int shapes;
    };
    const Case cases[] = {
        {"inside the first step", 300, 300 + 1e-6, 1},
        {"inside the third step", 1500 - 1e-7, 1500, 1},
        {"zoomed far out: the whole set in one column", -1e12, 1e12, 1},
        {"a step ending just inside, the next far beyond", 600 - 1e-6, 600 + 1e-9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plot.xAxis->setRange(c.from, c.to);
        plot.replot();
        EXPECT_EQ(bands->LastShapeCount(), c.shapes);
    }
}

TEST_F(ChartKitPlot, ErrorBarsThinnedToPixelColumns)
{
    std::vector<double> keys, values, errors;
    for (int i = 0; i < 65535; ++i) {
        keys.push_back(i * 1000.0 / 65535);
        values.push_back(50);
        errors.push_back(i % 3 == 0 ? -1 : 5);  // negative: no bar
    }
    auto* bars = new ChartKit::TThinErrorBars(plot.xAxis, plot.yAxis);
    bars->SetSource(&keys, &values, &errors, {});
    plot.replot();
    EXPECT_GT(bars->LastBarCount(), plot.axisRect()->width() / 2);
    EXPECT_LE(bars->LastBarCount(), plot.axisRect()->width() + 2);
    // Zoomed in, every bar is its own.
    plot.xAxis->setRange(0, 1000.0 * 30 / 65535);
    plot.replot();
    EXPECT_EQ(bars->LastBarCount(), 20);
}

TEST_F(ChartKitPlot, LegendCheckBoxSwitchesThePlottable)
{
    auto* g = new ChartKit::TChartGraph(plot.xAxis, plot.yAxis);
    g->setData(QVector<double>{0, 500, 1000}, QVector<double>{10, 60, 20});
    ChartKit::TChartLegend legend(&plot);
    plot.legend->setVisible(true);
    int toggled = 0;
    legend.SetToggled([&](QCPAbstractPlottable* p) {
        EXPECT_EQ(p, g);
        ++toggled;
    });
    ChartKit::TCheckLegendItem* item = legend.Add(g, QStringLiteral("Radon"));
    EXPECT_TRUE(legend.Has(g));
    plot.replot();
    const QPointF at = item->rect().center();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, plot.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&plot, &e);
    }
    EXPECT_EQ(toggled, 1);
    EXPECT_FALSE(g->visible());
    legend.Clear();
    EXPECT_FALSE(legend.Has(g));
}

// One record gives every series one labelled point at the same time, often
// at about the same height: no label may hide another, and all stay inside
// the plot, also at its top and bottom edges.
TEST_F(ChartKitPlot, PointLabelsNeverCoverEachOther)
{
    struct Case {
        const char* name;
        std::vector<double> values;  // one graph each, one point at key 1000
    };
    const Case cases[] = {
        {"the same value", {50, 50, 50}},
        {"close values", {50, 51, 53, 49}},
        {"at the top", {100, 99, 98}},
        {"at the bottom", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plot.clearPlottables();
        std::vector<ChartKit::TChartGraph*> graphs;
        for (double v : c.values) {
            auto* g = new ChartKit::TChartGraph(plot.xAxis, plot.yAxis);
            g->setData(QVector<double>{1000}, QVector<double>{v});
            g->SetMarks({{1000, v, QString::number(v, 'f', 1)}});
            graphs.push_back(g);
        }
        // A hidden graph's label is not drawn and takes no room.
        auto* hidden = new ChartKit::TChartGraph(plot.xAxis, plot.yAxis);
        hidden->SetMarks({{1000, c.values.front(), QStringLiteral("hidden")}});
        hidden->setVisible(false);
        plot.replot();
        std::vector<QRectF> drawn;
        for (auto* g : graphs) {
            ASSERT_EQ(g->DrawnMarkRects().size(), 1u);
            drawn.push_back(g->DrawnMarkRects()[0]);
        }
        const QRectF area = plot.axisRect()->rect();
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_TRUE(area.contains(drawn[i])) << i;
            for (std::size_t j = i + 1; j < drawn.size(); ++j) EXPECT_FALSE(drawn[i].intersects(drawn[j])) << i << " " << j;
        }
    }
    // One graph's own labels of points close together, too.
    plot.clearPlottables();
    auto* g = new ChartKit::TChartGraph(plot.xAxis, plot.yAxis);
    g->setData(QVector<double>{500, 501}, QVector<double>{40, 41});
    g->SetMarks({{500, 40, QStringLiteral("40.0")}, {501, 41, QStringLiteral("41.0")}});
    plot.replot();
    ASSERT_EQ(g->DrawnMarkRects().size(), 2u);
    EXPECT_FALSE(g->DrawnMarkRects()[0].intersects(g->DrawnMarkRects()[1]));
}

TEST_F(ChartKitPlot, ZoomHistory)
{
    ChartKit::TChartZoom zoom(&plot, plot.xAxis);
    zoom.ZoomTo(100, 200);
    zoom.ZoomTo(150, 160);
    zoom.ZoomTo(5, 5);  // empty: ignored
    EXPECT_EQ(zoom.HistoryDepth(), 2);
    EXPECT_TRUE(zoom.Undo());
    EXPECT_EQ(plot.xAxis->range(), QCPRange(100, 200));
    EXPECT_TRUE(zoom.Undo());
    EXPECT_EQ(plot.xAxis->range(), QCPRange(0, 1000));
    EXPECT_FALSE(zoom.Undo());
}

// A chart as a user prints it: labels, legend, a series switched off.
class ChartKitDocument : public ChartKitPlot {
protected:
    void SetUp() override
    {
        ChartKitPlot::SetUp();
        plot.xAxis->setLabel(QStringLiteral("Datum"));
        plot.yAxis->setLabel(QStringLiteral("Radon [Bq/m³]"));
        legend = std::make_unique<ChartKit::TChartLegend>(&plot);
        shown = new ChartKit::TChartGraph(plot.xAxis, plot.yAxis);
        shown->setData(QVector<double>{0, 500, 1000}, QVector<double>{10, 60, 20});
        shown->SetMarks({{1000, 20, QStringLiteral("Endwert")}});
        hidden = new ChartKit::TChartGraph(plot.xAxis, plot.yAxis);
        hidden->setData(QVector<double>{0, 1000}, QVector<double>{30, 30});
        hidden->setVisible(false);
        plot.legend->setVisible(true);
        legend->Add(shown, QStringLiteral("Radonwert"));
        legend->Add(hidden, QStringLiteral("Ausgeblendet"));
        plot.replot();
    }
    ChartKit::TChartGraph* shown = nullptr;
    ChartKit::TChartGraph* hidden = nullptr;
    std::unique_ptr<ChartKit::TChartLegend> legend;
};

TEST_F(ChartKitDocument, PrintedTextKeepsItsScreenSizeRelativeToTheChart)
{
    // A print preview's printer: 1200 dots an inch, where a point-size font
    // would come out 12 times larger than the chart around it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("chart.pdf"));
    printer.setPageOrientation(QPageLayout::Landscape);
    ChartKit::PrintChart(&plot, QSize(800, 400), printer);
    const QRectF paint = printer.pageLayout().paintRect(QPageLayout::Point);

    const TPdfText pdf = ReadPdfWords(dir.filePath("chart.pdf"));
    ASSERT_TRUE(pdf.Ok) << "pdftotext (poppler-utils) is needed";
    // Points on paper per pixel of the chart on screen.
    const double scale = std::min(paint.width() / 800.0, paint.height() / 400.0);
    const double screenLine = QFontMetricsF(plot.xAxis->tickLabelFont()).height();
    // Horizontal words and the upright title of the value axis (its box is
    // as wide as a line is high).
    // The label of a marked point too.
    for (const char* label : {"Datum", "Radon", "Radonwert", "400", "60", "Endwert"}) {
        SCOPED_TRACE(label);
        const auto found = pdf.Find(QString::fromUtf8(label));
        ASSERT_FALSE(found.empty());
        const QRectF box = found.front().Box;
        const double onScreen = std::min(box.height(), box.width()) / scale;
        EXPECT_GT(onScreen, 0.6 * screenLine);
        EXPECT_LT(onScreen, 1.4 * screenLine);
    }
    EXPECT_TRUE(pdf.Find(QStringLiteral("Ausgeblendet")).empty()) << "a series switched off is not in the legend";
    const auto overlaps = pdf.Overlaps();
    EXPECT_TRUE(overlaps.empty()) << overlaps.front().toStdString();

    // The chart on screen is as it was: its legend keeps every entry.
    EXPECT_EQ(plot.legend->itemCount(), 2);
    EXPECT_EQ(plot.xAxis->tickLabelFont(), QFont());
    EXPECT_TRUE(ChartKit::TPlainLegend::CheckBoxesShown(&plot));
}

// What Chart > Print preview shows and prints: the preview dialog of the
// chart, its page printed to a PDF from the dialog. The chart frame fits
// its legend to the plot while the chart is laid out, in point sizes, as
// it does on screen; the page still shows every word at its screen size.
TEST_F(ChartKitDocument, PreviewPageShowsTheLegendAtScreenSizeInBothLanguages)
{
    QObject::connect(&plot, &QCustomPlot::afterLayout, &plot, [this] {
        QFont fitted;
        fitted.setPointSizeF(9);
        plot.legend->setFont(fitted);
    });
    QWidget owner;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* language;
        const char* radon;
        const char* bars;
    } languages[] = {{"en", "Radon (slow)", "Error Bars"}, {"de", "Radon (langsam)", "Fehlerbalken"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        legend->Clear();
        auto* bars = new ChartKit::TChartGraph(plot.xAxis, plot.yAxis);
        bars->setData(QVector<double>{0, 1000}, QVector<double>{40, 50});
        legend->Add(shown, QString::fromUtf8(l.radon));
        legend->Add(bars, QString::fromUtf8(l.bars));
        plot.replot();

        const QString pdfName = dir.filePath(QStringLiteral("preview-%1.pdf").arg(QLatin1String(l.language)));
        int pages = -1;
        QTimer::singleShot(0, &owner, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dlg = qobject_cast<QPrintPreviewDialog*>(w);
                if (!dlg || !dlg->isVisible()) continue;
                auto* preview = dlg->findChild<QPrintPreviewWidget*>();
                if (preview) {
                    pages = preview->pageCount();
                    dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
                    dlg->printer()->setOutputFileName(pdfName);
                    preview->print();
                }
                dlg->reject();
            }
        });
        ChartKit::PreviewChart(&plot, QSize(800, 400), &owner, QStringLiteral("Print preview Chart"));
        EXPECT_EQ(pages, 1);

        const TPdfText pdf = ReadPdfWords(pdfName);
        ASSERT_TRUE(pdf.Ok) << "pdftotext (poppler-utils) is needed";
        const QRectF paint = QRectF(QPointF(0, 0), pdf.PageSize);
        const double scale = std::min(paint.width() / 800.0, paint.height() / 400.0);
        const double screenLine = QFontMetricsF(plot.xAxis->tickLabelFont()).height();
        // Every word of the legend entries, and the axes around them.
        QStringList words = QString::fromUtf8(l.radon).split(QLatin1Char(' ')) +
                            QString::fromUtf8(l.bars).split(QLatin1Char(' '));
        words << QStringLiteral("Datum") << QStringLiteral("400");
        for (const QString& word : words) {
            SCOPED_TRACE(word.toStdString());
            const auto found = pdf.Find(word);
            ASSERT_FALSE(found.empty());
            for (const TPdfWord& w : found) {
                // The value axis's title stands upright: its line height is its width.
                const double onScreen = std::min(w.Box.height(), w.Box.width()) / scale;
                EXPECT_GT(onScreen, 0.6 * screenLine);
                EXPECT_LT(onScreen, 1.6 * screenLine);
                EXPECT_TRUE(paint.contains(w.Box));
            }
        }
        const auto overlaps = pdf.Overlaps();
        EXPECT_TRUE(overlaps.empty()) << overlaps.front().toStdString();
    }
    // The screen's legend is the owner's again.
    EXPECT_TRUE(ChartKit::TPlainLegend::CheckBoxesShown(&plot));
    EXPECT_EQ(plot.legend->font().pointSizeF(), 9);
}

TEST_F(ChartKitDocument, RenderedAtAGivenSizeWhateverTheWidgetSize)
{
    plot.resize(300, 200);
    plot.replot();
    QSize laidOut;
    const QPixmap image = ChartKit::RenderChart(&plot, QSize(900, 500), [&] { laidOut = plot.axisRect()->outerRect().size(); });
    EXPECT_EQ(image.size(), QSize(900, 500));
    EXPECT_GT(laidOut.width(), 700) << "the owner's pixel placements see the document's layout";
    EXPECT_LE(plot.axisRect()->outerRect().width(), 300) << "the widget is laid out for its own size again";
    EXPECT_EQ(plot.legend->itemCount(), 2);
}

// The save dialogs of chart pictures open in the pictures folder, else in
// the data folder, else at home: never in the program's working folder,
// where the dialog lands when it is handed a folder that does not exist.
TEST(ChartKitImages, PicturesAreProposedInAFolderThatExists)
{
    QTemporaryDir home, data;
    ASSERT_TRUE(home.isValid() && data.isValid());
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");  // no user-dirs file: the pictures folder is ~/Pictures
    const QString pictures = QDir(home.path()).filePath(QStringLiteral("Pictures"));
    QString dataFolder = data.path();
    ChartKit::SetDataFolderSource([&] { return dataFolder; });

    EXPECT_EQ(ChartKit::PicturesFolder(), QDir::cleanPath(data.path())) << "no pictures folder";
    dataFolder = data.filePath(QStringLiteral("not-there"));
    EXPECT_EQ(ChartKit::PicturesFolder(), QDir::homePath()) << "nor a data folder";
    ASSERT_TRUE(QDir().mkpath(pictures));
    EXPECT_EQ(ChartKit::PicturesFolder(), pictures);
    EXPECT_EQ(ChartKit::PicturesFilePath(QStringLiteral("a.png")), QDir(pictures).filePath(QStringLiteral("a.png")));

    ChartKit::SetDataFolderSource({});
    qputenv("HOME", oldHome);
    if (!oldConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(ChartKitImages, PictureNamesCarryInstrumentAndTimes)
{
    TInstrumentHeader h{};
    h.DeviceFamily = 2;
    h.DeviceType = 4;
    h.DeviceNumber = 815;
    const QString from = QStringLiteral("20240301T1000"), to = QStringLiteral("20240302T0950");
    EXPECT_EQ(ChartKit::PictureBaseName(QStringLiteral("spectrum"), h, from, to),
              QStringLiteral("spectrum--QTX815--20240301T1000--20240302T0950"));
    EXPECT_EQ(ChartKit::PictureBaseName(QStringLiteral("chart"), TInstrumentHeader{}, from, QString()),
              QStringLiteral("chart--20240301T1000"));
    EXPECT_EQ(ChartKit::PictureBaseName(QStringLiteral("a/b"), TInstrumentHeader{}, QStringLiteral("x:y"), {}),
              QStringLiteral("a_b--x_y"));
}

TEST(ChartKitImages, FormatByExtension)
{
    EXPECT_EQ(ChartKit::ImageFormatOf(QStringLiteral("a.PNG")), QStringLiteral("PNG"));
    EXPECT_EQ(ChartKit::ImageFormatOf(QStringLiteral("a.bmp")), QStringLiteral("BMP"));
    EXPECT_EQ(ChartKit::ImageFormatOf(QStringLiteral("a.txt")), QString());
    EXPECT_FALSE(ChartKit::WriteImage(QPixmap(), QStringLiteral("/nonexistent/x.png"), "PNG"));
}

}  // namespace

TEST(ChartKitCurve, PassesThroughEveryPointAndBendsBetweenThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVector<QPointF> points{{0, 0}, {10, 10}, {20, 0}, {nan, nan}, {30, 5}, {40, 5}};
    const QPainterPath path = ChartKit::CurveThrough(points);
    // Two pieces: the gap point breaks the curve.
    const QList<QPolygonF> pieces = path.toSubpathPolygons();
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].front(), QPointF(0, 0));
    EXPECT_EQ(pieces[0].back(), QPointF(20, 0));
    EXPECT_TRUE(pieces[0].contains(QPointF(10, 10)));
    EXPECT_EQ(pieces[1].front(), QPointF(30, 5));
    EXPECT_EQ(pieces[1].back(), QPointF(40, 5));
    // Halfway up the first step the curve is above the straight line: it
    // rounds over the peak instead of turning at it.
    double yAt5 = 0;
    double best = 1e9;
    for (const QPointF& p : pieces[0])
        if (std::fabs(p.x() - 5) < best) {
            best = std::fabs(p.x() - 5);
            yAt5 = p.y();
        }
    EXPECT_GT(yAt5, 5.2);
    // A single point draws nothing beyond its start.
    EXPECT_TRUE(ChartKit::CurveThrough({{1, 1}}).toSubpathPolygons().value(0).size() <= 1);
}
