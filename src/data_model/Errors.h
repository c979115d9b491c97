#pragma once
// The program's integer result codes (0 success, transport bits 1..16,
// decoding flags 32/64/128, application codes from 257) turned into one
// translated message box. The table is matched on the exact value: callers
// split sums of bits into single codes before they show them.

#include "Prompts.h"

#include <QObject>
#include <QString>
#include <functional>
#include <string>

// Holds the unit's texts for the translation catalogue; ShowError does not
// need the instance.
class TdmErrors : public QObject {
    Q_OBJECT
public:
    explicit TdmErrors(QObject* parent = nullptr);
    ~TdmErrors() override;
};

// An owner that assigns one shows the error itself instead of the built-in
// message box: Source is the reporting object, Options the buttons to offer,
// Awnser receives the modal result.
using TErrorEvent =
    std::function<void(QObject* Source, const QString& Error_Message, TMsgDlgButtons Options, int& Awnser)>;

// One row of the code table.
struct TErrorTableEntry {
    int Code;
    TMsgDlgType DlgType;
    TMsgDlgButtons Buttons;
};

// The row of a code, nullptr for a code the table does not know.
const TErrorTableEntry* FindErrorEntry(int code);

// The (translated) text ShowError would show for a code.
QString ErrorMessageText(int code, const QString& extra = QString());

// Shows the code's message box through GetPrompts() and returns its modal
// result (mrOk = 1, mrIgnore = 5). Extra is used by code 0 (shown as given)
// and code 64 (appended, the file name); ignored otherwise. A code with no
// text of its own names the code instead of showing an empty box.
int ShowError(int Code, const QString& Extra = QString());
int ShowError(int Code, const std::string& Extra);
int ShowError(int Code, const char* Extra);
