// The component pass of the circuit build: every component of the document, drawn or read from
// SPICE text, is handed to the translator of its type, with progress for large circuits.
#include <array>
#include <new>
#include <string>

#include "core/analysis_state.h"
#include "core/batch_log.h"
#include "ui/status_text.h"
#include "core/format.h"
#include "platform/string_table.h"
#include "netlist/source_device.h"
#include "document/circuit_document.h"
#include "document/component_attributes.h"
#include "document/connectivity.h"
#include "document/schematic_item.h"
#include "netlist/build_errors.h"
#include "netlist/circuit_build.h"
#include "document/component_types.h"
#include "netlist/defines.h"
#include "netlist/opamp_expansion.h"
#include "netlist/poly_source.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_reader_state.h"
#include "netlist/token_patterns.h"
#include "netlist/translate_common.h"
#include "netlist/translate_components.h"

namespace kq5 {

namespace {

// The string table text takes the counter, the count and the percent, in that order; if the table
// lacks it, no progress is shown.
constexpr int kProgressTextId = 17893;  // "Processing Component %d of %d %d%%"
// Progress appears only for documents with more than this many items, and only while the status
// bar is shown.
constexpr int kProgressItemThreshold = 1000;
// A stop asked for is looked at every so many components.
constexpr int kItemsPerStopLook = 4096;

// True when the document has Monte Carlo on for the current analysis kind, or any stepping slot
// on. A kind outside 0 to kAnalysisKindCount-1 checks only the stepping slots, and no document
// gives false.
bool SteppingOrMonteCarloRunning()
{
    const CircuitDocument* document = CurrentDocument();
    if (!document) return false;
    const int kind = Analysis().analysisKind;
    if (kind >= 0 && kind < kAnalysisKindCount &&
        (document->monteCarlo[static_cast<std::size_t>(kind)].options & kMonteCarloOn))
        return true;
    for (const SteppingSlot& slot : document->stepping)
        if (slot.flags & kStepOn) return true;
    return false;
}

// Since count is above 1000 here, every is at least 10. With 5000 items every is 50, so only
// counters 50, 100, 150 and so on update the text.
void ShowProgress(int counter, int count)
{
    CircuitBuildState& build = CircuitBuild();
    if (!StatusBarShown() || count <= kProgressItemThreshold) return;
    const int every = count / 100;
    if (every <= 0 || counter % every != 0) return;
    const std::optional<std::string_view> format = FindStringTableText(kProgressTextId);
    if (!format) return;
    // Truncated toward zero: counter 2550 of 5000 gives 51.
    const int percent = static_cast<int>(static_cast<double>(counter) / count * 100.0);
    std::string text = StrPrintf(std::string(*format).c_str(), counter, count, percent);
    if (text == build.lastProgressText) return;
    build.lastProgressText = text;
    SetStatusText(build.lastProgressText);
}

// Reads the nodes of the first five pins for the op-amp expansion. The dispatch discards the
// return value, so the failed-build flag set here is what stops the pass.
int TranslateOpamp(SchematicItem* component)
{
    std::array<std::int32_t, 5> pins{};
    for (int pin = 0; pin < 5; ++pin) pins[static_cast<std::size_t>(pin)] = PinNode(component, pin);
    if (ExpandOpampPart(pins, component) != 0) {
        FlagCircuitBuildError();
        return kMsgAlreadyReported;
    }
    return 0;
}

}  // namespace

// Pins 0 and 1 are read for every type before the dispatch. Types without a case fall to range
// checks over blocks of consecutive type codes, and a type in none of them produces nothing here.
void TranslateComponent(SchematicItem* component, int type)
{
    const std::int32_t a = PinNode(component, 0);
    const std::int32_t b = PinNode(component, 1);
    switch (type) {
    case kComponentBattery: TranslateIndependentSource(component, type, a, b, kSourceVoltage); return;
    case kComponentAnalogState:
        SetGroundFound();
        // The ANALOG STATE source runs from pin 0 to node 0, and also counts as a ground.
        TranslateIndependentSource(component, type, a, 0, kSourceVoltage);
        return;
    case kComponentISpice: case kComponentIsource:
        TranslateIndependentSource(component, type, a, b, kSourceCurrent);
        return;
    case kComponentVSpice: TranslateIndependentSource(component, type, a, b, kSourceVoltage); return;
    case kComponentResistor: case kComponentInductor: case kComponentCapacitor: TranslatePassive(component, type); return;
    case kComponentPulseSource: TranslatePulseSource(component); return;
    case kComponentSineSource: TranslateSineSource(component); return;
    case kComponentDiode: TranslateDiode(component); return;
    case kComponentNpn: case kComponentPnp: case kComponentNpn4: case kComponentPnp4: TranslateBjt(component, type); return;
    case kComponentPmos: case kComponentNmos: TranslateMosfet(component, type); return;
    case kComponentPjfet: case kComponentNjfet: TranslateJfet(component, type); return;
    case kComponentGaAsFet: TranslateGaasfet(component); return;
    case kComponentTransformer: TranslateTransformer(component); return;
    case kComponentSwitch: TranslateSwitch(component); return;
    case kComponentS: TranslateVoltageSwitch(component); return;
    case kComponentW: TranslateCurrentSwitch(component); return;
    case kComponentTline: TranslateTransmissionLine(component); return;
    case kComponentUserSource: TranslateUserSource(component); return;
    case kComponentOpamp: TranslateOpamp(component); return;
    case kComponentNFI: case kComponentNFV: TranslateFormulaSource(component, type); return;
    case kComponentK: TranslateCoupling(component); return;
    case kComponentDigitalLed: case kComponentSevenSegment: TranslateDisplayElement(component, type); return;
    case kComponentSampleAndHold: TranslateSampleHold(component); return;
    // A ground only sets the ground flag; it makes no device.
    case kComponentGround: SetGroundFound(); return;
    case kComponentMacro: case kComponentSubckt: RegisterPartInstance(nullptr, type, component); return;
    default: break;
    }
    // Each controlled-source family is a contiguous block of type codes, so a type added inside a
    // block is routed by these checks without a case of its own.
    if (type >= kComponentIofV && type <= kComponentVofI) {
        TranslateLinearSource(component, type);
    } else if (type >= kComponentLFIofV && type <= kComponentLFVofI) {
        TranslateLaplaceSource(component, type);
    } else if (type >= kComponentZLFIofV && type <= kComponentZLFVofI) {
        TranslateZLaplaceSource(component, type);
    } else if (type >= kComponentNTIofV && type <= kComponentNTVofI) {
        TranslateTableSource(component, type);
    } else if (type >= kComponentLTIofV && type <= kComponentLTVofI) {
        TranslateFreqTableSource(component, type);
    } else if (type >= kComponentGIofV && type <= kComponentHVofI) {
        // Polynomial sources are parsed from the current component's expanded main text, which the
        // component pass sets before calling here; a nonzero result flags the build failed.
        if (ParsePolySource(component, CurrentMainText()) != 0) FlagCircuitBuildError();
    }
}

// Walks the item list in order, counting top-level real components and type usage, expanding each
// analog component's main attribute and translating it. The pass stops at the first failed build,
// a batch stop, or running out of memory during expansion.
void RunComponentPass()
{
    CircuitBuildState& build = CircuitBuild();
    CircuitDocument* document = CurrentDocument();
    if (!document) return;
    const int count = document->itemList.count;
    std::string savedStatus;
    const bool progress = StatusBarShown() && count > kProgressItemThreshold;
    // The status text is saved only when progress will overwrite it, and it is put back after the
    // loop.
    if (progress) savedStatus = GetStatusText();
    // Cleared so that the first progress text of this pass is never suppressed as a repeat.
    build.lastProgressText.clear();
    const bool sweeping = SteppingOrMonteCarloRunning();

    // Reserves room for one name per item, whether or not the item is a component.
    ReservePartNames(static_cast<std::size_t>(count));
    // The error location is put back after every component; its text is kept in one buffer
    // for the pass rather than copied afresh for each.
    SourceLocation reading;
    int counter = 0;
    for (SchematicItem& item : ListRecords<SchematicItem>(document->itemList)) {
        ++counter;
        // The counter runs over all items, not only components, so every 4096th item checks for a
        // batch stop; a stop is treated as a failed build.
        if (counter % kItemsPerStopLook == 0 && BatchStopRequested()) {
            FlagCircuitBuildError();
            break;
        }
        if (!item.IsComponent()) continue;
        // Progress is shown only at components, so a step multiple that falls on a non-component
        // item shows nothing.
        ShowProgress(counter, count);
        const int type = ItemComponentType(&item);
        const ComponentTypeRow* row = FindComponentTypeRow(type);
        if (!row) continue;
        // A real component has pins other than a connection's, is neither Null nor Blank, and lies
        // at scope 0.
        if (row->pinNames != kPinNamesConnection && type != kComponentNull && type != kComponentBlank &&
            item.scope == 0)
            ++build.realComponentCount;
        if (!sweeping) ++build.typeUsage[static_cast<std::size_t>(type)];
        // Digital components count toward usage and size but get no translation in this pass.
        if (row->domain == kDomainDigital) continue;
        std::string mainText;
        if (row->mainAttribute != 0) {
            const int attribute = static_cast<int>(row->mainAttribute);
            // Formula sources that came from a netlist element expand by formula rules; every
            // other main attribute uses the attribute define expansion.
            const bool netlistFormula = (type == kComponentNFV || type == kComponentNFI) && HasElementOrigin(&item);
            // A value that cannot be expanded is shown with the netlist line of its part. The
            // line is looked up only for a text whose expansion may report.
            const bool located = netlistFormula || SubstitutionMayReport(GetAttributeText(&item, attribute));
            // Puts the reader's error location back as it stood before the expansion, so that a
            // location set for this component does not carry over to the next one.
            const auto restore = [&reading, located] {
                if (!located) return;
                SourceLocation& location = NetlistReader().errorLocation;
                location.source.assign(reading.source);
                location.line = reading.line;
            };
            try {
                if (located) {
                    const SourceLocation& location = NetlistReader().errorLocation;
                    reading.source.assign(location.source);
                    reading.line = location.line;
                    // With no current line, messages from the expansion point at the element's
                    // origin.
                    if (reading.line < 0) SetErrorLineToElementOrigin(&item);
                }
                mainText = netlistFormula ? ExpandFormulaDefines(&item, attribute) : ExpandAttributeDefines(&item, attribute);
            } catch (const std::bad_alloc&) {
                restore();
                FlagCircuitBuildOutOfMemory();
                break;
            }
            restore();
            // An expansion that failed the build stops the pass before translation.
            if (CircuitBuildFailed()) break;
        }
        // Types without a main attribute get an empty text. The text is cleared with the current
        // component after translation.
        SetCurrentComponent(&item, std::move(mainText));
        ++build.componentCounter;
        TranslateComponent(&item, type);
        ClearCurrentComponent();
        if (CircuitBuildFailed()) break;
    }
    if (progress) SetStatusText(savedStatus);
}

}  // namespace kq5
