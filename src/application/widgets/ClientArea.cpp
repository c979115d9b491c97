/*
 * Draws the start picture into a transparent 360 by 220 image and paints it centred in the area
 * below the top panel while the page control is hidden. The picture comes either from the shared
 * future handed to the constructor, taken on the first call to Picture(), or is drawn on the spot.
 * fPicture then holds it for every later paint. SetParts must be called before the picture shows,
 * because paintEvent paints nothing while there is no page control.
 */
#include "ClientArea.h"

#include <QPainter>
#include <QPainterPath>

QImage DrawStartPicture()
{
    const int w = 360, h = 220;
    QImage pm(w, h, QImage::Format_ARGB32_Premultiplied);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(90, 100);
    // Shells.
    p.setPen(QPen(QColor(0x44, 0x66, 0xa3), 3));
    p.setBrush(Qt::NoBrush);
    // Each shell's vertical radius is 0.62 of its horizontal one: 28 by 17.36, 48 by 29.76 and 68
    // by 42.16, so the outer shell spans x 22 to 158 around the centre at 90.
    for (int r : {28, 48, 68}) p.drawEllipse(centre, r, r * 0.62);
    // Nucleus.
    QRadialGradient g(centre, 20);
    g.setColorAt(0, QColor(0xf3, 0x9c, 0x35));
    g.setColorAt(1, QColor(0xb3, 0x08, 0x0e));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 16, 16);
    // Alpha track.
    QPainterPath track(centre + QPointF(14, -8));
    track.cubicTo(centre + QPointF(70, -60), centre + QPointF(110, 10), centre + QPointF(150, -50));
    p.setPen(QPen(QColor(0xf1, 0x4c, 0x14), 3, Qt::DashLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(track);
    p.setBrush(QColor(0xf1, 0x4c, 0x14));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre + QPointF(150, -50), 6, 6);
    // Name.
    QFont f = p.font();
    f.setPointSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x2b, 0x40, 0x6b));
    p.drawText(QRectF(0, 160, w, 44), Qt::AlignCenter, QStringLiteral("Corvantilex"));
    p.end();
    return pm;
}

TClientArea::TClientArea(QWidget* parent, std::shared_future<QImage> picture)
    : QWidget(parent), fPendingPicture(std::move(picture))
{
    setObjectName(QStringLiteral("ClientArea"));
    if (!fPendingPicture.valid()) fPicture = DrawStartPicture();
}

const QImage& TClientArea::Picture() const
{
    if (fPendingPicture.valid()) {
        fPicture = fPendingPicture.get();
        // Clearing the future makes valid() false, so the wait happens at most once and later
        // calls return the kept image straight away.
        fPendingPicture = {};
        // Drawing it elsewhere failed: it is drawn here.
        if (fPicture.isNull()) fPicture = DrawStartPicture();
    }
    return fPicture;
}

void TClientArea::SetParts(QWidget* topPanel, QWidget* pageControl)
{
    fTopPanel = topPanel;
    fPageControl = pageControl;
}

void TClientArea::paintEvent(QPaintEvent*)
{
    if (!fPageControl || fPageControl->isVisible()) return;
    QPainter p(this);
    const QImage& picture = Picture();
    const int top = fTopPanel && fTopPanel->isVisible() ? fTopPanel->geometry().bottom() : 0;
    const int left = width() / 2 - picture.width() / 2;
    // Centred in the room below the top panel, for example a height of 400 with the panel ending
    // at 40 and a 220 high picture gives y = 40 + 180 - 110 = 110.
    const int y = top + (height() - top) / 2 - picture.height() / 2;
    p.drawImage(left, y, picture);
}
