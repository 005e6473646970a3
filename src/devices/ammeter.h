#pragma once
// Ammeters: 0 V sources that the build puts in series with a device terminal whose current a
// formula reads, so that the current is an unknown of the solve (the branch of the ammeter)
// and Newton's method and the AC matrix follow it, as they follow a voltage source's current.
// Each takes two unknowns after the nodes: the terminal's own node, on which the device now
// stands, and its branch current, which flows from the circuit's node into the terminal.
#include <cstdint>
#include <string_view>

#include "core/linked_list.h"
#include "netlist/device_stamps.h"

namespace kq5 {

inline constexpr int kAmmeterDeviceList = 12;

struct AmmeterDevice : PooledListNode {
    const ListNode* device = nullptr;  // the device whose terminal it reads
    std::int32_t* terminal = nullptr;  // the terminal's node field, which names it
    std::int32_t node = 0;             // the circuit's node the terminal stood on
    // The node fields of the device that move to the terminal's own node: the terminal's and
    // the inner nodes that were the same node.
    std::int32_t* moved[3] = {nullptr, nullptr, nullptr};
    bool placed = false;  // the device stands on the terminal's own node
    StampRange stamps;
};

// Puts the ammeters' devices on their terminals' own nodes; the circuit build does it last,
// after its checks of the circuit as it was written.
void PlaceAmmeters();

struct DeviceRecordFields;
// The unknown of the current into the device's terminal that the quantity names, the ammeter
// made at the first ask when make is set (see DevicesState::terminalCurrentUnknownOf).
std::int32_t AmmeterCurrentUnknown(const DeviceRecordFields& device, std::string_view quantity, bool make);

void RegisterAmmeterFamily();

}  // namespace kq5
