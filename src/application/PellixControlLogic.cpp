/*
 * Pure logic behind the Pellix set-up window: which tree nodes, buttons and groups a model's
 * window shows, the packing of the setup word, the parsing and formatting of alarm levels, sample
 * intervals, bus addresses and ports, and the texts for recent values, battery voltage and the
 * clock wait. Models are looked up through ModelPlxSetup with the type clamped to a byte. The
 * layout chosen here also decides the bus address range. TAlarmLevelEdit keeps the exact level
 * beside the shown text, so switching units back and forth does not drift through rounding.
 */
#include "PellixControlLogic.h"

#include "CorvantilexTimeConversions.h"
#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"

#include <QJsonArray>
#include <algorithm>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

void Disable(TPlxWindowLayout& l, std::initializer_list<TCategory> nodes)
{
    // NodeEnabled is indexed by the category's enum value, so the enum order must match the array.
    for (TCategory c : nodes) l.NodeEnabled[static_cast<int>(c)] = false;
}

void HideStartStop(TPlxWindowLayout& l)
{
    l.StartVisible = false;
    l.StopVisible = false;
}

void HideIntervalButtons(TPlxWindowLayout& l)
{
    l.OneHourVisible = false;
    l.ThreeHourVisible = false;
}

// A type beyond a byte is no model.
Byte ModelType(Integer type)
{
    // Any type outside 0..255 maps to 0, e.g. 300 gives 0.
    return type >= 0 && type <= 255 ? static_cast<Byte>(type) : 0;
}

const TPlxSetupInfo& SetupOf(Integer type)
{
    return ModelPlxSetup(ModelType(type));
}

}  // namespace

// Starts with every node enabled and the remaining fields at TPlxWindowLayout's defaults; each
// setup window kind then switches off what its models lack, and None keeps everything. sw is
// compared with version thresholds: a PellixPlus with sw 8 loses the Alarms node (8 < 10) but does
// not have Recent hidden (8 >= 6).
TPlxWindowLayout PlxWindowLayout(Integer type, Byte sw, Word setupWord)
{
    using C = TCategory;
    using W = TPlxSetupWindow;
    TPlxWindowLayout l;
    l.NodeEnabled.fill(true);
    switch (SetupOf(type).Window) {
    case W::Pellix1:
        Disable(l, {C::Info, C::Alarms, C::Units, C::Pump, C::Radon, C::Lucas, C::WiFi, C::Modbus});
        HideStartStop(l);
        l.IntervalGroupVisible = false;
        break;
    case W::Pellix:
        Disable(l, {C::Alarms, C::Units, C::Pump, C::Radon, C::Lucas, C::WiFi, C::Modbus});
        HideStartStop(l);
        l.RecentVisible = false;
        l.IntervalGroupVisible = false;
        break;
    case W::PellixPlus:
        Disable(l, {C::Pump, C::Radon, C::Lucas, C::WiFi, C::Modbus});
        if (sw < 10) Disable(l, {C::Alarms});
        HideStartStop(l);
        l.BuzzerVisible = false;
        HideIntervalButtons(l);
        if (sw < 6) l.RecentVisible = false;
        l.IntervalBySetupValues = true;
        break;
    case W::Qtx:
        Disable(l, {C::Lucas, C::WiFi});
        // The Modbus node and page go only when the setup word's Modbus bit (0x80) is clear and
        // the software is 20 or newer. With setupWord 0x10, sw 21 drops them; sw 19 keeps them.
        if ((setupWord & 0x80) == 0 && sw >= 20) {
            Disable(l, {C::Modbus});
            l.ModbusPageEnabled = false;
        }
        HideIntervalButtons(l);
        l.BaudGroupVisible = false;
        if (sw < 7) l.RecentVisible = false;
        l.BusInSoftwareVersion = true;
        break;
    case W::Pmt:
        Disable(l, {C::Alarms, C::Pump, C::Radon, C::WiFi, C::Modbus});
        HideStartStop(l);
        HideIntervalButtons(l);
        l.RecentVisible = false;
        break;
    case W::Thoron:
        Disable(l, {C::Pump, C::Lucas, C::WiFi, C::Modbus});
        HideIntervalButtons(l);
        if (sw < 9) l.RecentVisible = false;
        break;
    case W::Home:
        Disable(l, {C::Intervals, C::Alarms, C::Pump, C::Radon, C::Lucas, C::WiFi, C::Modbus});
        HideStartStop(l);
        l.BatteryVisible = false;
        break;
    case W::Pro:
        Disable(l, {C::Pump, C::Radon, C::Lucas, C::WiFi, C::Modbus});
        HideStartStop(l);
        l.BuzzerVisible = false;
        HideIntervalButtons(l);
        break;
    case W::Quillon:
        Disable(l, {C::Lock, C::Pump, C::Radon, C::Lucas});
        HideStartStop(l);
        l.BuzzerVisible = false;
        HideIntervalButtons(l);
        l.BaudGroupVisible = true;
        l.BusFromUniCon4 = true;
        break;
    case W::Vantor:
        Disable(l, {C::Pump, C::Radon, C::Lucas, C::Modbus});
        HideStartStop(l);
        l.BuzzerVisible = false;
        HideIntervalButtons(l);
        break;
    case W::Orbis:
        Disable(l, {C::Lock, C::Pump, C::Radon, C::Lucas, C::WiFi, C::Modbus});
        HideStartStop(l);
        l.BuzzerVisible = false;
        HideIntervalButtons(l);
        break;
    case W::None:
        break;
    }
    return l;
}

// Bits 0-1 buzzer, 2 fast radon, 3 interval pump, 4 US units, 5-6 Lucas size, 7 Modbus; the upper
// byte is ignored.
TPlxSetupChoice DecodeSetupWord(Word w)
{
    TPlxSetupChoice c;
    c.Buzzer = w & 0x03;
    c.FastRadon = (w & 0x04) != 0;
    c.IntervalPump = (w & 0x08) != 0;
    c.UsUnits = (w & 0x10) != 0;
    c.LucasSize = (w >> 5) & 0x03;
    c.Modbus = (w & 0x80) != 0;
    return c;
}

Word EncodeSetupWord(const TPlxSetupChoice& c)
{
    // Masking keeps an out-of-range Buzzer or LucasSize from spilling into the neighbouring bits.
    // Example: Buzzer 2, UsUnits and LucasSize 1 give 2+16+32 = 50. The upper byte always comes
    // out 0.
    unsigned w = static_cast<unsigned>(c.Buzzer) & 0x03u;
    if (c.FastRadon) w += 4;
    if (c.IntervalPump) w += 8;
    if (c.UsUnits) w += 16;
    w += (static_cast<unsigned>(c.LucasSize) & 0x03u) * 32;
    if (c.Modbus) w += 128;
    return static_cast<Word>(w);
}

std::optional<double> ParsePointNumber(const QString& text)
{
    // The C locale makes '.' the decimal point whatever the user's locale. Group separators such
    // as "1,000" are rejected, and so are infinities and NaN.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

namespace {
QString OneDecimal(double v)
{
    // Round the decimal once, halves to even, so 5.45 does not depend on
    // the binary image of the product.
    const double r = std::nearbyint(v * 10.0) / 10.0;
    // Mapping r == 0 to 0.0 turns a rounded -0.0 into "0.0" rather than "-0.0".
    return QString::number(r == 0 ? 0.0 : r, 'f', 1);
}
}  // namespace

QString AlarmLevelText(Integer level, bool usUnits)
{
    // US units show the level scaled by plxPciPerBq with one decimal; otherwise the whole number
    // is shown as is.
    if (usUnits) return OneDecimal(level * plxPciPerBq);
    return QString::number(level);
}

std::optional<Integer> AlarmLevelFromText(const QString& text, bool usUnits)
{
    double level = 0;
    if (usUnits) {
        const auto v = ParsePlainDecimal(text, QLatin1Char('.'));
        // Below 0 even where the level would round to 0.
        if (!v || *v < 0) return std::nullopt;
        // The pCi/L text is turned back into a whole level by dividing and rounding; the check
        // below rejects results beyond Integer's range.
        level = std::nearbyint(*v / plxPciPerBq);
    } else {
        const auto v = ParseWholeNumber(text);
        if (!v) return std::nullopt;
        level = static_cast<double>(*v);
    }
    // A negative level would sound the alarm at any concentration.
    if (!std::isfinite(level) || level < 0 || level > std::numeric_limits<Integer>::max()) return std::nullopt;
    return static_cast<Integer>(level);
}

// Remembers the exact level and the text shown, so that text that still counts as Untouched yields
// the exact level rather than a re-parse of the rounded text.
QString TAlarmLevelEdit::Show(Integer level, bool usUnits)
{
    fUsUnits = usUnits;
    fExact = level;
    fShown = AlarmLevelText(level, usUnits);
    return fShown;
}

// Same units return the text unchanged. Otherwise the level comes from the remembered value or
// from parsing in the old units, then it is shown in the new units. If the text cannot be read,
// the units still switch and the exact level is dropped, so Level later parses the kept text in
// the new units.
QString TAlarmLevelEdit::SwitchUnits(const QString& typed, bool toUsUnits)
{
    if (toUsUnits == fUsUnits) return typed;
    const auto level = Untouched(typed) ? fExact : AlarmLevelFromText(typed, fUsUnits);
    fUsUnits = toUsUnits;
    if (!level) {
        // Kept for the user to mend; no default stands in for it.
        fExact.reset();
        return typed;
    }
    fExact = *level;
    fShown = AlarmLevelText(*fExact, toUsUnits);
    return fShown;
}

std::optional<Integer> TAlarmLevelEdit::Level(const QString& typed) const
{
    if (Untouched(typed)) return fExact;
    return AlarmLevelFromText(typed, fUsUnits);
}

QString MaxAlarmLevelText(bool usUnits)
{
    const Integer top = std::numeric_limits<Integer>::max();
    if (!usUnits) return QString::number(top);
    // The largest one-decimal text whose level still fits.
    double us = std::floor(top * plxPciPerBq * 10.0) / 10.0;
    while (!AlarmLevelFromText(QString::number(us, 'f', 1), true)) us -= 0.1;
    return QString::number(us, 'f', 1);
}

std::optional<Byte> SampleIntervalFromText(const QString& text)
{
    // The bounds come from plxMinSampleInterval and plxMaxSampleInterval; text outside them, or
    // text that is not a whole number, gives no value.
    const auto v = WholeNumberInRange(text, plxMinSampleInterval, plxMaxSampleInterval);
    if (!v) return std::nullopt;
    return static_cast<Byte>(*v);
}

int Utf8Length(const QString& text) { return int(text.toUtf8().size()); }

TBusAddressRange BusAddressRange(const TPlxWindowLayout& layout, Byte softwareVersion)
{
    TBusAddressRange r;
    // Only layouts with BusInSoftwareVersion (set for Qtx) limit the range; the others keep
    // TBusAddressRange's defaults.
    if (!layout.BusInSoftwareVersion) return r;
    r.Limited = true;
    // Software below plxCalibrationVersion caps the address just below it; newer software starts
    // the range at it.
    if (softwareVersion < plxCalibrationVersion) r.Max = plxCalibrationVersion - 1;
    else r.Min = plxCalibrationVersion;
    return r;
}

std::optional<Byte> BusAddressFromText(const QString& text, const TBusAddressRange& range)
{
    const auto v = WholeNumberInRange(text, range.Min, range.Max);
    if (!v) return std::nullopt;
    return static_cast<Byte>(*v);
}

std::optional<Word> ParsePort(const QString& text)
{
    const auto v = WholeNumberInRange(text, 0, 65535);
    if (!v) return std::nullopt;
    return static_cast<Word>(*v);
}

QString PlxRecentValuesText(Integer type, Word setupWord, const TPlxRecentValues& r)
{
    // Units follow the setup word's US-units bit (0x10), not the program's settings. Lines end in
    // a bare carriage return.
    const bool us = (setupWord & 0x10) != 0;
    const QString conc = us ? Tr("pCi/L") : Tr("Bq/m³");
    const QString temp = us ? Tr("°F") : Tr("°C");
    const QString pres = us ? Tr("inHg") : Tr("hPa");
    const QString cr = QStringLiteral("\r");
    auto concLine = [&](const QString& label, float value, Byte error) {
        return label + FormatFixed(value, 8, 0) + QLatin1Char(' ') + conc + QStringLiteral(" +/-") +
               QString::number(error) + QStringLiteral(" %") + cr;
    };
    QString s;
    s += Tr("Interval: ") + QString::number(r.SampleInterval) + Tr(" min") + cr;
    s += Tr("Time stamp: ") + QString::fromStdString(RealTimeToText(3, 2, r.TimeStamp)) + cr;
    s += concLine(Tr("Radon: "), r.Radon, r.RadonError);
    const TPlxSetupInfo& model = SetupOf(type);
    // The second concentration line carries the model's average value, labelled either as radon
    // average or as thoron, and is left out for other models.
    if (model.RecentAverage == TPlxRecentAverage::Radon)
        s += concLine(Tr("Radon Avg.: "), r.RadonAverage, r.RadonAverageError);
    else if (model.RecentAverage == TPlxRecentAverage::Thoron)
        s += concLine(Tr("Thoron: "), r.RadonAverage, r.RadonAverageError);
    s += Tr("Temperature: ") + FormatFixed(r.Temperature, 3, 0) + QLatin1Char(' ') + temp + cr;
    s += Tr("rel. Humidity: ") + FormatFixed(r.Humidity, 3, 0) + QStringLiteral(" %rH") + cr;
    const TModelInfo* info = FindModel(PellixFamily, ModelType(type));
    // PresOrCO2 carries one value: pressure when the model reports pressure, otherwise CO2 for
    // models flagged CO2, and no line otherwise.
    if (model.RecentPressure)
        s += Tr("bar. Pressure: ") + FormatFixed(r.PresOrCO2, 4, 1) + QLatin1Char(' ') + pres + cr;
    else if (info && info->CO2)
        s += Tr("CO2: ") + FormatFixed(r.PresOrCO2, 4, 0) + QLatin1Char(' ') + Tr("ppm") + cr;
    s += Tr("Tilt: ") + QString::number(r.Tilts) + cr;
    return s;
}

QString PlxBatteryText(Real volts)
{
    return Tr("Battery voltage per cell: ") + FormatFixed(volts, 5, 2) + QLatin1Char(' ') + Tr("V");
}

QString JsonTextValue(const QString& jsonText)
{
    const QString t = jsonText.trimmed();
    // Only a quoted JSON string is decoded; any other text, or text that fails to parse, is
    // returned unchanged.
    if (t.size() < 2 || !t.startsWith(QLatin1Char('"')) || !t.endsWith(QLatin1Char('"'))) return jsonText;
    // Wrapping the text in brackets gives fromJson a top-level array it accepts, with the string
    // as its single element.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + t.toUtf8() + QByteArray("]"));
    if (!doc.isArray() || doc.array().size() != 1 || !doc.array().at(0).isString()) return jsonText;
    return doc.array().at(0).toString();
}

double ClockWaitSeconds(const QString& waitText)
{
    const auto v = ParsePointNumber(JsonTextValue(waitText));
    // Unreadable or negative waits count as 0 seconds.
    if (!v || *v < 0) return 0;
    return *v;
}

int ClockTimerMs(const QString& waitText, const TPellixClockTimes& times)
{
    // The wait is capped at MaxWaitSeconds, and a negative cap counts as 0. Example: "\"12.5\""
    // with a cap of 10, 1000 ms per second and 500 extra ms gives 10 × 1000 + 500 = 10500.
    const double seconds = std::min(ClockWaitSeconds(waitText), double(std::max(0, times.MaxWaitSeconds)));
    return static_cast<int>(std::llround(seconds * times.MsPerWaitSecond)) + times.ExtraMs;
}
