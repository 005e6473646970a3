/*
 * Walks every transistor for three engine-wide passes: reporting run data, restoring junction
 * charges, and joining nodes into the graph of DC paths. The terminal currents are always walked,
 * and the capacitances only when everything is requested.
 */
#include "devices/record_walks.h"
#include "netlist/bjt_device.h"

namespace kq5 {

void BjtRunData(RunDataWalk& w)
{
    EachListRecord<BjtDevice>(kBjtDeviceList, [&](BjtDevice& b) {
        for (double* v : {&b.ib, &b.ic, &b.ie, &b.is}) w.Value(*v);
        if (w.everything)
            for (double* v : {&b.cbe, &b.cbc, &b.ccs}) w.Value(*v);
    });
}

void RestoreBjtCharges()
{
    RestoreListCharges<BjtDevice>(kBjtDeviceList,
                                  [](BjtDevice& b, auto&& charge) { RestoreInOrder(charge, {&b.qbe, &b.qbc, &b.qcs}); });
}

void JoinBjtDcPaths(DcPathGraph& g)
{
    EachListRecord<BjtDevice>(kBjtDeviceList, [&](const BjtDevice& q) {
        g.Join(q.collector, q.internalCollector);
        g.Join(q.base, q.internalBase);
        g.Join(q.emitter, q.internalEmitter);
        // Each terminal joins its internal node, and the three internal nodes join pairwise, so
        // all six nodes form one group.
        g.Join(q.internalBase, q.internalCollector);
        g.Join(q.internalBase, q.internalEmitter);
        g.Join(q.internalCollector, q.internalEmitter);
    });
}

}  // namespace kq5
