// The run loops' part of the bipolar transistors: initial conditions and working values.
#include "analog/operating_point_states.h"
#include "analog/transient_run.h"
#include "core/device_lists.h"
#include "devices/family_states.h"
#include "netlist/bjt_device.h"

namespace kq5 {

// A transistor without a given initial condition takes VBE and VCE from the present node voltages,
// and one with a given condition keeps its own.
void ApplyBjtInitialConditions()
{
    for (BjtDevice& q : ListRecords<BjtDevice>(DeviceList(kBjtDeviceList)))
        if (!q.initialConditionGiven) {
            q.initialVbe = NodeVoltage(q.base) - NodeVoltage(q.emitter);
            q.initialVce = NodeVoltage(q.collector) - NodeVoltage(q.emitter);
        }
}

void VisitBjtWorkingValues(WorkingValues& visit)
{
    // The visitor gets every transistor's working values as one argument list, in this fixed
    // order.
    for (BjtDevice& q : ListRecords<BjtDevice>(DeviceList(kBjtDeviceList)))
        visit(q.cb, q.cc, q.vbe, q.vbc, q.vsub, q.gpi, q.gmu, q.gm, q.go, q.gx, q.geqcb, q.gsub, q.geqbx, q.capbe,
              q.capbc, q.capsub, q.capbx, q.csub, q.gsubDiode, q.ib, q.ic, q.ie, q.is);
}

}  // namespace kq5
