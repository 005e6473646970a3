/*
 * Expands a drawn or text circuit's hierarchy into one flat set of scoped components for a netlist
 * build. ExpandCircuit runs the steps in order: it numbers top-level pins, and ExpandMacroInstance
 * copies each macro's components into a new scope, binds its pin texts to the caller's nodes and
 * turns its parameters into defines. NameSchematicNodes then gives every node a named row,
 * ConnectDrawnInterfaces joins digital pins to their wires, and ExpandSubcircuits gives each
 * subckt call a scope, once before and once after the domain check. The steps share state through
 * NetlistReader() and the current scope, which they set and return to 0. ReleaseLineCallItems
 * later drops plain element-line calls together with their parts and generated definitions.
 */
#include "netlist/subcircuit_scopes.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "ui/program_settings.h"
#include "ui/window_record.h"
#include "core/batch_heap.h"
#include "core/char_classes.h"
#include "core/device_lists.h"
#include "core/expr_symbols.h"
#include "core/file_paths.h"
#include "core/file_units.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "core/part_instance.h"
#include "core/text_edit.h"
#include "document/circuit_document.h"
#include "document/circuit_file.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/file_names.h"
#include "document/grid_text.h"
#include "netlist/build_errors.h"
#include "netlist/circuit_build.h"
#include "netlist/circuit_growth.h"
#include "document/component_types.h"
#include "netlist/defines.h"
#include "netlist/model_library_lookup.h"
#include "netlist/model_statements.h"
#include "document/netlist_state.h"
#include "document/scope_table.h"
#include "netlist/spice_dot_commands.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_reader_state.h"
#include "netlist/spice_sources.h"
#include "netlist/subcircuit_calls.h"
#include "netlist/subcircuit_nodes.h"
#include "document/component_definition.h"
#include "document/component_library.h"

namespace kq5 {

namespace {

// Message numbers passed to ReportNetlistMessage for the errors this code reports.
constexpr int kMsgHiddenNodeMissing = 10860;
constexpr int kMsgBadParameters = 10872;
constexpr int kMsgParameterMismatch = 10873;
constexpr int kMsgBadCallParameters = 10874;
constexpr int kMsgPinNotDefined = 10877;
constexpr int kMsgReservedScopeName = 10880;
constexpr int kMsgSameNode = 10951;
constexpr int kMsgCantGroundPin = 10953;
constexpr int kMsgMacroCallsItself = 10929;

// Component types that only join nets; ExpandMacroInstance leaves them out when it copies a
// macro's components into its scope.
bool IsConnectionOnly(int type)
{
    return type == kComponentNull || type == kComponentShort || type == kComponentJumper || type == kComponentTie;
}

// Case-insensitive prefix test that returns the keyword's length, or 0 for no match so it also
// serves as a bool. The keyword must end the text or be followed by a separator or space
// character, so a longer word that merely starts with the keyword is refused.
std::size_t MatchKeyword(std::string_view text, std::string_view keyword)
{
    if (text.size() < keyword.size() || !EqualsNoCase(text.substr(0, keyword.size()), keyword)) return 0;
    if (text.size() > keyword.size() && !HasCharClass(text[keyword.size()], kCharSeparator | kCharSpace)) return 0;
    return keyword.size();
}

// The list is built when called, so text objects added later to the scope are not in it;
// ExpandMacroInstance takes a fresh one for its .MODEL pass after include files have added theirs.
std::vector<NetlistTextObject*> TextObjectsOfScope(int scope)
{
    std::vector<NetlistTextObject*> objects;
    for (NetlistTextObject& text : ListRecords<NetlistTextObject>(CircuitTextObjects()))
        if (text.scope == scope && !text.disabled) objects.push_back(&text);
    return objects;
}

// The part of a macro instance that keeps the nets of its own numbering in an export; none
// outside an export or for the top level. A build numbers a macro's nodes into the circuit's
// (MapMacroNodes rewrites its parts' nodes); an export leaves its parts in the macro's own
// numbering, to be written as a subcircuit, where node n is not the circuit's net n.
MacroExpansion* ExportedMacro(int scope)
{
    if (scope <= 0 || !NetlistReader().exportInProgress) return nullptr;
    ScopeExpansion* info = ScopeExpansionOf(scope);
    // Also null when the scope has no expansion record or is a subcircuit scope without a macro.
    return info && info->macro ? info->macro.get() : nullptr;
}

// The net of a schematic node number of the scope: the circuit's (or one given to a macro node
// by the build), or in an export the macro instance's own.
std::int32_t GroupOfCircuitNode(int scope, std::int32_t number)
{
    // Ground and unconnected numbers map to group 0 and allocate nothing.
    if (number <= 0) return 0;
    MacroExpansion* macro = ExportedMacro(scope);
    std::vector<std::int32_t>& groups = macro ? macro->exportNodeGroups : NetlistReader().circuitNodeGroups;
    // The table grows on demand, filling new entries with -1 for no group yet; for example, number
    // 7 in a table of 3 entries resizes it to 8, with entries 3 to 7 set to -1.
    if (static_cast<std::size_t>(number) >= groups.size()) groups.resize(static_cast<std::size_t>(number) + 1, -1);
    std::int32_t& group = groups[static_cast<std::size_t>(number)];
    // The first request makes the group and later ones return the same group, so every name
    // resolved for this number joins one net.
    if (group < 0) group = NewNodeGroup();
    return group;
}

// Notes a node row named for a macro node in an export, by which the export finds the number
// the node's net is written by.
void NoteExportedMacroNode(int scope, std::int32_t number, std::int32_t row)
{
    MacroExpansion* macro = ExportedMacro(scope);
    // Only macro scopes during an export keep these rows.
    if (!macro || number <= 0 || row < 0) return;
    std::vector<std::int32_t>& rows = macro->exportNodeRows;
    if (static_cast<std::size_t>(number) >= rows.size()) rows.resize(static_cast<std::size_t>(number) + 1, -1);
    // The first row noted for a number is kept; later names of the same net do not replace it.
    if (rows[static_cast<std::size_t>(number)] < 0) rows[static_cast<std::size_t>(number)] = row;
}

// Key of the form scope, colon, upper-case name, so lookups ignore case and equal names in
// different scopes stay apart; scope 3 and "out" give "3:OUT".
std::string TextNodeKey(int scope, std::string_view name)
{
    return StrPrintf("%d:", scope) + CopyUpperCase(name);
}

// Whether a node label or node text of the scope gives the name to a net other than `number`.
bool NameTakenByText(int scope, std::string_view name, std::int32_t number)
{
    // A name that the texts give to this same net does not count as taken.
    const std::unordered_map<std::string, std::int32_t>& names = NetlistReader().textNodeNames;
    const auto found = names.find(TextNodeKey(scope, name));
    return found != names.end() && found->second != number;
}

// The name of a schematic node in the current scope: its number, unless a node label names
// another net so; the label keeps the name and this net takes one no label uses.
std::string CircuitNodeName(std::int32_t number)
{
    // Uses the current scope, so the caller sets it first, as NameSchematicNodes does with each
    // item's scope. Example: for net 5 when a label "5" names net 9, the name becomes "N5", and if
    // a label also takes "N5" for another net, "N5_2", then "N5_3", and so on.
    const int scope = CurrentScope();
    std::string name = StrPrintf("%d", number);
    if (!NameTakenByText(scope, name, number)) return name;
    name = StrPrintf("N%d", number);
    for (int suffix = 2; NameTakenByText(scope, name, number); ++suffix) name = StrPrintf("N%d_%d", number, suffix);
    return name;
}

// Names a schematic node in the current scope, bound to its net.
int NameCircuitNode(std::int32_t number, std::int32_t& row)
{
    // Node 0 is ground: row 0, and the reader notes that ground is used.
    if (number == 0) {
        row = 0;
        NetlistReader().groundUsed = true;
        return 0;
    }
    // An unconnected pin gets the shared "$D_NC" name with no net group.
    if (number < 0) return ResolveNodeName("$D_NC", row);
    const int scope = CurrentScope();
    const int status = ResolveNodeName(CircuitNodeName(number), row, GroupOfCircuitNode(scope, number));
    // The row is noted for an export only when the name resolved.
    if (status == 0) NoteExportedMacroNode(scope, number, row);
    return status;
}

// The node number of a top-level node label, or -1 when it names no numbered net.
std::int32_t LabelNodeNumberOf(const CircuitDocument& document, const GridText& text)
{
    // text.number indexes the node table, so out-of-range values and texts that are not node
    // labels give -1.
    if (!IsNodeLabel(text) || text.number < 0 || static_cast<std::size_t>(text.number) >= document.schematicNodeTable.size())
        return -1;
    return document.schematicNodeTable[static_cast<std::size_t>(text.number)].nodeNumber;
}

// Notes the names that node labels and the node texts of macros give their nets.
void CollectTextNodeNames(const CircuitDocument& document)
{
    std::unordered_map<std::string, std::int32_t>& names = NetlistReader().textNodeNames;
    // Cleared on each build so names from an earlier build do not linger.
    names.clear();
    for (const GridText& text : ListRecords<GridText>(document.gridTextList)) {
        const std::int32_t number = LabelNodeNumberOf(document, text);
        // Top-level labels are keyed under scope 0. emplace keeps the first entry, so when two
        // labels of one name sit on different nets, the first one met keeps the name.
        if (number > 0) names.emplace(TextNodeKey(0, text.text), number);
    }
    for (const NetlistTextObject& text : ListRecords<NetlistTextObject>(CircuitTextObjects()))
        if (text.scope != 0 && text.node > 0 && !text.disabled) names.emplace(TextNodeKey(text.scope, text.text), text.node);
}

// The components that came from drawings (not from element lines) get node rows named by
// their node numbers in their scope.
int NameSchematicNodes(CircuitDocument& document)
{
    // Must come before any name is made, because CircuitNodeName checks these names to avoid
    // clashes.
    CollectTextNodeNames(document);
    for (SchematicItem& item : ListRecords<SchematicItem>(document.itemList)) {
        // Components from element lines already have their node rows.
        if (!item.IsComponent() || HasElementOrigin(&item)) continue;
        SetCurrentScope(item.scope);
        // Each pin's node number is replaced in place by its row, so after this pass pinNodes hold
        // rows, not numbers.
        for (std::int32_t& node : item.pinNodes) {
            std::int32_t row = -1;
            // Stops at the first failure and passes its status on.
            if (int status = NameCircuitNode(node, row)) return status;
            node = row;
        }
    }
    // Node labels of the top level and node texts of macros name their nets too.
    SetCurrentScope(0);
    // A label resolves its own text with the group of its net, so the label's name and the net's
    // numeric or N name end up in one group.
    for (const GridText& text : ListRecords<GridText>(document.gridTextList)) {
        const std::int32_t number = LabelNodeNumberOf(document, text);
        std::int32_t row = -1;
        const std::string name = CopyUpperCase(text.text);
        if (number > 0 && ResolveNodeName(name, row, GroupOfCircuitNode(0, number)) != 0) return kMsgAlreadyReported;
    }
    // Pass 0 names the node texts not marked renumbered, and pass 1 names those that MapMacroNodes
    // marked because their node is bound to a pin of the call.
    for (int pass = 0; pass < 2; ++pass) {
        for (NetlistTextObject& text : ListRecords<NetlistTextObject>(CircuitTextObjects())) {
            if (text.scope == 0 || text.node < 0 || text.disabled) continue;
            const bool pinName = text.renumbered;
            if ((pass == 0) == pinName) continue;
            SetCurrentScope(text.scope);
            std::int32_t row = -1;
            // Texts on ground (node 0) get no name here.
            if (text.node <= 0) continue;
            const std::int32_t group = GroupOfCircuitNode(text.scope, text.node);
            // In an export, macro node texts go through ResolveMacroNodeTextForExport, which keeps
            // the macro's own numbering.
            const int status = NetlistReader().exportInProgress ? ResolveMacroNodeTextForExport(text.text, row, group)
                                                                : ResolveNodeName(text.text, row, group);
            if (status != 0) return kMsgAlreadyReported;
            NoteExportedMacroNode(text.scope, text.node, row);
        }
    }
    // Leaves the current scope at the top level for the steps that follow.
    SetCurrentScope(0);
    return 0;
}

// A digital pin drawn on an analog wire was numbered on a digital node of its own; the
// interface of its I/O model joins that node to the wire's.
int ConnectDrawnInterfaces(const CircuitDocument& document)
{
    SetCurrentScope(0);
    const std::vector<SchematicNodeRow>& table = document.schematicNodeTable;
    for (const SchematicNodeRow& row : table) {
        // row.label is the index of the analog wire's row in the same table; rows with no
        // interface direction, no node number or no valid label are passed over.
        if (row.direction == kInterfaceNone || row.nodeNumber <= 0 || row.label <= 0 ||
            static_cast<std::size_t>(row.label) >= table.size())
            continue;
        const std::int32_t analogNumber = table[static_cast<std::size_t>(row.label)].nodeNumber;
        if (analogNumber <= 0) continue;
        std::int32_t analog = -1, digital = -1;
        // Both nodes are named at scope 0 before ConnectInterfaceNodes joins them in the row's
        // direction.
        if (int status = NameCircuitNode(analogNumber, analog)) return status;
        if (int status = NameCircuitNode(row.nodeNumber, digital)) return status;
        if (int status = ConnectInterfaceNodes(analog, digital, row.direction)) return status;
    }
    return 0;
}

// Expands the subckt calls after `after` (all of them when null), those that expansions append
// included.
int ExpandSubcircuits(CircuitDocument& document, ListNode* after)
{
    ListNode* start = after ? after->next : document.itemList.head;
    // Many calls written out make a large circuit: the heap is set up for it before the first.
    int calls = 0;
    // Counts calls only up to the threshold, so the heap is prepared at most once and the scan
    // stops early.
    for (const SchematicItem& item : ListRecordRange<SchematicItem>(start))
        if (item.IsComponent() && ItemComponentType(&item) == kComponentSubckt &&
            ++calls == ExpansionWatch::kCallsOfALargeCircuit) {
            PrepareHeapForLargeBuild();
            break;
        }
    // Calls that would multiply beyond the limit are refused before the first is expanded.
    if (int status = CheckCallsFitLimit(document, start)) return status;
    // The watch sees every item, with nullptr for the ones that are not calls, and a nonzero
    // status from it stops the expansion.
    ExpansionWatch watch(document);
    for (SchematicItem& item : ListRecordRange<SchematicItem>(start)) {
        const bool call = item.IsComponent() && ItemComponentType(&item) == kComponentSubckt;
        if (int status = watch.Visit(call ? &item : nullptr)) return status;
        if (!call) continue;
        // Each call takes the next scope number, which is the current size of the scope table.
        const int highest = static_cast<int>(Netlist().scopes.size());
        if (ResizeScopeTable(highest) != 0) return kMsgAlreadyReported;
        SubcktScope* entry = FindScopeForEdit(highest);
        const SubcktScope* parent = FindScope(item.scope);
        entry->parent = item.scope;
        // The new scope takes the file name of the scope it is called from.
        entry->fileName = parent ? parent->fileName.str() : std::string_view();
        // The call is recorded before SetScopeNames, which reads it to set the scope's part name.
        ScopeExpansionOf(highest)->call = &item;
        SetCurrentScope(highest);
        SetScopeNames(highest, {});
        // The call expands inside its own scope, and the scope goes back to 0 before any failure
        // is returned.
        const int status = ExpandSubcircuitCall(&item);
        SetCurrentScope(0);
        if (status != 0) return status;
    }
    return 0;
}

// Frees the generated call definitions among those that no item of the document uses any
// more: a netlist of calls on nodes of their own generates one for each call, some 300 bytes
// with its pins and index entries, and this room is free again before the solver's tables
// are made.
void ReleaseCallDefinitions(const CircuitDocument& document, std::vector<const ComponentDefinition*>& definitions)
{
    if (definitions.empty()) return;
    // Sorted and made unique so that binary_search works and each definition is handled once.
    std::sort(definitions.begin(), definitions.end());
    definitions.erase(std::unique(definitions.begin(), definitions.end()), definitions.end());
    const auto listed = [&definitions](const void* definition) {
        return std::binary_search(definitions.begin(), definitions.end(),
                                  static_cast<const ComponentDefinition*>(definition));
    };
    // A call that stays (one with parameters) may share its definition with released ones.
    for (const SchematicItem& item : ListRecords<SchematicItem>(document.itemList)) {
        if (!item.definition || !listed(item.definition)) continue;
        // listed() has just found it, so lower_bound lands on this exact entry and removing it
        // keeps the definition alive.
        const auto used = std::lower_bound(definitions.begin(), definitions.end(), item.definition);
        definitions.erase(used);
        // Nothing is left to free.
        if (definitions.empty()) return;
    }
    NetlistReaderState& reader = NetlistReader();
    // The index entries go first, so none still points at a definition once it leaves the library
    // list.
    for (auto entry = reader.callDefinitions.begin(); entry != reader.callDefinitions.end();)
        entry = listed(entry->second) ? reader.callDefinitions.erase(entry) : std::next(entry);
    for (auto entry = reader.definitionsByType.begin(); entry != reader.definitionsByType.end();)
        entry = listed(entry->second) ? reader.definitionsByType.erase(entry) : std::next(entry);
    if (listed(reader.cachedDefinition)) {
        reader.cachedDefinition = nullptr;
        reader.cachedDefinitionType = -1;
    }
    for (const ComponentDefinition* definition : definitions) reader.generatedDefinitions.erase(definition);
    // Their bucket arrays too, sized for every call.
    reader.callDefinitions.rehash(0);
    reader.generatedDefinitions.rehash(0);
    ListRemoveIf(ComponentLibrary().definitions, [&](const ListNode& node) { return listed(&node); });
}

}  // namespace

// Removes the subcircuit calls that came from element lines and carry no parameter list, no
// text-colon attribute and no attribute whose name starts with '$'. Everything that still points
// at them goes too: scope records, part names and parts, element origins, and the definitions
// generated only for them.
void ReleaseLineCallItems(CircuitDocument& document)
{
    const auto plainCall = [](const ListNode& node) {
        const auto& item = static_cast<const SchematicItem&>(node);
        if (!item.IsComponent() || ItemComponentType(&item) != kComponentSubckt || !HasElementOrigin(&item)) return false;
        for (const ComponentAttribute& attribute : ListRecords<ComponentAttribute>(item.attributes)) {
            if (attribute.keyId == kAttrParams || attribute.keyId == kAttrTextColon) return false;
            const std::string_view name = AttributeName(attribute);
            if (!name.empty() && name.front() == '$') return false;
        }
        return true;
    };
    // Sorted, to be told apart from the other items by a search; a few bytes a call.
    std::vector<const SchematicItem*> calls;
    try {
        for (const SchematicItem& item : ListRecords<SchematicItem>(document.itemList))
            if (plainCall(item)) calls.push_back(&item);
    } catch (const std::bad_alloc&) {
        return;  // they stay: nothing depends on their going
    }
    if (calls.empty()) return;
    std::sort(calls.begin(), calls.end());
    const auto released = [&calls](const void* item) {
        return std::binary_search(calls.begin(), calls.end(), static_cast<const SchematicItem*>(item));
    };
    NetlistReaderState& reader = NetlistReader();
    // Scope records keep their entries but lose the pointer to a removed call.
    for (ScopeExpansion& scope : reader.scopes)
        if (released(scope.call)) scope.call = nullptr;
    // A call's part makes no device: once the names are checked nothing asks for it.
    const auto releasedPart = [&](const ListNode& node) {
        const auto& part = static_cast<const PartInstanceRecord&>(node);
        return !part.device && released(part.component);
    };
    for (PartInstanceRecord& part : ListRecords<PartInstanceRecord>(DeviceList(kPartInstanceList))) {
        if (!releasedPart(part)) continue;
        // The name entry is cleared only while it still points at this part, so another part of
        // the same name keeps its entry.
        PartInstanceRecord** named = reader.partNames.FindIn(part.pathScope, part.partName);
        if (named && *named == &part) *named = nullptr;
    }
    // The cleared name entries are dropped before the parts themselves leave the list.
    reader.partNames.EraseIf([](const PartInstanceRecord* part) { return part == nullptr; });
    ListRemoveIf(DeviceList(kPartInstanceList), releasedPart);
    ForgetElementOrigins([&](const SchematicItem* item) { return released(item); });
    // The definition generated for each call's pin names goes with the calls that used it.
    std::vector<const ComponentDefinition*> definitions;
    try {
        for (const SchematicItem* call : calls)
            if (call->definition && reader.generatedDefinitions.contains(call->definition))
                definitions.push_back(call->definition);
    } catch (const std::bad_alloc&) {
        definitions.clear();  // they stay until the teardown, as before
    }
    // Only a call can be one of them: the other items are told apart without the search.
    ListRemoveIf(document.itemList, [&](const ListNode& node) {
        const auto& item = static_cast<const SchematicItem&>(node);
        return item.IsComponent() && ItemComponentType(&item) == kComponentSubckt && released(&node);
    });
    // Definitions still used by remaining items are kept by ReleaseCallDefinitions.
    ReleaseCallDefinitions(document, definitions);
}

// Splits the text that follows an opening parenthesis at top-level commas, up to its closing
// parenthesis. Returns the count of pieces, or -1 when no closing parenthesis is found or anything
// but spaces follows it. Nested parentheses stay inside a piece and empty pieces are dropped.
// Example: "R=1k, C=f(2,3)) " gives "R=1k" and "C=f(2,3)" and returns 2, while ")" alone returns
// 0.
int SplitCallArguments(std::vector<std::string>& out, std::string_view text)
{
    out.clear();
    int depth = 0;
    std::string piece;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') ++depth;
        if (c == ')') {
            // Only a parenthesis at depth 0 ends the list; an inner one lowers the depth and is
            // kept in the piece.
            if (depth == 0) {
                Trim(piece);
                if (!piece.empty()) out.push_back(piece);
                for (std::size_t j = i + 1; j < text.size(); ++j)
                    if (!HasCharClass(text[j], kCharSpace)) return -1;
                return static_cast<int>(out.size());
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            Trim(piece);
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
            continue;
        }
        piece += c;
    }
    return -1;
}

void SetScopeNames(int scope, std::string_view baseName)
{
    SubcktScope* entry = FindScopeForEdit(scope);
    ScopeExpansion* info = ScopeExpansionOf(scope);
    if (!entry || !info) return;
    const SchematicItem* call = info->call;
    // Only a scope above 0 with a recorded call gets a part name, taken from the call's part
    // attribute in upper case; otherwise the part name is emptied.
    SetScopePart(scope, scope > 0 && call ? CopyUpperCase(GetAttributeText(call, kAttrPart)) : std::string());
    // Only a macro has a base name: a subcircuit call makes no macro part for it.
    if (!baseName.empty() || info->macro) info->Macro().baseName.assign(baseName);
}

// Looks among the caller's definition pins for one whose name matches the node text, ignoring
// case, and records the macro node for that pin in pinMap. A text that names no pin is ignored and
// returns 0; only the first matching pin is bound.
int BindMacroPin(SchematicItem* component, std::vector<std::int32_t>& pinMap, std::string_view text,
                 std::int32_t node)
{
    const ComponentDefinition* definition = component ? component->definition : nullptr;
    if (!definition) return 0;
    for (std::size_t pin = 0; pin < definition->pins.size() && pin < pinMap.size(); ++pin) {
        if (!EqualsNoCase(definition->pins[pin].name, text)) continue;
        // Node 0 is the macro's ground, and a pin cannot be tied to it.
        if (node == 0) {
            ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgCantGroundPin, std::string(text));
            return kMsgAlreadyReported;
        }
        // Two pins on one macro node are refused; for example, pins A and B both labelled on node
        // 4 report a message that names A and B.
        for (std::size_t other = 0; other < pinMap.size(); ++other) {
            if (other != pin && pinMap[other] == node) {
                ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgSameNode, definition->pins[other].name,
                                     definition->pins[pin].name);
                return kMsgAlreadyReported;
            }
        }
        pinMap[pin] = node;
        return 0;
    }
    return 0;
}

// Entries still at -1 (the value ExpandMacroInstance fills in) are unbound. They are reported
// together by pin name, or by 1-based position when the pin has no name, for example "IN, 3".
int CheckPinsBound(SchematicItem* component, const std::vector<std::int32_t>& pinMap)
{
    std::string unbound;
    for (std::size_t pin = 0; pin < pinMap.size(); ++pin) {
        if (pinMap[pin] >= 0) continue;
        if (!unbound.empty()) unbound += ", ";
        unbound += component->definition && pin < component->definition->pins.size()
                       ? component->definition->pins[pin].name
                       : StrPrintf("%zu", pin + 1);
    }
    if (unbound.empty()) return 0;
    ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgPinNotDefined, unbound);
    return kMsgAlreadyReported;
}

// Builds the map from the macro's node numbers to circuit numbers: a node bound to a pin takes the
// caller's node for that pin, and every other node a fresh number. Example: with 3 macro nodes,
// pinMap {2}, the call's pin 0 on node 7 and the counter at 10, the map becomes [0, 11, 7, 12].
void MapMacroNodes(int scope, const std::vector<std::int32_t>& pinMap)
{
    NetlistReaderState& state = NetlistReader();
    ScopeExpansion* info = ScopeExpansionOf(scope);
    WindowRecord* macro = info ? info->MacroPart().macroCircuit : nullptr;
    if (!info || !macro || !macro->document) return;
    const std::int32_t macroNodes = macro->document->nodeCount;
    std::vector<std::int32_t> map(static_cast<std::size_t>(std::max(macroNodes, 0)) + 1, -1);
    map[0] = 0;
    for (std::size_t pin = 0; pin < pinMap.size(); ++pin) {
        const std::int32_t m = pinMap[pin];
        // Ignores pins that are unbound, beyond the macro's nodes, or beyond the call's pin list.
        if (m > 0 && static_cast<std::size_t>(m) < map.size() && info->call && pin < info->call->pinNodes.size())
            map[static_cast<std::size_t>(m)] = info->call->pinNodes[pin];
    }
    for (std::size_t m = 1; m < map.size(); ++m)
        if (map[m] < 0) map[m] = ++state.circuitNodeCounter;
    if (!state.exportInProgress) {
        if (CircuitDocument* document = CurrentDocument()) {
            for (SchematicItem& item : ListRecords<SchematicItem>(document->itemList)) {
                if (!item.IsComponent() || item.scope != scope) continue;
                for (std::int32_t& node : item.pinNodes)
                    node = node >= 0 && static_cast<std::size_t>(node) < map.size() ? map[static_cast<std::size_t>(node)] : -1;
            }
        }
    }
    // An export writes the macro as a subcircuit in the macro's own numbering: its node texts
    // keep naming those nodes.
    for (NetlistTextObject* text : TextObjectsOfScope(scope)) {
        if (text->node < 0 || static_cast<std::size_t>(text->node) >= map.size()) continue;
        for (std::int32_t bound : pinMap)
            if (bound == text->node) text->renumbered = true;
        if (!state.exportInProgress) text->node = map[static_cast<std::size_t>(text->node)];
    }
    // The map is kept with the macro's expansion record.
    info->Macro().macroNodeMap = std::move(map);
}

void ReportParameterMismatch(SchematicItem* component, const std::string* required)
{
    const std::string& value = GetAttributeText(component, kAttrValue);
    const std::size_t open = value.find('(');
    // Shows the parenthesized tail of the value as supplied, or "None" when there is none.
    const std::string supplied = open == std::string::npos ? std::string("None") : value.substr(open);
    ReportNetlistMessage("WNMME", CurrentRecord(), component, "Parameters required",
                         required && !required->empty() ? *required : std::string("None"), "Parameters supplied",
                         supplied, kMsgParameterMismatch);
}

int ParseMacroCall(SchematicItem* component, std::string& macroName, std::vector<std::string>& parameters,
                   bool& hasParameterList, std::string& path)
{
    std::string value;
    // The call's value is read after define substitution in the caller's scope; a failure returns
    // 1.
    if (SubstituteDefines(value, component->scope, GetAttributeText(component, kAttrValue)) != 0) return 1;
    Trim(value);
    const std::size_t open = value.find('(');
    hasParameterList = open != std::string::npos;
    // With no '(' the whole value is the macro name, since substr(0, npos) takes all of it.
    macroName = value.substr(0, open);
    Trim(macroName);
    parameters.clear();
    // The arguments are the text after '('.
    if (hasParameterList && SplitCallArguments(parameters, std::string_view(value).substr(open + 1)) < 0) {
        ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgBadCallParameters, value);
        return 1;
    }
    std::string name = macroName;
    // A name without an extension gets ".CIR"; "AMP" becomes "AMP.CIR".
    if (FindExtensionDot(name) == std::string::npos) name += ".CIR";
    // Beside the circuit that calls it first (a circuit opened from another folder keeps its
    // macros), then where data files are looked for.
    path.clear();
    const SubcktScope* caller = FindScope(component->scope);
    const std::string callerFile = caller ? caller->fileName.str() : std::string();
    const std::size_t separator = callerFile.find_last_of("/\\");
    // The caller's folder is tried only when the caller has one and the name carries no folder of
    // its own.
    if (separator != std::string::npos && name.find_first_of("/\\") == std::string::npos) {
        std::string beside = callerFile.substr(0, separator + 1) + name;
        if (CheckFileAccess(beside) == 0) path = ResolveFilePath(beside);
    }
    // When the file is found nowhere, the bare name is kept as the path, and opening it reports
    // the failure later.
    if (path.empty() && (LocateFile(path, name, kLocateWorkingData, true) != 0 || path.empty())) path = name;
    return 0;
}

// Acts only on a .INCLUDE or .INC line and returns 0 for any other line. It reads the file's
// logical lines, evaluates .DEFINE lines at once in the scope, and adds every other dot line as a
// text object of the scope; lines that do not start with '.' are skipped.
int ReadIncludeDefinitions(std::string_view text, int scope)
{
    // .INCLUDE is tried first, since ".INC" is only a shorter spelling.
    std::size_t keyword = MatchKeyword(text, ".INCLUDE");
    if (keyword == 0) keyword = MatchKeyword(text, ".INC");
    if (keyword == 0) return 0;
    std::string name(text.substr(keyword));
    // Quotes become spaces, so a quoted name trims down to the bare name.
    for (char& c : name)
        if (c == '"') c = ' ';
    Trim(name);
    std::string path;
    if (LocateFile(path, name, kLocateWorkingData, true) != 0 || path.empty()) path = name;
    const int unit = FindFreeUnit();
    // With no free unit, the failure is reported as an EMFILE file error.
    if (int status = unit < 0 ? kMsgFileErrorBase + EMFILE : OpenUnit(path, unit)) {
        CloseUnit(unit);
        ReportNetlistMessage("WLtE", CurrentRecord(), scope, path, status, path);
        return 1;
    }
    int result = 0;
    std::string line;
    while (SourceHasMoreLines(unit)) {
        // The line number is taken before the read, so the object records where the logical line
        // began.
        const int lineNumber = GetFileUnit(unit)->lineNumber;
        if (ReadLogicalLine(unit, line, 0) != 0) {
            result = 1;
            break;
        }
        if (line.empty() || line.front() != '.') continue;
        if (MatchKeyword(line, ".DEFINE")) {
            if (ParseDefineStatement(line, scope, DefineOrigin{}) != 0) {
                result = 1;
                break;
            }
            continue;
        }
        NetlistTextObject* object = AddCircuitTextObject(line, lineNumber, scope, path);
        if (!object) {
            ReportReaderOutOfMemory();
            result = 1;
            break;
        }
    }
    CloseUnit(unit);
    return result;
}

// Gives a macro instance a new scope, loads its circuit, copies in its components and its node and
// dot texts, binds pins, turns parameters into defines, reads models, and maps its nodes into the
// circuit. Returns 1 on failure with the build flagged failed, otherwise 0.
int ExpandMacroInstance(SchematicItem* component)
{
    NetlistReaderState& state = NetlistReader();
    CircuitDocument* document = CurrentDocument();
    if (!document || !component) return 1;
    const int scope = static_cast<int>(Netlist().scopes.size());
    if (ResizeScopeTable(scope) != 0) {
        FlagCircuitBuildError();
        return 1;
    }
    ScopeExpansion* info = ScopeExpansionOf(scope);
    SubcktScope* entry = FindScopeForEdit(scope);
    entry->parent = component->scope;
    info->kind = kComponentMacro;
    info->call = component;
    // From here on, reports, defines and text objects belong to the new scope.
    SetCurrentScope(scope);
    std::string macroName, path;
    std::vector<std::string> actuals;
    bool hasList = false;
    if (ParseMacroCall(component, macroName, actuals, hasList, path) != 0) {
        FlagCircuitBuildError();
        return 1;
    }
    SetScopeNames(scope, GetFileBaseName(path));
    entry->fileName = path;
    // A macro that calls itself, directly or through others, would be expanded without end.
    for (int up = entry->parent;;) {
        const SubcktScope* outer = FindScope(up);
        if (!outer) break;
        if (FileNamesEqual(outer->fileName, path)) {
            ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgMacroCallsItself, macroName);
            FlagCircuitBuildError();
            return 1;
        }
        if (up == 0) break;
        up = outer->parent;
    }

    // A macro used twice is loaded once.
    WindowRecord* macro = nullptr;
    // An earlier scope of the same file lends its window; when several match, the last one wins.
    for (const ScopeWindow& kept : ScopeWindows()) {
        const SubcktScope* row = FindScope(kept.scope);
        if (kept.scope > 0 && kept.scope != scope && row && FileNamesEqual(row->fileName, path)) macro = kept.window;
    }
    if (!macro) {
        int status = LoadCircuitFile(nullptr, path, kFileKindSchematic, kLoadMacro | kLoadNoRecent, macro);
        if (status != 0 || !macro) {
            if (status != kMsgAlreadyReported)
                ReportNetlistMessage("WNtE", CurrentRecord(), component, path, status == 0 ? kMsgFileNotFound : status, path);
            FlagCircuitBuildError();
            return 1;
        }
    }
    // A rerun reads the macro again when its file has changed since.
    NoteBuildDataFile(path);
    SetScopeWindow(scope, macro);
    info->Macro().macroCircuit = macro;
    // The macro's netlist is made current first, so the node numbers and connectivity read below
    // are up to date.
    RebuildNetlistIfNeeded(macro, true);
    CircuitDocument& macroDocument = *macro->document;
    // A global pin of the macro without a label of its name cannot be connected: the build stops.
    if (Connectivity().unresolvedGlobalPinItem) {
        ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgHiddenNodeMissing, Connectivity().unresolvedGlobalPinName);
        FlagCircuitBuildError();
        return 1;
    }
    // The macro's components, with its node numbers.
    try {
        // Copies keep position, style, page, definition and attributes. Their pins hold the
        // macro's own node numbers until MapMacroNodes rewrites them.
        for (SchematicItem& item : ListRecords<SchematicItem>(macroDocument.itemList)) {
            if (!item.IsComponent() || IsConnectionOnly(ItemComponentType(&item))) continue;
            SchematicItem* copy = NewSchematicItem(CurrentRecord());
            if (!copy) return ReportReaderOutOfMemory(), 1;
            copy->itemKind = kItemComponent;
            copy->x1 = item.x1;
            copy->y1 = item.y1;
            copy->orientation = item.orientation;
            copy->style = item.style;
            copy->page = item.page;
            copy->definition = item.definition;
            copy->scope = scope;
            copy->pinNodes.resize(item.pinNodes.size());
            for (int pin = 0; pin < item.PinCount(); ++pin)
                copy->pinNodes[static_cast<std::size_t>(pin)] = PinNodeNumber(macroDocument, item, pin);
            if (CopyComponentAttributes(*copy, item) != 0) return ReportReaderOutOfMemory(), 1;
        }
        // One entry per pin of the call, all -1 (unbound) until BindMacroPin sets them.
        info->Macro().pinMap.assign(static_cast<std::size_t>(component->PinCount()), -1);
        info->Macro().exportNodeGroups.clear();
        info->Macro().exportNodeRows.clear();
        for (const GridText& text : ListRecords<GridText>(macroDocument.gridTextList)) {
            std::int32_t node = -1;
            if (text.number >= 0 && static_cast<std::size_t>(text.number) < macroDocument.schematicNodeTable.size())
                node = macroDocument.schematicNodeTable[static_cast<std::size_t>(text.number)].nodeNumber;
            // A text becomes a text object only if it sits on a node or starts with '.'.
            if (text.text.empty() || (text.text.front() != '.' && node < 0)) continue;
            std::string upper = CopyUpperCase(text.text);
            CollapseLineBreaks(upper);
            Trim(upper);
            // A node text may not use a reserved expression name.
            if (node >= 0 && IsReservedExpressionName(upper, false)) {
                ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgReservedScopeName, upper);
                FlagCircuitBuildError();
                return 1;
            }
            NetlistTextObject* object = AddCircuitTextObject(upper, 0, scope, path);
            if (!object) return ReportReaderOutOfMemory(), 1;
            // Dot texts are statements, not node names, so they get node -1.
            object->node = upper.front() == '.' ? -1 : node;
            if (object->node >= 0) ++NetlistReader().nodePlacedTexts;
            object->origin = 0;
        }
        // Dot lines of the macro's text area.
        if (!macro->textArea.empty()) {
            // The text area is read through a file unit pointed at the window instead of a file,
            // keeping only its dot lines; with no free unit it is skipped.
            const int unit = FindFreeUnit();
            if (unit >= 0) {
                FileUnit& slot = *GetFileUnit(unit);
                slot.mode = kUnitReading;
                slot.textWindow = macro;
                slot.name = path;
                LoadUnitText(unit, 0, 0, kLoadToEnd);
                std::string line;
                while (SourceHasMoreLines(unit)) {
                    const int lineNumber = slot.lineNumber;
                    if (ReadLogicalLine(unit, line, 0) != 0) break;
                    if (line.empty() || line.front() != '.') continue;
                    if (!AddCircuitTextObject(line, lineNumber, scope, path)) {
                        CloseUnit(unit);
                        return ReportReaderOutOfMemory(), 1;
                    }
                }
                CloseUnit(unit);
            }
        }
    } catch (const std::bad_alloc&) {
        ReportReaderOutOfMemory();
        return 1;
    }

    std::vector<std::string> formals;
    std::string parameterList;
    bool hasParameters = false;
    // Dot lines set up includes, .LOADOP, defines, .PARAM values and the formal parameter list;
    // node texts bind the call's pins. Objects added by includes here are not in this snapshot.
    for (NetlistTextObject* text : TextObjectsOfScope(scope)) {
        const std::string& line = text->text;
        const DefineOrigin origin{nullptr, text, text->origin == kTextOriginNone ? kOriginNone : kOriginSchematic};
        if (text->node < 0) {
            if (ReadIncludeDefinitions(line, scope) != 0) {
                FlagCircuitBuildError();
                return 1;
            }
            if (MatchKeyword(line, ".LOADOP")) state.loadOperatingPoint = true;
            if (MatchKeyword(line, ".DEFINE") && ParseDefineStatement(line, scope, origin) != 0) {
                FlagCircuitBuildError();
                return 1;
            }
            if (MatchKeyword(line, ".PARAM") && EvaluateParamText(*text) != 0) {
                FlagCircuitBuildError();
                return 1;
            }
            if (std::size_t keyword = MatchKeyword(line, ".PARAMETERS")) {
                std::string rest(line.substr(keyword));
                Trim(rest);
                hasParameters = true;
                parameterList = rest;
                // A malformed .PARAMETERS line is reported, and expansion goes on with whatever
                // formals were split before the error.
                if (rest.empty() || rest.front() != '(' || SplitCallArguments(formals, rest.substr(1)) < 0)
                    ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgBadParameters, line);
            }
            continue;
        }
        if (BindMacroPin(component, info->Macro().pinMap, line, text->node) != 0) {
            FlagCircuitBuildError();
            return 1;
        }
    }
    if (CheckPinsBound(component, info->Macro().pinMap) != 0) {
        FlagCircuitBuildError();
        return 1;
    }
    int defaultsUsed = 0;
    // The call and the macro must agree on whether a parameter list exists.
    bool mismatch = hasList != hasParameters;
    // Each formal is NAME or NAME=default and is matched to an actual by position; an empty or
    // missing actual takes the default. Example: formals "G=2","R" with actual "5" give G=5, then
    // R has no value and sets mismatch.
    for (std::size_t i = 0; i < formals.size() && !CircuitBuildFailed(); ++i) {
        const std::size_t equals = formals[i].find('=');
        std::string name = formals[i].substr(0, equals);
        Trim(name);
        std::string value = i < actuals.size() ? actuals[i] : std::string();
        if (value.empty() && equals != std::string::npos) {
            value = formals[i].substr(equals + 1);
            Trim(value);
            if (i >= actuals.size()) ++defaultsUsed;
        }
        // A netlist written for another simulator passes the values to the subcircuit it makes.
        if (state.keepTextMode || state.exportInProgress) {
            std::string formalDefault = equals == std::string::npos ? std::string("0") : formals[i].substr(equals + 1);
            Trim(formalDefault);
            SetAttribute(CurrentRecord(), component, "$.P " + CopyUpperCase(name), formalDefault);
            if (i < actuals.size()) SetAttribute(CurrentRecord(), component, "$XP " + CopyUpperCase(name), actuals[i]);
        }
        if (value.empty()) {
            mismatch = true;
            break;
        }
        const int defineClass = state.exportInProgress ? kDefineClassExportParam : kDefineClassDefine;
        if (AddDefine(CopyUpperCase(name), {}, CopyUpperCase(value), scope, DefineOrigin{component, nullptr, kOriginSchematic},
                      defineClass) != 0) {
            FlagCircuitBuildError();
            return 1;
        }
    }
    // Define bodies are expanded once every parameter define exists.
    if (!CircuitBuildFailed() && ExpandDefineBodies(scope) != 0) FlagCircuitBuildError();
    // .MODEL lines are read after the defines, from a fresh snapshot that includes lines brought
    // in by includes.
    for (NetlistTextObject* text : TextObjectsOfScope(scope)) {
        if (CircuitBuildFailed()) break;
        if (text->node < 0 && MatchKeyword(text->text, ".MODEL") &&
            ParseModelStatement(text->text, scope, text->lineNumber, kModelSourceSchematic, path, text) != 0)
            FlagCircuitBuildError();
    }
    // Runs even after a failure, so the node map and pin texts are still set.
    MapMacroNodes(scope, info->Macro().pinMap);
    // Actuals plus defaults used must equal the formal count; for example, 3 actuals for 2 formals
    // gives 3 against 2 and is reported.
    if (!CircuitBuildFailed() &&
        (mismatch || static_cast<int>(actuals.size()) + defaultsUsed != static_cast<int>(formals.size()))) {
        ReportParameterMismatch(component, hasParameters ? &parameterList : nullptr);
    }
    return CircuitBuildFailed() ? 1 : 0;
}

// Runs the whole expansion for the current window. Each step runs only while the build has not
// failed; a missing window or document returns 0, a failed build returns 1, and running out of
// memory returns kMsgInsufficientMemory.
int ExpandCircuit(bool expandMacros, SchematicItem* onlyComponent, bool withSubcircuits)
{
    NetlistReaderState& state = NetlistReader();
    WindowRecord* record = CurrentRecord();
    CircuitDocument* document = CurrentDocument();
    if (!record || !document) return 0;
    try {
        const bool schematic = record->kind != kWindowTextCircuit;
        // A text netlist's nodes were named by its text pass, which began the build.
        if (schematic) {
            ResetExpansionNodes();
            ForgetEarlierEscape();
        }
        // Net groups start fresh, and new node numbers start past the drawn circuit's nodes.
        state.circuitNodeGroups.clear();
        state.circuitNodeCounter = document->nodeCount;
        ForgetEnclosingDefinitions();
        // The scope table is made on first use, with scope 0 named after the window's title.
        if (!ScopeTableExists()) {
            if (ResizeScopeTable(0) != 0) return 1;
            FindScopeForEdit(0)->fileName = GetRecordTitle(record);
        }
        ScopeExpansionOf(0)->kind = schematic ? kComponentMacro : kComponentSubckt;
        if (schematic) {
            // Top-level drawn components get their schematic node numbers before any macro is
            // mapped onto them.
            for (SchematicItem& item : ListRecords<SchematicItem>(document->itemList)) {
                if (!item.IsComponent() || HasElementOrigin(&item) || item.scope != 0) continue;
                for (int pin = 0; pin < item.PinCount(); ++pin)
                    item.pinNodes[static_cast<std::size_t>(pin)] = PinNodeNumber(*document, item, pin);
            }
            if (expandMacros) {
                for (SchematicItem& item : ListRecords<SchematicItem>(document->itemList)) {
                    if (!item.IsComponent() || ItemComponentType(&item) != kComponentMacro) continue;
                    // When one component is given, only that macro is expanded.
                    if (onlyComponent && &item != onlyComponent) continue;
                    if (ExpandMacroInstance(&item) != 0) {
                        FlagCircuitBuildError();
                        break;
                    }
                }
            }
            if (!CircuitBuildFailed() && NameSchematicNodes(*document) != 0) FlagCircuitBuildError();
            if (!CircuitBuildFailed() && ConnectDrawnInterfaces(*document) != 0) FlagCircuitBuildError();
            // Pin nodes now hold rows, so the document's connectivity is marked out of date.
            document->connectivityStale = 1;
        }
        if (!CircuitBuildFailed() && withSubcircuits && ExpandSubcircuits(*document, nullptr) != 0) FlagCircuitBuildError();
        SetCurrentScope(0);
        // The list's tail marks where the domain check starts appending, so the second expansion
        // pass covers only the items added after it; with an empty list the pass is skipped.
        ListNode* beforeInterfaces = document->itemList.tail;
        if (!CircuitBuildFailed() && ClassifyNodeDomains() != 0) FlagCircuitBuildError();
        // The interface calls that the domain check made are expanded like the others.
        if (!CircuitBuildFailed() && withSubcircuits && beforeInterfaces &&
            ExpandSubcircuits(*document, beforeInterfaces) != 0)
            FlagCircuitBuildError();
        SetCurrentScope(0);
        if (!CircuitBuildFailed() && NumberNodesByDomain() != 0) FlagCircuitBuildError();
        if (!CircuitBuildFailed() && CheckPowerNodes() != 0) FlagCircuitBuildError();
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    return CircuitBuildFailed() ? 1 : 0;
}

}  // namespace kq5
