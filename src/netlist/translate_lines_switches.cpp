// Transmission lines (ideal or lossy, decided by the model and the value text) and the three
// switch parts.
#include <cctype>
#include <map>
#include <new>

#include "netlist/numeric_helpers.h"
#include "core/char_classes.h"
#include "core/engineering_numbers.h"
#include "netlist/inductor_device.h"
#include "netlist/line_switch_devices.h"
#include "document/component_attributes.h"
#include "netlist/build_errors.h"
#include "document/component_types.h"
#include "netlist/defines.h"
#include "netlist/model_statements.h"
#include "core/part_instance.h"
#include "netlist/token_patterns.h"
#include "netlist/translate_common.h"
#include "netlist/translate_components.h"
#include "generated/model_positions.h"

namespace kq5 {

namespace {

constexpr int kMsgCantFindSource = 10799;
constexpr int kMsgIllegalSwitch = 10835;
constexpr int kMsgMissingWSource = 10854;
constexpr int kMsgIllegalLine = 10859;


float& TrnSlot(EvaluatedModel* model, int index) { return model->params[static_cast<std::size_t>(index)]; }

// "ZO" written with the letter O reads as Z0.
std::string NormalizeZo(std::string text)
{
    // Only a ZO standing as a word of its own is rewritten, so "ZO=50 TD=1N" becomes "Z0=50 TD=1N"
    // while "AZO" or "ZOOM" stay as they are; the search resumes two characters past each match.
    for (std::size_t at = text.find("ZO"); at != std::string::npos; at = text.find("ZO", at + 2)) {
        const bool starts = at == 0 || !HasCharClass(text[at - 1], kCharIdent);
        const bool ends = at + 2 >= text.size() || !HasCharClass(text[at + 2], kCharIdent);
        if (starts && ends) text[at + 1] = '0';
    }
    return text;
}

// A nonzero rc from MatchTokenPattern marks the part on screen, and the caller then returns
// kMsgAlreadyReported instead of reporting again.
bool ShownMismatch(SchematicItem* component, int rc)
{
    if (rc == 0) return false;
    ShowErrorLocation(component);
    return true;
}

int TranslateIdealLine(SchematicItem* component, EvaluatedModel* model, const std::string& text)
{
    if (!text.empty()) {
        // Text that names TD is read as Z0 and TD; any other text is read as Z0, F and NL. Each
        // number is written straight into the model's slot through TrnSlot.
        const int rc = text.find("TD") != std::string::npos
                           ? MatchTokenPattern(component, text, "<[Z0=%f][TD=%f]>",
                                               {&TrnSlot(model, trn_param::kZo), &TrnSlot(model, trn_param::kTd)})
                           : MatchTokenPattern(component, text, "<[Z0=%f][F=%f][NL=%f]>",
                                               {&TrnSlot(model, trn_param::kZo), &TrnSlot(model, trn_param::kF), &TrnSlot(model, trn_param::kNl)});
        if (ShownMismatch(component, rc)) return kMsgAlreadyReported;
    }
    // An ideal line needs Z0 and at least one of TD or F, whether from the value text or from the
    // model.
    const bool zo = !IsParamNotGiven(TrnSlot(model, trn_param::kZo));
    const bool td = !IsParamNotGiven(TrnSlot(model, trn_param::kTd));
    const bool f = !IsParamNotGiven(TrnSlot(model, trn_param::kF));
    if (!zo || !(td || f)) return ReportComponentMessage(component, kMsgIllegalLine);
    // Without TD the delay is NL/F. For example, NL=0.25 and F=100MEG give TD=2.5e-9. F=0 gives
    // TD=0, which the positivity check below then refuses.
    if (!td) {
        const double frequency = TrnSlot(model, trn_param::kF);
        TrnSlot(model, trn_param::kTd) = frequency == 0.0 ? 0.0f : static_cast<float>(TrnSlot(model, trn_param::kNl) / frequency);
    }
    // A line without delay would hold the run's largest step at zero; one without a positive
    // impedance has no waves to carry.
    if (!(TrnSlot(model, trn_param::kTd) > 0.0f) || !(TrnSlot(model, trn_param::kZo) > 0.0f))
        return ReportComponentMessage(component, kMsgIllegalLine);
    auto* line = AppendDevice<IdealLineDevice>(kIdealLineDeviceList, kKindIdealLine);
    if (!line) return kMsgAlreadyReported;
    line->model = model;
    line->port1Plus = PinNode(component, 0);
    line->port1Minus = PinNode(component, 1);
    line->port2Plus = PinNode(component, 2);
    line->port2Minus = PinNode(component, 3);
    // Each ideal line gets two fresh analog nodes of its own.
    line->internal1 = NewAnalogNode();
    line->internal2 = NewAnalogNode();
    line->delay = TrnSlot(model, trn_param::kTd);
    if (RegisterPartInstance(line, kComponentTline, component)) return kMsgAlreadyReported;
    return 0;
}

int TranslateLossyLine(SchematicItem* component, EvaluatedModel* model, std::string text)
{
    auto* line = AppendDevice<LossyLineDevice>(kLossyLineDeviceList, kKindLossyLine);
    if (!line) return kMsgAlreadyReported;
    line->model = model;
    line->component = component;
    // A leading number is the length.
    std::string length;
    // ScanValueText returns the end of the leading number. For "2 R=0.1 C=100PF" it sets LEN=2 and
    // erases "2", so the pattern sees only the keywords; a later LEN= in the text overwrites it.
    const std::size_t end = ScanValueText(text, &length);
    if (!length.empty()) {
        TrnSlot(model, trn_param::kLen) = static_cast<float>(EvalNumber(length));
        text.erase(0, end);
    }
    if (ShownMismatch(component, MatchTokenPattern(component, text, "<[LEN=%f][R=%f][L=%f][G=%f][C=%f]>",
                                                   {&TrnSlot(model, trn_param::kLen), &TrnSlot(model, trn_param::kR),
                                                    &TrnSlot(model, trn_param::kL), &TrnSlot(model, trn_param::kG),
                                                    &TrnSlot(model, trn_param::kC)})))
        return kMsgAlreadyReported;
    line->port1Plus = PinNode(component, 0);
    line->port1Minus = PinNode(component, 1);
    line->port2Plus = PinNode(component, 2);
    line->port2Minus = PinNode(component, 3);
    if (RegisterPartInstance(line, kComponentTline, component)) return kMsgAlreadyReported;
    return 0;
}

// Whether the (upper-cased) value text has an F of its own: one that does not follow a digit,
// a decimal point or a scale letter.
bool NamesFrequency(const std::string& text)
{
    // F counts as the frequency only at the start of the text or after a character that is neither
    // alphanumeric nor '.'. So "F=1G" and "Z0=50 F=1G" name it, but "C=100PF", "1.F" and "DIFF" do
    // not.
    for (std::size_t at = text.find('F'); at != std::string::npos; at = text.find('F', at + 1))
        if (at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '.')) return true;
    return false;
}

}  // namespace

int TranslateTransmissionLine(SchematicItem* component)
{
    const bool named = !GetAttributeText(component, kAttrModel).empty();
    // With no MODEL attribute the line falls back to the default transmission-line model looked up
    // by FindModelEx.
    EvaluatedModel* model = named ? PartModel(component) : FindModelEx(kModelTrn, -1, false, true);
    if (!model) {
        FlagCircuitBuildError();
        return kMsgAlreadyReported;
    }
    // This size check is what keeps the TrnSlot indexes used below within the model's params.
    if (model->params.size() <= static_cast<std::size_t>(trn_param::kLen)) return FlagCircuitBuildOutOfMemory();
    // The text is upper-cased and ZO-normalized once, so the ideal test and both parsers see the
    // same text.
    const std::string text = NormalizeZo(CopyUpperCase(CurrentMainText()));
    // The statement's own parameters decide; defaults (NL has one) do not make a line ideal.
    bool ideal = false;
    // For a named model, any of ZO, TD, F or NL given on its statement makes the line ideal,
    // whatever the value text says.
    if (named)
        for (int p : {trn_param::kZo, trn_param::kTd, trn_param::kF, trn_param::kNl}) ideal = ideal || IsModelParamGiven(component, p) != 0;
    // Z0 belongs to the ideal line alone, like TD, F and NL. An F that ends a number is a
    // unit (C=100PF, C=1F per unit length of a lossy line), not the frequency.
    ideal = ideal || NamesFrequency(text) || text.find("TD") != std::string::npos ||
            text.find("NL") != std::string::npos || text.find("Z0") != std::string::npos;
    return ideal ? TranslateIdealLine(component, model, text) : TranslateLossyLine(component, model, text);
}

// Links each lossy line to the next one in list order that uses the same model. For example, lines
// A, B and C on model M and D on model N give A→B→C, with D alone. Lines whose model sets the
// ideal mark are left unlinked.
void ChainLossyLines()
{
    std::map<const EvaluatedModel*, LossyLineDevice*> last;
    for (LossyLineDevice& line : ListRecords<LossyLineDevice>(DeviceList(kLossyLineDeviceList))) {
        // Every line is cleared first, so a second run rebuilds the chains and does not extend
        // stale ones.
        line.nextSharingModel = nullptr;
        if (!line.model || line.model->params.size() <= static_cast<std::size_t>(trn_param::kIdealMark) ||
            line.model->Param(trn_param::kIdealMark) != 0.0f)
            continue;
        // The map keeps the last line seen per model. The first line of a model becomes its tail;
        // each later one is linked from the old tail and becomes the new tail.
        auto [at, first] = last.try_emplace(line.model, &line);
        if (!first) {
            at->second->nextSharingModel = &line;
            at->second = &line;
        }
    }
}

int TranslateSwitch(SchematicItem* component)
{
    const std::string& text = CurrentMainText();
    // The first character of the value text picks the mode, in either case: T, V or I. Anything
    // else, including empty text, is refused.
    const char mode = text.empty() ? '\0' : ToUpperChar(text[0]);
    auto refuse = [&] {
        ReportComponentMessage(component, kMsgIllegalSwitch, text);
        ShowErrorLocation(component);
        return kMsgAlreadyReported;
    };
    if (mode != 'T' && mode != 'V' && mode != 'I') return refuse();
    auto* s = AppendDevice<SwitchDevice>(kSwitchDeviceList);
    if (!s) return kMsgAlreadyReported;
    s->mode = mode == 'T' ? kSwitchTime : mode == 'V' ? kSwitchVoltage : kSwitchCurrent;
    std::size_t at = 1;
    while (at < text.size() && (text[at] == ',' || HasCharClass(text[at], kCharSpace))) ++at;
    const std::string rest = text.substr(at);
    ValueList values{};
    if (int rc = ParseValueListLenient(rest, 4, values)) {
        if (rc != kMsgAlreadyReported) ReportComponentMessage(component, rc, rest, std::string());
        FlagCircuitBuildError();
        return kMsgAlreadyReported;
    }
    s->threshold1 = values[0];
    // The second threshold is used only when the text holds a comma. For example, "T 5" gives
    // threshold1=5 and threshold2=1e30.
    s->threshold2 = rest.find(',') == std::string::npos ? 1e30 : values[1];
    if (s->threshold1 == s->threshold2) return refuse();
    // A zero on or off resistance takes 0.001 or 1e9 ohms, giving conductances of 1000 and 1e-9
    // and keeping the division away from zero.
    const double ron = values[2] == 0.0 ? 0.001 : values[2];
    const double roff = values[3] == 0.0 ? 1e9 : values[3];
    s->onConductance = 1.0 / ron;
    s->offConductance = 1.0 / roff;
    // Control comes from pins 3 and 2, in that order, and the output from pins 0 and 1.
    s->controlA = PinNode(component, 3);
    s->controlB = PinNode(component, 2);
    s->outputA = PinNode(component, 0);
    s->outputB = PinNode(component, 1);
    s->component = component;
    return 0;
}

// Runs after all inductors are translated. Each current-mode switch is bound to the first inductor
// whose two nodes equal its control nodes, in either order.
int ResolveSwitchInductors()
{
    for (SwitchDevice& s : ListRecords<SwitchDevice>(DeviceList(kSwitchDeviceList))) {
        if (s.mode != kSwitchCurrent) continue;
        s.controlInductor = nullptr;
        for (InductorDevice& l : ListRecords<InductorDevice>(DeviceList(kInductorDeviceList))) {
            if ((l.nodeA == s.controlA && l.nodeB == s.controlB) || (l.nodeA == s.controlB && l.nodeB == s.controlA)) {
                s.controlInductor = &l;
                break;
            }
        }
        // After a failure the search still links what it can, but reports nothing more.
        if (!s.controlInductor && !CircuitBuildFailed()) {
            // The first unmatched switch ends the pass. Switches later in the list keep
            // controlInductor as it was.
            ReportComponentMessage(s.component, kMsgIllegalSwitch, std::string());
            return kMsgAlreadyReported;
        }
    }
    return 0;
}

int TranslateVoltageSwitch(SchematicItem* component)
{
    auto* s = AppendDevice<VoltageSwitchDevice>(kVoltageSwitchDeviceList);
    if (!s) return kMsgAlreadyReported;
    s->outputPlus = PinNode(component, 0);
    s->outputMinus = PinNode(component, 1);
    s->controlPlus = PinNode(component, 2);
    s->controlMinus = PinNode(component, 3);
    // PartModel is required here; a part without one is refused.
    if (!(s->model = PartModel(component))) return kMsgAlreadyReported;
    if (RegisterPartInstance(s, kComponentS, component)) return kMsgAlreadyReported;
    return 0;
}

int TranslateCurrentSwitch(SchematicItem* component)
{
    auto* w = AppendDevice<CurrentSwitchDevice>(kCurrentSwitchDeviceList);
    if (!w) return kMsgAlreadyReported;
    w->outputPlus = PinNode(component, 0);
    w->outputMinus = PinNode(component, 1);
    w->component = component;
    if (!(w->model = PartModel(component))) return kMsgAlreadyReported;
    if (RegisterPartInstance(w, kComponentW, component)) return kMsgAlreadyReported;
    return 0;
}

// Runs after the sources are translated. REF must name, in the switch's own scope, a SPICE
// voltage, pulse or sine source that already has a device. The pass stops at the first switch that
// fails.
int ResolveCurrentSwitchSources()
{
    for (CurrentSwitchDevice& w : ListRecords<CurrentSwitchDevice>(DeviceList(kCurrentSwitchDeviceList))) {
        const std::string name = ExpandAttributeDefines(w.component, kAttrRef);
        if (CircuitBuildFailed()) return kMsgAlreadyReported;
        if (name.empty()) return ReportComponentMessage(w.component, kMsgMissingWSource);
        const PartInstanceRecord* part = FindPartByNameInScope(name, w.component->scope);
        const bool source = part && (part->typeCode == kComponentVSpice || part->typeCode == kComponentPulseSource ||
                                     part->typeCode == kComponentSineSource);
        if (!source || !part->device) return ReportComponentMessage(w.component, kMsgCantFindSource, name);
        w.controllingSource = part->device;
    }
    return 0;
}

}  // namespace kq5
