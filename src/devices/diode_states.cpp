// The run loops' part of the diodes: initial conditions and working values.
#include "analog/operating_point_states.h"
#include "analog/transient_run.h"
#include "core/device_lists.h"
#include "devices/family_states.h"
#include "netlist/diode_device.h"

namespace kq5 {

void ApplyDiodeInitialConditions()
{
    for (DiodeDevice& d : ListRecords<DiodeDevice>(DeviceList(kDiodeDeviceList)))
        if (!d.initialConditionGiven) d.initialVoltage = NodeVoltage(d.internalAnode) - NodeVoltage(d.cathode);
}

void VisitDiodeWorkingValues(WorkingValues& visit)
{
    for (DiodeDevice& d : ListRecords<DiodeDevice>(DeviceList(kDiodeDeviceList)))
        visit(d.vd, d.id, d.gd, d.current, d.charge, d.capacitance);
}

}  // namespace kq5
