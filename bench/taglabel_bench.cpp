// The chart's cursor annotation is a tagged label whose caption changes on
// every mouse move: it is measured again and repainted each time. This
// program times one such update (new caption, measurement, paint) for a
// full annotation of a time line and eight quantities.
#include "BenchUtil.h"
#include "uTagLabel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

namespace {

TTagLabel* g_label = nullptr;
QImage* g_image = nullptr;
int g_step = 0;

QString Caption(int step)
{
    const double v = 100.0 + step % 997;
    QString s = QStringLiteral("<B>2026-05-01 12:%1:00<b>").arg(step % 60, 2, 10, QLatin1Char('0'));
    const char* names[] = {"Radon", "Radon (fast)", "Thoron", "Radon EEC", "Temperature", "Pressure", "Humidity",
                           "CO2"};
    for (int i = 0; i < 8; ++i) {
        s += QStringLiteral("\r\n<c=h>%1<c=.>\t<s=10>%2<s=.> Bq/m\u00b3 \u00b1 %3 %")
                 .arg(QString::fromLatin1(names[i]))
                 .arg(v * (i + 1), 0, 'f', 1)
                 .arg(3.5 + i, 0, 'f', 1);
        if (i == 2) s += QStringLiteral(" <<LLD");
    }
    return s;
}

void UpdateOnce()
{
    g_label->SetCaption(Caption(++g_step));
    QPainter painter(g_image);
    TQtTagCanvas canvas(&painter);
    g_label->PaintCaption(canvas);
}

void BM_AnnotationUpdate(benchmark::State& state)
{
    for (auto _ : state) UpdateOnce();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QWidget panel;
    TTagLabel label(&panel);
    label.SetCaption(Caption(0));
    QImage image(label.size() + QSize(200, 40), QImage::Format_RGB32);
    g_label = &label;
    g_image = &image;

    benchmark::RegisterBenchmark("TagLabelAnnotationUpdate", BM_AnnotationUpdate)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const int n = 200;
    const double best = BestOf(5, [] {
        for (int i = 0; i < n; ++i) UpdateOnce();
    });
    PrintFigure("taglabel_annotation_update_us", best / n * 1e6, 1, "< 1000");
    return 0;
}
