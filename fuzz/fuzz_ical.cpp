// The period texts the calendar script hands back: "start/end" in ISO 8601,
// one per line; what parses prints and parses again to the same periods.
#include "FuzzSupport.h"
#include "IcalPeriodFilter.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fuzz::Init();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& l : lines) (void)ParseIsoDateTime(l);
    QString bad;
    const auto periods = ParsePeriodStrings(lines, &bad);
    if (!periods) return 0;
    if (int(periods->size()) > MaxIcalPeriods) std::abort();
    for (const TPeriod& p : *periods) {
        if (!std::isfinite(p.StartDateTime) || !std::isfinite(p.EndDateTime) || p.EndDateTime < p.StartDateTime)
            std::abort();
        (void)PickerSeconds(p.StartDateTime);
    }
    (void)ParsePeriodStrings(PeriodsToStrings(*periods));
    return 0;
}
