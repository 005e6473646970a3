#include "netlist/spice_reader_state.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <new>

#include "core/char_classes.h"
#include "core/file_units.h"
#include "document/component_types.h"
#include "netlist/spice_messages.h"

namespace kq5 {

NetlistReaderState::NetlistReaderState() { includeUnits.fill(-1); }

void ResetNetlistReaderForTests()
{
    NetlistReaderState& state = NetlistReader();
    for (int unit : state.includeUnits)
        if (unit >= 0) CloseUnit(unit);
    state = NetlistReaderState();
}

LinkedList& CircuitTextObjects() { return NetlistReader().textObjects; }

void ClearCircuitTextObjects()
{
    NetlistReaderState& state = NetlistReader();
    ListClear(state.textObjects);
    state.nodePlacedTexts = 0;
}

ScopeExpansion* ScopeExpansionOf(int scope)
{
    if (scope < 0) return nullptr;
    std::deque<ScopeExpansion>& scopes = NetlistReader().scopes;
    if (static_cast<std::size_t>(scope) >= scopes.size()) scopes.resize(static_cast<std::size_t>(scope) + 1);
    return &scopes[static_cast<std::size_t>(scope)];
}

std::string ExpandedSubcktName(const ScopeExpansion& info)
{
    if (info.kind == kComponentMacro) return CopyUpperCase(info.MacroPart().baseName);
    const std::vector<SubcktFileIndex>& indexes = NetlistReader().subcktIndexes;
    if (info.definitionFile < 0 || static_cast<std::size_t>(info.definitionFile) >= indexes.size()) return {};
    const std::vector<SubcktDefinition>& definitions = indexes[static_cast<std::size_t>(info.definitionFile)].definitions;
    if (info.definitionIndex < 0 || static_cast<std::size_t>(info.definitionIndex) >= definitions.size()) return {};
    return definitions[static_cast<std::size_t>(info.definitionIndex)].name;
}

int CurrentScope() { return NetlistReader().currentScope; }

void SetCurrentScope(int scope) { NetlistReader().currentScope = scope; }

namespace {

using OriginEntry = NetlistReaderState::ElementOriginEntry;
using OrderedOrigin = NetlistReaderState::OrderedElementOrigin;

bool ItemBefore(const SchematicItem* a, const SchematicItem* b) { return std::less<const SchematicItem*>()(a, b); }

// The entry of the element at the last one found or just after it, or null: the build asks
// for the elements in order. Only when no later entry is of the same element.
OriginEntry* OrderedOriginNearLast(NetlistReaderState& state, const SchematicItem* item)
{
    std::vector<OrderedOrigin>& ordered = state.elementOrigins;
    const std::size_t last = state.lastOriginFound;
    for (const std::size_t at : {last + 1, last}) {
        if (at >= ordered.size() || ordered[at].item != item) continue;
        if (at + 1 < ordered.size() && ordered[at + 1].item == item) return nullptr;
        state.lastOriginFound = at;
        return &ordered[at].origin;
    }
    return nullptr;
}

// The last entry of the element in the vector, or null.
OriginEntry* FindOrderedOrigin(NetlistReaderState& state, const SchematicItem* item, bool nearLastTried = false)
{
    if (!nearLastTried)
        if (OriginEntry* found = OrderedOriginNearLast(state, item)) return found;
    std::vector<OrderedOrigin>& ordered = state.elementOrigins;
    const auto after = std::upper_bound(ordered.begin(), ordered.end(), item,
                                        [](const SchematicItem* key, const OrderedOrigin& e) { return ItemBefore(key, e.item); });
    if (after == ordered.begin() || std::prev(after)->item != item) return nullptr;
    state.lastOriginFound = static_cast<std::size_t>(std::prev(after) - ordered.begin());
    return &std::prev(after)->origin;
}

// The last entry recorded for the element, or null. An element has its entries in the vector
// or in the table, never in both. The table is asked before the vector is searched: a miss
// there costs a few probes, one in the vector a binary search.
const OriginEntry* FindElementOrigin(const SchematicItem* item)
{
    NetlistReaderState& state = NetlistReader();
    if (const OriginEntry* found = OrderedOriginNearLast(state, item)) return found;
    if (!state.unorderedElementOrigins.empty())
        if (const OriginEntry* found = state.unorderedElementOrigins.Find(item)) return found;
    return FindOrderedOrigin(state, item, true);
}

}  // namespace

using OriginTable = NetlistReaderState::ElementOriginTable;

std::size_t OriginTable::SlotOf(const SchematicItem* item) const
{
    // Records lie at least 16 bytes apart; the multiplication spreads the rest over the slots.
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item) >> 4);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & (slots_.size() - 1);
}

OriginEntry* OriginTable::Find(const SchematicItem* item)
{
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = SlotOf(item);; at = (at + 1) & mask) {
        OrderedOrigin& slot = slots_[at];
        if (slot.item == item) return &slot.origin;
        if (!slot.item) return nullptr;
    }
}

void OriginTable::Rehash(std::size_t slots)
{
    std::vector<OrderedOrigin> old(slots);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const OrderedOrigin& entry : old) {
        if (!entry.item) continue;
        std::size_t at = SlotOf(entry.item);
        while (slots_[at].item) at = (at + 1) & mask;
        slots_[at] = entry;
    }
}

void OriginTable::Add(const SchematicItem* item, OriginEntry origin)
{
    // At most three quarters full, so that a miss ends soon.
    if ((count_ + 1) * 4 > slots_.size() * 3) Rehash(std::max<std::size_t>(64, slots_.size() * 2));
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = SlotOf(item);
    while (slots_[at].item) at = (at + 1) & mask;
    slots_[at] = {item, origin};
    ++count_;
}

void OriginTable::EraseIf(const std::function<bool(const SchematicItem*)>& gone)
{
    if (count_ == 0) return;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = 0; at < slots_.size();) {
        if (!slots_[at].item || !gone(slots_[at].item)) {
            ++at;
            continue;
        }
        // The entries after the emptied slot that would no longer be reached move back into
        // it; the slot is then looked at again for the entry that came into it.
        std::size_t hole = at;
        for (std::size_t next = (hole + 1) & mask; slots_[next].item; next = (next + 1) & mask) {
            const std::size_t home = SlotOf(slots_[next].item);
            if (((next - home) & mask) < ((next - hole) & mask)) continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        slots_[hole].item = nullptr;
        --count_;
    }
    if (count_ == 0) {
        Release();
        return;
    }
    // The room goes back when most of it is empty.
    std::size_t slots = 64;
    while (count_ * 4 > slots * 3) slots *= 2;
    if (slots * 4 > slots_.size()) return;
    try {
        Rehash(slots);
    } catch (const std::bad_alloc&) {
    }
}

void OriginTable::Release()
{
    std::vector<OrderedOrigin>().swap(slots_);
    count_ = 0;
}

std::optional<SourceLocation> ElementOrigin(const SchematicItem* item)
{
    const OriginEntry* found = FindElementOrigin(item);
    if (!found) return std::nullopt;
    return SourceLocation{NetlistReader().originSources[found->source], found->line};
}

bool HasElementOrigin(const SchematicItem* item) { return FindElementOrigin(item) != nullptr; }

bool SetErrorLineToElementOrigin(const SchematicItem* item)
{
    const OriginEntry* found = FindElementOrigin(item);
    if (!found) return false;
    SetErrorSourceLine(NetlistReader().originSources[found->source], found->line);
    return true;
}

void AddElementOrigin(const SchematicItem* item, std::uint32_t source, std::int32_t line)
{
    NetlistReaderState& state = NetlistReader();
    std::vector<OrderedOrigin>& ordered = state.elementOrigins;
    NetlistReaderState::ElementOriginTable& unordered = state.unorderedElementOrigins;
    const OriginEntry entry{source, line};
    if (ordered.empty() || !ItemBefore(item, ordered.back().item)) {
        // Past every element the table took, none of them can be this one.
        if (!unordered.empty() && !ItemBefore(state.lastUnorderedOrigin, item))
            if (OriginEntry* found = unordered.Find(item)) {
                *found = entry;
                return;
            }
        ordered.push_back({item, entry});
        return;
    }
    OriginEntry* found = unordered.empty() ? nullptr : unordered.Find(item);
    if (!found) found = FindOrderedOrigin(state, item);
    if (found) {
        *found = entry;
        return;
    }
    unordered.Add(item, entry);
    if (ItemBefore(state.lastUnorderedOrigin, item)) state.lastUnorderedOrigin = item;
}

void CopyElementOrigin(const SchematicItem* item, const SchematicItem* from)
{
    const OriginEntry* found = FindElementOrigin(from);
    const OriginEntry copy = found ? *found : OriginEntry{};
    AddElementOrigin(item, copy.source, copy.line);
}

void ForgetElementOrigins(const std::function<bool(const SchematicItem*)>& gone)
{
    NetlistReaderState& state = NetlistReader();
    std::erase_if(state.elementOrigins, [&](const OrderedOrigin& entry) { return gone(entry.item); });
    state.unorderedElementOrigins.EraseIf(gone);
    // The room of the forgotten entries goes back when it is a good part of the table's.
    if (state.elementOrigins.capacity() / 4 * 3 > state.elementOrigins.size()) ShrinkElementOrigins();
}

void ShrinkElementOrigins()
{
    std::vector<OrderedOrigin>& ordered = NetlistReader().elementOrigins;
    if (ordered.capacity() == ordered.size()) return;
    try {
        ordered.shrink_to_fit();
    } catch (const std::bad_alloc&) {
    }
}

void ClearElementOrigins()
{
    NetlistReaderState& state = NetlistReader();
    std::vector<OrderedOrigin>().swap(state.elementOrigins);
    state.unorderedElementOrigins.Release();
    state.lastUnorderedOrigin = nullptr;
}

}  // namespace kq5
