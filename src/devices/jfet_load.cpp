/*
 * Loads JFETs into the analog solver. Each Newton load picks the gate-source and gate-drain
 * voltages from the solution, a predictor, the initial conditions or the stored point. A settled
 * point is bypassed; otherwise the voltages are limited and the gate diodes, channel current and
 * gate-junction charges are evaluated. The linearised companion currents then go to the right-hand
 * side and the conductances go through a stamp cursor, in the order SetupJfetDevices reserved. The
 * AC passes rebuild the small-signal admittances from the values kept at the bias point. The noise
 * pass adds thermal sources for the series terms and a channel source with a flicker term.
 */
#include "devices/jfet_load.h"

#include <algorithm>
#include <cmath>

#include "core/device_record_fields.h"
#include "analog/analog_state.h"
#include "analog/charge_integration.h"
#include "analog/convergence.h"
#include "analog/device_dispatch.h"
#include "analog/limiting.h"
#include "analog/noise.h"
#include "analog/run_control.h"
#include "devices/device_families.h"
#include "devices/record_walks.h"
#include "netlist/fet_devices.h"
#include "devices/device_rows.h"
#include "devices/family_entries.h"
#include "devices/jfet_model.h"
#include "analog/stamp_ac.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "devices/family_states.h"
#include "devices/family_order.h"

namespace kq5 {

namespace {

using namespace jfet_param;

// Indexes the model parameters without a range check, so callers go through Usable first.
double Param(const JfetDevice& j, int index) { return j.model->params[static_cast<std::size_t>(index)]; }

// A record with no model, or with fewer parameters than the model needs, is skipped by load, AC
// and noise alike.
bool Usable(const JfetDevice& j) { return j.model && j.model->params.size() >= static_cast<std::size_t>(kModelSlotCount); }

// The kRd and kRs values are scaled by area and stamped as conductances (gdpr, gspr); zero means
// no series element and no reserved entries.
double DrainConductance(const JfetDevice& j) { return Usable(j) ? Param(j, kRd) * j.area : 0.0; }
double SourceConductance(const JfetDevice& j) { return Usable(j) ? Param(j, kRs) * j.area : 0.0; }

// The clamp keeps the exponential finite; exp(150) is about 1.4e65.
double JfetClampedExp(double x) { return std::exp(std::clamp(x, -150.0, 150.0)); }

// Node 0 and indices outside the vector read as 0 V.
double JfetAt(const std::vector<double>& x, int n)
{
    return n > 0 && static_cast<std::size_t>(n) < x.size() ? x[static_cast<std::size_t>(n)] : 0.0;
}

}  // namespace

// Returns true when the voltages come from a solution and must go through settling and limiting,
// and false when they were set directly for this mode.
bool FetStartVoltages(const FetStart& f, JfetValues& stored, double& vgs, double& vgd)
{
    const AnalogSolverState& s = AnalogSolver();
    const int mode = s.iterationMode;
    auto voltages = [&f](const std::vector<double>& x, double& gs, double& gd) {
        gs = f.polarity * (JfetAt(x, f.gate) - JfetAt(x, f.source));
        gd = f.polarity * (JfetAt(x, f.gate) - JfetAt(x, f.drain));
    };
    // Linear extrapolation: with ratio 0.5, a saved vgs of 0.6 and an older one of 0.4, the
    // prediction is 1.5*0.6 - 0.5*0.4 = 0.7. The saved-solution voltages are written to stored as
    // the limiting reference.
    if (mode == kModePredictor) {
        double vgs2 = 0.0, vgd2 = 0.0;
        voltages(s.savedSolution, stored.vgs, stored.vgd);
        voltages(s.olderSolution, vgs2, vgd2);
        vgs = (1.0 + s.predictorRatio) * stored.vgs - s.predictorRatio * vgs2;
        vgd = (1.0 + s.predictorRatio) * stored.vgd - s.predictorRatio * vgd2;
        return true;
    }
    if (mode == kModeNormal || (mode == kModeFixedInitial && !f.off)) {
        voltages(SolutionVector(), vgs, vgd);
        return true;
    }
    // With icVgs -1, icVds 5 and polarity 1, this gives vgs -1 and vgd -6. A device not off starts
    // with both junctions at -1 V. Any remaining case starts at 0 V.
    vgs = vgd = 0.0;
    if (mode == kModeInitJunctions && f.icStart) {
        vgs = f.polarity * f.icVgs;
        vgd = vgs - f.polarity * f.icVds;
    } else if (mode == kModeInitJunctions && !f.off) {
        vgs = vgd = -1.0;
    } else if (mode == kModeSmallSignal || mode == kModeFirstTimePoint) {
        vgs = stored.vgs;
        vgd = stored.vgd;
    }
    return false;
}

// Predicts the gate and drain currents by a first-order expansion around the stored point. It is
// settled only when both voltages and both predicted currents agree with the stored ones; cghat
// and cdhat are reused for the convergence count.
bool FetPointSettled(const JfetValues& w, double vgs, double vgd, double& cghat, double& cdhat)
{
    const double dvgs = vgs - w.vgs, dvgd = vgd - w.vgd;
    cghat = w.cg + w.ggd * dvgd + w.ggs * dvgs;
    cdhat = w.cd + w.gm * dvgs + w.gds * (dvgs - dvgd) - w.ggd * dvgd;
    return VoltageValueConverged(vgs, w.vgs) && VoltageValueConverged(vgd, w.vgd) && CurrentValueConverged(cghat, w.cg) &&
           CurrentValueConverged(cdhat, w.cd);
}

// Above -5 vt this is the exponential diode law plus gmin. Below it, g = -is/v + gmin makes c =
// -is + gmin*v, so the reverse current saturates at -is.
void FetGateDiode(double v, double is, double vt, double gmin, double& c, double& g)
{
    if (v > -5.0 * vt) {
        const double e = JfetClampedExp(v / vt);
        c = is * (e - 1.0) + gmin * v;
        g = is * e / vt + gmin;
    } else {
        g = -is / v + gmin;
        c = g * v;
    }
}

// Adds values in exactly the order ReserveFetElements lists them. A series triple appears only
// when its conductance is positive, which matches the reservation conditions. Changing one order
// without the other puts values in the wrong matrix entries.
void StampFetCore(StampCursor& c, const FetSmallSignal& v)
{
    if (v.ggr > 0.0) {
        c.Add(-v.ggr);
        c.Add(-v.ggr);
        c.Add(v.ggr);
    }
    if (v.gdpr > 0.0) {
        c.Add(-v.gdpr);
        c.Add(-v.gdpr);
        c.Add(v.gdpr);
    }
    if (v.gspr > 0.0) {
        c.Add(-v.gspr);
        c.Add(-v.gspr);
        c.Add(v.gspr);
    }
    c.Add(-v.ggd);
    c.Add(-v.ggs);
    c.Add(v.gm - v.ggd);
    c.Add(-v.gds - v.gm);
    c.Add(-v.ggs - v.gm);
    c.Add(-v.gds);
    c.Add(v.ggd + v.ggs + v.ggr);
    c.Add(v.gdpr + v.gds + v.ggd);
    c.Add(v.ggs + v.gspr + v.gds + v.gm);
    c.Finish();
}

// gx, dx and sx are the external nodes and g, d and s the internal ones. Each enabled terminal
// gets three entries, then nine entries among the internal nodes.
void ReserveFetElements(int gx, int g, int dx, int d, int sx, int s, bool gate, bool drain, bool source,
                        std::vector<std::pair<int, int>>& elements)
{
    if (gate) elements.insert(elements.end(), {{gx, g}, {g, gx}, {gx, gx}});
    if (drain) elements.insert(elements.end(), {{dx, d}, {d, dx}, {dx, dx}});
    if (source) elements.insert(elements.end(), {{sx, s}, {s, sx}, {sx, sx}});
    elements.insert(elements.end(), {{g, d}, {g, s}, {d, g}, {d, s}, {s, g}, {s, d}, {g, g}, {d, d}, {s, s}});
}

namespace {

// The gate junction whose zero-bias capacitance is the parameter `cj` at the voltage v.
JunctionChargeInputs GateJunction(const JfetDevice& j, double v, int cj)
{
    // Carries the built-in potential and grading parameters and the zero-bias capacitance scaled
    // by area.
    return {j.model->params, kFc, kDepCapB, v, Param(j, kPb), Param(j, kM), 0.0, 0.0, 0.0, Param(j, cj) * j.area};
}

void LoadOneJfet(JfetDevice& j, SemiconductorStamps& st, const std::vector<MatrixElementRef>& pool)
{
    AnalogSolverState& s = AnalogSolver();
    JfetValues& w = j.values;
    const double p = j.polarity;
    const int mode = s.iterationMode;
    const double gmin = GlobalOptions().values.gmin;
    // True only while a transient's operating point is solved with initial conditions requested.
    const bool icStart = s.runPhase == kPhaseOperatingPoint && s.runKind == kRunKindTransient && s.useInitialConditions;
    const int g = j.gate, d = j.internalDrain, src = j.internalSource;
    double vgs = 0.0, vgd = 0.0;
    const bool iterate = FetStartVoltages({g, d, src, p, j.off != 0, icStart, j.ic2, j.ic1}, w, vgs, vgd);

    int icheck = 1;
    double cghat = 0.0, cdhat = 0.0;
    double cg = 0.0, cd = 0.0, cgs = 0.0, cgd = 0.0, gm = 0.0, gds = 0.0, ggs = 0.0, ggd = 0.0;
    const std::size_t k = static_cast<std::size_t>(st.stateSlot);
    // Both junctions need kStateSlots slots in each state vector; without them no charge is
    // integrated.
    const bool hasStates = k + 2 * kStateSlots <= s.chargeStates.size() && k + 2 * kStateSlots <= s.currentStates.size();
    bool bypassed = false;
    // A bypass reuses the whole stored point and skips evaluation, charge integration and the
    // terminal quantities. Predictor iterations never bypass.
    if (iterate) {
        // The JFET tests its own settling in every plain iteration, whatever the kernel allows.
        if (FetPointSettled(w, vgs, vgd, cghat, cdhat) && mode != kModePredictor) {
            bypassed = true;
            std::tie(vgs, vgd, cg, cd, cgs, cgd, gm, gds, ggs, ggd) = w.Point();
        } else {
            // Each junction voltage is limited against its last value, then against vto.
            LimitJunctionVoltage(vgs, w.vgs, w.vt, w.vcrit, icheck);
            int second = 1;
            LimitJunctionVoltage(vgd, w.vgd, w.vt, w.vcrit, second);
            icheck = second;
            const double vto = Param(j, kVto);
            LimitFetGateVoltage(vgs, w.vgs, vto);
            LimitFetGateVoltage(vgd, w.vgd, vto);
        }
    }
    double cdrain = 0.0;
    if (!bypassed) {
        const double is = Param(j, kIs) * j.area;
        FetGateDiode(vgs, is, w.vt, gmin, cgs, ggs);
        FetGateDiode(vgd, is, w.vt, gmin, cgd, ggd);
        cg = cgs + cgd;
        const JfetChannel ch = JfetChannelCurrent(j, vgs, vgd);
        cdrain = ch.cdrain;
        gm = ch.gm;
        gds = ch.gds;
        // The drain terminal current leaves out the gate-drain diode current.
        cd = cdrain - cgd;
        // Charges are needed in time steps, at the AC bias point, in small-signal mode and in a
        // transient operating point with initial conditions.
        const bool charges = s.runPhase == kPhaseTimeSteps || s.runPhase == kPhaseAcBias || mode == kModeSmallSignal ||
                             (s.runKind == kRunKindTransient && s.useInitialConditions);
        if (charges && hasStates) {
            const int slot = st.stateSlot;
            double capgs = 0.0, capgd = 0.0;
            JunctionChargeAndCapacitance(GateJunction(j, vgs, kCgs), slot, capgs, false);
            JunctionChargeAndCapacitance(GateJunction(j, vgd, kCgd), slot + kStateSlots, capgd, false);
            // JunctionChargeAndCapacitance has just stored the charges in the state slots; the
            // quantities read them back.
            j.quantities.qgs = s.chargeStates[k];
            j.quantities.qgd = s.chargeStates[k + kStateSlots];
            // In an initial-condition operating point outside small-signal mode, charges are
            // stored but no capacitive current or conductance is added.
            if (!(icStart && mode != kModeSmallSignal)) {
                w.capgs = j.quantities.cgs = capgs;
                w.capgd = j.quantities.cgd = capgd;
                // At the first time point each junction's charge is copied into the following
                // slot, so both entries hold the same value.
                if (mode == kModeFirstTimePoint)
                    for (std::size_t n : {k, k + kStateSlots}) s.chargeStates[n + 1] = s.chargeStates[n];
                double geq = 0.0, ceq = 0.0;
                // IntegrateCharge gives a companion conductance that adds to the junction
                // conductance. The integrated current joins the gate current, and the gate-drain
                // part also leaves the drain.
                IntegrateCharge(slot, capgs, geq, ceq);
                ggs += geq;
                cg += s.currentStates[k];
                geq = 0.0;
                IntegrateCharge(slot + kStateSlots, capgd, geq, ceq);
                ggd += geq;
                cg += s.currentStates[k + kStateSlots];
                cd -= s.currentStates[k + kStateSlots];
                if (mode == kModeFirstTimePoint)
                    for (std::size_t n : {k, k + kStateSlots}) s.currentStates[n + 1] = s.currentStates[n];
            }
        } else if ((Devices().familiesRead & kFamilyJfet) != 0) {
            // The operating point integrates no charge, but a formula that reads one is solved
            // with it.
            JunctionChargeAt(GateJunction(j, vgs, kCgs), j.quantities.qgs, j.quantities.cgs);
            JunctionChargeAt(GateJunction(j, vgd, kCgd), j.quantities.qgd, j.quantities.cgd);
        }
        // A limited voltage counts as non-converged. Otherwise the drain current is compared only
        // when the gate current has converged. Off devices are not counted in fixed-initial mode.
        if (!(mode == kModeFixedInitial && j.off)) {
            if (icheck == 1) ++s.nonConvergedCount;
            else if (CountCurrentNonConverged(cg, cghat) == 0) CountCurrentNonConverged(cd, cdhat);
        }
        // The point is stored before the capacitive currents are added, so the stored cgs and cgd
        // are diode currents only.
        w.Point() = std::tie(vgs, vgd, cg, cd, cgs, cgd, gm, gds, ggs, ggd);
        if (hasStates) {
            cgs += s.currentStates[k];
            cgd += s.currentStates[k + kStateSlots];
        }
        // Terminal currents are left alone while run data is being retrieved.
        if (RunControl().runDataMode != kRunDataRetrieve) {
            j.quantities.ig = p * (cgs + cgd);
            j.quantities.id = p * (cdrain - cgd);
            j.quantities.is = p * (-cdrain - cgs);
        }
    }
    // Each equivalent source is the current minus conductance times voltage, signed by polarity.
    // For example, cgs 1e-3, ggs 0.04 and vgs 0.7 give ceqgs = p*(1e-3 - 0.028). In an evaluated
    // load, cd + cgd is the channel current alone.
    const double vds = vgs - vgd;
    const double ceqgd = p * (cgd - ggd * vgd);
    const double ceqgs = p * (cgs - ggs * vgs);
    const double cdreq = p * ((cd + cgd) - gds * vds - gm * vgs);
    RhsEntry(g) += -ceqgs - ceqgd;
    RhsEntry(d) += ceqgd - cdreq;
    RhsEntry(src) += cdreq + ceqgs;
    StampCursor c(pool, st.stamps);
    // The gate has no series conductance, and the three reactive parts are zero in a DC load.
    StampFetCore(c, {0.0, DrainConductance(j), SourceConductance(j), gm, gds, ggs, ggd, 0.0, 0.0, 0.0});
}

}  // namespace

// Square-law channel. For vds >= 0 it uses vgs, and for reversed bias it mirrors onto vgd; at or
// below the threshold everything stays zero. With beta 1e-3, lambda 0, vto -2 and vgs 0, vds 1 is
// linear: cdrain 3e-3, gm 2e-3, gds 2e-3. vds 3 saturates: cdrain 4e-3, gm 4e-3, gds 0.
JfetChannel JfetChannelCurrent(const JfetDevice& j, double vgs, double vgd)
{
    JfetChannel ch;
    const double vds = vgs - vgd;
    const double beta = Param(j, kBeta) * j.area, lambda = Param(j, kLambda), vto = Param(j, kVto);
    if (vds >= 0.0) {
        const double vgst = vgs - vto;
        if (vgst <= 0.0) return ch;
        const double betap = beta * (1.0 + lambda * vds), twob = 2.0 * betap;
        if (vds < vgst) {
            ch.cdrain = betap * vds * (2.0 * vgst - vds);
            ch.gm = twob * vds;
            ch.gds = twob * (vgst - vds) + lambda * beta * vds * (2.0 * vgst - vds);
        } else {
            ch.cdrain = betap * vgst * vgst;
            ch.gm = twob * vgst;
            ch.gds = lambda * beta * vgst * vgst;
        }
        return ch;
    }
    const double vgdt = vgd - vto;
    if (vgdt <= 0.0) return ch;
    const double betap = beta * (1.0 - lambda * vds), twob = 2.0 * betap;
    if (-vds < vgdt) {
        ch.cdrain = betap * vds * (2.0 * vgdt + vds);
        ch.gm = twob * vds;
        ch.gds = twob * vgdt - lambda * beta * vds * (2.0 * vgdt + vds);
    } else {
        ch.cdrain = -betap * vgdt * vgdt;
        ch.gm = -twob * vgdt;
        ch.gds = lambda * beta * vgdt * vgdt - ch.gm;
    }
    return ch;
}

// The gate is passed as its own internal node with no series element. The first non-zero
// reservation code ends the walk.
int SetupJfetDevices()
{
    return ForEachDeviceWithStamps<JfetDevice>(kJfetDeviceList, JfetEntries(),
                                               [](JfetDevice& j, SemiconductorStamps& st) {
        BeginDeviceReservations(st.stamps);
        std::vector<std::pair<int, int>> elements;
        ReserveFetElements(j.gate, j.gate, j.drain, j.internalDrain, j.source, j.internalSource, false,
                           DrainConductance(j) > 0.0, SourceConductance(j) > 0.0, elements);
        for (const auto& [row, column] : elements)
            if (int rc = ReserveMatrixElement(row, column)) return rc;
        EndDeviceReservations(st.stamps);
        return 0;
    });
}

int LoadJfetDevices()
{
    AnalogSolverState& s = AnalogSolver();
    const std::vector<MatrixElementRef>& pool = *s.pool;
    return ForEachDeviceWithStamps<JfetDevice>(kJfetDeviceList, JfetEntries(),
                                               [&pool](JfetDevice& j, SemiconductorStamps& st) {
        // Unusable records load nothing and return no error.
        if (Usable(j)) LoadOneJfet(j, st, pool);
        return 0;
    });
}

// Each real conductance is marked frequency-free so it is kept between frequencies, while the
// imaginary susceptances are stamped again. The first non-zero code is returned.
int AcStampFetCore(int g, int gi, int d, int di, int s, int si, const FetSmallSignal& v)
{
    struct Addition {
        int row, column;
        bool imaginary;
        double value;
    };
    const Addition additions[] = {
        {g, g, false, v.ggr},           {g, gi, false, -v.ggr},        {gi, g, false, -v.ggr},
        {d, d, false, v.gdpr},          {gi, gi, false, v.ggr + v.ggd + v.ggs}, {gi, gi, true, v.xgd + v.xgs},
        {s, s, false, v.gspr},          {di, di, false, v.gdpr + v.gds + v.ggd}, {di, di, true, v.xgd + v.xds},
        {si, si, false, v.gspr + v.gds + v.gm + v.ggs}, {si, si, true, v.xgs + v.xds},
        {d, di, false, -v.gdpr},        {gi, di, false, -v.ggd},       {gi, di, true, -v.xgd},
        {gi, si, false, -v.ggs},        {gi, si, true, -v.xgs},        {s, si, false, -v.gspr},
        {di, d, false, -v.gdpr},        {di, gi, false, v.gm - v.ggd}, {di, gi, true, -v.xgd},
        {di, si, false, -v.gds - v.gm}, {si, gi, false, -v.ggs - v.gm}, {si, gi, true, -v.xgs},
        {si, s, false, -v.gspr},        {si, di, false, -v.gds},       {si, di, true, -v.xds},
        {di, si, true, -v.xds},
    };
    for (const Addition& a : additions) {
        // The conductances are the bias point's: kept between frequencies.
        const AcFrequencyFreeStamps conductance(!a.imaginary);
        const int rc = a.imaginary ? StampComplexImag(a.row, a.column, a.value) : StampComplexReal(a.row, a.column, a.value);
        if (rc) return rc;
    }
    return 0;
}

// Drain, gate and source currents at the internal nodes, in that order; the three always sum to
// zero.
std::array<Complex, 3> FetAcCurrents(int gi, int di, int si, const FetSmallSignal& v)
{
    const Complex vg = AcSolution(gi), vd = AcSolution(di), vs = AcSolution(si), jj(0.0, 1.0);
    const Complex igm = v.gm * (vg - vs), ids = v.gds * (vd - vs), igs = v.ggs * (vg - vs), igd = v.ggd * (vg - vd);
    const Complex jgs = jj * v.xgs * (vg - vs), jgd = jj * v.xgd * (vg - vd), jds = jj * v.xds * (vd - vs);
    return {igm + ids - jgd - igd + jds, jgs + jgd + igs + igd, -igm - ids - jgs - igs - jds};
}

namespace {

// The small-signal gate charges and capacitances that formulas read: C v, and the slope of C
// at the bias times v.
void StoreJfetAcQuantities(const JfetDevice& j)
{
    const FetQuantities& f = j.quantities;
    const double* read[] = {&f.qgs, &f.qgd, &f.cgs, &f.cgd};
    if (!AnyDeviceAcQuantityRead(read)) return;
    const Complex vg = AcSolution(j.gate);
    const double p = j.polarity;
    const Complex vgs = p * (vg - AcSolution(j.internalSource)), vgd = p * (vg - AcSolution(j.internalDrain));
    SetDeviceAcQuantity(&f.qgs, j.values.capgs * vgs);
    SetDeviceAcQuantity(&f.qgd, j.values.capgd * vgd);
    SetDeviceAcQuantity(&f.cgs, JunctionCapacitanceSlope(GateJunction(j, j.values.vgs, kCgs)) * vgs);
    SetDeviceAcQuantity(&f.cgd, JunctionCapacitanceSlope(GateJunction(j, j.values.vgd, kCgd)) * vgd);
}

}  // namespace

// The stamping pass adds admittances. Every other pass computes the terminal currents, records the
// drain current under the record's address and stores the formula quantities.
int AcLoadJfets(int pass)
{
    AcStampState& state = AcStamps();
    for (JfetDevice& j : ListRecords<JfetDevice>(DeviceList(kJfetDeviceList))) {
        if (!Usable(j)) continue;
        const JfetValues& w = j.values;
        FetSmallSignal v{0.0, DrainConductance(j), SourceConductance(j), w.gm, w.gds, w.ggs, w.ggd,
                         state.omega * w.capgs, state.omega * w.capgd, 0.0};
        if (pass != kAcStampPass) {
            j.values.acCurrents = FetAcCurrents(j.gate, j.internalDrain, j.internalSource, v);
            Devices().acCurrents[&j] = j.values.acCurrents[0];
            StoreJfetAcQuantities(j);
            continue;
        }
        if (int rc = AcStampFetCore(j.gate, j.gate, j.drain, j.internalDrain, j.source, j.internalSource, v)) return rc;
    }
    return 0;
}

// Thermal noise 4kTG for each series conductance, then a channel source of 8kT/3 times |gm| plus
// the flicker term Kf*|id|^Af/f. Each value is passed as a square root, giving three sources per
// record.
int AddJfetNoiseSources(double f)
{
    for (JfetDevice& j : ListRecords<JfetDevice>(DeviceList(kJfetDeviceList))) {
        if (!Usable(j)) continue;
        const double kelvin = j.values.celsius + kZeroCelsius;
        AddNoiseSource(j.drain, j.internalDrain, std::sqrt(DrainConductance(j) * kFourK * kelvin));
        AddNoiseSource(j.source, j.internalSource, std::sqrt(SourceConductance(j) * kFourK * kelvin));
        const double id = std::fabs(j.quantities.id);
        AddNoiseSource(j.internalDrain, j.internalSource,
                       std::sqrt(kEightK * kelvin / 3.0 * std::fabs(j.values.gm) + Param(j, kKf) * std::pow(id, Param(j, kAf)) / f));
    }
    return 0;
}

// Binds this file's setup, load, AC and noise functions into the device-family table alongside the
// shared JFET handlers.
void RegisterJfetFamily()
{
    RegisterDeviceFamily({
        .name = "JFET",
        .list = kJfetDeviceList,
        .loadOrder = kJfetLoadOrder,
        .setup = SetupJfetDevices,
        .load = LoadJfetDevices,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<SemiconductorStamps>(),
        .linkEntries = [] { CopyStateSlots(JfetEntries(), kJfetDeviceList); },
        .acOrder = kJfetAcOrder,
        .acStamper = AcLoadJfets,
        .acCurrentOrder = kJfetAcCurrentOrder,
        .noiseOrder = kJfetNoiseOrder,
        .noise = AddJfetNoiseSources,
        .noisePerRecord = 3,
        .runDataOrder = kJfetRunDataOrder,
        .runDataValues = JfetRunData,
        .restoreCharges = RestoreJfetCharges,
        .terminalPairs = {.dcPaths = JoinJfetDcPaths},
        .statesPerRecord = kJfetStates,
        .stateOrder = kJfetStateOrder,
        .applyInitialConditions = ApplyJfetInitialConditions,
        .visitWorkingValues = VisitJfetWorkingValues,
        .inOperatingPointReport = true,
    });
}

}  // namespace kq5
