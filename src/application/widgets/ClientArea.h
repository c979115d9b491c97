#pragma once
// The main window's client area: the top panel and the page control stacked,
// and the program's mark painted in the middle while the page control is
// hidden (no data shown yet).

#include <QPixmap>
#include <QWidget>

class TClientArea : public QWidget {
    Q_OBJECT
public:
    explicit TClientArea(QWidget* parent = nullptr);

    // The panel at the top (the picture goes below it when shown) and the
    // page control whose absence shows the picture.
    void SetParts(QWidget* topPanel, QWidget* pageControl);
    const QPixmap& Picture() const { return fPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap fPicture;
    QWidget* fTopPanel = nullptr;
    QWidget* fPageControl = nullptr;
};
