// The tagged label: caption splitting, tag effects, line measurement and
// where each piece is drawn. Measuring and painting run against fixed fake
// metrics so the expected pixels do not depend on the installed fonts; one
// test renders the real widget into an image.
#include "uTagLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <stdexcept>
#include <vector>

namespace {

// Each character is pointSize/2 wide (one more when bold); ascent is the
// point size, descent a quarter of it.
class FixedMetrics : public TTagTextMetrics {
public:
    int TextWidth(const QFont& font, const QString& text) override
    {
        return int(text.size()) * (font.pointSize() / 2 + (font.bold() ? 1 : 0));
    }
    int Ascent(const QFont& font) override { return font.pointSize(); }
    int Descent(const QFont& font) override { return font.pointSize() / 4; }
};

struct DrawOp {
    enum Kind { Text, Fill } kind;
    QRect rect;
    QString text;
    QFont font;
    QColor color;
};

class RecordingCanvas : public TTagCanvas {
public:
    std::vector<DrawOp> ops;
    void FillRect(const QRect& rect, const QColor& color) override { ops.push_back({DrawOp::Fill, rect, {}, {}, color}); }
    void DrawText(const QRect& rect, const QString& text, const QFont& font, const QColor& color) override
    {
        ops.push_back({DrawOp::Text, rect, text, font, color});
    }
    QPainter* Painter() override { return nullptr; }
    std::vector<DrawOp> Texts() const
    {
        std::vector<DrawOp> out;
        for (const auto& op : ops)
            if (op.kind == DrawOp::Text) out.push_back(op);
        return out;
    }
};

QFont Font10()
{
    QFont f(QStringLiteral("Sans"));
    f.setPointSize(10);
    return f;
}

TTagDefaults Defaults10()
{
    TTagDefaults d;
    d.Font = Font10();
    d.FontColor = QColor(10, 20, 30);
    d.HighlightColor = Qt::red;
    return d;
}

using Pieces = std::vector<std::pair<TLblParserPieceType, QString>>;

Pieces Split(const QString& text)
{
    TLblParser p;
    p.Start(text);
    Pieces out;
    while (p.Next()) out.emplace_back(p.PieceType, p.Piece);
    return out;
}

TTagCalc Measure(const QString& caption, int tabSize = 50, const TGetObjectSize_PaintEvent& handler = {})
{
    TTagCalc calc;
    TLblParser parser;
    FixedMetrics metrics;
    MeasureTagCaption(calc, parser, caption, Defaults10(), tabSize, metrics, handler);
    return calc;
}

RecordingCanvas Paint(const QString& caption, TTagPaintParams params = {}, const TGetObjectSize_PaintEvent& handler = {},
                      TTagDefaults defaults = Defaults10())
{
    TTagCalc calc;
    TLblParser parser;
    FixedMetrics metrics;
    MeasureTagCaption(calc, parser, caption, defaults, params.TabSize, metrics, handler);
    if (params.ClientRect.isNull()) params.ClientRect = QRect(0, 0, calc.WholeSz.cx, calc.WholeSz.cy);
    RecordingCanvas canvas;
    PaintTagCaption(parser, caption, calc, defaults, params, metrics, canvas, handler);
    return canvas;
}

}  // namespace

TEST(TagLabelParser, SplitsCaptionsIntoPieces)
{
    const struct {
        QString text;
        Pieces expected;
    } cases[] = {
        {"", {}},
        {"plain", {{lptText, "plain"}}},
        {"a<<b", {{lptText, "a"}, {lptText, "<b"}}},
        {"<B>x<b>", {{lptTag, "<B>"}, {lptText, "x"}, {lptTag, "<b>"}}},
        {"<c=FF>red", {{lptTag, "<c=FF>"}, {lptText, "red"}}},
        // An unfinished tag, or a "<" at the very end, ends the text.
        {"x<B", {{lptText, "x"}}},
        {"x<", {{lptText, "x"}}},
        {"x<B>y<s=1", {{lptText, "x"}, {lptTag, "<B>"}, {lptText, "y"}}},
        // A tag cut by TAB or CR is dropped up to the break, which counts.
        {"a<B\tc", {{lptText, "a"}, {lptTab, "\t"}, {lptText, "c"}}},
        {"a<B\rc", {{lptText, "a"}, {lptLnBreak, "\r"}, {lptText, "c"}}},
        // CR LF and a lone CR are breaks; a lone LF is text.
        {"a\r\nb\rc\nd", {{lptText, "a"}, {lptLnBreak, "\r\n"}, {lptText, "b"}, {lptLnBreak, "\r"}, {lptText, "c\nd"}}},
        {"\t\t", {{lptTab, "\t"}, {lptTab, "\t"}}},
        {"a>b", {{lptText, "a>b"}}},
        {"<>", {{lptTag, "<>"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.text), c.expected) << c.text.toStdString();
}

TEST(TagLabelParser, StartResetsAndIsEndFollowsPosition)
{
    TLblParser p;
    p.Start("ab<B>");
    EXPECT_FALSE(p.IsEnd());
    EXPECT_TRUE(p.Next());
    EXPECT_TRUE(p.Next());
    EXPECT_TRUE(p.IsEnd());
    EXPECT_FALSE(p.Next());
    EXPECT_EQ(p.PieceType, lptNone);
    p.Start("z");
    EXPECT_EQ(p.Position, 1);
    EXPECT_EQ(p.PieceType, lptNone);
    EXPECT_TRUE(p.Piece.isEmpty());
    ASSERT_TRUE(p.Next());
    EXPECT_EQ(p.Piece, "z");
}

TEST(TagLabelTags, ChangeFontAndColourAsWritten)
{
    TTagDefaults d = Defaults10();
    d.HighlightColor = QColor(0, 200, 0);
    d.Font.setFamily("OwnFamily");
    struct Case {
        QString tag;
        std::function<bool(const TTagFontState&)> check;
    };
    const std::vector<Case> cases = {
        {"<B>", [](const TTagFontState& s) { return s.Font.bold(); }},
        {"<I>", [](const TTagFontState& s) { return s.Font.italic(); }},
        {"<U>", [](const TTagFontState& s) { return s.Font.underline(); }},
        {"<c=h>", [](const TTagFontState& s) { return s.Color == QColor(0, 200, 0); }},
        {"<c=.>", [&](const TTagFontState& s) { return s.Color == d.FontColor; }},
        {"<c=FF>", [](const TTagFontState& s) { return s.Color == QColor(255, 0, 0); }},
        {"<c=ff8000>", [](const TTagFontState& s) { return s.Color == QColor(0, 0x80, 0xFF); }},
        {"<c=zz>", [](const TTagFontState& s) { return s.Color == QColor(0, 0, 0); }},
        {"<c=-1>", [](const TTagFontState& s) { return s.Color == QColor(0, 0, 0); }},
        {"<c=0x10>", [](const TTagFontState& s) { return s.Color == QColor(0, 0, 0); }},
        {"<c=123456789>", [](const TTagFontState& s) { return s.Color == QColor(0, 0, 0); }},
        {"<s=14>", [](const TTagFontState& s) { return s.Font.pointSize() == 14; }},
        {"<s=.>", [](const TTagFontState& s) { return s.Font.pointSize() == 10; }},
        {"<s=big>", [](const TTagFontState& s) { return s.Font.pointSize() == 8; }},
        {"<s=h>", [](const TTagFontState& s) { return s.Font.pointSize() == 8; }},
        {"<f=Courier>", [](const TTagFontState& s) { return s.Font.family() == "Courier"; }},
        {"<f=.>", [](const TTagFontState& s) { return s.Font.family() == "OwnFamily"; }},
        // Not a tag of any kind: nothing changes.
        {"<C=FF>", [](const TTagFontState& s) { return s.Color == QColor(1, 2, 3) && s.Font.pointSize() == 30; }},
        {"<cc=FF>", [](const TTagFontState& s) { return s.Color == QColor(1, 2, 3); }},
        {"<c=>", [](const TTagFontState& s) { return s.Color == QColor(1, 2, 3); }},
        {"<X>", [](const TTagFontState& s) { return !s.Font.bold() && !s.Font.italic() && s.Font.pointSize() == 30; }},
        {"<s>", [](const TTagFontState& s) { return s.Font.pointSize() == 30; }},
    };
    for (const auto& c : cases) {
        TTagFontState s{QFont("Start"), QColor(1, 2, 3)};
        s.Font.setPointSize(30);
        QString object = "unchanged";
        EXPECT_FALSE(ApplyTag(c.tag, s, d, object)) << c.tag.toStdString();
        EXPECT_TRUE(c.check(s)) << c.tag.toStdString();
        EXPECT_EQ(object, "unchanged");
    }
}

TEST(TagLabelTags, LowerCaseStyleTagsSwitchOffAndObjectTagsReport)
{
    const TTagDefaults d = Defaults10();
    TTagFontState s{Font10(), Qt::black};
    QString object;
    for (const char* t : {"<B>", "<I>", "<U>", "<b>", "<i>", "<u>"}) ApplyTag(t, s, d, object);
    EXPECT_FALSE(s.Font.bold());
    EXPECT_FALSE(s.Font.italic());
    EXPECT_FALSE(s.Font.underline());

    EXPECT_TRUE(ApplyTag("<o=marker>", s, d, object));
    EXPECT_EQ(object, "marker");
    EXPECT_FALSE(ApplyTag("<o=>", s, d, object));
    EXPECT_EQ(object, "marker");
}

TEST(TagLabelMeasure, LinesAndBreaks)
{
    // Font 10: char width 5, ascent 10, descent 2, a line 12 high.
    {
        const TTagCalc c = Measure("");
        ASSERT_EQ(c.LinesCount, 1);
        EXPECT_EQ(c.Lines[0].cx, 0);
        EXPECT_EQ(c.Lines[0].cy, 0);
        EXPECT_EQ(c.WholeSz.cx, 0);
        EXPECT_EQ(c.WholeSz.cy, 0);
    }
    {
        const TTagCalc c = Measure("abcd\r\nxy");
        ASSERT_EQ(c.LinesCount, 2);
        EXPECT_EQ(c.Lines[0].cx, 20);
        EXPECT_EQ(c.Lines[1].cx, 10);
        EXPECT_EQ(c.Lines[0].Ascent, 10);
        EXPECT_EQ(c.WholeSz.cx, 20);
        EXPECT_EQ(c.WholeSz.cy, 24);
    }
    {
        // An empty middle line is as high as a blank (and as wide).
        const TTagCalc c = Measure("a\r\n\rb");
        ASSERT_EQ(c.LinesCount, 3);
        EXPECT_EQ(c.Lines[1].cy, 12);
        EXPECT_EQ(c.Lines[1].cx, 5);
        EXPECT_EQ(c.WholeSz.cy, 36);
    }
    {
        // A trailing break opens a line of height 0.
        const TTagCalc c = Measure("ab\r\n");
        ASSERT_EQ(c.LinesCount, 2);
        EXPECT_EQ(c.Lines[1].cy, 0);
        EXPECT_EQ(c.WholeSz.cy, 12);
    }
    {
        // A lone LF is one more character on the same line.
        const TTagCalc c = Measure("a\nb");
        EXPECT_EQ(c.LinesCount, 1);
        EXPECT_EQ(c.WholeSz.cx, 15);
    }
    {
        // Text kept after an unfinished or doubled "<".
        EXPECT_EQ(Measure("x<B").WholeSz.cx, 5);
        EXPECT_EQ(Measure("a<<b").WholeSz.cx, 15);
    }
}

TEST(TagLabelMeasure, LineArrayOnlyGrows)
{
    TTagCalc calc;
    TLblParser parser;
    FixedMetrics metrics;
    MeasureTagCaption(calc, parser, "a\rb\rc", Defaults10(), 50, metrics, {});
    EXPECT_EQ(calc.LinesCount, 3);
    MeasureTagCaption(calc, parser, "a", Defaults10(), 50, metrics, {});
    EXPECT_EQ(calc.LinesCount, 1);
    EXPECT_EQ(calc.Lines.size(), 3u);
    EXPECT_EQ(calc.WholeSz.cy, 12);
}

TEST(TagLabelMeasure, TabStops)
{
    const struct {
        QString caption;
        int tabSize;
        int lineWidth;
    } cases[] = {
        {"\tx", 50, 55},           // from 0 to the first stop
        {"aaaaaaaaaa\tx", 50, 105}, // from exactly one stop to the next
        {"aaaaaaaaaaa\tx", 50, 105},
        {"\t\tx", 50, 105},
        {"a\tx", 0, 2 * 5 + 1},     // a tab size of 0 counts as 1
        {"a\tx", -7, 2 * 5 + 1},
        {"a<B\tx", 50, 55},         // the cut tag leaves the font plain
    };
    for (const auto& c : cases) {
        const TTagCalc calc = Measure(c.caption, c.tabSize);
        EXPECT_EQ(calc.Lines[0].cx, c.lineWidth) << c.caption.toStdString() << " tab " << c.tabSize;
    }
    // A trailing tab counts towards the width of the text.
    EXPECT_EQ(Measure("a\t").WholeSz.cx, 50);
}

TEST(TagLabelMeasure, FontsShareTheBaseline)
{
    // 20 pt: ascent 20, descent 5, char width 10.
    const TTagCalc big = Measure("a<s=20>b");
    EXPECT_EQ(big.Lines[0].Ascent, 20);
    EXPECT_EQ(big.Lines[0].cy, 25);
    EXPECT_EQ(big.Lines[0].cx, 15);

    const TTagCalc back = Measure("<s=20>a<s=.>b\rc");
    EXPECT_EQ(back.Lines[0].cy, 25);
    EXPECT_EQ(back.Lines[0].cx, 15);
    // Every line starts with the font the previous one ended in.
    EXPECT_EQ(back.Lines[1].cy, 12);
    EXPECT_EQ(back.WholeSz.cy, 37);

    // Bold widens every character by one in the fake metrics.
    EXPECT_EQ(Measure("<B>ab<b>c").WholeSz.cx, 6 + 6 + 5);
}

TEST(TagLabelMeasure, EmbeddedObjects)
{
    // No handler: 10 x 10.
    {
        const TTagCalc c = Measure("a<o=x>b");
        EXPECT_EQ(c.Lines[0].cx, 20);
        EXPECT_EQ(c.Lines[0].cy, 12);
    }
    // The handler is asked with no canvas and (0, line height); a tall
    // object raises the line's ascent.
    {
        std::vector<std::pair<QString, QPoint>> calls;
        QObject* seenSender = reinterpret_cast<QObject*>(1);
        auto handler = [&](QObject* sender, const QString& name, QPainter* canvas, QPoint& p) {
            EXPECT_EQ(canvas, nullptr);
            seenSender = sender;
            calls.emplace_back(name, p);
            p = QPoint(7, 30);
        };
        const TTagCalc c = Measure("ab<o=pic>", 50, handler);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].first, "pic");
        EXPECT_EQ(calls[0].second, QPoint(0, 12));
        EXPECT_EQ(seenSender, nullptr);
        EXPECT_EQ(c.Lines[0].Ascent, 30);
        EXPECT_EQ(c.Lines[0].cy, 32);
        EXPECT_EQ(c.Lines[0].cx, 17);
        EXPECT_EQ(c.WholeSz.cy, 32);
    }
    // A handler that throws adds nothing and stops nothing.
    {
        auto handler = [](QObject*, const QString&, QPainter*, QPoint&) { throw std::runtime_error("no picture"); };
        const TTagCalc c = Measure("a<o=x>b", 50, handler);
        EXPECT_EQ(c.Lines[0].cx, 10);
        EXPECT_EQ(c.Lines[0].cy, 12);
    }
}

TEST(TagLabelPaint, PiecesStandOnTheLineBaseline)
{
    const RecordingCanvas canvas = Paint("a<s=20>b\rc");
    const auto texts = canvas.Texts();
    ASSERT_EQ(texts.size(), 3u);
    // Line 0: 25 high, baseline 20 below its top.
    EXPECT_EQ(texts[0].text, "a");
    EXPECT_EQ(texts[0].rect, QRect(0, 10, 5, 15));
    EXPECT_EQ(texts[1].text, "b");
    EXPECT_EQ(texts[1].rect, QRect(5, 0, 10, 25));
    EXPECT_EQ(texts[1].font.pointSize(), 20);
    // Line 1 in the 20 pt font the first line ended with.
    EXPECT_EQ(texts[2].rect, QRect(0, 25, 10, 25));
}

TEST(TagLabelPaint, ColoursFromTags)
{
    TTagDefaults d = Defaults10();
    d.HighlightColor = QColor(0, 0, 250);
    const auto texts = Paint("<c=h>a<c=.>b<c=nothex>c<c=FF>d", {}, {}, d).Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].color, QColor(0, 0, 250));
    EXPECT_EQ(texts[1].color, d.FontColor);
    EXPECT_EQ(texts[2].color, QColor(0, 0, 0));
    EXPECT_EQ(texts[3].color, QColor(255, 0, 0));
}

TEST(TagLabelPaint, AlignmentLayoutAndTabs)
{
    TTagPaintParams p;
    p.ClientRect = QRect(0, 0, 200, 100);

    p.Alignment = taRightJustify;
    p.Layout = tlBottom;
    auto texts = Paint("a\tb", p).Texts();
    ASSERT_EQ(texts.size(), 2u);
    // The line is 55 wide: it starts at 145 and its tab stop counts from
    // there, so "b" ends at the right edge as measured.
    EXPECT_EQ(texts[0].rect, QRect(145, 88, 5, 12));
    EXPECT_EQ(texts[1].rect, QRect(195, 88, 5, 12));

    p.Alignment = taCenter;
    p.Layout = tlCenter;
    texts = Paint("ab\rabcd", p).Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rect, QRect(95, 38, 10, 12));  // (0 + 100 - 24) / 2 = 38
    EXPECT_EQ(texts[1].rect, QRect(90, 50, 20, 12));

    p.Alignment = taLeftJustify;
    p.Layout = tlTop;
    p.ClientRect = QRect(3, 4, 200, 100);
    texts = Paint("aaaaaaaaaa\tb", p).Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].rect.left(), 103);
}

TEST(TagLabelPaint, ObjectsWithAndWithoutHandler)
{
    {
        // No handler: a yellow 10 x 10 square on the baseline.
        const RecordingCanvas c = Paint("a<o=x>b");
        ASSERT_EQ(c.ops.size(), 3u);
        EXPECT_EQ(c.ops[1].kind, DrawOp::Fill);
        EXPECT_EQ(c.ops[1].rect, QRect(5, 0, 10, 10));
        EXPECT_EQ(c.ops[1].color, QColor(255, 255, 0));
        EXPECT_EQ(c.ops[2].rect.left(), 15);
    }
    {
        // A handler gets the left end of the baseline and gives the width.
        std::vector<QPoint> asked;
        auto handler = [&](QObject*, const QString&, QPainter*, QPoint& p) {
            asked.push_back(p);
            p = QPoint(p.x() == 0 ? 7 : 4, 20);  // measuring: (7, 20); painting: width 4
        };
        const auto texts = Paint("a<o=x>b", {}, handler).Texts();
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1], QPoint(5, 20));
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].rect.left(), 9);
    }
    {
        auto handler = [](QObject*, const QString&, QPainter* canvas, QPoint& p) {
            if (canvas || p.x() > 0) throw std::runtime_error("broken");
            p = QPoint(8, 8);
        };
        const auto texts = Paint("a<o=x>b", {}, handler).Texts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].rect.left(), 5);  // did not advance
    }
}

TEST(TagLabelPaint, DisabledTextIsEmbossed)
{
    TTagPaintParams p;
    p.Enabled = false;
    p.ButtonHighlight = QColor(250, 250, 250);
    p.ButtonShadow = QColor(90, 90, 90);
    const auto texts = Paint("<c=FF>a", p).Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rect, QRect(1, 1, 5, 12));
    EXPECT_EQ(texts[0].color, QColor(250, 250, 250));
    EXPECT_EQ(texts[1].rect, QRect(0, 0, 5, 12));
    EXPECT_EQ(texts[1].color, QColor(90, 90, 90));
}

TEST(TagLabelWidget, DefaultsAndSetters)
{
    QWidget parent;
    auto* label = new TTagLabel(&parent);
    EXPECT_EQ(label->TabSize(), 50);
    EXPECT_EQ(label->HighlightColor(), QColor(Qt::red));
    EXPECT_TRUE(label->AutoSize());
    EXPECT_EQ(label->size(), QSize(0, 0));  // empty caption, auto-size

    label->SetTabSize(0);
    EXPECT_EQ(label->TabSize(), 1);
    label->SetTabSize(-4);
    EXPECT_EQ(label->TabSize(), 1);

    label->SetTextMetrics(std::make_unique<FixedMetrics>());
    label->setFont(Font10());
    label->SetCaption("a\tb");
    label->SetTabSize(20);
    EXPECT_EQ(label->Calc().Lines[0].cx, 25);
    EXPECT_EQ(label->width(), 25);

    // A font change measures again.
    QFont big = Font10();
    big.setPointSize(20);
    label->setFont(big);
    EXPECT_EQ(label->height(), 25);

    // The object handler measures again as soon as it is set.
    label->SetCaption("<o=x>");
    EXPECT_EQ(label->width(), 10);
    label->SetOnGetObjSize_Paint([](QObject*, const QString&, QPainter*, QPoint& p) { p = QPoint(33, 5); });
    EXPECT_EQ(label->width(), 33);
}

TEST(TagLabelWidget, AutoSizeKeepsRightEdgeWhenRightAligned)
{
    QWidget parent;
    auto* label = new TTagLabel(&parent);
    label->SetTextMetrics(std::make_unique<FixedMetrics>());
    label->setFont(Font10());
    label->SetAlignment(taRightJustify);
    label->SetCaption("ab");
    label->move(100, 7);
    ASSERT_EQ(label->geometry(), QRect(100, 7, 10, 12));
    label->SetCaption("abcdef");
    EXPECT_EQ(label->geometry(), QRect(80, 7, 30, 12));

    // Left alignment keeps the left edge; right to left mirrors it.
    label->SetAlignment(taLeftJustify);
    label->SetCaption("ab");
    EXPECT_EQ(label->geometry(), QRect(80, 7, 10, 12));
    label->setLayoutDirection(Qt::RightToLeft);
    label->SetCaption("abcd");
    EXPECT_EQ(label->geometry(), QRect(70, 7, 20, 12));

    // Without auto-size the bounds stay.
    label->SetAutoSize(false);
    label->SetCaption("abcdefghij");
    EXPECT_EQ(label->geometry(), QRect(70, 7, 20, 12));
}

TEST(TagLabelWidget, RendersTextSquareAndBackground)
{
    QWidget parent;
    auto* label = new TTagLabel(&parent);
    QFont f = label->font();
    f.setPointSize(14);
    label->setFont(f);
    label->SetColor(QColor(0, 0, 255));
    label->SetCaption("<c=h><B>MMMM<o=x>");
    ASSERT_GT(label->width(), 10);
    ASSERT_GT(label->height(), 10);

    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    label->render(&image);
    int red = 0, yellow = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
            if (c.red() > 200 && c.green() > 200 && c.blue() < 60) ++yellow;
            if (c == QColor(0, 0, 255)) ++blue;
        }
    EXPECT_GT(red, 10);       // highlighted text
    EXPECT_EQ(yellow, 100);   // the default object square, whole
    EXPECT_GT(blue, 10);      // the background

    // The yellow square ends on the baseline, at the right edge.
    const int baseline = label->Calc().Lines[0].Ascent;
    EXPECT_EQ(image.pixelColor(label->width() - 5, baseline - 1), QColor(255, 255, 0));
    EXPECT_NE(image.pixelColor(label->width() - 5, baseline), QColor(255, 255, 0));

    // Transparent: the background stays as it was.
    label->SetTransparent(true);
    image.fill(Qt::white);
    label->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image.pixelColor(0, image.height() - 1), QColor(Qt::white));
}

namespace {
class PressRecorder : public QWidget {
public:
    std::vector<std::pair<Qt::MouseButton, QPoint>> presses;

protected:
    void mousePressEvent(QMouseEvent* e) override { presses.emplace_back(e->button(), e->position().toPoint()); }
};
}  // namespace

TEST(TagLabelWidget, PressesReachTheHostPanelAndClicksAreSignalled)
{
    // The annotation panel opens its menu on a right press, also over the label.
    PressRecorder panel;
    auto* label = new TTagLabel(&panel);
    label->SetTextMetrics(std::make_unique<FixedMetrics>());
    label->setFont(Font10());
    label->SetCaption("annotation");
    label->move(20, 3);
    int clicks = 0;
    QObject::connect(label, &TTagLabel::clicked, [&] { ++clicks; });

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    ASSERT_EQ(panel.presses.size(), 1u);
    EXPECT_EQ(panel.presses[0].first, Qt::RightButton);
    EXPECT_EQ(panel.presses[0].second, QPoint(25, 8));

    QMouseEvent leftPress(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(label, &leftPress);
    EXPECT_TRUE(leftPress.isAccepted());
    EXPECT_EQ(panel.presses.size(), 1u);  // the label's own click

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &release);
    EXPECT_EQ(clicks, 1);
}
