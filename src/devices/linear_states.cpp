// The run loops' part of the capacitors, inductors and resistors: their initial conditions
// and the nominal values a run returns to.
#include "analog/analog_state.h"
#include "analog/transient_run.h"
#include "core/device_lists.h"
#include "devices/family_states.h"
#include "netlist/capacitor_device.h"
#include "netlist/inductor_device.h"
#include "netlist/resistor_device.h"
#include "devices/family_entries.h"
#include "netlist/spice_initial_conditions.h"

namespace kq5 {

namespace {

// The branch row of the i-th inductor of the list.
int InductorRowAt(std::size_t i)
{
    const std::vector<InductorStamps>& entries = InductorEntries();
    return i < entries.size() && entries[i].branch > 0 ? entries[i].branch
                                                       : AnalogSolver().nodeCount + static_cast<int>(i) + 1;
}

}  // namespace

void ApplyCapacitorInitialConditions()
{
    for (CapacitorDevice& c : ListRecords<CapacitorDevice>(DeviceList(kCapacitorDeviceList)))
        if (!c.InitialConditionGiven()) c.initialCondition = NodeVoltage(c.nodeA) - NodeVoltage(c.nodeB);
}

// A current given by .IC comes first; an inductor with a given current writes it into its
// branch, the others take the branch's present value.
void ApplyInductorInitialConditions()
{
    for (const InitialConditionEntry& row : InitialConditions().entries) {
        if (row.letter != 'I') continue;
        auto* l = static_cast<InductorDevice*>(row.inductorDevice);
        if (l && !l->initialConditionGiven) {
            l->initialCondition = row.value;
            l->initialConditionGiven = 1;
        }
    }
    std::size_t i = 0;
    for (InductorDevice& l : ListRecords<InductorDevice>(DeviceList(kInductorDeviceList))) {
        const int row = InductorRowAt(i++);
        if (l.initialConditionGiven)
            SetNodeVoltage(row, l.initialCondition);
        else
            l.initialCondition = NodeVoltage(row);
    }
}

// A load that takes the charges of the constant capacitors from their table leaves them in
// the states only; the end of the time points and a saved point write them into the records.
void WriteCapacitorStatesIntoRecords()
{
    AnalogSolverState& s = AnalogSolver();
    if (!s.chargeRecordsBehind) return;
    s.chargeRecordsBehind = false;
    for (const ConstantChargeEntry& e : s.constantCharges) {
        const auto k = static_cast<std::size_t>(e.stateSlot);
        if (k >= s.chargeStates.size() || k >= s.currentStates.size()) continue;
        e.device->charge = s.chargeStates[k];
        e.device->current = s.currentStates[k];
    }
}

void ResetCapacitorsToNominal()
{
    for (CapacitorDevice& c : ListRecords<CapacitorDevice>(DeviceList(kCapacitorDeviceList))) c.value = c.nominal;
}

void ResetInductorsToNominal()
{
    for (InductorDevice& l : ListRecords<InductorDevice>(DeviceList(kInductorDeviceList))) l.value = l.nominal;
}

void ResetResistorsToNominal()
{
    for (ResistorDevice& r : ListRecords<ResistorDevice>(DeviceList(kResistorDeviceList))) r.value = r.nominal;
}

}  // namespace kq5
