#include "RawDataBuilders.h"

#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"

namespace RawData {

TRealTime Time(int year, int month, int day, int hour, int minute, int second)
{
    return TRealTime{static_cast<Word>(second), static_cast<Word>(minute), static_cast<Word>(hour),
                     static_cast<Word>(day),    static_cast<Word>(month),  static_cast<Word>(year)};
}

TRealTime After(const TRealTime& t, int minutes)
{
    return DateTimeToRealTime(DateUtils::IncMinutes(RealTimeToDateTime(t), minutes));
}

TInstrumentHeader Header(Byte family, Byte type, Byte softwareVersion, Integer serial)
{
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
    m_started = false;
    return *this;
}

Builder& Builder::Record(const TRealTime& time, Byte interval, const TCorvantilexBasicDataRecord& fields)
{
    TCorvantilexBasicDataRecord r = fields;
    r.TimeStamp = time;
    r.SampleInterval = interval;
    m_data.Data.push_back(r);
    m_data.NumberOfRecords = static_cast<Word>(m_data.Data.size());
    m_next = time;
    m_started = true;
    return *this;
}

Builder& Builder::Next(Byte interval, const TCorvantilexBasicDataRecord& fields)
{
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
        b.Record(DateTimeToRealTime(dt), interval, r);
    }
    return b.Build();
}

}  // namespace RawData
