#pragma once
// The main window's client area: the top panel and the page control stacked,
// and the program's mark painted in the middle while the page control is
// hidden (no data shown yet).

#include <QImage>
#include <QWidget>

#include <future>

// The program's mark, an alpha track leaving a nucleus. Any thread may draw
// it (the program's start draws it beside the window's construction).
QImage DrawStartPicture();

class TClientArea : public QWidget {
    Q_OBJECT
public:
    // picture: the start picture being drawn elsewhere; without it the area
    // draws its own now.
    explicit TClientArea(QWidget* parent = nullptr, std::shared_future<QImage> picture = {});

    // The panel at the top (the picture goes below it when shown) and the
    // page control whose absence shows the picture.
    void SetParts(QWidget* topPanel, QWidget* pageControl);
    // The start picture (waits for it when it is drawn elsewhere).
    const QImage& Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable std::shared_future<QImage> fPendingPicture;
    mutable QImage fPicture;
    QWidget* fTopPanel = nullptr;
    QWidget* fPageControl = nullptr;
};
