// Saving the loaded data from the main window: extract, comment, proposed
// name and folder, and the write with its report.
#include "DataFileSaving.h"

#include "CorvantilexConfig.h"
#include "FakePrompts.h"
#include "Format.h"
#include "Localizer.h"
#include "OlderFileFormats.h"
#include "PhysicalUnits.h"
#include "RawDataBuilders.h"
#include "SharedData.h"
#include "ShortStringCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The units from SetPhysicalUnits index 0; every Window computes its measurement data with these.
TPhysicalUnits SiUnits()
{
    TPhysicalUnits u;
    SetPhysicalUnits(0, u);
    return u;
}

// The main window's state around one loaded data set.
struct Window {
    // incoming is the set as loaded. accumulated is the copy the save flow may change, by
    // replacing its comment or cutting it down to one campaign.
    TCorvantilexBasicData incoming;
    TCorvantilexBasicData accumulated;
    TSharedData shared;
    // Item 0 stands for all campaigns, and item k for campaign k, counted from 1.
    int item = 0;
    QString dataDirectory;

    // Both copies start equal. Computing the measurement data from accumulated splits it into
    // campaigns, and then everything is shown.
    explicit Window(const TCorvantilexBasicData& raw, const QString& dir) : incoming(raw), accumulated(raw), dataDirectory(dir)
    {
        shared.CalculateMeasurementData(SiUnits(), &accumulated);
        Show(0);
    }
    int Campaigns() const { return int(shared.MeasurementData().Campaigns.size()); }
    // Sets the shown range the way choosing an item in the window would: all records for 0,
    // otherwise that campaign's start and length.
    void Show(int k)
    {
        item = k;
        if (k == 0) {
            shared.SetStartIndex(0);
            shared.SetLengthOfCampaign(shared.MeasurementData().NumberOfRecords);
        } else {
            const TCampaign& c = shared.MeasurementData().Campaigns[std::size_t(k - 1)];
            shared.SetStartIndex(c.StartIndex);
            shared.SetLengthOfCampaign(c.LengthOfCampaign);
        }
    }
    TSaveContext Context()
    {
        TSaveContext ctx;
        ctx.IncomingBasicData = &incoming;
        ctx.AccumulatedBasicData = &accumulated;
        ctx.SharedData = &shared;
        ctx.CampaignItem = item;
        // One more than the number of campaigns, because item 0, all campaigns, is also an item.
        ctx.CampaignItemCount = Campaigns() + 1;
        ctx.DataDirectory = dataDirectory;
        return ctx;
    }
};

// Pellix type 2, serial 1234: 48 hourly records from 2024-03-05 10:00 to
// 2024-03-07 09:00, with a sum spectrum and a comment of its own.
TCorvantilexBasicData HourlyPellix()
{
    // Family 2, type 2, which the abbreviation table maps to "PLX".
    RawData::Builder b(2, 2);
    b.Serial(1234).Calibration(50000).Comment("as downloaded").SumSpectrum({1, 2, 3});
    b.StartAt(RawData::Time(2024, 3, 5, 10, 0));
    // 48 records 60 minutes apart, with counters 100 to 147.
    b.Series(48, 60, [](int i) { return RawData::Counter(100 + i); });
    return b.Build();
}

// Five campaigns of 3 records each, 10-minute interval, a day apart.
TCorvantilexBasicData FiveCampaigns()
{
    // Family 2, type 11, which maps to "PXP".
    RawData::Builder b(2, 11);
    b.Serial(42).Calibration(50000);
    for (int c = 0; c < 5; ++c) {
        // Each campaign starts at 08:00 on April 1 + c, followed by two records 10 minutes apart.
        // The day between campaigns separates them, and the counters run c*10 to c*10+2.
        b.Record(RawData::Time(2024, 4, 1 + c, 8, 0), 10, RawData::Counter(c * 10));
        b.Series(2, 10, [c](int i) { return RawData::Counter(c * 10 + i + 1); });
    }
    return b.Build();
}

class DataFileSavingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // No localizer is set up, so the prompts carry the untranslated texts compared below.
        ASSERT_EQ(Localizer::Instance(), nullptr);
    }
    QString Dir() const { return m_tmp.path(); }

    QTemporaryDir m_tmp;
    FakePrompts prompts;
};

TEST(DataFileNames, ModelAbbreviationsAndDeviceString)
{
    struct Case {
        int family, type;
        const char* abbreviation;
    };
    const Case cases[] = {{2, 1, "PLX"},  {2, 2, "PLX"},  {2, 3, "PLX"},  {2, 5, "PLX"},  {2, 4, "QTX"},
                          {2, 10, "QTX"}, {2, 6, "TPX"},  {2, 7, "PXH"},  {2, 9, "PXH"},  {2, 11, "PXP"},
                          {2, 13, "PXP"}, {2, 14, "ZRS"}, {2, 16, "ZRS"}, {2, 17, "PXV"}, {2, 19, "PXV"},
                          {2, 20, "PXO"}, {2, 22, "PXO"}, {1, 1, "WX"},   {1, 2, "WXP"},  {1, 4, "QTX"},
                          {1, 5, "KAR"},  {1, 6, "KAP"},  {1, 0, ""},     {1, 3, ""},     {2, 0, ""},
                          {2, 23, ""},    {3, 1, ""},     {6, 1, ""}};
    for (const Case& c : cases) {
        // A family and type pair that is not in the table gives an empty abbreviation, and then
        // the device string is empty as well, not the serial alone.
        EXPECT_EQ(ModelAbbreviation(Byte(c.family), Byte(c.type)), c.abbreviation) << c.family << "/" << c.type;
        const TInstrumentHeader h = RawData::Header(Byte(c.family), Byte(c.type), 5, 1234);
        EXPECT_EQ(DeviceString(h), *c.abbreviation ? std::string(c.abbreviation) + "1234" : std::string());
    }
}

TEST(DataFileNames, SafeFileNamePartKeepsNamesInsideTheFolder)
{
    // Path separators, reserved characters, tabs and NUL become "_". A name made only of dots has
    // each dot replaced, while dots inside a longer name stay. Spaces and non-ASCII letters pass
    // unchanged.
    const std::pair<QString, QString> cases[] = {
        {"PLX1234--20240305T0900--20240307T0900", "PLX1234--20240305T0900--20240307T0900"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {QString("tab\there") + QChar(0) + "nul", "tab_here_nul"},
        {"..", "__"},
        {".", "_"},
        {"Kammer Süd", "Kammer Süd"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SafeFileNamePart(in), out) << in.toStdString();
}

TEST_F(DataFileSavingTest, ProposesNameAndYearDeviceFolderAndWritesAllCampaigns)
{
    Window w(HourlyPellix(), Dir() + "/data");
    prompts.inputAnswers.push_back("Cellar, north wall");
    const QString expectedFolder = Dir() + "/data/Year-2024/DevNo-1234";
    prompts.fileAnswers.push_back(expectedFolder + "/PLX1234--20240305T0900--20240307T0900.qdx");

    TSavePreparation prep;
    // The preparation, with its comment, proposal and folder, is reported through prep, and then
    // the save dialog and the write follow.
    const TSaveResult r = TDataFileSaving::AcFileSaveAsExecute(w.Context(), &prep);

    EXPECT_EQ(prep.Outcome, TPrepareOutcome::Ready);
    // The device string, then one interval before the first record, then the last record. The
    // first record at 10:00 with hourly records gives T0900, and the 48th record falls at 09:00
    // two days later.
    EXPECT_EQ(prep.ProposedName, "PLX1234--20240305T0900--20240307T0900");
    EXPECT_EQ(prep.InitialFolder, expectedFolder);
    EXPECT_EQ(prep.DeviceString, "PLX1234");
    // The proposed folder is created during preparation, before the dialog opens.
    EXPECT_TRUE(QFileInfo(expectedFolder).isDir());

    // The comment prompt: all campaigns, the set's own comment offered.
    ASSERT_GE(prompts.log.size(), 2u);
    EXPECT_EQ(prompts.log[0].kind, PromptLogEntry::Input);
    EXPECT_EQ(prompts.log[0].caption, "Saving all campaigns");
    EXPECT_EQ(prompts.log[0].text, "Comment:");
    // For an input box the log's dir field holds the text the box was given, here the set's own
    // comment.
    EXPECT_EQ(prompts.log[0].dir, "as downloaded");
    // The save dialog opens in the proposed folder with the proposed name.
    EXPECT_EQ(prompts.log[1].kind, PromptLogEntry::SaveFile);
    EXPECT_EQ(prompts.log[1].dir, expectedFolder + "/PLX1234--20240305T0900--20240307T0900.qdx");

    ASSERT_EQ(r.Outcome, TSaveOutcome::Saved);
    EXPECT_EQ(r.WriterCode, 0);
    EXPECT_TRUE(r.DataSaved);
    EXPECT_EQ(r.ActualFileName, "PLX1234--20240305T0900--20240307T0900.qdx");
    EXPECT_EQ(r.Folder, expectedFolder);
    EXPECT_EQ(QString::fromStdString(w.shared.FileName()), expectedFolder + "/" + r.ActualFileName);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, "Data saved as " + r.ActualFileName + " in " + expectedFolder);
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtInformation);

    TCorvantilexBasicData back;
    ASSERT_EQ(ReadQdxFile(expectedFolder + "/" + r.ActualFileName, back), 0);
    EXPECT_EQ(back.NumberOfRecords, 48);
    EXPECT_EQ(back.Comment.str(), "Cellar, north wall");
    // The sum spectrum of the loaded set is not written to the file.
    EXPECT_EQ(back.SumSpectrum.Size, 0);
    EXPECT_EQ(back.Data, w.incoming.Data);
    EXPECT_EQ(back.Header, w.incoming.Header);
}

TEST_F(DataFileSavingTest, SavingOneCampaignWritesOnlyItsRecordsAndLeavesDataUnsaved)
{
    Window w(FiveCampaigns(), Dir());
    ASSERT_EQ(w.Campaigns(), 5);
    // Campaign 2 holds records 3 to 5 of the loaded set.
    w.Show(2);
    prompts.inputAnswers.push_back("#2/5 kitchen");
    prompts.fileAnswers.push_back(Dir() + "/picked/campaign2");  // no extension: ".qdx" is added

    TSavePreparation prep;
    const TSaveResult r = TDataFileSaving::AcFileSaveAsExecute(w.Context(), &prep);

    EXPECT_EQ(prompts.log[0].caption, "Saving campaign 2");
    // A set without a comment of its own is offered only the mark "#k/n", where n is the number of
    // campaigns.
    EXPECT_EQ(prompts.log[0].dir, "#2/5");
    // The first record at 08:00 minus the 10-minute interval gives T0750, and the last record is
    // at 08:20.
    EXPECT_EQ(prep.ProposedName, "PXP42--20240402T0750--20240402T0820");
    EXPECT_EQ(prep.InitialFolder, Dir() + "/Year-2024/DevNo-42");
    ASSERT_EQ(r.Outcome, TSaveOutcome::Saved);
    // Only part of the loaded data reached the file, so the data does not count as saved.
    EXPECT_FALSE(r.DataSaved);
    EXPECT_EQ(r.ActualFileName, "campaign2.qdx");

    // The accumulated set now holds that campaign only; the loaded one is intact.
    EXPECT_EQ(w.accumulated.NumberOfRecords, 3);
    ASSERT_EQ(w.accumulated.Data.size(), 3u);
    EXPECT_EQ(w.accumulated.Data[0], w.incoming.Data[3]);
    EXPECT_EQ(w.accumulated.Data[2], w.incoming.Data[5]);
    EXPECT_EQ(w.incoming.Data.size(), 15u);

    TCorvantilexBasicData back;
    ASSERT_EQ(ReadQdxFile(Dir() + "/picked/campaign2.qdx", back), 0);
    EXPECT_EQ(back.Data, w.accumulated.Data);
    EXPECT_EQ(back.Comment.str(), "#2/5 kitchen");
}

TEST_F(DataFileSavingTest, CancelledCommentStillStoresThePresetAndAbandonsTheFlow)
{
    Window w(FiveCampaigns(), Dir());
    w.Show(4);
    TSavePreparation prep;
    // An empty inputAnswers list makes the comment box return cancel.
    const TSaveResult r = TDataFileSaving::AcFileSaveAsExecute(w.Context(), &prep);  // no input answer: cancel

    EXPECT_EQ(prep.Outcome, TPrepareOutcome::CommentCancelled);
    EXPECT_FALSE(prep.ReadyToSave);
    ASSERT_TRUE(prep.Comment.has_value());
    EXPECT_EQ(*prep.Comment, "#4/5");
    // The offered comment is stored in the set even though the box was cancelled.
    EXPECT_EQ(w.accumulated.Comment.str(), "#4/5");
    EXPECT_EQ(r.Outcome, TSaveOutcome::Abandoned);
    // No save dialog, no message.
    ASSERT_EQ(prompts.log.size(), 1u);
    EXPECT_EQ(prompts.log[0].kind, PromptLogEntry::Input);
}

// A box that returns OK with whatever text it was given.
class ConfirmingPrompts : public FakePrompts {
public:
    // Accepts the box with the text it was given, so the stored comment shows exactly what was
    // offered.
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        FakePrompts::InputQuery(caption, prompt, value);
        return true;
    }
};

TEST(DataFileSavingPreset, TheFilesOwnCommentIsOfferedSoConfirmingKeepsIt)
{
    struct Case {
        const char* own;
        int item;
        const char* offered;
    };
    // A non-blank comment of its own is offered as it is for item 0, and with " #k/n" added for a
    // campaign. An empty or blank comment leaves only the mark, or nothing for item 0.
    const Case cases[] = {
        {"Basement test A", 0, "Basement test A"},
        {"Basement test A", 2, "Basement test A #2/5"},
        {"", 0, ""},
        {"", 2, "#2/5"},
        {"  ", 3, "#3/5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.own + "' item " + std::to_string(c.item));
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        ConfirmingPrompts prompts;
        TCorvantilexBasicData raw = FiveCampaigns();
        QStringToShortString(QString::fromUtf8(c.own), raw.Comment);
        Window w(raw, tmp.path());
        w.Show(c.item);
        const TSavePreparation prep = TDataFileSaving::PrepareSaveFile(w.Context());
        ASSERT_EQ(prep.Outcome, TPrepareOutcome::Ready);
        ASSERT_FALSE(prompts.log.empty());
        EXPECT_EQ(prompts.log[0].dir, c.offered);
        EXPECT_EQ(w.accumulated.Comment.str(), c.offered);
    }
}

// A box that clears its text field before it is cancelled.
class ClearingPrompts : public FakePrompts {
public:
    // Clears the text and then cancels, which shows that the preset comes from the offer and not
    // from the box's text after it closes.
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        FakePrompts::InputQuery(caption, prompt, value);
        value.clear();
        return false;
    }
};

TEST(DataFileSavingPreset, CancelKeepsThePresetEvenWhenTheBoxClearedItsText)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ClearingPrompts prompts;
    Window w(FiveCampaigns(), tmp.path());
    w.Show(3);
    const TSavePreparation prep = TDataFileSaving::PrepareSaveFile(w.Context());
    EXPECT_EQ(prep.Outcome, TPrepareOutcome::CommentCancelled);
    EXPECT_EQ(*prep.Comment, "#3/5");
    EXPECT_EQ(w.accumulated.Comment.str(), "#3/5");
}

// Remembers the limit the comment box was given.
class LimitRecordingPrompts : public FakePrompts {
public:
    // Records the limit, then answers through the plain InputQuery path, which takes the next
    // queued text whatever its length.
    bool InputQueryLimited(const QString& caption, const QString& prompt, QString& value, int maxLength) override
    {
        limits.push_back(maxLength);
        return FakePrompts::InputQuery(caption, prompt, value);
    }
    std::vector<int> limits;
};

// The data file holds 255 characters of Windows-1252: a comment is saved as
// typed, or the user hears why not before anything is written.
TEST(DataFileSavingComment, IsKeptAsTypedOrTheUserIsTold)
{
    const QString polish = QStringLiteral("Łódź, Štěpánka 3");
    const QString western = QStringLiteral("Keller Süd, Straße 5 – 20 € “Nord”");
    struct Case {
        const char* name;
        std::vector<QString> typed;  // the answers to the comment box, in order
        std::vector<int> answers;    // the answers to the boxes that tell
        bool saved;
        QString stored;              // what the file holds
        std::vector<QString> told;   // the start of each message
    };
    // Characters outside the file's character set are listed in a warning. The answer mrYes saves
    // them as "?", and mrNo asks again with the text as typed. A text over 255 characters is
    // reported and asked for again. If that box is cancelled, the set keeps its own comment.
    const std::vector<Case> cases = {
        {"western text", {western}, {}, true, western, {}},
        {"255 characters", {QString(255, QChar(u'ä'))}, {}, true, QString(255, QChar(u'ä')), {}},
        {"saved with question marks", {polish}, {mrYes}, true, QStringLiteral("?ód?, Št?pánka 3"),
         {QStringLiteral("A data file cannot hold these characters of the comment: Ł ź ě\n")}},
        {"changed after being told", {polish, QStringLiteral("Lodz, Štěpánka 3"), QStringLiteral("Lodz, Stepanka 3")},
         {mrNo, mrNo}, true, QStringLiteral("Lodz, Stepanka 3"),
         {QStringLiteral("A data file cannot hold these characters of the comment: Ł ź ě\n"),
          QStringLiteral("A data file cannot hold these characters of the comment: ě\n")}},
        {"outside the 16-bit range", {QStringLiteral("Radon 😀")}, {mrYes}, true, QStringLiteral("Radon ?"),
         {QStringLiteral("A data file cannot hold these characters of the comment: 😀\n")}},
        {"too long, then shortened", {QString(300, QChar(u'ä')), QString(200, QChar(u'ä'))}, {}, true,
         QString(200, QChar(u'ä')),
         {QStringLiteral("The comment has 300 characters, but a data file holds at most 255.")}},
        {"too long, then cancelled", {QString(256, QChar(u'x'))}, {}, false, QStringLiteral("as downloaded"),
         {QStringLiteral("The comment has 256 characters, but a data file holds at most 255.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        LimitRecordingPrompts prompts;
        for (const QString& t : c.typed) prompts.inputAnswers.push_back(t);
        for (int a : c.answers) prompts.messageAnswers.push_back(a);
        Window w(HourlyPellix(), tmp.path());
        const TSavePreparation prep = TDataFileSaving::PrepareSaveFile(w.Context());
        EXPECT_EQ(prep.Outcome, c.saved ? TPrepareOutcome::Ready : TPrepareOutcome::CommentCancelled);
        EXPECT_EQ(ShortStringToQString(w.accumulated.Comment), c.stored);
        EXPECT_EQ(*prep.Comment, c.stored);
        // Every box took at most what the file holds.
        EXPECT_EQ(prompts.limits, std::vector<int>(c.typed.size() + (c.saved ? 0 : 1), 255));
        const auto messages = prompts.messages();
        ASSERT_EQ(messages.size(), c.told.size());
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_TRUE(messages[i].text.startsWith(c.told[i])) << messages[i].text.toStdString();
            EXPECT_EQ(messages[i].type, TMsgDlgType::mtWarning);
        }
        // Each time the box asked again it held the text as typed, not a
        // cut or converted copy.
        std::vector<QString> offered;
        for (const auto& e : prompts.log)
            if (e.kind == PromptLogEntry::Input) offered.push_back(e.dir);
        // Box i is offered answer i-1 unchanged, so a rejected text comes back as typed.
        for (std::size_t i = 1; i < offered.size(); ++i) EXPECT_EQ(offered[i], c.typed[i - 1]);
    }
}

// A campaign mark that no longer fits behind a long comment is kept whole:
// the comment gives way, and the box shows what will be saved.
TEST(DataFileSavingComment, CampaignMarkFitsBehindALongComment)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ConfirmingPrompts prompts;
    TCorvantilexBasicData raw = FiveCampaigns();
    QStringToShortString(QString(255, QChar(u'x')), raw.Comment);
    Window w(raw, tmp.path());
    w.Show(2);
    const TSavePreparation prep = TDataFileSaving::PrepareSaveFile(w.Context());
    ASSERT_EQ(prep.Outcome, TPrepareOutcome::Ready);
    // The mark " #2/5" has 5 characters, so the comment is cut to 250 and the whole text is 255.
    const QString offered = QString(250, QChar(u'x')) + QStringLiteral(" #2/5");
    EXPECT_EQ(prompts.log[0].dir, offered);
    EXPECT_EQ(ShortStringToQString(w.accumulated.Comment), offered);
}

TEST_F(DataFileSavingTest, WearixWithoutAbbreviationGetsANameStartingWithDashes)
{
    // Family 1, type 3 has no abbreviation, so the name begins with the separator "--".
    RawData::Builder b(1, 3);
    b.Serial(99).StartAt(RawData::Time(2024, 1, 2, 3, 4)).Series(2, 1, [](int) { return RawData::Rois(1, 1, 1, 1, 1); });
    Window w(b.Build(), Dir());
    prompts.inputAnswers.push_back("");
    const TSavePreparation prep = TDataFileSaving::PrepareSaveFile(w.Context());
    EXPECT_EQ(prep.Outcome, TPrepareOutcome::Ready);
    EXPECT_EQ(prep.DeviceString, "");
    // Two records at 03:04 and 03:05 one minute apart; one interval before the first is 03:03.
    EXPECT_EQ(prep.ProposedName, "--20240102T0303--20240102T0305");
    EXPECT_EQ(prep.InitialFolder, Dir() + "/Year-2024/DevNo-99");
}

TEST_F(DataFileSavingTest, FolderThatCannotBeCreatedAbandonsTheSaveWithItsMessage)
{
    // A plain file where the data folder should be: no folder can be made
    // below it, whatever the permissions.
    const QString blocker = Dir() + "/blocker";
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Window w(HourlyPellix(), blocker);
    prompts.inputAnswers.push_back("ok");
    TSavePreparation prep;
    const TSaveResult r = TDataFileSaving::AcFileSaveAsExecute(w.Context(), &prep);

    // Folder creation fails in preparation, so neither the save dialog nor the write is reached.
    EXPECT_EQ(prep.Outcome, TPrepareOutcome::FolderFailed);
    EXPECT_FALSE(prep.ReadyToSave);
    EXPECT_EQ(r.Outcome, TSaveOutcome::Abandoned);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, "Cannot create the output directory. Check permissions!");
    EXPECT_EQ(prompts.messages()[0].type, TMsgDlgType::mtError);
    for (const auto& e : prompts.log) EXPECT_NE(e.kind, PromptLogEntry::SaveFile);
}

TEST_F(DataFileSavingTest, FolderOfTheChosenNameIsCheckedBeforeWriting)
{
    Window w(HourlyPellix(), Dir());
    {
        QFile f(Dir() + "/blocker");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    prompts.inputAnswers.push_back("x");
    // The path the user picks lies below a plain file, so its folder cannot be made.
    prompts.fileAnswers.push_back(Dir() + "/blocker/inside.qdx");
    const TSaveResult r = TDataFileSaving::AcFileSaveAsExecute(w.Context());
    EXPECT_EQ(r.Outcome, TSaveOutcome::NotWritten);
    // The tests show the writer codes: -1 when the folder check fails, 2 when an overwrite is
    // declined, 1 when the writer fails.
    EXPECT_EQ(r.WriterCode, -1);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].text, "Cannot create the output directory. Check permissions!");
}

TEST_F(DataFileSavingTest, CheckOutputDirectoryCreatesParentsAndRefusesAFile)
{
    const QString deep = Dir() + "/a/b/c";
    // Missing parents are created, and a second call on an existing folder succeeds. A file, a
    // path below a file or an empty path throws EInOutError.
    EXPECT_NO_THROW(CheckOutputDirectory(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_NO_THROW(CheckOutputDirectory(deep));  // already there

    QFile f(Dir() + "/plainfile");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_THROW(CheckOutputDirectory(Dir() + "/plainfile"), EInOutError);
    EXPECT_THROW(CheckOutputDirectory(Dir() + "/plainfile/sub"), EInOutError);
    EXPECT_THROW(CheckOutputDirectory(QString()), EInOutError);
}

TEST_F(DataFileSavingTest, DeclinedOverwriteOrCancelledDialogChangesNothing)
{
    Window w(HourlyPellix(), Dir());
    const QString target = Dir() + "/existing.qdx";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The set's file name must stay "before.qdx" whenever nothing is written.
    w.shared.SetFileName("before.qdx");

    prompts.inputAnswers.push_back("x");
    prompts.fileAnswers.push_back(target);
    // mrNo answers the overwrite question.
    prompts.messageAnswers.push_back(mrNo);
    TSaveResult r = TDataFileSaving::AcFileSaveAsExecute(w.Context());
    EXPECT_EQ(r.Outcome, TSaveOutcome::NotWritten);
    EXPECT_EQ(r.WriterCode, 2);
    EXPECT_FALSE(r.DataSaved);
    EXPECT_EQ(w.shared.FileName(), "before.qdx");
    ASSERT_EQ(prompts.messages().size(), 1u);  // only the overwrite question
    EXPECT_TRUE(prompts.messages()[0].text.endsWith("already exists. Do you want to overwrite the file?"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The declined overwrite left the old content in place.
    EXPECT_EQ(f.readAll(), QByteArray("old"));

    prompts.log.clear();
    prompts.inputAnswers.push_back("y");
    r = TDataFileSaving::AcFileSaveAsExecute(w.Context());  // no file answer: the dialog is cancelled
    EXPECT_EQ(r.Outcome, TSaveOutcome::Cancelled);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(w.shared.FileName(), "before.qdx");
}

TEST_F(DataFileSavingTest, ProposedFolderDoesNotStayBehindEmpty)
{
    struct Case {
        const char* name;
        std::vector<QString> inputs;  // none: the comment question is cancelled
        QString file;                 // relative to the data folder; empty: dialog cancelled
        bool otherDevice;             // the year folder already holds another instrument's folder
        bool proposedKept;
    };
    // The proposal folder survives only when the file is saved into it. Folders made for the
    // proposal are removed otherwise, but folders that existed before are left.
    const std::vector<Case> cases = {
        {"dialog cancelled", {"x"}, {}, false, false},
        {"comment cancelled", {}, {}, false, false},
        {"saved elsewhere", {"x"}, "../elsewhere.qdx", false, false},
        {"saved into it", {"x"}, "Year-2024/DevNo-1234/run.qdx", false, true},
        {"year folder there before", {"x"}, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a data folder of its own, so no case sees folders left by another.
        const QString data = Dir() + "/" + c.name + "/data";
        const QString other = data + "/Year-2024/DevNo-7";
        if (c.otherDevice) ASSERT_TRUE(QDir().mkpath(other));
        Window w(HourlyPellix(), data);
        prompts.log.clear();
        prompts.inputAnswers.assign(c.inputs.begin(), c.inputs.end());
        if (!c.file.isEmpty()) prompts.fileAnswers.push_back(data + "/" + c.file);
        TSavePreparation prep;
        TDataFileSaving::AcFileSaveAsExecute(w.Context(), &prep);
        EXPECT_EQ(prep.InitialFolder, data + "/Year-2024/DevNo-1234");
        EXPECT_EQ(QFileInfo(prep.InitialFolder).isDir(), c.proposedKept);
        // Only what this save made goes; nothing that was there before.
        if (c.otherDevice) EXPECT_TRUE(QFileInfo(other).isDir());
        else EXPECT_EQ(QFileInfo(data).exists(), c.proposedKept);
    }
}

TEST_F(DataFileSavingTest, WriteFailureIsReportedNotPassedOffAsSuccess)
{
    Window w(HourlyPellix(), Dir());
    // A folder under the chosen name: the user agrees to replace it, but
    // the writer cannot.
    const QString target = Dir() + "/taken.qdx";
    // A folder takes the chosen file name, so the overwrite question comes up but the write fails.
    ASSERT_TRUE(QDir().mkpath(target));
    prompts.inputAnswers.push_back("x");
    prompts.fileAnswers.push_back(target);
    prompts.messageAnswers.push_back(mrYes);
    const TSaveResult r = TDataFileSaving::AcFileSaveAsExecute(w.Context());

    EXPECT_EQ(r.Outcome, TSaveOutcome::NotWritten);
    EXPECT_EQ(r.WriterCode, 1);
    EXPECT_FALSE(r.DataSaved);
    // A failed write leaves the set's file name empty, as it was.
    EXPECT_EQ(w.shared.FileName(), "");
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.messages()[1].type, TMsgDlgType::mtError);
    EXPECT_EQ(prompts.messages()[1].text, "The data file " + target + " cannot be written.");
}

TEST_F(DataFileSavingTest, ExtractTakesTheRecordsAtTheShownIndexWhenTimeStampsRepeat)
{
    // The clock was set back: campaign 2 repeats the time stamps of campaign 1.
    RawData::Builder b(2, 2);
    b.Serial(7).Calibration(50000);
    b.Record(RawData::Time(2024, 5, 1, 10, 0), 60, RawData::Counter(1));
    b.Series(2, 60, [](int i) { return RawData::Counter(2 + i); });
    b.Record(RawData::Time(2024, 5, 1, 10, 0), 60, RawData::Counter(50));
    b.Series(2, 60, [](int i) { return RawData::Counter(51 + i); });
    Window w(b.Build(), Dir());
    ASSERT_EQ(w.Campaigns(), 2);
    w.Show(2);
    // Campaign 2 repeats campaign 1's time stamps. The counters 50 to 52 show that records are
    // taken at the shown start index, not at the first record with a matching time stamp.
    const auto r = ExtractCampaignData(w.incoming, w.shared);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->Data.size(), 3u);
    EXPECT_EQ(r->Data[0].Counter, 50);
    EXPECT_EQ(r->Data[2].Counter, 52);
}

TEST_F(DataFileSavingTest, ExtractRefusesARangeTheLoadedDataDoNotHold)
{
    Window w(HourlyPellix(), Dir());

    // The loaded set lost its tail: the shown range would run past it.
    TCorvantilexBasicData shorter = w.incoming;
    shorter.Data.resize(40);
    shorter.NumberOfRecords = 40;
    // The shown range covers all 48 records, but only 40 are left.
    EXPECT_FALSE(ExtractCampaignData(shorter, w.shared).has_value());

    // No record carries the first shown time stamp.
    TCorvantilexBasicData shifted = w.incoming;
    // Every record's seconds change, so no record carries the first shown time stamp.
    for (auto& rec : shifted.Data) rec.TimeStamp.Sec = 30;
    EXPECT_FALSE(ExtractCampaignData(shifted, w.shared).has_value());

    // A shown range outside the evaluated records.
    w.shared.SetStartIndex(47);
    w.shared.SetLengthOfCampaign(5);
    EXPECT_FALSE(ExtractCampaignData(w.incoming, w.shared).has_value());
    w.shared.SetStartIndex(48);
    w.shared.SetLengthOfCampaign(1);
    EXPECT_FALSE(ExtractCampaignData(w.incoming, w.shared).has_value());

    // Through the save flow: an error, no comment prompt, nothing overwritten.
    w.Show(0);
    // The error comes before the comment box, so the log holds only that message.
    w.incoming = shorter;
    const TCorvantilexBasicData before = w.accumulated;
    const TSaveResult r = TDataFileSaving::AcFileSaveAsExecute(w.Context());
    EXPECT_EQ(r.Outcome, TSaveOutcome::Abandoned);
    ASSERT_EQ(prompts.log.size(), 1u);
    EXPECT_EQ(prompts.log[0].type, TMsgDlgType::mtError);
    // A refused extract leaves the accumulated set unchanged.
    EXPECT_TRUE(w.accumulated == before);
}

TEST_F(DataFileSavingTest, EmptyDataFolderSettingDoesNotDependOnTheWorkingFolder)
{
    Window w(HourlyPellix(), QString());
    prompts.inputAnswers.push_back("");
    // Only the proposal is checked; creating the folder under the home
    // folder would touch the user's files, so the data folder is a temporary
    // one again before anything is created.
    const QString home = QDir::homePath();
    // HOME points at the temporary folder only for the call to PrepareSaveFile, and is restored
    // right after it.
    qputenv("HOME", Dir().toUtf8());
    const TSavePreparation prep = TDataFileSaving::PrepareSaveFile(w.Context());
    qputenv("HOME", home.toUtf8());
    EXPECT_TRUE(prep.InitialFolder.startsWith(Dir() + "/Year-2024")) << prep.InitialFolder.toStdString();
}

}  // namespace
