/*
 * Implements the compact node-name storage and the look-ups of the node-name table.
 * CompactNodeName keeps a short name inside one 64-bit word, with an inline marker and the length
 * in its last byte. A longer name goes in a heap block holding a 32-bit length followed by the
 * characters. FindNodeName and FindNodeNameFromEnd share one scan, run forwards or backwards.
 * LookupNodeNumber matches whole names case-blind within a domain, and FormatNodeLabel builds a
 * node's shown text, taking live values from the analysis or the digital simulator when asked.
 */
#include "document/node_table.h"

#include <bit>
#include <cstring>

#include "core/analysis_state.h"
#include "ui/preference_values.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/digital_logic_tables.h"
#include "core/digital_node_states.h"
#include "document/scope_names.h"
#include "document/scope_table.h"

namespace kq5 {

namespace {

std::string AfterLastDot(std::string_view name)
{
    // A name without a dot comes back whole; "X1.N3" gives "N3".
    std::size_t dot = name.rfind('.');
    return std::string(dot == std::string::npos ? name : name.substr(dot + 1));
}

// The part of a full name after its last "." is that of the row's own name: a path only adds
// to the front.
template <class Rows>
std::string FindNodeNameIn(const Rows& rows, std::int32_t number, int scope, int domain)
{
    // A scope match anywhere wins over an earlier row that matches only by number.
    for (const NodeNameRow& row : rows)
        if (row.domain == domain && row.scope == scope && row.number == number) return AfterLastDot(row.name);
    for (const NodeNameRow& row : rows)
        if (row.domain == domain && row.number == number) return row.WholeName();
    return {};
}

bool WholeNameEqualsNoCase(const NodeNameRow& row, std::string_view text)
{
    // A row with no path scope compares its stored name directly; otherwise the scoped match
    // accounts for the path prefix.
    return row.pathScope <= 0 ? EqualsNoCase(row.name, text) : ScopedNameMatches(row.pathScope, row.name, text, true);
}

// Lets the same scan walk the rows from last to first.
template <class Rows>
struct Reversed {
    const Rows& rows;
    auto begin() const { return rows.rbegin(); }
    auto end() const { return rows.rend(); }
};

}  // namespace

// The marker and length are meant for byte 7, which is the word's top byte only on a little-endian
// machine.
static_assert(std::endian::native == std::endian::little, "a name in the word ends at its last byte");

// Reads byte i of the word in memory order, for i from 0 to 7.
unsigned char CompactNodeName::Byte(std::size_t i) const { return reinterpret_cast<const unsigned char*>(&word_)[i]; }

void CompactNodeName::SetInline(std::string_view text)
{
    // Zeroing first leaves every byte after the text at 0.
    word_ = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&word_);
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());  // an empty view may hold no pointer
    // Byte 7 holds the marker plus a length of 0 to 7, so "abc" stores 0x83 there. Set sends only
    // texts of up to seven characters here, so the text never reaches byte 7.
    bytes[7] = static_cast<unsigned char>(kInline | text.size());
}

void CompactNodeName::Set(std::string_view text)
{
    if (text.size() <= kInlineMax) {
        SetInline(text);
        return;
    }
    // The block: the length, then the characters.
    const auto length = static_cast<std::uint32_t>(text.size());
    // The block holds a copy of the characters and is owned by this name until Free deletes it.
    auto* block = new char[sizeof length + text.size()];
    std::memcpy(block, &length, sizeof length);
    std::memcpy(block + sizeof length, text.data(), text.size());
    // The block's address becomes the word, and IsInline relies on the top bit of its last byte
    // being clear.
    word_ = reinterpret_cast<std::uintptr_t>(block);
}

void CompactNodeName::Free()
{
    // Resetting to an empty inline name means a second Free, or the destructor after it, deletes
    // nothing.
    if (!IsInline()) delete[] reinterpret_cast<char*>(static_cast<std::uintptr_t>(word_));
    SetInline({});
}

std::string_view CompactNodeName::view() const
{
    // The mask keeps the low seven bits of byte 7 as the length.
    if (IsInline()) return std::string_view(reinterpret_cast<const char*>(&word_), Byte(7) & ~kInline & 0xFF);
    const char* block = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(word_));
    std::uint32_t length = 0;
    std::memcpy(&length, block, sizeof length);
    return std::string_view(block + sizeof length, length);
}

std::string NodeNameRow::WholeName() const { return QualifyNameWithScope(name, pathScope); }

std::string FindNodeName(const NodeTable& table, std::int32_t number, int scope, int domain)
{
    return FindNodeNameIn(table.rows, number, scope, domain);
}

std::string FindNodeNameFromEnd(const NodeTable& table, std::int32_t number, int scope, int domain)
{
    return FindNodeNameIn(Reversed<std::vector<NodeNameRow>>{table.rows}, number, scope, domain);
}

std::int32_t LookupNodeNumber(const NodeTable& table, std::string_view name, int level, int domain)
{
    // Ground is matched before any qualification, so "0" is never looked up within a scope.
    if (name == "0") return 0;
    // At level 0 or below the name is used as given.
    const std::string qualified = level > 0 ? QualifyNameWithScope(name, level) : std::string(name);
    for (const NodeNameRow& row : table.rows)
        if (row.domain == domain && WholeNameEqualsNoCase(row, qualified)) return row.number;
    return -1;
}

std::int32_t SimulatorDigitalNode(std::int32_t schematicNumber)
{
    // A number of 0 or below, ground included, has no simulator number.
    if (schematicNumber <= 0) return -1;
    // The node is looked up at level 0 in domain 1 by its decimal number as a name, so schematic
    // node 12 is searched for as "12".
    return LookupNodeNumber(CircuitNodeTable(), std::to_string(schematicNumber), 0, 1);
}

void AppendInterfaceModelName(std::string& text, int direction)
{
    if (direction == kInterfaceDtoA)
        text += "$DTOA";
    else if (direction == kInterfaceAtoD)
        text += "$ATOD";
}

std::string FormatNodeLabel(const SchematicNodeRow& row, unsigned flags)
{
    std::string text;
    if (flags & kNodeLabelNumber) {
        text = std::to_string(row.nodeNumber);
        AppendInterfaceModelName(text, row.direction);
    }
    // Without the value flag only the number part is returned; with neither flag the text is
    // empty.
    if (!(flags & kNodeLabelValue)) return text;
    // For example, node 5 with both flags gives "5:" followed by the value.
    if (flags & kNodeLabelNumber) text += ':';
    const auto index = static_cast<std::size_t>(row.nodeNumber);
    const AnalysisState& analysis = Analysis();
    if (row.kind == kNodeDigital) {
        // Once the analysis has ended its simulator is gone: the state kept with the row shows.
        std::uint16_t state = static_cast<std::uint16_t>(row.voltage);
        const std::vector<std::uint16_t>& states = DigitalSimulator().current;
        const bool live = (flags & kNodeLabelLive) && analysis.analysisKind != kAnalysisNone;
        const std::int32_t node = live ? SimulatorDigitalNode(row.nodeNumber) : -1;
        // The simulator's state is used only when the simulator numbered the node and that index
        // lies within its current states.
        if (node >= 0 && static_cast<std::size_t>(node) < states.size()) state = states[static_cast<std::size_t>(node)];
        text += DigitalStateChar(state);
        return text;
    }
    double voltage = row.voltage;
    // The solution's value is used only while an analysis is set and the node number indexes its
    // real part; otherwise the stored voltage shows.
    if ((flags & kNodeLabelLive) && analysis.analysisKind != kAnalysisNone && row.nodeNumber >= 0 &&
        index < analysis.solution.real.size())
        voltage = analysis.solution.real[index];
    // In the plots' letters: "m" milli and "M" mega, so that a value near 1 V is not read as
    // a megavolt.
    text += FormatNumber(voltage, PreferenceSettings().nodeVoltageFormat, kNumberLowerCaseSuffix);
    return text;
}

}  // namespace kq5
