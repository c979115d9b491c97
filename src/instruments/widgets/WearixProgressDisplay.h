#pragma once
// The small window that counts the frames of a Wearix download while the
// GUI thread waits for the instrument. Once the record stream has told its
// length, a bar shows how much of it has arrived. A click on Cancel stops
// the stream after the frame in hand; Escape and closing the window ask
// first. The window lets pending events run between frames so that the
// button can be pressed. Like the Pellix window it is modal to the main
// window only, is not activated by being shown and its button never takes
// the focus, so a stray key cannot end a download.

#include "DownloadWindowOwner.h"
#include "WearixCommunication.h"

#include <QLabel>
#include <QWidget>

class QProgressBar;
class QPushButton;

class TProgressDisplay : public QWidget, public IWearixProgress {
    Q_OBJECT
public:
    // Hand it to a link (WearixProgress) to show that link's streams.
    explicit TProgressDisplay(QWidget* parent = nullptr);
    ~TProgressDisplay() override;

    QLabel* MessageLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnCancel = nullptr;

    // The transfer's own label text is not used: the window counts the
    // messages it has awaited itself.
    void ShowProgress(const QString& message) override;
    void UpdateProgress(const QString& message) override;
    void HideProgress() override;
    void FrameStored(Byte command, int number, const TWearixFrame& frame) override;
    bool Abort() const override { return FAbort; }
    void BeginDownload() override { FAbort = false; }

    // Bytes of the record stream announced and received so far (0 when
    // not known).
    int StreamTotal() const { return FTotal; }
    int StreamReceived() const { return FReceived; }

    // The window it is modal to while it shows (default: the application's
    // main window).
    void SetOwnerWindow(QWidget* owner) { FOwner.SetOwner(owner); }

public slots:
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitProgressDisplay();
    void AskToAbort();
    void Retranslate();

    TDownloadWindowOwner FOwner{*this};
    bool FAbort = false;
    bool FRunning = false;
    bool FAsking = false;
    int FTotal = 0;
    int FReceived = 0;
    int FAwaited = 0;
};
