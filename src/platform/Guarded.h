#pragma once
// No exception leaves a Qt slot, an event handler, a timer or a destructor:
// handlers run their work through Guarded, which turns a failure into a
// message for the user.

#include <QString>

#include <exception>
#include <utility>

// The message for the exception being handled; call it inside a catch
// block only. A standard exception gives its what() (UTF-8) or, when textOf
// is given, textOf's wording of it; anything else gives the general "An
// unexpected error occurred.".
using TExceptionText = QString (*)(const std::exception&);
QString CurrentExceptionMessage(TExceptionText textOf = nullptr);

// The error box (through Prompts) with the message and an OK button.
void ShowErrorMessage(const QString& message);

// Runs f; a failure's message goes to report. False when f failed.
template <typename F, typename Report>
bool Guarded(F&& f, Report&& report, TExceptionText textOf = nullptr)
{
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        report(CurrentExceptionMessage(textOf));
        return false;
    }
}

// Runs f; a failure is shown in the error box.
template <typename F>
bool Guarded(F&& f)
{
    return Guarded(std::forward<F>(f), ShowErrorMessage);
}
