/*
 * Registers the linear, source, switch, reactive and magnetic-core device families, each as one
 * RegisterDeviceFamily table. Each table names its record list, load and AC order slots, and the
 * hooks the run loops call for it. Families differ in which hooks they fill. Rows come from a
 * rowsOf function or a fixed rowsEach count, and states from statesPerRecord.
 * RegisterDeviceRunServices then fills the DeviceServices table with run-wide hooks: setting the
 * circuit temperature, evaluating sources, capping the time step and writing reports.
 */
#include "devices/device_families.h"

#include "analog/device_family.h"
#include "analog/device_run_services.h"
#include "analog/noise.h"
#include "analog/stamp_ac.h"
#include "analog/transient_run.h"
#include "core/device_lists.h"
#include "core/device_record_fields.h"
#include "core/part_instance.h"
#include "devices/device_rows.h"
#include "devices/family_entries.h"
#include "devices/ideal_line_load.h"
#include "devices/inductor_load.h"
#include "devices/laplace_source_load.h"
#include "devices/linear_ac.h"
#include "devices/linear_noise.h"
#include "devices/linear_stamps.h"
#include "devices/lossy_line_load.h"
#include "devices/model_temperature.h"
#include "devices/mosfet_load.h"
#include "devices/mosfet_model.h"
#include "devices/op_report.h"
#include "devices/poly_load.h"
#include "devices/record_walks.h"
#include "devices/sample_hold_load.h"
#include "devices/source_ac.h"
#include "devices/source_functions.h"
#include "devices/source_load.h"
#include "devices/table_source_load.h"
#include "devices/temperature_setup.h"
#include "document/scope_names.h"
#include "devices/family_states.h"
#include "devices/family_order.h"

namespace kq5 {

namespace {

// The digital-to-analog converter outputs, whose records the digital side makes: each takes
// one extra unknown, and no load of the engine's serves them.
constexpr int kDacOutputList = 7;

}  // namespace

// Each call hands one designated-initializer table to RegisterDeviceFamily, and fields not named
// keep their default member values.
void RegisterLinearDeviceKinds()
{
    // This family is loaded only when records are present. It is one of four families here giving
    // run data, and one of three supplying loop elements for the terminal-pair checks.
    RegisterDeviceFamily({
        .name = "linear controlled source",
        .list = kLinearSourceDeviceList,
        .loadOrder = kLinearSourceLoadOrder,
        .setup = SetupLinearSources,
        .load = LoadLinearSources,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<LinearSourceStamps>(),
        .rowsOf = LinearSourceRows,
        .rowOrder = kLinearSourceRowOrder,
        .ownCurrentRow = LinearSourceCurrentRow,
        .linkEntries = LinkLinearSourceEntries,
        .acOrder = kLinearSourceAcOrder,
        .acStamper = AcLoadLinearDependentSources,
        .acCurrentOrder = kLinearSourceAcCurrentOrder,
        .runDataOrder = kLinearSourceRunDataOrder,
        .runDataValues = LinearSourceRunData,
        .terminalPairs = {.loopOrder = kLinearSourceLoopOrder, .loopElements = LinearSourceLoopElements, .dcPaths = JoinLinearSourceDcPaths},
    });
    // Like the linear controlled source, but with no run data, and DC paths are its only
    // terminal-pair hook.
    RegisterDeviceFamily({
        .name = "polynomial source",
        .list = kPolySourceDeviceList,
        .loadOrder = kPolySourceLoadOrder,
        .setup = SetupPolySources,
        .load = LoadPolySources,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<PolyStamps>(),
        .rowsOf = PolySourceRows,
        .rowOrder = kPolySourceRowOrder,
        .ownCurrentRow = PolySourceCurrentRow,
        .linkEntries = LinkPolySourceEntries,
        .acOrder = kPolySourceAcOrder,
        .acStamper = AcLoadPolySources,
        .acCurrentOrder = kPolySourceAcCurrentOrder,
        .terminalPairs = {.dcPaths = JoinPolySourceDcPaths},
    });
    // Has load and AC stamps but no rows, no link step and no terminal-pair hooks.
    RegisterDeviceFamily({
        .name = "op-amp",
        .list = kOpampDeviceList,
        .loadOrder = kOpampLoadOrder,
        .setup = SetupOpamps,
        .load = LoadOpamps,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<OpampStamps>(),
        .acOrder = kOpampAcOrder,
        .acStamper = AcLoadOpamps,
    });
    // This is the only family with constant AC excitation and a noise input. PWL tables are
    // expanded at transient start, and sweeps accept both the ISpice and VSpice component kinds.
    RegisterDeviceFamily({
        .name = "independent source",
        .list = kIndependentSourceDeviceList,
        .loadOrder = kIndependentSourceLoadOrder,
        .setup = SetupSources,
        .load = LoadSources,
        .entries = SolverEntriesOf<SourceStamps>(),
        .rowsOf = IndependentSourceRows,
        .rowOrder = kIndependentSourceRowOrder,
        .branchCurrents = true,
        .linkEntries = LinkIndependentSourceEntries,
        .acOrder = kIndependentSourceAcOrder,
        .acStamper = AcLoadIndependentSources,
        .acCurrentOrder = kIndependentSourceAcCurrentOrder,
        .acConstantExcitation = true,
        .acRecordCount = IndependentSourceAcRecordCount,
        .noiseInput = IndependentSourceNoiseInput,
        .runDataOrder = kIndependentSourceRunDataOrder,
        .runDataValues = IndependentSourceRunData,
        .terminalPairs = {.loopOrder = kIndependentSourceLoopOrder, .loopElements = IndependentSourceLoopElements, .dcPaths = JoinIndependentSourceDcPaths},
        .atTransientStart = ExpandAllPwlTables,
        .scheduleBreakpoints = ScheduleIndependentSourceBreakpoints,
        .breakpointOrder = kIndependentSourceBreakpointOrder,
        .sweptKinds = {kComponentISpice, kComponentVSpice},
        .sweptValue = SweptIndependentSourceValue,
    });
    // Has no setup or load hook of its own. Each record takes one row with a branch current, and
    // -1 fills the second swept-kind slot.
    RegisterDeviceFamily({
        .name = "sine source",
        .list = kSineSourceDeviceList,
        .entries = SolverEntriesOf<SourceStamps>(),
        .rowsEach = 1,
        .rowOrder = kSineSourceRowOrder,
        .branchCurrents = true,
        .linkEntries = LinkSineSourceEntries,
        .sweptKinds = {kComponentSineSource, -1},
        .sweptValue = SweptSineSourceValue,
    });
    // Same as the sine source, plus its own breakpoint scheduling.
    RegisterDeviceFamily({
        .name = "pulse source",
        .list = kPulseSourceDeviceList,
        .entries = SolverEntriesOf<SourceStamps>(),
        .rowsEach = 1,
        .rowOrder = kPulseSourceRowOrder,
        .branchCurrents = true,
        .linkEntries = LinkPulseSourceEntries,
        .scheduleBreakpoints = SchedulePulseSourceBreakpoints,
        .breakpointOrder = kPulseSourceBreakpointOrder,
        .sweptKinds = {kComponentPulseSource, -1},
        .sweptValue = SweptPulseSourceValue,
    });
    // Source indices are reset when a transient starts and committed at each accepted point.
    RegisterDeviceFamily({
        .name = "user source",
        .list = kUserSourceDeviceList,
        .entries = SolverEntriesOf<UserSourceStamps>(),
        .rowsEach = 1,
        .rowOrder = kUserSourceRowOrder,
        .branchCurrents = true,
        .linkEntries = LinkUserSourceEntries,
        .atTransientStart = [] {
            // This hook always reports 0 after the reset.
            ResetUserSourceIndices();
            return 0;
        },
        .atAcceptedPoint = CommitUserSourceIndices,
        .scheduleBreakpoints = ScheduleUserSourceBreakpoints,
        .breakpointOrder = kUserSourceBreakpointOrder,
        .sweptKinds = {kComponentUserSource, -1},
        .sweptValue = SweptUserSourceValue,
    });
    // Registered only for its load order and one row per record, with no setup, load or stamp
    // hooks.
    RegisterDeviceFamily({
        .name = "digital-to-analog output",
        .list = kDacOutputList,
        .loadOrder = kDacOutputLoadOrder,
        .rowsEach = 1,
        .rowOrder = kDacOutputRowOrder,
    });
    // Gives one noise source per record, and its values can be reset to nominal.
    RegisterDeviceFamily({
        .name = "resistor",
        .list = kResistorDeviceList,
        .loadOrder = kResistorLoadOrder,
        .setup = SetupResistors,
        .load = LoadResistors,
        .entries = SolverEntriesOf<ResistorStamps>(),
        .acOrder = kResistorAcOrder,
        .acStamper = AcLoadResistors,
        .noiseOrder = kResistorNoiseOrder,
        .noise = ResistorNoise,
        .noisePerRecord = 1,
        .terminalPairs = {.dcPaths = JoinResistorDcPaths},
        .resetToNominal = ResetResistorsToNominal,
    });
    // Loaded only when present, and its terminals feed the DC path graph.
    RegisterDeviceFamily({
        .name = "voltage-controlled switch",
        .list = kVoltageSwitchDeviceList,
        .loadOrder = kVoltageSwitchLoadOrder,
        .setup = SetupVoltageSwitches,
        .load = LoadVoltageSwitches,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<SwitchStamps>(),
        .noisePerRecord = 1,
        .terminalPairs = {.dcPaths = JoinVoltageSwitchDcPaths},
    });
    // Differs from the voltage-controlled switch only by a link step for its entries.
    RegisterDeviceFamily({
        .name = "current-controlled switch",
        .list = kCurrentSwitchDeviceList,
        .loadOrder = kCurrentSwitchLoadOrder,
        .setup = SetupCurrentSwitches,
        .load = LoadCurrentSwitches,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<SwitchStamps>(),
        .linkEntries = LinkCurrentSwitchEntries,
        .noisePerRecord = 1,
        .terminalPairs = {.dcPaths = JoinCurrentSwitchDcPaths},
    });
    // Unlike the two controlled switches, this one also stamps AC and gives noise, with an AC
    // record count of its own.
    RegisterDeviceFamily({
        .name = "switch",
        .list = kSwitchDeviceList,
        .loadOrder = kSwitchLoadOrder,
        .setup = SetupSwitches,
        .load = LoadSwitches,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<SwitchStamps>(),
        .acOrder = kSwitchAcOrder,
        .acStamper = AcLoadSwitches,
        .noiseOrder = kSwitchNoiseOrder,
        .noise = SwitchNoise,
        .noisePerRecord = 1,
        .acRecordCount = SwitchAcRecordCount,
        .terminalPairs = {.dcPaths = JoinSwitchDcPaths},
    });
    // Each record has one row with a branch current and one state. Setup and load cover couplings
    // as well, and the coupling family below registers neither.
    RegisterDeviceFamily({
        .name = "inductor",
        .list = kInductorDeviceList,
        .loadOrder = kInductorLoadOrder,
        .setup = SetupInductorsAndCouplings,
        .load = LoadInductorsAndCouplings,
        .entries = SolverEntriesOf<InductorStamps>(),
        .rowsEach = 1,
        .rowOrder = kInductorRowOrder,
        .branchCurrents = true,
        .linkEntries = LinkInductorEntries,
        .acOrder = kInductorAcOrder,
        .acStamper = AcLoadInductors,
        .acCurrentOrder = kInductorAcCurrentOrder,
        .runDataOrder = kInductorRunDataOrder,
        .runDataValues = InductorRunData,
        .terminalPairs = {.loopOrder = kInductorLoopOrder, .loopElements = InductorLoopElements, .dcPaths = JoinInductorDcPaths},
        .statesPerRecord = 1,
        .stateOrder = kInductorStateOrder,
        .applyInitialConditions = ApplyInductorInitialConditions,
        .resetToNominal = ResetInductorsToNominal,
    });
    // Registers only entries and AC stamps.
    RegisterDeviceFamily({
        .name = "coupling",
        .list = kCouplingDeviceList,
        .entries = SolverEntriesOf<CouplingStamps>(),
        .acOrder = kCouplingAcOrder,
        .acStamper = AcLoadCouplings,
    });
    // Commits its states through CommitList31States and solves the cores at the AC bias point,
    // with no load hook.
    RegisterDeviceFamily({
        .name = "magnetic core",
        .list = kCoreRequestList,
        .entries = SolverEntriesOf<CoreState>(),
        .commitStates = CommitList31States,
        .atAcBiasPoint = SolveCores,
    });
    // Has no rows of its own. Each record has one state, charges are restored, and states are
    // written back into the records.
    RegisterDeviceFamily({
        .name = "capacitor",
        .list = kCapacitorDeviceList,
        .loadOrder = kCapacitorLoadOrder,
        .setup = SetupCapacitors,
        .load = LoadCapacitors,
        .entries = SolverEntriesOf<CapacitorStamps>(),
        .linkEntries = LinkCapacitorEntries,
        .acOrder = kCapacitorAcOrder,
        .acStamper = AcLoadCapacitors,
        .acCurrentOrder = kCapacitorAcCurrentOrder,
        .runDataOrder = kCapacitorRunDataOrder,
        .runDataValues = CapacitorRunData,
        .restoreCharges = RestoreCapacitorCharges,
        .statesPerRecord = 1,
        .stateOrder = kCapacitorStateOrder,
        .applyInitialConditions = ApplyCapacitorInitialConditions,
        .writeStatesIntoRecords = WriteCapacitorStatesIntoRecords,
        .resetToNominal = ResetCapacitorsToNominal,
    });
    // Has no record list, only setup and load at its own load order.
    RegisterDeviceFamily({
        .name = "initial value",
        .loadOrder = kInitialValueLoadOrder,
        .setup = SetupInitialValues,
        .load = LoadInitialValues,
    });
}

// Fills the run-wide hooks of the shared DeviceServices table, overwriting whatever each field
// held.
void RegisterDeviceRunServices()
{
    DeviceRunServices& d = DeviceServices();
    d.clearDeviceHistoryFields = ClearDeviceHistoryFields;
    // Models are prepared only after SetCircuitTemperature returns 0. A nonzero code is passed
    // back unchanged.
    d.setCircuitTemperature = [](double celsius) {
        if (int rc = SetCircuitTemperature(celsius)) return rc;
        return PrepareModelsAtTemperature(celsius);
    };
    d.evaluateSourcesAtTime = EvaluateSourcesAtTime;
    d.maxSourceTimeStep = MaxSourceTimeStep;
    // Takes the smallest of the source, ideal-line and pulse-corner step caps. It reports that
    // device's part instance name through element, or an empty name when no part instance is
    // found.
    d.smallestElementStepCap = [](std::string& element) {
        // A line model no lossy line uses holds no step (an ideal line given its delay has its
        // own rule).
        ElementStepCap cap = SmallestSourceStepCap(true);
        const TransientRunState& run = TransientRun();
        // Strict less-than keeps the earlier cap on a tie, so the source cap wins ties.
        for (const ElementStepCap& other : {SmallestIdealLineStepCap(), SmallestPulseCornerSpacing(run.printInterval, run.tmax)})
            if (other.step < cap.step) cap = other;
        const PartInstanceRecord* part = FindPartInstanceOfDevice(cap.device);
        element = part ? PartInstanceName(*part) : std::string();
        return cap.step;
    };
    d.loadSteadyLinearPart = LoadSteadyLinearPart;
    d.loadCoefficientLinearPart = LoadCoefficientLinearPart;
    d.writeOperatingPointReport = WriteOperatingPointReport;
    d.writeBehindDeviceReports = WriteBehindMosfetReports;
}

}  // namespace kq5
