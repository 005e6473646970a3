/*
 * Turns a compiled expression's instruction list into a flat program of digital codes and runs
 * such programs for digital primitives. ConvertToDigitalCode copies one code per instruction.
 * ResolveDelayConstants then turns the seconds held in each code's value into operands: integers,
 * CHANGED windows in ticks, and runs of three delay numbers completed as min, typ and max.
 * EvalDigitalExpression runs a program on a 64-bit stack against the instance's pin states,
 * pin-change records and the old and new states of a transition. FirstUnrunnableDigitalCode checks
 * stack depth without running anything, and EvalDigitalLogic combines three-bit states through the
 * logic tables.
 */
#include "core/expr_digital.h"

#include <cmath>
#include <limits>
#include <new>

#include "core/expr_symbols.h"
#include "core/digital_logic_tables.h"

namespace kq5 {

namespace {

// Returned by the evaluators when a code finds too few stack entries or is not one they know.
constexpr std::int32_t kNotExecutable = 15055;

std::int32_t RoundClamped(double x)
{
    if (std::isnan(x)) return 0;
    const double r = std::round(x);
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Time units of a delay in seconds, its whole length however long the run; an unusable time
// unit gives no delay.
DigitalDelay ToTimeUnits(double seconds, double unit)
{
    // The negated comparisons also catch NaN, so a NaN time or unit gives 0 ticks as well; 1e-9 s
    // at a 1e-12 unit passes 1000 to DelayTicks.
    if (!(seconds > 0.0) || !(unit > 0.0)) return 0;
    return DelayTicks(seconds / unit, true);
}

// A scale factor divides only when it is usable; otherwise the value stands as it is.
double DivideByScale(double value, double scale)
{
    return scale > 0.0 && std::isfinite(scale) ? value / scale : value;
}

// The states come through SettleTransition; only codes accepted by IsTransitionCode reach here, so
// the default is TRN_$Z.
bool Matches(int code, int oldState, int newState)
{
    switch (code) {
    case kOpTrnLH: return oldState == kState0 && newState == kState1;
    case kOpTrnLZ: return oldState == kState0 && newState == kStateZ;
    case kOpTrnLAny: return oldState == kState0;
    case kOpTrnHL: return oldState == kState1 && newState == kState0;
    case kOpTrnHZ: return oldState == kState1 && newState == kStateZ;
    case kOpTrnHAny: return oldState == kState1;
    case kOpTrnZL: return oldState == kStateZ && newState == kState0;
    case kOpTrnZH: return oldState == kStateZ && newState == kState1;
    case kOpTrnZAny: return oldState == kStateZ;
    case kOpTrnAnyL: return newState == kState0;
    case kOpTrnAnyH: return newState == kState1;
    default: return newState == kStateZ;  // TRN_$Z
    }
}

// Exactly the twelve transition codes that Matches decides; any other code is not a transition
// test.
bool IsTransitionCode(int code)
{
    switch (code) {
    case kOpTrnLH:
    case kOpTrnLZ:
    case kOpTrnLAny:
    case kOpTrnHL:
    case kOpTrnHZ:
    case kOpTrnHAny:
    case kOpTrnZL:
    case kOpTrnZH:
    case kOpTrnZAny:
    case kOpTrnAnyL:
    case kOpTrnAnyH:
    case kOpTrnAnyZ: return true;
    default: return false;
    }
}

// In a strength program a word with no strength bits reads as Z whatever its state index says;
// otherwise only the state-index bits count.
int StateOf(std::uint16_t word, int programKind)
{
    if (programKind == kDigitalProgramKindStrength && (word & kStrengthMask) == 0) return kStateZ;
    return word & kStateIndexMask;
}

// A transition from or to X counts as a full swing against the settled level on the other side.
void SettleTransition(int& oldState, int& newState)
{
    oldState = SettledLevel(oldState);
    newState = SettledLevel(newState);
    // Example: X to 0 becomes 1 to 0 and so matches TRN_HL; 1 to X becomes 1 to 0.
    if (oldState == kStateX && newState == kState0)
        oldState = kState1;
    else if (oldState == kStateX && newState == kState1)
        oldState = kState0;
    else if (oldState == kState0 && newState == kStateX)
        newState = kState1;
    else if (oldState == kState1 && newState == kStateX)
        newState = kState0;
}

}  // namespace

// On an allocation failure 15002 is returned and destination is left as it was, because
// destination is replaced only once every code is built. Opcodes other than constants keep the
// instruction's index as their operand.
int ConvertToDigitalCode(std::vector<DigitalCode>& destination, int& count, const CompiledExpression& expression,
                         std::uint32_t kindMask)
{
    std::vector<DigitalCode> codes;
    try {
        codes.reserve(static_cast<std::size_t>(expression.instructions.count));
    } catch (const std::bad_alloc&) {
        return 15002;
    }
    for (const auto& ins : ListRecords<ExpressionInstruction>(expression.instructions)) {
        DigitalCode c;
        c.code = ins.opcode;
        c.operand = ins.index;
        switch (ins.opcode) {
        case kOpConstant:
            c.code = kOpIntConstant;
            c.value = ins.value.real();
            // In a delay-kinds program the operand stays 0 until ResolveDelayConstants converts
            // the value; otherwise 2.6 becomes 3 now.
            c.operand = kindMask == kDigitalDelayKinds ? 0 : RoundClamped(c.value);
            break;
        case kOpDelayNumber: c.value = ins.value.real(); break;
        default: break;
        }
        codes.push_back(c);
    }
    destination = std::move(codes);
    count = static_cast<int>(destination.size());
    return 0;
}

// A negative argument means that value was not given. With typ 10 ns and scales 0.5 and 1.5 the
// result is 5, 10 and 15 ns. With only min 4 ns, typ is 4/0.5 = 8 and max 12. With min and max
// alone, typ is their mean.
DelaySeconds CompleteMinTypMax(double min, double typ, double max)
{
    const DigitalSimulatorState& d = DigitalSimulator();
    const double mnty = d.minTypScale, tymx = d.typMaxScale;
    const bool hasMin = min >= 0.0, hasTyp = typ >= 0.0, hasMax = max >= 0.0;
    if (hasTyp) {
        if (!hasMin) min = typ * mnty;
        if (!hasMax) max = typ * tymx;
    } else if (hasMin && hasMax) {
        typ = (min + max) * 0.5;
    } else if (hasMin) {
        typ = DivideByScale(min, mnty);
        max = typ * tymx;
    } else {
        typ = DivideByScale(max, tymx);
        min = typ * mnty;
    }
    return {min, typ, max};
}

DelayTriple ResolveMinTypMaxDelay(double min, double typ, double max)
{
    const DelaySeconds s = CompleteMinTypMax(min, typ, max);
    const double unit = DigitalTimeUnit();
    // Each completed value is converted on its own, and a value that is not positive gives 0
    // ticks.
    return {ToTimeUnits(s.min, unit), ToTimeUnits(s.typ, unit), ToTimeUnits(s.max, unit)};
}

// True for an integer constant directly followed by a CHANGED code, which pops it as its window.
bool IsChangedWindow(const std::vector<DigitalCode>& program, std::size_t i)
{
    if (i + 1 >= program.size() || program[i].code != kOpIntConstant) return false;
    const int next = program[i + 1].code;
    return next == kOpChanged || next == kOpChangedLH || next == kOpChangedHL;
}

// Every integer constant's operand is recomputed from its value. Three delay numbers in a row form
// one min, typ, max triple, and i skips the other two. A lone delay number or a pair keeps the
// operand it got at conversion.
void ResolveDelayConstants(std::vector<DigitalCode>& program)
{
    for (std::size_t i = 0; i < program.size(); ++i) {
        DigitalCode& c = program[i];
        if (c.code == kOpIntConstant) {
            // A CHANGED window is a time, in seconds as written, like the delays.
            c.operand = IsChangedWindow(program, i) ? ToTimeUnits(c.value, DigitalTimeUnit()) : RoundClamped(c.value);
        } else if (c.code == kOpDelayNumber && i + 2 < program.size() && program[i + 1].code == kOpDelayNumber &&
                   program[i + 2].code == kOpDelayNumber) {
            DelayTriple t = ResolveMinTypMaxDelay(c.value, program[i + 1].value, program[i + 2].value);
            program[i].operand = t.min;
            program[i + 1].operand = t.typ;
            program[i + 2].operand = t.max;
            i += 2;
        }
    }
}

// An empty program yields 1 with zero delay words. RESULT returns the top three entries at once.
// DELAY only records them, and they stay on the stack. Otherwise the last recorded delay or the
// top value becomes the first word. An empty stack with no delay leaves result untouched.
int EvalDigitalExpression(const DigitalProgramContext& context, std::uint16_t oldState, std::uint16_t newState,
                          DigitalResult& result)
{
    if (context.codes.empty()) {
        result.words = {kState1, 0, 0};
        return 0;
    }
    int before = StateOf(oldState, context.programKind);
    int after = StateOf(newState, context.programKind);
    SettleTransition(before, after);

    const DigitalPrimitiveInstance* inst = context.instance;
    auto pinState = [&](std::int64_t pin) -> std::int64_t {
        // Without an instance, or for a pin outside its table, a pin reads as X.
        return inst && pin >= 0 && pin < static_cast<std::int64_t>(inst->pinStates.size()) ? inst->pinStates[pin] : std::int64_t{kStateX};
    };
    // Entries as wide as a delay: a delay's ticks go through the stack to the result.
    std::vector<std::int64_t> stack;
    // Kept the same length as stack, so CHANGED can tell which pin produced the value beneath its
    // window.
    std::vector<std::int64_t> pinOf;  // the pin whose state a stack entry holds, -1 otherwise
    auto push = [&](std::int64_t v, std::int64_t pin = -1) {
        stack.push_back(v);
        pinOf.push_back(pin);
    };
    auto pop = [&]() {
        std::int64_t v = stack.back();
        stack.pop_back();
        pinOf.pop_back();
        return v;
    };
    // below = 1 skips the top entry, which is the condition of a conditional result.
    auto topThree = [&](std::size_t below) {
        const std::size_t n = stack.size();
        return std::array<std::int64_t, 3>{stack[n - 3 - below], stack[n - 2 - below], stack[n - 1 - below]};
    };
    std::array<std::int64_t, 3> delay{};
    bool delaySet = false;

    for (const DigitalCode& c : context.codes) {
        const int code = c.code;
        if (code == kOpDigitalLiteral || code == kOpIntConstant || code == kOpDelayNumber) {
            push(c.operand);
        } else if (code == kOpOutsideName || code == kOpOutsideLogicPin) {
            push(pinState(c.operand), c.operand);
        } else if (IsTransitionCode(code)) {
            push(Matches(code, before, after) ? 1 : 0);
        } else if (code == kOpBitNot || code == kOpStateInvert) {
            if (stack.empty()) return kNotExecutable;
            const std::int64_t v = pop();
            // STATE inversion gives 1 only for 0; bit NOT flips all 64 bits.
            push(code == kOpBitNot ? ~v : (v == 0 ? 1 : 0));
        } else if (code == kOpEqual || code == kOpNotEqual || code == kOpBitAnd || code == kOpBitXor ||
                   code == kOpBitOr) {
            if (stack.size() < 2) return kNotExecutable;
            const std::int64_t b = pop(), a = pop();
            switch (code) {
            case kOpEqual: push(a == b ? 1 : 0); break;
            case kOpNotEqual: push(a != b ? 1 : 0); break;
            case kOpBitAnd: push(a & b); break;
            case kOpBitXor: push(a ^ b); break;
            default: push(a | b); break;
            }
        } else if (code == kOpChanged || code == kOpChangedLH || code == kOpChangedHL) {
            if (stack.size() < 2) return kNotExecutable;
            // The window is popped first, so pinOf.back() then belongs to the value beneath it.
            const auto window = static_cast<std::uint64_t>(pop());
            const std::int64_t pin = pinOf.back();
            const std::int64_t current = pop();
            auto want = [&](int state) {
                return code == kOpChanged ? state != kStateX : state == (code == kOpChangedLH ? kStateR : kStateF);
            };
            bool changed = false;
            const bool records = inst && pin >= 0 && pin < static_cast<std::int64_t>(inst->pinChanges.size());
            if (window == 0 && records) {
                // A zero window asks whether the pin changes at this very time; the record keeps
                // the transition of its last change (R a rise, F a fall).
                const DigitalPinChange& ch = inst->pinChanges[pin];
                changed = ch.changeTime == ch.currentTime && want(ch.previousState);
            } else if (window == 0) {
                changed = want(current);
            } else if (records) {
                const DigitalPinChange& ch = inst->pinChanges[pin];
                // A nonzero window without a change record for the pin leaves changed false.
                changed = ch.currentTime - ch.changeTime < window && want(ch.previousState);
            }
            push(changed ? 1 : 0);
        } else if (code == kOpDelay) {
            if (stack.size() < 3) return kNotExecutable;
            delay = topThree(0);
            delaySet = true;
        } else if (code == kOpResult) {
            if (stack.size() < 3) return kNotExecutable;
            result.words = topThree(0);
            return 0;
        } else if (code == kOpConditionalResult) {
            // The top entry is the condition and the three beneath are the words. When it is zero,
            // all four are dropped and evaluation goes on.
            if (stack.size() < 4) return kNotExecutable;
            if (stack.back() != 0) {
                result.words = topThree(1);
                return 0;
            }
            for (int k = 0; k < 4; ++k) pop();
        } else {
            return kNotExecutable;
        }
    }
    if (delaySet)
        result.words = delay;
    else if (!stack.empty())
        result.words = {stack.back(), 0, 0};
    return 0;
}

// Tracks only the stack depth. Returns the index of the first code with too few entries, with
// unknown set when the code itself is not recognised, or -1. DELAY and RESULT leave the depth as
// it is; CHANGED takes two entries and puts one back.
int FirstUnrunnableDigitalCode(std::span<const DigitalCode> codes, bool& unknown)
{
    unknown = false;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const int code = codes[i].code;
        std::size_t needs = 0;
        int change = 0;
        if (code == kOpDigitalLiteral || code == kOpIntConstant || code == kOpDelayNumber || code == kOpOutsideName ||
            code == kOpOutsideLogicPin || IsTransitionCode(code)) {
            change = 1;
        } else if (code == kOpBitNot || code == kOpStateInvert) {
            needs = 1;
        } else if (code == kOpEqual || code == kOpNotEqual || code == kOpBitAnd || code == kOpBitXor || code == kOpBitOr ||
                   code == kOpChanged || code == kOpChangedLH || code == kOpChangedHL) {
            needs = 2;
            change = -1;
        } else if (code == kOpDelay || code == kOpResult) {
            needs = 3;
        } else if (code == kOpConditionalResult) {
            // Taken, it ends the program; passed over, its four entries go.
            needs = 4;
            change = -4;
        } else {
            unknown = true;
            return static_cast<int>(i);
        }
        if (depth < needs) return static_cast<int>(i);
        // RESULT ends every run, so codes after it are never checked.
        if (code == kOpResult) return -1;
        depth = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(depth) + change);
    }
    return -1;
}

// Both states are full-strength X, so no real transition is seen. Only the low byte of the first
// word is kept, and on an error resultState is untouched.
int EvalDigitalCondition(const DigitalProgramContext& context, std::uint8_t& resultState)
{
    DigitalResult r;
    const std::uint16_t x = kStateX | kFullStrength;
    const int rc = EvalDigitalExpression(context, x, x, r);
    if (rc == 0) resultState = static_cast<std::uint8_t>(r.words[0] & 0xFF);
    return rc;
}

// Works on three-bit states only: constants and pin words are masked to their low three bits, so 9
// reads as 1. Codes it does not know are skipped, and a short stack or an empty end gives X.
int EvalDigitalLogic(std::span<const DigitalCode> program, std::span<const std::uint16_t> pinStates)
{
    std::vector<std::uint8_t> stack;
    stack.reserve(program.size());
    for (const DigitalCode& c : program) {
        switch (c.code) {
        case kOpDigitalLiteral:
        case kOpIntConstant: stack.push_back(static_cast<std::uint8_t>(c.operand & 0x7)); break;
        case kOpOutsideName:
        case kOpOutsideLogicPin:
            stack.push_back(c.operand >= 0 && c.operand < static_cast<int>(pinStates.size())
                                ? static_cast<std::uint8_t>(pinStates[c.operand] & 0x7)
                                : static_cast<std::uint8_t>(kStateX));
            break;
        case kOpBitNot:
            if (stack.empty()) return kStateX;
            stack.back() = static_cast<std::uint8_t>(LogicInvert(stack.back()));
            break;
        case kOpBitAnd:
        case kOpBitXor:
        case kOpBitOr: {
            if (stack.size() < 2) return kStateX;
            const int b = stack.back();
            stack.pop_back();
            // The left operand stays in its slot and is overwritten with the combined state, so
            // the stack shrinks by one.
            const int a = stack.back();
            stack.back() = static_cast<std::uint8_t>(
                c.code == kOpBitAnd ? LogicAnd(a, b) : (c.code == kOpBitOr ? LogicOr(a, b) : LogicXor(a, b)));
            break;
        }
        default: break;
        }
    }
    return stack.empty() ? static_cast<int>(kStateX) : stack.back();
}

}  // namespace kq5
