#pragma once
// The one interface behind every modal box. Logic reaches the user only
// through it; the program installs a QMessageBox-based implementation at
// start, tests install a scripted fake (tests/fakes/FakePrompts.h).
// Texts are always shown as plain text, never as rich text.

#include <QString>
#include <QStringList>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, combinable as flags.
enum TMsgDlgBtn : unsigned {
    mbNone = 0,
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbClose = 1u << 10,
};
using TMsgDlgButtons = unsigned;

// Modal results, with the values callers and stored answers rely on.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

class Prompts {
public:
    virtual ~Prompts() = default;

    // A message box; returns the modal result of the pressed button.
    // caption empty: the standard caption of the dialog type.
    virtual int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                           TMsgDlgBtn defaultButton = mbNone, const QString& caption = QString()) = 0;

    // One-line text input; false when cancelled (value unchanged then).
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    // The same for a text that may hold at most maxLength characters: the
    // box takes no more. An implementation without such a box asks as
    // InputQuery does, so callers still check what comes back.
    virtual bool InputQueryLimited(const QString& caption, const QString& prompt, QString& value, int maxLength)
    {
        (void)maxLength;
        return InputQuery(caption, prompt, value);
    }

    // File and folder choosers; an empty result means cancelled. Filters
    // in the program's form "Text files|*.txt;*.csv|All files|*.*" or in
    // Qt's form "Text files (*.txt *.csv);;All files (*)".
    virtual QString GetOpenFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QStringList GetOpenFileNames(const QString& caption, const QString& dir, const QString& filter) = 0;
    // overwritePrompt: ask before an existing file is chosen.
    virtual QString GetSaveFileName(const QString& caption, const QString& dir, const QString& filter,
                                    bool overwritePrompt = true) = 0;
    virtual QString GetExistingDirectory(const QString& caption, const QString& dir) = 0;
    // The save chooser that also tells which of the filter's entries was
    // selected (from 0): a user may pick a format without typing its
    // extension. Implementations that cannot tell report the first.
    virtual QString GetSaveFileNameAndFilter(const QString& caption, const QString& dir, const QString& filter,
                                             int& selectedFilter, bool overwritePrompt = true)
    {
        selectedFilter = 0;
        return GetSaveFileName(caption, dir, filter, overwritePrompt);
    }

    // Convenience: a Yes/No question with a warning icon and No as default.
    bool ConfirmWarning(const QString& text)
    {
        return MessageDlg(text, TMsgDlgType::mtWarning, mbYes | mbNo, mbNo) == mrYes;
    }
};

// The installed implementation. Never null: without an installed one, a
// headless implementation answers every box with its default (Cancel/No/OK
// where that is the only button) and writes the text to stderr.
Prompts& GetPrompts();
// Installs p (not owned); nullptr restores the headless implementation.
void SetPrompts(Prompts* p);
