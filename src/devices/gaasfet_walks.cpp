/*
 * Hooks GaAsFET records into the generic walks: run data through the three-terminal FET walk,
 * restoring the qgs, qgd and qds charges, and joining DC paths.
 */
#include "devices/record_walks.h"
#include "netlist/fet_devices.h"

namespace kq5 {

void GaasfetRunData(RunDataWalk& w) { ThreeTerminalFetRunData<GaasfetDevice>(w, kGaasfetDeviceList); }

void RestoreGaasfetCharges()
{
    RestoreListCharges<GaasfetDevice>(kGaasfetDeviceList, [](GaasfetDevice& g, auto&& charge) {
        RestoreInOrder(charge, {&g.quantities.qgs, &g.quantities.qgd, &g.quantities.qds});
    });
}

void JoinGaasfetDcPaths(DcPathGraph& g)
{
    EachListRecord<GaasfetDevice>(kGaasfetDeviceList, [&](const GaasfetDevice& b) {
        g.Join(b.drain, b.internalDrain);
        g.Join(b.gate, b.internalGate);
        g.Join(b.source, b.internalSource);
        // The three internal nodes are joined pairwise, so the whole device forms one DC-connected
        // group with its outer terminals.
        g.Join(b.internalDrain, b.internalGate);
        g.Join(b.internalDrain, b.internalSource);
        g.Join(b.internalGate, b.internalSource);
    });
}

}  // namespace kq5
