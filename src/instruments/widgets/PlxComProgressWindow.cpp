#include "PlxComProgressWindow.h"

#include "Localizer.h"

#include <QCloseEvent>
#include <QEvent>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>


TPlxComProgressWindow::TPlxComProgressWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PlxComProgressWindow"));
    setModal(false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    ProgressWindowLabel = new QLabel(this);
    ProgressWindowLabel->setObjectName(QStringLiteral("ProgressWindowLabel"));
    ProgressWindowLabel->setAlignment(Qt::AlignCenter);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TPlxComProgressWindow::btnCancelClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressWindowLabel);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);

    FFlushTimer.setSingleShot(true);
    connect(&FFlushTimer, &QTimer::timeout, this, &TPlxComProgressWindow::FlushProgressText);

    Retranslate();
    if (!PlxDownloadProgress()) SetPlxDownloadProgress(this);
}

TPlxComProgressWindow::~TPlxComProgressWindow()
{
    FDestroying = true;
    if (PlxDownloadProgress() == this) SetPlxDownloadProgress(nullptr);
}

void TPlxComProgressWindow::Retranslate()
{
    setWindowTitle(Tr("Data download"));
    FPendingText = Tr("Records:");
    ProgressWindowLabel->setText(FPendingText);
    btnCancel->setText(Tr("Cancel"));
}

void TPlxComProgressWindow::ShowProgress()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    raise();
    activateWindow();
}

void TPlxComProgressWindow::SetProgressText(const QString& text)
{
    FPendingText = text;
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
    if (isVisible()) repaint();
    FRepaintClock.restart();
}

void TPlxComProgressWindow::HideProgress()
{
    FlushProgressText();
    hide();
}

void TPlxComProgressWindow::btnCancelClick()
{
    close();
}

void TPlxComProgressWindow::reject()
{
    close();
}

void TPlxComProgressWindow::InitPlxProgressWindow()
{
    resize(200, 100);
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FAbort = false;
}

void TPlxComProgressWindow::FormClose()
{
    FAbort = true;
}

void TPlxComProgressWindow::FormDeactivate()
{
    // Stays in front of the user while the download runs, but never takes
    // the focus from a question the download itself is asking.
    if (isVisible() && !FDestroying && !isModal())
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !QApplication::activeModalWidget()) {
                raise();
                activateWindow();
            }
        });
}

void TPlxComProgressWindow::showEvent(QShowEvent* event)
{
    InitPlxProgressWindow();
    QDialog::showEvent(event);
}

void TPlxComProgressWindow::closeEvent(QCloseEvent* event)
{
    // Not QDialog's handler: that would route the close through reject()
    // and back here.
    FormClose();
    event->accept();
}

void TPlxComProgressWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) Retranslate();
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
    QDialog::changeEvent(event);
}
