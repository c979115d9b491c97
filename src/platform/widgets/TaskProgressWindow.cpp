/*
 * Drives a progress window through the ITaskProgress calls. Begin keeps the task control, clears
 * the stage text and starts a single-shot timer. ShowStage stores each stage text. End stops the
 * timer, drops the control and the input block, and hides the window. The window appears only if
 * the timer fires while a control is still set, and at that moment it creates the input block. The
 * Cancel button, Escape and the close button all ask the control to cancel and leave the window up
 * until End is called.
 */
#include "TaskProgressWindow.h"

#include "InputBlock.h"
#include "Localizer.h"
#include "NamedWidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TTaskProgressWindow::TTaskProgressWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TaskProgressWindow"));
    // Nothing else may be used while the work reads what the windows hold;
    // the block does that the same way as during a download (not modality).
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    lblStage = NewNamed<QLabel>(this, "lblStage");
    lblStage->setMinimumWidth(320);
    lblStage->setWordWrap(true);
    pbBusy = NewNamed<QProgressBar>(this, "pbBusy");
    // A range of 0 to 0 makes the bar a busy indicator with no percentage, because the work
    // reports stages rather than amounts.
    pbBusy->setRange(0, 0);
    pbBusy->setTextVisible(false);
    btnCancel = NewButton(this, "btnCancel");
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelWork(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblStage);
    layout->addWidget(pbBusy);
    layout->addLayout(buttons);
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    // End stops the timer, but the check on m_control still keeps a timeout that is already queued
    // from showing the window after the work has ended.
    connect(m_showTimer, &QTimer::timeout, this, [this] {
        if (!m_control) return;
        // The input block is created before show(), so the other windows are blocked from the
        // moment this one can be seen; End resets it before hiding.
        m_block = std::make_unique<TInputBlock>(*this);
        show();
    });
    Retranslate();
}

TTaskProgressWindow::~TTaskProgressWindow() = default;

void TTaskProgressWindow::Begin(TaskControl& control)
{
    m_control = &control;
    m_stage.clear();
    btnCancel->setEnabled(true);
    Retranslate();
    // If End comes within m_showDelayMs (400 ms unless a test sets it), the timer is stopped first
    // and nothing is shown.
    m_showTimer->start(m_showDelayMs);
}

void TTaskProgressWindow::ShowStage(const QString& stage)
{
    m_stage = stage;
    // The text is stored even while cancelling, so the label keeps "Cancelling..." but Retranslate
    // still has the latest stage afterwards.
    if (m_control && m_control->Cancelled()) return;
    lblStage->setText(stage);
}

void TTaskProgressWindow::End()
{
    m_showTimer->stop();
    m_control = nullptr;
    m_block.reset();
    hide();
}

void TTaskProgressWindow::CancelWork()
{
    if (!m_control) return;
    // The button is disabled so that only one request is made; Begin enables it again for the next
    // task.
    m_control->Cancel();
    btnCancel->setEnabled(false);
    lblStage->setText(Tr("Cancelling..."));
}

void TTaskProgressWindow::reject()
{
    // Escape and the title bar's close button cancel; the window goes when
    // the work has stopped.
    CancelWork();
}

void TTaskProgressWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) Retranslate();
}

void TTaskProgressWindow::Retranslate()
{
    setWindowTitle(Tr("Please wait"));
    btnCancel->setText(Tr("Cancel"));
    // Retranslate also restores the stage text after a language change, so it must not overwrite
    // "Cancelling..." while a cancel is pending.
    if (m_control && m_control->Cancelled())
        lblStage->setText(Tr("Cancelling..."));
    else
        lblStage->setText(m_stage);
}
