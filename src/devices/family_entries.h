/*
 * Gives each family a named accessor to the vector that SolverEntries keeps for that family's
 * device list. The vector is returned by reference, so every pass that calls an accessor works on
 * one shared table per list. Families stamped alike share an entry type but keep separate tables:
 * three source lists, three switch lists and five semiconductor lists.
 */
#pragma once
// Each device family's table of solver entries (one entry per record of its list, in list
// order), as its row declares it.
#include <vector>

#include "analog/solver_entries.h"
#include "core/device_lists.h"
#include "devices/inductor_stamps.h"
#include "devices/linear_device_stamps.h"
#include "devices/poly_stamps.h"
#include "devices/semiconductor_stamps.h"
#include "devices/source_stamps.h"

namespace kq5 {

inline std::vector<ResistorStamps>& ResistorEntries() { return SolverEntries<ResistorStamps>(kResistorDeviceList); }
inline std::vector<CapacitorStamps>& CapacitorEntries() { return SolverEntries<CapacitorStamps>(kCapacitorDeviceList); }
inline std::vector<InductorStamps>& InductorEntries() { return SolverEntries<InductorStamps>(kInductorDeviceList); }
inline std::vector<CouplingStamps>& CouplingEntries() { return SolverEntries<CouplingStamps>(kCouplingDeviceList); }
// Keyed by the core request list rather than a device list, and holding CoreState rather than a
// stamp type.
inline std::vector<CoreState>& CoreEntries() { return SolverEntries<CoreState>(kCoreRequestList); }
inline std::vector<LinearSourceStamps>& LinearSourceEntries()
{
    return SolverEntries<LinearSourceStamps>(kLinearSourceDeviceList);
}
inline std::vector<PolyStamps>& PolySourceEntries() { return SolverEntries<PolyStamps>(kPolySourceDeviceList); }
// The independent, pulse and sine sources share SourceStamps, but each list has its own vector, so
// an index is a position in that list only.
inline std::vector<SourceStamps>& SourceEntries() { return SolverEntries<SourceStamps>(kIndependentSourceDeviceList); }
inline std::vector<SourceStamps>& PulseSourceEntries() { return SolverEntries<SourceStamps>(kPulseSourceDeviceList); }
inline std::vector<SourceStamps>& SineSourceEntries() { return SolverEntries<SourceStamps>(kSineSourceDeviceList); }
inline std::vector<UserSourceStamps>& UserSourceEntries() { return SolverEntries<UserSourceStamps>(kUserSourceDeviceList); }
inline std::vector<SwitchStamps>& VoltageSwitchEntries() { return SolverEntries<SwitchStamps>(kVoltageSwitchDeviceList); }
inline std::vector<SwitchStamps>& CurrentSwitchEntries() { return SolverEntries<SwitchStamps>(kCurrentSwitchDeviceList); }
inline std::vector<SwitchStamps>& SwitchEntries() { return SolverEntries<SwitchStamps>(kSwitchDeviceList); }
inline std::vector<OpampStamps>& OpampEntries() { return SolverEntries<OpampStamps>(kOpampDeviceList); }
// Diodes use the same entry type as the four transistor families below.
inline std::vector<SemiconductorStamps>& DiodeEntries() { return SolverEntries<SemiconductorStamps>(kDiodeDeviceList); }
inline std::vector<SemiconductorStamps>& BjtEntries() { return SolverEntries<SemiconductorStamps>(kBjtDeviceList); }
inline std::vector<SemiconductorStamps>& MosfetEntries() { return SolverEntries<SemiconductorStamps>(kMosfetDeviceList); }
inline std::vector<SemiconductorStamps>& JfetEntries() { return SolverEntries<SemiconductorStamps>(kJfetDeviceList); }
inline std::vector<SemiconductorStamps>& GaasfetEntries() { return SolverEntries<SemiconductorStamps>(kGaasfetDeviceList); }

}  // namespace kq5
