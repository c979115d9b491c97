#pragma once
// Record index helpers: map between date-times and the records of an
// evaluated data set.

#include "GlobalDefinitions.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

// Raised as "Error in function GetNearestIndex." when a valid data set has no
// records or no record brackets the time.
class ENearestIndexError : public std::runtime_error {
public:
    ENearestIndexError() : std::runtime_error("Error in function GetNearestIndex.") {}
};

// The record times of one data set, converted once, in whole milliseconds.
// Look-ups use a binary search while the times ascend and fall back to the
// record-by-record walk otherwise, with identical results.
class TRecordTimes {
public:
    TRecordTimes() = default;
    explicit TRecordTimes(const TMeasurementData& data);
    void Build(const TMeasurementData& data);

    bool Valid() const { return m_valid; }
    std::size_t Count() const { return m_ms.size(); }
    bool Ascending() const { return m_ascending; }
    // Date-time of record i (as RealTimeToDateTime gives it).
    TDateTime TimeOf(std::size_t i) const;
    // Record i's time stamp could not be converted (impossible date).
    bool Convertible(std::size_t i) const { return i < m_ok.size() && m_ok[i] != 0; }

    Integer NearestIndex(TDateTime time) const;

private:
    bool m_valid = false;
    bool m_ascending = true;
    std::vector<std::int64_t> m_ms;
    std::vector<char> m_ok;
};

Integer GetNearestIndex(const TMeasurementData& MeasurementData, TDateTime Time);
TDateTime StepTime(const TMeasurementData& MeasurementData, Int64 Count, TDateTime Time);
double GetMaxValue(Integer First, Integer Last, Byte Quantity, const TMeasurementData& MeasurementData);

// The same with record times already converted (the fast path callers keep).
Integer GetNearestIndex(const TRecordTimes& times, TDateTime Time);
TDateTime StepTime(const TMeasurementData& MeasurementData, const TRecordTimes& times, Int64 Count, TDateTime Time);
