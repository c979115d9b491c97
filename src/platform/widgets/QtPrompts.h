#pragma once
// The program's prompts: QMessageBox, QInputDialog and QFileDialog, parented
// to the active window (the main window while another program is active).
// Texts are always plain text (a file name with "<" never turns into
// markup); the standard captions and button texts come from the program's
// own catalogue. A message box raised while another program is active is
// shown without taking the keyboard from it (see InputBlock.h).

#include "Prompts.h"

#include <QMessageBox>

#include <map>
#include <memory>

class QWidget;

class QtPrompts : public Prompts {
public:
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton = mbNone,
                   const QString& caption = QString()) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool InputQueryLimited(const QString& caption, const QString& prompt, QString& value, int maxLength) override;
    QString GetOpenFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QStringList GetOpenFileNames(const QString& caption, const QString& dir, const QString& filter) override;
    QString GetSaveFileName(const QString& caption, const QString& dir, const QString& filter,
                            bool overwritePrompt = true) override;
    QString GetExistingDirectory(const QString& caption, const QString& dir) override;
    QString GetSaveFileNameAndFilter(const QString& caption, const QString& dir, const QString& filter,
                                     int& selectedFilter, bool overwritePrompt = true) override;

    // The box MessageDlg shows, built but not shown, and the modal result of
    // one of its buttons (nullptr: ended without a button, taken as Cancel).
    // Escape and the close button press the box's escape button; a box
    // without one (a Yes/No question) stays open until it is answered.
    struct MessageBox {
        std::unique_ptr<QMessageBox> box;
        std::map<QAbstractButton*, int> results;
    };
    static MessageBox BuildMessageBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                      TMsgDlgBtn defaultButton, const QString& caption, QWidget* parent = nullptr);
    static int ResultOf(const MessageBox& mb, QAbstractButton* clicked);

    // The width a window needs so that the window manager shows its whole
    // title beside the title bar's buttons (at most the screen's width).
    static int TitleRoomWidth(const QString& title);
    // Lets a message box grow to at least that width for its title.
    static void FitToTitle(QMessageBox& box);

    // The user works in this program (one of its windows is active).
    static bool ProgramIsActive();

    // The standard caption of a dialog type ("Warning", "Error", ...), translated.
    static QString StandardCaption(TMsgDlgType type);
    // "Text files|*.txt;*.csv|All|*.*" (the form the program's filters use)
    // into Qt's "Text files (*.txt *.csv);;All (*)"; Qt-form filters pass unchanged.
    static QString QtFilter(const QString& filter);

private:
    static QWidget* Parent();
};
