/*
 * Tells the kernel how many extra unknowns (branch rows) a source record takes and which of them
 * carries its own current. Once numbering is done, it copies the branch rows, state slots and
 * cross-device links into each family's solver-entry vectors. The *Rows and *CurrentRow functions
 * answer for a single record. The Link*Entries functions walk a device list in order next to its
 * entry table, so entry i must belong to the list's i-th record, and each table must already have
 * at least as many entries as its list has records.
 */
#include "devices/device_rows.h"

#include <unordered_map>

#include "analog/analog_state.h"
#include "core/device_lists.h"
#include "document/component_types.h"
#include "netlist/controlled_source_devices.h"
#include "netlist/inductor_device.h"
#include "netlist/line_switch_devices.h"
#include "netlist/poly_source.h"
#include "netlist/source_device.h"
#include "devices/family_entries.h"

namespace kq5 {

namespace {

// Rows of a member of a controlled-source family by its position in the family: current
// output controlled by a voltage none, by a current (sensing branch) or a voltage output one,
// voltage output controlled by a current two.
int FamilyRows(int member)
{
    // Indexed by a member's position in its family: position 3 gives 2 rows, and any position
    // outside 0 to 3 gives none.
    static constexpr int kRows[4] = {0, 1, 1, 2};
    return member >= 0 && member < 4 ? kRows[member] : 0;
}

int FamilyMember(int kind, int first)
{
    // Kinds 131 to 134 are moved down by 100 before the family's first kind is subtracted, so a
    // kind and that kind plus 100 land on the same member.
    const int member = (kind >= 131 && kind <= 134) ? kind - 100 : kind;
    return member - first;
}

// The output branch among those rows: a voltage output controlled by a current has its
// sensing branch first.
int FamilyCurrentRow(int member)
{
    // Position 3 has two rows with the sensing branch first, so its output is row 1; position 2
    // has one row, which is row 0; current outputs give -1.
    static constexpr int kRow[4] = {-1, -1, 0, 1};
    return member >= 0 && member < 4 ? kRow[member] : -1;
}

template <class Device>
const Device& RecordOf(const ListNode& record)
{
    return static_cast<const Device&>(record);
}

void LinkInductorCores()
{
    // Cores are numbered 0, 1, … in list order, and a core counts as real only when it has a
    // model. An inductor gets -1 when it has no core, its core has no model, or the core is not in
    // the list.
    std::vector<CoreState>& cores = CoreEntries();
    std::vector<InductorStamps>& inductors = InductorEntries();
    std::vector<CouplingStamps>& couplings = CouplingEntries();
    std::unordered_map<const CoreRequest*, std::int32_t> coreIndex;
    std::int32_t position = 0;
    for (CoreRequest& k : ListRecords<CoreRequest>(DeviceList(kCoreRequestList))) {
        cores[static_cast<std::size_t>(position)].isCore = k.model != nullptr;
        coreIndex[&k] = position++;
    }
    std::unordered_map<const InductorDevice*, std::int32_t> inductorIndex;
    std::size_t i = 0;
    for (InductorDevice& l : ListRecords<InductorDevice>(DeviceList(kInductorDeviceList))) {
        inductorIndex[&l] = static_cast<std::int32_t>(i);
        InductorStamps& stamps = inductors[i++];
        const auto found = l.core && l.core->model ? coreIndex.find(l.core) : coreIndex.end();
        stamps.core = found == coreIndex.end() ? -1 : found->second;
    }
    // A null or unknown inductor gives -1, so a coupling to an inductor outside the list stores -1
    // rather than failing.
    auto indexOf = [&](const InductorDevice* l) {
        const auto found = l ? inductorIndex.find(l) : inductorIndex.end();
        return found == inductorIndex.end() ? -1 : found->second;
    };
    i = 0;
    for (CouplingDevice& k : ListRecords<CouplingDevice>(DeviceList(kCouplingDeviceList))) {
        couplings[i].first = indexOf(k.first);
        couplings[i].second = indexOf(k.second);
        ++i;
    }
}

}  // namespace

int IndependentSourceRows(const ListNode& record)
{
    // A voltage source takes one branch row; every other source type takes none.
    return RecordOf<IndependentSourceDevice>(record).sourceType == kSourceVoltage ? 1 : 0;
}

int LinearSourceRows(const ListNode& record)
{
    return FamilyRows(FamilyMember(RecordOf<LinearSourceDevice>(record).outputKind, kComponentIofV));
}

int PolySourceRows(const ListNode& record)
{
    const int type = RecordOf<PolySourceDevice>(record).componentType;
    // Only the two voltage-output polynomial forms take a row.
    return type == kPolyVoltageOfVoltage || type == kPolyVoltageOfCurrent ? 1 : 0;
}

int FormulaSourceRows(const ListNode& record)
{
    return RecordOf<FormulaSourceDevice>(record).outputKind == kComponentNFV ? 1 : 0;
}

int TableSourceRows(const ListNode& record)
{
    return FamilyRows(FamilyMember(RecordOf<TableSourceDevice>(record).outputKind, kComponentNTIofV));
}

int LaplaceSourceRows(const ListNode& record)
{
    return FamilyRows(FamilyMember(RecordOf<LaplaceSourceDevice>(record).outputKind, kComponentLFIofV));
}

int FreqTableSourceRows(const ListNode& record)
{
    return FamilyRows(FamilyMember(RecordOf<FreqTableSourceDevice>(record).outputKind, kComponentLTIofV));
}

int LinearSourceCurrentRow(const ListNode& record)
{
    return FamilyCurrentRow(FamilyMember(RecordOf<LinearSourceDevice>(record).outputKind, kComponentIofV));
}

// Gives 0 for a voltage output, whose single row is its branch, and -1 for a current output.
int PolySourceCurrentRow(const ListNode& record) { return PolySourceRows(record) - 1; }

int FormulaSourceCurrentRow(const ListNode& record) { return FormulaSourceRows(record) - 1; }

int TableSourceCurrentRow(const ListNode& record)
{
    return FamilyCurrentRow(FamilyMember(RecordOf<TableSourceDevice>(record).outputKind, kComponentNTIofV));
}

int LaplaceSourceCurrentRow(const ListNode& record)
{
    return FamilyCurrentRow(FamilyMember(RecordOf<LaplaceSourceDevice>(record).outputKind, kComponentLFIofV));
}

int FreqTableSourceCurrentRow(const ListNode& record)
{
    return FamilyCurrentRow(FamilyMember(RecordOf<FreqTableSourceDevice>(record).outputKind, kComponentLTIofV));
}

void LinkIndependentSourceEntries() { CopyBranchRows(SourceEntries(), kIndependentSourceDeviceList); }
void LinkPulseSourceEntries() { CopyBranchRows(PulseSourceEntries(), kPulseSourceDeviceList); }
void LinkSineSourceEntries() { CopyBranchRows(SineSourceEntries(), kSineSourceDeviceList); }
void LinkUserSourceEntries() { CopyBranchRows(UserSourceEntries(), kUserSourceDeviceList); }

void LinkLinearSourceEntries()
{
    std::vector<LinearSourceStamps>& table = LinearSourceEntries();
    CopyBranchRows(table, kLinearSourceDeviceList);
    std::size_t i = 0;
    for (LinearSourceDevice& e : ListRecords<LinearSourceDevice>(DeviceList(kLinearSourceDeviceList)))
        table[i++].subKind = FamilyMember(e.outputKind, kComponentIofV);
}

void LinkPolySourceEntries()
{
    std::vector<PolyStamps>& table = PolySourceEntries();
    std::size_t i = 0;
    for (PolySourceDevice& p : ListRecords<PolySourceDevice>(DeviceList(kPolySourceDeviceList))) {
        PolyStamps& stamps = table[i];
        stamps.branch = DeviceRow(kPolySourceDeviceList, i);
        ++i;
        const std::size_t n = p.controls.size();
        // The controls are reset only when their count changes; otherwise the existing states are
        // kept and overwritten below.
        if (stamps.controls.size() != n) stamps.controls.assign(n, PolyControlState{});
        const bool currentControlled =
            p.componentType == kPolyCurrentOfCurrent || p.componentType == kPolyVoltageOfCurrent;
        // Control 0 is never written here and keeps its default state after a resize.
        for (std::size_t j = 1; j < n; ++j) {
            const PolyControl& control = p.controls[j];
            PolyControlState& state = stamps.controls[j];
            if (currentControlled) {
                // A current-controlled form reads the controlling source's branch row and leaves
                // second at 0; a voltage-controlled form copies the node pair instead.
                state.first = BranchOfDevice(control.source);
                state.second = 0;
            } else {
                state.first = control.nodePlus;
                state.second = control.nodeMinus;
            }
        }
    }
}

void LinkInductorEntries()
{
    std::vector<InductorStamps>& inductors = InductorEntries();
    CopyBranchRows(inductors, kInductorDeviceList);
    // Branch rows come first, then the links to cores and couplings, then the state slots.
    LinkInductorCores();
    CopyStateSlots(inductors, kInductorDeviceList);
}

void LinkCapacitorEntries() { CopyStateSlots(CapacitorEntries(), kCapacitorDeviceList); }

void LinkCurrentSwitchEntries()
{
    std::vector<SwitchStamps>& table = CurrentSwitchEntries();
    std::size_t i = 0;
    // Each current switch stores the branch row of its controlling source.
    for (CurrentSwitchDevice& w : ListRecords<CurrentSwitchDevice>(DeviceList(kCurrentSwitchDeviceList)))
        table[i++].controlBranch = BranchOfDevice(w.controllingSource);
}

}  // namespace kq5
