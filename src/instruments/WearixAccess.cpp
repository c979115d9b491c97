/*
 * Carries out the Wearix command set as chains of single-frame commands. A routine builds its
 * request bytes with Args. Exchange sends them through WearixTransfer, turns the status byte into
 * a result code by a StatusRule, refuses a reply too short for the expected data and only then
 * hands the frame to a Reply. A routine returns at the first nonzero result, and fields set by
 * earlier commands stay set. The device type and software version read by WearixReadInitValues
 * decide, through the model table, which optional commands are sent and in which layout.
 */
#include "WearixAccess.h"

#include "ByteIO.h"
#include "ModelTable.h"
#include "DateUtils.h"
#include "Format.h"

#include <bit>
#include <initializer_list>

namespace {

// How a command's status byte turns into a result.
enum class StatusRule {
    Plain,    // 0 ok, 1 refused in the present state, else unexpected
    Stop,     // as Plain, and 5: post-exposure analysis running
    Reading,  // analog readings: 1 and 2 refused
    Output,   // analog outputs: 0 and 1 ok, 2 refused
};

// Example: status 5 gives wxPostExposureAnalysis under Stop but wxUnexpectedResponse under Plain.
// Status 1 is success under Output but a refusal under every other rule.
int MapStatus(Byte status, StatusRule rule)
{
    switch (rule) {
    case StatusRule::Plain:
        if (status == 0) return 0;
        return status == 1 ? wxInvalidOperation : wxUnexpectedResponse;
    case StatusRule::Stop:
        if (status == 0) return 0;
        if (status == 1) return wxInvalidOperation;
        return status == 5 ? wxPostExposureAnalysis : wxUnexpectedResponse;
    case StatusRule::Reading:
        if (status == 0) return 0;
        return (status == 1 || status == 2) ? wxInvalidOperation : wxUnexpectedResponse;
    case StatusRule::Output:
        if (status == 0 || status == 1) return 0;
        return status == 2 ? wxInvalidOperation : wxUnexpectedResponse;
    }
    return wxUnexpectedResponse;
}

// The data bytes of a reply (the bytes after the status byte).
class Reply {
public:
    void Set(const TWearixFrame& f) { m_frame = f; }
    // Data index i is payload index i + 1, past the status byte; e.g. U16(2) reads payload bytes 3
    // and 4.
    Byte U8(int i) const { return m_frame.Payload[std::size_t(i + 1)]; }
    Word U16(int i) const { return Word(ReadUIntAt(m_frame.Payload, i + 1, 2)); }
    std::uint32_t U32(int i) const { return ReadUIntAt(m_frame.Payload, i + 1, 4); }
    float F32(int i) const { return std::bit_cast<float>(U32(i)); }

private:
    TWearixFrame m_frame{};
};

// Request payload after the command byte.
class Args {
public:
    Args() = default;
    Args(std::initializer_list<Byte> bytes)
    {
        for (Byte b : bytes) Add(b);
    }
    Args& Add(Byte b)
    {
        m_bytes[std::size_t(m_len++)] = b;
        return *this;
    }
    // Low byte first: 0x1234 is added as 34, then 12.
    Args& Add16(Word w) { return Add(Byte(w & 0xFF)).Add(Byte(w >> 8)); }
    Args& AddF32(float f)
    {
        const std::uint32_t u = std::bit_cast<std::uint32_t>(f);
        // The float's bit pattern goes out as four bytes, least significant byte first.
        return Add(Byte(u)).Add(Byte(u >> 8)).Add(Byte(u >> 16)).Add(Byte(u >> 24));
    }
    int Length() const { return m_len; }
    Byte At(int i) const { return m_bytes[std::size_t(i)]; }

private:
    // One byte shorter than a payload because the command byte takes payload index 0.
    std::array<Byte, WearixMaxPayload - 1> m_bytes{};
    int m_len = 0;
};

// One single-frame command: a fresh request and frame buffer, one reply
// frame, the status byte mapped, and a reply too short for its data refused
// instead of decoded from stale bytes.
int Exchange(TInstrumentLink& link, Byte command, const Args& args, int replyDataBytes, StatusRule rule,
             Reply* reply = nullptr)
{
    TWearixRequest request;
    request.Flag = 1;
    request.Payload[0] = command;
    // Arguments follow the command byte, and TxLen counts the command byte too, so three arguments
    // give TxLen 4.
    for (int i = 0; i < args.Length(); ++i) request.Payload[std::size_t(i + 1)] = args.At(i);
    request.TxLen = Byte(args.Length() + 1);

    TWearixFrameBuffer frames;
    const int result = WearixTransfer(link, request, 1, frames, WearixEndOfStream);
    if (result != 0) return result;
    if (frames.FrameCount < 1) return wxUnexpectedResponse;
    const TWearixFrame& frame = frames.Frame(1);
    // The status is judged before the length, so a refusal that carries no data bytes still
    // reports the refusal, not a short reply.
    const int status = MapStatus(frame.Payload[0], rule);
    if (status != 0) return status;
    // Example: 'Q' expects 6 data bytes, so a frame shorter than 7 bytes (status plus data) is
    // rejected before any field is decoded.
    if (frame.Length < 1 + replyDataBytes) return wxUnexpectedResponse;
    // The caller's Reply is overwritten only after every check has passed; on failure it keeps the
    // previous command's frame.
    if (reply) reply->Set(frame);
    return 0;
}

// The set-up carries the breathing rate and the E50 values.
bool HasExposureSetup(const TWxInitValues& iv)
{
    // A threshold of 0 means the type never has these settings. Otherwise, with a threshold of 10,
    // version 10 and above qualify and version 9 does not.
    const Byte from = ModelWxProtocol(iv.DeviceType).ExposureSetupFrom;
    return from != 0 && iv.SoftwareVersion >= from;
}

void SetDefaultSetupValues(TWxSetupValues& s)
{
    // Only these three fields get defaults; all other fields keep what they held.
    s.BreathingRate = WearixDefaultBreathingRate;
    s.AlphaE50 = WearixDefaultAlphaE50;
    s.BetaE50 = WearixDefaultBetaE50;
}

// The settings every type has; each part is stored as soon as it arrived.
int ReadCommonSetup(TInstrumentLink& link, TWxSetupValues& s)
{
    Reply rep;
    int r = Exchange(link, 'Q', {}, 6, StatusRule::Plain, &rep);
    if (r != 0) return r;
    s.UserID = rep.U16(0);
    s.AlarmLevel = rep.U16(2);
    s.BreathingRate = rep.U16(4);
    r = Exchange(link, 'P', {}, 3, StatusRule::Plain, &rep);
    if (r != 0) return r;
    s.CountryCode = rep.U8(0);
    s.RegionCode = rep.U8(1);
    s.EntryCode = rep.U8(2);
    r = Exchange(link, 'S', {}, 2, StatusRule::Plain, &rep);
    if (r != 0) return r;
    s.SetupByte = rep.U8(0);
    s.SampleInterval = rep.U8(1);
    return 0;
}

}  // namespace

// Integer division lets the last thousand through: 32,767,999 passes (32767 thousands) and
// 32,768,000 does not.
bool AnalogValueEncodable(Integer value) { return value >= 0 && value / 1000 <= 0x7FFF; }

Word EncodeAnalogValue(Integer value)
{
    // Values below 0x8000 travel exactly. Larger ones lose their last three digits: 40,500 becomes
    // 0x8000 | 40 = 0x8028, which decodes to 40,000.
    if (value < 0x8000) return Word(value);
    return Word(0x8000 | (value / 1000));
}

Integer DecodeAnalogValue(Word word)
{
    const Integer v = word & 0x7FFF;
    return (word & 0x8000) ? v * 1000 : v;
}

// 255 skips the linear conversion; raw 0 gives about -25.8.
double DecodeAnalogHumidity(Byte raw) { return raw == 255 ? AnalogNoReading : raw * 0.493358634 - 25.80645161; }

double DecodeAnalogTemperature(Byte raw) { return raw == 255 ? AnalogNoReading : raw * 0.470588235; }

int WearixRecordSize(Byte deviceType, Byte softwareVersion)
{
    return ModelWxRecordLength(deviceType, softwareVersion);
}

int WearixSetClock(TInstrumentLink& Link, std::string& Text)
{
    // The text shows the moment that was sent.
    const TDateTime now = Link.Now();
    const FormatSettings& fs = GetFormatSettings();
    const std::string text =
        (FormatDateTime(fs.ShortDateFormat, now) + QStringLiteral(" ") + FormatDateTime(fs.LongTimeFormat, now))
            .toStdString();
    int year, month, day, hour, min, sec, msec;
    // The same moment fills Text and is split into the bytes sent, so the text shows exactly what
    // the instrument received; the year is not part of the request.
    DateUtils::DecodeDateTime(now, year, month, day, hour, min, sec, msec);
    const int r = Exchange(Link, '0', {Byte(sec), Byte(min), Byte(hour), Byte(day), Byte(month)}, 0, StatusRule::Plain);
    if (r == 0)
        Text = text;
    else if (r == wxInvalidOperation || r == wxUnexpectedResponse)
        Text.clear();  // the instrument answered and refused: nothing was set
    // A transport failure leaves the caller's text as it was.
    return r;
}

int WearixChangeDoseConversion(TInstrumentLink& Link, const TWxInitValues& InitValues)
{
    // Command 19 is a number, not a character; it carries CAL1 to CAL4 in that order.
    int r =
        Exchange(Link, 19, {InitValues.CAL1, InitValues.CAL2, InitValues.CAL3, InitValues.CAL4}, 0, StatusRule::Plain);
    if (r != 0) return r;
    // Sent only after 19 succeeded and when the model table says the type writes CAL5 and CAL6;
    // otherwise r stays 0.
    if (ModelWxProtocol(InitValues.DeviceType).WritesCal56)
        r = Exchange(Link, 20, {InitValues.CAL5, InitValues.CAL6}, 0, StatusRule::Plain);
    return r;
}

int WearixReadInitValues(TInstrumentLink& Link, TWxInitValues& InitValues)
{
    Reply rep;
    // '@' comes first because its device type decides below whether 'D' is requested.
    int r = Exchange(Link, '@', {}, 4, StatusRule::Plain, &rep);
    if (r != 0) return r;
    InitValues.DeviceType = rep.U8(0);
    InitValues.SoftwareVersion = rep.U8(1);
    InitValues.DeviceNumber = rep.U16(2);

    // Limits travel one below the channel number the program counts with.
    r = Exchange(Link, 'A', {}, 7, StatusRule::Plain, &rep);
    if (r != 0) return r;
    InitValues.Offset = rep.U8(0);
    for (int roi = 0; roi < 3; ++roi) {
        // Example: a raw lower limit of 9 is stored as 10. After the offset byte, the bytes
        // alternate between lower and upper limit for ROIs 0 to 2.
        InitValues.ROILimits[std::size_t(roi)].LowerLimit = Byte(rep.U8(1 + 2 * roi) + 1);
        InitValues.ROILimits[std::size_t(roi)].UpperLimit = Byte(rep.U8(2 + 2 * roi) + 1);
    }

    r = Exchange(Link, 'B', {}, 6, StatusRule::Plain, &rep);
    if (r != 0) return r;
    for (int roi = 3; roi < 5; ++roi) {
        // 'B' has no offset byte, so ROIs 3 and 4 start at data index 0. The beta limits follow at
        // indices 4 and 5, also raised by one.
        InitValues.ROILimits[std::size_t(roi)].LowerLimit = Byte(rep.U8(2 * (roi - 3)) + 1);
        InitValues.ROILimits[std::size_t(roi)].UpperLimit = Byte(rep.U8(2 * (roi - 3) + 1) + 1);
    }
    InitValues.BetaLowerLimit = Byte(rep.U8(4) + 1);
    InitValues.BetaUpperLimit = Byte(rep.U8(5) + 1);

    r = Exchange(Link, 'C', {}, 4, StatusRule::Plain, &rep);
    if (r != 0) return r;
    InitValues.CAL1 = rep.U8(0);
    InitValues.CAL2 = rep.U8(1);
    InitValues.CAL3 = rep.U8(2);
    InitValues.CAL4 = rep.U8(3);

    // Without 'D', CAL5 and CAL6 keep whatever the caller's record held.
    if (ModelWxProtocol(InitValues.DeviceType).ReadsCal56) {
        r = Exchange(Link, 'D', {}, 2, StatusRule::Plain, &rep);
        if (r != 0) return r;
        InitValues.CAL5 = rep.U8(0);
        InitValues.CAL6 = rep.U8(1);
    }
    return 0;
}

int WearixReadSetup(TInstrumentLink& Link, TWxSetupValues& SetupValues)
{
    TWxInitValues iv;
    const int r = WearixReadInitValues(Link, iv);
    if (r != 0) {
        // On failure, only the breathing rate and E50 defaults are written; the other setup fields
        // stay untouched.
        SetDefaultSetupValues(SetupValues);
        return r;
    }
    return WearixReadSetup(Link, iv, SetupValues);
}

int WearixReadSetup(TInstrumentLink& Link, const TWxInitValues& InitValues, TWxSetupValues& SetupValues)
{
    int r = ReadCommonSetup(Link, SetupValues);
    // Both a failed common read and a type without exposure settings end here. In the second case
    // r is 0, and the BreathingRate just read by 'Q' is replaced by the default.
    if (r != 0 || !HasExposureSetup(InitValues)) {
        SetDefaultSetupValues(SetupValues);
        return r;
    }

    Reply rep;
    r = Exchange(Link, 'q', {}, 5, StatusRule::Plain, &rep);
    if (r != 0) return r;
    SetupValues.AlphaE50 = rep.F32(0);
    SetupValues.AlphaDetectionRate = rep.U8(4);
    // A failure at 's' returns with AlphaE50 and its detection rate already updated from 'q', and
    // no defaults are applied.
    r = Exchange(Link, 's', {}, 5, StatusRule::Plain, &rep);
    if (r != 0) return r;
    SetupValues.BetaE50 = rep.F32(0);
    SetupValues.BetaDetectionRate = rep.U8(4);
    return 0;
}

int WearixWriteSetup(TInstrumentLink& Link, const TWxSetupValues& SetupValues)
{
    TWxInitValues iv;
    int r = WearixReadInitValues(Link, iv);
    if (r != 0) return r;
    // An older firmware takes the alarm level in hundreds in one byte; a level
    // it cannot carry is refused before any setting is changed.
    const TWxProtocolInfo& protocol = ModelWxProtocol(iv.DeviceType);
    const bool alarmInHundreds = iv.SoftwareVersion < protocol.AlarmInHundredsBelow;
    // Example: 25,599 passes and is sent as 255 hundreds, dropping the 99. 25,600 would need 256,
    // so it is refused before '1' is sent.
    if (alarmInHundreds && SetupValues.AlarmLevel / 100 > 0xFF) return wxTxOutOfRange;
    r = Exchange(Link, '1', {SetupValues.SetupByte, SetupValues.SampleInterval}, 0, StatusRule::Plain);
    if (r != 0) return r;
    r = Exchange(Link, ' ', {SetupValues.CountryCode, SetupValues.RegionCode, SetupValues.EntryCode}, 0,
                 StatusRule::Plain);
    if (r != 0) return r;

    if (protocol.UserAndAlarm) {
        Args a;
        a.Add16(SetupValues.UserID);
        // The older layout is four bytes: user ID, beta detection rate and the alarm in hundreds.
        // The newer one is user ID and alarm as words, plus the breathing rate when the exposure
        // settings exist: four or six bytes.
        if (alarmInHundreds) {
            a.Add(SetupValues.BetaDetectionRate).Add(Byte(SetupValues.AlarmLevel / 100));
        } else {
            a.Add16(SetupValues.AlarmLevel);
            if (HasExposureSetup(iv)) a.Add16(SetupValues.BreathingRate);
        }
        r = Exchange(Link, '!', a, 0, StatusRule::Plain);
        if (r != 0) return r;
    }
    if (HasExposureSetup(iv)) {
        r = Exchange(Link, 'p', Args().AddF32(SetupValues.AlphaE50).Add(SetupValues.AlphaDetectionRate), 0,
                     StatusRule::Plain);
        if (r != 0) return r;
        r = Exchange(Link, 'r', Args().AddF32(SetupValues.BetaE50).Add(SetupValues.BetaDetectionRate), 0,
                     StatusRule::Plain);
        if (r != 0) return r;
    }
    return 0;
}

int WearixSwitchOff(TInstrumentLink& Link) { return Exchange(Link, '5', {}, 0, StatusRule::Plain); }

int WearixClearAndStart(TInstrumentLink& Link)
{
    // '2' is sent only when '4' succeeded, and its result is returned as is.
    const int r = Exchange(Link, '4', {}, 0, StatusRule::Plain);
    if (r != 0) return r;
    return Exchange(Link, '2', {}, 0, StatusRule::Plain);
}

// The Stop rule lets status 5 report a running post-exposure analysis rather than an unexpected
// response.
int WearixStopMeasurement(TInstrumentLink& Link) { return Exchange(Link, '3', {}, 0, StatusRule::Stop); }

int WearixWriteAnalogSetup(TInstrumentLink& Link, const TAnalogSensorSetup& Setup)
{
    // Checked before the first command, so a refused value leaves the sensor
    // untouched rather than half set up.
    for (Integer v : {Setup.AOUT1Range, Setup.AOUT2Range, Setup.AOUT1AlarmLevel, Setup.AOUT2AlarmLevel})
        if (!AnalogValueEncodable(v)) return wxTxOutOfRange;
    int r = Exchange(Link, '#', {Setup.DOUTMode}, 0, StatusRule::Plain);
    if (r != 0) return r;
    // Each pair goes as two encoded words, low byte first.
    r = Exchange(Link, '"',
                 Args().Add16(EncodeAnalogValue(Setup.AOUT1Range)).Add16(EncodeAnalogValue(Setup.AOUT2Range)), 0,
                 StatusRule::Plain);
    if (r != 0) return r;
    return Exchange(
        Link, '$',
        Args().Add16(EncodeAnalogValue(Setup.AOUT1AlarmLevel)).Add16(EncodeAnalogValue(Setup.AOUT2AlarmLevel)), 0,
        StatusRule::Plain);
}

int WearixReadAnalogSetup(TInstrumentLink& Link, TAnalogSensorSetup& Setup)
{
    Reply rep;
    int r = Exchange(Link, 'T', {}, 1, StatusRule::Plain, &rep);
    if (r != 0) return r;
    Setup.DOUTMode = rep.U8(0);
    r = Exchange(Link, 'R', {}, 4, StatusRule::Plain, &rep);
    if (r != 0) return r;
    // The thousands encoding of the write side is undone here, so a written 40,500 reads back as
    // 40,000.
    Setup.AOUT1Range = DecodeAnalogValue(rep.U16(0));
    Setup.AOUT2Range = DecodeAnalogValue(rep.U16(2));
    r = Exchange(Link, 'U', {}, 4, StatusRule::Plain, &rep);
    if (r != 0) return r;
    Setup.AOUT1AlarmLevel = DecodeAnalogValue(rep.U16(0));
    Setup.AOUT2AlarmLevel = DecodeAnalogValue(rep.U16(2));
    return 0;
}

int WearixReadAnalogValues(TInstrumentLink& Link, TAnalogSensorValues& Values)
{
    Reply rep;
    int r = Exchange(Link, 'b', {}, 5, StatusRule::Reading, &rep);
    if (r != 0) return r;
    Values.Radon = Integer(rep.U32(0));
    Values.RadonError = rep.U8(4);
    r = Exchange(Link, 'c', {}, 5, StatusRule::Reading, &rep);
    if (r != 0) return r;
    Values.Thoron = Integer(rep.U32(0));
    Values.ThoronError = rep.U8(4);
    r = Exchange(Link, 'd', {}, 2, StatusRule::Reading, &rep);
    if (r != 0) return r;
    Values.Hum = DecodeAnalogHumidity(rep.U8(0));
    Values.Temp = DecodeAnalogTemperature(rep.U8(1));
    // The outputs use the Output rule, where status 1 counts as success rather than a refusal.
    r = Exchange(Link, 'e', {}, 4, StatusRule::Output, &rep);
    if (r != 0) return r;
    Values.AOut1 = rep.U16(0);
    Values.AOut2 = rep.U16(2);
    return 0;
}

int WearixSetDacOutputs(TInstrumentLink& Link, Word Dac1, Word Dac2)
{
    return Exchange(Link, '%', Args().Add16(Dac1).Add16(Dac2), 0, StatusRule::Plain);
}

int WearixSetSwitchOutput(TInstrumentLink& Link, Byte On)
{
    // Only On == 1 switches on (sent as 255); any other value, e.g. 2, sends 0.
    return Exchange(Link, '&', {Byte(On == 1 ? 255 : 0)}, 0, StatusRule::Plain);
}
