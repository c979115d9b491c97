#include "DeferredIconStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The pictures Qt's common style (underneath Fusion, without an icon theme)
// builds the tool bar's icons from: one file per size, 16, 32 and 128 pixels.
// Reading the whole icon decodes all three; a tool bar at 24 pixels draws
// only the 32 one, a menu only the 16 one.
constexpr std::array<int, 3> kCommonSides{16, 32, 128};

const char* CommonPictureName(QStyle::StandardPixmap which)
{
    switch (which) {
    case QStyle::SP_DialogOpenButton: return "standardbutton-open";
    case QStyle::SP_DialogSaveButton: return "standardbutton-save";
    case QStyle::SP_FileIcon: return "file";
    case QStyle::SP_FileDialogDetailedView: return "viewdetailed";
    case QStyle::SP_FileDialogInfoView: return "fileinfo";
    case QStyle::SP_ArrowDown: return "down";
    case QStyle::SP_FileDialogContentsView: return "filecontents";
    default: return nullptr;
    }
}

// Whether the style underneath hands out those files' icons: Fusion itself
// (not a style built on it, which may answer otherwise), with no icon theme
// that would be asked first.
bool BuildsFromCommonPictures(const QStyle* style)
{
    return style && std::strcmp(style->metaObject()->className(), "QFusionStyle") == 0 &&
           QIcon::themeName().isEmpty();
}

// Holds what the style was asked for and asks it on first use; every
// question is then the style's icon's.
class TDeferredIconEngine final : public QIconEngine {
public:
    TDeferredIconEngine(QStyle* style, QStyle::StandardPixmap which, const QStyleOption* option,
                        const QWidget* widget)
        : fStyle(style), fWhich(which), fHasOption(option != nullptr), fWidget(const_cast<QWidget*>(widget)),
          fPicture(BuildsFromCommonPictures(style) ? CommonPictureName(which) : nullptr)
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
        return IconFor(size, state).actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // The size asked for is in device pixels already.
        return IconFor(size, state).pixmap(size, 1.0, mode, state);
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
    bool isNull() override { return fPicture ? false : Icon().isNull(); }

private:
    // For an icon built from the common pictures: an icon of the one picture
    // the whole icon would draw at this size (the smallest at least as large,
    // else the largest), which then scales it and makes its disabled and
    // active forms exactly as the whole icon does. Anything else (a checked
    // state, which the pictures have no form of) asks the whole icon.
    QIcon& IconFor(const QSize& size, QIcon::State state)
    {
        if (!fPicture || state != QIcon::Off || size.isEmpty()) return Icon();
        const qint64 area = qint64(size.width()) * size.height();
        std::size_t pick = kCommonSides.size() - 1;
        for (std::size_t i = 0; i < kCommonSides.size(); ++i)
            if (qint64(kCommonSides[i]) * kCommonSides[i] >= area) {
                pick = i;
                break;
            }
        QIcon& icon = fSized[pick];
        if (icon.isNull()) {
            const int side = kCommonSides[pick];
            icon.addFile(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                             .arg(QLatin1String(fPicture))
                             .arg(side),
                         QSize(side, side));
            if (icon.isNull()) return Icon();
        }
        return icon;
    }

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
    const char* fPicture;
    std::array<QIcon, kCommonSides.size()> fSized;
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
