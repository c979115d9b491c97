#pragma once
// The Pellix download's progress window: shown non-modally in front of the
// user while records arrive, with a running count and a Cancel button.
// Cancel, Escape and closing the window all set Abort; the download checks
// it between records.

#include "PellixDownload.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TPlxComProgressWindow : public QDialog, public IPlxDownloadProgress {
    Q_OBJECT
public:
    explicit TPlxComProgressWindow(QWidget* parent = nullptr);
    ~TPlxComProgressWindow() override;

    bool Abort() const override { return FAbort; }

    // IPlxDownloadProgress
    void ShowProgress() override;
    void SetProgressText(const QString& text) override;
    void HideProgress() override;

    QLabel* ProgressWindowLabel = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override;  // Escape

private:
    void InitPlxProgressWindow();
    void FormClose();
    void FormDeactivate();
    void Retranslate();

    bool FAbort = false;
    bool FDestroying = false;
};

// The program's one instance, created at start (nullptr before).
extern TPlxComProgressWindow* PlxComProgressWindow;
