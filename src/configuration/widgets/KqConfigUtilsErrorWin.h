#pragma once
// The settings error window: tells that the settings could not be loaded or
// saved and shows the details on request. Its texts are German and stay as
// they are (the window is bound to no translation).

#include "KqAccessManager.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmKqConfigUtilsErrorWin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmKqConfigUtilsErrorWin(QWidget* parent = nullptr);

    // Shows the exception's message modally; returns the modal result
    // (mrYes for "Reparieren", mrCancel otherwise).
    static int ShowErrorWin(const EConfigException& AException);

    QLabel* lblError = nullptr;
    QPlainTextEdit* memError = nullptr;
    QPushButton* btnDetails = nullptr;
    QPushButton* btnRepair = nullptr;
    QPushButton* btnCancel = nullptr;

    static constexpr int kCollapsedHeight = 96;
    static constexpr int kExpandedHeight = 241;

public slots:
    void btnDetailsClick();
    void reject() override;
};
