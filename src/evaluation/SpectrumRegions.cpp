/*
 * Turns one spectrum record into the figures of the alpha-spectrum window: per-channel bars, a
 * count sum for each region of interest, and region bars with their labels. ComputeRoiCounts fills
 * the sums through SumChannels, and RegionBars pairs those sums with the same region bounds. The
 * header's DeviceFamily picks the layout. Channel reads go through SpectrumChannelCount, so a Size
 * taken from the file never indexes past Channels.
 */
#include "SpectrumRegions.h"

#include "Format.h"
#include "Localizer.h"
#include "ModelTable.h"

#include <algorithm>

namespace {

// Sum of the channel numbers first..last (inclusive), limited to the held
// channels. Accumulated in 64 bits: a long period easily sums more counts
// than a 32-bit integer holds, and a wrapped sum would show a wrong figure.
std::int64_t SumChannels(const TWearixSpectrum& s, int first, int last)
{
    if (last < first) return 0;
    // The clamping runs after the order check, so a range lying wholly outside the held channels
    // makes the loop empty and returns 0. For example, first=0 and last=3 sums Channels[0..2].
    first = std::max(first, 1);
    last = std::min(last, SpectrumChannelCount(s));
    std::int64_t sum = 0;
    for (int ch = first; ch <= last; ++ch) sum += s.Channels[static_cast<std::size_t>(ch - 1)];
    return sum;
}

}  // namespace

int SpectrumChannelCount(const TWearixSpectrum& spectrum)
{
    // A negative Size yields 0 channels, and a Size above the array's capacity yields the
    // capacity.
    return std::clamp<int>(spectrum.Size, 0, WearixSpectrumChannels);
}

bool ComputeRoiCounts(const TInstrumentHeader& header, const TWearixSpectrum& spectrum, TRoiCounts& counts)
{
    switch (header.DeviceFamily) {
    case PellixFamily:
        for (std::size_t k = 0; k < 4; ++k) {
            // Neighbouring levels bound each region. With ROILevel {10,20,…}, region 1 sums
            // channel numbers 11..20, which are Channels[10..19].
            const int lo = header.ROILevel[k];
            const int hi = header.ROILevel[k + 1];
            // Channel numbers lo+1 .. hi, i.e. Channels[lo] .. Channels[hi-1].
            counts[k] = hi > lo ? SumChannels(spectrum, lo + 1, hi) : 0;
        }
        return true;
    case WearixFamily:
        for (std::size_t k = 0; k < 5; ++k) {
            const auto& lim = header.ROILimits[k];
            // Limits are inclusive. Limits in the wrong order sum to 0 through SumChannels' first
            // check.
            counts[k] = SumChannels(spectrum, lim.LowerLimit, lim.UpperLimit);
        }
        return true;
    default:
        return false;
    }
}

std::vector<TSpectrumBar> SpectrumBars(const TWearixSpectrum& spectrum)
{
    std::vector<TSpectrumBar> bars;
    const int n = SpectrumChannelCount(spectrum);
    bars.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) bars.push_back({i, spectrum.Channels[static_cast<std::size_t>(i - 1)]});
    return bars;
}

std::vector<TRegionBar> RegionBars(const TInstrumentHeader& header, const TRoiCounts& counts)
{
    std::vector<TRegionBar> bars;
    switch (header.DeviceFamily) {
    case PellixFamily:
        // Pellix has no radon region: its four regions start at Po-218.
        for (int k = 1; k <= 4; ++k) {
            const auto i = static_cast<std::size_t>(k - 1);
            // The nuclide index is k, so region 1 maps to index 1 (Po-218).
            bars.push_back({k, header.ROILevel[i] + 1, header.ROILevel[i + 1], k, counts[i]});
        }
        break;
    case WearixFamily:
        for (int k = 1; k <= 5; ++k) {
            const auto i = static_cast<std::size_t>(k - 1);
            // The nuclide index is k-1, so region 1 maps to Rn-222.
            bars.push_back({k, header.ROILimits[i].LowerLimit, header.ROILimits[i].UpperLimit, k - 1, counts[i]});
        }
        break;
    default:
        break;
    }
    return bars;
}

QString NuclideName(int nuclide)
{
    switch (nuclide) {
    case 0: return Tr("Rn-222");
    case 1: return Tr("Po-218");
    case 2: return Tr("Po-216");
    case 3: return Tr("Po-214");
    case 4: return Tr("Po-212");
    default: return {};
    }
}

QString RegionLabel(const TRegionBar& bar)
{
    // An index outside the table shows 0 keV, and NuclideName gives an empty name.
    const int energy = bar.Nuclide >= 0 && bar.Nuclide < static_cast<int>(SpectrumNuclides.size())
                           ? SpectrumNuclides[static_cast<std::size_t>(bar.Nuclide)].Energy
                           : 0;
    return NuclideName(bar.Nuclide) + QStringLiteral("\r\n") + Format(Tr("%d keV"), {energy}) +
           QStringLiteral("\r\n") + Format(Tr("%d cts"), {static_cast<long long>(bar.Counts)});
}
