// Name checks and the name tables of the circuit build.
#include <algorithm>
#include <new>

#include "ui/program_settings.h"
#include "core/char_classes.h"
#include "core/device_lists.h"
#include "core/expr_symbols.h"
#include "core/message_reporter.h"
#include "document/circuit_document.h"
#include "document/connectivity.h"
#include "document/grid_text.h"
#include "netlist/build_errors.h"
#include "netlist/defines.h"
#include "document/label_names.h"
#include "netlist/model_statements.h"
#include "core/part_instance.h"
#include "document/scope_names.h"
#include "document/scope_table.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_reader_state.h"
#include "netlist/token_patterns.h"

#include <algorithm>
#include "platform/message_box.h"

namespace kq5 {

namespace {

// Message numbers that CheckLabelName reports: one for a reserved expression name, two for a name
// already taken (one with a component, one without), and three for an illegal label, chosen by
// scope, origin and batch mode.
constexpr int kMsgReservedName = 10880;
constexpr int kMsgDuplicateDefinition = 10896;
constexpr int kMsgIllegalLabel = 10897;
constexpr int kMsgDuplicatePart = 10898;
constexpr int kMsgIllegalLabelRename = 10899;
constexpr int kMsgIllegalLabelInScope = 10900;

// Every name goes into the name tables, whatever its bytes: a name the tables passed over would
// make a new node (or miss its part) at each use. Bytes above 127 stay as they are, as the
// case table leaves them, so that each spelling is one name everywhere.
bool IsMappedName(std::string_view name) { return !name.empty(); }

// A node label of the scope carries the name: a grid text of the schematic at the top level, or
// a text object of the scope placed on a node.
bool NodeLabelExists(std::string_view name, int scope)
{
    // At the top level a node label can be a grid text of the schematic or a placed text object,
    // so a match in either counts and the text-object scan below still runs for scope 0.
    if (scope == 0) {
        if (const CircuitDocument* document = CurrentDocument()) {
            for (const GridText& text : ListRecords<GridText>(document->gridTextList))
                if (IsNodeLabel(text) && EqualsNoCase(text.text, name)) return true;
        }
    }
    // With no node-placed texts counted by the reader, the whole text-object list is skipped.
    if (NetlistReader().nodePlacedTexts == 0) return false;
    // A text object counts only when it is in the same scope, sits on a node (node 0 or above) and
    // is not disabled. The name compares case-blind, as with the grid texts.
    for (const NetlistTextObject& text : ListRecords<NetlistTextObject>(CircuitTextObjects()))
        if (text.scope == scope && text.node >= 0 && !text.disabled && EqualsNoCase(text.text, name)) return true;
    return false;
}

// Unlike the label and define lookups, the model name compares with exact case, and scope and
// model type must both match; this is a linear walk over every model statement.
bool ModelExists(std::string_view name, int scope, int modelType)
{
    for (const ModelStatement& statement : Models().statements)
        if (statement.scope == scope && statement.type == modelType && statement.name == name) return true;
    return false;
}

// A component read from netlist text cannot be renamed on the schematic, so CheckLabelName does
// not offer the rename question for it.
bool ReadFromText(const SchematicItem* component) { return HasElementOrigin(component); }

}  // namespace

// For example "_a1" gives 0, while "1a" and "" give 1.
int IsIllegalIdentifier(std::string_view name)
{
    if (name.empty() || !HasCharClass(name.front(), kCharIdentStart)) return 1;
    return AllCharsInClass(name, kCharIdent) ? 0 : 1;
}

// Returns 1 or 0 and reports at most one message. All the requested existence checks run, with no
// early exit, before the character checks. An illegal label returns at once, so it never also
// draws the duplicate message. RegisterPartInstance passes 0xA2, which is kLabelCheckValidLabel,
// kLabelCheckReport and kLabelCheckPart.
int CheckLabelName(std::string_view name, int scope, unsigned flags, const SchematicItem* component, int modelType)
{
    NetlistReaderState& state = NetlistReader();
    bool failed = false;
    if ((flags & kLabelCheckNode) && NodeLabelExists(name, scope)) failed = true;
    if ((flags & kLabelCheckDefine) && DefineExistsInScope(name, scope)) failed = true;
    if ((flags & kLabelCheckModel) && ModelExists(name, scope, modelType)) failed = true;
    if ((flags & kLabelCheckPart) && FindPartByNameInScope(name, scope) != nullptr) failed = true;

    bool illegal = false;
    if (flags & (kLabelCheckValidLabel | kLabelCheckChars)) {
        // Only the dots flag is passed to HasIllegalLabelChar; the other flags have no meaning
        // there.
        const unsigned charFlags = flags & kLabelCheckDots;
        if (IsReservedExpressionName(name, false)) {
            if (flags & kLabelCheckReport) {
                if (component)
                    ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgReservedName, std::string(name));
                else
                    ReportNetlistMessage("WLE", CurrentRecord(), scope, kMsgReservedName, std::string(name));
                // Clearing the report flag stops the duplicate message at the end, so a reserved
                // name yields only its own message.
                flags &= ~kLabelCheckReport;
            }
            failed = true;
        } else if (flags & kLabelCheckValidLabel) {
            // The valid-label form also requires a letter or '_' first, so an empty name is
            // illegal here.
            illegal = name.empty() || !HasCharClass(name.front(), kCharIdentStart) || HasIllegalLabelChar(name, charFlags);
        } else {
            illegal = HasIllegalLabelChar(name, charFlags) != 0;
        }
    }
    if (illegal) {
        failed = true;
        // No message appears while a rename is under way, since the rename itself is producing the
        // names being checked.
        if (component && (flags & kLabelCheckReport) && !state.renameUnderWay) {
            const std::string shown(name);
            // A top-level schematic part in an interactive run gets a yes/no question; yes asks
            // for the parts to be renamed. Either answer flags the build error.
            if (scope == 0 && !ReadFromText(component) && !Settings().batchRun) {
                int answer = ReportMessage("WNSE", CurrentRecord(), component, win::MB_YESNO | win::MB_ICONQUESTION,
                                           kMsgIllegalLabelRename, shown);
                if (answer == win::IDYES) state.renamePartsRequested = true;
                FlagCircuitBuildError();
            } else if (scope != 0 || Settings().batchRun) {
                ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgIllegalLabelInScope, shown);
            } else {
                ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgIllegalLabel, shown);
            }
        } else if (flags & kLabelCheckReport) {
            ReportNetlistMessage("WLE", CurrentRecord(), scope, kMsgIllegalLabel, std::string(name));
        }
        return 1;
    }
    // A component gets the duplicate-part message without the name. Without a component it is the
    // duplicate-definition message with the name.
    if (failed && (flags & kLabelCheckReport)) {
        if (component)
            ReportNetlistMessage("WNE", CurrentRecord(), component, kMsgDuplicatePart);
        else
            ReportNetlistMessage("WLE", CurrentRecord(), scope, kMsgDuplicateDefinition, std::string(name));
    }
    return failed ? 1 : 0;
}

// Two ways to look: when the part name table holds entries it is searched, keyed by the scope with
// negative scopes taken as 0. When the table is empty, as after FreeNameTries, the part list is
// walked instead.
PartInstanceRecord* FindPartByNameInScope(std::string_view name, int scope)
{
    NetlistReaderState& state = NetlistReader();
    // The scope's path is upper case already.
    if (!state.partNames.empty()) {
        // Names come folded nearly always: they are then looked for as they stand.
        const bool folded = std::all_of(name.begin(), name.end(), [](char c) { return ToUpperChar(c) == c; });
        // The copy is made only when some character changes under ToUpperChar, so a name like "R1"
        // is looked up without allocating.
        const std::string copy = folded ? std::string() : CopyUpperCase(name);
        const std::string_view upper = folded ? name : std::string_view(copy);
        // This is the same zero-length guard the inserts use, so a name that could never have been
        // stored returns null without searching.
        if (ScopedNameLength(std::max(scope, 0), upper) == 0) return nullptr;
        PartInstanceRecord* const* found = state.partNames.FindIn(std::max(scope, 0), upper);
        return found ? *found : nullptr;
    }
    std::string upper = CopyUpperCase(name);
    // The scope path is joined to the name and the result folded again, so both parts compare in
    // upper case.
    if (scope > 0) upper = CopyUpperCase(QualifyNameWithScope(upper, scope));
    for (PartInstanceRecord& record : ListRecords<PartInstanceRecord>(DeviceList(kPartInstanceList))) {
        if (!ScopedNameMatches(record.pathScope, record.partName, upper, false)) continue;
        // The first matching record wins. A negative scope accepts any match, and a record with no
        // component is accepted whatever the scope.
        if (scope < 0 || (record.component && record.component->scope == scope) || !record.component) return &record;
    }
    return nullptr;
}

void InsertPartName(std::string_view name, PartInstanceRecord* record) { InsertScopedPartName(0, name, record); }

void InsertScopedPartName(int scope, std::string_view name, PartInstanceRecord* record)
{
    // A name the lookups would refuse is never stored. On running out of memory the name stays out
    // of the table and the build is flagged as failed.
    if (ScopedNameLength(scope, name) == 0) return;
    try {
        NetlistReader().partNames.InsertIn(scope, name, record);
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildError();
    }
}

void InsertAbsentScopedPartName(int scope, std::string_view name, PartInstanceRecord* record)
{
    NetlistReaderState& state = NetlistReader();
    // An empty table was not searched: the parts' list was.
    if (state.partNames.empty()) return InsertScopedPartName(scope, name, record);
    // InsertAbsentIn relies on the caller's lookup having just missed, which saves a second search
    // of the table.
    if (ScopedNameLength(scope, name) == 0) return;
    try {
        state.partNames.InsertAbsentIn(scope, name, record);
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildError();
    }
}

// Looks up the name unscoped, without the ScopedNameLength guard. An empty name returns null.
PartInstanceRecord* LookupPartName(std::string_view name)
{
    if (!IsMappedName(name)) return nullptr;
    PartInstanceRecord* const* found = NetlistReader().partNames.Find(name);
    return found ? *found : nullptr;
}

void InsertNodeName(std::string_view name, std::int32_t number) { InsertScopedNodeName(0, name, number); }

std::int32_t LookupNodeNameTrie(std::string_view name) { return LookupScopedNodeName(0, name); }

// Uses AssignIn, so the name need not be absent; InsertAbsentScopedNodeName is for names
// LookupScopedNodeName has just missed.
void InsertScopedNodeName(int scope, std::string_view name, std::int32_t number)
{
    if (ScopedNameLength(scope, name) == 0) return;
    try {
        NetlistReader().nodeNames.AssignIn(scope, name, number);
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildError();
    }
}

void InsertAbsentScopedNodeName(int scope, std::string_view name, std::int32_t number)
{
    if (ScopedNameLength(scope, name) == 0) return;
    try {
        NetlistReader().nodeNames.InsertAbsentIn(scope, name, number);
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildError();
    }
}

// Returns -1 both for a name not in the table and for one the zero-length guard refuses.
std::int32_t LookupScopedNodeName(int scope, std::string_view name)
{
    if (ScopedNameLength(scope, name) == 0) return -1;
    const std::int32_t* found = NetlistReader().nodeNames.FindIn(scope, name);
    return found ? *found : -1;
}

// Once the part table is empty, FindPartByNameInScope falls back to walking the part list, so
// lookups still work afterwards.
void FreeNameTries()
{
    NetlistReaderState& state = NetlistReader();
    state.partNames.Clear();
    state.nodeNames.Clear();
}

void ShrinkNameTables()
{
    NetlistReaderState& state = NetlistReader();
    state.partNames.ShrinkToFit();
    state.nodeNames.ShrinkToFit();
}

// Only a size hint: without the reservation, inserts still work.
void ReservePartNames(std::size_t count)
{
    try {
        NetlistReader().partNames.Reserve(count);
    } catch (const std::bad_alloc&) {
        // The table grows name by name instead.
    }
}

// Kinds 0, 4 and -1 prefer the item over the text. Kinds 1 and 3 need both a known scope and a
// text to set a source line. Any other kind shows nothing.
void ShowPartErrorLocation(int scope, const SchematicItem* item, const CircuitTextObject* text, int originKind)
{
    switch (originKind) {
        case 0:
        case 4:
        case -1:
            if (item)
                ShowErrorLocation(item);
            else if (text)
                ShowErrorLocation(text);
            break;
        case 1:
        case 3:
            if (const SubcktScope* entry = FindScope(scope); entry && text)
                SetErrorSourceLine(entry->fileName, text->lineNumber);
            break;
        default: break;
    }
}

}  // namespace kq5
