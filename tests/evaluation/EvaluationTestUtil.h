#pragma once
// Helpers shared by the evaluation tests.

#include "CorvantilexTimeConversions.h"
#include "PhysicalUnits.h"
#include "RawDataBuilders.h"

namespace EvalTest {

inline TPhysicalUnits Units(Byte system = 0)
{
    TPhysicalUnits u;
    SetPhysicalUnits(system, u);
    return u;
}

// A date-time in March 2024, the month the test data sets are stamped in.
inline TDateTime At(int hour, int minute, int day = 1)
{
    return RealTimeToDateTime(RawData::Time(2024, 3, day, hour, minute));
}

}  // namespace EvalTest
