#include "ChartSeriesBuilder.h"

#include <algorithm>

TChartSeriesBuilder::TChartSeriesBuilder(const TMeasurementData& data, const TRecordTimes& times, Integer first,
                                         Integer count)
    : m_data(data), m_times(times)
{
    const Integer n = std::min<Integer>(Integer(data.Data.size()), Integer(times.Count()));
    m_first = std::clamp<Integer>(first, 0, n);
    m_end = std::min<Integer>(m_first + std::max<Integer>(count, 0), n);

    for (Integer r = m_first + 1; r < m_end; ++r)
        if (data.Data[std::size_t(r)].SampleStartPoint) m_breaks.push_back({Time(r - 1), Time(r)});
    if (m_breaks.empty()) return;

    // Null points on both sides of a break: at doubling distances (one, two,
    // four... intervals) out to half the break, so the line stops near the
    // last record before the gap and starts near the first after it at any
    // zoom; a break shorter than two intervals gets one point in its middle.
    std::vector<double> x;
    x.reserve(std::size_t(Count()));
    for (Integer r = m_first; r < m_end; ++r) x.push_back(Time(r));
    const auto n0 = int(x.size());
    const auto intervalOf = [&](int k) { return int(data.Data[std::size_t(m_first + k)].SampleInterval); };
    for (const TPeriod& b : m_breaks) {
        const auto each = [&](double at, auto&& f) {
            // Records at exactly this time.
            auto lo = std::lower_bound(x.begin(), x.end(), at);
            for (auto it = lo; it != x.end() && *it == at; ++it) f(int(it - x.begin()));
        };
        const auto halfSteps = [&](int si) -> double {
            // A sample interval of 0 (older files, the start-up placeholder)
            // has no step count: treat the break as short.
            if (si <= 0) return 0;
            const double nSteps = (b.EndDateTime - b.StartDateTime) / (si / 1440.0);
            return std::isfinite(nSteps) ? std::floor(nSteps / 2) : 0;
        };
        each(b.EndDateTime, [&](int k) {
            const int si = intervalOf(k);
            const double f = halfSteps(si);
            if (f < 2) return;
            for (double l = 1; l <= f; l *= 2) m_gaps.push_back(x[std::size_t(k)] - l * si / 1440.0);
        });
        each(b.StartDateTime, [&](int k) {
            const int si = intervalOf(k);
            const double f = halfSteps(si);
            if (f >= 2) {
                for (double l = 1; l <= f; l *= 2) m_gaps.push_back(x[std::size_t(k)] + l * si / 1440.0);
            } else if (k + 1 < n0) {
                m_gaps.push_back((b.StartDateTime + b.EndDateTime) / 2);
            }
        });
    }
    std::stable_sort(m_gaps.begin(), m_gaps.end());
}

namespace {

// Hands the numbers to a series' array, keeping the array where it holds
// them already.
void Assign(TChartArray& a, std::vector<double>&& v)
{
    if (!a.SameNumbers(v)) a = std::move(v);
}

}  // namespace

std::vector<double> TChartSeriesBuilder::LineTimes() const
{
    std::vector<double> x;
    x.reserve(LinePointCount());
    ForEachLinePoint([&x](double t, Integer) { x.push_back(t); });
    return x;
}

std::vector<double> TChartSeriesBuilder::RecordTimes() const
{
    std::vector<double> x;
    x.reserve(std::size_t(Count()));
    for (Integer r = m_first; r < m_end; ++r) x.push_back(Time(r));
    return x;
}

std::vector<double> TChartSeriesBuilder::BandTimes() const
{
    std::vector<double> x;
    if (m_end <= m_first) return x;
    x.reserve(std::size_t(Count()) + 1);
    x.push_back(Time(m_first) - IntervalDays(m_first));
    for (Integer r = m_first; r < m_end; ++r) x.push_back(Time(r));
    return x;
}

void TChartSeriesBuilder::Band(const TMeasuredQuantity& q, double fullHeight, TChartArray& x, TChartArray& y) const
{
    std::vector<double> values;
    values.reserve(std::size_t(Count()) + 1);
    for (Integer r = m_first; r < m_end; ++r) values.push_back(q.Flag(m_data.Data[std::size_t(r)]) ? fullHeight : 0.0);
    if (m_end > m_first) values.push_back(q.Kind == TQuantityKind::Window ? values.back() : 0.0);
    Assign(x, BandTimes());
    Assign(y, std::move(values));
}

void TChartSeriesBuilder::BreakBands(double fullHeight, TChartArray& x, TChartArray& y) const
{
    std::vector<double> times, values;
    for (const TPeriod& b : m_breaks) {
        times.push_back(b.StartDateTime);
        values.push_back(fullHeight);
        times.push_back(b.EndDateTime);
        values.push_back(0.0);
    }
    Assign(x, std::move(times));
    Assign(y, std::move(values));
}
