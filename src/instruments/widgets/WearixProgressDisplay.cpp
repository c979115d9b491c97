#include "WearixProgressDisplay.h"

#include "ByteIO.h"
#include "Localizer.h"
#include "Prompts.h"
#include "QtPrompts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>


namespace {
// The record stream's command; its first two bytes give its whole length.
constexpr Byte RecordStreamCommand = 'a';
}  // namespace

TProgressDisplay::TProgressDisplay(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ProgressDisplay"));
    MessageLabel = new QLabel(this);
    MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setVisible(false);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnCancel->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MessageLabel);
    layout->addWidget(ProgressBar);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    connect(btnCancel, &QPushButton::clicked, this, &TProgressDisplay::btnCancelClick);
    Retranslate();
}

TProgressDisplay::~TProgressDisplay() = default;

void TProgressDisplay::Retranslate()
{
    setWindowTitle(Tr("Data Download"));
    btnCancel->setText(Tr("Cancel"));
    if (!isVisible()) MessageLabel->setText(Tr("Messages:"));
}

void TProgressDisplay::ShowProgress(const QString& message)
{
    // Abort stays: it belongs to the download, not to one of its streams.
    FTotal = 0;
    FReceived = 0;
    FAwaited = 0;
    ProgressBar->setVisible(false);
    ProgressBar->setValue(0);
    (void)message;
    MessageLabel->setText(Tr("Messages:"));
    FOwner.Attach();
    FRunning = true;
    show();
}

void TProgressDisplay::UpdateProgress(const QString& message)
{
    // The transfer calls once per awaited frame (message): the count
    // shows the number of the frame now awaited.
    (void)message;
    ++FAwaited;
    MessageLabel->setText(QStringLiteral("%1 %2").arg(Tr("Messages:")).arg(FAwaited));
    // The GUI thread waits for the instrument between frames: paint now,
    // and let a click on Cancel through.
    if (isVisible()) repaint();
    QCoreApplication::processEvents();
}

void TProgressDisplay::FrameStored(Byte command, int number, const TWearixFrame& frame)
{
    (void)number;
    if (command != RecordStreamCommand || frame.IsStatus) return;
    if (FReceived == 0 && frame.Length >= 2) FTotal = int(ReadUIntAt(frame.Payload, 0, 2));
    FReceived += frame.Length;
    if (FTotal <= 0) return;
    ProgressBar->setRange(0, FTotal);
    ProgressBar->setValue(std::min(FReceived, FTotal));
    ProgressBar->setVisible(true);
    if (isVisible()) repaint();
}

void TProgressDisplay::HideProgress()
{
    FRunning = false;
    if (isVisible()) hide();
    FOwner.Detach();
}

// Only a click reaches the button: that is the user's deliberate choice.
void TProgressDisplay::btnCancelClick() { FAbort = true; }

void TProgressDisplay::AskToAbort()
{
    if (FAbort || FAsking || !FRunning) return;
    FAsking = true;
    const int answer = GetPrompts().MessageDlg(Tr("Stop the download?"), TMsgDlgType::mtConfirmation,
                                               mbYes | mbNo, mbNo);
    FAsking = false;
    if (answer == mrYes) FAbort = true;
}

void TProgressDisplay::InitProgressDisplay()
{
    // Wide enough for the whole title beside the title bar's buttons.
    resize(std::max(240, QtPrompts::TitleRoomWidth(windowTitle())), 120);
}

void TProgressDisplay::showEvent(QShowEvent* event)
{
    InitProgressDisplay();
    QWidget::showEvent(event);
}

void TProgressDisplay::closeEvent(QCloseEvent* event)
{
    // While a stream runs the window stays; closing it asks to stop.
    if (FRunning) {
        event->ignore();
        AskToAbort();
        return;
    }
    QWidget::closeEvent(event);
}

void TProgressDisplay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        AskToAbort();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TProgressDisplay::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) Retranslate();
    QWidget::changeEvent(event);
}
