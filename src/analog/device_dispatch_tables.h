#pragma once
// The per-device values of the Newton engine, kept beside the device records of the built
// circuit: one table of solver entries per device list, one entry per record in list order.
// The set-up pass and every load walk a list and its table together, so the entry of a record
// is the one at its position. The engine does not know what an entry holds: the family's row
// names the type of its entries (SolverEntriesOf<T>()), the engine sizes every table from its
// list when the extra unknowns are numbered (NumberDeviceRows) and empties them when the run
// data are freed, and the family reaches its own with SolverEntries<T>(list).
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/device_lists.h"
#include "netlist/device_stamps.h"

namespace kq5 {

// What the engine needs to keep a family's entries without knowing their type.
struct SolverEntryType {
    void* (*make)();
    void (*destroy)(void* entries) noexcept;
    // Gives the table `count` fresh entries unless it holds that many already.
    void (*size)(void* entries, std::size_t count);
};

// The type of a table of T (one per T, shared by every translation unit).
template <class T>
const SolverEntryType* SolverEntriesOf()
{
    static constexpr SolverEntryType type{
        []() -> void* { return new std::vector<T>(); },
        [](void* entries) noexcept { delete static_cast<std::vector<T>*>(entries); },
        [](void* entries, std::size_t count) {
            std::vector<T>& table = *static_cast<std::vector<T>*>(entries);
            if (table.size() != count) table.assign(count, T{});
        },
    };
    return &type;
}

// One list's table of entries, made at its first use.
class SolverEntryTable {
public:
    SolverEntryTable() = default;
    SolverEntryTable(SolverEntryTable&& other) noexcept : entries_(other.entries_), type_(other.type_)
    {
        other.entries_ = nullptr;
    }
    SolverEntryTable& operator=(SolverEntryTable&& other) noexcept;
    SolverEntryTable(const SolverEntryTable&) = delete;
    SolverEntryTable& operator=(const SolverEntryTable&) = delete;
    ~SolverEntryTable();

    // The entries, as a table of T (made empty when the table has none yet).
    template <class T>
    std::vector<T>& As()
    {
        if (!entries_) [[unlikely]]
            Make(SolverEntriesOf<T>());
        assert(type_ == SolverEntriesOf<T>() && "a family's entries read as another type");
        return *static_cast<std::vector<T>*>(entries_);
    }
    // Sizes the table, made of the given type when it has none yet.
    void Size(const SolverEntryType* type, std::size_t count);

private:
    void Make(const SolverEntryType* type);

    void* entries_ = nullptr;
    const SolverEntryType* type_ = nullptr;
};

// One entry of the pool that the conductance of a "V" row goes to, with what it adds there
// while no row holds its node.
struct InitialConductanceEntry {
    std::int32_t entry = 0;
    double value = 0.0;
};

struct DeviceSolverTables {
    // The families' entries, per list (index list + 2).
    std::array<SolverEntryTable, kDeviceListCount> entries;
    // One reserved conductance per "V" row of the initial conditions, which holds its node.
    std::vector<StampRange> heldVoltageStamps;
    // The entries the "V" rows add to in load order, made at set-up, and whether the table
    // holds nothing else: a pass that holds no node then adds just these (the time steps).
    std::vector<InitialConductanceEntry> initialConductances;
    bool onlyInitialConductances = false;

    // First extra row of every record that has one (0 for none), per list (index list + 2),
    // in list order; the device families that the engine does not load itself read theirs here.
    std::array<std::vector<std::int32_t>, kDeviceListCount> rows;
    // The row of every record that carries a branch current (voltage sources of every kind),
    // for the current-controlled devices that name their controlling source.
    std::unordered_map<const ListNode*, std::int32_t> branchOfDevice;
    // First state slot of every record with charge states, per list (index list + 2).
    std::array<std::vector<std::int32_t>, kDeviceListCount> stateSlots;
    // The record addresses the last walk of each list met (index list + 2): a prefetch hint
    // for the next walk, never read as records.
    std::array<std::vector<const ListNode*>, kDeviceListCount> recordTrails;

    bool sized = false;
};

// The first extra row of the record at `position` in list `list`; 0 when it has none.
std::int32_t DeviceRow(int list, std::size_t position);
// The branch row of a voltage source record (any source kind); 0 when it has none.
std::int32_t BranchOfDevice(const ListNode* device);
// The first state slot of the record at `position` in list `list`.
std::int32_t DeviceStateSlot(int list, std::size_t position);

// Sizes every table from its list (entries keep their values when the count is unchanged),
// numbers the extra unknowns after the nodes and the inductor rows, and assigns the state
// slots. Returns the number of unknowns; 15002 cannot occur (sizes come from existing lists),
// an exhausted heap gives -1.
int NumberDeviceRows(int nodeCount);

// Empties every table.
void ClearDeviceSolverTables();

}  // namespace kq5
