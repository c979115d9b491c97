#include "WearixPanelLogic.h"

#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"

#include <cmath>
#include <limits>

std::optional<double> WxParseDecimal(const QString& text)
{
    QString t = text.trimmed();
    const QChar sep = GetFormatSettings().DecimalSeparator;
    if (sep != QLatin1Char('.')) t.replace(sep, QLatin1Char('.'));
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

TWearixPanelLayout WearixPanelLayout(Byte deviceType)
{
    TWearixPanelLayout l;
    l.Mode0Caption = Tr("Buzzer");
    l.Mode0Set = Tr("On");
    l.Mode0Clear = Tr("Off");
    l.Mode2Caption = Tr("Radon Mode");
    l.Mode2Set = Tr("Slow");
    l.Mode2Clear = Tr("Fast");
    using X = TWxSetupWindow;
    switch (ModelWxSetupWindow(deviceType)) {
    case X::Plain: break;
    case X::DoseMode:
        l.Mode2Caption = Tr("Dose Mode");
        l.Mode2Set = Tr("On");
        l.Mode2Clear = Tr("Off");
        break;
    case X::Pump:
        l.AlarmLevelEnabled = false;
        l.DoseButtonShown = false;
        l.Mode0Caption = Tr("Pump Mode");
        l.Mode0Set = Tr("Interval");
        l.Mode0Clear = Tr("Contineous");
        l.UsUnitsShown = false;
        break;
    case X::AnalogSensor:
        l.StartAndSwitchOffEnabled = false;
        l.AnalogSensorEnabled = true;
        l.UserIdEnabled = false;
        l.AlarmLevelEnabled = false;
        l.DoseButtonShown = false;
        l.Mode0Enabled = false;
        l.Mode1Enabled = false;
        l.UsUnitsShown = false;
        break;
    case X::None:
        // A dosimeter of a type this window does not know: its settings as
        // for the plain dosimeter, but no dose conversion, whose bytes mean
        // something else per type.
        l.DoseButtonShown = false;
        break;
    }
    return l;
}

std::optional<long long> WholeNumberInRange(const QString& text, long long minimum, long long maximum)
{
    const auto v = ParseWholeNumber(text);
    if (!v || *v < minimum || *v > maximum) return std::nullopt;
    return *v;
}

QString FieldRangeProblem(const QString& field, long long minimum, long long maximum)
{
    return Format(Tr("%s: the value must be a whole number from %d to %d."), {field, minimum, maximum});
}

namespace {

bool TakeField(const QString& text, long long minimum, long long maximum, const QString& name, long long& value,
               QString& problem)
{
    // Anything but a whole number in the field's range is refused, an empty
    // edit included: a default in its place (or a number cut to the field's
    // width) would reach the instrument as a value the user never saw.
    const auto v = WholeNumberInRange(text, minimum, maximum);
    if (!v) {
        problem = FieldRangeProblem(name, minimum, maximum);
        return false;
    }
    value = *v;
    return true;
}

}  // namespace

bool WearixSetupFromInput(const TWearixSetupInput& in, const TWxSetupValues& base, TWxSetupValues& out,
                          QString& problem)
{
    long long user, alarm, country, region, entry, interval;
    if (!TakeField(in.UserID, 0, 65535, Tr("User ID"), user, problem)) return false;
    if (!TakeField(in.AlarmLevel, wxAlarmLevelMin, in.AlarmLevelLimited ? wxAlarmLevelMax : 65535, Tr("Alarm Level"),
                   alarm, problem))
        return false;
    if (!TakeField(in.CountryCode, 0, 255, Tr("Country Code"), country, problem)) return false;
    if (!TakeField(in.RegionCode, 0, 255, Tr("Region Code"), region, problem)) return false;
    if (!TakeField(in.EntryCode, 0, 255, Tr("Entry Code"), entry, problem)) return false;
    if (!TakeField(in.SampleInterval, wxMinSampleInterval, wxMaxSampleInterval, Tr("Sampling Interval"), interval,
                   problem))
        return false;
    out = base;
    out.UserID = Word(user);
    out.AlarmLevel = Word(alarm);
    out.CountryCode = Byte(country);
    out.RegionCode = Byte(region);
    out.EntryCode = Byte(entry);
    out.SampleInterval = Byte(interval);
    out.SetupByte = Byte((in.Mode0Set ? wxSetupModeBit0 : 0) | (in.ButtonLocked ? wxSetupButtonLocked : 0) |
                         (in.Mode2Set ? wxSetupModeBit2 : 0) | (in.UsUnits ? wxSetupUsUnits : 0));
    return true;
}

int AnalogTimerSeconds(const QString& text, int defaultSeconds)
{
    const auto v = ParseWholeNumber(text);
    // Zero would read the sensor without pause and keep the window from
    // answering; very long intervals would overflow the timer's milliseconds.
    if (!v || *v < 1 || *v > 86400) return defaultSeconds;
    return int(*v);
}

QString AnalogConcentrationText(Integer value, Byte errorPercent)
{
    if (value == -1) return Tr("no value");
    return QString::number(value) + QStringLiteral(" Bq/m³ ±") + QString::number(errorPercent) +
           QStringLiteral("%");
}

QString AnalogTemperatureText(double celsius)
{
    if (!(celsius < 1000)) return Tr("no value");
    // Shown in a label of its own: no padding to a fixed width.
    return QStringLiteral("%1°C").arg(celsius, 0, 'f', 1);
}

QString AnalogHumidityText(double percent)
{
    if (!(percent < 1000)) return Tr("no value");
    return QStringLiteral("%1%").arg(percent, 0, 'f', 0);
}

bool AnalogOutputValid(Word value) { return value <= 1022; }

QString AnalogOutputMvText(Word value)
{
    if (!AnalogOutputValid(value)) return Tr("not valid");
    return QString::number(value) + QStringLiteral(" mV");
}

QString AnalogOutputMaText(Word value)
{
    if (!AnalogOutputValid(value)) return Tr("not valid");
    return QStringLiteral("%1 mA").arg(value * 0.02, 0, 'f', 2);
}

std::optional<double> EquilibriumFactorFromCal(Byte cal1, Byte cal3)
{
    if (cal1 == 0) return std::nullopt;
    return ((10.0 / cal1) * (cal3 * 10.0) / DoseUnitFactor) / DefaultGEEC;
}

std::optional<Byte> CalibrationByte(double value)
{
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::nearbyint(value);
    if (r < 0 || r > 255) return std::nullopt;
    return Byte(r);
}

int ApplyDoseCoefficientType1(TWxInitValues& iv, double gEEC, double equilibriumFactor)
{
    if (iv.CAL1 == 0 || iv.CAL2 == 0) return 258;
    const double p = gEEC * equilibriumFactor * DoseUnitFactor;
    const auto cal3 = CalibrationByte(p / (10.0 / iv.CAL1) / 10.0);
    const auto cal4 = CalibrationByte(p / (10.0 / iv.CAL2) / 10.0);
    if (!cal3 || !cal4) return wxTxOutOfRange;
    iv.CAL3 = *cal3;
    iv.CAL4 = *cal4;
    return 0;
}

int ApplyDoseCoefficientType2(TWxInitValues& iv, double gPot)
{
    const auto cal2 = CalibrationByte(gPot * 10.0);
    if (!cal2) return wxTxOutOfRange;
    iv.CAL2 = *cal2;
    return 0;
}
