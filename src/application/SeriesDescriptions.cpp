/*
 * Builds the texts the main window shows about a loaded data set: one series description per
 * measured quantity, the chart tab's footer texts for a record range, and the
 * calibration-constants message. BuildMetaList walks the quantity table and fills each record from
 * the quantity's catalogue texts and the data set's unit settings. BuildMetaDataTexts checks that
 * the record range lies inside the data before it reads the first and last records, and dates the
 * period from the first sample's start. CalibrationText decodes the calibration words by the
 * model's layout into optional constants, then writes one line per constant that got a value.
 */
#include "SeriesDescriptions.h"

#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"
#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"
#include "Prompts.h"
#include "SharedData.h"
#include "ShortStringCodec.h"
#include "Tovek_DeviceIdentification.h"

#include <optional>
#include <string>

namespace {

// A catalogue text, or empty where the quantity has none.
std::string Text(const char* source)
{
    // An empty source stays empty instead of going through the translation lookup.
    return source[0] == '\0' ? std::string() : TrU8(source);
}

// Whole minutes since 1899-12-30 back to a clock time, seconds as given.
TRealTime MinutesToRealTime(Int64 minutes, Word sec)
{
    // Only seconds 0 to 59 are added; anything larger counts as 0. Example: 100 minutes and 30 s
    // give 6,000,000 + 30,000 = 6,030,000 ms.
    const std::int64_t ms = minutes * 60000 + (sec < 60 ? std::int64_t(sec) * 1000 : 0);
    return DateTimeToRealTime(DateUtils::FromMilliseconds(ms));
}

std::string StartText(const TRealTime& stamp, Byte interval, Byte style)
{
    try {
        // The start is the stamp moved back by the interval in whole minutes, with its seconds
        // kept. For example, 10:15:20 with interval 15 gives 10:00:20. A stamp that is no date
        // raises EConvertError, which yields "invalid".
        return RealTimeToText(3, style, MinutesToRealTime(RealTimeToMinutes(stamp) - interval, stamp.Sec));
    } catch (const EConvertError&) {
        return "invalid";
    }
}

}  // namespace

TMetaList BuildMetaList(const TMeasurementData& data)
{
    // Value-initialised, so a slot that no quantity names keeps its default record.
    TMetaList list{};
    const TPhysicalUnits& u = data.RelatedUnitSettings;
    for (const TMeasuredQuantity& q : MeasuredQuantities()) {
        // The quantity's MetaIndex picks the slot, not its place in the table; two quantities with
        // one index would leave only the later one.
        TMetaRecord& r = list[std::size_t(q.MetaIndex)];
        // Only names flagged for translation go through the catalogue; the others are copied
        // unchanged.
        r.Name = q.NameTranslated ? Text(q.Name) : std::string(q.Name);
        r.PhysUnit = UnitText(q, u);
        r.AxisTitle = Text(q.AxisTitle);
        r.LegendTitle = Text(q.LegendTitle);
        r.AnnoTitle = Text(q.AnnoTitle);
        r.ValueSeries = q.ValueSeries;
        r.isValid = QuantityValid(q, data);
        r.Visible = q.Visible;
        r.VisibleInLegend = q.InLegend;
        r.VisibleInAnnotation = q.InAnnotation;
        r.ErrorBarsVisible = q.ErrorBars;
        r.IntegralVisible = q.Integral;
        r.SmoothedVisible = q.Smoothed;
        r.isRadonValue = q.RadonValue;
        r.isPaec = q.Paec;
        r.ValueFormatString = ValueFormatText(q, u);
        if (q.RadonValue) {
            // The three extra radon series are named after the value series.
            r.ErrorFormatString = " ± " + u.RadonErrorFormatString;
            r.ErrorSeries = r.ValueSeries + "Err";
            r.SmoothedSeries = r.ValueSeries + "Smoothed";
            r.IntegralSeries = r.ValueSeries + "Integral";
        }
    }
    return list;
}

std::string SampleStartText(const TCorvantilexBasicDataRecord& record, Byte style)
{
    return StartText(record.TimeStamp, record.SampleInterval, style);
}

std::string SampleStartText(const TMeasurementRecord& record, Byte style)
{
    return StartText(record.SampleTimeStamp, record.SampleInterval, style);
}

TMetaDataTexts BuildMetaDataTexts(const TMeasurementData& data, Integer startIndex, Integer lengthOfCampaign,
                                  int campaignItem)
{
    TMetaDataTexts t;
    const QString dash = QStringLiteral("-");
    // Only the four value texts get "-"; CommentMemo and both item captions stay empty, and Valid
    // stays false.
    if (!data.Valid) {
        t.DevNumber = dash;
        t.Period = dash;
        t.TotalRecords = dash;
        t.Comment = dash;
        return t;
    }
    t.Valid = true;
    t.DevNumber = Format(Tr("%s SN: %s"), {GetDeviceName(data.Header.DeviceFamily, data.Header.DeviceType),
                                           QString::number(data.Header.DeviceNumber)});
    t.Comment = ShortStringToQString(data.Comment);
    t.CommentMemo = t.Comment;

    const std::int64_t count = std::int64_t(data.Data.size());
    // Computed in 64 bits so that start plus length cannot overflow. With 10 records, start 8 and
    // length 2 end at 10 and lie inside; length 3 does not.
    const bool rangeInside =
        startIndex >= 0 && lengthOfCampaign > 0 && std::int64_t(startIndex) + lengthOfCampaign <= count;
    // The campaign's interval is the first record's; 0 when the range lies outside the data.
    const Byte m = rangeInside ? data.Data[std::size_t(startIndex)].SampleInterval : 0;

    if (campaignItem != 0) {
        t.TotalPeriodItem = Tr("Campaign Period:");
        t.TotalRecordsItem = Tr("Campaign Duration:");
        // For example, a campaign of 48 records at 60 minutes reads "48 × 60 min".
        t.TotalRecords = Format(Tr("%d × %d min"), {lengthOfCampaign, int(m)});
    } else {
        t.TotalPeriodItem = Tr("Total Period:");
        t.TotalRecordsItem = Tr("Total Records:");
        t.TotalRecords = QString::number(lengthOfCampaign);
    }

    if (rangeInside) {
        const TMeasurementRecord& first = data.Data[std::size_t(startIndex)];
        const TMeasurementRecord& last = data.Data[std::size_t(startIndex + lengthOfCampaign - 1)];
        // The period runs from the first record's sample start (stamp minus interval) to the last
        // record's stamp.
        t.Period = QString::fromStdString(SampleStartText(first, 2)) + QStringLiteral("/") +
                   QString::fromStdString(RealTimeToText(3, 2, last.SampleTimeStamp));
    } else {
        t.Period = dash;
    }
    return t;
}

TMetaDataTexts BuildMetaDataTexts(const TSharedData& sharedData, int campaignItem)
{
    return BuildMetaDataTexts(sharedData.MeasurementData(), sharedData.StartIndex(), sharedData.LengthOfCampaign(),
                              campaignItem);
}

QString CalibrationText(const TCorvantilexBasicData& data, Byte selectedUnits)
{
    if (!data.Valid) return {};
    const TInstrumentHeader& h = data.Header;
    const TCalibration& c = h.Calibration;
    // The array lets the chamber bits pick one of the six words by index.
    const Word uni[6] = {c.UniCon1, c.UniCon2, c.UniCon3, c.UniCon4, c.UniCon5, c.UniCon6};

    std::optional<double> slow, fast, thoron, progeny, tail216to218, tail214to216, tail212to214, tail212to216,
        ratio, k, k0, k1, k2;
    int chamber = -1;
    // Split a word into its two bytes: 0x0A05 gives low 5 and high 10.
    const auto low = [](Word w) { return double(w & 0xFF); };
    const auto high = [](Word w) { return double(w >> 8); };

    using K = TCalibrationLayout;
    switch (ModelCalibration(h.DeviceFamily, h.DeviceType)) {
    case K::WearixTwoWindow:
        // A zero word leaves the constant unset, so no line is shown for it. For example, UniCon1
        // = 20 gives 0.5.
        if (c.UniCon1 != 0) fast = 10.0 / c.UniCon1;
        if (c.UniCon2 != 0) slow = 10.0 / c.UniCon2;
        break;
    case K::WearixProgeny:
        progeny = c.UniCon1;
        break;
    case K::WearixSpillOver:
        fast = c.UniCon1 / 10.0;
        slow = c.UniCon2 / 10.0;
        tail214to216 = c.UniCon3;
        tail216to218 = c.UniCon4;
        thoron = c.UniCon5 / 10.0;
        break;
    case K::HumiditySensitivity:
        k = c.UniCon1 / 1000.0;
        k0 = c.UniCon2 / 1000.0;
        k1 = c.UniCon3 / 1000.0;
        k2 = c.UniCon4 / 1000.0;
        break;
    case K::PellixSpectrum:
        slow = c.UniCon1 / 1000.0;
        fast = c.UniCon2 / 1000.0;
        thoron = c.UniCon3 / 1000.0;
        tail214to216 = low(c.UniCon4);
        tail216to218 = high(c.UniCon4);
        tail212to214 = low(c.UniCon5) / 10.0;
        tail212to216 = high(c.UniCon5) / 10.0;
        ratio = c.UniCon6 / 100000.0;
        break;
    case K::ChamberSensitivity:
        // Set-up bits 5 and 6 give the chamber size 0 to 3. For example, setup 0x40 gives 2, so
        // UniCon3 and size "L" are used.
        chamber = (data.Setup.Setup >> 5) & 3;
        slow = uni[chamber] / 1000.0;
        break;
    case K::Sensitivity:
        slow = c.UniCon1 / 1000.0;
        break;
    case K::WearixProgenyTenths:  // the calibration text shows nothing of it
    case K::None:
        break;
    }

    // Any value other than 1 shows SI units.
    const bool us = selectedUnits == 1;
    const auto sensitivity = [us](double v) {
        // US sensitivities are the SI value times 2.22: 1.5 cpm/(kBq/m³) is shown as 3.33
        // cph/(pCi/L).
        return us ? FormatFixed(v * 2.22, 3, 1) + Tr(" cph/(pCi/L)")
                  : FormatFixed(v, 4, 2) + Tr(" cpm/(kBq/m³)");
    };

    QString text = Tr("Calibration constants for ") +
                   QString::fromStdString(GetDeviceDescription(h.DeviceFamily, h.DeviceType,
                                                               static_cast<Word>(h.DeviceNumber),
                                                               h.SoftwareVersion)) +
                   QLatin1Char('\n');
    // Each line starts with a newline, and the heading already ends with one, so a blank line
    // separates the heading from the first constant.
    const auto line = [&text](const QString& label, const QString& value) {
        text += QLatin1Char('\n') + label + value;
    };

    if (slow) {
        QString suffix;
        // The chamber index is set only for the chamber-sensitivity layout, so only that layout
        // appends a size.
        if (chamber >= 0) {
            const QString sizes[4] = {Tr("Chamber size \"S\""), Tr("Chamber size \"M\""), Tr("Chamber size \"L\""),
                                      Tr("Chamber size \"XL\"")};
            suffix = QStringLiteral("; ") + sizes[chamber];
        }
        line(Tr("Sensitivity (Slow): "), sensitivity(*slow) + suffix);
    }
    if (fast) line(Tr("Sensitivity (Fast): "), sensitivity(*fast));
    if (thoron) line(Tr("Sensitivity (Thoron): "), sensitivity(*thoron));
    if (progeny) line(Tr("Sensitivity (Progeny): "), FormatFixed(*progeny, 4, 2) + Tr(" min/L"));
    const QString percent = QStringLiteral(" %");
    if (tail216to218) line(Tr("Tailing Po-216 -> Po-218: "), FormatFixed(*tail216to218, 4, 2) + percent);
    if (tail214to216) line(Tr("Tailing Po-214 -> Po-216: "), FormatFixed(*tail214to216, 4, 2) + percent);
    // Older firmware leaves the Po-212 words undefined.
    if (h.SoftwareVersion >= 3) {
        if (tail212to214) line(Tr("Tailing Po-212 -> Po-214: "), FormatFixed(*tail212to214, 4, 2) + percent);
        if (tail212to216) line(Tr("Tailing Po-212 -> Po-216: "), FormatFixed(*tail212to216, 4, 2) + percent);
        if (ratio) line(Tr("Ratio Bi-212 / Po-212: "), FormatFixed(*ratio, 6, 4));
    }
    if (k) line(Tr("K (20°C/50%rH): "), FormatFixed(*k, 4, 2) + Tr(" cpm/(kBq/m³)"));
    if (k0) line(Tr("K0: "), FormatFixed(*k0, 4, 2) + Tr(" cpm/(kBq/m³)"));
    if (k1) line(Tr("K1: "), FormatFixed(*k1, 4, 2) + Tr(" g/m³"));
    if (k2) line(Tr("K2: "), FormatFixed(*k2, 4, 2) + Tr(" cpm/(kBq/m³)"));
    return text;
}

void ShowInitParameter(const TCorvantilexBasicData& data, const TPhysicalUnits& actualUnits)
{
    if (!data.Valid) return;
    // The unit choice comes from the current unit settings, not from the data set's own.
    GetPrompts().MessageDlg(CalibrationText(data, actualUnits.SelectedUnits), TMsgDlgType::mtInformation, mbOK);
}
