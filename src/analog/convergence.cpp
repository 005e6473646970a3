/*
 * Holds the numeric helpers of the analog solver. The Newton tests compare |new - old| against
 * RELTOL times the larger magnitude plus an absolute term, and the counting ones add to the
 * solver's shared non-convergence count. Tolerances are read from AnalogSolver() at every call. It
 * also has the pn-junction charge and capacitance with their numerical slope. At the end of a run,
 * it copies the reached node values into the circuit document and then releases the solver
 * vectors.
 */
#include "analog/convergence.h"

#include <cmath>

#include "analog/analog_state.h"
#include "analog/device_family.h"
#include "core/analysis_state.h"
#include "analog/operating_point.h"
#include "analog/run_control.h"
#include "core/device_lists.h"
#include "core/digital_node_states.h"
#include "document/circuit_document.h"
#include "ui/window_record.h"
#include "document/node_table.h"
#include "netlist/circuit_build.h"
#include "netlist/global_options.h"
#include "netlist/model_statements.h"

namespace kq5 {

namespace {

double Tolerance(double a, double b, double absolute)
{
    return AnalogSolver().reltol * MaxMagnitude(a, b) + absolute;
}

}  // namespace

// Returns the running total kept in the solver state, which includes every value counted before
// this call.
int CountCurrentNonConverged(double newValue, double oldValue)
{
    AnalogSolverState& s = AnalogSolver();
    if (std::fabs(newValue - oldValue) > Tolerance(newValue, oldValue, s.abstol)) ++s.nonConvergedCount;
    return s.nonConvergedCount;
}

int CurrentValueConverged(double a, double b)
{
    // The test is strict: a difference exactly equal to the tolerance gives 0 here, while the
    // counting functions do not count it.
    return std::fabs(a - b) < Tolerance(a, b, AnalogSolver().abstol) ? 1 : 0;
}

int VoltageValueConverged(double a, double b)
{
    return std::fabs(a - b) < Tolerance(a, b, AnalogSolver().vntol) ? 1 : 0;
}

void UpdateConvergedValue(double newValue, double& oldValue)
{
    // With 1e-20 the test is almost purely relative. With RELTOL 1e-3, old 1.0 and new 1.001 give
    // a tolerance of about 1.001e-3 against a difference of 1e-3, so the value is not counted.
    if (std::fabs(newValue - oldValue) > Tolerance(newValue, oldValue, 1e-20)) ++AnalogSolver().nonConvergedCount;
    // The new value is stored whether or not it was counted.
    oldValue = newValue;
}

double MaxMagnitude(double a, double b)
{
    const double fa = std::fabs(a);
    const double fb = std::fabs(b);
    return fa > fb ? fa : fb;
}

double MaxDouble(double a, double b) { return a > b ? a : b; }
double MinDouble(double a, double b) { return a < b ? a : b; }

void ClampAwayFromZeroTiny(double& value) { ClampAwayFromZero(value, 1e-20); }

// RMIN is read from the global options at every call.
void ClampAwayFromZeroRmin(double& resistance) { ClampAwayFromZero(resistance, GlobalOptions().values.rmin); }

void ResetRlcWorkingValues()
{
    // Families without a reset function are skipped.
    for (const DeviceFamily& row : DeviceFamilies())
        if (row.resetToNominal) row.resetToNominal();
}

void CopySolutionToComplex()
{
    AnalogSolverState& s = AnalogSolver();
    SolutionVectors& x = Analysis().solution;
    if (Analysis().analysisKind != kAnalysisAc) return;
    // The copy is bounded by the unknowns plus one and by both vector sizes. With 5 unknowns, 10
    // real and 4 complex entries, entries 1 to 3 are copied. Entry 0 is never written.
    const std::size_t n = std::min(static_cast<std::size_t>(s.unknownCount) + 1,
                                   std::min(x.real.size(), x.complex.size()));
    for (std::size_t i = 1; i < n; ++i) x.complex[i] = {x.real[i], 0.0};
}

void JunctionChargeAt(const JunctionChargeInputs& in, double& q, double& c)
{
    q = 0.0;
    c = 0.0;
    if (in.tt > 0.0) {
        q = in.tt * in.current;
        c = in.tt * in.conductance;
    }
    if (in.cj > 0.0) {
        const double v = in.voltage;
        const double knee = in.params[static_cast<std::size_t>(in.kneeSlot)];
        // Above the knee, the capacitance is the line CJ·(B + C·v) and the charge its integral
        // CJ·(D + B·v + C·v²/2). Both stay finite where the power law would grow without bound
        // near v = PB.
        if (v >= knee) {
            const double b = in.params[static_cast<std::size_t>(in.coefficientSlot)];
            const double cc = in.params[static_cast<std::size_t>(in.coefficientSlot) + 1];
            const double d = in.params[static_cast<std::size_t>(in.coefficientSlot) + 2];
            c += in.cj * (b + cc * v);
            q += in.cj * (d + b * v + 0.5 * cc * v * v);
        } else {
            double a = 1.0 - v / in.pb;
            // At or beyond v = PB the power law has no real value; a tiny positive a keeps pow,
            // sqrt and log finite.
            if (a <= 0.0) a = 9.999999999999998e-101;
            double s = 0.0;
            // M = 0 and M = 0.5 avoid pow. For example, PB = 1, M = 0.5 and v = 0.5 give a = 0.5
            // and s ≈ 1.414, so the capacitance is ≈ 1.414·CJ and the charge is (1 - 0.707)/0.5·CJ
            // ≈ 0.586·CJ.
            if (in.m == 0.0)
                s = 1.0;
            else if (in.m == 0.5)
                s = 1.0 / std::sqrt(a);
            else
                s = std::pow(a, -in.m);
            // With M = 1 the power-law charge PB·CJ·(1 - a^(1-M))/(1-M) becomes the limit
            // -PB·CJ·ln(a); dividing by a tiny 1 - M would give a charge of 0 for a junction
            // whose capacitance is not 0.
            if (in.m == 1.0)
                q += -in.pb * in.cj * std::log(a);
            else
                q += in.pb * in.cj * (1.0 - a * s) / (1.0 - in.m);
            c += in.cj * s;
        }
    }
}

double JunctionCapacitanceSlope(JunctionChargeInputs in)
{
    // The step scales with the voltage but never falls below 1e-6 V: v = 0.3 gives h = 1e-6 and v
    // = -5 gives 5e-6. A step that straddles the knee mixes the two capacitance formulas.
    const double h = std::max(std::fabs(in.voltage), 1.0) * 1e-6;
    double q = 0.0, below = 0.0, above = 0.0;
    // `in` is a copy, so shifting its voltage leaves the caller's inputs alone. The charges
    // computed along the way are discarded.
    in.voltage -= h;
    JunctionChargeAt(in, q, below);
    in.voltage += 2.0 * h;
    JunctionChargeAt(in, q, above);
    return (above - below) / (2.0 * h);
}

void JunctionChargeAndCapacitance(const JunctionChargeInputs& in, int stateSlot, double& capacitance, bool add)
{
    double q = 0.0;
    double c = 0.0;
    JunctionChargeAt(in, q, c);
    AnalogSolverState& solver = AnalogSolver();
    // stateSlot must index an existing entry of chargeStates.
    double& slot = solver.chargeStates[static_cast<std::size_t>(stateSlot)];
    if (add) {
        slot += q;
        capacitance += c;
    } else {
        slot = q;
        capacitance = c;
    }
}

void KeepReachedNodeValues()
{
    RunControlState& rc = RunControl();
    // A run that reached no values leaves the ones of the last run that did.
    if (!rc.valuesReached) return;
    // The flag is cleared before the document is looked up, so a call that finds no document still
    // uses up the reached values.
    rc.valuesReached = 0;
    // The schematic shows the last values once the analysis has ended: the analysis's own
    // circuit, whichever window the user is in.
    const std::vector<double>& solution = Analysis().solution.real;
    const std::vector<std::uint16_t>& states = DigitalSimulator().current;
    const WindowRecord* circuit = rc.circuitWindow;
    CircuitDocument* document = circuit ? circuit->document.get() : CurrentDocument();
    if (!document || (solution.empty() && states.empty())) return;
    for (SchematicNodeRow& row : document->schematicNodeTable) {
        const auto index = static_cast<std::size_t>(row.nodeNumber);
        if (row.nodeNumber < 0) continue;
        if (row.kind == kNodeDigital) {
            // The simulator numbers digital nets apart from the schematic.
            const std::int32_t node = SimulatorDigitalNode(row.nodeNumber);
            if (node >= 0 && static_cast<std::size_t>(node) < states.size())
                row.voltage = states[static_cast<std::size_t>(node)];
        } else if (row.kind != kNodeUnused && row.nodeNumber >= 1 && index + 1 < solution.size()) {
            row.voltage = solution[index];
        }
    }
    // This is set whenever a document and some values exist, even when no row was written.
    document->resultsAvailable = 1;
}

void FreeAnalogRunData()
{
    for (LinkedList& list : Models().evaluated) ListClear(list);
    ClearAllDeviceLists();
    FreeAllStampSets();

    // This must come before the solution vectors below are freed, because it reads
    // Analysis().solution.real and the digital states.
    KeepReachedNodeValues();
    FreeBuiltCircuit(0xFF);

    AnalogSolverState& s = AnalogSolver();
    FreeAndNull(Analysis().solution.real);
    FreeAndNull(Analysis().solution.complex);
    for (std::vector<double>* v : {&s.previousSolution, &s.savedSolution, &s.olderSolution, &s.backupSolution,
                                   &s.rhs, &s.transientWork, &s.chargeStates, &s.currentStates})
        FreeAndNull(*v);
    ClearDeviceSolverTables();
    // The counts and state blocks are zeroed along with the vectors they described.
    s.unknownCount = 0;
    s.vectorLength = 0;
    s.integratedStateCount = 0;
    s.plainStateSlots = 0;
    s.stateBlocks.clear();
}

}  // namespace kq5
