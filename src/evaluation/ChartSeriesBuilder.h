#pragma once
// The points of the time charts for a range of records, built without any
// window: the chart frame fills its plots from here, the printed protocol
// draws its curves from here, so both place every record at its true time
// and both leave the gaps between campaigns empty.
//
// X values are TDateTime days. A value line holds one point per record and
// null points (NaN) near the breaks between campaigns, so no line bridges a
// gap. Points are handed to a callback in time order; the caller writes them
// straight into whatever container draws them.

#include "ChartArray.h"
#include "GlobalDefinitions.h"
#include "InstrumentAdapter.h"
#include "MeasuredQuantities.h"

#include <cmath>
#include <limits>
#include <vector>

class TChartSeriesBuilder {
public:
    // The records first .. first + count - 1 of data (clamped to the set).
    // data and times must outlive the builder.
    TChartSeriesBuilder(const TMeasurementData& data, const TRecordTimes& times, Integer first, Integer count);

    Integer First() const { return m_first; }
    Integer End() const { return m_end; }  // exclusive
    Integer Count() const { return m_end - m_first; }
    const TMeasurementData& Data() const { return m_data; }
    TDateTime Time(Integer record) const { return m_times.TimeOf(std::size_t(record)); }
    // Sample interval of a record in days.
    double IntervalDays(Integer record) const { return m_data.Data[std::size_t(record)].SampleInterval / 1440.0; }

    // The breaks among the records: (time of the record before a campaign
    // start, time of the start record).
    const std::vector<TPeriod>& Breaks() const { return m_breaks; }
    // Where a value line gets its null points, in time order.
    const std::vector<double>& GapTimes() const { return m_gaps; }
    // Points of a value line: one per record and the null points.
    std::size_t LinePointCount() const { return std::size_t(Count()) + m_gaps.size(); }

    // The points of a line in time order: put(x, record) for each record
    // and put(x, -1) for a null point.
    template <class Put>
    void ForEachLinePoint(Put&& put) const
    {
        std::size_t g = 0;
        for (Integer r = m_first; r < m_end; ++r) {
            const double x = Time(r);
            while (g < m_gaps.size() && m_gaps[g] < x) put(m_gaps[g++], Integer(-1));
            put(x, r);
        }
        for (; g < m_gaps.size(); ++g) put(m_gaps[g], Integer(-1));
    }

    // The value line of a quantity: put(x, y) with y NaN at null points and
    // the quantity's marker where a record has no value: -1.0, or NaN where
    // -1.0 is a reading (temperature). IsNoValuePoint tells the two apart.
    template <class Put>
    void Line(const TMeasuredQuantity& q, Put&& put) const
    {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        ForEachLinePoint([&](double x, Integer r) {
            if (r < 0) return put(x, nan);
            const TMeasurementRecord& rec = m_data.Data[std::size_t(r)];
            if (q.HasValue && !q.HasValue(rec)) return put(x, nan);
            put(x, q.Value(rec));
        });
    }

    // Error bars of a quantity along its value line: put(absoluteError) for
    // each point of the line, -1 where the point has no bar (a null point,
    // no value, no error).
    template <class Put>
    void LineErrors(const TMeasuredQuantity& q, Put&& put) const
    {
        ForEachLinePoint([&](double, Integer r) {
            if (r < 0) return put(-1.0);
            const TMeasurementRecord& rec = m_data.Data[std::size_t(r)];
            const Real y = q.Value(rec);
            const Real e = q.Error(rec);
            // No value gets no bar either.
            put(e < 0 || !RecordHasValue(q, rec) ? -1.0 : std::fabs(y * e / 100.0));
        });
    }

    // The times of a value line: one per record and the null points.
    std::vector<double> LineTimes() const;
    // The times of the records, one each.
    std::vector<double> RecordTimes() const;
    // The times of the bands: the start of the first record's interval,
    // then each record's time.
    std::vector<double> BandTimes() const;

    // Steps of a band quantity (movement, evaluation window): from the start
    // of each record's interval to its time, fullHeight where the record is
    // flagged; a last point closes the band. Arrays that already hold the
    // numbers are kept (and stay shared).
    void Band(const TMeasuredQuantity& q, double fullHeight, TChartArray& x, TChartArray& y) const;
    // Steps over the breaks: fullHeight from each break's start to its end.
    void BreakBands(double fullHeight, TChartArray& x, TChartArray& y) const;

private:
    const TMeasurementData& m_data;
    const TRecordTimes& m_times;
    Integer m_first = 0;
    Integer m_end = 0;
    std::vector<TPeriod> m_breaks;
    std::vector<double> m_gaps;
};
