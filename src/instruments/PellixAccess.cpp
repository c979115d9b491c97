/*
 * Speaks the instrument's command protocol over a TCP link. Each operation builds a request frame
 * whose first byte is the command, sends it through TcpTransfer, checks the reply's first byte and
 * length, then reads fields at fixed offsets. Exchange and Expect form the shared path: Exchange
 * stages the request in a zeroed transfer buffer that also receives the reply, and Expect turns a
 * wrong code or a short reply into plxUnexpectedResponse. Reads touch the caller's record only
 * after the reply has passed its checks. Reading init values also stores the parsed program
 * version in VersionMajor, VersionMinor and VersionRelease, and battery reading goes through it.
 */
#include "PellixAccess.h"

#include "ModelTable.h"
#include "ApplicationVersionHelper.h"
#include "DateUtils.h"
#include "TcpIpAccess.h"
#include "Vorq_Tools.h"

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// A reply as TcpTransfer left it: Length counts the valid bytes of Buffer, and First gives 0 for
// an empty reply instead of reading a stale byte.
struct TReply {
    TTransferBuffer Buffer{};
    std::size_t Length = 0;
    TByteView View() const { return TByteView(Buffer.data(), Length); }
    Byte First() const { return Length > 0 ? Buffer[0] : 0; }
};

// Sends one command frame; the reply lands in a fresh, zeroed buffer.
int Exchange(TInstrumentLink& link, const Byte* request, std::size_t len, TReply& reply)
{
    // Reset first so no bytes of an earlier reply survive; a request longer than the buffer is
    // refused before anything is sent.
    reply = TReply{};
    if (len == 0 || len > reply.Buffer.size()) return plxTxBufferOutOfRange;
    std::copy(request, request + len, reply.Buffer.begin());
    Byte flag = 1;
    const int r = TcpTransfer(link, flag, static_cast<Byte>(len), reply.Buffer, reply.Length);
    // On a transport failure Length goes back to 0, so a later Expect fails instead of reading the
    // staged request bytes as an answer.
    if (r != tcpOk) reply.Length = 0;
    return r;
}

int Exchange(TInstrumentLink& link, std::initializer_list<Byte> request, TReply& reply)
{
    const std::vector<Byte> r(request);
    return Exchange(link, r.data(), r.size(), reply);
}

// An acknowledged reply of at least `need` bytes; anything else is 4.
int Expect(const TReply& reply, std::size_t need, Byte code = plxAck)
{
    // Both tests matter, because callers then read by fixed offset: PlxReadRecentValues reads a
    // 4-byte value at 29, so it needs 33 bytes.
    return (reply.First() == code && reply.Length >= need) ? 0 : plxUnexpectedResponse;
}

// One-byte command acknowledged by [10].
int SimpleCommand(TInstrumentLink& link, Byte command)
{
    TReply reply;
    const int r = Exchange(link, {command}, reply);
    // A transport error is returned as it is; only a delivered reply is checked.
    return r != 0 ? r : Expect(reply, 1);
}

// Low byte first: 0x1234 is appended as 0x34, 0x12; bits above 16 are dropped.
void PutLE16(std::vector<Byte>& b, unsigned v)
{
    b.push_back(static_cast<Byte>(v & 0xFF));
    b.push_back(static_cast<Byte>((v >> 8) & 0xFF));
}

// One byte of the field is held back, so a 33-byte field takes at most 32 bytes of UTF-8 and its
// padding ends with a zero. The count is in bytes, so "ä" counts two.
bool FitsField(const QString& text, int field)
{
    return text.toUtf8().size() <= field - 1;
}

// Writes exactly field bytes, the text and then zeros; a longer text would be cut, which is why
// callers check FitsField first.
void PutTextField(std::vector<Byte>& b, const QString& text, int field)
{
    const QByteArray u = text.toUtf8();
    for (int i = 0; i < field; ++i) b.push_back(i < u.size() ? static_cast<Byte>(u[i]) : 0);
}
}  // namespace

// A device type the model table does not list counts as having no spectrum, and that choice
// decides frame layouts below.
bool PlxHasSpectrum(Byte DeviceType)
{
    const TModelInfo* model = FindModel(2, DeviceType);
    return model && model->Spectrum;
}

bool PlxHasSetupValues(Byte DeviceType)
{
    return ModelPlxSetup(DeviceType).DownloadSetupValues;
}

// The link's own version wins; only an empty one falls back to the application's ProductVersion
// text.
std::string PlxProductVersionText(const TInstrumentLink& Link)
{
    return Link.ProgramVersion.empty() ? GetAppVersionInfo().DoGetString("ProductVersion") : Link.ProgramVersion;
}

// Splits at '.', '-' and ' ' and uses the first three parts, each of 1 to 9 decimal digits, so
// stoi stays in range. "2.7.15-beta" gives 2, 7, 15, while "2.7" and "2..7" fail.
bool ParseProductVersion(const std::string& text, Integer& major, Integer& minor, Integer& release)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == '.' || c == '-' || c == ' ') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    parts.push_back(cur);
    if (parts.size() < 3) return false;
    Integer v[3];
    for (int i = 0; i < 3; ++i) {
        const std::string& p = parts[static_cast<std::size_t>(i)];
        if (p.empty() || p.size() > 9) return false;
        for (char c : p)
            if (c < '0' || c > '9') return false;
        v[i] = std::stoi(p);
    }
    // The outputs are written only once all three parts have parsed.
    major = v[0];
    minor = v[1];
    release = v[2];
    return true;
}

int PlxLockSwitch(TInstrumentLink& Link) { return SimpleCommand(Link, 1); }
int PlxUnlockSwitch(TInstrumentLink& Link) { return SimpleCommand(Link, 2); }
int PlxSetLongInterval(TInstrumentLink& Link) { return SimpleCommand(Link, 3); }
int PlxSetShortInterval(TInstrumentLink& Link) { return SimpleCommand(Link, 4); }
int PlxClearData(TInstrumentLink& Link) { return SimpleCommand(Link, 8); }
int PlxStartMeasurement(TInstrumentLink& Link) { return SimpleCommand(Link, 18); }
int PlxStopMeasurement(TInstrumentLink& Link) { return SimpleCommand(Link, 21); }

// The alarm level goes out as two little-endian words, low word first: 0x00012345 becomes 45 23 01
// 00, and a negative level is sent in two's complement. The frame is 8 bytes in all.
int PlxWriteSetupValues(TInstrumentLink& Link, const TPlxSetupValues& SetupValues)
{
    std::vector<Byte> q{15, SetupValues.SampleInterval};
    PutLE16(q, SetupValues.SetupWord);
    const auto alarm = static_cast<std::uint32_t>(SetupValues.AlarmLevel);
    PutLE16(q, alarm & 0xFFFF);
    PutLE16(q, alarm >> 16);
    TReply reply;
    const int r = Exchange(Link, q.data(), q.size(), reply);
    return r != 0 ? r : Expect(reply, 1);
}

int PlxReadSetupValues(TInstrumentLink& Link, TPlxSetupValues& SetupValues)
{
    TReply reply;
    int r = Exchange(Link, {16}, reply);
    if (r == 0) r = Expect(reply, 8);
    if (r != 0) return r;
    // Same layout as the write: interval at byte 1, setup word at 2–3, alarm level at 4–7, hence
    // the 8-byte minimum.
    SetupValues.SampleInterval = reply.Buffer[1];
    SetupValues.SetupWord = GetWordValue(reply.View(), 2, 1);
    SetupValues.AlarmLevel = static_cast<Integer>(GetLongValue(reply.View(), 4, 1));
    return 0;
}

int PlxWriteInitValues(TInstrumentLink& Link, const TPlxInitValues& InitValues)
{
    std::vector<Byte> q{9, InitValues.DeviceType, InitValues.SoftwareVersion};
    PutLE16(q, static_cast<unsigned>(InitValues.DeviceNumber) & 0xFFFF);
    for (Word w : {InitValues.UniCon1, InitValues.UniCon2, InitValues.UniCon3, InitValues.UniCon4}) PutLE16(q, w);
    // The device type being written, not that of the connected device, decides whether the
    // spectrum part and the version-3 words are appended.
    if (PlxHasSpectrum(InitValues.DeviceType)) {
        q.push_back(InitValues.Offset);
        q.insert(q.end(), InitValues.ROILevel.begin(), InitValues.ROILevel.end());
        if (InitValues.SoftwareVersion >= 3) {
            PutLE16(q, InitValues.UniCon5);
            PutLE16(q, InitValues.UniCon6);
        }
    }
    TReply reply;
    const int r = Exchange(Link, q.data(), q.size(), reply);
    // Checked like every other write: a refused calibration must not pass for stored.
    return r != 0 ? r : Expect(reply, 1);
}

int PlxReadInitValues(TInstrumentLink& Link, TPlxInitValues& InitValues)
{
    Integer major = 0, minor = 0, release = 0;
    const std::string version = PlxProductVersionText(Link);
    // An unparsable version is thrown, not returned as a code, and this happens before anything is
    // sent.
    if (!ParseProductVersion(version, major, minor, release))
        throw EConvertError("'" + version + "' is not a valid program version");
    // Stored before the exchange, so these keep the last parsed version even when the commands
    // below fail.
    VersionMajor = major;
    VersionMinor = minor;
    VersionRelease = release;

    // Filled into a scratch copy: the caller's record changes only when every
    // command of the sequence succeeded.
    TPlxInitValues values = InitValues;
    TReply reply;
    // Each version part goes out as one byte, so a part above 255 is sent modulo 256: release 300
    // is sent as 44.
    int r = Exchange(
        Link, {12, static_cast<Byte>(major & 0xFF), static_cast<Byte>(minor & 0xFF), static_cast<Byte>(release & 0xFF)},
        reply);
    if (r != 0) return r;
    // Checked before Expect so that the device asking for a newer program is told apart from an
    // unexpected reply.
    if (reply.First() == plxNeedsNewerProgram) return plxNewerSoftwareNeeded;
    if ((r = Expect(reply, 13)) != 0) return r;
    const TByteView b = reply.View();
    // Type at byte 1, software version at 2, then five words at 3, 5, 7, 9 and 11; the last ends
    // at byte 12, hence the 13-byte minimum.
    values.DeviceType = b[1];
    values.SoftwareVersion = b[2];
    values.DeviceNumber = GetWordValue(b, 3, 1);
    values.UniCon1 = GetWordValue(b, 5, 1);
    values.UniCon2 = GetWordValue(b, 7, 1);
    values.UniCon3 = GetWordValue(b, 9, 1);
    values.UniCon4 = GetWordValue(b, 11, 1);

    // Decided by the type just read, so the extra commands follow the connected device; command 19
    // is sent only from software version 3 on.
    if (PlxHasSpectrum(values.DeviceType)) {
        if ((r = Exchange(Link, {17}, reply)) != 0) return r;
        if ((r = Expect(reply, 7)) != 0) return r;
        values.Offset = reply.Buffer[1];
        for (std::size_t i = 0; i < values.ROILevel.size(); ++i) values.ROILevel[i] = reply.Buffer[2 + i];
        if (values.SoftwareVersion >= 3) {
            if ((r = Exchange(Link, {19}, reply)) != 0) return r;
            if ((r = Expect(reply, 5)) != 0) return r;
            values.UniCon5 = GetWordValue(reply.View(), 1, 1);
            values.UniCon6 = GetWordValue(reply.View(), 3, 1);
        }
    }
    InitValues = values;
    return 0;
}

int PlxReadBatteryVoltage(TInstrumentLink& Link, Real& Volts)
{
    // A full init-value read only to learn the device type, which sets the reply width and the
    // scale; it also updates the global version.
    TPlxInitValues init;
    int r = PlxReadInitValues(Link, init);
    if (r != 0) return r;
    TReply reply;
    if ((r = Exchange(Link, {13}, reply)) != 0) return r;
    const bool wide = PlxHasSpectrum(init.DeviceType);
    if ((r = Expect(reply, wide ? 3 : 2)) != 0) return r;
    // Raw reading times a per-model factor: a word of 500 on a Qtx model gives 9.005 V, and a byte
    // of 255 on a Cell model gives 1.65 V.
    switch (ModelPlxSetup(init.DeviceType).Battery) {
    case TPlxBattery::Qtx: Volts = GetWordValue(reply.View(), 1, 1) * 0.01801; break;
    case TPlxBattery::Thoron: Volts = GetWordValue(reply.View(), 1, 1) * 0.00323; break;
    case TPlxBattery::Cell: Volts = reply.Buffer[1] * 3.3 / 255.0 / 2.0; break;
    }
    return 0;
}

int PlxReadRecentValues(TInstrumentLink& Link, TPlxRecentValues& RecentValues)
{
    TReply reply;
    int r = Exchange(Link, {20}, reply);
    if (r == 0) r = Expect(reply, 33);
    if (r != 0) return r;
    const TByteView b = reply.View();
    TPlxRecentValues v;
    v.SampleInterval = b[1];
    // The reply carries minute to two-digit year in bytes 2–6 but no seconds, so Sec is 0.
    v.TimeStamp.Sec = 0;
    v.TimeStamp.Min = b[2];
    v.TimeStamp.Hour = b[3];
    v.TimeStamp.Day = b[4];
    v.TimeStamp.Month = b[5];
    v.TimeStamp.Year = b[6];  // two digits, as delivered
    v.Radon = GetSingleValue(b, 7);
    v.RadonError = b[11];
    v.RadonAverage = GetSingleValue(b, 12);
    v.RadonAverageError = b[16];
    v.Temperature = GetSingleValue(b, 17);
    v.Humidity = GetSingleValue(b, 21);
    v.PresOrCO2 = GetSingleValue(b, 25);
    // A NaN or infinite pressure/CO2 value is stored as 0; the other values are kept as delivered.
    if (!std::isfinite(v.PresOrCO2)) v.PresOrCO2 = 0;
    v.Tilts = static_cast<Integer>(GetLongValue(b, 29, 0));
    RecentValues = v;
    return 0;
}

int PlxWriteNetworkSettings(TInstrumentLink& Link, const QString& SSID, const QString& Password,
                            const QString& IPAddress, Word Port)
{
    // Texts that do not fit their fields are refused before anything is sent.
    if (!FitsField(SSID, plxSsidField) || !FitsField(Password, plxPasswordField) ||
        !FitsField(IPAddress, plxIpAddressField))
        return plxTxBufferOutOfRange;
    // Command 23, three zero-padded text fields of fixed size, then the port. Only after its
    // acknowledgement is command 230 sent, which must be answered with plxNetworkCommitAck instead
    // of the plain acknowledgement.
    std::vector<Byte> q{23};
    PutTextField(q, SSID, plxSsidField);
    PutTextField(q, Password, plxPasswordField);
    PutTextField(q, IPAddress, plxIpAddressField);
    PutLE16(q, Port);
    TReply reply;
    int r = Exchange(Link, q.data(), q.size(), reply);
    if (r == 0) r = Expect(reply, 1);
    if (r != 0) return r;
    if ((r = Exchange(Link, {230}, reply)) != 0) return r;
    return Expect(reply, 1, plxNetworkCommitAck);
}

int PlxReadNetworkSettings(TInstrumentLink& Link, QString& SSID, QString& Password, QString& IPAddress, Word& Port)
{
    TReply reply;
    int r = Exchange(Link, {24}, reply);
    // Texts start at offsets 1, 34 and 98, and the port word sits at 122, hence 124 bytes.
    if (r == 0) r = Expect(reply, 124);
    if (r != 0) return r;
    const TByteView b = reply.View();
    // A text that does not decode leaves it and everything after it as it was.
    const auto ssid = TryBytesToString(b, 1, plxSsidField);
    if (!ssid) return 0;
    SSID = QString::fromStdString(*ssid);
    const auto password = TryBytesToString(b, 34, plxPasswordField);
    if (!password) return 0;
    Password = QString::fromStdString(*password);
    const auto ip = TryBytesToString(b, 98, plxIpAddressField);
    if (!ip) return 0;
    IPAddress = QString::fromStdString(*ip);
    // Reached only when all three texts decoded.
    Port = GetWordValue(b, 122, 1);
    return 0;
}
