// The device families fill the engine's dispatch tables and run services when their record
// types are registered: a kind left without its load, or a service left empty, would solve a
// circuit without those devices or skip their time functions without any message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "analog/device_dispatch.h"
#include "analog/device_family.h"
#include "analog/device_run_services.h"
#include "devices/device_record_types.h"

namespace kq5::testing {
namespace {

TEST(DeviceRegistrationTest, RecordTypesBringEveryKindsLoadAndEveryRunService)
{
    RegisterCircuitDeviceRecordTypes();
    for (DeviceKindSlot slot : {kSlotDiodes, kSlotLossyLines, kSlotLinearSources, kSlotPolySources,
                                kSlotLaplaceSources, kSlotLaplaceTableSources, kSlotFormulaSources,
                                kSlotSampleHolds, kSlotTableSources, kSlotBjts, kSlotOpamps,
                                kSlotMosLevel123, kSlotMosLevel45, kSlotMosLevel8, kSlotJfets,
                                kSlotGaasfets, kSlotIdealLines, kSlotSources, kSlotResistors,
                                kSlotVoltageSwitches, kSlotCurrentSwitches, kSlotSwitches,
                                kSlotInductors, kSlotCapacitors, kSlotInitialValues}) {
        const DeviceKindHandlers installed = RegisterDeviceKindHandlers(slot, nullptr, nullptr);
        RegisterDeviceKindHandlers(slot, installed.setup, installed.load);
        EXPECT_NE(installed.load, nullptr) << "slot " << slot;
    }

    const DeviceRunServices& d = DeviceServices();
    EXPECT_TRUE(d.clearDeviceHistoryFields && d.setCircuitTemperature && d.solveCores && d.commitCoreStates && d.evaluateSourcesAtTime &&
                d.maxSourceTimeStep && d.expandAllPwlTables && d.freeLaplaceBuffers &&
                d.resetLaplaceTableSourceStates && d.prepareSampleHolds && d.addSampleBreakpoints &&
                d.saveSampleHoldValues && d.restoreSampleHoldValues && d.resetUserSourceIndices &&
                d.commitUserSourceIndices && d.tableSourceStepRatio && d.acceptTableSourceStates &&
                d.setLineStepLimits && d.pruneLineHistories && d.clearLineHistories && d.lossyLineStepLimit &&
                d.lossyLineLandingStep && d.loadConstantLinearPart && d.writeOperatingPointReport);
}

// The places the families take in the engine's orders. The load order fixes the order of the
// matrix elements (and so every result to the last digit), the run data order the layout of
// every stored run data file: a family added, or an order mistyped, must leave these as they are.
std::string FamiliesInPlace(int (*place)(const DeviceFamily&))
{
    std::vector<std::pair<int, std::string>> rows;
    for (const DeviceFamily& family : DeviceFamilies())
        if (const int p = place(family); p >= 0) rows.emplace_back(p, family.name);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [p, name] : rows) out += (out.empty() ? "" : ", ") + name;
    return out;
}

TEST(DeviceRegistrationTest, FamiliesKeepTheirPlacesInEveryOrder)
{
    RegisterCircuitDeviceRecordTypes();
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.kind != kSlotCount ? int(f.kind) : -1; }),
              "diode, lossy line, linear controlled source, polynomial source, Laplace source, frequency-table source, formula source, sample and hold, table source, BJT, op-amp, MOSFET levels 1-3, MOSFET levels 4-5, MOSFET level 8, JFET, GaAsFET, ideal line, independent source, digital-to-analog output, resistor, voltage-controlled switch, current-controlled switch, switch, inductor, capacitor, initial value");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.acKind != kAcStamperCount ? int(f.acKind) : -1; }),
              "capacitor, inductor, coupling, resistor, switch, diode, BJT, JFET, GaAsFET, MOSFET levels 1-3, MOSFET level 8, linear controlled source, independent source, polynomial source, op-amp, ideal line, lossy line, Laplace source, frequency-table source, formula source, table source");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.noiseKind != kNoiseBuilderCount ? int(f.noiseKind) : -1; }),
              "resistor, switch, diode, BJT, MOSFET levels 1-3, JFET, GaAsFET");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.rowsEach || f.rowsOf ? f.rowOrder : -1; }),
              "inductor, sine source, pulse source, user source, independent source, linear controlled source, polynomial source, formula source, sample and hold, table source, Laplace source, frequency-table source, ideal line, lossy line, digital-to-analog output");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.runDataOrder; }),
              "MOSFET levels 1-3, GaAsFET, JFET, BJT, diode, capacitor, inductor, linear controlled source, formula source, table source, Laplace source, frequency-table source, independent source");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.statesPerRecord ? f.stateOrder : -1; }),
              "capacitor, inductor, diode, JFET, GaAsFET, BJT, MOSFET levels 1-3");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.scheduleBreakpoints ? f.breakpointOrder : -1; }),
              "user source, pulse source, independent source");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.terminalPairs.loopElements ? f.terminalPairs.loopOrder : -1; }),
              "inductor, independent source, linear controlled source, Laplace source, frequency-table source, formula source, table source");
}

}  // namespace
}  // namespace kq5::testing
