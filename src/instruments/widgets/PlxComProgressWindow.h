#pragma once
// The Pellix download's progress window: shown in front of the main window
// while records arrive, with a running count and a Cancel button. It is
// modal to the main window only and never takes the keyboard: showing it
// does not activate it, and its Cancel button cannot get the focus, so no
// key typed anywhere ends a download. A click on Cancel sets Abort at once;
// Escape and closing the window first ask. The download checks Abort
// between records. A link shows its download here when it is handed the
// window (PellixProgress).

#include "DownloadWindowOwner.h"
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

    // The window it is modal to while it shows (default: the application's
    // main window).
    void SetOwnerWindow(QWidget* owner) { FOwner.SetOwner(owner); }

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
    // Escape or closing the window: asks before the download stops.
    void AskToAbort();
    void Retranslate();
    void FlushProgressText();

    TDownloadWindowOwner FOwner{*this};
    bool FAbort = false;
    bool FRunning = false;
    bool FAsking = false;
    QString FPendingText;
    QElapsedTimer FRepaintClock;
    QTimer FFlushTimer;
    int FRepaintIntervalMs = 40;
};
