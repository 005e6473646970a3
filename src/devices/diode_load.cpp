/*
 * Evaluates the diode family: junction current and conductance for two model levels, Newton
 * limiting of the junction voltage, charge integration, stamps into the matrix and right-hand
 * side, AC stamps and phasors, and noise sources, all registered together as one family.
 * SetupDiodes reserves each diode's matrix elements in the same order that LoadOneDiode later
 * writes them through StampCursor. LoadDiodes takes the settings shared by a whole pass once, into
 * DiodePass. The values each DiodeDevice keeps between iterations (vd, id, gd, capacitance) feed
 * the bypass test, the predictor, AC stamping and noise.
 */
#include "devices/diode_load.h"

#include <algorithm>
#include <cmath>

#include "core/device_record_fields.h"
#include "analog/analog_state.h"
#include "analog/charge_integration.h"
#include "analog/convergence.h"
#include "analog/device_dispatch.h"
#include "analog/limiting.h"
#include "analog/run_control.h"
#include "devices/device_families.h"
#include "devices/record_walks.h"
#include "netlist/diode_device.h"
#include "devices/device_rows.h"
#include "devices/diode_model.h"
#include "devices/family_entries.h"
#include "devices/junction_temperature.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "devices/family_states.h"
#include "devices/family_order.h"

namespace kq5 {

namespace {

using namespace diode_param;

// Does no bounds check; callers first ask Usable, which requires the parameter vector to reach
// kDepCapD.
double Param(const DiodeDevice& d, int index) { return d.model->params[static_cast<std::size_t>(index)]; }

bool Usable(const DiodeDevice& d) { return d.model && d.model->params.size() > static_cast<std::size_t>(kDepCapD); }

// The series resistance as a conductance; 0 when there is none. Fixed for a run, so set-up and
// load agree on the elements.
double DiodeSeriesConductance(const DiodeDevice& d)
{
    // With rs 10 and area 2 this gives 0.2. A missing model or rs of 0 means no series element,
    // and then no elements are reserved or stamped for it.
    const double rs = Usable(d) ? Param(d, kRs) : 0.0;
    return rs != 0.0 ? d.area / rs : 0.0;
}

// Limits the exponent to ±150 before calling exp, so the result stays finite.
double DiodeClampedExp(double x) { return std::exp(std::clamp(x, -150.0, 150.0)); }
double Exp600(double x) { return DiodeClampedExp(std::clamp(x, -600.0, 600.0)); }

// Keeps a value at least 1e-50 away from zero with its sign (0 becomes -1e-50).
double AwayFromZero(double v)
{
    // A gd or ceq of exactly 0 is stamped as -1e-50.
    if (std::fabs(v) < 1e-50) return v > 0.0 ? 1e-50 : -1e-50;
    return v;
}

}  // namespace

DiodeJunctionPoint DiodeJunctionCurrent(const DiodeDevice& d, double vd, double gmin)
{
    const double area = d.area;
    const double is = Param(d, kIs) * area;
    const double vt = d.vt;
    const double nvt = Param(d, kN) * vt;
    const double bv = Param(d, kBv);
    DiodeJunctionPoint p;
    // Levels other than 2 have three regions. Above -5·N·vt the curve is exponential. Down to -BV,
    // or over the whole reverse range when BV is 0, it is linear with gd = IS/|vd|, so vd = -1
    // gives id = -(IS + gmin). Below -BV the exponential breakdown in -(BV + vd)/vt applies. gmin
    // sits in parallel in every region.
    if (Param(d, kLevel) != 2.0) {
        if (vd >= -5.0 * nvt) {
            const double e = Exp600(vd / nvt);
            p.id = is * (e - 1.0) + gmin * vd;
            p.gd = is * e / nvt + gmin;
        } else if (bv == 0.0 || vd >= -bv) {
            p.gd = -is / vd + gmin;
            p.id = p.gd * vd;
        } else {
            const double e = DiodeClampedExp(-(bv + vd) / vt);
            p.id = -is * e + gmin * vd;
            p.gd = is * e / vt + gmin;
        }
        return p;
    }
    const double e = Exp600(vd / nvt);
    double id = is * (e - 1.0);
    double gd = is * e / nvt;
    const double ikf = Param(d, kIkf) * area;
    // High injection scales the current by k = sqrt(IKF/(IKF + |id|)): id = 3·IKF gives k = 0.5
    // and halves it. gd follows the derivative of the scaled current.
    if (ikf > 0.0) {
        const double k = std::sqrt(ikf / (ikf + std::fabs(id)));
        gd = k * gd - 0.5 * id * gd * k * k * k / ikf;
        id = k * id;
    }
    const double isr = Param(d, kIsr) * area;
    if (isr > 0.0) {
        const double vj = Param(d, kVj), m = Param(d, kM), nrvt = Param(d, kNr) * vt;
        const double u = 1.0 - vd / vj;
        // The 0.005 keeps the grading factor above zero and smooth when vd reaches VJ, where u is
        // 0.
        const double g = std::pow(u * u + 0.005, m / 2.0);
        const double dg = -m * u * g / (vj * (u * u + 0.005));
        const double er = Exp600(vd / nrvt);
        const double i0 = isr * (er - 1.0);
        id += i0 * g;
        gd += isr * er / nrvt * g + i0 * dg;
    }
    // Breakdown currents are subtracted, and their conductances added, for the main slope NBV and,
    // when IBVL > 0, for the low-level slope NBVL.
    if (bv != 0.0) {
        const double y = -(bv + vd);
        const double nbvt = Param(d, kNbv) * vt;
        const double ib = Param(d, kIbv) * area * Exp600(y / nbvt);
        id -= ib;
        gd += ib / nbvt;
        const double ibvl = Param(d, kIbvl) * area;
        if (ibvl > 0.0) {
            const double nbvlt = Param(d, kNbvl) * vt;
            const double ibl = ibvl * Exp600(y / nbvlt);
            id -= ibl;
            gd += ibl / nbvlt;
        }
    }
    p.gd = gd + gmin;
    p.id = id + gmin * vd;
    return p;
}

namespace {

// Newton step limiting of the junction voltage, forward and in breakdown.
double LimitDiodeVoltage(const DiodeDevice& d, double vd, double vold, int& check)
{
    const double vt = d.vt;
    const double nvt = Param(d, kN) * vt;
    const double bv = Param(d, kBv);
    const double area = d.area;
    // Breakdown limiting applies only below the knee, at least 10·N·vt past -BV. The voltage is
    // mirrored to w = -(vd + BV), limited like a forward junction, and mapped back.
    const double knee = std::min(0.0, 10.0 * nvt - bv);
    if (bv != 0.0 && vd < knee) {
        const double voldR = -(vold + bv);
        double w = -(vd + bv);
        LimitJunctionVoltage(w, voldR, nvt, d.vcrit, check);
        // Level 2 also limits against the NBV and NBVL slopes and keeps the smallest of the three
        // results.
        if (Param(d, kLevel) == 2.0) {
            const double nbvt = Param(d, kNbv) * vt;
            double r2 = w;
            LimitJunctionVoltage(r2, voldR, nbvt, CriticalJunctionVoltage(nbvt, static_cast<float>(Param(d, kIbv) * area)), check);
            const double m = std::min(w, r2);
            double r3 = m;
            const double nbvlt = Param(d, kNbvl) * vt;
            LimitJunctionVoltage(r3, voldR, nbvlt, CriticalJunctionVoltage(nbvlt, static_cast<float>(Param(d, kIbvl) * area)), check);
            w = std::min(m, r3);
        }
        return -(w + bv);
    }
    // The forward step is limited against vcrit first. At level 2 with ISR > 0, the result is
    // limited again against the recombination slope.
    LimitJunctionVoltage(vd, vold, nvt, d.vcrit, check);
    const double isr = Param(d, kIsr) * area;
    if (Param(d, kLevel) == 2.0 && isr > 0.0) {
        const double nrvt = Param(d, kNr) * vt;
        LimitJunctionVoltage(vd, vold, nrvt, CriticalJunctionVoltage(nrvt, static_cast<float>(isr)), check);
    }
    return vd;
}

// The junction of the diode at vd, carrying the current id with the conductance gd.
JunctionChargeInputs DiodeChargeInputs(const DiodeDevice& d, double vd, double id, double gd)
{
    // kneeSlot and coefficientSlot are indexes into params for the charge helper, not values.
    JunctionChargeInputs in;
    in.params = d.model->params;
    in.kneeSlot = kFc;
    in.coefficientSlot = kDepCapB;
    in.voltage = vd;
    in.pb = Param(d, kVj);
    in.m = Param(d, kM);
    in.tt = Param(d, kTt);
    in.current = id;
    in.conductance = gd;
    in.cj = Param(d, kCjo) * d.area;
    return in;
}

// What every diode of one load pass shares, taken once per pass.
struct DiodePass {
    AnalogSolverState& s;
    const std::vector<MatrixElementRef>& pool;
    const std::vector<double>& x;
    double gmin;
    int mode;
    bool icStart;
    bool retrieve;  // run data come from a file: the currents are not recomputed
    bool chargesRead;  // an expression reads the quantities of some diode
};

// The resistance in parallel with the junction (0: none).
double LeakageResistance(const DiodeDevice& d) { return Param(d, kLevel) != 2.0 ? Param(d, kRl) : 0.0; }

double LeakageCurrent(const DiodeDevice& d, double vd)
{
    const double rl = LeakageResistance(d);
    return rl > 0.0 ? vd / rl : 0.0;
}

int LoadOneDiode(DiodeDevice& d, SemiconductorStamps& st, const DiodePass& pass)
{
    if (!Usable(d)) return 0;
    AnalogSolverState& s = pass.s;
    const std::vector<double>& x = pass.x;
    // Node 0 and any node past the vector's end read as 0, so ground needs no solution entry.
    auto v = [](const std::vector<double>& vec, int n) {
        return n > 0 && static_cast<std::size_t>(n) < vec.size() ? vec[static_cast<std::size_t>(n)] : 0.0;
    };
    const double gmin = pass.gmin;
    const int mode = pass.mode;
    const bool icStart = pass.icStart;
    int check = 1;
    double vd = 0.0;
    double cdhat = 0.0;
    bool evaluate = true;
    bool limit = false;
    // In normal mode, and at fixed initial conditions for a diode that is not off, vd comes from
    // the solution and is then limited.
    if (mode == kModeNormal || (mode == kModeFixedInitial && !d.off)) {
        vd = v(x, d.internalAnode) - v(x, d.cathode);
        limit = true;
    } else if (mode == kModePredictor) {
        // The predictor first stores the saved solution's vd and then extrapolates linearly from
        // it and the older one: with a ratio of 1, 0.6 and 0.5 give 0.7.
        d.vd = v(s.savedSolution, d.internalAnode) - v(s.savedSolution, d.cathode);
        const double vd2 = v(s.olderSolution, d.internalAnode) - v(s.olderSolution, d.cathode);
        vd = (1.0 + s.predictorRatio) * d.vd - s.predictorRatio * vd2;
        limit = true;
    } else if (mode == kModeInitJunctions) {
        // Junction initialisation takes the initial-condition voltage, 0 for a diode marked off,
        // or vcrit, and skips limiting.
        vd = icStart ? d.initialVoltage : d.off ? 0.0 : d.vcrit;
    } else if (mode == kModeFixedInitial) {
        vd = 0.0;
    } else {
        vd = d.vd;
    }
    double id = 0.0, gd = 0.0;
    if (limit) {
        // The current predicted along the last tangent; it serves both the bypass test and the
        // convergence count.
        cdhat = d.id + d.gd * (vd - d.vd);
        if (s.bypassAllowed && VoltageValueConverged(vd, d.vd) && CurrentValueConverged(cdhat, d.id)) {
            // When bypassed, the stored vd, id and gd are stamped again without a new evaluation.
            evaluate = false;
            vd = d.vd;
            id = d.id;
            gd = d.gd;
        } else {
            vd = LimitDiodeVoltage(d, vd, d.vd, check);
        }
    }
    if (evaluate) {
        const DiodeJunctionPoint p = DiodeJunctionCurrent(d, vd, gmin);
        id = p.id;
        gd = p.gd;
        const JunctionChargeInputs in = DiodeChargeInputs(d, vd, id, gd);
        // Charge is integrated outside the operating point, at an initial-condition start, and in
        // small-signal mode.
        if (s.runPhase != kPhaseOperatingPoint || icStart || mode == kModeSmallSignal) {
            double cap = 0.0;
            const int slot = st.stateSlot;
            JunctionChargeAndCapacitance(in, slot, cap, false);
            const auto k = static_cast<std::size_t>(slot);
            if (k + kStateSlots <= s.chargeStates.size()) d.charge = s.chargeStates[k];
            if (!icStart) {
                d.capacitance = cap;
                // Small-signal mode only refreshes the capacitance and current and returns without
                // stamping.
                if (mode == kModeSmallSignal) {
                    // The operating point's current, which the first row of a transient prints:
                    // no charge moves there, whatever the load that prepared the time steps'
                    // matrix left.
                    if (!pass.retrieve) d.current = id + LeakageCurrent(d, vd);
                    return 0;
                }
            }
            if (k + kStateSlots <= s.chargeStates.size()) {
                // At the first time point the present charge and current are also copied into the
                // previous slot, so integration starts from a consistent history.
                if (mode == kModeFirstTimePoint) s.chargeStates[k + 1] = s.chargeStates[k];
                double geq = 0.0;
                IntegrateChargeGeq(slot, cap, geq);
                gd += geq;
                // The capacitor's equivalent conductance and current are added to the junction's.
                id += s.currentStates[k];
                if (mode == kModeFirstTimePoint) s.currentStates[k + 1] = s.currentStates[k];
            }
        } else if (pass.chargesRead) {
            // The operating point integrates no charge, but a formula that reads it is solved
            // with it.
            JunctionChargeAt(in, d.charge, d.capacitance);
        }
        // Added after the charge terms, as an element in parallel with the junction.
        if (const double rl = LeakageResistance(d); rl > 0.0) {
            gd += 1.0 / rl;
            id += vd / rl;
        }
        // check starts at 1 and the limiter may change it; a diode still at 1 adds directly to the
        // non-converged count, while any other is judged by its current against cdhat. A diode
        // that is off at fixed initial conditions is never counted.
        if (!(mode == kModeFixedInitial && d.off)) {
            if (check == 1) ++s.nonConvergedCount;
            else CountCurrentNonConverged(id, cdhat);
        }
        gd = AwayFromZero(gd);
        d.vd = vd;
        // When run data come from a file, id and current keep the retrieved values, while vd and
        // gd are still updated.
        if (!pass.retrieve) {
            d.id = id;
            d.current = id;
        }
        d.gd = gd;
    }
    // The Norton current of the linearised junction: id = 1e-3, gd = 0.04 and vd = 0.7 give
    // -0.027, which is added at the cathode and taken from the internal anode.
    const double ceq = AwayFromZero(id - gd * vd);
    RhsEntry(d.cathode) += ceq;
    RhsEntry(d.internalAnode) -= ceq;
    // The stamps are written in reservation order, series element first when there is one and then
    // the junction; changing one order without the other would put values in the wrong elements.
    StampCursor c(pass.pool, st.stamps);
    const double gs = DiodeSeriesConductance(d);
    if (gs != 0.0) StampConductance(c, gs);
    StampConductance(c, gd);
    c.Finish();
    return 0;
}

}  // namespace

int SetupDiodes()
{
    return ForEachDeviceWithStamps<DiodeDevice>(kDiodeDeviceList, DiodeEntries(),
                                                [](DiodeDevice& d, SemiconductorStamps& st) {
        // Reserves elements in the order LoadOneDiode stamps them, and stops on the first nonzero
        // return code.
        BeginDeviceReservations(st.stamps);
        if (DiodeSeriesConductance(d) != 0.0)
            if (int rc = ReserveConductanceElements(d.anode, d.internalAnode)) return rc;
        if (int rc = ReserveConductanceElements(d.internalAnode, d.cathode)) return rc;
        EndDeviceReservations(st.stamps);
        return 0;
    });
}

int LoadDiodes()
{
    AnalogSolverState& s = AnalogSolver();
    // icStart holds only for the operating point of a transient that uses initial conditions.
    // chargesRead comes from the family bits that compiled expressions have set.
    const DiodePass pass{s,
                         *s.pool,
                         SolutionVector(),
                         GlobalOptions().values.gmin,
                         s.iterationMode,
                         s.runPhase == kPhaseOperatingPoint && s.runKind == kRunKindTransient && s.useInitialConditions != 0,
                         RunControl().runDataMode == kRunDataRetrieve,
                         (Devices().familiesRead & kFamilyDiode) != 0};
    return ForEachDeviceWithStamps<DiodeDevice>(kDiodeDeviceList, DiodeEntries(),
                                                [&pass](DiodeDevice& d, SemiconductorStamps& st) {
        return LoadOneDiode(d, st, pass);
    });
}

namespace {

// The small-signal charge and capacitance of a diode whose junction voltage phasor is v, for
// the formulas that read them: C v, and the slope of C at the bias times v.
void SetDiodeAcQuantities(const DiodeDevice& d, Complex v)
{
    // Does nothing unless AC quantities are being collected. The charge phasor is C·v. The
    // capacitance's slope is a central difference with step h = max(|vd|, 1)·1e-6: vd = 0.7 gives
    // h = 1e-6 and vd = -5 gives 5e-6. The charges computed on the way are discarded.
    if (Devices().acQuantities.empty() || !Usable(d)) return;
    SetDeviceAcQuantity(&d.charge, d.capacitance * v);
    const double gmin = GlobalOptions().values.gmin;
    const double h = std::max(std::fabs(d.vd), 1.0) * 1e-6;
    double q = 0.0, below = 0.0, above = 0.0;
    const DiodeJunctionPoint lo = DiodeJunctionCurrent(d, d.vd - h, gmin), hi = DiodeJunctionCurrent(d, d.vd + h, gmin);
    JunctionChargeAt(DiodeChargeInputs(d, d.vd - h, lo.id, lo.gd), q, below);
    JunctionChargeAt(DiodeChargeInputs(d, d.vd + h, hi.id, hi.gd), q, above);
    SetDeviceAcQuantity(&d.capacitance, (above - below) / (2.0 * h) * v);
}

}  // namespace

int AcLoadDiodes(int pass)
{
    AcStampState& s = AcStamps();
    for (DiodeDevice& d : ListRecords<DiodeDevice>(DeviceList(kDiodeDeviceList))) {
        const double b = s.omega * d.capacitance;
        const int a = d.internalAnode, k = d.cathode;
        // Any pass other than the stamp pass records the junction current phasor (gd + jωC)·v,
        // keyed by the device's address, together with the AC quantities.
        if (pass != kAcStampPass) {
            const Complex v = AcSolution(a) - AcSolution(k);
            Devices().acCurrents[&d] = Complex(d.gd, b) * v;
            SetDiodeAcQuantities(d, v);
            continue;
        }
        // The admittance goes in the usual four positions, positive on the diagonal and negative
        // off it.
        const std::pair<int, int> positions[] = {{k, k}, {a, a}, {k, a}, {a, k}};
        const double signs[] = {1.0, 1.0, -1.0, -1.0};
        // The conductances are the bias point's, kept between passes; the susceptances follow
        // the frequency.
        for (int i = 0; i < 4; ++i) {
            {
                const AcFrequencyFreeStamps conductance;
                if (int rc = StampComplexReal(positions[i].first, positions[i].second, signs[i] * d.gd)) return rc;
            }
            if (int rc = StampComplexImag(positions[i].first, positions[i].second, signs[i] * b)) return rc;
        }
        // Stays in scope for the rest of the loop body, so the series conductance is also stamped
        // as frequency-free.
        const AcFrequencyFreeStamps series;
        const double gs = DiodeSeriesConductance(d);
        if (gs != 0.0) {
            if (int rc = StampComplexReal(a, a, gs)) return rc;
            if (int rc = StampComplexReal(d.anode, d.anode, gs)) return rc;
            if (int rc = StampComplexReal(a, d.anode, -gs)) return rc;
            if (int rc = StampComplexReal(d.anode, a, -gs)) return rc;
        }
    }
    return 0;
}

// Adds shot noise 2qI and flicker noise, with KF and I^AF, across the junction, and thermal noise
// 4kT·gs at the device's temperature in kelvin across the series element; a diode without series
// resistance gives a zero source there.
int AddDiodeNoiseSources(double f)
{
    for (DiodeDevice& d : ListRecords<DiodeDevice>(DeviceList(kDiodeDeviceList))) {
        if (!Usable(d)) continue;
        const double i = std::fabs(d.id);
        AddShotFlickerNoise(d.internalAnode, d.cathode, kTwoQ * i, Param(d, kKf), std::pow(i, Param(d, kAf)), f);
        AddNoiseSource(d.anode, d.internalAnode, std::sqrt(DiodeSeriesConductance(d) * kFourK * (d.celsius + kZeroCelsius)));
    }
    return 0;
}

void RegisterDiodeFamily()
{
    // linkEntries copies only the state slots, since a diode takes no branch row. statesPerRecord
    // is 1, matching the single stateSlot that each entry keeps.
    RegisterDeviceFamily({
        .name = "diode",
        .list = kDiodeDeviceList,
        .loadOrder = kDiodeLoadOrder,
        .setup = SetupDiodes,
        .load = LoadDiodes,
        .entries = SolverEntriesOf<SemiconductorStamps>(),
        .linkEntries = [] { CopyStateSlots(DiodeEntries(), kDiodeDeviceList); },
        .acOrder = kDiodeAcOrder,
        .acStamper = AcLoadDiodes,
        .acCurrentOrder = kDiodeAcCurrentOrder,
        .noiseOrder = kDiodeNoiseOrder,
        .noise = AddDiodeNoiseSources,
        .noisePerRecord = 3,
        .runDataOrder = kDiodeRunDataOrder,
        .runDataValues = DiodeRunData,
        .restoreCharges = RestoreDiodeCharges,
        .terminalPairs = {.dcPaths = JoinDiodeDcPaths},
        .statesPerRecord = 1,
        .stateOrder = kDiodeStateOrder,
        .applyInitialConditions = ApplyDiodeInitialConditions,
        .visitWorkingValues = VisitDiodeWorkingValues,
        .inOperatingPointReport = true,
    });
}

}  // namespace kq5
