// The small-signal side of the MOSFETs of LEVEL 1 to 3: their AC stamps and currents, their
// noise generators, and the family's registration with the engine.
#include <algorithm>
#include <cmath>
#include <complex>

#include "core/device_record_fields.h"
#include "analog/analog_state.h"
#include "analog/limiting_commit.h"
#include "analog/noise.h"
#include "analog/run_control.h"
#include "devices/bsim12_load.h"
#include "devices/device_families.h"
#include "devices/record_walks.h"
#include "netlist/fet_devices.h"
#include "devices/device_rows.h"
#include "devices/family_entries.h"
#include "devices/mosfet_load.h"
#include "devices/mosfet_model.h"
#include "analog/stamp_ac.h"
#include "netlist/model_statements.h"
#include "devices/family_states.h"
#include "devices/family_order.h"

namespace kq5 {

namespace {

// The five AC susceptances of a device: gate to source, drain and bulk, and bulk to drain and
// source.
struct Susceptances {
    double xgs, xgd, xgb, xbd, xbs;
};

// Each gate term is twice the stored Meyer half plus its overlap, and each junction term is the
// load's capacitance, all times w. With w = 1 the terms are plain capacitances.
Susceptances SusceptancesOf(const MosfetDevice& d, double w)
{
    const MosfetTemperatureBlock& b = Level123Block(d).temperature;
    const MosfetLoadValues& v = d.values;
    return {w * (2.0 * b.cgs + v.cgsov), w * (2.0 * b.cgd + v.cgdov), w * (2.0 * b.cgb + v.cgbov), w * v.capbd,
            w * v.capbs};
}

// Stamps the imaginary susceptances among the internal nodes first. It then stamps the real
// conductances: the series pairs between each terminal and its internal node, and the channel and
// junction terms. The first nonzero code from a stamp call returns at once, leaving the stamps
// already made in place.
int StampOne(const MosfetDevice& d, double w)
{
    const MosfetLoadValues& v = d.values;
    const int g = d.gate, dr = d.drain, s = d.source, b = d.bulk;
    const int gi = d.internalGate, di = d.internalDrain, si = d.internalSource, bi = d.internalBulk;
    const Susceptances x = SusceptancesOf(d, w);
    // A mode at or above zero is normal. Otherwise xnrm is 0 and xrev is 1, so gm and gmbs move
    // from the source diagonal to the drain diagonal and the signs of the gate and bulk
    // transconductance columns flip.
    const double xnrm = d.mode >= 0.0 ? 1.0 : 0.0, xrev = 1.0 - xnrm;
    const struct {
        int row, column;
        double value;
    } imaginary[] = {
        {gi, gi, x.xgd + x.xgs + x.xgb}, {bi, bi, x.xgb + x.xbd + x.xbs}, {di, di, x.xgd + x.xbd},
        {si, si, x.xgs + x.xbs},         {gi, bi, -x.xgb},                {gi, di, -x.xgd},
        {gi, si, -x.xgs},                {bi, gi, -x.xgb},                {bi, di, -x.xbd},
        {bi, si, -x.xbs},                {di, gi, -x.xgd},                {di, bi, -x.xbd},
        {si, gi, -x.xgs},                {si, bi, -x.xbs},
    };
    for (const auto& e : imaginary)
        if (int rc = StampComplexImag(e.row, e.column, e.value)) return rc;
    const double gm = v.gm, gds = v.gds, gmbs = v.gmbs, gbd = v.gbd, gbs = v.gbs;
    const struct {
        int row, column;
        double value;
    } real[] = {
        {g, g, v.gg},
        {g, gi, -v.gg},
        {gi, g, -v.gg},
        {gi, gi, v.gg},
        {dr, dr, v.gd},
        {dr, di, -v.gd},
        {di, dr, -v.gd},
        {s, s, v.gs},
        {s, si, -v.gs},
        {si, s, -v.gs},
        {bi, bi, gbd + gbs + v.gb},
        {bi, b, -v.gb},
        {b, bi, -v.gb},
        {b, b, v.gb},
        {bi, di, -gbd},
        {bi, si, -gbs},
        {di, di, v.gd + gds + gbd + xrev * (gm + gmbs)},
        {si, si, v.gs + gds + gbs + xnrm * (gm + gmbs)},
        {di, gi, (xnrm - xrev) * gm},
        {di, bi, (xnrm - xrev) * gmbs - gbd},
        {di, si, -(gds + xnrm * (gm + gmbs))},
        {si, gi, -(xnrm - xrev) * gm},
        {si, bi, -((xnrm - xrev) * gmbs + gbs)},
        {si, di, -(gds + xrev * (gm + gmbs))},
    };
    // The conductances are the bias point's: kept between frequencies.
    const AcFrequencyFreeStamps conductances;
    // The guard lives until the function returns, so it covers every real stamp but none of the
    // imaginary ones made above.
    for (const auto& e : real)
        if (int rc = StampComplexReal(e.row, e.column, e.value)) return rc;
    return 0;
}

Complex MosfetNodeVoltage(std::span<const double> x, int n)
{
    // The solution holds each node as a real entry followed by an imaginary one, so node 3 reads
    // x[6] and x[7]. Ground, or a node past the end, gives zero.
    const std::size_t i = 2 * static_cast<std::size_t>(n);
    if (n <= 0 || i + 1 >= x.size()) return {};
    return {x[i], x[i + 1]};
}

// The slope of a bulk junction's depletion capacitance by its voltage at v.
double JunctionSlope(const MosfetDevice& d, bool drainSide, double v)
{
    // The step is 1e-6 of |v| but never under 1e-6 for a central difference: v = 0.3 uses h = 1e-6
    // and v = 5 uses h = 5e-6.
    const double h = std::max(std::fabs(v), 1.0) * 1e-6;
    return (MosJunctionChargeAt(d, drainSide, v + h).capacitance - MosJunctionChargeAt(d, drainSide, v - h).capacitance) /
           (2.0 * h);
}

// The small-signal charges that formulas read (the capacitances of the stamp times the
// voltages across them) and the bulk junctions' capacitances (their slopes at the bias times
// those voltages), in the device's polarity.
void StoreAcQuantities(const MosfetDevice& d, Complex vg, Complex vd, Complex vs, Complex vb)
{
    const FetQuantities& f = d.quantities;
    const double* read[] = {&f.qgs, &f.qgd, &f.qgb, &f.qbd, &f.qbs, &f.cbd, &f.cbs};
    // Nothing is stored when no formula reads any of the seven, which skips the four junction
    // evaluations of the slopes.
    if (!AnyDeviceAcQuantityRead(read)) return;
    // With w = 1 the susceptances come back as capacitances.
    const Susceptances c = SusceptancesOf(d, 1.0);
    const MosfetLoadValues& v = d.values;
    // The block's type multiplies every stored quantity, as it multiplies the load's reported
    // currents.
    const double type = Level123Block(d).temperature.type;
    SetDeviceAcQuantity(&f.qgs, type * c.xgs * (vg - vs));
    SetDeviceAcQuantity(&f.qgd, type * c.xgd * (vg - vd));
    SetDeviceAcQuantity(&f.qgb, type * c.xgb * (vg - vb));
    SetDeviceAcQuantity(&f.qbd, type * c.xbd * (vb - vd));
    SetDeviceAcQuantity(&f.qbs, type * c.xbs * (vb - vs));
    SetDeviceAcQuantity(&f.cbd, type * JunctionSlope(d, true, v.vbd0) * (vb - vd));
    SetDeviceAcQuantity(&f.cbs, type * JunctionSlope(d, false, v.vbs0) * (vb - vs));
}

// Works out each terminal's AC current from the internal node voltages alone. Each term leaves one
// terminal and enters another, so the four currents add to zero.
void StoreCurrents(MosfetDevice& d, double w, std::span<const double> solution)
{
    const MosfetLoadValues& v = d.values;
    const Susceptances x = SusceptancesOf(d, w);
    const Complex vg = MosfetNodeVoltage(solution, d.internalGate), vd = MosfetNodeVoltage(solution, d.internalDrain),
                  vs = MosfetNodeVoltage(solution, d.internalSource), vb = MosfetNodeVoltage(solution, d.internalBulk);
    const double xnrm = d.mode >= 0.0 ? 1.0 : 0.0, xrev = 1.0 - xnrm;
    const Complex j(0.0, 1.0);
    const Complex ids = v.gds * (vd - vs), ibd = v.gbd * (vb - vd), ibs = v.gbs * (vb - vs);
    // In reversed mode the channel current flows from source to drain; the sign follows the
    // stamps so that the currents of the four terminals add up to zero with the DC report's.
    const Complex ich = xnrm * (v.gm * (vg - vs) + v.gmbs * (vb - vs)) - xrev * (v.gm * (vg - vd) + v.gmbs * (vb - vd));
    const Complex jgs = j * x.xgs * (vg - vs), jgd = j * x.xgd * (vg - vd), jgb = j * x.xgb * (vg - vb),
                  jbd = j * x.xbd * (vb - vd), jbs = j * x.xbs * (vb - vs);
    const Complex gate = jgs + jgd + jgb;
    const Complex drain = ich - jgd + ids - ibd - jbd;
    const Complex source = -ich - jgs - ids - ibs - jbs;
    const Complex bulk = ibd + jbd + ibs + jbs - jgb;
    MosfetLoadValues& out = d.values;
    out.ig = gate.real(), out.igIm = gate.imag();
    out.id = drain.real(), out.idIm = drain.imag();
    out.is = source.real(), out.isIm = source.imag();
    out.ib = bulk.real(), out.ibIm = bulk.imag();
    d.acCurrents = {gate, drain, source, bulk};
    // The drain current is also kept in a table keyed by the device's address.
    Devices().acCurrents[&d] = drain;
    StoreAcQuantities(d, vg, vd, vs, vb);
}

}  // namespace

int AcLoadMosfets(int pass)
{
    AcStampState& ac = AcStamps();
    for (MosfetDevice& d : ListRecords<MosfetDevice>(DeviceList(kMosfetDeviceList))) {
        if (!IsMosLevel123(d) || !d.model) continue;
        // The current pass reads the solution instead of stamping. Both kinds of pass then go on
        // to LEVEL 4 and 5 with the same pass value.
        if (pass == kAcCurrentPass) {
            StoreCurrents(d, ac.omega, ac.solution);
            continue;
        }
        // A failed stamp returns before any LEVEL 4 or 5 device is reached.
        if (int rc = StampOne(d, ac.omega)) return rc;
    }
    return AcLoadMosLevel45(pass);
}

int AddMosfetNoiseSources(double f)
{
    // Each device is noisy at its own temperature, which its model's T_ABS or T_REL_GLOBAL may
    // move away from the run's, as its currents are.
    for (const MosfetDevice& d : ListRecords<MosfetDevice>(DeviceList(kMosfetDeviceList))) {
        // A LEVEL 8 device with BSIM3 data is finished here, as is a device whose LEVEL 4/5
        // routine returns true. Any other device falls through to the LEVEL 1 to 3 sources.
        if (d.side && d.side->level == 8 && d.bsim3) {
            AddBsimNoiseSources(d, f, d.bsim3->tdev + kZeroCelsius);
            continue;
        }
        if (d.bsim12 && AddMosLevel45NoiseSources(d, f, d.bsim12->tdev + kZeroCelsius)) continue;
        if (!IsMosLevel123(d) || !d.model) continue;
        const double kelvin = Level123Block(d).temperature.tdev + kZeroCelsius;
        // Each series conductance g becomes a thermal source of sqrt(g)·sqrt(4kT), taken at the
        // device's own temperature.
        const double thermal = std::sqrt(kFourK * kelvin);
        const MosfetLoadValues& v = d.values;
        AddNoiseSource(d.drain, d.internalDrain, std::sqrt(v.gd) * thermal);
        AddNoiseSource(d.source, d.internalSource, std::sqrt(v.gs) * thermal);
        AddNoiseSource(d.gate, d.internalGate, std::sqrt(v.gg) * thermal);
        AddNoiseSource(d.bulk, d.internalBulk, std::sqrt(v.gb) * thermal);
        const EvaluatedModel& m = *d.model;
        const double cox = MosParam(m, mosp::kTox);
        const double leff = d.l - 2.0 * MosParam(m, mosp::kLd);
        // kf is zero unless TOX and the effective length l - 2·LD are both positive. For example,
        // l = 2e-6 with LD = 1e-7 gives an effective length of 1.8e-6.
        const double kf = cox > 0.0 && leff > 0.0 ? MosParam(m, mosp::kKf) / (cox * leff * leff) : 0.0;
        // The load stores cd as the mode-signed channel current minus cbd, and moves any charge
        // current between the two. Adding cbd back therefore leaves the channel current's
        // magnitude.
        const double id = std::fabs(d.values.cd + d.values.cbd);
        AddShotFlickerNoise(d.internalDrain, d.internalSource, kEightK * kelvin / 3.0 * std::fabs(v.gm), kf,
                            ParallelFlickerPower(id, MosParam(m, mosp::kAf), d.m), f);
    }
    return 0;
}

// Binds the LEVEL 1 to 3 set-up, load, AC, noise and history routines to the shared MOSFET list.
// The five noise sources per record match the four thermal sources and the one shot-and-flicker
// source added for a LEVEL 1 to 3 device.
void RegisterMosfetFamily()
{
    RegisterDeviceFamily({
        .name = "MOSFET levels 1-3",
        .list = kMosfetDeviceList,
        .loadOrder = kMosLevel123LoadOrder,
        .setup = SetupMosLevel123,
        .load = LoadMosLevel123,
        .entries = SolverEntriesOf<SemiconductorStamps>(),
        .linkEntries = [] { CopyStateSlots(MosfetEntries(), kMosfetDeviceList); },
        .acOrder = kMosfetAcOrder,
        .acStamper = AcLoadMosfets,
        .acCurrentOrder = kMosfetAcCurrentOrder,
        .noiseOrder = kMosfetNoiseOrder,
        .noise = AddMosfetNoiseSources,
        .noisePerRecord = 5,
        .runDataOrder = kMosfetRunDataOrder,
        .runDataValues = MosfetRunData,
        .restoreCharges = RestoreMosfetCharges,
        .terminalPairs = {.dcPaths = JoinMosfetDcPaths},
        .statesPerRecord = kMosfetBlockStates,
        .stateOrder = kMosfetStateOrder,
        .testedBlockStates = kTestedBlockStates,
        .shiftedBlockStates = kMosfetChargeStates,
        .applyInitialConditions = ApplyMosfetInitialConditions,
        .visitWorkingValues = VisitMosfetWorkingValues,
        .commitLimitingHistory = ShiftMosfetHistory,
        // Every level's records: the levels share the list.
        .beforeAcBiasPoint = ResetAllMosOperatingValues,
        .inOperatingPointReport = true,
    });
}

}  // namespace kq5
