/*
 * Tests ShowError against a fixed table of error codes, each with its exact English text, dialog
 * type and buttons. Codes 0 and 64 also use the caller's extra text: code 0 shows it alone as
 * information, and code 64 appends it to its fixed text. Any other code without a table entry
 * shows an error that names the code and drops the extra text. The fixed texts are translated
 * through the current Localizer, but the caller's own text is not. Each test creates a FakePrompts
 * before calling ShowError, and that object records the dialogs and supplies their answers.
 */
#include "Errors.h"

#include "FakePrompts.h"
#include "Localizer.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

// Readable failure output for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// One expected dialog. The text is compared exactly, so the trailing space in code 64's text
// matters, because the caller's text is appended straight after it.
struct ErrorCase {
    int code;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    const char* text;
};

// Code 128 is the only entry with two buttons (OK and Ignore). Codes 3, 160, 264 and 269 are
// absent here and are checked as codes without text further down.
const ErrorCase kCases[] = {
    {1, TMsgDlgType::mtError, mbOK, "Timeout on transmission link."},
    {2, TMsgDlgType::mtError, mbOK, "No response! Instrument connected? Cable OK?"},
    {4, TMsgDlgType::mtError, mbOK, "Unexpected response!"},
    {8, TMsgDlgType::mtError, mbOK, "Message frame error!"},
    {16, TMsgDlgType::mtError, mbOK,
     "Cannot connect.The selected device might be disconnected.Refresh the device list to check!"},
    {32, TMsgDlgType::mtWarning, mbOK,
     "The natural order of timestamps in sequent records seems to be disturbed. You might have put the clock "
     "back, forgotten to set the clock or your instrument might be defective. Use the campaigns to display the "
     "chart properly!"},
    {64, TMsgDlgType::mtError, mbOK, "Unable to open file! Wrong file format! "},
    {128, TMsgDlgType::mtError, mbOK | mbIgnore,
     "The timestamp of the received record points to a date or time that cannot exist. Your instrument might "
     "be defective."},
    {257, TMsgDlgType::mtError, mbOK, "This instrument requires a later read-out software revision!"},
    {258, TMsgDlgType::mtError, mbOK,
     "A corrupt set of init paramters caused a division by Zero.  Most probably your device has forgotten its "
     "init parameters and needs to be repaired."},
    {259, TMsgDlgType::mtWarning, mbOK,
     "The periods defined in your iCal file are all outside the period of your measuring data. The file will "
     "be ignored."},
    {260, TMsgDlgType::mtError, mbOK, "The given file does not exist or is not a template file."},
    {261, TMsgDlgType::mtError, mbOK, "TX buffer out of range"},
    {262, TMsgDlgType::mtError, mbOK,
     "The instrument's data did not arrive whole: a data stream was shorter or longer than the instrument "
     "announced. Please try the download again."},
    {263, TMsgDlgType::mtError, mbOK,
     "The instrument's data did not arrive whole: the records end in the middle of a record. Please try the "
     "download again."},
    {265, TMsgDlgType::mtError, mbOK, "Invalid operation! First start or stop measurement!"},
    {266, TMsgDlgType::mtInformation, mbOK, "Cancelled by user"},
    {267, TMsgDlgType::mtError, mbOK, "No access during 180 Minutes post exposure analysis!"},
    {268, TMsgDlgType::mtError, mbOK, "Cannot access the COM port."},
};

}  // namespace

TEST(Errors, EveryCodeShowsItsTextTypeAndButtons)
{
    for (const ErrorCase& c : kCases) {
        SCOPED_TRACE(c.code);
        // A new FakePrompts in each iteration so each code sees exactly one recorded message.
        FakePrompts prompts;
        // Extra is ignored by every code but 0 and 64.
        const int rc = ShowError(c.code, c.code == 64 ? QString() : QStringLiteral("ignored"));
        ASSERT_EQ(prompts.messages().size(), 1u);
        const PromptLogEntry m = prompts.messages()[0];
        EXPECT_EQ(m.text, QString::fromUtf8(c.text));
        EXPECT_EQ(m.type, c.type);
        EXPECT_EQ(m.buttons, c.buttons);
        EXPECT_TRUE(m.caption.isEmpty()) << "standard caption of the dialog type";
        // No answers are queued, so the returned result is expected to be mrOk.
        EXPECT_EQ(rc, mrOk);
    }
}

TEST(Errors, CallerTextForCodesZeroAndSixtyFour)
{
    FakePrompts prompts;
    EXPECT_EQ(ShowError(0, "Switch locked!"), mrOk);
    // The std::string overload is expected to read its bytes as UTF-8, so the non-ASCII path
    // arrives intact after "format! ".
    EXPECT_EQ(ShowError(64, std::string("/data/Ä file.qdx")), mrOk);
    const auto m = prompts.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, "Switch locked!");
    EXPECT_EQ(m[0].type, TMsgDlgType::mtInformation);
    EXPECT_EQ(m[0].buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(m[1].text, QString::fromUtf8("Unable to open file! Wrong file format! /data/Ä file.qdx"));
}

TEST(Errors, IgnoreIsReturnedForCode128)
{
    FakePrompts prompts;
    // The queued answer stands for the user pressing Ignore, and ShowError is expected to pass it
    // back.
    prompts.messageAnswers = {mrIgnore};
    EXPECT_EQ(ShowError(128), mrIgnore);
}

TEST(Errors, CodesWithoutTextNameTheCode)
{
    // These cover a gap among the low codes, a gap among the 257+ codes, the code just past the
    // table's end, and a negative code.
    for (int code : {3, 160, 264, 269, -1}) {
        SCOPED_TRACE(code);
        FakePrompts prompts;
        ShowError(code, "extra");
        ASSERT_EQ(prompts.messages().size(), 1u);
        const auto m = prompts.messages()[0];
        EXPECT_EQ(m.type, TMsgDlgType::mtError);
        EXPECT_EQ(m.buttons, TMsgDlgButtons(mbOK));
        EXPECT_FALSE(m.text.isEmpty());
        EXPECT_TRUE(m.text.contains(QString::number(code))) << m.text.toStdString();
        // Extra text is only used by codes 0 and 64, never by an unknown code.
        EXPECT_FALSE(m.text.contains("extra"));
    }
}

TEST(Errors, TextsFollowTheLocalizer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cat.i18n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The catalogue keys are the exact English texts, trailing space included, with only a "de"
    // translation.
    f.write(R"({"cultures":[{"name":"en"},{"name":"de"}],"texts":{
        "Unexpected response!":{"de":"Unerwartete Antwort!"},
        "Unable to open file! Wrong file format! ":{"de":"Datei kann nicht geöffnet werden! "}}})");
    f.close();
    Localizer loc;
    // Constructing a Localizer must make it the instance ShowError consults.
    ASSERT_EQ(Localizer::Instance(), &loc);
    ASSERT_TRUE(loc.LoadCatalogue(path));
    // Index 1 selects "de", the second culture in the catalogue.
    loc.SetCultureIndex(1);

    FakePrompts prompts;
    ShowError(4);
    ShowError(64, "x.qdx");
    ShowError(0, "Unexpected response!");  // the caller's own text is never translated
    const auto m = prompts.messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].text, "Unerwartete Antwort!");
    // The translated fixed part comes first and the caller's text is appended untranslated.
    EXPECT_EQ(m[1].text, QString::fromUtf8("Datei kann nicht geöffnet werden! x.qdx"));
    EXPECT_EQ(m[2].text, "Unexpected response!");
}
