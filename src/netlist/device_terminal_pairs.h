#pragma once
// What the topology checks of the circuit build see of the device records: the elements that fix
// the voltage between two nodes (the loop check) and the node pairs a device joins by a DC path
// (the check for nodes without one). The device families, which sit above the netlist, register
// their walks at start-up with their rows (the terminalPairs of the row); the checks walk them.
#include <cstdint>
#include <vector>

#include "core/linked_list.h"

namespace kq5 {

// An element that fixes the voltage between nodes a and b: an inductor or a voltage-driving
// source.
struct LoopElement {
    std::int32_t a;
    std::int32_t b;
    const ListNode* device;
};

// The nodes joined by DC paths, 0 to n.
class DcPathGraph {
public:
    explicit DcPathGraph(int n) : n_(n), neighbours_(static_cast<std::size_t>(n) + 1) {}

    void Join(std::int32_t a, std::int32_t b)
    {
        if (a < 0 || a > n_ || b < 0 || b > n_ || a == b) return;
        Add(a, b);
        Add(b, a);
    }

    // Ground and everything joined to it.
    std::vector<char> Reached() const;

private:
    // Parallel devices repeat a neighbour; the walk skips what it reached, so repeats cost
    // less than a search of a busy node's list for each new one.
    void Add(std::int32_t from, std::int32_t to) { neighbours_[static_cast<std::size_t>(from)].push_back(to); }

    int n_;
    std::vector<std::vector<std::int32_t>> neighbours_;
};

// Appends the family's voltage-fixing elements, its devices in list order.
using LoopElementsFn = void (*)(std::vector<LoopElement>& elements);
// Joins the node pairs of the family's devices.
using DcPathsFn = void (*)(DcPathGraph& graph);

struct DeviceTerminalPairs {
    // The place of the family's elements in the loop check, lower first: the first element to
    // close a loop is the one reported (-1: it has none).
    int loopOrder = -1;
    LoopElementsFn loopElements = nullptr;
    DcPathsFn dcPaths = nullptr;
};

// Keeps a family's walks (once, however often the families register).
void RegisterDeviceTerminalPairs(const DeviceTerminalPairs& pairs);

// The registered walks: the loop elements in loop order, the DC paths of every family.
void CollectLoopElements(std::vector<LoopElement>& elements);
void JoinDcPaths(DcPathGraph& graph);

}  // namespace kq5
