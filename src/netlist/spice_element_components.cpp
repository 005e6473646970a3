// Making the components of element lines: the item, its definition, nodes and attributes.
#include <algorithm>
#include <charconv>
#include <functional>
#include <new>
#include <span>
#include <string_view>

#include "core/char_classes.h"
#include "core/format.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/component_types.h"
#include "netlist/spice_element_support.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_reader_state.h"
#include "netlist/spice_sources.h"
#include "netlist/spice_tokens.h"
#include "netlist/subcircuit_calls.h"
#include "netlist/subcircuit_nodes.h"
#include "document/component_definition.h"
#include "document/component_library.h"

namespace kq5 {

namespace {

// Pins a component of the type has at least.
int TypePinCount(int type)
{
    // Gives 0 when the type has no row or a non-positive pin count, so callers that take the
    // larger of this and a node count fall back to the node count.
    const ComponentTypeRow* row = FindComponentTypeRow(type);
    return row && row->pins > 0 ? row->pins : 0;
}

// True only for a non-empty word made of letters, digits, '.' and '_'. BraceGroupText uses it to
// decide whether a parameter's value can be inlined bare: "1.5K" stays as it is, while "A+B" gets
// parentheses.
bool IsPlainValueWord(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (!HasCharClass(c, kCharAlnum) && c != '.' && c != '_') return false;
    return true;
}

}  // namespace

// Callers treat a false return as a message already reported and pass kMsgAlreadyReported upward.
bool SetElementAttribute(SchematicItem* component, int attributeId, std::string_view text)
{
    return SetAttribute(CurrentRecord(), component, attributeId, text) != nullptr;
}

int ItemComponentTypeOf(const SchematicItem* item) { return ItemComponentType(item); }

void RecordElementOrigin(SchematicItem* component)
{
    NetlistReaderState& state = NetlistReader();
    const std::string& source = TopSourceName();
    // Elements come file by file, so the name is nearly always the last one stored.
    auto known = std::find(state.originSources.rbegin(), state.originSources.rend(), source);
    // Converts the reverse iterator to a forward index: with sources {a, b, c} and source b, known
    // - rbegin is 1, so index is 3-1-1 = 1. For a name not yet stored, the value computed here is
    // replaced below.
    std::size_t index = state.originSources.size() - 1 - static_cast<std::size_t>(known - state.originSources.rbegin());
    if (known == state.originSources.rend()) {
        index = state.originSources.size();
        state.originSources.push_back(source);
    }
    // The origin is stored as an index into originSources plus the start of the logical line, not
    // as the name itself.
    AddElementOrigin(component, static_cast<std::uint32_t>(index), LogicalLineStart());
}

// Looks in three places in turn: a one-entry cache of the last type found, the type map, and a
// linear scan of the library.
ComponentDefinition* FindLibraryComponentByType(int type)
{
    NetlistReaderState& state = NetlistReader();
    if (state.cachedDefinitionType == type && state.cachedDefinition) return state.cachedDefinition;
    ComponentDefinition* found = nullptr;
    if (const auto known = state.definitionsByType.find(type); known != state.definitionsByType.end()) {
        found = known->second;
    } else {
        for (ComponentDefinition& definition : ListRecords<ComponentDefinition>(ComponentLibrary().definitions)) {
            if (definition.type == type) {
                found = &definition;
                break;
            }
        }
        try {
            // A miss is stored too, as nullptr, so later lookups of the same type skip the scan.
            // If memory runs out here, only the memoizing is lost; the result is still returned.
            state.definitionsByType.emplace(type, found);
        } catch (const std::bad_alloc&) {
        }
    }
    // Only hits go into the one-entry cache, so a cached nullptr never short-circuits the map.
    if (found) {
        state.cachedDefinitionType = type;
        state.cachedDefinition = found;
    }
    return found;
}

ComponentDefinition* NewGeneratedDefinition(int type, int pinCount)
{
    NetlistReaderState& state = NetlistReader();
    const ComponentTypeRow* row = FindComponentTypeRow(type);
    // Falls back to 'X' when the type has no row or its letter is blank.
    const char letter = row && row->letter != ' ' ? row->letter : 'X';
    // Made by hand: a netlist of many calls generates a definition per call.
    char name[16] = {letter};
    // The end limit keeps one byte free for the '$' written after the digits. With letter 'R' and
    // counter 12, the name is "R12$".
    const auto written = std::to_chars(name + 1, name + sizeof name - 1, state.generatedDefinitionCounter);
    *written.ptr = '$';
    const std::string_view nameText(name, static_cast<std::size_t>(written.ptr + 1 - name));
    ComponentDefinition* definition = AddComponentDefinition(nameText, type, 0);
    if (!definition) return nullptr;
    try {
        definition->pins.resize(static_cast<std::size_t>(std::max(pinCount, 0)));
        state.generatedDefinitions.insert(definition);
        // The first of its type when the library had none.
        if (const auto known = state.definitionsByType.find(type); known != state.definitionsByType.end() && !known->second)
            known->second = definition;
    } catch (const std::bad_alloc&) {
        // On a failed allocation the definition is taken back out of the library, and the counter
        // is not advanced.
        ListRemove(ComponentLibrary().definitions, definition);
        return nullptr;
    }
    ++state.generatedDefinitionCounter;
    // The pins of an interface part: N drives its digital pin, O reads it.
    if (type == kComponentDigitalOutput) definition->inputPinCount = static_cast<std::int16_t>(pinCount);
    return definition;
}

namespace {

// Seeds with the name count, then folds in each name's std::hash by multiplying and xoring. Equal
// hashes of different lists are told apart by NamesPins.
std::size_t PinNamesHash(std::span<const std::string_view> names)
{
    std::size_t hash = names.size();
    for (const std::string_view name : names) hash = hash * 0x100000001B3u ^ std::hash<std::string_view>()(name);
    return hash;
}

// Matches only when the counts are equal and each pin's name equals the name at the same position.
bool NamesPins(const ComponentDefinition& definition, std::span<const std::string_view> names)
{
    if (definition.pins.size() != names.size()) return false;
    for (std::size_t pin = 0; pin < names.size(); ++pin)
        if (definition.pins[pin].name != names[pin]) return false;
    return true;
}

}  // namespace

// A subcircuit call reuses a generated definition whose pin names match in order; otherwise a new
// one is generated, named from the pins, and registered under the hash.
ComponentDefinition* CallDefinition(std::span<const std::string_view> pinNames)
{
    NetlistReaderState& state = NetlistReader();
    const std::size_t hash = PinNamesHash(pinNames);
    const auto [first, last] = state.callDefinitions.equal_range(hash);
    for (auto known = first; known != last; ++known) {
        if (!NamesPins(*known->second, pinNames)) continue;
        // Counted as if made, so that the names of definitions generated later do not depend
        // on which calls shared one.
        ++state.generatedDefinitionCounter;
        return known->second;
    }
    ComponentDefinition* definition = NewGeneratedDefinition(kComponentSubckt, static_cast<int>(pinNames.size()));
    if (!definition) return nullptr;
    try {
        // NewGeneratedDefinition sized pins to pinNames.size(), so each index here is in range.
        for (std::size_t pin = 0; pin < pinNames.size(); ++pin) definition->pins[pin].name = pinNames[pin];
        state.callDefinitions.emplace(hash, definition);
    } catch (const std::bad_alloc&) {
        // Left to RemoveGeneratedDefinitions with the others.
        return nullptr;
    }
    return definition;
}

void RemoveGeneratedDefinitions()
{
    NetlistReaderState& state = NetlistReader();
    LinkedList& library = ComponentLibrary().definitions;
    // One walk of the library: a netlist of many calls generates a definition per call.
    for (ListNode* node = library.head; node && !state.generatedDefinitions.empty();) {
        const auto found = state.generatedDefinitions.find(static_cast<const ComponentDefinition*>(node));
        if (found == state.generatedDefinitions.end()) {
            node = node->next;
            continue;
        }
        state.generatedDefinitions.erase(found);
        node = ListRemove(library, node);
    }
    // The caches and the type map are cleared because they may still point at definitions just
    // removed from the library.
    state.generatedDefinitions.clear();
    state.callDefinitions.clear();
    state.cachedDefinition = nullptr;
    state.cachedDefinitionType = -1;
    state.definitionsByType.clear();
}

int NewElementComponent(int type, int& index, int nodeCount, ComponentDefinition* definition)
{
    NetlistReaderState& state = NetlistReader();
    SchematicItem* item = NewSchematicItem(CurrentRecord());
    if (!item) return kMsgInsufficientMemory;
    item->itemKind = kItemComponent;
    item->page = -1;
    item->scope = CurrentScope();
    // Set before anything can fail, so later parsing and messages through CurrentElement refer to
    // this item.
    state.currentElement = item;
    try {
        RecordElementOrigin(item);
    } catch (const std::bad_alloc&) {
        return kMsgInsufficientMemory;
    }
    // Token 0 is the element's name, stored as the part attribute.
    if (!SetElementAttribute(item, kAttrPart, Token(0))) return kMsgAlreadyReported;
    // For example, a line with 3 nodes for a type whose row gives 4 pins gets 4 pin slots, and the
    // fourth stays node 0.
    const int pinCount = std::max(nodeCount, TypePinCount(type));
    if (!definition) definition = FindLibraryComponentByType(type);
    if (!definition) definition = NewGeneratedDefinition(type, pinCount);
    if (!definition) return ReportReaderOutOfMemory();
    item->definition = definition;
    // A nonzero status counts as out of memory only when pins were asked for.
    if (SetComponentPinNodeCount(*item, pinCount) != 0 && pinCount > 0) return kMsgInsufficientMemory;
    std::fill(item->pinNodes.begin(), item->pinNodes.end(), 0);
    // Node parsing starts after the name. ParseElementNodes leaves index at the first token after
    // the nodes, where the caller continues.
    index = 1;
    return ParseElementNodes(item, index, nodeCount);
}

int NewElementComponent(int type, int& index, int nodeCount) { return NewElementComponent(type, index, nodeCount, nullptr); }

// The model name is taken first only when asked for and when the type has a model. An empty token
// there ends parsing with status 0 and nothing set.
int ParseElementValueAttributes(int& index, int type, bool modelToken)
{
    SchematicItem* item = CurrentElement();
    const ComponentTypeRow* row = FindComponentTypeRow(type);
    if (!row || !item) return 0;
    if (modelToken && row->modelType >= 0) {
        if (Token(index).empty()) return 0;
        if (!SetElementAttribute(item, kAttrModel, Token(index++))) return kMsgAlreadyReported;
    }
    std::string value = CollectValueText(index);
    if (value.empty()) return 0;
    CaretsToPowers(value);
    int attribute = row->mainAttribute != 0 ? static_cast<int>(row->mainAttribute) : kAttrValue;
    // When the type's main attribute already holds text, the collected value goes to the plain
    // value attribute instead.
    if (attribute != kAttrValue && !GetAttributeText(item, attribute).empty()) attribute = kAttrValue;
    return SetElementAttribute(item, attribute, value) ? 0 : kMsgAlreadyReported;
}

std::string BraceGroupText(int from, int close)
{
    std::string text;
    // Stops at close (exclusive) or at the first empty token, whichever comes first.
    for (int i = from; i < close && !Token(i).empty(); ++i) {
        const std::string& token = Token(i);
        std::string value;
        if (MapParamName(token, value)) {
            // Parentheses keep precedence: if P maps to "A+B", "2 * P" becomes "2*(A+B)" rather
            // than "2*A+B".
            AppendBraceGroupToken(text, IsPlainValueWord(value) ? value : "(" + value + ")");
        } else {
            AppendBraceGroupToken(text, token);
        }
    }
    return text;
}

}  // namespace kq5

namespace kq5 {

int NewInterfaceComponent(int interfaceKind, std::int32_t analogNode, std::int32_t digitalNode)
{
    NetlistReaderState& state = NetlistReader();
    const bool dtoa = interfaceKind == kInterfaceDtoA;
    // D-to-A gives a four-pin part {analog, digital ground, digital power, digital}; A-to-D gives
    // three pins {analog, 0, digital}.
    const int type = dtoa ? kComponentDigitalInput : kComponentDigitalOutput;
    SchematicItem* item = NewSchematicItem(CurrentRecord());
    if (!item) return ReportReaderOutOfMemory();
    item->itemKind = kItemComponent;
    item->page = -1;
    item->scope = 0;
    ComponentDefinition* definition = FindLibraryComponentByType(type);
    const int pins = TypePinCount(type);
    if (!definition) definition = NewGeneratedDefinition(type, pins);
    if (!definition) return ReportReaderOutOfMemory();
    item->definition = definition;
    if (SetComponentPinNodeCount(*item, pins) != 0) return ReportReaderOutOfMemory();
    const int savedScope = CurrentScope();
    // The ground and power names are resolved in the top scope. The caller's scope is restored
    // before the status is checked, so a failure does not leave the scope changed.
    SetCurrentScope(0);
    std::int32_t low = 0, high = 0;
    int status = 0;
    if (dtoa) {
        status = ResolveNodeName("$G_DGND", low);
        if (status == 0) status = ResolveNodeName("$G_DPWR", high);
    }
    SetCurrentScope(savedScope);
    if (status != 0) return status;
    if (dtoa)
        item->pinNodes = {analogNode, low, high, digitalNode};
    else
        item->pinNodes = {analogNode, 0, digitalNode};
    // The counter is incremented before use, so the first interface part is named "N$DTOA1" or
    // "O$ATOD1".
    const int number = ++state.interfaceCounter;
    const std::string part = StrPrintf("%s%d", dtoa ? "N$DTOA" : "O$ATOD", number);
    if (!SetElementAttribute(item, kAttrPart, part) ||
        !SetElementAttribute(item, kAttrModel, dtoa ? "DtoADefault" : "AtoDDefault") ||
        !SetElementAttribute(item, kAttrIoModel, "IO_STD"))
        return kMsgAlreadyReported;
    return 0;
}

}  // namespace kq5

namespace kq5 {

// The overload without a flag reads a model name before the value, when the type has one.
int ParseElementValueAttributes(int& index, int type) { return ParseElementValueAttributes(index, type, true); }

}  // namespace kq5
