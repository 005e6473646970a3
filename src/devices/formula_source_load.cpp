#include "devices/formula_source_load.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <new>
#include <string_view>

#include "core/device_record_fields.h"
#include "devices/ammeter.h"
#include "analog/device_family.h"
#include "analog/analog_state.h"
#include "analog/convergence.h"
#include "core/analysis_state.h"
#include "analog/device_dispatch.h"
#include "analog/device_dispatch_tables.h"
#include "core/device_lists.h"
#include "core/expr_evaluator.h"
#include "core/expr_functions.h"
#include "core/expr_symbols.h"
#include "core/message_reporter.h"
#include "devices/behavioural_source_walk.h"
#include "devices/table_source_load.h"
#include "devices/record_walks.h"
#include "netlist/controlled_source_devices.h"
#include "analog/stamp_ac.h"
#include "analog/transient_run.h"
#include "devices/device_rows.h"
#include "document/circuit_document.h"
#include "devices/family_order.h"

namespace kq5 {

namespace {

constexpr int kFormulaCurrentOutput = 35;
constexpr int kFormulaVoltageOutput = 37;
constexpr double kRelativePerturbation = 1e-6;
constexpr double kTinyMagnitude = 1e-50;

// The device quantities a formula may read (currents, charges, fluxes, values, a core's B and
// H): the devices write them as they load, so they move with the solve.
constexpr std::uint32_t kDependsDeviceQuantities = kDependsCurrent | kDependsCharge | kDependsCapacitance |
                                                   kDependsFlux | kDependsInductance | kDependsResistance |
                                                   kDependsFluxDensity | kDependsFieldIntensity;

bool VoltageOutput(const FormulaSourceDevice& b) { return b.outputKind == kFormulaVoltageOutput; }

// Whether the formula reads quantities that the devices write as they load.
bool ReadsDeviceQuantities(const FormulaSourceDevice& b)
{
    return (b.valueExpression.compiled->dependencies & kDependsDeviceQuantities) != 0;
}
// Counts the formula unsettled when its value moved from the one last stamped by more than
// RELTOL plus VNTOL (a voltage) or ABSTOL (a current).
void CountIfMoved(const FormulaSourceDevice& b, double value)
{
    if (VoltageOutput(b))
        CheckValueConverged(value, b.value);
    else
        CountCurrentNonConverged(value, b.value);
}
bool IsBranch(std::int32_t unknown) { return unknown > AnalogSolver().nodeCount; }

template <class F>
int EachFormulaSource(F&& f)
{
    return ForEachSourceWithRow<FormulaSourceDevice>(kFormulaSourceDeviceList, f);
}

// In an AC run the expressions read the complex solution, also while its operating point is
// solved: the unknowns a formula reads are handed over at every evaluation.
void ShareSolutionWithExpressions(const FormulaSourceDevice& b)
{
    SolutionVectors& x = Analysis().solution;
    if (Analysis().analysisKind != kAnalysisAc) return;
    for (std::int32_t u : b.dependencies) {
        const auto i = static_cast<std::size_t>(u);
        if (i < x.real.size() && i < x.complex.size()) x.complex[i] = {x.real[i], 0.0};
    }
}

// The real part of the formula, with the random draw of this load held.
int EvaluateHeld(FormulaSourceDevice& b, int draw, double& value)
{
    FixRandomValue(draw);
    std::complex<double> result;
    const int rc = EvaluateExpression(*b.valueExpression.compiled, result);
    ReleaseRandomValue();
    value = result.real();
    return rc;
}

// Whether the formula's value at this solution is where an exponential inside it is held, not
// the formula's: evaluated with the hold lowered, the value moves by more than the source's
// tolerance (a logistic step far out on its flat side does not). Such a point is no solution,
// however still the iterates stand: the formula is flat there, the real one is not.
bool HeldAtExponentClamp(FormulaSourceDevice& b, int draw, double y0)
{
    constexpr double kLowered = 10.0;
    ExponentClamp& clamp = ExpressionExponentClamp();
    if (clamp.held == 0) return false;
    const double limit = clamp.limit;
    clamp.limit = limit - kLowered;
    double lowered = y0;
    const int rc = EvaluateHeld(b, draw, lowered);
    clamp.limit = limit;
    if (rc) return true;
    const AnalogSolverState& s = AnalogSolver();
    const double absolute = VoltageOutput(b) ? s.vntol : s.abstol;
    return std::fabs(lowered - y0) > s.reltol * std::max(std::fabs(lowered), std::fabs(y0)) + absolute;
}

// Away from zero by at least the tiny magnitude, keeping the sign (0 counts as positive).
double TinyAwayFromZero(double v)
{
    if (std::fabs(v) > kTinyMagnitude) return v;
    return v < 0.0 ? -kTinyMagnitude : kTinyMagnitude;
}

// The step an unknown is moved by to difference the formula: relative to the unknown, absolute
// at 0.
double PerturbationOf(double at) { return at == 0.0 ? kRelativePerturbation : at * kRelativePerturbation; }

// The formula's difference quotient by one unknown (held at `at`) over `delta`.
int Derivative(FormulaSourceDevice& b, int draw, double y0, double& xu, double delta, double& d)
{
    const double at = xu;
    xu = at + delta;
    ShareSolutionWithExpressions(b);
    double y1 = 0.0;
    const int rc = EvaluateHeld(b, draw, y1);
    xu = at;
    // (The expressions of an AC run see the unknown back where it stands before anything else
    // is evaluated: the derivatives by device currents below.)
    ShareSolutionWithExpressions(b);
    d = (y1 - y0) / delta;
    return rc;
}

// The derivatives whose differences were lost in the rounding of the formula's other terms,
// taken again over longer steps. A step relative to a tiny unknown (a picoampere among
// milliamperes that the formula sums with gains of millions) moves the formula by less than
// the last bit of those terms, and a derivative of 0 (or of noise) took the unknown out of
// Newton's equations. The scale of the terms is the formula's value and the first-order part
// of each unknown; a difference is kept once it stands above that scale's rounding by some
// five decades. The step grows at most to what an unknown at 0 is moved by, and only as far
// as the formula's difference needs: the secant stays one over a change of the formula too
// small to see its curvature.
int ResolveDerivatives(FormulaSourceDevice& b, int draw, double y0, std::vector<double>& x)
{
    constexpr double kResolved = 1e-11;
    constexpr int kLongerSteps = 4;
    double scale = std::fabs(y0);
    for (std::size_t k = 0; k < b.dependencies.size(); ++k)
        scale += std::fabs(b.derivatives[k] * x[static_cast<std::size_t>(b.dependencies[k])]);
    const double wanted = kResolved * scale;
    for (std::size_t k = 0; k < b.dependencies.size(); ++k) {
        double& xu = x[static_cast<std::size_t>(b.dependencies[k])];
        double& d = b.derivatives[k];
        double delta = PerturbationOf(xu);
        for (int step = 0; step < kLongerSteps && std::fabs(d * delta) < wanted && std::fabs(delta) < kRelativePerturbation;
             ++step) {
            const double change = std::fabs(d * delta);
            const double grow = change > 0.0 ? std::clamp(2.0 * wanted / change, 10.0, 1e4) : 1e4;
            delta = std::copysign(std::min(std::fabs(delta) * grow, kRelativePerturbation), delta);
            if (int rc = Derivative(b, draw, y0, xu, delta, d)) return rc;
        }
    }
    return 0;
}

}  // namespace

int SetupFormulaSources()
{
    return EachFormulaSource([](FormulaSourceDevice& b) {
        try {
            b.derivatives.assign(b.dependencies.size(), 0.0);
        } catch (const std::bad_alloc&) {
            return kMsgInsufficientMemory;
        }
        BeginDeviceReservations(b.stamps);
        const bool voltage = VoltageOutput(b);
        if (voltage)
            if (int rc = ReserveBranchElements2(b.branch, b.outputPlus, b.outputMinus)) return rc;
        for (std::int32_t u : b.dependencies) {
            int rc = 0;
            if (voltage)
                rc = ReserveMatrixElement(b.branch, u);
            else if (IsBranch(u)) {
                if (!(rc = ReserveMatrixElement(b.outputPlus, u))) rc = ReserveMatrixElement(b.outputMinus, u);
            } else {
                rc = ReserveTransconductanceElements(u, 0, b.outputPlus, b.outputMinus);
            }
            if (rc) return rc;
        }
        EndDeviceReservations(b.stamps);
        return 0;
    });
}

int LoadFormulaSources()
{
    std::vector<double>& x = SolutionVector();
    return EachFormulaSource([&](FormulaSourceDevice& b) {
        if (!b.valueExpression.compiled) return 0;
        ShareSolutionWithExpressions(b);
        // One draw for the base and every perturbed evaluation, so that RND does not enter
        // the derivatives.
        const int draw = std::rand() & 0x7FFF;
        double y0 = 0.0;
        ExpressionExponentClamp().held = 0;
        if (int rc = EvaluateHeld(b, draw, y0)) {
            ReportMessage("WNE", CurrentRecord(), b.component, rc);
            return kMsgAlreadyReported;
        }
        if (HeldAtExponentClamp(b, draw, y0)) ++AnalogSolver().nonConvergedCount;
        const bool voltage = VoltageOutput(b);
        // A device quantity the formula reads was written by the device's load of the iterate
        // before: such a formula holds the first loads of every solve, and then the solve for
        // as long as its value moves from load to load. A formula of the unknowns alone is
        // judged after the solve instead, at the solution its linearisation gave
        // (SolveTestFormulaSources).
        if (ReadsDeviceQuantities(b)) CheckSourceConverged(b.outputKind, y0, &b.value);
        b.draw = draw;
        b.value = y0;
        double rhs = y0;
        StampCursor c(b.stamps);
        if (voltage) {
            c.Add(1.0);
            c.Add(-1.0);
            c.Add(1.0);
            c.Add(-1.0);
        }
        for (std::size_t k = 0; k < b.dependencies.size(); ++k) {
            double& xu = x[static_cast<std::size_t>(b.dependencies[k])];
            if (xu != 0.0) xu = TinyAwayFromZero(xu);
            if (int rc = Derivative(b, draw, y0, xu, PerturbationOf(xu), b.derivatives[k])) return rc;
        }
        if (int rc = ResolveDerivatives(b, draw, y0, x)) return rc;
        for (std::size_t k = 0; k < b.dependencies.size(); ++k) {
            const std::int32_t u = b.dependencies[k];
            const double d = b.derivatives[k] = TinyAwayFromZero(b.derivatives[k]);
            rhs -= d * x[static_cast<std::size_t>(u)];
            if (voltage) {
                c.Add(-d);
            } else if (IsBranch(u)) {
                c.Add(d);
                c.Add(-d);
            } else {
                c.Add(d);
                c.Add(-d);
                c.Add(-d);
                c.Add(d);
            }
        }
        // The derivatives by the device currents the AC run's small-signal stamps add.
        for (FormulaSourceDevice::CurrentRead& read : b.currentReads) {
            double& value = const_cast<double&>(*read.value);
            const double at = value;
            const double delta = at == 0.0 ? kRelativePerturbation : TinyAwayFromZero(at) * kRelativePerturbation;
            value = at + delta;
            double y1 = 0.0;
            const int rc = EvaluateHeld(b, draw, y1);
            value = at;
            if (rc) return rc;
            read.gain = (y1 - y0) / delta;
        }
        ShareSolutionWithExpressions(b);
        c.Finish();
        if (voltage) {
            RhsEntry(b.branch) = rhs;
        } else {
            RhsEntry(b.outputPlus) -= rhs;
            RhsEntry(b.outputMinus) += rhs;
            b.current = y0;
        }
        return 0;
    });
}

namespace {

// The AC-time formula and its complex derivative by each dependency, from the present AC
// solution.
int AcFormulaSourceGain(FormulaSourceDevice& b, std::complex<double>& value, std::vector<std::complex<double>>& gains)
{
    std::vector<std::complex<double>>& v = Analysis().solution.complex;
    CompiledExpression& e = *b.acExpression.compiled;
    if (int rc = EvaluateExpression(e, value)) return rc;
    gains.clear();
    for (std::int32_t u : b.dependencies) {
        std::complex<double>& vu = v[static_cast<std::size_t>(u)];
        const std::complex<double> saved = vu;
        double at = vu.real();
        if (at != 0.0) at = TinyAwayFromZero(at);
        const double h = at == 0.0 ? kRelativePerturbation : at * kRelativePerturbation;
        vu = {at + h, saved.imag()};
        std::complex<double> perturbed;
        const int rc = EvaluateExpression(e, perturbed);
        vu = saved;
        if (rc) return rc;
        gains.push_back((perturbed - value) / h);
    }
    return 0;
}

}  // namespace

int AcLoadFormulaSources(int pass)
{
    AcStampState& s = AcStamps();
    std::vector<std::complex<double>> gains;
    return EachFormulaSource([&](FormulaSourceDevice& b) {
        const bool voltage = VoltageOutput(b);
        const bool acForm = b.acExpression.compiled != nullptr;
        std::complex<double> value;
        if (acForm) {
            s.iterationRequest |= 1;
            try {
                gains.reserve(b.dependencies.size());
            } catch (const std::bad_alloc&) {
                return kMsgInsufficientMemory;
            }
            if (int rc = AcFormulaSourceGain(b, value, gains)) return rc;
        } else {
            gains.assign(b.derivatives.begin(), b.derivatives.end());
        }
        // The part of the output that follows the small-signal currents, charges and fluxes of
        // the devices the formula reads. They come from the AC current pass after a solve, so
        // the solve is repeated until they settle.
        Complex fromCurrents;
        if (!acForm)
            for (const FormulaSourceDevice::CurrentRead& read : b.currentReads) {
                if (!read.overJOmega)
                    fromCurrents += read.gain * *read.phasor;
                else if (s.omega != 0.0)
                    fromCurrents += read.gain * *read.phasor / Complex(0.0, s.omega);
                // Another pass, which follows the currents of this one (bit 2).
                if (read.gain != 0.0) s.iterationRequest |= 3;
            }
        if (pass != kAcStampPass) {
            Complex current;
            if (acForm)
                current = voltage ? AcSolution(b.branch) : value;
            else if (!voltage) {
                for (std::size_t k = 0; k < gains.size(); ++k) current += gains[k] * AcSolution(b.dependencies[k]);
                current += fromCurrents;
            }
            Devices().acCurrents[&b] = current;
            return 0;
        }
        if (voltage)
            if (int rc = StampAcBranchIncidence(b.branch, b.outputPlus, b.outputMinus)) return rc;
        for (std::size_t k = 0; k < gains.size() && k < b.dependencies.size(); ++k) {
            const std::int32_t u = b.dependencies[k];
            const std::complex<double> d = gains[k];
            int rc = 0;
            if (voltage) {
                if (!(rc = StampComplexReal(b.branch, u, -d.real())) && acForm)
                    rc = StampComplexImag(b.branch, u, -d.imag());
            } else if (!IsBranch(u)) {
                rc = acForm ? StampAcTransadmittance(u, 0, b.outputPlus, b.outputMinus, d.real(), d.imag())
                            : StampTransconductance(u, 0, b.outputPlus, b.outputMinus, d.real());
            } else {
                if (!(rc = StampComplexReal(b.outputPlus, u, d.real()))) rc = StampComplexReal(b.outputMinus, u, -d.real());
                if (!rc && acForm)
                    if (!(rc = StampComplexImag(b.outputPlus, u, d.imag())))
                        rc = StampComplexImag(b.outputMinus, u, -d.imag());
            }
            if (rc) return rc;
        }
        if (!acForm && fromCurrents != Complex()) {
            if (voltage) {
                AddAcRhs(b.branch, fromCurrents.real(), fromCurrents.imag());
            } else {
                AddAcRhs(b.outputPlus, -fromCurrents.real(), -fromCurrents.imag());
                AddAcRhs(b.outputMinus, fromCurrents.real(), fromCurrents.imag());
            }
        }
        if (acForm) {
            if (voltage) {
                AddAcRhs(b.branch, value.real(), value.imag());
            } else {
                AddAcRhs(b.outputPlus, -value.real(), -value.imag());
                AddAcRhs(b.outputMinus, value.real(), value.imag());
            }
        }
        return 0;
    });
}

namespace {

// After a solve whose node voltages passed their test: a formula of the unknowns alone is
// evaluated at the new solution and compared with the value its load stamped, as any other
// nonlinear device compares its current. Judged at its load instead, against the value of the
// load before, the formula lagged a solve behind the node test and held every point for one
// more load whenever its value moved, and a formula that only reads the circuit (or touches
// nothing at all) changed at which iterate the other devices' charges were taken, and with
// them the waveform.
void SolveTestFormulaSources()
{
    AnalogSolverState& s = AnalogSolver();
    EachFormulaSource([&s](FormulaSourceDevice& b) {
        if (s.nonConvergedCount != 0) return 1;
        if (!b.valueExpression.compiled || b.dependencies.empty() || ReadsDeviceQuantities(b)) return 0;
        ShareSolutionWithExpressions(b);
        double y = b.value;
        if (EvaluateHeld(b, b.draw, y) != 0) {
            ++s.nonConvergedCount;
            return 1;
        }
        CountIfMoved(b, y);
        return 0;
    });
}

}  // namespace

void RegisterFormulaSourceFamily()
{
    RegisterDeviceFamily({
        .name = "formula source",
        .list = kFormulaSourceDeviceList,
        .loadOrder = kFormulaSourceLoadOrder,
        .setup = SetupFormulaSources,
        .load = LoadFormulaSources,
        .loadWhen = kLoadWhenPresent,
        .solveTest = SolveTestFormulaSources,
        .rowsOf = FormulaSourceRows,
        .rowOrder = kFormulaSourceRowOrder,
        .ownCurrentRow = FormulaSourceCurrentRow,
        .acOrder = kFormulaSourceAcOrder,
        .acStamper = AcLoadFormulaSources,
        .acCurrentOrder = kFormulaSourceAcCurrentOrder,
        .runDataOrder = kFormulaSourceRunDataOrder,
        .runDataValues = FormulaSourceRunData,
        .terminalPairs = {.loopOrder = kFormulaSourceLoopOrder, .loopElements = FormulaSourceLoopElements, .dcPaths = JoinFormulaSourceDcPaths},
    });
}

}  // namespace kq5

// ---- ammeters ------------------------------------------------------------------------------

namespace kq5 {

namespace {

template <class F>
int EachAmmeter(F&& f)
{
    std::size_t position = 0;
    for (AmmeterDevice& a : ListRecords<AmmeterDevice>(DeviceList(kAmmeterDeviceList))) {
        const std::int32_t inner = DeviceRow(kAmmeterDeviceList, position++);
        if (int rc = f(a, inner, inner > 0 ? inner + 1 : 0)) return rc;
    }
    return 0;
}

// The device's fields on the terminal's own node, once it has one.
void MoveTerminal(AmmeterDevice& a, std::int32_t inner)
{
    if (!a.placed || inner <= 0) return;
    for (std::int32_t* field : a.moved)
        if (field) *field = inner;
}

}  // namespace

std::int32_t AmmeterCurrentUnknown(const DeviceRecordFields& device, std::string_view quantity, bool make)
{
    const DeviceTerminal* t = FindDeviceTerminal(device, quantity);
    if (!t || !t->nodes[0]) return 0;
    std::int32_t found = 0;
    const bool known = EachAmmeter([&](AmmeterDevice& a, std::int32_t, std::int32_t branch) {
        if (a.device != device.record || a.terminal != t->nodes[0]) return 0;
        found = branch > 0 ? branch : -1;
        return 1;
    }) != 0;
    if (known) return found;
    if (!make) return 0;
    auto* a = ListAppendAs<AmmeterDevice>(DeviceList(kAmmeterDeviceList), 0);
    if (!a) return 0;
    a->device = device.record;
    a->terminal = t->nodes[0];
    a->node = *t->nodes[0];
    int moved = 0;
    for (std::int32_t* field : t->nodes)
        if (field && *field == a->node) a->moved[moved++] = field;
    Devices().ammetersAdded = true;
    return -1;
}

namespace {

int SetupAmmeters()
{
    return EachAmmeter([](AmmeterDevice& a, std::int32_t inner, std::int32_t branch) {
        BeginDeviceReservations(a.stamps);
        if (int rc = ReserveBranchElements(branch, a.node, inner)) return rc;
        EndDeviceReservations(a.stamps);
        return 0;
    });
}

int LoadAmmeters()
{
    return EachAmmeter([](AmmeterDevice& a, std::int32_t, std::int32_t branch) {
        StampCursor c(a.stamps);
        StampBranchIncidence(c, branch, 0.0);
        c.Finish();
        return 0;
    });
}

int AcLoadAmmeters(int pass)
{
    if (pass != kAcStampPass) return 0;
    return EachAmmeter([](AmmeterDevice& a, std::int32_t inner, std::int32_t branch) {
        return StampAcBranchIncidence(branch, a.node, inner);
    });
}

// The terminal's own node is the circuit's node: a value set on the circuit's node outside a
// solve (.IC, UIC, a state file) holds at the terminal too, for the device's initial values.
void FollowAmmeterNodes()
{
    EachAmmeter([](AmmeterDevice& a, std::int32_t inner, std::int32_t) {
        if (a.placed && inner > 0) SetNodeVoltage(inner, NodeVoltage(a.node));
        return 0;
    });
}

void LinkAmmeters()
{
    EachAmmeter([](AmmeterDevice& a, std::int32_t inner, std::int32_t) {
        MoveTerminal(a, inner);
        return 0;
    });
}

}  // namespace

void PlaceAmmeters()
{
    EachAmmeter([](AmmeterDevice& a, std::int32_t inner, std::int32_t) {
        a.placed = true;
        MoveTerminal(a, inner);
        return 0;
    });
}

void RegisterAmmeterFamily()
{
    RegisterDeviceFamily({
        .name = "ammeter",
        .list = kAmmeterDeviceList,
        .loadOrder = kAmmeterLoadOrder,
        .setup = SetupAmmeters,
        .load = LoadAmmeters,
        .loadWhen = kLoadWhenPresent,
        .rowsEach = 2,
        .rowOrder = kAmmeterRowOrder,
        .ownCurrentRow = [](const ListNode&) { return 1; },
        .linkEntries = LinkAmmeters,
        .acOrder = kAmmeterAcOrder,
        .acStamper = AcLoadAmmeters,
        .followSetNodes = FollowAmmeterNodes,
    });
}

}  // namespace kq5
