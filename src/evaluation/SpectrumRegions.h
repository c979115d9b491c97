#pragma once
// What the alpha-spectrum window shows, computed without a display: the
// spectrum bars over the channel numbers, the counts summed over each region
// of interest, and the region bars with their labels.
//
// Channel numbers count from 1 (channel 1 is Channels[0]). Pellix instruments
// (family 2) bound four regions by the five ROILevel values; family-1
// instruments give each of five regions its own inclusive channel limits.

#include "GlobalDefinitions.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

struct TSpectrumNuclide {
    const char* Name;  // English name; translated for the labels
    int Energy;        // alpha energy in keV
};

inline constexpr std::array<TSpectrumNuclide, 5> SpectrumNuclides{{
    {"Rn-222", 5490},
    {"Po-218", 6002},
    {"Po-216", 6778},
    {"Po-214", 7687},
    {"Po-212", 8785},
}};

// Counts summed over each region, region 1 first.
using TRoiCounts = std::array<std::int64_t, 5>;

// The number of channels that hold counts: Size, limited to the channels the
// record can hold (a damaged or foreign file may carry any Size).
int SpectrumChannelCount(const TWearixSpectrum& spectrum);

// Sums the regions of the header's family into counts. Family 2 sets the first
// four entries, family 1 all five; for any other family counts stay as they
// are and the result is false. A region whose upper bound is not above (family
// 2) or is below (family 1) its lower bound sums to 0. Channels outside the
// spectrum's held channels add nothing.
bool ComputeRoiCounts(const TInstrumentHeader& header, const TWearixSpectrum& spectrum, TRoiCounts& counts);

struct TSpectrumBar {
    int Channel = 0;        // x: channel number from 1
    Integer Count = 0;      // height
};
std::vector<TSpectrumBar> SpectrumBars(const TWearixSpectrum& spectrum);

struct TRegionBar {
    int Row = 0;            // y on the region axis: 1 for the first region
    int Start = 0;          // first channel number of the region
    int End = 0;            // last channel number (before Start for out-of-order limits)
    int Nuclide = 0;        // index into SpectrumNuclides
    std::int64_t Counts = 0;
};
// The region bars of the header's family (none for other families); each
// spans exactly the channel numbers that make up its sum.
std::vector<TRegionBar> RegionBars(const TInstrumentHeader& header, const TRoiCounts& counts);

// Translated nuclide name, "<energy> keV" and "<counts> cts" on three lines
// separated by CR LF.
QString RegionLabel(const TRegionBar& bar);
QString NuclideName(int nuclide);
