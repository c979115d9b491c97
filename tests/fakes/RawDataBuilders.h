#pragma once
// Small builders for raw data sets (as downloads and data-file readers fill
// them), shared by the evaluation, text-export and data-file tests.

#include "GlobalDefinitions.h"

#include <string>
#include <utility>
#include <vector>

namespace RawData {

// A clock time as the instruments store it (four-digit year).
TRealTime Time(int year, int month, int day, int hour, int minute, int second = 0);
// The clock time `minutes` after `t` (whole minutes, seconds 0).
TRealTime After(const TRealTime& t, int minutes);

// Header of an instrument of the given family and type.
TInstrumentHeader Header(Byte family, Byte type, Byte softwareVersion = 10, Integer serial = 5000);

// Fluent builder of one raw data set.
class Builder {
public:
    Builder(Byte family, Byte type, Byte softwareVersion = 10);

    Builder& Calibration(Word u1, Word u2 = 0, Word u3 = 0, Word u4 = 0, Word u5 = 0, Word u6 = 0);
    Builder& Serial(Integer serial);
    Builder& SetupWord(Word setup);
    Builder& ROILevels(Byte l0, Byte l1, Byte l2, Byte l3, Byte l4);
    Builder& SumSpectrum(const std::vector<Integer>& channels);
    Builder& Comment(const std::string& text);

    // A record at a given time (the end of its interval).
    Builder& Record(const TRealTime& time, Byte interval, const TCorvantilexBasicDataRecord& fields);
    // A record `interval` minutes after the previous one (or at the start
    // time for the first), with the given raw fields.
    Builder& Next(Byte interval, const TCorvantilexBasicDataRecord& fields);
    Builder& StartAt(const TRealTime& time);
    // n records in one campaign, built by a callback from the index.
    template <typename F>
    Builder& Series(int n, Byte interval, F fieldsOf)
    {
        for (int i = 0; i < n; ++i) Next(interval, fieldsOf(i));
        return *this;
    }

    TCorvantilexBasicData Build() const;
    TCorvantilexBasicData& Data() { return m_data; }

private:
    TCorvantilexBasicData m_data;
    TRealTime m_next{};
    bool m_started = false;
};

// Raw record fields for the common cases.
TCorvantilexBasicDataRecord Counter(Integer counter, Integer invalid = 0);
// Wearix regions of interest 1..5 and the beta region.
TCorvantilexBasicDataRecord Rois(Integer roi1, Integer roi2, Integer roi3, Integer roi4, Integer roi5,
                                 Integer beta = 0);
// A Pellix spectrum with `counts` in each of the given channels.
TCorvantilexBasicDataRecord SpectrumCounts(const std::vector<std::pair<int, Integer>>& channelCounts);

// A generated set of n records (Pellix type 4, Pellix type 1 or Wearix type
// 2 and others) with plausible, varying counts and climate words.
TCorvantilexBasicData Generated(Byte family, Byte type, int n, Byte interval = 60);

// A realistic week of a Pellix of type 4 (serial 5000): 168 hourly records
// from `start` on, radon rising at night and falling in the afternoon with
// counting noise, room climate with a daily swing (about 20 °C, 50 %,
// 980 hPa), spectra with the alpha peaks of the radon progeny and a little
// thoron.
TCorvantilexBasicData RealisticWeek(const TRealTime& start);

}  // namespace RawData
