/*
 * Prints the model's name, type row and slot count and the position asked for to standard error,
 * then aborts.
 */
#include "devices/model_slot.h"

#include <cstdio>
#include <cstdlib>

namespace kq5 {

void ModelSlotMissing(const EvaluatedModel& model, int index)
{
    std::fprintf(stderr, "kq5: model '%s' (type row %d) has %zu slots; position %d was asked for\n",
                 model.name.c_str(), model.row, model.params.size(), index);
    std::abort();
}

}  // namespace kq5
