#pragma once
// The small window that counts the frames of a Wearix download while the
// GUI thread waits for the instrument.

#include "WearixCommunication.h"

#include <QLabel>
#include <QWidget>

class TProgressDisplay : public QWidget, public IWearixProgress {
    Q_OBJECT
public:
    // Registers itself as the transfer's progress window for its lifetime.
    explicit TProgressDisplay(QWidget* parent = nullptr);
    ~TProgressDisplay() override;

    QLabel* MessageLabel = nullptr;

    void ShowProgress(const QString& message) override;
    void UpdateProgress(const QString& message) override;
    void HideProgress() override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void InitProgressDisplay();
    void FormDeactivate();
    void Retranslate();
};

// The program's one instance, created at start (nullptr before).
extern TProgressDisplay* ProgressDisplay;
