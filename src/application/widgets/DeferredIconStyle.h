#pragma once
// The program's style: the one Qt chose (platform, settings, "-style"),
// except that a standard icon is read the first time it is drawn or
// measured rather than when a window asks for it. Reading one decodes
// several pictures, and most of the standard icons the windows take at the
// start (the tool bars' overflow buttons, hidden commands and pages) are
// not drawn then, many never.
//
// Deferred only on screens without scaling: there the icon handed out
// answers exactly as the style's own; elsewhere the style's own is handed
// out at once.

#include <QProxyStyle>

class TDeferredIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // baseKey: the style underneath, by its name (QStyle::name()).
    explicit TDeferredIconStyle(const QString& baseKey);
    // The style underneath, which this one then owns.
    explicit TDeferredIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
