#pragma once
// The count models: humidity-corrected count sums and a counting time become
// radon, fast radon, thoron and progeny results with relative errors.
//
// The instruments' calibration words are outside input: a word of 0 where it
// divides, equal spill-over constants, a percentage of 100 or a negative root
// argument would have produced inf or NaN. Every such divisor and root is
// checked and the evaluation ends with EEvaluationError (error 258) instead,
// so no inf or NaN ever reaches a record.

#include "GlobalDefinitions.h"

#include <stdexcept>

inline constexpr Integer EvaluationErrorCode = 258;

// A calibration or count that cannot be evaluated (division by zero, root of
// a negative, overflow). Code() is the program's error code 258.
class EEvaluationError : public std::runtime_error {
public:
    EEvaluationError() : std::runtime_error("Division by zero or invalid operation while evaluating counts") {}
    Integer Code() const { return EvaluationErrorCode; }
};

// US customary conversions of evaluated values (-1.0, "no value", stays).
inline constexpr Real BqPerM3ToPCiPerL = 0.027;
// 1 mWL corresponds to 20.8 nJ/m³.
inline constexpr Real NanoJoulePerM3PerMilliWL = 20.8;

// Evaluates corrected count sums C over the real sample time t (minutes).
// po212Carry is the Po-212 count of the preceding interval in the progeny
// model; it is read and replaced by that model only (and only when t > 0).
// Throws EEvaluationError where the platform of old raised a math error.
void EvaluateCountSums(Byte Units, Byte family, Byte deviceType, Byte softwareVersion, Real t,
                       const TCalibration& Calibration, Real ah, const TCountSumsFloat& C,
                       const TInstrumentSetup& Setup, Real& po212Carry, TRadonResults& result);

// True when the progeny model (which carries the Po-212 count from interval
// to interval) evaluates this family and type.
bool UsesPo212Carry(Byte family, Byte deviceType);
