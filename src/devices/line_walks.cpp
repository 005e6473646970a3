/*
 * Joins terminals in the DC path graph for every ideal and lossy line record, each port within
 * itself only, never port 1 to port 2.
 */
#include "devices/record_walks.h"
#include "netlist/line_switch_devices.h"

namespace kq5 {

void JoinIdealLineDcPaths(DcPathGraph& g)
{
    EachListRecord<IdealLineDevice>(kIdealLineDeviceList, [&](const IdealLineDevice& t) {
        // A port's two terminals join through its internal node, so all three end up joined.
        g.Join(t.port1Plus, t.internal1);
        g.Join(t.internal1, t.port1Minus);
        g.Join(t.port2Plus, t.internal2);
        g.Join(t.internal2, t.port2Minus);
    });
}

void JoinLossyLineDcPaths(DcPathGraph& g)
{
    EachListRecord<LossyLineDevice>(kLossyLineDeviceList, [&](const LossyLineDevice& t) {
        g.Join(t.port1Plus, t.port1Minus);
        g.Join(t.port2Plus, t.port2Minus);
    });
}

}  // namespace kq5
