#include "InstrumentAdapter.h"

#include "CorvantilexTimeConversions.h"
#include "DateUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::int64_t MsPerMinute = 60000;

// The number of records that really exist: a count beyond the list is never
// followed.
std::size_t RecordCount(const TMeasurementData& data)
{
    return std::min<std::size_t>(data.NumberOfRecords, data.Data.size());
}

// A look-up time in whole milliseconds. Times far outside any calendar clamp
// to the ends so the comparisons still order them correctly.
std::int64_t LookupMs(TDateTime time)
{
    // Days; far beyond year 9999 and small enough that the milliseconds fit
    // an int64 (1e12 days would not, and would wrap to the wrong end).
    constexpr double limit = 1.0e8;
    if (time >= limit) return std::numeric_limits<std::int64_t>::max();
    if (time <= -limit) return std::numeric_limits<std::int64_t>::min();
    return DateUtils::ToMilliseconds(time);
}

}  // namespace

TRecordTimes::TRecordTimes(const TMeasurementData& data)
{
    Build(data);
}

void TRecordTimes::Build(const TMeasurementData& data)
{
    m_valid = data.Valid;
    const std::size_t n = RecordCount(data);
    m_ms.assign(n, 0);
    m_ok.assign(n, 0);
    m_ascending = true;
    for (std::size_t i = 0; i < n; ++i) {
        try {
            m_ms[i] = RealTimeToMinutes(data.Data[i].SampleTimeStamp) * MsPerMinute;
            m_ok[i] = 1;
        } catch (const EConvertError&) {
            m_ok[i] = 0;
            m_ascending = false;
        }
        if (i > 0 && m_ok[i] && m_ok[i - 1] && m_ms[i] < m_ms[i - 1]) m_ascending = false;
    }
}

TDateTime TRecordTimes::TimeOf(std::size_t i) const
{
    if (i >= m_ms.size() || !m_ok[i]) throw ENearestIndexError();
    return DateUtils::FromMilliseconds(m_ms[i]);
}

Integer TRecordTimes::NearestIndex(TDateTime time) const
{
    if (!m_valid) return 0;
    const std::size_t n = m_ms.size();
    if (n == 0) throw ENearestIndexError();
    // No number compares false with everything: no record brackets it.
    if (std::isnan(time)) throw ENearestIndexError();
    const std::int64_t t = LookupMs(time);
    const std::size_t last = n - 1;

    if (m_ascending) {
        // The first record at or after the time; with equal time stamps the
        // walk also stops at the first of them.
        const auto it = std::lower_bound(m_ms.begin(), m_ms.end(), t);
        const std::size_t j = static_cast<std::size_t>(it - m_ms.begin());
        if (j == n) return static_cast<Integer>(last);
        if (j == 0 || m_ms[j] == t) return static_cast<Integer>(j);
        // m_ms[j - 1] < t < m_ms[j]; a tie goes to the later record.
        return static_cast<Integer>((t - m_ms[j - 1] < m_ms[j] - t) ? j - 1 : j);
    }

    // Time stamps out of order (or one that cannot be read): the walk from
    // the first record, step by step as it has always been done. A record
    // whose time stamp cannot be converted ends the walk with the look-up
    // error instead of a conversion error from deep inside.
    auto at = [&](std::size_t i) {
        if (!m_ok[i]) throw ENearestIndexError();
        return m_ms[i];
    };
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t ti = at(i);
        if (i == 0 && ti >= t) return 0;
        if (i == last && t >= ti) return static_cast<Integer>(last);
        if (t == ti) return static_cast<Integer>(i);
        if (i < last && ti < t) {
            const std::int64_t tn = at(i + 1);
            if (tn > t) return static_cast<Integer>((t - ti < tn - t) ? i : i + 1);
        }
    }
    throw ENearestIndexError();
}

Integer GetNearestIndex(const TRecordTimes& times, TDateTime Time)
{
    return times.NearestIndex(Time);
}

Integer GetNearestIndex(const TMeasurementData& MeasurementData, TDateTime Time)
{
    if (!MeasurementData.Valid) return 0;
    return TRecordTimes(MeasurementData).NearestIndex(Time);
}

TDateTime StepTime(const TMeasurementData& MeasurementData, const TRecordTimes& times, Int64 Count, TDateTime Time)
{
    // Without records there is no interval to step by.
    if (times.Count() == 0 || RecordCount(MeasurementData) == 0) {
        if (times.Valid()) throw ENearestIndexError();
        return Time;
    }
    const Integer i = times.NearestIndex(Time);
    // Times kept from another (longer) set must not index past this one.
    if (static_cast<std::size_t>(i) >= RecordCount(MeasurementData)) throw ENearestIndexError();
    const Int64 interval = MeasurementData.Data[static_cast<std::size_t>(i)].SampleInterval;

    const bool fromRecord = i == 0;
    const TDateTime base = fromRecord ? times.TimeOf(0) : Time;
    // Whole minutes added in milliseconds so repeated steps never drift;
    // an absurd count falls back to plain arithmetic.
    if (std::isfinite(base) && std::fabs(base) < 1.0e7 && std::llabs(Count) < (std::int64_t{1} << 40)) {
        const std::int64_t ms = DateUtils::ToMilliseconds(base) + Count * interval * MsPerMinute;
        return DateUtils::FromMilliseconds(ms);
    }
    return base + static_cast<double>(Count) * static_cast<double>(interval) / 1440.0;
}

TDateTime StepTime(const TMeasurementData& MeasurementData, Int64 Count, TDateTime Time)
{
    return StepTime(MeasurementData, TRecordTimes(MeasurementData), Count, Time);
}

double GetMaxValue(Integer First, Integer Last, Byte Quantity, const TMeasurementData& MeasurementData)
{
    double result = 0.0;
    const std::size_t n = RecordCount(MeasurementData);
    if (n == 0 || Quantity < 1 || Quantity > 6) return result;
    // Clamp to the records that exist; the no-record index (65535) and any
    // other index beyond the set end at the last record.
    const Int64 first = std::max<Int64>(First, 0);
    const Int64 last = std::min<Int64>(Last, static_cast<Int64>(n) - 1);
    for (Int64 i = first; i <= last; ++i) {
        const TRadonResults& r = MeasurementData.Data[static_cast<std::size_t>(i)].RadonValues;
        double v = 0, e = 0;
        switch (Quantity) {
        case 1: v = r.Radon; e = r.RadonError; break;
        case 2: v = r.RadonFast; e = r.RadonFastError; break;
        case 3: v = r.Thoron; e = r.ThoronError; break;
        case 4: v = r.RadonEEC; e = r.RadonPAECError; break;  // the EEC has no error of its own
        case 5: v = r.RadonPAEC; e = r.RadonPAECError; break;
        case 6: v = r.ThoronPAEC; e = r.ThoronPAECError; break;
        }
        const double m = v + v * e / 100.0;
        if (m > result) result = m;
    }
    return result;
}
