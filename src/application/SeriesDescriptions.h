#pragma once
// What the main window tells the user about the loaded data, without any
// window: the series descriptions of every measured quantity, the footer
// texts of the chart tab and the calibration constants of the instrument.
// The main window only copies these results into its labels and frames.

#include "GlobalDefinitions.h"
#include "MeasuredQuantities.h"

#include <QString>

class TSharedData;


// The fourteen series descriptions of an evaluated data set. Unit texts and
// number formats come from the set's own unit settings, so the list has to
// be rebuilt after every unit change and for every new data set. Series
// indices stay 0; the chart assigns them.
TMetaList BuildMetaList(const TMeasurementData& data);

// Texts of the chart tab's footer (and the two the calculation frame shows).
struct TMetaDataTexts {
    // False: the evaluated data are not valid. Every value label then shows
    // "-", the comment memo is emptied and the two item captions stay as
    // they were (empty here).
    bool Valid = false;
    QString DevNumber;         // lblDevNumber and the calculation frame's lblInstrumentValue
    QString Comment;           // lblComment
    QString CommentMemo;       // the calculation frame's mmoComment
    QString TotalPeriodItem;   // lblTotalPeriodItem (empty: leave as it is)
    QString TotalRecordsItem;  // lblTotalRecordsItem (empty: leave as it is)
    QString TotalRecords;      // lblTotalRecords
    QString Period;            // lblPeriod
};

// Footer texts for the shown record range StartIndex .. StartIndex +
// LengthOfCampaign - 1. campaignItem is the selected item of the campaign
// box: 0 "all", k >= 1 campaign k. A range that does not lie inside the
// data shows "-" as its period instead of reading outside the records.
TMetaDataTexts BuildMetaDataTexts(const TMeasurementData& data, Integer startIndex, Integer lengthOfCampaign,
                                  int campaignItem);
TMetaDataTexts BuildMetaDataTexts(const TSharedData& sharedData, int campaignItem);

// "part 3" display text of a record's sample start: its time stamp minus its
// sample interval. "invalid" when the time stamp is no date.
std::string SampleStartText(const TCorvantilexBasicDataRecord& record, Byte style);
std::string SampleStartText(const TMeasurementRecord& record, Byte style);

// The calibration constants of the instrument that recorded the data set,
// as the message text; empty when the data set is not valid. selectedUnits
// 1 shows the sensitivities in US customary units.
QString CalibrationText(const TCorvantilexBasicData& data, Byte selectedUnits);
// Shows CalibrationText in an information box; nothing for invalid data.
void ShowInitParameter(const TCorvantilexBasicData& data, const TPhysicalUnits& actualUnits);
