/*
 * Holds the JFET hooks for run data, charge restore and the DC path graph.
 */
#include "devices/record_walks.h"
#include "netlist/fet_devices.h"

namespace kq5 {

void JfetRunData(RunDataWalk& w) { ThreeTerminalFetRunData<JfetDevice>(w, kJfetDeviceList); }

void RestoreJfetCharges()
{
    RestoreListCharges<JfetDevice>(kJfetDeviceList, [](JfetDevice& j, auto&& charge) {
        // The restored charge fills qgs first, then qgd.
        RestoreInOrder(charge, {&j.quantities.qgs, &j.quantities.qgd});
    });
}

void JoinJfetDcPaths(DcPathGraph& g)
{
    // Each outer terminal is linked to its internal node, and the gate to both internal nodes.
    EachListRecord<JfetDevice>(kJfetDeviceList, [&](const JfetDevice& j) {
        g.Join(j.drain, j.internalDrain);
        g.Join(j.source, j.internalSource);
        g.Join(j.internalDrain, j.internalSource);
        g.Join(j.gate, j.internalDrain);
        g.Join(j.gate, j.internalSource);
    });
}

}  // namespace kq5
