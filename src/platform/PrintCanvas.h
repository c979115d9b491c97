#pragma once
// A printer and its drawing surface as the printed protocol uses them: a job
// with a title and numbered pages, and a canvas that draws lines, rectangles
// and text in device pixels (x to the right, y downwards). The program uses
// a QPainter/QPrinter implementation (QtPrintCanvas); tests record every
// operation (tests/fakes/RecordingCanvas.h).
//
// Drawing state is sticky, as on a real canvas: pen, brush and font stay as
// last set until changed.

#include <QString>

#include <cstdint>

struct TCanvasColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const TCanvasColor&) const = default;
};

namespace CanvasColors {
inline constexpr TCanvasColor Black{0, 0, 0};
inline constexpr TCanvasColor White{255, 255, 255};
inline constexpr TCanvasColor Red{255, 0, 0};
inline constexpr TCanvasColor Green{0, 128, 0};
inline constexpr TCanvasColor Blue{0, 0, 255};
inline constexpr TCanvasColor Fuchsia{255, 0, 255};
inline constexpr TCanvasColor Maroon{128, 0, 0};
inline constexpr TCanvasColor Grey{128, 128, 128};
inline constexpr TCanvasColor Silver{192, 192, 192};
}  // namespace CanvasColors

// Right and bottom are exclusive, as on the canvas.
struct TCanvasRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TCanvasRect&) const = default;
};

enum class TPrinterOrientation { poPortrait, poLandscape };
enum class TBrushStyle { bsSolid, bsClear };

struct TFontStyle {
    bool Bold = false;
    bool Italic = false;
    bool operator==(const TFontStyle&) const = default;
};

class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;

    // --- the printer ---
    // The job name the spooler shows.
    virtual void SetTitle(const QString& title) = 0;
    // 1 on the first page of a job, counting up with every NewPage.
    virtual int PageNumber() const = 0;
    virtual TPrinterOrientation Orientation() const = 0;
    // Failures (no printer, output file not writable) raise std::runtime_error.
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    // Drops a begun job without printing it.
    virtual void Abort() = 0;

    // --- the canvas ---
    // The printable page in device pixels, origin at its top left corner.
    virtual TCanvasRect ClipRect() const = 0;
    virtual void SetPenColor(TCanvasColor c) = 0;
    virtual void SetPenWidth(int width) = 0;
    virtual void SetBrushStyle(TBrushStyle style) = 0;
    virtual void SetBrushColor(TCanvasColor c) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual void SetFontStyle(TFontStyle style) = 0;
    virtual void SetFontColor(TCanvasColor c) = 0;
    // Outline in the pen, inside filled with the brush (unless clear).
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    // Fills with the brush, no outline.
    virtual void FillRect(const TCanvasRect& r) = 0;
    virtual void MoveTo(int x, int y) = 0;
    // A line in the pen from the current position; the end becomes current.
    virtual void LineTo(int x, int y) = 0;
    // Text with its top left corner at (x, y).
    virtual void TextOut(int x, int y, const QString& text) = 0;
    virtual int TextWidth(const QString& text) = 0;
    virtual int TextHeight(const QString& text) = 0;
};

// The printer-choice dialog shown before a job; false when cancelled.
class PrintDialog {
public:
    virtual ~PrintDialog() = default;
    virtual bool Execute() = 0;
};
