#include "devices/linear_stamps.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/analysis_state.h"
#include "core/device_record_fields.h"
#include "analog/charge_integration.h"
#include "analog/convergence.h"
#include "analog/device_dispatch.h"
#include "analog/integration.h"
#include "netlist/numeric_helpers.h"
#include "core/expr_evaluator.h"
#include "core/message_reporter.h"
#include "netlist/capacitor_device.h"
#include "netlist/controlled_source_devices.h"
#include "netlist/inductor_device.h"
#include "netlist/line_switch_devices.h"
#include "netlist/opamp_device.h"
#include "generated/model_positions.h"
#include "netlist/resistor_device.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "netlist/spice_reader_state.h"
#include "devices/family_entries.h"

namespace kq5 {

namespace {

double ModelValue(const EvaluatedModel* model, int index, double fallback = 0.0)
{
    if (!model || index >= static_cast<int>(model->params.size())) return fallback;
    const float v = model->Param(index);
    return IsParamNotGiven(v) ? fallback : static_cast<double>(v);
}

const std::vector<double>& X() { return SolutionVector(); }
double V(int node) { return X()[static_cast<std::size_t>(node)]; }

// Re-evaluates a value written as a formula (not while it is the item being stepped), clamps
// it and makes it the given and working value. 0 or the evaluator's message id.
template <class Device>
int EvaluateValueFormula(Device& d, void (*clamp)(double&))
{
    AnalogSolverState& s = AnalogSolver();
    if (!d.valueExpression.compiled) return 0;
    if (s.hooks.isSteppedItem && s.hooks.isSteppedItem(&d.value)) return 0;
    std::complex<double> result;
    if (int rc = EvaluateExpression(*d.valueExpression.compiled, result)) return rc;
    double value = result.real();
    clamp(value);
    d.nominal = d.value = value;
    return 0;
}

// The resistance of a switch between its on and off states: the exponential blend that moves
// smoothly from RON to ROFF and passes their geometric mean at the midpoint.
double TransitionResistance(double ron, double roff, double on, double off, double control)
{
    const double lm = std::log(ron * roff) * 0.5;
    const double lr = std::log(ron / roff);
    const double vm = (on + off) * 0.5;
    const double vd = on - off;
    const double x = control - vm;
    return ClampedExp(lm + 3.0 * lr * x / (2.0 * vd) - 2.0 * lr * x * x * x / (vd * vd * vd));
}

// How fast the logarithm of that resistance moves with the control value: d ln R / d control.
// It falls to 0 at both thresholds, where the blend meets the fixed resistances.
double TransitionLogSlope(double ron, double roff, double on, double off, double control)
{
    const double lr = std::log(ron / roff);
    const double vd = on - off;
    const double x = control - (on + off) * 0.5;
    return 1.5 * lr / vd - 6.0 * lr * x * x / (vd * vd * vd);
}

// A switch that controls itself can chase its own resistance; after this many loads of one
// solve its last resistance is taken as it stands.
constexpr int kSwitchSettleIterations = 8;

// The W switch's model holds its on and off currents where the S switch's holds its voltages.
static_assert(vswitch_param::kRon == iswitch_param::kRon && vswitch_param::kRoff == iswitch_param::kRoff &&
              vswitch_param::kVon == iswitch_param::kIon && vswitch_param::kVoff == iswitch_param::kIoff);

// Loads an S or W switch from its control value and the voltage across it; a change of state
// counts as unconverged. Between its states the switch's current also moves with the control
// value: that slope goes into the matrix beside the conductance, or Newton would meet a switch
// in a loop of its own control (a comparator driving it, a relaxation oscillator) only by
// repeated substitution, hundreds of iterations a point or none that converge.
void LoadModelSwitch(const EvaluatedModel* model, double control, double across, SwitchStamps& st)
{
    const double ron = ModelValue(model, vswitch_param::kRon, 1.0);
    const double roff = ModelValue(model, vswitch_param::kRoff, 1e6);
    const double on = ModelValue(model, vswitch_param::kVon);
    const double off = ModelValue(model, vswitch_param::kVoff);
    int state = 3;
    double r = 0.0;
    if ((on < off && control <= on) || (off < on && control >= on)) {
        state = 1;
        r = ron;
    } else if ((on < off && control >= off) || (off < on && control <= off)) {
        state = 2;
        r = roff;
    } else if (on == off) {
        // Equal thresholds leave no span to blend across: an ideal switch, on from the
        // threshold up, as an on threshold just above the off one would be.
        state = control >= on ? 1 : 2;
        r = state == 1 ? ron : roff;
    } else {
        r = TransitionResistance(ron, roff, on, off, control);
    }
    // d i / d control for i = across / R
    const double gm = state == 3 ? -across / r * TransitionLogSlope(ron, roff, on, off, control) : 0.0;
    AnalogSolverState& s = AnalogSolver();
    if (state != st.state) {
        st.state = state;
        ++s.nonConvergedCount;
    } else if (state == 3 && s.iterationCount < kSwitchSettleIterations) {
        // Between its states the resistance follows the control value: the point is not
        // converged until the resistance stamped is the one the present control value gives,
        // or the switch would act on the control value of the previous time point.
        UpdateConvergedValue(r, st.resistance);
    }
    st.resistance = r;
    StampCursor c(st.stamps);
    StampConductance(c, 1.0 / r);
    StampControlledSource(c, 0, gm);
    c.Finish();
    // The current at this control value is across / R: the conductance carries it, the slope's
    // part is taken back on the right-hand side.
    RhsEntry(st.outputPlus) += gm * control;
    RhsEntry(st.outputMinus) -= gm * control;
}

// An S or W switch reserves its conductance, then the four elements by which the control
// (two nodes, or the branch of the controlling source and ground) moves its current.
int ReserveModelSwitch(SwitchStamps& st, int outputPlus, int outputMinus, int controlPlus, int controlMinus)
{
    st.outputPlus = outputPlus;
    st.outputMinus = outputMinus;
    BeginDeviceReservations(st.stamps);
    if (int rc = ReserveConductanceElements(outputPlus, outputMinus)) return rc;
    if (int rc = ReserveTransconductanceElements(controlPlus, controlMinus, outputPlus, outputMinus)) return rc;
    EndDeviceReservations(st.stamps);
    return 0;
}

template <class Device, class Stamps>
int SetupConductances(int list, std::vector<Stamps>& table, std::int32_t Device::*a, std::int32_t Device::*b)
{
    return ForEachDeviceWithStamps<Device>(list, table, [&](Device& d, Stamps& st) {
        BeginDeviceReservations(st.stamps);
        if (int rc = ReserveConductanceElements(d.*a, d.*b)) return rc;
        EndDeviceReservations(st.stamps);
        return 0;
    });
}

std::vector<InitialConditionEntry>& InitialRows() { return NetlistReader().initialConditions.entries; }

}  // namespace

// ---- resistors --------------------------------------------------------------------------

int SetupResistors()
{
    return SetupConductances<ResistorDevice>(kResistorDeviceList, ResistorEntries(),
                                             &ResistorDevice::nodeA, &ResistorDevice::nodeB);
}

namespace {

enum class ResistorPart { kAll, kConstant, kFormulas };

int LoadResistorPart(ResistorPart part)
{
    AnalogSolverState& s = AnalogSolver();
    const std::vector<MatrixElementRef>& pool = *s.pool;
    const double rmin = GlobalOptions().values.rmin;
    if (part == ResistorPart::kConstant) s.varyingConductances = 0;
    // Without formulas the kept constant part holds every resistor.
    if (part == ResistorPart::kFormulas && s.varyingConductances == 0) return 0;
    return ForEachDeviceWithStamps<ResistorDevice>(kResistorDeviceList, ResistorEntries(),
                                         [&s, &pool, rmin, part](ResistorDevice& r, ResistorStamps& st) {
        const bool formula = r.valueExpression.compiled != nullptr || (r.flags & kResistorValueMoves) != 0;
        if (part == ResistorPart::kConstant && formula) ++s.varyingConductances;
        if ((part == ResistorPart::kConstant && formula) || (part == ResistorPart::kFormulas && !formula)) return 0;
        if (r.valueExpression.compiled)
            if (int rc = EvaluateValueFormula(r, ClampAwayFromZeroRmin)) return rc;
        ClampAwayFromZero(r.value, rmin);
        double resistance = st.tempFactor * r.value;
        if (r.Model()) resistance *= ModelValue(r.Model(), res_param::kR, 1.0);
        if (r.extras) r.extras->resistance = resistance;
        // Written only when it changed: an entry left clean need not go back to memory,
        // which counts in circuits too large for the caches.
        if (st.resistance != resistance) st.resistance = resistance;
        StampCursor c(pool, st.stamps);
        StampConductance(c, 1.0 / resistance);
        c.Finish();
        if (r.valueExpression.compiled) UpdateConvergedValue(resistance, st.previousValue);
        else if (part == ResistorPart::kConstant) MarkConstantStamps(s, st.stamps);
        return 0;
    });
}

}  // namespace

int LoadResistors()
{
    return LoadResistorPart(AnalogSolver().constantPartLoaded ? ResistorPart::kFormulas : ResistorPart::kAll);
}

// ---- capacitors -------------------------------------------------------------------------

int SetupCapacitors()
{
    return SetupConductances<CapacitorDevice>(kCapacitorDeviceList, CapacitorEntries(),
                                              &CapacitorDevice::nodeA, &CapacitorDevice::nodeB);
}

namespace {

// A capacitor whose conductance depends only on the integration coefficient: no formula, no
// voltage coefficients.
bool ConstantCapacitor(const CapacitorDevice& cap, const CapacitorStamps& st)
{
    return !cap.valueExpression.compiled && !(cap.Model() && !st.isLinear);
}

double CapacitanceValue(const CapacitorDevice& cap, const CapacitorStamps& st)
{
    double capacitance = cap.value * st.tempFactor;
    if (const EvaluatedModel* model = cap.Model()) capacitance *= ModelValue(model, cap_param::kC, 1.0);
    return capacitance;
}

// Whether the present method and order form a companion model at all: the same for every
// capacitor of a pass.
bool OrderFormsCompanion(const AnalogSolverState& s)
{
    return s.method == kMethodTrap ? s.order == 1 || s.order == 2 : s.order >= 1 && s.order < kStateSlots;
}

// Whether the state lies inside both state vectors, where IntegrateCharge can integrate it.
inline bool StateSlotInside(const AnalogSolverState& s, std::int32_t stateSlot)
{
    const auto i = static_cast<std::size_t>(stateSlot);
    return stateSlot >= 0 && i + kStateSlots <= s.chargeStates.size() && i + kStateSlots <= s.currentStates.size();
}

// True when IntegrateCharge forms a companion model for the state (and so stamps ag0 x C).
bool CompanionFormed(const AnalogSolverState& s, std::int32_t stateSlot)
{
    return StateSlotInside(s, stateSlot) && OrderFormsCompanion(s);
}

// Whether every capacitor of the table joins a node of its own (one no other capacitor of the
// table joins) to ground.
bool OnOwnNodesToGround(const std::vector<ConstantChargeEntry>& table, std::size_t rows)
{
    static std::vector<unsigned char> taken;
    try {
        taken.assign(rows, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const ConstantChargeEntry& e : table) {
        if (e.nodeB != 0 || e.nodeA <= 0 || static_cast<std::size_t>(e.nodeA) >= rows) return false;
        if (taken[static_cast<std::size_t>(e.nodeA)]++) return false;
    }
    return true;
}

// The conductances of the constant capacitors at the present integration coefficient.
int LoadConstantCapacitors()
{
    AnalogSolverState& s = AnalogSolver();
    const std::vector<MatrixElementRef>& pool = *s.pool;
    s.constantCharges.clear();
    s.chargesLoadedInFull = 0;
    s.constantChargesOnOwnNodes = false;
    s.constantChargesComplete = false;
    bool complete = true;
    // Asked once for the pass: the method and order are those of every capacitor.
    const bool orderForms = OrderFormsCompanion(s);
    const int rc = ForEachDeviceWithStamps<CapacitorDevice>(kCapacitorDeviceList, CapacitorEntries(),
                                          [&s, &pool, orderForms, &complete](CapacitorDevice& cap, CapacitorStamps& st) {
        if (!ConstantCapacitor(cap, st)) {
            ++s.chargesLoadedInFull;
            return 0;
        }
        const double capacitance = CapacitanceValue(cap, st);
        const bool companion = orderForms && StateSlotInside(s, st.stateSlot);
        if (!companion) {
            // No companion model: loaded in full, with a conductance of 0 kept.
            ++s.chargesLoadedInFull;
            complete = false;
        } else {
            try {
                s.constantCharges.push_back({&cap, capacitance, cap.nodeA, cap.nodeB, st.stateSlot, st.stamps.first});
            } catch (const std::bad_alloc&) {
                return kMsgInsufficientMemory;
            }
        }
        // What the loads by the table would report at every pass.
        if (st.capacitance != capacitance) st.capacitance = capacitance;
        StampCursor c(pool, st.stamps);
        StampConductance(c, companion ? s.ag0 * capacitance : 0.0);
        c.Finish();
        MarkConstantStamps(s, st.stamps);
        return 0;
    });
    if (rc == 0) s.constantChargesOnOwnNodes = OnOwnNodesToGround(s.constantCharges, s.rhs.size());
    s.constantChargesComplete = rc == 0 && complete;
    return rc;
}

// The conductances of the constant capacitors at a new integration coefficient, from the table
// the last load of them made on the same stamps: the same values added to the same entries in
// the same order, without the walk over the device records. False where the table does not
// hold every one of them, which the walk then loads.
bool ReloadConstantCapacitorsFromTable()
{
    AnalogSolverState& s = AnalogSolver();
    if (!s.constantChargesComplete || !OrderFormsCompanion(s)) return false;
    const std::vector<MatrixElementRef>& pool = *s.pool;
    const double ag0 = s.ag0;
    for (const ConstantChargeEntry& e : s.constantCharges) {
        StampCursor c(pool, StampRange{e.firstStamp, 4, true});
        StampConductance(c, ag0 * e.capacitance);
        c.Finish();
    }
    return true;
}

// How the integration goes at this pass, for the loop over the constant capacitors: the
// trapezoidal orders in line, as IntegrateCharge works them out, else the general rule.
enum class ConstantIntegration { kTrapezoidal1, kTrapezoidal2, kGeneral };

// False where there is no memory for the vector to hold n values.
inline bool GrownTo(std::vector<double>& v, std::size_t n)
{
    if (v.size() >= n) return true;
    try {
        v.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

#if defined(__x86_64__)
// Four indices, one per capacitor of a four.
struct FourIndices {
    std::size_t i0, i1, i2, i3;
};

// The values at p[i] for the four indices, read one by one: a gather instruction is slower on
// some processors than the four loads.
__attribute__((target("avx2"))) inline __m256d FourAt(const double* p, FourIndices i)
{
    return _mm256_setr_pd(p[i.i0], p[i.i1], p[i.i2], p[i.i3]);
}

// Stores the four lanes of v at p[i] for the four indices.
__attribute__((target("avx2"))) inline void StoreFourAt(double* p, FourIndices i, __m256d v)
{
    const __m128d low = _mm256_castpd256_pd128(v), high = _mm256_extractf128_pd(v, 1);
    _mm_storel_pd(p + i.i0, low);
    _mm_storeh_pd(p + i.i1, low);
    _mm_storel_pd(p + i.i2, high);
    _mm_storeh_pd(p + i.i3, high);
}

// The lanes of v that replace marks become the bound with v's sign: for a value that is neither
// zero nor not a number, negative is the same as having the sign bit.
__attribute__((target("avx2"))) inline __m256d BoundWithSign(__m256d v, __m256d replace, __m256d bound)
{
    const __m256d sign = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MIN));
    return _mm256_blendv_pd(v, _mm256_or_pd(_mm256_and_pd(v, sign), bound), replace);
}

__attribute__((target("avx2"))) inline __m256d Magnitude(__m256d v)
{
    return _mm256_andnot_pd(_mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MIN)), v);
}

// The arithmetic of the loop below (not at a first point, records not written, trapezoidal
// orders), four capacitors at once where the processor has AVX2: each lane is the loop's own
// arithmetic, with no product and sum fused, and the states are stored as the loop stores
// them (every capacitor has a block of states of its own, so no lane reads what another
// writes). The currents go to ceq, for the loop to add in its order; with kOwnNodes (see
// constantChargesOnOwnNodes) each leaves node A here instead: that entry of the right-hand
// side takes no other current of the table, so in whatever order the table's are taken it
// becomes the same (their other node is ground, see AddTableCurrent). Returns how many
// capacitors it did: the whole fours.
template <bool kPredictor, ConstantIntegration kIntegration, bool kOwnNodes>
__attribute__((target("avx2"))) std::size_t ConstantCapacitorFours(AnalogSolverState& s, const double* x, double* ceq)
{
    const ConstantChargeEntry* entries = s.constantCharges.data();
    const std::size_t count = s.constantCharges.size();
    double* q = s.chargeStates.data();
    double* current = s.currentStates.data();
    double* rhs = s.rhs.data();
    const __m256d ag0 = _mm256_set1_pd(s.ag0), ag1 = _mm256_set1_pd(s.ag1);
    const __m256d tiny = _mm256_set1_pd(1e-50), huge = _mm256_set1_pd(1e50);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const ConstantChargeEntry* e = entries + i;
        auto field = [e](std::int32_t ConstantChargeEntry::*f) __attribute__((always_inline)) {
            return FourIndices{static_cast<std::size_t>(e[0].*f), static_cast<std::size_t>(e[1].*f),
                               static_cast<std::size_t>(e[2].*f), static_cast<std::size_t>(e[3].*f)};
        };
        const FourIndices k = field(&ConstantChargeEntry::stateSlot);
        const __m256d before = FourAt(q + 1, k);
        __m256d charge = before;
        const FourIndices a = field(&ConstantChargeEntry::nodeA);
        if constexpr (!kPredictor) {
            __m256d v = _mm256_sub_pd(FourAt(x, a), FourAt(x, field(&ConstantChargeEntry::nodeB)));
            // The comparisons raise the status flags the loop's raise: its <= and > signal
            // for a value that is not a number, its != does not.
            const __m256d small = _mm256_and_pd(_mm256_cmp_pd(Magnitude(v), tiny, _CMP_LE_OS),
                                                _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_NEQ_UQ));
            if (!_mm256_testz_pd(small, small)) v = BoundWithSign(v, small, tiny);
            charge = _mm256_mul_pd(_mm256_setr_pd(e[0].capacitance, e[1].capacitance, e[2].capacitance, e[3].capacitance), v);
        }
        StoreFourAt(q, k, charge);
        __m256d now;
        if constexpr (kIntegration == ConstantIntegration::kTrapezoidal1) {
            now = _mm256_add_pd(_mm256_mul_pd(ag1, before), _mm256_mul_pd(ag0, charge));
        } else {
            now = _mm256_sub_pd(_mm256_mul_pd(ag0, _mm256_sub_pd(charge, before)),
                                _mm256_mul_pd(ag1, FourAt(current + 1, k)));
        }
        StoreFourAt(current, k, now);
        __m256d out = _mm256_sub_pd(now, _mm256_mul_pd(ag0, charge));
        const __m256d large = _mm256_cmp_pd(Magnitude(out), huge, _CMP_GT_OS);
        if (!_mm256_testz_pd(large, large)) out = BoundWithSign(out, large, huge);
        if constexpr (kOwnNodes)
            StoreFourAt(rhs, a, _mm256_sub_pd(FourAt(rhs, a), out));
        else
            _mm256_storeu_pd(ceq + i, out);
    }
    return i;
}
#endif

// Adds a table capacitor's current into the right-hand side at its nodes. Ground's entry is no
// equation (the solve never reads it), so the current is left out there: summed at every
// capacitor to ground, each sum would wait for the one before. (A current that is not a number
// still shows, at the capacitor's other node.)
__attribute__((always_inline)) inline void AddTableCurrent(double* rhs, const ConstantChargeEntry& e, double ceq)
{
    if (e.nodeA != 0) rhs[e.nodeA] -= ceq;
    if (e.nodeB != 0) rhs[e.nodeB] += ceq;
}

#if defined(__x86_64__)
// The leading fours of the table in lanes (ConstantCapacitorFours), their currents then added
// as the loop below adds them; how many capacitors it did (none without the memory for their
// currents).
template <bool kPredictor, ConstantIntegration kIntegration>
__attribute__((noinline)) std::size_t LoadConstantCapacitorFours(AnalogSolverState& s, const double* x)
{
    // On nodes of their own the lanes take the currents out of the nodes: nothing is left.
    if (s.constantChargesOnOwnNodes) return ConstantCapacitorFours<kPredictor, kIntegration, true>(s, x, nullptr);
    static std::vector<double> currents;
    if (!GrownTo(currents, s.constantCharges.size())) return 0;
    const ConstantChargeEntry* entries = s.constantCharges.data();
    double* rhs = s.rhs.data();
    const std::size_t inLanes = ConstantCapacitorFours<kPredictor, kIntegration, false>(s, x, currents.data());
    for (std::size_t i = 0; i < inLanes; ++i) AddTableCurrent(rhs, entries[i], currents[i]);
    return inLanes;
}
#endif

// One pass over the table for one mode of iteration and integration: the choices are made once
// for the pass, not at every capacitor, so the loop body is only the arithmetic; each value is
// the same to the bit as where they were made at every capacitor.
template <bool kPredictor, bool kFirstPoint, ConstantIntegration kIntegration, bool kRecords>
void LoadConstantCapacitorTable(AnalogSolverState& s, const double* x)
{
    const std::size_t count = s.constantCharges.size();
    if (count == 0) return;
    std::size_t i = 0;
#if defined(__x86_64__)
    // Where the processor has AVX2 the leading fours go in lanes (the count is asked first: a
    // small circuit's load pays for nothing else); the loop does the rest.
    if constexpr (!kFirstPoint && !kRecords && kIntegration != ConstantIntegration::kGeneral)
        if (count >= 4 && ProcessorHasAvx2()) i = LoadConstantCapacitorFours<kPredictor, kIntegration>(s, x);
#endif
    double* rhs = s.rhs.data();
    double* q = s.chargeStates.data();
    double* current = s.currentStates.data();
    const double ag0 = s.ag0;
    const double ag1 = s.ag1;
    const ConstantChargeEntry* entries = s.constantCharges.data();
    for (; i < count; ++i) {
        const ConstantChargeEntry& e = entries[i];
        // The device records lie apart in memory: in a large circuit each one they write waits
        // for memory unless it is asked for some entries ahead.
        constexpr std::size_t kAhead = 12;
        if (kRecords && i + kAhead < count) __builtin_prefetch(&entries[i + kAhead].device->charge, 1);
        const auto k = static_cast<std::size_t>(e.stateSlot);
        // The charge is kept in a register: read back from the state vector after the store
        // of the current, it would wait for that store at every capacitor.
        double charge = 0.0;
        if (kPredictor) {
            charge = q[k + 1];
        } else {
            double v = x[e.nodeA] - x[e.nodeB];
            // The rare case is tested first: most voltages pass on the one comparison.
            if (std::fabs(v) <= 1e-50 && v != 0.0) v = v < 0.0 ? -1e-50 : 1e-50;
            charge = e.capacitance * v;
            if (kFirstPoint) q[k + 1] = charge;
        }
        q[k] = charge;
        double ceq = 0.0;
        if constexpr (kIntegration == ConstantIntegration::kTrapezoidal1) {
            const double now = ag1 * (kFirstPoint ? charge : q[k + 1]) + ag0 * charge;
            current[k] = now;
            ceq = now - ag0 * charge;
        } else if constexpr (kIntegration == ConstantIntegration::kTrapezoidal2) {
            const double now = ag0 * (charge - (kFirstPoint ? charge : q[k + 1])) - ag1 * current[k + 1];
            current[k] = now;
            ceq = now - ag0 * charge;
        } else {
            double geq = 0.0;
            IntegrateChargeGeneral(s, k, e.capacitance, geq, ceq);
        }
        if (std::fabs(ceq) > 1e50) ceq = ceq < 0.0 ? -1e50 : 1e50;
        if (kFirstPoint) current[k + 1] = current[k];
        AddTableCurrent(rhs, e, ceq);
        if (kRecords) {
            e.device->charge = charge;
            e.device->current = current[k];
        }
    }
}

template <bool kPredictor, bool kFirstPoint, ConstantIntegration kIntegration>
void LoadConstantCapacitorTable(AnalogSolverState& s, const double* x, bool records)
{
    if (records)
        LoadConstantCapacitorTable<kPredictor, kFirstPoint, kIntegration, true>(s, x);
    else
        LoadConstantCapacitorTable<kPredictor, kFirstPoint, kIntegration, false>(s, x);
}

template <bool kPredictor, bool kFirstPoint>
void LoadConstantCapacitorTable(AnalogSolverState& s, const double* x, ConstantIntegration integration, bool records)
{
    switch (integration) {
    case ConstantIntegration::kTrapezoidal1:
        LoadConstantCapacitorTable<kPredictor, kFirstPoint, ConstantIntegration::kTrapezoidal1>(s, x, records);
        return;
    case ConstantIntegration::kTrapezoidal2:
        LoadConstantCapacitorTable<kPredictor, kFirstPoint, ConstantIntegration::kTrapezoidal2>(s, x, records);
        return;
    case ConstantIntegration::kGeneral:
        LoadConstantCapacitorTable<kPredictor, kFirstPoint, ConstantIntegration::kGeneral>(s, x, records);
        return;
    }
}

// The currents of the capacitors of the kept constant part, when their voltage comes from the
// solution: the load of the full path below less the conductance and the formula.
void LoadConstantCapacitorCurrents(AnalogSolverState& s)
{
    const double* x = X().data();
    const bool predictor = s.iterationMode == kModePredictor;
    const bool firstPoint = s.iterationMode == kModeFirstTimePoint;
    // The table holds only states inside both vectors.
    const ConstantIntegration integration = s.method != kMethodTrap ? ConstantIntegration::kGeneral
                                            : s.order == 1          ? ConstantIntegration::kTrapezoidal1
                                            : s.order == 2          ? ConstantIntegration::kTrapezoidal2
                                                                    : ConstantIntegration::kGeneral;
    // The records get the charge and current only while an expression reads them; the run
    // writes them once at its end (WriteCapacitorStatesIntoRecords).
    const bool records = (Devices().familiesRead & kFamilyCapacitor) != 0;
    if (!records) s.chargeRecordsBehind = true;
    if (predictor)
        LoadConstantCapacitorTable<true, false>(s, x, integration, records);
    else if (firstPoint)
        LoadConstantCapacitorTable<false, true>(s, x, integration, records);
    else
        LoadConstantCapacitorTable<false, false>(s, x, integration, records);
}

}  // namespace

int LoadSteadyLinearPart() { return LoadResistorPart(ResistorPart::kConstant); }

int LoadCoefficientLinearPart(bool again)
{
    AnalogSolverState& s = AnalogSolver();
    s.keptAg0 = s.ag0;
    s.keptMethod = s.method;
    s.keptOrder = s.order;
    if (again && ReloadConstantCapacitorsFromTable()) return 0;
    return LoadConstantCapacitors();
}

int LoadCapacitors()
{
    AnalogSolverState& s = AnalogSolver();
    // Taken once per pass: none of them changes while the loads run.
    const std::vector<MatrixElementRef>& pool = *s.pool;
    const double* x = X().data();
    double* rhs = s.rhs.data();
    const bool constantPart = s.constantPartLoaded != 0;
    // With the voltages from the solution the constant capacitors go by their table.
    const bool byTable = constantPart && s.flags.voltagesFromSolution &&
                         !(s.iterationMode == kModeFirstTimePoint && s.useInitialConditions);
    if (byTable) {
        LoadConstantCapacitorCurrents(s);
        if (s.chargesLoadedInFull == 0) return 0;
    }
    return ForEachDeviceWithStamps<CapacitorDevice>(kCapacitorDeviceList, CapacitorEntries(),
                                          [&s, &pool, x, rhs, constantPart, byTable](CapacitorDevice& cap, CapacitorStamps& st) {
        if (byTable && ConstantCapacitor(cap, st) && CompanionFormed(s, st.stateSlot)) return 0;
        if (cap.valueExpression.compiled)
            if (int rc = EvaluateValueFormula(cap, ClampAwayFromZeroTiny)) return rc;
        double capacitance = CapacitanceValue(cap, st);

        double v = cap.initialCondition;
        if (s.flags.voltagesFromSolution) {
            v = x[cap.nodeA] - x[cap.nodeB];
            if (v != 0.0 && std::fabs(v) <= 1e-50) v = v < 0.0 ? -1e-50 : 1e-50;
        }
        const EvaluatedModel* model = cap.Model();
        const bool coefficients = model && !st.isLinear;
        const double vc1 = coefficients ? ModelValue(model, cap_param::kVc1) : 0.0;
        const double vc2 = coefficients ? ModelValue(model, cap_param::kVc2) : 0.0;
        const double c0 = capacitance;
        if (coefficients) capacitance *= 1.0 + vc1 * v + vc2 * v * v;

        const auto k = static_cast<std::size_t>(st.stateSlot);
        std::vector<double>& q = s.chargeStates;
        if (s.iterationMode == kModePredictor) {
            q[k] = q[k + 1];
        } else {
            const double vq = s.iterationMode == kModeFirstTimePoint && s.useInitialConditions ? cap.initialCondition : v;
            if (coefficients) {
                // The charge of C(V) = C0 (1 + VC1 V + VC2 V^2), integrated from 0 to V.
                const float fv = static_cast<float>(vq);
                q[k] = static_cast<float>(c0) * (fv + 0.5f * static_cast<float>(vc1) * fv * fv +
                                                 static_cast<float>(vc2) * fv * fv * fv / 3.0f);
            } else {
                q[k] = capacitance * vq;
            }
            if (s.iterationMode == kModeFirstTimePoint) q[k + 1] = q[k];
        }

        double geq = 0.0;
        double ceq = 0.0;
        IntegrateCharge(st.stateSlot, capacitance, geq, ceq);
        if (coefficients) ceq = ceq - geq * v + s.ag0 * q[k];
        if (ceq != 0.0 && std::fabs(ceq) > 1e50) ceq = ceq < 0.0 ? -1e50 : 1e50;
        if (s.iterationMode == kModeFirstTimePoint) s.currentStates[k + 1] = s.currentStates[k];

        rhs[cap.nodeA] -= ceq;
        rhs[cap.nodeB] += ceq;
        if (cap.valueExpression.compiled) UpdateConvergedValue(capacitance, st.previousValue);
        if (st.capacitance != capacitance) st.capacitance = capacitance;
        if (cap.extras) cap.extras->capacitance = capacitance;
        cap.charge = q[k];
        cap.current = s.currentStates[k];
        // The kept constant part holds the conductance already.
        if (constantPart && ConstantCapacitor(cap, st)) return 0;
        StampCursor c(pool, st.stamps);
        StampConductance(c, geq);
        c.Finish();
        return 0;
    });
}

// ---- linear controlled sources ----------------------------------------------------------

int SetupLinearSources()
{
    return ForEachDeviceWithStamps<LinearSourceDevice>(kLinearSourceDeviceList, LinearSourceEntries(),
                                             [](LinearSourceDevice& e, LinearSourceStamps& st) {
        BeginDeviceReservations(st.stamps);
        if (int rc = ReserveControlledSourceElements(st.subKind, st.branch, e.controlPlus, e.controlMinus,
                                                     e.outputPlus, e.outputMinus))
            return rc;
        EndDeviceReservations(st.stamps);
        return 0;
    });
}

int LoadLinearSources()
{
    return ForEachDeviceWithStamps<LinearSourceDevice>(kLinearSourceDeviceList, LinearSourceEntries(),
                                             [](LinearSourceDevice& e, LinearSourceStamps& st) {
        StampCursor c(st.stamps);
        StampControlledSource(c, st.subKind, e.gain);
        c.Finish();
        if (st.subKind == 0)
            st.output = e.gain * (V(e.controlPlus) - V(e.controlMinus));
        else if (st.subKind == 1)
            st.output = e.gain * V(st.branch);
        else
            st.output = 0.0;
        e.current = st.output;
        return 0;
    });
}

// ---- switches ---------------------------------------------------------------------------

int SetupVoltageSwitches()
{
    return ForEachDeviceWithStamps<VoltageSwitchDevice>(kVoltageSwitchDeviceList, VoltageSwitchEntries(),
                                              [](VoltageSwitchDevice& sw, SwitchStamps& st) {
        return ReserveModelSwitch(st, sw.outputPlus, sw.outputMinus, sw.controlPlus, sw.controlMinus);
    });
}

int LoadVoltageSwitches()
{
    return ForEachDeviceWithStamps<VoltageSwitchDevice>(kVoltageSwitchDeviceList, VoltageSwitchEntries(),
                                              [](VoltageSwitchDevice& sw, SwitchStamps& st) {
        LoadModelSwitch(sw.model, V(sw.controlPlus) - V(sw.controlMinus), V(sw.outputPlus) - V(sw.outputMinus), st);
        return 0;
    });
}

int SetupCurrentSwitches()
{
    return ForEachDeviceWithStamps<CurrentSwitchDevice>(kCurrentSwitchDeviceList, CurrentSwitchEntries(),
                                              [](CurrentSwitchDevice& sw, SwitchStamps& st) {
        return ReserveModelSwitch(st, sw.outputPlus, sw.outputMinus, st.controlBranch, 0);
    });
}

int LoadCurrentSwitches()
{
    return ForEachDeviceWithStamps<CurrentSwitchDevice>(kCurrentSwitchDeviceList, CurrentSwitchEntries(),
                                              [](CurrentSwitchDevice& sw, SwitchStamps& st) {
        LoadModelSwitch(sw.model, V(st.controlBranch), V(sw.outputPlus) - V(sw.outputMinus), st);
        return 0;
    });
}

int SetupSwitches()
{
    return SetupConductances<SwitchDevice>(kSwitchDeviceList, SwitchEntries(),
                                           &SwitchDevice::outputA, &SwitchDevice::outputB);
}

int LoadSwitches()
{
    AnalogSolverState& s = AnalogSolver();
    return ForEachDeviceWithStamps<SwitchDevice>(kSwitchDeviceList, SwitchEntries(), [&s](SwitchDevice& sw, SwitchStamps& st) {
        double x = 0.0;
        if (sw.mode == kSwitchTime)
            x = s.time;
        else if (sw.mode == kSwitchVoltage)
            x = V(sw.controlB) - V(sw.controlA);
        else
            x = V(BranchOfDevice(sw.controlInductor));
        const double low = sw.threshold1;
        const double high = sw.threshold2;
        const bool closed = (low < high && low <= x && x <= high) || (high < low && (x <= high || x >= low));
        const int state = closed ? 1 : 0;
        if (state != st.state) {
            st.state = state;
            ++s.nonConvergedCount;
        }
        const double g = closed ? sw.onConductance : sw.offConductance;
        st.resistance = 1.0 / g;
        StampCursor c(st.stamps);
        StampConductance(c, g);
        c.Finish();
        return 0;
    });
}

// ---- op-amp gain stages -----------------------------------------------------------------

namespace {

// The op-amp's pins: non-inverting and inverting input, output.
int InPlus(const OpampDevice& op) { return op.pins[0]; }
int InMinus(const OpampDevice& op) { return op.pins[1]; }
int Output(const OpampDevice& op) { return op.pins[3]; }

// A current gain x (V(a) - V(b)) into node c.
void StampGainStage(StampCursor& c, double g)
{
    c.Add(-g);
    c.Add(g);
    c.Add(g);
    c.Add(-g);
}

}  // namespace

int SetupOpamps()
{
    return ForEachDeviceWithStamps<OpampDevice>(kOpampDeviceList, OpampEntries(), [](OpampDevice& op, OpampStamps& st) {
        st.level = op.level;
        BeginDeviceReservations(st.stamps);
        if (op.level == 1) {
            if (int rc = ReserveTransconductanceElements(InPlus(op), InMinus(op), Output(op), 0)) return rc;
        } else if (op.level == 2) {
            const int n1 = op.internal[0];
            const int n2 = op.internal[1];
            if (int rc = ReserveTransconductanceElements(InPlus(op), InMinus(op), n1, 0)) return rc;
            if (int rc = ReserveTransconductanceElements(n1, 0, n2, 0)) return rc;
            if (int rc = ReserveTransconductanceElements(n2, 0, Output(op), 0)) return rc;
        }
        EndDeviceReservations(st.stamps);
        return 0;
    });
}

int LoadOpamps()
{
    AnalogSolverState& s = AnalogSolver();
    return ForEachDeviceWithStamps<OpampDevice>(kOpampDeviceList, OpampEntries(), [&s](OpampDevice& op, OpampStamps& st) {
        const double gain = op.transconductance;
        StampCursor c(st.stamps);
        if (st.level == 1) {
            StampGainStage(c, gain);
        } else if (st.level == 2) {
            double g1 = gain;
            if (!s.preparationLoad) {
                // The first stage is slew-limited: its current may not charge the first
                // capacitor faster than the slew rates allow.
                const double d = gain * (V(InPlus(op)) - V(InMinus(op)));
                const double cc = op.capacitors[0] ? op.capacitors[0]->nominal : 0.0;
                const double k = cc / std::pow(ModelValue(op.model, opa_param::kA, 1.0), 2.0 / 3.0);
                const double upper = ModelValue(op.model, opa_param::kSrp) * k;
                const double lower = -ModelValue(op.model, opa_param::kSrn) * k;
                if (d > upper) {
                    g1 = 1e-50;
                    RhsEntry(op.internal[0]) += upper;
                } else if (d < lower) {
                    g1 = 1e-50;
                    RhsEntry(op.internal[0]) += lower;
                }
            }
            StampGainStage(c, g1);
            StampGainStage(c, gain);
            StampGainStage(c, gain);
        }
        c.Finish();
        return 0;
    });
}

// ---- initial node values ----------------------------------------------------------------

// What a "V" row adds between its nodes while it does not hold them.
constexpr double kInitialValueConductance = 1e-20;

// A row's conductance g between its nodes, as add(entry, value) with the entry's place among its
// four, in reservation order: (a,b), (b,a), (a,a), (b,b). Those in the ground row or column are
// sinks nobody reads, so a row to ground adds only its diagonal.
template <class Add>
void ForInitialValueEntries(int nodeA, int nodeB, double g, Add&& add)
{
    if (nodeA != 0 && nodeB != 0) {
        add(0, -g);
        add(1, -g);
    }
    if (nodeA != 0) add(2, g);
    if (nodeB != 0) add(3, g);
}

int SetupInitialValues()
{
    AnalogSolverState& s = AnalogSolver();
    std::vector<StampRange>& table = s.devices.heldVoltageStamps;
    std::vector<InitialConditionEntry>& rows = InitialRows();
    try {
        if (table.size() != rows.size()) table.assign(rows.size(), StampRange{});
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    std::vector<InitialConductanceEntry>& conductances = s.devices.initialConductances;
    s.devices.onlyInitialConductances = false;
    conductances.clear();
    bool onlyConductances = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].letter != 'V') {
            onlyConductances = false;
            continue;
        }
        BeginDeviceReservations(table[i]);
        if (int rc = ReserveConductanceElements(rows[i].nodeA, rows[i].nodeB)) return rc;
        EndDeviceReservations(table[i]);
        const std::int32_t first = table[i].first;
        try {
            ForInitialValueEntries(rows[i].nodeA, rows[i].nodeB, kInitialValueConductance,
                                   [&](int k, double value) { conductances.push_back({first + k, value}); });
        } catch (const std::bad_alloc&) {
            return kMsgInsufficientMemory;
        }
    }
    s.devices.onlyInitialConductances = onlyConductances;
    return 0;
}

int LoadInitialValues()
{
    AnalogSolverState& s = AnalogSolver();
    std::vector<StampRange>& table = s.devices.heldVoltageStamps;
    std::vector<InitialConditionEntry>& rows = InitialRows();
    const bool sweep = Analysis().analysisKind == kAnalysisDc;
    const bool active = sweep || s.iterationTotal == 0;
    // The held values stay for the whole operating point, its source and gmin stepping too:
    // a fallback that let them go would settle a latch wherever the circuit alone takes it.
    const bool holding = s.runPhase == kPhaseOperatingPoint;
    const bool nodesetMode = s.iterationMode == kModeInitJunctions || s.iterationMode == kModeFixedInitial;
    const MatrixElementRef* const pool = s.pool->data();
    if (!holding && s.devices.onlyInitialConductances && rows.size() == table.size()) {
        for (const InitialConductanceEntry& c : s.devices.initialConductances) pool[c.entry].Add(c.value);
        return 0;
    }
    const std::size_t count = std::min(rows.size(), table.size());
    for (std::size_t i = 0; i < count; ++i) {
        InitialConditionEntry& row = rows[i];
        if (row.letter == 'D') {
            if (active && s.hooks.setDigitalNodeState)
                s.hooks.setDigitalNodeState(row.nodeA, static_cast<std::uint16_t>(row.digitalState | 0x1F8));
            continue;
        }
        if (row.letter == 'I') {
            if (auto* l = dynamic_cast<InductorDevice*>(row.inductorDevice); l && !l->initialConditionGiven) {
                l->initialCondition = row.value;
                l->initialConditionGiven = 1;
            }
            continue;
        }
        if (row.letter != 'V') continue;
        double g = kInitialValueConductance;
        // Initial conditions (.IC, a capacitor's IC=) pin the bias point of a transient or AC
        // run only: every point of a DC sweep is the circuit's own, or the sweep would print
        // the held value at each point. A .NODESET still guides the sweep's first point.
        const bool held = row.kind == 1 && !s.useInitialConditions && !sweep;
        const bool nodeset = row.kind == 2 && nodesetMode;
        if (holding && (held || nodeset)) {
            g = 1e6;
            RhsEntry(row.nodeA) += 1e6 * row.value;
            RhsEntry(row.nodeB) -= 1e6 * row.value;
        }
        const StampRange& range = table[i];
        assert(range.reserved && range.count == 4);
        const MatrixElementRef* e = pool + range.first;
        ForInitialValueEntries(row.nodeA, row.nodeB, g, [e](int k, double value) { e[k].Add(value); });
    }
    return 0;
}

}  // namespace kq5
