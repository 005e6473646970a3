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
#include "devices/family_order.h"
#include "digital/digital_interface_kinds.h"

namespace kq5::testing {
namespace {

TEST(DeviceRegistrationTest, RecordTypesBringEveryKindsLoadAndEveryRunService)
{
    RegisterCircuitDeviceRecordTypes();
    for (const DeviceFamily& family : DeviceFamilies()) {
        if (family.loadOrder < 0) continue;
        const DeviceKindHandlers installed = RegisterDeviceKindHandlers(family.loadOrder, nullptr, nullptr);
        RegisterDeviceKindHandlers(family.loadOrder, installed.setup, installed.load);
        EXPECT_EQ(installed.load, family.load) << family.name;
    }

    const DeviceRunServices& d = DeviceServices();
    EXPECT_TRUE(d.clearDeviceHistoryFields && d.setCircuitTemperature && d.evaluateSourcesAtTime && d.maxSourceTimeStep &&
                d.smallestElementStepCap && d.loadSteadyLinearPart && d.loadCoefficientLinearPart &&
                d.writeOperatingPointReport && d.writeBehindDeviceReports);
}

// The families that act at each moment of a run, in the order the engine calls them: a hook
// lost from its row would leave a line without its history or a source with the last run's
// state, and the run would go on without a message.
template <class Hook>
std::string FamiliesWith(Hook DeviceFamily::*hook)
{
    std::string out;
    for (const DeviceFamily& family : DeviceFamilies())
        if (family.*hook) out += (out.empty() ? "" : ", ") + std::string(family.name);
    return out;
}

TEST(DeviceRegistrationTest, FamiliesActAtTheMomentsOfARun)
{
    RegisterCircuitDeviceRecordTypes();
    EXPECT_EQ(FamiliesWith(&DeviceFamily::atTransientStart),
              "independent source, user source, sample and hold, Laplace source, frequency-table source");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::addBreakpoints), "sample and hold");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::beforeTimeSteps), "ideal line, lossy line");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::atConvergedPoint), "table source");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::boundNextStep), "lossy line");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::boundLandingStep), "lossy line");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::atAcceptedPoint),
              "user source, table source, sample and hold, ideal line, lossy line");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::atRejectedPoint), "sample and hold");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::commitStates), "magnetic core");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::afterTransientRun), "ideal line, lossy line");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::beforeAcBiasPoint), "MOSFET levels 1-3");
    EXPECT_EQ(FamiliesWith(&DeviceFamily::atAcBiasPoint), "magnetic core");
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
    RegisterDigitalInterfaceKinds();
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.loadOrder; }),
              "diode, lossy line, linear controlled source, polynomial source, Laplace source, frequency-table source, formula source, sample and hold, table source, BJT, op-amp, MOSFET levels 1-3, MOSFET levels 4-5, MOSFET level 8, JFET, GaAsFET, ideal line, independent source, digital-to-analog output, digital-to-analog interface, resistor, voltage-controlled switch, current-controlled switch, switch, inductor, capacitor, analog-to-digital node, initial value, ammeter");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.acOrder; }),
              "capacitor, inductor, coupling, resistor, switch, diode, BJT, JFET, GaAsFET, MOSFET levels 1-3, MOSFET level 8, linear controlled source, independent source, polynomial source, op-amp, ideal line, lossy line, Laplace source, frequency-table source, formula source, table source, ammeter");
    // The pass that stores the AC currents walked a list of its own before the rows held it.
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.acCurrentOrder; }),
              "capacitor, inductor, diode, BJT, JFET, GaAsFET, MOSFET levels 1-3, MOSFET level 8, linear controlled source, polynomial source, Laplace source, independent source, formula source, frequency-table source, table source");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.noiseOrder; }),
              "resistor, switch, diode, BJT, MOSFET levels 1-3, JFET, GaAsFET");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.rowsEach || f.rowsOf ? f.rowOrder : -1; }),
              "inductor, sine source, pulse source, user source, independent source, linear controlled source, polynomial source, formula source, sample and hold, table source, Laplace source, frequency-table source, ideal line, lossy line, digital-to-analog output, ammeter");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.runDataOrder; }),
              "MOSFET levels 1-3, GaAsFET, JFET, BJT, diode, capacitor, inductor, linear controlled source, formula source, table source, Laplace source, frequency-table source, independent source");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.statesPerRecord ? f.stateOrder : -1; }),
              "capacitor, inductor, diode, JFET, GaAsFET, BJT, MOSFET levels 1-3");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.scheduleBreakpoints ? f.breakpointOrder : -1; }),
              "user source, pulse source, independent source");
    EXPECT_EQ(FamiliesInPlace([](const DeviceFamily& f) { return f.terminalPairs.loopElements ? f.terminalPairs.loopOrder : -1; }),
              "inductor, independent source, linear controlled source, Laplace source, frequency-table source, formula source, table source");
}

// A family that takes a place another holds would move the other's results or its values in
// the run data file: the program stops at start, naming both.
TEST(DeviceRegistrationDeathTest, TwoFamiliesInOnePlaceStopTheProgram)
{
    RegisterCircuitDeviceRecordTypes();
    EXPECT_DEATH(RegisterDeviceFamily({.name = "second diode", .loadOrder = kDiodeLoadOrder}),
                 "the diode and second diode families both take place 0 of the load order");
    EXPECT_DEATH(RegisterDeviceFamily({.name = "second capacitor", .runDataOrder = kCapacitorRunDataOrder}),
                 "the capacitor and second capacitor families both take place 5 of the run data order");
    EXPECT_DEATH(RegisterDeviceFamily({.name = "far family", .acOrder = kAcStamperCount}),
                 "the far family family takes place 32 of the AC order, which has room for 0 to 31");
}

}  // namespace
}  // namespace kq5::testing
