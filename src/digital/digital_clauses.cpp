// Running the program parts: LOGICEXP assignments, PINDLY outputs with their delays and
// enables, and the clause checks of PINDLY and CONSTRAINT parts with their warning blocks.
#include <algorithm>
#include <cmath>
#include <new>

#include "core/expr_symbols.h"
#include "core/format.h"
#include "digital/digital_checks.h"
#include "digital/digital_engine.h"
#include "core/digital_logic_tables.h"
#include "digital/digital_programs.h"
#include "document/component_attributes.h"
#include "document/node_table.h"
#include "document/schematic_item.h"
#include "netlist/circuit_build.h"
#include "netlist/subcircuit_nodes.h"
#include "document/component_types.h"

namespace kq5 {

namespace {

// Returns the device's record as a ProgramRecord only for LOGICEXP, PINDLY and CONSTRAINT
// primitives. Device numbers run from 1 to deviceCount, and any other number or primitive gives
// nullptr, so callers can skip every other device with one test.
ProgramRecord* ProgramOf(const DigitalDeviceTables& d, int device)
{
    if (device <= 0 || device > d.deviceCount) return nullptr;
    const int p = d.primitive[static_cast<std::size_t>(device)];
    if (p != kComponentLogicExp && p != kComponentPinDly && p != kComponentConstraint) return nullptr;
    return static_cast<ProgramRecord*>(d.record[static_cast<std::size_t>(device)].get());
}

// Like ProgramOf, but only a PINDLY device passes, and its record is cast to the PinDelayRecord
// that holds per-output states, strengths and delays.
PinDelayRecord* PinDelayOf(const DigitalDeviceTables& d, int device)
{
    if (device <= 0 || device > d.deviceCount || d.primitive[static_cast<std::size_t>(device)] != kComponentPinDly)
        return nullptr;
    return static_cast<PinDelayRecord*>(d.record[static_cast<std::size_t>(device)].get());
}

// Rounds a time in seconds to the nearest whole tick. The negated comparisons also turn NaN into
// 0, like zero or negative input. Results are clamped to the uint32 maximum. Example: 2.6e-9 s at
// a 1e-9 s unit gives 3.
std::uint32_t Ticks(double seconds, double unit)
{
    if (!(seconds > 0.0) || !(unit > 0.0)) return 0;
    const double t = std::round(seconds / unit);
    return t >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(t);
}

// The pins' states into the variables; a change of a pin's settled level is noted in its
// history (outside the operating point, whose levels are where the run starts from). A pin
// counts as changed for the checks when its last change is at the present tick: the device may
// be evaluated more than once at a tick, the first time while zero-delay changes settle.
void ReadPins(DigitalDeviceTables& d, ProgramRecord& r, std::vector<std::uint8_t>& changed)
{
    // The flags are cleared for every pin on each call. At the operating point they stay all zero,
    // because the function returns before filling them, so no clause sees a change there.
    changed.assign(static_cast<std::size_t>(r.pinCount), 0);
    for (int i = 0; i < r.pinCount; ++i) {
        const std::int32_t node = r.pinNodes[static_cast<std::size_t>(i)];
        // A pin wired to no valid node (0, negative or past nodeCount) reads as kStateX63.
        const std::uint16_t state = node > 0 && node <= d.nodeCount ? d.current[static_cast<std::size_t>(node)] : kStateX63;
        // A state with zero strength is read as Z whatever its level. Any level past Z is folded
        // into X, so the variables hold only 0, 1, X or Z.
        int level = StrengthOf(state) == 0 ? static_cast<int>(kStateZ) : LevelOf(state);
        if (level > kStateZ) level = kStateX;
        r.values[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(level);
        ProgramPinHistory& h = r.pending.pins[static_cast<std::size_t>(i)];
        const int settled = SettledLevel(level);
        // The history moves only when the settled level differs from the recorded one. A
        // re-evaluation at the same tick that finds the same level leaves lastChange and the
        // counts untouched.
        if (settled == h.level) continue;
        r.dirty = true;
        if (!d.operatingPoint) {
            // The transition is R for 0 to 1 and F for 1 to 0. A change from or to X or Z records
            // the new settled level itself instead of an edge.
            h.transition = static_cast<std::uint8_t>(h.level == kState0 && settled == kState1   ? kStateR
                                                     : h.level == kState1 && settled == kState0 ? kStateF
                                                                                                : settled);
            h.changeBefore = h.lastChange;
            h.lastChange = d.now;
            // changes saturates at 2. It only needs to tell no change, one change, or at least
            // two, and the last case is when changeBefore holds a real time (used by the setup
            // check).
            h.changes = static_cast<std::uint8_t>(std::min(h.changes + 1, 2));
        }
        h.level = static_cast<std::uint8_t>(settled);
    }
    if (d.operatingPoint) return;
    for (int i = 0; i < r.pinCount; ++i) {
        const ProgramPinHistory& h = r.pending.pins[static_cast<std::size_t>(i)];
        // A pin is changed for the checks when it has ever changed and its last change is this
        // tick. Example: a change at tick 100 still counts on a second evaluation at tick 100, but
        // not at 101.
        changed[static_cast<std::size_t>(i)] = h.changes > 0 && h.lastChange == d.now;
    }
}

// The instance the expression programs read: variable states and the pins' change records.
void FillInstance(const DigitalDeviceTables& d, const ProgramRecord& r, DigitalPrimitiveInstance& inst)
{
    // The expression programs read a copy of the variable states, with one change record per
    // variable. Variables past pinCount keep a default record.
    inst.pinStates = r.values;
    inst.pinChanges.assign(r.values.size(), DigitalPinChange{});
    for (int i = 0; i < r.pinCount; ++i) {
        const ProgramPinHistory& h = r.pending.pins[static_cast<std::size_t>(i)];
        DigitalPinChange& c = inst.pinChanges[static_cast<std::size_t>(i)];
        c.changeTime = h.lastChange;
        // Before any change the previous state is X. After one, it is the recorded transition (R,
        // F or a level), so the programs can tell an edge from a move out of X.
        c.previousState = h.changes ? h.transition : static_cast<std::uint16_t>(kStateX);
        c.currentTime = d.now;
        c.currentState = r.values[static_cast<std::size_t>(i)];
    }
}

// An empty condition always holds, and rc is then left as the caller set it. An evaluation error
// makes the condition false and leaves its code in rc for the caller to return.
bool Holds(const std::vector<DigitalCode>& code, const DigitalPrimitiveInstance& inst, int& rc)
{
    if (code.empty()) return true;
    DigitalProgramContext context;
    context.codes = code;
    context.instance = &inst;
    std::uint8_t result = 0;
    rc = EvalDigitalCondition(context, result);
    return rc == 0 && result != 0;
}

// Evaluates one CONSTRAINT or PINDLY check clause of a device at the present tick. It holds
// references to the tables, record, change flags and instance of one RunProgramDevice call, so it
// must not outlive that call.
class ClauseChecker {
public:
    ClauseChecker(DigitalDeviceTables& d, int device, ProgramRecord& r, const std::vector<std::uint8_t>& changed,
                  const DigitalPrimitiveInstance& inst)
        : d_(d), device_(device), r_(r), changed_(changed), inst_(inst)
    {
    }

    int Run(const ConstraintSection& s, SectionHistory& h)
    {
        // Once a tick: a second evaluation at the same tick sees the same changes.
        if (h.checkedSet && h.checkedAt == d_.now) return 0;
        // The tick is stored before the checks run, so a failing check is still not repeated at
        // this tick.
        h.checkedSet = true;
        h.checkedAt = d_.now;
        // The section history is about to change, so the record is marked dirty to be committed on
        // acceptance or restored on rejection.
        r_.dirty = true;
        switch (s.kind) {
        case kSectionWidth: return Width(s, h);
        case kSectionSetupHold: return SetupHold(s, h);
        case kSectionFreq: return Frequency(s, h);
        case kSectionGeneral: {
            int rc = 0;
            // A general clause reports when its condition is true. It passes no limit line and
            // node -1, so the block has only the violation, device and message.
            if (Holds(s.code, inst_, rc)) Report(s, h, "General violation at t=%g\n", nullptr, 0, -1, nullptr, 0);
            return rc;
        }
        default: return 0;
        }
    }

private:
    // An index outside the pins, such as a target of -1, counts as unchanged, so the clause does
    // nothing.
    bool Changed(int v) const { return v >= 0 && v < r_.pinCount && changed_[static_cast<std::size_t>(v)]; }
    const ProgramPinHistory& Pin(int v) const { return r_.pending.pins[static_cast<std::size_t>(v)]; }

    // On each change of the target to 0 or 1, the pulse just ended is measured from the last
    // opposite edge. Example: fall at tick 100, rise at 103, minimum low 5 ticks: 3 < 5 gives a
    // low-width violation. A zero-length measure is never reported.
    int Width(const ConstraintSection& s, SectionHistory& h)
    {
        const int v = s.target;
        if (!Changed(v)) return 0;
        const int level = Pin(v).level;
        if (level != kState0 && level != kState1) return 0;
        int rc = 0;
        const bool rise = level == kState1;
        // A rise ends a low pulse, a fall a high one.
        const bool set = rise ? h.fallSet : h.riseSet;
        const std::uint32_t from = rise ? h.fall : h.rise;
        const ConstraintTime& limit = s.slots[rise ? kSlotMinLo : kSlotMinHi];
        if (set && limit.ticks > 0 && Holds(s.code, inst_, rc)) {
            const std::uint32_t measured = d_.now - from;
            if (measured > 0 && measured < limit.ticks)
                Report(s, h, rise ? "Width low violation at t=%g\n" : "Width high violation at t=%g\n",
                       rise ? "Minimum low width is %g\n" : "Minimum high width is %g\n", limit.seconds, v, "width",
                       measured);
        }
        (rise ? h.rise : h.fall) = d_.now;
        (rise ? h.riseSet : h.fallSet) = true;
        // The edge time is recorded even when the condition fails or no limit is set, so the next
        // pulse is measured from the true edge.
        return rc;
    }

    int SetupHold(const ConstraintSection& s, SectionHistory& h)
    {
        const int clock = s.target;
        if (clock < 0 || clock >= r_.pinCount) return 0;
        // clockEdge 1 makes a rise to 1 the active edge; any other value makes a fall to 0 active.
        const int active = s.clockEdge == 1 ? kState1 : kState0;
        // An active edge is the clock pin changing at this tick to its active level.
        const bool edge = Changed(clock) && Pin(clock).level == active;
        // A data change is measured against the last active edge whatever the clock does since:
        // a strobe that has already gone back does not end its hold time.
        if (!edge && !h.clockSeen) return 0;
        int rc = 0;
        if (!Holds(s.code, inst_, rc)) return rc;
        if (edge) {
            for (int v : s.data) {
                const ProgramPinHistory& p = Pin(v);
                // The clock itself, pins that never changed and pins now at X take no release or
                // setup check.
                if (v == clock || p.changes == 0 || p.level == kStateX) continue;
                // A release (a control going back to its idle level) must come the release time
                // before the edge; one at the edge itself comes none before it.
                const std::uint32_t released = d_.now - p.lastChange;
                // Release is measured from the pin's last change to the edge. A change at this
                // same tick measures 0, which is below any nonzero limit and so is reported.
                Release(s, h, kSlotReleaseTime, "Release time violation at t=%g\n", "Minimum release time is %g\n", v,
                        released);
                // The LH release slot applies to a control now at 1, and the HL slot to one now at
                // 0.
                if (p.level == kState1)
                    Release(s, h, kSlotReleaseTimeLh, "Release time LH violation at t=%g\n",
                            "Minimum release time LH is %g\n", v, released);
                if (p.level == kState0)
                    Release(s, h, kSlotReleaseTimeHl, "Release time HL violation at t=%g\n",
                            "Minimum release time HL is %g\n", v, released);
                std::uint32_t measured = d_.now - p.lastChange;
                // A change at the edge itself is the hold check's; the setup is the one before.
                if (measured == 0) {
                    // With only one change, there is no earlier change to measure the setup from.
                    // Example: changes at ticks 90 and 100 with the edge at 100 give a setup of
                    // 10.
                    if (p.changes < 2) continue;
                    measured = d_.now - p.changeBefore;
                }
                Setup(s, h, kSlotSetupTime, "Setup time violation at t=%g\n", "Minimum setup time is %g\n", v, measured);
                // The low and high setup slots are chosen by the level the data held through the
                // setup interval.
                if (p.level == kState0)
                    Setup(s, h, kSlotSetupTimeLo, "Setup time low violation at t=%g\n", "Minimum setup time low is %g\n", v,
                          measured);
                if (p.level == kState1)
                    Setup(s, h, kSlotSetupTimeHi, "Setup time high violation at t=%g\n", "Minimum setup time high is %g\n",
                          v, measured);
            }
            // The edge is stored only after the setup checks, so the hold loop below measures 0
            // for data changing at this edge.
            h.clockEdge = d_.now;
            h.clockSeen = true;
        }
        // Without any active edge yet, there is nothing to measure a hold time from.
        if (!h.clockSeen) return rc;
        for (int v : s.data) {
            // Each data pin changing now (not to X) is measured from the last active edge.
            // Example: edge at 100, data at 102, hold limit 3 ticks: 2 < 3 gives a hold violation.
            if (v == clock || !Changed(v) || Pin(v).level == kStateX) continue;
            const std::uint32_t measured = d_.now - h.clockEdge;
            Hold(s, h, kSlotHoldTime, "*Hold time violation at t=%g\n", "Minimum hold time is %g\n", v, measured);
            // A change to 1 ends a low hold and is checked against the low slot; a change to 0 is
            // checked against the high slot.
            if (Pin(v).level == kState1)
                Hold(s, h, kSlotHoldTimeLo, "Hold time low violation at t=%g\n", "Minimum hold time low is %g\n", v, measured);
            if (Pin(v).level == kState0)
                Hold(s, h, kSlotHoldTimeHi, "Hold time high violation at t=%g\n", "Minimum hold time high is %g\n", v,
                     measured);
        }
        return rc;
    }

    // A measured interval shorter than the slot's limit (0: no check) is a violation.
    void Below(const ConstraintSection& s, SectionHistory& h, int slot, const char* line, const char* limit, int v,
               const char* quantity, std::uint32_t measured)
    {
        // The slot's tick limit comes from LimitTicks in ResetProgramChecks, so a zero limit means
        // the slot was unset.
        const ConstraintTime& t = s.slots[static_cast<std::size_t>(slot)];
        if (t.ticks > 0 && measured < t.ticks) Report(s, h, line, limit, t.seconds, v, quantity, measured);
    }
    // Setup, Hold and Release only name the measured quantity for the "Node ..., measured ... was"
    // line of the block.
    void Setup(const ConstraintSection& s, SectionHistory& h, int slot, const char* line, const char* limit, int v,
               std::uint32_t measured)
    {
        Below(s, h, slot, line, limit, v, "setup time", measured);
    }
    void Hold(const ConstraintSection& s, SectionHistory& h, int slot, const char* line, const char* limit, int v,
              std::uint32_t measured)
    {
        Below(s, h, slot, line, limit, v, "hold time", measured);
    }
    void Release(const ConstraintSection& s, SectionHistory& h, int slot, const char* line, const char* limit, int v,
                 std::uint32_t measured)
    {
        Below(s, h, slot, line, limit, v, "release time", measured);
    }

    // settle[0] and settle[1] hold when the target last reached 0 and 1. A period is the distance
    // between two arrivals at the same level.
    int Frequency(const ConstraintSection& s, SectionHistory& h)
    {
        const int v = s.target;
        if (!Changed(v)) return 0;
        const int level = Pin(v).level;
        if (level != kState0 && level != kState1) return 0;
        // Index 1 tracks arrivals at 1 and index 0 arrivals at 0, so a period is measured from
        // rise to rise or from fall to fall.
        const std::size_t at = level == kState1 ? 1 : 0;
        int rc = 0;
        // A period runs between two edges to the same level: the level the node starts at, or
        // reaches from X, begins none.
        if (h.settleSeen[at] && h.settleIsEdge[at] && Holds(s.code, inst_, rc)) {
            const std::uint32_t period = d_.now - h.settle[at];
            const ConstraintTime& shortest = s.slots[kSlotMinPeriod];
            const ConstraintTime& longest = s.slots[kSlotMaxPeriod];
            // A period under the minimum is reported as a maximum-frequency violation. A zero
            // period (two arrivals at one tick) is skipped.
            if (period > 0 && shortest.ticks > 0) {
                if (period < shortest.ticks)
                    Report(s, h, "Maximum frequency violation at t=%g\n", "Minimum period is %g\n", shortest.seconds, v,
                           "period", period);
            }
            if (period > 0 && longest.ticks > 0) {
                if (period > longest.ticks) {
                    // An over-long period is reported only while withinMaximum is set, then the
                    // flag is cleared. A run of long periods gives one warning until a period
                    // within the maximum sets it again.
                    if (h.withinMaximum)
                        Report(s, h, "Minimum frequency violation at t=%g\n", "Maximum period is %g\n", longest.seconds, v,
                               "period", period);
                    h.withinMaximum = false;
                } else {
                    h.withinMaximum = true;
                }
            }
        }
        h.settle[at] = d_.now;
        h.settleSeen[at] = true;
        // The arrival can start the next period only if it was a real edge from the opposite level
        // (R or F), not an exit from X.
        h.settleIsEdge[at] = Pin(v).transition == (at ? kStateR : kStateF);
        return rc;
    }

    // The node as the user finds it in the circuit: a pin of a subcircuit's part is named by the
    // node it is wired to outside (DIN, not the subcircuit's own D), an inner node by its path.
    std::string NodeName(int v) const
    {
        // A negative index, such as a general clause's -1, has no node and gives an empty name.
        if (v < 0) return std::string();
        // An index past the pins has no node, so it falls back to the variable's own name.
        const std::int32_t node = v < r_.pinCount ? r_.pinNodes[static_cast<std::size_t>(v)] : 0;
        std::string name;
        if (node > 0) name = NodeNameBeforeInterface(FindNodeName(CircuitNodeTable(), node, 0, kNodeDigital));
        return name.empty() ? r_.variables.names[static_cast<std::size_t>(v)] : name;
    }

    // The warning block of a clause: violation, device, limit, measured value, message.
    void Report(const ConstraintSection& s, SectionHistory& h, const char* line, const char* limit, double limitSeconds,
                int v, const char* quantity, std::uint32_t measured)
    {
        // A clause stops writing once it has reached its own errorLimit. The global check also
        // stops output at the operating point, at DIGERRLIMIT or with NOOUTMSG.
        if (h.count >= s.errorLimit || !DigitalChecksAllowed()) return;
        const double tick = d_.timeUnit;
        std::string block = "\nDigital Warning\n";
        // Tick counts are printed in seconds by multiplying by timeUnit. Example: tick 250 at 1e-9
        // s prints 2.5e-07.
        block += StrPrintf(line, d_.now * tick);
        block += StrPrintf("Device %s\n", DigitalDeviceName(device_).c_str());
        // Only a clause with a limit adds the limit line and the node with its measured value.
        if (limit) {
            block += StrPrintf(limit, limitSeconds);
            block += StrPrintf("Node %s, measured %s was %g\n", NodeName(v).c_str(), quantity, measured * tick);
        }
        if (!s.message.empty()) block += s.message + "\n";
        block += "\n";
        // If the block cannot be stored, it is dropped without being counted, so the clause's
        // count matches the blocks actually queued.
        try {
            d_.pendingWarnings.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
            return;
        }
        // Counting and the dirty mark happen only for a stored block, so a rejected point can undo
        // both through the committed history.
        ++h.count;
        r_.dirty = true;
    }

    DigitalDeviceTables& d_;
    int device_;
    ProgramRecord& r_;
    const std::vector<std::uint8_t>& changed_;
    const DigitalPrimitiveInstance& inst_;
};

// Output j of a PINDLY follows input j, driven or (enable off) at no strength; its delay comes
// from the statement's expression for the output's own transition.
int SetPinDelayOutput(DigitalDeviceTables& d, int device, PinDelayRecord& r, int j, const ConstraintSection* s,
                      const DigitalPrimitiveInstance& inst)
{
    const std::size_t dev = static_cast<std::size_t>(device);
    int level = r.values[static_cast<std::size_t>(j)];
    // The output copies input j. An input at Z or any level past it drives X instead.
    if (level == kStateZ || level > kStateZ) level = kStateX;
    bool active = true;
    // An enable is honoured only with a positive polarity and a valid enable variable. Polarity 1
    // enables on 1; any other positive polarity enables on 0.
    if (s && s->enablePolarity > 0 && s->enable >= 0) {
        const int e = r.values[static_cast<std::size_t>(s->enable)];
        active = s->enablePolarity == 1 ? e == kState1 : e == kState0;
    }
    // With the enable off, both strengths are 0, so the output keeps its level but does not drive.
    const int low = active ? d.workLowStrength[dev] : 0, high = active ? d.workHighStrength[dev] : 0;
    // The low strength goes with a settled 0 and the high strength with every other level,
    // including X.
    const std::uint16_t state = MakeDigitalState(level, SettledLevel(level) == kState0 ? low : high);
    const std::size_t o = static_cast<std::size_t>(j);
    r.outputState[o] = state;
    r.outputLow[o] = static_cast<std::uint8_t>(low);
    r.outputHigh[o] = static_cast<std::uint8_t>(high);
    // Delays are cleared first, so a default output, the operating point or an empty delay
    // expression all give zero delay.
    r.outputDelay[o] = {0, 0, 0};
    if (!s || d.operatingPoint || s->code.empty()) return 0;
    // Outputs are numbered from the far end: j = 0 is k = outputCount. ProgramOutputState and
    // PinDelayTriple use the inverse, j = outputCount - k.
    const int k = r.outputCount - j;
    const int output = DeviceOutputIndex(d, device, k);
    // The expression sees the output's last scheduled state as the old value. It sees X63 when the
    // device has no such output index.
    const std::uint16_t old = output >= 0 ? d.outputScheduled[static_cast<std::size_t>(output)] : kStateX63;
    DigitalProgramContext context;
    context.programKind = kDigitalProgramKindStrength;
    context.codes = s->code;
    context.instance = &inst;
    DigitalResult result;
    // An evaluation error returns its code with the delays left at zero.
    if (int rc = EvalDigitalExpression(context, old, state, result)) return rc;
    // Negative delays from the expression are raised to 0.
    for (DigitalDelay& t : result.words) t = std::max<DigitalDelay>(t, 0);
    r.outputDelay[o] = result.words;
    return 0;
}

}  // namespace

// Each event time is rounded to its tick on its own, so where the tick does not divide the limit
// the distance of two events exactly the limit apart comes out a tick under or over it: a
// minimum is taken down to its whole tick, a maximum up.
std::uint32_t LimitTicks(double seconds, double unit, bool maximum)
{
    if (!(seconds > 0.0) || !(unit > 0.0)) return 0;
    const double x = seconds / unit;
    // The 1e-6 margin keeps floating error from moving a whole number of ticks. Example: 2.5 ns at
    // 1 ns gives 2 for a minimum and 3 for a maximum, while 3 ns gives 3 for both.
    const double t = maximum ? std::ceil(x - 1e-6) : std::floor(x + 1e-6);
    return t >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(std::max(t, 0.0));
}

// Runs before a case, over every device and not only programDevices. It converts all limits and
// CHANGED windows to ticks at the present timeUnit, clears all histories and sets every variable
// to X.
void ResetProgramChecks()
{
    DigitalDeviceTables& d = DigitalSimulator();
    const double unit = d.timeUnit;
    for (int dev = 1; dev <= d.deviceCount; ++dev) {
        ProgramRecord* r = ProgramOf(d, dev);
        if (!r) continue;
        for (ConstraintSection& s : r->sections) {
            for (std::size_t k = 0; k < s.slots.size(); ++k)
                s.slots[k].ticks = LimitTicks(s.slots[k].seconds, unit, s.kind == kSectionFreq && k == kSlotMaxPeriod);
            if (s.kind == kSectionPinDelay || s.kind == kSectionTristate) {
                // Delay and tristate sections keep their delay constants, which
                // ResolveDelayConstants prepares.
                ResolveDelayConstants(s.code);
            } else {
                // Condition constants are whole numbers; a CHANGED window is a time in seconds.
                for (std::size_t i = 0; i < s.code.size(); ++i)
                    if (IsChangedWindow(s.code, i))
                        s.code[i].operand = Ticks(s.code[i].value, unit);
            }
        }
        r->pending.pins.assign(static_cast<std::size_t>(r->pinCount), ProgramPinHistory{});
        r->pending.sections.assign(r->sections.size(), SectionHistory{});
        // Copying the cleared history to committed means a rejection before the first accepted
        // point also returns to the clean start.
        r->committed = r->pending;
        r->dirty = false;
        std::fill(r->values.begin(), r->values.end(), static_cast<std::uint16_t>(kStateX));
    }
}

// Called for an accepted point: only records changed since the last commit or restore are copied,
// and then they are marked clean.
void CommitProgramHistories()
{
    DigitalDeviceTables& d = DigitalSimulator();
    for (int dev : d.programDevices) {
        ProgramRecord* r = ProgramOf(d, dev);
        if (!r || !r->dirty) continue;
        r->committed = r->pending;
        r->dirty = false;
    }
}

// Called for a rejected point: dirty records get their pending histories back from the committed
// copy, undoing the step's changes and warning counts.
void RestoreProgramHistories()
{
    DigitalDeviceTables& d = DigitalSimulator();
    for (int dev : d.programDevices) {
        ProgramRecord* r = ProgramOf(d, dev);
        if (!r || !r->dirty) continue;
        r->pending = r->committed;
        r->dirty = false;
    }
}

int RunProgramDevice(DigitalDeviceTables& d, int device)
{
    ProgramRecord* r = ProgramOf(d, device);
    if (!r) return 0;
    const int p = d.primitive[static_cast<std::size_t>(device)];
    try {
        std::vector<std::uint8_t> changed;
        // Histories sized differently from the pins, such as on a record that was never reset, are
        // resized before reading.
        if (r->pending.pins.size() != static_cast<std::size_t>(r->pinCount)) {
            r->pending.pins.resize(static_cast<std::size_t>(r->pinCount));
            r->pending.sections.resize(r->sections.size());
        }
        ReadPins(d, *r, changed);
        // LOGICEXP assignments run in order on the variable array, so each one sees the results of
        // those before it. A LOGICEXP runs no clauses.
        if (p == kComponentLogicExp) {
            auto& logic = static_cast<LogicExpRecord&>(*r);
            for (const LogicAssignment& a : logic.assignments)
                r->values[static_cast<std::size_t>(a.target)] = static_cast<std::uint16_t>(EvalDigitalLogic(a.code, r->values));
            return 0;
        }
        auto* pinDelay = p == kComponentPinDly ? static_cast<PinDelayRecord*>(r) : nullptr;
        // This marks the PINDLY outputs that a delay section has set; the rest get the plain copy
        // after the loop.
        std::vector<std::uint8_t> assigned(pinDelay ? static_cast<std::size_t>(pinDelay->outputCount) : 0, 0);
        DigitalPrimitiveInstance inst;
        // The global check is read once per evaluation, so every clause in this pass agrees on it.
        const bool checks = DigitalChecksAllowed();
        for (std::size_t i = 0; i < r->sections.size(); ++i) {
            const ConstraintSection& s = r->sections[i];
            SectionHistory& h = r->pending.sections[i];
            // The instance is refilled for each section, so a BOOLEAN value assigned by an earlier
            // section is visible to later ones.
            FillInstance(d, *r, inst);
            if (s.kind == kSectionBoolean) {
                int rc = 0;
                DigitalProgramContext context;
                context.codes = s.code;
                context.instance = &inst;
                std::uint8_t value = 0;
                rc = EvalDigitalCondition(context, value);
                if (rc) return rc;
                // A BOOLEAN section with no target is evaluated for its error code only.
                if (s.target >= 0) r->values[static_cast<std::size_t>(s.target)] = value;
            } else if (s.kind == kSectionPinDelay || s.kind == kSectionTristate) {
                if (!pinDelay) continue;
                const int first = pinDelay->pinCount - pinDelay->outputCount;
                for (std::int32_t v : s.outputs) {
                    // Output variables are numbered after the inputs. An index outside the outputs
                    // is skipped, and a later section naming the same output overwrites an earlier
                    // one.
                    const int j = v - first;
                    if (j < 0 || j >= pinDelay->outputCount) continue;
                    if (int rc = SetPinDelayOutput(d, device, *pinDelay, j, &s, inst)) return rc;
                    assigned[static_cast<std::size_t>(j)] = 1;
                }
            } else if (checks && h.count < s.errorLimit) {
                // A clause at its own limit stops reporting; the others go on.
                ClauseChecker checker(d, device, *r, changed, inst);
                if (int rc = checker.Run(s, h)) return rc;
            }
        }
        // Outputs named by no delay section follow their inputs at full strength with zero delay.
        if (pinDelay)
            for (int j = 0; j < pinDelay->outputCount; ++j)
                if (!assigned[static_cast<std::size_t>(j)])
                    if (int rc = SetPinDelayOutput(d, device, *pinDelay, j, nullptr, inst)) return rc;
    } catch (const std::bad_alloc&) {
        // A failed allocation anywhere in the evaluation returns 15002.
        return 15002;
    }
    return 0;
}

// Returns output k, counted from the far end, and leaves its strengths in evalLow and evalHigh for
// the caller. A PINDLY output returns the state set by SetPinDelayOutput.
std::uint16_t ProgramOutputState(DigitalDeviceTables& d, int device, int k)
{
    const std::size_t dev = static_cast<std::size_t>(device);
    ProgramRecord* r = ProgramOf(d, device);
    if (PinDelayRecord* pd = PinDelayOf(d, device)) {
        const int j = pd->outputCount - k;
        if (j >= 0 && j < pd->outputCount) {
            d.evalLow = pd->outputLow[static_cast<std::size_t>(j)];
            d.evalHigh = pd->outputHigh[static_cast<std::size_t>(j)];
            return pd->outputState[static_cast<std::size_t>(j)];
        }
    }
    d.evalLow = d.workLowStrength[dev];
    d.evalHigh = d.workHighStrength[dev];
    int level = kStateX;
    // For other program devices, output k is variable pinCount - k at the work strengths. An index
    // out of range stays X.
    const int pin = r ? r->pinCount - k : -1;
    if (r && pin >= 0 && pin < static_cast<int>(r->values.size())) level = r->values[static_cast<std::size_t>(pin)];
    // Levels past X are read as X before the state is built.
    if (level > kStateX) level = kStateX;
    return MakeDigitalState(level, SettledLevel(level) == kState0 ? d.evalLow : d.evalHigh);
}

// Returns false only for a device that is not a PINDLY. An out-of-range k still returns true, with
// a zero triple.
bool PinDelayTriple(const DigitalDeviceTables& d, int device, int k, std::array<DigitalDelay, 3>& triple)
{
    const PinDelayRecord* r = PinDelayOf(d, device);
    if (!r) return false;
    const int j = r->outputCount - k;
    triple = j >= 0 && j < r->outputCount ? r->outputDelay[static_cast<std::size_t>(j)] : std::array<DigitalDelay, 3>{};
    return true;
}

}  // namespace kq5
