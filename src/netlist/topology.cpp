/*
 * Runs checks on the analog node graph once a circuit is built: nodes with too few connections,
 * digital outputs that drive nothing, loops of inductors and voltage sources, and nodes with no DC
 * path to ground. Device kinds register a DeviceTerminalPairs entry whose callbacks add loop
 * elements and DC path edges, so the checks never look at device lists themselves. Each check
 * returns at once if the build has already failed. It reports only the first finding, and turns
 * running out of memory into FlagCircuitBuildOutOfMemory.
 */
#include "netlist/topology.h"
#include "netlist/spice_messages.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/engineering_numbers.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/connectivity.h"
#include "document/node_table.h"
#include "document/schematic_item.h"
#include "netlist/build_errors.h"
#include "netlist/device_terminal_pairs.h"
#include "netlist/circuit_build_errors.h"
#include "document/component_types.h"
#include "netlist/translate_common.h"

namespace kq5 {

namespace {

// Message numbers reported by these checks.
constexpr int kMsgFewConnections = 10842;
constexpr int kMsgLoopFound = 10853;
constexpr int kMsgODeviceUnconnected = 10855;
constexpr int kMsgNoDcPath = 10856;

// Macro and subcircuit calls are skipped by both pin walks, so their pins add no connections to a
// node.
bool IsBlockCall(int type) { return type == kComponentMacro || type == kComponentSubckt; }

// The node's name as seen from a scope; its number when it has none.
std::string NodeNameForReport(std::int32_t node, int scope)
{
    // The lookup is in the analog domain and seen from the given scope; a node with no name there
    // is shown as its number.
    std::string name = FindNodeName(CircuitNodeTable(), node, scope, kNodeAnalog);
    return name.empty() ? IntToDecimal(node) : name;
}

// The range includes ground (0) and the highest analog node n, so the mark, parent and touched
// vectors, all sized n+1, are never indexed past their end.
bool ValidNode(std::int32_t node, int n) { return node >= 0 && node <= n; }

// ---- the inductor / voltage source loop check ----------------------------------------------

std::vector<LoopElement> LoopElements()
{
    // Elements come in table order, which is ascending loopOrder.
    std::vector<LoopElement> e;
    CollectLoopElements(e);
    return e;
}

// Searches from one root; the index of the element that closed a loop, or -1.
int SearchLoopFrom(std::int32_t root, const std::vector<LoopElement>& elements, std::vector<int>& mark)
{
    // Mark values: 0 is not reached, -1 is the root, and k is the 1-based index of the element
    // that reached the node. Passes repeat until none changes, and an element already marking
    // either end is skipped. For example, with V1 (1,0) and L1 (1,0) from root 0, V1 marks both
    // nodes 1. L1 then finds both ends marked by another element and returns index 1. A chain of
    // V1 (1,0) and L1 (2,1) only marks node 2 and returns -1.
    std::fill(mark.begin(), mark.end(), 0);
    mark[static_cast<std::size_t>(root)] = -1;
    const int n = static_cast<int>(mark.size()) - 1;
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const LoopElement& element = elements[i];
            if (!ValidNode(element.a, n) || !ValidNode(element.b, n)) continue;
            const int k = static_cast<int>(i) + 1;
            int& a = mark[static_cast<std::size_t>(element.a)];
            int& b = mark[static_cast<std::size_t>(element.b)];
            if (a == k || b == k) continue;
            // An element at the root closes a loop when its far end was already reached some other
            // way; otherwise it takes both ends.
            if (a == -1) {
                const bool bMarked = b != 0;
                a = k;
                if (bMarked) return static_cast<int>(i);
                b = k;
                changed = true;
            } else if (a == 0) {
                if (b == -1) {
                    b = a = k;
                    changed = true;
                } else if (b != 0) {
                    a = k;
                    changed = true;
                }
            } else {
                // Both ends already reached through other elements means this element closes a
                // loop.
                if (b != 0) return static_cast<int>(i);
                b = k;
                changed = true;
            }
        }
    }
    return -1;
}

// Whether the elements close any loop at all (a self-loop and two elements side by side count):
// joined node sets, one pass. The search from every root costs the square of a large circuit's
// size, and without a loop it finds nothing.
bool AnyLoop(const std::vector<LoopElement>& elements, int n)
{
    // Union-find over nodes 0..n, with path halving in root. An element whose ends already share a
    // root closes a cycle; a self-loop (a == b) is caught on its own. It only tells whether a loop
    // exists, and SearchLoopFrom then finds which element closed it.
    std::vector<std::int32_t> parent(static_cast<std::size_t>(n) + 1);
    for (std::int32_t node = 0; node <= n; ++node) parent[static_cast<std::size_t>(node)] = node;
    auto root = [&parent](std::int32_t node) {
        while (parent[static_cast<std::size_t>(node)] != node) {
            std::int32_t& up = parent[static_cast<std::size_t>(node)];
            up = parent[static_cast<std::size_t>(up)];
            node = up;
        }
        return node;
    };
    for (const LoopElement& element : elements) {
        if (!ValidNode(element.a, n) || !ValidNode(element.b, n)) continue;
        const std::int32_t a = root(element.a), b = root(element.b);
        if (a == b) return true;
        parent[static_cast<std::size_t>(a)] = b;
    }
    return false;
}

// ---- the DC path check ----------------------------------------------------------------------

// The first component of the document with a pin on the node.
SchematicItem* FirstComponentOnNode(std::int32_t node)
{
    // Returns the first item in document order that is not a block call and has an analog pin
    // (signal kind 0) on the node. Null with no document or no such pin.
    const CircuitDocument* document = CurrentDocument();
    if (!document) return nullptr;
    for (SchematicItem& item : ListRecords<SchematicItem>(document->itemList)) {
        if (!item.IsComponent() || IsBlockCall(ItemComponentType(&item))) continue;
        for (int pin = 0; pin < item.PinCount(); ++pin)
            if (item.pinNodes[static_cast<std::size_t>(pin)] == node && GetPinSignalKind(&item, pin) == 0)
                return &item;
    }
    return nullptr;
}

std::vector<DeviceTerminalPairs>& TerminalPairTable()
{
    // A function-local static, so registrations made before any check are kept for the program's
    // life.
    static std::vector<DeviceTerminalPairs> table;
    return table;
}

}  // namespace

void RegisterDeviceTerminalPairs(const DeviceTerminalPairs& pairs)
{
    // An entry with the same two callbacks is overwritten in place. Otherwise upper_bound inserts
    // after every entry of equal or lower loopOrder, so equal orders keep registration order.
    std::vector<DeviceTerminalPairs>& table = TerminalPairTable();
    for (DeviceTerminalPairs& entry : table) {
        if (entry.loopElements == pairs.loopElements && entry.dcPaths == pairs.dcPaths) {
            entry = pairs;
            return;
        }
    }
    // Kept in loop order, so that the check walks them as they stand.
    auto at = std::upper_bound(table.begin(), table.end(), pairs.loopOrder,
                               [](int order, const DeviceTerminalPairs& entry) { return order < entry.loopOrder; });
    table.insert(at, pairs);
}

void CollectLoopElements(std::vector<LoopElement>& elements)
{
    // Entries with a negative loopOrder add no loop elements but still add DC paths in
    // JoinDcPaths. Null callbacks are skipped.
    for (const DeviceTerminalPairs& entry : TerminalPairTable())
        if (entry.loopOrder >= 0 && entry.loopElements) entry.loopElements(elements);
}

void JoinDcPaths(DcPathGraph& graph)
{
    for (const DeviceTerminalPairs& entry : TerminalPairTable())
        if (entry.dcPaths) entry.dcPaths(graph);
}

std::vector<char> DcPathGraph::Reached() const
{
    // Depth-first walk from ground (node 0) with an explicit stack, so deep node chains cannot
    // overflow the call stack. reached[0] is set at once, which requires neighbours_ to hold at
    // least node 0.
    std::vector<char> reached(neighbours_.size(), 0);
    std::vector<std::int32_t> pending{0};
    reached[0] = 1;
    while (!pending.empty()) {
        const std::int32_t node = pending.back();
        pending.pop_back();
        for (std::int32_t next : neighbours_[static_cast<std::size_t>(node)]) {
            if (reached[static_cast<std::size_t>(next)]) continue;
            reached[static_cast<std::size_t>(next)] = 1;
            pending.push_back(next);
        }
    }
    return reached;
}

// Counts analog pins per node 1..n and remembers the last component on each. Ground and
// out-of-range nodes are ignored.
void CheckAnalogNodeConnections(bool floatingNodes)
{
    const CircuitDocument* document = CurrentDocument();
    if (!document || CircuitBuildFailed()) return;
    const int n = AnalogNodeCount();
    if (n <= 0) return;
    try {
        std::vector<int> count(static_cast<std::size_t>(n) + 1, 0);
        std::vector<SchematicItem*> last(static_cast<std::size_t>(n) + 1, nullptr);
        for (SchematicItem& item : ListRecords<SchematicItem>(document->itemList)) {
            const int type = ItemComponentType(&item);
            if (!item.IsComponent() || type < 0 || IsBlockCall(type)) continue;
            for (int pin = 0; pin < item.PinCount(); ++pin) {
                if (GetPinSignalKind(&item, pin) != 0) continue;
                const std::int32_t node = item.pinNodes[static_cast<std::size_t>(pin)];
                if (node <= 0 || node > n) continue;
                last[static_cast<std::size_t>(node)] = &item;
                // Digital-output pins count only in floatingNodes mode. In the other mode a count
                // of 0 with a digital output as the last component means every pin on the node
                // belongs to a digital output.
                if (type != kComponentDigitalOutput || floatingNodes) ++count[static_cast<std::size_t>(node)];
            }
        }
        for (std::int32_t node = 1; node <= n; ++node) {
            SchematicItem* item = last[static_cast<std::size_t>(node)];
            const int c = count[static_cast<std::size_t>(node)];
            int id = 0;
            // Only the first offending node is reported, and this check does not flag the build as
            // failed. With c == 1 the last-component pointer is never null, since it is set
            // whenever the count grows.
            if (floatingNodes && c == 1)
                id = kMsgFewConnections;
            else if (!floatingNodes && c == 0 && item && ItemComponentType(item) == kComponentDigitalOutput)
                id = kMsgODeviceUnconnected;
            if (id == 0) continue;
            ReportPartMessage(item, id, NodeNameForReport(node, item->scope));
            ShowErrorLocation(item);
            return;
        }
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildOutOfMemory();
    }
}

void CheckInductorSourceLoops(int analogNodeCount)
{
    // A count of 0 is still checked, since two elements both between node 0 and 0 form a loop.
    if (CircuitBuildFailed() || analogNodeCount < 0) return;
    try {
        const std::vector<LoopElement> elements = LoopElements();
        // The cheap union-find screen ends here for the usual circuit with no loop, before the
        // per-root searches.
        if (elements.empty() || !AnyLoop(elements, analogNodeCount)) return;
        std::vector<int> mark(static_cast<std::size_t>(analogNodeCount) + 1, 0);
        // A search from a node that no element touches finds nothing: only the elements' own
        // nodes are roots, so a large circuit with few sources costs little here.
        std::vector<char> touched(mark.size(), 0);
        for (const LoopElement& element : elements) {
            if (!ValidNode(element.a, analogNodeCount) || !ValidNode(element.b, analogNodeCount)) continue;
            touched[static_cast<std::size_t>(element.a)] = 1;
            touched[static_cast<std::size_t>(element.b)] = 1;
        }
        // Roots are tried in node order, and the first closing element found is the one reported.
        for (std::int32_t root = 0; root <= analogNodeCount; ++root) {
            if (!touched[static_cast<std::size_t>(root)]) continue;
            const int closing = SearchLoopFrom(root, elements, mark);
            if (closing < 0) continue;
            // When the device's part cannot be found, a general message without a part is reported
            // instead.
            SchematicItem* component = FindPartOfDevice(elements[static_cast<std::size_t>(closing)].device);
            if (component)
                ReportPartMessage(component, kMsgLoopFound);
            else
                ReportMessage("WLE", CurrentRecord(), 0, kMsgLoopFound);
            FlagCircuitBuildError();
            return;
        }
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildOutOfMemory();
    }
}

// Returns 0, including when a node is reported (that is signalled by FlagCircuitBuildError). It
// returns kMsgInsufficientMemory only when memory runs out.
int CheckDcPathToGround(int analogNodeCount)
{
    if (CircuitBuildFailed() || analogNodeCount <= 0) return 0;
    try {
        DcPathGraph graph(analogNodeCount);
        JoinDcPaths(graph);
        const std::vector<char> reached = graph.Reached();
        // Only the first node not reached from ground is reported, named in the scope of the first
        // component on it.
        for (std::int32_t node = 1; node <= analogNodeCount; ++node) {
            if (reached[static_cast<std::size_t>(node)]) continue;
            SchematicItem* component = FirstComponentOnNode(node);
            if (component)
                ReportPartMessage(component, kMsgNoDcPath, NodeNameForReport(node, component->scope));
            else
                ReportMessage("WLE", CurrentRecord(), 0, kMsgNoDcPath, NodeNameForReport(node, 0));
            FlagCircuitBuildError();
            return 0;
        }
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildOutOfMemory();
        return kMsgInsufficientMemory;
    }
    return 0;
}

}  // namespace kq5
