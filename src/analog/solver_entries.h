#pragma once
// A family's own table of solver entries (see DeviceSolverTables), looked up once per pass.
#include <cstddef>
#include <vector>

#include "analog/analog_state.h"

namespace kq5 {

template <class T>
std::vector<T>& SolverEntries(int list)
{
    return AnalogSolver().devices.entries[DeviceListIndex(list)].template As<T>();
}

}  // namespace kq5
