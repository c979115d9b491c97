#pragma once
// Text export of an evaluated data set: tab-separated UTF-8 text with CR LF
// line ends that spreadsheets open: a header block, the period results of
// every measured quantity, the sum spectrum, then one line per record of
// the total's range.

#include "GlobalDefinitions.h"

#include <QChar>
#include <QObject>
#include <QString>
#include <string>

// Holds the unit's texts for the translation catalogue.
class TdmAsciiExport : public QObject {
    Q_OBJECT
public:
    explicit TdmAsciiExport(QObject* parent = nullptr);
    ~TdmAsciiExport() override;
};

// Writes the export of MeasurementData to FileName. TotalIntegral is the
// last element of the integral data set (the total over all periods).
// SourceFileName names the data file the data came from (empty when not
// yet saved); Comment is the user's comment.
//
// An invalid data set writes nothing and returns false silently. The file
// is written through a temporary file: when it cannot be created or
// written, the user is told through Prompts, an existing file of that name
// is left as it was, no partial file remains, and false is returned.
bool WriteAsciiExport(const QString& FileName, const QString& SourceFileName, const QString& Comment,
                      const TIntegralData& TotalIntegral, const TMeasurementData& MeasurementData);

// The export's number cells: "fixed (precision, digits)": the value rounded
// to `precision` significant digits and written with `digits` decimals
// (missing decimals as zeros), no thousands separators; exponent notation
// when the integer part needs more than `precision` digits. Appends to out.
// The separator is written as UTF-8.
void AppendFixed(std::string& out, double value, int precision, int digits, QChar decimalSeparator);
std::string AsciiFixed(double value, int precision, int digits, QChar decimalSeparator = QLatin1Char('.'));

// The record time cell: the clock time as "yyyy-mm-dd hh:nn:ss" (seconds
// are not part of the converted time), "invalid" for impossible fields.
// The year after currentYear is the last plausible one (an instrument
// clock ahead across New Year).
std::string AsciiTimeText(const TRealTime& time, int currentYear);
