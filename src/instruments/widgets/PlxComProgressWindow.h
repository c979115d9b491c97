#pragma once
// The Pellix download's progress window: shown non-modally in front of the
// user while records arrive, with a running count and a Cancel button.
// Cancel, Escape and closing the window all set Abort; the download checks
// it between records.

#include "PellixDownload.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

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
    // The label follows the count at most every RepaintIntervalMs (a person
    // cannot read faster, and painting every record would slow a download
    // of thousands of records several times over); the latest text always
    // reaches the label within that interval and when the window hides.
    void SetProgressText(const QString& text) override;
    void HideProgress() override;

    // The latest text handed over, shown or about to be.
    QString ProgressText() const { return FPendingText; }
    int RepaintIntervalMs() const { return FRepaintIntervalMs; }
    void SetRepaintIntervalMs(int ms) { FRepaintIntervalMs = ms; }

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
    void FlushProgressText();

    bool FAbort = false;
    bool FDestroying = false;
    QString FPendingText;
    QElapsedTimer FRepaintClock;
    QTimer FFlushTimer;
    int FRepaintIntervalMs = 40;
};
