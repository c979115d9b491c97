// Qt SVG's renderer, loaded when first needed (SvgApi.h).
#include "SvgApi.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QSvgRenderer>

namespace {

// Draws the whole SVG scaled to fill an image of the requested size.
QImage Render(const QByteArray& svg, const QSize& size)
{
    QSvgRenderer renderer{svg};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are not initialised, so without this fill the areas the SVG leaves
    // unpainted would hold leftover memory instead of transparency.
    image.fill(Qt::transparent);
    QPainter p(&image);
    renderer.render(&p);
    // The painter is ended before the image is returned, while it is still painting on it.
    p.end();
    return image;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const TSvgApi* CvxSvgApi()
{
    // Built on the first call; the pointer handed out stays valid as long as the module stays
    // loaded.
    static const TSvgApi api{&Render};
    return &api;
}
