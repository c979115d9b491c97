#pragma once
// The printer canvas on a QPrinter: the system printer the user picks in the
// print dialog, or a PDF file (which needs no display, so it also works on
// the offscreen platform). Coordinates are the printer's device pixels with
// the origin at the printable area's top left corner.

#include "PrintCanvas.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPrinter>

#include <memory>

class QWidget;

class QtPrintCanvas : public PrintCanvas {
public:
    // The system's default printer in high resolution.
    QtPrintCanvas();
    // A PDF file at high resolution; nothing is written before EndDoc.
    explicit QtPrintCanvas(const QString& pdfFileName);
    ~QtPrintCanvas() override;
    QtPrintCanvas(const QtPrintCanvas&) = delete;
    QtPrintCanvas& operator=(const QtPrintCanvas&) = delete;

    QPrinter& Printer() { return m_printer; }
    void SetOrientation(TPrinterOrientation o);

    void SetTitle(const QString& title) override;
    int PageNumber() const override { return m_page; }
    TPrinterOrientation Orientation() const override;
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;

    TCanvasRect ClipRect() const override;
    void SetPenColor(TCanvasColor c) override;
    void SetPenWidth(int width) override;
    void SetBrushStyle(TBrushStyle style) override;
    void SetBrushColor(TCanvasColor c) override;
    void SetFontSize(int points) override;
    void SetFontStyle(TFontStyle style) override;
    void SetFontColor(TCanvasColor c) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(const TCanvasRect& r) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const QString& text) override;
    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;

private:
    void ApplyPen();
    void ApplyBrush();
    QPainter& ActivePainter();

    QPrinter m_printer;
    std::unique_ptr<QPainter> m_painter;
    int m_page = 0;
    QColor m_penColor = Qt::black;
    int m_penWidth = 1;
    TBrushStyle m_brushStyle = TBrushStyle::bsSolid;
    QColor m_brushColor = Qt::white;
    QFont m_font;
    QColor m_fontColor = Qt::black;
    QPoint m_pos;
};

// The system print dialog on a QtPrintCanvas's printer.
class QtPrintDialog : public PrintDialog {
public:
    QtPrintDialog(QtPrintCanvas& canvas, QWidget* parent = nullptr) : m_canvas(canvas), m_parent(parent) {}
    bool Execute() override;

private:
    QtPrintCanvas& m_canvas;
    QWidget* m_parent;
};
