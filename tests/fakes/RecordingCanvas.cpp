/*
 * Records each canvas call as a CanvasOp stamped with the current page and drawing state, and
 * answers test queries by scanning that list. Setters elsewhere only change m_state, which later
 * ops copy.
 */
#include "RecordingCanvas.h"

std::vector<CanvasOp> RecordingCanvas::OfKind(CanvasOp::Kind k) const
{
    std::vector<CanvasOp> out;
    for (const CanvasOp& op : ops)
        if (op.kind == k) out.push_back(op);
    return out;
}

std::vector<CanvasOp> RecordingCanvas::TextsEqual(const QString& t) const
{
    std::vector<CanvasOp> out;
    for (const CanvasOp& op : ops)
        if (op.kind == CanvasOp::Text && op.text == t) out.push_back(op);
    return out;
}

const CanvasOp* RecordingCanvas::FirstTextStartingWith(const QString& prefix) const
{
    // The pointer refers into ops, so it is invalidated once more operations are recorded.
    for (const CanvasOp& op : ops)
        if (op.kind == CanvasOp::Text && op.text.startsWith(prefix)) return &op;
    return nullptr;
}

int RecordingCanvas::PagesPrinted() const
{
    int pages = 0;
    for (const CanvasOp& op : ops) {
        // Counts across every job recorded, so two documents add up their pages.
        if (op.kind == CanvasOp::BeginDoc || op.kind == CanvasOp::NewPage) ++pages;
    }
    return pages;
}

void RecordingCanvas::Record(CanvasOp op)
{
    op.page = m_page;
    op.state = m_state;
    // onDraw runs before the push, so an operation whose onDraw throws is not recorded.
    if (onDraw) onDraw(op);
    ops.push_back(std::move(op));
}

void RecordingCanvas::SetTitle(const QString& t)
{
    title = t;
    CanvasOp op;
    op.kind = CanvasOp::Title;
    op.text = t;
    Record(op);
}

void RecordingCanvas::BeginDoc()
{
    inDoc = true;
    // The page is set before recording, so the BeginDoc op carries page 1.
    m_page = 1;
    CanvasOp op;
    op.kind = CanvasOp::BeginDoc;
    Record(op);
}

void RecordingCanvas::NewPage()
{
    ++m_page;
    CanvasOp op;
    op.kind = CanvasOp::NewPage;
    Record(op);
}

void RecordingCanvas::EndDoc()
{
    CanvasOp op;
    op.kind = CanvasOp::EndDoc;
    Record(op);
    // m_page is not reset here, so PageNumber keeps the last page after the job ends.
    inDoc = false;
}

void RecordingCanvas::Abort()
{
    inDoc = false;
    CanvasOp op;
    op.kind = CanvasOp::Abort;
    // This bypasses Record, so onDraw is not called and the op keeps page 0 and a default state.
    ops.push_back(op);
}

void RecordingCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    CanvasOp op;
    op.kind = CanvasOp::Rectangle;
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    Record(op);
}

void RecordingCanvas::FillRect(const TCanvasRect& r)
{
    CanvasOp op;
    op.kind = CanvasOp::FillRect;
    op.x1 = r.Left;
    op.y1 = r.Top;
    op.x2 = r.Right;
    op.y2 = r.Bottom;
    Record(op);
}

void RecordingCanvas::LineTo(int x, int y)
{
    CanvasOp op;
    op.kind = CanvasOp::Line;
    op.x1 = m_x;
    op.y1 = m_y;
    op.x2 = x;
    op.y2 = y;
    Record(op);
    m_x = x;
    // The line starts at the position from MoveTo or the previous LineTo, and its end becomes the
    // next start.
    m_y = y;
}

void RecordingCanvas::TextOut(int x, int y, const QString& text)
{
    CanvasOp op;
    op.kind = CanvasOp::Text;
    op.x1 = x;
    op.y1 = y;
    op.text = text;
    Record(op);
}
