#include "QtPrompts.h"

#include "Localizer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Acts on the modal dialog as soon as it is up; a watchdog closes anything
// left open so a failing test never hangs.
void WhenModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        QWidget* w = QApplication::activeModalWidget();
        if (w) {
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

QAbstractButton* ButtonWithText(QWidget* w, const QString& text)
{
    for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST(QtPrompts, BoxShowsPlainTextWithStandardCaptionAndButtons)
{
    const QString text = QStringLiteral("<b>file<1>.qdx</b> & more");
    auto mb = QtPrompts::BuildMessageBox(text, TMsgDlgType::mtWarning, mbYes | mbNo, mbNo, QString());
    EXPECT_EQ(mb.box->textFormat(), Qt::PlainText);
    EXPECT_EQ(mb.box->text(), text);
    EXPECT_EQ(mb.box->windowTitle(), QStringLiteral("Warning"));
    EXPECT_EQ(mb.box->icon(), QMessageBox::Warning);
    ASSERT_EQ(mb.results.size(), 2u);
    EXPECT_EQ(QtPrompts::ResultOf(mb, mb.box->defaultButton()), mrNo);
    EXPECT_EQ(mb.box->escapeButton(), nullptr);  // a question has no answer to assume
    EXPECT_EQ(QtPrompts::ResultOf(mb, ButtonWithText(mb.box.get(), "&Yes")), mrYes);
    EXPECT_EQ(QtPrompts::ResultOf(mb, nullptr), mrCancel);  // closed by the window manager

    struct C {
        TMsgDlgType type;
        const char* caption;
        QMessageBox::Icon icon;
    };
    for (const C& c : {C{TMsgDlgType::mtError, "Error", QMessageBox::Critical},
                       C{TMsgDlgType::mtInformation, "Information", QMessageBox::Information},
                       C{TMsgDlgType::mtConfirmation, "Confirm", QMessageBox::Question}}) {
        auto b = QtPrompts::BuildMessageBox("x", c.type, mbOK, mbNone, QString());
        EXPECT_EQ(b.box->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(b.box->icon(), c.icon);
    }
    // A caption given wins; no buttons at all still gives a closable OK box.
    auto own = QtPrompts::BuildMessageBox("x", TMsgDlgType::mtError, mbNone, mbNone, "Corvantilex");
    EXPECT_EQ(own.box->windowTitle(), QStringLiteral("Corvantilex"));
    ASSERT_EQ(own.results.size(), 1u);
    EXPECT_EQ(QtPrompts::ResultOf(own, own.box->escapeButton()), mrOk);
    // OK and Ignore (the question asked during a download).
    auto oi = QtPrompts::BuildMessageBox("x", TMsgDlgType::mtError, mbOK | mbIgnore, mbNone, QString());
    EXPECT_EQ(QtPrompts::ResultOf(oi, ButtonWithText(oi.box.get(), "&Ignore")), mrIgnore);
}

TEST(QtPrompts, CaptionsAndButtonsFollowTheLanguage)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("c.i18n"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"cultures": [{"name": "en"}, {"name": "de"}],
               "texts": {"Warning": {"de": "Warnung"}, "&Yes": {"de": "&Ja"}}})");
    f.close();
    Localizer loc;
    ASSERT_TRUE(loc.LoadCatalogue(f.fileName()));
    loc.SetCultureIndex(1);
    auto mb = QtPrompts::BuildMessageBox("x", TMsgDlgType::mtWarning, mbYes | mbNo, mbNo, QString());
    EXPECT_EQ(mb.box->windowTitle(), QStringLiteral("Warnung"));
    EXPECT_NE(ButtonWithText(mb.box.get(), "&Ja"), nullptr);
}

// The visible message box, once it is up (modal or not).
void WhenBoxShown(std::function<void(QMessageBox*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        if (box || ++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            if (box) act(box);
        }
    });
    timer->start();
}

void Click(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

TEST(QtPrompts, MessageDlgReturnsThePressedButton)
{
    QtPrompts p;
    WhenBoxShown([](QMessageBox* w) { ButtonWithText(w, "&No")->click(); });
    EXPECT_EQ(p.MessageDlg("Delete all data?", TMsgDlgType::mtWarning, mbYes | mbNo | mbCancel, mbNo), mrNo);

    WhenBoxShown([](QMessageBox* w) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &esc);
    });
    EXPECT_EQ(p.MessageDlg("Continue?", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel), mrCancel);
}

// Escape and the window manager's close request, on every set of buttons:
// they give Cancel where the box has it, OK where OK acknowledges, and
// nothing to a question (Yes/No, Abort/Ignore): the box stays until it is
// answered, so that a habitual Escape never answers "discard". The same
// whether the box is modal (the user works in the program) or raised beside
// the main window while another program is active.
TEST(QtPrompts, EscapeAndCloseAnswerOnlyWhereAnAnswerIsSafe)
{
    struct Case {
        TMsgDlgButtons buttons;
        int escape;          // the answer, or mrNone: the box stays
        const char* answer = nullptr;  // the button then pressed when it stays
        int answerResult = mrNone;
    };
    const Case cases[] = {
        {mbOK, mrOk},
        {mbNone, mrOk},
        {mbOK | mbCancel, mrCancel},
        {mbYes | mbNo | mbCancel, mrCancel},
        {mbYes | mbNo | mbYesToAll | mbCancel, mrCancel},
        {mbRetry | mbCancel, mrCancel},
        {mbAbort | mbRetry | mbCancel, mrCancel},
        {mbClose, mrClose},
        {mbOK | mbIgnore, mrOk},
        {mbYes | mbNo, mrNone, "&No", mrNo},
        {mbYes | mbNo, mrNone, "&Yes", mrYes},
        {mbYes | mbNo | mbYesToAll | mbNoToAll, mrNone, "N&o to All", mrNoToAll},
        {mbAbort | mbIgnore, mrNone, "&Ignore", mrIgnore},
        {mbAbort | mbRetry | mbIgnore, mrNone, "&Abort", mrAbort},
    };
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Main"));
    main.show();
    QApplication::processEvents();
    QtPrompts p;
    for (const bool programActive : {true, false}) {
        if (programActive) {
            main.activateWindow();
        } else {
            QWidget other;
            other.show();
            other.activateWindow();
            QApplication::processEvents();
        }
        QApplication::processEvents();
        ASSERT_EQ(QtPrompts::ProgramIsActive(), programActive);
        for (const Case& c : cases) {
            for (const bool byEscape : {true, false}) {
                const std::string what = std::string(programActive ? "active, " : "inactive, ") +
                                         (byEscape ? "Escape, " : "close, ") + std::to_string(c.buttons);
                bool stayed = false;
                QAbstractButton* answer = nullptr;
                WhenBoxShown([&](QMessageBox* box) {
                    if (byEscape)
                        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
                    else
                        box->windowHandle()->close();
                    QApplication::processEvents();
                    stayed = box->isVisible();
                    if (!stayed) return;
                    answer = ButtonWithText(box, QString::fromUtf8(c.answer ? c.answer : "OK"));
                    if (answer) answer->click();
                    else box->done(0);  // never hang
                });
                const int result = p.MessageDlg("Save now?", TMsgDlgType::mtConfirmation, c.buttons);
                if (c.escape == mrNone) {
                    EXPECT_TRUE(stayed) << what;
                    EXPECT_NE(answer, nullptr) << what;
                    EXPECT_EQ(result, c.answerResult) << what;
                } else {
                    EXPECT_FALSE(stayed) << what;
                    EXPECT_EQ(result, c.escape) << what;
                }
            }
        }
    }
    // A box without an answer to assume does not offer the close button.
    EXPECT_FALSE(QtPrompts::BuildMessageBox("x", TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, QString())
                     .box->windowFlags()
                     .testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(QtPrompts::BuildMessageBox("x", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, mbNo, QString())
                    .box->windowFlags()
                    .testFlag(Qt::WindowCloseButtonHint));
}

TEST(QtPrompts, ABoxRaisedWhileAnotherProgramIsActiveLeavesItTheKeyboard)
{
    // No window of the program is active: the user works elsewhere.
    QMainWindow main;
    auto* button = new QPushButton(QStringLiteral("Get data"));
    main.setCentralWidget(button);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    main.show();
    QApplication::processEvents();
    {
        // A window that takes the focus and goes leaves none of the
        // program's windows active, as when another program took it.
        QWidget other;
        other.show();
        other.activateWindow();
        QApplication::processEvents();
    }
    QApplication::processEvents();
    ASSERT_FALSE(QtPrompts::ProgramIsActive());

    // The box comes up beside the main window, neither modal (a modal
    // window is activated when shown) nor activated; meanwhile the main
    // window takes no input, as under a modal box.
    QtPrompts p;
    bool modal = true;
    bool withoutActivating = false;
    QWidget* parent = nullptr;
    WhenBoxShown([&](QMessageBox* box) {
        modal = box->isModal() || box->windowModality() != Qt::NonModal;
        withoutActivating = box->testAttribute(Qt::WA_ShowWithoutActivating);
        parent = box->parentWidget();
        Click(button);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(button, &space);
        ButtonWithText(box, "&Ignore")->click();
    });
    EXPECT_EQ(p.MessageDlg("Impossible time stamp", TMsgDlgType::mtError, mbOK | mbIgnore), mrIgnore);
    EXPECT_FALSE(modal);
    EXPECT_TRUE(withoutActivating);
    EXPECT_EQ(parent, &main);
    EXPECT_EQ(pressed, 0);
    // Answered, the main window takes input again.
    Click(button);
    EXPECT_EQ(pressed, 1);

    // The user works in the program: a box is modal and takes the keyboard
    // as usual.
    main.activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(QtPrompts::ProgramIsActive());
    WhenModal([&](QWidget* w) {
        withoutActivating = w->testAttribute(Qt::WA_ShowWithoutActivating);
        ButtonWithText(w, "OK")->click();
    });
    EXPECT_EQ(p.MessageDlg("Saved.", TMsgDlgType::mtInformation, mbOK), mrOk);
    EXPECT_FALSE(withoutActivating);
}

TEST(QtPrompts, InputQueryKeepsTheValueWhenCancelled)
{
    QtPrompts p;
    QString value = QStringLiteral("old");
    WhenModal([](QWidget* w) {
        for (QLabel* l : w->findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);
        w->findChild<QLineEdit*>()->setText(QStringLiteral("Keller <Süd>"));
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_TRUE(p.InputQuery("Title", "<i>Name</i>:", value));
    EXPECT_EQ(value, QStringLiteral("Keller <Süd>"));

    WhenModal([](QWidget* w) {
        w->findChild<QLineEdit*>()->setText(QStringLiteral("typed"));
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_FALSE(p.InputQuery("Title", "Name:", value));
    EXPECT_EQ(value, QStringLiteral("Keller <Süd>"));
}

TEST(QtPrompts, LimitedInputTakesNoMoreThanItsLimit)
{
    QtPrompts p;
    QString value = QStringLiteral("Keller");
    int limit = 0;
    WhenModal([&limit](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>();
        limit = edit->maxLength();
        edit->setText(QString(300, QChar(u'x')));  // as if pasted
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_TRUE(p.InputQueryLimited("Title", "Comment:", value, 255));
    EXPECT_EQ(limit, 255);
    EXPECT_EQ(value, QString(255, QChar(u'x')));

    // A preset that is already longer is shown whole, for the caller to
    // say what is too long.
    value = QString(260, QChar(u'y'));
    WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    EXPECT_TRUE(p.InputQueryLimited("Title", "Comment:", value, 255));
    EXPECT_EQ(value.size(), 260);
}

TEST(QtPrompts, BoxesAreWideEnoughForTheirTitle)
{
    // A short question under a long title: the window manager would cut the
    // title of a box sized to its text alone.
    const QString caption = QStringLiteral("Saving all campaigns of the instrument");
    const int room = QtPrompts::TitleRoomWidth(caption);
    EXPECT_GT(room, QFontMetrics(QApplication::font()).horizontalAdvance(caption));
    auto mb = QtPrompts::BuildMessageBox("Ok?", TMsgDlgType::mtConfirmation, mbYes | mbNo, mbYes, caption);
    mb.box->show();
    QApplication::processEvents();
    EXPECT_GE(mb.box->width(), room);
    mb.box->hide();

    QtPrompts p;
    int width = 0;
    WhenModal([&width](QWidget* w) {
        width = w->width();
        static_cast<QDialog*>(w)->reject();
    });
    QString value;
    p.InputQuery(caption, "Comment:", value);
    EXPECT_GE(width, room);
}

TEST(QtPrompts, FiltersInTheProgramsFormBecomeQtFilters)
{
    struct C {
        const char* in;
        const char* out;
    };
    const C cases[] = {
        {"Data files|*.qdx", "Data files (*.qdx)"},
        {"Workbooks|*.xlsx;*.xlsm|All files|*.*", "Workbooks (*.xlsx *.xlsm);;All files (*)"},
        {"Text (*.txt);;All (*)", "Text (*.txt);;All (*)"},
        {"", ""},
    };
    for (const C& c : cases) EXPECT_EQ(QtPrompts::QtFilter(c.in), QString::fromUtf8(c.out)) << c.in;
}

}  // namespace
