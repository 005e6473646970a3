/*
 * Evaluates polynomial controlled sources. Setup reserves each source's matrix elements, and each
 * load evaluates the polynomial, linearizes it and stamps it. Source records and PolySourceEntries
 * are walked together by position, and the walk stops at whichever ends first. On a load, each
 * control value is taken according to the solver's iteration mode. The value and each partial
 * derivative come from pairing coefficient i with the i-th exponent vector in a fixed order. The
 * Jacobian entries are added in the order setup reserved them, and the right-hand side carries the
 * rest of the Newton linearization.
 */
#include "devices/poly_load.h"

#include <array>
#include <cmath>

#include "analog/analog_state.h"
#include "analog/convergence.h"
#include "analog/device_dispatch.h"
#include "netlist/poly_source.h"
#include "devices/family_entries.h"

namespace kq5 {

namespace {

using ExponentVector = std::array<int, kMaxPolyDimension + 1>;

double X(const std::vector<double>& v, int a, int b)
{
    // No bounds check; the node indices must lie within the vector.
    return v[static_cast<std::size_t>(a)] - v[static_cast<std::size_t>(b)];
}

double ClampPolyValue(double v)
{
    if (v == 0.0) return 0.0;
    const double magnitude = std::fabs(v);
    // Zero stays zero, tiny magnitudes are raised, and huge ones are cut: 2e-35 becomes 1e-30 and
    // -5e31 becomes -1e30.
    if (magnitude < 1e-30) return v < 0.0 ? -1e-30 : 1e-30;
    if (magnitude > 1e30) return v < 0.0 ? -1e30 : 1e30;
    return v;
}

// The control value for the present iteration mode; sets check when the value cannot count as
// converged.
double PolyControlValue(const PolyControlState& control, int& check)
{
    const AnalogSolverState& s = AnalogSolver();
    const double now = X(SolutionVector(), control.first, control.second);
    switch (s.iterationMode) {
    case kModeInitJunctions:
        check = 1;
        return control.initial;
    case kModeSmallSignal:
        check = 1;
        return now;
    case kModeFirstTimePoint:
        check = 1;
        return X(s.savedSolution, control.first, control.second);
    case kModePredictor: {
        const double r = s.predictorRatio;
        const double x1 = X(s.savedSolution, control.first, control.second);
        const double x2 = X(s.olderSolution, control.first, control.second);
        // Linear extrapolation from the last two solutions: r 0.5, x1 2 and x2 1 predict 2.5.
        double predicted = (1.0 + r) * x1 - r * x2;
        const double change = predicted - now;
        if (std::fabs(predicted) > 1.0 && std::fabs(change) > 0.1) {
            const double limit = std::max(0.1 * std::fabs(now), 0.1);
            // The step from the present value is limited: with now 1.0 the prediction 2.5 is cut
            // to 1.1 and the iteration is flagged as not converged.
            predicted = now + (change < 0.0 ? -1.0 : 1.0) * std::min(std::fabs(change), limit);
            check = 1;
        }
        return predicted;
    }
    default:
        return now;
    }
}

// Only the two current-output forms stamp into node rows. The voltage-output forms need a branch
// row of their own.
bool CurrentOutput(int form) { return form == kPolyCurrentOfVoltage || form == kPolyCurrentOfCurrent; }

void CountPolyCurrentNonConverged(double value, double stored)
{
    AnalogSolverState& s = AnalogSolver();
    // A value and stored value both below vntol are not counted as a non-converged current.
    if (std::fabs(value) < s.vntol && std::fabs(stored) < s.vntol) return;
    CountCurrentNonConverged(value, stored);
}

}  // namespace

// Exponents sit in e[1..n] and start at all zeros; each call moves to the next vector. For n=2 the
// sequence is (1,0), (0,1), (2,0), (1,1), (0,2), (3,0), (2,1) and so on, so coefficient i pairs
// with the i-th vector.
void NextExponentVector(std::span<int> e, int n)
{
    if (n == 1) {
        ++e[1];
        return;
    }
    int k = 0;
    for (int i = n; i >= 1; --i)
        if (e[static_cast<std::size_t>(i)] != 0) {
            k = i;
            break;
        }
    if (k == 0) {
        e[1] = 1;
        return;
    }
    if (k < n) {
        --e[static_cast<std::size_t>(k)];
        ++e[static_cast<std::size_t>(k) + 1];
        return;
    }
    bool earlier = false;
    for (int i = 1; i < n; ++i) earlier = earlier || e[static_cast<std::size_t>(i)] != 0;
    if (!earlier) {
        // All of the degree sits in the last place, so the next degree begins with everything in
        // the first place: (0,2) becomes (3,0).
        e[1] = e[static_cast<std::size_t>(n)] + 1;
        e[static_cast<std::size_t>(n)] = 0;
        return;
    }
    auto p = static_cast<std::size_t>(n);
    // Trailing exponents are gathered into the carry. The nearest nonzero exponent before them
    // gives up one, and the place after it takes the carry: (1,0,2) becomes (0,3,0).
    int carry = 1;
    while (e[p - 1] == 0) {
        carry += e[p];
        e[p] = 0;
        --p;
    }
    --e[p - 1];
    e[p] += carry;
}

double PowerOf(double x, int k)
{
    switch (k) {
    case 0: return 1.0;
    case 1: return x;
    case 2: return x * x;
    case 3: return x * x * x;
    case 4: return x * x * x * x;
    // Exponents are never negative here. A zero base to a power above 4 gives 0 without calling
    // pow.
    default: return x == 0.0 ? 0.0 : std::pow(x, k);
    }
}

double PolyValue(const PolySourceDevice& source, const PolyStamps& stamps, int j)
{
    const std::vector<double>& c = source.coefficients;
    // controls[0] is unused, so n is the number of controls.
    const int n = static_cast<int>(stamps.controls.size()) - 1;
    // With no controls or no coefficients, the value is c[0] (or 0) and every derivative is 0.
    if (n < 1 || c.empty()) return ClampPolyValue(j == 0 && !c.empty() ? c[0] : 0.0);
    ExponentVector e{};
    double v = j == 0 ? c[0] : 0.0;
    for (std::size_t i = 1; i < c.size(); ++i) {
        // The vector advances before zero coefficients are skipped, so it stays paired with its
        // coefficient.
        NextExponentVector(e, n);
        if (c[i] == 0.0) continue;
        if (j == 0) {
            double term = c[i];
            for (int m = 1; m <= n; ++m) term *= PowerOf(stamps.controls[static_cast<std::size_t>(m)].x, e[m]);
            v += term;
        } else {
            const int ej = e[static_cast<std::size_t>(j)];
            if (ej == 0) continue;
            // Example: coefficients {1, 2, 3} and one control x=2 give the value 1+4+12 = 17 and
            // the derivative 2 + 3·2·2 = 14.
            double term = c[i] * ej * PowerOf(stamps.controls[static_cast<std::size_t>(j)].x, ej - 1);
            for (int m = 1; m <= n; ++m)
                if (m != j) term *= PowerOf(stamps.controls[static_cast<std::size_t>(m)].x, e[m]);
            v += term;
        }
    }
    return ClampPolyValue(v);
}

int SetupPolySources()
{
    std::vector<PolyStamps>& table = PolySourceEntries();
    std::size_t i = 0;
    for (PolySourceDevice& p : ListRecords<PolySourceDevice>(DeviceList(kPolySourceList))) {
        if (i >= table.size()) break;
        PolyStamps& st = table[i++];
        const int form = p.componentType;
        // The loads add values in the same order and number as reserved here, so the two form
        // switches must change together.
        BeginDeviceReservations(st.stamps);
        if (!CurrentOutput(form))
            if (int rc = ReserveBranchElements(st.branch, p.nodePlus, p.nodeMinus)) return rc;
        for (std::size_t j = 1; j < st.controls.size(); ++j) {
            const PolyControlState& ctrl = st.controls[j];
            int rc = 0;
            switch (form) {
            case kPolyCurrentOfVoltage:
                rc = ReserveTransconductanceElements(ctrl.first, ctrl.second, p.nodePlus, p.nodeMinus);
                break;
            case kPolyCurrentOfCurrent:
                if (!(rc = ReserveMatrixElement(p.nodePlus, ctrl.first))) rc = ReserveMatrixElement(p.nodeMinus, ctrl.first);
                break;
            case kPolyVoltageOfVoltage:
                if (!(rc = ReserveMatrixElement(st.branch, ctrl.first))) rc = ReserveMatrixElement(st.branch, ctrl.second);
                break;
            default:
                rc = ReserveMatrixElement(st.branch, ctrl.first);
                break;
            }
            if (rc) return rc;
        }
        EndDeviceReservations(st.stamps);
    }
    return 0;
}

int LoadPolySources()
{
    AnalogSolverState& s = AnalogSolver();
    std::vector<PolyStamps>& table = PolySourceEntries();
    std::size_t i = 0;
    for (PolySourceDevice& p : ListRecords<PolySourceDevice>(DeviceList(kPolySourceList))) {
        if (i >= table.size()) break;
        PolyStamps& st = table[i++];
        const int form = p.componentType;
        const std::size_t n = st.controls.size();
        int check = 0;
        // Every control is evaluated before the polynomial, since the value and each derivative
        // read all control values.
        for (std::size_t j = 1; j < n; ++j) st.controls[j].x = PolyControlValue(st.controls[j], check);
        const double f = PolyValue(p, st, 0);
        // A flagged control, or any predictor iteration, is counted as not converged without
        // comparing values.
        if (check || s.iterationMode == kModePredictor)
            ++s.nonConvergedCount;
        else if (CurrentOutput(form))
            CountPolyCurrentNonConverged(f, st.value);
        else
            CheckValueConverged(f, st.value);
        // Kept for the next iteration's convergence check.
        st.value = f;

        StampCursor c(st.stamps);
        if (!CurrentOutput(form)) {
            // The four fixed entries tie a voltage output's branch to its two nodes.
            c.Add(1.0);
            c.Add(-1.0);
            c.Add(1.0);
            c.Add(-1.0);
        }
        // Newton linearization: rhs = f − Σ d·x. For example, f 17, d 14 and x 2 give −11.
        double rhs = f;
        for (std::size_t j = 1; j < n; ++j) {
            PolyControlState& ctrl = st.controls[j];
            const double d = PolyValue(p, st, static_cast<int>(j));
            ctrl.derivative = d;
            rhs -= d * ctrl.x;
            switch (form) {
            case kPolyCurrentOfVoltage:
                c.Add(d);
                c.Add(-d);
                c.Add(-d);
                c.Add(d);
                break;
            case kPolyCurrentOfCurrent:
                c.Add(d);
                c.Add(-d);
                break;
            case kPolyVoltageOfVoltage:
                c.Add(-d);
                c.Add(d);
                break;
            default:
                c.Add(-d);
                break;
            }
        }
        c.Finish();
        if (CurrentOutput(form)) {
            RhsEntry(p.nodePlus) -= rhs;
            RhsEntry(p.nodeMinus) += rhs;
        } else {
            // The branch row's right-hand side is assigned, not accumulated; current outputs add
            // into their two node rows instead.
            RhsEntry(st.branch) = rhs;
        }
    }
    return 0;
}

}  // namespace kq5
