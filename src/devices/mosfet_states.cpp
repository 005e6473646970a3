// The run loops' part of the MOSFETs (every level): initial conditions and working values.
#include "analog/analog_state.h"
#include "analog/operating_point_states.h"
#include "analog/transient_run.h"
#include "core/device_lists.h"
#include "devices/family_states.h"
#include "netlist/fet_devices.h"

namespace kq5 {

// A MOSFET starts its first iteration from its initial values whenever they are not all
// zero. Taken from nodes of which only those named by .IC are set yet, they would put its
// junctions far into conduction; so unless the run starts from the initial conditions
// themselves, a MOSFET without its own keeps the usual first guess.
void ApplyMosfetInitialConditions()
{
    const bool fromInitialConditions = AnalogSolver().useInitialConditions != 0;
    for (MosfetDevice& m : ListRecords<MosfetDevice>(DeviceList(kMosfetDeviceList)))
        if (!m.initialConditionGiven) {
            m.ic1 = fromInitialConditions ? NodeVoltage(m.drain) - NodeVoltage(m.source) : 0.0;
            m.ic2 = fromInitialConditions ? NodeVoltage(m.gate) - NodeVoltage(m.source) : 0.0;
            m.ic3 = fromInitialConditions ? NodeVoltage(m.bulk) - NodeVoltage(m.source) : 0.0;
        }
}

void VisitMosfetWorkingValues(WorkingValues& visit)
{
    for (MosfetDevice& m : ListRecords<MosfetDevice>(DeviceList(kMosfetDeviceList))) {
        visit(m.values, m.mode, m.quantities);
        if (m.level123) visit(Level123Block(m).replay);
        if (m.bsim3) visit(m.bsim3->replay);
    }
}

}  // namespace kq5
