/*
 * Simulates the instrument side of the Pellix command family on top of SimServerBase.
 * HandleRequest switches on the command byte and reads or changes one shared PellixSimState. It
 * answers with status frames that begin with 10 on success, and with data frames for stored
 * records. Payload fields are little-endian, except record frames and the recent values, which are
 * big-endian. EncodeRecord picks the record layout from the DeviceType and SoftwareVersion that
 * the state holds at the time of the call, so command 9 changes it.
 */
#include "PellixSimulator.h"

#include <chrono>
#include <cstring>

namespace {
using Bytes = std::vector<std::uint8_t>;

void PutLE16(Bytes& b, std::uint32_t v)
{
    // Low byte first: 0x1234 gives 0x34, 0x12. PutLE32 writes the low half first in the same way.
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void PutLE32(Bytes& b, std::uint32_t v)
{
    PutLE16(b, v & 0xFFFF);
    PutLE16(b, v >> 16);
}
void PutBE16(Bytes& b, std::uint32_t v)
{
    b.push_back((v >> 8) & 0xFF);
    b.push_back(v & 0xFF);
}
void PutBE32(Bytes& b, std::uint32_t v)
{
    PutBE16(b, v >> 16);
    PutBE16(b, v & 0xFFFF);
}
void PutFloatBE(Bytes& b, float f)
{
    std::uint32_t v;
    // Copies the float's bit pattern into an integer so that it can be written big-endian without
    // a type-punning cast.
    std::memcpy(&v, &f, 4);
    PutBE32(b, v);
}
void PutText(Bytes& b, const std::string& s, std::size_t field)
{
    // Writes a fixed-width field: a longer string is cut off, and a shorter one is padded with
    // zeros.
    for (std::size_t i = 0; i < field; ++i) b.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}
std::string TakeText(const Bytes& p, std::size_t at, std::size_t field)
{
    std::string s;
    // Stops at the first zero byte, at the end of the field or at the end of the payload,
    // whichever comes first.
    for (std::size_t i = 0; i < field && at + i < p.size() && p[at + i] != 0; ++i) s.push_back(char(p[at + i]));
    return s;
}
bool HasSpectrum(int type)
{
    return type == 4 || type == 6 || type == 10;
}
SimFrame Ack(Bytes rest = {})
{
    // Every acknowledgement is a status frame whose first byte is 10, followed by any reply bytes.
    Bytes p{10};
    p.insert(p.end(), rest.begin(), rest.end());
    return SimFrame::Status(p);
}
}  // namespace

PellixSimulator::PellixSimulator() = default;

PellixSimulator::~PellixSimulator()
{
    // This runs in the derived destructor body, so Stop is called while m_state still exists.
    Stop();
}

std::vector<PellixSimRecord> PellixSimulator::Generate(std::size_t count, std::uint8_t interval)
{
    using namespace std::chrono;
    std::vector<PellixSimRecord> out;
    out.reserve(count);
    const sys_days startDay = year{2026} / December / 13;
    const minutes start = hours{8};
    for (std::size_t i = 0; i < count; ++i) {
        // For example, with i = 20 and interval 60: at = 480 + 1200 = 1680 min. That gives one day
        // later and minuteOfDay 240, which is 04:00.
        const minutes at = start + minutes{static_cast<long>(i) * interval};
        const sys_days day = startDay + days{at.count() / 1440};
        const long minuteOfDay = at.count() % 1440;
        const year_month_day ymd{day};
        PellixSimRecord r;
        r.Year = static_cast<std::uint8_t>(int(ymd.year()) - 2000);
        r.Month = static_cast<std::uint8_t>(unsigned(ymd.month()));
        r.Day = static_cast<std::uint8_t>(unsigned(ymd.day()));
        r.Hour = static_cast<std::uint8_t>(minuteOfDay / 60);
        r.Minute = static_cast<std::uint8_t>(minuteOfDay % 60);
        r.Interval = interval;
        // The values cycle: humidity 30..69, temperature 180..229, pressure 10000..10299 and
        // invalid intervals 0..2.
        r.Humidity = static_cast<std::uint8_t>(30 + i % 40);
        r.Temperature = static_cast<std::uint16_t>(180 + i % 50);
        r.Pressure = static_cast<std::uint16_t>(10000 + i % 300);
        r.InvalidIntervals = static_cast<std::uint32_t>(i % 3);
        r.Counter = static_cast<std::uint32_t>(1000 + 7 * i);
        for (std::size_t c = 0; c < r.Spectrum.size(); ++c)
            r.Spectrum[c] = static_cast<std::uint32_t>((i * 38 + c * 131) % 0x1000000);
        out.push_back(r);
    }
    return out;
}

Bytes PellixSimulator::EncodeRecord(const PellixSimRecord& r) const
{
    const int type = m_state.DeviceType;
    const int sw = m_state.SoftwareVersion;
    Bytes p{r.Minute, r.Hour, r.Day, r.Month, r.Year, r.Interval};
    // Types 1 and 2 give 16 bytes. Only the low byte of Temperature is sent.
    if (type == 1 || type == 2) {
        p.push_back(r.Humidity);
        p.push_back(static_cast<std::uint8_t>(r.Temperature));
        PutBE32(p, r.InvalidIntervals);
        PutBE32(p, r.Counter);
    } else if (HasSpectrum(type)) {
        p.push_back(static_cast<std::uint8_t>(r.InvalidIntervals));
        p.push_back(r.Humidity);
        PutBE16(p, r.Temperature);
        PutBE16(p, r.Pressure);
        for (std::uint32_t ch : r.Spectrum) {
            p.push_back(ch & 0xFF);
            p.push_back((ch >> 8) & 0xFF);
            p.push_back((ch >> 16) & 0xFF);
        }
    } else if (type >= 3 && type <= 13 && sw < 8) {
        p.push_back(r.Humidity);
        p.push_back(static_cast<std::uint8_t>(r.Temperature));
        PutBE32(p, r.InvalidIntervals);
        PutBE32(p, r.Counter);
        PutBE16(p, r.Pressure);
    } else if (type >= 3 && type <= 22) {
        p.push_back(r.Humidity);
        p.push_back(static_cast<std::uint8_t>(r.Temperature));
        PutBE16(p, r.Pressure);
        PutBE16(p, r.InvalidIntervals);
        PutBE32(p, r.Counter);
    }
    return p;
}

std::vector<SimFrame> PellixSimulator::HandleRequest(const SimRequest& request)
{
    PellixSimState& s = m_state;
    const Bytes& q = request.Payload;
    switch (request.Command()) {
    case 1: s.SwitchLocked = true; return {Ack()};
    case 2: s.SwitchLocked = false; return {Ack()};
    case 3: s.LongInterval = true; return {Ack()};
    case 4: s.LongInterval = false; return {Ack()};
    case 8: s.Records.clear(); s.Cursor = 0; return {Ack()};
    case 18: s.Measuring = true; return {Ack()};
    case 21: s.Measuring = false; return {Ack()};
    case 6:
    case 7: {
        // Command 6 rewinds the cursor and then reads like 7. With two records, 6, 7, 7 give
        // record 0, record 1 and then status [11].
        if (request.Command() == 6) s.Cursor = 0;
        if (s.Cursor >= s.Records.size()) return {SimFrame::Status({11})};
        return {SimFrame::Data(EncodeRecord(s.Records[s.Cursor++]))};
    }
    case 9: {
        // The raw request is kept before the length check, so that tests can also inspect rejected
        // requests.
        s.LastInitRequest = q;
        if (q.size() < 13) return {SimFrame::Status({0x55})};
        s.DeviceType = q[1];
        s.SoftwareVersion = q[2];
        // Numbers are little-endian: bytes 0x67, 0x12 give 0x1267 = 4711.
        s.DeviceNumber = static_cast<std::uint16_t>(q[3] | (q[4] << 8));
        for (int i = 0; i < 4; ++i) s.UniCon[i] = static_cast<std::uint16_t>(q[5 + 2 * i] | (q[6 + 2 * i] << 8));
        // 19 bytes or more add the offset and the five ROI levels at 13..18; 23 or more add UniCon
        // 4 and 5 at 19..22.
        if (q.size() >= 19) {
            s.Offset = q[13];
            for (int i = 0; i < 5; ++i) s.ROILevel[i] = q[14 + i];
        }
        if (q.size() >= 23) {
            s.UniCon[4] = static_cast<std::uint16_t>(q[19] | (q[20] << 8));
            s.UniCon[5] = static_cast<std::uint16_t>(q[21] | (q[22] << 8));
        }
        return {Ack()};
    }
    case 12: {
        // The program version is stored before the NeedsNewerProgram check, so it is recorded even
        // when the request is refused.
        if (q.size() >= 4) s.ProgramVersion = {q[1], q[2], q[3]};
        if (s.NeedsNewerProgram) return {SimFrame::Status({22})};
        Bytes p{s.DeviceType, s.SoftwareVersion};
        PutLE16(p, s.DeviceNumber);
        for (int i = 0; i < 4; ++i) PutLE16(p, s.UniCon[i]);
        return {Ack(p)};
    }
    case 13: {
        Bytes p;
        PutLE16(p, s.BatteryRaw);
        return {Ack(p)};
    }
    case 15: {
        if (q.size() < 8) return {SimFrame::Status({0x55})};
        s.SampleInterval = q[1];
        s.SetupWord = static_cast<std::uint16_t>(q[2] | (q[3] << 8));
        // q[7] is widened to unsigned before the shift by 24, so the top byte never shifts into
        // the sign bit of an int; bytes FF FF FF FF give -1.
        s.AlarmLevel = static_cast<std::int32_t>(q[4] | (q[5] << 8) | (q[6] << 16) | (std::uint32_t(q[7]) << 24));
        return {Ack()};
    }
    case 16: {
        // The reply uses the layout that command 15 writes, so a write followed by a read returns
        // the same bytes.
        Bytes p{s.SampleInterval};
        PutLE16(p, s.SetupWord);
        PutLE32(p, static_cast<std::uint32_t>(s.AlarmLevel));
        return {Ack(p)};
    }
    case 17: {
        Bytes p{s.Offset};
        p.insert(p.end(), s.ROILevel.begin(), s.ROILevel.end());
        return {Ack(p)};
    }
    case 19: {
        Bytes p;
        PutLE16(p, s.UniCon[4]);
        PutLE16(p, s.UniCon[5]);
        return {Ack(p)};
    }
    case 20: {
        Bytes p{s.SampleInterval};
        p.insert(p.end(), s.RecentTime.begin(), s.RecentTime.end());
        PutFloatBE(p, s.Radon);
        p.push_back(s.RadonError);
        PutFloatBE(p, s.RadonAverage);
        p.push_back(s.RadonAverageError);
        PutFloatBE(p, s.Temperature);
        PutFloatBE(p, s.Humidity);
        // Raw mode sends the four given bytes verbatim, so tests can supply any bit pattern in
        // place of a float.
        if (s.RawPresOrCO2)
            p.insert(p.end(), s.PresOrCO2Bytes.begin(), s.PresOrCO2Bytes.end());
        else
            PutFloatBE(p, s.PresOrCO2);
        PutBE32(p, static_cast<std::uint32_t>(s.Tilts));
        return {Ack(p)};
    }
    case 23: {
        s.LastNetworkRequest = q;
        // Exactly 1 + 33 + 64 + 24 + 2 = 124 bytes: SSID at 1, password at 34, IP address at 98
        // and the LE16 port at 122.
        if (q.size() != 124) return {SimFrame::Status({0x55})};
        s.SSID = TakeText(q, 1, 33);
        s.Password = TakeText(q, 34, 64);
        s.IPAddress = TakeText(q, 98, 24);
        s.NetPort = static_cast<std::uint16_t>(q[122] | (q[123] << 8));
        return {Ack()};
    }
    case 230: return {SimFrame::Status({231})};
    case 24: {
        // The same field layout as command 23 uses, without the leading byte: 123 bytes after the
        // ack byte.
        Bytes p;
        PutText(p, s.SSID, 33);
        PutText(p, s.Password, 64);
        PutText(p, s.IPAddress, 24);
        PutLE16(p, s.NetPort);
        return {Ack(p)};
    }
    default: return {SimFrame::Status({0x55})};
    }
}
