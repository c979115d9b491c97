#pragma once
// A text label whose caption carries inline tags:
//   <B> <I> <U> switch bold, italic, underline on; <b> <i> <u> switch them off;
//   <c=RRGGBB-in-BGR-hex>, <c=h> (highlight colour), <c=.> (own colour);
//   <f=name>, <f=.>; <s=points>, <s=.>; <o=name> places an embedded object
//   whose size and drawing the owner supplies. "<<" is a literal "<".
// CR (or CR LF) breaks the line, TAB advances to the next tab stop.
//
// Splitting, measuring and laying out are done against small interfaces
// (TTagTextMetrics, TTagCanvas) so they can be checked without a display.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

enum TLblParserPieceType { lptNone, lptText, lptLnBreak, lptTab, lptTag };

// Splits a caption into text runs, line breaks, tabs and tags.
class TLblParser {
public:
    QString MainString;
    int Position = 1;  // 1-based index of the next character to read
    QString Piece;     // for a tag: the whole tag with its angle brackets
    TLblParserPieceType PieceType = lptNone;
    QString ObjectName;  // value of the last object tag; set by the label

    void Start(const QString& mainString);
    // False when the text is exhausted or ends inside an unfinished tag.
    bool Next();
    bool IsEnd() const;

private:
    bool SetBreakPiece();
    QChar CharAt(int position) const { return MainString.at(position - 1); }
    int Length() const { return int(MainString.size()); }
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// Font and colour as the tags change them while a caption is walked.
struct TTagFontState {
    QFont Font;
    QColor Color;
};

// What a tag falls back on: the label's own font, colour and highlight.
struct TTagDefaults {
    QFont Font;
    QColor FontColor = Qt::black;
    QColor HighlightColor = Qt::red;
};

// The value of a "<x=value>" tag; empty for any other form.
QString GetTagValue(const QString& tag);
// A colour tag value: hexadecimal, red in the low byte; anything else black.
QColor TagColorValue(const QString& value);
// Applies one tag to the state; true only for an object tag, whose value is
// then stored in objectName.
bool ApplyTag(const QString& tag, TTagFontState& state, const TTagDefaults& defaults, QString& objectName);

// Font metrics as the label measures them (integer pixels).
class TTagTextMetrics {
public:
    virtual ~TTagTextMetrics() = default;
    virtual int TextWidth(const QFont& font, const QString& text) = 0;
    virtual int Ascent(const QFont& font) = 0;
    virtual int Descent(const QFont& font) = 0;
};

// Metrics of real fonts on a paint device (the label itself).
class TQtTagTextMetrics : public TTagTextMetrics {
public:
    explicit TQtTagTextMetrics(QPaintDevice* device = nullptr) : m_device(device) {}
    int TextWidth(const QFont& font, const QString& text) override;
    int Ascent(const QFont& font) override;
    int Descent(const QFont& font) override;

private:
    QPaintDevice* m_device;
};

// What painting draws on; Painter() is handed to the owner's object handler
// and may be nullptr on a canvas that only records.
class TTagCanvas {
public:
    virtual ~TTagCanvas() = default;
    virtual void FillRect(const QRect& rect, const QColor& color) = 0;
    virtual void DrawText(const QRect& rect, const QString& text, const QFont& font, const QColor& color) = 0;
    virtual QPainter* Painter() = 0;
};

class TQtTagCanvas : public TTagCanvas {
public:
    explicit TQtTagCanvas(QPainter* painter) : m_painter(painter) {}
    void FillRect(const QRect& rect, const QColor& color) override;
    void DrawText(const QRect& rect, const QString& text, const QFont& font, const QColor& color) override;
    QPainter* Painter() override { return m_painter; }

private:
    QPainter* m_painter;
};

struct TTagSize {
    int cx = 0;
    int cy = 0;
};

struct TTagLineMetrics {
    int cx = 0;      // line width
    int cy = 0;      // line height
    int Ascent = 0;  // baseline distance below the line's top
};

// The last measurement of a caption.
struct TTagCalc {
    TTagSize WholeSz;                    // widest line, sum of line heights
    std::vector<TTagLineMetrics> Lines;  // only ever grows; LinesCount in use
    int LinesCount = 0;
};

// The owner's handler for embedded objects. Canvas is nullptr while the
// label measures; then the point comes in as (0, line height) and goes out as
// the object's size. While painting it comes in as the left end of the
// baseline and goes out with x = the object's width.
using TGetObjectSize_PaintEvent =
    std::function<void(QObject* Sender, const QString& ObjName, QPainter* Canvas, QPoint& InLeftBottomPt_OutObjSize)>;

// Measures a caption line by line into calc (its line array only grows).
// The parser splits the caption and keeps the last object tag's value.
void MeasureTagCaption(TTagCalc& calc, TLblParser& parser, const QString& caption, const TTagDefaults& defaults,
                       int tabSize, TTagTextMetrics& metrics, const TGetObjectSize_PaintEvent& objectHandler,
                       QObject* sender = nullptr);

// How the pieces of a measured caption are placed and drawn.
struct TTagPaintParams {
    QRect ClientRect;
    TAlignment Alignment = taLeftJustify;
    TTextLayout Layout = tlTop;
    int TabSize = 50;
    bool Enabled = true;
    QColor ButtonHighlight = Qt::white;  // embossed text of a disabled label
    QColor ButtonShadow = Qt::gray;
};

// Draws a caption measured by MeasureTagCaption (no background).
void PaintTagCaption(TLblParser& parser, const QString& caption, const TTagCalc& calc, const TTagDefaults& defaults,
                     const TTagPaintParams& params, TTagTextMetrics& metrics, TTagCanvas& canvas,
                     const TGetObjectSize_PaintEvent& objectHandler, QObject* sender = nullptr);

// The label. Font is the widget's font, the font colour the palette's
// window-text colour, Color the palette's window colour.
class TTagLabel : public QWidget {
    Q_OBJECT
public:
    explicit TTagLabel(QWidget* AOwner = nullptr);
    ~TTagLabel() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    int TabSize() const { return FTabSize; }
    void SetTabSize(int value);
    QColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(const QColor& value);
    const TGetObjectSize_PaintEvent& OnGetObjSize_Paint() const { return FOnGetObjectSizeOrPaint; }
    void SetOnGetObjSize_Paint(TGetObjectSize_PaintEvent handler);

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    QColor Color() const;
    void SetColor(const QColor& color);
    QColor FontColor() const;
    void SetFontColor(const QColor& color);

    // Replaces the font metrics (tests use fixed ones); nullptr restores the
    // label's own.
    void SetTextMetrics(std::unique_ptr<TTagTextMetrics> metrics);

    const TTagCalc& Calc() const { return FCalc; }
    TLblParser& Parser() { return *FParser; }

    // Measures the caption again and, with auto-size, fits the bounds to it.
    void MeasureCaption();
    // Paints the background (unless transparent) and the caption.
    void PaintCaption(TTagCanvas& canvas);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TTagDefaults Defaults() const;
    TTagTextMetrics& Metrics();

    std::unique_ptr<TLblParser> FParser;
    TTagCalc FCalc;
    int FTabSize = 50;
    QColor FHighlightColor = Qt::red;
    TGetObjectSize_PaintEvent FOnGetObjectSizeOrPaint;

    QString FCaption;
    bool FAutoSize = true;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
    bool FTransparent = false;
    std::unique_ptr<TTagTextMetrics> FMetrics;
};
