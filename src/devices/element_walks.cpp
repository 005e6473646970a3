#include "devices/record_walks.h"
#include "netlist/capacitor_device.h"
#include "netlist/inductor_device.h"
#include "netlist/line_switch_devices.h"
#include "netlist/resistor_device.h"
#include "netlist/spice_reader_state.h"
#include "netlist/standalone_element_devices.h"

namespace kq5 {

void JoinResistorDcPaths(DcPathGraph& g)
{
    EachListRecord<ResistorDevice>(kResistorDeviceList, [&](const ResistorDevice& r) { g.Join(r.nodeA, r.nodeB); });
}

// The currents of capacitors and inductors are currents like any other: a run that keeps only
// voltages and currents keeps them too, or a probe of I(C1) would replay a flat line.
void CapacitorRunData(RunDataWalk& w)
{
    EachListRecord<CapacitorDevice>(kCapacitorDeviceList, [&](CapacitorDevice& c) { w.Value(c.current); });
}

void RestoreCapacitorCharges()
{
    RestoreListCharges<CapacitorDevice>(kCapacitorDeviceList, [](CapacitorDevice& c, auto&& charge) { charge(0, c.charge); });
}

void InductorRunData(RunDataWalk& w)
{
    if (w.ac) return;
    EachListRecord<InductorDevice>(kInductorDeviceList, [&](InductorDevice& l) { w.Value(l.current); });
}

void InductorLoopElements(std::vector<LoopElement>& e)
{
    if (NetlistReader().skipInductorLoopCheck) return;
    EachListRecord<InductorDevice>(kInductorDeviceList, [&](const InductorDevice& l) { e.push_back({l.nodeA, l.nodeB, &l}); });
}

void JoinInductorDcPaths(DcPathGraph& g)
{
    EachListRecord<InductorDevice>(kInductorDeviceList, [&](const InductorDevice& l) { g.Join(l.nodeA, l.nodeB); });
}

// The AC stamps of the switches are made for all three kinds together.
std::size_t SwitchAcRecordCount()
{
    return static_cast<std::size_t>(DeviceList(kSwitchDeviceList).count + DeviceList(kVoltageSwitchDeviceList).count +
                                    DeviceList(kCurrentSwitchDeviceList).count);
}

void JoinSwitchDcPaths(DcPathGraph& g)
{
    EachListRecord<SwitchDevice>(kSwitchDeviceList, [&](const SwitchDevice& s) { g.Join(s.outputA, s.outputB); });
}

void JoinVoltageSwitchDcPaths(DcPathGraph& g)
{
    EachListRecord<VoltageSwitchDevice>(kVoltageSwitchDeviceList,
                                        [&](const VoltageSwitchDevice& s) { g.Join(s.outputPlus, s.outputMinus); });
}

void JoinCurrentSwitchDcPaths(DcPathGraph& g)
{
    EachListRecord<CurrentSwitchDevice>(kCurrentSwitchDeviceList,
                                        [&](const CurrentSwitchDevice& s) { g.Join(s.outputPlus, s.outputMinus); });
}

void JoinSampleHoldDcPaths(DcPathGraph& g)
{
    EachListRecord<SampleHoldDevice>(kSampleHoldDeviceList, [&](const SampleHoldDevice& s) { g.Join(s.input, s.output); });
}

}  // namespace kq5
