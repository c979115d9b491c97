/*
 * Shows a download's progress in a dialog and records the user's wish to stop it. The download
 * calls ShowProgress, then SetProgressText for each record, then HideProgress, and polls Abort. A
 * Cancel click sets FAbort at once, while Escape (reject) and the close button ask first. Text
 * updates are throttled: FPendingText always holds the latest text, and FlushProgressText copies
 * it to the label and restarts FRepaintClock, either at once or when the single-shot FFlushTimer
 * fires.
 */
#include "PlxComProgressWindow.h"

#include "Localizer.h"
#include "Prompts.h"
#include "QtPrompts.h"

#include <QCloseEvent>
#include <QEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TPlxComProgressWindow::TPlxComProgressWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PlxComProgressWindow"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    ProgressWindowLabel = new QLabel(this);
    ProgressWindowLabel->setObjectName(QStringLiteral("ProgressWindowLabel"));
    ProgressWindowLabel->setAlignment(Qt::AlignCenter);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Never the focus and never the default: a stray Space or Enter must not
    // press it.
    btnCancel->setAutoDefault(false);
    btnCancel->setDefault(false);
    btnCancel->setFocusPolicy(Qt::NoFocus);
    connect(btnCancel, &QPushButton::clicked, this, &TPlxComProgressWindow::btnCancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressWindowLabel);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);

    FFlushTimer.setSingleShot(true);
    connect(&FFlushTimer, &QTimer::timeout, this, &TPlxComProgressWindow::FlushProgressText);

    Retranslate();
}

TPlxComProgressWindow::~TPlxComProgressWindow() = default;

void TPlxComProgressWindow::Retranslate()
{
    setWindowTitle(Tr("Data download"));
    FPendingText = Tr("Records:");
    ProgressWindowLabel->setText(FPendingText);
    btnCancel->setText(Tr("Cancel"));
}

void TPlxComProgressWindow::ShowProgress()
{
    FOwner.Attach();
    FRunning = true;
    show();
}

void TPlxComProgressWindow::SetProgressText(const QString& text)
{
    FPendingText = text;
    // Flushes at once when the window is hidden, before the first flush (the clock is invalid) or
    // once the interval has passed. For example, with 40 ms and the last flush 10 ms ago, the text
    // waits for the timer instead.
    if (!isVisible() || !FRepaintClock.isValid() || FRepaintClock.elapsed() >= FRepaintIntervalMs) {
        FlushProgressText();
    } else if (!FFlushTimer.isActive()) {
        FFlushTimer.start(FRepaintIntervalMs);
    }
}

void TPlxComProgressWindow::FlushProgressText()
{
    FFlushTimer.stop();
    ProgressWindowLabel->setText(FPendingText);
    // repaint() paints now instead of waiting for the event loop.
    if (isVisible()) repaint();
    FRepaintClock.restart();
}

void TPlxComProgressWindow::HideProgress()
{
    // Flushing before hiding puts the last count on the label. Clearing FRunning stops Escape and
    // closing from asking.
    FlushProgressText();
    FRunning = false;
    hide();
    FOwner.Detach();
}

void TPlxComProgressWindow::btnCancelClick()
{
    // Only a click reaches the button: that is the user's deliberate choice.
    FormClose();
}

void TPlxComProgressWindow::reject()
{
    AskToAbort();
}

void TPlxComProgressWindow::AskToAbort()
{
    // FAsking blocks a second question while one is open. No question is asked once aborted or
    // after HideProgress.
    if (FAbort || FAsking || !FRunning) return;
    FAsking = true;
    const int answer = GetPrompts().MessageDlg(Tr("Stop the download? The records read so far are kept."),
                                               TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo);
    FAsking = false;
    if (answer == mrYes) FormClose();
}

void TPlxComProgressWindow::InitPlxProgressWindow()
{
    // Wide enough for the whole title beside the title bar's buttons.
    resize(std::max(200, QtPrompts::TitleRoomWidth(windowTitle())), 100);
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Each show starts with FAbort cleared, so a Cancel from an earlier download does not stop the
    // next one.
    FAbort = false;
}

void TPlxComProgressWindow::FormClose()
{
    FAbort = true;
}

void TPlxComProgressWindow::showEvent(QShowEvent* event)
{
    InitPlxProgressWindow();
    QDialog::showEvent(event);
}

void TPlxComProgressWindow::closeEvent(QCloseEvent* event)
{
    // Not QDialog's handler, which would hide the window through reject().
    // While the download runs the window stays; it ends only when the
    // download has stopped.
    if (FRunning) {
        event->ignore();
        AskToAbort();
        return;
    }
    event->accept();
}

void TPlxComProgressWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QDialog::changeEvent(event);
}
