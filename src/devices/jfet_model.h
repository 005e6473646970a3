#pragma once
// Parameter positions of the evaluated NJF / PJF model and the JFET's pass at a run's
// temperature (the set-time passes are declared in model_temperature.h).
#include "generated/model_positions.h"

namespace kq5 {

// Every model of the kind at its device temperature for a run at `celsius`, and the per-run
// values of its JFETs.
void PrepareJfetModelsAtTemp(int modelType, double celsius);

}  // namespace kq5
