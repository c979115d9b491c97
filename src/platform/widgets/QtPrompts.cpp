#include "QtPrompts.h"

#include "InputBlock.h"
#include "Localizer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

#include <xcb/xcb.h>

namespace {

struct ButtonInfo {
    TMsgDlgBtn flag;
    int result;
    QMessageBox::ButtonRole role;
};

// In the order the buttons have always appeared.
const ButtonInfo Buttons[] = {
    {mbYes, mrYes, QMessageBox::YesRole},
    {mbNo, mrNo, QMessageBox::NoRole},
    {mbOK, mrOk, QMessageBox::AcceptRole},
    {mbCancel, mrCancel, QMessageBox::RejectRole},
    {mbAbort, mrAbort, QMessageBox::RejectRole},
    {mbRetry, mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, mrIgnore, QMessageBox::AcceptRole},
    {mbAll, mrAll, QMessageBox::AcceptRole},
    {mbNoToAll, mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, mrYesToAll, QMessageBox::YesRole},
    {mbClose, mrClose, QMessageBox::RejectRole},
};

// The button Escape and the window's close button press: Cancel, else
// Close, else OK (alone it acknowledges; beside Ignore it is the answer that
// lets the next such message through), else the only button there is. A
// question without any of these (Yes/No, Abort/Ignore, ...) has no answer
// that is safe to assume: Escape and the close button do nothing there, so a
// key pressed out of habit never discards data.
TMsgDlgBtn EscapeButton(TMsgDlgButtons buttons)
{
    for (TMsgDlgBtn b : {mbCancel, mbClose, mbOK})
        if (buttons & b) return b;
    for (const ButtonInfo& info : Buttons)
        if (buttons == info.flag) return info.flag;
    return mbNone;
}

// A message box that, without an escape button, ignores Escape and the
// window manager's close request instead of letting Qt pick an answer (it
// would take No, or a button of the reject role such as Abort).
class PromptBox final : public QMessageBox {
public:
    PromptBox(QWidget* parent, bool closable) : QMessageBox(parent), m_closable(closable)
    {
        // Window managers that honour it leave the close button out.
        if (!closable) setWindowFlag(Qt::WindowCloseButtonHint, false);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!m_closable && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (!m_closable) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    const bool m_closable;
};

QString ButtonText(TMsgDlgBtn b)
{
    switch (b) {
    case mbYes: return Tr("&Yes");
    case mbNo: return Tr("&No");
    case mbOK: return Tr("OK");
    case mbCancel: return Tr("Cancel");
    case mbAbort: return Tr("&Abort");
    case mbRetry: return Tr("&Retry");
    case mbIgnore: return Tr("&Ignore");
    case mbAll: return Tr("&All");
    case mbNoToAll: return Tr("N&o to All");
    case mbYesToAll: return Tr("Yes to &All");
    case mbClose: return Tr("&Close");
    default: return QString();
    }
}

}  // namespace

QWidget* QtPrompts::Parent()
{
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    // Another program is active: the box still belongs to the program's
    // main window, so it stays with it rather than somewhere on its own.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w)) return w;
    return nullptr;
}

namespace {

// Whether the X server's input focus lies in one of the program's windows
// (or inside one); nullopt when the program does not run on X11.
std::optional<bool> X11FocusIsOurs()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    std::set<xcb_window_t> ours;
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle()) ours.insert(xcb_window_t(w->winId()));
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&free)> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &free);
    if (!focus) return std::nullopt;
    // No window holds the keyboard (no window manager hands it out): there
    // is nothing to take from another program.
    xcb_window_t w = focus->focus;
    if (w == XCB_NONE || w == XCB_INPUT_FOCUS_POINTER_ROOT) return true;
    // The focus may lie in a window inside one of ours: look up its parents.
    for (int depth = 0; depth < 16 && w != XCB_NONE; ++depth) {
        if (ours.count(w)) return true;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr), &free);
        if (!tree || tree->parent == tree->root || tree->parent == XCB_NONE) break;
        w = tree->parent;
    }
    return false;
}

}  // namespace

bool QtPrompts::ProgramIsActive()
{
    // On X11 the server itself is asked: the program learns that another
    // program took the keyboard only when it handles its events, and a
    // download holds the window's thread for seconds at a time.
    if (const std::optional<bool> ours = X11FocusIsOurs()) return *ours;
    // Elsewhere: none of the program's windows has the keyboard.
    return QGuiApplication::focusWindow() != nullptr;
}

int QtPrompts::TitleRoomWidth(const QString& title)
{
    // Title bars draw their text in a bold face of about the program's
    // size; icon, close, maximise and minimise buttons take the rest.
    QFont font = QApplication::font();
    font.setBold(true);
    constexpr int ButtonsAndIcon = 140;
    const int wanted = QFontMetrics(font).horizontalAdvance(title) + ButtonsAndIcon;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableGeometry().width() - 40 : wanted;
    return std::max(0, std::min(wanted, limit));
}

void QtPrompts::FitToTitle(QMessageBox& box)
{
    // A message box fixes its own size from its layout when it is shown;
    // a strut in that layout is what makes it wider.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(TitleRoomWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
}

QString QtPrompts::StandardCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return Tr("Warning");
    case TMsgDlgType::mtError: return Tr("Error");
    case TMsgDlgType::mtInformation: return Tr("Information");
    case TMsgDlgType::mtConfirmation: return Tr("Confirm");
    case TMsgDlgType::mtCustom: break;
    }
    return QApplication::applicationDisplayName();
}

QtPrompts::MessageBox QtPrompts::BuildMessageBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                                 TMsgDlgBtn defaultButton, const QString& caption, QWidget* parent)
{
    if (buttons == mbNone) buttons = mbOK;  // a box must be closable
    const TMsgDlgBtn escape = EscapeButton(buttons);
    MessageBox mb;
    mb.box = std::make_unique<PromptBox>(parent, escape != mbNone);
    QMessageBox& box = *mb.box;
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setWindowTitle(caption.isEmpty() ? StandardCaption(type) : caption);
    switch (type) {
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::mtCustom: box.setIcon(QMessageBox::NoIcon); break;
    }
    for (const ButtonInfo& b : Buttons) {
        if (!(buttons & b.flag)) continue;
        QPushButton* button = box.addButton(ButtonText(b.flag), b.role);
        mb.results[button] = b.result;
        if (b.flag == defaultButton) box.setDefaultButton(button);
        if (b.flag == escape) box.setEscapeButton(button);
    }
    FitToTitle(box);
    return mb;
}

int QtPrompts::ResultOf(const MessageBox& mb, QAbstractButton* clicked)
{
    const auto it = mb.results.find(clicked);
    return it == mb.results.end() ? int(mrCancel) : it->second;
}

int QtPrompts::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                          const QString& caption)
{
    MessageBox mb = BuildMessageBox(text, type, buttons, defaultButton, caption, Parent());
    QMessageBox& box = *mb.box;
    if (ProgramIsActive()) {
        box.exec();
        return ResultOf(mb, box.clickedButton());
    }
    // A box the program raises on its own (a download's question) while the
    // user works in another program must not take that program's keyboard:
    // a Space typed there would answer it unseen. It shows beside the main
    // window without being activated and waits until the user turns to it;
    // meanwhile the program's other windows take no input, as with a modal
    // box (which the window system would be asked to activate).
    box.setWindowModality(Qt::NonModal);
    box.setAttribute(Qt::WA_ShowWithoutActivating, true);
    TInputBlock block(box);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    if (box.isVisible()) loop.exec(QEventLoop::DialogExec);
    return ResultOf(mb, box.clickedButton());
}

bool QtPrompts::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    return InputQueryLimited(caption, prompt, value, 0);
}

bool QtPrompts::InputQueryLimited(const QString& caption, const QString& prompt, QString& value, int maxLength)
{
    QInputDialog dlg(Parent());
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setOkButtonText(Tr("OK"));
    dlg.setCancelButtonText(Tr("Cancel"));
    // A preset longer than the limit is shown whole: the box takes no more
    // typing, and the caller tells what is too long.
    if (maxLength > 0)
        if (auto* edit = dlg.findChild<QLineEdit*>()) edit->setMaxLength(std::max<int>(maxLength, int(value.size())));
    dlg.setTextValue(value);
    // The dialog's layout fixes its size from its contents, so the room for
    // the title goes to the prompt's line.
    int room = TitleRoomWidth(caption);
    if (const QLayout* layout = dlg.layout())
        room -= layout->contentsMargins().left() + layout->contentsMargins().right();
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(std::max(label->minimumWidth(), room));
    }
    if (dlg.exec() != QDialog::Accepted) return false;
    value = dlg.textValue();
    return true;
}

QString QtPrompts::QtFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')) || filter.contains(QStringLiteral(";;"))) return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
        }
        out << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

QString QtPrompts::GetOpenFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(Parent(), caption, dir, QtFilter(filter));
}

QStringList QtPrompts::GetOpenFileNames(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileNames(Parent(), caption, dir, QtFilter(filter));
}

QString QtPrompts::GetSaveFileName(const QString& caption, const QString& dir, const QString& filter,
                                   bool overwritePrompt)
{
    QFileDialog::Options options;
    if (!overwritePrompt) options |= QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(Parent(), caption, dir, QtFilter(filter), nullptr, options);
}

QString QtPrompts::GetSaveFileNameAndFilter(const QString& caption, const QString& dir, const QString& filter,
                                            int& selectedFilter, bool overwritePrompt)
{
    QFileDialog::Options options;
    if (!overwritePrompt) options |= QFileDialog::DontConfirmOverwrite;
    const QString qtFilter = QtFilter(filter);
    const QStringList entries = qtFilter.split(QStringLiteral(";;"));
    QString selected = entries.value(0);
    const QString name = QFileDialog::getSaveFileName(Parent(), caption, dir, qtFilter, &selected, options);
    selectedFilter = std::max<int>(0, int(entries.indexOf(selected)));
    return name;
}

QString QtPrompts::GetExistingDirectory(const QString& caption, const QString& dir)
{
    return QFileDialog::getExistingDirectory(Parent(), caption, dir);
}
