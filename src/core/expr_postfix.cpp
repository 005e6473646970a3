// The compiler's passes after the scan: validation of the infix sequence, the spectral mix
// check, postfix conversion, the digital comparison check and constant folding.
#include <algorithm>
#include <new>

#include "core/expr_compiler_internal.h"
#include "core/expr_functions.h"
#include "core/expr_math_errors.h"
#include "core/expr_state_cells.h"
#include "core/message_reporter.h"

namespace kq5 {

namespace {


// Bounds both the number of open bracket levels in CheckSpectralMix and the size of the operator
// stack in ToPostfix.
constexpr int kMaxNesting = 199;

// Only NOT and bit-NOT are prefix operators by themselves. Validate turns a minus found where an
// operand is expected into negation.
bool IsPrefixOpcode(int op)
{
    return op == kOpNot || op == kOpBitNot;
}

bool IsSpectralOpcode(int op)
{
    // Relies on the whole-curve function opcodes being numbered in one range from kOpHarm to
    // kOpThd.
    return op >= kOpHarm && op <= kOpThd;
}

bool IsConstant(const WorkEntry& e)
{
    // Only kOpConstant entries fold. A kOpDelayNumber made later, or any operand that reads an
    // address, is left alone.
    return e.type == WorkType::kOperand && e.opcode == kOpConstant;
}

bool IsComparison(const WorkEntry& e)
{
    // Only == and != count, so a digital operand before any other operator fails
    // CheckDigitalComparisons.
    return e.type == WorkType::kOperator && (e.opcode == kOpEqual || e.opcode == kOpNotEqual);
}

// Returns 0 for a function with no whole-curve form, and FinishCall then keeps its ordinary
// opcode.
int SpectralVariant(int op)
{
    switch (op) {
    case kOpRe: return kOpSpectralRe;
    case kOpIm: return kOpSpectralIm;
    case kOpMag: return kOpSpectralMag;
    case kOpPh: return kOpSpectralPh;
    case kOpSum: return kOpSpectralSum;
    case kOpDel: return kOpSpectralDel;
    case kOpRms: return kOpSpectralRms;
    case kOpAvg: return kOpSpectralAvg;
    default: return 0;
    }
}

bool IsPerformanceOpcode(int op)
{
    // Depends on the performance opcodes being numbered in one range. For these functions the
    // curve is carried as an operand, so FinishCall counts one argument fewer.
    return op >= kOpFirstPerformance && op <= kOpLastPerformance;
}

// Only the type and opcode are set. Callers fill in the value or address the operand carries.
WorkEntry Operand(std::uint16_t opcode)
{
    WorkEntry e;
    e.type = WorkType::kOperand;
    e.opcode = opcode;
    return e;
}

WorkEntry Control(std::uint16_t opcode, int pops)
{
    WorkEntry e;
    e.type = WorkType::kFunction;
    e.opcode = opcode;
    e.bindingClass = kClassFunction;
    e.argCount = pops;
    // argCount is the number of stack entries the control pops. CASE uses 4 for each conditional
    // result and 3 for the default.
    return e;
}

// Each pass reads or rewrites out_, the postfix sequence that ToPostfix builds. spectralSums_
// carries the count of whole-curve SUMs from FinishCall to SizeSpectralBuffers.
class Converter {
public:
    explicit Converter(ConversionContext& context) : cx_(context), req_(*context.request) {}

    int Run(std::vector<WorkEntry>& infix)
    {
        // The passes run in a fixed order and the first nonzero code stops compilation. The stack
        // depth is checked before folding, so it counts the unfolded sequence.
        if (int rc = Validate(infix)) return rc;
        if (int rc = CheckSpectralMix(infix)) return rc;
        if (int rc = ToPostfix(infix)) return rc;
        if (int rc = CheckStackDepth()) return rc;
        if (int rc = CheckDigitalComparisons()) return rc;
        if (int rc = FoldConstants()) return rc;
        if (int rc = SizeSpectralBuffers()) return rc;
        return BuildList();
    }

private:
    int Error(int id, std::string_view first = {}) { return ReportExpressionError(req_, id, first); }

    int Validate(std::vector<WorkEntry>& in)
    {
        // expect is true wherever an operand may start: at the beginning, after an operator and
        // after a comma. A function leaves it true so that its bracket can follow.
        bool expect = true;
        int depth = 0;
        for (WorkEntry& e : in) {
            switch (e.type) {
            case WorkType::kOperand:
                if (!expect) return Error(kMsgOperatorExpected, req_.text);
                expect = false;
                break;
            case WorkType::kFunction:
                if (!expect) return Error(kMsgOperatorExpected, req_.text);
                break;
            case WorkType::kOpen:
                if (!expect) return Error(kMsgOperatorExpected, req_.text);
                ++depth;
                break;
            case WorkType::kClose:
                if (expect) return Error(kMsgOperandExpected, req_.text);
                // Checked after decrementing, so "a)" fails here while "(a" fails at the end.
                if (--depth < 0) return Error(kMsgUnexpectedParen, req_.text);
                break;
            case WorkType::kSeparator:
                if (expect) return Error(kMsgOperandExpected, req_.text);
                expect = true;
                break;
            case WorkType::kOperator:
                if (expect) {
                    // A minus where an operand is expected becomes unary negation. For example, in
                    // 2*-x the minus after * is a negation.
                    if (e.opcode == kOpSubtract) {
                        e.opcode = kOpNegate;
                        e.bindingClass = kClassUnary;
                    } else if (!IsPrefixOpcode(e.opcode)) {
                        return Error(kMsgOperandExpected, req_.text);
                    }
                    e.prefix = true;
                    e.argCount = 1;
                } else {
                    // A prefix operator after a complete operand, as in a ~b, is refused.
                    if (IsPrefixOpcode(e.opcode)) return Error(kMsgOperatorExpected, req_.text);
                    expect = true;
                }
                break;
            }
        }
        // A sequence ending in an operator or comma, such as "a+", still expects an operand.
        if (expect) return Error(kMsgOperandExpected, req_.text);
        if (depth != 0) return Error(kMsgMissingParen, req_.text);
        return 0;
    }

    // Whole-curve functions and point values cannot be mixed within one bracket level. The second
    // argument of THD (its fundamental frequency) and of a whole-curve SUM (the variable it runs
    // along) is a plain value beside the curve.
    int CheckSpectralMix(const std::vector<WorkEntry>& in)
    {
        // spectral and ordinary record what has been seen at this level. plainSecond marks a
        // bracket opened right after THD or SUM, and inSecond turns on at its first comma and
        // stays on for the rest of the bracket.
        struct Level {
            bool spectral = false;
            bool ordinary = false;
            bool plainSecond = false;
            bool inSecond = false;
        };
        std::vector<Level> levels(1);
        for (std::size_t i = 0; i < in.size(); ++i) {
            const WorkEntry& e = in[i];
            if (e.type == WorkType::kOpen) {
                levels.emplace_back();
                // The function entry comes before its bracket, so a whole-curve function marks the
                // outer level, while its arguments are checked at the new inner level.
                levels.back().plainSecond = i > 0 && in[i - 1].type == WorkType::kFunction &&
                                            (in[i - 1].opcode == kOpThd || in[i - 1].opcode == kOpSum);
                if (static_cast<int>(levels.size()) > kMaxNesting) return Error(kMsgNestingTooDeep);
                continue;
            }
            if (e.type == WorkType::kClose) {
                // Validate has already balanced the brackets, so the outermost level is never
                // removed.
                levels.pop_back();
                continue;
            }
            if (e.type == WorkType::kSeparator && levels.back().plainSecond) levels.back().inSecond = true;
            if (e.type == WorkType::kFunction && IsSpectralOpcode(e.opcode)) levels.back().spectral = true;
            if (e.type == WorkType::kOperand && !levels.back().inSecond) levels.back().ordinary = true;
            // For example, HARM(x)+2 fails: HARM and 2 share the outer level, while x sits alone
            // inside HARM's bracket.
            if (levels.back().spectral && levels.back().ordinary) return Error(kMsgSpectralMix);
        }
        return 0;
    }

    struct Call {
        std::size_t entry;        // the function's index in the infix sequence
        std::size_t outputStart;  // where its arguments begin in the output
        // Begins with outputStart and gains the output position at each comma of the call, giving
        // the start of every argument. FinishCase splits the arguments at these positions.
        std::vector<std::size_t> argStarts;
        bool stateful;
    };

    // ops holds infix indices of pending functions, brackets and operators. When a bracket closes,
    // its operators are emitted; if a function is below the bracket, its call is finished. For
    // example, a*b+c becomes a b * c +, because * is popped when + arrives.
    int ToPostfix(std::vector<WorkEntry>& in)
    {
        out_.reserve(in.size() + 16);
        std::vector<std::size_t> ops;
        std::vector<Call> calls;
        int chain = 0, deepest = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            WorkEntry& e = in[i];
            switch (e.type) {
            case WorkType::kOperand: out_.push_back(e); break;
            case WorkType::kFunction: ops.push_back(i); break;
            case WorkType::kOpen:
                ops.push_back(i);
                if (i > 0 && in[i - 1].type == WorkType::kFunction) {
                    const bool stateful = StateCellCount(in[i - 1].opcode) > 0;
                    // chain is the current nesting of calls that have state cells, and deepest is
                    // its maximum.
                    if (stateful) deepest = std::max(deepest, ++chain);
                    calls.push_back({i - 1, out_.size(), {out_.size()}, stateful});
                }
                break;
            case WorkType::kSeparator:
                while (!ops.empty() && in[ops.back()].type != WorkType::kOpen) {
                    out_.push_back(in[ops.back()]);
                    ops.pop_back();
                }
                // The comma belongs to the innermost open call, so that call's next argument
                // starts here.
                if (!calls.empty()) calls.back().argStarts.push_back(out_.size());
                break;
            case WorkType::kClose:
                while (!ops.empty() && in[ops.back()].type != WorkType::kOpen) {
                    out_.push_back(in[ops.back()]);
                    ops.pop_back();
                }
                if (!ops.empty()) ops.pop_back();
                if (!ops.empty() && in[ops.back()].type == WorkType::kFunction) {
                    ops.pop_back();
                    Call call = std::move(calls.back());
                    calls.pop_back();
                    if (call.stateful) --chain;
                    FinishCall(in[call.entry], call);
                }
                break;
            case WorkType::kOperator:
                // A prefix operator stands where an operand is expected: nothing before it is
                // complete, so it pops nothing (a**-b is a**(-b)). Binary operators pop
                // what binds as tight or tighter, so all of them associate to the left.
                if (!e.prefix) {
                    while (!ops.empty()) {
                        const WorkEntry& top = in[ops.back()];
                        // Stops at a bracket, a function or a looser operator. Popping equal
                        // classes makes a-b-c give a b - c -.
                        if (top.type != WorkType::kOperator || top.bindingClass < e.bindingClass) break;
                        out_.push_back(top);
                        ops.pop_back();
                    }
                }
                ops.push_back(i);
                // Checked only when an operator is pushed, since only operators can grow the stack
                // without a matching bracket.
                if (static_cast<int>(ops.size()) > kMaxNesting) return Error(kMsgNestingTooDeep);
                break;
            }
        }
        while (!ops.empty()) {
            out_.push_back(in[ops.back()]);
            ops.pop_back();
        }
        // For example, one stateful call nested inside another gives 3. An expression with no
        // stateful call gets 0.
        cx_.target->stateDepth = deepest ? static_cast<std::uint32_t>(deepest + 1) : 0;
        return 0;
    }

    bool OutputHasSpectral(std::size_t from) const
    {
        // Scans everything emitted since the call began, so a whole-curve function nested at any
        // depth inside the arguments counts.
        for (std::size_t k = from; k < out_.size(); ++k)
            if (out_[k].type == WorkType::kFunction && IsSpectralOpcode(out_[k].opcode)) return true;
        return false;
    }

    // f is a copy, so the opcode and argCount changed here affect only the emitted entry and not
    // the infix sequence.
    void FinishCall(WorkEntry f, const Call& call)
    {
        if (f.opcode == kOpCase) {
            FinishCase(call);
            return;
        }
        int args = f.argCount;
        if (IsPerformanceOpcode(f.opcode)) --args;  // the curve is an operand of the instruction
        // For example, in a spectral compile MAG(HARM(x)) takes the whole-curve MAG. A SUM that
        // changes this way is counted so that it gets its own buffer.
        if (cx_.spectralCompile && OutputHasSpectral(call.outputStart)) {
            if (int variant = SpectralVariant(f.opcode)) {
                if (f.opcode == kOpSum) ++spectralSums_;
                f.opcode = static_cast<std::uint16_t>(variant);
            }
        }
        if (f.opcode == kOpDdt || f.opcode == kOpSdt) {
            WorkEntry time = Operand(kOpReadDouble);
            // DDT and SDT get an extra last argument that reads the current time from the address
            // held in the context.
            time.operand.realAddress = cx_.timeAddress;
            out_.push_back(time);
            ++args;
        }
        if (f.opcode == kOpTable || f.opcode == kOpBus) {
            WorkEntry count = Operand(kOpConstant);
            // TABLE and BUS are followed by their own argument count so that the evaluator knows
            // how many entries to pop. For example, TABLE(x,0,0,10,5) pushes 5 and then has
            // argCount 6.
            count.operand.value = {static_cast<double>(args), 0.0};
            out_.push_back(count);
            ++args;
        }
        for (int k = StateCellCount(f.opcode); k > 0; --k) {
            // Each state cell the function uses is pushed as an operand and counted as one more
            // argument.
            out_.push_back(Operand(kOpStateCell));
            ++args;
        }
        f.argCount = args;
        out_.push_back(f);
    }

    // CASE (condition, value, ..., default): each pair becomes value, condition and a
    // conditional result, so the first true condition gives its value; an unpaired last
    // argument is the default result.
    void FinishCase(const Call& call)
    {
        std::vector<std::vector<WorkEntry>> segments;
        for (std::size_t j = 0; j < call.argStarts.size(); ++j) {
            const std::size_t end = j + 1 < call.argStarts.size() ? call.argStarts[j + 1] : out_.size();
            segments.emplace_back(out_.begin() + call.argStarts[j], out_.begin() + end);
        }
        // The arguments already emitted are removed and emitted again in the new order. The CASE
        // function itself is never emitted.
        out_.resize(call.outputStart);
        std::size_t j = 0;
        // For example, CASE(c1,v1,c2,v2,d) becomes v1 c1 CR v2 c2 CR d R, where CR is the
        // conditional result and R is the default result.
        for (; j + 1 < segments.size(); j += 2) {
            out_.insert(out_.end(), segments[j + 1].begin(), segments[j + 1].end());
            out_.insert(out_.end(), segments[j].begin(), segments[j].end());
            out_.push_back(Control(kOpConditionalResult, 4));
        }
        if (j < segments.size()) {
            out_.insert(out_.end(), segments[j].begin(), segments[j].end());
            out_.push_back(Control(kOpResult, 3));
        }
    }

    int CheckStackDepth()
    {
        int depth = 0, deepest = 0;
        for (const WorkEntry& e : out_) {
            // An operand adds one, and an operator or function pops argCount and pushes one. For
            // example, a b c * + reaches depths 1, 2, 3, 2, 1, giving a deepest value of 3.
            depth += e.type == WorkType::kOperand ? 1 : 1 - e.argCount;
            deepest = std::max(deepest, depth);
        }
        if (deepest > kEvaluationStackCells) return Error(kMsgTooComplex, req_.text);
        return 0;
    }

    // A digital literal or logic pin may only meet one other operand before == or !=; a ~
    // right after such a comparison inverts a state.
    int CheckDigitalComparisons()
    {
        for (std::size_t i = 0; i < out_.size(); ++i) {
            const WorkEntry& e = out_[i];
            if (e.type != WorkType::kOperand || (e.opcode != kOpDigitalLiteral && e.opcode != kOpOutsideLogicPin))
                continue;
            std::size_t compare = i + 1;
            // One operand may come in between, as in pin 'H' ==, where the comparison is two
            // places after the pin. A literal directly before == passes too.
            if (compare < out_.size() && out_[compare].type == WorkType::kOperand) ++compare;
            if (compare >= out_.size() || !IsComparison(out_[compare])) return Error(kMsgInvalidExpression);
            // The opcode is rewritten in place to a state inversion, so the comparison's result is
            // inverted as a state.
            if (compare + 1 < out_.size() && out_[compare + 1].opcode == kOpBitNot &&
                out_[compare + 1].type == WorkType::kOperator)
                out_[compare + 1].opcode = kOpStateInvert;
        }
        return 0;
    }

    // Evaluates every operator whose operands are all constants. The output is compacted in
    // place as a stack in one pass: an operator meets its operands on top of what was kept so
    // far (never more entries than were read), so a chain of any length folds in linear time.
    int FoldConstants()
    {
        // Cleared first so that ReportMathError below reports only faults raised while folding.
        ResetMathErrors();
        std::size_t kept = 0;
        for (std::size_t read = 0; read < out_.size(); ++read) {
            const WorkEntry& e = out_[read];
            // Folding needs a constant at the top of the kept part. For example, -2*3 runs as 2,
            // negation to -2, 3, and then * to -6.
            if (kept >= 1 && IsConstant(out_[kept - 1])) {
                Complex& top = out_[kept - 1].operand.value;
                if (e.type == WorkType::kFunction && e.opcode == kOpSqrt && e.argCount == 1) {
                    top = ExprSqrt(top);
                    // Named by its function in a message about the value.
                    out_[kept - 1].text = e.text;
                    continue;
                }
                if (e.type == WorkType::kOperator && e.opcode == kOpNegate) {
                    top = ExprNegate(top);
                    continue;
                }
                if (e.type == WorkType::kOperator && e.argCount == 2 && kept >= 2 && IsConstant(out_[kept - 2]) &&
                    e.opcode >= kOpMultiply && e.opcode <= kOpSubtract) {
                    Complex& left = out_[kept - 2].operand.value;
                    switch (e.opcode) {
                    case kOpMultiply: left = ExprMultiply(left, top); break;
                    case kOpDivide: left = ExprDivide(left, top); break;
                    case kOpAdd: left = left + top; break;
                    default: left = left - top; break;
                    }
                    // The right operand is dropped, and the left operand now holds the result.
                    --kept;
                    continue;
                }
            }
            // Once something has folded, kept falls behind read, and later entries move down to
            // close the gap.
            if (kept != read) out_[kept] = std::move(out_[read]);
            ++kept;
        }
        out_.resize(kept);
        if (int code = ReportMathError()) return ReportExpressionError(req_, code);
        return DelayArgumentsAsDelayNumbers();
    }

    // A DELAY argument folded into a constant (SQRT of a number) is a delay number like the
    // numbers written there. Its value must be a real time: the root of a negative number
    // is refused as a function a delay cannot use.
    int DelayArgumentsAsDelayNumbers()
    {
        // The scan starts at 3 so that three entries always come before a DELAY.
        for (std::size_t i = 3; i < out_.size(); ++i) {
            if (out_[i].type != WorkType::kFunction || out_[i].opcode != kOpDelay) continue;
            // Three operands before it are its three arguments, each alone.
            bool single = true;
            // Three operands right before the DELAY mean each argument is a single entry. A
            // computed argument would contain an operator or function, and then no argument is
            // retagged.
            for (std::size_t k = i - 3; k < i; ++k) single = single && out_[k].type == WorkType::kOperand;
            if (!single) continue;
            for (std::size_t k = i - 3; k < i; ++k) {
                WorkEntry& a = out_[k];
                if (!IsConstant(a)) continue;
                // For example, SQRT(-4) folds to (0, 2) and is refused as a delay argument.
                if (a.operand.value.imag() != 0.0) return ReportExpressionError(req_, kMsgCantUseHere, a.text, req_.text);
                a.opcode = kOpDelayNumber;
            }
        }
        return 0;
    }

    int SizeSpectralBuffers()
    {
        if (!cx_.spectralCompile) return 0;
        // One buffer is always present, plus one for each whole-curve SUM and one for each CMUL,
        // CS, CC, THD and COH function.
        int count = 1 + spectralSums_;
        for (const WorkEntry& e : out_)
            if (e.type == WorkType::kFunction &&
                (e.opcode == kOpCmul || e.opcode == kOpCs || e.opcode == kOpCc || e.opcode == kOpThd || e.opcode == kOpCoh))
                ++count;
        SpectralWorkRecord& s = *req_.spectral;
        s.bufferCount = count;
        s.pointIndex = 0;
        s.buffers.clear();
        // The buffers from any earlier compile are discarded, and the point index starts again at
        // 0.
        s.buffers.resize(static_cast<std::size_t>(count));
        cx_.target->spectral = &s;
        return 0;
    }

    int BuildList()
    {
        CompiledExpression& t = *cx_.target;
        for (const WorkEntry& e : out_) {
            // Each postfix entry becomes one instruction in order. A failed append stops the build
            // with an out-of-memory error.
            auto* ins = ListAppendAs<ExpressionInstruction>(t.instructions, 0);
            if (!ins) return ReportExpressionError(req_, kMsgInsufficientMemory);
            ins->opcode = e.opcode;
            const bool push = e.type == WorkType::kOperand;
            ins->pushFlag = push ? 1 : 0;
            ins->value = e.operand.value;
            ins->realAddress = e.operand.realAddress;
            ins->floatAddress = e.operand.floatAddress;
            ins->complexAddress = e.operand.complexAddress;
            ins->stateAddress = e.operand.stateAddress;
            // index holds the operand's own index for operands and the pop count for operators and
            // functions.
            ins->index = push ? e.operand.index : e.argCount;
            ins->subExpression = e.operand.subExpression;
        }
        return 0;
    }

    ConversionContext& cx_;
    ExpressionRequest& req_;
    std::vector<WorkEntry> out_;
    int spectralSums_ = 0;
};

}  // namespace

int ConvertToInstructions(ConversionContext& context, std::vector<WorkEntry>& infix)
{
    // A new Converter for each call, so out_ and spectralSums_ start empty.
    Converter converter(context);
    return converter.Run(infix);
}

}  // namespace kq5
