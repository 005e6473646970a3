/*
 * Walks every record on the MOSFET device list for three separate jobs: passing its terminal
 * currents (and, when asked, its capacitances) to a run-data walk, restoring saved charges into
 * its quantities, and joining its nodes in a DC-path graph. The model level chosen from the side
 * record or the level-1/2/3 block decides which charge layout is restored.
 */
#include "devices/record_walks.h"
#include "netlist/fet_devices.h"

namespace kq5 {

void MosfetRunData(RunDataWalk& w)
{
    EachListRecord<MosfetDevice>(kMosfetDeviceList, [&](MosfetDevice& m) {
        FetQuantities& q = m.quantities;
        for (double* v : {&q.id, &q.ig, &q.is, &q.ib}) w.Value(*v);
        // The four currents are always walked, in the order id, ig, is, ib; the five capacitances
        // follow only when the walk asks for everything.
        if (w.everything)
            for (double* v : {&q.cgs, &q.cgd, &q.cgb, &q.cbd, &q.cbs}) w.Value(*v);
    });
}

void RestoreMosfetCharges()
{
    RestoreListCharges<MosfetDevice>(kMosfetDeviceList, [](MosfetDevice& m, auto&& charge) {
        FetQuantities& q = m.quantities;
        // The level comes from the side record if there is one, else 1 for a record with a
        // level-1/2/3 block, else 0; below 4 the five charges are restored in the order qgs, qgd,
        // qgb, qbd, qbs.
        const int level = m.side ? m.side->level : m.level123 ? 1 : 0;
        if (level < 4) {
            RestoreInOrder(charge, {&q.qgs, &q.qgd, &q.qgb, &q.qbd, &q.qbs});
            return;
        }
        // The BSIM levels keep the gate, bulk and drain charges, the last two with the junction
        // charges merged in, and the junction charges apart: QGD and QGB follow from them.
        const int junctions = BsimJunctionChargeState(level == 8 && m.bsim3 && m.bsim3->nqsmod == 1);
        double bulk = 0.0, drain = 0.0;
        charge(0, q.qgs);
        charge(junctions, q.qbd);
        charge(junctions + 1, q.qbs);
        // QGD and QGB are rebuilt only when both the bulk and the drain charge were restored;
        // otherwise they keep the values they had.
        if (charge(1, bulk) && charge(2, drain)) SetBsimGateCharges(q, bulk, drain, q.qbd, q.qbs);
    });
}

void JoinMosfetDcPaths(DcPathGraph& g)
{
    EachListRecord<MosfetDevice>(kMosfetDeviceList, [&](const MosfetDevice& m) {
        g.Join(m.gate, m.internalGate);
        g.Join(m.drain, m.internalDrain);
        g.Join(m.source, m.internalSource);
        g.Join(m.bulk, m.internalBulk);
        // Beyond tying each outer terminal to its internal node, the internal drain, source and
        // bulk are joined pairwise, so all of them land in one group.
        g.Join(m.internalDrain, m.internalSource);
        g.Join(m.internalBulk, m.internalDrain);
        g.Join(m.internalBulk, m.internalSource);
        if (m.side && m.side->level == 8) g.Join(m.extraInternal, m.internalSource);
    });
}

}  // namespace kq5
