#pragma once
// The Back and Next buttons of a wizard page.

#include <QFrame>

class QPushButton;

class TfraNaviButtons : public QFrame {
    Q_OBJECT
public:
    explicit TfraNaviButtons(QWidget* parent = nullptr);

    QPushButton* btnPrevious = nullptr;
    QPushButton* btnNext = nullptr;
};
