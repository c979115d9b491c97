/*
 * Implements the print canvas on a QPrinter through one QPainter that exists only between BeginDoc
 * and EndDoc or Abort. Pen, brush, font and text colour are kept in members, so they can be set
 * before a job starts and are applied to each new painter. Drawing calls go through ActivePainter
 * and throw when no job is running. Rectangles take exclusive right and bottom edges, which are
 * turned into Qt's inclusive ones.
 */
#include "QtPrintCanvas.h"

#include "Localizer.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPen>
#include <QPrintDialog>

#include <stdexcept>

// HighResolution makes device pixels follow the printer's own resolution rather than the screen's.
QtPrintCanvas::QtPrintCanvas() : m_printer(QPrinter::HighResolution)
{
}

QtPrintCanvas::QtPrintCanvas(const QString& pdfFileName) : m_printer(QPrinter::HighResolution)
{
    m_printer.setOutputFormat(QPrinter::PdfFormat);
    m_printer.setOutputFileName(pdfFileName);
}

QtPrintCanvas::~QtPrintCanvas()
{
    // A job left open by an error is dropped rather than half printed.
    if (m_painter && m_painter->isActive()) {
        // Aborting before ending the painter keeps the end from completing the job as a finished
        // document.
        m_printer.abort();
        m_painter->end();
    }
}

void QtPrintCanvas::SetOrientation(TPrinterOrientation o)
{
    m_printer.setPageOrientation(o == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                       : QPageLayout::Portrait);
}

void QtPrintCanvas::SetTitle(const QString& title)
{
    m_printer.setDocName(title);
}

TPrinterOrientation QtPrintCanvas::Orientation() const
{
    return m_printer.pageLayout().orientation() == QPageLayout::Landscape ? TPrinterOrientation::poLandscape
                                                                          : TPrinterOrientation::poPortrait;
}

void QtPrintCanvas::BeginDoc()
{
    // Starting again while a job runs would replace the painter of the open job.
    if (m_painter && m_painter->isActive()) throw std::runtime_error(TrU8("A print job is already running."));
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_printer)) {
        // The painter is dropped after a failed start so that ActivePainter and EndDoc see no job.
        m_painter.reset();
        throw std::runtime_error(TrU8("The printer could not start the document."));
    }
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    m_page = 1;
    // A new painter starts with Qt's defaults, so the pen, brush and font chosen before BeginDoc
    // are put on it here.
    ApplyPen();
    ApplyBrush();
    m_painter->setFont(m_font);
}

void QtPrintCanvas::NewPage()
{
    // On failure the page count stays at the last page that was really started.
    if (!m_printer.newPage()) throw std::runtime_error(TrU8("The printer could not start a new page."));
    ++m_page;
}

void QtPrintCanvas::EndDoc()
{
    // Without a job this does nothing, so EndDoc after Abort is harmless.
    if (!m_painter) return;
    const bool ok = m_painter->end();
    // The painter is released even when ending fails, so a later BeginDoc can start a new job.
    m_painter.reset();
    if (!ok) throw std::runtime_error(TrU8("The printer could not finish the document."));
}

void QtPrintCanvas::Abort()
{
    if (!m_painter) return;
    m_printer.abort();
    if (m_painter->isActive()) m_painter->end();
    m_painter.reset();
}

TCanvasRect QtPrintCanvas::ClipRect() const
{
    // The paint device's size is the printable area in device pixels.
    return TCanvasRect{0, 0, m_printer.width(), m_printer.height()};
}

QPainter& QtPrintCanvas::ActivePainter()
{
    if (!m_painter || !m_painter->isActive()) throw std::runtime_error(TrU8("No print job is running."));
    return *m_painter;
}

void QtPrintCanvas::ApplyPen()
{
    if (!m_painter) return;
    // Widths below 1, such as 0 or -3, are drawn 1 pixel wide.
    QPen pen(m_penColor, m_penWidth < 1 ? 1 : m_penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    m_painter->setPen(pen);
}

void QtPrintCanvas::ApplyBrush()
{
    if (!m_painter) return;
    // bsClear means no fill, so Rectangle then draws only the outline.
    m_painter->setBrush(m_brushStyle == TBrushStyle::bsClear ? QBrush(Qt::NoBrush)
                                                             : QBrush(m_brushColor, Qt::SolidPattern));
}

static QColor ToQColor(TCanvasColor c)
{
    return QColor(c.r, c.g, c.b);
}

void QtPrintCanvas::SetPenColor(TCanvasColor c)
{
    m_penColor = ToQColor(c);
    ApplyPen();
}

void QtPrintCanvas::SetPenWidth(int width)
{
    m_penWidth = width;
    ApplyPen();
}

void QtPrintCanvas::SetBrushStyle(TBrushStyle style)
{
    m_brushStyle = style;
    ApplyBrush();
}

void QtPrintCanvas::SetBrushColor(TCanvasColor c)
{
    m_brushColor = ToQColor(c);
    ApplyBrush();
}

void QtPrintCanvas::SetFontSize(int points)
{
    // Sizes of zero or less become 1 point, since a point size must be positive.
    m_font.setPointSize(points > 0 ? points : 1);
    // Without a painter the font waits in m_font until BeginDoc sets it.
    if (m_painter) m_painter->setFont(m_font);
}

void QtPrintCanvas::SetFontStyle(TFontStyle style)
{
    m_font.setBold(style.Bold);
    m_font.setItalic(style.Italic);
    if (m_painter) m_painter->setFont(m_font);
}

void QtPrintCanvas::SetFontColor(TCanvasColor c)
{
    // The text colour is kept apart from the pen and applied only for the length of TextOut, so
    // lines keep their own colour.
    m_fontColor = ToQColor(c);
}

void QtPrintCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    QPainter& p = ActivePainter();
    // Right and bottom are exclusive: Rectangle(0, 0, 10, 5) becomes the QRect from (0, 0) to (9,
    // 4).
    p.drawRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
}

void QtPrintCanvas::FillRect(const TCanvasRect& r)
{
    QPainter& p = ActivePainter();
    // ActivePainter is still called first, so a fill without a running job throws even when the
    // brush is clear.
    if (m_brushStyle == TBrushStyle::bsClear) return;
    p.fillRect(QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)), m_brushColor);
}

void QtPrintCanvas::MoveTo(int x, int y)
{
    // Only records the start point, so it needs no running job.
    m_pos = QPoint(x, y);
}

void QtPrintCanvas::LineTo(int x, int y)
{
    QPainter& p = ActivePainter();
    const QPoint to(x, y);
    p.drawLine(m_pos, to);
    m_pos = to;
}

void QtPrintCanvas::TextOut(int x, int y, const QString& text)
{
    QPainter& p = ActivePainter();
    const QPen saved = p.pen();
    p.setPen(m_fontColor);
    // Metrics taken on the printer device give sizes in its pixels, which match the canvas
    // coordinates.
    const QFontMetrics fm(m_font, &m_printer);
    // The caller's y is the text's top, while drawText wants the baseline, so the font's ascent is
    // added.
    p.drawText(QPoint(x, y + fm.ascent()), text);
    p.setPen(saved);
}

int QtPrintCanvas::TextWidth(const QString& text)
{
    return QFontMetrics(m_font, &m_printer).horizontalAdvance(text);
}

int QtPrintCanvas::TextHeight(const QString&)
{
    // The line height of the font, as the canvas reports it for any text.
    return QFontMetrics(m_font, &m_printer).height();
}

bool QtPrintDialog::Execute()
{
    QPrintDialog dialog(&m_canvas.Printer(), m_parent);
    // The dialog stores the user's choices, such as the printer and its settings, in the canvas's
    // printer.
    return dialog.exec() == QDialog::Accepted;
}
