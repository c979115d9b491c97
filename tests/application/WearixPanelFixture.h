#pragma once
// A simulated Wearix on loopback, connected, with scripted prompts, for the
// Wearix, analog-sensor and dose-coefficient window tests.

#include "Errors.h"
#include "FakePrompts.h"
#include "Format.h"
#include "TcpIpAccess.h"
#include "WearixAccess.h"
#include "WearixSimulator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

class WearixPanelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(InvariantFormatSettings());
        ASSERT_TRUE(sim.Start());
        link.Timeouts.SetConnectMs(2000).SetFrameReadMs(2000);
        ASSERT_TRUE(TcpConnect(link, QString::fromStdString(sim.Host()), sim.Port()));
        sim.ClearLog();
    }
    void TearDown() override
    {
        TcpDisconnect(link);
    }
    WearixSimModel& Model() { return sim.Model(); }
    void SetType(int type)
    {
        auto lock = sim.Lock();
        sim.Model().DeviceType = std::uint8_t(type);
    }
    // Commands sent since the last call ('@' -> "@", 19 -> "<19>").
    std::string Sent()
    {
        std::string s;
        for (int c : sim.Commands())
            s += (c >= 32 && c < 127) ? std::string(1, char(c)) : "<" + std::to_string(c) + ">";
        sim.ClearLog();
        return s;
    }
    // Runs fn once `dialog` is on screen (it is shown modally by the code
    // under test); a dialog that never opens makes the helper give up.
    static void WhenShown(QDialog* dialog, std::function<void()> fn)
    {
        // The deadline travels with the lambda, so it goes with the timer
        // whether the dialog opens, never opens, or is destroyed first.
        auto* timer = new QTimer(dialog);
        const QDeadlineTimer deadline(5000);
        QObject::connect(timer, &QTimer::timeout, dialog, [timer, deadline, dialog, fn] {
            if (dialog->isVisible() || deadline.hasExpired()) {
                const bool shown = dialog->isVisible();
                timer->stop();
                timer->deleteLater();
                if (shown) fn();
            }
        });
        timer->start(5);
    }
    // Runs the event loop until done() holds or timeoutMs passed.
    static bool WaitFor(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    // Message texts shown so far.
    QStringList Messages() const
    {
        QStringList l;
        for (const auto& m : prompts.messages()) l << m.text;
        return l;
    }

    FakePrompts prompts;
    WearixSimulator sim;
    // The connection the windows under test are handed.
    TInstrumentLink link;
};
