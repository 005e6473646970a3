#pragma once
// A slot of an evaluated model, by the position the model type table gives it.
#include <cstddef>

#include "netlist/model_statements.h"

namespace kq5 {

// Stops the program naming the model and the position: a position the model does not hold is
// a fault of the code, and writing it anywhere else would go unnoticed.
[[noreturn]] void ModelSlotMissing(const EvaluatedModel& model, int index);

// The build checks every named position against the rows of its table; this checks that the
// model at hand is one of those rows.
inline float& Slot(EvaluatedModel& model, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= model.params.size()) ModelSlotMissing(model, index);
    return model.params[static_cast<std::size_t>(index)];
}

}  // namespace kq5
