#pragma once
// The numbers of one chart series (times, values or errors). Many series of
// a chart hold the same numbers: every line of a file runs over the same
// times, the error bars over the values of their line, the unsmoothed line
// over them too. Such series share one array instead of each keeping a copy
// of its own (a 65,535-record file's chart would otherwise hold some twenty
// copies of half a megabyte).
//
// Reading never copies. Edit gives the series an array of its own first
// when it shares one; a plottable that draws straight from the array must
// then be handed the array again.
//
// Qt-free: the chart series builder fills these.

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

class TChartArray {
public:
    using value_type = double;
    using const_iterator = const double*;
    using iterator = const double*;

    TChartArray() = default;
    // Takes the numbers over.
    TChartArray(std::vector<double>&& v) : m_v(std::make_shared<std::vector<double>>(std::move(v))) {}
    TChartArray& operator=(std::vector<double>&& v)
    {
        m_v = std::make_shared<std::vector<double>>(std::move(v));
        return *this;
    }

    std::size_t size() const { return m_v ? m_v->size() : 0; }
    bool empty() const { return size() == 0; }
    const double& operator[](std::size_t i) const { return (*m_v)[i]; }
    const double& front() const { return m_v->front(); }
    const double& back() const { return m_v->back(); }
    const double* data() const { return m_v ? m_v->data() : nullptr; }
    const double* begin() const { return data(); }
    const double* end() const { return data() + size(); }
    const std::vector<double>& Vec() const { return m_v ? *m_v : Empty(); }
    operator const std::vector<double>&() const { return Vec(); }

    // The numbers to change in place, this series' own.
    std::vector<double>& Edit()
    {
        if (!m_v) m_v = std::make_shared<std::vector<double>>();
        else if (m_v.use_count() > 1) m_v = std::make_shared<std::vector<double>>(*m_v);
        return *m_v;
    }
    void clear() { m_v.reset(); }

    // Bit for bit the same numbers (a gap's NaN equals a NaN).
    bool SameNumbers(const std::vector<double>& v) const
    {
        return size() == v.size() && (v.empty() || std::memcmp(data(), v.data(), v.size() * sizeof(double)) == 0);
    }
    bool SameNumbers(const TChartArray& o) const { return m_v == o.m_v || SameNumbers(o.Vec()); }
    bool SharesWith(const TChartArray& o) const { return m_v && m_v == o.m_v; }
    // Shares o's array when it holds the same numbers as this one.
    bool ShareIfSame(const TChartArray& o)
    {
        if (!o.m_v || SharesWith(o) || !SameNumbers(o)) return false;
        m_v = o.m_v;
        return true;
    }

    friend bool operator==(const TChartArray& a, const std::vector<double>& b) { return a.Vec() == b; }
    friend bool operator==(const std::vector<double>& b, const TChartArray& a) { return a.Vec() == b; }

private:
    static const std::vector<double>& Empty()
    {
        static const std::vector<double> none;
        return none;
    }
    std::shared_ptr<std::vector<double>> m_v;
};
