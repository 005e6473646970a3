/*
 * Builds the table of noise current generators for each AC frequency. AllocateNoiseTable reserves
 * room from the families' per-record generator counts. BuildNoiseSources then calls each
 * registered builder in slot order, and each builder appends its entries through AddNoiseSource. A
 * failed append is only flagged, and becomes 15002 when the build ends. The remaining functions
 * read the Noise Input part and the Noise Output nodes of the analysis limits, and report failures
 * on their fields.
 */
#include "analog/noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "analog/analog_state.h"
#include "analog/device_family.h"
#include "core/analysis_state.h"
#include "analog/run_control.h"
#include "analog/unloadable_devices.h"
#include "core/device_lists.h"
#include "core/expr_compiler.h"
#include "analog/stamp_ac.h"
#include "document/circuit_document.h"
#include "document/node_table.h"
#include "netlist/model_statements.h"
#include "netlist/model_types.h"
#include "core/part_instance.h"
#include "netlist/token_patterns.h"
#include "netlist/translate_common.h"

namespace kq5 {

namespace {

constexpr int kMsgSourceNotFound = 13530;
constexpr int kMsgIllegalNodeName = 13561;

struct NoiseBuilders {
    std::array<NoiseBuilderFn, kNoiseBuilderCount> builders{};
    // The places a builder was registered at are below this: the table is built no further.
    int used = 0;
    // Set by AddNoiseSource when an append fails; cleared at the start of each build.
    bool outOfMemory = false;
};

NoiseBuilders& Builders()
{
    static NoiseBuilders state;
    return state;
}

std::vector<NoiseSource>& Table() { return Analysis().noise.sources; }

// The list of the family whose generators a builder kind adds (-3: none registered).
int ListOfSlot(NoiseBuilderSlot slot)
{
    // Only the first family whose noiseOrder equals the slot is used.
    for (const DeviceFamily& family : DeviceFamilies())
        if (family.noiseOrder == slot) return family.list == kNoFamilyList ? -3 : family.list;
    return -3;
}

// Generators the families can add per record.
int Capacity()
{
    // Starts at 1, so the reservation is never zero; a family of 2 generators per record with 5
    // records makes 11.
    int capacity = 1;
    for (const DeviceFamily& family : DeviceFamilies())
        if (family.noisePerRecord > 0 && family.list != kNoFamilyList)
            capacity += family.noisePerRecord * DeviceList(family.list).count;
    return capacity;
}

}  // namespace

double ThermalNoiseDensity(double conductance, double celsius)
{
    // 4kT times |g|, with T in kelvin; the absolute value keeps a negative conductance from giving
    // the root a negative argument.
    return std::sqrt(std::abs(conductance) * kFourK * (celsius + kZeroCelsius));
}

int AllocateNoiseTable()
{
    Table().clear();
    // With noise off, the table stays empty and nothing is reserved.
    if (!AcStamps().noiseMode) return 0;
    try {
        Table().reserve(static_cast<std::size_t>(Capacity()));
    } catch (const std::bad_alloc&) {
        return 15002;
    }
    return 0;
}

void FreeNoiseTable()
{
    Table().clear();
    Table().shrink_to_fit();
}

void AddNoiseSource(int a, int b, double density)
{
    // A generator across a single node adds nothing; node numbers of 0 or below are stored as 0,
    // ground.
    if (a == b) return;
    try {
        Table().push_back({density, a > 0 ? a : 0, b > 0 ? b : 0});
    } catch (const std::bad_alloc&) {
        Builders().outOfMemory = true;
    }
}

void AddShotFlickerNoise(int a, int b, double a0, double kf, double x, double f)
{
    AddNoiseSource(a, b, std::sqrt(a0 + kf * x / f));
}

double ParallelFlickerPower(double current, double af, double m)
{
    // For example, current 4, af 2, m 2: 2 × (4/2)^2 = 8.
    return m * std::pow(current / m, af);
}

void RegisterNoiseBuilder(NoiseBuilderSlot slot, NoiseBuilderFn builder)
{
    // Out-of-range slots are ignored; used grows to one past the highest slot, so the build loop
    // reaches it.
    if (slot < 0 || slot >= kNoiseBuilderCount) return;
    Builders().builders[static_cast<std::size_t>(slot)] = builder;
    Builders().used = std::max(Builders().used, slot + 1);
}

int BuildNoiseSources()
{
    if (!AcStamps().noiseMode) return 0;
    Table().clear();
    Builders().outOfMemory = false;
    // A frequency of 0 or below would divide the flicker term by zero, so 1e-6 is used instead.
    const double f = AcStamps().frequency > 0.0 ? AcStamps().frequency : 1e-6;
    for (int slot = 0; slot < Builders().used; ++slot) {
        const NoiseBuilderFn fn = Builders().builders[static_cast<std::size_t>(slot)];
        if (!fn) {
            // A result of -3 fails the test below, so a slot with no family list is skipped; an
            // empty slot whose family holds records ends the build through
            // ReportUnloadableDevices.
            const int list = ListOfSlot(static_cast<NoiseBuilderSlot>(slot));
            if (list >= -2 && DeviceList(list).count > 0) return ReportUnloadableDevices(list);
            continue;
        }
        // The first builder to return nonzero stops the build with its code.
        if (int rc = fn(f)) return rc;
    }
    return Builders().outOfMemory ? 15002 : 0;
}

int ReadNoiseInput(std::string_view name, const ListNode*& source, int& first, int& second)
{
    const PartInstanceRecord* part = FindPartByNameInScope(name, 0);
    if (part && part->device) {
        for (const DeviceFamily& family : DeviceFamilies()) {
            // The first family whose noiseInput accepts the part sets the nodes and the source.
            if (family.noiseInput && family.noiseInput(*part, first, second)) {
                source = part->device;
                return 0;
            }
        }
    }
    source = nullptr;
    ReportAnalysisFailure0(kFocusLimitsField, kLimitNInput, kMsgSourceNotFound);
    return 15055;
}

int LookupNoiseNode(std::string_view name)
{
    // Once a failure is pending, no second report is made; ReadNoiseOutput relies on this when
    // both of its lookups fail.
    if (RunControl().failureReported) return -1;
    const int node = LookupNodeNumber(CircuitNodeTable(), name, 0, kNodeAnalog);
    // The limits are read before the operating point sizes the solver, so the bound is the
    // built circuit's node count, not the solver's.
    const CircuitDocument* document = CurrentDocument();
    const int nodeCount = document ? document->nodeCount : AnalogSolver().nodeCount;
    // Node 0, ground, passes; a negative result and a number above the node count are reported
    // alike.
    if (node < 0 || node > nodeCount) {
        const std::string text(name);
        ReportAnalysisFailure(kFocusLimitsField, kLimitNOutput, text.c_str(), kMsgIllegalNodeName);
        return -1;
    }
    return node;
}

int ReadNoiseOutput(std::string_view text, int& first, int& second)
{
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    const std::size_t comma = text.find(',');
    first = LookupNoiseNode(trim(text.substr(0, comma)));
    // Without a comma the output is measured to ground, node 0; with one, each side is trimmed of
    // blanks and tabs and then looked up.
    second = comma == std::string_view::npos ? 0 : LookupNoiseNode(trim(text.substr(comma + 1)));
    return first < 0 || second < 0 ? 15055 : 0;
}

}  // namespace kq5
