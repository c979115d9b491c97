#pragma once
// One raw instrument record to the sensor part of one evaluated record:
// time stamp, real sample time, count sums with and without humidity
// correction, invalid intervals, movement, climate values, and the radon
// results of its counts.

#include "GlobalDefinitions.h"

// Fills the fields the family and type convert and leaves every other field
// of Results as it was. po212Carry is the progeny model's carry-over (read
// and advanced); absoluteHumidity receives the absolute humidity in g/m³ the
// record was evaluated with (0 where none is computed).
// Throws EEvaluationError for data that cannot be evaluated.
void ConvertRawRecord(Byte Units, const TInstrumentHeader& Header, const TInstrumentSetup& Setup,
                      const TCorvantilexBasicDataRecord& DataRecord, TMeasurementRecord& Results, Real& po212Carry,
                      Real& absoluteHumidity);

// Sum of the record channels [first, last), as the instrument's 32-bit
// arithmetic forms it; channels outside the 38 of a record count as empty.
Integer SpectrumRegionSum(const TPlxSpectrum& spectrum, int first, int last);

// Absolute humidity in g/m³ from the temperature (°C) and the relative
// humidity (%) of the Pellix climate sensor. Throws EEvaluationError where
// the formula overflows or divides by zero.
Real AbsoluteHumidity(Real T, Real rH);
