// The chart frame's pictures: the report's chart image, copying, saving,
// printing and the small editing dialog.

#include "FrmChart.h"

#include "CorvantilexTimeConversions.h"
#include "FrmChartShared.h"
#include "Localizer.h"
#include "Prompts.h"
#include "TempFolder.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace FrmChartShared;

QString TChartFrame::ChartImageFileName(const QString& fileName)
{
    try {
        const QString folder = ProcessTempFolder();
        const QString base = QFileInfo(fileName).fileName();
        // With no temp folder or no file name part, nothing is written and the caller gets an
        // empty string.
        if (folder.isEmpty() || base.isEmpty()) return {};
        // Only the base name of the given path is kept. For example, a path ending in "report.png"
        // becomes "report.png" inside the process temp folder.
        const QString name = QDir(folder).absoluteFilePath(base);
        QString format = ChartKit::ImageFormatOf(name);
        // An extension the image writer does not name, or PDF, is written as a BMP under the same
        // name.
        if (format.isEmpty() || format == QLatin1String("PDF")) format = QStringLiteral("BMP");
        // The image is drawn at the report's chart size, not the on-screen size. A write that
        // fails gives an empty string, just as a missing folder or name does.
        return ChartKit::WriteImage(DocumentPixmap(ChartKit::ReportChartSize), name, format.toLatin1().constData())
                   ? name
                   : QString();
    } catch (...) {
        // Any exception raised while rendering or writing ends as an empty string, so callers need
        // only test for emptiness.
        return {};
    }
}

QPixmap TChartFrame::ChartPixmap()
{
    // The cursor line is hidden while the picture is taken and then restored to what it was, so
    // copied and saved pictures never show it.
    const bool cursor = m_cursorLine->visible();
    m_cursorLine->setVisible(false);
    const QPixmap p = ChartKit::ChartPixmap(chtMain, FallbackImageSize);
    m_cursorLine->setVisible(cursor);
    return p;
}

QPixmap TChartFrame::DocumentPixmap(QSize size)
{
    // This follows the same hide-and-restore order as ChartPixmap, so report pictures leave out
    // the cursor line too.
    const bool cursor = m_cursorLine->visible();
    m_cursorLine->setVisible(false);
    const QPixmap p = ChartKit::RenderChart(chtMain, size);
    m_cursorLine->setVisible(cursor);
    return p;
}

void TChartFrame::PrintChart(QPagedPaintDevice& printer)
{
    // Printed pages and previews leave out the cursor line, which becomes visible again afterwards
    // only if it was visible before.
    const bool cursor = m_cursorLine->visible();
    m_cursorLine->setVisible(false);
    ChartKit::PrintChart(chtMain, FallbackImageSize, printer);
    m_cursorLine->setVisible(cursor);
}

void TChartFrame::CopyChart() { ChartKit::CopyChart(ChartPixmap()); }

QString TChartFrame::SaveChartTo(const QString& fileName)
{
    return ChartKit::SaveChartTo(chtMain, FallbackImageSize, fileName);
}

QString TChartFrame::ProposedChartFileName() const
{
    // Named after the instrument and the records shown, as the spectrum's picture is.
    QString from, to;
    const Integer first = fCampaignStartIndex;
    const Integer last = DisplayedEnd() - 1;
    // Dates go into the name only when a campaign is shown and both its first and last record lie
    // within the data. Otherwise from and to stay empty.
    if (fCampaignLength > 0 && first >= 0 && last < Integer(fMeasurementData->Data.size())) {
        from = QString::fromStdString(RealTimeToText(3, 1, fMeasurementData->Data[std::size_t(first)].SampleTimeStamp));
        to = QString::fromStdString(RealTimeToText(3, 1, fMeasurementData->Data[std::size_t(last)].SampleTimeStamp));
    }
    const QString name = ChartKit::PictureBaseName(QStringLiteral("chart"), fMeasurementData->Header, from, to);
    return ChartKit::PicturesFilePath(name + QStringLiteral(".png"));
}

bool TChartFrame::SaveChart()
{
    // The proposed name always ends in ".png", and the filter also offers BMP.
    return ChartKit::SaveChart(chtMain, FallbackImageSize, ProposedChartFileName(),
                               Tr("PNG files|*.png|Bitmap files|*.bmp"), {QStringLiteral(".png"), QStringLiteral(".bmp")});
}

void TChartFrame::PreviewChart()
{
    // Through PrintChart, so that the preview and a page printed from it leave out the cursor line as paper does.
    ChartKit::PreviewChart(this, Tr("Print preview Chart"), [this](QPagedPaintDevice& p) { PrintChart(p); });
}

void TChartFrame::EditChart()
{
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dlgEditChart"));
    dlg.setWindowTitle(Tr("Edit Chart"));
    auto* form = new QFormLayout(&dlg);
    struct Row {
        int series;
        QCheckBox* shown;
        QPushButton* colour;
        QColor value;
    };
    std::vector<Row> rows;
    // Series 0 is skipped. Only plotted series that appear in the legend get a row.
    for (int i = 1; i < SeriesCount(); ++i) {
        const TChartSeries& s = S(i);
        if (!s.Plot || !s.InLegend) continue;
        auto* box = new QCheckBox(&dlg);
        box->setChecked(s.Active);
        auto* button = new QPushButton(&dlg);
        // The row keeps the colour being edited, and the series itself changes only after OK.
        Row row{i, box, button, ToColor(s.Colour)};
        button->setText(row.value.name());
        auto* line = new QWidget(&dlg);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(box);
        h->addWidget(button);
        form->addRow(s.LegendText, line);
        rows.push_back(row);
    }
    // The buttons are connected only after every row has been pushed, since the lambdas keep
    // pointers into the vector, and a later push_back could move its elements.
    for (auto& r : rows) {
        QPushButton* b = r.colour;
        QColor* value = &r.value;
        connect(b, &QPushButton::clicked, &dlg, [b, value, &dlg] {
            const QColor c = QColorDialog::getColor(*value, &dlg);
            if (c.isValid()) {
                *value = c;
                b->setText(c.name());
            }
        });
    }
    // The range as it stands: a bound the user does not touch is kept to
    // the last digit, whatever the boxes round it to.
    const QCPRange before = LeftAxis()->range();
    const bool log = LeftAxis()->scaleType() == QCPAxis::stLogarithmic;
    auto* lo = new QDoubleSpinBox(&dlg);
    auto* hi = new QDoubleSpinBox(&dlg);
    lo->setObjectName(QStringLiteral("edtLeftMinimum"));
    hi->setObjectName(QStringLiteral("edtLeftMaximum"));
    const double span = std::fabs(before.upper - before.lower);
    // The decimals follow the span. A span of 250 gives 3 - 2 = 1, which is clamped up to 2. A
    // span of 0.004 gives 3 - (-3) = 6. A zero span gives 2.
    const int decimals = span > 0 ? std::clamp(3 - int(std::floor(std::log10(span))), 2, 8) : 2;
    for (QDoubleSpinBox* b : {lo, hi}) {
        b->setRange(-1e9, 1e9);
        b->setDecimals(decimals);
    }
    lo->setValue(before.lower);
    hi->setValue(before.upper);
    // These are the values as the boxes rounded them, which chosenRange compares against to tell
    // whether the user changed a bound.
    const double shownLo = lo->value(), shownHi = hi->value();
    // (As a pair: a QCPRange would put the ends in order.)
    const auto chosenRange = [&] {
        return std::pair(lo->value() == shownLo ? before.lower : lo->value(),
                         hi->value() == shownHi ? before.upper : hi->value());
    };
    form->addRow(Tr("Left axis minimum"), lo);
    form->addRow(Tr("Left axis maximum"), hi);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, [&] {
        // A range the axis cannot show is refused with its reason; the
        // dialog stays open for a better one.
        const auto [lower, upper] = chosenRange();
        QString refused;
        // A minimum equal to the maximum is refused as well.
        if (!(upper > lower))
            refused = Tr("The left axis maximum must be greater than its minimum.");
        else if (log && lower <= 0)
            refused = Tr("The left axis is logarithmic: its minimum must be greater than 0.");
        if (!refused.isEmpty()) {
            GetPrompts().MessageDlg(refused, TMsgDlgType::mtWarning, mbOK);
            return;
        }
        dlg.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    // Cancel or closing the dialog leaves the series and the axis untouched.
    if (dlg.exec() != QDialog::Accepted) return;
    for (const Row& r : rows) {
        TChartSeries& s = S(r.series);
        // Only red, green and blue are kept from the chosen colour.
        const TRgb colour{Byte(r.value.red()), Byte(r.value.green()), Byte(r.value.blue())};
        // A radon line's value series carries its colour into the annotation.
        if (s.SourceIdx > 0 && s.Colour != colour) S(s.SourceIdx).Colour = colour;
        s.Colour = colour;
        s.Active = r.shown->isChecked();
        // Each series' plot is brought in line with its new colour and shown state.
        SyncPlot(r.series);
    }
    // The axis is set only if a bound really moved, so an untouched range is not rounded by the
    // spin boxes.
    if (const auto [lower, upper] = chosenRange(); lower != before.lower || upper != before.upper)
        LeftAxis()->setRange(lower, upper);
    // The series' new shown states go into the meta list and are reported to the main window
    // before the chart is redrawn.
    StoreSeriesState();
    RefreshChart();
}
