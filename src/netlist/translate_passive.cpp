// Resistors, capacitors and inductors: "value [TC=tc1[,tc2]]" and "value [IC=v]".
#include <new>
#include <utility>

#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "netlist/capacitor_device.h"
#include "netlist/inductor_device.h"
#include "netlist/resistor_device.h"
#include "document/component_attributes.h"
#include "netlist/build_errors.h"
#include "document/component_types.h"
#include "netlist/translate_common.h"
#include "netlist/translate_components.h"

namespace kq5 {

namespace {

constexpr int kMsgExpectingToFollow = 11901;
constexpr int kMsgUnknownIdentifier = 10847;
constexpr int kMsgExpectingValue = 10927;
// Bounds the keyword read in ParseValueSuffix. A longer identifier is cut at 50 characters and
// then fails the keyword match.
constexpr std::size_t kMaxWordLength = 50;

void SkipBlanks(std::string_view text, std::size_t& i)
{
    while (i < text.size() && HasCharClass(text[i], kCharSpace)) ++i;
}

// Evaluates one value at i at once; 0, or 15055 after reporting the evaluator's failure.
int EvalValueAt(SchematicItem* component, std::string_view text, std::size_t& i, double& value)
{
    std::string valueText;
    // ScanValueText counts from the start of the substring, so i is added back to get an index
    // into the whole text.
    i = ScanValueText(text.substr(i), &valueText) + i;
    if (valueText.empty()) return ReportComponentMessage(component, kMsgExpectingToFollow, "<value>", "=");
    int error = 0;
    value = EvalNumberOrExpression(valueText, error);
    if (error == 0) return 0;
    // An evaluator error that is already reported is not reported twice. Either way the build is
    // flagged failed.
    if (error != kMsgAlreadyReported) ReportComponentMessage(component, error, valueText, std::string(text));
    FlagCircuitBuildError();
    return kMsgAlreadyReported;
}

// The grammar after the value: the keyword, '=', and one or two values.
int ParseValueSuffix(SchematicItem* component, std::string_view text, std::size_t i, const char* keyword,
                     double& first, std::int32_t& firstGiven, double* second, std::int32_t* secondGiven)
{
    // Text glued to the value ("1K5") makes the whole word no number: that word is quoted, not
    // the characters after the value that were read.
    if (i < text.size() && !HasCharClass(text[i], kCharSpace)) {
        // The quoted word runs from the first non-blank of the text to the next blank. For "1K5
        // TC=1" it is "1K5".
        std::size_t start = 0, end = i;
        SkipBlanks(text, start);
        while (end < text.size() && !HasCharClass(text[end], kCharSpace)) ++end;
        return ReportComponentMessage(component, kMsgExpectingValue, std::string(text.substr(start, end - start)));
    }
    SkipBlanks(text, i);
    // Nothing after the value is allowed: the suffix is optional.
    if (i >= text.size()) return 0;
    std::string word;
    std::size_t j = i;
    while (j < text.size() && HasCharClass(text[j], kCharIdent) && word.size() < kMaxWordLength) word += text[j++];
    // The match is exact. With no identifier at all, the rest of the text is quoted instead.
    if (word != keyword) return ReportComponentMessage(component, kMsgUnknownIdentifier, word.empty() ? std::string(text.substr(i)) : word);
    i = j;
    SkipBlanks(text, i);
    if (i >= text.size() || text[i] != '=') return ReportComponentMessage(component, kMsgExpectingToFollow, "=", keyword);
    ++i;
    SkipBlanks(text, i);
    if (int rc = EvalValueAt(component, text, i, first)) return rc;
    firstGiven = 1;
    SkipBlanks(text, i);
    // A second value is read only when the caller gives somewhere to put it and a comma follows,
    // as in "TC=0.001,2E-6".
    if (second && i < text.size() && text[i] == ',') {
        ++i;
        SkipBlanks(text, i);
        if (int rc = EvalValueAt(component, text, i, *second)) return rc;
        *secondGiven = 1;
        SkipBlanks(text, i);
    }
    // Anything left after the values is an error, quoted from where parsing stopped.
    if (i < text.size()) return ReportComponentMessage(component, kMsgUnknownIdentifier, std::string(text.substr(i)));
    return 0;
}

// The coefficients after a resistor's value: "TC=tc1[,tc2]", or "TC1=tc1 [TC2=tc2]" as Spice3
// writes them.
int ParseResistorCoefficients(SchematicItem* component, std::string_view text, std::size_t end, ResistorExtras& extras)
{
    std::size_t i = end;
    SkipBlanks(text, i);
    // The Spice3 form is chosen only when the first word after the value is exactly TC1.
    const bool spice3 = text.substr(i, 3) == "TC1" && (i + 3 == text.size() || !HasCharClass(text[i + 3], kCharIdent));
    if (!spice3) return ParseValueSuffix(component, text, end, "TC", extras.tc1, extras.tc1Given, &extras.tc2, &extras.tc2Given);
    // Looks for TC2 as a whole word preceded by a blank, skipping matches such as " TC2X".
    std::size_t second = text.find(" TC2", i);
    while (second != std::string_view::npos && second + 4 < text.size() && HasCharClass(text[second + 4], kCharIdent))
        second = text.find(" TC2", second + 1);
    // The first pass ends before " TC2", so its trailing-text check does not trip on TC2. For
    // example, "1K TC1=0.01 TC2=0.002" is read as "1K TC1=0.01" and then from the blank before
    // TC2.
    if (int rc = ParseValueSuffix(component, text.substr(0, second), end, "TC1", extras.tc1, extras.tc1Given, nullptr, nullptr))
        return rc;
    if (second == std::string_view::npos) return 0;
    return ParseValueSuffix(component, text, second, "TC2", extras.tc2, extras.tc2Given, nullptr, nullptr);
}

// The value expression of the main text; the position after it.
int TakeValue(SchematicItem* component, std::string_view text, DeviceExpression& value, DeviceExpression& ac,
              std::size_t& end)
{
    std::string valueText;
    end = ScanValueText(text, &valueText);
    if (valueText.empty()) {
        const std::string_view rest = text.substr(end);
        // An empty main text asks for a value. Text that does not start with one is reported as an
        // unknown identifier.
        if (rest.empty()) return ReportComponentMessage(component, kMsgExpectingToFollow, "<value>", "VALUE");
        return ReportComponentMessage(component, kMsgUnknownIdentifier, std::string(rest));
    }
    if (int rc = AddValueExpression(valueText, component, value)) return rc;
    // The AC expression is added only after the value expression succeeds.
    return AddAcExpression(component, ac);
}

}  // namespace

int TranslatePassive(SchematicItem* component, int typeCode)
{
    const std::int32_t a = PinNode(component, 0);
    const std::int32_t b = PinNode(component, 1);
    const std::string& text = CurrentMainText();
    const bool hasModel = !GetAttributeText(component, kAttrModel).empty();
    std::size_t end = 0;

    if (typeCode == kComponentResistor) {
        ResistorDevice* r = AppendResistorDevice(0.5, a, b, 1);
        if (!r) return kMsgAlreadyReported;
        // The extras are made only for a resistor that has one of them.
        ResistorExtras extras;
        // With a MODEL attribute, a model lookup that fails ends the translation.
        if (hasModel && !(extras.model = PartModel(component))) return kMsgAlreadyReported;
        if (RegisterPartInstance(r, typeCode, component)) return kMsgAlreadyReported;
        int rc = TakeValue(component, text, r->valueExpression, extras.acExpression, end);
        // The coefficients are parsed only when the value was read.
        if (rc == 0) rc = ParseResistorCoefficients(component, text, end, extras);
        // The extras are attached even when parsing failed partway, keeping whatever was read
        // before the error.
        if (extras.model || extras.tc1Given || extras.tc2Given || !extras.acExpression.Empty()) {
            try {
                r->Extras() = std::move(extras);
            } catch (const std::bad_alloc&) {
                return FlagCircuitBuildOutOfMemory();
            }
        }
        return rc;
    }
    if (typeCode == kComponentCapacitor) {
        CapacitorDevice* c = AppendCapacitorDevice(1.0, a, b);
        if (!c) return kMsgAlreadyReported;
        // The extras are made only for a capacitor that has one of them.
        CapacitorExtras extras;
        if (hasModel && !(extras.model = PartModel(component))) return kMsgAlreadyReported;
        if (RegisterPartInstance(c, typeCode, component))
            return kMsgAlreadyReported;
        int rc = TakeValue(component, text, c->valueExpression, extras.acExpression, end);
        if (rc == 0)
            rc = ParseValueSuffix(component, text, end, "IC", c->initialCondition, extras.initialConditionGiven, nullptr,
                                  nullptr);
        if (extras.model || extras.initialConditionGiven || !extras.acExpression.Empty()) {
            try {
                c->Extras() = std::move(extras);
            } catch (const std::bad_alloc&) {
                return FlagCircuitBuildOutOfMemory();
            }
        }
        return rc;
    }
    // An inductor keeps its model, AC expression and IC on the device itself, and
    // ResolveSwitchInductors later searches this list.
    auto* l = AppendDevice<InductorDevice>(kInductorDeviceList, kKindInductor);
    if (!l) return kMsgAlreadyReported;
    l->nodeA = a;
    l->nodeB = b;
    l->component = component;
    if (hasModel && !(l->model = PartModel(component))) return kMsgAlreadyReported;
    if (RegisterPartInstance(l, typeCode, component)) return kMsgAlreadyReported;
    if (int rc = TakeValue(component, text, l->valueExpression, l->acExpression, end)) return rc;
    return ParseValueSuffix(component, text, end, "IC", l->initialCondition, l->initialConditionGiven, nullptr,
                            nullptr);
}

}  // namespace kq5
