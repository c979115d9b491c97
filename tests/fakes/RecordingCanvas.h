#pragma once
// A printer canvas that draws nothing and records every operation with the
// drawing state in force, for layout tests. Text metrics are fixed and
// simple so expected positions can be worked out by hand:
// width = characters x CharWidthPerPoint x font size,
// height = HeightPerPoint x font size.

#include "PrintCanvas.h"

#include <QString>
#include <functional>
#include <vector>

struct CanvasState {
    TCanvasColor penColor{};
    int penWidth = 1;
    TBrushStyle brushStyle = TBrushStyle::bsSolid;
    TCanvasColor brushColor = CanvasColors::White;
    int fontSize = 10;
    TFontStyle fontStyle{};
    TCanvasColor fontColor{};
};

struct CanvasOp {
    enum Kind { Title, BeginDoc, NewPage, EndDoc, Abort, Rectangle, FillRect, Line, Text } kind = Text;
    int page = 0;  // page number when the operation ran (0 outside a job)
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Line: from (x1, y1) to (x2, y2); Text: (x1, y1)
    QString text;
    CanvasState state;
};

class RecordingCanvas : public PrintCanvas {
public:
    TCanvasRect clip{0, 0, 4800, 6800};
    TPrinterOrientation orientation = TPrinterOrientation::poPortrait;
    int CharWidthPerPoint = 3;
    int HeightPerPoint = 5;
    // Called before each drawing operation; may throw to simulate a failing printer.
    std::function<void(const CanvasOp&)> onDraw;

    std::vector<CanvasOp> ops;
    QString title;
    bool inDoc = false;

    // --- queries for tests ---
    std::vector<CanvasOp> OfKind(CanvasOp::Kind k) const;
    std::vector<CanvasOp> Texts() const { return OfKind(CanvasOp::Text); }
    // Text operations whose text equals t.
    std::vector<CanvasOp> TextsEqual(const QString& t) const;
    // The first text operation whose text starts with prefix; nullptr when none.
    const CanvasOp* FirstTextStartingWith(const QString& prefix) const;
    int PagesPrinted() const;

    void SetTitle(const QString& t) override;
    int PageNumber() const override { return m_page; }
    TPrinterOrientation Orientation() const override { return orientation; }
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() override;

    TCanvasRect ClipRect() const override { return clip; }
    void SetPenColor(TCanvasColor c) override { m_state.penColor = c; }
    void SetPenWidth(int w) override { m_state.penWidth = w; }
    void SetBrushStyle(TBrushStyle s) override { m_state.brushStyle = s; }
    void SetBrushColor(TCanvasColor c) override { m_state.brushColor = c; }
    void SetFontSize(int points) override { m_state.fontSize = points; }
    void SetFontStyle(TFontStyle s) override { m_state.fontStyle = s; }
    void SetFontColor(TCanvasColor c) override { m_state.fontColor = c; }
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(const TCanvasRect& r) override;
    void MoveTo(int x, int y) override
    {
        m_x = x;
        m_y = y;
    }
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const QString& text) override;
    int TextWidth(const QString& text) override
    {
        return int(text.size()) * CharWidthPerPoint * m_state.fontSize;
    }
    int TextHeight(const QString&) override { return HeightPerPoint * m_state.fontSize; }

    const CanvasState& State() const { return m_state; }

private:
    void Record(CanvasOp op);

    CanvasState m_state;
    int m_page = 0;
    int m_x = 0, m_y = 0;
};

// A print dialog with a scripted answer that counts its calls.
class FakePrintDialog : public PrintDialog {
public:
    bool answer = true;
    int calls = 0;
    bool Execute() override
    {
        ++calls;
        return answer;
    }
};
