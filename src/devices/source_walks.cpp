/*
 * Walks the source device lists for the run's bookkeeping: the currents kept with the run data,
 * the voltage-fixing elements gathered as loop elements, the node pairs joined in the DC path
 * graph, the count of independent source records for AC, and the nodes a part offers as a noise
 * input. Currents are walked in the order general, pulse, sine, user-file, loop elements and paths
 * in the order sine, pulse, general, user-file. Most controlled families reuse the three shared
 * templates; poly and formula sources join their paths with their own walks.
 */
#include "core/part_instance.h"
#include "devices/record_walks.h"
#include "document/component_types.h"
#include "netlist/controlled_source_devices.h"
#include "netlist/poly_source.h"
#include "netlist/source_device.h"
#include "netlist/standalone_element_devices.h"

namespace kq5 {

namespace {

// A controlled source whose output drives a voltage fixes it between its output nodes.
template <class T>
void VoltageOutputs(std::vector<LoopElement>& e, int list)
{
    // Only records whose output kind drives a voltage are added; a current output is left out.
    EachListRecord<T>(list, [&](const T& d) {
        if (IsVoltageOutputKind(d.outputKind)) e.push_back({d.outputPlus, d.outputMinus, &d});
    });
}

// Its output joins the output nodes, and a current-controlled one's control branch its
// control nodes.
template <class T>
void JoinOutputs(DcPathGraph& g, int list)
{
    // Every record joins its output nodes whatever its kind; only current-controlled kinds also
    // join their control nodes, where their control branch lies.
    EachListRecord<T>(list, [&](const T& d) {
        g.Join(d.outputPlus, d.outputMinus);
        if (IsCurrentControlledKind(d.outputKind)) g.Join(d.controlPlus, d.controlMinus);
    });
}

template <class T>
void Currents(RunDataWalk& w, int list)
{
    // Each record's current field goes to the walk by reference, record by record in list order.
    EachListRecord<T>(list, [&](T& d) { w.Value(d.current); });
}

}  // namespace

// The currents of the independent sources are read by their curves (I(V1)) and are no node
// voltage: without them a replay would show 0.
void IndependentSourceRunData(RunDataWalk& w)
{
    Currents<IndependentSourceDevice>(w, kIndependentSourceDeviceList);
    Currents<PulseSourceDevice>(w, kPulseSourceDeviceList);
    Currents<SineSourceDevice>(w, kSineSourceDeviceList);
    Currents<UserSourceDevice>(w, kUserSourceDeviceList);
}

void IndependentSourceLoopElements(std::vector<LoopElement>& e)
{
    // The sine part enters with its internal plus node, the node its branch is reserved from, not
    // its terminal.
    EachListRecord<SineSourceDevice>(kSineSourceDeviceList,
                                     [&](const SineSourceDevice& s) { e.push_back({s.internalPlus, s.nodeMinus, &s}); });
    EachListRecord<PulseSourceDevice>(kPulseSourceDeviceList,
                                      [&](const PulseSourceDevice& s) { e.push_back({s.nodePlus, s.nodeMinus, &s}); });
    // Only general sources of voltage type are added; current sources give no loop element.
    EachListRecord<IndependentSourceDevice>(kIndependentSourceDeviceList, [&](const IndependentSourceDevice& v) {
        if (v.sourceType == kSourceVoltage) e.push_back({v.nodePlus, v.nodeMinus, &v});
    });
    EachListRecord<UserSourceDevice>(kUserSourceDeviceList,
                                     [&](const UserSourceDevice& u) { e.push_back({u.nodePlus, u.nodeMinus, &u}); });
}

void JoinIndependentSourceDcPaths(DcPathGraph& g)
{
    EachListRecord<SineSourceDevice>(kSineSourceDeviceList,
                                     [&](const SineSourceDevice& s) { g.Join(s.internalPlus, s.nodeMinus); });
    EachListRecord<PulseSourceDevice>(kPulseSourceDeviceList,
                                      [&](const PulseSourceDevice& s) { g.Join(s.nodePlus, s.nodeMinus); });
    // A current source fixes the current, not the voltage: a node that only it joins to the rest
    // (a current source into a capacitor) floats, and the solver would find its matrix singular.
    EachListRecord<IndependentSourceDevice>(kIndependentSourceDeviceList, [&](const IndependentSourceDevice& v) {
        if (v.sourceType != kSourceCurrent) g.Join(v.nodePlus, v.nodeMinus);
    });
    EachListRecord<UserSourceDevice>(kUserSourceDeviceList,
                                     [&](const UserSourceDevice& u) { g.Join(u.nodePlus, u.nodeMinus); });
}

std::size_t IndependentSourceAcRecordCount()
{
    // One AC record per source in the four independent lists, current sources included; the four
    // counts are summed before the cast.
    return static_cast<std::size_t>(DeviceList(kIndependentSourceDeviceList).count + DeviceList(kSineSourceDeviceList).count +
                                    DeviceList(kPulseSourceDeviceList).count + DeviceList(kUserSourceDeviceList).count);
}

bool IndependentSourceNoiseInput(const PartInstanceRecord& part, int& first, int& second)
{
    // Writes the record's terminal nodes into first and second and reports that the part has a
    // noise input.
    auto nodes = [&](const auto* s) {
        first = s->nodePlus, second = s->nodeMinus;
        return true;
    };
    const ListNode* device = part.device;
    switch (part.typeCode) {
    case kComponentPulseSource: return nodes(static_cast<const PulseSourceDevice*>(device));
    case kComponentUserSource: return nodes(static_cast<const UserSourceDevice*>(device));
    // A sine part offers its terminal plus node here, not the internal node its branch uses.
    case kComponentSineSource: return nodes(static_cast<const SineSourceDevice*>(device));
    // Both SPICE source kinds share the general source record.
    case kComponentISpice:
    case kComponentVSpice: return nodes(static_cast<const IndependentSourceDevice*>(device));
    // Any other part type has no noise input; first and second are left as they were.
    default: return false;
    }
}

void LinearSourceRunData(RunDataWalk& w) { Currents<LinearSourceDevice>(w, kLinearSourceDeviceList); }
void LinearSourceLoopElements(std::vector<LoopElement>& e) { VoltageOutputs<LinearSourceDevice>(e, kLinearSourceDeviceList); }
void JoinLinearSourceDcPaths(DcPathGraph& g) { JoinOutputs<LinearSourceDevice>(g, kLinearSourceDeviceList); }

void JoinPolySourceDcPaths(DcPathGraph& g)
{
    // Each record joins its nodePlus and nodeMinus; no control nodes are joined.
    EachListRecord<PolySourceDevice>(kPolySourceDeviceList,
                                     [&](const PolySourceDevice& e) { g.Join(e.nodePlus, e.nodeMinus); });
}

void FormulaSourceRunData(RunDataWalk& w) { Currents<FormulaSourceDevice>(w, kFormulaSourceDeviceList); }
void FormulaSourceLoopElements(std::vector<LoopElement>& e) { VoltageOutputs<FormulaSourceDevice>(e, kFormulaSourceDeviceList); }
void JoinFormulaSourceDcPaths(DcPathGraph& g)
{
    // Unlike JoinOutputs, only the output nodes are joined, never control nodes.
    EachListRecord<FormulaSourceDevice>(kFormulaSourceDeviceList,
                                        [&](const FormulaSourceDevice& b) { g.Join(b.outputPlus, b.outputMinus); });
}

void TableSourceRunData(RunDataWalk& w) { Currents<TableSourceDevice>(w, kTableSourceDeviceList); }
void TableSourceLoopElements(std::vector<LoopElement>& e) { VoltageOutputs<TableSourceDevice>(e, kTableSourceDeviceList); }
void JoinTableSourceDcPaths(DcPathGraph& g) { JoinOutputs<TableSourceDevice>(g, kTableSourceDeviceList); }

void LaplaceSourceRunData(RunDataWalk& w) { Currents<LaplaceSourceDevice>(w, kLaplaceSourceDeviceList); }
void LaplaceSourceLoopElements(std::vector<LoopElement>& e) { VoltageOutputs<LaplaceSourceDevice>(e, kLaplaceSourceDeviceList); }
void JoinLaplaceSourceDcPaths(DcPathGraph& g) { JoinOutputs<LaplaceSourceDevice>(g, kLaplaceSourceDeviceList); }

void FreqTableSourceRunData(RunDataWalk& w) { Currents<FreqTableSourceDevice>(w, kFreqTableSourceDeviceList); }
void FreqTableSourceLoopElements(std::vector<LoopElement>& e)
{
    VoltageOutputs<FreqTableSourceDevice>(e, kFreqTableSourceDeviceList);
}
void JoinFreqTableSourceDcPaths(DcPathGraph& g) { JoinOutputs<FreqTableSourceDevice>(g, kFreqTableSourceDeviceList); }

}  // namespace kq5
