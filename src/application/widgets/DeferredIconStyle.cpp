#include "DeferredIconStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace {

// Holds what the style was asked for and asks it on first use; every
// question is then the style's icon's.
class TDeferredIconEngine final : public QIconEngine {
public:
    TDeferredIconEngine(QStyle* style, QStyle::StandardPixmap which, const QStyleOption* option,
                        const QWidget* widget)
        : fStyle(style), fWhich(which), fHasOption(option != nullptr), fWidget(const_cast<QWidget*>(widget))
    {
        if (option) fOption = *option;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // As Qt's own engines paint: their picture for the rectangle's
        // device pixels, drawn into it.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * dpr, mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The size asked for is in device pixels already.
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size / std::max(scale, qreal(1)), std::max(scale, qreal(1)), mode, state);
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().addFile(fileName, size, mode, state);
    }
    QString key() const override { return QStringLiteral("TDeferredIconEngine"); }
    QIconEngine* clone() const override { return new TDeferredIconEngine(*this); }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }

private:
    QIcon& Icon()
    {
        if (!fLoaded) {
            fLoaded = true;
            if (fStyle) fIcon = fStyle->standardIcon(fWhich, fHasOption ? &fOption : nullptr, fWidget.data());
        }
        return fIcon;
    }

    QPointer<QStyle> fStyle;
    QStyle::StandardPixmap fWhich;
    bool fHasOption;
    QStyleOption fOption;
    QPointer<QWidget> fWidget;
    bool fLoaded = false;
    QIcon fIcon;
};

}  // namespace

TDeferredIconStyle::TDeferredIconStyle(const QString& baseKey) : QProxyStyle(baseKey) {}

TDeferredIconStyle::TDeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon TDeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                       const QWidget* widget) const
{
    // A plain option (the direction, the state) is kept as a copy; a
    // particular one may hold more than a copy of its base part keeps. A
    // scaled screen measures icons in device pixels that a handed-on
    // question would scale twice.
    if ((option && option->type != QStyleOption::SO_Default) || qGuiApp->devicePixelRatio() > 1.0)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    return QIcon(new TDeferredIconEngine(baseStyle(), standardIcon, option, widget));
}
