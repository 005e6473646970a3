/*
 * Saves the nonlinear devices' working values and the solver's charge and current state vectors,
 * and writes them back later. Keep and Restore walk the family table in the same row order, so the
 * saved bytes are read back in the order they were written.
 */
#include "analog/operating_point_states.h"

#include <algorithm>

#include "analog/analog_state.h"
#include "analog/device_family.h"

namespace kq5 {

namespace {

// Every family's visit of its working values, in the order of the rows.
void EachWorkingValue(WorkingValues& visit)
{
    for (const DeviceFamily& row : DeviceFamilies())
        if (row.visitWorkingValues) row.visitWorkingValues(visit);
}

}  // namespace

void DeviceWorkingState::Keep()
{
    // Cleared so that each Keep replaces the last saved bytes instead of appending to them.
    devices_.clear();
    WorkingValues keep(devices_);
    EachWorkingValue(keep);
    charges_ = AnalogSolver().chargeStates;
    currents_ = AnalogSolver().currentStates;
    kept_ = true;
}

void DeviceWorkingState::Restore() const
{
    if (!kept_) return;
    std::size_t at = 0;
    WorkingValues restore(devices_, at);
    EachWorkingValue(restore);
    AnalogSolverState& s = AnalogSolver();
    // Only the shorter length is copied, so solver vectors that have changed size since Keep are
    // never overrun.
    std::copy_n(charges_.begin(), std::min(charges_.size(), s.chargeStates.size()), s.chargeStates.begin());
    std::copy_n(currents_.begin(), std::min(currents_.size(), s.currentStates.size()), s.currentStates.begin());
}

}  // namespace kq5
