/*
 * Out-of-line pieces of the BSIM loads: the thermal noise of the four series resistances, and the
 * small-signal charges and capacitances that formulas read, formed from the internal nodes' AC
 * phasors.
 */
#include "devices/bsim_load_common.h"

#include <cmath>

#include "analog/noise.h"
#include "analog/stamp_ac.h"
#include "core/device_record_fields.h"

namespace kq5 {

// Each resistance adds a noise source of amplitude sqrt(g)·sqrt(4kT), that is sqrt(4kTg), between
// an outer terminal and its internal node, with g taken from the load values.
void AddSeriesResistanceNoise(const MosfetDevice& d, double root)
{
    const MosfetLoadValues& v = d.values;
    AddNoiseSource(d.drain, d.internalDrain, std::sqrt(v.gd) * root);
    AddNoiseSource(d.source, d.internalSource, std::sqrt(v.gs) * root);
    AddNoiseSource(d.gate, d.internalGate, std::sqrt(v.gg) * root);
    AddNoiseSource(d.bulk, d.internalBulk, std::sqrt(v.gb) * root);
}

bool BsimAcQuantitiesRead(const MosfetDevice& d)
{
    const FetQuantities& f = d.quantities;
    const double* read[] = {&f.qgs, &f.qgd, &f.qgb, &f.qbd, &f.qbs, &f.cgs, &f.cgd, &f.cgb, &f.cbd, &f.cbs};
    return AnyDeviceAcQuantityRead(read);
}

void StoreBsimAcQuantities(const MosfetDevice& d, const TerminalCapacitances& t, double type, const BsimAcSlopes& slopes)
{
    const FetQuantities& f = d.quantities;
    // The phasors of the internal nodes, n-type sense.
    const Complex vg = type * AcSolution(d.internalGate), vd = type * AcSolution(d.internalDrain),
                  vs = type * AcSolution(d.internalSource), vb = type * AcSolution(d.internalBulk);
    // A charge of the block moves by its row of capacitances (each by a terminal's voltage, the
    // bulk's taking the rest).
    auto row = [&](double cg, double cd, double cs) { return cg * vg + cd * vd + cs * vs - (cg + cd + cs) * vb; };
    // The junction charges are their capacitances times the bulk-to-drain and bulk-to-source
    // phasors, and are folded into the drain and bulk rows below.
    const Complex qbd = d.values.capbd * (vb - vd), qbs = d.values.capbs * (vb - vs);
    SetDeviceAcQuantity(&f.qgs, row(t.cggb, t.cgdb, t.cgsb));
    SetDeviceAcQuantity(&f.qgd, -(row(t.cdgb, t.cddb, t.cdsb) + qbd));
    SetDeviceAcQuantity(&f.qgb, -(row(t.cbgb, t.cbdb, t.cbsb) - qbd - qbs));
    SetDeviceAcQuantity(&f.qbd, qbd);
    SetDeviceAcQuantity(&f.qbs, qbs);
    // Ordered vbs, vgs, vds, to match the slope columns that BsimSlopes differentiates in that
    // order.
    const Complex voltages[3] = {vb - vs, vg - vs, vd - vs};
    const double* gate[3] = {&f.cgs, &f.cgd, &f.cgb};
    for (int c = 0; c < 3; ++c) {
        Complex sum;
        // Each gate capacitance's phasor is its slope row dotted with these voltages, e.g. CGS =
        // dCGS/dvbs·vbs + dCGS/dvgs·vgs + dCGS/dvds·vds.
        for (int k = 0; k < 3; ++k) sum += slopes.gate[c][k] * voltages[k];
        SetDeviceAcQuantity(gate[c], sum);
    }
    SetDeviceAcQuantity(&f.cbd, slopes.capbd * (vb - vd));
    SetDeviceAcQuantity(&f.cbs, slopes.capbs * (vb - vs));
}

}  // namespace kq5
