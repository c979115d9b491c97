#include "WearixProgressDisplay.h"

#include "Localizer.h"

#include <QEvent>
#include <QVBoxLayout>

TProgressDisplay* ProgressDisplay = nullptr;

TProgressDisplay::TProgressDisplay(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ProgressDisplay"));
    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageLabel);
    Retranslate();
    if (!ProgressDisplay) ProgressDisplay = this;
    SetWearixProgress(this);
}

TProgressDisplay::~TProgressDisplay()
{
    if (GetWearixProgress() == this) SetWearixProgress(nullptr);
    if (ProgressDisplay == this) ProgressDisplay = nullptr;
}

void TProgressDisplay::Retranslate()
{
    setWindowTitle(Tr("Data Download"));
    if (!isVisible()) MessageLabel->setText(Tr("Messages:"));
}

void TProgressDisplay::ShowProgress(const QString& message)
{
    MessageLabel->setText(message);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
}

void TProgressDisplay::UpdateProgress(const QString& message)
{
    MessageLabel->setText(message);
    // The GUI thread is blocked while the instrument is awaited, so only an
    // immediate paint shows the count.
    if (isVisible()) repaint();
}

void TProgressDisplay::HideProgress()
{
    if (isVisible()) hide();
}

void TProgressDisplay::InitProgressDisplay() { resize(200, 80); }

void TProgressDisplay::FormDeactivate()
{
    // Stays in front of the main window while a download runs.
    if (isVisible() && !isModal()) raise();
}

void TProgressDisplay::showEvent(QShowEvent* event)
{
    InitProgressDisplay();
    QWidget::showEvent(event);
}

void TProgressDisplay::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) Retranslate();
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
    QWidget::changeEvent(event);
}
