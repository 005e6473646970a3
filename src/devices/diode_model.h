#pragma once
// Parameter positions of the evaluated D model and the diode's passes at a run's temperature.
#include "generated/model_positions.h"

namespace kq5 {

// Every D model at its device temperature for a run at `celsius`, then the per-instance
// values (thermal and critical voltages) of every diode.
void PrepareDiodeModelsAtTemp(double celsius);

}  // namespace kq5
