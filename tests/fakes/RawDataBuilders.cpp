/*
 * Fills TCorvantilexBasicData sets for tests: plain helpers for times, headers and single record
 * fields, and a fluent Builder that appends records and keeps NumberOfRecords equal to Data's
 * size. Builder keeps the time of the last record, so Next can place each new record one interval
 * later. Generated and RealisticWeek drive a Builder with fixed-seed linear congruential
 * generators, so every call returns identical data.
 */
#include "RawDataBuilders.h"

#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace RawData {

TRealTime Time(int year, int month, int day, int hour, int minute, int second)
{
    // The aggregate order is second, minute, hour, day, month, year.
    return TRealTime{static_cast<Word>(second), static_cast<Word>(minute), static_cast<Word>(hour),
                     static_cast<Word>(day),    static_cast<Word>(month),  static_cast<Word>(year)};
}

TRealTime After(const TRealTime& t, int minutes)
{
    // Adds minutes through TDateTime, so carries across hours, days and months are left to
    // DateUtils::IncMinutes.
    return DateTimeToRealTime(DateUtils::IncMinutes(RealTimeToDateTime(t), minutes));
}

TInstrumentHeader Header(Byte family, Byte type, Byte softwareVersion, Integer serial)
{
    // Value-initialised, so every header field not set here is zero.
    TInstrumentHeader h{};
    h.DeviceFamily = family;
    h.DeviceType = type;
    h.SoftwareVersion = softwareVersion;
    h.DeviceNumber = serial;
    return h;
}

Builder::Builder(Byte family, Byte type, Byte softwareVersion)
{
    m_data.Valid = true;
    m_data.Header = Header(family, type, softwareVersion);
    m_data.Setup.SampleInterval = 60;
    // Until StartAt is called, the first Next lands on this fixed default time.
    m_next = Time(2024, 3, 1, 10, 0);
}

Builder& Builder::Calibration(Word u1, Word u2, Word u3, Word u4, Word u5, Word u6)
{
    m_data.Header.Calibration = TCalibration{u1, u2, u3, u4, u5, u6};
    return *this;
}

Builder& Builder::Serial(Integer serial)
{
    m_data.Header.DeviceNumber = serial;
    return *this;
}

Builder& Builder::SetupWord(Word setup)
{
    m_data.Setup.Setup = setup;
    return *this;
}

Builder& Builder::ROILevels(Byte l0, Byte l1, Byte l2, Byte l3, Byte l4)
{
    m_data.Header.ROILevel = TPlxROILevel{l0, l1, l2, l3, l4};
    return *this;
}

Builder& Builder::SumSpectrum(const std::vector<Integer>& channels)
{
    // The spectrum is reset first, so channels beyond those given stay zero; at most as many
    // channels as the array holds are copied.
    m_data.SumSpectrum = TWearixSpectrum{};
    m_data.SumSpectrum.Size = static_cast<Integer>(channels.size());
    for (std::size_t i = 0; i < channels.size() && i < m_data.SumSpectrum.Channels.size(); ++i)
        m_data.SumSpectrum.Channels[i] = channels[i];
    return *this;
}

Builder& Builder::Comment(const std::string& text)
{
    m_data.Comment.assign(text);
    return *this;
}

Builder& Builder::StartAt(const TRealTime& time)
{
    m_next = time;
    // Clearing m_started makes the next Next land exactly on time, instead of one interval later.
    m_started = false;
    return *this;
}

Builder& Builder::Record(const TRealTime& time, Byte interval, const TCorvantilexBasicDataRecord& fields)
{
    TCorvantilexBasicDataRecord r = fields;
    // The time and interval given here replace whatever the fields carried.
    r.TimeStamp = time;
    r.SampleInterval = interval;
    m_data.Data.push_back(r);
    m_data.NumberOfRecords = static_cast<Word>(m_data.Data.size());
    // Next continues from this time, even when records are added out of order.
    m_next = time;
    m_started = true;
    return *this;
}

Builder& Builder::Next(Byte interval, const TCorvantilexBasicDataRecord& fields)
{
    // For example, StartAt 10:00, then Next(60), Next(60), Next(30) gives 10:00, 11:00 and 11:30.
    const TRealTime t = m_started ? After(m_next, interval) : m_next;
    return Record(t, interval, fields);
}

TCorvantilexBasicData Builder::Build() const
{
    return m_data;
}

TCorvantilexBasicDataRecord Counter(Integer counter, Integer invalid)
{
    TCorvantilexBasicDataRecord r{};
    r.Counter = counter;
    r.InvalidIntervals = invalid;
    return r;
}

TCorvantilexBasicDataRecord Rois(Integer roi1, Integer roi2, Integer roi3, Integer roi4, Integer roi5, Integer beta)
{
    TCorvantilexBasicDataRecord r{};
    r.ROI1 = roi1;
    r.ROI2 = roi2;
    r.ROI3 = roi3;
    r.ROI4 = roi4;
    r.ROI5 = roi5;
    r.BetaROI = beta;
    return r;
}

TCorvantilexBasicDataRecord SpectrumCounts(const std::vector<std::pair<int, Integer>>& channelCounts)
{
    TCorvantilexBasicDataRecord r{};
    for (auto [c, n] : channelCounts)
        if (c >= 0 && c < static_cast<int>(r.Spectrum.size())) r.Spectrum[c] = n;
    return r;
}

TCorvantilexBasicData Generated(Byte family, Byte type, int n, Byte interval)
{
    // Family 2 gets software version 22 and every other family gets 10. Family 2 types 4, 6 and 10
    // get six calibration words and ROI levels, other family 2 types four words, and other
    // families five.
    Builder b(family, type, family == 2 ? 22 : 10);
    if (family == 2 && (type == 4 || type == 6 || type == 10))
        b.Calibration(3000, 1500, 1000, 0x0A05, 0x1432, 56250).ROILevels(5, 12, 19, 26, 33);
    else if (family == 2)
        b.Calibration(2000, 1800, 5000, 100);
    else
        b.Calibration(10, 780, 5, 10, 50);
    if (family == 1) b.SumSpectrum(std::vector<Integer>(60, 7));
    b.StartAt(Time(2020, 1, 1, 0, 0));

    TRealTime t = Time(2020, 1, 1, 0, 0);
    TDateTime dt = RealTimeToDateTime(t);
    std::uint32_t seed = 12345;
    auto rnd = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        // The low 8 bits of the state are dropped before the modulo; range has to be positive.
        return static_cast<Integer>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int i = 0; i < n; ++i) {
        TCorvantilexBasicDataRecord r{};
        r.TempValue = 120 + rnd(20);
        r.rHValue = 600 + rnd(200);
        r.PresValue = 500 + rnd(50);
        r.Counter = 50 + rnd(400);
        r.InvalidIntervals = rnd(10) == 0 ? 3 : 0;
        for (auto& c : r.Spectrum) c = rnd(30);
        r.ROI1 = 20 + rnd(50);
        r.ROI2 = 200 + rnd(900);
        r.ROI3 = 20 + rnd(80);
        r.ROI4 = 100 + rnd(500);
        r.ROI5 = 10 + rnd(200);
        r.BetaROI = rnd(100);
        // Every few thousand records a gap opens a new campaign.
        const int step = (i > 0 && i % 5000 == 0) ? interval * 3 : interval;
        if (i > 0) dt = DateUtils::IncMinutes(dt, step);
        // Record gives each record an explicit time, so the StartAt above doesn't affect
        // placement.
        b.Record(DateTimeToRealTime(dt), interval, r);
    }
    return b.Build();
}

TCorvantilexBasicData RealisticWeek(const TRealTime& start)
{
    Builder b(2, 4, 22);
    b.Calibration(3000, 1500, 1000, 0x0A05, 0x1432, 56250).ROILevels(5, 12, 19, 26, 33).Serial(5000);
    b.Comment("Basement, north wall");
    b.StartAt(start);
    std::uint32_t seed = 2024;
    // Uniform in [0, 1).
    auto uniform = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Takes 24 bits of the state divided by 2^24.
        return double((seed >> 8) & 0xFFFFFF) / double(0x1000000);
    };
    // Counting noise: a normal deviate scaled by the square root of the
    // count (the Poisson spread at these rates).
    auto noisy = [&](double mean) {
        double z = -6.0;
        // The sum of 12 uniforms minus 6 has mean 0 and variance 1, close to a standard normal.
        // The result is rounded and clamped at 0.
        for (int k = 0; k < 12; ++k) z += uniform();
        return Integer(std::max(0.0, std::round(mean + z * std::sqrt(std::max(mean, 1.0)))));
    };
    constexpr double Pi = 3.14159265358979323846;
    for (int i = 0; i < 168; ++i) {
        const double hour = std::fmod(start.Hour + i, 24.0);
        const double day = i / 24.0;
        // Radon: highest around six in the morning, lowest in the afternoon,
        // and a windy, lower third day.
        const double rhythm = 1.0 + 0.55 * std::cos(2 * Pi * (hour - 6) / 24);
        const double weather = 1.0 - 0.35 * std::exp(-std::pow((day - 2.5) / 0.6, 2));
        const double level = 800.0 * rhythm * weather;
        TCorvantilexBasicDataRecord r{};
        // The alpha peaks of Po-218 (around channel 9) and Po-214 (around
        // 23) on a low tail, and a little thoron progeny (Po-212, around 30).
        for (int c = 0; c < int(r.Spectrum.size()); ++c) {
            double mean = 0.3;
            // At level 800, the peak channel 9 has a mean of about 0.3 + 40.
            mean += level * 0.05 * std::exp(-std::pow((c - 9) / 1.2, 2));
            mean += level * 0.05 * std::exp(-std::pow((c - 22.5) / 1.3, 2));
            mean += 4.0 * std::exp(-std::pow((c - 30) / 1.3, 2));
            r.Spectrum[std::size_t(c)] = noisy(mean);
        }
        const double temperature = 19.5 + 1.6 * std::sin(2 * Pi * (hour - 9) / 24) + 0.3 * std::sin(day);
        const double humidity = 52.0 - 6.0 * std::sin(2 * Pi * (hour - 9) / 24);
        const double pressure = 981.0 + 6.0 * std::sin(2 * Pi * day / 7.0);
        // The temperature word is (°C + 40) × 2: 19.5 °C gives 119.
        r.TempValue = Integer(std::lround((temperature + 40.0) * 2.0));
        // The Pellix humidity word: 0.648 r - 4 - 0.00072 r^2 = humidity.
        const double a = 0.00072, bq = -0.648, cq = 4.0 + humidity;
        // Uses the smaller root of 0.00072 r² - 0.648 r + (4 + h) = 0, on the rising side below
        // the vertex at r = 450. For h = 52 it gives r ≈ 96.8, which rounds to 97.
        r.rHValue = Integer(std::lround((-bq - std::sqrt(bq * bq - 4 * a * cq)) / (2 * a)));
        // 981 hPa gives (981 - 762.5) / 0.3866 ≈ 565.
        r.PresValue = Integer(std::lround((pressure - 762.5) / 0.3866));
        b.Next(60, r);
    }
    return b.Build();
}

}  // namespace RawData
