// Primitive evaluation: the output states of gates, and-or gates, pull resistors, arrays,
// delay lines and flip-flops from their input states, and the hand-over to scheduling.
#include <algorithm>
#include <array>
#include <new>
#include <typeinfo>

#include "digital/digital_checks.h"
#include "core/analysis_state.h"
#include "core/analysis_state_queue.h"
#include "digital/digital_engine.h"
#include "digital/digital_interfaces.h"
#include "core/digital_logic_tables.h"
#include "digital/digital_programs.h"
#include "document/component_types.h"

namespace kq5 {

namespace {

// The level an input reads as: Z when undriven; '?' and the spare codes read as X.
int InputLevel(const DigitalDeviceTables& d, std::int32_t entry)
{
    const std::uint16_t state = d.current[static_cast<std::size_t>(std::abs(entry))];
    int level = StrengthOf(state) == 0 ? static_cast<int>(kStateZ) : LevelOf(state);
    if (level > kStateZ) level = kStateX;
    if (entry < 0) level = LogicInvert(level == kStateZ ? static_cast<int>(kStateX) : level);
    return level;
}

int PreviousLevel(const DigitalDeviceTables& d, std::int32_t node)
{
    const std::uint16_t state = d.previous[static_cast<std::size_t>(node)];
    int level = StrengthOf(state) == 0 ? static_cast<int>(kStateZ) : LevelOf(state);
    return level > kStateZ ? static_cast<int>(kStateX) : level;
}

bool Changed(const DigitalDeviceTables& d, std::int32_t node)
{
    return node > 0 && d.current[static_cast<std::size_t>(node)] != d.previous[static_cast<std::size_t>(node)];
}

// Over `count` input levels, `level(i)` the i-th.
template <class Level>
int AndReduceOf(int count, Level level)
{
    int result = kState1;
    int firstEdge = -1;
    for (int i = 0; i < count; ++i) {
        const int l = level(i);
        if (l == kStateZ || l == kStateX) {
            result = kStateX;
            continue;
        }
        if (l == kState0) return kState0;
        if (result == kStateX) continue;
        if ((l == kStateR || l == kStateF) && firstEdge < 0) firstEdge = l;
        result = std::min(result, l);
        // Both edges seen: the first one stands.
        if (firstEdge >= 0 && (result == kStateR || result == kStateF) && l != firstEdge &&
            (l == kStateR || l == kStateF))
            result = firstEdge;
    }
    return result;
}

template <class Level>
int OrReduceOf(int count, Level level)
{
    int result = kState0;
    for (int i = 0; i < count; ++i) {
        const int l = level(i);
        if (l == kStateZ || l == kStateX) {
            result = kStateX;
            continue;
        }
        if (l == kState1) return kState1;
        if (result != kStateX) result = std::max(result, l);
    }
    return result;
}

// The parity of every input by the XOR table: an array row of one connected term is that term
// (X for an unknown or undriven one), of none 0.
template <class Level>
int XorOf(int count, Level level)
{
    int result = kState0;
    for (int i = 0; i < count; ++i) result = LogicXor(result, level(i));
    return result;
}

// Over `count` pin-list entries from `pins`.
int AndReduce(const DigitalDeviceTables& d, const std::int32_t* pins, int count)
{
    return AndReduceOf(count, [&](int i) { return InputLevel(d, pins[i]); });
}

int OrReduce(const DigitalDeviceTables& d, const std::int32_t* pins, int count)
{
    return OrReduceOf(count, [&](int i) { return InputLevel(d, pins[i]); });
}

int XorReduce(const DigitalDeviceTables& d, const std::int32_t* pins, int count)
{
    return XorOf(count, [&](int i) { return InputLevel(d, pins[i]); });
}

// The device's inputs first to last.
const std::int32_t* InputPins(const DigitalDeviceTables& d, int device, int first)
{
    return d.pinList.data() + d.pinStart[static_cast<std::size_t>(device)] + first;
}

int AndReduceRange(const DigitalDeviceTables& d, int device, int first, int last)
{
    return AndReduce(d, InputPins(d, device, first), last - first);
}

int OrReduceRange(const DigitalDeviceTables& d, int device, int first, int last)
{
    return OrReduce(d, InputPins(d, device, first), last - first);
}

int XorReduceRange(const DigitalDeviceTables& d, int device, int first, int last)
{
    return XorReduce(d, InputPins(d, device, first), last - first);
}

// Buffer rule: X when the input is undriven or unknown.
int Passed(int level) { return level == kStateZ || level == kStateX ? static_cast<int>(kStateX) : level; }

std::uint16_t WithStrength(int level, int low, int high)
{
    return MakeDigitalState(level, SettledLevel(level) == kState0 ? low : high);
}

// The level of a BUF, INV, AND, NAND, OR, NOR, XOR or NXOR over its input levels; '?' for
// another code.
template <class Level>
int GateLevelOf(int code, int inputs, Level level)
{
    switch (code) {
    case kComponentBuf: return Passed(level(0));
    case kComponentInv: return LogicInvert(Passed(level(0)));
    case kComponentAnd: return AndReduceOf(inputs, level);
    case kComponentNand: return LogicInvert(AndReduceOf(inputs, level));
    case kComponentOr: return OrReduceOf(inputs, level);
    case kComponentNor: return LogicInvert(OrReduceOf(inputs, level));
    case kComponentXor: return XorOf(inputs, level);
    case kComponentNxor: return LogicInvert(XorOf(inputs, level));
    default: return kStateUnknown;
    }
}

// The levels an input reads as (0 R F 1 X Z) and, in base 6, the place of up to three inputs'
// levels in a gate's part of the truth table.
constexpr int kInputLevels = 6;
constexpr int kTruthPart = kInputLevels * kInputLevels * kInputLevels;
constexpr int kTruthKinds = kComponentNxor - kComponentBuf + 1;

// InputLevel of every state word.
constexpr std::array<std::uint8_t, 512> kInputLevelOfState = [] {
    std::array<std::uint8_t, 512> levels{};
    for (int state = 0; state < 512; ++state) {
        // The bits of StrengthOf and LevelOf.
        int level = (state >> 3 & 63) == 0 ? static_cast<int>(kStateZ) : state & 7;
        levels[static_cast<std::size_t>(state)] = static_cast<std::uint8_t>(level > kStateZ ? kStateX : level);
    }
    return levels;
}();

// GateLevelOf of every kind, input count and input levels, made once: a plain gate's level is
// then one look-up whatever its kind.
std::array<std::uint8_t, static_cast<std::size_t>(kTruthKinds * 3 * kTruthPart)> plainGateTruth{};
bool plainGateTruthFilled = false;

int InputLevelOfState(const DigitalDeviceTables& d, std::int32_t node)
{
    return kInputLevelOfState[d.current[static_cast<std::size_t>(node)] & 511u];
}

// The level of a plain gate: one look-up by its inputs' levels (pins past its inputs name node
// 0, which its part of the table does not read).
[[gnu::always_inline]] inline int PlainGateLevel(const DigitalDeviceTables& d, const DigitalGateCore& core)
{
    const int index = InputLevelOfState(d, core.pins[0]) + kInputLevels * InputLevelOfState(d, core.pins[1]) +
                      kInputLevels * kInputLevels * InputLevelOfState(d, core.pins[2]);
    return plainGateTruth[static_cast<std::size_t>(core.truth + index)];
}

// The combinational primitives: the output level (the second value of a flip-flop is not
// here). Returns 0 or an error id.
int EvalDigitalDevice(DigitalDeviceTables& d, int device, std::uint16_t& result)
{
    const std::size_t dev = static_cast<std::size_t>(device);
    const int p = d.primitive[dev];
    const int cls = d.deviceClass[dev];
    int inputs = DeviceInputCount(d, device);
    int low = d.workLowStrength[dev], high = d.workHighStrength[dev];
    if (cls == kClassTristate) {
        // The enable is the last input; off (anything but 1) drives Z.
        const int enable = InputLevel(d, DeviceInput(d, device, inputs - 1));
        if (enable != kState1) low = high = 0;
        --inputs;
    }
    const int code = p >= kComponentBuf3 && p <= kComponentNxor3 ? p - 20 : p;
    const std::int32_t* pins = InputPins(d, device, 0);
    int level = GateLevelOf(code, inputs, [&](int i) { return InputLevel(d, pins[i]); });
    if (p >= kComponentAo && p <= kComponentOai) {
        const int start = d.pinStart[dev];
        const int size = d.pinList[static_cast<std::size_t>(start + inputs)];
        const int gates = d.pinList[static_cast<std::size_t>(start + inputs + 1)];
        const bool andOr = p == kComponentAo || p == kComponentAo + 2;
        level = andOr ? kState0 : kState1;
        for (int g = 0; g < gates && size > 0; ++g) {
            const int first = g * size, last = std::min(first + size, inputs);
            if (andOr)
                level = LogicOr(level, AndReduceRange(d, device, first, last));
            else
                level = LogicAnd(level, OrReduceRange(d, device, first, last));
        }
        if (p == kComponentAo + 2 || p == kComponentOai) level = LogicInvert(level);
    } else if (p == kComponentPullup) {
        level = kState1;
    } else if (p == kComponentPulldn) {
        level = kState0;
    } else if (p >= kComponentPland && p <= kComponentPlnxorc) {
        const int form = (p - kComponentPland) % 6;  // AND OR XOR NAND NOR NXOR
        if (form == 0 || form == 3) level = AndReduceRange(d, device, 0, inputs);
        if (form == 1 || form == 4) level = OrReduceRange(d, device, 0, inputs);
        if (form == 2 || form == 5) level = XorReduceRange(d, device, 0, inputs);
        if (form >= 3) level = LogicInvert(level);
    } else if (p == kComponentDlyline) {
        const std::uint16_t state = d.current[static_cast<std::size_t>(std::abs(DeviceInput(d, device, 0)))];
        d.evalLow = d.evalHigh = static_cast<std::uint8_t>(StrengthOf(state));
        result = state;
        return 0;
    }
    d.evalLow = static_cast<std::uint8_t>(low);
    d.evalHigh = static_cast<std::uint8_t>(high);
    result = WithStrength(level, low, high);
    return 0;
}

bool ActiveLow(int level) { return level == kState0 || level == kStateF; }

// Data level for the next-state tables: 0, 1 or 2 for anything else.
int Ternary(int level) { return level == kState0 ? 0 : level == kState1 ? 1 : 2; }
int FromTernary(int t) { return t == 0 ? static_cast<int>(kState0) : t == 1 ? static_cast<int>(kState1) : static_cast<int>(kStateX); }

int SrNext(int s, int r, int q)
{
    if (s == 1 && r == 0) return 1;
    if (s == 0 && r == 1) return 0;
    if (s == 1 && r == 1) return 2;
    return q;
}

// S and R tried at 0 and 1 where unknown: kept when every try agrees.
int SrResolved(int s, int r, int q)
{
    int result = -1;
    for (int ss : {0, 1}) {
        if (s != 2 && ss != s) continue;
        for (int rr : {0, 1}) {
            if (r != 2 && rr != r) continue;
            const int next = SrNext(ss, rr, q);
            if (result < 0) result = next;
            else if (result != next) return 2;
        }
    }
    return result < 0 ? 2 : result;
}

// The state an edge-triggered flip-flop takes at its active edge, from the levels its data
// inputs held before the edge (a D that was itself changing gives X) and its present state.
int SampledState(const DigitalDeviceTables& d, bool dff, int data, int second, int q)
{
    if (dff) return data == kStateR || data == kStateF ? static_cast<int>(kStateX) : FromTernary(Ternary(data));
    const int j = Ternary(data), k = Ternary(second);
    return FromTernary(d.jkNextState[static_cast<std::size_t>(9 * j + 3 * k + Ternary(SettledLevel(q)))]);
}

// A preset or clear at X, or at Z as an open pin reads, may be active or not.
bool UnknownControl(int level) { return level == kStateX || level == kStateZ; }

// Both outputs of a flip-flop or latch with its unknown controls taken as inactive.
void EvalFlipFlopOutputs(DigitalDeviceTables& d, int device, int& q, int& qb)
{
    const std::size_t dev = static_cast<std::size_t>(device);
    const int p = d.primitive[dev];
    // The history serves the timing checks only: a flip-flop with none to make keeps none (no
    // copy for a rejected step either). Every clock edge evaluates every flip-flop it reaches:
    // a type compare, not a cast search.
    const bool checked = dev >= d.timingChecked.size() || d.timingChecked[dev] != 0;
    DigitalDeviceRecord* record = checked ? d.record[dev].get() : nullptr;
    auto* ff = record && typeid(*record) == typeid(FlipFlopRecord) ? static_cast<FlipFlopRecord*>(record) : nullptr;
    const std::int32_t preset = DeviceInput(d, device, 0), clear = DeviceInput(d, device, 1);
    const std::int32_t clock = DeviceInput(d, device, 2);
    const int pre = InputLevel(d, preset), clr = InputLevel(d, clear);
    const bool preActive = ActiveLow(pre), clrActive = ActiveLow(clr);
    q = LevelOf(d.outputScheduled[static_cast<std::size_t>(DeviceOutputIndex(d, device, 1))]);
    qb = LevelOf(d.outputScheduled[static_cast<std::size_t>(DeviceOutputIndex(d, device, 2))]);
    d.flipFlopCause = 0;
    if (d.operatingPoint) {
        d.flipFlopCause = 1;
        if (preActive && clrActive) q = qb = kState1;
        else if (preActive) q = kState1, qb = kState0;
        else if (clrActive) q = kState0, qb = kState1;
        return;
    }
    const std::uint32_t now = d.now;
    if (ff && d.undoLog) {
        // The history as it was, for a rejected step to put back.
        try {
            d.flipFlopLog.emplace_back(device, *ff);
        } catch (const std::bad_alloc&) {
        }
    }
    const int clk = InputLevel(d, clock), clkPrev = PreviousLevel(d, clock);
    const bool edgeFlop = p == kComponentJkff || p == kComponentDff;
    const bool falling = p == kComponentJkff;
    // Q as the instant began: the first evaluation of the instant notes it, before any
    // evaluation of it has changed it.
    int qBefore = q;
    if (edgeFlop && dev < d.flipFlopStart.size()) {
        DigitalFlipFlopStart& start = d.flipFlopStart[dev];
        if (start.instant != d.instant || start.time != now)
            start = {d.instant, now, static_cast<std::uint8_t>(q)};
        qBefore = start.q;
    }
    const bool justEdged = falling ? ((clk == kState0 || clk == kStateF) && clkPrev == kState1)
                                   : ((clk == kState1 || clk == kStateR) && clkPrev == kState0);
    // Preset and clear released together leave the state unknown, unless the clock's edge (or
    // a latch's open gate) sets it at that instant.
    const bool sets = edgeFlop ? justEdged : SettledLevel(clk) == kState1;
    if (!sets && !preActive && !clrActive && PreviousLevel(d, preset) == kState0 && PreviousLevel(d, clear) == kState0) {
        q = qb = kStateX;
        d.flipFlopCause = 4;
    }
    if (preActive) {
        q = kState1;
        qb = clrActive ? kState1 : kState0;
        d.flipFlopCause = 2;
        // The pulse's width runs from where it began, not from the last input that changed
        // during it.
        if (ff && Changed(d, preset) && !ActiveLow(PreviousLevel(d, preset))) ff->presetActive = now;
    } else if (Changed(d, preset) && ff) {
        if (ActiveLow(PreviousLevel(d, preset))) CheckFlipFlopTiming(device, kCheckControlWidth, now, ff->presetActive, 6, "PREB");
        ff->presetRelease = now;
        ff->seenPresetRelease = true;
    }
    if (clrActive) {
        if (!preActive) q = kState0;
        qb = kState1;
        d.flipFlopCause = 3;
        if (ff && Changed(d, clear) && !ActiveLow(PreviousLevel(d, clear))) ff->clearActive = now;
    } else if (Changed(d, clear) && ff) {
        if (ActiveLow(PreviousLevel(d, clear))) CheckFlipFlopTiming(device, kCheckControlWidth, now, ff->clearActive, 6, "CLRB");
        ff->clearRelease = now;
        ff->seenClearRelease = true;
    }
    // While a control holds the outputs the clock and the inputs act on nothing and are not
    // checked, but their edges and changes are still noted: a width or setup measured after
    // the release starts from them, not from a change made before the control took hold.
    const bool held = preActive || clrActive;
    const bool released = (pre == kState1 || UnknownControl(pre)) && (clr == kState1 || UnknownControl(clr));
    // An edge the flip-flop met while held sampled nothing: no hold time runs from it.
    auto sampledAt = [&](std::uint32_t edge) {
        return !(ff->seenPresetRelease && ff->presetRelease > edge) && !(ff->seenClearRelease && ff->clearRelease > edge);
    };
    auto edgeForm = [&](int next, int clockLevel) {
        // A change while the clock is still on its edge takes the edge level.
        if (next != qBefore && (clockLevel == kStateR || clockLevel == kStateF)) {
            if (next == kState0) return static_cast<int>(kStateF);
            if (next == kState1) return static_cast<int>(kStateR);
        }
        return next;
    };
    if (edgeFlop) {
        // A JK clock that reaches 0 by way of F (a worst-case delay) completes the edge that F
        // began: the state that F chose settles, it is not taken again from itself.
        const bool activeEdge = Changed(d, clock) &&
                                (falling ? ((clk == kState0 || clk == kStateF) && clkPrev != kState0 && clkPrev != kStateF)
                                         : ((clk == kState1 || clk == kStateR) && clkPrev != kState1));
        const bool edgeSettles = falling && Changed(d, clock) && clk == kState0 && clkPrev == kStateF;
        const bool high = clk == kState1 || clk == kStateR;
        const std::int32_t data = DeviceInput(d, device, 3);
        const std::int32_t second = p == kComponentJkff ? DeviceInput(d, device, 4) : 0;
        // An input that changed at the edge's own instant and was noted before the edge (the
        // flip-flop is evaluated once for each input that changed) held its level for no time:
        // the flip-flop takes the level from before. One that changed earlier is a setup.
        auto inputAtEdge = [&](bool seen, std::uint32_t change, std::int32_t input, const char* name) {
            if (!seen) return;
            if (change == now)
                CheckFlipFlopTiming(device, kCheckHold, now, now, 27, name, now);
            else if (!Changed(d, input))
                CheckFlipFlopTiming(device, kCheckSetup, now, change, 21, name);
        };
        if (activeEdge) {
            if (ff && !held) {
                // The width of the level the clock leaves, the inputs' setup, the controls' release.
                if (high && ff->seenClockFall) CheckFlipFlopTiming(device, kCheckClockLow, now, ff->clockFall, 15, nullptr);
                if (!high && ff->seenClockRise) CheckFlipFlopTiming(device, kCheckClockHigh, now, ff->clockRise, 18, nullptr);
                inputAtEdge(ff->seenData, ff->dataChange, data, p == kComponentDff ? "D" : "J");
                if (second > 0) inputAtEdge(ff->seenSecondData, ff->secondDataChange, second, "K");
                if (ff->seenPresetRelease) CheckFlipFlopTiming(device, kCheckRelease, now, ff->presetRelease, 24, "PREB");
                if (ff->seenClearRelease) CheckFlipFlopTiming(device, kCheckRelease, now, ff->clearRelease, 24, "CLRB");
            }
            if (ff) {
                (high ? ff->clockRise : ff->clockFall) = now;
                (high ? ff->seenClockRise : ff->seenClockFall) = true;
            }
            if (released) {
                const bool dff = p == kComponentDff;
                const int next = SampledState(d, dff, PreviousLevel(d, data), dff ? 0 : PreviousLevel(d, second), qBefore);
                q = edgeForm(next, clk);
                qb = LogicInvert(q);
                d.flipFlopCause = 4;
            }
        } else {
            if (edgeSettles && released && (q == kStateR || q == kStateF)) {
                q = SettledLevel(q);
                qb = LogicInvert(q);
                d.flipFlopCause = 4;
            }
            if (Changed(d, clock) && ff && (high || clk == kState0 || clk == kStateF)) {
                if (!held && high && ff->seenClockFall) CheckFlipFlopTiming(device, kCheckClockLow, now, ff->clockFall, 15, nullptr);
                if (!held && !high && ff->seenClockRise) CheckFlipFlopTiming(device, kCheckClockHigh, now, ff->clockRise, 18, nullptr);
                (high ? ff->clockRise : ff->clockFall) = now;
                (high ? ff->seenClockRise : ff->seenClockFall) = true;
            }
        }
        if (p == kComponentDff && !held && Changed(d, data) && clk == kStateR) {
            const int sq = SettledLevel(q), sd = SettledLevel(InputLevel(d, data));
            if (sq == kState0 && sd == kState1) q = kStateR;
            if (sq == kState1 && sd == kState0) q = kStateF;
            qb = LogicInvert(q);
            d.flipFlopCause = 4;
        }
        if (ff) {
            // Hold: an input that changes soon after the last active edge.
            const std::uint32_t edge = falling ? ff->clockFall : ff->clockRise;
            const bool seenEdge = falling ? ff->seenClockFall : ff->seenClockRise;
            for (std::int32_t input : {data, second}) {
                if (input <= 0 || !Changed(d, input)) continue;
                // An edge at this same instant measures a hold of 0.
                if (!held && seenEdge && sampledAt(edge) && InputLevel(d, input) != kStateX)
                    CheckFlipFlopTiming(device, kCheckHold, now, edge, 27,
                                        input == data ? (p == kComponentDff ? "D" : "J") : "K", edge);
                if (input == data) {
                    ff->dataChange = now;
                    ff->seenData = true;
                } else {
                    ff->secondDataChange = now;
                    ff->seenSecondData = true;
                }
            }
        }
        return;
    }
    // Latches: transparent while the gate is at 1.
    const int gate = SettledLevel(clk);
    if (ff) {
        const std::int32_t data = DeviceInput(d, device, 3);
        const std::int32_t second = p == kComponentSrff ? DeviceInput(d, device, 4) : 0;
        const char* word = p == kComponentSrff ? "S input" : "D input";
        if (Changed(d, clock) && gate == kState0 && SettledLevel(clkPrev) == kState1) {
            // The latch closes: the gate's width and the data's setup.
            if (!held && ff->seenClockRise) CheckFlipFlopTiming(device, kCheckGateWidth, now, ff->clockRise, 21, nullptr);
            if (!held && ff->seenData) CheckFlipFlopTiming(device, kCheckSetup, now, ff->dataChange, 24, word);
            if (!held && ff->seenSecondData) CheckFlipFlopTiming(device, kCheckSetup, now, ff->secondDataChange, 24, "R input");
            ff->clockFall = now;
            ff->seenClockFall = true;
        } else if (Changed(d, clock) && gate == kState1) {
            if (!held && ff->seenPresetRelease) CheckFlipFlopTiming(device, kCheckRelease, now, ff->presetRelease, 27, "PREB");
            if (!held && ff->seenClearRelease) CheckFlipFlopTiming(device, kCheckRelease, now, ff->clearRelease, 27, "CLRB");
            ff->clockRise = now;
            ff->seenClockRise = true;
        }
        for (std::int32_t input : {data, second}) {
            if (input <= 0 || !Changed(d, input)) continue;
            if (!held && ff->seenClockFall && sampledAt(ff->clockFall) && gate == kState0 && InputLevel(d, input) != kStateX)
                CheckFlipFlopTiming(device, kCheckHold, now, ff->clockFall, 30, input == data ? word : "R input",
                                    ff->clockFall);
            (input == data ? ff->dataChange : ff->secondDataChange) = now;
            (input == data ? ff->seenData : ff->seenSecondData) = true;
        }
    }
    if (!released) return;
    int open;
    if (p == kComponentDltch) {
        open = FromTernary(Ternary(SettledLevel(InputLevel(d, DeviceInput(d, device, 3)))));
    } else {
        const int s = Ternary(SettledLevel(InputLevel(d, DeviceInput(d, device, 3))));
        const int r = Ternary(SettledLevel(InputLevel(d, DeviceInput(d, device, 4))));
        open = FromTernary(SrResolved(s, r, Ternary(SettledLevel(q))));
    }
    int next = q;
    if (gate == kState1) next = open;
    else if (gate != kState0) next = open == SettledLevel(q) ? q : static_cast<int>(kStateX);
    // Released from preset and clear together, both outputs stand at 1 though Q need not
    // change: an open latch then drives Qbar from Q as well.
    if (next != q || (gate != kState0 && qb != LogicInvert(next))) {
        q = next;
        qb = LogicInvert(q);
        d.flipFlopCause = Changed(d, clock) ? 4 : 5;
    }
}

// Both outputs of a flip-flop or latch, computed at the evaluation of the first output. An
// unknown preset or clear leaves known only what the outputs are whether it acts or not: a
// flip-flop whose preset is left open does not go on as though it were held high.
void EvalFlipFlopPair(DigitalDeviceTables& d, int device, int& q, int& qb)
{
    EvalFlipFlopOutputs(d, device, q, qb);
    if (d.operatingPoint) return;
    const int pre = InputLevel(d, DeviceInput(d, device, 0)), clr = InputLevel(d, DeviceInput(d, device, 1));
    if ((ActiveLow(pre) || ActiveLow(clr)) && static_cast<std::size_t>(device) < d.flipFlopControlled.size())
        d.flipFlopControlled[static_cast<std::size_t>(device)] = 1;
    const bool preOpen = UnknownControl(pre), clrOpen = UnknownControl(clr);
    if (!preOpen && !clrOpen) return;
    const int oldQ = q, oldQb = qb;
    auto merge = [](int level, int forced) { return SettledLevel(level) == forced ? level : static_cast<int>(kStateX); };
    // Every reading with an unknown control active: the outputs it forces.
    for (const bool preActs : {false, true}) {
        for (const bool clrActs : {false, true}) {
            if ((!preOpen && preActs != ActiveLow(pre)) || (!clrOpen && clrActs != ActiveLow(clr))) continue;
            if (!(preOpen && preActs) && !(clrOpen && clrActs)) continue;
            q = merge(q, preActs ? kState1 : kState0);
            qb = merge(qb, clrActs ? kState1 : kState0);
        }
    }
    if ((q != oldQ || qb != oldQb) && d.flipFlopCause == 0) d.flipFlopCause = preOpen ? 2 : 3;
}

// The inertial rule: a change that contradicts what is pending on the output cancels it.
int ApplyCancellation(DigitalDeviceTables& d, int node, int device, int output, std::uint16_t result, bool several)
{
    const int level = LevelOf(result);
    const std::size_t n = static_cast<std::size_t>(node), o = static_cast<std::size_t>(output);
    const std::uint16_t s = several ? d.outputScheduled[o] : d.scheduled[n];
    // A released output has no level to change: a data change behind a disabled tristate
    // leaves its pending turn-off where it is.
    if (StrengthOf(result) == 0 && StrengthOf(s) == 0) return 0;
    // Disabling takes back a data change still on its way: the output must not drive the
    // stale level after it has been released.
    if (StrengthOf(result) == 0) return CancelPendingEvents(node, device);
    if (level == kStateX) return MarkPendingEventX(node, device);
    const int c = LevelOf(several ? d.outputCurrent[o] : d.current[n]);
    const bool worst = d.delaySelect[static_cast<std::size_t>(device)] == 4;
    const bool glitch = !worst && ((level == kStateF && c != kState1) || (level == kStateR && c != kState0));
    if (c != kStateX) {
        // Driving again before a pending release takes the release back, though the level is
        // the same.
        if (StrengthOf(s) != 0 && SettledLevel(level) == SettledLevel(LevelOf(s)) && !glitch) return 0;
    }
    if (level == c) return CancelToCurrentState(node, device);
    return CancelPendingEvents(node, device);
}

// EvalDeviceOutputs and ScheduleGateOutput for a plain gate in a transient run, left with what
// such a gate can be: one output alone on its node, scheduled with a delay of the selection.
// Inline in the reader loop: nearly every evaluation of a large gate circuit is this.
[[gnu::always_inline]] inline int EvalPlainGate(DigitalDeviceTables& d, std::uint32_t time, int device,
                                               const DigitalGateCore& core)
{
    // What the evaluation reads of the tables is read before it writes any flag: a byte
    // written through the tables would make every later read load its table again.
    const int level = PlainGateLevel(d, core);
    const std::size_t n = static_cast<std::size_t>(core.node), o = static_cast<std::size_t>(core.output);
    std::uint16_t own = d.scheduled[n];
    const bool run = d.runFlag;
    std::uint16_t result = WithStrength(level, core.low, core.high);
    const int sl = LevelOf(own);
    if ((level == kStateR && (sl == kStateF || sl == kStateX || sl == kState1)) ||
        (level == kStateF && (sl == kStateR || sl == kStateX || sl == kState0)))
        result = static_cast<std::uint16_t>((result & kStrengthMask) | kStateX);
    // Half the evaluations of a gate network leave the output where it is scheduled to go:
    // no force, nothing to cancel, nothing more to read.
    if (result == own && run) return 0;
    std::uint16_t pending = d.outputScheduled[o];
    std::uint32_t pendingTime = d.outputTime[o];
    const std::uint32_t now = d.now;
    auto forceFrom = [&result](std::uint16_t scheduled) {
        return !(StrengthOf(result) == 0 && StrengthOf(scheduled) == 0) && result != scheduled;
    };
    // The evaluation flags of the general path (output, strengths, force) are read only by its
    // own scheduling: of them, this path hands on the force, to ScheduleGateCoreChange alone.
    bool force = forceFrom(own);
    if (d.inertialCancellation && run && result != own && pendingTime > now) {
        if (int rc = ApplyCancellation(d, core.node, device, core.output, result, false)) return rc;
        // What the cancellation left pending.
        own = d.scheduled[n];
        pending = d.outputScheduled[o];
        pendingTime = d.outputTime[o];
        force = forceFrom(own);
    }
    if (run && !force) return 0;
    // Already on its way to this state: the change stays where it is.
    if (pending == result && pendingTime > now) return 0;
    const DigitalGateTiming& timing = d.gateTiming[static_cast<std::size_t>(core.timing)];
    const std::uint32_t at = TickAfter(time, timing.change[LevelOf(pending) * 8u + LevelOf(result)]);
    if (at <= now || d.undoLog) {
        d.forceFlag = force;
        return ScheduleGateCoreChange(at, device, core, result);
    }
    // ScheduleGateCoreChange of a change after the present time, left with what a run without
    // a change log does.
    if (!run || (own == result && !force)) return 0;
    const std::uint32_t due = TickAfter(at, timing.load[LevelOf(result)]);
    if (int rc = QueueRunNodeEvent(due, core.low, core.high, core.node, device, result, core.output)) return rc;
    d.scheduled[n] = result;
    d.outputScheduled[o] = result;
    d.outputTime[o] = due;
    return 0;
}

// Whether EvalDeviceOutputs takes the plain gate's own evaluation (outside the operating point
// and path tracing).
inline bool PlainGateEvaluates(const DigitalDeviceTables& d, const DigitalGateCore& core)
{
    return core.primitive != 0 && !d.operatingPoint && !d.pathMode;
}

}  // namespace

namespace {

// An edge-triggered flip-flop without timing checks whose preset and clear stay released, met
// at an evaluation that leaves both outputs where they are scheduled: a clock edge it does
// not take, a taken edge that samples the state it holds, or a data change between edges.
// Nearly every evaluation of a synchronous design is this one. Leaves what the general
// evaluation leaves of its flags and returns true; false sends the evaluation the general way.
[[gnu::always_inline]] inline bool QuietEdgeFlipFlop(DigitalDeviceTables& d, int device, const DigitalFlipFlopCore& f)
{
    const std::size_t dev = static_cast<std::size_t>(device);
    if (f.primitive == 0 || !d.runFlag || dev >= d.timingChecked.size() || d.timingChecked[dev] != 0) return false;
    const std::uint16_t* current = d.current.data();
    const std::uint16_t* previous = d.previous.data();
    auto level = [](std::uint16_t state) { return static_cast<int>(kInputLevelOfState[state & 511u]); };
    const std::uint16_t preset = current[f.preset], clear = current[f.clear];
    if (preset != previous[f.preset] || clear != previous[f.clear] || level(preset) != kState1 || level(clear) != kState1)
        return false;
    const std::uint16_t scheduledQ = d.outputScheduled[static_cast<std::size_t>(f.qOutput)];
    const std::uint16_t scheduledQb = d.outputScheduled[static_cast<std::size_t>(f.qbOutput)];
    const int q = LevelOf(scheduledQ), qb = LevelOf(scheduledQb);
    if ((q != kState0 && q != kState1) || qb != LogicInvert(q)) return false;
    const int clk = level(current[f.clock]), clkPrev = level(previous[f.clock]);
    const bool dff = f.primitive == kComponentDff;
    const bool activeEdge = current[f.clock] != previous[f.clock] &&
                            (dff ? ((clk == kState1 || clk == kStateR) && clkPrev != kState1)
                                 : ((clk == kState0 || clk == kStateF) && clkPrev != kState0 && clkPrev != kStateF));
    int cause = 0;
    if (activeEdge) {
        if (SampledState(d, dff, level(previous[f.data]), level(previous[f.second]), q) != q) return false;
        cause = 4;
    }
    if (dff && clk == kStateR && current[f.data] != previous[f.data]) return false;
    const int low = d.workLowStrength[dev], high = d.workHighStrength[dev];
    const std::uint16_t rq = WithStrength(q, low, high), rqb = WithStrength(qb, low, high);
    if (scheduledQ != rq || scheduledQb != rqb || d.scheduled[static_cast<std::size_t>(f.q)] != rq ||
        d.scheduled[static_cast<std::size_t>(f.qb)] != rqb)
        return false;
    d.flipFlopCause = cause;
    d.evaluatedOutput = 2;
    d.evalLow = static_cast<std::uint8_t>(low);
    d.evalHigh = static_cast<std::uint8_t>(high);
    d.forceFlag = false;
    return true;
}

}  // namespace

void MakeFlipFlopCores(DigitalDeviceTables& d)
{
    d.flipFlopCore.assign(static_cast<std::size_t>(d.deviceCount) + 1, DigitalFlipFlopCore());
    d.flipFlopStart.assign(static_cast<std::size_t>(d.deviceCount) + 1, DigitalFlipFlopStart());
    for (int dev = 1; dev <= d.deviceCount; ++dev) {
        const std::size_t i = static_cast<std::size_t>(dev);
        const int p = d.primitive[i];
        if (d.deviceClass[i] != kClassEdgeFlipFlop || (p != kComponentDff && p != kComponentJkff) ||
            DeviceOutputCount(d, dev) != 2 || DeviceInputCount(d, dev) < (p == kComponentJkff ? 5 : 4))
            continue;
        DigitalFlipFlopCore f;
        f.preset = DeviceInput(d, dev, 0);
        f.clear = DeviceInput(d, dev, 1);
        f.clock = DeviceInput(d, dev, 2);
        f.data = DeviceInput(d, dev, 3);
        f.second = p == kComponentJkff ? DeviceInput(d, dev, 4) : f.data;
        f.q = DeviceOutputNode(d, dev, 1);
        f.qb = DeviceOutputNode(d, dev, 2);
        f.qOutput = DeviceOutputIndex(d, dev, 1);
        f.qbOutput = DeviceOutputIndex(d, dev, 2);
        if (f.preset <= 0 || f.clear <= 0 || f.clock <= 0 || f.data <= 0 || f.second <= 0 || f.q <= 0 || f.qb <= 0)
            continue;
        f.primitive = static_cast<std::int16_t>(p);
        d.flipFlopCore[i] = f;
    }
}

namespace {

// Whether the readers' plain gates take their own evaluation: their records lie in a row beside
// the reader slots, outside the operating point and path tracing. Neither mode changes while
// readers are evaluated; the analog side of an interface node is asked again.
inline bool PlainReaders(const DigitalDeviceTables& d)
{
    return d.readerCore.size() == d.readers.size() && d.gateCore.size() > static_cast<std::size_t>(d.deviceCount) &&
           !d.operatingPoint && !d.pathMode;
}

// Whether the readers' edge flip-flops take their quiet evaluation first (with PlainReaders).
inline bool PlainFlipFlops(const DigitalDeviceTables& d, bool plain)
{
    return plain && d.flipFlopCore.size() > static_cast<std::size_t>(d.deviceCount);
}

// The devices of the reader slots first to last (of a changed node), evaluated.
[[gnu::always_inline]] inline int EvalReaders(DigitalDeviceTables& d, std::uint32_t time, int first, int last, bool plain,
                                              bool flipFlops)
{
    for (int s = first; s < last; ++s) {
        const int device = d.readers[static_cast<std::size_t>(s)];
        if (device <= 0) continue;
        if (plain)
            if (const DigitalGateCore& core = d.readerCore[static_cast<std::size_t>(s)]; core.primitive != 0) {
                if (int rc = EvalPlainGate(d, time, device, core)) return rc;
                continue;
            }
        if (flipFlops && QuietEdgeFlipFlop(d, device, d.flipFlopCore[static_cast<std::size_t>(device)])) continue;
        if (int rc = EvalDeviceOutputs(time, device)) return rc;
    }
    return 0;
}

// The readers of a changed node, after the analog side of an interface node has heard of it.
[[gnu::always_inline]] inline int EvalNodeReaders(DigitalDeviceTables& d, std::uint32_t time, int node, bool& plain,
                                                  bool& flipFlops)
{
    const std::size_t n = static_cast<std::size_t>(node);
    if (d.interfaceMark[n]) [[unlikely]] {
        if (int rc = CheckDtoANode(node)) return rc;
        if (int rc = CheckDacInputs()) return rc;
        plain = PlainReaders(d);
        flipFlops = PlainFlipFlops(d, plain);
    }
    return EvalReaders(d, time, d.readerStart[n], d.readerStart[n + 1], plain, flipFlops);
}

}  // namespace

int EvaluateNodeReaders(std::uint32_t time, int node)
{
    DigitalDeviceTables& d = DigitalSimulator();
    bool plain = PlainReaders(d);
    bool flipFlops = PlainFlipFlops(d, plain);
    return EvalNodeReaders(d, time, node, plain, flipFlops);
}

int PropagateChangedNodes(std::uint32_t time)
{
    DigitalDeviceTables& d = DigitalSimulator();
    bool plain = PlainReaders(d);
    bool flipFlops = PlainFlipFlops(d, plain);
    // The list grows behind the read position while it is walked.
    for (std::size_t i = 0; i < d.changedNodes.size(); ++i) {
        const int node = d.changedNodes[i];
        if (node <= 0) continue;
        if (int rc = EvalNodeReaders(d, time, node, plain, flipFlops)) return rc;
    }
    return 0;
}

int PlainGateTruthStart(int primitive, int inputs)
{
    return ((primitive - kComponentBuf) * 3 + inputs - 1) * kTruthPart;
}

void FillPlainGateTruth()
{
    if (plainGateTruthFilled) return;
    for (int code = kComponentBuf; code <= kComponentNxor; ++code)
        for (int inputs = 1; inputs <= 3; ++inputs)
            for (int index = 0; index < kTruthPart; ++index) {
                const int levels[3] = {index % kInputLevels, index / kInputLevels % kInputLevels,
                                       index / (kInputLevels * kInputLevels)};
                const int level = GateLevelOf(code, inputs, [&](int i) { return levels[i]; });
                plainGateTruth[static_cast<std::size_t>(PlainGateTruthStart(code, inputs) + index)] =
                    static_cast<std::uint8_t>(level);
            }
    plainGateTruthFilled = true;
}

int EvalDeviceOutputs(std::uint32_t time, int device)
{
    DigitalDeviceTables& d = DigitalSimulator();
    const std::size_t dev = static_cast<std::size_t>(device);
    if (dev < d.gateCore.size() && PlainGateEvaluates(d, d.gateCore[dev]))
        return EvalPlainGate(d, time, device, d.gateCore[dev]);
    const int cls = d.deviceClass[dev];
    if (cls == kClassEdgeFlipFlop && !d.operatingPoint && !d.pathMode && dev < d.flipFlopCore.size() &&
        QuietEdgeFlipFlop(d, device, d.flipFlopCore[dev]))
        return 0;
    const int p = d.primitive[dev];
    const int outputs = DeviceOutputCount(d, device);
    int pendingQbar = kStateX;
    for (int k = 1; k <= outputs; ++k) {
        d.evaluatedOutput = k;
        const int node = DeviceOutputNode(d, device, k);
        const int output = DeviceOutputIndex(d, device, k);
        std::uint16_t result = kStateX63;
        if (cls == kClassNone || cls == kClassGate || cls == kClassTristate || cls == kClassDelayLine ||
            cls == kClassProgrammable) {
            if (p == kComponentStim || p == kComponentFstim || p == kComponentDigitalSwitch ||
                p == kComponentDigitalState)
                continue;
            if (p == kComponentLogicExp || p == kComponentPinDly || p == kComponentConstraint) {
                // The program runs once, at the first output; a CONSTRAINT has nothing to drive.
                if (k == 1)
                    if (int rc = RunProgramDevice(d, device)) return rc;
                if (p == kComponentConstraint) return 0;
                result = ProgramOutputState(d, device, k);
            } else if (int rc = EvalDigitalDevice(d, device, result)) {
                return rc;
            }
        } else if (cls == kClassEdgeFlipFlop || cls == kClassGatedFlipFlop) {
            int q = kStateX;
            if (k == 1) EvalFlipFlopPair(d, device, q, pendingQbar);
            else q = pendingQbar;
            d.evalLow = d.workLowStrength[dev];
            d.evalHigh = d.workHighStrength[dev];
            result = WithStrength(q, d.evalLow, d.evalHigh);
        } else if (cls == kClassAdc) {
            // The conversion runs at the accepted point; the evaluation only notes the request.
            AdcConvertChanged(device);
            return 0;
        } else {
            continue;
        }
        if (node <= 0) continue;
        const std::size_t n = static_cast<std::size_t>(node), o = static_cast<std::size_t>(output);
        if (d.operatingPoint) {
            if (int rc = ResolveNodeDrive(d.evalLow, d.evalHigh, node, device, result, time)) return rc;
            d.scheduled[n] = d.current[n];
            d.outputScheduled[o] = result;
            continue;
        }
        const bool several = NodeHasSeveralDrivers(d, node);
        // The scheduled form: an edge that does not start from the level it leaves is X.
        const int level = LevelOf(result), sl = LevelOf(d.scheduled[n]);
        if ((level == kStateR && (sl == kStateF || sl == kStateX || sl == kState1)) ||
            (level == kStateF && (sl == kStateR || sl == kStateX || sl == kState0)))
            result = static_cast<std::uint16_t>((result & kStrengthMask) | kStateX);
        // Two released states are the same drive whatever level they carry.
        auto force = [&] {
            const std::uint16_t own = several ? d.outputScheduled[o] : d.scheduled[n];
            if (StrengthOf(result) == 0 && StrengthOf(own) == 0) return false;
            return several ? (result != own || result != d.scheduled[n]) : result != own;
        };
        d.forceFlag = force();
        const std::uint16_t pending = several ? d.outputScheduled[o] : d.scheduled[n];
        if (d.inertialCancellation && d.runFlag && cls != kClassDelayLine &&
            (result != pending || (d.delaySelect[dev] == 4 && LevelOf(result) == kStateX)) && d.outputTime[o] > d.now) {
            if (int rc = ApplyCancellation(d, node, device, output, result, several)) return rc;
            // What the cancellation left pending decides whether a change is still needed.
            d.forceFlag = force();
        }
        if (d.runFlag && !d.forceFlag) continue;
        int rc = 0;
        if (cls == kClassEdgeFlipFlop || cls == kClassGatedFlipFlop)
            ScheduleFlipFlopOutput(time, device, result, rc);
        else
            ScheduleGateOutput(time, device, result, rc);
        if (rc) return rc;
    }
    return 0;
}

void InitFlipFlopStates()
{
    DigitalDeviceTables& d = DigitalSimulator();
    const int level = d.initialState == 0 ? kState0 : d.initialState == 1 ? kState1 : kStateX;
    for (int dev = 1; dev <= d.deviceCount; ++dev) {
        const std::size_t i = static_cast<std::size_t>(dev);
        if (d.deviceClass[i] != kClassEdgeFlipFlop && d.deviceClass[i] != kClassGatedFlipFlop) continue;
        if (DeviceOutputCount(d, dev) < 2) continue;
        const int low = d.lowStrength[i], high = d.highStrength[i];
        const std::uint16_t q = WithStrength(level, low, high);
        const std::uint16_t qb = WithStrength(LogicInvert(level), low, high);
        for (int k = 1; k <= 2; ++k) {
            const std::uint16_t state = k == 1 ? q : qb;
            const int node = DeviceOutputNode(d, dev, k);
            const std::size_t o = static_cast<std::size_t>(DeviceOutputIndex(d, dev, k));
            d.outputCurrent[o] = d.outputScheduled[o] = state;
            if (node > 0) {
                const std::size_t n = static_cast<std::size_t>(node);
                d.current[n] = d.previous[n] = d.scheduled[n] = state;
                NoteNodeWritten(d, n);
            }
        }
        if (auto* ff = dynamic_cast<FlipFlopRecord*>(d.record[i].get())) {
            const int device = ff->device;
            *ff = FlipFlopRecord();
            ff->device = device;
        }
    }
}

}  // namespace kq5
