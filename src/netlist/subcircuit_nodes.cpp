/*
 * Keeps the node rows of a circuit expansion, all held in the reader state that NetlistReader()
 * returns. Each node name a pin uses becomes a row with its own name, scope and path scope, and
 * rows on one net share a union-find group; ground is row 0 and group 0, and it stays the root of
 * any net it joins. While the circuit is read, pins hold row indices from ResolveNodeName.
 * ClassifyNodeDomains then finds nets where analog and digital pins meet and inserts an interface
 * on each. NumberNodesByDomain numbers the nets per domain, rewrites every pin to its net's number
 * and fills the node table in row order. From then on ResolveNodeName gives numbers, and
 * CheckPowerNodes compares them with the pins of sources.
 */
#include "netlist/subcircuit_nodes.h"

#include <algorithm>
#include <new>

#include "core/char_classes.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/node_table.h"
#include "document/schematic_item.h"
#include "netlist/build_errors.h"
#include "document/component_types.h"
#include "document/scope_names.h"
#include "netlist/spice_elements.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_reader_state.h"
#include "netlist/token_patterns.h"
#include "netlist/translate_components.h"
#include "document/component_definition.h"

namespace kq5 {

namespace {

constexpr int kMsgExpectingSubcircuitNode = 11900;
constexpr int kMsgConstantOnAnalog = 10912;
constexpr int kMsgInterfaceMismatch = 10916;
constexpr int kMsgPowerNodeUnsourced = 10921;
constexpr int kMsgLabelTooLong = 10928;
// Longest qualified node name, interface suffix included, that InsertInterfaceDevices accepts
// before it reports the label as too long.
constexpr std::size_t kMaxInterfaceNodeName = 195;

// The digital constant names; a name's index here is its slot in digitalConstantNodes.
constexpr std::string_view kDigitalConstants[] = {"$D_HI", "$D_LO", "$D_X", "$D_NC"};

// Index of the name in kDigitalConstants, or -1 when it is none of the four.
int DigitalConstantIndex(std::string_view name)
{
    for (int i = 0; i < 4; ++i)
        if (name == kDigitalConstants[i]) return i;
    return -1;
}

// Names that are never qualified with a scope path. $D_NC is left out: ResolveNodeName gives each
// of its uses a row of its own.
bool IsGlobalNodeName(std::string_view name)
{
    return name.starts_with("$G_") || name == "$D_HI" || name == "$D_LO" || name == "$D_X";
}

// Appends a group that is its own parent and returns its index, which equals the old size of
// groupParent.
std::int32_t NewGroup()
{
    std::vector<std::int32_t>& parents = NetlistReader().groupParent;
    parents.push_back(static_cast<std::int32_t>(parents.size()));
    return parents.back();
}

// Finds the root by path halving: each step points the group at its grandparent, so later lookups
// take fewer steps. Out-of-range groups give -1.
std::int32_t RootGroup(std::int32_t group)
{
    std::vector<std::int32_t>& parents = NetlistReader().groupParent;
    if (group < 0 || static_cast<std::size_t>(group) >= parents.size()) return -1;
    while (parents[static_cast<std::size_t>(group)] != group) {
        std::int32_t& parent = parents[static_cast<std::size_t>(group)];
        parent = parents[static_cast<std::size_t>(parent)];
        group = parent;
    }
    return group;
}

// Joins two nets; ground stays the root of a net it joins.
void JoinGroups(std::int32_t a, std::int32_t b)
{
    a = RootGroup(a);
    b = RootGroup(b);
    if (a < 0 || b < 0 || a == b) return;
    std::vector<std::int32_t>& parents = NetlistReader().groupParent;
    // Example: joining group 5 with ground 0 swaps them, so parents[5] becomes 0 rather than
    // parents[0] becoming 5.
    if (b == 0) std::swap(a, b);
    parents[static_cast<std::size_t>(b)] = a;
}

// A new row named `name` qualified with the path of pathScope (0: not qualified), named in
// `scope`; entered in the node-name table when named. notFound: the table was just searched
// for the name in vain.
std::int32_t AddNodeRow(std::string_view name, int pathScope, std::int32_t group, int scope, bool named,
                        bool notFound = false)
{
    NetlistReaderState& state = NetlistReader();
    const auto row = static_cast<std::int32_t>(state.nodes.size());
    // Row names are addressed by 32-bit offsets into nodeNameChars, so growth past that range is
    // treated as an out-of-memory failure.
    if (state.nodeNameChars.size() + name.size() > 0xFFFFFFFFu) throw std::bad_alloc();
    ExpansionNode node;
    node.nameStart = static_cast<std::uint32_t>(state.nodeNameChars.size());
    node.nameLength = static_cast<std::uint32_t>(name.size());
    node.group = group;
    node.scope = scope;
    node.pathScope = pathScope;
    state.nodeNameChars.append(name);
    state.nodes.push_back(node);
    // The stored copy: a name given from these characters may have moved with them.
    const std::string_view stored = std::string_view(state.nodeNameChars).substr(node.nameStart, node.nameLength);
    // Only named rows enter the node-name table. The absent-name insert is used when the caller
    // has just looked the name up without a match.
    if (named && notFound)
        InsertAbsentScopedNodeName(pathScope, stored, row);
    else if (named)
        InsertScopedNodeName(pathScope, stored, row);
    return row;
}

// Row 0 is ground: named "0" but kept out of the name table, so FindNodeRow answers "0" by itself.
// Callers run this before making groups so that group 0 exists first.
void EnsureGroundRow()
{
    NetlistReaderState& state = NetlistReader();
    if (!state.nodes.empty()) return;
    AddNodeRow("0", 0, 0, 0, false);
    if (state.groupParent.empty()) state.groupParent.push_back(0);
}

// A row's own name, without its scope's path.
std::string_view OwnNameOfRow(const ExpansionNode& node)
{
    return std::string_view(NetlistReader().nodeNameChars).substr(node.nameStart, node.nameLength);
}

// The row's name is its own name: no path qualifies it.
bool IsUnqualifiedRow(const ExpansionNode& node)
{
    // A scope that cannot be found counts as no path, the same as path scope 0.
    const SubcktScope* entry = node.pathScope > 0 ? FindScope(node.pathScope) : nullptr;
    return !entry || entry->pathLength == 0;
}

bool IsCall(const SchematicItem& item)
{
    const int type = ItemComponentType(&item);
    return type == kComponentMacro || type == kComponentSubckt;
}

// A part of an interface the build put between the domains (its call is named "X$..."): its
// analog side may share a net with digital pins elsewhere, as where a gate drives a net that a
// macro's gate reads, and that net takes an interface of its own for them.
bool InBuiltInterface(const SchematicItem& item)
{
    const auto& scopes = NetlistReader().scopes;
    if (item.scope <= 0 || static_cast<std::size_t>(item.scope) >= scopes.size()) return false;
    const SchematicItem* call = scopes[static_cast<std::size_t>(item.scope)].call;
    if (!call) return false;
    const std::string& part = GetAttributeText(call, kAttrPart);
    // Compared case-insensitively on the X only, so both "X$..." and "x$..." count.
    return part.size() > 1 && ToUpperChar(part[0]) == 'X' && part[1] == '$';
}

// Every component of the current document in list order; empty when there is no document.
std::vector<SchematicItem*> Components()
{
    std::vector<SchematicItem*> items;
    if (CircuitDocument* document = CurrentDocument())
        for (SchematicItem& item : ListRecords<SchematicItem>(document->itemList))
            if (item.IsComponent()) items.push_back(&item);
    return items;
}

// Pins with an index below this count are inputs and the rest are outputs. A part without a
// definition has no inputs, so all its pins count as outputs.
int InputPinCount(const SchematicItem& item)
{
    const int type = ItemComponentType(&item);
    if (type == kComponentPullup || type == kComponentPulldn) return 1;
    return item.definition ? item.definition->inputPinCount : 0;
}

// The node-name table's row for an expansion row: its own name and the scope of its path, as
// the expansion keeps them.
NodeNameRow TableRowOf(std::int32_t node, std::int32_t number, int domain)
{
    const ExpansionNode& row = NetlistReader().nodes[static_cast<std::size_t>(node)];
    return NodeNameRow{std::string(OwnNameOfRow(row)), number, row.scope, static_cast<std::int16_t>(domain),
                       IsUnqualifiedRow(row) ? 0 : row.pathScope};
}

// Grows the group records on demand, so a group made after the records were sized still gets one.
NodeGroup& GroupRecord(std::int32_t root)
{
    std::vector<NodeGroup>& groups = NetlistReader().groups;
    if (static_cast<std::size_t>(root) >= groups.size()) groups.resize(static_cast<std::size_t>(root) + 1);
    return groups[static_cast<std::size_t>(root)];
}

}  // namespace

namespace {

// The number of a node row after the domains are numbered.
std::int32_t NumberOfRow(std::int32_t row)
{
    // Reads the numbers NumberNodesByDomain stored; a row whose net has no record gives 0, which
    // is ground.
    const std::int32_t root = NodeGroupOf(row);
    const std::vector<NodeGroup>& groups = NetlistReader().groups;
    return root >= 0 && static_cast<std::size_t>(root) < groups.size() ? groups[static_cast<std::size_t>(root)].number : 0;
}

}  // namespace

// Makes sure the ground row and group 0 exist, so a new group never takes index 0.
std::int32_t NewNodeGroup()
{
    EnsureGroundRow();
    return NewGroup();
}

// Starts an expansion with the ground row alone. The digital constant slots go back to -1 until
// numbering fills them.
void ResetExpansionNodes()
{
    NetlistReaderState& state = NetlistReader();
    state.nodes.clear();
    state.nodeNameChars.clear();
    state.groupParent.clear();
    state.groups.clear();
    state.nodeNames.Clear();
    state.analogNodeCount = 0;
    state.digitalNodeCount = 0;
    state.digitalConstantNodes.fill(-1);
    state.powerNodes.clear();
    state.nodesNumbered = false;
    EnsureGroundRow();
}

// Swapping with empty containers frees their storage, which clear() would keep. The ground row is
// not recreated here, so ResetExpansionNodes must run before the next expansion.
void ReleaseExpansionNodes()
{
    NetlistReaderState& state = NetlistReader();
    std::vector<ExpansionNode>().swap(state.nodes);
    std::string().swap(state.nodeNameChars);
    state.nodeNames.Clear();
    std::vector<std::int32_t>().swap(state.groupParent);
    std::vector<NodeGroup>().swap(state.groups);
}

// Gives the node for a name in the current scope and, when group is 0 or more, joins the node's
// net to that group. Before numbering the node is a row index; after it, a node number. node stays
// -1 when this fails.
int ResolveNodeName(std::string_view name, std::int32_t& node, std::int32_t group)
{
    node = -1;
    try {
        EnsureGroundRow();
        std::string_view plain = name;
        // "[name]" stands for name. An opening bracket with no closing one is reported and gives
        // kMsgAlreadyReported.
        if (!plain.empty() && plain.front() == '[') {
            if (plain.size() < 2 || plain.back() != ']') {
                ReportNetlistMessage("WNE", CurrentRecord(), NetlistReader().currentElement, kMsgExpectingSubcircuitNode, "]");
                return kMsgAlreadyReported;
            }
            plain = plain.substr(1, plain.size() - 2);
        }
        // Ground needs no row lookup, and joining ground into a group makes ground that net's
        // root.
        if (plain == "0") {
            NetlistReader().groundUsed = true;
            node = 0;
            if (group > 0) JoinGroups(0, group);
            return 0;
        }
        const int scope = CurrentScope();
        // $D_NC is never looked up or entered in the table: each use makes a new unnamed row, on
        // its own net unless a group is given.
        if (plain == "$D_NC") {
            node = AddNodeRow(plain, 0, group >= 0 ? group : NewGroup(), scope, false);
            return 0;
        }
        // Global names are looked up with path scope 0, so "$G_VCC" names one row in every scope;
        // other names are kept apart per scope.
        const int pathScope = IsGlobalNodeName(plain) ? 0 : scope;
        const std::int32_t known = LookupScopedNodeName(pathScope, plain);
        NetlistReaderState& state = NetlistReader();
        if (state.nodesNumbered) {
            // After the domains are numbered a name gives its node number; a new name is a new
            // analog node.
            if (known >= 0) {
                node = NumberOfRow(known);
                return 0;
            }
            // A name first used after numbering gets a group with no pins yet. It is numbered as
            // the next analog node, and its table row is appended at the row's own index, keeping
            // the table in row order.
            const std::int32_t row = AddNodeRow(plain, pathScope, NewGroup(), scope, true, true);
            NodeGroup numbered;
            numbered.domain = 0;
            numbered.number = ++state.analogNodeCount;
            GroupRecord(NodeGroupOf(row)) = numbered;
            CircuitNodeTable().rows.push_back(TableRowOf(row, numbered.number, 0));
            if (CircuitDocument* document = CurrentDocument()) {
                document->nodeCount = state.analogNodeCount;
                document->analysisNodeCounts[0] = state.analogNodeCount;
            }
            node = numbered.number;
            return 0;
        }
        // Before numbering, a known name gives its row, and its net merges with the caller's
        // group.
        if (known >= 0) {
            node = known;
            if (group >= 0) JoinGroups(NodeGroupOf(known), group);
            return 0;
        }
        // A new name gets a row in the given group, or on a new net of its own when the group is
        // negative.
        node = AddNodeRow(plain, pathScope, group >= 0 ? group : NewGroup(), scope, true, true);
    } catch (const std::bad_alloc&) {
        return ReportReaderOutOfMemory();
    }
    return 0;
}

// Global names used by a macro export get a new unnamed row on the given group each time, without
// a lookup. Other names, and bracketed names missing their "]", go through ResolveNodeName.
int ResolveMacroNodeTextForExport(std::string_view name, std::int32_t& node, std::int32_t group)
{
    std::string_view plain = name;
    if (plain.size() >= 2 && plain.front() == '[' && plain.back() == ']') plain = plain.substr(1, plain.size() - 2);
    if (!IsGlobalNodeName(plain)) return ResolveNodeName(name, node, group);
    try {
        EnsureGroundRow();
        node = AddNodeRow(plain, 0, group, CurrentScope(), false);
    } catch (const std::bad_alloc&) {
        return ReportReaderOutOfMemory();
    }
    return 0;
}

std::int32_t NodeGroupOf(std::int32_t node)
{
    const std::vector<ExpansionNode>& nodes = NetlistReader().nodes;
    if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) return -1;
    return RootGroup(nodes[static_cast<std::size_t>(node)].group);
}

std::string NodeRowName(std::int32_t node)
{
    const std::vector<ExpansionNode>& nodes = NetlistReader().nodes;
    if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) return {};
    const ExpansionNode& row = nodes[static_cast<std::size_t>(node)];
    return QualifyNameWithScope(OwnNameOfRow(row), row.pathScope);
}

// The qualified name's row, or a negative value when it is not in the table.
std::int32_t FindNodeRow(std::string_view qualifiedName)
{
    // The ground row is not in the name table, so "0" is answered here.
    if (qualifiedName == "0") return 0;
    return LookupNodeNameTrie(qualifiedName);
}

std::int32_t NodeRowCount() { return static_cast<std::int32_t>(NetlistReader().nodes.size()); }

namespace {

// Puts the interface between the analog node and the digital node; the digital pins on the
// net `digitalPinsNet` then sit on the digital node.
int ConnectInterface(std::int32_t analogNode, std::int32_t digitalNode, std::int32_t digitalPinsNet, int interfaceKind)
{
    // The part whose pin decides the interface: a driving output for D-to-A, else the first
    // digital pin on the node.
    SchematicItem* part = nullptr;
    // Stays -1 when no digital pin sits on the net; the part is null in that case as well.
    int partPin = -1;
    const std::vector<SchematicItem*> items = Components();
    for (SchematicItem* item : items) {
        if (IsCall(*item)) continue;
        for (int pin = 0; pin < item->PinCount() && !part; ++pin) {
            if (GetPinSignalKind(item, pin) != 1 || NodeGroupOf(item->pinNodes[static_cast<std::size_t>(pin)]) != digitalPinsNet)
                continue;
            // A D-to-A interface is chosen by the part that drives the net, so input pins are
            // skipped. For example, with 2 inputs, pin 2 is the first pin that can qualify.
            if (interfaceKind == kInterfaceDtoA && pin < InputPinCount(*item)) continue;
            part = item;
            partPin = pin;
        }
        if (part) break;
    }
    // The interface the part's I/O model names (read while its pin sits on the analog node); a
    // part without one gets the default interface parts.
    int status = 1;
    // InsertDigitalInterface reads the pin's node, so the pin is moved onto the analog node for
    // the call and then put back. Otherwise the interface would be made on the digital side.
    if (part) {
        std::int32_t& pinNode = part->pinNodes[static_cast<std::size_t>(partPin)];
        const std::int32_t held = pinNode;
        if (NodeGroupOf(pinNode) != NodeGroupOf(analogNode)) pinNode = analogNode;
        status = InsertDigitalInterface(part, digitalNode, partPin, interfaceKind);
        pinNode = held;
    }
    // 1 means no part was found, or no interface was made from its model; 0 means one was made.
    // Any other value is a failure, reported as out of memory unless it was already reported.
    if (status > 1) return status == kMsgAlreadyReported ? status : ReportReaderOutOfMemory();
    // Every digital pin still on the net moves to the digital node. digitalPinsNet is the root
    // read before the moves, so moving one pin does not hide the others.
    for (SchematicItem* item : items) {
        if (IsCall(*item)) continue;
        bool moved = false;
        for (int pin = 0; pin < item->PinCount(); ++pin) {
            std::int32_t& pinNode = item->pinNodes[static_cast<std::size_t>(pin)];
            if (GetPinSignalKind(item, pin) != 1 || NodeGroupOf(pinNode) != digitalPinsNet) continue;
            pinNode = digitalNode;
            moved = true;
        }
        if (moved && interfaceKind == kInterfaceDtoA && !SetAttribute(CurrentRecord(), item, kAttrIsDtoA, "TRUE"))
            return kMsgAlreadyReported;
    }
    // When no interface came from a part's model, the default interface is placed between the two
    // nodes.
    return status == 1 ? NewInterfaceComponent(interfaceKind, analogNode, digitalNode) : 0;
}

// The suffix of the node an interface of the kind makes for the digital pins of a node.
std::string_view InterfaceSuffix(int interfaceKind) { return interfaceKind == kInterfaceDtoA ? "$DTOA" : "$ATOD"; }

}  // namespace

// Makes a digital node beside an analog row and puts an interface between them; the digital pins
// on the row's net move to the new node. For example, a row "OUT" gets "OUT$DTOA" or "OUT$ATOD" in
// the same scope and path, on a new net.
int InsertInterfaceDevices(std::int32_t node, int interfaceKind)
{
    NetlistReaderState& state = NetlistReader();
    std::string name = NodeRowName(node);
    name += InterfaceSuffix(interfaceKind);
    // The qualified name plus the suffix is checked, since that is the full name the new row will
    // carry.
    if (name.size() > kMaxInterfaceNodeName) {
        ReportNetlistMessage("WLE", CurrentRecord(), 0, kMsgLabelTooLong, name);
        return kMsgAlreadyReported;
    }
    try {
        // The row's fields are read into the arguments before AddNodeRow appends a row, which
        // could move the rows vector.
        const ExpansionNode& row = state.nodes[static_cast<std::size_t>(node)];
        std::string ownName(OwnNameOfRow(row));
        ownName += InterfaceSuffix(interfaceKind);
        const std::int32_t digitalNode = AddNodeRow(ownName, row.pathScope, NewGroup(), row.scope, true);
        return ConnectInterface(node, digitalNode, NodeGroupOf(node), interfaceKind);
    } catch (const std::bad_alloc&) {
        return ReportReaderOutOfMemory();
    }
}

// Strips one interface suffix. A name that is only the suffix is kept, so "$ATOD" stays "$ATOD".
std::string_view NodeNameBeforeInterface(std::string_view name)
{
    for (int kind : {kInterfaceAtoD, kInterfaceDtoA}) {
        const std::string_view suffix = InterfaceSuffix(kind);
        if (name.size() > suffix.size() && name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
    }
    return name;
}

// Here the digital pins moved are those already on the digital node's net, and they are reassigned
// to that node.
int ConnectInterfaceNodes(std::int32_t analogNode, std::int32_t digitalNode, int interfaceKind)
{
    try {
        return ConnectInterface(analogNode, digitalNode, NodeGroupOf(digitalNode), interfaceKind);
    } catch (const std::bad_alloc&) {
        return ReportReaderOutOfMemory();
    }
}

// Must run while pins still hold row indices, that is, before NumberNodesByDomain. Returns 0, or
// the status of the first failure.
int ClassifyNodeDomains()
{
    NetlistReaderState& state = NetlistReader();
    EnsureGroundRow();
    // Pin flags are rebuilt from scratch for the groups that exist now; groups added by interfaces
    // get records through GroupRecord.
    state.groups.assign(state.groupParent.size(), NodeGroup{});
    const std::vector<SchematicItem*> items = Components();
    for (SchematicItem* item : items) {
        if (IsCall(*item)) continue;
        // Signal kind 1 marks a digital pin, and a digital pin at or past the input count is an
        // output that drives its net.
        const int inputs = InputPinCount(*item);
        for (int pin = 0; pin < item->PinCount(); ++pin) {
            const std::int32_t root = NodeGroupOf(item->pinNodes[static_cast<std::size_t>(pin)]);
            if (root < 0) continue;
            NodeGroup& group = GroupRecord(root);
            if (GetPinSignalKind(item, pin) == 1) {
                group.pins |= kPinGroupDigital;
                if (pin >= inputs) group.pins |= kGroupDrivenDigital;
            } else {
                group.pins |= kPinGroupAnalog;
            }
        }
    }
    for (std::int32_t node = 0; node < NodeRowCount(); ++node) {
        // The constants are global names: never qualified.
        const ExpansionNode& row = state.nodes[static_cast<std::size_t>(node)];
        // Only the unqualified rows named as constants are checked; a qualified "$D_HI" is an
        // ordinary local name.
        if (!IsUnqualifiedRow(row) || DigitalConstantIndex(OwnNameOfRow(row)) < 0) continue;
        const std::string name(OwnNameOfRow(row));
        const NodeGroup& group = GroupRecord(NodeGroupOf(node));
        // Not even beside digital pins: the net would get an interface that reads the analog
        // side into the digital one, and the constant would read whatever the analog parts
        // leave there (0 V for a resistor to ground) in place of its own level.
        if (group.pins & kPinGroupAnalog) {
            ReportNetlistMessage("WLE", CurrentRecord(), 0, kMsgConstantOnAnalog, name);
            return kMsgAlreadyReported;
        }
    }
    // One interface per net where analog and digital pins meet.
    std::vector<std::int32_t> mixedNodes;
    std::vector<bool> seen(state.groupParent.size(), false);
    // The first row found on each net stands for that net, so each mixed net gets one interface
    // even when several rows share it.
    for (std::int32_t node = 0; node < NodeRowCount(); ++node) {
        const std::int32_t root = NodeGroupOf(node);
        if (root < 0 || seen[static_cast<std::size_t>(root)]) continue;
        seen[static_cast<std::size_t>(root)] = true;
        const NodeGroup& group = GroupRecord(root);
        if ((group.pins & kPinGroupAnalog) && (group.pins & kPinGroupDigital)) mixedNodes.push_back(node);
    }
    for (std::int32_t node : mixedNodes) {
        const std::int32_t root = NodeGroupOf(node);
        // A digital input or output component on a mixed net is refused, unless it belongs to an
        // interface the build placed.
        for (SchematicItem* item : items) {
            const int type = ItemComponentType(item);
            if ((type != kComponentDigitalInput && type != kComponentDigitalOutput) || InBuiltInterface(*item)) continue;
            for (std::int32_t pinNode : item->pinNodes) {
                if (NodeGroupOf(pinNode) != root) continue;
                ReportNetlistMessage("WNE", CurrentRecord(), item, kMsgInterfaceMismatch,
                                     kComponentTypeTable[type].name);
                return kMsgAlreadyReported;
            }
        }
        // A net with a driving digital output gets a D-to-A interface; a net whose digital pins
        // are all inputs gets A-to-D.
        const int kind = (GroupRecord(root).pins & kGroupDrivenDigital) ? kInterfaceDtoA : kInterfaceAtoD;
        if (int status = InsertInterfaceDevices(node, kind)) return status;
    }
    return 0;
}

// Numbers each net in its domain, starting from the first pin that touches it. Pins of kind 1 take
// the next digital number and all other kinds take the next analog number, both starting at 1,
// while ground stays analog 0. Pins then hold numbers instead of rows.
int NumberNodesByDomain()
{
    NetlistReaderState& state = NetlistReader();
    EnsureGroundRow();
    try {
        std::vector<NodeGroup> groups(state.groupParent.size());
        groups[0].domain = 0;
        groups[0].number = 0;
        std::int32_t analog = 0;
        std::int32_t digital = 0;
        // Whether any pin is of a kind other than analog: with none, every pin matches its net.
        bool otherKinds = false;
        // A net keeps the kind of the first pin seen on it. Parts are scanned before calls, so a
        // call's pin kinds decide only nets that no part touches.
        auto classify = [&](std::int32_t root, int kind) {
            otherKinds |= kind != 0;
            NodeGroup& group = groups[static_cast<std::size_t>(root)];
            if (group.domain >= 0) return;
            group.domain = static_cast<std::int8_t>(kind);
            group.number = kind == 1 ? ++digital : ++analog;
        };
        const std::vector<SchematicItem*> items = Components();
        for (SchematicItem* item : items) {
            if (IsCall(*item)) continue;
            for (int pin = 0; pin < item->PinCount(); ++pin) {
                const std::int32_t root = NodeGroupOf(item->pinNodes[static_cast<std::size_t>(pin)]);
                if (root >= 0) classify(root, GetPinSignalKind(item, pin));
            }
        }
        // Nets that only calls touch take the kind their pin names say.
        for (SchematicItem* item : items) {
            if (!IsCall(*item)) continue;
            for (int pin = 0; pin < item->PinCount(); ++pin) {
                const std::int32_t root = NodeGroupOf(item->pinNodes[static_cast<std::size_t>(pin)]);
                if (root >= 0) classify(root, GetPinSignalKind(item, pin));
            }
        }
        // A part pin whose kind differs from its net's domain is set to 0, which is ground. For
        // example, an analog pin on a net a digital pin numbered first is cut off that way. Call
        // pins always take the net's number.
        for (SchematicItem* item : items) {
            const bool call = IsCall(*item);
            for (int pin = 0; pin < item->PinCount(); ++pin) {
                std::int32_t& pinNode = item->pinNodes[static_cast<std::size_t>(pin)];
                const std::int32_t root = NodeGroupOf(pinNode);
                if (root < 0) continue;
                const NodeGroup& group = groups[static_cast<std::size_t>(root)];
                const bool matches = call || group.domain < 0 || (!otherKinds && group.domain == 0) ||
                                     group.domain == GetPinSignalKind(item, pin);
                pinNode = matches ? group.number : 0;
            }
        }
        NodeTable& table = CircuitNodeTable();
        table.rows.clear();
        table.rows.reserve(state.nodes.size());
        // One table row per expansion row in row order, so a row index is also its table index,
        // which CheckPowerNodes relies on. Nets no pin classified are entered as analog.
        for (std::size_t node = 0; node < state.nodes.size(); ++node) {
            const ExpansionNode& row = state.nodes[node];
            const NodeGroup& group = groups[static_cast<std::size_t>(NodeGroupOf(static_cast<std::int32_t>(node)))];
            const int domain = group.domain < 0 ? 0 : group.domain;
            table.rows.push_back(TableRowOf(static_cast<std::int32_t>(node), group.number, domain));
            const int constant = IsUnqualifiedRow(row) ? DigitalConstantIndex(OwnNameOfRow(row)) : -1;
            // Each constant that ended up digital records its digital node number; the others keep
            // -1.
            if (constant >= 0 && domain == 1) state.digitalConstantNodes[static_cast<std::size_t>(constant)] = group.number;
        }
        state.groups = std::move(groups);
        // From here ResolveNodeName gives node numbers, and new names become analog nodes.
        state.nodesNumbered = true;
        state.analogNodeCount = analog;
        state.digitalNodeCount = digital;
        if (CircuitDocument* document = CurrentDocument()) {
            document->nodeCount = analog;
            document->nodeCount2 = digital;
            document->analysisNodeCounts = {analog, digital};
        }
    } catch (const std::bad_alloc&) {
        return ReportReaderOutOfMemory();
    }
    return 0;
}

// Recorded by qualified name and checked later by CheckPowerNodes. Running out of memory flags a
// build error instead of returning a status.
void MarkPowerNode(std::string_view qualifiedName)
{
    try {
        NetlistReader().powerNodes.emplace_back(qualifiedName);
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildError();
    }
}

// Run after numbering, since it compares node numbers with the pins of sources. The first name
// whose node has no source pin is reported, and the check stops there.
int CheckPowerNodes()
{
    static constexpr int kSourceTypes[] = {kComponentBattery, kComponentPulseSource, kComponentSineSource,
                                          kComponentISpice,  kComponentVSpice,      kComponentIsource,
                                          kComponentNFV,     kComponentNFI};
    for (const std::string& name : NetlistReader().powerNodes) {
        const std::int32_t row = FindNodeRow(name);
        if (row < 0) continue;
        // A row past the end of the table gives -1, which no pin holds, so that name is reported
        // as unsourced.
        const std::int32_t number = CircuitNodeTable().rows.size() > static_cast<std::size_t>(row)
                                        ? CircuitNodeTable().rows[static_cast<std::size_t>(row)].number
                                        : -1;
        bool sourced = false;
        for (SchematicItem* item : Components()) {
            const int type = ItemComponentType(item);
            if (std::find(std::begin(kSourceTypes), std::end(kSourceTypes), type) == std::end(kSourceTypes)) continue;
            // Any pin of a source counts, whatever its role; a source with one pin on the node
            // marks it as sourced.
            for (std::int32_t pinNode : item->pinNodes)
                if (pinNode == number) sourced = true;
        }
        if (!sourced) {
            ReportMessage("WLE", CurrentRecord(), 0, kMsgPowerNodeUnsourced, name);
            return kMsgAlreadyReported;
        }
    }
    return 0;
}

}  // namespace kq5
