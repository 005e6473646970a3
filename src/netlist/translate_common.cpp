/*
 * Shared helpers for turning schematic components into simulator devices. They track the component
 * being translated, map pins to nodes and keep the analog and digital node counts in the current
 * document. They also make internal nodes for series resistance, read model parameters, scan value
 * text into expressions and append resistor, capacitor and source devices. RegisterPartInstance
 * checks a part's name and records it both in the part list and in the part name table, so later
 * name lookups find it.
 */
#include "netlist/translate_common.h"

#include <new>

#include "core/analysis_state.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "core/expr_symbols.h"
#include "core/format.h"
#include "netlist/capacitor_device.h"
#include "netlist/resistor_device.h"
#include "netlist/source_device.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/node_table.h"
#include "document/schematic_item.h"
#include "netlist/build_errors.h"
#include "netlist/circuit_build.h"
#include "netlist/defines.h"
#include "netlist/model_statements.h"
#include "core/part_instance.h"
#include "netlist/spice_reader_state.h"
#include "netlist/token_patterns.h"

namespace kq5 {

namespace {

// The component being translated and its main text; one instance shared by all callers through
// Current.
struct CurrentTranslation {
    SchematicItem* component = nullptr;
    std::string mainText;
};

CurrentTranslation& Current()
{
    static CurrentTranslation current;
    return current;
}

}  // namespace

SchematicItem* CurrentComponent() { return Current().component; }

const std::string& CurrentMainText() { return Current().mainText; }

// Stays in force until ClearCurrentComponent or the next call, so CurrentComponent and
// CurrentMainText refer to whichever component was set last.
void SetCurrentComponent(SchematicItem* component, std::string mainText)
{
    Current().component = component;
    Current().mainText = std::move(mainText);
}

void ClearCurrentComponent()
{
    Current().component = nullptr;
    Current().mainText.clear();
}

std::int32_t PinNode(const SchematicItem* component, int pin)
{
    // A null component, a pin out of range and a pin with a negative node all read as ground (0).
    if (!component || pin < 0 || pin >= component->PinCount()) return 0;
    const std::int32_t node = component->pinNodes[static_cast<std::size_t>(pin)];
    // A pin the expansion could not number must not read as some other node.
    return node < 0 ? 0 : node;
}

std::int32_t AnalogNodeCount()
{
    // With no document the counts read as 0 and setting them does nothing.
    const CircuitDocument* document = CurrentDocument();
    return document ? document->nodeCount : 0;
}

std::int32_t DigitalNodeCount()
{
    const CircuitDocument* document = CurrentDocument();
    return document ? document->nodeCount2 : 0;
}

void SetAnalogNodeCount(std::int32_t count)
{
    if (CircuitDocument* document = CurrentDocument()) document->nodeCount = count;
}

void SetDigitalNodeCount(std::int32_t count)
{
    if (CircuitDocument* document = CurrentDocument()) document->nodeCount2 = count;
}

std::int32_t NewAnalogNode()
{
    // New nodes are numbered one past the count, which then moves up: a count of 5 yields node 6.
    // With no document every call returns 1 and nothing is stored.
    const std::int32_t node = AnalogNodeCount() + 1;
    SetAnalogNodeCount(node);
    return node;
}

std::int32_t MakeInternalNode(const SchematicItem* component, double resistance, std::string_view suffix,
                              std::int32_t outer)
{
    // A zero resistance needs no internal node: the outer node is returned and nothing is named.
    if (resistance == 0.0) return outer;
    const std::int32_t node = NewAnalogNode();
    try {
        // The node is named after its part, inside the part's scope: the row keeps the part's
        // own name and the scope, whose path spells the rest.
        std::string name = GetPartNameText(component, false);
        // The row's path scope stays 0 when the part has no name or sits at the top level.
        const int scope = !name.empty() && component->scope > 0 ? component->scope : 0;
        name += suffix;
        NodeTable& table = CircuitNodeTable();
        // A taken name gets "_" and the next value of the build-wide counter added, repeated until
        // free. For example, with "X" taken and the counter at 6, the first try is "X_7".
        if (LookupNodeNumber(table, name, scope, kNodeAnalog) >= 0) {
            std::string numbered;
            do {
                numbered = StrPrintf("%s_%d", name.c_str(), ++CircuitBuild().internalNodeCounter);
            } while (LookupNodeNumber(table, numbered, scope, kNodeAnalog) >= 0);
            name = std::move(numbered);
        }
        // The ground row "0" is placed first when the table is empty, so the new row never
        // occupies row 0.
        if (table.rows.empty()) table.rows.push_back(NodeNameRow{"0", 0, 0, kNodeAnalog});
        NodeNameRow row;
        row.name = std::move(name);
        row.number = node;
        row.scope = component ? component->scope : 0;
        row.domain = kNodeAnalog;
        row.pathScope = scope;
        table.rows.push_back(std::move(row));
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildOutOfMemory();
    }
    return node;
}

std::int32_t MakeUnnamedInternalNode(double resistance, std::int32_t outer)
{
    return resistance == 0.0 ? outer : NewAnalogNode();
}

EvaluatedModel* PartModel(SchematicItem* component, int attribute)
{
    // A negative index or a model that cannot be found both give null and flag the build as
    // failed.
    const int index = GetPartModel(component, attribute);
    EvaluatedModel* model = index < 0 ? nullptr : FindModel(kModelSelectStatement, index);
    if (!model) FlagCircuitBuildError();
    return model;
}

namespace {

// Returns -1 for a null model, a name the model's row does not know, or an index past the stored
// parameters.
int ParamIndex(const EvaluatedModel* model, std::string_view name)
{
    if (!model) return -1;
    const int index = FindModelParamIndex(model->row, name);
    if (index < 0 || static_cast<std::size_t>(index) >= model->params.size()) return -1;
    return index;
}

}  // namespace

double ModelParam(const EvaluatedModel* model, std::string_view name, double fallback)
{
    const int index = ParamIndex(model, name);
    // A parameter the model knows but was never given still returns its stored value rather than
    // the fallback; ModelParamGiven tells the two apart.
    return index < 0 ? fallback : static_cast<double>(model->Param(index));
}

float* ModelParamSlot(EvaluatedModel* model, std::string_view name)
{
    const int index = ParamIndex(model, name);
    // The pointer refers to an element of the params vector, so it stays valid only while that
    // vector is not resized.
    return index < 0 ? nullptr : &model->params[static_cast<std::size_t>(index)];
}

bool ModelParamGiven(const EvaluatedModel* model, std::string_view name)
{
    const int index = ParamIndex(model, name);
    return index >= 0 && !IsParamNotGiven(model->Param(index));
}

namespace {

// Where one term of a value ends: a number with exponent and suffix letters, a bracket group,
// or a function name with its argument group.
std::size_t ScanTerm(std::string_view text, std::size_t i)
{
    // Returns the index after the term, or the index after the optional sign when no term starts
    // there. An unclosed group runs to the end of the text, and only brackets of the opening kind
    // are counted.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size()) return i;
    auto group = [&](std::size_t at) {
        const char open = text[at];
        const char close = open == '(' ? ')' : '}';
        int depth = 0;
        for (std::size_t j = at; j < text.size(); ++j) {
            if (text[j] == open) ++depth;
            if (text[j] == close && --depth == 0) return j + 1;
        }
        return text.size();
    };
    const char c = text[i];
    if (c == '(' || c == '{') return group(i);
    if (HasCharClass(c, kCharDigit) || c == '.') {
        const std::size_t digits = i;
        while (i < text.size() && (HasCharClass(text[i], kCharDigit) || text[i] == '.')) ++i;
        // A hexadecimal numeral stays one term, for the expression compiler to refuse whole.
        if (i == digits + 1 && text[digits] == '0' && i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
            while (i < text.size() && HasCharClass(text[i], kCharIdent)) ++i;
            return i;
        }
        // An exponent is taken only when a digit follows; otherwise the letter counts as a suffix,
        // so "1e" and "2.5e-3k" are each one term.
        if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
            std::size_t j = i + 1;
            if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
            if (j < text.size() && HasCharClass(text[j], kCharDigit)) {
                i = j;
                while (i < text.size() && HasCharClass(text[i], kCharDigit)) ++i;
            }
        }
        while (i < text.size() && HasCharClass(text[i], kCharLetter)) ++i;
        return i;
    }
    if (HasCharClass(c, kCharIdentStart)) {
        std::size_t j = i;
        while (j < text.size() && HasCharClass(text[j], kCharIdent)) ++j;
        // Only a known function name followed by '(' forms a term; a plain word returns the index
        // at its start, which means no term.
        if (j < text.size() && text[j] == '(' && IsFunctionName(CopyUpperCase(text.substr(i, j - i))))
            return group(j);
        return i;  // a word is no value
    }
    return i;
}

}  // namespace

// Returns the index just past the value, after leading spaces are skipped. When no term starts
// there, the value is cleared and the index of the first non-space is returned.
std::size_t ScanValueText(std::string_view text, std::string* value)
{
    std::size_t i = 0;
    while (i < text.size() && HasCharClass(text[i], kCharSpace)) ++i;
    const std::size_t start = i;
    std::size_t end = ScanTerm(text, i);
    if (end == start) {
        if (value) value->clear();
        return start;
    }
    // An operator after a term joins the next term to the value.
    while (end < text.size() && HasCharClass(text[end], kCharOperator)) {
        const std::size_t next = ScanTerm(text, end + 1);
        // An operator with no term after it is left out, so the value ends before it.
        if (next == end + 1) break;
        end = next;
    }
    if (value) *value = std::string(text.substr(start, end - start));
    return end;
}

int AddValueExpression(std::string_view text, SchematicItem* component, DeviceExpression& expression)
{
    try {
        expression.text = std::string(text);
        expression.component = component;
    } catch (const std::bad_alloc&) {
        // Returns whatever FlagCircuitBuildOutOfMemory returns for the failure.
        return FlagCircuitBuildOutOfMemory();
    }
    return 0;
}

int AddAcExpression(SchematicItem* component, DeviceExpression& expression)
{
    // Only an AC analysis uses the expression. A failure while expanding the defines has already
    // been reported, and an empty frequency adds nothing.
    if (Analysis().analysisKind != kAnalysisAc) return 0;
    const std::string freq = ExpandAttributeDefines(component, kAttrFreq);
    if (CircuitBuildFailed()) return kMsgAlreadyReported;
    if (freq.empty()) return 0;
    return AddValueExpression(freq, component, expression);
}

// Trailing spaces are trimmed first. A trailing '%' scales by the reference: "10%" with reference
// 5 gives 0.5, and "0%" gives 0 whatever the reference. Text without '%' is evaluated as it
// stands.
double EvalPercentValue(std::string_view text, double reference)
{
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (!text.empty() && text.back() == '%') {
        const double value = EvalNumber(text.substr(0, text.size() - 1));
        return value == 0.0 ? 0.0 : value / 100.0 * reference;
    }
    return EvalNumber(text);
}

ResistorDevice* AppendResistorDevice(double value, std::int32_t nodeA, std::int32_t nodeB, int sourceFlag)
{
    // Returns null when the device cannot be appended; the working value and the nominal value
    // start equal.
    auto* r = AppendDevice<ResistorDevice>(kResistorDeviceList, kKindResistor);
    if (!r) return nullptr;
    r->nodeA = nodeA;
    r->nodeB = nodeB;
    r->value = r->nominal = value;
    r->sourceFlag = sourceFlag;
    return r;
}

CapacitorDevice* AppendCapacitorDevice(double value, std::int32_t nodeA, std::int32_t nodeB)
{
    auto* c = AppendDevice<CapacitorDevice>(kCapacitorDeviceList, kKindCapacitor);
    if (!c) return nullptr;
    c->nodeA = nodeA;
    c->nodeB = nodeB;
    c->value = c->nominal = value;
    // The ordinal is the list's count read after the append.
    c->ordinal = DeviceList(kCapacitorDeviceList).count;
    return c;
}

IndependentSourceDevice* AppendVoltageSourceDevice(std::int32_t sourceType, double dcValue, std::int32_t plus,
                                                   std::int32_t minus)
{
    auto* v = AppendDevice<IndependentSourceDevice>(kIndependentSourceDeviceList, kKindIndependentSource);
    if (!v) return nullptr;
    v->sourceType = sourceType;
    v->nodePlus = plus;
    v->nodeMinus = minus;
    v->dcValue = v->dcWorking = dcValue;
    return v;
}

// Returns 0 when the part is recorded and 1 when it is not. Both failure paths after the name
// check flag the build as failed.
int RegisterPartInstance(ListNode* device, int typeCode, SchematicItem* component)
{
    // The label check qualifies the name with the scope itself.
    const std::string plain = GetPartNameText(component, false);
    if (plain.empty()) {
        ReportComponentMessage(component, 10841);
        return 1;
    }
    // 0xA2 asks for the valid-label and duplicate-part checks and for their messages to be
    // reported.
    if (CheckLabelName(plain, component->scope, 0xA2, component, -1) != 0) {
        FlagCircuitBuildError();
        return 1;
    }
    auto* part = ListAppendAs<PartInstanceRecord>(DeviceList(kPartInstanceList), kKindPartInstance);
    if (!part) {
        FlagCircuitBuildOutOfMemory();
        return 1;
    }
    part->component = component;
    part->typeCode = static_cast<std::uint16_t>(typeCode);
    part->device = device;
    try {
        part->partName = plain;
        // Recorded with the same scope FindPartByNameInScope uses for the table, so the name is
        // found again under it.
        part->pathScope = component->scope > 0 ? component->scope : 0;
        // The label check has just searched the scope for the name (upper case already).
        InsertAbsentScopedPartName(part->pathScope, plain, part);
    } catch (const std::bad_alloc&) {
        FlagCircuitBuildOutOfMemory();
        return 1;
    }
    return 0;
}

void SetGroundFound() { CircuitBuild().groundFound = true; }

}  // namespace kq5
