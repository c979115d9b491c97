#include "WearixPanelLogic.h"

#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"

#include <cmath>
#include <limits>

std::optional<double> WxParseDecimal(const QString& text)
{
    return ParsePlainDecimal(text, GetFormatSettings().DecimalSeparator);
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

QString FieldRangeProblem(const QString& field, long long minimum, long long maximum)
{
    return Format(Tr("%s: the value must be a whole number from %d to %d."), {field, minimum, maximum});
}

namespace {

bool TakeField(const QString& text, long long held, long long minimum, long long maximum, const QString& name,
               long long& value, QString& problem)
{
    // An edit still showing what the instrument holds passes it through,
    // even where it lies beyond what the user may type: refusing it would
    // block every other change, replacing it would change what nobody touched.
    if (text == QString::number(held)) {
        value = held;
        return true;
    }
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
    if (!TakeField(in.UserID, base.UserID, 0, 65535, Tr("User ID"), user, problem)) return false;
    if (!TakeField(in.AlarmLevel, base.AlarmLevel, wxAlarmLevelMin, in.AlarmLevelLimited ? wxAlarmLevelMax : 65535,
                   Tr("Alarm Level"), alarm, problem))
        return false;
    if (!TakeField(in.CountryCode, base.CountryCode, 0, 255, Tr("Country Code"), country, problem)) return false;
    if (!TakeField(in.RegionCode, base.RegionCode, 0, 255, Tr("Region Code"), region, problem)) return false;
    if (!TakeField(in.EntryCode, base.EntryCode, 0, 255, Tr("Entry Code"), entry, problem)) return false;
    if (!TakeField(in.SampleInterval, base.SampleInterval, wxMinSampleInterval, wxMaxSampleInterval,
                   Tr("Sampling Interval"), interval, problem))
        return false;
    out = base;
    out.UserID = Word(user);
    out.AlarmLevel = Word(alarm);
    out.CountryCode = Byte(country);
    out.RegionCode = Byte(region);
    out.EntryCode = Byte(entry);
    out.SampleInterval = Byte(interval);
    // Bits the panel has no control for go back as the instrument sent them.
    const Byte panelBits = wxSetupModeBit0 | wxSetupButtonLocked | wxSetupModeBit2 | wxSetupUsUnits;
    out.SetupByte = Byte((base.SetupByte & ~panelBits) | (in.Mode0Set ? wxSetupModeBit0 : 0) |
                         (in.ButtonLocked ? wxSetupButtonLocked : 0) | (in.Mode2Set ? wxSetupModeBit2 : 0) |
                         (in.UsUnits ? wxSetupUsUnits : 0));
    return true;
}

std::optional<int> AnalogTimerSeconds(const QString& text)
{
    // Zero would read the sensor without pause and keep the window from
    // answering; very long intervals would overflow the timer's milliseconds.
    const auto v = WholeNumberInRange(text, analogMinTimerSeconds, analogMaxTimerSeconds);
    if (!v) return std::nullopt;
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

double MaxDoseProductType1(Byte cal1, Byte cal2)
{
    // CAL3 = P x CAL1 / 100 and CAL4 = P x CAL2 / 100 with
    // P = g(EEC) x F x 16.66; a byte takes what rounds to at most 255, that
    // is below 255.5 (the half goes to the even 256).
    const int larger = cal1 > cal2 ? cal1 : cal2;
    if (larger == 0) return 0;
    const double limit = 255.5 * 100.0 / (DoseUnitFactor * larger);
    double shown = std::floor(limit * 100.0) / 100.0;
    if (shown >= limit) shown -= 0.01;
    return shown;
}

std::optional<double> DoseCoefficientOfText(const QString& text, const QStringList& suffixes)
{
    // The number is all of the text up to the unit: cutting it to a few
    // characters would take 12.3 for "12.34" and 1000 for "10000".
    QString number = text;
    for (const QString& suffix : suffixes) {
        if (!suffix.isEmpty() && text.endsWith(suffix)) {
            number = text.left(text.size() - suffix.size());
            break;
        }
    }
    return WxParseDecimal(number);
}
