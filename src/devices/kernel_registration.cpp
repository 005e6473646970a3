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

namespace kq5 {

namespace {

// The digital-to-analog converter outputs, whose records the digital side makes: each takes
// one extra unknown, and no load of the engine's serves them.
constexpr int kDacOutputList = 7;

}  // namespace

void RegisterLinearDeviceKinds()
{
    RegisterDeviceFamily({
        .name = "linear controlled source",
        .list = kLinearSourceDeviceList,
        .kind = kSlotLinearSources,
        .setup = SetupLinearSources,
        .load = LoadLinearSources,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<LinearSourceStamps>(),
        .rowsOf = LinearSourceRows,
        .rowOrder = 6,
        .linkEntries = LinkLinearSourceEntries,
        .acKind = kAcLinearDependentSources,
        .acStamper = AcLoadLinearDependentSources,
        .runDataOrder = 7,
        .runDataValues = LinearSourceRunData,
        .terminalPairs = {.loopOrder = 2, .loopElements = LinearSourceLoopElements, .dcPaths = JoinLinearSourceDcPaths},
    });
    RegisterDeviceFamily({
        .name = "polynomial source",
        .list = kPolySourceDeviceList,
        .kind = kSlotPolySources,
        .setup = SetupPolySources,
        .load = LoadPolySources,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<PolyStamps>(),
        .rowsOf = PolySourceRows,
        .rowOrder = 7,
        .linkEntries = LinkPolySourceEntries,
        .acKind = kAcPolySources,
        .acStamper = AcLoadPolySources,
        .terminalPairs = {.dcPaths = JoinPolySourceDcPaths},
    });
    RegisterDeviceFamily({
        .name = "op-amp",
        .list = kOpampDeviceList,
        .kind = kSlotOpamps,
        .setup = SetupOpamps,
        .load = LoadOpamps,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<OpampStamps>(),
        .acKind = kAcOpamps,
        .acStamper = AcLoadOpamps,
    });
    RegisterDeviceFamily({
        .name = "independent source",
        .list = kIndependentSourceDeviceList,
        .kind = kSlotSources,
        .setup = SetupSources,
        .load = LoadSources,
        .entries = SolverEntriesOf<SourceStamps>(),
        .rowsOf = IndependentSourceRows,
        .rowOrder = 5,
        .branchCurrents = true,
        .linkEntries = LinkIndependentSourceEntries,
        .acKind = kAcIndependentSources,
        .acStamper = AcLoadIndependentSources,
        .acRecordCount = IndependentSourceAcRecordCount,
        .noiseInput = IndependentSourceNoiseInput,
        .runDataOrder = 12,
        .runDataValues = IndependentSourceRunData,
        .terminalPairs = {.loopOrder = 1, .loopElements = IndependentSourceLoopElements, .dcPaths = JoinIndependentSourceDcPaths},
        .scheduleBreakpoints = ScheduleIndependentSourceBreakpoints,
        .breakpointOrder = kSourceBreakpointOrder,
        .sweptKinds = {kComponentISpice, kComponentVSpice},
        .sweptValue = SweptIndependentSourceValue,
    });
    RegisterDeviceFamily({
        .name = "sine source",
        .list = kSineSourceDeviceList,
        .entries = SolverEntriesOf<SourceStamps>(),
        .rowsEach = 1,
        .rowOrder = 2,
        .branchCurrents = true,
        .linkEntries = LinkSineSourceEntries,
        .sweptKinds = {kComponentSineSource, -1},
        .sweptValue = SweptSineSourceValue,
    });
    RegisterDeviceFamily({
        .name = "pulse source",
        .list = kPulseSourceDeviceList,
        .entries = SolverEntriesOf<SourceStamps>(),
        .rowsEach = 1,
        .rowOrder = 3,
        .branchCurrents = true,
        .linkEntries = LinkPulseSourceEntries,
        .scheduleBreakpoints = SchedulePulseSourceBreakpoints,
        .breakpointOrder = kPulseBreakpointOrder,
        .sweptKinds = {kComponentPulseSource, -1},
        .sweptValue = SweptPulseSourceValue,
    });
    RegisterDeviceFamily({
        .name = "user source",
        .list = kUserSourceDeviceList,
        .entries = SolverEntriesOf<UserSourceStamps>(),
        .rowsEach = 1,
        .rowOrder = 4,
        .branchCurrents = true,
        .linkEntries = LinkUserSourceEntries,
        .scheduleBreakpoints = ScheduleUserSourceBreakpoints,
        .breakpointOrder = kUserSourceBreakpointOrder,
        .sweptKinds = {kComponentUserSource, -1},
        .sweptValue = SweptUserSourceValue,
    });
    RegisterDeviceFamily({
        .name = "digital-to-analog output",
        .list = kDacOutputList,
        .kind = kSlotDacOutputs,
        .rowsEach = 1,
        .rowOrder = 15,
    });
    RegisterDeviceFamily({
        .name = "resistor",
        .list = kResistorDeviceList,
        .kind = kSlotResistors,
        .setup = SetupResistors,
        .load = LoadResistors,
        .entries = SolverEntriesOf<ResistorStamps>(),
        .acKind = kAcResistors,
        .acStamper = AcLoadResistors,
        .noiseKind = kNoiseResistors,
        .noise = ResistorNoise,
        .noisePerRecord = 1,
        .terminalPairs = {.dcPaths = JoinResistorDcPaths},
        .resetToNominal = ResetResistorsToNominal,
    });
    RegisterDeviceFamily({
        .name = "voltage-controlled switch",
        .list = kVoltageSwitchDeviceList,
        .kind = kSlotVoltageSwitches,
        .setup = SetupVoltageSwitches,
        .load = LoadVoltageSwitches,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<SwitchStamps>(),
        .noisePerRecord = 1,
        .terminalPairs = {.dcPaths = JoinVoltageSwitchDcPaths},
    });
    RegisterDeviceFamily({
        .name = "current-controlled switch",
        .list = kCurrentSwitchDeviceList,
        .kind = kSlotCurrentSwitches,
        .setup = SetupCurrentSwitches,
        .load = LoadCurrentSwitches,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<SwitchStamps>(),
        .linkEntries = LinkCurrentSwitchEntries,
        .noisePerRecord = 1,
        .terminalPairs = {.dcPaths = JoinCurrentSwitchDcPaths},
    });
    RegisterDeviceFamily({
        .name = "switch",
        .list = kSwitchDeviceList,
        .kind = kSlotSwitches,
        .setup = SetupSwitches,
        .load = LoadSwitches,
        .loadWhen = kLoadWhenPresent,
        .entries = SolverEntriesOf<SwitchStamps>(),
        .acKind = kAcSwitches,
        .acStamper = AcLoadSwitches,
        .noiseKind = kNoiseSwitches,
        .noise = SwitchNoise,
        .noisePerRecord = 1,
        .acRecordCount = SwitchAcRecordCount,
        .terminalPairs = {.dcPaths = JoinSwitchDcPaths},
    });
    RegisterDeviceFamily({
        .name = "inductor",
        .list = kInductorDeviceList,
        .kind = kSlotInductors,
        .setup = SetupInductorsAndCouplings,
        .load = LoadInductorsAndCouplings,
        .entries = SolverEntriesOf<InductorStamps>(),
        .rowsEach = 1,
        .rowOrder = 1,
        .branchCurrents = true,
        .linkEntries = LinkInductorEntries,
        .acKind = kAcInductors,
        .acStamper = AcLoadInductors,
        .runDataOrder = 6,
        .runDataValues = InductorRunData,
        .terminalPairs = {.loopOrder = 0, .loopElements = InductorLoopElements, .dcPaths = JoinInductorDcPaths},
        .statesPerRecord = 1,
        .stateOrder = kInductorStateOrder,
        .applyInitialConditions = ApplyInductorInitialConditions,
        .resetToNominal = ResetInductorsToNominal,
    });
    RegisterDeviceFamily({
        .name = "coupling",
        .list = kCouplingDeviceList,
        .entries = SolverEntriesOf<CouplingStamps>(),
        .acKind = kAcCouplings,
        .acStamper = AcLoadCouplings,
    });
    RegisterDeviceFamily({
        .name = "magnetic core",
        .list = kCoreRequestList,
        .entries = SolverEntriesOf<CoreState>(),
    });
    RegisterDeviceFamily({
        .name = "capacitor",
        .list = kCapacitorDeviceList,
        .kind = kSlotCapacitors,
        .setup = SetupCapacitors,
        .load = LoadCapacitors,
        .entries = SolverEntriesOf<CapacitorStamps>(),
        .linkEntries = LinkCapacitorEntries,
        .acKind = kAcCapacitors,
        .acStamper = AcLoadCapacitors,
        .runDataOrder = 5,
        .runDataValues = CapacitorRunData,
        .restoreCharges = RestoreCapacitorCharges,
        .statesPerRecord = 1,
        .stateOrder = kCapacitorStateOrder,
        .applyInitialConditions = ApplyCapacitorInitialConditions,
        .writeStatesIntoRecords = WriteCapacitorStatesIntoRecords,
        .resetToNominal = ResetCapacitorsToNominal,
    });
    RegisterDeviceFamily({
        .name = "initial value",
        .kind = kSlotInitialValues,
        .setup = SetupInitialValues,
        .load = LoadInitialValues,
    });
}

void RegisterDeviceRunServices()
{
    DeviceRunServices& d = DeviceServices();
    d.clearDeviceHistoryFields = ClearDeviceHistoryFields;
    d.setCircuitTemperature = [](double celsius) {
        if (int rc = SetCircuitTemperature(celsius)) return rc;
        return PrepareModelsAtTemperature(celsius);
    };
    d.resetMosfetOperatingValues = ResetAllMosOperatingValues;
    d.solveCores = SolveCores;
    d.commitCoreStates = CommitList31States;
    d.evaluateSourcesAtTime = EvaluateSourcesAtTime;
    d.maxSourceTimeStep = MaxSourceTimeStep;
    d.smallestElementStepCap = [](std::string& element) {
        // A line model no lossy line uses holds no step (an ideal line given its delay has its
        // own rule).
        ElementStepCap cap = SmallestSourceStepCap(true);
        const TransientRunState& run = TransientRun();
        for (const ElementStepCap& other : {SmallestIdealLineStepCap(), SmallestPulseCornerSpacing(run.printInterval, run.tmax)})
            if (other.step < cap.step) cap = other;
        const PartInstanceRecord* part = FindPartInstanceOfDevice(cap.device);
        element = part ? PartInstanceName(*part) : std::string();
        return cap.step;
    };
    d.expandAllPwlTables = ExpandAllPwlTables;
    d.freeLaplaceBuffers = FreeLaplaceBuffers;
    d.resetLaplaceTableSourceStates = ResetLaplaceTableSourceStates;
    d.prepareSampleHolds = PrepareSampleHolds;
    d.addSampleBreakpoints = AddSampleBreakpoints;
    d.saveSampleHoldValues = SaveSampleHoldValues;
    d.restoreSampleHoldValues = RestoreSampleHoldValues;
    d.resetUserSourceIndices = ResetUserSourceIndices;
    d.commitUserSourceIndices = CommitUserSourceIndices;
    d.tableSourceStepRatio = TableSourceStepRatio;
    d.acceptTableSourceStates = AcceptTableSourceStates;
    d.setLineStepLimits = SetLineStepLimits;
    d.pruneLineHistories = PruneLineHistories;
    d.clearLineHistories = ClearLineHistories;
    d.lossyLineStepLimit = LossyLineStepLimit;
    d.lossyLineLandingStep = LossyLineLandingStep;
    d.loadConstantLinearPart = LoadConstantLinearPart;
    d.writeOperatingPointReport = WriteOperatingPointReport;
    d.writeBehindDeviceReports = WriteBehindMosfetReports;
}

}  // namespace kq5
