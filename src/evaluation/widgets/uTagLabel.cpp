/*
 * Draws a caption with inline markup as a label. TLblParser splits the caption into text, tab,
 * line-break and tag pieces, and ApplyTag turns each tag into a change of font or colour, or into
 * the name of an embedded object. MeasureTagCaption walks the pieces and fills a TTagCalc with
 * each line's width, height and ascent. PaintTagCaption then walks the same pieces again and
 * positions them by those per-line figures, so it must run on the same caption, tab size and
 * object handler as the last measurement. Text measuring and drawing go through TTagTextMetrics
 * and TTagCanvas; TTagLabel supplies Qt versions of both and remeasures whenever its size may
 * change.
 */
#include "uTagLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

// ---------------------------------------------------------------- parser

void TLblParser::Start(const QString& mainString)
{
    // Position counts from 1: IsEnd treats Position > Length() as the end, and every
    // MainString.mid call subtracts one from the start.
    Position = 1;
    PieceType = lptNone;
    Piece.clear();
    MainString = mainString;
}

bool TLblParser::IsEnd() const
{
    return Position > Length();
}

// Callers reach this only on a tab or a CR. A CR directly followed by LF becomes a single
// two-character break piece, while a lone LF is not a break and stays inside the text.
bool TLblParser::SetBreakPiece()
{
    const QChar c = CharAt(Position);
    ++Position;
    if (c == QLatin1Char('\t')) {
        PieceType = lptTab;
        Piece = QString(c);
        return true;
    }
    PieceType = lptLnBreak;
    Piece = QString(c);
    if (Position <= Length() && CharAt(Position) == QLatin1Char('\n')) {
        Piece += QLatin1Char('\n');
        ++Position;
    }
    return true;
}

// Each call yields one piece and leaves Position on the first character after it. For example,
// "a<B>b\r\nc" yields text "a", tag "<B>", text "b", break "\r\n" and text "c". The call returns
// false once the text is used up or an unfinished tag ends it.
bool TLblParser::Next()
{
    PieceType = lptNone;
    if (Position > Length()) return false;

    const QChar c = CharAt(Position);
    if (c == QLatin1Char('\t') || c == QLatin1Char('\r')) return SetBreakPiece();

    int start = Position;
    if (c == QLatin1Char('<')) {
        ++Position;
        if (Position > Length()) return false;  // a "<" at the very end is dropped
        if (CharAt(Position) == QLatin1Char('<')) {
            // "<<" is one literal "<": the text piece starts at the second one.
            start = Position;
        } else {
            while (Position <= Length()) {
                const QChar d = CharAt(Position);
                if (d == QLatin1Char('>') || d == QLatin1Char('\t') || d == QLatin1Char('\r')) break;
                ++Position;
            }
            if (Position > Length()) return false;  // an unfinished tag ends the text
            // A tag cut off by a tab or CR is dropped along with its "<", and the break becomes
            // the piece instead. "<ab\tcd" yields the tab and then "cd".
            if (CharAt(Position) != QLatin1Char('>')) return SetBreakPiece();
            ++Position;
            PieceType = lptTag;
            // The piece keeps both brackets, so "<B>" has size 3 and ApplyTag reads its letter at
            // index 1.
            Piece = MainString.mid(start - 1, Position - start);
            return true;
        }
    }

    // Text runs up to the next tab, CR or "<". "a<<b" yields "a" and then "<b".
    ++Position;  // a text piece holds at least one character
    while (Position <= Length()) {
        const QChar d = CharAt(Position);
        if (d == QLatin1Char('\t') || d == QLatin1Char('\r') || d == QLatin1Char('<')) break;
        ++Position;
    }
    PieceType = lptText;
    Piece = MainString.mid(start - 1, Position - start);
    return true;
}

// ---------------------------------------------------------------- tags

QString GetTagValue(const QString& tag)
{
    // Only the form "<x=value>" carries a value. "<c=FF>" (size 6) gives mid(3, 2) = "FF", while
    // "<c=>" has size 4 and gives an empty value.
    if (tag.size() > 4 && tag.at(2) == QLatin1Char('='))
        return tag.mid(3, tag.size() - 4);
    return QString();
}

QColor TagColorValue(const QString& value)
{
    // The value is a 32-bit hexadecimal number; anything else (empty, a
    // sign, a prefix, overflow) reads as 0, black.
    if (value.isEmpty()) return QColor(0, 0, 0);
    quint64 v = 0;
    for (const QChar ch : value) {
        int digit;
        const ushort u = ch.unicode();
        if (u >= '0' && u <= '9') digit = u - '0';
        else if (u >= 'a' && u <= 'f') digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F') digit = u - 'A' + 10;
        else return QColor(0, 0, 0);
        v = v * 16 + quint64(digit);
        // The check runs after every digit, so v never grows beyond one digit past 32 bits. For
        // example, "0000FF" reads as red 255, and "FF0000" reads as blue 255.
        if (v > 0xFFFFFFFFull) return QColor(0, 0, 0);
    }
    // Red in the low byte, green in the next, blue in the third; the top
    // byte (system-colour marks on the original platform) is not used.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

namespace {

void SetFontPointSize(QFont& font, int points)
{
    // Sizes of zero or below cannot be shown; they read as the default 8.
    font.setPointSize(points > 0 ? points : 8);
}

void RestoreFontSize(QFont& font, const QFont& own)
{
    // The default font may be sized in points or in pixels; whichever it carries is copied back.
    // If it carries neither, the size stays as it is.
    if (own.pointSizeF() > 0) font.setPointSizeF(own.pointSizeF());
    else if (own.pixelSize() > 0) font.setPixelSize(own.pixelSize());
}

}  // namespace

bool ApplyTag(const QString& tag, TTagFontState& state, const TTagDefaults& defaults, QString& objectName)
{
    // A three-character tag is a style switch: an upper-case letter turns bold, italic or
    // underline on and a lower-case one turns it off. Other letters are ignored, and such a tag
    // never names an object.
    if (tag.size() == 3) {
        switch (tag.at(1).unicode()) {
        case 'B': state.Font.setBold(true); break;
        case 'I': state.Font.setItalic(true); break;
        case 'U': state.Font.setUnderline(true); break;
        case 'b': state.Font.setBold(false); break;
        case 'i': state.Font.setItalic(false); break;
        case 'u': state.Font.setUnderline(false); break;
        default: break;
        }
        return false;
    }
    const QString value = GetTagValue(tag);
    if (value.isEmpty()) return false;
    // "." restores the label's own font or colour; "h" picks the highlight colour, but only for
    // "c".
    const bool own = value == QLatin1String(".");
    const bool highlight = value == QLatin1String("h");
    switch (tag.at(1).unicode()) {
    case 'c':
        state.Color = own ? defaults.FontColor : highlight ? defaults.HighlightColor : TagColorValue(value);
        return false;
    case 'f':
        // "h" has no meaning for a font name: it names a font called "h".
        state.Font.setFamily(own ? defaults.Font.family() : value);
        return false;
    case 's':
        if (own) {
            RestoreFontSize(state.Font, defaults.Font);
        } else {
            bool ok = false;
            // A value that is not a number, such as "<s=abc>", and a size of zero or below both
            // give 8 points.
            const int points = value.toInt(&ok, 10);
            SetFontPointSize(state.Font, ok ? points : 8);
        }
        return false;
    case 'o':
        // Only this branch returns true; the callers then measure or paint objectName as an
        // embedded object.
        objectName = value;
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- Qt metrics and canvas

namespace {

// A lone LF (or another control character) is shown as a character, so it
// is measured and drawn as one blank rather than starting a new line.
QString Printable(const QString& text)
{
    // Tabs and CRs never arrive inside text pieces, so this replaces lone LFs and the remaining
    // control characters.
    QString out = text;
    for (QChar& ch : out)
        if (ch.unicode() < 0x20) ch = QLatin1Char(' ');
    return out;
}

QFontMetrics MetricsFor(const QFont& font, QPaintDevice* device)
{
    // With a device, the metrics follow that device's resolution; without one, they use the
    // default screen.
    return device ? QFontMetrics(font, device) : QFontMetrics(font);
}

}  // namespace

int TQtTagTextMetrics::TextWidth(const QFont& font, const QString& text)
{
    return MetricsFor(font, m_device).horizontalAdvance(Printable(text));
}

int TQtTagTextMetrics::Ascent(const QFont& font)
{
    return MetricsFor(font, m_device).ascent();
}

int TQtTagTextMetrics::Descent(const QFont& font)
{
    return MetricsFor(font, m_device).descent();
}

void TQtTagCanvas::FillRect(const QRect& rect, const QColor& color)
{
    m_painter->fillRect(rect, color);
}

void TQtTagCanvas::DrawText(const QRect& rect, const QString& text, const QFont& font, const QColor& color)
{
    m_painter->setFont(font);
    m_painter->setPen(color);
    // Literal text: "&" is no accelerator mark here, since the width was
    // measured with it.
    m_painter->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                        Printable(text));
}

// ---------------------------------------------------------------- measuring

void MeasureTagCaption(TTagCalc& calc, TLblParser& parser, const QString& caption, const TTagDefaults& defaults,
                       int tabSize, TTagTextMetrics& metrics, const TGetObjectSize_PaintEvent& objectHandler,
                       QObject* sender)
{
    // A tab size below 1 would make the tab-stop division divide by zero.
    if (tabSize < 1) tabSize = 1;
    TTagFontState state{defaults.Font, defaults.FontColor};
    // Ascent and descent are read only after a tag or a new line may have changed the font, not
    // for every text piece.
    bool metricsStale = true;

    auto line = [&]() -> TTagLineMetrics& { return calc.Lines[std::size_t(calc.LinesCount - 1)]; };
    auto grow = [&](TTagLineMetrics& l, int by) {
        l.cy += by;
        calc.WholeSz.cy += by;
    };
    auto widen = [&](TTagLineMetrics& l, int by) {
        l.cx += by;
        calc.WholeSz.cx = std::max(calc.WholeSz.cx, l.cx);
    };
    auto addTextExtent = [&](const QString& text) {
        TTagLineMetrics& l = line();
        const int width = metrics.TextWidth(state.Font, text);
        if (metricsStale) {
            // All fonts of a line stand on one baseline: the line is as high
            // as the largest ascent plus the largest descent.
            const int ascent = metrics.Ascent(state.Font);
            const int descent = metrics.Descent(state.Font);
            if (ascent > l.Ascent) {
                grow(l, ascent - l.Ascent);
                l.Ascent = ascent;
            }
            // The room below the baseline is cy - Ascent. For example, a line with ascent 10 and
            // cy 13 that meets a font with ascent 14 and descent 4 first grows by 4 to 17, then by
            // 4 - 3 = 1 to 18.
            const int d = descent - (l.cy - l.Ascent);
            if (d > 0) grow(l, d);
            metricsStale = false;
        }
        widen(l, width);
    };
    // A line is padded only when another line follows it. An empty caption, or an empty last line,
    // therefore adds no height, and "" measures 0 by 0.
    auto newLine = [&]() {
        // An empty line is as high as a blank in the current font.
        if (calc.LinesCount > 0 && line().cy == 0) addTextExtent(QStringLiteral(" "));
        ++calc.LinesCount;
        // The vector only grows between measurements, so entries past LinesCount can be left over
        // from an earlier caption; painting reads no further than LinesCount.
        if (calc.Lines.size() < std::size_t(calc.LinesCount)) calc.Lines.resize(std::size_t(calc.LinesCount));
        line() = TTagLineMetrics{};
        metricsStale = true;
    };

    calc.LinesCount = 0;
    newLine();
    calc.WholeSz = TTagSize{};

    parser.Start(caption);
    while (parser.Next()) {
        switch (parser.PieceType) {
        case lptText:
            addTextExtent(parser.Piece);
            break;
        case lptLnBreak:
            newLine();
            break;
        case lptTab: {
            TTagLineMetrics& l = line();
            // The tab always advances to the next stop: with tabSize 8, cx 13 becomes 16 and cx 16
            // becomes 24. A line of tabs alone keeps height 0.
            l.cx = (l.cx / tabSize + 1) * tabSize;
            // A trailing tab belongs to the text's width as well, so a right
            // aligned or auto-sized label keeps the line inside its bounds.
            calc.WholeSz.cx = std::max(calc.WholeSz.cx, l.cx);
            break;
        }
        case lptTag: {
            // Any tag may have changed the font, so the next text piece reads the metrics again.
            metricsStale = true;
            if (!ApplyTag(parser.Piece, state, defaults, parser.ObjectName)) break;
            // Without a handler, an object counts as 10 by 10, the size of the square painted in
            // its place.
            QPoint size(10, 10);
            if (objectHandler) {
                // A null painter asks for a size only. p goes in as the line's height so far and
                // comes back as the object's width and height.
                QPoint p(0, line().cy);
                try {
                    objectHandler(sender, parser.ObjectName, nullptr, p);
                } catch (...) {
                    break;  // the object adds nothing
                }
                size = p;
            }
            TTagLineMetrics& l = line();
            // An object stands on the baseline, so its whole height counts as ascent.
            if (size.y() > l.Ascent) {
                grow(l, size.y() - l.Ascent);
                l.Ascent = size.y();
            }
            widen(l, size.x());
            break;
        }
        case lptNone:
            break;
        }
    }
}

// ---------------------------------------------------------------- painting

void PaintTagCaption(TLblParser& parser, const QString& caption, const TTagCalc& calc, const TTagDefaults& defaults,
                     const TTagPaintParams& params, TTagTextMetrics& metrics, TTagCanvas& canvas,
                     const TGetObjectSize_PaintEvent& objectHandler, QObject* sender)
{
    const int tabSize = std::max(1, params.TabSize);
    const int left = params.ClientRect.x();
    const int right = params.ClientRect.x() + params.ClientRect.width();
    int top = params.ClientRect.y();
    const int bottom = params.ClientRect.y() + params.ClientRect.height();
    switch (params.Layout) {
    case tlTop: break;
    case tlBottom: top = bottom - calc.WholeSz.cy; break;
    // For example, ClientRect y 0 and height 100 with WholeSz.cy 30 put the top at (0 + 100 - 30)
    // / 2 = 35.
    case tlCenter: top = (top + bottom - calc.WholeSz.cy) / 2; break;
    }

    TTagFontState state{defaults.Font, defaults.FontColor};
    int lineIndex = 0;
    // Each nextLine adds the line's height, so y moves to the bottom of the line about to be
    // drawn.
    int y = top;  // bottom of the current line
    int x = left;
    int lineStart = left;
    int currentAscent = 0;
    bool metricsStale = true;
    TTagLineMetrics current;

    auto nextLine = [&]() {
        // Painting stops once the measured lines run out, even if the caption still has pieces
        // left.
        if (lineIndex >= calc.LinesCount || std::size_t(lineIndex) >= calc.Lines.size()) return false;
        current = calc.Lines[std::size_t(lineIndex++)];
        y += current.cy;
        switch (params.Alignment) {
        case taLeftJustify: x = left; break;
        // A right-aligned line starts at its measured width before the right edge, so cx must be
        // the width that painting will actually reach.
        case taRightJustify: x = right - current.cx; break;
        case taCenter: x = (left + right - current.cx) / 2; break;
        }
        lineStart = x;
        metricsStale = true;
        return true;
    };
    auto drawPieceText = [&](const QRect& rect) {
        if (params.Enabled) {
            canvas.DrawText(rect, parser.Piece, state.Font, state.Color);
        } else {
            // A disabled label is drawn embossed: the highlight copy sits one pixel right and
            // down, and the shadow copy is drawn over it.
            canvas.DrawText(rect.translated(1, 1), parser.Piece, state.Font, params.ButtonHighlight);
            canvas.DrawText(rect, parser.Piece, state.Font, params.ButtonShadow);
        }
    };

    if (!nextLine()) return;
    parser.Start(caption);
    while (parser.Next()) {
        switch (parser.PieceType) {
        case lptText: {
            const int width = metrics.TextWidth(state.Font, parser.Piece);
            if (metricsStale) {
                currentAscent = metrics.Ascent(state.Font);
                metricsStale = false;
            }
            // The baseline lies at line top plus the line's ascent, and the text box starts one
            // font ascent above it. For example, y 40, cy 18, Ascent 14 and font ascent 10 give
            // textTop 26 and baseline 36.
            const int textTop = y - current.cy + current.Ascent - currentAscent;
            drawPieceText(QRect(x, textTop, width, y - textTop));
            x += width;
            break;
        }
        case lptLnBreak:
            if (!nextLine()) return;
            break;
        case lptTab:
            // Tab stops count from the line's own start, as measured, so
            // centred and right-aligned lines with tabs keep their place.
            x = ((x - lineStart) / tabSize + 1) * tabSize + lineStart;
            break;
        case lptTag: {
            metricsStale = true;
            if (!ApplyTag(parser.Piece, state, defaults, parser.ObjectName)) break;
            // The left end of the baseline is passed in. The handler writes the object's size into
            // p, and p.x() is then taken as the width to advance by.
            QPoint p(x, y - current.cy + current.Ascent);  // left end of the baseline
            if (objectHandler) {
                QPainter* painter = canvas.Painter();
                // The painter state the handler changes is undone afterwards, whether it returned
                // normally or threw.
                if (painter) painter->save();
                try {
                    objectHandler(sender, parser.ObjectName, painter, p);
                    x += p.x();
                } catch (...) {
                    // The object is left out; the text goes on where it stood.
                }
                if (painter) painter->restore();
            } else {
                // A yellow 10 by 10 square stands on the baseline and matches the size the
                // measurement assumed.
                canvas.FillRect(QRect(p.x(), p.y() - 10, 10, 10), QColor(255, 255, 0));
                x += 10;
            }
            break;
        }
        case lptNone:
            break;
        }
    }
}

// ---------------------------------------------------------------- the label

TTagLabel::TTagLabel(QWidget* AOwner) : QWidget(AOwner), FParser(std::make_unique<TLblParser>())
{
    // Measuring at construction makes sizeHint valid before any caption is set.
    MeasureCaption();
}

TTagLabel::~TTagLabel() = default;

void TTagLabel::SetCaption(const QString& caption)
{
    if (caption == FCaption) return;
    FCaption = caption;
    MeasureCaption();
    update();
}

void TTagLabel::SetTabSize(int value)
{
    // Zero or negative sizes become 1, the same floor the measuring and painting functions apply.
    if (value <= 0) value = 1;
    if (value == FTabSize) return;
    FTabSize = value;
    update();
    MeasureCaption();
}

void TTagLabel::SetHighlightColor(const QColor& value)
{
    FHighlightColor = value;
    update();
}

void TTagLabel::SetOnGetObjSize_Paint(TGetObjectSize_PaintEvent handler)
{
    FOnGetObjectSizeOrPaint = std::move(handler);
    update();
    // A new handler may report other object sizes, so the lines are measured again.
    MeasureCaption();
}

void TTagLabel::SetAutoSize(bool value)
{
    if (value == FAutoSize) return;
    FAutoSize = value;
    // Turning auto-size on resizes the label at once; turning it off keeps the present size.
    if (FAutoSize) MeasureCaption();
}

void TTagLabel::SetAlignment(TAlignment value)
{
    if (value == FAlignment) return;
    FAlignment = value;
    // Alignment does not change any line's size, so a repaint is enough.
    update();
}

void TTagLabel::SetLayout(TTextLayout value)
{
    if (value == FLayout) return;
    FLayout = value;
    update();
}

void TTagLabel::SetTransparent(bool value)
{
    if (value == FTransparent) return;
    FTransparent = value;
    update();
}

QColor TTagLabel::Color() const
{
    return palette().color(QPalette::Active, QPalette::Window);
}

void TTagLabel::SetColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color);
    // setPalette raises a PaletteChange, which changeEvent answers with a repaint.
    setPalette(pal);
}

QColor TTagLabel::FontColor() const
{
    return palette().color(QPalette::Active, QPalette::WindowText);
}

void TTagLabel::SetFontColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TTagLabel::SetTextMetrics(std::unique_ptr<TTagTextMetrics> metrics)
{
    // A null argument is allowed: Metrics() then creates the Qt metrics again on the next use.
    FMetrics = std::move(metrics);
    MeasureCaption();
    update();
}

TTagTextMetrics& TTagLabel::Metrics()
{
    // The Qt metrics are created lazily for this widget, so they measure with its paint device.
    if (!FMetrics) FMetrics = std::make_unique<TQtTagTextMetrics>(this);
    return *FMetrics;
}

TTagDefaults TTagLabel::Defaults() const
{
    return TTagDefaults{font(), FontColor(), FHighlightColor};
}

void TTagLabel::MeasureCaption()
{
    MeasureTagCaption(FCalc, *FParser, FCaption, Defaults(), FTabSize, Metrics(), FOnGetObjectSizeOrPaint, this);
    // Layouts ask for sizeHint again, which returns the new whole size.
    updateGeometry();
    if (!FAutoSize) return;
    TAlignment alignment = FAlignment;
    // In right-to-left layout the alignment is mirrored, so the edge kept is the one the text is
    // visually aligned to.
    if (layoutDirection() == Qt::RightToLeft) {
        if (alignment == taLeftJustify) alignment = taRightJustify;
        else if (alignment == taRightJustify) alignment = taLeftJustify;
    }
    int newLeft = x();
    // For example, x 100, width 50 and a new width of 80 give a left of 70, keeping the right edge
    // at 150.
    if (alignment == taRightJustify) newLeft = x() + width() - FCalc.WholeSz.cx;  // right edge stays
    setGeometry(newLeft, y(), FCalc.WholeSz.cx, FCalc.WholeSz.cy);
}

void TTagLabel::PaintCaption(TTagCanvas& canvas)
{
    // A transparent label leaves its background unpainted, so whatever lies beneath shows through
    // around the text.
    if (!FTransparent) canvas.FillRect(rect(), Color());
    TTagPaintParams params;
    params.ClientRect = rect();
    params.Alignment = FAlignment;
    params.Layout = FLayout;
    params.TabSize = FTabSize;
    params.Enabled = isEnabled();
    params.ButtonHighlight = palette().color(QPalette::Active, QPalette::Light);
    params.ButtonShadow = palette().color(QPalette::Active, QPalette::Dark);
    PaintTagCaption(*FParser, FCaption, FCalc, Defaults(), params, Metrics(), canvas, FOnGetObjectSizeOrPaint, this);
}

QSize TTagLabel::sizeHint() const
{
    return QSize(FCalc.WholeSz.cx, FCalc.WholeSz.cy);
}

void TTagLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TQtTagCanvas canvas(&painter);
    PaintCaption(canvas);
}

void TTagLabel::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
        // The label's font is the default for every tag, so line sizes change; a palette, enabled
        // or direction change only alters colours, so a repaint suffices.
        MeasureCaption();
        update();
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void TTagLabel::mousePressEvent(QMouseEvent* event)
{
    // The left button belongs to the label (its click); any other press
    // goes on to the control beneath, such as a panel's context menu.
    if (event->button() == Qt::LeftButton) event->accept();
    else event->ignore();
}

void TTagLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // clicked is emitted only when the release lands inside the label, which lets a press be
    // cancelled by dragging off it. The release is still passed on to the parent.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    event->ignore();
}

void TTagLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) emit doubleClicked();
    // The base handler treats the double click as a further press, so mousePressEvent decides
    // whether it goes on to the control beneath.
    QWidget::mouseDoubleClickEvent(event);
}
