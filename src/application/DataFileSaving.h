#pragma once
// Saving the loaded raw data from the main window: the extract of the shown
// campaign (or of all records), the comment question, the proposed file
// name and folder, and the write with its report. Free of windows: the main
// window hands in its state through TSaveContext and copies the results
// (comment, device string, file name, saved flag) into its labels and frames.

#include "GlobalDefinitions.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class TSharedData;

// Prefix of a proposed data file name by model; empty for a model that has
// none.
std::string ModelAbbreviation(Byte family, Byte deviceType);
// Abbreviation followed by the serial number; empty (also without the
// number) when the model has no abbreviation.
std::string DeviceString(const TInstrumentHeader& header);

// What a data file holds of a comment: 255 characters of Windows-1252.
inline constexpr int MaxCommentLength = 255;
// The characters the comment takes in a data file.
int CommentLength(const QString& comment);
// The characters of the comment that a data file cannot hold (they would be
// written as "?"), each once, in the order they first occur.
QStringList CharactersAFileCannotHold(const QString& comment);
// The comment question before a save: the box takes at most 255
// characters; a longer text is sent back to be shortened, and characters
// the file cannot hold are named, to be changed or saved as "?". The
// answer as typed, or nothing when the question was cancelled.
std::optional<QString> AskComment(const QString& title, const QString& preset);

// Makes a text usable as one file or folder name: path separators, control
// characters and the characters other file systems refuse become '_', and
// "." or ".." is not left as a name of its own.
QString SafeFileNamePart(const QString& text);

// The raw records of the shown range of sharedData (StartIndex,
// LengthOfCampaign), taken from source from the first record whose time
// stamp equals the first shown record's. Header, Valid and Setup of source,
// an empty comment and an empty sum spectrum. Empty when the range cannot be
// found in source or would run past its records.
std::optional<TCorvantilexBasicData> ExtractCampaignData(const TCorvantilexBasicData& source,
                                                         const TSharedData& sharedData);

// Makes sure the folder exists and can be entered, creating it with all
// missing parents. Raises EInOutError with "Cannot create the output
// directory. Check permissions!" when it cannot. The process's current
// folder is left alone.
void CheckOutputDirectory(const QString& folder);

// Removes the folders (deepest first) as long as they are empty; stops at
// the first that holds anything.
void RemoveEmptyFolders(const QStringList& folders);

// The main window's state the save works on.
struct TSaveContext {
    const TCorvantilexBasicData* IncomingBasicData = nullptr;  // what was loaded
    TCorvantilexBasicData* AccumulatedBasicData = nullptr;     // receives the extract that is written
    TSharedData* SharedData = nullptr;                         // evaluated data; FileName set after a save
    int CampaignItem = 0;       // selected item of the campaign box: 0 all, k campaign k
    int CampaignItemCount = 1;  // items of the campaign box ("all" included)
    QString DataDirectory;      // the configured data folder
};

enum class TPrepareOutcome {
    Ready,             // the save dialog may open
    CommentCancelled,  // the user cancelled the comment question: end silently
    FolderFailed,      // the proposed folder cannot be created (message shown)
    NoRecords,         // the shown range is not in the loaded data (message shown)
};

struct TSavePreparation {
    TPrepareOutcome Outcome = TPrepareOutcome::NoRecords;
    bool ReadyToSave = false;
    // The comment stored in the extract, also after a cancelled question;
    // shown in lblComment and in the calculation frame's mmoComment.
    // Unset when no extract was made.
    std::optional<QString> Comment;
    QString PromptTitle;
    QString DeviceString;  // for the calculation frame's DeviceString
    QString ProposedName;  // without folder and extension
    QString InitialFolder;
    // The folders the preparation created for InitialFolder, deepest first
    // (taken away again when they stay empty).
    QStringList CreatedFolders;
    QString DefaultExt = QStringLiteral("qdx");
    QString Filter = QStringLiteral(".qdx|*.qdx");
};

enum class TSaveOutcome {
    Saved,      // written; see TSaveResult
    Cancelled,  // the save dialog was cancelled: nothing written
    Abandoned,  // preparation abandoned: the calling flow ends as well
    NotWritten, // the writer declined or failed; nothing changed
};

struct TSaveResult {
    TSaveOutcome Outcome = TSaveOutcome::NotWritten;
    Integer WriterCode = -1;   // WriteQdxFile's result when it ran
    QString ActualFileName;    // name without folder (fActualFileName, calculation frame's FileName)
    QString Folder;
    bool DataSaved = false;    // true only after a save of all campaigns
};

class TDataFileSaving {
public:
    // Builds the extract into AccumulatedBasicData, asks for the comment,
    // proposes name and folder and creates the folder. A folder that cannot
    // be created or a range that cannot be found is reported through the
    // prompts here.
    static TSavePreparation PrepareSaveFile(const TSaveContext& ctx);

    // Writes AccumulatedBasicData to the chosen name (".qdx" added when the
    // name has no extension) and reports the save. Checks the chosen folder
    // first.
    static TSaveResult AcFileSaveAsAccept(const TSaveContext& ctx, const TSavePreparation& prep,
                                          const QString& chosenName);

    // The whole action: prepare, ask for the file name with the prompts'
    // save dialog, then accept. prepOut (optional) receives the
    // preparation, so the caller can show the comment and device string.
    static TSaveResult AcFileSaveAsExecute(const TSaveContext& ctx, TSavePreparation* prepOut = nullptr);

    // Enabled rule of the action.
    static bool AcFileSaveAsUpdate(bool dataLoaded) { return dataLoaded; }
};
