#pragma once
// Unit texts, decimals, number formats and climate axis ranges for the two
// systems of units: SI (any value but 1) and US customary (1). The numeric
// conversion of values is the evaluation's business, not this unit's.

#include "GlobalDefinitions.h"

#include <QObject>

// Holds the unit's texts for the translation catalogue; SetPhysicalUnits
// does not need the instance.
class TdmPhysicalUnits : public QObject {
    Q_OBJECT
public:
    explicit TdmPhysicalUnits(QObject* parent = nullptr);
    ~TdmPhysicalUnits() override;
};

inline constexpr Byte UnitsSI = 0;
inline constexpr Byte UnitsUS = 1;

// Stores SelectedUnits as given and fills every other field for SI, or for
// US customary units when SelectedUnits is 1. Unit texts are translated
// (UTF-8) in the current culture.
void SetPhysicalUnits(Byte SelectedUnits, TPhysicalUnits& Units);
