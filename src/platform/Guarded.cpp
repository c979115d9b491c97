/*
 * Turns the exception being handled into a message for the user, and shows such messages in an
 * error box.
 */
#include "Guarded.h"

#include "Localizer.h"
#include "Prompts.h"

QString CurrentExceptionMessage(TExceptionText textOf)
{
    try {
        // Rethrowing lets the catch clauses test the active exception's type.
        throw;
    } catch (const std::exception& e) {
        return textOf ? textOf(e) : QString::fromUtf8(e.what());
    } catch (...) {
        return Tr("An unexpected error occurred.");
    }
}

void ShowErrorMessage(const QString& message)
{
    GetPrompts().MessageDlg(message, TMsgDlgType::mtError, mbOK);
}
