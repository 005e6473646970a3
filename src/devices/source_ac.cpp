/*
 * Adds the AC contributions of independent sources, linear and POLY controlled sources, op-amps
 * and ideal lines, and after the solve records each source's AC current. Every function takes a
 * pass. kAcStampPass stamps the matrix and right-hand side, while any other pass reads the
 * solution into Devices().acCurrents. Stamps that do not depend on frequency are made while an
 * AcFrequencyFreeStamps object is alive, and are skipped when AcFrequencyFreeStampsKept reports
 * them kept. Excitations and ideal-line stamps, which depend on omega, are added at every stamp
 * pass. The per-record tables (SourceStamps, LinearSourceStamps, PolyStamps) are indexed by the
 * record's position in its list, so list order and table order must agree.
 */
#include "devices/source_ac.h"

#include <cmath>
#include <vector>

#include "core/device_record_fields.h"
#include "analog/analog_state.h"
#include "core/device_lists.h"
#include "netlist/controlled_source_devices.h"
#include "netlist/line_switch_devices.h"
#include "netlist/opamp_device.h"
#include "netlist/source_device.h"
#include "netlist/standalone_element_devices.h"
#include "analog/stamp_ac.h"
#include "netlist/model_statements.h"
#include "generated/model_positions.h"
#include "netlist/poly_source.h"
#include "devices/family_entries.h"

namespace kq5 {

namespace {

// AC phases are given in degrees and divided by this to get radians.
constexpr double kDegreesPerRadian = 57.29577951308232;
// Matches kPolyCurrentOfVoltage, so kinds 0 to 3 are G, F, E and H.
constexpr int kPolyFirstType = 50;
// Used only as the offset for outputKind when a linear source has no table entry.
constexpr int kLinearFirstType = 26;

// Gives null past the end of the table, so a list longer than its table yields no entry instead of
// an out-of-range read.
template <class T>
const T* Entry(const std::vector<T>& table, std::size_t i)
{
    return i < table.size() ? &table[i] : nullptr;
}

// A record without a table entry gets branch 0.
template <class T>
std::int32_t BranchOf(const std::vector<T>& table, std::size_t i)
{
    const T* t = Entry(table, i);
    return t ? t->branch : 0;
}

// The two input nodes and the output of an op-amp part: pins NC+, NC-, VEE, VO, VCC.
constexpr std::size_t kOpampInPlus = 0;
// Indices into pins, in the order NC+, NC-, VEE, VO, VCC.
constexpr std::size_t kOpampInMinus = 1;
constexpr std::size_t kOpampOutput = 3;

}  // namespace

int AcLoadIndependentSources(int pass)
{
    AcStampState& s = AcStamps();
    const std::vector<SourceStamps>& sineSources = SineSourceEntries();
    const std::vector<SourceStamps>& pulseSources = PulseSourceEntries();
    const std::vector<UserSourceStamps>& userSources = UserSourceEntries();
    const std::vector<SourceStamps>& sources = SourceEntries();
    // The noise input is taken at an AC value of 1 at phase 0 whatever its own, so that the
    // input-referred noise is the output noise over the gain from that source alone.
    auto noiseInput = [&](const ListNode& v) { return s.noiseMode && &v == s.noiseInputDevice; };
    // The branch incidences are kept between passes; the excitation is added at every pass.
    const AcFrequencyFreeStamps incidences;
    // Waveform parts drive 1 V at phase 0 whatever their transient settings. The current of
    // a voltage source is the unknown of its branch.
    auto waveformPart = [&](const ListNode& v, std::int32_t branch, int plus, int minus) {
        if (pass == kAcStampPass) {
            if (noiseInput(v)) AddNoiseInputExcitation(branch, 1.0);
            return AddAcVoltageExcitation(branch, plus, minus, 1.0, 0.0);
        }
        Devices().acCurrents[&v] = AcSolution(branch);
        return 0;
    };
    std::size_t k = 0;
    for (const SineSourceDevice& v : ListRecords<SineSourceDevice>(DeviceList(kSineSourceDeviceList))) {
        // A nonzero internal node replaces the positive node as the driven terminal.
        const int plus = v.internalPlus ? v.internalPlus : v.nodePlus;
        if (int rc = waveformPart(v, BranchOf(sineSources, k++), plus, v.nodeMinus)) return rc;
    }
    k = 0;
    for (const PulseSourceDevice& v : ListRecords<PulseSourceDevice>(DeviceList(kPulseSourceDeviceList)))
        if (int rc = waveformPart(v, BranchOf(pulseSources, k++), v.nodePlus, v.nodeMinus)) return rc;
    k = 0;
    for (const UserSourceDevice& v : ListRecords<UserSourceDevice>(DeviceList(kUserSourceDeviceList)))
        if (int rc = waveformPart(v, BranchOf(userSources, k++), v.nodePlus, v.nodeMinus)) return rc;
    std::size_t i = 0;
    for (const IndependentSourceDevice& v :
         ListRecords<IndependentSourceDevice>(DeviceList(kIndependentSourceDeviceList))) {
        // The position is taken before any continue, so the table index stays in step with the
        // list.
        const std::size_t position = i++;
        // Example: magnitude 2 at phase 90 gives 90/57.296 = π/2, so re = 0 and im = 2.
        const double phase = v.acPhase / kDegreesPerRadian;
        const double re = v.acMagnitude * std::cos(phase);
        const double im = v.acMagnitude * std::sin(phase);
        const bool voltage = v.sourceType == kSourceVoltage;
        if (pass != kAcStampPass) {
            // A voltage source's current is its branch unknown. A current source's current is its
            // own excitation re + j·im.
            Devices().acCurrents[&v] = voltage ? AcSolution(BranchOf(sources, position)) : Complex(re, im);
            continue;
        }
        if (noiseInput(v)) {
            if (voltage) {
                AddNoiseInputExcitation(BranchOf(sources, position), 1.0);
            } else {
                // These signs match the current excitation below: negative into the plus row,
                // positive into the minus row.
                AddNoiseInputExcitation(v.nodePlus, -1.0);
                AddNoiseInputExcitation(v.nodeMinus, 1.0);
            }
        }
        if (voltage) {
            if (int rc = AddAcVoltageExcitation(BranchOf(sources, position), v.nodePlus, v.nodeMinus, re, im))
                return rc;
        } else {
            AddAcRhs(v.nodePlus, -re, -im);
            AddAcRhs(v.nodeMinus, re, im);
        }
    }
    return 0;
}

int AcLoadLinearDependentSources(int pass)
{
    // Constant gains: kept between passes.
    if (pass == kAcStampPass && AcFrequencyFreeStampsKept()) return 0;
    const AcFrequencyFreeStamps gains;
    const std::vector<LinearSourceStamps>& linearSources = LinearSourceEntries();
    std::size_t i = 0;
    for (const LinearSourceDevice& d : ListRecords<LinearSourceDevice>(DeviceList(kLinearSourceDeviceList))) {
        const LinearSourceStamps* t = Entry(linearSources, i++);
        // Without a table entry the kind is derived from outputKind, and the branch falls back to
        // 0.
        const int kind = t ? t->subKind : d.outputKind - kLinearFirstType;
        const int b = t ? t->branch : 0;
        if (pass == kAcStampPass) {
            // Rows b and b + 1 are passed for kinds that need branch rows, with the gain as a real
            // coefficient.
            if (int rc = StampAcControlledSource(true, 1, kind, b, b + 1, d.controlPlus, d.controlMinus,
                                                 d.outputPlus, d.outputMinus, d.gain, 0.0))
                return rc;
        } else if (kind == 0) {
            // Kind 0 gives gain·(V(c+) − V(c−)). Kind 1 gives gain times the solution at row b.
            // Other kinds record no current.
            Devices().acCurrents[&d] = AcScaledVoltageDifference(d.gain, d.controlPlus, d.controlMinus);
        } else if (kind == 1) {
            Devices().acCurrents[&d] = AcScaledNodeVoltage(d.gain, b);
        }
    }
    return 0;
}

int AcLoadPolySources(int pass)
{
    // The derivatives at the bias point: kept between passes.
    if (pass == kAcStampPass && AcFrequencyFreeStampsKept()) return 0;
    const AcFrequencyFreeStamps gains;
    const std::vector<PolyStamps>& polySources = PolySourceEntries();
    std::size_t i = 0;
    for (const PolySourceDevice& p : ListRecords<PolySourceDevice>(DeviceList(kPolySourceList))) {
        const PolyStamps* t = Entry(polySources, i++);
        // Records past the end of the table are skipped.
        if (!t) continue;
        const int kind = p.componentType - kPolyFirstType;
        Complex current;
        // Entry 0 is unused, so the controls start at 1. Each control's derivative at the bias
        // point acts as its linear gain.
        for (std::size_t k = 1; k < t->controls.size(); ++k) {
            const PolyControlState& c = t->controls[k];
            if (pass == kAcStampPass) {
                if (int rc = StampAcControlledSource(false, static_cast<int>(k), kind, c.first, t->branch, c.first,
                                                     c.second, p.nodePlus, p.nodeMinus, c.derivative, 0.0))
                    return rc;
            } else if (kind == 0) {
                // The current sums derivative × control for G (kind 0) and F (kind 1). For E and H
                // nothing is added.
                current += AcScaledVoltageDifference(c.derivative, c.first, c.second);
            } else if (kind == 1) {
                current += AcScaledNodeVoltage(c.derivative, c.first);
            }
        }
        if (pass != kAcStampPass) Devices().acCurrents[&p] = current;
    }
    return 0;
}

int AcLoadOpamps(int pass)
{
    // Op-amps record no AC current. They stamp only on a stamp pass when the frequency-free stamps
    // are not kept.
    if (pass != kAcStampPass || AcFrequencyFreeStampsKept()) return 0;
    const AcFrequencyFreeStamps gains;
    for (const OpampDevice& o : ListRecords<OpampDevice>(DeviceList(kOpampDeviceList))) {
        const double g = o.transconductance;
        const int in1 = o.pins[kOpampInPlus], in2 = o.pins[kOpampInMinus], out = o.pins[kOpampOutput];
        // A stage drives the current g (V(c+) - V(c-)) into its output node.
        auto stage = [&](int cp, int cn, int op) {
            // The output row is driven against ground with gain −g.
            return StampAcControlledSource(false, 0, 0, 0, 0, cp, cn, op, 0, -g, 0.0);
        };
        // Level 1 is a single stage. Level 2 chains three stages through the two internal nodes.
        // Any other level stamps nothing.
        if (o.level == 1) {
            if (int rc = stage(in1, in2, out)) return rc;
        } else if (o.level == 2) {
            if (int rc = stage(in1, in2, o.internal[0])) return rc;
            if (int rc = stage(o.internal[0], 0, o.internal[1])) return rc;
            if (int rc = stage(o.internal[1], 0, out)) return rc;
        }
    }
    return 0;
}

int AcLoadIdealLines(int pass)
{
    // Stamped at every stamp pass, with no kept check, because the delay term depends on omega.
    if (pass != kAcStampPass) return 0;
    const AcStampState& s = AcStamps();
    std::size_t i = 0;
    for (const IdealLineDevice& l : ListRecords<IdealLineDevice>(DeviceList(kIdealLineDeviceList))) {
        // The line's first row comes from its list position, and the second is the next row.
        const int b1 = DeviceRow(kIdealLineDeviceList, i++);
        const int b2 = b1 + 1;
        // Z0 and TD are read from the model only when its parameter table reaches those indices.
        // Otherwise Z0 is 0 and TD is the record's own delay.
        const double z0 = l.model && l.model->params.size() > static_cast<std::size_t>(trn_param::kZo)
                               ? l.model->Param(trn_param::kZo)
                               : 0.0;
        const double td = l.model && l.model->params.size() > static_cast<std::size_t>(trn_param::kTd)
                               ? l.model->Param(trn_param::kTd)
                               : l.delay;
        // Z0 is floored at 0.001 Ω. Example: Z0 = 50 gives g = 0.02, and Z0 = 0 gives g = 1000.
        const double g = 1.0 / (z0 >= 0.001 ? z0 : 0.001);
        // H = e^(−jωTD). Example: ωTD = π/2 gives hr = 0 and hi = −1.
        const double hr = std::cos(-s.omega * td), hi = std::sin(-s.omega * td);
        // The Z0 conductance sits between each port's positive node and its internal node.
        if (int rc = StampAcConductance(l.port1Plus, l.internal1, g)) return rc;
        if (int rc = StampAcConductance(l.port2Plus, l.internal2, g)) return rc;
        // Row 1: V(int1) - V(ref1) = H (2 V(sig2) - V(ref2) - V(int2)); row 2 the mirror.
        if (int rc = StampAcControlledSource(true, 1, 2, b1, 0, l.port2Plus, l.port2Minus, l.internal1,
                                             l.port1Minus, hr, hi))
            return rc;
        // The second term of row 1 with the same H: the port-2 side's difference between its
        // positive node and internal node.
        if (int rc = StampAcControlledSource(true, 0, 2, b1, 0, l.port2Plus, l.internal2, 0, 0, hr, hi)) return rc;
        if (int rc = StampAcControlledSource(true, 1, 2, b2, 0, l.port1Plus, l.port1Minus, l.internal2,
                                             l.port2Minus, hr, hi))
            return rc;
        // The mirror term for row 2, taken on the port-1 side.
        if (int rc = StampAcControlledSource(true, 0, 2, b2, 0, l.port1Plus, l.internal1, 0, 0, hr, hi)) return rc;
    }
    return 0;
}

}  // namespace kq5
