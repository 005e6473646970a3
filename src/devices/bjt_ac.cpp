// The bipolar transistor's small-signal stamp, AC terminal currents and noise generators.
#include <cmath>

#include "core/device_record_fields.h"
#include "analog/noise.h"
#include "core/device_lists.h"
#include "devices/record_walks.h"
#include "netlist/bjt_device.h"
#include "devices/bjt_load.h"
#include "devices/bjt_model.h"
#include "devices/device_families.h"
#include "devices/device_rows.h"
#include "devices/family_entries.h"
#include "analog/stamp_ac.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "devices/family_states.h"
#include "devices/family_order.h"

namespace kq5 {

namespace {

using namespace bjt_param;

// A record with no model, or one whose parameters are fewer than the model's slot count, is
// skipped by both the AC stamp and the noise pass.
bool Usable(const BjtDevice& q) { return q.model && q.model->params.size() >= static_cast<std::size_t>(kModelSlotCount); }

double Param(const BjtDevice& q, int index) { return q.model->params[static_cast<std::size_t>(index)]; }

// One addition to the complex matrix: it goes into the real part (a conductance) or the imaginary
// part (a susceptance) of element row, column.
struct AcAddition {
    int row, column;
    bool imaginary;
    double value;
};

// Builds the four terminal current phasors from the AC solution at the internal nodes:
// conductances times voltage differences plus j times susceptance times voltage differences. Every
// branch current is added to one terminal and subtracted from another, so base, emitter, collector
// and substrate sum to zero.
void StoreAcCurrents(BjtDevice& q, double xcpi, double xcmu, double xccs, double xcbx, double xcmcb)
{
    const int b = q.internalBase, c = q.internalCollector, e = q.internalEmitter, s = q.substrate;
    const Complex vb = AcSolution(b), vc = AcSolution(c), ve = AcSolution(e), vs = AcSolution(s);
    const Complex j(0.0, 1.0);
    const Complex ipi = q.gpi * (vb - ve), imu = q.gmu * (vb - vc), io = q.go * (vc - ve), igm = q.gm * (vb - ve);
    const Complex jpi = j * xcpi * (vb - ve), jmu = j * xcmu * (vb - vc), jbx = j * xcbx * (AcSolution(q.base) - vc);
    const Complex jmcb = j * xcmcb * (vb - vc);
    Complex base, collector, substrate;
    // In a lateral PNP the substrate junction sits between the substrate and the internal base,
    // and its current goes out of the base. Otherwise it hangs on the internal collector, with the
    // sign flipped for a PNP.
    if (q.modelType == kModelLpnp) {
        const Complex isub = q.gsub * (vs - vb), jcs = j * xccs * (vs - vb);
        base = ipi + jpi + imu + jmu + jbx + jmcb - (jcs + isub);
        collector = igm - imu - jmu - jbx + io;
        substrate = jcs + isub;
    } else {
        const double sign = q.modelType == kModelPnp ? -1.0 : 1.0;
        const Complex isub = q.gsub * (vc - vs), jcs = j * xccs * (vc - vs);
        base = ipi + jpi + imu + jmu + jbx + jmcb;
        collector = igm - imu - jmu - jbx - sign * (jcs + isub) + io;
        substrate = sign * (jcs + isub);
    }
    const Complex emitter = -igm - ipi - jpi - io - jmcb;
    q.acCurrents = {base, emitter, collector, substrate};
    // Besides the record's four currents, the collector current alone is kept in the shared map,
    // keyed by the record's address.
    Devices().acCurrents[&q] = collector;
    const double p = q.polarity;
    // The junction phasors carry the device's polarity, except for the lateral substrate voltage,
    // which is used as is, just as the load measures it.
    StoreBjtAcQuantities(q, p * (vb - ve), p * (vb - vc), p * (AcSolution(q.base) - vc),
                         q.modelType == kModelLpnp ? vs - vb : p * (vs - vc));
}

}  // namespace

// The pass decides the work: on the stamp pass the record's entries go into the matrix, and on any
// other pass only its terminal currents are stored. A nonzero stamping result ends the call at
// once.
int AcLoadBjts(int pass)
{
    const double omega = AcStamps().omega;
    for (BjtDevice& q : ListRecords<BjtDevice>(DeviceList(kBjtDeviceList))) {
        if (!Usable(q)) continue;
        const double td = Param(q, kPtf);
        double gm = q.gm, xgm = 0.0;
        // The excess phase rotates the transconductance by omega times td. For example, with omega
        // times td equal to a quarter turn, the real gm becomes -go and the imaginary part becomes
        // -(gm + go). With td at zero, gm is unchanged and xgm is 0.
        if (td != 0.0) {
            const double arg = td * omega;
            gm = (q.gm + q.go) * std::cos(arg) - q.go;
            xgm = -(q.gm + q.go) * std::sin(arg);
        }
        // Each susceptance is omega times the bias point's capacitance.
        const double xcpi = omega * q.capbe, xcmu = omega * q.capbc, xccs = omega * q.capsub, xcbx = omega * q.capbx;
        const double xcmcb = omega * q.geqcb;
        if (pass != kAcStampPass) {
            StoreAcCurrents(q, xcpi, xcmu, xccs, xcbx, xcmcb);
            continue;
        }
        // The kRc and kRe slots, scaled by the area, are stamped as conductances between the outer
        // and inner collector and emitter nodes.
        const double gcpr = Param(q, kRc) * q.area, gepr = Param(q, kRe) * q.area;
        const double go = q.go, gmu = q.gmu, gpi = q.gpi, gx = q.gx, gsub = q.gsub;
        const int c = q.collector, b = q.base, e = q.emitter, s = q.substrate;
        const int ci = q.internalCollector, bi = q.internalBase, ei = q.internalEmitter;
        // The node the substrate junction shares: the internal base of a lateral PNP, the internal
        // collector otherwise, as in the load's SubstratePartner.
        const int x = q.modelType == kModelLpnp ? bi : ci;
        const AcAddition additions[] = {
            {x, s, false, -gsub},           {s, x, false, -gsub},
            {s, s, false, gsub},            {x, x, false, gsub},
            {c, c, false, gcpr},            {b, b, false, gx},
            {b, b, true, xcbx},             {e, e, false, gepr},
            {ci, ci, false, gmu + go + gcpr}, {x, x, true, xccs},
            {ci, ci, true, xcmu + xcbx},    {bi, bi, false, gx + gpi + gmu},
            {bi, bi, true, xcpi + xcmu + xcmcb}, {ei, ei, false, gpi + gepr + gm + go},
            {ei, ei, true, xcpi + xgm},     {c, ci, false, -gcpr},
            {b, bi, false, -gx},            {e, ei, false, -gepr},
            {ci, c, false, -gcpr},          {ci, bi, false, gm - gmu},
            {ci, bi, true, xgm - xcmu},     {ci, ei, false, -gm - go},
            {ci, ei, true, -xgm},           {bi, b, false, -gx},
            {bi, ci, false, -gmu},          {bi, ci, true, -xcmu - xcmcb},
            {bi, ei, false, -gpi},          {bi, ei, true, -xcpi},
            {ei, e, false, -gepr},          {ei, ci, false, -go},
            {ei, ci, true, xcmcb},          {ei, bi, false, -gpi - gm},
            {ei, bi, true, -xcpi - xgm - xcmcb}, {s, s, true, xccs},
            {x, s, true, -xccs},            {s, x, true, -xccs},
            {b, ci, true, -xcbx},           {ci, b, true, -xcbx},
        };
        // The conductances are the bias point's, kept between frequencies, unless the excess
        // phase turns the transconductance with the frequency.
        for (const AcAddition& a : additions) {
            // Constructed before the entry is stamped, so its flag is in force while that entry
            // goes in: set only for real entries, and only when td is zero.
            const AcFrequencyFreeStamps conductance(!a.imaginary && td == 0.0);
            const int rc = a.imaginary ? StampComplexImag(a.row, a.column, a.value)
                                       : StampComplexReal(a.row, a.column, a.value);
            // The first stamping failure stops the load, leaving the rest of this record and any
            // later records unstamped.
            if (rc) return rc;
        }
    }
    return 0;
}

// Adds the noise generators of each usable record: the thermal noise of the base, collector and
// emitter conductances, the shot noise of the collector current, and the shot and flicker noise of
// the base current at frequency f.
int AddBjtNoiseSources(double f)
{
    for (BjtDevice& q : ListRecords<BjtDevice>(DeviceList(kBjtDeviceList))) {
        if (!Usable(q)) continue;
        // The thermal factor uses the device temperature in kelvin; each thermal source is this
        // times the square root of a conductance.
        const double thermal = std::sqrt(kFourK * (q.celsius + kZeroCelsius));
        // The base resistance is the one of the bias point (RBM, IRB and the base charge move
        // it), as the small-signal stamp has it.
        AddNoiseSource(q.base, q.internalBase, std::sqrt(std::fabs(q.gx)) * thermal);
        AddNoiseSource(q.collector, q.internalCollector, std::sqrt(Param(q, kRc) * q.area) * thermal);
        AddNoiseSource(q.emitter, q.internalEmitter, std::sqrt(Param(q, kRe) * q.area) * thermal);
        // Shot noise of the bias collector current; its absolute value keeps the root real for a
        // PNP's negative current.
        AddNoiseSource(q.internalCollector, q.internalEmitter, std::sqrt(kTwoQ * std::fabs(q.cc)));
        const double ib = std::fabs(q.cb);
        // The base current's shot noise term goes with its flicker term, which takes the KF
        // coefficient and the current raised to AF.
        AddShotFlickerNoise(q.internalBase, q.internalEmitter, kTwoQ * ib, Param(q, kKf), std::pow(ib, Param(q, kAf)), f);
    }
    return 0;
}

// Hands the family table the BJT's setup, load, AC, noise, run-data and state hooks.
// noisePerRecord equals the five sources that AddBjtNoiseSources adds for each usable record.
void RegisterBjtFamily()
{
    RegisterDeviceFamily({
        .name = "BJT",
        .list = kBjtDeviceList,
        .loadOrder = kBjtLoadOrder,
        .setup = SetupBjtDevices,
        .load = LoadBjtDevices,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<SemiconductorStamps>(),
        .linkEntries = [] { CopyStateSlots(BjtEntries(), kBjtDeviceList); },
        .acOrder = kBjtAcOrder,
        .acStamper = AcLoadBjts,
        .acCurrentOrder = kBjtAcCurrentOrder,
        .noiseOrder = kBjtNoiseOrder,
        .noise = AddBjtNoiseSources,
        .noisePerRecord = 5,
        .runDataOrder = kBjtRunDataOrder,
        .runDataValues = BjtRunData,
        .restoreCharges = RestoreBjtCharges,
        .terminalPairs = {.dcPaths = JoinBjtDcPaths},
        .statesPerRecord = kBjtBlockStates,
        .stateOrder = kBjtStateOrder,
        .testedBlockStates = kTestedBlockStates,
        .shiftedBlockStates = kBjtBlockStates,
        .applyInitialConditions = ApplyBjtInitialConditions,
        .visitWorkingValues = VisitBjtWorkingValues,
        .inOperatingPointReport = true,
    });
}

}  // namespace kq5
