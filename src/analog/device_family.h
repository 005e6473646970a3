#pragma once
// A device family's row: what the engine asks of a family, declared once by the family in its
// own files and handed to RegisterDeviceFamily when the circuit device record types are
// registered. The engine keeps the rows and walks them; it names no family itself.
//
// A row is written with designated initializers, one member a line, so that a family states
// only what it has:
//
//     RegisterDeviceFamily({
//         .name = "diode",
//         .list = kDiodeDeviceList,
//         .kind = kSlotDiodes,
//         .setup = SetupDiodes,
//         .load = LoadDiodes,
//         .entries = SolverEntriesOf<SemiconductorStamps>(),
//         .statesEach = 1,
//         .stateOrder = 3,
//         .acKind = kAcDiodes,
//         .acStamper = AcLoadDiodes,
//         .noiseKind = kNoiseDiodes,
//         .noise = AddDiodeNoiseSources,
//     });
#include <vector>

#include "analog/device_dispatch.h"
#include "analog/device_dispatch_tables.h"
#include "core/linked_list.h"
#include "analog/noise.h"
#include "analog/stamp_ac.h"

namespace kq5 {

// The list of a row that has no records of its own.
inline constexpr int kNoFamilyList = kNoKindList;

struct DeviceFamily {
    // What the family is called in debug output and checks.
    const char* name = "";
    // The device list holding the family's records (kNoFamilyList: none of its own).
    int list = kNoFamilyList;

    // The set-up and load of its slot in the load order (kSlotCount: no load of its own).
    DeviceKindSlot kind = kSlotCount;
    DeviceSetupFn setup = nullptr;
    DeviceLoadFn load = nullptr;
    // When its load runs (see LoadCondition).
    LoadCondition loadWhen = kLoadAlways;
    // The type of its solver entries, one per record of its list (SolverEntriesOf<T>(); null:
    // none). A list shared by several rows names it in one of them.
    const SolverEntryType* entries = nullptr;
    // Extra unknowns of each record (branch currents, inner nodes): a count every record takes,
    // or one read from the record. The families are numbered after the nodes in rowOrder
    // (from 1; 0: no rows).
    int rowsEach = 0;
    int (*rowsOf)(const ListNode& record) = nullptr;
    int rowOrder = 0;
    // Its rows are branch currents that current-controlled devices name (BranchOfDevice).
    bool branchCurrents = false;
    // Integrated states of each record, four state slots each, laid out family by family in
    // stateOrder (from 1; 0: none).
    int statesEach = 0;
    int stateOrder = 0;
    // Hands the numbering to the family's solver entries (rows, state slots, links).
    void (*linkEntries)() = nullptr;

    // Its AC stamps (kAcStamperCount: none) and noise generators (kNoiseBuilderCount: none).
    AcStamperSlot acKind = kAcStamperCount;
    AcStamperFn acStamper = nullptr;
    NoiseBuilderSlot noiseKind = kNoiseBuilderCount;
    NoiseBuilderFn noise = nullptr;
};

// Installs a family's handlers and keeps its row.
void RegisterDeviceFamily(const DeviceFamily& family);

// The rows registered so far, in registration order.
const std::vector<DeviceFamily>& DeviceFamilies();

}  // namespace kq5
