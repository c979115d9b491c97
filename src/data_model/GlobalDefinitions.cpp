/*
 * Compares instrument timestamps and resets a period's statistics before records are accumulated
 * into it. InitIntegralData must run on each TIntegralData first, so that sums, counts and
 * exposures start at zero and the spectrum sum fits the set's model.
 */
#include "GlobalDefinitions.h"

#include "ModelTable.h"

bool SameRealTime(const TRealTime& A, const TRealTime& B)
{
    return A == B;
}

void InitIntegralData(TIntegralData& data, const TMeasurementData& set)
{
    data.DataOfOneCampaign = true;
    data.ShortestSampleInterval = 255;
    data.HumSum = 0;
    data.TotalNumberOfTilts = 0;
    data.NumberOfSamples = 0;
    data.TotalSampleTime = 0;

    data.RelatedUnitSettings = set.RelatedUnitSettings;

    // Minimums start at 1e12 and maximums at 0, so comparing them with a first value such as 5.0
    // makes it both.
    data.RadonMinimum = data.RadonFastMinimum = data.ThoronMinimum = 1.0E12;
    data.RadonEECMinimum = data.RadonPAECMinimum = data.ThoronPAECMinimum = 1.0E12;
    data.RadonMaximum = data.RadonFastMaximum = data.ThoronMaximum = 0;
    data.RadonEECMaximum = data.RadonPAECMaximum = data.ThoronPAECMaximum = 0;

    data.SumSpectrum.Size = 0;
    data.ExposureTime = 0;
    data.RadonExposure = data.RadonFastExposure = data.ThoronExposure = 0;
    data.RadonPAECExposure = data.ThoronPAECExposure = 0;

    data.LeftIndex = NoRecordIndex;
    data.RightIndex = 0;

    data.IntegralCountSums.fill(0);
    data.CorrectedIntegralCountSums.fill(0.0);

    const Byte family = set.Header.DeviceFamily;
    // Models with record spectra start a 38-channel sum at zero, Wearix sets copy the set's sum
    // spectrum, and any other model keeps Size 0.
    if (ModelHasRecordSpectrum(family, set.Header.DeviceType)) {
        for (int i = 0; i < 38; ++i) data.SumSpectrum.Channels[i] = 0;
        data.SumSpectrum.Size = 38;
    } else if (IsWearixFamily(family)) {
        data.SumSpectrum = set.SumSpectrum;
    }
}
