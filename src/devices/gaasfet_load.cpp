/*
 * Loads GaAsFET devices into the analog solver and supplies their AC, noise and registration
 * hooks. Setup reserves the gate, drain and source matrix elements in each device's stamps. Each
 * Newton load then uses those reserved entries: it limits the gate voltages, computes gate diode
 * currents and the drain current for the model level, and integrates three charges in the shared
 * solver state vectors. It then stamps conductances and right-hand-side equivalents. The operating
 * point the load saves in the device's values feeds bypass, the AC stamps, the AC quantities and
 * the noise sources.
 */
#include "devices/gaasfet_load.h"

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
#include "devices/gaasfet_model.h"
#include "devices/jfet_load.h"
#include "analog/stamp_ac.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"
#include "devices/family_states.h"
#include "devices/family_order.h"

namespace kq5 {

namespace {

using namespace gaasfet_param;

// Reads a model slot with no bounds check, so callers first pass Usable.
double Param(const GaasfetDevice& g, int index) { return g.model->params[static_cast<std::size_t>(index)]; }

bool Usable(const GaasfetDevice& g)
{
    // A device with no model, or with fewer slots than the model layout needs, is skipped by every
    // load, AC and noise walk.
    return g.model && g.model->params.size() >= static_cast<std::size_t>(kModelSlotCount);
}

// Series conductances scaled by the area; the model's conductance decides whether the elements
// exist (the area is positive, so both agree).
double Conductance(const GaasfetDevice& g, int index) { return Usable(g) ? Param(g, index) * g.area : 0.0; }

// Ground (node 0), negative and out-of-range indices read as 0.0, so a terminal tied to ground
// contributes no voltage.
double At(const std::vector<double>& x, int n)
{
    return n > 0 && static_cast<std::size_t>(n) < x.size() ? x[static_cast<std::size_t>(n)] : 0.0;
}

// Only beta scales with the area; vds is derived, e.g. vgs 0.5 and vgd -2.5 give vds 3.0.
GaasfetWorkArea WorkArea(const GaasfetDevice& g, double vgs, double vgd)
{
    GaasfetWorkArea w;
    w.vto = Param(g, kVto);
    w.alpha = Param(g, kAlpha);
    w.b = Param(g, kB);
    w.lambda = Param(g, kLambda);
    w.gamma = Param(g, kGamma);
    w.delta = Param(g, kDelta);
    w.q = Param(g, kQ);
    w.vdelta = Param(g, kVdelta);
    w.vmax = Param(g, kVmax);
    w.beta = Param(g, kBeta) * g.area;
    w.vgs = vgs;
    w.vgd = vgd;
    w.vds = vgs - vgd;
    return w;
}

void DrainCurrent(const GaasfetDevice& g, GaasfetWorkArea& w)
{
    // The level is truncated, and any value other than 1 or 2 falls to the level 3 formulas, e.g.
    // 2.7 gives level 2 and 0 gives level 3.
    const int level = static_cast<int>(Param(g, kLevel));
    if (level == 1) GaasfetLevel1Current(w);
    else if (level == 2) GaasfetLevel2Current(w);
    else GaasfetLevel3Current(w);
}

// The gate charges and capacitances at the gate voltages, as the first point of a transient
// takes them: the junction charges of LEVEL 1, the one gate charge of the smoothed models
// standing for both.
struct GateCharges {
    // All four stay zero unless the chosen model sets them.
    double qgs = 0.0, qgd = 0.0, capgs = 0.0, capgd = 0.0;
};

// LEVEL 1 evaluates the gate-source and gate-drain junctions separately with area-scaled zero-bias
// capacitances. Other levels evaluate one gate charge with delta = 1/alpha and store it in both
// qgs and qgd.
GateCharges OperatingGateCharges(const GaasfetDevice& g, double vgs, double vgd)
{
    GateCharges at;
    const double cgs0 = Param(g, kCgs) * g.area, cgd0 = Param(g, kCgd) * g.area;
    if (static_cast<int>(Param(g, kLevel)) == 1) {
        JunctionChargeInputs in{g.model->params, kFc, kDepCapB, vgs, Param(g, kVbi), Param(g, kM), 0.0, 0.0, 0.0, cgs0};
        JunctionChargeAt(in, at.qgs, at.capgs);
        in.voltage = vgd;
        in.cj = cgd0;
        JunctionChargeAt(in, at.qgd, at.capgd);
        return at;
    }
    const GaasfetWorkArea w = WorkArea(g, vgs, vgd);
    at.qgs = at.qgd = GaasfetGateCharge(w, vgs, vgd, Param(g, kVbi), 1.0 / Param(g, kAlpha), Param(g, kVto), cgs0,
                                        cgd0, at.capgs, at.capgd);
    return at;
}

void LoadOneGaasfet(GaasfetDevice& g, SemiconductorStamps& st, const std::vector<MatrixElementRef>& pool)
{
    AnalogSolverState& s = AnalogSolver();
    GaasfetValues& v = g.values;
    const double p = g.polarity;
    const int mode = s.iterationMode;
    const double gmin = GlobalOptions().values.gmin;
    // At the operating point of a transient with initial conditions, charges are computed, but
    // capacitances are not stored and no charge is integrated unless the mode is small-signal.
    const bool icStart = s.runPhase == kPhaseOperatingPoint && s.runKind == kRunKindTransient && s.useInitialConditions;
    const int gi = g.internalGate, di = g.internalDrain, si = g.internalSource;
    // Multiplying by the polarity lets p-channel devices run through the n-channel equations.
    auto voltages = [&](const std::vector<double>& vec, double& vgs, double& vgd) {
        vgs = p * (At(vec, gi) - At(vec, si));
        vgd = p * (At(vec, gi) - At(vec, di));
    };
    double vgs = 0.0, vgd = 0.0;
    // The instance line gives the drain-source and gate-source voltages (IC=VDS,VGS).
    const bool icStartHere = s.runKind == kRunKindTransient && s.useInitialConditions;
    // When this returns false, vgs and vgd come from the start rules, and neither bypass nor
    // limiting runs.
    const bool iterate = FetStartVoltages({gi, di, si, p, g.off != 0, icStartHere, g.ic2, g.ic1}, v, vgs, vgd);

    // Modes without a prediction count the device as not converged, as the JFET and the
    // bipolar transistor do, rather than compare with another device's prediction.
    int icheck = 1;
    double cghat = 0.0, cdhat = 0.0;
    double cg = 0.0, cd = 0.0, cgs = 0.0, cgd = 0.0, gm = 0.0, gds = 0.0, ggs = 0.0, ggd = 0.0;
    const std::size_t k = static_cast<std::size_t>(st.stateSlot);
    // The gate-source, gate-drain and drain-source charges each take kStateSlots consecutive slots
    // from stateSlot. Charges are skipped unless both state vectors reach the end of the third
    // block.
    const bool hasStates = k + 3 * kStateSlots <= s.chargeStates.size() && k + 3 * kStateSlots <= s.currentStates.size();
    bool bypassed = false;
    if (iterate) {
        // A settled point reuses the stored voltages, currents and conductances, except in
        // predictor mode.
        if (FetPointSettled(v, vgs, vgd, cghat, cdhat) && mode != kModePredictor) {
            bypassed = true;
            std::tie(vgs, vgd, cg, cd, cgs, cgd, gm, gds, ggs, ggd) = v.Point();
        }
    }
    if (!bypassed) {
        const double vn = Param(g, kN) * v.vt;
        if (iterate) {
            LimitJunctionVoltage(vgs, v.vgs, vn, v.vcrit, icheck);
            int second = 1;
            LimitJunctionVoltage(vgd, v.vgd, vn, v.vcrit, second);
            icheck = second;
            // After the junction limits, each gate voltage is limited again around the threshold
            // voltage.
            LimitFetGateVoltage(vgs, v.vgs, Param(g, kVto));
            LimitFetGateVoltage(vgd, v.vgd, Param(g, kVto));
        }
        const double is = Param(g, kIs) * g.area;
        FetGateDiode(vgs, is, vn, gmin, cgs, ggs);
        FetGateDiode(vgd, is, vn, gmin, cgd, ggd);
        cg = cgs + cgd;
        GaasfetWorkArea w = WorkArea(g, vgs, vgd);
        DrainCurrent(g, w);
        const double id = w.id;
        gm = w.gm;
        gds = w.gds;
        // The drain terminal current is the channel current less the gate-drain diode current.
        cd = id - cgd;
        // Charges are computed during time steps, in AC bias, in small-signal mode, and at a
        // transient start with initial conditions.
        const bool charges = s.runPhase == kPhaseTimeSteps || s.runPhase == kPhaseAcBias || mode == kModeSmallSignal ||
                             (s.runKind == kRunKindTransient && s.useInitialConditions);
        double chargeCurrentDs = 0.0;
        if (charges && hasStates) {
            const int slot = st.stateSlot;
            double* q = s.chargeStates.data() + k;
            double capgs = 0.0, capgd = 0.0;
            const double cgs0 = Param(g, kCgs) * g.area, cgd0 = Param(g, kCgd) * g.area;
            if (static_cast<int>(Param(g, kLevel)) == 1) {
                JunctionChargeInputs in{g.model->params, kFc, kDepCapB, vgs, Param(g, kVbi), Param(g, kM), 0.0, 0.0, 0.0, cgs0};
                JunctionChargeAndCapacitance(in, slot, capgs, false);
                in.voltage = vgd;
                in.cj = cgd0;
                JunctionChargeAndCapacitance(in, slot + kStateSlots, capgd, false);
            } else {
                double vgs1 = 0.0, vgd1 = 0.0, c1 = 0.0, c2 = 0.0;
                // The saved solution gives the other corner voltages, so the single gate charge
                // can be split between the two gate voltages.
                voltages(s.savedSolution, vgs1, vgd1);
                const double vbi = Param(g, kVbi), delta = 1.0 / Param(g, kAlpha), vto = Param(g, kVto);
                const double q1 = GaasfetGateCharge(w, vgs, vgd, vbi, delta, vto, cgs0, cgd0, capgs, capgd);
                const double q2 = GaasfetGateCharge(w, vgs1, vgd, vbi, delta, vto, cgs0, cgd0, c1, c2);
                const double q3 = GaasfetGateCharge(w, vgs, vgd1, vbi, delta, vto, cgs0, cgd0, c1, c2);
                const double q4 = GaasfetGateCharge(w, vgs1, vgd1, vbi, delta, vto, cgs0, cgd0, c1, c2);
                // At the first time point the previous charges are set to q1, so both charges
                // start from the full gate charge.
                if (mode == kModeFirstTimePoint) q[1] = q[kStateSlots + 1] = q1;
                // The increments are averaged finite differences. For q1=5, q2=3, q3=4 and q4=2,
                // the gate-source increment is ((5-3)+(4-2))/2 = 2 and the gate-drain increment is
                // ((5-4)+(3-2))/2 = 1. Their sum, 3, equals q1-q4.
                q[0] = q[1] + ((q1 - q2) + (q3 - q4)) / 2.0;
                q[kStateSlots] = q[kStateSlots + 1] + ((q1 - q3) + (q2 - q4)) / 2.0;
            }
            const double capds = Param(g, kCds) * g.area;
            // The drain-source charge is linear: capds times vds.
            q[2 * kStateSlots] = capds * w.vds;
            g.quantities.qgs = q[0];
            g.quantities.qgd = q[kStateSlots];
            g.quantities.qds = q[2 * kStateSlots];
            if (!(icStart && mode != kModeSmallSignal)) {
                v.capgs = g.quantities.cgs = capgs;
                v.capgd = g.quantities.cgd = capgd;
                v.capds = g.quantities.cds = capds;
                double* c = s.currentStates.data() + k;
                if (mode == kModeFirstTimePoint)
                    for (int n = 0; n < 3; ++n) q[n * kStateSlots + 1] = q[n * kStateSlots];
                double geq = 0.0, ceq = 0.0;
                // Each integration adds its equivalent conductance to the matching conductance,
                // and the charge current is read back from the current states.
                IntegrateCharge(slot, capgs, geq, ceq);
                ggs += geq;
                cg += c[0];
                cgs += c[0];
                geq = 0.0;
                IntegrateCharge(slot + kStateSlots, capgd, geq, ceq);
                ggd += geq;
                cg += c[kStateSlots];
                // Gate-drain charge current enters through the gate and leaves through the drain.
                cd -= c[kStateSlots];
                cgd += c[kStateSlots];
                geq = 0.0;
                IntegrateCharge(slot + 2 * kStateSlots, capds, geq, ceq);
                gds += geq;
                cd += c[2 * kStateSlots];
                chargeCurrentDs = c[2 * kStateSlots];
                if (mode == kModeFirstTimePoint)
                    for (int n = 0; n < 3; ++n) c[n * kStateSlots + 1] = c[n * kStateSlots];
            }
        }
        else if ((Devices().familiesRead & kFamilyGaasfet) != 0) {
            // The operating point integrates no charge, but a formula that reads one is solved
            // with it.
            const GateCharges at = OperatingGateCharges(g, vgs, vgd);
            FetQuantities& f = g.quantities;
            f.qgs = at.qgs;
            f.qgd = at.qgd;
            f.cgs = at.capgs;
            f.cgd = at.capgd;
            f.cds = Param(g, kCds) * g.area;
            f.qds = f.cds * w.vds;
        }
        // An off device in fixed-initial mode is never counted as unconverged. Otherwise a limited
        // voltage counts it, or else the gate current check and then the drain current check
        // against the predicted currents.
        if (!(mode == kModeFixedInitial && g.off)) {
            if (icheck == 1) ++s.nonConvergedCount;
            else if (CountCurrentNonConverged(cg, cghat) == 0) CountCurrentNonConverged(cd, cdhat);
        }
        v.Point() = std::tie(vgs, vgd, cg, cd, cgs, cgd, gm, gds, ggs, ggd);
        // In retrieve mode the reported currents keep their retrieved values.
        if (RunControl().runDataMode != kRunDataRetrieve) {
            g.quantities.ig = cg;
            g.quantities.id = p * cd;
            // The source current closes the sum: minus the channel current, the gate-source
            // current and the drain-source charge current.
            g.quantities.is = p * (-id - cgs - chargeCurrentDs);
        }
    }
    const double vds = vgs - vgd;
    // Each equivalent current is the branch current minus its linearised part, so the stamped
    // conductances and these currents reproduce the operating point.
    const double ceqgd = p * (cgd - ggd * vgd);
    const double ceqgs = p * ((cg - cgd) - ggs * vgs);
    const double cdreq = p * ((cd + cgd) - gds * vds - gm * vgs);
    RhsEntry(gi) += -ceqgs - ceqgd;
    RhsEntry(di) += ceqgd - cdreq;
    RhsEntry(si) += cdreq + ceqgs;
    StampCursor c(pool, st.stamps);
    // The series conductances are zero when the model gives none, and the three capacitive entries
    // are zero in the DC stamp.
    StampFetCore(c, {Conductance(g, kRg), Conductance(g, kRd), Conductance(g, kRs), gm, gds, ggs, ggd, 0.0, 0.0, 0.0});
}

}  // namespace

// Internal nodes are joined through a series element only when its area-scaled conductance is
// positive. The first failing reservation code is returned before EndDeviceReservations runs.
int SetupGaasfetDevices()
{
    return ForEachDeviceWithStamps<GaasfetDevice>(kGaasfetDeviceList, GaasfetEntries(),
                                                  [](GaasfetDevice& g, SemiconductorStamps& st) {
        BeginDeviceReservations(st.stamps);
        std::vector<std::pair<int, int>> elements;
        ReserveFetElements(g.gate, g.internalGate, g.drain, g.internalDrain, g.source, g.internalSource,
                           Conductance(g, kRg) > 0.0, Conductance(g, kRd) > 0.0, Conductance(g, kRs) > 0.0, elements);
        for (const auto& [row, column] : elements)
            if (int rc = ReserveMatrixElement(row, column)) return rc;
        EndDeviceReservations(st.stamps);
        return 0;
    });
}

// Unusable devices are skipped and count as success.
int LoadGaasfetDevices()
{
    AnalogSolverState& s = AnalogSolver();
    const std::vector<MatrixElementRef>& pool = *s.pool;
    return ForEachDeviceWithStamps<GaasfetDevice>(kGaasfetDeviceList, GaasfetEntries(),
                                                  [&pool](GaasfetDevice& g, SemiconductorStamps& st) {
        if (Usable(g)) LoadOneGaasfet(g, st, pool);
        return 0;
    });
}

namespace {

// The small-signal charges and capacitances that formulas read: C v for the charges, and for
// the capacitances their slopes by the gate voltages at the bias times those voltages.
void StoreGaasfetAcQuantities(const GaasfetDevice& g)
{
    // The capacitance slopes come from central differences with a step of max(|v|, 1) times 1e-6.
    // For example, vgs = -3 gives hs = 3e-6.
    const FetQuantities& f = g.quantities;
    const double* read[] = {&f.qgs, &f.qgd, &f.qds, &f.cgs, &f.cgd, &f.cds};
    // The finite differences are skipped when no formula reads any of these six quantities.
    if (!AnyDeviceAcQuantityRead(read)) return;
    const double p = g.polarity;
    const Complex vg = AcSolution(g.internalGate), vd = AcSolution(g.internalDrain), vs = AcSolution(g.internalSource);
    const Complex vgs = p * (vg - vs), vgd = p * (vg - vd);
    const GaasfetValues& v = g.values;
    SetDeviceAcQuantity(&f.qgs, v.capgs * vgs);
    SetDeviceAcQuantity(&f.qgd, v.capgd * vgd);
    SetDeviceAcQuantity(&f.qds, v.capds * (vgs - vgd));
    const double hs = std::max(std::fabs(v.vgs), 1.0) * 1e-6, hd = std::max(std::fabs(v.vgd), 1.0) * 1e-6;
    const GateCharges gsUp = OperatingGateCharges(g, v.vgs + hs, v.vgd), gsDown = OperatingGateCharges(g, v.vgs - hs, v.vgd);
    const GateCharges gdUp = OperatingGateCharges(g, v.vgs, v.vgd + hd), gdDown = OperatingGateCharges(g, v.vgs, v.vgd - hd);
    SetDeviceAcQuantity(&f.cgs, (gsUp.capgs - gsDown.capgs) / (2.0 * hs) * vgs +
                                    (gdUp.capgs - gdDown.capgs) / (2.0 * hd) * vgd);
    SetDeviceAcQuantity(&f.cgd, (gsUp.capgd - gsDown.capgd) / (2.0 * hs) * vgs +
                                    (gdUp.capgd - gdDown.capgd) / (2.0 * hd) * vgd);
    SetDeviceAcQuantity(&f.cds, 0.0);
}

}  // namespace

// Passes other than the stamp pass record AC terminal currents and quantities, and the stamp pass
// writes the matrix. The first nonzero stamping code ends the walk.
int AcLoadGaasfets(int pass)
{
    AcStampState& state = AcStamps();
    for (GaasfetDevice& g : ListRecords<GaasfetDevice>(DeviceList(kGaasfetDeviceList))) {
        if (!Usable(g)) continue;
        const GaasfetValues& w = g.values;
        // The capacitances enter as susceptances, omega times C.
        const FetSmallSignal v{Conductance(g, kRg), Conductance(g, kRd), Conductance(g, kRs), w.gm, w.gds, w.ggs,
                               w.ggd, state.omega * w.capgs, state.omega * w.capgd, state.omega * w.capds};
        if (pass != kAcStampPass) {
            g.values.acCurrents = FetAcCurrents(g.internalGate, g.internalDrain, g.internalSource, v);
            Devices().acCurrents[&g] = g.values.acCurrents[0];
            StoreGaasfetAcQuantities(g);
            continue;
        }
        if (int rc = AcStampFetCore(g.gate, g.internalGate, g.drain, g.internalDrain, g.source, g.internalSource, v))
            return rc;
    }
    return 0;
}

// Each usable device adds three sources, matching noisePerRecord. The series resistors give
// sqrt(4kTG), and the channel gives sqrt(8kT|gm|/3 + KF·|id|^AF/f), so the flicker part falls with
// frequency.
int AddGaasfetNoiseSources(double f)
{
    for (GaasfetDevice& g : ListRecords<GaasfetDevice>(DeviceList(kGaasfetDeviceList))) {
        if (!Usable(g)) continue;
        // The device temperature is converted from Celsius to kelvin for the thermal terms.
        const double kelvin = g.values.celsius + kZeroCelsius;
        AddNoiseSource(g.drain, g.internalDrain, std::sqrt(Conductance(g, kRd) * kFourK * kelvin));
        AddNoiseSource(g.source, g.internalSource, std::sqrt(Conductance(g, kRs) * kFourK * kelvin));
        const double id = std::fabs(g.quantities.id);
        AddNoiseSource(g.internalDrain, g.internalSource,
                       std::sqrt(kEightK * kelvin / 3.0 * std::fabs(g.values.gm) + Param(g, kKf) * std::pow(id, Param(g, kAf)) / f));
    }
    return 0;
}

void RegisterGaasfetFamily()
{
    // The family table ties the load, AC, noise, state and initial-condition hooks to the GaAsFET
    // list and its ordering constants.
    RegisterDeviceFamily({
        .name = "GaAsFET",
        .list = kGaasfetDeviceList,
        .loadOrder = kGaasfetLoadOrder,
        .setup = SetupGaasfetDevices,
        .load = LoadGaasfetDevices,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<SemiconductorStamps>(),
        .linkEntries = [] { CopyStateSlots(GaasfetEntries(), kGaasfetDeviceList); },
        .acOrder = kGaasfetAcOrder,
        .acStamper = AcLoadGaasfets,
        .acCurrentOrder = kGaasfetAcCurrentOrder,
        .noiseOrder = kGaasfetNoiseOrder,
        .noise = AddGaasfetNoiseSources,
        .noisePerRecord = 3,
        .runDataOrder = kGaasfetRunDataOrder,
        .runDataValues = GaasfetRunData,
        .restoreCharges = RestoreGaasfetCharges,
        .terminalPairs = {.dcPaths = JoinGaasfetDcPaths},
        .statesPerRecord = kGaasfetStates,
        .stateOrder = kGaasfetStateOrder,
        .applyInitialConditions = ApplyGaasfetInitialConditions,
        .visitWorkingValues = VisitGaasfetWorkingValues,
        .inOperatingPointReport = true,
    });
}

}  // namespace kq5
