// The download's progress window as the transfer drives it: shown only for
// streams, counting the awaited frame, hidden again on every way out.

#include "WearixProgressDisplay.h"

#include "FakePrompts.h"
#include "QtPrompts.h"

#include <algorithm>

#include <gtest/gtest.h>
#include <QtTest/qtestspontaneevent.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>

#include <QProgressBar>
#include <QPushButton>

#include <deque>
#include <functional>
#include <vector>

namespace {

// A link that answers with the queued bytes, and goes silent after them.
class QueueLink : public TInstrumentLink {
public:
    std::deque<Byte> input;
    QString labelSeen;
    TProgressDisplay* display = nullptr;
    bool visibleWhileReading = false;

    void AddStatus(Byte b)
    {
        for (Byte x : {Byte('B'), Byte(0x80), Byte(0x7F), b, b, Byte(0), Byte('E')}) input.push_back(x);
    }
    void AddData(const std::vector<Byte>& payload)
    {
        const Byte len = Byte(payload.size() - 1);
        input.push_back('B');
        input.push_back(len);
        input.push_back(Byte(~len));
        unsigned sum = 0;
        for (Byte b : payload) {
            input.push_back(b);
            sum += b;
        }
        input.push_back(Byte(sum & 0xFF));
        input.push_back(Byte((sum >> 8) & 0xFF));
        input.push_back('E');
    }
    // Called before every read (the transfer awaits the next bytes).
    std::function<void()> beforeRead;
    int drained = 0;
    void DrainInput() override { ++drained; }
    bool IsConnected() override { return true; }
    void SetReadTimeout(int) override {}
    bool Write(const Byte*, std::size_t) override { return true; }
    bool ReadExact(Byte* data, std::size_t size) override
    {
        if (beforeRead) beforeRead();
        if (display) {
            visibleWhileReading = display->isVisible();
            labelSeen = display->MessageLabel->text();
        }
        if (input.size() < size) return false;
        for (std::size_t i = 0; i < size; ++i) {
            data[i] = input.front();
            input.pop_front();
        }
        return true;
    }
    void Reconnect() override {}
};

TWearixRequest Stream()
{
    TWearixRequest r;
    r.TxLen = 1;
    r.Payload[0] = 'a';
    return r;
}

}  // namespace

TEST(WearixProgressDisplay, ShownDuringAStreamAndHiddenAfterwards)
{
    {
        TProgressDisplay display;
        EXPECT_EQ(display.windowTitle(), "Data Download");
        EXPECT_EQ(display.MessageLabel->text(), "Messages:");

        QueueLink link;
        link.WearixProgress = &display;
        link.display = &display;
        link.AddStatus(0);
        link.AddStatus(0);
        link.AddStatus(4);
        TWearixFrameBuffer frames;
        ASSERT_EQ(WearixTransfer(link, Stream(), 0, frames, 4), 0);
        EXPECT_TRUE(link.visibleWhileReading);
        EXPECT_EQ(link.labelSeen, "Messages: 3");
        EXPECT_FALSE(display.isVisible());
        EXPECT_EQ(display.height(), 120);
        EXPECT_GE(display.width(), std::max(240, QtPrompts::TitleRoomWidth(display.windowTitle())));
        // Never above other programs, never activated by showing.
        EXPECT_FALSE(display.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(display.testAttribute(Qt::WA_ShowWithoutActivating));

        // A silent instrument: still hidden at the end.
        QueueLink silent;
        silent.WearixProgress = &display;
        silent.display = &display;
        EXPECT_EQ(WearixTransfer(silent, Stream(), 0, frames, 4), 2);
        EXPECT_TRUE(silent.visibleWhileReading);
        EXPECT_FALSE(display.isVisible());

        // Single commands never show it.
        QueueLink single;
        single.WearixProgress = &display;
        single.display = &display;
        single.AddStatus(0);
        ASSERT_EQ(WearixTransfer(single, Stream(), 1, frames, 4), 0);
        EXPECT_FALSE(single.visibleWhileReading);
    }
}

TEST(WearixProgressDisplay, RecordStreamShowsHowFarItIs)
{
    TProgressDisplay display;
    QueueLink link;
    link.WearixProgress = &display;
    // A stream of 69 bytes (length word 69) in frames of 30, 30 and 9 bytes.
    std::vector<Byte> stream(69, 7);
    stream[0] = 69;
    stream[1] = 0;
    link.AddStatus(0);
    link.AddData({stream.begin(), stream.begin() + 30});
    link.AddData({stream.begin() + 30, stream.begin() + 60});
    link.AddData({stream.begin() + 60, stream.end()});
    link.AddStatus(4);
    std::vector<int> values;
    link.beforeRead = [&] {
        if (display.ProgressBar->isVisible()) values.push_back(display.ProgressBar->value());
    };
    TWearixFrameBuffer frames;
    ASSERT_EQ(WearixTransfer(link, Stream(), 0, frames, 4), 0);
    EXPECT_EQ(display.StreamTotal(), 69);
    EXPECT_EQ(display.StreamReceived(), 69);
    EXPECT_EQ(display.ProgressBar->maximum(), 69);
    // Each value is seen twice: before the head and before the rest of a frame.
    EXPECT_EQ(values, (std::vector<int>{30, 30, 60, 60, 69, 69}));

    // The spectrum stream has no length word: no bar.
    QueueLink spectrum;
    spectrum.WearixProgress = &display;
    spectrum.AddStatus(0);
    spectrum.AddData(std::vector<Byte>(120, 1));
    spectrum.AddStatus(4);
    TWearixRequest r = Stream();
    r.Payload[0] = 96;
    ASSERT_EQ(WearixTransfer(spectrum, r, 0, frames, 4), 0);
    EXPECT_FALSE(display.ProgressBar->isVisible());
    EXPECT_EQ(display.StreamTotal(), 0);
}

TEST(WearixProgressDisplay, CancelStopsTheStreamAfterTheFrameInHand)
{
    TProgressDisplay display;
    EXPECT_EQ(display.btnCancel->text(), "Cancel");
    QueueLink link;
    link.WearixProgress = &display;
    link.AddStatus(0);
    for (int i = 0; i < 5; ++i) link.AddData(std::vector<Byte>(128, Byte(i)));
    link.AddStatus(4);
    int reads = 0;
    link.beforeRead = [&] {
        // The user presses Cancel while the third frame is awaited.
        if (++reads == 7) display.btnCancel->click();
    };
    TWearixFrameBuffer frames;
    EXPECT_EQ(WearixTransfer(link, Stream(), 0, frames, 4), wxTransferCancelled);
    EXPECT_EQ(link.drained, 1);
    EXPECT_FALSE(display.isVisible());

    // A later stream of the same download is not asked for: a Cancel that
    // arrives as one stream ends stops the download.
    QueueLink later;
    later.WearixProgress = &display;
    later.AddStatus(0);
    later.AddStatus(4);
    EXPECT_EQ(WearixTransfer(later, Stream(), 0, frames, 4), wxTransferCancelled);
    EXPECT_EQ(later.input.size(), 14u);  // nothing read, nothing asked

    // The next download starts afresh.
    display.BeginDownload();
    EXPECT_EQ(WearixTransfer(later, Stream(), 0, frames, 4), 0);
    EXPECT_FALSE(display.Abort());

    // The button never takes the focus: Space and Enter press nothing.
    FakePrompts prompts;
    EXPECT_EQ(display.btnCancel->focusPolicy(), Qt::NoFocus);
    display.BeginDownload();
    display.ShowProgress("x");
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral(" "));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(&display, &press);
        QCoreApplication::sendEvent(&display, &release);
    }
    EXPECT_FALSE(display.Abort());

    // Escape and closing the window ask first; only Yes cancels, and the
    // window stays until the stream has stopped.
    prompts.messageAnswers = {mrNo, mrYes};
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&display, &esc);
    EXPECT_FALSE(display.Abort());
    display.close();
    EXPECT_TRUE(display.Abort());
    EXPECT_TRUE(display.isVisible());
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.messages()[0].text, "Stop the download?");
    EXPECT_EQ(prompts.messages()[0].defaultButton, mbNo);
    display.HideProgress();
    EXPECT_FALSE(display.isVisible());
}

// The main window, counting the close requests that reach it.
class CountingMainWindow : public QMainWindow {
public:
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeRequests;
        event->ignore();
    }
};

TEST(WearixProgressDisplay, BlocksTheMainWindowTheSameWayWhetherOrNotTheProgramIsActive)
{
    // The window comes up once per stream of a download. A modal window
    // would be activated by the window system and take the keyboard of
    // whatever program the user types in: it comes up without modality and
    // without activation, and the main window's input is blocked instead,
    // until it hides. Its menu bar and the window manager's close button
    // still reach the main window, which asks what to do with the download.
    CountingMainWindow main;
    auto* button = new QPushButton(QStringLiteral("Get data"));
    main.setCentralWidget(button);
    int pressed = 0, menuPressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    auto* menuButton = new QPushButton(QStringLiteral("File"));
    main.setMenuWidget(menuButton);
    QObject::connect(menuButton, &QPushButton::clicked, [&] { ++menuPressed; });
    main.show();
    TProgressDisplay display;
    display.SetOwnerWindow(&main);
    const QPointF at(5, 5);
    auto click = [&](QWidget* w) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&press);
        QSpontaneKeyEvent::setSpontaneous(&release);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    };
    auto closeButton = [&] {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QCoreApplication::sendEvent(&main, &close);
    };

    for (bool programActive : {true, false}) {
        SCOPED_TRACE(programActive ? "program active" : "another program active");
        if (programActive) {
            main.activateWindow();
        } else {
            // Another window takes the keyboard and goes, as another program would.
            QWidget other;
            other.show();
            other.activateWindow();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        ASSERT_EQ(QtPrompts::ProgramIsActive(), programActive);
        pressed = menuPressed = main.closeRequests = 0;
        display.ShowProgress(QString());
        EXPECT_TRUE(display.isVisible());
        EXPECT_EQ(display.windowModality(), Qt::NonModal);
        EXPECT_TRUE(display.testAttribute(Qt::WA_ShowWithoutActivating));
        click(button);
        EXPECT_EQ(pressed, 0);
        click(menuButton);
        EXPECT_EQ(menuPressed, 1);
        closeButton();
        EXPECT_EQ(main.closeRequests, 1);
        display.HideProgress();
        click(button);
        EXPECT_EQ(pressed, 1);
    }
}
