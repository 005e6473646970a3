/*
 * Adds the thermal noise sources of resistors and switches to the noise analysis. Each device list
 * is walked in order beside its stamps table, matched by position. Resistors use the resistance
 * the last load recorded, falling back to the record's value, and are skipped where sourceFlag is
 * clear. Every S, W and Switch part gets a source across its outputs from its last resistance. The
 * argument is unused, and both functions return 0.
 */
#include "devices/linear_noise.h"

#include <cmath>
#include <vector>

#include "analog/analog_state.h"
#include "analog/noise.h"
#include "analog/run_control.h"
#include "core/device_lists.h"
#include "netlist/line_switch_devices.h"
#include "netlist/resistor_device.h"
#include "netlist/translate_common.h"
#include "netlist/model_types.h"
#include "devices/family_entries.h"

namespace kq5 {

namespace {

// The temperature (degrees Celsius) of a resistor: its model's T_ABS, else the run
// temperature raised by T_REL_GLOBAL, else the run temperature.
double ResistorTemperature(const ResistorDevice& r)
{
    const double run = RunControl().temperature.current;
    if (!r.Model()) return run;
    const double tabs = ModelParam(r.Model(), "T_ABS", kParamNotGivenDouble);
    if (!IsParamNotGiven(tabs)) return tabs;
    const double trel = ModelParam(r.Model(), "T_REL_GLOBAL", kParamNotGivenDouble);
    if (!IsParamNotGiven(trel)) return run + trel;
    return run;
}

}  // namespace

int ResistorNoise(double)
{
    std::size_t i = 0;
    const auto& table = ResistorEntries();
    for (const ResistorDevice& r : ListRecords<ResistorDevice>(DeviceList(kResistorDeviceList))) {
        // Counted before the skip, so a resistor without sourceFlag still takes its place in the
        // table.
        const std::size_t position = i++;
        if (!r.sourceFlag) continue;
        // A table shorter than the list, or an entry no load has set (0), falls back to the
        // record's own value.
        const double resistance =
            position < table.size() && table[position].resistance != 0.0 ? table[position].resistance : r.value;
        AddNoiseSource(r.nodeA, r.nodeB, ThermalNoiseDensity(1.0 / resistance, ResistorTemperature(r)));
    }
    return 0;
}

int SwitchNoise(double)
{
    // Switches take the run temperature only; no model temperature applies to them.
    const double kelvin = RunControl().temperature.current + kZeroCelsius;
    const std::vector<SwitchStamps>& switches = SwitchEntries();
    const std::vector<SwitchStamps>& voltageSwitches = VoltageSwitchEntries();
    const std::vector<SwitchStamps>& currentSwitches = CurrentSwitchEntries();
    auto add = [&](const std::vector<SwitchStamps>& table, std::size_t i, int a, int b) {
        // A switch past its table, or one with zero resistance, still adds a source, of density 0.
        const double r = i < table.size() ? table[i].resistance : 0.0;
        AddNoiseSource(a, b, std::sqrt(kFourK * kelvin) * std::sqrt(r != 0.0 ? 1.0 / std::abs(r) : 0.0));
    };
    std::size_t i = 0;
    for (const SwitchDevice& w : ListRecords<SwitchDevice>(DeviceList(kSwitchDeviceList)))
        add(switches, i++, w.outputA, w.outputB);
    // The count restarts because each list pairs with its own table from its first entry.
    i = 0;
    for (const VoltageSwitchDevice& w : ListRecords<VoltageSwitchDevice>(DeviceList(kVoltageSwitchDeviceList)))
        add(voltageSwitches, i++, w.outputPlus, w.outputMinus);
    i = 0;
    for (const CurrentSwitchDevice& w : ListRecords<CurrentSwitchDevice>(DeviceList(kCurrentSwitchDeviceList)))
        add(currentSwitches, i++, w.outputPlus, w.outputMinus);
    return 0;
}

}  // namespace kq5
