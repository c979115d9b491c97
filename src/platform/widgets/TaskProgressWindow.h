#pragma once
// The window shown while slow work runs off the window's thread: what is
// being done, a busy bar and "Cancel". It comes up after a short delay (work
// that ends sooner shows nothing), blocks the other windows while it is up,
// and stays until the work has really stopped, also after "Cancel".

#include "BackgroundTask.h"

#include <QDialog>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TInputBlock;

class TTaskProgressWindow : public QDialog, public ITaskProgress {
    Q_OBJECT
public:
    explicit TTaskProgressWindow(QWidget* parent = nullptr);
    ~TTaskProgressWindow() override;

    // How long work runs before the window shows (tests shorten it).
    void SetShowDelayMs(int ms) { m_showDelayMs = ms; }

    // ITaskProgress
    void Begin(TaskControl& control) override;
    void ShowStage(const QString& stage) override;
    void End() override;

    QLabel* lblStage = nullptr;
    QProgressBar* pbBusy = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void reject() override;
    void changeEvent(QEvent* event) override;

private:
    void CancelWork();
    void Retranslate();

    TaskControl* m_control = nullptr;
    QTimer* m_showTimer = nullptr;
    int m_showDelayMs = 400;
    QString m_stage;
    std::unique_ptr<TInputBlock> m_block;
};
