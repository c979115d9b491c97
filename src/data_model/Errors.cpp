/*
 * Maps result codes to a message box: the constant table gives each known code its dialog type and
 * buttons, the switch gives its translated text, and ShowError combines both through GetPrompts().
 * Lookup compares the exact value, so a sum of bits such as 3 (1 + 2) matches no row and gets an
 * error box with OK whose text names the code.
 */
#include "Errors.h"

#include "Format.h"
#include "Localizer.h"

#include <iterator>

namespace {

// Type and buttons per code; the texts are in TranslatedTableText.
const TErrorTableEntry kErrorTable[] = {
    {0, TMsgDlgType::mtInformation, mbOK},     {1, TMsgDlgType::mtError, mbOK},
    {2, TMsgDlgType::mtError, mbOK},           {4, TMsgDlgType::mtError, mbOK},
    {8, TMsgDlgType::mtError, mbOK},           {16, TMsgDlgType::mtError, mbOK},
    {32, TMsgDlgType::mtWarning, mbOK},        {64, TMsgDlgType::mtError, mbOK},
    {128, TMsgDlgType::mtError, mbOK | mbIgnore},
    {257, TMsgDlgType::mtError, mbOK},         {258, TMsgDlgType::mtError, mbOK},
    {259, TMsgDlgType::mtWarning, mbOK},       {260, TMsgDlgType::mtError, mbOK},
    {261, TMsgDlgType::mtError, mbOK},         {262, TMsgDlgType::mtError, mbOK},
    {263, TMsgDlgType::mtError, mbOK},         {265, TMsgDlgType::mtError, mbOK},
    {266, TMsgDlgType::mtInformation, mbOK},   {267, TMsgDlgType::mtError, mbOK},
    {268, TMsgDlgType::mtError, mbOK},
};

// Tr() needs literals so that the catalogue check can find every text.
QString TranslatedTableText(int code)
{
    // A code added to kErrorTable needs a case here as well, or ErrorMessageText returns an empty
    // text for it; code 0 has no case because ErrorMessageText gives the caller's extra for it.
    switch (code) {
    case 1: return Tr("Timeout on transmission link.");
    case 2: return Tr("No response! Instrument connected? Cable OK?");
    case 4: return Tr("Unexpected response!");
    case 8: return Tr("Message frame error!");
    case 16:
        return Tr("Cannot connect.The selected device might be disconnected.Refresh the device list to check!");
    case 32:
        return Tr("The natural order of timestamps in sequent records seems to be disturbed. You might have put "
                  "the clock back, forgotten to set the clock or your instrument might be defective. Use the "
                  "campaigns to display the chart properly!");
    case 64: return Tr("Unable to open file! Wrong file format! ");
    case 128:
        return Tr("The timestamp of the received record points to a date or time that cannot exist. Your "
                  "instrument might be defective.");
    case 257: return Tr("This instrument requires a later read-out software revision!");
    case 258:
        return Tr("A corrupt set of init paramters caused a division by Zero.  Most probably your device has "
                  "forgotten its init parameters and needs to be repaired.");
    case 259:
        return Tr("The periods defined in your iCal file are all outside the period of your measuring data. "
                  "The file will be ignored.");
    case 260: return Tr("The given file does not exist or is not a template file.");
    case 261: return Tr("TX buffer out of range");
    // A Wearix stream whose length word, frames or spectrum do not add up:
    // the user can only try again, so say that the data came damaged.
    case 262:
        return Tr("The instrument's data did not arrive whole: a data stream was shorter or longer than the "
                  "instrument announced. Please try the download again.");
    case 263:
        return Tr("The instrument's data did not arrive whole: the records end in the middle of a record. "
                  "Please try the download again.");
    case 265: return Tr("Invalid operation! First start or stop measurement!");
    case 266: return Tr("Cancelled by user");
    case 267: return Tr("No access during 180 Minutes post exposure analysis!");
    case 268: return Tr("Cannot access the COM port.");
    default: return QString();
    }
}

}  // namespace

TdmErrors::TdmErrors(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmErrors"));
}

TdmErrors::~TdmErrors() = default;

const TErrorTableEntry* FindErrorEntry(int code)
{
    // Linear scan over the twenty rows; the first row with an equal code wins.
    for (const auto& e : kErrorTable)
        if (e.Code == code) return &e;
    return nullptr;
}

QString ErrorMessageText(int code, const QString& extra)
{
    const TErrorTableEntry* e = FindErrorEntry(code);
    // Example: code 3 finds no row and yields the text with "error code 3"; ShowError then uses
    // mtError and OK for it.
    if (!e) {
        // An empty box tells the user nothing; the code at least lets the
        // fault be traced (this also covers sums of several bits).
        return Format(Tr("An unexpected error occurred (error code %d)."), {code});
    }
    if (code == 0) return extra;
    // Code 64's text ends in a space, so the file name passed as extra follows it directly, as in
    // "...Wrong file format! data.bin".
    if (code == 64) return TranslatedTableText(code) + extra;
    return TranslatedTableText(code);
}

int ShowError(int Code, const QString& Extra)
{
    const TErrorTableEntry* e = FindErrorEntry(Code);
    // The fallbacks for an unknown code match the text ErrorMessageText gives it: an error box
    // with OK only.
    const TMsgDlgType type = e ? e->DlgType : TMsgDlgType::mtError;
    const TMsgDlgButtons buttons = e ? e->Buttons : TMsgDlgButtons(mbOK);
    // The modal result is passed back unchanged; for code 128 it can be mrIgnore, since that row
    // offers Ignore.
    return GetPrompts().MessageDlg(ErrorMessageText(Code, Extra), type, buttons);
}

int ShowError(int Code, const std::string& Extra)
{
    // The std::string is read as UTF-8.
    return ShowError(Code, QString::fromStdString(Extra));
}

int ShowError(int Code, const char* Extra)
{
    // A null pointer is treated like an empty extra rather than being handed on.
    return ShowError(Code, QString::fromUtf8(Extra ? Extra : ""));
}
