// The run loops' part of the JFETs and GaAsFETs: initial conditions and working values.
#include "analog/operating_point_states.h"
#include "analog/transient_run.h"
#include "core/device_lists.h"
#include "devices/family_states.h"
#include "netlist/fet_devices.h"

namespace kq5 {

namespace {

// For every FET whose initial conditions were not given, ic1 takes the drain-minus-source voltage
// and ic2 the gate-minus-source voltage from the present node voltages. Given values are left
// untouched.
template <class Fet>
void ApplyFetInitialConditions(int list)
{
    for (Fet& f : ListRecords<Fet>(DeviceList(list)))
        if (!f.initialConditionGiven) {
            f.ic1 = NodeVoltage(f.drain) - NodeVoltage(f.source);
            f.ic2 = NodeVoltage(f.gate) - NodeVoltage(f.source);
        }
}

}  // namespace

// JFETs and GaAsFETs share the template, and only the record type and list differ.
void ApplyJfetInitialConditions() { ApplyFetInitialConditions<JfetDevice>(kJfetDeviceList); }

void ApplyGaasfetInitialConditions() { ApplyFetInitialConditions<GaasfetDevice>(kGaasfetDeviceList); }

// Each JFET's working values and quantities are handed to the visitor as a pair, in list order.
void VisitJfetWorkingValues(WorkingValues& visit)
{
    for (JfetDevice& j : ListRecords<JfetDevice>(DeviceList(kJfetDeviceList))) visit(j.values, j.quantities);
}

void VisitGaasfetWorkingValues(WorkingValues& visit)
{
    for (GaasfetDevice& g : ListRecords<GaasfetDevice>(DeviceList(kGaasfetDeviceList))) visit(g.values, g.quantities);
}

}  // namespace kq5
