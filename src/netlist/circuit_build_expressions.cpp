/*
 * Compiles the expressions held by the built devices: formula sources, Laplace sources, resistors,
 * capacitors, inductors, sample-holds and coupling requests. It folds values that compile to one
 * constant into plain numbers, marks devices whose values depend on frequency, and frees every
 * expression when compiling fails or is not wanted. Once compiled, the formula sources'
 * instructions are scanned for the solution entries and AC phasors they read, so
 * CompileDeviceExpressions must run before BuildFormulaDependencies. The curve texts of the
 * current analysis are also compiled and thrown away, only to place or detect the ammeters they
 * need. All of this works on the global device lists, the analysis state and the circuit build's
 * error flag.
 */
#include "netlist/circuit_build_expressions.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/analysis_state.h"
#include "core/expr_evaluator.h"
#include "core/device_record_fields.h"
#include "core/expr_symbols.h"
#include "core/format.h"
#include "netlist/bjt_device.h"
#include "netlist/capacitor_device.h"
#include "netlist/controlled_source_devices.h"
#include "netlist/diode_device.h"
#include "netlist/fet_devices.h"
#include "netlist/inductor_device.h"
#include "netlist/line_switch_devices.h"
#include "netlist/opamp_device.h"
#include "netlist/resistor_device.h"
#include "netlist/source_device.h"
#include "netlist/standalone_element_devices.h"
#include "document/schematic_item.h"
#include "netlist/build_errors.h"
#include "netlist/circuit_build.h"
#include "document/component_types.h"
#include "netlist/model_statements.h"
#include "netlist/defines.h"
#include "document/circuit_document.h"
#include "results/limits_row.h"
#include "ui/window_record.h"
#include "core/part_instance.h"
#include "netlist/spice_messages.h"
#include "netlist/spice_reader_state.h"
#include "netlist/translate_common.h"
#include "netlist/translate_components.h"

namespace kq5 {

namespace {

constexpr int kMsgLaplaceNeedsS = 10843;
constexpr int kMsgCouplingAboveOne = 10970;

// ---- expressions ----------------------------------------------------------------------------

std::uint32_t AnalysisContext()
{
    // Every kind other than AC and DC, transient included, compiles in the transient context.
    switch (Analysis().analysisKind) {
    case kAnalysisAc: return kContextAc;
    case kAnalysisDc: return kContextDc;
    default: return kContextTransient;
    }
}

// Compiles one expression in its component's scope; 0, or 15055 after reporting the error with
// the component.
int CompileOne(DeviceExpression& expression)
{
    // An empty expression needs no compile and leaves any compiled record as it is.
    if (!expression.HasText()) return 0;
    try {
        // An existing compiled record is reused; one is made only when missing.
        if (!expression.compiled) expression.compiled = std::make_unique<CompiledExpression>();
        ExpressionRequest request;
        InitExpressionRecord(expression.text, expression.compiled.get(), AnalysisContext(), kItemNumber, request);
        request.window = CurrentRecord();
        request.quiet = true;
        // Names are looked up in the component's subcircuit scope, or in the top level when there
        // is no component.
        request.subcircuitLevel = expression.component ? expression.component->scope : 0;
        request.partFormula = true;
        const int rc = CompileExpression(request);
        if (rc == 0) return 0;
        // An error that is already reported only needs the build flagged.
        if (rc == kMsgAlreadyReported) {
            FlagCircuitBuildError();
            return rc;
        }
        // A part of a netlist is shown with the line it was written on.
        const auto origin = expression.component ? ElementOrigin(expression.component) : std::nullopt;
        if (!origin)
            return ReportComponentMessage(expression.component, rc, request.quietTexts[0], request.quietTexts[1]);
        SetErrorSourceLine(origin->source, origin->line);
        ReportNetlistMessage("WNE", CurrentRecord(), expression.component, rc, request.quietTexts[0],
                             request.quietTexts[1]);
        ClearErrorSourceLine();
        return kMsgAlreadyReported;
    } catch (const std::bad_alloc&) {
        // Running out of memory while allocating or compiling flags the build as out of memory.
        return FlagCircuitBuildOutOfMemory();
    }
}

// The value of an expression that compiled to one constant.
bool ConstantValue(const DeviceExpression& expression, double& value)
{
    // Only a program of exactly one instruction, a constant, counts; its imaginary part is
    // dropped.
    if (!expression.compiled || expression.compiled->instructions.count != 1) return false;
    const auto* only = ListHead<ExpressionInstruction>(expression.compiled->instructions);
    if (only->opcode != kOpConstant) return false;
    value = only->value.real();
    return true;
}

bool DependsOnFrequency(const DeviceExpression& expression)
{
    // Either frequency or the Laplace variable makes the value frequency-dependent; an uncompiled
    // expression counts as neither.
    return expression.compiled &&
           (expression.compiled->dependencies & (kDependsFrequency | kDependsLaplace)) != 0;
}

constexpr int kMsgIllegalNumber = 10922;

// A resistance that is no number: 1/0 (whose quotient stands at 1e50), the logarithm or root of
// a negative number, or 0. Taken as it comes it became a resistor of 1e50 or of RMIN, and the
// run went on as if the circuit were what the user wrote. 0, or 15055 after the report at the
// part.
bool UsableResistance(double value) { return std::isfinite(value) && value != 0.0 && std::abs(value) < 1e50; }

int CheckResistance(const DeviceExpression& expression)
{
    // Only a value that reads nothing of the circuit or the run is known at build.
    if (!expression.compiled || expression.compiled->dependencies != 0) return 0;
    std::complex<double> value;
    const int rc = EvaluateExpression(*expression.compiled, value);
    // A value with an imaginary part is rejected even when its real part is usable.
    if (rc == 0 && value.imag() == 0.0 && UsableResistance(value.real())) return 0;
    return ReportComponentMessage(expression.component, kMsgIllegalNumber, expression.text);
}

// The value and AC expressions of a resistor, capacitor or inductor (a resistor without extras
// has no AC expression).
template <class T>
int CompileValueDevice(T& device, DeviceExpression* ac, double& value, double& nominal, bool resistance = false)
{
    // Most values of a netlist are plain numbers: their constant is known without a compile.
    double constant = 0.0;
    // A plain numeral skips the compile, unless it is a resistance that is no usable number. Then
    // it is not plain, so a resistor written as 0 is compiled, evaluated by CheckResistance and
    // reported there.
    const bool plain = PlainNumeralValue(device.valueExpression.text, constant) &&
                       (!resistance || UsableResistance(constant));
    if (!plain) {
        if (int rc = CompileOne(device.valueExpression)) return rc;
        if (resistance)
            if (int rc = CheckResistance(device.valueExpression)) return rc;
    }
    // The AC expression is compiled only for an AC run. In other runs it stays uncompiled and so
    // adds no frequency dependence below.
    if (ac && Analysis().analysisKind == kAnalysisAc)
        if (int rc = CompileOne(*ac)) return rc;
    if ((!plain && DependsOnFrequency(device.valueExpression)) || (ac && DependsOnFrequency(*ac)))
        device.flags |= kDeviceFrequencyDependent;
    // A constant value, whether plain or compiled to one constant, is stored in value and nominal.
    // The expression is then cleared, so the run uses the number.
    if (plain || ConstantValue(device.valueExpression, constant)) {
        value = nominal = constant;
        device.valueExpression.Clear();
    }
    return 0;
}

void FreeAllExpressions()
{
    // Clears the expressions of each device list that CompileAll fills, so no compiled program
    // outlives a failed or skipped compile.
    for (auto& b : ListRecords<FormulaSourceDevice>(DeviceList(kFormulaSourceDeviceList))) {
        b.valueExpression.Clear();
        b.acExpression.Clear();
    }
    for (auto& s : ListRecords<LaplaceSourceDevice>(DeviceList(kLaplaceSourceDeviceList))) s.transfer.Clear();
    for (auto& r : ListRecords<ResistorDevice>(DeviceList(kResistorDeviceList))) r.FreeOwnedData();
    for (auto& c : ListRecords<CapacitorDevice>(DeviceList(kCapacitorDeviceList))) c.FreeOwnedData();
    for (auto& l : ListRecords<InductorDevice>(DeviceList(kInductorDeviceList))) l.FreeOwnedData();
    for (auto& s : ListRecords<SampleHoldDevice>(DeviceList(kSampleHoldDeviceList))) s.sampled.Clear();
    for (auto& k : ListRecords<CoreRequest>(DeviceList(kCoreRequestList))) k.coupling.Clear();
}

int CompileAll()
{
    // The lists are compiled in a fixed order and the first error returns at once, leaving the
    // rest uncompiled for the caller to free.
    const bool ac = Analysis().analysisKind == kAnalysisAc;
    for (auto& b : ListRecords<FormulaSourceDevice>(DeviceList(kFormulaSourceDeviceList))) {
        if (int rc = CompileOne(b.valueExpression)) return rc;
        if (ac)
            if (int rc = CompileOne(b.acExpression)) return rc;
        if (DependsOnFrequency(b.valueExpression) || DependsOnFrequency(b.acExpression))
            b.flags |= kDeviceFrequencyDependent;
    }
    for (auto& s : ListRecords<LaplaceSourceDevice>(DeviceList(kLaplaceSourceDeviceList))) {
        if (int rc = CompileOne(s.transfer)) return rc;
        // A Laplace transfer that does not use the Laplace variable is refused at its part.
        if (!s.transfer.compiled || !(s.transfer.compiled->dependencies & kDependsLaplace))
            return ReportComponentMessage(s.component, kMsgLaplaceNeedsS);
        s.flags |= kDeviceFrequencyDependent;
    }
    for (auto& r : ListRecords<ResistorDevice>(DeviceList(kResistorDeviceList)))
        if (int rc = CompileValueDevice(r, r.extras ? &r.extras->acExpression : nullptr, r.value, r.nominal, true))
            return rc;
    for (auto& c : ListRecords<CapacitorDevice>(DeviceList(kCapacitorDeviceList)))
        if (int rc = CompileValueDevice(c, c.extras ? &c.extras->acExpression : nullptr, c.value, c.nominal)) return rc;
    for (auto& l : ListRecords<InductorDevice>(DeviceList(kInductorDeviceList)))
        if (int rc = CompileValueDevice(l, &l.acExpression, l.value, l.nominal)) return rc;
    for (auto& s : ListRecords<SampleHoldDevice>(DeviceList(kSampleHoldDeviceList)))
        if (int rc = CompileOne(s.sampled)) return rc;
    for (auto& k : ListRecords<CoreRequest>(DeviceList(kCoreRequestList))) {
        if (int rc = CompileOne(k.coupling)) return rc;
        double constant = 0.0;
        // Only a coupling that compiled to one constant is checked and copied here; any other
        // coupling is left as an expression.
        if (!ConstantValue(k.coupling, constant)) continue;
        // Beyond 1 the coupled inductors would store negative energy.
        if (std::fabs(constant) > 1.0)
            return ReportComponentMessage(k.component, kMsgCouplingAboveOne, StrPrintf("%g", constant));
        // Every coupling device whose expression points at this request gets the constant.
        for (auto& coupling : ListRecords<CouplingDevice>(DeviceList(kCouplingDeviceList)))
            if (coupling.expression == &k.coupling) coupling.value = constant;
    }
    // Whatever CheckCoupledSets returns becomes the result once every list has compiled.
    return CheckCoupledSets();
}

// Turns each instruction that addresses the real or complex solution vector into its index there,
// checking the real vector first; an address at data() + 5 gives entry 5. Addresses outside both
// vectors are ignored, and each index is added once.
void AddSolutionEntries(const CompiledExpression* expression, std::vector<std::int32_t>& entries)
{
    if (!expression) return;
    const SolutionVectors& solution = Analysis().solution;
    for (const ExpressionInstruction& i : ListRecords<ExpressionInstruction>(expression->instructions)) {
        std::int32_t entry = -1;
        if (i.realAddress && !solution.real.empty() && i.realAddress >= solution.real.data() &&
            i.realAddress < solution.real.data() + solution.real.size())
            entry = static_cast<std::int32_t>(i.realAddress - solution.real.data());
        else if (i.complexAddress && !solution.complex.empty() && i.complexAddress >= solution.complex.data() &&
                 i.complexAddress < solution.complex.data() + solution.complex.size())
            entry = static_cast<std::int32_t>(i.complexAddress - solution.complex.data());
        if (entry >= 0 && std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
    }
}

// The small-signal phasor of a device quantity that a formula reads, or null when the AC run
// keeps none: a current's own, a capacitor's charge through its current (over j omega), an
// inductor's flux, a junction's charge or capacitance.
const std::complex<double>* QuantityPhasor(const DeviceRecordFields& d, const DeviceField& f, bool& overJOmega)
{
    // "I" is the device's own AC current and any other name starting with 'I' is a named current
    // field. A capacitor's "Q" uses its current and sets overJOmega so the caller divides by j
    // omega. A junction device's Q or C fields use the field's address. Callers must pass a
    // non-empty name, since the first character is read.
    overJOmega = false;
    if (f.name == "I") return FindDeviceAcCurrent(d);
    if (f.name[0] == 'I') return FindDeviceAcField(d, f.name);
    if (f.name == "Q" && (d.families & kFamilyCapacitor)) {
        overJOmega = true;
        return FindDeviceAcCurrent(d);
    }
    if (f.name == "X" && (d.families & kFamilyInductor)) return FindDeviceAcField(d, "X");
    constexpr std::uint32_t kJunctionFamilies = kFamilyDiode | kFamilyBipolar | kFamilyMosfet | kFamilyJfet | kFamilyGaasfet;
    if ((f.name[0] == 'Q' || f.name[0] == 'C') && (d.families & kJunctionFamilies)) return DeviceAcQuantity(f.address);
    return nullptr;
}

// The device currents, charges, capacitances and fluxes with a small-signal phasor that an AC
// run's formula reads from the device records.
void AddCurrentReads(FormulaSourceDevice& b)
{
    // The list is rebuilt on every call and stays empty outside AC runs or when the formula reads
    // no current, charge, capacitance or flux.
    b.currentReads.clear();
    const CompiledExpression* e = b.valueExpression.compiled.get();
    if (!e || Analysis().analysisKind != kAnalysisAc ||
        !(e->dependencies & (kDependsCurrent | kDependsCharge | kDependsCapacitance | kDependsFlux)))
        return;
    for (const ExpressionInstruction& i : ListRecords<ExpressionInstruction>(e->instructions)) {
        // Only read instructions with an address are matched, against every field of every device
        // record. Each field address is added at most once, and only when it has a phasor.
        if (i.opcode != kOpReadDouble || !i.realAddress) continue;
        for (const DeviceRecordFields& d : DeviceRecordTable())
            for (const DeviceField& f : d.fields) {
                if (f.address != i.realAddress || f.name.empty()) continue;
                bool overJOmega = false;
                const std::complex<double>* phasor = QuantityPhasor(d, f, overJOmega);
                const bool known = std::any_of(b.currentReads.begin(), b.currentReads.end(),
                                               [&](const FormulaSourceDevice::CurrentRead& r) { return r.value == f.address; });
                if (phasor && !known) b.currentReads.push_back({f.address, phasor, 0.0, overJOmega});
            }
    }
}

}  // namespace

int CompileDeviceExpressions()
{
    // When the build has already failed, or a path window is being built, any expressions are
    // freed and nothing is compiled.
    if (CircuitBuildFailed() || CircuitBuild().pathWindow) {
        FreeAllExpressions();
        return CircuitBuildFailed() ? kMsgAlreadyReported : 0;
    }
    const int rc = CompileAll();
    // After a failure every list is freed, so no device keeps a partly compiled set.
    if (rc) FreeAllExpressions();
    return rc;
}

namespace {

std::function<std::vector<std::string>()>& OtherCurveTexts()
{
    // Stays empty until SetOtherCurveTexts supplies the texts of the curves that are not limits
    // rows.
    static std::function<std::vector<std::string>()> source;
    return source;
}

// Compiles the texts of the analysis' printed and plotted curves (the limits rows of its kind
// and the other curves, the probe's), the results discarded: to put in the ammeters of the
// currents they read (make), or to learn whether one is missing. False when memory ran out.
bool CompileCurveTextsForAmmeters(const WindowRecord* record, bool make, bool& missing)
{
    const int kind = Analysis().analysisKind;
    // With no document or an analysis kind outside the limits table there is nothing to compile;
    // this counts as success and leaves missing untouched.
    if (!record || !record->document || kind < 0 || kind >= kAnalysisKindCount) return true;
    const auto compile = [&](const std::string& text) {
        std::string substituted;
        // A text whose defines cannot be substituted is skipped here.
        if (text.empty() || SubstituteDefines(substituted, 0, text) != 0) return;
        CompiledExpression scratch;
        ExpressionRequest request;
        InitExpressionRecord(substituted, &scratch, AnalysisContext() | kContextLimitsDialog,
                             kItemNumber | kItemDigitalState | kItemBin | kItemOct | kItemDec | kItemHex, request);
        request.window = CurrentRecord();
        request.quiet = true;
        request.curveAmmeters = make;
        request.findMissingAmmeters = !make;
        // What the text cannot compile to is reported when its curve is made.
        CompileExpression(request);
        FreeCompiledExpression(scratch);
        // missing only ever turns true, so one text lacking an ammeter is enough.
        missing = missing || request.ammeterMissing;
    };
    try {
        for (const LimitsRow& row : record->document->limitsRows[static_cast<std::size_t>(kind)]) {
            // A row counts only when it is printed or has a plot group from '1' to '9'.
            if (!(row.options & kLimitsOutput) && !(row.plotGroup >= '1' && row.plotGroup <= '9')) continue;
            compile(row.xExpression);
            compile(row.yExpression);
        }
        if (OtherCurveTexts())
            for (const std::string& text : OtherCurveTexts()()) compile(text);
    } catch (const std::bad_alloc&) {
        // The only false result is running out of memory; compile errors are ignored here.
        return false;
    }
    return true;
}

}  // namespace

void SetOtherCurveTexts(std::function<std::vector<std::string>()> source) { OtherCurveTexts() = std::move(source); }

void AskAmmetersOfCurves(const WindowRecord* record)
{
    // Nothing is compiled after a failed build or for a path window. Running out of memory flags
    // the build.
    if (CircuitBuildFailed() || CircuitBuild().pathWindow) return;
    bool missing = false;
    if (!CompileCurveTextsForAmmeters(record, true, missing)) FlagCircuitBuildOutOfMemory();
}

bool CurvesNeedNewAmmeters(const WindowRecord* record)
{
    bool missing = false;
    // True only when every text was compiled and at least one lacked an ammeter.
    return CompileCurveTextsForAmmeters(record, false, missing) && missing;
}

int BuildFormulaDependencies()
{
    // Reads the compiled instructions, so it must follow CompileDeviceExpressions. Each formula
    // source's entries are rebuilt from both its value and AC programs.
    try {
        for (auto& b : ListRecords<FormulaSourceDevice>(DeviceList(kFormulaSourceDeviceList))) {
            b.dependencies.clear();
            AddSolutionEntries(b.valueExpression.compiled.get(), b.dependencies);
            AddSolutionEntries(b.acExpression.compiled.get(), b.dependencies);
            AddCurrentReads(b);
        }
    } catch (const std::bad_alloc&) {
        // Out of memory is returned as a code without flagging the build.
        return kMsgInsufficientMemory;
    }
    return 0;
}

std::vector<CompiledExpression*> DeviceValueExpressions()
{
    // Only value and transfer programs that exist are listed; AC, sample-hold and coupling
    // programs are left out. The pointers stay owned by the devices and last until their
    // expressions are freed.
    std::vector<CompiledExpression*> expressions;
    const auto add = [&](DeviceExpression& e) {
        if (e.compiled) expressions.push_back(e.compiled.get());
    };
    for (auto& b : ListRecords<FormulaSourceDevice>(DeviceList(kFormulaSourceDeviceList))) add(b.valueExpression);
    for (auto& s : ListRecords<LaplaceSourceDevice>(DeviceList(kLaplaceSourceDeviceList))) add(s.transfer);
    for (auto& r : ListRecords<ResistorDevice>(DeviceList(kResistorDeviceList))) add(r.valueExpression);
    for (auto& c : ListRecords<CapacitorDevice>(DeviceList(kCapacitorDeviceList))) add(c.valueExpression);
    for (auto& l : ListRecords<InductorDevice>(DeviceList(kInductorDeviceList))) add(l.valueExpression);
    return expressions;
}

bool AnySourceGivesAcSignal()
{
    // Any sine, pulse or user source counts. So does a formula source with an AC expression, or an
    // independent source with a nonzero AC magnitude.
    if (DeviceList(kSineSourceDeviceList).count || DeviceList(kPulseSourceDeviceList).count ||
        DeviceList(kUserSourceDeviceList).count)
        return true;
    for (auto& b : ListRecords<FormulaSourceDevice>(DeviceList(kFormulaSourceDeviceList)))
        if (!b.acExpression.Empty()) return true;
    for (auto& v : ListRecords<IndependentSourceDevice>(DeviceList(kIndependentSourceDeviceList)))
        if (v.acMagnitude != 0.0) return true;
    return false;
}

}  // namespace kq5
