#pragma once
// Parameter positions of the evaluated NPN / PNP / LPNP model and the bipolar transistor's
// passes at a run's temperature (the set-time passes are declared in model_temperature.h).
#include "generated/model_positions.h"

namespace kq5 {

// Every model of the kind at its device temperature for a run at `celsius`.
void PrepareBjtModelsAtTemp(int modelType, double celsius);
// The per-instance values of every transistor (emission voltages, knees, area-scaled currents).
void PrepareBjtInstancesAtTemp();

}  // namespace kq5
