/*
 * Walks the diode list three ways: the values each diode adds to a run's data record, the restore
 * of its one charge state, and the DC paths it joins.
 */
#include "devices/record_walks.h"
#include "netlist/diode_device.h"

namespace kq5 {

void DiodeRunData(RunDataWalk& w)
{
    EachListRecord<DiodeDevice>(kDiodeDeviceList, [&](DiodeDevice& d) {
        w.Value(d.current);
        if (w.everything) w.Value(d.capacitance);
    });
}

void RestoreDiodeCharges()
{
    RestoreListCharges<DiodeDevice>(kDiodeDeviceList, [](DiodeDevice& d, auto&& charge) { charge(0, d.charge); });
}

void JoinDiodeDcPaths(DcPathGraph& g)
{
    EachListRecord<DiodeDevice>(kDiodeDeviceList, [&](const DiodeDevice& d) {
        // Joining both halves through the internal anode connects anode to cathode.
        g.Join(d.anode, d.internalAnode);
        g.Join(d.internalAnode, d.cathode);
    });
}

}  // namespace kq5
