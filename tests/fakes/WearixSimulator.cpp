/*
 * Simulates a Wearix instrument on top of the frame server. HandleRequest takes the first payload
 * byte as the command; it answers reads from the model with status 0 followed by the data, and
 * stores writes into the model. Status overrides win over raw streams, which win over the model;
 * the setters take the lock because the server thread reads the same state. Commands 96 and 'a'
 * reply as streams: a status frame, data frames of at most the chunk size, and a closing status 4.
 * All multi-byte values are little-endian.
 */
#include "WearixSimulator.h"

#include <cstring>

namespace {

void Put16(SimBytes& b, std::uint32_t v)
{
    // Only the low 16 bits of v are written, low byte first.
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t((v >> 8) & 0xFF));
}

void Put32(SimBytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void PutF(SimBytes& b, float f)
{
    // The float's bit pattern is copied whole, so GetF gives back the same value.
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
}

// at() throws std::out_of_range on a short payload; callers check the size before using it.
std::uint32_t Get16(const SimBytes& p, std::size_t i) { return p.at(i) | (std::uint32_t(p.at(i + 1)) << 8); }

float GetF(const SimBytes& p, std::size_t i)
{
    const std::uint32_t u = Get16(p, i) | (Get16(p, i + 2) << 16);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

SimFrame Ok(SimBytes data = {})
{
    // Puts status byte 0 in front of the data; e.g. Ok({7}) sends payload {0, 7}.
    data.insert(data.begin(), 0);
    return SimFrame::Status(std::move(data));
}

}  // namespace

WearixSimulator::WearixSimulator() = default;

WearixSimulator::~WearixSimulator() { Stop(); }

void WearixSimulator::FillRecords(int n)
{
    auto lock = Lock();
    m_model.Records.clear();
    for (int i = 0; i < n; ++i) {
        WearixSimRecord r;
        // With SampleInterval 10 this gives 10, 9, 8, 7, 10, …; an interval below 3 wraps round in
        // the 8-bit field.
        r.ValidIntervals = std::uint8_t(m_model.SampleInterval - (i % 4));
        // Record i holds counts i*10+1 to i*10+5; e.g. record 2 holds 21 to 25.
        for (int c = 0; c < 5; ++c) r.Counts[std::size_t(c)] = std::uint32_t(i * 10 + c + 1);
        r.Beta = std::uint32_t(100000 + i);
        r.TempRaw = std::uint8_t(40 + i % 50);
        r.HumRaw = std::uint8_t(90 + i % 100);
        m_model.Records.push_back(r);
    }
}

void WearixSimulator::SetStatusFor(int command, std::uint8_t status)
{
    auto lock = Lock();
    m_status[command] = status;
}

void WearixSimulator::ClearStatusOverrides()
{
    auto lock = Lock();
    m_status.clear();
}

void WearixSimulator::SetLengthWordDelta(int delta)
{
    auto lock = Lock();
    m_lengthDelta = delta;
}

void WearixSimulator::SetRawStream(int command, SimBytes bytes)
{
    auto lock = Lock();
    m_raw[command] = std::move(bytes);
}

void WearixSimulator::ClearRawStreams()
{
    auto lock = Lock();
    m_raw.clear();
}

void WearixSimulator::SetChunkSize(int n)
{
    auto lock = Lock();
    // Held to 1..128, the payload sizes a frame can carry; e.g. 0 becomes 1 and 500 becomes 128.
    m_chunk = n < 1 ? 1 : (n > 128 ? 128 : n);
}

int WearixSimulator::RecordSize(int type, int version)
{
    switch (type) {
    // Version 10 pads types 1, 2 and 5 to 32 bytes. The other sizes match the fields RecordBytes
    // writes: one byte and five counts, plus the beta or climate bytes.
    case 1: return version == 10 ? 32 : 11;
    case 2: return version == 10 ? 32 : 21;
    case 3: return 25;
    case 4: return 21;
    case 5: return version == 10 ? 32 : 23;
    case 6: return 21;
    default: return 21;  // type 7: the instrument still sends something
    }
}

SimBytes WearixSimulator::SpectrumStream() const
{
    auto lock = Lock();
    return SpectrumBytes();
}

SimBytes WearixSimulator::RecordStream() const
{
    auto lock = Lock();
    return RecordBytes();
}

SimBytes WearixSimulator::SpectrumBytes() const
{
    const bool type1 = m_model.DeviceType == 1;
    // Type 1 sends 50 three-byte channels (150 bytes); every other type sends 60 four-byte ones
    // (240 bytes).
    const int channels = type1 ? 50 : 60;
    SimBytes b;
    for (int c = 0; c < channels; ++c) {
        const std::uint32_t v =
            std::size_t(c) < m_model.Spectrum.size() ? m_model.Spectrum[std::size_t(c)] : std::uint32_t(c * 7);
        if (type1) {
            Put16(b, v & 0xFFFF);
            b.push_back(std::uint8_t((v >> 16) & 0xFF));
        } else {
            Put32(b, v);
        }
    }
    return b;
}

SimBytes WearixSimulator::RecordBytes() const
{
    const int type = m_model.DeviceType;
    const int size = RecordSize(type, m_model.SoftwareVersion);
    SimBytes b;
    // Six header bytes: the length word, then start minute, hour, day and month.
    Put16(b, 0);  // length word, set below
    b.push_back(m_model.StartMinute);
    b.push_back(m_model.StartHour);
    b.push_back(m_model.StartDay);
    b.push_back(m_model.StartMonth);
    for (const WearixSimRecord& r : m_model.Records) {
        SimBytes rec;
        rec.push_back(r.ValidIntervals);
        for (std::uint32_t c : r.Counts) {
            // Type 1 stores its counts in 16 bits, so values above 0xFFFF lose their high bits.
            if (type == 1)
                Put16(rec, c & 0xFFFF);
            else
                Put32(rec, c);
        }
        if (type == 3) Put32(rec, r.Beta);
        if (type == 5) {
            rec.push_back(r.TempRaw);
            rec.push_back(r.HumRaw);
        }
        // Each record is padded to RecordSize; e.g. type 1 fills 11 bytes exactly, while version
        // 10 adds 21 bytes of 0xEE.
        rec.resize(std::size_t(size), 0xEE);  // filler the program skips
        b.insert(b.end(), rec.begin(), rec.end());
    }
    // The instrument's word is 16 bits wide, whatever the stream's length.
    const std::uint32_t word = std::uint32_t(int(b.size()) + m_lengthDelta) & 0xFFFF;
    b[0] = std::uint8_t(word & 0xFF);
    b[1] = std::uint8_t(word >> 8);
    return b;
}

std::vector<SimFrame> WearixSimulator::Stream(int command, const SimBytes& data) const
{
    std::vector<SimFrame> frames;
    // While Measuring is set the stream is refused: status 1 and the closing 4, with no data.
    if (m_model.Measuring) {
        frames.push_back(SimFrame::Status({1}));
        frames.push_back(SimFrame::Status({4}));
        return frames;
    }
    frames.push_back(SimFrame::Status({0}));
    for (std::size_t i = 0; i < data.size(); i += std::size_t(m_chunk)) {
        // E.g. 150 bytes at chunk 64 give data frames of 64, 64 and 22 bytes; empty data gives
        // only status 0 and 4.
        const std::size_t n = std::min(data.size() - i, std::size_t(m_chunk));
        frames.push_back(SimFrame::Data(SimBytes(data.begin() + long(i), data.begin() + long(i + n))));
    }
    frames.push_back(SimFrame::Status({4}));
    return frames;
}

std::vector<SimFrame> WearixSimulator::HandleRequest(const SimRequest& request)
{
    const int cmd = request.Command();
    const SimBytes& p = request.Payload;
    WearixSimModel& m = m_model;

    if (auto it = m_status.find(cmd); it != m_status.end()) {
        // For the stream commands, an override other than 0xF0 is followed by the closing status
        // 4. 0xF0 goes out alone, as does an override for any other command.
        if ((cmd == 96 || cmd == 'a') && it->second != 0xF0) return {SimFrame::Status({it->second}), SimFrame::Status({4})};
        return {SimFrame::Status({it->second})};
    }
    // A raw stream still goes through Stream, so Measuring refuses it just as it refuses the
    // generated bytes.
    if (auto it = m_raw.find(cmd); it != m_raw.end()) return Stream(cmd, it->second);

    switch (cmd) {
    case '@': {
        SimBytes d{m.DeviceType, m.SoftwareVersion};
        Put16(d, m.DeviceNumber);
        return {Ok(d)};
    }
    case 'A': {
        SimBytes d{m.Offset};
        // RoiLimits is split: the first six bytes answer 'A', the rest answer 'B'.
        d.insert(d.end(), m.RoiLimits.begin(), m.RoiLimits.begin() + 6);
        return {Ok(d)};
    }
    case 'B': {
        SimBytes d(m.RoiLimits.begin() + 6, m.RoiLimits.end());
        d.push_back(m.BetaLower);
        d.push_back(m.BetaUpper);
        return {Ok(d)};
    }
    case 'C': return {Ok({m.Cal[0], m.Cal[1], m.Cal[2], m.Cal[3]})};
    case 'D': return {Ok({m.Cal[4], m.Cal[5]})};
    case 'Q': {
        SimBytes d;
        Put16(d, m.UserID);
        Put16(d, m.AlarmLevel);
        Put16(d, m.BreathingRate);
        return {Ok(d)};
    }
    case 'P': return {Ok({m.CountryCode, m.RegionCode, m.EntryCode})};
    case 'S': return {Ok({m.SetupByte, m.SampleInterval})};
    case 'q': {
        SimBytes d;
        PutF(d, m.AlphaE50);
        d.push_back(m.AlphaDetectionRate);
        return {Ok(d)};
    }
    case 's': {
        SimBytes d;
        PutF(d, m.BetaE50);
        d.push_back(m.BetaDetectionRate);
        return {Ok(d)};
    }
    case '0':
        // Keeps every payload byte after the command, however many there are.
        m.ClockSet.assign(p.begin() + 1, p.end());
        return {Ok()};
    case 19:
        // A write with too short a payload is acknowledged but changes nothing; the same holds for
        // the writes below.
        if (p.size() >= 5) std::copy(p.begin() + 1, p.begin() + 5, m.Cal.begin());
        return {Ok()};
    case 20:
        if (p.size() >= 3) std::copy(p.begin() + 1, p.begin() + 3, m.Cal.begin() + 4);
        return {Ok()};
    case '1':
        if (p.size() >= 3) {
            m.SetupByte = p[1];
            m.SampleInterval = p[2];
        }
        return {Ok()};
    case ' ':
        if (p.size() >= 4) {
            m.CountryCode = p[1];
            m.RegionCode = p[2];
            m.EntryCode = p[3];
        }
        return {Ok()};
    case '!':
        if (p.size() >= 5) {
            m.UserID = std::uint16_t(Get16(p, 1));
            // Type 3 before version 10 takes a one-byte detection rate and a one-byte alarm level
            // in hundreds; e.g. 5 becomes 500.
            if (m.DeviceType == 3 && m.SoftwareVersion < 10) {
                m.BetaDetectionRate = p[3];
                m.AlarmLevel = std::uint16_t(p[4] * 100);
            } else {
                m.AlarmLevel = std::uint16_t(Get16(p, 3));
                // The breathing rate is written only when seven or more bytes arrive.
                if (p.size() >= 7) m.BreathingRate = std::uint16_t(Get16(p, 5));
            }
        }
        return {Ok()};
    case 'p':
        if (p.size() >= 6) {
            m.AlphaE50 = GetF(p, 1);
            m.AlphaDetectionRate = p[5];
        }
        return {Ok()};
    case 'r':
        if (p.size() >= 6) {
            m.BetaE50 = GetF(p, 1);
            m.BetaDetectionRate = p[5];
        }
        return {Ok()};
    case '5':
        // Refused with status 2 while Measuring is set.
        if (m.Measuring) return {SimFrame::Status({2})};
        m.SwitchedOff = true;
        return {Ok()};
    case '4':
        m.Records.clear();
        return {Ok()};
    case '2':
        if (m.Measuring) return {SimFrame::Status({1})};
        m.Measuring = true;
        return {Ok()};
    case '3':
        // The PostExposure refusal (5) is checked before the not-measuring one (1).
        if (m.PostExposure) return {SimFrame::Status({5})};
        if (!m.Measuring) return {SimFrame::Status({1})};
        m.Measuring = false;
        return {Ok()};
    case 96: return Stream(cmd, SpectrumBytes());
    case 'a': return Stream(cmd, RecordBytes());
    case '#':
        if (p.size() >= 2) m.DOUTMode = p[1];
        return {Ok()};
    case '"':
        if (p.size() >= 5) {
            m.Range1 = std::uint16_t(Get16(p, 1));
            m.Range2 = std::uint16_t(Get16(p, 3));
        }
        return {Ok()};
    case '$':
        if (p.size() >= 5) {
            m.Alarm1 = std::uint16_t(Get16(p, 1));
            m.Alarm2 = std::uint16_t(Get16(p, 3));
        }
        return {Ok()};
    case 'T': return {Ok({m.DOUTMode})};
    case 'R': {
        SimBytes d;
        Put16(d, m.Range1);
        Put16(d, m.Range2);
        return {Ok(d)};
    }
    case 'U': {
        SimBytes d;
        Put16(d, m.Alarm1);
        Put16(d, m.Alarm2);
        return {Ok(d)};
    }
    case 'b': {
        // 'b', 'c' and 'd' answer only while Measuring is set; otherwise they return status 2.
        if (!m.Measuring) return {SimFrame::Status({2})};
        SimBytes d;
        Put32(d, std::uint32_t(m.Radon));
        d.push_back(m.RadonError);
        return {Ok(d)};
    }
    case 'c': {
        if (!m.Measuring) return {SimFrame::Status({2})};
        SimBytes d;
        Put32(d, std::uint32_t(m.Thoron));
        d.push_back(m.ThoronError);
        return {Ok(d)};
    }
    case 'd':
        if (!m.Measuring) return {SimFrame::Status({2})};
        // Humidity comes before temperature.
        return {Ok({m.HumRaw, m.TempRaw})};
    case 'e': {
        // Status 1 tells the outputs are idle; the values still come.
        SimBytes d{std::uint8_t(m.OutputsIdle ? 1 : 0)};
        Put16(d, m.AOut1);
        Put16(d, m.AOut2);
        return {SimFrame::Status(d)};
    }
    case '%':
        if (p.size() >= 5) {
            m.Dac1 = std::uint16_t(Get16(p, 1));
            m.Dac2 = std::uint16_t(Get16(p, 3));
        }
        return {Ok()};
    case '&':
        if (p.size() >= 2) m.Switch = p[1];
        return {Ok()};
    // Any other command gets status 3 and changes nothing.
    default: return {SimFrame::Status({3})};
    }
}
