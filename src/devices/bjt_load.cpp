/*
 * Builds the bipolar transistor's Newton load for DC and transient runs. LoadBjtDevices walks the
 * BJT list; for each usable record LoadOneBjt takes junction voltages as the iteration mode
 * directs, limits them or bypasses the evaluation, and gets diode currents and the normalised base
 * charge from EvaluateCore and terminal currents and conductances from Complete. It then adds the
 * integrated charge currents held in the solver's state vectors, stores the new bias on the record
 * and stamps the companion model. SetupBjtDevices reserves matrix elements in exactly the order
 * StampBjt adds values, so the two lists must change together.
 */
#include "devices/bjt_load.h"

#include <algorithm>
#include <cmath>

#include "analog/analog_state.h"
#include "core/device_record_fields.h"
#include "analog/charge_integration.h"
#include "analog/convergence.h"
#include "analog/device_dispatch.h"
#include "analog/limiting.h"
#include "analog/noise.h"
#include "analog/run_control.h"
#include "netlist/bjt_device.h"
#include "devices/bjt_model.h"
#include "devices/device_families.h"
#include "devices/family_entries.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"

namespace kq5 {

namespace {

using namespace bjt_param;

// Indexes the parameter slots unchecked; it is called only on records that BjtUsable has passed.
double Param(const BjtDevice& q, int index) { return q.model->params[static_cast<std::size_t>(index)]; }

bool BjtUsable(const BjtDevice& q) { return q.model && q.model->params.size() >= static_cast<std::size_t>(kModelSlotCount); }

bool IsLateral(const BjtDevice& q) { return q.modelType == kModelLpnp; }

// The node the substrate junction shares with the transistor.
int SubstratePartner(const BjtDevice& q) { return IsLateral(q) ? q.internalBase : q.internalCollector; }

// Clamping the exponent at plus or minus 150 keeps e^x finite, so that an overdriven junction in
// mid-iteration gives a huge current rather than infinity.
double BjtClampedExp(double x) { return std::exp(std::clamp(x, -150.0, 150.0)); }

struct Junction {
    double c = 0.0, g = 0.0;    // ideal diode
    double cn = 0.0, gn = 0.0;  // leakage diode
};

// One diode term i = is (e^(v/vn) - 1). Below its knee (five emission voltages in reverse) it
// goes on as a tail with the same current and slope at the knee that tends to -is: a current
// that jumped there would give Newton no point to settle on near the knee, and a leakage term's
// jump, at the knee of the ideal diode of a smaller emission coefficient, is most of its
// saturation current (ISE with NE = 4: 0.71 ISE).
void DiodeTerm(double v, double vn, double knee, double is, double& c, double& g)
{
    if (v > knee) {
        const double e = BjtClampedExp(v / vn);
        c = is * (e - 1.0);
        g = is * e / vn;
        return;
    }
    // is e^(k/vn) (k/v)^m - is, with m = -k/vn making the slope meet.
    const double m = -knee / vn;
    // Here v is at or below a knee that lies in reverse, so knee/v is in (0, 1]. With knee = -5 vn
    // and m = 5, the tail at the knee is is e^-5, the same current as the exponential, and its
    // slope is -5 is e^-5 / (-5 vn) = is e^-5 / vn, the same slope. As v grows more negative, the
    // tail tends to 0 and the current to -is.
    const double tail = is * BjtClampedExp(knee / vn) * std::pow(knee / v, m);
    c = tail - is;
    g = -m * tail / v;
}

Junction JunctionDiode(double v, double vn, double knee, double is, double il, double vl, double gmin)
{
    Junction j;
    DiodeTerm(v, vn, knee, is, j.c, j.g);
    // gmin acts as a conductance in parallel with the ideal diode, adding to both its current and
    // its slope.
    j.c += gmin * v;
    j.g += gmin;
    // The leakage diode has its own emission voltage, and its knee is scaled to the same count of
    // emission voltages: a knee of -5 vn becomes -5 vl. A zero il leaves cn and gn at 0.
    if (il != 0.0) DiodeTerm(v, vl, knee * vl / vn, il, j.cn, j.gn);
    return j;
}

// The junction currents and the normalised base charge at one bias.
struct DcCore {
    Junction be, bc;
    double csub = 0.0, gsubd = 0.0;
    double qb = 1.0, dqbdve = 0.0, dqbdvc = 0.0;
};

DcCore EvaluateCore(const BjtDevice& q, double vbe, double vbc, double vsub, double gmin)
{
    DcCore e;
    e.be = JunctionDiode(vbe, q.vtNf, q.vbeReverseKnee, q.isArea, q.iseArea, q.vtNe, gmin);
    e.bc = JunctionDiode(vbc, q.vtNr, q.vbcReverseKnee, q.isArea, q.iscArea, q.vtNc, gmin);
    // The substrate diode is evaluated only when its saturation current is nonzero, and it has no
    // leakage term.
    if (q.issArea != 0.0) {
        const Junction sub = JunctionDiode(vsub, q.vtNs, q.vsubReverseKnee, q.issArea, 0.0, 1.0, gmin);
        e.csub = sub.c;
        e.gsubd = sub.g;
    }
    // These slots multiply voltages, so they act as reciprocals, and a zero slot drops that Early
    // term. With vbc = -5 and a kVaf slot of 0.01, q1 = 1/1.05.
    const double invVaf = Param(q, kVaf), invVar = Param(q, kVar);
    const double q1 = 1.0 / (1.0 - vbc * invVaf - vbe * invVar);
    // With no knee currents the base charge is the Early factor alone; its slope by vbe is q1
    // squared times the kVar slot.
    if (q.invIkfArea == 0.0 && q.invIkrArea == 0.0) {
        e.qb = q1;
        e.dqbdve = q1 * q1 * invVar;
        e.dqbdvc = q1 * q1 * invVaf;
        return e;
    }
    // With knees, qb = q1 (1 + (1 + 4 q2)^NK) / 2. With NK = 0.5: q2 = 0 gives qb = q1, and q2 = 2
    // gives sqrt(9) = 3, so qb = 2 q1.
    const double q2 = e.be.c * q.invIkfArea + e.bc.c * q.invIkrArea;
    // Clamping at zero keeps the power real when the reverse current pulls q2 below -1/4. At zero,
    // sq is taken as 1 and its slope as 0.
    const double arg = std::max(0.0, 1.0 + 4.0 * q2);
    const double nk = Param(q, kNk);
    const double sq = arg == 0.0 ? 1.0 : nk == 0.5 ? std::sqrt(arg) : std::pow(arg, nk);
    e.qb = q1 * (1.0 + sq) / 2.0;
    // d sq / d q2, halved: 1/sq for the square root; the true slope for any other NK (taking 1/sq
    // there too would leave Newton a wrong Jacobian wherever high injection matters).
    const double half = arg == 0.0 ? 0.0 : 2.0 * nk * sq / arg;
    // By the chain rule, the Early factor's slope times (1 + sq) / 2 gives q1 qb times the
    // reciprocal slot, and the knee term adds q1 times half times the junction conductance over
    // the knee current.
    e.dqbdve = q1 * (e.qb * invVar + e.be.g * q.invIkfArea * half);
    e.dqbdvc = q1 * (e.qb * invVaf + e.bc.g * q.invIkrArea * half);
    return e;
}

// Terminal currents, base resistance and conductances from the core and the (possibly
// delayed) forward current cex with its derivative gex and the delayed part cc0.
BjtDcPoint Complete(const BjtDevice& q, const DcCore& e, double cex, double gex, double cc0)
{
    BjtDcPoint p;
    const double bf = Param(q, kBf), br = Param(q, kBr);
    p.qb = e.qb;
    // Collector current: the delayed part, plus the transport current over qb, less the reverse
    // base current and the collector-side leakage. The base current is the sum of the four diode
    // currents, each ideal one divided by its beta.
    p.cc = cc0 + (cex - e.bc.c) / e.qb - e.bc.c / br - e.bc.cn;
    p.cb = e.be.c / bf + e.be.cn + e.bc.c / br + e.bc.cn;
    const double a = q.area;
    const double rb = Param(q, kRb) / a;
    // RBM is capped at RB, so rbpi is never negative, and gx holds a resistance until it is
    // inverted below. With RB = 100, RBM = 10, area 1 and qb = 2, gx is 10 + 90/2 = 55 ohms.
    const double rbpr = MinDouble(Param(q, kRbm) / a, rb);
    const double rbpi = rb - rbpr;
    double gx = rbpr + rbpi / e.qb;
    // With IRB set, the current-crowding expression replaces rbpi / qb. The floor on its argument
    // keeps the square root and the division finite when the base current is zero or negative.
    if (q.irbArea != 0.0) {
        const double arg = MaxDouble(p.cb / q.irbArea, 1e-9);
        const double z = (std::sqrt(1.0 + 14.59025 * arg) - 1.0) / 2.4317 / std::sqrt(arg);
        const double tz = std::tan(z);
        gx = rbpr + 3.0 * rbpi * (tz - z) / (z * tz * tz);
    }
    // A total base resistance of zero gives zero conductance rather than a division by zero.
    p.gx = gx != 0.0 ? 1.0 / gx : 0.0;
    p.gpi = e.be.g / bf + e.be.gn;
    p.gmu = e.bc.g / br + e.bc.gn;
    // go is minus the collector current's slope by vbc less gmu, and gm is its slope by vbe less
    // go, matching the gm + go and go + gmu terms of the companion model and of the predicted
    // currents.
    p.go = (e.bc.g + (cex - e.bc.c) * e.dqbdvc / e.qb) / e.qb;
    p.gm = (gex - (cex - e.bc.c) * e.dqbdve / e.qb) / e.qb - p.go;
    p.csub = e.csub;
    p.gsub = e.gsubd;
    return p;
}

// Node 0 and any index outside the vector read as 0 volts.
double At(const std::vector<double>& x, int n)
{
    return n > 0 && static_cast<std::size_t>(n) < x.size() ? x[static_cast<std::size_t>(n)] : 0.0;
}

// Depletion charge and capacitance of the substrate junction.
void SubstrateCharge(const BjtDevice& q, double vsub, double& charge, double& cap)
{
    const double czs = Param(q, kCjs) * q.area;
    const double vjs = Param(q, kVjs), mjs = Param(q, kMjs);
    // In forward bias the capacitance grows linearly from czs, with the charge that is its
    // integral; in reverse it follows (1 - v/vjs)^-mjs. Both sides give czs at 0 V. For example,
    // vsub = -vjs with mjs = 0.5 gives cap = czs / sqrt(2).
    if (vsub >= 0.0) {
        const double sarg = mjs * vsub / vjs;
        cap = czs * (1.0 + sarg);
        charge = czs * vsub * (1.0 + sarg / 2.0);
        return;
    }
    const double a = 1.0 - vsub / vjs;
    const double sarg = mjs == 0.0 ? 1.0 : mjs == 0.5 ? 1.0 / std::sqrt(a) : std::pow(a, -mjs);
    charge = vjs * czs * (1.0 - a * sarg) / (1.0 - mjs);
    cap = czs * sarg;
}

// Conductances for the matrix and equivalent currents for the right-hand side of one stamp.
struct Stamped {
    double gx, gpi, gmu, gm, go, geqcb, gsub, geqbx;
    double ceqbe, ceqbc, ceqbx, ceqs;
};

// The linearised transistor at one evaluation: its voltages, currents and conductances.
struct BjtLinearised {
    double vbe, vbc, vsub, cc, cb, csub;
    double gx, gpi, gmu, gm, go, geqcb, gsub, geqbx;
};

// The equivalent currents of the companion model; i3 the external base-collector charge current.
Stamped Companion(const BjtDevice& q, const BjtLinearised& l, double vbx, double i3)
{
    const double p = q.polarity;
    Stamped v{l.gx, l.gpi, l.gmu, l.gm, l.go, l.geqcb, l.gsub, l.geqbx, 0.0, 0.0, 0.0, 0.0};
    v.ceqs = (l.csub - l.vsub * l.gsub) * (IsLateral(q) ? 1.0 : p);
    v.ceqbe = p * (l.cc + l.cb - l.vbe * (l.gm + l.go + l.gpi) + l.vbc * (l.go - l.geqcb));
    v.ceqbc = p * (-l.cc + l.vbe * (l.gm + l.go) - l.vbc * (l.gmu + l.go));
    v.ceqbx = p * (i3 - vbx * l.geqbx);
    return v;
}

// Right-hand-side currents go to the nodes; for a lateral device the substrate current lands on
// the internal base instead of the internal collector. Matrix values go through the cursor in the
// order of the reservations made by SetupBjtDevices.
void StampBjt(const BjtDevice& q, const Stamped& v, const std::vector<MatrixElementRef>& pool, const StampRange& range)
{
    const bool lateral = IsLateral(q);
    const int bx = q.base, b = q.internalBase, c = q.internalCollector, e = q.internalEmitter, sub = q.substrate;
    RhsEntry(bx) -= v.ceqbx;
    RhsEntry(c) += v.ceqbx + v.ceqbc + (lateral ? 0.0 : v.ceqs);
    RhsEntry(b) += -v.ceqbe - v.ceqbc + (lateral ? v.ceqs : 0.0);
    RhsEntry(sub) -= v.ceqs;
    RhsEntry(e) += v.ceqbe;
    const double ge = q.emitterConductance, gc = q.collectorConductance;
    StampCursor k(pool, range);
    k.Add(v.gx + v.geqbx);
    if (ge != 0.0) {
        k.Add(ge);
        k.Add(-ge);
        k.Add(-ge);
    }
    if (gc != 0.0) {
        k.Add(-gc);
        k.Add(-gc);
        k.Add(gc);
    }
    k.Add(v.gmu + v.go + gc + v.geqbx + (lateral ? 0.0 : v.gsub));
    k.Add(v.gx + v.gpi + v.gmu + v.geqcb + (lateral ? v.gsub : 0.0));
    k.Add(v.gpi + ge + v.gm + v.go);
    k.Add(-v.gx);
    k.Add(v.gm - v.gmu);
    k.Add(-v.gm - v.go);
    k.Add(-v.gx);
    k.Add(-v.gmu - v.geqcb);
    k.Add(-v.gpi);
    k.Add(v.geqcb - v.go);
    k.Add(-v.gpi - v.gm - v.geqcb);
    k.Add(v.gsub);
    k.Add(-v.gsub);
    k.Add(-v.gsub);
    k.Add(-v.geqbx);
    k.Add(-v.geqbx);
    k.Finish();
}

// The charges and capacitances of the junctions at the voltages, and the derivative of the
// base-emitter charge by the base-collector voltage.
struct BjtCharges {
    double qbe = 0.0, qbc = 0.0, qbx = 0.0, qcs = 0.0;
    double capbe = 0.0, capbc = 0.0, capbx = 0.0, capsub = 0.0, geqcb = 0.0;
};

// With TF set and vbe forward, the forward current feeding the diffusion charge is scaled by (1 +
// argtf) / qb, and geqcb becomes the slope of the base-emitter charge by vbc.
BjtCharges EvaluateCharges(const BjtDevice& q, const DcCore& core, double vbe, double vbc, double vbx, double vsub)
{
    BjtCharges ch;
    double cbe = core.be.c, gbe = core.be.g;
    const double tf = Param(q, kTf), vtfSlot = Param(q, kVtf);
    if (tf != 0.0 && vbe > 0.0) {
        double argtf = 0.0, arg2 = 0.0, arg3 = 0.0;
        if (Param(q, kXtf) != 0.0) {
            argtf = Param(q, kXtf);
            // The kVtf slot multiplies vbc in the exponent; when the slot is zero the factor is
            // left out.
            if (vtfSlot != 0.0) argtf *= BjtClampedExp(vbc * vtfSlot);
            arg2 = argtf;
            const double itf = Param(q, kItf) * q.area;
            if (itf != 0.0) {
                // t = ibe / (ibe + itf). arg2 is the slope factor d(ibe argtf t^2)/d ibe = argtf
                // (3 - 2t), which follows from dt/d ibe = t (1 - t) / ibe.
                const double t = cbe / (cbe + itf);
                argtf *= t * t;
                arg2 = argtf * (3.0 - 2.0 * t);
            }
            arg3 = cbe * argtf * vtfSlot;
        }
        cbe = cbe * (1.0 + argtf) / core.qb;
        gbe = (gbe * (1.0 + arg2) - cbe * core.dqbdve) / core.qb;
        ch.geqcb = tf * (arg3 - cbe * core.dqbdvc) / core.qb;
    }
    // Without a positive substrate capacitance, qcs and capsub stay 0.
    if (Param(q, kCjs) * q.area > 0.0) SubstrateCharge(q, vsub, ch.qcs, ch.capsub);
    const std::span<const float> params = q.model->params;
    // The base-emitter charge takes TF with the modified current and slope. The internal
    // base-collector charge takes the XCJC share of CJC, with TR. The external base-collector
    // charge takes the rest and no diffusion charge: with XCJC = 0.8, that is 80% inside and 20%
    // outside.
    JunctionChargeInputs in{params, kFc, kEmitterDepCapB, vbe, Param(q, kVje), Param(q, kMje),
                            Param(q, kTf), cbe, gbe, Param(q, kCje) * q.area};
    JunctionChargeAt(in, ch.qbe, ch.capbe);
    const double cjc = Param(q, kCjc) * q.area, xcjc = Param(q, kXcjc);
    in = {params, kCollectorKnee, kCollectorDepCapB, vbc, Param(q, kVjc), Param(q, kMjc), Param(q, kTr),
          core.bc.c, core.bc.g, xcjc * cjc};
    JunctionChargeAt(in, ch.qbc, ch.capbc);
    in = {params, kCollectorKnee, kCollectorDepCapB, vbx, Param(q, kVjc), Param(q, kMjc), 0.0, 0.0, 0.0,
          (1.0 - xcjc) * cjc};
    JunctionChargeAt(in, ch.qbx, ch.capbx);
    return ch;
}

int LoadOneBjt(BjtDevice& q, SemiconductorStamps& st, const std::vector<MatrixElementRef>& pool)
{
    if (!BjtUsable(q)) return 0;
    AnalogSolverState& s = AnalogSolver();
    const std::vector<double>& x = SolutionVector();
    const double p = q.polarity;
    const bool lateral = IsLateral(q);
    const int mode = s.iterationMode;
    const double gmin = GlobalOptions().values.gmin;
    // A transient run's operating point with use of initial conditions: the junctions start from
    // the given VBE and VCE.
    const bool icStart = s.runPhase == kPhaseOperatingPoint && s.runKind == kRunKindTransient && s.useInitialConditions;
    const int b = q.internalBase, c = q.internalCollector, e = q.internalEmitter, sub = q.substrate;
    // Junction voltages in the device's polarity; a lateral substrate voltage is the substrate
    // less the internal base, with no polarity.
    auto junctions = [&](const std::vector<double>& v, double& vbe, double& vbc, double& vsub) {
        vbe = p * (At(v, b) - At(v, e));
        vbc = p * (At(v, b) - At(v, c));
        vsub = lateral ? At(v, sub) - At(v, b) : p * (At(v, sub) - At(v, c));
    };
    double vbe = 0.0, vbc = 0.0, vsub = 0.0, vbx = 0.0;
    bool iterate = false;
    if (mode == kModeNormal || (mode == kModeFixedInitial && !q.off)) {
        junctions(x, vbe, vbc, vsub);
        vbx = p * (At(x, q.base) - At(x, c));
        iterate = true;
    } else if (mode == kModePredictor) {
        double vbe2 = 0.0, vbc2 = 0.0, vsub2 = 0.0;
        junctions(s.savedSolution, q.vbe, q.vbc, q.vsub);
        junctions(s.olderSolution, vbe2, vbc2, vsub2);
        vbe = s.predictorScale * q.vbe - s.predictorRatio * vbe2;
        vbc = s.predictorScale * q.vbc - s.predictorRatio * vbc2;
        double vbeNow = 0.0, vbcNow = 0.0;
        junctions(x, vbeNow, vbcNow, vsub);
        vbx = p * (At(x, q.base) - At(x, c));
        iterate = true;
    } else if (mode == kModeInitJunctions) {
        if (icStart) {
            vbe = p * q.initialVbe;
            vbc = vbe - p * q.initialVce;
            vbx = vbc;
        } else {
            vbe = q.off ? 0.0 : q.vcritEmitter;
        }
    } else if (mode == kModeSmallSignal) {
        vbe = q.vbe;
        vbc = q.vbc;
        vsub = q.vsub;
        vbx = p * (At(x, q.base) - At(x, c));
    } else if (mode == kModeFirstTimePoint) {
        vbe = q.vbe;
        vbc = q.vbc;
        vsub = q.vsub;
        vbx = s.runPhase == kPhaseTimeSteps && s.useInitialConditions
                  ? p * (q.initialVbe - q.initialVce)
                  : p * (At(s.savedSolution, q.base) - At(s.savedSolution, c));
    }
    // (mode 3 with OFF: every junction at 0.)

    int icheck = 1;
    // The currents predicted by a first-order step from the last linearisation, used for the
    // bypass and the convergence test.
    double cchat = 0.0, cbhat = 0.0, cshat = 0.0;
    const int slot = st.stateSlot;
    const auto k = static_cast<std::size_t>(slot);
    // The record owns five blocks of kStateSlots: four charges and the excess-phase history.
    // Without room for them, charges and delay are skipped.
    const bool hasStates = k + 5 * kStateSlots <= s.chargeStates.size() && k + 5 * kStateSlots <= s.currentStates.size();
    double* qs = hasStates ? s.chargeStates.data() + k : nullptr;
    double* cs = hasStates ? s.currentStates.data() + k : nullptr;
    auto slotOf = [slot](int n) { return slot + n * kStateSlots; };
    if (iterate) {
        const double dvbe = vbe - q.vbe, dvbc = vbc - q.vbc, dvsub = vsub - q.vsub;
        cchat = q.cc + (q.gm + q.go) * dvbe - (q.go + q.gmu) * dvbc;
        cbhat = q.cb + q.gpi * dvbe + q.gmu * dvbc;
        cshat = q.csub + q.gsub * dvsub;
        // When every voltage and predicted current is within tolerance, the stored linearisation
        // is stamped again without evaluating the model. The record is left as it was, and no
        // non-convergence is counted.
        if (s.bypassAllowed && VoltageValueConverged(vbe, q.vbe) && VoltageValueConverged(vbc, q.vbc) &&
            VoltageValueConverged(vsub, q.vsub) && CurrentValueConverged(cshat, q.csub) &&
            CurrentValueConverged(cchat, q.cc) && CurrentValueConverged(cbhat, q.cb)) {
            const BjtLinearised stored{q.vbe, q.vbc, q.vsub, q.cc, q.cb, q.csub, q.gx, q.gpi,
                                    q.gmu, q.gm, q.go, q.geqcb, q.gsub, q.geqbx};
            StampBjt(q, Companion(q, stored, vbx, cs ? cs[3 * kStateSlots] : 0.0), pool, st.stamps);
            return 0;
        }
        int f1 = 1, f2 = 1, f3 = 1;
        LimitJunctionVoltage(vbe, q.vbe, q.vtNf, q.vcritEmitter, f1);
        LimitJunctionVoltage(vbc, q.vbc, q.vtNr, q.vcritCollector, f2);
        if (s.limitReverseJunctions) {
            LimitReverseJunctionVoltage(vbe, q.vbe, f1);
            LimitReverseJunctionVoltage(vbc, q.vbc, f2);
        }
        if (q.issArea != 0.0) LimitJunctionVoltage(vsub, q.vsub, q.vtNs, q.vcritSubstrate, f3);
        else f3 = 0;
        // icheck is 1 when any flag is still 1; with no substrate diode its flag is cleared, so it
        // cannot raise icheck.
        icheck = f1 == 1 || f2 == 1 || f3 == 1 ? 1 : 0;
    }

    const DcCore core = EvaluateCore(q, vbe, vbc, vsub, gmin);
    double cex = core.be.c, gex = core.be.g, cc0 = 0.0;
    const double td = Param(q, kPtf);
    // The excess-phase delay, outside the operating point and only with state, filters the forward
    // current through the last two delayed values. With a step equal to td, a2 = 3, a1 = 3, denom
    // = 7 and a3 = 3/7. The first time point seeds both past values with the undelayed current.
    if (s.runPhase != kPhaseOperatingPoint && td != 0.0 && cs) {
        double a1 = s.step / td;
        const double a2 = 3.0 * a1;
        a1 = a2 * a1;
        const double denom = 1.0 + a1 + a2;
        const double a3 = a1 / denom;
        double* phase = cs + 4 * kStateSlots;
        if (mode == kModeFirstTimePoint) phase[1] = phase[2] = core.be.c / core.qb;
        cc0 = ((s.predictorScale + a2) * phase[1] - s.predictorRatio * phase[2]) / denom;
        cex = core.be.c * a3;
        gex = core.be.g * a3;
        phase[0] = cc0 + cex / core.qb;
    }
    BjtDcPoint dc = Complete(q, core, cex, gex, cc0);
    double geqcb = 0.0, geqbx = 0.0, geqs = 0.0;
    double csub = dc.csub;
    bool done = false;

    // Charges are computed during time steps, at the AC bias, in small-signal mode, and in any
    // transient run using initial conditions.
    const bool charges = s.runPhase == kPhaseTimeSteps || s.runPhase == kPhaseAcBias || mode == kModeSmallSignal ||
                         (s.runKind == kRunKindTransient && s.useInitialConditions);
    if (charges && hasStates) {
        const BjtCharges ch = EvaluateCharges(q, core, vbe, vbc, vbx, vsub);
        const double capbe = ch.capbe, capbc = ch.capbc, capbx = ch.capbx, capsub = ch.capsub;
        geqcb = ch.geqcb;
        qs[0] = ch.qbe;
        qs[kStateSlots] = ch.qbc;
        qs[2 * kStateSlots] = ch.qcs;
        qs[3 * kStateSlots] = ch.qbx;
        q.qbe = qs[0];
        q.qbc = qs[kStateSlots];
        q.qcs = qs[2 * kStateSlots];
        // The operating point of a run with initial conditions stores its charges but keeps the
        // capacitances it had.
        if (!(icStart && mode != kModeSmallSignal)) {
            q.capbe = q.cbe = capbe;
            q.capbc = q.cbc = capbc;
            q.capsub = q.ccs = capsub;
            q.capbx = capbx;
            q.geqcb = geqcb;
        }
        // The small-signal preparation of an AC run needs only the capacitances, so it integrates
        // nothing and leaves the stored bias untouched.
        if (mode == kModeSmallSignal && s.runKind == kRunKindAc) {
            done = true;
        } else {
            // At the first time point, each charge's present value is copied into its previous
            // slot, so the integration starts with no charge current.
            if (mode == kModeFirstTimePoint)
                for (int n = 0; n < 4; ++n) qs[n * kStateSlots + 1] = qs[n * kStateSlots];
            double geqbe = 0.0, geqbc = 0.0;
            // Each integrated capacitance adds its equivalent conductance. The base-collector
            // charge current enters the base and leaves the collector, and geqcb is scaled by the
            // integration coefficient ag0.
            IntegrateChargeGeq(slotOf(0), capbe, geqbe);
            geqcb *= s.ag0;
            dc.gpi += geqbe;
            dc.cb += cs[0];
            IntegrateChargeGeq(slotOf(1), capbc, geqbc);
            dc.gmu += geqbc;
            dc.cb += cs[kStateSlots];
            dc.cc -= cs[kStateSlots];
            if (mode == kModeFirstTimePoint)
                for (int n = 0; n < 2; ++n) cs[n * kStateSlots + 1] = cs[n * kStateSlots];
            // The substrate and external base-collector charges are integrated only outside the
            // operating point or in small-signal mode; the substrate charge current joins csub.
            if (s.runPhase != kPhaseOperatingPoint || mode == kModeSmallSignal) {
                IntegrateChargeGeq(slotOf(2), capsub, geqs);
                IntegrateChargeGeq(slotOf(3), capbx, geqbx);
                if (mode == kModeFirstTimePoint)
                    for (int n = 2; n < 4; ++n) cs[n * kStateSlots + 1] = cs[n * kStateSlots];
                csub += cs[2 * kStateSlots];
            }
        }
    } else if ((Devices().familiesRead & kFamilyBipolar) != 0) {
        // The operating point integrates no charge, but a formula that reads one is solved with it.
        const BjtCharges ch = EvaluateCharges(q, core, vbe, vbc, vbx, vsub);
        q.qbe = ch.qbe;
        q.qbc = ch.qbc;
        q.qcs = ch.qcs;
        q.cbe = ch.capbe;
        q.cbc = ch.capbc;
        q.ccs = ch.capsub;
    }
    // The small-signal preparation of an AC run keeps the stored operating point and counts no
    // substrate conductance.
    const double gsub = done ? 0.0 : geqs + dc.gsub;
    if (!done) {
        // An OFF device in fixed-initial mode counts nothing. A limited step counts one
        // non-convergence; otherwise the collector, base and substrate currents are tested in
        // turn, each only when the test before it returned 0.
        if (!(mode == kModeFixedInitial && q.off)) {
            if (icheck == 1) {
                ++s.nonConvergedCount;
            } else if (CountCurrentNonConverged(dc.cc, cchat) == 0) {
                if (CountCurrentNonConverged(dc.cb, cbhat) == 0) CountCurrentNonConverged(csub, cshat);
            }
        }
        // The new bias point and linearisation become the basis for the next iteration's bypass
        // and limiting, and for the AC stamp and the noise.
        q.vbe = vbe;
        q.vbc = vbc;
        q.vsub = vsub;
        q.csub = csub;
        q.gsubDiode = dc.gsub;
        q.cc = dc.cc;
        q.cb = dc.cb;
        q.gpi = dc.gpi;
        q.gmu = dc.gmu;
        q.gm = dc.gm;
        q.go = dc.go;
        q.gx = dc.gx;
        q.gsub = gsub;
        q.geqbx = geqbx;
        q.geqcb = geqcb;
    }

    // The external base-collector charge current, from the fourth state block.
    const double i3 = cs ? cs[3 * kStateSlots] : 0.0;
    const BjtLinearised now{vbe, vbc, vsub, dc.cc, dc.cb, csub, dc.gx, dc.gpi, dc.gmu, dc.gm, dc.go, geqcb, gsub, geqbx};
    // Terminal currents for reports, unless run data is being retrieved. A lateral device's
    // substrate current joins the base, and the emitter current closes the sum to zero.
    if (RunControl().runDataMode != kRunDataRetrieve) {
        if (lateral) {
            q.ic = p * (dc.cc - i3);
            q.ib = p * (csub + dc.cb + i3);
            q.is = csub;
        } else {
            q.ic = p * (dc.cc - csub - i3);
            q.ib = p * (dc.cb + i3);
            q.is = p * csub;
        }
        q.ie = -(q.ic + q.ib + q.is);
    }
    StampBjt(q, Companion(q, now, vbx, i3), pool, st.stamps);
    return 0;
}

}  // namespace

// Only when a formula reads one of the six quantities: each is differentiated by each junction
// voltage at the bias and multiplied by that voltage's phasor, and the terms are summed.
void StoreBjtAcQuantities(const BjtDevice& q, std::complex<double> vbe, std::complex<double> vbc,
                          std::complex<double> vbx, std::complex<double> vsub)
{
    const double* read[] = {&q.qbe, &q.qbc, &q.qcs, &q.cbe, &q.cbc, &q.ccs};
    if (!AnyDeviceAcQuantityRead(read) || !BjtUsable(q)) return;
    const double gmin = GlobalOptions().values.gmin;
    const std::vector<double>& x = SolutionVector();
    const double bias[4] = {q.vbe, q.vbc, q.polarity * (At(x, q.base) - At(x, q.internalCollector)), q.vsub};
    const std::complex<double> phasors[4] = {vbe, vbc, vbx, vsub};
    std::complex<double> sums[6];
    // Each quantity moves with every junction voltage it depends on: the slopes by central
    // differences, times the voltages' phasors.
    for (int k = 0; k < 4; ++k) {
        // The step is relative with a floor: a bias of 0.7 V gives h = 1e-6, a bias of 5 V gives
        // 5e-6.
        const double h = std::max(std::fabs(bias[k]), 1.0) * 1e-6;
        double v[2][4];
        BjtCharges at[2];
        for (int side = 0; side < 2; ++side) {
            std::copy(bias, bias + 4, v[side]);
            v[side][k] += side ? h : -h;
            at[side] = EvaluateCharges(q, EvaluateCore(q, v[side][0], v[side][1], v[side][3], gmin), v[side][0],
                                       v[side][1], v[side][2], v[side][3]);
        }
        const double slopes[6] = {at[1].qbe - at[0].qbe,     at[1].qbc - at[0].qbc,     at[1].qcs - at[0].qcs,
                                  at[1].capbe - at[0].capbe, at[1].capbc - at[0].capbc, at[1].capsub - at[0].capsub};
        for (int i = 0; i < 6; ++i) sums[i] += slopes[i] / (2.0 * h) * phasors[k];
    }
    for (int i = 0; i < 6; ++i) SetDeviceAcQuantity(read[i], sums[i]);
}

// The DC point without excess-phase delay and without charges.
BjtDcPoint EvaluateBjtDc(const BjtDevice& q, double vbe, double vbc, double vsub, double gmin)
{
    const DcCore core = EvaluateCore(q, vbe, vbc, vsub, gmin);
    return Complete(q, core, core.be.c, core.be.g, 0.0);
}

int SetupBjtDevices()
{
    // Reserves the matrix elements in the order in which StampBjt adds to them, including the
    // optional emitter and collector resistance groups; changing either list alone misplaces every
    // later stamp.
    return ForEachDeviceWithStamps<BjtDevice>(kBjtDeviceList, BjtEntries(),
                                              [](BjtDevice& q, SemiconductorStamps& st) {
        BeginDeviceReservations(st.stamps);
        const int bx = q.base, ex = q.emitter, cx = q.collector;
        const int b = q.internalBase, c = q.internalCollector, e = q.internalEmitter, s = q.substrate;
        // The substrate junction's partner node, so that the substrate elements pair with the
        // internal base or the internal collector, as the stamp does.
        const int sb = SubstratePartner(q);
        std::vector<std::pair<int, int>> elements = {{bx, bx}};
        if (q.emitterConductance != 0.0) elements.insert(elements.end(), {{ex, ex}, {ex, e}, {e, ex}});
        if (q.collectorConductance != 0.0) elements.insert(elements.end(), {{cx, c}, {c, cx}, {cx, cx}});
        elements.insert(elements.end(), {{c, c}, {b, b}, {e, e}, {bx, b}, {c, b}, {c, e}, {b, bx}, {b, c}, {b, e},
                                         {e, c}, {e, b}, {s, s}, {sb, s}, {s, sb}, {bx, c}, {c, bx}});
        // The first failing reservation returns its code and leaves the reservations unfinished.
        for (const auto& [row, column] : elements)
            if (int rc = ReserveMatrixElement(row, column)) return rc;
        EndDeviceReservations(st.stamps);
        return 0;
    });
}

int LoadBjtDevices()
{
    AnalogSolverState& s = AnalogSolver();
    // The solver's element pool, passed to every record along with that record's own stamp range.
    const std::vector<MatrixElementRef>& pool = *s.pool;
    return ForEachDeviceWithStamps<BjtDevice>(kBjtDeviceList, BjtEntries(),
                                              [&pool](BjtDevice& q, SemiconductorStamps& st) {
        return LoadOneBjt(q, st, pool);
    });
}

}  // namespace kq5
