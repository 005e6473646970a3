/*
 * Runs a compiled expression as a stack machine. Push instructions put a value on a shared stack
 * of cells: a constant, a number read through an address, an outside name, a noise figure or a
 * random number. Apply instructions replace their `index` top cells with one result. Stateful
 * functions (PH, GD, DEL, SUM, SDT, DDT, AVG, RMS) keep their history in the state-cell
 * instructions pushed right before them. UpdateExpressionStates seeds those cells at the start of
 * a run and moves current into previous after each point. AddExpressionStepInstants runs an
 * expression in a collecting mode to find where STP arguments cross zero and where IMPULSE pulses
 * sit.
 */
#include "core/expr_evaluator.h"

#include <cfenv>
#include <cmath>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/analysis_state.h"
#include "core/engineering_numbers.h"
#include "core/expr_functions.h"
#include "core/expr_math_errors.h"
#include "core/expr_state_cells.h"
#include "core/expr_symbols.h"
#include "core/device_record_fields.h"
#include "core/digital_logic_tables.h"
#include "core/digital_node_states.h"

namespace kq5 {

namespace {

// One stack slot: the value, whether it is a digital state word, and the state-cell instruction it
// came from.
struct Cell {
    std::int32_t digital = 0;  // 1 for a digital state word
    // For a digital cell the real part holds the state word, strength bits and all.
    Complex v;
    // Set only for kOpStateCell pushes, so a stateful function can write its history back through
    // CellValue.
    ExpressionInstruction* stateCell = nullptr;
};

// One instance is shared by all top-level evaluations; an evaluation started while another is
// running gets a fresh one in Evaluate.
struct EvaluatorState {
    std::vector<Cell> stack;
    std::vector<double> scratch;  // TABLE pairs, kept between calls
    bool running = false;         // an evaluation is using the stack
    // Set by FixRandomValue: while true, RND yields randomValue / 32767 instead of calling
    // std::rand.
    bool randomFixed = false;
    int randomValue = 0;
};

EvaluatorState& EvaluatorStateNow()
{
    // Function-local static, built on first use, so the stack allocated in Evaluate stays
    // allocated until FreeEvaluationStack.
    static EvaluatorState state;
    return state;
}

// kInitStates seeds state cells instead of using their history; kCollectSteps also records STP and
// IMPULSE arguments into a StepCollection.
enum class Mode { kNormal, kInitStates, kCollectSteps };

// What an evaluation in the collecting mode gathers: the argument of every STP, and the
// start, peak and end of every IMPULSE pulse, in the order the functions are met.
struct StepCollection {
    std::vector<double> stepArguments;
    std::vector<double> impulseInstants;
};

// Used for the imaginary part of the Laplace variable s, 2*pi*f.
constexpr double kTwoPi = 6.283185307179586;
// ContinuedPhase tries offsets of up to 57600 degrees, i.e. 320 half turns, in each direction.
constexpr double kPhaseTurnLimit = 57600.0;
// RND masks std::rand to 15 bits, 0..32767, so dividing by this gives a value in [0, 1].
constexpr double kMaxRandom = 32767.0;

bool IsEvaluatorSpectralOpcode(int op)
{
    // The spectral opcodes form one contiguous range from kOpHarm to kOpThd.
    return op >= kOpHarm && op <= kOpThd;
}

std::int32_t RoundToInt32(double x)
{
    return DoubleToIntClamped(std::round(x));
}

// The state index a digital operand reads as in the logic tables: X when its strength is 0.
int LogicIndex(const Cell& c)
{
    const auto word = static_cast<std::uint16_t>(RoundToInt32(c.v.real()));
    // Strength bits of zero make the operand X whatever its index bits say.
    if ((word & kStrengthMask) == 0) return kStateX;
    return word & kStateIndexMask;
}

char StateLetter(const Cell& c)
{
    return DigitalStateChar(static_cast<std::uint16_t>(RoundToInt32(c.v.real())));
}

Complex Digital(int stateIndex)
{
    // Full strength is ORed in, so LogicIndex reads the result back as the same state index.
    return {static_cast<double>(stateIndex | kFullStrength), 0.0};
}

Complex Real(double x)
{
    return {x, 0.0};
}

Complex Truth(bool b)
{
    return {b ? 1.0 : 0.0, 0.0};
}

// The output noise of the current AC point: the root of the sum of the squared weighted
// differences of the generators' node phasors.
double OutputNoise()
{
    const AnalysisState& a = Analysis();
    const auto& x = a.solution.complex;
    auto at = [&](int node) {
        // Node 0 and indices outside the solution read as zero, so a source tied to ground
        // contributes only its other node.
        return node > 0 && node < static_cast<int>(x.size()) ? x[node] : Complex(0.0, 0.0);
    };
    double sum = 0.0;
    for (const NoiseSource& s : a.noise.sources) {
        double d = s.weight * std::abs(at(s.nodeA) - at(s.nodeB));
        sum += d * d;
    }
    // A zero total gives kTinyMagnitude instead of 0.
    return sum > 0.0 ? std::sqrt(sum) : kTinyMagnitude;
}

double InputNoise()
{
    const AnalysisState& a = Analysis();
    const auto& x = a.solution.complex;
    const auto& e = a.noise.savedExcitation;
    Complex transfer;
    // The transfer is the dot product of the solution and the saved excitation from index 1 on;
    // index 0 is skipped.
    for (std::size_t i = 1; i < x.size() && i < e.size(); ++i) transfer += x[i] * e[i];
    double gain = std::abs(transfer);
    // A zero gain is replaced by 1e-30 so the division stays finite.
    if (gain == 0.0) gain = 1e-30;
    return OutputNoise() / gain;
}

// The phase of z in degrees, continued from the previous point's phase when asked: an
// offset of a multiple of 180 degrees brings it closest to the previous phase once the two
// differ by more than 90 degrees.
double ContinuedPhase(const Complex& z, double previous, bool continuation)
{
    double phase = ExprPhaseDegrees(z);
    // Within 90 degrees, or without continuation, the raw phase is kept. Example: previous 170,
    // phase -175: offset +180 gives 5 (distance 165), +360 gives 185 (distance 15), +540 gives 365
    // (distance 195), so 185 is returned.
    if (!continuation || std::abs(phase - previous) <= 90.0) return phase;
    double best = 0.0, bestDistance = 1e30;
    for (double m = 180.0; m <= kPhaseTurnLimit; m += 180.0) {
        for (double offset : {m, -m}) {
            double d = std::abs(phase + offset - previous);
            // Strict less-than keeps the first offset found on a tie, i.e. the smaller magnitude
            // and the positive sign.
            if (d < bestDistance) {
                bestDistance = d;
                best = offset;
            }
        }
    }
    return phase + best;
}

// Binds the evaluator state's stack and scratch by reference; sp_ starts at 0, so each Machine
// runs on an empty stack.
class Machine {
public:
    Machine(EvaluatorState& state, const EvaluationInputs& inputs, Mode mode, StepCollection* steps,
            SpectralWorkRecord* spectral)
        : cells_(state.stack), scratch_(state.scratch), in_(inputs), mode_(mode), steps_(steps), spectral_(spectral)
    {
    }

    // Runs the list; the pending error word says whether it failed.
    void Run(const LinkedList& list)
    {
        for (auto& ins : ListRecords<ExpressionInstruction>(list)) {
            current_ = &ins;
            if (ins.pushFlag)
                Push(ins);
            else
                Apply(ins);
            // The first failing instruction ends the run; later instructions are not executed.
            if (MathErrors().pendingError) return;
        }
    }

    // An empty stack reads as 0, so an empty instruction list evaluates to 0.
    Complex Top() const { return sp_ > 0 ? cells_[sp_ - 1].v : Complex(0.0, 0.0); }

private:
    void Fail() { SetPendingMathError(kEvalFailed); }

    void PushValue(const Complex& v, bool digital = false, ExpressionInstruction* cell = nullptr)
    {
        // A full stack fails the run instead of growing, and the value is dropped.
        if (sp_ >= static_cast<int>(cells_.size())) {
            Fail();
            return;
        }
        cells_[sp_++] = Cell{digital ? 1 : 0, v, cell};
    }

    void Push(ExpressionInstruction& ins)
    {
        const AnalysisVariables& vars = Analysis().variables;
        switch (ins.opcode) {
        case kOpDigitalLiteral: PushValue(Digital(ins.index), true); break;
        // The state word is pushed as a number but flagged digital, so logic operators use the
        // logic tables on it.
        case kOpDigitalWord: PushValue(Real(ins.stateAddress ? *ins.stateAddress : 0), true); break;
        case kOpReadDouble:
        case kOpImport: PushValue(Real(ins.realAddress ? *ins.realAddress : 0.0)); break;
        case kOpReadFloat: PushValue(Real(ins.floatAddress ? *ins.floatAddress : 0.0)); break;
        case kOpReadComplex: PushValue(ins.complexAddress ? *ins.complexAddress : Complex(0.0, 0.0)); break;
        case kOpConstant: PushValue(ins.value); break;
        case kOpNop: break;
        // Keeps a pointer to the instruction itself so the function after it can store its new
        // history in that instruction's value.
        case kOpStateCell: PushValue(ins.value, false, &ins); break;
        case kOpCoreB:
        case kOpCoreH:
            PushValue(Real(ins.realAddress ? *ins.realAddress / kCoreFieldScale : 0.0));
            break;
        case kOpS:
            // Outside a transient analysis the real part of s is 0, leaving j*2*pi*f.
            PushValue({Analysis().analysisKind == kAnalysisTransient ? vars.laplaceSigma : 0.0,
                       kTwoPi * vars.frequency});
            break;
        case kOpOnoise: PushValue(Real(OutputNoise())); break;
        case kOpInoise: PushValue(Real(InputNoise())); break;
        case kOpRnd: {
            EvaluatorState& s = EvaluatorStateNow();
            // Example: r = 16384 pushes 16384 / 32767, about 0.50002.
            int r = s.randomFixed ? s.randomValue : (std::rand() & 0x7FFF);
            PushValue(Real(r / kMaxRandom));
            break;
        }
        case kOpJ: PushValue({0.0, 1.0}); break;
        case kOpOutsideName:
        case kOpOutsideLogicPin:
            // A logic pin is pushed flagged digital; a plain outside name is not.
            if (ins.index >= 0 && ins.index < static_cast<int>(in_.outsideValues.size()))
                PushValue(in_.outsideValues[ins.index], ins.opcode == kOpOutsideLogicPin);
            else
                Fail();
            break;
        // Any opcode without a push meaning fails the run here.
        default: Fail(); break;  // delay numbers, unbound device quantities, digital tests
        }
    }

    // The value kept in a state-cell argument.
    Complex& CellValue(int at)
    {
        // Static so a reference can still be returned when the cell came from no state
        // instruction; Fail has already stopped the run, so the value is discarded.
        static Complex scratch;
        ExpressionInstruction* cell = cells_[at].stateCell;
        if (!cell) {
            Fail();
            return scratch = Complex(0.0, 0.0);
        }
        return cell->value;
    }

    void StoreSpectral(int first, int n)
    {
        if (!spectral_) return;
        // Points are stored in pages of kSpectralPagePoints: point p lands on page p /
        // kSpectralPagePoints at slot p % kSpectralPagePoints.
        const int point = spectral_->pointIndex;
        const std::size_t page = static_cast<std::size_t>(point / kSpectralPagePoints);
        try {
            // Every buffer up to bufferCount is created, and every buffer is grown to hold this
            // page, before anything is written.
            while (spectral_->buffers.size() < static_cast<std::size_t>(spectral_->bufferCount))
                spectral_->buffers.emplace_back();
            for (auto& level : spectral_->buffers)
                while (level.size() <= page) level.push_back(std::make_unique<SpectralPage>());
        } catch (const std::bad_alloc&) {
            // An allocation failure becomes pending error 15002, which ends the run.
            SetPendingMathError(15002);
            return;
        }
        // The buffer index is the absolute stack level of the operand, so each nesting depth of a
        // spectral function fills its own buffer; levels at or past bufferCount are not stored.
        for (int level = first; level < first + n && level < spectral_->bufferCount; ++level) {
            const Complex& v = cells_[level].v;
            spectral_->buffers[level][page]->points[point % kSpectralPagePoints] = {
                static_cast<float>(ClampToFloatRange(v.real())), static_cast<float>(ClampToFloatRange(v.imag()))};
        }
    }

    void Apply(const ExpressionInstruction& ins)
    {
        const int op = ins.opcode;
        const int n = ins.index;
        // The operand count comes from the instruction; asking for more operands than the stack
        // holds fails the run.
        if (n < 0 || n > sp_) {
            Fail();
            return;
        }
        const int base = sp_ - n;
        // Operands are recorded for the spectral pass before Compute sees them.
        if (IsEvaluatorSpectralOpcode(op)) StoreSpectral(base, n);
        Complex result;
        bool digital = false;
        // On failure the operands are left in place; the pending error stops Run anyway.
        if (!Compute(op, base, n, result, digital)) return;
        // The n operands are replaced by one result; with n == 0 the result is simply pushed on
        // top.
        sp_ = base;
        PushValue(result, digital);
    }

    double RealArg(int base, int i) const { return cells_[base + i].v.real(); }
    const Complex& Arg(int base, int i) const { return cells_[base + i].v; }

    bool Compute(int op, int base, int n, Complex& r, bool& digital)
    {
        const Complex& a = Arg(base, 0);
        // Only performance functions may take no operands; every other opcode needs at least one.
        if (n == 0 && !(op >= kOpFirstPerformance && op <= kOpLastPerformance)) {
            Fail();
            return false;
        }
        // One-operand functions use only the first operand and ignore any extra ones.
        switch (op) {
        case kOpRe: r = Real(a.real()); return true;
        case kOpIm: r = Real(a.imag()); return true;
        case kOpMag:
        case kOpAbs: r = Real(ExprMagnitude(a)); return true;
        case kOpDb: r = Real(ExprDecibels(a)); return true;
        case kOpSgn: r = Real(ExprSign(a.real())); return true;
        case kOpSin: r = Real(ExprSin(a.real())); return true;
        case kOpCos: r = Real(ExprCos(a.real())); return true;
        case kOpTan: r = Real(ExprTan(a.real())); return true;
        case kOpLn: r = ExprLog(a, false); return true;
        case kOpLog: r = ExprLog(a, true); return true;
        case kOpExp: r = ExprExp(a); return true;
        case kOpSqrt: r = ExprSqrt(a); return true;
        case kOpAtn: r = ExprAtan(a); return true;
        case kOpAtanh: r = ExprAtanh(a); return true;
        case kOpAcosh: r = ExprAcosh(a); return true;
        case kOpAsinh: r = ExprAsinh(a); return true;
        case kOpAcos: r = ExprAcos(a); return true;
        case kOpAsin: r = ExprAsin(a); return true;
        case kOpCosh: r = ExprCosh(a); return true;
        case kOpSinh: r = ExprSinh(a); return true;
        case kOpTanh: r = ExprTanh(a); return true;
        case kOpCoth: r = ExprCoth(a); return true;
        case kOpJ0: r = Real(ExprBesselJ(0, a.real())); return true;
        case kOpJ1: r = Real(ExprBesselJ(1, a.real())); return true;
        case kOpY0: r = Real(ExprBesselY(0, a.real())); return true;
        case kOpY1: r = Real(ExprBesselY(1, a.real())); return true;
        case kOpJn: r = Real(ExprBesselJ(a.real(), RealArg(base, 1))); return true;
        case kOpYn: r = Real(ExprBesselY(a.real(), RealArg(base, 1))); return true;
        case kOpFact: r = Real(ExprFactorial(a.real())); return true;
        case kOpNegate: r = ExprNegate(a); return true;
        case kOpStp:
            if (mode_ == Mode::kCollectSteps) steps_->stepArguments.push_back(a.real());
            r = Real(ExprStep(a.real()));
            return true;
        case kOpImpulse:
            if (mode_ == Mode::kCollectSteps) {
                double w = ExprImpulseWidth(a.real());
                steps_->impulseInstants.insert(steps_->impulseInstants.end(), {0.0, 0.5 * w, w});
            }
            r = Real(ExprImpulse(Analysis().variables.time, a.real()));
            return true;
        case kOpNot: r = Truth(a.real() == 0.0 && a.imag() == 0.0); return true;
        case kOpBitNot:
        case kOpStateInvert:
            // A digital operand is inverted through the logic table. Otherwise STATE_INVERT gives
            // the truth of a == 0, while the bitwise NOT complements the rounded integer: ~5 is
            // -6.
            if (cells_[base].digital) {
                r = Digital(LogicInvert(LogicIndex(cells_[base])));
                digital = true;
            } else if (op == kOpStateInvert) {
                r = Truth(a.real() == 0.0);
            } else {
                r = Real(~RoundToInt32(a.real()));
            }
            return true;
        default: break;
        }
        // Two-operand opcodes are matched only when at least two operands are present; with one
        // they fall through to ComputeMore and fail there.
        if (n >= 2) {
            const Complex& b = Arg(base, 1);
            switch (op) {
            case kOpAdd: r = a + b; return true;
            case kOpSubtract: r = a - b; return true;
            case kOpMultiply: r = ExprMultiply(a, b); return true;
            case kOpDivide: r = ExprDivide(a, b); return true;
            case kOpSafeDivide: r = ExprSafeDivide(a, b); return true;
            case kOpPow:
            case kOpPwr: r = ExprPower(a, b); return true;
            case kOpPwrs: r = Real(ExprSignedPower(a.real(), b.real())); return true;
            case kOpDiv: r = Real(ExprDivTruncated(a.real(), b.real())); return true;
            case kOpMod: r = Real(ExprModulo(a.real(), b.real())); return true;
            case kOpAtan2: r = Real(std::atan2(a.real(), b.real())); return true;
            case kOpMin: r = Real(std::min(a.real(), b.real())); return true;
            case kOpMax: r = Real(std::max(a.real(), b.real())); return true;
            case kOpBitAnd:
            case kOpBitXor:
            case kOpBitOr: BitOperation(op, base, r, digital); return true;
            case kOpLess:
            case kOpGreater:
            case kOpGreaterEqual:
            case kOpLessEqual:
            case kOpEqual:
            case kOpNotEqual:
            case kOpAnd:
            case kOpOr:
            case kOpXor:
            case kOpNand:
            case kOpNor: r = Logic(op, base); return true;
            case kOpDifa: {
                double tol = n >= 3 ? RealArg(base, 2) : 0.0;
                // With no third operand the tolerance is 0, so any difference at all gives true.
                r = Truth(std::abs(a - b) > tol);
                return true;
            }
            case kOpDifd: {
                const Cell& ca = cells_[base];
                const Cell& cb = cells_[base + 1];
                // Z on either side counts as the same, so only two differing non-Z letters give
                // state 1.
                bool same = StateLetter(ca) == StateLetter(cb) || StateLetter(ca) == 'Z' || StateLetter(cb) == 'Z';
                r = Digital(same ? kState0 : kState1);
                digital = true;
                return true;
            }
            default: break;
            }
        }
        return ComputeMore(op, base, n, r, digital);
    }

    bool ComputeMore(int op, int base, int n, Complex& r, bool& digital)
    {
        const Complex& a = Arg(base, 0);
        switch (op) {
        case kOpIf:
            if (n < 3) break;
            // Only the real part of the condition is tested.
            r = a.real() != 0.0 ? Arg(base, 1) : Arg(base, 2);
            return true;
        case kOpLimit: {
            if (n < 3) break;
            double lo = RealArg(base, 1), hi = RealArg(base, 2);
            // Reversed bounds are swapped: LIMIT(5, 3, 1) clamps to [1, 3] and gives 3.
            if (hi < lo) std::swap(lo, hi);
            r = Real(std::clamp(a.real(), lo, hi));
            return true;
        }
        case kOpTable: {
            std::vector<double>& pairs = scratch_;
            pairs.clear();
            // The table pairs are the operands after the first and before the last; the last
            // operand is not passed to ExprTable.
            for (int i = 1; i + 1 < n; ++i) pairs.push_back(RealArg(base, i));
            r = Real(ExprTable(a.real(), pairs));
            return true;
        }
        case kOpBus: {
            long long value = 0;
            // Every operand but the last is one bit, the first the most significant. A bit is 0
            // only for a state-0 word with nonzero strength, so X, Z and 1 all give 1. Example: 0,
            // 1, 0 then the last operand gives binary 010, which is 2.
            for (int i = 0; i + 1 < n; ++i) {
                const auto word = static_cast<std::uint16_t>(RoundToInt32(RealArg(base, i)));
                const bool zero = (word & kStrengthMask) != 0 && (word & kStateIndexMask) == kState0;
                value = (value << 1) | (zero ? 0 : 1);
            }
            r = Real(static_cast<double>(value));
            return true;
        }
        case kOpPh:
        case kOpSpectralPh:
            return Phase(base, n, r, false);
        case kOpGd: return Phase(base, n, r, true);
        case kOpDel:
        case kOpSpectralDel: return Delta(base, n, r);
        case kOpSum:
        case kOpSpectralSum:
        case kOpSdt:
        case kOpDdt: return Running(op, base, n, r);
        case kOpAvg:
        case kOpRms:
        case kOpSpectralAvg:
        case kOpSpectralRms: return Mean(op == kOpRms || op == kOpSpectralRms, base, n, r);
        default: break;
        }
        if (IsEvaluatorSpectralOpcode(op)) {
            // The whole-curve work happens in the pass after the run; per point the operand
            // passes through.
            r = a;
            digital = cells_[base].digital != 0;
            return true;
        }
        // Any opcode still unmatched, and not a performance function, fails the run.
        if (op >= kOpFirstPerformance && op <= kOpLastPerformance) return Performance(op, base, n, r);
        Fail();
        return false;
    }

    void BitOperation(int op, int base, Complex& r, bool& digital)
    {
        const Cell& ca = cells_[base];
        const Cell& cb = cells_[base + 1];
        // Only when both operands are digital are the logic tables used; a digital word mixed with
        // a number takes part as its raw integer word.
        if (ca.digital && cb.digital) {
            int x = LogicIndex(ca), y = LogicIndex(cb);
            int s = op == kOpBitAnd ? LogicAnd(x, y) : (op == kOpBitOr ? LogicOr(x, y) : LogicXor(x, y));
            r = Digital(s);
            digital = true;
            return;
        }
        std::int32_t x = RoundToInt32(ca.v.real()), y = RoundToInt32(cb.v.real());
        r = Real(op == kOpBitAnd ? (x & y) : (op == kOpBitOr ? (x | y) : (x ^ y)));
    }

    Complex Logic(int op, int base) const
    {
        const Cell& ca = cells_[base];
        const Cell& cb = cells_[base + 1];
        // Two digital operands compare by state letter for = and <>; all other comparisons, and
        // mixed operands, go through ReduceToReals.
        if (ca.digital && cb.digital && (op == kOpEqual || op == kOpNotEqual))
            return Truth((StateLetter(ca) == StateLetter(cb)) == (op == kOpEqual));
        double x, y;
        ReduceToReals(ca.v, cb.v, x, y);
        switch (op) {
        case kOpLess: return Truth(x < y);
        case kOpGreater: return Truth(x > y);
        case kOpGreaterEqual: return Truth(x >= y);
        case kOpLessEqual: return Truth(x <= y);
        case kOpEqual: return Truth(x == y);
        case kOpNotEqual: return Truth(x != y);
        case kOpAnd: return Truth(x != 0.0 && y != 0.0);
        case kOpOr: return Truth(x != 0.0 || y != 0.0);
        case kOpXor: return Truth((x != 0.0) != (y != 0.0));
        case kOpNand: return Truth(!(x != 0.0 && y != 0.0));
        default: return Truth(!(x != 0.0 || y != 0.0));  // NOR
        }
    }

    // PH (x, current, previous) and GD (x, current, previous). The cells keep the phase in
    // the real part and, for GD, the frequency of that phase in the imaginary part.
    bool Phase(int base, int n, Complex& r, bool groupDelay)
    {
        // The function needs its operand plus kPhaseCells state cells below it.
        if (n < 1 + kPhaseCells) {
            Fail();
            return false;
        }
        Complex& current = CellValue(base + 1);
        Complex& previous = CellValue(base + 2);
        // The phase continues from the previous accepted point's phase, not from the last
        // evaluation, because previous is updated only by UpdateExpressionStates.
        const double phase = ContinuedPhase(Arg(base, 0), previous.real(),
                                            (in_.options & kEvalPhaseContinuation) != 0);
        const double f = Analysis().variables.frequency;
        if (groupDelay) {
            const double df = f - previous.imag();
            // Group delay is minus the phase change, converted through kDegreesPerRadian and
            // kInverseTwoPi, over the frequency step; with no step it gives kTinyMagnitude.
            r = Real(df == 0.0 ? kTinyMagnitude
                               : -((phase - previous.real()) / kDegreesPerRadian * kInverseTwoPi) / df);
        } else {
            r = Real(phase);
        }
        current = {phase, groupDelay ? f : 0.0};
        // Initialising overwrites both cells, so the first real point compares against this seed.
        if (mode_ == Mode::kInitStates) current = previous = {1.0, groupDelay ? f : 0.0};
        return true;
    }

    // DEL (y, current, previous).
    bool Delta(int base, int n, Complex& r)
    {
        if (n < 1 + kDelCells) {
            Fail();
            return false;
        }
        Complex& current = CellValue(base + 1);
        Complex& previous = CellValue(base + 2);
        const Complex y = Arg(base, 0);
        // The change is measured against the previous accepted point, and the current value is
        // kept for UpdateExpressionStates to move into previous.
        r = y - previous;
        current = y;
        if (mode_ == Mode::kInitStates) current = previous = Real(1.0);
        return true;
    }

    // SUM and SDT: the trapezoidal running integral of y over x; DDT: the derivative of y
    // over x from the previous point. Cells: y, x, value, then their previous copies.
    bool Running(int op, int base, int n, Complex& r)
    {
        if (n < 2 + kRunningCells) {
            Fail();
            return false;
        }
        const Complex y = Arg(base, 0);
        const double x = RealArg(base, 1);
        Complex* c[kRunningCells];
        for (int i = 0; i < kRunningCells; ++i) c[i] = &CellValue(base + 2 + i);
        // Initialising sets current and previous to the same y and x and the value to 0, so the
        // first step integrates nothing.
        if (mode_ == Mode::kInitStates) {
            *c[0] = *c[3] = y;
            *c[1] = *c[4] = Real(x);
            *c[2] = *c[5] = Real(0.0);
            r = Real(0.0);
            return true;
        }
        const Complex yPrev = *c[3];
        const double xPrev = c[4]->real();
        if (op == kOpDdt) {
            // Two points at the same x repeat the last accepted value instead of dividing by zero.
            r = x == xPrev ? *c[5] : (y - yPrev) / (x - xPrev);
        } else {
            // Trapezoid step: previous value 0, (x, y) from (0, 2) to (1, 4) adds 1 * 6 / 2,
            // giving 3.
            r = *c[5] + (x - xPrev) * (y + yPrev) * 0.5;
        }
        *c[0] = y;
        *c[1] = Real(x);
        *c[2] = r;
        return true;
    }

    // AVG and RMS over the analysis axis, weighted from the axis start on. Cells: value,
    // previous value, previous x.
    bool Mean(bool rms, int base, int n, Complex& r)
    {
        if (n < 1 + kMeanCells) {
            Fail();
            return false;
        }
        Complex& current = CellValue(base + 1);
        Complex& previous = CellValue(base + 2);
        Complex& previousX = CellValue(base + 3);
        const AxisRecord axis = CurrentAxis();
        if (mode_ == Mode::kInitStates) {
            current = previous = Real(0.0);
            previousX = Real(axis.current);
            r = Real(0.0);
            return true;
        }
        const Complex y = Arg(base, 0);
        const double x = axis.current, x0 = axis.start, xp = previousX.real();
        // At the start of the axis there is no span to weight, so the mean is 0.
        if (x == x0) {
            r = Real(0.0);
        } else if (rms) {
            const double prev = std::abs(previous);
            // A repeated x keeps the previous magnitude.
            if (x == xp) {
                r = Real(prev);
            } else {
                const double m = std::norm(y);
                // The mean of |y|^2 is weighted like AVG; max with 0 keeps rounding from giving a
                // negative root argument.
                r = Real(std::sqrt(std::max(0.0, (prev * prev * (xp - x0) + (x - xp) * m) / (x - x0))));
            }
        } else {
            // Weighted update: x0 = 0, previous mean 2 at xp = 1, then y = 5 at x = 3 gives (2*1 +
            // 2*5) / 3 = 4.
            r = (previous * (xp - x0) + (x - xp) * y) / (x - x0);
        }
        current = r;
        return true;
    }

    bool Performance(int op, int base, int n, Complex& r)
    {
        const ExpressionInstruction* ins = current_;
        // A performance function needs a callback and a sub-expression on its instruction; without
        // them the run fails.
        if (!in_.performance || !*in_.performance || !ins || !ins->subExpression) {
            Fail();
            return false;
        }
        // The measurement may evaluate expressions of its own: its arguments live here.
        std::array<double, 8> args{};
        // At most 8 operands are passed to the measurement; any beyond that are dropped.
        const int count = std::min(n, static_cast<int>(args.size()));
        for (int i = 0; i < count; ++i) args[i] = RealArg(base, i);
        double value = 0.0;
        // The measurement is selected by its offset from kOpFirstPerformance; a nonzero return
        // becomes the pending error.
        if (int code = (*in_.performance)(*ins->subExpression, op - kOpFirstPerformance,
                                          std::span<const double>(args.data(), count), value)) {
            SetPendingMathError(code);
            return false;
        }
        r = Real(value);
        return true;
    }

    std::vector<Cell>& cells_;
    std::vector<double>& scratch_;
    // Index of the next free cell; the cells below it are live.
    int sp_ = 0;
    const EvaluationInputs& in_;
    Mode mode_;
    StepCollection* steps_;
    SpectralWorkRecord* spectral_;
    const ExpressionInstruction* current_ = nullptr;  // performance functions read their curve here
};

int Evaluate(CompiledExpression& expression, Complex& result, const EvaluationInputs& inputs, Mode mode,
             StepCollection* steps)
{
    // The error from any earlier call is cleared so that ReportMathError sees only this run's
    // faults.
    MathErrors().pendingError = 0;
    const LinkedList& list = expression.instructions;
    // A lone variable (every curve's T, V(node), D(node)) is read without arithmetic, so it
    // needs no guard of the floating-point status: at every point of a run this is most calls.
    if (mode == Mode::kNormal && list.count == 1) {
        const auto* only = static_cast<const ExpressionInstruction*>(list.head);
        if (only->opcode == kOpReadDouble) {
            result = Real(only->realAddress ? *only->realAddress : 0.0);
            return 0;
        }
        if (only->opcode == kOpDigitalWord) {
            result = Real(only->stateAddress ? *only->stateAddress : 0);
            return 0;
        }
    }
    // The evaluation answers for the faults of its own arithmetic only: what the solver or a
    // device raised before it is put aside and given back afterwards, untouched.
    FloatingPointStatusScope ownFaults;
    EvaluatorState& shared = EvaluatorStateNow();
    // An evaluation started from inside another (a performance measurement that evaluates
    // its curve) gets a stack of its own, so the outer one's values stay intact.
    std::unique_ptr<EvaluatorState> nested;
    try {
        if (shared.running) nested = std::make_unique<EvaluatorState>();
        EvaluatorState& s = nested ? *nested : shared;
        // The stack is sized once to kEvaluationStackCells and kept; FreeEvaluationStack empties
        // it, so the next call allocates it again.
        if (s.stack.empty()) s.stack.resize(kEvaluationStackCells);
    } catch (const std::bad_alloc&) {
        result = Real(1.0);
        // Without memory for a stack the result is 1 and 15002 is returned.
        return 15002;
    }
    EvaluatorState& s = nested ? *nested : shared;
    // Spectral operands are stored only in normal mode, so seeding and step collection leave the
    // buffers alone.
    Machine machine(s, inputs, mode, steps, mode == Mode::kNormal ? expression.spectral : nullptr);
    AnalysisVariables& v = Analysis().variables;
    const double now = v.time;
    // For an expression that depends on STP or IMPULSE, the whole run sees the time moved left by
    // switchingLeftShift; the true time is put back afterwards.
    const bool fromLeft = mode == Mode::kNormal && v.switchingLeftShift > 0.0 &&
                          (expression.dependencies & (kDependsStep | kDependsImpulse));
    if (fromLeft) v.time = now - v.switchingLeftShift;
    // Marks the stack as busy so a measurement that evaluates during this run gets its own stack.
    s.running = true;
    machine.Run(list);
    s.running = false;
    if (fromLeft) v.time = now;
    // The spectral point index advances after every normal evaluation, failed ones included.
    if (expression.spectral && mode == Mode::kNormal) ++expression.spectral->pointIndex;
    const int code = ReportMathError();
    if (code != 0) {
        // A failed evaluation always yields 1 together with the error code.
        result = Real(1.0);
        return code;
    }
    result = machine.Top();
    return 0;
}

}  // namespace

int EvaluateExpression(CompiledExpression& expression, std::complex<double>& result, std::uint32_t options)
{
    // Default inputs carry no outside values and no performance callback, so outside names and
    // performance functions fail under this overload.
    EvaluationInputs inputs;
    inputs.options = options;
    return Evaluate(expression, result, inputs, Mode::kNormal, nullptr);
}

int EvaluateExpression(CompiledExpression& expression, std::complex<double>& result, const EvaluationInputs& inputs)
{
    return Evaluate(expression, result, inputs, Mode::kNormal, nullptr);
}

}  // namespace kq5

namespace kq5 {

AxisRecord CurrentAxis()
{
    const AnalysisState& a = Analysis();
    const AnalysisVariables& v = a.variables;
    switch (a.analysisKind) {
    // Each analysis reports its sweep start and present position; any other analysis gives a
    // default AxisRecord.
    case kAnalysisTransient: return {v.tmin, v.time};
    case kAnalysisAc: return {v.fmin, v.frequency};
    case kAnalysisDc: return {v.dcStart, v.dcValue};
    default: return {};
    }
}

void UpdateExpressionStates(CompiledExpression& expression, bool runStart, std::uint32_t options)
{
    if (runStart) {
        // One evaluation in the initialising mode seeds every cell from the arguments of its
        // function, nested functions included. Its value and any error are of no use.
        EvaluationInputs inputs;
        inputs.options = options;
        Complex ignored;
        // The caller's pending error is saved and restored around the seeding run, so seeding
        // neither reports nor clears it.
        const int pending = MathErrors().pendingError;
        FloatingPointStatusScope keepStatus;
        Evaluate(expression, ignored, inputs, Mode::kInitStates, nullptr);
        MathErrors().pendingError = pending;
        return;
    }
    // The cells of a function are the instructions right before it.
    std::vector<ExpressionInstruction*> run;
    const double x = CurrentAxis().current;
    // State cells are gathered until the next other instruction; if that instruction is a function
    // needing k cells, the last k gathered are its cells.
    for (auto& ins : ListRecords<ExpressionInstruction>(expression.instructions)) {
        if (ins.opcode == kOpStateCell) {
            run.push_back(&ins);
            continue;
        }
        // A push instruction takes no cells, even if its opcode matches a stateful function.
        const int k = ins.pushFlag ? 0 : StateCellCount(ins.opcode);
        if (k > 0 && static_cast<int>(run.size()) >= k) {
            ExpressionInstruction** c = run.data() + run.size() - k;
            if (k == kRunningCells) {
                // Running functions copy y, x and the value into their three previous cells.
                for (int i = 0; i < 3; ++i) c[i + 3]->value = c[i]->value;
            } else {
                c[1]->value = c[0]->value;
                // The other functions copy current into previous, and AVG and RMS also record the
                // present axis position as the previous x.
                if (k == kMeanCells) c[2]->value = Real(x);
            }
        }
        // Cleared after every non-cell instruction, so cells count only for the function directly
        // after them.
        run.clear();
    }
}

namespace {

StepCollection CollectSteps(CompiledExpression& expression, double time)
{
    StepCollection steps;
    // The analysis time is set to the instant of interest for the run and restored afterwards,
    // along with the pending error and floating-point status.
    double& now = Analysis().variables.time;
    const double kept = now;
    now = time;
    EvaluationInputs inputs;
    Complex ignored;
    {
        FloatingPointStatusScope keepStatus;
        const int pending = MathErrors().pendingError;
        Evaluate(expression, ignored, inputs, Mode::kCollectSteps, &steps);
        MathErrors().pendingError = pending;
    }
    now = kept;
    return steps;
}

}  // namespace

void AddExpressionStepInstants(std::span<CompiledExpression* const> expressions, double from, double to,
                               std::vector<double>& instants)
{
    for (CompiledExpression* e : expressions) {
        // Expressions without STP or IMPULSE are skipped without being evaluated.
        if (!e || !(e->dependencies & (kDependsStep | kDependsImpulse))) continue;
        const StepCollection first = CollectSteps(*e, from);
        const StepCollection last = CollectSteps(*e, to);
        // Impulse instants come only from the evaluation at the start of the interval.
        instants.insert(instants.end(), first.impulseInstants.begin(), first.impulseInstants.end());
        // STP arguments are paired by order, so differing counts at both ends skip the steps; the
        // impulse instants stay added.
        if (first.stepArguments.size() != last.stepArguments.size()) continue;
        // An argument that moves with the time crosses zero where the line through its values
        // at both ends does, whichever way it runs (T-1m, 1m-T, 2*T-1m); one that stands still
        // switches at no time of its own.
        for (std::size_t i = 0; i < first.stepArguments.size(); ++i) {
            const double a = first.stepArguments[i], b = last.stepArguments[i];
            if (!(a != b) || !std::isfinite(a) || !std::isfinite(b)) continue;
            // Linear crossing: argument T-1m from 0 to 2m gives a = -1m and b = 1m, so t = 0 + 1m
            // * 2m / 2m = 1m. Any finite t is added, even one outside [from, to].
            const double t = from - a * (to - from) / (b - a);
            if (std::isfinite(t)) instants.push_back(t);
        }
    }
}

void ResetDeviceHistory()
{
    ClearDeviceHistoryFields();
}

void FixRandomValue(int value)
{
    // Until ReleaseRandomValue, every RND reads value / 32767.
    EvaluatorStateNow().randomFixed = true;
    EvaluatorStateNow().randomValue = value;
}

void ReleaseRandomValue()
{
    EvaluatorStateNow().randomFixed = false;
}

void FreeEvaluationStack()
{
    // Swapping with an empty vector releases the stack's memory, not just its size.
    std::vector<Cell>().swap(EvaluatorStateNow().stack);
}

}  // namespace kq5
